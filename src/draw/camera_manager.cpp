/*
 * Owns the cameras in a slot list in which a camera's id is its slot number, set by Place or
 * AddCameraToList. Lookups try the last slot found before scanning. The active, spare and room
 * cameras are borrowed pointers into that list, so DestroyCamera clears them before freeing.
 * StartRoom and EndRoom bracket the script instance and the cloned cameras, and two initialisers
 * hand hooks to the tiled drawing and the collector.
 */
#include "draw/camera_manager.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/loop_hooks.h"
#include "core/object_type.h"
#include "core/room.h"
#include "draw/surfaces.h"
#include "draw/texture_draw.h"

int32_t g_DefaultCameraID = -1;
CCameraManager* g_CM = new CCameraManager;

namespace {

// A view rectangle's coordinate as the whole number the room stored. The record's
// int32 comes back through a float, so INT32_MAX arrives as 2^31, past what an int32
// cast may take: clamp first (NaN, which no int32 gives, becomes 0).
float WholeViewUnit(float v)
{
    if (std::isnan(v)) return 0.0f;
    // The clamp works in double because a float cannot hold 2147483647. The cast cuts toward zero:
    // 12.9 gives 12 and -3.7 gives -3.
    return float(int32_t(std::clamp(double(v), double(INT32_MIN), double(INT32_MAX))));
}

// With no manager or no active camera the answer is 2-D.
bool ActiveCameraIs2D()
{
    const CCamera* camera = g_CM != nullptr ? g_CM->GetActiveCamera() : nullptr;
    return camera == nullptr || camera->Is2D();
}

// The renderer's tiled drawing asks through this which kind of camera draws now.
const bool s_cameraQuerySet = (g_pActiveCameraIs2D = ActiveCameraIs2D, true);

}  // namespace

CCameraManager::~CCameraManager()
{
    for (CCamera* c : m_cameras) delete c;
}

void CCameraManager::Grow(size_t slots)
{
    if (slots > m_cameras.size()) m_cameras.resize(slots, nullptr);
}

void CCameraManager::Place(CCamera* camera)
{
    // The smallest free slot: ids of destroyed cameras are used again.
    size_t slot = 0;
    while (slot < m_cameras.size() && m_cameras[slot] != nullptr) ++slot;
    // The list starts with one empty slot and never shrinks, so doubling always adds room: it goes
    // 1, 2, 4, 8. After growing, slot is the first of the new empty entries.
    if (slot == m_cameras.size()) Grow(m_cameras.size() * 2);
    m_cameras[slot] = camera;
    camera->SetID(int32_t(slot));
    m_lastHit = int32_t(slot);
}

CCamera* CCameraManager::CreateCamera()
{
    auto* camera = new CCamera;
    Place(camera);
    return camera;
}

int32_t CCameraManager::FindCameraInList(int32_t id)
{
    if (id < 0) return -1;
    // The remembered slot is checked afresh for range, occupancy and id, so a stale value costs a
    // scan and not a wrong camera.
    if (m_lastHit >= 0 && size_t(m_lastHit) < m_cameras.size() && m_cameras[m_lastHit] != nullptr &&
        m_cameras[m_lastHit]->GetID() == id)
        return m_lastHit;
    for (size_t i = 0; i < m_cameras.size(); ++i)
        if (m_cameras[i] != nullptr && m_cameras[i]->GetID() == id) {
            m_lastHit = int32_t(i);
            return m_lastHit;
        }
    return -1;
}

CCamera* CCameraManager::GetCamera(int32_t id)
{
    if (m_lastHit >= 0 && size_t(m_lastHit) < m_cameras.size() && m_cameras[m_lastHit] != nullptr &&
        m_cameras[m_lastHit]->GetID() == id)
        return m_cameras[m_lastHit];
    // The room's few cameras are tried before the full scan; a hit here leaves m_lastHit alone.
    // The entries must never outlive their cameras, since their ids are read here.
    for (CCamera* c : m_roomCameras)
        if (c != nullptr && c->GetID() == id) return c;
    if (id == -1) return nullptr;
    const int32_t slot = FindCameraInList(id);
    return slot >= 0 ? m_cameras[slot] : nullptr;
}

