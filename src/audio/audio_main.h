// The audio layer as the runner's start-up, main loop and shut-down call it.
//
// Not done yet: the runner's audio layer (sound table, emitters, the engine's
// device) comes with its own issue; until then these do nothing.
#pragma once

void Audio_Init();
void Audio_Tick();                                // once per frame, under the frame lock
void Audio_Quit();
void Audio_EngineReportStatus();
