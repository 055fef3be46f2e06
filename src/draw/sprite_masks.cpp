// Bounding boxes and collision masks: the box in its three modes, the scaled box of an
// instance, masks built from frame bitmaps or script settings, the mask of a frame, and
// frames read back from their texture pages.
//
// A mask is laid out for the box it was built for; the box may change afterwards, so
// every mask keeps that layout box (i_maskbbox, or i_databbox for the game data's) and
// readers index with it, never past the mask's length. Run-time masks are rebuilt when
// the box changes and frame bitmaps exist.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/game_chunk.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "draw/skeleton_sprite_hooks.h"
#include "draw/sprite.h"
#include "draw/surfaces.h"
#include "draw/vector_data.h"
#include "gfx/bitmap32.h"
#include "gfx/pixel_readback.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "script/code_error.h"

namespace {

// Whole pixels of a box edge pair (right inclusive): the width, or 0 for a reversed box.
int64_t SpanLength(float low, float high) { return high >= low ? int64_t(high) - int64_t(low) + 1 : 0; }

// Rounds up to whole bytes, so each mask row starts on a byte boundary: a box from 0 to 8 spans 9
// pixels and takes 2 bytes. A reversed box gives 0.
size_t RowBytes(const tagQFRECT& b) { return size_t((SpanLength(b.left, b.right) + 7) / 8); }
// A box far larger than any frame (a script's manual box) gets no mask rather than
// gigabytes of one.
constexpr int64_t kMaskSpanLimit = 1 << 15;
// Box 0..9 by 0..4 needs 2 bytes times 5 rows, 10 bytes. A reversed or overlong box gives 0, which
// leaves the mask empty; PreciseBits, ShapeBits and GetMaskData each test for that.
size_t MaskSize(const tagQFRECT& b)
{
    if (SpanLength(b.left, b.right) > kMaskSpanLimit || SpanLength(b.top, b.bottom) > kMaskSpanLimit) return 0;
    return RowBytes(b) * size_t(SpanLength(b.top, b.bottom));
}

// The union of b into a.
void Widen(tagQFRECT& a, const tagQFRECT& b)
{
    a.left = std::min(a.left, b.left);
    a.top = std::min(a.top, b.top);
    a.right = std::max(a.right, b.right);
    a.bottom = std::max(a.bottom, b.bottom);
}

uint32_t Alpha(uint32_t pixel) { return pixel >> 24; }

}  // namespace

// ---------------------------------------------------------------- the box

void CSprite::SetBoundingBoxMode(int mode)
{
    // Setting the mode already in force does nothing, so this is no way to force a recompute.
    if (mode < 0 || mode > 2 || mode == i_bboxmode) return;
    // The mode has to be stored first because ComputeBoundingBox reads it. Switching to manual
    // keeps the current box as the starting point, since that method returns early for manual
    // boxes.
    i_bboxmode = mode;
    ComputeBoundingBox();
}

void CSprite::SetBoundingBox(const tagQFRECT& rect)
{
    // The comparison is by bytes, so 0.0 and -0.0 count as different; the only cost is a needless
    // rebuild.
    if (i_bboxmode != BBOX_MANUAL || std::memcmp(&rect, &i_bbox, sizeof rect) == 0) return;
    i_bbox = rect;
    // CreateMask drops the run-time masks before it checks whether it can build new ones. If it
    // can't, GetMaskData falls back to the masks of the game data, with their own layout box.
    CreateMask();
}

