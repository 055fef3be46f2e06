// The in-window file panel on Mesa: its screen against a 320 x 224 golden
// (panel_goldens.h), the typed characters taken into the path with the game's keyboard
// text kept, Backspace, Enter and Escape, clicks on OK and Cancel, and which paths each
// kind of panel accepts.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "draw/font_pages.h"
#include "draw/text_draw.h"
#include "gfx/batch_gl_context.h"
#include "gfx/graphics_frame.h"
#include "platform/file_panel.h"
#include "platform/input/io_state.h"
#include "platform/panel_goldens.h"
#include "platform/view_input.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// Each character goes in as a code point of its own. The cast through uint8_t keeps a char above
// 127 from being sign-extended into a huge value; UTF-8 is not decoded here, so give it ASCII
// text.
void Type(const char* text)
{
    for (const char* c = text; *c != '\0'; ++c) AppendToIOString(uint8_t(*c));
}

// The panel's view, the pointer, the key edges and the typed text are all globals, so the fixture
// clears them on both sides of a test.
class FilePanel : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        // A skip inside the base SetUp only returns from that function, so it has to be asked
        // about here before any GL work.
        if (IsSkipped()) return;
        GetOpenGLInfo();
        StartTextures();
        StartDrawing();
        GR_Text_ResetToDefault();
        Reset();
    }
    void TearDown() override
    {
        // gtest runs TearDown after a skipped SetUp too, when nothing below was started.
        if (IsSkipped()) return;
        Reset();
        Graphics::Flush();
        GR_Text_ResetToDefault();
        FINALIZE_Graphics_Text();
        _DestroyBlankTexture();
        GLBatch::TearDown();
    }
    static void Reset()
    {
        // The view is assigned through its reference, not replaced, so a reference a test holds
        // stays good.
        FilePanel_View() = FilePanelView{};
        Pointer(0, 0, false);
        std::memset(g_mac_keysDownEdge, 0, sizeof g_mac_keysDownEdge);
        std::memset(g_mac_IO_String, 0, sizeof g_mac_IO_String);
        g_IO_String_Curr = 0;
    }
    // Drawing is batched, so the flush has to come before the pixels are read; without it the
    // panel might not be in the target yet.
    std::vector<uint8_t> Frame()
    {
        StartPixelTarget(kPanelW, kPanelH);
        g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
        FilePanel_Draw(kPanelW, kPanelH);
        Graphics::Flush();
        return ReadPanelTarget();
    }
};

TEST_F(FilePanel, ScreenMatchesItsGolden)
{
    FilePanelView& view = FilePanel_View();
    view.kind = FilePanelKind::Save;
    view.title = "Save the replay";
    view.path = "/home/player/replays/cup_3.rep";
    view.note = "No such folder";
    ExpectPanelGolden(Frame(), "file_panel_save");
}

