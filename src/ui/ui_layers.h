// UI layers as the chunk walk hands them over. Not built yet: UI layers and flex
// panels; the UILR chunk is recorded for them.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"

extern GameDataChunk g_UILayerChunk;
bool UILayers_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
