// The runner's start-up (Init, the two passes of BeginToEnd, loading and preparing
// the game) and its shut-down (EndOfGame, Quit, RunGame).
//
// Relies on the load/save layer for files, the compiled code's InitLLVM for its
// tables, the options-file readers and every module's initialiser and finaliser.
#include "runner/start_up.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "audio/audio_main.h"
#include "core/checksums.h"
#include "core/code_variable.h"
#include "core/console.h"
#include "core/file_paths.h"
#include "core/game_chunk.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/job_manager.h"
#include "core/main_thread.h"
#include "core/memory_errors.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/shell_hooks.h"
#include "core/timing.h"
#include "data/buffer_manager.h"
#include "data/ds_tables.h"
#include "data/ini_file.h"
#include "data/load_save.h"
#include "draw/draw_state.h"
#include "draw/font_pages.h"
#include "draw/primitives.h"
#include "draw/skeleton_sprite_hooks.h"
#include "draw/sprite.h"
#include "draw/window_views.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/render_state.h"
#include "gfx/rom_disk.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_table.h"
#include "layers/tileset.h"
#include "net/networking.h"
#include "net/wallpaper.h"
#include "platform/input/gamepad.h"
#include "platform/input/io_state.h"
#include "platform/os/display_size.h"
#include "platform/os/message_box.h"
#include "platform/os/system_paths.h"
#include "runner/builtin_hooks.h"
#include "runner/command_line.h"
#include "runner/debug_hooks.h"
#include "runner/game_file.h"
#include "runner/game_header.h"
#include "runner/game_load.h"
#include "runner/game_step.h"
#include "runner/gestures.h"
#include "runner/input_events.h"
#include "runner/main_loop.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "runner/run_score.h"
#include "runner/start_up_hooks.h"
#include "runner/tag_manager.h"
#include "runner/timeline_main.h"
#include "script/code_constant.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "runner/global_variables.h"
#include "runner/instance_variables.h"
#include "script/llvm_vars.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "script/vm_exec.h"
#include "sequence/sequence_chunks.h"
#include "sequence/sequence_manager.h"
#include "sequence/time_source.h"
#include "skeleton/skeleton_instance.h"
#include "ui/ui_layers.h"
#include "world/motion_grid.h"
#include "world/particle_system.h"
#include "world/particle_type.h"
#include "world/path.h"

// Constant initialisation puts the nulls in place before any dynamic initialiser runs, so a hook
// that another source file fills during its own static initialisation is not overwritten here.
constinit BuiltinHooks g_BuiltinHooks = {nullptr, nullptr, nullptr};

int g_ReturnCode = 0;
// Holds either a block read from a file or the compiled code's own pWAD, used in place without a
// copy. Code that releases it has to tell the two apart.
uint8_t* g_pGameFileBuffer = nullptr;
int32_t g_GameFileLength = 0;
// The length plus 128: a game of 1000 bytes gives 1128, and a failed read gives 128 with a length
// of 0.
int32_t g_GameFileSize = 0;
char* g_pGameFileName = nullptr;
char* g_pGameININame = nullptr;
char* g_pOrigName = nullptr;
uint8_t* g_pDebugFile = nullptr;
int32_t g_DebugFileSize = 0;

// The game-files area, or the name itself (a path from the working folder), as the
// bundle reader takes it.
static bool InBundle(const char* name)
{
    if (LoadSave::BundleFileExists(name)) return true;
    // The file is opened only to learn whether it can be read. A relative name is resolved against
    // the working folder of the moment, so the answer depends on when this is called.
    FILE* file = std::fopen(name, "rb");
    if (file != nullptr) std::fclose(file);
    return file != nullptr;
}

// Gives no choice of file, so RunnerLoadGame returns 1 when it has neither a game name nor
// embedded data.
const char* QFGetFileName() { return nullptr; }

// Swaps the extension: "games/demo.win" gives "games/demo.qfdebug". In "my.dir/game" the last dot
// (2) lies before the last slash (6), so the result is empty, as it is for null or a name without
// a dot. The caller takes empty as no debug file to look for.
std::string DebugFileName(const char* gamePath)
{
    const std::string path = gamePath != nullptr ? gamePath : "";
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.rfind('.');
    // A dot in a folder's name is not the file's extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
    return path.substr(0, dot) + ".qfdebug";
}

