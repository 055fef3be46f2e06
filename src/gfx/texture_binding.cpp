// Texture stages and sampler state. A parameter goes to GL only when it differs from
// what the bound texture last received, and not at all while g_TexParamUpdateID has
// not moved since that texture's last application.
#include "gfx/texture_binding.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "gfx/frame_timing.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"

int32_t g_CurrActiveTexture = 0;
Texture* _pLastTexture[kTextureStages] = {};
bool g_LastTextureDirty[kTextureStages] = {true, true, true, true, true, true, true, true};
bool g_ForceTextureSet = false;
Texture* g_pBlankTexture = nullptr;
int32_t g_TexParamUpdateID = 0;
uint32_t g_TextureFilterMag[kTextureStages], g_TextureFilterMin[kTextureStages];
uint32_t g_TextureWrapModeU[kTextureStages], g_TextureWrapModeV[kTextureStages];
uint32_t g_TextureFilterMip[kTextureStages];
float g_TextureMinMip[kTextureStages], g_TextureMaxMip[kTextureStages], g_TextureMipBias[kTextureStages];
int32_t g_TextureMaxAniso[kTextureStages];

namespace {

constexpr GLenum kMaxAnisotropy = 0x84FE;

struct SamplerArraysInit {
    SamplerArraysInit() { ResetSamplerArrays(); }
} s_samplerInit;

void MakeActive(int stage)
{
    if (g_CurrActiveTexture == stage) return;
    glActiveTexture(GLenum(GL_TEXTURE0 + stage));
    g_CurrActiveTexture = stage;
}

void SendInt(int32_t& cached, int32_t value, GLenum pname, bool force)
{
    if (!force && cached == value) return;
    glTexParameterf(GL_TEXTURE_2D, pname, GLfloat(value));
    cached = value;
}

void SendFloat(float& cached, float value, GLenum pname, bool force)
{
    if (!force && cached == value) return;
    glTexParameterf(GL_TEXTURE_2D, pname, value);
    cached = value;
}

// The blank texture and the solid white one hold opaque white in every texel and have
// no mip levels to sample: under the built-in shaders, which only sample at a
// coordinate, each draws as the other would. A stage that records one of them while
// GL still has the other bound keeps that binding (its stand-in): the road's strips
// (blank) and rectangles (solid white) alternate a hundred times a frame, and a driver
// such as llvmpipe rebuilds its fragment state at every draw whose texture changed.
// A user shader may read a texture's size or texels, so its draws bind the recorded
// texture first (ResolveWhiteStandIns), as does anything that sends the recorded
// texture's parameters.
Texture* s_standIn[kTextureStages] = {};

bool IsWhite(const Texture* t)
{
    return t != nullptr && (t == g_pBlankTexture || t == g_SolidWhiteTexturePtr) && t->glTexture > 0;
}

// Binds t (with a GL texture) on the active stage and applies the stage's parameters.
// In line in each of its callers: every batch's draw comes here.
[[gnu::always_inline]] inline void BindRecorded(Texture* t)
{
    ++g_numTextureSwaps;
    const int s = g_CurrActiveTexture;
    Texture* held = s_standIn[s] != nullptr ? s_standIn[s] : _pLastTexture[s];
    const bool known = !g_ForceTextureSet && !g_LastTextureDirty[s];
    if (known && held != t && IsWhite(t) && IsWhite(held)) {
        _pLastTexture[s] = t;
        s_standIn[s] = held;
        return;
    }
    // The stand-in is the texture asked for: GL has it bound already.
    if (!known || s_standIn[s] != t) glBindTexture(GL_TEXTURE_2D, GLuint(std::max(t->glTexture, 0)));
    _pLastTexture[s] = t;
    s_standIn[s] = nullptr;
    // With no stand-in left and t recorded, what _SetCurrentTextureSettings looks at
    // first: whether t has the parameters' latest already.
    if (!t->sampler.force && t->sampler.updateId == g_TexParamUpdateID) return;
    _SetCurrentTextureSettings();
}

// The active stage's recorded texture bound in place of its stand-in, without its
// parameters (the caller applies them).
void BindOverStandIn()
{
    const int s = g_CurrActiveTexture;
    if (s_standIn[s] == nullptr) return;
    s_standIn[s] = nullptr;
    if (_pLastTexture[s] != nullptr) glBindTexture(GL_TEXTURE_2D, GLuint(std::max(_pLastTexture[s]->glTexture, 0)));
}

void EnsureBlankCreated()
{
    if (g_pBlankTexture != nullptr && g_pBlankTexture->glTexture <= 0) {
        Graphics::FlushTexture(g_pBlankTexture);
        _CreateTexture(g_pBlankTexture, false, eMip_None, nullptr, 0, 0);
    }
}

}  // namespace

