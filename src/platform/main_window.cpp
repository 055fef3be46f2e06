// The main window (see main_window.h).
#include "platform/main_window.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/window_functions.h"
#include "core/console.h"
#include "core/file_paths.h"
#include "core/game_chunk.h"
#include "core/rvalue.h"
#include "core/timing.h"
#include "draw/window_views.h"
#include "gfx/gl_context_hooks.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "platform/gl_view.h"
#include "platform/input/io_state.h"
#include "platform/os/backend.h"
#include "platform/os/message_box.h"
#include "platform/view_input.h"
#include "runner/game_header.h"
#include "runner/main_loop.h"
#include "runner/start_up_hooks.h"

int32_t g_WindowWidth = 0;
int32_t g_WindowHeight = 0;
int32_t g_LastWindowX = -1, g_LastWindowY = -1;
int32_t g_LastWindowWidth = -1, g_LastWindowHeight = -1;
uint8_t g_NeedsResizeAfterFullScreen = 0;
uint8_t g_FS_Flags_AllowDockAndMenuPopup = 0;
uint8_t g_CursorHidden = 0;
uint8_t PassedInitialSetup = 0;
char* DisplayedGameName = nullptr;
char* DisplayedCopyright = nullptr;
uint32_t g_CurrVSync = 0;
uint32_t g_LastVSync = 0;

namespace {

constexpr const char* kDefaultName = "Pelmont";   // a bundle whose information names no game
int s_headlessWindow = 0;                         // stands for the window of a headless run

// The name the bundle gives the game: its display name, else its name.
std::string BundleGameName()
{
    const std::string info = GLView_BundleInfoFile();
    std::string name;
    if (GLView_BundleInfoValue(info, "CFBundleDisplayName", &name) || GLView_BundleInfoValue(info, "CFBundleName", &name))
        return name;
    return kDefaultName;
}

// The frame before borderless full screen.
bool s_savedFrameValid = false;
Backend::Rect s_savedFrame;

uint32_t Flags() { return g_InitialScreenFlags; }

// The frame (decorations included) in desktop coordinates.
Backend::Rect WindowFrame()
{
    Backend::Rect r;
    int top, left, bottom, right;
    Backend::GetPosition(&r.x, &r.y);
    Backend::GetSize(&r.w, &r.h);
    Backend::GetBorders(&top, &left, &bottom, &right);
    return Backend::Rect{r.x - left, r.y - top, r.w + left + right, r.h + top + bottom};
}

// Moves the window so that its frame's top-left corner is at (x, y), desktop coordinates.
void MoveFrameTo(int x, int y)
{
    int top, left, bottom, right;
    Backend::GetBorders(&top, &left, &bottom, &right);
    Backend::SetPosition(x + left, y + top);
}

Backend::Rect ScreenOfWindow()
{
    Backend::Rect s;
    if (!Backend::DisplayBounds(Backend::WindowDisplay(), &s)) s = Backend::Rect{0, 0, g_WindowWidth, g_WindowHeight};
    return s;
}

void SetSizesFrom(int width, int height)
{
    g_WindowWidth = wind_regionwidth = width;
    g_WindowHeight = wind_regionheight = height;
}

Backend::Cursor CursorFor(int32_t value)
{
    switch (value) {
    case -21:
    case -12: return Backend::Cursor::Hand;
    case -9: return Backend::Cursor::SizeLeftRight;
    case -7: return Backend::Cursor::SizeUpDown;
    case -4: return Backend::Cursor::IBeam;
    case -3: return Backend::Cursor::Crosshair;
    default: return Backend::Cursor::Arrow;
    }
}

// A descriptor number: digits only, and one that fits.
bool ParseDescriptor(const char* text, int* fd)
{
    if (text == nullptr || *text == '\0') return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (errno != 0 || *end != '\0' || value < 0 || value > 65535) return false;
    *fd = int(value);
    return true;
}

void NotifyExecPipe()
{
    const char* text = std::getenv("TARNWICK_EXEC_NOTIFY_PIPE");
    if (text == nullptr) return;
    int fd = -1;
    if (ParseDescriptor(text, &fd)) {
        const unsigned char one = 1;
        if (write(fd, &one, 1) != 1) dbg_csol->Output("TARNWICK_EXEC_NOTIFY_PIPE: could not write to %d\n", fd);
        close(fd);
    } else {
        dbg_csol->Output("TARNWICK_EXEC_NOTIFY_PIPE: \"%s\" is not a descriptor\n", text);
    }
    unsetenv("TARNWICK_EXEC_NOTIFY_PIPE");
}

// There is no display link: blanks are counted from the clock at the display's rate.
int64_t VSyncEpoch()
{
    static const int64_t epoch = Timing_Time();
    return epoch;
}

void UpdateVSyncCount()
{
    if (g_DisplayRefresh > 0.0)
        g_CurrVSync = uint32_t(double(Timing_Time() - VSyncEpoch()) * g_DisplayRefresh / 1000000.0);
}

// The window as it is now, for the runner that a restart starts.
void PassWindowState()
{
    setenv("TARNWICK_INITIAL_WINDOW_FS", wind_fullscreen != 0 ? "1" : "0", 1);
    setenv("TARNWICK_INITIAL_WINDOW_FS_BORDERLESS", wind_fullscreen_borderless != 0 ? "1" : "0", 1);
    setenv("TARNWICK_INITIAL_WINDOW_X", std::to_string(GetWindowX()).c_str(), 1);
    setenv("TARNWICK_INITIAL_WINDOW_Y", std::to_string(GetWindowY()).c_str(), 1);
    setenv("TARNWICK_INITIAL_WINDOW_WIDTH", std::to_string(g_WindowWidth).c_str(), 1);
    setenv("TARNWICK_INITIAL_WINDOW_HEIGHT", std::to_string(g_WindowHeight).c_str(), 1);
}

// Filled as the program starts, so that every program linking the window has the
// restart, the input step and the window operations reach it.
const bool g_restartHooksFilled = (g_RestartHooks.passWindowState = PassWindowState, true);
const bool g_setPointerHookFilled = (g_InputHooks.setPointer = SetMousePosition, true);
const bool g_windowHooksFilled =
    (g_WindowHooks = WindowHooks{GR_Window_Set_Min_WidthM, GR_Window_Set_Max_WidthM, GR_Window_Set_Min_HeightM,
                                 GR_Window_Set_Max_HeightM, SetWindowSize, SetWindowPosition, Window_Center, GetWindowX,
                                 GetWindowY, Display_Get_Visible_Rects, MacMinimiseWindow, MacRestoreWindow,
                                 ShowMouseCursor, HideMouseCursor, GR_Window_Set_CaptionM},
     true);
const bool g_windowStartUpHooksFilled =
    (g_StartUpHooks.createWindow = CreateDesktopWindow, g_StartUpHooks.destroyWindow = qfDestroyWindow, true);
// ... and the GL device's reset reaches the window.
const bool g_windowGLContextHooksFilled = (g_GLContextHooks.reset = GraphicsResetM, true);

}  // namespace

