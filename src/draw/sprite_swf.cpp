// SWF sprites as sprites: the dictionary and timeline built from the sprite's stream
// (or a ".qfs" file), textures for stored bitmaps and gradients, the size, box, cull
// radius and collision masks; a timeline frame drawn object by object, clip objects
// counting up the stencil buffer and counting it down again when they end.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "core/point_in_triangle.h"
#include "data/load_save.h"
#include "data/stream.h"
#include "draw/sprite.h"
#include "draw/vector_data.h"
#include "draw/vector_draw.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/graphics_texture.h"
#include "gfx/image_readers.h"
#include "gfx/render_state.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"

namespace {

constexpr int kFormatRGBA8 = 6;

// Gives back -1 when there are no pixels or a side is not positive. ClearSWFData frees ids of zero
// and up, so -1 also tells it that nothing has to be freed.
int32_t MakeTexture(const uint32_t* pixels, int width, int height)
{
    if (pixels == nullptr || width <= 0 || height <= 0) return -1;
    return GR_Texture_Create_And_Fill(width, height, reinterpret_cast<const uint8_t*>(pixels),
                                      uint32_t(width) * uint32_t(height) * 4, kFormatRGBA8, eTextureFlags(0));
}

// Decoded pixels of a decoder that hands out its own block; the block is released here.
// Decode first, then call: the size is the decoder's output, and arguments of one call
// are evaluated in no set order.
std::vector<uint32_t> TakeDecoded(unsigned char* pixels, int width, int height, void (*release)(void*))
{
    // The pixels are copied into a vector so that the three decoders, each with its own way of
    // releasing its output, leave one kind of buffer for the code that follows. A zero size gives
    // an empty vector, which the caller reads as failure.
    std::vector<uint32_t> out;
    if (pixels != nullptr && width > 0 && height > 0) {
        out.resize(size_t(width) * size_t(height));
        std::memcpy(out.data(), pixels, out.size() * 4);
    }
    // Runs even when the size was refused, since a block that was handed out still has to go back.
    // It must come after the copy, because the pixels are gone once it returns.
    if (pixels != nullptr && release != nullptr) release(pixels);
    return out;
}

// Gives FreePNGFile, which takes no argument, the signature TakeDecoded expects; the pointer
// passed in is ignored.
void FreePNG(void*) { FreePNGFile(); }

// One alpha byte per pixel from a zlib block; false when it does not inflate to them.
bool InflateAlpha(const unsigned char* block, size_t length, std::vector<uint32_t>& pixels)
{
    CStream framed(0);
    // The length goes in front of the block, and the stream is wound back to the start, because
    // ReadCompressedStream reads from a stream that carries its own length rather than from bare
    // bytes.
    framed.WriteInteger(int32_t(length));
    framed.Write(block, int64_t(length));
    framed.Seek(0, 0);
    CStream* alpha = framed.ReadCompressedStream(int64_t(pixels.size()));
    if (alpha == nullptr) return false;
    // The size is checked before a single pixel is touched, so a short block leaves the pixels as
    // they were. More bytes than pixels is accepted and the rest ignored.
    const bool whole = size_t(alpha->GetSize()) >= pixels.size();
    if (whole) {
        const auto* a = static_cast<const uint8_t*>(alpha->GetMemory());
        // Only the top byte is replaced: pixel 0xFF123456 with alpha byte 0x80 becomes 0x80123456.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = (pixels[i] & 0x00FFFFFFu) | uint32_t(a[i]) << 24;
    }
    delete alpha;
    return whole;
}

// A stored block as the decoders take it: none when empty.
unsigned char* Block(std::vector<uint8_t>& bytes) { return bytes.empty() ? nullptr : bytes.data(); }

}  // namespace

