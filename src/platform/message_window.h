// The message window drawn inside the game's view: a message with up to three buttons,
// or a one-line text entry, over a grey panel (or a background texture). While it is up
// the game is paused and each frame draws the window instead of running a step; the
// blocking forms run that loop themselves (reading the window's events) until a button
// or Enter closes it, the open forms leave it to the shell's step and return at once.
//
// Relies on the drawing layer (rectangles, the built-in font, textures, sprites) and
// the view's input staging (input/io_state.h, view_input.h).
#pragma once

#include <cstdint>
#include <string>

class CSprite;

struct MessageButton {
    bool bMouseWasDownOver = false;               // a mouse button was down in the last frame
    std::string text;                             // empty: no button
};

struct WindowMessage {
    bool bIsInMessageMode = false;                // up: the step draws it instead of the game
    int32_t messageMode = 0;                      // 0 message with buttons, 1 text entry
    int32_t positionX = 0, positionY = 0;         // render pixels; 0 the default
    int32_t width = 0, height = 0;
    int32_t backgroundTexture = -1;               // texture id of the background; -1 grey
    std::string message;
    std::string getStringText;                    // the text being entered
    CSprite* buttonSprite = nullptr;
    MessageButton button[3];
    int32_t nButtonHit = -1;                      // the button that closed the window; -1 none or Enter
    int32_t caretFrames = 0;                      // frames drawn in text entry (the caret blinks)
};

extern WindowMessage windowMessage;

// The drawing state a window drawn by the platform borrows (colour, alpha, the built-in
// font, left and top alignment), put back when it goes.
class BorrowedDrawingState {
public:
    BorrowedDrawingState();
    ~BorrowedDrawingState();
    BorrowedDrawingState(const BorrowedDrawingState&) = delete;
    BorrowedDrawingState& operator=(const BorrowedDrawingState&) = delete;

private:
    uint32_t m_colour, m_alpha;
    int32_t m_font, m_halign, m_valign;
};

struct MessageRect {
    float x, y, w, h;
};

// The window's rectangle in a W x H render area (defaults: centred, half each way).
MessageRect getMesageWindowRect(float renderW, float renderH);
// The buttons' layout in a window W pixels wide (truncated), n of them shown.
int messageGetInterButtonDist(int buttons, int width);
int messageGetButtonWidth(int buttons, int width, int spacing);
int messageGetButtonCentreX(int index, int buttons, int width);   // from the window's left
int messageGetButtonHeight();
// The shown buttons' rectangles, left to right; returns their count (at least 1).
int messageButtonRects(const MessageRect& window, MessageRect out[3]);
// Draws the shown buttons and takes their clicks: the first clicked button's number
// (0 to 2), -1 for none.
int messageRenderButtons(const MessageRect& window);

// Shows the message with its buttons and waits until one is pressed; the button's
// number (0 to 2, -1 for none) is left in nButtonHit. Null text only logs while the game
// is quitting; false then. A window asked to close ends the wait with no button.
bool Message_ShowMessage(const char* text, const char* button1, const char* button2, const char* button3);
// A one-line entry (letters, digits and spaces) with the prompt, starting from the
// default text; the entered text once Enter or OK closes it.
std::string Message_GetString(const char* prompt, const char* defaultText);
// The same windows without a loop: they are up when these return, the shell's step
// draws them, and closed runs once a button or Enter closes them (nButtonHit and
// getStringText hold the answer then).
void Message_OpenMessage(const char* text, const char* button1, const char* button2, const char* button3,
                         void (*closed)());
void Message_OpenGetString(const char* prompt, const char* defaultText, void (*closed)());
void Message_SetBackground(int32_t texture);
void Message_SetButtonSprite(CSprite* sprite);

// Up in message (or text-entry) mode, and the blocking loop until it closes.
int showMessageWindow();                          // 0
void showGetStringWindow();
void enterMessageWindowMode(int32_t mode);
void exitMessageWindowMode();
void releaseOldMessageData();

// One frame of the window into the current target (render size W x H); the caller has
// begun the frame. Does nothing when the window is not up.
void updateRenderMessageWindow(float renderW, float renderH);
// Takes the typed keys into the entry text; true when Enter was pressed.
bool messageUpdateGetStringChars();
// One frame of the window inside a render the caller began and ends (the shell's step
// while the window is up): the view's input, the back end's frame, the window.
void drawMessageFrame();
// One frame of the blocking loop: begin the render, drawMessageFrame, present it.
void performMessageStep();
// The two halves of performMessageStep around a frame drawn by the caller (the
// high-score entry): the render begun with the view's input and the back end's frame,
// then that frame finished and presented.
void beginFrameHighScore();
void endFrameHighScore();
// High-score name entry: the typed keys into the keyboard text.
void processHighScoreChars();

// The blocking loops' wait between frames; tests answer the window from here.
extern void (*g_pMessageWindowWait)();
