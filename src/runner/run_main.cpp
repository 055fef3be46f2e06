// The room lifecycle: game preparation and start, entering and leaving rooms, the
// travelling instances, room switches, the end of the game, and the deferred list
// changes.
#include "runner/run_main.h"

#include <cstring>

#include "audio/audio_main.h"
#include "audio/audio_sounds.h"
#include "core/code_variable.h"
#include "core/console.h"
#include "core/debug_tags.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/profiler_hooks.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/timing.h"
#include "draw/camera_manager.h"
#include "draw/draw_chunks.h"
#include "draw/draw_state.h"
#include "draw/effects_manager.h"
#include "draw/text_draw.h"
#include "draw/window_views.h"
#include "gfx/graphics_frame.h"
#include "gfx/render_state.h"
#include "layers/layer_manager.h"
#include "platform/input/io_state.h"
#include "platform/input/virtual_keys.h"
#include "runner/collision_tree.h"
#include "runner/event_state.h"
#include "runner/game_header.h"
#include "runner/game_step.h"
#include "runner/main_loop.h"
#include "runner/object_main.h"
#include "runner/option_main.h"
#include "runner/room_draw.h"
#include "runner/room_main.h"
#include "runner/saved_game.h"
#include "runner/start_up_hooks.h"
#include "script/code_entry.h"
#include "script/script_exception.h"
#include "script/vm_exec.h"
#include "sequence/time_source.h"
#include "ui/ui_layers.h"
#include "world/particle_effects.h"
#include "world/particle_system.h"

// Set as the last step of StartRoom, so events and creation code of the first room still see
// false.
bool g_GameStarted = false;
// Instances on their way between rooms: EndRoom fills the list through GeneratePersistentLists,
// and the next StartRoom empties it through RestorePersistentInstances. An entry is set to null
// once it has been dealt with.
std::vector<CInstance*> persinst;
// Parallel to persinst by index. The strings are copies owned by this list and freed in
// ClearCarryList; null stands for an instance with no named layer to return to.
std::vector<char*> persinstlayernames;
// Rises with each entry added, but is not lowered when an entry is nulled, so loops up to it must
// skip nulls.
int32_t persnumb = 0;
int32_t Cursor_Subimage = 0;