void CSprite::ComputeBoundingBox()
{
    // Kept so that the last step can tell whether the box really moved; rebuilding masks walks
    // every box pixel of every frame.
    const tagQFRECT before = i_bbox;
    ComputeCullRadius();
    if (i_bboxmode == BBOX_MANUAL) return;
    // An opaque sprite has no transparent border to trim, so automatic mode gives it the full
    // frame too. Edges are inclusive: a 32 by 16 frame gives 0, 0, 31, 15. A skeleton whose bounds
    // can't be had keeps its previous box.
    if (i_bboxmode == BBOX_FULL || !i_transparent) {
        tagQFRECT box;
        if (i_kind != SPRITE_KIND_SKELETON) i_bbox = {0.0f, 0.0f, float(i_width - 1), float(i_height - 1)};
        else if (i_skeleton != nullptr && SkeletonSpriteBounds(i_skeleton, &box)) i_bbox = box;
    }
    // Without frames the box falls back to zeros, which, with inclusive edges, still covers the
    // one pixel at 0, 0.
    if (i_numb <= 0) i_bbox = {0.0f, 0.0f, 0.0f, 0.0f};
    if (i_kind == SPRITE_KIND_SKELETON) return;
    if (i_kind == SPRITE_KIND_VECTOR || i_kind == SPRITE_KIND_SWF) {
        // Whatever the mode, the artwork's own bounds. Masks stored with the data keep
        // the layout box they came with, so nothing is rebuilt here.
        if (i_kind == SPRITE_KIND_VECTOR && !i_vectorshapes.empty()) {
            // The union starts from the first shape and not from zeros, which would stretch the
            // box to the origin for artwork lying wholly away from it.
            const Vector_Shape& first = i_vectorshapes.front();
            tagQFRECT box = {first.minX, first.minY, first.maxX, first.maxY};
            for (const Vector_Shape& shape : i_vectorshapes) Widen(box, {shape.minX, shape.minY, shape.maxX, shape.maxY});
            i_bbox = box;
        } else if (i_kind == SPRITE_KIND_SWF && i_swf != nullptr) {
            i_bbox = {i_swf->minX, i_swf->minY, i_swf->maxX, i_swf->maxY};
        }
        return;
    }
    if (i_numb > 0 && i_kind == SPRITE_KIND_BITMAP && i_bboxmode == BBOX_AUTOMATIC && i_transparent) {
        // Starts reversed, low edges at the far side and high edges at 0, so the first frame's box
        // replaces it. Frames with boxes 4, 5, 10, 12 and 2, 7, 8, 15 then give 2, 5, 10, 15. A
        // null entry in i_bitmaps counts as the single pixel at 0, 0 and so pulls the box to the
        // corner.
        tagQFRECT box = {float(i_width - 1), float(i_height - 1), 0.0f, 0.0f};
        if (!i_bitmaps.empty()) {
            for (CBitmap32* b : i_bitmaps) {
                tagQFRECT r = {0, 0, 0, 0};
                if (b != nullptr) b->BoundingBox(&r);
                Widen(box, r);
            }
        } else {
            // Frames are read back one at a time and deleted at once, so only one temporary bitmap
            // exists at any moment.
            for (int f = 0; f < i_numb; ++f) {
                CBitmap32* b = GenerateBitmapDataForFrame(f);
                if (b == nullptr) break;
                tagQFRECT r;
                b->BoundingBox(&r);
                Widen(box, r);
                delete b;
            }
        }
        i_bbox = box;
    }
    // Only masks built at run time follow the box. Masks of the game data stay valid because
    // readers index them with i_databbox.
    if (std::memcmp(&before, &i_bbox, sizeof before) != 0 && i_ownmasks) CreateMask();
}

void CSprite::UpdateAutomaticBoundingBoxForNewFrame()
{
    // Only the last bitmap is examined, so a new frame must already be appended and counted in
    // i_numb. The box can grow here but not shrink, and masks are left alone: they stay readable
    // through i_maskbbox but don't cover the added area.
    if (i_kind != SPRITE_KIND_BITMAP || i_bboxmode != BBOX_AUTOMATIC || i_numb <= 0 ||
        i_bitmaps.size() < size_t(i_numb) || i_bitmaps[size_t(i_numb) - 1] == nullptr)
        return;
    tagQFRECT r;
    i_bitmaps[size_t(i_numb) - 1]->BoundingBox(&r);
    Widen(i_bbox, r);
}

// Maps a box edge v (frame pixels) into a nine-slice frame of size W stretched to
// S, with the low and high margins lo and hi kept unscaled.
static float NineSliceEdge(float v, float lo, float hi, float W, float S)
{
    // With W 30, both margins 10 and S 50, a is 10 and the middle m stretches to 30: edge 5 stays
    // 5, edge 15 becomes 10 + 30 * 5 / 10 = 25, and edge 25 becomes 45. The division is reached
    // only for an edge strictly between the margins, so its divisor is above zero.
    const float a = std::min(S, lo);
    const float m = S < lo + hi ? 0.0f : S - lo - hi;
    float mapped;
    if (v <= lo) mapped = v;
    else if (v >= W - hi) mapped = v - (W - hi) + a + m;
    else mapped = a + m * (v - lo) / (W - lo - hi);
    // When S is smaller than the two margins together, the high margin would stick out: with S 15
    // in the same frame, edge 30 maps to 20 and is cut to 15.
    return std::min(mapped, S);
}

