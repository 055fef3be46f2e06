// The traffic on a flat test road of known length: the record and its buckets, the
// set-up, the passage and lane tests, lane requests, the respawn, the reactions to the
// player, the overlap upkeep, the step's speeds, close passes and collisions, and long
// randomised runs with the model's invariants checked after every step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_hooks.h"
#include "game_fixture.h"
#include "race/race.h"
#include "race/traffic.h"
#include "road/road.h"
#include "road_draw_log.h"
#include "support/suite_paths.h"

namespace {

GameFunc s_random_set_seed{"random_set_seed"}, s_random{"random"}, s_array_length{"array_length"},
    s_variable_struct_set{"variable_struct_set"},
    s_array_push{"array_push"}, s_sprite_get_width{"sprite_get_width"};
GameVar s_segs{"segs"}, s_cars{"cars"}, s_car_id{"car_id"}, s_fork_start{"fork_start"}, s_pl{"pl"}, s_veh{"veh"},
    s_siren_on{"siren_on"}, s_stat_risky{"stat_risky"}, s_popups{"popups"}, s_crashes{"crashes"},
    s_id{"id"}, s_z{"z"}, s_seg{"seg"}, s_lane{"lane"}, s_off{"off"}, s_spr{"spr"}, s_spd{"spd"},
    s_spd_want{"spd_want"}, s_timer{"timer"}, s_pending{"pending"}, s_pending_lane{"pending_lane"},
    s_target_off{"target_off"}, s_blink_dir{"blink_dir"}, s_blink_t{"blink_t"}, s_moving{"moving"},
    s_active{"active"}, s_is_truck{"is_truck"}, s_slow_t{"slow_t"}, s_fade{"fade"}, s_hit_cd{"hit_cd"},
    s_half_w{"half_w"}, s_len{"len"}, s_was_ahead{"was_ahead"}, s_sx{"sx"}, s_sy{"sy"}, s_lanes{"lanes"},
    s_slowest{"slowest"}, s_car{"car"}, s_gap{"gap"}, s_pos{"pos"}, s_x{"x"}, s_speed{"speed"}, s_spin{"spin"},
    s_safe{"safe"}, s_turbo{"turbo"}, s_score{"score"}, s_top{"top"}, s_img{"img"}, s_size{"size"}, s_blink_on{"blink_on"};

constexpr double kStep = 0.6666666666666666;
constexpr double kDt = 1.0 / 60;

double Num(const QFRValue& v) { return double(v.val); }

// The table the committed generator made with Python's arithmetic.
std::vector<std::vector<std::string>> Cases(const std::string& kind)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/game/traffic/traffic_cases.txt");
    std::vector<std::vector<std::string>> rows;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> row;
        for (std::string w; words >> w;) row.push_back(w);
        if (!row.empty() && row[0] == kind) rows.push_back(std::vector<std::string>(row.begin() + 1, row.end()));
    }
    return rows;
}

}  // namespace

class Traffic : public GameFixture {
protected:
    static constexpr int kSegments = 800;
    static constexpr int kFork = 700;   // clear line at segment 650

    void SetUp() override
    {
        Script(tws_Script_vehicle_set, 0);
        FlatRoad(kSegments, kFork);
        Script(tws_Script_player_reset);
        SetGlobal(s_siren_on, false);
        Seed(1);
        Script(tws_Script_traffic_init, 0);
    }
    void TearDown() override
    {
        Script(tws_Script_traffic_init, 0);
        Script(tws_Script_vehicle_set, 0);
        SetGlobal(s_siren_on, false);
        Script(tws_Script_player_reset);
    }

    static void FlatRoad(int n, int fork)
    {
        Script(tws_Script_road_reset);
        for (int i = 0; i < n; ++i) Script(tws_Script_road_add_segment, 0, 0);
        SetGlobal(s_fork_start, fork);
    }
    static void Seed(int seed) { Call(Self(), Self(), s_random_set_seed, seed); }
    static QFRValue Cars() { return Global(s_cars); }
    static int Length(const QFRValue& a) { return int(Num(Call(Self(), Self(), s_array_length, a))); }
    static QFRValue Car(int i) { return Index(Cars(), i); }
    static QFRValue Player() { return Global(s_pl); }
    static double Clear() { return Num(Script(tws_Script_traffic_clear_line)); }

    // A car standing at z on offset off, idle, listed and in its bucket.
    static QFRValue Place(double z, double off, double spd = 4000, bool truck = false)
    {
        const QFRValue car = Script(tws_Script_traffic_make, truck);
        SetMember(car, s_z, z);
        SetMember(car, s_off, off);
        SetMember(car, s_target_off, off);
        SetMember(car, s_lane, Script(tws_Script_lane_nearest, off));
        SetMember(car, s_spd, spd);
        SetMember(car, s_spd_want, spd);
        SetMember(car, s_timer, 100);
        Script(tws_Script_traffic_attach, car);
        Call(Self(), Self(), s_array_push, Global(s_cars), car);
        return car;
    }
    static QFRValue Offsets(std::initializer_list<double> offs)
    {
        QFRValue list = Array(Self(), Self());
        for (double o : offs) Call(Self(), Self(), s_array_push, list, o);
        return list;
    }

    // How many times each car's id stands in the buckets, and the bucket it stands in.
    static std::map<int, std::vector<int>> BucketsById()
    {
        std::map<int, std::vector<int>> where;
        const QFRValue segs = Global(s_segs);
        const int n = Length(segs);
        for (int s = 0; s < n; ++s) {
            const QFRValue bucket = Member(Index(segs, s), s_cars);
            const int k = Length(bucket);
            for (int i = 0; i < k; ++i) where[int(Num(Member(Index(bucket, i), s_id)))].push_back(s);
        }
        return where;
    }
    // Every car in exactly one bucket, an active one in the bucket of its position.
    static void ExpectBucketsHold(const std::string& where)
    {
        const auto buckets = BucketsById();
        std::set<int> ids;
        const int n = Length(Cars());
        for (int i = 0; i < n; ++i) {
            const QFRValue c = Car(i);
            const int id = int(Num(Member(c, s_id)));
            ASSERT_TRUE(ids.insert(id).second) << where << ": id " << id << " twice";
            const auto it = buckets.find(id);
            ASSERT_TRUE(it != buckets.end() && it->second.size() == 1) << where << ": car " << id << " not in one bucket";
            ASSERT_EQ(it->second[0], int(Num(Member(c, s_seg)))) << where << ": car " << id;
            if (bool(Member(c, s_active))) {
                const int s = std::clamp(int(std::floor(Num(Member(c, s_z)) / 200)), 0, kSegments - 1);
                ASSERT_EQ(it->second[0], s) << where << ": car " << id << " at z " << Num(Member(c, s_z));
            }
        }
        ASSERT_EQ(int(buckets.size()), n) << where;
    }
};

TEST_F(Traffic, LaneGeometryRoundsHalvesToTheEvenLane)
{
    for (const auto& row : Cases("lane_nearest"))
        EXPECT_EQ(Num(Script(tws_Script_lane_nearest, std::stod(row[0]))), std::stod(row[1])) << row[0];
    for (const auto& row : Cases("lane_offset"))
        EXPECT_EQ(Num(Script(tws_Script_lane_offset, std::stoi(row[0]))), std::stod(row[1])) << row[0];
    ASSERT_FALSE(Cases("lane_nearest").empty());
}

TEST_F(Traffic, SetUpMakesTheTrucksAndSpacesTheCars)
{
    for (const auto& row : Cases("trucks")) {
        const int count = std::stoi(row[0]);
        SCOPED_TRACE("count " + row[0]);
        Seed(100 + count);
        Script(tws_Script_traffic_init, count);
        ASSERT_EQ(Length(Cars()), count);
        EXPECT_EQ(Num(Global(s_car_id)), count);
        int trucks = 0;
        const double step = (kFork - 130.0) / std::max(1, count);
        for (int i = 0; i < count; ++i) {
            const QFRValue c = Car(i);
            EXPECT_EQ(Num(Member(c, s_id)), i);
            const bool truck = bool(Member(c, s_is_truck));
            trucks += truck;
            EXPECT_EQ(Num(Member(c, s_len)), truck ? 680 : 400);
            EXPECT_TRUE(Member(c, s_spr) == AssetRef(kAssetSprite, truck ? kSprTrafficTruck : kSprTrafficCar));
            const double w = Num(Call(Self(), Self(), s_sprite_get_width, Member(c, s_spr)));
            EXPECT_DOUBLE_EQ(Num(Member(c, s_half_w)), w * 0.9 * 0.9 * 0.003409090909090909);
            const double want = Num(Member(c, s_spd_want)) / 12000;
            EXPECT_EQ(Num(Member(c, s_spd)), Num(Member(c, s_spd_want)));
            EXPECT_TRUE(truck ? (want >= 0.18 && want < 0.26) : (want >= 0.30 && want < 0.52)) << want;
            const double z = Num(Member(c, s_z)) / 200;
            EXPECT_GE(z, 60 + i * step - 1e-9);
            EXPECT_LT(z, 60 + i * step + step * 0.6 + 1e-9);
            if (i > 0) {
                EXPECT_GT(z - Num(Member(Car(i - 1), s_z)) / 200, 0.4 * step);
            }
            const double off = Num(Member(c, s_off));
            EXPECT_EQ(Num(Member(c, s_target_off)), off);
            EXPECT_EQ(off, (Num(Member(c, s_lane)) - 1) * kStep);
            EXPECT_FALSE(bool(Member(c, s_moving)));
            EXPECT_EQ(Num(Member(c, s_blink_t)), 0);
            EXPECT_EQ(Num(Member(c, s_sx)), -1000);
        }
        EXPECT_EQ(trucks, std::stoi(row[1]));
        ExpectBucketsHold("init");
    }
    // No cars, no draws from the generator.
    Seed(7);
    Script(tws_Script_traffic_init, 0);
    const double after = Num(Call(Self(), Self(), s_random, 1));
    Seed(7);
    EXPECT_EQ(Num(Call(Self(), Self(), s_random, 1)), after);
}

