// Tests of code entries: what an entry takes from the compiled-code table or from the
// code chunk (and the damaged chunks it refuses), the chain of all entries, the
// creation-code table, running entries, static structs and the text of method values.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "runner/game_load.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/script_main.h"
#include "script/vm_buffer.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

using ::testing::HasSubstr;

namespace {

// What the compiled functions below were called with.
struct Call {
    // Holds one of the literals "script" or "event", so the tests can tell which of the two
    // signatures was used.
    const char* what;
    CInstance* self;
    CInstance* other;
    // Is -1 for an event handler, which receives no count. That keeps it apart from a script
    // called with 0 arguments.
    int argc;
    QFRValue** args;
};
// Shared by both stubs below and by every test. SetUp empties it once per test, so a test that
// runs several entries in a loop must clear it each round.
std::vector<Call> g_calls;

QFRValue& ScriptFunction(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    g_calls.push_back({"script", self, other, argc, args});
    // 7.0 differs from every value the tests put in a result beforehand, so finding it there
    // proves that this function ran and wrote through the reference.
    result = 7.0;
    return result;
}

void EventHandler(CInstance* self, CInstance* other)
{
    g_calls.push_back({"event", self, other, -1, nullptr});
}

CInstance* FakeInstance(int n)
{
    // Only the addresses matter: each n from 0 to 3 gives a distinct pointer that stays the same
    // between calls. There is no instance behind it, so it may be compared but never dereferenced.
    static int storage[4];
    return reinterpret_cast<CInstance*>(&storage[n]);
}

class CodeEntryTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    // Runs after the test body's locals are destroyed, so entries on the stack have already
    // unlinked themselves. What is counted here is an entry made with new and not deleted.
    void TearDown() override { EXPECT_EQ(m_state.EntriesLeft(), 0) << "entries left in the chain"; }

    // As a fixture member it is built before SetUp and destroyed after TearDown, so it spans
    // everything a test does to the globals.
    CodeStateScope m_state;
};

// ---------------------------------------------------------------- compiled entries

TEST_F(CodeEntryTest, CompiledEntriesTakeTheirRecordNameAndScriptFlag)
{
    struct Case {
        const char* name;
        int32_t flag;
    };
    // The position in this list is the code id. "tws_Script" has 10 characters and "tws_Scrip"
    // only 9, so the fifth case falls just short of the prefix, as the last does for
    // "tws_GlobalScript".
    const std::vector<Case> cases = {
        {"tws_Script_player_move", 1},
        {"tws_GlobalScript_setup", 1},
        {"tws_ScriptX", 1},               // the test is on the first 10 characters only
        {"tws_Object_obj_car_Create_0", 0},
        {"tws_Scrip", 0},
        {"tws_GlobalScrip_x", 0},
    };
    std::vector<SQFCodeEntry> entries;
    for (const Case& c : cases) entries.push_back(CodeEntry(c.name, ScriptFunction));
    CompiledTable table(entries);

    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The constructor bit is not part of the index.
        CCode code(int(i | 0x80000000u), i % 2 == 1);
        // For i = 1 the id passed is 0x80000001 and the index kept is 1. If the top bit stayed in,
        // the table lookup checked next would miss its record.
        EXPECT_EQ(code.i_CodeIndex, int32_t(i));
        EXPECT_EQ(code.i_pFunc, &table[i]);
        EXPECT_STREQ(code.i_pName, cases[i].name);
        EXPECT_EQ(code.i_compiled, cases[i].flag);
        // Odd indexes passed true as the second constructor argument, and that argument alone
        // makes the difference between the two kinds.
        EXPECT_EQ(code.i_kind, i % 2 == 1 ? CODE_KIND_CODE_FLAGGED : CODE_KIND_CODE);
        EXPECT_STREQ(code.GetText(), "");
        EXPECT_EQ(code.i_pVM, nullptr);
        EXPECT_EQ(code.i_value.Kind(), uint32_t(VALUE_UNSET));
    }
}

