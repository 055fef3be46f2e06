// Script built-ins over the texture-sampler part of the render-state cache: filter,
// repeat, mipmapping and anisotropy, for all eight stages or one (_ext).
#pragma once

#include "builtins/gpu_builtins.h"

// Gives each of eight sampler settings four entry points, a setter and a getter in a plain and an
// Ext form. The bodies come from one macro list in sampler_builtins.cpp, so a setting added here
// needs its line there too, or its functions have no definition.
TW_GPU_BUILTIN(F_GPUSetTexFilter);
TW_GPU_BUILTIN(F_GPUSetTexFilterExt);
TW_GPU_BUILTIN(F_GPUSetTexRepeat);
TW_GPU_BUILTIN(F_GPUSetTexRepeatExt);
TW_GPU_BUILTIN(F_GPUSetTexMipFilter);
TW_GPU_BUILTIN(F_GPUSetTexMipFilterExt);
TW_GPU_BUILTIN(F_GPUSetTexMipBias);
TW_GPU_BUILTIN(F_GPUSetTexMipBiasExt);
TW_GPU_BUILTIN(F_GPUSetTexMinMip);
TW_GPU_BUILTIN(F_GPUSetTexMinMipExt);
TW_GPU_BUILTIN(F_GPUSetTexMaxMip);
TW_GPU_BUILTIN(F_GPUSetTexMaxMipExt);
TW_GPU_BUILTIN(F_GPUSetTexMaxAniso);
TW_GPU_BUILTIN(F_GPUSetTexMaxAnisoExt);
TW_GPU_BUILTIN(F_GPUSetTexMipEnable);
TW_GPU_BUILTIN(F_GPUSetTexMipEnableExt);
// Plain getters report stage 0 alone; the Ext getters are the way to see a stage that was set
// differently.
TW_GPU_BUILTIN(F_GPUGetTexFilter);
TW_GPU_BUILTIN(F_GPUGetTexFilterExt);
TW_GPU_BUILTIN(F_GPUGetTexRepeat);
TW_GPU_BUILTIN(F_GPUGetTexRepeatExt);
TW_GPU_BUILTIN(F_GPUGetTexMipFilter);
TW_GPU_BUILTIN(F_GPUGetTexMipFilterExt);
TW_GPU_BUILTIN(F_GPUGetTexMipBias);
TW_GPU_BUILTIN(F_GPUGetTexMipBiasExt);
TW_GPU_BUILTIN(F_GPUGetTexMinMip);
TW_GPU_BUILTIN(F_GPUGetTexMinMipExt);
TW_GPU_BUILTIN(F_GPUGetTexMaxMip);
TW_GPU_BUILTIN(F_GPUGetTexMaxMipExt);
TW_GPU_BUILTIN(F_GPUGetTexMaxAniso);
TW_GPU_BUILTIN(F_GPUGetTexMaxAnisoExt);
TW_GPU_BUILTIN(F_GPUGetTexMipEnable);
TW_GPU_BUILTIN(F_GPUGetTexMipEnableExt);
