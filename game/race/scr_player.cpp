// scr_player: the player car's record, its driving model, scenery contact, crash and
// recovery, the outro after the finish, the sprite frame and screen anchor it is drawn
// with, and its drawing with every effect around it. Every script works on the one
// record in global.pl; the drawing keeps no state of its own (the flicker is fresh
// random draws, the phases run on current_time and on the record's own timers).
#include "foundation/foundation.h"
#include "music/music.h"
#include "race/race.h"
#include "race/race_services.h"
#include "race/traffic.h"
#include "road/road.h"
#include "track/track.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_player_car);
DECLARE_GAME_SCRIPT_ID(tws_Script_sprite_pick);
DECLARE_GAME_SCRIPT_ID(tws_Script_screen_anchor);

namespace {

GameFunc f_max{"max"}, f_min{"min"}, f_clamp{"clamp"}, f_abs{"abs"}, f_sin{"sin"}, f_sign{"sign"},
    f_round{"round"}, f_floor{"floor"}, f_lerp{"lerp"}, f_array_length{"array_length"},
    f_audio_is_playing{"audio_is_playing"}, f_audio_stop_sound{"audio_stop_sound"},
    f_draw_sprite_ext{"draw_sprite_ext"}, f_draw_set_alpha{"draw_set_alpha"}, f_draw_set_colour{"draw_set_colour"},
    f_draw_ellipse{"draw_ellipse"}, f_draw_rectangle{"draw_rectangle"},
    f_draw_rectangle_colour{"draw_rectangle_colour"}, f_draw_triangle_colour{"draw_triangle_colour"},
    f_sprite_get_width{"sprite_get_width"}, f_sprite_get_height{"sprite_get_height"},
    f_sprite_get_number{"sprite_get_number"}, f_random{"random"}, f_irandom{"irandom"},
    f_random_range{"random_range"}, f_choose{"choose"}, f_dcos{"dcos"};

BuiltinVar b_current_time{"current_time"};

GameVar v_pl{"pl"}, v_veh{"veh"}, v_theme{"theme"}, v_siren_on{"siren_on"}, v_stat_dist{"stat_dist"},
    v_crashes{"crashes"}, v_k_left{"k_left"}, v_k_right{"k_right"}, v_k_gas{"k_gas"}, v_k_brake{"k_brake"},
    v_k_drift{"k_drift"}, v_k_horn_pressed{"k_horn_pressed"}, v_blink_on{"blink_on"},
    // player_car's fields, in record order
    v_pos{"pos"}, v_x{"x"}, v_speed{"speed"}, v_gear{"gear"}, v_steer{"steer"}, v_spin{"spin"},
    v_spin_len{"spin_len"}, v_spin_dir{"spin_dir"}, v_safe{"safe"}, v_gest{"gest"}, v_warp{"warp"},
    v_turbo{"turbo"}, v_turbo_chg{"turbo_chg"}, v_bump{"bump"}, v_offroad{"offroad"}, v_score{"score"},
    // other records' fields
    v_top{"top"}, v_accel{"accel"}, v_siren{"siren"}, v_gesture{"gesture"}, v_img{"img"}, v_size{"size"},
    v_curve{"curve"}, v_sprites{"sprites"}, v_off{"off"}, v_water_side{"water_side"}, v_water_off{"water_off"},
    v_p1{"p1"}, v_p2{"p2"}, v_wy{"wy"}, v_wz{"wz"}, v_spr{"spr"}, v_frm{"frm"}, v_y{"y"}, v_scale{"scale"},
    v_img_lamp{"img_lamp"}, v_tunnel{"tunnel"},
    // the unit's globals
    v_player_reset{"player_reset"}, v_player_max_speed{"player_max_speed"},
    v_player_update{"player_update"}, v_player_check_scenery{"player_check_scenery"},
    v_player_crash{"player_crash"}, v_player_recover{"player_recover"}, v_player_outro{"player_outro"},
    v_player_sprite{"player_sprite"},
    v_player_anchor{"player_anchor"}, v_player_draw{"player_draw"}, v_player_gesture_draw{"player_gesture_draw"},
    v_player_warp_glow{"player_warp_glow"};

// The driving model's figures, in road units, seconds and road half-widths.
constexpr double kLowTop = 7440;                       // low-gear top speed of top factor 1
constexpr double kTurboTop = 1.2;                      // top speed factor while the turbo burns
constexpr double kUpshift = 7440 * 0.94;               // 6993.6
constexpr double kDownshift = 7440 * 0.72;             // 5356.8
constexpr double kThrottle = 2857.142857142857;        // 12000 / 4.2
constexpr double kLowGearPull = 1.9;
constexpr double kBrake = -7500, kCoast = -2000;
constexpr double kSpeedCeiling = 14640;                // 12000 x 1.22
constexpr double kOverTopFall = 10800;
constexpr double kTurboTime = 10;
constexpr double kChargeTime = 20;                     // seconds to full charge at the reference speed
constexpr double kSteerRate = 2.9, kCurvePush = 0.13;
constexpr double kOffroadTop = 3529.4117647058824;     // 12000 / 3.4
constexpr double kOffroadFall = 6315.789473684211;     // 12000 / 1.9
constexpr double kEdgeLimit = 2.4;
constexpr double kSafeTime = 1.4;
constexpr double kScorePerUnit = 0.0009;
constexpr double kProjection = 0.00047948550352987435;  // camera depth / 1750
constexpr double kShoulder = 1.45;

QFRValue Snd(int index) { return AssetRef(kAssetSound, index); }

bool Playing(CInstance* self, CInstance* other, int sound)
{
    return bool(Call(self, other, f_audio_is_playing, Snd(sound)));
}
void StopIfPlaying(CInstance* self, CInstance* other, int sound)
{
    if (Playing(self, other, sound)) Call(self, other, f_audio_stop_sound, Snd(sound));
}
void Sfx(CInstance* self, CInstance* other, int sound, int priority, bool loop = false)
{
    Run(self, other, tws_Script_sfx_play, Snd(sound), priority, loop);
}
// The height of the road at z, between the ends of the segment under it.
QFRValue RoadHeight(CInstance* self, CInstance* other, const QFRValue& z)
{
    const QFRValue s = Run(self, other, tws_Script_road_find_segment, z);
    const QFRValue p1 = Member(s, v_p1), p2 = Member(s, v_p2);
    const QFRValue t = Call(self, other, f_clamp, (z - Member(p1, v_wz)) / double(kSegmentLength), 0, 1);
    return Call(self, other, f_lerp, Member(p1, v_wy), Member(p2, v_wy), t);
}

// The drawing's figures and its painter.
constexpr double kCx = 160;               // the car stands at the screen's middle
constexpr int kWhite = 0xFFFFFF, kBlack = 0x000000;
constexpr int kLampGlow = 0xBEF4FF;
constexpr int kSirenBlue = 0xFF965A, kSirenRed = 0x4250FF;
constexpr int kBubble = 0xF4FAFA, kBubbleLine = 0x281A1C, kBubbleText = 0x2C28C6;
constexpr double kWarpTime = 1.2, kWarpShow = 1.1, kWarpPlay = 0.7;
constexpr double kPi = 3.141592653589793;

QFRValue Sprite(int index) { return AssetRef(kAssetSprite, index); }

class Painter {
public:
    Painter(CInstance* self, CInstance* other) : s(self), o(other) {}
    QFRValue Random(double n) const { return Call(s, o, f_random, n); }
    QFRValue IRandom(int n) const { return Call(s, o, f_irandom, n); }
    QFRValue Side() const { return Call(s, o, f_choose, -1, 1); }
    void Alpha(double a) const { Call(s, o, f_draw_set_alpha, a); }
    void Colour(int c) const { Call(s, o, f_draw_set_colour, c); }
    void Sprite(const QFRValue& spr, const QFRValue& frm, const QFRValue& x, const QFRValue& y, const QFRValue& xs,
                const QFRValue& ys, const QFRValue& rot, const QFRValue& alpha) const
    {
        Call(s, o, f_draw_sprite_ext, spr, frm, x, y, xs, ys, rot, kWhite, alpha);
    }
    void Box(const QFRValue& x1, const QFRValue& y1, const QFRValue& x2, const QFRValue& y2, int colour) const
    {
        Call(s, o, f_draw_rectangle_colour, x1, y1, x2, y2, colour, colour, colour, colour, false);
    }

private:
    CInstance* s;
    CInstance* o;
};

}  // namespace

