// Struct and variable built-ins: a differential run against a Python dict model
// (tests/data/make_struct_cases.py), prototypes, the set forms with results, name
// checks, removal and table growth, struct_foreach, statics and globals, and names
// that are also built-in variables on structs and on instances.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "builtins/variables.h"
#include "core/code_variable.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_type.h"
#include "data/json_encode.h"
#include "runner/global_variables.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"
#include "support/suite_paths.h"

namespace {

using VariableBuiltins = BuiltinTest;

// Takes its argument by value, so callers can pass a temporary and have a copy sorted. The names
// built-ins are compared as sets this way, without the tests depending on the order in which a
// struct lists its members.
std::vector<std::string> Sorted(std::vector<std::string> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

// Replays a script of operations, one per line, against a single current struct and compares each
// query with the answer recorded in the script. The file must hold a "new" line before the first
// operation, because s starts out as no struct at all.
TEST_F(VariableBuiltins, StructsAgreeWithADictModel)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/struct_cases.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    QFRValue s;
    // Counts the operations replayed. Lines that are blank, comments or "new" go back to the top
    // of the loop before the increment, so they don't add to it.
    int steps = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream f(line);
        std::string op, name, eq, expected;
        f >> op;
        if (op == "new") {
            // Replaces the current struct, so whatever earlier lines stored has no bearing on the
            // lines that follow.
            s = QFRValue(NewStruct());
            continue;
        }
        if (op == "set") {
            double value;
            f >> name >> value;
            Call("variable_struct_set", {s, S(name), R(value)});
        } else if (op == "get") {
            // Query lines have the shape "get name = value". The separator is read into eq only to
            // step over it and is never compared.
            f >> name >> eq >> expected;
            const QFRValue got = Call("variable_struct_get", {s, S(name)});
            // The token "u" stands for a member the model doesn't have, which must read as
            // undefined. Anything else is a number and must match exactly, with no tolerance.
            if (expected == "u") EXPECT_EQ(got.Kind(), VALUE_UNDEFINED) << line;
            else EXPECT_EQ(got.val, std::stod(expected)) << line;
        } else if (op == "exists") {
            f >> name >> eq >> expected;
            EXPECT_EQ(Call("variable_struct_exists", {s, S(name)}).val, std::stod(expected)) << line;
        } else if (op == "remove") {
            f >> name;
            Call("variable_struct_remove", {s, S(name)});
        } else if (op == "count") {
            f >> eq >> expected;
            EXPECT_EQ(Call("variable_struct_names_count", {s}).val, std::stod(expected)) << line;
        } else if (op == "names") {
            f >> eq;
            // The rest of the line is the expected list. A line that ends after the separator
            // leaves the vector empty, which is how a struct without members is expected. Only the
            // built-in's answer gets sorted below, so the script must list its names in ascending
            // byte order.
            std::vector<std::string> names;
            while (f >> name) names.push_back(name);
            EXPECT_EQ(Sorted(TextsOf(Call("variable_struct_get_names", {s}))), names) << line;
        }
        ++steps;
    }
    // Keeps a truncated or nearly empty data file from passing: with no lines to replay, none of
    // the checks in the loop would run.
    EXPECT_GT(steps, 150);
}