// Fetches the compiled code's tables, settles the game's path, reads the options and debug files
// beside it, and last brings in the game's bytes without parsing them. Returns 0 on success and 1
// on failure, which the first pass answers by ending the process.
int RunnerLoadGame()
{
    init_csol->Output("RunnerLoadGame: %s\n", g_pGameName != nullptr ? g_pGameName : "");
    SLLVMVars* vars = NewLinkRecord();
    // The record must be filled before pWAD is looked at below, since that field decides whether
    // the game is embedded.
    InitLLVM(vars);
    TakeCompiledCode(vars);

    // Game data the compiled code carries needs no game name: it is the executable's.
    const bool embedded = vars->pWAD != nullptr;
    const char* chosen = nullptr;
    if (!embedded && g_pGameName == nullptr) {
        // Headless runs end without a window; otherwise the platform is asked for one.
        if (g_fHeadless) return 1;
        chosen = QFGetFileName();
        if (chosen == nullptr) return 1;
    }
    // Embedded data comes first and goes by the executable's name, then a chosen file, then the
    // name already set.
    const char* path = embedded ? GetExeName() : chosen != nullptr ? chosen : g_pGameName;
    const bool inBundle = embedded || InBundle(path);
    if (!inBundle) init_csol->Output("not in bundle");
    SetWorkingDirectory(path);
    init_csol->Output("RunnerLoadGame() - %s\n", path);
    QFStrFree(g_pGameFileName);
    g_pGameFileName = QFStrDup(path);

    init_csol->Output("QFG Game launching. Game file: %s\n", path);
    // A backslash is looked for only when the path has no forward slash. With neither there is no
    // folder to search, so both the options file and its name stay null.
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) slash = std::strrchr(path, '\\');
    delete g_pGameINI;
    g_pGameINI = nullptr;
    QFStrFree(g_pGameININame);
    g_pGameININame = nullptr;
    if (slash != nullptr) {
        const std::string ini = std::string(path, size_t(slash - path)) + "/options.ini";
        init_csol->Output("Checking if INIFile exists at %s\n", ini.c_str());
        if (InBundle(ini.c_str())) {
            init_csol->Output("INIFile %s Exists, loading....\n", ini.c_str());
            g_pGameINI = new IniFile(ini.c_str(), true, true);
        }
        // The name is kept even when no such file was found. A null g_pGameININame therefore means
        // the path had no folder, not that the file was absent.
        g_pGameININame = QFStrDup(ini.c_str());
    }
    // These three get null when there is no options file. They run before the debug and game files
    // are read, so the load/save layer is set up by then.
    IO_Setup(g_pGameINI);
    LoadSave::SetUp(g_pGameINI);
    Platform_Setup(g_pGameINI);

    const std::string debugName = DebugFileName(path);
    // The previous debug data is dropped before the search, so a game without a debug file does
    // not go on with the one loaded before it.
    MemoryManager::Free(g_pDebugFile);
    g_pDebugFile = nullptr;
    g_DebugFileSize = 0;
    if (!debugName.empty() && InBundle(debugName.c_str())) {
        int size = 0;
        g_pDebugFile = LoadSave::ReadBundleFile(debugName.c_str(), &size);
        g_DebugFileSize = size;
        if (g_pDebugFile != nullptr) LoadDebugInfo(g_pDebugFile, uint32_t(size));
    }

    const int64_t start = Timing_Time();
    // A buffer that is already filled is kept, and its length with it. Otherwise the embedded data
    // is taken first, then the bundle, then the save area.
    if (g_pGameFileBuffer == nullptr) {
        int size = 0;
        if (vars->pWAD != nullptr) {
            g_pGameFileBuffer = vars->pWAD;
            size = int(vars->nWADFileLength);
        } else if (inBundle) {
            g_pGameFileBuffer = LoadSave::ReadBundleFile(path, &size);
        } else {
            g_pGameFileBuffer = LoadSave::ReadSaveFile(path, &size);
        }
        g_GameFileLength = g_pGameFileBuffer != nullptr ? size : 0;
        g_GameFileSize = g_GameFileLength + 128;
        if (g_pGameFileBuffer == nullptr) dbg_csol->Output("FAILED to load File %s\n", path);
        else dbg_csol->Output("Loaded File %s(%d)\n", path, g_GameFileLength);
    }
    // Dividing by 1000 turns the clock's difference into milliseconds: 250000 is reported as 250
    // ms.
    dbg_csol->Output("Reading File %s took %d ms\n", path, int((Timing_Time() - start) / 1000));

    if (g_pGameFileBuffer == nullptr) {
        char text[1100];
        std::snprintf(text, sizeof text, "Unable to find game!!: %s", path);
        ShowMessage(text);
        return 1;
    }
    // Set by the first successful load only, so it goes on naming that game when a later call
    // loads another path.
    if (g_pOrigName == nullptr) g_pOrigName = QFStrDup(path);
    return 0;
}

