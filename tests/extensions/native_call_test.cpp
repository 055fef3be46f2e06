// external_define, external_call and external_free over the sample module: every call
// form reaches the function with its arguments in order, texts come back as the
// runner's own strings, and definitions and calls that cannot work are refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "extensions/extension_support.h"
#include "platform/dynamic_libraries.h"
#include "runner/command_line.h"
#include "support/suite_paths.h"

namespace {

using Args = std::vector<QFRValue>;

// external_define's arguments: library, symbol, call type, result type, count, types.
Args Definition(const char* library, const char* symbol, int result, const std::vector<int>& types)
{
    Args args{S(library), S(symbol), R(0), R(result), R(double(types.size()))};
    for (int t : types) args.push_back(R(t));
    return args;
}

class NativeCalls : public ExtensionTest {
protected:
    int Define(const char* symbol, int result, const std::vector<int>& types, const char* library = kLibraryFile)
    {
        std::string report;
        const QFRValue id = CallReporting("external_define", Definition(library, symbol, result, types), &report);
        EXPECT_EQ(report, "") << symbol;
        return int(id.val);
    }
    QFRValue CallId(int id, Args args)
    {
        args.insert(args.begin(), R(id));
        return Call("external_call", args);
    }
};

TEST_F(NativeCalls, EveryFormPassesItsArgumentsInOrder)
{
    std::vector<double> sixteen;
    for (int i = 1; i <= 16; ++i) sixteen.push_back(i * 0.5);
    Args sixteenArgs;
    double weighted = 0;
    for (int i = 0; i < 16; ++i) {
        sixteenArgs.push_back(R(sixteen[size_t(i)]));
        weighted += (i + 1) * sixteen[size_t(i)];
    }
    struct Case {
        const char* symbol;
        int result;                               // 0 real, 1 string
        std::vector<int> types;
        Args args;
        double real;                              // expected for a real result
        const char* text;                         // expected for a string result
    };
    const std::vector<Case> cases = {
        {"ext_zero", 0, {}, {}, 42, nullptr},
        {"ext_neg", 0, {0}, {R(2.5)}, -2.5, nullptr},
        {"ext_add2", 0, {0, 0}, {R(1), R(2)}, 21, nullptr},
        {"ext_strlen", 0, {1}, {S("hello")}, 5, nullptr},
        {"ext_concat", 1, {1, 0, 1}, {S("ab"), R(7), S("cd")}, 0, "ab|7|cd"},
        {"ext_mix4", 0, {0, 1, 0, 1}, {R(1), S("xyz"), R(2), S("pq")}, 1 + 30 + 200 + 2000, nullptr},
        {"ext_upper", 1, {1}, {S("mixed Case")}, 0, "MIXED CASE"},
        {"ext_null_text", 1, {}, {}, 0, ""},
        {"ext_sum5", 0, {0, 0, 0, 0, 0}, {R(1), R(1), R(1), R(1), R(2)}, 1 + 2 + 3 + 4 + 10, nullptr},
        {"ext_sum16", 0, std::vector<int>(16, 0), sixteenArgs, weighted, nullptr},
        {"ext_text6", 1, std::vector<int>(6, 0), {R(1), R(2), R(3), R(4), R(5), R(6.5)}, 0, "1,2,3,4,5,6.5"},
        // Values that are no text reach a text argument as null, numbers of any kind as reals.
        {"ext_strlen", 0, {1}, {R(3)}, -1, nullptr},
        {"ext_neg", 0, {0}, {V(Bool(true))}, -1, nullptr},
        {"ext_neg", 0, {0}, {V(Int64(7))}, -7, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        const int id = Define(c.symbol, c.result, c.types);
        ASSERT_GE(id, 0);
        const QFRValue got = CallId(id, c.args);
        if (c.text != nullptr) {
            EXPECT_EQ(TextOf(got), c.text);
        } else {
            ASSERT_EQ(got.Kind(), VALUE_REAL);
            EXPECT_DOUBLE_EQ(got.val, c.real);
        }
    }
}

TEST_F(NativeCalls, TextResultsAreTheRunnersOwnCopies)
{
    const int upper = Define("ext_upper", 1, {1});
    const QFRValue first = CallId(upper, {S("one")});
    const QFRValue second = CallId(upper, {S("two")});       // the module reuses its buffer
    EXPECT_EQ(TextOf(first), "ONE");
    EXPECT_EQ(TextOf(second), "TWO");
}

TEST_F(NativeCalls, DefinitionErrors)
{
    struct Case {
        Args args;
        const char* report;
    };
    const std::vector<Case> cases = {
        {{S(kLibraryFile), S("ext_add2"), R(0), R(0), R(2), R(0)}, "Wrong number of arguments to external_define()"},
        {{S(kLibraryFile), S("ext_add2"), R(0), R(0)}, "Wrong number of arguments to external_define()"},
        {Definition(kLibraryFile, "ext_sum16", 0, std::vector<int>(17, 0)), "DLL functions can have at most 16 arguments"},
        {Definition(kLibraryFile, "ext_sum5", 0, {0, 0, 1, 0, 0}),
         "DLL functions with more than 4 arguments cannot have string arguments"},
        {Definition(kLibraryFile, "no_such_symbol", 0, {0}), "Error defining an external function."},
        {Definition("no_such_library.so", "ext_zero", 0, {}), "Error defining an external function."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        std::string report;
        CallReporting("external_define", c.args, &report);
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
        // When errors let the game go on, the result is -1.
        QFRValue id;
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { id = Call("external_define", c.args); }));
        EXPECT_EQ(id.val, -1.0);
    }
}

// What an extension package declares reaches the table without external_define's own
// checks: the table refuses what no call form could pass, and says why.
TEST_F(NativeCalls, TableRefusesArgumentListsNoCallCanPass)
{
    // A name of its own (found as libtwsample.so) keeps the entries apart from other
    // tests' definitions, which a redefinition would reuse unchecked.
    char path[1024];
    void* module = DLL_TryLoadModule("twsample.refused", path, sizeof path);
    ASSERT_NE(module, nullptr);
    int32_t reals[DLL_MAX_ARGUMENTS + 1];
    std::fill(std::begin(reals), std::end(reals), int32_t(DLL_TYPE_REAL));
    int32_t withText[DLL_MAX_ARGUMENTS + 1];
    std::copy(std::begin(reals), std::end(reals), withText);
    withText[2] = DLL_TYPE_STRING;
    struct Case {
        const char* symbol;
        int count;
        const int32_t* types;
        const char* report;
    };
    const Case cases[] = {
        {"ext_sum16", 17, reals, "ERROR :: Extension function ext_sum16 has too many parameters (limit 16) - has 17\n"},
        {"ext_sum5", 5, withText,
         "ERROR :: Extension function ext_sum5 has more than 4 parameters and they are not all numbers\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        OutputCapture::Clear();
        EXPECT_EQ(DLL_Define(module, path, c.symbol, DLL_CALL_PLAIN, c.count, c.types, DLL_TYPE_REAL), -1);
        EXPECT_NE(OutputCapture::Text().find(c.report), std::string::npos) << OutputCapture::Text();
    }
    // Four arguments may carry texts; sixteen reals are accepted.
    EXPECT_GE(DLL_Define(module, path, "ext_mix4", DLL_CALL_PLAIN, 4, withText, DLL_TYPE_REAL), 0);
    EXPECT_GE(DLL_Define(module, path, "ext_sum16", DLL_CALL_PLAIN, 16, reals, DLL_TYPE_REAL), 0);
}

TEST_F(NativeCalls, MissingSymbolsAndLibrariesAreReported)
{
    OutputCapture::Clear();
    ErrorCapture::Suppressed([] { Call("external_define", Definition(kLibraryFile, "no_such_symbol", 0, {0, 1})); });
    const std::string path = std::string(TW_EXTENSION_LIBRARY_DIR) + "/" + kLibraryFile;
    EXPECT_NE(OutputCapture::Text().find("Could not find function \"no_such_symbol\" in \"" + path +
                                         "\" with argument types [0, 1].\n"),
              std::string::npos)
        << OutputCapture::Text();
    OutputCapture::Clear();
    ErrorCapture::Suppressed([] { Call("external_define", Definition("no_such_library.so", "ext_zero", 0, {})); });
    EXPECT_NE(OutputCapture::Text().find("dlopen("), std::string::npos);
    EXPECT_NE(OutputCapture::Text().find("no_such_library.so) failed with error: \""), std::string::npos)
        << OutputCapture::Text();
}

TEST_F(NativeCalls, ArgumentCountMismatchCallsNothing)
{
    const int add = Define("ext_add2", 0, {0, 0});
    for (const Args& args : {Args{}, Args{R(1)}, Args{R(1), R(2), R(3)}}) {
        const QFRValue got = CallId(add, args);
        ASSERT_EQ(got.Kind(), VALUE_REAL);
        EXPECT_EQ(got.val, 0.0);
    }
    EXPECT_EQ(Call("external_call", {R(-1)}).val, -1.0);
    EXPECT_EQ(CallId(1 << 20, {}).val, 0.0);                // no such index
}

TEST_F(NativeCalls, SameDefinitionGivesSameIndexAndNamePatternsFindTheModule)
{
    const int a = Define("ext_add2", 0, {0, 0});
    EXPECT_EQ(Define("ext_add2", 0, {0, 0}), a);
    // "twsample.dylib" is not there: cut at its last "." it is tried as "twsample.so",
    // then as "libtwsample.so". The definition is kept under the name's own path, so it
    // is an entry of its own, and freeing that name frees only it.
    std::vector<int> ids;
    for (const char* name : {"twsample.dylib", "twsample.dll"}) {
        SCOPED_TRACE(name);
        const int id = Define("ext_add2", 0, {0, 0}, name);
        EXPECT_NE(id, a);
        char path[1024];
        EXPECT_STREQ(DLL_GetFunc(id)->path, DLL_GetFullPath(name, path, sizeof path));
        EXPECT_EQ(CallId(id, {R(3), R(4)}).val, 43.0);
        EXPECT_EQ(Define("ext_add2", 0, {0, 0}, name), id);
        ids.push_back(id);
    }
    Call("external_free", {S("twsample.dylib")});
    EXPECT_EQ(DLL_GetFunc(ids[0])->module, nullptr);
    EXPECT_NE(DLL_GetFunc(ids[1])->module, nullptr);
    EXPECT_NE(DLL_GetFunc(a)->module, nullptr);
    EXPECT_EQ(CallId(a, {R(3), R(4)}).val, 43.0);
    // A symbol missing from a module found through a pattern is named with the name's path.
    OutputCapture::Clear();
    ErrorCapture::Suppressed([] { Call("external_define", Definition("twsample.dylib", "no_such_symbol", 0, {})); });
    char path[1024];
    EXPECT_NE(OutputCapture::Text().find("Could not find function \"no_such_symbol\" in \"" +
                                         std::string(DLL_GetFullPath("twsample.dylib", path, sizeof path)) + "\""),
              std::string::npos)
        << OutputCapture::Text();
}

TEST_F(NativeCalls, FreedModulesAnswerZero)
{
    const int add = Define("ext_add2", 0, {0, 0});
    ASSERT_EQ(CallId(add, {R(1), R(1)}).val, 11.0);
    Call("external_free", {S(kLibraryFile)});
    EXPECT_EQ(DLL_GetFunc(add)->module, nullptr);
    const QFRValue after = CallId(add, {R(1), R(1)});
    ASSERT_EQ(after.Kind(), VALUE_REAL);
    EXPECT_EQ(after.val, 0.0);
    // Defining again loads the module again.
    const int again = Define("ext_add2", 0, {0, 0});
    EXPECT_EQ(CallId(again, {R(1), R(2)}).val, 21.0);
}

TEST_F(NativeCalls, QuitFreesEveryModule)
{
    const int add = Define("ext_add2", 0, {0, 0});
    const int zero = Define("ext_zero", 0, {});
    ASSERT_EQ(CallId(zero, {}).val, 42.0);
    FINALIZATION_Support_DLL();
    for (int id : {add, zero}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(DLL_GetFunc(id)->module, nullptr);
    }
    const QFRValue after = CallId(zero, {});
    ASSERT_EQ(after.Kind(), VALUE_REAL);
    EXPECT_EQ(after.val, 0.0);
}

TEST_F(NativeCalls, BuiltinConventionGetsTheValuesUnconverted)
{
    // Declared with one real argument, but found by its decorated name: it is given
    // whatever the script passes.
    const int id = Define("ext_builtin", 0, {0});
    ASSERT_GE(id, 0);
    EXPECT_EQ(DLL_GetFunc(id)->callType, DLL_CALL_BUILTIN);
    EXPECT_EQ(CallId(id, {R(1), R(2), S("x")}).val, 3003.0);
}

TEST_F(NativeCalls, AskingForTheBuiltinConventionDoesNotForceIt)
{
    // A plain symbol defined with call type 2 is still called with reals.
    Args args = Definition(kLibraryFile, "ext_add2", 0, {0, 0});
    args[2] = R(2);
    const QFRValue id = Call("external_define", args);
    ASSERT_GE(id.val, 0.0);
    EXPECT_NE(DLL_GetFunc(int(id.val))->callType, DLL_CALL_BUILTIN);
    EXPECT_EQ(CallId(int(id.val), {R(1), R(2)}).val, 21.0);
}

TEST_F(NativeCalls, ExtDisabledCallsOnlyTheBuiltinConvention)
{
    const int add = Define("ext_add2", 0, {0, 0});
    const int builtin = Define("ext_builtin", 0, {});
    g_bExtensionsEnabled = false;
    const double plain = CallId(add, {R(1), R(2)}).val;
    const double routine = CallId(builtin, {R(5)}).val;
    g_bExtensionsEnabled = true;
    EXPECT_EQ(plain, 0.0);
    EXPECT_EQ(routine, 1005.0);
}

TEST_F(NativeCalls, RegisterCallbacksHandsOverTheMapEntries)
{
    const int make = Define("ext_callback_map", 0, {});
    Define("ext_RegisterCallbacks", 0, {});
    const int map = int(CallId(make, {}).val);
    ASSERT_GE(map, 0);
    CDS_Map* made = GetDsMap(map);
    ASSERT_NE(made, nullptr);
    RValue key;
    SetUndefined(&key);
    QFSetString(&key, "k");
    ASSERT_NE(made->Find(&key), nullptr);
    FREE_RValue(&key);
    DestroyDsMap(map, true);
}

TEST_F(NativeCalls, PreGraphicsInitialiserTakesTheFirstExistingFile)
{
    const int get = Define("ext_pregraphics", 1, {});
    OutputCapture::Clear();
    DLL_CallInitFunctionMulti("missing.so||libtwsample.so|other.so", "PreGraphicsInitialisation", "the arg");
    EXPECT_EQ(TextOf(CallId(get, {})), "the arg");
    DLL_CallInitFunctionMulti("missing.so|gone.so", "PreGraphicsInitialisation", "x");
    EXPECT_NE(OutputCapture::Text().find("Failed to initialized extension, tried files: missing.so|gone.so.\n"),
              std::string::npos);
    EXPECT_EQ(TextOf(CallId(get, {})), "the arg");
}

}  // namespace
