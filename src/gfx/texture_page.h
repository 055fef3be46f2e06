// The game data's texture pages: where each image lies on a texture (a page entry),
// and the tables the game file's page and texture chunks fill. The runner's loaders
// fill them; drawing reads them.
#pragma once

#include <cstdint>

// A page entry: 22-byte records of 11 s16 values, read in place from the image.
struct QFTPageEntry {
    int16_t x, y, w, h;                           // on the texture
    int16_t xOffset, yOffset;                     // of the cropped image in the original
    int16_t cropWidth, cropHeight;
    int16_t originalWidth, originalHeight;
    int16_t tp;                                   // texture: file index, then texture id
};
static_assert(sizeof(QFTPageEntry) == 22);

extern uint8_t* g_pTexturePageChunk;              // TPAG chunk data; null: none loaded
extern int32_t* g_QFTextures;                     // TXTR: texture id per file texture (owned)
extern int32_t g_NumQFTextures;
