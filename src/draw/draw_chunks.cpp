// The effect definitions chunk is recorded for the layer effects; the drawing state's
// colour and fix-up scales.
#include "draw/draw_chunks.h"

GameDataChunk g_EffectDefsChunk;
uint32_t g_DrawColour = 0xFFFFFFFF;
uint32_t g_InitialDrawColour = 0xFFFFFFFF;
float g_CoordFixScaleX = 1.0f;
float g_CoordFixScaleY = 1.0f;

bool EffectDefs_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_EffectDefsChunk.Record(chunk, length); }