namespace {

// Must equal the values that Command_EndGame and Command_RestartGame store in New_Room.
constexpr int32_t kRunEndGame = -100;
constexpr int32_t kRunRestartGame = -200;
constexpr int32_t EVENT_OTHER_GAME_START = 2;
constexpr int32_t EVENT_OTHER_GAME_END = 3;
constexpr int32_t EVENT_OTHER_ROOM_START = 4;
constexpr int32_t EVENT_OTHER_ROOM_END = 5;

void EmptyActivationSet()
{
    // The keys are gathered first because deleting from the hash table while walking its slots
    // could shift entries past the walk. A hash of 0 marks an empty slot.
    std::vector<CInstance*> keys;
    for (int32_t i = 0; i < g_InstanceActivateDeactive.m_curSize; ++i) {
        const auto& e = g_InstanceActivateDeactive.m_elements[i];
        if (e.hash != 0 && e.k != nullptr) keys.push_back(e.k);
    }
    for (CInstance* k : keys) g_InstanceActivateDeactive.DeleteCheckKey(k);
}

void SettleRoom(bool upToCurrentFrame)
{
    // The waiting list changes are applied before marked instances are removed. This is where the
    // removal that Command_Destroy postponed takes place.
    UpdateActiveLists();
    if (Run_Room != nullptr) Run_Room->RemoveMarked(upToCurrentFrame);
}

void ClearCarryList()
{
    // The vector holds raw pointers, so the strings have to go before it is cleared. The instances
    // are only let go of, not deleted.
    for (char* name : persinstlayernames) QFStrFree(name);
    persinst.clear();
    persinstlayernames.clear();
    persnumb = 0;
}

// Runs an instance's pre-create or creation code unless the pending room change
// withholds it.
void RunInstanceCode(CInstance* instance, CCode* code, bool setEvent)
{
    if (code == nullptr) return;
    // Code of a persistent instance, of one on a UI layer, or in a persistent room still runs, as
    // these outlive the room change. For the others, a create event that requests another room
    // stops the creation code that follows.
    const bool withheld = New_Room != ROOM_NONE && (instance->m_Instflags & INSTFLAG_PERSISTENT) == 0 &&
                          !OnUILayer(instance) && !Run_Room->m_persistent;
    if (withheld) return;
    // Saved and put back around the call, since this can run in the middle of another event.
    const int32_t object = Current_Object, type = Current_Event_Type, number = Current_Event_Number;
    // Set for pre-creation code, which therefore runs as part of the pre-create event; instance
    // creation code keeps the event state it finds.
    if (setEvent) {
        Current_Object = instance->i_objectindex;
        Current_Event_Type = EVENT_PRE_CREATE;
        Current_Event_Number = 0;
    }
    QFRValue result;
    SetUndefined(&result);
    Code_Execute(instance, instance, code, &result, 0);
    FREE_RValue(&result);
    Current_Object = object;
    Current_Event_Type = type;
    Current_Event_Number = number;
}

void RunRoomCreationCode(CRoom* room)
{
    if (room->m_pCreationCode == nullptr) return;
    const int32_t object = Current_Object, type = Current_Event_Type, number = Current_Event_Number;
    Current_Object = -1;
    Current_Event_Type = EVENT_ROOM_CREATION;
    Current_Event_Number = -1;
    // The struct gets as many slots as the larger of the instance and global variable counts, and
    // never a negative number.
    const int slots = g_nInstanceVariables > g_nGlobalVariables ? g_nInstanceVariables : g_nGlobalVariables;
    QFObjectBase* self = QFObjectBase::Alloc(unsigned(slots > 0 ? slots : 0), VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    QFRValue result;
    SetUndefined(&result);
    // Room creation code has no instance as self. The struct keeps its own kind, so commands that
    // call IsInstance, such as Command_Snap, report it and do not read instance fields that are
    // not there.
    CInstance* asInstance = reinterpret_cast<CInstance*>(self);
    Code_Execute(asInstance, asInstance, room->m_pCreationCode, &result, 0);
    FREE_RValue(&result);
    Current_Object = object;
    Current_Event_Type = type;
    Current_Event_Number = number;
}

}  // namespace

void Game_Prepare()
{
    QFTWS_draw_set_colour(g_InitialDrawColour);
    g_GameTimer.SetFrameRate(g_GameSpeed);
    Score = 0;
    Lives = -1;
    Cursor_Sprite = -1;
    Cursor_Subimage = 0;
    Transition_Kind = 0;
    GR_Window_Set_Cursor(option_showcursor ? 0 : -1);
    GR_D3D_Set_Texture_Interpolation(g_InterpolatePixels != 0);
}

void UpdateActiveLists()
{
    // A named local, so that the profiled block lasts to the end of the function.
    ProfilerScope block(PROFILE_ENGINE_ACTIVE_LISTS);
    ProcessActivateDeactiveLists();
    ChangeInstanceTypes();
    ChangeInstanceDepths();
    ChangeParticleDepths();
    ProcessLayerElementDeletedList();
    Audio_SubTick();
}

void ProcessActivateDeactiveLists()
{
    if (g_InstanceActivateDeactive.m_numUsed == 0) return;
    // Without a room there is nothing to apply, but the set is emptied all the same, so old
    // requests do not reach the next room.
    if (Run_Room != nullptr) Run_Room->UpdateActive();
    EmptyActivationSet();
}

void StartGame(bool restart)
{
    g_EffectsManager.Init();
    rel_csol->Output("Done g_EffectsManager.Init()\n");
    g_States.RestoreStates(false);
    g_States.SaveStates();
    rel_csol->Output("Done RenderStateManager\n");
    // Needed before a room is entered, because StartRoom and RestorePersistentInstances add
    // instances to their objects.
    Create_Object_Lists();
    rel_csol->Output("Done ObjectLists\n");
    if (!ExtensionsInitialise()) return;
    rel_csol->Output("Done Extension_Initialize\n");
    if (restart) {
        UILayers_Reload();
        g_DoneFirstRoomCreation = false;
    }
    // The list only grows here, so rooms already in it keep their slots. A null slot means the
    // room has to be built when it is entered.
    if (Run_Room_List.size() < size_t(Room_Number())) Run_Room_List.resize(size_t(Room_Number()), nullptr);
    if (persnumb > 0) {
        rel_csol->Output("Doing Persistent Instances\n");
        // A first start drops every entry, a restart only the persistent ones. Entries are nulled
        // and not erased, which keeps the layer names at matching indices.
        for (int32_t i = 0; i < persnumb; ++i) {
            CInstance* instance = persinst[size_t(i)];
            if (instance == nullptr) continue;
            // A restart keeps the UI-layer instances; the persistent ones go.
            if (restart && (instance->m_Instflags & INSTFLAG_PERSISTENT) == 0) continue;
            RemoveGlobalObject(instance);
            persinst[size_t(i)] = nullptr;
        }
        rel_csol->Output("Done Persistent Instances\n");
    }
    // After a restart the entries left over stay listed, and the first StartRoom places them.
    if (!restart) ClearCarryList();
    // The debugger link starts the game once it is connected (script preparation waits for it).
    if (g_bWaitForDebuggerConnect) return;
    const int32_t pending = New_Room;
    // Code that ran before the first room may already have asked for the end; then no room is
    // entered at all.
    if (pending == kRunEndGame || pending == ROOM_ABORT) {
        dbg_csol->Output("Game ended before loading first room\n");
        Run_Running = false;
        return;
    }
    // No request and a restart both lead to the first room; a particular room asked for earlier is
    // kept.
    if (pending == ROOM_NONE || pending == kRunRestartGame) New_Room = Room_First();
    rel_csol->Output("About to startroom\n");
    StartRoom(New_Room, true);
    // The first room's own events may ask for another room. That one switch is made here; a
    // request made while entering the second room stays in New_Room.
    if (New_Room >= 0) {
        if (!g_DebugBuild) Debug_AddTag(2, "Room switch from %s to %s", Room_Name(Current_Room), Room_Name(New_Room));
        const int32_t next = New_Room;
        EndRoom(false);
        StartRoom(next, false);
    }
    MemoryManager::DumpMemory(nullptr, nullptr, false);
}

void StartRoom(int32_t room, bool gameStart)
{
    // The request counts as taken. Whatever New_Room holds later in this function is a new
    // request, and RunInstanceCode depends on that to decide whether to withhold code.
    New_Room = ROOM_NONE;
    if (gameStart) IO_Clear();
    Effect_Clear();
    // A game without a room order asks for room -1: there is no slot to enter.
    if (room < 0) return;
    if (Run_Room_List.size() < size_t(room) + 1) Run_Room_List.resize(size_t(room) + 1, nullptr);
    Current_Room = room;
    // A filled slot is a persistent room that EndRoom kept; a null one is built from the room's
    // data below.
    Run_Room = Run_Room_List[size_t(room)];
    // Reads Run_Room at each call, so it follows later room changes. With no room it returns false
    // and leaves both outputs untouched.
    g_pCurrentRoomSize = [](int32_t* w, int32_t* h) { return Run_Room != nullptr && (*w = Run_Room->m_width, *h = Run_Room->m_height, true); };
    const bool kept = Run_Room != nullptr;
    if (kept) {
        // Undoes what EndRoom did when it left the room: active instances return to their object's
        // set, the id map and the collision tree. The tree flag is left over from the last stay
        // and is cleared before the insert.
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
            if (i->m_pObject != nullptr) i->m_pObject->AddInstance(i);
            i->RebuildPhysicsBody(Run_Room);
            CInstance::ms_ID2Instance.Insert(i->i_id, i);
            i->m_Instflags &= ~INSTFLAG_IN_COLLISION_TREE;
            CollisionInsert(i);
        }
        // Deactivated instances get their bodies back but stay out of the object sets and the
        // collision tree.
        for (CInstance* i = Run_Room->m_Deactive.m_pFirst; i != nullptr; i = i->m_pNext) {
            i->RebuildPhysicsBody(Run_Room);
            i->m_Instflags &= ~INSTFLAG_IN_COLLISION_TREE;
        }
    } else {
        CRoom* copy = new CRoom();
        Run_Room_List[size_t(room)] = copy;
        Run_Room = copy;
        copy->Assign(Room_Data(room), false, true);
    }
    RebuildTree(true);
    if (g_CM != nullptr) g_CM->BuildRoomCameraList();
    ParticleSystem_AddAllToLayers();
    Draw_Room_SetSize();
    CLayerManager::RestoreUILayers(Run_Room);
    UILayers_Create();
    // Must come before the creation loop, which recognises carried instances by the flag set in
    // this call.
    RestorePersistentInstances();
    CLayerManager::BuildRoomLayerRuntimeData(Run_Room);
    // Instances of a kept room had their create events on an earlier visit, so only a newly built
    // room runs this.
    if (!kept) {
        for (int32_t id : Run_Room->m_creationOrder) {
            // Looked up by id at each turn, because the events of an earlier instance may have
            // removed a later one.
            CInstance* instance = CInstance::Find(id);
            if (instance == nullptr) continue;
            // A carried instance was created in an earlier room and must not be created again. The
            // flag is cleared, as it is good for this one skip.
            if ((instance->m_Instflags & INSTFLAG_RESTORED) != 0) {
                instance->m_Instflags &= ~INSTFLAG_RESTORED;
                continue;
            }
            // The create code of another instance may have destroyed this one while it waited for
            // its turn.
            if ((instance->m_Instflags & (INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED)) != 0) continue;
            // The order is fixed: pre-create event, pre-creation code, created flag, create event,
            // creation code. Each step can rely on what the earlier ones set up.
            Perform_Event_Object(instance, instance, instance->i_objectindex, EVENT_PRE_CREATE, 0, false);
            RunInstanceCode(instance, instance->m_pPreCreationCode, true);
            instance->m_Instflags |= INSTFLAG_CREATED;
            Perform_Event(instance, instance, EVENT_CREATE, 0);
            RunInstanceCode(instance, instance->m_pCreationCode, false);
        }
        Run_Room->m_creationOrder.clear();
    }
    SettleRoom(false);
    persnumb = 0;
    if (gameStart) {
        // Game start comes after all creates but before the room's creation code and the room
        // start event.
        Perform_Event_All(EVENT_OTHER, EVENT_OTHER_GAME_START);
        SettleRoom(false);
    }
    if (!kept) RunRoomCreationCode(Run_Room);
    Perform_Event_All(EVENT_OTHER, EVENT_OTHER_ROOM_START);
    g_EffectsManager.ExecuteEffectEventsForRoom("room_start", Run_Room, false);
    SettleRoom(false);
    g_GameStarted = true;
}

