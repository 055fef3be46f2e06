// The renderer's frame control: opening the graphics layer, region, viewport and
// view area, frame start and finish over the device's scene bracket, resets.
#include "gfx/graphics_frame.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "core/memory_manager.h"
#include "core/profiler_hooks.h"
#include "core/timing.h"
#include "gfx/frame_timing.h"
#include "gfx/pixel_readback.h"
#include "gfx/qf_matrix.h"
#include "gfx/shader_assets.h"
#include "gfx/surface_hooks.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_buffers.h"
#include "platform/os/display_size.h"

// Opens the device, brackets each scene and tears it all down again, keeping the region, viewport
// and view area as globals that the rest of the renderer reads. Setting a view area records it,
// derives the room extents from it and hands new matrices to the device; the frustum is rebuilt
// from those matrices when it is next asked for. Most state switches write to g_States instead of
// calling the device. Start-up has an order: the texture table and state cache are reset before
// defaults and the white texture go in. Without a context, region, view area and frame counters
// are still kept.
int32_t g_DoReset = 0;
int64_t g_FramesStarted = 0;
int64_t g_FramesPresented = 0;
int32_t g_UsingGL2 = 1;
uint8_t g_InterpolatePixels = 1;

int32_t region_width = 640, region_height = 480;
int32_t g_ViewPortX = -1, g_ViewPortY = -1, g_ViewPortW = -1, g_ViewPortH = -1;
float g_ViewAreaX = -1.0f, g_ViewAreaY = -1.0f, g_ViewAreaW = -1.0f, g_ViewAreaH = -1.0f, g_ViewAreaA = -1.0f;
tagQFRECT g_roomExtents = {0, 0, 0, 0};
uint8_t g_ProjIsOrtho = 1;
float g_ProjNear = 1.0f, g_ProjFar = 32000.0f;
int32_t g_SolidWhiteTexture = -1;
Texture* g_SolidWhiteTexturePtr = nullptr;
int64_t g_preFlipTime = 0;
bool (*g_pCurrentRoomSize)(int32_t* width, int32_t* height) = nullptr;

namespace {

// Placeholder planes facing along z, returned by GetViewFrustum until a set dirty flag makes it
// compute real ones.
qfFrustum s_viewFrustum = {{{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}}};

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;

// Caps each side on its own, so the aspect ratio can change: 3000 x 1000 on a 1920 x 1080 display
// becomes 1920 x 1000. There is no lower limit.
void LimitToDisplay(int* w, int* h)
{
    *w = std::min(*w, Graphics_DisplayWidth());
    *h = std::min(*h, Graphics_DisplayHeight());
}

void SetViewPortNow(int x, int y, int w, int h)
{
    // Vertices already batched belong to the old viewport, so they are drawn before the device
    // changes; flushed afterwards they would land in the new one.
    Graphics::Flush();
    g_ViewPortX = x;
    g_ViewPortY = y;
    g_ViewPortW = w;
    g_ViewPortH = h;
    Graphics::SetViewPort(x, y, w, h);
}

// P x M for the row vector (x, y, 0, 1), without the w divide.
void TransformClipPoint(const qfMatrix& m, float x, float y, float out[3])
{
    // Elements 8 to 10 drop out because z is 0. Leaving out the divide is right only while w comes
    // out as 1, as it does for an orthographic matrix; UpdateViewExtents turns perspective away
    // before calling this.
    for (int j = 0; j < 3; ++j) out[j] = x * m.m[j] + y * m.m[4 + j] + m.m[12 + j];
}

}  // namespace

void StoreViewArea(float x, float y, float w, float h, float angle)
{
    // The matrices are left alone here. GR_D3D_Set_View_Area sets its own afterwards, while
    // UpdateViewExtents works back from matrices it is given.
    g_ViewAreaX = x;
    g_ViewAreaY = y;
    g_ViewAreaW = w;
    g_ViewAreaH = h;
    g_ViewAreaA = angle;
    SetViewExtents(x, y, w, h, angle);
}

