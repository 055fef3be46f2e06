// What the runner's start-up and end ask of the shell above it (platform/): the main
// window made and let go, the game file's extension packages read, prepared,
// initialised and finalised, and the native libraries' calls before the graphics
// start. The shell's window (platform/main_window.cpp), its extensions
// (platform/extensions.cpp) and its native libraries (platform/dynamic_libraries.cpp)
// fill their entries as the program starts, from a static initialiser. An empty entry
// stops the program with a message: a start-up that silently made no window or skipped
// a game's extensions would hide a program built without the shell.
#pragma once

#include <cstdint>

struct StartUpHooks {
    // CreateDesktopWindow: the window for the game size, hidden until shown; false when
    // none could be made (a headless run makes none and answers true).
    bool (*createWindow)(int width, int height);
    void (*destroyWindow)(void* window);          // qfDestroyWindow
    // Extension_Load: the "EXTN" chunk's packages; false when the chunk is damaged.
    bool (*loadExtensions)(uint8_t* chunk, uint32_t length, uint8_t* base);
    void (*prepareExtensions)();                  // Extension_PrePrepare: modules loaded, functions defined
    bool (*initialiseExtensions)();               // Extension_Initialize: false stops the start
    bool (*finaliseExtensions)();                 // Extension_Finalize: false stops the end
    // DLL_CallInitFunctionMulti: the function in each of the files (separated by ';').
    void (*callInitFunctions)(const char* files, const char* function, const char* argument);
};
extern StartUpHooks g_StartUpHooks;

[[noreturn]] void StartUpHookMissing(const char* entry);   // stops the program, naming the entry

inline bool ShellCreateWindow(int width, int height)
{
    if (g_StartUpHooks.createWindow == nullptr) StartUpHookMissing("createWindow");
    return g_StartUpHooks.createWindow(width, height);
}
inline void ShellDestroyWindow(void* window)
{
    if (g_StartUpHooks.destroyWindow == nullptr) StartUpHookMissing("destroyWindow");
    g_StartUpHooks.destroyWindow(window);
}
inline bool ExtensionsLoad(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    if (g_StartUpHooks.loadExtensions == nullptr) StartUpHookMissing("loadExtensions");
    return g_StartUpHooks.loadExtensions(chunk, length, base);
}
inline void ExtensionsPrepare()
{
    if (g_StartUpHooks.prepareExtensions == nullptr) StartUpHookMissing("prepareExtensions");
    g_StartUpHooks.prepareExtensions();
}
inline bool ExtensionsInitialise()
{
    if (g_StartUpHooks.initialiseExtensions == nullptr) StartUpHookMissing("initialiseExtensions");
    return g_StartUpHooks.initialiseExtensions();
}
inline bool ExtensionsFinalise()
{
    if (g_StartUpHooks.finaliseExtensions == nullptr) StartUpHookMissing("finaliseExtensions");
    return g_StartUpHooks.finaliseExtensions();
}
inline void NativeCallInitFunctions(const char* files, const char* function, const char* argument)
{
    if (g_StartUpHooks.callInitFunctions == nullptr) StartUpHookMissing("callInitFunctions");
    g_StartUpHooks.callInitFunctions(files, function, argument);
}
