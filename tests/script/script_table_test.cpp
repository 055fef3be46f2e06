// Tests of the script table: loading the script chunk (and refusing damaged ones), the
// lookups by name, id, code index and compiled function, preparation with the global
// scripts, and Script_Perform's calls of built-ins and scripts.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/gc.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue_array.h"
#include "runner/game_load.h"
#include "runner/room_main.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/js_functions.h"
#include "script/script_arguments.h"
#include "script/script_main.h"
#include "script/stack_trace.h"
#include "script/variable_main.h"
#include "script/vm_buffer.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

using ::testing::HasSubstr;

namespace {

constexpr uint32_t kMissing = 0xFFFFFFFFu;   // a script slot with offset 0

// A script chunk over an image: one record (name, code id) per script, in index order.
struct ScriptTableImage {
    ImageWriter image;
    uint32_t chunk = 0;
    // Offsets of the records in the image, kept so that a test can patch one: the name offset lies
    // at the record itself and the code id four bytes on. A missing script has 0 here and no
    // record.
    std::vector<uint32_t> records;

    explicit ScriptTableImage(const std::vector<std::pair<const char*, uint32_t>>& scripts)
    {
        for (const auto& [name, id] : scripts) {
            if (id == kMissing) {
                records.push_back(0);
                continue;
            }
            const uint32_t nameAt = name != nullptr ? image.Text(name) : 0;
            records.push_back(image.U32(nameAt));
            image.U32(id);
        }
        // The count sits at the chunk itself and the offset of script i at chunk + 4 + 4 * i, so
        // two scripts make a chunk of 12 bytes.
        chunk = image.U32(uint32_t(records.size()));
        for (uint32_t at : records) image.U32(at);
    }
    uint32_t ChunkLength() { return image.Size() - chunk; }
    bool Load() { return Script_Load(image.At(chunk), ChunkLength(), image.Data(), image.Size()); }
};

// What the functions below saw.
struct Seen {
    RValue* argument;
    int32_t count;
    RFunction* function;
    const char* frame;
    int32_t line;
    CInstance* self;
    CInstance* other;
    std::vector<QFRValue*> args;
};
std::vector<Seen> g_seen;

// A non-null self whose address is the same on every call, so tests can compare it. It points at
// no real instance, and the functions here just record it without looking inside.
CInstance* FakeSelf()
{
    static int storage;
    return reinterpret_cast<CInstance*>(&storage);
}

// Records the global Argument and g_ArgumentCount instead of its own parameters, since those
// globals and the stack frame are what Script_Perform has to set up for a built-in. The result 11
// tells it apart from Script, which gives 21.
void Builtin(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    const SQFStackTrace* frame = SQFStackTrace::s_pStart;
    g_seen.push_back({Argument, g_ArgumentCount, g_pFunction, frame ? frame->pName : nullptr, frame ? frame->line : 0,
                      self, other, {}});
    SetReal(&result, 11.0);
}

QFRValue& Script(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    // The pointers are copied out of args because the array holding them need not outlive the
    // call.
    g_seen.push_back({Argument, g_ArgumentCount, g_pFunction, nullptr, 0, self, other,
                      std::vector<QFRValue*>(args, args + argc)});
    result = 21.0;
    return result;
}

// Behaves as Script does but has its own address, which lets the lookups by compiled function tell
// two scripts apart.
QFRValue& OtherScript(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    return Script(self, other, result, argc, args);
}

QFRValue& Throwing(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    Argument = nullptr;   // a callee may change them; the caller's come back anyway
    g_ArgumentCount = 99;
    throw 5;
    return result;
}

// Asks for the end of the game and then finishes as an ordinary script, so its own call is still
// recorded and the stop shows only in the global script after it.
QFRValue& EndsTheGame(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    New_Room = -100;
    return Script(self, other, result, argc, args);
}

class ScriptTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_seen.clear();
        FINALIZE_Code_Function();   // the built-ins these tests add take the first indices
    }
    void TearDown() override
    {
        Script_Free();
        FINALIZE_Code_Function();
        FREE_RValue(&Code_Error_String);
        g_pGlobalScripts = nullptr;
        g_numGlobalScripts = 0;
        EXPECT_EQ(m_state.EntriesLeft(), 0);
    }

    OutputCapture m_output;
    CodeStateScope m_state;
};