// ---------------------------------------------------------------- creation

bool CreateDesktopWindow(int width, int height)
{
    if (g_fHeadless) {
        SetSizesFrom(width, height);
        g_pMainWindow = &s_headlessWindow;
        return true;
    }
    std::string error;
    const std::string bundleName = DisplayedGameName ? std::string() : BundleGameName();
    const char* title = DisplayedGameName ? DisplayedGameName : bundleName.c_str();
    // The shell opened the display at launch; a runtime started without it opens it here.
    if (!Backend::VideoInit(&error)) {
        dbg_csol->Output("No display for the window: %s\n", error.c_str());
        return false;
    }
    Backend::SetHighDPI(GLView_BundleUsesRetina(GLView_BundleInfoFile()));
    if (!Backend::CreateWindow(title, width, height, (Flags() & kScreenResizable) != 0, &error)) {
        dbg_csol->Output("The window could not be created: %s\n", error.c_str());
        return false;
    }
    g_pMainWindow = &s_headlessWindow;
    // A window that cannot be drawn into ends the start (the reason is on the consoles).
    if (!GLView_Create(width, height)) return false;
    g_WindowWidth = g_WindowHeight = 0;           // the view's frame is not the game's size yet
    SetWindowSize(width, height);
    SetSizesFrom(width, height);
    DisplayMainWindow();
    const char* x = std::getenv("TARNWICK_INITIAL_WINDOW_X");
    const char* y = std::getenv("TARNWICK_INITIAL_WINDOW_Y");
    if (x != nullptr && y != nullptr && !wind_fullscreen) SetWindowPosition(std::atoi(x), std::atoi(y));
    NotifyExecPipe();
    return true;
}

