// The tileset chunk recorded for the tileset table. TODO: read it when the table is built.
#include "layers/tileset_chunks.h"

GameDataChunk g_TilesetChunk;

void Tileset_Init() { g_TilesetChunk.Forget(); }
bool Tileset_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_TilesetChunk.Record(chunk, length); }

bool Tileset_Exists(int32_t) { return false; }
const char* Tileset_Name(int32_t) { return "<undefined>"; }
int32_t Tileset_Find(const char*) { return -1; }
void Tileset_List(std::vector<int32_t>&) {}
void Tileset_InitTextures() {}
void FINALIZE_Tileset() {}