// Needs the buffer and length that RunnerLoadGame left. It passes the true length, not
// g_GameFileSize with its extra 128 bytes.
bool RunnerLoadWad()
{
    init_csol->Output("LoadGameData()\n");
    return LoadGameData(g_pGameFileBuffer, uint32_t(g_GameFileLength));
}

int g_nArgC = 0;
char** g_pArgV = nullptr;
bool g_bGetResolution = true;
char* g_pExecuteGame = nullptr;
char* g_pExitGame = nullptr;
char* g_pCommandLine = nullptr;
bool g_ReStart = false;
int64_t g_StartTime = 0;
int64_t g_StartWallClock = 0;
StartUpObserver g_pStartUpObserver = nullptr;

namespace {

// Room for the restart command line with its closing zero. snprintf cuts a longer line to 4095
// characters.
constexpr int kCommandLineSize = 4096;

// The observer hears a step's name before the step runs, so the last name it was given is the step
// in progress if one fails. Steps are plain function pointers, which is why the lambdas passed
// here capture nothing.
void Step(const char* name, void (*step)())
{
    if (g_pStartUpObserver != nullptr) g_pStartUpObserver(name);
    step();
}
// Uses the function's own name as the step's name. The lambda drops a return value and fills in
// default arguments, so the function need not match void (*)() exactly.
#define TW_STEP(fn) Step(#fn, [] { fn(); })

// An environment variable read once and removed; null when absent.
std::string TakeEnvironment(const char* name, bool* present)
{
    const char* value = std::getenv(name);
    *present = value != nullptr;
    // The text has to be copied before unsetenv, which may invalidate the pointer getenv returned.
    // An absent variable and an empty one both give empty text, and only the present flag tells
    // them apart.
    std::string text = value != nullptr ? value : "";
    unsetenv(name);
    return text;
}

// Runs between GetResolution and ShellCreateWindow, so that the sizes set here are the ones the
// window is created with. The variables are removed as they are read and so act once.
void ApplyEnvironmentOverrides()
{
    bool hasWidth, hasHeight, hasBorderless, hasFull;
    const std::string width = TakeEnvironment("TARNWICK_INITIAL_WINDOW_WIDTH", &hasWidth);
    const std::string height = TakeEnvironment("TARNWICK_INITIAL_WINDOW_HEIGHT", &hasHeight);
    // Width and height count only as a pair: one without the other is removed from the environment
    // and has no effect.
    if (hasWidth && hasHeight) {
        g_InitialScreenSizeX = int32_t(std::strtol(width.c_str(), nullptr, 10));
        g_InitialScreenSizeY = int32_t(std::strtol(height.c_str(), nullptr, 10));
    }
    const std::string borderless = TakeEnvironment("TARNWICK_INITIAL_WINDOW_FS_BORDERLESS", &hasBorderless);
    // Read before the fullscreen variable, because the warning below depends on the borderless
    // setting.
    if (hasBorderless) wind_fullscreen_borderless = std::strtol(borderless.c_str(), nullptr, 10) != 0;
    const std::string full = TakeEnvironment("TARNWICK_INITIAL_WINDOW_FS", &hasFull);
    if (hasFull) {
        if (std::strtol(full.c_str(), nullptr, 10) != 0) {
            if (!wind_fullscreen_borderless)
                dbg_csol->Output(
                    "WARNING: Attempting to restore non-borderless fullscreen after game_change(), this probably won't work.\n");
            // Only the lowest bit changes and the other flags stay: 6 becomes 7 here, and 7
            // becomes 6 in the other branch. wind_fullscreen is set along with it so that the two
            // agree.
            g_InitialScreenFlags |= 1u;
            wind_fullscreen = 1;
        } else {
            g_InitialScreenFlags &= ~1u;
            wind_fullscreen = 0;
        }
    }
}

// Does what must come before a window exists: start the workers, load the game's bytes and learn
// the window's size. True means the window was created.
bool BeginToEndFirstPass()
{
    SetMainThread();
    init_csol->Output("Create Error Form\n");
    ErrorForm.Create();
    g_bUnknownNamesEndTheProgram = true;
    // The null checks here and below keep the job manager and texture loader of an earlier pass,
    // so a second run through this code starts no second set.
    if (g_pJobMan == nullptr) {
        g_pJobMan = new JobManager();
        g_pJobMan->Init();
        g_pJobMan->Start();
    }
    if (g_pTexLoadMan == nullptr) {
        g_pTexLoadMan = new TextureLoadManager();
        g_pTexLoadMan->Init();
    }
    MemoryManager::bucketsShouldInit = true;
    // Start-up messages share the debug console from here on.
    init_csol = dbg_csol;
    CREATE_RVALUE_MUTEX();
    // Without the game's bytes there is nothing to go back to, so the process ends here and the
    // caller gets no result.
    if (RunnerLoadGame() != 0) std::exit(1);
    g_StartWallClock = int64_t(std::time(nullptr));
    init_csol->Output("Get Resolution\n");
    if (!GetResolution(g_pGameFileBuffer, uint32_t(g_GameFileLength))) {
        // The reason goes beside the failure, or a broken game file is refused unexplained.
        dbg_csol->Output("%s: %s\n", g_pGameFileName, GameData_LastError());
        return false;
    }
    ApplyEnvironmentOverrides();
    init_csol->Output("Create Window\n");
    const bool created = ShellCreateWindow(g_InitialScreenSizeX, g_InitialScreenSizeY);
    // Sends the next BeginToEnd to the second pass. An early return after a failed GetResolution
    // leaves it set, so that call would run the first pass again.
    g_bGetResolution = false;
    return created;
}

// Runs once the window exists: graphics and input come up first, then the splash is drawn, and
// DoTheWork loads and starts the game last. Returns 1 when the game has started, 0 when graphics
// or the game failed.
int BeginToEndSecondPass()
{
    init_csol->Output("Init Graphics\n");
    if (!InitGraphics()) return 0;
    init_csol->Output("IO Init\n");
    IO_Init();
    init_csol->Output("Process Messages\n");
    ShellProcessMessages();
    init_csol->Output("Splash!\n");
    DrawSplash();
    init_csol->Output("Start Frame\n");
    GR_D3D_Start_Frame();
    init_csol->Output("Part Create Textures\n");
    Part_CreateTextures();
    init_csol->Output("Debug Init Remote Interface\n");
    DebuggerInitRemoteInterface();
    init_csol->Output("VM Init\n");
    VM::Init();
    if (g_bWallpaper) {
        init_csol->Output("Wallpaper Network\n");
        Wallpaper::InitNetworkManager();
    }
    init_csol->Output("Create Load Form\n");
    init_csol->Output("Do The Work\n");
    return DoTheWork() ? 1 : 0;
}

// Runs one preparation and shows its failure text in a message box, so that PrepareGame can stop
// at the first false. A null announcement prints nothing.
bool PrepareStep(const char* announce, bool (*prepare)(), const char* failure)
{
    if (announce != nullptr) dbg_csol->Output("%s", announce);
    if (prepare()) return true;
    ShowMessage(failure);
    return false;
}

}  // namespace

