// The render-state cache.
#include "gfx/render_state.h"

#include <bit>
#include <cstring>

#include "core/console.h"
#include "data/buffer.h"
#include "gfx/gl_device.h"

// Holds a pending and a last-sent value for each render and sampler state, with a dirty bit per
// state that tells a flush what to send. Setters write the pending copy and recompute the bit;
// FlushChanged sends the marked values and copies them to the last-sent arrays. SaveStates and
// RestoreStates copy pending values and textures to and from a fixed stack, and a restore goes
// back through the setters, so unchanged states cost no GPU call.
RenderStateManager g_States;

namespace {

// States are stored as uint32_t, so float-valued ones hold their bit pattern: 1.0f is stored as
// 0x3F800000, not as 1.
constexpr uint32_t FloatBits(float f) { return std::bit_cast<uint32_t>(f); }

// Last-sent values of states 1 to 35 after a reset; 0, 36 and 37 keep theirs.
constexpr uint32_t kRenderDefaults[eRS_MAX] = {
    0, 0, 3, 2, 1, 0, 5, 6, 0, 4,                  // 0-9
    0, 5, 1, 0, 0, 0, 1, FloatBits(0.0f), FloatBits(1.0f), 0,   // 10-19
    0, 0, 0, 3, 15, 0, 1, 1, 1, 8,                 // 20-29
    0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6, 0, 0,    // 30-37
};

constexpr uint32_t kSamplerDefaults[eSS_MAX] = {
    1, 1, 1, 1, 1, FloatBits(0.0f), FloatBits(16.0f), FloatBits(0.0f), 16, 2,
};

bool SamplerInRange(uint32_t stage, uint32_t state) { return stage < kTextureStages && state < eSS_MAX; }

}  // namespace

// g_States is constructed during static initialisation, and the tables Reset reads are constexpr,
// so they are ready although they stand below it.
RenderStateManager::RenderStateManager() { Reset(); }

void RenderStateManager::Reset()
{
    // All bits are set although pending and last-sent values end up equal, so a flush that follows
    // directly sends every state.
    m_RenderDirty = ~uint64_t(0);
    m_SamplerDirty[0] = m_SamplerDirty[1] = ~uint64_t(0);
    for (int i = 1; i <= 35; ++i) m_LastRender[i] = kRenderDefaults[i];
    for (int k = 0; k < kSamplerValues; ++k) m_LastSampler[k] = kSamplerDefaults[k % eSS_MAX];
    std::memcpy(m_Render, m_LastRender, sizeof m_Render);
    std::memcpy(m_Sampler, m_LastSampler, sizeof m_Sampler);
    for (Texture*& t : m_StageTextures) t = nullptr;
    m_AnyDirty = ~uint64_t(0);
}

void RenderStateManager::SetRenderState(eRenderState state, uint32_t value)
{
    if (state >= eRS_MAX || m_Render[state] == value) return;
    const uint64_t bit = uint64_t(1) << state;
    // Going back to the last-sent value cancels the change: once flushed, state 12 at 1 set to 0
    // raises bit 12, and set to 1 again clears it with nothing sent.
    if (value == m_LastRender[state]) m_RenderDirty &= ~bit;
    else m_RenderDirty |= bit;
    m_Render[state] = value;
    UpdateAnyDirty();
}

uint32_t RenderStateManager::GetRenderState(eRenderState state) const { return state < eRS_MAX ? m_Render[state] : 0; }

void RenderStateManager::SetSamplerState(uint32_t stage, eSamplerState state, uint32_t value)
{
    if (!SamplerInRange(stage, state)) return;
    const uint32_t k = stage * eSS_MAX + state;
    if (m_Sampler[k] == value) return;
    // Stage 6, state 5 gives k = 65, which is bit 1 of word 1.
    const uint64_t bit = uint64_t(1) << (k % 64);
    if (value == m_LastSampler[k]) m_SamplerDirty[k / 64] &= ~bit;
    else m_SamplerDirty[k / 64] |= bit;
    m_Sampler[k] = value;
    UpdateAnyDirty();
}

uint32_t RenderStateManager::GetSamplerState(uint32_t stage, eSamplerState state) const
{
    return SamplerInRange(stage, state) ? m_Sampler[stage * eSS_MAX + state] : 0;
}

uint32_t RenderStateManager::GetCurrentSamplerState(uint32_t stage, eSamplerState state) const
{
    // The value last sent, where GetSamplerState gives the pending one; the two can differ until a
    // flush.
    return SamplerInRange(stage, state) ? m_LastSampler[stage * eSS_MAX + state] : 0;
}

void RenderStateManager::SetTexture(uint32_t stage, Texture* texture)
{
    if (stage < kTextureStages) m_StageTextures[stage] = texture;
}