void DisplayMainWindow()
{
    const uint32_t flags = Flags();
    if (flags & kScreenAllowDockAndMenu) g_FS_Flags_AllowDockAndMenuPopup = 1;
    Window_Center();
    g_InterpolatePixels = (flags & kScreenInterpolate) ? 1 : 0;
    if (!(flags & kScreenShowCursor)) HideMouseCursor();
    Backend::SetResizable((flags & kScreenResizable) != 0);
    ApplyWindowLimits();
    PassedInitialSetup = 1;
    Backend::ShowWindow();
    Backend::RaiseWindow();
    g_WindowVisible = Backend::HasWindow();
    // After the window is shown: a hidden window's swaps say nothing about the display.
    setWaitForVBlank((flags & kScreenSync) != 0);
    g_Sync = (flags & kScreenSync) ? 1 : 0;
    g_DisplayRefresh = GetCurrentDisplayFrequency() > 0.0f ? GetCurrentDisplayFrequency() : g_DisplayRefresh;
}

void qfDestroyWindow(void*) {}

void DestroyMainWindow()
{
    GLView_Destroy();
    Backend::DestroyWindow();
    g_pMainWindow = nullptr;
    g_WindowVisible = false;
}

// ---------------------------------------------------------------- size and place

void FitContentSize(double w, double h, double visibleW, double visibleH, double minFrameHeight, double* outW,
                    double* outH)
{
    const double available = visibleH - minFrameHeight;
    if (visibleW > 0.0 && visibleW < w) {
        h = h / double(float(w / visibleW));
        w = visibleW;
    }
    if (available > 0.0 && h > available) {
        w = w / double(float(h / available));
        h = available;
    }
    *outW = w;
    *outH = h;
}

void SetContentSize()
{
    Backend::Rect usable;
    if (!Backend::DisplayUsableBounds(Backend::WindowDisplay(), &usable)) usable = Backend::Rect{};
    int top, left, bottom, right;
    Backend::GetBorders(&top, &left, &bottom, &right);
    double w, h;
    FitContentSize(g_InitialScreenSizeX, g_InitialScreenSizeY, usable.w, usable.h, top + bottom, &w, &h);
    dbg_csol->Output("Setting content size to %f %f\n", w, h);
    // Not in full screen: a borderless full-screen window given the game's size would no
    // longer cover the screen it is said to fill.
    if (!IsFullScreen()) Backend::SetSize(int(w), int(h));
}

void UpdateRoomSize()
{
    const int gameW = g_InitialScreenSizeX, gameH = g_InitialScreenSizeY;
    SetContentSize();
    ChooseMouseCursor();
    if (IsFullScreen()) {
        dbg_csol->Output("updateRoomSize setting new style glView frame to width %d height %d\n", g_DisplayWidth,
                         g_DisplayHeight);
    } else {
        dbg_csol->Output("Not updating glView as not fullscreen (1)\n");
    }
    GLView_SetRenderSize(gameW, gameH);
}

void SetWindowSize(int width, int height)
{
    if (width == g_WindowWidth && height == g_WindowHeight) return;
    g_InitialScreenSizeX = width;
    g_InitialScreenSizeY = height;
    SetSizesFrom(width, height);
    if (!Backend::HasWindow()) return;
    UpdateRoomSize();
    // What the window really got after fitting (in full screen, the screen's size).
    int w = 0, h = 0;
    Backend::GetSize(&w, &h);
    g_InitialScreenSizeX = w;
    g_InitialScreenSizeY = h;
    SetSizesFrom(w, h);
    if (IsFullScreen()) {
        g_NeedsResizeAfterFullScreen = 1;
        dbg_csol->Output("Setting needs resize flag in setwindowsize\n");
    }
}

void SetWindowPosition(int x, int y)
{
    if (IsFullScreen() || !Backend::HasWindow()) return;
    Backend::Rect first;
    if (!Backend::DisplayBounds(0, &first)) first = Backend::Rect{};
    MoveFrameTo(first.x + x, first.y + y);
    // The pointer stayed where it was on the screen: its place in the window moved.
    UpdateMousePos();
}

void UpdateMousePos()
{
    if (!Backend::HasWindow()) return;
    int x = 0, y = 0, w = 0, h = 0;
    Backend::GetMouseInWindow(&x, &y);
    Backend::GetSize(&w, &h);
    ViewMouseMoved(x, y, w, h);
}

void Window_Center()
{
    if (IsFullScreen() || !Backend::HasWindow()) return;
    // Centred on the window's own screen, its origin included: without it a window on
    // any screen but the first would be moved to the first.
    const Backend::Rect s = ScreenOfWindow();
    Backend::SetPosition(s.x + (s.w - g_WindowWidth) / 2, s.y + (s.h - g_WindowHeight) / 2);
}

