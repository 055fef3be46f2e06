/*
 * Points a camera at a rectangle and feeds the renderer its views. For a 2-D camera, UpdateCamera
 * first asks FindCachedCamera for a finished build; on a miss it builds the matrices itself and
 * hands them to CacheCamera. The two share sixteen slots, stamped with the frame counter so that
 * the longest unused one is replaced first. UpdateViews runs the cameras of the visible views
 * before it defines those views.
 */
#include "draw/camera_cache.h"

#include <algorithm>
#include <cmath>

#include "core/qf_value.h"
#include "core/room.h"
#include "core/run_state.h"
#include "draw/camera_manager.h"
#include "draw/surfaces.h"
#include "draw/window_views.h"
#include "gfx/frame_timing.h"
#include "gfx/graphics_frame.h"

namespace {

constexpr float kDegToRadNeg = -0.017453292f;

// A slot has no separate key: the rectangle and angle inside its camera are what a search
// compares.
struct CacheSlot {
    CCamera camera;
    int32_t stamp = -1;                           // frame last stored or found; -1 free
};

// The slots are allocated on the first call and kept until the program ends, so no camera in them
// is destroyed at exit.
CacheSlot* Cache()
{
    static CacheSlot* slots = new CacheSlot[kCachedCameras];
    return slots;
}

// A NaN on either side compares false, so such a rectangle never matches a slot.
bool Near(float a, float b) { return std::fabs(double(a - b)) <= g_TWSMathEpsilon; }

}  // namespace

void CreateDefaultCamera()
{
    if (g_CM != nullptr) g_DefaultCameraID = g_CM->CreateCamera()->GetID();
}

CCamera* FindCachedCamera(float x, float y, float w, float h, float angle)
{
    for (int i = 0; i < kCachedCameras; ++i) {
        CacheSlot& s = Cache()[i];
        if (s.stamp == -1) continue;
        const CCamera& c = s.camera;
        if (Near(c.GetViewHeight(), h) && Near(c.GetViewWidth(), w) && Near(c.GetViewX(), x) &&
            Near(c.GetViewY(), y) && Near(c.GetViewAngle(), angle)) {
            // A hit counts as use and renews the stamp, which keeps a rectangle drawn each frame
            // from being replaced. The pointer returned leads into the slot, whose contents a
            // later CacheCamera may overwrite.
            s.stamp = int32_t(GraphicsPerf::ms_frameCount);
            return &s.camera;
        }
    }
    return nullptr;
}

void CacheCamera(CCamera* camera)
{
    const int32_t now = int32_t(GraphicsPerf::ms_frameCount);
    int chosen = -1;
    for (int i = 0; i < kCachedCameras && chosen < 0; ++i)
        if (Cache()[i].stamp == -1) chosen = i;
    if (chosen < 0)
        for (int i = 0; i < kCachedCameras; ++i) {
            const int32_t stamp = Cache()[i].stamp;
            // Stamps later than the current frame are passed over. With all slots taken, at frame
            // 8 stamps 7, 5 and 9 lead to the slot with 5; on a tie the lower slot wins.
            if (stamp > now) continue;
            if (chosen < 0 || stamp < Cache()[chosen].stamp) chosen = i;
        }
    if (chosen < 0) return;
    Cache()[chosen].stamp = now;
    Cache()[chosen].camera.CopyFrom(camera);
}

void ClearCameraCache()
{
    for (int i = 0; i < kCachedCameras; ++i) Cache()[i].stamp = -1;
}

int32_t CachedCameraStamp(int slot) { return slot >= 0 && slot < kCachedCameras ? Cache()[slot].stamp : -1; }

