// What the main loop asks of the debug library above it (debug/): the profiler's frame
// and step brackets, its start, report and end; the debugger's tick, its re-arming after
// a restart it asked for and whether start-up waits for it; and whether the debug
// overlay takes the mouse or the keyboard. The profiler (debug/profiler.cpp), the
// debugger link (debug/debugger_session.cpp) and the overlay (debug/graphics_perf.cpp)
// fill their entries as the program starts, from a static initialiser. An empty entry
// stops the program with a message: a loop that silently skips the debugger would hide
// a program built without it.
#pragma once

#include <cstdint>

struct DebugHooks {
    // CProfiler::Init: fileName the report's path, null for none; interval seconds
    // between periodic reports, 0 for none.
    void (*profilerInit)(const char* fileName, int interval);
    void (*profilerClean)();
    void (*profilerDump)();                       // the report, when one was asked for
    void (*frameBegin)();
    void (*frameEnd)();
    void (*stepBegin)();
    void (*stepEnd)();
    int64_t (*profilerTime)();                    // µs the profiler spent in the last frame
    void (*tick)();                               // TickDebugger: serves a connected debugger
    void (*initRemoteInterface)();                // Debug_InitRemoteInterface
    bool (*restartedTarget)();                    // Debug_RestartedTarget: whether the debugger asked for it
    bool (*waitForConnect)();                     // start-up waits paused for the debugger
    bool (*overlayWantsMouse)();
    bool (*overlayWantsKeyboard)();
};
extern DebugHooks g_DebugHooks;

[[noreturn]] void DebugHookMissing(const char* entry);   // stops the program, naming the entry

inline void ProfilerInit(const char* fileName, int interval)
{
    if (g_DebugHooks.profilerInit == nullptr) DebugHookMissing("profilerInit");
    g_DebugHooks.profilerInit(fileName, interval);
}
inline void ProfilerClean()
{
    if (g_DebugHooks.profilerClean == nullptr) DebugHookMissing("profilerClean");
    g_DebugHooks.profilerClean();
}
inline void ProfilerDump()
{
    if (g_DebugHooks.profilerDump == nullptr) DebugHookMissing("profilerDump");
    g_DebugHooks.profilerDump();
}
inline void ProfilerFrameBegin()
{
    if (g_DebugHooks.frameBegin == nullptr) DebugHookMissing("frameBegin");
    g_DebugHooks.frameBegin();
}
inline void ProfilerFrameEnd()
{
    if (g_DebugHooks.frameEnd == nullptr) DebugHookMissing("frameEnd");
    g_DebugHooks.frameEnd();
}
inline void ProfilerStepBegin()
{
    if (g_DebugHooks.stepBegin == nullptr) DebugHookMissing("stepBegin");
    g_DebugHooks.stepBegin();
}
inline void ProfilerStepEnd()
{
    if (g_DebugHooks.stepEnd == nullptr) DebugHookMissing("stepEnd");
    g_DebugHooks.stepEnd();
}
inline int64_t ProfilerTime()
{
    if (g_DebugHooks.profilerTime == nullptr) DebugHookMissing("profilerTime");
    return g_DebugHooks.profilerTime();
}
inline void DebuggerTick()
{
    if (g_DebugHooks.tick == nullptr) DebugHookMissing("tick");
    g_DebugHooks.tick();
}
inline void DebuggerInitRemoteInterface()
{
    if (g_DebugHooks.initRemoteInterface == nullptr) DebugHookMissing("initRemoteInterface");
    g_DebugHooks.initRemoteInterface();
}
inline bool DebuggerRestartedTarget()
{
    if (g_DebugHooks.restartedTarget == nullptr) DebugHookMissing("restartedTarget");
    return g_DebugHooks.restartedTarget();
}
inline bool DebuggerWaitForConnect()
{
    if (g_DebugHooks.waitForConnect == nullptr) DebugHookMissing("waitForConnect");
    return g_DebugHooks.waitForConnect();
}
inline bool DebugOverlayWantsMouse()
{
    if (g_DebugHooks.overlayWantsMouse == nullptr) DebugHookMissing("overlayWantsMouse");
    return g_DebugHooks.overlayWantsMouse();
}
inline bool DebugOverlayWantsKeyboard()
{
    if (g_DebugHooks.overlayWantsKeyboard == nullptr) DebugHookMissing("overlayWantsKeyboard");
    return g_DebugHooks.overlayWantsKeyboard();
}
