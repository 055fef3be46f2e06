// The message window drawn in the view, on Mesa: where its buttons go for one to three
// buttons and in text entry, a click (down anywhere, up over a button), the typed keys
// of the entry, the high-score name entry, and two screens against their 320 x 224
// goldens (panel_goldens.h).
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <thread>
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
#include "platform/dialog_answer.h"
#include "platform/dialog_panels.h"
#include "platform/entry_panel.h"
#include "platform/file_dialogs.h"
#include "platform/input/io_state.h"
#include "platform/message_window.h"
#include "platform/view_input.h"
#include "support/output_capture.h"
#include "support/temp_folder.h"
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
    // The mouse pressed over the button in one frame and released in the next.
    void Click(const MessageRect& button)
    {
        g_MouseX = int(button.x + 2);
        g_MouseY = int(button.y + 2);
        g_DoMouseButton = 1;
        Frame();
        g_DoMouseButton = 0;
        Frame();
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

// The buttons shown are the ones with a text, so a lone second or third button is the
// one shown and clicked; only a window with no text at all shows an unlabelled first.
TEST_F(MessageWindow, TheButtonsShownAreTheOnesWithAText)
{
    const struct {
        std::vector<std::string> labels;
        int hit;
    } cases[] = {
        {{"", "OK"}, 1},
        {{"", "", "Go"}, 2},
        {{}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hit);
        ShowButtons(0, c.labels);
        MessageRect rects[3];
        ASSERT_EQ(messageButtonRects(getMesageWindowRect(kW, kH), rects), 1);
        Click(rects[0]);
        EXPECT_FALSE(windowMessage.bIsInMessageMode);
        EXPECT_EQ(windowMessage.nButtonHit, c.hit);
    }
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
    Click(rects[1]);
    EXPECT_FALSE(windowMessage.bIsInMessageMode);
    EXPECT_TRUE(answered(question));
    EXPECT_EQ(g_idDialog, -1);
    HttpFreeAllRequests();

    // The error window's sheet: its title heads the text; OK answers.
    const int32_t message = InputQuery::ShowMessageASync("Race over", "You came 2nd");
    ASSERT_TRUE(windowMessage.bIsInMessageMode);
    EXPECT_EQ(windowMessage.message, "Race over\n\nYou came 2nd");
    ASSERT_EQ(messageButtonRects(getMesageWindowRect(kW, kH), rects), 1);
    Click(rects[0]);
    EXPECT_TRUE(answered(message));
    HttpFreeAllRequests();
    Run_Running = running;
}

// The blocking windows' log lines, written as they stand, with no line end added.
TEST_F(MessageWindow, BlockingWindowsLogTheirLines)
{
    OutputCapture output;
    const bool running = Run_Running;
    Run_Running = false;
    EXPECT_FALSE(Message_ShowMessage("Bye", "OK", nullptr, nullptr));
    EXPECT_EQ(OutputCapture::Text(), "Messages are disabled whilst game is quitting on Mac (Bye)");
    EXPECT_FALSE(windowMessage.bIsInMessageMode);

    Run_Running = true;
    OutputCapture::Clear();
    void (*const wait)() = g_pMessageWindowWait;
    g_pMessageWindowWait = [] {
        windowMessage.getStringText = "VEXRA";
        exitMessageWindowMode();
    };
    EXPECT_EQ(Message_GetString("Driver name", "X"), "VEXRA");
    g_pMessageWindowWait = wait;
    EXPECT_EQ(OutputCapture::Text(), "Exiting message loop");
    Run_Running = running;
}

// The text entry and the login where no dialog program runs: the entry drawn in the
// window takes any text the window's text input gives, Backspace erases a character,
// Enter or OK answers with the text, Escape or Cancel answers as the panels' cancel
// does (an empty text; a login with no user name). The game's keyboard text stays.
TEST_F(MessageWindow, DrawnEntryTakesAnyTextAndCancels)
{
    const bool running = Run_Running;
    const char* program = g_pFileDialogProgram;
    Run_Running = true;
    g_pFileDialogProgram = "/nonexistent/panel";
    struct Case {
        bool login;
        const char* start;                        // the default text, or the user name
        std::vector<std::string> frames;          // per frame: typed text, or <key>
        const char* answer;
    };
    const Case cases[] = {
        {false, "", {"Ab-c.d@\u00e9 42", "<13>"}, "1|Ab-c.d@\u00e9 42"},
        {false, "x\u00e9", {"<8>", "y", "<13>"}, "1|xy"},
        {false, "keep", {"more", "<27>"}, "0|"},
        {false, "keep", {"<cancel>"}, "0|"},
        {false, "ok", {"<ok>"}, "1|ok"},
        {true, "bo", {"b", "<13>", "p#1 \u00e9", "<13>"}, "4|bob|p#1 \u00e9"},
        {true, "bo", {"<27>"}, "0||"},
        {true, "bo", {"<13>", "<cancel>"}, "0||"},
    };
    IO_String_Set("game");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const int32_t id = c.login ? InputQuery::LoginASync(c.start, "") : InputQuery::InputAsync("cap", "Name", c.start);
        ASSERT_TRUE(EntryPanel_Up());
        EXPECT_TRUE(Run_Paused);
        if (!c.login) {
            EXPECT_EQ(EntryPanel_View().prompt, "Name");
            EXPECT_EQ(EntryPanel_View().title, "") << "the caption is not shown";
        }
        for (const std::string& f : c.frames) {
            ASSERT_TRUE(EntryPanel_Up()) << "closed before " << f;
            const EntryPanelLayout l = EntryPanel_Layout(float(kW), float(kH));
            const PanelRect* button = f == "<ok>" ? &l.okButton : f == "<cancel>" ? &l.cancelButton : nullptr;
            if (button != nullptr) {
                g_MouseX = int(button->x + 3);
                g_MouseY = int(button->y + 3);
                g_DoMouseButton = 1;
                StartPixelTarget(kW, kH);
                EntryPanel_Update(float(kW), float(kH));
                g_DoMouseButton = 0;
            } else if (f[0] == '<') {
                const int key = std::stoi(f.substr(1));
                g_mac_keysDownEdge[key] = 1;
                if (key == 8) AppendToIOString(127);  // the view types Backspace as a deletion
            } else {
                ViewTypedText(f.c_str());
            }
            StartPixelTarget(kW, kH);
            EntryPanel_Update(float(kW), float(kH));
            Graphics::Flush();
        }
        EXPECT_FALSE(EntryPanel_Up());
        EXPECT_FALSE(Run_Paused);
        EXPECT_EQ(DialogAnswer(id), c.answer);
        EXPECT_EQ(g_IO_String_Curr, 4);
        EXPECT_EQ(g_mac_IO_String[3], uint32_t('e'));
        EXPECT_EQ(g_mac_IO_String[4], 0u);
        HttpFreeAllRequests();
    }
    IO_String_Clear();
    g_pFileDialogProgram = program;
    Run_Running = running;
}

