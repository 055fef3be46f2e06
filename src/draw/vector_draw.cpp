// Vector shapes as triangle lists: immediate drawing into the batch (16-byte vertices,
// or 24-byte textured ones), and the cache's vertex buffers built in shape space.
#include "draw/vector_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "draw/transforms.h"
#include "draw/vector_cache.h"
#include "draw/vector_data.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/render_state.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"

namespace {

// The first 16 bytes (position and colour) are the whole of the smaller layout, so Sink writes
// either format by copying 16 or 24 bytes from the front of this struct. Reordering the fields, or
// putting u and v earlier, breaks the 16-byte vertices.
struct Vertex24 {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(Vertex24) == 24);

// Triangle and edge indices are 16-bit, so 65535 is the highest vertex they can address; vertices
// beyond 65536 could not be reached.
constexpr size_t kMaxSubShapeVerts = 65536;
constexpr uint32_t kRepeat = 0, kClamp = 1;

// Vectors are rows here, so translation sits in elements 12 and 13, and in Multiply(a, b) a is
// applied first.
qfMatrix Translation2d(float x, float y)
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

void Apply(const qfMatrix& m, float x, float y, float* ox, float* oy)
{
    *ox = x * m.m[0] + y * m.m[4] + m.m[12];
    *oy = x * m.m[1] + y * m.m[5] + m.m[13];
}

// Index 0 is the lowest byte of a 0xAABBGGRR colour (red) and index 3 the highest (alpha); 256 in
// mul stands for 1.
struct ColourTransform {
    int32_t mul[4];                               // merged with the draw colour
    int32_t add[4];

    // Works byte by byte: with mul 128 and add 10, a byte of 200 becomes (200 * 128 >> 8) + 10 =
    // 110. The clamp comes before the shift into place, so an overflowing channel cannot spill
    // into its neighbour.
    uint32_t Apply(uint32_t colour) const
    {
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i) {
            const int32_t k = int32_t((colour >> (8 * i)) & 0xFF);
            out |= uint32_t(std::clamp(add[i] + ((k * mul[i]) >> 8), 0, 255)) << (8 * i);
        }
        return out;
    }
    // A textured fill's one colour: the transform of white.
    uint32_t White() const
    {
        // Full intensity counts as 256 here, so mul alone is the product; mul 256 with add 0 gives
        // 256, which the clamp brings to 255.
        uint32_t out = 0;
        for (int i = 0; i < 4; ++i) out |= uint32_t(std::clamp(mul[i] + add[i], 0, 255)) << (8 * i);
        return out;
    }
};

// Where vertices go: the batch in allocations it can hold, or a buffer's bytes.
class Sink {
public:
    // With a byte vector, which must outlive the sink, each Push appends at once and m_pending
    // stays empty; without one, vertices queue up until a Flush, at the latest the destructor's.
    explicit Sink(std::vector<uint8_t>* bytes = nullptr) : m_bytes(bytes) {}
    ~Sink() { Flush(); }

