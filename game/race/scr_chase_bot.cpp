// scr_chase, the bot driver: the computer's car of a chase, as runner (fleeing on a rubber
// band, so the player can catch up) or as patrol car (following 70 behind the player and
// steering into it when close). It picks lanes, avoids and hits the traffic itself (the
// traffic never sees it), rams, and applies the chase's end rules. A runner player who
// reaches the goal ends no chase here: race control takes that goal as any other.
#include "race/race.h"

#include "foundation/foundation.h"
#include "race/traffic.h"
#include "road/road.h"

namespace {

GameFunc f_clamp{"clamp"}, f_lerp{"lerp"}, f_abs{"abs"}, f_max{"max"}, f_round{"round"}, f_sign{"sign"},
    f_random{"random"}, f_irandom{"irandom"}, f_array_length{"array_length"};
BuiltinVar b_current_time{"current_time"};
GameVar v_pl{"pl"}, v_rival{"rival"}, v_cars{"cars"}, v_goal_seg{"goal_seg"}, v_chase_cd{"chase_cd"},
    v_chase_rams{"chase_rams"}, v_chase_over{"chase_over"}, v_active{"active"}, v_pos{"pos"}, v_x{"x"},
    v_speed{"speed"}, v_spd{"spd"}, v_lane{"lane"}, v_lane_t{"lane_t"}, v_stun{"stun"}, v_hold{"hold"}, v_frm{"frm"},
    v_veh{"veh"}, v_spr{"spr"}, v_top{"top"}, v_size{"size"}, v_fade{"fade"}, v_hit_cd{"hit_cd"}, v_z{"z"},
    v_len{"len"}, v_off{"off"}, v_half_w{"half_w"};

constexpr double kAccel = 10800;          // road units per second per second, up or down
constexpr double kBandNear = 120, kBandSpan = 1280;   // the runner's rubber band
constexpr double kFollowGap = -70, kFollowSpan = 1400, kFollowGain = kRefSpeed * 0.55;
constexpr double kPatrolOverTop = 1.06;
constexpr double kRamReach = 308;          // the patrol bot steers at the player this close
constexpr double kRamSteer = 1.0625, kLaneSteer = 0.85, kEdge = 0.95;
constexpr double kStunned = 0.55, kStunTime = 1.2;
constexpr double kRamLength = 140, kRamWidth = 0.34;
constexpr double kLaneAhead = 900, kLaneBehind = 400, kLaneMargin = 1.35;
constexpr double kHitLength = 400, kHitMargin = 0.94, kHitCooldown = 1.1, kHitKnockBack = 40, kHitPush = 0.26;

// The bot's half-width for traffic tests, by the player car's rule.
QFRValue HalfWidth(CInstance* self, CInstance* other, const QFRValue& bot)
{
    const QFRValue veh = Run(self, other, tws_Script_vehicle_get, Member(bot, v_veh));
    return Run(self, other, tws_Script_vehicle_half_width, Member(bot, v_spr), Member(veh, v_size) * 0.82);
}
// A traffic car the bot can meet: shown in full and on the road.
bool Present(const QFRValue& car) { return bool(Member(car, v_active)) && !(Member(car, v_fade) < 1); }

}  // namespace

