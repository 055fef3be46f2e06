// The audio built-ins: InitSoundFunctions registers them in their fixed order (their
// function ids). Each reads its arguments, calls the runner's audio layer and writes
// its result; none talks to the engine.
#pragma once

void InitSoundFunctions();
