// Sequence instances and the walk's stack (sequence_instance.h).
#include "sequence/sequence_instance.h"

#include <cstring>

#include "core/gc.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_type.h"
#include "core/run_state.h"
#include "sequence/sequence_audio.h"
#include "sequence/sequence_particles.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_properties.h"

// Keeps track of what a playing sequence uses outside itself: object instances, sound emitters
// with their voices, and particle systems. The setup walks push each track, keyframe, key and
// nested sequence on the shared g_SeqStack, and the path on it is the key of a record, so one
// track key reached through two nested sequences has two records. Pushes and pops must balance,
// and a record is found only while the stack holds the path it was added under. The maps own
// copies of their paths; lookups borrow the stack's array. The pause, stop and clean-up methods
// then work from the records.
CSeqStack g_SeqStack;

CSeqStack::~CSeqStack() { MemoryManager::Free(m_items); }

void CSeqStack::Push(const void* item)
{
    // The capacity doubles: 1, 2, 4, 8. Growing may move the array, so a borrowed snapshot must
    // not be kept across a Push.
    if (m_count >= m_capacity) {
        m_capacity = m_capacity == 0 ? 1 : m_capacity * 2;
        m_items = static_cast<uint64_t*>(
            MemoryManager::ReAlloc(m_items, sizeof(uint64_t) * size_t(m_capacity), __FILE__, __LINE__, false));
    }
    m_items[m_count++] = uint64_t(reinterpret_cast<uintptr_t>(item));
}

// The caller owns the copied items until a map takes them over. An empty stack and a failed copy
// both give a count of 0; AddRecord tells them apart by comparing with the stack's count.
CSeqStackSnapshot CSeqStackSnapshot::Take()
{
    CSeqStackSnapshot copy;
    if (g_SeqStack.m_count <= 0) return copy;
    const size_t bytes = sizeof(uint64_t) * size_t(g_SeqStack.m_count);
    copy.m_items = static_cast<uint64_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, false));
    if (copy.m_items == nullptr) return copy;     // out of memory (reported): no copy
    std::memcpy(copy.m_items, g_SeqStack.m_items, bytes);
    copy.m_count = g_SeqStack.m_count;
    return copy;
}

// Costs no allocation, but shares the stack's own array: use it for one lookup at once, and never
// free it or store it in a map.
CSeqStackSnapshot CSeqStackSnapshot::Borrow()
{
    CSeqStackSnapshot view;
    view.m_count = g_SeqStack.m_count;
    view.m_items = g_SeqStack.m_items;
    return view;
}

void CSeqStackSnapshot::FreeItems()
{
    MemoryManager::Free(m_items);
    m_items = nullptr;
    m_count = 0;
}

uint32_t CHashMapCalculateHash(const CSeqStackSnapshot& key)
{
    uint32_t h = 0;
    for (int32_t k = 0; k < key.m_count; ++k) {
        // Only the low 32 bits of an item count. The shift depends on the position, so the order
        // of a path matters: item 0 has s = 7 and is shifted right by 7 and left by 24. Item 24
        // has s = 31 and a left shift of 0, item 25 has s = 0 and a left shift of 31, so both
        // shifts stay within 0 to 31.
        const uint32_t w = uint32_t(key.m_items[k]);
        const uint32_t s = uint32_t(k + 7) % 32u;
        h ^= (w >> s) | (w << (31u - s));         // 31 - s, not 32 - s: the stored hashes rely on it
    }
    return h;
}

bool CHashMapCompareKeys(const CSeqStackSnapshot& a, const CSeqStackSnapshot& b)
{
    if (a.m_count != b.m_count) return false;
    // An empty path may have no array, so memcmp is kept from it. Items are addresses: paths are
    // equal only when they run through the very same objects.
    return a.m_count == 0 || std::memcmp(a.m_items, b.m_items, sizeof(uint64_t) * size_t(a.m_count)) == 0;
}

