// The application shell (see shell.h): launch, the step timer and the start-up state
// machine, and the runtime's platform hooks.
#include "platform/shell.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "audio/audio_main.h"
#include "builtins/dialogs.h"
#include "builtins/files.h"
#include "builtins/native_hooks.h"
#include "core/console.h"
#include "core/file_paths.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/shell_hooks.h"
#include "core/timing.h"
#include "data/load_save.h"
#include "draw/camera_manager.h"
#include "gfx/graphics_frame.h"
#include "platform/builtin_registration.h"
#include "platform/development_download.h"
#include "platform/dialog_panels.h"
#include "platform/download_panels.h"
#include "platform/dynamic_libraries.h"
#include "platform/entry_panel.h"
#include "platform/extensions.h"
#include "platform/file_dialogs.h"
#include "platform/gl_view.h"
#include "platform/main_window.h"
#include "platform/message_window.h"
#include "platform/os/backend.h"
#include "platform/os/console_output.h"
#include "platform/os/os_queries.h"
#include "platform/os/system_paths.h"
#include "platform/platform_functions.h"
#include "platform/soak.h"
#include "platform/video_playback.h"
#include "platform/view_input.h"
#include "runner/builtin_hooks.h"
#include "runner/command_line.h"
#include "runner/game_header.h"
#include "runner/input_events.h"
#include "runner/main_loop.h"
#include "runner/start_up.h"

int g_argc = 0;
char** g_argv = nullptr;
const char* g_pBundleVersion = "0.1";
const char* g_pBundleID = "pelmont";
char g_requestedExecutableFile[8192] = {};
uint8_t g_PackageBuild = 1;
bool g_CommandLineProcessed = false;
uint8_t g_bIsEncryptedFile = 0;

