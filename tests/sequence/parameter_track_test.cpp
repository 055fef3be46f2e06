// Parameter tracks: the rows real tracks sample from plain and curve keyframes and
// the values read from them, against numpy (tests/data/sequence/make_parameter_cases.py);
// colour words, integrals, rebuilds after a change, the channels of audio-effect
// tracks, and the frames of a sprite-frames track.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "audio/audio_bus.h"
#include "audio/audio_effects.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence/sequence_manager.h"
#include "sequence/track_eval.h"
#include "sequence_support.h"
#include "support/output_capture.h"

namespace {

// One track of the generated tables. Each first/count pair is a slice of an array shared by all
// tracks: firstKey 4 with keys 3 means entries 4, 5 and 6 of kParamKeyframes. A wrong pair would
// silently read rows of another track.
struct ParamTrackCase {
    int interpolation;
    float length;
    int firstKey, keys, firstRow, rows, firstHead, heads;
};
// One keyframe of the tables. When curve is true the key also gets the id of the shared curve, in
// addition to its plain value.
struct ParamKeyframe {
    float key, length;
    bool stretch;
    float value;
    bool curve;
};
#include "../data/sequence/parameter_cases.inc"

class ParameterTracks : public SequenceModel {
protected:
    // Builds a curve with a single channel from (x, value) pairs. The curve comes from the
    // manager, so keys can refer to it by m_id. Counts are set before the entries, because
    // SetPoint and SetChannel address them by index.
    CAnimCurve* LinearCurve(const std::vector<std::pair<float, float>>& points)
    {
        CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
        auto* channel = new CAnimCurveChannel();
        channel->SetPointCount(int32_t(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            auto* p = new CCurvePoint();
            p->m_x = points[i].first;
            p->m_value = points[i].second;
            channel->SetPoint(int32_t(i), p);
        }
        curve->SetChannelCount(1);
        curve->SetChannel(0, channel);
        return curve;
    }

    // Adds a keyframe holding one key, for channel 0, and returns that key so the caller can fill
    // in its value or curve. Callers do so before the first getValue, which samples the keys into
    // cached points.
    template <typename Track, typename Key>
    static Key* AddKey(Track* track, float key, float length, bool stretch)
    {
        auto* k = new Key();
        k->m_channel = 0;
        auto* channels = new CHashMap<int, Key*, 0>();
        channels->Insert(0, k);
        // EXPECT is used because a fatal ASSERT returns without a value and does not compile in a
        // function that returns a pointer.
        EXPECT_TRUE(track->m_keyframeStore->AddKeyframe(key, length, stretch, false, channels));
        return k;
    }
};

TEST_F(ParameterTracks, RealTracksSampleAndReadAsNumpyDoes)
{
    std::vector<std::pair<float, float>> points;
    for (const auto& p : kParamCurve) points.emplace_back(p[0], p[1]);
    CAnimCurve* curve = LinearCurve(points);
    for (size_t t = 0; t < std::size(kParamTracks); ++t) {
        const ParamTrackCase& c = kParamTracks[t];
        SCOPED_TRACE(testing::Message() << "track " << t);
        auto* track = new CSequenceRealTrack();
        track->m_interpolation = c.interpolation;
        for (int i = 0; i < c.keys; ++i) {
            const ParamKeyframe& k = kParamKeyframes[c.firstKey + i];
            CRealTrackKey* key = AddKey<CSequenceRealTrack, CRealTrackKey>(track, k.key, k.length, k.stretch);
            key->m_value = k.value;
            if (k.curve) key->m_curveId = curve->m_id;
        }
        // This read is made for its side effect: it fills m_cachedPoints and m_cachedPointCounts,
        // which are inspected next.
        float first = 0.0f;
        ASSERT_TRUE(track->getValue(0, 0.0f, c.length, &first));
        // A different count must stop the test here, or the loop below could index past the cached
        // points.
        ASSERT_EQ(track->m_cachedPointCounts[0], c.rows);
        for (int i = 0; i < c.rows; ++i) {
            // Sampled points must match exactly; a tolerance is allowed only for the values
            // interpolated between them.
            EXPECT_EQ(track->m_cachedPoints[0][i].x, kParamRows[c.firstRow + i][0]) << "point " << i;
            EXPECT_EQ(track->m_cachedPoints[0][i].value, kParamRows[c.firstRow + i][1]) << "point " << i;
        }
        for (int i = 0; i < c.heads; ++i) {
            const float head = kParamHeads[c.firstHead + i][0], want = kParamHeads[c.firstHead + i][1];
            // NAN fails the comparison below if getValue reports success without writing a value.
            float got = NAN;
            ASSERT_TRUE(track->getValue(0, head, c.length, &got));
            // The tolerance grows with the expected size: 1e-5 up to a magnitude of 1, and 2e-3
            // for a value of 200.
            EXPECT_NEAR(got, want, 1e-5f * std::max(1.0f, std::fabs(want))) << "head " << head;
        }
    }
}

TEST_F(ParameterTracks, ColourWordsAndTheirEndPoints)
{
    auto* track = new CSequenceColorTrack();
    track->m_interpolation = 1;
    // From the top byte down the word holds alpha, blue, green and red, so this colour has alpha
    // 0, blue 255, green 128 and red 0.
    AddKey<CSequenceColorTrack, CColorTrackKey>(track, 0.0f, 4.0f, false)->m_colour = 0x00FF8000;
    AddKey<CSequenceColorTrack, CColorTrackKey>(track, 10.0f, 4.0f, false)->m_colour = 0xFF0080FF;
    struct Case {
        float head;
        uint32_t word;
    };
    // Alpha 0 -> 255, red 0 -> 255, green 128 -> 128, blue 255 -> 0; the first
    // keyframe's end point is frame 3, so frame 6.5 is halfway.
    const Case cases[] = {
        {0.0f, 0x00FF8000}, {3.0f, 0x00FF8000}, {6.5f, 0x7F7F807F}, {10.0f, 0xFF0080FF}, {40.0f, 0xFF0080FF},
    };
    for (const Case& c : cases) {
        uint32_t word = 0;
        // At head 6.5 the fraction is (6.5 - 3) / (10 - 3) = 0.5. A byte running between 0 and 255
        // gives 127.5, which is cut to 127, or 0x7F, while green stays 0x80.
        ASSERT_TRUE(track->getValue(0, c.head, 30.0f, &word));
        EXPECT_EQ(word, c.word) << "head " << c.head << std::hex << " got " << word;
    }
    // Values outside 0..1 clamp to whole bytes.
    auto* bright = new CSequenceColorTrack();
    // Curve values are on the 0 to 255 scale: 306 must become 255 and -127.5 must become 0. The
    // single channel drives all four bytes, hence the words of all ones and all zeros.
    CAnimCurve* curve = LinearCurve({{0.0f, 1.2f * 255.0f}, {1.0f, -0.5f * 255.0f}});
    CColorTrackKey* key = AddKey<CSequenceColorTrack, CColorTrackKey>(bright, 0.0f, 10.0f, false);
    key->m_curveId = curve->m_id;
    uint32_t word = 0;
    ASSERT_TRUE(bright->getValue(0, 0.0f, 30.0f, &word));
    EXPECT_EQ(word, 0xFFFFFFFFu);
    ASSERT_TRUE(bright->getValue(0, 10.0f, 30.0f, &word));
    EXPECT_EQ(word, 0u);
}

TEST_F(ParameterTracks, ReadsFollowChangesAndRefuseWhatCannotBeRead)
{
    auto* track = new CSequenceRealTrack();
    float v = 42.0f;
    // A track without keyframes has nothing to read, and getValue says so by returning false.
    EXPECT_FALSE(track->getValue(0, 0.0f, 30.0f, &v));
    CAnimCurve* curve = LinearCurve({{0.0f, 0.0f}, {1.0f, 8.0f}});
    CRealTrackKey* key = AddKey<CSequenceRealTrack, CRealTrackKey>(track, 0.0f, 8.0f, false);
    key->m_curveId = curve->m_id;
    track->m_interpolation = 1;
    // The curve is stretched over the 8 frames of the key, so head 4 is halfway: 0.5 * 8 = 4. Once
    // the end point is raised to 16, the same head gives 8.
    ASSERT_TRUE(track->getValue(0, 4.0f, 30.0f, &v));
    EXPECT_FLOAT_EQ(v, 4.0f);
    curve->m_channels[0]->m_points[1]->m_value = 16.0f;
    // Writing m_value directly tells nobody. The signal is what lets the track know that the
    // points cached by the previous read are out of date.
    curve->m_channels[0]->m_points[1]->SignalChange();
    ASSERT_TRUE(track->getValue(0, 4.0f, 30.0f, &v));
    EXPECT_FLOAT_EQ(v, 8.0f);
    track->AddTag(new TagDisable());
    // The value is reset so the last check can show that a refused read leaves the output
    // untouched.
    v = 42.0f;
    EXPECT_FALSE(track->getValue(0, 4.0f, 30.0f, &v));
    EXPECT_EQ(v, 42.0f);
}

// A keyframe naming a curve that is not there says so on the console and gives no
// points; the keyframes after it are read as usual.
TEST_F(ParameterTracks, AKeyOfAMissingCurveIsReportedAndPassedOver)
{
    auto* track = new CSequenceRealTrack();
    AddKey<CSequenceRealTrack, CRealTrackKey>(track, 0.0f, 4.0f, false)->m_curveId = 999;
    AddKey<CSequenceRealTrack, CRealTrackKey>(track, 10.0f, 4.0f, false)->m_value = 5.0f;
    // The capture must exist before the read, since the message is printed while the points are
    // built. The comparison is exact, so a message printed twice would fail as well.
    OutputCapture console;
    float v = 42.0f;
    ASSERT_TRUE(track->getValue(0, 12.0f, 30.0f, &v));
    EXPECT_FLOAT_EQ(v, 5.0f);
    EXPECT_EQ(OutputCapture::Text(), "Could not find anim curve.\n");
    // The missing curve's keyframe covers frames 0 to 3 and the good one starts at 10, so a point
    // below 10 could only come from the former.
    for (int i = 0; i < track->m_cachedPointCounts[0]; ++i)
        EXPECT_GE(track->m_cachedPoints[0][i].x, 10.0f) << "point " << i << " comes from the missing curve's keyframe";
}

// The collector's thread frees a track that PreFree took out of the registries on the
// main thread; the thread's delete reads none of them, as the main thread may be
// changing them meanwhile. The entry put back here stands for such a change: a delete
// that read the track id map would take it out again.
TEST_F(ParameterTracks, ATrackFreedOnTheCollectorThreadLeavesTheRegistriesAlone)
{
    auto* track = new CSequenceRealTrack();
    track->AddCurve(LinearCurve({{0.0f, 0.0f}, {1.0f, 1.0f}}));
    // The id is copied now because the track is gone once the thread has run.
    const int32_t id = track->m_trackId;
    track->PreFree();
    // Without this check the test would prove little: the entry inserted next has to be the only
    // one under this id.
    ASSERT_EQ(g_SequenceManager.m_trackIdMap.Find(id), nullptr);
    g_SequenceManager.m_trackIdMap.Insert(id, track);
    // Joining at once makes the delete finish before the map is read again, so the test itself has
    // no race.
    std::thread([track] { QFObjectBase::ThreadFree(track, false, nullptr); }).join();
    EXPECT_NE(g_SequenceManager.m_trackIdMap.Find(id), nullptr);
    // The entry now holds a pointer to a freed track. It was compared with null but not followed,
    // and it is removed so that later code cannot find it.
    g_SequenceManager.m_trackIdMap.DeleteCheckKey(id);
}

TEST_F(ParameterTracks, IntegralsOfAChannel)
{
    struct Case {
        int interpolation;
        std::vector<std::pair<float, float>> row;   // plain keyframes of length 0
        float from, to, want;
    };
    // Worked areas: a constant 0.5 over 20 frames is 10, and a reversed range gives 0. On the
    // ramp, 4 to 10 averages 0.7 over 6 frames, or 4.2, and the held value 1 adds 2. With steps, 5
    // frames at 1 and 5 at 3 give 5 + 15.
    const Case cases[] = {
        {1, {{0, 0.5f}}, 10, 30, 10.0f},
        {1, {{0, 0.5f}}, 30, 10, 0.0f},
        {1, {{0, 0}, {10, 1}}, 0, 4, 0.8f},
        {1, {{0, 0}, {10, 1}}, 4, 12, 4.2f + 2.0f},
        {0, {{0, 1}, {10, 3}}, 5, 15, 5.0f + 15.0f},
    };
    for (const Case& c : cases) {
        auto* track = new CSequenceRealTrack();
        track->m_interpolation = c.interpolation;
        for (const auto& [key, value] : c.row) AddKey<CSequenceRealTrack, CRealTrackKey>(track, key, 0.0f, false)->m_value = value;
        float v;
        // The read comes first so that the channel's points are sampled before the integral is
        // asked for.
        ASSERT_TRUE(track->getValue(0, 0.0f, 30.0f, &v));
        // Starting from -1 keeps an unwritten result from passing as the 0 expected for the
        // reversed range.
        float area = -1.0f;
        ASSERT_TRUE(track->calculateAnimDistance(0, c.from, c.to, 0.0f, &area));
        EXPECT_NEAR(area, c.want, 1e-5f) << c.from << ".." << c.to;
    }
}

TEST_F(ParameterTracks, AudioEffectChannelsStartFromTheDefaultStepBypassAndFloorWholeNumbers)
{
    // Keyframes holding keys for some channels only: (frame, channel, value).
    struct Key {
        float at;
        int channel;
        float value;
    };
    const Key keys[] = {{0, 0, 0}, {0, 2, 2}, {10, 0, 1}, {10, 2, 3}, {20, 1, 3}, {30, 1, 5}};
    // Builds a new track for each case, so no cached points carry over between interpolation
    // modes. Keys of the same frame are gathered into one keyframe, mapped by channel; a channel
    // without a key there is simply absent from the map.
    auto build = [&](int builtin, int interpolation) {
        auto* track = new CSequenceAudioEffectTrack();
        track->m_builtinName = builtin;
        track->m_interpolation = interpolation;
        for (float at : {0.0f, 10.0f, 20.0f, 30.0f}) {
            auto* channels = new CHashMap<int, CAudioEffectTrackKey*, 0>();
            for (const Key& k : keys) {
                // Exact comparison of floats works because both sides are the same small whole
                // numbers.
                if (k.at != at) continue;
                auto* key = new CAudioEffectTrackKey();
                key->m_channel = k.channel;
                key->m_value = k.value;
                channels->Insert(k.channel, key);
            }
            EXPECT_TRUE(track->m_keyframeStore->AddKeyframe(at, 1.0f, false, false, channels));
        }
        return track;
    };
    // Bitcrusher: 0 bypass (whole), 1 gain (default 1), 2 factor (whole, default 20).
    // The bus: 0 bypass, 1 gain (default 1).
    struct Case {
        const char* what;
        int builtin, interpolation, channel;
        float head, want;
    };
    // Gain has its first key at frame 20 with value 3, so it runs from the default 1 at frame 0:
    // at head 5 that is 1 + 5/20 * 2 = 1.5. Channel 2 at head 7 is 2.7, floored to 2 for the
    // bitcrusher but kept for the bus.
    const Case cases[] = {
        {"bypass is never interpolated", 35, 1, 0, 5.0f, 0.0f},
        {"bypass at its second point", 35, 1, 0, 10.0f, 1.0f},
        {"a whole-number parameter floored", 35, 1, 2, 7.0f, 2.0f},
        {"past the last point", 35, 1, 2, 15.0f, 3.0f},
        {"a quarter of the way from the default", 35, 1, 1, 5.0f, 1.5f},
        {"between points", 35, 1, 1, 25.0f, 4.0f},
        {"steps: the default before the first point", 35, 0, 1, 5.0f, 1.0f},
        {"steps: the earlier point", 35, 0, 1, 25.0f, 3.0f},
        {"the bus's gain from its default", 34, 1, 1, 5.0f, 1.5f},
        {"a bus channel past its parameters: no rule, not floored", 34, 1, 2, 7.0f, 2.7f},
    };
    for (const Case& c : cases) {
        CSequenceAudioEffectTrack* track = build(c.builtin, c.interpolation);
        // The effect is attached before the first read. The bus rows are read with m_effect left
        // as the constructor set it.
        if (c.builtin != eT_AudioEffect_Bus) track->m_effect = AudioEffectStruct::Create(QFAL_EFFECT_BITCRUSHER, nullptr);
        float v = NAN;
        ASSERT_TRUE(track->getValue(c.channel, c.head, 60.0f, &v)) << c.what;
        EXPECT_FLOAT_EQ(v, c.want) << c.what;
    }
}

TEST_F(ParameterTracks, SpriteFramesTrackValues)
{
    auto* track = new CSequenceSpriteFramesTrack();
    auto add = [&](float key, float length, int image) {
        auto* k = new CSpriteFramesTrackKey();
        k->m_imageIndex = image;
        auto* channels = new CHashMap<int, CSpriteFramesTrackKey*, 0>();
        channels->Insert(0, k);
        track->m_keyframeStore->AddKeyframeCommon(key, length, false, false, channels);
    };
    // This getValue returns the frame itself instead of a success flag, so -1 is the answer for no
    // frame, here because the track is empty.
    EXPECT_EQ(track->getValue(0.0f), -1.0f);
    add(0.0f, 4.0f, 2);
    add(4.0f, 2.0f, 6);
    struct Case {
        float head, frame;
    };
    // A keyframe includes its start and excludes its end: head 4 already reads the second, and
    // head 6 is past it. Head 2 is halfway from image 2 to the next keyframe's 6, giving 4. Head 5
    // is halfway through the last keyframe, which moves on by half an image to 6.5.
    const Case cases[] = {{0.0f, 2.0f}, {2.0f, 4.0f}, {4.0f, 6.0f}, {5.0f, 6.5f}, {6.0f, -1.0f}, {-1.0f, -1.0f}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(track->getValue(c.head), c.frame) << "head " << c.head;
}

}  // namespace
