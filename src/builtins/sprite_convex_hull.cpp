// The sprite convex hull: a scan for the outermost opaque pixels of each row, a
// Graham-style hull around the lowest one, and an edge-merging reduction.
#include "builtins/sprite_convex_hull.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "builtins/arrays.h"
#include "builtins/font_resource_builtins.h"
#include "builtins/sprite_resource_builtins.h"
#include "builtins/texture_streaming.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/sprite.h"
#include "gfx/bitmap32.h"
#include "script/code_error.h"
#include "script/registration_rows.h"

namespace {

// Finds the outline of a frame's opaque pixels and returns it to scripts as a flat array of
// coordinates. GenConvHull works on a bitmap alone: it collects at most two points per row, orders
// them around a pivot and drops those that are not corners. F_SpriteGetConvexHull resolves the
// sprite and frame, has the bitmaps generated when there are none yet, and copies the pairs out.
// The registration at the end also lists information functions defined elsewhere.
struct HullPoint {
    float x, y;
    float angle;                                  // only for sorting
};

// Does no bounds check, so x and y must lie inside the frame. The offset is computed in size_t so
// that a large frame cannot overflow int, and the alpha is picked by byte position, which does not
// depend on endianness.
bool Opaque(const CBitmap32& frame, int x, int y)
{
    uint32_t pixel;
    std::memcpy(&pixel, reinterpret_cast<const uint8_t*>(frame.pixels) + (size_t(y) * size_t(frame.width) + size_t(x)) * 4, 4);
    return (reinterpret_cast<const uint8_t*>(&pixel))[3] != 0;
}

float SquaredLength(const std::pair<float, float>& a, const std::pair<float, float>& b)
{
    const float dx = b.first - a.first, dy = b.second - a.second;
    return dx * dx + dy * dy;
}

}  // namespace

std::vector<std::pair<float, float>> GenConvHull(const CBitmap32& frame, int xorig, int yorig, int maximum)
{
    std::vector<HullPoint> points;
    if (frame.pixels == nullptr || frame.width <= 0 || frame.height <= 0) return {};
    // Rows run bottom up, so the first point stored is the right end of the lowest opaque row, and
    // that point becomes the pivot.
    for (int row = frame.height - 1; row >= 0; --row) {
        int left = -1, right = -1;
        for (int x = 0; x < frame.width; ++x)
            if (Opaque(frame, x, row)) {
                if (left < 0) left = x;
                right = x;
            }
        if (left < 0) continue;
        const float y = float(row - yorig);
        points.push_back({float(right - xorig), y, 0.0f});
        // A row with one opaque pixel adds a single point; a duplicate would add a zero-length
        // edge.
        if (right != left) points.push_back({float(left - xorig), y, 0.0f});
    }
    if (points.empty()) return {};
    const HullPoint pivot = points[0];
    // Every other angle is at most 0, so 8 sorts the pivot first. The left end of the pivot's own
    // row gets -2 pi and sorts last, closing the outline.
    points[0].angle = 8.0f;
    for (size_t i = 1; i < points.size(); ++i) {
        HullPoint& p = points[i];
        p.angle = p.y == pivot.y ? -6.2831855f : std::atan2(p.y - pivot.y, p.x - pivot.x);
    }
    // Stable order keeps points of equal angle nearest row first, so the farther one comes later
    // and pushes the nearer one out below.
    std::stable_sort(points.begin(), points.end(), [](const HullPoint& a, const HullPoint& b) { return a.angle > b.angle; });

    std::vector<std::pair<float, float>> hull;
    for (const HullPoint& w : points) {
        while (hull.size() >= 2) {
            const auto& u = hull[hull.size() - 2];
            const auto& v = hull[hull.size() - 1];
            // Only a negative cross product keeps v, so collinear points go too. A solid 2x2 frame
            // with origin 0,0 gives (1,1), (1,0), (0,0), (0,1), each turn with cross -1.
            const float cross = (v.first - u.first) * (w.y - v.second) - (v.second - u.second) * (w.x - v.first);
            if (cross < 0.0f) break;
            hull.pop_back();
        }
        hull.emplace_back(w.x, w.y);
    }

    if (maximum > 0 && hull.size() > size_t(maximum)) {
        std::vector<float> lengths(hull.size());
        // Entry i is the edge from point i to the next one, wrapping at the end; the merging below
        // must keep both lists in step.
        for (size_t i = 0; i < hull.size(); ++i) lengths[i] = SquaredLength(hull[i], hull[(i + 1) % hull.size()]);
        while (hull.size() > size_t(maximum)) {
            const size_t n = hull.size();
            const size_t i = size_t(std::min_element(lengths.begin(), lengths.end()) - lengths.begin());
            const size_t next = (i + 1) % n;
            // Both ends of the shortest edge collapse into its midpoint, so coordinates can become
            // fractional: (0,0) and (1,0) give (0.5,0).
            const std::pair<float, float> mid{(hull[i].first + hull[next].first) * 0.5f,
                                              (hull[i].second + hull[next].second) * 0.5f};
            size_t merged;
            if (next != 0) {
                hull[i] = mid;
                hull.erase(hull.begin() + std::ptrdiff_t(next));
                lengths.erase(lengths.begin() + std::ptrdiff_t(next));
                merged = i;
            } else {
                // The closing edge: the last point takes the midpoint, the first goes.
                hull[n - 1] = mid;
                hull.erase(hull.begin());
                lengths.erase(lengths.begin());
                merged = hull.size() - 1;
            }
            const size_t m = hull.size();
            // Only the two edges touching the merged point changed, so only these are measured
            // again.
            const size_t before = (merged + m - 1) % m;
            lengths[before] = SquaredLength(hull[before], hull[merged]);
            lengths[merged] = SquaredLength(hull[merged], hull[(merged + 1) % m]);
        }
    }
    return hull;
}