Texture* RenderStateManager::GetTexture(uint32_t stage) const { return stage < kTextureStages ? m_StageTextures[stage] : nullptr; }

void RenderStateManager::ClearTexture(Texture* texture)
{
    if (texture == nullptr) return;
    for (Texture*& t : m_StageTextures)
        if (t == texture) t = nullptr;
    // Saved levels are searched too, or a later RestoreStates would bind the cleared pointer
    // again.
    for (int level = 0; level < m_StackDepth; ++level)
        for (Texture*& t : m_Stack[level].textures)
            if (t == texture) t = nullptr;
}

void RenderStateManager::SaveStates()
{
    Level& slot = m_Stack[m_StackDepth];
    std::memcpy(slot.render, m_Render, sizeof slot.render);
    std::memcpy(slot.sampler, m_Sampler, sizeof slot.sampler);
    std::memcpy(slot.textures, m_StageTextures, sizeof slot.textures);
    m_EverSaved = true;
    // The array has one slot more than kStateStackLevels, so at depth 31 the copy above still
    // lands inside it, in slot 31. The depth then stays 31, and the next restore reads slot 30.
    if (m_StackDepth >= kStateStackLevels) dbg_csol->Output("GPU state stack has run out of space\n");
    else ++m_StackDepth;
}

void RenderStateManager::RestoreStates(bool restoreTextures)
{
    if (m_StackDepth == 0) {
        dbg_csol->Output("Attempting to drop below bottom of GPU state stack\n");
        // Never saved: the empty slot would switch off blending and every colour channel.
        if (!m_EverSaved) return;
    } else {
        --m_StackDepth;
    }
    // After an underflow with an earlier save this is slot 0, the outermost level, with whatever
    // was last saved there.
    const Level& slot = m_Stack[m_StackDepth];
    for (uint32_t i = 0; i < eRS_MAX; ++i) SetRenderState(eRenderState(i), slot.render[i]);
    for (uint32_t k = 0; k < kSamplerValues; ++k) SetSamplerState(k / eSS_MAX, eSamplerState(k % eSS_MAX), slot.sampler[k]);
    if (restoreTextures) {
        Graphics::Flush();
        for (uint32_t stage = 0; stage < kTextureStages; ++stage) Graphics::SetTexture(int(stage), slot.textures[stage]);
    }
}

uint32_t RenderStateManager::PeekPrevState(eRenderState state) const
{
    if (m_StackDepth == 0) {
        dbg_csol->Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
        return 0;
    }
    // The level the next RestoreStates would take, read without popping it.
    return state < eRS_MAX ? m_Stack[m_StackDepth - 1].render[state] : 0;
}

uint32_t RenderStateManager::PeekPrevSamplerState(uint32_t stage, eSamplerState state) const
{
    if (m_StackDepth == 0) {
        dbg_csol->Output("RenderStateManager::PeekPrevSamplerState() - state stack is empty so nothing to read\n");
        return 0;
    }
    return SamplerInRange(stage, state) ? m_Stack[m_StackDepth - 1].sampler[stage * eSS_MAX + state] : 0;
}

void RenderStateManager::FlushChanged()
{
    if (m_RenderDirty != 0) {
        for (uint32_t i = 0; i < eRS_MAX; ++i) {
            if ((m_RenderDirty >> i) & 1) {
                Graphics::SetRenderState(eRenderState(i), m_Render[i]);
                m_LastRender[i] = m_Render[i];
            }
        }
        // Clearing the whole word also drops bits 38 to 63, which Reset and Force set but no state
        // owns; left set, they would send each Flush in here again.
        m_RenderDirty = 0;
    }
    if ((m_SamplerDirty[0] | m_SamplerDirty[1]) != 0) {
        for (uint32_t k = 0; k < kSamplerValues; ++k) {
            if ((m_SamplerDirty[k / 64] >> (k % 64)) & 1) {
                Graphics::SetSamplerState(int(k / eSS_MAX), eSamplerState(k % eSS_MAX), m_Sampler[k]);
                m_LastSampler[k] = m_Sampler[k];
            }
        }
        m_SamplerDirty[0] = m_SamplerDirty[1] = 0;
    }
}

void RenderStateManager::Force()
{
    // Marks everything, so values go out even where the cache believes the GPU has them.
    m_AnyDirty = m_RenderDirty = ~uint64_t(0);
    m_SamplerDirty[0] = m_SamplerDirty[1] = ~uint64_t(0);
    Flush();
}

int RenderStateManager::WriteStatesToBuffer(IBuffer* buffer) const
{
    if (buffer == nullptr) return 0;
    for (uint32_t i = 1; i < eRS_MAX; ++i) buffer->Write(&m_Render[i], sizeof m_Render[i], 1);
    return eRS_MAX - 1;
}
