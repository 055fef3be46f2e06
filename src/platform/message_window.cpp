// The in-view message window (see message_window.h).
#include "platform/message_window.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/timing.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "draw/text_draw.h"
#include "draw/texture_draw.h"
#include "draw/transforms.h"
#include "gfx/graphics_frame.h"
#include "platform/gl_view.h"
#include "platform/input/io_state.h"
#include "platform/panel_style.h"
#include "platform/shell.h"
#include "platform/view_input.h"
#include "runner/input_events.h"
#include "runner/main_loop.h"

// Draws and runs a modal message or text-entry window inside the game's own view, keeping its
// texts, layout and answer in this one global. A request stores its texts and enters message mode,
// which pauses the run; updateRenderMessageWindow then draws the window and reads its input in the
// same pass, so without frames no click or key is noticed. The blocking forms drive those frames
// in their own loop until the mode ends. The open forms return at once, leave the frames to
// whoever draws, and answer through a callback. The last function fills a separate high-score
// string from the same key edges.
WindowMessage windowMessage;

namespace {

// Both limits apply to drawing alone: the stored strings, and the text Message_GetString returns,
// keep their full length.
constexpr size_t kTextBytes = 250;                // the message and the entry text
constexpr size_t kButtonBytes = 100;

// 50000 microseconds, so the blocking loop runs at no more than about 20 frames a second.
void WaitBetweenFrames() { Timing_Sleep(int64_t(0.05f * 1e6f), false); }

// The blocking forms set it to null, since their caller simply continues after the loop; the open
// forms set it after entering message mode.
void (*s_closed)() = nullptr;                     // the open window's answer, called once it closes

// The blocking forms' loop. It runs inside a step, and the shell reads the window's
// events only between steps: the loop reads them itself, or no click or key would ever
// reach the window. A window asked to close ends the loop (the window gives no answer).
void RunMessageLoop()
{
    while (windowMessage.bIsInMessageMode) {
        g_pMessageWindowWait();
        if (!Shell_HandleModalEvents()) {
            // nButtonHit is still -1 here, which tells this ending from a clicked button.
            exitMessageWindowMode();
            ClearKeys();
            break;
        }
        // Checked again because handling the events may itself have ended the mode.
        if (windowMessage.bIsInMessageMode) performMessageStep();
    }
}

void StoreMessage(const char* text, const char* button1, const char* button2, const char* button3)
{
    // The old strings are cleared before the new ones are copied, so no argument may point into
    // windowMessage's own texts.
    releaseOldMessageData();
    windowMessage.message = text != nullptr ? text : "";
    const char* labels[3] = {button1, button2, button3};
    for (int i = 0; i < 3; ++i) windowMessage.button[i].text = labels[i] != nullptr ? labels[i] : "";
    windowMessage.nButtonHit = -1;
}

void StoreGetString(const char* prompt, const char* defaultText)
{
    releaseOldMessageData();
    windowMessage.message = prompt != nullptr ? prompt : "";
    // The only labelled button in this mode, so the layout counts one button and places it by the
    // rule for mode 1.
    windowMessage.button[0].text = "Ok";
    windowMessage.getStringText = defaultText != nullptr ? defaultText : "";
    windowMessage.nButtonHit = -1;
}

// The first max bytes. A character cut at the limit is harmless: it decodes as U+FFFD
// ending at the terminator, and the built-in font draws nothing for it.
std::string Cut(const std::string& text, size_t max) { return text.substr(0, max); }

void FillRect(float x, float y, float w, float h, uint32_t colour, bool outline = false)
{
    QFTWS_draw_set_colour(colour);
    // The rectangle is given by its two corners, the far one included: a box 20 wide from x = 40
    // ends at 59.
    QFTWS_draw_rectangle(x, y, x + w - 1, y + h - 1, outline);
}

void messageRenderBackground(const MessageRect& r)
{
    // A negative texture, or one that fails to draw, falls through to the plain grey box.
    if (windowMessage.backgroundTexture >= 0 &&
        GR_Texture_Draw_Stretched(windowMessage.backgroundTexture, r.x, r.y, r.w, r.h, 0xFFFFFF, 1.0f))
        return;
    FillRect(r.x, r.y, r.w, r.h, Rgb(128, 128, 128));
}

void messageRenderMessage(const MessageRect& r)
{
    const float left = r.x + 30, top = r.y + 50, width = r.w - 60;
    const std::string text = Cut(windowMessage.message, kTextBytes);
    const int wrap = int(width);
    QFTWS_draw_set_colour(kBlack);
    // Horizontal alignment is 0 while the window draws, so the text is centred by hand: half its
    // measured width left of the middle.
    const float x = left + width / 2 - float(GR_Text_Width(text.c_str(), 20, wrap, 0.0f) / 2);
    GR_Text_Draw(x, top, text.c_str(), 20, wrap);
}

void messageRenderGetString(const MessageRect& r)
{
    const float bx = r.x + 40, by = r.y + r.h / 2 - 10;
    FillRect(bx, by, r.w - 80, 20, Rgb(192, 192, 192));
    const std::string text = Cut(windowMessage.getStringText, kTextBytes);
    QFTWS_draw_set_colour(kBlack);
    const int wrap = int(r.w - 100);
    GR_Text_Draw(bx + 10, by, text.c_str(), 20, wrap);
    // The caret shows on one frame in three. The counter starts at 0 when the window opens, so the
    // first frame has it.
    if (windowMessage.caretFrames++ % 3 == 0) {
        const float cx = bx + 10 + float(GR_Text_Width(text.c_str(), 20, wrap, 0.0f));
        FillRect(cx, by + 2, 2, 16, kBlack);
    }
}

// One button; true when it was clicked this frame.
bool messageRenderButton(MessageButton& button, const MessageRect& r)
{
    const bool over = g_MouseX >= r.x && g_MouseX < r.x + r.w && g_MouseY >= r.y && g_MouseY < r.y + r.h;
    const bool down = g_DoMouseButton != 0;
    // The click comes on release: the mouse button is up now, but the flag stored by the previous
    // frame is set. It must be read before this frame's value replaces it below.
    const bool clicked = !down && over && button.bMouseWasDownOver;
    CSprite* sprite = windowMessage.buttonSprite;
    if (sprite != nullptr) {
        // Frame 0 is idle, 1 hovered, 2 pressed. A sprite with too few frames shows frame 0
        // instead: with two frames, hovering still works but a press looks idle.
        int frame = over && !down ? 1 : over && down ? 2 : 0;
        if (frame >= sprite->i_numb) frame = 0;
        sprite->DrawStretched(float(frame), r.x, r.y, r.w, r.h, 0xFFFFFF, 1.0f);
    } else {
        FillRect(r.x, r.y, r.w, r.h, over && !down ? Rgb(192, 192, 255) : over ? Rgb(192, 192, 192) : Rgb(64, 64, 64));
        FillRect(r.x, r.y, r.w, r.h, kBlack, true);
    }
    // The text goes in the colour last set: black after the outline.
    const std::string text = Cut(button.text, kButtonBytes);
    const int wrap = int(r.w);
    const float tx = r.x + r.w / 2 - float(GR_Text_Width(text.c_str(), 10, wrap, 0.0f) / 2);
    GR_Text_Draw(tx, r.y, text.c_str(), 10, wrap);
    button.bMouseWasDownOver = down;
    return clicked;
}

// The view's input and the back end's frame, inside a render already begun.
void StartMessageFrame()
{
    ViewUpdateEvents();
    GR_D3D_Start_Frame();
}

// The window over the whole render area.
void DrawMessageWindow()
{
    double w = 0, h = 0;
    GLView_GetRenderSize(&w, &h);
    // One unit is one render pixel, so the layout computed from the same w and h covers the whole
    // area.
    GR_3D_Projection_Ortho(0, 0, float(w), float(h), 0);
    updateRenderMessageWindow(float(w), float(h));
}

void beginFrame()
{
    GLView_BeginRender(false);
    StartMessageFrame();
}

void endFrame()
{
    // Closes in the reverse order of beginFrame: the back end's frame first, then the view's
    // render around it.
    GR_D3D_Finish_Frame(true);
    GLView_EndRender(true, true);
}

}  // namespace