void CCameraManager::DestroyCamera(int32_t id)
{
    if (id == -1) return;
    const int32_t slot = FindCameraInList(id);
    if (slot < 0) return;
    CCamera* camera = m_cameras[slot];
    if (camera == m_pActiveCamera) m_pActiveCamera = nullptr;
    if (camera == m_pTempCamera) m_pTempCamera = nullptr;
    // The renderer hears of it while the camera still exists and sits in its slot.
    GR_handle_destroyed_camera(id);
    // The rebuild below keeps the list as it is without a room: it would keep the freed camera.
    for (CCamera*& c : m_roomCameras)
        if (c == camera) c = nullptr;
    delete camera;
    m_cameras[slot] = nullptr;
    if (m_lastHit == slot) m_lastHit = -1;
    // Must come after the slot is emptied: the rebuild looks cameras up by id and would otherwise
    // read the freed one.
    BuildRoomCameraList();
}

// The list takes ownership of the camera. With id -1 it gets the smallest free slot; with another
// negative id it is not taken and stays the caller's.
void CCameraManager::AddCameraToList(CCamera* camera, int32_t id)
{
    if (id == -1) {
        if (camera != nullptr) Place(camera);
        return;
    }
    if (camera == nullptr || id < 0) return;
    if (size_t(id) >= m_cameras.size()) {
        const size_t doubled = m_cameras.size() * 2;
        // With 4 slots, id 5 grows the list to 8, while id 100 lies beyond the doubling and grows
        // it to 116.
        Grow(size_t(id) < doubled ? doubled : size_t(id) + 16);
    }
    // Another camera under this id is destroyed first; adding the same camera again leaves it
    // alive.
    if (m_cameras[id] != nullptr && m_cameras[id] != camera) DestroyCamera(m_cameras[id]->GetID());
    m_cameras[id] = camera;
    camera->SetID(id);
}

CCamera* CCameraManager::CreateCameraFromView(const CViewTW* view)
{
    if (view == nullptr) return nullptr;
    CCamera* c = CreateCamera();
    c->SetViewX(WholeViewUnit(view->m_viewX));
    c->SetViewY(WholeViewUnit(view->m_viewY));
    c->SetViewWidth(WholeViewUnit(view->m_viewW));
    c->SetViewHeight(WholeViewUnit(view->m_viewH));
    c->SetViewSpeedX(float(view->m_hspeed));
    c->SetViewSpeedY(float(view->m_vspeed));
    c->SetViewBorderX(float(view->m_hborder));
    c->SetViewBorderY(float(view->m_vborder));
    c->SetTargetInstance(view->m_object);
    // The view's own angle is not carried over; the camera starts unrotated.
    c->SetViewAngle(0.0f);
    // The build takes the centre, not the corner: x 100 with width 640 gives 420.
    c->Build2DView(c->GetViewX() + c->GetViewWidth() * 0.5f, c->GetViewY() + c->GetViewHeight() * 0.5f);
    return c;
}

CCamera* CCameraManager::CloneCamera(int32_t id)
{
    CCamera* source = GetCamera(id);
    if (source == nullptr) return nullptr;
    CCamera* c = CreateCamera();
    c->SetViewX(source->GetViewX());
    c->SetViewY(source->GetViewY());
    c->SetViewWidth(source->GetViewWidth());
    c->SetViewHeight(source->GetViewHeight());
    c->SetViewSpeedX(source->GetViewSpeedX());
    c->SetViewSpeedY(source->GetViewSpeedY());
    c->SetViewBorderX(source->GetViewBorderX());
    c->SetViewBorderY(source->GetViewBorderY());
    c->SetViewAngle(source->GetViewAngle());
    c->SetTargetInstance(source->GetTargetInstance());
    // The callbacks go through the setters, so the clone checks and stores them as its own.
    c->SetBeginScript(source->GetBeginScript());
    c->SetEndScript(source->GetEndScript());
    c->SetUpdateScript(source->GetUpdateScript());
    // Matrices are copied and not rebuilt from the rectangle, so ones set directly on the source
    // carry over.
    c->SetViewMat(source->GetViewMat());
    c->SetProjMat(source->GetProjMat());
    // Marks the clone for EndRoom, which destroys it unless the source was persistent.
    c->m_roomClone = true;
    c->m_roomPersistent = source->m_roomPersistent;
    return c;
}

void CCameraManager::BuildRoomCameraList()
{
    if (Run_Room == nullptr) return;
    // Looks in the main list and not through GetCamera, which would consult the very list being
    // rebuilt. An id of -1 gives null.
    auto lookup = [this](int32_t id) -> CCamera* {
        const int32_t slot = FindCameraInList(id);
        return slot >= 0 ? m_cameras[slot] : nullptr;
    };
    m_roomCameras[0] = lookup(g_DefaultCameraID);
    for (int i = 0; i < 8; ++i) m_roomCameras[i + 1] = lookup(Run_Room->m_Views[i].m_cameraId);
}

