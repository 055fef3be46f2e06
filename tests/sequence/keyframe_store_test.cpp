// Keyframe stores: ordered insertion, the span and range searches the play head
// makes, the frame lookup, and the change indices that travel up from keys and
// curves. Random stores are checked against a plain scan written from the span rules.
#include <gtest/gtest.h>

#include <cfloat>
#include <initializer_list>
#include <random>
#include <vector>

#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence_support.h"

namespace {

using Store = CKeyFrameStore<CGraphicTrackKey*>;

struct Frame {
    float key, length;
    bool stretch;
};

class KeyframeStores : public SequenceModel {
protected:
    Store* Make(const std::vector<Frame>& frames)
    {
        auto* store = new Store();
        m_stores.push_back(store);
        for (const Frame& f : frames) AddKeyframe<CGraphicTrackKey>(store, f.key, f.length, f.stretch);
        return store;
    }
    // Stores are reached from nothing: with the collector on they go with the rest.
    std::vector<Store*> m_stores;
};

TEST_F(KeyframeStores, InsertionKeepsKeysInOrderAndRefusesARepeatedKey)
{
    Store* s = Make({});
    std::vector<int> capacities;
    for (float key : {5.0f, 1.0f, 3.0f}) {
        EXPECT_TRUE(AddKeyframe<CGraphicTrackKey>(s, key, 1.0f));
        capacities.push_back(s->m_capacity);
    }
    EXPECT_FALSE(AddKeyframe<CGraphicTrackKey>(s, 3.0f, 9.0f));
    ASSERT_EQ(s->getKeyframeCount(), 3);
    EXPECT_EQ(s->Get(0)->m_key, 1.0f);
    EXPECT_EQ(s->Get(1)->m_key, 3.0f);
    EXPECT_EQ(s->Get(1)->m_length, 1.0f);
    EXPECT_EQ(s->Get(2)->m_key, 5.0f);
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 4}));
}

TEST_F(KeyframeStores, RangesOfTheCasesWorkedByHand)
{
    const std::vector<Frame> three = {{0, 0, false}, {5, 1, false}, {10, 0, false}};
    const std::vector<Frame> ends = {{0, 0, false}, {10, 0, false}};
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        int mode;
        float rate, length, from, to, direction;
        bool inclusive, wrapped;
        bool result;
        int first0, last0, first1, last1;
    };
    const Case cases[] = {
        {"nothing starts between 4 and 5", three, 0, 0, 10, 4, 5, 1, false, false, false, -1, -1, -1, -1},
        {"5 starts in 5..6", three, 0, 0, 10, 5, 6, 1, false, false, true, 1, 1, -1, -1},
        {"5 still runs at 6", three, 0, 0, 10, 6, 7, 1, false, false, true, 1, 1, -1, -1},
        {"0 starts in 0..1", three, 0, 0, 10, 0, 1, 1, false, false, true, 0, 0, -1, -1},
        {"backward 6..4", three, 0, 0, 10, 6, 4, -1, false, false, true, 1, 1, -1, -1},
        {"backward 10..0 inclusive, descending", three, 0, 0, 10, 10, 0, -1, true, false, true, 2, 0, -1, -1},
        {"loop over the end, inclusive", ends, 1, 0, 10, 9.5f, 0.5f, 1, true, false, true, 1, 1, 0, 0},
        {"loop over the end", ends, 1, 0, 10, 9.5f, 0.5f, 1, false, false, true, -1, -1, 0, 0},
        {"loop from the end itself", ends, 1, 0, 10, 10, 0.5f, 1, true, false, true, -1, -1, 0, 0},
        {"ping-pong short step is a bounce", ends, 2, 1, 10, 0.3f, 0.7f, 1, true, false, true, -1, -1, 0, 0},
        {"ping-pong rate 0 is one span", ends, 2, 0, 10, 0.3f, 0.7f, 1, true, false, false, -1, -1, -1, -1},
        {"mode 3", three, 3, 0, 10, 0, 10, 1, true, false, false, -1, -1, -1, -1},
        {"mode -1", three, -1, 0, 10, 0, 10, 1, true, false, false, -1, -1, -1, -1},
        {"empty store", {}, 0, 0, 10, 0, 10, 1, true, false, false, -1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store* s = Make(c.frames);
        int first[2] = {7, 7}, last[2] = {7, 7};
        EXPECT_EQ(s->GetKeyframeIndexRanges(c.mode, c.rate, c.length, c.from, c.to, c.direction, first, last,
                                            c.inclusive, c.wrapped),
                  c.result);
        EXPECT_EQ(first[0], c.first0);
        EXPECT_EQ(last[0], c.last0);
        EXPECT_EQ(first[1], c.first1);
        EXPECT_EQ(last[1], c.last1);
    }
}

