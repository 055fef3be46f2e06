/*
 * Keeps a camera's view and projection matrices together with their product and inverses, and
 * moves the view after a target or by script. Changes to the view rectangle become matrices in
 * BuildView, which runs when m_dirty is set; both matrix setters then refresh the products, the
 * inverses and the 2-D flag. CameraUpdate runs the update script or follows the target, and
 * ApplyMatrices later hands the result to the graphics device. Script values that are objects are
 * kept alive for the garbage collector by a proxy object. The state can also be written to a
 * buffer and read back in the same order.
 */
#include "draw/camera.h"

#include <cmath>
#include <initializer_list>
#include <cstring>

#include "core/gc.h"
#include "core/instance.h"
#include "core/js_conversions.h"
#include "core/object_type.h"
#include "core/room.h"
#include "core/run_state.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/buffer.h"
#include "draw/camera_manager.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "script/code_error.h"
#include "script/js_functions.h"
#include "script/script_main.h"

namespace {

// Pi / 180; the camera's angle is held in degrees.
constexpr float kCameraDegToRad = 0.017453292f;

}  // namespace

// Here until the matrix builders have their own.
namespace {

void WriteS32(IBuffer* b, int32_t v)
{
    RValue r;
    SetReal(&r, v);
    b->Write(eBuffer_S32, &r);
}

void WriteF32(IBuffer* b, float v)
{
    RValue r;
    SetReal(&r, v);
    b->Write(eBuffer_F32, &r);
}

// A read that must succeed: the real -3 marks a read past the end.
bool ReadNumber(IBuffer* b, eBuffer_Type type, double* out)
{
    RValue r;
    SetUndefined(&r);
    if (b->Read(type, &r) != 0) return false;
    switch (r.Kind()) {
    case VALUE_REAL: *out = r.val; return true;
    case VALUE_INT32: *out = r.v32; return true;
    case VALUE_INT64: *out = double(r.v64); return true;
    default: return false;
    }
}

// out = the inverse of m; a singular m (determinant 0) leaves out as it was.
void InvertInto(const qfMatrix& m, qfMatrix& out)
{
    // Works on a copy because Invert changes the matrix in place.
    qfMatrix inv = m;
    if (inv.Invert()) out = inv;
}

}  // namespace

// On failure *out keeps its value, so a caller has to check the result before using it.
bool CameraReadS32(IBuffer* b, int32_t* out)
{
    double d;
    if (!ReadNumber(b, eBuffer_S32, &d)) return false;
    *out = int32_t(d);
    return true;
}

bool CameraReadF32(IBuffer* b, float* out)
{
    double d;
    if (!ReadNumber(b, eBuffer_F32, &d)) return false;
    *out = float(d);
    return true;
}

void CameraWriteS32(IBuffer* b, int32_t v) { WriteS32(b, v); }

CCamera::CCamera()
    : m_proj(qfMatrix::Identity()), m_view(qfMatrix::Identity()), m_viewProj(qfMatrix::Identity()),
      m_invProj(qfMatrix::Identity()), m_invView(qfMatrix::Identity()), m_invViewProj(qfMatrix::Identity())
{
    // -1 means no script, which ExecuteScript reports as not run.
    for (RValue& v : m_scripts) SetReal(&v, -1.0);
}

CCamera::~CCamera()
{
    // The proxy is detached before the script values are released, and is not deleted here.
    if (m_proxy != nullptr) m_proxy->Detach();
    m_proxy = nullptr;
    for (RValue& v : m_scripts) FREE_RValue(&v);
}

// ---------------------------------------------------------------- callbacks

bool ValidateValidScriptValue(const RValue* value, const char* name)
{
    // Numbers pass without a check that such a script exists. An object must be callable and a
    // reference must be to a script; other kinds, such as strings, are reported.
    switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return true;
    case VALUE_OBJECT:
        if (value->pObj != nullptr && JS_IsCallable_Object(value->pObj)) return true;
        break;
    case VALUE_REF:
        if (RefType(*value) == REF_SCRIPT) return true;
        break;
    default:
        break;
    }
    QFError("%s :: invalid script reference", name);
    return false;
}

bool CCamera::StoreScript(int slot, const RValue* value, const char* name)
{
    // A refused value is reported and stored all the same; running it reports its own type.
    const bool valid = ValidateValidScriptValue(value, name);
    // The proxy is made at the first object value; a camera whose scripts are plain numbers never
    // needs one. It has to exist before the copy, which runs with the proxy as context owner.
    if (value->Kind() == VALUE_OBJECT && m_proxy == nullptr) m_proxy = new Camera_GCProxy(this);
    if (m_proxy != nullptr) {
        ContextOwner owner(m_proxy);
        COPY_RValue(&m_scripts[slot], value);
    } else {
        COPY_RValue(&m_scripts[slot], value);
    }
    return valid;
}

