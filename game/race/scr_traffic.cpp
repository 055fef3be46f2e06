// scr_traffic: the traffic cars. Each car is one traffic_car record held twice, in
// global.cars (creation order, scanned by every query) and in the cars list of the road
// segment under it (drawn from by the road renderer). This file holds the record and
// the lane geometry, the set-up, the passage and lane-change tests, the respawn, the
// step with its reactions to the player, and the upkeep of overlaps and buckets.
// Every query a script calls makes its answer new (offset lists, ahead_group,
// car_ahead_info); the step, which only reads its answers, keeps them as values while
// nothing else could see them.
#include <algorithm>
#include <new>
#include <vector>

#include "foundation/foundation.h"
#include "music/music.h"
#include "race/race.h"
#include "race/race_services.h"
#include "race/traffic.h"
#include "road/road.h"
#include "track/track.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_traffic_car);
DECLARE_GAME_SCRIPT_ID(tws_Script_ahead_group);
DECLARE_GAME_SCRIPT_ID(tws_Script_car_ahead_info);

namespace {

GameFunc f_random{"random"}, f_random_range{"random_range"}, f_irandom{"irandom"}, f_choose{"choose"},
    f_sprite_get_number{"sprite_get_number"}, f_sprite_get_width{"sprite_get_width"}, f_string{"string"};

BuiltinVar b_current_time{"current_time"};

GameVar v_cars{"cars"}, v_car_id{"car_id"}, v_blink_on{"blink_on"}, v_segs{"segs"}, v_fork_start{"fork_start"},
    v_pl{"pl"}, v_veh{"veh"}, v_siren_on{"siren_on"}, v_stat_risky{"stat_risky"},
    // traffic_car's fields, in record order
    v_id{"id"}, v_z{"z"}, v_seg{"seg"}, v_lane{"lane"}, v_off{"off"}, v_spr{"spr"}, v_frm{"frm"}, v_spd{"spd"},
    v_spd_want{"spd_want"}, v_timer{"timer"}, v_pending{"pending"}, v_pending_lane{"pending_lane"},
    v_target_off{"target_off"}, v_blink_dir{"blink_dir"}, v_blink_t{"blink_t"}, v_moving{"moving"},
    v_active{"active"}, v_is_truck{"is_truck"}, v_slow_t{"slow_t"}, v_fade{"fade"}, v_hit_cd{"hit_cd"},
    v_half_w{"half_w"}, v_len{"len"}, v_was_ahead{"was_ahead"}, v_sx{"sx"}, v_sy{"sy"},
    // the queries' records
    v_lanes{"lanes"}, v_slowest{"slowest"}, v_car{"car"}, v_gap{"gap"},
    // the player's and the vehicle's fields
    v_pos{"pos"}, v_x{"x"}, v_speed{"speed"}, v_spin{"spin"}, v_safe{"safe"}, v_turbo{"turbo"}, v_score{"score"},
    v_img{"img"}, v_size{"size"}, v_top{"top"}, v_siren{"siren"},
    // the unit's globals
    v_traffic_make{"traffic_make"}, v_traffic_attach{"traffic_attach"},
    v_traffic_detach{"traffic_detach"}, v_traffic_clear_line{"traffic_clear_line"}, v_lane_offset{"lane_offset"},
    v_lane_nearest{"lane_nearest"}, v_vehicle_half_width{"vehicle_half_width"}, v_traffic_init{"traffic_init"},
    v_traffic_wall_offsets{"traffic_wall_offsets"}, v_traffic_gap_exists{"traffic_gap_exists"},
    v_traffic_gap_after_move{"traffic_gap_after_move"}, v_traffic_lane_clear{"traffic_lane_clear"},
    v_traffic_request_lane{"traffic_request_lane"},
    v_traffic_ahead_group{"traffic_ahead_group"}, v_traffic_force_gap{"traffic_force_gap"},
    v_traffic_respawn{"traffic_respawn"}, v_traffic_update{"traffic_update"},
    v_traffic_car_ahead{"traffic_car_ahead"}, v_traffic_try_overtake{"traffic_try_overtake"},
    v_traffic_horn_dodge{"traffic_horn_dodge"}, v_siren_active{"siren_active"},
    v_traffic_yield_to_siren{"traffic_yield_to_siren"}, v_traffic_spot_free{"traffic_spot_free"},
    v_traffic_resolve_overlaps{"traffic_resolve_overlaps"}, v_traffic_rebucket{"traffic_rebucket"},
    v_traffic_clear_around{"traffic_clear_around"};

// Distances of the traffic model: road units along the road, half-widths across it.
constexpr double kRow = 1200;           // cars this close along the road form one row for the passage
constexpr double kCarClear = 0.48;      // half the passage the player needs
constexpr double kBeside = 0.51;        // a passage candidate's distance from a car
constexpr double kEdge = 1.05;          // the outermost passage candidates
constexpr double kSameLane = 0.45;
constexpr double kFollowReach = 3200;
constexpr double kSpacing = 400;        // the least gap between two cars of one lane
constexpr double kPlayerLength = 400;
constexpr double kHitCooldown = 1.1;
constexpr double kLaneSpeed = 0.55;     // half-widths per second while changing lanes

QFRValue Sprite(int index) { return AssetRef(kAssetSprite, index); }

// The unit's records are struct literals: constructors of their own, named by no global.
const LiteralConstructor kTrafficCar{tws_Script_traffic_car}, kAheadGroup{tws_Script_ahead_group},
    kCarAheadInfo{tws_Script_car_ahead_info};

// The fields of a traffic_car that the step reads and writes, by their places in kCarVars.
enum CarField : size_t {
    kActive, kHitCd, kBlinkT, kPending, kTargetOff, kLane, kPendingLane, kMoving, kBlinkDir, kOff, kZ, kSlowT,
    kId, kSpdWant, kSpd, kTimer, kFade, kWasAhead, kHalfW, kLen, kSx, kSy, kCarFields
};
const GameVar* const kCarVars[kCarFields] = {
    &v_active, &v_hit_cd, &v_blink_t, &v_pending, &v_target_off, &v_lane, &v_pending_lane, &v_moving,
    &v_blink_dir, &v_off, &v_z, &v_slow_t, &v_id, &v_spd_want, &v_spd, &v_timer, &v_fade, &v_was_ahead,
    &v_half_w, &v_len, &v_sx, &v_sy,
};

// The struct a query answers with, as its caller reads it: the fields themselves
// where the struct would go nowhere else (the caller only reads them, and the literal
// runs the unit's own constructor, which only stores them: LiteralsRunOwnConstructors), the
// struct never made; else the struct made, its fields read as members when the caller
// reads them.
template <size_t N>
class Answer {
public:
    static Answer Kept(const QFRValue (&fields)[N])
    {
        Answer answer;
        answer.m_kept = true;
        for (size_t k = 0; k < N; ++k) answer.m_fields[k] = fields[k];
        return answer;
    }
    static Answer Made(QFRValue made)
    {
        Answer answer;
        answer.m_made = std::move(made);
        return answer;
    }
    const QFRValue& Struct() const { return m_made; }
    // Field k, named var in the struct.
    QFRValue Field(size_t k, const GameVar& var) const { return m_kept ? m_fields[k] : Member(m_made, var); }
    // A kept field k that is a plain real; false, nothing read, otherwise.
    bool Real(size_t k, double& out) const
    {
        if (!m_kept || !IsPlainReal(m_fields[k])) return false;
        out = m_fields[k].val;
        return true;
    }

private:
    bool m_kept = false;
    QFRValue m_made;
    QFRValue m_fields[N];
};

// A car's passage list, as wall_offsets makes it and gap_exists reads it: the array a
// script's call makes (or hands to gap_exists), or, for the step, which hands the list
// to gap_exists and nothing else, the offsets kept as values, no array made, while
// array_push is the table's own and they fit. Anything else the list meets then (a
// replaced array_push, a long list, a replaced gap_exists) gets the array, made as
// the pushes so far would have made it.
class OffsetList {
public:
    // The array a script's call makes, made now.
    static OffsetList Made(CInstance* self, CInstance* other)
    {
        OffsetList list(self, other);
        list.m_made = ::Array(self, other);
        list.m_array = &list.m_made;
        return list;
    }
    // The list a script hands over.
    static OffsetList Of(CInstance* self, CInstance* other, const QFRValue& array)
    {
        OffsetList list(self, other);
        list.m_array = &array;
        return list;
    }
    // The step's, kept until something else needs it.
    static OffsetList Kept(CInstance* self, CInstance* other) { return OffsetList(self, other); }
    OffsetList(OffsetList&& from) noexcept : m_self(from.m_self), m_other(from.m_other), m_made(std::move(from.m_made))
    {
        m_array = from.m_array == &from.m_made ? &m_made : from.m_array;
        for (; m_count < from.m_count; ++m_count) new (&KeptAt(m_count)) QFRValue(std::move(from.KeptAt(m_count)));
    }
    OffsetList& operator=(OffsetList&&) = delete;
    ~OffsetList() { Clear(); }