TEST_F(Traffic, BucketsFollowThePositionAndDetachTakesTheFirstOfAnId)
{
    const struct { double z; int seg; } cases[] = {{399.9, 1}, {400, 2}, {-50, 0}, {0, 0}, {kSegments * 200.0 + 5000, kSegments - 1}};
    for (const auto& c : cases) {
        const QFRValue car = Place(c.z, 0);
        EXPECT_EQ(Num(Member(car, s_seg)), c.seg) << c.z;
    }
    ExpectBucketsHold("placed");
    // Rebucketing moves a car that crossed into the next segment to the end of its list.
    const QFRValue a = Car(0);
    SetMember(a, s_z, 2 * 200 + 10);
    Script(tws_Script_traffic_rebucket, a);
    const QFRValue bucket = Member(Index(Global(s_segs), 2), s_cars);
    ASSERT_EQ(Length(bucket), 2);
    EXPECT_EQ(Num(Member(Index(bucket, 1), s_id)), Num(Member(a, s_id)));
    ExpectBucketsHold("rebucketed");
    // The same id twice in a bucket: one detach takes the first only.
    Call(Self(), Self(), s_array_push, bucket, a);
    Script(tws_Script_traffic_detach, a);
    ASSERT_EQ(Length(bucket), 2);
    EXPECT_EQ(Num(Member(Index(bucket, 1), s_id)), Num(Member(a, s_id)));
}

// Before any road is built (a screen that shows traffic before its road exists), the
// cars are made but no bucket is indexed.
TEST_F(Traffic, WithoutARoadTheCarsWaitOutsideTheBuckets)
{
    Script(tws_Script_road_reset);
    ASSERT_EQ(Length(Global(s_segs)), 0);
    Script(tws_Script_traffic_init, 5);
    EXPECT_EQ(Length(Cars()), 5);
    EXPECT_EQ(Num(Member(Car(0), s_seg)), 0);
    // Detaching a car whose bucket the road does not have changes nothing.
    Script(tws_Script_traffic_detach, Car(0));
    SetMember(Car(0), s_seg, 7);
    Script(tws_Script_traffic_detach, Car(0));
    EXPECT_EQ(Length(Cars()), 5);
}

TEST_F(Traffic, PassageCandidatesFindTheGapsThePartNames)
{
    const struct { std::initializer_list<double> offs; bool gap; } cases[] = {
        {{}, true},
        {{0.3}, true},
        {{-kStep, 0, kStep}, false},
        {{-kStep, kStep}, true},
        {{-kStep, 0}, true},
        {{-0.5, 0.47}, true},
        {{-1.0, -0.5, 0.47, 1.0}, false},   // a 0.97 opening the candidates miss
        {{-1.0, -0.01, 1.0}, true},          // 0.99 apart: found beside the middle car
        {{-1.0, 0.0, 1.0}, true},
        {{-0.6, 0.4, 1.0}, true},            // 0.51 beside -0.6 lies 0.49 from 0.4
        {{-0.7, 0.2, 1.0}, false},
    };
    for (const auto& c : cases) {
        std::string text;
        for (double o : c.offs) text += std::to_string(o) + " ";
        EXPECT_EQ(bool(Script(tws_Script_traffic_gap_exists, Offsets(c.offs))), c.gap) << text;
    }
}

TEST_F(Traffic, WallOffsetsAndLaneClearMeasureFromTheAskingCar)
{
    const QFRValue me = Place(50000, 0);
    Place(51100, -kStep);
    Place(48900, kStep);
    Place(51300, -kStep);
    const QFRValue offs = Script(tws_Script_traffic_wall_offsets, me, 0.3);
    ASSERT_EQ(Length(offs), 3);
    EXPECT_EQ(Num(Index(offs, 0)), 0.3);
    // 2200 apart from each other, both within 1200 of the asking car: no passage at 0.
    EXPECT_FALSE(bool(Script(tws_Script_traffic_gap_after_move, me, 0)));
    Script(tws_Script_traffic_init, 0);

    const QFRValue asker = Place(50000, 0);
    const QFRValue other = Place(0, kStep);
    const struct { double dz, off; QFRValue ahead, behind; bool clear; } cases[] = {
        {3600, kStep, Undefined(), Undefined(), false},
        {3601, kStep, Undefined(), Undefined(), true},
        {-1000, kStep, Undefined(), Undefined(), false},
        {-1001, kStep, Undefined(), Undefined(), true},
        {1600, kStep, 8, 3, false},
        {1601, kStep, 8, 3, true},
        {-600, kStep, 8, 3, false},
        {-601, kStep, 8, 3, true},
        {100, 1.2, Undefined(), Undefined(), true},       // 0.53 from the target
        {100, 1.17, Undefined(), Undefined(), false},     // within 0.51 of the target
        {100, 0.1, Undefined(), Undefined(), false},      // at the move's midpoint
        {100, -kStep, Undefined(), Undefined(), true},
    };
    for (const auto& c : cases) {
        SetMember(other, s_z, 50000 + c.dz);
        SetMember(other, s_off, c.off);
        EXPECT_EQ(bool(Script(tws_Script_traffic_lane_clear, asker, kStep, c.ahead, c.behind)), c.clear)
            << c.dz << " " << c.off;
    }
    // An inactive car and the asker itself never block.
    SetMember(other, s_z, 50100);
    SetMember(other, s_off, kStep);
    SetMember(other, s_active, false);
    EXPECT_TRUE(bool(Script(tws_Script_traffic_lane_clear, asker, kStep)));
}

TEST_F(Traffic, LaneRequestsAreLimitedAndRefusedWhenTheyCloseTheRoad)
{
    const QFRValue car = Place(50000, 0);
    EXPECT_FALSE(bool(Script(tws_Script_traffic_request_lane, car, 1, 0.35)));
    EXPECT_EQ(Num(Member(car, s_blink_t)), 0);
    EXPECT_EQ(Num(Member(car, s_blink_dir)), 0);
    const struct { double lane; double pendingLane, dir; } cases[] = {{5, 2, 1}, {-1, 0, -1}, {2, 2, 1}, {0, 0, -1}};
    for (const auto& c : cases) {
        EXPECT_TRUE(bool(Script(tws_Script_traffic_request_lane, car, c.lane, 0.75))) << c.lane;
        EXPECT_EQ(Num(Member(car, s_pending_lane)), c.pendingLane);
        EXPECT_EQ(Num(Member(car, s_pending)), (c.pendingLane - 1) * kStep);
        EXPECT_EQ(Num(Member(car, s_blink_dir)), c.dir);
        EXPECT_EQ(Num(Member(car, s_blink_t)), 0.75);
        EXPECT_EQ(Num(Member(car, s_lane)), 1) << "the lane changes only when the move starts";
    }
    // Cars on lanes 0 and 1 beside it: moving onto lane 2 would close the road.
    Place(50300, -kStep);
    Place(49600, 0);
    SetMember(car, s_blink_t, 0);
    EXPECT_FALSE(bool(Script(tws_Script_traffic_request_lane, car, 2, 0.35)));
    EXPECT_EQ(Num(Member(car, s_blink_t)), 0);
}

