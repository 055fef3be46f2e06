// Sprite drawing: the frame rule, culling against the view frustum, and every drawing
// form, handing bitmap frames to the back end's page-entry and texture-id drawers.
//
// An entry whose crop is 0 is drawn one pixel wide and keeps the 1 the back end writes
// into it. Every form picks its frame by flooring the image index, except the simple
// instance form, which truncates it.
//
// Bitmap sprites with nine-slice settings enabled go to the nine-slice drawer in the
// plain, instance, simple and stretched forms; the part, general, pos and tiled forms
// refuse them. Skeleton sprites are drawn by their skeleton, never culled; the simple
// forms draw them white at scale 1.
#include <algorithm>
#include <cmath>
#include <type_traits>

#include "core/console.h"
#include "core/instance.h"
#include "core/profiler_hooks.h"
#include "draw/draw_state.h"
#include "draw/skeleton_sprite_hooks.h"
#include "draw/sprite.h"
#include "draw/texture_draw.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/qf_matrix.h"
#include "gfx/texture_page.h"
#include "script/code_error.h"

namespace {

constexpr int kTagSpriteDraw = 15;
constexpr int kTagSpriteDrawSimple = 16;
constexpr const char* kNineSliceError = "This function can't be used to draw sprites that have nine-slice drawing enabled";

float RadiansOf(float degrees) { return degrees * 3.1415927f / 180.0f; }

// Whether a sphere about (cx, cy) at the drawing depth, of radius r in world units,
// touches the view frustum; the world matrix scales both.
bool SphereVisible(float cx, float cy, float r)
{
    float m[16];
    Graphics::GetMatrix(eMatrix_World, m);
    float scale = 0.0f;
    for (int c = 0; c < 3; ++c)
        scale = std::max(scale, std::sqrt(m[c] * m[c] + m[4 + c] * m[4 + c] + m[8 + c] * m[8 + c]));
    const float z = GR_Depth;
    const qfVector3 centre{cx * m[0] + cy * m[4] + z * m[8] + m[12], cx * m[1] + cy * m[5] + z * m[9] + m[13],
                           cx * m[2] + cy * m[6] + z * m[10] + m[14]};
    return Graphics::GetViewFrustum().IntersectsSphere(centre, r * scale);
}

}  // namespace

bool qfFrustum::IntersectsSphere(const qfVector3& centre, float radius) const
{
    for (const float* p : planes)
        if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -radius) return false;
    return true;
}

namespace {
// The frame rule over an index already made whole.
int WrappedFrame(double whole, int count)
{
    // NaN and infinities have no whole frame (their conversion to an int is undefined):
    // every form, positional or of an instance, draws the first frame for them.
    if (!std::isfinite(whole)) return 0;
    if (!(std::fabs(whole) < 2147483648.0)) {
        // Past what an int holds the remainder is taken in double, which is exact; with no
        // frames there is nothing to draw, and the index itself cannot be returned.
        if (count == 0) return 0;
        const double r = std::fmod(whole, double(count));
        return int(r < 0.0 ? r + double(count) : r);
    }
    const int i = int(whole);
    if (count == 0) return i;
    // An index already among the frames is its own: no division for the usual case.
    if (i >= 0 && i < count) return i;
    const int r = i % count;
    return r < 0 ? r + count : r;
}
}  // namespace

int GetIndexFromImageIndex(float index, int count) { return WrappedFrame(std::floor(double(index)), count); }

// ---------------------------------------------------------------- the bitmap drawer

