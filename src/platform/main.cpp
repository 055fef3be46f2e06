// The runner's entry point. TODO: the application shell and its start-up state
// machine come with the platform layer and the game runtime; until a game data file
// can be loaded, this starts the runtime's foundation, looks for the game file and
// says plainly that there is none.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include "core/checksums.h"
#include "core/console.h"
#include "core/file_paths.h"
#include "core/memory_manager.h"
#include "core/rom_disk.h"
#include "core/rvalue_array.h"
#include "core/timing.h"
#include "runner/main_thread.h"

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

int main(int argc, char** argv)
{
    SetMainThread();
    dbg_csol->Output("***************************************\n");
    dbg_csol->Output("*  Pelmont Runner for Linux   V0.1    *\n");
    dbg_csol->Output("***************************************\n");
    MemoryManager::Init();
    dbg_csol->Output("MemoryManager allocated: %d\n", int(MemoryManager::m_Total));
    RomDisk::Init(g_RomDisk, g_RomDiskBytes);
    Timing_Init();
    g_flagBitPattern = uint32_t(Timing_Time());   // element references carry a per-run marker
    InitFastCRC();
    INITIALIZE_Support_File();

    std::string game = ExecutableFolder() + "/data/game.ios";
    for (int i = 1; i + 1 < argc; ++i) {
        if (strcmp(argv[i], "-game") == 0)
            game = argv[i + 1];
    }
    if (access(game.c_str(), R_OK) != 0) {
        dbg_csol->Output("no game data: cannot read \"%s\"\n", game.c_str());
        FINALIZE_Support_File();
        return 1;
    }
    dbg_csol->Output("no game data: the game data loader is not built yet (\"%s\" not loaded)\n", game.c_str());
    FINALIZE_Support_File();
    return 1;
}
