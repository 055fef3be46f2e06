// GIF reader over giflib 5: the first image on its logical screen, as RGBA, with the
// optional colour fill of transparent pixels; and the header read (the screen size).
// The first image is placed at its own position on the screen and only its raster is
// read (taken pixel for pixel into the screen's rows, a smaller image came out sheared);
// screen pixels it does not cover stay 0 (transparent black). Later images are
// read through (a damaged one fails the file) but not kept.
#include <cstring>
#include <gif_lib.h>

#include "core/console.h"
#include "core/memory_manager.h"
#include "gfx/image_pixels.h"
#include "gfx/image_readers.h"

namespace {

struct GifSource {
    const unsigned char* data;
    size_t length;
    size_t position;
};

int GifRead(GifFileType* gif, GifByteType* out, int count)
{
    auto* source = static_cast<GifSource*>(gif->UserData);
    if (count < 0 || size_t(count) > source->length - source->position)
        return 0;
    memcpy(out, source->data + source->position, size_t(count));
    source->position += size_t(count);
    return count;
}

// The transparent index named by a graphic-control extension, or keeps *index.
void ReadGraphicControl(const GifByteType* block, int* index)
{
    if (block[0] == 4 && (block[1] & 1) != 0)
        *index = block[4];
}

// Reads one image's raster (de-interlaced) into raster, or into scratch rows when raster
// is null. False on a read error.
bool ReadRaster(GifFileType* gif, GifByteType* raster, GifByteType* scratch)
{
    const int w = gif->Image.Width, h = gif->Image.Height;
    auto lineAt = [&](int y) { return raster != nullptr ? raster + size_t(y) * w : scratch; };
    if (gif->Image.Interlace) {
        static const int kOffsets[4] = {0, 4, 2, 1};
        static const int kJumps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = kOffsets[pass]; y < h; y += kJumps[pass])
                if (DGifGetLine(gif, lineAt(y), w) == GIF_ERROR)
                    return false;
    } else {
        for (int y = 0; y < h; ++y)
            if (DGifGetLine(gif, lineAt(y), w) == GIF_ERROR)
                return false;
    }
    return true;
}

// Walks the whole file; keeps the first image's raster, size, position, colour map and
// transparent index. False on any error.
struct FirstImage {
    GifByteType* raster = nullptr;                // memory manager
    int left = 0, top = 0, width = 0, height = 0;
    ColorMapObject* localMap = nullptr;           // copy owned here (giflib)
    int transparent = -1;
};

bool ReadAll(GifFileType* gif, FirstImage* first)
{
    int pendingTransparent = -1;
    bool haveFirst = false;
    GifByteType* scratch = nullptr;
    bool ok = true;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) {
            ok = false;
            break;
        }
        if (record == TERMINATE_RECORD_TYPE)
            break;
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
                ok = false;
                break;
            }
            if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && !haveFirst)
                ReadGraphicControl(block, &pendingTransparent);
            while (block != nullptr) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                    ok = false;
                    break;
                }
            }
            if (!ok)
                break;
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) {
            ok = false;
            break;
        }
        if (DGifGetImageDesc(gif) == GIF_ERROR || !ImageSizeAllowed(gif->Image.Width, gif->Image.Height)) {
            ok = false;
            break;
        }
        GifByteType* raster = nullptr;
        if (!haveFirst) {
            raster = static_cast<GifByteType*>(MemoryManager::_Alloc(
                size_t(gif->Image.Width) * size_t(gif->Image.Height), __FILE__, __LINE__, true));
            if (raster == nullptr) {
                ok = false;
                break;
            }
            first->raster = raster;
            first->left = gif->Image.Left;
            first->top = gif->Image.Top;
            first->width = gif->Image.Width;
            first->height = gif->Image.Height;
            first->transparent = pendingTransparent;
            if (gif->Image.ColorMap != nullptr)
                first->localMap = GifMakeMapObject(gif->Image.ColorMap->ColorCount, gif->Image.ColorMap->Colors);
            haveFirst = true;
        } else {
            scratch = static_cast<GifByteType*>(MemoryManager::ReAlloc(scratch, size_t(gif->Image.Width), __FILE__, __LINE__, false));
            if (scratch == nullptr) {
                ok = false;
                break;
            }
        }
        if (!ReadRaster(gif, raster, scratch)) {
            ok = false;
            break;
        }
    }
    MemoryManager::Free(scratch);
    return ok && haveFirst;
}

