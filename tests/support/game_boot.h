// The game booted in this process, as the runner's shell boots it: launched on a data
// file (silent, its window on whatever SDL video driver the environment names), stepped
// until the title room has run, and ended as the window's close button ends it, so the
// runner frees what it made. For test programs and fuzz harnesses that drive the game's
// own code; one boot per process.
#pragma once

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

// False when the runner did not start or the title room was not reached in time.
inline bool BootGame(const std::string& gameFile)
{
    static std::string game = gameFile;
    static char* argv[] = {const_cast<char*>("pelmont"), const_cast<char*>("-game"), game.data(),
                           const_cast<char*>("-noaudio"), nullptr};
    if (!Shell_Launch(4, argv)) return false;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto tick = [] {
        Shell_HandleEvents();
        Shell_TimerTick();
    };
    {
        [[maybe_unused]] GLContextLeaksIgnored quiet;
        while (!GLView_ContextCreated() && !Shell_Ended() && std::chrono::steady_clock::now() < limit) tick();
    }
    // The title room counts as reached once its first step has run.
    int stepsInTitle = 0;
    while (stepsInTitle < 2 && !Shell_Ended() && std::chrono::steady_clock::now() < limit) {
        tick();
        if (Current_Room == 1) ++stepsInTitle;
    }
    return Current_Room == 1;
}

inline void EndGame()
{
    Shell_RequestClose();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!Shell_Ended() && std::chrono::steady_clock::now() < limit) Shell_TimerTick();
    Shell_Finish();
}