tagQFRECT CSprite::GetScaledBoundingBox(float xscale, float yscale) const
{
    // In compatibility mode the right and bottom edges name the last pixel covered, otherwise the
    // position just past it. Box 0..15 with origin 8 and scale 2 runs from -16 to 15 in that mode
    // and from -16 to 16 without it.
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
            // NineSliceEdge measures from the frame's corner, not from the origin, so the scaled
            // origin is subtracted afterwards. The right and bottom edges go in with 1 added, so
            // that the last pixel's full width is mapped.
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
    // The sizes were worked out with absolute scales; a negative scale mirrors the result about
    // the origin. Edges -8 and 24 become 8 and -24, and the min and max below put them in order
    // again.
    if (xscale < 0.0f) ax = -ax, bx = -bx;
    if (yscale < 0.0f) ay = -ay, by = -by;
    return tagQFRECT{std::min(ax, bx), std::min(ay, by), std::max(ax, bx) - c, std::max(ay, by) - c};
}

// ---------------------------------------------------------------- masks

void CSprite::FreeMask()
{
    // The masks of the game data are not touched, so GetMaskData returns to them once i_masks is
    // empty. i_maskbbox goes stale here, but it is read only while i_masks has entries.
    i_masks.clear();
    i_ownmasks = false;
}

namespace {

// Kind 0: a bit per box pixel whose alpha is above the tolerance (-1: any alpha).
void PreciseBits(CMask& mask, const CBitmap32* bitmap, const tagQFRECT& box, int width, int tolerance)
{
    // The caller must have sized the mask with MaskSize for this same box, because the writes
    // below are not checked against its length.
    if (mask.bits.empty()) return;
    const size_t rowBytes = RowBytes(box), rows = size_t(SpanLength(box.top, box.bottom));
    // A missing or invalid bitmap counts as having no pixels, which leaves every bit clear.
    const int64_t pixels = bitmap != nullptr && bitmap->valid ? int64_t(bitmap->width) * bitmap->height : 0;
    for (size_t k = 0; k < rows; ++k)
        for (size_t b = 0; b < rowBytes; ++b) {
            uint8_t byte = 0;
            for (int i = 0; i < 8; ++i) {
                // The bitmap is read as one run of rows, each width pixels long, so width has to
                // match the bitmap's. With left 3, top 2 and width 16, k 1, b 1 and i 2 give 3 + 8
                // + 2 + 16 * 3 = 61, the pixel at x 13, y 3.
                const int64_t index = int64_t(box.left) + int64_t(8 * b) + i + int64_t(width) * (int64_t(box.top) + int64_t(k));
                // The comparison is signed so that -1 lets alpha 0 through; 0 asks for at least 1,
                // and 255 lets nothing through. The leftmost pixel of a byte goes in its highest
                // bit.
                if (index >= 0 && index < pixels && int(Alpha(bitmap->pixels[index])) > tolerance)
                    byte |= uint8_t(0x80 >> i);
            }
            mask.bits[k * rowBytes + b] = byte;
        }
}

// Kinds 2 (ellipse) and 3 (diamond) over the box.
void ShapeBits(CMask& mask, const tagQFRECT& box, int kind)
{
    if (mask.bits.empty()) return;
    // The extra half pixel makes the radius reach the outer side of the edge pixels. Box 0..9 has
    // centre 4.5 and radius 5, so column 0 lies at -0.9 and is inside the ellipse near the middle
    // rows. A one-pixel box has radius 0.5 and sets its pixel.
    const float cx = (box.left + box.right) / 2.0f, rx = cx - box.left + 0.5f;
    const float cy = (box.top + box.bottom) / 2.0f, ry = cy - box.top + 0.5f;
    // Written as negated comparisons so that a NaN radius is refused as well. A kind that is
    // neither shape leaves the mask blank.
    if (!(rx > 0.0f) || !(ry > 0.0f) || (kind != MASK_ELLIPSE && kind != MASK_DIAMOND)) return;
    const size_t rowBytes = RowBytes(box);
    for (int y = int(box.top); y <= int(box.bottom); ++y)
        for (int x = int(box.left); x <= int(box.right); ++x) {
            const float dx = (float(x) - cx) / rx, dy = (float(y) - cy) / ry;
            const bool in = kind == MASK_ELLIPSE ? dx * dx + dy * dy < 1.0f : std::fabs(dx) + std::fabs(dy) < 1.0f;
            if (!in) continue;
            const size_t at = rowBytes * size_t(int(float(y) - box.top)) + size_t(int(float(x) - box.left) >> 3);
            if (at < mask.bits.size()) mask.bits[at] |= uint8_t(0x80 >> (int(float(x) - box.left) & 7));
        }
}

}  // namespace

