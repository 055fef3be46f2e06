// The debug overlay's frame: the list of overlay windows, the GUI frame started with
// the timing frame and drawn at its end (main menu bar, then each open window), and
// whether the overlay holds the mouse or the keyboard. GraphicsPerf (graphics_perf.h)
// calls it; the windows themselves live in debug_console, debug_view and
// debug_windows.
//
// Windows keep their open and collapsed states in GraphicsPerf::ms_DisplayFlags and
// ms_MinimisedFlags between frames. Without docking in the GUI library each window has
// a place of its own.
#pragma once

#include <cstdint>

// The base of every overlay window.
class TWDebugWindowBase {
public:
    TWDebugWindowBase(const char* name, uint32_t bit);
    virtual ~TWDebugWindowBase();                 // the overlay's own windows are never destroyed
    TWDebugWindowBase(const TWDebugWindowBase&) = delete;
    TWDebugWindowBase& operator=(const TWDebugWindowBase&) = delete;

    virtual void BeginRender();                   // open flag from ms_DisplayFlags
    virtual void PreRender();                     // collapsed state and background alpha of the next window
    virtual void Render() = 0;
    virtual void PostRender() {}
    virtual void UpdateWindowState();             // the GUI's collapsed state into ms_MinimisedFlags
    virtual void EndRender();                     // the open flag back into ms_DisplayFlags

    TWDebugWindowBase* m_pNext = nullptr;
    char* m_pName;                                // owned copy
    bool m_open = false;
    uint32_t m_bit;                               // 0: a window without a bit
};

extern TWDebugWindowBase* g_pDebugWindows;        // head of the list; null until the first frame
extern int32_t g_Imgui_NewFrameCount;             // 1 between a GUI frame's start and its drawing

// Runner version shown in the menu bar.
constexpr int kRunnerVersion[4] = {2024, 4, 1, 1};

// BeginFrame's GUI part: the first time the GUI and the windows are made; a GUI frame
// is started when none is open.
void DebugOverlay_BeginFrame();
// EndFrame's GUI part: draws the overlay when it is open and drawing is automatic.
void DebugOverlay_EndFrame();
bool DebugOverlay_WantsMouse();
bool DebugOverlay_WantsKeyboard();
// The overlay window of that name (the "Debug" menu's label), or null.
TWDebugWindowBase* DebugOverlay_FindWindow(const char* name);