    // Keeps a plain real as Push would keep it, where the list keeps its offsets as
    // values and has room: a scan's plain test takes a listed car so, with no call
    // made. False, nothing kept, where Push would go to the array (the caller then
    // pushes the whole way).
    [[gnu::always_inline]] bool KeepReal(double value)
    {
        if (m_array != nullptr || m_count >= kMost || !TableHolds(direct_builtins::f_array_push, F_ArrayPush))
            return false;
        new (&KeptAt(m_count)) QFRValue(value);
        ++m_count;
        return true;
    }
    void Push(const QFRValue& value)
    {
        if (m_array == nullptr) [[likely]] {
            if (m_count < kMost && TableHolds(direct_builtins::f_array_push, F_ArrayPush)) [[likely]] {
                new (&KeptAt(m_count)) QFRValue(value);
                ++m_count;
                return;
            }
            Spill();
        }
        ArrayPush(m_self, m_other, *m_array, value);
    }
    // gap_exists' reads: the count as array_length gives it, offset k as an element read.
    int Count() const { return m_array == nullptr ? m_count : int(ArrayLength(m_self, m_other, *m_array)); }
    QFRValue At(int k) const { return m_array == nullptr ? KeptAt(k) : Index(*m_array, k); }
    // The list as the array it stands for.
    const QFRValue& Array()
    {
        if (m_array == nullptr) Spill();
        return *m_array;
    }

private:
    static constexpr int kMost = 64;
    OffsetList(CInstance* self, CInstance* other) : m_self(self), m_other(other) {}
    // The array, with what was kept pushed into it as array_push's direct entry pushed
    // it while the table held the built-in.
    void Spill()
    {
        m_made = ::Array(m_self, m_other);
        m_array = &m_made;
        for (int k = 0; k < m_count; ++k) QFTWS_array_push(m_made, KeptAt(k));
        Clear();
    }
    // Only the offsets kept are made values: most lists hold a few.
    QFRValue& KeptAt(int k) { return *std::launder(reinterpret_cast<QFRValue*>(m_kept) + k); }
    const QFRValue& KeptAt(int k) const { return *std::launder(reinterpret_cast<const QFRValue*>(m_kept) + k); }
    void Clear()
    {
        for (int k = 0; k < m_count; ++k) KeptAt(k).~QFRValue();
        m_count = 0;
    }

    CInstance* m_self;
    CInstance* m_other;
    QFRValue m_made;                    // the array, once made here
    const QFRValue* m_array = nullptr;  // the array the list is, or null while kept
    int m_count = 0;                    // offsets kept
    alignas(QFRValue) unsigned char m_kept[kMost * sizeof(QFRValue)];
};

// The typed bodies of the unit's scripts that the step calls for every car: each the
// whole script, its frame included, taking its arguments where the caller holds them.
// A query that answers with a struct keeps its fields instead where the caller asks.
namespace typed {
void WallOffsets(CInstance* self, CInstance* other, const QFRValue& car, const QFRValue& off, OffsetList& out);
bool GapExists(CInstance* self, CInstance* other, const OffsetList& offsets);
Answer<2> AheadGroup(CInstance* self, CInstance* other, const QFRValue& z, const QFRValue& range, const QFRValue& except,
                     bool keep);
Answer<2> CarAhead(CInstance* self, CInstance* other, const QFRValue& car, bool keep);
bool SirenActive();
void Rebucket(CInstance* self, CInstance* other, const QFRValue& car);
void Detach(CInstance* self, CInstance* other, const QFRValue& car);
}  // namespace typed

// The built-ins this unit leans on: the pure ones called directly, the rest as a
// script calls them.
class Ops {
public:
    Ops(CInstance* self, CInstance* other) : s(self), o(other) {}
    QFRValue Abs(const QFRValue& x) const { return ::Abs(s, o, x); }
    QFRValue Clamp(const QFRValue& x, const QFRValue& lo, const QFRValue& hi) const { return ::Clamp(s, o, x, lo, hi); }
    QFRValue Max(const QFRValue& a, const QFRValue& b) const { return CallMax(s, o, a, b); }
    QFRValue Min(const QFRValue& a, const QFRValue& b) const { return CallMin(s, o, a, b); }
    QFRValue Floor(const QFRValue& x) const { return ::Floor(s, o, x); }
    QFRValue Length(const QFRValue& array) const { return ArrayLength(s, o, array); }
    // array_length's result, a whole number, as a plain one: the loop counters that
    // run up to it are whole numbers too, compared exactly within any epsilon below 1.
    int Count(const QFRValue& array) const { return int(ArrayLength(s, o, array)); }
    void Push(const QFRValue& array, const QFRValue& value) const { ArrayPush(s, o, array, value); }
    QFRValue LaneOffset(const QFRValue& lane) const
    {
        return RunOwn(s, o, v_lane_offset, tws_Script_lane_offset, lane);
    }
    QFRValue Approach(const QFRValue& a, const QFRValue& b, const QFRValue& d) const
    {
        return ApproachTyped(s, o, a, b, d);
    }
    bool GapAfterMove(const QFRValue& car, const QFRValue& off) const
    {
        return bool(RunOwn(s, o, v_traffic_gap_after_move, tws_Script_traffic_gap_after_move, car, off));
    }
    bool LaneClear(const QFRValue& car, const QFRValue& off) const
    {
        return bool(RunOwn(s, o, v_traffic_lane_clear, tws_Script_traffic_lane_clear, car, off));
    }
    bool RequestLane(const QFRValue& car, const QFRValue& lane, double blinkTime) const
    {
        return bool(RunOwn(s, o, v_traffic_request_lane, tws_Script_traffic_request_lane, car, lane, blinkTime));
    }
    // The unit's own scripts the step calls for every car: their typed bodies while
    // their globals hold them (GlobalHoldsScript), else the functions the globals hold.
    bool SirenActive() const
    {
        if (GlobalHoldsScript(v_siren_active, tws_Script_siren_active)) [[likely]] return typed::SirenActive();
        return bool(RunGlobal(s, o, v_siren_active));
    }
    // The answers of these two are read by the step alone: kept as fields while their
    // literals run the unit's own constructors.
    Answer<2> AheadGroup(const QFRValue& z, const QFRValue& range, const QFRValue& except) const
    {
        if (GlobalHoldsScript(v_traffic_ahead_group, tws_Script_traffic_ahead_group)) [[likely]]
            return typed::AheadGroup(s, o, z, range, except, LiteralsRunOwnConstructors());
        return Answer<2>::Made(RunGlobal(s, o, v_traffic_ahead_group, z, range, except));
    }
    Answer<2> CarAhead(const QFRValue& car) const
    {
        if (GlobalHoldsScript(v_traffic_car_ahead, tws_Script_traffic_car_ahead)) [[likely]]
            return typed::CarAhead(s, o, car, LiteralsRunOwnConstructors());
        return Answer<2>::Made(RunGlobal(s, o, v_traffic_car_ahead, car));
    }
    QFRValue WallOffsets(const QFRValue& car, const QFRValue& off) const
    {
        if (GlobalHoldsScript(v_traffic_wall_offsets, tws_Script_traffic_wall_offsets)) [[likely]] {
            OffsetList list = OffsetList::Made(s, o);
            typed::WallOffsets(s, o, car, off, list);
            return list.Array();
        }
        return RunGlobal(s, o, v_traffic_wall_offsets, car, off);
    }
    // gap_exists(wall_offsets(car, off)), the list going nowhere else: kept while the
    // globals hold the unit's own functions.
    bool GapBeside(const QFRValue& car, const QFRValue& off) const
    {
        if (!GlobalHoldsScript(v_traffic_wall_offsets, tws_Script_traffic_wall_offsets)) [[unlikely]]
            return GapExists(RunGlobal(s, o, v_traffic_wall_offsets, car, off));
        OffsetList list = OffsetList::Kept(s, o);
        typed::WallOffsets(s, o, car, off, list);
        if (GlobalHoldsScript(v_traffic_gap_exists, tws_Script_traffic_gap_exists)) [[likely]]
            return typed::GapExists(s, o, list);
        return bool(RunGlobal(s, o, v_traffic_gap_exists, list.Array()));
    }
    bool GapExists(const QFRValue& offsets) const
    {
        if (GlobalHoldsScript(v_traffic_gap_exists, tws_Script_traffic_gap_exists)) [[likely]]
            return typed::GapExists(s, o, OffsetList::Of(s, o, offsets));
        return bool(RunGlobal(s, o, v_traffic_gap_exists, offsets));
    }
    void Detach(const QFRValue& car) const
    {
        if (GlobalHoldsScript(v_traffic_detach, tws_Script_traffic_detach)) [[likely]] typed::Detach(s, o, car);
        else RunGlobal(s, o, v_traffic_detach, car);
    }
    void Rebucket(const QFRValue& car) const
    {
        if (GlobalHoldsScript(v_traffic_rebucket, tws_Script_traffic_rebucket)) [[likely]] typed::Rebucket(s, o, car);
        else RunGlobal(s, o, v_traffic_rebucket, car);
    }
    // The index of the segment a road position lies in, limited to the road.
    QFRValue SegmentOf(const QFRValue& z) const
    {
        return Clamp(Floor(z / double(kSegmentLength)), 0, Length(Global(v_segs)) - 1);
    }

private:
    CInstance* s;
    CInstance* o;
};

// A lane next to the car's, tried first in direction dir, then the other way: the first
// that is clear and accepted starts the car's signal.
bool RequestSideLane(const Ops& op, const QFRValue& car, const QFRValue& dir)
{
    const QFRValue lane = Member(car, v_lane);
    for (const QFRValue& l : {lane + dir, lane - dir}) {
        if (l < 0 || l > 2) continue;
        if (op.LaneClear(car, op.LaneOffset(l)) && op.RequestLane(car, l, 0.35)) return true;
    }
    return false;
}

// The lane a car heading for aim asks for: the lane nearest aim, or, when that is its
// own lane, the next one toward aim.
QFRValue LaneToward(CInstance* self, CInstance* other, const QFRValue& car, const QFRValue& aim)
{
    QFRValue lane = RunOwn(self, other, v_lane_nearest, tws_Script_lane_nearest, aim);
    if (lane == Member(car, v_lane)) lane = lane + Sign(self, other, aim - Member(car, v_off));
    return lane;
}

}  // namespace

