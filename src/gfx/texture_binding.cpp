// Stand-in texture binder: records the stage's texture in the cache; no GL texture
// objects exist yet to bind or to sample with.
#include "gfx/gl_device.h"

namespace Graphics {
void SetSamplerState(int, eSamplerState, uint32_t) {}
void SetTexture(int stage, Texture* texture) { g_States.SetTexture(uint32_t(stage), texture); }
}  // namespace Graphics

void _InvalidateTextureState() {}
void SetLastTextureDirty() {}

// TODO: the blank texture comes with texture binding.
void InitTextureResources() {}
void FreeTextureResources() {}
