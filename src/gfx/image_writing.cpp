#include "gfx/image_writing.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/buffer_manager.h"
#include "data/load_save.h"

namespace {

struct Sink {
    bool (*write)(void*, const uint8_t*, size_t);
    void* context;
};

// A block the file or buffer takes short fails the image at the stage writing it: kept
// quiet, a cut file or buffer would be answered as saved.
void OnWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    if (!sink->write(sink->context, data, length)) png_error(png, "output refused the bytes");
}

void OnFlush(png_structp) {}
// Errors return to the stage that failed; the library's own messages are not shown.
[[noreturn]] void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

bool WriteFile(void* context, const uint8_t* bytes, size_t length)
{
    return LoadSave::fwrite(bytes, 1, length, static_cast<_QFFILE*>(context)) == length;
}

bool WriteBuffer(void* context, const uint8_t* bytes, size_t length)
{
    if (length > size_t(INT32_MAX)) return false;
    return Buffer_Write_Array(*static_cast<int*>(context), const_cast<uint8_t*>(bytes), int(length)) >= 0;
}

void PutU16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v)
{
    PutU16(p, v);
    PutU16(p + 2, v >> 16);
}

}  // namespace

bool EncodePNG32(const uint8_t* pixels, int width, int height, bool (*write)(void*, const uint8_t*, size_t),
                 void* context, bool lineBreaks)
{
    // Sizes the image header cannot hold fail where the library fails them, at the header;
    // missing pixels would be read as rows, and fail there.
    if (width <= 0 || height <= 0 || int64_t(width) * 4 * height > INT32_MAX) {
        dbg_csol->Output("[write_png_file] Error during writing header\n");
        return false;
    }
    if (pixels == nullptr) {
        dbg_csol->Output("[write_png_file] Error during writing bytes%s", lineBreaks ? "\n" : "");
        return false;
    }
    // The installed library's own version string: libpng 1.6 refuses an older one.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (png == nullptr) {
        dbg_csol->Output("[write_png_file] png_create_write_struct failed\n");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        dbg_csol->Output("[write_png_file] png_create_info_struct failed\n");
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    Sink sink{write, context};
    std::vector<png_bytep> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[size_t(y)] = const_cast<png_bytep>(pixels) + size_t(y) * size_t(width) * 4;
    static const char* const kStages[] = {"Error during init_io\n", "Error during writing header\n",
                                          "Error during writing bytes", "Error during end of write"};
    volatile int stage = 0;
    if (setjmp(png_jmpbuf(png))) {
        dbg_csol->Output("[write_png_file] %s%s", kStages[stage], stage >= 2 && lineBreaks ? "\n" : "");
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &sink, OnWrite, OnFlush);
    stage = 1;
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    stage = 2;
    png_write_image(png, rows.data());
    stage = 3;
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool WritePNG32(const char* fileName, const uint8_t* pixels, int width, int height, int bufferId)
{
    // Only a missing name means the buffer: an empty one names the save area itself.
    if (fileName == nullptr) return EncodePNG32(pixels, width, height, WriteBuffer, &bufferId, false);
    char path[2048];
    LoadSave::_GetSaveFileName(path, sizeof path, fileName);
    EnsureDirectoryIsCreated(path);
    _QFFILE* file = LoadSave::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = EncodePNG32(pixels, width, height, WriteFile, file, false);
    // A file that could not be saved at close is a failed write too.
    const bool saved = LoadSave::fclose(file);
    return written && saved;
}

uint8_t* CreateBMP(const uint8_t* pixels, int width, int height, int* outSize, int bytesPerPixel)
{
    if (outSize != nullptr) *outSize = 0;
    // Every output pixel copies three source bytes: pixels closer than that would read the
    // last one past the source, and negative sizes or a missing source have no image.
    if (width < 0 || height < 0 || bytesPerPixel < 3 || (pixels == nullptr && width > 0 && height > 0)) return nullptr;
    const int64_t rowSize = (int64_t(width) * 3 + 3) & ~int64_t(3);
    const int64_t dataSize = rowSize * height;
    if (dataSize + 54 > INT32_MAX) return nullptr;
    const int fileSize = int(dataSize + 54);
    auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(fileSize), __FILE__, __LINE__, true));
    if (out == nullptr) return nullptr;
    out[0] = 'B';
    out[1] = 'M';
    PutU32(out + 2, uint32_t(fileSize));
    PutU32(out + 10, 54);
    PutU32(out + 14, 40);
    PutU32(out + 18, uint32_t(width));
    PutU32(out + 22, uint32_t(height));
    PutU16(out + 26, 1);
    PutU16(out + 28, 24);
    PutU32(out + 34, uint32_t(dataSize));
    uint8_t* row = out + 54;
    for (int y = height - 1; y >= 0; --y, row += rowSize) {
        const uint8_t* src = pixels + int64_t(y) * width * bytesPerPixel;
        for (int x = 0; x < width; ++x) std::memcpy(row + x * 3, src + int64_t(x) * bytesPerPixel, 3);
    }
    if (outSize != nullptr) *outSize = fileSize;
    return out;
}