// Saves the game's text and colour settings and puts in the window's own; the destructor returns
// them, so a frame drawn over the game leaves its drawing state as it was.
BorrowedDrawingState::BorrowedDrawingState()
    : m_colour(Draw_Color), m_alpha(Draw_Alpha), m_font(GR_Text_Get_Font()), m_halign(GR_Text_Get_HAlign()),
      m_valign(GR_Text_Get_VAlign())
{
    GR_Text_Set_Font(-1);
    GR_Text_Set_HAlign(0);
    GR_Text_Set_VAlign(0);
    Draw_Alpha = 255;
}

BorrowedDrawingState::~BorrowedDrawingState()
{
    GR_Text_Set_Font(m_font);
    GR_Text_Set_HAlign(m_halign);
    GR_Text_Set_VAlign(m_valign);
    Draw_Alpha = m_alpha;
    QFTWS_draw_set_colour(m_colour & 0xFFFFFF);
    // Written last and whole, because the call above was given only the low 24 bits.
    Draw_Color = m_colour;
}

// Called unchecked on each pass of the blocking loop, so a replacement must not be null.
void (*g_pMessageWindowWait)() = WaitBetweenFrames;

// Zero in a field means the default: a quarter of the render size for the position, half for the
// size. At 1280 by 720 that gives (320, 180), 640 by 360.
MessageRect getMesageWindowRect(float renderW, float renderH)
{
    const WindowMessage& m = windowMessage;
    return {m.positionX != 0 ? float(m.positionX) : renderW / 4, m.positionY != 0 ? float(m.positionY) : renderH / 4,
            m.width != 0 ? float(m.width) : renderW / 2, m.height != 0 ? float(m.height) : renderH / 2};
}

