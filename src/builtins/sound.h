// The audio built-ins: InitSoundFunctions registers them in their fixed order (their
// function ids). Each reads its arguments, calls the runner's audio layer and writes
// its result; none talks to the engine.
//
// Not done yet: the recording rows hold the not-available stand-in (the engine
// has no capture yet), except the live-wallpaper answer of audio_get_recorder_count.
#pragma once

void InitSoundFunctions();
