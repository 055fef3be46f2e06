// Pixel-precise collision: a sprite's mask against another's, a point, a rectangle, an
// ellipse and a line, each sprite placed by position, scale and angle. Both rule sets
// are here: the normal one (pixel-centre samples) and the compatibility one (whole
// pixels). Every test stops at its first hit.
//
// The tile tests at the end are what the tilemap tests (builtins/tilemap_collision.h)
// hand each cell to.
#include <algorithm>
#include <cmath>

#include "core/float_maths.h"
#include "core/profiler_hooks.h"
#include "core/qf_value.h"
#include "draw/sprite.h"

namespace {

// Sample counts stay within this; a box wider than this is walked only this far.
constexpr double kSpanLimit = 1 << 24;

// A float to int that stays defined for any value.
int ToIntSafe(double v)
{
    // NaN is the one value unequal to itself, so it becomes 0 here. It has to go first, because
    // the clamp below would hand NaN on to the cast.
    if (!(v == v)) return 0;
    // Casting a double beyond the int range is undefined, so infinities and huge values are pinned
    // to the ends first. The cast then cuts toward zero: 2.7 gives 2 and -2.7 gives -2.
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

// The floor of v for values above -32768, as the normal rule set takes box starts.
int BoxFloor(float v) { return ToIntSafe(double(ToIntSafe(double(v) + 32768.0)) - 32768.0); }
// The ceiling of v for values below 32768.
int BoxCeil(float v) { return ToIntSafe(32768.0 - double(ToIntSafe(32768.0 - double(v)))); }

// A sprite frame placed in the room, mapping room points into the frame.
struct Placed {
    const CSprite* s;
    size_t length = 0;                            // before mask: GetMaskData fills these
    tagQFRECT layout = {0, 0, 0, 0};
    // Members initialise in declaration order. Were length and layout declared below this one,
    // their own initialisers would wipe what GetMaskData had just written.
    const uint8_t* mask;
    float x, y, xs, ys;
    float sn = 0.0f, cs = 1.0f;
    bool rotated = false;

    Placed(const CSprite* sprite, int frame, float px, float py, float xscale, float yscale, float angle, bool rotate)
        : s(sprite), mask(sprite->GetMaskData(frame, &length, &layout)), x(px), y(py), xs(xscale), ys(yscale)
    {
        // The flag, not the angle, decides whether Map and MapInv use the sine and cosine. A
        // caller can therefore treat a tiny angle as none, or pass true for every angle: at angle
        // 0 the turned formulas reduce to the plain ones.
        rotated = rotate;
        // The sign is reversed because points go from the room back into the frame. At angle 90
        // the sine is -1 and the cosine about 0, so a room point at dx = 0, dy = -1 lands one unit
        // right of the origin, at the origin's row.
        const float theta = angle * -3.1415927f / 180.0f;
        sn = std::sin(theta);
        cs = std::cos(theta);
    }
    // Room point to frame coordinates, dividing by the scale.
    void Map(float X, float Y, float& u, float& v) const
    {
        // The turn is undone before the scale, and the origin is added last because it is counted
        // in unscaled frame pixels. With x = 100, xs = 2 and an origin of 8, room X = 106 gives 6
        // / 2 + 8 = 11. A zero scale gives infinities or NaN.
        const float dx = X - x, dy = Y - y;
        if (rotated) {
            u = (cs * dx + sn * dy) / xs + float(s->i_xorig);
            v = (cs * dy - sn * dx) / ys + float(s->i_yorig);
        } else {
            u = dx / xs + float(s->i_xorig);
            v = dy / ys + float(s->i_yorig);
        }
    }
    // The same multiplying by 1 / scale, as the sprite and rectangle tests do.
    void MapInv(float X, float Y, float& u, float& v) const
    {
        // Multiplying by a rounded reciprocal can differ from a division in the last bit, enough
        // to move a sample that falls on a pixel edge into the neighbouring pixel. Map and MapInv
        // are therefore not interchangeable.
        const float dx = X - x, dy = Y - y, ix = 1.0f / xs, iy = 1.0f / ys;
        if (rotated) {
            u = (cs * dx + sn * dy) * ix + float(s->i_xorig);
            v = (cs * dy - sn * dx) * iy + float(s->i_yorig);
        } else {
            u = dx * ix + float(s->i_xorig);
            v = dy * iy + float(s->i_yorig);
        }
    }
    // The frame box of sample rejection: the bounding box, or the whole frame of a
    // nine-slice sprite.
    bool InFrameU(float u) const
    {
        if (s->i_nineslice != nullptr && s->i_nineslice->enabled) return u >= 0.0f && u < float(s->i_width);
        // The right edge names the last pixel column, hence the + 1: a box from 3 to 10 takes u
        // from 3 up to, but not including, 11. NaN fails the comparison and counts as outside.
        return u >= s->i_bbox.left && u < s->i_bbox.right + 1.0f;
    }
    bool InFrameV(float v) const
    {
        if (s->i_nineslice != nullptr && s->i_nineslice->enabled) return v >= 0.0f && v < float(s->i_height);
        return v >= s->i_bbox.top && v < s->i_bbox.bottom + 1.0f;
    }
    bool InFrameBox(float u, float v) const { return InFrameU(u) && InFrameV(v); }
    // The scales go along for nine-slice sprites, whose margins depend on them; ColMaskSet takes
    // their absolute values, so mirrored sprites need no care here.
    bool Hit(float u, float v, bool floor) const { return s->ColMaskSet(u, v, mask, length, layout, xs, ys, floor); }
};

// The angle is compared as given and not wrapped, so 360 is measured as 360 and not as 0.
bool Rotated(float angle) { return std::fabs(double(angle)) > g_TWSMathEpsilon; }

// The number of whole steps from a to b, ends included, bounded.
int64_t Steps(double a, double b)
{
    // Written as a negated comparison so that NaN at either end also gives no steps.
    if (!(b >= a)) return 0;
    // Steps start at a and keep its fraction: from 2.5 to 5.2 the distance 2.7 floors to 2, giving
    // three steps at 2.5, 3.5 and 4.5. The bound is applied before the cast, so an infinite span
    // still converts.
    return int64_t(std::min(std::floor(b - a), kSpanLimit)) + 1;
}

// The whole room points of the overlap of box and rect (ends included) that keep(i, j)
// accepts, placed from the pixel centre of (x, y). Unscaled and unturned, a point is
// tested plainly at its offset from (plainX, plainY); otherwise mapped and floored.
template <class Keep>
bool AnyWholePoint(const CSprite* s, int frame, const tagQFRECT& box, const tagQFRECT& rect, int x, int y, float xs,
                   float ys, float angle, float plainX, float plainY, Keep keep)
{
    // Both edges are cut toward zero and both ends are walked. An overlap from 2.7 to 5.2 visits
    // 2, 3, 4 and 5, so the first point can lie just before the box.
    const int i0 = ToIntSafe(std::max(box.left, rect.left)), i1 = ToIntSafe(std::min(box.right, rect.right));
    const int j0 = ToIntSafe(std::max(box.top, rect.top)), j1 = ToIntSafe(std::min(box.bottom, rect.bottom));
    const int64_t cols = Steps(i0, i1), rows = Steps(j0, j1);
    // The angle limit here is a fixed 0.0001, while Rotated uses g_TWSMathEpsilon; the point tests
    // use this same fixed limit.
    const bool plain = xs == 1.0f && ys == 1.0f && std::fabs(angle) < 0.0001f;
    // Moving the sprite back by half a pixel makes a whole room point read as a pixel centre. With
    // x = 10 and scale 2, points 10, 11 and 12 map to 0.25, 0.75 and 1.25 past the origin, so each
    // image column takes two room columns.
    const Placed p(s, frame, float(x) - 0.5f, float(y) - 0.5f, xs, ys, angle, true);
    for (int64_t ii = 0; ii < cols; ++ii)
        for (int64_t jj = 0; jj < rows; ++jj) {
            const float i = float(i0 + ii), j = float(j0 + jj);
            if (!keep(i, j)) continue;
            if (plain) {
                // Nothing is floored on this path; ColMaskSet cuts the coordinate to a pixel
                // itself. The caller picks the offset: the rectangle test passes x - 0.5, the
                // ellipse test x.
                if (p.Hit(i - plainX + float(s->i_xorig), j - plainY + float(s->i_yorig), false)) return true;
                continue;
            }
            float u, v;
            p.Map(i, j, u, v);
            if (p.Hit(u, v, true)) return true;
        }
    return false;
}

}  // namespace

// ---------------------------------------------------------------- one sample

bool CSprite::ColMaskSet(float u, float v, const uint8_t* mask, size_t length, const tagQFRECT& layout, float xscale,
                         float yscale, bool floor) const
{
    // No mask means solid, and this returns before any box test. A caller that wants such a sprite
    // confined to its box or frame has to check that itself.
    if (mask == nullptr) return true;
    // A nine-slice sprite keeps its margins at their own size while the middle takes up the scale.
    // This block turns the frame point into the image pixel drawn there, so that the mask lookup
    // below can work as for an ordinary sprite.
    if (i_nineslice != nullptr && i_nineslice->enabled) {
        const CNineSliceData& n = *i_nineslice;
        const float ax = std::fabs(xscale), ay = std::fabs(yscale);
        const float W = float(i_width), H = float(i_height);
        // Frame units are stretched by the scale, so a margin of fixed drawn size covers fewer of
        // them as the scale grows. With width 100, margins of 10 and scale 2, the left margin ends
        // at u = 5 and the right one starts at 95.
        const bool left = u < float(n.left) / ax, right = u >= W - float(n.right) / ax;
        const bool top = v < float(n.top) / ay, bottom = v >= H - float(n.bottom) / ay;
        const bool midX = !left && !right, midY = !top && !bottom;
        // Slices are numbered left 0, top 1, right 2, bottom 3 and centre 4, matching the order of
        // tilemode. Corners keep -1, since they lie in a margin on both axes and need no tile
        // mode.
        int slice = -1;
        if ((left || right) && midY) slice = left ? 0 : 2;
        else if ((top || bottom) && midX) slice = top ? 1 : 3;
        else if (midX && midY) slice = 4;
        const int mode = slice >= 0 ? n.tilemode[slice] : -1;
        // A slice in mode 4 is empty, so no sample in it can hit, whatever the mask holds.
        if (mode == 4) return false;
        // One axis: lo and hi margins, size, scale, the point.
        const auto axis = [mode](float p, float lo, float hi, float size, float a, bool low, bool high,
                                 bool& miss) -> float {
            if (low) return a * p;
            // This is the middle's length in frame units, negative when the margins overlap. With
            // size 100, margins of 10 and scale 0.125, each margin claims 80 units and g is -60;
            // the correction below then makes the high margin start at p = 80 on its first pixel:
            // 100 - 0.125 * (20 + 60) = 90.
            const float g = (size - hi / a) - lo / a;
            if (high) return size - a * ((size - p) - std::min(0.0f, g));
            const float mid = size - hi - lo;
            // Stretching spreads the image's middle over the whole gap. At size 100, margins of 10
            // and scale 2, p from 5 to 95 covers pixels 10 to 90. Without a gap the first middle
            // pixel is used, which also avoids dividing by zero.
            if (mode == 0 || mode < 0) return g > 0.0f ? lo + mid * (p - lo / a) / g : lo;
            // From here d counts drawn pixels from the start of the middle. With the same numbers,
            // p = 50 gives (50 - 5) * 2 = 90.
            float d = (p - lo / a) * a;
            // A second copy of the middle is needed only when the axis is enlarged; the test on
            // mid keeps the division below from dividing by zero.
            if (a > 1.0f && mid > 0.0f) {
                // k is the number of the copy the point falls in. For d = 90 and mid = 80 it is 1:
                // mode 1 repeats and reads 10 into the middle, mode 2 mirrors odd copies and reads
                // 80 - 10 = 70, and mode 3 shows one copy, so the point misses.
                const int k = ToIntSafe(double(d / mid));
                if (k >= 1) {
                    if (mode == 3) miss = true;
                    else if (mode == 1) d -= float(k) * mid;
                    else if (mode == 2) {
                        d -= float(k) * mid;
                        if (k & 1) d = mid - d;
                    }
                }
            }
            return d + lo;
        };
        // Both axes share this flag, so running past the single copy on either one makes the
        // sample a miss.
        bool miss = false;
        u = axis(u, float(n.left), float(n.right), W, ax, left, right, miss);
        v = axis(v, float(n.top), float(n.bottom), H, ay, top, bottom, miss);
        if (miss) return false;
    }
    // Flooring and the later cut toward zero differ only for negative values: -0.5 floors to -1
    // but is cut to pixel 0.
    const double fu = floor ? std::floor(double(u)) : double(u), fv = floor ? std::floor(double(v)) : double(v);
    // This coarse test runs in double before the casts, so NaN and huge values never reach int.
    // The slack of one pixel leaves the exact decision to the test on whole pixels that follows.
    if (!(fu >= double(i_bbox.left) - 1.0 && fu <= double(i_bbox.right) + 1.0)) return false;
    if (!(fv >= double(i_bbox.top) - 1.0 && fv <= double(i_bbox.bottom) + 1.0)) return false;
    const int X = int(fu), Y = int(fv);
    if (float(X) < i_bbox.left || float(X) > i_bbox.right || float(Y) < i_bbox.top || float(Y) > i_bbox.bottom)
        return false;
    // Index with the box the mask was laid out for; a pixel outside it is not set.
    const int64_t lx = int64_t(X) - int64_t(layout.left), ly = int64_t(Y) - int64_t(layout.top);
    // The layout box can differ from the current bounding box, so passing the test above does not
    // prove that the pixel has a bit. It also keeps lx from being negative in the shift and bit
    // arithmetic below.
    if (lx < 0 || ly < 0 || float(X) > layout.right || float(Y) > layout.bottom) return false;
    // Each row is padded to whole bytes, as in MaskBytes: columns 0 to 9 take (10 + 7) / 8 = 2
    // bytes. The leftmost pixel is the highest bit, so lx = 10 is bit 5 of the row's second byte.
    const int64_t rowBytes = (int64_t(layout.right) - int64_t(layout.left) + 1 + 7) / 8;
    const uint64_t at = uint64_t(ly * rowBytes + (lx >> 3));
    // A length of 0 makes every lookup in a non-null mask miss; TileMask relies on this for a mask
    // it cannot identify.
    if (at >= length) return false;
    return (mask[at] >> (7 - (lx & 7))) & 1;
}

// ---------------------------------------------------------------- sprite against sprite

bool CSprite::PreciseCollision(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                               float angle, const CSprite* other, int otherFrame, const tagQFRECT& otherBox,
                               float otherX, float otherY, float otherXscale, float otherYscale,
                               float otherAngle) const
{
    ProfilerScope profile(PROFILE_ENGINE_PRECISE_COLLISION);
    // The mappings divide by all four scales, so a zero in any of them ends the test as a miss.
    if (other == nullptr || xscale == 0.0f || yscale == 0.0f || otherXscale == 0.0f || otherYscale == 0.0f)
        return false;
    // The start rounds down and the end up, and the end is not walked. An overlap from 2.3 to 5.7
    // gives 2 and 6, so the four centres 2.5 to 5.5 are sampled.
    const int X0 = BoxFloor(std::max(box.left, otherBox.left)), Y0 = BoxFloor(std::max(box.top, otherBox.top));
    const int X1 = BoxCeil(std::min(box.right, otherBox.right)), Y1 = BoxCeil(std::min(box.bottom, otherBox.bottom));
    const bool r1 = Rotated(angle), r2 = Rotated(otherAngle);
    const Placed a(this, frame, x, y, xscale, yscale, angle, r1);
    const Placed b(other, otherFrame, otherX, otherY, otherXscale, otherYscale, otherAngle, r2);
    // The subtraction is done in 64 bits because the two ends may sit at opposite limits of int.
    // Boxes that do not overlap give zero or less and leave just below.
    const int64_t cols = std::min<int64_t>(int64_t(X1) - X0, int64_t(kSpanLimit));
    const int64_t rows = std::min<int64_t>(int64_t(Y1) - Y0, int64_t(kSpanLimit));
    if (cols <= 0 || rows <= 0) return false;
    // One turned sprite is enough to need this path, since a turned sprite's u depends on both X
    // and Y. The mapping without rotation is still used for the one that is not turned.
    if (r1 || r2) {
        for (int64_t i = 0; i < cols; ++i)
            for (int64_t j = 0; j < rows; ++j) {
                const float X = float(X0) + float(i) + 0.5f, Y = float(Y0) + float(j) + 0.5f;
                float u, v;
                a.MapInv(X, Y, u, v);
                if (!a.InFrameBox(u, v) || !a.Hit(u, v, false)) continue;
                b.MapInv(X, Y, u, v);
                if (b.InFrameBox(u, v) && b.Hit(u, v, false)) return true;
            }
        return false;
    }
    // Unrotated: frame coordinates advance by 1 / scale per sample.
    const float iax = 1.0f / xscale, iay = 1.0f / yscale, ibx = 1.0f / otherXscale, iby = 1.0f / otherYscale;
    const float X = float(X0) + 0.5f, Y = float(Y0) + 0.5f;
    float ua = (X - x) * iax + float(i_xorig), ub = (X - otherX) * ibx + float(other->i_xorig);
    const float va0 = (Y - y) * iay + float(i_yorig), vb0 = (Y - otherY) * iby + float(other->i_yorig);
    // The steps sit in the loop header so that a column skipped by continue still advances both
    // coordinates.
    for (int64_t i = 0; i < cols; ++i, ua += iax, ub += ibx) {
        // Without rotation u is the same down the whole column, so one check here can drop the
        // column before any row is read.
        if (!a.InFrameU(ua) || !b.InFrameU(ub)) continue;
        float va = va0, vb = vb0;
        for (int64_t j = 0; j < rows; ++j, va += iay, vb += iby) {
            if (!a.InFrameV(va) || !a.Hit(ua, va, false)) continue;
            // For an ordinary sprite the truncation changes nothing, as ColMaskSet cuts to whole
            // pixels anyway. For a nine-slice one it acts before the margins are scaled: vb = 4.75
            // in the top margin at scale 2 reads row 8, where the untruncated value would read row
            // 9.
            if (b.InFrameV(vb) && b.Hit(ub, std::trunc(vb), false)) return true;
        }
    }
    return false;
}

// Walks the whole room points of the overlap, both ends included, and maps each into the two
// frames. When neither sprite is scaled or turned the mapping is a plain offset; otherwise each
// point goes through MapInv.
bool CSprite::OrigPreciseCollision(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                                   float angle, const CSprite* other, int otherFrame, const tagQFRECT& otherBox,
                                   float otherX, float otherY, float otherXscale, float otherYscale,
                                   float otherAngle) const
{
    ProfilerScope profile(PROFILE_ENGINE_PRECISE_COLLISION);
    if (other == nullptr || i_numb < 1 || other->i_numb < 1 || xscale == 0.0f || yscale == 0.0f ||
        otherXscale == 0.0f || otherYscale == 0.0f)
        return false;
    const int i0 = ToIntSafe(std::max(box.left, otherBox.left)), i1 = ToIntSafe(std::min(box.right, otherBox.right));
    const int j0 = ToIntSafe(std::max(box.top, otherBox.top)), j1 = ToIntSafe(std::min(box.bottom, otherBox.bottom));
    const int64_t cols = Steps(i0, i1), rows = Steps(j0, j1);
    const double eps = g_TWSMathEpsilon;
    const auto nearOne = [eps](float s) { return std::fabs(double(s) - 1.0) <= eps; };
    const bool plain = nearOne(xscale) && nearOne(yscale) && nearOne(otherXscale) && nearOne(otherYscale) &&
                       !Rotated(angle) && !Rotated(otherAngle);
    if (plain) {
        // These carry only the masks and their layouts. Their position stays at zero because the
        // offsets below do the placing, and Map is not called on them.
        Placed a(this, frame, 0, 0, 1, 1, 0, false), b(other, otherFrame, 0, 0, 1, 1, 0, false);
        // Rounding the positions first keeps each sum of point and offset a whole number, so every
        // room point names exactly one pixel of each sprite.
        const float ax = float(i_xorig) - RoundEven(x), ay = float(i_yorig) - RoundEven(y);
        const float bx = float(other->i_xorig) - RoundEven(otherX), by = float(other->i_yorig) - RoundEven(otherY);
        for (int64_t ii = 0; ii < cols; ++ii)
            for (int64_t jj = 0; jj < rows; ++jj) {
                const float i = float(i0 + ii), j = float(j0 + jj);
                if (a.Hit(i + ax, j + ay, false) && b.Hit(i + bx, j + by, false))
                    return true;
            }
        return false;
    }
    // A mirrored sprite runs backwards from its position, so its first pixel covers the room pixel
    // before it. At x = 10 and scale -1, the shift to 9 makes point 9 read the origin column and
    // point 8 the next one.
    const float ax = x - (xscale < 0.0f ? 1.0f : 0.0f), ay = y - (yscale < 0.0f ? 1.0f : 0.0f);
    const float bx = otherX - (otherXscale < 0.0f ? 1.0f : 0.0f);
    const float by = otherY - (otherYscale < 0.0f ? 1.0f : 0.0f);
    // If either sprite is turned, both use the turned mapping and both get the frame check below.
    const bool rotated = Rotated(angle) || Rotated(otherAngle);
    const Placed a(this, frame, ax, ay, xscale, yscale, angle, rotated);
    const Placed b(other, otherFrame, bx, by, otherXscale, otherYscale, otherAngle, rotated);
    const auto inFrame = [](const CSprite* s, float u, float v) {
        return u >= 0.0f && u < float(s->i_width) && v >= 0.0f && v < float(s->i_height);
    };
    for (int64_t ii = 0; ii < cols; ++ii)
        for (int64_t jj = 0; jj < rows; ++jj) {
            const float i = float(i0 + ii), j = float(j0 + jj);
            float u, v;
            a.MapInv(i, j, u, v);
            // A sprite without mask data hits at every sample, and the room box around a turned
            // sprite has corners the sprite does not cover. This check confines it to its frame;
            // unturned sprites rely on the walked overlap.
            if (rotated && !inFrame(this, u, v)) continue;
            if (!a.Hit(u, v, false)) continue;
            b.MapInv(i, j, u, v);
            if (rotated && !inFrame(other, u, v)) continue;
            if (b.Hit(u, v, false)) return true;
        }
    return false;
}

// ---------------------------------------------------------------- against shapes

bool CSprite::PreciseCollisionPoint(int frame, const tagQFRECT&, int x, int y, float xscale, float yscale,
                                    float angle, float px, float py) const
{
    // A sprite without frames never hits here. The box parameter is not consulted, so a sprite
    // that has frames but no mask data answers true for any point.
    if (i_numb < 1) return false;
    const Placed p(this, frame, float(x), float(y), xscale, yscale, angle, std::fabs(angle) >= 0.0001f);
    float u, v;
    p.Map(px, py, u, v);
    // Flooring keeps a point just left of or above the frame from being cut into its first column
    // or row.
    return p.Hit(u, v, true);
}

bool CSprite::OrigPreciseCollisionPoint(int frame, const tagQFRECT&, int x, int y, float xscale, float yscale,
                                        float angle, int px, int py) const
{
    if (i_numb < 1) return false;
    // The half-pixel shift puts whole points on pixel centres: with x = 10, point 10 lies 0.5 past
    // the origin and reads the origin's pixel, whichever way the sprite is mirrored.
    const Placed p(this, frame, float(x) - 0.5f, float(y) - 0.5f, xscale, yscale, angle, std::fabs(angle) >= 0.0001f);
    float u, v;
    p.Map(float(px), float(py), u, v);
    return p.Hit(u, v, true);
}

bool CSprite::PreciseCollisionRectangle(int frame, const tagQFRECT& box, float x, float y, float xscale,
                                        float yscale, float angle, const tagQFRECT& rect) const
{
    // Without mask data the answer is a hit straight away, even for a sprite with no frames,
    // because this comes before the frame count test. The other shape tests below keep the same
    // order.
    if (GetMaskData(frame) == nullptr) return true;
    if (i_numb < 1) return false;
    const Placed p(this, frame, x, y, xscale, yscale, angle, Rotated(angle));
    const int X0 = BoxFloor(std::max(box.left, rect.left)), Y0 = BoxFloor(std::max(box.top, rect.top));
    const int X1 = BoxCeil(std::min(box.right, rect.right)), Y1 = BoxCeil(std::min(box.bottom, rect.bottom));
    const int64_t cols = std::min<int64_t>(int64_t(X1) - X0, int64_t(kSpanLimit));
    const int64_t rows = std::min<int64_t>(int64_t(Y1) - Y0, int64_t(kSpanLimit));
    for (int64_t i = 0; i < cols; ++i)
        for (int64_t j = 0; j < rows; ++j) {
            const float X = float(X0) + float(i) + 0.5f, Y = float(Y0) + float(j) + 0.5f;
            // The rounded walk can start or end outside the rectangle, so each centre is checked
            // against it. A rectangle from 2.6 to 3.4 contains neither 2.5 nor 3.5 and therefore
            // hits nothing.
            if (X < rect.left || X > rect.right || Y < rect.top || Y > rect.bottom) continue;
            float u, v;
            p.MapInv(X, Y, u, v);
            if (p.InFrameBox(u, v) && p.Hit(u, v, false)) return true;
        }
    return false;
}

bool CSprite::OrigPreciseCollisionRectangle(int frame, const tagQFRECT& box, int x, int y, float xscale,
                                            float yscale, float angle, const tagQFRECT& rect) const
{
    if (GetMaskData(frame) == nullptr) return true;
    if (i_numb < 1) return false;
    return AnyWholePoint(this, frame, box, rect, x, y, xscale, yscale, angle, float(x) - 0.5f, float(y) - 0.5f,
                         [](float, float) { return true; });
}

bool CSprite::PreciseCollisionEllipse(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                      float angle, const tagQFRECT& rect) const
{
    if (GetMaskData(frame) == nullptr) return true;
    if (i_numb < 1) return false;
    const float cx = (rect.left + rect.right) / 2.0f, cy = (rect.top + rect.bottom) / 2.0f;
    const float rx = (rect.right - rect.left) / 2.0f, ry = (rect.bottom - rect.top) / 2.0f;
    // The walk covers the ellipse's bounding rectangle and the filter drops the points outside the
    // curve. A radius of zero gives infinity or NaN, which fails the comparison, so a flat ellipse
    // accepts no point.
    return AnyWholePoint(this, frame, box, rect, x, y, xscale, yscale, angle, float(x), float(y),
                         [&](float i, float j) {
                             const float ex = (i - cx) / rx, ey = (j - cy) / ry;
                             return ex * ex + ey * ey <= 1.0f;
                         });
}

bool CSprite::PreciseCollisionLine(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                                   float angle, float x1, float y1, float x2, float y2) const
{
    if (GetMaskData(frame) == nullptr) return true;
    if (i_numb < 1) return false;
    // A line of no length would give a slope of 0 / 0, so it is tested as a point. That test takes
    // a whole position, hence the truncation of x and y.
    if (x1 == x2 && y1 == y2)
        return PreciseCollisionPoint(frame, box, ToIntSafe(std::trunc(x)), ToIntSafe(std::trunc(y)), xscale, yscale,
                                     angle, x1, y1);
    const Placed p(this, frame, x, y, xscale, yscale, angle, true);
    const auto test = [&](float X, float Y) {
        float u, v;
        p.Map(X, Y, u, v);
        return p.Hit(u, v, true);
    };
    // Walking the longer axis keeps the slope within -1 to 1, so neighbouring samples are never
    // more than one pixel apart on the other axis. Equal lengths come here too; the divisor cannot
    // be zero, as equal ends have returned already.
    if (std::fabs(x2 - x1) >= std::fabs(y2 - y1)) {
        const float lx = std::min(x1, x2), ly = x1 < x2 ? y1 : y2, slope = (y2 - y1) / (x2 - x1);
        // The walk is clipped to the box, but heights are still measured from the line's own left
        // end. For (10, 4) to (2, 0) with the box starting at 5, the first sample is 0 + (5 - 2) *
        // 0.5 = 1.5.
        const float start = std::max(box.left, lx), end = std::min(box.right, std::max(x1, x2));
        const int64_t n = Steps(start, end);
        for (int64_t k = 0; k < n; ++k) {
            const float X = start + float(k);
            if (test(X, ly + (X - lx) * slope)) return true;
        }
    } else {
        const float ty = std::min(y1, y2), tx = y1 < y2 ? x1 : x2, slope = (x2 - x1) / (y2 - y1);
        const float start = std::max(box.top, ty), end = std::min(box.bottom, std::max(y1, y2));
        const int64_t n = Steps(start, end);
        for (int64_t k = 0; k < n; ++k) {
            const float Y = start + float(k);
            if (test(tx + (Y - ty) * slope, Y)) return true;
        }
    }
    return false;
}

bool CSprite::OrigPreciseCollisionLine(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                       float angle, int x1, int y1, int x2, int y2) const
{
    if (GetMaskData(frame) == nullptr) return true;
    if (i_numb < 1) return false;
    // An upright or level line is a rectangle one point thick, which also leaves nonzero divisors
    // for the slopes below. Only the y ends are sorted; x1 is taken as the left end, here and in
    // the walk along x.
    if (x1 == x2 || y1 == y2)
        return OrigPreciseCollisionRectangle(frame, box, x, y, xscale, yscale, angle,
                                             {float(x1), float(std::min(y1, y2)), float(x2), float(std::max(y1, y2))});
    const Placed p(this, frame, float(x) - 0.5f, float(y) - 0.5f, xscale, yscale, angle, true);
    const auto test = [&](float X, float Y) {
        float u, v;
        p.Map(X, Y, u, v);
        return p.Hit(u, v, true);
    };
    if (std::abs(x2 - x1) < std::abs(y2 - y1)) {
        const int ty = std::min(y1, y2), tx = y1 < y2 ? x1 : x2;
        const float slope = float(x2 - x1) / float(y2 - y1);
        const int j0 = std::max(ToIntSafe(box.top), ty), j1 = std::min(ToIntSafe(box.bottom), std::max(y1, y2));
        const int64_t n = Steps(j0, j1);
        for (int64_t k = 0; k < n; ++k) {
            // Sampling at whole coordinates, rather than from the line's fractional start as
            // PreciseCollisionLine does, matches the half-pixel placement above.
            const int j = j0 + int(k);
            if (test(float(tx) + float(j - ty) * slope, float(j))) return true;
        }
    } else {
        const float slope = float(y2 - y1) / float(x2 - x1);
        const int i0 = std::max(ToIntSafe(box.left), x1), i1 = std::min(ToIntSafe(box.right), x2);
        const int64_t n = Steps(i0, i1);
        for (int64_t k = 0; k < n; ++k) {
            const int i = i0 + int(k);
            if (test(float(i), float(y1) + float(i - x1) * slope)) return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------- tiles

namespace {

// Room points of a tile quad mapped into its tile sprite's image, and the texture
// rectangle of the tile there (corners 0 to 2).
struct TileQuad {
    // The corner positions and texture coordinates are referenced, not copied, so the caller's
    // arrays must outlive this object.
    const ColVertPos& pos;
    const ColVertTex& tex;
    float w, h;                                   // room width (corner 0 to 1) and height (0 to 3)
    float uMin, uMax, vMin, vMax;

    TileQuad(const ColVertPos& p, const ColVertTex& t) : pos(p), tex(t)
    {
        w = p.x[1] - p.x[0];
        h = p.y[3] - p.y[0];
        // On a mirrored or turned tile, corner 0 need not hold the smallest coordinate, so the
        // range is taken over the corners. Three are enough, since corners 0 and 2 are opposite.
        uMin = std::min({t.u[0], t.u[1], t.u[2]});
        uMax = std::max({t.u[0], t.u[1], t.u[2]});
        vMin = std::min({t.v[0], t.v[1], t.v[2]});
        vMax = std::max({t.v[0], t.v[1], t.v[2]});
    }
    void Map(float X, float Y, float& u, float& v) const
    {
        // Both room axes feed each texture axis because a tile turned by a quarter has u running
        // along dy. A quad of zero width or height yields infinities or NaN, which both inside
        // tests reject.
        const float dx = X - pos.x[0], dy = Y - pos.y[0];
        u = tex.u[0] + dx * (tex.u[1] - tex.u[0]) / w + dy * (tex.u[3] - tex.u[0]) / h;
        v = tex.v[0] + dx * (tex.v[1] - tex.v[0]) / w + dy * (tex.v[3] - tex.v[0]) / h;
    }
    // The upper edge is left out so that a point on the border between neighbouring texture areas
    // belongs to one of them.
    bool Inside(float u, float v) const { return u >= uMin && u < uMax && v >= vMin && v < vMax; }
    // Line samples may lie exactly on the tile's far edge, so that edge counts here; PixelCentre
    // then pulls such a point back to the last pixel.
    bool InsideClosed(float u, float v) const { return u >= uMin && u <= uMax && v >= vMin && v <= vMax; }
    // The texture point of the tile pixel under a room point of the quad, its edges
    // included: the pixel's centre, so that a point on a pixel's left or top edge reads
    // that pixel however the tile is mirrored, flipped or turned (the point's own texture
    // coordinate, truncated, would read the pixel beside it when an axis runs backwards).
    void PixelCentre(float X, float Y, float& u, float& v) const
    {
        const auto centre = [](float offset, float size) {
            // For a size of 16, offset 3 becomes 3.5, and offset 16, on the far edge, is held at
            // 15 and becomes 15.5. The inner maximum keeps the upper bound from dropping below the
            // lower one, which clamp does not allow.
            return std::clamp(std::floor(offset), 0.0f, std::max(0.0f, std::ceil(size) - 1.0f)) + 0.5f;
        };
        Map(pos.x[0] + centre(X - pos.x[0], w), pos.y[0] + centre(Y - pos.y[0], h), u, v);
    }
};

// The tile sprite's frame-0 mask with its layout; a mask that is not that one reads as
// empty (its length is not known).
struct TileMask {
    const uint8_t* bits;
    size_t length = 0;
    tagQFRECT layout = {0, 0, 0, 0};

    TileMask(const CSprite* sprite, const uint8_t* mask) : bits(mask)
    {
        // The call does two jobs: it fills length and layout, and its result shows whether they
        // belong to the given mask. A null mask skips it and still reads as solid, because
        // ColMaskSet checks for null before the length.
        if (mask != nullptr && (sprite == nullptr || sprite->GetMaskData(0, &length, &layout) != mask)) length = 0;
    }
    bool Hit(const CSprite* sprite, float u, float v) const
    {
        // A tile without a sprite is solid across its quad.
        return sprite == nullptr || sprite->ColMaskSet(u, v, bits, length, layout, 1.0f, 1.0f, false);
    }
};

// Pixel centres of the overlap of [l, r] x [t, b] with the quad's corners 0 and 2 (its
// start rounded down, its end up), until test(X, Y) says hit.
template <class Test>
bool AnyCentre(const ColVertPos& pos, float l, float t, float r, float b, Test test)
{
    if (!(l <= r && t <= b)) return false;        // also for NaN, which the box rules would widen
    // Corner 0 has to be the top left of the quad and corner 2 the bottom right; in any other
    // order the overlap comes out empty.
    const int X0 = BoxFloor(std::max(l, pos.x[0])), Y0 = BoxFloor(std::max(t, pos.y[0]));
    const int X1 = BoxCeil(std::min(r, pos.x[2])), Y1 = BoxCeil(std::min(b, pos.y[2]));
    const int64_t cols = std::min<int64_t>(int64_t(X1) - X0, int64_t(kSpanLimit));
    const int64_t rows = std::min<int64_t>(int64_t(Y1) - Y0, int64_t(kSpanLimit));
    for (int64_t i = 0; i < cols; ++i)
        for (int64_t j = 0; j < rows; ++j) {
            const float X = float(X0) + float(i) + 0.5f, Y = float(Y0) + float(j) + 0.5f;
            if (test(X, Y)) return true;
        }
    return false;
}

bool InEllipse(float X, float Y, float x1, float y1, float x2, float y2)
{
    const float cx = (x1 + x2) / 2.0f, cy = (y1 + y2) / 2.0f, rx = (x2 - x1) / 2.0f, ry = (y2 - y1) / 2.0f;
    const float ex = (X - cx) / rx, ey = (Y - cy) / ry;
    return ex * ex + ey * ey <= 1.0f;             // a flat ellipse holds nothing (NaN)
}

}  // namespace

bool CSprite::PreciseCollisionTilemap(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                                      float angle, const ColVertPos& pos, const ColVertTex& tex,
                                      const uint8_t* tileMask, const CSprite* tileSprite) const
{
    ProfilerScope profile(PROFILE_ENGINE_PRECISE_COLLISION);
    // A zero scale maps every sample to an infinity or NaN, outside the frame box: no
    // hit, found without walking the samples. A sprite without frames is tested like any
    // other: without mask data it collides on its box.
    if (xscale == 0.0f || yscale == 0.0f) return false;
    const Placed p(this, frame, x, y, xscale, yscale, angle, Rotated(angle));
    const TileQuad quad(pos, tex);
    const TileMask tile(tileSprite, tileMask);
    // A sprite of this collision kind is also held to its frame, which matters when its bounding
    // box reaches past the image.
    const bool wholeFrame = i_colkind == COLKIND_PRECISE;
    return AnyCentre(pos, box.left, box.top, box.right, box.bottom, [&](float X, float Y) {
        float tu, tv;
        quad.Map(X, Y, tu, tv);
        // The tests run from cheap to costly: the tile's texture rectangle, the sprite's box, then
        // the two masks. A null tile mask makes the tile solid.
        if (!quad.Inside(tu, tv)) return false;
        float u, v;
        p.MapInv(X, Y, u, v);
        if (!p.InFrameBox(u, v)) return false;
        if (wholeFrame && !(u >= 0.0f && u <= float(i_width) && v >= 0.0f && v <= float(i_height))) return false;
        return p.Hit(u, v, false) && (tileMask == nullptr || tile.Hit(tileSprite, tu, tv));
    });
}

// Here the sprite is the tile's own, and the rectangle is tested against its mask. Centres are not
// checked against the rectangle itself, so one from 5.3 to 5.3 still reads centre 5.5, while one
// from 5 to 5 reads nothing.
bool CSprite::PreciseCollisionTilemapRect(const uint8_t* mask, const ColVertPos& pos, const ColVertTex& tex, float x1,
                                          float y1, float x2, float y2) const
{
    ProfilerScope profile(PROFILE_ENGINE_PRECISE_COLLISION);
    const TileQuad quad(pos, tex);
    const TileMask tile(this, mask);
    return AnyCentre(pos, std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2),
                     [&](float X, float Y) {
                         float tu, tv;
                         quad.Map(X, Y, tu, tv);
                         return quad.Inside(tu, tv) && tile.Hit(this, tu, tv);
                     });
}

bool CSprite::PreciseCollisionTilemapEllipse(const uint8_t* mask, const ColVertPos& pos, const ColVertTex& tex,
                                             float x1, float y1, float x2, float y2) const
{
    ProfilerScope profile(PROFILE_ENGINE_PRECISE_COLLISION);
    const TileQuad quad(pos, tex);
    const TileMask tile(this, mask);
    // The ends are sorted because AnyCentre returns at once when a start lies beyond its end.
    const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    // Taking the far ends of the overlap too adds no centre: they are whole numbers.
    return AnyCentre(pos, l, t, r, b, [&](float X, float Y) {
        if (!InEllipse(X, Y, l, t, r, b)) return false;
        float tu, tv;
        quad.Map(X, Y, tu, tv);
        return quad.Inside(tu, tv) && tile.Hit(this, tu, tv);
    });
}

bool CSprite::PreciseCollisionTilemapLine(const uint8_t* mask, const ColVertPos& pos, const ColVertTex& tex, float x1,
                                          float y1, float x2, float y2) const
{
    ProfilerScope profile(PROFILE_ENGINE_PRECISE_COLLISION);
    const TileQuad quad(pos, tex);
    const TileMask tile(this, mask);
    // The closed test uses the sample's own texture point, and the mask is then read at the centre
    // of that pixel, so PixelCentre's clamping cannot pull in samples that lie off the tile.
    const auto test = [&](float X, float Y) {
        float tu, tv;
        quad.Map(X, Y, tu, tv);
        if (!quad.InsideClosed(tu, tv)) return false;
        quad.PixelCentre(X, Y, tu, tv);
        return tile.Hit(this, tu, tv);
    };
    if (x1 == x2 && y1 == y2) return test(x2, y2);
    if (std::fabs(x2 - x1) >= std::fabs(y2 - y1)) {
        // Both coordinates are swapped together, so the same segment is walked from left to right
        // and its slope does not change.
        if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
        // Cutting to whole columns can put the first sample just before the clipped start; the
        // inside test drops it when it is off the tile.
        const int i0 = ToIntSafe(std::max(x1, pos.x[0])), i1 = ToIntSafe(std::min(x2, pos.x[1]));
        const float slope = (y2 - y1) / (x2 - x1);
        const int64_t n = Steps(i0, i1);
        for (int64_t k = 0; k < n; ++k) {
            const float X = float(i0 + int(k));
            if (test(X, y1 + (X - x1) * slope)) return true;
        }
        return false;
    }
    if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
    // Unlike the walk along x, this one keeps the fraction of its start, so its samples need not
    // be whole rows.
    const float start = std::max(y1, pos.y[0]), end = std::min(y2, pos.y[2]);
    const float slope = (x2 - x1) / (y2 - y1);
    const int64_t n = Steps(start, end);
    for (int64_t k = 0; k < n; ++k) {
        const float Y = start + float(k);
        if (test(x1 + (Y - y1) * slope, Y)) return true;
    }
    return false;
}

// Reads no mask: the tile counts as solid, and the answer is whether some whole room point of the
// overlap lies in the ellipse.
bool CSprite::CollisionTilemapEllipse(const ColVertPos& pos, float x1, float y1, float x2, float y2)
{
    ProfilerScope profile(PROFILE_ENGINE_PRECISE_COLLISION);
    const float l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    const int i0 = ToIntSafe(std::floor(std::max(pos.x[0], l)) + 0.5), i1 = ToIntSafe(std::ceil(std::min(pos.x[2], r)));
    const int j0 = ToIntSafe(std::floor(std::max(pos.y[0], t)) + 0.5), j1 = ToIntSafe(std::ceil(std::min(pos.y[2], b)));
    const int64_t cols = Steps(i0, i1), rows = Steps(j0, j1);
    for (int64_t i = 0; i < cols; ++i)
        for (int64_t j = 0; j < rows; ++j)
            if (InEllipse(float(i0 + int(i)), float(j0 + int(j)), l, t, r, b)) return true;
    return false;
}

bool CSprite::CollisionTilemapLine(const ColVertPos& pos, float x1, float y1, float x2, float y2)
{
    ProfilerScope profile(PROFILE_ENGINE_PRECISE_COLLISION);
    // A point on the left or top edge belongs to the tile and one on the right or bottom edge does
    // not, so tiles that share an edge do not both claim it.
    if (x1 == x2 && y1 == y2) return pos.x[0] <= x1 && x1 < pos.x[1] && pos.y[0] <= y2 && y2 < pos.y[2];
    // Whole steps a along the longer axis over the quad's span there; whether the
    // segment's b at one of them lies within the quad's span of b, ends included.
    const auto along = [](float a0, float b0, float a1, float b1, float lo, float hi, float blo, float bhi) {
        if (a1 < a0) std::swap(a0, a1), std::swap(b0, b1);
        const int i0 = ToIntSafe(std::max(a0, lo)), i1 = ToIntSafe(std::min(a1, hi));
        const float slope = (b1 - b0) / (a1 - a0);
        const int64_t n = Steps(i0, i1);
        for (int64_t k = 0; k < n; ++k) {
            // Each sample is computed from the segment's start rather than by adding the slope
            // repeatedly, so rounding errors do not build up over a long line.
            const float b = b0 + (float(i0 + int(k)) - a0) * slope;
            if (b >= blo && b <= bhi) return true;
        }
        return false;
    };
    if (std::fabs(x2 - x1) >= std::fabs(y2 - y1)) return along(x1, y1, x2, y2, pos.x[0], pos.x[2], pos.y[0], pos.y[2]);
    // For a steep line the axes trade places: y goes in as the walked axis and x as the checked
    // one, and the quad's spans are swapped to match.
    return along(y1, x1, y2, x2, pos.y[0], pos.y[2], pos.x[0], pos.x[2]);
}
