// The geometry built-ins: containment and overlap of points, rectangles, triangles
// and circles, with their edge rules.
#include <gtest/gtest.h>

#include <vector>

#include "builtin_call.h"
#include "builtins/geometry.h"

namespace {

using GeometryBuiltins = BuiltinTest;

TEST_F(GeometryBuiltins, TestsAndTheirEdges)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    const Case cases[] = {
        {"point_in_rectangle", {10, 10, 10, 10, 20, 20}, 1},
        {"point_in_rectangle", {15, 15, 20, 20, 10, 10}, 0},   // corners are not reordered
        {"point_in_rectangle", {20.5, 15, 10, 10, 20, 20}, 0},
        {"point_in_triangle", {0, 0, 0, 0, 10, 0, 0, 10}, 1},  // on the first vertex
        {"point_in_triangle", {5, 5, 0, 0, 10, 0, 0, 10}, 0},  // middle of the second-third edge
        {"point_in_triangle", {2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"point_in_triangle", {1, 1, 0, 0, 5, 5, 10, 10}, 0},  // degenerate
        {"point_in_circle", {3, 4, 3, 4, 0}, 1},
        {"point_in_circle", {3, 4, 0, 0, 5}, 1},
        {"point_in_circle", {3, 4.01, 0, 0, 5}, 0},
        {"rectangle_in_rectangle", {0, 0, 10, 10, 10, 0, 20, 10}, 2},   // one shared edge
        {"rectangle_in_rectangle", {0, 0, 10, 10, 0, 0, 10, 10}, 1},
        {"rectangle_in_rectangle", {10, 10, 0, 0, 20, 20, -5, -5}, 1},  // both normalised
        {"rectangle_in_rectangle", {0, 0, 10, 10, 11, 0, 20, 10}, 0},
        {"rectangle_in_triangle", {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle_in_triangle", {4, 4, 8, 8, 0, 0, 10, 0, 0, 10}, 2},
        {"rectangle_in_triangle", {5, 5, 8, 8, 0, 0, 10, 0, 0, 10}, 0},  // touches the second-third edge from outside
        {"rectangle_in_triangle", {-5, -5, 20, 20, 0, 0, 10, 0, 0, 10}, 2},  // holds the whole triangle
        {"rectangle_in_triangle", {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle_in_circle", {-10, -10, 10, 10, 0, 0, 5}, 2},    // centre inside a larger rectangle
        {"rectangle_in_circle", {-1, -1, 1, 1, 0, 0, 5}, 1},
        {"rectangle_in_circle", {6, 6, 9, 9, 0, 0, 5}, 0},
    };
    for (const Case& c : cases) {
        std::vector<QFRValue> values;
        for (double a : c.args) values.push_back(R(a));
        const QFRValue got = Call(c.name, values);
        ASSERT_EQ(got.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(got.val, c.expected) << c.name << " case " << (&c - cases);
    }
}

TEST_F(GeometryBuiltins, TooFewArgumentsAreReportedNotRead)
{
    const std::string report = errors.During([] { Call("rectangle_in_triangle", {R(1), R(2)}); });
    EXPECT_NE(report.find("rectangle_in_triangle argument 3 incorrect type (unknown) expecting a Number"),
              std::string::npos)
        << report;
}

}  // namespace