// ---------------------------------------------------------------- record, lanes and buckets

// id, spr, frm, spd, spd_want, timer, is_truck, half_w, len, sx
QFRValue& tws_Script_traffic_car(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_car", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_traffic_car));
    SetOwn(self, v_id, Arg(argc, args, 0));
    SetOwn(self, v_z, 0);
    SetOwn(self, v_seg, 0);
    SetOwn(self, v_lane, 0);
    SetOwn(self, v_off, 0);
    SetOwn(self, v_spr, Arg(argc, args, 1));
    SetOwn(self, v_frm, Arg(argc, args, 2));
    SetOwn(self, v_spd, Arg(argc, args, 3));
    SetOwn(self, v_spd_want, Arg(argc, args, 4));
    SetOwn(self, v_timer, Arg(argc, args, 5));
    SetOwn(self, v_pending, 0);
    SetOwn(self, v_pending_lane, 0);
    SetOwn(self, v_target_off, 0);
    SetOwn(self, v_blink_dir, 0);
    SetOwn(self, v_blink_t, 0);
    SetOwn(self, v_moving, false);
    SetOwn(self, v_active, true);
    SetOwn(self, v_is_truck, Arg(argc, args, 6));
    SetOwn(self, v_slow_t, 0);
    SetOwn(self, v_fade, 1);
    SetOwn(self, v_hit_cd, 0);
    SetOwn(self, v_half_w, Arg(argc, args, 7));
    SetOwn(self, v_len, Arg(argc, args, 8));
    SetOwn(self, v_was_ahead, false);
    SetOwn(self, v_sx, Arg(argc, args, 9));
    SetOwn(self, v_sy, 0);
    return result;
}

// The random draws come in record order: speed factor, frame, timer.
QFRValue& tws_Script_traffic_make(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_make", 1);
    const bool truck = bool(Arg(argc, args, 0));
    const QFRValue spr = Sprite(truck ? kSprTrafficTruck : kSprTrafficCar);
    frame.line = 2;
    const QFRValue speed = kRefSpeed * (truck ? Call(self, other, f_random_range, 0.18, 0.26)
                                              : Call(self, other, f_random_range, 0.30, 0.52));
    frame.line = 3;
    const QFRValue id = Global(v_car_id);
    SetGlobal(v_car_id, id + 1);
    const QFRValue frm = Call(self, other, f_irandom, Call(self, other, f_sprite_get_number, spr) - 1);
    const QFRValue timer = Call(self, other, f_random, 4);
    const QFRValue halfW = RunOwn(self, other, v_vehicle_half_width, tws_Script_vehicle_half_width, spr, 0.9);
    return result = New(self, other, kTrafficCar, id, spr, frm, speed, speed, timer, truck, halfW, truck ? 680 : 400,
                        -1000);
}

QFRValue& tws_Script_traffic_attach(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_attach", 1);
    const Ops op(self, other);
    const QFRValue car = Arg(argc, args, 0);
    // Without a road there is no bucket to hold the car; it waits outside them.
    if (op.Length(Global(v_segs)) < 1) return result = Undefined();
    const QFRValue s = op.SegmentOf(Member(car, v_z));
    SetMember(car, v_seg, s);
    frame.line = 2;
    op.Push(Member(Index(Global(v_segs), s), v_cars), car);
    return result = Undefined();
}

namespace {
namespace typed {

void Detach(CInstance* self, CInstance* other, const QFRValue& car)
{
    SQFStackTrace frame("tws_Script_traffic_detach", 1);
    const Ops op(self, other);
    const QFRValue segs = Global(v_segs), s = Member(car, v_seg);
    // A seg left over from another road (the title's attract roads are rebuilt under
    // their traffic) names no bucket of this one.
    if (s < 0 || s >= op.Length(segs)) return;
    frame.line = 2;
    const QFRValue cars = Member(Index(segs, s), v_cars), id = Member(car, v_id);
    // The bucket's length, a whole number, as a plain one (as Count's loops have it).
    const int n = op.Count(cars);
    for (int i = 0; i < n; ++i) {
        // Only reads until the element is found: it is read in place.
        const ElementRef c(cars, i);
        if (FieldReader(c)[v_id] == id) {
            ArrayDelete(self, other, cars, i, 1);
            return;
        }
    }
}

}  // namespace typed
}  // namespace

QFRValue& tws_Script_traffic_detach(SCRIPT_PARAMS)
{
    const ScriptArgs<1> a(argc, args);
    typed::Detach(self, other, a[0]);
    return result = Undefined();
}

QFRValue& tws_Script_traffic_clear_line(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_clear_line", 1);
    return result = (Global(v_fork_start) - 50) * kSegmentLength;
}

QFRValue& tws_Script_lane_offset(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lane_offset", 1);
    return result = (Arg(argc, args, 0) - 1) * kLaneStep;
}

QFRValue& tws_Script_lane_nearest(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lane_nearest", 1);
    const QFRValue lane = Round(self, other, Arg(argc, args, 0) / kLaneStep + 1);
    return result = Clamp(self, other, lane, 0, 2);
}

QFRValue& tws_Script_vehicle_half_width(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_vehicle_half_width", 1);
    const QFRValue w = Call(self, other, f_sprite_get_width, Arg(argc, args, 0));
    return result = w * Arg(argc, args, 1) * 0.9 * 0.003409090909090909;
}

// ---------------------------------------------------------------- set-up

QFRValue& tws_Script_traffic_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_init", 1);
    const Ops op(self, other);
    const QFRValue count = Arg(argc, args, 0);
    SetGlobal(v_cars, Array(self, other));
    SetGlobal(v_car_id, 0);
    SetGlobal(v_blink_on, true);
    frame.line = 2;
    const QFRValue segs = Global(v_segs);
    const QFRValue segCount = op.Length(segs);
    for (QFRValue i = 0; i < segCount; ++i) SetMember(Index(segs, i), v_cars, Array(self, other));
    frame.line = 3;
    const QFRValue trucks = Round(self, other, count * 0.3);
    QFRValue flags = Array(self, other);
    for (QFRValue i = 0; i < count; ++i) op.Push(flags, QFRValue(i < trucks));
    for (QFRValue i = count - 1; i >= 1; --i) {
        const QFRValue j = Call(self, other, f_irandom, i);
        const QFRValue t = Index(flags, i);
        SetIndex(flags, i, Index(flags, j));
        SetIndex(flags, j, t);
    }
    frame.line = 4;
    const QFRValue span = Global(v_fork_start) - 50 - 80;
    const QFRValue step = span / op.Max(1, count);
    frame.line = 5;
    for (QFRValue i = 0; i < count; ++i) {
        const QFRValue car = RunOwn(self, other, v_traffic_make, tws_Script_traffic_make, Index(flags, i));
        SetMember(car, v_z, (60 + i * step + Call(self, other, f_random, step * 0.6)) * kSegmentLength);
        RunOwn(self, other, v_traffic_attach, tws_Script_traffic_attach, car);
        op.Push(Global(v_cars), car);
        for (int t = 0; t < 8; ++t) {
            SetMember(car, v_lane, Call(self, other, f_irandom, 2));
            SetMember(car, v_off, op.LaneOffset(Member(car, v_lane)));
            if (op.GapAfterMove(car, Member(car, v_off))) break;
        }
        SetMember(car, v_target_off, Member(car, v_off));
    }
    return result = Undefined();
}

