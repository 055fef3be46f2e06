#include "builtins/gif_capture.h"

#include <gif_lib.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "builtins/neuquant.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue_convert.h"
#include "data/buffer_manager.h"
#include "draw/surfaces.h"
#include "gfx/graphics_texture.h"
#include "gfx/pixel_readback.h"
#include "gfx/texture_table.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

int g_GifCount = 0;
int giferror = 0;

namespace {

// What the encoder writes into: the buffer's slot and the buffer's serial, so that a
// buffer a script deleted (or a new one in its slot, perhaps at the same address) is
// never written.
struct GifOutput {
    int32_t buffer;
    uint64_t serial;                              // IBuffer::m_Serial of the buffer made for it
    bool lost;                                    // bytes were dropped: the file is incomplete
};

bool StillHeld(const GifOutput* out)
{
    const IBuffer* b = GetIBuffer(out->buffer);
    return b != nullptr && b->m_Serial == out->serial;
}

constexpr int kBufferSize = 16384;
constexpr int kSamplingFactor = 30;
constexpr int kSurfaceFormatRGBA8 = 6;
constexpr int kMaxSide = 65535;                   // the file's 16-bit screen fields
constexpr int64_t kMaxPixels = INT_MAX / 4;       // giflib sizes rasters in int

// g_GifCount slots. A plain block, like the buffer table: GIFs never saved stay open
// until the program ends, so the table must outlive every static destructor.
GifFileType** g_Gifs = nullptr;

GifFileType* GifAt(int id)
{
    return id >= 0 && id < g_GifCount ? g_Gifs[id] : nullptr;
}

GifOutput* OutputOf(GifFileType* gif) { return static_cast<GifOutput*>(gif->UserData); }

struct PixelsFree {
    void operator()(unsigned char* p) const { MemoryManager::Free(p); }
};
struct MapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// The fixed palette: red and green at the middle of 8 levels, blue of 4.
void FillFixedPalette(ColorMapObject* map)
{
    for (int r = 0; r < 8; ++r)
        for (int g = 0; g < 8; ++g)
            for (int b = 0; b < 4; ++b) {
                GifColorType& c = map->Colors[r * 32 + g * 4 + b];
                c.Red = GifByteType((r * 2 + 1) * 255 / 16);
                c.Green = GifByteType((g * 2 + 1) * 255 / 16);
                c.Blue = GifByteType((b * 2 + 1) * 255 / 8);
            }
}

// Writes the file into its buffer and releases the encoder. The buffer's slot when
// the whole file reached it; -1 otherwise (the buffer is then gone too).
int32_t FinishGif(int id)
{
    GifFileType* gif = g_Gifs[id];
    g_Gifs[id] = nullptr;
    std::unique_ptr<GifOutput> out(OutputOf(gif));
    // The spew frees the encoder but leaves the frames and the screen's colour map to
    // us (giflib 5.2). A failed spew may leave the encoder too; giflib gives no way to
    // tell, so nothing of it is touched again.
    GifFileType frames{};
    frames.SavedImages = gif->SavedImages;
    frames.ImageCount = gif->ImageCount;
    ColorMapObject* screenMap = gif->SColorMap;
    const bool spewed = EGifSpew(gif) == GIF_OK;
    if (spewed) {
        GifFreeSavedImages(&frames);
        GifFreeMapObject(screenMap);
    }
    if (spewed && !out->lost) return out->buffer;
    if (StillHeld(out.get())) FreeIBuffer(out->buffer);
    return -1;
}

// The loop-forever application block and the frame's delay, added to giflib's copy of
// the frame: giflib 5.2 does not keep the blocks of the record it copies.
bool AddFrameBlocks(SavedImage* frame, int delay)
{
    static constexpr char kLoopName[] = "NETSCAPE2.0";
    static constexpr uint8_t kLoopForever[] = {1, 0, 0};
    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSAL_UNSPECIFIED;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType controlBytes[4];
    const size_t controlLength = EGifGCBToExtension(&control, controlBytes);
    auto add = [frame](int function, size_t length, const void* bytes) {
        return GifAddExtensionBlock(&frame->ExtensionBlockCount, &frame->ExtensionBlocks, function, unsigned(length),
                                    static_cast<unsigned char*>(const_cast<void*>(bytes))) == GIF_OK;
    };
    return add(APPLICATION_EXT_FUNC_CODE, 11, kLoopName) && add(CONTINUE_EXT_FUNC_CODE, 3, kLoopForever) &&
           add(GRAPHICS_EXT_FUNC_CODE, controlLength, controlBytes);
}

bool Inside(int64_t x, int64_t y, int width, int height) { return x >= 0 && y >= 0 && x < width && y < height; }

// The frame's raster and, when quantised, its own palette, from the grabbed surface.
void FixedRaster(std::vector<uint8_t>& raster, int W, int H, const uint8_t* pixels, int sw, int sh, int x, int y)
{
    for (int j = 0; j < H; ++j)
        for (int k = 0; k < W; ++k) {
            const int64_t sx = int64_t(x) + k, sy = int64_t(y) + j;
            if (!Inside(sx, sy, sw, sh)) continue;
            const uint8_t* p = pixels + (size_t(sy) * size_t(sw) + size_t(sx)) * 4;
            raster[size_t(j) * W + k] = uint8_t(GifPaletteIndex(p[0], p[1], p[2]));
        }
}

// False when the frame had fewer pixels than the quantiser wants (it is made all the same).
bool QuantisedRaster(std::vector<uint8_t>& raster, ColorMapObject* map, int W, int H, const uint8_t* pixels, int sw,
                     int sh, int x, int y)
{
    std::vector<uint8_t> region(size_t(W) * H * 4, 0);
    for (int j = 0; j < H; ++j)
        for (int k = 0; k < W; ++k) {
            const int64_t sx = int64_t(x) + k, sy = int64_t(y) + j;
            if (Inside(sx, sy, sw, sh))
                std::memcpy(&region[(size_t(j) * W + k) * 4], pixels + (size_t(sy) * size_t(sw) + size_t(sx)) * 4, 4);
        }
    auto quantiser = std::make_unique<NeuQuant>(kSamplingFactor);
    const bool enough = quantiser->setPixels(region.data(), W, H);
    quantiser->init();
    for (int i = 0; i < NeuQuant::kNetSize; ++i) {
        uint8_t rgb[3];
        quantiser->colour(i, rgb);
        map->Colors[i] = {rgb[0], rgb[1], rgb[2]};
    }
    for (size_t i = 0; i < raster.size(); ++i) {
        const uint8_t* p = &region[i * 4];
        raster[i] = uint8_t(quantiser->search(p[2], p[1], p[0]));
    }
    return enough;
}

}  // namespace