void UpdateCamera(float x, float y, float w, float h, float angle, CCamera* camera)
{
    if (camera == nullptr) return;
    if (camera->Is2D()) {
        if (CCamera* cached = FindCachedCamera(x, y, w, h, angle)) {
            camera->CopyFrom(cached);
            camera->ApplyMatrices();
            return;
        }
        camera->SetViewX(x);
        camera->SetViewY(y);
        camera->SetViewWidth(w);
        camera->SetViewHeight(h);
        camera->SetViewAngle(angle);
        camera->Build2DView(x + w * 0.5f, y + h * 0.5f);
        camera->ApplyMatrices();
        // Stored after the build, so that a later hit gets the matrices along with the rectangle.
        CacheCamera(camera);
        return;
    }
    const float r = angle * kDegToRadNeg;
    // The eye stands w in front of the z = 0 plane. The projection is 1 wide and h / w high at
    // distance 1, so at distance w it spans just w by h: 640 by 360 gives 0.5625 and covers 360 at
    // distance 640.
    const float eye[3] = {x + w / 2, y + h / 2, -w}, target[3] = {x + w / 2, y + h / 2, 0};
    // The angle turns the up vector: 90 degrees makes r about -1.571 and up about (-1, 0, 0).
    const float up[3] = {std::sin(r), std::cos(r), 0};
    qfMatrix view;
    qfMatrix::LookAtLH(view, eye, target, up);
    camera->SetViewMat(view);
    qfMatrix proj;
    qfMatrix::PerspectiveLH(proj, 1.0f, -h / w, 1.0f, 32000.0f);
    camera->SetProjMat(proj);
    camera->ApplyMatrices();
    StoreViewArea(x, y, w, h, angle);
}

CCamera* UpdateDefaultCamera(float x, float y, float w, float h, float angle)
{
    if (g_CM == nullptr) return nullptr;
    CCamera* before = g_CM->GetActiveCamera();
    CCamera* camera = g_CM->GetCamera(g_DefaultCameraID);
    if (camera == nullptr) camera = g_CM->GetTempCamera();
    UpdateCamera(x, y, w, h, angle, camera);
    g_CM->SetActiveCamera(camera);
    // Null also when no camera was active before.
    return before;
}

void UpdateViews()
{
    if (Run_Room == nullptr) return;
    if (!Run_Room->m_enableViews) {
        for (int i = 0; i < MAX_VIEWS; ++i) GR_Window_View_UnDefine(i);
        return;
    }
    for (int i = 0; i < MAX_VIEWS; ++i) {
        const CViewTW& v = Run_Room->m_Views[i];
        if (!v.m_visible) continue;
        // Set around the update so that a camera's script sees its own view as the current one.
        Current_View = i;
        if (v.m_cameraId != -1 && g_CM != nullptr)
            if (CCamera* c = g_CM->GetCamera(v.m_cameraId)) c->CameraUpdate();
        Current_View = 0;
    }
    int left = 999999, top = 999999, right = -999999, bottom = -999999;
    for (int i = 0; i < MAX_VIEWS; ++i) {
        // Hidden views are undefined too, so one hidden since the last frame does not linger in
        // the renderer.
        GR_Window_View_UnDefine(i);
        const CViewTW& v = Run_Room->m_Views[i];
        if (!v.m_visible) continue;
        GR_Window_View_Define(i, float(v.m_portX), float(v.m_portY), float(v.m_portW), float(v.m_portH), v.m_viewX,
                              v.m_viewY, v.m_viewW, v.m_viewH, v.m_angle, v.m_surfaceId, v.m_cameraId);
        left = std::min(left, v.m_portX);
        top = std::min(top, v.m_portY);
        right = std::max(right, v.m_portX + v.m_portW);
        bottom = std::max(bottom, v.m_portY + v.m_portH);
    }
    // No visible view, ports of no size or no application size yet: the scales stay as
    // they were, where the division would make them infinite or 0 and draw the ports to nothing.
    if (right > left && g_ApplicationWidth > 0) g_DisplayScaleX = float(g_ApplicationWidth) / float(right - left);
    if (bottom > top && g_ApplicationHeight > 0) g_DisplayScaleY = float(g_ApplicationHeight) / float(bottom - top);
}
