// Both debug views on Mesa: the library's view of a small world (shapes, joints)
// and one instance's shapes and joints, drawn into a 320 x 224 target and compared
// with the committed picture (TW_UPDATE_GOLDEN=1 rewrites it); a few pixels whose
// places follow from the geometry are checked exactly, and the drawing colour is
// left as the script had it.
#include <gtest/gtest.h>

#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drawbuiltins/draw_builtin_call.h"
#include "draw/draw_state.h"
#include "gfx/batch_gl_context.h"
#include "core/rvalue_convert.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "draw/sprite.h"
#include "support/output_capture.h"
#include "support/png_decode.h"
#include "support/room_support.h"
#include "world/physics_builtins.h"
#include "world/physics_debug_render.h"
#include "world/physics_object.h"
#include "world/physics_world.h"
#include "support/suite_paths.h"

namespace {

constexpr int kW = 320, kH = 224;

class PhysicsDebugDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        RegisterDrawingRows();
        int id = -1;
        if (!Code_Function_Find("physics_world_create", &id)) InitPhysicsFunctions();
        MakeGlobalRoot();
        StartDrawing();
        StartPixelTarget(kW, kH);
        Draw_Alpha = 255;
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            Graphics::Flush();
            _DestroyBlankTexture();
            FreeEveryObject();
        }
        g_CoordFixScaleX = g_CoordFixScaleY = 1.0f;
        g_GLCoordFixScaleY = 1.0f;
        GLBatch::TearDown();
    }

    // The target's pixels, top row first (a drawing target's rows run with room y),
    // as R, G, B bytes and an opaque alpha.
    static std::vector<uint8_t> ReadBack()
    {
        Graphics::Flush();
        std::vector<uint8_t> rows(size_t(kW) * kH * 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        for (size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;
        return rows;
    }
    static uint32_t At(const std::vector<uint8_t>& rgba, int x, int y)
    {
        const uint8_t* p = &rgba[(size_t(y) * kW + x) * 4];
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    }
};

CInstance* BodyAt(CPhysicsWorld* world, float x, float y, CPhysicsFixture* f, int id)
{
    CInstance* inst = new CInstance(x, y, id, -1, false);
    world->CreateBody(f, inst, 0.0f, 0.0f, false);
    return inst;
}

TEST_F(PhysicsDebugDraw, BothViewsMatchTheCommittedPicture)
{
    TestRoom room;
    const float s = 0.1f;
    CPhysicsWorld* world = new CPhysicsWorld(s, 60);
    Run_Room->m_pPhysicsWorld = world;
    CPhysicsFixture* box = CPhysicsFixtureFactory::CreateFixture();
    box->SetBoxShape(100 * s, 10 * s);
    CPhysicsFixture* ball = CPhysicsFixtureFactory::CreateFixture();
    ball->SetCircleShape(20 * s);
    ball->m_density = 1.0f;
    CPhysicsFixture* poly = CPhysicsFixtureFactory::CreateFixture();
    poly->SetPolygonShape();
    for (int i = 0; i < 20; ++i) {
        const double a = 2.0 * M_PI * i / 20;
        poly->AddShapePoint(float(40 * std::cos(a)) * s, float(40 * std::sin(a)) * s);
    }
    poly->m_density = 1.0f;
    CInstance* floor = BodyAt(world, 120, 190, box, 100001);
    CInstance* bob = BodyAt(world, 80, 90, ball, 100002);
    CInstance* wheel = BodyAt(world, 250, 110, poly, 100003);
    bob->m_pPhysicsObject->m_pBody->SetAwake(false);   // a sleeping body in the library's own colour
    world->CreateRevoluteJoint(floor->m_pPhysicsObject, bob->m_pPhysicsObject, 80, 140, 0, 0, false, 0, 0, false, false);
    world->CreateDistanceJoint(floor->m_pPhysicsObject, wheel->m_pPhysicsObject, 200, 190, 250, 110, false);
    for (int id : {box->m_id, ball->m_id, poly->m_id}) CPhysicsFixtureFactory::DestroyFixture(id);

    QFTWS_draw_set_colour(0x00FFFF);
    Call("physics_world_draw_debug", {R(1 | 2)});
    EXPECT_EQ(GR_Draw_Get_Color() & 0xFFFFFFu, 0x00FFFFu) << "the script's colour is put back";
    // The instance's own view in the script's colour: shapes, then its joints.
    CallOn(bob, "physics_draw_debug", {});
    CallOn(wheel, "physics_draw_debug", {});
    EXPECT_EQ(GR_Draw_Get_Color() & 0xFFFFFFu, 0x00FFFFu);
    const std::vector<uint8_t> picture = ReadBack();

    // The revolute joint's cross of the instance view, yellow, at (80, 140) ± 2.
    EXPECT_EQ(At(picture, 79, 139), 0x00FFFFu);
    EXPECT_EQ(At(picture, 81, 141), 0x00FFFFu);
    // The 20-gon's outline, in the instance view, at its leftmost vertex.
    EXPECT_EQ(At(picture, 210, 110), 0x00FFFFu);
    // Outside every shape nothing is drawn.
    EXPECT_EQ(At(picture, 5, 5), 0u);
    EXPECT_EQ(At(picture, 160, 40), 0u);

    const std::string golden = std::string(TW_TEST_DATA) + "/physics/debug_views.png";
    if (std::getenv("TW_UPDATE_GOLDEN") != nullptr) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kW;
        image.height = kH;
        image.format = PNG_FORMAT_RGBA;
        ASSERT_TRUE(png_image_write_to_file(&image, golden.c_str(), 0, picture.data(), 0, nullptr));
    }
    std::ifstream in(golden, std::ios::binary);
    const Png want = DecodePng(std::string(std::istreambuf_iterator<char>(in), {}));
    ASSERT_TRUE(want.ok) << golden;
    ASSERT_EQ(want.width, kW);
    ASSERT_EQ(want.height, kH);
    // Within a rasteriser's tolerance: no channel off by more than 40 in 0.5% of pixels.
    int off = 0;
    for (size_t i = 0; i < picture.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(picture[i + size_t(c)]) - int(want.rgba[i + size_t(c)])) > 40) {
                ++off;
                break;
            }
    EXPECT_LE(off, kW * kH / 200) << off << " pixels differ";
}

