// An instance drawn in GUI space is hit where it is drawn: gui_hit_runner plays the GUI
// fixture game (tests/platform/gui_fixture) on a private Xvfb screen, its 320 x 224 room
// letterboxed in a 1024 x 768 window with a GUI of 160 x 112. The red box its Draw GUI
// event draws is found in a grab of the screen (ImageMagick's import); xdotool presses
// the mouse beside it and then on it. The game converts each press to GUI units, prints
// them, and ends itself when the press lands in the box: the units printed for the box's
// centre are the box's centre.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "gamedata/game_data_writer.h"
#include "gamedata/manifest.h"
#include "gui_fixture/gui_fixture_code.h"
#include "support/file_text.h"
#include "support/png_pixels.h"
#include "support/temp_folder.h"
#include "support/x_server.h"
#include "support/suite_paths.h"

namespace {

constexpr int kScreenW = 1024, kScreenH = 768;

struct Found {
    int x0 = kScreenW, y0 = kScreenH, x1 = -1, y1 = -1;   // inclusive; x1 < 0: none
    int CentreX() const { return (x0 + x1) / 2; }
    int CentreY() const { return (y0 + y1) / 2; }
};

// The bounding box of the screen's pure red pixels.
Found FindRedBox(const std::vector<uint8_t>& rgba, int w, int h)
{
    Found f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgba[(size_t(y) * w + x) * 4];
            if (p[0] < 240 || p[1] > 16 || p[2] > 16) continue;
            f.x0 = std::min(f.x0, x);
            f.y0 = std::min(f.y0, y);
            f.x1 = std::max(f.x1, x);
            f.y1 = std::max(f.y1, y);
        }
    return f;
}

class GuiHitOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        m_savedDisplay = display ? display : "";
        std::string why;
        if (!m_server.Start(&why)) GTEST_SKIP() << why;
        for (const char* tool : {"/usr/bin/import", "/usr/bin/xdotool"})
            if (access(tool, X_OK) != 0) GTEST_SKIP() << "no " << tool;
        m_dir = ProcessTempFolder("tw_guihit_");
    }
    void TearDown() override
    {
        if (m_runner > 0) {
            kill(m_runner, SIGKILL);
            waitpid(m_runner, nullptr, 0);
        }
        m_server.Stop();
        if (m_savedDisplay.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", m_savedDisplay.c_str(), 1);
    }

    void Start(const std::string& gamePath)
    {
        m_runner = fork();
        if (m_runner == 0) {
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            // A game that ends itself leaves its first room's record behind (the room
            // model's end of game does not free it yet): only that leak is let through.
            const std::string suppressions = m_dir + "/lsan.supp";
            if (FILE* f = std::fopen(suppressions.c_str(), "w")) {
                std::fputs("leak:StartRoom\n", f);
                std::fclose(f);
            }
            setenv("LSAN_OPTIONS", ("suppressions=" + suppressions).c_str(), 1);
            freopen(LogPath().c_str(), "w", stdout);
            freopen(LogPath().c_str(), "a", stderr);
            execl(TW_GUI_HIT_RUNNER_EXE, TW_GUI_HIT_RUNNER_EXE, "-noaudio", "-game", gamePath.c_str(), nullptr);
            _exit(127);
        }
    }

    // A press and release at (x, y), apart enough for the game to see both.
    // Presses at the point and holds the button until the game logs the press, then
    // releases it and waits until the game logs the release (or the time is up): the game
    // sees one change of the button a frame, so a press released before the next frame,
    // or a release and the next press within one frame, is never seen, and a loaded
    // machine can draw a frame a second. The logged press, or "".
    std::string Click(int x, int y)
    {
        const std::string at = std::to_string(x) + " " + std::to_string(y);
        XServer::Run("xdotool mousemove " + at + " mousedown 1");
        const std::string line = WaitForLine("gui click", 20);
        XServer::Run("xdotool mouseup 1");
        if (!line.empty() && line.find(" hit") == std::string::npos) WaitForLine("gui release", 20);
        return line;
    }

    // Waits for a log line starting with the text; the line, or "" after the time.
    std::string WaitForLine(const std::string& start, int seconds)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < limit) {
            const std::string log = ReadFileText(LogPath());
            for (size_t at = log.find(start); at != std::string::npos; at = log.find(start, at + 1)) {
                const size_t end = log.find('\n', at);
                if (end != std::string::npos && at >= m_seen) {
                    m_seen = end;
                    return log.substr(at, end - at);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return "";
    }

    std::string LogPath() const { return m_dir + "/runner.log"; }

    XServer m_server;
    std::string m_savedDisplay, m_dir;
    pid_t m_runner = 0;
    size_t m_seen = 0;                            // log bytes already taken
};

TEST_F(GuiHitOnX, ABoxDrawnInGuiSpaceIsHitWhereItIsDrawn)
{
    const std::string gamePath = m_dir + "/gui.ios";
    gamedata::WriteGameFile(gamedata::LoadManifest(std::string(TW_TEST_DATA) + "/platform/gui_fixture_game.json"),
                            gamePath);
    Start(gamePath);
    ASSERT_GT(m_runner, 0);

    // The sanitized runner takes a few seconds to its first frame.
    const std::string shot = m_dir + "/screen.png";
    Found box;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (box.x1 < 0 && std::chrono::steady_clock::now() < limit) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (waitpid(m_runner, nullptr, WNOHANG) == m_runner) {
            m_runner = 0;                         // reaped: TearDown must not signal its number
            FAIL() << "the runner ended early:\n" << ReadFileText(LogPath());
        }
        std::remove(shot.c_str());
        XServer::Run("/usr/bin/import -window root png32:" + shot);
        int w = 0, h = 0;
        const std::vector<uint8_t> rgba = PngPixels(ReadFileText(shot), &w, &h);
        if (w == kScreenW && h == kScreenH) box = FindRedBox(rgba, w, h);
    }
    ASSERT_GE(box.x1, 0) << "no red box on the screen\n" << ReadFileText(LogPath());
    // The GUI is the window's presented area at 160 x 112: 40 x 20 units are about
    // 256 x 128 pixels whatever the letterbox.
    EXPECT_NEAR(box.x1 - box.x0, 256, 8);
    EXPECT_NEAR(box.y1 - box.y0, 128, 8);

    const std::string miss = Click(box.x0 - 40, box.CentreY());
    EXPECT_NE(miss.find(" miss"), std::string::npos) << miss << "\n" << ReadFileText(LogPath());

    const std::string hit = Click(box.CentreX(), box.CentreY());
    ASSERT_NE(hit.find(" hit"), std::string::npos) << hit << "\n" << ReadFileText(LogPath());
    double gx = -1, gy = -1;
    ASSERT_EQ(std::sscanf(hit.c_str(), "gui click %lf %lf", &gx, &gy), 2) << hit;
    EXPECT_NEAR(gx, (gui_fixture::kBoxX0 + gui_fixture::kBoxX1) / 2.0, 1.0);
    EXPECT_NEAR(gy, (gui_fixture::kBoxY0 + gui_fixture::kBoxY1) / 2.0, 1.0);

    // The hit ends the game.
    int status = -1;
    for (int i = 0; i < 200 && m_runner > 0; ++i) {
        if (waitpid(m_runner, &status, WNOHANG) == m_runner) m_runner = 0;
        else std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(m_runner, 0) << "the runner did not end\n" << ReadFileText(LogPath());
    ASSERT_TRUE(WIFEXITED(status)) << ReadFileText(LogPath());
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadFileText(LogPath());
}

}  // namespace
