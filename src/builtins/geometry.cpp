// Geometry built-ins: point and rectangle containment and overlap tests.
//
// Relies on the argument fetchers. Singles throughout except the triangle tests,
// which read doubles; the separating-axis part of the rectangle-triangle test runs
// in single precision.
#include "builtins/geometry.h"

#include <algorithm>
#include <cmath>

#include "core/point_in_triangle.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "gfx/graphics_frame.h"
#include "gfx/qf_matrix.h"
#include "script/builtin_args.h"
#include "script/code_function.h"

namespace {

struct Point {
    float x, y;
};

// Smallest and largest dot product of the points with the axis.
void project_pts(const Point* points, int count, Point axis, float* lo, float* hi)
{
    *lo = *hi = points[0].x * axis.x + points[0].y * axis.y;
    // The range starts from the first point and not from zero, which would wrongly stretch it for
    // shapes away from the origin. The count must therefore be at least 1.
    for (int i = 1; i < count; ++i) {
        const float d = points[i].x * axis.x + points[i].y * axis.y;
        *lo = std::min(*lo, d);
        *hi = std::max(*hi, d);
    }
}

// The normal of the edge from p1 to p2.
Point get_axis(Point p1, Point p2) { return {-(p2.y - p1.y), p2.x - p1.x}; }

// N comes from the size of the caller's array, so that declaration alone decides how many
// arguments are read: float v[6] takes arguments 0 to 5. The array must match the count given in
// InitGeometryFunctions.
template <int N>
void ReadFloats(int argc, RValue* args, float (&out)[N])
{
    PaddedArgs<N> a(argc, args);
    for (int i = 0; i < N; ++i) out[i] = QFGetFloat(a.get(), i);
}

template <int N>
void ReadReals(int argc, RValue* args, double (&out)[N])
{
    PaddedArgs<N> a(argc, args);
    for (int i = 0; i < N; ++i) out[i] = QFGetReal(a.get(), i);
}

}  // namespace


void F_PointInRectangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[6];
    ReadFloats(argc, args, v);
    // The point comes first, then the left, top, right and bottom edges. Points on an edge are
    // inside. The corners are not sorted here, so a rectangle given as 10,10 to 0,0 contains
    // nothing.
    const bool inside = v[2] <= v[0] && v[0] <= v[4] && v[3] <= v[1] && v[1] <= v[5];
    SetReal(&result, inside ? 1.0 : 0.0);
}

void F_PointInTriangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double v[8];
    ReadReals(argc, args, v);
    SetReal(&result, Point_In_Triangle(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]) ? 1.0 : 0.0);
}

void F_PointInCircle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[5];
    ReadFloats(argc, args, v);
    const float dx = v[0] - v[2], dy = v[1] - v[3];
    // The rim belongs to the circle: the point 3,4 with centre 0,0 and radius 5 has distance 5 and
    // gives 1. A negative radius contains nothing.
    SetReal(&result, std::sqrt(dx * dx + dy * dy) <= v[4] ? 1.0 : 0.0);
}

// Answers 1 when the first rectangle lies wholly in the second, 0 when they are apart and 2 for
// any other overlap, including the first enclosing the second. Either order of corners works.
// Touching edges overlap: 0,0 to 10,10 against 10,0 to 20,10 has sr equal to dl, which is not
// below it, so the answer is 2.
void F_RectangleInRectangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[8];
    ReadFloats(argc, args, v);
    const float sl = std::min(v[0], v[2]), sr = std::max(v[0], v[2]);
    const float st = std::min(v[1], v[3]), sb = std::max(v[1], v[3]);
    const float dl = std::min(v[4], v[6]), dr = std::max(v[4], v[6]);
    const float dt = std::min(v[5], v[7]), db = std::max(v[5], v[7]);
    double answer = 2.0;
    if (sl >= dl && sr <= dr && st >= dt && sb <= db) answer = 1.0;
    else if (sr < dl || sl > dr || sb < dt || st > db) answer = 0.0;
    SetReal(&result, answer);
}

