// Immediate drawing of vector shapes as triangle lists of 16-byte vertices.
#include "draw/vector_draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "draw/transforms.h"
#include "draw/vector_data.h"
#include "gfx/vertex_batch.h"

namespace {

struct Vertex16 {
    float x, y, z;
    uint32_t colour;
};
static_assert(sizeof(Vertex16) == 16);

constexpr int kTriangleList = 4;
constexpr size_t kMaxSubShapeVerts = 65536;

qfMatrix Translation(float x, float y)
{
    qfMatrix m = qfMatrix::Identity();
    m.m[12] = x;
    m.m[13] = y;
    return m;
}

qfMatrix Scale(float x, float y)
{
    qfMatrix m = qfMatrix::Identity();
    m.m[0] = x;
    m.m[5] = y;
    return m;
}

struct ColourTransform {
    int32_t mul[4];
    int32_t add[4];

    uint32_t Apply(uint32_t colour) const
    {
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i) {
            const int32_t k = int32_t((colour >> (8 * i)) & 0xFF);
            out |= uint32_t(std::clamp(add[i] + ((k * mul[i]) >> 8), 0, 255)) << (8 * i);
        }
        return out;
    }
};

// Appends triangles in allocations the batch can hold.
class Emitter {
public:
    void Push(const Vertex16& v)
    {
        m_pending.push_back(v);
        if (m_pending.size() == size_t(Graphics::GetMaxDynamicVertexCount() / 3 * 3)) Flush();
    }
    void Flush()
    {
        if (m_pending.empty()) return;
        auto* out = static_cast<Vertex16*>(Graphics::AllocVerts(kTriangleList, nullptr, 16, int(m_pending.size())));
        std::copy(m_pending.begin(), m_pending.end(), out);
        m_pending.clear();
    }
    ~Emitter() { Flush(); }

private:
    std::vector<Vertex16> m_pending;
};

// Positions of one sub-shape's vertices and, with a fringe, their pushed-out points.
void Transform(const std::vector<float>& xy, const std::vector<float>& offsets, const qfMatrix& m, const qfMatrix& s,
               bool fringe, std::vector<float>* out, std::vector<float>* outer)
{
    const float* a = m.m;
    const size_t n = std::min(xy.size() / 2, kMaxSubShapeVerts);
    out->resize(n * 2);
    for (size_t i = 0; i < n; ++i) {
        const float x = xy[2 * i], y = xy[2 * i + 1];
        (*out)[2 * i] = x * a[0] + y * a[4] + a[12];
        (*out)[2 * i + 1] = x * a[1] + y * a[5] + a[13];
    }
    outer->clear();
    if (!fringe) return;
    outer->resize(n * 2);
    for (size_t i = 0; i < n && 2 * i + 1 < offsets.size(); ++i) {
        const float dx = offsets[2 * i], dy = offsets[2 * i + 1];
        (*outer)[2 * i] = (*out)[2 * i] + dx * s.m[0] + dy * s.m[4];
        (*outer)[2 * i + 1] = (*out)[2 * i + 1] + dx * s.m[1] + dy * s.m[5];
    }
}

void Emit(Emitter& e, const std::vector<float>& p, const std::vector<float>& outer, const std::vector<uint16_t>& tris,
          const std::vector<uint16_t>& edges, const std::vector<uint32_t>& colours, float z)
{
    auto vertex = [&](const std::vector<float>& from, size_t i, bool faded) {
        uint32_t c = colours[i < colours.size() ? i : 0];
        if (faded) c &= 0x00FFFFFFu;
        return Vertex16{from[2 * i], from[2 * i + 1], z, c};
    };
    const size_t n = p.size() / 2;
    if (!outer.empty())
        for (size_t k = 0; k + 1 < edges.size(); k += 2) {
            const size_t a = edges[k], b = edges[k + 1];
            if (a >= n || b >= n) continue;
            e.Push(vertex(p, a, false));
            e.Push(vertex(p, b, false));
            e.Push(vertex(outer, a, true));
            e.Push(vertex(outer, a, true));
            e.Push(vertex(p, b, false));
            e.Push(vertex(outer, b, true));
        }
    for (size_t k = 0; k + 2 < tris.size(); k += 3) {
        if (tris[k] >= n || tris[k + 1] >= n || tris[k + 2] >= n) continue;
        for (size_t j = 0; j < 3; ++j) e.Push(vertex(p, tris[k + j], false));
    }
}

}  // namespace