// ---------------------------------------------------------------- loading and names

TEST_F(ScriptTableTest, LoadingKeepsEveryIndexAndMarksMissingScripts)
{
    // Slot 3 has no record, yet it keeps its number, so tws_Script_c is still index 4. The code id
    // of the second script has its top bit set and has to come back unchanged.
    ScriptTableImage scripts({{"tws_Script_a", 4}, {"tws_Script_b", 0x80000001u}, {"foo", 2}, {nullptr, kMissing},
                         {"tws_Script_c", 3}});
    ASSERT_TRUE(scripts.Load());
    ASSERT_EQ(Script_Number(), 5);

    EXPECT_EQ(Script_Data(3), nullptr);
    EXPECT_FALSE(Script_Exists(3));
    EXPECT_FALSE(Script_Exists(100003));
    EXPECT_TRUE(Script_Exists(100004));
    EXPECT_FALSE(Script_Exists(100005));
    EXPECT_STREQ(Script_Main_names[3], "Missing Func");
    // The placeholder text is stored in the name list of the empty slot, so a plain text
    // comparison would match it; the lookups have to refuse it.
    EXPECT_EQ(Script_Find("Missing Func"), -1);
    EXPECT_EQ(Script_Find_Id("Missing Func"), -1);   // an empty slot names no script

    for (int i : {0, 1, 2, 4}) {
        CScript* script = Script_Data(i);
        ASSERT_NE(script, nullptr) << i;
        EXPECT_STREQ(Script_Name(i), script->s_name) << i;
        EXPECT_NE(Script_Main_names[i], script->s_name) << "the names are copies";
        EXPECT_EQ(Script_Find(script->s_name), i);
    }
    EXPECT_EQ(Script_Data(1)->s_compiledIndex, 0x80000001u);
    EXPECT_EQ(Script_Find("b"), -1);   // full names only

    // The list gives an id for each slot, the missing one included, so an id from it may still
    // fail Script_Exists.
    std::vector<int> ids;
    Script_List(ids);
    EXPECT_EQ(ids, (std::vector<int>{100000, 100001, 100002, 100003, 100004}));

    struct Case {
        int n;
        const char* name;
        const char* shortName;
    };
    // Script_Name takes a plain index, so 100000 is out of range for it. Script_Id_Name takes
    // either form, treats 2 and 100002 alike, and cuts the tws_Script_ prefix where there is one:
    // foo stays foo. An empty slot and an index outside 0..4 give the undefined text in both.
    for (const Case& c : {Case{0, "tws_Script_a", "a"}, Case{100000, "<undefined>", "a"}, Case{2, "foo", "foo"},
                          Case{100002, "<undefined>", "foo"}, Case{3, "<undefined>", "<undefined>"},
                          Case{100003, "<undefined>", "<undefined>"}, Case{-1, "<undefined>", "<undefined>"},
                          Case{5, "<undefined>", "<undefined>"}}) {
        EXPECT_STREQ(Script_Name(c.n), c.name) << c.n;
        EXPECT_STREQ(Script_Id_Name(c.n), c.shortName) << c.n;
    }
}

TEST_F(ScriptTableTest, FindIdTriesTheScriptPrefixAndTheHigherIndexWins)
{
    const std::string longName(2000, 'z');
    ScriptTableImage scripts({{"foo", 0}, {"tws_Script_foo", 1}, {"tws_Script_bar", 2}, {nullptr, kMissing},
                         {"solo", 4}, {longName.c_str(), 5}});
    ASSERT_TRUE(scripts.Load());
    struct Case {
        const char* name;
        int id;
    };
    // foo matches index 0 as written and index 1 with the prefix added, and the higher index gives
    // 100001. bar exists with the prefix alone, solo without it alone, and an empty or null name
    // finds nothing.
    for (const Case& c : {Case{"foo", 100001}, Case{"tws_Script_foo", 100001}, Case{"bar", 100002},
                          Case{"tws_Script_bar", 100002}, Case{"solo", 100004}, Case{longName.c_str(), 100005},
                          Case{"baz", -1}, Case{"", -1}, Case{nullptr, -1}}) {
        EXPECT_EQ(Script_Find_Id(c.name), c.id) << (c.name ? c.name : "(null)");
    }
}

