// Instance collision tests under both rule sets: rotated-rectangle sprites
// against an exact polygon computation on seeded random cases, plain boxes and
// their pixel-centre rule, precise masks placed with scales and angles against
// the mask's pixels mapped forward into the room, skeletons, the flags that
// keep an instance out of every test, and stale boxes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/instance.h"
#include "world/instance_collision.h"
#include "draw/sprite.h"
#include "runner/game_header.h"
#include "runner/object_main.h"
#include "skeleton/skeleton_instance.h"
#include "support/float_reference.h"
#include "support/gc_support.h"
#include "support/sprite_support.h"

namespace {

// ---------------------------------------------------------------- reference geometry (double)

struct Pt {
    double x, y;
};
using Poly = std::vector<Pt>;

// Decided, or too close to an edge for single precision to be sure.
enum class Tri { No, Yes, Unsure };

double Orient(Pt a, Pt b, Pt c) { return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x); }

bool Within(Pt a, Pt b, Pt p)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}

// Closed segments ab and cd share a point.
bool SegmentsMeet(Pt a, Pt b, Pt c, Pt d)
{
    const double d1 = Orient(c, d, a), d2 = Orient(c, d, b), d3 = Orient(a, b, c), d4 = Orient(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0))) return true;
    return (d1 == 0 && Within(c, d, a)) || (d2 == 0 && Within(c, d, b)) || (d3 == 0 && Within(a, b, c)) ||
           (d4 == 0 && Within(a, b, d));
}

// Convex polygon of either winding, boundary included.
bool Inside(const Poly& poly, Pt p)
{
    bool pos = false, neg = false;
    for (size_t i = 0; i < poly.size(); ++i) {
        const double o = Orient(poly[i], poly[(i + 1) % poly.size()], p);
        pos |= o > 0;
        neg |= o < 0;
    }
    return !(pos && neg);
}

bool EdgesMeet(const Poly& poly, Pt a, Pt b)
{
    for (size_t i = 0; i < poly.size(); ++i)
        if (SegmentsMeet(poly[i], poly[(i + 1) % poly.size()], a, b)) return true;
    return false;
}

bool PolysMeet(const Poly& a, const Poly& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (EdgesMeet(b, a[i], a[(i + 1) % a.size()])) return true;
    return Inside(b, a[0]) || Inside(a, b[0]);
}

bool SegmentMeetsPoly(Pt p, Pt q, const Poly& poly) { return EdgesMeet(poly, p, q) || Inside(poly, p); }

// The polygon grown or shrunk about its centroid so that every edge moves by
// about `by` (negative: inwards).
Poly Offset(const Poly& poly, double by)
{
    Pt c = {0, 0};
    for (const Pt& p : poly) c = {c.x + p.x / poly.size(), c.y + p.y / poly.size()};
    double nearest = INFINITY;
    for (size_t i = 0; i < poly.size(); ++i) {
        const Pt a = poly[i], b = poly[(i + 1) % poly.size()];
        nearest = std::min(nearest, std::fabs(Orient(a, b, c)) / std::hypot(b.x - a.x, b.y - a.y));
    }
    const double k = 1.0 + by / nearest;
    Poly out;
    for (const Pt& p : poly) out.push_back({c.x + (p.x - c.x) * k, c.y + (p.y - c.y) * k});
    return out;
}

// A relation of a polygon with something, decided only when it holds alike for
// the polygon shrunk and grown by a thousandth of a pixel.
template <class Meets>
Tri Robust(const Poly& poly, Meets meets)
{
    if (meets(Offset(poly, -1e-3))) return Tri::Yes;
    if (!meets(Offset(poly, 1e-3))) return Tri::No;
    return Tri::Unsure;
}

Tri Decided(bool v) { return v ? Tri::Yes : Tri::No; }

// a and b, with Unsure winning over Yes.
Tri And(Tri a, Tri b)
{
    if (a == Tri::No || b == Tri::No) return Tri::No;
    return a == Tri::Yes && b == Tri::Yes ? Tri::Yes : Tri::Unsure;
}

// A local point (scaled, relative to the origin) placed at (x, y) turned by
// angle degrees counter-clockwise on a y-down screen: a rotation of the
// y-flipped plane.
Pt Place(double x, double y, double angle, double X, double Y)
{
    const std::complex<double> v = std::polar(1.0, angle * M_PI / 180.0) * std::complex<double>(X, -Y);
    return {x + v.real(), y - v.imag()};
}

Poly PlacedQuad(double x, double y, double sx, double sy, double angle, double u0, double v0, double u1, double v1)
{
    return {Place(x, y, angle, sx * u0, sy * v0), Place(x, y, angle, sx * u1, sy * v0),
            Place(x, y, angle, sx * u1, sy * v1), Place(x, y, angle, sx * u0, sy * v1)};
}

// The sprite's whole box placed like the instance.
Poly TurnedBox(const CInstance* inst)
{
    const CSprite* s = Sprite_Data(inst->i_maskindex >= 0 ? inst->i_maskindex : inst->i_spriteindex);
    const tagQFRECT& b = s->i_bbox;
    return PlacedQuad(inst->i_x, inst->i_y, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle,
                      std::min(b.left, b.right) - s->i_xorig, std::min(b.top, b.bottom) - s->i_yorig,
                      std::max(b.left, b.right) + 1 - s->i_xorig, std::max(b.top, b.bottom) + 1 - s->i_yorig);
}

// The colliding pixels of a sprite frame placed at (x, y), each as a quad; the
// whole box for a sprite without a mask.
std::vector<Poly> CollidingCells(const CSprite* s, int frame, double x, double y, double sx, double sy, double angle)
{
    const tagQFRECT& b = s->i_bbox;
    std::vector<Poly> cells;
    if (s->i_colkind != COLKIND_PRECISE || s->i_masks.empty()) {
        cells.push_back(PlacedQuad(x, y, sx, sy, angle, b.left - s->i_xorig, b.top - s->i_yorig,
                                   b.right + 1 - s->i_xorig, b.bottom + 1 - s->i_yorig));
        return cells;
    }
    const uint8_t* mask = s->GetMaskData(frame);
    const int rowBytes = (int(b.right) - int(b.left) + 1 + 7) / 8;
    for (int v = int(b.top); v <= int(b.bottom); ++v)
        for (int u = int(b.left); u <= int(b.right); ++u)
            if (mask[(v - int(b.top)) * rowBytes + ((u - int(b.left)) >> 3)] & (0x80 >> ((u - int(b.left)) & 7)))
                cells.push_back(PlacedQuad(x, y, sx, sy, angle, u - s->i_xorig, v - s->i_yorig, u + 1 - s->i_xorig,
                                           v + 1 - s->i_yorig));
    return cells;
}

