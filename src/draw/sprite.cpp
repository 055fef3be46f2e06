#include "draw/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/float_maths.h"
#include "core/instance_collision.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "runner/game_header.h"

SpriteArray g_SpriteItems;
int32_t g_NumberOfSprites = 0;
static char** s_spriteNames = nullptr;            // one owned text per slot; null for an empty slot

// ---------------------------------------------------------------- CSprite

CSprite::~CSprite() { delete i_nineslice; }

int64_t CSprite::GetTexture(int frame) const
{
    const int count = int(i_textures.size());
    if ((i_kind != SPRITE_KIND_BITMAP && i_kind != SPRITE_KIND_SKELETON) || count == 0) return -1;
    frame %= count;
    if (frame < 0) frame += count;
    return i_textures[size_t(frame)];
}

// Maps a box edge v (frame pixels) into a nine-slice frame of size W stretched to
// S, with the low and high margins lo and hi kept unscaled.
static float NineSliceEdge(float v, float lo, float hi, float W, float S)
{
    const float a = std::min(S, lo);
    const float m = S < lo + hi ? 0.0f : S - lo - hi;
    float mapped;
    if (v <= lo) mapped = v;
    else if (v >= W - hi) mapped = v - (W - hi) + a + m;
    else mapped = a + m * (v - lo) / (W - lo - hi);
    return std::min(mapped, S);
}

tagQFRECT CSprite::GetScaledBoundingBox(float xscale, float yscale) const
{
    const float c = g_Collision_Compatibility_Mode ? 1.0f : 0.0f;
    const float asx = std::fabs(xscale), asy = std::fabs(yscale);
    const float ox = float(i_xorig), oy = float(i_yorig);
    float ax, ay, bx, by;
    if (i_nineslice == nullptr || !i_nineslice->enabled) {
        ax = asx * (i_bbox.left - ox);
        ay = asy * (i_bbox.top - oy);
        bx = asx * (i_bbox.right + 1.0f - ox);
        by = asy * (i_bbox.bottom + 1.0f - oy);
    } else {
        const CNineSliceData& n = *i_nineslice;
        if (i_bbox.left == 0.0f && i_bbox.top == 0.0f && float(int(i_bbox.right + 1.0f)) == float(i_width) - 1.0f + c &&
            float(int(i_bbox.bottom + 1.0f)) == float(i_height) - 1.0f + c) {
            ax = 0.0f;
            ay = 0.0f;
            bx = asx * (i_bbox.right + 1.0f);
            by = asy * (i_bbox.bottom + 1.0f);
        } else {
            const float W = float(i_width), H = float(i_height);
            const float Sx = asx * W, Sy = asy * H;
            ax = NineSliceEdge(i_bbox.left, float(n.left), float(n.right), W, Sx);
            bx = NineSliceEdge(i_bbox.right + 1.0f, float(n.left), float(n.right), W, Sx);
            ay = NineSliceEdge(i_bbox.top, float(n.top), float(n.bottom), H, Sy);
            by = NineSliceEdge(i_bbox.bottom + 1.0f, float(n.top), float(n.bottom), H, Sy);
        }
        ax -= asx * ox;
        bx -= asx * ox;
        ay -= asy * oy;
        by -= asy * oy;
    }
    if (xscale < 0.0f) ax = -ax, bx = -bx;
    if (yscale < 0.0f) ay = -ay, by = -by;
    return tagQFRECT{std::min(ax, bx), std::min(ay, by), std::max(ax, bx) - c, std::max(ay, by) - c};
}

// ---------------------------------------------------------------- precise collision

namespace {

// A sprite frame placed in the room: maps room points back into the frame.
class Placement {
public:
    Placement(const CSprite* sprite, int frame, float x, float y, float xscale, float yscale, float angle)
        : m_sprite(sprite), m_mask(sprite->CollisionMask(frame)), m_x(x), m_y(y), m_xscale(xscale),
          m_yscale(yscale)
    {
        const float a = Radians(angle);
        m_c = std::cos(a);
        m_s = std::sin(a);
        const tagQFRECT& b = sprite->i_bbox;
        m_left = std::min(b.left, b.right);
        m_right = std::max(b.left, b.right) + 1.0f;
        m_top = std::min(b.top, b.bottom);
        m_bottom = std::max(b.top, b.bottom) + 1.0f;
    }