TEST_F(ScriptTableTest, DamagedChunksAreReportedAndLeaveTheTableAsItWas)
{
    // A valid table is in place first, so that each refused chunk can be shown to leave it loaded.
    ScriptTableImage good({{"tws_Script_keep", 0}});
    ASSERT_TRUE(good.Load());

    struct Case {
        const char* what;
        std::function<void(ScriptTableImage&)> damage;
        std::function<uint32_t(ScriptTableImage&)> length;
        const char* report;
    };
    auto whole = [](ScriptTableImage& s) { return s.ChunkLength(); };
    // The chunk is 12 bytes: a count and two offsets, so a count of 5 would need 24. Chunk + 8
    // holds the offset of script 1. A record takes 8 bytes, so one placed 4 bytes before the end
    // of the data is cut in half. The unterminated name is appended as the last bytes of the
    // image, where no zero follows it.
    const std::vector<Case> cases = {
        {"no count", [](ScriptTableImage&) {}, [](ScriptTableImage&) { return 2u; }, "Script chunk of 2 bytes has no script count"},
        {"count larger than the chunk", [](ScriptTableImage& s) { s.image.Patch(s.chunk, 5); }, whole,
         "Script chunk of 12 bytes is shorter than its count of 5 scripts says"},
        {"record past the data", [](ScriptTableImage& s) { s.image.Patch(s.chunk + 8, s.image.Size() + 4); }, whole,
         "Script 1 of the script chunk lies outside the game data"},
        {"record across the end", [](ScriptTableImage& s) { s.image.Patch(s.chunk + 8, s.image.Size() - 4); }, whole,
         "Script 1 of the script chunk lies outside the game data"},
        {"name past the data", [](ScriptTableImage& s) { s.image.Patch(s.records[0], 0x7FFFFFF0u); }, whole,
         "Script 0 of the script chunk lies outside the game data"},
        {"name without terminator",
         [](ScriptTableImage& s) { s.image.Patch(s.records[1], s.image.Bytes("unterminated", 12)); }, whole,
         "Script 1 of the script chunk lies outside the game data"},
    };
    ErrorCapture errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptTableImage bad({{"tws_Script_one", 0}, {"tws_Script_two", 1}});
        c.damage(bad);
        bool loaded = false;
        const std::string report = errors.During([&] {
            loaded = Script_Load(bad.image.At(bad.chunk), c.length(bad), bad.image.Data(), bad.image.Size());
        });
        EXPECT_FALSE(loaded);
        EXPECT_THAT(report, HasSubstr(c.report));
        EXPECT_EQ(Script_Number(), 1);
        EXPECT_EQ(Script_Find("tws_Script_keep"), 0);
        EXPECT_EQ(Script_Find("tws_Script_one"), -1);
    }
}

TEST_F(ScriptTableTest, InitAndFreeEmptyTheTableAndSaySo)
{
    Script_Init();   // no table: nothing to say
    EXPECT_EQ(OutputCapture::Text(), "");

    ScriptTableImage scripts({{"tws_Script_x", 0}, {"tws_Script_y", 1}});
    ASSERT_TRUE(scripts.Load());
    Script_Init();
    EXPECT_EQ(OutputCapture::Text(), "Script_Init called with Script_Main_number 2\n");
    EXPECT_EQ(Script_Number(), 0);
    EXPECT_EQ(Script_Find("tws_Script_x"), -1);
    EXPECT_EQ(Script_Data(0), nullptr);

    ASSERT_TRUE(scripts.Load());
    // The count comes first and the code ids follow: one global script with code id 0.
    uint32_t glob[] = {1, 0};
    ASSERT_TRUE(GLOB_Load(reinterpret_cast<uint8_t*>(glob), sizeof glob, nullptr));
    OutputCapture::Clear();
    Script_Free();
    EXPECT_EQ(OutputCapture::Text(), "Script_Free called with 2 and global 1\n");
    EXPECT_EQ(Script_Number(), 0);
    EXPECT_EQ(g_numGlobalScripts, 0);
    EXPECT_EQ(Script_Find("tws_Script_y"), -1);
}

