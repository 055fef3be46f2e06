// Tests of the global variables: the declaration table, reads and writes of the
// global struct with the flags they leave, the method an unassigned global named
// like a built-in reads as, the scope-chain writes and deletes, the saved-globals
// record (its bytes, the round trip and damaged records) and the debug printing
// of values.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "data/buffer.h"
#include "data/saved_globals.h"
#include "script/code_function.h"
#include "script/js_functions.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/value_support.h"

namespace {

// Drives the global-variable calls and then inspects the struct entries they leave, mostly through
// Raw, so a wrong kind or flag shows even where a read would hide it. The tests share g_pGlobal,
// the scope head, the declaration table and the name tables, which the fixture sets up before each
// test and gives back after it. The save tests pass a record through an IBuffer, written by the
// serialiser or built by hand with Record, and compare the globals before and after. The printing
// tests send hand-made values to a console and compare the text. A fresh variable's 7 is the
// configurable bit 2 plus the 5 of enumerable and writable.
constexpr uint32_t kFreshFlags = 7;

// The global struct as the loader makes it, the scope chain headed by it and a
// fresh declaration table; everything is given back afterwards.
class VariableGlobal : public ::testing::Test {
protected:
    // The two counts are remembered first because some tests overwrite them. The scope head can be
    // set only once MakeGlobalRoot has made g_pGlobal, since it copies that pointer.
    void SetUp() override
    {
        m_globals = g_nGlobalVariables;
        m_instanceVariables = g_nInstanceVariables;
        MakeGlobalRoot(Room());
        g_pScopeHead = g_pGlobal;
        Variable_Global_Init();
    }
    // The scope head is cleared before the objects are freed, so it does not point at a freed
    // global struct. The variable counts are put back last, so a test that set g_nGlobalVariables
    // to 7, say, does not affect the next one.
    void TearDown() override
    {
        g_pScopeHead = nullptr;
        FreeEveryObject();
        Code_Variable_Free();
        FINALIZE_Variable_Main();
        FINALIZE_Code_Function();
        g_nGlobalVariables = m_globals;
        g_nInstanceVariables = m_instanceVariables;
    }
    // Read from SetUp, which runs on the fully constructed fixture, so a derived class's override
    // decides the size of the global struct.
    virtual int Room() const { return 64; }

    // A user slot carrying the name.
    static int Slot(const char* name)
    {
        const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, name);
        Code_Variable_Set_Slot_Name(slot, name);
        return slot;
    }
    // Gives the stored entry itself, not a copy, so tests can also set its flags through it. The
    // result is null when the struct holds no entry for the slot, so tests assert on it where the
    // entry might be missing.
    static RValue* Raw(QFObjectBase* obj, int slot) { return obj->InternalReadQFVar(slot); }
    // The value's flags are left as SetReal leaves them, because the flags of the stored variable
    // come from the global, not from the value written.
    static void SetGlobalReal(int slot, double d)
    {
        RValue v;
        SetReal(&v, d);
        Variable_Global_SetVar(slot, ARRAY_INDEX_NO_INDEX, &v);
    }

    int m_globals = 0;
    int m_instanceVariables = 0;
};

// A global struct made with no room for variables.
class VariableGlobalNoRoom : public VariableGlobal {
protected:
    int Room() const override { return 0; }
};

using VariableGlobalDeclarations = VariableGlobal;
using VariableGlobalScope = VariableGlobal;
using VariableGlobalSaved = VariableGlobal;
using VariableGlobalOutput = VariableGlobal;

// ---------------------------------------------------------------- declarations

