// The window the video settings make, with the real runner under a test-owned X server:
// 320·s x 224·s for stored scales 1, 3 and 5, centred on the screen; and with full screen
// stored, under a window manager, the window's _NET_WM_STATE says full screen. The
// settings files are written by Python's configparser.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>

#include "support/temp_folder.h"
#include "support/x_server.h"
#include "game_window.h"

namespace {

namespace fs = std::filesystem;

void WriteSettings(const std::string& saveArea, const std::string& pairs)
{
    fs::create_directories(saveArea);
    const std::string script =
        "import configparser,sys\n"
        "c=configparser.ConfigParser()\n"
        "for p in sys.argv[2:]:\n"
        "    k,v=p.split('=');s,k=k.split('.')\n"
        "    c.setdefault(s,{})\n"
        "    c[s][k]=v\n"
        "c.write(open(sys.argv[1],'w'))\n";
    XServer::Run("/usr/bin/python3 -c \"" + script + "\" " + saveArea + "/pelmont.ini " + pairs);
}

using game_window::EndGame;
using game_window::StartGame;

// The game window from xwininfo's tree: its id and geometry "WxH+X+Y", once the size is
// the one expected (or the last seen after 90 s: a loaded machine starts the sanitizer build slowly).
struct Seen {
    std::string id, size, place;
};
Seen WaitOnce(Seen seen);

Seen WaitForWindow(const std::string& size)
{
    Seen seen;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < limit) {
        std::istringstream tree(XServer::Run("xwininfo -root -tree"));
        for (std::string line; std::getline(tree, line);) {
            const size_t name = line.find("\"FLINTOP: Vexra\":"), close = line.find(')', name);
            if (name == std::string::npos || close == std::string::npos) continue;
            std::istringstream start(line), rest(line.substr(close + 1));
            std::string id, geometry;
            start >> id;
            rest >> geometry;
            seen = {id, geometry.substr(0, geometry.find('+')), geometry.substr(geometry.find('+'))};
        }
        if (seen.size == size) {
            // Centring may follow the resize by a frame.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            return WaitOnce(seen);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return seen;
}

Seen WaitOnce(Seen seen)
{
    std::istringstream info(XServer::Run("xwininfo -id " + seen.id));
    int x = 0, y = 0;
    for (std::string line; std::getline(info, line);) {
        if (line.find("Absolute upper-left X:") != std::string::npos) x = std::stoi(line.substr(line.find(':') + 1));
        if (line.find("Absolute upper-left Y:") != std::string::npos) y = std::stoi(line.substr(line.find(':') + 1));
    }
    seen.place = std::to_string(x) + "," + std::to_string(y);
    return seen;
}

class VideoWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (access("/usr/bin/xwininfo", X_OK) != 0 || access("/usr/bin/xprop", X_OK) != 0)
            GTEST_SKIP() << "no xwininfo or xprop (install x11-utils)";
        // A screen that holds the largest window, 1600 x 1120.
        if (!m_x.Start(&why, "1920x1200x24")) GTEST_SKIP() << why;
    }
    XServer m_x;
};

TEST_F(VideoWindow, TheStoredScaleSizesAndCentresTheWindow)
{
    // Centred on the test server's 1920 x 1200 screen.
    const struct {
        const char* scale;
        const char* size;
        const char* place;
    } cases[] = {{"1", "320x224", "800,488"}, {"3", "960x672", "480,264"}, {"5", "1600x1120", "160,40"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scale);
        const std::string root = ProcessTempFolder("video_window_") + "/scale" + c.scale;
        WriteSettings(root + "/pelmont", std::string("video.scale=") + c.scale);
        const pid_t game = StartGame(root);
        const Seen seen = WaitForWindow(c.size);
        EndGame(game);
        std::stringstream log;
        log << std::ifstream(game_window::RunnerLog(root)).rdbuf();
        EXPECT_EQ(seen.size, c.size) << "the runner's log:\n" << log.str();
        EXPECT_EQ(seen.place, c.place);
    }
}

TEST_F(VideoWindow, StoredFullScreenAsksTheWindowManagerForIt)
{
    if (!m_x.StartWindowManager()) GTEST_SKIP() << "no matchbox-window-manager";
    const std::string root = ProcessTempFolder("video_window_") + "/full";
    WriteSettings(root + "/pelmont", "video.fullscreen=1");
    const pid_t game = StartGame(root);
    std::string state;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < limit && state.find("_NET_WM_STATE_FULLSCREEN") == std::string::npos) {
        std::istringstream tree(XServer::Run("xwininfo -root -tree"));
        for (std::string line; std::getline(tree, line);) {
            if (line.find("\"FLINTOP: Vexra\":") == std::string::npos) continue;
            std::istringstream start(line);
            std::string id;
            start >> id;
            state = XServer::Run("xprop -id " + id + " _NET_WM_STATE");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_NE(state.find("_NET_WM_STATE_FULLSCREEN"), std::string::npos) << state;
    EndGame(game);
}

}  // namespace
