// The debug overlay's drawing bracket.
#include "debug/graphics_perf.h"

#include "debug/debug_gui.h"
#include "debug/debug_overlay.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/vertex_batch.h"
#include "runner/debug_hooks.h"

int32_t g_DebugDrawDepth = 0;

namespace {
// The default stage's texture back to none: nothing drawn after a bracket samples the
// font by accident. The queued vertices go out first, under the bracket's states.
void UnbindDefaultStage()
{
    if (g_GraphicsInitialised) Graphics::Flush();
    if (g_DefaultTextureStage >= 0) Graphics::SetTexture(g_DefaultTextureStage, nullptr);
}
}  // namespace

namespace GraphicsPerf {

void BeginDebugDraw()
{
    ++g_DebugDrawDepth;
    DebugGui_SetupDeviceState();
    g_ProjIsOrtho = 1;
    g_ProjNear = 1.0f;
    g_ProjFar = 32000.0f;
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

namespace {
// Filled as the program starts, so that the main loop leaves the mouse and keys the
// overlay takes to it.
const bool g_overlayDebugHooksFilled = (g_DebugHooks.overlayWantsMouse = GraphicsPerf::IsMouseOverDebugOverlay,
                                 g_DebugHooks.overlayWantsKeyboard = GraphicsPerf::IsKeyboardDebugOverlay, true);
}  // namespace