// Whether the point lies on a colliding cell, deciding only a thousandth of a
// pixel away from every cell's edges.
Tri Covered(const std::vector<Poly>& cells, Pt p)
{
    bool unsure = false;
    for (const Poly& cell : cells) {
        const double winding = Orient(cell[0], cell[1], cell[2]) > 0 ? 1.0 : -1.0;
        double inward = INFINITY;
        for (size_t i = 0; i < 4; ++i) {
            const Pt a = cell[i], b = cell[(i + 1) % 4];
            inward = std::min(inward, winding * Orient(a, b, p) / std::hypot(b.x - a.x, b.y - a.y));
        }
        if (inward >= 1e-3) return Tri::Yes;
        if (inward > -1e-3) unsure = true;
    }
    return unsure ? Tri::Unsure : Tri::No;
}

// Over the room pixels i0..i1, j0..j1 (inclusive), whether test holds at some centre.
template <class Test>
Tri AnyCentre(long i0, long i1, long j0, long j1, Test test)
{
    bool unsure = false;
    for (long j = j0; j <= j1; ++j)
        for (long i = i0; i <= i1; ++i) {
            const Tri t = test(Pt{i + 0.5, j + 0.5});
            if (t == Tri::Yes) return Tri::Yes;
            unsure |= t == Tri::Unsure;
        }
    return unsure ? Tri::Unsure : Tri::No;
}

// Pixels whose centres lie in (low, high]: the continuous rule set.
void CentreRange(float low, float high, long& first, long& last)
{
    first = long(std::floor(double(low) + 0.5));
    last = long(std::floor(double(high) + 0.5)) - 1;
}

// Whole pixels low..high: the compatibility rule set.
void WholeRange(float low, float high, long& first, long& last)
{
    first = long(std::ceil(low));
    last = long(std::floor(high));
}

// Reference value of InEll, Unsure within a millionth of the edge.
Tri InEllipse(const tagQFRECT& r, double x, double y)
{
    const double cx = (r.left + r.right) / 2.0, cy = (r.top + r.bottom) / 2.0;
    const double rx = (r.right - r.left) / 2.0, ry = (r.bottom - r.top) / 2.0;
    const double d = ((x - cx) / rx) * ((x - cx) / rx) + ((y - cy) / ry) * ((y - cy) / ry);
    if (std::fabs(d - 1.0) < 1e-6) return Tri::Unsure;
    return Decided(d <= 1.0);
}

// The ellipse stage: x scaled by ry / rx makes a circle of radius ry;
// the circle must reach each of the box's two slabs. Here by signed distances
// to the edge lines rather than by projections.
Tri CircleReachesSlabs(const Poly& box, double cx, double cy, double rx, double ry)
{
    const double k = std::fabs(ry / rx), r = std::fabs(ry);
    Poly q;
    for (const Pt& p : box) q.push_back({p.x * k, p.y});
    const Pt c = {cx * k, cy};
    Tri result = Tri::Yes;
    for (int e = 0; e < 2; ++e) {
        const Pt a = q[e], b = q[e + 1], opposite = q[e + 2];
        const double length = std::hypot(b.x - a.x, b.y - a.y);
        const double s = Orient(a, b, c) / length, w = Orient(a, b, opposite) / length;
        const double low = std::min(0.0, w) - r, high = std::max(0.0, w) + r;
        if (s < low - 1e-3 || s > high + 1e-3) return Tri::No;
        if (s < low + 1e-3 || s > high - 1e-3) result = Tri::Unsure;
    }
    return result;
}

std::string Describe(const CInstance* inst)
{
    char text[256];
    std::snprintf(text, sizeof text, "at (%.9g, %.9g) scale (%.9g, %.9g) angle %.9g frame %.9g", inst->i_x,
                  inst->i_y, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle, inst->i_imageindex);
    return text;
}

// Counts of decided outcomes, so a random sweep shows it met both.
struct Outcomes {
    int hits = 0, misses = 0;
    void Add(bool v) { (v ? hits : misses) += 1; }
};

// ---------------------------------------------------------------- fixture

// A sprite whose frame is just large enough for its box, as its masks need.
int AddSizedSprite(float l, float t, float r, float b, int ox = 0, int oy = 0, int colkind = COLKIND_BOX)
{
    const int index = AddSprite(l, t, r, b, ox, oy, colkind);
    Sprite_Data(index)->i_width = int(std::max(l, r)) + 1;
    Sprite_Data(index)->i_height = int(std::max(t, b)) + 1;
    return index;
}

class InstanceCollision : public InstanceSpriteTest {
protected:
    CInstance* Make(float x, float y, int sprite, float sx = 1.0f, float sy = 1.0f, float angle = 0.0f)
    {
        CInstance* inst = new CInstance(x, y, 100000 + m_nextId++, -1, false);
        inst->SetSpriteIndex(sprite);
        inst->SetImageScaleX(sx);
        inst->SetImageScaleY(sy);
        inst->SetImageAngle(angle);
        return inst;
    }

    // A precise sprite with one mask per row list; '#' collides.
    static int AddMaskSprite(const std::vector<std::vector<std::string>>& frames, int ox, int oy, int numb)
    {
        const int w = int(frames[0][0].size()), h = int(frames[0].size());
        const int index = AddSizedSprite(0, 0, float(w - 1), float(h - 1), ox, oy, COLKIND_PRECISE);
        CSprite* sprite = Sprite_Data(index);
        sprite->i_numb = numb;
        // Masks over the whole frame, which is the box: rows of whole bytes, high bit first.
        const size_t rowBytes = size_t(w + 7) / 8;
        for (const auto& rows : frames) {
            CMask mask;
            mask.bits.assign(rowBytes * size_t(h), 0);
            for (size_t y = 0; y < rows.size(); ++y)
                for (size_t x = 0; x < rows[y].size(); ++x)
                    if (rows[y][x] == '#') mask.bits[y * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
            sprite->i_masks.push_back(mask);
        }
        sprite->i_maskbbox = sprite->i_bbox;
        sprite->i_ownmasks = true;
        return index;
    }

    // Two masks of 5 x 4 with the origin at (2, 1), shown over three frames.
    static int AddTwoFrameMask()
    {
        return AddMaskSprite({{"#...#", ".##..", "....#", "#.#.."}, {".#.#.", "#...#", ".###.", "....."}}, 2, 1, 3);
    }
};

// A rotated-rectangle sprite and an instance of it with random shape and placement.
struct RandomShapes {
    std::mt19937 rng;
    explicit RandomShapes(uint32_t seed) : rng(seed) {}

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); }
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }
    float Scale() { return (Int(0, 1) ? 1.0f : -1.0f) * Uniform(0.5f, 2.5f); }

    int Sprite(int colkind)
    {
        const float l = float(Int(0, 4)), t = float(Int(0, 4));
        return AddSizedSprite(l, t, l + float(Int(2, 20)), t + float(Int(2, 20)), Int(0, 10), Int(0, 10), colkind);
    }
    // A point near the box: within 10 pixels of it.
    Pt Near(const tagQFRECT& b) { return {Uniform(b.left - 10, b.right + 10), Uniform(b.top - 10, b.bottom + 10)}; }
};

