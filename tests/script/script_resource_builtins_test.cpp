// The script resource built-ins: script_exists and script_get_name over scripts,
// methods and built-in ids, and script_execute and script_execute_ext calling scripts
// and built-ins with arguments from the call or from a slice of an array.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "builtins/script_resource_builtins.h"
#include "core/object_base.h"
#include "core/qf_value.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/extension_function_hooks.h"
#include "script/function_method.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

using BuiltIn = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);

// The arguments the last call saw, and the constructor flag during it.
std::vector<double> g_args;
// Minus one means that no callee has run: Count and Sum overwrite it with the flag as they see it,
// which the tests leave at 0 and expect to be 1 under script_execute.
int32_t g_flagDuring = -1;

// The callee with a built-in's signature, where the arguments are one contiguous array. The result
// is 100 plus the argument count, so 102 shows both that this function ran and that it got two
// arguments.
void Count(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_args.clear();
    for (int i = 0; i < argc; ++i) g_args.push_back(REAL_RValue(&args[i]));
    g_flagDuring = g_QFCConstructorCalledFromNew;
    SetReal(&result, 100.0 + argc);
}

// The callee with a compiled script's signature: the arguments come as an array of pointers, and
// the result is filled in place and returned by reference. Without arguments the sum is 0.
QFRValue& Sum(CInstance*, CInstance*, QFRValue& result, int argc, QFRValue** args)
{
    g_args.clear();
    double sum = 0;
    for (int i = 0; i < argc; ++i) {
        g_args.push_back(REAL_RValue(args[i]));
        sum += REAL_RValue(args[i]);
    }
    g_flagDuring = g_QFCConstructorCalledFromNew;
    result = sum;
    return result;
}

QFRValue& Nothing(CInstance*, CInstance*, QFRValue& result, int, QFRValue**) { return result; }

// A built-in whose script error unwinds out of it, as QFError's does.
void Fail(RValue&, CInstance*, CInstance*, int, RValue*) { throw std::runtime_error("fail"); }

// A script chunk: one record (name, code id) per script, in index order.
struct ScriptImage {
    ImageWriter image;
    uint32_t chunk = 0;
    // Names and records go into the image first and the chunk last, since the chunk holds the
    // offsets of records that must already be placed. It starts with the script count, followed by
    // one offset for each record.
    explicit ScriptImage(const std::vector<std::pair<const char*, uint32_t>>& scripts)
    {
        std::vector<uint32_t> records;
        for (const auto& [name, id] : scripts) {
            const uint32_t nameAt = image.Text(name);
            records.push_back(image.U32(nameAt));
            image.U32(id);
        }
        chunk = image.U32(uint32_t(records.size()));
        for (uint32_t at : records) image.U32(at);
    }
    bool Load() { return Script_Load(image.At(chunk), image.Size() - chunk, image.Data(), image.Size()); }
};

class ScriptResourceBuiltins : public ::testing::Test {
protected:
    OutputCapture output;
    CodeStateScope state;
    // The position in this table is the code id used by the records below: id 0 is Sum and id 1 is
    // Nothing. Reordering the entries would bind the scripts to the wrong functions.
    CompiledTable table{{CodeEntry("tws_Script_sum", Sum), CodeEntry("tws_Script_nothing", Nothing)}};
    ScriptImage scripts{{{"tws_Script_sum", 0}, {"tws_Script_nothing", 1}}};
    int32_t builtin = -1;                         // id of "count"
    RValue result;