// ---------------------------------------------------------------- gaps and lane requests

namespace {
namespace typed {

void WallOffsets(CInstance* self, CInstance* other, const QFRValue& car, const QFRValue& off, OffsetList& out)
{
    SQFStackTrace frame("tws_Script_traffic_wall_offsets", 1);
    const Ops op(self, other);
    static ShapedFieldSite<4> site;
    PlainRecordFields<4> fields(site, v_active, v_id, v_z, v_off);
    // The car is a record of the kind the scan reads: its fields are read at their
    // places too when they are reals, else as members. The plain test's own copies:
    // the values' places are reached by calls, so a copy of theirs would be read again
    // after every store of the loop.
    double idReal = 0, zReal = 0;
    const bool plain = PureMathsHeld() && fields.Open(car) && fields.Real(1, idReal) && fields.Real(2, zReal);
    const QFRValue id = plain ? QFRValue(idReal) : Member(car, v_id);
    const QFRValue z = plain ? QFRValue(zReal) : Member(car, v_z);
    const QFRValue& cars = Global(v_cars);  // in place: nothing the scan runs stores to a global
    const int n = op.Count(cars);
    // A car far from the car, most of them, is told on plain numbers when every value
    // its test reads is a real (or a bool where a truth is read), and so is a car the
    // list takes while the list keeps plain reals (the car itself above all: every scan
    // lists it); any other car takes the whole way.
    const bool offPlain = IsPlainReal(off);
    const double offReal = off.val;
    OffsetList* const list = &out;
    const auto skip = [idReal, zReal, offPlain, offReal, list](const PlainRecordView<4>& fields) {
        double cz, cid, active, coff;
        if (!(fields.Real(2, cz) && fields.Real(1, cid))) return false;
        const bool self = RealEqual(cid, idReal);
        if (!self && !RealLess(QFTWS_abs(cz - zReal), kRow)) return true;
        if (!fields.Truth(0, active)) return false;
        if (!(active > 0.5)) return true;
        if (self) return offPlain && list->KeepReal(offReal);
        return fields.Real(3, coff) && list->KeepReal(coff);
    };
    auto whole = [&](int i) {
        const ElementRef c(cars, i);
        const FieldReader f(c);
        if (!bool(f[v_active])) return false;
        if (f[v_id] == id) out.Push(off);
        else if (op.Abs(f[v_z] - z) < kRow) out.Push(f[v_off]);
        return false;
    };
    ScanRecords(cars, 0, n, plain, fields, skip, whole);
}

}  // namespace typed
}  // namespace

QFRValue& tws_Script_traffic_wall_offsets(SCRIPT_PARAMS)
{
    const ScriptArgs<2> a(argc, args);
    OffsetList list = OffsetList::Made(self, other);
    typed::WallOffsets(self, other, a[0], a[1], list);
    return result = list.Array();
}

namespace {
namespace typed {

bool GapExists(CInstance* self, CInstance* other, const OffsetList& offsets)
{
    SQFStackTrace frame("tws_Script_traffic_gap_exists", 1);
    const Ops op(self, other);
    const int n = offsets.Count();
    if (n == 0) return true;
    frame.line = 2;
    const auto free = [&](const QFRValue& candidate) __attribute__((always_inline)) {
        const QFRValue c = op.Clamp(candidate, -kEdge, kEdge);
        for (int k = 0; k < n; ++k)
            if (op.Abs(c - offsets.At(k)) < kCarClear) return false;
        return true;
    };
    if (free(-kEdge) || free(kEdge)) return true;
    frame.line = 3;
    for (int i = 0; i < n; ++i) {
        const QFRValue o = offsets.At(i);
        if (free(o - kCarClear - 0.03) || free(o + kCarClear + 0.03))
            return true;
    }
    return false;
}

}  // namespace typed
}  // namespace

QFRValue& tws_Script_traffic_gap_exists(SCRIPT_PARAMS)
{
    const ScriptArgs<1> a(argc, args);
    return result = typed::GapExists(self, other, OffsetList::Of(self, other, a[0]));
}

QFRValue& tws_Script_traffic_gap_after_move(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_gap_after_move", 1);
    const Ops op(self, other);
    const ScriptArgs<2> a(argc, args);
    const QFRValue offsets = op.WallOffsets(a[0], a[1]);
    return result = RunOwn(self, other, v_traffic_gap_exists, tws_Script_traffic_gap_exists, offsets);
}

QFRValue& tws_Script_traffic_lane_clear(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_lane_clear", 1);
    const Ops op(self, other);
    const QFRValue car = Arg(argc, args, 0), off = Arg(argc, args, 1);
    QFRValue ahead = Arg(argc, args, 2), behind = Arg(argc, args, 3);
    if (IsUndefined(ahead)) ahead = 18;
    if (IsUndefined(behind)) behind = 5;
    frame.line = 2;
    const QFRValue id = Member(car, v_id), z = Member(car, v_z);
    const QFRValue mid = (Member(car, v_off) + off) * 0.5;
    const QFRValue lo = behind * -double(kSegmentLength), hi = ahead * kSegmentLength;
    const QFRValue& cars = Global(v_cars);  // in place: nothing the scan runs stores to a global
    const int n = op.Count(cars);
    bool blocked = false;
    for (int i = 0; i < n && !blocked; ++i) {
        const ElementRef c(cars, i);
        const FieldReader f(c);
        if (!bool(f[v_active]) || f[v_id] == id) continue;
        const QFRValue dz = f[v_z] - z;
        if (dz < lo || dz > hi) continue;
        const QFRValue co = f[v_off];
        blocked = op.Abs(co - off) < kBeside || op.Abs(co - mid) < kSameLane;
    }
    return result = !blocked;
}

QFRValue& tws_Script_traffic_request_lane(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_request_lane", 1);
    const Ops op(self, other);
    const QFRValue car = Arg(argc, args, 0);
    const QFRValue lane = op.Clamp(Arg(argc, args, 1), 0, 2);
    if (lane == Member(car, v_lane)) return result = false;
    frame.line = 2;
    const QFRValue target = op.LaneOffset(lane);
    if (!op.GapAfterMove(car, target)) return result = false;
    frame.line = 3;
    SetMember(car, v_pending, target);
    SetMember(car, v_pending_lane, lane);
    SetMember(car, v_blink_dir, target > Member(car, v_off) ? 1 : -1);
    SetMember(car, v_blink_t, Arg(argc, args, 2));
    SetMember(car, v_moving, false);
    return result = true;
}

// lanes, slowest
QFRValue& tws_Script_ahead_group(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_ahead_group", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_ahead_group));
    // Every answer takes the same two fields in the same order: written after one check of its shape.
    static ShapedConstructorSite<2> site;
    const int fields[] = {v_lanes.slot(), v_slowest.slot()};
    const ScriptArgs<2> a(argc, args);
    site.Write(self, fields, {&a[0], &a[1]});
    return result;
}