TEST_F(VariableBuiltins, PrototypesSetFormsAndNameChecks)
{
    // The prototype link is set directly on the object, so this part doesn't depend on static_set.
    // Lookups by name follow the link, so "inherited" exists on the child and reads as 1, while
    // the list of names covers the child's own members only and is empty.
    QFObjectBase* proto = NewStruct();
    Call("struct_set", {QFRValue(proto), S("inherited"), R(1)});
    QFObjectBase* child = NewStruct();
    child->m_pPrototype = proto;
    const QFRValue c(child);
    EXPECT_EQ(Call("variable_struct_exists", {c, S("inherited")}).val, 1);
    EXPECT_EQ(Call("struct_get", {c, S("inherited")}).val, 1);
    EXPECT_EQ(TextsOf(Call("struct_get_names", {c})), std::vector<std::string>{});

    // The post form returns what the member held before the write, and the pre form what it holds
    // after, like i++ and ++i. Here "a" didn't exist, so the first result is unset, not undefined.
    // The later write of 7 returns the 5 stored by this call.
    const QFRValue post = Call("variable_struct_set_post", {c, S("a"), R(5)});
    EXPECT_EQ(post.Kind(), VALUE_UNSET);
    EXPECT_EQ(Call("struct_get", {c, S("a")}).val, 5);
    EXPECT_EQ(Call("variable_struct_set_pre", {c, S("b"), R(6)}).val, 6);
    EXPECT_EQ(Call("variable_struct_set_post", {c, S("a"), R(7)}).val, 5);

    // An illegal name is checked twice: once to read the message, and once with the error
    // suppressed to see what the call does when it carries on past the report.
    const std::string empty = errors.During([&] { Call("variable_struct_set", {c, S(""), R(1)}); });
    EXPECT_NE(empty.find("variable_struct_set: illegal to use empty names"), std::string::npos) << empty;
    ErrorCapture::Suppressed([&] { Call("variable_struct_set", {c, S(""), R(1)}); });
    EXPECT_EQ(Call("struct_get", {c, S("")}).val, 1);  // stored once the error handler returns
    // Names starting with @@ are refused with a message of their own, and the short struct_set
    // spelling makes the same check as the long one.
    const std::string internal = errors.During([&] { Call("struct_set", {c, S("@@x"), R(1)}); });
    EXPECT_NE(internal.find("illegal to use internal names (names that start with @@)"), std::string::npos);
    const std::string pre = errors.During([&] { Call("variable_struct_set_pre", {c, S(""), R(1)}); });
    EXPECT_NE(pre.find("illegal to use empty names"), std::string::npos);

    // The internal name gets no usable hash, only -1. An ordinary name that was never seen before
    // is given a number from 100000 upwards.
    EXPECT_EQ(Call("variable_get_hash", {S("@@Dispose@@")}).val, -1);
    const double hash = Call("variable_get_hash", {S("brand_new_name")}).val;
    EXPECT_GE(hash, 100000);
    // Asking for a hash registers the name but adds no member to the struct, so the read is still
    // undefined. After that, a write by hash must be visible by name and a removal by hash must
    // make the name disappear, as both address one member.
    EXPECT_EQ(Call("struct_get_from_hash", {c, R(hash)}).Kind(), VALUE_UNDEFINED);
    Call("struct_set_from_hash", {c, R(hash), R(42)});
    EXPECT_EQ(Call("struct_get", {c, S("brand_new_name")}).val, 42);
    EXPECT_EQ(Call("struct_exists_from_hash", {c, R(hash)}).val, 1);
    Call("struct_remove_from_hash", {c, R(hash)});
    EXPECT_EQ(Call("struct_exists", {c, S("brand_new_name")}).val, 0);
}

// The set forms with a result write a managed instance's member as every other write
// does: refused while the instances are read-only.
TEST_F(VariableBuiltins, SetFormsWithAResultKeepManagedInstancesReadOnly)
{
    // The object type lives on the test's stack and the instance only points at it, which is why
    // the pointer is cleared at the end of the test.
    CObjectTW managedType(-1);
    managedType.m_Flags |= OBJECT_FLAG_MANAGED;
    CInstance* inst = new CInstance(0.0f, 0.0f, 100124, -1, false);
    inst->m_pObject = &managedType;
    const QFRValue target(static_cast<QFObjectBase*>(inst));
    // The starting value is written before the guard goes up, since the same write would be
    // refused afterwards.
    Call("variable_instance_set", {target, S("hp"), R(1)});
    // Read-only needs both settings here: the feature switched on and a guard count above zero.
    // Both are globals that outlast the test, so they're put back below.
    g_enableManagedObjects = true;
    g_nManagedObjectGuard = 1;
    ErrorCapture errors;
    for (const char* name : {"variable_struct_set_pre", "variable_struct_set_post"}) {
        SCOPED_TRACE(name);
        // The first call collects the report and the second runs on with the error suppressed.
        // Reading hp as 1 afterwards shows that the write is really dropped, unlike the empty name
        // above, which is stored once its error is suppressed.
        const std::string report = errors.During([&] { Call(name, {target, S("hp"), R(9)}); });
        EXPECT_NE(report.find("Writing to variable 'hp' in managed object"), std::string::npos) << report;
        ErrorCapture::Suppressed([&] { Call(name, {target, S("hp"), R(9)}); });
        EXPECT_EQ(Call("variable_instance_get", {target, S("hp")}).val, 1);
    }
    // With the guard at zero the same calls go through, even though the feature is still on. The
    // post form returns the old 1 and stores 5, then the pre form stores 6 and returns it.
    g_nManagedObjectGuard = 0;
    EXPECT_EQ(Call("variable_struct_set_post", {target, S("hp"), R(5)}).val, 1);
    EXPECT_EQ(Call("variable_struct_set_pre", {target, S("hp"), R(6)}).val, 6);
    EXPECT_EQ(Call("variable_instance_get", {target, S("hp")}).val, 6);
    g_enableManagedObjects = false;
    // Must happen before managedType goes out of scope, or the instance would keep a pointer to a
    // dead stack object.
    inst->m_pObject = nullptr;
}

