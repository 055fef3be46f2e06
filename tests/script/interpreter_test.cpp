// The bytecode interpreter on hand-assembled programs: converted buffers, every
// binary operator over every operand-kind pair (expected values worked out from the
// operator tables by tests/data/make_interpreter_operators.py), comparisons and
// conversions, calls and returns with their frames, the argument-slot boundary of
// the heap stack, line lookup (against tests/data/make_interpreter_lines.py),
// variables, array break operations, with-blocks, throws caught across nested runs,
// breakpoints, and damaged bytecode.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/exception_state.h"
#include "core/game_chunk.h"
#include "debug/debugger_link.h"
#include "core/memory_manager.h"
#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "runner/game_file.h"
#include "runner/game_load.h"
#include "runner/global_variables.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/extension_function_hooks.h"
#include "script/function_method.h"
#include "script/js_errors.h"
#include "script/js_functions.h"
#include "script/script_arguments.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "script/variable_builtin.h"
#include "script/vm_buffer.h"
#include "script/vm_exec.h"
#include "support/bytecode_writer.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/room_support.h"
#include "runner/object_main.h"
#include "runner/room_main.h"

using ::testing::HasSubstr;
using ::testing::Not;
using namespace bytecode;

namespace {

QFRValue RunCode(CCode* code, QFObjectBase* self = nullptr, std::vector<RValue> args = {})
{
    QFRValue result;
    SetUndefined(&result);
    VM::Exec(code, self, self, &result, nullptr, int(args.size()), args.data());
    return result;
}

int BuiltinId(const char* name)
{
    int id = -1;
    Code_Function_Find(name, &id);
    return id;
}

// ---------------------------------------------------------------- built-ins the programs call

QFObjectBase* g_seenSelf = nullptr;
int g_nestedCalls = 0;
CCode* g_nestedCode = nullptr;
int32_t g_seenStackSize = 0;
bool g_seenHeapStack = false;

void BiSum(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    g_seenSelf = reinterpret_cast<QFObjectBase*>(self);
    double total = 0;
    for (int i = 0; i < argc; ++i) total += REAL_RValue(&args[i]);
    SetReal(&result, total);
}

void BiStackInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    g_seenStackSize = g_pCurrentExec->stackSize;
    g_seenHeapStack = g_pCurrentExec->heapStack;
    SetReal(&result, double(g_ArgumentCount));
}

// A native built-in in between: runs another code entry in a nested run.
void BiNested(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    ++g_nestedCalls;
    VM::Exec(g_nestedCode, reinterpret_cast<QFObjectBase*>(self), reinterpret_cast<QFObjectBase*>(other), &result, nullptr, 0,
             nullptr);
}

void BiFail(RValue&, CInstance*, CInstance*, int, RValue*) { QFError("the part broke"); }

// Gives a value of the kind g_givenKind names, for operands of a kind no push makes.
uint32_t g_givenKind = VALUE_UNDEFINED;
void BiGive(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetUndefined(&result);
    switch (g_givenKind & MASK_KIND_RVALUE) {
    case VALUE_ARRAY: MakeArrayValue(&result, nullptr); break;
    case VALUE_PTR: result.ptr = &g_givenKind; result.kind = VALUE_PTR; break;
    case VALUE_NULL: result.kind = VALUE_NULL; break;
    case VALUE_UNSET: result.kind = VALUE_UNSET; break;
    case VALUE_REF: result.kind = VALUE_REF; result.v64 = 0; break;
    default: break;
    }
    // Bits above the kind code, for a malformed kind word (pointer and undefined
    // only: they own nothing to release).
    result.kind |= g_givenKind & ~MASK_KIND_RVALUE;
}

// Its row says two arguments: what the second one was, whatever the call passed.
uint32_t g_secondKind = 0;
int g_pairArgc = -1;
void BiPair(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_pairArgc = argc;
    g_secondKind = args[1].kind;
    SetReal(&result, QFGetReal(args, 1));
}

// Its row says twenty arguments, more than a call pads on the stack: it reads the last.
void BiWide(RValue& result, CInstance*, CInstance*, int, RValue* args) { SetReal(&result, QFGetReal(args, 19)); }

// Its row says two arguments; it releases its first in place, as delete does.
void BiDropFirst(RValue&, CInstance*, CInstance*, int, RValue* args) { FREE_RValue(&args[0]); }

void RegisterBuiltins()
{
    // Another suite may have reset the function table since the last test here.
    if (BuiltinId("vm_sum") >= 0) return;
    if (BuiltinId("@@try_hook@@") < 0) InitJavaScriptFunctions();
    Function_Add("vm_sum", BiSum, -1, false);
    Function_Add("vm_stack_info", BiStackInfo, -1, false);
    Function_Add("vm_nested", BiNested, 0, false);
    Function_Add("vm_fail", BiFail, 0, false);
    Function_Add("vm_give", BiGive, 0, false);
    Function_Add("vm_pair", BiPair, 2, false);
    Function_Add("vm_drop_first", BiDropFirst, 2, false);
    Function_Add("vm_wide", BiWide, 20, false);
}

// Scripts for the programs to call, installed for the fixture's life.
class ScriptTable {
public:
    ScriptTable() : m_items(Script_Main_items), m_number(Script_Main_number) {}
    ~ScriptTable()
    {
        for (CScript* s : m_scripts) delete s;
        Script_Main_items = m_items;
        Script_Main_number = m_number;
    }
    // Adds a script whose code is the program; its id.
    int Add(std::unique_ptr<CCode> code)
    {
        auto* script = new CScript(code->i_pName);
        script->s_code = code.release();
        m_scripts.push_back(script);
        Script_Main_items = m_scripts.data();
        Script_Main_number = int32_t(m_scripts.size());
        return SCRIPT_ID_BASE + int32_t(m_scripts.size()) - 1;
    }

private:
    std::vector<CScript*> m_scripts;
    CScript** m_items;
    int32_t m_number;
};

class InterpreterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterBuiltins();
        g_nestedCalls = 0;
        g_fDoExceptionUnwind = false;
        g_fExceptionThrown = false;
    }
    // The error structs that raised reports leave are collected objects.
    void TearDown() override
    {
        FreeEveryObject();
        FINALIZE_Script_Exception();              // its cache points at the objects just freed
    }

    std::string ErrorOf(CCode* code, QFObjectBase* self = nullptr)
    {
        return errors.During([&] { RunCode(code, self); });
    }
    // What a run with the VM trace on writes; its result goes to result.
    std::string Traced(CCode* code, QFObjectBase* self, QFRValue* result)
    {
        const bool trace = g_fVMDebug;
        g_fVMDebug = true;
        errors.Take();
        *result = RunCode(code, self);
        const std::string written = errors.Take();
        g_fVMDebug = trace;
        return written;
    }

    CodeStateScope state;
    RaisedErrors raised;
    ErrorCapture errors;
    ScriptTable scripts;
};

// ---------------------------------------------------------------- converted buffers

TEST_F(InterpreterTest, ConversionMapsWordsToInstructionsAndChoosesSpecialHandlers)
{
    Asm a;
    a.Real(1.0);                                           // 12 bytes
    a.Int(2);                                              // 8 bytes
    a.Word(W(eVMI_PopNull, 9) | OPERAND);                  // type 9: 4 bytes
    a.Word(0x4555FFF9u | 0x20000000u);                     // a local store, bit 29 set
    a.buf->AddVal(int32_t(0));
    a.Word(W(eVMI_Pop, V, V, 0xFFF8) | OPERAND);           // another instance type
    a.buf->AddVal(int32_t(0));
    a.Conv(I, V);
    a.Call(100000, 0).Call(500000, 0).Call(499999, 0).Call(500001, 0).Call(99999, 0);
    a.Word(W(eVMI_Call, V, 0, 0) | OPERAND);
    a.buf->AddVal(int32_t(5));
    a.Word(0x0C220000u).Word(0x1F000000u);
    auto code = MakeCode(a, "convert");
    VMBuffer* buf = code->i_pVM;
    ASSERT_TRUE(buf->convertBuffer());
    VMHandler* h = buf->m_pConvertedBuffer;
    const std::vector<VMHandler> expected = {DoPush, DoPush, DoPopNull, DoPopLocalVariable, DoPop, DoConvIntToVariable,
                                             DoCallTWS, DoCallTWS, DoCall, DoCall, DoCallLibrary, DoCall, DoAdd, DoPopNull};
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(h[i], expected[i]) << "instruction " << i;
    EXPECT_EQ(h[expected.size()], nullptr);
    const std::vector<int32_t> map = {0, -1, -1, 1, -1, 2, 3, -1, 4, -1, 5};
    for (size_t w = 0; w < map.size(); ++w) EXPECT_EQ(buf->m_pJumpBuffer[w], map[w]) << "word " << w;

    VMHandler* before = buf->m_pConvertedBuffer;
    EXPECT_TRUE(buf->convertBuffer());
    EXPECT_EQ(buf->m_pConvertedBuffer, before);

    // A second buffer over the same code shares the converted form, and outlives it
    // being freed by neither owner.
    VMBuffer sharer;
    sharer.m_pBuffer = buf->m_pBuffer;
    sharer.m_size = buf->m_size;
    ASSERT_TRUE(sharer.convertBuffer());
    EXPECT_EQ(sharer.m_pConvertedBuffer, before);
    sharer.freeBuffer();
    EXPECT_EQ(buf->m_pConvertedBuffer, before);
    sharer.m_pBuffer = nullptr;
    EXPECT_EQ(ParamSize(7), 0);
    EXPECT_EQ(g_paramSize[7], 4);
    EXPECT_EQ(ParamSizeOnStack(5), 16);
}

// Code entries that share one block share its converted form, and the one that
// converted it first may go before the others: the rest keep running it, and once the
// last is gone the block converts anew.
TEST_F(InterpreterTest, ASharedConvertedFormLastsAsLongAsAnyBufferUsesIt)
{
    Asm a;
    a.Real(5).Real(2).Op(eVMI_Add, R, R).Conv(R, V).Ret();
    auto code = MakeCode(a, "shared");
    VMBuffer* own = code->i_pVM;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "first converted" : "converted again");
        auto* first = new VMBuffer();
        first->m_pBuffer = own->m_pBuffer;
        first->m_size = own->m_size;
        ASSERT_TRUE(first->convertBuffer());
        ASSERT_TRUE(own->convertBuffer());
        EXPECT_EQ(own->m_pConvertedBuffer, first->m_pConvertedBuffer);
        first->freeBuffer();                      // as its code entry goes
        first->m_pBuffer = nullptr;               // the block is the other entry's
        delete first;
        const char* why = nullptr;
        EXPECT_TRUE(own->prepareEntry(0, &why)) << (why != nullptr ? why : "");
        EXPECT_EQ(RunCode(code.get()).val, 7.0);
        own->freeBuffer();
    }
}

// A writer grows from any capacity it is given, none or a negative one included, and
// keeps the words already written across each move of its block.
TEST(VMWriteBuffer, GrowsFromAnyCapacityKeepingTheWordsWritten)
{
    for (const int capacity : {0, -1, -4096, INT32_MIN, 1, 4, 7}) {
        SCOPED_TRACE(testing::Message() << "capacity " << capacity);
        VMWriteBuffer w(capacity);
        ASSERT_NE(w.m_pBuffer, nullptr);
        w.Add(3, int32_t(0x0C220000), int32_t(0x04000005), int32_t(0xFFFF0000u));
        w.AddVal(1.5);
        w.AddVal(int64_t(0x0123456789ABCDEFLL));
        w.AddVal(2.5f);
        w.AddVal(int32_t(-7));
        w.AddVal(true);
        for (int32_t i = 0; i < 40; ++i) w.Add(1, i);
        std::vector<uint32_t> expected = {0x0C220000u, 0x04000005u, 0xFFFF0000u, 0x00000000u, 0x3FF80000u,
                                          0x89ABCDEFu, 0x01234567u, 0x40200000u, 0xFFFFFFF9u, 1u};
        for (uint32_t i = 0; i < 40; ++i) expected.push_back(i);
        ASSERT_EQ(w.GetOffset(), int32_t(4 * expected.size()));
        EXPECT_GE(w.m_size, w.GetOffset());
        std::vector<uint32_t> words(expected.size());
        std::memcpy(words.data(), w.m_pBuffer, 4 * words.size());
        EXPECT_EQ(words, expected);
    }
}

// ---------------------------------------------------------------- operators

struct OperatorCase {
    const char* op;
    char lk;
    const char* left;
    char rk;
    const char* right;
    char kind;
    const char* result;
};

const OperatorCase kOperatorCases[] = {
#include "../data/interpreter_operators.inc"
};

uint32_t OpcodeOf(const std::string& op)
{
    static const char* names[] = {"Mul", "Div", "Rem", "Mod", "Add", "Sub", "And", "Or", "Xor"};
    for (uint32_t i = 0; i < 9; ++i)
        if (op == names[i]) return eVMI_Mul + i;
    return op == "Shl" ? eVMI_Shl : eVMI_Shr;
}

uint32_t TypeOf(char k) { return k == 'r' ? R : k == 'i' ? I : k == 'l' ? L : k == 'b' ? B : S; }

// Pushes a value of the kind as a plain entry, or as a variable when asVariable.
void PushValue(Asm& a, char k, const char* text, std::vector<std::string>& strings, bool asVariable)
{
    switch (k) {
    case 'r': a.Real(strtod(text, nullptr)); break;
    case 'i': a.Int(int32_t(strtol(text, nullptr, 10))); break;
    case 'l': a.Long(strtoll(text, nullptr, 10)); break;
    case 'b': a.Bool(strtol(text, nullptr, 10) != 0); break;
    default: a.Str(int32_t(strings.size())); strings.push_back(text); break;
    }
    if (asVariable) a.Conv(TypeOf(k), V);
}

// The string table of the game data, over an image made for the test.
struct StringTable {
    ImageWriter image;
    std::vector<uint32_t> offsets;
    std::unique_ptr<WadScope> wad;
    uint32_t* savedTable = g_ppQFString;
    int32_t savedCount = g_QFStringCount;

    explicit StringTable(const std::vector<std::string>& texts)
    {
        for (const std::string& t : texts) {
            offsets.push_back(image.U32(uint32_t(t.size())));
            image.Text(t.c_str());
        }
        wad = std::make_unique<WadScope>(image);
        g_ppQFString = offsets.data();
        g_QFStringCount = int32_t(offsets.size());
    }
    ~StringTable()
    {
        g_ppQFString = savedTable;
        g_QFStringCount = savedCount;
    }
};

std::string Describe(const QFRValue& v)
{
    switch (v.Kind()) {
    case VALUE_REAL: { char t[64]; snprintf(t, sizeof t, "r %a", v.val); return t; }
    case VALUE_INT32: return "i " + std::to_string(v.v32);
    case VALUE_INT64: return "l " + std::to_string(v.v64);
    case VALUE_BOOL: return "b " + std::to_string(int(v.val));
    case VALUE_STRING: return std::string("s ") + RValueText(v);
    default: return "kind " + std::to_string(v.Kind());
    }
}

std::string Expected(const OperatorCase& c)
{
    switch (c.kind) {
    case 'r': { char t[64]; snprintf(t, sizeof t, "r %a", strtod(c.result, nullptr)); return t; }
    case 'i': return std::string("i ") + c.result;
    case 'l': return std::string("l ") + c.result;
    case 'b': return std::string("b ") + c.result;
    default: return std::string("s ") + c.result;
    }
}

TEST_F(InterpreterTest, BinaryOperatorsFollowTheTablesForEveryPairAndEntryForm)
{
    // Every case runs with plain entries (the result converted to a variable for the
    // run's result); pairs of reals, longs and strings also with both operands as
    // variables (a variable result). Ints and bools keep their kind only as entries:
    // a variable made from an int holds a real.
    auto keepsKind = [](char k) { return k == 'r' || k == 'l' || k == 's'; };
    for (const OperatorCase& c : kOperatorCases) {
        for (bool asVariable : {false, true}) {
            if (asVariable && !(keepsKind(c.lk) && keepsKind(c.rk))) continue;
            std::vector<std::string> texts;
            Asm a;
            PushValue(a, c.lk, c.left, texts, asVariable);
            PushValue(a, c.rk, c.right, texts, asVariable);
            const uint32_t rt = asVariable ? V : TypeOf(c.rk), lt = asVariable ? V : TypeOf(c.lk);
            a.Op(OpcodeOf(c.op), rt, lt);
            if (!asVariable && c.kind != 'E') {
                // The plain result's type by the expected kind; bool results of two
                // bools are bool entries.
                const uint32_t resultType = c.kind == 'r' ? R : c.kind == 'i' ? I : c.kind == 'l' ? L : c.kind == 'b' ? B : S;
                if (resultType == B) a.Conv(B, I).Conv(I, V);   // keep the 0/1 as an int
                else a.Conv(resultType, V);
            }
            StringTable table(texts);
            auto code = MakeCode(a, "operators");
            std::string where = std::string(c.op) + " " + c.lk + ":" + c.left + " " + c.rk + ":" + c.right +
                                (asVariable ? " (variables)" : " (entries)");
            QFRValue result;
            const std::string error = errors.During([&] { result = RunCode(code.get()); });
            if (c.kind == 'E') {
                EXPECT_THAT(error, HasSubstr(c.result)) << where;
                continue;
            }
            ASSERT_EQ(error, "") << where;
            std::string got = Describe(result);
            std::string want = Expected(c);
            if (!asVariable && c.kind == 'b') want = std::string("r ") + (c.result[0] == '1' ? "0x1p+0" : "0x0p+0");
            if (!asVariable && c.kind == 'i') {
                char t[64];
                snprintf(t, sizeof t, "r %a", double(strtol(c.result, nullptr, 10)));
                want = t;
            }
            if (asVariable && c.kind == 'b') want = std::string("b ") + c.result;
            EXPECT_EQ(got, want) << where;
        }
    }
}

