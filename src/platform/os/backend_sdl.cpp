// The platform back end over SDL2 (see backend.h): one window, one OpenGL context,
// the event queue and message boxes.
//
// Relies on: SDL2's video subsystem (any driver: x11, wayland, offscreen).
#include "platform/os/backend.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <vector>
#include <chrono>
#include <cstdio>
#include <thread>

#if defined(__SANITIZE_ADDRESS__)
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>
#endif

namespace Backend {

namespace {

// Wraps SDL2 behind free functions that share one set of file-wide state: a window, a GL context,
// a cursor cache and a flag for a usable display. The stages go up as VideoInit, CreateWindow,
// CreateGLContext, and VideoQuit takes them down in reverse. Calls such as SetTitle do nothing
// without a window, and queries such as GetSize then give zeros. Input comes off SDL's queue
// through PollEvent, one Event per call, with TranslateInput doing keys, text and mouse. RunLoop
// paces the caller's own functions and touches none of this state.
SDL_Window* s_window = nullptr;
SDL_GLContext s_context = nullptr;
// Indexed by the numeric value of Cursor, so a new enumerator needs a new slot. SetCursor fills a
// slot on first use, and VideoQuit frees them.
SDL_Cursor* s_cursors[6] = {};
// Not the same as SDL's own state: VideoQuit leaves it set, so a later VideoInit returns at once,
// and VideoShutdown is what clears it.
bool s_videoUp = false;
// Read only in CreateWindow, so a change after the window exists has no effect on it.
bool s_highDPI = false;

#if defined(__SANITIZE_ADDRESS__)
// LeakSanitizer matches its suppressions of the GL driver's blocks (main.cpp) by module
// name when the process exits, after the video's end has unloaded the driver: its blocks
// would then be reported under no name. Pinned, the driver stays loaded and named.
void PinGLDriver()
{
    std::vector<std::string> paths;
    // The names are gathered first and opened after the walk, so the loader's module list is not
    // touched while it is being iterated.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* found) {
            const char* name = info->dlpi_name;
            if (name != nullptr && (std::strstr(name, "_dri.so") != nullptr || std::strstr(name, "_mesa.so") != nullptr))
                static_cast<std::vector<std::string>*>(found)->push_back(name);
            // A nonzero return would stop the walk at this module.
            return 0;
        },
        &paths);
    // RTLD_NOLOAD finds the module only if it is already mapped, and RTLD_NODELETE then marks it
    // to stay. The handle is dropped, since nothing looks up symbols through it.
    for (const std::string& path : paths) dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}
#else
void PinGLDriver() {}
#endif

SDL_SystemCursor SystemCursor(Cursor cursor)
{
    switch (cursor) {
    case Cursor::Hand: return SDL_SYSTEM_CURSOR_HAND;
    case Cursor::SizeLeftRight: return SDL_SYSTEM_CURSOR_SIZEWE;
    case Cursor::SizeUpDown: return SDL_SYSTEM_CURSOR_SIZENS;
    case Cursor::IBeam: return SDL_SYSTEM_CURSOR_IBEAM;
    case Cursor::Crosshair: return SDL_SYSTEM_CURSOR_CROSSHAIR;
    // Arrow is listed and there is no default, so a compiler can warn when a new enumerator lacks
    // a shape. A value outside the enum also ends up as the arrow.
    case Cursor::Arrow: break;
    }
    return SDL_SYSTEM_CURSOR_ARROW;
}

// GL attributes are global to SDL and are read when a window or context is created, so this must
// run before SDL_CreateWindow. The reset drops whatever an earlier attempt left behind.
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

// The second try after a refusal: no version, profile or stencil is named, so SDL's defaults stand
// for those.
void SetFallbackAttributes()
{
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
    // Set outright because SDL's default asks for 16 bits of depth; 0 also accepts a configuration
    // without a depth buffer.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

}  // namespace

// ---------------------------------------------------------------- video