// ---------------------------------------------------------------- opening and ending
bool GR_D3D_Init(void* window, int width, int height, uint32_t flags)
{
    // Limited before anything uses the size, so the window and the recorded region start out
    // equal.
    LimitToDisplay(&width, &height);
    region_width = width;
    region_height = height;
    // A context without what the runner needs leaves the device closed; the rest runs
    // as in a run without a context, and the caller stops on the result.
    const bool opened = Graphics::OpenWindow(window, width, height, int(flags));
    const qfMatrix identity = qfMatrix::Identity();
    Graphics::SetMatrix(eMatrix_World, identity.m);
    // The table is emptied, and with it the solid-white texture of an earlier device.
    GR_Texture_Init();
    // Has to precede GR_D3D_Settings_Init, which writes its defaults into this same cache.
    g_States.Reset();
    GR_D3D_Settings_Init();
    Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
    // The first viewport and view area cover the device's size, which need not be the region's.
    // The view area is set without a context too, so the extents are filled in either way.
    if (g_GraphicsInitialised) SetViewPortNow(0, 0, g_DeviceWidth, g_DeviceHeight);
    GR_D3D_Set_View_Area(0.0f, 0.0f, float(g_DeviceWidth), float(g_DeviceHeight), 0.0f);
    Graphics::Init();
    // Made after GR_Texture_Init, since an entry added earlier would go with the emptied table.
    _CreateBlankTexture();
    return opened;
}

void GR_D3D_Settings_Init()
{
    // Nothing is written without a context. With one, the cache gets its values first and Force
    // comes last, once they are all in place.
    if (!g_GraphicsInitialised) return;
    g_DefaultTextureStage = 0;
    g_States.SetRenderState(eRS_AlphaBlendEnable, 1);
    Graphics::SetTexture(0, nullptr);
    GR_D3D_Set_Texture_Interpolation(g_InterpolatePixels != 0);
    Graphics::Flush();
    Graphics::SetTextureBlending(true);
    g_States.Force();
}

void _CreateBlankTexture()
{
    // An id other than -1 means the texture exists, so repeated calls make no second one.
    if (g_SolidWhiteTexture != -1) return;
    static const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    g_SolidWhiteTexture = GR_Texture_Create_And_Fill(1, 1, white, 4, 6, eTextureFlags_None);
    const RTexture* entry = GR_Texture_Get(g_SolidWhiteTexture);
    g_SolidWhiteTexturePtr = entry != nullptr ? entry->pTexture : nullptr;
}

void _DestroyBlankTexture()
{
    // Id and pointer are cleared together: with the old id left in place _CreateBlankTexture would
    // return early, and the pointer would still name a freed record.
    if (g_SolidWhiteTexture != -1) GR_Texture_Free(g_SolidWhiteTexture);
    g_SolidWhiteTexture = -1;
    g_SolidWhiteTexturePtr = nullptr;
}

void GR_D3D_End()
{
    // GL objects can be deleted only while their context lives, so everything made on the device
    // is released before Graphics::Quit.
    _DestroyBlankTexture();
    Shader_FreeAll();                             // the game file's shader records
    SurfacesFreeAll();
    InvalidateFrozenVBs();
    FreeAllVertexData();
    Graphics::Quit();
}

void FINALIZE_Graphics_Display()
{
    // Without a context (headless, or already gone) there is nothing of GL's to free.
    if (!g_GraphicsInitialised) return;
    InvalidateOGLResources();
    DeleteOGLResources();
}

namespace Graphics {
void EndInit() {}
}  // namespace Graphics

// ---------------------------------------------------------------- frames
// Both do nothing until the device is open; the counters are for tests.
bool GR_D3D_Start_Frame()
{
    ++g_FramesStarted;
    if (g_GraphicsInitialised) {
        ProfilerScope scope(PROFILE_ENGINE_START_FRAME);
        Graphics::SceneBegin();
    }
    // False tells the caller that no scene was opened, even though the frame was counted.
    return g_GraphicsInitialised;
}

bool GR_D3D_Finish_Frame(bool present)
{
    if (present) ++g_FramesPresented;
    if (g_GraphicsInitialised) {
        ProfilerScope scope(PROFILE_ENGINE_END_FRAME);
        Graphics::SceneEnd();
        // Taken whether or not the frame is presented, so GR_D3D_PrePresentTime follows every
        // finished scene on an open device.
        g_preFlipTime = Timing_Time();
        if (present) {
            Graphics::Flip();
            // The time spent inside Flip: a clock of 1000 before and 5200 after gives 4200 µs. A
            // frame that isn't presented leaves the previous value standing.
            GraphicsPerf::ms_TimingOverflow = Timing_Time() - g_preFlipTime;
        }
    }
    return g_GraphicsInitialised;
}

