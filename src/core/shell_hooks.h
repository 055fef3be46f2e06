// What the runtime asks of the shell above it (platform/shell.h): the platform's own
// start and end, its pending events, the splash, the platform built-ins' step and the
// end of a game an error stopped. The shell fills the entries as the program starts,
// from a static initialiser in the file that defines what they do; an entry left null
// does nothing, or answers no.
#pragma once

struct ShellHooks {
    void (*initialise)();                         // INITIALIZE_PlatformSpecific
    void (*finalise)();                           // FINALIZE_PlatformSpecific
    void (*processMessages)();                    // Platform_ProcessMessages: the platform's pending events
    bool (*displaySplash)();                      // ShouldDisplaySplash
    void (*drawSplash)(int image);                // Platform_DrawSplash: image i; -1, the splash is over
    void (*updateBuiltins)();                     // UpdateQuenforFunctions, once per step
    void (*quitBuiltins)();                       // QuitQuenforFunctions
    void (*terminate)();                          // Terminate: a game an error ended stops its audio
};
extern ShellHooks g_ShellHooks;

inline void ShellInitialise()
{
    if (g_ShellHooks.initialise != nullptr) g_ShellHooks.initialise();
}
inline void ShellFinalise()
{
    if (g_ShellHooks.finalise != nullptr) g_ShellHooks.finalise();
}
inline void ShellProcessMessages()
{
    if (g_ShellHooks.processMessages != nullptr) g_ShellHooks.processMessages();
}
inline bool ShellDisplaySplash() { return g_ShellHooks.displaySplash != nullptr && g_ShellHooks.displaySplash(); }
inline void ShellDrawSplash(int image)
{
    if (g_ShellHooks.drawSplash != nullptr) g_ShellHooks.drawSplash(image);
}
inline void ShellUpdateBuiltins()
{
    if (g_ShellHooks.updateBuiltins != nullptr) g_ShellHooks.updateBuiltins();
}
inline void ShellQuitBuiltins()
{
    if (g_ShellHooks.quitBuiltins != nullptr) g_ShellHooks.quitBuiltins();
}
inline void ShellTerminate()
{
    if (g_ShellHooks.terminate != nullptr) g_ShellHooks.terminate();
}