// ---------------------------------------------------------------- record

QFRValue& tws_Script_player_car(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_car", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_player_car));
    SetOwn(self, v_pos, 0);
    SetOwn(self, v_x, 0);
    SetOwn(self, v_speed, 0);
    SetOwn(self, v_gear, 0);
    SetOwn(self, v_steer, 0);
    SetOwn(self, v_spin, 0);
    SetOwn(self, v_spin_len, 1);
    SetOwn(self, v_spin_dir, 1);
    SetOwn(self, v_safe, 0);
    SetOwn(self, v_gest, 0);
    SetOwn(self, v_warp, 0);
    SetOwn(self, v_turbo, 0);
    SetOwn(self, v_turbo_chg, 0);
    SetOwn(self, v_bump, 0);
    SetOwn(self, v_offroad, false);
    SetOwn(self, v_score, 0);
    return result;
}

namespace {
// The unit's three records are literals: no global names their constructors.
const LiteralConstructor kPlayerCar{tws_Script_player_car}, kSpritePick{tws_Script_sprite_pick},
    kScreenAnchor{tws_Script_screen_anchor};
}  // namespace

QFRValue& tws_Script_player_reset(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_reset", 1);
    SetGlobal(v_pl, New(self, other, kPlayerCar));
    return result = Undefined();
}