void CSprite::CreateMask()
{
    // Freed before the checks, so each early return leaves the sprite without run-time masks
    // rather than with ones laid out for an older box.
    FreeMask();
    if (i_colkind != COLKIND_PRECISE || !i_transparent || i_numb <= 0 || i_kind != SPRITE_KIND_BITMAP ||
        i_bitmaps.size() < size_t(i_numb) || (!i_tpe.empty() && !i_localtpe))
        return;
    // All frames are checked before anything is allocated: the sprite gets a mask for every frame
    // or none.
    for (int f = 0; f < i_numb; ++f)
        if (i_bitmaps[size_t(f)] == nullptr) return;
    i_masks.resize(size_t(i_numb));
    for (int f = 0; f < i_numb; ++f) {
        i_masks[size_t(f)].bits.assign(MaskSize(i_bbox), 0);
        PreciseBits(i_masks[size_t(f)], i_bitmaps[size_t(f)], i_bbox, i_width, 0);
    }
    // Must be recorded together with the bits: GetMaskData hands this box out as their layout even
    // after i_bbox has changed.
    i_maskbbox = i_bbox;
    i_ownmasks = true;
}

void CSprite::ComputeMask(bool separate, int bboxmode, const tagQFRECT& rect, int kind, int tolerance)
{
    if (i_kind != SPRITE_KIND_BITMAP) return;
    // Run-time masks are gone from here on, even when the next line returns with box and mode
    // unchanged.
    FreeMask();
    if (!i_tpe.empty() && !i_localtpe) return;
    const bool own = !i_bitmaps.empty();
    std::vector<CBitmap32*> temporary;
    const std::vector<CBitmap32*>* bitmaps = &i_bitmaps;
    // Pixels are needed for an automatic box or a mask that isn't a rectangle; a full or manual
    // rectangle skips the read-back. An entry may be null when a frame can't be read, and pixelAt
    // then reports it as transparent. No return may be added before the delete loop at the end, or
    // the temporary bitmaps leak.
    if (!own && !(bboxmode != BBOX_AUTOMATIC && kind == MASK_RECTANGLE)) {
        for (int f = 0; f < i_numb; ++f) temporary.push_back(GenerateBitmapDataForFrame(f));
        bitmaps = &temporary;
    }
    const auto pixelAt = [&](size_t f, int x, int y) -> uint32_t {
        const CBitmap32* b = f < bitmaps->size() ? (*bitmaps)[f] : nullptr;
        if (b == nullptr || !b->valid || x >= b->width || y >= b->height) return 0;
        return b->pixels[size_t(y) * size_t(b->width) + size_t(x)];
    };
    // The tolerance compares in the top byte, unsigned: moved there it keeps only its low
    // byte, so -1 stands for 255 and 256 for 0.
    const uint32_t threshold = uint32_t(tolerance) << 24;
    // Stored directly, since SetBoundingBoxMode would recompute the box and rebuild masks in the
    // middle of this work.
    i_bboxmode = bboxmode;
    if (bboxmode == BBOX_MANUAL) {
        i_bbox = rect;
        // Ellipse and diamond boxes may reach outside the frame because their bits come from
        // geometry alone; the other kinds are held to the frame.
        if (kind != MASK_ELLIPSE && kind != MASK_DIAMOND) {
            i_bbox.left = std::clamp(i_bbox.left, 0.0f, float(i_width - 1));
            i_bbox.right = std::clamp(i_bbox.right, 0.0f, float(i_width - 1));
            i_bbox.top = std::clamp(i_bbox.top, 0.0f, float(i_height - 1));
            i_bbox.bottom = std::clamp(i_bbox.bottom, 0.0f, float(i_height - 1));
        }
    } else if (bboxmode == BBOX_FULL) {
        i_bbox = {0.0f, 0.0f, float(i_width - 1), float(i_height - 1)};
    } else {
        int left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;
        for (size_t f = 0; f < bitmaps->size(); ++f) {
            int fl = INT32_MAX, ft = INT32_MAX, fr = INT32_MIN, fb = INT32_MIN;
            for (int y = 0; y < i_height; ++y)
                for (int x = 0; x < i_width; ++x) {
                    const uint32_t p = pixelAt(f, x, y);
                    // With tolerance 10 the threshold is 0x0A000000: alpha 10 stays out of the box
                    // and alpha 11 counts.
                    if ((p & 0xFF000000u) > threshold) {
                        left = std::min(left, x), right = std::max(right, x);
                        top = std::min(top, y), bottom = std::max(bottom, y);
                    }
                    // The crop ignores the tolerance, because it decides what is drawn: a pixel of
                    // alpha 5 under tolerance 10 is outside the box but must stay visible.
                    if (Alpha(p) != 0) {
                        fl = std::min(fl, x), fr = std::max(fr, x);
                        ft = std::min(ft, y), fb = std::max(fb, y);
                    }
                }
            // Own frames on own entries are cropped to their visible pixels.
            if (own && i_localtpe && f < i_tpe.size() && i_tpe[f] != nullptr) {
                QFTPageEntry* e = i_tpe[f];
                if (fr >= fl) {
                    // Position on the page and offset in the frame get the same value, which
                    // treats the page as the uncropped frame with its corner at 0, 0. Visible
                    // columns 3 to 10 give x and xOffset 3 and a width of 8.
                    e->x = e->xOffset = int16_t(fl);
                    e->y = e->yOffset = int16_t(ft);
                    e->w = e->cropWidth = int16_t(fr - fl + 1);
                    e->h = e->cropHeight = int16_t(fb - ft + 1);
                } else {
                    // An empty frame keeps a crop of one pixel instead of zero, which
                    // GenerateBitmapDataForFrame would refuse.
                    e->xOffset = e->yOffset = 0;
                    e->cropWidth = e->cropHeight = 1;
                }
            }
        }
        // The edges still hold their reversed starting values if no pixel passed the threshold in
        // any frame; the box then becomes the single pixel at 0, 0.
        i_bbox = right >= left ? tagQFRECT{float(left), float(top), float(right), float(bottom)}
                               : tagQFRECT{0.0f, 0.0f, 0.0f, 0.0f};
    }
    if (kind != MASK_RECTANGLE) {
        const size_t count = bitmaps->size() > 0 ? bitmaps->size() : size_t(std::max(i_numb, 0));
        i_masks.resize(count);
        for (size_t f = 0; f < count; ++f) {
            const CBitmap32* b = f < bitmaps->size() ? (*bitmaps)[f] : nullptr;
            TMaskCreate(!separate && f > 0 ? &i_masks[0] : nullptr, i_masks[f], b, kind, int(threshold >> 24));
        }
        i_maskbbox = i_bbox;
        i_ownmasks = true;
    }
    for (CBitmap32* b : temporary) delete b;
}

