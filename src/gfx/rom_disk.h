// The built-in resource disk: a block of image files compiled into the program
// (g_RomDisk), from which the particle shapes, the debug overlay's font and the mouse
// cursor are made. Relies on the texture reader (gfx/graphics_texture.h) for LoadTexture.
//
// Disk image, all little-endian: int32 file count N; N entries of int32 size and int32
// offset from the image's start; then the file contents.
//
// The program's disk (drawn at build time by assets/romdisk/make_romdisk.cpp) holds 17 files:
//   0       64 x 64 raw image, plain white
//   1..14   64 x 64 raw images centred on (32, 32): the particle shapes pixel, disk, square,
//           line, star, circle, ring, sphere, flare, spark, explosion, cloud, smoke, snow
//           (white, the shape in alpha)
//   15      256 x 128 raw image, the debug font: 16 columns x 8 rows of 16 x 16 cells,
//           character c (0..127) in column c % 16, row c / 16; printable ASCII only, each
//           glyph 10 x 16 pixels from x = 3 of its cell, white, the glyph in alpha
//   16      64 x 64 PNG, the mouse cursor: an arrow with its tip at (2, 2)
// A raw image is "RAW ", int32 width, int32 height, int32 kind 0, then width x height
// RGBA bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct Texture;

extern "C" const unsigned char g_RomDisk[];       // the program's disk image (assembled in from the build)
extern "C" const uint32_t g_RomDiskBytes;         // bytes in g_RomDisk

class RomDisk {
public:
    // Mounts the disk image of length bytes; the start-up sequence calls
    // Init(g_RomDisk, g_RomDiskBytes). An image whose count or entries reach outside it is
    // reported and mounts an empty disk (false).
    static bool Init(const unsigned char* image, size_t length);

    static const unsigned char* Load(int index);  // file's bytes, null when index is not a file
    static int Size(int index);                   // file's size in bytes, 0 when index is not a file

    // A texture of file index made by the texture reader (format 0, scalable); an index
    // beyond the disk hands the reader an empty file.
    static Texture* LoadTexture(int index);

    // True for any address inside the mounted image (header included), so its users never
    // free the disk's bytes.
    static bool MemoryInRomDisk(const void* address);

    static const unsigned char* ms_pRomDiskBase;  // mounted image, null when none
    static int64_t ms_nRomDiskSize;               // sum of the file sizes

private:
    static size_t ms_nRomDiskLength;              // bytes in the mounted image
    static int ms_nFiles;                         // N of the mounted image
};