TEST_F(PhysicsDebugDraw, TranslatedColoursHoldFullComponentsAndUnusedFlagsDrawNothing)
{
    struct Case {
        b2Color colour;
        uint32_t want;
    };
    const Case cases[] = {
        {b2Color(1.0f, 0.9f, 0.0f), 0xE6FFu},   // 1.0 gives 255, not 256 cut to 0; 0.9 gives 230
        {b2Color(1.0f, 1.0f, 1.0f), 0xFFFFFFu}, // white stays white
        {b2Color(0.5f, 0.25f, 0.0f), 0x4080u},  // below 1, x 256 truncated
        {b2Color(1.5f, -0.5f, 0.999f), 0xFF00FFu},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPhysicsDebugRender::TranslateColour(c.colour), c.want)
            << c.colour.r << " " << c.colour.g << " " << c.colour.b;
    TestRoom room;
    Run_Room->m_pPhysicsWorld = new CPhysicsWorld(0.1f, 60);
    CPhysicsFixture* box = CPhysicsFixtureFactory::CreateFixture();
    box->SetBoxShape(5.0f, 5.0f);
    CInstance* inst = BodyAt(Run_Room->m_pPhysicsWorld, 160, 112, box, 100004);
    CPhysicsFixtureFactory::DestroyFixture(box->m_id);
    for (int flags : {0, 16, 32}) {
        const auto verts = VertsOf<BatchVertex16>([&] { Call("physics_world_draw_debug", {R(flags)}); });
        EXPECT_TRUE(verts.empty()) << flags;
    }
    EXPECT_FALSE(VertsOf<BatchVertex16>([&] { Call("physics_world_draw_debug", {R(1)}); }).empty());
    EXPECT_NE(inst->m_pPhysicsObject, nullptr);
}

