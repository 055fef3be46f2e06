// File, path and environment helpers: splitting and joining paths, folder chains, the
// per-run temporary folder and the cache folder, environment variables, and restarting
// the runner on another game. Relies on the load/save layer's white lists
// (data/load_save.h) through WhiteListHooks, the platform's paths and window state
// through RestartHooks, and the debug console.
//
// Both '\\' and '/' are path delimiters everywhere. Every text returned is a new copy
// from the memory manager (null where said), which the caller frees with
// MemoryManager::Free.
//
// Failing system calls are reported on the debug console and turned into a false result
// or an early return; none of them is a script error.
#pragma once

#include <string>
#include <vector>

// ---------------------------------------------------------------- paths

char* ExtractFileName(const char* path);          // after the last delimiter, or the whole path
// Before the last delimiter, with it when withDelimiter holds; empty when there is no
// delimiter or the result would be empty.
char* ExtractFilePath(const char* path, bool withDelimiter);
// From the last '.' anywhere in the path to the end, the '.' included; empty when
// there is none ("dir.old/readme" gives ".old/readme").
char* ExtractFileExt(const char* path);
char* ExtractFileDrive(const char* path);         // the whole path: there are no drive letters

bool IsPathDelimiter(const char* text, int position);  // 1 <= position < length, '\\' or '/' there
char* ExcludeTrailingPathDelimiter(char* text);   // drops one trailing delimiter of a text of 2+ chars, in place

// Removes each "name/.." step in place (".." steps with no name before them stay).
void replaceDotDot(char* path);

// Creates the folder and every missing parent (access mode 0777). True when the folder
// exists afterwards; false, reported, when a step cannot be made or a file is in the way.
bool ForceDirectories(const char* path);

void DestroyDir(const char* path);                // deletes a folder and everything in it
bool DirectoryExists(const char* path);           // true when the path names an existing folder
// Removes the file or folder at the path, with everything in it; symbolic links are
// removed, never followed. A null path does nothing; failures are not reported.
void iDeleteDirectory(const char* path);

// ---------------------------------------------------------------- run folders

// The game's project name, which names the temporary folder: a copy (memory manager)
// set when the game header is read (runner/game_header.cpp); null until then.
extern char* g_pGameProjectName;

// The file functions' white lists (data/load_save.h), which the run folders enter once
// made. data/load_save.cpp fills the entry as the program starts; null: nothing.
struct WhiteListHooks {
    void (*allowFolder)(const char* folder);      // enters the folder in the load and save lists
};
extern WhiteListHooks g_WhiteListHooks;

// The per-run temporary folder "/tmp/<project name>.XXXXXX/" ("Tarnwick" when the game
// has no project name), entered in both white lists. MakeTempDir is true when it exists.
bool MakeTempDir();
void DestroyTempDir();                            // removes it with its contents, when it was made
char* File_TempDir();                             // its path with a trailing "/", or null
char* File_CacheDir();                            // the cache folder, entered in both white lists on first use
// The user's cache folder with a trailing "/": $XDG_CACHE_HOME/pelmont/ (by
// default ~/.cache/pelmont/), created with its parents.
const char* sysGetCacheDir();
// A per-user base folder as XDG names it: the variable when it holds an absolute path,
// else homeFallback under $HOME (".cache", ".local/share").
std::string XdgBaseFolder(const char* variable, const char* homeFallback);
// The game's folder in one area of the user's library, made with any missing parents
// (no trailing "/"). The library stands in as XDG's folders: "Caches" is
// $XDG_CACHE_HOME/pelmont, "Application Support" $XDG_DATA_HOME/pelmont, and any other
// area the folder of that name under $XDG_DATA_HOME/pelmont.
std::string appLibraryPath(const char* folder);

void INITIALIZE_Support_File();                   // makes the temporary folder
void FINALIZE_Support_File();                     // removes it

// ---------------------------------------------------------------- environment and processes

char* EnvironmentGetVariable(const char* name);   // the value, or null when it is not set

// Restarts the runner on "<game-files prefix><folder>/game.ios" (game_change; program is
// not used). The window's state and the launch parameters go to the TARNWICK_INITIAL_*
// environment variables; the new runner gets "-game" and the path, and the number of a
// pipe's write end in TARNWICK_EXEC_NOTIFY_PIPE. Once it writes to the pipe this process
// removes its temporary folder and exits with status 0. When the pipe closes with nothing
// written (the new runner could not start), this returns and the current game goes on.
void File_Execute(const char* program, const char* launchParameters, const char* folder);

// What restarting the runner asks of the platform, which fills it as the program starts
// (with system_paths.cpp, which this file's cache folder already relies on).
struct RestartHooks {
    const char* (*exeName)();                     // the runner's executable; null or empty: no restart
    const char* (*gameFilesPrefix)();             // what game-file paths start with; null: ""
    void (*passWindowState)();                    // sets TARNWICK_INITIAL_WINDOW_*; null: nothing
};
extern RestartHooks g_RestartHooks;

// Opening documents through the shell is not offered on this platform: always false.
bool File_ShellExecute(const char* file, const char* parameters, const char* folder);