// Turns the stored blocks into 32-bit pixels according to type, then makes one texture from them.
// The bitmap's width, height and textureId are written only at the end, so any early return or
// failed decode leaves all three as they were.
void CSprite::SetupBitmapTexture(SWF_Bitmap* b, int type, int width, int height, int len1, int len2, int len3,
                                 unsigned char* data1, unsigned char* data2, unsigned char* data3,
                                 unsigned char* tables, unsigned int tablesLength)
{
    // A null block and a length of zero or less both become size 0, so the cases below test only
    // the size.
    const size_t n1 = data1 != nullptr && len1 > 0 ? size_t(len1) : 0;
    const size_t n2 = data2 != nullptr && len2 > 0 ? size_t(len2) : 0;
    const size_t n3 = data3 != nullptr && len3 > 0 ? size_t(len3) : 0;
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    switch (type) {
    case 0:
    case 1:
    case 2: {
        std::vector<uint8_t> jpeg;
        // Only type 0 relies on the JPEG tables shared by the whole sprite. They go in front of
        // the image data, so that the decoder sees tables and image as one stream; types 1 and 2
        // are decoded from data1 alone.
        if (type == 0 && tables != nullptr) jpeg.assign(tables, tables + tablesLength);
        if (n1 > 0) jpeg.insert(jpeg.end(), data1, data1 + n1);
        if (jpeg.empty()) return;
        unsigned char* decoded = ReadJPEGFile(jpeg.data(), int(jpeg.size()), &w, &h);
        pixels = TakeDecoded(decoded, w, h, FreeJPEGFile);
        // Type 2 keeps its alpha apart, in data2. If that does not inflate to one byte per pixel
        // the picture is dropped and gets no texture, rather than being shown opaque. With no
        // data2 at all the decoded pixels stand as they are.
        if (type == 2 && !pixels.empty() && n2 > 0 && !InflateAlpha(data2, n2, pixels)) pixels.clear();
        break;
    }
    case 3:
    case 4: {
        if (n1 == 0) return;
        unsigned char* decoded = type == 3 ? ReadPNGFile(data1, int(n1), &w, &h, false)
                                           : ReadGIFFile(data1, int(n1), &w, &h, false, false);
        // The release function has to match the decoder chosen just above, as each one frees its
        // own block.
        pixels = TakeDecoded(decoded, w, h, type == 3 ? FreePNG : FreeGIFFile);
        break;
    }
    case 5:
    case 8: {
        // Rows of palette indices padded to words; an index past the palette is clear.
        // A side over 16,384 gets no texture, as the image readers refuse one: the
        // pixels of a claimed size would run to gigabytes before any check of the data.
        w = width;
        h = height;
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384) return;
        // Rounds the width up to a multiple of four: a row of 5 indices takes 8 bytes, a row of 8
        // stays at 8. With height 3 and width 5, data1 must hold at least 24 bytes.
        const size_t stride = (size_t(w) + 3) & ~size_t(3);
        if (n1 < stride * size_t(h)) return;
        // Palette entries are 4 bytes each, so a data3 of 1023 bytes gives 255 whole colours and
        // index 255 stays clear. With no palette the count is 0 and data3 is never read.
        const size_t colours = n3 / 4;
        pixels.assign(size_t(w) * size_t(h), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const size_t k = data1[size_t(y) * stride + size_t(x)];
                if (k < colours) std::memcpy(&pixels[size_t(y) * size_t(w) + size_t(x)], &data3[4 * k], 4);
            }
        break;
    }
    case 6:
    case 7:
    case 9:
        w = width;
        h = height;
        // Dividing the length by 4 instead of multiplying the pixel count keeps the test free of
        // overflow. The limit on the sides also keeps the byte count given to the texture within
        // 32 bits: 16,384 x 16,384 x 4 is 2^30.
        if (w <= 0 || h <= 0 || w > 16384 || h > 16384 || n1 / 4 < size_t(w) * size_t(h)) return;
        pixels.resize(size_t(w) * size_t(h));
        std::memcpy(pixels.data(), data1, pixels.size() * 4);
        break;
    default:
        return;
    }
    if (pixels.empty()) return;
    b->width = w;
    b->height = h;
    b->textureId = MakeTexture(pixels.data(), w, h);
}

