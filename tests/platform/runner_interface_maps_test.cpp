// The runner interface's map-filling entries answer whether they added the key, as
// an extension that fills an event map checks.
#include <gtest/gtest.h>

#include <string>

#include "core/object_base.h"
#include "data/ds_tables.h"
#include "platform/runner_interface.h"
#include "script/code_function.h"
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

namespace {

// An extension's struct argument is a struct or a method; any other object (an
// instance, a weak reference...) is refused with the type message.
TEST(RunnerInterfaceArguments, AStructArgumentIsAStructOrAMethod)
{
    QFRunnerInterface table{};
    FillRunnerInterface(&table);
    ErrorCapture errors;
    QFObjectBase* obj = QFObjectBase::Alloc(0, VALUE_UNDEFINED, OBJECT_KIND_STRUCT);
    RValue args[2];
    args[0].kind = VALUE_REAL;
    args[0].val = 1;
    args[1].kind = VALUE_OBJECT;
    args[1].pObj = obj;
    const struct {
        int objectKind;
        bool accepted;
    } cases[] = {
        {OBJECT_KIND_STRUCT, true},     {OBJECT_KIND_SCRIPTREF, true}, {OBJECT_KIND_INSTANCE, false},
        {OBJECT_KIND_ACCESSOR, false},  {OBJECT_KIND_WEAKREF, false},  {OBJECT_KIND_CONTAINER, false},
    };
    for (const auto& c : cases) {
        obj->m_kind = c.objectKind;
        RValue* got = nullptr;
        const std::string report = errors.During([&] { got = table.GetStructArgument(args, 1); });
        EXPECT_EQ(got, c.accepted ? &args[1] : nullptr) << c.objectKind;
        EXPECT_EQ(report.find("argument 2 incorrect type") != std::string::npos, !c.accepted) << c.objectKind << report;
    }
    obj->m_kind = OBJECT_KIND_STRUCT;
    RValue* got = &args[0];
    EXPECT_NE(errors.During([&] { got = table.GetStructArgument(args, 0); }).find("argument 1 incorrect type"),
              std::string::npos);
    EXPECT_EQ(got, nullptr);
    QFObjectBase::Free(obj, false);   // LeakSanitizer reports the struct if it is only dropped
}

}  // namespace

namespace {

// The struct argument's refusal names the running built-in as every argument reader
// does, and with none running the same stand-in name.
TEST(RunnerInterfaceArguments, AStructRefusalNamesTheRunningBuiltIn)
{
    QFRunnerInterface table{};
    FillRunnerInterface(&table);
    ErrorCapture errors;
    RFunction builtin{"ext_reader", nullptr, 1};
    RValue args[1];
    args[0].kind = VALUE_REAL;
    args[0].val = 1;
    const struct {
        RFunction* running;
        const char* report;
    } cases[] = {
        {&builtin, "ext_reader argument 1 incorrect type (number) expecting a struct (object)"},
        {nullptr, "Unknown Function argument 1 incorrect type (number) expecting a struct (object)"},
    };
    for (const auto& c : cases) {
        RunningFunction running(c.running);
        const std::string report = errors.During([&] { table.GetStructArgument(args, 0); });
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
    }
}

}  // namespace