// The spare is an ordinary camera with an id of its own. If it is destroyed, the pointer is
// cleared and the next call makes another.
CCamera* CCameraManager::GetTempCamera()
{
    if (m_pTempCamera == nullptr) m_pTempCamera = CreateCamera();
    return m_pTempCamera;
}

void CCameraManager::StartRoom()
{
    if (m_pScriptInstance == nullptr) {
        // In no room and in no object's list; a root until the room ends.
        m_pScriptInstance = CInstance::Alloc(0.0f, 0.0f, 0, g_DummyObjectIndex, false);
        AddGlobalObject(m_pScriptInstance);
    }
    BuildRoomCameraList();
}

void CCameraManager::EndRoom()
{
    if (m_pScriptInstance != nullptr) {
        RemoveGlobalObject(m_pScriptInstance);
        // With the collector on, giving up the root is enough; without it, nothing else here frees
        // the instance.
        if (!g_fGarbageCollection) delete m_pScriptInstance;
        m_pScriptInstance = nullptr;
    }
    for (size_t i = 0; i < m_cameras.size(); ++i) {
        CCamera* c = m_cameras[i];
        // DestroyCamera empties the slot without resizing the list, so the index stays good.
        if (c != nullptr && c->m_roomClone && !c->m_roomPersistent) DestroyCamera(c->GetID());
    }
    // Done last, because each DestroyCamera above refills this list while a room is set.
    for (CCamera*& c : m_roomCameras) c = nullptr;
}

void CCameraManager::Clean()
{
    for (CCamera*& c : m_cameras) {
        delete c;
        c = nullptr;
    }
    // The list keeps its length with its slots empty, so the next camera placed gets id 0.
    for (CCamera*& c : m_roomCameras) c = nullptr;
    m_pActiveCamera = nullptr;
    // Forgotten, not freed: it stops being a root and the collector takes it.
    if (m_pScriptInstance != nullptr) RemoveGlobalObject(m_pScriptInstance);
    m_pScriptInstance = nullptr;
    m_lastHit = -1;
    m_pTempCamera = nullptr;
}

void CCameraManager::Serialize(IBuffer* buffer) const
{
    // Empty slots are written as a bare 0. Cameras in slots 0 and 2 of 4 give: 4, 1, record, 0, 1,
    // record, 0.
    CameraWriteS32(buffer, int32_t(m_cameras.size()));
    for (const CCamera* c : m_cameras) {
        CameraWriteS32(buffer, c != nullptr ? 1 : 0);
        if (c != nullptr) c->Serialize(buffer);
    }
}

bool CCameraManager::DeSerialize(IBuffer* buffer)
{
    // Everything is read and checked before the cameras there now are touched.
    int32_t count = 0;
    // The count is bounded before it sizes an allocation. Zero is valid and leaves no cameras.
    if (!CameraReadS32(buffer, &count) || count < 0 || count > kMaxSavedCameras) return false;
    std::vector<CCamera*> read;
    std::vector<bool> taken(size_t(count), false);
    bool ok = true;
    for (int32_t slot = 0; slot < count && ok; ++slot) {
        int32_t present = 0;
        if (!CameraReadS32(buffer, &present)) ok = false;
        else if (present != 0) {
            auto* c = new CCamera;
            // Listed before it is read, so the failure path below frees it even when its own
            // record is cut short.
            read.push_back(c);
            // Ids outside the list, or twice over, are damage.
            ok = c->DeSerialize(buffer) && c->GetID() >= 0 && c->GetID() < count && !taken[size_t(c->GetID())];
            if (ok) taken[size_t(c->GetID())] = true;
        }
    }
    if (!ok) {
        for (CCamera* c : read) delete c;
        return false;
    }
    // This clears the active and spare cameras as well; a successful load leaves neither set.
    for (size_t i = 0; i < m_cameras.size(); ++i)
        if (m_cameras[i] != nullptr) DestroyCamera(m_cameras[i]->GetID());
    // The ids were checked to be distinct, so no loaded camera pushes out another. Ownership
    // passes to the list here.
    for (CCamera* c : read) AddCameraToList(c, c->GetID());
    return true;
}

namespace {

// Reads the manager at each call, so the hook follows the instance as rooms start and end; null
// between them.
QFObjectBase* CameraScriptInstance() { return g_CM != nullptr ? g_CM->m_pScriptInstance : nullptr; }

// Filled as the program starts, so that every program linking this file has the
// core's collector keeping the camera scripts' self.
const bool g_loopHooksFilled = (g_RoomRootHooks.cameraScriptInstance = CameraScriptInstance, true);

}  // namespace