void EndRoom(bool gameEnd)
{
    if (Run_Room == nullptr) return;
    // The cameras of the room's views learn whether the room is persistent before the manager ends
    // the room, while the views can still be read.
    if (g_CM != nullptr) {
        for (const CViewTW& view : Run_Room->m_Views)
            if (CCamera* camera = view.m_cameraId != -1 ? g_CM->GetCamera(view.m_cameraId) : nullptr)
                camera->m_roomPersistent = Run_Room->m_persistent;
        g_CM->EndRoom();
    }
    SettleRoom(true);
    // Set aside while the closing events run, because a pending change can withhold code. It is
    // put back afterwards, so a room change requested by one of these events is dropped.
    const int32_t pending = New_Room;
    New_Room = ROOM_NONE;
    g_EffectsManager.ExecuteEffectEventsForRoom("room_end", Run_Room, false);
    Perform_Event_All(EVENT_OTHER, EVENT_OTHER_ROOM_END);
    SettleRoom(true);
    // The game end event follows the room end event, with the room and its instances still in
    // place.
    if (gameEnd) {
        Perform_Event_All(EVENT_OTHER, EVENT_OTHER_GAME_END);
        Run_Room->CleanPersistent();
        SettleRoom(true);
    }
    New_Room = pending;
    ParticleSystem_RemoveAllFromLayers();
    DeleteAllVirtualKeys();
    Run_Room->UpdateActive();
    EmptyActivationSet();
    // Takes the carried instances out before the room is kept or deleted, so neither branch below
    // deals with them.
    GeneratePersistentLists(true);
    g_DeactiveListDirty = g_ActiveListDirty = true;
    if (Run_Room->m_persistent) {
        CLayerManager::TransitionUILayers(Run_Room);
        constexpr uint32_t kStays = INSTFLAG_MARKED | INSTFLAG_DEACTIVATED | INSTFLAG_PERSISTENT |
                                    INSTFLAG_ROLLBACK_DESTROYED | INSTFLAG_UI_SPACE_1 | INSTFLAG_UI_SPACE_2;
        for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
            if ((i->m_Instflags & kStays) != 0) continue;
            // A kept room's instances must not be found by object, id or collision while another
            // room runs. StartRoom adds them again when the room is entered.
            i->RemoveFromObjectTypes();
            CInstance::ms_ID2Instance.Delete(i->i_id, i);
            CollisionRemove(i);
        }
        CLayerManager::CleanRoomLayerRuntimeData(Run_Room);
    } else {
        CLayerManager::CleanRoomLayerRuntimeData(Run_Room);
        Run_Room->ClearAllInstances(true);
        // The slot is nulled before the room is deleted, so the next visit builds a new one and
        // Run_EndGame does not delete it again.
        for (CRoom*& slot : Run_Room_List)
            if (slot == Run_Room) slot = nullptr;
        delete Run_Room;
        Run_Room = nullptr;
    }
    CleanCollisions();
    EmptyActivationSet();
}

