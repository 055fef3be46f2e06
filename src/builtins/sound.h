// The audio built-ins: InitSoundFunctions registers them in their fixed order (their
// function ids). Each reads its arguments, calls the runner's audio layer and writes
// its result; none talks to the engine.
//
// Not done yet: the recording, bus and effect rows hold
// the not-available stand-in (the engine has none of them yet), except what needs no
// engine: the argument checks of audio_effect_create and of the bus arguments, the
// live-wallpaper answer of audio_get_recorder_count, audio_sync_group_debug.
#pragma once

void InitSoundFunctions();
