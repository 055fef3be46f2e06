// The platform back end over SDL2 (see backend.h): one window, one OpenGL context,
// the event queue and message boxes.
//
// Relies on: SDL2's video subsystem (any driver: x11, wayland, offscreen).
// Not done yet: input events; they are dropped here until the input layer reads them.
#include "platform/backend.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Backend {

namespace {

SDL_Window* s_window = nullptr;
SDL_GLContext s_context = nullptr;
SDL_Cursor* s_cursors[6] = {};
bool s_videoUp = false;

SDL_SystemCursor SystemCursor(Cursor cursor)
{
    switch (cursor) {
    case Cursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
    case Cursor::SizeLeftRight: return SDL_SYSTEM_CURSOR_SIZEWE;
    case Cursor::SizeUpDown: return SDL_SYSTEM_CURSOR_SIZENS;
    case Cursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case Cursor::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    case Cursor::Arrow: break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

void SetPreferredAttributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

void SetFallbackAttributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

}  // namespace

// ---------------------------------------------------------------- video

bool VideoInit(std::string* error)
{
    if (s_videoUp) return true;
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    // A display with no screens is no display either.
    if (SDL_GetNumVideoDisplays() < 1) {
        if (error) *error = SDL_GetError();
        return false;
    }
    s_videoUp = true;
    return true;
}

void VideoQuit()
{
    if (!s_videoUp) return;
    DestroyGLContext();
    DestroyWindow();
    for (SDL_Cursor*& cursor : s_cursors) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    // The video subsystem itself stays up until the process ends: quitting it unloads
    // the X client libraries, whose blocks live as long as the process, and a later
    // VideoInit finds it still running.
}

const char* VideoDriverName()
{
    const char* name = s_videoUp ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

// ---------------------------------------------------------------- displays

int DisplayCount()
{
    return s_videoUp ? SDL_GetNumVideoDisplays() : 0;
}

bool DisplayBounds(int display, Rect* out)
{
    SDL_Rect r;
    if (!s_videoUp || SDL_GetDisplayBounds(display, &r) != 0) return false;
    *out = Rect{r.x, r.y, r.w, r.h};
    return true;
}

bool DisplayUsableBounds(int display, Rect* out)
{
    SDL_Rect r;
    if (!s_videoUp || SDL_GetDisplayUsableBounds(display, &r) != 0) return false;
    *out = Rect{r.x, r.y, r.w, r.h};
    return true;
}

float DisplayRefreshRate(int display)
{
    SDL_DisplayMode mode;
    if (!s_videoUp || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0.0f;
    return float(mode.refresh_rate);
}

int WindowDisplay()
{
    if (!s_window) return 0;
    const int display = SDL_GetWindowDisplayIndex(s_window);
    return display < 0 ? 0 : display;
}

// ---------------------------------------------------------------- window

bool CreateWindow(const char* title, int width, int height, bool resizable, std::string* error)
{
    if (!s_videoUp) {
        if (error) *error = "no display";
        return false;
    }
    if (s_window) return true;
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (resizable) flags |= SDL_WINDOW_RESIZABLE;
    SetPreferredAttributes();
    s_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!s_window) {
        SetFallbackAttributes();
        s_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    }
    if (!s_window) {
        if (error) *error = SDL_GetError();
        return false;
    }
    return true;
}

void DestroyWindow()
{
    if (!s_window) return;
    SDL_DestroyWindow(s_window);
    s_window = nullptr;
}

bool HasWindow() { return s_window != nullptr; }

uint64_t NativeWindowId()
{
    if (!s_window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(s_window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return uint64_t(info.info.x11.window);
#endif
    return 0;
}

void ShowWindow()
{
    if (s_window) SDL_ShowWindow(s_window);
}

void RaiseWindow()
{
    if (s_window) SDL_RaiseWindow(s_window);
}

void SetTitle(const char* title)
{
    if (s_window) SDL_SetWindowTitle(s_window, title ? title : "");
}

void SetSize(int width, int height)
{
    if (s_window) SDL_SetWindowSize(s_window, width, height);
}

void GetSize(int* width, int* height)
{
    *width = *height = 0;
    if (s_window) SDL_GetWindowSize(s_window, width, height);
}

void GetDrawableSize(int* width, int* height)
{
    *width = *height = 0;
    if (s_window) SDL_GL_GetDrawableSize(s_window, width, height);
}

void SetPosition(int x, int y)
{
    if (s_window) SDL_SetWindowPosition(s_window, x, y);
}

void GetPosition(int* x, int* y)
{
    *x = *y = 0;
    if (s_window) SDL_GetWindowPosition(s_window, x, y);
}

void GetBorders(int* top, int* left, int* bottom, int* right)
{
    *top = *left = *bottom = *right = 0;
    if (s_window && SDL_GetWindowBordersSize(s_window, top, left, bottom, right) != 0)
        *top = *left = *bottom = *right = 0;
}

void SetMinimumSize(int width, int height)
{
    if (s_window) SDL_SetWindowMinimumSize(s_window, width > 0 ? width : 1, height > 0 ? height : 1);
}

void SetMaximumSize(int width, int height)
{
    // SDL takes 0 as "no limit" only for both sides together; a large number stands for one side.
    if (s_window) SDL_SetWindowMaximumSize(s_window, width > 0 ? width : 16384, height > 0 ? height : 16384);
}

void SetResizable(bool resizable)
{
    if (s_window) SDL_SetWindowResizable(s_window, resizable ? SDL_TRUE : SDL_FALSE);
}

void SetBordered(bool bordered)
{
    if (s_window) SDL_SetWindowBordered(s_window, bordered ? SDL_TRUE : SDL_FALSE);
}

bool SetDesktopFullScreen(bool on)
{
    return s_window && SDL_SetWindowFullscreen(s_window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0;
}

void Minimise()
{
    if (s_window) SDL_MinimizeWindow(s_window);
}

void Restore()
{
    if (s_window) SDL_RestoreWindow(s_window);
}

uint32_t GetState()
{
    if (!s_window) return 0;
    const Uint32 flags = SDL_GetWindowFlags(s_window);
    uint32_t state = 0;
    if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) state |= kFullScreen;
    if (flags & SDL_WINDOW_BORDERLESS) state |= kBorderless;
    if (flags & SDL_WINDOW_MINIMIZED) state |= kMinimised;
    if (flags & SDL_WINDOW_INPUT_FOCUS) state |= kInputFocus;
    if (flags & SDL_WINDOW_SHOWN) state |= kShown;
    if (flags & SDL_WINDOW_RESIZABLE) state |= kResizable;
    return state;
}

// ---------------------------------------------------------------- pointer

void ShowCursor(bool shown)
{
    if (s_videoUp) SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

void SetCursor(Cursor cursor)
{
    if (!s_videoUp) return;
    SDL_Cursor*& slot = s_cursors[int(cursor)];
    if (!slot) slot = SDL_CreateSystemCursor(SystemCursor(cursor));
    if (slot) SDL_SetCursor(slot);
}

void WarpMouse(int x, int y)
{
    if (s_window) SDL_WarpMouseInWindow(s_window, x, y);
}

// ---------------------------------------------------------------- OpenGL

bool CreateGLContext(std::string* error)
{
    if (!s_window) {
        if (error) *error = "no window";
        return false;
    }
    if (s_context) return true;
    s_context = SDL_GL_CreateContext(s_window);
    if (!s_context) {
        // The window's visual was chosen with the preferred attributes; the fallback
        // context asks for less of it.
        SetFallbackAttributes();
        s_context = SDL_GL_CreateContext(s_window);
    }
    if (!s_context) {
        if (error) *error = SDL_GetError();
        return false;
    }
    SDL_GL_MakeCurrent(s_window, s_context);
    return true;
}

void DestroyGLContext()
{
    if (!s_context) return;
    SDL_GL_MakeCurrent(s_window, nullptr);
    SDL_GL_DeleteContext(s_context);
    s_context = nullptr;
}

bool HasGLContext() { return s_context != nullptr; }

void* NativeGLContext() { return s_context; }

void MakeCurrent()
{
    if (s_context && SDL_GL_GetCurrentContext() != s_context) SDL_GL_MakeCurrent(s_window, s_context);
}

bool SetSwapInterval(int interval)
{
    return s_context && SDL_GL_SetSwapInterval(interval) == 0;
}

void SwapBuffers()
{
    if (s_context) SDL_GL_SwapWindow(s_window);
}

// ---------------------------------------------------------------- events

bool PollEvent(Event* event)
{
    if (!s_videoUp) return false;
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    *event = Event{};
    if (e.type == SDL_QUIT) {
        event->kind = EventKind::Quit;
    } else if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: event->kind = EventKind::Close; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED: event->kind = EventKind::Resized; break;
        case SDL_WINDOWEVENT_MOVED: event->kind = EventKind::Moved; break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: event->kind = EventKind::FocusGained; break;
        case SDL_WINDOWEVENT_FOCUS_LOST: event->kind = EventKind::FocusLost; break;
        case SDL_WINDOWEVENT_MINIMIZED: event->kind = EventKind::Minimised; break;
        case SDL_WINDOWEVENT_RESTORED: event->kind = EventKind::Restored; break;
        case SDL_WINDOWEVENT_ENTER: event->kind = EventKind::MouseEntered; break;
        case SDL_WINDOWEVENT_LEAVE: event->kind = EventKind::MouseLeft; break;
        default: break;
        }
        event->a = e.window.data1;
        event->b = e.window.data2;
    }
    return true;
}

void PushQuit()
{
    if (!s_videoUp) return;
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

// ---------------------------------------------------------------- the application loop

void RunLoop(float intervalSeconds, void (*handleEvents)(), void (*tick)(), bool (*done)())
{
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(intervalSeconds));
    Clock::time_point next = Clock::now();
    while (!done()) {
        handleEvents();
        if (done()) break;
        const Clock::time_point now = Clock::now();
        if (now < next) std::this_thread::sleep_until(next);
        next = std::max(next, now) + interval;
        tick();
    }
}

// ---------------------------------------------------------------- message boxes

int MessageBox(const char* title, const char* text, const char* const* buttons, int buttonCount, bool error)
{
    SDL_MessageBoxButtonData data[3] = {};
    if (buttonCount > 3) buttonCount = 3;
    for (int i = 0; i < buttonCount; ++i) {
        data[i].buttonid = i;
        data[i].text = buttons[i];
        if (i == 0) data[i].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    }
    SDL_MessageBoxData box{};
    box.flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    box.window = s_window;
    box.title = title ? title : "";
    box.message = text ? text : "";
    box.numbuttons = buttonCount;
    box.buttons = data;
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return -1;
    return pressed;
}

// ---------------------------------------------------------------- window handle and clipboard

void* NativeWindow() { return s_window; }

bool ClipboardHasText() { return s_videoUp && SDL_HasClipboardText() == SDL_TRUE; }

bool GetClipboardText(std::string* text)
{
    if (!ClipboardHasText()) return false;
    char* held = SDL_GetClipboardText();          // never null; "" on failure
    if (held == nullptr) return false;
    text->assign(held);
    SDL_free(held);
    return !text->empty();
}

bool SetClipboardText(const char* text) { return s_videoUp && SDL_SetClipboardText(text ? text : "") == 0; }

}  // namespace Backend
