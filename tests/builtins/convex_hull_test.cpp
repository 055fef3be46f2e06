// The sprite convex hull: random frames against shapely's convex_hull (the vertices,
// and the area of our points taken in their order), the documented worked squares with
// the edge-merging reduction, and the built-in's argument and sprite checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "builtin_call.h"
#include "builtins/sprite_convex_hull.h"
#include "gfx/bitmap32.h"

namespace {

using Points = std::vector<std::pair<float, float>>;

// Coordinates are stored flat: elements 2k and 2k+1 are one point. The opaque pixels are frame
// coordinates, while the hull is compared directly with GenConvHull's answer, so it is already
// relative to the origin.
struct HullCase {
    int width, height, xorig, yorig;
    std::vector<float> opaque;                    // x, y pairs
    std::vector<float> hull;                      // shapely's ring, x, y pairs
    double area;
};

const HullCase kCases[] = {
#include "data/convex_hulls.inc"
};

// A transparent frame with the given pixels opaque.
std::unique_ptr<CBitmap32> Frame(int w, int h, const std::vector<float>& opaque)
{
    auto frame = std::make_unique<CBitmap32>(w, h, 0xFFFFFFu);
    for (int i = 0; i < w * h; ++i) frame->pixels[i] &= 0x00FFFFFFu;
    // The pixel index is y * w + x, so {3, 4} in an 8-wide frame sets pixel 35. Nothing checks the
    // range, so the listed points must lie inside the frame. Testing k + 1 also copes with an
    // empty list.
    for (size_t k = 0; k + 1 < opaque.size(); k += 2)
        frame->pixels[int(opaque[k + 1]) * w + int(opaque[k])] |= 0xFF000000u;
    return frame;
}

Points Sorted(Points p)
{
    std::sort(p.begin(), p.end());
    return p;
}

// The result depends on the order of the points, so it catches a hull with the right vertices in a
// crossed order, which the sorted comparison cannot see. The modulo closes the ring and fabs
// accepts either direction: the worked square sums to -18, giving 9.
double ShoelaceArea(const Points& p)
{
    double twice = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const auto& a = p[i];
        const auto& b = p[(i + 1) % p.size()];
        twice += double(a.first) * b.second - double(b.first) * a.second;
    }
    return std::fabs(twice) / 2;
}

TEST(ConvexHull, RandomFramesGiveShapelysHull)
{
    for (const HullCase& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " origin " << c.xorig << "," << c.yorig);
        const Points got = GenConvHull(*Frame(c.width, c.height, c.opaque), c.xorig, c.yorig, -1);
        Points expected;
        for (size_t k = 0; k + 1 < c.hull.size(); k += 2) expected.emplace_back(c.hull[k], c.hull[k + 1]);
        // The two rings may start at different vertices or run in opposite directions, so only the
        // sets of points are compared here.
        EXPECT_EQ(Sorted(got), Sorted(expected));
        EXPECT_NEAR(ShoelaceArea(got), c.area, 1e-9);
    }
}

TEST(ConvexHull, WorkedSquaresAndTheReduction)
{
    std::vector<float> square;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) square.insert(square.end(), {float(x), float(y)});
    struct Case {
        const char* what;
        std::vector<float> opaque;
        int xorig, yorig, maximum;
        Points expected;
    };
    // Vertices are pixel coordinates, so four pixels span 0 to 3. For three points the edge
    // (3,3)-(3,0) becomes its midpoint (3,1.5); for two, (0,0)-(0,3) also becomes (0,1.5).
    const Case cases[] = {
        {"transparent", {}, 0, 0, -1, {}},
        {"one pixel", {3, 4}, 0, 0, -1, {{3, 4}}},
        {"square", square, 0, 0, -1, {{3, 3}, {3, 0}, {0, 0}, {0, 3}}},
        {"square about its centre", square, 2, 2, -1, {{1, 1}, {1, -2}, {-2, -2}, {-2, 1}}},
        {"square to three points", square, 0, 0, 3, {{3, 1.5f}, {0, 0}, {0, 3}}},
        {"square to two points", square, 0, 0, 2, {{3, 1.5f}, {0, 1.5f}}},
        {"a maximum of 0 keeps the hull", square, 0, 0, 0, {{3, 3}, {3, 0}, {0, 0}, {0, 3}}},
        {"a maximum above the count keeps it", square, 0, 0, 9, {{3, 3}, {3, 0}, {0, 0}, {0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Unsorted on purpose: the starting vertex and direction are part of the expected result.
        EXPECT_EQ(GenConvHull(*Frame(8, 8, c.opaque), c.xorig, c.yorig, c.maximum), c.expected);
    }
}

using ConvexHullBuiltin = BuiltinTest;

TEST_F(ConvexHullBuiltin, ChecksItsArgumentsAndAnswersAnEmptyArrayForNoSprite)
{
    QFRValue result;
    QFRValue args[4] = {R(0), R(0), R(0), R(0)};
    const std::string many = errors.During([&] { F_SpriteGetConvexHull(result, nullptr, nullptr, 4, args); });
    EXPECT_NE(many.find("sprite_get_convex_hull takes 1,2 or 3 parameters, called with 4"), std::string::npos) << many;
    args[0] = R(12345);
    F_SpriteGetConvexHull(result, nullptr, nullptr, 1, args);
    ASSERT_EQ(result.Kind(), VALUE_ARRAY);
    EXPECT_EQ(result.pArray->length, 0);
}

}  // namespace
