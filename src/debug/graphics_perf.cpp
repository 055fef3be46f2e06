// The debug overlay's settings and frame timing.
#include "debug/graphics_perf.h"

#include "core/timing.h"
#include "debug/debug_gui.h"
#include "debug/debug_overlay.h"
#include "gfx/gl_device.h"
#include "gfx/rom_disk.h"
#include "gfx/vertex_batch.h"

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
Texture* g_pDebugFont = nullptr;

namespace {
GraphicsPerf::TimingBlock* TimingStack[GraphicsPerf::kMaxDepth];
int32_t SP = 0;
constexpr int kDebugFontImage = 15;               // the resource disk's font image

// The default stage's texture back to none: nothing drawn after a bracket samples the
// font by accident. The queued vertices go out first, under the bracket's states.
void UnbindDefaultStage()
{
    if (g_GraphicsInitialised) Graphics::Flush();
    if (g_DefaultTextureStage >= 0) Graphics::SetTexture(g_DefaultTextureStage, nullptr);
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
    // The same state switch as a bracket, so a frame ends with the default stage unbound.
    BeginDebugDraw();
    EndDebugDraw();
    g_BeginPerf = 0;
}

void BeginDebugDraw()
{
    ++g_DebugDrawDepth;
    DebugGui_SetupDeviceState();
    if (g_DefaultTextureStage >= 0) Graphics::SetTexture(g_DefaultTextureStage, g_pDebugFont);
}

void EndDebugDraw()
{
    if (g_DebugDrawDepth == 0) return;
    --g_DebugDrawDepth;
    UnbindDefaultStage();
    DebugGui_RestoreDeviceState();
}

bool IsMouseOverDebugOverlay() { return DebugOverlay_WantsMouse(); }

bool IsKeyboardDebugOverlay() { return DebugOverlay_WantsKeyboard(); }

}  // namespace GraphicsPerf
