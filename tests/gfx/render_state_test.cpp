// The render-state cache's recording rule, its stack and its texture bookkeeping
// (nothing here sends to the GPU; the GL suite covers flushing).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "data/buffer.h"
#include "gfx/render_state.h"
#include "support/output_capture.h"

namespace {

// A cache whose state matches what was last sent, as after a flush.
std::unique_ptr<RenderStateManager> CleanCache()
{
    auto cache = std::make_unique<RenderStateManager>();
    // A new cache has states marked as unsent. The per-state masks and the summary are cleared
    // together, since a leftover bit in either would make the dirty checks below fail.
    cache->m_RenderDirty = 0;
    cache->m_SamplerDirty[0] = cache->m_SamplerDirty[1] = 0;
    cache->m_AnyDirty = 0;
    return cache;
}

// Gives distinct non-null addresses such as 64 and 128 with no object behind them. They may be
// stored and compared but must not be dereferenced.
Texture* FakeTexture(uintptr_t n) { return reinterpret_cast<Texture*>(n * 64); }

}  // namespace

TEST(RenderStateCache, ResetGivesTheDefaultsAndMarksEverythingDirty)
{
    RenderStateManager cache;
    // Two states are moved off their defaults first, so that Reset has something to undo.
    cache.SetRenderState(eRS_ZEnable, 1);
    cache.SetSamplerState(3, eSS_MaxMip, 7);
    cache.Reset();
    EXPECT_EQ(cache.GetRenderState(eRS_ZEnable), 0u);
    EXPECT_EQ(cache.GetRenderState(eRS_SrcBlend), 5u);
    EXPECT_EQ(cache.GetRenderState(eRS_StencilFunc), 8u);
    EXPECT_EQ(cache.GetRenderState(eRS_StencilMask), 0xFFFFFFFFu);
    EXPECT_EQ(cache.GetRenderState(eRS_FogEnd), 0x3F800000u);             // 1.0f
    // Float-valued states are held as the bit pattern of the float, hence the hexadecimal words.
    EXPECT_EQ(cache.GetSamplerState(3, eSS_MaxMip), 0x41800000u);         // 16.0f
    EXPECT_EQ(cache.GetSamplerState(7, eSS_MipEnable), 2u);
    // All 64 bits are set, though there are just 38 render states.
    EXPECT_EQ(cache.m_RenderDirty, ~uint64_t(0));
    EXPECT_EQ(cache.m_SamplerDirty[1], ~uint64_t(0));
    EXPECT_NE(cache.m_AnyDirty, 0u);
}

TEST(RenderStateCache, ChangeUndoneBeforeAFlushLeavesNothingDirty)
{
    auto cache = CleanCache();
    // The default is 1, so 0 is a real change. The dirty bit is the state's own number, 12.
    cache->SetRenderState(eRS_AlphaBlendEnable, 0);
    EXPECT_EQ(cache->m_RenderDirty, uint64_t(1) << 12);
    EXPECT_NE(cache->m_AnyDirty, 0u);
    // Going back to the value last sent clears the bit, and with no other bit left the summary
    // clears too.
    cache->SetRenderState(eRS_AlphaBlendEnable, 1);
    EXPECT_EQ(cache->m_RenderDirty, 0u);
    EXPECT_EQ(cache->m_AnyDirty, 0u);
}

TEST(RenderStateCache, SamplerBitsOfTheLastStageLiveInTheSecondWord)
{
    auto cache = CleanCache();
    // Ten states a stage make the index 7 * 10 + 3 = 73. That is past the first 64-bit word, so it
    // becomes bit 73 - 64 = 9 of the second.
    cache->SetSamplerState(7, eSS_AddressV, 0);                            // k = 73
    EXPECT_EQ(cache->m_SamplerDirty[0], 0u);
    EXPECT_EQ(cache->m_SamplerDirty[1], uint64_t(1) << 9);
    EXPECT_EQ(cache->m_AnyDirty, 1u);
    cache->SetSamplerState(7, eSS_AddressV, 1);
    EXPECT_EQ(cache->m_SamplerDirty[1], 0u);
    EXPECT_EQ(cache->m_AnyDirty, 0u);
}