TEST_F(Traffic, AheadGroupCountsLanesAndTheSlowest)
{
    const QFRValue me = Place(50000, 0, 5000);
    QFRValue g = Script(tws_Script_traffic_ahead_group, 51080, 5.4, Member(me, s_id));
    EXPECT_EQ(Num(Member(g, s_lanes)), 0);
    EXPECT_EQ(Num(Member(g, s_slowest)), 12000);
    Place(50500, kStep, 4200);
    Place(51500, kStep, 3900);
    g = Script(tws_Script_traffic_ahead_group, 51080, 5.4, Member(me, s_id));
    EXPECT_EQ(Num(Member(g, s_lanes)), 1);
    EXPECT_EQ(Num(Member(g, s_slowest)), 3900);
    Place(52100, -kStep, 3000);   // 1020 from the centre: inside
    Place(52200, -kStep, 1000);   // 1120: outside
    g = Script(tws_Script_traffic_ahead_group, 51080, 5.4, Member(me, s_id));
    EXPECT_EQ(Num(Member(g, s_lanes)), 2);
    EXPECT_EQ(Num(Member(g, s_slowest)), 3000);

    // The lanes form a set of whatever values the cars hold: a lane outside 0 to 2 is
    // one more lane, and two cars in it count once.
    const QFRValue odd = Place(50600, kStep, 2500), alike = Place(50700, kStep, 2600);
    SetMember(odd, s_lane, 5);
    SetMember(alike, s_lane, 5);
    g = Script(tws_Script_traffic_ahead_group, 51080, 5.4, Member(me, s_id));
    EXPECT_EQ(Num(Member(g, s_lanes)), 3);
    EXPECT_EQ(Num(Member(g, s_slowest)), 2500);
    SetMember(alike, s_lane, -1);
    g = Script(tws_Script_traffic_ahead_group, 51080, 5.4, Member(me, s_id));
    EXPECT_EQ(Num(Member(g, s_lanes)), 4);
}

TEST_F(Traffic, ForcedGapMovesTheCheapestCarOrBrakesTheRearmost)
{
    // Three lanes full within one row: no lane change is clear of the others.
    const QFRValue a = Place(50000, -kStep), b = Place(50100, 0), c = Place(50200, kStep);
    ASSERT_FALSE(bool(Script(tws_Script_traffic_gap_after_move, b, 0)));
    Script(tws_Script_traffic_force_gap, b);
    // Every lane change is refused (the target lanes are taken), so the rearmost brakes.
    EXPECT_EQ(Num(Member(a, s_slow_t)), 1.4);
    EXPECT_EQ(Num(Member(b, s_slow_t)), 0);
    EXPECT_EQ(Num(Member(c, s_slow_t)), 0);
    // With one braking already, nothing more happens.
    Script(tws_Script_traffic_force_gap, c);
    EXPECT_EQ(Num(Member(b, s_slow_t)), 0);
    EXPECT_EQ(Num(Member(c, s_slow_t)), 0);
    // A signalling rear car still brakes.
    Script(tws_Script_traffic_init, 0);
    const QFRValue r = Place(50000, -kStep), m = Place(50100, 0), f = Place(50200, kStep);
    SetMember(r, s_blink_t, 0.3);
    Script(tws_Script_traffic_force_gap, f);
    EXPECT_EQ(Num(Member(r, s_slow_t)), 1.4);
    (void)m;
}

TEST_F(Traffic, RespawnPlacesAheadOrParksAndNeverPassesTheClearLine)
{
    const double clear = Clear();
    ASSERT_EQ(clear, (kFork - 50) * 200.0);
    for (int seed = 0; seed < 40; ++seed) {
        Seed(seed);
        Script(tws_Script_traffic_init, 20);
        const double pos = seed < 10 ? 0 : seed < 20 ? clear - 54000 : seed < 30 ? clear - 20000 : clear - 13000;
        SetMember(Player(), s_pos, pos);
        for (int i = 0; i < 20; ++i) {
            const QFRValue c = Car(i);
            SetMember(c, s_blink_t, 0.2);
            SetMember(c, s_moving, true);
            SetMember(c, s_slow_t, 1);
            SetMember(c, s_fade, 0.2);
            SetMember(c, s_hit_cd, 1);
            SetMember(c, s_sx, 77);
            const double oldOff = Num(Member(c, s_off));
            Script(tws_Script_traffic_respawn, c);
            EXPECT_EQ(Num(Member(c, s_blink_t)), 0);
            EXPECT_FALSE(bool(Member(c, s_moving)));
            EXPECT_EQ(Num(Member(c, s_slow_t)), 0);
            EXPECT_EQ(Num(Member(c, s_fade)), 1);
            EXPECT_EQ(Num(Member(c, s_hit_cd)), 0);
            EXPECT_EQ(Num(Member(c, s_sx)), -1000);
            const double z = Num(Member(c, s_z));
            if (bool(Member(c, s_active))) {
                EXPECT_LE(z, clear);
                EXPECT_LE(z, (kSegments - 2) * 200.0);
                EXPECT_GE(z, pos + 14000 - 1e-6);
                EXPECT_EQ(Num(Member(c, s_target_off)), Num(Member(c, s_off)));
            } else if (z == 0) {
                EXPECT_EQ(Num(Member(c, s_off)), oldOff) << "a parked car keeps its lane";
                EXPECT_EQ(Num(Member(c, s_seg)), 0);
            }
            if (seed < 10) {
                EXPECT_TRUE(bool(Member(c, s_active))) << "far before the line: never parked";
            }
            if (seed >= 10 && seed < 20 && !bool(Member(c, s_active))) {
                EXPECT_GT(z, clear) << "54000 before the line: parked only when pushed past it by failed tries";
            }
            if (seed >= 30) {
                EXPECT_FALSE(bool(Member(c, s_active))) << "under 14000 before the line: always parked";
            }
        }
        ExpectBucketsHold("respawned");
    }
}

TEST_F(Traffic, CarAheadHornSirenAndSpotFree)
{
    const QFRValue me = Place(50000, 0);
    QFRValue info = Script(tws_Script_traffic_car_ahead, me);
    EXPECT_TRUE(IsUndefined(Member(info, s_car)));
    EXPECT_EQ(Num(Member(info, s_gap)), 999999);
    const QFRValue level = Place(50000, 0.1), far = Place(53200, -0.2), farther = Place(53201, 0);
    info = Script(tws_Script_traffic_car_ahead, me);
    EXPECT_EQ(Num(Member(Member(info, s_car), s_id)), Num(Member(far, s_id)));
    EXPECT_EQ(Num(Member(info, s_gap)), 3200);
    (void)level;
    (void)farther;
    // Spot test: inactive and excepted cars do not block; 800 along or 0.45 across do not.
    EXPECT_FALSE(bool(Script(tws_Script_traffic_spot_free, 50500, 0.3, -1)));
    EXPECT_TRUE(bool(Script(tws_Script_traffic_spot_free, 50800, -0.6, Member(level, s_id))));
    EXPECT_TRUE(bool(Script(tws_Script_traffic_spot_free, 50000, 0.55, -1)));
    Script(tws_Script_traffic_init, 0);

    // Horn: only the nearest idle, visible car 400 to 8000 ahead within 0.55 of the player.
    SetMember(Player(), s_pos, 10000);
    SetMember(Player(), s_x, 0);
    const struct { double dz, off, fade, blink; bool moving, reacts; double lane; } horn[] = {
        {1000, 0, 1, 0, false, true, 2},        // right first: its offset is not left of the player
        {1000, -0.1, 1, 0, false, true, 0},     // left of the player: left first
        {399, 0, 1, 0, false, false, 0},
        {400, 0, 1, 0, false, true, 2},
        {8000, 0, 1, 0, false, true, 2},
        {8001, 0, 1, 0, false, false, 0},
        {1000, 0.56, 1, 0, false, false, 0},
        {1000, 0, 0.9, 0, false, false, 0},
        {1000, 0, 1, 0.2, false, false, 0},
        {1000, 0, 1, 0, true, false, 0},
    };
    for (const auto& h : horn) {
        Script(tws_Script_traffic_init, 0);
        const QFRValue car = Place(11750 + h.dz, h.off);
        SetMember(car, s_fade, h.fade);
        SetMember(car, s_blink_t, h.blink);
        SetMember(car, s_moving, h.moving);
        EXPECT_EQ(bool(Script(tws_Script_traffic_horn_dodge)), h.reacts) << h.dz << " " << h.off;
        if (h.reacts) {
            EXPECT_EQ(Num(Member(car, s_pending_lane)), h.lane) << h.dz << " " << h.off;
        }
    }
    // Of two cars in the path only the nearer reacts.
    Script(tws_Script_traffic_init, 0);
    const QFRValue nearCar = Place(11750 + 1000, 0), farCar = Place(11750 + 6000, 0);
    EXPECT_TRUE(bool(Script(tws_Script_traffic_horn_dodge)));
    EXPECT_GT(Num(Member(nearCar, s_blink_t)), 0);
    EXPECT_EQ(Num(Member(farCar, s_blink_t)), 0);
    Script(tws_Script_traffic_init, 0);

    // Siren: the car leaves the player's path by the nearest clear lane outside it.
    const struct { double x; double off; double lane; bool moves; } cases[] = {
        {0, 0, 0, true}, {-0.5, -kStep, 2, true}, {kStep, kStep, 1, true}, {0, kStep, -1, false}};
    for (const auto& c : cases) {
        const QFRValue car = Place(30000, c.off);
        EXPECT_EQ(bool(Script(tws_Script_traffic_yield_to_siren, car, c.x)), c.moves) << c.x << " " << c.off;
        if (c.moves) {
            EXPECT_EQ(Num(Member(car, s_pending_lane)), c.lane) << c.x << " " << c.off;
        }
        Script(tws_Script_traffic_init, 0);
    }
    // siren_active needs a vehicle with a siren.
    SetGlobal(s_siren_on, true);
    EXPECT_FALSE(bool(Script(tws_Script_siren_active)));
    Script(tws_Script_vehicle_set, 2);
    EXPECT_TRUE(bool(Script(tws_Script_siren_active)));
}

