// Whole road frames in the booted game. The camera is driven to fixed places of built
// stages (stage 0 of every cup, and the Oeresund stage before its tunnel and inside it),
// with traffic cars and a rival on the road ahead and the clock held still:
// - the frame's draw calls, recorded, are the committed log of that frame;
// - the frame drawn on Mesa is, within a small tolerance, the picture Pillow rasterised
//   from that log (tests/data/game/make_road_frames.py);
// - what the frame writes for the rest of the game (segments, cars, rival globals) and
//   the drawing state it leaves behind.
// With TW_ROAD_FRAMES_OUT set to a folder, the test writes the logs and its own
// pictures there instead of comparing logs: the way the committed ones were made.
#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/rvalue_convert.h"
#include "foundation/foundation.h"
#include "game_fixture.h"
#include "gfx/gl_device.h"
#include "platform/shell.h"
#include "race/traffic.h"
#include "runner/room_main.h"
#include "road/road.h"
#include "road_draw_log.h"
#include "support/output_capture.h"
#include "support/png_decode.h"
#include "track/track_build.h"
#include "support/suite_paths.h"

namespace {

GameFunc f_array_length{"array_length"}, f_array_push{"array_push"}, f_surface_create{"surface_create"},
    f_surface_set_target{"surface_set_target"}, f_surface_reset_target{"surface_reset_target"},
    f_surface_save{"surface_save"}, f_surface_free{"surface_free"}, f_draw_clear{"draw_clear"},
    f_draw_get_circle_precision{"draw_get_circle_precision"}, f_draw_set_circle_precision{"draw_set_circle_precision"},
    f_room_goto{"room_goto"}, f_variable_struct_remove{"variable_struct_remove"};

GameVar v_segs{"segs"}, v_cars{"cars"}, v_rival{"rival"}, v_rival_seg{"rival_seg"}, v_rival_sx{"rival_sx"},
    v_rival_sy{"rival_sy"}, v_rival_scale{"rival_scale"}, v_bg_far_off{"bg_far_off"}, v_bg_far{"bg_far"}, v_bg_near{"bg_near"},
    v_bg_near_off{"bg_near_off"}, v_blink_on{"blink_on"}, v_theme{"theme"}, v_water{"water"},
    v_feature{"feature"}, v_active{"active"}, v_z{"z"}, v_off{"off"}, v_spr{"spr"}, v_frm{"frm"}, v_fade{"fade"},
    v_blink_dir{"blink_dir"}, v_sx{"sx"}, v_sy{"sy"}, v_pos{"pos"}, v_x{"x"}, v_name{"name"}, v_clip{"clip"},
    v_fog{"fog"}, v_fog_lut{"fog_lut"}, v_build_water{"build_water"}, v_tunnel{"tunnel"}, v_p1{"p1"}, v_p2{"p2"}, v_tclip{"tclip"}, v_txl{"txl"}, v_txr{"txr"}, v_eggs_seen{"eggs_seen"}, v_camz{"camz"}, v_sprites{"sprites"};

constexpr int kSprTrafficCar = 135, kSprRivalCar = 28;

struct Scene {
    const char* name;
    int cup, stage;
    int segment;                                  // where the camera stands
    double x;                                     // and its lateral place
};
const Scene kScenes[] = {
    {"usa_0", 0, 0, 404, 0.2},
    {"germany_0", 1, 0, 404, -0.3},
    {"nordics_0", 2, 0, 404, 0},
    {"europe_0", 3, 0, 404, 0.35},
    {"oeresund_portal", 2, 0, 2652, -0.1},
    {"oeresund_tunnel", 2, 0, 3000, 0.1},
};

// A traffic car as the race makes one, a struct of the runtime's.
QFRValue TrafficCar(double z, double off, int frm, double fade, int blinkDir)
{
    CInstance* self = GameFixture::Self();
    QFRValue car = NewEmptyStruct(self, self);
    SetMember(car, v_active, true);
    SetMember(car, v_z, z);
    SetMember(car, v_off, off);
    SetMember(car, v_spr, AssetRef(kAssetSprite, kSprTrafficCar));
    SetMember(car, v_frm, frm);
    SetMember(car, v_fade, fade);
    SetMember(car, v_blink_dir, blinkDir);
    SetMember(car, v_sx, -1000);
    SetMember(car, v_sy, -1000);
    return car;
}

const LiteralConstructor kTrafficCar{tws_Script_traffic_car};

// The same car as the race's traffic makes it, a traffic_car record, its other fields
// the constructor's.
QFRValue RaceTrafficCar(double z, double off, int frm, double fade, int blinkDir)
{
    CInstance* self = GameFixture::Self();
    QFRValue car = New(self, self, kTrafficCar, 7, AssetRef(kAssetSprite, kSprTrafficCar), frm, 0, 0, 0, false,
                       160, 400, -1000);
    SetMember(car, v_z, z);
    SetMember(car, v_off, off);
    SetMember(car, v_fade, fade);
    SetMember(car, v_blink_dir, blinkDir);
    SetMember(car, v_sy, -1000);
    return car;
}

QFRValue RivalCar(bool active, double pos, double x, const char* name)
{
    CInstance* self = GameFixture::Self();
    QFRValue rival = NewEmptyStruct(self, self);
    SetMember(rival, v_active, active);
    SetMember(rival, v_pos, pos);
    SetMember(rival, v_x, x);
    SetMember(rival, v_spr, AssetRef(kAssetSprite, kSprRivalCar));
    SetMember(rival, v_frm, 0);
    SetMember(rival, v_name, Str(name));
    return rival;
}

QFRValue Seg(int i) { return Index(Global(v_segs), i); }
int SegCount() { return int(Call(GameFixture::Self(), GameFixture::Self(), f_array_length, Global(v_segs)).val); }
double Num(const QFRValue& value) { return value.val; }

class RoadFrame : public GameFixture {
protected:
    void SetUp() override
    {
        m_rival = Global(v_rival);
        m_blink = Global(v_blink_on);
    }
    void TearDown() override
    {
        SetGlobal(v_rival, m_rival);
        SetGlobal(v_blink_on, m_blink);
        SetGlobal(v_bg_far_off, 0);
        SetGlobal(v_bg_near_off, 0);
    }

