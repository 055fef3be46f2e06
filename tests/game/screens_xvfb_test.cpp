// The controls screen in the real runner under a test-owned X server: keys typed with
// xdotool (through the X server's test extension, as a keyboard would) are bound and
// stored in "pelmont.ini", section "keys", as the platform's key codes; Escape cancels
// a capture. The screen is reached as a player reaches it: from the title, through the
// options. The stored file is read with configparser (tests/data/game/keys_ini.py).
// Cheat codes typed on the cheats screen are found and stored the same way.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"
#include "support/game_support.h"
#include "support/temp_folder.h"
#include "support/x_server.h"
#include "game_window.h"
#include "support/suite_paths.h"

// The title screen's step, null while the code table names it and no file defines it.
void tws_Object_obj_title_Step_0(CInstance* self, CInstance* other) __attribute__((weak));

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace game_window;

std::map<std::string, std::string> StoredKeys(const std::string& ini)
{
    std::map<std::string, std::string> entries;
    if (!fs::exists(ini)) return entries;
    std::istringstream lines(XServer::Run("/usr/bin/python3 " + std::string(TW_TEST_DATA) + "/game/keys_ini.py read '" + ini + "'"));
    for (std::string line; std::getline(lines, line);)
        if (line.find('=') != std::string::npos) entries[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return entries;
}

// The stored code of one binding once it is the expected one ("" when it never is in
// 30 s, as long as a screen is waited for: the step that takes the key writes the file).
std::string WaitForStored(const std::string& ini, const std::string& key, const std::string& want)
{
    std::string seen;
    const auto limit = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < limit) {
        seen = StoredKeys(ini)[key];
        if (seen == want) break;
        std::this_thread::sleep_for(100ms);
    }
    return seen;
}

// Where the menus draw their entries: the title's 18 rows apart from row 78, the
// options' 16 apart from row 30, the controls' 11 apart from row 32.
constexpr int kTitleTop = 78, kTitlePitch = 18, kOptionsTop = 30, kOptionsPitch = 16, kControlsTop = 32,
              kControlsPitch = 11;

// From the title to the options' row (1 the first), and Enter on it. Each key is typed
// once the screen shows the last one taken: the game reads a key's press once a frame,
// and a loaded machine's frame can hold two taps. The title's sixth entry is the options.
void OpenOptionsRow(const std::string& window, const std::string& root, int row)
{
    ASSERT_TRUE(WaitForSelection(window, kTitleTop)) << "no title\n" << ReadFileText(RunnerLog(root));
    for (int i = 1; i <= 5; ++i) {
        Tap("Down");
        ASSERT_TRUE(WaitForSelection(window, kTitleTop + i * kTitlePitch)) << "title entry " << i;
    }
    Tap("Return");
    ASSERT_TRUE(WaitForSelection(window, kOptionsTop)) << "no options";
    for (int i = 1; i < row; ++i) {
        Tap("Down");
        ASSERT_TRUE(WaitForSelection(window, kOptionsTop + i * kOptionsPitch)) << "options row " << i + 1;
    }
    Tap("Return");
}

class ControlsUnderX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (tws_Object_obj_title_Step_0 == nullptr) GTEST_SKIP() << "the title screen has no step: nothing leads to the options";
        if (access("/usr/bin/xdotool", X_OK) != 0) GTEST_SKIP() << "no xdotool";
        std::string why;
        if (!m_x.Start(&why)) GTEST_SKIP() << why;
    }
    XServer m_x;
};

// The controls screen's second hint line's pixels: it asks for a key while a capture waits.
std::vector<uint8_t> HintLine(const WindowGrab& grab)
{
    constexpr int kHintTop = 202, kHintHeight = 9;
    const size_t row = size_t(grab.w) * 4;
    const auto from = grab.rgba.begin() + ptrdiff_t(row * size_t(kHintTop * grab.Scale()));
    return std::vector<uint8_t>(from, from + ptrdiff_t(row * size_t(kHintHeight * grab.Scale())));
}

TEST_F(ControlsUnderX, TypedKeysAreStoredAsTheirCodes)
{
    const std::string root = ProcessTempFolder("screens_x_");
    const std::string ini = root + "/pelmont/pelmont.ini";
    const pid_t game = StartGame(root);
    std::string why;
    const std::string window = WaitForWindow(game, root, &why);
    ASSERT_FALSE(window.empty()) << why;
    XServer::Run("xdotool windowfocus --sync " + window);
    ASSERT_TRUE(WaitForMainLoop(root)) << "the game never started";
    ASSERT_NO_FATAL_FAILURE(OpenOptionsRow(window, root, 2));   // the controls
    ASSERT_TRUE(WaitForSelection(window, kControlsTop)) << "no controls";
    std::vector<uint8_t> idle;
    WaitForScreen(window, [&](const WindowGrab& grab) { return !(idle = HintLine(grab)).empty(); });
    // Enter starts a capture; the key typed once the hint asks for it is bound.
    const auto capture = [&] {
        Tap("Return");
        return WaitForScreen(window, [&](const WindowGrab& grab) { return HintLine(grab) != idle; });
    };
    const auto captureEnded = [&] {
        return WaitForScreen(window, [&](const WindowGrab& grab) { return HintLine(grab) == idle; });
    };
    // Row by row: Enter waits for a key, the key is bound; the menu then moves down.
    const struct {
        const char* keysym;
        const char* action;
        const char* code;
    } cases[] = {
        {"q", "k_left", "81.000000"},      {"F2", "k_right", "113.000000"}, {"space", "k_gas", "32.000000"},
        {"Left", "k_brake", "37.000000"},  {"7", "k_drift", "55.000000"},   {"BackSpace", "k_reset", "8.000000"},
        {"Tab", "k_horn", "9.000000"},
    };
    int row = 0;
    for (const auto& c : cases) {
        ASSERT_TRUE(capture()) << c.keysym;
        Tap(c.keysym);
        EXPECT_EQ(WaitForStored(ini, c.action, c.code), c.code) << c.keysym;
        ASSERT_TRUE(captureEnded()) << c.keysym;
        Tap("Down");
        ASSERT_TRUE(WaitForSelection(window, kControlsTop + ++row * kControlsPitch)) << c.keysym;
    }
    // Escape cancels the capture of the confirm action: its Enter stays.
    ASSERT_TRUE(capture());
    Tap("Escape");
    ASSERT_TRUE(captureEnded());
    Tap("Up");
    ASSERT_TRUE(WaitForSelection(window, kControlsTop + --row * kControlsPitch));
    ASSERT_TRUE(capture());
    Tap("z");
    EXPECT_EQ(WaitForStored(ini, "k_horn", "90.000000"), "90.000000");
    EXPECT_EQ(StoredKeys(ini)["k_start"], "13.000000");
    EXPECT_EQ(StoredKeys(ini)["k_back"], "27.000000");
    EndGame(game);
}

