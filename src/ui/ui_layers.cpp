// The UI layer chunk recorded for the UI layers. TODO: read it when they are built.
#include "ui/ui_layers.h"

GameDataChunk g_UILayerChunk;

bool UILayers_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_UILayerChunk.Record(chunk, length); }
