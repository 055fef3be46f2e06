// The development client's panels (see download_panels.h).
#include "platform/download_panels.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "draw/draw_state.h"
#include "draw/font_pages.h"
#include "draw/primitives.h"
#include "draw/text_draw.h"
#include "draw/transforms.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "platform/development_download.h"
#include "platform/gl_view.h"
#include "platform/input/io_state.h"
#include "platform/main_window.h"
#include "platform/message_window.h"
#include "platform/os/backend.h"
#include "platform/panel_style.h"
#include "platform/view_input.h"
#include "runner/main_loop.h"

namespace {

constexpr uint32_t kBackground = Rgb(36, 44, 60), kFocus = Rgb(40, 90, 200), kBar = Rgb(60, 170, 90);
constexpr size_t kFieldLength = 63;               // an address or port longer than this is cut

// Virtual keys the fields take besides letters and digits.
constexpr int kKeyMinus = 189, kKeyPeriod = 190;

// Refreshed from the download each frame, except for address, port and focus, which the player's
// input changes while the settings are up.
DownloadPanelsView s_downloadView;
// Unavailable remembers a failed attempt, so that it is neither repeated nor reported again every
// frame; DownloadPanels_Close leads back to Closed.
enum class WindowState { Closed, Open, Unavailable };
WindowState s_window = WindowState::Closed;
bool s_downloadWasDown = false;                   // a button was held at the last input
float s_downloadPressX = 0, s_downloadPressY = 0; // where the held press began
bool s_settingsFilled = false;                    // the fields hold the defaults shown

// A change of the left button as the events brought it, with the pointer where it came.
struct ButtonChange {
    bool down;
    float x, y;
};
std::vector<ButtonChange> s_changes;              // since the last frame's input, in order
bool s_eventDown = false;                         // the left button as the last event left it
// Changes beyond this number are dropped. The button's present state, looked at after the list,
// still brings s_downloadWasDown up to date.
constexpr size_t kChangesKept = 16;               // a frame's worth of clicks and then some

void FillPanel(const PanelRect& r, uint32_t colour, bool outline = false)
{
    QFTWS_draw_set_colour(colour);
    // The second corner is the last pixel inside, hence the -1: a box at x 20 with width 110 runs
    // from 20 to 129.
    QFTWS_draw_rectangle(r.x, r.y, r.x + r.w - 1, r.y + r.h - 1, outline);
}

void DrawText(float x, float y, const std::string& text, uint32_t colour, float width)
{
    QFTWS_draw_set_colour(colour);
    GR_Text_Draw(x, y, text.c_str(), kTextGap, int(width));
}

void CentredText(const PanelRect& r, const std::string& text, uint32_t colour)
{
    // The measured width is halved around the middle: a text of 30 in a box of 110 starts 40 in.
    // The height is taken as one line of kTextGap.
    const float w = float(GR_Text_Width(text.c_str(), kTextGap, int(r.w), 0.0f));
    DrawText(r.x + (r.w - w) / 2, r.y + (r.h - float(kTextGap)) / 2, text, colour, r.w);
}

void DrawButton(const PanelRect& r, const char* text)
{
    FillPanel(r, r.Holds(float(g_MouseX), float(g_MouseY)) ? kButtonOver : kButton);
    FillPanel(r, kBlack, true);
    CentredText(r, text, kText);
}

void Field(const PanelRect& r, const std::string& text, bool focused)
{
    FillPanel(r, kField);
    FillPanel(r, focused ? kFocus : kBlack, true);
    // Four pixels are kept free on either side, hence the width less 8; the cursor below starts
    // from the same left margin.
    DrawText(r.x + 4, r.y, text, kBlack, r.w - 8);
    if (focused) {
        const float cx = r.x + 4 + float(GR_Text_Width(text.c_str(), kTextGap, int(r.w - 8), 0.0f));
        FillPanel({cx + 1, r.y + 3, 2, r.h - 6}, kBlack);
    }
}

// The focused field's typed keys: letters (as lower case), digits, "." and "-".
void TakeKeys(std::string& text)
{
    auto take = [](int key) {
        // Clearing the edge once it is read makes a press count once, however many frames the key
        // is held.
        const bool pressed = g_mac_keysDownEdge[key] != 0;
        g_mac_keysDownEdge[key] = 0;
        return pressed;
    };
    // Both edges are taken, so that neither is left for a later frame.
    const bool backspace = take(kKeyBackspace), deleted = take(kKeyDelete);
    // Both keys take off the last character, and both in one frame still remove only one. This
    // comes before the typed text is added.
    if ((backspace || deleted) && !text.empty()) text.pop_back();
    std::string typed;
    for (int key = '0'; key <= '9'; ++key)
        if (take(key)) typed += char(key);
    // The key codes of letters are their capitals, so 'C' (67) becomes 67 - 65 + 97 = 99, which is
    // 'c'.
    for (int key = 'A'; key <= 'Z'; ++key)
        if (take(key)) typed += char(key - 'A' + 'a');
    if (take(kKeyPeriod)) typed += '.';
    if (take(kKeyMinus)) typed += '-';
    // Keeps the front of the text: with 62 characters there and three typed, only the first of the
    // three fits.
    text = (text + typed).substr(0, kFieldLength);
}

bool OpenWindow()
{
    // Called every frame, so both a window that is open and one that failed are answered here
    // without another attempt.
    if (s_window != WindowState::Closed) return s_window == WindowState::Open;
    std::string error;
    // Set ahead of the attempts, so that each early return below leaves the failure recorded.
    s_window = WindowState::Unavailable;
    // The tests stop at the first that fails. Headless is asked first and leaves error empty,
    // which is how the message below tells it from a backend failure.
    if (g_fHeadless || !Backend::VideoInit(&error) ||
        !Backend::CreateWindow("Download", kDownloadPanelWidth, kDownloadPanelHeight, false, &error)) {
        dbg_csol->Output("Download panels: no window (%s); the console shows them\n",
                         error.empty() ? "headless" : error.c_str());
        return false;
    }
    if (!GLView_Create(kDownloadPanelWidth, kDownloadPanelHeight) ||
        !GR_D3D_Init(Backend::NativeWindow(), kDownloadPanelWidth, kDownloadPanelHeight, 0)) {
        // The window exists by now, so it is taken down again with the view rather than left
        // standing empty.
        GLView_Destroy();
        Backend::DestroyWindow();
        dbg_csol->Output("Download panels: the window cannot be drawn into; the console shows them\n");
        return false;
    }
    Backend::ShowWindow();
    Backend::RaiseWindow();
    s_window = WindowState::Open;
    return true;
}

// The view as the download has it; the settings fields are filled from the defaults
// when the panel comes up (showContents) and then belong to the player.
void TakeViewFromDownload()
{
    s_downloadView.download = Download_PanelShown();
    s_downloadView.label = Download_PanelLabel();
    s_downloadView.message = Download_PanelMessage();
    s_downloadView.progress = Download_Progress();
    s_downloadView.settings = Download_SettingsShown();
    // True only on the frame the panel comes up; filling the fields on later frames would
    // overwrite what the player is typing.
    if (s_downloadView.settings && !s_settingsFilled) {
        s_downloadView.address = Download_GetDefault(kHostAddressKey);
        s_downloadView.port = Download_GetDefault(kHostPortKey);
        s_downloadView.focus = 0;
    }
    s_settingsFilled = s_downloadView.settings;
}

}  // namespace

