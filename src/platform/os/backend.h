// The platform back end: everything the shell asks of the system's window layer,
// OpenGL context, event queue and message boxes, behind one set of plain calls. The
// SDL2 back end (backend_sdl.cpp) is the only file that includes SDL's video headers;
// another back end would implement this header in a file of its own beside it.
//
// There is one main window and one context; every call here runs on the main
// thread. Calls made before a window exists answer "none" (false, 0) and do nothing.
#pragma once

#include <cstdint>
#include <string>

namespace Backend {

// ---------------------------------------------------------------- video

// Opens the connection to the display. False with the reason in *error when there
// is none (no X server, no driver).
bool VideoInit(std::string* error);
void VideoQuit();
// VideoQuit and the end of SDL's video itself, which otherwise stays up (and keeps its
// driver and display connection) until the process ends: for a process that goes on
// after its display (a test that stops its X server, or wants another driver next).
void VideoShutdown();
const char* VideoDriverName();                    // "x11", "offscreen", ...; "" before VideoInit

// ---------------------------------------------------------------- displays

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

int DisplayCount();
bool DisplayBounds(int display, Rect* out);       // whole screen, in desktop coordinates
bool DisplayUsableBounds(int display, Rect* out); // less panels and docks
float DisplayRefreshRate(int display);            // current mode's rate in Hz; 0 unknown
int WindowDisplay();                              // display the window is on; 0 without one
// The display's horizontal and vertical dots per inch; false when the driver cannot tell.
bool DisplayDPI(int display, float* horizontal, float* vertical);

// ---------------------------------------------------------------- window

// The window is made hidden; ShowWindow maps it.
bool CreateWindow(const char* title, int width, int height, bool resizable, std::string* error);
// Whether windows made from now on ask for a drawable at the display's full resolution.
void SetHighDPI(bool on);
void DestroyWindow();
bool HasWindow();
uint64_t NativeWindowId();                        // the X11 window id; 0 when not X11

void ShowWindow();
void RaiseWindow();                               // brings it to the front with the focus
void SetTitle(const char* title);
void SetSize(int width, int height);              // content size, points
void GetSize(int* width, int* height);
void GetDrawableSize(int* width, int* height);    // pixels of the GL drawable
void SetPosition(int x, int y);                   // top-left of the frame, desktop coordinates
void GetPosition(int* x, int* y);
void GetBorders(int* top, int* left, int* bottom, int* right);  // frame decorations; 0 when unknown
void SetMinimumSize(int width, int height);       // content size limits; 0 no limit
void SetMaximumSize(int width, int height);
void SetResizable(bool resizable);
void SetBordered(bool bordered);
bool SetDesktopFullScreen(bool on);               // the window manager's full-screen state
void Minimise();
void Restore();

enum WindowState : uint32_t {
    kFullScreen = 1u << 0,                        // desktop full screen
    kBorderless = 1u << 1,
    kMinimised = 1u << 2,
    kInputFocus = 1u << 3,
    kShown = 1u << 4,
    kResizable = 1u << 5,
};
uint32_t GetState();                              // WindowState bits

// ---------------------------------------------------------------- pointer

enum class Cursor { Arrow, Hand, SizeLeftRight, SizeUpDown, IBeam, Crosshair };
void ShowCursor(bool shown);
void SetCursor(Cursor cursor);
void WarpMouse(int x, int y);                     // content coordinates
// Where the pointer is now, in the window's content coordinates, outside the event stream.
void GetMouseInWindow(int* x, int* y);

// ---------------------------------------------------------------- OpenGL

// A 2.1 compatibility context with RGBA8, depth 24, stencil 8 and double buffering,
// else one with only colour and double buffering. Made current.
bool CreateGLContext(std::string* error);
void DestroyGLContext();
bool HasGLContext();
void* NativeGLContext();                          // the context's handle; null without one
void MakeCurrent();
bool SetSwapInterval(int interval);               // false when the driver refuses it
void SwapBuffers();

// ---------------------------------------------------------------- events

enum class EventKind { Quit, Close, Resized, Moved, FocusGained, FocusLost, Minimised, Restored,
                       MouseEntered, MouseLeft, KeyDown, KeyUp, Modifiers, Text, MouseMotion, MouseDown,
                       MouseUp, MouseWheel, Other };
enum : uint32_t {                                 // modifier flags of key and mouse events
    kModCapsLock = 0x10000,
    kModShift = 0x20000,
    kModControl = 0x40000,
    kModOption = 0x80000,
    kModCommand = 0x100000,
};
struct Event {
    EventKind kind = EventKind::Other;
    int a = 0, b = 0;                             // new size or position; pointer position
    int key = -1;                                 // platform key code (view_input.cpp's table); button 0 left, 1 right, 2 middle, 3, 4
    uint32_t layoutChar = 0;                      // letter the key types without modifiers, 0 none
    uint32_t typedChar = 0;                       // character the key types, 0 none
    uint32_t modifiers = 0;                       // kMod... flags after the event
    float wheelX = 0.0f, wheelY = 0.0f;
    char text[32] = {};                           // Text: UTF-8 from an input method
};
// Takes the next pending event; false when none is left.
bool PollEvent(Event* event);
// Asks the application to quit (as the system's quit command would).
void PushQuit();

// ---------------------------------------------------------------- the application loop

// Runs until done answers true: the pending events (handleEvents), then one tick of a
// repeating timer of the interval (a late tick does not bunch up the ones after it).
void RunLoop(float intervalSeconds, void (*handleEvents)(), void (*tick)(), bool (*done)());

// ---------------------------------------------------------------- message boxes

// A modal box with up to three buttons, the first the default; the index of the
// button pressed, -1 when it could not be shown or was closed.
int MessageBox(const char* title, const char* text, const char* const* buttons, int buttonCount, bool error);

// ---------------------------------------------------------------- window handle and clipboard

void* NativeWindow();                             // the window object; null without one

// The system clipboard's text. Each answers "none" before VideoInit; an empty text
// counts as no text (the X selection does not tell them apart).
bool ClipboardHasText();
bool GetClipboardText(std::string* text);         // false when it holds no text
bool SetClipboardText(const char* text);          // false when the clipboard refused it

// Hands a URL to the desktop's opener; false when none took it.
bool OpenURL(const char* url);

}  // namespace Backend
