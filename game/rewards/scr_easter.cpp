// scr_easter: the seasonal dates, the track's hidden extras and the sky events. The
// dates are read from the runner's local calendar at every call (a race across
// midnight sees the new day at once); the holiday cheat makes both dates true on any
// day. The hidden extras stand beside the road with an extra index that the road
// renderer reports when it draws one large enough; the sky events (a crossing object
// at Christmas on snow stages, fireworks on New Year's Eve over "neon" stages) are
// advanced by the race step and drawn right after the background.
//
// The extras' segment range is taken from the goal segment that the track decorator
// passes (60 up to goal - 80), so every extra stands on the driven part of the road.
#include "foundation/foundation.h"
#include "rewards/rewards.h"
#include "road/road.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_sky_event_state);
DECLARE_GAME_SCRIPT_ID(tws_Script_sky_burst);

namespace {

BuiltinVar b_current_month{"current_month"}, b_current_day{"current_day"};

GameFunc f_random{"random"}, f_irandom{"irandom"}, f_choose{"choose"}, f_max{"max"}, f_min{"min"}, f_floor{"floor"},
    f_sin{"sin"}, f_clamp{"clamp"}, f_random_get_seed{"random_get_seed"}, f_random_set_seed{"random_set_seed"},
    f_randomize{"randomize"}, f_array_push{"array_push"}, f_array_delete{"array_delete"},
    f_array_length{"array_length"}, f_draw_sprite_ext{"draw_sprite_ext"};

GameVar v_sky{"sky"}, v_kind{"kind"}, v_t{"t"}, v_dur{"dur"}, v_delay{"delay"}, v_x{"x"}, v_y{"y"}, v_vx{"vx"},
    v_next{"next"}, v_bursts{"bursts"}, v_sc{"sc"}, v_col{"col"}, v_theme{"theme"}, v_water{"water"},
    v_feature{"feature"}, v_xmas_time{"xmas_time"}, v_newyear_time{"newyear_time"},
    v_track_easter_eggs{"track_easter_eggs"}, v_sky_event_reset{"sky_event_reset"},
    v_sky_event_possible{"sky_event_possible"}, v_sky_event_start{"sky_event_start"},
    v_sky_event_update{"sky_event_update"}, v_sky_event_draw{"sky_event_draw"};

// The water extras by kind: sprite, distance from the centre line (base + up to range).
struct WaterEgg {
    int sprite;
    double base, range;
};
const WaterEgg kWaterEggs[4] = {
    {kSprEggWater0, 2.2, 1.8}, {kSprEggWater1, 3.2, 2.4}, {kSprEggWater2, 1.9, 0.25}, {kSprEggWater3, 2.8, 2.0}};
constexpr int kEggXmas = 4, kEggCrossing = 5, kEggFireworks = 6;
constexpr int kFirstEggSeg = 60;
constexpr int kBurstColours[5] = {7895295, 16763000, 7922431, 16747710, 11206540};

bool HolidayCheat(CInstance* self, CInstance* other) { return bool(Run(self, other, tws_Script_cheat_on, "granitepond")); }

QFRValue EggSegment(CInstance* self, CInstance* other, const QFRValue& n)
{
    return kFirstEggSeg + Call(self, other, f_irandom, Call(self, other, f_max, 1, n - 140));
}

}  // namespace

// ---------------------------------------------------------------- dates

// 5 to 27 December, both included.
QFRValue& tws_Script_xmas_time(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_xmas_time", 1);
    if (HolidayCheat(self, other)) return result = QFRValue(true);
    const QFRValue month = BuiltinValue(self, b_current_month), day = BuiltinValue(self, b_current_day);
    return result = QFRValue(month == QFRValue(12) && day >= QFRValue(5) && day <= QFRValue(27));
}

QFRValue& tws_Script_newyear_time(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_newyear_time", 1);
    if (HolidayCheat(self, other)) return result = QFRValue(true);
    const QFRValue month = BuiltinValue(self, b_current_month), day = BuiltinValue(self, b_current_day);
    return result = QFRValue(month == QFRValue(12) && day == QFRValue(31));
}

// ---------------------------------------------------------------- hidden extras