// Pins the sizes of the member table as it grows, then mixes many additions and removals to check
// that lookups still find what was kept.
TEST_F(VariableBuiltins, TheTableGrowsAfterFiveMembersAndRemovalKeepsTheRestReachable)
{
    QFObjectBase* obj = NewStruct();
    const QFRValue s(obj);
    // Five members, m0 to m4, still fit in a table of 8. The sixth one, m5, doubles it to 16 and
    // moves the growth threshold to 9.
    for (int i = 0; i < 5; ++i) Call("struct_set", {s, S("m" + std::to_string(i)), R(i)});
    ASSERT_NE(obj->m_qfvarsMap, nullptr);
    EXPECT_EQ(obj->m_qfvarsMap->m_curSize, 8);
    Call("struct_set", {s, S("m5"), R(5)});
    EXPECT_EQ(obj->m_qfvarsMap->m_curSize, 16);
    EXPECT_EQ(obj->m_qfvarsMap->m_growThreshold, 9);
    for (int i = 40; i < 140; ++i) Call("struct_set", {s, S("m" + std::to_string(i)), R(i)});
    // Removes m40, m43 and so on up to m139, which is 34 of the 100 names just added. The gaps are
    // spread through the table, so a lookup that stopped at a removed entry would lose some of its
    // neighbours.
    for (int i = 40; i < 140; i += 3) Call("struct_remove", {s, S("m" + std::to_string(i))});
    // Removed names must read as undefined and all others must still hold their own number, so a
    // value that ended up under the wrong name is caught as well.
    for (int i = 40; i < 140; ++i) {
        const QFRValue got = Call("struct_get", {s, S("m" + std::to_string(i))});
        if ((i - 40) % 3 == 0) EXPECT_EQ(got.Kind(), VALUE_UNDEFINED) << i;
        else EXPECT_EQ(got.val, i) << i;
    }
    // The first six members, plus the hundred added, less the 34 removed, leave 72.
    EXPECT_EQ(Call("struct_names_count", {s}).val, 6 + 100 - 34);
}

// Shared between Visit and the test below, because Visit is a plain function and can't capture
// anything. The test has to clear the list before each pass.
std::vector<std::pair<std::string, double>> g_members;
// When set, Visit removes each member from this struct as soon as it has seen it. Null means that
// it only records.
QFObjectBase* g_removeFrom = nullptr;

// The callback given to struct_foreach, which passes the member's name and then its value. It
// records the pair and, if asked to, removes that same member while the walk over the struct is
// still going on.
void Visit(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // A call with any other number of arguments records nothing, so it shows up as a wrong count
    // in the test.
    if (argc != 2) return;
    g_members.emplace_back(TextOf(args[0]), args[1].val);
    if (g_removeFrom != nullptr) {
        RValue target;
        SetObjectResult(target, g_removeFrom);
        QFTWS_variable_struct_remove(nullptr, nullptr, target, RValueText(args[0]));
    }
}

// The first pass only records and must see all seven members. The second one removes members from
// under the iteration.
TEST_F(VariableBuiltins, ForeachVisitsEveryMemberAndSurvivesRemoval)
{
    QFObjectBase* obj = NewStruct();
    const QFRValue s(obj);
    for (int i = 0; i < 7; ++i) Call("struct_set", {s, S("f" + std::to_string(i)), R(i)});
    g_members.clear();
    Call("struct_foreach", {s, MethodOf("test_member", Visit, 2)});
    EXPECT_EQ(g_members.size(), 7u);
    g_members.clear();
    g_removeFrom = obj;
    Call("struct_foreach", {s, MethodOf("test_member", Visit, 2)});
    // Reset at once, because the struct belongs to this test and a later use of Visit must not
    // touch it.
    g_removeFrom = nullptr;
    EXPECT_GE(g_members.size(), 1u);
    // How many members the walk still reaches while they're being removed is left open. Whatever
    // the number, each visit removes exactly the member it saw, so visited and remaining must add
    // up to 7, for example 4 and 3. A member visited twice would break the sum.
    EXPECT_EQ(Call("struct_names_count", {s}).val + double(g_members.size()), 7);
    const std::string report = errors.During([] { Call("struct_foreach", {R(1), R(2)}); });
    EXPECT_NE(report.find("struct_foreach :: argument 0 should be of type struct"), std::string::npos);
}

