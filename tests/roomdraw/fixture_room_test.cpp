// The room-drawing fixture game (tests/data/roomdraw, built by the game-data writer
// from its manifest): loaded with its compiled code (fixture_code/, linked as the runner
// links it), started, stepped, and its first room drawn by the layer walk into a
// 320 x 224 target, compared with the reference Pillow composed from the same PNGs
// (make_fixture_game.py), the text element clipped to its frame included. The mover's
// text is checked to be there, inside the box the reference leaves out, and its Create
// event to have reached the window and cursor.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/instance.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/surfaces.h"
#include "draw/text_draw.h"
#include "draw/text_item_draw.h"
#include "draw/transforms.h"
#include "draw/window_views.h"
#include "fixture_code/fixture_code.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/manifest.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_binding.h"
#include "gfx/texture_table.h"
#include "layers/layer_manager.h"
#include "runner/game_header.h"
#include "runner/game_load.h"
#include "runner/global_variables.h"
#include "runner/input_events.h"
#include "runner/game_step.h"
#include "runner/layer_draw.h"
#include "runner/loaded_game.h"
#include "runner/room_main.h"
#include "runner/run_command.h"
#include "runner/run_main.h"
#include "platform/main_window.h"
#include "script/variable_builtin.h"
#include "support/gc_support.h"
#include "support/png_pixels.h"
#include "support/suite_paths.h"

namespace {

constexpr int kW = 320, kH = 224;
// As make_fixture_game.py: steps before the reference, the mover's text box.
constexpr int kSteps = 5;
constexpr int kTextLeft = -8, kTextTop = -26, kTextRight = 56, kTextBottom = -8;
const std::string kData = std::string(TW_TEST_DATA) + "/roomdraw/";
using roomdraw_fixture::kMoverStep;

// The window sizes and cursor the fixture's Create event sets, put back afterwards.
struct WindowStateScope {
    int32_t w = g_WindowWidth, h = g_WindowHeight, gameW = g_InitialScreenSizeX, gameH = g_InitialScreenSizeY;
    int32_t regionW = wind_regionwidth, regionH = wind_regionheight, cursor = Cursor_Sprite;
    ~WindowStateScope()
    {
        g_WindowWidth = w;
        g_WindowHeight = h;
        wind_regionwidth = regionW;
        wind_regionheight = regionH;
        g_InitialScreenSizeX = gameW;
        g_InitialScreenSizeY = gameH;
        Cursor_Sprite = cursor;
    }
};

class FixtureRoom : public GLBatch {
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
        glGenTextures(1, &m_target);
        glBindTexture(GL_TEXTURE_2D, m_target);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kW, kH, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenRenderbuffers(1, &m_stencil);
        glBindRenderbuffer(GL_RENDERBUFFER, m_stencil);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, kW, kH);
        glGenFramebuffers(1, &m_fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_target, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_stencil);
        SetLastTextureDirty();
        g_States.SetSamplerState(0, eSS_MagFilter, 0);
        g_States.SetSamplerState(0, eSS_MinFilter, 0);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        g_States.Force();                         // the fixture turned GL blending off behind the cache
        QFTWS_draw_set_alpha(1.0f);
        CSprite::ms_ignoreCull = false;
    }
    // The 320 x 224 target, set again before each draw: the game's window_set_size
    // resizes the test's window, which rebinds the window's own framebuffer.
    void TargetRoom()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        glViewport(0, 0, kW, kH);
        GR_3D_Projection_Ortho(0, 0, float(kW), float(kH), 0);
        SetViewExtents(0, 0, float(kW), float(kH), 0);
        Graphics::ScissorRect(0, 0, kW, kH);
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        Graphics::Flush();
        FreeClippingMaskStates();
        GR_Texture_Free_All();
        FreeTextureResources();
        glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer);
        glDeleteFramebuffers(1, &m_fbo);
        glDeleteRenderbuffers(1, &m_stencil);
        glDeleteTextures(1, &m_target);
        GLBatch::TearDown();
    }

    std::vector<uint8_t> DrawnRoom()
    {
        TargetRoom();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        tagQFRECT visible{0, 0, float(kW), float(kH)};
        DrawRoomLayers(&visible, LAYER_PASS_ROOM);
        std::vector<uint8_t> got(size_t(kW) * kH * 4);
        glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
        return got;
    }

    GLuint m_target = 0, m_fbo = 0, m_stencil = 0;
};