QFRValue& tws_Script_player_max_speed(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_max_speed", 1);
    const QFRValue p = Global(v_pl);
    QFRValue base = Member(p, v_gear) == 0 ? QFRValue(kLowTop) : QFRValue(kRefSpeed);
    if (Member(p, v_turbo) > 0) base = base * kTurboTop;
    frame.line = 3;
    return result = base * Member(Global(v_veh), v_top);
}

// ---------------------------------------------------------------- driving

QFRValue& tws_Script_player_update(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_update", 1);
    const QFRValue dt = Arg(argc, args, 0);
    const bool controls = bool(Arg(argc, args, 1));
    const QFRValue p = Global(v_pl), v = Global(v_veh);
    const QFRValue seg = Run(self, other, tws_Script_road_find_segment, Member(p, v_pos));
    frame.line = 2;
    SetMember(p, v_safe, Call(self, other, f_max, 0, Member(p, v_safe) - dt));
    frame.line = 3;
    if (Member(p, v_spin) > 0) {
        SetMember(p, v_spin, Member(p, v_spin) - dt);
        SetMember(p, v_speed, 0);
        SetMember(p, v_steer, 0);
        SetMember(p, v_bump, Call(self, other, f_sin, Member(p, v_spin) * 26.0) * 1.4);
        SetMember(p, v_x, ApproachTyped(self, other, Member(p, v_x), 0, dt * 2.2));
        if (Member(p, v_spin) <= 0) {
            SetMember(p, v_x, 0);
            SetMember(p, v_safe, kSafeTime);
        }
        return result = Undefined();
    }
    frame.line = 4;
    const QFRValue n = Member(p, v_speed) / kRefSpeed;
    frame.line = 5;
    int s = 0;
    bool gas = false, brake = false, turboButton = false;
    if (controls) {
        s = int(bool(Global(v_k_right))) - int(bool(Global(v_k_left)));
        gas = bool(Global(v_k_gas));
        brake = bool(Global(v_k_brake));
        turboButton = bool(Global(v_k_drift));
    }
    frame.line = 6;
    // Both tests are strict: the motorcycle, whose low-gear top lies exactly on the
    // upshift point, stays in low gear until a turbo lifts it past it.
    if (controls) {
        if (Member(p, v_gear) == 0 && Member(p, v_speed) > kUpshift) {
            SetMember(p, v_gear, 1);
            Sfx(self, other, kSndGear, 5);
        } else if (Member(p, v_gear) == 1 && Member(p, v_speed) < kDownshift) {
            SetMember(p, v_gear, 0);
            Sfx(self, other, kSndGear, 5);
        }
    }
    frame.line = 7;
    SetMember(p, v_gest, Call(self, other, f_max, 0, Member(p, v_gest) - dt));
    SetMember(p, v_warp, Call(self, other, f_max, 0, Member(p, v_warp) - dt));
    frame.line = 8;
    if (controls && bool(Global(v_k_horn_pressed))) {
        if (bool(Member(v, v_siren))) {
            SetGlobal(v_siren_on, !bool(Global(v_siren_on)));
            if (bool(Global(v_siren_on))) Sfx(self, other, kSndSiren, 6, true);
            else StopIfPlaying(self, other, kSndSiren);
        } else {
            Run(self, other, tws_Script_traffic_horn_dodge);
            if (bool(Member(v, v_gesture))) {
                if (Member(p, v_gest) <= 0) {
                    SetMember(p, v_gest, 1.5);
                    Sfx(self, other, kSndGesture, 6);
                }
            } else if (bool(Member(v, v_warp))) {
                if (Member(p, v_warp) <= 0) {
                    SetMember(p, v_warp, 1.2);
                    Sfx(self, other, kSndWarp, 6);
                }
            } else {
                Sfx(self, other, kSndHorn, 6);
            }
        }
    }
    frame.line = 9;
    const QFRValue top = Run(self, other, tws_Script_player_max_speed);
    frame.line = 10;
    QFRValue a = kCoast;
    if (gas && !brake) a = kThrottle * (Member(p, v_gear) == 0 ? kLowGearPull : 1.0) * Member(v, v_accel);
    else if (brake) a = kBrake;
    frame.line = 11;
    SetMember(p, v_speed, Call(self, other, f_clamp, Member(p, v_speed) + a * dt, 0,
                               Call(self, other, f_max, top, kSpeedCeiling)));
    if (Member(p, v_speed) > top)
        SetMember(p, v_speed, ApproachTyped(self, other, Member(p, v_speed), top, dt * kOverTopFall));
    frame.line = 12;
    if (bool(Run(self, other, tws_Script_cheat_on, "moltenclaw"))) {
        SetMember(p, v_turbo_chg, 1);
        if (Member(p, v_turbo) > 0) SetMember(p, v_turbo, kTurboTime);
    }
    SetMember(p, v_turbo, Call(self, other, f_max, 0, Member(p, v_turbo) - dt));
    if (Member(p, v_turbo) <= 0)
        SetMember(p, v_turbo_chg, Call(self, other, f_min, 1, Member(p, v_turbo_chg) + dt * n / kChargeTime));
    if (controls && turboButton && Member(p, v_turbo) <= 0 && Member(p, v_turbo_chg) >= 1) {
        SetMember(p, v_turbo, kTurboTime);
        SetMember(p, v_turbo_chg, 0);
        Sfx(self, other, kSndTurbo, 6);
    }
    frame.line = 13;
    if (!bool(Member(p, v_offroad))) StopIfPlaying(self, other, kSndRumble);
    frame.line = 14;
    SetMember(p, v_steer, ApproachTyped(self, other, Member(p, v_steer), s, dt * 5.0));
    frame.line = 15;
    SetMember(p, v_x, Member(p, v_x) + s * (kSteerRate * dt * n * Member(v, v_steer)));
    frame.line = 16;
    SetMember(p, v_x, Member(p, v_x) - dt * 2 * n * Member(seg, v_curve) * kCurvePush);
    frame.line = 17;
    SetMember(p, v_offroad, QFRValue(Call(self, other, f_abs, Member(p, v_x)) > 1));
    frame.line = 18;
    if (bool(Member(p, v_offroad))) {
        SetMember(p, v_bump, Call(self, other, f_sin, Member(p, v_pos) * 0.06) * 2.2 * Call(self, other, f_min, 1, n * 2));
        if (Member(p, v_speed) > kOffroadTop)
            SetMember(p, v_speed, ApproachTyped(self, other, Member(p, v_speed), kOffroadTop, dt * kOffroadFall));
        if (n > 0.25 && !Playing(self, other, kSndRumble)) Sfx(self, other, kSndRumble, 4, true);
        Run(self, other, tws_Script_player_check_scenery, seg);
    } else {
        SetMember(p, v_bump, ApproachTyped(self, other, Member(p, v_bump), 0, dt * 12.0));
    }
    frame.line = 19;
    SetMember(p, v_x, Call(self, other, f_clamp, Member(p, v_x), -kEdgeLimit, kEdgeLimit));
    frame.line = 20;
    const QFRValue theme = Global(v_theme);
    const QFRValue w = Member(theme, v_water_side);
    if (w != 0) {
        const QFRValue e = Member(theme, v_water_off) - 0.1;
        if ((w < 0 || w == 2) && Member(p, v_x) < e * -1.0) {
            SetMember(p, v_x, e * -1.0);
            SetMember(p, v_speed, Member(p, v_speed) * 0.99);
            SetMember(p, v_bump, 2.6);
        }
        if (w > 0 && Member(p, v_x) > e) {
            SetMember(p, v_x, e);
            SetMember(p, v_speed, Member(p, v_speed) * 0.99);
            SetMember(p, v_bump, 2.6);
        }
    }
    frame.line = 21;
    SetMember(p, v_pos, Member(p, v_pos) + Member(p, v_speed) * dt);
    frame.line = 22;
    SetMember(p, v_score, Member(p, v_score) + Member(p, v_speed) * dt * kScorePerUnit *
                                                  Run(self, other, tws_Script_stage_score_mult));
    frame.line = 23;
    SetGlobal(v_stat_dist, Global(v_stat_dist) + Member(p, v_speed) * dt);
    return result = Undefined();
}

