// Room state, the room table from the ROOM chunk with its lookups and order, the least
// of a room's instance bookkeeping and the game-wide state shown beside a room.
#include "runner/room_main.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/loop_hooks.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "draw/camera_manager.h"
#include "draw/gui_transform.h"
#include "draw/window_views.h"
#include "layers/layer_manager.h"
#include "layers/tilemap.h"
#include "runner/collision_tree.h"
#include "runner/event_state.h"
#include "runner/game_step.h"
#include "runner/object_main.h"
#include "runner/run_command.h"
#include "runner/run_main.h"
#include "runner/game_header.h"
#include "sequence/sequence_manager.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/variable_access.h"
#include "world/physics_world.h"

bool g_DoneFirstRoomCreation = false;

namespace {
constexpr size_t kStoredInstanceSize = 48;
constexpr uint32_t kRoomRecord = 100;             // through the sequence list's offset
}

// ---------------------------------------------------------------- rooms

CRoom::~CRoom()
{
    CRoom* running = Run_Room;
    Run_Room = this;
    RunCleanUpEvents();
    // The travelling instances leave whole; the rest go with the room.
    for (int32_t n = 0; n < persnumb && size_t(n) < persinst.size(); ++n) RemovePersistentInstance(persinst[size_t(n)], true);
    ClearContents();
    // Rebuilt from a room that is not running, the collision trees would lose every
    // instance of the room that is, and its all-objects mode would go with them.
    if (running == nullptr || running == this) ClearCollisions();
    delete m_pPhysicsWorld;
    m_pPhysicsWorld = nullptr;
    Run_Room = running;
}

void CRoom::Clear()
{
    ClearContents();
    ClearCollisions();
}

void CRoom::ClearCollisions()
{
    RebuildTree(true);
    g_fast_collision_add_all_objects = false;
}

void CRoom::ClearContents()
{
    m_speed = 30;
    m_width = 640;
    m_height = 480;
    m_persistent = m_enableViews = m_clearViewBackground = m_clearDisplay = false;
    for (CViewTW& view : m_Views) {
        const int32_t surface = view.m_surfaceId;
        view = CViewTW{};
        view.m_surfaceId = surface;
    }
    m_storedInstances.clear();
    m_ownedRecords.clear();
    m_addedRecords.clear();
    m_pRoomData = nullptr;
    m_ownedRoomData.clear();
    SetCaption(nullptr);
    SetCreationCodeName(nullptr);
    m_physicsEnabled = false;
    ClearAllInstances(false);
    CLayerManager::CleanRoomLayers(this);
    m_creationOrder.clear();
    m_seqInstances.clear();
}

void CRoom::AddInstance(CInstance* instance)
{
    EnlistInstance(instance);
    CLayerManager::AddInstance(this, instance);
    CollisionInsert(instance);
}

void CRoom::EnlistInstance(CInstance* instance)
{
    AddGlobalObject(instance);
    m_Active.Append(instance);
    CInstance::ms_ID2Instance.Insert(instance->i_id, instance);
    // A deactivation pass must see it, even one whose candidates were gathered before.
    g_ActiveListDirty = true;
}

void InheritCollisionMark(CInstance* instance)
{
    CObjectTW* type = instance->m_pObject;
    if (type == nullptr || (type->m_Flags & OBJECT_FLAG_IN_COLLISION) != 0) return;
    for (CObjectTW* p = type->m_pParent; p != nullptr && p != type; p = p->m_pParent)
        if ((p->m_Flags & OBJECT_FLAG_IN_COLLISION) != 0) {
            type->m_Flags |= OBJECT_FLAG_IN_COLLISION;
            return;
        }
}

