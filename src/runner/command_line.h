// The command line and the options file: the tokenizer, every switch the runner
// understands, the "options.ini" keys read at start-up, and the argument list the
// parameter built-ins read.
//
// Relies on the owners of the switches (error display, consoles, collector, timing).
// Switches marked "no further effect" on this platform are only recorded.
#pragma once

#include <cstdint>

#include "audio/audio_main.h"                   // g_fNoAudio, set by "-noaudio"
#include "platform/input/input_recording.h"       // g_pIO_RecordFileName and the switches "-record", "-playback" set
#include "platform/os/system_paths.h"           // g_pGameName, set by "-game"

class IniFile;

constexpr int CMD_BUFFER_SIZE = 2047;             // a token of at most 2,046 characters and its NUL
constexpr int MAX_ARGS = 100;

extern char g_CmdBuffer[CMD_BUFFER_SIZE];
// Every token read also goes to g_nArgC and g_pArgV (start_up.h): at most MAX_ARGS
// owned copies (QFStrDup).
extern bool g_CmdTokenTruncated;                  // the last token was longer than the buffer

// Switch state.
extern bool g_bDebugMode;                         // "-debug", or "Debug" in options.ini
extern bool g_fTraceScripts;                      // "-trace"
extern bool g_bExtensionsEnabled;                 // cleared by "-ext"
extern bool g_fUseInterpreter;                    // cleared by "-oldexec"
extern bool g_bInAWindow;                         // "-inawindow": never full screen
extern bool g_bMiniDump, g_bFullMiniDump;
extern bool g_bOutputDebugString;                 // "-outputdebugstring"
extern char* g_pMiniDumpDir;
extern char* g_pExitGame_CMD;                     // "-exit"
extern char* g_pExitDir;                          // "-dir"
extern char* g_pQFDebugPath;                      // "-qfdebugpath"
extern bool g_bSteam;                             // "-steam": sandboxed mode
// Sandboxed mode from either source: "-steam" or the game header's flag 0x1000. While
// set, registration leaves out the built-ins that load native libraries.
extern bool g_SteamWorkshop;
extern bool g_bSoftwareVertexProcessing;          // "-software"
extern bool g_bHardwareMode;                      // "-intel", with the graphics layer's g_bManualClear
extern bool g_bVanillaGFX;
extern char* g_pProfileDumpFile;                  // "-profiledump" file and interval
extern int32_t g_ProfileDumpInterval;
extern bool g_bMultiVB, g_bNoVB, g_bCompressTextures, g_bManualVSync, g_bNoDirectInput;
extern bool g_bRunTest;                           // "-runTest"
extern int32_t g_WallpaperDisplayMode;            // "-monitor": 2 span, 0 main, 1 a monitor
extern int32_t g_WallpaperMonitor;

// options.ini settings.
extern char* g_pAppDisplayName;                   // "DisplayName"
extern char* g_pAppCopyright;                     // "Copyright"
extern int32_t g_AppMajorVersion, g_AppMinorVersion, g_AppBuildVersion;
// The game's allowed orientations ("OrientLandscape"... in options.ini), 1 allowed.
extern int32_t g_DefaultOrient_landscape, g_DefaultOrient_portrait, g_DefaultOrient_landscapeFlipped,
    g_DefaultOrient_portraitFlipped;

// Reads the token at position into g_CmdBuffer (and the argument list); the position
// after it. A token longer than the buffer keeps its first 2,046 characters.
int GetNextCmd(int position, const char* text);
// The banner, the reset, and every switch left to right.
void ProcessCommandLine(const char* text);

// The options file's keys (section "Mac" unless said otherwise).
void Platform_SetupM(IniFile* options);
void Platform_Setup(IniFile* options);
void Misc_Setup(IniFile* options);
void OverwriteGameINI(IniFile* target, IniFile* source);
// Copies the key's text from source to target when the source has it.
void OverwriteGameINIKey(IniFile* target, IniFile* source, const char* section, const char* key);
// The orientation restriction as handed to the platform: landscape, portrait,
// landscape flipped, portrait flipped.
void Platform_GetOrientations(bool out[4]);

void FreeCommandLine();                           // forgets the argument list and switch texts
