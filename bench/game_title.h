// The benches that time the game's own code boot it once, headless and silent, and
// run it up to the title room's second step, where its first instance can call the
// game's scripts.
#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/instance.h"
#include "platform/shell.h"
#include "runner/room_main.h"
#include "bench_paths.h"

// The title room's first instance, or null before the boot.
inline CInstance* TitleSelf() { return Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; }

// Boots the game on the first call; false when it never reached the title room. A
// drawn boot opens the runner's GL device on a window of SDL's offscreen driver, so
// that frames reach the driver as they do in play; the first call decides.
inline bool BootGameToTitle(bool drawn = false)
{
    static const bool booted = [drawn] {
        static std::string game = TW_GAME_DATA_FILE;
        static char* argv[] = {const_cast<char*>("pelmont"), const_cast<char*>("-game"), game.data(),
                               const_cast<char*>("-noaudio"), const_cast<char*>("-headless"), nullptr};
        if (drawn) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!Shell_Launch(drawn ? 4 : 5, argv)) return false;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        int steps = 0;
        while (steps < 2 && std::chrono::steady_clock::now() < limit && !Shell_Ended()) {
            Shell_HandleEvents();
            Shell_TimerTick();
            if (Current_Room == 1) ++steps;
        }
        return Current_Room == 1;
    }();
    return booted;
}
