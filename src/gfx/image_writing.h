// Writing images: PNG files or buffers from 32-bit pixels, and 24-bit BMP images
// in memory. Pixels are bytes red, green, blue, alpha, rows top to bottom.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes a width x height PNG into the save area under fileName, or, with no file
// name, appends it to the script buffer bufferId. True when the whole image went out.
bool WritePNG32(const char* fileName, const uint8_t* pixels, int width, int height, int bufferId);

// Encodes a PNG and hands its bytes to write (false from it fails the image). The
// last two stage messages end with a line break when lineBreaks is set.
bool EncodePNG32(const uint8_t* pixels, int width, int height, bool (*write)(void* context, const uint8_t*, size_t),
                 void* context, bool lineBreaks);

// A 24-bit BMP of the pixels (bytesPerPixel apart, rows bottom to top in the file)
// from the memory manager, which the caller frees; its size in outSize. Null when
// the size does not fit.
uint8_t* CreateBMP(const uint8_t* pixels, int width, int height, int* outSize, int bytesPerPixel);