bool VideoInit(std::string* error)
{
    if (s_videoUp) return true;
    // SDL counts each init of a subsystem. Skipping it when video already runs keeps the count
    // matched to the single quit in VideoShutdown.
    if (!SDL_WasInit(SDL_INIT_VIDEO) && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (error) *error = SDL_GetError();
        return false;
    }
    // A display with no screens is no display either.
    if (SDL_GetNumVideoDisplays() < 1) {
        if (error) *error = SDL_GetError();
        // The subsystem stays initialised here while s_videoUp is false; VideoShutdown asks SDL
        // rather than the flag, so it still takes it down.
        return false;
    }
    s_videoUp = true;
    return true;
}

void VideoQuit()
{
    if (!s_videoUp) return;
    // The context goes before the window, because DestroyGLContext passes s_window to SDL while
    // unbinding.
    DestroyGLContext();
    DestroyWindow();
    // Taken by reference so that the null lands in the array; otherwise SetCursor would hand SDL a
    // freed cursor after a restart.
    for (SDL_Cursor*& cursor : s_cursors) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    // The video subsystem itself stays up until the process ends: quitting it unloads
    // the X client libraries, whose blocks live as long as the process, and a later
    // VideoInit finds it still running.
}

void VideoShutdown()
{
    // VideoQuit returns early while the flag is false, so the flag is first set from what SDL
    // reports.
    s_videoUp = SDL_WasInit(SDL_INIT_VIDEO) != 0;   // a window left by a caller without VideoInit goes too
    VideoQuit();
    s_videoUp = false;
    if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

const char* VideoDriverName()
{
    const char* name = s_videoUp ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

// ---------------------------------------------------------------- displays

int DisplayCount()
{
    // SDL's negative error value passes through, so callers should test for less than 1 rather
    // than for 0.
    return s_videoUp ? SDL_GetNumVideoDisplays() : 0;
}

// On failure, or before VideoInit, the caller's rectangle is left untouched.
bool DisplayBounds(int display, Rect* out)
{
    SDL_Rect r;
    if (!s_videoUp || SDL_GetDisplayBounds(display, &r) != 0) return false;
    *out = Rect{r.x, r.y, r.w, r.h};
    return true;
}

// Like DisplayBounds, but without the areas the desktop reserves for panels and docks.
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
    // SDL gives 0 for a rate it does not know, so a result of 0 means either no display or an
    // unknown rate.
    return float(mode.refresh_rate);
}

bool DisplayDPI(int display, float* horizontal, float* vertical)
{
    return s_videoUp && SDL_GetDisplayDPI(display, nullptr, horizontal, vertical) == 0;
}

int WindowDisplay()
{
    if (!s_window) return 0;
    const int display = SDL_GetWindowDisplayIndex(s_window);
    // SDL reports failure as a negative index; display 0 stands in, so the result can be passed on
    // as an index.
    return display < 0 ? 0 : display;
}

// ---------------------------------------------------------------- window

void SetHighDPI(bool on) { s_highDPI = on; }

bool CreateWindow(const char* title, int width, int height, bool resizable, std::string* error)
{
    if (!s_videoUp) {
        if (error) *error = "no display";
        return false;
    }
    // An existing window is kept as it is: the new title, size and resizable flag are ignored.
    if (s_window) return true;
    // Created hidden, so the caller can size and place it before ShowWindow brings it up.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (s_highDPI) flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    SetPreferredAttributes();
    s_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!s_window) {
        // These attributes stay in force after a successful second try, so CreateGLContext then
        // begins with the smaller request too.
        SetFallbackAttributes();
        s_window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    }
    if (!s_window) {
        if (error) *error = SDL_GetError();
        return false;
    }
    return true;
}

// Leaves s_context alone, so a live context has to be destroyed first, as VideoQuit does.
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
    // SDL checks the version the caller was built with before it fills the structure, and fails
    // the query if it is not set.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(s_window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    // The info member is a union, and its x11 part holds a window only when X11 is the driver in
    // use; a build may support Wayland as well.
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