TEST_F(InterpreterTest, ComparisonsUseTheEpsilonAndTheirOwnRulesPerKind)
{
    struct Case {
        const char* what;
        std::vector<std::string> texts;
        void (*push)(Asm&);
        uint32_t right, left;
        const char* outcomes;   // tests 1..6: less, less-or-equal, equal, not-equal, greater-or-equal, greater
    };
    const Case cases[] = {
        {"0.1 + 0.2 against 0.3", {}, [](Asm& a) { a.Real(0.1).Real(0.2).Op(eVMI_Add, R, R).Real(0.3); }, R, R, "011010"},
        {"1 against 1.000001", {}, [](Asm& a) { a.Real(1).Real(1.000001); }, R, R, "011010"},
        {"1 against 1.0001", {}, [](Asm& a) { a.Real(1).Real(1.0001); }, R, R, "110100"},
        {"NaN against a real", {}, [](Asm& a) { a.Real(NAN).Real(1); }, R, R, "000100"},
        {"infinity against infinity", {}, [](Asm& a) { a.Real(INFINITY).Real(INFINITY); }, R, R, "011010"},
        {"NaN against an int", {}, [](Asm& a) { a.Real(NAN).Int(1); }, I, R, "000000"},
        {"int 3 against long 5", {}, [](Asm& a) { a.Int(3).Long(5); }, L, I, "110100"},
        {"the string abc equals 5", {"abc"}, [](Asm& a) { a.Str(0).Real(5); }, R, S, "..01.."},
        {"ab against abc", {"ab", "abc"}, [](Asm& a) { a.Str(0).Str(1); }, S, S, "110100"},
        {"the string 2 against the int 2", {"2"}, [](Asm& a) { a.Int(2).Str(0); }, S, I, "011010"},
    };
    for (const Case& c : cases) {
        for (int test = 1; test <= 6; ++test) {
            if (c.outcomes[test - 1] == '.') continue;
            Asm a;
            c.push(a);
            a.Op(eVMI_Set, c.right, c.left, uint32_t(test) << 8).Conv(B, V);
            StringTable table(c.texts);
            auto code = MakeCode(a, "compare");
            QFRValue result;
            const std::string error = errors.During([&] { result = RunCode(code.get()); });
            ASSERT_EQ(error, "") << c.what << " test " << test;
            EXPECT_EQ(result.val, c.outcomes[test - 1] == '1' ? 1.0 : 0.0) << c.what << " test " << test;
        }
    }
    // An ordering test of a string that is no number reports the parse.
    Asm a;
    a.Str(0).Real(5).Op(eVMI_Set, R, S, 1u << 8).Conv(B, V);
    StringTable table({"abc"});
    auto code = MakeCode(a, "compare");
    EXPECT_THAT(ErrorOf(code.get()), HasSubstr("unable to convert string \"abc\" to float"));
}

TEST_F(InterpreterTest, ConversionsAndUnaryOperators)
{
    struct Case {
        const char* what;
        void (*program)(Asm&);
        const char* expected;
    };
    const Case cases[] = {
        {"3.7 to int", [](Asm& a) { a.Real(3.7).Conv(R, I).Conv(I, V); }, "r 0x1.8p+1"},
        {"-3.7 to int", [](Asm& a) { a.Real(-3.7).Conv(R, I).Conv(I, V); }, "r -0x1.8p+1"},
        {"1e20 to int", [](Asm& a) { a.Real(1e20).Conv(R, I).Conv(I, V); }, "r 0x1.fffffffcp+30"},
        {"true to string", [](Asm& a) { a.Bool(true).Conv(B, S).Conv(S, V); }, "s true"},
        {"2.5 to string", [](Asm& a) { a.Real(2.5).Conv(R, S).Conv(S, V); }, "s 2.5"},
        {"a long to a variable", [](Asm& a) { a.Long(1LL << 40).Conv(L, V); }, "l 1099511627776"},
        {"negated long", [](Asm& a) { a.Long(5).Word(W(eVMI_Neg, L)).Conv(L, V); }, "l -5"},
        {"not of a bool", [](Asm& a) { a.Bool(false).Word(W(eVMI_Not, B)).Conv(B, I).Conv(I, V); }, "r 0x1p+0"},
        {"not of an int", [](Asm& a) { a.Int(5).Word(W(eVMI_Not, I)).Conv(I, V); }, "r -0x1.8p+2"},
        {"shr with the top bit cleared", [](Asm& a) { a.Int(-8).Int(1).Op(eVMI_Shr, I, I, 0x8000).Conv(I, L).Conv(L, V); },
         "l 2147483644"},
        // A long rounds once to single (numpy.float32(numpy.int64(v))): through a
        // double, 2^62 + 2^38 + 1 would first become the tie 2^62 + 2^38 and then 2^62.
        {"2^62+2^38+1 to float", [](Asm& a) { a.Long((1LL << 62) + (1LL << 38) + 1).Conv(L, F).Conv(F, V); },
         "r 0x1.000002p+62"},
        {"-(2^62+2^38+1) to float", [](Asm& a) { a.Long(-((1LL << 62) + (1LL << 38) + 1)).Conv(L, F).Conv(F, V); },
         "r -0x1.000002p+62"},
        {"2^53+2^29+1 to float", [](Asm& a) { a.Long((1LL << 53) + (1LL << 29) + 1).Conv(L, F).Conv(F, V); },
         "r 0x1.000002p+53"},
        {"2^63-1 to float", [](Asm& a) { a.Long(INT64_MAX).Conv(L, F).Conv(F, V); }, "r 0x1p+63"},
        // Past the largest single a real rounds as IEEE rounds (C's float of a double,
        // through Python's ctypes): down to it under half a step, to infinity from half.
        {"largest single + 2^102 to float", [](Asm& a) { a.Real(0x1.fffffe8p+127).Conv(R, F).Conv(F, V); },
         "r 0x1.fffffep+127"},
        {"-(largest single + 2^102) to float", [](Asm& a) { a.Real(-0x1.fffffe8p+127).Conv(R, F).Conv(F, V); },
         "r -0x1.fffffep+127"},
        {"largest single + 2^103 to float", [](Asm& a) { a.Real(0x1.ffffffp+127).Conv(R, F).Conv(F, V); }, "r inf"},
        {"-(largest single + 2^103) to float", [](Asm& a) { a.Real(-0x1.ffffffp+127).Conv(R, F).Conv(F, V); },
         "r -inf"},
        {"1e300 to float", [](Asm& a) { a.Real(1e300).Conv(R, F).Conv(F, V); }, "r inf"},
    };
    for (const Case& c : cases) {
        Asm a;
        c.program(a);
        auto code = MakeCode(a, "convert");
        QFRValue result;
        ASSERT_EQ(errors.During([&] { result = RunCode(code.get()); }), "") << c.what;
        char want[64];
        if (c.expected[0] == 'r') snprintf(want, sizeof want, "r %a", strtod(c.expected + 2, nullptr));
        else snprintf(want, sizeof want, "%s", c.expected);
        EXPECT_EQ(Describe(result), want) << c.what;
    }
}

// ---------------------------------------------------------------- calls and frames

TEST_F(InterpreterTest, CallsPushFramesPadArgumentsAndReturnTheirValues)
{
    const int sum = BuiltinId("vm_sum");
    // script 0: returns the sum of its three declared arguments' kinds: the count of
    // undefined ones times 100 plus the sum of the rest.
    Asm s0;
    s0.Word(W(eVMI_Push, V, 0, 0xFFF1) | OPERAND).buf->AddVal(int32_t(uint32_t(g_nStartGlobalVariables + 2) | 0xA0000000u));
    s0.Call(sum, 1).Ret();
    const int id0 = scripts.Add(MakeCode(s0, "first_argument", 3));
    // script 1 runs off its end; script 2 exits.
    Asm s1;
    s1.Int(1).Word(W(eVMI_PopNull, I));
    const int id1 = scripts.Add(MakeCode(s1, "falls_off"));
    Asm s2;
    s2.Exit();
    const int id2 = scripts.Add(MakeCode(s2, "exits"));
    // script 3: the argument count it sees.
    Asm s3;
    s3.Call(BuiltinId("vm_stack_info"), 0).Ret();
    const int id3 = scripts.Add(MakeCode(s3, "counts", 3));

    struct Case {
        const char* what;
        void (*program)(Asm&, int, int, int, int);
        const char* expected;
    };
    const Case cases[] = {
        {"a declared argument beyond the call reads undefined",
         [](Asm& a, int id0, int, int, int) { a.Real(5).Conv(R, V).Call(id0, 1).Ret(); }, "r 0x1.4p+2"},
        {"three declared, one given: the count is three",
         [](Asm& a, int, int, int, int id3) { a.Real(5).Conv(R, V).Call(id3, 1).Ret(); }, "r 0x1.8p+1"},
        {"three declared, five given: all five",
         [](Asm& a, int, int, int, int id3) {
             for (int i = 0; i < 5; ++i) a.Real(i).Conv(R, V);
             a.Call(id3, 5).Ret();
         },
         "r 0x1.4p+2"},
        {"running off the end returns the real 0", [](Asm& a, int, int id1, int, int) { a.Call(id1, 0).Ret(); }, "r 0x0p+0"},
        {"exit returns undefined", [](Asm& a, int, int, int id2, int) { a.Call(id2, 0).Ret(); }, "kind 5"},
        {"499999 takes the script id from argument 0",
         [](Asm& a, int, int, int, int id3) {
             a.Real(1).Conv(R, V).Real(2).Conv(R, V).Real(id3).Conv(R, V).Call(499999, 3).Ret();
         },
         "r 0x1.8p+1"},
    };
    for (const Case& c : cases) {
        Asm a;
        c.program(a, id0, id1, id2, id3);
        auto code = MakeCode(a, "caller");
        QFRValue result;
        ASSERT_EQ(errors.During([&] { result = RunCode(code.get()); }), "") << c.what;
        char want[64];
        if (c.expected[0] == 'r') snprintf(want, sizeof want, "r %a", strtod(c.expected + 2, nullptr));
        else snprintf(want, sizeof want, "%s", c.expected);
        EXPECT_EQ(Describe(result), want) << c.what;
        EXPECT_EQ(g_pCurrentExec, nullptr);
    }
    // The script id taken from argument 0 is an id: a script's index alone names none.
    Asm byIndex;
    byIndex.Real(id3 - SCRIPT_ID_BASE).Conv(R, V).Call(499999, 1).Ret();
    auto indexCall = MakeCode(byIndex, "caller");
    EXPECT_THAT(ErrorOf(indexCall.get()), HasSubstr("call to non-existent script"));
}

// fib(n) by recursion: deep enough to grow the stack many times.
TEST_F(InterpreterTest, RecursionGrowsTheStackAndKeepsFramesIntact)
{
    // fib(n): if n < 2 return n; return fib(n-1) + fib(n-2)
    Asm f;
    const int32_t self = SCRIPT_ID_BASE;   // the first script added
    const int32_t argSlot = g_nStartGlobalVariables + 2;
    auto pushArg = [&](Asm& a) { a.Word(W(eVMI_Push, V, 0, 0xFFF1) | OPERAND).buf->AddVal(int32_t(uint32_t(argSlot) | 0xA0000000u)); };
    pushArg(f);
    f.Real(2).Op(eVMI_Set, R, V, 1u << 8);
    const int32_t branch = f.Here();
    f.Word(0);
    pushArg(f);
    f.Real(1).Op(eVMI_Sub, R, V).Call(self, 1);
    pushArg(f);
    f.Real(2).Op(eVMI_Sub, R, V).Call(self, 1);
    f.Op(eVMI_Add, V, V).Ret();
    const int32_t base = f.Here();
    pushArg(f);
    f.Ret();
    f.Patch(branch, (eVMI_BranchTrue << 24) | uint32_t((base - branch) / 4));
    scripts.Add(MakeCode(f, "fib", 1));

    Asm a;
    a.Real(18).Conv(R, V).Call(self, 1).Ret();
    auto code = MakeCode(a, "main");
    QFRValue result;
    ASSERT_EQ(errors.During([&] { result = RunCode(code.get()); }), "");
    EXPECT_EQ(result.val, 2584.0);

    // Deep recursion: depth 600 needs more than one stack block.
    Asm deep;   // d(n): if n < 1 return 0; return d(n - 1) + 1
    pushArg(deep);
    deep.Real(1).Op(eVMI_Set, R, V, 1u << 8);
    const int32_t b2 = deep.Here();
    deep.Word(0);
    pushArg(deep);
    deep.Real(1).Op(eVMI_Sub, R, V).Call(SCRIPT_ID_BASE + 1, 1).Real(1).Op(eVMI_Add, R, V).Ret();
    const int32_t stop = deep.Here();
    deep.Real(0).Conv(R, V).Ret();
    deep.Patch(b2, (eVMI_BranchTrue << 24) | uint32_t((stop - b2) / 4));
    scripts.Add(MakeCode(deep, "deep", 1));
    Asm m2;
    m2.Real(600).Conv(R, V).Call(SCRIPT_ID_BASE + 1, 1).Ret();
    auto code2 = MakeCode(m2, "main");
    ASSERT_EQ(errors.During([&] { result = RunCode(code2.get()); }), "");
    EXPECT_EQ(result.val, 600.0);
}

TEST_F(InterpreterTest, NineHundredAndSixtyArgumentSlotsTakeAHeapStack)
{
    Asm a;
    a.Call(BuiltinId("vm_stack_info"), 0).Ret();
    auto code = MakeCode(a, "slots");
    for (int slots : {959, 960}) {
        std::vector<RValue> args(static_cast<size_t>(slots));
        for (RValue& v : args) SetReal(&v, 1);
        QFRValue result;
        ASSERT_EQ(errors.During([&] { result = RunCode(code.get(), nullptr, args); }), "");
        EXPECT_EQ(result.val, double(slots));
        // Both start with 16,384 bytes (959 slots in a pool block, 960 in a heap block of
        // 16 x 960 + 1,024) and grow once when the first instruction finds under 1,024
        // bytes free.
        EXPECT_EQ(g_seenStackSize, 16384 + 16384) << slots;
        if (!MemoryManager::ms_SystemAlloc) {
            EXPECT_TRUE(g_seenHeapStack) << slots;
        }
    }
}

// ---------------------------------------------------------------- line lookup

struct LineCase {
    int position;
    int line;
    const char* file;
};
#define INTERPRETER_LINE_TEXT
#include "../data/interpreter_lines.inc"
#undef INTERPRETER_LINE_TEXT
const LineCase kLineCases[] = {
#include "../data/interpreter_lines.inc"
};

TEST(InterpreterLines, LineNumbersMatchTheTextsOwnLineSplitting)
{
    static const std::string text = kLineText;   // one address for the whole test
    for (const LineCase& c : kLineCases) {
        VMDebugInfo* pair = nullptr;
        int32_t pairs[2] = {0, c.position};
        VMBuffer debug;
        debug.m_pBuffer = reinterpret_cast<uint8_t*>(pairs);
        debug.m_size = 8;
        pair = VM::DebugInfo(&debug, 0);
        char* name = nullptr;
        EXPECT_EQ(VM::DebugLineNumber(pair, text.c_str(), &name), c.line) << "position " << c.position;
        EXPECT_STREQ(name != nullptr ? name : "", c.file) << "position " << c.position;
        QFStrFree(name);
        debug.m_pBuffer = nullptr;
    }
    EXPECT_EQ(VM::DebugLineNumber(nullptr, text.c_str(), nullptr), -1);
    EXPECT_STREQ(VM::DebugLine(nullptr, text.c_str()), "<unknown source line>");
}

// ---------------------------------------------------------------- variables and arrays

TEST_F(InterpreterTest, LocalsSelfGlobalsAndStaticsAreReadAndWritten)
{
    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(self);
    const int slot = 100000;
    Asm a;
    a.Real(4).Conv(R, V).PopVar(-7, 0);             // local 0 = 4
    a.PushVar(-7, 0).Real(3).Op(eVMI_Mul, R, V).PopVar(-1, slot);   // self.x = local * 3
    a.PushVar(-1, slot).PopVar(-16, slot);          // static x = self.x
    a.PushVar(-16, slot).Real(1).Op(eVMI_Add, R, V).Ret();
    auto code = MakeCode(a, "vars", 0, 2);
    QFRValue result;
    ASSERT_EQ(errors.During([&] { result = RunCode(code.get(), self); }), "");
    EXPECT_EQ(result.val, 13.0);
    const RValue* x = self->InternalReadQFVar(slot);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->val, 12.0);
    RemoveGlobalObject(self);

    // An unassigned local is reported by name.
    Asm b;
    b.Word(W(eVMI_PushLocal, V) | OPERAND).buf->AddVal(int32_t(3));
    b.Ret();
    auto unset = MakeCode(b, "unset", 0, 4);
    EXPECT_THAT(ErrorOf(unset.get()), HasSubstr("not set before reading it."));

    // A read that finds no instance (object 5 has none) leaves the entry unset: that is
    // what is reported.
    Asm c;
    c.PushVar(5, slot).Ret();
    auto none = MakeCode(c, "no_instance", 0, 2);
    const std::string report = ErrorOf(none.get());
    EXPECT_THAT(report, HasSubstr("not set before reading it."));
    EXPECT_THAT(report, Not(HasSubstr("Unable to find any instance")));
}

// With the trace on, a push writes what it is getting and what it got, and a pop
// the variable's name and the stored value.
TEST_F(InterpreterTest, TheTraceWritesEveryVariablePushAndPop)
{
    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(self);
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "laps_traced");
    Asm a;
    a.Real(5).Conv(R, V).PopVar(-1, slot);
    a.PushVar(-1, slot).Ret();
    auto code = MakeCode(a, "traced");
    QFRValue result;
    const std::string written = Traced(code.get(), self, &result);
    RemoveGlobalObject(self);
    EXPECT_EQ(result.val, 5.0);
    const std::string name = Variable_GetName(slot);
    char pushed[128];
    snprintf(pushed, sizeof pushed, "%s(%d)(%08x) == 5", name.c_str(), slot, unsigned(VALUE_REAL));
    EXPECT_THAT(written, HasSubstr(name + " == 5getting variable"));
    EXPECT_THAT(written, HasSubstr("getting variable oind=-1, varind=" + std::to_string(slot)));
    EXPECT_THAT(written, HasSubstr(pushed));
}

