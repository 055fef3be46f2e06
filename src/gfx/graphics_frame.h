// The renderer's frame control as the runner's start-up, main loop and shut-down
// call it: opening and ending the graphics layer, the drawing region, the viewport,
// the view area with its room-space extents and frustum, starting and finishing
// frames, device resets, and the state switches the drawing front end calls.
#pragma once

#include <cstdint>

#include "core/qf_rect.h"
#include "gfx/gl_device.h"

struct qfMatrix;

extern int32_t g_DoReset;                         // >1: partial resets to do; 1: one full reset
extern int64_t g_FramesStarted;                   // frames started, for tests
extern int64_t g_FramesPresented;                 // frames finished asking to present, device open or not

// ---------------------------------------------------------------- region, viewport, view area
extern int32_t region_width, region_height;       // the drawing region, limited to the display
extern int32_t g_ViewPortX, g_ViewPortY, g_ViewPortW, g_ViewPortH;   // -1 until set here
extern float g_ViewAreaX, g_ViewAreaY, g_ViewAreaW, g_ViewAreaH, g_ViewAreaA;   // room space; degrees
extern tagQFRECT g_roomExtents;                   // the visible part of the room, for culling
extern uint8_t g_ProjIsOrtho;
extern float g_ProjNear, g_ProjFar;
extern int32_t g_SolidWhiteTexture;               // texture id of the 1 x 1 opaque white texture; -1 none
extern Texture* g_SolidWhiteTexturePtr;
void _CreateBlankTexture();
void _DestroyBlankTexture();
extern int64_t g_preFlipTime;                     // clock after the scene ended, before presenting, µs
// Set by the room code: the running room's size; false (or unset) without a room.
extern bool (*g_pCurrentRoomSize)(int32_t* width, int32_t* height);

// Six planes (a, b, c, d) of the current view and projection, normalised.
struct qfVector3;
struct qfFrustum {
    float planes[6][4];
    void FromViewProjMat(const float* viewProjection);
    bool IntersectsSphere(const qfVector3& centre, float radius) const;   // sprite drawing's (sprite_draw.cpp)
};

bool GR_D3D_Init(void* window, int width, int height, uint32_t flags);
void GR_D3D_Settings_Init();
void GR_D3D_End();
bool GR_D3D_Start_Frame();
bool GR_D3D_Finish_Frame(bool present);
bool GR_D3D_Refresh();
bool GR_D3D_Reset();                              // after a lost device; false when the reset failed
void GR_D3D_PartialReset();
int64_t GR_D3D_PrePresentTime();                  // clock at the last frame's pre-present point, µs
void GR_D3D_Set_View_Port(int x, int y, int w, int h);
void GR_D3D_Set_View_Area(float x, float y, float w, float h, float angle);
void GR_D3D_Set_Region(int w, int h);
void GR_D3D_Get_Region(int* w, int* h);
tagQFRECT SetViewExtents(float x, float y, float w, float h, float angle);
// Records the room-space view area and sets the extents from it.
void StoreViewArea(float x, float y, float w, float h, float angle);
// The view area and extents of a view and projection; a null inverse is computed.
void UpdateViewExtents(const qfMatrix& view, const qfMatrix& projection, const qfMatrix* inverseView,
                       const qfMatrix* inverseViewProjection);
void FINALIZE_Graphics_Display();
void FINALIZE_VertexFormats();

// State switches: each writes pending values of the render-state cache.
void GR_D3D_Set_Blend_Ext(uint32_t source, uint32_t destination);   // eBlend factors
void GR_D3D_Set_Blend(int mode);                  // 1 additive, 2 and 3 the subtractive pair, else normal
void GR_D3D_Set_Culling(bool on);
void GR_D3D_Set_Shading(bool smooth);
void GR_D3D_Set_Lighting(bool on);
void GR_D3D_Set_Fog(bool enable, uint32_t colour, int16_t start, int16_t end);   // colour 0xBBGGRR
void _SetFogDistances();                          // nothing: the distances travel with GR_D3D_Set_Fog
void GR_D3D_Set_Alpha_Test_Ref(uint32_t reference);
void GR_D3D_Set_Alpha_Test_Func(uint32_t function);
bool GR_D3D_Get_Alpha_Test_Enable();
uint32_t GR_D3D_Get_Alpha_Test_Ref();
uint32_t GR_D3D_Get_Alpha_Test_Func();
void GR_D3D_Set_Texture_Interpolation(bool linear);
void GR_D3D_Set_Texture_Interpolation_Ext(int stage, bool linear);
void GR_D3D_Set_Texture_Repeat(bool repeat);
void GR_D3D_Set_Texture_Repeat_Ext(int stage, bool repeat);
bool GR_D3D_Get_Texture_Interpolation();
bool GR_D3D_Get_Texture_Repeat();
bool GR_D3D_Get_Texture_Repeat_Ext(int stage);
void GR_D3D_Set_Texture_Blending(bool on);        // draws the pending batch first

namespace Graphics {
void EndInit();
const qfFrustum& GetViewFrustum();                // rebuilt from the current matrices when they moved
}  // namespace Graphics

// ---------------------------------------------------------------- what the platform's view reads
extern int32_t g_UsingGL2;                        // 1: the device draws with shaders; 0: fixed function
extern uint8_t g_InterpolatePixels;               // linear texture filtering

void SetLastTextureDirty();                       // a texture was bound behind the device's back
