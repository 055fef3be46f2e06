// scr_car_draw: the player's car on screen, drawn once per frame over the road and under
// the HUD, with every effect around it (tunnel lamp glow, streaks, dust, smoke, shadow,
// flames, spin, warp glow, body, lamps, signal, sparks, gesture, siren bar). Nothing here
// keeps state: the flicker is fresh random draws, the phases run on current_time and on
// the player record's own timers.
#include "foundation/foundation.h"
#include "race/race.h"
#include "race/traffic.h"
#include "road/road.h"

namespace {

// One call of tws_Script_player_draw looks up the sprite and anchor once, then paints from back to
// front, so the order of the blocks is the layering. The warp glow and the gesture are separate
// scripts that get the same centre, ground line and scale; the gesture also gets the body's tilt.
// Blocks that change the draw alpha set it back to 1, because that state outlives the call.
GameFunc f_draw_sprite_ext{"draw_sprite_ext"}, f_draw_set_alpha{"draw_set_alpha"},
    f_draw_set_colour{"draw_set_colour"}, f_draw_ellipse{"draw_ellipse"}, f_draw_rectangle{"draw_rectangle"},
    f_draw_rectangle_colour{"draw_rectangle_colour"}, f_draw_triangle_colour{"draw_triangle_colour"},
    f_sprite_get_width{"sprite_get_width"}, f_sprite_get_height{"sprite_get_height"},
    f_sprite_get_number{"sprite_get_number"}, f_random{"random"}, f_irandom{"irandom"},
    f_random_range{"random_range"}, f_choose{"choose"}, f_min{"min"}, f_max{"max"}, f_abs{"abs"}, f_sign{"sign"},
    f_floor{"floor"}, f_clamp{"clamp"}, f_dcos{"dcos"}, f_sin{"sin"};

BuiltinVar b_current_time{"current_time"};

GameVar v_pl{"pl"}, v_veh{"veh"}, v_k_gas{"k_gas"}, v_k_brake{"k_brake"}, v_blink_on{"blink_on"},
    v_siren_on{"siren_on"}, v_pos{"pos"}, v_x{"x"}, v_speed{"speed"}, v_steer{"steer"}, v_turbo{"turbo"},
    v_offroad{"offroad"}, v_spin{"spin"}, v_spin_len{"spin_len"}, v_spin_dir{"spin_dir"}, v_warp{"warp"},
    v_gest{"gest"}, v_safe{"safe"}, v_bump{"bump"}, v_img{"img"}, v_img_lamp{"img_lamp"}, v_siren{"siren"},
    v_spr{"spr"}, v_frm{"frm"}, v_y{"y"}, v_scale{"scale"}, v_tunnel{"tunnel"},
    v_player_draw{"player_draw"}, v_player_warp_glow{"player_warp_glow"},
    v_player_gesture_draw{"player_gesture_draw"};

constexpr double kCx = 160;               // the car stands at the screen's middle
constexpr int kWhite = 0xFFFFFF, kBlack = 0x000000;
// GameMaker colours are blue-green-red: 0xFF965A has blue FF, green 96 and red 5A, so it shows as
// blue.
constexpr int kLampGlow = 0xBEF4FF;
constexpr int kSirenBlue = 0xFF965A, kSirenRed = 0x4250FF;
constexpr int kBubble = 0xF4FAFA, kBubbleLine = 0x281A1C, kBubbleText = 0x2C28C6;
// Warp time runs 0 to 1.2. The frames play until 0.7, the last one fades until 1.1, and nothing is
// drawn after that.
constexpr double kWarpTime = 1.2, kWarpShow = 1.1, kWarpPlay = 0.7;
constexpr double kPi = 3.141592653589793;

QFRValue Sprite(int index) { return AssetRef(kAssetSprite, index); }

// Holds the caller's two instance pointers without owning them, so a Painter must not outlive the
// script call that made it.
class Painter {
public:
    Painter(CInstance* self, CInstance* other) : s(self), o(other) {}
    QFRValue Random(double n) const { return Call(s, o, f_random, n); }
    // irandom includes its upper bound: IRandom(3) picks one of four frames, 0 to 3.
    QFRValue IRandom(int n) const { return Call(s, o, f_irandom, n); }
    QFRValue Side() const { return Call(s, o, f_choose, -1, 1); }
    void Alpha(double a) const { Call(s, o, f_draw_set_alpha, a); }
    void Colour(int c) const { Call(s, o, f_draw_set_colour, c); }
    void Sprite(const QFRValue& spr, const QFRValue& frm, const QFRValue& x, const QFRValue& y, const QFRValue& xs,
                const QFRValue& ys, const QFRValue& rot, const QFRValue& alpha) const
    {
        Call(s, o, f_draw_sprite_ext, spr, frm, x, y, xs, ys, rot, kWhite, alpha);
    }
    // Four equal corner colours give a flat fill that ignores the current draw colour, but the
    // current draw alpha still applies.
    void Box(const QFRValue& x1, const QFRValue& y1, const QFRValue& x2, const QFRValue& y2, int colour) const
    {
        Call(s, o, f_draw_rectangle_colour, x1, y1, x2, y2, colour, colour, colour, colour, false);
    }

private:
    CInstance* s;
    CInstance* o;
};

}  // namespace

