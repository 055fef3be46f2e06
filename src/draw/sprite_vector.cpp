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

namespace {

// The length in shape units of one screen pixel under the matrix (1 when degenerate).
float PixelSize(const qfMatrix& m, float extraScale)
{
    const qfMatrix w = qfMatrix::Multiply(m, *reinterpret_cast<const qfMatrix*>(Graphics::GetMatrixPtr(eMatrix_WorldViewProjection)));
    auto project = [&](float x, float y, float out[2]) {
        const float* a = w.m;
        const float px = x * a[0] + y * a[4] + a[12], py = x * a[1] + y * a[5] + a[13], pw = x * a[3] + y * a[7] + a[15];
        out[0] = pw != 0.0f ? px / pw * float(g_ViewPortW) : 0.0f;
        out[1] = pw != 0.0f ? py / pw * float(g_ViewPortH) : 0.0f;
    };
    float o[2], ux[2], uy[2];
    project(0, 0, o);
    project(1, 0, ux);
    project(0, 1, uy);
    const float d = 0.5f * std::max(std::hypot(ux[0] - o[0], ux[1] - o[1]), std::hypot(uy[0] - o[0], uy[1] - o[1]));
    return (d > 0.0f ? 1.0f / d : 1.0f) * extraScale;
}

}  // namespace

void CSprite::DrawVector(int frame, float xorig, float yorig, float x, float y, float xscale, float yscale,
                         float angle, uint32_t colour, float alpha)
{
    if (i_vector == nullptr || i_vector->frames.empty()) return;
    if (frame < 0 || size_t(frame) >= i_vector->frames.size()) return;
    const int32_t shape = i_vector->frames[size_t(frame)];
    if (shape < 0 || size_t(shape) >= i_vector->shapes.size()) return;
    const qfMatrix m = VectorFrameMatrix(xorig, yorig, x, y, xscale, yscale, angle);
    const float pixel = g_SVGAAEnabled ? PixelSize(m, g_SVGAALevel) : 1.0f;
    DrawVectorShape(i_vector->shapes[size_t(shape)], m, pixel, g_SVGAAEnabled, VectorDrawColour(colour, alpha));
}