// In the system SetWindowPosition takes: from the first screen's left edge.
int GetWindowX()
{
    if (!Backend::HasWindow()) return 0;
    Backend::Rect first;
    if (!Backend::DisplayBounds(0, &first)) first = Backend::Rect{};
    return WindowFrame().x - first.x;
}

int GetWindowY()
{
    return Backend::HasWindow() ? WindowFrame().y - ScreenOfWindow().y : 0;
}

void SetMousePosition(int x, int y)
{
    if (!(Backend::GetState() & Backend::kInputFocus)) return;
    // The live position: scripts see the move from the next latch on.
    g_MouseX = x;
    g_MouseY = y;
    Backend::WarpMouse(x, y);
}

void MacMinimiseWindow() { Backend::Minimise(); }
void MacRestoreWindow() { Backend::Restore(); }
bool F_WindowHasFocus() { return (Backend::GetState() & Backend::kInputFocus) != 0; }

void ApplyWindowLimits()
{
    if (!Backend::HasWindow()) return;
    Backend::SetMinimumSize(std::max(g_WindowMinWidth, 0), std::max(g_WindowMinHeight, 0));
    // A maximum taken back (-1) lifts the limit again.
    Backend::SetMaximumSize(std::max(g_WindowMaxWidth, 0), std::max(g_WindowMaxHeight, 0));
}

// The window's resizing follows the limits as they are now, as the built-ins change them.
void GR_Window_Set_Min_WidthM(int) { ApplyWindowLimits(); }
void GR_Window_Set_Max_WidthM(int) { ApplyWindowLimits(); }
void GR_Window_Set_Min_HeightM(int) { ApplyWindowLimits(); }
void GR_Window_Set_Max_HeightM(int) { ApplyWindowLimits(); }

void MainWindowResized(int width, int height)
{
    dbg_csol->Output("window width = %f, window height = %f\n", double(width), double(height));
    // The view fills the window: a new size of both reshapes it.
    if (width > 0 && height > 0) GLView_Reshape();
}

void MainWindowFullScreenChanged(bool on)
{
    wind_fullscreen = on ? 1 : 0;
}

// ---------------------------------------------------------------- full screen

bool IsFullScreen()
{
    return (Backend::GetState() & (Backend::kFullScreen | Backend::kBorderless)) != 0;
}

void ToggleFullScreen()
{
    if (!Backend::HasWindow()) return;
    const Backend::Rect frame = WindowFrame();
    const Backend::Rect screen = ScreenOfWindow();
    const uint32_t state = Backend::GetState();
    if (!IsFullScreen()) {
        s_savedFrame = frame;
        s_savedFrameValid = true;
        if (wind_fullscreen_borderless) {
            Backend::SetBordered(false);
            Backend::SetPosition(screen.x, screen.y);
            Backend::SetSize(screen.w, screen.h);
            SetSizesFrom(screen.w, screen.h);
        } else {
            dbg_csol->Output("window will enter setting glView frame to width %d height %d\n", screen.w, screen.h);
            g_LastWindowX = frame.x;
            g_LastWindowY = frame.y;
            g_LastWindowWidth = frame.w;
            g_LastWindowHeight = frame.h;
            ChooseMouseCursor();
            if (!Backend::SetDesktopFullScreen(true)) return;
            dbg_csol->Output("windowDidEnterFullScreen\n");
        }
        wind_fullscreen = 1;
        Backend::RaiseWindow();
        return;
    }
    if (state & Backend::kFullScreen) {
        Backend::SetDesktopFullScreen(false);
        s_savedFrameValid = false;
        if (g_NeedsResizeAfterFullScreen) {
            dbg_csol->Output("Call to updateRoomSize as we exited full screen\n");
            UpdateRoomSize();
        }
        wind_fullscreen = 0;
        return;
    }
    Backend::SetBordered(true);
    Backend::SetResizable((Flags() & kScreenResizable) != 0);
    if (s_savedFrameValid) {
        int top, left, bottom, right;
        Backend::GetBorders(&top, &left, &bottom, &right);
        Backend::SetSize(s_savedFrame.w - left - right, s_savedFrame.h - top - bottom);
        MoveFrameTo(s_savedFrame.x, s_savedFrame.y);
    } else {
        SetContentSize();
        int w, h;
        Backend::GetSize(&w, &h);
        Backend::SetPosition(screen.x + screen.w / 2 - w / 2, screen.y + screen.h / 2 - h / 2);
    }
    int w, h;
    Backend::GetSize(&w, &h);
    SetSizesFrom(w, h);
    Backend::RaiseWindow();
    s_savedFrameValid = false;
    wind_fullscreen = 0;
}