bool CCamera::SetBeginScript(const RValue* value) { return StoreScript(kBeginScript, value, "camera_set_begin_script"); }
bool CCamera::SetEndScript(const RValue* value) { return StoreScript(kEndScript, value, "camera_set_end_script"); }
bool CCamera::SetUpdateScript(const RValue* value)
{
    return StoreScript(kUpdateScript, value, "camera_set_update_script");
}

int32_t CCamera::GetScriptNumber(int slot) const
{
    const RValue& v = m_scripts[slot];
    // A method has no script number, so it reads as -1 here and is therefore lost when the camera
    // is serialized.
    if (v.Kind() == VALUE_OBJECT) return -1;
    RValue copy = v;
    return QFGetInt32(&copy, 0);
}

// Returns whether a script is set, not whether it did anything: CameraUpdate uses true to skip its
// own following. Current_Object holds the camera's id during the call, and the local struct puts
// the old value back on each return path.
bool CCamera::ExecuteScript(RValue* value)
{
    if (value == nullptr) return false;
    struct CurrentObject {
        int32_t saved = Current_Object;
        ~CurrentObject() { Current_Object = saved; }
    } restore;
    Current_Object = m_id;
    CInstance* self = g_CM != nullptr ? g_CM->m_pScriptInstance : nullptr;
    RValue result;
    SetUndefined(&result);
    if (value->Kind() == VALUE_OBJECT) {
        // A method before the first room has no instance to run on: it counts as run.
        if (self != nullptr) Call_RValue(self, &result, value, 0, nullptr);
        FREE_RValue(&result);
        return true;
    }
    const int32_t n = QFGetInt32(value, 0);
    if (n == -1) return false;
    if (self == nullptr) return true;
    RValue args[1];
    SetUndefined(&args[0]);
    // Script numbers start at 100000, and an index below that is shifted up: 7 becomes 100007,
    // while 100007 stays as it is.
    Script_Perform(n < 100000 ? n + 100000 : n, self, self, 0, &result, args);
    FREE_RValue(&result);
    return true;
}

// ---------------------------------------------------------------- Camera_GCProxy

bool Camera_GCProxy::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    // The scripts are values inside the camera, so the collector reaches them through the proxy.
    // Without an owner there is nothing to mark.
    if (m_pOwner != nullptr)
        for (RValue& v : m_pOwner->m_scripts) AddGCRefRValue(&v, this);
    return true;
}

void Camera_GCProxy::ReleaseOwner(CCamera* camera)
{
    camera->m_proxy = nullptr;
    // Once the proxy is gone nothing marks these objects, so they become -1 (none); numeric
    // scripts stay.
    for (RValue& v : camera->m_scripts)
        if (v.Kind() == VALUE_OBJECT) SetReal(&v, -1.0);
}

// ---------------------------------------------------------------- matrices

void CCamera::Update2D()
{
    const float* p = m_proj.m;
    // True when the projection neither mixes the axes nor divides by depth, and the view's depth
    // does not depend on x or y. A perspective projection fails at p[11], which carries z into w.
    m_is2D = p[1] == 0 && p[2] == 0 && p[4] == 0 && p[6] == 0 && p[8] == 0 && p[9] == 0 && p[11] == 0 &&
             m_view.m[2] == 0 && m_view.m[6] == 0;
}

void CCamera::UpdateProducts()
{
    // View comes before projection, as points are row vectors here. The inverse and the 2-D flag
    // depend on this product and on both matrices, so each setter ends by calling this.
    qfMatrix::Multiply(m_viewProj, m_view, m_proj);
    InvertInto(m_viewProj, m_invViewProj);
    Update2D();
}

void CCamera::SetViewMat(const qfMatrix& m)
{
    m_view = m;
    InvertInto(m, m_invView);
    UpdateProducts();
}

void CCamera::SetProjMat(const qfMatrix& m)
{
    m_proj = m;
    InvertInto(m, m_invProj);
    UpdateProducts();
}

void CCamera::Build2DView(float cx, float cy)
{
    const float r = m_angle * kCameraDegToRad;
    // The eye sits 16000 in front of the z = 0 plane and the far plane is 32000 away, so depths
    // from -16000 to 16000 are visible. The up vector turns against the angle: 0 gives (0, 1), 90
    // gives (-1, 0).
    const float eye[3] = {cx, cy, -16000.0f}, target[3] = {cx, cy, 0.0f}, up[3] = {std::sin(-r), std::cos(-r), 0.0f};
    qfMatrix view, proj;
    qfMatrix::LookAtLH(view, eye, target, up);
    qfMatrix::OrthoLH(proj, m_viewW, m_viewH, 0.0f, 32000.0f);
    SetViewMat(view);
    // After SetViewMat the products still mix the new view with the old projection; this second
    // call makes them match.
    SetProjMat(proj);
    m_dirty = false;
}

