// Sequence instances and the walk's stack (sequence_instance.h).
#include "sequence/sequence_instance.h"

#include <algorithm>

#include "core/gc.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_type.h"
#include "core/run_state.h"
#include "sequence/sequence_audio.h"
#include "sequence/sequence_particles.h"
#include "sequence/sequence_manager.h"
#include "sequence/sequence_properties.h"

CSeqStack g_SeqStack;

CSeqStack::~CSeqStack() { MemoryManager::Free(m_items); }

void CSeqStack::Push(const void* item)
{
    if (m_count >= m_capacity) {
        m_capacity = m_capacity == 0 ? 1 : m_capacity * 2;
        m_items = static_cast<uint64_t*>(
            MemoryManager::ReAlloc(m_items, sizeof(uint64_t) * size_t(m_capacity), __FILE__, __LINE__, false));
    }
    m_items[m_count++] = uint64_t(reinterpret_cast<uintptr_t>(item));
}

CSequenceInstance::CSequenceInstance()
{
    m_kind = OBJECT_KIND_SEQUENCE_INSTANCE;
    SequenceObject_Setup(this, eSC_Instance);
}

// Deletes a node and everything below and after it (the collector off).
static void DeleteNodes(TrackEvalNode* node)
{
    while (node != nullptr) {
        TrackEvalNode* next = node->m_next;
        DeleteNodes(node->m_firstChild);
        delete node;
        node = next;
    }
}

CSequenceInstance::~CSequenceInstance()
{
    // The whole tree goes: the child nodes would otherwise be reclaimed by nothing.
    if (!g_fGarbageCollection) DeleteNodes(m_activeTracks);
    m_activeTracks = nullptr;
}

void CSequenceInstance::PreFree()
{
    StopAllSounds();
    QFObjectBase::PreFree();
}

bool CSequenceInstance::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    if (m_activeTracks != nullptr) AddGCRefObj(m_activeTracks, false, this);
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(m_sequence)) AddGCRefObj(s, false, this);
    for (const CSeqTrackInstanceInfo& r : m_instanceRecords)
        if (CInstance* i = r.instanceId >= 0 ? CInstance::Find(r.instanceId) : nullptr) AddGCRefObj(i, false, this);
    return true;
}

namespace {

// The instance with that id unless it is gone or on its way out.
CInstance* LiveInstance(int32_t id)
{
    CInstance* i = id >= 0 ? CInstance::Find(id) : nullptr;
    return i != nullptr && !(i->m_Instflags & INSTFLAG_MARKED) ? i : nullptr;
}

std::vector<uint64_t> StackSnapshot() { return {g_SeqStack.m_items, g_SeqStack.m_items + g_SeqStack.m_count}; }

}  // namespace

CSeqTrackInstanceInfo* CSequenceInstance::FindInstanceRecord()
{
    const int n = g_SeqStack.m_count;
    for (CSeqTrackInstanceInfo& r : m_instanceRecords)
        if (int(r.path.size()) == n && std::equal(r.path.begin(), r.path.end(), g_SeqStack.m_items)) return &r;
    return nullptr;
}

void CSequenceInstance::SetupInstances(CSequenceBaseTrack* track, int32_t objectFilter, int32_t replacement,
                                       int32_t layerID)
{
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
        g_SeqStack.Push(t);
        IKeyframeStore* store = t->m_type == eSTT_Sequence || t->m_type == eSTT_Instance ? t->getKeyframes() : nullptr;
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
                        SetupInstances(nested->m_tracks, objectFilter, replacement, layerID);
                        g_SeqStack.Pop();
                    }
                    g_SeqStack.Pop();
                    continue;
                }
                auto* key = static_cast<CInstanceTrackKey*>(base);
                if (key->m_objectIndex == -1) continue;
                g_SeqStack.Push(key);
                CSeqTrackInstanceInfo* record = FindInstanceRecord();
                if (objectFilter == -3 || objectFilter == key->m_objectIndex) {
                    if (record != nullptr) {
                        CInstance* old = LiveInstance(record->instanceId);
                        if (record->owned && old != nullptr) InstanceDestroy(old);
                        m_instanceRecords.erase(m_instanceRecords.begin() + (record - m_instanceRecords.data()));
                    }
                    CSeqTrackInstanceInfo made{StackSnapshot(), key, -1, -1, false};
                    if (replacement < 10000) {
                        made.objectIndex = replacement;
                        made.owned = true;
                    } else {
                        made.instanceId = replacement;
                    }
                    m_instanceRecords.push_back(std::move(made));
                } else if (record != nullptr) {
                    if (record->objectIndex != -1 && record->instanceId == -1)
                        record->instanceId = create(record->objectIndex);
                } else {
                    const int32_t id = create(key->m_objectIndex);
                    m_instanceRecords.push_back({StackSnapshot(), key, -1, id, true});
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
    for (const CSeqTrackInstanceInfo& r : m_instanceRecords) {
        CInstance* i = LiveInstance(r.instanceId);
        if (i == nullptr) continue;
        if (inSequence) {
            i->m_Instflags |= INSTFLAG_IN_SEQUENCE;
            i->m_pSequenceInstance = this;
            DeterminePotentialRoot(i, this);
        } else {
            i->m_Instflags &= ~uint32_t(INSTFLAG_IN_SEQUENCE);
            i->m_pSequenceInstance = nullptr;
        }
    }
}

