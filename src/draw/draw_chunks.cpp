// Drawing chunks recorded for the sprite and font tables. TODO: read them when those
// tables are built.
#include "draw/draw_chunks.h"

GameDataChunk g_FontChunk;
GameDataChunk g_EffectDefsChunk;
uint32_t g_DrawColour = 0xFFFFFFFF;
uint32_t g_InitialDrawColour = 0xFFFFFFFF;
float g_CoordFixScaleX = 1.0f;
float g_CoordFixScaleY = 1.0f;

void Font_Init() { g_FontChunk.Forget(); }
bool Font_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_FontChunk.Record(chunk, length); }
bool EffectDefs_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_EffectDefsChunk.Record(chunk, length); }