    // Builds the scene's stage, sets its scenery and puts three cars and the rival on the
    // road ahead of the camera. Returns the palette.
    QFRValue Prepare(const Scene& scene)
    {
        Script(tws_Script_track_use_cup, scene.cup);
        FixedRandomize extras(20261213);
        const QFRValue st = Script(tws_Script_track_build, scene.stage);
        const QFRValue th = Script(tws_Script_theme_set, Member(st, v_theme), Member(st, v_water), Member(st, v_feature));
        SetGlobal(v_bg_far_off, 137.5);
        SetGlobal(v_bg_near_off, 289.25);
        SetGlobal(v_blink_on, true);
        const int at = scene.segment;
        struct Placed {
            int ahead;
            double part, off;
            int frm;
            double fade;
            int blink;
        };
        const Placed cars[] = {{5, 0.3, 0.45, 0, 1, 1}, {11, 0.75, -0.5, 2, 1, -1}, {26, 0.5, 0.1, 4, 0.6, 1}};
        for (const Placed& c : cars) {
            const QFRValue car = TrafficCar(200.0 * (at + c.ahead + c.part), c.off, c.frm, c.fade, c.blink);
            Call(Self(), Self(), f_array_push, Member(Seg(at + c.ahead), v_cars), car);
        }
        // A rival record holds its camera's place: its car stands kCarAhead further on.
        SetGlobal(v_rival, RivalCar(true, 200.0 * (at + 8.4) - kCarAhead, -0.2, "RIVAL"));
        return th;
    }

    static double Pos(const Scene& scene) { return 200.0 * scene.segment + 50; }

private:
    QFRValue m_rival, m_blink;
};

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The logs are kept gzipped: the tunnel frames alone make 300 KB of text each.
std::string ReadGz(const std::string& path)
{
    std::string text;
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) return text;
    char block[1 << 16];
    for (int n; (n = gzread(in, block, sizeof block)) > 0;) text.append(block, size_t(n));
    gzclose(in);
    return text;
}

void WriteGz(const std::string& path, const std::string& text)
{
    gzFile out = gzopen(path.c_str(), "wb9");
    if (out == nullptr) return;
    gzwrite(out, text.data(), unsigned(text.size()));
    gzclose(out);
}

const char* OutFolder() { return std::getenv("TW_ROAD_FRAMES_OUT"); }
std::string DataFolder() { return std::string(TW_TEST_DATA) + "/game/road_frames/"; }

TEST_F(RoadFrame, DrawCallsAreTheCommittedLogs)
{
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        const QFRValue th = Prepare(scene);
        FixedClock clock(123456);
        RoadDrawLog log(false);
        Script(tws_Script_road_render, th, Pos(scene), scene.x);
        if (OutFolder() != nullptr) {
            WriteGz(std::string(OutFolder()) + "/" + scene.name + ".log.gz", log.Text());
            continue;
        }
        const std::string want = ReadGz(DataFolder() + scene.name + ".log.gz");
        ASSERT_FALSE(want.empty()) << "no committed log";
        const std::string got = log.Text();
        if (got == want) continue;
        // The first line that differs, rather than two whole logs.
        std::istringstream a(got), b(want);
        std::string la, lb;
        int line = 1;
        while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
        ADD_FAILURE() << "line " << line << ": drawn\n  " << la << "\nlogged\n  " << lb;
    }
}