// The scans tell most cars apart on plain numbers read by the records' shape. Their
// answers are those of the values themselves, the epsilon of comparisons included, and
// the same when the records hold other kinds of number (ids as int32, positions as
// int64, flags as reals) or lie on two shapes in turn.
TEST_F(Traffic, ScansAnswerAlikeWhateverKindOfNumberTheRecordsHold)
{
    static GameVar s_extra{"traffic_test_extra"};
    enum Records { kReals, kOtherKinds, kTwoShapes };
    const auto scene = [&](Records records) {
        Script(tws_Script_traffic_init, 0);
        std::vector<QFRValue> cars = {
            Place(50000, 0, 5000),
            Place(51200 - 1e-6, 0.5, 4100),   // a row's length within the epsilon: not in the row
            Place(48801, -kStep, 3900),
            Place(53200 + 1e-6, 0.1, 4500),   // the follow reach within the epsilon: followed
            Place(50300, 0.5, 4800),          // ahead and overlapping, in the next lane
            Place(52100, kStep, 3000),
            Place(50100, 0, 1000),
        };
        SetMember(cars.back(), s_active, false);
        if (records == kTwoShapes)
            for (size_t i = 1; i < cars.size(); i += 2) SetMember(cars[i], s_extra, 1);
        if (records == kOtherKinds) {
            for (const QFRValue& c : cars) {
                SetMember(c, s_id, QFRValue(int(Num(Member(c, s_id))), false, false));
                SetMember(c, s_active, QFRValue(bool(Member(c, s_active)) ? 1.0 : 0.0));
                const double z = Num(Member(c, s_z));
                if (z == std::floor(z)) SetMember(c, s_z, QFRValue((long long)z));
            }
        }
        const QFRValue me = cars[0];
        std::ostringstream out;
        const QFRValue offs = Script(tws_Script_traffic_wall_offsets, me, 0.05);
        for (int i = 0; i < Length(offs); ++i) out << Num(Index(offs, i)) << ' ';
        const QFRValue group = Script(tws_Script_traffic_ahead_group, 51080, 5.4, Member(me, s_id));
        out << "| " << Num(Member(group, s_lanes)) << ' ' << Num(Member(group, s_slowest));
        const QFRValue info = Script(tws_Script_traffic_car_ahead, me), leader = Member(info, s_car);
        out << " | " << (IsUndefined(leader) ? -1.0 : Num(Member(leader, s_id) + 0.0)) << ' '
            << Num(Member(info, s_gap) + 0.0);
        out << " | " << bool(Script(tws_Script_traffic_lane_clear, me, kStep))
            << bool(Script(tws_Script_traffic_lane_clear, me, -kStep, 2, 1))
            << bool(Script(tws_Script_traffic_spot_free, 53000, 0.2, -1)) << " |";
        Script(tws_Script_traffic_resolve_overlaps);
        for (const QFRValue& c : cars) out << ' ' << Num(Member(c, s_z) + 0.0) << '/' << Num(Member(c, s_spd));
        return out.str();
    };
    const std::string reals = scene(kReals);
    std::ostringstream offsets;
    offsets << 0.05 << ' ' << -kStep << ' ' << 0.5 << " |";
    EXPECT_EQ(reals.substr(0, offsets.str().size()), offsets.str());
    EXPECT_NE(reals.find(" | 3 3200 | "), std::string::npos) << reals;
    EXPECT_EQ(scene(kOtherKinds), reals);
    EXPECT_EQ(scene(kTwoShapes), reals);
}

// Gives every listed car new names whenever random is drawn: the step draws it in the
// middle of a car's stage, so the car's record takes a new shape there, its values
// laid out anew when the names outgrow their room.
class GrowOnRandom : public BuiltinHooks<GrowOnRandom> {
public:
    static constexpr std::array<const char*, 1> kNames = {"random"};

private:
    friend class BuiltinHooks<GrowOnRandom>;
    bool Runs(size_t) const { return true; }
    void Record(size_t, int, RValue*)
    {
        CInstance* self = GameFixture::Self();
        const QFRValue cars = Global(s_cars);
        const int n = int(Num(Call(self, self, s_array_length, cars)));
        ++m_draws;
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k < 8; ++k) {
                QFRValue name;
                QFSetString(&name, ("grown_" + std::to_string(m_draws) + "_" + std::to_string(k)).c_str());
                Call(self, self, s_variable_struct_set, Index(cars, i), name, k);
            }
        }
    }
    int m_draws = 0;
};

// The step reads and writes a car's fields at their places on its record's shape. It
// leaves the same cars when the records lie on two shapes in turn, hold other kinds of
// number, or take a new name (and so a new shape) in the middle of a car's stage.
TEST_F(Traffic, TheStepLeavesAlikeCarsWhateverShapeOrKindTheRecordsHave)
{
    static GameVar s_extra{"traffic_test_extra"};
    enum Records { kReals, kTwoShapes, kOtherKinds, kGrowing };
    const auto run = [&](Records records) {
        Script(tws_Script_traffic_init, 0);
        Seed(7);
        SetMember(Player(), s_pos, 20000);
        SetMember(Player(), s_x, 0);
        std::vector<QFRValue> cars;
        for (int k = 0; k < 8; ++k) {
            const QFRValue car = Place(24000 + 900 * k, (k % 3 - 1) * kStep, 3000 + 150 * k);
            SetMember(car, s_timer, kDt * (k % 2 == 0 ? 0.5 : 3));   // half of them draw a new wander at once
            cars.push_back(car);
        }
        if (records == kTwoShapes)
            for (size_t i = 1; i < cars.size(); i += 2) SetMember(cars[i], s_extra, 1);
        if (records == kOtherKinds) {
            for (const QFRValue& c : cars) {
                SetMember(c, s_hit_cd, QFRValue(0, false, false));
                SetMember(c, s_z, QFRValue((long long)Num(Member(c, s_z))));
                SetMember(c, s_moving, QFRValue(0.0));
            }
        }
        std::optional<GrowOnRandom> grow;
        if (records == kGrowing) grow.emplace();
        for (int step = 0; step < 40; ++step) Script(tws_Script_traffic_update, kDt, false);
        std::ostringstream out;
        for (const QFRValue& c : cars) {
            for (const GameVar* f : {&s_z, &s_off, &s_lane, &s_spd, &s_timer, &s_blink_t, &s_blink_dir, &s_pending,
                                     &s_target_off, &s_slow_t, &s_hit_cd, &s_fade})
                out << Num(Member(c, *f) + 0.0) << ' ';
            out << bool(Member(c, s_moving)) << bool(Member(c, s_was_ahead)) << '\n';
        }
        return out.str();
    };
    const std::string reals = run(kReals);
    EXPECT_EQ(run(kTwoShapes), reals);
    EXPECT_EQ(run(kOtherKinds), reals);
    EXPECT_EQ(run(kGrowing), reals);
}

// A script that stands in a global in place of one of the traffic's functions, calls
// counted: it passes each call on to the function it replaced.
namespace {
GameVar s_siren_active{"siren_active"}, s_traffic_ahead_group{"traffic_ahead_group"},
    s_traffic_car_ahead{"traffic_car_ahead"}, s_traffic_wall_offsets{"traffic_wall_offsets"},
    s_traffic_gap_exists{"traffic_gap_exists"}, s_traffic_rebucket{"traffic_rebucket"},
    s_lane_offset{"lane_offset"}, s_lane_nearest{"lane_nearest"}, s_vehicle_half_width{"vehicle_half_width"},
    s_traffic_attach{"traffic_attach"}, s_traffic_detach{"traffic_detach"},
    s_traffic_clear_line{"traffic_clear_line"}, s_traffic_gap_after_move{"traffic_gap_after_move"},
    s_traffic_lane_clear{"traffic_lane_clear"}, s_traffic_request_lane{"traffic_request_lane"},
    s_traffic_force_gap{"traffic_force_gap"}, s_traffic_respawn{"traffic_respawn"},
    s_traffic_try_overtake{"traffic_try_overtake"}, s_traffic_yield_to_siren{"traffic_yield_to_siren"},
    s_traffic_spot_free{"traffic_spot_free"}, s_traffic_resolve_overlaps{"traffic_resolve_overlaps"};
int g_standInCalls = 0;
template <PFUNC_TWS_SCRIPT Replaced>
QFRValue& StandIn(SCRIPT_PARAMS)
{
    ++g_standInCalls;
    return Replaced(self, other, result, argc, args);
}
}  // namespace