namespace {
namespace typed {

// Whether the ahead group counts a car, read the whole way: active, not the asking car,
// and less than reach from z.
[[gnu::always_inline]] inline bool AheadCounts(const Ops& op, const FieldReader& f, const QFRValue& z,
                                               const QFRValue& reach, const QFRValue& except)
{
    return bool(f[v_active]) && !(f[v_id] == except) && op.Abs(f[v_z] - z) < reach;
}

// The distinct lanes outside 0 to 2 among the cars the ahead group counts: a second
// look at the cars, taken only when the scan met such a lane (the game gives none).
[[gnu::cold, gnu::noinline]] int AheadOtherLanes(const Ops& op, const QFRValue& cars, int n, const QFRValue& z,
                                                 const QFRValue& reach, const QFRValue& except)
{
    std::vector<int> lanes;
    for (int i = 0; i < n; ++i) {
        const ElementRef c(cars, i);
        const FieldReader f(c);
        if (!AheadCounts(op, f, z, reach, except)) continue;
        const int lane = int(f[v_lane]);
        if ((lane < 0 || lane > 2) && std::find(lanes.begin(), lanes.end(), lane) == lanes.end()) lanes.push_back(lane);
    }
    return int(lanes.size());
}

Answer<2> AheadGroup(CInstance* self, CInstance* other, const QFRValue& z, const QFRValue& range, const QFRValue& except,
                     bool keep)
{
    SQFStackTrace frame("tws_Script_traffic_ahead_group", 1);
    const Ops op(self, other);
    const QFRValue reach = range * kSegmentLength;
    // The set of lanes counted so far. The game's lanes are 0 to 2: three flags hold
    // those, with no array made for every car in every step. Any other lane still counts
    // as a lane of its own: the scan only notes that it met one.
    bool seen[3] = {false, false, false};
    bool otherLane = false;
    QFRValue lanes = 0, slowest = kRefSpeed;
    const QFRValue& cars = Global(v_cars);  // in place: nothing the scan runs stores to a global
    const int n = op.Count(cars);
    const bool plain = PureMathsHeld() && IsPlainReal(z) && IsPlainReal(reach) && IsPlainReal(except);
    const double zReal = z.val, reachReal = reach.val, exceptReal = except.val;  // as in wall_offsets
    static ShapedFieldSite<3> site;
    PlainRecordFields<3> fields(site, v_active, v_id, v_z);
    // Cars out of reach, most of them, are told on plain numbers when every value their
    // test reads is a real (or a bool where a truth is read); any other car takes the
    // whole way.
    const auto skip = [zReal, reachReal, exceptReal](const PlainRecordView<3>& fields) {
        double cz, cid, active;
        return fields.Real(2, cz) &&
               (!RealLess(QFTWS_abs(cz - zReal), reachReal) ||
                (fields.Truth(0, active) && fields.Real(1, cid) && (!(active > 0.5) || RealEqual(cid, exceptReal))));
    };
    auto whole = [&](int i) {
        const ElementRef c(cars, i);
        const FieldReader f(c);
        if (!AheadCounts(op, f, z, reach, except)) return false;
        const int lane = int(f[v_lane]);
        if (lane < 0 || lane > 2) {
            otherLane = true;
        } else if (!seen[lane]) {
            seen[lane] = true;
            lanes = lanes + 1;
        }
        // Nothing writes between the test and the copy: one read serves both.
        const QFRValue spd = f[v_spd];
        if (spd < slowest) slowest = spd;
        return false;
    };
    ScanRecords(cars, 0, n, plain, fields, skip, whole);
    if (otherLane) [[unlikely]] lanes = lanes + AheadOtherLanes(op, cars, n, z, reach, except);
    if (keep) return Answer<2>::Kept({lanes, slowest});
    return Answer<2>::Made(New(self, other, kAheadGroup, lanes, slowest));
}

}  // namespace typed
}  // namespace

QFRValue& tws_Script_traffic_ahead_group(SCRIPT_PARAMS)
{
    const ScriptArgs<3> a(argc, args);
    return result = typed::AheadGroup(self, other, a[0], a[1], a[2], false).Struct();
}

QFRValue& tws_Script_traffic_force_gap(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_force_gap", 1);
    const Ops op(self, other);
    const QFRValue car = Arg(argc, args, 0);
    const QFRValue z = Member(car, v_z);
    const QFRValue cars = Global(v_cars);
    const int n = op.Count(cars);
    QFRValue near = Array(self, other);
    for (int i = 0; i < n; ++i) {
        const ElementRef c(cars, i);
        const FieldReader f(c);
        if (bool(f[v_active]) && op.Abs(f[v_z] - z) < kRow) op.Push(near, c);
    }
    frame.line = 2;
    const QFRValue nearCount = op.Length(near);
    QFRValue best = Undefined(), bestTarget = 0, bestLane = 0, bestDist = 999;
    for (QFRValue i = 0; i < nearCount; ++i) {
        const QFRValue c = Index(near, i);
        if (Member(c, v_blink_t) > 0 || bool(Member(c, v_moving))) continue;
        for (int lane = 0; lane <= 2; ++lane) {
            if (Member(c, v_lane) == lane) continue;
            const QFRValue target = op.LaneOffset(lane);
            if (!op.LaneClear(c, target) || !op.GapAfterMove(c, target)) continue;
            const QFRValue d = op.Abs(target - Member(c, v_off));
            if (d < bestDist) {
                best = c;
                bestTarget = target;
                bestLane = lane;
                bestDist = d;
            }
        }
    }
    frame.line = 3;
    if (!IsUndefined(best)) {
        SetMember(best, v_pending, bestTarget);
        SetMember(best, v_pending_lane, bestLane);
        SetMember(best, v_blink_dir, bestTarget > Member(best, v_off) ? 1 : -1);
        SetMember(best, v_blink_t, 0.25);
        SetMember(best, v_moving, false);
        return result = Undefined();
    }
    frame.line = 4;
    QFRValue rear = Undefined();
    for (QFRValue i = 0; i < nearCount; ++i) {
        const QFRValue c = Index(near, i);
        if (Member(c, v_slow_t) > 0) return result = Undefined();
        if (IsUndefined(rear) || Member(c, v_z) < Member(rear, v_z)) rear = c;
    }
    if (!IsUndefined(rear)) SetMember(rear, v_slow_t, 1.4);
    return result = Undefined();
}

// ---------------------------------------------------------------- respawn

QFRValue& tws_Script_traffic_respawn(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_respawn", 1);
    const Ops op(self, other);
    const QFRValue car = Arg(argc, args, 0);
    const QFRValue n = op.Length(Global(v_segs));
    const QFRValue clear = RunOwn(self, other, v_traffic_clear_line, tws_Script_traffic_clear_line);
    frame.line = 2;
    op.Detach(car);
    frame.line = 3;
    SetMember(car, v_blink_dir, 0);
    SetMember(car, v_blink_t, 0);
    SetMember(car, v_moving, false);
    SetMember(car, v_slow_t, 0);
    SetMember(car, v_fade, 1);
    SetMember(car, v_was_ahead, false);
    SetMember(car, v_sx, -1000);
    frame.line = 4;
    const QFRValue z = Member(Global(v_pl), v_pos) + (70 + Call(self, other, f_random, 200)) * kSegmentLength;
    frame.line = 5;
    if (z > clear) {
        SetMember(car, v_active, false);
        SetMember(car, v_z, 0);
    } else {
        frame.line = 6;
        const QFRValue last = (n - 2) * kSegmentLength;
        SetMember(car, v_z, op.Clamp(z, 0, last));
        const QFRValue id = Member(car, v_id);
        for (int t = 0; t < 8; ++t) {
            SetMember(car, v_lane, Call(self, other, f_irandom, 2));
            SetMember(car, v_off, op.LaneOffset(Member(car, v_lane)));
            if (bool(RunOwn(self, other, v_traffic_spot_free, tws_Script_traffic_spot_free, Member(car, v_z),
                            Member(car, v_off), id)) &&
                op.GapAfterMove(car, Member(car, v_off)))
                break;
            SetMember(car, v_z, Member(car, v_z) + 1000);
        }
        SetMember(car, v_z, op.Clamp(Member(car, v_z), 0, last));
        SetMember(car, v_active, QFRValue(Member(car, v_z) <= clear));
        SetMember(car, v_target_off, Member(car, v_off));
        SetMember(car, v_frm, Call(self, other, f_irandom, Call(self, other, f_sprite_get_number, Member(car, v_spr)) - 1));
    }
    frame.line = 7;
    SetMember(car, v_hit_cd, 0);
    RunOwn(self, other, v_traffic_attach, tws_Script_traffic_attach, car);
    return result = Undefined();
}

// ---------------------------------------------------------------- step

