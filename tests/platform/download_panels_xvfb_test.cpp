// The development client's panels in a real window: the runner started with no game on
// a private Xvfb screen shows the settings panel over the download panel; xdotool types
// a new port into it and presses OK, and the runner downloads the package from a Python
// http.server on that port and starts its game. Also Settings, OK and Exit pressed on
// the panels. The screen is grabbed with ImageMagick's import.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"
#include "support/http_server.h"
#include "support/png_pixels.h"
#include "support/temp_folder.h"
#include "support/x_server.h"
#include "support/suite_paths.h"

namespace {

namespace fs = std::filesystem;

struct Rgb {
    int r, g, b;
};
constexpr Rgb kPanelBackground{36, 44, 60}, kSettingsBox{200, 200, 200}, kFocusFrame{40, 90, 200};
// The port field in the 320 x 224 window (download_panels.cpp's layout).
constexpr int kFieldX = 52, kPortFieldTop = 130, kFieldW = 216, kFieldH = 22;
// How long a wait for the runner's window or a change of its picture lasts: a runner
// under the sanitizers, started beside a full suite, took more than 20 s to its window.
constexpr std::chrono::seconds kPatience{60};

class DownloadPanelsOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* display = std::getenv("DISPLAY");
        m_savedDisplay = display ? display : "";
        std::string why;
        if (!m_server.Start(&why)) GTEST_SKIP() << why;
        for (const char* tool : {"/usr/bin/import", "/usr/bin/xdotool"})
            if (access(tool, X_OK) != 0) GTEST_SKIP() << "no " << tool;
        m_dir = ProcessTempFolder("tw_panels_") + "/" + testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(m_dir);
        // The runner looks for its game beside itself: a link to it in a folder of its
        // own has none there, whatever the build put beside the original.
        const fs::path exe(TW_RUNNER_EXE);
        m_runnerDir = exe.parent_path().parent_path() / ("panels_runner_" + std::to_string(getpid()));
        fs::create_directories(m_runnerDir);
        std::error_code error;
        fs::create_hard_link(exe, m_runnerDir / "pelmont", error);
        if (error) fs::copy_file(exe, m_runnerDir / "pelmont", fs::copy_options::overwrite_existing);
    }
    void TearDown() override
    {
        if (m_runner > 0) {
            kill(m_runner, SIGKILL);
            waitpid(m_runner, nullptr, 0);
        }
        m_server.Stop();
        if (!m_runnerDir.empty()) fs::remove_all(m_runnerDir);
        if (m_savedDisplay.empty()) unsetenv("DISPLAY");
        else setenv("DISPLAY", m_savedDisplay.c_str(), 1);
    }

    // The runner with no game file, or naming one that does not exist.
    void Start(const char* missingGame = nullptr)
    {
        m_runner = fork();
        if (m_runner == 0) {
            setenv("SDL_VIDEODRIVER", "x11", 1);
            setenv("SDL_AUDIODRIVER", "dummy", 1);
            setenv("XDG_DATA_HOME", (m_dir + "/xdg").c_str(), 1);
            // The package's game file is no game: the runner ends at its load.
            setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
            freopen(LogPath().c_str(), "w", stdout);
            freopen(LogPath().c_str(), "a", stderr);
            const std::string runner = (m_runnerDir / "pelmont").string();
            if (missingGame != nullptr) execl(runner.c_str(), runner.c_str(), "-noaudio", "-game", missingGame, nullptr);
            else execl(runner.c_str(), runner.c_str(), "-noaudio", nullptr);
            _exit(127);
        }
    }

    // The panels' window: its top-left corner on the screen; false when none came.
    bool FindWindow()
    {
        const auto limit = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < limit) {
            const std::string id = XServer::Run("xdotool search --name '^Download$'");
            const std::string geometry =
                id.empty() ? "" : XServer::Run("xdotool getwindowgeometry --shell " + id.substr(0, id.find('\n')));
            const size_t x = geometry.find("X="), y = geometry.find("Y=");
            if (x != std::string::npos && y != std::string::npos) {
                m_x = std::atoi(geometry.c_str() + x + 2);
                m_y = std::atoi(geometry.c_str() + y + 2);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // Waits until the window's pixel at (x, y) has the colour; the grab's path.
    bool WaitForColour(int x, int y, Rgb want, const std::string& name)
    {
        const std::string shot = m_dir + "/" + name + ".png";
        const auto limit = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < limit) {
            XServer::Run("/usr/bin/import -window root png32:" + shot);
            int w = 0, h = 0;
            const std::vector<uint8_t> rgba = PngPixels(ReadFileText(shot), &w, &h);
            const size_t at = (size_t(m_y + y) * size_t(w) + size_t(m_x + x)) * 4;
            if (at + 3 < rgba.size() && rgba[at] == want.r && rgba[at + 1] == want.g && rgba[at + 2] == want.b)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        return false;
    }

    // A click at the window's (x, y); the caller waits for what it does. The panels take
    // a click whose press and release both came between two frames.
    void Press(int x, int y)
    {
        XServer::Run("xdotool mousemove " + std::to_string(m_x + x) + " " + std::to_string(m_y + y) + " click 1");
    }

    // The port field's pixels on the screen, from a grab; empty when none came.
    std::vector<uint8_t> PortField()
    {
        const std::string shot = m_dir + "/field.png";
        std::remove(shot.c_str());
        XServer::Run("/usr/bin/import -window root png32:" + shot);
        int w = 0, h = 0;
        const std::vector<uint8_t> rgba = PngPixels(ReadFileText(shot), &w, &h);
        std::vector<uint8_t> field;
        for (int y = m_y + kPortFieldTop; y < m_y + kPortFieldTop + kFieldH; ++y) {
            const size_t at = (size_t(y) * size_t(w) + size_t(m_x + kFieldX)) * 4;
            if (y >= h || m_x + kFieldX + kFieldW > w) return {};
            field.insert(field.end(), rgba.begin() + at, rgba.begin() + at + kFieldW * 4);
        }
        return field;
    }

    // Holds the button down on the port field until its frame shows the focus, then lets
    // go: a press released before the runner's next frame is never seen, and a loaded
    // machine can draw a frame a second.
    bool FocusPortField()
    {
        const std::string at =
            std::to_string(m_x + kFieldX + kFieldW / 2) + " " + std::to_string(m_y + kPortFieldTop + kFieldH / 2);
        XServer::Run("xdotool mousemove " + at + " mousedown 1");
        bool focused = false;
        const auto limit = std::chrono::steady_clock::now() + kPatience;
        while (!focused && std::chrono::steady_clock::now() < limit) {
            const std::vector<uint8_t> field = PortField();
            for (size_t i = 0; i + 3 < field.size() && !focused; i += 4)
                focused =
                    field[i] == kFocusFrame.r && field[i + 1] == kFocusFrame.g && field[i + 2] == kFocusFrame.b;
        }
        XServer::Run("xdotool mouseup 1");
        return focused;
    }

    // Presses a key and waits until the port field shows a change: the panel takes at
    // most one press of each key in a frame, so on a loaded machine a key typed twice
    // within one frame counts once and keys typed together come in key order.
    bool TypeKey(const std::string& key)
    {
        std::vector<uint8_t> before;
        for (int grab = 0; grab < 20 && before.empty(); ++grab) before = PortField();
        XServer::Run("xdotool key " + key);
        const auto limit = std::chrono::steady_clock::now() + kPatience;
        while (std::chrono::steady_clock::now() < limit) {
            const std::vector<uint8_t> now = PortField();
            if (!now.empty() && now != before) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    // The port the runner started with, as its log says.
    std::string StartPort() const
    {
        const std::string log = ReadFileText(LogPath());
        const size_t settings = log.find("Download settings: ");
        const size_t port = settings == std::string::npos ? settings : log.find(" port ", settings);
        if (port == std::string::npos) return "";
        const size_t end = log.find_first_not_of("0123456789", port + 6);
        return log.substr(port + 6, end == std::string::npos ? std::string::npos : end - port - 6);
    }

    // The runner's exit status once it ended; -1 when it runs on after the time.
    int WaitForExit(int seconds)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < limit) {
            int status = 0;
            if (waitpid(m_runner, &status, WNOHANG) == m_runner) {
                m_runner = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }

    std::string LogPath() const { return m_dir + "/runner.log"; }
    std::string SaveArea() const { return m_dir + "/xdg/pelmont/"; }

    XServer m_server;
    std::string m_savedDisplay, m_dir;
    fs::path m_runnerDir;
    pid_t m_runner = 0;
    int m_x = 0, m_y = 0;                         // the window's corner on the screen
};

// Where the 320 x 224 panels put their controls (download_panels.cpp's layout).
constexpr int kCentreX = 160;
constexpr int kProbeX = 45, kProbeY = 85;         // inside the settings box, clear of its fields
constexpr int kOkY = 173, kButtonsY = 193, kExitX = 75, kSettingsX = 245;

TEST_F(DownloadPanelsOnX, APortTypedIntoTheSettingsPanelFetchesThePackage)
{
    const std::string packages = m_dir + "/packages", served = m_dir + "/served";
    fs::create_directories(packages);
    fs::create_directories(served);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + std::string(TW_TEST_DATA) + "/platform/make_packages.py " + packages).c_str()), 0);
    fs::copy_file(packages + "/good.zip", served + "/GameAssetsMac.zip");
    HttpServer http(served);
    ASSERT_GT(http.Port(), 0);

    Start();
    ASSERT_TRUE(FindWindow());
    // No defaults yet: the settings panel comes up over the download panel.
    ASSERT_TRUE(WaitForColour(kProbeX, kProbeY, kSettingsBox, "settings"));
    ASSERT_TRUE(FocusPortField());
    const std::string shown = StartPort();
    ASSERT_FALSE(shown.empty()) << ReadFileText(LogPath());
    for (size_t i = 0; i < shown.size(); ++i) ASSERT_TRUE(TypeKey("BackSpace")) << "erasing " << shown;
    // Key by key ("type" remaps the keyboard), each seen before the next.
    const std::string port = std::to_string(http.Port());
    for (const char c : port) ASSERT_TRUE(TypeKey(std::string(1, c))) << "typing " << port;
    Press(kCentreX, kOkY);

    // The package expands and its game file is started (it is no game: the load ends it).
    EXPECT_NE(WaitForExit(30), -1) << ReadFileText(LogPath());
    EXPECT_NE(ReadFileText(SaveArea() + "user_defaults.ini").find("host_port_preference=\"" + std::to_string(http.Port())),
              std::string::npos)
        << ReadFileText(SaveArea() + "user_defaults.ini");
    EXPECT_EQ(ReadFileText(SaveArea() + "game/assets/game.ios"), ReadFileText(packages + "/game.ios"));
    EXPECT_NE(ReadFileText(LogPath()).find("game name - "), std::string::npos);
}