void F_RectangleInTriangle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double v[10];
    ReadReals(argc, args, v);
    const double corners[4][2] = {{v[0], v[1]}, {v[2], v[1]}, {v[2], v[3]}, {v[0], v[3]}};
    int inside = 0;
    for (const auto& c : corners)
        if (Point_In_Triangle(c[0], c[1], v[4], v[5], v[6], v[7], v[8], v[9])) ++inside;
    // Four corners inside mean the whole rectangle is, as a triangle is convex; one to three mean
    // a partial overlap. With none inside the shapes may still cross, for example when the
    // triangle lies within the rectangle, so the axis test has to decide.
    if (inside > 0) {
        SetReal(&result, inside == 4 ? 1.0 : 2.0);
        return;
    }
    const Point tri[3] = {{float(v[4]), float(v[5])}, {float(v[6]), float(v[7])}, {float(v[8]), float(v[9])}};
    Point rect[4];
    for (int i = 0; i < 4; ++i) rect[i] = {float(corners[i][0]), float(corners[i][1])};
    // Two convex shapes are apart exactly when their projections separate on the normal of some
    // edge. The rectangle needs two axes and the triangle three. They need no unit length, because
    // both shapes are projected on the same axis.
    const Point axes[5] = {{0, 1}, {1, 0}, get_axis(tri[0], tri[1]), get_axis(tri[1], tri[2]), get_axis(tri[2], tri[0])};
    for (const Point& axis : axes) {
        float tlo, thi, rlo, rhi;
        project_pts(tri, 3, axis, &tlo, &thi);
        project_pts(rect, 4, axis, &rlo, &rhi);
        // The comparison is strict, so shapes that merely touch on an axis count as apart. The
        // rectangle 0,0 to 10,10 and the triangle 10,5 20,0 20,10 have rhi and tlo both 10 on the
        // x axis, which gives 0.
        if (!(rhi > tlo && rlo < thi)) {
            SetReal(&result, 0.0);
            return;
        }
    }
    SetReal(&result, 2.0);
}

void F_RectangleInCircle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[7];
    ReadFloats(argc, args, v);
    const float sx1 = v[0], sy1 = v[1], sx2 = v[2], sy2 = v[3], cx = v[4], cy = v[5], r = v[6];
    const float r2 = r * r;
    // Clamping the centre to the rectangle finds its nearest point, and squared distances avoid a
    // root. For 0,0 to 10,10 and a circle at 15,5 with radius 6, nx is -5 and ny is 0; 25 is
    // within 36, so they meet. The corner 0,0 is at 250, so the answer is 2.
    const float nx = std::min(sx2, std::max(sx1, cx)) - cx;
    const float ny = std::min(sy2, std::max(sy1, cy)) - cy;
    if (nx * nx + ny * ny > r2) {
        SetReal(&result, 0.0);
        return;
    }
    // A circle is convex, so four corners within it put the whole rectangle inside.
    const float xs[2] = {sx1 - cx, sx2 - cx}, ys[2] = {sy1 - cy, sy2 - cy};
    bool all = true;
    for (float x : xs)
        for (float y : ys) all = all && x * x + y * y <= r2;
    SetReal(&result, all ? 1.0 : 2.0);
}

// Whether the sphere meets the view frustum of the current view and projection.
void F_SphereIsVisible(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    float v[4];
    ReadFloats(argc, args, v);
    SetReal(&result, Graphics::GetViewFrustum().IntersectsSphere(qfVector3{v[0], v[1], v[2]}, v[3]) ? 1.0 : 0.0);
    // Only the kind changes to boolean; the payload stays the real 1.0 or 0.0 that SetReal stored.
    result.kind = VALUE_BOOL;
}

void InitGeometryFunctions()
{
    Function_Add("point_in_rectangle", F_PointInRectangle, 6, false);
    Function_Add("point_in_triangle", F_PointInTriangle, 8, false);
    Function_Add("point_in_circle", F_PointInCircle, 5, false);
    Function_Add("rectangle_in_rectangle", F_RectangleInRectangle, 8, false);
    Function_Add("rectangle_in_triangle", F_RectangleInTriangle, 10, false);
    Function_Add("rectangle_in_circle", F_RectangleInCircle, 7, false);
    Function_Add("sphere_is_visible", F_SphereIsVisible, 4, false);
}