// Draws over the current i_bbox, so the box must be final before this is called. Precise masks
// need the bitmap and stay blank without one, while shapes ignore it.
void CSprite::TMaskCreate(const CMask* previous, CMask& mask, const CBitmap32* bitmap, int kind, int tolerance) const
{
    mask.bits.assign(MaskSize(i_bbox), 0);
    if (kind == MASK_PRECISE) PreciseBits(mask, bitmap, i_bbox, i_width, tolerance);
    else ShapeBits(mask, i_bbox, kind);
    if (previous != nullptr)
        for (size_t i = 0; i < mask.bits.size() && i < previous->bits.size(); ++i) mask.bits[i] |= previous->bits[i];
}

void CSprite::SetColMaskBit(int x, int y, int rowBytes, uint8_t* bits, size_t length)
{
    // Negative values are refused before the casts, which would turn them into huge offsets.
    if (bits == nullptr || x < 0 || y < 0 || rowBytes < 0) return;
    // For x 13, y 2 and rowBytes 4 this is byte 9 and bit 0x04. Only the total length is checked,
    // so x must stay below 8 times rowBytes or the bit lands in a later row.
    const size_t at = size_t(y) * size_t(rowBytes) + size_t(x >> 3);
    if (at < length) bits[at] |= uint8_t(0x80 >> (x & 7));
}