    void SetUp() override
    {
        MakeGlobalRoot();
        // Function_Add puts its row at the current end of the function table, so the count has to
        // be read before the call to give the new row's id.
        builtin = the_numb;
        Function_Add("count", Count, -1, false);
        ASSERT_TRUE(scripts.Load());
        for (int i : {0, 1}) ASSERT_TRUE(Script_Data(i)->Compile());
        SetUndefined(&result);
        g_QFCConstructorCalledFromNew = 0;
    }
    void TearDown() override
    {
        FREE_RValue(&result);
        Script_Free();
        FINALIZE_Code_Function();
        FREE_RValue(&Code_Error_String);
        FreeEveryObject();
    }
    // Resets the shared result to undefined and runs the built-in without self or other. The
    // returned reference is to that one member, so the next Call overwrites it; a value needed
    // longer has to be copied out, as the method in the extension test is.
    RValue& Call(BuiltIn f, std::vector<RValue> args)
    {
        FREE_RValue(&result);
        SetUndefined(&result);
        f(result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    }
    static RValue Num(double d)
    {
        RValue v;
        SetReal(&v, d);
        return v;
    }
    // [1, 2, 3], rooted for the test's life.
    RValue Items()
    {
        // The array is built on the first call and every later call returns the same one, so cases
        // that use it share its three items.
        if (m_items.kind != VALUE_ARRAY) {
            MakeArrayValue(&m_items, nullptr);
            for (int i = 0; i < 3; ++i) {
                RValue v = Num(i + 1);
                SET_RValue_Array(&m_items, &v, nullptr, i);
            }
        }
        return m_items;
    }
    RValue m_items{};
};

TEST_F(ScriptResourceBuiltins, ExistsAndNamesOfScriptsAndBuiltins)
{
    struct Case {
        double id;
        double exists;
        const char* name;
    };
    // Script ids are 100000 plus the index: with two scripts 100001 is the last and 100002 is one
    // too far. 99999 falls below that base and counts as a built-in id without a row, hence the
    // different text. A null name skips the name check.
    const Case cases[] = {
        {100000, 1, "sum"}, {100001, 1, "nothing"}, {0, 1, nullptr},   // a plain index also names a script
        {100002, 0, "<undefined>"}, {-1, 0, "<undefined>"}, {99999, 0, "<unknown>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(REAL_RValue(&Call(F_ScriptExists, {Num(c.id)})), c.exists);
        if (c.name != nullptr) {
            EXPECT_EQ(std::string(RValueText(Call(F_ScriptGetName, {Num(c.id)}))), c.name);
        }
    }
    EXPECT_EQ(std::string(RValueText(Call(F_ScriptGetName, {Num(builtin)}))), "count");
    // A method is named after the script it calls.
    RValue method;
    SetUndefined(&method);
    QFSetScriptRef(&method, reinterpret_cast<CScriptRef::PFUNC_COMPILED>(Sum), nullptr);
    EXPECT_EQ(std::string(RValueText(Call(F_ScriptGetName, {method}))), "tws_Script_sum");
    // Only the function pointer was given to the method, so its name was found from that pointer.
    // It keeps the full name, while script_get_name on a script id drops the prefix.
    EXPECT_EQ(static_cast<CScriptRef*>(method.pObj)->m_name, "tws_Script_sum") << "the method keeps the name";
    EXPECT_EQ(REAL_RValue(&Call(F_ScriptExecute, {method, Num(4), Num(5)})), 9.0);
}

TEST_F(ScriptResourceBuiltins, AnExtensionFunctionsMethodIsNamedAfterIt)
{
    const ExtensionFunctionHooks saved = g_ExtensionFunctionHooks;
    // The hook answers for 2 alone, so the test passes only if 500002 reaches it with 500000 taken
    // off.
    g_ExtensionFunctionHooks.nameOf = [](int id) -> const char* { return id == 2 ? "ext_two" : nullptr; };
    RValue undefined;
    SetUndefined(&undefined);
    RValue method = Call(F_Method, {undefined, Num(500002)});
    // The hooks are put back before the name is asked for, so the name has to be stored in the
    // method when it is made.
    g_ExtensionFunctionHooks = saved;
    ASSERT_EQ(method.Kind(), VALUE_OBJECT);
    EXPECT_EQ(std::string(RValueText(Call(F_ScriptGetName, {method}))), "ext_two");
}

TEST_F(ScriptResourceBuiltins, ExecutePassesTheRestOfTheArgumentsAndKeepsTheFlagOnlyForTheCall)
{
    struct Case {
        std::vector<RValue> args;
        double result;
        std::vector<double> seen;
    };
    const Case cases[] = {
        {{Num(100000), Num(1), Num(2), Num(3)}, 6, {1, 2, 3}},
        {{Num(100000)}, 0, {}},
        {{Num(builtin), Num(7), Num(8)}, 102, {7, 8}},
        {{Num(builtin)}, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        g_flagDuring = -1;
        EXPECT_EQ(REAL_RValue(&Call(F_ScriptExecute, c.args)), c.result);
        EXPECT_EQ(g_args, c.seen);
        EXPECT_EQ(g_flagDuring, 1);
        EXPECT_EQ(g_QFCConstructorCalledFromNew, 0);
    }
    // A script that returns nothing leaves the result undefined.
    SetReal(&result, 5.0);
    RValue args[1] = {Num(100001)};
    // Called directly, because Call would set the result to undefined itself and hide whether the
    // built-in replaces the old 5.
    F_ScriptExecute(result, nullptr, nullptr, 1, args);
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
    ErrorCapture errors;
    // A negative id is no built-in: it is a missing script too.
    for (double id : {100009.0, -1.0, -100000.0}) {
        SCOPED_TRACE(id);
        EXPECT_NE(errors.During([&] { Call(F_ScriptExecute, {Num(id)}); }).find("Trying to execute non-existing script."),
                  std::string::npos);
        EXPECT_NE(errors.During([&] { Call(F_ScriptExecuteExt, {Num(id), Items()}); })
                      .find("Trying to execute non-existing script."),
                  std::string::npos);
    }
    EXPECT_EQ(g_QFCConstructorCalledFromNew, 0) << "the flag outlived a missing script";
}

TEST_F(ScriptResourceBuiltins, ABuiltInThatThrowsUnderExecuteLeavesItsCallerTheRunningOne)
{
    const int32_t failing = the_numb;
    Function_Add("fail", Fail, -1, false);
    RFunction* caller = &the_functions[builtin];
    // A caller other than null makes the restored value distinguishable from one that was merely
    // cleared.
    g_pFunction = caller;
    EXPECT_THROW(Call(F_ScriptExecute, {Num(failing)}), std::runtime_error);
    EXPECT_EQ(g_pFunction, caller);
    EXPECT_EQ(g_QFCConstructorCalledFromNew, 0) << "the flag outlived a call that threw";
    g_pFunction = nullptr;
}

TEST_F(ScriptResourceBuiltins, ExecuteExtPassesASliceOfTheArray)
{
    struct Case {
        const char* what;
        std::vector<RValue> rest;                 // after the id
        std::vector<double> seen;
        const char* error;                        // null: none
    };
    // An offset from 0 up to the length of 3 is accepted, and the count is cut to what remains:
    // offset 1 with count 9 leaves items 2 and 3. A count below one still makes the call, with no
    // arguments.
    const Case cases[] = {
        {"whole array", {Items()}, {1, 2, 3}, nullptr},
        {"from an offset", {Items(), Num(1)}, {2, 3}, nullptr},
        {"offset and count", {Items(), Num(1), Num(1)}, {2}, nullptr},
        {"count beyond the rest", {Items(), Num(1), Num(9)}, {2, 3}, nullptr},
        {"count below one", {Items(), Num(0), Num(-2)}, {}, nullptr},
        {"offset at the end", {Items(), Num(3)}, {}, nullptr},
        {"no array", {}, {}, nullptr},
        {"offset past the end", {Items(), Num(4)}, {}, "array base offset 4 is out of range 0..3"},
        {"negative offset", {Items(), Num(-1)}, {}, "array base offset -1 is out of range 0..3"},
        // The offset is checked first, against a length of 0.
        {"not an array", {Num(5)}, {}, "script_execute_ext : argument 2 is not an array"},
        {"not an array with an offset", {Num(5), Num(1)}, {}, "array base offset 1 is out of range 0..0"},
    };
    for (int32_t id : {100000, builtin}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (id == builtin ? " (built-in)" : " (script)"));
            std::vector<RValue> args{Num(id)};
            args.insert(args.end(), c.rest.begin(), c.rest.end());
            // The callee clears the list before filling it, so a remaining -1 means that nothing
            // was called, while an empty list means a call without arguments.
            g_args = {-1};
            ErrorCapture errors;
            const std::string report = errors.During([&] { Call(F_ScriptExecuteExt, args); });
            if (c.error != nullptr) {
                EXPECT_NE(report.find(c.error), std::string::npos) << report;
                EXPECT_EQ(g_args, std::vector<double>{-1});   // nothing called
                continue;
            }
            EXPECT_TRUE(report.empty()) << report;
            EXPECT_EQ(g_args, c.seen);
        }
    }
    // The callee's arguments are copies: the array is unchanged.
    const RValue items = Items();
    EXPECT_EQ(items.pArray->length, 3);
    EXPECT_EQ(items.pArray->m_Array[2].val, 3.0);
}

}  // namespace
