// A camera: a rectangle of the room turned into view and projection matrices,
// each kept with its inverse and their product, so that window conversions and
// culling never invert per call; and its three script callbacks (begin and end
// around drawing a view, update once per step), kept alive for the collector by the
// camera's proxy.
#pragma once

#include <cstdint>

#include "core/gc_proxy.h"
#include "core/rvalue.h"
#include "gfx/qf_matrix.h"

class CCamera;
class IBuffer;

// The collected object through which the collector sees a camera's callbacks: made
// when the camera first stores a method, a global root until the camera lets it go.
class Camera_GCProxy : public GCProxy<CCamera> {
public:
    explicit Camera_GCProxy(CCamera* camera) : GCProxy(camera) {}

    bool Mark4GC(uint32_t* map, int count) override;

protected:
    void ReleaseOwner(CCamera* camera) override;  // the camera's methods went with it
};

// Whether a value can be a callback: a number or bool (a script number, -1 none), a
// callable method, or a script reference. Anything else is reported as
// "<name> :: invalid script reference" and answers false.
bool ValidateValidScriptValue(const RValue* value, const char* name);

// Typed saved-record fields; the reads fail on a record cut short.
bool CameraReadS32(IBuffer* buffer, int32_t* out);
bool CameraReadF32(IBuffer* buffer, float* out);
void CameraWriteS32(IBuffer* buffer, int32_t value);

class CCamera {
public:
    CCamera();
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;

    void Build2DView(float cx, float cy);
    void Build3DView(float cx, float cy);
    void BuildView();                             // 2D or 3D as the projection says, around the rectangle's centre
    void ApplyMatrices();                         // rebuilds when dirty, then hands the matrices to the renderer

    void SetViewMat(const qfMatrix& m);
    void SetProjMat(const qfMatrix& m);
    qfMatrix GetProjMat() const { return m_proj; }
    // The projection as the renderer gets it: y flipped while the window is the target.
    qfMatrix GetTargetProjMat() const;
    qfMatrix GetViewMat() const { return m_view; }
    qfMatrix GetViewProjMat() const { return m_viewProj; }
    qfMatrix GetInvProjMat() const { return m_invProj; }
    qfMatrix GetInvViewMat() const { return m_invView; }
    qfMatrix GetInvViewProjMat() const { return m_invViewProj; }

    void SetViewX(float v) { m_viewX = v; }
    void SetViewY(float v) { m_viewY = v; }
    void SetViewWidth(float v) { m_viewW = v; }
    void SetViewHeight(float v) { m_viewH = v; }
    void SetViewSpeedX(float v) { m_speedX = v; }
    void SetViewSpeedY(float v) { m_speedY = v; }
    void SetViewBorderX(float v) { m_borderX = v; }
    void SetViewBorderY(float v) { m_borderY = v; }
    void SetViewAngle(float v) { m_angle = v; }
    void SetTargetInstance(int32_t v) { m_target = v; }
    void SetID(int32_t v) { m_id = v; }
    float GetViewX() const { return m_viewX; }
    float GetViewY() const { return m_viewY; }
    float GetViewWidth() const { return m_viewW; }
    float GetViewHeight() const { return m_viewH; }
    float GetViewSpeedX() const { return m_speedX; }
    float GetViewSpeedY() const { return m_speedY; }
    float GetViewBorderX() const { return m_borderX; }
    float GetViewBorderY() const { return m_borderY; }
    float GetViewAngle() const { return m_angle; }
    int32_t GetTargetInstance() const { return m_target; }
    int32_t GetID() const { return m_id; }

    void SetViewDirty() { m_dirty = true; }
    bool IsViewDirty() const { return m_dirty; }
    bool Is2D() const { return m_is2D; }
    bool IsOrthoProj() const { return m_proj.m[11] == 0.0f; }
    void Update2D();
    const float* GetCamPos() const { return &m_invView.m[12]; }

    // Callbacks. A setter checks the value (reported with the built-in's name) and stores
    // it all the same; it answers whether the value could be a callback.
    bool SetBeginScript(const RValue* value);
    bool SetEndScript(const RValue* value);
    bool SetUpdateScript(const RValue* value);
    const RValue* GetBeginScript() const { return &m_scripts[kBeginScript]; }
    const RValue* GetEndScript() const { return &m_scripts[kEndScript]; }
    const RValue* GetUpdateScript() const { return &m_scripts[kUpdateScript]; }
    // A callback's script number as a saved game keeps it: -1 for none and for a method.
    int32_t GetScriptNumber(int slot) const;

    void Begin() { ExecuteScript(&m_scripts[kBeginScript]); }
    void End() { ExecuteScript(&m_scripts[kEndScript]); }
    // Runs one callback on the manager's script instance; true when it counts as run
    // (a method always; a script number other than -1, even with no instance to run on).
    bool ExecuteScript(RValue* value);

    // Per step: the update script, or, when it did not run, following the target
    // inside the border at the view speed, limited to the room; then a rebuild when dirty.
    void CameraUpdate();

    // Matrices, view rectangle and angle.
    void CopyFrom(const CCamera* other);

    // One saved record; callbacks are kept as script numbers, methods as -1.
    void Serialize(IBuffer* buffer) const;
    // False when the record is cut short; the camera is then unchanged.
    bool DeSerialize(IBuffer* buffer);

    enum { kBeginScript = 0, kEndScript = 1, kUpdateScript = 2 };
    bool m_roomClone = false;
    bool m_roomPersistent = false;

private:
    qfMatrix m_proj, m_view, m_viewProj, m_invProj, m_invView, m_invViewProj;
    float m_viewX = 0, m_viewY = 0, m_viewW = 0, m_viewH = 0;
    float m_speedX = 0, m_speedY = 0, m_borderX = 0, m_borderY = 0, m_angle = 0;
    int32_t m_target = -1;
    int32_t m_id = -1;
    bool m_is2D = true;
    bool m_dirty = false;
    RValue m_scripts[3];                          // begin, end, update
    Camera_GCProxy* m_proxy = nullptr;            // made with the first method stored

    friend class Camera_GCProxy;
    void UpdateProducts();
    bool StoreScript(int slot, const RValue* value, const char* name);
    void CopyPlainFrom(const CCamera& other);     // everything but the callbacks and the proxy
};
