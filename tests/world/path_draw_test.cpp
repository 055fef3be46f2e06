// draw_path on Mesa: the line strip's vertices (samples a quarter of the length
// apart, one more on a closed path, moved to the start point when relative) and the
// pixels of a strip drawn into the test's framebuffer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawbuiltins/draw_builtin_call.h"
#include "gfx/batch_gl_context.h"
#include "support/output_capture.h"
#include "world/path.h"

namespace {

// Draws paths through the draw_path built-in and checks the result at two stages: the vertices put
// into the batch, which Drawn collects, and the pixels left after a flush. SetUp fixes the colour,
// alpha and depth that every expected vertex repeats. MakePath adds a path straight to the list
// and gives the index that draw_path takes. When the base fixture skips for want of a GL context,
// neither SetUp nor TearDown touches the drawing state or the path list.
class PathDraw : public GLBatch {
protected:
    void SetUp() override
    {
        GLBatch::SetUp();
        if (IsSkipped()) return;
        RegisterDrawingRows();
        MakeGlobalRoot();
        StartDrawing();
        Path_Init();
        Draw_Alpha = 255;
        Draw_Color = 0xFF0000FFu;
        GR_Depth = 0.25f;
    }
    void TearDown() override
    {
        if (!IsSkipped()) {
            Graphics::Flush();
            _DestroyBlankTexture();
            Path_Quit();
            FreeEveryObject();
        }
        // The pixel test sets the first two factors to 0, so they go back to 1 here for the tests
        // that follow.
        g_CoordFixScaleX = g_CoordFixScaleY = 1.0f;
        g_GLCoordFixScaleY = 1.0f;
        GLBatch::TearDown();
    }
    // A new path through the points, closed or open, and its index.
    static int MakePath(const std::vector<CPathPoint>& points, bool closed)
    {
        const int index = Path_Add();
        // A new path starts closed, so the flag has to be set for an open one.
        Path_Data(index)->SetClosed(closed);
        for (const CPathPoint& p : points) Path_Data(index)->AddPoint(p.x, p.y, p.speed);
        return index;
    }
    static std::vector<BatchVertex16> Drawn(int path, double x, double y, bool absolute)
    {
        return VertsOf<BatchVertex16>([&] { Call("draw_path", {R(path), R(x), R(y), R(absolute ? 1 : 0)}); });
    }
};

TEST_F(PathDraw, TheStripSamplesThePathAtEqualSteps)
{
    struct Case {
        const char* what;
        std::vector<CPathPoint> points;
        bool closed, absolute;
        float x, y;
        std::vector<std::pair<float, float>> want;
    };
    // The sample count is the length divided by 4, rounded with halves to the even number. Length
    // 20 gives 5 samples at 0, 4, 8, 12 and 16 along, so an open strip stops one step short of its
    // end. The closed path is 8 out and 8 back: 16 / 4 + 1 = 5 samples, 3.2 apart, and the one at
    // 9.6 has turned round and lies at 16 - 9.6 = 6.4. The offset x, y has no effect when the path
    // is drawn where it lies.
    const std::vector<Case> cases = {
        {"open, where it lies", {{2, 5, 100}, {22, 5, 100}}, false, true, 100, 100,
         {{2, 5}, {6, 5}, {10, 5}, {14, 5}, {18, 5}}},
        {"open, from (0, 10)", {{2, 5, 100}, {22, 5, 100}}, false, false, 0, 10,
         {{0, 10}, {4, 10}, {8, 10}, {12, 10}, {16, 10}}},
        {"closed: one more sample, the steps a fifth of 16",
         {{0, 0, 100}, {8, 0, 100}},
         true, true, 0, 0,
         {{0, 0}, {3.2f, 0}, {6.4f, 0}, {6.4f, 0}, {3.2f, 0}}},
        {"length 10: 2.5 samples round to 2", {{0, 0, 100}, {0, 10, 100}}, false, true, 0, 0, {{0, 0}, {0, 5}}},
        {"length 14: 3.5 samples round to 4", {{0, 0, 100}, {14, 0, 100}}, false, true, 0, 0,
         {{0, 0}, {3.5f, 0}, {7, 0}, {10.5f, 0}}},
        {"length 1: nothing", {{0, 0, 100}, {1, 0, 100}}, false, true, 0, 0, {}},
        {"closed at length 2: still nothing", {{0, 0, 100}, {1, 0, 100}}, true, true, 0, 0, {}},
        {"no points", {}, true, false, 3, 3, {}},
        {"infinite length: nothing", {{0, 0, 100}, {INFINITY, 0, 100}}, false, true, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int path = MakePath(c.points, c.closed);
        const std::vector<BatchVertex16> v = Drawn(path, c.x, c.y, c.absolute);
        ASSERT_EQ(v.size(), c.want.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_NEAR(v[i].x, c.want[i].first, 1e-4f) << i;
            EXPECT_NEAR(v[i].y, c.want[i].second, 1e-4f) << i;
            EXPECT_EQ(v[i].z, 0.25f) << i;
            EXPECT_EQ(v[i].colour, 0xFF0000FFu) << i;
        }
    }

    // A long smooth path: as many samples, each on the path at its own fraction.
    const int curve = MakePath({{0, 0, 100}, {300, 0, 100}, {300, 300, 100}, {0, 300, 100}}, true);
    Path_Data(curve)->SetKind(1);
    const CPath& p = *Path_Data(curve);
    const std::vector<BatchVertex16> v = Drawn(curve, 0, 0, true);
    const int k = int(std::rint(p.GetPathLength() / 4.0f)) + 1;
    ASSERT_EQ(int(v.size()), k);
    float t = 0.0f;
    // The fraction is summed in single precision instead of worked out as j / k, because the
    // comparisons below are exact and the two can differ in their last bits.
    for (int j = 0; j < k; ++j, t += 1.0f / float(k)) {
        EXPECT_EQ(v[size_t(j)].x, p.XPosition(t)) << j;
        EXPECT_EQ(v[size_t(j)].y, p.YPosition(t)) << j;
    }
}

TEST_F(PathDraw, AMissingPathIsReportedAndDrawsNothing)
{
    const int path = MakePath({{0, 0, 100}, {40, 0, 100}}, false);
    Path_Delete(path);
    ErrorCapture errors;
    // The three indices are a deleted slot inside the list, one past its end and a negative one.
    for (double index : {double(path), 7.0, -1.0}) {
        std::string report;
        const auto v = VertsOf<BatchVertex16>(
            [&] { report = errors.During([&] { Call("draw_path", {R(index), R(0), R(0), R(1)}); }); });
        EXPECT_NE(report.find("Trying to drawn non-existing path."), std::string::npos) << index << ": " << report;
        EXPECT_TRUE(v.empty());
    }
}

TEST_F(PathDraw, TheStripReachesThePixels)
{
    g_RenderTargetActive = -1;                    // a surface: room y runs up the framebuffer rows
    GR_3D_Projection_Ortho(0, 0, kSize, kSize, 0);
    g_CoordFixScaleX = g_CoordFixScaleY = 0.0f;
    // An L from (4.5, 8.5) right to (28.5, 8.5) and up to (28.5, 28.5): 44 long, 11
    // samples, the last at 40 along, (28.5, 24.5).
    const int path = MakePath({{4.5f, 8.5f, 100}, {28.5f, 8.5f, 100}, {28.5f, 28.5f, 100}}, false);
    Call("draw_path", {R(path), R(0), R(0), R(1)});
    // The strip waits in the batch until the flush, so the pixels can be read only after it.
    Graphics::Flush();
    // Pixel row 8 has its centre at 8.5, on the first leg. The corner is 24 along, which is sample
    // 6 of the strip, so the line does not cut it.
    for (int x : {6, 16, 26}) EXPECT_EQ(Pixel(x, 8), 0xFF0000FFu) << x;
    for (int y : {12, 20}) EXPECT_EQ(Pixel(28, y), 0xFF0000FFu) << y;
    EXPECT_EQ(Pixel(28, 27), 0u);                // one step short of the end
    // The inside of the L stays empty, and so does the pixel left of the start at x = 4.5.
    EXPECT_EQ(Pixel(16, 20), 0u);
    EXPECT_EQ(Pixel(2, 8), 0u);
}

}  // namespace
