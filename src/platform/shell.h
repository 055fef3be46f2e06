// The application shell: the process's entry, the start-up state machine that a
// repeating timer drives (the runtime's first start-up pass, the splash, the second
// pass, one main-loop tick per timer tick, the end), and the small hooks the runtime
// calls on the platform.
//
// Relies on: the platform back end (events), the main window and its view, the
// runtime's start-up passes (runner/start_up.h) and main loop (runner/main_loop.h).
// States 0 to 4 are the development client (platform/development_download.h), also
// when a game file named at start does not exist; a run without a display reports
// that and ends instead, as nothing could ever answer the client's panels there.
#pragma once

#include <cstdint>
#include <string>

// ---------------------------------------------------------------- process and start-up

extern int g_argc;                                // the process's arguments, as main got them
extern char** g_argv;
extern const char* g_pBundleVersion;              // the runner's version text
extern const char* g_pBundleID;
extern char g_requestedExecutableFile[8192];      // the requested game file's name or path
extern uint8_t g_PackageBuild;                    // the resources folder holds a game file
extern bool g_CommandLineProcessed;               // the arguments went to ProcessCommandLine
extern uint8_t g_bIsEncryptedFile;                // the game file is stored encrypted
constexpr float kShellTimerInterval = float(1.0 / 6000.0);  // the step timer's interval, seconds

// The start-up states. There is no state 10.
enum EngineState : int32_t {
    kStateDownloadSetUp = 0,
    kStateDownloading = 1,
    kStateDownloaded = 2,
    kStateExpanding = 3,
    kStateDownloadFailed = 4,
    kStateFirstPass = 5,
    kStateSplashWait = 6,
    kStateSplash = 7,
    kStateSplashHold = 8,
    kStateSecondPass = 9,
    kStateRunning = 11,
    kStateEnding = 12,
    kStateEnded = 13,
};

// The whole run: launch, the timer loop until the state machine has ended, and the
// shell's own end. The process's exit status.
int Shell_Main(int argc, char** argv);

// The same in pieces, for a caller that drives the timer itself. Shell_Launch hands
// the arguments to the runtime, opens the display (unless "-headless") and chooses
// the game file; false when there is no display (said on standard error).
bool Shell_Launch(int argc, char** argv);
void Shell_HandleEvents();                        // what the window's events ask, between ticks
// The same for a panel's loop inside a tick (a blocking message window, the file
// panel): a quit or close only asks the state machine to end; false once it is ending,
// and the loop must give up.
bool Shell_HandleModalEvents();
void timerFunc();                                 // one tick of the step timer: performGameStep unless minimised
void performGameStep();                           // one step of the state machine
bool Shell_Ended();                               // the state machine reached its end
int Shell_Finish();                               // closes the window and the display; the exit status

int32_t Shell_EngineState();
void enterState(int32_t state);                   // renews the state's entry time
// True when the time since entering the state is at least the seconds given (single
// precision, compared in double), or always under "-runTest".
bool beenInStateForSecs(float seconds);
void Shell_RequestClose();                        // as the window's close button
// Chooses the game file ("-game", else the resources folder's "game.ios") and enters
// the first state: the first pass, the expansion of a package ("zip"), or the
// development client when there is no such file.
void startGame();
void honourInitialOptions();                      // the second pass's initial options: nothing here
// The game file in a folder a panel chose: the standardised path itself, or inside an
// application bundle ("app", any case) "Contents/Resources/<bundle name>.ios".
std::string findGameFileIn(const char* folder);
// A folder panel's answer: 1 runs the game file found in the folder (the first pass
// next), 0 ends the shell unless it is ending already; other codes change nothing.
void selectPlaceFolderPanelDidEnd(const char* folder, int code);
// The debug window's actions: run clears the runtime's pause; pause sets it and single
// step sets it with one paused frame to run on the next tick, both unless the message
// window is up; single stop enters the ending state unless the shell is ending already.
void Shell_DebugWindowRun();
void Shell_DebugWindowPause();
void Shell_DebugWindowSingleStep();
void Shell_DebugWindowSingleStop();

// The runtime's passes as the states run them.
int Mac_Startup();
void Mac_Process();
void Mac_End();

// The resources folder: "data/" beside the executable, with a trailing "/".
const char* GetBundleResourcesDir();

// ---------------------------------------------------------------- hooks of the runtime
// The runtime reaches these through ShellHooks (core/shell_hooks.h), which the shell fills.

// Stops the audio; the error path calls it once the game is ending.
void Terminate();

// What the runner's start-up, step and shut-down ask of the platform. Events are
// handled by the shell between timer ticks, so processing messages does nothing; the
// splash is the shell's own, so the runtime's splash loop draws nothing.
void INITIALIZE_PlatformSpecific();
void FINALIZE_PlatformSpecific();
void Platform_ProcessMessages();                  // lets the platform handle its pending events
bool ShouldDisplaySplash();
void Platform_DrawSplash(int image);              // image i of the splash; -1: the splash is over
void FreeSplash();
void ProcessMessages();                           // nothing: events are handled between timer ticks
void DrawLogo(int);                               // nothing

// The file prefixes and the save-area name and archive expansion, as the runtime asks.
const char* GetFilePrePend();
int OSX_GetSaveFileName(char* buffer, int size, const char* name);
int OSX_ExpandCompressedFile(const char* folder, const char* archive, char* names, int stride, int count);

// The message name an extension function of count arguments is sent as: "f" with 3
// gives "f:Arg1:Arg2:". Nothing is sent on this platform.
std::string CallExtensionFunction(const char* name, int count);
void UpdateQuenforFunctions();                    // once per step: the platform built-ins' state
void QuitQuenforFunctions();