namespace {

float F32At(const uint8_t* p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// Room gravity is whole units: the file's float truncated toward zero, held inside
// int32 (NaN as 0).
int32_t TruncatedGravity(float g)
{
    if (!(g == g)) return 0;
    return int32_t(std::clamp(double(g), double(INT32_MIN), double(INT32_MAX)));
}

int32_t I32At(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Managed objects are made only where every peer makes them: a creation the rollback
// guard forbids is reported before anything is made; the game going on makes it.
void GuardManagedCreation(int32_t object)
{
    if (!g_enableManagedObjects || g_nManagedObjectGuard <= 0 || g_ObjectHash == nullptr || object < 0) return;
    const CObjectTW* type = g_ObjectHash->FindObject(object);
    if (type != nullptr && (type->m_Flags & OBJECT_FLAG_MANAGED) != 0)
        QFError("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
                g_managedObjectGuardError);
}

}  // namespace

CInstance* CRoom::AddInstance(float x, float y, int32_t object)
{
    CInstance* instance = CInstance::Alloc(x, y, ++room_maxid, object, true);
    instance->CreatePhysicsBody(this);
    EnlistInstance(instance);
    CLayerManager::AddInstance(this, instance);
    InheritCollisionMark(instance);
    CollisionInsert(instance);
    return instance;
}

CInstance* CRoom::AddInstance(float x, float y, int32_t depth, int32_t object)
{
    GuardManagedCreation(object);
    CInstance* instance = CInstance::Alloc(x, y, ++room_maxid, object, true);
    instance->CreatePhysicsBody(this);
    instance->i_depth = float(depth);
    EnlistInstance(instance);
    CLayerManager::AddInstance(this, instance);
    InheritCollisionMark(instance);
    CollisionInsert(instance);
    return instance;
}

CInstance* CRoom::AddInstance(float x, float y, CLayer* layer, int32_t object)
{
    if (layer == nullptr) return nullptr;
    GuardManagedCreation(object);
    CInstance* instance = CInstance::Alloc(x, y, ++room_maxid, object, true);
    instance->CreatePhysicsBody(this);
    instance->i_depth = float(layer->m_depth);
    EnlistInstance(instance);
    CLayerManager::AddInstanceToLayer(this, layer, instance);
    InheritCollisionMark(instance);
    CollisionInsert(instance);
    return instance;
}

void CRoom::CreateStoredInstances(const CRoom* source)
{
    const bool joinOrder = g_DoneFirstRoomCreation || !isFirstRoom(source);
    if (joinOrder && m_creationOrder.capacity() == 0)
        m_creationOrder.reserve(m_storedInstances.empty() ? 256 : m_storedInstances.size());
    for (const uint8_t* r : m_storedInstances) {
        if (r == nullptr) continue;
        const int32_t id = I32At(r + 12);
        // A carried instance holds the id: the record gives way.
        bool carried = false;
        for (int32_t n = 0; n < persnumb && size_t(n) < persinst.size(); ++n)
            carried = carried || (persinst[size_t(n)] != nullptr && persinst[size_t(n)]->i_id == id);
        if (carried) continue;
        const int32_t object = I32At(r + 8);
        // A negative object names none; one the file does not hold makes an instance of
        // no object type.
        if (object < 0) continue;
        CInstance* instance = CInstance::Alloc(float(I32At(r)), float(I32At(r + 4)), id, object, true);
        instance->m_pCreationCode = Code_GetEntry(I32At(r + 16));
        instance->m_pPreCreationCode = Code_GetEntry(I32At(r + 44));
        instance->SetImageScaleX(F32At(r + 20));
        instance->SetImageScaleY(F32At(r + 24));
        instance->i_imagespeed = F32At(r + 28);
        instance->i_imageindex = float(I32At(r + 32));
        const uint32_t colour = uint32_t(I32At(r + 36));
        instance->i_imageblend = colour & 0xFFFFFF;
        instance->i_imagealpha = float(colour >> 24) / 255.0f;
        instance->SetImageAngle(F32At(r + 40));
        Current_Object = object;
        instance->CreatePhysicsBody(this);
        if (CLayer* layer = CLayerManager::GetLayerFromID(this, CLayerManager::GetLayerIDForInstance(this, id)))
            CLayerManager::AddInstanceToLayer(this, layer, instance);
        EnlistInstance(instance);
        InheritCollisionMark(instance);
        CollisionInsert(instance);
        if (joinOrder) m_creationOrder.push_back(id);
    }
}

void CRoom::RemoveMarked(bool upToCurrentFrame)
{
    // A managed instance destroyed in rollback play goes for good once its frame can no
    // longer be rolled back (or, when the room ends, at once).
    if (CInstance::ms_provisionallyDeadCount > 0) {
        const int64_t cutoff = upToCurrentFrame ? GetCurrentRollbackFrame() + 1 : GetConfirmedRollbackFrame();
        for (CInstance* i = m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
            if ((i->m_Instflags & INSTFLAG_ROLLBACK_DESTROYED) == 0 || i->m_DestroyFrame >= cutoff) continue;
            --CInstance::ms_provisionallyDeadCount;
            // Marked already: its clean-up ran then, and marking it again would count it
            // twice among the marked instances.
            if ((i->m_Instflags & INSTFLAG_MARKED) != 0) continue;
            if ((i->m_Instflags & INSTFLAG_ROLLBACK_DESTROY_EVENT) != 0) {
                Command_Destroy(i);
            } else {
                Perform_Event(i, i, EVENT_CLEAN_UP, 0);
                i->m_Instflags |= INSTFLAG_MARKED;
                ++CInstance::ms_markedCount;
            }
        }
    }
    const int32_t marked = CInstance::ms_markedCount;
    const bool rebuild = marked > 250;
    if (rebuild) DeleteCollisionTrees();
    if (marked > 0) {
        for (CInstanceList* list : {&m_Active, &m_Deactive}) {
            for (CInstance* i = list->m_pFirst; i != nullptr;) {
                CInstance* next = i->m_pNext;
                if ((i->m_Instflags & INSTFLAG_MARKED) != 0) {
                    CInstanceChangeDepth& depth = g_InstanceChangeDepth;
                    int32_t kept = 0;
                    for (int32_t k = 0; k < depth.m_Count; ++k)
                        if (depth.m_pArray[k] != i) depth.m_pArray[kept++] = depth.m_pArray[k];
                    depth.m_Count = kept;
                    DeleteInstance(i, true, true, false);
                }
                i = next;
            }
        }
    }
    if (rebuild) RebuildTree(false);
    CInstance::ms_markedCount = 0;
}

namespace {

// Removes the first node of each of these instances from the list, in one pass.
void RemoveEach(LinkedList<CInstance>& list, std::unordered_set<const CInstance*> gone)
{
    using Node = LinkedList<CInstance>::Node;
    for (Node* n = list.m_pFirst; n != nullptr && !gone.empty();) {
        Node* next = n->m_pNext;
        if (gone.erase(n->m_pObj) != 0) {
            if (n->m_pPrev != nullptr) n->m_pPrev->m_pNext = n->m_pNext;
            else list.m_pFirst = n->m_pNext;
            if (n->m_pNext != nullptr) n->m_pNext->m_pPrev = n->m_pPrev;
            else list.m_pLast = n->m_pPrev;
            delete n;
            --list.m_Count;
        }
        n = next;
    }
}

// What CInstance::RemoveFromObjectTypes does for each, with every list of an object
// type walked once: one by one, each removal searches the list, and deactivating
// the many instances of one object would take time growing with their square.
void RemoveFromObjectTypes(const std::vector<CInstance*>& leaving)
{
    constexpr size_t kFew = 16;
    if (leaving.size() < kFew) {
        for (CInstance* i : leaving) i->RemoveFromObjectTypes();
        return;
    }
    std::unordered_map<LinkedList<CInstance>*, std::unordered_set<const CInstance*>> drop;
    // As long as the longest parent chain there can be: a damaged chain may loop.
    const int32_t chain = (g_ObjectHash != nullptr ? g_ObjectHash->m_Count : 0) + 1;
    for (CInstance* i : leaving) {
        const auto leave = [&](CObjectTW* type) {
            drop[&type->m_Instances].insert(i);
            int32_t steps = chain;
            for (CObjectTW* t = type; t != nullptr && steps-- > 0; t = t->m_pParent)
                drop[&t->m_Instances_Recursive].insert(i);
        };
        if (i->m_pOldObject != nullptr && i->m_pOldObject != i->m_pObject) leave(i->m_pOldObject);
        if (i->m_pObject != nullptr) leave(i->m_pObject);
    }
    for (auto& [list, gone] : drop) RemoveEach(*list, std::move(gone));
}

}  // namespace

void CRoom::UpdateActive()
{
    for (CInstance* i = m_Deactive.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        if ((i->m_Instflags & INSTFLAG_DEACTIVATED) == 0) {
            m_Deactive.Unlink(i);
            m_Active.Append(i);
            i->m_Instflags &= ~INSTFLAG_IN_DEACTIVE_LIST;
            if (i->m_pObject != nullptr) i->m_pObject->AddInstance(i);
            CLayerManager::UpdateInstanceActivation(Run_Room, i);
        }
        i = next;
    }
    std::vector<CInstance*> leaving;
    for (CInstance* i = m_Active.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        if ((i->m_Instflags & INSTFLAG_DEACTIVATED) != 0) {
            m_Active.Unlink(i);
            m_Deactive.Append(i);
            leaving.push_back(i);
            i->m_Instflags |= INSTFLAG_IN_DEACTIVE_LIST;
        }
        i = next;
    }
    RemoveFromObjectTypes(leaving);
    for (CInstance* i : leaving) CLayerManager::UpdateInstanceActivation(Run_Room, i);
}

void CRoom::RemovePersistentInstance(CInstance* instance, bool fromLayers)
{
    if (instance == nullptr) return;
    CObjectTW* type = instance->m_pObject;
    // An instance on a UI layer keeps its place there: the UI layers outlive the room.
    DeleteInstance(instance, false, fromLayers && !OnUILayer(instance), true);
    instance->m_pObject = type;
}

void CRoom::CleanPersistent()
{
    for (CInstance* i = m_Active.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        if ((i->m_Instflags & INSTFLAG_PERSISTENT) != 0) Perform_Event(i, i, EVENT_CLEAN_UP, 0);
        i = next;
    }
}

void CRoom::RunCleanUpEvents()
{
    constexpr uint32_t kNoCleanUp = INSTFLAG_MARKED | INSTFLAG_PERSISTENT | INSTFLAG_UI_SPACE_1 | INSTFLAG_UI_SPACE_2;
    for (CInstanceList* list : {&m_Active, &m_Deactive})
        for (CInstance* i = list->m_pFirst; i != nullptr;) {
            CInstance* next = i->m_pNext;
            const bool skip = (i->m_Instflags & kNoCleanUp) != 0 ||
                              (list == &m_Active && (i->m_Instflags & INSTFLAG_DEACTIVATED) != 0);
            if (!skip) {
                i->m_Instflags |= INSTFLAG_DESTROY_BEGUN;
                Perform_Event(i, i, EVENT_CLEAN_UP, 0);
            }
            i = next;
        }
}

void CRoom::ClearAllInstances(bool cleanUp)
{
    if (cleanUp) {
        CRoom* saved = Run_Room;
        Run_Room = this;
        RunCleanUpEvents();
        Run_Room = saved;
    }
    ClearInstances(false);
    ClearDeactiveInstances(false);
}

namespace {

// Takes every instance of the list off its layer, out of the id table, the pending sets
// and its type's lists, and gives it to the collector; with keepUILayerInstances the
// ones on a UI layer stay.
void ClearList(CRoom* room, CInstanceList& list, bool keepUILayerInstances)
{
    for (CInstance* i = list.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        if (!keepUILayerInstances || !OnUILayer(i)) {
            CLayerManager::RemoveInstance(room, i);
            CInstance::ms_ID2Instance.Delete(i->i_id, i);
            list.Unlink(i);
            i->DisconnectFromLists();
            RemoveGlobalObject(i);
        }
        i = next;
    }
}

}  // namespace

void CRoom::ClearInstances(bool keepUILayerInstances) { ClearList(this, m_Active, keepUILayerInstances); }

void CRoom::ClearDeactiveInstances(bool keepUILayerInstances) { ClearList(this, m_Deactive, keepUILayerInstances); }

int32_t CRoom::AddInstanceToStorage(float x, float y, int32_t object)
{
    std::vector<uint8_t> record(kStoredInstanceSize, 0);
    const int32_t id = ++room_maxid;
    const float one = 1.0f;
    const int32_t values[] = {int32_t(x), int32_t(y), object, id};
    std::memcpy(record.data(), values, sizeof values);
    // No code: entry 0 would be whatever code entry was made first.
    const int32_t none = -1;
    std::memcpy(record.data() + 16, &none, 4);
    std::memcpy(record.data() + 20, &one, 4);
    std::memcpy(record.data() + 24, &one, 4);
    std::memcpy(record.data() + 28, &one, 4);
    const uint32_t white = 0xFFFFFFFFu;
    std::memcpy(record.data() + 36, &white, 4);
    std::memcpy(record.data() + 44, &none, 4);
    m_addedRecords.push_back(std::move(record));
    m_storedInstances.push_back(m_addedRecords.back().data());
    if (!g_DoneFirstRoomCreation && this == Room_Data(Room_First())) AddToCreationOrderList(id, 0);
    return id;
}

void CRoom::ClearStorageInstances()
{
    m_storedInstances.clear();
    m_addedRecords.clear();
    m_ownedRecords.clear();
}

void CRoom::AddToCreationOrderList(int32_t id, int32_t capacity)
{
    if (m_creationOrder.capacity() == 0) m_creationOrder.reserve(capacity < 1 ? 256 : size_t(capacity));
    else if (m_creationOrder.size() == m_creationOrder.capacity()) m_creationOrder.reserve(m_creationOrder.size() + 256);
    m_creationOrder.push_back(id);
}

void CRoom::DeleteInstance(CInstance* instance, bool release, bool removeFromLayers, bool mustBeListed)
{
    CInstanceList& list = (instance->m_Instflags & INSTFLAG_IN_DEACTIVE_LIST) != 0 ? m_Deactive : m_Active;
    if (mustBeListed && !list.Contains(instance)) return;
    // A layer element left behind would keep the pointer after the collector frees it.
    if (release || removeFromLayers) CLayerManager::RemoveInstance(this, instance);
    CInstance::ms_ID2Instance.Delete(instance->i_id, instance);
    // Out of the list first: the pending-set cleanup then finds it in no room list.
    list.Unlink(instance);
    instance->DisconnectFromLists();
    if (release) RemoveGlobalObject(instance);
}

void CRoom::RemoveDeadInstance(CInstance* instance)
{
    if (instance == nullptr) return;
    CInstanceList* list = m_Deactive.Contains(instance) ? &m_Deactive : m_Active.Contains(instance) ? &m_Active : nullptr;
    if (list == nullptr) return;
    // Released to the collector, it must not stay on a layer or in the id table: either
    // would hand its pointer out after it is freed. Both steps do nothing for one that was
    // already taken off.
    if ((instance->m_Instflags & INSTFLAG_ON_LAYER) != 0) CLayerManager::RemoveInstance(this, instance);
    CInstance::ms_ID2Instance.Delete(instance->i_id, instance);
    list->Unlink(instance);
    instance->DisconnectFromLists();
    RemoveGlobalObject(instance);
}

void CRoom::ClearManagedInstances()
{
    for (CInstance* i = m_Active.m_pFirst; i != nullptr;) {
        CInstance* next = i->m_pNext;
        if ((i->m_Instflags & INSTFLAG_MANAGED) != 0) {
            i->m_Instflags &= ~INSTFLAG_PERSISTENT;
            CLayerManager::RemoveInstance(this, i);
            CInstance::ms_ID2Instance.Delete(i->i_id, i);
            m_Active.Unlink(i);
            // The pending sets, the collision tree and the type's lists: none may keep it.
            i->DisconnectFromLists();
            RemoveGlobalObject(i);
        }
        i = next;
    }
}

void CRoom::CreateWADStorage()
{
    m_ownedRoomData.assign(kRoomRecord, 0);
    const int32_t speed = 30;
    std::memcpy(m_ownedRoomData.data() + 16, &speed, 4);
    m_pRoomData = m_ownedRoomData.data();
    m_ownsRoomData = true;
    ClearStorageInstances();
}

void CRoom::Debug()
{
    dbg_csol->Output("Dump active list\n");
    int32_t shown = 0;
    for (CInstance* i = m_Active.m_pFirst; i != nullptr && shown < 1000; i = i->m_pNext, ++shown)
        dbg_csol->Output("0x%p\t%f\t%s\n", static_cast<void*>(i), double(i->i_depth), Object_Name(i->i_objectindex));
}

void CRoom::SetCaption(const char* caption)
{
    QFStrFree(m_caption);
    m_caption = caption != nullptr ? QFStrDup(caption) : nullptr;
}

void CRoom::SetCreationCodeName(const char* name)
{
    QFStrFree(m_creationCodeName);
    m_creationCodeName = name != nullptr ? QFStrDup(name) : nullptr;
}

// ---------------------------------------------------------------- room order

const int32_t* g_pRoomOrder = nullptr;
int32_t g_RoomOrderCount = 0;

int32_t Room_First() { return g_RoomOrderCount > 0 && g_pRoomOrder != nullptr ? g_pRoomOrder[0] : -1; }

int32_t room_maxid = 100000;
int32_t room_maxtileid = 10000000;

int32_t Room_Get_maxid() { return room_maxid; }
void Room_Set_maxid(int32_t id) { room_maxid = id; }
int32_t Room_Get_maxtileid() { return room_maxtileid; }
void Room_Set_maxtileid(int32_t id) { room_maxtileid = id; }

// ---------------------------------------------------------------- room table

namespace {

std::vector<char*> s_roomNames;                   // QFStrDup copies; null: none

constexpr uint32_t kViewRecord = 56;
constexpr uint32_t kStoredInstance = 48;

int32_t S32At(const uint8_t* p)
{
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

}  // namespace

bool CRoom::LoadFromChunk(uint8_t* record, uint8_t* base, uint32_t size, int32_t index)
{
    // Rooms are read under the ROOM chunk's account; one read alone gets its own.
    std::optional<ChunkBudget> own;
    if (ChunkBudget::Current() == nullptr) own.emplace("ROOM", size);
    ChunkBudget& budget = *ChunkBudget::Current();
    const char* name = budget.Text(base, size, ReadU32(record));
    const std::string label = "chunk \"ROOM\": room " + std::to_string(index) +
                              (name != nullptr ? std::string(" \"") + name + "\"" : std::string());
    auto refuse = [&](const char* why) {
        GameData_Error("%s: %s", label.c_str(), why);
        return false;
    };
    if (budget.Over()) return false;
    if (ReadU32(record) == 0 || name == nullptr) return refuse("its name lies outside the file");
    Clear();
    const uint32_t captionAt = ReadU32(record + 4);
    const char* caption = captionAt != 0 ? budget.Text(base, size, captionAt) : nullptr;
    if (captionAt != 0 && caption == nullptr) return budget.Over() ? false : refuse("its caption lies outside the file");
    // The caption and the name kept in the room table are copies.
    if (!budget.Make((caption != nullptr ? std::strlen(caption) + 1 : 0) + std::strlen(name) + 1)) return false;
    SetCaption(caption);
    m_width = S32At(record + 8);
    m_height = S32At(record + 12);
    m_speed = S32At(record + 16);
    m_persistent = S32At(record + 20) != 0;
    const int32_t code = S32At(record + 32);
    const int32_t flags = S32At(record + 36);
    const int32_t version = flags >> 16;
    m_enableViews = (flags & 1) != 0;
    m_clearViewBackground = (flags & 2) != 0;
    m_clearDisplay = (flags & 4) == 0;
    m_pRoomData = record;
    if (g_wadVersion >= 6) {
        m_physicsEnabled = S32At(record + 60) != 0;
        m_gravityX = TruncatedGravity(F32At(record + 80));
        m_gravityY = TruncatedGravity(F32At(record + 84));
        std::memcpy(&m_pixelsToMetres, record + 88, 4);
    }
    delete m_pPhysicsWorld;
    m_pPhysicsWorld = nullptr;
    if (m_physicsEnabled) {
        // Older headers carry no game speed: the room's own speed steps the world then,
        // where a world stepped 0 times a second takes steps of infinite length. A speed
        // no int can hold is a damaged header: the room's own speed then too.
        const int updateSpeed = g_GameSpeed > 0.0f && g_GameSpeed < 1e6f ? int(g_GameSpeed) : m_speed;
        // Every length the world is given is divided by the scale: at 0, below or not a
        // number, each body would lie at infinity or nowhere.
        if (m_pixelsToMetres > 0.0f && std::isfinite(m_pixelsToMetres)) {
            SetPhysicsWorld(new CPhysicsWorld(m_pixelsToMetres, updateSpeed));
            m_pPhysicsWorld->GetWorld()->SetGravity(b2Vec2(float(m_gravityX), float(m_gravityY)));
        } else {
            dbg_csol->Output("Room %s: physics world left out, its pixel to metre scale %g is not above 0\n", name,
                             double(m_pixelsToMetres));
        }
    }

    // Lists: a count, then entries. Every list must be there (offset 0 is outside
    // the format). The legacy background and tile lists are never read: a room that
    // still has some is reported and loads without them.
    auto list = [&](uint32_t field, uint64_t entry, const char* what, uint32_t* count) -> const uint8_t* {
        const uint32_t at = ReadU32(record + field);
        const uint8_t* head = at != 0 ? DataRange(base, size, at, 4) : nullptr;
        *count = head != nullptr ? ReadU32(head) : 0;
        if (head == nullptr || budget.Range(base, size, uint64_t(at) + 4, uint64_t(*count) * entry) == nullptr) {
            if (budget.Over()) return nullptr;
            refuse(what);
            return nullptr;
        }
        return head + 4;
    };
    uint32_t backgrounds, views, instances, tiles;
    if (list(40, 0, "its background list lies outside the file", &backgrounds) == nullptr) return false;
    const uint8_t* viewList = list(44, 4, "its view list lies outside the file", &views);
    if (viewList == nullptr) return false;
    if (views > uint32_t(MAX_VIEWS)) return refuse("it has more than eight views");
    uint8_t* instanceList = const_cast<uint8_t*>(list(48, 4, "its instance list lies outside the file", &instances));
    if (instanceList == nullptr) return false;
    if (list(52, 0, "its tile list lies outside the file", &tiles) == nullptr) return false;
    for (uint32_t v = 0; v < views; ++v)
        if (budget.Range(base, size, ReadU32(viewList + 4 * v), kViewRecord) == nullptr)
            return budget.Over() ? false : refuse("a view record lies outside the file");
    // Each stored instance is patched in place below: one named twice would have its
    // code ids patched twice.
    if (!budget.Distinct(instanceList, instances, "stored instance")) return false;
    // Per stored instance: its offset here, its pointer in the room, two code entries.
    if (!budget.Make(uint64_t(instances) * (4 + sizeof(uint8_t*) + 2 * (sizeof(CCode*) + sizeof(CCode)))))
        return false;
    // The code-id patches below may land on the instance list itself: its offsets are
    // taken, and checked, before any patch.
    std::vector<uint32_t> storedAt(instances);
    for (uint32_t i = 0; i < instances; ++i) {
        storedAt[i] = ReadU32(instanceList + 4 * i);
        if (budget.Range(base, size, storedAt[i], kStoredInstance) == nullptr)
            return budget.Over() ? false : refuse("a stored instance lies outside the file");
    }
    const uint8_t* order = nullptr;
    uint32_t orderCount = 0;
    if (version >= 4 && (order = list(56, 4, "its creation order lies outside the file", &orderCount)) == nullptr)
        return false;
    QFRoomSequences sequences;
    if (version >= 3 && ReadU32(record + 96) != 0) {
        sequences.ids = list(96, 4, "its sequence list lies outside the file", &sequences.count);
        if (sequences.ids == nullptr) return false;
    }

    // Logged rather than raised: no script runs yet that could catch it, and the room
    // is whole without the lists.
    if (backgrounds != 0) dbg_csol->Output("Background found\n");
    const bool compiled = g_fQFC || g_fCompiledToVM;
    SetCreationCodeName(compiled ? "" : nullptr);
    m_pCreationCode = (code != -1 && compiled) ? new CCode(code, false) : nullptr;
    for (uint32_t v = 0; v < views; ++v) {
        const uint8_t* r = base + ReadU32(viewList + 4 * v);
        CViewTW& view = m_Views[v];
        view.m_visible = S32At(r) != 0;
        view.m_viewX = float(S32At(r + 4));
        view.m_viewY = float(S32At(r + 8));
        view.m_viewW = float(S32At(r + 12));
        view.m_viewH = float(S32At(r + 16));
        view.m_portX = S32At(r + 20);
        view.m_portY = S32At(r + 24);
        view.m_portW = S32At(r + 28);
        view.m_portH = S32At(r + 32);
        view.m_hborder = S32At(r + 36);
        view.m_vborder = S32At(r + 40);
        view.m_hspeed = S32At(r + 44);
        view.m_vspeed = S32At(r + 48);
        view.m_object = S32At(r + 52);
        view.m_angle = 0.0f;
        CCamera* camera = g_CM != nullptr ? g_CM->CreateCameraFromView(&view) : nullptr;
        view.m_cameraId = camera != nullptr ? camera->GetID() : -1;
    }
    m_storedInstances.clear();
    if (instances == 0) {
        std::memset(record + 48, 0, 4);
    } else {
        for (uint32_t i = 0; i < instances; ++i) {
            uint8_t* stored = base + storedAt[i];
            // The code ids become the indices of code entries made for them.
            for (uint32_t field : {16u, 44u}) {
                const int32_t entry = Code_CreateEntry(unsigned(S32At(stored + field)), false);
                std::memcpy(stored + field, &entry, 4);
            }
            m_storedInstances.push_back(stored);
        }
    }
    if (tiles != 0) dbg_csol->Output("Room tiles found\n");
    m_creationOrder.clear();
    for (uint32_t i = 0; i < orderCount; ++i) m_creationOrder.push_back(S32At(order + 4 * i));
    m_layerList = version >= 2 ? ReadU32(record + 92) : 0;
    m_sequenceList = version >= 3 ? ReadU32(record + 96) : 0;
    const char* why = nullptr;
    if (!CLayerManager::BuildRoomLayers(this, base, size, m_layerList, &why)) return refuse(why);
    CLayerManager::BuildRoomSequences(this, &sequences);
    return true;
}

void CRoom::Assign(const CRoom* source, bool clearFirst, bool createInstances)
{
    if (clearFirst) Clear();
    if (source == nullptr) return;
    SetCaption(source->m_caption);
    m_width = source->m_width;
    m_height = source->m_height;
    m_speed = source->m_speed;
    m_persistent = source->m_persistent;
    SetCreationCodeName(source->m_creationCodeName);
    m_pCreationCode = source->m_pCreationCode;
    m_physicsEnabled = source->m_physicsEnabled;
    m_gravityX = source->m_gravityX;
    m_gravityY = source->m_gravityY;
    m_pixelsToMetres = source->m_pixelsToMetres;
    delete m_pPhysicsWorld;
    m_pPhysicsWorld = nullptr;
    if (source->m_pPhysicsWorld != nullptr) SetPhysicsWorld(new CPhysicsWorld(source->m_pPhysicsWorld));
    m_enableViews = source->m_enableViews;
    m_clearViewBackground = source->m_clearViewBackground;
    m_clearDisplay = source->m_clearDisplay;
    for (int32_t v = 0; v < MAX_VIEWS; ++v) {
        const int32_t surface = m_Views[v].m_surfaceId;
        m_Views[v] = source->m_Views[v];
        m_Views[v].m_surfaceId = surface;
        CCamera* camera = g_CM != nullptr ? g_CM->CloneCamera(source->m_Views[v].m_cameraId) : nullptr;
        m_Views[v].m_cameraId = camera != nullptr ? camera->GetID() : -1;
    }
    m_layerList = source->m_layerList;
    m_sequenceList = source->m_sequenceList;
    CLayerManager::DuplicateRoomLayers(this, const_cast<CRoom*>(source));
    if (m_ownsRoomData) {
        // A record of its own: without one the room would make no instances when entered.
        m_ownedRoomData.assign(kRoomRecord, 0);
        const int32_t speed = source->m_pRoomData != nullptr ? I32At(source->m_pRoomData + 16) : source->m_speed;
        std::memcpy(m_ownedRoomData.data() + 16, &speed, 4);
        m_pRoomData = m_ownedRoomData.data();
        m_ownedRecords.assign(source->m_storedInstances.size() * kStoredInstance, 0);
        m_storedInstances.clear();
        for (size_t i = 0; i < source->m_storedInstances.size(); ++i) {
            uint8_t* copy = m_ownedRecords.data() + i * kStoredInstance;
            std::memcpy(copy, source->m_storedInstances[i], kStoredInstance);
            m_storedInstances.push_back(copy);
        }
    } else {
        m_pRoomData = source->m_pRoomData;
        m_storedInstances = source->m_storedInstances;
    }
    // The file's creation order holds for the first entry of the first room only; every
    // other entry creates in the order of the stored records.
    if (!source->m_creationOrder.empty() && !g_DoneFirstRoomCreation && isFirstRoom(source))
        m_creationOrder.insert(m_creationOrder.end(), source->m_creationOrder.begin(), source->m_creationOrder.end());
    if (createInstances && source->m_pRoomData != nullptr) CreateStoredInstances(source);
    if (isFirstRoom(this)) g_DoneFirstRoomCreation = true;
    // The source's live instances go with the copy. The table's rooms hold none (their
    // running copies do), so a room entered or duplicated passes nothing on here.
    for (CInstance* i = source->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        CInstance* copy = CInstance::Alloc(i->i_x, i->i_y, i->i_id, i->i_objectindex, false);
        copy->Assign(i, true);
        // It carries its original's layer flag and id: adding places it on no second
        // layer, and the copied element takes it when the layers' run-time data is built.
        AddInstance(copy);
    }
    for (CInstance* i = source->m_Deactive.m_pFirst; i != nullptr; i = i->m_pNext) {
        CInstance* copy = CInstance::Alloc(i->i_x, i->i_y, i->i_id, i->i_objectindex, false);
        copy->Assign(i, false);
        copy->m_Instflags |= INSTFLAG_IN_DEACTIVE_LIST;
        AddGlobalObject(copy);
        m_Deactive.Append(copy);
        CInstance::ms_ID2Instance.Insert(copy->i_id, copy);
    }
}

void CRoom::SerialiseLayers(IBuffer* buffer)
{
    const int32_t count = m_Layers.m_Count;
    buffer->Write(&count, 4, 1);
    for (CLayer* layer = m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) layer->Serialize(buffer);
}

bool CRoom::DeSerialiseLayers(IBuffer* buffer)
{
    int32_t count = 0;
    if (buffer->Read(&count, 4, 1) != 4 || count < 0) return false;
    for (int32_t i = 0; i < count; ++i)
        if (!CLayerManager::DeSerializeLayer(this, buffer)) return false;
    return true;
}

namespace {

// The rooms and their names alone: the order, read before the ROOM chunk, stays.
void FreeRoomTable()
{
    for (CRoom* room : g_Rooms) {
        if (room != nullptr && g_CM != nullptr)
            for (const CViewTW& view : room->m_Views)
                if (view.m_cameraId != -1) g_CM->DestroyCamera(view.m_cameraId);
        delete room;
    }
    for (char* name : s_roomNames) QFStrFree(name);
    g_Rooms.clear();
    s_roomNames.clear();
    LayerData_ForgetAll();
}

}  // namespace

void Room_Init()
{
    Room_Free();
    // A game loaded after another starts with no GUI size or display scale of the last.
    g_DisplayScaleX = g_DisplayScaleY = 1.0f;
    g_GUI_Width = g_GUI_Height = -1;
    g_GUI_Maximise = false;
    g_GUI_Xoffset = g_GUI_Yoffset = kGUIOffsetUnset;
    g_GUI_X_Scale = g_GUI_Y_Scale = 1.0f;
    g_InGUI_Zone = false;
}

bool Room_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    FreeRoomTable();
    const CodeMark made = Code_Mark();           // a refusal takes back the entries it made
    if (length < 4 || uint64_t(ReadU32(chunk)) * 4 > uint64_t(length) - 4) {
        GameData_Error("chunk \"ROOM\" of %u bytes is shorter than its room count says", length);
        return false;
    }
    const uint32_t count = ReadU32(chunk);
    ChunkBudget budget("ROOM", length);
    // Each room's stored instances are patched in place: a record read twice is refused.
    if (!budget.Distinct(chunk + 4, count, "room")) return false;
    g_Rooms.assign(count, nullptr);
    s_roomNames.assign(count, nullptr);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 4 + 4 * size_t(i));
        if (at == 0) continue;
        uint8_t* record = const_cast<uint8_t*>(DataRange(base, g_nWADSize, at, kRoomRecord));
        CRoom* room = new CRoom();
        g_Rooms[i] = room;
        if (record == nullptr) {
            GameData_Error("chunk \"ROOM\": room %u's record lies outside the file", i);
            FreeRoomTable();
            Code_FreeSince(made);
            return false;
        }
        if (!budget.Make(sizeof(CRoom)) || !room->LoadFromChunk(record, base, g_nWADSize, int32_t(i))) {
            FreeRoomTable();
            Code_FreeSince(made);
            return false;
        }
        s_roomNames[i] = QFStrDup(DataString(base, g_nWADSize, ReadU32(record)));
    }
    return true;
}

