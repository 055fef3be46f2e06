// Sequence and curve chunks recorded for their tables. TODO: read them when sequences
// are built.
#include "sequence/sequence_chunks.h"

GameDataChunk g_SequenceChunk;
GameDataChunk g_AnimCurveChunk;

bool Sequence_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_SequenceChunk.Record(chunk, length); }
bool AnimCurve_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_AnimCurveChunk.Record(chunk, length); }
bool Sequence_Prepare() { return true; }
