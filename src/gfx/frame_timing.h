// The frame's timing: named, coloured timing blocks that the frame's stages open and
// close, the frame counter and the measured frame rate, the renderer's per-frame
// counts, and the debug overlay's settings that the built-ins and the command line
// change. The GL frame opens and closes the timing frame; the overlay (debug/) hooks
// in to draw over it.
#pragma once

#include <cstdint>

struct Texture;

namespace GraphicsPerf {
constexpr uint32_t kOverlayOpen = 0x40000000;     // the overlay is open
constexpr uint32_t kFpsWindow = 2;                // the "FPS" window
constexpr uint32_t kLogWindow = 4;                // the "Log" window
constexpr int32_t kMaxBlocks = 1024;              // timing blocks per frame
constexpr int32_t kMaxDepth = 20;                 // open blocks at once

extern uint32_t ms_DisplayFlags;                  // windows shown
extern uint32_t ms_MinimisedFlags;                // windows collapsed
extern float ms_frameScale;                       // frame-time graph scale, 0.5 to 4
extern float ms_debugAlpha;                       // overlay opacity, 0 to 1
extern bool ms_debugGamepadEnable;                // a gamepad may drive the overlay
extern int32_t ms_debugGamepadIndex;              // that gamepad, -1 for any
extern int64_t ms_Time;                           // clock when the frame began, µs
extern float ms_Resolution;                       // µs the FPS bar's width stands for
extern uint32_t ms_frameCount;                    // frames ended so far
extern int64_t ms_TimingOverflow;                 // µs the last present took

// One timing block of the frame.
struct TimingBlock {
    int64_t start, end;                           // µs
    uint32_t colour;                              // red in the low byte, alpha in the high
    const char* name;                             // constant text
};
extern TimingBlock TimingData[kMaxBlocks];

void Init();
void BeginFrame();                                // opens block 0, "Total"
void EndFrame();                                  // closes it and measures the frame
void Push(uint32_t colour, const char* name);     // ignored once the frame holds kMaxBlocks
void Pop();                                       // nothing on an empty stack

// Opens a block for a scope.
class ScopedMark {
public:
    ScopedMark(uint32_t colour, const char* name) { Push(colour, name); }
    ~ScopedMark() { Pop(); }
    ScopedMark(const ScopedMark&) = delete;
    ScopedMark& operator=(const ScopedMark&) = delete;
};
}  // namespace GraphicsPerf

// What the overlay does at the frame's edges; the overlay fills them when it is linked
// in. Null: nothing.
struct FrameTimingHooks {
    void (*overlayBeginFrame)();                  // as the frame's timing starts
    void (*overlayEndFrame)();                    // as it ends, before the frame rate is measured
    void (*closeDebugDraw)();                     // last: leaves the states as a debug-draw bracket does
};
extern FrameTimingHooks g_FrameTimingHooks;

extern int32_t g_PerfCurrentBlock;                // blocks used in this frame
extern int32_t g_BeginPerf;                       // 1 between BeginFrame and the end of EndFrame
extern int64_t g_GLSleepTime;                     // µs the room renderer waited in the driver this frame; EndFrame clears it
extern float g_curRoomFPS;                        // 1,000,000 / the length of the last frame's block 0
extern int32_t g_numTextureSwaps;                 // counted by the renderer, cleared per frame
extern int32_t g_numVertexBatches;
extern Texture* g_pDebugFont;                     // the resource disk's font image; loaded once by Init, never freed
