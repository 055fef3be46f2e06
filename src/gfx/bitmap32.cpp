/*
 * Builds, edits and exports 32-bit images held in one owned array, row after row without padding.
 * Constructors fill that array through Allocate, from a flat colour, a gradient, another image or
 * a platform bitmap; the editing methods then change it in place, and CreateBitmap32 or SaveToFile
 * copies the result out. The valid flag, the size and the pixel pointer describe one state and
 * must agree. A refused size or an unreadable source shows as valid being false, and the editing
 * methods then return without effect. Throughout, a pixel value above 0xFFFFFF means an alpha
 * other than zero.
 */
#include "gfx/bitmap32.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/console.h"
#include "gfx/image_writing.h"
#include "gfx/platform_bitmap.h"

namespace {

constexpr uint32_t kOpaque = 0xFF000000u;

// The colour's first and third bytes exchanged, its top byte made opaque.
uint32_t SwapToOpaque(uint32_t c) { return kOpaque | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }

// Blends the low three bytes one at a time and cuts the fraction off: 0 to 255 at t = 0.5 gives
// 127. The top byte comes out zero, so callers must add the alpha.
uint32_t Lerp(uint32_t c1, uint32_t c2, double t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double a = double(c1 >> shift & 255), b = double(c2 >> shift & 255);
        out |= (uint32_t(t * b + (1.0 - t) * a) & 255) << shift;
    }
    return out;
}

// Adapts fwrite to the encoder's callback; a short write counts as failure.
bool WriteStdFile(void* context, const uint8_t* bytes, size_t length)
{
    return std::fwrite(bytes, 1, length, static_cast<FILE*>(context)) == length;
}

}  // namespace

bool CBitmap32::Allocate(int w, int h)
{
    // The old pixels go before the size is checked, so a refused size leaves an empty, invalid
    // image, never the previous one.
    __Free();
    width = height = length = 0;
    if (w < 0 || h < 0 || int64_t(w) * h * 4 > INT32_MAX) return false;
    // The trailing () zeroes the array, so a new image starts fully transparent. A width or height
    // of 0 is accepted and gives a valid image without pixels, which is why later methods test the
    // size as well as valid.
    pixels = new uint32_t[size_t(w) * size_t(h) + 1]();
    width = w;
    height = h;
    length = w * h * 4;
    valid = true;
    return true;
}

// A source whose rows cannot all be read leaves no image, and no size either: callers
// size frames and masks by it.
void CBitmap32::Discard()
{
    __Free();
    width = height = length = 0;
}

CBitmap32::CBitmap32(CBitmap32* other)
{
    if (other != nullptr) Assign(other);
}

// Allocate stands last in the condition, so nothing is allocated until the rectangle has passed.
// The sums are made in 64 bits because x + w could wrap in an int and slip under the width.
CBitmap32::CBitmap32(CBitmap32* other, int x, int y, int w, int h)
{
    // Negative positions or sizes would read outside the source.
    if (other == nullptr || !other->valid || x < 0 || y < 0 || w < 0 || h < 0 ||
        int64_t(x) + w > other->width || int64_t(y) + h > other->height || !Allocate(w, h))
        return;
    // The two images have different row lengths, so each row is copied on its own: the target
    // advances by w, the source by its full width.
    for (int row = 0; row < h; ++row)
        std::memcpy(pixels + size_t(row) * w, other->pixels + size_t(y + row) * other->width + x, size_t(w) * 4);
}

// Sizes below 1 are raised to 1. The colour 0x112233 is stored as 0xFF332211.
CBitmap32::CBitmap32(int w, int h, unsigned colour)
{
    if (!Allocate(std::max(w, 1), std::max(h, 1))) return;
    std::fill_n(pixels, size_t(width) * height, SwapToOpaque(colour));
}

