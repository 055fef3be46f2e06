// scr_chase: chase mode. The chase state and its boot reset, the queries the race and the
// screens ask, rams and the finish, the helicopter, the start of a chase from the chase
// menu, the bot driver, and the unit's global script.
#include "race/race.h"

#include "foundation/foundation.h"
#include "music/music.h"
#include "persist/persist.h"
#include "race/traffic.h"
#include "road/road.h"
#include "track/track.h"

namespace {

GameVar v_mode{"mode"}, v_chase_side{"chase_side"}, v_chase_stage{"chase_stage"}, v_chase_rams{"chase_rams"},
    v_chase_cd{"chase_cd"}, v_chase_bump{"chase_bump"}, v_chase_over{"chase_over"}, v_pl{"pl"}, v_rival{"rival"},
    v_speed{"speed"}, v_x{"x"}, v_bump{"bump"}, v_stun{"stun"}, v_pos{"pos"}, v_active{"active"}, v_run_dist{"run_dist"},
    v_stat_duels{"stat_duels"}, v_stat_wins{"stat_wins"}, v_ending{"ending"}, v_result_ok{"result_ok"},
    v_heli_t{"heli_t"}, v_rival_sx{"rival_sx"}, v_rival_sy{"rival_sy"}, v_rival_scale{"rival_scale"}, v_y{"y"},
    v_scale{"scale"}, v_stage_themes{"stage_themes"}, v_cur_stage{"cur_stage"}, v_siren_on{"siren_on"};
GameFunc f_sin{"sin"}, f_max{"max"}, f_gpu_set_blendmode{"gpu_set_blendmode"}, f_draw_sprite_ext{"draw_sprite_ext"},
    f_floor{"floor"};
BuiltinVar b_current_time{"current_time"};
constexpr int kSprHeli = 58, kSprHeliBeam = 126;  // rotor frames 0-7; the searchlight
GameFunc f_sign{"sign"}, f_clamp{"clamp"}, f_audio_is_playing{"audio_is_playing"},
    f_audio_stop_sound{"audio_stop_sound"}, f_room_goto_result{"room_goto"};

// (current_time div period) mod count, the clock kept as the real it is: cut to an int
// it overflows once the game has run 2^31 ms (about 25 days), and the frame goes wrong.
QFRValue ClockFrame(CInstance* self, CInstance* other, double period, int count)
{
    return Call(self, other, f_floor, BuiltinValue(self, b_current_time) / period) % QFRValue(count);
}

}  // namespace

QFRValue& tws_Script_chase_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_init", 1);
    SetGlobal(v_chase_side, 0);
    SetGlobal(v_chase_stage, 0);
    SetGlobal(v_chase_rams, 0);
    SetGlobal(v_chase_cd, 0);
    SetGlobal(v_chase_over, 0);
    SetGlobal(v_chase_bump, 0);
    SetGlobal(v_heli_t, 0);
    return result = Undefined();
}

QFRValue& tws_Script_chase_on(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_on", 1);
    return result = QFRValue(Global(v_mode) == kModeChase);
}
QFRValue& tws_Script_chase_player_is_runner(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_player_is_runner", 1);
    return result = QFRValue(Global(v_chase_side) == 0);
}

// One contact between the two chase cars: counted, then no contact counts for 1.1 s. The
// runner is the one knocked back: the player's speed, or the runner bot's position.
QFRValue& tws_Script_chase_ram(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_ram", 1);
    SetGlobal(v_chase_rams, Global(v_chase_rams) + 1);
    SetGlobal(v_chase_cd, 1.1);
    SetGlobal(v_chase_bump, 1.4);
    Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndCrash), 5, false);
    frame.line = 2;
    const QFRValue p = Global(v_pl), r = Global(v_rival);
    if (bool(Run(self, other, tws_Script_chase_player_is_runner))) {
        SetMember(p, v_speed, Member(p, v_speed) * QFRValue(0.72));
        const QFRValue away = Call(self, other, f_sign, Member(p, v_x) - Member(r, v_x));
        SetMember(p, v_x, Call(self, other, f_clamp, Member(p, v_x) + away * QFRValue(0.22), -1.1, 1.1));
        SetMember(p, v_bump, 3);
        SetMember(r, v_stun, 1.2);
    } else {
        SetMember(r, v_pos, Member(r, v_pos) - 90);
        const QFRValue away = Call(self, other, f_sign, Member(r, v_x) - Member(p, v_x));
        SetMember(r, v_x, Call(self, other, f_clamp, Member(r, v_x) + away * QFRValue(0.22), -1.1, 1.1));
    }
    return result = Undefined();
}

