// The developer log: nothing is written outside developer mode; the first line of a
// run makes the file with its two header lines; and a run never empties an earlier
// run's log that happens to carry the same second in its name; a log that cannot be
// opened loses its line without a word.
#include <gtest/gtest.h>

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
