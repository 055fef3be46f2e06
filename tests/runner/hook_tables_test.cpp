// The hook tables through which the libraries below the runner reach it, the UI layers'
// table of the layer built-ins, the debug library's tables of the main loop, the
// interpreter, the socket layer and the dialogs, the shell's tables of the runner's
// start-up and the GL device, rollback's table of the global variables, the skeletons'
// table of the sprites, the surfaces' table of the GL device, the built-ins' table of
// the JSON code, the world's table of the grid built-ins, the error report's table of
// the input, and the interpreter's tables of the extension packages, the resource
// table, the string built-ins and the JSON writer: a program that links the runner
// has every entry filled by the file that answers it, and an entry left empty stops
// the program instead of the call doing nothing (the extension packages' answers as a
// table without packages).
#include <gtest/gtest.h>

#include "core/profiler_hooks.h"
#include "core/run_state.h"
#include "core/rvalue.h"
#include "builtins/dialog_debugger_hooks.h"
#include "builtins/resources.h"
#include "builtins/strings.h"
#include "builtins/validate_handle.h"
#include "data/json_encode.h"
#include "data/json_reference_hooks.h"
#include "data/motion_grid_hooks.h"
#include "debug/debugger_breakpoints.h"
#include "debug/debugger_link.h"
#include "debug/graphics_perf.h"
#include "debug/profiler.h"
#include "draw/skeleton_sprite_hooks.h"
#include "draw/surfaces.h"
#include "gfx/gl_context_hooks.h"
#include "gfx/surface_hooks.h"
#include "layers/ui_layer_hooks.h"
#include "net/debugger_connection_hooks.h"
#include "platform/dynamic_libraries.h"
#include "platform/extensions.h"
#include "platform/gl_view.h"
#include "platform/input/io_state.h"
#include "platform/main_window.h"
#include "rollback/rollback_variables.h"
#include "runner/collision_queries.h"
#include "runner/debug_hooks.h"
#include "runner/event_state.h"
#include "runner/global_variables.h"
#include "runner/layer_element_draw.h"
#include "runner/room_main.h"
#include "runner/run_command.h"
#include "runner/start_up_hooks.h"
#include "runner/timeline_main.h"
#include "script/asset_lookup_hooks.h"
#include "script/code_error.h"
#include "script/error_json_hooks.h"
#include "script/extension_function_hooks.h"
#include "script/script_exception.h"
#include "script/string_conversion_hooks.h"
#include "script/vm_exec.h"
#include "ui/ui_layers.h"
#include "world/motion_grid.h"

