// The road's projection and its sprite painter in the booted game: world points against
// the worked projections of the road's design (a point 2200 units right of and 1400 below
// the camera, 1000 and 2000 units ahead), and draw_scaled's crops against its worked
// crops of a 40 x 60 sprite, read from the recorded draw_sprite_part_ext call. A clip
// line at or above the surface's top hides everything below it: nearer road covers the
// whole screen there.
#include <gtest/gtest.h>

#include <cstdio>

#include <memory>
#include <string>

#include "game_fixture.h"
#include "gfx/gl_device.h"
#include "road/road.h"
#include "road/road_project.h"
#include "script/code_function.h"
#include "road_draw_log.h"

DECLARE_SCRIPT(tws_Script_segment_point);

namespace {

GameFunc f_sprite_get_width{"sprite_get_width"}, f_sprite_get_height{"sprite_get_height"},
    f_surface_create{"surface_create"}, f_surface_free{"surface_free"},
    f_sprite_create_from_surface{"sprite_create_from_surface"}, f_sprite_delete{"sprite_delete"};
// A segment point as the road makes it, by its own constructor.
const LiteralConstructor kSegmentPoint{tws_Script_segment_point};
GameVar v_wx{"wx"}, v_wy{"wy"}, v_wz{"wz"}, v_sx{"sx"}, v_sy{"sy"}, v_sw{"sw"}, v_scale{"scale"}, v_camz{"camz"};

class RoadPaint : public GameFixture {};

TEST_F(RoadPaint, PointsProjectAsTheWorkedExamples)
{
    struct Case {
        double wx, wy, wz, camX, camY, camZ;
        double camz, scale, sx, sy, sw;
    };
    const double depth = 0.8390996311772801;
    // scale -1 means depth / camz.
    const Case cases[] = {
        {2200, 0, 1000, 0, 1400, 0, 1000, -1, 455, 244, 295},
        {2200, 0, 2000, 0, 1400, 0, 2000, -1, 308, 178, 148},
        // The camera's own distance and behind it count as one unit ahead.
        {0, 0, 500, 0, 1400, 500, 1, depth, 160, 131683, 295363},
        {0, 0, 400, 0, 1400, 500, 1, depth, 160, 131683, 295363},
        // Seen from one road half-width to the right, 200 units ahead: the centre line
        // lies to the left; a point level with the camera projects onto the centre line.
        {0, 1400, 200, 2200, 1400, 0, 200, -1, -1317, 112, 1477},
    };
    // Each as the road makes it (reals on a segment point), with the camera as int32
    // values, on a struct of another shape, and on a segment point whose projected
    // fields hold texts, written over where they lie: the figures are the same.
    enum Form { kReals, kInt32Camera, kOtherShape, kTextFields };
    for (const Form form : {kReals, kInt32Camera, kOtherShape, kTextFields}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "form " << int(form) << ", wz " << c.wz);
            QFRValue p = New(Self(), Self(), kSegmentPoint, c.wx, c.wy, c.wz);
            if (form == kOtherShape) {
                p = NewEmptyStruct(Self(), Self());
                SetMember(p, v_wz, c.wz);
                SetMember(p, v_wx, c.wx);
                SetMember(p, v_wy, c.wy);
            }
            if (form == kTextFields) {
                SetMember(p, v_scale, Str("near"));
                SetMember(p, v_sy, Str("far"));
            }
            const auto camera = [form](double figure) {
                return form == kInt32Camera ? QFRValue(int(figure), false, false) : QFRValue(figure);
            };
            Script(tws_Script_road_project, p, camera(c.camX), camera(c.camY), camera(c.camZ));
            EXPECT_EQ(Member(p, v_camz).val, c.camz);
            EXPECT_DOUBLE_EQ(Member(p, v_scale).val, c.scale < 0 ? depth / c.camz : c.scale);
            EXPECT_EQ(Member(p, v_sx).val, c.sx);
            EXPECT_EQ(Member(p, v_sy).val, c.sy);
            EXPECT_EQ(Member(p, v_sw).val, c.sw);
        }
    }
}