// ---------------------------------------------------------------- rotated rectangles, random

TEST_F(InstanceCollision, RotatedRectanglesMatchExactPolygons)
{
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        RandomShapes r(compat ? 1234u : 4321u);
        Outcomes point, rect, line, ellipse, pair;
        for (int n = 0; n < 400; ++n) {
            CInstance* inst = Make(r.Uniform(50, 150), r.Uniform(50, 150), r.Sprite(COLKIND_ROTATED_RECT), r.Scale(),
                                   r.Scale(), r.Uniform(0, 360));
            inst->Compute_BoundingBox(false);
            const tagQFRECT b = inst->i_bbox;
            const Poly box = TurnedBox(inst);
            const float f = compat ? 1.0f : 0.0f;
            SCOPED_TRACE(Describe(inst) + (compat ? " compat" : " normal"));

            for (int k = 0; k < 8; ++k) {
                // Point: the box's half-open range, then the turned box.
                const Pt p = r.Near(b);
                const float px = float(p.x), py = float(p.y);
                Tri want = Decided(b.left <= px && b.top <= py && px < b.right + f && py < b.bottom + f);
                if (want == Tri::Yes) want = Robust(box, [&](const Poly& q) { return Inside(q, {px, py}); });
                if (want != Tri::Unsure) {
                    EXPECT_EQ(inst->Collision_Point(px, py, false), want == Tri::Yes) << px << ", " << py;
                    EXPECT_EQ(inst->Collision_Point(px, py, true), want == Tri::Yes) << px << ", " << py;
                    point.Add(want == Tri::Yes);
                }

                // Rectangle: box rejection, the turned box, then (normal rules) a pixel centre in the overlap.
                const Pt c1 = r.Near(b), c2 = r.Near(b);
                const float x1 = float(c1.x), y1 = float(c1.y), x2 = float(c2.x), y2 = float(c2.y);
                const float minx = std::min(x1, x2), maxx = std::max(x1, x2);
                const float miny = std::min(y1, y2), maxy = std::max(y1, y2);
                const Poly quad = {{x1, y1}, {x2, y1}, {x2, y2}, {x1, y2}};
                want = Decided(!(minx >= b.right + f || maxx < b.left || miny >= b.bottom + f || maxy < b.top));
                if (want == Tri::Yes && !compat)
                    want = Decided(std::floor(std::max(minx, b.left) + 0.5f) != std::floor(std::min(maxx, b.right) + 0.5f) &&
                                   std::floor(std::max(miny, b.top) + 0.5f) != std::floor(std::min(maxy, b.bottom) + 0.5f));
                if (want == Tri::Yes && maxx - minx > 0.01f && maxy - miny > 0.01f)
                    want = Robust(box, [&](const Poly& q) { return PolysMeet(q, quad); });
                else if (want == Tri::Yes)
                    want = Tri::Unsure;
                if (want != Tri::Unsure) {
                    EXPECT_EQ(inst->Collision_Rectangle(x1, y1, x2, y2, false), want == Tri::Yes)
                        << x1 << ", " << y1 << ", " << x2 << ", " << y2;
                    rect.Add(want == Tri::Yes);
                }

                // Segment: box rejection, cut to the box's columns, the rows, then the turned box.
                const float m = compat ? 1.0f : -0.00001f;
                want = compat ? Decided(!(minx >= b.right + 1 || maxx < b.left || miny >= b.bottom + 1 || maxy < b.top))
                              : Decided(!(b.right <= minx || maxx < b.left || b.bottom <= miny || maxy < b.top));
                Pt s1 = {x1, y1}, s2 = {x2, y2};
                if (s1.x > s2.x) std::swap(s1, s2);
                if (want == Tri::Yes) {
                    const double slope = (s2.y - s1.y) / (s2.x - s1.x);
                    if (s1.x < b.left) s1 = {b.left, s1.y + (b.left - s1.x) * slope};
                    if (s2.x > b.right + m) s2 = {b.right + m, s1.y + (b.right + m - s1.x) * slope};
                    const double below = compat ? b.bottom + 1.0 : b.bottom;
                    const auto near = [](double a, double c) { return std::fabs(a - c) < 1e-3; };
                    if (near(s1.y, b.top) || near(s2.y, b.top) || near(s1.y, below) || near(s2.y, below))
                        want = Tri::Unsure;
                    else if ((s1.y < b.top && s2.y < b.top) ||
                             (compat ? s1.y >= below && s2.y >= below : s1.y > below && s2.y > below))
                        want = Tri::No;
                    else
                        want = Robust(box, [&](const Poly& q) { return SegmentMeetsPoly(s1, s2, q); });
                }
                if (want != Tri::Unsure) {
                    EXPECT_EQ(inst->Collision_Line(x1, y1, x2, y2, false), want == Tri::Yes)
                        << x1 << ", " << y1 << ", " << x2 << ", " << y2;
                    line.Add(want == Tri::Yes);
                }

                // Ellipse: box rejection, the corner rule, then the circle against the box's slabs.
                const float h = compat ? 1.0f : -0.00001f;
                want = Decided(!(minx >= b.right + h || maxx < b.left || miny >= b.bottom + h || maxy < b.top));
                if (want == Tri::Yes && (RefRound(x1) == RefRound(x2) || RefRound(y1) == RefRound(y2)))
                    want = Tri::Unsure;   // the rectangle's case, checked above
                if (want == Tri::Yes) {
                    tagQFRECT e = {minx, miny, maxx, maxy};
                    if (compat) e = {RefRound(minx), RefRound(miny), RefRound(maxx), RefRound(maxy)};
                    const float cx = (e.left + e.right) / 2.0f, cy = (e.top + e.bottom) / 2.0f;
                    if ((cx < b.left || cx > b.right) && (cy < b.top || cy > b.bottom)) {
                        Tri corner = Tri::No;
                        for (Pt q : {Pt{b.left, b.top}, Pt{b.left, b.bottom}, Pt{b.right, b.top}, Pt{b.right, b.bottom}}) {
                            const Tri t = InEllipse(e, q.x, q.y);
                            if (t == Tri::Yes) corner = Tri::Yes;
                            else if (t == Tri::Unsure && corner == Tri::No) corner = Tri::Unsure;
                        }
                        want = corner;
                    }
                    if (want == Tri::Yes)
                        want = CircleReachesSlabs(box, (x1 + x2) / 2.0f, (y1 + y2) / 2.0f, std::fabs(x1 - x2) / 2.0f,
                                                  std::fabs(y2 - y1) / 2.0f);
                }
                if (want != Tri::Unsure) {
                    EXPECT_EQ(inst->Collision_Ellipse(x1, y1, x2, y2, false), want == Tri::Yes)
                        << x1 << ", " << y1 << ", " << x2 << ", " << y2;
                    ellipse.Add(want == Tri::Yes);
                }
            }

            // Another turned instance nearby: box rejection, both turned boxes, the pixel-centre rule.
            CInstance* other = Make(r.Uniform(b.left - 10, b.right + 10), r.Uniform(b.top - 10, b.bottom + 10),
                                    r.Sprite(COLKIND_ROTATED_RECT), r.Scale(), r.Scale(), r.Uniform(0, 360));
            other->Compute_BoundingBox(false);
            const tagQFRECT o = other->i_bbox;
            Tri want = Decided(!(o.left >= b.right + f || b.left >= o.right + f || o.top >= b.bottom + f ||
                                 b.top >= o.bottom + f));
            if (want == Tri::Yes && !compat)
                want = Decided(std::floor(std::max(b.left, o.left) + 0.49999f) != std::floor(std::min(b.right, o.right) + 0.5f) &&
                               std::floor(std::max(b.top, o.top) + 0.49999f) != std::floor(std::min(b.bottom, o.bottom) + 0.5f));
            if (want == Tri::Yes) want = Robust(box, [&](const Poly& q) { return PolysMeet(q, TurnedBox(other)); });
            if (want != Tri::Unsure) {
                EXPECT_EQ(inst->Collision_Instance(other, true), want == Tri::Yes) << "other " << Describe(other);
                EXPECT_EQ(other->Collision_Instance(inst, true), want == Tri::Yes) << "other " << Describe(other);
                pair.Add(want == Tri::Yes);
            }
        }
        for (const Outcomes* o : {&point, &rect, &line, &ellipse, &pair}) {
            EXPECT_GT(o->hits, 20) << compat;
            EXPECT_GT(o->misses, 20) << compat;
        }
    }
}

