// The runner interface's map-filling entries answer whether they added the key, as
// an extension that fills an event map checks.
#include <gtest/gtest.h>

#include "data/ds_tables.h"
#include "platform/runner_interface.h"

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