// Each transparent pixel, in row order, takes the mean colour of the opaque pixels of its
// 3 x 3 neighbourhood; its alpha stays 0, so pixels filled earlier still count as
// transparent.
void FillTransparent(uint32_t* pixels, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint32_t& p = pixels[size_t(y) * width + x];
            if ((p >> 24) != 0)
                continue;
            unsigned r = 0, g = 0, b = 0, count = 0;
            for (int ny = y - 1; ny <= y + 1; ++ny) {
                if (ny < 0 || ny >= height)
                    continue;
                for (int nx = x - 1; nx <= x + 1; ++nx) {
                    if (nx < 0 || nx >= width)
                        continue;
                    const uint32_t q = pixels[size_t(ny) * width + nx];
                    if ((q >> 24) == 0)
                        continue;
                    r += q & 0xFF;
                    g += (q >> 8) & 0xFF;
                    b += (q >> 16) & 0xFF;
                    ++count;
                }
            }
            if (count != 0)
                p = (r / count) | (g / count) << 8 | (b / count) << 16;
        }
    }
}

GifFileType* OpenGif(GifSource* source)
{
    int error = 0;
    return DGifOpen(source, GifRead, &error);
}

}  // namespace

unsigned char* ReadGIFFile(const void* data, int length, int* width, int* height, bool, bool fillTransparent)
{
    *width = -1;
    *height = -1;
    if (data == nullptr || length <= 0)
        return nullptr;
    GifSource source{static_cast<const unsigned char*>(data), size_t(length), 0};
    GifFileType* gif = OpenGif(&source);
    if (gif == nullptr)
        return nullptr;
    FirstImage first;
    unsigned char* out = nullptr;
    const int w = gif->SWidth, h = gif->SHeight;
    if (!ImageSizeAllowed(w, h) || !ReadAll(gif, &first) || (out = AllocImagePixels(w, h, true)) == nullptr) {
        dbg_csol->Output("ReadGIF :: a GIF error occured\n");
    } else {
        const ColorMapObject* map = gif->SColorMap != nullptr ? gif->SColorMap : first.localMap;
        auto* pixels = reinterpret_cast<uint32_t*>(out);
        if (map != nullptr) {
            for (int iy = 0; iy < first.height; ++iy) {
                const int y = first.top + iy;
                if (y >= h)
                    break;
                for (int ix = 0; ix < first.width; ++ix) {
                    const int x = first.left + ix;
                    if (x >= w)
                        break;
                    const int index = first.raster[size_t(iy) * first.width + ix];
                    // An index beyond the map shows black: the map has no entry to read for it.
                    uint32_t pixel = 0xFF000000u;
                    if (index < map->ColorCount) {
                        const GifColorType& c = map->Colors[index];
                        pixel |= uint32_t(c.Red) | uint32_t(c.Green) << 8 | uint32_t(c.Blue) << 16;
                    }
                    if (index == first.transparent)
                        pixel &= 0x00FFFFFFu;
                    pixels[size_t(y) * w + x] = pixel;
                }
            }
        }
        if (fillTransparent)
            FillTransparent(pixels, w, h);
        *width = w;
        *height = h;
    }
    MemoryManager::Free(first.raster);
    GifFreeMapObject(first.localMap);
    DGifCloseFile(gif, nullptr);
    return *width > 0 ? out : nullptr;
}

bool ReadGIFFileHeader(const void* data, int length, int* width, int* height)
{
    *width = -1;
    *height = -1;
    if (data == nullptr || length <= 0)
        return false;
    GifSource source{static_cast<const unsigned char*>(data), size_t(length), 0};
    GifFileType* gif = OpenGif(&source);
    if (gif == nullptr)
        return false;
    const bool ok = ImageSizeAllowed(gif->SWidth, gif->SHeight);
    if (ok) {
        *width = gif->SWidth;
        *height = gif->SHeight;
    }
    DGifCloseFile(gif, nullptr);
    return ok;
}

void FreeGIFFile(void* pixels)
{
    FreeImagePixels(pixels);
}
