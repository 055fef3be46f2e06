// Time lines as the rest of the runtime sees them. Not built yet: the time-line
// table; the TMLN chunk is recorded for it.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"

const char* TimeLine_Name(int32_t index);         // "<undefined>" when no such time line

extern GameDataChunk g_TimeLineChunk;
void TimeLine_Init();
bool TimeLine_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
void TimeLine_Quit();