namespace {

// A replaced or deleted record gives back its key's items.
template <typename Map>
void FreeRecordKey(CSeqStackSnapshot* key, typename Map::Element*)
{
    // Only the key is freed; the instance, voice or particle system the record names is left
    // alone.
    key->FreeItems();
}

// Calls f on every record in slot order. The slot and the array are read afresh each
// time, so a call that adds records (a script run by a create or destroy event) never
// leaves the walk on a freed array; f must not use its record after such a call.
template <typename Map, typename F>
void ForEachRecord(Map& map, F f)
{
    // A hash of 0 marks a free slot.
    for (int32_t i = 0; i < map.m_curSize; ++i)
        if (map.m_elements[i].hash != 0) f(map.m_elements[i].v);
}

// Empties a map and frees its keys.
template <typename Map>
void DropRecords(Map& map)
{
    // FreeItems clears each key in place, so no key still points at a freed array when Clear runs.
    // Whatever the records name must have been released before, as their ids are lost here.
    for (int32_t i = 0; i < map.m_curSize; ++i)
        if (map.m_elements[i].hash != 0) map.m_elements[i].k.FreeItems();
    map.Clear();
}

// The record of the path on the walk's stack. Keys are compared for every map: two paths
// whose hashes are alike would otherwise share an instance, a voice or a particle system.
template <typename Map>
auto* FindRecord(Map& map)
{
    return map.Find(CSeqStackSnapshot::Borrow());
}

// Records the value under a copy of the walk's stack; nothing when no copy could be made.
template <typename Map, typename V>
void AddRecord(Map& map, const V& value)
{
    // The map takes over the copied key, so it is not freed here. If the copy fails on a path of 3
    // items, its count is 0, not 3, and nothing is added; the value would otherwise land under the
    // empty path.
    const CSeqStackSnapshot key = CSeqStackSnapshot::Take();
    if (key.m_count == g_SeqStack.m_count) map.Insert(key, value);
}

}  // namespace

CSequenceInstance::CSequenceInstance()
{
    m_kind = OBJECT_KIND_SEQUENCE_INSTANCE;
    JS_SequenceInstanceObjectConstructor(this);
    // Covers single records that are replaced or deleted; emptying a whole map goes through
    // DropRecords.
    m_audioRecords.m_deleteCallback = FreeRecordKey<decltype(m_audioRecords)>;
    m_instanceRecords.m_deleteCallback = FreeRecordKey<decltype(m_instanceRecords)>;
    m_particleRecords.m_deleteCallback = FreeRecordKey<decltype(m_particleRecords)>;
}

// Deletes a node and everything below and after it (the collector off).
static void DeleteNodes(TrackEvalNode* node)
{
    // The next pointer is read before its node is deleted. Siblings are handled by the loop and
    // only children by recursion, so a long chain does not deepen the call stack.
    while (node != nullptr) {
        TrackEvalNode* next = node->m_next;
        DeleteNodes(node->m_firstChild);
        delete node;
        node = next;
    }
}

// With the collector on, the nodes are left to it. Dropping the records stops and destroys
// nothing: voices are ended by PreFree, instances and particle systems by their own clean-up
// methods, which have to run earlier.
CSequenceInstance::~CSequenceInstance()
{
    // The whole tree goes: the child nodes would otherwise be reclaimed by nothing.
    if (!g_fGarbageCollection) DeleteNodes(m_activeTracks);
    m_activeTracks = nullptr;
    DropRecords(m_audioRecords);
    DropRecords(m_instanceRecords);
    DropRecords(m_particleRecords);
}

void CSequenceInstance::PreFree()
{
    StopAllSounds();
    QFObjectBase::PreFree();
}

// Reports the node tree, the sequence and the recorded instances as in use. CInstance::Find is
// used and not LiveInstance, so an instance already marked for removal is still reported while it
// can be found.
bool CSequenceInstance::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    if (m_activeTracks != nullptr) AddGCRefObj(m_activeTracks, false, this);
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(m_sequence)) AddGCRefObj(s, false, this);
    ForEachRecord(m_instanceRecords, [&](const CSeqTrackInstanceInfo& r) {
        if (CInstance* i = r.instanceId >= 0 ? CInstance::Find(r.instanceId) : nullptr) AddGCRefObj(i, false, this);
    });
    return true;
}

namespace {

// The instance with that id unless it is gone or on its way out.
CInstance* LiveInstance(int32_t id)
{
    CInstance* i = id >= 0 ? CInstance::Find(id) : nullptr;
    return i != nullptr && !(i->m_Instflags & INSTFLAG_MARKED) ? i : nullptr;
}

}  // namespace