TEST_F(CodeEntryTest, ScriptsGetNoArgumentsAndHandlersOnlySelfAndOther)
{
    // Ids follow the order of this list: 0 and 1 are scripts by their prefix, 2 is a handler. The
    // stub types differ to match, because the name decides which signature the entry is called
    // with.
    CompiledTable table({CodeEntry("tws_Script_a", ScriptFunction), CodeEntry("tws_GlobalScript_file", ScriptFunction),
                         CodeEntry("tws_Object_o_Step_0", EventHandler)});
    struct Case {
        int id;
        const char* called;
        bool resultSet;
    };
    for (const Case& c : {Case{0, "script", true}, Case{1, "script", true}, Case{2, "event", false}}) {
        SCOPED_TRACE(c.id);
        g_calls.clear();
        CCode code(c.id, false);
        QFRValue result(-1.0);
        // Set beforehand so that the check after the call shows ExecuteIt clearing the flag, not
        // merely leaving it false.
        Code_Error_Occured = true;
        EXPECT_TRUE(ExecuteIt(FakeInstance(0), FakeInstance(1), &code, &result, 0));
        EXPECT_FALSE(Code_Error_Occured);
        ASSERT_EQ(g_calls.size(), 1u);
        EXPECT_STREQ(g_calls[0].what, c.called);
        EXPECT_EQ(g_calls[0].self, FakeInstance(0));
        EXPECT_EQ(g_calls[0].other, FakeInstance(1));
        if (std::string(c.called) == "script") {
            EXPECT_EQ(g_calls[0].argc, 0);
            EXPECT_EQ(g_calls[0].args, nullptr);
        }
        // A handler has no result parameter, so the -1.0 put in before the call must come through
        // unchanged.
        EXPECT_EQ(result.val, c.resultSet ? 7.0 : -1.0);
    }
}

TEST_F(CodeEntryTest, AnIdBeyondTheCompiledTableGivesAnEntryThatRunsNothing)
{
    CompiledTable table({CodeEntry("tws_Script_only", ScriptFunction)});
    // With one record in the table, 1 is the first id past its end and 5000 is far past it.
    for (int id : {1, 5000}) {
        CCode code(id, false);
        EXPECT_EQ(code.i_pFunc, nullptr);
        EXPECT_EQ(code.i_pName, nullptr);
        QFRValue result(3.0);
        // An entry without a function still counts as a successful execution: the call returns
        // true and the result keeps its 3.0.
        EXPECT_TRUE(Code_Execute(nullptr, nullptr, &code, &result, 0));
        EXPECT_TRUE(g_calls.empty());
        EXPECT_EQ(result.val, 3.0);
    }
}

TEST_F(CodeEntryTest, AConstantEntryGivesItsValueByTheOrdinaryCopy)
{
    CCode code(0, false);
    // The kind is changed after construction, so execution has to go by i_kind. No compiled table
    // is set up here, and none is needed for a constant.
    code.i_kind = CODE_KIND_CONSTANT;

    // Starts as a number so that the unset constant is seen to overwrite it. This differs from an
    // entry that runs nothing, which leaves the result alone.
    QFRValue result(5.0);
    ExecuteIt(nullptr, nullptr, &code, &result, 0);
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNSET));   // an unset constant

    QFCreateString(&code.i_value, "lap time");
    // The result already holds a string when the constant is copied in, so the copy has to replace
    // one string with another.
    QFCreateString(&result, "overwritten");
    ExecuteIt(nullptr, nullptr, &code, &result, 0);
    ASSERT_EQ(result.Kind(), uint32_t(VALUE_STRING));
    EXPECT_STREQ(RValueText(result), "lap time");
    EXPECT_EQ(result.pRefString, code.i_value.pRefString);   // shared, with a reference of its own
    // Drops the entry's reference only. The text must survive in the result, which would fail if
    // the copy had taken the pointer without counting it.
    FREE_RValue(&code.i_value);
    EXPECT_STREQ(RValueText(result), "lap time");
}

// ---------------------------------------------------------------- the chain