// The X window's size as the server has it, false off X11. A window manager that
// keeps the window maximised (or sized it before its first frame) answers a resize
// with no configure event, and SDL then goes on reporting the size it asked for.
bool ServerWindowSize(int* width, int* height)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // Uses s_window unchecked: GetSize and GetDrawableSize test it before calling.
    if (!SDL_GetWindowWMInfo(s_window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    ::Window root;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    // Asks the X server directly instead of reading SDL's stored size, and returns zero when the
    // request fails.
    if (!XGetGeometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &w, &h, &border, &depth)) return false;
    *width = int(w);
    *height = int(h);
    // The outputs are written even when a zero side makes this false; the callers then overwrite
    // them with SDL's figures.
    return w > 0 && h > 0;
#else
    (void)width;
    (void)height;
    return false;
#endif
}

void GetSize(int* width, int* height)
{
    *width = *height = 0;
    if (s_window && !ServerWindowSize(width, height)) SDL_GetWindowSize(s_window, width, height);
}

void GetDrawableSize(int* width, int* height)
{
    *width = *height = 0;
    // An X window's drawable is the window itself (no backing scale on X11).
    if (s_window && !ServerWindowSize(width, height)) SDL_GL_GetDrawableSize(s_window, width, height);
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
    // A failed query gives four zeros, the same answer as having no window.
    if (s_window && SDL_GetWindowBordersSize(s_window, top, left, bottom, right) != 0)
        *top = *left = *bottom = *right = 0;
}

void SetMinimumSize(int width, int height)
{
    // SDL rejects a minimum that is not positive, so 1 means no limit on that side: (0, 300)
    // becomes 1 by 300.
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
    // The desktop variant covers the screen at its current resolution and does not switch the
    // display mode. The result is false if there is no window or SDL refuses.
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
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains the plain full-screen bit, so testing for nonzero
    // catches both kinds of full screen.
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
    // If creation fails the slot stays null: the current cursor is kept, and the next call tries
    // again.
    if (!slot) slot = SDL_CreateSystemCursor(SystemCursor(cursor));
    if (slot) SDL_SetCursor(slot);
}

void WarpMouse(int x, int y)
{
    if (s_window) SDL_WarpMouseInWindow(s_window, x, y);
}

void GetMouseInWindow(int* x, int* y)
{
    int gx = 0, gy = 0, wx = 0, wy = 0;
    // The global position is used so that the result stays meaningful outside the window, where it
    // may be negative. With the pointer at (500, 400) and the window at (120, 100) it is (380,
    // 300); without a window it is the desktop position.
    SDL_GetGlobalMouseState(&gx, &gy);
    if (s_window) SDL_GetWindowPosition(s_window, &wx, &wy);
    *x = gx - wx;
    *y = gy - wy;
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
    // Called after the context exists, since the driver's modules are loaded by then and can be
    // found by name.
    PinGLDriver();
    return true;
}

void DestroyGLContext()
{
    if (!s_context) return;
    // Unbound before it is deleted, so no deleted context is left current on this thread.
    SDL_GL_MakeCurrent(s_window, nullptr);
    SDL_GL_DeleteContext(s_context);
    s_context = nullptr;
}

bool HasGLContext() { return s_context != nullptr; }

void* NativeGLContext() { return s_context; }

void MakeCurrent()
{
    // SDL tracks the current context per thread, so the test skips a needless switch but still
    // binds on a thread that has none.
    if (s_context && SDL_GL_GetCurrentContext() != s_context) SDL_GL_MakeCurrent(s_window, s_context);
}

bool SetSwapInterval(int interval)
{
    // The interval applies to the current context. A driver may refuse a value, which comes back
    // as false.
    return s_context && SDL_GL_SetSwapInterval(interval) == 0;
}

void SwapBuffers()
{
    if (s_context) SDL_GL_SwapWindow(s_window);
}

