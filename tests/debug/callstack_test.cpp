// debug_get_callstack over nested compiled-code frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "script/debug_callstack.h"
#include "script/stack_trace.h"
#include "support/gc_support.h"

namespace {

// The array's elements as texts, the closing real as "0".
std::vector<std::string> CallStack(const RValue* maxDepth)
{
    RValue result{};
    // With no depth the argument count passed below is 0, so this placeholder only gives the call
    // a valid address.
    RValue arg = maxDepth != nullptr ? *maxDepth : RValue{};
    F_VMGetCallStack(result, nullptr, nullptr, maxDepth != nullptr ? 1 : 0, &arg);
    std::vector<std::string> items;
    for (int i = 0; i < result.pArray->length; ++i) {
        const RValue& v = result.pArray->m_Array[i];
        // Each text is copied into its own std::string, so the list outlives the release of the
        // result below.
        items.push_back(v.kind == VALUE_STRING ? std::string(v.pRefString->get()) : std::to_string(int(v.val)));
    }
    FREE_RValue(&result);
    return items;
}

RValue Real(double d)
{
    RValue v{};
    v.kind = VALUE_REAL;
    v.val = d;
    return v;
}

// The arrays belong to the collector, which frees them when the test ends.
class DebugCallStack : public ::testing::Test {
protected:
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override { FreeEveryObject(); }
};

TEST_F(DebugCallStack, ListsFramesNewestFirstUpToTheDepth)
{
    // Declaration order is call order: the last one declared is the newest frame. The second
    // argument is a line counted from zero, so 4 is listed as "outer:5", while -1 lists the bare
    // name.
    SQFStackTrace outer("gml_Script_outer", 4);
    SQFStackTrace inner("gml_Script_inner", 0);
    SQFStackTrace builtin("is_string", -1);
    struct Case {
        const char* name;
        bool given;
        double depth;
        std::vector<std::string> expected;
    };
    // The depth counts frames and not the closing zero, so depth 2 gives three elements.
    const Case cases[] = {
        {"default depth", false, 0, {"is_string", "gml_Script_inner:1", "gml_Script_outer:5", "0"}},
        {"depth 2", true, 2, {"is_string", "gml_Script_inner:1", "0"}},
        {"depth 0", true, 0, {"0"}},
        {"negative depth", true, -3, {"0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RValue depth = Real(c.depth);
        // A null pointer means no argument, which lists all three frames, unlike a given depth of
        // 0, which lists none.
        EXPECT_EQ(CallStack(c.given ? &depth : nullptr), c.expected);
    }
}

TEST_F(DebugCallStack, NoCompiledCodeRunningGivesTheClosingZeroOnly)
{
    EXPECT_EQ(CallStack(nullptr), std::vector<std::string>{"0"});
}

}  // namespace
