// Stand-in audio layer.
#include "audio/audio_main.h"

void Audio_Init() {}
void Audio_Tick() {}
void Audio_Quit() {}
void Audio_EngineReportStatus() {}