TEST_F(DownloadPanelsOnX, SettingsOkAndExit)
{
    Start();
    ASSERT_TRUE(FindWindow());
    ASSERT_TRUE(WaitForColour(kProbeX, kProbeY, kSettingsBox, "settings"));
    Press(kCentreX, kOkY);                        // the defaults as they are
    ASSERT_TRUE(WaitForColour(kProbeX, kProbeY, kPanelBackground, "download"));
    Press(kSettingsX, kButtonsY);
    ASSERT_TRUE(WaitForColour(kProbeX, kProbeY, kSettingsBox, "settings_again"));
    Press(kCentreX, kOkY);
    ASSERT_TRUE(WaitForColour(kProbeX, kProbeY, kPanelBackground, "download_again"));
    Press(kExitX, kButtonsY);
    EXPECT_EQ(WaitForExit(20), 0) << ReadFileText(LogPath());
}

// A game file named at start that does not exist is no game file either: with a display
// the development client's settings come up.
TEST_F(DownloadPanelsOnX, AMissingNamedGameFileOpensTheSettings)
{
    Start((m_dir + "/no_such_game.ios").c_str());
    ASSERT_TRUE(FindWindow()) << ReadFileText(LogPath());
    ASSERT_TRUE(WaitForColour(kProbeX, kProbeY, kSettingsBox, "settings"));
    Press(kCentreX, kOkY);
    ASSERT_TRUE(WaitForColour(kProbeX, kProbeY, kPanelBackground, "download"));
    Press(kExitX, kButtonsY);
    EXPECT_EQ(WaitForExit(20), 0) << ReadFileText(LogPath());
}

}  // namespace