TEST_F(VariableBuiltins, StaticsAndGlobals)
{
    QFObjectBase* a = NewStruct();
    QFObjectBase* b = NewStruct();
    // A struct's static struct is its prototype: static_set writes the link and static_get reads
    // it back, so both the field and the built-in are checked.
    Call("static_set", {QFRValue(a), QFRValue(b)});
    EXPECT_EQ(a->m_pPrototype, b);
    EXPECT_EQ(Call("static_get", {QFRValue(a)}).pObj, b);
    // With a already leading to b, linking b to a would close a ring, and a lookup that follows
    // prototypes would never end. The call is refused and b keeps its null prototype. A struct
    // linked to itself is the shortest such ring and is refused too.
    const std::string loop = errors.During([&] { Call("static_set", {QFRValue(b), QFRValue(a)}); });
    EXPECT_NE(loop.find("static_set :: infinite loop detected, unable to set"), std::string::npos) << loop;
    EXPECT_EQ(b->m_pPrototype, nullptr);
    const std::string self = errors.During([&] { Call("static_set", {QFRValue(a), QFRValue(a)}); });
    EXPECT_NE(self.find("infinite loop"), std::string::npos);
    // The static struct must be a struct: undefined is refused and the prototype stays.
    QFRValue undefined;
    SetUndefined(&undefined);
    const std::string none = errors.During([&] { Call("static_set", {QFRValue(a), undefined}); });
    EXPECT_NE(none.find("static_set argument 2 incorrect type (undefined) needs to be a struct"), std::string::npos) << none;
    EXPECT_EQ(a->m_pPrototype, b);
    // A value that can't have statics, here a number, gives undefined.
    EXPECT_EQ(Call("static_get", {R(5)}).Kind(), VALUE_UNDEFINED);

    // Globals are shared by everything in the process, so the check for 0 needs a name that
    // nothing else sets.
    EXPECT_EQ(Call("variable_global_exists", {S("g_lap_count")}).val, 0);
    Call("variable_global_set", {S("g_lap_count"), R(3)});
    EXPECT_EQ(Call("variable_global_exists", {S("g_lap_count")}).val, 1);
    EXPECT_EQ(Call("variable_global_get", {S("g_lap_count")}).val, 3);
    EXPECT_EQ(Call("variable_global_get", {S("never_set_anywhere")}).Kind(), VALUE_UNDEFINED);
    // An instance's built-in is no global: the global struct has no x to read.
    INITIALIZE_Variable_BuiltIn();
    // Run after the built-in variables are registered, since until then x would be an unknown name
    // anyway and the check would show nothing.
    EXPECT_EQ(Call("variable_global_get", {S("x")}).Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("variable_struct_get", {R(-4), S("x")}).Kind(), VALUE_UNDEFINED);  // no instance
    // A target that resolves to no instance counts as -1, which keeps it apart from an instance
    // with zero variables.
    EXPECT_EQ(Call("variable_instance_names_count", {R(-4)}).val, -1);
}

