// The benches that time the game's own code boot it once, headless and silent, and
// run it up to the title room's second step, where its first instance can call the
// game's scripts.
#pragma once

#include <cstdlib>
#include <string>

#include "core/instance.h"
#include "core/qf_value.h"
#include "core/rvalue_convert.h"
#include "platform/shell.h"
#include "runner/room_main.h"
#include "bench_paths.h"

// A value of the game's as a real, whatever its kind (a truth value as 0 or 1), and an
// asset reference as its index.
inline double Real(const QFRValue& value)
{
    if (value.Kind() == VALUE_REF) return double(value.v64 & 0xFFFFFF);
    QFRValue copy = value;
    return QFGetReal(&copy, 0);
}

// The title room's first instance, or null before the boot.
inline CInstance* TitleSelf() { return Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; }

// Boots the game on the first call; false when it never reached the title room. A
// drawn boot opens the runner's GL device on a window of SDL's offscreen driver, so
// that frames reach the driver as they do in play; the first call decides.
// The boot is bounded by ticks, not by the clock: a runner's splash lasts a few seconds
// of wall-clock time, which a loaded machine or a profiler stretched past any deadline,
// so the boot runs as a test run does (-runTest), without it.
inline bool BootGameToTitle(bool drawn = false)
{
    static const bool booted = [drawn] {
        static std::string game = TW_GAME_DATA_FILE;
        static char* argv[] = {const_cast<char*>("pelmont"), const_cast<char*>("-game"), game.data(),
                               const_cast<char*>("-noaudio"), const_cast<char*>("-runTest"),
                               const_cast<char*>(drawn ? nullptr : "-headless"), nullptr};
        if (drawn) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!Shell_Launch(drawn ? 5 : 6, argv)) return false;
        constexpr int kBootTicks = 10000;
        int steps = 0;
        for (int tick = 0; steps < 2 && tick < kBootTicks && !Shell_Ended(); ++tick) {
            Shell_HandleEvents();
            timerFunc();
            if (Current_Room == 1) ++steps;
        }
        return Current_Room == 1;
    }();
    return booted;
}