void SwitchRoom(int32_t room)
{
    // Written before the switch, while Current_Room still names the room being left.
    if (!g_DebugBuild) Debug_AddTag(2, "Room switch from %s to %s", Room_Name(Current_Room), Room_Name(room));
    EndRoom(false);
    StartRoom(room, false);
}

void LoadGame()
{
    // A room change requested before the load is dropped, so it does not follow the load.
    New_Room = ROOM_NONE;
    IO_Clear();
    Command_LoadGame(Load_GameName);
}

// Collects what leaves with the player: UI-layer instances from both lists and, if carryPersistent
// is set, active persistent ones that are not marked or destroyed. A deactivated persistent
// instance outside the UI layers stays with its room.
void GeneratePersistentLists(bool carryPersistent)
{
    ClearCarryList();
    if (Run_Room == nullptr) return;
    constexpr uint32_t kStays = INSTFLAG_MARKED | INSTFLAG_DEACTIVATED | INSTFLAG_ROLLBACK_DESTROYED;
    // Bodies go with the room's world; they are rebuilt where the instances are placed again.
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        // Done for each instance in the list, carried or not.
        i->DestroyPhysicsBody(Run_Room);
        if (OnUILayer(i) ||
            (carryPersistent && (i->m_Instflags & INSTFLAG_PERSISTENT) != 0 && (i->m_Instflags & kStays) == 0))
            AddInstanceToPreserveList(i);
    }
    for (CInstance* i = Run_Room->m_Deactive.m_pFirst; i != nullptr; i = i->m_pNext) {
        i->DestroyPhysicsBody(Run_Room);
        if (OnUILayer(i)) AddInstanceToPreserveList(i);
    }
    // Out of the room whichever way it goes: a kept room must not hold them twice, and a
    // room that is not kept is destroyed next, which would release them with it.
    for (CInstance* i : persinst) Run_Room->RemovePersistentInstance(i, false);
    SettleRoom(true);
}