bool Room_Prepare() { return true; }

void Room_Free()
{
    Run_Room = nullptr;
    // The running copies were destroyed when the game ended: only the slots go.
    Run_Room_List.clear();
    FreeRoomTable();
    // The order lies in the game data, which goes with the game.
    g_pRoomOrder = nullptr;
    g_RoomOrderCount = 0;
}

void FINALIZE_Room_Main()
{
    Room_Free();
    Cursor_Subimage = 0;
}

const char* Room_Name(int32_t index)
{
    if (!Room_Exists(index) || size_t(index) >= s_roomNames.size() || s_roomNames[size_t(index)] == nullptr)
        return "<undefined>";
    return s_roomNames[size_t(index)];
}

int32_t Room_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (size_t i = 0; i < g_Rooms.size(); ++i)
        if (g_Rooms[i] != nullptr && s_roomNames[i] != nullptr && std::strcmp(s_roomNames[i], name) == 0)
            return int32_t(i);
    return -1;
}

int32_t Room_Find(const CRoom* room)
{
    if (room == nullptr) return -1;               // an empty slot holds no room
    for (size_t i = 0; i < g_Rooms.size(); ++i)
        if (g_Rooms[i] == room) return int32_t(i);
    return -1;
}

int32_t CountRooms()
{
    int32_t n = 0;
    for (CRoom* room : g_Rooms) n += room != nullptr;
    return n;
}

