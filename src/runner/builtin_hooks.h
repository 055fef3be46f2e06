// What the runner asks of the built-ins' libraries above it: registering every area's
// built-ins once the game file's header is read, the view built-ins at start-up, and
// closing the file built-ins' open files at the end. The shell, which puts the program
// together, fills them (platform/shell.cpp) from a static initialiser; an entry left
// null does nothing.
#pragma once

struct BuiltinHooks {
    void (*registerAll)();                        // InitTWSFunctions: every area, in id order
    void (*registerViews)();                      // CCameraManager::SetupTWSFunctions
    void (*finaliseFiles)();                      // FINALIZE_Function_File
};
extern BuiltinHooks g_BuiltinHooks;

inline void BuiltinsRegisterAll()
{
    if (g_BuiltinHooks.registerAll != nullptr) g_BuiltinHooks.registerAll();
}
inline void BuiltinsRegisterViews()
{
    if (g_BuiltinHooks.registerViews != nullptr) g_BuiltinHooks.registerViews();
}
inline void BuiltinsFinaliseFiles()
{
    if (g_BuiltinHooks.finaliseFiles != nullptr) g_BuiltinHooks.finaliseFiles();
}
