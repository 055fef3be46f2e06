// Track evaluation: local matrices against numpy's float32 products
// (tests/data/sequence/make_track_matrices.py), and the evaluation of parameter
// sub-tracks into a TrackEval with its evaluated and held masks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sequence/anim_curve.h"
#include "sequence/track_eval.h"
#include "sequence_support.h"
#include "support/output_capture.h"

namespace {

#include "../data/sequence/track_decompositions.inc"
#include "../data/sequence/track_matrices.inc"

// Treats (x, y) as the row vector (x, y, 0, 1), so the translation is read from elements 12 and
// 13. x and y are copies, so ox and oy may be the caller's own input variables.
void Apply(const qfMatrix& m, float x, float y, float& ox, float& oy)
{
    ox = x * m.m[0] + y * m.m[4] + m.m[12];
    oy = x * m.m[1] + y * m.m[5] + m.m[13];
}

TEST(TrackMatrices, LocalMatricesMatchNumpy)
{
    // Each row holds the seven arguments in c[0] to c[6], then the sixteen expected elements from
    // c[7] on. The tolerance is absolute up to magnitude 1 and relative beyond it: an expected 500
    // may be off by 0.01.
    for (const auto& c : kTrackMatrices) {
        qfMatrix m = qfMatrix::Identity();
        MultiplyTrackMatrix(m, c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m.m[i], c[7 + i], 2e-5f * std::max(1.0f, std::fabs(c[7 + i])))
                << "element " << i << " of (" << c[0] << ", " << c[1] << ") rotation " << c[4];
    }
    // The two cases worked by hand: (1, 1) -> (5, 7) and (2, 1) -> (7, 7); a quarter
    // turn takes (1, 0) to (0, -1).
    qfMatrix m = qfMatrix::Identity();
    // Position (5, 7), scale 2, no rotation, origin (1, 1). The origin is taken off before scaling
    // and the position added last, so (2, 1) becomes (1, 0), then (2, 0), then (7, 7), while the
    // origin itself lands on the position.
    MultiplyTrackMatrix(m, 5, 7, 2, 2, 0, 1, 1);
    float x, y;
    Apply(m, 1, 1, x, y);
    EXPECT_FLOAT_EQ(x, 5.0f);
    EXPECT_FLOAT_EQ(y, 7.0f);
    Apply(m, 2, 1, x, y);
    EXPECT_FLOAT_EQ(x, 7.0f);
    EXPECT_FLOAT_EQ(y, 7.0f);
    // The call multiplies onto what m already holds, so the scale and offset of the first case
    // have to be cleared.
    m = qfMatrix::Identity();
    MultiplyTrackMatrix(m, 0, 0, 1, 1, 90, 0, 0);
    Apply(m, 1, 0, x, y);
    EXPECT_NEAR(x, 0.0f, 1e-6f);
    EXPECT_NEAR(y, -1.0f, 1e-6f);
}

TEST(TrackMatrices, WorldMatricesDecomposeAsNumpyDoes)
{
    // The first case is an element mirrored in x with no rotation anywhere: -360, -1, 1.
    for (const auto& c : kTrackDecompositions) {
        // A row is the matrix in c[0] to c[15], the rotation passed in as c[16], then the expected
        // angle, x scale and y scale. The angle gets a wider, absolute tolerance; the scales use
        // the relative one.
        qfMatrix m;
        for (int i = 0; i < 16; ++i) m.m[i] = c[i];
        float angle, xs, ys;
        DecomposeTrackMatrix(m, c[16], angle, xs, ys);
        EXPECT_NEAR(angle, c[17], 2e-3f) << "rotation " << c[16];
        EXPECT_NEAR(xs, c[18], 1e-5f * std::max(1.0f, std::fabs(c[18])));
        EXPECT_NEAR(ys, c[19], 1e-5f * std::max(1.0f, std::fabs(c[19])));
    }
}

class TrackEvaluation : public SequenceModel {
protected:
    // A parameter sub-track of parent: built-in number, evaluation flag, one plain
    // keyframe at 0 whose channels hold values (a colour track: the word in values[0]).
    CSequenceBaseTrack* Sub(CSequenceBaseTrack* parent, int type, int builtin, bool flagged,
                            const std::vector<float>& values, uint32_t colour = 0)
    {
        // The type passed here decides which cast below is valid, so the two must stay in step.
        // Types other than real and colour get no keyframe, whatever values holds.
        CSequenceBaseTrack* t = Sequence_NewTrack(type);
        t->m_builtinName = builtin;
        t->m_isCreationTrack = flagged;
        if (type == eSTT_Real && !values.empty()) {
            auto* channels = new CHashMap<int, CRealTrackKey*, 0>();
            for (size_t i = 0; i < values.size(); ++i) {
                auto* k = new CRealTrackKey();
                k->m_channel = int(i);
                k->m_value = values[i];
                channels->Insert(int(i), k);
            }
            // The keyframe spans 0 to 100, which covers the heads these tests evaluate at, so each
            // channel gives a constant value.
            static_cast<CSequenceRealTrack*>(t)->m_keyframeStore->AddKeyframe(0, 100, false, false, channels);
        } else if (type == eSTT_Color && !values.empty()) {
            // For a colour track values just has to be non-empty to ask for a keyframe; the word
            // stored comes from colour.
            auto* channels = new CHashMap<int, CColorTrackKey*, 0>();
            auto* k = new CColorTrackKey();
            k->m_channel = 0;
            k->m_colour = colour;
            channels->Insert(0, k);
            static_cast<CSequenceColorTrack*>(t)->m_keyframeStore->AddKeyframe(0, 100, false, false, channels);
        }
        // Passing true appends, so sub-tracks keep the order of the Sub calls. The tests on which
        // sub-track wins depend on that.
        parent->AddTrack(t, true);
        return t;
    }
};

TEST_F(TrackEvaluation, SubTracksWriteTheirParameters)
{
    auto* g = new CSequenceGraphicTrack();
    Sub(g, eSTT_Real, eT_Position, false, {3, 4});
    Sub(g, eSTT_Real, eT_Position, false, {30, 40});   // the later one wins
    Sub(g, eSTT_Real, eT_Scale, false, {2, 0.5f});
    Sub(g, eSTT_Real, eT_Origin, false, {8, 9});
    Sub(g, eSTT_Real, eT_ParagraphSpacing, false, {6});
    Sub(g, eSTT_Color, eT_BlendMultiply, false, {1}, 0x80FF0000u);
    Sub(g, eSTT_Color, eT_BlendAdd, false, {});         // no keyframes: stays 0
    Sub(g, eSTT_Bool, eT_Gain, false, {});              // gain wants a real track
    Sub(g, eSTT_Color, eT_TextEffect_ShadowColour, false, {1}, 0x40112233u);
    TrackEval e;
    // A value no sub-track supplies, so a write from the mistyped gain track would show.
    e.gain = 0.25f;
    g->EvaluateTrack(5.0f, 100.0f, e, 0xFFFFFFFFu);
    EXPECT_EQ(e.x, 30.0f);
    EXPECT_EQ(e.y, 40.0f);
    EXPECT_EQ(e.xScale, 2.0f);
    EXPECT_EQ(e.yScale, 0.5f);
    EXPECT_EQ(e.xOrigin, 8.0f);
    EXPECT_EQ(e.yOrigin, 9.0f);
    EXPECT_EQ(e.paragraphSpacing, 6.0f);
    EXPECT_EQ(e.textEffects->thickness, 0.0f);
    // The bytes of 0x80FF0000 fill the array from the lowest up: 00, 00, FF, 80 give 0, 0, 1 and
    // 128/255.
    EXPECT_EQ(e.colourMultiply[0], 0.0f);
    EXPECT_EQ(e.colourMultiply[1], 0.0f);
    EXPECT_EQ(e.colourMultiply[2], 1.0f);
    EXPECT_EQ(e.colourMultiply[3], float(128.0 / 255.0));
    EXPECT_EQ(e.colourAdd[3], 0.0f);
    EXPECT_EQ(e.gain, 0.25f);
    EXPECT_EQ(e.textEffects->shadowColour, 0x40112233u);
    EXPECT_EQ(e.textEffects->shadowAlpha, float(0x40) / 255.0f);
    // The shifts are done in 64 bits because parameter numbers go above 31. Blend add has its bit
    // although it had no keyframes, the two position tracks share one, and the mistyped gain has
    // none.
    const uint64_t want = (uint64_t(1) << eT_Position) | (uint64_t(1) << eT_Scale) | (uint64_t(1) << eT_Origin) |
                          (uint64_t(1) << eT_ParagraphSpacing) | (uint64_t(1) << eT_BlendMultiply) |
                          (uint64_t(1) << eT_BlendAdd) | (uint64_t(1) << eT_TextEffect_ShadowColour);
    EXPECT_EQ(e.evaluatedMask, want);

    // A track without sub-tracks clears only the origin, the mask and the flags.
    auto* bare = new CSequenceGraphicTrack();
    // e is reused with its earlier results, and the flags are filled first, so what gets cleared
    // can be told from what is left, such as x at 30.
    e.valueFlags = 0xFF;
    bare->EvaluateTrack(5.0f, 100.0f, e, 0xFFFFFFFFu);
    EXPECT_EQ(e.xOrigin, 0.0f);
    EXPECT_EQ(e.evaluatedMask, 0u);
    EXPECT_EQ(e.valueFlags, 0);
    EXPECT_EQ(e.x, 30.0f);
}

// An audio-bus sub-track needs an audio track above it: without a parent it reports and
// is skipped; under a track of another kind it has no bus to drive. Either way the
// sub-tracks after it are still evaluated.
TEST_F(TrackEvaluation, ABusSubTrackWithoutAnAudioTrackAboveIsSkipped)
{
    const struct {
        const char* what;
        bool detached;
        const char* report;
    } rows[] = {
        {"no parent", true, "Error: eT_AudioEffect_Bus sequence track has NULL parent"},
        {"under a graphic track", false, ""},
    };
    ErrorCapture errors;
    ShownErrors shown;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto* g = new CSequenceGraphicTrack();
        // The bus goes in ahead of the position track, so x and y arrive only if evaluation
        // carries on past it.
        CSequenceBaseTrack* bus = Sub(g, eSTT_AudioEffect, eT_AudioEffect_Bus, false, {});
        Sub(g, eSTT_Real, eT_Position, false, {3, 4});
        // Just the back pointer is cleared. The bus stays in g's list, so the evaluation still
        // reaches it.
        if (row.detached) bus->m_parent = nullptr;
        TrackEval e;
        const std::string report = errors.During([&] { g->EvaluateTrack(5.0f, 100.0f, e, 0xFFFFFFFFu); });
        // A row with a report wants that text somewhere in the output; a row without one wants no
        // output at all.
        EXPECT_TRUE(*row.report != '\0' ? report.find(row.report) != std::string::npos : report.empty()) << report;
        EXPECT_EQ(e.x, 3.0f);
        EXPECT_EQ(e.y, 4.0f);
        EXPECT_EQ(e.evaluatedMask, uint64_t(1) << eT_Position);
        EXPECT_EQ(static_cast<CSequenceAudioEffectTrack*>(bus)->m_effect, nullptr);
        // Restores the link so that the list and its entry agree again once the row is done.
        bus->m_parent = g;
    }
}