namespace {

// Tests here compare function addresses, and no test installs the entries itself, so the tables
// must have been filled before a test body runs. Comparing the address catches two entries of the
// same signature that were swapped, which a null check would pass. createLayer is compared with
// null alone, so that line proves that something is installed but not which function.
TEST(HookTables, TheRunnerAndTheUILayersFillEveryEntry)
{
    EXPECT_EQ(g_EventHooks.perform, &Perform_Event);
    EXPECT_EQ(g_EventHooks.performAll, &Perform_Event_All);
    EXPECT_EQ(g_InstanceCommandHooks.createDepth, &Command_Create_Depth);
    EXPECT_NE(g_InstanceCommandHooks.createLayer, nullptr);
    EXPECT_EQ(g_InstanceCommandHooks.destroy, &Command_Destroy);
    EXPECT_EQ(g_InstanceCommandHooks.draw, &DrawInstance);
    EXPECT_EQ(g_CollisionQueryHooks.meeting, &Command_IsMeeting);
    EXPECT_EQ(g_CollisionQueryHooks.empty, &Command_IsEmpty);
    EXPECT_EQ(g_CollisionQueryHooks.free, &Command_IsFree);
    EXPECT_EQ(g_UILayerHooks.getOffset, &UILayers_GetOffset);
    EXPECT_EQ(g_UILayerHooks.setOffset, &UILayers_SetOffset);
    EXPECT_EQ(g_UILayerHooks.layerShown, &UILayers_LayerShown);
    EXPECT_EQ(g_UILayerHooks.flexpanelNodeByName, &UILayers_FlexpanelNodeByName);
    EXPECT_EQ(g_UILayerHooks.moveElement, &UILayers_MoveElement);
    EXPECT_EQ(g_UILayerHooks.scaleText, &UILayers_ScaleText);
}

// Three tables are read here: the names the error report prints for an event, a time line and a
// room, the call that ends the game, and the call that clears the input. quit is checked for being
// set, the others for the exact function, so renaming or replacing one of those means changing its
// line here.
TEST(HookTables, TheRunnerAndTheInputFillEveryEntryOfTheErrorReportAndTheLastCatcher)
{
    EXPECT_EQ(g_ErrorPlaceHooks.eventName, &Get_Event_Name);
    EXPECT_EQ(g_ErrorPlaceHooks.timeLineName, &TimeLine_Name);
    EXPECT_EQ(g_ErrorPlaceHooks.roomName, &Room_Name);
    EXPECT_NE(g_GameQuitHooks.quit, nullptr);
    EXPECT_EQ(g_ErrorInputHooks.clear, &IO_Clear);
}

// The first five entries are pinned to named functions. The remaining nine are tested for being
// set, and the last test on g_DebugHooks further down checks by behaviour that three of the
// wrappers reach the profiler and the flag.
TEST(HookTables, TheDebugLibraryFillsEveryEntryOfTheMainLoop)
{
    EXPECT_EQ(g_DebugHooks.tick, &TickDebugger);
    EXPECT_EQ(g_DebugHooks.initRemoteInterface, &Debug_InitRemoteInterface);
    EXPECT_EQ(g_DebugHooks.restartedTarget, &Debug_RestartedTarget);
    EXPECT_EQ(g_DebugHooks.overlayWantsMouse, &GraphicsPerf::IsMouseOverDebugOverlay);
    EXPECT_EQ(g_DebugHooks.overlayWantsKeyboard, &GraphicsPerf::IsKeyboardDebugOverlay);
    // The entries have different signatures, so they are cast to const void* to sit in one array
    // and share one loop. The array is written by hand: an entry added to the table is not covered
    // until it is added here. The loop sets no trace, so a failure does not tell which entry was
    // empty.
    const void* const profiler[] = {reinterpret_cast<const void*>(g_DebugHooks.profilerInit),
                                    reinterpret_cast<const void*>(g_DebugHooks.profilerClean),
                                    reinterpret_cast<const void*>(g_DebugHooks.profilerDump),
                                    reinterpret_cast<const void*>(g_DebugHooks.frameBegin),
                                    reinterpret_cast<const void*>(g_DebugHooks.frameEnd),
                                    reinterpret_cast<const void*>(g_DebugHooks.stepBegin),
                                    reinterpret_cast<const void*>(g_DebugHooks.stepEnd),
                                    reinterpret_cast<const void*>(g_DebugHooks.profilerTime),
                                    reinterpret_cast<const void*>(g_DebugHooks.waitForConnect)};
    for (const void* entry : profiler) EXPECT_NE(entry, nullptr);
}

// The extension entries stand for separate stages of the start-up and the end (load, prepare,
// initialise, finalise). Their addresses are compared one by one, because a stage wired to its
// neighbour would still be a filled entry.
TEST(HookTables, TheShellFillsEveryEntryOfTheStartUp)
{
    EXPECT_EQ(g_StartUpHooks.createWindow, &CreateDesktopWindow);
    EXPECT_EQ(g_StartUpHooks.destroyWindow, &qfDestroyWindow);
    EXPECT_EQ(g_StartUpHooks.loadExtensions, &Extension_Load);
    EXPECT_EQ(g_StartUpHooks.prepareExtensions, &Extension_PrePrepare);
    EXPECT_EQ(g_StartUpHooks.initialiseExtensions, &Extension_Initialize);
    EXPECT_EQ(g_StartUpHooks.finaliseExtensions, &Extension_Finalize);
    EXPECT_EQ(g_StartUpHooks.callInitFunctions, &DLL_CallInitFunctionMulti);
}

TEST(HookTables, TheSurfacesFillTheirEntryOfTheGLDevice) { EXPECT_EQ(g_SurfaceHooks.freeAll, &GR_Surface_FreeAll); }

TEST(HookTables, TheShellsWindowFillsEveryEntryOfTheGLDevice)
{
    EXPECT_EQ(g_GLContextHooks.makeCurrent, &CreateOpenGLContext);
    EXPECT_EQ(g_GLContextHooks.reset, &GraphicsResetM);
}

// Two tables are answered by the same library: the socket layer's, which reports the connection
// and hands over packets, and the dialogs', which keeps the debugger served in the background
// while a dialog is open. processPacket is checked for being set, not for its address.
TEST(HookTables, TheDebuggerLinkFillsEveryEntryOfTheSocketsAndTheDialogs)
{
    EXPECT_EQ(g_DebuggerConnectionHooks.setConnected, &DebuggerSetConnected);
    EXPECT_EQ(g_DebuggerConnectionHooks.destroyIPSocket, &DebuggerDestroyIPSocket);
    EXPECT_EQ(g_DebuggerConnectionHooks.deleteAllBreakPoints, &Debug_DeleteALLBreakPoints);
    EXPECT_EQ(g_DebuggerConnectionHooks.startStopTarget, &Debug_StartStopTarget);
    EXPECT_NE(g_DebuggerConnectionHooks.processPacket, nullptr);
    EXPECT_EQ(g_DialogDebuggerHooks.connected, &DebuggerIsConnected);
    EXPECT_EQ(g_DialogDebuggerHooks.serveInBackground, &DebuggerRunBackgroundMessageLoop);
    EXPECT_EQ(g_DialogDebuggerHooks.stopServingInBackground, &DebuggerStopBackgroundMessageLoop);
}

// tick holds the same function as the main loop's table, and connected the same one as the
// dialogs' table, so the interpreter, the main loop and the dialogs all act on one debugger state.
// Changing one of these functions in a single table would split that state, and one of these
// comparisons would fail.
TEST(HookTables, TheDebuggerLinkFillsEveryEntryOfTheInterpreter)
{
    EXPECT_NE(g_VMDebugHooks.messageLoop, nullptr);
    EXPECT_EQ(g_VMDebugHooks.tick, &TickDebugger);
    EXPECT_EQ(g_VMDebugHooks.executeCondition, &Debug_ExecuteBreakConditionBytes);
    EXPECT_EQ(g_VMDebugHooks.connected, &DebuggerIsConnected);
    EXPECT_EQ(g_VMDebugHooks.waitForDebugger, &Debug_WaitForDebugger);
}

// The entry is reached through InitGlobalVariables, as the death test below shows by emptying it
// and calling that function.
TEST(HookTables, RollbackFillsItsEntryOfTheGlobalVariables)
{
    EXPECT_EQ(g_MultiplayerVariableHooks.addRows, &Rollback::InitMultiplayerVariables);
}

TEST(HookTables, TheBuiltInsAndTheWorldFillEveryEntryOfTheDataLibrary)
{
    EXPECT_EQ(g_JsonReferenceHooks.assetName, &ResourceGetName);
    EXPECT_EQ(g_JsonReferenceHooks.handleValid, &ValidateHandle);
    EXPECT_EQ(g_MotionGridHooks.fromDsGrid, &Motion_Grid_from_dsGrid);
}

TEST(HookTables, TheBuiltInsThePackagesAndTheJsonWriterFillEveryEntryOfTheInterpreter)
{
    EXPECT_EQ(g_ExtensionFunctionHooks.nameOf, &Extension_Function_GetName);
    EXPECT_EQ(g_ExtensionFunctionHooks.idOf, &Extension_Function_GetId);
    EXPECT_EQ(g_ExtensionFunctionHooks.argumentsOf, &Extension_Function_GetArguments);
    EXPECT_EQ(g_ExtensionFunctionHooks.callNative, &Extension_Call_DLL_Function);
    EXPECT_EQ(g_ExtensionFunctionHooks.call, &Extension_Function_Call);
    // The cast spells out the signature taken, a name and an int* for the type with an int
    // returned. It selects that overload if the function has several, and stops the build if the
    // signature changes.
    EXPECT_EQ(g_AssetLookupHooks.indexOf, static_cast<int (*)(const char*, int*)>(&ResourceGetTypeIndex));
    EXPECT_EQ(g_StringConversionHooks.fromValues, &F_StringInternal);
    EXPECT_EQ(g_ErrorJsonHooks.stringify, &F_JsonEncodeExt);
}

// Only the package table loads packages, so a program without it has no extension
// function to find.
TEST(HookTables, AnEmptyExtensionTableAnswersAsNoPackages)
{
    // The whole table is copied and put back on the last line. The checks between are EXPECT,
    // which continue after a failure, so the table is restored even then; an ASSERT here could
    // return early and leave later tests without the extension functions.
    const ExtensionFunctionHooks saved = g_ExtensionFunctionHooks;
    g_ExtensionFunctionHooks = {};
    // The three lookups have different answers for nothing found: a null name, -1 for an id and
    // -100 for the argument count. A caller has to test for the value that belongs to the lookup
    // it used.
    EXPECT_EQ(ExtensionFunctionName(1), nullptr);
    EXPECT_EQ(ExtensionFunctionId("ext_add"), -1);
    EXPECT_EQ(ExtensionFunctionArguments(1), -100);
    // The result starts as the real 7 so that a wrapper which wrote anything, even a zero or a
    // default value, would show in the comparison after the two calls.
    RValue result;
    result.kind = VALUE_REAL;
    result.val = 7.0;
    ExtensionFunctionCallNative(nullptr, nullptr, 1, 0, nullptr, &result);
    ExtensionFunctionCall(nullptr, nullptr, 1, 0, nullptr, &result);
    EXPECT_EQ(result.val, 7.0);                   // nothing called, the result untouched
    g_ExtensionFunctionHooks = saved;
}

TEST(HookTables, TheSkeletonsFillEveryEntryOfTheSprites)
{
    // As with the profiler's entries, the casts let functions of different signatures share one
    // loop, and a new entry of the table must be added here by hand to be covered.
    const void* const entries[] = {reinterpret_cast<const void*>(g_SkeletonSpriteHooks.fromChunk),
                                   reinterpret_cast<const void*>(g_SkeletonSpriteHooks.fromFile),
                                   reinterpret_cast<const void*>(g_SkeletonSpriteHooks.destroy),
                                   reinterpret_cast<const void*>(g_SkeletonSpriteHooks.hasData),
                                   reinterpret_cast<const void*>(g_SkeletonSpriteHooks.error),
                                   reinterpret_cast<const void*>(g_SkeletonSpriteHooks.size),
                                   reinterpret_cast<const void*>(g_SkeletonSpriteHooks.bounds),
                                   reinterpret_cast<const void*>(g_SkeletonSpriteHooks.fixupTextures),
                                   reinterpret_cast<const void*>(g_SkeletonSpriteHooks.draw),
                                   reinterpret_cast<const void*>(g_SkeletonSpriteHooks.installMemoryHooks),
                                   reinterpret_cast<const void*>(g_SkeletonSpriteHooks.frames)};
    for (const void* entry : entries) EXPECT_NE(entry, nullptr);
    // A record version that builds no skeleton gives none.
    const uint8_t block[32] = {};
    // This goes through the wrapper and the installed entry, so beyond being filled the entry is
    // seen to answer, and a null result is an ordinary answer the caller must expect.
    EXPECT_EQ(SkeletonSpriteFromChunk(block, 4, nullptr), nullptr);
}

// The entries that wrap the profiler and the debugger's flag answer from them, not a copy.
TEST(HookTables, TheMainLoopReadsTheProfilerAndTheDebuggerThroughTheTable)
{
    // Both values are globals of the whole process, so they are saved first and put back once the
    // checks are done, before the profiler part begins.
    const int64_t savedTime = g_ProfileCodeTime;
    const bool savedWait = g_bWaitForDebuggerConnect;
    g_ProfileCodeTime = 1234;
    g_bWaitForDebuggerConnect = true;
    EXPECT_EQ(ProfilerTime(), 1234);
    EXPECT_TRUE(DebuggerWaitForConnect());
    // The flag is read a second time with the opposite value: a wrapper that returned a constant,
    // or kept the value it read first, would pass the check before this one and fail here.
    g_bWaitForDebuggerConnect = false;
    EXPECT_FALSE(DebuggerWaitForConnect());
    g_ProfileCodeTime = savedTime;
    g_bWaitForDebuggerConnect = savedWait;

    // A frame bracketed through the table is the profiler's frame.
    const bool savedProfile = g_bProfile;
    // The order matters: the profiler is set up, then enabled, and after that the frame is opened
    // and closed through the table. One begin and one end must give a count of exactly 1 on
    // g_Profiler itself, which shows that the wrappers work on that object.
    ProfilerInit(nullptr, 0);
    g_Profiler.Enable(true);
    ProfilerFrameBegin();
    ProfilerFrameEnd();
    EXPECT_EQ(g_Profiler.FrameCount(), 1);
    g_Profiler.Enable(false);
    ProfilerClean();
    // g_bProfile is saved before the first profiler call and restored after the last, so whatever
    // those calls did to it is undone for the tests that follow.
    g_bProfile = savedProfile;
}

// Each case empties one entry in the dying child and calls through it; the console's
// message goes to standard output, so only the stop itself is checked.
struct EmptyEntry {
    // Printed through SCOPED_TRACE, since the death assertion has the same text for all cases.
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing; a case that
    // needed a local of the test would not convert to it.
    void (*call)();
};

// The entries are emptied without being saved, unlike in the extension table test, because
// EXPECT_DEATH runs its statement in a child process and the parent's tables stay as they were.
// The cases are therefore independent and can stand in any order. The extension function table has
// no case here, since its wrappers answer when it is empty.
TEST(HookTablesDeathTest, AnEmptyEntryStopsTheProgram)
{
    // Each lambda empties one entry and then calls the wrapper that uses it. The null pointers and
    // zeros passed along are good enough because the wrapper has to stop before it hands them on.
    const EmptyEntry cases[] = {
        {"event", [] { g_EventHooks.perform = nullptr; EventPerform(nullptr, nullptr, EVENT_OTHER, 10); }},
        {"every instance's event", [] { g_EventHooks.performAll = nullptr; EventPerformAll(EVENT_OTHER, 10); }},
        {"error's event name", [] { g_ErrorPlaceHooks.eventName = nullptr; ErrorPlaceEventName(EVENT_OTHER, 10); }},
        {"error's room name", [] { g_ErrorPlaceHooks.roomName = nullptr; ErrorPlaceRoomName(0); }},
        {"error window's input", [] { g_ErrorInputHooks.clear = nullptr; ErrorInputClear(); }},
        {"game's end", [] { g_GameQuitHooks.quit = nullptr; GameQuit(1); }},
        {"create at a depth",
         [] { g_InstanceCommandHooks.createDepth = nullptr; InstanceCreateDepth(0, 0.0f, 0.0f, 0, nullptr, nullptr); }},
        {"destroy", [] { g_InstanceCommandHooks.destroy = nullptr; InstanceDestroy(nullptr); }},
        {"draw", [] { g_InstanceCommandHooks.draw = nullptr; InstanceDraw(nullptr); }},
        {"free place", [] { g_CollisionQueryHooks.free = nullptr; CollisionFree(nullptr, 0.0f, 0.0f); }},
        {"UI layer offset", [] { g_UILayerHooks.setOffset = nullptr; UILayerSetOffset(nullptr, false, 0.0f); }},
        {"debugger tick", [] { g_DebugHooks.tick = nullptr; DebuggerTick(); }},
        {"profiler frame", [] { g_DebugHooks.frameBegin = nullptr; ProfilerFrameBegin(); }},
        {"overlay's mouse", [] { g_DebugHooks.overlayWantsMouse = nullptr; DebugOverlayWantsMouse(); }},
        {"main window", [] { g_StartUpHooks.createWindow = nullptr; ShellCreateWindow(64, 64); }},
        {"extensions' start", [] { g_StartUpHooks.initialiseExtensions = nullptr; ExtensionsInitialise(); }},
        {"surfaces' end", [] { g_SurfaceHooks.freeAll = nullptr; SurfacesFreeAll(); }},
        {"GL context", [] { g_GLContextHooks.makeCurrent = nullptr; GLContextMakeCurrent(nullptr, 0); }},
        {"GL reset", [] { g_GLContextHooks.reset = nullptr; GLContextReset(); }},
        {"debugger packet",
         [] { g_DebuggerConnectionHooks.processPacket = nullptr; DebuggerConnectionProcessPacket(nullptr, nullptr, 0); }},
        {"debugger connected", [] { g_DebuggerConnectionHooks.setConnected = nullptr; DebuggerConnectionSetConnected(true); }},
        {"interpreter's debugger", [] { g_VMDebugHooks.connected = nullptr; VMDebuggerConnected(); }},
        {"wait for the debugger", [] { g_VMDebugHooks.waitForDebugger = nullptr; VMDebugWaitForDebugger(); }},
        {"dialog's debugger", [] { g_DialogDebuggerHooks.connected = nullptr; DialogDebuggerConnected(); }},
        {"JSON asset name", [] { g_JsonReferenceHooks.assetName = nullptr; JsonReferenceAssetName(0, 1); }},
        {"JSON handle", [] { g_JsonReferenceHooks.handleValid = nullptr; JsonReferenceHandleValid(0x1000001, 0); }},
        {"rollback variables", [] { g_MultiplayerVariableHooks.addRows = nullptr; InitGlobalVariables(); }},
        {"motion grid from a data grid", [] { g_MotionGridHooks.fromDsGrid = nullptr; MotionGridFromDsGrid(0, 0, nullptr); }},
        {"skeleton sprite from a file",
         [] { g_SkeletonSpriteHooks.fromFile = nullptr; SkeletonSpriteFromFile("a.json", -1); }},
        {"asset by name", [] { g_AssetLookupHooks.indexOf = nullptr; int type = 0; AssetIndexOf("spr_car", &type); }},
        {"string of values",
         [] {
             g_StringConversionHooks.fromValues = nullptr;
             RValue result;
             StringFromValues(result, nullptr, nullptr, 0, nullptr);
         }},
        {"JSON of an error",
         [] {
             g_ErrorJsonHooks.stringify = nullptr;
             RValue result;
             ErrorJsonStringify(result, nullptr, nullptr, 0, nullptr);
         }},
        {"skeleton memory", [] { g_SkeletonSpriteHooks.installMemoryHooks = nullptr; SkeletonSpriteInstallMemoryHooks(); }},
    };
    // In this style googletest starts the test program again for each death assertion instead of
    // going on from a fork, so the child fills its tables from the beginning. googletest restores
    // its flags after each test, so the setting does not reach other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");   // the runtime's threads are running
    for (const EmptyEntry& c : cases) {
        SCOPED_TRACE(c.name);
        // A call that returns normally fails the assertion. It is an EXPECT, so one entry that
        // does nothing when empty does not hide the cases after it.
        EXPECT_DEATH(c.call(), "");
    }
}

}  // namespace