TEST_F(CodeEntryTest, TheChainHoldsEveryEntryNewestFirstAndDeletionUnlinksIt)
{
    // The counter is compared with its starting value, so the test does not depend on how many
    // entries exist already.
    const int32_t before = g_TotalCodeBlocks;
    CCode* a = new CCode(5, false);
    CCode* b = new CCode(6, false);
    // Repeats id 5 on purpose. A search starts at the newest entry, so it finds this one and hides
    // a until this one is deleted.
    CCode* c = new CCode(5, false);
    EXPECT_EQ(g_TotalCodeBlocks, before + 3);
    EXPECT_EQ(g_pFirstCode, c);
    EXPECT_EQ(c->m_pNext, b);
    EXPECT_EQ(b->m_pNext, a);
    EXPECT_EQ(Code_FindByIndex(5), c);
    EXPECT_EQ(Code_FindByIndex(6), b);
    EXPECT_EQ(Code_FindByIndex(7), nullptr);

    delete b;   // from the middle
    EXPECT_EQ(c->m_pNext, a);
    delete c;   // the head
    EXPECT_EQ(g_pFirstCode, a);
    // With c gone, the older entry with the same id is found again.
    EXPECT_EQ(Code_FindByIndex(5), a);
    EXPECT_EQ(Code_FindByIndex(6), nullptr);
    delete a;
    EXPECT_EQ(g_TotalCodeBlocks, before);
}

// ---------------------------------------------------------------- creation-code table

TEST_F(CodeEntryTest, CreationCodeTableAppendsAndGrowsEvenWithoutACodeCount)
{
    g_fQFC = false;
    // With g_fQFC false, this flag is what lets Code_CreateEntry build entries. With both false it
    // would store null, as the next test shows.
    g_fCompiledToVM = true;
    g_nQFCode = 0;   // the growth rule alone would keep the capacity at 0
    std::vector<int> capacities;
    for (int i = 0; i < 6; ++i) {
        const unsigned id = i == 2 ? 0xFFFFFFFFu : 0u;
        // The return value is the index used, and it advances for the null stored at i = 2 as
        // well.
        EXPECT_EQ(Code_CreateEntry(id, false), i);
        capacities.push_back(g_nCodeEntries);
    }
    // The table grows only when it is full: calls 1 to 4 and call 6 enlarge it, while call 5 fits
    // in the capacity of 5. The steps match growth by half, rounded up, as in 5 to 8, with at
    // least one slot added.
    EXPECT_EQ(capacities, (std::vector<int>{1, 2, 3, 5, 5, 8}));
    EXPECT_EQ(g_nCodeCurrEntry, 6);
    for (int i = 0; i < 6; ++i) {
        if (i == 2) {
            EXPECT_EQ(Code_GetEntry(i), nullptr);   // id -1 stores null but takes an index
        } else {
            ASSERT_NE(Code_GetEntry(i), nullptr) << i;
        }
    }
    EXPECT_EQ(Code_GetEntry(0)->i_CodeIndex, 0);
    EXPECT_EQ(Code_GetEntry(-1), nullptr);
    // Index 6 lies within the capacity of 8 but past the 6 slots in use, so lookups are bounded by
    // g_nCodeCurrEntry and not by the capacity.
    EXPECT_EQ(Code_GetEntry(6), nullptr);
}

TEST_F(CodeEntryTest, CreationCodeTableStartsAtTheCodeCountAndStoresNullWithoutCode)
{
    g_fQFC = false;
    g_fCompiledToVM = false;
    // The first allocation takes this count as its capacity, so one stored entry leaves
    // g_nCodeEntries at 10.
    g_nQFCode = 10;
    EXPECT_EQ(Code_CreateEntry(3, false), 0);
    EXPECT_EQ(g_nCodeEntries, 10);
    EXPECT_EQ(Code_GetEntry(0), nullptr);   // neither compiled code nor a code chunk
}

TEST_F(CodeEntryTest, ATableThatCannotGrowStoresNothingAndGivesMinusOne)
{
    CCode* slot[1] = {nullptr};
    g_ppCodeEntries = slot;   // never written: the growth is refused before any access
    // Equal count and capacity make the table full, so the next entry must grow it. Half as much
    // again would be 2250000000, above the int limit of 2147483647.
    g_nCodeEntries = g_nCodeCurrEntry = 1500000000;
    EXPECT_EQ(Code_CreateEntry(0, false), -1);
    EXPECT_EQ(g_nCodeCurrEntry, 1500000000);
    EXPECT_EQ(g_nCodeEntries, 1500000000);
    // The table pointer refers to a local array, so it and the counts are reset before that array
    // goes out of scope.
    g_ppCodeEntries = nullptr;
    g_nCodeEntries = g_nCodeCurrEntry = 0;
}

