// Tests of variable names and slots: array growth, loading more slots than announced,
// built-in names, new struct members, the flat name table, fixed-id stores, names of
// slots, the global-name listing and the debugger's lookup by kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/rvalue.h"
#include "runner/game_load.h"
#include "script/llvm_vars.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"

namespace {

bool GetNothing(CInstance*, int, RValue*) { return true; }
bool SetNothing(CInstance*, int, RValue*) { return true; }

std::string Name(int i) { return "v" + std::to_string(i); }

// Three built-ins (x = 0, y = 1, fps = 2) and names taken from the instance-name array;
// every table is freed afterwards.
class VariableNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(builtin_numb, 0);
        ASSERT_FALSE(Code_Variable_InstanceTableExists());
        m_option = g_subFunctionsOption;
        g_subFunctionsOption = 1;
        Variable_BuiltIn_Add("x", GetNothing, SetNothing, true);
        Variable_BuiltIn_Add("y", GetNothing, SetNothing, true);
        Variable_BuiltIn_Add("fps", GetNothing, nullptr, false);
    }
    void TearDown() override
    {
        Code_Variable_Free();
        FINALIZE_Variable_Main();
        g_subFunctionsOption = m_option;
    }

    int32_t m_option = 0;
};

TEST_F(VariableNames, ArrayCapacityGrowsByHalfAndClearsTheNewPart)
{
    struct Case {
        int32_t capacity;
        int32_t grown;
    };
    const Case cases[] = {{0, 1}, {1, 2}, {2, 4}, {8, 13}};
    int dummy = 0;
    for (const Case& c : cases) {
        cARRAY_OF_POINTERS array(c.capacity);
        for (int32_t i = 0; i < c.capacity; ++i) ASSERT_EQ(array.AddPointer(&dummy), i);
        EXPECT_EQ(array.AddPointer(&dummy), c.capacity);
        EXPECT_EQ(array.m_capacity, c.grown) << c.capacity;
        for (int32_t i = array.m_count; i < array.m_capacity; ++i) EXPECT_EQ(array.m_items[i], nullptr);
    }

    // Appending names to an array that starts at 8.
    Code_Variable_Init(0, 8, 0);
    std::vector<int32_t> capacities{g_VarNamesInstance.m_capacity};
    for (int i = 0; i < 47; ++i) {
        ASSERT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, Name(i).c_str()), USER_SLOT_BASE + i);
        if (capacities.back() != g_VarNamesInstance.m_capacity) capacities.push_back(g_VarNamesInstance.m_capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int32_t>{8, 13, 20, 31, 47}));
}

TEST_F(VariableNames, LoadMayCreateMoreSlotsThanAnnounced)
{
    Code_Variable_Init(0, 2, 0);
    ASSERT_TRUE(Code_Variable_InstanceTableExists());
    constexpr int kNames = 100;
    for (int i = 0; i < kNames; ++i) ASSERT_EQ(Code_Variable_Find_Set(Name(i).c_str(), 0, 0), USER_SLOT_BASE + i);
    EXPECT_EQ(Code_Variable_Find_Set("v5", 0, 0), USER_SLOT_BASE + 5);
    EXPECT_EQ(Code_Variable_Find_Set("y", 0, 0), 1);
    EXPECT_EQ(g_VarNamesInstance.m_count, kNames);
    for (int i = 0; i < kNames; ++i) EXPECT_EQ(Code_Variable_Find_Name(-1, USER_SLOT_BASE + i), Name(i));
}

TEST_F(VariableNames, FindAllocKeepsKnownNamesAndBuiltInsAndAddsNewMembers)
{
    Code_Variable_Init(0, 4, 0);
    const int speed = Code_Variable_Find_Set("speed", 0, 0);
    Code_Variable_Find_Set("lap", 0, 0);
    const int32_t count = g_VarNamesInstance.m_count;

    // A name two objects use has one slot.
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "speed"), speed);
    EXPECT_EQ(g_VarNamesInstance.m_count, count);

    // A built-in gives its row and creates nothing.
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "x"), 0);
    EXPECT_EQ(g_VarNamesInstance.m_count, count);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Local_Name("x"), -1);

    // A member never seen before takes the next id, and its name comes back.
    const int member = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "brand_new");
    EXPECT_EQ(member, USER_SLOT_BASE + count);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, member), "brand_new");
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "brand_new"), member);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "fps"), 2);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "absent"), -1);
}