QFRValue& tws_Script_player_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_draw", 1);
    const Painter d(self, other);
    const QFRValue p = Global(v_pl), veh = Global(v_veh);
    const QFRValue sp = Run(self, other, tws_Script_player_sprite);
    const QFRValue an = Run(self, other, tws_Script_player_anchor);
    const QFRValue cx = kCx, cy = Member(an, v_y), sc = Member(an, v_scale);
    // The tunnel test looks kCarAhead past the player's position, the same offset the chase bot
    // adds to find its own car on the road.
    const QFRValue seg = Run(self, other, tws_Script_road_find_segment, Member(p, v_pos) + kCarAhead);
    const bool tun = Member(seg, v_tunnel) > 0;
    const QFRValue speed = Member(p, v_speed), turbo = Member(p, v_turbo), spin = Member(p, v_spin);
    const bool spinning = spin > 0;
    frame.line = 2;
    if (tun) {
        d.Alpha(0.16);
        d.Colour(kLampGlow);
        for (int i = -1; i <= 1; i += 2) {
            // Each ellipse is 24 wide and centred 11 from the middle, so the two overlap by 2 and
            // the glow has no gap.
            const QFRValue lx = cx + sc * (11.0 * i);
            Call(self, other, f_draw_ellipse, lx - sc * 12.0, cy - sc * 52.0, lx + sc * 12.0, cy - sc * 38.0, false);
        }
        d.Alpha(1);
        d.Colour(kWhite);
    }
    frame.line = 3;
    if (turbo > 0) {
        // Full strength while turbo is 1 or more, then fading with it: at 0.5 the streaks are
        // drawn with alpha 0.35.
        const QFRValue k = Call(self, other, f_min, 1, turbo);
        for (int i = 0; i < 6; ++i) {
            // Each random draw has its own statement, which fixes the order they are taken in; as
            // arguments of one call, C++ would leave that order open.
            const QFRValue side = d.Side();
            // Streaks lie 52 to 98 pixels out on either side. Unlike the other effects they ignore
            // the car's scale.
            const QFRValue x = cx + side * (52 + d.Random(46));
            const QFRValue frm = d.IRandom(3);
            const QFRValue y = 110 + d.Random(80);
            const QFRValue ys = 0.6 + d.Random(1.4);
            d.Sprite(Sprite(kSprStreak), frm, x, y, 1, ys, 0, k * 0.7);
        }
    }
    frame.line = 4;
    // Dust needs more than a quarter of kRefSpeed (12000).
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
    // Wheel smoke belongs to pulling away: gas held, and speed above 0 but under 22 % of
    // kRefSpeed. A standing car makes none.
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
        // The flames flare at the start of a turbo: 10 gives g = 1 + 0.25 * 1.6 / 0.25 = 2.6,
        // 9.875 gives 1.8, and from 9.75 down it stays 1.
        const QFRValue g = 1 + Call(self, other, f_max, 0, turbo - 9.75) * 1.6 / 0.25;
        for (int i = -1; i <= 1; i += 2) {
            const QFRValue ys = sc * (0.85 + d.Random(0.4)) * g;
            d.Sprite(Sprite(kSprFlame), frm, cx + sc * (15.5 * i), cy - sc * 8.0, sc * g, ys, 0, 0.9);
        }
    }
    frame.line = 8;
    QFRValue xs = sc, ang = 0;
    if (spinning) {
        // Progress of the spin, from 0 when spin equals spin_len to 1 as it runs out. It is a
        // divisor here, so spin_len must be non-zero whenever spin is above 0.
        const QFRValue t = 1 - spin / Member(p, v_spin_len);
        // Three full turns in degrees, signed by direction: t = 0.25 gives 270.
        const QFRValue a = Member(p, v_spin_dir) * 3 * 360 * t;
        const QFRValue c = Call(self, other, f_dcos, a);
        // The flat sprite fakes a turn by its width. At 180 degrees the cosine is -1 and the car
        // is mirrored at full width; at 270 it is edge-on, and the 0.12 floor keeps a sliver
        // visible. A sign of 0 there would undo the floor.
        xs = sc * Call(self, other, f_max, 0.12, Call(self, other, f_abs, c)) * Run(self, other, tws_Script_sign_nz, c);
        // This sine takes radians, unlike dcos above. The tilt rises to 6 degrees halfway through
        // the spin and returns to 0.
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
    // Twelve steps per unit of safe, the even ones dimmed: 0.5 gives step 6 and alpha 0.45, 0.6
    // gives step 7 and full alpha.
    const bool even = Call(self, other, f_floor, safe * 12) % QFRValue(2) == 0;
    const QFRValue al = safe > 0 && even ? 0.45 : 1.0;
    const QFRValue spr = Member(sp, v_spr), frm = Member(sp, v_frm);
    d.Sprite(spr, frm, cx, cy, xs, sc, ang, al);
    frame.line = 11;
    // The lamp sprite reuses the body's frame, position, scale and alpha, so its frames must match
    // the body's one for one. Braking wins over the tunnel's half-strength lamps.
    if (bool(Global(v_k_brake)) && !spinning) d.Sprite(Member(veh, v_img_lamp), frm, cx, cy, xs, sc, ang, al);
    else if (tun && !spinning) d.Sprite(Member(veh, v_img_lamp), frm, cx, cy, xs, sc, ang, al * 0.5);
    frame.line = 12;
    const QFRValue steer = Member(p, v_steer);
    if (Call(self, other, f_abs, steer) > 0.5 && !spinning && bool(Global(v_blink_on)) && speed > 600) {
        // The signal sits 36 % of the drawn width from the centre, on the side steered to: a width
        // of 100 puts it 36 pixels out.
        const QFRValue w = Call(self, other, f_sprite_get_width, spr) * sc;
        d.Sprite(Sprite(kSprCarSignal), 0, cx + Call(self, other, f_sign, steer) * w * 0.36, cy - sc * 6.0, sc, sc,
                 ang, al);
    }
    frame.line = 13;
    // A ram on a runner player sets bump to 3 in tws_Script_chase_ram, which passes this limit;
    // sparks then show if the speed is still above 2400.
    if (Member(p, v_bump) > 2.4 && !spinning && speed > 2400) {
        const QFRValue frm2 = d.IRandom(3);
        // Sparks fly on the side of the road the car is on, taken from the sign of its x, not from
        // the steering.
        const QFRValue x = cx + Run(self, other, tws_Script_sign_nz, Member(p, v_x)) * 30 * sc;
        d.Sprite(Sprite(kSprSpark), frm2, x, cy - 6 - d.Random(8), sc, sc, 0, 0.9);
    }
    frame.line = 14;
    if (Member(p, v_gest) > 0) Run(self, other, tws_Script_player_gesture_draw, cx, cy, sc, ang);
    frame.line = 15;
    if (bool(Member(veh, v_siren)) && bool(Global(v_siren_on))) {
        const QFRValue now = BuiltinValue(self, b_current_time);
        // The bar swaps every 150 ms: blue on the left for 0 to 149, red on the right for 150 to
        // 299, then again.
        const bool ph = Call(self, other, f_floor, now / 150.0) % QFRValue(2) == 0;
        const int col = ph ? kSirenBlue : kSirenRed;
        const QFRValue ly = cy - Call(self, other, f_sprite_get_height, spr) * sc + sc * 9.0;
        const QFRValue x1 = ph ? cx - sc * 22.0 : cx + sc * 3.0;
        const QFRValue x2 = ph ? cx - sc * 3.0 : cx + sc * 22.0;
        // A faint box, 6 wider and 4 taller at each edge before scaling, makes the halo; the
        // nearly solid bar goes over it.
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
    // Elapsed warp time, taken as 1.2 minus the player's warp value.
    const QFRValue t = kWarpTime - Member(Global(v_pl), v_warp);
    if (t > kWarpShow) return result = Undefined();
    frame.line = 3;
    const QFRValue n = Call(self, other, f_sprite_get_number, Sprite(kSprWarpGlow));
    const QFRValue k = Call(self, other, f_clamp, t / kWarpPlay, 0, 1);
    // At k = 1 the product equals n, one past the last frame, so the clamp holds it at n - 1. With
    // 8 frames, k = 0.5 shows frame 4.
    const QFRValue frm = Call(self, other, f_clamp, Call(self, other, f_floor, k * n), 0, n - 1);
    frame.line = 4;
    // Full until 0.7, then a straight fade over 0.4: at t = 0.9 the alpha is 0.5.
    const QFRValue alpha = t <= kWarpPlay ? QFRValue(1.0) : 1 - (t - kWarpPlay) / (kWarpShow - kWarpPlay);
    frame.line = 5;
    // The height comes from the vehicle's img sprite, not the one picked for this frame, and the
    // glow is centred half of it above the ground line.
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
    // A new frame every 90 ms, taken from the game clock, so the loop doesn't restart with each
    // gesture.
    const QFRValue frm = Call(self, other, f_floor, now / 90.0) %
                         Call(self, other, f_sprite_get_number, Sprite(kSprGesture));
    frame.line = 2;
    // Full strength until 0.3 of the gesture is left, then fading to 0 with it.
    const QFRValue a = Call(self, other, f_min, 1, Member(Global(v_pl), v_gest) / 0.3);
    frame.line = 3;
    Call(self, other, f_draw_sprite_ext, Sprite(kSprGesture), frm, cx - sc * 15.0, cy - sc * 55.0, sc, sc, ang, kWhite,
         a);
    frame.line = 4;
    const QFRValue text = Run(self, other, tws_Script_L, "msg_screw");
    const QFRValue tw = Run(self, other, tws_Script_px_width, text, 1);
    frame.line = 5;
    // Keeps the padded box on the 320-wide screen: a text 100 wide stops at bx = 208, with its
    // right edge at 311.
    const QFRValue bx = Call(self, other, f_clamp, cx + sc * 26.0, 4, 320 - tw - 12);
    const QFRValue by = Call(self, other, f_clamp, cy - sc * 88.0, 4, 184);
    frame.line = 6;
    Call(self, other, f_draw_set_alpha, a * 0.9);
    Call(self, other, f_draw_set_colour, kBubble);
    Call(self, other, f_draw_rectangle, bx - 3, by - 3, bx + tw + 3, by + 11, false);
    Call(self, other, f_draw_set_colour, kBubbleLine);
    Call(self, other, f_draw_rectangle, bx - 3, by - 3, bx + tw + 3, by + 11, true);
    frame.line = 7;
    // The tail is filled after the outline, so it covers the line where it joins the box, and it
    // points down and left towards the car.
    Call(self, other, f_draw_triangle_colour, bx - 2, by + 11, bx + 7, by + 11, bx - 6, by + 17, kBubble, kBubble,
         kBubble, false);
    frame.line = 8;
    // Reset before the text, so that nothing drawn later inherits the bubble's fading alpha.
    Call(self, other, f_draw_set_alpha, 1);
    Run(self, other, tws_Script_draw_px, bx, by, text, 1, kBubbleText);
    return result = Undefined();
}

// Binds the three scripts to their global names. tws_Script_player_draw runs its two helpers by
// function, not through these globals.
QFRValue& tws_GlobalScript_scr_car_draw(SCRIPT_PARAMS)
{
    BindGlobal(v_player_draw, tws_Script_player_draw);
    BindGlobal(v_player_warp_glow, tws_Script_player_warp_glow);
    BindGlobal(v_player_gesture_draw, tws_Script_player_gesture_draw);
    return result;
}