// Ends the chase once with outcome 1 (the player won) or 2 (lost): the duel is booked and
// stored, and the result room follows. A second call changes nothing.
QFRValue& tws_Script_chase_finish(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_finish", 1);
    if (!(Global(v_chase_over) == 0)) return result = Undefined();
    const QFRValue outcome = Arg(argc, args, 0), p = Global(v_pl);
    SetGlobal(v_run_dist, Global(v_run_dist) + Member(p, v_pos));
    SetGlobal(v_chase_over, outcome);
    SetMember(Global(v_rival), v_active, false);
    frame.line = 2;
    SetGlobal(v_stat_duels, Global(v_stat_duels) + 1);
    if (outcome == 1) SetGlobal(v_stat_wins, Global(v_stat_wins) + 1);
    Run(self, other, tws_Script_save_store);
    frame.line = 3;
    SetGlobal(v_ending, -1);
    SetGlobal(v_result_ok, QFRValue(outcome == 1));
    const QFRValue engine = AssetRef(kAssetSound, kSndEngine);
    if (bool(Call(self, other, f_audio_is_playing, engine))) Call(self, other, f_audio_stop_sound, engine);
    // The siren goes off with the chase, as it does at a stage's finish: the result screen
    // stops its loop, and a switch left on came back silent, lights on, in the next run.
    SetGlobal(v_siren_on, false);
    Call(self, other, f_room_goto_result, AssetRef(kAssetRoom, kRoomResult));
    return result = Undefined();
}
// The helicopter over the runner's car, whoever drives it, with a searchlight on night
// stages. Its clock runs on every chase frame drawn, whether the helicopter shows or not.
QFRValue& tws_Script_chase_heli_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_heli_draw", 1);
    if (!bool(Run(self, other, tws_Script_chase_on))) return result = Undefined();
    SetGlobal(v_heli_t, Global(v_heli_t) + QFRValue(1.0 / 60));
    frame.line = 2;
    QFRValue ax, ay, sc;
    if (bool(Run(self, other, tws_Script_chase_player_is_runner))) {
        const QFRValue anchor = Run(self, other, tws_Script_player_anchor);
        ax = 160;
        ay = Member(anchor, v_y);
        sc = Member(anchor, v_scale);
    } else {
        if (!bool(Member(Global(v_rival), v_active)) || Global(v_rival_sx) < QFRValue(0)) return result = Undefined();
        ax = Global(v_rival_sx);
        ay = Global(v_rival_sy);
        sc = Global(v_rival_scale);
    }
    if (sc <= QFRValue(0.02)) return result = Undefined();
    frame.line = 3;
    const QFRValue t = Global(v_heli_t);
    const QFRValue hx = ax + Call(self, other, f_sin, t * QFRValue(1.7)) * 18 * sc;
    const QFRValue hy = ay - (QFRValue(100) + Call(self, other, f_sin, t * QFRValue(2.3)) * 8) * sc;
    const QFRValue hs = Call(self, other, f_max, 0.28, sc * QFRValue(0.8));
    frame.line = 4;
    const QFRValue theme = Index(Global(v_stage_themes), Global(v_cur_stage));
    if (bool(Run(self, other, tws_Script_theme_is_night, theme))) {
        Call(self, other, f_gpu_set_blendmode, 1);
        Call(self, other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprHeliBeam), 0, hx, hy + hs * 6,
             hs * QFRValue(1.6), (ay - hy - hs * 6) / QFRValue(120), 0, 0xFFFFFF, 0.7);
        Call(self, other, f_gpu_set_blendmode, 0);
    }
    frame.line = 5;
    const QFRValue rotor = ClockFrame(self, other, 60, 8);
    Call(self, other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprHeli), rotor, hx, hy, hs, hs, 0, 0xFFFFFF, 1);
    return result = Undefined();
}

