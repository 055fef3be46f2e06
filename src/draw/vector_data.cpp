// The vector block of the sprite chunk read into shapes, with their vertex counts,
// gradient sampling and run-length collision masks.
#include "draw/vector_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "draw/sprite.h"

namespace {

// A cursor over the block that refuses to read past its end.
class Reader {
public:
    // Borrows the data and the message string; both must outlive the reader. The message pointer
    // may be null.
    Reader(const uint8_t* data, size_t size, std::string* why) : m_data(data), m_size(size), m_why(why) {}

    bool Fail(const std::string& reason)
    {
        // Only the first failure writes the message, so a caller that fails again on the way out
        // does not hide the real cause. The result is false so that callers can return it
        // directly.
        if (m_ok && m_why != nullptr) *m_why = reason + " at byte " + std::to_string(m_at);
        m_ok = false;
        return false;
    }
    bool ok() const { return m_ok; }
    size_t Left() const { return m_ok ? m_size - m_at : 0; }

    uint32_t U32()
    {
        // After a failure each read gives 0 without moving. Callers can thus read a run of fields
        // and check ok() once, but must do so before trusting a zero.
        if (!m_ok) return 0;
        // The position does not pass the size, so the subtraction cannot wrap.
        if (m_size - m_at < 4) {
            Fail("the vector data ends early");
            return 0;
        }
        uint32_t v;
        // Copied because the position need not be aligned for a 32-bit load.
        std::memcpy(&v, m_data + m_at, 4);
        m_at += 4;
        return v;
    }
    int32_t S32() { return int32_t(U32()); }
    // Up to `n` bytes (padded to words in the data) as the blocks the lengths ask for.
    bool Blocks(const int32_t* lengths, int count, std::vector<uint8_t>** out)
    {
        uint64_t total = 0;
        // A negative length counts as an empty block, and the sum is kept in 64 bits so that large
        // lengths cannot wrap.
        for (int i = 0; i < count; ++i) total += uint64_t(std::max(lengths[i], 0));
        const uint64_t padded = (total + 3) & ~uint64_t(3);
        if (!m_ok) return false;
        if (padded > Left()) return Fail("a bitmap longer than the data");
        for (int i = 0; i < count; ++i) {
            const size_t n = size_t(std::max(lengths[i], 0));
            out[i]->assign(m_data + m_at, m_data + m_at + n);
            m_at += n;
        }
        // Padding follows the blocks as a whole, not each one: lengths 5, 0 and 2 make 7 bytes,
        // and one more is skipped to reach 8.
        m_at += size_t(padded - total);
        return true;
    }
    float F32()
    {
        const uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    void Skip(size_t words)
    {
        for (size_t i = 0; i < words && m_ok; ++i) U32();
    }
    // A count of items of `words` words each that the rest of the block can hold.
    bool Count(int32_t n, size_t words, const char* what)
    {
        if (!m_ok) return false;
        // Run before a vector is resized, so a damaged count cannot ask for far more memory than
        // the data could fill. 1000 pairs of words need 8000 bytes left.
        if (n < 0 || uint64_t(n) * words * 4 > Left()) return Fail(std::string("a count of ") + std::to_string(n) + " " + what + " that the data cannot hold");
        return true;
    }
    bool Bytes(size_t n, std::vector<uint8_t>* out, const char* what = "a mask")
    {
        if (!m_ok) return false;
        const size_t padded = (n + 3) & ~size_t(3);
        // The first test catches a length so large that rounding up wrapped round. A length of 5
        // takes 8 bytes from the data and returns 5.
        if (padded < n || padded > Left()) return Fail(std::string(what) + " longer than the data");
        out->assign(m_data + m_at, m_data + m_at + n);
        m_at += padded;
        return true;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    std::string* m_why;
    bool m_ok = true;
};

// How shapes are stored: vector blocks always in the full form; SWF streams by their
// data version, with bitmap fills resolved against the items read so far.
struct ShapeForm {
    bool swf = false;
    int32_t version = 0;
    const std::vector<SWF_DictionaryItem>* items = nullptr;

    bool GradientEntry() const { return !swf || version >= 8; }
    // Older SWF versions end the sub-shape header early: version 5 lacks the last two words, for
    // the outline fringe, and versions below it lack the fill fringe as well.
    int HeaderWords() const { return !swf || version >= 6 ? 13 : version == 5 ? 11 : 9; }
};

void ReadMatrix(Reader& r, float* m)
{
    std::fill(m, m + 16, 0.0f);
    // Reads inside braces run from left to right, which keeps the values in file order; function
    // arguments would not promise that.
    const float p[6] = {r.F32(), r.F32(), r.F32(), r.F32(), r.F32(), r.F32()};
    // The first three values are the x row and the next three the y row, each ending in its
    // translation. The rest stays identity. Callers skip the three further words of the stored
    // matrix.
    m[0] = p[0];
    m[4] = p[1];
    m[12] = p[2];
    m[1] = p[3];
    m[5] = p[4];
    m[13] = p[5];
    m[10] = m[15] = 1.0f;
}

bool ReadFloats(Reader& r, int32_t n, size_t per, std::vector<float>* out, const char* what)
{
    if (!r.Count(n, per, what)) return false;
    out->resize(size_t(n) * per);
    for (float& f : *out) f = r.F32();
    return r.ok();
}

// Indices into `limit` vertices, held as 16 bits: in a sub-shape of more vertices
// than that, an index past 65535 keeps its low 16 bits.
bool ReadIndices(Reader& r, int32_t n, size_t per, int32_t limit, std::vector<uint16_t>* out, const char* what)
{
    if (!r.Count(n, per, what)) return false;
    out->resize(size_t(n) * per);
    for (uint16_t& index : *out) {
        const uint32_t v = r.U32();
        // The unsigned comparison also rejects negative indices. With no vertices, no index
        // passes.
        if (v >= uint32_t(limit)) return r.Fail(std::string("an index past the vertices in ") + what);
        index = uint16_t(v);
    }
    return r.ok();
}

bool ReadSubShape(Reader& r, const ShapeForm& form, Vector_SubShape* s)
{
    // Zeroed so that counts absent from a short header read as none.
    int32_t w[13] = {};
    for (int i = 0; i < form.HeaderWords(); ++i) w[i] = r.S32();
    if (!r.ok()) return false;
    s->w0 = w[0];
    s->fillStyle = w[1];
    s->lineStyle = w[2];
    const int32_t fillVerts = w[3], fillColours = w[4], pairs = w[5], fillTris = w[6], lineVerts = w[7],
                  lineTris = w[8], fillEdges = w[9], fillOffsets = w[10], lineEdges = w[11], lineOffsets = w[12];
    // A sub-shape of more than 65536 vertices is kept: drawing leaves out its fill with
    // a message and uses the first 65536 of its outline.
    if (fillColours != 0 && fillColours != fillVerts) return r.Fail("fill colours that are not one per vertex");
    if (fillOffsets != 0 && fillOffsets != fillVerts) return r.Fail("fill offsets that are not one per vertex");
    if (lineOffsets != 0 && lineOffsets != lineVerts) return r.Fail("outline offsets that are not one per vertex");
    if ((fillEdges > 0 && fillOffsets == 0) || (lineEdges > 0 && lineOffsets == 0))
        return r.Fail("fringe edges without offsets");
    // The arrays are read in their fixed file order. Vertices precede the indices into them, so a
    // negative vertex count has already failed before it serves as an index limit.
    if (!ReadFloats(r, fillVerts, 2, &s->fillVerts, "fill vertices")) return false;
    if (!r.Count(fillColours, 1, "fill colours")) return false;
    s->fillColours.resize(size_t(fillColours));
    for (uint32_t& c : s->fillColours) c = r.U32();
    if (!ReadIndices(r, pairs, 2, fillVerts, &s->pairs, "pairs")) return false;
    if (!ReadIndices(r, fillTris, 3, fillVerts, &s->fillTris, "fill triangles")) return false;
    if (!ReadFloats(r, lineVerts, 2, &s->lineVerts, "outline vertices")) return false;
    if (!ReadIndices(r, lineTris, 3, lineVerts, &s->lineTris, "outline triangles")) return false;
    if (!ReadIndices(r, fillEdges, 2, fillVerts, &s->fillEdges, "fill edges")) return false;
    if (!ReadFloats(r, fillOffsets, 2, &s->fillOffsets, "fill offsets")) return false;
    if (!ReadIndices(r, lineEdges, 2, lineVerts, &s->lineEdges, "outline edges")) return false;
    return ReadFloats(r, lineOffsets, 2, &s->lineOffsets, "outline offsets");
}

bool ReadFillStyle(Reader& r, const ShapeForm& form, Vector_FillStyle* f)
{
    const int32_t kind = r.S32();
    switch (kind) {
    case VECTOR_FILL_SOLID:
        f->kind = kind;
        f->colour = r.U32();
        break;
    case VECTOR_FILL_GRADIENT: {
        f->kind = kind;
        f->gradientType = r.S32();
        // Without a stored entry the field is -1.
        f->tpe = form.GradientEntry() ? r.S32() : -1;
        ReadMatrix(r, f->matrix);
        r.Skip(3);
        const int32_t n = r.S32();
        if (!r.Count(n, 2, "gradient stops")) return false;
        f->stops.resize(size_t(n));
        for (auto& [ratio, colour] : f->stops) {
            ratio = r.S32();
            colour = r.U32();
        }
        break;
    }
    case VECTOR_FILL_BITMAP:
        f->kind = kind;
        f->bitmapFillType = r.S32();
        f->bitmapId = r.S32();
        ReadMatrix(r, f->matrix);
        r.Skip(3);
        // Only items stored earlier in the stream are in the list at this point, and the first
        // with a matching id wins. Vector blocks pass no list, so the index keeps its initial
        // value.
        if (form.items != nullptr)
            for (size_t i = 0; i < form.items->size(); ++i)
                if ((*form.items)[i].id == f->bitmapId) {
                    f->dictionaryIndex = int32_t(i);
                    break;
                }
        break;
    default:
        // Nothing beyond the kind word is consumed, so reading goes on directly after it.
        f->kind = 0;                              // draws nothing
        break;
    }
    return r.ok();
}

bool ReadShape(Reader& r, const ShapeForm& form, Vector_Shape* shape)
{
    // Vector blocks have one extra word ahead of the bounds that SWF shapes lack.
    if (!form.swf) r.Skip(1);
    shape->minX = r.F32();
    shape->maxX = r.F32();
    shape->minY = r.F32();
    shape->maxY = r.F32();
    const int32_t groups = r.S32();
    if (!r.Count(groups, 3, "style groups")) return false;
    shape->groups.resize(size_t(groups));
    for (Vector_StyleGroup& g : shape->groups) {
        const int32_t fills = r.S32(), lines = r.S32(), subs = r.S32();
        // Each count is tested against the smallest size of its items: one word for a style, a
        // bare header for a sub-shape.
        if (!r.Count(fills, 1, "fill styles") || !r.Count(lines, 1, "outline styles") || !r.Count(subs, size_t(form.HeaderWords()), "sub-shapes"))
            return false;
        g.fillStyles.resize(size_t(fills));
        for (Vector_FillStyle& f : g.fillStyles)
            if (!ReadFillStyle(r, form, &f)) return false;
        g.lineColours.resize(size_t(lines));
        for (uint32_t& c : g.lineColours) c = r.U32();
        g.subShapes.resize(size_t(subs));
        for (Vector_SubShape& s : g.subShapes) {
            if (!ReadSubShape(r, form, &s)) return false;
            // A style index past the group's styles would be read when drawn.
            if (s.fillStyle >= fills || s.lineStyle >= lines) return r.Fail("a style index past the group's styles");
        }
    }
    // Needs the complete groups, since the totals depend on both the sub-shapes and the kinds of
    // their fills.
    CSprite::CalculateVectorShapeNumVerts(shape);
    return r.ok();
}

bool ReadMasks(Reader& r, int32_t masks, std::vector<std::vector<uint8_t>>* out)
{
    if (!r.Count(masks, 1, "masks")) return false;
    out->resize(size_t(masks));
    for (auto& runs : *out) {
        const int32_t length = r.S32();
        // A mask that is too long has already recorded its own reason; this message shows only for
        // a negative length.
        if (!r.ok() || length < 0 || !r.Bytes(size_t(length), &runs)) return r.Fail("a damaged mask");
    }
    return true;
}

}  // namespace

bool ParseVectorData(const uint8_t* data, size_t size, int32_t version, VectorSpriteData* out, std::string* why)
{
    *out = VectorSpriteData{};
    if (data == nullptr) {
        if (why != nullptr) *why = "no vector data";
        return false;
    }
    Reader r(data, size, why);
    int32_t shapes = 1;
    // Blocks below version 4 have no frame table: they hold one shape, used by the single frame.
    if (version < 4) {
        out->frames = {0};
    } else {
        const int32_t frames = r.S32();
        if (!r.Count(frames, 1, "frames")) return false;
        out->frames.resize(size_t(frames));
        for (int32_t& f : out->frames) f = r.S32();
        shapes = r.S32();
    }
    // Six words is the least a shape takes: the leading word, four bounds and the group count.
    if (!r.Count(shapes, 6, "shapes")) return false;
    // Checked before the shapes are read, so a frame number from an accepted block can index the
    // shapes directly.
    for (int32_t f : out->frames)
        if (f < 0 || f >= shapes) return r.Fail("a frame naming no shape");
    out->shapes.resize(size_t(shapes));
    for (Vector_Shape& s : out->shapes)
        if (!ReadShape(r, ShapeForm{}, &s)) return false;
    const int32_t masks = r.S32();
    // A failed read also gives 0, which would otherwise pass for a block without masks.
    if (!r.ok()) return false;
    // The mask size is stored only when there are masks, unlike in the SWF form.
    if (masks != 0) {
        out->maskWidth = r.S32();
        out->maskHeight = r.S32();
        if (!ReadMasks(r, masks, &out->maskRuns)) return false;
    }
    return r.ok();
}

bool ParseSWFData(const uint8_t* data, size_t size, SWFSpriteData* out, std::string* why)
{
    *out = SWFSpriteData{};
    if (data == nullptr) {
        if (why != nullptr) *why = "no SWF data";
        return false;
    }
    Reader r(data, size, why);
    uint32_t tables = r.U32();
    // The top bit of the first word says that a version word follows; the low 31 bits are the
    // length of the tables. 0x80000010 means a version and then 16 bytes.
    if ((tables & 0x80000000u) != 0) {
        tables &= 0x7FFFFFFFu;
        out->version = r.S32();
    }
    if (!r.Bytes(tables, &out->jpegTables, "the JPEG tables")) return false;
    const int32_t items = r.S32();
    if (!r.Count(items, 2, "dictionary items")) return false;
    out->items.reserve(size_t(items));
    // Holds a pointer to the list itself, not to its elements, so shapes see the items added so
    // far even as it grows.
    const ShapeForm form{true, out->version, &out->items};
    for (int32_t i = 0; i < items; ++i) {
        SWF_DictionaryItem item;
        item.kind = r.S32();
        item.id = r.S32();
        if (item.kind == SWF_ITEM_SHAPE) {
            if (!ReadShape(r, form, &item.shape)) return false;
        } else if (item.kind == SWF_ITEM_BITMAP) {
            SWF_Bitmap& b = item.bitmap;
            // From version 8 a bitmap is just an entry number; before that its size and three data
            // blocks are embedded.
            if (out->version >= 8) {
                r.Skip(3);
                b.tpe = r.S32();
            } else {
                b.type = r.S32();
                b.width = r.S32();
                b.height = r.S32();
                const int32_t lengths[3] = {r.S32(), r.S32(), r.S32()};
                std::vector<uint8_t>* blocks[3] = {&b.data1, &b.data2, &b.data3};
                if (!r.Blocks(lengths, 3, blocks)) return false;
            }
        }
        // Items of other kinds keep only their kind and id; a read cut short is caught here before
        // the item is stored.
        if (!r.ok()) return false;
        out->items.push_back(std::move(item));
    }
    r.Skip(1);
    const int32_t frames = r.S32();
    out->minX = r.F32() * g_SWF_twipscale;
    out->maxX = r.F32() * g_SWF_twipscale;
    out->minY = r.F32() * g_SWF_twipscale;
    out->maxY = r.F32() * g_SWF_twipscale;
    // The mask count and size come before the frames, but the mask data comes after them, so the
    // count is held until the end.
    const int32_t masks = r.S32();
    out->maskWidth = r.S32();
    out->maskHeight = r.S32();
    // A frame takes at least five words: its object count and four bounds.
    if (!r.Count(frames, 5, "frames")) return false;
    out->frames.resize(size_t(frames));
    for (SWF_Frame& f : out->frames) {
        const int32_t objects = r.S32();
        for (float& b : f.bounds) b = r.F32() * g_SWF_twipscale;
        // An object has 25 words: four fields, four multipliers, four addends, four bounds and
        // nine for the matrix, of which six are kept.
        if (!r.Count(objects, 25, "timeline objects")) return false;
        f.objects.resize(size_t(objects));
        for (SWF_TimelineObject& o : f.objects) {
            o.present = r.S32();
            o.item = r.S32();
            o.depth = r.S32();
            o.clipDepth = r.S32();
            for (int32_t& m : o.mul) m = r.S32();
            for (int32_t& a : o.add) a = r.S32();
            for (float& b : o.bounds) b = r.F32() * g_SWF_twipscale;
            // Unlike the bounds, the matrix is stored as read, without the twip scale.
            ReadMatrix(r, o.matrix);
            r.Skip(3);
        }
    }
    if (!r.ok()) return false;
    return ReadMasks(r, masks, &out->maskRuns);
}

bool CSprite::CalculateVectorShapeNumVerts(Vector_Shape* shape)
{
    if (shape == nullptr) return false;
    // Summed in 64 bits and capped when stored, so large shapes cannot overflow the totals.
    int64_t triangles = 0, edges = 0;
    bool textured = false;
    for (const Vector_StyleGroup& g : shape->groups)
        for (const Vector_SubShape& s : g.subShapes) {
            const int32_t fillTris = int32_t(s.fillTris.size() / 3);
            // A negative style means no fill. The size test matters for shapes that did not come
            // through the parser, which already rejects indices past the end.
            if (s.fillStyle >= 0 && fillTris != 0 && size_t(s.fillStyle) < g.fillStyles.size()) {
                const Vector_FillStyle& f = g.fillStyles[size_t(s.fillStyle)];
                // Fills of an unknown kind were set to 0 on reading and add no vertices.
                if (f.kind >= VECTOR_FILL_SOLID && f.kind <= VECTOR_FILL_BITMAP) {
                    triangles += fillTris;
                    edges += int64_t(s.fillEdges.size() / 2);
                    // A gradient with a colour per vertex needs no texture; one without is drawn
                    // from its texels.
                    if (f.kind == VECTOR_FILL_BITMAP || (f.kind == VECTOR_FILL_GRADIENT && s.fillColours.empty()))
                        textured = true;
                }
            }
            if (s.lineStyle >= 0 && !s.lineTris.empty()) {
                triangles += int64_t(s.lineTris.size() / 3);
                edges += int64_t(s.lineEdges.size() / 2);
            }
        }
    shape->numTriVerts = int32_t(std::min<int64_t>(3 * triangles, INT32_MAX));
    // Each fringe edge becomes a quad of two triangles. Ten triangles and four edges give 30
    // vertices without fringe and 3 * (10 + 8) = 54 with it.
    shape->numVertsWithFringe = int32_t(std::min<int64_t>(3 * (triangles + 2 * edges), INT32_MAX));
    shape->textured = textured;
    return true;
}

uint32_t CSprite::SampleGradient(const Vector_GradientFillStyleData* gradient, int t)
{
    if (gradient == nullptr || gradient->stops.empty()) return 0;
    const auto& stops = gradient->stops;
    t = std::clamp(t, 0, 255);
    // Below the first stop its colour holds, as the last one's does past the end.
    if (stops.size() == 1 || t < stops[0].first) return stops[0].second;
    size_t next = 1;
    while (next < stops.size() && stops[next].first < t) ++next;
    if (next == stops.size()) return stops.back().second;
    const auto [r0, c0] = stops[next - 1];
    const auto [r1, c1] = stops[next];
    // The search leaves r0 <= t <= r1 whatever order the stops come in, so the share is
    // 0..256; ratios are any s32 from the file, so it is worked out in 64 bits, where the
    // difference and its product cannot overflow.
    const int64_t span = int64_t(r1) - int64_t(r0);
    // Two stops at the same ratio give a share of 0, the earlier colour, and avoid dividing by
    // zero. Between stops at 0 and 255, t = 128 gives 128 * 256 / 255 = 128, so a channel going
    // from 0 to 255 comes out as 127.
    const int f = span == 0 ? 0 : int((int64_t(t) - r0) * 256 / span);
    uint32_t out = 0;
    // All four bytes are blended alike, alpha included, so the channel order does not matter here.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = int((c0 >> shift) & 0xFF), b = int((c1 >> shift) & 0xFF);
        out |= uint32_t(a * (256 - f) / 256 + f * b / 256) << shift;
    }
    return out;
}

std::vector<uint32_t> GradientTexels(const Vector_FillStyle& gradient, int* width, int* height)
{
    std::vector<uint32_t> texels;
    *width = *height = 0;
    // Type 0 is a strip of 256 texels and type 1 a 64 by 64 square; for other types the result is
    // empty and the size 0 by 0.
    if (gradient.gradientType == 0) {
        *width = 256;
        *height = 1;
        for (int i = 0; i < 256; ++i) texels.push_back(CSprite::SampleGradient(&gradient, i));
    } else if (gradient.gradientType == 1) {
        *width = *height = 64;
        for (int i = 0; i < 64; ++i)
            for (int j = 0; j < 64; ++j) {
                // Distance from texel (31, 31): ten texels away gives 10 / 31 * 255, or 82, and 31
                // away reaches 255. The corners lie further out and are clamped to the last
                // sample.
                const double d = std::sqrt(double((j - 31) * (j - 31) + (i - 31) * (i - 31)));
                texels.push_back(CSprite::SampleGradient(&gradient, std::clamp(int(d / 31.0 * 255.0), 0, 255)));
            }
    }
    return texels;
}

bool GetValFromRLE(unsigned char** cursor, bool& value, int& run, unsigned char* end, int remaining)
{
    // Repeats leave value as it is, so the caller must keep both value and run between calls and
    // start with run at 0.
    if (run > 0) {
        --run;
        return true;
    }
    // At the end of the data value and run are left unchanged.
    if (cursor == nullptr || *cursor == nullptr || *cursor >= end || remaining <= 0) return false;
    const unsigned char byte = *(*cursor)++;
    value = (byte & 0x80) != 0;
    // The count excludes the value returned now: 0x83 gives a set value here and on the next three
    // calls, four in all.
    run = byte & 0x7F;
    return true;
}

std::vector<uint8_t> DecodeMaskRuns(const std::vector<uint8_t>& runs, uint32_t w, uint32_t h)
{
    // Rows are padded to whole bytes and the runs flow through the padding, so the mask
    // is one bit string. Runs are filled a byte at a time: a few run bytes may cover a
    // box as large as the file claims, and the time follows the runs, not the box.
    const size_t stride = (size_t(w) + 7) / 8;
    // Starts clear, so clear runs need only advance the position and data that ends early leaves
    // the remainder clear.
    std::vector<uint8_t> bits(stride * h, 0);
    const uint64_t total = uint64_t(bits.size()) * 8;
    uint64_t at = 0;
    for (const uint8_t run : runs) {
        if (at >= total) break;
        // The low seven bits hold the length less one, so a byte covers 1 to 128 bits; the last
        // run is cut at the end of the mask.
        const uint64_t end = std::min<uint64_t>(total, at + (run & 0x7F) + 1);
        if ((run & 0x80) != 0) {
            // Single bits up to a byte boundary, highest bit first, then whole bytes, then the
            // leftover bits. From bit 5, the run 0x93 covers 20 bits: 5 to 7 singly, 8 to 23 as
            // two bytes, and 24 alone.
            for (; at < end && at % 8 != 0; ++at) bits[at / 8] |= uint8_t(0x80 >> (at % 8));
            if (end - at >= 8) {
                std::memset(&bits[at / 8], 0xFF, size_t((end - at) / 8));
                at += (end - at) / 8 * 8;
            }
            for (; at < end; ++at) bits[at / 8] |= uint8_t(0x80 >> (at % 8));
        }
        // Moves past a clear run; after a set run the position is already there.
        at = end;
    }
    return bits;
}