// The blend factor t runs from 0 (c1) towards 1 (c2). Kind 0 goes left to right, 1 top to bottom,
// 2 from the nearest edge inwards, 3 in ellipses, 4 from both sides and 5 from top and bottom. Any
// other kind leaves the image opaque black.
CBitmap32::CBitmap32(int w, int h, unsigned c1, unsigned c2, int kind)
{
    if (w < 2) w = 1;
    if (h < 2) h = 1;
    if (!Allocate(w, h)) return;
    const double dw = w, dh = h, half = std::min(w, h) / 2.0;
    auto put = [&](int x, int y, double t) { pixels[size_t(y) * w + x] = SwapToOpaque(Lerp(c1, c2, t)); };
    std::fill_n(pixels, size_t(w) * h, kOpaque);
    if (kind == 3) {
        std::fill_n(pixels, size_t(w) * h, SwapToOpaque(c1));
        // Ever smaller ellipses towards the centre.
        for (int k = 0; k < half; ++k) {
            if (!(k < h - k && k < w - k)) continue;
            // Since k stays below half the shorter side, both radii are above zero and the
            // divisions below are defined.
            const double ry = (h - 2.0 * k) / 2.0, rx = (w - 2.0 * k) / 2.0;
            for (int y = k; y <= h - 1 - k; ++y)
                for (int x = k; x <= w - 1 - k; ++x) {
                    const double fy = (y - dh / 2.0) / ry, fx = (x - dw / 2.0) / rx;
                    // Later, smaller ellipses overwrite earlier ones, so the centre ends nearest
                    // to c2. In a 4 x 4 image, half is 2 and the two passes use t = 0 and t = 0.5;
                    // corners outside the first ellipse keep c1.
                    if (fy * fy + fx * fx <= 1.0) put(x, y, k / half);
                }
        }
        return;
    }
    if (kind < 0 || kind > 5) return;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int edgeX = std::min(x, w - 1 - x), edgeY = std::min(y, h - 1 - y);
            double t = 0;
            switch (kind) {
            // With w = 4 the columns get t = 0, 0.25, 0.5 and 0.75, so c2 itself is not reached.
            case 0: t = x / dw; break;
            case 1: t = y / dh; break;
            case 2: t = std::min(edgeX, edgeY) / half; break;
            case 4: t = edgeX / (dw / 2.0); break;
            case 5: t = edgeY / (dh / 2.0); break;
            }
            put(x, y, t);
        }
}

void CBitmap32::ReadOpaque(IBitmap* source)
{
    TPixelFormat format = source->GetPixelFormat();
    if (format != pf24bit && format != pf32bit) {
        // Another format is read through a converted copy, whose format comes from its
        // block: a bitmap relabelled after its block was made still shows its pixels.
        std::unique_ptr<IBitmap> converted(IBitmap::Create());
        converted->FromBitmap(source);
        format = converted->GetPixelFormat();
        // The format is tested again before the recursion, so it goes one level deep at most; a
        // copy in yet another format leaves this image empty.
        if (format == pf24bit || format == pf32bit) ReadOpaque(converted.get());
        return;
    }
    const int step = format == pf24bit ? 3 : 4;
    if (!Allocate(source->GetWidth(), source->GetHeight())) return;
    for (int y = 0; y < height; ++y) {
        void* row = nullptr;
        int rowSize = 0;
        source->LockBits(y, &row, &rowSize);
        // The row must hold width pixels of 3 or 4 bytes before any is read; a short row drops the
        // whole image, including the rows already copied.
        if (row == nullptr || rowSize < width * step) return Discard();
        const auto* p = static_cast<const uint8_t*>(row);
        for (int x = 0; x < width; ++x, p += step)
            pixels[size_t(y) * width + x] = kOpaque | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
}

void CBitmap32::ReadWithAlpha(IBitmap* source)
{
    // This comes before the format and size are read, so both are taken from the source as the
    // call leaves it.
    if (source->GetNative() != nullptr) source->FromBitmap(source);
    if (source->GetPixelFormat() != pf32bit || !Allocate(source->GetWidth(), source->GetHeight())) return;
    for (int y = 0; y < height; ++y) {
        void* row = nullptr;
        int rowSize = 0;
        source->LockBits(y, &row, &rowSize);
        if (row == nullptr || rowSize < width * 4) return Discard();
        std::memcpy(pixels + size_t(y) * width, row, size_t(width) * 4);
    }
}

// Smoothing takes effect together with background removal alone: smooth without removeBack does
// nothing. The order matters, as SmoothEdges works outwards from the transparent pixels that
// RemoveBackground makes.
void CBitmap32::CleanUp(bool removeBack, bool smooth)
{
    if (!removeBack) return;
    RemoveBackground();
    if (smooth) SmoothEdges();
}

CBitmap32::CBitmap32(IBitmap* source, bool removeBack, bool smooth)
{
    if (source == nullptr) return;
    ReadOpaque(source);
    CleanUp(removeBack, smooth);
}

CBitmap32::CBitmap32(IBitmap* source, bool removeBack, bool smooth, int)
{
    if (source == nullptr) return;
    ReadWithAlpha(source);
    CleanUp(removeBack, smooth);
}

CBitmap32::CBitmap32(IBitmap* source, bool removeBack, bool smooth, bool keepAlpha)
{
    if (keepAlpha) {
        // The literal 0 is an int and so picks the overload that keeps alpha. Writing true here
        // would select this same constructor and recurse without end.
        CBitmap32 built(source, removeBack, smooth, 0);
        Assign(&built);
    } else {
        CBitmap32 built(source, removeBack, smooth);
        Assign(&built);
    }
}

CBitmap32::~CBitmap32() { __Free(); }

// Leaves width, height and length as they were, so a caller that keeps the object must reset them.
// Calling it twice is harmless, since deleting a null pointer does nothing.
void CBitmap32::__Free()
{
    delete[] pixels;
    pixels = nullptr;
    valid = false;
}

void CBitmap32::Assign(CBitmap32* other)
{
    // Without this test, assigning an image to itself would free the pixels it is about to copy.
    if (other == this) return;
    __Free();
    width = height = length = 0;
    if (other == nullptr || !other->valid || !Allocate(other->width, other->height)) return;
    std::memcpy(pixels, other->pixels, size_t(length));
}

// The pointer leads into the image's own array, so it dangles after a Stretch, an Assign or the
// destructor.
uint8_t* CBitmap32::GetData(int* byteLength) const
{
    if (byteLength != nullptr) *byteLength = valid ? length : 0;
    return valid ? reinterpret_cast<uint8_t*>(pixels) : nullptr;
}

void CBitmap32::RemoveBackground()
{
    if (!valid || width == 0 || height == 0) return;
    // Alpha is masked off here and in the comparison, so pixels match by colour alone. Storing the
    // masked value back is what makes them transparent: 0xFF00FF00 becomes 0x0000FF00.
    const uint32_t background = pixels[size_t(height - 1) * width] & 0xFFFFFF;
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i)
        if ((pixels[i] & 0xFFFFFF) == background) pixels[i] = background;
    ImproveBoundary();
}

