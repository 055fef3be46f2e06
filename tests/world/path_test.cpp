// One path on its own: smooth curves, lengths and positions against numpy's
// single-precision working of the curve rules (tests/data/make_path_curves.py),
// straight and closed polylines, the settings' ranges, point edits, and the
// transforms about the centre of a square.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "world/path.h"

namespace {

// Checks the path class directly, without the list or the built-ins: points and settings go in,
// and the computed points, the length and the positions along the path come out. A position case
// pairs a fraction t of the length with the x, y and speed expected there. Curves are compared
// exactly with stored fixtures, while straight paths, edits and transforms use small shapes whose
// results can be worked out by hand. Several tests check the length right after a change, because
// each setting and edit has to bring the computed points up to date by itself.
struct PositionCase {
    float t, x, y, speed;
};
// One smooth path with its expected result: the settings and points that go in, then every
// computed point with its distance from the start, the whole length and some positions. The
// included data file fills kCurveFixtures with these, so a change to the fields or their order has
// to be made there too.
struct CurveFixture {
    const char* name;
    bool closed;
    int precision;
    std::vector<CPathPoint> points;
    std::vector<CPathComputed> computed;
    float length;
    std::vector<PositionCase> positions;
};
#include "data/path_curves.inc"

// Points are added to those already there, and the settings are left alone.
void Fill(CPath& path, const std::vector<CPathPoint>& points)
{
    for (const CPathPoint& p : points) path.AddPoint(p.x, p.y, p.speed);
}

// The points are copied out, so the result stays as it was when the path changes later.
std::vector<CPathPoint> PointsOf(const CPath& path)
{
    std::vector<CPathPoint> out;
    for (int i = 0; i < path.GetCount(); ++i) out.push_back(*path.GetPoint(i));
    return out;
}

// Every position exactly, through GetPosition and the one-component queries alike.
void ExpectPositions(const CPath& path, const std::vector<PositionCase>& positions)
{
    for (const PositionCase& c : positions) {
        // These start without a value, so GetPosition has to set all three even for a path with no
        // points.
        float x, y, speed;
        path.GetPosition(c.t, x, y, speed);
        EXPECT_EQ(x, c.x) << c.t;
        EXPECT_EQ(y, c.y) << c.t;
        EXPECT_EQ(speed, c.speed) << c.t;
        EXPECT_EQ(path.XPosition(c.t), c.x) << c.t;
        EXPECT_EQ(path.YPosition(c.t), c.y) << c.t;
        EXPECT_EQ(path.Speed(c.t), c.speed) << c.t;
    }
}

// Turns points into text so that one comparison covers count, order and values, and a failure
// shows both lists. Numbers have six decimals, so smaller differences do not show.
std::string Text(const std::vector<CPathPoint>& points)
{
    std::string s;
    for (const CPathPoint& p : points)
        s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(p.speed) + ")";
    return s;
}

TEST(Path, SmoothPathsMatchTheSinglePrecisionReference)
{
    for (const CurveFixture& f : kCurveFixtures) {
        SCOPED_TRACE(f.name);
        CPath path;
        path.SetKind(1);
        path.SetClosed(f.closed);
        path.SetPrecision(f.precision);
        Fill(path, f.points);
        // The count has to match before the loop below reads the computed array by the fixture's
        // indices.
        ASSERT_EQ(path.GetComputedCount(), int(f.computed.size()));
        for (size_t i = 0; i < f.computed.size(); ++i) {
            const CPathComputed& got = path.GetComputed()[i];
            const CPathComputed& want = f.computed[i];
            // Exact equality holds only while the class works in single precision and in the same
            // order of operations as the reference, so regrouping a sum in the curve code can fail
            // here.
            EXPECT_EQ(got.x, want.x) << i;
            EXPECT_EQ(got.y, want.y) << i;
            EXPECT_EQ(got.speed, want.speed) << i;
            EXPECT_EQ(got.distance, want.distance) << i;
        }
        EXPECT_EQ(path.GetPathLength(), f.length);
        ExpectPositions(path, f.positions);
    }
}

TEST(Path, StraightPathsRunThroughTheirPointsAndCloseOnTheFirst)
{
    struct Case {
        const char* what;
        int kind;
        bool closed;
        int precision;
        std::vector<CPathPoint> points;
        // The number of computed points, which differs from the number given: closing a straight
        // path repeats the first point at the end, so two points make three.
        int computed;
        float length;
        std::vector<PositionCase> positions;
    };
    // Fractions outside 0 to 1 are held to the ends, and a NaN gives the start. For kind 5, half
    // of 70 is 35: 30 down the first leg and 5 along the second, so (5, 30). The repeated point
    // has two entries at distance 10, and the later one gives the speed, 90. At precision 0 the
    // open curve keeps only its ends, so the middle is (45, 0) with speed (100 + 30) / 2 = 65.
    // With nothing computed, a position is (0, 0) at speed 100.
    const std::vector<Case> cases = {
        {"closed by default", 0, true, 4, {{0, 0, 100}, {100, 0, 100}}, 3, 200,
         {{0.25f, 50, 0, 100}, {0.75f, 50, 0, 100}, {0.5f, 100, 0, 100}, {1, 0, 0, 100}}},
        {"open", 0, false, 4, {{0, 0, 100}, {100, 0, 50}}, 2, 100,
         {{0.5f, 50, 0, 75}, {-3, 0, 0, 100}, {7, 100, 0, 50}, {std::nanf(""), 0, 0, 100}}},
        {"kind 5 is straight", 5, false, 4, {{0, 0, 100}, {0, 30, 100}, {40, 30, 100}}, 3, 70,
         {{0.5f, 5, 30, 100}}},
        {"one point", 0, true, 4, {{3, 4, 70}}, 2, 0, {{0.5f, 3, 4, 70}}},
        {"no points", 0, true, 4, {}, 0, 0, {{0.5f, 0, 0, 100}}},
        {"a repeated point: the later of the pair", 0, false, 4, {{0, 0, 100}, {10, 0, 20}, {10, 0, 90}, {20, 0, 100}},
         4, 20, {{0.5f, 10, 0, 90}}},
        {"smooth at precision 0, open: the end points", 1, false, 0, {{0, 0, 100}, {50, 80, 10}, {90, 0, 30}}, 2,
         std::sqrt(90.0f * 90.0f), {{0.5f, 45, 0, 65}}},
        {"smooth at precision 0, closed: nothing", 1, true, 0, {{0, 0, 100}, {50, 80, 10}, {90, 0, 30}}, 0, 0,
         {{0.5f, 0, 0, 100}}},
        {"smooth with one point, open", 1, false, 4, {{5, 6, 7}}, 2, 0, {{0.5f, 5, 6, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPath path;
        path.SetKind(c.kind);
        path.SetClosed(c.closed);
        path.SetPrecision(c.precision);
        Fill(path, c.points);
        EXPECT_EQ(path.GetComputedCount(), c.computed);
        EXPECT_EQ(path.GetPathLength(), c.length);
        ExpectPositions(path, c.positions);
    }
}

TEST(Path, SettingsAreKeptInTheirRanges)
{
    CPath path;
    EXPECT_EQ(path.GetKind(), 0);
    EXPECT_TRUE(path.GetClosed());
    EXPECT_EQ(path.GetPrecision(), 4);
    // One input goes to both settings. Only 1 is kept as a kind and the rest become 0, while
    // precision is held between 0 and 8: 12 gives kind 0 and precision 8.
    const struct {
        int in, kind, precision;
    } cases[] = {{1, 1, 1}, {5, 0, 5}, {-1, 0, 0}, {12, 0, 8}, {-3, 0, 0}, {8, 0, 8}, {0, 0, 0}};
    for (auto c : cases) {
        path.SetKind(c.in);
        path.SetPrecision(c.in);
        EXPECT_EQ(path.GetKind(), c.kind) << c.in;
        EXPECT_EQ(path.GetPrecision(), c.precision) << c.in;
    }
}

TEST(Path, PointEditsKeepTheComputedPathCurrent)
{
    CPath path;
    path.SetClosed(false);
    EXPECT_EQ(path.AddPoint(0, 0, 100), 0);
    EXPECT_EQ(path.AddPoint(30, 0, 100), 1);
    // The legs are now 40 and, from (0,40) to (30,0), 50. Moving the last point to (30,40) in the
    // next edit makes the second one 30.
    path.InsertPoint(1, 0, 40, 50);               // (0,0) (0,40) (30,0)
    EXPECT_EQ(path.GetPathLength(), 90.0f);
    path.ChangePoint(2, 30, 40, 60);              // (0,0) (0,40) (30,40)
    EXPECT_EQ(path.GetPathLength(), 70.0f);
    // Out of range: nothing happens.
    path.InsertPoint(4, 1, 1, 1);
    path.InsertPoint(-1, 1, 1, 1);
    path.ChangePoint(3, 1, 1, 1);
    path.DeletePoint(3);
    path.DeletePoint(-1);
    EXPECT_EQ(Text(PointsOf(path)), Text({{0, 0, 100}, {0, 40, 50}, {30, 40, 60}}));
    // With the first point gone the path starts at (0,40), and only the leg of 30 is left.
    path.DeletePoint(0);
    EXPECT_EQ(path.GetPathLength(), 30.0f);
    EXPECT_EQ(path.XPosition(0), 0.0f);
    EXPECT_EQ(path.YPosition(0), 40.0f);

    // An index out of range reads the shared point (0, 0, 1).
    for (int index : {-1, 2, 99}) {
        const CPathPoint* p = path.GetPoint(index);
        // The address is compared as well as the values: a bad index gives the one global point,
        // not a null pointer or a fresh copy.
        EXPECT_EQ(p, &g_wayPoint);
        EXPECT_EQ(p->x, 0.0f);
        EXPECT_EQ(p->y, 0.0f);
        EXPECT_EQ(p->speed, 1.0f);
    }

    // Many points in a row: every one kept, in order, through the array's growth.
    for (int i = 0; i < 200; ++i) path.InsertPoint(path.GetCount() / 2, float(i), 0, 100);
    EXPECT_EQ(path.GetCount(), 202);
    EXPECT_EQ(path.GetPoint(0)->y, 40.0f);
    EXPECT_EQ(path.GetPoint(201)->x, 30.0f);
    EXPECT_EQ(path.GetComputedCount(), 202);

    path.Clear();
    EXPECT_EQ(path.GetCount(), 0);
    EXPECT_EQ(path.GetComputedCount(), 0);
    EXPECT_EQ(path.GetPathLength(), 0.0f);
    EXPECT_FALSE(path.GetClosed());               // settings stay
}

TEST(Path, TransformsTurnASquareAboutItsCentre)
{
    // The square (20, 30) - (40, 50), centre (30, 40), with speeds that must not change.
    const std::vector<CPathPoint> square = {{20, 30, 10}, {40, 30, 20}, {40, 50, 30}, {20, 50, 40}};
    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas below capture nothing.
        void (*apply)(CPath&);
        std::vector<CPathPoint> want;
    };
    // Rotating by 90 takes the corner (20,30), which is (-10,-10) from the centre, to (-10,10)
    // from it, so to (20,50). Each speed moves with its point, and only reverse changes the order
    // in which they are met.
    const Case cases[] = {
        {"rotate 90: counter-clockwise on a y-down screen", [](CPath& p) { p.Rotate(90); },
         {{20, 50, 10}, {20, 30, 20}, {40, 30, 30}, {40, 50, 40}}},
        {"rotate -90", [](CPath& p) { p.Rotate(-90); }, {{40, 30, 10}, {40, 50, 20}, {20, 50, 30}, {20, 30, 40}}},
        {"rotate 180", [](CPath& p) { p.Rotate(180); }, {{40, 50, 10}, {20, 50, 20}, {20, 30, 30}, {40, 30, 40}}},
        {"mirror", [](CPath& p) { p.Mirror(); }, {{40, 30, 10}, {20, 30, 20}, {20, 50, 30}, {40, 50, 40}}},
        {"flip", [](CPath& p) { p.Flip(); }, {{20, 50, 10}, {40, 50, 20}, {40, 30, 30}, {20, 30, 40}}},
        {"scale 2, 0.5", [](CPath& p) { p.Scale(2, 0.5f); }, {{10, 35, 10}, {50, 35, 20}, {50, 45, 30}, {10, 45, 40}}},
        {"shift", [](CPath& p) { p.Shift(-20, 5); }, {{0, 35, 10}, {20, 35, 20}, {20, 55, 30}, {0, 55, 40}}},
        {"reverse", [](CPath& p) { p.Reverse(); }, {{20, 50, 40}, {40, 50, 30}, {40, 30, 20}, {20, 30, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPath path;
        Fill(path, square);
        c.apply(path);
        const std::vector<CPathPoint> got = PointsOf(path);
        ASSERT_EQ(got.size(), c.want.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i].x, c.want[i].x, 1e-4f) << i;
            EXPECT_NEAR(got[i].y, c.want[i].y, 1e-4f) << i;
            EXPECT_EQ(got[i].speed, c.want[i].speed) << i;
        }
        float cx, cy;
        path.Center(cx, cy);
        // Shift is the one transform that moves the centre, here to (10, 45).
        if (std::string(c.what) != "shift") {
            EXPECT_NEAR(cx, 30.0f, 1e-4f);
            EXPECT_NEAR(cy, 40.0f, 1e-4f);
        }
        // The computed path follows: the closed square's first point is its last.
        EXPECT_NEAR(path.XPosition(1), got[0].x, 1e-4f);
        // Scaling makes the square 40 by 10, with a perimeter of 100; the other transforms keep it
        // at 4 * 20 = 80. The letters s and c pick out the scale case, as shift also begins with
        // s.
        EXPECT_NEAR(path.GetPathLength(), c.what[0] == 's' && c.what[1] == 'c' ? 100.0f : 80.0f, 1e-3f);
    }
    CPath none;
    // The values start at 1 to show that Center writes zeros for a path with no points.
    float cx = 1, cy = 1;
    none.Center(cx, cy);
    EXPECT_EQ(cx, 0.0f);
    EXPECT_EQ(cy, 0.0f);
}

TEST(Path, AppendCopiesPointsEvenFromItself)
{
    CPath path, other;
    path.SetClosed(false);
    Fill(path, {{0, 0, 100}, {10, 0, 100}});
    Fill(other, {{10, 10, 50}});
    path.Append(&other);
    EXPECT_EQ(Text(PointsOf(path)), Text({{0, 0, 100}, {10, 0, 100}, {10, 10, 50}}));
    EXPECT_EQ(path.GetPathLength(), 20.0f);
    // A null or an empty source adds nothing, so the count stays at 3.
    path.Append(nullptr);
    CPath empty;
    path.Append(&empty);
    EXPECT_EQ(path.GetCount(), 3);
    // Itself, past the array's slack, so the source moves while it is copied.
    for (int i = 0; i < 4; ++i) path.Append(&path);
    // Each pass doubles the three points, 3 * 16 = 48, and the speeds repeat 100, 100, 50
    // throughout if nothing was read from the wrong place.
    EXPECT_EQ(path.GetCount(), 48);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(path.GetPoint(i)->speed, i % 3 == 2 ? 50.0f : 100.0f) << i;

    // Assign copies the settings and points and keeps nothing of its own.
    CPath copy;
    // The copy starts smooth, closed and with a point of its own, so each of these has to be
    // replaced for the checks below to hold.
    copy.SetKind(1);
    Fill(copy, {{5, 5, 5}});
    copy.Assign(&path);
    EXPECT_EQ(copy.GetKind(), 0);
    EXPECT_FALSE(copy.GetClosed());
    EXPECT_EQ(copy.GetCount(), 48);
    EXPECT_EQ(copy.GetPathLength(), path.GetPathLength());
}

}  // namespace
