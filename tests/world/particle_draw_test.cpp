// A particle system drawn on Mesa through its layer element, read back and held to a
// committed picture (particle_draw_60.png, 320 x 224): three emitters (a gaussian
// ellipse of disks fading from blue to red, an additive line of sparks falling under
// gravity, a diamond of stars turning), a fixed seed, 60 updates.
#include <epoxy/gl.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "builtins/builtin_call.h"
#include "gfx/batch_gl_context.h"
#include "gfx/render_state.h"
#include "gfx/rom_disk.h"
#include "particle_fixture.h"
#include "runner/layer_element_draw.h"
#include "support/output_capture.h"
#include "support/png_pixels.h"
#include "support/suite_paths.h"
#include "world/motion_grid.h"

namespace {

constexpr int kW = 320, kH = 224;

class ParticleDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        {
            OutputCapture quiet;
            GetOpenGLInfo();
        }
        StartTextures();
        ASSERT_TRUE(RomDisk::Init(g_RomDisk, g_RomDiskBytes));
        Part_CreateTextures();
        CLayerManager::Init();
        m_room = new CRoom();
        m_room->m_width = kW;
        m_room->m_height = kH;
        Run_Room = m_room;
        INITIALIZE_Particle_Main();
        InitRandom(70);
        StartPixelTarget(kW, kH);
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        INITIALIZE_Particle_Main();
        Run_Room = nullptr;
        delete m_room;
        g_LayerElementDeletedList.clear();
        Graphics::Flush();
        Part_FreeTextures();
        GR_Texture_Free_All();
        FreeTextureResources();
        GLBatch::TearDown();
    }
    // A system drawn only when asked (part_system_drawit registered), and a type of
    // green 16 x 16 squares, into *system.
    static int32_t GreenSquares(int32_t* system)
    {
        int id = -1;
        if (!Code_Function_Find("part_system_drawit", &id)) InitParticlesFunctions();
        *system = ParticleSystem_Create(-1, true, -1);
        ParticleSystem_AutomaticDraw(*system, false);
        const int32_t t = ParticleType_Create();
        ParticleType_Shape(t, 2);
        ParticleType_Size(t, 0.25f, 0.25f, 0, 0);
        ParticleType_Color1(t, 0x00FF00);
        return t;
    }
    CRoom* m_room = nullptr;
};

