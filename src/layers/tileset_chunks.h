// The tileset chunk (BGND) as the chunk walk hands it over. Not built yet: the
// tileset table; the chunk is recorded for it.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"

extern GameDataChunk g_TilesetChunk;
void Tileset_Init();
bool Tileset_Load(uint8_t* chunk, uint32_t length, uint8_t* base);

// Not done yet: tilesets come with the layers subsystem; these do nothing.
void Tileset_InitTextures();
void FINALIZE_Tileset();