// A game's end: the events' and rooms' entries point into the game data that goes
// with it, so none may stay in the chain or the creation-code table.
TEST_F(CodeEntryTest, AGameEndLeavesNoEntryInTheChainOrTheTable)
{
    ASSERT_EQ(g_pFirstCode, nullptr) << "the chain must start empty for this test";
    g_fQFC = false;
    g_fCompiledToVM = true;
    g_nQFCode = 0;
    for (int i = 0; i < 3; ++i) Code_CreateEntry(0, false);   // rooms' creation code
    new CCode(4, false);                                      // an event's entry, owned by no table
    new CCode(5, false);
    // Entries in the table are in the chain too, so 3 from the table and 2 loose ones make 5.
    ASSERT_EQ(g_TotalCodeBlocks, 5);

    // Has to reach the two loose entries through the chain, since no table lists them, and still
    // delete each table entry only once.
    FINALIZE_Code_Main();
    EXPECT_EQ(g_pFirstCode, nullptr);
    EXPECT_EQ(g_TotalCodeBlocks, 0);
    EXPECT_EQ(g_ppCodeEntries, nullptr);
    EXPECT_EQ(g_nCodeEntries, 0);
    EXPECT_EQ(g_nCodeCurrEntry, 0);
    EXPECT_EQ(Code_GetEntry(0), nullptr);
    EXPECT_EQ(Code_FindByIndex(4), nullptr);
}

// ---------------------------------------------------------------- bytecode entries

// A game image with a code chunk: two new-format entries sharing one bytecode block
// (entry offsets 0 and 8), an id with no entry, and an old-format entry.
struct CodeImage {
    ImageWriter image;
    uint32_t block = 0;          // the shared bytecode
    uint32_t oldCode = 0;        // the old-format entry's bytecode
    // Offset of the code chunk: a count word, then one entry offset for each code id.
    uint32_t chunk = 0;
    uint32_t entryA = 0;

    CodeImage()
    {
        const uint32_t nameA = image.Text("gml_Script_a");
        // Four words make the 16 bytes that both entries give as their length.
        block = image.U32(0x04000005u);
        image.U32(0x04000006u);
        image.U32(0x04000007u);
        image.U32(0x1D000000u);
        // A new-format entry is five words: name at +0, length at +4, locals and argument word at
        // +8, distance to the bytecode at +12, entry offset at +16. The damage cases patch these
        // positions.
        entryA = image.U32(nameA);
        image.U32(16);                                  // length
        // The argument word packs two values: 2 in the low bits and 5 from bit 13 up, 40962 in
        // all. The entry later reports i_args 2 and i_flags 5.
        image.U16Pair(3, uint16_t(2 | (5 << 13)));      // locals, argument word
        // The distance is counted from this word itself. Size() is taken before the word is
        // appended, so it is the word's own offset, and the result is negative because the
        // bytecode comes first.
        image.I32(int32_t(block) - int32_t(image.Size()));
        image.U32(0);                                   // entry offset
        // A name offset of 0 means no name, and the entry's i_pName is then null.
        const uint32_t entryB = image.U32(0);
        image.U32(16);
        image.U16Pair(1, 1);
        image.I32(int32_t(block) - int32_t(image.Size()));
        image.U32(8);
        const uint32_t nameOld = image.Text("old");
        // An old-format entry is only a name and a length, with the bytecode following directly.
        const uint32_t entryOld = image.U32(nameOld);
        image.U32(8);
        oldCode = image.U16Pair(4, 0x2001);             // the first code word doubles as these
        image.U32(0x1D000000u);
        // Nothing is appended after the chunk, so it runs to the end of the image: 4 bytes of
        // count and 4 offsets of 4 bytes make 20.
        chunk = image.U32(4);
        image.U32(entryA);
        image.U32(entryB);
        // Id 2 keeps its place in the list but has no entry.
        image.U32(0);
        image.U32(entryOld);
    }
};

class BytecodeEntryTest : public CodeEntryTest {
protected:
    void SetUp() override
    {
        CodeEntryTest::SetUp();
        g_fQFC = false;
        g_fCompiledToVM = true;
        // Selects the five-word entry format. The constructor of an entry reads it, so it must be
        // set before the entry is made.
        g_subFunctionsOption = 1;
    }

    CodeImage m_code;
};

