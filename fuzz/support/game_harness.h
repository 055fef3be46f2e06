// What the harnesses over the booted game share: the game boots once, headless and
// silent, with a save area of its own that goes at exit; inputs are written into that
// save area, where the game's file layer lets it read.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/instance.h"
#include "runner/room_main.h"
#include "support/game_boot.h"
#include "support/harness.h"

namespace fuzz {

// Boots the game and returns its save area.
inline std::string BootGameWithOwnSaveArea(const char* name)
{
    static std::string s_folder;
    // In memory where the machine has it: every settings write ends in an fsync,
    // which on a disk costs more than the rest of an input.
    const char* root = std::filesystem::is_directory("/dev/shm") ? "/dev/shm/" : "/tmp/";
    std::string pattern = std::string(root) + name + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("a folder for the inputs");
    s_folder = pattern;
    setenv("XDG_DATA_HOME", s_folder.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // "-runTest" passes the start-up's splash waits: seconds of a short run's wall time
    // that no input sees.
    if (!BootGame(GAME_DATA_FILE, true)) Fail("the game boots to its title room");
    g_collectAfterEachInput = true;
    std::filesystem::create_directories(s_folder + "/pelmont");
    // Ended as the window's close button ends it, so the runner frees what it made.
    std::atexit([] {
        EndGame();
        std::filesystem::remove_all(s_folder);
    });
    return s_folder + "/pelmont";
}

// The running room's first instance, to call the game's scripts as.
inline CInstance* GameSelf() { return Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; }

}  // namespace fuzz