// The projection pass computes in reals while the segments and points hold plain reals
// where it reads and writes, and goes the whole way from the first that does not: a
// field the frame writes over that holds text beforehand changes nothing drawn.
TEST_F(RoadFrame, AFieldOfAnotherKindBeforeTheFrameDrawsTheSameFrame)
{
    const Scene& scene = kScenes[4];              // the tunnel's window is written too
    struct Case {
        const char* name;
        int ahead;                                // the segment, from the camera's
        bool onPoint;                             // the field is its near point's
        const GameVar* field;
    };
    const Case cases[] = {
        {"a point's depth", 30, true, &v_camz},
        {"a point's screen y", 2, true, &v_sy},
        {"a segment's clip line", 60, false, &v_clip},
        {"a segment's tunnel window", 1, false, &v_txl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFRValue th = Prepare(scene);
        FixedClock clock(123456);
        const auto frame = [&] {
            RoadDrawLog log(false);
            Script(tws_Script_road_render, th, Pos(scene), scene.x);
            return log.Text();
        };
        const std::string plain = frame();
        const QFRValue seg = Seg(scene.segment + c.ahead);
        SetMember(c.onPoint ? Member(seg, v_p1) : seg, *c.field, Str("not yet"));
        const std::string changed = frame();
        EXPECT_TRUE(changed == plain) << "the frames differ";
        EXPECT_EQ(KindOf(Member(c.onPoint ? Member(seg, v_p1) : seg, *c.field)), uint32_t(VALUE_REAL));
    }
}

// Counts the calls of the maths built-ins the frame computes in place, each passed on
// to the built-in.
class CountMaths : public BuiltinHooks<CountMaths> {
public:
    static constexpr std::array<const char*, 2> kNames = {"round", "max"};
    std::array<int, kNames.size()> calls{};

private:
    friend class BuiltinHooks<CountMaths>;
    bool Runs(size_t) const { return true; }
    void Record(size_t index, int, RValue*) { ++calls[index]; }
};

// With a maths built-in replaced, the frame computes through the table, as the
// script's calls do, and draws the same: round for each projected point's three
// screen figures, max for its depth among others.
TEST_F(RoadFrame, AFrameCallsReplacedMathsBuiltInsAsTheScriptDoes)
{
    for (const Scene& scene : {kScenes[0], kScenes[4]}) {
        SCOPED_TRACE(scene.name);
        const QFRValue th = Prepare(scene);
        FixedClock clock(123456);
        const auto frame = [&] {
            RoadDrawLog log(false);
            Script(tws_Script_road_render, th, Pos(scene), scene.x);
            return log.Text();
        };
        const std::string own = frame();
        CountMaths counted;
        EXPECT_TRUE(frame() == own) << "the frames differ";
        EXPECT_GE(counted.calls[0], 3 * 100);
        EXPECT_GE(counted.calls[1], 100);
    }
}

// Takes the water's offset out of the palette at the segment painter's first merge of
// a water colour (line 5 of its frame), which comes after the painter has read the
// water's colours and before it reads the offset; counts the merges from there on.
class DropWaterOffsetOnMerge : public BuiltinHooks<DropWaterOffsetOnMerge> {
public:
    static constexpr std::array<const char*, 1> kNames = {"merge_colour"};
    explicit DropWaterOffsetOnMerge(const QFRValue& palette) : m_palette(palette) {}
    int mergesFromTheDrop = 0;

private:
    friend class BuiltinHooks<DropWaterOffsetOnMerge>;
    bool Runs(size_t) const { return true; }
    void Record(size_t, int, RValue*)
    {
        if (mergesFromTheDrop > 0) {
            ++mergesFromTheDrop;
            return;
        }
        const SQFStackTrace* frame = SQFStackTrace::s_pStart;
        if (frame == nullptr || std::string_view(frame->pName) != "tws_Script_road_draw_segment" || frame->line != 5)
            return;
        mergesFromTheDrop = 1;
        Call(GameFixture::Self(), GameFixture::Self(), f_variable_struct_remove, m_palette, "water_off");
    }
    QFRValue m_palette;
};

// The segment painter reads the palette at its places on the palette's shape, and
// opens it again after code that could run a script: a palette that loses a name to a
// replaced merge_colour in the middle of a segment is read as the member reads read
// it. The water's missing offset raises the script's error on that very segment, after
// the water's two merges; places learnt before the merge would have read the old
// figure there and gone on to the next segment.
TEST_F(RoadFrame, APaletteChangedByAMergeIsReadAgainAfterIt)
{
    const Scene& scene = kScenes[0];              // the coast: water beside the road, fog far off
    const QFRValue th = Prepare(scene);
    FixedClock clock(123456);
    ErrorCapture errors;
    DropWaterOffsetOnMerge drop(th);
    const std::string report = errors.During([&] {
        RoadDrawLog log(false);
        Script(tws_Script_road_render, th, Pos(scene), scene.x);
    });
    EXPECT_EQ(drop.mergesFromTheDrop, 2);
    EXPECT_NE(report.find("Unable to get variable water_off"), std::string::npos) << report;
}

// A segment without roadside sprites still has its fog read and faded as the script
// does: a fog of another kind from the table raises the script's error there.
TEST_F(RoadFrame, ATextFogOnASegmentWithoutSpritesRaisesTheScriptsError)
{
    const Scene& scene = kScenes[0];
    const QFRValue th = Prepare(scene);
    FixedClock clock(123456);
    // The nearest segment ahead with no roadside sprites.
    int ahead = 1;
    while (ahead < 240 && Num(Call(Self(), Self(), f_array_length, Member(Seg(scene.segment + ahead), v_sprites))) != 0)
        ++ahead;
    ASSERT_LT(ahead, 240);
    QFRValue& lut = Global(v_fog_lut);
    const QFRValue saved = Index(lut, ahead);
    SetIndex(lut, ahead, Str("thick"));
    ErrorCapture errors;
    const std::string report = errors.During([&] {
        RoadDrawLog log(false);
        Script(tws_Script_road_render, th, Pos(scene), scene.x);
    });
    SetIndex(lut, ahead, saved);
    EXPECT_EQ(KindOf(Member(Seg(scene.segment + ahead), v_fog)), uint32_t(VALUE_STRING));
    EXPECT_NE(report.find("unable to convert string \"thick\" to number"), std::string::npos) << report;
}

// The red, green and blue bytes of a PNG's pixels.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
Picture ReadPng(const std::string& path)
{
    const Png png = DecodePng(ReadFile(path));
    Picture picture;
    if (!png.ok) return picture;
    picture.width = png.width;
    picture.height = png.height;
    for (size_t i = 0; i < png.rgba.size(); i += 4) picture.rgb.insert(picture.rgb.end(), &png.rgba[i], &png.rgba[i + 3]);
    return picture;
}

TEST_F(RoadFrame, MesaDrawsWhatPillowRasterisesFromTheLog)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: nothing is drawn";
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        const QFRValue th = Prepare(scene);
        FixedClock clock(123456);
        const QFRValue surface = Call(Self(), Self(), f_surface_create, 320, 224);
        Call(Self(), Self(), f_surface_set_target, surface);
        Call(Self(), Self(), f_draw_clear, 0);
        Script(tws_Script_road_render, th, Pos(scene), scene.x);
        Call(Self(), Self(), f_surface_reset_target);
        const std::string file = std::string("road_") + scene.name + ".png";
        Call(Self(), Self(), f_surface_save, surface, Str(file.c_str()));
        Call(Self(), Self(), f_surface_free, surface);
        const std::string drawnPath = SaveArea() + "/" + file;
        if (OutFolder() != nullptr) {
            std::ofstream(std::string(OutFolder()) + "/" + scene.name + "_mesa.png", std::ios::binary)
                << ReadFile(drawnPath);
            continue;
        }
        const Picture got = ReadPng(drawnPath), want = ReadPng(DataFolder() + scene.name + ".png");
        ASSERT_EQ(got.width, 320);
        ASSERT_EQ(got.height, 224);
        ASSERT_EQ(want.width, 320);
        ASSERT_EQ(want.height, 224);
        // Edges of shapes and scaled sprites may fall on either side of a pixel's centre;
        // anything else must agree.
        long off = 0;
        double sum = 0;
        for (size_t i = 0; i < got.rgb.size(); i += 3) {
            int worst = 0;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(got.rgb[i + c]) - int(want.rgb[i + c]));
                worst = std::max(worst, d);
                sum += d;
            }
            if (worst > 48) ++off;
        }
        const double pixels = 320.0 * 224.0;
        EXPECT_LT(off / pixels, 0.005) << off << " pixels differ; drawn: " << drawnPath;
        EXPECT_LT(sum / (pixels * 3), 0.5) << drawnPath;
    }
}

