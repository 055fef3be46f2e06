// Where the runner's files are: its own executable, the game files, the save
// folder and the user's cache folder, and the path helpers of the shell
// (full paths of script names, the process's current folder).
//
// The game-files prefix is the folder of g_pGameName ("/" until the shell names
// the game file, "data/game.ios" beside the executable by default). The save prefix is
// $XDG_DATA_HOME/pelmont/ (by default ~/.local/share/pelmont/), made on first use.
// Both are computed on the first request and again after g_InitFilePathBuffer is
// cleared (the shell does that when the game file changes), by one thread at a time.
#pragma once

#include <atomic>
#include <cstddef>

extern char* g_pGameName;                         // path of the game file; null until the shell sets it (QFStrDup)
extern std::atomic<bool> g_InitFilePathBuffer;    // both prefixes are computed
// The folder working_directory names, with its trailing delimiter; null until the
// game loader sets it (runner/global_variables.h). Owned (QFStrDup).
extern char* g_pWorkingDirectory;

// The game-files prefix, with a trailing "/".
const char* sysGetFilePrePend();
// The save prefix, with a trailing "/".
const char* sysGetSavePrePend();
const char* GetSavePrePend();                     // the same, as the shell names it
// The path of the running executable.
const char* GetExeName();

// The standardised absolute path of a name: a name not starting with "/" is taken
// relative to the working directory (g_pWorkingDirectory) or, when none is set, to
// the game-files prefix; ".", ".." and doubled separators are resolved ("/.." stays
// "/"), and a trailing "/" is dropped. At most size - 1 bytes, always terminated.
void GetFullPathName(const char* path, char* buffer, size_t size);
// The process's current folder in a new block (MemoryManager::Free it); null when
// it cannot be read.
char* GetCurrentDir();