void Room_List(std::vector<int32_t>& indices)
{
    for (size_t i = 0; i < g_Rooms.size(); ++i)
        if (g_Rooms[i] != nullptr) indices.push_back(int32_t(i));
}

bool isFirstRoom(const CRoom* room)
{
    const CRoom* first = Room_Data(Room_First());
    return room != nullptr && first != nullptr && room->m_pRoomData != nullptr && first->m_pRoomData == room->m_pRoomData;
}

int32_t Room_Previous(int32_t index)
{
    if (g_RoomOrderCount < 2 || g_pRoomOrder == nullptr) return -1;
    int32_t at = 1;
    while (at < g_RoomOrderCount - 1 && g_pRoomOrder[at] != index) ++at;
    return g_pRoomOrder[at - 1];
}

int32_t Room_Next(int32_t index)
{
    if (g_RoomOrderCount < 2 || g_pRoomOrder == nullptr) return -1;
    int32_t at = g_RoomOrderCount - 2;
    while (at > 0 && g_pRoomOrder[at] != index) --at;
    return g_pRoomOrder[at + 1];
}

int32_t Room_Add()
{
    const int32_t k = int32_t(s_roomNames.size());
    char name[40];
    std::snprintf(name, sizeof name, "__newroom%d", k);
    s_roomNames.push_back(QFStrDup(name));
    if (g_Rooms.size() < s_roomNames.size()) g_Rooms.resize(s_roomNames.size(), nullptr);
    g_Rooms[size_t(k)] = new CRoom();
    g_Rooms[size_t(k)]->CreateWADStorage();
    return k;
}