CSeqTrackInstanceInfo* CSequenceInstance::FindInstanceRecord() { return FindRecord(m_instanceRecords); }

// Visits the keys of a track chain, its sub-tracks and nested sequences. A filter of -3 or the
// key's own object replaces the record and only notes the replacement: below 10000 it is an object
// to create in a later pass, otherwise the id of an existing instance. Other keys get their
// missing instance created. For example, filter 5 and replacement 7 on a key with object 5 record
// object 7 and no instance; a later call whose filter does not match creates object 7.
void CSequenceInstance::SetupInstances(CSequenceBaseTrack* track, int32_t objectFilter, int32_t replacement,
                                       int32_t layerID)
{
    // Without a layer (-1) the instance is made at depth 0. The collector is told that this object
    // now refers to it.
    auto create = [&](int32_t object) -> int32_t {
        // Playback reports nothing: a key naming no object simply makes no instance.
        if (!Object_Exists(object)) return -1;
        CInstance* made = layerID != -1 ? InstanceCreateLayer(object, 0.0f, 0.0f, layerID, this, nullptr)
                                        : InstanceCreateDepth(object, 0.0f, 0.0f, 0, this, nullptr);
        if (made == nullptr) return -1;
        DeterminePotentialRoot(this, made);
        return made->i_id;
    };
    for (CSequenceBaseTrack* t = track; t != nullptr; t = t->m_next) {
        // The track stays on the stack during its keyframes and sub-tracks, as it is part of the
        // path of each.
        g_SeqStack.Push(t);
        IKeyframeStore* store = t->m_type == eSTT_Sequence || t->m_type == eSTT_Instance ? t->getKeyframes() : nullptr;
        for (int k = 0; store != nullptr && k < store->getKeyframeCount(); ++k) {
            CKeyframeBase* keyframe = store->GetKeyframeBase(k);
            g_SeqStack.Push(keyframe);
            for (CTrackKeyBase* base : keyframe->Keys()) {
                if (t->m_type == eSTT_Sequence) {
                    auto* key = static_cast<CSequenceTrackKey*>(base);
                    // Skipped before the push, so this continue needs no Pop.
                    if (key->m_sequenceId == -1) continue;
                    g_SeqStack.Push(key);
                    if (CSequence* nested = g_SequenceManager.GetSequenceFromID(key->m_sequenceId)) {
                        // The nested sequence is part of the path as well, so a key that is
                        // pointed at another sequence leads to new records.
                        g_SeqStack.Push(nested);
                        SetupInstances(nested->m_tracks, objectFilter, replacement, layerID);
                        g_SeqStack.Pop();
                    }
                    g_SeqStack.Pop();
                    continue;
                }
                auto* key = static_cast<CInstanceTrackKey*>(base);
                if (key->m_objectIndex == -1) continue;
                g_SeqStack.Push(key);
                // Records are read before any event runs: a script the event runs may add
                // records and move the map's elements.
                CSeqTrackInstanceInfo* record = FindInstanceRecord();
                if (objectFilter == -3 || objectFilter == key->m_objectIndex) {
                    if (record != nullptr) {
                        // Copied out because deleting the record makes the pointer useless. The
                        // record goes before the instance does, so scripts run by the destroy
                        // event no longer find it. An instance that is not owned is left alive.
                        const bool owned = record->owned;
                        CInstance* old = LiveInstance(record->instanceId);
                        m_instanceRecords.DeleteCheckKey(CSeqStackSnapshot::Borrow());
                        if (owned && old != nullptr) InstanceDestroy(old);
                    }
                    // owned stays false for an id handed in, which keeps CleanUpInstances from
                    // destroying that instance.
                    CSeqTrackInstanceInfo made{key, -1, -1, false};
                    if (replacement < 10000) {
                        made.objectIndex = replacement;
                        made.owned = true;
                    } else {
                        made.instanceId = replacement;
                    }
                    AddRecord(m_instanceRecords, made);
                } else if (record != nullptr) {
                    // An object is noted but has no instance yet. If creation fails the id stays
                    // -1 and the next call tries again.
                    if (record->objectIndex != -1 && record->instanceId == -1) {
                        const int32_t id = create(record->objectIndex);
                        // Looked up anew, since the scripts run by create may have moved the map's
                        // elements; the path on the stack is still the same.
                        if (CSeqTrackInstanceInfo* again = FindInstanceRecord()) again->instanceId = id;
                    }
                } else {
                    // Recorded even when create gave -1. As no object is noted in the record,
                    // later calls then do not try this key again.
                    const int32_t id = create(key->m_objectIndex);
                    AddRecord(m_instanceRecords, CSeqTrackInstanceInfo{key, -1, id, true});
                }
                g_SeqStack.Pop();
            }
            g_SeqStack.Pop();
        }
        if (t->m_subTracks != nullptr) SetupInstances(t->m_subTracks, objectFilter, replacement, layerID);
        g_SeqStack.Pop();
    }
}