TEST_F(KeyframeStores, FrameLookupOfTheCasesWorkedByHand)
{
    struct Case {
        std::vector<Frame> frames;
        float frame, length;
        int index;
    };
    const std::vector<Frame> a = {{0, 5, false}, {10, 0, true}};
    const std::vector<Frame> b = {{0, 1, false}, {4, 0, true}, {10, 2, false}};
    const Case cases[] = {
        {a, 4.9f, 20, 0}, {a, 5, 20, -1}, {a, 7, 20, -1}, {a, 1000, 20, 1},
        {b, 7, 20, 1},    {b, 11, 20, 2}, {b, 2, 20, -1}, {b, 12, 20, -1}, {b, 12, 12, 2},
        {{}, 0, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame " << c.frame << " length " << c.length);
        Store* s = Make(c.frames);
        EXPECT_EQ(s->GetKeyframeIndexAtFrame(c.frame, c.length), c.index);
        EXPECT_EQ(s->GetKeyframeAtFrame(c.frame, c.length), c.index < 0 ? nullptr : s->Get(c.index));
    }
}

// The span rules read literally, one keyframe at a time: a keyframe counts when it
// starts within the span, and, if it starts at or before the lower end, only when it
// is the last such keyframe and is still running there.
bool ScanSpan(const std::vector<Frame>& f, float from, float to, float direction, bool inclusive, float end,
              int& first, int& last)
{
    const float lo = std::min(from, to), hi = std::max(from, to);
    const bool forward = direction > 0;
    auto starts = [&](const Frame& k) {
        if (forward) return (inclusive && hi == end) ? k.key <= hi : k.key < hi;
        return k.key <= hi;
    };
    auto running = [&](const Frame& k) {
        const float e = k.key + k.length;
        if (forward) return e >= lo;
        return (inclusive && lo == 0) ? e >= lo : e > lo;
    };
    int lastAtOrBelow = -1;
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].key <= lo) lastAtOrBelow = int(i);
    std::vector<int> hits;
    for (size_t i = 0; i < f.size(); ++i) {
        if (!starts(f[i])) continue;
        if (f[i].key <= lo && !(int(i) == lastAtOrBelow && running(f[i]))) continue;
        hits.push_back(int(i));
    }
    if (hits.empty()) return false;
    first = from > to ? hits.back() : hits.front();
    last = from > to ? hits.front() : hits.back();
    return true;
}

int ScanFrame(const std::vector<Frame>& f, float frame, float length)
{
    for (size_t i = 0; i < f.size(); ++i) {
        float end = f[i].key + f[i].length;
        if (f[i].stretch) end = i + 1 < f.size() ? f[i + 1].key : f[i].key + FLT_MAX;
        if (frame >= f[i].key && frame < end) return int(i);
        if (i + 1 == f.size() && frame == length && end == length) return int(i);
    }
    return -1;
}

TEST_F(KeyframeStores, RandomStoresAgreeWithAPlainScan)
{
    std::mt19937 rng(24105);
    std::uniform_int_distribution<int> count(1, 9), gap(1, 6), coin(0, 3), pos(0, 48);
    for (int round = 0; round < 400; ++round) {
        std::vector<Frame> frames;
        float key = float(pos(rng) % 4);
        const int n = count(rng);
        for (int i = 0; i < n; ++i) {
            const float next = key + float(gap(rng));
            // Keyframes never overlap; some end exactly where the next starts.
            const float length = coin(rng) == 0 ? next - key : float(std::uniform_int_distribution<int>(0, int(next - key))(rng));
            frames.push_back({key, length, coin(rng) == 1});
            key = next;
        }
        Store* s = Make(frames);
        const float length = key;
        for (int probe = 0; probe < 40; ++probe) {
            // Half steps land on and between keys.
            const float from = float(pos(rng)) * 0.5f, to = float(pos(rng)) * 0.5f;
            const float direction = to >= from ? 1.0f : -1.0f;
            const bool inclusive = coin(rng) < 2;
            SCOPED_TRACE(testing::Message() << "round " << round << " from " << from << " to " << to
                                            << " inclusive " << inclusive);
            int f1 = -5, l1 = -5, f2 = -5, l2 = -5;
            const bool got = s->GetKeyframeIndexRange(from, to, f1, l1, direction, inclusive, length);
            const bool want = ScanSpan(frames, from, to, direction, inclusive, length, f2, l2);
            ASSERT_EQ(got, want);
            if (want) {
                EXPECT_EQ(f1, f2);
                EXPECT_EQ(l1, l2);
            }
            EXPECT_EQ(s->GetKeyframeIndexAtFrame(from, length), ScanFrame(frames, from, length));
        }
    }
}

