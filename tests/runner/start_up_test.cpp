// The whole life of a small game, in a child process: Init, both start-up passes, the
// main loop until the game ends itself, and the shut-down in the platform's order.
// What the start-up announces and the order in which initialisers and finalisers run
// are compared with the lists written down from the start-up and shut-down order.
#include <gtest/gtest.h>

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/memory_errors.h"
#include "core/runtime_error.h"
#include "core/rvalue.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "platform/os/console_output.h"
#include "platform/os/display_size.h"
#include "platform/os/system_paths.h"
#include "runner/command_line.h"
#include "runner/game_file.h"
#include "runner/game_header.h"
#include "runner/input_events.h"
#include "runner/main_loop.h"
#include "runner/run_command.h"
#include "runner/run_main.h"
#include "runner/start_up.h"
#include "script/code_error.h"
#include "script/llvm_vars.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "script/variable_main.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/temp_folder.h"

namespace {

int g_steps = 0;
void EnderStep(CInstance*, CInstance*)
{
    if (++g_steps == 3) Command_EndGame();
}
SQFCodeEntry g_entries[] = {CodeEntry("tws_Object_obj_ender_Step_0", EnderStep)};

std::string g_log;
std::vector<std::string> g_steps_run;

// Checks that the lines appear in the text in this order; the first one missing.
std::string FirstMissing(const std::string& text, const std::vector<std::string>& lines)
{
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        if (found == std::string::npos) return line;
        at = found + line.size();
    }
    return std::string();
}

const std::vector<std::string> kAnnounced = {
    "RunnerLoadGame: ", "Get Resolution\n", "Game..", "Math..", "Graphic..", "File..",
    "Resource..", "Interaction..", "3D..", "Particle..", "Misc..", "Time..", "DS..", "Sound..", "Physics..",
    "Gamepad..", "Buffers..", "Networking..", "Shaders..", "Quenfor..", "Multiplayer..", "Fini\n",
    "Create Window\n", "Init Graphics\n", "GR_D3D_Init()\n", "Tileset_InitTextures()\n", "Sprite_InitTextures()\n",
    "IO Init\n", "Process Messages\n", "Splash!\n", "Start Frame\n", "Part Create Textures\n",
    "Debug Init Remote Interface\n", "VM Init\n", "Create Load Form\n", "Do The Work\n", "LoadGameData()\n",
    "Variable_Global_Init()\n", "PrepareGame()\n", "Audio_Init()\n", "Game_Prepare()\n", "Script_Prepare() \n",
    "TimeLine_Prepare() \n", "Object_Prepare() \n", "Room_Prepare() \n", "Finished PrepareGame() \n", "Run_Start\n",
    "Done g_EffectsManager.Init()\n", "Done RenderStateManager\n", "Done ObjectLists\n", "Done Extension_Initialize\n",
    "About to startroom\n", "Entering main loop.\n"};

const std::vector<std::string> kStepsRun = {
    // Init
    "INITIALIZE_PlatformSpecific", "INITIALIZE_Support_File", "INITIALIZE_Graphics_Draw", "INITIALIZE_Code_Constant",
    "INITIALIZE_Locale", "INITIALIZE_Graphics_Window", "INITIALIZE_Particle_Main", "INITIALIZE_Run_Global",
    "INITIALIZE_Time_Main", "INITIALIZE_Variable_BuiltIn", "INITIALIZE_Path", "INITIALIZE_Score", "INITIALIZE_Main",
    "CCameraManager::SetupTWSFunctions",
    // Quit
    "CleanGestures", "QuitQuenforFunctions", "QuitNetworkingFunctions", "FINALIZE_Sequence_Main", "FINALIZE_Score",
    "FINALIZE_Code_Constant", "FINALIZE_Code_Function", "FINALIZE_Code_Main", "FINALIZE_Code_Variable",
    "FINALIZE_Motion_Grid", "FINALIZE_Room_Main", "FINALIZE_Instance_Class", "FINALIZE_Run_Main",
    "FINALIZE_Object_Lists", "FINALIZE_Particle_Main", "FINALIZE_Sprite_Class", "FINALIZE_Sprite_Main",
    "FINALIZE_Support_File", "FINALIZE_VertexFormats", "FINALIZE_Graphics_Display", "FINALIZE_Tileset",
    "FINALIZE_Graphics_Texture", "FINALIZE_Script_Main", "FINALIZE_Variable_Main", "FINALIZE_Font_Main",
    "FINALIZE_Graphics_Text", "FINALIZE_Function_File", "FINALIZE_Timeline_Main", "FINALIZE_Time_Main",
    "FINALIZE_TagManager", "FINALIZE_Runner_Form", "FINALIZE_Yoga", "CProfiler::Clean", "Audio_Quit", "GR_D3D_End",
    "qfDestroyWindow", "FINALIZE_PlatformSpecific", "VM::Quit", "FreeAllBuffers", "FreeAllDataStructures",
    "FreeAllObjects", "DoFullGC", "FINALIZE_Object_Main", "DoFullGC", "ResetGC"};

