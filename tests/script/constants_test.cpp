// Tests of the asset constants: which names are valid constant names, and the answer
// for a name no asset has.
#include <gtest/gtest.h>

#include "core/rvalue.h"
#include "script/code_constant.h"

namespace {

TEST(AssetConstants, CheckConstName)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"_a1", true},
        {"spr_car", true},
        {"Z", true},
        {"_", true},
        {"1abc", false},      // starts with a digit
        {"a-b", false},
        {"a b", false},
        {"caf\xC3\xA9", false},  // only ASCII letters
        {"", false},
        {nullptr, false},
    };
    for (const Case& c : cases) EXPECT_EQ(CheckConstName(c.text), c.valid) << (c.text ? c.text : "null");
}

TEST(AssetConstants, UnknownNameGivesRealMinusOne)
{
    RValue value;
    value.v64 = 0x1234;
    value.flags = 0;
    value.kind = VALUE_INT64;
    EXPECT_FALSE(Code_Constant_Find("no_such_asset", &value));
    EXPECT_EQ(value.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(value.val, -1.0);
    EXPECT_FALSE(Code_Constant_Find(nullptr, &value));
    EXPECT_EQ(value.val, -1.0);
}

}  // namespace
