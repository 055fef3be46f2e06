// The main window: made for the game's size from the header's screen flags, fitted
// to the screen, placed, taken to full screen (the window manager's full screen, or a
// borderless window over the screen), its resize limits, cursor and names; and the
// display queries (refresh rate, vertical-blank wait, visible screen rectangles).
//
// Relies on: the platform back end for the window, the OpenGL view for its sizes.
// There is no About panel and no menu: this platform has none.
#pragma once

#include <cstdint>

#include "platform/os/display_size.h"

// Bits of g_InitialScreenFlags (runner/game_header.h) this window reads.
enum : uint32_t {
    kScreenFullScreen = 1u << 0,                  // start in full screen
    kScreenSync = 1u << 1,                        // swap interval 1
    kScreenInterpolate = 1u << 3,                 // linear texture filtering
    kScreenShowCursor = 1u << 5,
    kScreenResizable = 1u << 6,
    kScreenFullScreenSwitch = 1u << 7,            // full-screen switching offered
    kScreenAllowDockAndMenu = 1u << 8,
};

extern int32_t g_WindowWidth;                     // window size as the runtime knows it, pixels
extern int32_t g_WindowHeight;
extern int32_t g_LastWindowX, g_LastWindowY;      // the frame before full screen; -1 until saved
extern int32_t g_LastWindowWidth, g_LastWindowHeight;
extern uint8_t g_NeedsResizeAfterFullScreen;
extern uint8_t g_FS_Flags_AllowDockAndMenuPopup;
extern uint8_t g_CursorHidden;
extern uint8_t PassedInitialSetup;
extern char* DisplayedGameName;                   // QFStrDup; null: none
extern char* DisplayedCopyright;

extern uint32_t g_CurrVSync;                      // vertical blanks counted from the clock at the refresh rate
extern uint32_t g_LastVSync;                      // the count at the end of the last wait

// ---------------------------------------------------------------- creation

// Creates the window and its view for the game size (hidden until DisplayMainWindow),
// places it from TARNWICK_INITIAL_WINDOW_X/_Y and writes the byte to the
// TARNWICK_EXEC_NOTIFY_PIPE descriptor. False when no window could be made (headless
// runs make none and answer true).
bool CreateDesktopWindow(int width, int height);
void DisplayMainWindow();                         // applies the screen flags and shows the window
void qfDestroyWindow(void* window);               // nothing: the window lives until the shell ends
void DestroyMainWindow();                         // the shell's end: view, context and window go

// ---------------------------------------------------------------- size, place, state

void SetWindowSize(int width, int height);        // the game size; the window is fitted to the screen
void SetWindowPosition(int x, int y);             // top-left corner; nothing in full screen
void Window_Center();
int GetWindowX();
int GetWindowY();
void SetMousePosition(int x, int y);
void UpdateMousePos();                            // the pointer's place in the window, read now
void MacMinimiseWindow();
void MacRestoreWindow();
bool F_WindowHasFocus();
bool IsFullScreen();
void ToggleFullScreen();
void MacExitFullScreen();                         // leaves full screen unless the runtime wants it
void GraphicsResetM();
void ApplyWindowLimits();                         // the resize limits of the window built-ins
// The limits set while the game runs go to the window at once: the system this runner
// follows reads them at every resize the player makes, where SDL keeps its own copy.
void GR_Window_Set_Min_WidthM(int v);
void GR_Window_Set_Max_WidthM(int v);
void GR_Window_Set_Min_HeightM(int v);
void GR_Window_Set_Max_HeightM(int v);
void SetContentSize();                            // fits the game size to the screen
// The fitting: narrower than the game, the width becomes the visible width (the
// ratio taken in single precision); then higher than the visible height less the
// frame's, the height does. The aspect stays; the size never grows.
void FitContentSize(double w, double h, double visibleW, double visibleH, double minFrameHeight, double* outW,
                    double* outH);
void UpdateRoomSize();
// What the shell does on the window's events.
void MainWindowResized(int width, int height);
void MainWindowFullScreenChanged(bool on);

// ---------------------------------------------------------------- cursor and names

void HideMouseCursor();
void ShowMouseCursor();
void ChooseMouseCursor();                         // by gMainWindowCursor and the hidden state
// The pointer entering the view chooses the cursor again; leaving it shows the cursor.
void MouseEntered();
void MouseExited();
void PropagateGameName(const char* text);
// The caption as the window's title, under the caption's rule (IDE versions 2 and 3, or forced).
void GR_Window_Set_CaptionM(const char* caption, bool force);
void PropagateCopyright(const char* text);
// Drops one pair of enclosing double quotes: a leading quote is skipped and the last
// character of the rest dropped. At most size - 1 bytes, always terminated.
void RemoveBeginingAndEndQuotes(const char* text, char* out, int size);

// ---------------------------------------------------------------- display

// GetCurrentDisplayFrequency: platform/os/display_size.h; the mouse in display
// coordinates: draw/window_views.h.
void WaitForVBlank(int count);
// Per screen, 8 doubles: the intersection with (x1, y1)-(x2, y2) (zeros when none),
// then the screen's left, top, right, bottom; top-left origin at the first screen.
// The screen count; *out is a new block (delete[]) or null when there is none.
int Display_Get_Visible_Rects(double** out, double x1, double y1, double x2, double y2);