namespace {

bool HasSequence(const CSprite* s) { return s->i_sequence != nullptr || s->i_kept.sequence != nullptr; }
bool NineSliceOn(const CSprite* s) { return s->i_nineslice != nullptr && s->i_nineslice->enabled; }

// Hands bitmap frame f to the back end: draw(entry) with the sprite's page entries, or
// draw(texture id) without, and reports what went wrong as every form does: a missing
// entry, or a drawer that had no texture (failure formats with the sprite's name, for
// the entry and the texture-id drawer).
template <class Drawer>
void DrawFrame(const CSprite* s, int f, Drawer draw, const char* pageFailure, const char* idFailure)
{
    const char* name = s->i_name != nullptr ? s->i_name : "";
    if (!s->i_tpe.empty()) {
        QFTPageEntry* page = size_t(f) < s->i_tpe.size() ? s->i_tpe[size_t(f)] : nullptr;
        if (page == nullptr) dbg_csol->Output("Error: Texture page for %s is not loaded\n", name);
        else if (!draw(page)) dbg_csol->Output(pageFailure, name);
        return;
    }
    const int32_t id = size_t(f) < s->i_textures.size() ? s->i_textures[size_t(f)] : -1;
    if (!draw(id)) dbg_csol->Output(idFailure, name);
}

}  // namespace

// ---------------------------------------------------------------- the forms

void CSprite::Draw(float subimg, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this))) return;
    ProfilerScope profile(kTagSpriteDraw);
    if (!ms_ignoreCull && i_kind != SPRITE_KIND_SKELETON) {
        const float r = std::max(std::fabs(float(i_cullradius) * xscale), std::fabs(float(i_cullradius) * yscale));
        if (!SphereVisible(x, y, r)) return;
    }
    if (i_kind == SPRITE_KIND_SKELETON) {
        if (i_skeleton != nullptr)
            SkeletonSpriteDraw(i_skeleton, nullptr, subimg, x, y, xscale, yscale, angle, colour, alpha, this);
        return;
    }
    if (DrawShapes(GetIndexFromImageIndex(subimg, i_numb), float(i_xorig), float(i_yorig), x, y, xscale, yscale, angle,
                   colour, alpha))
        return;
    if (i_kind != SPRITE_KIND_BITMAP) return;
    const int f = GetIndexFromImageIndex(subimg, i_numb);
    if (NineSliceOn(this)) {
        i_nineslice->Draw(x, y, float(i_width) * xscale, float(i_height) * yscale, angle, colour, alpha, f, this,
                          false);
        return;
    }
    const float xo = float(i_xorig), yo = float(i_yorig), a = RadiansOf(angle);
    DrawFrame(this, f,
              [&](auto frame) { return GR_Texture_Draw(frame, xo, yo, x, y, xscale, yscale, a, colour, alpha); },
              "Error attempting to draw sprite %s\n", "Error attempting to draw sprite %s\n");
}

void CSprite::DrawSkeletonOf(CInstance* inst, float xscale, float yscale, float angle, uint32_t colour, float alpha)
{
    // The skeleton takes the unwrapped index, so that it sees the loop point pass.
    const float frame = inst->GetImageIndex() + inst->i_imageWrapTotal;
    inst->i_imageWrapTotal = 0.0f;
    if (i_skeleton != nullptr)
        SkeletonSpriteDraw(i_skeleton, inst, frame, inst->i_x, inst->i_y, xscale, yscale, angle, colour, alpha, this);
}

void CSprite::Draw(CInstance* inst)
{
    if (inst == nullptr || i_numb < 1) return;
    ProfilerScope profile(kTagSpriteDraw);
    if (i_kind == SPRITE_KIND_SKELETON) {
        DrawSkeletonOf(inst, inst->i_imagescalex, inst->i_imagescaley, inst->i_imageangle, inst->i_imageblend,
                       inst->i_imagealpha);
        return;
    }
    const float xs = inst->i_imagescalex, ys = inst->i_imagescaley;
    if (!ms_ignoreCull) {
        const float r = std::max(std::fabs(float(i_cullradius) * xs), std::fabs(float(i_cullradius) * ys));
        if (!SphereVisible(inst->i_x, inst->i_y, r)) return;
    }
    if (DrawShapes(GetIndexFromImageIndex(inst->GetImageIndex(), i_numb), float(i_xorig), float(i_yorig), inst->i_x,
                   inst->i_y, xs, ys, inst->i_imageangle, inst->i_imageblend, inst->i_imagealpha))
        return;
    if (i_kind != SPRITE_KIND_BITMAP) return;
    const int f = GetIndexFromImageIndex(inst->GetImageIndex(), i_numb);
    if (NineSliceOn(this)) {
        i_nineslice->Draw(inst->i_x, inst->i_y, float(i_width) * xs, float(i_height) * ys, inst->i_imageangle,
                          inst->i_imageblend, inst->i_imagealpha, f, this, false);
        return;
    }
    const float xo = float(i_xorig), yo = float(i_yorig), a = RadiansOf(inst->i_imageangle);
    DrawFrame(this, f,
              [&](auto frame) {
                  return GR_Texture_Draw(frame, xo, yo, inst->i_x, inst->i_y, xs, ys, a, inst->i_imageblend,
                                         inst->i_imagealpha);
              },
              "Error attempting to draw sprite (3) %s\n", "Error attempting to draw sprite (4) %s\n");
}