int messageGetInterButtonDist(int buttons, int width) { return width / (buttons + 1); }

// For a window 640 wide: one button is 320; two have a spacing of 213 and are 203 wide; three have
// 160 and are 150. A sprite's own width overrides all of this.
int messageGetButtonWidth(int buttons, int width, int spacing)
{
    if (windowMessage.buttonSprite != nullptr) return windowMessage.buttonSprite->i_width;
    // Two or three buttons share the window: each as wide as the gap between centres
    // less a margin, so that neighbours never touch.
    return buttons == 1 ? width - 2 * (width / 4) : spacing - 10;
}

// For a width of 640, two buttons centre on 213 and 426, three on 160, 320 and 480. Mode 1 ignores
// the index, which suits its single button.
int messageGetButtonCentreX(int index, int buttons, int width)
{
    if (windowMessage.messageMode == 1) return 3 * width / 4;
    if (buttons == 1) return width / 2;
    if (buttons == 2) return width / 3 + index * width / 3;
    return width / 4 + index * width / 4;
}

int messageGetButtonHeight() { return windowMessage.buttonSprite != nullptr ? windowMessage.buttonSprite->i_height : 20; }

int messageButtonRects(const MessageRect& window, MessageRect out[3])
{
    int n = 0;
    for (const MessageButton& b : windowMessage.button) n += b.text.empty() ? 0 : 1;
    // At least one button is laid out even when no label is set, so the window can be dismissed.
    const int count = std::max(n, 1);
    const int w = int(window.w);
    const int buttonW = messageGetButtonWidth(count, w, messageGetInterButtonDist(count, w));
    const int buttonH = messageGetButtonHeight();
    for (int i = 0; i < count; ++i) {
        const int centre = messageGetButtonCentreX(i, count, w);
        out[i] = {window.x + float(centre - buttonW / 2), window.y + window.h - 20 - float(buttonH), float(buttonW),
                  float(buttonH)};
    }
    return count;
}

int messageRenderButtons(const MessageRect& window)
{
    MessageRect buttons[3];
    const int n = messageButtonRects(window, buttons);
    bool anyText = false;
    for (const MessageButton& b : windowMessage.button) anyText = anyText || !b.text.empty();
    int hit = -1, shown = 0;
    // i is the button's own index, shown its place on screen. With labels "Yes", "" and "No",
    // buttons 0 and 2 take places 0 and 1, and clicking the second returns 2.
    for (int i = 0; i < 3 && shown < n; ++i) {
        MessageButton& b = windowMessage.button[i];
        // The unlabelled first button stands in only when no button has a text.
        if (anyText ? b.text.empty() : i != 0) continue;
        // The render call stands first in the condition so that later buttons are still drawn
        // after a hit.
        if (messageRenderButton(b, buttons[shown++]) && hit < 0) hit = i;
    }
    return hit;
}

void enterMessageWindowMode(int32_t mode)
{
    windowMessage.messageMode = mode;
    windowMessage.bIsInMessageMode = true;
    windowMessage.caretFrames = 0;
    Run_Paused = true;
}

// Leaves the texts and nButtonHit untouched, so the answer can be read after the window closes.
void exitMessageWindowMode()
{
    windowMessage.bIsInMessageMode = false;
    Run_Paused = false;
}

void releaseOldMessageData()
{
    windowMessage.message.clear();
    windowMessage.getStringText.clear();
    for (MessageButton& b : windowMessage.button) b = MessageButton{};
}

bool messageUpdateGetStringChars()
{
    std::string& text = windowMessage.getStringText;
    // Reading a key edge also clears it, so one press is handled once.
    auto take = [](int key) {
        const bool pressed = g_mac_keysDownEdge[key] != 0;
        g_mac_keysDownEdge[key] = 0;
        return pressed;
    };
    if (take(kKeyDelete)) {
        // Whole characters: the entry only takes ASCII, but a default text may hold more.
        while (!text.empty() && (uint8_t(text.back()) & 0xC0) == 0x80) text.pop_back();
        // Removes the lead byte after the loop took the continuation bytes: for C3 A9, the loop
        // drops A9 and this line C3.
        if (!text.empty()) text.pop_back();
    }
    // Characters pressed within one frame are added in this scanning order, not typing order: B
    // and A together give "AB". Letters come out as capitals.
    for (int key = 'A'; key <= 'Z'; ++key)
        if (take(key)) text += char(key);
    for (int key = '0'; key <= '9'; ++key)
        if (take(key)) text += char(key);
    if (take(kKeySpace)) text += ' ';
    return take(kKeyEnter);
}