TEST_F(BytecodeEntryTest, EntriesReadTheirFieldsFromTheCodeChunk)
{
    // Entries keep pointers into this image. The scope is declared before them, so it is destroyed
    // after them.
    WadScope wad(m_code.image);
    ASSERT_TRUE(Code_Load(m_code.image.At(m_code.chunk), m_code.image.Size() - m_code.chunk, m_code.image.Data()));
    ASSERT_EQ(g_nQFCode, 4);

    // This is id 0 with the constructor bit set, which shows up in i_flags as
    // CODE_FLAG_CONSTRUCTOR beside the 5 from the argument word.
    CCode a(int(0x80000000u), false);
    ASSERT_NE(a.i_pVM, nullptr);
    EXPECT_EQ(a.i_pVM->m_size, 16);
    EXPECT_EQ(a.i_pVM->m_numLocalVarsUsed, 3u);
    // The buffer keeps the whole argument word; it is split only in the entry's i_args and
    // i_flags.
    EXPECT_EQ(a.i_pVM->m_numArguments, uint32_t(2 | (5 << 13)));
    EXPECT_EQ(a.i_pVM->m_pBuffer, m_code.image.At(m_code.block));
    EXPECT_STREQ(a.i_pName, "gml_Script_a");
    EXPECT_EQ(a.GetText(), nullptr);   // no debug file
    EXPECT_EQ(a.i_compiled, 0);
    EXPECT_EQ(a.i_locals, 3);
    EXPECT_EQ(a.i_args, 2);
    EXPECT_EQ(a.i_flags, 5u | CODE_FLAG_CONSTRUCTOR);
    EXPECT_EQ(a.i_pFunc, nullptr);

    CCode b(1, false);
    ASSERT_NE(b.i_pVM, nullptr);
    EXPECT_EQ(b.i_pVM->m_pBuffer, a.i_pVM->m_pBuffer);   // one shared block
    // For a bytecode entry i_compiled holds the entry offset within the block, not the script flag
    // it holds for a compiled entry. Entry b therefore starts 8 bytes into the 16 it shares with
    // a.
    EXPECT_EQ(b.i_compiled, 8);
    EXPECT_EQ(b.i_pName, nullptr);

    for (int id : {2, 9}) {   // an offset of 0, and an id past the chunk
        CCode none(id, false);
        EXPECT_EQ(none.i_pVM, nullptr) << id;
        // An id without an entry has empty text, while a readable entry without debug text has
        // null. Callers have to expect both.
        EXPECT_STREQ(none.GetText(), "") << id;
        EXPECT_EQ(none.i_pName, nullptr) << id;
    }

    // Switched only now, as the entries above had to be read in the new format.
    g_subFunctionsOption = 0;
    CCode old(3, false);
    ASSERT_NE(old.i_pVM, nullptr);
    EXPECT_STREQ(old.i_pName, "old");
    EXPECT_EQ(old.i_pVM->m_pBuffer, m_code.image.At(m_code.oldCode));
    EXPECT_EQ(old.i_pVM->m_size, 8);
    EXPECT_EQ(old.i_pVM->m_numLocalVarsUsed, 4u);
    EXPECT_EQ(old.i_pVM->m_numArguments, 0x2001u);
    // In the old format the counts reach only the buffer: it reports 4 locals while the entry's
    // own i_locals and i_args stay 0.
    EXPECT_EQ(old.i_locals, 0);
    EXPECT_EQ(old.i_args, 0);
    EXPECT_EQ(old.i_compiled, 0);
    // Equal to 0x2001 shifted right by 13, the same top bits that hold the flags in the new
    // format.
    EXPECT_EQ(old.i_flags, 1u);
}

