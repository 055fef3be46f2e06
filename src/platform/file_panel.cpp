// The in-window file panel (see file_panel.h).
#include "platform/file_panel.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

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
#include "platform/shell.h"
#include "platform/view_input.h"

namespace {

constexpr uint32_t kNote = Rgb(160, 0, 0);
constexpr size_t kPathLength = 1023;

FilePanelView s_view;
bool s_wasDown = false;
float s_pressX = 0, s_pressY = 0;
std::vector<uint32_t> s_gameText;                 // the game's keyboard text while the panel is up
int32_t s_gameLength = 0;

void Fill(const PanelRect& r, uint32_t colour, bool outline = false)
{
    QFTWS_draw_set_colour(colour);
    QFTWS_draw_rectangle(r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, outline);
}

void Text(float x, float y, const std::string& text, uint32_t colour, float width)
{
    QFTWS_draw_set_colour(colour);
    GR_Text_Draw(x, y, text.c_str(), kTextGap, int(width));
}

void Button(const PanelRect& r, const char* text)
{
    Fill(r, r.Holds(float(g_MouseX), float(g_MouseY)) ? kButtonOver : kButton);
    Fill(r, kBlack, true);
    const float w = float(GR_Text_Width(text, kTextGap, int(r.w), 0.0f));
    Text(r.x + (r.w - w) / 2, r.y + (r.h - float(kTextGap)) / 2, text, kText, r.w);
}

void AppendUtf8(std::string& out, uint32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | c >> 6);
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | c >> 12);
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += char(0xF0 | c >> 18);
        out += char(0x80 | (c >> 12 & 0x3F));
        out += char(0x80 | (c >> 6 & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The view's characters typed since the panel took the text, then the game's text back.
std::string TakeTyped()
{
    std::string typed;
    for (int32_t i = s_gameLength; i < g_IO_String_Curr && i <= IO_STRING_MAX; ++i)
        if (g_mac_IO_String[i] >= 32 && g_mac_IO_String[i] != 127) AppendUtf8(typed, g_mac_IO_String[i]);
    std::copy(s_gameText.begin(), s_gameText.end(), g_mac_IO_String);
    g_IO_String_Curr = s_gameLength;
    return typed;
}

bool TakeKey(int key)
{
    const bool pressed = g_mac_keysDownEdge[key] != 0;
    g_mac_keysDownEdge[key] = 0;
    return pressed;
}

}  // namespace

FilePanelView& FilePanel_View() { return s_view; }

FilePanelLayout FilePanel_Layout(float w, float h)
{
    FilePanelLayout l;
    l.box = {w / 16, h / 4, w * 7 / 8, h / 2};
    l.field = {l.box.x + 10, l.box.y + 34, l.box.w - 20, 22};
    l.okButton = {l.box.x + l.box.w / 2 - 100, l.box.y + l.box.h - 34, 90, 26};
    l.cancelButton = {l.box.x + l.box.w / 2 + 10, l.box.y + l.box.h - 34, 90, 26};
    return l;
}

bool FilePanel_Accepts(FilePanelKind kind, const std::string& path, std::string* note)
{
    struct stat st {};
    const bool exists = !path.empty() && stat(path.c_str(), &st) == 0;
    if (kind == FilePanelKind::Open) {
        if (exists && S_ISREG(st.st_mode)) return true;
        *note = "No such file";
        return false;
    }
    if (kind == FilePanelKind::Folder) {
        if (exists && S_ISDIR(st.st_mode)) return true;
        *note = "No such folder";
        return false;
    }
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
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
    return true;
}

void FilePanel_BeginInput()
{
    s_gameLength = std::clamp(g_IO_String_Curr, 0, IO_STRING_MAX);
    s_gameText.assign(g_mac_IO_String, g_mac_IO_String + IO_STRING_MAX + 1);
    s_wasDown = (g_DoMouseButton & 1) != 0;       // a press already held is not the panel's
    s_pressX = s_pressY = -1;
}

FilePanelAction FilePanel_Input(float w, float h)
{
    const FilePanelLayout l = FilePanel_Layout(w, h);
    const float x = float(g_MouseX), y = float(g_MouseY);
    const bool down = (g_DoMouseButton & 1) != 0;
    if (down && !s_wasDown) {
        s_pressX = x;
        s_pressY = y;
    }
    const bool released = !down && s_wasDown;
    s_wasDown = down;
    auto clicked = [&](const PanelRect& r) { return released && r.Holds(x, y) && r.Holds(s_pressX, s_pressY); };
    std::string& path = s_view.path;
    if (TakeKey(kKeyBackspace) && !path.empty()) {
        while (!path.empty() && (uint8_t(path.back()) & 0xC0) == 0x80) path.pop_back();
        if (!path.empty()) path.pop_back();
    }
    path = (path + TakeTyped()).substr(0, kPathLength);
    if (TakeKey(kKeyEscape) || clicked(l.cancelButton)) return FilePanelAction::Cancel;
    if (TakeKey(kKeyEnter) || clicked(l.okButton)) return FilePanelAction::Ok;
    return FilePanelAction::None;
}

void FilePanel_Draw(float w, float h)
{
    BorrowedDrawingState saved;
    const FilePanelLayout l = FilePanel_Layout(w, h);
    Fill(l.box, kBox);
    Fill(l.box, kBlack, true);
    const char* fallback = s_view.kind == FilePanelKind::Save     ? "Save as"
                           : s_view.kind == FilePanelKind::Folder ? "Choose a folder"
                                                                  : "Open a file";
    Text(l.box.x + 10, l.box.y + 6, s_view.title.empty() ? fallback : s_view.title, kBlack, l.box.w - 20);
    Fill(l.field, kField);
    Fill(l.field, kBlack, true);
    // The end of a long path is what the player is typing: show as much of it as fits.
    std::string shown = s_view.path;
    const int room = int(l.field.w - 12);
    while (!shown.empty() && GR_Text_Width(shown.c_str(), kTextGap, -1, 0.0f) > room) {
        size_t cut = 1;
        while (cut < shown.size() && (uint8_t(shown[cut]) & 0xC0) == 0x80) ++cut;
        shown.erase(0, cut);
    }
    Text(l.field.x + 4, l.field.y, shown, kBlack, float(room + 8));
    const float caret = l.field.x + 4 + float(GR_Text_Width(shown.c_str(), kTextGap, -1, 0.0f));
    Fill({caret + 1, l.field.y + 3, 2, l.field.h - 6}, kBlack);
    if (!s_view.note.empty()) Text(l.field.x, l.field.y + 26, s_view.note, kNote, l.field.w);
    Button(l.okButton, "OK");
    Button(l.cancelButton, "Cancel");
}

bool FilePanel_Choose(FilePanelKind kind, const char* title, const std::string& start, std::string* chosen)
{
    if (!GLView_ContextCreated()) {
        dbg_csol->Output("File panel: no window to show it in; cancelled\n");
        return false;
    }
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
        GR_3D_Projection_Ortho(0, 0, float(w), float(h), 0);
        const FilePanelAction action = FilePanel_Input(float(w), float(h));
        FilePanel_Draw(float(w), float(h));
        GR_D3D_Finish_Frame(true);
        GLView_EndRender(true, true);
        if (action == FilePanelAction::Cancel) return false;
        if (action == FilePanelAction::Ok && FilePanel_Accepts(kind, s_view.path, &s_view.note)) {
            *chosen = s_view.path;
            return true;
        }
    }
}