TEST_F(KeyframeStores, ChangesTravelUpOnlyWhenAsked)
{
    auto* point = new CCurvePoint();
    auto* channel = new CAnimCurveChannel();
    channel->SetPointCount(1);
    channel->SetPoint(0, point);
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    curve->SetChannelCount(1);
    curve->SetChannel(0, channel);

    auto* track = new CSequenceRealTrack();
    auto* key = new CRealTrackKey();
    key->m_curveId = curve->m_id;
    auto* channels = new CHashMap<int, CRealTrackKey*, 0>();
    channels->Insert(0, key);
    ASSERT_TRUE(track->m_keyframeStore->AddKeyframe(0.0f, 10.0f, false, false, channels));

    IKeyframeStore* store = track->getKeyframes();
    const int32_t seen = store->m_changeIndex;
    EXPECT_FALSE(store->IsDirty(seen));
    // A change of a real keyframe's curve reaches it, and so does one of the key itself
    // (a script's edit of its value).
    point->m_value = 3.0f;
    point->SignalChange();
    EXPECT_TRUE(store->IsDirty(seen));
    EXPECT_EQ(store->m_changeIndex, curve->m_changeIndex);
    const int32_t curved = store->m_changeIndex;
    EXPECT_FALSE(store->IsDirty(curved));
    key->SignalChange();
    EXPECT_TRUE(store->IsDirty(curved));
    EXPECT_EQ(store->m_changeIndex, key->m_changeIndex);

    // A graphic keyframe follows its keys.
    Store* graphic = Make({});
    auto* gkey = new CGraphicTrackKey();
    AddKeyframe<CGraphicTrackKey>(graphic, 0.0f, 1.0f, false, gkey);
    const int32_t before = graphic->m_changeIndex;
    EXPECT_FALSE(graphic->IsDirty(before));
    gkey->SignalChange();
    EXPECT_TRUE(graphic->IsDirty(before));

    // A new object is dirty below the value it took and clean from it on.
    auto* fresh = new CGraphicTrackKey();
    EXPECT_TRUE(fresh->IsDirty(fresh->m_changeIndex - 1));
    EXPECT_FALSE(fresh->IsDirty(fresh->m_changeIndex));
}

// With the collector off a track deletes its store, and the store its keyframes with
// their channel maps, but a keyframe never its keys: one key may sit in several.
TEST_F(KeyframeStores, WithoutTheCollectorKeyframesLeaveTheirKeys)
{
    g_fGarbageCollection = 0;
    auto* track = new CSequenceGraphicTrack();
    auto* shared = new CGraphicTrackKey();
    shared->m_spriteIndex = 7;
    for (float key : {0.0f, 2.0f, 4.0f}) ASSERT_TRUE(AddKeyframe<CGraphicTrackKey>(track->m_keyframeStore, key, 1.0f, false, shared));
    ASSERT_EQ(track->m_keyframeStore->getKeyframeCount(), 3);
    SequenceObject_Delete(track);
    EXPECT_EQ(shared->m_spriteIndex, 7);
    SequenceObject_Delete(shared);
}

// A key never frees the curve it names: a script may still hold that curve.
TEST_F(KeyframeStores, WithoutTheCollectorADestroyedKeyLeavesItsCurve)
{
    g_fGarbageCollection = 0;
    auto* curve = new CAnimCurve();
    curve->SetChannelCount(2);
    for (CCurveTrackKey* key : std::initializer_list<CCurveTrackKey*>{new CRealTrackKey(), new CColorTrackKey()}) {
        key->m_embeddedCurve = 1;
        key->SetEmbeddedCurve(curve);
        ASSERT_EQ(key->GetCurve(), curve);
        SequenceObject_Delete(key);
        EXPECT_EQ(curve->m_numChannels, 2);
    }
    SequenceObject_Delete(curve);
}

}  // namespace