TEST_F(ParticleDraw, SixtyStepsMatchTheGolden)
{
    if (IsSkipped()) GTEST_SKIP() << Skip();
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, "Particles");
    const int32_t ps = ParticleSystem_Create(layer->m_id, false, -1);
    ASSERT_GE(ps, 0);

    const int32_t disk = ParticleType_Create();
    ParticleType_Shape(disk, 1);
    ParticleType_Size(disk, 0.2f, 0.4f, -0.002f, 0.05f);
    ParticleType_Life(disk, 30, 50);
    ParticleType_Speed(disk, 0.5f, 1.5f, 0, 0.2f);
    ParticleType_Direction(disk, 60, 120, 0, 10);
    ParticleType_Color2(disk, 0xFF8000, 0x2020FF);
    ParticleType_Alpha3(disk, 1, 0.8f, 0);
    const int32_t spark = ParticleType_Create();
    ParticleType_Shape(spark, 9);
    ParticleType_Size(spark, 0.3f, 0.3f, 0, 0);
    ParticleType_Life(spark, 40, 40);
    ParticleType_Speed(spark, 2, 3, 0, 0);
    ParticleType_Direction(spark, 80, 100, 0, 0);
    ParticleType_Gravity(spark, 0.15f, 270);
    ParticleType_Orientation(spark, 0, 0, 0, 0, true);
    ParticleType_Color1(spark, 0x40FFFF);
    ParticleType_Blend(spark, true);
    const int32_t star = ParticleType_Create();
    ParticleType_Shape(star, 4);
    ParticleType_Size(star, 0.25f, 0.25f, 0, 0);
    ParticleType_Life(star, 60, 60);
    ParticleType_Orientation(star, 0, 90, 3, 0, false);
    ParticleType_Color_HSV(star, 0, 255, 200, 255, 255, 255);

    const int32_t a = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Region(ps, a, 40, 120, 140, 200, 1, 1);
    ParticleSystem_Emitter_Stream(ps, a, disk, 2);
    const int32_t b = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Region(ps, b, 150, 210, 200, 200, 3, 0);
    ParticleSystem_Emitter_Stream(ps, b, spark, 1);
    ParticleSystem_Emitter_Interval(ps, b, 1, 2, 2);
    const int32_t c = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Region(ps, c, 230, 300, 20, 100, 2, 0);
    ParticleSystem_Emitter_Stream(ps, c, star, 1);
    ParticleSystem_Emitter_Interval(ps, c, 1, 5, 5);
    for (int step = 0; step < 60; ++step) ParticleSystem_Update(ps);
    EXPECT_GT(ParticleSystem_Particles_Count(ps), 60);

    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    g_States.SetSamplerState(0, eSS_MagFilter, 1);
    g_States.SetSamplerState(0, eSS_MinFilter, 1);
    auto* element = static_cast<CLayerParticleElement*>(CLayerManager::GetElementFromID(m_room, RParticleSystemManager::Get(ps)->element));
    ASSERT_NE(element, nullptr);
    DrawLayerParticleElement(nullptr, layer, element);
    Graphics::Flush();
    std::vector<uint8_t> got(size_t(kW) * kH * 4);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, got.data());

    if (const char* out = std::getenv("TW_WRITE_PARTICLE_GOLDEN")) {
        std::ofstream(out, std::ios::binary).write(reinterpret_cast<const char*>(got.data()), std::streamsize(got.size()));
    }
    std::ifstream in(std::string(TW_TEST_DATA) + "/../world/particle_draw_60.png", std::ios::binary);
    const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), {}};
    int w = 0, h = 0;
    const std::vector<uint8_t> want = PngPixels(png, &w, &h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // A channel may differ by a little where llvmpipe's rounding does.
    int off = 0, far = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const int d = std::abs(int(got[i]) - int(want[i]));
        off += d > 0;
        far += d > 8;
    }
    EXPECT_EQ(far, 0);
    EXPECT_LT(off, kW * kH / 100);
}

TEST_F(ParticleDraw, MotionGridsDrawForbiddenCellsRedAndFreeOnesGreen)
{
    if (IsSkipped()) GTEST_SKIP() << Skip();
    const int32_t grid = Motion_Grid_Create(0, 0, 4, 3, 16, 16);
    Motion_Grid_AddCell(grid, 1, 1);
    Motion_Grid_Draw(grid);
    Graphics::Flush();
    EXPECT_EQ(Pixel(24, 24), 0xFF0000FFu);        // the forbidden cell
    EXPECT_EQ(Pixel(8, 8), 0xFF008000u);
    EXPECT_EQ(Pixel(56, 40), 0xFF008000u);
    EXPECT_EQ(Pixel(100, 100), 0u);               // outside the grid
    FINALIZE_Motion_Grid();
}

TEST_F(ParticleDraw, DrawitDrawsWhereTheSystemStandsInWhite)
{
    if (IsSkipped()) GTEST_SKIP() << Skip();
    int32_t ps = -1;
    const int32_t t = GreenSquares(&ps);
    ParticleSystem_Position(ps, 100, 50);
    ParticleSystem_Update(ps);
    ParticleSystem_Particles_Create(ps, 20, 30, t, 1);
    Call("part_system_drawit", {QFRValue(double(ps))});
    Graphics::Flush();
    EXPECT_EQ(Pixel(120, 80) & 0xFFFFFF, 0x00FF00u);   // local space: at the system's place
    EXPECT_EQ(Pixel(20, 30), 0u);
}