TEST_F(VariableGlobalDeclarations, DeclaredBytesAndGrowth)
{
    // The table is indexed by slot minus 100000. With 10000 bytes the last covered slot is 109999,
    // and 99999 falls just below the first.
    EXPECT_EQ(globdecl, 10000);
    EXPECT_FALSE(Variable_Global_Declared(99999));
    Variable_Global_Declare(5);   // not a user slot: ignored
    EXPECT_FALSE(Variable_Global_Declared(5));

    EXPECT_FALSE(Variable_Global_Declared(100000 + 9999));
    Variable_Global_Declare(100000 + 9999);
    EXPECT_TRUE(Variable_Global_Declared(100000 + 9999));
    EXPECT_EQ(globdecl, 10000);

    EXPECT_FALSE(Variable_Global_Declared(100000 + 10000));   // beyond the table
    Variable_Global_Declare(100000 + 10000);
    // Index 10000 is one past the end, so the table grows by a step of 1000 to 11000. The loop
    // below checks that the 999 new bytes after the declared one are zero; otherwise globals would
    // appear declared by accident.
    EXPECT_EQ(globdecl, 11000);
    EXPECT_TRUE(Variable_Global_Declared(100000 + 10000));
    for (int k = 10001; k < 11000; ++k) ASSERT_EQ(g_pGlobalDeclarations[k], 0) << k;

    // Far beyond the next step: the table covers the byte, the old bytes stay.
    Variable_Global_Declare(100000 + 250000);
    EXPECT_GT(globdecl, 250000);
    EXPECT_TRUE(Variable_Global_Declared(100000 + 250000));
    EXPECT_FALSE(Variable_Global_Declared(100000 + 249999));
    EXPECT_TRUE(Variable_Global_Declared(100000 + 9999));
    EXPECT_TRUE(Variable_Global_Declared(100000 + 10000));
    // INT_MAX gives an index far past the table, so the query has to answer false from the bounds
    // without reading a byte.
    EXPECT_FALSE(Variable_Global_Declared(INT_MAX));
}

TEST_F(VariableGlobalDeclarations, DeclaringWithoutATableMakesOne)
{
    // Frees the table that SetUp made. A query then answers false without a table, and the first
    // declaration creates one of a single 1000-byte step, enough for index 3.
    FINALIZE_Variable_Main();
    EXPECT_EQ(g_pGlobalDeclarations, nullptr);
    EXPECT_FALSE(Variable_Global_Declared(100000));
    Variable_Global_Declare(100000 + 3);
    EXPECT_EQ(globdecl, 1000);
    EXPECT_TRUE(Variable_Global_Declared(100000 + 3));
    EXPECT_FALSE(Variable_Global_Declared(100000 + 2));
}

// ---------------------------------------------------------------- reads and writes