// Renders the gradient's colours to texels once, at load, and stores the texture's id in the fill
// itself, where ClearSWFData finds it again. The size starts at zero, so a gradient that yields no
// texels ends up with -1.
void CSprite::SetupGradientTexture(Vector_GradientFillStyleData* gradient)
{
    int w = 0, h = 0;
    const std::vector<uint32_t> texels = GradientTexels(*gradient, &w, &h);
    gradient->textureId = MakeTexture(texels.data(), w, h);
}

// Replaces the sprite's SWF data with what the block holds. A block that does not parse changes
// nothing in the sprite; a failure later, when the masks are built, leaves it without SWF data. On
// failure the caller gets the reason through why.
bool CSprite::BuildSWFData(const uint8_t* data, size_t size, int xorig, int yorig, std::string* why)
{
    // Parsed into a fresh object first, because the old data may only be thrown away once the new
    // data is known to be good. From the assignment to i_swf on, the sprite owns it and
    // ClearSWFData is the way to delete it.
    auto* built = new SWFSpriteData();
    if (!ParseSWFData(data, size, built, why)) {
        delete built;
        return false;
    }
    ClearSWFData();
    i_swf = built;
    for (SWF_DictionaryItem& item : built->items) {
        SWF_Bitmap& b = item.bitmap;
        // Only bitmaps whose tpe is negative get a texture of their own here. The others are left
        // without one.
        if (item.kind == SWF_ITEM_BITMAP && b.tpe < 0)
            SetupBitmapTexture(&b, b.type, b.width, b.height, int(b.data1.size()), int(b.data2.size()),
                               int(b.data3.size()), Block(b.data1), Block(b.data2), Block(b.data3),
                               Block(built->jpegTables), unsigned(built->jpegTables.size()));
        if (item.kind != SWF_ITEM_SHAPE) continue;
        for (Vector_StyleGroup& g : item.shape.groups)
            for (Vector_FillStyle& f : g.fillStyles)
                if (f.kind == VECTOR_FILL_GRADIENT) SetupGradientTexture(&f);
    }
    // Converting a float outside the int range is undefined, so the value is held to the largest
    // float below 2^31 on either side. NaN passes through clamp unchanged, which is why the
    // callers test for it first.
    auto clampInt = [](float v) { return int32_t(std::clamp(v, -2147483520.0f, 2147483520.0f)); };
    if (!built->maskRuns.empty()) {
        i_width = built->maskWidth;
        i_height = built->maskHeight;
        if (!i_fromdata) i_colkind = COLKIND_PRECISE;
    } else {
        i_width = std::isnan(built->maxX) ? 0 : clampInt(built->maxX);
        i_height = std::isnan(built->maxY) ? 0 : clampInt(built->maxY);
        if (!i_fromdata) i_colkind = COLKIND_BOX;
    }
    // A sprite with i_fromdata set keeps the collision kind, box, origin and preload flag it
    // already has. Its width and height are still taken from the block, as are the frame count and
    // cull radius below.
    if (!i_fromdata) {
        i_bboxmode = BBOX_AUTOMATIC;
        i_preload = true;
        i_bbox = {built->minX, built->minY, built->maxX, built->maxY};
        i_xorig = xorig;
        i_yorig = yorig;
    }
    // The masks are laid over the box just set from the timeline, not the one before
    // it: the streams run over the new box, and a new sprite's empty box (or a reloaded
    // one's old box) would size every mask apart from its data.
    FreeMask();
    // The masks are built only for precise collision, so a from-data sprite with another kind
    // ignores the runs in its block. On failure the new data goes too, along with the textures
    // made above.
    if (i_colkind == COLKIND_PRECISE && !built->maskRuns.empty() && !MasksFromRuns(built->maskRuns, why)) {
        ClearSWFData();
        return false;
    }
    i_kind = SPRITE_KIND_SWF;
    i_numb = int32_t(built->frames.size());
    i_transparent = true;
    double radius = 0.0;
    // The radius is the distance from (0, 0) to the farthest corner of the box. For a box from
    // (-30, -40) to (10, 20) that is corner (-30, -40), giving 50. It reads i_bbox, so a from-data
    // sprite is measured by the box it kept.
    for (float cx : {i_bbox.left, i_bbox.right})
        for (float cy : {i_bbox.top, i_bbox.bottom}) radius = std::max(radius, std::hypot(double(cx), double(cy)));
    // The limit is applied in double, which holds INT32_MAX exactly; a float would round it up
    // past the int range.
    i_cullradius = std::isnan(radius) ? 0 : int32_t(std::min(radius, double(INT32_MAX)));
    return true;
}