// ---------------------------------------------------------------- Script_Perform

TEST_F(ScriptTableTest, PerformCallsBuiltinsAndScriptsWithTheirArgumentsAndPutsTheCallersBack)
{
    // SetUp emptied the function table, so alpha, beta and gamma are the ids 0, 1 and 2.
    Function_Add("alpha", Builtin, 2, false);
    Function_Add("beta", Builtin, -1, false);
    Function_Add("gamma", nullptr, 0, false);   // a row with no routine to call
    CompiledTable table({CodeEntry("tws_Script_run", Script), CodeEntry("tws_Script_boom", Throwing)});
    ScriptTableImage scripts({{"tws_Script_run", 0}, {nullptr, kMissing}, {"tws_Script_boom", 1}, {"tws_Script_late", 0}});
    ASSERT_TRUE(scripts.Load());
    for (int i : {0, 2}) ASSERT_TRUE(Script_Data(i)->Compile());   // script 3 is never compiled

    RValue callerArgs[1] = {};
    // The globals get values of their own before the calls, so that restoring them differs from
    // merely clearing them.
    Argument = callerArgs;
    g_ArgumentCount = 1;
    RValue args[2];
    SetReal(&args[0], 1.0);
    SetReal(&args[1], 2.0);

    struct Case {
        int n;
        bool performed;
        double result;     // -1: untouched
    };
    // Numbers below 100000 are built-ins and the rest are scripts. 2 has a row without a routine,
    // 3 lies past the three rows, 100001 is the missing slot, 100003 was not compiled and 100004
    // lies past the four scripts. Each of these returns false and leaves both the result and the
    // globals alone.
    for (const Case& c : {Case{1, true, 11.0}, Case{0, true, 11.0}, Case{2, false, -1}, Case{3, false, -1}, Case{99999, false, -1},
                          Case{-1, false, -1}, Case{100000, true, 21.0}, Case{100001, false, -1},
                          Case{100003, false, -1}, Case{100004, false, -1}}) {
        SCOPED_TRACE(c.n);
        g_seen.clear();
        RValue result;
        SetReal(&result, -1.0);
        EXPECT_EQ(Script_Perform(c.n, FakeSelf(), nullptr, 2, &result, args), c.performed);
        EXPECT_EQ(result.val, c.result);
        EXPECT_EQ(Argument, callerArgs);
        EXPECT_EQ(g_ArgumentCount, 1);
        EXPECT_EQ(g_pFunction, nullptr);
        EXPECT_EQ(SQFStackTrace::s_pStart, nullptr);
        ASSERT_EQ(g_seen.size(), c.performed ? 1u : 0u);
        if (!c.performed) continue;
        const Seen& seen = g_seen[0];
        EXPECT_EQ(seen.argument, args);   // the call's own arguments while it runs
        EXPECT_EQ(seen.count, 2);
        EXPECT_EQ(seen.self, FakeSelf());
        if (c.n < 100000) {
            EXPECT_EQ(seen.function, &the_functions[c.n]);
            EXPECT_STREQ(seen.frame, the_functions[c.n].f_name);
            EXPECT_EQ(seen.line, -1);
        } else {
            ASSERT_EQ(seen.args.size(), 2u);
            // The script gets pointers to the caller's own values, not to copies, so a write
            // through them would reach args.
            EXPECT_EQ(seen.args[0], &args[0]);
            EXPECT_EQ(seen.args[1], &args[1]);
        }
    }

    RValue result{};
    // Throwing sets Argument to null and the count to 99 before it throws, so the checks after
    // this pass only if the old values are put back while the exception unwinds.
    EXPECT_THROW(Script_Perform(100002, nullptr, nullptr, 2, &result, args), int);
    EXPECT_EQ(Argument, callerArgs);
    EXPECT_EQ(g_ArgumentCount, 1);
    // callerArgs is local to this test, so the global must not go on pointing at it.
    Argument = nullptr;
    g_ArgumentCount = 0;
}

