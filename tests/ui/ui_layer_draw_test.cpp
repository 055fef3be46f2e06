// A UI layer on screen: the fixture's GUI layer (tests/data/ui, written by
// make_uilr_fixture.py) made into its room layer, laid out for a 320 x 224 GUI and
// drawn by the GUI pass on Mesa, read back and compared pixel for pixel with the
// Pillow composition of the sprite in the box Chromium gives the contained image;
// the wrapped text element's glyphs are checked to lie in its frame.
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/game_chunk.h"
#include "draw/draw_state.h"
#include "draw/sprite.h"
#include "draw/transforms.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "layers/layer_manager.h"
#include "runner/layer_draw.h"
#include "runner/room_main.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/png_pixels.h"
#include "ui/flex_panel_nodes.h"
#include "ui/ui_layer_tree.h"
#include "ui/ui_layers.h"
#include "support/suite_paths.h"

namespace {

constexpr int kW = 320, kH = 224;

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class UILayerDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        {
            OutputCapture quiet;  // the context's description
            GetOpenGLInfo();
        }
        StartTextures();
        MakeGlobalRoot();
        CLayerManager::Init();
        m_image = ReadFile(std::string(TW_TEST_DATA) + "/ui/uilr_fixture.bin");
        ASSERT_FALSE(m_image.empty());
        g_pWADBaseAddress = m_image.data();
        g_nWADSize = uint32_t(m_image.size());
        const int32_t page = TextureFromPng(ReadFile(std::string(TW_TEST_DATA) + "/ui/ship.png"));
        ASSERT_GE(page, 0);
        m_frame = QFTPageEntry{0, 0, 32, 16, 0, 0, 32, 16, 32, 16, int16_t(page)};
        ASSERT_EQ(Sprite_AddEmpty("spr_ship"), 0);
        CSprite* s = Sprite_Data(0);
        s->i_tpe = {&m_frame};
        s->i_numb = 1;
        s->i_width = 32;
        s->i_height = 16;
        s->i_xorig = 16;  // drawn about its centre, as the contained image
        s->i_yorig = 8;
        s->ComputeCullRadius();
        m_room = new CRoom();
        m_room->m_width = kW;
        m_room->m_height = kH;
        Run_Room = m_room;
    }
    void TearDown() override
    {
        if (!Skip().empty()) return;
        UILayers_Destroy();
        g_UILayerChunk = GameDataChunk();
        FLEXPANEL_Reset();
        Run_Room = nullptr;
        delete m_room;
        CLayerManager::Close();
        Graphics::Flush();
        FINALIZE_Sprite_Main();
        FreeEveryObject();
        GR_Texture_Free_All();
        FreeTextureResources();
        g_pWADBaseAddress = nullptr;
        g_nWADSize = 0;
        GLBatch::TearDown();
    }

    std::vector<uint8_t> m_image;
    QFTPageEntry m_frame{};
    CRoom* m_room = nullptr;
};

TEST_F(UILayerDraw, GuiPassDrawsTheLaidOutLayerAsPillowComposesIt)
{
    UILayers_Load(m_image.data() + 16, ReadU32(m_image.data() + 12), m_image.data());
    UILayers_Create();
    UILayers_Layout(tagQFRECT{0, 0, float(kW), float(kH)}, LAYER_TYPE_UI_FLEX);

    StartPixelTarget(kW, kH);
    SetViewExtents(0, 0, kW, kH, 0);
    Graphics::ScissorRect(0, 0, kW, kH);
    QFTWS_draw_set_alpha(1.0f);
    QFTWS_draw_set_colour(0xFFFFFF);
    tagQFRECT all{0, 0, float(kW), float(kH)};
    DrawRoomLayers(&all, LAYER_PASS_GUI);
    Graphics::Flush();
    std::vector<uint8_t> got(size_t(kW) * kH * 4);
    glReadPixels(0, 0, kW, kH, GL_RGBA, GL_UNSIGNED_BYTE, got.data());

    int w = 0, h = 0;
    const std::vector<uint8_t> want = PngPixels(ReadFile(std::string(TW_TEST_DATA) + "/ui/uilr_gui_pass.png"), &w, &h);
    ASSERT_EQ(w, kW);
    ASSERT_EQ(h, kH);
    // The text element draws in the runner's own font, which Pillow does not have: in
    // its frame (at the panel's top left, 100 x 20) only its white glyphs may differ.
    const auto& text = g_UILayers[0]->children()[0]->elements()[1];
    const int fx = int(text.placed.x), fy = int(text.placed.y);
    const int fw = int(text.placed.frameWidth), fh = int(text.placed.frameHeight);
    EXPECT_EQ(fx, 86);
    EXPECT_EQ(fy, 52);
    int differing = 0, glyphs = 0;
    for (size_t i = 0; i < got.size(); i += 4) {
        const int x = int(i / 4) % kW, y = int(i / 4) / kW;
        const bool inFrame = x >= fx && x < fx + fw && y >= fy && y < fy + fh;
        if (inFrame && got[i] == 255 && got[i + 1] == 255 && got[i + 2] == 255 && got[i + 3] == 255) {
            ++glyphs;
            continue;
        }
        // Transparent pixels may keep any colour.
        if (want[i + 3] == 0 && got[i + 3] == 0) continue;
        differing += std::memcmp(&got[i], &want[i], 4) != 0;
    }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(glyphs, 50);  // "Hello UI" is there
    if (differing != 0 || std::getenv("TW_KEEP_SCREENS") != nullptr) {
        // The raw RGBA read-back, to look at.
        std::ofstream out(::testing::TempDir() + "uilr_gui_pass.rgba", std::ios::binary);
        out.write(reinterpret_cast<const char*>(got.data()), std::streamsize(got.size()));
    }
}

}  // namespace