// Looks for the file among the saves first and then in the bundle, so a saved file hides a bundled
// one of the same name. False means the file was not found or its data was refused, and only the
// second is written to the console.
bool CSprite::LoadFromQFSFile(const char* path, int xorig, int yorig)
{
    int size = 0;
    uint8_t* data = nullptr;
    if (LoadSave::SaveFileExists(path)) data = LoadSave::ReadSaveFile(path, &size);
    else if (LoadSave::BundleFileExists(path)) data = LoadSave::ReadBundleFile(path, &size);
    if (data == nullptr) return false;
    std::string why;
    // A negative size would turn into a huge size_t, so it is raised to 0. The buffer is freed
    // right after this call, so nothing that BuildSWFData keeps may point into it.
    const bool ok = BuildSWFData(data, size_t(std::max(size, 0)), xorig, yorig, &why);
    if (!ok) dbg_csol->Output("%s: SWF data refused, %s\n", path, why.c_str());
    MemoryManager::Free(data);
    return ok;
}

// The textures go first, as their ids are stored only inside the data deleted afterwards. Clearing
// i_swf makes a second call harmless and makes the drawing methods return early.
void CSprite::ClearSWFData()
{
    if (i_swf == nullptr) return;
    for (SWF_DictionaryItem& item : i_swf->items) {
        if (item.bitmap.textureId >= 0) GR_Texture_Free(item.bitmap.textureId);
        for (Vector_StyleGroup& g : item.shape.groups)
            for (Vector_FillStyle& f : g.fillStyles)
                if (f.textureId >= 0) GR_Texture_Free(f.textureId);
    }
    delete i_swf;
    i_swf = nullptr;
}

// ---------------------------------------------------------------- drawing

namespace {

// The render and sampler states a frame changes, put back when it ends.
class SavedStates {
public:
    SavedStates()
    {
        for (size_t i = 0; i < std::size(kStates); ++i) m_render[i] = g_States.GetRenderState(kStates[i]);
        m_u = g_States.GetSamplerState(0, eSS_AddressU);
        m_v = g_States.GetSamplerState(0, eSS_AddressV);
    }
    ~SavedStates()
    {
        // Vertices still queued were meant for the states of the frame, so they have to be drawn
        // before the old states come back.
        Graphics::Flush();
        for (size_t i = 0; i < std::size(kStates); ++i) g_States.SetRenderState(kStates[i], m_render[i]);
        g_States.SetSamplerState(0, eSS_AddressU, m_u);
        g_States.SetSamplerState(0, eSS_AddressV, m_v);
    }
    // The indices 4 and 5 here and in DepthWrite are places in kStates; reordering that list means
    // changing them as well.
    uint32_t ColourWrite() const { return m_render[4]; }
    uint32_t DepthWrite() const { return m_render[5]; }

private:
    static constexpr eRenderState kStates[] = {eRS_StencilRef, eRS_StencilEnable, eRS_StencilFunc, eRS_StencilPass,
                                               eRS_ColorWriteEnable, eRS_ZWriteEnable};
    uint32_t m_render[std::size(kStates)];
    uint32_t m_u, m_v;
};

constexpr uint32_t kStencilKeep = 1, kStencilIncrement = 7, kStencilDecrement = 8;
constexpr uint32_t kCompareEqual = 3, kCompareAlways = 8;

// Sets several states after a single flush. States that belong together should therefore go in one
// call, as each call ends the current batch.
void States(std::initializer_list<std::pair<eRenderState, uint32_t>> states)
{
    Graphics::Flush();                            // the queued vertices keep the states they were made under
    for (const auto& [state, value] : states) g_States.SetRenderState(state, value);
}

}  // namespace

