// The sequence and animation-curve chunks (SEQN, ACRV) as the chunk walk hands them
// over. Not built yet: sequences and curves; each chunk is recorded for them.
#pragma once

#include <cstdint>

#include "core/game_chunk.h"

extern GameDataChunk g_SequenceChunk;
extern GameDataChunk g_AnimCurveChunk;
bool Sequence_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool AnimCurve_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// Binds the sequences' event and moment functions once the scripts are known; true.
bool Sequence_Prepare();