// ---------------------------------------------------------------- contact

QFRValue& tws_Script_player_check_scenery(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_check_scenery", 1);
    const QFRValue seg = Arg(argc, args, 0), p = Global(v_pl);
    if (Call(self, other, f_abs, Member(p, v_x)) < 1.25 || Member(p, v_speed) < 1800) return result = Undefined();
    frame.line = 2;
    if (bool(Run(self, other, tws_Script_cheat_on, "bluefoxtrot"))) return result = Undefined();
    frame.line = 3;
    const QFRValue sprites = Member(seg, v_sprites);
    const QFRValue count = Call(self, other, f_array_length, sprites);
    for (QFRValue i = 0; i < count; ++i) {
        const QFRValue off = Member(Index(sprites, i), v_off);
        if (Call(self, other, f_abs, off - Member(p, v_x)) < 0.32) {
            Run(self, other, tws_Script_player_crash, Call(self, other, f_sign, Member(p, v_x) - off + 0.001));
            break;
        }
    }
    return result = Undefined();
}

QFRValue& tws_Script_player_crash(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_crash", 1);
    const QFRValue p = Global(v_pl);
    if (Member(p, v_spin) > 0 || Member(p, v_safe) > 0) return result = Undefined();
    frame.line = 2;
    SetMember(p, v_spin_len, Member(Global(v_veh), v_spin) * 1.9);
    SetMember(p, v_spin, Member(p, v_spin_len));
    SetMember(p, v_spin_dir, Arg(argc, args, 0) >= 0 ? 1 : -1);
    SetMember(p, v_speed, 0);
    SetMember(p, v_turbo, 0);
    frame.line = 5;
    SetGlobal(v_crashes, Global(v_crashes) + 1);
    Run(self, other, tws_Script_award_note_crash);
    frame.line = 7;
    StopIfPlaying(self, other, kSndRumble);
    Sfx(self, other, kSndCrash, 8);
    return result = Undefined();
}

