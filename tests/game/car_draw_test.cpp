// The player car's drawing on a flat road: the draw calls recorded for fixed player
// records, a fixed clock and a seeded generator, against the figures that follow from
// the car's geometry (anchor, scale, spin, blink, flame growth, lamps, signal, sparks,
// siren bar, warp glow and gesture); and two pixels of a real frame drawn on Mesa.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "car_draw_log.h"
#include "game_fixture.h"
#include "gfx/gl_device.h"
#include "race/race.h"
#include "race/traffic.h"
#include "road/road.h"
#include "road_draw_log.h"
#include "track/track_build.h"
#include "foundation/foundation.h"

namespace {

// Handles to runtime built-ins, called through Call with Self() standing in for both self and
// other. Of these, only draw calls made inside player_draw can be recorded, and none of the names
// here is in CarDrawLog's list, so measuring a sprite never adds a line to a log.
GameFunc d_random_set_seed{"random_set_seed"}, d_sprite_get_width{"sprite_get_width"},
    d_sprite_get_height{"sprite_get_height"}, d_sprite_get_number{"sprite_get_number"},
    d_surface_create{"surface_create"}, d_surface_set_target{"surface_set_target"},
    d_surface_reset_target{"surface_reset_target"}, d_surface_free{"surface_free"}, d_draw_clear{"draw_clear"},
    d_surface_getpixel{"surface_getpixel"}, d_surface_save{"surface_save"};
// A handle names a variable, not a place: the same type reaches globals through Global and
// SetGlobal (pl, k_gas, blink_on) and fields of a record through Member and SetMember (pos, spin,
// tunnel).
GameVar d_pl{"pl"}, d_veh{"veh"}, d_segs{"segs"}, d_k_gas{"k_gas"}, d_k_brake{"k_brake"}, d_blink_on{"blink_on"},
    d_siren_on{"siren_on"}, d_pos{"pos"}, d_x{"x"}, d_speed{"speed"}, d_steer{"steer"}, d_turbo{"turbo"},
    d_offroad{"offroad"}, d_spin{"spin"}, d_spin_len{"spin_len"}, d_spin_dir{"spin_dir"}, d_warp{"warp"},
    d_gest{"gest"}, d_safe{"safe"}, d_bump{"bump"}, d_img{"img"}, d_img_lamp{"img_lamp"}, d_size{"size"},
    d_tunnel{"tunnel"}, d_theme{"theme"}, d_water{"water"}, d_feature{"feature"}, d_cars{"cars"}, d_sx{"sx"},
    d_sy{"sy"}, d_active{"active"}, d_z{"z"};
GameFunc d_array_length{"array_length"};

// One world unit at the car's distance, as a factor of about 0.00047949. The camera's 1400 gives
// 1400 x 0.00047949 = 0.6713, and 0.6713 x 112 rows = 75.18 below row 112, which is the 187.18 the
// first test expects.
constexpr double kProjection = 0.8390996311772801 / 1750;   // camera depth over the car's distance

// Reads the number field without looking at the value's kind, so it suits reals only. An asset
// reference keeps its index in the whole-number field and goes through SpriteIndex, which drops
// the type bits above the low 24.
double Num(const QFRValue& v) { return double(v.val); }
int SpriteIndex(const QFRValue& ref) { return int(ref.v64 & 0xFFFFFF); }

// Puts the car on a straight, flat road with every key up, then lets each test set fields of the
// player record, call Draw and compare the recorded calls. Expected positions are built from Scale
// and the sprite sizes at run time, so they follow the vehicle chosen at that moment.
class CarDraw : public GameFixture {
protected:
    void SetUp() override
    {
        Script(tws_Script_vehicle_set, 0);
        Script(tws_Script_road_reset);
        // At 200 units a segment this is 60000 units of road, well beyond the car, which stands
        // 1750 ahead of position 4000.
        for (int i = 0; i < 300; ++i) Script(tws_Script_road_add_segment, 0, 0);
        Script(tws_Script_player_reset);
        // Has to come after player_reset, as do all fields a test sets itself. The threshold test
        // repeats both steps for each of its rows.
        SetMember(P(), d_pos, 4000);
        SetGlobal(d_k_gas, false);
        SetGlobal(d_k_brake, false);
        // The lit half of the blink phase, so that a steering signal shows whenever its speed and
        // steering conditions hold. The siren stays off until a test asks for it.
        SetGlobal(d_blink_on, true);
        SetGlobal(d_siren_on, false);
    }
    void TearDown() override
    {
        // The log is static and would outlive the test, leaving the drawing built-ins hooked.
        // Ending it first puts the originals back before the scripts below run.
        s_log.reset();
        SetGlobal(d_siren_on, false);
        SetGlobal(d_k_gas, false);
        SetGlobal(d_k_brake, false);
        Script(tws_Script_vehicle_set, 0);
        Script(tws_Script_player_reset);
    }
    // Looked up on each call instead of being kept, so it follows the global if a script stores
    // another record there.
    static QFRValue P() { return Global(d_pl); }
    static int Body() { return SpriteIndex(Member(Global(d_veh), d_img)); }
    static int Lamp() { return SpriteIndex(Member(Global(d_veh), d_img_lamp)); }
    // The body's scale in screen pixels per sprite pixel: 0.00047949 x 2400 x 0.82 = 0.9436, times
    // the vehicle's own size. It reads the current vehicle, so call it after vehicle_set.
    static double Scale() { return kProjection * 2400 * 0.82 * Num(Member(Global(d_veh), d_size)); }
    static double SpriteW(int s) { return Num(Call(Self(), Self(), d_sprite_get_width, AssetRef(kAssetSprite, s))); }
    static double SpriteH(int s) { return Num(Call(Self(), Self(), d_sprite_get_height, AssetRef(kAssetSprite, s))); }