// The instance's own view draws circles and polygons: a body of one edge draws nothing
// of its shape, only its joints.
TEST_F(PhysicsDebugDraw, AnEdgeBodyDrawsOnlyItsJoints)
{
    TestRoom room;
    CPhysicsWorld* world = new CPhysicsWorld(0.1f, 60);
    Run_Room->m_pPhysicsWorld = world;
    CPhysicsFixture* edge = CPhysicsFixtureFactory::CreateFixture();
    edge->SetEdgeShape(0.0f, 0.0f, 10.0f, 0.0f);
    CInstance* rail = BodyAt(world, 100, 100, edge, 100005);
    CPhysicsFixture* ball = CPhysicsFixtureFactory::CreateFixture();
    ball->SetCircleShape(1.0f);
    ball->m_density = 1.0f;
    CInstance* bob = BodyAt(world, 150, 100, ball, 100006);
    for (int id : {edge->m_id, ball->m_id}) CPhysicsFixtureFactory::DestroyFixture(id);
    EXPECT_TRUE(VertsOf<BatchVertex16>([&] { CallOn(rail, "physics_draw_debug", {}); }).empty());
    EXPECT_FALSE(VertsOf<BatchVertex16>([&] { CallOn(bob, "physics_draw_debug", {}); }).empty()) << "a circle draws";
    world->CreateRevoluteJoint(rail->m_pPhysicsObject, bob->m_pPhysicsObject, 120, 100, 0, 0, false, 0, 0, false, false);
    EXPECT_FALSE(VertsOf<BatchVertex16>([&] { CallOn(rail, "physics_draw_debug", {}); }).empty()) << "its joint draws";
}

// The drawer's particle view: an outline of the radius around each centre, each in its
// particle's colour under the script's alpha, and the script's colour put back.
TEST_F(PhysicsDebugDraw, ParticlesDrawAnOutlineEachInTheirOwnColour)
{
    CPhysicsWorld world(0.1f, 60);
    CPhysicsDebugRender render(&world);
    const b2Vec2 centres[] = {{2.0f, 3.0f}, {10.0f, 8.0f}};   // (20, 30) and (100, 80) in the room
    const std::array<uint8_t, 4> colours[] = {{255, 0, 0, 10}, {0, 200, 30, 255}};
    QFTWS_draw_set_colour(0x00FFFF);
    render.DrawParticles(centres, 0.5f, colours, 2);
    EXPECT_EQ(GR_Draw_Get_Color(), 0xFF00FFFFu) << "the script's colour is put back";
    const std::vector<uint8_t> picture = ReadBack();
    struct Spot {
        int x, y;
        uint32_t colour;
    };
    // Each circle's outline crosses its centre's row 5 units either side; its centre and
    // the places between stay empty.
    for (const Spot& s : {Spot{15, 30, 0x0000FF}, Spot{25, 30, 0x0000FF}, Spot{95, 80, 0x1EC800},
                          Spot{105, 80, 0x1EC800}, Spot{20, 30, 0}, Spot{100, 80, 0}, Spot{60, 55, 0}}) {
        bool found = false;
        for (int dx = -1; dx <= 1; ++dx) found = found || At(picture, s.x + dx, s.y) == s.colour;
        EXPECT_TRUE(found) << s.x << "," << s.y << " holds " << std::hex << At(picture, s.x, s.y);
    }

    // Under the script's alpha, which the particle's own alpha byte does not replace.
    QFTWS_draw_set_alpha(0.5f);
    const uint32_t alpha = Draw_Alpha << 24;
    const auto verts = VertsOf<BatchVertex16>([&] { render.DrawParticles(centres, 0.5f, colours, 1); });
    ASSERT_FALSE(verts.empty());
    for (const BatchVertex16& v : verts) EXPECT_EQ(v.colour, alpha | 0x0000FFu);
    EXPECT_EQ(GR_Draw_Get_Color(), alpha | 0x00FFFFu);
    QFTWS_draw_set_alpha(1.0f);
}

}  // namespace