TEST_F(VariableNames, FlatTableAppendsANewNameOnce)
{
    g_subFunctionsOption = 0;
    const int32_t before = VarNumb;
    const int id = Code_Variable_Find("old_style");
    EXPECT_EQ(id, USER_SLOT_BASE + before);
    EXPECT_EQ(Code_Variable_Find("old_style"), id);
    EXPECT_EQ(VarNumb, before + 1);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, id), "old_style");
    EXPECT_STREQ(Variable_GetName(id), "old_style");

    EXPECT_EQ(Code_Variable_Find("x"), 0);
    EXPECT_EQ(Variable_FindName("x"), USER_SLOT_BASE + before + 1);   // no built-in step
    EXPECT_EQ(Variable_FindNameNoAlloc("nope"), -1);
    EXPECT_EQ(VarNumb, before + 2);
}

TEST_F(VariableNames, NamesOfSlots)
{
    Code_Variable_Init(0, 4, 0);
    Code_Variable_Find_Set("a", 0, 0);
    Code_Variable_Find("flat");                   // VarNames entry 0
    struct Case {
        int32_t option;
        const char* (*get)(int);
        int slot;
        const char* name;
    };
    auto findName = [](int slot) { return Code_Variable_Find_Name(-1, slot); };
    auto scoped = [](int slot) { return Variable_GetName_Scope(-1, slot); };
    const Case cases[] = {
        {1, findName, 1, "y"},
        {1, findName, 99999, "<unknown built-in variable>"},
        {1, findName, -1, "<unknown built-in variable>"},
        {1, findName, USER_SLOT_BASE, "a"},
        {1, findName, USER_SLOT_BASE + 1, "<unknown variable>"},   // past every slot
        {0, findName, USER_SLOT_BASE, "flat"},
        {0, findName, USER_SLOT_BASE + 1, "<unknown variable>"},
        {1, scoped, 1, "<unknown variable>"},
        {1, scoped, USER_SLOT_BASE, "a"},
        {1, Variable_GetName, 1, "<unknown variable>"},
        {1, Variable_GetName, USER_SLOT_BASE, "flat"},
        {1, Variable_GetName, USER_SLOT_BASE + 1, "<unknown variable>"},
    };
    for (const Case& c : cases) {
        g_subFunctionsOption = c.option;
        EXPECT_STREQ(c.get(c.slot), c.name) << c.slot << " option " << c.option;
    }
}

// With the older variable layout a slot made at run time (a struct member added by name)
// is in the instance-name array only: its name still comes back.
TEST_F(VariableNames, ARunTimeSlotIsNamedWithTheOlderLayoutToo)
{
    g_subFunctionsOption = 0;
    Code_Variable_Init(0, 0, 0);
    const int member = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "run_time_member");
    ASSERT_GE(member, USER_SLOT_BASE);
    EXPECT_GE(member - USER_SLOT_BASE, VarNumb) << "the flat table does not hold it";
    EXPECT_STREQ(Code_Variable_Find_Name(-1, member), "run_time_member");
    EXPECT_STREQ(Code_Variable_Find_Name(-1, member + 1), "<unknown variable>");
}

TEST_F(VariableNames, FixedIdStoreGrowsBothTablesAndKeepsSkippedSlotsNameless)
{
    Code_Variable_Init(0, 0, 0);
    Code_Variable_Set_Slot_Name(USER_SLOT_BASE + 40, "far");
    EXPECT_EQ(g_VarNamesInstance.m_count, 41);
    EXPECT_EQ(VarNumb, 41);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "far"), USER_SLOT_BASE + 40);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, USER_SLOT_BASE + 40), "far");
    EXPECT_STREQ(Code_Variable_Find_Name(-1, USER_SLOT_BASE + 10), "<unknown variable>");
    g_subFunctionsOption = 0;
    EXPECT_STREQ(Code_Variable_Find_Name(-1, USER_SLOT_BASE + 40), "far");
    g_subFunctionsOption = 1;

    // The slot renamed: the old copies are freed (LeakSanitizer would see them).
    Code_Variable_Set_Slot_Name(USER_SLOT_BASE + 40, "farther");
    EXPECT_STREQ(Variable_GetName(USER_SLOT_BASE + 40), "farther");
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "next"), USER_SLOT_BASE + 41);

    // A slot known only to the lookup is named from it.
    InsertToInstanceVarLookup("compiled_only", USER_SLOT_BASE + 500);
    EXPECT_STREQ(Code_Variable_Find_Name(-1, USER_SLOT_BASE + 500), "compiled_only");
    InsertToInstanceVarLookup("compiled_only", USER_SLOT_BASE + 501);   // replaces the entry
    EXPECT_EQ(Code_Variable_Find_Slot_From_Local_Name("compiled_only"), USER_SLOT_BASE + 501);
}

