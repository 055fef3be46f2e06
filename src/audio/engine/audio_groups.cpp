// Audio groups: the group table, loading on a loader thread, unloading once the
// group's voices have stopped, the load and unload queues the host drains, and
// the group entry points.
//
// Relies on: sound assets and voices (sounds.h), the core's buffers.
// Not done yet: nothing.
#include <algorithm>

#include "audio/engine/al_core.h"
#include "audio/engine/sounds.h"

// Keeps the audio groups in a table by id and moves each through the states 0 unloaded, 1 loading,
// 2 loaded and 3 unloading. StartLoad leaves the preparation of the assets to a loader thread,
// which reports back through one flag; Update turns that flag into state 2 and queues the id for
// the host. UnloadGroup starts the voices stopping, and a later Update frees the buffers once none
// of them is active, then queues the data block so the host can take it back. Group 0 is reported
// as loaded throughout, and Update makes no transitions for it.
CAudioGroupMan g_AudioGroups;
int32_t CAudioGroupMan::s_groupHandleSrc = 0;
CAudioGroup* CAudioGroupMan::s_invalidGroup = nullptr;
const char* const CAudioGroupMan::s_undefinedGroupName = "<undefined>";

namespace {

const char* const kStateNames[] = {"Unloaded", "Loading...", "Loaded", "Unloading..."};

qfal_result_t NoGroup() { return qfal::error::set(QFAL_INVALID_INDEX, "Index did not map to an existing audio group\n"); }

void LogState(int32_t id, qfal_agrp_state_t state)
{
    // The mask keeps the index within the four names whatever value comes in: 3 gives
    // "Unloading..." and 4 would wrap round to "Unloaded".
    qfal::log::_prelog(5, "Audio group %d -> %s\n", id, kStateNames[state & 3]);
}

// Stops the voices of the group's assets at once: their sources read the buffers about to go.
void StopGroupVoices(int32_t group)
{
    for (CNoise* voice : playingsounds) {
        if (!voice->active) continue;
        cAudio_Sound* asset = Audio_GetSound(voice->assetId);
        if (asset && asset->group == group) Audio_StopSoundNoise(voice, true);
    }
}

} // namespace

CAudioGroup::CAudioGroup(int32_t id, const char* name, const char* path)
    : m_id(id), m_name(name ? name : ""), m_path(path ? path : "")
{
}

// Joining comes first because the loader works through this object. A group that still holds a
// data block then stops its voices, frees its buffers and queues the block, in that order, so the
// block reaches the host after the voices and buffers are gone.
CAudioGroup::~CAudioGroup()
{
    m_loader.join();
    if (m_data) {
        StopGroupVoices(m_id);
        FreeBuffers();
        g_AudioGroups.UnloadQueue().push_back(m_data);
        m_data = nullptr;
    }
}

// Setting the current state again does nothing, so one load puts the id on the load queue once.
// Update asks for state 2 after the loader has set its flag, when the thread has nothing left to
// do but return, so the join is short.
void CAudioGroup::SetLoadState(qfal_agrp_state_t state)
{
    if (state == m_state) return;
    m_state = state;
    LogState(m_id, state);
    if (state == 2) {
        m_loader.join();
        g_AudioGroups.LoadQueue().push_back(m_id);
    }
}

// A sound added while the group is loading or loaded is prepared here, since the loader may
// already have passed it by or ended. Null is ignored; an asset added twice is listed twice.
void CAudioGroup::AddSound(cAudio_Sound* asset)
{
    if (!asset) return;
    if (m_state == 1 || m_state == 2) asset->Prepare();
    m_assets.push_back(asset);
}

// Takes out the first matching entry and leaves the asset and its buffer alone. An asset that is
// not listed is no error.
void CAudioGroup::RemoveSound(cAudio_Sound* asset)
{
    auto it = std::find(m_assets.begin(), m_assets.end(), asset);
    if (it != m_assets.end()) m_assets.erase(it);
}

void CAudioGroup::FreeBuffers()
{
    for (cAudio_Sound* asset : m_assets)
        if (asset) asset->FreeALBuffer();
}

void CAudioGroup::LoaderFn(void* arg)
{
    auto* self = static_cast<CAudioGroup*>(arg);
    // The group exists while its loader runs (destroying it joins the loader first), and
    // looking it up here would read the group table while the host erases from it.
    Audio_PrepareGroupAssets(self->m_id);
    // Stored last, after the assets are prepared, because Update takes it as leave to enter state
    // 2 and announce the load.
    self->m_loadDone.store(true);
}