// Runs the game's life; the process status says whether it went as listed.
int RunLifecycle(const std::string& gameFile)
{
    SetConsoleOutputHook([](const char* text) { g_log += text; });
    g_fInhibitDefaultOutput = true;
    g_pStartUpObserver = [](const char* step) { g_steps_run.push_back(step); };

    const std::string line = "-game \"" + gameFile + "\"";
    ProcessCommandLine(line.c_str());
    if (!Init()) return 10;
    // Allocation failures go through the runner's own error report from here on.
    if (g_MemoryErrorHandler != MMErrorHandler) return 11;
    // A width without a height changes nothing; a full-screen value of 0 clears full
    // screen; all are taken out of the environment.
    setenv("TARNWICK_INITIAL_WINDOW_WIDTH", "123", 1);
    unsetenv("TARNWICK_INITIAL_WINDOW_HEIGHT");
    setenv("TARNWICK_INITIAL_WINDOW_FS", "0", 1);
    MemoryManager::bucketsShouldInit = false;
    if (BeginToEnd() != 1) return 10;
    // The first pass lets the size buckets set up, and its window is shown.
    if (!MemoryManager::bucketsShouldInit || !g_WindowVisible) {
        std::fprintf(stderr, "after the first pass the buckets are %s and the window is %s\n",
                     MemoryManager::bucketsShouldInit ? "allowed" : "not allowed", g_WindowVisible ? "shown" : "hidden");
        return 13;
    }
    if (g_InitialScreenSizeX == 123 || (g_InitialScreenFlags & 1) != 0 ||
        std::getenv("TARNWICK_INITIAL_WINDOW_WIDTH") != nullptr || std::getenv("TARNWICK_INITIAL_WINDOW_FS") != nullptr) {
        std::fprintf(stderr, "the environment overrides were not applied as listed\n");
        return 12;
    }
    BeginToEnd();
    for (int tick = 0; tick < 100 && Run_Running; ++tick) MainLoop_Process();
    const bool endedItself = !Run_Running;
    QFTWS_GetStaticObject(SCRIPT_ID_BASE);       // the static-struct cache is made
    ShutDownRunner();

    int status = 0;
    // The window the shut-down destroyed is to be shown again when the next one is made.
    if (g_WindowVisible) {
        std::fprintf(stderr, "the destroyed window is still marked shown\n");
        status = 1;
    }
    const std::string missing = FirstMissing(g_log, kAnnounced);
    if (!missing.empty()) {
        std::fprintf(stderr, "not announced in order: \"%s\"\n", missing.c_str());
        status = 1;
    }
    if (g_steps_run != kStepsRun) {
        std::fprintf(stderr, "steps run:\n");
        for (const std::string& s : g_steps_run) std::fprintf(stderr, "  %s\n", s.c_str());
        status = 1;
    }
    if (!endedItself || g_steps != 3) {
        std::fprintf(stderr, "the game ran %d steps and %s\n", g_steps, endedItself ? "ended" : "did not end");
        status = 1;
    }
    // A game that ended itself still ends as a running one does: its rooms go.
    if (!Run_Room_List.empty() || Run_Room != nullptr) {
        std::fprintf(stderr, "%zu room slots are left after the shut-down\n", Run_Room_List.size());
        status = 1;
    }
    if (g_pLLVMVars != nullptr) {
        std::fprintf(stderr, "the compiled code's link record outlives the game\n");
        status = 1;
    }
    // Every object is freed, so a game run next in this process starts with no cached
    // static struct.
    if (g_pHashStaticObjs != nullptr) {
        std::fprintf(stderr, "the static-struct cache outlives the objects it points at\n");
        status = 1;
    }
    return status;
}

TEST(StartUp, LifeOfAGameFollowsTheOrder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    gamedata::Game game;
    game.name = "LifeGame";
    game.frameRate = 200.0f;
    game.windowFlags = 1;                         // full screen, which the environment takes back
    game.code = {"tws_Object_obj_ender_Step_0"};
    gamedata::Object ender;
    ender.name = "obj_ender";
    ender.events.push_back({3, 0, "", "tws_Object_obj_ender_Step_0"});
    game.objects.push_back(ender);
    gamedata::Room room;
    room.name = "rm_only";
    gamedata::Layer layer;
    layer.name = "Instances";
    room.layers.push_back(layer);
    room.instances.push_back(gamedata::Instance{"obj_ender"});
    game.rooms.push_back(room);
    const std::string path = ProcessTempFolder("tw_test_") + "/life_game.ios";
    gamedata::WriteGameFile(game, path);

    EXPECT_EXIT(_exit(RunLifecycle(path)), ::testing::ExitedWithCode(0), "");
}

// A game of no rooms has an empty room order: it starts in no room and runs on until
// it is shut down.
int RunWithoutRooms(const std::string& gameFile)
{
    SetConsoleOutputHook([](const char* text) { g_log += text; });
    g_fInhibitDefaultOutput = true;
    const std::string line = "-game \"" + gameFile + "\"";
    ProcessCommandLine(line.c_str());
    if (!Init()) return 10;
    if (BeginToEnd() != 1) return 11;
    BeginToEnd();
    for (int tick = 0; tick < 5 && Run_Running; ++tick) MainLoop_Process();
    const bool inNoRoom = Run_Running && Run_Room == nullptr && Room_First() == -1;
    ShutDownRunner();
    if (!inNoRoom) {
        std::fprintf(stderr, "the game is %s, in room %d\n", Run_Running ? "running" : "not running", Current_Room);
        return 12;
    }
    return 0;
}