// The worked crops are of a 40 x 60 frame: one is made for the test from a surface.
TEST_F(RoadPaint, SpritesAreCroppedAsTheWorkedExamples)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: no sprite can be made";
    const QFRValue surface = Call(Self(), Self(), f_surface_create, 40, 60);
    const QFRValue spr =
        Call(Self(), Self(), f_sprite_create_from_surface, surface, 0, 0, 40, 60, false, false, 0, 0);
    Call(Self(), Self(), f_surface_free, surface);
    ASSERT_EQ(Call(Self(), Self(), f_sprite_get_width, spr).val, 40);
    ASSERT_EQ(Call(Self(), Self(), f_sprite_get_height, spr).val, 60);
    struct Case {
        const char* what;
        double scale, x, clip, alpha, top, left, right;
        bool drawn;
        double sl = 0, st = 0, w = 0, h = 0, x0 = 0, y0 = 0;  // the part of the frame drawn, and where
    };
    const double none = 16000;
    // Anchored at the bottom centre (x, 150): at scale 0.5 the frame covers 20 x 30
    // pixels from (x - 10, 120).
    const Case cases[] = {
        {"bottom cut at 140", 0.5, 100, 140, 1, -none, -none, none, true, 0, 0, 40, 40, 90, 120},
        {"no cut above the bottom", 0.5, 100, 224, 1, -none, -none, none, true, 0, 0, 40, 60, 90, 120},
        {"clip at its top edge", 0.5, 100, 120, 1, -none, -none, none, false},
        {"clip above its top edge", 0.5, 100, 100, 1, -none, -none, none, false},
        {"transparent", 0.5, 100, 224, 0, -none, -none, none, false},
        {"window 95 to 105", 0.5, 100, 224, 1, -none, 95, 105, true, 10, 0, 20, 60, 95, 120},
        {"window top 135", 0.5, 100, 224, 1, 135, -none, none, true, 0, 30, 40, 30, 90, 135},
        // A clip line at 0 or above the surface sets no bottom limit.
        {"clip line at 0", 0.5, 100, 0, 1, -none, -none, none, true, 0, 0, 40, 60, 90, 120},
        {"clip line above the surface", 0.5, 100, -40, 1, -none, -none, none, true, 0, 0, 40, 60, 90, 120},
        {"narrower than a pixel", 0.02, 100, 224, 1, -none, -none, none, false},
        {"left edge at 320", 0.5, 330, 224, 1, -none, -none, none, true, 0, 0, 40, 60, 320, 120},
        {"left edge at 320.5", 0.5, 330.5, 224, 1, -none, -none, none, false},
        {"right edge at 0", 0.5, -10, 224, 1, -none, -none, none, true, 0, 0, 40, 60, -20, 120},
        {"right edge left of 0", 0.5, -10.5, 224, 1, -none, -none, none, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RoadDrawLog log(false);
        const QFRValue drawn =
            Script(tws_Script_draw_scaled, spr, 0, c.scale, c.x, 150, -0.5, -1, c.clip, c.alpha, c.top, c.left, c.right);
        EXPECT_TRUE(IsUndefined(drawn)) << "draw_scaled has no result";
        if (!c.drawn) {
            EXPECT_TRUE(log.Lines().empty()) << log.Text();
            continue;
        }
        ASSERT_EQ(log.Lines().size(), 1u);
        double part[12] = {};
        ASSERT_EQ(std::sscanf(log.Lines()[0].c_str(),
                              "draw_sprite_part_ext %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf %lf", &part[0],
                              &part[1], &part[2], &part[3], &part[4], &part[5], &part[6], &part[7], &part[8], &part[9],
                              &part[10], &part[11]),
                  12)
            << log.Lines()[0];
        const double want[12] = {0, 0, c.sl, c.st, c.w, c.h, c.x0, c.y0, c.scale, c.scale, 0xFFFFFF, c.alpha};
        for (int i = 2; i < 12; ++i) EXPECT_NEAR(part[i], want[i], 1e-9) << "argument " << i;
    }
    Call(Self(), Self(), f_sprite_delete, spr);
}