    // The vertices that follow use this texture and layout.
    void Use(Texture* texture, bool uv)
    {
        // Flush applies one texture and one layout to the whole queue, so a change of either must
        // send the queue first. An unchanged pair returns early and lets consecutive sub-shapes
        // share an allocation.
        if (texture == m_texture && uv == m_uv) return;
        Flush();
        m_texture = texture;
        m_uv = uv;
    }
    void Push(const Vertex24& v)
    {
        if (m_bytes != nullptr) {
            const size_t at = m_bytes->size(), n = m_uv ? 24 : 16;
            m_bytes->resize(at + n);
            std::memcpy(m_bytes->data() + at, &v, n);
            return;
        }
        m_pending.push_back(v);
        // The queue is cut at the largest multiple of 6 that one allocation can hold, for example
        // 996 for a limit of 1000. Being a multiple of 3 as well, the cut never falls inside a
        // triangle.
        if (m_pending.size() == size_t(Graphics::GetMaxDynamicVertexCount() / 6 * 6)) Flush();
    }
    void Flush()
    {
        if (m_pending.empty()) return;
        const int size = m_uv ? 24 : 16;
        auto* out = static_cast<uint8_t*>(Graphics::AllocVerts(ePT_TriangleList, m_uv ? m_texture : nullptr, size,
                                                               int(m_pending.size())));
        // Queued vertices are 24 bytes apart even when 16 are wanted, so they are packed one at a
        // time rather than in a single copy.
        for (size_t i = 0; i < m_pending.size(); ++i) std::memcpy(out + i * size_t(size), &m_pending[i], size_t(size));
        m_pending.clear();
    }
    // Sampler addressing applies to the batch drawn after it: what is queued goes first.
    void Address(uint32_t mode)
    {
        // A byte buffer records no sampler state, so there is nothing to set while building one.
        if (m_bytes != nullptr) return;
        Flush();
        // Vertices already handed to the batch must be drawn under the old mode, hence the
        // Graphics::Flush before the change. When both axes already match, the batch is left
        // unbroken.
        if (g_States.GetSamplerState(0, eSS_AddressU) != mode || g_States.GetSamplerState(0, eSS_AddressV) != mode) {
            Graphics::Flush();
            g_States.SetSamplerState(0, eSS_AddressU, mode);
            g_States.SetSamplerState(0, eSS_AddressV, mode);
        }
    }

private:
    std::vector<uint8_t>* m_bytes;
    std::vector<Vertex24> m_pending;
    Texture* m_texture = nullptr;
    bool m_uv = false;
};

// One sub-shape's fill or outline, ready to emit: positions, fringe points, and per
// vertex a colour and texture coordinates.
struct Part {
    // An empty outer means no fringe, and EmitPart and MapUV test it that way. EmitShape reuses
    // one Part for all sub-shapes, so every field that the next EmitPart reads has to be set again
    // for each fill or outline.
    std::vector<float> p, outer;                  // x, y pairs
    std::vector<uint32_t> colours;                // one, or one per vertex
    std::vector<float> uv, outerUV;               // per vertex when textured
    bool perVertexUV = false;
    float u = 0.0f, v = 0.0f;                     // otherwise constant
};

// Positions under the matrix and, with a fringe, pushed out by the offsets under s.
void Place(const std::vector<float>& xy, const std::vector<float>& offsets, const qfMatrix& m, const qfMatrix& s,
           bool fringe, Part* part)
{
    // An odd trailing float is dropped. Fills over the limit are turned away before this call, but
    // outlines are not, so for them this cap is what bounds the count.
    const size_t n = std::min(xy.size() / 2, kMaxSubShapeVerts);
    part->p.resize(n * 2);
    for (size_t i = 0; i < n; ++i) Apply(m, xy[2 * i], xy[2 * i + 1], &part->p[2 * i], &part->p[2 * i + 1]);
    // Clearing drops the fringe of the previous sub-shape, which EmitPart would otherwise draw
    // again.
    part->outer.clear();
    if (!fringe) return;
    part->outer.resize(n * 2);
    // The second condition stops at the end of an offset list shorter than the vertex list.
    for (size_t i = 0; i < n && 2 * i + 1 < offsets.size(); ++i) {
        const float dx = offsets[2 * i], dy = offsets[2 * i + 1];
        // An offset is a direction, so only the linear part of s applies; the translation is
        // already contained in the placed position.
        part->outer[2 * i] = part->p[2 * i] + dx * s.m[0] + dy * s.m[4];
        part->outer[2 * i + 1] = part->p[2 * i + 1] + dx * s.m[1] + dy * s.m[5];
    }
}