// The frame's strips, lerps and projections of plain numbers go to the built-ins'
// direct entries, and through the table only while a hook stands in for a built-in:
// both ways draw the very same pixels.
TEST_F(RoadFrame, DirectEntriesDrawWhatTheTableDraws)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: nothing is drawn";
    const Scene& scene = kScenes[0];
    const QFRValue th = Prepare(scene);
    FixedClock clock(123456);
    const auto draw = [&](const char* file) {
        const QFRValue surface = Call(Self(), Self(), f_surface_create, 320, 224);
        Call(Self(), Self(), f_surface_set_target, surface);
        Call(Self(), Self(), f_draw_clear, 0);
        Script(tws_Script_road_render, th, Pos(scene), scene.x);
        Call(Self(), Self(), f_surface_reset_target);
        Call(Self(), Self(), f_surface_save, surface, Str(file));
        Call(Self(), Self(), f_surface_free, surface);
        return ReadPng(SaveArea() + "/" + file);
    };
    const Picture direct = draw("road_direct.png");
    long calls = 0;
    Picture table;
    {
        const RoadDrawLog log(true, false);
        table = draw("road_table.png");
        calls = log.Calls();
    }
    ASSERT_EQ(direct.width, 320);
    ASSERT_GT(calls, 1000) << "the hooked frame's built-ins went through the table";
    EXPECT_TRUE(direct.rgb == table.rgb);
}