void AddInstanceToPreserveList(CInstance* instance)
{
    // The count, the instance and the layer name are added together, so one index fits both lists.
    ++persnumb;
    persinst.push_back(instance);
    // A dynamic layer has no name to find again: such an instance is placed by its depth.
    CLayer* layer = (instance->m_Instflags & INSTFLAG_ON_LAYER) != 0
                        ? CLayerManager::GetLayerFromID(Run_Room, instance->m_nLayerID)
                        : nullptr;
    // The name is copied because the layer may be gone with its room by the time the instance is
    // placed. A null is pushed too, to keep the indices matching.
    persinstlayernames.push_back(layer != nullptr && !layer->m_dynamic && layer->m_pName != nullptr
                                     ? QFStrDup(layer->m_pName)
                                     : nullptr);
}

namespace {

// The layer a carried instance goes to: the room's layer of the name it left, made at
// its depth when the room has none; -1 without a name.
int32_t CarriedLayer(int32_t n, const CInstance* instance)
{
    const char* name = size_t(n) < persinstlayernames.size() ? persinstlayernames[size_t(n)] : nullptr;
    if (name == nullptr) return -1;
    CLayer* layer = CLayerManager::GetLayerFromName(Run_Room, name);
    if (layer == nullptr) layer = CLayerManager::AddLayer(Run_Room, CLayerManager::LayerDepthOf(instance->i_depth), name, LAYER_TYPE_ROOM);
    return layer != nullptr ? layer->m_id : -1;
}

void PlaceCarriedInstance(CInstance* instance, int32_t layerId)
{
    // An element of this room that still places the id on another layer gives way.
    if (CLayerInstanceElement** held = Run_Room->m_InstanceElementLookup.Find(instance->i_id))
        if ((*held)->m_pLayer != nullptr && (*held)->m_pLayer->m_id != layerId)
            CLayerManager::RemoveElement(Run_Room, *held, false, false, false);
    // Flag and layer id are set up before AddInstance, so that it does not meet the values of the
    // room the instance came from.
    instance->m_Instflags &= ~INSTFLAG_ON_LAYER;
    instance->m_nLayerID = layerId;
    CLayerManager::AddInstance(Run_Room, instance);
    // On a found layer the instance takes the layer's depth; with -1 no layer is found and it
    // keeps its own.
    if (CLayer* layer = CLayerManager::GetLayerFromID(Run_Room, layerId)) instance->i_depth = float(layer->m_depth);
}

}  // namespace