QFRValue& tws_Script_player_recover(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_recover", 1);
    const QFRValue p = Global(v_pl);
    SetMember(p, v_x, 0);
    SetMember(p, v_turbo, 0);
    SetMember(p, v_spin, 0);
    SetMember(p, v_safe, kSafeTime);
    SetMember(p, v_steer, 0);
    SetMember(p, v_bump, 0);
    SetMember(p, v_offroad, false);
    frame.line = 2;
    StopIfPlaying(self, other, kSndRumble);
    frame.line = 3;
    Run(self, other, tws_Script_traffic_clear_around, Member(p, v_pos));
    return result = Undefined();
}

// ---------------------------------------------------------------- outro

QFRValue& tws_Script_player_outro(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_outro", 1);
    const QFRValue dt = Arg(argc, args, 0), p = Global(v_pl);
    SetMember(p, v_turbo, 0);
    SetMember(p, v_turbo_chg, 0);
    frame.line = 2;
    StopIfPlaying(self, other, kSndRumble);
    frame.line = 3;
    SetMember(p, v_speed, ApproachTyped(self, other, Member(p, v_speed), 0, dt * (kRefSpeed * 0.34)));
    if (Member(p, v_speed) < 48) SetMember(p, v_speed, 0);
    frame.line = 4;
    const QFRValue n = Member(p, v_speed) / kRefSpeed;
    const QFRValue seg = Run(self, other, tws_Script_road_find_segment, Member(p, v_pos));
    frame.line = 5;
    SetMember(p, v_x, Member(p, v_x) - dt * 2 * n * Member(seg, v_curve) * kCurvePush);
    frame.line = 6;
    SetMember(p, v_x, ApproachTyped(self, other, Member(p, v_x), kShoulder, dt * 0.85));
    frame.line = 7;
    SetMember(p, v_steer, ApproachTyped(self, other, Member(p, v_steer),
                                   Call(self, other, f_clamp, (kShoulder - Member(p, v_x)) * 4.0, -1, 1), dt * 4.0));
    frame.line = 8;
    SetMember(p, v_offroad, false);
    frame.line = 9;
    if (Member(p, v_x) > 1.05 && Member(p, v_speed) > 0)
        SetMember(p, v_bump, Call(self, other, f_sin, Member(p, v_pos) * 0.06) * 1.6);
    else
        SetMember(p, v_bump, ApproachTyped(self, other, Member(p, v_bump), 0, dt * 12.0));
    frame.line = 10;
    SetMember(p, v_pos, Member(p, v_pos) + Member(p, v_speed) * dt);
    return result = Undefined();
}

// ---------------------------------------------------------------- sprite and anchor

QFRValue& tws_Script_sprite_pick(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sprite_pick", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_sprite_pick));
    SetOwn(self, v_spr, Arg(argc, args, 0));
    SetOwn(self, v_frm, Arg(argc, args, 1));
    return result;
}

QFRValue& tws_Script_screen_anchor(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_screen_anchor", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_screen_anchor));
    SetOwn(self, v_y, Arg(argc, args, 0));
    SetOwn(self, v_scale, Arg(argc, args, 1));
    return result;
}