// Init installs this as the memory manager's error handler. The text goes through "%s" so that a
// percent sign in it is not read as a format, and the flag is ignored.
void MMErrorHandler(const char* text, bool) { QFError("%s", text != nullptr ? text : ""); }

void INITIALIZE_Locale()
{
    // glibc has no ".UTF8": its UTF-8 character types are "C.UTF-8".
    std::setlocale(LC_CTYPE, "C.UTF-8");
    // Numbers keep the decimal point whatever the user's locale: 1.5 is not read or printed as
    // 1,5. Only the time format below follows the environment.
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_TIME, "");
}

// Sets up what must be ready before any game is chosen. The console is created first, and the
// modules then start in a fixed order, each announced to the observer.
bool Init()
{
    try {
        _dbg_csol.Create(L"Debug output window", true);
        RomDisk::Init(g_RomDisk, g_RomDiskBytes);
        // Has to come before Timing_Time is asked for g_StartTime.
        Timing_Init();
        InitFastCRC();
        g_StartTime = Timing_Time();
        Step("INITIALIZE_PlatformSpecific", [] { ShellInitialise(); });
        TW_STEP(INITIALIZE_Support_File);
        TW_STEP(INITIALIZE_Graphics_Draw);
        TW_STEP(INITIALIZE_Code_Constant);
        TW_STEP(INITIALIZE_Locale);
        TW_STEP(INITIALIZE_Graphics_Window);
        TW_STEP(INITIALIZE_Particle_Main);
        TW_STEP(INITIALIZE_Run_Global);
        TW_STEP(INITIALIZE_Time_Main);
        TW_STEP(INITIALIZE_Variable_BuiltIn);
        TW_STEP(INITIALIZE_Path);
        TW_STEP(INITIALIZE_Score);
        TW_STEP(INITIALIZE_Main);
        Step("CCameraManager::SetupTWSFunctions", [] { BuiltinsRegisterViews(); });
        g_MemoryErrorHandler = MMErrorHandler;
        ShellProcessMessages();
    } catch (const QFTWSException& e) {
        QFCatchTWSException(e);
    }
    return true;
}

