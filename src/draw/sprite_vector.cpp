// Vector sprites as sprites: their shapes and frames built from the sprite's vector
// block with the sprite's size, box, cull radius and masks, and a frame drawn through
// the shape drawer with the fringe's pixel size measured on screen.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/game_chunk.h"
#include "draw/sprite.h"
#include "draw/vector_data.h"
#include "draw/vector_draw.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/render_state.h"
#include "gfx/shader_assets.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

namespace {

// A box's extent in whole pixels from a file's floats: none for an empty, inverted or
// NaN box, and never past the int range, where the conversion would be undefined.
int32_t Extent(float low, float high)
{
    const float extent = high - low;
    return extent > 0.0f ? int32_t(std::min(extent, 2147483520.0f)) : 0;   // the largest float below 2^31
}

}  // namespace

bool CSprite::BuildVectorData(const uint8_t* data, size_t size, int xorig, int yorig, int version, std::string* why)
{
    auto* built = new VectorSpriteData();
    if (!ParseVectorData(data, size, version, built, why)) {
        delete built;
        return false;
    }
    delete i_vector;
    i_vector = built;
    if (!built->maskRuns.empty()) {
        i_width = built->maskWidth;
        i_height = built->maskHeight;
        if (!i_fromdata) i_colkind = COLKIND_PRECISE;
    } else {
        int32_t w = 0, h = 0;
        for (const Vector_Shape& s : built->shapes) {
            w = std::max(w, Extent(s.minX, s.maxX));
            h = std::max(h, Extent(s.minY, s.maxY));
        }
        i_width = w;
        i_height = h;
        if (!i_fromdata) i_colkind = COLKIND_BOX;
    }
    if (!i_fromdata && !built->shapes.empty()) {
        tagQFRECT box = {built->shapes[0].minX, built->shapes[0].minY, built->shapes[0].maxX, built->shapes[0].maxY};
        for (const Vector_Shape& s : built->shapes) {
            box.left = std::min(box.left, s.minX);
            box.top = std::min(box.top, s.minY);
            box.right = std::max(box.right, s.maxX);
            box.bottom = std::max(box.bottom, s.maxY);
        }
        i_bboxmode = BBOX_AUTOMATIC;
        i_preload = true;
        i_bbox = box;
        i_xorig = xorig;
        i_yorig = yorig;
    }
    if (i_colkind == COLKIND_PRECISE && !built->maskRuns.empty()) {
        const uint32_t w = uint32_t(Extent(i_bbox.left, i_bbox.right + 1.0f));
        const uint32_t h = uint32_t(Extent(i_bbox.top, i_bbox.bottom + 1.0f));
        // The box comes from the file, the runs may be few: the masks they fill are
        // charged to the chunk being loaded.
        ChunkBudget* budget = ChunkBudget::Current();
        const uint64_t bytes = (uint64_t(w) + 7) / 8 * h * built->maskRuns.size();
        if (budget != nullptr && !budget->Make(bytes)) {
            if (why != nullptr) *why = "its collision masks are over the chunk's budget";
            return false;
        }
        i_masks.clear();
        for (const auto& runs : built->maskRuns) i_masks.push_back(CMask{DecodeMaskRuns(runs, w, h)});
        i_ownmasks = true;
        i_maskbbox = i_bbox;
    }
    i_numb = int32_t(built->frames.size());
    i_transparent = true;
    double radius = 0.0;
    for (const Vector_Shape& s : built->shapes)
        for (float cx : {s.minX, s.maxX})
            for (float cy : {s.minY, s.maxY}) radius = std::max(radius, std::ceil(std::hypot(double(cx), double(cy))));
    i_cullradius = int32_t(std::min(radius, double(INT32_MAX)));   // a file's box may lie past the int range
    return true;
}

void CSprite::ClearVectorData()
{
    delete i_vector;
    i_vector = nullptr;
}

VectorDrawSource CSprite::ShapeSource(bool whiteWithoutEntries) const
{
    VectorDrawSource source;
    source.entries = &i_tpe;
    source.swf = i_swf;
    Texture* texture = nullptr;
    if (!i_tpe.empty() && i_tpe[0] != nullptr) {
        const QFTPageEntry* e = i_tpe[0];
        const RTexture* t = GR_Texture_Get(e->tp);
        if (t != nullptr && t->pTexture != nullptr && t->textureWidth > 0 && t->textureHeight > 0) {
            texture = t->pTexture;
            source.u = float(e->x) / float(t->textureWidth);
            source.v = float(e->y) / float(t->textureHeight);
        }
    } else if (whiteWithoutEntries) {
        texture = g_SolidWhiteTexturePtr;
    }
    source.pageTexture = texture;
    source.withUV = g_NextActiveUserShader != nullptr && texture != nullptr;
    return source;
}

void CSprite::DrawVector(int frame, float xorig, float yorig, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha)
{
    if (i_vector == nullptr || i_vector->frames.empty()) return;
    if (frame < 0 || size_t(frame) >= i_vector->frames.size()) return;
    const int32_t shape = i_vector->frames[size_t(frame)];
    if (shape < 0 || size_t(shape) >= i_vector->shapes.size()) return;
    const qfMatrix m = VectorFrameMatrix(xorig, yorig, x, y, xscale, yscale, angle);
    const float pixel = g_SVGAAEnabled ? VectorPixelSize(m, g_SVGAALevel) : 1.0f;
    const VectorDrawSource source = ShapeSource(true);
    // Textured fills set the sampler addressing; the caller's comes back afterwards.
    const uint32_t u = g_States.GetSamplerState(0, eSS_AddressU), v = g_States.GetSamplerState(0, eSS_AddressV);
    DrawVectorShape(i_vector->shapes[size_t(shape)], m, pixel, g_SVGAAEnabled, VectorDrawColour(colour, alpha), nullptr,
                    nullptr, &source);
    if (u != g_States.GetSamplerState(0, eSS_AddressU) || v != g_States.GetSamplerState(0, eSS_AddressV)) {
        Graphics::Flush();
        g_States.SetSamplerState(0, eSS_AddressU, u);
        g_States.SetSamplerState(0, eSS_AddressV, v);
    }
}