TEST_F(RoadFrame, WritesTheSegmentsCarsAndRivalForTheRestOfTheFrame)
{
    const Scene& scene = kScenes[0];
    const QFRValue th = Prepare(scene);
    RoadDrawLog log(false);
    Script(tws_Script_road_render, th, Pos(scene), scene.x);
    // The rival's car 8.4 segments ahead is drawn on its segment, and its place is kept.
    EXPECT_EQ(Num(Global(v_rival_seg)), scene.segment + 8);
    EXPECT_GT(Num(Global(v_rival_sx)), 0);
    EXPECT_GT(Num(Global(v_rival_scale)), 0);
    // The first car drawn ahead has its screen place; its top lies above its bottom.
    const QFRValue car = Index(Member(Seg(scene.segment + 5), v_cars), 0);
    EXPECT_GT(Num(Member(car, v_sx)), 0);
    EXPECT_GT(Num(Member(car, v_sy)), 0);
    EXPECT_LT(Num(Member(car, v_sy)), 224);
    // Fog by distance; the nearest segment's clip line is the bottom of the surface and
    // farther ones only rise.
    double clip = 1e9;
    for (int n = 0; n < 240; ++n) {
        const QFRValue seg = Seg(scene.segment + n);
        EXPECT_DOUBLE_EQ(Num(Member(seg, v_fog)), 1 - std::exp(-4.2 * (n / 240.0) * (n / 240.0))) << n;
        EXPECT_LE(Num(Member(seg, v_clip)), clip) << n;
        clip = Num(Member(seg, v_clip));
        EXPECT_EQ(Num(Member(seg, v_tclip)), -16000);
    }
    EXPECT_EQ(Num(Member(Seg(scene.segment), v_clip)), 224);

    // Without an active rival nothing of it is drawn and the globals say so.
    // Nor with the empty record the boot leaves until a race makes the rival.
    for (const QFRValue& rival : {RivalCar(false, 200.0 * (scene.segment + 8.4), 0, ""), NewEmptyStruct(Self(), Self())}) {
        SetGlobal(v_rival_sx, 5);
        SetGlobal(v_rival, rival);
        Script(tws_Script_road_render, th, Pos(scene), scene.x);
        EXPECT_EQ(Num(Global(v_rival_seg)), -1);
        EXPECT_EQ(Num(Global(v_rival_sx)), -1);
    }
}

// A background layer whose palette names no sprite is the script's error (the height
// it reads reports it); where the report returns, that layer is left out and the other
// is still tiled across the surface.
TEST_F(RoadFrame, ALayerNamingNoSpriteIsReportedAndLeftOut)
{
    const QFRValue th = Prepare(kScenes[0]);
    const QFRValue nearLayer = Member(th, v_bg_near);
    SetMember(th, v_bg_far, -1);
    {
        ErrorCapture errors;
        RoadDrawLog raised(false);
        EXPECT_FALSE(errors.During([&] { Script(tws_Script_road_draw_background, th, 0, 0, 112); }).empty());
    }
    RoadDrawLog log(false);
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { Script(tws_Script_road_draw_background, th, 0, 0, 112); }));
    int far = 0, near = 0;
    const std::string nearLine = "draw_sprite " + std::to_string(RefIndex(nearLayer)) + " ";
    for (const std::string& line : log.Lines()) {
        far += line.rfind("draw_sprite -1 ", 0) == 0;
        near += line.rfind(nearLine, 0) == 0;
    }
    EXPECT_EQ(far, 0) << log.Text();
    EXPECT_GT(near, 0) << log.Text();
}

