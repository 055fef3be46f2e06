// Which thread is the main one. The thread that runs the main loop marks itself at
// start-up; the error window and the collector's bookkeeping ask before acting.
#pragma once

void SetMainThread();                             // marks the calling thread as the main one

// Set on the main thread only. Constant-initialised, so other units read it directly,
// with no call: the collector's barrier asks on every struct or array copy.
extern constinit thread_local bool t_isMainThread;
inline bool IsMainThread() { return t_isMainThread; }

// Off the main thread, writes "THREAD SAFETY ERROR, this code can only be executed
// on the main thread:" and the message to the debug console; never refuses the caller.
void ErrorIfNotMainThread(const char* message);
