// Tests of the meeting of compiled code and runner: taking the link record, the
// global-script chunk, registering the compiled globals, and linking every variable,
// built-in and script reference to its runtime id.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/game_chunk.h"
#include "core/qf_value.h"
#include "runner/game_load.h"
#include "runner/global_variables.h"
#include "script/code_entry.h"
#include "script/code_function.h"
#include "script/llvm_vars.h"
#include "script/script_main.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

QFRValue& Script(CInstance*, CInstance*, QFRValue& result, int, QFRValue**) { return result; }
void Builtin(RValue&, CInstance*, CInstance*, int, RValue*) {}

class CompiledLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FINALIZE_Code_Function();   // the ids below count from an empty function table
        m_globals = g_nGlobalVariables;
        m_instances = g_nInstanceVariables;
    }
    void TearDown() override
    {
        Script_Free();
        FINALIZE_Code_Function();
        Code_Variable_Free();
        g_nGlobalVariables = m_globals;
        g_nInstanceVariables = m_instances;
        g_pGlobalScripts = nullptr;
        g_numGlobalScripts = 0;
    }

    OutputCapture m_output;
    CodeStateScope m_state;
    int m_globals = 0;
    int m_instances = 0;
};

TEST_F(CompiledLinkTest, TheRecordGivesTheTableItsSizeAndTheStackTraceHead)
{
    CompiledTable table({CodeEntry("tws_Script_a", Script), CodeEntry("tws_Object_o_Draw_0", Script)});
    EXPECT_EQ(g_pLLVMVars, &table.Record());
    EXPECT_EQ(g_nQFCode, 2);
    EXPECT_EQ(g_ppQFStackTrace, &SQFStackTrace::s_pStart);
    struct Case {
        int index;
        const SQFCodeEntry* entry;
    };
    for (const Case& c : {Case{0, &table[0]}, Case{1, &table[1]}, Case{2, nullptr}, Case{-1, nullptr}})
        EXPECT_EQ(QFC_CodeEntry(c.index), c.entry) << c.index;
    g_nQFCode = 5;   // never past the record's own table
    EXPECT_EQ(QFC_CodeEntry(3), nullptr);
    g_fQFC = false;
    EXPECT_EQ(QFC_CodeEntry(0), nullptr);
}

TEST_F(CompiledLinkTest, GlobalScriptChunkIsTakenOnlyWhenItHoldsItsCount)
{
    struct Case {
        std::vector<uint32_t> words;
        uint32_t length;          // bytes given
        bool loaded;
        const char* report;
    };
    const std::vector<Case> cases = {
        {{2, 10, 11}, 12, true, ""},
        {{0}, 4, true, ""},
        {{3, 10, 11}, 12, false, "Global script chunk of 12 bytes is shorter than its count of global scripts says"},
        {{0x40000001u, 1}, 8, false, "Global script chunk of 8 bytes is shorter than its count of global scripts says"},
        {{1, 10}, 3, false, "Global script chunk of 3 bytes is shorter than its count of global scripts says"},
    };
    ErrorCapture errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        g_numGlobalScripts = -7;
        g_pGlobalScripts = nullptr;
        std::vector<uint32_t> words = c.words;
        bool loaded = false;
        const std::string report = errors.During(
            [&] { loaded = GLOB_Load(reinterpret_cast<uint8_t*>(words.data()), c.length, nullptr); });
        EXPECT_EQ(loaded, c.loaded);
        if (c.loaded) {
            EXPECT_EQ(report, "");
            EXPECT_EQ(g_numGlobalScripts, int32_t(words[0]));
            EXPECT_EQ(g_pGlobalScripts, words.data() + 1);
        } else {
            EXPECT_THAT(report, HasSubstr(c.report));
            EXPECT_EQ(g_numGlobalScripts, -7);
            EXPECT_EQ(g_pGlobalScripts, nullptr);
        }
    }
}

// The compiled code's tables as InitLLVM would hand them over.
struct LinkTables {
    SQFVarRef score{"score", -1}, lives{"lives", -1}, speed{"speed", 100000 + 6}, lap{"lap", -1};
    std::vector<SQFVarRef*> vars{&score, &lives, &speed, &lap, nullptr};
    SQFFuncRef drawText{"draw_text", 0}, showMessage{"show_message", 0};
    std::vector<SQFFuncRef*> funcs{&drawText, &showMessage, nullptr};
    SQFScriptRef go{"tws_Script_go", 100000}, gone{"tws_Script_gone", 100001};
};