bool GR_D3D_Refresh()
{
    // An empty scene is enough to present again. Neither the frame counters nor the pre-flip clock
    // moves.
    Graphics::SceneBegin();
    Graphics::SceneEnd();
    Graphics::Flip();
    return true;
}

// A lost device loses the surfaces' contents: they are freed, and scripts make them again.
bool GR_D3D_Reset()
{
    // Freed before the reset is tried, so the surfaces are gone even when this returns false.
    SurfacesFreeAll();
    if (!Graphics::GraphicsReset()) return false;
    Graphics::Clear(0, 1.0f, 0, eClear_Colour | eClear_Depth | eClear_Stencil);
    g_States.Force();
    return true;
}

void GR_D3D_PartialReset() { Graphics::UpdateWindowSize(); }
int64_t GR_D3D_PrePresentTime() { return g_preFlipTime; }

// ---------------------------------------------------------------- region, viewport, view area
void GR_D3D_Set_View_Port(int x, int y, int w, int h)
{
    // Ignored without a context: the viewport globals then keep their old values, unlike the
    // region, which is still recorded.
    if (g_GraphicsInitialised) SetViewPortNow(x, y, w, h);
}

void GR_D3D_Set_View_Area(float x, float y, float w, float h, float angle)
{
    StoreViewArea(x, y, w, h, angle);
    // The eye sits over the centre of the area at z -16000. With near 1 and far 32000 that makes
    // depths from -15999 to 16000 visible.
    const float eye[3] = {x + w / 2.0f, y + h / 2.0f, -16000.0f};
    const float target[3] = {x + w / 2.0f, y + h / 2.0f, 0.0f};
    // Negated so that the up vector turns against the angle: 0 degrees gives (0, 1, 0) and 90
    // gives (-1, 0, 0).
    const float radians = -angle * kDegreesToRadians;
    const float up[3] = {std::sin(radians), std::cos(radians), 0.0f};
    qfMatrix view, projection;
    qfMatrix::LookAtLH(view, eye, target, up);
    // These describe the projection built below, so the distances must match the 1 and 32000
    // passed to OrthoLH.
    g_ProjIsOrtho = 1;
    g_ProjNear = 1.0f;
    g_ProjFar = 32000.0f;
    // The window's y runs down, a surface's up.
    qfMatrix::OrthoLH(projection, w, -(h * float(g_RenderTargetActive)), 1.0f, 32000.0f);
    Graphics::SetMatrices(nullptr, view.m, projection.m);
}

void GR_D3D_Set_Region(int w, int h)
{
    LimitToDisplay(&w, &h);
    // Compared after limiting, so asking again for more than the display holds changes nothing. A
    // view area moved in the meantime is then left as it is.
    if (w == region_width && h == region_height) return;
    region_width = w;
    region_height = h;
    if (g_GraphicsInitialised) SetViewPortNow(0, 0, w, h);
    GR_D3D_Set_View_Area(0.0f, 0.0f, float(w), float(h), 0.0f);
}

void GR_D3D_Get_Region(int* w, int* h)
{
    // Either pointer may be null when the caller wants one side.
    if (w) *w = region_width;
    if (h) *h = region_height;
}

tagQFRECT SetViewExtents(float x, float y, float w, float h, float angle)
{
    // Close to zero the rectangle is taken as upright and widened by just under one unit on each
    // side: 640 x 480 at the origin gives -0.999 to 640.999 across.
    if (std::fabs(angle) < 0.001f) {
        g_roomExtents = {x - 0.999f, y - 0.999f, x + w + 0.999f, y + h + 0.999f};
    } else {
        // The upright box around the turned rectangle, about the same centre. For 640 x 480 at 90
        // degrees c is 0 and s is 1, so the box is 480 x 640 and runs from 80 to 560 across and
        // -80 to 560 down.
        const float c = std::fabs(std::cos(angle * kDegreesToRadians));
        const float s = std::fabs(std::sin(angle * kDegreesToRadians));
        const float bw = c * w + s * h, bh = s * w + c * h;
        g_roomExtents = {x + (w - bw) / 2.0f, y + (h - bh) / 2.0f, x + (w + bw) / 2.0f, y + (h + bh) / 2.0f};
    }
    return g_roomExtents;
}