void CSequenceInstance::SetInstanceInSequenceStatus(bool inSequence)
{
    ForEachRecord(m_instanceRecords, [&](const CSeqTrackInstanceInfo& r) {
        CInstance* i = LiveInstance(r.instanceId);
        if (i == nullptr) return;
        if (inSequence) {
            i->m_Instflags |= INSTFLAG_IN_SEQUENCE;
            i->m_pSequenceInstance = this;
            // The instance now points back at this object, which the collector has to hear about;
            // clearing the pointer needs no such report.
            DeterminePotentialRoot(i, this);
        } else {
            i->m_Instflags &= ~uint32_t(INSTFLAG_IN_SEQUENCE);
            i->m_pSequenceInstance = nullptr;
        }
    });
}

// Detaches the live instances and destroys the owned ones, while the records stay. One with object
// 7 and an instance ends with object 7 and -1, from which the next SetupInstances makes object 7
// again.
void CSequenceInstance::CleanUpInstances()
{
    ForEachRecord(m_instanceRecords, [&](CSeqTrackInstanceInfo& r) {
        CInstance* i = LiveInstance(r.instanceId);
        if (i == nullptr) return;
        i->m_Instflags &= ~uint32_t(INSTFLAG_IN_SEQUENCE);
        i->m_pSequenceInstance = nullptr;
        r.instanceId = -1;
        if (r.owned) InstanceDestroy(i);          // last: its destroy event may move the records
    });
}

CSeqTrackAudioInfo* CSequenceInstance::FindAudioRecord() { return FindRecord(m_audioRecords); }

// Walks the tracks as SetupInstances does and gives each path to a sound key one emitter. Paths
// that have a record are passed over, so repeated calls add only what is new.
void CSequenceInstance::SetupAudioEmitters(CSequenceBaseTrack* track)
{
    for (CSequenceBaseTrack* t = track; t != nullptr; t = t->m_next) {
        g_SeqStack.Push(t);
        IKeyframeStore* store = t->m_type == eSTT_Sequence || t->m_type == eSTT_Audio ? t->getKeyframes() : nullptr;
        for (int k = 0; store != nullptr && k < store->getKeyframeCount(); ++k) {
            CKeyframeBase* keyframe = store->GetKeyframeBase(k);
            g_SeqStack.Push(keyframe);
            for (CTrackKeyBase* base : keyframe->Keys()) {
                if (t->m_type == eSTT_Sequence) {
                    auto* key = static_cast<CSequenceTrackKey*>(base);
                    if (key->m_sequenceId == -1) continue;
                    g_SeqStack.Push(key);
                    if (CSequence* nested = g_SequenceManager.GetSequenceFromID(key->m_sequenceId)) {
                        g_SeqStack.Push(nested);
                        SetupAudioEmitters(nested->m_tracks);
                        g_SeqStack.Pop();
                    }
                    g_SeqStack.Pop();
                    continue;
                }
                auto* key = static_cast<CAudioTrackKey*>(base);
                if (key->m_soundIndex == -1) continue;
                g_SeqStack.Push(key);
                if (FindAudioRecord() == nullptr) {
                    const int32_t emitter = g_SequenceAudio.emitterCreate();
                    // Without an emitter no record is added, so the next call tries this key
                    // again.
                    if (g_SequenceAudio.emitterExists(emitter)) AddRecord(m_audioRecords, CSeqTrackAudioInfo{-1, 1, emitter});
                }
                g_SeqStack.Pop();
            }
            g_SeqStack.Pop();
        }
        // A clip mask sets up the chains from its mask and from its subject first.
        if (t->m_type == eSTT_ClipMask) {
            // The walk over all sub-tracks below meets these keys again under the same paths and
            // finds their records, so no second emitter is made.
            for (int32_t kind : {eSTT_ClipMask_Mask, eSTT_ClipMask_Subject}) {
                CSequenceBaseTrack* first = t->m_subTracks;
                while (first != nullptr && first->m_type != kind) first = first->m_next;
                if (first != nullptr) SetupAudioEmitters(first);
            }
        }
        if (t->m_subTracks != nullptr) SetupAudioEmitters(t->m_subTracks);
        g_SeqStack.Pop();
    }
}

