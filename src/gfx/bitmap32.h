// CBitmap32: an editable 32-bit image in memory. A pixel is a u32 with red in bits
// 0-7, green 8-15, blue 16-23 and alpha 24-31 (bytes red, green, blue, alpha); rows
// run top to bottom. Transparent means alpha 0.
#pragma once

#include <cstdint>

#include "core/qf_rect.h"

class IBitmap;

class CBitmap32 {
public:
    bool valid = false;
    int width = 0;
    int height = 0;
    int length = 0;                               // width x height x 4
    uint32_t* pixels = nullptr;                   // owned

    CBitmap32() = default;
    explicit CBitmap32(CBitmap32* other);
    // The w x h rectangle at (x, y) of other; invalid and empty unless it lies inside.
    CBitmap32(CBitmap32* other, int x, int y, int w, int h);
    // Every pixel opaque, with the colour's first and third bytes exchanged.
    CBitmap32(int w, int h, unsigned colour);
    // A gradient from c1 to c2 of shape kind 0..5; opaque.
    CBitmap32(int w, int h, unsigned c1, unsigned c2, int kind);
    // From a platform bitmap with every pixel made opaque.
    CBitmap32(IBitmap* source, bool removeBack, bool smooth);
    // From a 32-bit platform bitmap keeping its alpha; the int is unused.
    CBitmap32(IBitmap* source, bool removeBack, bool smooth, int);
    CBitmap32(IBitmap* source, bool removeBack, bool smooth, bool keepAlpha);
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    // The bottom-left pixel's colour becomes transparent everywhere, then ImproveBoundary.
    void RemoveBackground();
    // Transparent pixels take the colour of their first opaque neighbour (left, right, up, down).
    void ImproveBoundary();
    // Pixels next to transparent ones lose 32 of alpha per transparent neighbour.
    void SmoothEdges();
    // Alpha = min(own alpha, the other's brightness) over the common area.
    void SetAlphaFromBitmap(CBitmap32* other);
    void Stretch(int w, int h);                   // nearest neighbour, in place
    // Inclusive bounds of the pixels with non-zero alpha; (0, 0, 0, 0) when none.
    void BoundingBox(tagQFRECT* rect);
    IBitmap* CreateBitmap32();                    // a 32-bit platform bitmap the caller owns; null when invalid
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    uint8_t* GetData(int* byteLength) const;
    void __Free();
    void Assign(CBitmap32* other);
    void SetAlpha(int alpha);
    // The pixels as a PNG at exactly this path. True when written.
    bool SaveToFile(const char* path);

private:
    bool Allocate(int w, int h);                  // false (and invalid) when the size does not fit
    void Discard();                               // frees the pixels and empties the size
    void ReadOpaque(IBitmap* source);
    void ReadWithAlpha(IBitmap* source);
    void CleanUp(bool removeBack, bool smooth);
};

namespace Graphics_Bitmap32 {
// GR_Color_Merge in double precision.
uint32_t Color_Merge(uint32_t c1, uint32_t c2, double t);
}

enum TPixelFormat : int32_t;

// The platform bitmap format of a bit depth: 1, 4, 8, 15, 16 and 24 bits have their own,
// anything else is 32 bits.
TPixelFormat GetTPixelFormat(int bitsPerPixel);