// Draws one timeline object if it is present and its item is a shape; other kinds of item draw
// nothing. It sets no stencil state, so whether the shape lands on screen, in the stencil buffer
// or inside a mask depends on what DrawSWF set beforehand.
void CSprite::DrawSWFObject(const SWF_TimelineObject* object, const qfMatrix* frameMatrix, const qfMatrix*,
                            uint32_t colour, bool antialias)
{
    if (i_swf == nullptr || object == nullptr || frameMatrix == nullptr) return;
    const SWF_TimelineObject& o = *object;
    if (o.present == 0 || o.item < 0 || size_t(o.item) >= i_swf->items.size()) return;
    const SWF_DictionaryItem& item = i_swf->items[size_t(o.item)];
    if (item.kind != SWF_ITEM_SHAPE) return;
    // The object's own matrix is applied first and the frame's second, so the object is placed
    // within the sprite before the sprite is scaled, turned and moved. The stored floats are read
    // in place as a qfMatrix and must keep its layout.
    const qfMatrix f = qfMatrix::Multiply(*reinterpret_cast<const qfMatrix*>(o.matrix), *frameMatrix);
    const float pixel = antialias ? VectorPixelSize(f, g_SWF_AA_extrascale) : 1.0f;
    const VectorDrawSource source = ShapeSource(false);
    DrawVectorShape(&item.shape, f, pixel, antialias, source.withUV, nullptr, colour, o.mul, o.add, source.pageTexture,
                    source.u, source.v);
}

// Draws a single shape with the matrix, pixel size and texture the caller supplies, without any
// timeline or masks. The unnamed matrix is not used.
void CSprite::DrawDictionaryItem(const SWF_DictionaryItem* item, qfMatrix matrix, float pixelSize, bool antialias,
                                 bool withUV, const qfMatrix*, uint32_t colour, const int32_t* colourMultiply,
                                 const int32_t* colourAdd, Texture* pageTexture, float u, float v)
{
    if (item == nullptr || item->kind != SWF_ITEM_SHAPE) return;
    DrawVectorShape(&item->shape, matrix, pixelSize, antialias, withUV, nullptr, colour, colourMultiply, colourAdd,
                    pageTexture, u, v);
}

