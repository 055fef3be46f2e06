// The message window drawn in the view, on Mesa: where its buttons go for one to three
// buttons and in text entry, a click (down anywhere, up over a button), the typed keys
// of the entry, the high-score name entry, and two screens against their 320 x 224
// goldens (panel_goldens.h).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "draw/draw_state.h"
#include "draw/font_pages.h"
#include "draw/text_draw.h"
#include "gfx/batch_gl_context.h"
#include "gfx/image_readers.h"
#include "gfx/image_writing.h"
#include "builtins/dialogs.h"
#include "data/http_requests.h"
#include "platform/input/io_state.h"
#include "platform/message_window.h"
#include "runner/main_loop.h"
#include "platform/panel_goldens.h"
#include "runner/input_events.h"

namespace {

constexpr int kW = kPanelW, kH = kPanelH;

void ResetWindow()
{
    exitMessageWindowMode();
    releaseOldMessageData();
    windowMessage = WindowMessage{};
    g_DoMouseButton = 0;
    g_MouseX = g_MouseY = 0;
    std::memset(g_mac_keysDownEdge, 0, sizeof g_mac_keysDownEdge);
}

void ShowButtons(int mode, std::vector<std::string> labels)
{
    ResetWindow();
    labels.resize(3);
    for (int i = 0; i < 3; ++i) windowMessage.button[i].text = labels[size_t(i)];
    enterMessageWindowMode(mode);
}

class MessageWindow : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        GetOpenGLInfo();
        StartTextures();
        StartDrawing();
        GR_Text_ResetToDefault();
        ResetWindow();
    }
    void TearDown() override
    {
        if (IsSkipped()) return;
        ResetWindow();
        Graphics::Flush();
        GR_Text_ResetToDefault();
        FINALIZE_Graphics_Text();
        _DestroyBlankTexture();
        GLBatch::TearDown();
    }

    // One frame of the window on a cleared 320 x 224 target; its pixels, top row first.
    std::vector<uint8_t> Frame()
    {
        StartPixelTarget(kW, kH);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        updateRenderMessageWindow(float(kW), float(kH));
        Graphics::Flush();
        return ReadPanelTarget();
    }
};

TEST_F(MessageWindow, ButtonsSitWhereTheLayoutPutsThem)
{
    const struct {
        int mode;
        std::vector<std::string> labels;
        std::vector<float> centres;               // from the window's left
        float width;
    } cases[] = {
        {0, {"OK"}, {320}, 320},
        {0, {}, {320}, 320},                      // no text: one unlabelled button
        {0, {"Yes", "", "No"}, {213, 426}, 203},
        {0, {"A", "B", "C"}, {160, 320, 480}, 150},
        {1, {"Ok"}, {480}, 320},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.labels.size() << " buttons");
        ShowButtons(c.mode, c.labels);
        const MessageRect window = getMesageWindowRect(1280, 960);
        EXPECT_EQ(window.x, 320);
        EXPECT_EQ(window.w, 640);
        MessageRect rects[3];
        ASSERT_EQ(messageButtonRects(window, rects), int(c.centres.size()));
        for (size_t i = 0; i < c.centres.size(); ++i) {
            EXPECT_EQ(rects[i].w, c.width);
            EXPECT_EQ(rects[i].h, 20);
            EXPECT_NEAR(rects[i].x + rects[i].w / 2 - window.x, c.centres[i], 0.5);   // half a pixel of an odd width
            EXPECT_EQ(rects[i].y, window.y + window.h - 40);
        }
    }
    // A window placed and sized by hand.
    windowMessage.positionX = 10;
    windowMessage.width = 100;
    const MessageRect placed = getMesageWindowRect(1280, 960);
    EXPECT_EQ(placed.x, 10);
    EXPECT_EQ(placed.w, 100);
    EXPECT_EQ(placed.y, 240);
}

TEST_F(MessageWindow, DownAnywhereAndUpOverAButtonIsAClick)
{
    ShowButtons(0, {"Yes", "No", "Maybe"});
    EXPECT_TRUE(Run_Paused);
    MessageRect rects[3];
    messageButtonRects(getMesageWindowRect(kW, kH), rects);
    g_MouseX = 2;
    g_MouseY = 2;
    g_DoMouseButton = 1;                          // pressed outside every button
    Frame();
    EXPECT_TRUE(windowMessage.bIsInMessageMode);
    g_MouseX = int(rects[1].x + 3);
    g_MouseY = int(rects[1].y + 3);
    Frame();                                      // held while moving over "No"
    EXPECT_TRUE(windowMessage.bIsInMessageMode);
    g_DoMouseButton = 0;
    Frame();
    EXPECT_FALSE(windowMessage.bIsInMessageMode);
    EXPECT_EQ(windowMessage.nButtonHit, 1);
    EXPECT_FALSE(Run_Paused);
}

