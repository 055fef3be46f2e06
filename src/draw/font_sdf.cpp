// Distance-field fonts: switching a FreeType font's glyphs to distance fields and
// their spread, the effect settings read from and written to script structs, and the
// three shaders of the game's shader list that draw such text plain, with effects
// (thickness, glow, outline) and as a soft drop shadow.
#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "draw/font.h"
#include "draw/font_pages.h"
#include "gfx/gfx_chunks.h"
#include "gfx/render_state.h"
#include "gfx/shader_assets.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

namespace {

// The order here is the order of kShaderNames, and the same values index s_shaders and are kept in
// s_current.
enum { kPlain, kEffects, kBlur, kShaderCount };
// These index kUniformNames and SdfShader::handles, so a new uniform needs an entry at the same
// place in both this list and the names.
enum { kDistUV, kDrawGlow, kGlowMinMax, kGlowCol, kDrawOutline, kOutlineThresh, kOutlineCol, kCoreThresh, kCoreCol,
       kBlurMinMax, kBlurCol, kUniformCount };

constexpr const char* kShaderNames[kShaderCount] = {"__qf_sdf_shader", "__qf_sdf_effect_shader",
                                                    "__qf_sdf_blur_shader"};
constexpr const char* kUniformNames[kUniformCount] = {
    "tw_SDF_Dist_UV",     "tw_SDF_DrawGlow",       "tw_SDF_Glow_MinMax", "tw_SDF_Glow_Col",
    "tw_SDF_DrawOutline", "tw_SDF_Outline_Thresh", "tw_SDF_Outline_Col", "tw_SDF_Core_Thresh",
    "tw_SDF_Core_Col",    "tw_SDF_Blur_MinMax",    "tw_SDF_Blur_Col",
};

// A shader as the last lookup found it. The stored pointer is only compared until the list
// confirms it, as the shader behind it may be gone.
struct SdfShader {
    Shader* shader = nullptr;                     // as found; checked against the list before use
    int32_t index = -1;                           // its place in the shader list
    int handles[kUniformCount];
    int32_t program = -1;                         // the shader's program when its handles were read
};
SdfShader s_shaders[kShaderCount];
// Set while a pass is open, from a start that went through to the matching end; it also guards
// against a second start in between.
int s_current = -1;                               // the shader in use; -1 none
int s_savedStage = 0;
uint32_t s_savedSamplers[2] = {};

// Keeps a threshold strictly between 0 and 1, however far the settings push it: with spread 8 and
// glowEnd 64 the raw value is -3.5, which becomes 0.001.
float Limit(float v) { return std::clamp(v, 0.001f, 0.9999f); }

// The lowest byte becomes the first component and bits 24 and up are ignored: 0xFF8000 gives 0,
// 0.502, 1, with alpha passed separately.
void SetColour(int handle, uint32_t colour, float alpha)
{
    Shader_Set_Uniform_F(handle, 4, double(colour & 0xFF) / 255.0, double(colour >> 8 & 0xFF) / 255.0,
                         double(colour >> 16 & 0xFF) / 255.0, double(alpha));
}

// ---- the effect keys
struct EffectKey {
    const char* name;
    const char* alias;                            // the other spelling of a colour; null none
    enum { Bool, Float, Colour } kind;
    // The field is accessed through a cast chosen by kind, so the member at this offset must be a
    // bool for Bool, a uint32_t for Colour and a float for Float.
    size_t offset;                                // in FontEffectParams
    float lo, hi;                                 // the range on write; lo > hi: none
};

#define EFFECT(name, alias, kind, field, lo, hi) {name, alias, EffectKey::kind, offsetof(FontEffectParams, field), lo, hi}
constexpr float kNoLimit = 0.0f, kNoLimitHi = -1.0f;
// One table drives both reading and writing of the settings. The range columns matter for Float
// entries only. The enabled member has no entry, so neither direction touches it.
const EffectKey kEffectKeys[] = {
    EFFECT("thickness", nullptr, Float, thickness, -32.0f, 32.0f),
    EFFECT("coreColour", "coreColor", Colour, coreColour, 0, 0),
    EFFECT("coreAlpha", nullptr, Float, coreAlpha, 0.0f, 1.0f),
    EFFECT("glowEnable", nullptr, Bool, glowEnable, 0, 0),
    EFFECT("glowStart", nullptr, Float, glowStart, 0.0f, 64.0f),
    EFFECT("glowEnd", nullptr, Float, glowEnd, 0.0f, 64.0f),
    EFFECT("glowColour", "glowColor", Colour, glowColour, 0, 0),
    EFFECT("glowAlpha", nullptr, Float, glowAlpha, 0.0f, 1.0f),
    EFFECT("outlineEnable", nullptr, Bool, outlineEnable, 0, 0),
    EFFECT("outlineDistance", nullptr, Float, outlineDistance, 0.0f, 64.0f),
    EFFECT("outlineColour", "outlineColor", Colour, outlineColour, 0, 0),
    EFFECT("outlineAlpha", nullptr, Float, outlineAlpha, 0.0f, 1.0f),
    EFFECT("dropShadowEnable", nullptr, Bool, dropShadowEnable, 0, 0),
    EFFECT("dropShadowSoftness", nullptr, Float, dropShadowSoftness, 0.0f, 64.0f),
    EFFECT("dropShadowOffsetX", nullptr, Float, dropShadowOffsetX, kNoLimit, kNoLimitHi),
    EFFECT("dropShadowOffsetY", nullptr, Float, dropShadowOffsetY, kNoLimit, kNoLimitHi),
    EFFECT("dropShadowColour", "dropShadowColor", Colour, dropShadowColour, 0, 0),
    EFFECT("dropShadowAlpha", nullptr, Float, dropShadowAlpha, 0.0f, 1.0f),
};
#undef EFFECT

}  // namespace

