// Vector sprites as sprites: their shapes and frames built from the sprite's vector
// block with the sprite's size, box, cull radius and masks, and a frame drawn through
// the shape drawer with the fringe's pixel size measured on screen.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw/sprite.h"
#include "draw/transforms.h"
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
    // Fractions are cut off: 0.5 to 10.25 gives 9. A NaN on either side makes the comparison below
    // false and so gives 0.
    const float extent = high - low;
    return extent > 0.0f ? int32_t(std::min(extent, 2147483520.0f)) : 0;   // the largest float below 2^31
}

}  // namespace

// Parses into a local first, so a block that is refused leaves the shapes and frames as they were.
// As with SWF data, a sprite with i_fromdata set keeps its own collision kind, box and origin but
// takes its size from the block.
bool CSprite::BuildVectorData(const uint8_t* data, size_t size, int xorig, int yorig, int version, std::string* why)
{
    VectorSpriteData parsed;
    if (!ParseVectorData(data, size, version, &parsed, why)) return false;
    i_vectorshapes = std::move(parsed.shapes);
    i_vectorframes = std::move(parsed.frames);
    if (!parsed.maskRuns.empty()) {
        i_width = parsed.maskWidth;
        i_height = parsed.maskHeight;
        if (!i_fromdata) i_colkind = COLKIND_PRECISE;
    } else {
        // Width and height are the largest found over the shapes, each on its own: shapes of 30 x
        // 10 and 20 x 40 give 30 x 40.
        int32_t w = 0, h = 0;
        for (const Vector_Shape& s : i_vectorshapes) {
            w = std::max(w, Extent(s.minX, s.maxX));
            h = std::max(h, Extent(s.minY, s.maxY));
        }
        i_width = w;
        i_height = h;
        if (!i_fromdata) i_colkind = COLKIND_BOX;
    }
    if (!i_fromdata && !i_vectorshapes.empty()) {
        // The box is the union of all shapes and starts from the first one, since starting from
        // zeros would pull (0, 0) into it. It can be wider than i_width: shapes spanning 0 to 10
        // and 50 to 60 give a box of 60 but a width of 10.
        tagQFRECT box = {i_vectorshapes[0].minX, i_vectorshapes[0].minY, i_vectorshapes[0].maxX, i_vectorshapes[0].maxY};
        for (const Vector_Shape& s : i_vectorshapes) {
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
    // Laid over the box just set from the shapes, as an SWF block's are.
    if (i_colkind == COLKIND_PRECISE && !parsed.maskRuns.empty() && !MasksFromRuns(parsed.maskRuns, why)) return false;
    i_numb = int32_t(i_vectorframes.size());
    i_transparent = true;
    double radius = 0.0;
    // Measures every corner of every shape from (0, 0) and rounds up, so the circle never falls
    // short of a corner: (3, 5) lies 5.83 away and counts as 6. A NaN distance fails the
    // comparison in max and leaves the radius alone.
    for (const Vector_Shape& s : i_vectorshapes)
        for (float cx : {s.minX, s.maxX})
            for (float cy : {s.minY, s.maxY}) radius = std::max(radius, std::ceil(std::hypot(double(cx), double(cy))));
    i_cullradius = int32_t(std::min(radius, double(INT32_MAX)));   // a file's box may lie past the int range
    return true;
}

void CSprite::ClearVectorData()
{
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    std::vector<Vector_Shape>().swap(i_vectorshapes);
    std::vector<int32_t>().swap(i_vectorframes);
}

// Gathers what the shape drawer needs from this sprite. The result points at i_tpe and i_swf
// without owning them, so it is meant for immediate use and not for keeping.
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
            // The first entry's corner as a fraction of its page: x 256 on a page 1024 wide gives
            // u 0.25. The checks above keep a page without a size from being divided by.
            source.u = float(e->x) / float(t->textureWidth);
            source.v = float(e->y) / float(t->textureHeight);
        }
    } else if (whiteWithoutEntries) {
        texture = g_SolidWhiteTexturePtr;
    }
    source.pageTexture = texture;
    // Texture coordinates are wanted only when a user shader is active and there is a page for
    // them to refer to.
    source.withUV = g_NextActiveUserShader != nullptr && texture != nullptr;
    return source;
}