void CBitmap32::ImproveBoundary()
{
    if (!valid || width == 0 || height == 0) return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint32_t& p = pixels[size_t(y) * width + x];
            if (p > 0xFFFFFF) continue;
            const uint32_t* candidates[4] = {
                x > 0 ? &p - 1 : nullptr, x < width - 1 ? &p + 1 : nullptr,
                y > 0 ? &p - width : nullptr, y < height - 1 ? &p + width : nullptr};
            for (const uint32_t* c : candidates)
                if (c != nullptr && *c > 0xFFFFFF) {
                    // The colour is taken with alpha still 0, so a filled pixel never serves as a
                    // source for the next one and colours spread by one pixel only, although the
                    // scan works in place.
                    p = *c & 0xFFFFFF;
                    break;
                }
        }
}

void CBitmap32::SmoothEdges()
{
    if (!valid || width == 0 || height == 0) return;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (pixels[size_t(y) * width + x] > 0xFFFFFF) continue;
            for (int ny = std::max(y - 1, 0); ny <= std::min(y + 1, height - 1); ++ny)
                for (int nx = std::max(x - 1, 0); nx <= std::min(x + 1, width - 1); ++nx) {
                    uint32_t& n = pixels[size_t(ny) * width + nx];
                    // The test keeps the subtraction from borrowing below zero. An opaque pixel
                    // among eight transparent ones drops by 32 seven times, from 255 to 31, and
                    // then stays there, so it does not turn transparent itself.
                    if (n >= 0x20000000u) n -= 0x20000000u;
                }
        }
}

void CBitmap32::SetAlphaFromBitmap(CBitmap32* other)
{
    if (other == nullptr || !valid || !other->valid) return;
    const int w = std::min(width, other->width), h = std::min(height, other->height);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t o = other->pixels[size_t(y) * other->width + x];
            const uint32_t brightness = ((o & 255) + (o >> 8 & 255) + (o >> 16 & 255)) / 3;
            uint32_t& p = pixels[size_t(y) * width + x];
            // The minimum means a mask can lower alpha but not raise it. A mask pixel with bytes
            // 255, 128 and 0 has brightness 383 / 3 = 127, so an opaque pixel falls to alpha 127.
            // Pixels outside the common area keep theirs.
            p = (p & 0xFFFFFF) | std::min(p >> 24, brightness) << 24;
        }
}