void MacExitFullScreen()
{
    if (IsFullScreen() != (wind_fullscreen != 0)) ToggleFullScreen();
}

void GraphicsResetM()
{
    MacExitFullScreen();
    dbg_csol->Output("Calling GraphicsResetM\n");
    setWaitForVBlank(g_Sync != 0);
}

// ---------------------------------------------------------------- cursor and names

void HideMouseCursor()
{
    if (g_CursorHidden) return;
    g_CursorHidden = 1;
    Backend::ShowCursor(false);
}

void ShowMouseCursor()
{
    if (g_CursorHidden) {
        g_CursorHidden = 0;
        Backend::ShowCursor(true);
    }
    Backend::SetCursor(CursorFor(gMainWindowCursor));
}

void ChooseMouseCursor()
{
    if (gMainWindowCursor == -1 || g_CursorHidden) HideMouseCursor();
    else ShowMouseCursor();
}

void MouseEntered() { ChooseMouseCursor(); }
void MouseExited() { ShowMouseCursor(); }

void RemoveBeginingAndEndQuotes(const char* text, char* out, int size)
{
    if (size <= 0) return;
    out[0] = '\0';
    if (text == nullptr) return;
    size_t length = std::strlen(text);
    if (text[0] == '"') {
        ++text;
        --length;
        // Only a closing quote goes: "My Game stays My Game, not My Gam.
        if (length > 0 && text[length - 1] == '"') --length;
    }
    length = std::min(length, size_t(size - 1));
    std::memcpy(out, text, length);
    out[length] = '\0';
}

void PropagateGameName(const char* text)
{
    char name[512];
    RemoveBeginingAndEndQuotes(text, name, sizeof name);
    QFStrFree(DisplayedGameName);
    DisplayedGameName = QFStrDup(text != nullptr ? name : BundleGameName().c_str());
    Backend::SetTitle(DisplayedGameName);
}

void GR_Window_Set_CaptionM(const char* caption, bool force)
{
    if (force || g_IDE_Version == 2 || g_IDE_Version == 3) PropagateGameName(caption);
}

void PropagateCopyright(const char* text)
{
    char copyright[512];
    RemoveBeginingAndEndQuotes(text, copyright, sizeof copyright);
    QFStrFree(DisplayedCopyright);
    DisplayedCopyright = text != nullptr ? QFStrDup(copyright) : nullptr;
}

// ---------------------------------------------------------------- display

void WaitForVBlank(int count)
{
    // A display with no known rate has no blanks to wait for.
    if (!(g_DisplayRefresh > 0.0)) return;
    UpdateVSyncCount();
    const uint32_t target = g_LastVSync + uint32_t(count);
    const int64_t period = int64_t(1000000.0 / g_DisplayRefresh);
    const int32_t ahead = int32_t(target - g_CurrVSync);
    if (ahead >= 2) {
        const int64_t budget = period * (ahead - 1) - 2000;
        if (budget > 0) Timing_Sleep(CleanUpStructs(budget), false);
    }
    // The count comes from the clock, so the time of the blank is known: sleep up to
    // it (busy-waiting only the sleep's last margin) rather than spin the whole way.
    UpdateVSyncCount();
    const int32_t left = int32_t(target - g_CurrVSync);
    if (left > 0) {
        const int64_t blank = VSyncEpoch() + int64_t(double(target) * 1000000.0 / g_DisplayRefresh);
        Timing_Sleep(std::min(blank - Timing_Time(), period * left), true);
        UpdateVSyncCount();
    }
    g_LastVSync = g_CurrVSync;
}

int Display_Get_Visible_Rects(double** out, double x1, double y1, double x2, double y2)
{
    *out = nullptr;
    const int count = Backend::DisplayCount();
    if (count < 1) return 0;
    Backend::Rect first;
    Backend::DisplayBounds(0, &first);
    double* rects = new double[size_t(count) * 8]();
    for (int i = 0; i < count; ++i) {
        Backend::Rect s;
        if (!Backend::DisplayBounds(i, &s)) continue;
        double* r = rects + i * 8;
        const double left = s.x - first.x, top = s.y - first.y;
        const double right = left + s.w, bottom = top + s.h;
        r[4] = left;
        r[5] = top;
        r[6] = right;
        r[7] = bottom;
        if (left < x2 && right > x1 && top < y2 && bottom > y1) {
            r[0] = std::max(left, x1);
            r[1] = std::max(top, y1);
            r[2] = std::min(right, x2);
            r[3] = std::min(bottom, y2);
        }
    }
    *out = rects;
    return count;
}