void CSprite::DrawSimple(float subimg, float x, float y)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this))) return;
    ProfilerScope profile(kTagSpriteDrawSimple);
    if (i_kind == SPRITE_KIND_SKELETON) {
        if (i_skeleton != nullptr)
            SkeletonSpriteDraw(i_skeleton, nullptr, subimg, x, y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f, this);
        return;
    }
    if (!ms_ignoreCull && !SphereVisible(x, y, float(i_cullradius))) return;
    if (DrawShapes(GetIndexFromImageIndex(subimg, i_numb), float(i_xorig), float(i_yorig), x, y, 1.0f, 1.0f, 0.0f,
                   0xFFFFFFFFu, 1.0f))
        return;
    if (i_kind != SPRITE_KIND_BITMAP) return;
    const int f = GetIndexFromImageIndex(subimg, i_numb);
    if (NineSliceOn(this)) {
        i_nineslice->Draw(x, y, float(i_width), float(i_height), 0.0f, 0xFFFFFFFF, 1.0f, f, this, false);
        return;
    }
    const float left = x - float(i_xorig), top = y - float(i_yorig);
    DrawFrame(this, f,
              [&](auto frame) { return GR_Texture_Draw_Simple(frame, left, top); },
              "Error attempting to draw sprite (7) %s\n", "Error attempting to draw sprite (6) %s\n");
}

void CSprite::DrawSimple(CInstance* inst)
{
    if (inst == nullptr || i_numb < 1) return;
    ProfilerScope profile(kTagSpriteDrawSimple);
    if (i_kind == SPRITE_KIND_SKELETON) {
        DrawSkeletonOf(inst, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f);
        return;
    }
    if (!ms_ignoreCull && !SphereVisible(inst->i_x, inst->i_y, float(i_cullradius))) return;
    // This form truncates the image index toward zero where the others floor it.
    const int frame = WrappedFrame(std::trunc(double(inst->GetImageIndex())), i_numb);
    if (DrawShapes(frame, float(i_xorig), float(i_yorig), inst->i_x, inst->i_y, 1.0f, 1.0f, 0.0f, 0xFFFFFFFFu, 1.0f))
        return;
    if (i_kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceOn(this)) {
        // This branch truncates the index wrapped by the float remainder.
        const float n = float(i_numb), i = inst->GetImageIndex();
        const float wrapped = std::fmod(std::fmod(i, n) + n, n);
        const int f = std::isfinite(wrapped) ? int(wrapped) : 0;
        i_nineslice->Draw(inst->i_x, inst->i_y, float(i_width), float(i_height), 0.0f, 0xFFFFFFFF, 1.0f, f, this,
                          false);
        return;
    }
    const float left = inst->i_x - float(i_xorig), top = inst->i_y - float(i_yorig);
    DrawFrame(this, frame,
              [&](auto frame) { return GR_Texture_Draw_Simple(frame, left, top); },
              "Error attempting to draw sprite (9) %s\n", "Error attempting to draw sprite (8) %s\n");
}