// ---------------------------------------------------------------- events

// ---------------------------------------------------------------- input events

namespace {

// SDL's scancodes as the platform key codes of the key translation table
// (view_input.cpp); -1 for keys it has no code for.
int PlatformKeyCode(SDL_Scancode sc)
{
    // Codes do not follow the digits or letters: the 6 key is 22 and the 5 key is 23. A is code 0,
    // which is why a miss has to be -1. The search compares every entry in turn, so their order
    // does not matter.
    static const struct { SDL_Scancode sc; int code; } codes[] = {
        {SDL_SCANCODE_A, 0}, {SDL_SCANCODE_S, 1}, {SDL_SCANCODE_D, 2}, {SDL_SCANCODE_F, 3}, {SDL_SCANCODE_H, 4},
        {SDL_SCANCODE_G, 5}, {SDL_SCANCODE_Z, 6}, {SDL_SCANCODE_X, 7}, {SDL_SCANCODE_C, 8}, {SDL_SCANCODE_V, 9},
        {SDL_SCANCODE_NONUSBACKSLASH, 10}, {SDL_SCANCODE_B, 11}, {SDL_SCANCODE_Q, 12}, {SDL_SCANCODE_W, 13},
        {SDL_SCANCODE_E, 14}, {SDL_SCANCODE_R, 15}, {SDL_SCANCODE_Y, 16}, {SDL_SCANCODE_T, 17},
        {SDL_SCANCODE_1, 18}, {SDL_SCANCODE_2, 19}, {SDL_SCANCODE_3, 20}, {SDL_SCANCODE_4, 21},
        {SDL_SCANCODE_6, 22}, {SDL_SCANCODE_5, 23}, {SDL_SCANCODE_EQUALS, 24}, {SDL_SCANCODE_9, 25},
        {SDL_SCANCODE_7, 26}, {SDL_SCANCODE_MINUS, 27}, {SDL_SCANCODE_8, 28}, {SDL_SCANCODE_0, 29},
        {SDL_SCANCODE_RIGHTBRACKET, 30}, {SDL_SCANCODE_O, 31}, {SDL_SCANCODE_U, 32},
        {SDL_SCANCODE_LEFTBRACKET, 33}, {SDL_SCANCODE_I, 34}, {SDL_SCANCODE_P, 35}, {SDL_SCANCODE_RETURN, 36},
        {SDL_SCANCODE_L, 37}, {SDL_SCANCODE_J, 38}, {SDL_SCANCODE_APOSTROPHE, 39}, {SDL_SCANCODE_K, 40},
        {SDL_SCANCODE_SEMICOLON, 41}, {SDL_SCANCODE_BACKSLASH, 42}, {SDL_SCANCODE_COMMA, 43},
        {SDL_SCANCODE_SLASH, 44}, {SDL_SCANCODE_N, 45}, {SDL_SCANCODE_M, 46}, {SDL_SCANCODE_PERIOD, 47},
        {SDL_SCANCODE_TAB, 48}, {SDL_SCANCODE_SPACE, 49}, {SDL_SCANCODE_GRAVE, 50},
        {SDL_SCANCODE_BACKSPACE, 51}, {SDL_SCANCODE_ESCAPE, 53}, {SDL_SCANCODE_RGUI, 54},
        {SDL_SCANCODE_LGUI, 55}, {SDL_SCANCODE_LSHIFT, 56}, {SDL_SCANCODE_CAPSLOCK, 57},
        {SDL_SCANCODE_LALT, 58}, {SDL_SCANCODE_LCTRL, 59}, {SDL_SCANCODE_RSHIFT, 60},
        {SDL_SCANCODE_RALT, 61}, {SDL_SCANCODE_RCTRL, 62}, {SDL_SCANCODE_F17, 64},
        {SDL_SCANCODE_KP_PERIOD, 65}, {SDL_SCANCODE_KP_MULTIPLY, 67}, {SDL_SCANCODE_KP_PLUS, 69},
        {SDL_SCANCODE_NUMLOCKCLEAR, 71}, {SDL_SCANCODE_VOLUMEUP, 72}, {SDL_SCANCODE_VOLUMEDOWN, 73},
        {SDL_SCANCODE_MUTE, 74}, {SDL_SCANCODE_KP_DIVIDE, 75}, {SDL_SCANCODE_KP_ENTER, 76},
        {SDL_SCANCODE_KP_MINUS, 78}, {SDL_SCANCODE_F18, 79}, {SDL_SCANCODE_F19, 80},
        {SDL_SCANCODE_KP_EQUALS, 81}, {SDL_SCANCODE_KP_0, 82}, {SDL_SCANCODE_KP_1, 83},
        {SDL_SCANCODE_KP_2, 84}, {SDL_SCANCODE_KP_3, 85}, {SDL_SCANCODE_KP_4, 86}, {SDL_SCANCODE_KP_5, 87},
        {SDL_SCANCODE_KP_6, 88}, {SDL_SCANCODE_KP_7, 89}, {SDL_SCANCODE_F20, 90}, {SDL_SCANCODE_KP_8, 91},
        {SDL_SCANCODE_KP_9, 92}, {SDL_SCANCODE_F5, 96}, {SDL_SCANCODE_F6, 97}, {SDL_SCANCODE_F7, 98},
        {SDL_SCANCODE_F3, 99}, {SDL_SCANCODE_F8, 100}, {SDL_SCANCODE_F9, 101}, {SDL_SCANCODE_F11, 103},
        {SDL_SCANCODE_F13, 105}, {SDL_SCANCODE_F16, 106}, {SDL_SCANCODE_F14, 107}, {SDL_SCANCODE_F10, 109},
        {SDL_SCANCODE_F12, 111}, {SDL_SCANCODE_F15, 113}, {SDL_SCANCODE_INSERT, 114},
        {SDL_SCANCODE_HOME, 115}, {SDL_SCANCODE_PAGEUP, 116}, {SDL_SCANCODE_DELETE, 117},
        {SDL_SCANCODE_F4, 118}, {SDL_SCANCODE_END, 119}, {SDL_SCANCODE_F2, 120},
        {SDL_SCANCODE_PAGEDOWN, 121}, {SDL_SCANCODE_F1, 122}, {SDL_SCANCODE_LEFT, 123},
        {SDL_SCANCODE_RIGHT, 124}, {SDL_SCANCODE_DOWN, 125}, {SDL_SCANCODE_UP, 126},
    };
    for (const auto& c : codes)
        if (c.sc == sc) return c.code;
    return -1;
}

bool IsModifierKey(SDL_Scancode sc)
{
    // SDL numbers the left and right Ctrl, Shift, Alt and GUI keys in one unbroken run from LCTRL
    // to RGUI; Caps Lock lies outside it.
    return (sc >= SDL_SCANCODE_LCTRL && sc <= SDL_SCANCODE_RGUI) || sc == SDL_SCANCODE_CAPSLOCK;
}

// Each KMOD mask tested for Shift, Ctrl, Alt and GUI covers the left and right keys, so the side
// is lost.
uint32_t ModifierFlags(uint16_t mod)
{
    uint32_t flags = 0;
    if (mod & KMOD_CAPS) flags |= kModCapsLock;
    if (mod & KMOD_SHIFT) flags |= kModShift;
    if (mod & KMOD_CTRL) flags |= kModControl;
    if (mod & KMOD_ALT) flags |= kModOption;
    if (mod & KMOD_GUI) flags |= kModCommand;
    return flags;
}

// The character a key types: the text event SDL queues right behind its key event,
// else the control characters (Backspace deletes, as the delete character does).
uint32_t TypedChar(const SDL_Keysym& keysym)
{
    SDL_Event next;
    // Looks at the head of the queue whatever its type. Searching for text alone could take the
    // text of a later key.
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT) {
        // Removes the event just peeked at, so PollEvent does not report the same typing again as
        // a Text event.
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(next.text.text);
        // One code point from the UTF-8 text.
        uint32_t ch = p[0];
        // The lead byte tells how many bytes follow, and the next line strips its length bits. For
        // C3 A9, one byte follows and C3 leaves 3.
        int extra = ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : ch >= 0xC0 ? 1 : 0;
        ch &= extra == 3 ? 0x07 : extra == 2 ? 0x0F : extra == 1 ? 0x1F : 0x7F;
        // Each following byte adds six bits: 3 shifted by six, plus 29 hex from A9, gives E9 hex.
        // A byte that is not a continuation, the terminating zero included, ends the loop early.
        for (int i = 1; i <= extra && (p[i] & 0xC0) == 0x80; ++i) ch = (ch << 6) | (p[i] & 0x3F);
        return ch;
    }
    // Must come before the range test below, which would return Backspace as 8.
    if (keysym.sym == SDLK_BACKSPACE) return 127;
    // Covers keys such as Tab (9), Return (13) and Escape (27).
    if (keysym.sym > 0 && keysym.sym < 32) return uint32_t(keysym.sym);
    // Arrows, function keys and the like type no text here, so none is invented: a
    // private-use code point for each would land in every typed name.
    return 0;
}

