// The development client's panels drawn on Mesa: the download panel while connecting
// and part-way, the settings panel over it, against their 320 x 224 goldens
// (panel_goldens.h); clicks that begin and end over a button, and the keys a field takes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "draw/font_pages.h"
#include "draw/text_draw.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_frame.h"
#include "platform/download_panels.h"
#include "platform/input/io_state.h"
#include "platform/panel_goldens.h"

namespace {

// The view, the pointer and the key edges are global and outlive a test, so the fixture resets
// them both before and after each one.
class DownloadPanels : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        // A skip inside the base SetUp returns only from that function, so the skip has to be
        // tested again here and in TearDown before GL is touched.
        if (IsSkipped()) return;
        GetOpenGLInfo();
        StartTextures();
        StartDrawing();
        GR_Text_ResetToDefault();
        Reset();
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        Reset();
        // Pending batches are flushed before the font and the blank texture go, since they may
        // still refer to them.
        Graphics::Flush();
        GR_Text_ResetToDefault();
        FINALIZE_Graphics_Text();
        _DestroyBlankTexture();
        GLBatch::TearDown();
    }
    static void Reset()
    {
        DownloadPanels_View() = DownloadPanelsView{};
        // Releasing the pointer can complete a click left over from an earlier test. The Input
        // call below uses it up and its action is discarded.
        Pointer(0, 0, false);
        DownloadPanels_PointerEvent();
        DownloadPanels_Input(kPanelW, kPanelH);   // forgets a held press
        std::memset(g_mac_keysDownEdge, 0, sizeof g_mac_keysDownEdge);
    }

    std::vector<uint8_t> Frame()
    {
        StartPixelTarget(kPanelW, kPanelH);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        DownloadPanels_Draw(kPanelW, kPanelH);
        // Drawing is batched, so it must be flushed before the target is read back.
        Graphics::Flush();
        return ReadPanelTarget();
    }

    // A press and a release at the two points; the action of the release. Between
    // frames: both come as events before one frame's input, as a quick click on a
    // loaded machine does.
    static DownloadPanelAction Click(const PanelRect& from, const PanelRect& to, bool betweenFrames = false)
    {
        // Presses land on a rectangle's centre in integer division: {1, 1, 1, 1} gives the point
        // (1, 1).
        Pointer(from.x + from.w / 2, from.y + from.h / 2, true);
        DownloadPanels_PointerEvent();
        if (!betweenFrames) {
            // A press alone must report nothing; the action belongs to the release.
            EXPECT_EQ(DownloadPanels_Input(kPanelW, kPanelH), DownloadPanelAction::None);
        }
        Pointer(to.x + to.w / 2, to.y + to.h / 2, false);
        DownloadPanels_PointerEvent();
        return DownloadPanels_Input(kPanelW, kPanelH);
    }
};

TEST_F(DownloadPanels, ScreensMatchTheirGoldens)
{
    DownloadPanelsView& view = DownloadPanels_View();
    view.download = true;
    view.label = "127.0.0.1 port 51268";
    view.message = "Connecting...";
    ExpectPanelGolden(Frame(), "download_panel_connecting");
    view.message = "Downloaded: Expanding...";
    view.progress = 0.6;
    ExpectPanelGolden(Frame(), "download_panel_progress");
    // The view is a reference and keeps its earlier values, so this golden has the 0.6 progress
    // and the expanding message beneath the settings panel.
    view.settings = true;
    view.address = "127.0.0.1";
    view.port = "51268";
    view.focus = 1;
    ExpectPanelGolden(Frame(), "download_settings_panel");
}

TEST_F(DownloadPanels, ButtonsActOnAClickThatBeganOverThem)
{
    DownloadPanelsView& view = DownloadPanels_View();
    const DownloadPanelsLayout l = DownloadPanels_Layout(kPanelW, kPanelH);
    const PanelRect nowhere{1, 1, 1, 1};
    view.download = true;
    const struct {
        bool settings;
        PanelRect from, to;
        DownloadPanelAction action;
    } cases[] = {
        {false, l.exitButton, l.exitButton, DownloadPanelAction::Exit},
        {false, l.settingsButton, l.settingsButton, DownloadPanelAction::ShowSettings},
        {false, nowhere, l.exitButton, DownloadPanelAction::None},
        {false, l.exitButton, nowhere, DownloadPanelAction::None},
        {false, l.okButton, l.okButton, DownloadPanelAction::None},
        {true, l.okButton, l.okButton, DownloadPanelAction::ConfirmSettings},
        {true, l.exitButton, l.exitButton, DownloadPanelAction::None},   // the settings panel is key
    };
    // Seven cases run in both timings on one view. Each click ends released, so no press carries
    // into the next case.
    for (const bool betweenFrames : {false, true}) {
        for (size_t i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(testing::Message() << "case " << i << (betweenFrames ? " between frames" : ""));
            // Set afresh for each case, so the outcome does not hang on what an earlier action did
            // to the view.
            view.settings = cases[i].settings;
            EXPECT_EQ(Click(cases[i].from, cases[i].to, betweenFrames), cases[i].action);
        }
    }
}

TEST_F(DownloadPanels, TheFieldPressedTakesTheKeys)
{
    DownloadPanelsView& view = DownloadPanels_View();
    const DownloadPanelsLayout l = DownloadPanels_Layout(kPanelW, kPanelH);
    view.download = view.settings = true;
    view.address = "127.0.0.1";
    view.port = "51268";
    Click(l.portField, l.portField);
    EXPECT_EQ(view.focus, 1);
    // Five presses empty the five digits of "51268". The test never clears an edge itself: were 8
    // still set after Input, it would go on erasing while the digits below are typed.
    for (const int key : {8, 8, 8, 8, 8}) {       // backspace, one at a time
        g_mac_keysDownEdge[key] = 1;
        DownloadPanels_Input(kPanelW, kPanelH);
    }
    // The character '8' is code 56, distinct from backspace's 8. It occurs twice, so each key
    // needs its own Input call.
    for (const int key : {'8', '0', '8', '1'}) {
        g_mac_keysDownEdge[key] = 1;
        DownloadPanels_Input(kPanelW, kPanelH);
    }
    EXPECT_EQ(view.port, "8081");
    Click(l.addressField, l.addressField);
    EXPECT_EQ(view.focus, 0);
    // Code 46 erases the last character here, giving "127.0.0."; 190 then adds ".", the letter
    // arrives in lower case and 189 adds "-", which makes "127.0.0..l-".
    for (const int key : {46, 190, int('L'), 189}) {   // delete, ".", a letter, "-"
        g_mac_keysDownEdge[key] = 1;
        DownloadPanels_Input(kPanelW, kPanelH);
    }
    EXPECT_EQ(view.address, "127.0.0..l-");
    // The port is unchanged because keys reach only the focused field.
    EXPECT_EQ(view.port, "8081");
}

}  // namespace
