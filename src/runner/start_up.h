// The runner's start-up and shut-down, as the platform shell drives them:
//
//   ProcessCommandLine (command_line.h), then Init; when it succeeded, BeginToEnd
//   (the first pass: the game file, the built-ins and the window); a few frames
//   later BeginToEnd again (the second pass: graphics, input, loading and preparing
//   the game, the first room); then MainLoop_Process (main_loop.h) once per timer
//   tick while Run_Running holds; at the end Run_EndGame (run_main.h) when the game
//   is still running, EndOfGame, Audio_Quit, Quit, RunGame and FINALIZE_Run_Global
//   (input_events.h).
//
// Also here: finding and reading the game file with its options file and debug file.
#pragma once

#include <cstdint>
#include <string>

// The status the process ends with; 0 until something sets it.
extern int g_ReturnCode;

extern uint8_t* g_pGameFileBuffer;                // the game file's image (memory manager); null until read
extern int32_t g_GameFileLength;
extern int32_t g_GameFileSize;                    // length + 128
extern char* g_pGameFileName;                     // the path read (QFStrDup)
extern char* g_pGameININame;                      // the options file's path (QFStrDup); null when none
extern char* g_pOrigName;                         // the first game ever loaded
extern uint8_t* g_pDebugFile;                     // the debug file's image, null when none
extern int32_t g_DebugFileSize;

// Finds and reads the game file named by "-game" (g_pGameName), "options.ini" beside
// it and the debug file. 0 when the file is in memory; 1 (with "Unable to find
// game!!: %s" shown) when there is none, and the caller ends the program with status 1.
int RunnerLoadGame();
// The platform's file chooser for a game to run: this platform has none (null).
const char* QFGetFileName();
// The second walk over the image RunnerLoadGame read (and GetResolution walked first).
bool RunnerLoadWad();
// The debug file's path for a game file: everything from the last '.' of the file
// name replaced by ".qfdebug"; empty when the name has no '.'.
std::string DebugFileName(const char* gamePath);
// The command line's tokens as the start-up processed them, read by
// parameter_count and parameter_string. Empty until the command line is processed.
extern int g_nArgC;
extern char** g_pArgV;

extern bool g_bGetResolution;                     // the next BeginToEnd is the first pass
extern char* g_pExecuteGame;                      // a game to switch to (QFStrDup), null none
extern char* g_pExitGame;                         // the game to return to after it
extern char* g_pCommandLine;                      // the next start's command line (memory manager, 4,096 bytes)
extern bool g_ReStart;                            // the platform should start again with g_pCommandLine

bool Init();                                      // before anything is loaded
int BeginToEnd();                                 // first pass: 1 when the window was made; second: DoTheWork's result
bool DoTheWork();                                 // loads, prepares and starts the game
bool InitGraphics();
bool PrepareGame();                               // false after showing the failing step's message
bool DrawSplash();
void INITIALIZE_Locale();
// The memory manager's error hook (installed by Init): the text goes through the
// runtime's error report.
void MMErrorHandler(const char* text, bool recoverable);
void EndOfGame();
void Quit();                                      // the finalisers, in their order
void RunGame();                                   // the command line of a restart, when one is asked for
// The platform's end routine: Run_EndGame while the game still runs or holds its rooms, EndOfGame,
// Audio_Quit, Quit, RunGame and FINALIZE_Run_Global, in that order.
void ShutDownRunner();

// Called with the name of every initialiser Init runs and every finaliser Quit runs,
// in order, before it runs (tests and diagnostics); null: none.
typedef void (*StartUpObserver)(const char* step);
extern StartUpObserver g_pStartUpObserver;
