// The real runner, started on the built game under a test-owned X server: the window is
// captioned "FLINTOP: Vexra" and sized by the stored scale (960 x 672 when nothing is
// stored), and with developer mode stored the run leaves its developer log in the save
// area. The settings files are written by Python's configparser.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>
#include <string>
#include <thread>

#include "support/save_area.h"
#include "support/temp_folder.h"
#include "support/x_server.h"
#include "game_window.h"

namespace {

namespace fs = std::filesystem;

// Writes pelmont.ini into the save area with configparser: "section.key=value" pairs.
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

// The game window's id and size once it has the expected size, or what it had last:
// from the line of xwininfo's tree that names it, 0x600006 "FLINTOP: Vexra": (...)  960x672+32+48.
struct Seen {
    std::string id, size;
};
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
            seen = {id, geometry.substr(0, geometry.find('+'))};
        }
        if (seen.size == size) return seen;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return seen;
}

// "2025-03-07 09:05:03": the time stamp of a log line.
bool IsStamp(const std::string& text)
{
    static const std::string shape = "0000-00-00 00:00:00";
    if (text.size() != shape.size()) return false;
    for (size_t i = 0; i < shape.size(); ++i)
        if (shape[i] == '0' ? !std::isdigit(static_cast<unsigned char>(text[i])) : text[i] != shape[i]) return false;
    return true;
}

// A log line: a time stamp, two blanks and text beginning with start.
bool IsEntry(const std::string& line, const std::string& start)
{
    return IsStamp(line.substr(0, 19)) && line.compare(19, 2 + start.size(), "  " + start) == 0;
}

class GameWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string why;
        if (access("/usr/bin/xwininfo", X_OK) != 0) GTEST_SKIP() << "no xwininfo (install x11-utils)";
        if (!m_x.Start(&why)) GTEST_SKIP() << why;
    }
    XServer m_x;
};

TEST_F(GameWindow, TheStoredScaleSizesTheCaptionedWindow)
{
    struct Case {
        const char* settings;                     // configparser pairs; empty: no file
        const char* size;
    };
    // The load only clamps the scale: a fraction from the file sizes the window as it stands.
    for (const Case& c : {Case{"", "960x672"}, Case{"video.scale=2", "640x448"}, Case{"video.scale=2.5", "800x560"}}) {
        SCOPED_TRACE(c.settings);
        const std::string root = ProcessTempFolder("game_window_") + "/" + std::to_string(std::rand());
        if (*c.settings != '\0') WriteSettings(root + "/pelmont", c.settings);
        const pid_t game = StartGame(root);
        const Seen seen = WaitForWindow(c.size);
        EXPECT_EQ(seen.size, c.size);
        if (!seen.id.empty()) {
            EXPECT_NE(XServer::Run("xprop -id " + seen.id + " WM_NAME").find("\"FLINTOP: Vexra\""), std::string::npos);
        }
        EndGame(game);
    }
}

TEST_F(GameWindow, DeveloperModeLeavesTheRunsLog)
{
    const std::string root = ProcessTempFolder("game_window_") + "/devmode";
    WriteSettings(root + "/pelmont", "options.devmode=1");
    const pid_t game = StartGame(root);
    WaitForWindow("960x672");
    EndGame(game);
    std::string log, name;
    for (const auto& entry : fs::directory_iterator(root + "/pelmont")) {
        name = entry.path().filename().string();
        if (name.rfind("vexra_developer_", 0) == 0) {
            log = ReadAll(entry.path());
            break;
        }
    }
    ASSERT_FALSE(log.empty()) << "no developer log in the save area";
    // vexra_developer_YYYYMMDD-HHMMSS.log
    EXPECT_EQ(name.size(), 35u) << name;
    EXPECT_TRUE(IsStamp(name.substr(16, 4) + "-" + name.substr(20, 2) + "-" + name.substr(22, 2) + " " +
                        name.substr(25, 2) + ":" + name.substr(27, 2) + ":" + name.substr(29, 2)))
        << name;
    std::istringstream in(log);
    std::vector<std::string> lines;
    // Each line ends as file_text_writeln ends it, with CR LF.
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.back(), '\r');
        lines.push_back(line.substr(0, line.size() - 1));
    }
    ASSERT_GE(lines.size(), 4u) << log;
    EXPECT_EQ(lines[0], "FLINTOP: Vexra Entwicklerprotokoll - ALPHA 0.2.0 BUILD 58");
    EXPECT_EQ(lines[1].rfind("Verzeichnis: /", 0), 0u) << lines[1];
    EXPECT_EQ(lines[1].back(), '/') << lines[1];
    // With no settings file the service address and the built-in key are in force.
    EXPECT_TRUE(IsEntry(lines[2], "Spielstand geladen. online_url gesetzt, online_key gesetzt (62 Zeichen)"))
        << lines[2];
    // The four slots of the SDL back end, none of them holding a pad on the test's X server.
    EXPECT_TRUE(IsEntry(lines[3], "Gamepad-Plaetze insgesamt: 4")) << lines[3];
    for (const std::string& line : lines) EXPECT_EQ(line.find("Platz"), std::string::npos) << line;
}

}  // namespace