// Linking the compiled code sizes the flat table to the code's instance count first: a
// name the links look up (a record of no fixed slot) is appended past every instance
// slot, never onto a slot a later record names.
TEST_F(VariableNames, LinkingAppendsLookedUpNamesPastTheInstanceSlots)
{
    const int instances = g_nInstanceVariables;
    g_nInstanceVariables = 6;
    Code_Variable_Init(0, 6, 0);
    SQFVarRef looked{"found_late", -1};           // no fixed slot: looked up by name
    SQFVarRef fixed{"fixed_three", USER_SLOT_BASE + 3};
    SQFVarRef builtin{"fps", -1};
    SQFVarRef* refs[] = {&looked, &builtin, &fixed, nullptr};
    SLLVMVars record{};
    record.ppVars = refs;
    ASSERT_TRUE(LinkCompiledCode(&record));
    EXPECT_EQ(builtin.id, 2);
    EXPECT_EQ(looked.id, USER_SLOT_BASE + 6);
    EXPECT_EQ(fixed.id, USER_SLOT_BASE + 3);
    EXPECT_STREQ(Variable_GetName(USER_SLOT_BASE + 6), "found_late");
    EXPECT_STREQ(Variable_GetName(USER_SLOT_BASE + 3), "fixed_three");
    g_nInstanceVariables = instances;
}

TEST_F(VariableNames, GlobalsTakeTheFirstSlotsAndAreListed)
{
    Code_Variable_Init(1, 1, 0);
    for (const char* global : {"score", "lives", "best"}) {
        char* copy = QFStrDup(global);
        Code_Variable_Find_Set(copy, 0, 0);
        g_VarNamesGlobal.AddPointer(copy);
    }
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "best"), USER_SLOT_BASE + 2);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("lives"), 1);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("x"), -1);
}

TEST_F(VariableNames, DebuggerLookupByKind)
{
    Code_Variable_Init(0, 1, 0);
    Code_Variable_Find_Set("hp", 0, 0);
    struct Case {
        const char* name;
        int kind;
        int slot;
    };
    const Case cases[] = {
        {"hp", 0, USER_SLOT_BASE}, {"hp", 1, USER_SLOT_BASE}, {"hp", 2, USER_SLOT_BASE}, {"hp", 4, USER_SLOT_BASE},
        {"hp", 3, -1},             {"hp", 5, -1},             {"x", 3, 0},               {"x", 7, 0},
        {"none", 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(New_Code_Variable_Find(c.name, EVariableType(c.kind)), c.slot) << c.name << " kind " << c.kind;
}

TEST_F(VariableNames, InitStartsAfreshAndNothingIsCreatedBeforeIt)
{
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "early"), -1);
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "x"), 0);
    EXPECT_EQ(Code_Variable_Find_Set("early", 0, 0), -1);

    Code_Variable_Init(0, 2, 0);
    Code_Variable_Find_Set("first_load", 0, 0);
    Code_Variable_Init(0, 2, 0);                  // frees the first load's names
    EXPECT_EQ(Code_Variable_Find_Slot_From_Local_Name("first_load"), -1);
    EXPECT_EQ(g_VarNamesInstance.m_count, 0);
    EXPECT_EQ(Code_Variable_Find_Set("second_load", 0, 0), USER_SLOT_BASE);

    Code_Variable_Free();
    EXPECT_FALSE(Code_Variable_InstanceTableExists());
}

}  // namespace
