// The in-window file panel (see file_panel.h).
#include "platform/file_panel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/console.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "draw/text_draw.h"
#include "draw/transforms.h"
#include "gfx/graphics_frame.h"
#include "platform/gl_view.h"
#include "platform/input/io_state.h"
#include "platform/message_window.h"
#include "platform/panel_style.h"
#include "platform/panel_typing.h"
#include "platform/shell.h"
#include "platform/view_input.h"

namespace {

// Runs a modal panel inside the game window, where the player types a path and confirms or cancels
// it. FilePanel_Choose resets the shared view, then each pass of its loop takes input, draws,
// finishes the frame and acts on the result. A confirmed path goes through FilePanel_Accepts, and
// a refusal leaves its reason in the view's note for the next pass to draw. Input and drawing take
// their rectangles from FilePanel_Layout with the same size, so clicks match what is shown.
constexpr uint32_t kNote = Rgb(160, 0, 0);
constexpr size_t kPathLength = 1023;

FilePanelView s_view;
PanelTyping s_typing;

}  // namespace

FilePanelView& FilePanel_View() { return s_view; }

// At 800 by 600 the box is 700 by 300 at (50, 150) and the field 680 wide at (60, 184). The
// buttons start at x 300 and 410, both at y 416, which leaves a gap of 20 around the middle.
FilePanelLayout FilePanel_Layout(float w, float h)
{
    FilePanelLayout l;
    l.box = {w / 16, h / 4, w * 7 / 8, h / 2};
    l.field = {l.box.x + 10, l.box.y + 34, l.box.w - 20, 22};
    l.okButton = {l.box.x + l.box.w / 2 - 100, l.box.y + l.box.h - 34, 90, 26};
    l.cancelButton = {l.box.x + l.box.w / 2 + 10, l.box.y + l.box.h - 34, 90, 26};
    return l;
}

namespace {

// Whether the file name's extension (after its last dot; "" without one) is allowed.
bool AllowedType(const std::string& path, const std::vector<std::string>& allowed)
{
    const size_t slash = path.rfind('/');
    // The folder is cut off first so that a dot in it is not taken for an extension: "/a.b/save"
    // has none, while "/x/one.tar.gz" has "gz".
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    for (const std::string& a : allowed) {
        if (a == "*") return true;
        // Sizes are compared first because std::equal reads as many characters of ext as a has.
        // The casts keep bytes above 127 from reaching tolower as negative values, which it does
        // not allow.
        if (a.size() == ext.size() && std::equal(a.begin(), a.end(), ext.begin(), [](char x, char y) {
                return std::tolower(uint8_t(x)) == std::tolower(uint8_t(y));
            }))
            return true;
    }
    return false;
}

std::string TypesNote(const std::vector<std::string>& allowed)
{
    std::string note = "Choose a file of type";
    for (const std::string& a : allowed) note += " ." + a;
    return note;
}

}  // namespace

bool FilePanel_Accepts(FilePanelKind kind, const std::string& path, std::string* note,
                       const std::vector<std::string>* allowed)
{
    struct stat st {};
    const bool exists = !path.empty() && stat(path.c_str(), &st) == 0;
    // False only when there is a list with entries, which is what makes the later uses of *allowed
    // valid.
    const bool typed = allowed == nullptr || allowed->empty() || AllowedType(path, *allowed);
    if (kind == FilePanelKind::Open) {
        if (exists && S_ISREG(st.st_mode) && typed) return true;
        *note = exists && S_ISREG(st.st_mode) ? TypesNote(*allowed) : "No such file";
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // "a.txt" gives ".", "/a.txt" gives "/" and "/saves/a.txt" gives "/saves". Without the case
    // for slash 0 the root would come out as empty text, which stat refuses.
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat dir {};
    if (name.empty() || (exists && S_ISDIR(st.st_mode))) {
        *note = "Name a file to save";
        return false;
    }
    if (stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode)) {
        *note = "No such folder";
        return false;
    }
    if (!typed) {
        *note = TypesNote(*allowed);
        return false;
    }
    return true;
}

void FilePanel_BeginInput() { s_typing.Begin(); }