namespace {

// The room's active instance that already holds the carried instance's id, or null.
CInstance* RoomHolderOf(const CInstance* carried)
{
    // This happens when a persistent instance comes back to the room it was placed in: a newly
    // built room has made its own instance with the same id.
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (i != carried && i->i_id == carried->i_id) return i;
    return nullptr;
}

// The room's instance of the id becomes the carried one and takes its place.
void TakeOver(CInstance* held, CInstance* carried, int32_t layerId)
{
    held->i_depth = carried->i_depth;
    // The old layer element goes before Assign overwrites the instance's layer data.
    if (CLayerInstanceElement** element = Run_Room->m_InstanceElementLookup.Find(held->i_id))
        if ((*element)->m_pInstance != nullptr) CLayerManager::RemoveInstance(Run_Room, (*element)->m_pInstance);
    // The state is copied into the room's instance, which keeps its place in the room's list; the
    // caller then discards the carried one.
    held->Assign(carried, true);
    held->RebuildPhysicsBody(Run_Room);
    // Assign also brought over flags that describe the old room, so these are corrected only after
    // it.
    held->m_Instflags &= ~(INSTFLAG_ON_LAYER | INSTFLAG_UI_SPACE_1 | INSTFLAG_UI_SPACE_2);
    // Makes the creation loop in StartRoom pass over the instance.
    held->m_Instflags |= INSTFLAG_RESTORED;
    held->m_nLayerID = layerId;
    CLayerManager::AddInstance(Run_Room, held);
    if (CLayer* layer = CLayerManager::GetLayerFromID(Run_Room, layerId)) held->i_depth = float(layer->m_depth);
    held->m_Instflags &= ~INSTFLAG_IN_COLLISION_TREE;
}

}  // namespace