// Drawing new to old turns the order round within each emitter only: over one spot an
// emitter's older particle ends on top, and a later emitter's particles still cover
// an earlier one's.
TEST_F(ParticleDraw, NewToOldTurnsTheOrderWithinEachEmitterOnly)
{
    if (IsSkipped()) GTEST_SKIP() << Skip();
    constexpr uint32_t kRed = 0x0000FF, kGreen = 0x00FF00, kYellow = 0x00FFFF, kBlue = 0xFF0000;
    int32_t ps = -1;
    const int32_t t = GreenSquares(&ps);
    const int32_t first = ParticleSystem_Emitter_Create(ps), second = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Particles_Create_Color(ps, 40, 40, t, kRed, 1);     // the first emitter's oldest
    ParticleSystem_Particles_Create_Color(ps, 40, 40, t, kGreen, 1);
    ParticleSystem_Particles_Create_Color(ps, 80, 80, t, kYellow, 1);
    ParticleSystem_Emitter_Enable(ps, first, false);
    ParticleSystem_Particles_Create_Color(ps, 80, 80, t, kBlue, 1);    // into the second
    ParticleSystem_Emitter_Enable(ps, first, true);
    ASSERT_EQ(ParticleSystem_GetEmitter(ps, first)->count, 3);
    ASSERT_EQ(ParticleSystem_GetEmitter(ps, second)->count, 1);
    const struct {
        bool oldToNew;
        uint32_t overOne, overBoth;
    } cases[] = {{false, kRed, kBlue}, {true, kGreen, kBlue}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.oldToNew ? "old to new" : "new to old");
        ParticleSystem_DrawOrder(ps, c.oldToNew);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        Call("part_system_drawit", {QFRValue(double(ps))});
        Graphics::Flush();
        EXPECT_EQ(Pixel(40, 40) & 0xFFFFFF, c.overOne) << std::hex << Pixel(40, 40);
        EXPECT_EQ(Pixel(80, 80) & 0xFFFFFF, c.overBoth) << std::hex << Pixel(80, 80);
    }
}

// A type without a sprite draws its shape only for the fourteen shapes there are.
TEST_F(ParticleDraw, AShapePastTheLastDrawsNothingWithoutASprite)
{
    if (IsSkipped()) GTEST_SKIP() << Skip();
    const struct {
        int32_t shape;
        bool drawn;
    } cases[] = {{2, true}, {14, false}, {20, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        int32_t ps = -1;
        const int32_t t = GreenSquares(&ps);
        ParticleType_Shape(t, c.shape);
        ParticleSystem_Particles_Create(ps, 40, 40, t, 1);
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        Call("part_system_drawit", {QFRValue(double(ps))});
        Graphics::Flush();
        EXPECT_EQ((Pixel(40, 40) & 0xFFFFFF) == 0x00FF00u, c.drawn) << std::hex << Pixel(40, 40);
        ParticleSystem_Destroy(ps);
    }
}

// A burst of a type that does not exist counts a record it never makes; when that record
// is one a particle died in, the dead particle is not drawn again where it died.
TEST_F(ParticleDraw, AnUnmadeParticleOnADeadRecordIsNotDrawn)
{
    if (IsSkipped()) GTEST_SKIP() << Skip();
    int32_t ps = -1;
    const int32_t t = GreenSquares(&ps);
    ParticleType_Life(t, 1, 1);
    ParticleSystem_Particles_Create(ps, 20, 30, t, 1);
    ParticleSystem_Update(ps);                    // it dies; its record lies past the count
    ASSERT_EQ(ParticleSystem_Particles_Count(ps), 0);
    ParticleSystem_Emitter_Burst(ps, 0, 999, 1.0f);
    ASSERT_EQ(ParticleSystem_Particles_Count(ps), 1);
    Call("part_system_drawit", {QFRValue(double(ps))});
    Graphics::Flush();
    EXPECT_EQ(Pixel(20, 30), 0u);
}

}  // namespace