TEST_F(TrackEvaluation, FlaggedSubTracksAreHeldOnceApplied)
{
    struct Case {
        const char* what;
        std::vector<std::pair<bool, float>> subs;     // flagged, value of a "gain" sub-track
        int builtin;
        std::vector<float> firstThenSecond;           // the parameter after each of two evaluations
    };
    // Every value grows by 100 between the evaluations. The held gain stays 0.5 instead of
    // becoming 100.5. The unflagged rotation is written again as 110, and the flagged one, by then
    // 199, is skipped both times. The shadow offset follows to 107 despite its flag.
    const Case cases[] = {
        {"a flagged gain is applied once and held", {{true, 0.5f}}, eT_Gain, {0.5f, 0.5f}},
        {"a flagged rotation after an unflagged one is skipped", {{false, 10}, {true, 99}}, eT_Rotation, {10, 110}},
        {"numbers above 31 are never held", {{true, 7}}, eT_TextEffect_ShadowOffset, {7, 107}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* g = new CSequenceGraphicTrack();
        std::vector<CSequenceBaseTrack*> subs;
        for (const auto& [flagged, value] : c.subs) subs.push_back(Sub(g, eSTT_Real, c.builtin, flagged, {value}));
        TrackEval e;
        // Captures e by reference, so the same reader serves after both evaluations.
        auto read = [&] {
            return c.builtin == eT_Gain ? e.gain : c.builtin == eT_Rotation ? e.rotation : e.textEffects->shadowOffsetX;
        };
        g->EvaluateTrack(1.0f, 100.0f, e, 0xFFFFFFFFu);
        EXPECT_EQ(read(), c.firstThenSecond[0]);
        // Change the values behind the sub-tracks: a held parameter keeps the first one.
        for (CSequenceBaseTrack* s : subs)
            static_cast<CSequenceRealTrack*>(s)->m_keyframeStore->Get(0)->FirstKey()->m_value += 100.0f;
        // The sub-tracks cache what they evaluate. Without dropping that, an old value could come
        // from the cache and pass for a held one.
        for (CSequenceBaseTrack* s : subs) static_cast<CSequenceParameterTrack*>(s)->FreeCache();
        // The same e must be passed again, since what was held is recorded in it.
        g->EvaluateTrack(2.0f, 100.0f, e, 0xFFFFFFFFu);
        EXPECT_EQ(read(), c.firstThenSecond[1]);
    }
}

TEST_F(TrackEvaluation, ImageSpeedMeasuresTheDistanceIntoTheKeyframe)
{
    auto* g = new CSequenceGraphicTrack();
    auto* keys = new CHashMap<int, CGraphicTrackKey*, 0>();
    keys->Insert(0, new CGraphicTrackKey());
    // The graphic keyframe covers 10 to 20, while the speed sub-track covers 0 to 100. At 14 the
    // distance is (14 - 10) * 0.5 = 2.
    g->m_keyframeStore->AddKeyframeCommon(10.0f, 10.0f, false, false, keys);
    Sub(g, eSTT_Real, eT_ImageSpeed, false, {0.5f});
    TrackEval e;
    g->EvaluateTrack(14.0f, 100.0f, e, 0xFFFFFFFFu);
    EXPECT_EQ(e.imageSpeed, 0.5f);
    EXPECT_EQ(e.valueFlags & eTEF_ImageSpeedSet, eTEF_ImageSpeedSet);
    EXPECT_FLOAT_EQ(e.animDistance, 2.0f);
    // Head 40 is past the graphic keyframe but still inside the speed's, so the -1 comes from
    // having no graphic keyframe there, and it replaces the 2 left in e.
    g->EvaluateTrack(40.0f, 100.0f, e, 0xFFFFFFFFu);
    EXPECT_EQ(e.animDistance, -1.0f);
}

}  // namespace