    // Whether the room point lies on a colliding pixel of the frame.
    bool Covers(float rx, float ry) const
    {
        // A zero scale squeezes the frame to nothing.
        if (m_xscale == 0.0f || m_yscale == 0.0f) return false;
        const float dx = rx - m_x, dy = ry - m_y;
        const float u = (dx * m_c - dy * m_s) / m_xscale + float(m_sprite->i_xorig);
        const float v = (dx * m_s + dy * m_c) / m_yscale + float(m_sprite->i_yorig);
        if (!(u >= m_left && u < m_right && v >= m_top && v < m_bottom)) return false;
        if (m_mask == nullptr) return true;
        if (!(u >= 0.0f && u < float(m_sprite->i_width) && v >= 0.0f && v < float(m_sprite->i_height))) return false;
        const size_t col = size_t(u), row = size_t(v);
        return m_mask[row * size_t(m_sprite->i_width) + col] != 0;
    }

private:
    const CSprite* m_sprite;
    const uint8_t* m_mask;                        // null: the whole box collides
    float m_x, m_y;                               // room position of the origin
    float m_xscale, m_yscale;
    float m_c = 1.0f, m_s = 0.0f;                 // cosine and sine of the angle
    float m_left, m_top, m_right, m_bottom;       // the frame's box, right and bottom exclusive
};

// Pixel rows or columns [first, end) of the room.
struct PixelSpan {
    int64_t first, end;
};

// Far beyond any room, and small enough that every count stays exact.
constexpr double kPixelLimit = 1 << 30;

int64_t ClampPixel(double v)
{
    if (!(v > -kPixelLimit)) return int64_t(-kPixelLimit);
    if (!(v < kPixelLimit)) return int64_t(kPixelLimit);
    return int64_t(v);
}

// The pixels whose centres lie in (low, high]: the continuous rule set.
PixelSpan CentreSpan(float low, float high)
{
    if (!(low <= high)) return {0, 0};
    return {ClampPixel(std::floor(double(low) + 0.5)), ClampPixel(std::floor(double(high) + 0.5))};
}

// The whole pixels low..high, both included: the compatibility rule set.
PixelSpan WholeSpan(float low, float high)
{
    if (!(low <= high)) return {0, 0};
    return {ClampPixel(std::ceil(double(low))), ClampPixel(std::floor(double(high))) + 1};
}

// Every pixel that any part of [low, high] touches.
PixelSpan TouchedSpan(float low, float high)
{
    if (!(low <= high)) return {0, 0};
    return {ClampPixel(std::floor(double(low))), ClampPixel(std::floor(double(high))) + 1};
}

template <class Test>
bool AnyPixel(PixelSpan cols, PixelSpan rows, Test test)
{
    for (int64_t j = rows.first; j < rows.end; ++j)
        for (int64_t i = cols.first; i < cols.end; ++i)
            if (test(float(i) + 0.5f, float(j) + 0.5f)) return true;
    return false;
}

tagQFRECT Normalised(const tagQFRECT& r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

// Cuts the segment to the rectangle; false when nothing of it lies inside.
bool ClipSegment(double& x1, double& y1, double& x2, double& y2, const tagQFRECT& r)
{
    const double dx = x2 - x1, dy = y2 - y1;
    double t0 = 0.0, t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x1 - r.left, r.right - x1, y1 - r.top, r.bottom - y1};
    for (int k = 0; k < 4; ++k) {
        if (!(q[k] == q[k])) return false;
        if (p[k] == 0.0) {
            if (q[k] < 0.0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0.0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const double sx = x1, sy = y1;
    x1 = sx + dx * t0;
    y1 = sy + dy * t0;
    x2 = sx + dx * t1;
    y2 = sy + dy * t1;
    return true;
}

// Walks the segment in steps of at most one pixel along its longer axis and
// tests the pixel under each step, the end points included. The walk is cut
// to the box (grown by a pixel) first, so its length is bounded by the box.
bool WalkSegment(const Placement& placed, const tagQFRECT& box, double x1, double y1, double x2, double y2)
{
    const tagQFRECT b = Normalised(box);
    if (!ClipSegment(x1, y1, x2, y2, {b.left - 1.0f, b.top - 1.0f, b.right + 1.0f, b.bottom + 1.0f})) return false;
    const double dx = x2 - x1, dy = y2 - y1;
    const int64_t steps = ClampPixel(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    for (int64_t k = 0; k <= steps; ++k) {
        const double t = steps == 0 ? 0.0 : double(k) / double(steps);
        const float px = float(std::floor(x1 + dx * t)) + 0.5f;
        const float py = float(std::floor(y1 + dy * t)) + 0.5f;
        if (placed.Covers(px, py)) return true;
    }
    return false;
}

}   // namespace

const uint8_t* CSprite::CollisionMask(int frame) const
{
    if (i_colkind != COLKIND_PRECISE || i_masks.empty() || i_width <= 0 || i_height <= 0) return nullptr;
    const int64_t count = int64_t(i_masks.size());
    const std::vector<uint8_t>& mask = i_masks[size_t(((int64_t(frame) % count) + count) % count)];
    return mask.size() == size_t(i_width) * size_t(i_height) ? mask.data() : nullptr;
}

bool CSprite::PreciseCollisionPoint(int frame, const tagQFRECT&, int x, int y, float xscale, float yscale,
                                    float angle, float px, float py) const
{
    return Placement(this, frame, float(x), float(y), xscale, yscale, angle).Covers(px, py);
}

bool CSprite::PreciseCollisionRectangle(int frame, const tagQFRECT& box, float x, float y, float xscale,
                                        float yscale, float angle, const tagQFRECT& rect) const
{
    const Placement placed(this, frame, x, y, xscale, yscale, angle);
    const tagQFRECT r = Normalised(rect);
    return AnyPixel(CentreSpan(std::max(r.left, box.left), std::min(r.right, box.right)),
                    CentreSpan(std::max(r.top, box.top), std::min(r.bottom, box.bottom)),
                    [&](float cx, float cy) { return placed.Covers(cx, cy); });
}

bool CSprite::PreciseCollisionEllipse(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                      float angle, const tagQFRECT& rect) const
{
    const Placement placed(this, frame, float(x), float(y), xscale, yscale, angle);
    const tagQFRECT r = Normalised(rect);
    return AnyPixel(TouchedSpan(std::max(r.left, box.left), std::min(r.right, box.right)),
                    TouchedSpan(std::max(r.top, box.top), std::min(r.bottom, box.bottom)),
                    [&](float cx, float cy) { return InEll(r, cx, cy) && placed.Covers(cx, cy); });
}

bool CSprite::PreciseCollisionLine(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                                   float angle, float x1, float y1, float x2, float y2) const
{
    return WalkSegment(Placement(this, frame, x, y, xscale, yscale, angle), box, x1, y1, x2, y2);
}

bool CSprite::PreciseCollision(int frame, const tagQFRECT& box, float x, float y, float xscale, float yscale,
                               float angle, const CSprite* other, int otherFrame, const tagQFRECT& otherBox,
                               float otherX, float otherY, float otherXscale, float otherYscale,
                               float otherAngle) const
{
    if (other == nullptr) return false;
    const Placement a(this, frame, x, y, xscale, yscale, angle);
    const Placement b(other, otherFrame, otherX, otherY, otherXscale, otherYscale, otherAngle);
    return AnyPixel(CentreSpan(std::max(box.left, otherBox.left), std::min(box.right, otherBox.right)),
                    CentreSpan(std::max(box.top, otherBox.top), std::min(box.bottom, otherBox.bottom)),
                    [&](float cx, float cy) { return a.Covers(cx, cy) && b.Covers(cx, cy); });
}

bool CSprite::OrigPreciseCollisionPoint(int frame, const tagQFRECT&, int x, int y, float xscale, float yscale,
                                        float angle, int px, int py) const
{
    return Placement(this, frame, float(x), float(y), xscale, yscale, angle)
        .Covers(float(px) + 0.5f, float(py) + 0.5f);
}

bool CSprite::OrigPreciseCollisionRectangle(int frame, const tagQFRECT& box, int x, int y, float xscale,
                                            float yscale, float angle, const tagQFRECT& rect) const
{
    const Placement placed(this, frame, float(x), float(y), xscale, yscale, angle);
    const tagQFRECT r = Normalised(rect);
    return AnyPixel(WholeSpan(std::max(r.left, box.left), std::min(r.right, box.right)),
                    WholeSpan(std::max(r.top, box.top), std::min(r.bottom, box.bottom)),
                    [&](float cx, float cy) { return placed.Covers(cx, cy); });
}

bool CSprite::OrigPreciseCollisionLine(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                       float angle, int x1, int y1, int x2, int y2) const
{
    return WalkSegment(Placement(this, frame, float(x), float(y), xscale, yscale, angle), box, x1, y1, x2, y2);
}

bool CSprite::OrigPreciseCollision(int frame, const tagQFRECT& box, int x, int y, float xscale, float yscale,
                                   float angle, const CSprite* other, int otherFrame, const tagQFRECT& otherBox,
                                   int otherX, int otherY, float otherXscale, float otherYscale,
                                   float otherAngle) const
{
    if (other == nullptr) return false;
    const Placement a(this, frame, float(x), float(y), xscale, yscale, angle);
    const Placement b(other, otherFrame, float(otherX), float(otherY), otherXscale, otherYscale, otherAngle);
    return AnyPixel(WholeSpan(std::max(box.left, otherBox.left), std::min(box.right, otherBox.right)),
                    WholeSpan(std::max(box.top, otherBox.top), std::min(box.bottom, otherBox.bottom)),
                    [&](float cx, float cy) { return a.Covers(cx, cy) && b.Covers(cx, cy); });
}

// ---------------------------------------------------------------- the list

CSprite* Sprite_Data(int index) { return index >= 0 && index < g_NumberOfSprites ? g_SpriteItems.items[index] : nullptr; }

bool Sprite_Exists(int index) { return Sprite_Data(index) != nullptr; }

const char* Sprite_Name(int index)
{
    return Sprite_Exists(index) && s_spriteNames[index] != nullptr ? s_spriteNames[index] : "<undefined>";
}

int32_t Sprite_Find(const char* name)
{
    if (name == nullptr) return -1;
    for (int32_t i = 0; i < g_NumberOfSprites; ++i)
        if (Sprite_Exists(i) && s_spriteNames[i] != nullptr && std::strcmp(s_spriteNames[i], name) == 0) return i;
    return -1;
}

void Sprite_List(std::vector<int32_t>& indices)
{
    for (int32_t i = 0; i < g_NumberOfSprites; ++i)
        if (Sprite_Exists(i)) indices.push_back(i);
}

int32_t Sprite_AddEmpty(const char* name)
{
    const int32_t index = g_NumberOfSprites;
    const size_t count = size_t(index) + 1;
    MemoryManager::SetLength(reinterpret_cast<void**>(&g_SpriteItems.items), sizeof(CSprite*) * count, __FILE__, __LINE__);
    MemoryManager::SetLength(reinterpret_cast<void**>(&s_spriteNames), sizeof(char*) * count, __FILE__, __LINE__);
    g_NumberOfSprites = int32_t(count);
    g_SpriteItems.length = g_NumberOfSprites;
    char made[256];
    if (name == nullptr) {
        std::snprintf(made, sizeof made, "__newsprite%d", index);
        name = made;
    }
    s_spriteNames[index] = QFStrDup(name);
    CSprite* sprite = new CSprite();
    sprite->i_index = index;
    sprite->i_name = s_spriteNames[index];
    g_SpriteItems.items[index] = sprite;
    return index;
}

bool Sprite_Delete(int index)
{
    CSprite* sprite = Sprite_Data(index);
    if (sprite == nullptr) return false;
    delete sprite;
    g_SpriteItems.items[index] = nullptr;
    QFStrFree(s_spriteNames[index]);
    s_spriteNames[index] = nullptr;
    return true;
}

void FINALIZE_Sprite_Main()
{
    for (int32_t i = 0; i < g_NumberOfSprites; ++i) {
        QFStrFree(s_spriteNames[i]);
        delete g_SpriteItems.items[i];
    }
    MemoryManager::Free(s_spriteNames);
    MemoryManager::Free(g_SpriteItems.items);
    s_spriteNames = nullptr;
    g_SpriteItems.items = nullptr;
    g_SpriteItems.length = 0;
    g_NumberOfSprites = 0;
}

void Sprite_InitTextures() {}
void PruneVectorShapeLRUCache() {}
void FINALIZE_Sprite_Class() {}