void CSprite::DrawStretched(float subimg, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this))) return;
    if (!(width > 0.0f) || !(height > 0.0f) || i_width < 1 || i_height < 1) return;
    if (i_kind == SPRITE_KIND_VECTOR || i_kind == SPRITE_KIND_SWF) {
        const float xscale = width / float(uint32_t(i_width)), yscale = height / float(uint32_t(i_height));
        // SWF sprites take the index truncated and leave the wrapping to their drawer.
        const int f = i_kind == SPRITE_KIND_SWF ? TruncatedIndex(subimg) : GetIndexFromImageIndex(subimg, i_numb);
        DrawShapes(f, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha);
        return;
    }
    if (i_kind != SPRITE_KIND_BITMAP) return;
    const int f = GetIndexFromImageIndex(subimg, i_numb);
    if (NineSliceOn(this)) {
        i_nineslice->Draw(x, y, width, height, 0.0f, colour, alpha, f, this, true);
        return;
    }
    const float xscale = width / float(uint32_t(i_width)), yscale = height / float(uint32_t(i_height));
    DrawFrame(this, f,
              [&](auto frame) { return GR_Texture_Draw(frame, 0.0f, 0.0f, x, y, xscale, yscale, 0.0f, colour, alpha); },
              "Error attempting to draw sprite (10) %s\n", "Error attempting to draw sprite (11) %s\n");
}

void CSprite::DrawPart(float subimg, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this)) || i_kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceOn(this)) {
        QFError(kNineSliceError);
        return;
    }
    DrawFrame(this, GetIndexFromImageIndex(subimg, i_numb),
              [&](auto frame) {
                  return GR_Texture_Draw_Part(frame, left, top, width, height, x, y, xscale, yscale, 0.0f, colour,
                                              alpha);
              },
              "Error attempting to draw sprite (12) %s\n", "Error attempting to draw sprite (13) %s\n");
}

void CSprite::DrawGeneral(float subimg, float left, float top, float width, float height, float x, float y,
                          float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                          uint32_t c4, float alpha)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this))) return;
    if (!ms_ignoreCull && i_kind != SPRITE_KIND_SKELETON) {
        const double a = double(angle) * 3.141592653589793 / 180.0;
        const float w = width * xscale, h = height * yscale;
        const float cx = x + 0.5f * (w * float(std::cos(a)) + h * float(std::sin(a)));
        const float cy = y + 0.5f * (h * float(std::cos(a)) - w * float(std::sin(a)));
        if (!SphereVisible(cx, cy, 0.5f * std::sqrt(w * w + h * h))) return;
    }
    if (NineSliceOn(this) && i_kind == SPRITE_KIND_BITMAP) {
        QFError(kNineSliceError);
        return;
    }
    if (i_kind != SPRITE_KIND_BITMAP) return;
    const float a = RadiansOf(angle);
    DrawFrame(this, GetIndexFromImageIndex(subimg, i_numb),
              [&](auto frame) {
                  return GR_Texture_Draw_Part_Color(frame, left, top, width, height, x, y, xscale, yscale, a, c1, c2,
                                                    c3, c4, alpha);
              },
              "Error attempting to draw sprite (14) %s\n", "Error attempting to draw sprite (15) %s\n");
}

void CSprite::DrawPos(float subimg, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this))) return;
    if (NineSliceOn(this)) {
        QFError(kNineSliceError);
        return;
    }
    // Only page entries can be mapped onto four points.
    if (i_tpe.empty()) return;
    DrawFrame(this, GetIndexFromImageIndex(subimg, i_numb),
              [&](auto frame) {
                  if constexpr (std::is_pointer_v<decltype(frame)>)
                      return GR_Texture_Draw_Pos(frame, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha);
                  else
                      return false;
              },
              "Error attempting to draw sprite (5) %s\n", "Error attempting to draw sprite (5) %s\n");
}