// ---------------------------------------------------------------- chase start
// The chase menu's two calls: which vehicle a side drives, and the start of a chase run
// from the chosen side and stage (mode 3, fresh totals, the rival for the other side).
namespace {

GameFunc f_room_goto{"room_goto"};
GameVar v_cs_img{"img"}, v_cs_chase_side{"chase_side"}, v_cs_chase_stage{"chase_stage"}, v_cs_cur_stage{"cur_stage"},
    v_cs_path{"path"}, v_cs_chase_rams{"chase_rams"}, v_cs_chase_cd{"chase_cd"}, v_cs_chase_over{"chase_over"},
    v_cs_chase_bump{"chase_bump"}, v_cs_stage_times{"stage_times"}, v_cs_run_score{"run_score"},
    v_cs_run_time{"run_time"}, v_cs_crashes{"crashes"}, v_cs_run_dist{"run_dist"},
    v_cs_run_time_left{"run_time_left"}, v_cs_new_veh{"new_veh"}, v_cs_rival{"rival"}, v_cs_veh{"veh"},
    v_cs_spr{"spr"}, v_cs_name{"name"}, v_cs_x{"x"}, v_cs_spd{"spd"}, v_cs_lane{"lane"}, v_cs_lane_t{"lane_t"},
    v_cs_stun{"stun"}, v_cs_kmh{"kmh"}, v_cs_frm{"frm"}, v_cs_flags{"flags"},
    v_cs_active{"active"}, v_cs_finished{"finished"}, v_cs_pos{"pos"}, v_cs_hold{"hold"};

}  // namespace

// The first vehicle with the patrol car's body for side 1, the V12's for any other.
QFRValue& tws_Script_chase_vehicle_for(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_vehicle_for", 1);
    const int body = Arg(argc, args, 0) == 1 ? kSprPatrolBody : kSprV12Body;
    for (int i = 0; i < 6; ++i)
        if (Member(Run(self, other, tws_Script_vehicle_get, i), v_cs_img) == body) return result = i;
    return result = 0;
}

QFRValue& tws_Script_chase_begin(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_chase_begin", 1);
    SetGlobal(v_mode, kModeChase);
    SetGlobal(v_cs_cur_stage, Global(v_cs_chase_stage));
    SetGlobal(v_cs_path, Array(self, other, Global(v_cs_chase_stage)));
    for (const GameVar* zero : {&v_cs_chase_rams, &v_cs_chase_cd, &v_cs_chase_over, &v_cs_chase_bump})
        SetGlobal(*zero, 0);
    // A chase run starts with no stage time, as every other run does: the list of the run
    // before would otherwise be shown and counted as the chase's own.
    SetGlobal(v_cs_stage_times, Array(self, other));
    for (const GameVar* zero : {&v_cs_run_score, &v_cs_run_time, &v_cs_crashes, &v_cs_run_dist}) SetGlobal(*zero, 0);
    SetGlobal(v_cs_run_time_left, Run(self, other, tws_Script_stage_time_start));
    SetGlobal(v_cs_new_veh, -1);
    frame.line = 2;
    const QFRValue side = Global(v_cs_chase_side);
    Run(self, other, tws_Script_vehicle_set, Run(self, other, tws_Script_chase_vehicle_for, side));
    const QFRValue rival_veh = Run(self, other, tws_Script_chase_vehicle_for, side == 1 ? 0 : 1);
    const QFRValue rival = Global(v_cs_rival);
    SetMember(rival, v_cs_veh, rival_veh);
    SetMember(rival, v_cs_spr, Member(Run(self, other, tws_Script_vehicle_get, rival_veh), v_cs_img));
    SetMember(rival, v_cs_name, Run(self, other, tws_Script_L, side == 1 ? "chase_runner" : "chase_cop"));
    SetMember(rival, v_cs_x, 0);
    SetMember(rival, v_cs_spd, 0);
    SetMember(rival, v_cs_lane, 1);
    for (const GameVar* zero : {&v_cs_lane_t, &v_cs_stun, &v_cs_kmh, &v_cs_frm, &v_cs_flags}) SetMember(rival, *zero, 0);
    SetMember(rival, v_cs_active, true);
    SetMember(rival, v_cs_finished, false);
    frame.line = 3;
    if (side == 0) {
        SetMember(rival, v_cs_pos, 0);
        SetMember(rival, v_cs_spd, 0);
        SetMember(rival, v_cs_lane, 0);
        SetMember(rival, v_cs_x, Run(self, other, tws_Script_lane_offset, 0));
        SetMember(rival, v_cs_hold, 1.6);
        SetGlobal(v_cs_chase_cd, 2.1);
    } else {
        SetMember(rival, v_cs_pos, 2600);
        SetMember(rival, v_cs_spd, 6000);
        SetMember(rival, v_cs_lane, 1);
        SetMember(rival, v_cs_hold, 0);
    }
    SetMember(rival, v_cs_lane_t, 1);
    SetMember(rival, v_cs_stun, 0);
    frame.line = 4;
    Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomRace));
    return result = Undefined();
}