// While one lives, the built-in `name` answers `figure` whatever it is asked, as a
// game's own replacement of it would.
class SizeAnswers {
public:
    SizeAnswers(const char* name, double figure) : m_name(name)
    {
        s_figure = figure;
        int id = -1;
        if (!Code_Function_Find(name, &id)) return;
        const char* found = nullptr;
        int arguments = 0;
        Code_Function_GET_the_function(id, &found, &m_saved, &arguments);
        Function_Replace(name, &Answer);
    }
    ~SizeAnswers()
    {
        if (m_saved != nullptr) Function_Replace(m_name, m_saved);
    }
    SizeAnswers(const SizeAnswers&) = delete;
    SizeAnswers& operator=(const SizeAnswers&) = delete;

private:
    static void Answer(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, s_figure); }
    static inline double s_figure = 0;
    const char* m_name;
    TRoutine m_saved = nullptr;
};

// draw_scaled sizes the frame by sprite_get_width and sprite_get_height, called from the
// script and from the road's sprite pass in reals alike: a game that replaced either
// built-in has its answer used, and a sprite given by its index as a number is sized as
// its reference is.
TEST_F(RoadPaint, SpritesAreSizedByTheSizeBuiltins)
{
    RoadDrawLog log(false);
    // The 6 x 6 signal light at scale 2 anchored at its centre, (160, 112).
    const QFRValue ref = AssetRef(kAssetSprite, kSprTurnSignal);
    struct Case {
        const char* what;
        const char* replaced;                    // the built-in replaced, or none
        double figure;                           // its answer
        bool byNumber;                           // the sprite given as its index
        const char* part;                        // the recorded draw_sprite_part_ext
    };
    const Case cases[] = {
        {"the sprite's own size", nullptr, 0, false, "draw_sprite_part_ext 22 0 0 0 6 6 154 106 2 2 16777215 1"},
        {"a width of 10", "sprite_get_width", 10, false, "draw_sprite_part_ext 22 0 0 0 10 6 150 106 2 2 16777215 1"},
        {"a height of 4", "sprite_get_height", 4, false, "draw_sprite_part_ext 22 0 0 0 6 4 154 108 2 2 16777215 1"},
        {"by its index", nullptr, 0, true, "draw_sprite_part_ext 22 0 0 0 6 6 154 106 2 2 16777215 1"},
    };
    const double none = 16000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<SizeAnswers> answers;
        if (c.replaced != nullptr) answers = std::make_unique<SizeAnswers>(c.replaced, c.figure);
        const QFRValue spr = c.byNumber ? QFRValue(double(kSprTurnSignal)) : ref;
        log.Clear();
        Script(tws_Script_draw_scaled, spr, 0, 2, 160, 112, -0.5, -0.5, 224);
        EXPECT_TRUE(DrawScaledOfReals(Self(), Self(), spr, 0, 2, 160, 112, -0.5, -0.5, 224, 1, -none, -none, none));
        ASSERT_EQ(log.Lines().size(), 2u);
        EXPECT_EQ(log.Lines()[0], c.part);
        EXPECT_EQ(log.Lines()[1], c.part);
    }
}

// The defaults of the last four arguments clip nothing and draw opaque.
TEST_F(RoadPaint, LeftOffWindowAndAlphaClipNothing)
{
    RoadDrawLog log(false);
    const QFRValue spr = AssetRef(kAssetSprite, kSprTurnSignal);
    Script(tws_Script_draw_scaled, spr, 0, 2, 160, 112, -0.5, -0.5, 224);
    // The same with the place and clip line as int32 values.
    const auto int32 = [](int n) { return QFRValue(n, false, false); };
    Script(tws_Script_draw_scaled, spr, 0, 2, int32(160), int32(112), -0.5, -0.5, int32(224));
    ASSERT_EQ(log.Lines().size(), 2u);
    EXPECT_EQ(log.Lines()[0], "draw_sprite_part_ext 22 0 0 0 6 6 154 106 2 2 16777215 1");
    EXPECT_EQ(log.Lines()[1], log.Lines()[0]);
}

}  // namespace