void CBitmap32::Stretch(int w, int h)
{
    // A size below 1 has no pixels to sample into; it is refused rather than emptied.
    if (!valid || (w == width && h == height) || w < 1 || h < 1 || int64_t(w) * h * 4 > INT32_MAX) return;
    // Sampling reads the old array while the new one fills, so the old one is freed afterwards.
    // Going from 4 columns to 2 takes columns 0 and 2; going from 2 to 4 takes 0, 0, 1, 1.
    auto* stretched = new uint32_t[size_t(w) * size_t(h)];
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            stretched[size_t(y) * w + x] =
                pixels[size_t(int64_t(height) * y / h) * width + size_t(int64_t(width) * x / w)];
    delete[] pixels;
    pixels = stretched;
    width = w;
    height = h;
    length = w * h * 4;
}

void CBitmap32::BoundingBox(tagQFRECT* rect)
{
    if (rect == nullptr) return;
    *rect = {0, 0, 0, 0};
    if (!valid || width == 0 || height == 0) return;
    // The bounds start at the opposite extremes, so the first visible pixel sets all four. Being
    // inclusive, a lone pixel at (3, 2) gives (3, 2, 3, 2), and one at (0, 0) gives the same
    // answer as an empty image.
    int left = width - 1, top = height - 1, right = 0, bottom = 0;
    bool seen = false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[size_t(y) * width + x] > 0xFFFFFF) {
                seen = true;
                left = std::min(left, x);
                top = std::min(top, y);
                right = std::max(right, x);
                bottom = std::max(bottom, y);
            }
    // Nothing visible is told by the pixels seen, not by left above right: a column one
    // pixel wide starts with left equal to right and would keep top above bottom.
    if (!seen) return;
    *rect = {float(left), float(top), float(right), float(bottom)};
}

IBitmap* CBitmap32::CreateBitmap32()
{
    if (!valid) return nullptr;
    IBitmap* out = IBitmap::Create();
    out->SetPixelFormat(pf32bit);
    out->SetWidth(width);
    out->SetHeight(height);
    for (int y = 0; y < height; ++y) {
        void* row = nullptr;
        out->LockBits(y, &row, nullptr);
        if (row != nullptr) std::memcpy(row, pixels + size_t(y) * width, size_t(width) * 4);
    }
    return out;
}

void CBitmap32::SetAlpha(int alpha)
{
    if (!valid || width == 0 || height == 0) return;
    // Only the low eight bits count, so 256 acts as 0. Transparent pixels get the new alpha too
    // and show whatever colour they hold.
    const uint32_t top = uint32_t(alpha & 255) << 24;
    for (size_t i = 0, n = size_t(width) * height; i < n; ++i) pixels[i] = (pixels[i] & 0xFFFFFF) | top;
}

bool CBitmap32::SaveToFile(const char* path)
{
    FILE* file = path != nullptr ? std::fopen(path, "wb") : nullptr;
    if (file == nullptr) {
        dbg_csol->Output("[write_png_file] File %s could not be opened for writing\n", path ? path : "");
        return false;
    }
    // Opening has already created or emptied the file, even when the image is invalid. The result
    // is kept in a variable so that the file is closed whether or not encoding succeeded.
    const bool written = valid && EncodePNG32(reinterpret_cast<const uint8_t*>(pixels), width, height,
                                              WriteStdFile, file, true);
    // The close writes out what the stream still buffers: when it fails the file lacks the
    // image's end, and answering true would report the failure as success.
    return std::fclose(file) == 0 && written;
}

uint32_t Graphics_Bitmap32::Color_Merge(uint32_t c1, uint32_t c2, double t)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double a = double(c1 >> shift & 255), b = double(c2 >> shift & 255);
        // Rounds to nearest where Lerp above truncates: 0 and 255 at t = 0.5 give 127.5, which
        // becomes 128 in the default rounding mode. The top byte of the result is 0.
        out |= (uint32_t(int64_t(std::nearbyint(a * (1.0 - t) + b * t))) & 255) << shift;
    }
    return out;
}

TPixelFormat GetTPixelFormat(int bitsPerPixel)
{
    switch (bitsPerPixel) {
    case 1: return pf1bit;
    case 4: return pf4bit;
    case 8: return pf8bit;
    case 15: return pf15bit;
    case 16: return pf16bit;
    case 24: return pf24bit;
    default: return pf32bit;
    }
}
