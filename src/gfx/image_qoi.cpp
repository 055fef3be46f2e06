// Reader of the runner's QOI forms: "fioq" (a 12-byte header, then pixel operations) and
// "2zoq" (the same image whole inside a bzip2 stream). Neither is the published QOI: the
// operations, hash and runs are the runner's own. The decoder stops at the end of the
// data (a stream that ends before every pixel is written is refused) and never writes
// beyond the last pixel.
#include <bzlib.h>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "gfx/image_pixels.h"
#include "gfx/image_readers.h"

namespace {

constexpr uint32_t kQoiMagicFioq = 0x716F6966;
constexpr uint32_t kQoiMagic2zoq = 0x716F7A32;
constexpr int kHeaderSize = 12;
constexpr int kLongestOp = 5;                     // 1111rgba with all four bytes

// n-bit field v as two's complement.
inline int Signed(unsigned v, int n)
{
    return int(v ^ (1u << (n - 1))) - (1 << (n - 1));
}

// Runs the operations of ops[0, length) into pixels (count words). False when the data
// ends first.
bool DecodeOps(const unsigned char* ops, size_t length, uint32_t* pixels, size_t count)
{
    uint32_t index[64] = {};
    uint8_t px[4] = {0, 0, 0, 0xFF};              // R, G, B, A of the running pixel
    size_t at = 0, written = 0;
    auto word = [&] { return uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16 | uint32_t(px[3]) << 24; };
    auto run = [&](size_t n) {
        const uint32_t w = word();
        if (n > count - written)
            n = count - written;
        for (size_t i = 0; i < n; ++i)
            pixels[written++] = w;
    };
    while (written < count) {
        if (at >= length)
            return false;
        const unsigned b = ops[at++];
        if ((b & 0xC0) == 0x00) {
            pixels[written++] = index[b & 0x3F];
            continue;
        }
        if ((b & 0xE0) == 0x40) {
            run((b & 0x1F) + 1);
            continue;
        }
        if ((b & 0xE0) == 0x60) {
            if (at >= length)
                return false;
            run((size_t((b & 0x1F)) << 8 | ops[at++]) + 33);
            continue;
        }
        if ((b & 0xC0) == 0x80) {
            px[0] = uint8_t(px[0] + Signed((b >> 4) & 3, 2));
            px[1] = uint8_t(px[1] + Signed((b >> 2) & 3, 2));
            px[2] = uint8_t(px[2] + Signed(b & 3, 2));
        } else if ((b & 0xE0) == 0xC0) {
            if (length - at < 1)
                return false;
            const unsigned b1 = ops[at++];
            px[0] = uint8_t(px[0] + Signed(b & 0x1F, 5));
            px[1] = uint8_t(px[1] + Signed(b1 >> 4, 4));
            px[2] = uint8_t(px[2] + Signed(b1 & 0xF, 4));
        } else if ((b & 0xF0) == 0xE0) {
            if (length - at < 2)
                return false;
            const unsigned b1 = ops[at], b2 = ops[at + 1];
            at += 2;
            px[0] = uint8_t(px[0] + Signed((b & 0xF) << 1 | b1 >> 7, 5));
            px[1] = uint8_t(px[1] + Signed((b1 >> 2) & 0x1F, 5));
            px[2] = uint8_t(px[2] + Signed((b1 & 3) << 3 | b2 >> 5, 5));
            px[3] = uint8_t(px[3] + Signed(b2 & 0x1F, 5));
        } else {
            const size_t need = size_t((b >> 3) & 1) + ((b >> 2) & 1) + ((b >> 1) & 1) + (b & 1);
            if (length - at < need)
                return false;
            for (int c = 0; c < 4; ++c)
                if (b & (8u >> c))
                    px[c] = ops[at++];
        }
        const uint32_t w = word();
        index[(px[0] ^ px[1] ^ px[2] ^ px[3]) & 63] = w;
        pixels[written++] = w;
    }
    return true;
}

// The "fioq" image inside a "2zoq" file, in a block the caller releases; null when the
// stream is damaged or does not hold a "fioq" image of the outer size.
unsigned char* Unwrap(const unsigned char* data, size_t length, int width, int height, size_t* innerLength)
{
    const uint32_t claimed = ReadLE32(data + 8);
    // No image of this size needs more operation bytes than its longest op per pixel.
    const uint64_t most = kHeaderSize + uint64_t(width) * uint64_t(height) * kLongestOp;
    if (claimed < uint32_t(kHeaderSize) || claimed > most)
        return nullptr;
    auto* inner = static_cast<unsigned char*>(MemoryManager::_Alloc(claimed, __FILE__, __LINE__, false));
    if (inner == nullptr)
        return nullptr;
    unsigned int produced = claimed;
    const int rc = BZ2_bzBuffToBuffDecompress(reinterpret_cast<char*>(inner), &produced,
                                              const_cast<char*>(reinterpret_cast<const char*>(data + kHeaderSize)),
                                              unsigned(length - kHeaderSize), 1, 0);
    if (rc != BZ_OK || produced < unsigned(kHeaderSize) || ReadLE32(inner) != kQoiMagicFioq ||
        ReadLE16(inner + 4) != width || ReadLE16(inner + 6) != height) {
        MemoryManager::Free(inner);
        return nullptr;
    }
    *innerLength = produced;
    return inner;
}

}  // namespace

unsigned char* ReadQOIFFile(const void* data, int length, int* width, int* height)
{
    *width = -1;
    *height = -1;
    if (data == nullptr || length < kHeaderSize)
        return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(data);
    const uint32_t magic = ReadLE32(bytes);
    if (magic != kQoiMagicFioq && magic != kQoiMagic2zoq)
        return nullptr;
    const int w = ReadLE16(bytes + 4), h = ReadLE16(bytes + 6);
    if (!ImageSizeAllowed(w, h))
        return nullptr;

    const unsigned char* image = bytes;
    size_t imageLength = size_t(length);
    unsigned char* inner = nullptr;
    if (magic == kQoiMagic2zoq) {
        inner = Unwrap(bytes, size_t(length), w, h, &imageLength);
        if (inner == nullptr)
            return nullptr;
        image = inner;
    }
    unsigned char* pixels = AllocImagePixels(w, h, false);
    const bool ok = pixels != nullptr &&
                    DecodeOps(image + kHeaderSize, imageLength - kHeaderSize, reinterpret_cast<uint32_t*>(pixels),
                              size_t(w) * size_t(h));
    MemoryManager::Free(inner);
    if (!ok) {
        dbg_csol->Output("ReadQOIF :: the image data ends before its last pixel\n");
        FreeImagePixels(pixels);
        return nullptr;
    }
    *width = w;
    *height = h;
    return pixels;
}

bool ReadQOIFFileHeader(const void* data, int length, int* width, int* height)
{
    // Only the two size fields are read; the data need not be a complete image. Data too
    // short to hold them is refused: reading them would run past its end.
    if (data == nullptr || length < 8) {
        *width = -1;
        *height = -1;
        return false;
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    *width = ReadLE16(bytes + 4);
    *height = ReadLE16(bytes + 6);
    return true;
}

void FreeQOIFFile(void* pixels)
{
    FreeImagePixels(pixels);
}
