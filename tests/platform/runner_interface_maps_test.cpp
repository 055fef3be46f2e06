// The runner interface's map-filling entries answer whether they added the key, as
// an extension that fills an event map checks.
#include <gtest/gtest.h>

#include <string>

#include "data/ds_tables.h"
#include "platform/runner_interface.h"
#include "support/output_capture.h"

namespace {

TEST(RunnerInterfaceMaps, AKeyIsAddedOnceAndTheSecondAddSaysSo)
{
    QFRunnerInterface table{};
    FillRunnerInterface(&table);
    const int map = CreateDsMap(0, nullptr);
    EXPECT_TRUE(table.DsMapAddDouble(map, "r", 1.0));
    EXPECT_FALSE(table.DsMapAddDouble(map, "r", 2.0));
    EXPECT_TRUE(table.DsMapAddString(map, "s", "text"));
    EXPECT_FALSE(table.DsMapAddString(map, "s", "other"));
    EXPECT_TRUE(table.DsMapAddInt64(map, "i", 5));
    EXPECT_FALSE(table.DsMapAddInt64(map, "i", 6));
    EXPECT_FALSE(table.DsMapAddDouble(map + 1000, "r", 1.0)) << "no such map";
    DestroyDsMap(map, true);
}

}  // namespace

namespace {

// The release console's entry formats any length whole; a text the C library cannot
// format (a wide character the locale has no bytes for) stops the program.
TEST(RunnerInterfaceOutput, ReleaseConsoleFormatsWholeOrStops)
{
    QFRunnerInterface table{};
    FillRunnerInterface(&table);
    OutputCapture output;
    const std::string longText(5000, 'x');
    table.ReleaseConsoleOutput("%s|%d", longText.c_str(), 7);
    EXPECT_EQ(OutputCapture::Text(), longText.substr(0, 4095));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    static const wchar_t unencodable[] = {wchar_t(0xD800), 0};
    EXPECT_DEATH(table.ReleaseConsoleOutput("%ls", unencodable), "");
}

}  // namespace