TEST_F(Traffic, TheStepCallsWhatTheGlobalsOfItsQueriesHold)
{
    const auto run = [&] {
        Script(tws_Script_vehicle_set, 0);
        SetGlobal(s_siren_on, false);
        Script(tws_Script_traffic_init, 0);
        Seed(5);
        SetMember(Player(), s_pos, 20000);
        SetMember(Player(), s_x, 0);
        std::vector<QFRValue> cars;
        for (int k = 0; k < 6; ++k) cars.push_back(Place(24000 + 500 * k, (k % 3 - 1) * kStep, 3000 + 400 * k));
        cars.push_back(Place(20300, 0, 3000));        // close ahead of the player: it dodges
        cars.push_back(Place(23000, kStep, 6000));    // closing on a slower car: it tries to overtake
        cars.push_back(Place(14000, -kStep, 3000));   // left behind: it respawns
        for (int step = 0; step < 20; ++step) Script(tws_Script_traffic_update, kDt, false);
        // Then a siren behind them all: the cars in its path yield.
        Script(tws_Script_vehicle_set, 2);
        SetGlobal(s_siren_on, true);
        for (int step = 0; step < 10; ++step) Script(tws_Script_traffic_update, kDt, false);
        std::ostringstream out;
        for (const QFRValue& c : cars)
            for (const GameVar* f : {&s_z, &s_off, &s_lane, &s_spd, &s_seg, &s_blink_t, &s_slow_t})
                out << Num(Member(c, *f)) << ' ';
        return out.str();
    };
    const std::string own = run();
    const struct {
        const GameVar* global;
        PFUNC_TWS_SCRIPT own, standIn;
    } cases[] = {
        {&s_siren_active, tws_Script_siren_active, StandIn<tws_Script_siren_active>},
        {&s_traffic_ahead_group, tws_Script_traffic_ahead_group, StandIn<tws_Script_traffic_ahead_group>},
        {&s_traffic_car_ahead, tws_Script_traffic_car_ahead, StandIn<tws_Script_traffic_car_ahead>},
        {&s_traffic_wall_offsets, tws_Script_traffic_wall_offsets, StandIn<tws_Script_traffic_wall_offsets>},
        {&s_traffic_gap_exists, tws_Script_traffic_gap_exists, StandIn<tws_Script_traffic_gap_exists>},
        {&s_traffic_rebucket, tws_Script_traffic_rebucket, StandIn<tws_Script_traffic_rebucket>},
        {&s_lane_offset, tws_Script_lane_offset, StandIn<tws_Script_lane_offset>},
        {&s_lane_nearest, tws_Script_lane_nearest, StandIn<tws_Script_lane_nearest>},
        {&s_vehicle_half_width, tws_Script_vehicle_half_width, StandIn<tws_Script_vehicle_half_width>},
        {&s_traffic_attach, tws_Script_traffic_attach, StandIn<tws_Script_traffic_attach>},
        {&s_traffic_detach, tws_Script_traffic_detach, StandIn<tws_Script_traffic_detach>},
        {&s_traffic_clear_line, tws_Script_traffic_clear_line, StandIn<tws_Script_traffic_clear_line>},
        {&s_traffic_gap_after_move, tws_Script_traffic_gap_after_move, StandIn<tws_Script_traffic_gap_after_move>},
        {&s_traffic_lane_clear, tws_Script_traffic_lane_clear, StandIn<tws_Script_traffic_lane_clear>},
        {&s_traffic_request_lane, tws_Script_traffic_request_lane, StandIn<tws_Script_traffic_request_lane>},
        {&s_traffic_force_gap, tws_Script_traffic_force_gap, StandIn<tws_Script_traffic_force_gap>},
        {&s_traffic_respawn, tws_Script_traffic_respawn, StandIn<tws_Script_traffic_respawn>},
        {&s_traffic_try_overtake, tws_Script_traffic_try_overtake, StandIn<tws_Script_traffic_try_overtake>},
        {&s_traffic_yield_to_siren, tws_Script_traffic_yield_to_siren, StandIn<tws_Script_traffic_yield_to_siren>},
        {&s_traffic_spot_free, tws_Script_traffic_spot_free, StandIn<tws_Script_traffic_spot_free>},
        {&s_traffic_resolve_overlaps, tws_Script_traffic_resolve_overlaps,
         StandIn<tws_Script_traffic_resolve_overlaps>},
    };
    for (const auto& c : cases) {
        g_standInCalls = 0;
        BindGlobal(*c.global, c.standIn);
        const std::string replaced = run();
        BindGlobal(*c.global, c.own);
        EXPECT_GT(g_standInCalls, 0) << c.global->name();
        EXPECT_EQ(replaced, own) << c.global->name();
    }
}

// Counts the calls of array_push, each passed on to the built-in.
class CountPushes : public BuiltinHooks<CountPushes> {
public:
    static constexpr std::array<const char*, 1> kNames = {"array_push"};
    int pushes = 0;

private:
    friend class BuiltinHooks<CountPushes>;
    bool Runs(size_t) const { return true; }
    void Record(size_t, int, RValue*) { ++pushes; }
};

namespace {
// gap_exists as the lists reach it, each offset's kind noted first.
std::string g_offsetKinds;
QFRValue& GapExistsNotingKinds(SCRIPT_PARAMS)
{
    const RValue& list = *args[0];
    if (list.kind == VALUE_ARRAY && list.pArray != nullptr)
        for (int k = 0; k < list.pArray->length; ++k) g_offsetKinds += std::to_string(list.pArray->m_Array[k].kind) + ' ';
    g_offsetKinds += '|';
    return tws_Script_traffic_gap_exists(self, other, result, argc, args);
}
}  // namespace

// The passage lists the step makes for gap_exists answer as the arrays a script's call
// makes: for a few cars and for a row of more cars than any list the step keeps as
// values, against the step with wall_offsets in a stand-in (its lists the arrays the
// stand-in hands back); and a replaced array_push is called for every offset, as often
// as for those arrays. The row's middle offsets, whole numbers, are held as reals or as
// 64-bit integers, which the lists hand a replaced gap_exists as they are.
TEST_F(Traffic, TheStepsPassageListsAnswerAsTheScriptsArraysDo)
{
    enum Lists { kOwn, kArrays };
    bool wholeOffsets = false;
    const auto run = [&](int rowCars, Lists lists, int* pushes) {
        Script(tws_Script_traffic_init, 0);
        Seed(6);
        SetMember(Player(), s_pos, 20000);
        SetMember(Player(), s_x, 0);
        std::vector<QFRValue> cars;
        // The row closes the road only with its first car, the one alone on the right.
        for (int k = 0; k < rowCars; ++k) {
            cars.push_back(Place(26000 + 15 * k, k == 0 ? 0.6 : k % 2 == 0 ? 0.0 : -0.6, 3000 + 40 * k));
            if (wholeOffsets && k > 0 && k % 2 == 0) SetMember(cars.back(), s_off, QFRValue((long long)0));
        }
        for (int k = 0; k < 3; ++k) cars.push_back(Place(23000 + 300 * k, (k - 1) * kStep, 4500));
        if (lists == kArrays) BindGlobal(s_traffic_wall_offsets, StandIn<tws_Script_traffic_wall_offsets>);
        if (wholeOffsets) BindGlobal(s_traffic_gap_exists, GapExistsNotingKinds);
        g_offsetKinds.clear();
        std::optional<CountPushes> count;
        if (pushes != nullptr) count.emplace();
        for (int step = 0; step < 12; ++step) Script(tws_Script_traffic_update, kDt, false);
        if (pushes != nullptr) *pushes = count->pushes;
        BindGlobal(s_traffic_wall_offsets, tws_Script_traffic_wall_offsets);
        BindGlobal(s_traffic_gap_exists, tws_Script_traffic_gap_exists);
        std::ostringstream out;
        out << g_offsetKinds;
        for (const QFRValue& c : cars)
            for (const GameVar* f : {&s_z, &s_off, &s_lane, &s_spd, &s_blink_t, &s_pending, &s_slow_t})
                out << Num(Member(c, *f)) << ' ';
        return out.str();
    };
    for (const auto& [rowCars, whole] : {std::pair{3, false}, {70, false}, {5, true}}) {
        SCOPED_TRACE(testing::Message() << rowCars << (whole ? " cars, whole-number offsets" : " cars"));
        wholeOffsets = whole;
        const std::string own = run(rowCars, kOwn, nullptr);
        EXPECT_EQ(run(rowCars, kArrays, nullptr), own);
        int ownPushes = 0, arrayPushes = 0;
        EXPECT_EQ(run(rowCars, kOwn, &ownPushes), own);
        EXPECT_EQ(run(rowCars, kArrays, &arrayPushes), own);
        EXPECT_GT(ownPushes, 12 * rowCars);
        EXPECT_EQ(ownPushes, arrayPushes);
    }
}