void CSequenceInstance::CleanupAudioEmitters()
{
    ForEachRecord(m_audioRecords, [](CSeqTrackAudioInfo& r) {
        if (!g_SequenceAudio.emitterExists(r.emitter)) return;
        if (r.voice != -1) g_SequenceAudio.soundStop(r.voice);
        g_SequenceAudio.emitterFree(r.emitter);
        // Both ids are cleared so that no later pass acts on numbers that are no longer this
        // sequence's.
        r.voice = r.emitter = -1;
    });
}

void CSequenceInstance::StopAllSounds()
{
    ForEachRecord(m_audioRecords, [](const CSeqTrackAudioInfo& r) {
        if (r.voice != -1) g_SequenceAudio.soundStop(r.voice);
        if (g_SequenceAudio.emitterExists(r.emitter)) g_SequenceAudio.emitterFree(r.emitter);
    });
    // Drops the records only after the loop has used their ids. A further call finds none and does
    // nothing, and SetupAudioEmitters can start afresh.
    DropRecords(m_audioRecords);
}

void CSequenceInstance::StopAllSoundsAndKeepEmitters()
{
    SequenceAudioCalls& audio = g_SequenceAudio;
    ForEachRecord(m_audioRecords, [&](CSeqTrackAudioInfo& r) {
        if (r.voice != -1) audio.soundStop(r.voice);
        // Clearing the id keeps Pause, Play and a later stop from touching the ended voice.
        r.voice = -1;
        // The emitters stay; those on a track's bus go back to the main bus.
        if (!audio.emitterExists(r.emitter)) return;
        AudioBusStruct* bus = audio.emitterGetBus(r.emitter);
        if (bus != nullptr && bus != audio.mainBus()) audio.busClearEmitters(bus);
    });
}

// Besides its voices, the sequence loses room-wide events while m_paused is set, because
// ForEachPlaying skips it. Its instances are detached too.
void CSequenceInstance::Pause()
{
    if (m_paused) return;
    m_paused = true;
    ForEachRecord(m_audioRecords, [](const CSeqTrackAudioInfo& r) {
        if (r.voice != -1 && !g_SequenceAudio.soundIsPaused(r.voice)) g_SequenceAudio.soundPause(r.voice);
    });
    SetInstanceInSequenceStatus(false);
}

// Resumes each recorded voice that is paused at this moment. The instances' status is not touched
// here; SetInstanceInSequenceStatus sets it.
void CSequenceInstance::Play()
{
    if (!m_paused) return;
    m_paused = false;
    ForEachRecord(m_audioRecords, [](const CSeqTrackAudioInfo& r) {
        if (r.voice != -1 && g_SequenceAudio.soundIsPaused(r.voice)) g_SequenceAudio.soundResume(r.voice);
    });
}

// A new record starts with system -1, meaning none yet. The second lookup fetches its address in
// the map and gives null when the path could not be copied. Do not keep the pointer once another
// record may have been added.
CSeqTrackParticleInfo* CSequenceInstance::FindParticleRecord(bool add)
{
    CSeqTrackParticleInfo* found = FindRecord(m_particleRecords);
    if (found != nullptr || !add) return found;
    AddRecord(m_particleRecords, CSeqTrackParticleInfo{nullptr, -1});
    return FindRecord(m_particleRecords);
}

void CSequenceInstance::CleanUpParticles()
{
    // The systems go first, because dropping the records only forgets their ids.
    ForEachRecord(m_particleRecords, [](const CSeqTrackParticleInfo& r) {
        if (r.system != -1) g_SequenceParticles.destroy(r.system);
    });
    DropRecords(m_particleRecords);
}
