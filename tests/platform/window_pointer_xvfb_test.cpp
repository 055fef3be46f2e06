// Moving the pointer from the game, on a window that has the keyboard: the live position
// takes the move, and scripts see it from the next latch on, so a locked mouse still
// reads where the pointer was before the step put it back in the middle; and moving the
// window reads the pointer's new place within it. On a private X
// screen (the offscreen driver's windows never get the focus), in a forked child: SDL
// keeps its video driver for the process, and the server must stay the parent's.
#include <gtest/gtest.h>

#include <SDL.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/input/io_state.h"
#include "platform/main_window.h"
#include "platform/os/display_size.h"
#include "platform/os/backend.h"
#include "support/child_require.h"
#include "support/x_server.h"

namespace {

void MovePointerOnX()
{
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string error;
    REQUIRE(Backend::VideoInit(&error));
    REQUIRE(Backend::CreateWindow("pointer", 200, 100, false, &error));
    Backend::ShowWindow();
    auto* window = static_cast<SDL_Window*>(Backend::NativeWindow());
    Backend::Event event;
    for (int i = 0; i < 300 && !F_WindowHasFocus(); ++i) {
        SDL_SetWindowInputFocus(window);
        while (Backend::PollEvent(&event)) {}
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    REQUIRE(F_WindowHasFocus());

    g_MouseX = g_MouseY = 0;
    g_MousePosX[0] = g_MousePosY[0] = 7;
    SetMousePosition(30, 40);
    REQUIRE(g_MouseX == 30 && g_MouseY == 40);
    REQUIRE(g_MousePosX[0] == 7 && g_MousePosY[0] == 7);

    // Moving the window under a pointer that stays put moves the pointer within it.
    g_DeviceWidth = 200;                          // window pixels as they are
    g_DeviceHeight = 100;
    SetWindowPosition(100, 50);
    SDL_WarpMouseGlobal(150, 80);
    while (Backend::PollEvent(&event)) {}
    SetWindowPosition(120, 60);
    REQUIRE(g_MouseX == 30 && g_MouseY == 20);
    std::_Exit(0);
}

TEST(WindowPointerOnX, MovingThePointerWritesTheLivePosition)
{
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display != nullptr ? display : "";
    XServer server;
    std::string why;
    if (!server.Start(&why)) GTEST_SKIP() << why;
    const pid_t child = fork();
    if (child == 0) MovePointerOnX();
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    server.Stop();
    if (savedDisplay.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", savedDisplay.c_str(), 1);
}

}  // namespace