// Meant to be called twice, with g_bGetResolution choosing the pass: the first loads the file and
// creates the window, the second starts the game in it. Each returns 1 for success and 0 for
// failure.
int BeginToEnd()
{
    try {
        if (g_bGetResolution) return BeginToEndFirstPass() ? 1 : 0;
        const int result = BeginToEndSecondPass();
        // Errors counted by now turn even a successful second pass into 0. Only the last one's
        // text is shown, since the others are already on the console.
        if (g_totalOstrelErrors > 0) {
            QFError("Ostrel Errors Detected: %d errors found - last error:\n%s\n see console output for further errors",
                    g_totalOstrelErrors, g_pLastOstrelError != nullptr ? g_pLastOstrelError : "");
            return 0;
        }
        return result;
    } catch (const QFTWSException& e) {
        QFCatchTWSException(e);
    }
}

// Loads the game in full, prepares it and starts it, stopping at the first failure. It needs the
// buffer from the first pass and the graphics from InitGraphics.
bool DoTheWork()
{
    // Seeding from the clock gives the C library's rand a different sequence in runs begun in
    // different seconds.
    std::srand(unsigned(std::time(nullptr)));
    InitFastCRC();
    if (!RunnerLoadWad()) {
        dbg_csol->Output("Failed to load the game\n");
        // The reason goes beside the failure, or a broken game file is refused unexplained.
        dbg_csol->Output("%s: %s\n", g_pGameFileName, GameData_LastError());
        return false;
    }
    dbg_csol->Output("Variable_Global_Init()\n");
    // The global variables are set up before PrepareGame and Run_Start, the steps that lead to the
    // game's own code.
    Variable_Global_Init();
    dbg_csol->Output("PrepareGame()\n");
    if (!PrepareGame()) return false;
    dbg_csol->Output("Run_Start\n");
    Run_Start();
    Audio_EngineReportStatus();
    return true;
}

// Opens the device on the window of the first pass, with the sizes and flags the environment may
// have replaced. Tileset and sprite textures come after it because they need a working device.
bool InitGraphics()
{
    dbg_csol->Output("GR_D3D_Init()\n");
    if (!GR_D3D_Init(g_pMainWindow, g_InitialScreenSizeX, g_InitialScreenSizeY, g_InitialScreenFlags)) return false;
    dbg_csol->Output("Tileset_InitTextures()\n");
    dbg_csol->Output("Sprite_InitTextures()\n");
    Tileset_InitTextures();
    Sprite_InitTextures();
    Graphics::EndInit();
    return true;
}