DownloadPanelsView& DownloadPanels_View() { return s_downloadView; }

// Input and drawing both take their rectangles from here, so a button is hit where it is seen. For
// 400 by 300 the settings box is at 50, 37.5 with size 300 by 225, and its OK button at 155,
// 226.5.
DownloadPanelsLayout DownloadPanels_Layout(float w, float h)
{
    DownloadPanelsLayout l;
    l.progress = {20, h / 2 - 8, w - 40, 16};
    l.exitButton = {20, h - 44, 110, 26};
    l.settingsButton = {w - 130, h - 44, 110, 26};
    l.settingsBox = {w / 8, h / 8, w * 3 / 4, h * 3 / 4};
    const PanelRect& b = l.settingsBox;
    l.addressField = {b.x + 12, b.y + 52, b.w - 24, 22};
    l.portField = {b.x + 12, b.y + 102, b.w - 24, 22};
    l.okButton = {b.x + b.w / 2 - 45, b.y + b.h - 36, 90, 26};
    return l;
}

void DownloadPanels_PointerEvent()
{
    const bool down = (g_DoMouseButton & 1) != 0;
    // Pointer events that leave the left button as it was, such as plain moves, add nothing. A
    // press and release between two frames give two entries, so a quick click is not lost.
    if (down == s_eventDown) return;
    s_eventDown = down;
    if (s_changes.size() < kChangesKept) s_changes.push_back({down, float(g_MouseX), float(g_MouseY)});
}

DownloadPanelAction DownloadPanels_Input(float w, float h)
{
    const DownloadPanelsLayout l = DownloadPanels_Layout(w, h);
    DownloadPanelAction action = DownloadPanelAction::None;
    auto take = [&](const ButtonChange& c) {
        // Skips a state already dealt with, as when the final look at the button repeats the last
        // event's.
        if (c.down == s_downloadWasDown) return;
        s_downloadWasDown = c.down;
        if (c.down) {
            s_downloadPressX = c.x;
            s_downloadPressY = c.y;
            // The focus moves on the press, whereas the buttons act on the release.
            if (s_downloadView.settings && l.addressField.Holds(c.x, c.y)) s_downloadView.focus = 0;
            if (s_downloadView.settings && l.portField.Holds(c.x, c.y)) s_downloadView.focus = 1;
            return;
        }
        // A click needs press and release in the same rectangle, so sliding off a button before
        // letting go cancels it.
        auto clicked = [&](const PanelRect& r) { return r.Holds(c.x, c.y) && r.Holds(s_downloadPressX, s_downloadPressY); };
        // Comes after the press state was updated, so further changes in this frame are still
        // followed even though they can no longer choose an action.
        if (action != DownloadPanelAction::None) return;   // one action a frame, the first
        if (s_downloadView.settings) {            // the settings panel is key: the other waits
            if (clicked(l.okButton)) action = DownloadPanelAction::ConfirmSettings;
        } else if (s_downloadView.download) {
            if (clicked(l.exitButton)) action = DownloadPanelAction::Exit;
            else if (clicked(l.settingsButton)) action = DownloadPanelAction::ShowSettings;
        }
    };
    // The presses and releases the events brought, then the button as it is now.
    for (const ButtonChange& c : s_changes) take(c);
    s_changes.clear();
    // Catches a change that was not in the list, with the pointer where it is now.
    take({(g_DoMouseButton & 1) != 0, float(g_MouseX), float(g_MouseY)});
    if (s_downloadView.settings) TakeKeys(s_downloadView.focus == 0 ? s_downloadView.address : s_downloadView.port);
    return action;
}