namespace {

// Liquid particles as sprite quads: the selection by flags and category, each quad
// from the frame's page entry less the origin, in the particle's colour; the
// extended form scaled, turned and tinted.
class ParticleQuads : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        RegisterDrawingRows();
        int id = -1;
        if (!Code_Function_Find("physics_world_create", &id)) InitPhysicsFunctions();
        GetOpenGLInfo();
        StartTextures();
        MakeGlobalRoot();
        m_texture = GR_Texture_Create_Empty(16, 16, false, false, 6);   // RGBA8
        ASSERT_GE(m_texture, 0);
        m_entry = QFTPageEntry{2, 2, 8, 8, 1, 1, 8, 8, 10, 10, int16_t(m_texture)};
        m_sprite = Sprite_AddEmpty("spr_drop");
        CSprite* s = Sprite_Data(m_sprite);
        s->i_tpe = {&m_entry};
        s->i_numb = 1;
        s->i_width = s->i_height = 10;
        s->i_xorig = s->i_yorig = 5;
        GR_Depth = 0.5f;
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        Graphics::Flush();
        FINALIZE_Sprite_Main();
        FreeEveryObject();
        GR_Texture_Free_All();
        FreeTextureResources();
        GLBatch::TearDown();
    }
    int32_t m_texture = -1;
    int m_sprite = -1;
    QFTPageEntry m_entry{};
};

TEST_F(ParticleQuads, SelectedParticlesBecomeQuadsOfTheFrame)
{
    TestRoom room;
    Run_Room->m_pPhysicsWorld = new CPhysicsWorld(0.125f, 60);
    const QFRValue sprite = V(MakeRef(REF_SPRITE, m_sprite));
    struct P {
        unsigned flags;
        float x, y;
        unsigned colour;
        int category;
    };
    for (const P& p : {P{0, 50, 60, 0x0000FF, 1}, P{2, 100, 20, 0x00FF00, 2}, P{4, 10, 10, 0xFF0000, 1}})
        Call("physics_particle_create", {R(p.flags), R(p.x), R(p.y), R(0), R(0), R(p.colour), R(1), R(p.category)});

    const float t = 1.0f / 16;
    auto quads = VertsOf<TexturedVertex>([&] { Call("physics_particle_draw", {R(2), R(0), sprite, R(0)}); });
    ASSERT_EQ(quads.size(), 12u) << "flags 0 and the particle sharing bit 2";
    // Corners: top-left, top-right, bottom-right, then bottom-right, bottom-left, top-left.
    const float want[6][2] = {{46, 56}, {54, 56}, {54, 64}, {54, 64}, {46, 64}, {46, 56}};
    const float uv[6][2] = {{2 * t, 2 * t}, {10 * t, 2 * t}, {10 * t, 10 * t}, {10 * t, 10 * t}, {2 * t, 10 * t}, {2 * t, 2 * t}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_FLOAT_EQ(quads[size_t(k)].x, want[k][0]) << k;
        EXPECT_FLOAT_EQ(quads[size_t(k)].y, want[k][1]) << k;
        EXPECT_FLOAT_EQ(quads[size_t(k)].u, uv[k][0]) << k;
        EXPECT_FLOAT_EQ(quads[size_t(k)].v, uv[k][1]) << k;
        EXPECT_EQ(quads[size_t(k)].z, 0.5f);
        EXPECT_EQ(quads[size_t(k)].colour, 0xFF0000FFu) << k;
    }
    EXPECT_FLOAT_EQ(quads[6].x, 96.0f);
    EXPECT_EQ(quads[6].colour, 0xFF00FF00u);
    EXPECT_EQ(VertsOf<TexturedVertex>([&] { Call("physics_particle_draw", {R(0xFFFFFFFF), R(0), sprite, R(0)}); }).size(), 18u);
    EXPECT_EQ(VertsOf<TexturedVertex>([&] { Call("physics_particle_draw", {R(0xFFFFFFFF), R(1), sprite, R(0)}); }).size(), 12u);
    EXPECT_EQ(VertsOf<TexturedVertex>([&] { Call("physics_particle_draw", {R(0), R(0), sprite, R(0)}); }).size(), 6u)
        << "flags 0 draws the particles whose flags are 0";
    EXPECT_TRUE(VertsOf<TexturedVertex>([&] { Call("physics_particle_draw", {R(8), R(2), sprite, R(0)}); }).empty());

    // Scaled by 2, turned a quarter: (x, y) becomes (y, -x) about the particle.
    auto ext = VertsOf<TexturedVertex>([&] {
        Call("physics_particle_draw_ext", {R(0), R(1), sprite, R(0), R(2), R(2), R(90), R(0xFFFFFF), R(0.5)});
    });
    ASSERT_EQ(ext.size(), 6u);
    // Top-left corner before turning: (-8, -8); after: (-8, 8).
    EXPECT_NEAR(ext[0].x, 50 - 8, 1e-4);
    EXPECT_NEAR(ext[0].y, 60 + 8, 1e-4);
    EXPECT_EQ(ext[0].colour >> 24, 127u) << "half alpha";
}