// Counts the calls of the maths built-ins the step's typed code computes in place,
// each passed on to the built-in.
class CountMaths : public BuiltinHooks<CountMaths> {
public:
    static constexpr std::array<const char*, 5> kNames = {"abs", "clamp", "floor", "min", "max"};
    std::array<int, kNames.size()> calls{};

private:
    friend class BuiltinHooks<CountMaths>;
    bool Runs(size_t) const { return true; }
    void Record(size_t index, int, RValue*) { ++calls[index]; }
};

// With a maths built-in replaced, the step computes through the table, as a script's
// calls do, and leaves the same cars: resolve_overlaps alone asks abs about every pair
// of active cars each step, where the typed scan tells most pairs apart in place.
TEST_F(Traffic, TheStepCallsReplacedMathsBuiltInsAsTheScriptDoes)
{
    constexpr int kSteps = 12, kCars = 6;
    const auto run = [&](CountMaths* counted) {
        Script(tws_Script_traffic_init, 0);
        Seed(6);
        SetMember(Player(), s_pos, 20000);
        SetMember(Player(), s_x, 0);
        std::vector<QFRValue> cars;
        for (int k = 0; k < kCars; ++k) cars.push_back(Place(23000 + 900 * k, (k % 3 - 1) * kStep, 3000 + 200 * k));
        std::optional<CountMaths> hooks;
        if (counted != nullptr) hooks.emplace();
        for (int step = 0; step < kSteps; ++step) Script(tws_Script_traffic_update, kDt, false);
        if (counted != nullptr) counted->calls = hooks->calls;
        std::ostringstream out;
        for (const QFRValue& c : cars)
            for (const GameVar* f : {&s_z, &s_off, &s_lane, &s_spd, &s_blink_t, &s_pending, &s_slow_t})
                out << Num(Member(c, *f)) << ' ';
        return out.str();
    };
    const std::string own = run(nullptr);
    CountMaths counted;
    EXPECT_EQ(run(&counted), own);
    EXPECT_GE(counted.calls[0], kSteps * kCars * (kCars - 1) / 2);
    for (size_t k = 1; k < CountMaths::kNames.size(); ++k) EXPECT_GT(counted.calls[k], 0) << CountMaths::kNames[k];
}

// Counts the calls of array_delete with the index each names, each passed on.
class CountDeletes : public BuiltinHooks<CountDeletes> {
public:
    static constexpr std::array<const char*, 1> kNames = {"array_delete"};
    std::vector<double> indices;

private:
    friend class BuiltinHooks<CountDeletes>;
    bool Runs(size_t) const { return true; }
    void Record(size_t, int argc, RValue* args) { indices.push_back(argc > 1 ? args[1].val : -1); }
};

// Detach takes a car out of its bucket with array_delete: the built-in's own, or a
// replaced one, called as a script calls it, once, for the car's place; a car its
// bucket does not hold leaves the bucket as it was and deletes nothing.
TEST_F(Traffic, DetachDeletesThroughWhatTheTableHoldsForArrayDelete)
{
    const struct {
        const char* what;
        int detached;                             // which of the three placed cars; -1 for one never attached
        std::vector<int> left;                    // the cars the bucket holds after, in order
        std::vector<double> deletes;              // the indices a replaced array_delete is asked for
    } cases[] = {
        {"the first", 0, {1, 2}, {0}},
        {"the middle", 1, {0, 2}, {1}},
        {"the last", 2, {0, 1}, {2}},
        {"a car the bucket does not hold", -1, {0, 1, 2}, {}},
    };
    for (const auto& c : cases) {
        for (const bool replaced : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (replaced ? ", array_delete replaced" : ""));
            Script(tws_Script_traffic_init, 0);
            const QFRValue cars[] = {Place(1000, -kStep), Place(1010, 0), Place(1020, kStep)};
            const QFRValue bucket = Member(Index(Global(s_segs), int(Num(Member(cars[0], s_seg)))), s_cars);
            ASSERT_EQ(Length(bucket), 3);
            QFRValue stray = Script(tws_Script_traffic_make, false);
            SetMember(stray, s_seg, Member(cars[0], s_seg));
            std::optional<CountDeletes> count;
            if (replaced) count.emplace();
            Script(tws_Script_traffic_detach, c.detached >= 0 ? cars[c.detached] : stray);
            if (replaced) {
                EXPECT_EQ(count->indices, c.deletes);
            }
            count.reset();
            std::vector<int> left;
            for (int i = 0; i < Length(bucket); ++i)
                for (int k = 0; k < 3; ++k)
                    if (Num(Member(Index(bucket, i), s_id)) == Num(Member(cars[k], s_id))) left.push_back(k);
            EXPECT_EQ(left, c.left);
        }
    }
}

// The step's answers (each ahead group, each car-ahead record) are struct literals of
// constructors of their own: the step reads the same answers whether it keeps their
// fields or a replaced "@@NewTWSObject@@" makes every struct.
namespace {
int g_structsMade = 0;
void CountedNewObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ++g_structsMade;
    F_JSNewTWSObject(result, self, other, argc, args);
}
}  // namespace

TEST_F(Traffic, TheStepsRecordsAreLiteralsOfTheirOwnConstructors)
{
    const auto run = [&] {
        Script(tws_Script_traffic_init, 0);
        Seed(4);
        SetMember(Player(), s_pos, 20000);
        SetMember(Player(), s_x, 0);
        std::vector<QFRValue> cars;
        // A row of three lanes ahead, and faster cars closing on it.
        for (int k = 0; k < 3; ++k) cars.push_back(Place(26000 + 300 * k, (k - 1) * kStep, 2000));
        for (int k = 0; k < 3; ++k) cars.push_back(Place(23000 + 250 * k, (k - 1) * kStep, 5000 + 300 * k));
        g_structsMade = 0;
        for (int step = 0; step < 30; ++step) Script(tws_Script_traffic_update, kDt, false);
        std::ostringstream out;
        for (const QFRValue& c : cars)
            for (const GameVar* f : {&s_z, &s_off, &s_lane, &s_spd, &s_blink_t, &s_slow_t}) out << Num(Member(c, *f)) << ' ';
        return out.str();
    };
    const std::string own = run();

    // A replaced "@@NewTWSObject@@" gets every answer made as a struct, and read.
    Function_Replace("@@NewTWSObject@@", CountedNewObject);
    const std::string made = run();
    const int structs = g_structsMade;
    Function_Replace("@@NewTWSObject@@", F_JSNewTWSObject);
    EXPECT_GT(structs, 0);
    EXPECT_EQ(made, own);
    g_structsMade = 0;
    EXPECT_EQ(run(), own);
    EXPECT_EQ(g_structsMade, 0) << "the own routine's answers are kept as their fields";
}

TEST_F(Traffic, OverlapsArePulledApartAndTheMiddleIsCleared)
{
    const QFRValue rear = Place(50000, 0, 5000), front = Place(50300, 0.1, 4000);
    const QFRValue apart = Place(60000, 0, 5000), apart2 = Place(60400, 0, 5000);
    const QFRValue side = Place(70000, 0, 5000), side2 = Place(70100, 0.45, 5000);
    const QFRValue same = Place(80000, kStep, 3000), same2 = Place(80000, kStep, 3000);
    Script(tws_Script_traffic_resolve_overlaps);
    EXPECT_EQ(Num(Member(rear, s_z)), 49900);
    EXPECT_EQ(Num(Member(rear, s_spd)), 4000 * 0.92);
    EXPECT_EQ(Num(Member(front, s_z)), 50300);
    EXPECT_EQ(Num(Member(apart, s_z)), 60000);
    EXPECT_EQ(Num(Member(apart2, s_z)), 60400);
    EXPECT_EQ(Num(Member(side, s_z)), 70000);
    EXPECT_EQ(Num(Member(side2, s_z)), 70100);
    EXPECT_EQ(Num(Member(same, s_z)), 80000);
    EXPECT_EQ(Num(Member(same2, s_z)), 79600) << "the later of two level cars goes back";
    EXPECT_EQ(Num(Member(same2, s_spd)), 2760);

    Script(tws_Script_traffic_init, 0);
    const QFRValue mid = Place(20000, 0), left = Place(21000, -0.3), edge = Place(20500, kStep), farMid = Place(21600, 0);
    SetMember(mid, s_blink_t, 0.3);
    SetMember(mid, s_blink_dir, -1);
    SetMember(left, s_moving, true);
    Script(tws_Script_traffic_clear_around, 20000);
    EXPECT_EQ(Num(Member(mid, s_lane)), 2);
    EXPECT_EQ(Num(Member(mid, s_off)), kStep);
    EXPECT_EQ(Num(Member(mid, s_target_off)), kStep);
    EXPECT_EQ(Num(Member(mid, s_blink_t)), 0);
    EXPECT_EQ(Num(Member(mid, s_blink_dir)), 0);
    EXPECT_EQ(Num(Member(left, s_lane)), 0);
    EXPECT_EQ(Num(Member(left, s_off)), -kStep);
    EXPECT_FALSE(bool(Member(left, s_moving)));
    EXPECT_EQ(Num(Member(edge, s_off)), kStep);
    EXPECT_EQ(Num(Member(farMid, s_off)), 0);
}