// A struct member whose name is also a built-in variable ("score" is a global
// built-in, "x" an instance one) is one member whether json_parse, compiled code
// (which names its members by their linked slots) or the variable built-ins reach it;
// on an instance the name still reaches the built-in.
TEST_F(VariableBuiltins, BuiltInNamesOnStructsAreTheirMembers)
{
    INITIALIZE_Variable_BuiltIn();
    const char* const names[] = {"score", "health", "x", "lives"};
    // As linking the game's code does: each name gets its own member slot.
    for (int i = 0; i < 4; ++i) Code_Variable_Set_Slot_Name(USER_SLOT_BASE + 50 + i, names[i]);

    const auto memberSlot = [](const char* name) { return Code_Variable_Find_Slot_From_Name(nullptr, name); };
    // Reads a member the way compiled code does, by slot number and with no index, bypassing the
    // built-ins that take a name.
    const auto compiledGet = [&](const QFRValue& holder, const char* name) {
        QFRValue value;
        QFTWS_Variable_GetValue(holder, memberSlot(name), ARRAY_INDEX_NO_INDEX, &value, false, false);
        return value;
    };
    // Builds a one-member text such as {"score":10} and decodes it. The value is cut to an int, so
    // only whole numbers survive the trip.
    const auto parsed = [](const char* name, double value) {
        QFRValue text = S(std::string("{\"") + name + "\":" + std::to_string(int(value)) + "}");
        QFRValue result;
        F_JsonDecodeExt(result, nullptr, nullptr, 1, &text);
        return result;
    };

    // The enumerators' numbers matter, as they're added to the value below.
    enum Source { Json, StructSet, StructSetPre, CompiledSet };
    struct Case {
        Source source;
        const char* what;
    };
    const Case cases[] = {
        {Json, "json_parse"},
        {StructSet, "variable_struct_set"},
        {StructSetPre, "variable_struct_set_pre"},
        {CompiledSet, "compiled member write"},
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            const char* name = names[i];
            // Gives each pairing of writer and name a number of its own: "x" written by compiled
            // code is 10 * 3 + 3 = 33. A value read from another member or left in a global
            // built-in can't pass for the right one.
            const double value = 10.0 * (i + 1) + double(c.source);
            SCOPED_TRACE(std::string(c.what) + " " + name);
            QFRValue s;
            if (c.source == Json) {
                s = parsed(name, value);
                ASSERT_EQ(s.Kind(), VALUE_OBJECT);
            } else {
                s = QFRValue(NewStruct());
                if (c.source == StructSet) Call("variable_struct_set", {s, S(name), R(value)});
                if (c.source == StructSetPre) Call("variable_struct_set_pre", {s, S(name), R(value)});
                if (c.source == CompiledSet) {
                    QFRValue v(value);
                    QFTWS_Variable_SetValue(s, memberSlot(name), ARRAY_INDEX_NO_INDEX, &v);
                }
            }
            // However the member was written, every reader must find it: by name, by linked slot
            // and by hash.
            EXPECT_EQ(Call("variable_struct_get", {s, S(name)}).val, value);
            EXPECT_EQ(Call("variable_struct_exists", {s, S(name)}).val, 1);
            EXPECT_EQ(compiledGet(s, name).val, value);
            const QFRValue hash = Call("variable_get_hash", {S(name)});
            // The hash of a linked name is its member slot, not the number of the built-in
            // variable that shares the name.
            EXPECT_EQ(hash.val, memberSlot(name));
            EXPECT_EQ(Call("struct_get_from_hash", {s, hash}).val, value);
            // Exactly one entry, so no writer has created a second member under the same name.
            EXPECT_EQ(TextsOf(Call("variable_struct_get_names", {s})), std::vector<std::string>{name});
            // Returns the old value and stores value + 1, which the compiled read on the next line
            // must then see.
            EXPECT_EQ(Call("variable_struct_set_post", {s, S(name), R(value + 1)}).val, value);
            EXPECT_EQ(compiledGet(s, name).val, value + 1);
            Call("variable_struct_remove", {s, S(name)});
            EXPECT_EQ(Call("variable_struct_exists", {s, S(name)}).val, 0);
            // After the removal a compiled read raises an error. It must not fall back to the
            // built-in variable of that name.
            const std::string gone = errors.During([&] { compiledGet(s, name); });
            EXPECT_NE(gone.find(std::string("Unable to get variable ") + name), std::string::npos) << gone;
        }
    }

    // An instance keeps its built-ins: "x" moves the instance, and none of the names
    // lands in the instance's member of the same name.
    CInstance* inst = new CInstance(0.0f, 0.0f, 100123, -1, false);
    // Passed as its base class, so that the value holds the instance as an object, just as it
    // would hold a struct.
    const QFRValue target(static_cast<QFObjectBase*>(inst));
    for (int i = 0; i < 4; ++i) {
        const char* name = names[i];
        SCOPED_TRACE(std::string("instance ") + name);
        // The values are 7, 8, 9 and 10 in the order of the names, so "x" gets 9.
        const double value = 7.0 + i;
        Call("variable_instance_set", {target, S(name), R(value)});
        EXPECT_EQ(Call("variable_instance_get", {target, S(name)}).val, value);
        EXPECT_EQ(Call("variable_instance_exists", {target, S(name)}).val, 1);
        // By the name's hash too, though the hash is the id a struct's member takes.
        const QFRValue hash = Call("variable_get_hash", {S(name)});
        EXPECT_EQ(Call("struct_get_from_hash", {target, hash}).val, value);
        EXPECT_EQ(Call("struct_exists_from_hash", {target, hash}).val, 1);
        // Writes value + 1 through the hash, reads it back by name, then restores the value so
        // that the final check on the position has a known number.
        Call("struct_set_from_hash", {target, hash, R(value + 1)});
        EXPECT_EQ(Call("variable_instance_get", {target, S(name)}).val, value + 1);
        Call("variable_instance_set", {target, S(name), R(value)});
        // The member slot of the same name must still be empty, so the compiled read fails even
        // though the built-in has just been written.
        const std::string member = errors.During([&] { compiledGet(target, name); });
        EXPECT_NE(member.find(std::string("Unable to get variable ") + name), std::string::npos) << member;
    }
    // The position followed the built-in: x went to 9, to 10 through the hash, and back to 9.
    EXPECT_EQ(inst->i_x, 9.0f);
}

}  // namespace
