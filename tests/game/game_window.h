// The real game in its own process under a test-owned X server (support/x_server.h):
// started with a fresh data folder, its window found, input typed through xdotool.
// The waits poll what the game does instead of sleeping a fixed time, because a
// sanitizer build on a loaded machine can take many seconds to boot and a second to
// draw a frame: a key is typed once the screen shows that the one before was taken,
// since the game reads each key's press once a frame and two presses in one frame act
// as one (two Downs move once; a key typed with the Enter that starts a capture is lost).
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"
#include "support/png_pixels.h"
#include "support/x_server.h"
#include "support/suite_paths.h"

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

// The game window's id once it is mapped; "" when the game (started by StartGame with
// dataHome) ends first or 90 s pass without one, with why in *why: whether the game
// still runs or how it ended, and its log.
inline std::string WaitForWindow(pid_t game, const std::string& dataHome, std::string* why)
{
    const auto limit = std::chrono::steady_clock::now() + 90s;
    int status = 0;
    while (std::chrono::steady_clock::now() < limit) {
        std::istringstream found(XServer::Run("xdotool search --onlyvisible --class pelmont"));
        std::string id;
        if (found >> id && id.find_first_not_of("0123456789") == std::string::npos) return id;
        if (waitpid(game, &status, WNOHANG) == game) {
            *why = WIFEXITED(status) ? "the game exited with status " + std::to_string(WEXITSTATUS(status))
                                     : "the game was ended by signal " + std::to_string(WTERMSIG(status));
            *why += " before its window showed; its log:\n" + ReadFileText(RunnerLog(dataHome));
            return "";
        }
        std::this_thread::sleep_for(200ms);
    }
    *why = "no game window after 90 s, the game still running; its log:\n" + ReadFileText(RunnerLog(dataHome));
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

// A tap of a key, for a caller that then waits for what it does.
inline void Tap(const std::string& keysym) { XServer::Run("xdotool key " + keysym); }

// The game window's pixels (RGBA rows from the top) as ImageMagick's import grabs them,
// and the window's scale over the 320 x 224 room.
struct WindowGrab {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
    int Scale() const { return w / 320; }
    bool Is(int x, int y, uint32_t rgb) const
    {
        const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 4;
        return at + 3 < rgba.size() && rgba[at] == (rgb >> 16 & 0xFF) && rgba[at + 1] == (rgb >> 8 & 0xFF) &&
               rgba[at + 2] == (rgb & 0xFF);
    }
};

inline WindowGrab GrabWindow(const std::string& window)
{
    const std::string shot = "/tmp/game_window_" + std::to_string(getpid()) + ".png";
    XServer::Run("/usr/bin/import -window " + window + " png32:" + shot);
    WindowGrab grab;
    grab.rgba = PngPixels(ReadFileText(shot), &grab.w, &grab.h);
    std::remove(shot.c_str());
    if (grab.rgba.empty() || grab.w < 320) grab = WindowGrab{};
    return grab;
}

// The menus draw the selected entry's label in one colour (0xA0F0FF as the game's BGR):
// the room row where the topmost such label begins, -1 in a grab without one.
inline int SelectedTop(const WindowGrab& grab)
{
    constexpr uint32_t kLabelSelected = 0xFFF0A0;
    for (int y = 0; y < grab.h; ++y)
        for (int x = 0; x < grab.w; ++x)
            if (grab.Is(x, y, kLabelSelected)) return y / grab.Scale();
    return -1;
}

// Waits until a grab of the window satisfies seen (at most 30 s); whether one did.
template <class Seen>
bool WaitForScreen(const std::string& window, Seen seen)
{
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < limit) {
        const WindowGrab grab = GrabWindow(window);
        if (!grab.rgba.empty() && seen(grab)) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Waits until the menu's selected label begins at room row y.
inline bool WaitForSelection(const std::string& window, int y)
{
    return WaitForScreen(window, [y](const WindowGrab& grab) { return SelectedTop(grab) == y; });
}

}  // namespace game_window