TEST_F(BytecodeEntryTest, EntriesTakeSourceTextAndLineTableFromTheDebugFile)
{
    WadScope wad(m_code.image);
    ASSERT_TRUE(Code_Load(m_code.image.At(m_code.chunk), m_code.image.Size() - m_code.chunk, m_code.image.Data()));
    ImageWriter debug;
    const uint32_t text = debug.Text("x = 1;\ny = 2;\n");
    // Source text is reached in two steps: the script table points at this word, and this word
    // holds the offset of the text.
    const uint32_t textWord = debug.U32(text);
    // A line-table record is a count of words followed by the words. The count 4 becomes a size of
    // 16 bytes, and the buffer starts just after it.
    const uint32_t record = debug.U32(4);
    for (uint32_t word : {0u, 0u, 8u, 7u}) debug.U32(word);
    const uint32_t badRecord = debug.U32(1000);   // more words than the file holds
    uint32_t scripts[] = {textWord, 0, debug.Size() + 40};
    uint32_t infos[] = {record, badRecord};
    g_pDEBUGBaseAddress = debug.Data();
    g_nDEBUGSize = debug.Size();
    g_ppDebugScript = scripts;
    g_nDebugScript = 3;
    g_ppDebugInfo = infos;
    g_nDebugInfo = 2;

    CCode a(0, false);
    EXPECT_STREQ(a.GetText(), "x = 1;\ny = 2;\n");
    EXPECT_EQ(a.i_pDebugStr, a.GetText());
    ASSERT_NE(a.i_pVMDebugInfo, nullptr);
    EXPECT_EQ(a.i_pVMDebugInfo->m_size, 16);
    EXPECT_EQ(a.i_pVMDebugInfo->m_pBuffer, debug.At(record + 4));

    CCode b(1, false);   // no text; a record that does not fit is no record
    EXPECT_EQ(b.GetText(), nullptr);
    EXPECT_EQ(b.i_pVMDebugInfo, nullptr);

    EXPECT_EQ(GetDebugScript(2), nullptr);   // the table points past the file
    // Two records are registered, so 2 is the first index past the end.
    EXPECT_EQ(GetDebugInfo(2), nullptr);
    EXPECT_EQ(GetDebugInfo(-1), nullptr);
}

TEST_F(BytecodeEntryTest, BytecodeRunsNothingAndLeavesTheResult)
{
    WadScope wad(m_code.image);
    ASSERT_TRUE(Code_Load(m_code.image.At(m_code.chunk), m_code.image.Size() - m_code.chunk, m_code.image.Data()));
    // Patching after Code_Load still takes effect, because an entry's fields are read when the
    // CCode is built.
    m_code.image.Patch(m_code.entryA + 4, 0);   // length 0
    CCode empty(0, false);
    ASSERT_NE(empty.i_pVM, nullptr);
    EXPECT_EQ(empty.i_pVM->m_size, 0);
    QFRValue result(4.0);
    EXPECT_TRUE(Code_Execute(nullptr, nullptr, &empty, &result, 0));
    EXPECT_EQ(result.val, 4.0);
}

TEST_F(BytecodeEntryTest, DamagedEntriesAreReportedAndGetNoBytecode)
{
    struct Case {
        const char* what;
        // Applied to a fresh image for each case, so no damage carries over to the next.
        std::function<void(CodeImage&)> damage;
        const char* report;
    };
    // Patching chunk + 4 moves the entry offset of id 0; Size() - 8 leaves 8 of the 20 bytes an
    // entry needs. A length of 0xFFFFFFF0 could wrap around in a 32-bit sum, and an entry offset
    // of 20 exceeds the 16 bytes of bytecode.
    const std::vector<Case> cases = {
        {"entry past the end", [](CodeImage& c) { c.image.Patch(c.chunk + 4, c.image.Size() + 100); },
         "Code entry 0 cannot be read: its entry lies outside the game data"},
        {"entry across the end", [](CodeImage& c) { c.image.Patch(c.chunk + 4, c.image.Size() - 8); },
         "Code entry 0 cannot be read: its entry lies outside the game data"},
        {"name past the end", [](CodeImage& c) { c.image.Patch(c.entryA, c.image.Size()); },
         "Code entry 0 cannot be read: its name lies outside the game data"},
        {"name without terminator",
         [](CodeImage& c) { c.image.Patch(c.entryA, c.image.Bytes("open", 4)); },
         "Code entry 0 cannot be read: its name lies outside the game data"},
        {"bytecode longer than the data", [](CodeImage& c) { c.image.Patch(c.entryA + 4, 0xFFFFFFF0u); },
         "Code entry 0 cannot be read: its bytecode lies outside the game data"},
        {"bytecode before the data", [](CodeImage& c) { c.image.Patch(c.entryA + 12, uint32_t(-100000)); },
         "Code entry 0 cannot be read: its bytecode lies outside the game data"},
        {"entry offset past the bytecode", [](CodeImage& c) { c.image.Patch(c.entryA + 16, 20); },
         "Code entry 0 cannot be read: its entry offset lies beyond its bytecode"},
        {"empty bytecode just past the data",
         [](CodeImage& c) {
             c.image.Patch(c.entryA + 4, 0);
             // The distance is measured from this word, so the bytecode starts exactly at Size().
             // No byte would be read at length 0, yet a start at the end is refused.
             c.image.Patch(c.entryA + 12, c.image.Size() - (c.entryA + 12));
         },
         "Code entry 0 cannot be read: its bytecode lies outside the game data"},
    };
    ErrorCapture errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CodeImage damaged;
        c.damage(damaged);
        WadScope wad(damaged.image);
        // The length is written out because one case appends text after the chunk, so Size() no
        // longer marks its end. Loading succeeds with every kind of damage, which comes to light
        // only when the entry is built.
        ASSERT_TRUE(Code_Load(damaged.image.At(damaged.chunk), 20, damaged.image.Data()));
        // Stays null if the constructor throws, which tells a raised report from one that was only
        // shown.
        CCode* code = nullptr;
        const std::string report = errors.During([&] { code = new CCode(0, false); });
        EXPECT_THAT(report, HasSubstr(c.report));
        if (code != nullptr) {   // shown rather than raised: the entry exists without bytecode
            EXPECT_EQ(code->i_pVM, nullptr);
            EXPECT_EQ(code->i_pName, nullptr);
            delete code;
        }
    }
}