QFRValue& tws_Script_traffic_update(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_update", 1);
    const Ops op(self, other);
    const QFRValue dt = Arg(argc, args, 0);
    QFRValue collideArg = Arg(argc, args, 1);
    const bool collide = IsUndefined(collideArg) || bool(collideArg);
    frame.line = 2;
    const QFRValue now = BuiltinValue(self, b_current_time);
    SetGlobal(v_blink_on, QFRValue(op.Floor(now / 260.0) % QFRValue(2) == 0));
    frame.line = 3;
    const QFRValue cars = Global(v_cars), p = Global(v_pl), veh = Global(v_veh);
    const int n = op.Count(cars);
    const QFRValue pos = Member(p, v_pos), px = Member(p, v_x);
    // dt, pos and px as plain numbers where they are reals: a statement below computes
    // on plain numbers when every value it reads is a real, and as the values compute
    // otherwise.
    const bool plain = PureMathsHeld() && IsPlainReal(dt) && IsPlainReal(pos) && IsPlainReal(px);
    const double dtReal = dt.val, posReal = pos.val, pxReal = px.val;
    // Each car's members are read and written at their places on its record's shape,
    // opened again after every call that could run anything (see ShapedRecord).
    static ShapedFieldSite<kCarFields> site;
    ShapedRecord<kCarFields> car(site, kCarVars);
    // The tests of a field against a constant, on its plain value where it has one, in
    // place; the whole way, as the values compare, out of line.
    auto truthWhole = [&car](size_t k) { return bool(car[k]); };
    auto aboveWhole = [&car](size_t k, double x) { return car[k] > x; };
    auto atMostWhole = [&car](size_t k, double x) { return car[k] <= x; };
    auto atLeastWhole = [&car](size_t k, double x) { return car[k] >= x; };
    const auto truth = [&](size_t k) __attribute__((always_inline)) {
        double t;
        return car.Truth(k, t) ? t > 0.5 : OutOfLine(truthWhole, k);
    };
    const auto above = [&](size_t k, double x) __attribute__((always_inline)) {
        double t;
        return car.Real(k, t) ? RealGreater(t, x) : OutOfLine(aboveWhole, k, x);
    };
    const auto atMost = [&](size_t k, double x) __attribute__((always_inline)) {
        double t;
        return car.Real(k, t) ? RealLessEq(t, x) : OutOfLine(atMostWhole, k, x);
    };
    const auto atLeast = [&](size_t k, double x) __attribute__((always_inline)) {
        double t;
        return car.Real(k, t) ? RealGreaterEq(t, x) : OutOfLine(atLeastWhole, k, x);
    };
    // field = max(0, field - dt)
    auto countDownWhole = [&](size_t k) { car.Set(k, op.Max(0, car[k] - dt)); };
    const auto countDown = [&](size_t k) __attribute__((always_inline)) {
        double t;
        if (plain && car.Real(k, t)) car.SetReal(k, MaxOfReals(0, t - dtReal));
        else OutOfLine(countDownWhole, k);
    };
    for (int i = 0; i < n; ++i) {
        const QFRValue c = Index(cars, i);
        car.Open(c);
        if (!truth(kActive)) continue;
        frame.line = 4;
        countDown(kHitCd);
        frame.line = 5;
        if (above(kBlinkT, 0)) {
            double blinkT;
            if (plain && car.Real(kBlinkT, blinkT)) car.SetReal(kBlinkT, blinkT - dtReal);
            else car.Set(kBlinkT, car[kBlinkT] - dt);
            if (atMost(kBlinkT, 0)) {
                const QFRValue pending = car[kPending];
                const bool moves = op.GapAfterMove(c, pending) && op.LaneClear(c, pending);
                car.Reopen();
                if (moves) {
                    car.Set(kTargetOff, pending);
                    car.Set(kLane, car[kPendingLane]);
                    car.Set(kMoving, true);
                } else {
                    car.Set(kBlinkDir, 0);
                }
            }
        } else if (truth(kMoving)) {
            const QFRValue off = op.Approach(car[kOff], car[kTargetOff], dt * kLaneSpeed);
            car.Reopen();
            car.Set(kOff, off);
            if (op.Abs(car[kOff] - car[kTargetOff]) < 0.02) {
                car.Set(kMoving, false);
                car.Set(kBlinkDir, 0);
            }
        }
        frame.line = 6;
        double z = 0;
        const bool zPlain = plain && car.Real(kZ, z);
        const QFRValue ahead = zPlain ? QFRValue() : car[kZ] - pos;
        const bool siren = op.SirenActive();
        const bool near = siren && (zPlain ? RealGreater(z - posReal, 0) && RealLess(z - posReal, 9000)
                                           : ahead > 0 && ahead < 9000);
        car.Reopen();
        if (near && !truth(kMoving) && atMost(kBlinkT, 0)) {
            RunOwn(self, other, v_traffic_yield_to_siren, tws_Script_traffic_yield_to_siren, c, px);
            car.Reopen();
        }
        frame.line = 7;
        countDown(kSlowT);
        frame.line = 8;
        const Answer<2> group = op.AheadGroup(car[kZ] + 1080, 5.4, car[kId]);
        car.Reopen();
        // want on plain numbers while every value it is made of is a real.
        double want = 0, slowT, lanes, slowest;
        bool wantPlain = false;
        if (plain && car.Real(kSpdWant, want) && car.Real(kSlowT, slowT)) {
            if (RealGreater(slowT, 0)) {
                want *= 0.35;
                wantPlain = true;
            } else if (group.Real(0, lanes)) {
                if (!RealGreaterEq(lanes, 2)) {
                    wantPlain = true;
                } else if (group.Real(1, slowest)) {
                    want = MinOfReals(want, slowest * 0.9);
                    wantPlain = true;
                }
            }
        }
        QFRValue wanted = want;
        if (!wantPlain) {
            wanted = car[kSpdWant];
            if (car[kSlowT] > 0) wanted = wanted * 0.35;
            else if (group.Field(0, v_lanes) >= 2) wanted = op.Min(wanted, group.Field(1, v_slowest) * 0.9);
        }
        frame.line = 9;
        const Answer<2> info = op.CarAhead(c);
        car.Reopen();
        const QFRValue leader = info.Field(0, v_car);
        if (!IsUndefined(leader)) {
            const QFRValue gap = info.Field(1, v_gap), lspd = Member(leader, v_spd);
            const QFRValue closing = op.Max(0, car[kSpd] - lspd);
            const QFRValue need = 360 + closing * 0.9;
            if (gap < need) {
                if (!truth(kMoving) && atMost(kBlinkT, 0)) {
                    RunOwn(self, other, v_traffic_try_overtake, tws_Script_traffic_try_overtake, c, leader);
                    car.Reopen();
                }
                const QFRValue target = op.Min(wanted, lspd * (gap < 220 ? 0.85 : 0.96));
                const QFRValue spd = op.Approach(car[kSpd], target, dt * 6600);
                car.Reopen();
                car.Set(kSpd, spd);
            } else {
                const QFRValue spd = op.Approach(car[kSpd], wanted, dt * 1440);
                car.Reopen();
                car.Set(kSpd, spd);
            }
        } else {
            double spdWant;
            const QFRValue target = wantPlain && car.Real(kSpdWant, spdWant)
                                        ? QFRValue(MinOfReals(want, spdWant * (near ? 0.85 : 1.0)))
                                        : op.Min(wanted, car[kSpdWant] * (near ? 0.85 : 1.0));
            const QFRValue spd = op.Approach(car[kSpd], target, dt * 1440);
            car.Reopen();
            car.Set(kSpd, spd);
        }
        frame.line = 10;
        if (!truth(kMoving) && atMost(kBlinkT, 0)) {
            double timer;
            if (plain && car.Real(kTimer, timer)) car.SetReal(kTimer, timer - dtReal);
            else car.Set(kTimer, car[kTimer] - dt);
            const QFRValue off = car[kOff];
            bool dodge;
            if (plain && IsPlainReal(off) && car.Real(kZ, z)) {
                const double rel = z - posReal;
                dodge = RealGreater(rel, 0) && RealLess(rel, 2800) && RealLess(QFTWS_abs(off.val - pxReal), 0.42);
            } else {
                const QFRValue rel = car[kZ] - pos;
                dodge = rel > 0 && rel < 2800 && op.Abs(off - px) < 0.42;
            }
            if (dodge) {
                const QFRValue aim = op.Clamp(off > px ? off + 0.45 : off - 0.45, -kLaneStep, kLaneStep);
                if (op.LaneClear(c, aim)) op.RequestLane(c, LaneToward(self, other, c, aim), 0.35);
                car.Reopen();
            } else if (atMost(kTimer, 0)) {
                const QFRValue timer = 3 + Call(self, other, f_random, 5);
                car.Reopen();
                car.Set(kTimer, timer);
                const QFRValue d = Call(self, other, f_choose, -0.55, -0.3, 0, 0, 0.3, 0.55);
                const QFRValue aim = op.Clamp(off + d, -kLaneStep, kLaneStep);
                if (d != 0 && op.LaneClear(c, aim)) op.RequestLane(c, LaneToward(self, other, c, aim), 0.75);
                car.Reopen();
            }
        }
        frame.line = 11;
        if (!op.GapBeside(c, car[kOff])) RunOwn(self, other, v_traffic_force_gap, tws_Script_traffic_force_gap, c);
        car.Reopen();
        frame.line = 12;
        double spd;
        if (plain && car.Real(kZ, z) && car.Real(kSpd, spd)) car.SetReal(kZ, z + spd * dtReal);
        else car.Set(kZ, car[kZ] + car[kSpd] * dt);
    }
    frame.line = 13;
    RunOwn(self, other, v_traffic_resolve_overlaps, tws_Script_traffic_resolve_overlaps);
    frame.line = 14;
    const QFRValue clear = RunOwn(self, other, v_traffic_clear_line, tws_Script_traffic_clear_line);
    const bool clearPlain = plain && IsPlainReal(clear);
    for (int i = 0; i < n; ++i) {
        const QFRValue c = Index(cars, i);
        car.Open(c);
        if (!truth(kActive)) continue;
        op.Rebucket(c);
        car.Reopen();
        double z = 0;
        const bool zPlain = clearPlain && car.Real(kZ, z);
        if (zPlain ? RealGreater(z, clear.val) : car[kZ] > clear) {
            car.Set(kFade, car[kFade] - dt / 0.5);
            if (car[kFade] <= 0) RunOwn(self, other, v_traffic_respawn, tws_Script_traffic_respawn, c);
        } else if (zPlain ? RealLess(z, posReal - 5000) : car[kZ] < pos - 5000) {
            RunOwn(self, other, v_traffic_respawn, tws_Script_traffic_respawn, c);
        }
    }
    frame.line = 15;
    const QFRValue pz = pos + kCarAhead;
    const QFRValue pw = RunOwn(self, other, v_vehicle_half_width, tws_Script_vehicle_half_width, Member(veh, v_img),
                               Member(veh, v_size) * 0.82);
    const bool allowed = collide && Member(p, v_spin) <= 0 && Member(p, v_safe) <= 0;
    for (int i = 0; i < n; ++i) {
        const QFRValue c = Index(cars, i);
        car.Open(c);
        if (!truth(kActive)) continue;
        double z = 0;
        const bool inFront = plain && car.Real(kZ, z) ? RealGreater(z, pz.val) : car[kZ] > pz;
        if (truth(kWasAhead) && !inFront && allowed && atLeast(kFade, 1) && atMost(kHitCd, 0)) {
            frame.line = 16;
            const QFRValue margin = op.Abs(Member(p, v_x) - car[kOff]) - (pw + car[kHalfW]) * 0.94;
            const bool fast = Member(p, v_turbo) > 0 || Member(p, v_speed) >= Member(veh, v_top) * (0.96 * kRefSpeed);
            if (margin >= 0 && margin < 0.4 && fast && Member(p, v_speed) > car[kSpd]) {
                frame.line = 17;
                const QFRValue points = Round(self, other, Run(self, other, tws_Script_stage_score_mult) * 100);
                SetMember(p, v_score, Member(p, v_score) + points);
                SetGlobal(v_stat_risky, Global(v_stat_risky) + 1);
                car.Reopen();
                const QFRValue sx = car[kSx], sy = car[kSy];
                Run(self, other, tws_Script_hud_popup, sx, sy, Str("+") + Call(self, other, f_string, points));
                Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndClosePass), 5, false);
                car.Reopen();
            }
        }
        car.Set(kWasAhead, inFront);
    }
    frame.line = 18;
    if (!collide || Member(p, v_spin) > 0 || Member(p, v_safe) > 0) return result = Undefined();
    if (bool(Run(self, other, tws_Script_cheat_on, "bluefoxtrot"))) return result = Undefined();
    frame.line = 19;
    for (int i = 0; i < n; ++i) {
        const QFRValue c = Index(cars, i);
        car.Open(c);
        if (!bool(car[kActive]) || car[kHitCd] > 0 || car[kFade] < 1) continue;
        if (op.Abs(car[kZ] - pz) < (car[kLen] + kPlayerLength) * 0.5 &&
            op.Abs(Member(p, v_x) - car[kOff]) < (pw + car[kHalfW]) * 0.94) {
            car.Set(kHitCd, kHitCooldown);
            Run(self, other, tws_Script_player_crash, Sign(self, other, Member(p, v_x) - car[kOff] + 0.001));
            break;
        }
    }
    return result = Undefined();
}

