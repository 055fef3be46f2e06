// The saved game state and the managed instances' reconciliation (rollback_saved.h).
#include "rollback/rollback_saved.h"

#include <cstring>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "builtins/instances.h"
#include "core/console.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/random.h"
#include "data/buffer.h"
#include "layers/layer_manager.h"
#include "rollback/rollback_inputs.h"
#include "rollback/rollback_managed.h"
#include "rollback/rollback_runtime.h"
#include "rollback/rollback_serial.h"
#include "rollback/rollback_variables.h"
#include "runner/game_step.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/run_main.h"

namespace Rollback {

TWSessionListener twSessionListener;
int64_t last_state_instance_bytes = 0;
int32_t last_state_instance_count = 0;

TWSessionListener* multiplayerGetSessionListener() { return &twSessionListener; }

namespace {

constexpr int kStateHeadBytes = 8 + 4;            // frame and room
constexpr size_t kMinRecordBytes = 194;           // an instance record without path or variables

// The id list beside a state: its ids in saved order; false when its size does not
// match its count.
bool ReadIdList(const unsigned char* ids, int size, std::vector<int32_t>& out, std::string& why)
{
    out.clear();
    if (ids == nullptr) return true;
    int32_t count = -1;
    if (size >= 4) std::memcpy(&count, ids, 4);
    if (count < 0 || int64_t(size) != 4 * (int64_t(count) + 1)) {
        why = "the instance id list's size " + std::to_string(size) + " does not match its count";
        return false;
    }
    out.resize(size_t(count));
    if (count > 0) std::memcpy(out.data(), ids + 4, size_t(count) * 4);
    return true;
}

void WriteRandomState(IBuffer* b)
{
    RndState r;
    GetRndState(r);
    uint32_t words[18];
    std::memcpy(words, r.state, sizeof r.state);
    words[16] = r.index;
    words[17] = uint32_t(r.seed);
    b->Write(words, 4, 18);
}

RndState ReadRandomState(StateReader& in)
{
    RndState r{};
    for (uint32_t& w : r.state) w = in.U32();
    r.index = in.U32();
    r.seed = in.S32();
    return r;
}

// A state's instance part walked in checking mode, as LoadManagedInstances reads it.
bool CheckInstances(StateReader& in, bool withIds, const std::vector<int32_t>& ids, bool applyObjectIndex)
{
    InstanceDeserializingContext check(ids, true);
    // A record is at least 194 bytes of fixed fields.
    const int32_t count = in.Count(kMinRecordBytes, "instance");
    if (!in.Ok()) return false;
    if (withIds && count != int32_t(ids.size())) {
        in.Fail("the state holds " + std::to_string(count) + " instances but its id list " + std::to_string(ids.size()));
        return false;
    }
    for (int32_t i = 0; i < count && in.Ok(); ++i) check.DeserializeInstance(in, nullptr, applyObjectIndex);
    return in.Ok();
}

// Keeps the provisionally-dead count in step when a record revives or buries an instance.
void ReadRecordInto(StateReader& in, InstanceDeserializingContext& context, CInstance* inst, bool applyObjectIndex,
                    bool addToObject = true)
{
    const bool wasDead = (inst->m_Instflags & INSTFLAG_ROLLBACK_DESTROYED) != 0;
    const int playerLocal = PlayerLocalOf(inst);   // this machine's own, which no state holds
    context.DeserializeInstance(in, inst, applyObjectIndex, addToObject);
    RestorePlayerLocal(inst, playerLocal);
    const bool isDead = (inst->m_Instflags & INSTFLAG_ROLLBACK_DESTROYED) != 0;
    if (wasDead && !isDead) --CInstance::ms_provisionallyDeadCount;
    if (!wasDead && isDead) ++CInstance::ms_provisionallyDeadCount;
}

}  // namespace

// ---------------------------------------------------------------- checking

// The whole state is walked before any of it is applied: a record found damaged half way
// through a load would leave the instances before it restored and the rest at another
// frame.
bool CheckGameState(const unsigned char* state, int state_size, const unsigned char* extra, int extra_size,
                    std::string& why)
{
    // A load with a room change pending would stop the program at the assertion (no
    // assertion hook is ever installed); refused, the synchroniser keeps its frame count.
    if (New_Room != ROOM_NONE) {
        why = "a room change is pending (New_Room == -1 does not hold)";
        return false;
    }
    if (state == nullptr || state_size < kStateHeadBytes) {
        why = "the state is shorter than its head";
        return false;
    }
    std::vector<int32_t> ids;
    if (!ReadIdList(extra, extra_size, ids, why)) return false;
    StateReader in(state, size_t(state_size));
    if (in.U64() > uint64_t(INT64_MAX)) {
        why = "the state's frame is past the last frame a game can reach";
        return false;
    }
    const int32_t room = in.S32();
    if (extra == nullptr && !Room_Exists(room)) {
        why = "the state names room " + std::to_string(room) + ", which does not exist";
        return false;
    }
    if (Run_Room == nullptr) {
        why = "no room is running";
        return false;
    }
    CheckInstances(in, extra != nullptr, ids, true);
    in.Bytes(nullptr, size_t(GetInputState().GetSize()));
    in.Bytes(nullptr, kRandomStateBytes);
    if (in.Ok() && in.Left() != 0) in.Fail(std::to_string(in.Left()) + " bytes follow the state's end");
    if (!in.Ok()) {
        why = in.Why();
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- saving

bool SaveManagedInstances(IBuffer* buffer, unsigned char*& ids, int& ids_size, int& count)
{
    const std::vector<CInstance*> managed = CollectManagedInstances();
    count = int(managed.size());
    ids_size = 4 * (count + 1);
    ids = new unsigned char[size_t(ids_size)];
    std::memcpy(ids, &count, 4);
    for (int i = 0; i < count; ++i) std::memcpy(ids + 4 * (i + 1), &managed[size_t(i)]->i_id, 4);
    InstanceSerializingContext context(managed);
    // "player_local" is true on one machine only: kept, no two peers' checksums would
    // agree and a late joiner would take the saving machine's player as its own.
    context.LeaveOut(multiplayerVars.player_object, PlayerLocalSlot());
    buffer->Write(&count, 4, 1);
    for (CInstance* inst : managed) {
        if (!context.SerializeInstance(buffer, inst)) {
            delete[] ids;
            ids = nullptr;
            ids_size = 0;
            return false;
        }
    }
    return true;
}

bool TWSessionListener::save_game_state(unsigned char*& state, int& state_size, unsigned char*& extra,
                                        int& extra_size)
{
    state = extra = nullptr;
    state_size = extra_size = 0;
    IBuffer buffer(128, eBuffer_Format_Grow, 1);
    const uint64_t frame = uint64_t(current_frame);
    const int32_t room = Current_Room;
    buffer.Write(&frame, 8, 1);
    buffer.Write(&room, 4, 1);
    const int32_t before = buffer.m_Tell;
    int count = 0;
    if (!SaveManagedInstances(&buffer, extra, extra_size, count)) return false;
    last_state_instance_bytes = buffer.m_Tell - before;
    last_state_instance_count = count;
    Multiplayer_UpdateStats();
    InputBuffer& input = GetInputState();
    if (input.GetSize() > 0) buffer.Write(input.GetBuffer(), 1, size_t(input.GetSize()));
    WriteRandomState(&buffer);
    state_size = buffer.m_UsedSize;
    state = new unsigned char[size_t(state_size)];
    std::memcpy(state, buffer.m_pData, size_t(state_size));
    return true;
}

// ---------------------------------------------------------------- loading

void RestoreInstanceLayer(CInstance* inst)
{
    if (Run_Room == nullptr || inst->m_nLayerID == -1) return;
    const int32_t restored = inst->m_nLayerID;
    const int32_t holder = CLayerManager::GetLayerIDForInstance(Run_Room, inst->i_id);
    if (holder == -1 || holder == restored) return;
    CLayer* layer = CLayerManager::GetLayerFromID(Run_Room, restored);
    inst->m_nLayerID = holder;
    // A saved layer that no longer exists leaves the instance where it is.
    if (layer != nullptr) CLayerManager::AddInstanceToLayer(Run_Room, layer, inst);
}

CInstance* ResurrectManagedInstance(StateReader& in, InstanceDeserializingContext& context)
{
    CInstance* inst = Run_Room->AddInstance(0.0f, 0.0f, g_DummyObjectIndex);
    if (inst != nullptr) ReadRecordInto(in, context, inst, true);
    return inst;
}

bool LoadManagedInstances(StateReader& in, const unsigned char* ids, int ids_size)
{
    std::vector<int32_t> saved;
    std::string why;
    if (!ReadIdList(ids, ids_size, saved, why)) {
        in.Fail(why);
        return false;
    }
    std::unordered_set<int32_t> kept(saved.begin(), saved.end());
    std::unordered_map<int32_t, CInstance*> remembered;
    std::vector<CInstance*> doomed;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) {
        // An instance marked for removal has had its clean-up event and leaves at the
        // end of the step, keeping the mark whatever record is read into it: the saved
        // record would go with it. Passed over, its record comes back in a new instance.
        if ((i->m_Instflags & INSTFLAG_MANAGED) == 0 || (i->m_Instflags & INSTFLAG_MARKED) != 0) continue;
        if (ids != nullptr && kept.count(i->i_id) != 0) {
            remembered[i->i_id] = i;
            continue;
        }
        const bool awaitingConfirmation =
            (i->m_Instflags & INSTFLAG_ROLLBACK_DESTROYED) != 0 && current_frame >= i->m_DestroyFrame;
        if (!awaitingConfirmation) doomed.push_back(i);
    }
    for (CInstance* i : doomed) {
        if ((i->m_Instflags & INSTFLAG_ROLLBACK_DESTROYED) != 0) {
            i->m_Instflags &= ~INSTFLAG_ROLLBACK_DESTROYED;
            --CInstance::ms_provisionallyDeadCount;
        }
        DoDestroy(i, false, true);
    }

    InstanceDeserializingContext context(saved);
    const int32_t count = in.S32();
    if (!in.Ok()) return false;
    if (ids != nullptr || count == 0) {
        for (int32_t id : saved) {
            auto it = remembered.find(id);
            if (it == remembered.end()) {
                ResurrectManagedInstance(in, context);
            } else {
                ReadRecordInto(in, context, it->second, false);
                RestoreInstanceLayer(it->second);
            }
            if (!in.Ok()) return false;
        }
    } else {
        for (int32_t k = 0; k < count && in.Ok(); ++k) ResurrectManagedInstance(in, context);
    }
    context.PerformPostfix();
    return in.Ok();
}

bool TWSessionListener::load_game_state(unsigned char* state, int state_size, unsigned char* extra, int extra_size)
{
    std::string why;
    if (!CheckGameState(state, state_size, extra, extra_size, why)) {
        dbg_csol->Output("WARNING: Rollback state load refused: %s\n", why.c_str());
        return false;
    }
    StateReader in(state, size_t(state_size));
    current_frame = int64_t(in.U64());
    SetCurrentRollbackFrame(current_frame);
    const int32_t room = in.S32();
    if (extra == nullptr) {
        if (room != Current_Room) SwitchRoom(room);
        if (Run_Room != nullptr) Run_Room->ClearManagedInstances();
    }
    if (Run_Room == nullptr || !LoadManagedInstances(in, extra, extra_size)) {
        dbg_csol->Output("WARNING: Rollback state load failed part of the way through: %s\n", in.Why().c_str());
        return false;
    }
    InputBuffer& input = GetInputState();
    in.Bytes(input.GetBuffer(), size_t(input.GetSize()));
    const RndState random = ReadRandomState(in);
    SetRndState(random);
    return in.Ok();
}

// ---------------------------------------------------------------- detached instances

bool DeserializeInstances(StateReader& in, std::vector<CInstance*>& out)
{
    const int32_t count = in.Count(kMinRecordBytes, "instance");
    InstanceDeserializingContext context({});
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        // Held by the global container until freed: its values are objects of their own.
        CInstance* inst = CInstance::Alloc(0.0f, 0.0f, -1, g_DummyObjectIndex, false);
        AddGlobalObject(inst);
        out.push_back(inst);
        context.DeserializeInstance(in, inst, true, false);
    }
    return in.Ok();
}

void FreeDetachedInstances(std::vector<CInstance*>& instances)
{
    for (CInstance* inst : instances) RemoveGlobalObject(inst);   // the collector frees them
    instances.clear();
}

// ---------------------------------------------------------------- buffers and compression

unsigned char* TWSessionListener::allocate_buffer(unsigned size) { return new unsigned char[size]; }

void TWSessionListener::free_buffer(unsigned char* buffer) { delete[] buffer; }

bool TWSessionListener::compress_game_state(unsigned char* in, unsigned in_size, unsigned char*& out,
                                            unsigned& out_size)
{
    out = nullptr;
    out_size = 0;
    if (in == nullptr || in_size == 0 || in_size > unsigned(INT32_MAX)) return false;
    IBuffer buffer(int(in_size), eBuffer_Format_Fixed, 1);
    if (buffer.m_Size < in_size) return false;
    std::memcpy(buffer.m_pData, in, in_size);
    buffer.m_UsedSize = int32_t(in_size);
    uint32_t length = 0;
    uint8_t* block = buffer.Compress(0, int(in_size), length);
    if (block == nullptr || length == 0) {
        MemoryManager::Free(block);
        return false;
    }
    out = new unsigned char[length];
    std::memcpy(out, block, length);
    out_size = length;
    MemoryManager::Free(block);
    return true;
}

bool TWSessionListener::decompress_game_state(unsigned char* in, unsigned in_size, unsigned char*& out,
                                              unsigned& out_size)
{
    out = nullptr;
    out_size = 0;
    if (in == nullptr || in_size == 0 || in_size > unsigned(INT32_MAX)) return false;
    IBuffer buffer(int(in_size), eBuffer_Format_Fixed, 1);
    if (buffer.m_Size < in_size) return false;
    std::memcpy(buffer.m_pData, in, in_size);
    buffer.m_UsedSize = int32_t(in_size);
    uint32_t length = 0;
    uint8_t* block = buffer.Decompress(length);
    if (block == nullptr || length == 0) {
        MemoryManager::Free(block);
        return false;
    }
    out = new unsigned char[length];
    std::memcpy(out, block, length);
    out_size = length;
    MemoryManager::Free(block);
    return true;
}

}  // namespace Rollback