// ---------------------------------------------------------------- the font's switches

void CFontTW::EnableSDFRendering(bool enable)
{
    if (!IsUsingFreetype()) return;
    m_SDF = enable;
    // Rebuilding throws away every cached glyph, so it happens only on a real change; without it,
    // glyphs rendered the old way would stay in the cache.
    if (m_GlyphCache.m_SDF != enable) {
        m_GlyphCache.m_SDF = enable;
        m_GlyphCache.BuildGlyphSlotList();
    }
}

void CFontTW::SetSDFSpread(int spread)
{
    if (!IsUsingFreetype()) return;
    m_SDFSpread = spread;
    if (m_GlyphCache.m_SDFSpread != spread) {
        m_GlyphCache.m_SDFSpread = spread;
        // Plain glyphs do not depend on the spread, so a plain cache keeps them. The stored value
        // takes effect when distance fields are switched on, which rebuilds the slots.
        if (m_GlyphCache.m_SDF) m_GlyphCache.BuildGlyphSlotList();
    }
}

// Keys missing from the struct leave their fields as they were, so a script can change one setting
// at a time.
void CFontTW::SetEffectParams(QFObjectBase* settings)
{
    if (settings == nullptr) return;
    auto* base = reinterpret_cast<uint8_t*>(&m_EffectParams);
    for (const EffectKey& k : kEffectKeys) {
        const RValue* v = settings->FindValue(k.name);
        // The other spelling counts only when the first is absent; with both present, the one in
        // name wins.
        if (v == nullptr && k.alias != nullptr) v = settings->FindValue(k.alias);
        if (v == nullptr) continue;
        uint8_t* field = base + k.offset;
        if (k.kind == EffectKey::Bool) {
            *reinterpret_cast<bool*>(field) = BOOL_RValue(v);
        } else if (k.kind == EffectKey::Colour) {
            // The number goes through a 64-bit integer because converting an out-of-range double
            // straight to uint32_t is undefined: -1 becomes 0xFFFFFFFF, while NaN fails both
            // comparisons and gives 0.
            const double c = REAL_RValue(v);
            // Colours beyond a 32-bit word (or not numbers at all) keep their low bits.
            *reinterpret_cast<uint32_t*>(field) = uint32_t(c >= -9.2e18 && c <= 9.2e18 ? int64_t(c) : 0);
        } else {
            float f = float(REAL_RValue(v));
            if (k.lo <= k.hi) f = std::clamp(f, k.lo, k.hi);
            *reinterpret_cast<float*>(field) = f;
        }
    }
}