void CSprite::SetupSWFCollisionMasks(unsigned char** data, int* lengths, int count)
{
    FreeMask();
    if (count <= 0 || i_colkind != COLKIND_PRECISE || data == nullptr || lengths == nullptr) return;
    std::vector<std::vector<uint8_t>> streams;
    for (int i = 0; i < count; ++i) {
        const int n = std::max(lengths[i], 0);
        // The bytes are copied, and the caller keeps its arrays. A null pointer or negative length
        // becomes an empty stream instead of being skipped, so later masks keep their frame
        // numbers.
        streams.emplace_back(data[i], data[i] + (data[i] != nullptr ? n : 0));
    }
    MasksFromRuns(streams, nullptr);
}

bool CSprite::MasksFromRuns(const std::vector<std::vector<uint8_t>>& streams, std::string* why)
{
    FreeMask();
    // The sides are counted as the mask reader counts them, each edge cut to its whole
    // pixel: a timeline's box (twips times 0.05) may have edges inside a pixel, and a
    // side measured from the fractional edges loses the stream's last row or column.
    // Each side is held to 65,536 pixels: the box comes from a file, and a float past
    // the integer range has no defined conversion (a huge one would take the machine's
    // memory before the budget could refuse it).
    const auto side = [](float low, float high) -> uint32_t {
        // The negated test also gives 0 for a NaN edge.
        if (!(high >= low)) return 0;
        const double lo = std::clamp(double(low), -1e9, 1e9), hi = std::clamp(double(high), -1e9, 1e9);
        return uint32_t(std::min<int64_t>(int64_t(hi) - int64_t(lo) + 1, 65536));
    };
    const uint32_t w = side(i_bbox.left, i_bbox.right), h = side(i_bbox.top, i_bbox.bottom);
    // The box comes from the file, the runs may be few: the masks they fill are charged
    // to the chunk being loaded.
    ChunkBudget* budget = ChunkBudget::Current();
    // Counted in 64 bits: at the full 65,536 by 65,536 one mask takes 2^29 bytes, so eight of them
    // no longer fit in 32. A 9 by 5 box with 3 streams takes 2 * 5 * 3 = 30.
    const uint64_t bytes = (uint64_t(w) + 7) / 8 * h * streams.size();
    // Has to come before the decoding, which is what allocates the masks. A refusal leaves no
    // run-time masks, as they were freed on entry, and outside a chunk load nothing is charged.
    if (budget != nullptr && !budget->Make(bytes)) {
        if (why != nullptr) *why = "its collision masks are over the chunk's budget";
        return false;
    }
    for (const auto& runs : streams) i_masks.push_back(CMask{DecodeMaskRuns(runs, w, h)});
    i_maskbbox = i_bbox;
    i_ownmasks = true;
    return true;
}

const uint8_t* CSprite::GetMaskData(int frame, size_t* length, tagQFRECT* layout) const
{
    // Cleared first, so a null result comes with length 0; layout is then left as the caller had
    // it. The pointer returned for a run-time mask lasts only until the masks are next freed or
    // rebuilt.
    if (length != nullptr) *length = 0;
    if (!i_masks.empty()) {
        const int count = int(i_masks.size());
        // The double remainder wraps negative frames too: with 4 masks, frame -1 gives 3 and frame
        // 5 gives 1.
        const CMask& m = i_sepmasks ? i_masks[size_t(((frame % count) + count) % count)] : i_masks[0];
        // An empty run-time mask, as an oversized box produces, ends the search here; the game
        // data's masks are not tried in its place.
        if (m.bits.empty()) return nullptr;
        if (length != nullptr) *length = m.bits.size();
        if (layout != nullptr) *layout = i_maskbbox;
        return m.bits.data();
    }
    if (i_maskdata == nullptr || i_numdatamasks <= 0 || i_datamasksize == 0) return nullptr;
    const int f = i_sepmasks ? ((frame % i_numdatamasks) + i_numdatamasks) % i_numdatamasks : 0;
    if (length != nullptr) *length = i_datamasksize;
    if (layout != nullptr) *layout = i_databbox;
    // These masks lie back to back at one fixed size, so with 64 bytes each, frame 2 starts at
    // byte 128.
    return i_maskdata + size_t(f) * i_datamasksize;
}

// ---------------------------------------------------------------- frames read back