TEST(RenderStateCache, OutOfRangeIndicesAreIgnoredAndReadAsZero)
{
    auto cache = CleanCache();
    // Each call uses the first index past its range: 8 stages, 10 sampler states, 38 render
    // states.
    cache->SetSamplerState(8, eSS_MagFilter, 0);
    cache->SetSamplerState(0, eSamplerState(10), 0);
    cache->SetRenderState(eRenderState(38), 5);
    cache->SetTexture(8, FakeTexture(1));
    EXPECT_EQ(cache->m_AnyDirty, 0u);
    EXPECT_EQ(cache->GetRenderState(eRenderState(38)), 0u);
    EXPECT_EQ(cache->GetSamplerState(8, eSS_MagFilter), 0u);
    EXPECT_EQ(cache->GetCurrentSamplerState(0, eSamplerState(10)), 0u);
    EXPECT_EQ(cache->GetTexture(8), nullptr);
}

TEST(RenderStateCache, StackHoldsThirtyOneLevelsAndTheOverflowOnlyOverwritesTheSpare)
{
    auto cache = CleanCache();
    // Save number i writes slot i - 1. The first 31 saves raise the depth; the last one writes 32
    // into slot 31 and leaves the depth at 31, so the top level, slot 30, still holds 31.
    for (uint32_t i = 1; i <= 32; ++i) {
        cache->SetRenderState(eRS_AlphaRef, i);
        cache->SaveStates();
    }
    EXPECT_EQ(cache->m_StackDepth, 31);
    EXPECT_EQ(cache->PeekPrevState(eRS_AlphaRef), 31u);
    // A value that no level holds, so the 31 read below must come from the restore.
    cache->SetRenderState(eRS_AlphaRef, 100);
    cache->RestoreStates(false);
    EXPECT_EQ(cache->GetRenderState(eRS_AlphaRef), 31u);
    EXPECT_EQ(cache->m_StackDepth, 30);
}

TEST(RenderStateCache, RestoreOnAnEmptyStackAppliesTheFirstLevelByTheRecordingRule)
{
    auto cache = CleanCache();
    cache->SetRenderState(eRS_ZEnable, 1);
    cache->SaveStates();
    // Popping lowers the depth but leaves the contents of slot 0 in place, which the second
    // restore below relies on.
    cache->RestoreStates(false);
    EXPECT_EQ(cache->m_StackDepth, 0);
    EXPECT_EQ(cache->PeekPrevState(eRS_ZEnable), 0u);                     // empty: nothing to read
    cache->SetRenderState(eRS_ZEnable, 0);                                 // back to the sent value: clean
    EXPECT_EQ(cache->m_AnyDirty, 0u);
    cache->RestoreStates(false);                                           // underflow: slot 0 again
    EXPECT_EQ(cache->m_StackDepth, 0);
    EXPECT_EQ(cache->GetRenderState(eRS_ZEnable), 1u);
    // The 1 from slot 0 differs from the sent 0, so the restore marks bit 1 as an ordinary set
    // would.
    EXPECT_EQ(cache->m_RenderDirty, uint64_t(1) << 1);
}

TEST(RenderStateCache, RestoreWithNothingEverSavedKeepsTheStates)
{
    auto cache = CleanCache();
    cache->SetTexture(2, FakeTexture(3));
    // Slot 0 was never written here. Applying it blindly would replace the defaults 15 and 1 and
    // drop the texture.
    cache->RestoreStates(false);
    EXPECT_EQ(cache->GetRenderState(eRS_ColorWriteEnable), 15u);
    EXPECT_EQ(cache->GetRenderState(eRS_AlphaBlendEnable), 1u);
    EXPECT_EQ(cache->GetTexture(2), FakeTexture(3));
    // Binding a texture doesn't count in this mask either.
    EXPECT_EQ(cache->m_AnyDirty, 0u);
}