void CSprite::DrawTiled(float subimg, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        float rleft, float rtop, float rwidth, float rheight, uint32_t colour, float alpha)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this))) return;
    if (i_kind == SPRITE_KIND_VECTOR || i_kind == SPRITE_KIND_SWF) {
        if (i_kind == SPRITE_KIND_SWF)
            DrawSWFTiled(TruncatedIndex(subimg), x, y, xscale, yscale, htiled, vtiled, rleft, rtop, rwidth, rheight,
                         colour, alpha);
        else
            DrawVectorTiled(GetIndexFromImageIndex(subimg, i_numb), x, y, xscale, yscale, htiled, vtiled, rleft, rtop,
                            rwidth, rheight, colour, alpha);
        return;
    }
    if (i_kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceOn(this)) {
        QFError(kNineSliceError);
        return;
    }
    const float xo = float(i_xorig), yo = float(i_yorig);
    DrawFrame(this, GetIndexFromImageIndex(subimg, i_numb),
              [&](auto frame) {
                  return GR_Texture_Draw_Tiled(frame, xo, yo, x, y, xscale, yscale, htiled, vtiled, rleft, rtop,
                                               rwidth, rheight, colour, alpha);
              },
              "Error attempting to draw sprite (16) %s\n", "Error attempting to draw sprite (17) %s\n");
}

// ---------------------------------------------------------------- vector and SWF frames

bool CSprite::DrawShapes(int frame, float xorig, float yorig, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha)
{
    if (i_kind == SPRITE_KIND_VECTOR) DrawVector(frame, xorig, yorig, x, y, xscale, yscale, angle, colour, alpha);
    else if (i_kind == SPRITE_KIND_SWF) DrawSWF(frame, xorig, yorig, x, y, xscale, yscale, angle, colour, alpha);
    else return false;
    return true;
}

int CSprite::TruncatedIndex(float subimg)
{
    return std::isfinite(subimg) ? int(std::clamp(subimg, -2147483520.0f, 2147483520.0f)) : 0;
}

void CSprite::DrawSWFTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                           float left, float top, float width, float height, uint32_t colour, float alpha)
{
    DrawShapesTiled(frame, x, y, xscale, yscale, htiled, vtiled, left, top, width, height, colour, alpha);
}

void CSprite::DrawVectorTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                              float left, float top, float width, float height, uint32_t colour, float alpha)
{
    DrawShapesTiled(frame, x, y, xscale, yscale, htiled, vtiled, left, top, width, height, colour, alpha);
}

void CSprite::DrawShapesTiled(int frame, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                              float left, float top, float width, float height, uint32_t colour, float alpha)
{
    if (xscale == 0.0f || yscale == 0.0f) return;
    // Where the first tile of an axis starts and how many there are; one at the position
    // on an axis that is not tiled.
    auto axis = [](bool tiled, float at, float start, float extent, float origin, float size, float* first) {
        if (!tiled || !(size > 0.0f) || !std::isfinite(at) || !std::isfinite(start) || !std::isfinite(extent)) {
            *first = at;
            return 1;
        }
        float u = at - start - origin;
        if (!(u >= 0.0f && u < size)) u = std::fmod(std::fmod(u, size) + size, size);
        *first = start + origin + (u > 0.0f ? u - size : u);
        // A tile far smaller than the region would give a count past what an int holds
        // and a loop that never ends: no axis draws more than 65536 tiles.
        const float count = std::ceil(extent / size) + 1.0f;
        return count > 0.0f ? int(std::min(count, 65536.0f)) : 0;
    };
    const float tw = std::fabs(xscale) * float(i_width), th = std::fabs(yscale) * float(i_height);
    float ox = float(i_xorig) * xscale, oy = float(i_yorig) * yscale;
    if (ox < 0.0f) ox += tw;
    if (oy < 0.0f) oy += th;
    float x0 = x, y0 = y;
    const int columns = axis(htiled, x, left, width, ox, tw, &x0);
    const int rows = axis(vtiled, y, top, height, oy, th, &y0);
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j)
            DrawShapes(frame, float(i_xorig), float(i_yorig), x0 + float(j) * tw, y0 + float(i) * th, xscale, yscale,
                       0.0f, colour, alpha);
}