qfMatrix VectorFrameMatrix(float xorig, float yorig, float x, float y, float xscale, float yscale, float angle)
{
    qfMatrix rotation;
    qfMatrix::SetZRotation(rotation, angle * float(M_PI / 180.0));
    qfMatrix m = qfMatrix::Multiply(Translation(-xorig, -yorig), Scale(xscale, yscale));
    m = qfMatrix::Multiply(m, rotation);
    return qfMatrix::Multiply(m, Translation(x, y));
}

uint32_t VectorDrawColour(uint32_t colour, float alpha)
{
    const int a = std::clamp(int(alpha * 255.0f), 0, 255);
    return uint32_t(a) << 24 | (colour & 0xFFFFFFu);
}

void DrawVectorShape(const Vector_Shape& shape, const qfMatrix& matrix, float pixelSize, bool antialias,
                     uint32_t drawColour, const int32_t* colourMultiply, const int32_t* colourAdd)
{
    ColourTransform t{{256, 256, 256, 256}, {0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        if (colourMultiply != nullptr) t.mul[i] = colourMultiply[i];
        if (colourAdd != nullptr) t.add[i] = colourAdd[i];
        t.mul[i] = (t.mul[i] * int32_t(((drawColour >> (8 * i)) & 0xFF) + 1)) >> 8;
    }
    const qfMatrix s = qfMatrix::Multiply(Scale(pixelSize, pixelSize), matrix);
    const float z = GR_Depth;
    Emitter e;
    std::vector<float> p, outer;
    std::vector<uint32_t> colours;
    for (const Vector_StyleGroup& g : shape.groups)
        for (const Vector_SubShape& sub : g.subShapes) {
            if (sub.fillStyle >= 0 && !sub.fillTris.empty()) {
                if (sub.fillVerts.size() / 2 > kMaxSubShapeVerts) {
                    dbg_csol->Output("SWF/Vector subshape has too many verts!!\n");
                    continue;
                }
                const Vector_FillStyle* f =
                    size_t(sub.fillStyle) < g.fillStyles.size() ? &g.fillStyles[size_t(sub.fillStyle)] : nullptr;
                const bool coloured = f != nullptr && (f->kind == VECTOR_FILL_SOLID ||
                                                       (f->kind == VECTOR_FILL_GRADIENT && !sub.fillColours.empty()));
                if (coloured) {
                    const bool fringe = antialias && !sub.fillEdges.empty() && !sub.fillOffsets.empty();
                    Transform(sub.fillVerts, sub.fillOffsets, matrix, s, fringe, &p, &outer);
                    colours.clear();
                    if (f->kind == VECTOR_FILL_SOLID) colours.push_back(t.Apply(f->colour));
                    else
                        for (uint32_t c : sub.fillColours) colours.push_back(t.Apply(c));
                    Emit(e, p, outer, sub.fillTris, fringe ? sub.fillEdges : std::vector<uint16_t>{}, colours, z);
                }
            }
            if (sub.lineStyle >= 0 && !sub.lineTris.empty() && size_t(sub.lineStyle) < g.lineColours.size()) {
                const bool fringe = antialias && !sub.lineEdges.empty() && !sub.lineOffsets.empty();
                Transform(sub.lineVerts, sub.lineOffsets, matrix, s, fringe, &p, &outer);
                colours.assign(1, t.Apply(g.lineColours[size_t(sub.lineStyle)]));
                Emit(e, p, outer, sub.lineTris, fringe ? sub.lineEdges : std::vector<uint16_t>{}, colours, z);
            }
        }
}