TEST_F(ScriptTableTest, PerformWithAnArrayPassesNoMoreThanItsItems)
{
    CompiledTable table({CodeEntry("tws_Script_run", Script)});
    ScriptTableImage scripts({{"tws_Script_run", 0}});
    ASSERT_TRUE(scripts.Load());
    ASSERT_TRUE(Script_Data(0)->Compile());
    RValue items[2];
    SetReal(&items[0], 1.0);
    SetReal(&items[1], 2.0);
    RefDynamicArrayOfRValue array{};
    array.m_Array = items;
    array.length = 2;
    array.m_capacity = 2;
    RValue result{};
    // The count asked for is one limit and the array's length is another: 1 passes one item, and 5
    // passes the two that exist.
    for (int argc : {1, 5}) {
        g_seen.clear();
        EXPECT_TRUE(Script_Perform(100000, nullptr, nullptr, argc, &result, &array));
        ASSERT_EQ(g_seen.size(), 1u);
        EXPECT_EQ(g_seen[0].args.size(), size_t(argc < 2 ? argc : 2)) << argc;
    }
    g_seen.clear();
    // The cast picks the overload that takes an array, since a bare nullptr would fit the RValue
    // pointer as well. A null array still runs the script, with no arguments in spite of the count
    // of 3.
    EXPECT_TRUE(Script_Perform(100000, nullptr, nullptr, 3, &result, static_cast<RefDynamicArrayOfRValue*>(nullptr)));
    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_TRUE(g_seen[0].args.empty());
}

// ---------------------------------------------------------------- compiled lookups

TEST_F(ScriptTableTest, CompiledFunctionLookupIsCachedAndForgottenWithTheTable)
{
    CompiledTable table({CodeEntry("tws_Script_run", Script), CodeEntry("tws_Script_walk", OtherScript)});
    ScriptTableImage first({{"tws_Script_run", 0}, {"tws_Script_walk", 1}});
    ASSERT_TRUE(first.Load());
    for (int i : {0, 1}) ASSERT_TRUE(Script_Data(i)->Compile());
    EXPECT_EQ(Script_FindCallQFC(OtherScript), Script_Data(1));
    EXPECT_EQ(Script_FindCallQFC(OtherScript), Script_Data(1));
    EXPECT_EQ(Script_FindCallQFC(Throwing), nullptr);
    EXPECT_EQ(Script_FindCompileIndex(1), nullptr);   // compiled scripts have no code entry
    EXPECT_EQ(Script_Find_Parent("tws_Script_walk"), nullptr);

    // The same code id 1 now belongs to index 0 of a new table. A cached answer from the first
    // table would point at a script that has been replaced.
    ScriptTableImage second({{"tws_Script_walk", 1}});
    ASSERT_TRUE(second.Load());
    EXPECT_EQ(Script_FindCallQFC(OtherScript), nullptr);   // not compiled yet in the new table
    ASSERT_TRUE(Script_Data(0)->Compile());
    EXPECT_EQ(Script_FindCallQFC(Script), nullptr);
    Script_Init();
    ASSERT_TRUE(second.Load());
    ASSERT_TRUE(Script_Data(0)->Compile());
    EXPECT_EQ(Script_FindCallQFC(OtherScript), Script_Data(0));
}