// The start-up asks for UTF-8 character types under the name glibc knows: the one other
// systems use names no locale here, which would leave multibyte text read byte by byte.
TEST(StartUp, TheCharacterTypesReadUtf8)
{
    const int categories[] = {LC_CTYPE, LC_NUMERIC, LC_TIME};
    std::vector<std::string> before;
    for (int c : categories) before.push_back(std::setlocale(c, nullptr));
    std::setlocale(LC_CTYPE, "C");
    INITIALIZE_Locale();
    const std::string ctype = std::setlocale(LC_CTYPE, nullptr);
    wchar_t wide = 0;
    const int used = std::mbtowc(&wide, "\xC3\xA9", 2);
    for (size_t i = 0; i < before.size(); ++i) std::setlocale(categories[i], before[i].c_str());
    EXPECT_EQ(ctype, "C.UTF-8");
    EXPECT_EQ(used, 2);
    EXPECT_EQ(wide, wchar_t(0xE9));
}

TEST(StartUp, AGameWithoutRoomsStartsInNone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    gamedata::Game game;
    game.name = "RoomlessGame";
    game.frameRate = 200.0f;
    const std::string path = ProcessTempFolder("tw_test_") + "/roomless_game.ios";
    gamedata::WriteGameFile(game, path);
    EXPECT_EXIT(_exit(RunWithoutRooms(path)), ::testing::ExitedWithCode(0), "");
}

TEST(StartUp, RunGamePreparesTheNextCommandLine)
{
    // A game switch names the game to run and the one to come back to.
    const bool pathsKnown = g_InitFilePathBuffer;
    g_InitFilePathBuffer = true;                  // the save folder of the game that ran
    g_pExecuteGame = QFStrDup("next.ios");
    g_pExitGame = QFStrDup("back.ios");
    RunGame();
    EXPECT_STREQ(g_pCommandLine, "-game \"next.ios\" -exit \"back.ios\"");
    EXPECT_TRUE(g_ReStart);
    EXPECT_EQ(g_pExecuteGame, nullptr);
    EXPECT_EQ(g_pExitGame, nullptr);
    EXPECT_TRUE(g_InitFilePathBuffer);
    // "-exit" alone: back to that game once, with the aborting flag of the game that
    // ended cleared and the previous save folder forgotten.
    g_ReStart = false;
    g_pExitGame_CMD = QFStrDup("back.ios");
    aborterror = true;
    RunGame();
    EXPECT_STREQ(g_pCommandLine, "-game \"back.ios\"");
    EXPECT_TRUE(g_ReStart);
    EXPECT_FALSE(aborterror);
    EXPECT_EQ(g_pExitGame_CMD, nullptr);
    EXPECT_FALSE(g_InitFilePathBuffer);
    g_InitFilePathBuffer = pathsKnown;
    QFFree(g_pCommandLine);
    g_pCommandLine = nullptr;
    g_ReStart = false;
    RunGame();                                    // nothing asked: nothing happens
    EXPECT_EQ(g_pCommandLine, nullptr);
    EXPECT_FALSE(g_ReStart);
}

TEST(StartUp, OnlyAnotherThreadIsReportedAsNotTheMainOne)
{
    OutputCapture capture;
    SetMainThread();
    ErrorIfNotMainThread("here");
    EXPECT_EQ(OutputCapture::Text(), "");
    std::thread other([] { ErrorIfNotMainThread("there"); });
    other.join();
    EXPECT_EQ(OutputCapture::Text(), "THREAD SAFETY ERROR, this code can only be executed on the main thread:\nthere\n");
}

TEST(StartUp, MemoryErrorsAreRaisedThroughTheErrorReport)
{
    ErrorCapture errors;
    const std::string report =
        errors.During([] { MMErrorHandler("Memory allocation failed: Attempting to allocate 99 bytes\n", true); });
    EXPECT_NE(report.find("Attempting to allocate 99 bytes"), std::string::npos) << report;
}

// The last finaliser forgets the global struct and the object container before its
// collection frees every object, whether or not the shut-down before it already did:
// otherwise both would point at freed objects.
TEST(StartUp, TheLastFinaliserForgetsTheGlobalStructAndContainer)
{
    MakeGlobalRoot();
    ASSERT_NE(g_pGlobal, nullptr);
    FINALIZE_Run_Global();
    EXPECT_EQ(g_pGlobal, nullptr);
    EXPECT_EQ(g_pGCObjectContainer, nullptr);
    FreeEveryObject();
}

}  // namespace

// The compiled code of the fixture game.
void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    vars->nCompiledFunctions = 1;
    vars->pCodeEntries = g_entries;
    vars->ppStackTraceHead = &SQFStackTrace::s_pStart;
}
