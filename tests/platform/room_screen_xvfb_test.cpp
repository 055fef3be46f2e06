// The runner's executable plays the room-drawing fixture game (tests/data/roomdraw) on
// a private Xvfb screen; the whole screen, grabbed with ImageMagick's import, is
// compared with room_first_screen.png, which make_screen_reference.py composed with
// Pillow from the same PNGs: the 320 x 224 window centred on black, showing the
// application surface at scale 1 with the background, tilemap and sprite layers in
// depth order. The runner has no compiled events for the mover, so its sprite and
// text boxes are left out (alpha 0 in the expected image).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/game_data_writer.h"
#include "gamedata/manifest.h"
#include "gfx/image_readers.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "support/x_server.h"

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;   // as XServer's screen

struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

bool ReadPng(const std::string& path, Image* out)
{
    const std::string png = ReadFileText(path);
    const unsigned char* pixels = ReadPNGFile(png.data(), int(png.size()), &out->w, &out->h, false);
    if (pixels != nullptr) out->rgba.assign(pixels, pixels + size_t(out->w) * out->h * 4);
    FreePNGFile();
    return pixels != nullptr;
}

struct Difference {
    long compared = 0, far = 0;   // far: some channel off by more than 16
    double mean = 0;
    int firstFarX = -1, firstFarY = -1;
};

// Only where the expected image is opaque.
Difference Compare(const Image& got, const Image& expected)
{
    Difference d;
    double sum = 0;
    for (int y = 0; y < expected.h; ++y) {
        for (int x = 0; x < expected.w; ++x) {
            const size_t i = (size_t(y) * expected.w + x) * 4;
            if (expected.rgba[i + 3] == 0) continue;
            int worst = 0;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(got.rgba[i + c]) - int(expected.rgba[i + c])));
            ++d.compared;
            sum += worst;
            if (worst > 16 && d.far++ == 0) {
                d.firstFarX = x;
                d.firstFarY = y;
            }
        }
    }
    d.mean = d.compared ? sum / double(d.compared) : 0;
    return d;
}

pid_t StartRunner(const std::string& gamePath, const std::string& logPath)
{
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("SDL_VIDEODRIVER", "x11", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        freopen(logPath.c_str(), "w", stdout);
        freopen(logPath.c_str(), "a", stderr);
        execl(TW_RUNNER_EXE, TW_RUNNER_EXE, "-noaudio", "-game", gamePath.c_str(), nullptr);
        _exit(127);
    }
    return pid;
}

// SIGTERM, then SIGKILL if it is still there after a few seconds.
void EndRunner(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

}  // namespace

TEST(RoomOnX, ScreenShowsTheFixtureRoomAsPillowComposedIt)
{
    const std::string data = std::string(TW_TEST_DATA) + "/roomdraw/";
    Image expected;
    ASSERT_TRUE(ReadPng(data + "room_first_screen.png", &expected));
    ASSERT_EQ(expected.w, kScreenW);
    ASSERT_EQ(expected.h, kScreenH);

    const char* oldDisplay = std::getenv("DISPLAY");
    const std::string savedDisplay = oldDisplay ? oldDisplay : "";
    XServer server;
    std::string why;
    if (!server.Start(&why)) GTEST_SKIP() << why;
    if (access("/usr/bin/import", X_OK) != 0) GTEST_SKIP() << "no ImageMagick import";

    const std::string dir = ProcessTempFolder("tw_roomshot_");
    const std::string gamePath = dir + "/fixture.ios", shotPath = dir + "/screen.png", logPath = dir + "/runner.log";
    gamedata::WriteGameFile(gamedata::LoadManifest(data + "fixture_game.json"), gamePath);

    const pid_t runner = StartRunner(gamePath, logPath);
    ASSERT_GT(runner, 0);
    // The sanitized runner takes a few seconds to its first frame: grab until the
    // screen matches or the time is up, and judge the last grab.
    Image got;
    Difference d;
    bool exited = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (waitpid(runner, nullptr, WNOHANG) == runner) {
            exited = true;
            break;
        }
        std::remove(shotPath.c_str());
        XServer::Run("/usr/bin/import -window root png32:" + shotPath);
        if (!ReadPng(shotPath, &got) || got.w != kScreenW || got.h != kScreenH) continue;
        d = Compare(got, expected);
        if (d.far == 0) break;
    }
    if (!exited) EndRunner(runner);
    server.Stop();
    if (savedDisplay.empty()) unsetenv("DISPLAY");
    else setenv("DISPLAY", savedDisplay.c_str(), 1);

    ASSERT_FALSE(exited) << "the runner ended early:\n" << ReadFileText(logPath);
    ASSERT_EQ(got.w, kScreenW) << "no screen grab";
    ASSERT_GT(d.compared, 700000);
    EXPECT_EQ(d.far, 0) << "first at (" << d.firstFarX << ", " << d.firstFarY << ")";
    EXPECT_LT(d.mean, 0.5);
}
