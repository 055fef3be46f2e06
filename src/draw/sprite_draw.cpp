// Sprite drawing: the frame rule, culling against the view frustum, and every drawing
// form, handing bitmap frames to the back end's page-entry and texture-id drawers.
//
// The loaded game data is never written: an entry whose crop is 0 is drawn from a copy
// with a crop of 1. Every form picks its frame by flooring the image index.
//
// Not done yet: SWF, vector, skeleton and nine-slice frames are drawn by their own
// issues; until then those sprites draw nothing.
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/instance.h"
#include "debug/profiler.h"
#include "draw/draw_state.h"
#include "draw/qf_matrix.h"
#include "draw/sprite.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/texture_draw.h"
#include "runner/game_file.h"
#include "script/code_error.h"
#include "skeleton/skeleton_instance.h"

namespace {

constexpr int kTagSpriteDraw = 15;
constexpr int kTagSpriteDrawSimple = 16;
constexpr const char* kNineSliceError = "This function can't be used to draw sprites that have nine-slice drawing enabled";

float Radians(float degrees) { return degrees * 3.1415927f / 180.0f; }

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

// An entry safe to hand to the back end, which stores a crop of 0 back as 1: entries
// in the game data are copied first so that the loaded file stays as it was.
QFTPageEntry* Drawable(QFTPageEntry* entry, QFTPageEntry& scratch)
{
    if (entry == nullptr) return nullptr;
    std::memcpy(&scratch, entry, sizeof scratch);
    if (scratch.cropWidth != 0 && scratch.cropHeight != 0) return entry;
    if (scratch.cropWidth == 0) scratch.cropWidth = 1;
    if (scratch.cropHeight == 0) scratch.cropHeight = 1;
    return &scratch;
}

}  // namespace

bool qfFrustum::IntersectsSphere(const qfVector3& centre, float radius) const
{
    for (const float* p : planes)
        if (p[0] * centre.x + p[1] * centre.y + p[2] * centre.z + p[3] < -radius) return false;
    return true;
}

int GetIndexFromImageIndex(float index, int count)
{
    const double f = std::floor(double(index));
    if (!(std::fabs(f) < 2147483648.0)) return 0;   // NaN and infinities draw the first frame
    const int i = int(f);
    if (count == 0) return i;
    const int r = i % count;
    return r < 0 ? r + count : r;
}

// ---------------------------------------------------------------- the bitmap drawer

bool CSprite::DrawBitmap(int f, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                         uint32_t colour, float alpha, bool* missingPage)
{
    *missingPage = false;
    if (!i_tpe.empty()) {
        QFTPageEntry scratch;
        QFTPageEntry* page = Drawable(size_t(f) < i_tpe.size() ? i_tpe[size_t(f)] : nullptr, scratch);
        if (page == nullptr) {
            *missingPage = true;
            return true;
        }
        return GR_Texture_Draw(page, xorig, yorig, x, y, xscale, yscale, Radians(angle), colour, alpha);
    }
    const int32_t id = size_t(f) < i_textures.size() ? i_textures[size_t(f)] : -1;
    return GR_Texture_Draw(id, xorig, yorig, x, y, xscale, yscale, Radians(angle), colour, alpha);
}

namespace {

// Reports the outcome of a bitmap draw as the drawing forms do.
void Report(const CSprite* s, bool ok, bool missingPage, const char* failure)
{
    const char* name = s->i_name != nullptr ? s->i_name : "";
    if (missingPage) dbg_csol->Output("Error: Texture page for %s is not loaded\n", name);
    else if (!ok) dbg_csol->Output(failure, name);
}

bool HasSequence(const CSprite* s) { return s->i_sequence != nullptr || s->i_kept.sequence != nullptr; }
bool NineSliceOn(const CSprite* s) { return s->i_nineslice != nullptr && s->i_nineslice->enabled; }

}  // namespace

// ---------------------------------------------------------------- the forms

void CSprite::Draw(float subimg, float x, float y, float xscale, float yscale, float angle, uint32_t colour,
                   float alpha)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this))) return;
    CProfiler::ScopeBlock profile(kTagSpriteDraw);
    if (!ms_ignoreCull && i_kind != SPRITE_KIND_SKELETON) {
        const float r = std::max(std::fabs(float(i_cullradius) * xscale), std::fabs(float(i_cullradius) * yscale));
        if (!SphereVisible(x, y, r)) return;
    }
    if (i_kind != SPRITE_KIND_BITMAP || NineSliceOn(this)) return;
    bool missing;
    const bool ok = DrawBitmap(GetIndexFromImageIndex(subimg, i_numb), float(i_xorig), float(i_yorig), x, y, xscale,
                               yscale, angle, colour, alpha, &missing);
    Report(this, ok, missing, "Error attempting to draw sprite %s\n");
}