// ---------------------------------------------------------------- bot driver
// The computer's car of a chase, as runner (fleeing on a rubber band, so the player can
// catch up) or as patrol car (following 70 behind the player and steering into it when
// close). It picks lanes, avoids and hits the traffic itself (the
// traffic never sees it), rams, and applies the chase's end rules. A runner player who
// reaches the goal ends no chase here: race control takes that goal as any other.

namespace {

GameFunc f_lerp{"lerp"}, f_abs{"abs"}, f_round{"round"}, f_random{"random"}, f_irandom{"irandom"},
    f_array_length{"array_length"};
GameVar v_cars{"cars"}, v_goal_seg{"goal_seg"}, v_spd{"spd"}, v_lane{"lane"}, v_lane_t{"lane_t"},
    v_hold{"hold"}, v_frm{"frm"}, v_veh{"veh"}, v_spr{"spr"}, v_top{"top"}, v_size{"size"}, v_fade{"fade"},
    v_hit_cd{"hit_cd"}, v_z{"z"}, v_len{"len"}, v_off{"off"}, v_half_w{"half_w"};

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
    const QFRValue phase = ClockFrame(self, other, 60, 2);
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

// ---------------------------------------------------------------- the unit's globals

namespace {

GameVar v_g_chase_init{"chase_init"}, v_g_chase_vehicle_for{"chase_vehicle_for"}, v_g_chase_on{"chase_on"},
    v_g_chase_player_is_runner{"chase_player_is_runner"}, v_g_chase_begin{"chase_begin"},
    v_g_chase_bot_update{"chase_bot_update"}, v_g_chase_lane_free{"chase_lane_free"},
    v_g_chase_bot_traffic{"chase_bot_traffic"}, v_g_chase_ram{"chase_ram"}, v_g_chase_finish{"chase_finish"},
    v_g_chase_heli_draw{"chase_heli_draw"};

}  // namespace

QFRValue& tws_GlobalScript_scr_chase(SCRIPT_PARAMS)
{
    BindGlobal(v_g_chase_init, tws_Script_chase_init);
    BindGlobal(v_g_chase_vehicle_for, tws_Script_chase_vehicle_for);
    BindGlobal(v_g_chase_on, tws_Script_chase_on);
    BindGlobal(v_g_chase_player_is_runner, tws_Script_chase_player_is_runner);
    BindGlobal(v_g_chase_begin, tws_Script_chase_begin);
    BindGlobal(v_g_chase_bot_update, tws_Script_chase_bot_update);
    BindGlobal(v_g_chase_lane_free, tws_Script_chase_lane_free);
    BindGlobal(v_g_chase_bot_traffic, tws_Script_chase_bot_traffic);
    BindGlobal(v_g_chase_ram, tws_Script_chase_ram);
    BindGlobal(v_g_chase_finish, tws_Script_chase_finish);
    BindGlobal(v_g_chase_heli_draw, tws_Script_chase_heli_draw);
    return result;
}