TEST_F(MessageWindow, TextEntryTakesLettersDigitsAndSpacesUntilEnter)
{
    ShowButtons(1, {"Ok"});
    windowMessage.getStringText = "X";
    const struct {
        int key;
        const char* text;
    } presses[] = {{'A', "XA"}, {8, "XA"}, {'7', "XA7"}, {' ', "XA7 "}, {46, "XA7"}, {'-', "XA7"}, {'b', "XA7"}};
    for (const auto& p : presses) {
        SCOPED_TRACE(p.key);
        g_mac_keysDownEdge[p.key] = 1;
        Frame();
        EXPECT_EQ(windowMessage.getStringText, p.text);
        EXPECT_TRUE(windowMessage.bIsInMessageMode);
    }
    g_mac_keysDownEdge[13] = 1;
    Frame();
    EXPECT_FALSE(windowMessage.bIsInMessageMode);
    EXPECT_EQ(windowMessage.getStringText, "XA7");
    EXPECT_EQ(windowMessage.nButtonHit, -1);
}

// The asynchronous dialogs' panels are this window, up when the request returns and
// answered by the frames: a question's No, and a login's two entries one after the other.
TEST_F(MessageWindow, DialogPanelsAnswerFromTheFrames)
{
    const bool running = Run_Running;
    Run_Running = true;
    auto answered = [](int32_t id) {
        HTTP_AutoMutex lock;
        for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext)
            if (r->m_id == id) return r->m_status == HTTP_STATUS_COMPLETE;
        return false;
    };
    const int32_t question = InputQuery::QuestionAsync("cap", "Retire?");
    ASSERT_TRUE(windowMessage.bIsInMessageMode);
    EXPECT_EQ(windowMessage.message, "Retire?");
    EXPECT_FALSE(answered(question));
    MessageRect rects[3];
    ASSERT_EQ(messageButtonRects(getMesageWindowRect(kW, kH), rects), 2);
    g_MouseX = int(rects[1].x + 2);
    g_MouseY = int(rects[1].y + 2);
    g_DoMouseButton = 1;
    Frame();
    g_DoMouseButton = 0;
    Frame();
    EXPECT_FALSE(windowMessage.bIsInMessageMode);
    EXPECT_TRUE(answered(question));
    EXPECT_EQ(g_idDialog, -1);
    HttpFreeAllRequests();

    const int32_t login = InputQuery::LoginASync("BO", "");
    ASSERT_TRUE(windowMessage.bIsInMessageMode);
    EXPECT_EQ(windowMessage.messageMode, 1);
    EXPECT_EQ(windowMessage.getStringText, "BO");
    g_mac_keysDownEdge['B'] = 1;
    Frame();
    g_mac_keysDownEdge[13] = 1;
    Frame();
    ASSERT_TRUE(windowMessage.bIsInMessageMode) << "the password's entry follows the name's";
    EXPECT_EQ(windowMessage.message, "Password");
    EXPECT_FALSE(answered(login));
    g_mac_keysDownEdge[13] = 1;
    Frame();
    EXPECT_FALSE(windowMessage.bIsInMessageMode);
    EXPECT_TRUE(answered(login));
    HttpFreeAllRequests();
    Run_Running = running;
}

TEST_F(MessageWindow, HighScoreNameEntry)
{
    g_IO_String_Curr = 0;
    IO_InputString[0] = 0;
    g_mac_keysDownEdge['H'] = g_mac_keysDownEdge['I'] = 1;
    processHighScoreChars();
    EXPECT_EQ(g_IO_String_Curr, 2);
    EXPECT_EQ(IO_InputString[0], uint32_t('H'));
    g_mac_keysDownEdge[46] = 1;
    processHighScoreChars();
    EXPECT_EQ(g_IO_String_Curr, 1);
    EXPECT_EQ(g_mac_keysDownEdge['H'], 0);
    g_IO_String_Curr = 0;
    IO_InputString[0] = 0;
}

TEST_F(MessageWindow, ScreensMatchTheirGoldens)
{
    ShowButtons(0, {"Yes", "No", "Cancel"});
    windowMessage.message = "Retire?";
    MessageRect rects[3];
    messageButtonRects(getMesageWindowRect(kW, kH), rects);
    g_MouseX = int(rects[0].x + 4);               // the pointer over "Yes"
    g_MouseY = int(rects[0].y + 4);
    ExpectPanelGolden(Frame(), "message_window_question");

    // Placed by hand: the default half-size window is too small for an entry at 320 x 224.
    ShowButtons(1, {"Ok"});
    windowMessage.positionX = windowMessage.positionY = 16;
    windowMessage.width = 288;
    windowMessage.height = 192;
    windowMessage.message = "Driver name";
    windowMessage.getStringText = "VEXRA 7";
    ExpectPanelGolden(Frame(), "message_window_entry");
}

}  // namespace