TEST_F(ScriptTableTest, BytecodeScriptsAreFoundByCodeIndexAndByTheirSharedBlock)
{
    g_fQFC = false;
    g_fCompiledToVM = true;
    g_subFunctionsOption = 1;
    // Three entries: a parent and a nested function in one block, and one alone.
    ImageWriter image;
    // Four words make a block of 16 bytes. Entry 0 starts at byte 0 and entry 1 at byte 8 of it,
    // and this shared block is what makes one the parent of the other.
    const uint32_t block = image.U32(0x04000005u);
    image.U32(0x1D000000u);
    image.U32(0x04000006u);
    image.U32(0x1D000000u);
    const uint32_t single = image.U32(0x1D000000u);
    auto entry = [&](uint32_t code, uint32_t length, uint32_t start) {
        const uint32_t at = image.U32(0);
        image.U32(length);
        image.U32(0);
        // The code's position is stored relative to this field itself, whose offset is the image
        // size at this moment. With the code at 4 and the field at 40 the value is -36; it is
        // negative because the code was written earlier.
        image.I32(int32_t(code) - int32_t(image.Size()));
        image.U32(start);
        return at;
    };
    const uint32_t e0 = entry(block, 16, 0);
    const uint32_t e1 = entry(block, 16, 8);
    const uint32_t e2 = entry(single, 0, 0);
    const uint32_t codeChunk = image.U32(3);
    for (uint32_t at : {e0, e1, e2}) image.U32(at);
    // Script 0, lone, gets code id 2, inner gets 1 and outer gets 0, so a lookup that mixed up
    // script index and code id would return the wrong script.
    const uint32_t names[] = {image.Text("lone"), image.Text("inner"), image.Text("outer")};
    std::vector<uint32_t> records;
    for (uint32_t i = 0; i < 3; ++i) {
        records.push_back(image.U32(names[i]));
        image.U32(2 - i);   // indices in reverse of the code ids
    }
    const uint32_t scriptChunk = image.U32(3);
    for (uint32_t at : records) image.U32(at);

    WadScope wad(image);
    // Both chunks are a count and three offsets, 4 + 3 * 4 = 16 bytes.
    ASSERT_TRUE(Code_Load(image.At(codeChunk), 16, image.Data()));
    ASSERT_TRUE(Script_Load(image.At(scriptChunk), 16, image.Data(), image.Size()));
    MakeGlobalRoot();
    ASSERT_TRUE(Script_Prepare());

    EXPECT_EQ(Script_FindCompileIndex(0), Script_Data(2));
    EXPECT_EQ(Script_FindCompileIndex(1), Script_Data(1));
    EXPECT_EQ(Script_FindCompileIndex(7), nullptr);
    EXPECT_EQ(Script_FindCompileIndex(7), nullptr);
    // inner shares its block with outer, which starts at byte 0, so outer at index 2 is the
    // parent. lone has a block to itself and is its own parent.
    EXPECT_EQ(Script_Find_Parent("inner"), Script_Data(2));
    EXPECT_EQ(Script_Find_Parent("lone"), Script_Data(0));
    EXPECT_EQ(Script_Find_Parent("nothing"), nullptr);

    RValue result;
    SetReal(&result, 8.0);
    EXPECT_TRUE(Script_Perform(100000, nullptr, nullptr, 0, &result, static_cast<RValue*>(nullptr)));
    EXPECT_TRUE(Script_Perform(100002, nullptr, nullptr, 0, &result, static_cast<RValue*>(nullptr)));
    EXPECT_EQ(result.val, 8.0);   // an exit leaves no value entry behind: the result stays
    // The image and the wad scope are locals and are gone before TearDown runs, so what was loaded
    // from them is released here.
    Script_Free();
    FreeEveryObject();
    Code_Variable_Free();
}

// ---------------------------------------------------------------- preparation

class ScriptPrepareTest : public ScriptTableTest {
protected:
    void SetUp() override
    {
        ScriptTableTest::SetUp();
        MakeGlobalRoot();
    }
    void TearDown() override
    {
        // EndsTheGame leaves New_Room set, and a value carried over could stop the global scripts
        // of a later test.
        New_Room = ROOM_NONE;
        ScriptTableTest::TearDown();
        FreeEveryObject();
        Code_Variable_Free();
    }
};

