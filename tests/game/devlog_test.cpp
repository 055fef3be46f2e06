// The developer log: nothing is written outside developer mode; the first line of a
// run makes the file with its two header lines; and a run never empties an earlier
// run's log that happens to carry the same second in its name; a log that cannot be
// opened loses its line without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "data/load_save.h"
#include "foundation/foundation.h"
#include "game_fixture.h"
#include "support/output_capture.h"
#include "support/save_area.h"

namespace {

namespace fs = std::filesystem;

GameVar v_dev_mode{"dev_mode"}, v_dev_file{"dev_file"};
GameFunc f_ini_open{"ini_open"}, f_ini_read_real{"ini_read_real"}, f_ini_close{"ini_close"};

std::string AsText(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "";
}

// The log name of a local time, as the log names it.
std::string LogName(std::time_t t)
{
    char name[64];
    std::tm local{};
    localtime_r(&t, &local);
    std::strftime(name, sizeof name, "vexra_developer_%Y%m%d-%H%M%S.log", &local);
    return name;
}

class DevLog : public GameFixture {
protected:
    void TearDown() override
    {
        SetGlobal(v_dev_mode, false);
        SetGlobal(v_dev_file, Str(""));
    }
};

TEST_F(DevLog, OutsideDeveloperModeNothingIsWritten)
{
    SetGlobal(v_dev_mode, false);
    SetGlobal(v_dev_file, Str(""));
    const auto before = std::distance(fs::directory_iterator(SaveArea()), fs::directory_iterator());
    Script(tws_Script_dev_log, "x");
    EXPECT_EQ(AsText(Global(v_dev_file)), "");
    EXPECT_EQ(std::distance(fs::directory_iterator(SaveArea()), fs::directory_iterator()), before);
}

TEST_F(DevLog, AnEarlierRunsLogOfTheSameSecondIsKept)
{
    // An earlier run's logs for this second and the next few, so that the call below
    // falls on one of them however slow the machine is.
    const std::time_t now = std::time(nullptr);
    for (int s = 0; s < 4; ++s) WriteAll(SaveArea() + "/" + LogName(now + s), "an earlier run\n");

    SetGlobal(v_dev_mode, true);
    SetGlobal(v_dev_file, Str(""));
    Script(tws_Script_dev_log, "first");
    Script(tws_Script_dev_log, "second");

    for (int s = 0; s < 4; ++s) EXPECT_EQ(ReadAll(SaveArea() + "/" + LogName(now + s)), "an earlier run\n");
    const std::string name = AsText(Global(v_dev_file));
    ASSERT_EQ(name.rfind("vexra_developer_", 0), 0u) << name;
    EXPECT_NE(name.find("-2.log"), std::string::npos) << name;
    const std::string log = ReadAll(SaveArea() + "/" + name);
    EXPECT_EQ(log.rfind("FLINTOP: Vexra Entwicklerprotokoll - ALPHA 0.2.0 BUILD 58\r\nVerzeichnis: ", 0), 0u) << log;
    EXPECT_NE(log.find("  first\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("  second\r\n"), std::string::npos) << log;
}

TEST_F(DevLog, StampFieldsHaveTwoDigitsAtLeast)
{
    const std::pair<double, const char*> cases[] = {{0, "00"}, {7, "07"}, {12, "12"}, {2025, "2025"}};
    for (auto [n, text] : cases) EXPECT_EQ(AsText(Script(tws_Script_dev_pad2, n)), text) << n;
}

// Switching developer mode on logs the switch (the run's first line makes the file) and
// stores the mode; switching it off logs nothing and stores it too.
TEST_F(DevLog, TheToggleLogsTheSwitchOnAndStoresTheMode)
{
    const auto storedMode = [&] {
        Call(Self(), Self(), f_ini_open, "pelmont.ini");
        const QFRValue stored = Call(Self(), Self(), f_ini_read_real, "options", "devmode", -1);
        Call(Self(), Self(), f_ini_close);
        return stored.val;
    };
    SetGlobal(v_dev_mode, false);
    SetGlobal(v_dev_file, Str(""));
    Script(tws_Script_dev_toggle);
    EXPECT_TRUE(bool(Global(v_dev_mode)));
    EXPECT_EQ(storedMode(), 1.0);
    const std::string name = AsText(Global(v_dev_file));
    ASSERT_EQ(name.rfind("vexra_developer_", 0), 0u) << name;
    const std::string log = ReadAll(SaveArea() + "/" + name);
    const size_t entry = log.find("  Developer-Modus AN\r\n");
    ASSERT_NE(entry, std::string::npos) << log;
    EXPECT_EQ(entry + std::strlen("  Developer-Modus AN\r\n"), log.size()) << "the last line";
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;

    Script(tws_Script_dev_toggle);
    EXPECT_FALSE(bool(Global(v_dev_mode)));
    EXPECT_EQ(storedMode(), 0.0);
    EXPECT_EQ(ReadAll(SaveArea() + "/" + name), log) << "no line when it goes off";
}

// Developer mode switched off and on again within a run goes on in the same log.
TEST_F(DevLog, SwitchingBackOnContinuesTheRunsLog)
{
    SetGlobal(v_dev_mode, false);
    SetGlobal(v_dev_file, Str(""));
    Script(tws_Script_dev_toggle);
    const std::string name = AsText(Global(v_dev_file));
    ASSERT_FALSE(name.empty());
    Script(tws_Script_dev_toggle);
    Script(tws_Script_dev_toggle);
    EXPECT_EQ(AsText(Global(v_dev_file)), name);
    const std::string log = ReadAll(SaveArea() + "/" + name);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
    const size_t second = log.rfind("  Developer-Modus AN\r\n");
    ASSERT_NE(second, std::string::npos) << log;
    EXPECT_NE(log.find("  Developer-Modus AN\r\n"), second) << "both switch-ons are in the one log";
}

// A log that cannot be opened (with the sandbox on, a name outside the file areas):
// each line is lost, and no error reaches the script that logs.
TEST_F(DevLog, ALogThatCannotBeOpenedLosesItsLine)
{
    const std::string name = "/no_such_folder_of_the_game/vexra_developer.log";
    SetGlobal(v_dev_mode, true);
    SetGlobal(v_dev_file, Str(name.c_str()));
    const bool sandboxOff = option_disablesandbox;
    option_disablesandbox = false;
    ErrorCapture errors;
    EXPECT_EQ(errors.During([&] { Script(tws_Script_dev_log, "lost"); }), "");
    option_disablesandbox = sandboxOff;
    EXPECT_FALSE(fs::exists(name));
    EXPECT_EQ(AsText(Global(v_dev_file)), name);
}

}  // namespace