// Colours are written under their first spelling only, and numbers go out as doubles, in a form
// SetEffectParams accepts back.
void CFontTW::GetEffectParams(RValue& out) const
{
    QFObjectBase* obj = QFSetInstance(&out);
    const auto* base = reinterpret_cast<const uint8_t*>(&m_EffectParams);
    for (const EffectKey& k : kEffectKeys) {
        const uint8_t* field = base + k.offset;
        if (k.kind == EffectKey::Bool) obj->Add(k.name, *reinterpret_cast<const bool*>(field), 0);
        else if (k.kind == EffectKey::Colour) obj->Add(k.name, double(*reinterpret_cast<const uint32_t*>(field)), 0);
        else obj->Add(k.name, double(*reinterpret_cast<const float*>(field)), 0);
    }
}

// ---------------------------------------------------------------- the shaders

namespace {

// Records the program together with the handles, so that a later start can tell that they belong
// to an older program. Without a shader everything becomes -1.
void ReadHandles(SdfShader& s)
{
    for (int u = 0; u < kUniformCount; ++u)
        s.handles[u] = s.shader != nullptr ? Shader_Get_Uniform_Handle(s.shader, kUniformNames[u]) : -1;
    s.program = s.shader != nullptr ? s.shader->m_ProgramIndex : -1;
}

}  // namespace

void Font_Setup_SDF_Shader()
{
    for (int i = 0; i < kShaderCount; ++i) {
        SdfShader& s = s_shaders[i];
        s.index = Shader_Find(kShaderNames[i]);
        s.shader = s.index >= 0 ? GetShader(s.index) : nullptr;
        ReadHandles(s);
    }
    s_current = -1;
}