FilePanelAction FilePanel_Input(float w, float h)
{
    const FilePanelLayout l = FilePanel_Layout(w, h);
    s_typing.UpdatePointer();
    auto clicked = [&](const PanelRect& r) { return s_typing.Clicked(r); };
    s_typing.TakeTyped(s_view.path, kPathLength);
    // Cancel is tested before OK, so it wins when both arrive in one pass. Typed text was taken
    // just above, so a path confirmed in this pass includes it.
    if (PanelTakeKey(kKeyEscape) || clicked(l.cancelButton)) return FilePanelAction::Cancel;
    if (PanelTakeKey(kKeyEnter) || clicked(l.okButton)) return FilePanelAction::Ok;
    return FilePanelAction::None;
}

void FilePanel_Draw(float w, float h)
{
    BorrowedDrawingState saved;
    const FilePanelLayout l = FilePanel_Layout(w, h);
    PanelFill(l.box, kBox);
    PanelFill(l.box, kBlack, true);
    const char* fallback = s_view.kind == FilePanelKind::Save ? "Save as" : "Open a file";
    PanelText(l.box.x + 10, l.box.y + 6, s_view.title.empty() ? fallback : s_view.title, kBlack, l.box.w - 20);
    PanelFill(l.field, kField);
    PanelFill(l.field, kBlack, true);
    // The end of a long path is what the player is typing: show as much of it as fits.
    std::string shown = s_view.path;
    const int room = int(l.field.w - 12);
    while (!shown.empty() && GR_Text_Width(shown.c_str(), kTextGap, -1, 0.0f) > room) {
        // Drops one whole UTF-8 character from the front: the first byte, then the continuation
        // bytes (10xxxxxx) after it. A two-byte character gives cut 2; erasing single bytes could
        // leave half a character to measure and draw.
        size_t cut = 1;
        while (cut < shown.size() && (uint8_t(shown[cut]) & 0xC0) == 0x80) ++cut;
        shown.erase(0, cut);
    }
    PanelText(l.field.x + 4, l.field.y, shown, kBlack, float(room + 8));
    // The text was cut to at most the field width less 12, so the caret's right edge stays at
    // least 5 inside the field.
    const float caret = l.field.x + 4 + float(GR_Text_Width(shown.c_str(), kTextGap, -1, 0.0f));
    PanelFill({caret + 1, l.field.y + 3, 2, l.field.h - 6}, kBlack);
    if (!s_view.note.empty()) PanelText(l.field.x, l.field.y + 26, s_view.note, kNote, l.field.w);
    PanelButton(l.okButton, "OK");
    PanelButton(l.cancelButton, "Cancel");
}

bool FilePanel_Choose(FilePanelKind kind, const char* title, const std::string& start, std::string* chosen,
                      const std::vector<std::string>* allowed)
{
    if (!GLView_ContextCreated()) {
        dbg_csol->Output("File panel: no window to show it in; cancelled\n");
        return false;
    }
    // The view outlives a panel, so it is replaced whole here; otherwise the last path and note
    // would show again.
    s_view = FilePanelView{kind, title != nullptr ? title : "", start, ""};
    FilePanel_BeginInput();
    for (;;) {
        g_pMessageWindowWait();
        // The loop runs inside a step, and the shell reads the window's events only
        // between steps: read here, or no key or click would reach the panel. A window
        // asked to close cancels it.
        if (!Shell_HandleModalEvents()) return false;
        GLView_BeginRender(false);
        ViewUpdateEvents();
        GR_D3D_Start_Frame();
        double w = 0, h = 0;
        GLView_GetRenderSize(&w, &h);
        // The size is read again on each pass, and the projection, input and drawing share it, so
        // the panel follows a resized window.
        GR_3D_Projection_Ortho(0, 0, float(w), float(h), 0);
        const FilePanelAction action = FilePanel_Input(float(w), float(h));
        FilePanel_Draw(float(w), float(h));
        GR_D3D_Finish_Frame(true);
        GLView_EndRender(true, true);
        // The action is handled only after the frame has ended, so a cancel or an accepted path
        // does not leave a begun frame open.
        if (action == FilePanelAction::Cancel) return false;
        if (action == FilePanelAction::Ok && FilePanel_Accepts(kind, s_view.path, &s_view.note, allowed)) {
            *chosen = s_view.path;
            return true;
        }
    }
}