// ---------------------------------------------------------------- precise masks, random

TEST_F(InstanceCollision, PreciseMasksMatchTheirPixelsPlacedInTheRoom)
{
    const int masked = AddTwoFrameMask();
    const float angles[] = {0, 90, 180, 270, 30, 137.5f, 301};
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        RandomShapes r(compat ? 77u : 78u);
        Outcomes point, rect, pair;
        for (int n = 0; n < 300; ++n) {
            const float angle = r.Int(0, 1) ? angles[r.Int(0, 6)] : r.Uniform(0, 360);
            CInstance* inst = Make(r.Uniform(50, 60), r.Uniform(50, 60), masked, r.Scale() * 1.5f, r.Scale() * 1.5f, angle);
            inst->i_imageindex = r.Uniform(0, 3);
            inst->Compute_BoundingBox(false);
            const tagQFRECT b = inst->i_bbox;
            const CSprite* s = Sprite_Data(masked);
            const int frame = int(inst->i_imageindex);
            const float f = compat ? 1.0f : 0.0f;
            // Where the mask sits for each test: the point test of the continuous rules
            // truncates the position, the whole-pixel rules round it.
            const double tx = std::trunc(inst->i_x), ty = std::trunc(inst->i_y);
            const double rx = RefRound(inst->i_x), ry = RefRound(inst->i_y);
            const auto cellsAt = [&](double x, double y) {
                return CollidingCells(s, frame, x, y, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle);
            };
            SCOPED_TRACE(Describe(inst) + (compat ? " compat" : " normal"));

            for (int k = 0; k < 8; ++k) {
                const Pt p = r.Near(b);
                const float px = float(p.x), py = float(p.y);
                Tri want = Decided(b.left <= px && b.top <= py && px < b.right + f && py < b.bottom + f);
                if (want == Tri::Yes)
                    want = compat ? Covered(cellsAt(rx, ry), {RefRound(px) + 0.5, RefRound(py) + 0.5})
                                  : Covered(cellsAt(tx, ty), {px, py});
                if (want != Tri::Unsure) {
                    EXPECT_EQ(inst->Collision_Point(px, py, true), want == Tri::Yes) << px << ", " << py;
                    point.Add(want == Tri::Yes);
                }

                const Pt c1 = r.Near(b), c2 = {c1.x + r.Uniform(-6, 6), c1.y + r.Uniform(-6, 6)};
                float minx = float(std::min(c1.x, c2.x)), maxx = float(std::max(c1.x, c2.x));
                float miny = float(std::min(c1.y, c2.y)), maxy = float(std::max(c1.y, c2.y));
                want = Decided(!(minx >= b.right + f || maxx < b.left || miny >= b.bottom + f || maxy < b.top));
                if (want == Tri::Yes) {
                    long i0, i1, j0, j1;
                    std::vector<Poly> cells;
                    if (compat) {
                        WholeRange(std::max(RefRound(minx), b.left), std::min(RefRound(maxx), b.right), i0, i1);
                        WholeRange(std::max(RefRound(miny), b.top), std::min(RefRound(maxy), b.bottom), j0, j1);
                        cells = cellsAt(rx, ry);
                    } else {
                        CentreRange(std::max(minx, b.left), std::min(maxx, b.right), i0, i1);
                        CentreRange(std::max(miny, b.top), std::min(maxy, b.bottom), j0, j1);
                        cells = cellsAt(inst->i_x, inst->i_y);
                    }
                    want = AnyCentre(i0, i1, j0, j1, [&](Pt c) { return Covered(cells, c); });
                }
                if (want != Tri::Unsure) {
                    EXPECT_EQ(inst->Collision_Rectangle(float(c1.x), float(c1.y), float(c2.x), float(c2.y), true),
                              want == Tri::Yes)
                        << c1.x << ", " << c1.y << ", " << c2.x << ", " << c2.y;
                    rect.Add(want == Tri::Yes);
                }
            }

            // Two masks: a pixel centre in both boxes' overlap covered by both.
            CInstance* other = Make(r.Uniform(b.left - 3, b.right + 3), r.Uniform(b.top - 3, b.bottom + 3), masked,
                                    r.Scale() * 1.5f, r.Scale() * 1.5f, r.Uniform(0, 360));
            other->i_imageindex = r.Uniform(0, 3);
            other->Compute_BoundingBox(false);
            const tagQFRECT o = other->i_bbox;
            Tri want = Decided(!(o.left >= b.right + f || b.left >= o.right + f || o.top >= b.bottom + f ||
                                 b.top >= o.bottom + f));
            if (want == Tri::Yes) {
                long i0, i1, j0, j1;
                // Whole-pixel rules sample the room's integer points, not pixel centres,
                // at the exact positions, unless both sprites are unscaled and unturned
                // (their positions then rounded); a negative scale moves the sprite a
                // pixel back first. A point (i, j) against a mask at x is a centre
                // (i + 0.5, j + 0.5) against that mask at x + 0.5.
                const bool plain = inst->i_imagescalex == 1.0f && inst->i_imagescaley == 1.0f &&
                                   other->i_imagescalex == 1.0f && other->i_imagescaley == 1.0f &&
                                   inst->i_imageangle == 0.0f && other->i_imageangle == 0.0f;
                const bool rounded = compat && plain;
                const auto shift = [&](float scale) { return compat && !plain ? (scale < 0.0f ? -0.5 : 0.5) : 0.0; };
                const double ox = (rounded ? RefRound(other->i_x) : other->i_x) + shift(other->i_imagescalex);
                const double oy = (rounded ? RefRound(other->i_y) : other->i_y) + shift(other->i_imagescaley);
                const std::vector<Poly> mine = cellsAt((rounded ? rx : inst->i_x) + shift(inst->i_imagescalex),
                                                       (rounded ? ry : inst->i_y) + shift(inst->i_imagescaley));
                const std::vector<Poly> theirs = CollidingCells(s, int(other->i_imageindex), ox, oy,
                                                                other->i_imagescalex, other->i_imagescaley,
                                                                other->i_imageangle);
                if (compat) {
                    WholeRange(std::max(b.left, o.left), std::min(b.right, o.right), i0, i1);
                    WholeRange(std::max(b.top, o.top), std::min(b.bottom, o.bottom), j0, j1);
                } else {
                    CentreRange(std::max(b.left, o.left), std::min(b.right, o.right), i0, i1);
                    CentreRange(std::max(b.top, o.top), std::min(b.bottom, o.bottom), j0, j1);
                }
                want = AnyCentre(i0, i1, j0, j1, [&](Pt c) { return And(Covered(mine, c), Covered(theirs, c)); });
                // Turned masks must first meet as turned boxes.
                if (inst->i_imageangle != 0.0f || other->i_imageangle != 0.0f)
                    want = And(want, Robust(TurnedBox(inst), [&](const Poly& q) { return PolysMeet(q, TurnedBox(other)); }));
            }
            if (want != Tri::Unsure) {
                EXPECT_EQ(inst->Collision_Instance(other, true), want == Tri::Yes) << "other " << Describe(other);
                pair.Add(want == Tri::Yes);
            }
        }
        for (const Outcomes* o : {&point, &rect, &pair}) {
            EXPECT_GT(o->hits, 20) << compat;
            EXPECT_GT(o->misses, 20) << compat;
        }
    }
}