void CSequenceInstance::CleanUpInstances()
{
    for (CSeqTrackInstanceInfo& r : m_instanceRecords) {
        CInstance* i = LiveInstance(r.instanceId);
        if (i == nullptr) continue;
        i->m_Instflags &= ~uint32_t(INSTFLAG_IN_SEQUENCE);
        i->m_pSequenceInstance = nullptr;
        if (r.owned) InstanceDestroy(i);
        r.instanceId = -1;
    }
}

// Whole paths are compared, so two keys whose paths hash alike never share a voice.
CSeqTrackAudioInfo* CSequenceInstance::FindAudioRecord()
{
    const int n = g_SeqStack.m_count;
    for (CSeqTrackAudioInfo& r : m_audioRecords)
        if (int(r.path.size()) == n && std::equal(r.path.begin(), r.path.end(), g_SeqStack.m_items)) return &r;
    return nullptr;
}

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
                    if (g_SequenceAudio.emitterExists(emitter)) m_audioRecords.push_back({StackSnapshot(), -1, 1, emitter});
                }
                g_SeqStack.Pop();
            }
            g_SeqStack.Pop();
        }
        // A clip mask sets up the chains from its mask and from its subject first.
        if (t->m_type == eSTT_ClipMask) {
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
    for (CSeqTrackAudioInfo& r : m_audioRecords) {
        if (!g_SequenceAudio.emitterExists(r.emitter)) continue;
        if (r.voice != -1) g_SequenceAudio.soundStop(r.voice);
        g_SequenceAudio.emitterFree(r.emitter);
        r.voice = r.emitter = -1;
    }
}

void CSequenceInstance::StopAllSounds()
{
    for (CSeqTrackAudioInfo& r : m_audioRecords) {
        if (r.voice != -1) g_SequenceAudio.soundStop(r.voice);
        if (g_SequenceAudio.emitterExists(r.emitter)) g_SequenceAudio.emitterFree(r.emitter);
    }
    m_audioRecords.clear();
    m_audioRecords.shrink_to_fit();
}

void CSequenceInstance::StopAllSoundsAndKeepEmitters()
{
    SequenceAudioCalls& audio = g_SequenceAudio;
    for (CSeqTrackAudioInfo& r : m_audioRecords) {
        if (r.voice != -1) audio.soundStop(r.voice);
        r.voice = -1;
        // The emitters stay; those on a track's bus go back to the main bus.
        if (!audio.emitterExists(r.emitter)) continue;
        AudioBusStruct* bus = audio.emitterGetBus(r.emitter);
        if (bus != nullptr && bus != audio.mainBus()) audio.busClearEmitters(bus);
    }
}

void CSequenceInstance::Pause()
{
    if (m_paused) return;
    m_paused = true;
    for (const CSeqTrackAudioInfo& r : m_audioRecords)
        if (r.voice != -1 && !g_SequenceAudio.soundIsPaused(r.voice)) g_SequenceAudio.soundPause(r.voice);
    SetInstanceInSequenceStatus(false);
}

void CSequenceInstance::Play()
{
    if (!m_paused) return;
    m_paused = false;
    for (const CSeqTrackAudioInfo& r : m_audioRecords)
        if (r.voice != -1 && g_SequenceAudio.soundIsPaused(r.voice)) g_SequenceAudio.soundResume(r.voice);
}

CSeqTrackParticleInfo* CSequenceInstance::FindParticleRecord(bool add)
{
    const int n = g_SeqStack.m_count;
    for (CSeqTrackParticleInfo& r : m_particleRecords)
        if (int(r.path.size()) == n && std::equal(r.path.begin(), r.path.end(), g_SeqStack.m_items)) return &r;
    if (!add) return nullptr;
    m_particleRecords.push_back({StackSnapshot(), nullptr, -1});
    return &m_particleRecords.back();
}

void CSequenceInstance::CleanUpParticles()
{
    for (const CSeqTrackParticleInfo& r : m_particleRecords)
        if (r.system != -1) g_SequenceParticles.destroy(r.system);
    m_particleRecords.clear();
    m_particleRecords.shrink_to_fit();
}