void ResetSamplerArrays()
{
    for (int s = 0; s < kTextureStages; ++s) {
        g_TextureFilterMag[s] = g_TextureFilterMin[s] = 1;
        g_TextureWrapModeU[s] = g_TextureWrapModeV[s] = 1;
        g_TextureFilterMip[s] = 1;
        g_TextureMinMip[s] = 0.0f;
        g_TextureMaxMip[s] = 16.0f;
        g_TextureMipBias[s] = 0.0f;
        g_TextureMaxAniso[s] = 1;
    }
}

void ResetTextureStages()
{
    g_CurrActiveTexture = 0;
    if (g_GraphicsInitialised) glActiveTexture(GL_TEXTURE0);
    for (int s = 0; s < kTextureStages; ++s) {
        _pLastTexture[s] = nullptr;
        s_standIn[s] = nullptr;
        g_LastTextureDirty[s] = true;
    }
}

void SetLastTextureDirty() { SetLastTextureDirty(g_CurrActiveTexture); }

void SetLastTextureDirty(int stage)
{
    if (stage >= 0 && stage < kTextureStages) g_LastTextureDirty[stage] = true;
}

void ForgetTextureOnStages(const Texture* texture)
{
    for (int s = 0; s < kTextureStages; ++s) {
        if (texture == nullptr) continue;
        if (_pLastTexture[s] == texture) _pLastTexture[s] = nullptr;
        else if (s_standIn[s] != texture) continue;
        // GL drops a deleted texture's bindings: the stage binds afresh at its next draw.
        s_standIn[s] = nullptr;
        g_LastTextureDirty[s] = true;
    }
}

void ResolveWhiteStandIns(int count)
{
    for (int s = 0; s < std::min(count, int(kTextureStages)); ++s) {
        if (s_standIn[s] == nullptr) continue;
        MakeActive(s);
        BindOverStandIn();
        _SetCurrentTextureSettings();
    }
}

void RebindMarkedStages(int count)
{
    for (int s = 0; s < std::min(count, int(kTextureStages)); ++s) {
        if (!g_LastTextureDirty[s]) continue;
        const bool force = g_ForceTextureSet;
        g_ForceTextureSet = true;
        Graphics::SetTexture(s, _pLastTexture[s]);
        g_ForceTextureSet = force;
        g_LastTextureDirty[s] = false;
    }
}

namespace Graphics {

void SetTexture(int stage, Texture* texture)
{
    g_States.SetTexture(uint32_t(stage), texture);
    if (stage < 0 || stage >= kTextureStages) return;
    Texture* wanted = texture != nullptr ? texture : g_pBlankTexture;
    if (!g_ForceTextureSet && wanted != nullptr && _pLastTexture[stage] == wanted && wanted->glTexture > 0) return;
    if (!g_GraphicsInitialised) return;
    MakeActive(stage);
    if (texture == nullptr) {
        if (g_pBlankTexture == nullptr) return;
        EnsureBlankCreated();
        BindRecorded(g_pBlankTexture);
        return;
    }
    if (texture->framebuffer > 0 && isTextureBoundAsRenderTarget(texture)) {
        dbg_csol->Output("Trying to set texture that is also bound as surface2 - bailing...%p\n", static_cast<void*>(texture));
        return;
    }
    const int mip = int(g_States.GetCurrentSamplerState(uint32_t(stage), eSS_MipEnable));
    if (TextureNeedsCreate(texture, mip)) {
        FlushTexture(texture);
        _CreateTexture(texture, true, mip, nullptr, 0, 0);
        MakeActive(stage);
    }
    BindRecorded(texture);
}

void SetSamplerState(int stage, eSamplerState state, uint32_t value)
{
    if (stage < 0 || stage >= kTextureStages) return;
    float f;
    std::memcpy(&f, &value, 4);
    switch (state) {
    case eSS_MagFilter: g_TextureFilterMag[stage] = value; break;
    case eSS_MinFilter: g_TextureFilterMin[stage] = value; break;
    case eSS_AddressU: g_TextureWrapModeU[stage] = value; break;
    case eSS_AddressV: g_TextureWrapModeV[stage] = value; break;
    case eSS_MipFilter: g_TextureFilterMip[stage] = value; break;
    case eSS_MinMip: g_TextureMinMip[stage] = f; break;
    case eSS_MaxMip: g_TextureMaxMip[stage] = f; break;
    case eSS_MipBias: g_TextureMipBias[stage] = f; break;
    case eSS_MaxAniso: g_TextureMaxAniso[stage] = int32_t(value); break;
    default: break;
    }
    ++g_TexParamUpdateID;
    UpdateCurrentTextureSettings(stage);
}

}  // namespace Graphics

void UpdateCurrentTextureSettings(int stage)
{
    if (!g_GraphicsInitialised) return;
    MakeActive(stage);
    if (_pLastTexture[stage] != nullptr) _SetCurrentTextureSettings();
}

