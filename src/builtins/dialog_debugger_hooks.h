// What the modal dialog built-ins ask of the debugger link above them
// (debug/debugger_link.h): whether a debugger is connected, and its serving from a
// thread of its own while a box blocks the main thread. debug/debugger_session.cpp
// fills the table as the program starts. An empty entry stops the program with a
// message: a box that silently left a connected debugger unserved would hide a program
// built without the link.
#pragma once

struct DialogDebuggerHooks {
    bool (*connected)();                          // DebuggerIsConnected
    void (*serveInBackground)();                  // DebuggerRunBackgroundMessageLoop
    void (*stopServingInBackground)();            // DebuggerStopBackgroundMessageLoop
};
extern DialogDebuggerHooks g_DialogDebuggerHooks;

[[noreturn]] void DialogDebuggerHookMissing(const char* entry);   // stops the program, naming the entry

inline bool DialogDebuggerConnected()
{
    if (g_DialogDebuggerHooks.connected == nullptr) DialogDebuggerHookMissing("connected");
    return g_DialogDebuggerHooks.connected();
}
inline void DialogDebuggerServeInBackground()
{
    if (g_DialogDebuggerHooks.serveInBackground == nullptr) DialogDebuggerHookMissing("serveInBackground");
    g_DialogDebuggerHooks.serveInBackground();
}
inline void DialogDebuggerStopServingInBackground()
{
    if (g_DialogDebuggerHooks.stopServingInBackground == nullptr) DialogDebuggerHookMissing("stopServingInBackground");
    g_DialogDebuggerHooks.stopServingInBackground();
}