    // The calls of one player_draw at a fixed clock and seed. The log keeps the drawing
    // built-ins hooked (and drawing nothing) while it lives: the test's end ends it.
    static CarDrawLog* Draw(double millis = 0, int seed = 5)
    {
        // The old log must end before the new one is built. Assigning over it would construct the
        // new log first and then destroy the old one, whose destructor restores the originals and
        // clears the shared log pointer, so the new log would record nothing. A reference from an
        // earlier Draw is dead from here on.
        s_log.reset();
        FixedClock clock(millis);
        // Seeded right before the draw, so the random parts (streaks, flame lengths, sparks)
        // repeat from run to run. The hooks go in afterwards and the clock stays fixed until this
        // function returns.
        Call(Self(), Self(), d_random_set_seed, seed);
        s_log = std::make_unique<CarDrawLog>(false);
        Script(tws_Script_player_draw);
        return s_log.get();
    }
    static inline std::unique_ptr<CarDrawLog> s_log;
    static DrawCall BodyCall(const CarDrawLog& log)
    {
        // Without a body call this yields an empty DrawCall: its name is empty and every argument
        // reads as -1e300, so the comparisons fail instead of reading past the end.
        const auto calls = log.Sprites(Body());
        return calls.empty() ? DrawCall{} : calls.front();
    }
};

// sprite_ext arguments: 0 sprite, 1 frame, 2 x, 3 y, 4 x scale, 5 y scale, 6 rotation, 7 colour, 8 alpha.
TEST_F(CarDraw, TheBodyStandsAtTheAnchorWithTheVehiclesScale)
{
    for (int vehicle : {0, 3}) {
        Script(tws_Script_vehicle_set, vehicle);
        const CarDrawLog& log = *Draw();
        const DrawCall body = BodyCall(log);
        ASSERT_EQ(body.name, "draw_sprite_ext") << log.Text();
        EXPECT_EQ(body[2], 160);
        // Row 112 plus the camera's 1400 projected at the car's 1750: 187.18, eased toward 187.
        EXPECT_NEAR(body[3], 187.18, 0.05);
        // The rounded figure is a check that does not depend on kProjection, hence the wide
        // tolerance. The next line compares with the full formula almost exactly.
        EXPECT_NEAR(body[4], 0.9436 * Num(Member(Global(d_veh), d_size)), 1e-4);
        EXPECT_NEAR(body[4], Scale(), 1e-12);
        EXPECT_EQ(body[5], body[4]);
        EXPECT_EQ(body[6], 0);
        EXPECT_EQ(body[8], 1);
        // The shadow under it, at 0.35 black, and the draw state left white and opaque.
        const auto ellipses = log.Named("draw_ellipse");
        ASSERT_EQ(ellipses.size(), 1u);
        // The ellipse's arguments are left, top, right, bottom: the shadow starts 40 scaled pixels
        // left of the centre column 160 and ends 2 below the body's y.
        EXPECT_NEAR(ellipses[0][0], 160 - 40 * Scale(), 1e-9);
        EXPECT_NEAR(ellipses[0][3], body[3] + 2 * Scale(), 1e-9);
        const auto alphas = log.Named("draw_set_alpha");
        ASSERT_GE(alphas.size(), 2u);
        // The shadow sets the first alpha of the draw here. In a tunnel the lamp glow would come
        // before it.
        EXPECT_EQ(alphas.front()[0], 0.35);
        EXPECT_EQ(alphas.back()[0], 1);
        EXPECT_EQ(log.Named("draw_set_colour").back()[0], 0xFFFFFF);
        // Standing still, nothing else: no streaks, puffs, flames, sparks, lamps or signal.
        EXPECT_EQ(log.Named("draw_sprite_ext").size(), 1u) << log.Text();
    }
}

// Each row gives the spin's progress t from 0 to 1. The record counts down, so spin is set to len
// x (1 - t). The body goes through 1080 degrees: its width follows cos(1080t) and its tilt 6 x
// sin(pi t) times the direction. At t = 0.5 that is 540 degrees, so width -1 and tilt 6; direction
// -1 flips the tilt but not the width.
TEST_F(CarDraw, SpinTurnsNarrowsMirrorsAndTiltsTheBody)
{
    const double len = 1.9;
    const struct { double t, dir, xs, ang; bool spark; } cases[] = {
        {0, 1, 1, 0, true},                                   // the first instant: unmirrored, untilted
        {90.0 / 1080, 1, 0.12, std::sin(M_PI * 90 / 1080) * 6, true},   // a quarter turn: held at 0.12
        {100.0 / 1080, 1, std::cos(100 * M_PI / 180), std::sin(M_PI * 100 / 1080) * 6, true},
        {0.5, 1, -1, 6, false},                               // mid-spin: half a turn on, mirrored, 6 degrees
        {0.5, -1, -1, -6, false},
        {0.39, -1, std::cos(0.39 * 1080 * M_PI / 180), -std::sin(M_PI * 0.39) * 6, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("t " + std::to_string(c.t) + " dir " + std::to_string(c.dir));
        SetMember(P(), d_spin_len, len);
        SetMember(P(), d_spin, len * (1 - c.t));
        SetMember(P(), d_spin_dir, c.dir);
        // Turbo, steering, a bump and the brake would bring flames, signal, scrape sparks and
        // lamps at this speed. They are set so that the empty lists below show that the spin holds
        // them back.
        SetMember(P(), d_turbo, 5);
        SetMember(P(), d_speed, 3000);
        SetMember(P(), d_steer, 1);
        SetMember(P(), d_bump, 3);
        SetGlobal(d_k_brake, true);
        SetGlobal(d_k_gas, true);
        const CarDrawLog& log = *Draw();
        const DrawCall body = BodyCall(log);
        const double sc = Scale();
        double want = c.xs;
        // The width never gets thinner than 0.12 and keeps its sign, so a mirrored body stays
        // mirrored: -0.05 becomes -0.12. Without the limit the car would vanish when seen edge on.
        if (std::fabs(want) < 0.12) want = want < 0 ? -0.12 : 0.12;
        EXPECT_NEAR(body[4], sc * want, 1e-6);
        EXPECT_NEAR(body[6], c.ang, 1e-6);
        EXPECT_EQ(log.Sprites(kSprPuff).size(), 4u) << "the spin's puffs only: no wheel-spin smoke";
        EXPECT_EQ(log.Sprites(kSprSpark).size(), c.spark ? 1u : 0u) << "one spark before 0.4, no scrape sparks";
        EXPECT_TRUE(log.Sprites(kSprFlame).empty());
        EXPECT_TRUE(log.Sprites(Lamp()).empty());
        EXPECT_TRUE(log.Sprites(kSprCarSignal).empty());
        EXPECT_EQ(log.Sprites(kSprStreak).size(), 6u) << "the streaks still show";
    }
}

// The body is dimmed to 0.45 while floor(12 x safe) is even and safe is above 0; at 0 there is no
// protection and the body is opaque. The lamps multiply that alpha by 1 when braking or by 0.5 in
// a tunnel, so 0.45 x 0.5 = 0.225. A lamp value of -1 means no lamp call at all.
TEST_F(CarDraw, ProtectionBlinksAndTheLampsFollowBrakeAndTunnel)
{
    const int lamp = Lamp();
    const struct { double safe; bool brake, tunnel; double body, lamp; } cases[] = {
        {0, false, false, 1, -1},
        {0.1, false, false, 1, -1},      // floor(1.2) = 1, odd
        {0.05, false, false, 0.45, -1},  // floor(0.6) = 0, even
        {0.05, true, false, 0.45, 0.45},
        {0, false, true, 1, 0.5},        // in a tunnel the lamps glow at half strength
        {0.05, false, true, 0.45, 0.225},
        {0, true, true, 1, 1},           // braking in a tunnel lights them fully
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("safe " + std::to_string(c.safe) + " brake " + std::to_string(c.brake) + " tunnel " +
                     std::to_string(c.tunnel));
        SetMember(P(), d_safe, c.safe);
        SetGlobal(d_k_brake, c.brake);
        // The car's segment lies 1750 ahead of the player's position: 5750 / 200 in whole numbers
        // is segment 28. Flagging the segment under position 4000 itself, number 20, would light
        // nothing here.
        const QFRValue seg = Index(Global(d_segs), (4000 + 1750) / 200);
        SetMember(seg, d_tunnel, c.tunnel ? 1 : 0);
        const CarDrawLog& log = *Draw();
        EXPECT_EQ(BodyCall(log)[8], c.body);
        const auto lamps = log.Sprites(lamp);
        ASSERT_EQ(lamps.size(), c.lamp < 0 ? 0u : 1u);
        if (c.lamp >= 0) {
            EXPECT_NEAR(lamps[0][8], c.lamp, 1e-12);
            EXPECT_EQ(lamps[0][1], BodyCall(log)[1]) << "the body's frame";
        }
        // The tunnel's lamp glow: two pale ellipses at 0.16 before the shadow.
        EXPECT_EQ(log.Named("draw_ellipse").size(), c.tunnel ? 3u : 1u);
        SetMember(seg, d_tunnel, 0);
    }
}

// The flames swell over the first quarter second of a turbo value that starts at 10: the factor
// falls evenly from 2.6 at 10 to 1 at 9.75, so halfway at 9.875 it is 1.8. Near the end, at 0.5,
// the streaks are down to half their 0.7 alpha.
TEST_F(CarDraw, TurboStreaksAndFlamesGrowAtTheStart)
{
    const struct { double turbo; double factor; double streakAlpha; } cases[] = {
        {10, 2.6, 0.7}, {9.875, 1.8, 0.7}, {9.75, 1, 0.7}, {3, 1, 0.7}, {0.5, 1, 0.35}};
    for (const auto& c : cases) {
        SCOPED_TRACE("turbo " + std::to_string(c.turbo));
        SetMember(P(), d_turbo, c.turbo);
        SetMember(P(), d_speed, 9000);
        const CarDrawLog& log = *Draw();
        const auto flames = log.Sprites(kSprFlame);
        ASSERT_EQ(flames.size(), 2u);
        const double sc = Scale();
        EXPECT_NEAR(flames[0][4], sc * c.factor, 1e-9);
        EXPECT_EQ(flames[0][1], flames[1][1]) << "one frame for both flames";
        // The two flames sit 15.5 scaled pixels either side of the centre, which places them under
        // the same body whatever the vehicle's size.
        EXPECT_NEAR(flames[0][2], 160 - 15.5 * sc, 1e-9);
        EXPECT_NEAR(flames[1][2], 160 + 15.5 * sc, 1e-9);
        for (const DrawCall& f : flames) {
            // Only the flame's length flickers, between 0.85 and 1.25 of the scaled factor. The
            // width was compared exactly above.
            EXPECT_GE(f[5], sc * 0.85 * c.factor - 1e-9);
            EXPECT_LT(f[5], sc * 1.25 * c.factor);
            EXPECT_EQ(f[8], 0.9);
        }
        const auto streaks = log.Sprites(kSprStreak);
        ASSERT_EQ(streaks.size(), 6u);
        for (const DrawCall& s : streaks) {
            EXPECT_NEAR(s[8], c.streakAlpha, 1e-12);
            // Streak places are random, so only their bands are checked. These are plain screen
            // pixels, not scaled with the car: 52 to 98 either side of column 160, in rows 110 to
            // 189.
            const double side = std::fabs(s[2] - 160);
            EXPECT_TRUE(side >= 52 && side < 98) << side;
            EXPECT_TRUE(s[3] >= 110 && s[3] < 190) << s[3];
        }
    }
}

// Rows come in pairs on both sides of a limit. Wheel-spin smoke needs gas and a speed above 0 and
// below 2640; dust needs offroad above 3000; the signal needs a speed above 600, steering beyond
// 0.5 and the lit blink phase; scrape sparks need a speed above 2400 and a bump of at least 2.5.
// The side is the sign of the expected offset from the centre.
TEST_F(CarDraw, SmokeDustSignalAndScrapeSparksHaveTheirThresholds)
{
    const struct { double speed, steer, bump, x; bool gas, offroad, blink; size_t puffs, signals, sparks; double side; } cases[] = {
        {2000, 0, 0, 0, true, false, true, 2, 0, 0, 0},
        {2640, 0, 0, 0, true, false, true, 0, 0, 0, 0},     // exactly 2640: no wheel-spin smoke
        {0, 0, 0, 0, true, false, true, 0, 0, 0, 0},
        {3001, 0, 0, 0, false, true, true, 3, 0, 0, 0},
        {3000, 0, 0, 0, false, true, true, 0, 0, 0, 0},     // exactly 3000: no dust
        {700, 0.6, 0, 0, false, false, true, 0, 1, 0, 1},
        {700, -0.6, 0, 0, false, false, true, 0, 1, 0, -1},
        {600, 0.6, 0, 0, false, false, true, 0, 0, 0, 0},   // exactly 600: no signal
        {700, 0.5, 0, 0, false, false, true, 0, 0, 0, 0},
        {700, 0.6, 0, 0, false, false, false, 0, 0, 0, 0},  // the dark half of the shared phase
        {2500, 0, 2.5, 0, false, false, true, 0, 0, 1, 1},  // x 0 counts as the right flank
        {2500, 0, 2.5, -0.3, false, false, true, 0, 0, 1, -1},
        {2400, 0, 2.5, 0, false, false, true, 0, 0, 0, 0},
        {2500, 0, 2.4, 0, false, false, true, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("speed " + std::to_string(c.speed) + " steer " + std::to_string(c.steer) + " bump " +
                     std::to_string(c.bump));
        // Clears what the previous row left in the player record, including its position, which is
        // therefore set again.
        Script(tws_Script_player_reset);
        SetMember(P(), d_pos, 4000);
        SetMember(P(), d_speed, c.speed);
        SetMember(P(), d_steer, c.steer);
        SetMember(P(), d_bump, c.bump);
        SetMember(P(), d_x, c.x);
        SetMember(P(), d_offroad, c.offroad);
        SetGlobal(d_k_gas, c.gas);
        SetGlobal(d_blink_on, c.blink);
        const CarDrawLog& log = *Draw();
        const double sc = Scale();
        const DrawCall body = BodyCall(log);
        EXPECT_EQ(log.Sprites(kSprPuff).size(), c.puffs);
        // Dust is drawn slightly denser than tyre smoke, so the alpha also tells which of the two
        // effects made the puffs.
        for (const DrawCall& p : log.Sprites(kSprPuff)) EXPECT_EQ(p[8], c.offroad ? 0.55 : 0.5);
        const auto signals = log.Sprites(kSprCarSignal);
        ASSERT_EQ(signals.size(), c.signals);
        if (c.signals) {
            EXPECT_NEAR(signals[0][2], 160 + c.side * SpriteW(Body()) * sc * 0.36, 1e-9);
        }
        const auto sparks = log.Sprites(kSprSpark);
        ASSERT_EQ(sparks.size(), c.sparks);
        if (c.sparks) {
            EXPECT_NEAR(sparks[0][2], 160 + c.side * 30 * sc, 1e-9);
            // The spark's height is random, from 6 up to but not including 14 pixels above the
            // body's y, in unscaled pixels.
            EXPECT_TRUE(sparks[0][3] <= body[3] - 6 && sparks[0][3] > body[3] - 14);
        }
    }
}

// The phase is the clock divided by 150, rounded down: even lights the left half, odd the right.
// So 149 gives 0 and the left, 450 gives 3 and the right, 600 gives 4 and the left again.
// GameMaker colours hold red in the lowest byte, which makes 0xFF965A a blue and 0x4250FF a red.
TEST_F(CarDraw, TheSirenBarAlternatesItsHalvesEvery150Milliseconds)
{
    Script(tws_Script_vehicle_set, 2);
    SetGlobal(d_siren_on, true);
    const double sc = Scale();
    const struct { double millis; int colour; double x1, x2; } cases[] = {
        {0, 0xFF965A, -22, -3}, {149, 0xFF965A, -22, -3}, {150, 0x4250FF, 3, 22}, {450, 0x4250FF, 3, 22}, {600, 0xFF965A, -22, -3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("ms " + std::to_string(c.millis));
        const CarDrawLog& log = *Draw(c.millis);
        // Two boxes make one light: first a halo reaching 6 further out and starting 7 above the
        // bar's line, then the core on top of it.
        const auto boxes = log.Named("draw_rectangle_colour");
        ASSERT_EQ(boxes.size(), 2u);
        // The body hangs upward from its y, so its roof is one scaled sprite height higher, and
        // the bar's line lies 9 scaled pixels below that roof.
        const double y = BodyCall(log)[3] - SpriteH(Body()) * sc + 9 * sc;
        EXPECT_NEAR(boxes[0][0], 160 + c.x1 * sc - 6 * sc, 1e-9);
        EXPECT_NEAR(boxes[0][1], y - 7 * sc, 1e-9);
        EXPECT_NEAR(boxes[1][0], 160 + c.x1 * sc, 1e-9);
        EXPECT_NEAR(boxes[1][2], 160 + c.x2 * sc, 1e-9);
        EXPECT_NEAR(boxes[1][3], y + 3 * sc, 1e-9);
        for (const DrawCall& b : boxes)
            for (int k = 4; k < 8; ++k) EXPECT_EQ(b[k], c.colour);
        const auto alphas = log.Named("draw_set_alpha");
        // Counted from the end because the shadow sets alpha earlier in the same draw. The last
        // three are the halo, the core and the return to opaque.
        EXPECT_EQ(alphas[alphas.size() - 3][0], 0.3);
        EXPECT_EQ(alphas[alphas.size() - 2][0], 0.95);
        EXPECT_EQ(alphas.back()[0], 1);
    }
    // Without a siren on the vehicle the bar never shows.
    Script(tws_Script_vehicle_set, 0);
    EXPECT_TRUE(Draw()->Named("draw_rectangle_colour").empty());
}

// The warp timer counts down. From 1.2 to 0.5 the glow plays its frames once: at 0.85 the progress
// is 0.35 / 0.7 = 0.5, half the frames. At 0.5 the progress is 1 and the frame is held at the last
// one. Below that only the alpha falls, to 0.5 at 0.3, and at 0.05 nothing is drawn.
TEST_F(CarDraw, WarpGlowPlaysOnceThenFadesAndTheGestureBubbleFades)
{
    const double frames = Num(Call(Self(), Self(), d_sprite_get_number, AssetRef(kAssetSprite, kSprWarpGlow)));
    const struct { double warp; double frame, alpha; } cases[] = {
        {1.2, 0, 1}, {0.85, std::floor(0.5 * frames), 1}, {0.5, frames - 1, 1}, {0.3, frames - 1, 0.5}, {0.05, -1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("warp " + std::to_string(c.warp));
        SetMember(P(), d_warp, c.warp);
        const CarDrawLog& log = *Draw();
        const auto glows = log.Sprites(kSprWarpGlow);
        ASSERT_EQ(glows.size(), c.frame < 0 ? 0u : 1u);
        if (c.frame < 0) continue;
        EXPECT_EQ(glows[0][1], c.frame);
        EXPECT_NEAR(glows[0][8], c.alpha, 1e-9);
        const double sc = Scale();
        EXPECT_NEAR(glows[0][3], BodyCall(log)[3] - SpriteH(Body()) * sc * 0.5, 1e-9);
        // Under the body.
        const auto& all = log.Calls();
        // Calls are recorded in drawing order, so the smaller index lies underneath.
        size_t glowAt = 0, bodyAt = 0;
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].name == "draw_sprite_ext" && int(all[i][0]) == kSprWarpGlow) glowAt = i;
            if (all[i].name == "draw_sprite_ext" && int(all[i][0]) == Body()) bodyAt = i;
        }
        EXPECT_LT(glowAt, bodyAt);
    }
    SetMember(P(), d_warp, 0);

    SetMember(P(), d_gest, 0.15);
    const double gestureFrames = Num(Call(Self(), Self(), d_sprite_get_number, AssetRef(kAssetSprite, kSprGesture)));
    // The gesture changes frame every 90 ms, so 270 ms is step 3, wrapped by the sprite's frame
    // count.
    const CarDrawLog& log = *Draw(90 * 3);
    const auto hands = log.Sprites(kSprGesture);
    ASSERT_EQ(hands.size(), 1u);
    EXPECT_EQ(hands[0][1], std::fmod(3, gestureFrames));
    EXPECT_NEAR(hands[0][8], 0.5, 1e-12);
    const double sc = Scale();
    EXPECT_NEAR(hands[0][2], 160 - 15 * sc, 1e-9);
    const auto alphas = log.Named("draw_set_alpha");
    bool bubble = false;
    for (const DrawCall& a : alphas) bubble |= std::fabs(a[0] - 0.45) < 1e-12;
    EXPECT_TRUE(bubble) << "the bubble at 0.9 of the sprite's alpha";
    const auto rects = log.Named("draw_rectangle");
    ASSERT_EQ(rects.size(), 2u);
    EXPECT_EQ(rects[0][4], 0) << "filled";
    EXPECT_EQ(rects[1][4], 1) << "outlined";
    // The bubble's box reaches 3 unscaled pixels beyond its anchor to the left and above, so
    // adding 3 gives back the anchor, which itself moves with the scale.
    const double bx = rects[0][0] + 3, by = rects[0][1] + 3;
    EXPECT_NEAR(bx, 160 + 26 * sc, 1e-9);
    EXPECT_NEAR(by, BodyCall(log)[3] - 88 * sc, 1e-9);
    // Unlike a plain draw, one with a gesture does not end on white, so whatever draws next has to
    // set its own colour.
    EXPECT_EQ(log.Named("draw_set_colour").back()[0], 0x281A1C) << "left at the outline's colour";
}

// A real frame on Mesa: the shadow shows through at (160, cy - 3) between the tyres, and
// the siren bar's core in the phase's colour.
TEST_F(CarDraw, ShadowAndSirenPixelsOnTheSurface)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: nothing is drawn";
    Script(tws_Script_vehicle_set, 2);
    SetGlobal(d_siren_on, true);
    for (double millis : {0.0, 150.0}) {
        SCOPED_TRACE("ms " + std::to_string(millis));
        const QFRValue surface = Call(Self(), Self(), d_surface_create, 320, 224);
        Call(Self(), Self(), d_surface_set_target, surface);
        Call(Self(), Self(), d_draw_clear, 0xFFFFFF);
        double cy = 0;
        {
            FixedClock clock(millis);
            // This log lets the calls through to the surface and is still needed for the body's y.
            // Its scope ends before the pixels are read, which puts the built-ins back.
            CarDrawLog log(true);
            Script(tws_Script_player_draw);
            cy = BodyCall(log)[3];
        }
        // Drawing goes back to the previous target before the surface is read and, at the end of
        // the pass, freed.
        Call(Self(), Self(), d_surface_reset_target);
        const auto pixel = [&](double x, double y) {
            return int(Num(Call(Self(), Self(), d_surface_getpixel, surface, std::floor(x), std::floor(y))));
        };
        // White under 0.35 black: 255 x 0.65 in each channel.
        const int shadow = pixel(160, cy - 3);
        // The shadow is black over white, so the three colour bytes must all come out near 165.75.
        for (int shift : {0, 8, 16}) EXPECT_NEAR((shadow >> shift) & 0xFF, 166, 2) << std::hex << shadow;
        const double sc = Scale();
        const double ly = cy - SpriteH(32) * sc + 9 * sc;
        const int want = millis == 0 ? 0xFF965A : 0x4250FF;
        // 12 scaled pixels off the centre falls near the middle of the lit core, which spans 3 to
        // 22 on its side. The core is drawn at 0.95, so a little of what lies beneath mixes in,
        // hence the tolerance of 10 per channel.
        const int got = pixel(160 + (millis == 0 ? -12 : 12) * sc, ly);
        for (int shift : {0, 8, 16}) EXPECT_NEAR((got >> shift) & 0xFF, (want >> shift) & 0xFF, 10) << std::hex << got;
        Call(Self(), Self(), d_surface_free, surface);
    }
}

// A frame of the race as the race object draws it: the road with the stage's traffic,
// then the car. Every car the renderer drew got its screen place; with
// TW_CAR_FRAMES_OUT set the frame is written there to be looked at.
TEST_F(CarDraw, ARaceFrameShowsTheTrafficAndTheCar)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: nothing is drawn";
    const QFRValue st = Script(tws_Script_track_build, 0);
    const QFRValue th = Script(tws_Script_theme_set, Member(st, d_theme), Member(st, d_water), Member(st, d_feature));
    // Seeded before traffic_init, so the traffic is laid out the same way in each run.
    Call(Self(), Self(), d_random_set_seed, 11);
    Script(tws_Script_traffic_init, 25);
    Script(tws_Script_player_reset);
    SetMember(P(), d_pos, 11000);
    SetMember(P(), d_speed, 9000);
    SetMember(P(), d_steer, 0.7);
    SetMember(P(), d_turbo, 9.9);
    FixedClock clock(1000);
    // Half a second of traffic movement in 60 steps per second, before anything is drawn.
    for (int i = 0; i < 30; ++i) Script(tws_Script_traffic_update, 1.0 / 60, false);
    const QFRValue surface = Call(Self(), Self(), d_surface_create, 320, 224);
    Call(Self(), Self(), d_surface_set_target, surface);
    Call(Self(), Self(), d_draw_clear, 0);
    // The order matters twice: the car must be painted over the road, and the loop below reads the
    // screen places of the traffic, which the renderer leaves behind.
    Script(tws_Script_road_render, th, Member(P(), d_pos), Member(P(), d_x));
    Script(tws_Script_player_draw);
    Call(Self(), Self(), d_surface_reset_target);
    const QFRValue cars = Global(d_cars);
    int drawn = 0;
    for (int i = 0; i < int(Num(Call(Self(), Self(), d_array_length, cars))); ++i) {
        const QFRValue c = Index(cars, i);
        const double ahead = Num(Member(c, d_z)) - Num(Member(P(), d_pos));
        // Looks only at active cars between 400 and 20000 units ahead of the player's position;
        // nearer, farther or inactive ones may have no screen place.
        if (!bool(Member(c, d_active)) || ahead < 400 || ahead > 20000) continue;
        ++drawn;
        EXPECT_GT(Num(Member(c, d_sx)), -500) << "car " << i << " " << ahead << " ahead was drawn";
    }
    // Without a car in that range the loop would check nothing and the test would pass empty.
    EXPECT_GT(drawn, 0) << "traffic in view";
    if (const char* out = std::getenv("TW_CAR_FRAMES_OUT")) {
        const std::string path = std::string(out) + "/race_frame.png";
        // The picture is saved under a bare name, found in the game's save area and copied from
        // there to the wanted folder. This has to happen before the surface is freed.
        Call(Self(), Self(), d_surface_save, surface, Str("race_frame.png"));
        std::system(("cp '" + SaveArea() + "/race_frame.png' '" + path + "'").c_str());
    }
    Call(Self(), Self(), d_surface_free, surface);
}

}  // namespace