// ---------------------------------------------------------------- reactions

// car, gap
QFRValue& tws_Script_car_ahead_info(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_car_ahead_info", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_car_ahead_info));
    // Every answer takes the same two fields in the same order: written after one check of its shape.
    static ShapedConstructorSite<2> site;
    const int fields[] = {v_car.slot(), v_gap.slot()};
    const ScriptArgs<2> a(argc, args);
    site.Write(self, fields, {&a[0], &a[1]});
    return result;
}

namespace {
namespace typed {

Answer<2> CarAhead(CInstance* self, CInstance* other, const QFRValue& car, bool keep)
{
    SQFStackTrace frame("tws_Script_traffic_car_ahead", 1);
    const Ops op(self, other);
    static ShapedFieldSite<4> site;
    PlainRecordFields<4> fields(site, v_active, v_id, v_z, v_off);
    // The car is a record of the kind the scan reads: its fields are read at their
    // places too when they are reals, else as members.
    double idReal = 0, zReal = 0, offReal = 0;  // as in wall_offsets
    const bool plain = PureMathsHeld() && fields.Open(car) && fields.Real(1, idReal) && fields.Real(2, zReal) &&
                       fields.Real(3, offReal);
    const QFRValue id = plain ? QFRValue(idReal) : Member(car, v_id);
    const QFRValue z = plain ? QFRValue(zReal) : Member(car, v_z);
    const QFRValue off = plain ? QFRValue(offReal) : Member(car, v_off);
    QFRValue best = Undefined(), gap = 999999;
    const QFRValue& cars = Global(v_cars);  // in place: nothing the scan runs stores to a global
    const int n = op.Count(cars);
    // A car that is not the nearest ahead in the lane, most of them out of reach, is told
    // on plain numbers when every value its test reads is a real (or a bool where a
    // truth is read) and the gap so far is a real; any other car takes the whole way.
    bool scanPlain = plain && IsPlainReal(gap);
    double gapReal = gap.val;
    const auto skip = [idReal, zReal, offReal, &gapReal](const PlainRecordView<4>& fields) {
        double cz, coff, cid, active;
        if (!fields.Real(2, cz)) return false;
        const double dz = cz - zReal;
        if (!(RealGreater(dz, 0) && RealLessEq(dz, kFollowReach) && RealLess(dz, gapReal))) return true;
        if (fields.Real(3, coff) && !RealLess(QFTWS_abs(coff - offReal), kSameLane)) return true;
        return fields.Truth(0, active) && fields.Real(1, cid) && (!(active > 0.5) || RealEqual(cid, idReal));
    };
    auto whole = [&](int i) {
        const ElementRef c(cars, i);
        const FieldReader f(c);
        if (!bool(f[v_active]) || f[v_id] == id) return false;
        const QFRValue dz = f[v_z] - z;
        if (dz > 0 && dz <= kFollowReach && op.Abs(f[v_off] - off) < kSameLane && dz < gap) {
            best = c;
            gap = dz;
            scanPlain = plain && IsPlainReal(gap);
            gapReal = gap.val;
        }
        return false;
    };
    ScanRecords(cars, 0, n, scanPlain, fields, skip, whole);
    if (keep) return Answer<2>::Kept({best, gap});
    return Answer<2>::Made(New(self, other, kCarAheadInfo, best, gap));
}

}  // namespace typed
}  // namespace

QFRValue& tws_Script_traffic_car_ahead(SCRIPT_PARAMS)
{
    const ScriptArgs<1> a(argc, args);
    return result = typed::CarAhead(self, other, a[0], false).Struct();
}

QFRValue& tws_Script_traffic_try_overtake(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_try_overtake", 1);
    const QFRValue car = Arg(argc, args, 0), leader = Arg(argc, args, 1);
    const QFRValue dir = Member(car, v_off) >= Member(leader, v_off) ? 1 : -1;
    return result = RequestSideLane(Ops(self, other), car, dir);
}

QFRValue& tws_Script_traffic_horn_dodge(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_horn_dodge", 1);
    const Ops op(self, other);
    const QFRValue p = Global(v_pl);
    const QFRValue pz = Member(p, v_pos) + kCarAhead, px = Member(p, v_x);
    QFRValue best = Undefined(), bestDist = 8000;
    const QFRValue cars = Global(v_cars);
    const int n = op.Count(cars);
    for (int i = 0; i < n; ++i) {
        const ElementRef c(cars, i);
        const FieldReader f(c);
        if (!bool(f[v_active]) || f[v_fade] < 1) continue;
        if (f[v_blink_t] > 0 || bool(f[v_moving])) continue;
        const QFRValue dz = f[v_z] - pz;
        if (dz >= 400 && dz <= bestDist && op.Abs(f[v_off] - px) <= 0.55) {
            best = c;
            bestDist = dz;
        }
    }
    if (IsUndefined(best)) return result = false;
    frame.line = 2;
    const QFRValue dir = Member(best, v_off) >= px ? 1 : -1;
    return result = RequestSideLane(op, best, dir);
}