// A lane change signals, then moves at 0.55 half-widths a second, and ends idle; a
// change whose lane was taken meanwhile is dropped at the end of the signal.
TEST_F(Traffic, LaneChangesSignalMoveAndEndOrAreDropped)
{
    SetMember(Player(), s_pos, 0);
    const QFRValue car = Place(100000, 0, 4000);
    ASSERT_TRUE(bool(Script(tws_Script_traffic_request_lane, car, 2, 0.35)));
    int steps = 0;
    for (; !bool(Member(car, s_moving)) && steps < 100; ++steps) {
        EXPECT_EQ(Num(Member(car, s_lane)), 1) << "no lane change while signalling";
        Script(tws_Script_traffic_update, kDt, false);
    }
    EXPECT_EQ(steps, 21);   // 0.35 s counted down in steps of 1/60, within the maths epsilon
    EXPECT_TRUE(bool(Member(car, s_moving)));
    EXPECT_EQ(Num(Member(car, s_lane)), 2);
    EXPECT_EQ(Num(Member(car, s_blink_dir)), 1);
    EXPECT_NEAR(Num(Member(car, s_off)), 0, 1e-12) << "the move starts in the next step";
    for (steps = 0; bool(Member(car, s_moving)) && steps < 200; ++steps) Script(tws_Script_traffic_update, kDt, false);
    EXPECT_EQ(steps, int(std::ceil((kStep - 0.02) / (0.55 * kDt))));
    EXPECT_EQ(Num(Member(car, s_blink_dir)), 0);
    EXPECT_NEAR(Num(Member(car, s_off)), kStep, 0.02);

    Script(tws_Script_traffic_init, 0);
    const QFRValue changer = Place(100000, 0, 4000);
    ASSERT_TRUE(bool(Script(tws_Script_traffic_request_lane, changer, 0, 0.35)));
    Place(100000 + 1500, -kStep, 4000);   // moves into the way during the signal
    for (int i = 0; i < 21; ++i) Script(tws_Script_traffic_update, kDt, false);
    EXPECT_EQ(Num(Member(changer, s_blink_dir)), 0);
    EXPECT_FALSE(bool(Member(changer, s_moving)));
    EXPECT_EQ(Num(Member(changer, s_lane)), 1);
    EXPECT_EQ(Num(Member(changer, s_off)), 0);
}

// The step's other stages on a lone car: the shared signal phase, the siren's slow-down,
// the dodge of a close player, the idle wander's timer, the fade past the clear line and
// the respawn of a car left behind.
TEST_F(Traffic, TheStepsStagesOnALoneCar)
{
    for (const auto& [millis, on] : {std::pair{0.0, true}, {259.0, true}, {260.0, false}, {519.0, false}, {520.0, true}}) {
        FixedClock clock(millis);
        Script(tws_Script_traffic_update, kDt, false);
        EXPECT_EQ(bool(Global(s_blink_on)), on) << millis;
    }
    // The siren sounding behind a car 8000 ahead: no more than 85 % of its cruising speed.
    Script(tws_Script_vehicle_set, 2);
    SetGlobal(s_siren_on, true);
    SetMember(Player(), s_pos, 10000);
    SetMember(Player(), s_x, -kStep);   // not in its path: it keeps its lane
    QFRValue car = Place(18000, kStep, 5000);
    SetMember(car, s_spd, 4260);
    Script(tws_Script_traffic_update, kDt, false);
    EXPECT_NEAR(Num(Member(car, s_spd)), 4250, 1e-9);
    SetMember(car, s_z, 19100);
    SetMember(car, s_spd, 5000);
    Script(tws_Script_traffic_update, kDt, false);
    EXPECT_EQ(Num(Member(car, s_spd)), 5000) << "9000 or more ahead: the siren is not heard";
    SetGlobal(s_siren_on, false);
    Script(tws_Script_vehicle_set, 0);
    Script(tws_Script_traffic_init, 0);

    // A player close behind in the same lane: the car signals away from the player's side.
    SetMember(Player(), s_x, -0.1);
    car = Place(12000, 0, 4000);
    Script(tws_Script_traffic_update, kDt, false);
    EXPECT_EQ(Num(Member(car, s_blink_dir)), 1);
    EXPECT_EQ(Num(Member(car, s_pending_lane)), 2);
    EXPECT_EQ(Num(Member(car, s_blink_t)), 0.35);
    Script(tws_Script_traffic_init, 0);

    // The idle wander: when its timer runs out it draws a new one of 3 to 8 s.
    SetMember(Player(), s_x, 0);
    car = Place(40000, 0, 4000);
    SetMember(car, s_timer, kDt * 0.5);
    Script(tws_Script_traffic_update, kDt, false);
    const double timer = Num(Member(car, s_timer));
    EXPECT_TRUE(timer >= 3 && timer < 8) << timer;
    Script(tws_Script_traffic_init, 0);

    // Past the clear line a car fades by 2 a second and is put back ahead once gone.
    const double clear = Clear();
    car = Place(clear + 100, 0, 4000);
    Script(tws_Script_traffic_update, kDt, false);
    EXPECT_NEAR(Num(Member(car, s_fade)), 1 - 2 * kDt, 1e-12);
    SetMember(car, s_fade, 2 * kDt);
    Script(tws_Script_traffic_update, kDt, false);
    EXPECT_EQ(Num(Member(car, s_fade)), 1);
    EXPECT_TRUE(Num(Member(car, s_z)) <= clear || !bool(Member(car, s_active)));
    Script(tws_Script_traffic_init, 0);

    // More than 5000 behind the player: respawned ahead at once.
    SetMember(Player(), s_pos, 30000);
    car = Place(30000 - 5000 - 100, 0, 0);
    Script(tws_Script_traffic_update, kDt, false);
    EXPECT_GE(Num(Member(car, s_z)), 30000 + 14000);
    ExpectBucketsHold("respawned behind");
}

// The step's speed keeping, one car behind another on a road away from the player.
TEST_F(Traffic, FollowingCarsAimBelowTheLeadersSpeed)
{
    SetMember(Player(), s_pos, 0);
    const struct { double gap, spd, leaderSpd, want, expect; } cases[] = {
        {200, 5900, 7000, 8000, 5950},               // under 220: 85 % of the leader's speed
        {300, 5000, 8000, 9000, 5000 + 6600 * kDt},  // closing at up to 6600 per second
        {2000, 4000, 3000, 4500, 4000 + 1440 * kDt}, // beyond need: cruising at up to 1440
    };
    for (const auto& c : cases) {
        Script(tws_Script_traffic_init, 0);
        const QFRValue car = Place(100000, -kStep, c.spd), leader = Place(100000 + c.gap, -kStep, c.leaderSpd);
        SetMember(car, s_spd_want, c.want);
        // The middle lane held beyond the group's reach, so no overtaking.
        Place(100000 + 3000, 0, 9000);
        SetMember(leader, s_timer, 100);
        Script(tws_Script_traffic_update, kDt, false);
        EXPECT_NEAR(Num(Member(car, s_spd)), c.expect, 1e-6) << c.gap;
    }
}