// Texture coordinates: the shape-space position (a fringe point's pushed out by the
// pixel size) under the texture matrix.
void MapUV(const std::vector<float>& xy, const std::vector<float>& offsets, const qfMatrix& t, float pixelSize,
           Part* part)
{
    // Both the count and the presence of a fringe are taken from what Place left in the part, so
    // Place must run first with the same vertices.
    const size_t n = part->p.size() / 2;
    part->perVertexUV = true;
    part->uv.resize(n * 2);
    // Coordinates come from the shape-space position and not from the placed one, so the texture
    // moves, scales and turns with the shape.
    for (size_t i = 0; i < n; ++i) Apply(t, xy[2 * i], xy[2 * i + 1], &part->uv[2 * i], &part->uv[2 * i + 1]);
    part->outerUV.clear();
    if (part->outer.empty()) return;
    part->outerUV.resize(n * 2);
    // An offset times the pixel size is the same shape-space shift that Place applied through s,
    // so a fringe point samples the texture where it really lies.
    for (size_t i = 0; i < n && 2 * i + 1 < offsets.size(); ++i)
        Apply(t, xy[2 * i] + offsets[2 * i] * pixelSize, xy[2 * i + 1] + offsets[2 * i + 1] * pixelSize,
              &part->outerUV[2 * i], &part->outerUV[2 * i + 1]);
}

// Emits the fringe first and then the triangles. An edge or triangle with an index out of range is
// skipped whole, which keeps the output a multiple of three vertices.
void EmitPart(Sink& sink, const Part& part, const std::vector<uint16_t>& tris, const std::vector<uint16_t>& edges, float z)
{
    auto vertex = [&](size_t i, bool faded) {
        // A single colour serves every vertex, and a vertex beyond a short colour list takes the
        // first one; the list must therefore hold at least one.
        uint32_t c = part.colours[i < part.colours.size() ? i : 0];
        // Only alpha is cleared. Interpolation then fades the edge's own colour from full strength
        // at the shape to nothing at the outer point, without darkening it.
        if (faded) c &= 0x00FFFFFFu;
        const std::vector<float>& at = faded ? part.outer : part.p;
        Vertex24 v{at[2 * i], at[2 * i + 1], z, c, part.u, part.v};
        if (part.perVertexUV) {
            const std::vector<float>& uv = faded ? part.outerUV : part.uv;
            v.u = uv[2 * i];
            v.v = uv[2 * i + 1];
        }
        return v;
    };
    const size_t n = part.p.size() / 2;
    if (!part.outer.empty())
        for (size_t k = 0; k + 1 < edges.size(); k += 2) {
            // Each edge becomes a quad of two triangles: inner a, inner b, outer a, then outer a,
            // inner b, outer b.
            const size_t a = edges[k], b = edges[k + 1];
            if (a >= n || b >= n) continue;
            sink.Push(vertex(a, false));
            sink.Push(vertex(b, false));
            sink.Push(vertex(a, true));
            sink.Push(vertex(a, true));
            sink.Push(vertex(b, false));
            sink.Push(vertex(b, true));
        }
    for (size_t k = 0; k + 2 < tris.size(); k += 3) {
        if (tris[k] >= n || tris[k + 1] >= n || tris[k + 2] >= n) continue;
        for (size_t j = 0; j < 3; ++j) sink.Push(vertex(tris[k + j], false));
    }
}

// A non-null result has a texture and a positive size, which lets callers divide by the width and
// height without testing them again.
const RTexture* PageTexture(int32_t id)
{
    const RTexture* t = GR_Texture_Get(id);
    return t != nullptr && t->pTexture != nullptr && t->textureWidth > 0 && t->textureHeight > 0 ? t : nullptr;
}

// Null for a missing source or an index out of range; the list itself may hold null too, so
// callers test the result.
const QFTPageEntry* EntryAt(const VectorDrawSource* source, int32_t index)
{
    if (source == nullptr || source->entries == nullptr || index < 0 || size_t(index) >= source->entries->size())
        return nullptr;
    return (*source->entries)[size_t(index)];
}