void CCamera::Build3DView(float cx, float cy)
{
    const float r = m_angle * kCameraDegToRad;
    const float eye[3] = {cx, cy, -m_viewW}, target[3] = {cx, cy, 0.0f}, up[3] = {std::sin(-r), std::cos(-r), 0.0f};
    qfMatrix view;
    qfMatrix::LookAtLH(view, eye, target, up);
    SetViewMat(view);
    qfMatrix proj;
    // The near plane at distance 1 is 1 wide and height / width high, and the eye stands one view
    // width away, so the z = 0 plane shows exactly the view's size: at 640 x 480, 1 x 0.75 grows
    // to 640 x 480 at distance 640. The negative height turns y over.
    qfMatrix::PerspectiveLH(proj, 1.0f, -(m_viewH / m_viewW), 1.0f, 32000.0f);
    SetProjMat(proj);
    m_dirty = false;
}

void CCamera::BuildView()
{
    const float cx = m_viewX + m_viewW * 0.5f, cy = m_viewY + m_viewH * 0.5f;
    if (IsOrthoProj()) Build2DView(cx, cy);
    else Build3DView(cx, cy);
}

void CCamera::ApplyMatrices()
{
    // A pending change has to be built first, or the extents and the device would get the old
    // matrices.
    if (m_dirty) BuildView();
    UpdateViewExtents(m_view, m_proj, &m_invView, &m_invViewProj);
    const qfMatrix proj = GetTargetProjMat();
    Graphics::SetMatrices(nullptr, m_view.m, proj.m);
}

qfMatrix CCamera::GetTargetProjMat() const
{
    // The flip is made on a copy, so m_proj, its inverse and the view extents stay free of it.
    // Elements 1, 5, 9 and 13 make up the y output.
    qfMatrix proj = m_proj;
    if (g_RenderTargetActive != -1)
        for (int i = 1; i < 16; i += 4) proj.m[i] = -proj.m[i];   // x diag(1, -1, 1, 1): the window's y runs down
    return proj;
}

namespace {

CInstance* Followed(int32_t target)
{
    constexpr uint32_t kGone = 0x100003;          // destroyed or deactivated
    // Negative targets mean none, values from 100000 up are instance ids, and those between are
    // object indices, for which the first live instance in the object's list is followed.
    if (target < 0) return nullptr;
    if (target >= 100000) {
        CInstance* inst = CInstance::Find(target);
        return inst != nullptr && (inst->m_Instflags & kGone) == 0 ? inst : nullptr;
    }
    CObjectTW* object = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(target) : nullptr;
    if (object == nullptr) return nullptr;
    for (auto* n = object->m_Instances.m_pFirst; n != nullptr; n = n->m_pNext)
        if (n->m_pObj != nullptr && (n->m_pObj->m_Instflags & kGone) == 0) return n->m_pObj;
    return nullptr;
}

// One axis of following: position p kept border b inside [x, x + w], clamped to the room, at most speed away.
float Follow(float p, float x, float w, float b, float speed, int32_t roomSize, bool haveRoom)
{
    // With x 100, w 640 and b 100, a position of 150 is only 50 from the left edge, so n becomes
    // 50; a speed of 5 then limits the move to 95.
    float n;
    // Borders that meet or overlap leave no free zone, so the position is centred: w 640 and b 320
    // give p - 320.
    if (2.0f * b >= w) n = p - w / 2.0f;
    else if (p - b < x) n = p - b;
    else if (p + b > x + w) n = p + b - w;
    else n = x;
    // The upper limit comes second and wins when the room is smaller than the view: room 500 and
    // view 640 give -140.
    if (n < 0.0f) n = 0.0f;
    if (haveRoom && n + w > float(roomSize)) n = float(roomSize) - w;
    // A negative speed means no limit and 0 holds the axis still. Applied after the room clamp, so
    // a view outside the room comes back gradually instead of jumping.
    if (speed >= 0.0f) {
        if (n < x - speed) n = x - speed;
        if (n > x + speed) n = x + speed;
    }
    return n;
}

}  // namespace

void CCamera::CameraUpdate()
{
    // A script that is set replaces following altogether, even when there was no instance to run
    // it on.
    CInstance* inst = ExecuteScript(&m_scripts[kUpdateScript]) ? nullptr : Followed(m_target);
    if (inst != nullptr) {
        if (inst->m_Instflags & INSTFLAG_BBOX_DIRTY) inst->Compute_BoundingBox(true);
        // Whole-pixel positions keep the view from shifting by fractions: 10.7 counts as 10.
        const float px = std::floor(inst->i_x), py = std::floor(inst->i_y);
        const bool room = Run_Room != nullptr;
        const float nx = Follow(px, m_viewX, m_viewW, m_borderX, m_speedX, room ? Run_Room->m_width : 0, room);
        const float ny = Follow(py, m_viewY, m_viewH, m_borderY, m_speedY, room ? Run_Room->m_height : 0, room);
        m_viewX = nx;
        m_viewY = ny;
        // Rebuilt even when the view has not moved, which replaces matrices set by hand. It also
        // clears m_dirty, so the check below then has nothing to do.
        if (IsOrthoProj()) Build2DView(nx + m_viewW / 2.0f, ny + m_viewH / 2.0f);
        else Build3DView(nx + m_viewW / 2.0f, ny + m_viewH / 2.0f);
    }
    if (m_dirty) BuildView();
}