void CSprite::DrawSWF(int frame, float xorig, float yorig, float x, float y, float xscale, float yscale, float angle,
                      uint32_t colour, float alpha)
{
    if (i_swf == nullptr || i_swf->frames.empty()) return;
    // Declared before anything is changed, so that the states and sampler addressing come back
    // however the method is left, after the last masks have been taken down.
    const SavedStates saved;
    const int count = int(i_swf->frames.size());
    // The frame wraps in both directions. With 10 frames, 23 becomes 3, and -1 stays -1 after the
    // remainder and then becomes 9.
    frame %= count;
    if (frame < 0) frame += count;
    const uint32_t drawColour = VectorDrawColour(colour, alpha);
    const qfMatrix m = SWFFrameMatrix(xorig, yorig, x, y, xscale, yscale, angle);
    std::vector<const SWF_TimelineObject*> masks;
    // Masks are drawn without the fringe.
    auto draw = [&](const SWF_TimelineObject& o, bool antialias, bool asMask) {
        DrawSWFObject(&o, &m, nullptr, drawColour, antialias && !asMask);
    };
    // Draws the mask again with the same matrix and without the fringe, so the count drops on
    // exactly the pixels where it was raised. Colour and depth writes are off, as only the stencil
    // buffer may change.
    auto unmask = [&](const SWF_TimelineObject& mask) {
        States({{eRS_StencilFunc, kCompareAlways}, {eRS_StencilPass, kStencilDecrement}, {eRS_ColorWriteEnable, 0},
                {eRS_ZWriteEnable, 0}});
        draw(mask, false, true);
    };
    for (const SWF_TimelineObject& o : i_swf->frames[size_t(frame)].objects) {
        // A mask covers objects up to and including its clipDepth: one with clipDepth 5 still
        // clips depth 5 and is taken down before depth 6. All masks are tried, since several may
        // end at the same object, and k stays put after an erase because the next mask has moved
        // into its place.
        for (size_t k = 0; k < masks.size();) {
            if (masks[k]->clipDepth >= o.depth) {
                ++k;
                continue;
            }
            unmask(*masks[k]);
            masks.erase(masks.begin() + std::ptrdiff_t(k));
            // One mask fewer means one count fewer, so the reference must follow at once. Colour
            // and depth writes return to what the caller had, not simply to on.
            States({{eRS_StencilRef, uint32_t(masks.size())}, {eRS_StencilFunc, kCompareEqual},
                    {eRS_StencilPass, kStencilKeep}, {eRS_ColorWriteEnable, saved.ColourWrite()},
                    {eRS_ZWriteEnable, saved.DepthWrite()}});
        }
        const bool isMask = o.clipDepth > 0;
        if (isMask) {
            masks.push_back(&o);
            // A mask raises the count wherever it is drawn, even outside the masks already up.
            // With two up, a pixel inside both holds 2 and passes the test against reference 2,
            // while a pixel inside only one holds 1 and fails, so the masks intersect.
            States({{eRS_StencilEnable, 1}, {eRS_StencilFunc, kCompareAlways}, {eRS_StencilPass, kStencilIncrement},
                    {eRS_ColorWriteEnable, 0}, {eRS_ZWriteEnable, 0}});
        }
        if (masks.empty()) States({{eRS_StencilEnable, 0}});
        draw(o, g_SWF_AA && !isMask, isMask);
        if (isMask)
            States({{eRS_StencilRef, uint32_t(masks.size())}, {eRS_StencilFunc, kCompareEqual},
                    {eRS_StencilPass, kStencilKeep}, {eRS_ColorWriteEnable, saved.ColourWrite()},
                    {eRS_ZWriteEnable, saved.DepthWrite()}});
    }
    // Masks that reach past the last object are still counted in the buffer. Taking them down
    // leaves the stencil as the frame found it, ready for whatever is drawn next.
    for (const SWF_TimelineObject* mask : masks) unmask(*mask);
}

// ---------------------------------------------------------------- shapes by character id

namespace {

// A clip shape of DrawShape, kept until it is taken back down.
struct ActiveMask {
    const Vector_Shape* shape;
    int32_t depth, clipDepth;
    qfMatrix matrix;
    uint32_t drawColour;
    int32_t mul[4], add[4];
};
constexpr int kMaxActiveMasks = 256;
ActiveMask gp_ActiveMaskObjects[kMaxActiveMasks];   // the first g_numActiveMaskObjects are up
int g_numActiveMaskObjects = 0;
uint32_t g_oldStencilRef = 0, g_oldStencilEnable = 0, g_oldStencilFunc = 8, g_oldStencilPass = 1;
uint32_t g_oldColourWriteEnable = 15, g_oldZWriteEnable = 1;

// Searches by character id, not by position in the dictionary. The first item with that id
// decides: if it is not a shape the answer is null and the search stops.
const Vector_Shape* ShapeById(const SWFSpriteData* swf, int id)
{
    if (swf == nullptr) return nullptr;
    for (const SWF_DictionaryItem& item : swf->items)
        if (item.id == id) return item.kind == SWF_ITEM_SHAPE ? &item.shape : nullptr;
    return nullptr;
}

void TakeDown(const ActiveMask& m, const VectorDrawSource& source)
{
    States({{eRS_StencilFunc, kCompareAlways}, {eRS_StencilPass, kStencilDecrement}, {eRS_ColorWriteEnable, 0},
            {eRS_ZWriteEnable, 0}});
    // The pixel size of 1 and the missing fringe match how DrawShape put the mask up, so both
    // passes cover the same pixels.
    DrawVectorShape(*m.shape, m.matrix, 1.0f, false, m.drawColour, m.mul, m.add, &source);
}

}  // namespace

