// Texture binding: eight texture stages, the per-stage sampling parameters and the
// per-texture record of what GL last received, the blank 16 x 16 white texture bound
// where no texture is given, and the dirty marks the vertex batch re-binds before drawing.
// Graphics::SetTexture and Graphics::SetSamplerState are declared in gl_device.h.
#pragma once

#include <cstdint>
#include <cstring>

#include "gfx/render_state.h"

struct Texture;

extern int32_t g_CurrActiveTexture;               // the active stage
extern Texture* _pLastTexture[kTextureStages];    // recorded texture per stage; null none
extern bool g_LastTextureDirty[kTextureStages];   // GL's binding may differ from the record
extern bool g_ForceTextureSet;                    // bind even when the stage records the texture
extern Texture* g_pBlankTexture;
extern int32_t g_TexParamUpdateID;
extern uint32_t g_TextureFilterMag[kTextureStages], g_TextureFilterMin[kTextureStages];
extern uint32_t g_TextureWrapModeU[kTextureStages], g_TextureWrapModeV[kTextureStages];
extern uint32_t g_TextureFilterMip[kTextureStages];
extern float g_TextureMinMip[kTextureStages], g_TextureMaxMip[kTextureStages], g_TextureMipBias[kTextureStages];
extern int32_t g_TextureMaxAniso[kTextureStages];

void UpdateCurrentTextureSettings(int stage);
void _SetCurrentTextureSettings();
void _InvalidateTextureState();
void ResetCurrentTextures();                       // binds all eight stages again with what they record
void SetLastTextureDirty();
void SetLastTextureDirty(int stage);
void InitTextureResources();
void FreeTextureResources();
void SetupBlankTexture();
// Forgets a texture on every stage that records it, marking those stages for rebinding.
void ForgetTextureOnStages(const Texture* texture);
// The batch's step before a draw: stages below count marked dirty are bound again.
// Every draw asks and nearly none has a stage marked, which the eight marks, read as
// one word, answer at once.
void RebindMarkedStages(int count);
inline void RebindDirtyTextureStages(int count)
{
    static_assert(sizeof g_LastTextureDirty == sizeof(uint64_t));
    uint64_t marks;
    std::memcpy(&marks, g_LastTextureDirty, sizeof marks);
    const uint64_t below = count <= 0 ? 0 : count >= kTextureStages ? ~uint64_t(0) : (uint64_t(1) << (8 * count)) - 1;
    if ((marks & below) != 0) RebindMarkedStages(count);
}
// Before a user shader's draw: stages below count that record the blank or the solid
// white texture while the other's is bound get their own bound, with its parameters.
void ResolveWhiteStandIns(int count);
// Nothing recorded on any stage, every stage dirty, stage 0 active (a new context).
void ResetTextureStages();
// The sampler arrays back to their initial values (a new device).
void ResetSamplerArrays();