// Placed from a clock-seeded sequence, so they differ from build to build; the seed is
// put back afterwards, so the draws after them are the same whatever these drew.
QFRValue& tws_Script_track_easter_eggs(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_track_easter_eggs", 1);
    const QFRValue stage = Arg(argc, args, 0), n = Arg(argc, args, 1);
    const QFRValue seed = Call(self, other, f_random_get_seed);
    Call(self, other, f_randomize);
    frame.line = 3;
    const QFRValue water = Member(stage, v_water);
    if (water != QFRValue(0)) {
        const QFRValue count = 2 + Call(self, other, f_irandom, 3);
        for (QFRValue i = 0; i < count; ++i) {
            const QFRValue seg = EggSegment(self, other, n);
            QFRValue side = 1;
            if (water == QFRValue(2)) side = Call(self, other, f_choose, -1, 1);
            else if (water == QFRValue(-1)) side = QFRValue(-1);
            const QFRValue kind = Call(self, other, f_irandom, 3);
            const WaterEgg& egg = kWaterEggs[int(kind)];
            const QFRValue off = side * (egg.base + Call(self, other, f_random, egg.range));
            Run(self, other, tws_Script_road_add_sprite, seg, AssetRef(kAssetSprite, egg.sprite), 0, off, 1, kind);
        }
    }
    frame.line = 4;
    if (bool(Run(self, other, tws_Script_xmas_time)) && Member(stage, v_theme) == Str("snow")) {
        const QFRValue count = 7 + Call(self, other, f_irandom, 9);
        for (QFRValue i = 0; i < count; ++i) {
            const QFRValue seg = EggSegment(self, other, n);
            const QFRValue frm = Call(self, other, f_irandom, 2);
            const QFRValue side = Call(self, other, f_choose, -1, 1);
            const QFRValue off = side * (1.2 + Call(self, other, f_random, 0.3));
            Run(self, other, tws_Script_road_add_sprite, seg, AssetRef(kAssetSprite, kSprXmasProp), frm, off, 1,
                kEggXmas);
        }
    }
    frame.line = 5;
    Call(self, other, f_random_set_seed, seed);
    return result = Undefined();
}

// ---------------------------------------------------------------- sky events

// The waiting state: no event, the given delay before the first one, no bursts.
QFRValue& tws_Script_sky_event_state(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sky_event_state", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_sky_event_state));
    SetOwn(self, v_kind, 0);
    SetOwn(self, v_t, 0);
    SetOwn(self, v_dur, 0);
    SetOwn(self, v_delay, Arg(argc, args, 0));
    SetOwn(self, v_x, 0);
    SetOwn(self, v_y, 0);
    SetOwn(self, v_vx, 0);
    SetOwn(self, v_next, 0);
    SetOwn(self, v_bursts, Array(self, other));
    return result;
}

// A burst just launched: position, scale and colour; its age starts at 0.
QFRValue& tws_Script_sky_burst(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sky_burst", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_sky_burst));
    SetOwn(self, v_x, Arg(argc, args, 0));
    SetOwn(self, v_y, Arg(argc, args, 1));
    SetOwn(self, v_t, 0);
    SetOwn(self, v_sc, Arg(argc, args, 2));
    SetOwn(self, v_col, Arg(argc, args, 3));
    return result;
}

namespace {
// The two records are literals: no global names their constructors.
const LiteralConstructor kSkyEventState{tws_Script_sky_event_state}, kSkyBurst{tws_Script_sky_burst};
}  // namespace

QFRValue& tws_Script_sky_event_reset(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sky_event_reset", 1);
    const QFRValue delay = 5 + Call(self, other, f_random, 14);
    SetGlobal(v_sky, New(self, other, kSkyEventState, delay));
    return result = Undefined();
}

// A snow stage that is also "neon" gets the crossing whenever both would be allowed.
QFRValue& tws_Script_sky_event_possible(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sky_event_possible", 1);
    const QFRValue stage = Arg(argc, args, 0);
    if (bool(Run(self, other, tws_Script_xmas_time)) && Member(stage, v_theme) == Str("snow"))
        return result = QFRValue(1);
    frame.line = 2;
    if (bool(Run(self, other, tws_Script_newyear_time)) && Member(stage, v_feature) == Str("neon"))
        return result = QFRValue(2);
    return result = QFRValue(0);
}

// The crossing covers the 480 pixels from one start point to the other in exactly its
// duration; a firework event launches its first burst on the first update.
QFRValue& tws_Script_sky_event_start(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sky_event_start", 1);
    const QFRValue kind = Arg(argc, args, 0);
    const QFRValue sky = Global(v_sky);
    SetMember(sky, v_kind, kind);
    SetMember(sky, v_t, 0);
    SetMember(sky, v_bursts, Array(self, other));
    frame.line = 2;
    if (kind == QFRValue(1)) {
        SetMember(sky, v_dur, 7.5);
        const QFRValue dir = Call(self, other, f_choose, -1, 1);
        SetMember(sky, v_x, dir > QFRValue(0) ? -80 : 400);
        SetMember(sky, v_vx, dir * 480 / Member(sky, v_dur));
        SetMember(sky, v_y, 16 + Call(self, other, f_random, 30));
        return result = Undefined();
    }
    frame.line = 3;
    SetMember(sky, v_dur, 7);
    SetMember(sky, v_next, 0);
    return result = Undefined();
}

