// CPU decoders of block-compressed texture data that the desktop GL device cannot sample:
// PVRTC version 1 (2 and 4 bits per pixel) and ETC1. Output is width x height pixels,
// rows from the top, bytes R, G, B, A.
//
// Both decoders take the length of the compressed data and refuse (false, nothing
// written) data too short for the image, and PVRTC images whose sides are not powers of
// two (its neighbour addressing wraps with masks). The data comes from a texture file
// whose header gives the size: without the length, a file cut short or a header
// claiming a larger image would have the decoder read past the end of the data.
#pragma once

#include <cstdint>
#include <vector>

// Bytes of PVRTC1 data an image of this size needs (blocks padded to two per axis), or 0
// for a size the decoder refuses.
uint32_t PVRTCDataSize(int width, int height, bool twoBitMode);
bool PVRTDecompressPVRTC(const void* data, uint32_t length, int twoBitMode, int width, int height, uint8_t* out);

// Bytes of ETC1 data for the size: 8 per 4 x 4 block, partial blocks counted whole.
uint32_t ETCDataSize(int width, int height);
bool PVRTDecompressETC(const void* data, uint32_t length, int width, int height, uint8_t* out);
// Decodes every 4 x 4 block into width x height words holding blue in their lowest byte
// (0xAARRGGBB); pixels of partial blocks beyond the image are not written.
bool ETCTextureDecompress(const void* data, uint32_t length, int width, int height, uint32_t* out);
// One ETC1 pixel: base colour plus the modifier picked by the pixel's index bits
// (pixelIndices: the block's last four bytes, big-endian), channels clamped, alpha 255.
uint32_t modifyPixel(int red, int green, int blue, int x, int y, uint32_t pixelIndices, int table);

bool util_number_is_power_2(unsigned value);

// A legacy PVR file: the header (little-endian words: header size at byte 0, height at 4,
// width at 8, bits per pixel at 24, "PVR!" at 44), then PVRTC1 data, 2 bits per pixel
// when the header says 2, else 4. False, with nothing in out, for another magic, a
// header size below 52 or past the data, or a size or data length the decoder refuses.
bool PVRDecodeLegacyFile(const uint8_t* data, uint32_t length, int* width, int* height, std::vector<uint8_t>& out);