// The motion phase follows the wall clock, faster with speed.
QFRValue& tws_Script_player_sprite(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_sprite", 1);
    const QFRValue p = Global(v_pl);
    const QFRValue spr = Member(Global(v_veh), v_img);
    frame.line = 2;
    QFRValue ph = 0;
    if (Member(p, v_speed) > 120) {
        const QFRValue rate = 3.0 + Member(p, v_speed) / kRefSpeed * 9.0;
        const QFRValue period = Call(self, other, f_floor, 1000.0 / rate);
        const QFRValue t = BuiltinValue(self, b_current_time);
        ph = Call(self, other, f_floor, Call(self, other, f_floor, t) / period) % QFRValue(2);
    }
    frame.line = 3;
    const QFRValue i =
        3 + Call(self, other, f_round, Call(self, other, f_clamp, Member(p, v_steer), -1, 1) * 3);
    frame.line = 4;
    const QFRValue frm = Run(self, other, tws_Script_vehicle_frame, i, ph);
    return result = New(self, other, kSpritePick, spr, frm);
}

QFRValue& tws_Script_player_anchor(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_anchor", 1);
    const QFRValue p = Global(v_pl);
    const QFRValue z = Member(p, v_pos) + kCarAhead;
    frame.line = 2;
    const QFRValue ry = RoadHeight(self, other, z);
    frame.line = 3;
    const QFRValue cy = RoadHeight(self, other, Member(p, v_pos)) + 1400;
    frame.line = 5;
    const QFRValue sy = 112.0 - kProjection * (ry - cy) * 224 * 0.5;
    frame.line = 6;
    const QFRValue dy = Call(self, other, f_clamp, (sy - 187) * 0.8, -34, 34);
    frame.line = 7;
    return result = New(self, other, kScreenAnchor, 187 + dy + Member(p, v_bump),
                        kProjection * 2400 * 0.82 * Member(Global(v_veh), v_size));
}

// ---------------------------------------------------------------- drawing