bool CAudioGroup::StartLoad(const void* data)
{
    // The state changes before the thread starts, so AddSound prepares newcomers from here on. The
    // done flag is cleared before the start, or a true left by the previous load would let Update
    // finish this one at once. The join settles an earlier thread before m_loader is used again.
    m_state = 1;
    LogState(m_id, 1);
    m_data = data;
    m_progress.store(0);
    m_loadDone.store(false);
    m_loader.join();
    m_loader.start(LoaderFn, this);
    return true;
}

// ---- manager ------------------------------------------------------------------------------

CAudioGroup*& CAudioGroupMan::GetGroup(int32_t id)
{
    auto it = m_groups.find(id);
    if (it == m_groups.end()) {
        // The result is a reference, so a miss needs something to refer to that outlives the call.
        // The shared slot is cleared on each miss, in case a caller wrote through an earlier
        // reference.
        s_invalidGroup = nullptr;
        return s_invalidGroup;
    }
    return it->second;
}

bool CAudioGroupMan::IsGroupLoaded(int32_t id)
{
    if (id == 0) return true;
    CAudioGroup* group = GetGroup(id);
    return group && group->GetLoadState() == 2;
}

// Ids count up from 0, and the counter moves on after a successful insert. Name and path may be
// null; the constructor stores them as empty strings.
CAudioGroup* CAudioGroupMan::CreateGroup(const char* name, const char* path)
{
    auto* group = new CAudioGroup(s_groupHandleSrc, name, path);
    if (!m_groups.emplace(s_groupHandleSrc, group).second) {
        delete group;
        return s_invalidGroup = nullptr;
    }
    ++s_groupHandleSrc;
    return group;
}

bool CAudioGroupMan::LoadGroup(int32_t id, const void* data)
{
    CAudioGroup* group = GetGroup(id);
    // A load needs an existing group in state 0 with at least one asset, so a group that is still
    // loading or unloading is refused.
    if (!group || group->GetAssets().empty() || group->GetLoadState() != 0) return false;
    return group->StartLoad(data);
}

// Group 0 cannot be unloaded. The state goes to 3 first and the voices are then asked to stop;
// they may run on for a while, so the buffers stay until Update finds them all inactive.
bool CAudioGroupMan::UnloadGroup(int32_t id)
{
    if (id == 0) return false;
    CAudioGroup* group = GetGroup(id);
    if (!group || group->GetLoadState() != 2) return false;
    group->SetLoadState(3);
    QFAL_GroupStopAll(id);
    return true;
}

void CAudioGroupMan::DestroyGroup(int32_t id)
{
    auto it = m_groups.find(id);
    if (it == m_groups.end()) return;
    CAudioGroup* group = it->second;
    // The entry leaves the table before the delete, so a lookup made while the destructor runs
    // cannot find a half-destroyed group.
    m_groups.erase(it);
    delete group;
}

void CAudioGroupMan::DestroyAll()
{
    // DestroyGroup erases from the table, which would break a loop running over it, so the ids are
    // copied first. Sorting fixes the order of destruction.
    std::vector<int32_t> ids;
    for (auto& entry : m_groups) ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids) DestroyGroup(id);
}

void CAudioGroupMan::Update()
{
    // With sorted ids, groups that finish in the same pass enter the queues in ascending order.
    std::vector<int32_t> ids;
    for (auto& entry : m_groups) ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    for (int32_t id : ids) {
        CAudioGroup* group = m_groups[id];
        group->UpdateGain();
        if (id == 0) continue;
        if (group->GetLoadState() == 1 && group->LoadDone()) {
            group->SetLoadState(2);
        } else if (group->GetLoadState() == 3 && Audio_AllGroupSoundsStopped(id)) {
            // The buffers go before the block is queued, and the pointer is read before ClearData
            // drops it. State 0 comes last; from then on LoadGroup accepts the group again.
            group->FreeBuffers();
            m_unloadQueue.push_back(group->GetData());
            group->ClearData();
            group->SetLoadState(0);
        }
    }
}

// A voice that was asked to stop but is still active counts as playing, which holds an unload back
// until it has ended.
bool Audio_AllGroupSoundsStopped(int32_t group)
{
    for (CNoise* voice : playingsounds) {
        if (!voice->active) continue;
        cAudio_Sound* asset = Audio_GetSound(voice->assetId);
        if (asset && asset->group == group) return false;
    }
    return true;
}

// ---- entry points ------------------------------------------------------------------------------

