// A camera: a rectangle of the room turned into view and projection matrices,
// each kept with its inverse and their product, so that window conversions and
// culling never invert per call.
#pragma once

#include <cstdint>

#include "draw/qf_matrix.h"

class IBuffer;

// Typed saved-record fields; the reads fail on a record cut short.
bool CameraReadS32(IBuffer* buffer, int32_t* out);
bool CameraReadF32(IBuffer* buffer, float* out);
void CameraWriteS32(IBuffer* buffer, int32_t value);

class CCamera {
public:
    CCamera();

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

    // Per step: the update script, or following the target inside the border at the
    // view speed, limited to the room; then a rebuild when dirty. Not done yet: running
    // scripts; a camera with an update script does not follow.
    void CameraUpdate();

    // Matrices, view rectangle and angle.
    void CopyFrom(const CCamera* other);

    // One saved record; the numeric script values are kept as numbers.
    void Serialize(IBuffer* buffer) const;
    // False when the record is cut short; the camera is then unchanged.
    bool DeSerialize(IBuffer* buffer);

    int32_t m_scripts[3] = {-1, -1, -1};          // begin, end, update: script numbers, -1 none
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

    void UpdateProducts();
};