namespace {
namespace typed {

bool SirenActive()
{
    SQFStackTrace frame("tws_Script_siren_active", 1);
    return bool(Member(Global(v_veh), v_siren)) && bool(Global(v_siren_on));
}

}  // namespace typed
}  // namespace

QFRValue& tws_Script_siren_active(SCRIPT_PARAMS) { return result = QFRValue(typed::SirenActive()); }

QFRValue& tws_Script_traffic_yield_to_siren(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_yield_to_siren", 1);
    const Ops op(self, other);
    const QFRValue car = Arg(argc, args, 0), x = Arg(argc, args, 1);
    const QFRValue off = Member(car, v_off);
    if (op.Abs(off - x) >= 0.56) return result = false;
    frame.line = 2;
    int best = -1;
    QFRValue bestDist = 999;
    for (int lane = 0; lane <= 2; ++lane) {
        if (Member(car, v_lane) == lane) continue;
        const QFRValue lo = op.LaneOffset(lane);
        if (op.Abs(lo - x) < 0.56) continue;
        if (!bool(RunOwn(self, other, v_traffic_lane_clear, tws_Script_traffic_lane_clear, car, lo, 8, 3))) continue;
        const QFRValue d = op.Abs(lo - off);
        if (d < bestDist) {
            best = lane;
            bestDist = d;
        }
    }
    if (best < 0) return result = false;
    return result = op.RequestLane(car, best, 0.35);
}

QFRValue& tws_Script_traffic_spot_free(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_spot_free", 1);
    const Ops op(self, other);
    const QFRValue z = Arg(argc, args, 0), off = Arg(argc, args, 1), except = Arg(argc, args, 2);
    const QFRValue cars = Global(v_cars);
    const int n = op.Count(cars);
    for (int i = 0; i < n; ++i) {
        const ElementRef c(cars, i);
        const FieldReader f(c);
        if (!bool(f[v_active]) || f[v_id] == except) continue;
        if (op.Abs(f[v_z] - z) < 800 && op.Abs(f[v_off] - off) < kSameLane) return result = false;
    }
    return result = true;
}

// ---------------------------------------------------------------- upkeep

QFRValue& tws_Script_traffic_resolve_overlaps(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_resolve_overlaps", 1);
    const Ops op(self, other);
    const QFRValue cars = Global(v_cars);
    const int n = op.Count(cars);
    static ShapedFieldSite<3> bSite;
    static ShapedFieldSite<1> aSite;
    PlainRecordFields<3> bFields(bSite, v_active, v_off, v_z);
    PlainRecordFields<1> aFields(aSite, v_z);
    for (int i = 0; i < n; ++i) {
        const QFRValue a = Index(cars, i);
        const FieldReader fa(a);
        if (!bool(fa[v_active])) continue;
        // a's offset and place are read again only after a write: until then no one
        // changes them.
        QFRValue aOff = fa[v_off];
        double az = 0;
        bool azPlain = aFields.Open(a) && aFields.Real(0, az);
        // Pairs apart, most of them, are told on plain numbers when every value their
        // test reads is a real (or a bool where a truth is read); any other pair takes
        // the whole way.
        bool offPlain = PureMathsHeld() && IsPlainReal(aOff);
        double aOffReal = aOff.val;
        const auto skip = [&aOffReal, &azPlain, &az](const PlainRecordView<3>& fields) {
            double bOff, bz, active;
            return (fields.Real(1, bOff) && RealGreaterEq(QFTWS_abs(aOffReal - bOff), kSameLane)) ||
                   (azPlain && fields.Real(2, bz) && RealGreaterEq(QFTWS_abs(bz - az), kSpacing)) ||
                   (fields.Truth(0, active) && !(active > 0.5));
        };
        auto whole = [&](int j) {
            const ElementRef b(cars, j);
            const FieldReader fb(b);
            if (!bool(fb[v_active])) return false;
            if (op.Abs(aOff - fb[v_off]) >= kSameLane) return false;
            const QFRValue dz = fb[v_z] - fa[v_z];
            if (op.Abs(dz) >= kSpacing) return false;
            // The writes below hold their own copies: b's element is not held across them.
            const QFRValue front = dz > 0 ? b : a;
            const QFRValue rear = dz > 0 ? a : QFRValue(b);
            SetMember(rear, v_z, Member(front, v_z) - kSpacing);
            SetMember(rear, v_spd, op.Min(Member(rear, v_spd), Member(front, v_spd) * 0.92));
            aOff = fa[v_off];
            offPlain = PureMathsHeld() && IsPlainReal(aOff);
            aOffReal = aOff.val;
            azPlain = aFields.Open(a) && aFields.Real(0, az);
            return false;
        };
        ScanRecords(cars, i + 1, n, offPlain, bFields, skip, whole);
    }
    return result = Undefined();
}

namespace {
namespace typed {

void Rebucket(CInstance* self, CInstance* other, const QFRValue& car)
{
    SQFStackTrace frame("tws_Script_traffic_rebucket", 1);
    const Ops op(self, other);
    const QFRValue s = op.SegmentOf(Member(car, v_z));
    if (s == Member(car, v_seg)) return;
    frame.line = 2;
    op.Detach(car);
    SetMember(car, v_seg, s);
    op.Push(Member(Index(Global(v_segs), s), v_cars), car);
}

}  // namespace typed
}  // namespace

QFRValue& tws_Script_traffic_rebucket(SCRIPT_PARAMS)
{
    const ScriptArgs<1> a(argc, args);
    typed::Rebucket(self, other, a[0]);
    return result = Undefined();
}

QFRValue& tws_Script_traffic_clear_around(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_traffic_clear_around", 1);
    const Ops op(self, other);
    const QFRValue z = Arg(argc, args, 0);
    const QFRValue cars = Global(v_cars);
    const int n = op.Count(cars);
    for (int i = 0; i < n; ++i) {
        const QFRValue c = Index(cars, i);
        if (!bool(Member(c, v_active))) continue;
        if (!(op.Abs(Member(c, v_z) - z) < 1600) || !(op.Abs(Member(c, v_off)) < 0.58)) continue;
        const QFRValue lane = Member(c, v_off) >= 0 ? 2 : 0;
        SetMember(c, v_lane, lane);
        SetMember(c, v_off, op.LaneOffset(lane));
        SetMember(c, v_target_off, Member(c, v_off));
        SetMember(c, v_blink_dir, 0);
        SetMember(c, v_blink_t, 0);
        SetMember(c, v_moving, false);
    }
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_traffic(SCRIPT_PARAMS)
{
    BindGlobal(v_traffic_make, tws_Script_traffic_make);
    BindGlobal(v_traffic_attach, tws_Script_traffic_attach);
    BindGlobal(v_traffic_detach, tws_Script_traffic_detach);
    BindGlobal(v_traffic_clear_line, tws_Script_traffic_clear_line);
    BindGlobal(v_lane_offset, tws_Script_lane_offset);
    BindGlobal(v_lane_nearest, tws_Script_lane_nearest);
    BindGlobal(v_vehicle_half_width, tws_Script_vehicle_half_width);
    BindGlobal(v_traffic_init, tws_Script_traffic_init);
    BindGlobal(v_traffic_wall_offsets, tws_Script_traffic_wall_offsets);
    BindGlobal(v_traffic_gap_exists, tws_Script_traffic_gap_exists);
    BindGlobal(v_traffic_gap_after_move, tws_Script_traffic_gap_after_move);
    BindGlobal(v_traffic_lane_clear, tws_Script_traffic_lane_clear);
    BindGlobal(v_traffic_request_lane, tws_Script_traffic_request_lane);
    BindGlobal(v_traffic_ahead_group, tws_Script_traffic_ahead_group);
    BindGlobal(v_traffic_force_gap, tws_Script_traffic_force_gap);
    BindGlobal(v_traffic_respawn, tws_Script_traffic_respawn);
    BindGlobal(v_traffic_update, tws_Script_traffic_update);
    BindGlobal(v_traffic_car_ahead, tws_Script_traffic_car_ahead);
    BindGlobal(v_traffic_try_overtake, tws_Script_traffic_try_overtake);
    BindGlobal(v_traffic_horn_dodge, tws_Script_traffic_horn_dodge);
    BindGlobal(v_siren_active, tws_Script_siren_active);
    BindGlobal(v_traffic_yield_to_siren, tws_Script_traffic_yield_to_siren);
    BindGlobal(v_traffic_spot_free, tws_Script_traffic_spot_free);
    BindGlobal(v_traffic_resolve_overlaps, tws_Script_traffic_resolve_overlaps);
    BindGlobal(v_traffic_rebucket, tws_Script_traffic_rebucket);
    BindGlobal(v_traffic_clear_around, tws_Script_traffic_clear_around);
    return result;
}