TEST_F(BytecodeEntryTest, ACodeChunkShorterThanItsCountIsRefused)
{
    ErrorCapture errors;
    // A count of 3 needs 4 + 3 * 4 = 16 bytes, and the array has 12.
    uint32_t chunk[] = {3, 40, 80};
    const std::string report = errors.During([&] {
        EXPECT_FALSE(Code_Load(reinterpret_cast<uint8_t*>(chunk), sizeof chunk, nullptr));
    });
    EXPECT_THAT(report, HasSubstr("Code chunk of 12 bytes is shorter than its count of code entries says"));
    EXPECT_EQ(g_ppQFCode, nullptr);

    g_fQFC = true;   // compiled code keeps the compiled table's count
    g_nQFCode = 7;
    // One entry needs 8 bytes, exactly the size given, so the smallest valid length is accepted.
    uint32_t good[] = {1, 40};
    EXPECT_TRUE(Code_Load(reinterpret_cast<uint8_t*>(good), sizeof good, nullptr));
    EXPECT_EQ(g_nQFCode, 7);
}

// An unreadable entry raised as a script exception, from each place that makes
// entries: nothing is left half-linked in the chain, stored, leaked or dangling.
class UnreadableEntryTest : public BytecodeEntryTest {
protected:
    void SetUp() override
    {
        BytecodeEntryTest::SetUp();
        MakeGlobalRoot();   // with the name tables, reports are raised
    }
    void TearDown() override
    {
        // The entries owned by scripts and global scripts must go before the base TearDown at the
        // end, which counts what is left in the chain.
        Script_Free();
        // The list was loaded from an array local to the test body, which has ended by now.
        g_pGlobalScripts = nullptr;
        g_numGlobalScripts = 0;
        FreeEveryObject();
        Code_Variable_Free();
        BytecodeEntryTest::TearDown();
    }

    OutputCapture m_output;
    WadScope m_wad{m_code.image};   // still loaded when TearDown deletes the entries
};

