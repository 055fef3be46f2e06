// Drawing chunks recorded for the sprite and font tables. TODO: read them when those
// tables are built.
#include "draw/draw_chunks.h"

GameDataChunk g_SpriteChunk;
uint32_t g_DrawColour = 0xFFFFFFFF;
uint32_t g_InitialDrawColour = 0xFFFFFFFF;
float g_CoordFixScaleX = 1.0f;
float g_CoordFixScaleY = 1.0f;

void Sprite_Init() { g_SpriteChunk.Forget(); }
bool Sprite_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_SpriteChunk.Record(chunk, length); }