// Tests a point against the filled triangles of one shape, placed as DrawShape would place it with
// the same arguments. Gaps between fills do not count as hits, and an unknown id never collides.
bool CSprite::Collision(int id, float x, float y, float angle, float xscale, float yscale, float px, float py) const
{
    const Vector_Shape* shape = ShapeById(i_swf, id);
    if (shape == nullptr) return false;
    const qfMatrix m = SWFFrameMatrix(0.0f, 0.0f, x, y, xscale, yscale, angle);
    for (const Vector_StyleGroup& g : shape->groups)
        for (const Vector_SubShape& s : g.subShapes) {
            if (s.fillStyle < 0 || s.fillTris.empty()) continue;
            // Each vertex is transformed once, up front, as triangles share them. Triangles that
            // name a vertex at or past n are skipped below.
            const size_t n = std::min<size_t>(s.fillVerts.size() / 2, 65536);
            std::vector<double> p(n * 2);
            for (size_t i = 0; i < n; ++i) {
                const float vx = s.fillVerts[2 * i], vy = s.fillVerts[2 * i + 1];
                // With a scale of 2 and a position of 100, m[0] is 2 and m[12] is 100, so an
                // unrotated vertex at x 10 lands at 120.
                p[2 * i] = vx * m.m[0] + vy * m.m[4] + m.m[12];
                p[2 * i + 1] = vx * m.m[1] + vy * m.m[5] + m.m[13];
            }
            // Stops when fewer than three indices are left: 7 indices make two triangles and the
            // last one is ignored.
            for (size_t k = 0; k + 2 < s.fillTris.size(); k += 3) {
                const size_t a = s.fillTris[k], b = s.fillTris[k + 1], c = s.fillTris[k + 2];
                if (a >= n || b >= n || c >= n) continue;
                if (Point_In_Triangle(px, py, p[2 * a], p[2 * a + 1], p[2 * b], p[2 * b + 1], p[2 * c], p[2 * c + 1]))
                    return true;
            }
        }
    return false;
}

