// Pixel blocks of the image readers: the size check every reader makes before it
// allocates, and the memory-manager block the caller later releases. Internal to the
// readers (image_*.cpp); callers use image_readers.h.
#pragma once

#include <cstddef>
#include <cstdint>

// True when width x height is a size the readers decode (both sides positive, within
// kMaxImageSide and g_MaxImagePixels).
bool ImageSizeAllowed(int64_t width, int64_t height);

// width x height 32-bit pixels from the memory manager (cleared when asked), or null when
// the size is not allowed or memory is short.
unsigned char* AllocImagePixels(int width, int height, bool clear);
void FreeImagePixels(void* pixels);

// Little-endian reads from a byte block whose length the caller has checked.
inline uint32_t ReadLE32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t ReadLE16(const unsigned char* p)
{
    return uint16_t(p[0] | p[1] << 8);
}

// The PNG job's decode: its own decoding state, never the shared one of ReadPNGFile.
unsigned char* DecodePNGForJob(const void* data, int length, int* width, int* height, bool scale);
