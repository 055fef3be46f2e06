// The game data's named images for the runner's own use ("EMBI"): the particle
// system's built-in shapes and the fallback image lent to textures not loaded yet.
//
// Relies on the game data image (names and page entries stay in it).
#pragma once

#include <cstdint>

struct QFTPageEntry;

struct EmbeddedImage {
    const char* name;                             // in the game data image
    QFTPageEntry* pageEntry;                      // in the game data image
};

extern EmbeddedImage* g_EmbeddedImages;           // owned table
extern int32_t g_NumEmbeddedImages;
extern EmbeddedImage* g_pFallbackTexture;         // one of the table, or null

// "EMBI" from a block [base, base + size) that holds the chunk: every offset is checked,
// and a damaged chunk is refused (false, with a console line) leaving an empty table.
bool EmbeddedImages_LoadChunk(const uint8_t* chunk, uint32_t length, uint8_t* base, uint64_t size);
bool EmbeddedImages_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// First image whose name equals pattern, or contains it when partial; null for null.
EmbeddedImage* EmbeddedImage_Find(const char* pattern, bool partial);
// The first image whose name contains "fallbacktexture" becomes the fallback.
void SetupFallbackTexture();
void EmbeddedImages_Clear();