// The texture, its matrix and its addressing of a gradient without vertex colours or a
// bitmap fill; false when the fill has nothing to draw with.
bool TexturedFill(const Vector_FillStyle& f, const VectorDrawSource* source, Texture** texture, qfMatrix* matrix,
                  uint32_t* address)
{
    // The sixteen floats are read in place as a matrix, which relies on qfMatrix being laid out as
    // exactly those floats.
    const qfMatrix& fill = *reinterpret_cast<const qfMatrix*>(f.matrix);
    const RTexture* t = nullptr;
    if (f.kind == VECTOR_FILL_GRADIENT) {
        *address = kClamp;
        *matrix = qfMatrix::Multiply(fill, VectorGradientMatrix());
        // On a texture page, 0..1 is squeezed into the entry's rectangle. The width and height
        // less one keep the far end on the entry's last texel: an entry 256 wide at x 512 of a
        // 1024 page maps 1 to (512 + 255) / 1024.
        if (f.tpe >= 0) {
            const QFTPageEntry* e = EntryAt(source, f.tpe);
            if (e == nullptr || (t = PageTexture(e->tp)) == nullptr) return false;
            const float tw = float(t->textureWidth), th = float(t->textureHeight);
            *matrix = qfMatrix::Multiply(*matrix, Scale(float(e->w - 1) / tw, float(e->h - 1) / th));
            *matrix = qfMatrix::Multiply(*matrix, Translation2d(float(e->x) / tw, float(e->y) / th));
        } else if (f.textureId < 0 || (t = PageTexture(f.textureId)) == nullptr) {
            return false;
        }
    } else {
        *address = f.bitmapFillType == 0 || f.bitmapFillType == 2 ? kRepeat : kClamp;
        // Only bitmap fills need a source at all; a gradient with its own texture has already been
        // resolved without one.
        if (source == nullptr) return false;
        int32_t entry = -1, textureId = -1;
        if (source->swf == nullptr) {
            // A vector sprite has no dictionary: its bitmap id names one of its own page
            // entries, as a gradient's entry index does.
            entry = f.bitmapId;
        } else {
            if (f.dictionaryIndex < 0 || size_t(f.dictionaryIndex) >= source->swf->items.size()) return false;
            const SWF_DictionaryItem& item = source->swf->items[size_t(f.dictionaryIndex)];
            if (item.kind != SWF_ITEM_BITMAP) return false;
            // A page entry takes precedence; the item's own texture is used only when the entry
            // index is negative.
            entry = item.bitmap.tpe;
            textureId = item.bitmap.textureId;
        }
        if (entry >= 0) {
            const QFTPageEntry* e = EntryAt(source, entry);
            if (e == nullptr || e->originalWidth <= 0 || e->originalHeight <= 0 || (t = PageTexture(e->tp)) == nullptr)
                return false;
            // The entry may be stored smaller than the original bitmap, while the fill matrix
            // yields original pixels. For a bitmap 200 wide stored as 100 at x 300, sx is 0.5, and
            // pixel 200 goes to (200 + 300 / 0.5) * 0.5 = 400, the entry's right edge.
            const float sx = float(e->w) / float(e->originalWidth), sy = float(e->h) / float(e->originalHeight);
            if (sx <= 0.0f || sy <= 0.0f) return false;
            *matrix = qfMatrix::Multiply(fill, Translation2d(float(e->x) / sx, float(e->y) / sy));
            *matrix = qfMatrix::Multiply(*matrix, Scale(sx / float(t->textureWidth), sy / float(t->textureHeight)));
        } else {
            // The texture is the whole bitmap here, so dividing by its size is enough, and
            // coordinates past 1 are left to the addressing mode.
            if (textureId < 0 || (t = PageTexture(textureId)) == nullptr) return false;
            *matrix = qfMatrix::Multiply(fill, Scale(1.0f / float(t->textureWidth), 1.0f / float(t->textureHeight)));
        }
    }
    *texture = t->pTexture;
    return true;
}

