// Sequence and curve chunks recorded for their tables. TODO: read them when sequences
// are built.
#include "sequence/sequence_chunks.h"

GameDataChunk g_SequenceChunk;
GameDataChunk g_AnimCurveChunk;

bool Sequence_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_SequenceChunk.Record(chunk, length); }
bool AnimCurve_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_AnimCurveChunk.Record(chunk, length); }
bool Sequence_Prepare() { return true; }

bool Sequence_Exists(int32_t) { return false; }
const char* Sequence_Name(int32_t) { return nullptr; }
int32_t Sequence_Find(const char*) { return -1; }
void Sequence_List(std::vector<int32_t>&) {}
bool AnimCurve_Exists(int32_t) { return false; }
const char* AnimCurve_Name(int32_t) { return nullptr; }
int32_t AnimCurve_Find(const char*) { return -1; }
void AnimCurve_List(std::vector<int32_t>&) {}