// The sun's discs are drawn at circle precision 16, which stays in force after the
// frame whatever it was before: the portal's signs are drawn with it, setting none.
TEST_F(RoadFrame, LeavesTheCirclePrecisionAtTheSuns)
{
    const Scene& scene = kScenes[4];
    const QFRValue th = Prepare(scene);
    for (int precision : {24, 8, 64}) {
        Call(Self(), Self(), f_draw_set_circle_precision, precision);
        int sets = 0;
        {
            RoadDrawLog log;
            Script(tws_Script_road_render, th, Pos(scene) + 1600, scene.x);
            for (const std::string& line : log.Lines()) {
                if (line.rfind("draw_set_circle_precision", 0) != 0) continue;
                EXPECT_EQ(line, "draw_set_circle_precision 16");
                ++sets;
            }
        }
        EXPECT_EQ(sets, 1) << "the sun's, and no other";
        EXPECT_EQ(Num(Call(Self(), Self(), f_draw_get_circle_precision)), 16);
    }
    Call(Self(), Self(), f_draw_set_circle_precision, 24);
}

// At the end of the road the passes stop at the last segment.
TEST_F(RoadFrame, StopsAtTheEndOfTheRoad)
{
    const Scene& scene = kScenes[0];
    const QFRValue th = Prepare(scene);
    const int count = SegCount();
    // Marks the first segments, which a wrapping frame would reach.
    for (int i = 0; i < 5; ++i) SetMember(Seg(i), v_fog, -1);
    RoadDrawLog log(false);
    Script(tws_Script_road_render, th, 200.0 * (count - 3) + 10, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Num(Member(Seg(i), v_fog)), -1) << i;
    EXPECT_EQ(Num(Member(Seg(count - 1), v_fog)), 1 - std::exp(-4.2 * (2 / 240.0) * (2 / 240.0)));
}

// Over a steep crest the road nearer than the crest covers the whole surface: the
// clip line of everything beyond reaches the top or above, and what stands there is
// hidden (read by draw_scaled, such a line would set no limit and draw it over the
// road). A hidden extra drawn wide enough is spotted whether or not any of it was
// left on screen: beyond the crest, and off the side.
TEST_F(RoadFrame, BeyondASteepCrestNothingStandingIsDrawn)
{
    // Extras are spotted only in the race room; its steps do not run here.
    const auto goTo = [](int room) {
        Call(Self(), Self(), f_room_goto, AssetRef(kAssetRoom, room));
        for (int i = 0; i < 20 && Current_Room != room; ++i) {
            Shell_HandleEvents();
            timerFunc();
        }
        ASSERT_EQ(Current_Room, room);
    };
    goTo(kRoomRace);
    const QFRValue th = Prepare(kScenes[0]);
    Script(tws_Script_road_reset);
    SetGlobal(v_build_water, 0);
    for (int i = 0; i < 3; ++i) Script(tws_Script_road_add_segment, 0, 0);
    for (int i = 1; i <= 7; ++i) Script(tws_Script_road_add_segment, 0, 600.0 * i);
    for (int i = 0; i < 60; ++i) Script(tws_Script_road_add_segment, 0, 4200);
    // The same sprite, as extras 1 and 2, before the crest and beyond it; as extra 3
    // before the crest but far off the right of the surface.
    Script(tws_Script_road_add_sprite, 6, 24, 0, 0.5, 1, 1);
    Script(tws_Script_road_add_sprite, 30, 24, 0, 0.5, 1, 2);
    Script(tws_Script_road_add_sprite, 6, 24, 0, 30, 1, 3);
    SetGlobal(v_rival, RivalCar(false, 0, 0, ""));
    const std::string ini = SaveArea() + "/pelmont.ini", kept = ini + ".road_frame";
    const bool hadIni = std::filesystem::exists(ini);
    if (hadIni) std::filesystem::copy_file(ini, kept, std::filesystem::copy_options::overwrite_existing);
    for (int e : {1, 2, 3}) SetIndex(Global(v_eggs_seen), QFRValue(e), QFRValue(false));
    RoadDrawLog log(false);
    Script(tws_Script_road_render, th, 50, 0);
    EXPECT_LE(Num(Member(Seg(30), v_clip)), 0);
    int sprites = 0;
    for (const std::string& line : log.Lines()) sprites += line.rfind("draw_sprite_part_ext 24 ", 0) == 0;
    EXPECT_EQ(sprites, 1) << "the extra in view alone\n" << log.Text();
    EXPECT_TRUE(bool(Index(Global(v_eggs_seen), QFRValue(1)))) << "the extra in view";
    EXPECT_TRUE(bool(Index(Global(v_eggs_seen), QFRValue(2)))) << "the extra beyond the crest";
    EXPECT_TRUE(bool(Index(Global(v_eggs_seen), QFRValue(3)))) << "the extra off the surface";
    for (int e : {1, 2, 3}) SetIndex(Global(v_eggs_seen), QFRValue(e), QFRValue(false));
    if (hadIni) std::filesystem::rename(kept, ini);
    else std::filesystem::remove(ini);
    goTo(kRoomTitle);
}

