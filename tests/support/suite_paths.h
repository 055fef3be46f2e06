// Folders and programs the suites use at run time, each defined by the build for the
// suites that need it (tw_suite_paths in cmake/tw.cmake). They live in one small
// generated file per suite rather than on every file's command line: the test files'
// objects then do not depend on where the checkout is, and clones share the compiler cache.
#pragma once

extern const char* const TW_TEST_DATA;              // tests/data
extern const char* const GAME_DATA_FILE;            // the game's data file the build makes
extern const char* const PELMONT_BINARY;            // the game's runner
extern const char* const TW_RUNNER_EXE;             // the same runner, as the platform suite names it
extern const char* const TW_ROOMDRAW_RUNNER_EXE;
extern const char* const TW_GUI_HIT_RUNNER_EXE;
extern const char* const GAME_CHANGE_PROBE;
extern const char* const RESTART_PROBE;
extern const char* const CUP_CHECK_SCRIPT;
extern const char* const CUP_BOUNDS_FILE;
extern const char* const REPLAY_DIR;
extern const char* const TW_EXTENSION_LIBRARY_DIR;
extern const char* const TW_EXTENSION_SEEDS;
