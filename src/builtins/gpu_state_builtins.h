// The GPU state stack (push and pop), the state as a ds_map scripts read, edit and
// apply, and the scissor rectangle.
#pragma once

#include "core/rvalue.h"

class CInstance;

#define TW_GPU_STATE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TW_GPU_STATE_BUILTIN(F_GPUPushState);
TW_GPU_STATE_BUILTIN(F_GPUPopState);
TW_GPU_STATE_BUILTIN(F_GPUGetState);
TW_GPU_STATE_BUILTIN(F_GPUSetState);
TW_GPU_STATE_BUILTIN(F_GPUGetScissor);
TW_GPU_STATE_BUILTIN(F_GPUSetScissor);
#undef TW_GPU_STATE_BUILTIN
