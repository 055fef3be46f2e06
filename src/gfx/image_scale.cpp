// Box downscaling of decoded pixels: the PNG reader's global-scale halving and the mip
// chain builder's in-place halving.
#include <cstddef>
#include <cstdint>

#include "core/console.h"
#include "gfx/image_readers.h"

namespace {

// Shared walk: bytes per pixel bpp; each destination pixel is the truncated mean of the
// source pixel at the stepped position and its right, lower and lower-right neighbours.
// Reading before writing in row order keeps the in-place case sound, since a destination
// index never passes the source index it is made from.
void HalfTexture(int bpp, int dstWidth, int dstHeight, uint8_t* dst, int srcWidth, int srcHeight, const uint8_t* src)
{
    if (dstWidth <= 0 || dstHeight <= 0 || srcWidth <= 0 || srcHeight <= 0 || dst == nullptr || src == nullptr)
        return;
    const int64_t stepX = int64_t(srcWidth) * 65536 / dstWidth;
    const int64_t stepY = int64_t(srcHeight) * 65536 / dstHeight;
    for (int j = 0; j < dstHeight; ++j) {
        int y0 = int((j * stepY) >> 16);
        if (y0 >= srcHeight)
            y0 = srcHeight - 1;
        const int y1 = y0 + 1 < srcHeight ? y0 + 1 : y0;
        const uint8_t* row0 = src + size_t(y0) * srcWidth * bpp;
        const uint8_t* row1 = src + size_t(y1) * srcWidth * bpp;
        uint8_t* out = dst + size_t(j) * dstWidth * bpp;
        for (int i = 0; i < dstWidth; ++i) {
            int x0 = int((i * stepX) >> 16);
            if (x0 >= srcWidth)
                x0 = srcWidth - 1;
            const int x1 = x0 + 1 < srcWidth ? x0 + 1 : x0;
            uint8_t pixel[4];
            for (int c = 0; c < bpp; ++c) {
                const unsigned sum = row0[x0 * bpp + c] + row0[x1 * bpp + c] + row1[x0 * bpp + c] + row1[x1 * bpp + c];
                pixel[c] = uint8_t(sum >> 2);
            }
            for (int c = 0; c < bpp; ++c)
                out[i * bpp + c] = pixel[c];
        }
    }
}

}  // namespace

void HalfTextureRGBA(int dstWidth, int dstHeight, void* dst, int srcWidth, int srcHeight, const void* src)
{
    HalfTexture(4, dstWidth, dstHeight, static_cast<uint8_t*>(dst), srcWidth, srcHeight,
                static_cast<const uint8_t*>(src));
}

void HalfTextureRGB(int dstWidth, int dstHeight, void* dst, int srcWidth, int srcHeight, const void* src)
{
    dbg_csol->Output("HalfTextureRGB( %d, %d, 0x%X, %d,%d, 0x%X\n", dstWidth, dstHeight,
                     unsigned(reinterpret_cast<uintptr_t>(dst)), srcWidth, srcHeight,
                     unsigned(reinterpret_cast<uintptr_t>(src)));
    HalfTexture(3, dstWidth, dstHeight, static_cast<uint8_t*>(dst), srcWidth, srcHeight,
                static_cast<const uint8_t*>(src));
}