TEST_F(Traffic, ClosePassesScoreAndTheFirstOverlappingCarHits)
{
    const QFRValue veh = Global(s_veh);
    const double top = Num(Member(veh, s_top));
    const double pw = Num(Script(tws_Script_vehicle_half_width, Member(veh, s_img), Num(Member(veh, s_size)) * 0.82));
    const double points = std::nearbyint(100 * Num(Script(tws_Script_stage_score_mult)));
    const struct { double margin; double fade, hitCd, speedFactor, turbo; bool collide, scores; } cases[] = {
        {0.2, 1, 0, 0.97, 0, true, true},
        {0.0, 1, 0, 0.97, 0, true, true},       // touching counts
        {0.4, 1, 0, 0.97, 0, true, false},      // 0.4 does not
        {0.2, 1, 0, 0.90, 0, true, false},      // too slow
        {0.2, 1, 0, 0.50, 3, true, true},       // on turbo
        {0.2, 0.9, 0, 0.97, 0, true, false},    // fading
        {0.2, 1, 0.5, 0.97, 0, true, false},    // hit a moment ago
        {0.2, 1, 0, 0.97, 0, false, false},     // collisions off
    };
    for (const auto& c : cases) {
        Script(tws_Script_traffic_init, 0);
        Script(tws_Script_player_reset);
        const QFRValue p = Player();
        SetMember(p, s_pos, 20000);
        SetMember(p, s_speed, c.speedFactor * top * 12000);
        SetMember(p, s_turbo, c.turbo);
        const QFRValue car = Place(0, 0, 3000);
        const double off = (pw + Num(Member(car, s_half_w))) * 0.94 + c.margin;
        SetMember(car, s_off, off);
        SetMember(car, s_target_off, off);
        SetMember(car, s_lane, 2);
        SetMember(car, s_z, 20000 + 1750 - 100);   // behind the player's car after its move
        SetMember(car, s_was_ahead, true);
        SetMember(car, s_fade, c.fade);
        SetMember(car, s_hit_cd, c.hitCd + kDt);
        SetMember(car, s_sx, 100);
        const double score = Num(Member(p, s_score)), risky = Num(Global(s_stat_risky));
        const int popups = Length(Global(s_popups));
        Script(tws_Script_traffic_update, kDt, c.collide);
        SCOPED_TRACE("margin " + std::to_string(c.margin));
        EXPECT_EQ(Num(Member(p, s_score)) - score, c.scores ? points : 0);
        EXPECT_EQ(Num(Global(s_stat_risky)) - risky, c.scores ? 1 : 0);
        EXPECT_EQ(Length(Global(s_popups)) - popups, c.scores ? 1 : 0);
        EXPECT_FALSE(bool(Member(car, s_was_ahead)));
        EXPECT_EQ(Num(Member(p, s_spin)), 0) << "passed beside, not hit";
    }
    SetGlobal(s_popups, Array(Self(), Self()));

    // Two cars on the player's car: the first in the array hits, once.
    Script(tws_Script_traffic_init, 0);
    Script(tws_Script_player_reset);
    SetMember(Player(), s_pos, 20000);
    SetMember(Player(), s_x, 0.05);
    const QFRValue first = Place(21750, 0, 3000), second = Place(21800, 0.1, 3000);
    const double crashes = Num(Global(s_crashes));
    Script(tws_Script_traffic_update, kDt, true);
    EXPECT_EQ(Num(Member(first, s_hit_cd)), 1.1);
    EXPECT_EQ(Num(Member(second, s_hit_cd)), 0);
    EXPECT_GT(Num(Member(Player(), s_spin)), 0);
    EXPECT_EQ(Num(Global(s_crashes)), crashes + 1);
    SetGlobal(s_crashes, crashes);
}

// Long runs: many seeds and counts, the player standing, cruising, racing or stopping and
// going, with the model's invariants checked after every step.
TEST_F(Traffic, LongRunsKeepEveryInvariant)
{
    const struct { int count, seed; double speed[2]; int steps; } runs[] = {
        {0, 1, {8000, 8000}, 60},
        {1, 2, {13000, 13000}, 700},
        {6, 3, {0, 0}, 400},
        {15, 4, {6000, 6000}, 500},
        {25, 5, {0, 14000}, 800},
        {34, 6, {13000, 13000}, 800},
        {34, 7, {3000, 9000}, 600},
        {10, 8, {12000, 0}, 600},
        {20, 9, {14000, 14000}, 700},
        {30, 10, {7000, 13000}, 700},
        {34, 11, {0, 0}, 300},
        {12, 12, {9000, 2000}, 600},
        {22, 13, {13500, 13500}, 800},
    };
    const double clear = Clear();
    int worstBlocked = 0;
    for (const auto& r : runs) {
        SCOPED_TRACE("count " + std::to_string(r.count) + " seed " + std::to_string(r.seed));
        Seed(r.seed);
        Script(tws_Script_traffic_init, r.count);
        Script(tws_Script_player_reset);
        std::map<int, double> lastZ;
        std::map<int, int> blocked;
        for (int step = 0; step < r.steps; ++step) {
            const QFRValue p = Player();
            const double speed = r.speed[(step / 150) % 2];
            SetMember(p, s_speed, speed);
            SetMember(p, s_x, 0.9 * std::sin(step / 40.0));
            SetMember(p, s_pos, Num(Member(p, s_pos)) + speed * kDt);
            const double pos = Num(Member(p, s_pos));
            Script(tws_Script_traffic_update, kDt, false);
            const std::string where = "step " + std::to_string(step);
            ExpectBucketsHold(where);
            if (HasFatalFailure()) return;
            const int n = Length(Cars());
            for (int i = 0; i < n; ++i) {
                const QFRValue c = Car(i);
                const int id = int(Num(Member(c, s_id)));
                const double z = Num(Member(c, s_z));
                if (!bool(Member(c, s_active))) continue;
                if (z > clear) {
                    EXPECT_LT(Num(Member(c, s_fade)), 1) << where << " car " << id << " beyond the line";
                }
                if (lastZ.count(id) && z - lastZ[id] > 1000) {
                    // Respawned this step: ahead of the player, before the clear line.
                    EXPECT_LE(z, clear) << where << " car " << id;
                    EXPECT_GE(z, pos + 14000 - 1e-6) << where << " car " << id;
                    EXPECT_EQ(Num(Member(c, s_fade)), 1);
                }
                lastZ[id] = z;
                const double off = Num(Member(c, s_off));
                EXPECT_TRUE(off > -0.67 && off < 0.67) << where << " car " << id << " off " << off;
                if (!bool(Script(tws_Script_traffic_gap_after_move, c, Member(c, s_off)))) {
                    worstBlocked = std::max(worstBlocked, ++blocked[id]);
                } else {
                    blocked[id] = 0;
                }
            }
            // The overlap sweep: a pair of one lane left closer than 400 holds a car the
            // sweep has just moved (a chain it leaves for the next step).
            if (step % 25 == 0) {
                std::vector<double> before;
                for (int i = 0; i < n; ++i) before.push_back(Num(Member(Car(i), s_z)));
                Script(tws_Script_traffic_resolve_overlaps);
                for (int i = 0; i < n; ++i) {
                    for (int j = i + 1; j < n; ++j) {
                        const QFRValue a = Car(i), b = Car(j);
                        if (!bool(Member(a, s_active)) || !bool(Member(b, s_active))) continue;
                        if (std::fabs(Num(Member(a, s_off)) - Num(Member(b, s_off))) >= 0.45 - 1e-5) continue;
                        if (std::fabs(Num(Member(a, s_z)) - Num(Member(b, s_z))) >= 400 - 1e-5) continue;
                        EXPECT_TRUE(Num(Member(a, s_z)) != before[i] || Num(Member(b, s_z)) != before[j])
                            << where << ": cars " << i << " and " << j << " close and unmoved";
                    }
                }
                for (int i = 0; i < n; ++i) Script(tws_Script_traffic_rebucket, Car(i));
            }
        }
    }
    // A closed row is reopened within 3 s: a forced change signals 0.25 s and moves 2/3 at
    // 0.55 per second; a forced brake holds 35 % for 1.4 s and then the row draws apart.
    EXPECT_LE(worstBlocked, 180) << "steps a car's row stayed without a passage";
    std::printf("longest closed row: %d steps\n", worstBlocked);
}

// The scans' plain tests on reals answer as QFRValue's compare does, at the edges of the
// epsilon, for NaNs and infinities, whatever epsilon math_set_epsilon leaves.
TEST(TrafficRealTests, AnswerAsTheValueCompareDoes)
{
    const double inf = INFINITY, nan = NAN;
    const double pairs[][2] = {
        {1, 1},         {1, 1 + 1e-6},  {1, 1 - 1e-6},  {1, 1 + 1e-4}, {1, 1 - 1e-4},  {1, 1 + 0.3},
        {-0.5, 0.5},    {0, -0.0},      {inf, inf},     {-inf, -inf},  {inf, -inf},    {-inf, inf},
        {inf, 1},       {1, inf},       {nan, 1},       {1, nan},      {nan, nan},     {nan, inf},
        {1e300, -1e300}, {5e-324, 0},
    };
    const double saved = g_TWSMathEpsilon;
    for (const double epsilon : {1e-5, 1e-11, 0.25}) {
        g_TWSMathEpsilon = epsilon;
        for (const auto& [a, b] : pairs) {
            SCOPED_TRACE(testing::Message() << a << " against " << b << ", epsilon " << epsilon);
            const int c = QFCompareReals(a, b, epsilon, -2);
            EXPECT_EQ(RealLess(a, b), c == -1);
            EXPECT_EQ(RealLessEq(a, b), c == -1 || c == 0);
            EXPECT_EQ(RealGreater(a, b), c == 1);
            EXPECT_EQ(RealGreaterEq(a, b), c == 0 || c == 1);
            EXPECT_EQ(RealEqual(a, b), c == 0);
            // And as the operators compare two real values.
            EXPECT_EQ(RealLess(a, b), QFRValue(a) < QFRValue(b));
            EXPECT_EQ(RealEqual(a, b), QFRValue(a) == QFRValue(b));
        }
    }
    g_TWSMathEpsilon = saved;
}
