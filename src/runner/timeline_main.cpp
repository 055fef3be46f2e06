// Time-line names. TODO: the time-line table from the recorded TMLN chunk; until
// then no time line exists.
#include "runner/timeline_main.h"

GameDataChunk g_TimeLineChunk;

const char* TimeLine_Name(int32_t) { return "<undefined>"; }

void TimeLine_Init() { g_TimeLineChunk.Forget(); }
bool TimeLine_Load(uint8_t* chunk, uint32_t length, uint8_t*) { return g_TimeLineChunk.Record(chunk, length); }
void TimeLine_Quit() { g_TimeLineChunk.Forget(); }