// Draws a shape by character id, with masks that stay up between calls. The order matters: first
// id -1 to save the states, then the shapes by rising depth, then id -2 to take down the remaining
// masks and restore the states.
void CSprite::DrawShape(int id, int depth, int clipDepth, float x, float y, float xscale, float yscale, float angle,
                        uint32_t colour, uint32_t colourAdd, float alpha)
{
    if (i_swf == nullptr || i_swf->frames.empty()) return;
    const VectorDrawSource source = ShapeSource(false);
    // The colour and depth writes saved here are also what every later call returns to after
    // touching a mask, so they must be read before the first mask is up.
    if (id == -1) {
        g_oldStencilRef = g_States.GetRenderState(eRS_StencilRef);
        g_oldStencilEnable = g_States.GetRenderState(eRS_StencilEnable);
        g_oldStencilFunc = g_States.GetRenderState(eRS_StencilFunc);
        g_oldStencilPass = g_States.GetRenderState(eRS_StencilPass);
        g_oldColourWriteEnable = g_States.GetRenderState(eRS_ColorWriteEnable);
        g_oldZWriteEnable = g_States.GetRenderState(eRS_ZWriteEnable);
        return;
    }
    if (id == -2) {
        // The masks come down while stencilling is still enabled; only then may the saved states,
        // which may have it off, be put back.
        for (int k = 0; k < g_numActiveMaskObjects; ++k) TakeDown(gp_ActiveMaskObjects[k], source);
        g_numActiveMaskObjects = 0;
        States({{eRS_StencilRef, g_oldStencilRef}, {eRS_StencilEnable, g_oldStencilEnable},
                {eRS_StencilFunc, g_oldStencilFunc}, {eRS_StencilPass, g_oldStencilPass},
                {eRS_ColorWriteEnable, g_oldColourWriteEnable}, {eRS_ZWriteEnable, g_oldZWriteEnable}});
        return;
    }
    const uint32_t addressU = g_States.GetSamplerState(0, eSS_AddressU), addressV = g_States.GetSamplerState(0, eSS_AddressV);
    const qfMatrix m = SWFFrameMatrix(0.0f, 0.0f, x, y, xscale, yscale, angle);
    // Runs before the id is looked up, so even a call with an unknown id ends the masks its depth
    // has passed. Moving the rest down keeps the active masks at the front of the array, as
    // g_numActiveMaskObjects requires.
    for (int k = 0; k < g_numActiveMaskObjects;) {
        if (gp_ActiveMaskObjects[k].clipDepth >= depth) {
            ++k;
            continue;
        }
        TakeDown(gp_ActiveMaskObjects[k], source);
        std::copy(gp_ActiveMaskObjects + k + 1, gp_ActiveMaskObjects + g_numActiveMaskObjects, gp_ActiveMaskObjects + k);
        --g_numActiveMaskObjects;
        States({{eRS_StencilRef, uint32_t(g_numActiveMaskObjects)}, {eRS_StencilFunc, kCompareEqual},
                {eRS_StencilPass, kStencilKeep}, {eRS_ColorWriteEnable, g_oldColourWriteEnable},
                {eRS_ZWriteEnable, g_oldZWriteEnable}});
    }
    const Vector_Shape* shape = ShapeById(i_swf, id);
    if (shape == nullptr) return;
    const uint32_t drawColour = VectorDrawColour(colour, alpha);
    const int32_t mul[4] = {255, 255, 255, 255};
    // Splits the added colour with the lowest byte first: 0x40302010 gives 16, 32, 48 and 64.
    const int32_t add[4] = {int32_t(colourAdd & 0xFF), int32_t(colourAdd >> 8 & 0xFF), int32_t(colourAdd >> 16 & 0xFF),
                            int32_t(colourAdd >> 24)};
    const bool isMask = clipDepth > 0;
    // A mask past the last that can be taken down again is not drawn at all.
    if (isMask && g_numActiveMaskObjects >= kMaxActiveMasks) return;
    if (isMask) {
        ActiveMask mask{shape, depth, clipDepth, m, drawColour, {}, {}};
        std::copy(mul, mul + 4, mask.mul);
        std::copy(add, add + 4, mask.add);
        // Counted before it is drawn, so that the reference set afterwards includes this mask.
        gp_ActiveMaskObjects[g_numActiveMaskObjects++] = mask;
        States({{eRS_StencilEnable, 1}, {eRS_StencilFunc, kCompareAlways}, {eRS_StencilPass, kStencilIncrement},
                {eRS_ColorWriteEnable, 0}, {eRS_ZWriteEnable, 0}});
    }
    if (g_numActiveMaskObjects == 0) States({{eRS_StencilEnable, 0}});
    const bool antialias = g_SWF_AA && !isMask;
    ::DrawVectorShape(*shape, m, antialias ? VectorPixelSize(m, g_SWF_AA_extrascale) : 1.0f, antialias, drawColour, mul,
                      add, &source);
    if (isMask)
        States({{eRS_StencilRef, uint32_t(g_numActiveMaskObjects)}, {eRS_StencilFunc, kCompareEqual},
                {eRS_StencilPass, kStencilKeep}, {eRS_ColorWriteEnable, g_oldColourWriteEnable},
                {eRS_ZWriteEnable, g_oldZWriteEnable}});
    // The queued triangles still need the addressing their fills asked for, so they are drawn
    // before the caller's is restored. The stencil states are left as they are for the next call.
    Graphics::Flush();
    g_States.SetSamplerState(0, eSS_AddressU, addressU);
    g_States.SetSamplerState(0, eSS_AddressV, addressV);
}