bool PrepareGame()
{
    dbg_csol->Output("Audio_Init()\n");
    Audio_Init();
    GamepadInitM();
    dbg_csol->Output("Game_Prepare()\n");
    Game_Prepare();
    if (!PrepareStep("Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts.")) return false;
    if (!PrepareStep("TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."))
        return false;
    if (!PrepareStep("Object_Prepare() \n", Object_Prepare, "Failed to compile the actions in the objects."))
        return false;
    if (!PrepareStep("Room_Prepare() \n", Room_Prepare, "Failed to compile the actions in the objects."))
        return false;
    if (!PrepareStep(nullptr, Sequence_Prepare, "Failed to prepare Sequences")) return false;
    // Reached only when every preparation succeeded, so the saved render states are those of a
    // fully prepared game.
    g_States.SaveStates();
    dbg_csol->Output("Finished PrepareGame() \n");
    return true;
}

// Returns true on both paths, so a skipped splash does not count as a failure.
bool DrawSplash()
{
    if (g_fHeadless || !ShellDisplaySplash()) return true;
    // The game's own interpolation setting is kept and put back after the loop, since the splash
    // is drawn with interpolation on.
    const bool interpolate = GR_D3D_Get_Texture_Interpolation();
    GR_D3D_Set_Texture_Interpolation(true);
    // Draws images 0 to 4, each as a complete frame of its own. Messages are processed after each
    // one so that the window keeps responding.
    for (int image = 0; image < 5; ++image) {
        GR_D3D_Start_Frame();
        GR_Draw_Clear(0xFF000000u);
        ShellDrawSplash(image);
        GR_D3D_Finish_Frame(true);
        ShellProcessMessages();
        Graphics::Flush();
    }
    GR_D3D_Set_Texture_Interpolation(interpolate);
    ShellDrawSplash(-1);
    return true;
}

void EndOfGame()
{
    try {
        IO_Quit();
        ProfilerDump();
    } catch (const QFTWSException& e) {
        QFCatchTWSException(e);
    }
}

// Takes the modules down in a fixed order: the finalisers first, then audio, graphics and the
// window, and last the buffers, data structures and objects with the garbage collector.
void Quit()
{
    // The catcher of last resort may reach here from a handler run during shut-down.
    static bool s_quitting = false;
    if (s_quitting) return;
    s_quitting = true;
    try {
        TW_STEP(CleanGestures);
        Step("QuitQuenforFunctions", [] { ShellQuitBuiltins(); });
        TW_STEP(QuitNetworkingFunctions);
        TW_STEP(FINALIZE_Sequence_Main);
        TW_STEP(FINALIZE_Score);
        TW_STEP(FINALIZE_Code_Constant);
        TW_STEP(FINALIZE_Code_Function);
        TW_STEP(FINALIZE_Code_Main);
        TW_STEP(FINALIZE_Code_Variable);
        TW_STEP(FINALIZE_Motion_Grid);
        TW_STEP(FINALIZE_Room_Main);
        TW_STEP(FINALIZE_Instance_Class);
        TW_STEP(FINALIZE_Run_Main);
        TW_STEP(FINALIZE_Object_Lists);
        TW_STEP(FINALIZE_Particle_Main);
        TW_STEP(FINALIZE_Sprite_Class);
        TW_STEP(FINALIZE_Sprite_Main);
        TW_STEP(FINALIZE_Support_File);
        TW_STEP(FINALIZE_VertexFormats);
        TW_STEP(FINALIZE_Graphics_Display);
        TW_STEP(FINALIZE_Tileset);
        TW_STEP(FINALIZE_Graphics_Texture);
        TW_STEP(FINALIZE_Script_Main);
        TW_STEP(FINALIZE_Variable_Main);
        TW_STEP(FINALIZE_Font_Main);
        TW_STEP(FINALIZE_Graphics_Text);
        Step("FINALIZE_Function_File", [] { BuiltinsFinaliseFiles(); });
        TW_STEP(FINALIZE_Timeline_Main);
        TW_STEP(FINALIZE_Time_Main);
        // The asset tags are freed at quit too, beside the game form whose chunk filled them.
        TW_STEP(FINALIZE_TagManager);
        TW_STEP(FINALIZE_Runner_Form);
        TW_STEP(FINALIZE_Yoga);
        Step("CProfiler::Clean", [] { ProfilerClean(); });
        TW_STEP(Audio_Quit);
        TW_STEP(GR_D3D_End);
        // The window goes after GR_D3D_End because the device was created on it. Clearing the
        // pointer keeps a later Quit from destroying the same window twice.
        if (g_pMainWindow != nullptr) {
            Step("qfDestroyWindow", [] { ShellDestroyWindow(g_pMainWindow); });
            g_pMainWindow = nullptr;
            g_WindowVisible = false;              // shown again when the next creation displays it
        }
        Step("FINALIZE_PlatformSpecific", [] { ShellFinalise(); });
        TW_STEP(VM::Quit);
        TW_STEP(FreeAllBuffers);
        TW_STEP(FreeAllDataStructures);
        TW_STEP(FreeAllObjects);
        // One collection follows the freeing of the objects and another follows the object
        // finaliser, to take in what that step lets go. ResetGC must come last, when nothing is
        // left to collect.
        TW_STEP(DoFullGC);
        TW_STEP(FINALIZE_Object_Main);
        TW_STEP(DoFullGC);
        TW_STEP(ResetGC);
    } catch (const QFTWSException& e) {
        // Cleared before the catcher is called, because the catcher may end the game through the
        // quit hook, and that nested Quit would otherwise return at once.
        s_quitting = false;
        QFCatchTWSException(e);
    }
    // Lets the next game's shut-down run in full when the runner restarts in the same process.
    s_quitting = false;
}

