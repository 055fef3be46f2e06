// The runner's entry point: the shell takes over from here.
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "platform/shell.h"

int main(int argc, char** argv)
{
    SetMainThread();
    MemoryManager::Init();
    return Shell_Main(argc, argv);
}

#if defined(__SANITIZE_ADDRESS__)
// The display's client libraries keep blocks for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libGLX_mesa.so\nleak:swrast_dri.so\nleak:libEGL_mesa.so\n";
}
#endif
