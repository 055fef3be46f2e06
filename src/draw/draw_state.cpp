#include "draw/draw_state.h"

#include <algorithm>
#include <cmath>

#include "builtins/qf_matrix.h"
#include "gfx/graphics_frame.h"

float GR_Depth = 0.0f;

float fwrap(float value, float limit)
{
    if (!(limit > 0.0f) || (value >= 0.0f && value < limit)) return value;
    float wrapped = std::fmod(value, limit);
    if (wrapped < 0.0f) wrapped += limit;
    // A tiny negative value plus the limit rounds to the limit itself, which is
    // outside the range callers index with.
    if (wrapped >= limit) wrapped = std::nextafter(limit, 0.0f);
    return wrapped;
}

void INITIALIZE_Graphics_Draw() {}

int32_t g_MarkVerts = 0;
float GR_Draw_Get_Alpha() { return 1.0f; }

const uint32_t* Graphics::GetColourArray(uint32_t colour, float alpha)
{
    static const uint32_t kWhite[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    static uint32_t s_colours[4];
    if ((colour & 0xFFFFFF) == 0xFFFFFF && alpha >= 1.0f && g_MarkVerts != 1) return kWhite;
    const int a = std::clamp(int(alpha * 255.0f), 0, 255);
    const uint32_t word = uint32_t(a) << 24 | (colour & 0xFFFFFF);
    for (uint32_t& c : s_colours) c = word;
    if (g_MarkVerts == 1) {
        // Red's lowest bit is bit 0, blue's is bit 16.
        static const uint32_t kMarks[4] = {0x00000, 0x00001, 0x10000, 0x10001};
        for (int i = 0; i < 4; ++i) s_colours[i] = (word & ~0x10001u) | kMarks[i];
    }
    return s_colours;
}

void GR_3D_Projection_Ortho(float x, float y, float w, float h, float angle)
{
    const float eye[3] = {x + w / 2.0f, y + h / 2.0f, -16000.0f};
    const float target[3] = {x + w / 2.0f, y + h / 2.0f, 0.0f};
    const float radians = -angle * 3.14159265358979323846f / 180.0f;
    const float up[3] = {std::sin(radians), std::cos(radians), 0.0f};
    qfMatrix view, projection;
    qfMatrix::LookAtLH(view, eye, target, up);
    qfMatrix::OrthoLH(projection, w, -(h * float(g_RenderTargetActive)), 1.0f, 32000.0f);
    Graphics::SetMatrix(eMatrix_View, view.m);
    Graphics::SetMatrix(eMatrix_Projection, projection.m);
    g_ProjIsOrtho = 1;
    g_ProjNear = 1.0f;
    g_ProjFar = 32000.0f;
}
