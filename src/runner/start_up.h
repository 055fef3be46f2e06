// The runner's start-up and shut-down, as far as built so far: finding and reading
// the game file with its options file and debug file.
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
// The second walk over the image RunnerLoadGame read (and GetResolution walked first).
bool RunnerLoadWad();
// The debug file's path for a game file: everything from the last '.' of the file
// name replaced by ".qfdebug"; empty when the name has no '.'.
std::string DebugFileName(const char* gamePath);
// The command line's tokens as the start-up processed them, read by
// parameter_count and parameter_string. Empty until the command line is processed.
extern int g_nArgC;
extern char** g_pArgV;

// Finalises the runner (the shut-down order). Not done yet: the modules' finalisers
// are run by their own owners until start-up exists.
void Quit();
