// Script built-ins over the render-state cache (gpu_set_* / gpu_get_*) and the
// registration of the 3D area. Setters only record pending values in g_States; they
// reach the device with the next batch.
#pragma once

#include "core/rvalue.h"

class CInstance;

#define TW_GPU_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
TW_GPU_BUILTIN(F_GPUSetZTestEnable);
TW_GPU_BUILTIN(F_GPUGetZTestEnable);
TW_GPU_BUILTIN(F_GPUSetZWriteEnable);
TW_GPU_BUILTIN(F_GPUGetZWriteEnable);
TW_GPU_BUILTIN(F_GPUSetZFunc);
TW_GPU_BUILTIN(F_GPUGetZFunc);
TW_GPU_BUILTIN(F_GPUSetAlphaTestEnable);
TW_GPU_BUILTIN(F_GPUGetAlphaTestEnable);
TW_GPU_BUILTIN(F_GPUSetAlphaTestRef);
TW_GPU_BUILTIN(F_GPUGetAlphaTestRef);
TW_GPU_BUILTIN(F_GPUSetBlendEnable);
TW_GPU_BUILTIN(F_GPUGetBlendEnable);
TW_GPU_BUILTIN(F_GPUSetCullmode);
TW_GPU_BUILTIN(F_GPUGetCullmode);
TW_GPU_BUILTIN(F_GPUSetStencilTestEnable);
TW_GPU_BUILTIN(F_GPUGetStencilTestEnable);
TW_GPU_BUILTIN(F_GPUSetStencilFunc);
TW_GPU_BUILTIN(F_GPUGetStencilFunc);
TW_GPU_BUILTIN(F_GPUSetStencilRef);
TW_GPU_BUILTIN(F_GPUGetStencilRef);
TW_GPU_BUILTIN(F_GPUSetStencilReadMask);
TW_GPU_BUILTIN(F_GPUGetStencilReadMask);
TW_GPU_BUILTIN(F_GPUSetStencilWriteMask);
TW_GPU_BUILTIN(F_GPUGetStencilWriteMask);
TW_GPU_BUILTIN(F_GPUSetStencilFail);
TW_GPU_BUILTIN(F_GPUGetStencilFail);
TW_GPU_BUILTIN(F_GPUSetStencilDepthFail);
TW_GPU_BUILTIN(F_GPUGetStencilDepthFail);
TW_GPU_BUILTIN(F_GPUSetStencilPass);
TW_GPU_BUILTIN(F_GPUGetStencilPass);
TW_GPU_BUILTIN(F_GPUSetSpriteCull);
TW_GPU_BUILTIN(F_GPUGetSpriteCull);
TW_GPU_BUILTIN(F_GPUSetDepth);
TW_GPU_BUILTIN(F_GPUGetDepth);
TW_GPU_BUILTIN(F_GPUSetBlendMode);
TW_GPU_BUILTIN(F_GPUSetBlendModeExt);
TW_GPU_BUILTIN(F_GPUSetBlendModeExtSepAlpha);
TW_GPU_BUILTIN(F_GPUSetBlendEquation);
TW_GPU_BUILTIN(F_GPUSetBlendEquationSepAlpha);
TW_GPU_BUILTIN(F_GPUGetBlendMode);
TW_GPU_BUILTIN(F_GPUGetBlendModeExt);
TW_GPU_BUILTIN(F_GPUGetBlendModeExtSepAlpha);
TW_GPU_BUILTIN(F_GPUGetBlendModeSrc);
TW_GPU_BUILTIN(F_GPUGetBlendModeDest);
TW_GPU_BUILTIN(F_GPUGetBlendModeSrcAlpha);
TW_GPU_BUILTIN(F_GPUGetBlendModeDestAlpha);
TW_GPU_BUILTIN(F_GPUGetBlendEquation);
TW_GPU_BUILTIN(F_GPUGetBlendEquationSepAlpha);
TW_GPU_BUILTIN(F_GPUSetFog);
TW_GPU_BUILTIN(F_GPUGetFog);
TW_GPU_BUILTIN(F_GPUSetColourWriteEnable);
TW_GPU_BUILTIN(F_GPUGetColourWriteEnable);

// Registers the 3D area's 127 built-ins in their fixed order (the matrices, the stack,
// the render and sampler states, the state stack and scissor, the lights), sets the
// drawing colour to opaque white and the matrix stack's base to the identity.
void Init3DFunctions();