int32_t Room_Duplicate(int32_t index)
{
    const CRoom* source = Room_Data(index);
    if (source == nullptr) return -1;
    const int32_t k = Room_Number();
    char name[40];
    std::snprintf(name, sizeof name, "__newroom%d", k);
    if (s_roomNames.size() < size_t(k)) s_roomNames.resize(size_t(k), nullptr);
    s_roomNames.insert(s_roomNames.begin() + k, QFStrDup(name));
    CRoom* copy = new CRoom();
    copy->m_ownsRoomData = true;
    copy->Assign(source, false, false);
    g_Rooms.insert(g_Rooms.begin() + k, copy);
    return k;
}

bool Room_Assign(int32_t dest, int32_t source)
{
    if (!Room_Exists(dest) || !Room_Exists(source)) return false;
    // Its own copies of the stored records: a shared list would dangle once the source
    // room is replaced or deleted.
    // Without live instances: they would join the running game for a room that is not
    // running, and exist again beside those made from its records when it is entered.
    CRoom* copy = new CRoom();
    copy->m_ownsRoomData = true;
    copy->Assign(Room_Data(source), false, false);
    delete g_Rooms[size_t(dest)];
    g_Rooms[size_t(dest)] = copy;
    return true;
}

bool Room_LoadOrder(const uint8_t* order, uint32_t length)
{
    g_pRoomOrder = nullptr;
    g_RoomOrderCount = 0;
    if (order == nullptr || length < 4) {
        GameData_Error("chunk \"GEN8\": the room order is missing");
        return false;
    }
    const uint32_t count = ReadU32(order);
    if (count == 0) return true;                  // an empty order: the game starts in no room
    if (count > uint32_t(INT32_MAX) || uint64_t(count) * 4 > uint64_t(length) - 4) {
        GameData_Error("chunk \"GEN8\": the room order of %u rooms runs past the header", count);
        return false;
    }
    g_pRoomOrder = reinterpret_cast<const int32_t*>(order + 4);
    g_RoomOrderCount = int32_t(count);
    return true;
}

