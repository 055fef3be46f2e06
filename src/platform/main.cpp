// The runner's entry point. TODO: the application shell and its start-up state
// machine come with the platform layer and the game runtime; until then this starts
// the runtime's foundation, loads the game data through both chunk walks, says what it
// loaded and stops where the runner loop would begin.
#include <cstdio>
#include <cstdlib>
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
#include "runner/command_line.h"
#include "runner/game_file.h"
#include "runner/game_header.h"
#include "runner/main_thread.h"
#include "runner/room_main.h"
#include "runner/start_up.h"
#include "script/code_entry.h"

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
    RomDisk::Init(g_RomDisk, g_RomDiskBytes);
    Timing_Init();
    g_flagBitPattern = uint32_t(Timing_Time());   // element references carry a per-run marker
    InitFastCRC();
    INITIALIZE_Support_File();

    const std::string line = AssembleCommandLine(argc, argv);
    ProcessCommandLine(line.c_str());
    init_csol = dbg_csol;

    int status = 0;
    if (RunnerLoadGame() != 0) {
        status = 1;
    } else if (!GetResolution(g_pGameFileBuffer, uint32_t(g_GameFileLength)) || !RunnerLoadWad()) {
        dbg_csol->Output("Failed to load the game\n");
        dbg_csol->Output("%s: %s\n", g_pGameFileName, GameData_LastError());
        status = 1;
    } else {
        dbg_csol->Output("Loaded \"%s\" (%s): header version %d, %d rooms in the room order, first room %d, "
                         "%d code entries, %d strings, %d textures\n",
                         g_pGameProjectName != nullptr ? g_pGameProjectName : "", g_pGameDisplayName, g_HeaderVersion,
                         g_RoomOrderCount, Room_First(), g_nQFCode, g_QFStringCount, g_NumQFTextures);
        dbg_csol->Output("the runner loop is not built yet: stopping here\n");
    }
    Quit();
    FreeCommandLine();
    FINALIZE_Support_File();
    return status;
}
