// The renderer's frame control: frame start and finish over the device's scene bracket.
#include "gfx/graphics_frame.h"

#include <bit>

#include "core/timing.h"

int32_t g_DoReset = 0;
int64_t g_FramesStarted = 0;
int64_t g_FramesPresented = 0;
int32_t g_UsingGL2 = 1;
uint8_t g_InterpolatePixels = 0;

namespace {
int64_t s_prePresent = 0;
}

bool GR_D3D_Init(void*, int, int, uint32_t) { return true; }
void GR_D3D_End() {}

// The scene bracket does nothing until the device is open; the flip only marks the
// frame for the platform to present, so it is kept even then.
bool GR_D3D_Start_Frame()
{
    ++g_FramesStarted;
    Graphics::SceneBegin();
    return g_GraphicsInitialised;
}

bool GR_D3D_Finish_Frame(bool present)
{
    Graphics::SceneEnd();
    s_prePresent = Timing_Time();
    if (present) {
        Graphics::Flip();
        ++g_FramesPresented;
    }
    return g_GraphicsInitialised;
}

void GR_D3D_Reset() {}
void GR_D3D_PartialReset() {}
int64_t GR_D3D_PrePresentTime() { return s_prePresent; }
void FINALIZE_Graphics_Display() {}

namespace Graphics {
void EndInit() {}
}  // namespace Graphics


// ---------------------------------------------------------------- state switches
void GR_D3D_Set_Blend_Ext(uint32_t source, uint32_t destination)
{
    // Without separate alpha blending the alpha factors follow the colour ones.
    g_States.SetRenderState(eRS_SrcBlend, source);
    g_States.SetRenderState(eRS_DestBlend, destination);
    g_States.SetRenderState(eRS_SrcBlendAlpha, source);
    g_States.SetRenderState(eRS_DestBlendAlpha, destination);
}

void GR_D3D_Set_Blend(int mode)
{
    switch (mode) {
    case 1: GR_D3D_Set_Blend_Ext(5, 2); break;
    case 2: GR_D3D_Set_Blend_Ext(5, 4); break;
    case 3: GR_D3D_Set_Blend_Ext(1, 4); break;
    default: GR_D3D_Set_Blend_Ext(5, 6); break;
    }
}

void GR_D3D_Set_Culling(bool on) { g_States.SetRenderState(eRS_CullMode, on ? 2 : 0); }
void GR_D3D_Set_Shading(bool smooth) { g_States.SetRenderState(eRS_ShadeMode, smooth ? 2 : 1); }
void GR_D3D_Set_Lighting(bool on) { g_States.SetRenderState(eRS_Lighting, on ? 1 : 0); }

void GR_D3D_Set_Fog(bool enable, uint32_t colour, int16_t start, int16_t end)
{
    if (!enable) {
        g_States.SetRenderState(eRS_FogEnable, 0);
        return;
    }
    g_States.SetRenderState(eRS_FogEnable, 1);
    g_States.SetRenderState(eRS_FogTableMode, 3);   // this device's fog is per pixel
    g_States.SetRenderState(eRS_FogColor, 0xFF000000u | (colour & 0xFFFFFFu));
    g_States.SetRenderState(eRS_FogStart, std::bit_cast<uint32_t>(float(start)));
    g_States.SetRenderState(eRS_FogEnd, std::bit_cast<uint32_t>(float(end)));
}

void GR_D3D_Set_Alpha_Test_Ref(uint32_t reference) { g_States.SetRenderState(eRS_AlphaRef, reference); }
void GR_D3D_Set_Alpha_Test_Func(uint32_t function) { g_States.SetRenderState(eRS_AlphaFunc, function); }
bool GR_D3D_Get_Alpha_Test_Enable() { return g_States.GetRenderState(eRS_AlphaTestEnable) != 0; }
uint32_t GR_D3D_Get_Alpha_Test_Ref() { return g_States.GetRenderState(eRS_AlphaRef); }
uint32_t GR_D3D_Get_Alpha_Test_Func() { return g_States.GetRenderState(eRS_AlphaFunc); }

void GR_D3D_Set_Texture_Interpolation_Ext(int stage, bool linear)
{
    if (stage < 0 || stage >= kTextureStages) return;
    g_States.SetSamplerState(uint32_t(stage), eSS_MagFilter, linear ? 1 : 0);
    g_States.SetSamplerState(uint32_t(stage), eSS_MinFilter, linear ? 1 : 0);
}

void GR_D3D_Set_Texture_Interpolation(bool linear)
{
    for (int stage = 0; stage < kTextureStages; ++stage) GR_D3D_Set_Texture_Interpolation_Ext(stage, linear);
}

void GR_D3D_Set_Texture_Repeat_Ext(int stage, bool repeat)
{
    if (stage < 0 || stage >= kTextureStages) return;
    g_States.SetSamplerState(uint32_t(stage), eSS_AddressU, repeat ? 0 : 1);
    g_States.SetSamplerState(uint32_t(stage), eSS_AddressV, repeat ? 0 : 1);
}

void GR_D3D_Set_Texture_Repeat(bool repeat)
{
    for (int stage = 0; stage < kTextureStages; ++stage) GR_D3D_Set_Texture_Repeat_Ext(stage, repeat);
}

bool GR_D3D_Get_Texture_Interpolation() { return g_States.GetSamplerState(0, eSS_MagFilter) == 1; }
bool GR_D3D_Get_Texture_Repeat() { return g_States.GetSamplerState(0, eSS_AddressU) == 0; }
bool GR_D3D_Get_Texture_Repeat_Ext(int stage)
{
    return stage >= 0 && stage < kTextureStages && g_States.GetSamplerState(uint32_t(stage), eSS_AddressU) == 0;
}