void F_SpriteGetConvexHull(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1 || argc > 3) {
        QFError("sprite_get_convex_hull takes 1,2 or 3 parameters, called with %d\n", argc);
        return;
    }
    const int32_t index = QFGetRef(args, 0, REF_SPRITE, 0, nullptr, true, false);
    const int32_t maximum = argc >= 2 && args[1].Kind() != VALUE_UNDEFINED ? QFGetInt32(args, 1) : -1;
    const int32_t frame = argc >= 3 && args[2].Kind() != VALUE_UNDEFINED ? QFGetInt32(args, 2) : 0;
    FREE_RValue(&result);
    // The result becomes an array before the sprite is looked up, so an unknown sprite or frame
    // returns it without points.
    MakeArrayValue(&result, nullptr);
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr || frame < 0 || frame >= sprite->i_numb) return;
    if (sprite->i_bitmaps.empty()) sprite->GenerateBitmapData();
    // Checked again after generation, which may not have produced this frame.
    if (size_t(frame) >= sprite->i_bitmaps.size() || sprite->i_bitmaps[size_t(frame)] == nullptr) return;
    const std::vector<std::pair<float, float>> hull =
        GenConvHull(*sprite->i_bitmaps[size_t(frame)], sprite->i_xorig, sprite->i_yorig, maximum);
    RefDynamicArrayOfRValue* array = result.pArray;
    // Each point takes two entries, x then y: four points make eight entries.
    ResizeArray(array, int(hull.size() * 2));
    for (size_t i = 0; i < hull.size(); ++i) {
        SetReal(&array->m_Array[2 * i], double(hull[i].first));
        SetReal(&array->m_Array[2 * i + 1], double(hull[i].second));
    }
}

void InitSpriteInfoFunctions()
{
    // The hull row gives -1 where the others give a count; its function checks for 1 to 3
    // arguments itself.
    static constexpr BuiltinRow kSpriteConvexHullRows[] = {
        {"sprite_get_texture", F_SpriteGetTexture, 2},
        {"sprite_get_uvs", F_SpriteGetBaseUV, 2},
        {"font_get_uvs", F_FontGetBaseUV, 2},
        {"font_get_info", F_FontGetInfo, 1},
        {"sprite_get_info", F_SpriteGetInfo, 1},
        {"texturegroup_add", F_TextureGroup_Add, 3},
        {"texturegroup_delete", F_TextureGroup_Delete, 1},
        {"sprite_get_convex_hull", F_SpriteGetConvexHull, -1},
    };
    RegisterRows(kSpriteConvexHullRows);
}