void CSprite::Draw(CInstance* inst)
{
    if (inst == nullptr || i_numb < 1) return;
    CProfiler::ScopeBlock profile(kTagSpriteDraw);
    if (i_kind == SPRITE_KIND_SKELETON) {
        // The skeleton drawer takes the unwrapped index; it comes with the skeleton runtime.
        inst->i_imageWrapTotal = 0.0f;
        CSkeletonSprite::ms_drawInstance = nullptr;
        return;
    }
    if (!ms_ignoreCull) {
        const float r = std::max(std::fabs(float(i_cullradius) * inst->i_imagescalex),
                                 std::fabs(float(i_cullradius) * inst->i_imagescaley));
        if (!SphereVisible(inst->i_x, inst->i_y, r)) return;
    }
    if (i_kind != SPRITE_KIND_BITMAP || NineSliceOn(this)) return;
    bool missing;
    const bool ok = DrawBitmap(GetIndexFromImageIndex(inst->GetImageIndex(), i_numb), float(i_xorig),
                               float(i_yorig), inst->i_x, inst->i_y, inst->i_imagescalex, inst->i_imagescaley,
                               inst->i_imageangle, inst->i_imageblend, inst->i_imagealpha, &missing);
    Report(this, ok, missing, i_tpe.empty() ? "Error attempting to draw sprite (4) %s\n"
                                            : "Error attempting to draw sprite (3) %s\n");
}

namespace {

// Draw_sprite's quad: the frame at its origin, white, in the drawing alpha.
bool DrawPlain(const CSprite* s, int f, float x, float y, bool* missing)
{
    *missing = false;
    if (!s->i_tpe.empty()) {
        QFTPageEntry scratch;
        QFTPageEntry* page = Drawable(size_t(f) < s->i_tpe.size() ? s->i_tpe[size_t(f)] : nullptr, scratch);
        if (page == nullptr) {
            *missing = true;
            return true;
        }
        return GR_Texture_Draw_Simple(page, x - float(s->i_xorig), y - float(s->i_yorig));
    }
    const int32_t id = size_t(f) < s->i_textures.size() ? s->i_textures[size_t(f)] : -1;
    return GR_Texture_Draw_Simple(id, x - float(s->i_xorig), y - float(s->i_yorig));
}

}  // namespace

void CSprite::DrawSimple(float subimg, float x, float y)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this))) return;
    CProfiler::ScopeBlock profile(kTagSpriteDrawSimple);
    if (i_kind == SPRITE_KIND_SKELETON) return;   // drawn by the skeleton runtime
    if (!ms_ignoreCull && !SphereVisible(x, y, float(i_cullradius))) return;
    if (i_kind != SPRITE_KIND_BITMAP || NineSliceOn(this)) return;
    bool missing;
    const bool ok = DrawPlain(this, GetIndexFromImageIndex(subimg, i_numb), x, y, &missing);
    Report(this, ok, missing, i_tpe.empty() ? "Error attempting to draw sprite (6) %s\n"
                                            : "Error attempting to draw sprite (7) %s\n");
}

void CSprite::DrawSimple(CInstance* inst)
{
    if (inst == nullptr || i_numb < 1) return;
    CProfiler::ScopeBlock profile(kTagSpriteDrawSimple);
    if (i_kind == SPRITE_KIND_SKELETON) {
        inst->i_imageWrapTotal = 0.0f;
        CSkeletonSprite::ms_drawInstance = nullptr;
        return;
    }
    if (!ms_ignoreCull && !SphereVisible(inst->i_x, inst->i_y, float(i_cullradius))) return;
    if (i_kind != SPRITE_KIND_BITMAP || NineSliceOn(this)) return;
    // The same frame as Draw(CInstance*): the index is floored, not truncated.
    bool missing;
    const bool ok = DrawPlain(this, GetIndexFromImageIndex(inst->GetImageIndex(), i_numb), inst->i_x, inst->i_y,
                              &missing);
    Report(this, ok, missing, i_tpe.empty() ? "Error attempting to draw sprite (8) %s\n"
                                            : "Error attempting to draw sprite (9) %s\n");
}

void CSprite::DrawStretched(float subimg, float x, float y, float width, float height, uint32_t colour, float alpha)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this))) return;
    if (!(width > 0.0f) || !(height > 0.0f) || i_width < 1 || i_height < 1) return;
    if (i_kind != SPRITE_KIND_BITMAP || NineSliceOn(this)) return;
    const float xscale = width / float(uint32_t(i_width)), yscale = height / float(uint32_t(i_height));
    bool missing;
    const bool ok = DrawBitmap(GetIndexFromImageIndex(subimg, i_numb), 0.0f, 0.0f, x, y, xscale, yscale, 0.0f,
                               colour, alpha, &missing);
    Report(this, ok, missing, i_tpe.empty() ? "Error attempting to draw sprite (11) %s\n"
                                            : "Error attempting to draw sprite (10) %s\n");
}