// The background's horizon rides with the gradient of the road under the camera, up
// when it climbs, by 90 pixels per unit of gradient and at most 26 either way.
TEST_F(RoadFrame, TheHorizonFollowsTheGradientUnderTheCamera)
{
    const QFRValue th = Prepare(kScenes[0]);
    SetGlobal(v_rival, RivalCar(false, 0, 0, ""));
    struct Case {
        double gradient, horizon;
    };
    const Case cases[] = {{0, 112}, {0.1, 103}, {-0.1, 121}, {26 / 90.0, 86}, {1, 86}, {-26 / 90.0, 138}, {-1, 138}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gradient);
        Script(tws_Script_road_reset);
        for (int i = 0; i < 20; ++i) Script(tws_Script_road_add_segment, 0, 200 * c.gradient * (i + 1));
        RoadDrawLog log(false);
        Script(tws_Script_road_render, th, 250, 0);
        // The seventh call is the ground, from the horizon down.
        double horizon = 0;
        ASSERT_EQ(std::sscanf(log.Lines().at(6).c_str(), "draw_rectangle_colour 0 %lf 320 224", &horizon), 1)
            << log.Lines().at(6);
        EXPECT_NEAR(horizon, c.horizon, 1e-6);
    }
}

// A tunnel that goes on past the drawn range is closed by a dark band at its far end;
// one that ends on the last segment drawn shows its exit. Far inside, the tunnel's own
// colours fade to the same darkness, so the two frames are told apart by their count
// of fully dark vertices: the band's four.
TEST_F(RoadFrame, ATunnelBeyondTheDrawnRangeEndsInDarkness)
{
    const QFRValue th = Prepare(kScenes[0]);
    SetGlobal(v_rival, RivalCar(false, 0, 0, ""));
    auto darkVertices = [&](int tunnelEnd) {
        Script(tws_Script_road_reset);
        for (int i = 0; i < 300; ++i) Script(tws_Script_road_add_segment, 0, 0);
        for (int i = 10; i < tunnelEnd; ++i) SetMember(Seg(i), v_tunnel, i == 10 ? 2 : 1);
        RoadDrawLog log(false);
        Script(tws_Script_road_render, th, 50, 0);
        int dark = 0;
        for (const std::string& line : log.Lines())
            dark += line.rfind("draw_vertex_colour ", 0) == 0 && line.find(" 1051658 1") != std::string::npos;
        return dark;
    };
    // The camera on segment 0 draws segments 0 to 239.
    EXPECT_EQ(darkVertices(300) - darkVertices(240), 4);
}

