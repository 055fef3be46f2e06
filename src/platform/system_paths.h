// Where the runner's files are: its own executable, the game files, the save
// folder and the user's cache folder. Each is computed once.
#pragma once

// The game-files prefix. TODO: the folder of the game file once the shell names it.
const char* sysGetFilePrePend();
// The user's cache folder with a trailing "/": $XDG_CACHE_HOME/pelmont/ (by
// default ~/.cache/pelmont/), created with its parents.
const char* sysGetCacheDir();
// The path of the running executable.
const char* GetExeName();
// The save folder with a trailing "/": $XDG_DATA_HOME/pelmont/ (by default
// ~/.local/share/pelmont/).
const char* GetSavePrePend();