// Looks the frame up in i_vectorframes to find its shape, so several frames can share one. Unlike
// DrawSWF it does not wrap: a frame or shape index out of range draws nothing.
void CSprite::DrawVector(int frame, float xorig, float yorig, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha)
{
    if (frame < 0 || size_t(frame) >= i_vectorframes.size()) return;
    const int32_t shape = i_vectorframes[size_t(frame)];
    if (shape < 0 || size_t(shape) >= i_vectorshapes.size()) return;
    const qfMatrix m = VectorFrameMatrix(xorig, yorig, x, y, xscale, yscale, angle);
    // Textured fills set the sampler addressing; the caller's comes back afterwards.
    const uint32_t u = g_States.GetSamplerState(0, eSS_AddressU), v = g_States.GetSamplerState(0, eSS_AddressV);
    DrawVectorShape(&i_vectorshapes[size_t(shape)], &m, nullptr, VectorDrawColour(colour, alpha), g_SVG_AA);
    // A flush breaks the batch, so it is done only if the draw really changed the addressing.
    if (u != g_States.GetSamplerState(0, eSS_AddressU) || v != g_States.GetSamplerState(0, eSS_AddressV)) {
        Graphics::Flush();
        g_States.SetSamplerState(0, eSS_AddressU, u);
        g_States.SetSamplerState(0, eSS_AddressV, v);
    }
}

void CSprite::DrawVectorShape(const Vector_Shape* shape, qfMatrix matrix, float pixelSize, bool antialias, bool withUV,
                              const qfMatrix*, uint32_t colour, const int32_t* colourMultiply,
                              const int32_t* colourAdd, Texture* pageTexture, float u, float v)
{
    if (shape == nullptr) return;
    // Only the entries and the SWF data are taken from the sprite; texture, offset and withUV are
    // replaced by the caller's.
    VectorDrawSource source = ShapeSource(false);
    source.withUV = withUV;
    source.pageTexture = pageTexture;
    source.u = u;
    source.v = v;
    ::DrawVectorShape(*shape, matrix, pixelSize, antialias, colour, colourMultiply, colourAdd, &source);
}

// Works out the fringe's pixel size from the matrix, picks the texture with white as the fallback,
// and passes on to the overload above with no colour multiply or add.
void CSprite::DrawVectorShape(const Vector_Shape* shape, const qfMatrix* matrix, const qfMatrix* gradientMatrix,
                              uint32_t colour, bool antialias)
{
    if (shape == nullptr || matrix == nullptr) return;
    const float pixel = antialias ? VectorPixelSize(*matrix, g_SVG_AA_extrascale) : 1.0f;
    const VectorDrawSource source = ShapeSource(true);
    DrawVectorShape(shape, *matrix, pixel, antialias, source.withUV, gradientMatrix, colour, nullptr, nullptr,
                    source.pageTexture, source.u, source.v);
}

// Builds the shape's vertices into a buffer without drawing them. The result is 1 in every case,
// so a caller has to look at *out, which is null for a null shape. out itself must be valid, while
// vertexCount may be null.
int CSprite::ConstructVectorShapeVB(VertexBuffer** out, int32_t* vertexCount, const Vector_Shape* shape,
                                    float pixelSize, bool antialias, bool withUV, const qfMatrix*,
                                    const int32_t* colourMultiply, const int32_t* colourAdd, Texture*, float u, float v)
{
    static constexpr int32_t kIdentityMultiply[4] = {256, 256, 256, 256}, kNoAdd[4] = {0, 0, 0, 0};
    int32_t count = 0;
    *out = shape != nullptr ? ::ConstructVectorShapeVB(*shape, pixelSize, antialias, withUV,
                                                       colourMultiply != nullptr ? colourMultiply : kIdentityMultiply,
                                                       colourAdd != nullptr ? colourAdd : kNoAdd, u, v, &count, GR_Depth)
                            : nullptr;
    if (vertexCount != nullptr) *vertexCount = count;
    return 1;
}