// Traffic cars: a turn signal only while the blink phase is on and the car is fully
// faded in; tail lights only inside tunnels.
TEST_F(RoadFrame, TrafficCarsSignalAndShowTailLightsByTheRules)
{
    const QFRValue th = Prepare(kScenes[0]);
    SetGlobal(v_rival, RivalCar(false, 0, 0, ""));
    struct Case {
        const char* what;
        int tunnel;
        double fade;
        int blinkDir;
        bool blinkOn;
        int signals, tailLights;
    };
    const Case cases[] = {
        {"signalling right", 0, 1, 1, true, 1, 0},
        {"signalling left", 0, 1, -1, true, 1, 0},
        {"blink phase off", 0, 1, 1, false, 0, 0},
        {"fading in", 0, 0.99, 1, true, 0, 0},
        {"no signal", 0, 1, 0, true, 0, 0},
        {"in a tunnel", 1, 1, 0, true, 0, 2},
        {"in a tunnel, fading in", 1, 0.5, 1, true, 0, 2},
    };
    // Each car as a struct given its fields one by one and as the race's traffic_car
    // record: the record's fields lie on its constructor's shape, where the frame reads
    // and writes them in place. Both draw the same and are given the same place.
    using MakeCar = QFRValue (*)(double, double, int, double, int);
    for (const Case& c : cases) {
        std::string drawn[2];
        double place[2][2] = {};
        int made = 0;
        for (const MakeCar make : {MakeCar(TrafficCar), MakeCar(RaceTrafficCar)}) {
            SCOPED_TRACE(testing::Message() << c.what << (make == TrafficCar ? "" : ", a traffic_car record"));
            Script(tws_Script_road_reset);
            for (int i = 0; i < 60; ++i) Script(tws_Script_road_add_segment, 0, 0);
            for (int i = 5; i < 60; ++i) SetMember(Seg(i), v_tunnel, c.tunnel == 0 ? 0 : i == 5 ? 2 : 1);
            const QFRValue car = make(200.0 * 8.5, 0.2, 0, c.fade, c.blinkDir);
            Call(Self(), Self(), f_array_push, Member(Seg(8), v_cars), car);
            SetGlobal(v_blink_on, c.blinkOn);
            RoadDrawLog log(false);
            Script(tws_Script_road_render, th, 50, 0);
            int signals = 0, tailLights = 0;
            for (const std::string& line : log.Lines()) {
                signals += line.rfind("draw_sprite_part_ext 22 ", 0) == 0;
                tailLights += line.rfind("draw_rectangle_colour ", 0) == 0 && line.find(" 3162367 3162367 ") != std::string::npos;
            }
            EXPECT_EQ(signals, c.signals);
            EXPECT_EQ(tailLights, c.tailLights);
            // The car's screen place: its centre right of the centre line, its top below the
            // horizon (the car is lower than the camera) and above its segment's near edge.
            EXPECT_GT(Num(Member(car, v_sx)), 160);
            EXPECT_GT(Num(Member(car, v_sy)), 112);
            EXPECT_LT(Num(Member(car, v_sy)), Num(Member(Member(Seg(8), v_p1), v_sy)));
            drawn[made] = log.Text();
            place[made][0] = Num(Member(car, v_sx));
            place[made][1] = Num(Member(car, v_sy));
            ++made;
        }
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(drawn[0] == drawn[1]) << "the two cars were drawn differently";
        EXPECT_EQ(place[0][0], place[1][0]);
        EXPECT_EQ(place[0][1], place[1][1]);
    }
}

// The camera driven along a stage at 305 km/h (12000 units a second: one segment a
// frame) with the rival keeping pace just ahead: every frame the road under the camera
// is drawn from the bottom of the surface, the farthest segment reached is 239 ahead,
// and the rival is found and drawn on its segment. With TW_ROAD_FRAMES_OUT set, every
// 40th frame is saved there as a picture.
TEST_F(RoadFrame, DrivesAlongAStageAtRacingSpeed)
{
    const Scene& scene = kScenes[1];
    const QFRValue th = Prepare(scene);
    const double speed = 12000.0 / 60;
    for (int frame = 0; frame < 200; ++frame) {
        const double pos = 200.0 * 600 + speed * frame;
        const QFRValue rival = RivalCar(true, pos + 1500 - kCarAhead, 0.3, "");
        SetGlobal(v_rival, rival);
        const bool save = OutFolder() != nullptr && frame % 40 == 0 && g_GraphicsInitialised;
        QFRValue surface;
        if (save) {
            surface = Call(Self(), Self(), f_surface_create, 320, 224);
            Call(Self(), Self(), f_surface_set_target, surface);
        }
        {
            RoadDrawLog log(save);
            Script(tws_Script_road_render, th, pos, std::sin(frame / 30.0) * 0.6);
        }
        if (save) {
            Call(Self(), Self(), f_surface_reset_target);
            const std::string file = "road_drive_" + std::to_string(frame) + ".png";
            Call(Self(), Self(), f_surface_save, surface, Str(file.c_str()));
            Call(Self(), Self(), f_surface_free, surface);
            std::ofstream(std::string(OutFolder()) + "/" + file, std::ios::binary) << ReadFile(SaveArea() + "/" + file);
        }
        const int base = int(pos / 200);
        ASSERT_EQ(Num(Member(Seg(base), v_clip)), 224) << frame;
        ASSERT_EQ(Num(Member(Seg(base + 239), v_fog)), Num(Index(Global(v_fog_lut), 239))) << frame;
        ASSERT_EQ(Num(Global(v_rival_seg)), std::floor((pos + 1500) / 200)) << frame;
        ASSERT_NE(Num(Global(v_rival_sx)), -1) << frame;
    }
}

}  // namespace
