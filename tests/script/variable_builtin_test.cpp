// Tests of the built-in variable table's registration: rows and their names, setters,
// a name registered again, the full table, and a user name whose hash equals a
// built-in's.
#include <gtest/gtest.h>

#include <string>

#include "core/checksums.h"
#include "core/code_variable.h"
#include "core/hash_map.h"
#include "core/rvalue.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"

namespace {

bool GetA(CInstance*, int, RValue*) { return true; }
bool GetB(CInstance*, int, RValue*) { return false; }
bool SetA(CInstance*, int, RValue*) { return true; }

class BuiltInVariables : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(builtin_numb, 0); }
    void TearDown() override
    {
        Code_Variable_Free();
        FINALIZE_Variable_Main();
    }
};

TEST_F(BuiltInVariables, RowsNamesAndSetters)
{
    Variable_BuiltIn_Add("x", GetA, SetA, true);
    Variable_BuiltIn_Add("fps", GetA, nullptr, true);   // the flag is not what decides
    Variable_BuiltIn_Add("x", GetB, nullptr, false);    // registered again

    EXPECT_EQ(builtin_numb, 3);
    EXPECT_TRUE(builtin_variables[0].f_canset);
    EXPECT_FALSE(builtin_variables[1].f_canset);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 2);           // the newest row has the name
    EXPECT_EQ(builtin_variables[2].f_getroutine, GetB);
    EXPECT_EQ(Variable_BuiltIn_Find("fps"), 1);
    EXPECT_EQ(Variable_BuiltIn_Find("y"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find(nullptr), -1);

    struct Case {
        int id;
        const char* name;
    };
    const Case cases[] = {{0, "x"}, {1, "fps"}, {2, "x"}, {3, "<unknown built-in variable>"},
                          {-1, "<unknown built-in variable>"}};
    for (const Case& c : cases) EXPECT_STREQ(Variable_BuiltIn_Find_Name(c.id), c.name) << c.id;
}

TEST_F(BuiltInVariables, FullTableRefusesTheNextRowWithAMessage)
{
    for (int i = 0; i < MAX_BUILTIN_VARIABLES; ++i) Variable_BuiltIn_Add(("b" + std::to_string(i)).c_str(), GetA, nullptr, false);
    testing::internal::CaptureStderr();
    Variable_BuiltIn_Add("one_too_many", GetA, SetA, true);
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("INTERNAL ERROR: Adding too many variables"), std::string::npos) << shown;
    EXPECT_EQ(builtin_numb, MAX_BUILTIN_VARIABLES);
    EXPECT_EQ(Variable_BuiltIn_Find("one_too_many"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("b499"), 499);
}

// "v26295" and "v101645" share the low 31 bits of their murmurhash (seed 0), the part
// the name index stores. Found by hashing "v0", "v1", ... in order and keeping the first
// text whose low 31 bits repeat an earlier text's.
TEST_F(BuiltInVariables, UserNameWhoseHashEqualsABuiltInsStaysAUserVariable)
{
    const char* builtin = "v26295";
    const char* user = "v101645";
    using NameIndex = CHashMap<const char*, int32_t, 3>;
    ASSERT_EQ(NameIndex::StoredHash(builtin), NameIndex::StoredHash(user));

    Variable_BuiltIn_Add(builtin, GetA, nullptr, false);
    EXPECT_EQ(Variable_BuiltIn_Find(builtin), 0);
    EXPECT_EQ(Variable_BuiltIn_Find(user), -1);

    Code_Variable_Init(0, 1, 0);
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, user), USER_SLOT_BASE);
    EXPECT_EQ(Code_Variable_Find_Set(user, 0, 0), USER_SLOT_BASE);
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, builtin), 0);
}

}  // namespace
