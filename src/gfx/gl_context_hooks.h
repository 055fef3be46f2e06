// What the GL device asks of the shell's window above it (platform/gl_view.h,
// platform/main_window.h): the view's context made current when the device opens, and
// the window's part of a device reset. platform/gl_view.cpp and
// platform/main_window.cpp fill their entries as the program starts. An empty entry
// stops the program with a message: a device that silently opened on no context would
// hide a program built without the shell.
#pragma once

struct GLContextHooks {
    // CreateOpenGLContext: the view's context current for the renderer; false when
    // there is none (a headless run), and nothing is drawn.
    bool (*makeCurrent)(void* view, int b);
    void (*reset)();                              // GraphicsResetM
};
extern GLContextHooks g_GLContextHooks;

[[noreturn]] void GLContextHookMissing(const char* entry);   // stops the program, naming the entry

inline bool GLContextMakeCurrent(void* view, int b)
{
    if (g_GLContextHooks.makeCurrent == nullptr) GLContextHookMissing("makeCurrent");
    return g_GLContextHooks.makeCurrent(view, b);
}
inline void GLContextReset()
{
    if (g_GLContextHooks.reset == nullptr) GLContextHookMissing("reset");
    g_GLContextHooks.reset();
}