void RestorePersistentInstances()
{
    for (int32_t n = 0; n < persnumb && size_t(n) < persinst.size(); ++n) {
        CInstance* instance = persinst[size_t(n)];
        if (instance == nullptr) continue;
        if (CInstance* held = RoomHolderOf(instance)) {
            TakeOver(held, instance, CarriedLayer(n, instance));
            // Dropped from the list, the carried copy would stay in the object set for good.
            instance->RemoveFromObjectTypes();
            RemoveGlobalObject(instance);
            persinst[size_t(n)] = nullptr;
            continue;
        }
        // The link to the object may be missing on a carried instance and is then looked up by
        // object index. If it stays null, the instance joins no object set.
        if (instance->m_pObject == nullptr) instance->m_pObject = g_ObjectHash != nullptr ? g_ObjectHash->FindObject(instance->i_objectindex) : nullptr;
        if ((instance->m_Instflags & INSTFLAG_DEACTIVATED) == 0 && instance->m_pObject != nullptr)
            instance->m_pObject->AddInstance(instance);
        instance->MarkBoxDirty();
        // A deactivated instance goes to the deactivated list, and above it was also left out of
        // its object's set.
        CInstanceList& list = (instance->m_Instflags & INSTFLAG_DEACTIVATED) != 0 ? Run_Room->m_Deactive : Run_Room->m_Active;
        // At the head of the list.
        instance->m_pPrev = nullptr;
        instance->m_pNext = list.m_pFirst;
        if (list.m_pFirst != nullptr) list.m_pFirst->m_pPrev = instance;
        else list.m_pLast = instance;
        list.m_pFirst = instance;
        ++list.m_Count;
        instance->RebuildPhysicsBody(Run_Room);
        CInstance::ms_ID2Instance.Insert(instance->i_id, instance);
        // UI-layer instances keep the layer they are on; the others go to a layer of this room.
        if (!OnUILayer(instance)) PlaceCarriedInstance(instance, CarriedLayer(n, instance));
        // The instance is not in this room's collision tree yet, whatever the old flag says.
        instance->m_Instflags &= ~INSTFLAG_IN_COLLISION_TREE;
        instance->m_Instflags |= INSTFLAG_RESTORED;
        InheritCollisionMark(instance);
        persinst[size_t(n)] = nullptr;
    }
    ClearCarryList();
}

void Run_EndGame()
{
    try {
        UILayers_Destroy();
        // The end events run here while a room still exists. A room that is not persistent is
        // deleted in this call and its slot nulled, so the loop below meets only kept rooms.
        EndRoom(true);
        // The kept persistent rooms are freed with their instances, without clean-up
        // events: the game only lets go of them, and dropped from the list they and their
        // instances (still in the global object set) would never be freed.
        for (CRoom* room : Run_Room_List)
            if (room != nullptr) {
                // Run_Room follows the room being cleared, so code that consults it during the
                // clearing sees the right room.
                Run_Room = room;
                room->ClearAllInstances(false);
                delete room;
            }
        Run_Room_List.clear();
        Run_Room = nullptr;
        // When the extensions fail to finalise, the function ends here and the steps below are not
        // run.
        if (!ExtensionsFinalise()) return;
        GR_Window_Set_Cursor(0);
        Audio_SoundStopAll(true);
        GR_Text_ResetToDefault();
        g_States.Reset();
        CleanCollisions();
        g_EffectsManager.Clean();
        // Pending delayed calls end with the game; the other time sources survive a restart.
        if (g_pSDTimeSourceParent != nullptr) g_pSDTimeSourceParent->Destroy(g_pSDTimeSourceParent);
        // Comes last, when the rooms, effects and delayed calls have let go of their objects.
        DoGenerationalGC(4);
    } catch (const QFTWSException& e) {
        // A script exception raised by the closing events is handled here and does not leave the
        // function.
        QFCatchTWSException(e);
    }
}