void updateRenderMessageWindow(float renderW, float renderH)
{
    if (!windowMessage.bIsInMessageMode) return;
    // Lives until the function returns, so drawing state changed by the callback below is also
    // undone.
    BorrowedDrawingState saved;
    const MessageRect r = getMesageWindowRect(renderW, renderH);
    messageRenderBackground(r);
    messageRenderMessage(r);
    bool done = false;
    if (windowMessage.messageMode == 1) {
        messageRenderGetString(r);
        done = messageUpdateGetStringChars();
    }
    const int hit = messageRenderButtons(r);
    // Enter wins over a click in the same frame, and then nButtonHit stays -1.
    if (hit >= 0 && !done) {
        windowMessage.nButtonHit = hit;
        done = true;
    }
    if (done) {
        // The mode ends before the callback runs; the other way round, a window opened by the
        // callback would be closed at once.
        exitMessageWindowMode();
        ClearKeys();
        if (void (*closed)() = s_closed) {
            s_closed = nullptr;                   // the answer may open the next window
            closed();
        }
    }
}

// For a caller that has already begun the view's render and will end it; performMessageStep does
// both itself.
void drawMessageFrame()
{
    StartMessageFrame();
    DrawMessageWindow();
    GR_D3D_Finish_Frame(true);
}

void performMessageStep()
{
    beginFrame();
    DrawMessageWindow();
    endFrame();
}

void beginFrameHighScore() { beginFrame(); }
void endFrameHighScore() { endFrame(); }

// The return value is 0 whatever was clicked; the button's index is in windowMessage.nButtonHit.
int showMessageWindow()
{
    enterMessageWindowMode(0);
    RunMessageLoop();
    return 0;
}

void showGetStringWindow()
{
    enterMessageWindowMode(1);
    RunMessageLoop();
    dbg_csol->Output("Exiting message loop");
}

bool Message_ShowMessage(const char* text, const char* button1, const char* button2, const char* button3)
{
    // Refused before anything is stored, so windowMessage keeps its previous texts and answer.
    if (!Run_Running) {
        dbg_csol->Output("Messages are disabled whilst game is quitting on Mac (%s)", text != nullptr ? text : "");
        return false;
    }
    s_closed = nullptr;
    StoreMessage(text, button1, button2, button3);
    showMessageWindow();
    return true;
}

std::string Message_GetString(const char* prompt, const char* defaultText)
{
    s_closed = nullptr;
    StoreGetString(prompt, defaultText);
    showGetStringWindow();
    // Returned as it stands however the loop ended: Enter, the button, or a request to close.
    return windowMessage.getStringText;
}

// Returns before anything is drawn. A callback still waiting from an earlier window is replaced
// without being called.
void Message_OpenMessage(const char* text, const char* button1, const char* button2, const char* button3,
                         void (*closed)())
{
    StoreMessage(text, button1, button2, button3);
    enterMessageWindowMode(0);
    s_closed = closed;
}

void Message_OpenGetString(const char* prompt, const char* defaultText, void (*closed)())
{
    StoreGetString(prompt, defaultText);
    enterMessageWindowMode(1);
    s_closed = closed;
}

void Message_SetBackground(int32_t texture) { windowMessage.backgroundTexture = texture; }
// The pointer is kept and used on later frames, so the sprite must outlive its use here; null
// brings back the drawn buttons.
void Message_SetButtonSprite(CSprite* sprite) { windowMessage.buttonSprite = sprite; }

void processHighScoreChars()
{
    for (int key = 28; key <= 127; ++key) {
        if (g_mac_keysDownEdge[key] == 0) continue;
        // Cleared even when the string is full, so an extra key is dropped rather than added
        // later.
        g_mac_keysDownEdge[key] = 0;
        if (key == kKeyDelete) {
            if (g_IO_String_Curr > 0) IO_InputString[--g_IO_String_Curr] = 0;
        } else if (g_IO_String_Curr < IO_STRING_MAX) {
            IO_InputString[g_IO_String_Curr++] = uint32_t(key);
            // Keeps the string zero-terminated; after the last allowed character this writes index
            // IO_STRING_MAX.
            IO_InputString[g_IO_String_Curr] = 0;
        }
    }
}