// Turns a requested game change into a command line and sets g_ReStart. A game to execute wins
// over a game to return to, and with neither set nothing changes.
void RunGame()
{
    if (g_pExecuteGame != nullptr) {
        QFFree(g_pCommandLine);
        g_pCommandLine = static_cast<char*>(MemoryManager::Alloc(kCommandLineSize, __FILE__, __LINE__, true));
        if (g_pExitGame != nullptr) {
            // With b.win to run and a.win to return to, the line reads -game "b.win" -exit
            // "a.win".
            std::snprintf(g_pCommandLine, kCommandLineSize, "-game \"%s\" -exit \"%s\"", g_pExecuteGame, g_pExitGame);
            std::printf("%s\n", g_pCommandLine);
        } else {
            std::snprintf(g_pCommandLine, kCommandLineSize, "-game \"%s\"", g_pExecuteGame);
        }
        g_ReStart = true;
        // Freed only after both names are copied into the command line, then set to null so that
        // the same change is not carried out again.
        QFStrFree(g_pExecuteGame);
        QFStrFree(g_pExitGame);
        g_pExecuteGame = g_pExitGame = nullptr;
    } else if (g_pExitGame_CMD != nullptr) {
        aborterror = false;                       // the return game shows its own errors
        QFFree(g_pCommandLine);
        g_pCommandLine = static_cast<char*>(MemoryManager::Alloc(kCommandLineSize, __FILE__, __LINE__, true));
        std::snprintf(g_pCommandLine, kCommandLineSize, "-game \"%s\"", g_pExitGame_CMD);
        // The save folder worked out for the game that ran is forgotten: the return
        // game's is worked out anew when first asked for.
        g_InitFilePathBuffer = false;
        g_ReStart = true;
        QFStrFree(g_pExitGame_CMD);
        // Cleared so that the return happens once: when the return game ends, this branch is not
        // taken again for the old name.
        g_pExitGame_CMD = nullptr;
    }
}

// Ends the running game, shuts the modules down and only then prepares a restart, so the next
// game's command line is made after the old one's data is gone.
void ShutDownRunner()
{
    // A game that ended itself (game_end, a failed load) is no longer marked running
    // but still holds its rooms: end it all the same, or they are never freed.
    if (Run_Running || !Run_Room_List.empty()) Run_EndGame();
    EndOfGame();
    // Quit runs Audio_Quit again as one of its steps, so that function has to accept a second
    // call.
    Audio_Quit();
    Quit();
    // Must come before FINALIZE_Run_Global and after Quit, whose finalisers then cannot disturb
    // the new command line or the restart flag.
    RunGame();
    FINALIZE_Run_Global();
}

namespace {

// Filled as the program starts, so that a script exception nothing caught ends the
// game through its finalisers.
const bool g_gameQuitHooksFilled = (g_GameQuitHooks.quit =
                                        [](int status) {
                                            // The status is stored before Quit runs, so the exit
                                            // code is kept even if a finaliser fails. The
                                            // surrounding comma expression assigns the hook and
                                            // yields true, which lets a constant's initialiser do
                                            // the work before main.
                                            g_ReturnCode = status;
                                            Quit();
                                        },
                                    true);

}  // namespace

#undef TW_STEP