// ---------------------------------------------------------------- edges of the two rule sets

TEST_F(InstanceCollision, PlainBoxEdgesUnderBothRules)
{
    // A 16 x 16 box at (10.4, 20.6): continuous 10.4..26.4 x 20.6..36.6, whole
    // pixels 10..25 x 21..36.
    const int sprite = AddSizedSprite(0, 0, 15, 15);
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        bool normal, compat;
    };
    const Case points[] = {
        {"inside", 15, 30, 0, 0, true, true},
        {"left of the continuous edge, on a whole pixel", 10.2f, 30, 0, 0, false, true},
        {"right of the whole pixels, in the continuous box", 26.2f, 30, 0, 0, true, false},
        {"above the whole pixels, in the continuous box", 15, 20.8f, 0, 0, true, false},
        {"below the continuous box, on a whole pixel", 15, 36.8f, 0, 0, false, true},
        {"past both", 27, 30, 0, 0, false, false},
    };
    const Case rects[] = {
        {"corners in any order", 30, 30, 20, 22, true, true},
        {"0.4 wide between two pixel centres", 24.6f, 22, 25.0f, 30, false, true},
        {"0.4 wide across a pixel centre", 24.3f, 22, 24.7f, 30, true, true},
        {"from a pixel centre to past the continuous edge", 25.5f, 22, 30, 30, false, true},
        {"left of the continuous edge by a hair", 5, 22, 10.3f, 30, false, true},
        {"past the whole pixels", 26, 22, 30, 30, false, false},
    };
    const Case lines[] = {
        {"through", 0, 28, 40, 28, true, true},
        {"starting right of the whole pixels", 26.2f, 28, 40, 28, true, false},
        // Vertical, between the cut edge right - 0.00001 and the right edge.
        {"vertical just inside the continuous right edge", 26.399995f, -10, 26.399995f, 50, true, false},
        {"vertical on the whole-pixel left edge", 10, 0, 10, 50, false, true},
        {"above once cut, though its ends straddle the box", -100, 81.1f, 30, 7.975f, false, false},
        {"steep through the box", 18, -100, 19, 100, true, true},
    };
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        CInstance* inst = Make(10.4f, 20.6f, sprite);
        for (const Case& c : points)
            EXPECT_EQ(inst->Collision_Point(c.x1, c.y1, false), compat ? c.compat : c.normal) << c.what << compat;
        for (const Case& c : rects)
            EXPECT_EQ(inst->Collision_Rectangle(c.x1, c.y1, c.x2, c.y2, false), compat ? c.compat : c.normal)
                << c.what << compat;
        for (const Case& c : lines)
            EXPECT_EQ(inst->Collision_Line(c.x1, c.y1, c.x2, c.y2, false), compat ? c.compat : c.normal)
                << c.what << compat;
        // A point on the box's own right edge: outside a continuous box, on the
        // last pixel of a whole-pixel one.
        EXPECT_EQ(inst->Collision_Point(inst->i_bbox.right, 30, false), compat) << compat;
    }
}

TEST_F(InstanceCollision, InstancePairsCoverAPixelCentreUnderTheContinuousRules)
{
    const int sprite = AddSizedSprite(0, 0, 15, 15);
    struct Case {
        const char* what;
        tagQFRECT a, b;                           // stored boxes
        bool normal, compat;
    };
    const Case cases[] = {
        {"overlapping", {10, 20, 26, 36}, {18, 28, 34, 44}, true, true},
        {"0.4 across, covering no centre", {10, 20, 26.2f, 36}, {25.8f, 20, 41.8f, 36}, false, true},
        {"0.4 across, covering the centre 25.5", {10, 20, 25.7f, 36}, {25.3f, 20, 41.3f, 36}, true, true},
        {"from the centre 25.5 on", {10, 20, 26.2f, 36}, {25.5f, 20, 41.5f, 36}, true, true},
        {"0.4 down, covering no centre", {10, 20, 26, 36.2f}, {10, 35.8f, 26, 51.8f}, false, true},
        {"touching", {10, 20, 26, 36}, {26, 20, 42, 36}, false, true},
        {"next whole pixels", {10, 20, 25, 35}, {26, 20, 41, 35}, false, false},
    };
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        for (const Case& c : cases) {
            CInstance* a = Make(10, 20, sprite);
            CInstance* b = Make(10, 20, sprite);
            a->i_bbox = c.a;
            b->i_bbox = c.b;
            a->m_Instflags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
            b->m_Instflags &= ~uint32_t(INSTFLAG_BBOX_DIRTY);
            EXPECT_EQ(a->Collision_Instance(b, false), compat ? c.compat : c.normal) << c.what << compat;
            EXPECT_EQ(b->Collision_Instance(a, false), compat ? c.compat : c.normal) << c.what << compat;
        }
    }
}