// The vertices of every drawable sub-shape into the sink. Space is the matrix to the
// drawn space (identity for a cached buffer); textured fills are left out when
// `textures` is false.
void EmitShape(Sink& sink, const Vector_Shape& shape, const qfMatrix& matrix, float pixelSize, bool antialias,
               const ColourTransform& t, const VectorDrawSource* source, bool textures, float z)
{
    // With a page texture, plain coloured fills and outlines also use the 24-byte layout, all
    // their vertices sharing the one coordinate u, v.
    const bool withUV = source != nullptr && source->withUV && source->pageTexture != nullptr;
    Texture* page = withUV ? source->pageTexture : nullptr;
    const float u = withUV ? source->u : 0.0f, v = withUV ? source->v : 0.0f;
    // Turns one-unit offsets into one-pixel ones: with a pixel size of 0.5 and a matrix that
    // scales by 2, an offset of 1 moves the point 1 unit in the drawn space.
    const qfMatrix s = qfMatrix::Multiply(Scale(pixelSize, pixelSize), matrix);
    Part part;
    for (const Vector_StyleGroup& g : shape.groups)
        for (const Vector_SubShape& sub : g.subShapes) {
            if (sub.fillStyle >= 0 && !sub.fillTris.empty()) {
                if (sub.fillVerts.size() / 2 > kMaxSubShapeVerts) {
                    dbg_csol->Output("SWF/Vector subshape has too many verts!!");
                    // This skips the sub-shape's outline along with its fill.
                    continue;
                }
                // The offsets are checked whenever they are present, fringe edges or not.
                const bool offsets = antialias && !sub.fillOffsets.empty();
                if (offsets && sub.fillOffsets.size() / 2 > kMaxSubShapeVerts) {
                    dbg_csol->Output("SWF/Vector subshape has too many aa verts!!");
                    continue;
                }
                const bool fringe = offsets && !sub.fillEdges.empty();
                // A style index past the end gives null, which draws no fill but still lets the
                // outline through.
                const Vector_FillStyle* f =
                    size_t(sub.fillStyle) < g.fillStyles.size() ? &g.fillStyles[size_t(sub.fillStyle)] : nullptr;
                // A gradient with vertex colours is drawn like a solid fill; without them it needs
                // a texture and goes the textured way.
                const bool coloured = f != nullptr && (f->kind == VECTOR_FILL_SOLID ||
                                                       (f->kind == VECTOR_FILL_GRADIENT && !sub.fillColours.empty()));
                const bool textured = f != nullptr && !coloured &&
                                      (f->kind == VECTOR_FILL_GRADIENT || f->kind == VECTOR_FILL_BITMAP);
                const std::vector<uint16_t> none;
                if (coloured) {
                    Place(sub.fillVerts, sub.fillOffsets, matrix, s, fringe, &part);
                    part.colours.clear();
                    if (f->kind == VECTOR_FILL_SOLID) part.colours.push_back(t.Apply(f->colour));
                    else
                        for (uint32_t c : sub.fillColours) part.colours.push_back(t.Apply(c));
                    part.perVertexUV = false;
                    part.u = u;
                    part.v = v;
                    sink.Use(page, withUV);
                    EmitPart(sink, part, sub.fillTris, fringe ? sub.fillEdges : none, z);
                } else if (textured && textures) {
                    Texture* texture = nullptr;
                    qfMatrix texMatrix;
                    uint32_t address = kClamp;
                    if (TexturedFill(*f, source, &texture, &texMatrix, &address)) {
                        Place(sub.fillVerts, sub.fillOffsets, matrix, s, fringe, &part);
                        MapUV(sub.fillVerts, sub.fillOffsets, texMatrix, pixelSize, &part);
                        part.colours.assign(1, t.White());
                        // Address and Use both come before EmitPart, because vertices take the
                        // texture, layout and addressing in force when they are sent.
                        sink.Address(address);
                        sink.Use(texture, true);
                        EmitPart(sink, part, sub.fillTris, fringe ? sub.fillEdges : none, z);
                    }
                }
            }
            // The outline follows its own fill in the list, so it is drawn over it.
            if (sub.lineStyle >= 0 && !sub.lineTris.empty() && size_t(sub.lineStyle) < g.lineColours.size()) {
                const bool fringe = antialias && !sub.lineEdges.empty() && !sub.lineOffsets.empty();
                Place(sub.lineVerts, sub.lineOffsets, matrix, s, fringe, &part);
                part.colours.assign(1, t.Apply(g.lineColours[size_t(sub.lineStyle)]));
                part.perVertexUV = false;
                part.u = u;
                part.v = v;
                sink.Use(page, withUV);
                EmitPart(sink, part, sub.lineTris, fringe ? sub.lineEdges : std::vector<uint16_t>{}, z);
            }
        }
}

