// The main-thread marker: a thread-local flag, so asking costs no lock.
#include "core/main_thread.h"

#include "core/console.h"

constinit thread_local bool t_isMainThread = false;

void SetMainThread() { t_isMainThread = true; }

void ErrorIfNotMainThread(const char* message)
{
    if (!t_isMainThread)
        dbg_csol->Output("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n%s\n",
                         message ? message : "");
}
