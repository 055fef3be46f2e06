// The tileset chunk recorded for the tileset table. TODO: read it when the table is built.
#include "layers/tileset_chunks.h"

GameDataChunk g_TilesetChunk;

void Tileset_Init() { g_TilesetChunk.Forget(); }
bool Tileset_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_TilesetChunk.Record(chunk, length); }

void Tileset_InitTextures() {}
void FINALIZE_Tileset() {}