// Folds the draw colour into the multipliers and leaves the additions unscaled. A byte counts as
// itself plus one, so 255 leaves mul as it is, and 127 turns 256 into 256 * 128 >> 8 = 128, one
// half.
ColourTransform Merge(uint32_t drawColour, const int32_t* colourMultiply, const int32_t* colourAdd)
{
    ColourTransform t{{256, 256, 256, 256}, {0, 0, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        if (colourMultiply != nullptr) t.mul[i] = colourMultiply[i];
        if (colourAdd != nullptr) t.add[i] = colourAdd[i];
        t.mul[i] = (t.mul[i] * int32_t(((drawColour >> (8 * i)) & 0xFF) + 1)) >> 8;
    }
    return t;
}

// The shape from the cache: its buffer for this transform and pixel size, built when
// missing, drawn with the matrix as the world's first step. False when the cache
// cannot make room.
bool DrawCached(const Vector_Shape& shape, const qfMatrix& matrix, float pixelSize, bool antialias,
                const ColourTransform& t, const VectorDrawSource* source)
{
    // This must stay the same test as in EmitShape, since it decides both the layout built and the
    // vertex size drawn.
    const bool withUV = source != nullptr && source->withUV && source->pageTexture != nullptr;
    // Colours are baked into the vertices, so the merged transform is part of the key: the same
    // shape drawn with another alpha needs another buffer.
    VectorShapeCacheGroup* group =
        FindOrAddVectorShapeGroup(shape, VectorShapeCacheGroupKey::Make(t.mul, t.add, withUV));
    // Without a fringe the vertices do not depend on the pixel size, so such buffers are all filed
    // under 0.
    const float size = antialias ? pixelSize : 0.0f;
    VectorShapeCacheEntry* entry = group->FindMatchingEntry(size, 1.25f, true);
    if (entry == nullptr) {
        const int32_t vertexSize = withUV ? 24 : 16;
        // Widened to 64 bits before multiplying, so a large vertex count times 24 cannot overflow.
        // 300 vertices of 16 bytes make 4800.
        const int64_t bytes = int64_t(antialias ? shape.numVertsWithFringe : shape.numTriVerts) * vertexSize;
        // True, because there is nothing left to do; false would send the caller on to immediate
        // drawing.
        if (bytes <= 0) return true;              // nothing drawable
        // The per-entry charge counts in both the test and the request. If room cannot be made,
        // DrawVectorShape draws the shape immediately instead.
        if (g_VectorShapeLRUCurrSize + bytes + kVectorShapeEntryCharge > g_VectorShapeLRUSizeLimit &&
            !FreeSpaceFromVectorShapeLRU(bytes + kVectorShapeEntryCharge, group, true, -1, -1))
            return false;
        int32_t count = 0;
        // Built at depth 0 and moved to the drawing depth by the world step below: an
        // entry serves every later draw, whatever depth that draw is at.
        VertexBuffer* buffer = ConstructVectorShapeVB(shape, size, antialias, withUV, t.mul, t.add,
                                                      withUV ? source->u : 0.0f, withUV ? source->v : 0.0f, &count,
                                                      0.0f);
        if (buffer == nullptr) return false;
        entry = AddVectorShapeCacheEntry(group, size, count, vertexSize, buffer);
        if (entry == nullptr) {
            // Until an entry has been made for it the buffer still belongs to this function.
            delete buffer;
            return false;
        }
    } else {
        TouchVectorShapeCacheEntry(entry);
    }
    qfMatrix world;
    Graphics::GetMatrix(eMatrix_World, world.m);
    // What a z of GR_Depth in every vertex gives through the matrix.
    qfMatrix atDepth = matrix;
    // The buffer holds z 0, so the depth times the matrix's third row is added to its translation
    // row. With a depth of 10 and m[10] of 1, m[14] grows by 10.
    for (int i = 0; i < 4; ++i) atDepth.m[12 + i] += GR_Depth * matrix.m[8 + i];
    const qfMatrix drawn = qfMatrix::Multiply(atDepth, world);
    // Vertices queued earlier belong to the old world matrix and must be drawn before it is
    // replaced; that matrix is put back after the draw.
    Graphics::Flush();
    Graphics::SetMatrix(eMatrix_World, drawn.m);
    Graphics::DrawArrayFromVB(ePT_TriangleList, entry->vertexCount, 0, withUV ? 24 : 16,
                              withUV ? source->pageTexture : nullptr, entry->buffer);
    Graphics::SetMatrix(eMatrix_World, world.m);
    return true;
}

}  // namespace