// ---------------------------------------------------------------- the table

int WriteGif(GifFileType* gif, const unsigned char* bytes, int length)
{
    GifOutput* out = OutputOf(gif);
    if (!StillHeld(out)) {
        out->lost = true;                         // never raise through giflib
        return length;
    }
    Buffer_Write_Array(out->buffer, const_cast<unsigned char*>(bytes), length);
    return length;
}

int AllocGif()
{
    for (int i = 0; i < g_GifCount; ++i)
        if (g_Gifs[i] == nullptr) return i;
    const int slot = g_GifCount;
    const int count = g_GifCount == 0 ? 1 : g_GifCount * 2;
    g_Gifs = static_cast<GifFileType**>(
        MemoryManager::ReAlloc(g_Gifs, size_t(count) * sizeof(GifFileType*), __FILE__, __LINE__, false));
    for (int i = slot; i < count; ++i) g_Gifs[i] = nullptr;
    g_GifCount = count;
    return slot;
}

void FreeAllGifs()
{
    for (int i = 0; i < g_GifCount; ++i) {
        if (g_Gifs[i] == nullptr) continue;
        const int32_t buffer = FinishGif(i);
        if (buffer >= 0) FreeIBuffer(buffer);
    }
}

// ---------------------------------------------------------------- built-ins

void F_GifOpen(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc < 2) {
        QFError("gif_open: must specify dimensions for gif");
        return;
    }
    const int width = QFGetInt32(args, 0);
    const int height = QFGetInt32(args, 1);
    const int colour = argc >= 3 ? QFGetInt32(args, 2) : 0;
    // The file's fields are 16 bits, and every frame allocates width x height.
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide || int64_t(width) * height > kMaxPixels)
        return;
    const int slot = AllocGif();
    auto out = std::make_unique<GifOutput>();
    out->buffer = CreateBuffer(kBufferSize, eBuffer_Format_Grow, 1);
    const IBuffer* made = GetIBuffer(out->buffer);
    out->lost = false;
    if (made == nullptr) return;
    out->serial = made->m_Serial;
    GifFileType* gif = EGifOpen(out.get(), WriteGif, &giferror);
    ColorMapObject* map = gif != nullptr ? GifMakeMapObject(256, nullptr) : nullptr;
    if (map == nullptr) {
        if (gif != nullptr) EGifCloseFile(gif, &giferror);
        FreeIBuffer(out->buffer);
        return;
    }
    FillFixedPalette(map);
    out.release();
    g_Gifs[slot] = gif;
    gif->SWidth = width;
    gif->SHeight = height;
    gif->SColorResolution = 8;
    gif->SBackGroundColor = 0;
    gif->ExtensionBlockCount = 0;
    gif->ExtensionBlocks = nullptr;
    gif->SColorMap = map;
    if (argc >= 3) gif->SBackGroundColor = GifPaletteIndex(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
    SetResultReal(result, slot);
}