TEST_F(InstanceCollision, TurnedRectangleMissesTheCornersOfItsBox)
{
    // 20 x 20 about its centre, turned 45 degrees: the box is about 28 wide, the corner regions are empty.
    const int turned = AddSizedSprite(0, 0, 19, 19, 10, 10, COLKIND_ROTATED_RECT);
    const int plain = AddSizedSprite(0, 0, 19, 19, 10, 10, COLKIND_BOX);
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        CInstance* t = Make(100, 100, turned, 1, 1, 45);
        CInstance* p = Make(100, 100, plain, 1, 1, 45);
        EXPECT_FALSE(t->Collision_Point(88, 88, false));
        EXPECT_TRUE(p->Collision_Point(88, 88, false));
        EXPECT_TRUE(t->Collision_Point(100, 88, false));
        EXPECT_FALSE(t->Collision_Rectangle(86, 86, 89, 89, false));
        EXPECT_FALSE(t->Collision_Line(86, 92, 92, 86, false));
        EXPECT_TRUE(t->Collision_Line(86, 100, 92, 100, false));
        EXPECT_FALSE(t->Collision_Ellipse(84, 84, 90, 90, false));
        EXPECT_TRUE(t->Collision_Ellipse(84, 95, 90, 105, false));
    }
}

TEST_F(InstanceCollision, FlatEllipseIsItsRectangle)
{
    const int sprite = AddSizedSprite(0, 0, 15, 15);
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        CInstance* inst = Make(10, 20, sprite);
        // Zero or sub-pixel width: the rectangle's pixel-centre rule answers.
        const float rects[][4] = {{25.7f, 22, 25.7f, 30}, {25.7f, 22, 26.1f, 30}, {12, 10, 12, 50}, {0, 28.2f, 40, 28.4f}};
        for (const auto& r : rects)
            EXPECT_EQ(inst->Collision_Ellipse(r[0], r[1], r[2], r[3], false),
                      inst->Collision_Rectangle(r[0], r[1], r[2], r[3], false))
                << r[0] << ", " << r[1] << ", " << r[2] << ", " << r[3] << " " << compat;
        // An ellipse over the box's corner region that does not reach the corner.
        EXPECT_FALSE(inst->Collision_Ellipse(0, 10, 11, 21.5f, false));
        EXPECT_TRUE(inst->Collision_Ellipse(0, 10, 14, 26, false));
        EXPECT_FALSE(inst->Collision_Ellipse(27, 0, 40, 10, false));
    }
}

TEST_F(InstanceCollision, InEllIncludesTheEdge)
{
    const tagQFRECT r = {0, 0, 10, 4};
    EXPECT_TRUE(InEll(r, 5, 2));
    EXPECT_TRUE(InEll(r, 10, 2));
    EXPECT_TRUE(InEll(r, 5, 0));
    EXPECT_FALSE(InEll(r, 10, 0));
    EXPECT_FALSE(InEll(r, 10.001f, 2));
    // 0.8 of the radius across: on either side of 0.6 down.
    EXPECT_TRUE(InEll(r, 9, 3.19f));
    EXPECT_FALSE(InEll(r, 9, 3.21f));
}

// ---------------------------------------------------------------- precise masks, by hand

TEST_F(InstanceCollision, PreciseMaskPointsAndFrames)
{
    // Frame 0 (mask 0) and frame 1 (mask 1) of the 5 x 4 masks, origin (2, 1).
    const int masked = AddTwoFrameMask();
    struct Case {
        const char* what;
        float x, y, sx, sy, angle, frame;
        float px, py;
        bool normal;
    };
    // At (20, 30) mask pixel (u, v) covers room (18 + u, 29 + v) unturned.
    const Case cases[] = {
        {"set pixel 0,0", 20, 30, 1, 1, 0, 0, 18.5f, 29.5f, true},
        {"clear pixel 1,0", 20, 30, 1, 1, 0, 0, 19.5f, 29.5f, false},
        {"frame 1.7 is mask 1", 20, 30, 1, 1, 0, 1.7f, 19.5f, 29.5f, true},
        {"frame 2 wraps to mask 0", 20, 30, 1, 1, 0, 2, 18.5f, 29.5f, true},
        {"doubled: pixel 2,1 covers 20..22 across", 20, 30, 2, 2, 0, 0, 21.5f, 31.5f, true},
        {"doubled: pixel 0,1 is clear", 20, 30, 2, 2, 0, 0, 17.5f, 31.5f, false},
        {"mirrored: pixel 4,0 lands left of the origin", 20, 30, -1, 1, 0, 0, 17.5f, 29.5f, true},
        {"mirrored: pixel 3,0 is clear", 20, 30, -1, 1, 0, 0, 18.5f, 29.5f, false},
        // A quarter turn takes local (X, Y) to (Y, -X): pixel 4,2 (X 2, Y 1) to (21, 28).
        {"quarter turn: pixel 4,2", 20, 30, 1, 1, 90, 0, 21.5f, 27.5f, true},
        {"quarter turn: pixel 3,2 is clear", 20, 30, 1, 1, 90, 0, 21.5f, 28.5f, false},
        // The position truncates: at 20.9 the mask sits as at 20, pixel 4,0 under
        // the point rather than the clear 3,0.
        {"truncated position", 20.9f, 30, 1, 1, 0, 0, 22.5f, 29.5f, true},
    };
    g_Collision_Compatibility_Mode = false;
    for (const Case& c : cases) {
        CInstance* inst = Make(c.x, c.y, masked, c.sx, c.sy, c.angle);
        inst->i_imageindex = c.frame;
        EXPECT_EQ(inst->Collision_Point(c.px, c.py, true), c.normal) << c.what;
        // Without precise any point in the box is contact.
        EXPECT_EQ(inst->Collision_Point(c.px, c.py, false), true) << c.what;
    }
    // Whole-pixel rules round the point: 19.6 is pixel 20, mask pixel 2,0 (clear); 19.4 is mask pixel 1,0.
    g_Collision_Compatibility_Mode = true;
    CInstance* inst = Make(20, 30, masked);
    inst->i_imageindex = 1;
    EXPECT_TRUE(inst->Collision_Point(19.4f, 29.2f, true));
    EXPECT_FALSE(inst->Collision_Point(19.6f, 29.2f, true));
}