// Takes over the matrices, the view rectangle, the angle and the 2-D flag. The id, target, speeds,
// borders, scripts and m_dirty stay this camera's own.
void CCamera::CopyFrom(const CCamera* other)
{
    if (other == nullptr || other == this) return;
    m_proj = other->m_proj;
    m_view = other->m_view;
    m_viewProj = other->m_viewProj;
    m_invProj = other->m_invProj;
    m_invView = other->m_invView;
    m_invViewProj = other->m_invViewProj;
    m_viewX = other->m_viewX;
    m_viewY = other->m_viewY;
    m_viewW = other->m_viewW;
    m_viewH = other->m_viewH;
    m_angle = other->m_angle;
    m_is2D = other->m_is2D;
}

// DeSerialize reads in exactly this order, so both must change together: the id, 96 matrix
// elements, 9 floats, the target, 3 scripts and 2 flags, 112 values in all.
void CCamera::Serialize(IBuffer* b) const
{
    WriteS32(b, m_id);
    for (const qfMatrix* m : {&m_proj, &m_view, &m_viewProj, &m_invProj, &m_invView, &m_invViewProj})
        for (float f : m->m) WriteF32(b, f);
    for (float f : {m_viewX, m_viewY, m_viewW, m_viewH, m_speedX, m_speedY, m_borderX, m_borderY, m_angle})
        WriteF32(b, f);
    WriteS32(b, m_target);
    for (int i = 0; i < 3; ++i) WriteS32(b, GetScriptNumber(i));
    WriteS32(b, m_is2D ? 1 : 0);
    WriteS32(b, m_dirty ? 1 : 0);
}

bool CCamera::DeSerialize(IBuffer* b)
{
    // Everything is read into a temporary first, so a buffer that ends early leaves this camera
    // unchanged.
    CCamera c;
    if (!CameraReadS32(b, &c.m_id)) return false;
    for (qfMatrix* m : {&c.m_proj, &c.m_view, &c.m_viewProj, &c.m_invProj, &c.m_invView, &c.m_invViewProj})
        for (float& f : m->m)
            if (!CameraReadF32(b, &f)) return false;
    for (float* f : {&c.m_viewX, &c.m_viewY, &c.m_viewW, &c.m_viewH, &c.m_speedX, &c.m_speedY, &c.m_borderX,
                     &c.m_borderY, &c.m_angle})
        if (!CameraReadF32(b, f)) return false;
    if (!CameraReadS32(b, &c.m_target)) return false;
    int32_t scripts[3];
    for (int32_t& s : scripts)
        if (!CameraReadS32(b, &s)) return false;
    int32_t is2D, dirty;
    if (!CameraReadS32(b, &is2D) || !CameraReadS32(b, &dirty)) return false;
    c.m_is2D = is2D != 0;
    c.m_dirty = dirty != 0;
    CopyPlainFrom(c);
    // Stored through StoreScript so that the old values are replaced properly; being numbers, they
    // never create a proxy.
    for (int i = 0; i < 3; ++i) {
        RValue number;
        SetReal(&number, scripts[i]);
        StoreScript(i, &number, "");
    }
    return true;
}

// Leaves out the scripts and the proxy, which cannot be copied as plain members; the caller sets
// the scripts itself.
void CCamera::CopyPlainFrom(const CCamera& o)
{
    m_proj = o.m_proj;
    m_view = o.m_view;
    m_viewProj = o.m_viewProj;
    m_invProj = o.m_invProj;
    m_invView = o.m_invView;
    m_invViewProj = o.m_invViewProj;
    m_viewX = o.m_viewX;
    m_viewY = o.m_viewY;
    m_viewW = o.m_viewW;
    m_viewH = o.m_viewH;
    m_speedX = o.m_speedX;
    m_speedY = o.m_speedY;
    m_borderX = o.m_borderX;
    m_borderY = o.m_borderY;
    m_angle = o.m_angle;
    m_target = o.m_target;
    m_id = o.m_id;
    m_is2D = o.m_is2D;
    m_dirty = o.m_dirty;
    m_roomClone = o.m_roomClone;
    m_roomPersistent = o.m_roomPersistent;
}
