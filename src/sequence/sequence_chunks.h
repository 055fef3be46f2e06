// The sequence and animation-curve chunks (SEQN, ACRV) as the chunk walk hands them
// over, and the lookups of the two registries. Not built yet: sequences and curves;
// each chunk is recorded for them, and the lookups answer as for empty registries.
#pragma once

#include <cstdint>
#include <vector>

#include "core/game_chunk.h"

extern GameDataChunk g_SequenceChunk;
extern GameDataChunk g_AnimCurveChunk;
bool Sequence_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
bool AnimCurve_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
// Binds the sequences' event and moment functions once the scripts are known; true.
bool Sequence_Prepare();

bool Sequence_Exists(int32_t id);
const char* Sequence_Name(int32_t id);            // null when the id names no sequence
int32_t Sequence_Find(const char* name);          // id of the lowest slot with exactly that name; -1
void Sequence_List(std::vector<int32_t>& ids);    // appends every live id, in slot order
bool AnimCurve_Exists(int32_t id);
const char* AnimCurve_Name(int32_t id);           // null when the id names no curve
int32_t AnimCurve_Find(const char* name);
void AnimCurve_List(std::vector<int32_t>& ids);
