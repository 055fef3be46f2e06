// The renderer's state switches as pending values of the render-state cache.
#include <gtest/gtest.h>

#include <bit>

#include "gfx/graphics_frame.h"

// Each test resets the shared g_States cache, calls the GR_D3D switches, then reads the raw values
// back through the cache's getters.
TEST(StateSwitches, BlendModesSetColourAndMatchingAlphaFactors)
{
    struct Case {
        int mode;
        uint32_t source, destination;
    };
    // Mode 17 expects the same pair as mode 0, the fallback for a mode with no factors of its own.
    const Case cases[] = {{1, 5, 2}, {2, 5, 4}, {3, 1, 4}, {0, 5, 6}, {17, 5, 6}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // Modes 0 and 17 share a pair, so without this reset the last case would pass even if its
        // call stored nothing.
        g_States.Reset();
        GR_D3D_Set_Blend(c.mode);
        EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlend), c.source);
        EXPECT_EQ(g_States.GetRenderState(eRS_DestBlend), c.destination);
        EXPECT_EQ(g_States.GetRenderState(eRS_SrcBlendAlpha), c.source);
        EXPECT_EQ(g_States.GetRenderState(eRS_DestBlendAlpha), c.destination);
    }
}

TEST(StateSwitches, FogOnStoresOpaqueColourAndFloatDistancesAndOffTouchesOnlyTheSwitch)
{
    g_States.Reset();
    GR_D3D_Set_Fog(true, 0x123456, -20, 300);
    EXPECT_EQ(g_States.GetRenderState(eRS_FogEnable), 1u);
    EXPECT_EQ(g_States.GetRenderState(eRS_FogTableMode), 3u);
    EXPECT_EQ(g_States.GetRenderState(eRS_FogColor), 0xFF123456u);
    // Integer distances are stored as the bit pattern of a float: -20 becomes 0xC1A00000, not
    // 0xFFFFFFEC.
    EXPECT_EQ(g_States.GetRenderState(eRS_FogStart), std::bit_cast<uint32_t>(-20.0f));
    EXPECT_EQ(g_States.GetRenderState(eRS_FogEnd), std::bit_cast<uint32_t>(300.0f));
    GR_D3D_Set_Fog(false, 0, 0, 0);
    EXPECT_EQ(g_States.GetRenderState(eRS_FogEnable), 0u);
    EXPECT_EQ(g_States.GetRenderState(eRS_FogColor), 0xFF123456u);
}

TEST(StateSwitches, TextureFilteringAndRepeatPerStageIgnoreStagesPastTheLast)
{
    g_States.Reset();
    GR_D3D_Set_Texture_Interpolation(false);
    GR_D3D_Set_Texture_Interpolation_Ext(3, true);
    // Stages run from 0 to 7; were 8 clamped to the last one, the stage 7 check below would read
    // 1.
    GR_D3D_Set_Texture_Interpolation_Ext(8, true);
    EXPECT_FALSE(GR_D3D_Get_Texture_Interpolation());
    EXPECT_EQ(g_States.GetSamplerState(7, eSS_MinFilter), 0u);
    EXPECT_EQ(g_States.GetSamplerState(3, eSS_MagFilter), 1u);
    EXPECT_FALSE(GR_D3D_Get_Texture_Repeat());
    GR_D3D_Set_Texture_Repeat_Ext(5, true);
    EXPECT_TRUE(GR_D3D_Get_Texture_Repeat_Ext(5));
    EXPECT_FALSE(GR_D3D_Get_Texture_Repeat_Ext(8));
    // Address values run opposite to the switch: repeat on is stored as 0.
    EXPECT_EQ(g_States.GetSamplerState(5, eSS_AddressV), 0u);
    GR_D3D_Set_Culling(true);
    EXPECT_EQ(g_States.GetRenderState(eRS_CullMode), 2u);
    g_States.Reset();
}