CBitmap32* CSprite::GenerateBitmapDataForFrame(int frame) const
{
    // The caller owns the returned bitmap and must delete it. Null covers every failure, from a
    // bad frame number to a texture that can't be read.
    if (frame < 0 || frame >= i_numb || i_kind != SPRITE_KIND_BITMAP) return nullptr;
    const QFTPageEntry* entry = PageEntry(frame);
    if (entry == nullptr) return nullptr;
    QFTPageEntry p;
    std::memcpy(&p, entry, sizeof p);
    RTexture* e = GR_Texture_Get(p.tp);
    if (e == nullptr || e->borrowed || e->pTexture == nullptr) return nullptr;
    if (e->pTexture->format != 6) {
        QFError("GenerateBitmapDataForFrame() - can't use texture with format %s, must be %s",
                GetSurfaceFormatName(e->pTexture->format), GetSurfaceFormatName(6));
        return nullptr;
    }
    // Also protects the divisions below, by the page size here and by the scale factors in the
    // copy loops.
    if (p.w <= 0 || p.h <= 0 || p.cropWidth <= 0 || p.cropHeight <= 0) return nullptr;
    auto* page = reinterpret_cast<uint32_t*>(Graphics::Texture_GrabRect(e->pTexture, p.x, p.y, p.w, p.h));
    if (page == nullptr) return nullptr;
    // Scale from page pixels to frame pixels: 32 on the page for a crop of 64 gives 2. The
    // original size and the offsets are scaled by it as well, so an original width of 50 gives a
    // bitmap 100 wide.
    const float sx = float(p.cropWidth) / float(p.w), sy = float(p.cropHeight) / float(p.h);
    const int W = std::max(int(p.cropWidth), int(sx * float(p.originalWidth)));
    const int H = std::max(int(p.cropHeight), int(sy * float(p.originalHeight)));
    CBitmap32* out = new CBitmap32(W, H, 0u);
    if (!out->valid) {
        MemoryManager::Free(page);
        delete out;
        return nullptr;
    }
    std::fill_n(out->pixels, size_t(out->width) * size_t(out->height), 0u);
    int ox = int(sx * float(p.xOffset)), oy = int(sy * float(p.yOffset));
    // Rounding or the entry's own values may push the crop past the edge, so it is moved back: W
    // 100, crop 64 and offset 40 give 36. W is at least the crop width, so the shift can't go
    // below 0; the max below handles negative offsets.
    if (ox + p.cropWidth > W) ox = W - p.cropWidth;
    if (oy + p.cropHeight > H) oy = H - p.cropHeight;
    ox = std::max(ox, 0);
    oy = std::max(oy, 0);
    for (int row = 0; row < p.cropHeight; ++row) {
        // Picks the nearest page row, adding back the fraction of the offset that the cast to oy
        // dropped. At scale 2 with a whole offset, row 5 reads page row 2. The min is needed
        // because the fraction can overshoot: scale 2.5, offset 1 and 2 page rows put row 4 at 0.5
        // + 1.6 = 2.1, which is cut to row 1.
        const float fy = (sy * float(p.yOffset) - std::floor(sy * float(p.yOffset))) + float(row) / sy;
        const int srcRow = std::min(int(fy), p.h - 1);
        for (int col = 0; col < p.cropWidth; ++col) {
            const float fx = (sx * float(p.xOffset) - std::floor(sx * float(p.xOffset))) + float(col) / sx;
            const int srcCol = p.cropWidth == p.w ? col : std::min(int(fx), p.w - 1);
            const int srcY = p.cropHeight == p.h ? row : srcRow;
            out->pixels[size_t(oy + row) * size_t(W) + size_t(ox + col)] = page[size_t(srcY) * size_t(p.w) + size_t(srcCol)];
        }
    }
    // The grabbed pixels belong to this method and go back through MemoryManager, not delete; the
    // failure path above does the same.
    MemoryManager::Free(page);
    return out;
}

bool CSprite::GenerateBitmapData()
{
    if (i_kind != SPRITE_KIND_BITMAP) return false;
    FreeBitmapData();
    for (int f = 0; f < i_numb; ++f) {
        CBitmap32* b = GenerateBitmapDataForFrame(f);
        // Frames read before the failure stay in i_bitmaps. CreateMask compares the list's length
        // with i_numb, so it builds nothing from a partial set.
        if (b == nullptr) return false;
        i_bitmaps.push_back(b);
    }
    return true;
}

void CSprite::FreeBitmapData()
{
    // The sprite owns these bitmaps. Clearing the list afterwards drops the dangling pointers and
    // makes a second call harmless.
    for (CBitmap32* b : i_bitmaps) delete b;
    i_bitmaps.clear();
}
