// The tileset chunk (BGND) as the chunk walk hands it over, and the tileset list's
// lookups. Not built yet: the tileset table; the chunk is recorded for it, and the
// lookups answer as for a game without tilesets.
#pragma once

#include <cstdint>
#include <vector>

#include "core/game_chunk.h"

extern GameDataChunk g_TilesetChunk;
void Tileset_Init();
bool Tileset_Load(uint8_t* chunk, uint32_t length, uint8_t* base);

bool Tileset_Exists(int32_t index);
const char* Tileset_Name(int32_t index);          // "<undefined>" when the index names no tileset
int32_t Tileset_Find(const char* name);           // first existing tileset with exactly that name; -1
void Tileset_List(std::vector<int32_t>& indices); // appends every existing index, in order
// Not done yet: tilesets come with the layers subsystem; these do nothing.
void Tileset_InitTextures();
void FINALIZE_Tileset();