std::vector<uint8_t> ReadPng(const std::string& path, int* w, int* h)
{
    std::ifstream in(path, std::ios::binary);
    return PngPixels(std::vector<uint8_t>{std::istreambuf_iterator<char>(in), {}}, w, h);
}

TEST_F(FixtureRoom, TheFirstRoomDrawsAsComposedFromItsImagesAndTheMoverMoves)
{
    CodeStateScope code;
    WindowStateScope window;
    SLLVMVars record;
    roomdraw_fixture::FillLinkRecord(&record);
    g_fQFC = true;
    TakeCompiledCode(&record);
    GameSpeedScope speed;
    INITIALIZE_Variable_BuiltIn();               // as the runner's start-up does, for the code's links
    LoadedGame game(gamedata::WriteGameData(gamedata::LoadManifest(kData + "fixture_game.json")));
    ASSERT_TRUE(game.Loaded()) << game.Error();
    LinkCompiledCode(&record);
    EXPECT_EQ(g_GameSpeed, 30.0f);                // the header's frame rate
    EXPECT_EQ(g_ApplicationWidth, kW);            // the header's window size is the surface's
    EXPECT_EQ(g_ApplicationHeight, kH);

    MakeGlobalRoot();
    StartGame(false);
    ASSERT_NE(Run_Room, nullptr);
    int layers = 0;
    for (CLayer* l = Run_Room->m_Layers.m_pFirst; l != nullptr; l = l->m_pNext) ++layers;
    EXPECT_EQ(layers, 4);
    EXPECT_EQ(g_WindowWidth, roomdraw_fixture::kWindowW) << "the Create event's window_set_size";
    EXPECT_EQ(g_WindowHeight, roomdraw_fixture::kWindowH);
    EXPECT_EQ(Cursor_Sprite, roomdraw_fixture::kCursorSprite);
    for (int i = 0; i < kSteps; ++i) DoAStep_Update();

    int refW = 0, refH = 0;
    const std::vector<uint8_t> want = ReadPng(kData + "room_first_reference.png", &refW, &refH);
    ASSERT_EQ(refW, kW);
    ASSERT_EQ(refH, kH);
    const std::vector<uint8_t> got = DrawnRoom();
    const int moverX = 40 + kSteps * kMoverStep, moverY = 100;
    int bad = 0, textLit = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const uint8_t* g = &got[size_t(y * kW + x) * 4];
            const uint8_t* w = &want[size_t(y * kW + x) * 4];
            const bool inText = x >= moverX + kTextLeft && x < moverX + kTextRight && y >= moverY + kTextTop &&
                                y < moverY + kTextBottom;
            const bool differs = std::memcmp(g, w, 3) != 0;
            if (inText) {
                textLit += g[0] == 255 && g[1] == 255 && g[2] == 255;
                continue;
            }
            if (differs && ++bad <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << " got " << int(g[0]) << " " << int(g[1]) << " "
                              << int(g[2]) << " want " << int(w[0]) << " " << int(w[1]) << " " << int(w[2]);
        }
    EXPECT_EQ(bad, 0);
    EXPECT_GT(textLit, 10);

    // The second room: its background colour, and the mover afresh at its start.
    Command_GotoRoom(1, 0);
    const int32_t pending = New_Room;
    CLayerManager::CleanRoomLayerRuntimeData(Run_Room);
    EndRoom(false);
    StartRoom(pending, false);
    ASSERT_NE(Run_Room, nullptr);
    CLayerManager::BuildRoomLayerRuntimeData(Run_Room);
    const std::vector<uint8_t> second = DrawnRoom();
    const uint8_t colour[3] = {0x20, 0x30, 0x60};
    EXPECT_EQ(std::memcmp(&second[0], colour, 3), 0);
    EXPECT_EQ(std::memcmp(&second[size_t((kH - 1) * kW + kW - 1) * 4], colour, 3), 0);
    EXPECT_NE(std::memcmp(&second[size_t(100 * kW + 40) * 4], colour, 3), 0) << "the mover at its start";
    CLayerManager::CleanRoomLayerRuntimeData(Run_Room);
    EndRoom(true);
    Run_Room = nullptr;
    FreeEveryObject();
}

}  // namespace