QFRValue& tws_Script_sky_event_update(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sky_event_update", 1);
    const QFRValue dt = Arg(argc, args, 0);
    const QFRValue sky = Global(v_sky);
    const QFRValue k = Run(self, other, tws_Script_sky_event_possible, Arg(argc, args, 1));
    frame.line = 2;
    if (k == QFRValue(0)) {
        SetMember(sky, v_kind, 0);
        return result = Undefined();
    }
    frame.line = 3;
    if (Member(sky, v_kind) == QFRValue(0)) {
        SetMember(sky, v_delay, Member(sky, v_delay) - dt);
        if (Member(sky, v_delay) <= QFRValue(0)) Run(self, other, tws_Script_sky_event_start, k);
        return result = Undefined();
    }
    frame.line = 4;
    SetMember(sky, v_t, Member(sky, v_t) + dt);
    if (Member(sky, v_kind) == QFRValue(1)) {
        SetMember(sky, v_x, Member(sky, v_x) + Member(sky, v_vx) * dt);
    } else {
        // No launches in the last second; the random values in the order next, x, y, sc, col.
        SetMember(sky, v_next, Member(sky, v_next) - dt);
        QFRValue bursts = Member(sky, v_bursts);
        if (Member(sky, v_next) <= QFRValue(0) && Member(sky, v_t) < Member(sky, v_dur) - 1) {
            SetMember(sky, v_next, 0.22 + Call(self, other, f_random, 0.4));
            const QFRValue x = 20 + Call(self, other, f_random, 280);
            const QFRValue y = 12 + Call(self, other, f_random, 62);
            const QFRValue sc = 0.55 + Call(self, other, f_random, 0.6);
            const QFRValue col = Call(self, other, f_choose, kBurstColours[0], kBurstColours[1], kBurstColours[2],
                                      kBurstColours[3], kBurstColours[4]);
            Call(self, other, f_array_push, bursts, New(self, other, kSkyBurst, x, y, sc, col));
        }
        frame.line = 5;
        // A burst launched in this step ages in this step too.
        for (QFRValue i = Call(self, other, f_array_length, bursts) - 1; i >= QFRValue(0); --i) {
            const QFRValue burst = Index(bursts, i);
            SetMember(burst, v_t, Member(burst, v_t) + dt);
            if (Member(burst, v_t) > QFRValue(1)) Call(self, other, f_array_delete, bursts, i, 1);
        }
    }
    frame.line = 6;
    if (Member(sky, v_t) >= Member(sky, v_dur)) {
        SetMember(sky, v_kind, 0);
        SetMember(sky, v_delay, 12 + Call(self, other, f_random, 26));
    }
    return result = Undefined();
}

QFRValue& tws_Script_sky_event_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sky_event_draw", 1);
    const QFRValue sky = Global(v_sky);
    const QFRValue kind = Member(sky, v_kind);
    if (kind == QFRValue(0)) return result = Undefined();
    frame.line = 2;
    if (kind == QFRValue(1)) {
        const QFRValue x = Member(sky, v_x);
        const QFRValue y = Member(sky, v_y) + Call(self, other, f_sin, Member(sky, v_t) * 2.4) * 5.0;
        const QFRValue xscale = Member(sky, v_vx) < QFRValue(0) ? QFRValue(-1) : QFRValue(1);
        Call(self, other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprSkyCrossing), 0, x, y, xscale, 1, 0, 0xFFFFFF,
             1);
        if (x > QFRValue(-40) && x < QFRValue(360)) Run(self, other, tws_Script_award_note_egg, kEggCrossing);
        return result = Undefined();
    }
    frame.line = 3;
    const QFRValue bursts = Member(sky, v_bursts);
    const QFRValue count = Call(self, other, f_array_length, bursts);
    for (QFRValue i = 0; i < count; ++i) {
        const QFRValue burst = Index(bursts, i);
        const QFRValue t = Member(burst, v_t);
        const QFRValue frm = Call(self, other, f_clamp, Call(self, other, f_floor, t * 6.0), 0, 5);
        const QFRValue alpha = 1 - Call(self, other, f_max, 0, t - 0.5) * 1.6;
        if (alpha <= QFRValue(0)) continue;
        const QFRValue sc = Member(burst, v_sc);
        Call(self, other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprFirework), frm, Member(burst, v_x),
             Member(burst, v_y), sc, sc, 0, Member(burst, v_col), alpha);
        Run(self, other, tws_Script_award_note_egg, kEggFireworks);
    }
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_easter(SCRIPT_PARAMS)
{
    BindGlobal(v_xmas_time, tws_Script_xmas_time);
    BindGlobal(v_newyear_time, tws_Script_newyear_time);
    BindGlobal(v_track_easter_eggs, tws_Script_track_easter_eggs);
    BindGlobal(v_sky_event_reset, tws_Script_sky_event_reset);
    BindGlobal(v_sky_event_possible, tws_Script_sky_event_possible);
    BindGlobal(v_sky_event_start, tws_Script_sky_event_start);
    BindGlobal(v_sky_event_update, tws_Script_sky_event_update);
    BindGlobal(v_sky_event_draw, tws_Script_sky_event_draw);
    return result;
}