// Moves the origin to zero, scales, rotates, then moves to x, y. With origin (10, 0), scale 2, no
// rotation and position (100, 50), the point (15, 0) lands on (110, 50).
qfMatrix VectorFrameMatrix(float xorig, float yorig, float x, float y, float xscale, float yscale, float angle)
{
    qfMatrix rotation;
    qfMatrix::SetZRotation(rotation, angle * float(M_PI / 180.0));
    qfMatrix m = qfMatrix::Multiply(Translation2d(-xorig, -yorig), Scale(xscale, yscale));
    m = qfMatrix::Multiply(m, rotation);
    return qfMatrix::Multiply(m, Translation2d(x, y));
}

// Shape coordinates are twips but the origin is in pixels, so it is converted first: an origin of
// 10 is 200 twips. A point at 300 twips with scale 2 and x 100 ends at 100 + 100 * 0.05 * 2 = 110.
qfMatrix SWFFrameMatrix(float xorig, float yorig, float x, float y, float xscale, float yscale, float angle)
{
    qfMatrix rotation;
    qfMatrix::SetZRotation(rotation, angle * float(M_PI / 180.0));
    qfMatrix m = qfMatrix::Multiply(Translation2d(-xorig / g_SWF_twipscale, -yorig / g_SWF_twipscale),
                                    Scale(g_SWF_twipscale * xscale, g_SWF_twipscale * yscale));
    m = qfMatrix::Multiply(m, rotation);
    return qfMatrix::Multiply(m, Translation2d(x, y));
}

// Maps gradient space, -16384 to 16384, onto 0 to 1: 16384 / 32768 + 0.5 = 1.
qfMatrix VectorGradientMatrix()
{
    return qfMatrix::Multiply(Scale(1.0f / 32768.0f, 1.0f / 32768.0f), Translation2d(0.5f, 0.5f));
}

// Replaces the colour's top byte, ignoring what it held. The fraction is cut off, so an alpha of
// 0.5 gives 127.
uint32_t VectorDrawColour(uint32_t colour, float alpha)
{
    const int a = std::clamp(int(alpha * 255.0f), 0, 255);
    return uint32_t(a) << 24 | (colour & 0xFFFFFFu);
}

