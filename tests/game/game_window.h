// The real game in its own process under a test-owned X server (support/x_server.h):
// started with a fresh data folder, its window found, input typed through xdotool.
// The waits poll what the game does instead of sleeping a fixed time, because a
// sanitizer build on a loaded machine can take many seconds to boot.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/x_server.h"

namespace game_window {

using namespace std::chrono_literals;

// The runner's own log of a game started by StartGame.
inline std::string RunnerLog(const std::string& dataHome) { return dataHome + "/runner_log.txt"; }

// pathFirst, when given, goes first on the game's PATH (a recorder standing in for a
// program the game starts).
inline pid_t StartGame(const std::string& dataHome, const std::string& pathFirst = "")
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
        setenv("LANGUAGE", "en", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        if (!pathFirst.empty()) setenv("PATH", (pathFirst + ":" + std::getenv("PATH")).c_str(), 1);
        unsetenv("SDL_VIDEODRIVER");
        // A failed reopen would leave descriptor 1 free for the next file the runner
        // opens (its X connection, say), and its log would be written into that.
        std::filesystem::create_directories(dataHome);
        if (freopen(RunnerLog(dataHome).c_str(), "w", stdout) == nullptr) freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execl(PELMONT_BINARY, PELMONT_BINARY, "-game", GAME_DATA_FILE, "-noaudio", nullptr);
        _exit(127);
    }
    return pid;
}

inline void EndGame(pid_t pid)
{
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// The game window's id once it is mapped ("" after 90 s without one).
inline std::string WaitForWindow()
{
    const auto limit = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < limit) {
        std::istringstream found(XServer::Run("xdotool search --onlyvisible --class pelmont"));
        std::string id;
        if (found >> id && id.find_first_not_of("0123456789") == std::string::npos) return id;
        std::this_thread::sleep_for(200ms);
    }
    return "";
}

// Waits until the runner has loaded the game and entered its main loop (the window
// shows the loading splash before that), then a second for the first room's steps.
// False after 90 s.
inline bool WaitForMainLoop(const std::string& dataHome)
{
    const auto limit = std::chrono::steady_clock::now() + 90s;
    while (std::chrono::steady_clock::now() < limit) {
        std::ifstream log(RunnerLog(dataHome));
        for (std::string line; std::getline(log, line);) {
            if (line.find("Entering main loop.") == std::string::npos) continue;
            std::this_thread::sleep_for(1s);
            return true;
        }
        std::this_thread::sleep_for(250ms);
    }
    return false;
}

// A key held for a few frames and let go, then a few frames to act on it: a quick tap
// can fall between two frames' polls of a loaded machine.
inline void Key(const std::string& keysym)
{
    XServer::Run("xdotool keydown " + keysym);
    std::this_thread::sleep_for(100ms);
    XServer::Run("xdotool keyup " + keysym);
    std::this_thread::sleep_for(200ms);
}

}  // namespace game_window