void _SetCurrentTextureSettings()
{
    BindOverStandIn();
    const int s = g_CurrActiveTexture;
    Texture* recorded = _pLastTexture[s];
    Texture* t = recorded != nullptr ? recorded : g_pBlankTexture;
    if (t == nullptr) return;
    TextureSamplerCache& c = t->sampler;
    if (!c.force && c.updateId == g_TexParamUpdateID) return;
    const bool force = c.force;
    SendInt(c.mag, g_TextureFilterMag[s] == 1 ? GL_LINEAR : GL_NEAREST, GL_TEXTURE_MAG_FILTER, force);
    if (recorded != nullptr && (t->flags & kTextureMipsGenerated)) {
        static const GLenum kMinMip[3][3] = {
            {GL_NEAREST_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR_MIPMAP_NEAREST},
            {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
            {GL_NEAREST_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR_MIPMAP_LINEAR}};
        // A minifying filter other than 1 or 2 samples by point. The table has no row for a mip
        // filter above 2 (a script can pass one raw): such a value reads the point row rather
        // than past the table.
        const uint32_t min = g_TextureFilterMin[s], mip = g_TextureFilterMip[s];
        const uint32_t f = min == 1 || min == 2 ? min : 0, m = mip <= 2 ? mip : 0;
        SendInt(c.min, int32_t(kMinMip[m][f]), GL_TEXTURE_MIN_FILTER, force);
        c.mip = int32_t(g_TextureFilterMip[s]);
        if (g_SupportLODBias) SendFloat(c.bias, g_TextureMipBias[s], GL_TEXTURE_LOD_BIAS, force);
        if (g_SupportAniso) {
            const int32_t aniso = g_TextureFilterMip[s] == 2 ? std::min(g_TextureMaxAniso[s], g_MaxAniso) : 1;
            SendInt(c.aniso, aniso, kMaxAnisotropy, force);
        }
        if (g_SupportMinMaxLOD) {
            SendFloat(c.minLod, g_TextureMinMip[s], GL_TEXTURE_MIN_LOD, force);
            SendFloat(c.maxLod, g_TextureMaxMip[s], GL_TEXTURE_MAX_LOD, force);
        }
    } else {
        SendInt(c.min, g_TextureFilterMin[s] == 1 ? GL_LINEAR : GL_NEAREST, GL_TEXTURE_MIN_FILTER, force);
    }
    SendInt(c.wrapU, g_TextureWrapModeU[s] == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT, GL_TEXTURE_WRAP_S, force);
    SendInt(c.wrapV, g_TextureWrapModeV[s] == 1 ? GL_CLAMP_TO_EDGE : GL_REPEAT, GL_TEXTURE_WRAP_T, force);
    c.force = false;
    c.updateId = g_TexParamUpdateID;
}

void _InvalidateTextureState()
{
    if (g_pBlankTexture == nullptr || !g_GraphicsInitialised) return;
    const int s = g_CurrActiveTexture;
    if (_pLastTexture[s] != g_pBlankTexture) ++g_numTextureSwaps;
    _pLastTexture[s] = g_pBlankTexture;
    s_standIn[s] = nullptr;
    if (g_pBlankTexture->glTexture <= 0) {
        Graphics::FlushTexture(g_pBlankTexture);
        // Without binding first: this is the binding-first step itself.
        _CreateTexture(g_pBlankTexture, false, eMip_None, nullptr, 0, 0);
    }
    glBindTexture(GL_TEXTURE_2D, GLuint(std::max(g_pBlankTexture->glTexture, 0)));
    _SetCurrentTextureSettings();
}

void ResetCurrentTextures()
{
    if (!g_GraphicsInitialised) return;
    GLErrorCheck("ResetCurrentTextures");
    g_ForceTextureSet = true;
    for (int s = 0; s < kTextureStages; ++s) Graphics::SetTexture(s, _pLastTexture[s]);
    g_ForceTextureSet = false;
}

void SetupBlankTexture()
{
    GLErrorCheck("SetupBlankTexture");
    g_pBlankTexture = Graphics::CreateTexture(16, 16, 1, eTextureFlags_None, eTextureFormat_RGBA8);
    static uint8_t white[1024];
    std::memset(white, 0xFF, sizeof white);
    Graphics::CopySurface(g_pBlankTexture, 0, 16, 16, white, sizeof white, eTextureFormat_RGBA8);
}

void InitTextureResources()
{
    GLErrorCheck("FreeTextureResources");
    if (g_pBlankTexture != nullptr) FreeTextureResources();
    ResetTextureStages();
    SetupBlankTexture();
}

void FreeTextureResources()
{
    if (g_GraphicsInitialised) GLErrorCheck("FreeTextureResources");
    Texture* blank = g_pBlankTexture;
    g_pBlankTexture = nullptr;
    Graphics::FreeTexture(blank);
}
