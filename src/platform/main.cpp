// The runner's entry point. TODO: the application shell and its start-up state
// machine come with the platform layer; until then this drives the start-up, the
// main loop and the shut-down in their order, without a window.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/memory_manager.h"
#include "core/rvalue_array.h"
#include "core/timing.h"
#include "runner/command_line.h"
#include "runner/main_loop.h"
#include "runner/main_thread.h"
#include "runner/start_up.h"

static std::string ExecutableFolder()
{
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return ".";
    path[n] = '\0';
    char* slash = strrchr(path, '/');
    if (slash != nullptr)
        *slash = '\0';
    return path;
}

// The program's arguments as one command line (arguments with blanks in double
// quotes), the launch parameters from the environment, and the default game file when
// none is named.
static std::string AssembleCommandLine(int argc, char** argv)
{
    std::string line;
    bool named = false;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-game") == 0) named = true;
        const bool blank = strpbrk(argv[i], " \t") != nullptr;
        if (i > 1) line.push_back(' ');
        if (blank) line.push_back('"');
        line.append(argv[i]);
        if (blank) line.push_back('"');
    }
    if (const char* extra = getenv("TARNWICK_INITIAL_LAUNCH_PARAMETERS")) {
        line += " ";
        line += extra;
        if (strstr(extra, "-game") != nullptr) named = true;
    }
    if (!named) {
        line.append(" -game \"");
        line.append(ExecutableFolder());
        line.append("/data/game.ios\"");
    }
    return line;
}

int main(int argc, char** argv)
{
    SetMainThread();
    MemoryManager::Init();

    const std::string line = AssembleCommandLine(argc, argv);
    ProcessCommandLine(line.c_str());
    if (!Init()) return 1;
    g_flagBitPattern = uint32_t(Timing_Time());   // element references carry a per-run marker
    if (BeginToEnd() != 0) {
        BeginToEnd();
        while (Run_Running) MainLoop_Process();
    } else {
        g_ReturnCode = 1;
    }
    ShutDownRunner();
    FreeCommandLine();
    return g_ReturnCode;
}