void F_GifAddSurface(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    PaddedArgs<3> padded(argc, args);
    RValue* a = padded.get();
    const int id = QFGetInt32(a, 0);
    const int32_t surface = QFGetRef(a, 1, REF_SURFACE, static_cast<bool (*)(int32_t)>(nullptr), true, false);
    const int delay = QFGetInt32(a, 2);
    const int x = argc >= 5 ? QFGetInt32(a, 3) : 0;
    const int y = argc >= 5 ? QFGetInt32(a, 4) : 0;
    const bool quantise = argc >= 6 ? QFGetInt32(a, 5) != 0 : true;

    GifFileType* gif = GifAt(id);
    const RSurface* s = GR_Surface_Get(surface);
    if (gif == nullptr || s == nullptr) return;
    RTexture* entry = s->m_texture >= 0 ? GR_Texture_Get_NoLoad(s->m_texture) : nullptr;
    Texture* texture = entry != nullptr ? entry->pTexture : nullptr;
    if (texture == nullptr) return;
    if (texture->format != kSurfaceFormatRGBA8) {
        dbg_csol->Output("gif_add_surface - can't add surface with format %s, must be %s\n",
                         GetSurfaceFormatName(texture->format), "surface_rgba8unorm");
        return;
    }

    const int W = gif->SWidth, H = gif->SHeight;
    std::unique_ptr<ColorMapObject, MapFree> ownMap(quantise ? GifMakeMapObject(256, nullptr) : nullptr);
    if (quantise && ownMap == nullptr) return;
    std::vector<uint8_t> raster;
    try {
        raster.assign(size_t(W) * H, uint8_t(gif->SBackGroundColor));
    } catch (const std::bad_alloc&) {
        return;
    }
    SetResultReal(result, 0.0);

    std::unique_ptr<unsigned char, PixelsFree> pixels(
        Graphics::Surface_GrabRect(texture, 0, 0, s->m_width, s->m_height));
    if (pixels == nullptr) {
        SetResultReal(result, -1.0);              // no frame was taken
        return;
    }
    bool enough = true;
    if (quantise) enough = QuantisedRaster(raster, ownMap.get(), W, H, pixels.get(), s->m_width, s->m_height, x, y);
    else FixedRaster(raster, W, H, pixels.get(), s->m_width, s->m_height, x, y);
    pixels.reset();

    SavedImage frame{};
    frame.ImageDesc.Left = 0;
    frame.ImageDesc.Top = 0;
    frame.ImageDesc.Width = W;
    frame.ImageDesc.Height = H;
    frame.ImageDesc.Interlace = false;
    frame.ImageDesc.ColorMap = quantise ? ownMap.get() : gif->SColorMap;
    frame.RasterBits = raster.data();
    SavedImage* saved = GifMakeSavedImage(gif, &frame);
    if (saved == nullptr || !AddFrameBlocks(saved, delay)) SetResultReal(result, -1.0);
    // Reported once the frame is safe: the report may leave by an exception.
    if (!enough) QFError("Gif too small");
}

void F_GifSave(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    PaddedArgs<2> padded(argc, args);
    const int id = QFGetInt32(padded.get(), 0);
    if (GifAt(id) == nullptr) return;
    const char* name = QFGetString(padded.get(), 1);
    const int32_t buffer = FinishGif(id);
    if (buffer < 0) return;
    IBuffer* b = GetIBuffer(buffer);
    const bool saved = b != nullptr && b->Save(name, 0, -1) == 1;
    FreeIBuffer(buffer);
    // A file that could not be written is no success: the answer stays -1.
    if (saved) SetResultReal(result, 0.0);
}

void F_GifSaveBuffer(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    PaddedArgs<1> padded(argc, args);
    const int id = QFGetInt32(padded.get(), 0);
    if (GifAt(id) == nullptr) return;
    const int32_t buffer = FinishGif(id);
    if (buffer >= 0) SetResultReal(result, buffer);
}