QFRValue& tws_Script_player_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_draw", 1);
    const Painter d(self, other);
    const QFRValue p = Global(v_pl), veh = Global(v_veh);
    const QFRValue sp = Run(self, other, tws_Script_player_sprite);
    const QFRValue an = Run(self, other, tws_Script_player_anchor);
    const QFRValue cx = kCx, cy = Member(an, v_y), sc = Member(an, v_scale);
    const QFRValue seg = Run(self, other, tws_Script_road_find_segment, Member(p, v_pos) + kCarAhead);
    const bool tun = Member(seg, v_tunnel) > 0;
    const QFRValue speed = Member(p, v_speed), turbo = Member(p, v_turbo), spin = Member(p, v_spin);
    const bool spinning = spin > 0;
    frame.line = 2;
    if (tun) {
        d.Alpha(0.16);
        d.Colour(kLampGlow);
        for (int i = -1; i <= 1; i += 2) {
            const QFRValue lx = cx + sc * (11.0 * i);
            Call(self, other, f_draw_ellipse, lx - sc * 12.0, cy - sc * 52.0, lx + sc * 12.0, cy - sc * 38.0, false);
        }
        d.Alpha(1);
        d.Colour(kWhite);
    }
    frame.line = 3;
    if (turbo > 0) {
        const QFRValue k = Call(self, other, f_min, 1, turbo);
        for (int i = 0; i < 6; ++i) {
            const QFRValue side = d.Side();
            const QFRValue x = cx + side * (52 + d.Random(46));
            const QFRValue frm = d.IRandom(3);
            const QFRValue y = 110 + d.Random(80);
            const QFRValue ys = 0.6 + d.Random(1.4);
            d.Sprite(Sprite(kSprStreak), frm, x, y, 1, ys, 0, k * 0.7);
        }
    }
    frame.line = 4;
    if (bool(Member(p, v_offroad)) && speed > 3000) {
        for (int i = 0; i < 3; ++i) {
            const QFRValue side = d.Side();
            const QFRValue x = cx + side * (18 + d.Random(26)) * sc;
            const QFRValue frm = d.IRandom(4);
            const QFRValue y = cy - 4 - d.Random(10);
            const QFRValue xs = (0.7 + d.Random(0.5)) * sc, ys = (0.7 + d.Random(0.5)) * sc;
            d.Sprite(Sprite(kSprPuff), frm, x, y, xs, ys, 0, 0.55);
        }
    }
    frame.line = 5;
    if (bool(Global(v_k_gas)) && !spinning && speed > 0 && speed < 2640) {
        for (int i = 0; i < 2; ++i) {
            const QFRValue side = d.Side();
            const QFRValue x = cx + side * (12 + d.Random(8)) * sc;
            const QFRValue frm = d.IRandom(4);
            const QFRValue y = cy - 2 - d.Random(6);
            const QFRValue xs = (0.5 + d.Random(0.4)) * sc, ys = (0.5 + d.Random(0.4)) * sc;
            d.Sprite(Sprite(kSprPuff), frm, x, y, xs, ys, 0, 0.5);
        }
    }
    frame.line = 6;
    d.Alpha(0.35);
    d.Colour(kBlack);
    Call(self, other, f_draw_ellipse, cx - sc * 40.0, cy - sc * 8.0, cx + sc * 40.0, cy + sc * 2.0, false);
    d.Alpha(1);
    d.Colour(kWhite);
    frame.line = 7;
    if (turbo > 0 && !spinning) {
        const QFRValue frm = d.IRandom(2);
        const QFRValue g = 1 + Call(self, other, f_max, 0, turbo - 9.75) * 1.6 / 0.25;
        for (int i = -1; i <= 1; i += 2) {
            const QFRValue ys = sc * (0.85 + d.Random(0.4)) * g;
            d.Sprite(Sprite(kSprFlame), frm, cx + sc * (15.5 * i), cy - sc * 8.0, sc * g, ys, 0, 0.9);
        }
    }
    frame.line = 8;
    QFRValue xs = sc, ang = 0;
    if (spinning) {
        const QFRValue t = 1 - spin / Member(p, v_spin_len);
        const QFRValue a = Member(p, v_spin_dir) * 3 * 360 * t;
        const QFRValue c = Call(self, other, f_dcos, a);
        xs = sc * Call(self, other, f_max, 0.12, Call(self, other, f_abs, c)) * Run(self, other, tws_Script_sign_nz, c);
        ang = Call(self, other, f_sin, t * kPi) * 6 * Member(p, v_spin_dir);
        for (int i = 0; i < 4; ++i) {
            const QFRValue frm = d.IRandom(4);
            const QFRValue x = cx + Call(self, other, f_random_range, -30, 30) * sc;
            const QFRValue y = cy - d.Random(22) * sc;
            const QFRValue s1 = (0.8 + d.Random(0.7)) * sc, s2 = (0.8 + d.Random(0.7)) * sc;
            d.Sprite(Sprite(kSprPuff), frm, x, y, s1, s2, 0, 0.6);
        }
        if (t < 0.4) {
            const QFRValue frm = d.IRandom(3);
            const QFRValue x = cx + Call(self, other, f_random_range, -26, 26) * sc;
            d.Sprite(Sprite(kSprSpark), frm, x, cy - sc * 8.0, sc, sc, 0, 1);
        }
    }
    frame.line = 9;
    if (Member(p, v_warp) > 0) Run(self, other, tws_Script_player_warp_glow, cx, cy, sc);
    frame.line = 10;
    const QFRValue safe = Member(p, v_safe);
    const bool even = Call(self, other, f_floor, safe * 12) % QFRValue(2) == 0;
    const QFRValue al = safe > 0 && even ? 0.45 : 1.0;
    const QFRValue spr = Member(sp, v_spr), frm = Member(sp, v_frm);
    d.Sprite(spr, frm, cx, cy, xs, sc, ang, al);
    frame.line = 11;
    if (bool(Global(v_k_brake)) && !spinning) d.Sprite(Member(veh, v_img_lamp), frm, cx, cy, xs, sc, ang, al);
    else if (tun && !spinning) d.Sprite(Member(veh, v_img_lamp), frm, cx, cy, xs, sc, ang, al * 0.5);
    frame.line = 12;
    const QFRValue steer = Member(p, v_steer);
    if (Call(self, other, f_abs, steer) > 0.5 && !spinning && bool(Global(v_blink_on)) && speed > 600) {
        const QFRValue w = Call(self, other, f_sprite_get_width, spr) * sc;
        d.Sprite(Sprite(kSprCarSignal), 0, cx + Call(self, other, f_sign, steer) * w * 0.36, cy - sc * 6.0, sc, sc,
                 ang, al);
    }
    frame.line = 13;
    if (Member(p, v_bump) > 2.4 && !spinning && speed > 2400) {
        const QFRValue frm2 = d.IRandom(3);
        const QFRValue x = cx + Run(self, other, tws_Script_sign_nz, Member(p, v_x)) * 30 * sc;
        d.Sprite(Sprite(kSprSpark), frm2, x, cy - 6 - d.Random(8), sc, sc, 0, 0.9);
    }
    frame.line = 14;
    if (Member(p, v_gest) > 0) Run(self, other, tws_Script_player_gesture_draw, cx, cy, sc, ang);
    frame.line = 15;
    if (bool(Member(veh, v_siren)) && bool(Global(v_siren_on))) {
        const QFRValue now = BuiltinValue(self, b_current_time);
        const bool ph = Call(self, other, f_floor, now / 150.0) % QFRValue(2) == 0;
        const int col = ph ? kSirenBlue : kSirenRed;
        const QFRValue ly = cy - Call(self, other, f_sprite_get_height, spr) * sc + sc * 9.0;
        const QFRValue x1 = ph ? cx - sc * 22.0 : cx + sc * 3.0;
        const QFRValue x2 = ph ? cx - sc * 3.0 : cx + sc * 22.0;
        d.Alpha(0.3);
        d.Box(x1 - sc * 6.0, ly - sc * 7.0, x2 + sc * 6.0, ly + sc * 7.0, col);
        d.Alpha(0.95);
        d.Box(x1, ly - sc * 3.0, x2, ly + sc * 3.0, col);
        d.Alpha(1);
    }
    return result = Undefined();
}