TEST_F(InstanceCollision, PreciseMaskLinesAndEllipses)
{
    // Mask 0 at (20, 30) covers room pixels (18, 29), (22, 29), (19, 30), (20, 30),
    // (22, 31), (18, 32) and (20, 32). Every end point below rounds to the pixel it lies in.
    const int masked = AddTwoFrameMask();
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        CInstance* inst = Make(20, 30, masked);
        // Row 29 between its two pixels, and on to the second.
        EXPECT_FALSE(inst->Collision_Line(19, 29.3f, 21.4f, 29.3f, true)) << compat;
        EXPECT_TRUE(inst->Collision_Line(19, 29.3f, 25, 29.3f, true)) << compat;
        EXPECT_TRUE(inst->Collision_Line(19, 29.3f, 21.4f, 29.3f, false)) << compat;
        // Column 21 has no pixel; column 22 has.
        EXPECT_FALSE(inst->Collision_Line(21.3f, 0, 21.3f, 60, true)) << compat;
        EXPECT_TRUE(inst->Collision_Line(22.3f, 0, 22.3f, 60, true)) << compat;
        // A diagonal cut at the box's left edge, through (18, 32); the walk starts at the
        // box's left edge, so a line whose sample there falls below the box misses.
        EXPECT_TRUE(inst->Collision_Line(17, 33, 20, 30, true)) << compat;
        EXPECT_FALSE(inst->Collision_Line(17, 34, 20, 31, true)) << compat;
        // An ellipse whose whole points are (20, 28) and the clear (20, 29), one whose
        // edge reaches (20, 30), then one reaching (18, 29).
        EXPECT_FALSE(inst->Collision_Ellipse(19, 28, 21, 29, true)) << compat;
        EXPECT_TRUE(inst->Collision_Ellipse(19, 28, 21, 29, false)) << compat;
        EXPECT_TRUE(inst->Collision_Ellipse(19, 29, 21, 30, true)) << compat;
        EXPECT_TRUE(inst->Collision_Ellipse(17, 28, 21, 31, true)) << compat;
    }
}

TEST_F(InstanceCollision, PreciseAskedOnlyWhereAMaskExists)
{
    // A box sprite has no mask: precise tests still answer by the box.
    const int plain = AddSizedSprite(0, 0, 4, 3, 2, 1);
    const int masked = AddTwoFrameMask();
    g_Collision_Compatibility_Mode = false;
    CInstance* box = Make(20, 30, plain);
    EXPECT_TRUE(box->Collision_Point(19.5f, 29.5f, true));
    EXPECT_TRUE(box->Collision_Rectangle(19.2f, 29.2f, 19.8f, 29.8f, true));
    // Turned, a box sprite still collides over its whole box, corners included.
    const int turned = AddSizedSprite(0, 0, 19, 19, 10, 10);
    CInstance* diamond = Make(100, 100, turned, 1, 1, 45);
    EXPECT_TRUE(diamond->Collision_Point(88, 88, true));
    EXPECT_TRUE(diamond->Collision_Rectangle(86, 86, 89, 89, true));
    EXPECT_TRUE(diamond->Collision_Ellipse(84, 84, 90, 90, true));
    EXPECT_TRUE(diamond->Collision_Line(86, 92, 92, 86, true));
    // A box against a mask: the mask's pixels decide.
    CInstance* mask = Make(20, 30, masked);
    CInstance* probe = Make(19, 29, AddSizedSprite(0, 0, 0, 0));   // one pixel, over mask pixel 1,0 (clear)
    EXPECT_FALSE(mask->Collision_Instance(probe, true));
    EXPECT_FALSE(probe->Collision_Instance(mask, true));
    probe->SetPosition(18, 29);                                // over mask pixel 0,0 (set)
    EXPECT_TRUE(mask->Collision_Instance(probe, true));
    EXPECT_TRUE(probe->Collision_Instance(mask, true));
}

// ---------------------------------------------------------------- exclusion and stale boxes

TEST_F(InstanceCollision, MarkedAndRollbackDestroyedInstancesTouchNothing)
{
    const int sprite = AddSizedSprite(0, 0, 15, 15);
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        for (uint32_t flag : {uint32_t(INSTFLAG_MARKED), uint32_t(INSTFLAG_ROLLBACK_DESTROYED), uint32_t(INSTFLAG_DEACTIVATED)}) {
            const bool touches = flag == INSTFLAG_DEACTIVATED;   // only the two destroyed marks exclude
            CInstance* inst = Make(10, 20, sprite);
            CInstance* other = Make(12, 22, sprite);
            inst->m_Instflags |= flag;
            EXPECT_EQ(inst->Collision_Point(15, 25, false), touches) << flag;
            EXPECT_EQ(inst->Collision_Rectangle(12, 22, 14, 24, false), touches) << flag;
            EXPECT_EQ(inst->Collision_Ellipse(12, 22, 18, 28, false), touches) << flag;
            EXPECT_EQ(inst->Collision_Line(0, 25, 40, 25, false), touches) << flag;
            EXPECT_EQ(inst->Collision_Instance(other, true), touches) << flag;
            EXPECT_EQ(other->Collision_Instance(inst, true), touches) << flag;
        }
        CInstance* inst = Make(10, 20, sprite);
        EXPECT_FALSE(inst->Collision_Instance(inst, true));
        EXPECT_FALSE(inst->Collision_Instance(nullptr, true));
    }
}

TEST_F(InstanceCollision, StaleBoxesAreUsedUnlessAskedToUpdate)
{
    const int sprite = AddSizedSprite(0, 0, 15, 15);
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        CInstance* a = Make(10, 20, sprite);
        CInstance* b = Make(20, 20, sprite);
        a->Compute_BoundingBox(false);
        b->Compute_BoundingBox(false);
        b->SetPosition(100, 20);                  // moved away; its box is stale
        EXPECT_TRUE(a->Collision_Instance(b, false)) << compat;
        EXPECT_NE(b->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);
        EXPECT_FALSE(a->Collision_Instance(b, true)) << compat;
        EXPECT_EQ(b->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);
        a->SetPosition(95, 20);                   // moved into contact; stale again
        EXPECT_FALSE(b->Collision_Instance(a, false)) << compat;
        EXPECT_TRUE(b->Collision_Instance(a, true)) << compat;
    }
}

TEST_F(InstanceCollision, MissingShapesTouchNothing)
{
    const int sprite = AddSizedSprite(0, 0, 15, 15);
    const int frameless = AddSizedSprite(0, 0, 15, 15);
    Sprite_Data(frameless)->i_numb = 0;
    CInstance* none = Make(10, 20, -1);
    CInstance* empty = Make(10, 20, frameless);
    CInstance* other = Make(10, 20, sprite);
    for (CInstance* inst : {none, empty}) {
        EXPECT_FALSE(inst->Collision_Point(10, 20, false));
        EXPECT_FALSE(inst->Collision_Rectangle(0, 0, 50, 50, false));
        EXPECT_FALSE(inst->Collision_Ellipse(0, 0, 50, 50, false));
        EXPECT_FALSE(inst->Collision_Line(0, 0, 50, 50, false));
        EXPECT_FALSE(inst->Collision_Instance(other, true));
        EXPECT_FALSE(other->Collision_Instance(inst, true));
    }
}