QFRValue& tws_Script_chase_bot_update(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_bot_update", 1);
    const QFRValue dt = Arg(argc, args, 0), p = Global(v_pl), r = Global(v_rival);
    if (!bool(Member(r, v_active)) || !(Global(v_chase_over) == 0)) return result = Undefined();
    const bool runner_bot = !bool(Run(self, other, tws_Script_chase_player_is_runner));
    const QFRValue top = Member(Run(self, other, tws_Script_vehicle_get, Member(r, v_veh)), v_top) * kRefSpeed;
    const QFRValue gap = Member(r, v_pos) - Member(p, v_pos);
    frame.line = 2;
    QFRValue target;
    if (runner_bot) {
        const QFRValue k = Call(self, other, f_clamp, (gap - kBandNear) / kBandSpan, 0, 1);
        target = top * Call(self, other, f_lerp, 1, 0.5, k);
    } else {
        const QFRValue want = Member(p, v_speed) +
                              Call(self, other, f_clamp, (QFRValue(kFollowGap) - gap) / kFollowSpan, -1, 1) * kFollowGain;
        target = Call(self, other, f_clamp, want, 0, top * kPatrolOverTop);
    }
    frame.line = 3;
    SetMember(r, v_hold, Call(self, other, f_max, 0, Member(r, v_hold) - dt));
    if (Member(r, v_hold) > 0) target = 0;
    SetMember(r, v_stun, Call(self, other, f_max, 0, Member(r, v_stun) - dt));
    if (Member(r, v_stun) > 0) target = target * kStunned;
    SetMember(r, v_spd, Run(self, other, tws_Script_approach, Member(r, v_spd), target, dt * kAccel));
    SetMember(r, v_pos, Member(r, v_pos) + Member(r, v_spd) * dt);
    frame.line = 4;
    // The lane timer runs on while stunned, so the decision comes as the stun ends.
    SetMember(r, v_lane_t, Member(r, v_lane_t) - dt);
    if (Member(r, v_lane_t) <= 0 && Member(r, v_stun) <= 0) {
        SetMember(r, v_lane_t, Call(self, other, f_random, 1.8) + 1.6);
        SetMember(r, v_lane, runner_bot ? Call(self, other, f_irandom, 2)
                                        : Run(self, other, tws_Script_lane_nearest, Member(p, v_x)));
    }
    frame.line = 5;
    if (!bool(Run(self, other, tws_Script_chase_lane_free, r, Member(r, v_lane)))) {
        const QFRValue lane = Member(r, v_lane);
        bool moved = false;
        for (int d = 1; d <= 2 && !moved; ++d) {
            for (const QFRValue& next : {lane + d, lane - d}) {
                if (next < 0 || next >= 3 || !bool(Run(self, other, tws_Script_chase_lane_free, r, next))) continue;
                SetMember(r, v_lane, next);
                moved = true;
                break;
            }
        }
    }
    frame.line = 6;
    const QFRValue lane_x = Run(self, other, tws_Script_lane_offset, Member(r, v_lane));
    if (!runner_bot && Call(self, other, f_abs, gap) < kRamReach && Member(r, v_hold) <= 0) {
        const QFRValue aim = Call(self, other, f_clamp, Member(p, v_x), -kEdge, kEdge);
        SetMember(r, v_x, Run(self, other, tws_Script_approach, Member(r, v_x), aim, dt * kRamSteer));
    } else {
        SetMember(r, v_x, Run(self, other, tws_Script_approach, Member(r, v_x), lane_x, dt * kLaneSteer));
    }
    SetMember(r, v_x, Call(self, other, f_clamp, Member(r, v_x), -kEdge, kEdge));
    frame.line = 7;
    const QFRValue lean = Call(self, other, f_clamp, (lane_x - Member(r, v_x)) * 4, -1, 1);
    const QFRValue pose = Call(self, other, f_round, lean * 3) + 3;
    const int phase = int(BuiltinValue(self, b_current_time).val) / 60 % 2;
    SetMember(r, v_frm, Run(self, other, tws_Script_vehicle_frame, pose, phase));
    frame.line = 8;
    Run(self, other, tws_Script_chase_bot_traffic, r);
    SetGlobal(v_chase_cd, Call(self, other, f_max, 0, Global(v_chase_cd) - dt));
    if (Global(v_chase_cd) <= 0 && Call(self, other, f_abs, Member(r, v_pos) - Member(p, v_pos)) < kRamLength &&
        Call(self, other, f_abs, Member(r, v_x) - Member(p, v_x)) < kRamWidth)
        Run(self, other, tws_Script_chase_ram);
    frame.line = 9;
    // The runner bot's escape is tested before the third ram, so a runner that reaches the
    // goal in the step of that ram has still got away.
    if (runner_bot) {
        if (Member(r, v_pos) >= Global(v_goal_seg) * 200) Run(self, other, tws_Script_chase_finish, 2);
        if (Global(v_chase_rams) >= 3) Run(self, other, tws_Script_chase_finish, 1);
    } else if (Global(v_chase_rams) >= 3) {
        Run(self, other, tws_Script_chase_finish, 2);
    }
    return result = Undefined();
}

// True when no traffic car stands in the lane from 400 behind to 900 ahead of the bot's
// car, with a margin of 35 % over the two half-widths.
QFRValue& tws_Script_chase_lane_free(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_lane_free", 1);
    const QFRValue bot = Arg(argc, args, 0);
    const QFRValue c = Run(self, other, tws_Script_lane_offset, Arg(argc, args, 1));
    const QFRValue hw = HalfWidth(self, other, bot), front = Member(bot, v_pos) + kCarAhead;
    frame.line = 2;
    const QFRValue cars = Global(v_cars);
    const QFRValue n = Call(self, other, f_array_length, cars);
    for (QFRValue i = 0; i < n; ++i) {
        const QFRValue t = Index(cars, i);
        if (!Present(t)) continue;
        const QFRValue dz = Member(t, v_z) - front;
        if (dz < -kLaneBehind || dz > kLaneAhead) continue;
        if (Call(self, other, f_abs, c - Member(t, v_off)) < (hw + Member(t, v_half_w)) * kLaneMargin)
            return result = false;
    }
    return result = true;
}

// The bot's car meets at most one traffic car per call: the traffic car is spared for
// 1.1 s, the bot is stunned, slowed, set back and pushed off the car's side.
QFRValue& tws_Script_chase_bot_traffic(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_bot_traffic", 1);
    const QFRValue bot = Arg(argc, args, 0);
    if (Member(bot, v_stun) > 0) return result = Undefined();
    const QFRValue front = Member(bot, v_pos) + kCarAhead, hw = HalfWidth(self, other, bot);
    frame.line = 2;
    const QFRValue cars = Global(v_cars);
    const QFRValue n = Call(self, other, f_array_length, cars);
    for (QFRValue i = 0; i < n; ++i) {
        const QFRValue t = Index(cars, i);
        if (!Present(t) || Member(t, v_hit_cd) > 0) continue;
        if (Call(self, other, f_abs, Member(t, v_z) - front) >= (Member(t, v_len) + kHitLength) * 0.5) continue;
        if (Call(self, other, f_abs, Member(bot, v_x) - Member(t, v_off)) >= (hw + Member(t, v_half_w)) * kHitMargin)
            continue;
        frame.line = 3;
        SetMember(t, v_hit_cd, kHitCooldown);
        SetMember(bot, v_stun, kStunTime);
        SetMember(bot, v_spd, Member(bot, v_spd) * kStunned);
        SetMember(bot, v_pos, Member(bot, v_pos) - kHitKnockBack);
        const QFRValue away = Call(self, other, f_sign, Member(bot, v_x) - Member(t, v_off) + 0.001);
        SetMember(bot, v_x, Call(self, other, f_clamp, Member(bot, v_x) + away * kHitPush, -kEdge, kEdge));
        SetMember(bot, v_lane, Run(self, other, tws_Script_lane_nearest, Member(bot, v_x)));
        SetMember(bot, v_lane_t, 0.4);
        break;
    }
    return result = Undefined();
}
