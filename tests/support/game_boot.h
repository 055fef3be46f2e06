// The game booted in this process, as the runner's shell boots it: launched on a data
// file (silent, its window on whatever SDL video driver the environment names), stepped
// until the title room has run, and ended as the window's close button ends it, so the
// runner frees what it made. For test programs and fuzz harnesses that drive the game's
// own code; one boot per process.
#pragma once

#include <time.h>

#include <chrono>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "platform/gl_view.h"
#include "platform/shell.h"
#include "runner/room_main.h"

// Blocks allocated while one lives are not reported as leaks: Mesa keeps a few from
// making the GL context for the life of the process, reached only through frames the
// leak checker cannot walk.
struct GLContextLeaksIgnored {
#if defined(__SANITIZE_ADDRESS__)
    GLContextLeaksIgnored() { __lsan_disable(); }
    ~GLContextLeaksIgnored() { __lsan_enable(); }
#endif
};

// How long the boot or the end may take: measured in the process's own CPU time, since
// a loaded machine stretches the wall time of the same work many times over (a boot
// of the sanitizer build at a quarter of a core outlasted 30 s). A run stuck waiting
// uses no CPU, so a far longer wall bound still ends it.
class GameBootBound {
public:
    GameBootBound(double cpuSeconds, int wallSeconds)
        : m_cpuLimit(CpuSeconds() + cpuSeconds), m_wallLimit(std::chrono::steady_clock::now() + std::chrono::seconds(wallSeconds))
    {
    }
    bool Left() const { return CpuSeconds() < m_cpuLimit && std::chrono::steady_clock::now() < m_wallLimit; }

private:
    static double CpuSeconds()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
    }
    double m_cpuLimit;
    std::chrono::steady_clock::time_point m_wallLimit;
};

// False when the runner did not start or the title room was not reached in time.
// passSplash adds "-runTest", which passes the start-up's splash waits at once: 3.4 s of
// the system's time, spent drawing the splash, that no step sees.
inline bool BootGame(const std::string& gameFile, bool passSplash = false)
{
    static std::string game = gameFile;
    static char* argv[] = {const_cast<char*>("pelmont"), const_cast<char*>("-game"), game.data(),
                           const_cast<char*>("-noaudio"), nullptr, nullptr};
    if (passSplash) argv[4] = const_cast<char*>("-runTest");
    if (!Shell_Launch(passSplash ? 5 : 4, argv)) return false;
    const GameBootBound bound(60.0, 600);
    auto tick = [] {
        Shell_HandleEvents();
        timerFunc();
    };
    {
        [[maybe_unused]] GLContextLeaksIgnored quiet;
        while (!GLView_ContextCreated() && !Shell_Ended() && bound.Left()) tick();
    }
    // The title room counts as reached once its first step has run.
    int stepsInTitle = 0;
    while (stepsInTitle < 2 && !Shell_Ended() && bound.Left()) {
        tick();
        if (Current_Room == 1) ++stepsInTitle;
    }
    return Current_Room == 1;
}

inline void EndGame()
{
    Shell_RequestClose();
    const GameBootBound bound(40.0, 400);
    while (!Shell_Ended() && bound.Left()) timerFunc();
    Shell_Finish();
}