TEST_F(InstanceCollision, ShapesWithANaNCoordinateTouchNothing)
{
    // A NaN fails every comparison, so no box test rejects it; the shape itself must.
    const int sprite = AddSizedSprite(0, 0, 15, 15);
    const int turned = AddSizedSprite(0, 0, 15, 15, 0, 0, COLKIND_ROTATED_RECT);
    for (bool compat : {false, true}) {
        g_Collision_Compatibility_Mode = compat;
        for (int s : {sprite, turned}) {
            CInstance* inst = Make(10, 20, s);
            for (int k = 0; k < 4; ++k) {
                float c[4] = {12, 22, 24, 34};   // well inside the box
                c[k] = std::nanf("");
                EXPECT_FALSE(inst->Collision_Rectangle(c[0], c[1], c[2], c[3], false)) << k << " " << compat;
                EXPECT_FALSE(inst->Collision_Ellipse(c[0], c[1], c[2], c[3], false)) << k << " " << compat;
                EXPECT_FALSE(inst->Collision_Line(c[0], c[1], c[2], c[3], false)) << k << " " << compat;
            }
        }
    }
}

// ---------------------------------------------------------------- skeletons

TEST_F(InstanceCollision, SkeletonShapes)
{
    // Posed box -5..5 across, -10..0 down about the position.
    const int skeletal = AddSkeletonSprite(AddSkeletonData(true, {-5, -10, 5, 0}));
    const int plain = AddSizedSprite(0, 0, 3, 3);
    const int masked = AddTwoFrameMask();
    g_Collision_Compatibility_Mode = false;
    CInstance* skel = Make(50, 50, skeletal);
    ASSERT_TRUE(skel->UseSkeletonCollision());
    EXPECT_TRUE(skel->Collision_Point(54, 45, true));
    EXPECT_FALSE(skel->Collision_Point(56, 45, true));
    EXPECT_TRUE(skel->Collision_Rectangle(40, 38, 46, 42, true));
    EXPECT_TRUE(skel->Collision_Line(0, 45, 100, 45, true));
    EXPECT_TRUE(skel->Collision_Ellipse(44, 44, 56, 46, true));

    // Against a plain box: contact when the boxes meet, from either side.
    CInstance* box = Make(54, 45, plain);
    EXPECT_TRUE(skel->Collision_Instance(box, false));
    EXPECT_TRUE(box->Collision_Instance(skel, false));
    for (float x : {55.5f, 39.0f}) {                      // half a pixel right, a pixel left
        box->SetPosition(x, 45);
        EXPECT_FALSE(box->Collision_Instance(skel, true)) << x;
        EXPECT_FALSE(skel->Collision_Instance(box, true)) << x;
    }

    // Against a mask whose box reaches one column (54) into the posed box: its
    // pixels there decide. Mask 1's column 0 collides only in its row 1. The scan
    // takes the polygon's bottom row (50) too.
    CInstance* mask = Make(56, 51, masked);
    mask->i_imageindex = 1;
    EXPECT_FALSE(skel->Collision_Instance(mask, true));   // row 0 only, clear
    mask->SetPosition(56, 50);                            // rows 0 and 1
    EXPECT_TRUE(skel->Collision_Instance(mask, true));
    EXPECT_TRUE(mask->Collision_Instance(skel, true));

    // Two skeletons.
    CInstance* skel2 = Make(62, 50, skeletal);
    EXPECT_FALSE(skel->Collision_Instance(skel2, true));
    skel2->SetPosition(59, 50);
    EXPECT_TRUE(skel->Collision_Instance(skel2, true));
}

TEST_F(InstanceCollision, SkeletonMaskWithoutSkeletonDataIsItsBox)
{
    // A mask asks for skeleton collision but has no skeleton to pose.
    const int broken = AddSizedSprite(0, 0, 15, 15, 0, 0, COLKIND_SKELETON);
    const int plain = AddSizedSprite(0, 0, 15, 15);
    CInstance* inst = Make(10, 20, plain);
    inst->Set_MaskIndex(broken);
    ASSERT_TRUE(inst->UseSkeletonCollision());
    ASSERT_EQ(inst->GetCollisionSkeleton(), nullptr);
    CInstance* near = Make(20, 20, plain);
    CInstance* far = Make(40, 20, plain);
    EXPECT_TRUE(inst->Collision_Instance(near, true));
    EXPECT_TRUE(near->Collision_Instance(inst, true));
    EXPECT_FALSE(inst->Collision_Instance(far, true));
}

// ---------------------------------------------------------------- separating axes

TEST_F(InstanceCollision, SeparatingAxesOfDegenerateShapes)
{
    const SAVec2 square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // A point-sized box: its zero edges give no axis, the square's decide.
    const SAVec2 dot[4] = {{5, 5}, {5, 5}, {5, 5}, {5, 5}};
    const SAVec2 farDot[4] = {{15, 5}, {15, 5}, {15, 5}, {15, 5}};
    EXPECT_TRUE(sa_checkCollision(square, dot));
    EXPECT_FALSE(sa_checkCollision(square, farDot));
    SAVec2 axes[2];
    sa_getAxes(dot, axes);
    EXPECT_EQ(axes[0].x, 0.0f);
    EXPECT_EQ(axes[0].y, 0.0f);
    // Touching counts.
    const SAVec2 touching[4] = {{10, 0}, {20, 0}, {20, 10}, {10, 10}};
    EXPECT_TRUE(sa_checkCollision(square, touching));
    EXPECT_TRUE(sa_checkCollisionPoint(square, 10, 10));
    // Flat ellipses are their segments.
    EXPECT_TRUE(sa_checkCollisionEllipse(square, 5, 12, 0, 3));
    EXPECT_FALSE(sa_checkCollisionEllipse(square, 5, 14, 0, 3));
    EXPECT_TRUE(sa_checkCollisionEllipse(square, -2, 5, 3, 0));
    EXPECT_FALSE(sa_checkCollisionEllipse(square, -4, 5, 3, 0));
    // The ellipse test tries only the box's axes: a circle off a corner along the
    // diagonal still counts when it reaches both slabs.
    EXPECT_TRUE(sa_checkCollisionEllipse(square, 12, 12, 3, 3));
    EXPECT_FALSE(sa_checkCollisionEllipse(square, 14, 12, 3, 3));
}

}   // namespace