TEST_F(UnreadableEntryTest, ARaisedReportLeavesNothingHalfMade)
{
    ASSERT_TRUE(Code_Load(m_code.image.At(m_code.chunk), 20, m_code.image.Data()));
    CScript script(nullptr);   // code id 0
    // The first compile succeeds, so the second one has an entry to replace. After its failure
    // s_code must be null and not point at the old entry.
    ASSERT_TRUE(script.Compile());
    m_code.image.Patch(m_code.entryA, m_code.image.Size());   // entry 0's name now lies outside
    // A count of 2, then code ids 1 and 0. The first global script is made before the second one
    // fails, which leaves a partly filled list to check.
    uint32_t glob[] = {2, 1, 0};                              // entry 1 is sound
    ASSERT_TRUE(GLOB_Load(reinterpret_cast<uint8_t*>(glob), sizeof glob, nullptr));

    struct Case {
        const char* what;
        std::function<void()> call;
        std::function<void()> check;
    };
    const std::vector<Case> cases = {
        {"creation code", [] { Code_CreateEntry(0, false); }, [] { EXPECT_EQ(g_nCodeCurrEntry, 0); }},
        {"script compiled again", [&] { script.Compile(); }, [&] { EXPECT_EQ(script.s_code, nullptr); }},
        {"global script", [] { Script_Prepare(); },
         [] {
             ASSERT_NE(g_ppGlobalScripts, nullptr);
             ASSERT_NE(g_ppGlobalScripts[0], nullptr);
             EXPECT_EQ(g_ppGlobalScripts[0]->i_CodeIndex, 1);
             EXPECT_EQ(g_ppGlobalScripts[1], nullptr);
         }},
    };
    ErrorCapture errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Stays false only if an exception leaves the call early.
        bool finished = false;
        const std::string report = errors.During([&] {
            c.call();
            finished = true;
        });
        EXPECT_FALSE(finished) << "the report was not raised";
        EXPECT_THAT(report, HasSubstr("Code entry 0 cannot be read: its name lies outside the game data"));
        c.check();
        // C++ runs no destructor for an object whose constructor throws, so a failed entry cannot
        // count on its destructor to unlink it. Walking the chain and comparing with the counter
        // shows whether one was left behind.
        int32_t chained = 0;
        for (CCode* code = g_pFirstCode; code != nullptr; code = code->m_pNext) ++chained;
        EXPECT_EQ(chained, g_TotalCodeBlocks);
    }
}

// ---------------------------------------------------------------- objects

class CodeEntryObjectTest : public CodeEntryTest {
protected:
    void SetUp() override
    {
        CodeEntryTest::SetUp();
        MakeGlobalRoot();
    }
    void TearDown() override
    {
        // Objects are freed before the base TearDown.
        FreeEveryObject();
        Code_Variable_Free();
        CodeEntryTest::TearDown();
    }
};

TEST_F(CodeEntryObjectTest, AStaticStructIsMadeOnceAndOutlivesCollections)
{
    CCode code(0, false);
    QFObjectBase* statics = code.GetStatic();
    ASSERT_NE(statics, nullptr);
    EXPECT_EQ(code.GetStatic(), statics);
    EXPECT_STREQ(statics->m_class, "[[Method]]");
    EXPECT_EQ(statics->m_pPrototype, g_pStandardObjectPrototype);
    EXPECT_TRUE(statics->IsExtensible());
    EXPECT_EQ(statics->m_getOwnProperty, &JS_DefaultGetOwnProperty);
    // The test adds no root for the struct, so the entry itself has to keep it alive through both
    // collections.
    DoFullGC();
    DoFullGC();
    EXPECT_TRUE(IsLive(statics));
    // Code_CreateStatic makes a new struct on each call; keeping a single one is the work of
    // GetStatic.
    EXPECT_NE(Code_CreateStatic(), statics);
}

TEST_F(CodeEntryObjectTest, AMethodPrintsAsFunctionAndItsScriptsName)
{
    CScript named("tws_Script_boost");
    CScript unnamed(nullptr);
    struct Case {
        const char* what;
        CScript* script;      // of a method; null: not a method
        bool method;
        const char* text;
    };
    for (const Case& c : {Case{"plain struct", nullptr, false, "function"},
                          Case{"method without script", nullptr, true, "function"},
                          Case{"method of an unnamed script", &unnamed, true, "function"},
                          Case{"method of a named script", &named, true, "function tws_Script_boost"}}) {
        SCOPED_TRACE(c.what);
        QFObjectBase* self;
        if (c.method) {
            CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
            method->m_callScript = c.script;
            self = method;
        } else {
            self = NewStruct();
        }
        RValue result{};
        // The object is passed through the instance parameter, so the function must find out for
        // itself whether it is a method. The plain struct case covers an object that is not.
        F_TWS_Method_toString(result, reinterpret_cast<CInstance*>(self), nullptr, 0, nullptr);
        ASSERT_EQ(result.Kind(), uint32_t(VALUE_STRING));
        EXPECT_STREQ(RValueText(result), c.text);
        FREE_RValue(&result);
    }
    RValue result{};
    // A null self is accepted too and gives the same text as a method without a name.
    F_TWS_Method_toString(result, nullptr, nullptr, 0, nullptr);
    EXPECT_STREQ(RValueText(result), "function");
    FREE_RValue(&result);
}

}  // namespace