TEST_F(CompiledLinkTest, RegisteringGlobalsGivesThemTheFirstUserSlots)
{
    LinkTables t;
    CompiledTable table({CodeEntry("tws_Script_go", Script, &t.go)});
    SLLVMVars& vars = table.Record();
    vars.ppVars = t.vars.data();
    vars.nGlobalVariables = 2;
    vars.nInstanceVariables = 12;
    ASSERT_EQ(g_pGlobal, nullptr);

    RegisterCompiledGlobals(&vars);
    EXPECT_EQ(g_nGlobalVariables, 2);
    EXPECT_EQ(g_nInstanceVariables, 12);
    EXPECT_EQ(t.score.id, 100000);
    EXPECT_EQ(t.lives.id, 100001);
    EXPECT_EQ(t.lap.id, -1);   // beyond the global count
    EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("score"), 0);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("lives"), 1);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "lives"), 100001);

    // A count larger than the table stops at its terminator.
    std::vector<SQFVarRef*> shortTable{&t.lap, nullptr};
    vars.ppVars = shortTable.data();
    vars.nGlobalVariables = 50;
    RegisterCompiledGlobals(&vars);
    EXPECT_EQ(t.lap.id, 100000);
    EXPECT_EQ(g_VarNamesGlobal.m_count, 1);
}

// The global count sizes the global struct and is taken only before the struct exists;
// a positive instance count is taken whether it exists or not. 0 leaves either count.
TEST_F(CompiledLinkTest, TheRecordsInstanceCountIsTakenEvenWhenTheGlobalStructExists)
{
    struct Case {
        bool globalExists;
        int32_t globals, instances;               // the record's
        int expectGlobals, expectInstances;       // from counts of 4 and 6 before
    };
    const Case cases[] = {
        {false, 5, 9, 5, 9},
        {true, 5, 9, 4, 9},
        {true, 0, 0, 4, 6},
        {false, 0, 0, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.globalExists << " " << c.globals << " " << c.instances);
        CompiledTable table({CodeEntry("tws_Script_go", Script)});
        SLLVMVars& vars = table.Record();
        vars.nGlobalVariables = c.globals;
        vars.nInstanceVariables = c.instances;
        if (c.globalExists) MakeGlobalRoot();
        g_nGlobalVariables = 4;
        g_nInstanceVariables = 6;
        RegisterCompiledGlobals(&vars);
        EXPECT_EQ(g_nGlobalVariables, c.expectGlobals);
        EXPECT_EQ(g_nInstanceVariables, c.expectInstances);
        FreeEveryObject();
        ASSERT_EQ(g_pGlobal, nullptr);
    }
}

TEST_F(CompiledLinkTest, LinkingGivesEveryReferenceItsIdAndSaysHowLongItTook)
{
    LinkTables t;
    CompiledTable table({CodeEntry("tws_Script_go", Script, &t.go), CodeEntry("tws_Script_gone", Script, &t.gone),
                         CodeEntry("tws_Object_o_Step_0", Script)});
    SLLVMVars& vars = table.Record();
    vars.ppVars = t.vars.data();
    vars.ppFuncs = t.funcs.data();
    vars.nGlobalVariables = 2;
    vars.nInstanceVariables = 10;
    Function_Add("show_message", Builtin, 1, false);
    Function_Add("draw_text", Builtin, 3, false);
    ImageWriter image;
    const uint32_t name = image.Text("tws_Script_go");
    const uint32_t record = image.U32(name);
    image.U32(0);
    const uint32_t chunk = image.U32(1);
    image.U32(record);
    ASSERT_TRUE(Script_Load(image.At(chunk), 8, image.Data(), image.Size()));

    RegisterCompiledGlobals(&vars);
    OutputCapture::Clear();
    LinkCompiledCode(&vars);

    EXPECT_EQ(t.score.id, 100000);
    EXPECT_EQ(t.lives.id, 100001);
    EXPECT_EQ(t.speed.id, 100006);   // defines the name of its own slot
    EXPECT_STREQ(Code_Variable_Find_Name(0, 100006), "speed");
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "speed"), 100006);
    EXPECT_GE(t.lap.id, 100000);
    EXPECT_STREQ(Variable_GetName(t.lap.id), "lap");
    EXPECT_EQ(Code_Variable_Find("lap"), t.lap.id);

    EXPECT_EQ(t.drawText.id, 1);
    EXPECT_EQ(t.showMessage.id, 0);
    EXPECT_EQ(t.go.id, 100000);      // the script of that name
    EXPECT_EQ(t.gone.id, 100001);    // no such script: unchanged

    EXPECT_THAT(OutputCapture::Text(),
                MatchesRegex("QFC lookup took [0-9]+ \\([0-9]+\\) \\([0-9]+\\) \\([0-9]+\\) ms with 3 userfuncs "
                             "2 patched funcs 4 vars\n"));
}

