// The frame's timing blocks and the overlay's settings.
#include "gfx/frame_timing.h"

#include "core/timing.h"
#include "gfx/rom_disk.h"

namespace GraphicsPerf {
uint32_t ms_DisplayFlags = 0;
uint32_t ms_MinimisedFlags = 0;
float ms_frameScale = 1.0f;
float ms_debugAlpha = 0.8f;
bool ms_debugGamepadEnable = true;
int32_t ms_debugGamepadIndex = -1;
int64_t ms_Time = 0;
float ms_Resolution = 66666.664f;
uint32_t ms_frameCount = 0;
int64_t ms_TimingOverflow = 0;
TimingBlock TimingData[kMaxBlocks];
}  // namespace GraphicsPerf

FrameTimingHooks g_FrameTimingHooks;

int32_t g_PerfCurrentBlock = 0;
int32_t g_BeginPerf = 0;
int64_t g_GLSleepTime = 0;
float g_curRoomFPS = 0.0f;
int32_t g_numTextureSwaps = 0;
int32_t g_numVertexBatches = 0;
Texture* g_pDebugFont = nullptr;

namespace {
GraphicsPerf::TimingBlock* TimingStack[GraphicsPerf::kMaxDepth];
int32_t SP = 0;
constexpr int kDebugFontImage = 15;               // the resource disk's font image

void Call(void (*hook)())
{
    if (hook != nullptr) hook();
}
}  // namespace

namespace GraphicsPerf {

void Init()
{
    ms_Resolution = 66666.664f;
    SP = 0;
    g_BeginPerf = 0;
    // Without the disk's image the bracket binds nothing (the blank texture) rather
    // than a texture that can never decode.
    if (g_pDebugFont == nullptr && RomDisk::Size(kDebugFontImage) > 0)
        g_pDebugFont = RomDisk::LoadTexture(kDebugFontImage);
}

void BeginFrame()
{
    SP = 0;
    g_BeginPerf = 1;
    ms_Time = Timing_Time();
    g_PerfCurrentBlock = 0;
    g_numTextureSwaps = 0;
    g_numVertexBatches = 0;
    Call(g_FrameTimingHooks.overlayBeginFrame);
    Push(0xff000080, "Total");
}

void Push(uint32_t colour, const char* name)
{
    if (g_BeginPerf == 0) BeginFrame();
    // Past the frame's blocks the block is dropped; its Pop then closes an outer block
    // early. A 21st open block is dropped the same way: the stack holds 20, and one more
    // would be written past its end.
    if (g_PerfCurrentBlock >= kMaxBlocks || SP >= kMaxDepth) return;
    TimingBlock* block = &TimingData[g_PerfCurrentBlock++];
    TimingStack[SP++] = block;
    block->start = Timing_Time();
    block->colour = colour;
    block->name = name;
}

void Pop()
{
    if (SP == 0) return;
    TimingStack[--SP]->end = Timing_Time();
}

void EndFrame()
{
    if (g_BeginPerf == 0) BeginFrame();
    if (SP > 0) Pop();
    SP = 0;
    g_GLSleepTime = 0;
    ++ms_frameCount;
    Call(g_FrameTimingHooks.overlayEndFrame);
    const int64_t length = TimingData[0].end - TimingData[0].start;
    // A frame that took no measurable time keeps the last rate: an infinite one would
    // reach fps_real, and the integer conversions of its readers would be undefined.
    if (length > 0) g_curRoomFPS = 1000000.0f / float(length);
    Call(g_FrameTimingHooks.closeDebugDraw);
    g_BeginPerf = 0;
}

}  // namespace GraphicsPerf