// SDL's keycodes for letters are lower case whether or not Shift is held, so this gives the
// layout's letter without modifiers; digits and signs give 0.
uint32_t LayoutChar(SDL_Keycode sym) { return sym >= 'a' && sym <= 'z' ? uint32_t(sym) : 0; }

int ButtonNumber(uint8_t button)
{
    // SDL numbers the middle button before the right one; here right is 1 and middle is 2.
    switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
    }
}

// Expects an event already reset by PollEvent, and leaves its kind alone for types it does not
// handle.
void TranslateInput(const SDL_Event& e, Event* event)
{
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        event->key = PlatformKeyCode(e.key.keysym.scancode);
        event->modifiers = ModifierFlags(e.key.keysym.mod);
        event->layoutChar = LayoutChar(e.key.keysym.sym);
        // Press and release of a modifier both become Modifiers; the flags tell which of them are
        // held now.
        if (IsModifierKey(e.key.keysym.scancode)) {
            event->kind = EventKind::Modifiers;
        } else if (e.type == SDL_KEYDOWN) {
            event->kind = EventKind::KeyDown;
            // Only for a press, because TypedChar may take an event off the queue.
            event->typedChar = TypedChar(e.key.keysym);
        } else {
            event->kind = EventKind::KeyUp;
        }
        break;
    // Reached by text that no key press claimed through TypedChar, such as input method commits.
    case SDL_TEXTINPUT:
        event->kind = EventKind::Text;
        // Cuts the text to the size of the buffer and always terminates it.
        std::snprintf(event->text, sizeof event->text, "%s", e.text.text);
        break;
    case SDL_MOUSEMOTION:
        event->kind = EventKind::MouseMotion;
        event->a = e.motion.x;
        event->b = e.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        event->kind = e.type == SDL_MOUSEBUTTONDOWN ? EventKind::MouseDown : EventKind::MouseUp;
        event->a = e.button.x;
        event->b = e.button.y;
        event->key = ButtonNumber(e.button.button);
        // SDL's button events carry no modifiers, so the state is asked for at translation time.
        event->modifiers = ModifierFlags(uint16_t(SDL_GetModState()));
        break;
    case SDL_MOUSEWHEEL: {
        // A flipped wheel reports its values reversed; the sign turns them back, so a flipped y of
        // -1 becomes 1.
        const float sign = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
        event->kind = EventKind::MouseWheel;
        event->wheelX = sign * float(e.wheel.x);
        event->wheelY = sign * float(e.wheel.y);
        break;
    }
    default: break;
    }
}

}  // namespace

