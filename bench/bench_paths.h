// Paths the benchmarks use at run time, each defined by the build for the programs that
// need it (tw_paths in cmake/tw.cmake), in a small generated file of their own so that
// the benchmarks' objects do not depend on where the checkout is.
#pragma once

extern const char* const TW_SOURCE_DIR;             // the checkout, for the peers' scripts
extern const char* const TW_GAME_DATA_FILE;         // the game's data file the build makes