void DownloadPanels_Draw(float w, float h)
{
    if (!s_downloadView.download && !s_downloadView.settings) return;
    // Stays in scope to the end of the function, so all the drawing below falls within its
    // lifetime.
    BorrowedDrawingState saved;
    const DownloadPanelsLayout l = DownloadPanels_Layout(w, h);
    FillPanel({0, 0, w, h}, kBackground);
    if (s_downloadView.download) {
        CentredText({0, 14, w, float(kTextGap)}, s_downloadView.label, kText);
        CentredText({10, 42, w - 20, float(kTextGap)}, s_downloadView.message, kText);
        FillPanel(l.progress, kBlack);
        // A share of -1 (unknown) or 0 leaves the bar black. At 0.5 a bar 360 wide is filled for
        // 180.
        if (s_downloadView.progress > 0)
            FillPanel({l.progress.x, l.progress.y, l.progress.w * float(std::min(s_downloadView.progress, 1.0)), l.progress.h}, kBar);
        FillPanel(l.progress, kText, true);
        DrawButton(l.exitButton, "Exit");
        DrawButton(l.settingsButton, "Settings");
    }
    // Drawn last so that it lies over the download panel, which matches DownloadPanels_Input
    // giving it the clicks while both are up.
    if (s_downloadView.settings) {
        const PanelRect& b = l.settingsBox;
        FillPanel(b, kBox);
        FillPanel(b, kBlack, true);
        CentredText({b.x, b.y + 4, b.w, float(kTextGap)}, "Host of the game", kBlack);
        DrawText(l.addressField.x, l.addressField.y - 20, "Address", kBlack, b.w);
        Field(l.addressField, s_downloadView.address, s_downloadView.focus == 0);
        DrawText(l.portField.x, l.portField.y - 20, "Port", kBlack, b.w);
        Field(l.portField, s_downloadView.port, s_downloadView.focus == 1);
        DrawButton(l.okButton, "OK");
    }
}

void DownloadPanels_Frame()
{
    TakeViewFromDownload();
    if (!s_downloadView.download && !s_downloadView.settings) {
        // Runs on every frame without a panel, so closing has to bear being repeated; with no
        // window open it only resets the state.
        DownloadPanels_Close();
        return;
    }
    // Without a window the frame ends here, before any input is taken or action carried out.
    if (!OpenWindow()) return;
    GLView_BeginRender(false);
    ViewUpdateEvents();
    GR_D3D_Start_Frame();
    double w = 0, h = 0;
    GLView_GetRenderSize(&w, &h);
    GR_3D_Projection_Ortho(0, 0, float(w), float(h), 0);
    // Taken before the drawing, so that typed characters and a changed focus show in this same
    // frame.
    const DownloadPanelAction action = DownloadPanels_Input(float(w), float(h));
    DownloadPanels_Draw(float(w), float(h));
    GR_D3D_Finish_Frame(true);
    GLView_EndRender(true, true);
    // The action waits until the frame is finished; the settings it changes reach the view at the
    // next frame's start.
    switch (action) {
    case DownloadPanelAction::Exit:
        Backend::PushQuit();
        break;
    case DownloadPanelAction::ShowSettings:
        Download_ShowSettings();
        break;
    case DownloadPanelAction::ConfirmSettings:
        Download_ChangeSettings(s_downloadView.address.c_str(), s_downloadView.port.c_str());
        break;
    case DownloadPanelAction::None:
        break;
    }
}

void DownloadPanels_Close()
{
    // Text and texture resources are released while the view still exists; GLView_Destroy and the
    // window come after them.
    if (s_window == WindowState::Open) {
        Graphics::Flush();
        GR_Text_ResetToDefault();
        FINALIZE_Graphics_Text();
        _DestroyBlankTexture();
        GLView_Destroy();
        Backend::DestroyWindow();
    }
    // Also clears Unavailable, so the next time a panel comes up a window is tried again.
    s_window = WindowState::Closed;
    s_downloadWasDown = false;
    s_eventDown = false;
    s_changes.clear();
    // Makes the next opening read the defaults afresh instead of showing what was typed before.
    s_settingsFilled = false;
}