// The value of one entry of the settings file as configparser reads it ("" when absent).
std::string StoredSetting(const std::string& ini, const std::string& section, const std::string& key)
{
    if (!fs::exists(ini)) return "";
    std::istringstream lines(XServer::Run("/usr/bin/python3 " + std::string(TW_TEST_DATA) + "/game/persist_ini.py dump '" + ini + "'"));
    std::string current;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("[")) current = line.substr(1, line.size() - 2);
        else if (current == section && line.substr(0, line.find('=')) == key) return line.substr(line.find('=') + 1);
    }
    return "";
}

// Cheat codes typed on the cheats screen as a keyboard types them, lower case and with
// the menu letters W and S among them (each types and then moves the selection; the
// other arrow brings it back): the thirteen letters of the longest code go in whole,
// backspace takes a slip back, and each code is found and stored at once.
class CheatsUnderX : public ControlsUnderX {};

// The white of the typed code in the entry field (room x 78-306, y 31-45): each letter
// typed shows more of it, a backspace less; the blinking caret is another colour.
int FieldTextPixels(const WindowGrab& grab)
{
    const int s = grab.Scale();
    int n = 0;
    for (int y = 31 * s; y < 45 * s; ++y)
        for (int x = 78 * s; x < 306 * s; ++x) n += grab.Is(x, y, 0xFFFFFF) ? 1 : 0;
    return n;
}

// Types one key and waits until the field shows it taken. The screen reads the typed
// letters and the backspace once a step, so a slip and its backspace landing in one
// step of a loaded machine would take back a letter of the code instead.
bool TypeInField(const std::string& window, const std::string& keysym)
{
    int before = -1;
    const bool seen = WaitForScreen(window, [&](const WindowGrab& grab) {
        before = FieldTextPixels(grab);
        return true;
    });
    if (!seen) return false;
    Tap(keysym);
    return WaitForScreen(window, [&](const WindowGrab& grab) { return FieldTextPixels(grab) != before; });
}

TEST_F(CheatsUnderX, EveryCheatCodeCanBeTyped)
{
    const std::string root = ProcessTempFolder("cheats_x_");
    const std::string ini = root + "/pelmont/pelmont.ini";
    const pid_t game = StartGame(root);
    std::string why;
    const std::string window = WaitForWindow(game, root, &why);
    ASSERT_FALSE(window.empty()) << why;
    XServer::Run("xdotool windowfocus --sync " + window);
    ASSERT_TRUE(WaitForMainLoop(root)) << "the game never started";
    ASSERT_NO_FATAL_FAILURE(OpenOptionsRow(window, root, 6));   // the cheats
    const int cheatsRow = kOptionsTop + 5 * kOptionsPitch;
    ASSERT_TRUE(WaitForScreen(window, [&](const WindowGrab& grab) { return SelectedTop(grab) != cheatsRow; }))
        << "no cheats screen";
    int codeRow = -1;
    ASSERT_TRUE(WaitForScreen(window, [&](const WindowGrab& grab) { return (codeRow = SelectedTop(grab)) >= 0; }));
    // A code is typed once the one before it is stored: letters typed in the frame
    // of the Enter that took a code would start the next one early.
    const struct {
        const char* id;
        const char* slip;   // typed after the code and taken back with backspace
    } codes[] = {{"harvestmoonly", ""}, {"moltenclaw", "q"}};
    for (const auto& code : codes) {
        for (const char* c = code.id; *c != '\0'; ++c) {
            ASSERT_TRUE(TypeInField(window, std::string(1, *c))) << code.id;
            if (*c != 's' && *c != 'w') continue;
            ASSERT_TRUE(WaitForScreen(window, [&](const WindowGrab& grab) { return SelectedTop(grab) != codeRow; }))
                << code.id << ": " << *c << " moved no selection";
            Tap(*c == 's' ? "Up" : "Down");
            ASSERT_TRUE(WaitForSelection(window, codeRow)) << code.id;
        }
        if (*code.slip != '\0') {
            ASSERT_TRUE(TypeInField(window, code.slip)) << code.id;
            ASSERT_TRUE(TypeInField(window, "BackSpace")) << code.id;
        }
        Key("Return");
        std::string found;
        for (int i = 0; i < 50 && found != "1.000000"; ++i) {
            found = StoredSetting(ini, "cheat", code.id);
            std::this_thread::sleep_for(100ms);
        }
        EXPECT_EQ(found, "1.000000") << code.id;
        EXPECT_EQ(StoredSetting(ini, "cheat", std::string(code.id) + "_on"), "1.000000") << code.id;
    }
    EndGame(game);
}

}  // namespace
