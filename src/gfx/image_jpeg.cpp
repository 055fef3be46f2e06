// JPEG reader over libjpeg (6b API): full decode into RGBA and header read.
// libjpeg's standard error manager ends the process on a bad file; ours reports the
// library's message as the standard one does and then long-jumps back into JpegDecode
// instead, so that function owns nothing with a destructor. The memory source never hands the library bytes beyond the data:
// at the end it inserts an end-of-image marker (answering success with nothing added
// would have the library read on past the data) and the file counts as truncated.
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include "core/console.h"
#include "core/memory_manager.h"
#include "gfx/image_pixels.h"
#include "gfx/image_readers.h"

namespace {

struct JpegErrorManager {
    jpeg_error_mgr pub;                           // first: libjpeg sees only this part
    jmp_buf jump;
};

struct JpegSource {
    jpeg_source_mgr pub;                          // first: libjpeg sees only this part
    bool ranOut;                                  // the decoder asked for bytes beyond the data
};

const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

// A damaged file is refused rather than ending the game.
void JpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void SourceInit(j_decompress_ptr) {}
void SourceTerm(j_decompress_ptr) {}

boolean SourceFill(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
    source->ranOut = true;
    source->pub.next_input_byte = kEndOfImage;
    source->pub.bytes_in_buffer = sizeof kEndOfImage;
    return TRUE;
}

void SourceSkip(j_decompress_ptr cinfo, long count)
{
    if (count <= 0)
        return;
    auto* source = reinterpret_cast<JpegSource*>(cinfo->src);
    if (size_t(count) > source->pub.bytes_in_buffer) {
        SourceFill(cinfo);
        return;
    }
    source->pub.next_input_byte += count;
    source->pub.bytes_in_buffer -= size_t(count);
}

// Decodes the header (with full, the whole image as RGBA words into *pixels). False on
// any failure; the decompressor is destroyed and nothing is left allocated.
bool JpegDecode(const unsigned char* data, size_t length, bool full, int* width, int* height, unsigned char** pixels)
{
    jpeg_decompress_struct cinfo;
    JpegErrorManager errors;
    JpegSource source;
    unsigned char* volatile out = nullptr;
    JSAMPLE* volatile row = nullptr;

    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = JpegErrorExit;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        MemoryManager::Free(row);
        FreeImagePixels(out);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    source.pub.init_source = SourceInit;
    source.pub.fill_input_buffer = SourceFill;
    source.pub.skip_input_data = SourceSkip;
    source.pub.resync_to_restart = jpeg_resync_to_restart;
    source.pub.term_source = SourceTerm;
    source.pub.next_input_byte = data;
    source.pub.bytes_in_buffer = length;
    source.ranOut = false;
    cinfo.src = &source.pub;

    int answer;
    while ((answer = jpeg_read_header(&cinfo, TRUE)) == JPEG_HEADER_TABLES_ONLY) {
    }
    if (answer != JPEG_HEADER_OK || source.ranOut) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    if (!full) {
        jpeg_calc_output_dimensions(&cinfo);
        *width = int(cinfo.output_width);
        *height = int(cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return ImageSizeAllowed(*width, *height);
    }
    jpeg_calc_output_dimensions(&cinfo);
    if (!ImageSizeAllowed(cinfo.output_width, cinfo.output_height)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_start_decompress(&cinfo);
    const int w = int(cinfo.output_width), h = int(cinfo.output_height);
    const int components = cinfo.output_components;
    if (components != 1 && components != 3 && components != 4) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    out = AllocImagePixels(w, h, false);
    row = static_cast<JSAMPLE*>(MemoryManager::_Alloc(size_t(w) * components, __FILE__, __LINE__, false));
    if (out == nullptr || row == nullptr) {
        jpeg_destroy_decompress(&cinfo);
        MemoryManager::Free(row);
        FreeImagePixels(out);
        return false;
    }
    while (cinfo.output_scanline < cinfo.output_height && !source.ranOut) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW rows[1] = {row};
        if (jpeg_read_scanlines(&cinfo, rows, 1) != 1)
            break;
        uint32_t* dst = reinterpret_cast<uint32_t*>(out + size_t(y) * w * 4);
        for (int x = 0; x < w; ++x) {
            const JSAMPLE* p = row + x * components;
            if (components == 1)
                dst[x] = 0xFF000000u | uint32_t(p[0]) * 0x010101u;
            else if (components == 3)
                dst[x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            else
                dst[x] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
    }
    // A file that ends early decodes to grey with only a warning from the library; it is
    // refused here so that a damaged download never shows as a half-grey texture.
    const bool complete = cinfo.output_scanline == cinfo.output_height && !source.ranOut;
    if (complete)
        jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    MemoryManager::Free(row);
    if (!complete || source.ranOut) {
        dbg_csol->Output("ReadJPEG :: the data ends before the image\n");
        FreeImagePixels(out);
        return false;
    }
    *width = w;
    *height = h;
    *pixels = out;
    return true;
}

}  // namespace

unsigned char* ReadJPEGFile(const void* data, int length, int* width, int* height)
{
    *width = -1;
    *height = -1;
    unsigned char* pixels = nullptr;
    if (data == nullptr || length <= 0)
        return nullptr;
    if (!JpegDecode(static_cast<const unsigned char*>(data), size_t(length), true, width, height, &pixels)) {
        *width = -1;
        *height = -1;
        return nullptr;
    }
    return pixels;
}

bool ReadJPEGFileHeader(const void* data, int length, int* width, int* height)
{
    *width = -1;
    *height = -1;
    if (data == nullptr || length <= 0)
        return false;
    if (!JpegDecode(static_cast<const unsigned char*>(data), size_t(length), false, width, height, nullptr)) {
        *width = -1;
        *height = -1;
        return false;
    }
    return true;
}

void FreeJPEGFile(void* pixels)
{
    FreeImagePixels(pixels);
}
