// The animation-curve and sequence chunks (AnimCurve_Load, Sequence_Load) from outside
// bytes. The input is a game data image whose first word is the offset of the ACRV
// body and whose second is that of the SEQN body (0, or an offset outside the image:
// that chunk is left out); the bodies' offsets count from the image's start.
//
// The collector is off, so what the readers make is freed by its owners at the
// finaliser, and a leak shows in the replay; only the track keys, which no keyframe
// frees (one key may sit in several), and the curves embedded in them, which no key
// frees (a script may hold one), are freed here after it. Every accepted chunk must give stores in
// key order and searches and curves that answer.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/gc.h"
#include "core/game_chunk.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence/sequence_chunks.h"
#include "sequence/sequence_manager.h"
#include "support/harness.h"

namespace {

uint32_t Word(const uint8_t* data, size_t size, size_t at)
{
    uint32_t v = 0;
    if (at + 4 <= size) std::memcpy(&v, data + at, 4);
    return v;
}

void ProbeStore(const IKeyframeStore* store, float length)
{
    if (store == nullptr) return;
    for (int32_t i = 1; i < store->getKeyframeCount(); ++i)
        fuzz::Check(store->GetKeyframeBase(i - 1)->m_key < store->GetKeyframeBase(i)->m_key, "keys stand in order");
    for (int mode = 0; mode < 3; ++mode)
        for (float from : {0.0f, 0.5f, length, length * 0.5f}) {
            int first[2], last[2];
            store->GetKeyframeIndexRanges(mode, 1.0f, length, from, length - from, 1.0f, first, last, true, false);
            for (int k = 0; k < 2; ++k)
                fuzz::Check(first[k] >= -1 && first[k] < store->getKeyframeCount() && last[k] >= -1 &&
                                last[k] < store->getKeyframeCount(),
                            "ranges stay inside the store");
            const int at = store->GetKeyframeIndexAtFrame(from, length);
            fuzz::Check(at >= -1 && at < store->getKeyframeCount(), "a frame finds a keyframe of the store");
        }
}

void ProbeCurve(CAnimCurve* curve)
{
    if (curve == nullptr) return;
    for (int32_t c = 0; c < curve->m_numChannels; ++c)
        if (CAnimCurveChannel* ch = curve->m_channels[c])
            for (float x : {-1.0f, 0.0f, 0.3f, 1.0f, NAN}) ch->Evaluate(x);
}

void ProbeTracks(CSequenceBaseTrack* track, float length, int depth)
{
    for (CSequenceBaseTrack* t = track; t != nullptr && depth < 100; t = t->m_next) {
        ProbeStore(t->getKeyframes(), length);
        for (int32_t i = 0; i < t->m_numCurves; ++i) ProbeCurve(t->m_curves[i]);
        ProbeTracks(t->m_subTracks, length, depth + 1);
    }
}

void Probe()
{
    for (int32_t i = 0; i < g_AnimCurveManager.m_maxCurves; ++i) ProbeCurve(g_AnimCurveManager.m_curves[i]);
    std::vector<int32_t> ids;
    Sequence_List(ids);
    for (int32_t id : ids) {
        CSequence* s = g_SequenceManager.GetSequenceFromID(id);
        fuzz::Check(s != nullptr && s->m_id == id, "a listed sequence holds its id");
        ProbeStore(s->m_messageEventKeyframes, s->m_length);
        ProbeStore(s->m_momentKeyframes, s->m_length);
        ProbeTracks(s->m_tracks, s->m_length, 0);
        int32_t count = 0;
        MemoryManager::Free(s->GetObjectIDs(count));
        if (s->m_name != nullptr) fuzz::Check(Sequence_Find(s->m_name) <= id, "a name finds its sequence or an earlier one");
    }
}

void CollectKeys(const IKeyframeStore* store, std::vector<CTrackKeyBase*>& keys)
{
    if (store == nullptr) return;
    for (int32_t i = 0; i < store->getKeyframeCount(); ++i)
        if (const CKeyframeBase* keyframe = store->GetKeyframeBase(i)) {
            const std::vector<CTrackKeyBase*> own = keyframe->Keys();
            keys.insert(keys.end(), own.begin(), own.end());
        }
}

void CollectTrackKeys(CSequenceBaseTrack* track, std::vector<CTrackKeyBase*>& keys, int depth)
{
    for (CSequenceBaseTrack* t = track; t != nullptr && depth < 100; t = t->m_next) {
        CollectKeys(t->getKeyframes(), keys);
        CollectTrackKeys(t->m_subTracks, keys, depth + 1);
    }
}

// Every distinct track key of the loaded sequences, once each.
std::vector<CTrackKeyBase*> LoadedKeys()
{
    std::vector<CTrackKeyBase*> keys;
    std::vector<int32_t> ids;
    Sequence_List(ids);
    for (int32_t id : ids)
        if (CSequence* s = g_SequenceManager.GetSequenceFromID(id)) {
            CollectKeys(s->m_messageEventKeyframes, keys);
            CollectKeys(s->m_momentKeyframes, keys);
            CollectTrackKeys(s->m_tracks, keys, 0);
        }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

}  // namespace

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 8 || size > (1u << 22)) return 0;
    fuzz::QuietRuntime();
    const int32_t collector = g_fGarbageCollection;
    g_fGarbageCollection = 0;
    std::vector<uint8_t> image(data, data + size);
    g_pWADBaseAddress = image.data();
    g_nWADSize = uint32_t(size);
    const uint32_t acrv = Word(data, size, 0), seqn = Word(data, size, 4);
    {
        fuzz::MemoryBudget budget(size * 64);
        bool loaded = true;
        if (acrv >= 8 && acrv < size) {
            const fuzz::MemoryBudget chunkBudget(fuzz::ChunkLength{size - acrv});
            ChunkBudget account("ACRV", size - acrv);
            loaded = AnimCurve_Load(image.data() + acrv, uint32_t(size - acrv), image.data());
        }
        if (seqn >= 8 && seqn < size) {
            const fuzz::MemoryBudget chunkBudget(fuzz::ChunkLength{size - seqn});
            ChunkBudget account("SEQN", size - seqn);
            loaded = Sequence_Load(image.data() + seqn, uint32_t(size - seqn), image.data()) && loaded;
        }
        if (loaded) Probe();
        const std::vector<CTrackKeyBase*> keys = LoadedKeys();
        std::vector<CAnimCurve*> curves;
        for (CTrackKeyBase* key : keys)
            if (auto* curved = dynamic_cast<CCurveTrackKey*>(key); curved != nullptr && curved->m_curve != nullptr)
                curves.push_back(curved->m_curve);
        std::sort(curves.begin(), curves.end());
        curves.erase(std::unique(curves.begin(), curves.end()), curves.end());
        FINALIZE_Sequence_Main();
        for (CTrackKeyBase* key : keys) SequenceObject_Delete(key);
        for (CAnimCurve* curve : curves) SequenceObject_Delete(curve);
        fuzz::Check(g_SequenceManager.m_trackIdMap.m_numUsed == 0, "every track leaves the id map");
    }
    g_pWADBaseAddress = nullptr;
    g_nWADSize = 0;
    g_fGarbageCollection = collector;
    GameData_ClearError();
    return 0;
}
