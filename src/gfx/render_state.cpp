// Stand-in render-state cache.
#include "gfx/render_state.h"

RenderStateManager g_States;

void RenderStateManager::Force() {}
void RenderStateManager::SaveStates() {}
void RenderStateManager::RestoreStates(bool) {}