qfal_result_t QFAL_GroupCreate(const char* name, const char* path, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    CAudioGroup* group = g_AudioGroups.CreateGroup(name, path);
    if (!group) return qfal::error::set(QFAL_FAILED, "Failed to create audio group\n");
    // Sounds already registered under this group number are collected here, since there was no
    // group object to add them to before.
    for (cAudio_Sound* asset : g_Sounds)
        if (asset && asset->group == group->GetId()) group->AddSound(asset);
    *out = group->GetId();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupDestroy(int32_t id)
{
    if (!g_AudioGroups.GetGroup(id)) return NoGroup();
    g_AudioGroups.DestroyGroup(id);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupLoad(int32_t id, const void* data)
{
    if (!g_AudioGroups.LoadGroup(id, data)) return qfal::error::set(QFAL_INVALID_STATE, "Failed to load audio group\n");
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupUnload(int32_t id)
{
    if (!g_AudioGroups.UnloadGroup(id)) return qfal::error::set(QFAL_INVALID_STATE, "Failed to unload audio group\n");
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupGetLoadState(int32_t id, qfal_agrp_state_t* out)
{
    if (!out) return qfal::error::null_argument();
    CAudioGroup* group = g_AudioGroups.GetGroup(id);
    if (!group) return NoGroup();
    *out = group->GetLoadState();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupGetLoadProgress(int32_t id, double* out)
{
    if (!out) return qfal::error::null_argument();
    CAudioGroup* group = g_AudioGroups.GetGroup(id);
    // An unknown id reads as 0.0 with success, not as an error.
    if (id == 0 || (group && group->GetLoadState() == 2)) *out = 100.0;
    else if (group && group->GetLoadState() == 1) *out = group->GetLoadProgress();
    else *out = 0.0;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupGetName(int32_t id, const char** out)
{
    if (!out) return qfal::error::null_argument();
    CAudioGroup* group = g_AudioGroups.GetGroup(id);
    *out = group ? group->GetName().c_str() : CAudioGroupMan::s_undefinedGroupName;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupGetPath(int32_t id, const char** out)
{
    if (!out) return qfal::error::null_argument();
    CAudioGroup* group = g_AudioGroups.GetGroup(id);
    *out = group ? group->GetPath().c_str() : CAudioGroupMan::s_undefinedGroupName;
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupGetCount(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    *out = static_cast<int32_t>(g_AudioGroups.Count());
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupGetNumAssets(int32_t id, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    CAudioGroup* group = g_AudioGroups.GetGroup(id);
    if (!group) return NoGroup();
    *out = static_cast<int32_t>(group->GetAssets().size());
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupGetAssetIds(int32_t id, int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    if (!g_AudioGroups.GetGroup(id)) return QFAL_SUCCESS;
    int32_t n = 0;
    // No count is written and no capacity is checked, so out needs room for one id for each asset
    // of the group. An id is the asset's index in g_Sounds.
    for (size_t i = 0; i < g_Sounds.size(); ++i)
        if (g_Sounds[i] && g_Sounds[i]->group == id) out[n++] = static_cast<int32_t>(i);
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupSetGain(int32_t id, float gain, int32_t milliseconds)
{
    CAudioGroup* group = g_AudioGroups.GetGroup(id);
    if (!group) return NoGroup();
    // Negative arguments are raised to zero: a gain of -0.5 over -20 ms arrives as 0.0 over 0 ms.
    group->SetGain(std::max(gain, 0.0f), std::max(milliseconds, 0));
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupGetGain(int32_t id, float* out)
{
    if (!out) return qfal::error::null_argument();
    CAudioGroup* group = g_AudioGroups.GetGroup(id);
    if (!group) return NoGroup();
    *out = group->GetGain();
    return QFAL_SUCCESS;
}

// Passes false where StopGroupVoices passes true, so the voices need not end at once. An id that
// matches no asset stops nothing and still succeeds.
qfal_result_t QFAL_GroupStopAll(int32_t id)
{
    for (CNoise* voice : playingsounds) {
        if (!voice->active) continue;
        cAudio_Sound* asset = Audio_GetSound(voice->assetId);
        if (asset && asset->group == id) Audio_StopSoundNoise(voice, false);
    }
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupPopLoadQueue(int32_t* out)
{
    if (!out) return qfal::error::null_argument();
    auto& queue = g_AudioGroups.LoadQueue();
    // QFAL_EMPTY tells the host that the queue is drained. Ids come out in the order in which the
    // loads were completed.
    if (queue.empty()) return QFAL_EMPTY;
    *out = queue.front();
    queue.pop_front();
    return QFAL_SUCCESS;
}

qfal_result_t QFAL_GroupPopUnloadQueue(const void** out)
{
    if (!out) return qfal::error::null_argument();
    auto& queue = g_AudioGroups.UnloadQueue();
    if (queue.empty()) return QFAL_EMPTY;
    const void* block = queue.front();
    queue.pop_front();
    if (!block) return QFAL_EMPTY;
    *out = block;
    return QFAL_SUCCESS;
}
