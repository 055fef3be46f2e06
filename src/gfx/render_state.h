// The render-state cache: every fixed-function GPU state and per-stage sampler
// setting goes through g_States. Callers write pending values; only the ones that
// differ from what the GPU last got are sent, and only when the batch is flushed.
#pragma once

#include <cstdint>

struct Texture;
class IBuffer;

enum eRenderState : uint32_t {
    eRS_None = 0, eRS_ZEnable = 1, eRS_FillMode = 2, eRS_ShadeMode = 3, eRS_ZWriteEnable = 4,
    eRS_AlphaTestEnable = 5, eRS_SrcBlend = 6, eRS_DestBlend = 7, eRS_CullMode = 8, eRS_ZFunc = 9,
    eRS_AlphaRef = 10, eRS_AlphaFunc = 11, eRS_AlphaBlendEnable = 12, eRS_FogEnable = 13,
    eRS_Reserved14 = 14, eRS_FogColor = 15, eRS_FogTableMode = 16, eRS_FogStart = 17, eRS_FogEnd = 18,
    eRS_Reserved19 = 19, eRS_RangeFogEnable = 20, eRS_Lighting = 21, eRS_Reserved22 = 22,
    eRS_FogVertexMode = 23, eRS_ColorWriteEnable = 24, eRS_StencilEnable = 25, eRS_StencilFail = 26,
    eRS_StencilZFail = 27, eRS_StencilPass = 28, eRS_StencilFunc = 29, eRS_StencilRef = 30,
    eRS_StencilMask = 31, eRS_StencilWriteMask = 32, eRS_SeparateAlphaBlendEnable = 33,
    eRS_SrcBlendAlpha = 34, eRS_DestBlendAlpha = 35, eRS_BlendOp = 36, eRS_BlendOpAlpha = 37,
    eRS_MAX = 38,
};

enum eSamplerState : uint32_t {
    eSS_MagFilter = 0, eSS_MinFilter = 1, eSS_AddressU = 2, eSS_AddressV = 3, eSS_MipFilter = 4,
    eSS_MinMip = 5, eSS_MaxMip = 6, eSS_MipBias = 7, eSS_MaxAniso = 8, eSS_MipEnable = 9,
    eSS_MAX = 10,
};

constexpr int kTextureStages = 8;
constexpr int kSamplerValues = kTextureStages * eSS_MAX;   // 80, stage-major
constexpr int kStateStackLevels = 31;

class RenderStateManager {
public:
    RenderStateManager();

    void Reset();
    void SetRenderState(eRenderState state, uint32_t value);
    uint32_t GetRenderState(eRenderState state) const;
    void SetSamplerState(uint32_t stage, eSamplerState state, uint32_t value);
    uint32_t GetSamplerState(uint32_t stage, eSamplerState state) const;
    uint32_t GetCurrentSamplerState(uint32_t stage, eSamplerState state) const;
    void SetTexture(uint32_t stage, Texture* texture);
    Texture* GetTexture(uint32_t stage) const;
    void ClearTexture(Texture* texture);
    void SaveStates();
    void RestoreStates(bool restoreTextures);
    uint32_t PeekPrevState(eRenderState state) const;
    uint32_t PeekPrevSamplerState(uint32_t stage, eSamplerState state) const;
    // Sends the states changed since the last flush. Every batch's close flushes, and
    // nearly always finds nothing changed.
    void Flush()
    {
        if ((m_RenderDirty | m_SamplerDirty[0] | m_SamplerDirty[1]) != 0) FlushChanged();
        m_AnyDirty = 0;
    }
    void Force();
    // The pending values of states 1 to 37 as 37 four-byte values (the debugger's dump); 37.
    int WriteStatesToBuffer(IBuffer* buffer) const;

    // Members are public: the frame control and the GPU-state built-ins keep the
    // recording rule inline on them.
    uint64_t m_RenderDirty = 0;
    uint64_t m_SamplerDirty[2] = {0, 0};
    uint32_t m_LastRender[eRS_MAX] = {};
    uint32_t m_LastSampler[kSamplerValues] = {};
    Texture* m_StageTextures[kTextureStages] = {};
    uint32_t m_Render[eRS_MAX] = {};
    uint32_t m_Sampler[kSamplerValues] = {};
    uint64_t m_AnyDirty = 0;
    struct Level {
        uint32_t render[eRS_MAX];
        uint32_t sampler[kSamplerValues];
        Texture* textures[kTextureStages];
    };
    Level m_Stack[kStateStackLevels + 1] = {};
    int32_t m_StackDepth = 0;
    bool m_EverSaved = false;                     // an underflow has a level to fall back on

    void FlushChanged();
    void UpdateAnyDirty() { m_AnyDirty = uint64_t((m_SamplerDirty[0] | m_SamplerDirty[1]) != 0) | m_RenderDirty; }
};

extern RenderStateManager g_States;
