// The debug overlay's settings and frame timing.
#include "debug/graphics_perf.h"

#include "core/timing.h"
#include "debug/debug_gui.h"
#include "debug/debug_overlay.h"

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

int32_t g_PerfCurrentBlock = 0;
int32_t g_BeginPerf = 0;
float g_curRoomFPS = 0.0f;
int32_t g_numTextureSwaps = 0;
int32_t g_numVertexBatches = 0;
int32_t g_DebugDrawDepth = 0;

namespace {
GraphicsPerf::TimingBlock* TimingStack[GraphicsPerf::kMaxDepth];
int32_t SP = 0;
}  // namespace

namespace GraphicsPerf {

void Init()
{
    ms_Resolution = 66666.664f;
    SP = 0;
    g_BeginPerf = 0;
}

void BeginFrame()
{
    SP = 0;
    g_BeginPerf = 1;
    ms_Time = Timing_Time();
    g_PerfCurrentBlock = 0;
    g_numTextureSwaps = 0;
    g_numVertexBatches = 0;
    DebugOverlay_BeginFrame();
    Push(0xff000080, "Total");
}

void Push(uint32_t colour, const char* name)
{
    if (g_BeginPerf == 0) BeginFrame();
    // Past either limit the block is dropped; its Pop then closes an outer block early.
    if (g_PerfCurrentBlock >= kMaxBlocks || SP >= kMaxDepth) return;
    TimingBlock* block = &TimingData[g_PerfCurrentBlock++];
    TimingStack[SP++] = block;
    block->start = Timing_Time();
    block->end = block->start;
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
    ++ms_frameCount;
    DebugOverlay_EndFrame();
    const int64_t length = TimingData[0].end - TimingData[0].start;
    if (length > 0) g_curRoomFPS = 1000000.0f / float(length);
    BeginDebugDraw();
    EndDebugDraw();
    g_BeginPerf = 0;
}

void BeginDebugDraw()
{
    ++g_DebugDrawDepth;
    DebugGui_SetupDeviceState();
}

void EndDebugDraw()
{
    if (g_DebugDrawDepth == 0) return;
    --g_DebugDrawDepth;
    DebugGui_RestoreDeviceState();
}

bool IsMouseOverDebugOverlay() { return DebugOverlay_WantsMouse(); }

bool IsKeyboardDebugOverlay() { return DebugOverlay_WantsKeyboard(); }

}  // namespace GraphicsPerf