TEST_F(FilePanel, TypedCharactersKeysAndClicks)
{
    FilePanelView& view = FilePanel_View();
    Type("game");                                 // the game's own keyboard text
    // Marks where the game's text ends, here after 4 characters. What comes in later is the
    // panel's, and the next Input call takes it out again.
    FilePanel_BeginInput();
    Type("/tmp/a_b.txt");
    EXPECT_EQ(FilePanel_Input(kPanelW, kPanelH), FilePanelAction::None);
    EXPECT_EQ(view.path, "/tmp/a_b.txt");
    EXPECT_EQ(g_IO_String_Curr, 4);               // keyboard_string is the game's again
    EXPECT_EQ(g_mac_IO_String[3], uint32_t('e'));
    EXPECT_EQ(g_mac_IO_String[4], 0u);
    // One Backspace arrives both as a key edge and as character 127, yet only the final "t" of the
    // path may go. The test does not clear the edge, so the next Input, which only adds é, also
    // shows that it does not count twice.
    g_mac_keysDownEdge[8] = 1;
    AppendToIOString(127);                        // the view's own deletion is undone
    FilePanel_Input(kPanelW, kPanelH);
    EXPECT_EQ(view.path, "/tmp/a_b.tx");
    EXPECT_EQ(g_IO_String_Curr, 4);
    AppendToIOString(0xE9);                       // é, as UTF-8
    FilePanel_Input(kPanelW, kPanelH);
    EXPECT_EQ(view.path, "/tmp/a_b.tx\xC3\xA9");
    // A deletion and a character in one batch of events, either way round: the game's
    // text ends as long as it began, so the panel reads the typing in its order.
    for (const auto& [typed, path] : {std::pair{U"\x7Fz", "/tmp/a_b.txz"}, std::pair{U"q\x7F", "/tmp/a_b.txz"}}) {
        // In the first round the deletion takes the whole é, both of its bytes, before z is added.
        // In the second, q goes in and comes straight out, so the path stays at "txz".
        for (const char32_t* c = typed; *c != 0; ++c) AppendToIOString(*c);
        g_mac_keysDownEdge[8] = 1;
        FilePanel_Input(kPanelW, kPanelH);
        EXPECT_EQ(view.path, path) << "after " << (typed[0] == 127 ? "deletion, z" : "q, deletion");
        EXPECT_EQ(g_IO_String_Curr, 4);
    }

    const FilePanelLayout l = FilePanel_Layout(kPanelW, kPanelH);
    const struct {
        int key;                                  // a key pressed, 0 none
        PanelRect from, to;                       // a click; from.w 0: none
        FilePanelAction action;
    } cases[] = {
        {13, {}, {}, FilePanelAction::Ok},
        {27, {}, {}, FilePanelAction::Cancel},
        {0, l.okButton, l.okButton, FilePanelAction::Ok},
        {0, l.cancelButton, l.cancelButton, FilePanelAction::Cancel},
        {0, l.field, l.okButton, FilePanelAction::None},
        {0, l.okButton, l.cancelButton, FilePanelAction::None},
    };
    // The cases share one panel and run in order. The edges set for 13 and 27 are not cleared
    // here, so the later cases that expect None rely on each press being used up by its own Input
    // call.
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        if (c.key != 0) {
            g_mac_keysDownEdge[c.key] = 1;
            EXPECT_EQ(FilePanel_Input(kPanelW, kPanelH), c.action);
            continue;
        }
        // The press in the middle of the rectangle gives no action yet. The release decides, and
        // only when it falls on the button that was pressed: field to OK and OK to Cancel both
        // give None.
        Pointer(c.from.x + c.from.w / 2, c.from.y + c.from.h / 2, true);
        EXPECT_EQ(FilePanel_Input(kPanelW, kPanelH), FilePanelAction::None);
        Pointer(c.to.x + c.to.w / 2, c.to.y + c.to.h / 2, false);
        EXPECT_EQ(FilePanel_Input(kPanelW, kPanelH), c.action);
    }
}

TEST_F(FilePanel, WhatEachKindAccepts)
{
    const std::string dir = ProcessTempFolder("file_panel");
    std::ofstream(dir + "/here.txt") << "x";
    // The capitals are deliberate: this file has to pass a list that says "png".
    std::ofstream(dir + "/pic.PNG") << "x";
    // "*" anywhere in a list lets every type through, while a single empty entry does not: it
    // refuses here.txt.
    const std::vector<std::string> images = {"png", "jpg"}, any = {"txt", "*"}, bare = {""};
    const struct {
        FilePanelKind kind;
        std::string path;
        bool accepted;
        const char* note;
        // Null means no filter list, so only the checks on the path itself apply.
        const std::vector<std::string>* allowed = nullptr;
    } cases[] = {
        // With the filter's list, only its types.
        {FilePanelKind::Open, dir + "/pic.PNG", true, "", &images},
        {FilePanelKind::Open, dir + "/here.txt", false, "Choose a file of type .png .jpg", &images},
        {FilePanelKind::Open, dir + "/gone.png", false, "No such file", &images},
        {FilePanelKind::Open, dir + "/here.txt", true, "", &any},
        {FilePanelKind::Open, dir + "/pic.PNG", true, "", &any},
        {FilePanelKind::Open, dir + "/here.txt", false, "Choose a file of type .", &bare},
        {FilePanelKind::Save, dir + "/new.jpg", true, "", &images},
        {FilePanelKind::Save, dir + "/new.txt", false, "Choose a file of type .png .jpg", &images},
        {FilePanelKind::Open, dir + "/here.txt", true, ""},
        {FilePanelKind::Open, dir + "/gone.txt", false, "No such file"},
        {FilePanelKind::Open, dir, false, "No such file"},
        {FilePanelKind::Save, dir + "/new.txt", true, ""},
        {FilePanelKind::Save, dir + "/here.txt", true, ""},
        {FilePanelKind::Save, dir + "/no/new.txt", false, "No such folder"},
        {FilePanelKind::Save, dir + "/", false, "Name a file to save"},
        {FilePanelKind::Save, "", false, "Name a file to save"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // A fresh note for each case, as an accepted path is expected to leave it empty.
        std::string note;
        EXPECT_EQ(FilePanel_Accepts(c.kind, c.path, &note, c.allowed), c.accepted);
        EXPECT_EQ(note, c.note);
    }
    // Without a drawing context the panel cannot be shown: it is cancelled.
    std::string chosen = "unchanged";
    EXPECT_FALSE(FilePanel_Choose(FilePanelKind::Open, "t", dir, &chosen));
    // A cancelled choice leaves the caller's string alone, so the return value is what tells a
    // choice from a cancel.
    EXPECT_EQ(chosen, "unchanged");
}

}  // namespace