void UpdateViewExtents(const qfMatrix& view, const qfMatrix& projection, const qfMatrix* inverseView,
                       const qfMatrix* inverseViewProjection)
{
    // Element 11 is the share of z that goes into w: zero for an orthographic projection, non-zero
    // for perspective.
    if (projection.m[11] != 0.0f) {
        // A perspective view sees the whole room.
        int32_t w = 1, h = 1;
        // Without a room the size falls back to 1 x 1, whatever the callback may have written.
        if (g_pCurrentRoomSize == nullptr || !g_pCurrentRoomSize(&w, &h)) w = h = 1;
        StoreViewArea(0.0f, 0.0f, float(w), float(h), 0.0f);
        return;
    }
    // The last row of the inverse view holds the camera's position, which is needed at the end.
    qfMatrix invView = inverseView ? *inverseView : view;
    if (!inverseView) invView.Invert();
    qfMatrix invViewProj;
    if (inverseViewProjection) {
        invViewProj = *inverseViewProjection;
    } else {
        qfMatrix::Multiply(invViewProj, view, projection);
        invViewProj.Invert();
    }
    // The midpoints of the four clip-space edges, carried back to room space. The distance between
    // opposite ones is the view's width or height.
    float right[3], left[3], top[3], bottom[3];
    TransformClipPoint(invViewProj, 1.0f, 0.0f, right);
    TransformClipPoint(invViewProj, -1.0f, 0.0f, left);
    TransformClipPoint(invViewProj, 0.0f, 1.0f, top);
    TransformClipPoint(invViewProj, 0.0f, -1.0f, bottom);
    const auto length = [](const float a[3], const float b[3]) {
        const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
        const float squared = dx * dx + dy * dy + dz * dz;
        return squared > 0.0f ? std::sqrt(squared) : 0.0f;
    };
    const float W = length(right, left), H = length(top, bottom);
    float angle = 0.0f;
    // A flat height has no direction: the view is taken as unrotated. Divided by its
    // zero length it would make the angle, and with it every extent, NaN, and culling
    // against NaN extents drops or keeps everything.
    if (H > 0.0f) {
        const float hx = (top[0] - bottom[0]) / H, hy = (top[1] - bottom[1]) / H;
        // hy is the cosine of the angle. Rounding can push it slightly past 1, where acos gives
        // NaN, hence the clamp. Because acos covers only 0 to 180 degrees, a negative hx mirrors
        // the result: (-1, 0) gives 90 and then 270.
        angle = std::acos(std::clamp(hy, -1.0f, 1.0f));
        if (hx < 0.0f) angle = 6.2831855f - angle;
        angle = angle * 360.0f / 6.2831855f;
    }
    // The camera is at the centre, so half the size leads to the corner: (320, 240) with 640 x 480
    // gives (0, 0).
    StoreViewArea(invView.m[12] - W / 2.0f, invView.m[13] - H / 2.0f, W, H, angle);
}

void qfFrustum::FromViewProjMat(const float* m)
{
    // Column j of the row-vector matrix is elements j, 4 + j, 8 + j, 12 + j.
    for (int i = 0; i < 4; ++i) {
        const float c0 = m[i * 4], c1 = m[i * 4 + 1], c2 = m[i * 4 + 2], c3 = m[i * 4 + 3];
        // Each plane is one clip inequality, such as x >= -w, written as a sum of columns, so a
        // point inside gives no negative value. The order is left, right, top, bottom, near, far.
        // Near uses column 2 alone because depth starts at 0, not at -w.
        planes[0][i] = c3 + c0;
        planes[1][i] = c3 - c0;
        planes[2][i] = c3 - c1;
        planes[3][i] = c3 + c1;
        planes[4][i] = c2;
        planes[5][i] = c3 - c2;
    }
    for (float* p : planes) {
        // Scaling by the normal's length makes a plane's value for a point its distance in room
        // units, which can be compared with a radius.
        const float squared = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
        const float scale = squared > 0.0f ? 1.0f / std::sqrt(squared) : std::numeric_limits<float>::infinity();
        for (int i = 0; i < 4; ++i) p[i] *= scale;
    }
}