// Opens a pass that Font_End_Rendering_SDF closes. Any early return leaves the shader and samplers
// untouched and s_current unchanged.
void Font_Start_Rendering_SDF(CFontTW* font, bool shadowPass, const FontEffectParams* params)
{
    if (font == nullptr) return;
    int32_t id = -1;
    const int64_t texture = font->GetTexture();
    // A font with a page entry draws from that page's texture, whose size is needed below. The
    // copy avoids relying on the entry's alignment.
    if (font->m_pTPE != nullptr) {
        QFTPageEntry page;
        std::memcpy(&page, font->m_pTPE, sizeof page);
        id = page.tp;
    } else {
        id = int32_t(texture);
    }
    const RTexture* e = id >= 0 ? GR_Texture_Get_NoLoad(id) : nullptr;
    if (e == nullptr || e->textureWidth == 0 || e->textureHeight == 0) return;
    // The spread belongs to the whole FreeType library, so it is switched whenever a font with
    // another one starts. This comes before the user-shader test, so it applies to text drawn by a
    // user's shader too. After a refusal the global keeps its old value and the next start tries
    // again.
    if (font->IsUsingFreetype() && font->m_SDFSpread != g_Font_SDF_Spread) {
        if (FreeType_SetSpread(font->m_SDFSpread))
            g_Font_SDF_Spread = font->m_SDFSpread;
        else
            dbg_csol->Output("Could not set spread value of %d for SDF rendering of font %s\n", font->m_SDFSpread,
                             font->GetName() != nullptr ? font->GetName() : "unknown");
    }
    const FontEffectParams& p = params != nullptr ? *params : font->m_EffectParams;
    if (g_ActiveUserShader != nullptr) return;    // the user's shader draws the text
    // With effects and drop shadow on, the shadow pass takes kBlur and the other pass kEffects;
    // with effects off, both take kPlain.
    const int which = p.enabled ? (shadowPass && p.dropShadowEnable ? kBlur : kEffects) : kPlain;
    SdfShader& s = s_shaders[which];
    // The list may have been freed or refilled since the lookup (a new game file).
    const Shader* listed = GetShader(s.index);
    // The address is compared before anything is read through s.shader, and the name catches a
    // different shader that now lives at the same address.
    if (listed == nullptr || listed != s.shader || listed->m_Name == nullptr ||
        std::strcmp(listed->m_Name, kShaderNames[which]) != 0)
        return;
    // A nested start would save the already changed samplers as the ones to restore.
    if (s_current != -1) return;
    if (s.program != s.shader->m_ProgramIndex) ReadHandles(s);   // compiled after the lookup (no context then)

    Shader_Set(s.shader);
    FlushShader();
    // At least 1, as it is a divisor below.
    const float spread = float(std::max(font->m_SDFSpread, 1));
    // With spread 8 and a texture 1024 wide, k is 0.05 and the first component is 51.2.
    const float k = 0.4f / spread;
    const int* h = s.handles;
    if (which != kBlur)
        Shader_Set_Uniform_F(h[kDistUV], 2, double(k * float(e->textureWidth)), double(k * float(e->textureHeight)),
                             0, 0);
    // Turns distances into thresholds, where a larger distance gives a lower one. With spread 8, w
    // is 0.0625: thickness 0 puts the core threshold at 0.5, thickness 2 at 0.375.
    const float w = 1.0f / (2.0f * spread), t = p.thickness;
    if (which == kEffects) {
        Shader_Set_Uniform_F(h[kDrawGlow], 1, p.glowEnable ? 1 : 0, 0, 0, 0);
        // The end of the glow gives the minimum, being the farther distance: spread 8, thickness
        // 0, start 0 and end 4 give 0.25 and 0.5.
        Shader_Set_Uniform_F(h[kGlowMinMax], 2, Limit(1.0f - ((t + p.glowEnd) * w + 0.5f)),
                             Limit(1.0f - ((t + p.glowStart) * w + 0.5f)), 0, 0);
        SetColour(h[kGlowCol], p.glowColour, p.glowAlpha);
        Shader_Set_Uniform_F(h[kDrawOutline], 1, p.outlineEnable ? 1 : 0, 0, 0, 0);
        // The outline is measured from the thickened edge: spread 8, thickness 2 and distance 2
        // give 0.25.
        Shader_Set_Uniform_F(h[kOutlineThresh], 1, Limit(1.0f - ((t + p.outlineDistance) * w + 0.5f)), 0, 0, 0);
        SetColour(h[kOutlineCol], p.outlineColour, p.outlineAlpha);
        Shader_Set_Uniform_F(h[kCoreThresh], 1, Limit(1.0f - (t * w + 0.5f)), 0, 0, 0);
        SetColour(h[kCoreCol], p.coreColour, p.coreAlpha);
    } else if (which == kBlur) {
        // The softness is centred on the core edge: spread 8, thickness 0 and softness 4 give
        // 0.375 to 0.625. The upper bound is not limited and can pass 1; softness 64 makes it 2.5.
        const float half = p.dropShadowSoftness * 0.5f;
        Shader_Set_Uniform_F(h[kBlurMinMax], 2, Limit(1.0f - ((t + half) * w + 0.5f)), 1.0f - ((t - half) * w + 0.5f),
                             0, 0);
        SetColour(h[kBlurCol], p.dropShadowColour, p.dropShadowAlpha);
    }
    // The stage is kept because the end must restore the samplers on the same one; a negative
    // default counts as stage 0.
    s_savedStage = std::max(s.shader->m_DefaultTextureStage, 0);
    for (int i = 0; i < 2; ++i) {
        s_savedSamplers[i] = g_States.GetSamplerState(uint32_t(s_savedStage), eSamplerState(i));
        g_States.SetSamplerState(uint32_t(s_savedStage), eSamplerState(i), 1);
    }
    // Set last, so that the end undoes only a start that got this far.
    s_current = which;
}

void Font_End_Rendering_SDF()
{
    // After a start that returned early there is nothing to restore, so callers may pair the calls
    // without checking.
    if (s_current == -1) return;
    for (int i = 0; i < 2; ++i) g_States.SetSamplerState(uint32_t(s_savedStage), eSamplerState(i), s_savedSamplers[i]);
    // No previous shader needs restoring, as a pass opens only when no user shader is active.
    Shader_Set(nullptr);
    FlushShader();
    s_current = -1;
}

// When this is true, a start with shadowPass set and the same params selects kBlur. Both choose
// between params and the font's own settings in the same way.
bool Font_Should_Render_Drop_Shadow(const CFontTW* font, const FontEffectParams* params)
{
    if (font == nullptr || g_ActiveUserShader != nullptr || !font->m_SDF) return false;
    const FontEffectParams& p = params != nullptr ? *params : font->m_EffectParams;
    return p.enabled && p.dropShadowEnable;
}
