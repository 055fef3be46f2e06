// The in-window text entry (see entry_panel.h).
#include "platform/entry_panel.h"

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
#include "runner/input_events.h"

namespace {

constexpr size_t kTextLength = 1024;              // bytes; longer typing is dropped

EntryPanelView s_view;
PanelTyping s_typing;
bool s_up = false;
void (*s_closed)(bool ok, const std::string& text) = nullptr;

// The field as shown: dots for a password, and of a long text the end being typed.
std::string Shown(float room)
{
    std::string shown;
    if (s_view.hidden) {
        for (size_t i = 0; i < s_view.text.size(); ++i)
            if ((uint8_t(s_view.text[i]) & 0xC0) != 0x80) shown += '*';
    } else {
        shown = s_view.text;
    }
    while (!shown.empty() && GR_Text_Width(shown.c_str(), kTextGap, -1, 0.0f) > int(room)) {
        size_t cut = 1;
        while (cut < shown.size() && (uint8_t(shown[cut]) & 0xC0) == 0x80) ++cut;
        shown.erase(0, cut);
    }
    return shown;
}

void Begin(const EntryPanelView& view)
{
    s_view = view;
    s_typing.Begin();
}

// One frame's input and drawing into the render begun; the action it ended with.
EntryPanelAction DrawFrame()
{
    ViewUpdateEvents();
    GR_D3D_Start_Frame();
    double w = 0, h = 0;
    GLView_GetRenderSize(&w, &h);
    GR_3D_Projection_Ortho(0, 0, float(w), float(h), 0);
    const EntryPanelAction action = EntryPanel_Input(float(w), float(h));
    EntryPanel_Draw(float(w), float(h));
    GR_D3D_Finish_Frame(true);
    return action;
}

}  // namespace

EntryPanelView& EntryPanel_View() { return s_view; }

EntryPanelLayout EntryPanel_Layout(float w, float h)
{
    EntryPanelLayout l;
    l.box = {w / 16, h / 4, w * 7 / 8, h / 2};
    l.field = {l.box.x + 10, l.box.y + l.box.h / 2 - 11, l.box.w - 20, 22};
    l.okButton = {l.box.x + l.box.w / 2 - 100, l.box.y + l.box.h - 34, 90, 26};
    l.cancelButton = {l.box.x + l.box.w / 2 + 10, l.box.y + l.box.h - 34, 90, 26};
    return l;
}

EntryPanelAction EntryPanel_Input(float w, float h)
{
    const EntryPanelLayout l = EntryPanel_Layout(w, h);
    s_typing.UpdatePointer();
    s_typing.TakeTyped(s_view.text, kTextLength);
    if (PanelTakeKey(kKeyEscape) || s_typing.Clicked(l.cancelButton)) return EntryPanelAction::Cancel;
    if (PanelTakeKey(kKeyEnter) || s_typing.Clicked(l.okButton)) return EntryPanelAction::Ok;
    return EntryPanelAction::None;
}

void EntryPanel_Draw(float w, float h)
{
    BorrowedDrawingState saved;
    const EntryPanelLayout l = EntryPanel_Layout(w, h);
    PanelFill(l.box, kBox);
    PanelFill(l.box, kBlack, true);
    float y = l.box.y + 6;
    if (!s_view.title.empty()) {
        PanelText(l.box.x + 10, y, s_view.title, kBlack, l.box.w - 20);
        y += float(kTextGap) + 4;
    }
    PanelText(l.box.x + 10, y, s_view.prompt, kBlack, l.box.w - 20);
    PanelFill(l.field, kField);
    PanelFill(l.field, kBlack, true);
    const float room = l.field.w - 12;
    const std::string shown = Shown(room);
    PanelText(l.field.x + 4, l.field.y, shown, kBlack, room + 8);
    const float caret = l.field.x + 4 + float(GR_Text_Width(shown.c_str(), kTextGap, -1, 0.0f));
    PanelFill({caret + 1, l.field.y + 3, 2, l.field.h - 6}, kBlack);
    PanelButton(l.okButton, "OK");
    PanelButton(l.cancelButton, "Cancel");
}

void EntryPanel_Open(const EntryPanelView& view, void (*closed)(bool ok, const std::string& text))
{
    Begin(view);
    s_closed = closed;
    s_up = true;
    Run_Paused = true;                            // the game waits, as for the drawn window
}

bool EntryPanel_Up() { return s_up; }

void EntryPanel_Update(float w, float h)
{
    if (!s_up) return;
    const EntryPanelAction action = EntryPanel_Input(w, h);
    EntryPanel_Draw(w, h);
    if (action == EntryPanelAction::None) return;
    s_up = false;
    Run_Paused = false;
    ClearKeys();                                  // the closing key is not the game's
    if (void (*closed)(bool, const std::string&) = s_closed) {
        s_closed = nullptr;                       // the answer may open the next panel
        closed(action == EntryPanelAction::Ok, s_view.text);
    }
}

void EntryPanel_Frame()
{
    if (!s_up) return;
    ViewUpdateEvents();
    GR_D3D_Start_Frame();
    double w = 0, h = 0;
    GLView_GetRenderSize(&w, &h);
    GR_3D_Projection_Ortho(0, 0, float(w), float(h), 0);
    EntryPanel_Update(float(w), float(h));
    GR_D3D_Finish_Frame(true);
}

void EntryPanel_Step()
{
    GLView_BeginRender(false);
    EntryPanel_Frame();
    GLView_EndRender(true, true);
}

bool EntryPanel_Run(const EntryPanelView& view, std::string* text)
{
    if (!GLView_ContextCreated()) return false;
    Begin(view);
    for (;;) {
        g_pMessageWindowWait();
        // The loop runs inside a step, and the shell reads the window's events only
        // between steps: read here, or no key or click would reach the panel. A window
        // asked to close cancels it.
        if (!Shell_HandleModalEvents()) return false;
        GLView_BeginRender(false);
        const EntryPanelAction action = DrawFrame();
        GLView_EndRender(true, true);
        if (action == EntryPanelAction::None) continue;
        ClearKeys();
        if (action == EntryPanelAction::Cancel) return false;
        *text = s_view.text;
        return true;
    }
}
