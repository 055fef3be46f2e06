// PNG reader over libpng: full decode into RGBA (with the global-scale halving), header
// read, the shared decoding state of ReadPNGFile, and the asynchronous job's decode.
// libpng reports errors by a long jump back into PngDecode, so nothing in that function
// owns a destructor; the memory source never hands libpng bytes beyond the data.
#include <csetjmp>
#include <cstring>
#include <png.h>

#include "core/console.h"
#include "core/memory_manager.h"
#include "gfx/graphics_texture.h"
#include "gfx/image_pixels.h"
#include "gfx/image_readers.h"

// PNG decoding state; one of these, g_pPNGFile, serves ReadPNGFile.
struct qfPNGFile {
    int32_t error = 0;                            // set when decoding failed
    const unsigned char* data = nullptr;          // the encoded file (the caller's)
    size_t length = 0;
    size_t position = 0;                          // next byte the memory source hands out
    int32_t width = 0;
    int32_t height = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    png_infop endInfo = nullptr;
    unsigned char* pixels = nullptr;              // width x height RGBA (memory manager)
    png_bytep* rows = nullptr;                    // one pointer per row into pixels (memory manager)
};

qfPNGFile* g_pPNGFile = nullptr;

namespace {

constexpr int kSignatureBytes = 8;

void PngRead(png_structp png, png_bytep out, png_size_t count)
{
    auto* file = static_cast<qfPNGFile*>(png_get_io_ptr(png));
    if (count > file->length - file->position)
        png_error(png, "read beyond the end of the data");
    memcpy(out, file->data + file->position, count);
    file->position += count;
}

void DestroyStructs(qfPNGFile* file)
{
    if (file->png != nullptr)
        png_destroy_read_struct(&file->png, file->info ? &file->info : nullptr, file->endInfo ? &file->endInfo : nullptr);
    file->png = nullptr;
    file->info = nullptr;
    file->endInfo = nullptr;
}

void ReleasePixels(qfPNGFile* file)
{
    MemoryManager::Free(file->rows);
    file->rows = nullptr;
    FreeImagePixels(file->pixels);
    file->pixels = nullptr;
}

// Reads the header (and with full, the whole image as RGBA) into file. False on any
// failure, with the structures destroyed and the pixels released.
bool PngDecode(qfPNGFile* file, bool full)
{
    if (file->length < size_t(kSignatureBytes) || png_sig_cmp(file->data, 0, kSignatureBytes) != 0) {
        dbg_csol->Output("Not a PNG\n");
        return false;
    }
    // The installed library's own version string: libpng 1.6 refuses an older one.
    file->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (file->png == nullptr)
        return false;
    file->info = png_create_info_struct(file->png);
    file->endInfo = png_create_info_struct(file->png);
    if (file->info == nullptr || file->endInfo == nullptr) {
        DestroyStructs(file);
        return false;
    }
    if (setjmp(png_jmpbuf(file->png))) {
        DestroyStructs(file);
        ReleasePixels(file);
        file->error = 1;
        return false;
    }
    file->position = kSignatureBytes;
    png_set_read_fn(file->png, file, PngRead);
    png_set_sig_bytes(file->png, kSignatureBytes);
    png_set_user_limits(file->png, kMaxImageSide, kMaxImageSide);
    png_read_info(file->png, file->info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0;
    png_get_IHDR(file->png, file->info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    if (!ImageSizeAllowed(width, height))
        png_error(file->png, "image too large");

    png_bytep trans = nullptr;
    int numTrans = 0;
    png_color_16p transColour = nullptr;
    const bool paletteAlpha = colourType == PNG_COLOR_TYPE_PALETTE &&
                              png_get_tRNS(file->png, file->info, &trans, &numTrans, &transColour) != 0 &&
                              numTrans > 0;
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(file->png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_RGB ||
        (colourType == PNG_COLOR_TYPE_PALETTE && !paletteAlpha))
        png_set_filler(file->png, 0xFF, PNG_FILLER_AFTER);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(file->png);
    file->width = int32_t(width);
    file->height = int32_t(height);
    if (!full) {
        DestroyStructs(file);
        return true;
    }
    if (bitDepth == 16)
        png_set_strip_16(file->png);
    png_set_interlace_handling(file->png);
    png_read_update_info(file->png, file->info);
    const size_t rowBytes = png_get_rowbytes(file->png, file->info);
    if (rowBytes != size_t(width) * 4)
        png_error(file->png, "unexpected row layout");

    file->pixels = AllocImagePixels(int(width), int(height), false);
    file->rows = static_cast<png_bytep*>(MemoryManager::_Alloc(sizeof(png_bytep) * height, __FILE__, __LINE__, false));
    if (file->pixels == nullptr || file->rows == nullptr)
        png_error(file->png, "out of memory");
    for (png_uint_32 y = 0; y < height; ++y)
        file->rows[y] = file->pixels + size_t(y) * rowBytes;
    png_read_image(file->png, file->rows);
    png_read_end(file->png, file->endInfo);
    DestroyStructs(file);
    MemoryManager::Free(file->rows);
    file->rows = nullptr;
    return true;
}

// The global-scale halving, in place: floor(log2 scale) times, stopping once the width
// reaches 1 or the height falls below 2.
void ApplyTextureScale(unsigned char* pixels, int* width, int* height)
{
    for (int s = g_TextureScale; s > 1; s >>= 1) {
        if (*width <= 1 || *height < 2)
            break;
        const int w = *width / 2, h = *height / 2;
        HalfTextureRGBA(w, h, pixels, *width, *height, pixels);
        *width = w;
        *height = h;
    }
}

}  // namespace

unsigned char* ReadPNGFile(const void* data, int length, int* width, int* height, bool scale)
{
    if (g_pPNGFile != nullptr) {
        *width = g_pPNGFile->width;
        *height = g_pPNGFile->height;
        return g_pPNGFile->pixels;
    }
    *width = -1;
    *height = -1;
    if (data == nullptr || length <= 0)
        return nullptr;
    auto* file = new qfPNGFile;
    file->data = static_cast<const unsigned char*>(data);
    file->length = size_t(length);
    if (!PngDecode(file, true)) {
        dbg_csol->Output("ReadPNG :: a PNG error occured\n");
        delete file;
        return nullptr;
    }
    if (scale)
        ApplyTextureScale(file->pixels, &file->width, &file->height);
    g_pPNGFile = file;
    *width = file->width;
    *height = file->height;
    return file->pixels;
}

bool getTextureInfo(Texture* texture)
{
    if (texture == nullptr) return false;
    qfPNGFile file;
    file.data = texture->source;
    file.length = texture->source != nullptr ? size_t(texture->sourceLength) : 0;
    if (!PngDecode(&file, false)) {
        dbg_csol->Output("getTextureInfo :: a PNG error occured\n");
        return false;
    }
    texture->width = file.width;
    texture->height = file.height;
    texture->format = 6;
    return true;
}

bool ReadPNGFileHeader(const void* data, int length, int* width, int* height)
{
    *width = -1;
    *height = -1;
    if (data == nullptr || length <= 0)
        return false;
    qfPNGFile file;
    file.data = static_cast<const unsigned char*>(data);
    file.length = size_t(length);
    if (!PngDecode(&file, false)) {
        dbg_csol->Output("ReadPNG :: a PNG error occured\n");
        return false;
    }
    *width = file.width;
    *height = file.height;
    return true;
}

void FreePNGFile()
{
    if (g_pPNGFile == nullptr)
        return;
    ReleasePixels(g_pPNGFile);
    delete g_pPNGFile;
    g_pPNGFile = nullptr;
}

unsigned char* DecodePNGForJob(const void* data, int length, int* width, int* height, bool scale)
{
    *width = -1;
    *height = -1;
    qfPNGFile file;
    file.data = static_cast<const unsigned char*>(data);
    file.length = size_t(length);
    if (!PngDecode(&file, true)) {
        dbg_csol->Output("ReadPNG :: a PNG error occured\n");
        return nullptr;
    }
    if (scale)
        ApplyTextureScale(file.pixels, &file.width, &file.height);
    *width = file.width;
    *height = file.height;
    return file.pixels;
}
