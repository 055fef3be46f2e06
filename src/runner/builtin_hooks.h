// What the runner asks of the built-ins' libraries above it: registering every area's
// built-ins once the game file's header is read, the view built-ins at start-up,
// closing the file built-ins' open files at the end, and finding an asset by name for
// the tag manager. The shell, which puts the program together, fills the first three
// (platform/shell.cpp) and the built-ins' asset table the last
// (builtins/resources.cpp), each from a static initialiser; an entry left null does
// nothing, or finds nothing.
#pragma once

struct BuiltinHooks {
    void (*registerAll)();                        // InitTWSFunctions: every area, in id order
    void (*registerViews)();                      // CCameraManager::SetupTWSFunctions
    void (*finaliseFiles)();                      // FINALIZE_Function_File
    // ResourceGetTypeIndex: the index of the asset of that name, its kind in assetType;
    // -1 when none.
    int (*findAsset)(const char* name, int* assetType);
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
inline int BuiltinsFindAsset(const char* name, int* assetType)
{
    return g_BuiltinHooks.findAsset != nullptr ? g_BuiltinHooks.findAsset(name, assetType) : -1;
}
