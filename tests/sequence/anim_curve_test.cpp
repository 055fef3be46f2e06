// Animation curves: the cached points of Bezier and smooth channels against
// bezier-js and curve-interpolator (tests/data/sequence/make_curve_cases.js), the
// sizes of the caches, evaluation along the polyline, the rebuild after a change, and
// the curve registry.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "sequence/anim_curve.h"
#include "sequence/sequence_chunks.h"
#include "sequence_support.h"
#include "support/output_capture.h"

namespace {

// first and count select a run of consecutive kCurvePoints rows, so the channels can share one
// flat table.
struct CurveChannelCase {
    int type, iterations, first, count;
};
// index is a position in the channel's cached points, not in its control points, and channel is
// the row in kCurveChannels.
struct CurveReference {
    int channel, index;
    float x, value;
};
#include "../data/sequence/curve_cases.inc"

// Builds channels straight from point lists, without going through the curve registry, so a test
// can choose type, iterations and handles freely.
class AnimCurves : public SequenceModel {
protected:
    // A channel (not registered) with points {x, value, in-x, in-value, out-x, out-value}.
    CAnimCurveChannel* Channel(int type, int iterations, const std::vector<std::vector<float>>& points)
    {
        auto* c = new CAnimCurveChannel();
        c->m_type = type;
        c->m_iterations = iterations;
        // The slots have to exist before SetPoint fills them by index below.
        c->SetPointCount(int32_t(points.size()));
        for (size_t i = 0; i < points.size(); ++i) {
            auto* p = new CCurvePoint();
            const std::vector<float>& v = points[i];
            p->m_x = v[0];
            p->m_value = v[1];
            // Two-element points, as the evaluation cases use, leave the handles as the
            // CCurvePoint constructor set them; only full rows of six write them.
            if (v.size() == 6) {
                p->m_inX = v[2], p->m_inValue = v[3], p->m_outX = v[4], p->m_outValue = v[5];
            }
            c->SetPoint(int32_t(i), p);
        }
        return c;
    }
};

TEST_F(AnimCurves, CachedPointsLieOnTheReferenceCurves)
{
    // All channels are built before anything is checked, because the reference loop further down
    // finds them by their row number.
    std::vector<CAnimCurveChannel*> channels;
    for (const CurveChannelCase& c : kCurveChannels) {
        std::vector<std::vector<float>> points;
        // Copies the six floats of a row, so the handles are set too.
        for (int i = 0; i < c.count; ++i) points.emplace_back(kCurvePoints[c.first + i], kCurvePoints[c.first + i] + 6);
        channels.push_back(Channel(c.type, c.iterations, points));
    }
    for (size_t i = 0; i < channels.size(); ++i) {
        const CurveChannelCase& c = kCurveChannels[i];
        int32_t n = 0;
        const CCachedPoint* cached = channels[i]->GetCachedPoints(n);
        // A Bezier segment takes twice as many samples as a smooth one, and the last point adds
        // one. Three points at 16 iterations give 2 * 2 * 16 + 1 = 65 for Bezier and 2 * 16 + 1 =
        // 33 for smooth.
        const int want = c.type == eAnimCurveType_Bezier ? (c.count - 1) * 2 * c.iterations + 1
                                                         : (c.count - 1) * c.iterations + 1;
        SCOPED_TRACE(testing::Message() << "channel " << i);
        ASSERT_EQ(n, want);
        // The first sample of the curve is its first point (up to the rounding of the
        // value's scaling), the last is its last point.
        const float first = kCurvePoints[c.first][1];
        EXPECT_EQ(cached[0].x, kCurvePoints[c.first][0]);
        EXPECT_NEAR(cached[0].value, first, 1e-5f * std::max(1.0f, std::fabs(first)) * 4.0f);
        EXPECT_EQ(cached[n - 1].x, kCurvePoints[c.first + c.count - 1][0]);
        EXPECT_EQ(cached[n - 1].value, kCurvePoints[c.first + c.count - 1][1]);
    }
    for (const CurveReference& r : kCurveReferences) {
        int32_t n = 0;
        const CCachedPoint* cached = channels[size_t(r.channel)]->GetCachedPoints(n);
        // Stops the test before a reference beyond the cache is read.
        ASSERT_LT(r.index, n);
        // The distance covers x and value together, so a sample at the right height but the wrong
        // place along the curve fails too.
        const double d = std::hypot(double(cached[r.index].x) - r.x, double(cached[r.index].value) - r.value);
        // Values of tens of units carry float rounding of their own size.
        const double scale = std::max(1.0, std::fabs(double(r.value)));
        // The tolerance is relative only above a value of 1: at 50 a distance of just under 0.005
        // passes, at 0.3 just under 0.0001.
        EXPECT_LT(d / scale, 1e-4) << "channel " << r.channel << " point " << r.index << " got (" << cached[r.index].x
                                   << ", " << cached[r.index].value << ") want (" << r.x << ", " << r.value << ")";
    }
}

TEST_F(AnimCurves, EvaluationFollowsThePolyline)
{
    struct Case {
        const char* what;
        int type, iterations;
        std::vector<std::vector<float>> points;
        float x, value;
    };
    // Inputs are first limited to 0..1, then the nearest segment is extended to reach them. From
    // (0.2, 1) to (0.6, 3) the slope is 5, so x = 0 gives 1 - 0.2 * 5 = 0 and x = 1 gives 3 + 0.4
    // * 5 = 5. A segment of zero width has no slope and gives its first point's value.
    const Case cases[] = {
        {"linear inside", 0, 16, {{0, 0}, {1, 10}}, 0.25f, 2.5f},
        {"clamped below", 0, 16, {{0, 0}, {1, 10}}, -1.0f, 0.0f},
        {"clamped above", 0, 16, {{0, 0}, {1, 10}}, 2.0f, 10.0f},
        {"first segment extended", 0, 16, {{0.2f, 1}, {0.6f, 3}}, 0.0f, 0.0f},
        {"last segment extended", 0, 16, {{0.2f, 1}, {0.6f, 3}}, 1.0f, 5.0f},
        {"one x twice", 0, 16, {{0.5f, 1}, {0.5f, 2}}, 0.9f, 1.0f},
        {"type 7 samples linearly", 7, 16, {{0, 0}, {1, 4}}, 0.5f, 2.0f},
        {"smooth without iterations keeps the last point", 1, -3, {{0, 0}, {1, 4}}, 0.2f, 4.0f},
        {"bezier without iterations keeps the last point", 2, 0, {{0, 0}, {1, 4}}, 0.2f, 4.0f},
        {"smooth with one point caches nothing", 1, 16, {{0.5f, 3}}, 0.2f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAnimCurveChannel* ch = Channel(c.type, c.iterations, c.points);
        EXPECT_NEAR(ch->Evaluate(c.x), c.value, 1e-6f);
    }
}

TEST_F(AnimCurves, CacheSizesAndRebuilds)
{
    // n starts unset here, so the count returned is purely what GetCachedPoints wrote. Without
    // iterations just the last point remains, hence the 1 below.
    EXPECT_EQ([&] { int32_t n; Channel(1, 16, {{0, 0}, {1, 1}})->GetCachedPoints(n); return n; }(), 17);
    EXPECT_EQ([&] { int32_t n; Channel(2, 16, {{0, 0}, {0.5f, 1}, {1, 0}})->GetCachedPoints(n); return n; }(), 65);
    EXPECT_EQ([&] { int32_t n; Channel(2, 0, {{0, 0}, {0.5f, 1}, {1, 0}})->GetCachedPoints(n); return n; }(), 1);

    CAnimCurveChannel* ch = Channel(0, 16, {{0, 0}, {1, 10}});
    EXPECT_FLOAT_EQ(ch->Evaluate(0.5f), 5.0f);
    // Writing the field alone tells the channel nothing; SignalChange on the point marks the cache
    // stale, and the next Evaluate rebuilds it and clears the mark.
    ch->m_points[1]->m_value = 20.0f;
    ch->m_points[1]->SignalChange();
    EXPECT_TRUE(ch->NeedsRegen());
    EXPECT_FLOAT_EQ(ch->Evaluate(0.5f), 10.0f);
    EXPECT_FALSE(ch->NeedsRegen());

    // An all-negative smooth channel keeps its values' scale; only the spacing of the
    // samples follows the range measured up to the smallest positive float.
    CAnimCurveChannel* negative = Channel(1, 4, {{0, -3}, {0.5f, -7}, {1, -2}});
    int32_t n = 0;
    const CCachedPoint* p = negative->GetCachedPoints(n);
    ASSERT_EQ(n, 9);
    // With 4 samples a segment, index 4 is the middle control point and index 8 the last.
    EXPECT_EQ(p[4].value, -7.0f);
    EXPECT_EQ(p[8].value, -2.0f);
}

// A smooth or Bezier channel of one point caches nothing and says so, in exactly
// these words.
TEST_F(AnimCurves, OnePointSmoothOrBezierChannelsReportAndCacheNothing)
{
    const struct {
        int type;
        const char* report;
    } cases[] = {
        {1, "Cannot evaluate catmull-rom animation curve, a minimum of 2 points is required"},
        {2, "Cannot evaluate bezier animation curve, a minimum of 2 points is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        OutputCapture console;
        // Starting at -1 shows that the 0 was written by the call.
        int32_t n = -1;
        Channel(c.type, 16, {{0.5f, 3}})->GetCachedPoints(n);
        EXPECT_EQ(n, 0);
        EXPECT_EQ(OutputCapture::Text(), c.report);
    }
}

TEST_F(AnimCurves, TheRegistryReusesFreedSlots)
{
    std::vector<int> sizes;
    CAnimCurve* curves[4];
    for (int i = 0; i < 4; ++i) {
        curves[i] = g_AnimCurveManager.GetNewCurve();
        EXPECT_EQ(curves[i]->m_id, i);
        sizes.push_back(g_AnimCurveManager.m_maxCurves);
    }
    // Capacity doubles when full: the third curve grows it from 2 to 4, and the fourth fits.
    EXPECT_EQ(sizes, (std::vector<int>{1, 2, 4, 4}));
    curves[0]->m_name = Sequence_CopyText("Ease");
    curves[3]->m_name = Sequence_CopyText("ease");
    curves[1]->m_name = Sequence_CopyText("ease");
    // Curves 1 and 3 share the name; the lowest id wins although 3 was named first, and "Ease" at
    // 0 differs in case.
    EXPECT_EQ(AnimCurve_Find("ease"), 1);
    EXPECT_EQ(AnimCurve_Find("EASE"), -1);
    g_AnimCurveManager.FreeCurve(curves[2]);
    EXPECT_FALSE(AnimCurve_Exists(2));
    EXPECT_EQ(AnimCurve_Name(2), nullptr);
    g_AnimCurveManager.FreeCurve(curves[2]);
    // Four made less one freed: the repeated call must not lower the count again.
    EXPECT_EQ(g_AnimCurveManager.m_numCurves, 3);
    CAnimCurve* again = g_AnimCurveManager.GetNewCurve();
    EXPECT_EQ(again->m_id, 2);
    EXPECT_EQ(g_AnimCurveManager.m_maxCurves, 4);
    // Id 4 equals the capacity, so it is the first one past the slots.
    EXPECT_EQ(g_AnimCurveManager.GetCurveFromID(4), nullptr);
    EXPECT_EQ(g_AnimCurveManager.GetCurveFromID(-1), nullptr);
}

}  // namespace