void CSprite::DrawPart(float subimg, float left, float top, float width, float height, float x, float y,
                       float xscale, float yscale, uint32_t colour, float alpha)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this)) || i_kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceOn(this)) {
        QFError(kNineSliceError);
        return;
    }
    const int f = GetIndexFromImageIndex(subimg, i_numb);
    bool ok;
    bool missing = false;
    if (!i_tpe.empty()) {
        QFTPageEntry scratch;
        QFTPageEntry* page = Drawable(size_t(f) < i_tpe.size() ? i_tpe[size_t(f)] : nullptr, scratch);
        missing = page == nullptr;
        ok = missing || GR_Texture_Draw_Part(page, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
    } else {
        const int32_t id = size_t(f) < i_textures.size() ? i_textures[size_t(f)] : -1;
        ok = GR_Texture_Draw_Part(id, left, top, width, height, x, y, xscale, yscale, 0.0f, colour, alpha);
    }
    Report(this, ok, missing, i_tpe.empty() ? "Error attempting to draw sprite (13) %s\n"
                                            : "Error attempting to draw sprite (12) %s\n");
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
    const int f = GetIndexFromImageIndex(subimg, i_numb);
    bool ok;
    bool missing = false;
    if (!i_tpe.empty()) {
        QFTPageEntry scratch;
        QFTPageEntry* page = Drawable(size_t(f) < i_tpe.size() ? i_tpe[size_t(f)] : nullptr, scratch);
        missing = page == nullptr;
        ok = missing || GR_Texture_Draw_Part_Color(page, left, top, width, height, x, y, xscale, yscale,
                                                   Radians(angle), c1, c2, c3, c4, alpha);
    } else {
        const int32_t id = size_t(f) < i_textures.size() ? i_textures[size_t(f)] : -1;
        ok = GR_Texture_Draw_Part_Color(id, left, top, width, height, x, y, xscale, yscale, Radians(angle), c1, c2,
                                        c3, c4, alpha);
    }
    Report(this, ok, missing, i_tpe.empty() ? "Error attempting to draw sprite (15) %s\n"
                                            : "Error attempting to draw sprite (14) %s\n");
}

void CSprite::DrawPos(float subimg, float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4,
                      uint32_t colour, float alpha)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this))) return;
    if (NineSliceOn(this)) {
        QFError(kNineSliceError);
        return;
    }
    if (i_tpe.empty()) return;
    const int f = GetIndexFromImageIndex(subimg, i_numb);
    QFTPageEntry* page = size_t(f) < i_tpe.size() ? i_tpe[size_t(f)] : nullptr;
    const bool ok = page == nullptr || GR_Texture_Draw_Pos(page, x1, y1, x2, y2, x3, y3, x4, y4, colour, alpha);
    Report(this, ok, page == nullptr, "Error attempting to draw sprite (5) %s\n");
}

void CSprite::DrawTiled(float subimg, float x, float y, float xscale, float yscale, bool htiled, bool vtiled,
                        float rleft, float rtop, float rwidth, float rheight, uint32_t colour, float alpha)
{
    if (i_numb < 1 || (subimg < 0.0f && HasSequence(this))) return;
    if (i_kind != SPRITE_KIND_BITMAP) return;
    if (NineSliceOn(this)) {
        QFError(kNineSliceError);
        return;
    }
    const int f = GetIndexFromImageIndex(subimg, i_numb);
    bool ok;
    bool missing = false;
    if (!i_tpe.empty()) {
        QFTPageEntry scratch;
        QFTPageEntry* page = Drawable(size_t(f) < i_tpe.size() ? i_tpe[size_t(f)] : nullptr, scratch);
        missing = page == nullptr;
        ok = missing || GR_Texture_Draw_Tiled(page, float(i_xorig), float(i_yorig), x, y, xscale, yscale, htiled,
                                              vtiled, rleft, rtop, rwidth, rheight, colour, alpha);
    } else {
        const int32_t id = size_t(f) < i_textures.size() ? i_textures[size_t(f)] : -1;
        ok = GR_Texture_Draw_Tiled(id, float(i_xorig), float(i_yorig), x, y, xscale, yscale, htiled, vtiled, rleft,
                                   rtop, rwidth, rheight, colour, alpha);
    }
    Report(this, ok, missing, i_tpe.empty() ? "Error attempting to draw sprite (17) %s\n"
                                            : "Error attempting to draw sprite (16) %s\n");
}