// The sprite argument is checked for its kind only: a sprite that does not exist
// draws nothing and reports nothing; a value of another kind is reported.
TEST_F(ParticleQuads, AMissingSpriteDrawsNothingAndAnotherKindIsReported)
{
    TestRoom room;
    Run_Room->m_pPhysicsWorld = new CPhysicsWorld(0.125f, 60);
    Call("physics_particle_create", {R(0), R(50), R(60), R(0), R(0), R(0xFFFFFF), R(1), R(0)});
    const int gone = Sprite_AddEmpty("spr_gone");
    ASSERT_TRUE(Sprite_Delete(gone));
    QFRValue undefined;
    SetUndefined(&undefined);
    struct Case {
        const char* what;
        QFRValue sprite;
        size_t verts;
        const char* report;                       // empty: none
    };
    const Case cases[] = {
        {"the sprite", V(MakeRef(REF_SPRITE, m_sprite)), 6, ""},
        {"its index as a number", R(m_sprite), 6, ""},
        {"-1", R(-1), 0, ""},
        {"999", R(999), 0, ""},
        {"a reference to sprite 999", V(MakeRef(REF_SPRITE, 999)), 0, ""},
        {"a reference to sprite -1", V(MakeRef(REF_SPRITE, -1)), 0, ""},
        {"a deleted sprite", V(MakeRef(REF_SPRITE, gone)), 0, ""},
        {"a font reference", V(MakeRef(0x1000006, m_sprite)), 0, "argument 3 incorrect type (font) expecting a sprite"},
        {"undefined", undefined, 0, "argument 3 incorrect type (undefined) expecting a sprite"},
    };
    ErrorCapture errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string report;
        const auto plain = VertsOf<TexturedVertex>([&] {
            report = errors.During([&] { Call("physics_particle_draw", {R(0), R(0), c.sprite, R(0)}); });
        });
        EXPECT_EQ(plain.size(), c.verts);
        if (c.report[0] == '\0') EXPECT_EQ(report, "");
        else EXPECT_NE(report.find(std::string("physics_particle_draw ") + c.report), std::string::npos) << report;
        const auto ext = VertsOf<TexturedVertex>([&] {
            report = errors.During([&] {
                Call("physics_particle_draw_ext", {R(0), R(0), c.sprite, R(0), R(1), R(1), R(0), R(0xFFFFFF), R(1)});
            });
        });
        EXPECT_EQ(ext.size(), c.verts);
        if (c.report[0] == '\0') EXPECT_EQ(report, "");
        else EXPECT_NE(report.find(std::string("physics_particle_draw_ext ") + c.report), std::string::npos) << report;
    }
}

}  // namespace