bool PollEvent(Event* event)
{
    if (!s_videoUp) {
        // Without a window SDL still turns SIGINT and SIGTERM into a quit event once
        // any of its subsystems is up (audio, gamepads): take that one, or a headless
        // runner could only be stopped by SIGKILL.
        if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
        // SDL_PeepEvents does not gather new events itself, unlike SDL_PollEvent further down.
        SDL_PumpEvents();
        SDL_Event quit;
        // Takes quit events alone and leaves any others in the queue.
        if (SDL_PeepEvents(&quit, 1, SDL_GETEVENT, SDL_QUIT, SDL_QUIT) != 1) return false;
        *event = Event{};
        event->kind = EventKind::Quit;
        return true;
    }
    SDL_Event e;
    if (!SDL_PollEvent(&e)) return false;
    *event = Event{};
    if (e.type == SDL_QUIT) {
        event->kind = EventKind::Quit;
    } else if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: event->kind = EventKind::Close; break;
        // SDL sends this for every size change, including those made by SetSize; its RESIZED event
        // covers outside changes only.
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
        // For Resized these hold the new width and height, for Moved the new x and y.
        event->a = e.window.data1;
        event->b = e.window.data2;
    } else {
        TranslateInput(e, event);
    }
    // True even when the event had no translation, so a loop that drains the queue does not stop
    // at it.
    return true;
}