TEST_F(ScriptPrepareTest, CompilesScriptsAndRunsGlobalScriptsUntilTheGameEnds)
{
    CompiledTable table({CodeEntry("tws_Script_run", Script), CodeEntry("tws_GlobalScript_a", Script),
                         CodeEntry("tws_GlobalScript_b", EndsTheGame), CodeEntry("tws_GlobalScript_c", Script)});
    ScriptTableImage scripts({{"tws_Script_run", 0}, {nullptr, kMissing}});
    ASSERT_TRUE(scripts.Load());
    uint32_t glob[] = {3, 1, 2, 3};
    ASSERT_TRUE(GLOB_Load(reinterpret_cast<uint8_t*>(glob), sizeof glob, nullptr));

    ASSERT_TRUE(Script_Prepare());
    EXPECT_EQ(Script_Data(0)->s_pFunc, &table[0]);
    ASSERT_EQ(g_seen.size(), 2u);   // b ended the game: c never ran
    for (const Seen& seen : g_seen) {
        EXPECT_EQ(seen.self, reinterpret_cast<CInstance*>(g_pGlobal));
        EXPECT_EQ(seen.other, reinterpret_cast<CInstance*>(g_pGlobal));
        EXPECT_TRUE(seen.args.empty());
    }
    ASSERT_NE(g_ppGlobalScripts, nullptr);
    EXPECT_EQ(g_ppGlobalScripts[0]->i_pFunc, &table[1]);
    EXPECT_EQ(g_ppGlobalScripts[1]->i_pFunc, &table[2]);
    // The entry for c was not made, since the run stopped after b; the list has a null there, so
    // code that walks it must expect one.
    EXPECT_EQ(g_ppGlobalScripts[2], nullptr);
}

TEST_F(ScriptPrepareTest, MethodValuesHaveOneCompletePrototypeWhoseToStringNamesTheScript)
{
    CompiledTable table({CodeEntry("tws_Script_run", Script)});
    ScriptTableImage scripts({{"tws_Script_run", 0}});
    ASSERT_TRUE(scripts.Load());

    // A method value made before preparation already has the whole prototype.
    CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
    method->m_callCompiled = Script;
    // The test holds the method by a raw pointer that the collector does not see, so it is made a
    // global object to survive DoFullGC.
    AddGlobalObject(method);
    QFObjectBase* proto = method->m_pPrototype;
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto, JS_Standard_Builtin_Function_Prototype);
    EXPECT_EQ(proto->m_kind, OBJECT_KIND_PROTOTYPE);
    EXPECT_STREQ(proto->m_class, "[[Method]]");
    EXPECT_EQ(proto->m_pPrototype, nullptr);
    EXPECT_TRUE(proto->IsExtensible());
    EXPECT_TRUE(IsGlobalObject(proto));
    const RValue* toString = proto->FindValue("toString");
    ASSERT_NE(toString, nullptr);
    EXPECT_EQ(toString->flags, 6u);
    ASSERT_EQ(toString->Kind(), uint32_t(VALUE_OBJECT));
    ASSERT_EQ(toString->pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    QFObjectBase* toStringFunction = toString->pObj;

    ASSERT_TRUE(Script_Prepare());   // keeps the one prototype and its toString
    EXPECT_EQ(JS_Standard_Builtin_Function_Prototype, proto);
    ASSERT_NE(proto->FindValue("toString"), nullptr);
    EXPECT_EQ(proto->FindValue("toString")->pObj, toStringFunction);

    // Called on a method of the compiled script, the way a printed method value is.
    RValue callee = *proto->FindValue("toString");
    RValue text{};
    // The method goes in as self, and toString names it by the script whose compiled function it
    // holds: Script belongs to tws_Script_run.
    EXPECT_EQ(CALL_RValue(reinterpret_cast<CInstance*>(method), nullptr, &text, &callee, 0, nullptr), 0);
    ASSERT_EQ(text.Kind(), uint32_t(VALUE_STRING));
    EXPECT_STREQ(RValueText(text), "function tws_Script_run");
    FREE_RValue(&text);

    DoFullGC();   // kept alive through the global objects
    EXPECT_TRUE(IsLive(toStringFunction));
}