int32_t Room_Last() { return g_RoomOrderCount > 0 && g_pRoomOrder != nullptr ? g_pRoomOrder[g_RoomOrderCount - 1] : -1; }

void Command_GotoRoom(int32_t room, int32_t)
{
    if (New_Room == -100 || New_Room == ROOM_ABORT) {
        dbg_csol->Output("Unable to change room when exiting the game\n");
        return;
    }
    New_Room = room;
    Transition_Kind = 0;
    if (!Room_Exists(room)) {
        // Requested before the report: one raised to the script and caught there would
        // otherwise leave a room that does not exist pending.
        New_Room = ROOM_ABORT;
        QFError("Unexisting room number: %d", room);
    }
}

// ---------------------------------------------------------------- game-wide state

int32_t Transition_Kind = 0;
int32_t Score = 0;
int32_t Lives = -1;
double Health = 100.0;
bool Score_ShowCaption = true;
bool Score_ShowCaptionSet = false;
bool Lives_ShowCaption = false;
bool Health_ShowCaption = false;
RefString* Score_Caption = nullptr;
RefString* Lives_Caption = nullptr;
RefString* Health_Caption = nullptr;
char* Default_Caption = nullptr;
int32_t Cursor_Sprite = -1;

void CRoom::UpdateLayers()
{
    for (CLayer* layer = m_Layers.m_pFirst; layer != nullptr; layer = layer->m_pNext) {
        layer->m_xoffset += layer->m_hspeed;
        layer->m_yoffset += layer->m_vspeed;
        AnimateLayerElements(layer, g_GameTimer.GetFPS());
    }
}


namespace {

bool InRoom() { return Run_Room != nullptr; }

// Filled as the program starts, so that every program linking this file has the
// core's collector knowing when a room runs.
const bool g_inRoomHookFilled = (g_LoopHooks.inRoom = InRoom, true);
// And UI layers, which read the running room, reaching the runner.
const bool g_uiLayerHooksFilled = (UILayerRunner_FillHooks(), true);

}  // namespace