// With the trace on, a built-in call writes its result; a call of an extension function
// by its id does not.
TEST_F(InterpreterTest, TheTraceWritesTheResultsOfBuiltInsButNotOfExtensionCalls)
{
    const ExtensionFunctionHooks saved = g_ExtensionFunctionHooks;
    g_ExtensionFunctionHooks.call = [](CInstance*, CInstance*, int, int, RValue*, RValue* result) {
        FREE_RValue(result);
        SetReal(result, 7);
    };
    struct Case {
        const char* what;
        int id;
        bool written;
    };
    const Case cases[] = {
        {"built-in", BuiltinId("vm_sum"), true},
        {"extension by id", EXTENSION_ID_OFFSET + 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asm a;
        a.Real(7).Conv(R, V).Call(c.id, 1).Ret();
        auto code = MakeCode(a, "traced_call");
        QFRValue result;
        const std::string written = Traced(code.get(), nullptr, &result);
        EXPECT_EQ(result.val, 7.0);
        EXPECT_EQ(written.find("result == ") != std::string::npos, c.written) << written;
    }
    g_ExtensionFunctionHooks = saved;
}

// With the trace on, a call of a bytecode script writes the callee's source text as it
// stands: the trace line that follows it comes right after its last character.
TEST_F(InterpreterTest, TheTraceWritesACalleesSourceTextAsItStands)
{
    Asm s;
    s.Real(7).Conv(R, V).Call(BuiltinId("vm_sum"), 1).Ret();
    auto callee = MakeCode(s, "traced_callee");
    callee->i_str = "return vm_sum(7);";
    const int id = scripts.Add(std::move(callee));
    Asm a;
    a.Call(id, 0).Ret();
    auto code = MakeCode(a, "traced_caller");
    QFRValue result;
    const std::string written = Traced(code.get(), nullptr, &result);
    EXPECT_EQ(result.val, 7.0);
    EXPECT_THAT(written, HasSubstr("return vm_sum(7);result == "));
}

// The delete form on a local answers whether the local holds undefined: one never
// assigned holds nothing at all, and one holding a number is no undefined either.
TEST_F(InterpreterTest, DeletingALocalTellsWhetherItHoldsUndefined)
{
    const int beyondTheArguments = g_nStartGlobalVariables + 2 + 5;
    struct Case {
        const char* what;
        int local;
        double deleted;
    } cases[] = {{"never assigned", 1, 0.0}, {"a number", 0, 0.0}, {"undefined", 2, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asm a;
        a.Real(4).Conv(R, V).PopVar(-7, 0);
        a.PushVar(-15, beyondTheArguments).PopVar(-7, 2);   // an argument past the count reads undefined
        a.PopVar(-7, c.local, 8).Ret();
        auto code = MakeCode(a, "delete_local", 0, 3);
        QFRValue result;
        ASSERT_EQ(errors.During([&] { result = RunCode(code.get()); }), "");
        EXPECT_EQ(result.kind, uint32_t(VALUE_BOOL));
        EXPECT_EQ(result.val, c.deleted);
    }
}

TEST_F(InterpreterTest, ArrayBreakOperationsBuildNestedArraysAndCheckIndexes)
{
    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(self);
    const int slot = 100000;
    // self.grid = []; grid[2][3] = 7 through -4 then -3; then read grid[2][3] by -2.
    Asm a;
    a.Real(0).Conv(R, V).PopVar(-1, slot);
    a.Real(7).Conv(R, V);                              // the value
    a.PushVar(-1, slot);                               // the array
    a.Int(2).Break(-4);                                // pointer to element 2 (an inner array)
    a.Int(3).Break(-1).Break(-3);                      // store at 3 of the inner array
    a.Break(-9);
    a.Exit();
    auto build = MakeCode(a, "build");
    // grid is the real 0 at first: -4 refuses it.
    EXPECT_THAT(ErrorOf(build.get(), self), HasSubstr("variable is not an array"));

    RValue* grid = self->InternalGetQFVar(slot);
    MakeArrayValue(grid, self);
    Asm b;
    b.Real(7).Conv(R, V).PushVar(-1, slot).Int(2).Break(-4).Int(3).Break(-3);
    b.PushVar(-1, slot).Int(2).Break(-2).Int(3).Break(-2).Ret();
    auto nested = MakeCode(b, "nested");
    QFRValue result;
    ASSERT_EQ(errors.During([&] { result = RunCode(nested.get(), self); }), "");
    EXPECT_EQ(result.val, 7.0);
    grid = self->InternalGetQFVar(slot);
    ASSERT_EQ(grid->Kind(), VALUE_ARRAY);
    EXPECT_EQ(grid->pArray->length, 3);
    ASSERT_EQ(grid->pArray->m_Array[2].Kind(), VALUE_ARRAY);
    EXPECT_EQ(grid->pArray->m_Array[2].pArray->length, 4);

    struct Case {
        int32_t index;
        const char* error;
    };
    for (const Case& c : {Case{31999, ""}, Case{32000, "Array index must be < 32000"}, Case{-1, "Array index must be positive"}}) {
        Asm k;
        k.Int(c.index).Break(-1).Word(W(eVMI_PopNull, I));
        auto check = MakeCode(k, "check");
        const std::string error = ErrorOf(check.get());
        if (*c.error == '\0') EXPECT_EQ(error, "") << c.index;
        else EXPECT_THAT(error, HasSubstr(c.error)) << c.index;
    }
    // -2 on a value that is no array reads it as any indexed read does: reported.
    Asm r;
    r.Real(5).Conv(R, V).Int(1).Break(-2).Ret();
    auto readNumber = MakeCode(r, "read_number");
    EXPECT_THAT(ErrorOf(readNumber.get()), HasSubstr("trying to index a variable which is not an array"));
    // -10 leaves the entry and pushes whether it is undefined.
    Asm n;
    n.Word(W(eVMI_Push, U, 0, 0)).Conv(I, V);            // the real 0 as a variable
    n.Break(-10).Conv(B, I).Conv(I, V).Ret();
    auto nullTest = MakeCode(n, "null");
    ASSERT_EQ(errors.During([&] { result = RunCode(nullTest.get()); }), "");
    EXPECT_EQ(result.val, 0.0);
    RemoveGlobalObject(self);
}

// The static-initialised test (-6) and mark (-7) of a code entry with no static struct
// yet: a script that already has one keeps it, so a mark made through it is seen and a
// struct made here is the script's too.
TEST_F(InterpreterTest, StaticInitialisedBreaksShareTheScriptsStaticStruct)
{
    struct SharedCase {
        const char* name;
        bool scriptHasStatics;
        double seen;
    };
    const SharedCase cases[] = {
        {"marked through the script's struct", true, 1.0},
        {"no struct yet", false, 0.0},
    };
    const int savedSlot = g_staticSlotIndex;
    g_staticSlotIndex = 100000 + 77;
    int32_t codeIndex = 912340;
    for (const SharedCase& c : cases) {
        Asm a;
        a.Break(-6).Conv(B, I).Conv(I, V).Ret();
        auto code = MakeCode(a, c.name);
        code->i_CodeIndex = codeIndex++;
        CCode* entry = code.get();
        const int id = scripts.Add(std::move(code));
        CScript* script = Script_Main_items[id - SCRIPT_ID_BASE];
        QFObjectBase* statics = nullptr;
        if (c.scriptHasStatics) {
            statics = Code_CreateStatic();
            SetReal(statics->InternalGetQFVar(g_staticSlotIndex), 1.0);
            script->s_pStaticObject = statics;
        }
        QFRValue result;
        ASSERT_EQ(errors.During([&] { result = RunCode(entry); }), "") << c.name;
        EXPECT_EQ(result.val, c.seen) << c.name;
        ASSERT_NE(entry->m_pStaticObject, nullptr) << c.name;
        if (statics != nullptr) {
            EXPECT_EQ(entry->m_pStaticObject, statics) << c.name;
        }
        EXPECT_EQ(script->s_pStaticObject, entry->m_pStaticObject) << c.name;
    }
    g_staticSlotIndex = savedSlot;
}

// -11 takes its reference from the word's 4-byte operand; a word that carries none is
// refused, as the operand would be the next instruction. -4 refuses the last int index,
// whose length would be one past the int range.
TEST_F(InterpreterTest, ReferenceAndPrepareBreaksRefuseWhatTheyCannotHold)
{
    struct RefCase {
        uint32_t operand;
        uint32_t typeId;
    };
    const RefCase refs[] = {
        {(14u << 24) | 5u, 0x04000001u},
        {(15u << 24) | 0xFFFFFFu, 0x04000004u},
        {(3u << 24) | 7u, 0x01000003u},
        {(0u << 24) | 0u, 0x01000000u},
    };
    for (const RefCase& c : refs) {
        Asm a;
        a.Word(W(0xFF, I, 0, 0xFFF5));
        a.buf->AddVal(int32_t(c.operand));
        a.Ret();
        auto code = MakeCode(a, "reference");
        QFRValue result;
        ASSERT_EQ(errors.During([&] { result = RunCode(code.get()); }), "") << std::hex << c.operand;
        EXPECT_EQ(result.Kind(), VALUE_REF) << std::hex << c.operand;
        EXPECT_EQ(uint64_t(result.v64), (uint64_t(c.typeId) << 32) | (c.operand & 0xFFFFFFu)) << std::hex << c.operand;
    }
    Asm bare;
    bare.Break(-11).Ret();
    auto noOperand = MakeCode(bare, "reference_without_operand");
    EXPECT_THAT(ErrorOf(noOperand.get()), HasSubstr("Unhandled break instruction 0000fff5"));

    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(self);
    const int slot = 100002;
    MakeArrayValue(self->InternalGetQFVar(slot), self);
    struct IndexCase {
        int32_t index;
        const char* error;                           // in the report, or "" for none
        int length;                                  // of the array afterwards
    };
    const IndexCase indexes[] = {
        {2, "", 3},
        {INT32_MAX, "Variable Index [2147483647] out of range [3]", 3},
        {-1, "Variable Index [-1] out of range [3]", 3},
    };
    for (const IndexCase& c : indexes) {
        Asm a;
        a.PushVar(-1, slot).Int(c.index).Break(-4).Word(W(eVMI_PopNull, V)).Break(-9).Exit();
        auto code = MakeCode(a, "prepare");
        const std::string report = ErrorOf(code.get(), self);
        if (*c.error == '\0') EXPECT_EQ(report, "") << c.index;
        else EXPECT_THAT(report, HasSubstr(c.error)) << c.index;
        const RValue* grid = self->InternalReadQFVar(slot);
        ASSERT_EQ(grid->Kind(), VALUE_ARRAY) << c.index;
        EXPECT_EQ(grid->pArray->length, c.length) << c.index;
    }
    RemoveGlobalObject(self);
}

// A nested store goes into the array the variable holds, shared or not: copied for the
// write, the copy would sit in the stack's entry and go with it, and the store be lost.
TEST_F(InterpreterTest, ANestedStoreWritesIntoTheVariablesArrayInPlace)
{
    const bool copyOnWrite = g_fCopyOnWriteEnabled;
    g_fCopyOnWriteEnabled = true;
    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(self);
    const int slot = 100001;
    RValue* grid = self->InternalGetQFVar(slot);
    MakeArrayValue(grid, self);
    RefDynamicArrayOfRValue* array = grid->pArray;
    array->m_Owner = -77;                         // made by other code
    Asm b;
    b.Real(7).Conv(R, V).PushVar(-1, slot).Int(2).Break(-4).Int(3).Break(-3).Exit();
    auto nested = MakeCode(b, "nested");
    EXPECT_EQ(ErrorOf(nested.get(), self), "");
    grid = self->InternalGetQFVar(slot);
    ASSERT_EQ(grid->Kind(), VALUE_ARRAY);
    EXPECT_EQ(grid->pArray, array);
    ASSERT_EQ(array->length, 3);
    ASSERT_EQ(array->m_Array[2].Kind(), VALUE_ARRAY);
    ASSERT_EQ(array->m_Array[2].pArray->length, 4);
    EXPECT_EQ(REAL_RValue(&array->m_Array[2].pArray->m_Array[3]), 7.0);
    RemoveGlobalObject(self);
    g_fCopyOnWriteEnabled = copyOnWrite;
}

// A pointer value that does not carry the run's element-reference marker (here one a
// built-in made, pointing at a 4-byte global) is never followed, in or out of
// wallpaper mode: read as an array or a struct it would read memory past its target.
TEST_F(InterpreterTest, APointerWithoutTheMarkerIsNeverFollowed)
{
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "unmarked_field");
    struct Case {
        const char* name;
        bool wallpaper;
        std::function<void(Asm&)> use;            // the pointer is on the stack
        const char* error;                        // in the report, or "" for none
    };
    const Case cases[] = {
        {"-4 prepares no element", false, [](Asm& a) { a.Int(0).Break(-4).Word(W(eVMI_PopNull, V)).Exit(); }, "variable is not an array"},
        {"-4 in wallpaper mode", true, [](Asm& a) { a.Int(0).Break(-4).Word(W(eVMI_PopNull, V)).Exit(); }, "variable is not an array"},
        {"-2 reads no element", false, [](Asm& a) { a.Int(0).Break(-2).Ret(); }, ""},
        {"-3 stores into no element", false, [](Asm& a) {
             a.Real(1).Conv(R, V).Call(BuiltinId("vm_give"), 0).Int(0).Break(-3).Exit();
         }, "Array setup incorrect"},
        {"-9 reads no struct", false, [slot](Asm& a) { a.PushVar(-9, slot).Ret(); }, ""},
        {"-9 stores into no struct", false, [slot](Asm& a) {
             a.Real(1).Conv(R, V).Call(BuiltinId("vm_give"), 0).PopVar(-9, slot).Exit();
         }, ""},
    };
    const bool wallpaper = g_fDoWallpaper;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_givenKind = VALUE_PTR;
        g_fDoWallpaper = c.wallpaper;
        Asm a;
        if (std::string(c.name).find("stores") == std::string::npos) a.Call(BuiltinId("vm_give"), 0);   // else the case pushes it
        c.use(a);
        auto code = MakeCode(a, "unmarked");
        const std::string report = ErrorOf(code.get());
        g_fDoWallpaper = wallpaper;
        if (*c.error != '\0') {
            EXPECT_THAT(report, HasSubstr(c.error));
        }
        EXPECT_EQ(g_givenKind, uint32_t(VALUE_PTR)) << "the pointer's target was written";
    }
}

TEST_F(InterpreterTest, WithBlocksOverAStructRunTheBodyOnceWithItAsSelf)
{
    QFObjectBase* outer = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    QFObjectBase* inner = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(outer);
    AddGlobalObject(inner);
    const int slot = 100000;
    SetReal(inner->InternalGetQFVar(slot), 5);
    SetReal(outer->InternalGetQFVar(slot), 1);
    // with (inner) { x += 10 }  then return self.x + other-free read of outer.x
    Asm a;
    a.PushVar(-1, slot + 1);                           // the struct value held by outer
    a.Imm(-9);
    const int32_t push = a.Here();
    a.Word(0);
    const int32_t body = a.Here();
    a.PushVar(-1, slot).Real(10).Op(eVMI_Add, R, V).PopVar(-1, slot);
    const int32_t pop = a.Here();
    a.Word((eVMI_PopEnv << 24) | (uint32_t((body - pop) / 4) & 0x7FFFFF));
    a.PushVar(-1, slot).Ret();
    a.Patch(push, (eVMI_PushEnv << 24) | uint32_t((pop - push) / 4));
    RValue ref;
    ref.pObj = inner;
    ref.flags = 0;
    ref.kind = VALUE_OBJECT;
    RValue* held = outer->InternalGetQFVar(slot + 1);
    *held = ref;
    auto code = MakeCode(a, "with");
    QFRValue result;
    ASSERT_EQ(errors.During([&] { result = RunCode(code.get(), outer); }), "");
    EXPECT_EQ(Describe(result), "r 0x1p+0");           // self is outer again
    EXPECT_EQ(inner->InternalReadQFVar(slot)->val, 15.0);

    // noone runs nothing.
    Asm b;
    b.Imm(-4);
    const int32_t p2 = b.Here();
    b.Word(0);
    const int32_t body2 = b.Here();
    b.Call(BuiltinId("vm_fail"), 0).Word(W(eVMI_PopNull, V));
    const int32_t pop2 = b.Here();
    b.Word((eVMI_PopEnv << 24) | (uint32_t((body2 - pop2) / 4) & 0x7FFFFF));
    b.Patch(p2, (eVMI_PushEnv << 24) | uint32_t((pop2 - p2) / 4));
    auto none = MakeCode(b, "noone");
    EXPECT_EQ(ErrorOf(none.get(), outer), "");
    RemoveGlobalObject(outer);
    RemoveGlobalObject(inner);
}

std::vector<QFObjectBase*> g_visited;
void BiVisit(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    g_visited.push_back(reinterpret_cast<QFObjectBase*>(self));
    SetUndefined(&result);
}