TEST_F(ScriptPrepareTest, ScriptsAndGlobalScriptsWithoutCodeStopThePreparation)
{
    struct Case {
        const char* what;
        bool compiled;                 // the game has compiled code (else: neither kind of code)
        std::vector<std::pair<const char*, uint32_t>> scripts;
        std::vector<uint32_t> glob;    // count first
        const char* report;
    };
    // In the first case code id 9 is outside the table of 2, which stops the preparation with no
    // global script run. In the second the script compiles and the global script with id 1 runs
    // before id 7 fails, so one call is recorded.
    const std::vector<Case> cases = {
        {"script past the compiled table", true, {{"tws_Script_run", 0}, {"tws_Script_lost", 9}}, {0},
         "COMPILATION ERROR in Script: tws_Script_lost\ncode id 9 has no compiled function (the compiled code has 2)"},
        {"global script past the compiled table", true, {{"tws_Script_run", 0}}, {2, 1, 7},
         "Global script 1: code id 7 has no compiled function"},
    };
    ErrorCapture errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_seen.clear();
        CompiledTable table({CodeEntry("tws_Script_run", Script), CodeEntry("tws_GlobalScript_a", Script)});
        ScriptTableImage scripts(c.scripts);
        ASSERT_TRUE(scripts.Load());
        // The case is const and GLOB_Load is given a writable pointer, so it gets a copy, which
        // lives until the end of the iteration and so past Script_Prepare.
        std::vector<uint32_t> glob = c.glob;
        ASSERT_TRUE(GLOB_Load(reinterpret_cast<uint8_t*>(glob.data()), uint32_t(glob.size() * 4), nullptr));
        bool prepared = false;
        const std::string report = errors.During([&] { prepared = Script_Prepare(); });
        EXPECT_FALSE(prepared);
        EXPECT_THAT(report, HasSubstr(c.report));
        EXPECT_EQ(g_seen.size(), c.glob[0] > 0 ? 1u : 0u);
        FREE_RValue(&Code_Error_String);
        Script_Free();
    }
}

TEST_F(ScriptPrepareTest, WithoutAnyCodeScriptsKeepTheirSourceAndCannotBePrepared)
{
    // With neither kind of code, the second word of a script record is the offset of its source
    // text, not a code id.
    g_fQFC = false;
    g_fCompiledToVM = false;
    ImageWriter image;
    const uint32_t name = image.Text("scr_source");
    const uint32_t source = image.Text("return 1;");
    const uint32_t record = image.U32(name);
    image.U32(source);
    const uint32_t chunk = image.U32(1);
    image.U32(record);
    ASSERT_TRUE(Script_Load(image.At(chunk), 8, image.Data(), image.Size()));
    CScript* script = Script_Data(0);
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(script->s_ownsSource);
    EXPECT_STREQ(script->s_pSource, "return 1;");
    EXPECT_NE(script->s_pSource, reinterpret_cast<const char*>(image.At(source)));   // a copy

    ErrorCapture errors;
    bool prepared = false;
    const std::string report = errors.During([&] { prepared = Script_Prepare(); });
    EXPECT_FALSE(prepared);
    EXPECT_THAT(report, HasSubstr("COMPILATION ERROR in Script: scr_source\n"));

    // The image size is the first offset past the data, so the source lies just outside and the
    // whole chunk is refused.
    image.Patch(record + 4, image.Size());   // source offset past the data
    const std::string refused = errors.During([&] {
        EXPECT_FALSE(Script_Load(image.At(chunk), 8, image.Data(), image.Size()));
    });
    EXPECT_THAT(refused, HasSubstr("Script 0 of the script chunk lies outside the game data"));
}

}  // namespace