// Where the dialog program runs, the entry and the login's two fields are its text
// entries, run beside the game and looked at each step: status 0 answers with the
// printed text, any other status as a cancel.
TEST_F(MessageWindow, DialogProgramEntriesAnswerWhenTheyEnd)
{
    const std::string dir = ProcessTempFolder("tw_entry_");
    const std::string script = dir + "/entry.sh";
    // Prints its --entry-text with "!" added, records its arguments, ends with $STATUS.
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " << dir
                          << "/args.txt; case \"$a\" in --entry-text=*) t=\"${a#--entry-text=}\";; esac; done\n"
                          << "printf '%s!\\n' \"$t\"\nexit ${STATUS:-0}\n";
    chmod(script.c_str(), 0755);
    const bool running = Run_Running;
    const char* program = g_pFileDialogProgram;
    Run_Running = true;
    g_pFileDialogProgram = script.c_str();
    struct Case {
        bool login;
        const char* status;
        const char* answer;
        const char* args;
    };
    const Case cases[] = {
        // The caption is not shown.
        {false, "0", "1|d\u00e9f!", "--entry\n--text=Name\n--entry-text=d\u00e9f\n"},
        {false, "1", "0|", "--entry\n--text=Name\n--entry-text=d\u00e9f\n"},
        {true, "0", "5|bob!|pw!",
         "--entry\n--text=User name\n--entry-text=bob\n--entry\n--text=Password\n--entry-text=pw\n--hide-text\n"},
        {true, "5", "0||", "--entry\n--text=User name\n--entry-text=bob\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        std::remove((dir + "/args.txt").c_str());
        setenv("STATUS", c.status, 1);
        const int32_t id = c.login ? InputQuery::LoginASync("bob", "pw") : InputQuery::InputAsync("cap", "Name", "d\u00e9f");
        EXPECT_FALSE(EntryPanel_Up()) << "nothing drawn in the window";
        EXPECT_FALSE(Run_Paused) << "the game runs on";
        EXPECT_TRUE(InputQueryVisible() || c.login);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::string answer;
        while ((answer = DialogAnswer(id)).empty() && std::chrono::steady_clock::now() < limit) {
            DialogPanels_Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(InputQueryVisible());
        EXPECT_EQ(answer, c.answer);
        HttpFreeAllRequests();
        std::ifstream in(dir + "/args.txt");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.args);
    }
    unsetenv("STATUS");
    g_pFileDialogProgram = program;
    Run_Running = running;
}

// Texts are cut for drawing: the message and the entry at 250 bytes, a button's text at
// 100. The last byte within the limit shows and the next does not; a character cut at
// the limit draws nothing in the window's font, and no stray glyph.
TEST_F(MessageWindow, TextsAreCutAtTheirByteLimits)
{
    // Wide enough for each text on one line: the built-in font's cells are 8 wide.
    constexpr int kWideW = 2120, kWideH = 102;
    enum Field { kMessage, kEntry, kButton };
    const auto frame = [&](Field field, const std::string& text) {
        ShowButtons(field == kEntry ? 1 : 0, {field == kButton ? text : "Ok"});
        windowMessage.positionX = windowMessage.positionY = 1;
        windowMessage.width = kWideW - 2;
        windowMessage.height = kWideH - 2;
        (field == kEntry ? windowMessage.getStringText : windowMessage.message) = field == kButton ? "" : text;
        StartPixelTarget(kWideW, kWideH);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        updateRenderMessageWindow(float(kWideW), float(kWideH));
        Graphics::Flush();
        std::vector<uint8_t> pixels(size_t(kWideW) * kWideH * 4);
        glReadPixels(0, 0, kWideW, kWideH, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        return pixels;
    };
    const auto as = [](size_t n) { return std::string(n, 'a'); };
    const struct {
        Field field;
        size_t limit;
    } cases[] = {{kMessage, 250}, {kEntry, 250}, {kButton, 100}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        const size_t n = c.limit;
        // Whole frames compared: a mismatch prints no pixels.
        EXPECT_TRUE(frame(c.field, as(n)) != frame(c.field, as(n - 1))) << "the last byte within the limit shows";
        EXPECT_TRUE(frame(c.field, as(n) + "a") == frame(c.field, as(n))) << "the next byte is cut";
        for (const char* straddling : {"\u00e9", "\u20ac", "\U0001f600"})
            EXPECT_TRUE(frame(c.field, as(n - 1) + straddling + "a") == frame(c.field, as(n - 1)))
                << "cut inside " << straddling;
    }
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
