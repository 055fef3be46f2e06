// Tests of the built-in function table: registration in steps of 500, lookups by name
// and by id, duplicates, the order script > built-in in name resolution, argument counts
// by id range and replacing a routine.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/rvalue.h"
#include "script/code_function.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

void RoutineA(RValue&, CInstance*, CInstance*, int, RValue*) {}
void RoutineB(RValue&, CInstance*, CInstance*, int, RValue*) {}

// Starts from an empty table (whatever an earlier suite registered) and empties it
// again; record names are not copied, so the
// fixture keeps the texts of generated names alive until then.
class FunctionTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        FINALIZE_Code_Function();
        ASSERT_EQ(the_numb, 0);
    }
    void TearDown() override
    {
        FINALIZE_Code_Function();
        FreeEveryObject();                        // the structs of raised reports
    }

    const char* Keep(std::string text)
    {
        m_names.push_back(std::make_unique<std::string>(std::move(text)));
        return m_names.back()->c_str();
    }

    std::vector<std::unique_ptr<std::string>> m_names;
};

TEST_F(FunctionTable, ThreeThousandRegistrationsGrowBy500AndEachIdFindsItsRecord)
{
    constexpr int kCount = 3000;
    std::vector<int> capacities;
    for (int i = 0; i < kCount; ++i) {
        Function_Add(Keep("fn_" + std::to_string(i)), (i & 1) ? RoutineB : RoutineA, i % 7 - 1, false);
        if (capacities.empty() || capacities.back() != the_functions_capacity) capacities.push_back(the_functions_capacity);
    }
    EXPECT_EQ(the_numb, kCount);
    EXPECT_EQ(capacities, (std::vector<int>{500, 1000, 1500, 2000, 2500, 3000}));

    for (int i = 0; i < kCount; ++i) {
        const std::string name = "fn_" + std::to_string(i);   // another copy of the text
        int id = -7;
        ASSERT_TRUE(Code_Function_Find(name.c_str(), &id)) << name;
        ASSERT_EQ(id, i);
        const char* got = nullptr;
        TRoutine routine = nullptr;
        int argc = -7;
        Code_Function_GET_the_function(id, &got, &routine, &argc);
        EXPECT_STREQ(got, name.c_str());
        EXPECT_EQ(routine, (i & 1) ? RoutineB : RoutineA);
        EXPECT_EQ(argc, i % 7 - 1);
        EXPECT_EQ(Function_GetArguments(id), i % 7 - 1);
    }
}

TEST_F(FunctionTable, GetTheFunctionOutsideTheTableLeavesOutputsAlone)
{
    Function_Add("only", RoutineA, 2, false);
    for (int index : {-1, 1, 99999}) {
        const char* name = "untouched";
        TRoutine routine = RoutineB;
        int argc = 42;
        Code_Function_GET_the_function(index, &name, &routine, &argc);
        EXPECT_STREQ(name, "untouched") << index;
        EXPECT_EQ(routine, RoutineB) << index;
        EXPECT_EQ(argc, 42) << index;
    }
}

TEST_F(FunctionTable, DuplicateIsReportedOnceNewestWinsTheNameBothRecordsStay)
{
    ErrorCapture errors;
    Function_Add("dup", RoutineA, 1, false);
    Function_Add("other", RoutineA, 0, false);
    EXPECT_EQ(errors.Take(), "");
    const std::string report = errors.During([] { Function_Add("dup", RoutineB, 3, false); });
    const std::string message = "Function_Add being called twice for the same function name dup";
    ASSERT_NE(report.find(message), std::string::npos) << report;
    EXPECT_EQ(report.find(message, report.find(message) + 1), std::string::npos) << report;

    EXPECT_EQ(the_numb, 3);
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("dup", &id));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(Function_GetArguments(0), 1);       // the older record keeps its id
    EXPECT_EQ(Function_GetArguments(2), 3);
    EXPECT_EQ(the_functions[0].f_routine, RoutineA);

    // Where the report is raised to scripts, the name stays on the record it had.
    RaisedErrors raised;
    bool left = false;
    try {
        Function_Add("dup", RoutineA, 4, false);
    } catch (const QFTWSException&) {
        left = true;
    }
    ASSERT_TRUE(left);
    EXPECT_EQ(the_numb, 4);
    ASSERT_TRUE(Code_Function_Find("dup", &id));
    EXPECT_EQ(id, 2);
}

TEST_F(FunctionTable, FindResolvesScriptsBeforeBuiltIns)
{
    Function_Add("shared", RoutineA, 0, false);
    Function_Add("builtin_only", RoutineA, 0, false);
    Script_Main_names_lookup.Insert("shared", 7);

    struct Case {
        const char* name;
        bool found;
        int id;
    };
    const Case cases[] = {
        {"shared", true, 100007},                 // a script shadows the built-in
        {"builtin_only", true, 1},
        {"missing", false, -1},
        {"", false, -1},
        {nullptr, false, -1},
    };
    for (const Case& c : cases) {
        int id = 12345;
        EXPECT_EQ(Code_Function_Find(c.name, &id), c.found) << (c.name ? c.name : "null");
        EXPECT_EQ(id, c.id) << (c.name ? c.name : "null");
    }

    Script_Main_names_lookup.DeleteCheckKey("shared");
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("shared", &id));
    EXPECT_EQ(id, 0);
}

TEST_F(FunctionTable, ArgumentCountsByIdRange)
{
    Function_Add("any", RoutineA, -1, false);
    Function_Add("three", RoutineA, 3, false);
    struct Case {
        int id;
        int expected;
    };
    const Case cases[] = {
        {0, -1},          // a built-in taking any number
        {1, 3},
        {2, -100},        // past the table
        {99999, -100},
        {-5, -100},
        {100000, -1},     // any script
        {499999, -1},
        {500000, -100},   // extension functions: none loaded
        {500001, -100},
    };
    for (const Case& c : cases) EXPECT_EQ(Function_GetArguments(c.id), c.expected) << c.id;
}

TEST_F(FunctionTable, ReplaceSwapsTheRoutineOfAKnownNameOnly)
{
    Function_Add("fast", RoutineA, 4, false);
    Function_Replace("fast", RoutineB);
    EXPECT_EQ(the_functions[0].f_routine, RoutineB);
    EXPECT_STREQ(the_functions[0].f_name, "fast");
    EXPECT_EQ(the_functions[0].f_argnumb, 4);

    Function_Replace("unknown", RoutineA);
    EXPECT_EQ(the_numb, 1);
    EXPECT_EQ(the_functions[0].f_routine, RoutineB);
    int id = 0;
    EXPECT_FALSE(Code_Function_Find("unknown", &id));
}

TEST_F(FunctionTable, FinaliseForgetsEveryName)
{
    Function_Add("gone", RoutineA, 0, false);
    FINALIZE_Code_Function();
    EXPECT_EQ(the_numb, 0);
    EXPECT_EQ(the_functions_capacity, 0);
    int id = 0;
    EXPECT_FALSE(Code_Function_Find("gone", &id));
    EXPECT_EQ(id, -1);
    Function_Replace("gone", RoutineB);           // no record left to write to

    // Registering again after a finalise is a first registration, not a duplicate.
    ErrorCapture errors;
    Function_Add("gone", RoutineB, 2, false);
    EXPECT_EQ(errors.Take(), "");
    ASSERT_TRUE(Code_Function_Find("gone", &id));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(Function_GetArguments(id), 2);
}

}  // namespace