// with (target) { vm_visit() } and then the self it ends with, for each object.
TEST_F(InterpreterTest, WithBlocksOverObjectsRunTheirInstancesInTheInterpretersOrder)
{
    if (BuiltinId("vm_visit") < 0)
        Function_Add("vm_visit", BiVisit, 0, false);
    MakeGlobalRoot();
    Object_Init();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Object_Add(), i);
    {
        TestRoom room;
        CInstance* one = room.Place(0, 300000, 0, INSTFLAG_CREATED);
        CInstance* a1 = room.Place(1, 300001, 0, INSTFLAG_CREATED);
        CInstance* a2 = room.Place(1, 300002, 0, INSTFLAG_CREATED);
        CInstance* b1 = room.Place(2, 300003, 0, INSTFLAG_CREATED);
        CInstance* b2 = room.Place(2, 300004, 0, INSTFLAG_CREATED);
        CInstance* b3 = room.Place(2, 300005, 0, INSTFLAG_CREATED);
        QFObjectBase* self = NewStruct();
        AddGlobalObject(self);
        auto object = [](QFObjectBase* o) { return o; };
        struct Case {
            int16_t target;
            std::vector<QFObjectBase*> order;
        };
        const Case cases[] = {
            {0, {object(one)}},
            {1, {object(a1), object(a2)}},
            {2, {object(b3), object(b2), object(b1)}},
            {-4, {}},
        };
        for (const Case& c : cases) {
            Asm a;
            a.Imm(c.target);
            const int32_t push = a.Here();
            a.Word(0);
            const int32_t body = a.Here();
            a.Call(BuiltinId("vm_visit"), 0).Word(W(eVMI_PopNull, V));
            const int32_t pop = a.Here();
            a.Word((eVMI_PopEnv << 24) | (uint32_t((body - pop) / 4) & 0x7FFFFF));
            a.Call(BuiltinId("vm_visit"), 0).Word(W(eVMI_PopNull, V)).Exit();
            a.Patch(push, (eVMI_PushEnv << 24) | uint32_t((pop - push) / 4));
            auto code = MakeCode(a, "with_objects");
            g_visited.clear();
            ASSERT_EQ(ErrorOf(code.get(), self), "") << c.target;
            std::vector<QFObjectBase*> expected = c.order;
            expected.push_back(self);                    // self again after the block
            EXPECT_EQ(g_visited, expected) << c.target;
        }
        RemoveGlobalObject(self);
    }
    FINALIZE_Object_Main();
}

// Leaving a with over three instances by its break form lets the instance array go
// (the leak check sees one kept) and puts back the self of before the block.
TEST_F(InterpreterTest, ABreakOutOfAWithOverManyInstancesRestoresSelf)
{
    if (BuiltinId("vm_visit") < 0)
        Function_Add("vm_visit", BiVisit, 0, false);
    MakeGlobalRoot();
    Object_Init();
    ASSERT_EQ(Object_Add(), 0);
    {
        TestRoom room;
        room.Place(0, 300001, 0, INSTFLAG_CREATED);
        room.Place(0, 300002, 0, INSTFLAG_CREATED);
        CInstance* last = room.Place(0, 300003, 0, INSTFLAG_CREATED);
        QFObjectBase* self = NewStruct();
        AddGlobalObject(self);
        Asm a;
        a.Imm(0);
        const int32_t push = a.Here();
        a.Word(0);
        const int32_t body = a.Here();
        a.Call(BuiltinId("vm_visit"), 0).Word(W(eVMI_PopNull, V));
        a.Word((eVMI_PopEnv << 24) | 0xF00000u);   // break
        const int32_t leave = a.Here();
        a.Word(0);
        const int32_t pop = a.Here();
        a.Word((eVMI_PopEnv << 24) | (uint32_t((body - pop) / 4) & 0x7FFFFF));
        const int32_t after = a.Here();
        a.Call(BuiltinId("vm_visit"), 0).Word(W(eVMI_PopNull, V)).Exit();
        a.Patch(push, (eVMI_PushEnv << 24) | uint32_t((pop - push) / 4));
        a.Patch(leave, (eVMI_Branch << 24) | uint32_t((after - leave) / 4));
        auto code = MakeCode(a, "with_break");
        g_visited.clear();
        ASSERT_EQ(ErrorOf(code.get(), self), "");
        EXPECT_EQ(g_visited, (std::vector<QFObjectBase*>{last, self}));
        RemoveGlobalObject(self);
    }
    FINALIZE_Object_Main();
}

// Each push of a string constant makes a string of its own, held once.
TEST_F(InterpreterTest, EachPushOfAStringConstantMakesAStringOfItsOwn)
{
    QFObjectBase* self = NewStruct();
    AddGlobalObject(self);
    StringTable table({"lap"});
    Asm a;
    a.Str(0).Conv(S, V).PopVar(-1, 100000).Str(0).Conv(S, V).PopVar(-1, 100001).Exit();
    auto code = MakeCode(a, "constants");
    ASSERT_EQ(ErrorOf(code.get(), self), "");
    const RValue* first = self->InternalReadQFVar(100000);
    const RValue* second = self->InternalReadQFVar(100001);
    ASSERT_TRUE(first != nullptr && second != nullptr);
    ASSERT_EQ(first->Kind(), uint32_t(VALUE_STRING));
    ASSERT_EQ(second->Kind(), uint32_t(VALUE_STRING));
    EXPECT_NE(first->pRefString, second->pRefString);
    for (const RValue* v : {first, second}) {
        EXPECT_EQ(v->pRefString->m_refCount, 1);
        EXPECT_STREQ(RValueText(*v), "lap");
    }
    RemoveGlobalObject(self);
}

// A -9 read whose target names nothing reports why and leaves the entry unset; with
// errors suppressed the unset entry is then reported too, which ends the run: the
// code never goes on with a made-up value.
TEST_F(InterpreterTest, ATargetReadThatFindsNothingLeavesTheEntryUnset)
{
    if (BuiltinId("vm_visit") < 0)
        Function_Add("vm_visit", BiVisit, 0, false);
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "far_field");
    StringTable table({"abc"});
    struct Case {
        const char* name;
        std::function<void(Asm&)> target;
        const char* report;                       // of the failed lookup
    };
    const Case cases[] = {
        {"an object index with no instance", [](Asm& a) { a.Int(5).Conv(I, V); }, "Unable to find instance for object index 5"},
        {"a string", [](Asm& a) { a.Str(0).Conv(S, V); }, "Unable to use string \"abc\" as struct"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        c.target(a);
        a.PushVar(-9, slot).Word(W(eVMI_PopNull, V)).Call(BuiltinId("vm_visit"), 0).Word(W(eVMI_PopNull, V)).Exit();
        auto code = MakeCode(a, "far");
        g_visited.clear();
        EXPECT_THAT(ErrorOf(code.get()), HasSubstr(c.report));

        g_fSuppressErrors = true;
        Code_Error_Occured = false;
        EXPECT_EQ(ErrorOf(code.get()), "");
        g_fSuppressErrors = false;
        EXPECT_TRUE(Code_Error_Occured);
        EXPECT_TRUE(g_visited.empty()) << "the run went on past the unset read";
        Code_Error_Occured = false;
    }
}