// The tables as the game fills them: one record per user name first, in the order of
// the slots numbered for them (the counts are the number of those names), then the
// other declarations of a name, then the names that are built-in variables, at -1.
TEST_F(CompiledLinkTest, WithTheCountsSetTheNamesTakeTheSlotsNumberedAndBuiltInNamesTheirRows)
{
    const int savedStart = g_nStartGlobalVariables;
    INITIALIZE_Variable_BuiltIn();
    const int rowX = Variable_BuiltIn_Find("x"), rowSpeed = Variable_BuiltIn_Find("speed"),
              rowScore = Variable_BuiltIn_Find("score");
    ASSERT_GE(rowX, 0);
    ASSERT_GE(rowSpeed, 0);
    ASSERT_GE(rowScore, g_nStartGlobalVariables);   // a global row: no instance reaches it either

    SQFVarRef pos{"pos", 100000}, lap{"lap", 100001}, gear{"gear", 100002}, posAgain{"pos", 100000},
        lapAgain{"lap", 100001}, x{"x", -1}, speed{"speed", -1}, score{"score", -1}, xAgain{"x", -1};
    std::vector<SQFVarRef*> records{&pos, &lap, &gear, &posAgain, &lapAgain, &x, &speed, &score, &xAgain, nullptr};
    CompiledTable table({CodeEntry("tws_Script_go", Script)});
    SLLVMVars& vars = table.Record();
    vars.ppVars = records.data();
    vars.nGlobalVariables = 3;
    vars.nInstanceVariables = 3;
    ASSERT_EQ(g_pGlobal, nullptr);

    RegisterCompiledGlobals(&vars);
    EXPECT_EQ(g_nGlobalVariables, 3);
    EXPECT_EQ(g_nInstanceVariables, 3);
    ASSERT_TRUE(LinkCompiledCode(&vars));

    struct Case {
        const SQFVarRef* ref;
        int slot;
    };
    for (const Case& c : {Case{&pos, 100000}, Case{&lap, 100001}, Case{&gear, 100002}, Case{&posAgain, 100000},
                          Case{&lapAgain, 100001}, Case{&x, rowX}, Case{&speed, rowSpeed}, Case{&score, rowScore},
                          Case{&xAgain, rowX}}) {
        SCOPED_TRACE(c.ref->pName);
        EXPECT_EQ(c.ref->id, c.slot);
        // What struct literals, variable_struct_get and a JSON reader look the name up by.
        EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, c.ref->pName), c.slot);
        EXPECT_STREQ(Code_Variable_Find_Name(0, c.slot), c.ref->pName);
    }
    // The built-in names took no user slot: the next new name follows the game's own.
    EXPECT_EQ(g_VarNamesInstance.m_count, 3);
    EXPECT_EQ(Code_Variable_FindAlloc_Slot_From_Name(nullptr, "lane"), 100003);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("gear"), 2);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Global_Name("x"), -1);

    // On a struct a built-in slot is an ordinary member, under its own name.
    QFObjectBase* record = NewStruct();
    for (const Case& c : {Case{&x, 5}, Case{&speed, 7}, Case{&score, 9}, Case{&gear, 2}}) {
        RValue value;
        value.v64 = 0;
        value.kind = VALUE_REAL;
        value.val = c.slot;
        EXPECT_TRUE(Variable_SetValue_Direct(record, c.ref->id, ARRAY_INDEX_NO_INDEX, &value));
    }
    std::vector<std::string> names;
    record->m_qfvarsMap->ForEach([&](int slot, RValue* value) {
        names.push_back(std::string(Code_Variable_Find_Name(0, slot)) + "=" + std::to_string(int(value->val)));
    });
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"gear=2", "score=9", "speed=7", "x=5"}));
    RValue read;
    EXPECT_TRUE(Variable_GetValue_Direct(record, Code_Variable_FindAlloc_Slot_From_Name(nullptr, "speed"),
                                         ARRAY_INDEX_NO_INDEX, &read, false, false));
    EXPECT_EQ(read.val, 7);

    FreeEveryObject();
    FINALIZE_Variable_Main();
    g_nStartGlobalVariables = savedStart;
}

TEST_F(CompiledLinkTest, ABuiltInTheRuntimeLacksRefusesTheLink)
{
    // A misspelling would otherwise link to nothing and answer undefined at every call.
    LinkTables t;
    CompiledTable table({CodeEntry("tws_Script_go", Script, &t.go)});
    SQFFuncRef misspelt{"draw_txt", 0};
    SQFFuncRef* funcs[] = {&t.drawText, &misspelt, nullptr};
    SLLVMVars& vars = table.Record();
    vars.ppFuncs = funcs;
    Function_Add("draw_text", Builtin, 3, false);
    GameData_ClearError();
    EXPECT_FALSE(LinkCompiledCode(&vars));
    EXPECT_STREQ(GameData_LastError(), "Unable to find function draw_txt");
    EXPECT_EQ(t.drawText.id, 0);
    EXPECT_EQ(misspelt.id, -1);
    GameData_ClearError();
}

}  // namespace