void PushQuit()
{
    // Without video the request is dropped and no event is queued.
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
    // Due at once, so the first tick does not wait an interval.
    Clock::time_point next = Clock::now();
    while (!done()) {
        handleEvents();
        // Asked again because handleEvents may have ended the program; without it one more tick
        // would run.
        if (done()) break;
        const Clock::time_point now = Clock::now();
        if (now < next) std::this_thread::sleep_until(next);
        // Counting from the planned time keeps oversleeping from adding up: at a 16 ms interval,
        // with next at 100 and now at 90, the following tick is due at 116. When late, with now at
        // 130, it is due at 146, so missed ticks are skipped and not run in a burst.
        next = std::max(next, now) + interval;
        tick();
    }
}

// ---------------------------------------------------------------- message boxes

int MessageBox(const char* title, const char* text, const char* const* buttons, int buttonCount, bool error)
{
    SDL_MessageBoxButtonData data[3] = {};
    // The array holds three, and buttons past the third are not shown.
    if (buttonCount > 3) buttonCount = 3;
    for (int i = 0; i < buttonCount; ++i) {
        // The id is the index into buttons, so the value returned tells the caller which entry was
        // pressed.
        data[i].buttonid = i;
        data[i].text = buttons[i];
        if (i == 0) data[i].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    }
    SDL_MessageBoxData box{};
    box.flags = error ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    // May be null, in which case the box has no parent window.
    box.window = s_window;
    box.title = title ? title : "";
    box.message = text ? text : "";
    box.numbuttons = buttonCount;
    box.buttons = data;
    // Stays -1 if the box is closed without a button, so callers cannot tell that from a failure
    // to show it.
    int pressed = -1;
    if (SDL_ShowMessageBox(&box, &pressed) != 0) return -1;
    return pressed;
}

// ---------------------------------------------------------------- window handle and clipboard

void* NativeWindow() { return s_window; }

bool OpenURL(const char* url) { return SDL_OpenURL(url) == 0; }

bool ClipboardHasText() { return s_videoUp && SDL_HasClipboardText() == SDL_TRUE; }

bool GetClipboardText(std::string* text)
{
    // The caller's string is left untouched here, while an empty result further down clears it.
    if (!ClipboardHasText()) return false;
    char* held = SDL_GetClipboardText();          // never null; "" on failure
    if (held == nullptr) return false;
    text->assign(held);
    // SDL allocated the copy, so SDL's own free has to release it, after the text has been taken.
    SDL_free(held);
    return !text->empty();
}

// A null text is stored as an empty one.
bool SetClipboardText(const char* text) { return s_videoUp && SDL_SetClipboardText(text ? text : "") == 0; }

}  // namespace Backend