const qfFrustum& Graphics::GetViewFrustum()
{
    // The product is computed once for each change of the matrices. The result is a shared static,
    // so a reference kept by a caller changes with the next rebuild.
    if (Graphics::m_ViewFrustumDirty) {
        qfMatrix view, projection, viewProjection;
        Graphics::GetMatrix(eMatrix_View, view.m);
        Graphics::GetMatrix(eMatrix_Projection, projection.m);
        qfMatrix::Multiply(viewProjection, view, projection);
        s_viewFrustum.FromViewProjMat(viewProjection.m);
        Graphics::m_ViewFrustumDirty = false;
    }
    return s_viewFrustum;
}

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
    // Modes 2 and 3 share their destination factor and differ in the source one. Unknown modes
    // blend normally.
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
    // Fog was switched on above; a type other than 1 or 2 switches it off again and leaves colour
    // and distances unwritten.
    switch (Graphics::FogType()) {
    case 1: g_States.SetRenderState(eRS_FogTableMode, 3); break;
    case 2:
        g_States.SetRenderState(eRS_FogVertexMode, 3);
        g_States.SetRenderState(eRS_RangeFogEnable, 1);
        break;
    default: g_States.SetRenderState(eRS_FogEnable, 0); return;
    }
    // The top byte is forced to full, so 0x123456 is stored as 0xFF123456.
    g_States.SetRenderState(eRS_FogColor, 0xFF000000u | (colour & 0xFFFFFFu));
    // The cache holds 32-bit integers, so the distance goes in as the bits of a float: 100 becomes
    // 0x42C80000.
    g_States.SetRenderState(eRS_FogStart, std::bit_cast<uint32_t>(float(start)));
    g_States.SetRenderState(eRS_FogEnd, std::bit_cast<uint32_t>(float(end)));
}

// This device's fog takes its distances with the switch.
void _SetFogDistances() {}

void GR_D3D_Set_Texture_Blending(bool on)
{
    // This switch goes straight to the device, not through g_States, so vertices batched under the
    // old setting must be drawn first.
    Graphics::Flush();
    Graphics::SetTextureBlending(on);
}

void GR_D3D_Set_Alpha_Test_Ref(uint32_t reference) { g_States.SetRenderState(eRS_AlphaRef, reference); }
void GR_D3D_Set_Alpha_Test_Func(uint32_t function) { g_States.SetRenderState(eRS_AlphaFunc, function); }
bool GR_D3D_Get_Alpha_Test_Enable() { return g_States.GetRenderState(eRS_AlphaTestEnable) != 0; }
uint32_t GR_D3D_Get_Alpha_Test_Ref() { return g_States.GetRenderState(eRS_AlphaRef); }
uint32_t GR_D3D_Get_Alpha_Test_Func() { return g_States.GetRenderState(eRS_AlphaFunc); }

void GR_D3D_Set_Texture_Interpolation_Ext(int stage, bool linear)
{
    // A stage out of range is ignored, which keeps the index within the cache.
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
    // The address mode runs the other way from the flag: 0 repeats and 1 does not.
    g_States.SetSamplerState(uint32_t(stage), eSS_AddressU, repeat ? 0 : 1);
    g_States.SetSamplerState(uint32_t(stage), eSS_AddressV, repeat ? 0 : 1);
}

void GR_D3D_Set_Texture_Repeat(bool repeat)
{
    for (int stage = 0; stage < kTextureStages; ++stage) GR_D3D_Set_Texture_Repeat_Ext(stage, repeat);
}

// Stage 0 answers for the whole device. After an _Ext call the other stages may differ.
bool GR_D3D_Get_Texture_Interpolation() { return g_States.GetSamplerState(0, eSS_MagFilter) == 1; }
bool GR_D3D_Get_Texture_Repeat() { return g_States.GetSamplerState(0, eSS_AddressU) == 0; }
bool GR_D3D_Get_Texture_Repeat_Ext(int stage)
{
    // The range is tested before the cache is read; a stage outside it counts as not repeating.
    return stage >= 0 && stage < kTextureStages && g_States.GetSamplerState(uint32_t(stage), eSS_AddressU) == 0;
}