TEST(RenderStateCache, AFreedTextureIsForgottenInTheStagesAndInEverySavedLevel)
{
    auto cache = CleanCache();
    Texture* freed = FakeTexture(1);
    Texture* kept = FakeTexture(2);
    cache->SetTexture(0, freed);
    cache->SetTexture(1, kept);
    // Saved twice so that two levels hold both textures; a level missed by ClearTexture would
    // bring the freed pointer back on a restore.
    cache->SaveStates();
    cache->SaveStates();
    // Null matches the empty stages and must disturb nothing.
    cache->ClearTexture(nullptr);
    cache->ClearTexture(freed);
    EXPECT_EQ(cache->GetTexture(0), nullptr);
    EXPECT_EQ(cache->GetTexture(1), kept);
    for (int level = 0; level < 2; ++level) {
        EXPECT_EQ(cache->m_Stack[level].textures[0], nullptr);
        EXPECT_EQ(cache->m_Stack[level].textures[1], kept);
    }
}

TEST(RenderStateCache, DumpWritesThePendingValuesOfStatesOneToThirtySevenInOrder)
{
    auto cache = CleanCache();
    // State 0 is left out of the dump; if it were written, this value would turn up in values[0].
    cache->SetRenderState(eRS_None, 0xDEADu);                           // never dumped
    cache->SetRenderState(eRS_ZEnable, 7);
    cache->SetRenderState(eRS_FogColor, 0x80402010u);
    cache->SetRenderState(eRS_BlendOpAlpha, 3);
    // Starts at 16 bytes, so the 150 bytes written in all make it grow.
    IBuffer buffer(16, eBuffer_Format_Grow, 1);
    buffer.Write("ab", 1, 2);                                           // the dump goes where the buffer is
    // The result counts the states written, not the bytes.
    EXPECT_EQ(cache->WriteStatesToBuffer(&buffer), 37);
    ASSERT_EQ(buffer.m_UsedSize, 2 + 148);
    uint32_t values[37];
    // The values start at byte 2, which is not aligned for uint32_t, so they are copied out and
    // not read in place.
    std::memcpy(values, buffer.m_pData + 2, sizeof values);
    for (uint32_t i = 1; i < eRS_MAX; ++i) EXPECT_EQ(values[i - 1], cache->GetRenderState(eRenderState(i))) << i;
    EXPECT_EQ(values[0], 7u);
    // State n lands at index n - 1: the fog colour is state 15 and the last state is 37.
    EXPECT_EQ(values[14], 0x80402010u);
    EXPECT_EQ(values[36], 3u);
    EXPECT_EQ(cache->WriteStatesToBuffer(nullptr), 0);
}

// Each misuse of the stack says so on the debug console in its own words.
TEST(RenderStateCache, StackMisuseIsReportedOnTheDebugConsole)
{
    const struct {
        const char* what;
        void (*misuse)(RenderStateManager&);
        const char* line;
    } cases[] = {
        {"a save past the top",
         [](RenderStateManager& c) {
             // One save more than the stack holds, so just the last one is reported.
             for (int i = 0; i <= kStateStackLevels; ++i) c.SaveStates();
         },
         "GPU state stack has run out of space\n"},
        {"a restore below the bottom", [](RenderStateManager& c) { c.RestoreStates(false); },
         "Attempting to drop below bottom of GPU state stack\n"},
        {"a peek at an empty stack", [](RenderStateManager& c) { c.PeekPrevState(eRS_ZEnable); },
         "RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n"},
        {"a sampler peek at an empty stack", [](RenderStateManager& c) { c.PeekPrevSamplerState(0, eSS_MinFilter); },
         "RenderStateManager::PeekPrevSamplerState() - state stack is empty so nothing to read\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Built before the capture starts, so the captured text holds what the misuse prints and
        // nothing from the set-up.
        auto cache = CleanCache();
        OutputCapture output;
        c.misuse(*cache);
        // The whole text is compared, so a second report would fail as well.
        EXPECT_EQ(OutputCapture::Text(), c.line);
    }
}