namespace {

constexpr size_t kCommandLineCapacity = 8192;     // g_pCommandLine's block, terminator included
constexpr size_t kLaunchParamsLimit = 4096;

int32_t s_engineState = kStateDownloadSetUp;
int64_t s_dateStateEntered = 0;                   // ShellClock at the last EnterState, µs
bool s_singleStep = false;
bool s_miniaturised = false;
bool s_runtimeStarted = false;                    // Mac_Startup ran Init
bool s_terminate = false;                         // the application is asked to end
bool s_haveInternet = false;                      // the network was reachable at launch
bool s_namedGameMissing = false;                  // a run without a display names a game file that does not exist
std::string s_executableGameFile;                 // the game file a folder panel chose

// The shell's own clock: the runtime's clock restarts when the runtime initialises,
// in the middle of the shell's timing.
int64_t ShellClock()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Appends at most limit bytes of text, keeping the block's terminator.
void AppendLimited(char* buffer, const char* text, size_t limit)
{
    const size_t used = std::strlen(buffer);
    const size_t room = kCommandLineCapacity - 1 - used;
    const size_t n = std::min({std::strlen(text), limit, room});
    std::memcpy(buffer + used, text, n);
    buffer[used + n] = '\0';
}

// One argument as the tokenizer reads it back: in double quotes when it holds a blank.
std::string QuotedArgument(const char* argument)
{
    if (std::strpbrk(argument, " \t") == nullptr) return argument;
    return std::string("\"") + argument + "\"";
}

bool IsRegularFile(const char* path)
{
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

void startGame()
{
    g_requestedExecutableFile[0] = '\0';
    std::string candidate = g_pGameName != nullptr ? g_pGameName : std::string(GetBundleResourcesDir()) + "game.ios";
    // The full path: a name from the working folder would be lost once the runner
    // moves into the game's folder before it reads the file.
    if (!candidate.empty() && candidate[0] != '/') {
        char here[4096];
        if (getcwd(here, sizeof here) != nullptr) candidate = std::string(here) + "/" + candidate;
    }
    if (IsRegularFile(candidate.c_str())) {
        const size_t slash = candidate.rfind('/');
        const std::string last = slash == std::string::npos ? candidate : candidate.substr(slash + 1);
        std::snprintf(g_requestedExecutableFile, sizeof g_requestedExecutableFile, "%s", last.c_str());
        dbg_csol->Output("requested file - %s\n", last.c_str());
        const size_t dot = last.rfind('.');
        const bool package = dot != std::string::npos && strcasecmp(last.c_str() + dot + 1, "zip") == 0;
        if (!package) {
            std::snprintf(g_requestedExecutableFile, sizeof g_requestedExecutableFile, "%s", candidate.c_str());
            char* name = QFStrDup(candidate.c_str());
            QFStrFree(g_pGameName);
            g_pGameName = name;
            g_InitFilePathBuffer = false;
            enterState(kStateFirstPass);
        } else {
            enterState(kStateExpanding);
        }
    } else {
        std::snprintf(g_requestedExecutableFile, sizeof g_requestedExecutableFile, "%s", candidate.c_str());
        g_PackageBuild = 0;
        // Without a display no panel can ever be shown or answered: the download states
        // would retry for good, so a named game file that is missing ends such a run.
        s_namedGameMissing = g_pGameName != nullptr && g_fHeadless;
        enterState(kStateDownloadSetUp);
    }
    g_DisplayRefresh = GetCurrentDisplayFrequency() > 0.0f ? GetCurrentDisplayFrequency() : 60.0;
}

namespace {

// A named game file that is missing ends the run with a failure.
void ReportMissingGame(const char* what)
{
    std::fprintf(stderr, "%s: %s does not exist.\n", what, g_requestedExecutableFile);
    dbg_csol->Output("%s: %s does not exist\n", what, g_requestedExecutableFile);
    if (g_ReturnCode == 0) g_ReturnCode = 1;
    enterState(kStateEnding);
}

// The drawn message window, or the drawn text entry standing in for it, is up: its
// step runs instead of the game's.
bool MessageWindowUp() { return windowMessage.bIsInMessageMode || EntryPanel_Up(); }

}  // namespace

void performGameStep()
{
    if (s_engineState == kStateEnded) return;
    if (s_engineState == kStateRunning || s_engineState == kStateEnding) {
        g_fFlip = 1;
        GLView_BeginRender(false);
    }
    DialogPanels_Poll();
    // The drawn message window (or the drawn text entry) stands in for every state's
    // work while it is up.
    const bool entry = EntryPanel_Up();
    const bool message = windowMessage.bIsInMessageMode || entry;
    if (message && (s_engineState == kStateRunning || s_engineState == kStateEnding)) {
        if (entry) EntryPanel_Frame();            // into the render begun above
        else drawMessageFrame();
    } else if (message && GLView_ContextCreated()) {
        if (entry) EntryPanel_Step();
        else performMessageStep();
    }
    switch (message ? -1 : s_engineState) {
    case kStateDownloadSetUp:
    case kStateDownloading:
    case kStateDownloaded:
    case kStateDownloadFailed:
    case kStateExpanding:
        if (s_namedGameMissing) {
            ReportMissingGame("No game file");
        } else {
            Download_Tick();
            DownloadPanels_Frame();
        }
        break;
    case kStateFirstPass: {
        const int result = Mac_Startup();
        // A failed first pass (no window, a damaged game file) ends the run: the
        // second pass must not run on what it left.
        if (result == 0) {
            if (g_ReturnCode == 0) g_ReturnCode = 1;
            enterState(kStateEnding);
            break;
        }
        if (g_InitialScreenFlags & kScreenFullScreen) {
            ToggleFullScreen();
            wind_fullscreen = 1;
        }
        enterState(kStateSplashWait);
        break;
    }
    case kStateSplashWait:
        if (beenInStateForSecs(0.2f)) {
            GLView_BeginRender(true);
            GLView_EndRender(false, true);
            enterState(kStateSplash);
        }
        break;
    case kStateSplash:
        GLView_BeginRender(true);
        GLView_EndRender(false, true);
        if (beenInStateForSecs(0.2f)) enterState(kStateSplashHold);
        break;
    case kStateSplashHold:
        if (beenInStateForSecs(3.0f)) {
            GLView_BeginRender(false);
            GLView_EndRender(false, true);
            enterState(kStateSecondPass);
        } else {
            GLView_BeginRender(true);
            GLView_EndRender(false, true);
        }
        break;
    case kStateSecondPass:
        enterState(kStateRunning);
        GLView_BeginRender(false);
        GLView_ClearToBlack();
        GLView_EndRender(false, true);
        // A second pass that failed (graphics that would not start, a game that would
        // not load) ends the run with a failure status, not as a success.
        if (BeginToEnd() == 0 && g_ReturnCode == 0) g_ReturnCode = 1;
        honourInitialOptions();
        if (!Run_Running) enterState(kStateEnding);
        break;
    case kStateRunning: {
        g_fFlip = 0;
        const bool paused = Run_Paused;
        if (s_singleStep) Run_Paused = false;
        const int64_t begun = ShellClock();
        Mac_Process();
        Soak_Step(ShellClock() - begun);
        Video_Poll();
        if (!Run_Running) enterState(kStateEnding);
        if (s_singleStep) {
            s_singleStep = false;
            Run_Paused = paused;
        }
        break;
    }
    default:
        break;
    }
    if (s_engineState == kStateEnding) {
        // The game still running (the window closed, the application asked to quit)
        // is ended by Mac_End, so its room, instances and extensions go as at a
        // game_end; clearing the flag first would skip that and leave them behind.
        Soak_End();
        Download_Shutdown();
        DownloadPanels_Close();
        Mac_End();
        Run_Running = false;
        enterState(kStateEnded);
    }
    if (s_engineState >= 10 && GLView_ContextCreated()) GLView_EndRender(g_fFlip != 0, g_fFlip != 0);
}

void honourInitialOptions() {}

std::string findGameFileIn(const char* path)
{
    char standard[8192];
    GetFullPathName(path != nullptr ? path : "", standard, sizeof standard);
    const char* slash = std::strrchr(standard, '/');
    const std::string last = slash != nullptr ? slash + 1 : standard;
    const size_t dot = last.rfind('.');
    if (dot == std::string::npos || strcasecmp(last.c_str() + dot + 1, "app") != 0) return standard;
    return std::string(standard) + "/Contents/Resources/" + last.substr(0, dot) + ".ios";
}

void selectPlaceFolderPanelDidEnd(const char* folder, int code)
{
    if (code == 1) {
        s_executableGameFile = findGameFileIn(folder);
        g_bIsEncryptedFile = 0;
        std::snprintf(g_requestedExecutableFile, sizeof g_requestedExecutableFile, "%s", s_executableGameFile.c_str());
        enterState(kStateFirstPass);
    } else if (code == 0) {
        if (s_engineState != kStateEnding && s_engineState != kStateEnded) enterState(kStateEnding);
    }
}

// ---------------------------------------------------------------- states

int32_t Shell_EngineState() { return s_engineState; }

void enterState(int32_t state)
{
    s_engineState = state;
    s_dateStateEntered = ShellClock();
}

bool beenInStateForSecs(float seconds)
{
    if (g_bRunTest) return true;
    return double(ShellClock() - s_dateStateEntered) / 1000000.0 >= double(seconds);
}

void Shell_RequestClose()
{
    if (s_engineState != kStateEnding && s_engineState != kStateEnded) s_engineState = kStateEnding;
}

// The debug window's controls.
void Shell_DebugWindowRun() { Run_Paused = false; }

void Shell_DebugWindowPause()
{
    if (!MessageWindowUp()) Run_Paused = true;
}

void Shell_DebugWindowSingleStep()
{
    if (MessageWindowUp()) return;
    Run_Paused = true;
    s_singleStep = true;
}

void Shell_DebugWindowSingleStop()
{
    if (s_engineState != kStateEnding && s_engineState != kStateEnded) enterState(kStateEnding);
}

// ---------------------------------------------------------------- launch and the timer

bool Shell_Launch(int argc, char** argv)
{
    g_argc = argc;
    g_argv = argv;
    s_terminate = false;
    if (!g_CommandLineProcessed) {
        std::string line;
        for (int i = 0; i < argc; ++i) {
            if (i > 0) line += ' ';
            line += QuotedArgument(argv[i]);
        }
        dbg_csol->Output("Command Line = %s\n", line.c_str());
        ProcessCommandLine(line.c_str());
        g_CommandLineProcessed = true;
    }
    if (Soak_Begin()) dbg_csol->Output("Soak driver on\n");
    if (!g_fHeadless) {
        std::string error;
        if (!Backend::VideoInit(&error)) {
            std::fprintf(stderr,
                         "No display to open the game's window on (%s). Set DISPLAY to a running X server, or run "
                         "with -headless.\n",
                         error.c_str());
            return false;
        }
    }
    g_backingScaleFactor = 1.0;
    dbg_csol->Output("Data path = <%s>\n", appLibraryPath("Application Support").c_str());
    PropagateGameName(nullptr);
    s_haveInternet = GetIsNetworkConnected(false);
    dbg_csol->Output("Reachable = %s\n", s_haveInternet ? "have internet" : "no internet");
    startGame();
    return true;
}

namespace {

// What the window's events ask; a quit ends the runtime at once only when no step is
// under way (inModalLoop: a panel's loop inside a step, which the end must not pull the
// runtime from under).
void HandleEvents(bool inModalLoop)
{
    Backend::Event event;
    while (Backend::PollEvent(&event)) {
        switch (event.kind) {
        case Backend::EventKind::Quit:
            // As the application menu's quit: the runtime ends within this call.
            if (s_engineState != kStateEnding && s_engineState != kStateEnded) {
                s_engineState = kStateEnding;
                if (!inModalLoop) performGameStep();
            }
            s_terminate = true;
            break;
        case Backend::EventKind::Close: Shell_RequestClose(); break;
        case Backend::EventKind::Resized: MainWindowResized(event.a, event.b); break;
        case Backend::EventKind::MouseEntered: MouseEntered(); break;
        case Backend::EventKind::MouseLeft: MouseExited(); break;
        case Backend::EventKind::Minimised: s_miniaturised = true; break;
        case Backend::EventKind::Restored: s_miniaturised = false; break;
        // The window losing the keyboard asks the game to pause; getting it back cancels
        // a pause the next step has not taken yet.
        case Backend::EventKind::FocusLost: g_OSPauseEventRaised = true; break;
        case Backend::EventKind::FocusGained: g_OSPauseEventRaised = false; break;
        default:
            ViewInputEvent(event);
            if (s_engineState <= kStateDownloadFailed) DownloadPanels_PointerEvent();
            break;
        }
    }
}

}  // namespace

void Shell_HandleEvents() { HandleEvents(false); }

bool Shell_HandleModalEvents()
{
    HandleEvents(true);
    return s_engineState != kStateEnding && s_engineState != kStateEnded;
}

void timerFunc()
{
    if (!s_miniaturised) performGameStep();
    if (s_engineState == kStateEnded) s_terminate = true;
}

bool Shell_Ended() { return s_terminate; }

int Shell_Finish()
{
    DestroyMainWindow();
    Backend::VideoQuit();
    return g_ReturnCode;
}

int Shell_Main(int argc, char** argv)
{
    if (!Shell_Launch(argc, argv)) return 1;
    Backend::RunLoop(kShellTimerInterval, Shell_HandleEvents, timerFunc, Shell_Ended);
    return Shell_Finish();
}

// ---------------------------------------------------------------- the runtime's passes

int Mac_Startup()
{
    dbg_csol->Output("*******************************************\n");
    dbg_csol->Output("*  Pelmont runner for Linux        V0.1   *\n");
    dbg_csol->Output("*******************************************\n");
    if (g_pCommandLine == nullptr) {
        g_pCommandLine = static_cast<char*>(MemoryManager::Alloc(kCommandLineCapacity, __FILE__, __LINE__, true));
        g_pCommandLine[0] = '\0';
        // Arguments beyond the block's capacity are cut.
        for (int i = 1; i < g_argc; ++i) {
            AppendLimited(g_pCommandLine, QuotedArgument(g_argv[i]).c_str(), kCommandLineCapacity);
            AppendLimited(g_pCommandLine, " ", 1);
        }
        if (g_PackageBuild) {
            const char* game = g_pGameName != nullptr ? g_pGameName : g_requestedExecutableFile;
            const std::string option = std::string("-game \"") + game + "\" ";
            AppendLimited(g_pCommandLine, option.c_str(), kCommandLineCapacity);
            if (g_DebugConsoleOutputFileName != nullptr) {
                const std::string debug = std::string("-debugoutput \"") + g_DebugConsoleOutputFileName + "\" ";
                AppendLimited(g_pCommandLine, debug.c_str(), kCommandLineCapacity);
            }
            if (g_ConsoleOutputFileName != nullptr) {
                const std::string output = std::string("-output \"") + g_ConsoleOutputFileName + "\" ";
                AppendLimited(g_pCommandLine, output.c_str(), kCommandLineCapacity);
            }
            dbg_csol->Output("CommandLine: %s\n", g_pCommandLine);
        }
    }
    MemoryManager::Init();
    dbg_csol->Output("MemoryManager allocated: %d\n", int(MemoryManager::m_Total));
    if (const char* params = std::getenv("TARNWICK_INITIAL_LAUNCH_PARAMETERS")) {
        dbg_csol->Output("Found environment launch params:%s\n", params);
        AppendLimited(g_pCommandLine, " ", kLaunchParamsLimit);
        AppendLimited(g_pCommandLine, params, kLaunchParamsLimit);
        unsetenv("TARNWICK_INITIAL_LAUNCH_PARAMETERS");
    }
    dbg_csol->Output("Processing command line %s\n", g_pCommandLine);
    ProcessCommandLine(g_pCommandLine);
    if (!Init()) return 0;
    s_runtimeStarted = true;
    g_flagBitPattern = uint32_t(Timing_Time());   // element references carry a per-run marker
    return BeginToEnd();
}

void Mac_Process()
{
    MainLoop_Process();
}

void Mac_End()
{
    Video_Shutdown();
    if (s_runtimeStarted) ShutDownRunner();
    s_runtimeStarted = false;
    FINALIZATION_Support_DLL();
    g_InitFilePathBuffer = false;
}

const char* GetBundleResourcesDir()
{
    static std::string folder;
    if (folder.empty()) {
        const std::string exe = GetExeName();
        const size_t slash = exe.rfind('/');
        folder = (slash == std::string::npos ? std::string(".") : exe.substr(0, slash)) + "/data/";
    }
    return folder.c_str();
}

// ---------------------------------------------------------------- hooks

void Terminate()
{
    Audio_Quit();
}

void INITIALIZE_PlatformSpecific() {}
void FINALIZE_PlatformSpecific() {}
void Platform_ProcessMessages() {}
bool ShouldDisplaySplash() { return false; }
void Platform_DrawSplash(int) {}
void FreeSplash() { GLView_FreeSplash(); }
void ProcessMessages() {}
void DrawLogo(int) {}

const char* GetFilePrePend() { return sysGetFilePrePend(); }

int OSX_GetSaveFileName(char* buffer, int size, const char* name)
{
    return LoadSave::_GetSaveFileName(buffer, size, name);
}

int OSX_ExpandCompressedFile(const char* folder, const char* archive, char* names, int stride, int count)
{
    return LoadSave::_ExpandCompressedFile(folder, archive, names, stride, count);
}

std::string CallExtensionFunction(const char* name, int count)
{
    std::string message = name != nullptr ? name : "";
    for (int i = 1; i < count; ++i) message += ":Arg" + std::to_string(i);
    if (count >= 1) message += ':';
    return message;
}

namespace {

// Filled as the program starts, so that every program linking the shell has the
// runtime reach its hooks.
const bool g_shellHooksFilled =
    (g_ShellHooks.initialise = INITIALIZE_PlatformSpecific, g_ShellHooks.finalise = FINALIZE_PlatformSpecific,
     g_ShellHooks.processMessages = Platform_ProcessMessages, g_ShellHooks.displaySplash = ShouldDisplaySplash,
     g_ShellHooks.drawSplash = Platform_DrawSplash, g_ShellHooks.terminate = Terminate, true);
// The built-ins' registration and the file built-ins' end, which the runner's start-up,
// game file and shut-down call for.
const bool g_builtinHooksFilled =
    (g_BuiltinHooks.registerAll = InitTWSFunctions, g_BuiltinHooks.registerViews = CCameraManager::SetupTWSFunctions,
     g_BuiltinHooks.finaliseFiles = FINALIZE_Function_File, true);
// The panels the dialog built-ins show.
const bool g_dialogHooksFilled =
    (g_DialogHooks = {showMessage,       DisplayQuestionView, DisplayMessageView, loginDialogAsync,
                      QFGetOpenFileName, QFGetSaveFileName,   FileDialogProgramFound,
                      RunMessageView,    RunQuestionView},
     true);
// The native functions and extension packages the built-ins reach.
const bool g_nativeHooksFilled =
    (g_NativeHooks = {static_cast<int (*)(const char*, const char*, int32_t, int, const int32_t*, int32_t)>(DLL_Define),
                      DLL_Call, DLL_Free, Extension_FindName, Extension_GetVersion,
                      Extension_Option_GetCount, Extension_Option_GetNames, Extension_Option_GetValue,
                      Extension_Option_GetOptions},
     true);

}  // namespace