TEST_F(VariableGlobal, WritesGiveFreshVariablesFlags7AndKeepTheFlagsOfOthers)
{
    const int a = Slot("vg_a");
    const int b = Slot("vg_b");
    SetGlobalReal(a, 3);
    ASSERT_NE(Raw(g_pGlobal, a), nullptr);
    EXPECT_EQ(Raw(g_pGlobal, a)->val, 3.0);
    EXPECT_EQ(Raw(g_pGlobal, a)->flags, kFreshFlags);

    // Three different flag values tell the sources apart: 7 for a fresh variable, 1 already on the
    // global and 4 on the incoming string. Ending with 1 shows that a write replaces the value but
    // neither resets the flags nor copies them from the source.
    Raw(g_pGlobal, a)->flags = 1;
    RValue text;
    SetUndefined(&text);
    QFCreateString(&text, "ab");
    text.flags = 4;
    Variable_Global_SetVar(a, ARRAY_INDEX_NO_INDEX, &text);
    // The test's own reference goes before the global is read again, so the later "ab" is found
    // only if the global holds a reference of its own.
    FREE_RValue(&text);
    EXPECT_EQ(Raw(g_pGlobal, a)->Kind(), uint32_t(VALUE_STRING));
    EXPECT_EQ(Raw(g_pGlobal, a)->flags, 1u);

    RValue out;
    SetUndefined(&out);
    EXPECT_TRUE(Variable_Global_GetVar(a, ARRAY_INDEX_NO_INDEX, &out, false, false));
    EXPECT_STREQ(RValueText(out), "ab");
    FREE_RValue(&out);

    // An element write into an unset global makes it an array.
    RValue two;
    SetReal(&two, 2);
    // Writing element 2 makes the array just long enough to hold it: indices 0 to 2, hence length
    // 3.
    Variable_Global_SetVar(b, 2, &two);
    RValue* array = Raw(g_pGlobal, b);
    ASSERT_EQ(array->Kind(), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(array->flags, kFreshFlags);
    EXPECT_EQ(array->pArray->length, 3);
    EXPECT_TRUE(Variable_Global_GetVar(b, 2, &out, false, false));
    EXPECT_EQ(out.val, 2.0);
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(VariableGlobal, PrepareMakesAnArrayTheCollectorKeeps)
{
    const int fresh = Slot("vg_fresh");
    const int held = Slot("vg_held");
    SetGlobalReal(held, 9);
    Raw(g_pGlobal, held)->flags = 1;

    // Asking for element 1 with both last arguments true prepares the variable for a write. The
    // unset global and the one holding the real 9 both become arrays of length 2; the first gets
    // the fresh flags 7, the second keeps its 1.
    for (int slot : {fresh, held}) {
        RValue out;
        SetUndefined(&out);
        EXPECT_TRUE(Variable_Global_GetVar(slot, 1, &out, true, true));
        RValue* variable = Raw(g_pGlobal, slot);
        ASSERT_EQ(variable->Kind(), uint32_t(VALUE_ARRAY)) << slot;
        EXPECT_EQ(variable->pArray->length, 2) << slot;
        EXPECT_EQ(variable->flags, slot == fresh ? kFreshFlags : 1u) << slot;
        // The element reference for the write that follows.
        ASSERT_EQ(out.Kind(), uint32_t(VALUE_PTR));
        EXPECT_EQ(out.ptr, &variable->pArray->m_Array[1]);
    }
    EXPECT_EQ(GCVerifyHeap(), 0);
    // The array's owner is the object the collector tracks. It must survive a collection through
    // the global alone, because out has gone out of scope and no local value refers to the array.
    GCArrayThing* holder = Raw(g_pGlobal, fresh)->pArray->m_pOwner;
    DoGenerationalGC(0);
    EXPECT_TRUE(IsLive(holder));
}

void BuiltinForGlobals(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 11); }

TEST_F(VariableGlobal, UnassignedGlobalNamedLikeABuiltInReadsAsItsMethod)
{
    // A count chosen to be recognisable: the method read from the global must carry 12 as its
    // m_nvars.
    g_nInstanceVariables = 12;
    Function_Add("vg_builtin", BuiltinForGlobals, 0, false);
    const int named = Slot("vg_builtin");
    const int plain = Slot("vg_plain");

    RValue out;
    SetUndefined(&out);
    EXPECT_TRUE(Variable_Global_GetVar(named, ARRAY_INDEX_NO_INDEX, &out, false, false));
    ASSERT_EQ(out.Kind(), uint32_t(VALUE_OBJECT));
    ASSERT_EQ(out.pObj->m_kind, int32_t(OBJECT_KIND_SCRIPTREF));
    const CScriptRef* method = static_cast<CScriptRef*>(out.pObj);
    EXPECT_EQ(method->m_callCpp, BuiltinForGlobals);
    EXPECT_EQ(method->m_nvars, 12u);
    EXPECT_EQ(method->m_boundThis.Kind(), uint32_t(VALUE_UNDEFINED));

    RValue result;
    SetUndefined(&result);
    EXPECT_EQ(CALL_RValue(nullptr, nullptr, &result, &out, 0, nullptr), 0);
    EXPECT_EQ(result.val, 11.0);

    // Reset first, so that the unset kind checked next has to come from the read and cannot be
    // left over from the method. A name that matches no built-in still reads successfully, as
    // unset.
    SetUndefined(&out);
    EXPECT_TRUE(Variable_Global_GetVar(plain, ARRAY_INDEX_NO_INDEX, &out, false, false));
    EXPECT_EQ(out.Kind(), uint32_t(VALUE_UNSET));

    // Once assigned, the global reads as its value.
    SetGlobalReal(named, 4);
    EXPECT_TRUE(Variable_Global_GetVar(named, ARRAY_INDEX_NO_INDEX, &out, false, false));
    EXPECT_EQ(out.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(out.val, 4.0);
}

TEST_F(VariableGlobalNoRoom, AGlobalStructWithoutRoomDoesNothing)
{
    const int slot = Slot("vg_none");
    const int32_t before = g_pGlobal->m_qfvarsMap->m_numUsed;
    RValue out;
    SetReal(&out, 5);
    // The read fails and leaves out at 5, in contrast to a read with an invalid slot, which sets
    // it to unset. The deletion below still answers true because there is nothing to delete, and
    // the entry count shows that no call added one.
    EXPECT_FALSE(Variable_Global_GetVar(slot, ARRAY_INDEX_NO_INDEX, &out, true, true));
    EXPECT_EQ(out.val, 5.0);
    SetGlobalReal(slot, 1);
    Variable_Scope_SetVar(slot, ARRAY_INDEX_NO_INDEX, &out);
    EXPECT_TRUE(Variable_Scope_DeleteVar(slot, ARRAY_INDEX_NO_INDEX));
    EXPECT_EQ(Raw(g_pGlobal, slot), nullptr);
    EXPECT_EQ(g_pGlobal->m_qfvarsMap->m_numUsed, before);
}

TEST_F(VariableGlobal, SlotsThatNameNoVariableTouchNothing)
{
    const int32_t before = g_pGlobal->m_qfvarsMap->m_numUsed;
    // Two negative ids and the largest int, which a careless lookup or insertion could turn into a
    // map entry. The unchanged m_numUsed after each round rules that out.
    for (int slot : {-1, -7, INT32_MAX}) {
        SCOPED_TRACE(slot);
        RValue out;
        SetReal(&out, 5);
        EXPECT_FALSE(Variable_Global_GetVar(slot, ARRAY_INDEX_NO_INDEX, &out, true, true));
        EXPECT_EQ(out.Kind(), uint32_t(VALUE_UNSET));
        SetGlobalReal(slot, 1);
        // The failed read has just turned out into unset, so it is given a real again before it
        // serves as the value to write.
        SetReal(&out, 2);
        Variable_Scope_SetVar(slot, ARRAY_INDEX_NO_INDEX, &out);
        EXPECT_TRUE(Variable_Scope_DeleteVar(slot, ARRAY_INDEX_NO_INDEX));
        EXPECT_EQ(g_pGlobal->m_qfvarsMap->m_numUsed, before);
    }
}

// ---------------------------------------------------------------- scope chain

struct SetterCall {
    int calls = 0;
    QFObjectBase* self = nullptr;
    QFObjectBase* other = nullptr;
    int argc = -1;
    double value = 0;
} g_setterCall;
// Reads args[0] without looking at argc, so it must be called with at least one argument. The
// instance pointers are cast back to the object base so that they can be compared with g_pGlobal.
void RecordSetter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ++g_setterCall.calls;
    g_setterCall.self = reinterpret_cast<QFObjectBase*>(self);
    g_setterCall.other = reinterpret_cast<QFObjectBase*>(other);
    g_setterCall.argc = argc;
    g_setterCall.value = args[0].val;
    SetReal(&result, -1);
}

TEST_F(VariableGlobalScope, WritesGoToTheFirstHolderAlongTheChainElseTheHead)
{
    QFObjectBase* outer = QFObjectBase::Alloc(8, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(outer);
    // Links the chain as g_pGlobal, then outer. The head is searched first, so a name present in
    // both is written in the head and the outer copy keeps its 2.
    g_pGlobal->m_pPrevObject = outer;
    const int inOuter = Slot("vg_in_outer");
    const int inBoth = Slot("vg_in_both");
    const int nowhere = Slot("vg_nowhere");
    outer->Add(inOuter, 1.0, 0);
    outer->Add(inBoth, 2.0, 0);
    g_pGlobal->Add(inBoth, 3.0, 0);

    struct Case {
        int slot;
        QFObjectBase* owner;
        QFObjectBase* other;   // keeps its value, if any
        uint32_t flags;
    };
    // The entries that already exist were added with flags 0 and must keep them after the write. A
    // name held nowhere is created in the head and gets 7 like any fresh global.
    const Case cases[] = {
        {inOuter, outer, g_pGlobal, 0},
        {inBoth, g_pGlobal, outer, 0},
        {nowhere, g_pGlobal, outer, kFreshFlags},
    };
    for (const Case& c : cases) {
        RValue v;
        SetReal(&v, 50);
        Variable_Scope_SetVar(c.slot, ARRAY_INDEX_NO_INDEX, &v);
        ASSERT_NE(Raw(c.owner, c.slot), nullptr) << c.slot;
        EXPECT_EQ(Raw(c.owner, c.slot)->val, 50.0) << c.slot;
        EXPECT_EQ(Raw(c.owner, c.slot)->flags, c.flags) << c.slot;
        const RValue* other = Raw(c.other, c.slot);
        // The other object may have no entry at all, or an unset one left by the lookup, so its
        // value is compared only when it is a real.
        if (other != nullptr && other->Kind() == VALUE_REAL) {
            EXPECT_NE(other->val, 50.0) << c.slot;
        }
    }
    // Looking the slot up left it, unset, in the head.
    ASSERT_NE(Raw(g_pGlobal, inOuter), nullptr);
    EXPECT_EQ(Raw(g_pGlobal, inOuter)->Kind(), uint32_t(VALUE_UNSET));
}

TEST_F(VariableGlobalScope, DeletionNeedsTheConfigurableFlag)
{
    QFObjectBase* outer = QFObjectBase::Alloc(8, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(outer);
    g_pGlobal->m_pPrevObject = outer;
    const int fixed = Slot("vg_fixed");
    const int loose = Slot("vg_loose");
    outer->Add(fixed, 1.0, 5);   // enumerable and writable only
    outer->Add(loose, 2.0, 2);

    // Flags 5 lack the configurable bit 2, so the deletion is refused and the 1 stays. Flags of
    // exactly 2 are enough for the other variable, whose entry remains in the struct but becomes
    // unset. A name that no object holds counts as deleted.
    EXPECT_FALSE(Variable_Scope_DeleteVar(fixed, ARRAY_INDEX_NO_INDEX));
    EXPECT_EQ(Raw(outer, fixed)->val, 1.0);
    EXPECT_TRUE(Variable_Scope_DeleteVar(loose, ARRAY_INDEX_NO_INDEX));
    EXPECT_EQ(Raw(outer, loose)->Kind(), uint32_t(VALUE_UNSET));
    EXPECT_TRUE(Variable_Scope_DeleteVar(Slot("vg_absent"), ARRAY_INDEX_NO_INDEX));
}

TEST_F(VariableGlobalScope, AnAccessorTakesTheWriteThroughItsSetter)
{
    CScriptRef* setter = new CScriptRef(0, VALUE_UNSET);
    setter->m_callCpp = RecordSetter;
    QFObjectBase* holder = QFObjectBase::Alloc(2, VALUE_UNSET, OBJECT_KIND_ACCESSOR, false);
    // The holder is an object with two slots, and the setter sits in slot 1. The entry needs both
    // the pointer and the accessor kind, since the write is expected to call it instead of storing
    // 8.
    RValue* setterSlot = holder->InternalGetQFVar(1);
    setterSlot->pObj = setter;
    setterSlot->kind = VALUE_ACCESSOR;
    const int slot = Slot("vg_accessor");
    // From here the global's entry is the accessor object. The write must go through it and leave
    // it in place; overwriting the entry with 8 would lose the setter.
    g_pGlobal->Add(slot, holder, 7);

    g_setterCall = {};
    RValue v;
    SetReal(&v, 8);
    Variable_Scope_SetVar(slot, ARRAY_INDEX_NO_INDEX, &v);
    EXPECT_EQ(g_setterCall.calls, 1);
    EXPECT_EQ(g_setterCall.self, g_pGlobal);
    EXPECT_EQ(g_setterCall.other, g_pGlobal);
    EXPECT_EQ(g_setterCall.argc, 1);
    EXPECT_EQ(g_setterCall.value, 8.0);
    EXPECT_EQ(Raw(g_pGlobal, slot)->pObj, holder);   // the holder stays
}

// ---------------------------------------------------------------- saved globals

// A record written byte by byte, little-endian, as the buffer writes it.
struct Record {
    std::vector<uint8_t> bytes;
    template <typename T>
    Record& Put(T v)
    {
        // Copies the value's bytes in the machine's own order, so the record is little-endian
        // because the host is.
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        bytes.insert(bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    // Returns the record by reference, so calls chain. A chain that starts from a temporary has to
    // be copied into a Record within the same expression, as the case table and the header
    // lambda's by-value return do.
    Record& S32(int32_t v) { return Put(v); }
    Record& Real(double d) { return Put(uint32_t(VALUE_REAL)).Put(d); }
};

// Copies instead of casting the pointer because fields are packed without padding: a real can
// start at 4020, which is not a multiple of 8. The caller must keep offset plus the size of T
// inside the data.
template <typename T>
T At(const uint8_t* data, size_t offset)
{
    T v;
    std::memcpy(&v, data + offset, sizeof(T));
    return v;
}

TEST_F(VariableGlobalSaved, RecordBytesFieldByField)
{
    g_nGlobalVariables = 7;
    // Drops the 10000-byte table from SetUp, so the declaration below makes one of 1000 bytes and
    // the record stays short.
    FINALIZE_Variable_Main();
    Variable_Global_Declare(100000 + 1);   // a table of 1,000 bytes
    const int slot = Slot("vg_saved");
    SetGlobalReal(slot, 2.5);

    IBuffer buffer(16, eBuffer_Format_Grow, 1);
    Variable_Global_Serialise(&buffer);
    const uint8_t* data = buffer.m_pData;
    EXPECT_EQ(At<int32_t>(data, 0), 7);
    EXPECT_EQ(At<int32_t>(data, 4), 1000);
    for (int k = 0; k < 1000; ++k) ASSERT_EQ(At<int32_t>(data, 8 + 4 * size_t(k)), k == 1 ? 1 : 0) << k;
    // Two 4-byte counts, then one 4-byte integer for each of the 1000 declaration bytes, put the
    // variable count at offset 4008 and the first pair at 4012.
    size_t at = 8 + 4000;
    ASSERT_EQ(At<int32_t>(data, at), 2);   // the container and the global
    at += 4;
    bool sawGlobal = false;
    // The two pairs are accepted in either order. Each starts with a 4-byte slot and a 4-byte
    // kind; a real adds 8 bytes and an object adds none, so the record ends at 4012 + 16 + 8 =
    // 4036, which the final size check confirms.
    for (int i = 0; i < 2; ++i) {
        const int32_t saved = At<int32_t>(data, at);
        const uint32_t kind = At<uint32_t>(data, at + 4);
        at += 8;
        if (saved == slot) {
            sawGlobal = true;
            EXPECT_EQ(kind, uint32_t(VALUE_REAL));
            EXPECT_EQ(At<double>(data, at), 2.5);
            at += 8;
        } else {
            EXPECT_EQ(kind, uint32_t(VALUE_OBJECT));   // objects are their kind alone
        }
    }
    EXPECT_TRUE(sawGlobal);
    EXPECT_EQ(size_t(buffer.m_UsedSize), at);
}

TEST_F(VariableGlobalSaved, RoundTripRestoresValuesAndKeepsTheStructsItCannotHold)
{
    g_nGlobalVariables = 3;
    const int number = Slot("vg_number");
    const int text = Slot("vg_text");
    const int list = Slot("vg_list");
    const int object = Slot("vg_object");
    Variable_Global_Declare(number);
    SetGlobalReal(number, 1.5);
    RValue v;
    SetUndefined(&v);
    QFCreateString(&v, "saved");
    Variable_Global_SetVar(text, ARRAY_INDEX_NO_INDEX, &v);
    // Released before v is reused for a real, since SetReal would otherwise overwrite the test's
    // reference to the string.
    FREE_RValue(&v);
    SetReal(&v, 4);
    Variable_Global_SetVar(list, 1, &v);
    QFObjectBase* saved = NewStruct();
    RValue objectValue = ObjectValue(saved);
    Variable_Global_SetVar(object, ARRAY_INDEX_NO_INDEX, &objectValue);

    IBuffer buffer(16, eBuffer_Format_Grow, 1);
    Variable_Global_Serialise(&buffer);
    // Remembered after the save and before any restore, so both rounds can check that loading
    // leaves this link alone.
    QFObjectBase* const container = Raw(g_pGlobal, Code_Variable_Find_Slot_From_Name(nullptr, "@@ObjectContainer@@"))->pObj;

    for (bool restoreObjects : {false, true}) {
        SCOPED_TRACE(restoreObjects ? "restoring objects" : "keeping objects");
        // Everything changes after the save.
        Variable_Global_Init();
        SetGlobalReal(number, 0);
        SetGlobalReal(text, 0);
        SetGlobalReal(list, 0);
        QFObjectBase* now = NewStruct();
        RValue nowValue = ObjectValue(now);
        Variable_Global_SetVar(object, ARRAY_INDEX_NO_INDEX, &nowValue);

        // The same buffer is read in both rounds, so it has to be rewound each time. No report is
        // expected because the globals held are still the saved ones: the container and the four
        // named here.
        buffer.Seek(eBuffer_Start, 0);
        ErrorCapture errors;
        EXPECT_TRUE(Variable_Global_DeSerialise(&buffer, restoreObjects));
        EXPECT_EQ(errors.Take(), "");

        EXPECT_TRUE(Variable_Global_Declared(number));
        EXPECT_EQ(Raw(g_pGlobal, number)->val, 1.5);
        EXPECT_STREQ(RValueText(*Raw(g_pGlobal, text)), "saved");
        const RValue* restored = Raw(g_pGlobal, list);
        ASSERT_EQ(restored->Kind(), uint32_t(VALUE_ARRAY));
        ASSERT_EQ(restored->pArray->length, 2);
        EXPECT_EQ(restored->pArray->m_Array[1].val, 4.0);
        // A saved object comes back without its object, so even when asked for it
        // never replaces the live struct.
        EXPECT_EQ(Raw(g_pGlobal, object)->Kind(), uint32_t(VALUE_OBJECT));
        EXPECT_EQ(Raw(g_pGlobal, object)->pObj, now);
        // The collector's own link is never replaced.
        EXPECT_EQ(Raw(g_pGlobal, Code_Variable_Find_Slot_From_Name(nullptr, "@@ObjectContainer@@"))->pObj, container);
        EXPECT_EQ(GCVerifyHeap(), 0);
    }
}

TEST_F(VariableGlobalSaved, AnotherHeldCountIsReportedButRestored)
{
    g_nGlobalVariables = 2;
    const int kept = Slot("vg_kept");
    SetGlobalReal(kept, 6);
    IBuffer buffer(16, eBuffer_Format_Grow, 1);
    Variable_Global_Serialise(&buffer);

    SetGlobalReal(kept, 0);
    // The record counts two held variables, the container and vg_kept. This one makes three, and
    // that mismatch triggers the report.
    SetGlobalReal(Slot("vg_added_later"), 1);
    buffer.Seek(eBuffer_Start, 0);
    ErrorCapture errors;
    EXPECT_NE(errors.During([&] { Variable_Global_DeSerialise(&buffer, false); }).find("Save game format has changed"),
              std::string::npos);
    // When the report returns, the record is restored all the same.
    buffer.Seek(eBuffer_Start, 0);
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_TRUE(Variable_Global_DeSerialise(&buffer, false)); }));
    EXPECT_EQ(Raw(g_pGlobal, kept)->val, 6.0);
}

TEST_F(VariableGlobalSaved, DamagedRecordsChangeNothing)
{
    g_nGlobalVariables = 5;
    const int keep = Slot("vg_keep");
    Variable_Global_Declare(100000 + 3);
    SetGlobalReal(keep, 42);
    // Both the entry count and the value 42 are compared after each damaged record, so an added
    // variable shows as well as an overwritten one.
    const int32_t held = g_pGlobal->m_qfvarsMap->m_numUsed;

    // Header of a record with the right global count and one declaration.
    auto header = [] { return Record().S32(5).S32(1).S32(1); };
    struct Case {
        const char* what;
        Record record;
    };
    // Several records contain a valid pair that would set vg_keep to 7 before the damage is
    // reached. They leave it at 42 only if the whole record is checked before anything is applied.
    // The huge counts must also fail against the data that is present, not lead to an attempt to
    // read or allocate that much.
    const Case cases[] = {
        {"empty", Record()},
        {"another global count", Record().S32(6).S32(0).S32(0)},
        {"negative declaration count", Record().S32(5).S32(-1).S32(0)},
        {"huge declaration count", Record().S32(5).S32(INT32_MAX).S32(0)},
        {"declarations cut short", Record().S32(5).S32(3).S32(1).S32(0)},
        {"no variable count", header()},
        {"negative variable count", header().S32(-2)},
        {"huge variable count", header().S32(1 << 30).S32(keep).Real(7)},
        {"value cut short", header().S32(1).S32(keep).Put(uint32_t(VALUE_REAL))},
        {"second pair missing", header().S32(2).S32(keep).Real(7).S32(keep)},
        {"negative slot id", header().S32(1).S32(-1).Real(7)},
        {"array longer than the data", header().S32(1).S32(keep).Put(uint32_t(VALUE_ARRAY)).S32(1000000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A modifiable copy, because the case is const and the buffer takes a plain pointer. It is
        // declared before the buffer and so outlives it.
        std::vector<uint8_t> bytes = c.record.bytes;
        IBuffer buffer(bytes.data(), int(bytes.size()), eBuffer_Format_Fixed, 1, false);
        ErrorCapture errors;
        const std::string report = errors.During([&] { Variable_Global_DeSerialise(&buffer, true); });
        EXPECT_NE(report.find("Save game format has changed"), std::string::npos) << report;
        // Whether the report leaves by an exception or returns, nothing has changed.
        for (bool returned : {false, true}) {
            if (returned) {
                buffer.Seek(eBuffer_Start, 0);
                EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_FALSE(Variable_Global_DeSerialise(&buffer, true)); }));
            }
            // The header announces a single declaration, so a table replaced too early would show
            // here as a size other than 10000.
            EXPECT_EQ(globdecl, 10000);
            EXPECT_TRUE(Variable_Global_Declared(100000 + 3));
            EXPECT_EQ(Raw(g_pGlobal, keep)->val, 42.0);
            EXPECT_EQ(g_pGlobal->m_qfvarsMap->m_numUsed, held);
        }
    }
}

// ---------------------------------------------------------------- debug output

std::string Printed(RValue value)
{
    TErrStreamConsole console;
    OutputValue(&console, &value);
    return console.Text() != nullptr ? console.Text() : "";
}

// Builds a value straight from its payload bits, for kinds that have no helper here. For example,
// true is passed as 0x3FF0000000000000, the bit pattern of the double 1.0, and the int32 -5 as
// 0xFFFFFFFB with the upper half zero.
RValue Kind(uint32_t kind, int64_t bits = 0)
{
    RValue v;
    v.v64 = bits;
    v.flags = 0;
    v.kind = kind;
    return v;
}

// An array value of the reals 0 .. n-1, then tail when given.
RValue Array(int n, const RValue* tail = nullptr)
{
    RValue a;
    SetUndefined(&a);
    MakeArrayValue(&a, nullptr);
    for (int i = 0; i < n; ++i) {
        RValue r = Real(i);
        SET_RValue(&a, &r, nullptr, i);
    }
    if (tail != nullptr) SET_RValue(&a, const_cast<RValue*>(tail), nullptr, n);
    return a;
}

// The text of %p differs between platforms, so expected strings are made with the same conversion
// instead of being written out. Results longer than 95 characters would be cut.
std::string Format(const char* format, const void* p)
{
    char text[96];
    std::snprintf(text, sizeof(text), format, p);
    return text;
}

TEST_F(VariableGlobalOutput, EveryKindPrints)
{
    RValue text;
    SetUndefined(&text);
    QFCreateString(&text, "ab");
    QFObjectBase* named = NewStruct();
    named->m_class = "struct";
    QFObjectBase* nameless = NewStruct();
    int marker = 0;

    std::string thirty;
    // Gives "0 ,1 ,2" and so on up to 29. Thirty elements print in full; with 31 the last is
    // replaced by the dots, which the two array cases on either side of that limit pin down.
    for (int i = 0; i < 30; ++i) thirty += (i > 0 ? " ," : "") + std::to_string(i);

    struct Case {
        std::string what;
        RValue value;
        std::string expected;
    };
    // Whole reals print without decimals, but 1e20 does not fit an int and takes the six-decimal
    // form. The reference prints just its low 32 bits, 9, while the int64 prints all of its bits.
    const Case cases[] = {
        {"whole real", Real(3), "3"},
        {"negative whole real", Real(-12), "-12"},
        {"fraction", Real(2.5), "2.500000"},
        {"real beyond int", Real(1e20), "100000000000000000000.000000"},
        {"string", text, "\"ab\""},
        {"empty array", Array(0), "{  }"},
        {"array of a real and a string", Array(1, &text), "{ 0 ,\"ab\" }"},
        {"array of 30", Array(30), "{ " + thirty + " }"},
        {"array of 31", Array(31), "{ " + thirty + " ...  }"},
        {"pointer", Kind(VALUE_PTR, reinterpret_cast<intptr_t>(&marker)), Format("%p", &marker)},
        {"undefined", Kind(VALUE_UNDEFINED), "undefined"},
        {"struct", ObjectValue(named), Format("[[Object %p struct]]", named)},
        {"object without class", ObjectValue(nameless), Format("[[Object %p unknown class]]", nameless)},
        {"int32", Kind(VALUE_INT32, uint32_t(-5)), "-5"},
        {"reference", Kind(VALUE_REF, (int64_t(0x02000004) << 32) | 9), "9"},
        {"int64", Kind(VALUE_INT64, int64_t(1) << 40), "1099511627776"},
        {"true", Kind(VALUE_BOOL, 0x3FF0000000000000), "true"},
        {"false", Kind(VALUE_BOOL), "false"},
        {"iterator", Kind(VALUE_ITERATOR), "iterator"},
        {"unset", Kind(VALUE_UNSET), "unset"},
        {"null", Kind(VALUE_NULL), "UNKNOWN TYPE!!!"},
        {"accessor", Kind(VALUE_ACCESSOR), "UNKNOWN TYPE!!!"},
    };
    for (const Case& c : cases) EXPECT_EQ(Printed(c.value), c.expected) << c.what;
    FREE_RValue(&text);
}

TEST_F(VariableGlobalOutput, AnArrayHoldingItselfPrintsToAnEnd)
{
    RValue a = Array(2);
    RValue* element = &a.pArray->m_Array[1];
    *element = a;   // no copy: the array refers to itself
    const std::string printed = Printed(a);
    // Element 1 is the array itself, so each level prints 0 and then opens the next. The text must
    // begin with several such levels and contain the shortened form, which shows that the nesting
    // is cut off at some depth.
    EXPECT_EQ(printed.rfind("{ 0 ,{ 0 ,{ 0 ,", 0), 0u) << printed;
    EXPECT_NE(printed.find("{ ... }"), std::string::npos);
    // Breaks the cycle. The plain assignment took no reference, so the element is overwritten
    // rather than released.
    SetUndefined(element);
}

}  // namespace