// Stores that cannot be made end the run: an argument scope that leads nowhere is an
// execution error of its own, and a read-only built-in is reported and then fails the
// store. Neither writes anything.
TEST_F(InterpreterTest, StoresThatCannotBeMadeEndTheRun)
{
    if (BuiltinId("vm_visit") < 0)
        Function_Add("vm_visit", BiVisit, 0, false);
    struct BuiltInRows {
        int32_t start = g_nStartGlobalVariables;
        BuiltInRows() { INITIALIZE_Variable_BuiltIn(); }
        ~BuiltInRows()
        {
            Variable_BuiltIn_ClearRows();
            g_nStartGlobalVariables = start;
        }
    } rows;
    const int readOnly = Variable_BuiltIn_Find("room_first");
    ASSERT_GE(readOnly, g_nStartGlobalVariables);
    ASSERT_FALSE(builtin_variables[readOnly].f_canset);
    struct Case {
        const char* name;
        int16_t type;
        int32_t slot;
        const char* report;
    };
    const Case cases[] = {
        {"an argument three scopes out", -13, 1 | (3 << 8), "Unable to find any instance for argument scope '1 / 3'"},
        {"an argument beyond the call's", -13, 4, "Unable to find any instance for argument scope '4 / 0'"},
        {"a read-only global built-in", -6, readOnly, "unable to set built in variable room_first\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Asm a;
        a.Real(7).Conv(R, V).PopVar(c.type, c.slot);
        a.Call(BuiltinId("vm_visit"), 0).Word(W(eVMI_PopNull, V)).Exit();
        auto code = MakeCode(a, "store");
        g_visited.clear();
        EXPECT_THAT(ErrorOf(code.get()), HasSubstr(c.report));

        g_fSuppressErrors = true;
        Code_Error_Occured = false;
        ErrorOf(code.get());
        g_fSuppressErrors = false;
        EXPECT_TRUE(Code_Error_Occured);
        EXPECT_TRUE(g_visited.empty()) << "the run went on past the store";
        Code_Error_Occured = false;
    }
}

// A read of an argument past the call's count touches no slot beyond the arguments:
// it fails with its report and the run goes no further.
TEST_F(InterpreterTest, AReadOfAnArgumentPastTheCountFails)
{
    if (BuiltinId("vm_visit") < 0)
        Function_Add("vm_visit", BiVisit, 0, false);
    Asm a;
    a.PushVar(-13, 4).Word(W(eVMI_PopNull, V)).Call(BuiltinId("vm_visit"), 0).Word(W(eVMI_PopNull, V)).Exit();
    auto code = MakeCode(a, "read");
    g_visited.clear();
    EXPECT_NE(ErrorOf(code.get()), "");
    EXPECT_TRUE(g_visited.empty()) << "the run went on past the read";
}

// A target that names nothing is named in its error as every interpreter message
// names the object a target stands for.
TEST_F(InterpreterTest, UnresolvedTargetsAreNamedLikeEveryOtherObject)
{
    const int slot = 100000;   // no name: the loader gave none
    StringTable table({"abc"});
    const int32_t undefined = BuiltinId("vm_give");   // gives undefined
    struct Case {
        const char* name;
        std::function<void(Asm&)> code;
        std::string report;
    };
    const std::string index = std::to_string(slot) + ", " + std::to_string(ARRAY_INDEX_NO_INDEX) + ") cannot be resolved.";
    const Case cases[] = {
        {"-9 read", [&](Asm& a) { a.Call(undefined, 0).PushVar(-9, slot).Ret(); },
         "Variable <unknown_object>.<unknown variable>(" + index},
        {"-10 read", [&](Asm& a) { a.Str(0).Conv(S, V).Call(undefined, 0).PushVar(-10, slot).Ret(); },
         "Variable <unknown_object>.<unknown variable>(" + index},
        {"-9 store", [&](Asm& a) { a.Real(3).Conv(R, V).Call(undefined, 0).PopVar(-9, slot).Exit(); },
         "Variable <unknown_object>.<unknown variable>(" + index},
        {"-10 store", [&](Asm& a) { a.Real(3).Conv(R, V).Str(0).Conv(S, V).Call(undefined, 0).PopVar(-10, slot).Exit(); },
         "Variable <unknown_object>[abc](" + index},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_givenKind = VALUE_UNDEFINED;
        Asm a;
        c.code(a);
        auto code = MakeCode(a, "unresolved");
        EXPECT_THAT(ErrorOf(code.get()), HasSubstr(c.report));
    }
}

// ---------------------------------------------------------------- exceptions

// try { <body> } catch (e) { return e + 1 }: the body at the hook's catch offset.
std::unique_ptr<CCode> TryCatch(void (*body)(Asm&), const char* name)
{
    Asm a;
    const int32_t catchAt = a.Here();
    (void)catchAt;
    a.Real(-1).Conv(R, V).Real(0).Conv(R, V);          // finally offset, catch offset (patched)
    const int32_t catchOperand = 20;                  // the second push's operand: argument 0
    a.Call(BuiltinId("@@try_hook@@"), 2).Word(W(eVMI_PopNull, V));
    body(a);
    a.Real(-100).Conv(R, V).Ret();                    // no throw: -100
    const int32_t handler = a.Here();
    a.Call(BuiltinId("@@try_unhook@@"), 0).Word(W(eVMI_PopNull, V));
    a.Call(BuiltinId("@@finish_catch@@"), 0).Word(W(eVMI_PopNull, V));
    a.Real(1).Op(eVMI_Add, R, V).Ret();
    double at = handler;
    memcpy(a.buf->m_pBuffer + catchOperand, &at, 8);
    return MakeCode(a, name);
}

TEST_F(InterpreterTest, ThrowsReachTheCatchAcrossNestedRunsAndNativeBuiltins)
{
    ASSERT_GE(BuiltinId("@@try_hook@@"), 0);
    ASSERT_GE(BuiltinId("@@throw@@"), 0);
    // A direct throw of 41.
    auto direct = TryCatch([](Asm& a) { a.Real(41).Conv(R, V).Call(BuiltinId("@@throw@@"), 1); }, "direct");
    QFRValue result;
    ASSERT_EQ(errors.During([&] { result = RunCode(direct.get()); }), "");
    EXPECT_EQ(result.val, 42.0);
    EXPECT_FALSE(g_fExceptionThrown);

    // A throw in a nested run under a native built-in.
    Asm thrower;
    thrower.Real(9).Conv(R, V).Call(BuiltinId("@@throw@@"), 1).Ret();
    auto nested = MakeCode(thrower, "thrower");
    g_nestedCode = nested.get();
    auto across = TryCatch([](Asm& a) { a.Call(BuiltinId("vm_nested"), 0).Word(W(eVMI_PopNull, V)); }, "across");
    ASSERT_EQ(errors.During([&] { result = RunCode(across.get()); }), "");
    EXPECT_EQ(result.val, 10.0);
    EXPECT_EQ(g_nestedCalls, 1);
    EXPECT_EQ(g_pCurrentExec, nullptr);

    // A runtime error of a built-in becomes the caught value: an error struct, which
    // the catch then cannot add 1 to.
    auto runtime = TryCatch([](Asm& a) { a.Call(BuiltinId("vm_fail"), 0).Word(W(eVMI_PopNull, V)); }, "runtime");
    EXPECT_THAT(ErrorOf(runtime.get()), HasSubstr("DoAdd :2: Malformed variable"));

    // Without a try, a script throw of a plain value is reported once.
    Asm bare;
    bare.Real(3).Conv(R, V).Call(BuiltinId("@@throw@@"), 1).Ret();
    auto uncaught = MakeCode(bare, "uncaught");
    EXPECT_THAT(ErrorOf(uncaught.get()), HasSubstr("Unable to find a handler for exception 3"));
    EXPECT_EQ(g_pCurrentExec, nullptr);
}

// try { with (inner) { throw 41 } } catch (e) { return e + self.x }, where the catch
// reads self before its unhook: the with-block's record is gone with the stack above
// the try, so its self must go too.
TEST_F(InterpreterTest, ACatchReachedFromInsideAWithBlockRunsWithTheTrysSelf)
{
    QFObjectBase* outer = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    QFObjectBase* inner = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(outer);
    AddGlobalObject(inner);
    const int slot = 100000;
    SetReal(outer->InternalGetQFVar(slot), 1);
    SetReal(inner->InternalGetQFVar(slot), 5);
    *outer->InternalGetQFVar(slot + 1) = ObjectValue(inner);

    Asm a;
    a.Real(-1).Conv(R, V).Real(0).Conv(R, V);          // finally offset, catch offset (patched)
    const int32_t catchOperand = 20;
    a.Call(BuiltinId("@@try_hook@@"), 2).Word(W(eVMI_PopNull, V));
    a.PushVar(-1, slot + 1);
    a.Imm(-9);
    const int32_t push = a.Here();
    a.Word(0);
    const int32_t body = a.Here();
    a.Real(41).Conv(R, V).Call(BuiltinId("@@throw@@"), 1).Word(W(eVMI_PopNull, V));
    const int32_t pop = a.Here();
    a.Word((eVMI_PopEnv << 24) | (uint32_t((body - pop) / 4) & 0x7FFFFF));
    a.Real(-100).Conv(R, V).Ret();
    a.Patch(push, (eVMI_PushEnv << 24) | uint32_t((pop - push) / 4));
    const int32_t handler = a.Here();
    a.PushVar(-1, slot).Op(eVMI_Add, V, V);
    a.Call(BuiltinId("@@try_unhook@@"), 0).Word(W(eVMI_PopNull, V));
    a.Call(BuiltinId("@@finish_catch@@"), 0).Word(W(eVMI_PopNull, V));
    a.Ret();
    double at = handler;
    memcpy(a.buf->m_pBuffer + catchOperand, &at, 8);
    auto code = MakeCode(a, "with_throw");

    QFRValue result;
    ASSERT_EQ(errors.During([&] { result = RunCode(code.get(), outer); }), "");
    EXPECT_EQ(result.val, 42.0);                      // 41 + outer's 1, not inner's 5
    EXPECT_FALSE(g_fExceptionThrown);
    RemoveGlobalObject(outer);
    RemoveGlobalObject(inner);
}

// ---------------------------------------------------------------- breakpoints

int g_stops = 0;
void CountStop() { ++g_stops; }
int g_profilerPauses = 0;
void CountPause(bool paused) { g_profilerPauses += paused ? 1 : 0; }

TEST_F(InterpreterTest, BreakpointsStopRunTheReplacedInstructionAndLeaveTheCodeUnchanged)
{
    Asm a;
    a.Real(2).Real(3);
    const int32_t at = a.Here();
    a.Op(eVMI_Mul, R, R).Conv(R, V).Ret();
    auto code = MakeCode(a, "breaks");
    std::vector<uint8_t> before(code->i_pVM->m_pBuffer, code->i_pVM->m_pBuffer + code->i_pVM->m_size);

    VM::Init();
    g_stops = 0;
    const VMDebugHooks savedHooks = g_VMDebugHooks;
    g_VMDebugHooks.messageLoop = CountStop;
    g_VMDebugHooks.pauseProfiler = CountPause;
    g_profilerPauses = 0;
    void* savedServer = g_pServer;
    int fakeServer = 0;
    g_pServer = &fakeServer;
    uint32_t* address = reinterpret_cast<uint32_t*>(code->i_pVM->m_pBuffer + at);
    VM::SetBreakpoint(address, 0, nullptr);
    VM::SetBreakpoint(address, 0, nullptr);
    int used = 0;
    for (const VMBreakpoint& bp : VM::m_breakpoints) used += bp.address == address;
    EXPECT_EQ(used, 1);
    VM::WriteBreakpointsToMemory();
    EXPECT_EQ(*address, VM_BREAK_WORD);

    QFRValue result;
    for (int run = 1; run <= 2; ++run) {
        ASSERT_EQ(errors.During([&] { result = RunCode(code.get()); }), "");
        EXPECT_EQ(result.val, 6.0);
        EXPECT_EQ(g_stops, run);
        EXPECT_EQ(g_profilerPauses, run) << "the profiler pauses as the program stops";
        EXPECT_EQ(*address, VM_BREAK_WORD);   // armed again after the stop
    }
    VM::ClearBreakpoint(address);
    EXPECT_EQ(VM::GetBreakpoint(address), nullptr);
    EXPECT_EQ(memcmp(before.data(), code->i_pVM->m_pBuffer, before.size()), 0);

    // Code first converted and checked while a breakpoint is armed over an instruction
    // with an operand, and run without a debugger: the breakpoint reads as that
    // instruction.
    g_pServer = savedServer;
    Asm late;
    late.Real(2).Real(4).Op(eVMI_Mul, R, R).Conv(R, V).Ret();
    auto lateCode = MakeCode(late, "armed_first");
    uint32_t* operandPush = reinterpret_cast<uint32_t*>(lateCode->i_pVM->m_pBuffer + 12);
    VM::SetBreakpoint(operandPush, 0, nullptr);
    VM::WriteBreakpointsToMemory();
    ASSERT_EQ(errors.During([&] { result = RunCode(lateCode.get()); }), "");
    EXPECT_EQ(result.val, 8.0);
    EXPECT_EQ(g_stops, 2);                             // no debugger: no stop
    VM::ClearBreakpoint(operandPush);
    VM::ClearBreakpoint(address);

    // The table holds 255 records; a 256th is not recorded.
    std::vector<uint32_t> words(300, 0);
    for (int i = 0; i < 256; ++i) VM::SetBreakpoint(&words[size_t(i)], 0, nullptr);
    EXPECT_NE(VM::GetBreakpoint(&words[254]), nullptr);
    EXPECT_EQ(VM::GetBreakpoint(&words[255]), nullptr);
    VM::ResetBreakpoints();
    g_pServer = savedServer;
    g_VMDebugHooks = savedHooks;
}

// Counts the stop; past a few stops the break has recursed into itself.
struct BreakRecursed {};
void CountStopUntilRecursion()
{
    if (++g_stops > 3) throw BreakRecursed{};
}

// A break word the code itself holds, with no breakpoint recorded under it: it stops
// once and the run goes on past it, where running the "replaced" word (itself) would
// stop again without end.
TEST_F(InterpreterTest, ABreakWordInTheCodeStopsOnceAndIsPassed)
{
    for (uint32_t word : {VM_BREAK_WORD, VM_STEP_WORD}) {
        SCOPED_TRACE(word);
        Asm a;
        a.Real(2).Real(3).Word(word).Op(eVMI_Mul, R, R).Conv(R, V).Ret();
        auto code = MakeCode(a, "raw_break");
        VM::Init();
        g_stops = 0;
        const VMDebugHooks savedHooks = g_VMDebugHooks;
        g_VMDebugHooks.messageLoop = CountStopUntilRecursion;
        QFRValue result;
        bool recursed = false;
        try {
            EXPECT_EQ(errors.During([&] { result = RunCode(code.get()); }), "");
        } catch (const BreakRecursed&) {
            recursed = true;
        }
        g_VMDebugHooks = savedHooks;
        ASSERT_FALSE(recursed);
        EXPECT_EQ(g_stops, 1);
        EXPECT_EQ(result.val, 6.0);
    }
}

// ---------------------------------------------------------------- damaged bytecode

TEST_F(InterpreterTest, DamagedBytecodeIsRefusedWithAnErrorNamingTheCode)
{
    struct Case {
        const char* what;
        void (*program)(Asm&);
        const char* error;
    };
    const Case cases[] = {
        {"an operand past the end", [](Asm& a) { a.Word(W(eVMI_Push, R) | OPERAND).buf->AddVal(int32_t(1)); },
         "Damaged bytecode in damaged: an instruction runs past the end of the code"},
        {"a jump outside the code", [](Asm& a) { a.Word((eVMI_Branch << 24) | 100u); }, "Damaged bytecode in damaged: a jump outside the code"},
        {"a jump onto an operand", [](Asm& a) { a.Real(1).Word((eVMI_Branch << 24) | (0x7FFFFFu & uint32_t(-2))); },
         "Damaged bytecode in damaged: a jump outside the code"},
        {"a stack underflow", [](Asm& a) { a.Op(eVMI_Add, V, V); }, "Damaged bytecode in damaged: an operator without its operands"},
        {"a pop of nothing", [](Asm& a) { a.Word(W(eVMI_PopNull, V)); }, "Damaged bytecode in damaged: a pop of an entry that is not there"},
        {"a call with too many arguments", [](Asm& a) { a.Call(BuiltinId("vm_sum"), 60000); },
         "Damaged bytecode in damaged: a call without its arguments"},
        // Two longs read as one value would hand the value code a forged string.
        {"numbers read as a value", [](Asm& a) { a.Long(0x1234).Long(1).Word(W(eVMI_PopNull, V)); },
         "Damaged bytecode in damaged: a pop of an entry that is not there"},
        {"a value read as a string", [](Asm& a) { a.Real(1).Conv(R, V).Conv(S, V).Ret(); },
         "Damaged bytecode in damaged: a conversion of an entry that is not there"},
        {"two paths that meet with different stacks",
         [](Asm& a) {
             a.Bool(true);
             const int32_t branch = a.Here();
             a.Word(0).Real(1);
             const int32_t join = a.Here();
             a.Exit();
             a.Patch(branch, (eVMI_BranchTrue << 24) | uint32_t((join - branch) / 4));
         },
         "Damaged bytecode in damaged: an instruction reached with two different stacks"},
        {"a return of a plain entry", [](Asm& a) { a.Int(1).Ret(I); }, "Damaged bytecode in damaged: a return of a plain entry"},
        {"a with-block end without its record", [](Asm& a) { a.Word(W(eVMI_PopEnv, 0, 0, 0)); },
         "Damaged bytecode in damaged: the end of a with-block without its record"},
        // The end of the code would be reached both with the record and without it.
        {"a with-block that loops to the end of the code",
         [](Asm& a) {
             a.Imm(-1);
             const int32_t push = a.Here();
             a.Word(0).Word((eVMI_PopEnv << 24) | 1u);
             a.Patch(push, (eVMI_PushEnv << 24) | uint32_t((a.Here() - push) / 4));
         },
         "Damaged bytecode in damaged: a with-block that loops to the end of the code"},
        // Half a string swapped below a number: its halves would no longer be one entry.
        {"a swap that cuts an entry in two", [](Asm& a) { a.Real(1).Conv(R, S).Word(W(eVMI_Pop, U, I, 1)).Exit(); },
         "Damaged bytecode in damaged: a swap that cuts an entry in two"},
    };
    for (const Case& c : cases) {
        Asm a;
        c.program(a);
        auto code = MakeCode(a, "damaged");
        EXPECT_THAT(ErrorOf(code.get()), HasSubstr(c.error)) << c.what;
        EXPECT_EQ(g_pCurrentExec, nullptr) << c.what;
    }
}

// A text times a count repeats it; the length stays within 31 bits, and a count
// below one gives nothing without a step per count.
// Multiplication names no operand in its messages, and has a word of its own for
// a malformed kind, which an array below the top also gives.
TEST_F(InterpreterTest, MultiplicationReportsABadOperandByItsProblemAlone)
{
    struct Case {
        uint32_t kind;
        bool top;
        const char* message;
    };
    const Case cases[] = {
        {VALUE_ARRAY, true, "illegal array use"},       {VALUE_ARRAY, false, "Variable is malformed"},
        {VALUE_PTR, true, "illegal pointer use"},       {VALUE_PTR, false, "illegal pointer use"},
        {VALUE_UNDEFINED, true, "undefined value"},     {VALUE_UNDEFINED, false, "undefined value"},
        {VALUE_NULL, true, "Variable is malformed"},    {VALUE_NULL, false, "Variable is malformed"},
        // The kind word counts whole: high bits over pointer or undefined make it malformed.
        {VALUE_PTR | 0x1000000, true, "Variable is malformed"},
        {VALUE_UNDEFINED | 0x80000000u, false, "Variable is malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.message) + (c.top ? " (top)" : " (below)"));
        g_givenKind = c.kind;
        Asm a;
        if (c.top) a.Real(2).Conv(R, V).Call(BuiltinId("vm_give"), 0);
        else a.Call(BuiltinId("vm_give"), 0).Real(2).Conv(R, V);
        a.Op(eVMI_Mul, V, V).Ret();
        auto code = MakeCode(a, "times");
        const std::string report = ErrorOf(code.get());
        EXPECT_THAT(report, HasSubstr(c.message));
        EXPECT_THAT(report, Not(HasSubstr("DoMul :")));
        if (std::string(c.message) == "Variable is malformed") {
            EXPECT_THAT(report, Not(HasSubstr("Malformed variable")));
        }
    }
    // Other operators keep their prefix and word, and compare the kind word whole too.
    const std::pair<uint32_t, const char*> others[] = {
        {VALUE_NULL, "DoAdd :2: Malformed variable"},
        {VALUE_PTR, "DoAdd :2: illegal pointer use"},
        {VALUE_PTR | 0x1000000, "DoAdd :2: Malformed variable"},
        {VALUE_UNDEFINED | 0x80000000u, "DoAdd :2: Malformed variable"},
    };
    for (const auto& [kind, message] : others) {
        g_givenKind = kind;
        Asm add;
        add.Call(BuiltinId("vm_give"), 0).Real(2).Conv(R, V).Op(eVMI_Add, V, V).Ret();
        auto code = MakeCode(add, "plus");
        EXPECT_THAT(ErrorOf(code.get()), HasSubstr(message)) << std::hex << kind;
    }
    g_givenKind = VALUE_PTR | 0x1000000;
    Asm neg;
    neg.Call(BuiltinId("vm_give"), 0).Word(W(eVMI_Neg, V)).Ret();
    auto negCode = MakeCode(neg, "negate");
    EXPECT_THAT(ErrorOf(negCode.get()), HasSubstr("DoNeg :1: Malformed variable"));
    g_givenKind = VALUE_UNDEFINED;
}

// Each handler names the operand it could not use, by its place on the stack, in
// words of its own: the shifts' top operand has no number, negation and logical not
// have their own words for a reference and an array, the comparison knows only a
// malformed kind, and the conversion tells an unset variable from undefined.
TEST_F(InterpreterTest, EachHandlerNamesItsBadOperandInItsOwnWords)
{
    struct Case {
        const char* what;
        uint32_t kind;
        bool top;                                 // the given value on top, or below a real
        uint32_t word;                            // the operator's word
        const char* message;
    };
    const uint32_t malformed = VALUE_PTR | 0x1000000;
    const Case cases[] = {
        {"sub, top", VALUE_ARRAY, true, W(eVMI_Sub, V, V), "DoSub :1: illegal array use"},
        {"sub, below", VALUE_PTR, false, W(eVMI_Sub, V, V), "DoSub :2: illegal pointer use"},
        {"div, top", VALUE_UNDEFINED, true, W(eVMI_Div, V, V), "DoDiv :1: undefined value"},
        {"rem, below", VALUE_NULL, false, W(eVMI_Rem, V, V), "DoRem :2: Malformed variable"},
        {"mod, top", VALUE_ARRAY, true, W(eVMI_Mod, V, V), "DoMod :1: illegal array use"},
        {"and, below", VALUE_ARRAY, false, W(eVMI_And, V, V), "DoAnd :2: illegal array use"},
        {"or, top", VALUE_PTR, true, W(eVMI_Or, V, V), "DoOr :1: illegal pointer use"},
        {"xor, below", VALUE_UNDEFINED, false, W(eVMI_Xor, V, V), "DoXor :2: undefined value"},
        {"shl, top", VALUE_ARRAY, true, W(eVMI_Shl, V, V), "DoShl :: illegal array use"},
        {"shl, below", VALUE_ARRAY, false, W(eVMI_Shl, V, V), "DoShl :2: illegal array use"},
        {"shr, top", VALUE_PTR, true, W(eVMI_Shr, V, V), "DoShr :1: illegal pointer use"},
        {"neg of a reference", VALUE_REF, true, W(eVMI_Neg, V), "DoNeg :1: illegal reference use"},
        {"neg of an array", VALUE_ARRAY, true, W(eVMI_Neg, V), "DoNeg :1: illegal array use"},
        {"not of an array", VALUE_ARRAY, true, W(eVMI_Not, V), "DoNot :: illegal array use"},
        {"not of a pointer", VALUE_PTR, true, W(eVMI_Not, V), "DoNot :: Malformed variable"},
        {"compare, top", malformed, true, W(eVMI_Set, V, V, 1u << 8), "DoSet :1: Malformed variable"},
        {"compare, below", malformed, false, W(eVMI_Set, V, V, 1u << 8), "DoSet :2: Malformed variable"},
        {"convert undefined", VALUE_UNDEFINED, true, W(eVMI_Conv, V, R), "DoConv :1: illegal undefined/null use"},
        {"convert null", VALUE_NULL, true, W(eVMI_Conv, V, I), "DoConv :1: illegal undefined/null use"},
        {"convert an array", VALUE_ARRAY, true, W(eVMI_Conv, V, R), "DoConv :1: illegal array use"},
        {"convert unset", VALUE_UNSET, true, W(eVMI_Conv, V, R), "DoConv :1: Could not find variable"},
        {"convert a pointer to a long", VALUE_PTR, true, W(eVMI_Conv, V, L), "DoConv :: Execution Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_givenKind = c.kind;
        const bool unary = (c.word >> 24) == eVMI_Neg || (c.word >> 24) == eVMI_Not || (c.word >> 24) == eVMI_Conv;
        Asm a;
        if (unary) a.Call(BuiltinId("vm_give"), 0);
        else if (c.top) a.Real(2).Conv(R, V).Call(BuiltinId("vm_give"), 0);
        else a.Call(BuiltinId("vm_give"), 0).Real(2).Conv(R, V);
        a.Word(c.word);
        // Back to a variable for the return: a comparison leaves a bool, a conversion its target.
        const uint32_t op = c.word >> 24;
        if (op == eVMI_Set) a.Conv(B, V);
        else if (op == eVMI_Conv) a.Conv((c.word >> 20) & 0xF, V);
        a.Ret();
        auto code = MakeCode(a, "bad_operand");
        EXPECT_THAT(ErrorOf(code.get()), HasSubstr(c.message));
    }
    g_givenKind = VALUE_UNDEFINED;
}

// A with-block over global or local, an environment push whose top is no object,
// and a call instruction whose operand is neither a number nor a value are the
// interpreter's own errors, each with its text.
TEST_F(InterpreterTest, UnusableWithTargetsAndCallTypesAreInterpreterErrors)
{
    auto withBlock = [](Asm& a, int16_t target, uint32_t pushFlags) {
        if (pushFlags != 0) a.Real(1).Conv(R, V);
        else a.Imm(target);
        const int32_t push = a.Here();
        a.Word(0);
        const int32_t body = a.Here();
        const int32_t pop = a.Here();
        a.Word((eVMI_PopEnv << 24) | (uint32_t((body - pop) / 4) & 0x7FFFFF));
        a.Real(0).Conv(R, V).Ret();
        a.Patch(push, (eVMI_PushEnv << 24) | pushFlags | uint32_t((pop - push) / 4));
    };
    struct Case {
        const char* what;
        std::function<void(Asm&)> program;
        const char* error;
    };
    const Case cases[] = {
        {"with (global)", [&](Asm& a) { withBlock(a, -5, 0); }, "Cannot use global in with statement"},
        {"with (local)", [&](Asm& a) { withBlock(a, -7, 0); }, "Cannot use local in with statement"},
        {"an environment push over a real", [&](Asm& a) { withBlock(a, 0, 0x00800000u); }, "FOo"},
        {"a call of a real operand",
         [](Asm& a) {
             a.Word(W(eVMI_Call, R, 0, 0) | OPERAND);
             a.buf->AddVal(1.0);
             a.Ret();
         },
         "DoCall :: Execution Engine type error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asm a;
        c.program(a);
        auto code = MakeCode(a, "unusable");
        EXPECT_THAT(ErrorOf(code.get()), HasSubstr(c.error));
        EXPECT_EQ(g_pCurrentExec, nullptr);
    }
}

// An unset local or global is reported with its name and slot before anything reads
// it, and an unset value the code drops is a script ReferenceError.
TEST_F(InterpreterTest, UnsetLocalsGlobalsAndDroppedValuesAreReportedByName)
{
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, "never_given");
    const std::string name = Variable_GetName(slot) != nullptr ? Variable_GetName(slot) : "<unknown variable>";
    struct Case {
        const char* what;
        std::function<void(Asm&)> program;
        std::string error;
    };
    const Case cases[] = {
        {"a local", [&](Asm& a) { a.Word(W(eVMI_PushLocal, V) | OPERAND).buf->AddVal(int32_t(slot)); a.Ret(); },
         "local variable " + name + "(" + std::to_string(slot) + ") not set before reading it."},
        {"a global", [&](Asm& a) { a.Word(W(eVMI_PushGlobal, V) | OPERAND).buf->AddVal(int32_t(slot)); a.Ret(); },
         "global variable name '" + name + "' index (" + std::to_string(slot) + ") not set before reading it."},
        {"an unset value dropped",
         [](Asm& a) {
             g_givenKind = VALUE_UNSET;
             a.Call(BuiltinId("vm_give"), 0).Word(W(eVMI_PopNull, V)).Real(0).Conv(R, V).Ret();
         },
         "DoPopNull : Could not find variable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asm a;
        c.program(a);
        auto code = MakeCode(a, "unset_reads", 0, slot + 1);
        EXPECT_THAT(ErrorOf(code.get()), HasSubstr(c.error));
    }
    g_givenKind = VALUE_UNDEFINED;
}

TEST_F(InterpreterTest, RepeatedTextsKeepTheirLengthWithinItsBits)
{
    struct Case {
        double count;
        const char* result;                       // null: refused
    };
    const Case cases[] = {{3, "s 121212"}, {0, "s "}, {-4e12, "s "}, {1.1e9, nullptr}, {1.5e12, nullptr}};
    for (const Case& c : cases) {
        Asm a;
        a.Real(c.count).Real(12).Conv(R, S).Op(eVMI_Mul, S, R).Conv(S, V).Ret();
        auto code = MakeCode(a, "repeat");
        QFRValue result;
        const std::string report = errors.During([&] { result = RunCode(code.get()); });
        if (c.result == nullptr) {
            EXPECT_THAT(report, HasSubstr("DoMul :: Execution Error")) << c.count;
        } else {
            EXPECT_EQ(report, "") << c.count;
            EXPECT_EQ(Describe(result), c.result) << c.count;
        }
    }
}

// Runs a program twice: the second run must leave tracked memory as it found it
// (the first makes what lives on: the checked code, names).
void ExpectNothingLeft(const std::function<void()>& run, const char* what)
{
    run();
    const uint64_t total = MemoryManager::m_Total;
    const int32_t blocks = MemoryManager::m_StandardCount;
    run();
    EXPECT_EQ(MemoryManager::m_Total, total) << what;
    EXPECT_EQ(MemoryManager::m_StandardCount, blocks) << what;
    EXPECT_EQ(g_pCurrentExec, nullptr) << what;
}

// Whatever a frame still holds when it ends (strings, values, with-records) is
// released, however it ends: the stack itself does not know what it holds.
TEST_F(InterpreterTest, WhatAFrameLeavesOnTheStackIsReleased)
{
    Asm left;
    left.Real(1).Conv(R, S).Real(2).Conv(R, S).Conv(S, V).Real(3).Conv(R, V).Ret();
    const int leavesUnderItsResult = scripts.Add(MakeCode(left, "leaves_under_result"));
    Asm exits;
    exits.Real(4).Conv(R, S).Exit();
    const int leavesAndExits = scripts.Add(MakeCode(exits, "leaves_and_exits"));
    Asm runsOff;
    runsOff.Real(5).Conv(R, S).Real(6).Conv(R, S);
    const int leavesAndRunsOff = scripts.Add(MakeCode(runsOff, "leaves_and_runs_off"));
    const int fail = BuiltinId("vm_fail");

    struct Case {
        const char* what;
        void (*program)(Asm&, int, int, int, int);
        bool reports;
    };
    const Case cases[] = {
        {"strings made by conversions, then exit",
         [](Asm& a, int, int, int, int) { a.Real(1).Conv(R, S).Real(-2).Conv(R, S).Real(3).Conv(R, S).Exit(); }, false},
        {"a string and a value under the returned value",
         [](Asm& a, int, int, int, int) { a.Real(1).Conv(R, S).Real(2).Conv(R, S).Conv(S, V).Real(3).Conv(R, V).Ret(); },
         false},
        {"strings when the code runs off its end", [](Asm& a, int, int, int, int) { a.Real(1).Conv(R, S).Real(2).Conv(R, S); },
         false},
        {"a with-record and a string at an exit inside the block",
         [](Asm& a, int, int, int, int) {
             a.Real(1).Conv(R, S).Imm(-1);
             const int32_t push = a.Here();
             a.Word(0).Real(2).Conv(R, S).Exit();
             const int32_t pop = a.Here();
             a.Word((eVMI_PopEnv << 24) | (0x7FFFFFu & uint32_t((push + 4 - pop) / 4)));
             a.Patch(push, (eVMI_PushEnv << 24) | uint32_t((a.Here() - push) / 4));
         },
         false},
        {"what scripts leave under their result, at their exit and at their end",
         [](Asm& a, int under, int exit, int runOff, int) {
             a.Real(7).Conv(R, S).Call(under, 0).Call(exit, 0).Call(runOff, 0).Exit();
         },
         false},
        {"strings under a call that raises an error",
         [](Asm& a, int, int, int, int fail) { a.Real(1).Conv(R, S).Real(2).Conv(R, S).Call(fail, 0).Exit(); }, true},
        {"a string argument of a call to no built-in",
         [](Asm& a, int, int, int, int) { a.Real(1).Conv(R, S).Real(2).Conv(R, S).Conv(S, V).Call(99999, 1).Exit(); }, true},
        {"strings under a division by zero",
         [](Asm& a, int, int, int, int) { a.Real(1).Conv(R, S).Int(1).Int(0).Op(eVMI_Div, I, I).Exit(); }, true},
    };
    for (const Case& c : cases) {
        Asm a;
        c.program(a, leavesUnderItsResult, leavesAndExits, leavesAndRunsOff, fail);
        auto code = MakeCode(a, "leaves");
        auto run = [&] {
            const std::string report = ErrorOf(code.get());
            EXPECT_EQ(report.empty(), !c.reports) << c.what << ": " << report;
            FreeEveryObject();                    // the error structs reports leave
        };
        ExpectNothingLeft(run, c.what);
    }
}

// ---------------------------------------------------------------- stack moves

TEST_F(InterpreterTest, DuplicatesSwapsAndArgumentStores)
{
    struct Case {
        const char* what;
        void (*program)(Asm&);
        double expected;
    };
    const Case cases[] = {
        // 1 2 dup(2 values) -> 1 2 1 2; sub; add... : (1 + (2 - ... )) evaluated below
        {"duplicating two values",
         [](Asm& a) {
             a.Real(1).Conv(R, V).Real(2).Conv(R, V).Word(W(eVMI_Dup, V, 0, 1));
             a.Op(eVMI_Sub, V, V).Op(eVMI_Add, V, V).Op(eVMI_Add, V, V).Ret();   // 1 + 2 + (1 - 2)
         },
         2.0},
        {"swapping two values", [](Asm& a) { a.Real(1).Conv(R, V).Real(5).Conv(R, V).Word(W(eVMI_Dup, V, 0, 0x8000 | 1 | (1 << 11))).Op(eVMI_Sub, V, V).Ret(); },
         4.0},   // 5 - 1 after the swap
        {"the pop swap form on reals", [](Asm& a) { a.Real(1).Real(5).Word(W(eVMI_Pop, U, R, 2)).Op(eVMI_Sub, R, R).Conv(R, V).Ret(); },
         4.0},
        {"storing an argument and reading it back",
         [](Asm& a) {
             a.Real(7).Conv(R, V).PopVar(-15, g_nStartGlobalVariables + 2);
             a.PushVar(-15, g_nStartGlobalVariables + 2).Ret();
         },
         7.0},
    };
    for (const Case& c : cases) {
        Asm a;
        c.program(a);
        auto code = MakeCode(a, "moves");
        QFRValue result;
        RValue arg;
        SetReal(&arg, 1);
        ASSERT_EQ(errors.During([&] { result = RunCode(code.get(), nullptr, {arg}); }), "") << c.what;
        EXPECT_EQ(result.val, c.expected) << c.what;
    }
    // A store to an argument the call does not have fails.
    Asm a;
    a.Real(7).Conv(R, V).PopVar(-15, g_nStartGlobalVariables + 2 + 3).Exit();
    auto code = MakeCode(a, "beyond");
    EXPECT_THAT(ErrorOf(code.get()), HasSubstr("Pop :: Execution Error - Variable set failed"));
}

TEST_F(InterpreterTest, StructPropertiesByComputedKeyAndTheirDeletion)
{
    QFObjectBase* obj = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    SetDefaultObjectHooks(obj);
    AddGlobalObject(obj);
    RValue holder;
    holder.pObj = obj;
    holder.flags = 0;
    holder.kind = VALUE_OBJECT;
    // obj["k"] = 3 through -10; then read it back; then delete it.
    StringTable table({"k"});
    Asm a;
    a.Real(3).Conv(R, V);                               // the value
    a.Str(0).Conv(S, V).PushVar(-1, 100000);             // key, then the container on top
    a.PopVar(-10, 0);
    a.Str(0).Conv(S, V).PushVar(-1, 100000).PushVar(-10, 0).Ret();
    auto code = MakeCode(a, "props");
    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(self);
    *self->InternalGetQFVar(100000) = holder;
    QFRValue result;
    ASSERT_EQ(errors.During([&] { result = RunCode(code.get(), self); }), "");
    EXPECT_EQ(result.val, 3.0);
    ASSERT_NE(obj->FindValue("k"), nullptr);
    EXPECT_EQ(obj->FindValue("k")->val, 3.0);

    // An undefined container is a TypeError the runtime reports.
    Asm b;
    b.Real(3).Conv(R, V).Str(0).Conv(S, V).Word(W(eVMI_Push, U, 0, 0)).Conv(I, V).PopVar(-10, 0).Exit();
    auto bad = MakeCode(b, "bad");
    EXPECT_THAT(ErrorOf(bad.get(), self), HasSubstr("cannot be resolved."));
    RemoveGlobalObject(obj);
    RemoveGlobalObject(self);
}

// ---------------------------------------------------------------- code entries and methods

TEST_F(InterpreterTest, CodeEntriesOfBothChunkFormatsRun)
{
    g_fQFC = false;
    g_fCompiledToVM = true;
    ImageWriter image;
    // Two entries share one block (entry offsets 0 and 12); the old format carries its
    // code right after its first 8 bytes.
    const uint32_t block = image.U32(W(eVMI_PushImmediate, 0, 0, 5));
    image.U32(W(eVMI_Conv, I, V));
    image.U32(W(eVMI_Ret, V));
    image.U32(W(eVMI_PushImmediate, 0, 0, 9));
    image.U32(W(eVMI_Conv, I, V));
    image.U32(W(eVMI_Ret, V));
    auto entry = [&](uint32_t start) {
        const uint32_t at = image.U32(image.Text("shared") + 0 * 0);
        image.U32(24);
        image.U32(0);
        image.I32(int32_t(block) - int32_t(image.Size()));
        image.U32(start);
        return at;
    };
    const uint32_t e0 = entry(0), e1 = entry(12);
    const uint32_t oldEntry = image.U32(image.Text("old"));
    image.U32(12);
    image.U32(W(eVMI_PushImmediate, 0, 0, 3));
    image.U32(W(eVMI_Conv, I, V));
    image.U32(W(eVMI_Ret, V));
    const uint32_t chunk = image.U32(3);
    image.U32(e0);
    image.U32(e1);
    image.U32(oldEntry);
    WadScope wad(image);
    ASSERT_TRUE(Code_Load(image.At(chunk), 16, image.Data()));
    struct Case {
        int id;
        int subFunctions;
        double expected;
    };
    for (const Case& c : {Case{0, 1, 5.0}, Case{1, 1, 9.0}, Case{2, 0, 3.0}}) {
        g_subFunctionsOption = c.subFunctions;
        CCode code(c.id, false);
        ASSERT_NE(code.i_pVM, nullptr) << c.id;
        QFRValue result(-1.0);
        ASSERT_EQ(errors.During([&] { ExecuteIt(nullptr, nullptr, &code, &result, 0); }), "") << c.id;
        EXPECT_EQ(result.val, c.expected) << c.id;
    }
}

TEST_F(InterpreterTest, TheOldInstructionSetIsTranslatedBeforeItRuns)
{
    g_fQFC = false;
    g_fCompiledToVM = true;
    g_subFunctionsOption = 0;
    ImageWriter image;
    auto real = [&](double d) {
        image.U32(0x40000000u);   // old push (0) of a real with its operand
        uint32_t halves[2];
        memcpy(halves, &d, 8);
        image.U32(halves[0]);
        image.U32(halves[1]);
    };
    // 3 + 4 (old add is 8); and 1 == 1 (old comparison 19, kind 3); old convert is 3,
    // old return 29.
    const uint32_t add = image.U32(image.Text("add"));
    image.U32(36);
    real(3);
    real(4);
    image.U32(0x08000000u);
    image.U32(0x03500000u);
    image.U32(0x1D050000u);
    const uint32_t equal = image.U32(image.Text("equal"));
    image.U32(36);
    real(1);
    real(1);
    image.U32(0x13000000u);
    image.U32(0x03540000u);
    image.U32(0x1D050000u);
    const uint32_t chunk = image.U32(2);
    image.U32(add);
    image.U32(equal);
    WadScope wad(image);
    ASSERT_TRUE(Code_Load(image.At(chunk), 12, image.Data()));
    ASSERT_TRUE(Code_Patch(image.At(chunk), 12, image.Data()));
    EXPECT_EQ(ReadU32(image.At(equal + 8 + 24)), 0x15000300u);   // comparison kind 3 in bits 8-15
    for (int id : {0, 1}) {
        CCode code(id, false);
        QFRValue result(-1.0);
        ASSERT_EQ(errors.During([&] { ExecuteIt(nullptr, nullptr, &code, &result, 0); }), "") << id;
        EXPECT_EQ(result.val, id == 0 ? 7.0 : 1.0) << id;
    }
}

TEST_F(InterpreterTest, MethodValuesOfBytecodeScriptsRunThroughTheCallPath)
{
    Asm s;
    s.Word(W(eVMI_Push, V, 0, 0xFFF1) | OPERAND).buf->AddVal(int32_t(uint32_t(g_nStartGlobalVariables + 2) | 0xA0000000u));
    s.Real(10).Op(eVMI_Mul, R, V).Ret();
    const int id = scripts.Add(MakeCode(s, "times_ten", 1));
    RValue methodArgs[2];
    SetUndefined(&methodArgs[0]);
    SetReal(&methodArgs[1], double(id));
    QFRValue method;
    F_Method(method, nullptr, nullptr, 2, methodArgs);
    ASSERT_EQ(method.Kind(), VALUE_OBJECT);
    auto* ref = static_cast<CScriptRef*>(method.pObj);
    ref->m_callScript = Script_Data(id - SCRIPT_ID_BASE);   // the bytecode script, not a compiled function
    RValue arg;
    SetReal(&arg, 4.2);
    QFRValue result;
    ASSERT_EQ(errors.During([&] { Call_ScriptRef_Direct(nullptr, nullptr, &result, ref, 1, &arg); }), "");
    EXPECT_DOUBLE_EQ(result.val, 42.0);

    // The same method value called from bytecode as a function value.
    Asm a;
    a.Real(2).Conv(R, V).Word(W(eVMI_Push, U, 0, 0)).Conv(I, V);   // argument, receiver
    a.PushVar(-1, 100000).CallValue(1).Ret();
    auto caller = MakeCode(a, "callv");
    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(self);
    AddGlobalObject(ref);
    *self->InternalGetQFVar(100000) = method;
    ASSERT_EQ(errors.During([&] { result = RunCode(caller.get(), self); }), "");
    EXPECT_EQ(result.val, 20.0);
    // A "length" no code entry could declare pads nothing, where padding to it would
    // grow the stack by that many values for a call of one.
    ref->Add("length", 1e8, 0);
    ASSERT_EQ(errors.During([&] { result = RunCode(caller.get(), self); }), "");
    EXPECT_EQ(result.val, 20.0);
    // Calling an unset value throws "Invalid callv target".
    Asm u;
    u.Word(W(eVMI_Push, U, 0, 0)).Conv(I, V).PushVar(-1, 100001).CallValue(0).Ret();
    auto unsetCall = MakeCode(u, "unset_call");
    EXPECT_THAT(ErrorOf(unsetCall.get(), self), HasSubstr("not set before reading it."));
    // A method with neither a script nor a native function to call is a type error.
    CScriptRef* empty = new CScriptRef(0, VALUE_UNSET);
    AddGlobalObject(empty);
    *self->InternalGetQFVar(100002) = ObjectValue(empty);
    Asm e;
    e.Word(W(eVMI_Push, U, 0, 0)).Conv(I, V).PushVar(-1, 100002).CallValue(0).Ret();
    auto emptyCall = MakeCode(e, "empty_call");
    EXPECT_THAT(ErrorOf(emptyCall.get(), self), HasSubstr("Invalid callv target #1"));
    RemoveGlobalObject(empty);
    RemoveGlobalObject(self);
    RemoveGlobalObject(ref);
}

std::vector<int64_t> g_owners;
void BiOwner(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    g_owners.push_back(g_CurrentArrayOwner);
    SetUndefined(&result);
}

// The owner stamp is the self of the frame the code runs in: a with block changes self,
// not the stamp, also as an inner block ends inside an outer one; a script method's body
// runs with the stamp its frame push gave it, the caller's self.
TEST_F(InterpreterTest, TheOwnerStampIsTheFramesSelfAcrossWithBlocksAndMethods)
{
    if (BuiltinId("vm_owner") < 0) Function_Add("vm_owner", BiOwner, 0, false);
    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    QFObjectBase* outer = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    QFObjectBase* inner = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    for (QFObjectBase* o : {self, outer, inner}) AddGlobalObject(o);
    *self->InternalGetQFVar(100000) = ObjectValue(outer);
    *outer->InternalGetQFVar(100001) = ObjectValue(inner);
    // with (self.a) { with (a.b) { vm_owner() } vm_owner() } vm_owner()
    Asm a;
    a.PushVar(-1, 100000).Imm(-9);
    const int32_t push = a.Here();
    a.Word(0);
    const int32_t body = a.Here();
    a.PushVar(-1, 100001).Imm(-9);
    const int32_t push2 = a.Here();
    a.Word(0);
    const int32_t body2 = a.Here();
    a.Call(BuiltinId("vm_owner"), 0).Word(W(eVMI_PopNull, V));
    const int32_t pop2 = a.Here();
    a.Word((eVMI_PopEnv << 24) | (uint32_t((body2 - pop2) / 4) & 0x7FFFFF));
    a.Call(BuiltinId("vm_owner"), 0).Word(W(eVMI_PopNull, V));
    const int32_t pop = a.Here();
    a.Word((eVMI_PopEnv << 24) | (uint32_t((body - pop) / 4) & 0x7FFFFF));
    a.Call(BuiltinId("vm_owner"), 0).Word(W(eVMI_PopNull, V)).Exit();
    a.Patch(push, (eVMI_PushEnv << 24) | uint32_t((pop - push) / 4));
    a.Patch(push2, (eVMI_PushEnv << 24) | uint32_t((pop2 - push2) / 4));
    auto with = MakeCode(a, "owner_with");
    g_owners.clear();
    ASSERT_EQ(ErrorOf(with.get(), self), "");
    const int64_t mine = reinterpret_cast<intptr_t>(self);
    EXPECT_EQ(g_owners, (std::vector<int64_t>{mine, mine, mine}));

    // A method bound to outer, called from self's code.
    Asm m;
    m.Call(BuiltinId("vm_owner"), 0).Word(W(eVMI_PopNull, V)).Real(1).Conv(R, V).Ret();
    const int id = scripts.Add(MakeCode(m, "owner_method", 0));
    RValue methodArgs[2];
    methodArgs[0] = ObjectValue(outer);
    SetReal(&methodArgs[1], double(id));
    QFRValue method;
    F_Method(method, nullptr, nullptr, 2, methodArgs);
    ASSERT_EQ(method.Kind(), VALUE_OBJECT);
    auto* ref = static_cast<CScriptRef*>(method.pObj);
    ref->m_callScript = Script_Data(id - SCRIPT_ID_BASE);
    AddGlobalObject(ref);
    *self->InternalGetQFVar(100002) = method;
    Asm c;
    c.Word(W(eVMI_Push, U, 0, 0)).Conv(I, V).PushVar(-1, 100002).CallValue(0).Ret();
    auto caller = MakeCode(c, "owner_call");
    g_owners.clear();
    ASSERT_EQ(ErrorOf(caller.get(), self), "");
    EXPECT_EQ(g_owners, (std::vector<int64_t>{mine}));
    for (QFObjectBase* o : {self, outer, inner, static_cast<QFObjectBase*>(ref)}) RemoveGlobalObject(o);
}

// A caller may pass a built-in fewer values than its row says: every call path hands
// it the missing ones as unset, which its argument fetch reports, rather than what lies
// past the caller's values (or a null array).
TEST_F(InterpreterTest, ABuiltInGivenFewerArgumentsThanItsRowReadsTheMissingOnesUnset)
{
    const int pair = BuiltinId("vm_pair");
    auto run = [this](std::function<void(Asm&)> program) {
        Asm a;
        program(a);
        auto code = MakeCode(a, "caller");
        return [this, code = std::shared_ptr<CCode>(std::move(code))] { RunCode(code.get()); };
    };
    struct Case {
        const char* what;
        std::function<void()> call;
        int argc;                                 // what the built-in is told it was given
    };
    const Case cases[] = {
        {"by id with one value", run([&](Asm& a) { a.Real(1).Conv(R, V).Call(pair, 1).Ret(); }), 1},
        {"a method value with one value",
         run([&](Asm& a) {
             a.Real(1).Conv(R, V).Word(W(eVMI_Push, U, 0, 0)).Conv(I, V);   // argument, receiver
             a.Real(pair).Conv(R, V).CallValue(1).Ret();
         }),
         1},
        {"a method value with none",
         run([&](Asm& a) { a.Word(W(eVMI_Push, U, 0, 0)).Conv(I, V).Real(pair).Conv(R, V).CallValue(0).Ret(); }), 0},
        {"native code with no values and a null array",
         [&] {
             QFRValue result;
             EXPECT_TRUE(Script_Perform(pair, nullptr, nullptr, 0, &result, static_cast<RValue*>(nullptr)));
         },
         0},
    };
    for (const Case& c : cases) {
        g_secondKind = 0;
        g_pairArgc = -1;
        EXPECT_THAT(errors.During(c.call), HasSubstr("argument 2 incorrect type (unknown) expecting a Number")) << c.what;
        EXPECT_EQ(g_secondKind, uint32_t(VALUE_UNSET)) << c.what;
        EXPECT_EQ(g_pairArgc, c.argc) << c.what;
    }
    auto wide = run([&](Asm& a) { a.Real(1).Conv(R, V).Call(BuiltinId("vm_wide"), 1).Ret(); });
    EXPECT_THAT(errors.During(wide), HasSubstr("vm_wide argument 20 incorrect type (unknown)"));

    // A value the built-in released in place is not released again by its caller.
    StringTable table({"held"});
    Asm drop;
    drop.Str(0).Conv(S, V).Word(W(eVMI_Push, U, 0, 0)).Conv(I, V).Real(BuiltinId("vm_drop_first")).Conv(R, V);
    drop.CallValue(1).Ret();
    auto dropCode = MakeCode(drop, "drop");
    EXPECT_EQ(errors.During([&] { RunCode(dropCode.get()); }), "");
}

// A call of a number that names no function reports that, and where the report
// returns (as a shown error lets the game go on) the value is still no method: the
// call reports the bad target as well.
namespace {
std::vector<std::string>* g_returnedReports = nullptr;
void RecordAndReturn(const char* message, bool, bool) { g_returnedReports->push_back(message); }
}  // namespace

TEST_F(InterpreterTest, AnInvalidFunctionNumberAlsoReportsTheBadCallTarget)
{
    Asm a;
    a.Word(W(eVMI_Push, U, 0, 0)).Conv(I, V);   // receiver
    a.Real(-5).Conv(R, V).CallValue(0).Ret();
    auto code = MakeCode(a, "call_bad_number");
    std::vector<std::string> reports;
    g_returnedReports = &reports;
    const ErrorHooks saved = g_ErrorHooks;
    g_ErrorHooks.showAction = RecordAndReturn;
    QFRValue result;
    for (bool ignoreBadRefs : {false, true}) {
        reports.clear();
        const bool savedIgnore = g_fJSIgnoreBadRefs;
        g_fJSIgnoreBadRefs = ignoreBadRefs;
        result = RunCode(code.get(), nullptr);
        g_fJSIgnoreBadRefs = savedIgnore;
        std::vector<std::string> expected = {"attempting to call invalid function with script index -5"};
        if (!ignoreBadRefs) expected.push_back("Invalid callv target #2");
        EXPECT_EQ(reports, expected) << ignoreBadRefs;
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << ignoreBadRefs;
    }
    g_ErrorHooks = saved;
    g_returnedReports = nullptr;
}

// A store with the value on top and the prepare bit clears the value's configurable
// bit, whatever the value holds.
TEST_F(InterpreterTest, AValueFirstStoreWithPrepareClearsTheConfigurableBit)
{
    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(self);
    RValue* text = self->InternalGetQFVar(100000);
    QFCreateString(text, "abc");
    text->flags = 7;
    RValue* number = self->InternalGetQFVar(100002);
    SetReal(number, 4);
    number->flags = 7;
    for (int32_t from : {100000, 100002}) {
        Asm a;
        a.PushVar(-1, from);
        a.Word(W(eVMI_Pop, I, V, uint16_t(int16_t(-1))) | OPERAND);
        a.buf->AddVal(int32_t(100001u | (1u << 28) | (1u << 29) | (1u << 31)));
        a.Exit();
        auto code = MakeCode(a, "store_prepared");
        ASSERT_EQ(ErrorOf(code.get(), self), "") << from;
        const RValue* stored = self->InternalReadQFVar(100001);
        ASSERT_NE(stored, nullptr) << from;
        EXPECT_EQ(stored->flags, 5u) << from;
    }
    RemoveGlobalObject(self);
}

// A return of undefined in the outermost frame gives undefined, not the entry below it.
TEST_F(InterpreterTest, AnOutermostReturnOfUndefinedGivesUndefined)
{
    Asm a;
    a.Int(7).Ret(U);
    auto code = MakeCode(a, "return_undefined");
    QFRValue result(3.0);
    ASSERT_EQ(errors.During([&] { ExecuteIt(nullptr, nullptr, code.get(), &result, 0); }), "");
    EXPECT_EQ(result.Kind(), VALUE_UNDEFINED);
}

// A store takes reals, ints, longs, bools, strings and values; a float entry is none.
TEST_F(InterpreterTest, AStoreOfAFloatEntryIsRefused)
{
    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(self);
    for (bool valueFirst : {false, true}) {
        Asm a;
        a.Word(W(eVMI_Push, F) | OPERAND);
        a.buf->AddVal(1.5f);
        if (valueFirst) {
            a.Word(W(eVMI_Pop, I, F, uint16_t(int16_t(-1))) | OPERAND);
            a.buf->AddVal(int32_t(100003u | (1u << 29) | (1u << 31)));
        } else {
            a.PopVar(-1, 100003, F);
        }
        a.Exit();
        auto code = MakeCode(a, "store_float");
        EXPECT_THAT(ErrorOf(code.get(), self), HasSubstr("Pop :: Execution Engine")) << valueFirst;
        EXPECT_EQ(self->InternalReadQFVar(100003), nullptr) << valueFirst;
    }
    RemoveGlobalObject(self);
}

// A number plus a string that does not parse reports the parse and adds 0, not the
// part of the text that did read as a number.
TEST_F(InterpreterTest, ANumberPlusAnUnparsableStringAddsNothing)
{
    struct Case {
        const char* what;
        void (*program)(Asm&);
        const char* report;
    };
    const Case cases[] = {
        {"real", [](Asm& a) { a.Real(1).Str(0).Op(eVMI_Add, S, R).Conv(R, V); }, "unable to convert string \"2x\" to float"},
        {"int", [](Asm& a) { a.Int(1).Str(0).Op(eVMI_Add, S, I).Conv(I, V); }, "unable to convert string \"2x\" to int64"},
        {"long", [](Asm& a) { a.Long(1).Str(0).Op(eVMI_Add, S, L).Conv(L, V); }, "unable to convert string \"2x\" to int64"},
    };
    std::vector<std::string> reports;
    g_returnedReports = &reports;
    const ErrorHooks saved = g_ErrorHooks;
    g_ErrorHooks.showAction = RecordAndReturn;
    StringTable table({"2x"});
    for (const Case& c : cases) {
        reports.clear();
        Asm a;
        c.program(a);
        auto code = MakeCode(a, "add_text");
        QFRValue result = RunCode(code.get());
        EXPECT_EQ(reports, std::vector<std::string>{c.report}) << c.what;
        EXPECT_EQ(result.asReal(), 1.0) << c.what;
    }
    g_ErrorHooks = saved;
    g_returnedReports = nullptr;
}

// The operators that take a string as a number: a text that parses becomes a real
// (a unary operator's string entry grows into a variable of kind real).
TEST_F(InterpreterTest, StringOperandsOfArithmeticReadAsReals)
{
    struct Case {
        const char* what;
        void (*program)(Asm&);
        const char* expected;
    };
    const Case cases[] = {
        {"negated string entry", [](Asm& a) { a.Str(0).Word(W(eVMI_Neg, S)).Ret(); }, "r -0x1.4p+1"},
        {"not of a string entry", [](Asm& a) { a.Str(0).Word(W(eVMI_Not, S)).Ret(); }, "r -0x1.8p+1"},
        {"negated string variable", [](Asm& a) { a.Str(0).Conv(S, V).Word(W(eVMI_Neg, V)).Ret(); }, "r -0x1.4p+1"},
        {"not of a string variable", [](Asm& a) { a.Str(0).Conv(S, V).Word(W(eVMI_Not, V)).Ret(); }, "r -0x1.8p+1"},
        {"string entry divided by a string entry", [](Asm& a) { a.Str(0).Str(0).Op(eVMI_Div, S, S).Conv(R, V).Ret(); },
         "r 0x1p+0"},
        {"string variable below a real, shifted", [](Asm& a) { a.Str(0).Conv(S, V).Real(1).Op(eVMI_Shl, R, V).Ret(); },
         "r 0x1p+2"},
    };
    StringTable table({"2.5"});
    for (const Case& c : cases) {
        Asm a;
        c.program(a);
        auto code = MakeCode(a, "string_number");
        QFRValue result;
        ASSERT_EQ(errors.During([&] { result = RunCode(code.get()); }), "") << c.what;
        EXPECT_EQ(Describe(result), c.expected) << c.what;
    }
}

// A string that is no number: the parse is reported, and where that report returns,
// the operator's own; DoDiv and DoRem number a variable on top.
TEST_F(InterpreterTest, AStringThatIsNoNumberReportsTheParseThenTheOperator)
{
    struct Case {
        void (*program)(Asm&);
        const char* report;
    };
    const Case cases[] = {
        {[](Asm& a) { a.Str(0).Int(1).Op(eVMI_Sub, I, S).Conv(R, V); },
         "DoSub :: Execution Engine - Cannot operate on string type"},
        {[](Asm& a) { a.Real(1).Str(0).Op(eVMI_Div, S, R).Conv(R, V); },
         "DoDiv :: Execution Engine - Cannot operate on string type"},
        {[](Asm& a) { a.Real(1).Conv(R, V).Str(0).Conv(S, V).Op(eVMI_Div, V, V); },
         "DoDiv :1: Execution Engine - Cannot operate on string type"},
        {[](Asm& a) { a.Str(0).Conv(S, V).Real(2).Op(eVMI_Div, R, V); },
         "DoDiv :: Execution Engine - Cannot operate on string type"},
        {[](Asm& a) { a.Real(1).Str(0).Conv(S, V).Op(eVMI_Rem, V, R); },
         "DoRem :1: Execution Engine - Cannot operate on string type"},
        {[](Asm& a) { a.Real(1).Str(0).Conv(S, V).Op(eVMI_Mod, V, R); },
         "DoMod :: Execution Engine - Cannot operate on string type"},
        {[](Asm& a) { a.Str(0).Word(W(eVMI_Neg, S)); }, "DoNeg :: Execution Engine - Cannot operate on string type"},
        {[](Asm& a) { a.Str(0).Conv(S, V).Word(W(eVMI_Not, V)); },
         "DoNot :: Execution Engine - Cannot operate on string type"},
        // The text is read before the pair is: a float beside it is refused only after.
        {[](Asm& a) {
             a.Word(W(eVMI_Push, F) | OPERAND);
             a.buf->AddVal(1.5f);
             a.Str(0).Op(eVMI_Sub, S, F).Conv(R, V);
         },
         "DoSub :: Execution Engine - Cannot operate on string type"},
    };
    std::vector<std::string> reports;
    g_returnedReports = &reports;
    const ErrorHooks saved = g_ErrorHooks;
    g_ErrorHooks.showAction = RecordAndReturn;
    StringTable table({"x"});
    for (const Case& c : cases) {
        reports.clear();
        Asm a;
        c.program(a);
        a.Ret();
        auto code = MakeCode(a, "not_a_number");
        EXPECT_THAT(ErrorOf(code.get()), HasSubstr(c.report)) << c.report;
        EXPECT_EQ(reports, std::vector<std::string>{"unable to convert string \"x\" to float"}) << c.report;
    }
    g_ErrorHooks = saved;
    g_returnedReports = nullptr;
}

// A converted string drops its reference whether it parsed or not, and a failed
// parse that leaves the run drops the other operand's string as well.
TEST_F(InterpreterTest, ConvertedStringsAreReleasedEvenWhenTheReportLeavesTheRun)
{
    QFObjectBase* self = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(self);
    RValue* bad = self->InternalGetQFVar(100000);
    QFCreateString(bad, "x");
    RValue* good = self->InternalGetQFVar(100001);
    QFCreateString(good, "2.5");
    RValue* other = self->InternalGetQFVar(100002);
    QFCreateString(other, "y");
    struct Case {
        const char* what;
        void (*program)(Asm&);
    };
    const Case cases[] = {
        {"negated variable", [](Asm& a) { a.PushVar(-1, 100000).Word(W(eVMI_Neg, V)); }},
        {"not of a string entry", [](Asm& a) { a.PushVar(-1, 100000).Conv(V, S).Word(W(eVMI_Not, S)); }},
        {"negated parsed variable", [](Asm& a) { a.PushVar(-1, 100001).Word(W(eVMI_Neg, V)); }},
        {"string minus an unparsable string", [](Asm& a) { a.PushVar(-1, 100002).PushVar(-1, 100000).Op(eVMI_Sub, V, V); }},
        {"unparsable string entry minus a string",
         [](Asm& a) { a.PushVar(-1, 100000).Conv(V, S).PushVar(-1, 100002).Conv(V, S).Op(eVMI_Sub, S, S); }},
        {"parsed string divided by an unparsable one",
         [](Asm& a) { a.PushVar(-1, 100001).PushVar(-1, 100000).Op(eVMI_Div, V, V); }},
    };
    for (bool suppressed : {false, true}) {
        for (const Case& c : cases) {
            Asm a;
            c.program(a);
            a.Word(W(eVMI_PopNull, V)).Exit();
            auto code = MakeCode(a, "release");
            g_fSuppressErrors = suppressed;
            errors.During([&] { RunCode(code.get(), self); });
            g_fSuppressErrors = false;
            const std::string where = std::string(c.what) + (suppressed ? " (suppressed)" : "");
            for (const RValue* held : {bad, good, other})
                EXPECT_EQ(held->pRefString->m_refCount, 1) << where << " " << held->pRefString->m_thing;
        }
    }
    RemoveGlobalObject(self);
}

// ---------------------------------------------------------------- finally

TEST_F(InterpreterTest, AFinallyWithoutCatchRunsAndPassesTheThrowOutward)
{
    // outer: try { inner() } catch (e) { return e * 2 }
    // inner: try { throw 5 } finally { record; finish_finally }
    Asm in;
    in.Real(0).Conv(R, V).Real(-1).Conv(R, V);           // finally (patched), catch -1
    in.Call(BuiltinId("@@try_hook@@"), 2).Word(W(eVMI_PopNull, V));
    in.Real(5).Conv(R, V).Call(BuiltinId("@@throw@@"), 1).Ret();
    const int32_t fin = in.Here();
    in.Call(BuiltinId("@@try_unhook@@"), 0).Word(W(eVMI_PopNull, V));
    in.Word(W(eVMI_PopNull, V));                          // the thrown value
    in.Call(BuiltinId("vm_nested"), 0).Word(W(eVMI_PopNull, V));   // counts that the finally ran
    in.Call(BuiltinId("@@finish_finally@@"), 0).Ret();
    double at = fin;
    memcpy(in.buf->m_pBuffer + 4, &at, 8);
    const int innerId = scripts.Add(MakeCode(in, "inner"));
    Asm nothing;
    nothing.Exit();
    auto empty = MakeCode(nothing, "nothing");
    g_nestedCode = empty.get();
    auto outer = TryCatch(
        [](Asm& a) { a.Call(SCRIPT_ID_BASE, 0).Word(W(eVMI_PopNull, V)); }, "outer");
    (void)innerId;
    QFRValue result;
    ASSERT_EQ(errors.During([&] { result = RunCode(outer.get()); }), "");
    EXPECT_EQ(g_nestedCalls, 1);
    EXPECT_EQ(result.val, 6.0);
}

// A try with only a finally part counts as a handler for what runs inside it.
bool g_sawHandler = false;
void BiSeesHandler(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    g_sawHandler = HasTWSExceptionHandler();
    SetUndefined(&result);
}
TEST_F(InterpreterTest, ATryWithOnlyAFinallyCountsAsAHandler)
{
    if (BuiltinId("vm_sees_handler") < 0)
        Function_Add("vm_sees_handler", BiSeesHandler, 0, false);
    Asm a;
    a.Real(0).Conv(R, V).Real(-1).Conv(R, V);            // finally (patched), no catch
    a.Call(BuiltinId("@@try_hook@@"), 2).Word(W(eVMI_PopNull, V));
    a.Call(BuiltinId("vm_sees_handler"), 0).Word(W(eVMI_PopNull, V));
    a.Real(1).Conv(R, V).Ret();
    const double at = a.Here();
    a.Call(BuiltinId("@@try_unhook@@"), 0).Word(W(eVMI_PopNull, V));
    a.Call(BuiltinId("@@finish_finally@@"), 0).Ret();
    memcpy(a.buf->m_pBuffer + 4, &at, 8);
    auto guarded = MakeCode(a, "guarded");
    Asm b;
    b.Call(BuiltinId("vm_sees_handler"), 0).Word(W(eVMI_PopNull, V)).Exit();
    auto bare = MakeCode(b, "bare");
    for (const auto& [code, sees] : {std::pair{guarded.get(), true}, std::pair{bare.get(), false}}) {
        g_sawHandler = !sees;
        ASSERT_EQ(ErrorOf(code), "") << code->i_pName;
        EXPECT_EQ(g_sawHandler, sees) << code->i_pName;
    }
}

// try { throw 5 } finally { return 1 } ends its run with the throw unfinished; a later
// run's finally must not throw that value again.
TEST_F(InterpreterTest, AThrowLeftByAReturnInItsFinallyEndsWithItsRun)
{
    auto tryFinally = [](const std::function<void(Asm&)>& body, const std::function<void(Asm&)>& finally, const char* name) {
        Asm a;
        a.Real(0).Conv(R, V).Real(-1).Conv(R, V);          // finally (patched), no catch
        a.Call(BuiltinId("@@try_hook@@"), 2).Word(W(eVMI_PopNull, V));
        body(a);
        const int32_t at = a.Here();
        a.Call(BuiltinId("@@try_unhook@@"), 0).Word(W(eVMI_PopNull, V));
        finally(a);
        const double offset = at;
        memcpy(a.buf->m_pBuffer + 4, &offset, 8);
        return MakeCode(a, name);
    };
    auto returns = tryFinally([](Asm& a) { a.Real(1).Conv(R, S).Conv(S, V).Call(BuiltinId("@@throw@@"), 1).Ret(); },
                              [](Asm& a) { a.Word(W(eVMI_PopNull, V)).Real(1).Conv(R, V).Ret(); }, "returns_in_finally");
    auto later = tryFinally([](Asm&) {},
                            [](Asm& a) {
                                a.Call(BuiltinId("@@finish_finally@@"), 0).Word(W(eVMI_PopNull, V));
                                a.Real(2).Conv(R, V).Ret();
                            },
                            "later_finally");
    QFRValue result;
    ASSERT_EQ(errors.During([&] { result = RunCode(returns.get()); }), "");
    EXPECT_EQ(result.val, 1.0);
    EXPECT_FALSE(g_fExceptionThrown);
    EXPECT_EQ(g_exceptionVar.Kind(), VALUE_UNDEFINED);   // the thrown string is released
    ASSERT_EQ(errors.During([&] { result = RunCode(later.get()); }), "");
    EXPECT_EQ(result.val, 2.0);
}

// try { throw string(7) } catch (e) { return e }: the caught string outlives the throw.
// The catch's copy holds its own reference; without one, the end of the throw would
// free the string the run hands back.
TEST_F(InterpreterTest, ACaughtStringOutlivesItsThrow)
{
    Asm a;
    a.Real(-1).Conv(R, V).Real(0).Conv(R, V);          // finally offset, catch offset (patched)
    a.Call(BuiltinId("@@try_hook@@"), 2).Word(W(eVMI_PopNull, V));
    a.Real(7).Conv(R, S).Conv(S, V).Call(BuiltinId("@@throw@@"), 1).Ret();
    const int32_t handler = a.Here();
    a.Call(BuiltinId("@@try_unhook@@"), 0).Word(W(eVMI_PopNull, V));
    a.Call(BuiltinId("@@finish_catch@@"), 0).Word(W(eVMI_PopNull, V));
    a.Ret();
    const double at = handler;
    memcpy(a.buf->m_pBuffer + 20, &at, 8);
    auto code = MakeCode(a, "returns_what_it_caught");
    for (int run = 0; run < 2; ++run) {
        QFRValue result;
        ASSERT_EQ(errors.During([&] { result = RunCode(code.get()); }), "");
        EXPECT_EQ(g_exceptionVar.Kind(), VALUE_UNDEFINED);
        ASSERT_EQ(result.Kind(), VALUE_STRING);
        EXPECT_STREQ(RValueText(result), "7");
    }
}

// ---------------------------------------------------------------- what a throw passes

// try { <body> } catch (e) { return 0 }: the caught value is dropped whatever it is.
std::unique_ptr<CCode> TryDrop(const std::function<void(Asm&)>& body, const char* name)
{
    Asm a;
    a.Real(-1).Conv(R, V).Real(0).Conv(R, V);          // finally offset, catch offset (patched)
    a.Call(BuiltinId("@@try_hook@@"), 2).Word(W(eVMI_PopNull, V));
    body(a);
    a.Real(-100).Conv(R, V).Ret();
    const int32_t handler = a.Here();
    a.Call(BuiltinId("@@try_unhook@@"), 0).Word(W(eVMI_PopNull, V));
    a.Call(BuiltinId("@@finish_catch@@"), 0).Word(W(eVMI_PopNull, V));
    a.Word(W(eVMI_PopNull, V)).Real(0).Conv(R, V).Ret();
    const double at = handler;
    memcpy(a.buf->m_pBuffer + 20, &at, 8);
    return MakeCode(a, name);
}

// The entries a throw passes on its way to the catch (operands of the expression
// being worked out, arguments, what called scripts and nested runs hold) are
// released: nothing else owns them once the catch resumes.
TEST_F(InterpreterTest, WhatAThrowPassesOnItsWayToTheCatchIsReleased)
{
    const int thr = BuiltinId("@@throw@@");
    Asm holds;
    holds.Real(1).Conv(R, S).Real(2).Conv(R, S).Conv(S, V).Real(3).Conv(R, V).Call(thr, 1).Ret();
    const int holdsAndThrows = scripts.Add(MakeCode(holds, "holds_and_throws", 1));
    Asm nestedBody;
    nestedBody.Real(4).Conv(R, S).Real(5).Conv(R, S).Conv(S, V).Call(thr, 1).Ret();
    auto nested = MakeCode(nestedBody, "nested_holds_and_throws");
    g_nestedCode = nested.get();
    // outer: try { <string> + holds_and_throws(<string value>) } catch...; its own
    // hook is inside a called script: the frames between are left.
    Asm caught;
    caught.Real(6).Conv(R, S).Call(holdsAndThrows, 0).Ret();
    const int callsThrower = scripts.Add(MakeCode(caught, "calls_thrower"));
    // try { throw <string> } finally { <string>; finish_finally }: the finally passes
    // the throw on with a string of its own on the stack.
    Asm fin;
    fin.Real(0).Conv(R, V).Real(-1).Conv(R, V);         // finally (patched), no catch
    fin.Call(BuiltinId("@@try_hook@@"), 2).Word(W(eVMI_PopNull, V));
    fin.Real(1).Conv(R, S).Conv(S, V).Call(thr, 1).Ret();
    const int32_t finallyAt = fin.Here();
    fin.Call(BuiltinId("@@try_unhook@@"), 0).Word(W(eVMI_PopNull, V));
    fin.Real(2).Conv(R, S).Call(BuiltinId("@@finish_finally@@"), 0).Ret();
    const double finallyOffset = finallyAt;
    memcpy(fin.buf->m_pBuffer + 4, &finallyOffset, 8);
    const int passesOn = scripts.Add(MakeCode(fin, "finally_passes_on"));

    struct Case {
        const char* what;
        std::function<void(Asm&)> body;
    };
    const Case cases[] = {
        {"strings and values pushed in the try before a throw",
         [&](Asm& a) { a.Real(1).Conv(R, S).Real(2).Conv(R, S).Conv(S, V).Real(7).Conv(R, V).Call(thr, 1); }},
        {"a thrown string", [&](Asm& a) { a.Real(8).Conv(R, S).Conv(S, V).Call(thr, 1); }},
        {"a thrown string among other arguments",
         [&](Asm& a) { a.Real(8).Conv(R, S).Conv(S, V).Real(9).Conv(R, S).Conv(S, V).Call(thr, 2); }},
        {"a called script's stack and arguments",
         [&](Asm& a) { a.Real(1).Conv(R, S).Real(2).Conv(R, S).Conv(S, V).Call(holdsAndThrows, 1); }},
        {"two frames of scripts between the throw and the catch",
         [&](Asm& a) { a.Real(3).Conv(R, S).Call(callsThrower, 0); }},
        {"a nested run under a native built-in",
         [&](Asm& a) { a.Real(1).Conv(R, S).Call(BuiltinId("vm_nested"), 0); }},
        {"a finally that passes the throw on", [&](Asm& a) { a.Real(3).Conv(R, S).Call(passesOn, 0); }},
    };
    for (const Case& c : cases) {
        auto code = TryDrop(c.body, "catches");
        auto run = [&] {
            QFRValue result;
            EXPECT_EQ(errors.During([&] { result = RunCode(code.get()); }), "") << c.what;
            EXPECT_EQ(result.val, 0.0) << c.what;
            FreeEveryObject();
        };
        ExpectNothingLeft(run, c.what);
        EXPECT_FALSE(g_fDoExceptionUnwind) << c.what;
    }
}

// ---------------------------------------------------------------- stepping

int g_stepStops = 0;
int32_t g_stopOffsets[8];
void RecordStop()
{
    if (g_stepStops < 8) g_stopOffsets[g_stepStops] = g_pCurrentExec->offs;
    ++g_stepStops;
}

bool ConditionFalse(const uint8_t*, int32_t, RValue* result)
{
    SetReal(result, 0.0);
    return true;
}

TEST_F(InterpreterTest, StepIntoStopsAtTheNextLineAndConditionsCanDeclineABreakpoint)
{
    // Three lines: offsets 0, 16 and 32 start lines 1, 2 and 3.
    static const char* const source = "a\nb\nc";
    Asm a;
    a.Real(1).Conv(R, V).Real(2).Conv(R, V).Op(eVMI_Add, V, V).Real(3).Conv(R, V).Op(eVMI_Add, V, V).Ret();
    auto code = MakeCode(a, "stepped");
    int32_t pairs[] = {0, 0, 16, 2, 32, 4};
    auto* lines = new VMBuffer();
    lines->m_pBuffer = reinterpret_cast<uint8_t*>(pairs);
    lines->m_size = sizeof pairs;
    code->i_pVMDebugInfo = lines;
    code->i_pDebugStr = source;

    int fakeServer = 0;
    void* savedServer = g_pServer;
    g_pServer = &fakeServer;
    const VMDebugHooks savedHooks = g_VMDebugHooks;
    g_VMDebugHooks.messageLoop = RecordStop;
    g_stepStops = 0;
    g_DebugStepType = 0;                                 // step into from line 1
    g_SingleStepCurrentScript = source;
    g_SingleStepCurrentLine = 1;
    g_SingleStepSelf = nullptr;
    QFRValue result;
    ASSERT_EQ(errors.During([&] { result = RunCode(code.get()); }), "");
    EXPECT_EQ(result.val, 6.0);
    ASSERT_EQ(g_stepStops, 1);
    EXPECT_EQ(g_stopOffsets[0], 16);                     // before the first instruction of line 2
    EXPECT_EQ(g_DebugStepType, -1);

    // A breakpoint whose condition gives 0 does not stop; the instruction still runs
    // and the break word goes back.
    g_stepStops = 0;
    g_VMDebugHooks.executeCondition = ConditionFalse;
    uint32_t* address = reinterpret_cast<uint32_t*>(code->i_pVM->m_pBuffer + 16);
    const uint8_t condition[4] = {1, 2, 3, 4};
    VM::Init();
    VM::SetBreakpoint(address, sizeof condition, condition);
    VM::WriteBreakpointsToMemory();
    ASSERT_EQ(errors.During([&] { result = RunCode(code.get()); }), "");
    EXPECT_EQ(result.val, 6.0);
    EXPECT_EQ(g_stepStops, 0);
    EXPECT_EQ(*address, VM_BREAK_WORD);
    VM::ClearBreakpoint(address);
    VM::ResetBreakpoints();
    g_VMDebugHooks = savedHooks;
    g_pServer = savedServer;
    lines->m_pBuffer = nullptr;
}

// The debugger asks for a step at the first stop, from the stopped line and call depth,
// as its single-step command does.
struct StopAt {
    std::string code;
    int32_t offset;
    bool operator==(const StopAt&) const = default;
};
void PrintTo(const StopAt& s, std::ostream* os) { *os << s.code << "@" << s.offset; }
std::vector<StopAt> g_stopsAt;
int32_t g_stepAsked = -1;
bool g_dropServerAtStop = false;
void StopThenStep()
{
    const VMExec* exec = g_pCurrentExec;
    g_stopsAt.push_back({exec->pName, exec->prevoffs});
    if (g_stopsAt.size() > 1) return;
    if (g_dropServerAtStop) g_pServer = nullptr;
    g_SingleStepCurrentLine = VM::DebugLineNumber(VM::DebugInfo(exec->pDebugInfo, exec->prevoffs), exec->pScript, nullptr);
    g_SingleStepCurrentScript = exec->pScript;
    g_SingleStepSelf = exec->pSelf;
    int32_t depth = 0;
    for (const VMExec* run = exec; run != nullptr; run = run->pCaller) depth += run->retCount + 1;
    g_SingleStepRetCount = depth;
    g_DebugStepType = g_stepAsked;
}

TEST_F(InterpreterTest, StepOverPassesDeeperCallsAndStepOutStopsInTheCaller)
{
    // inner: two lines of 16 bytes. outer: line 1 calls inner (offset 0) and drops its
    // result (offset 8); line 2 starts at offset 12.
    static const char* const innerSource = "p\nq";
    static const char* const outerSource = "a\nb";
    int32_t innerPairs[] = {0, 0, 16, 2};
    int32_t outerPairs[] = {0, 0, 12, 2};
    auto withLines = [](CCode* code, int32_t* pairs, const char* source) {
        auto* lines = new VMBuffer();
        lines->m_pBuffer = reinterpret_cast<uint8_t*>(pairs);
        lines->m_size = 16;
        code->i_pVMDebugInfo = lines;
        code->i_pDebugStr = source;
    };
    Asm in;
    in.Real(1).Conv(R, V).Real(2).Conv(R, V).Op(eVMI_Add, V, V).Ret();
    auto innerCode = MakeCode(in, "inner");
    CCode* inner = innerCode.get();
    withLines(inner, innerPairs, innerSource);
    const int id = scripts.Add(std::move(innerCode));
    Asm out;
    out.Call(id, 0).Word(W(eVMI_PopNull, V)).Real(3).Conv(R, V).Ret();
    auto outer = MakeCode(out, "outer");
    withLines(outer.get(), outerPairs, outerSource);

    int fakeServer = 0;
    void* savedServer = g_pServer;
    g_pServer = &fakeServer;
    const VMDebugHooks savedHooks = g_VMDebugHooks;
    g_VMDebugHooks.messageLoop = StopThenStep;
    struct Case {
        const char* what;
        CCode* at;
        int32_t offset;
        int32_t step;
        std::vector<StopAt> stops;
    };
    const Case cases[] = {
        {"into from the calling line", outer.get(), 0, 0, {{"outer", 0}, {"inner", 0}}},
        {"over from the calling line", outer.get(), 0, 1, {{"outer", 0}, {"outer", 12}}},
        {"over inside the callee", inner, 0, 1, {{"inner", 0}, {"inner", 16}}},
        {"out of the callee", inner, 0, 2, {{"inner", 0}, {"outer", 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VM::Init();
        auto* address = reinterpret_cast<uint32_t*>(c.at->i_pVM->m_pBuffer + c.offset);
        VM::SetBreakpoint(address, 0, nullptr);
        VM::WriteBreakpointsToMemory();
        g_stopsAt.clear();
        g_stepAsked = c.step;
        QFRValue result;
        ASSERT_EQ(errors.During([&] { result = RunCode(outer.get()); }), "");
        EXPECT_EQ(result.val, 3.0);
        EXPECT_EQ(g_stopsAt, c.stops);
        EXPECT_EQ(g_DebugStepType, -1);
        g_DebugStepType = -1;
        VM::ClearBreakpoint(address);
    }
    // The debug server gone at the stop, the debug loop goes on without stepping: the
    // step asked for waits.
    VM::Init();
    auto* address = reinterpret_cast<uint32_t*>(outer->i_pVM->m_pBuffer);
    VM::SetBreakpoint(address, 0, nullptr);
    VM::WriteBreakpointsToMemory();
    g_stopsAt.clear();
    g_stepAsked = 0;
    g_dropServerAtStop = true;
    QFRValue result;
    ASSERT_EQ(errors.During([&] { result = RunCode(outer.get()); }), "");
    g_dropServerAtStop = false;
    EXPECT_EQ(result.val, 3.0);
    EXPECT_EQ(g_stopsAt, (std::vector<StopAt>{{"outer", 0}}));
    EXPECT_EQ(g_DebugStepType, 0);
    g_DebugStepType = -1;
    VM::ClearBreakpoint(address);
    VM::ResetBreakpoints();
    g_VMDebugHooks = savedHooks;
    g_pServer = savedServer;
    for (CCode* code : {inner, outer.get()}) code->i_pVMDebugInfo->m_pBuffer = nullptr;
}

}  // namespace