// Finds how much shape space one screen pixel covers by projecting the origin and one unit step
// along each axis. If a step covers 4 pixels the result is 0.25, before extraScale.
float VectorPixelSize(const qfMatrix& m, float extraScale)
{
    const qfMatrix w = qfMatrix::Multiply(m, *reinterpret_cast<const qfMatrix*>(Graphics::GetMatrixPtr(eMatrix_WorldViewProjection)));
    auto project = [&](float x, float y, float out[2]) {
        const float* a = w.m;
        const float z = GR_Depth;
        const float px = x * a[0] + y * a[4] + z * a[8] + a[12], py = x * a[1] + y * a[5] + z * a[9] + a[13];
        const float pw = x * a[3] + y * a[7] + z * a[11] + a[15];
        out[0] = pw != 0.0f ? px / pw * float(g_ViewPortW) : 0.0f;
        out[1] = pw != 0.0f ? py / pw * float(g_ViewPortH) : 0.0f;
    };
    float o[2], ux[2], uy[2];
    project(0, 0, o);
    project(1, 0, ux);
    project(0, 1, uy);
    // Clip space spans 2 across the viewport, hence the half. The more stretched axis wins, so
    // under uneven scaling the fringe is about one pixel along that axis and thinner along the
    // other.
    const float d = 0.5f * std::max(std::hypot(ux[0] - o[0], ux[1] - o[1]), std::hypot(uy[0] - o[0], uy[1] - o[1]));
    // A shape collapsed to a point gives no distance; 1 is used then instead of dividing by zero.
    return (d > 0.0f ? 1.0f / d : 1.0f) * extraScale;
}

void DrawVectorShape(const Vector_Shape& shape, const qfMatrix& matrix, float pixelSize, bool antialias,
                     uint32_t drawColour, const int32_t* colourMultiply, const int32_t* colourAdd,
                     const VectorDrawSource* source)
{
    const ColourTransform t = Merge(drawColour, colourMultiply, colourAdd);
    // Textured shapes bypass the cache because its buffers are built without textured fills, which
    // would be missing. A limit below 1 turns caching off.
    if (g_VectorShapeLRUSizeLimit >= 1 && !shape.textured && DrawCached(shape, matrix, pixelSize, antialias, t, source))
        return;
    // The sink's destructor sends the last queued vertices on return.
    Sink sink;
    EmitShape(sink, shape, matrix, pixelSize, antialias, t, source, true, GR_Depth);
}

// Expects mul already merged with the draw colour. The caller owns the returned buffer; null means
// no vertices or a failed Init.
VertexBuffer* ConstructVectorShapeVB(const Vector_Shape& shape, float pixelSize, bool antialias, bool withUV,
                                     const int32_t mul[4], const int32_t add[4], float u, float v, int32_t* count,
                                     float z)
{
    ColourTransform t;
    std::copy(mul, mul + 4, t.mul);
    std::copy(add, add + 4, t.add);
    std::vector<uint8_t> bytes;
    {
        Sink sink(&bytes);
        // The page texture only decides the layout here: a stand-in pointer keeps withUV.
        VectorDrawSource source;
        source.withUV = withUV;
        // EmitShape tests this pointer for null and the sink compares it; writing to bytes never
        // reads through it.
        source.pageTexture = withUV ? reinterpret_cast<Texture*>(&source) : nullptr;
        source.u = u;
        source.v = v;
        // The identity matrix leaves vertices in shape space, so one buffer can serve any
        // placement through the world matrix.
        EmitShape(sink, shape, qfMatrix::Identity(), pixelSize, antialias, t, &source, false, z);
    }
    const int32_t size = withUV ? 24 : 16;
    *count = int32_t(bytes.size() / size_t(size));
    if (*count == 0) return nullptr;
    auto* buffer = new VertexBuffer;
    if (!buffer->Init(size, *count, 0)) {
        delete buffer;
        return nullptr;
    }
    buffer->UpdateFromBuffer(bytes.data(), int(bytes.size()));
    return buffer;
}