QFRValue& tws_Script_player_warp_glow(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_warp_glow", 1);
    const QFRValue cx = Arg(argc, args, 0), cy = Arg(argc, args, 1), sc = Arg(argc, args, 2);
    const QFRValue t = kWarpTime - Member(Global(v_pl), v_warp);
    if (t > kWarpShow) return result = Undefined();
    frame.line = 3;
    const QFRValue n = Call(self, other, f_sprite_get_number, Sprite(kSprWarpGlow));
    const QFRValue k = Call(self, other, f_clamp, t / kWarpPlay, 0, 1);
    const QFRValue frm = Call(self, other, f_clamp, Call(self, other, f_floor, k * n), 0, n - 1);
    frame.line = 4;
    const QFRValue alpha = t <= kWarpPlay ? QFRValue(1.0) : 1 - (t - kWarpPlay) / (kWarpShow - kWarpPlay);
    frame.line = 5;
    const QFRValue h = Call(self, other, f_sprite_get_height, Member(Global(v_veh), v_img)) * sc;
    frame.line = 6;
    Call(self, other, f_draw_sprite_ext, Sprite(kSprWarpGlow), frm, cx, cy - h * 0.5, sc, sc, 0, kWhite, alpha);
    return result = Undefined();
}

QFRValue& tws_Script_player_gesture_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_gesture_draw", 1);
    const QFRValue cx = Arg(argc, args, 0), cy = Arg(argc, args, 1), sc = Arg(argc, args, 2), ang = Arg(argc, args, 3);
    const QFRValue now = BuiltinValue(self, b_current_time);
    const QFRValue frm = Call(self, other, f_floor, now / 90.0) %
                         Call(self, other, f_sprite_get_number, Sprite(kSprGesture));
    frame.line = 2;
    const QFRValue a = Call(self, other, f_min, 1, Member(Global(v_pl), v_gest) / 0.3);
    frame.line = 3;
    Call(self, other, f_draw_sprite_ext, Sprite(kSprGesture), frm, cx - sc * 15.0, cy - sc * 55.0, sc, sc, ang, kWhite,
         a);
    frame.line = 4;
    const QFRValue text = Run(self, other, tws_Script_L, "msg_screw");
    const QFRValue tw = Run(self, other, tws_Script_px_width, text, 1);
    frame.line = 5;
    const QFRValue bx = Call(self, other, f_clamp, cx + sc * 26.0, 4, 320 - tw - 12);
    const QFRValue by = Call(self, other, f_clamp, cy - sc * 88.0, 4, 184);
    frame.line = 6;
    Call(self, other, f_draw_set_alpha, a * 0.9);
    Call(self, other, f_draw_set_colour, kBubble);
    Call(self, other, f_draw_rectangle, bx - 3, by - 3, bx + tw + 3, by + 11, false);
    Call(self, other, f_draw_set_colour, kBubbleLine);
    Call(self, other, f_draw_rectangle, bx - 3, by - 3, bx + tw + 3, by + 11, true);
    frame.line = 7;
    Call(self, other, f_draw_triangle_colour, bx - 2, by + 11, bx + 7, by + 11, bx - 6, by + 17, kBubble, kBubble,
         kBubble, false);
    frame.line = 8;
    Call(self, other, f_draw_set_alpha, 1);
    Run(self, other, tws_Script_draw_px, bx, by, text, 1, kBubbleText);
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_player(SCRIPT_PARAMS)
{
    // The records the functions make, then the functions in the unit's order.
    BindGlobal(v_player_reset, tws_Script_player_reset);
    BindGlobal(v_player_max_speed, tws_Script_player_max_speed);
    BindGlobal(v_player_update, tws_Script_player_update);
    BindGlobal(v_player_outro, tws_Script_player_outro);
    BindGlobal(v_player_recover, tws_Script_player_recover);
    BindGlobal(v_player_check_scenery, tws_Script_player_check_scenery);
    BindGlobal(v_player_crash, tws_Script_player_crash);
    BindGlobal(v_player_sprite, tws_Script_player_sprite);
    BindGlobal(v_player_anchor, tws_Script_player_anchor);
    BindGlobal(v_player_draw, tws_Script_player_draw);
    BindGlobal(v_player_gesture_draw, tws_Script_player_gesture_draw);
    BindGlobal(v_player_warp_glow, tws_Script_player_warp_glow);
    return result;
}
