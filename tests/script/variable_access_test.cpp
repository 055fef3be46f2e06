// Variable access by slot and by target: the interpreter's and the compiled code's
// entry points over self, other, all, noone, global, object indexes and instance ids,
// built-in rows against ordinary variables, the prototype chain, managed objects,
// instance lookup and the names used in messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "runner/global_variables.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/code_entry.h"
#include "builtins/compiled.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "script/vm_exec.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/room_support.h"
#include "support/value_support.h"

namespace {

constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;

// Built-in rows: two instance rows, then one global row.
constexpr int ROW_X = 0;
constexpr int ROW_OBJECT_INDEX = 1;
constexpr int ROW_GLOBAL = 2;

// User slots, in the order the fixture names them.
constexpr int SLOT_HP = 100000;
constexpr int SLOT_MISSING = 100001;   // never assigned anywhere
constexpr int SLOT_ARR = 100002;       // an array of two on instance A

// Object types.
constexpr int OBJ_PARENT = 0;
constexpr int OBJ_CHILD = 1;           // child of OBJ_PARENT
constexpr int OBJ_EMPTY = 2;           // no instances
constexpr int OBJ_MANAGED = 3;
constexpr int OBJ_PENDING = 4;         // instances only in the pending sets
constexpr int OBJ_NONE = 77;           // no such object type

// Instance ids.
constexpr int ID_DEAD = 200000;        // OBJ_PARENT, destroyed, first in every list
constexpr int ID_A = 200001;           // OBJ_PARENT, x 10, hp 1
constexpr int ID_B = 200002;           // OBJ_CHILD, x 20, hp 2
constexpr int ID_DEACT = 200003;       // OBJ_CHILD, deactivated, x 40, hp 4
constexpr int ID_NONE = 200099;

double g_globalRow = 0;
CInstance* g_globalRowInstance = reinterpret_cast<CInstance*>(1);

bool GetX(CInstance* inst, int, RValue* value)
{
    SetReal(value, inst->i_x);
    return true;
}
bool SetX(CInstance* inst, int, RValue* value)
{
    inst->i_x = float(value->asReal());
    return true;
}
bool GetObjectIndex(CInstance* inst, int, RValue* value)
{
    SetReal(value, inst->i_objectindex);
    return true;
}
bool GetGlobal(CInstance* inst, int, RValue* value)
{
    g_globalRowInstance = inst;
    SetReal(value, g_globalRow);
    return true;
}
bool SetGlobal(CInstance* inst, int, RValue* value)
{
    g_globalRowInstance = inst;
    g_globalRow = value->asReal();
    return true;
}

std::string PointerText(const void* p)
{
    char text[64];
    std::snprintf(text, sizeof text, "%p", p);
    return text;
}

// How a case names its target: an id as an int32 or a real, instance A or the
// struct as object values, or a text (no target).
enum class Target { Id, RealId, InstanceA, Struct, Text };

class VariableAccessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSubFunctions_ = g_subFunctionsOption;
        g_subFunctionsOption = 1;   // slot names come from the instance-name array
        Code_Variable_Init(0, 8, 0);
        ASSERT_EQ(Code_Variable_Find_Set("hp", 0, 0), SLOT_HP);
        ASSERT_EQ(Code_Variable_Find_Set("missing", 0, 0), SLOT_MISSING);
        ASSERT_EQ(Code_Variable_Find_Set("arr", 0, 0), SLOT_ARR);
        MakeGlobalRoot();

        ASSERT_EQ(builtin_numb, 0);
        Variable_BuiltIn_Add("x", GetX, SetX, true);
        Variable_BuiltIn_Add("object_index", GetObjectIndex, nullptr, false);
        savedStartGlobals_ = g_nStartGlobalVariables;
        g_nStartGlobalVariables = builtin_numb;
        Variable_BuiltIn_Add("test_global", GetGlobal, SetGlobal, true);

        Object_Init();
        const char* names[] = {"obj_parent", "obj_child", "obj_empty", "obj_managed", "obj_pending"};
        for (int i = 0; i < 5; ++i) {
            ASSERT_EQ(Object_Add(), i);
            Type(i)->SetName(names[i]);
        }
        Type(OBJ_CHILD)->m_pParent = Type(OBJ_PARENT);
        Type(OBJ_CHILD)->m_ParentIndex = OBJ_PARENT;
        Type(OBJ_MANAGED)->m_Flags |= OBJECT_FLAG_MANAGED;

        room_.emplace();
        dead_ = Place(OBJ_PARENT, ID_DEAD, 30, 3);
        dead_->m_Instflags |= INSTFLAG_MARKED;
        a_ = Place(OBJ_PARENT, ID_A, 10, 1);
        b_ = Place(OBJ_CHILD, ID_B, 20, 2);
        deact_ = Place(OBJ_CHILD, ID_DEACT, 40, 4);
        deact_->m_Instflags |= INSTFLAG_DEACTIVATED;

        RValue* arr = a_->InternalGetQFVar(SLOT_ARR);
        MakeArrayValue(arr, a_);
        RValue one = Real(1);
        SET_RValue(arr, &one, a_, 1);

        strukt_ = NewStruct();
        Set(strukt_, SLOT_HP, 3);
        Set(strukt_, ROW_X, 5);       // on a struct, slot 0 is an ordinary member
        AddGlobalObject(strukt_);
        Set(g_pGlobal, SLOT_HP, 7);
    }

    void TearDown() override
    {
        g_pCurrentExec = nullptr;
        g_enableManagedObjects = false;
        g_nManagedObjectGuard = 0;
        g_managedObjectGuardError = "No error";
        g_fInstanceNotFound = false;
        g_fIndexOutOfRange = false;

        room_.reset();
        FreeEveryObject();
        FINALIZE_Object_Main();
        FINALIZE_Variable_Main();
        Code_Variable_Free();
        g_nStartGlobalVariables = savedStartGlobals_;
        g_subFunctionsOption = savedSubFunctions_;
    }

    static CObjectTW* Type(int index) { return g_ObjectHash->FindObject(index); }

    // An instance in the room's active list and the id table, with x and hp set.
    CInstance* Place(int objectIndex, int id, float x, double hp)
    {
        CInstance* inst = room_->Place(objectIndex, id, x);
        Set(inst, SLOT_HP, hp);
        return inst;
    }

    // An instance of the object type that is in none of the lists (only pending).
    CInstance* Unlisted(int objectIndex, int id, double hp)
    {
        CInstance* inst = CInstance::Alloc(0, 0, id, objectIndex, false);
        AddGlobalObject(inst);
        Set(inst, SLOT_HP, hp);
        return inst;
    }

    void PendChange(std::vector<CInstance*> instances) { room_->PendChange(std::move(instances)); }
    void PendActivation(CInstance* inst) { room_->PendActivation(inst); }

    static void Set(QFObjectBase* obj, int slot, double v)
    {
        RValue value = Real(v);
        WriteVar(obj, slot, &value);
    }
    static void WriteVar(QFObjectBase* obj, int slot, RValue* value)
    {
        PushContextStack(obj);
        COPY_RValue(obj->InternalGetQFVar(slot), value);
        PopContextStack();
    }
    // The object's own variable as a real; NaN when it has none or it is not a number.
    static double Own(QFObjectBase* obj, int slot)
    {
        const RValue* value = obj->InternalReadQFVar(slot);
        return value != nullptr && value->Kind() == VALUE_REAL ? value->val : std::nan("");
    }

    RValue TargetValue(Target target, double id)
    {
        RValue value{};
        switch (target) {
        case Target::Id:
        case Target::RealId: value = Real(id); break;
        case Target::InstanceA: value = ObjectValue(a_); break;
        case Target::Struct: value = ObjectValue(strukt_); break;
        case Target::Text: QFConstString(&value, "not a target"); break;
        }
        return value;
    }

    ErrorCapture errors_;
    CInstance* dead_ = nullptr;
    CInstance* a_ = nullptr;
    CInstance* b_ = nullptr;
    CInstance* deact_ = nullptr;
    QFObjectBase* strukt_ = nullptr;
    std::optional<TestRoom> room_;
    int32_t savedStartGlobals_ = 0;
    int32_t savedSubFunctions_ = 0;
};

// ---------------------------------------------------------------- reads

enum class Entry {
    Interp,          // Variable_GetValue
    InterpChecked,   // QFTWS_ErrCheck_Variable_GetValue(int)
    Compiled,        // QFTWS_Variable_GetValue(int)
    CompiledValue,   // QFTWS_Variable_GetValue(value)
    CheckedValue,    // QFTWS_ErrCheck_Variable_GetValue(value, self B, other A)
};
enum class Got { Real, Undefined, Unset, Untouched };

constexpr double UNTOUCHED = 999;

TEST_F(VariableAccessTest, ReadsByTarget)
{
    const std::string arrayOfA = "Variable Index [5] out of range [2] - ";
    const std::string structMissing = "Unable to get variable missing from object " + PointerText(strukt_) + "\n";
    const std::string instanceMissing = "Unable to get variable missing from object " + PointerText(a_) + "\n";
    struct Case {
        Entry entry;
        Target target;
        double id;          // the target id (Id, RealId)
        int slot;
        int index;
        bool result;
        Got got;
        double value;
        std::string error;  // the report's message; empty: no report
    };
    const Case cases[] = {
        // the interpreter: resolution only, no reports
        {Entry::Interp, Target::Id, -3, ROW_X, kNoIndex, true, Got::Real, 10, ""},
        {Entry::Interp, Target::Id, -3, SLOT_HP, kNoIndex, true, Got::Real, 1, ""},
        {Entry::Interp, Target::Id, OBJ_PARENT, ROW_X, kNoIndex, true, Got::Real, 10, ""},
        {Entry::Interp, Target::Id, OBJ_CHILD, SLOT_HP, kNoIndex, true, Got::Real, 2, ""},
        {Entry::Interp, Target::Id, OBJ_EMPTY, ROW_X, kNoIndex, false, Got::Untouched, 0, ""},
        {Entry::Interp, Target::Id, ID_DEACT, ROW_X, kNoIndex, true, Got::Real, 40, ""},
        {Entry::Interp, Target::Id, ID_DEAD, ROW_X, kNoIndex, false, Got::Untouched, 0, ""},
        {Entry::Interp, Target::Id, ID_NONE, SLOT_HP, kNoIndex, false, Got::Untouched, 0, ""},
        {Entry::Interp, Target::Id, -1, SLOT_HP, kNoIndex, false, Got::Untouched, 0, ""},
        {Entry::Interp, Target::Id, -5, SLOT_HP, kNoIndex, false, Got::Untouched, 0, ""},
        {Entry::Interp, Target::Id, ID_A, SLOT_MISSING, kNoIndex, false, Got::Unset, 0, ""},
        {Entry::Interp, Target::Id, ID_A, SLOT_ARR, 1, true, Got::Real, 1, ""},
        // the interpreter's checked read reports what the plain one only flags
        {Entry::InterpChecked, Target::Id, OBJ_EMPTY, ROW_X, kNoIndex, false, Got::Untouched, 0,
         "Unable to find any instance for object index '2' name 'obj_empty'"},
        {Entry::InterpChecked, Target::Id, ID_A, SLOT_MISSING, kNoIndex, false, Got::Unset, 0,
         "Variable Get 200001 (100001, -2147483648)"},
        {Entry::InterpChecked, Target::Id, ID_B, ROW_OBJECT_INDEX, kNoIndex, true, Got::Real, OBJ_CHILD, ""},
        // compiled code by target id
        {Entry::Compiled, Target::Id, ID_DEAD, ROW_X, kNoIndex, false, Got::Undefined, 0, ""},
        {Entry::Compiled, Target::Id, ID_NONE, SLOT_HP, kNoIndex, false, Got::Undefined, 0, ""},
        {Entry::Compiled, Target::Id, ID_DEACT, SLOT_HP, kNoIndex, true, Got::Real, 4, ""},
        {Entry::Compiled, Target::Id, ID_A, SLOT_MISSING, kNoIndex, false, Got::Unset, 0,
         "Variable Get 200001 (100001, -2147483648)"},
        {Entry::Compiled, Target::Id, ID_A, SLOT_ARR, 5, false, Got::Real, 0,
         arrayOfA + "200001.100002(100002,5)"},
        {Entry::Compiled, Target::Id, -5, SLOT_HP, kNoIndex, true, Got::Real, 7, ""},
        {Entry::Compiled, Target::Id, -5, SLOT_MISSING, kNoIndex, false, Got::Unset, 0,
         "Variable Get -5 (100001, -2147483648)"},
        {Entry::Compiled, Target::Id, -4, ROW_X, kNoIndex, true, Got::Undefined, 0, ""},
        {Entry::Compiled, Target::Id, -3, ROW_X, kNoIndex, true, Got::Real, 10, ""},
        {Entry::Compiled, Target::Id, OBJ_PARENT, ROW_X, kNoIndex, true, Got::Real, 10, ""},
        {Entry::Compiled, Target::Id, OBJ_EMPTY, ROW_X, kNoIndex, false, Got::Untouched, 0,
         "Unable to find any instance for object index '2' name 'obj_empty'"},
        {Entry::Compiled, Target::Id, -1, SLOT_HP, kNoIndex, false, Got::Untouched, 0,
         "Variable Get -1 (100000, -2147483648)"},
        {Entry::Compiled, Target::Id, -2, SLOT_HP, 3, false, Got::Untouched, 0, "Variable Get -2 (100000, 3)"},
        // compiled code by value
        {Entry::CompiledValue, Target::Struct, 0, SLOT_HP, kNoIndex, true, Got::Real, 3, ""},
        {Entry::CompiledValue, Target::Struct, 0, ROW_X, kNoIndex, true, Got::Real, 5, ""},
        {Entry::CompiledValue, Target::Struct, 0, SLOT_MISSING, kNoIndex, false, Got::Unset, 0, structMissing},
        {Entry::CompiledValue, Target::InstanceA, 0, ROW_X, kNoIndex, true, Got::Real, 10, ""},
        {Entry::CompiledValue, Target::InstanceA, 0, SLOT_MISSING, kNoIndex, false, Got::Unset, 0, instanceMissing},
        {Entry::CompiledValue, Target::InstanceA, 0, SLOT_ARR, 5, false, Got::Real, 0, arrayOfA + "0.100002(100002,5)"},
        {Entry::CompiledValue, Target::RealId, ID_A + 0.7, ROW_X, kNoIndex, true, Got::Real, 10, ""},
        {Entry::CompiledValue, Target::RealId, ID_DEAD, ROW_X, kNoIndex, false, Got::Undefined, 0, ""},
        // the checked read by value: -1 and -2 are self (B) and other (A)
        {Entry::CheckedValue, Target::RealId, -1, SLOT_HP, kNoIndex, true, Got::Real, 2, ""},
        {Entry::CheckedValue, Target::RealId, -2, SLOT_HP, kNoIndex, true, Got::Real, 1, ""},
        {Entry::CheckedValue, Target::Struct, 0, SLOT_MISSING, kNoIndex, false, Got::Unset, 0, ""},
        {Entry::CheckedValue, Target::Text, 0, SLOT_HP, kNoIndex, false, Got::Untouched, 0, ""},
        {Entry::CheckedValue, Target::RealId, OBJ_EMPTY, SLOT_HP, kNoIndex, false, Got::Untouched, 0,
         "Unable to find any instance for object index '2' name 'obj_empty'"},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(row++));
        RValue target = TargetValue(c.target, c.id);
        const int id = int(c.id);
        RValue value = Real(UNTOUCHED);
        bool result = false;
        auto read = [&] {
            FREE_RValue(&value);
            value = Real(UNTOUCHED);
            switch (c.entry) {
            case Entry::Interp: result = Variable_GetValue(id, c.slot, c.index, &value, false, false); break;
            case Entry::InterpChecked: result = QFTWS_ErrCheck_Variable_GetValue(id, c.slot, c.index, &value); break;
            case Entry::Compiled: result = QFTWS_Variable_GetValue(id, c.slot, c.index, &value, false, false); break;
            case Entry::CompiledValue: result = QFTWS_Variable_GetValue(target, c.slot, c.index, &value, false, false); break;
            case Entry::CheckedValue: result = QFTWS_ErrCheck_Variable_GetValue(target, c.slot, c.index, &value, b_, a_); break;
            }
        };
        const std::string report = errors_.During(read);
        if (c.error.empty()) EXPECT_EQ(report, "");
        else EXPECT_NE(report.find(c.error), std::string::npos) << report;
        // What the read gives when its report returns.
        EXPECT_EQ(ErrorCapture::Suppressed(read), !c.error.empty());
        EXPECT_EQ(result, c.result);
        switch (c.got) {
        case Got::Real:
            ASSERT_EQ(value.Kind(), uint32_t(VALUE_REAL));
            EXPECT_EQ(value.val, c.value);
            break;
        case Got::Undefined: EXPECT_EQ(value.Kind(), uint32_t(VALUE_UNDEFINED)); break;
        case Got::Unset: EXPECT_EQ(value.Kind(), uint32_t(VALUE_UNSET)); break;
        case Got::Untouched:
            ASSERT_EQ(value.Kind(), uint32_t(VALUE_REAL));
            EXPECT_EQ(value.val, UNTOUCHED);
            break;
        }
        FREE_RValue(&value);
        FREE_RValue(&target);
    }
}

TEST_F(VariableAccessTest, ReadOfADestroyedInstanceFailsWhereTheInterpreterFlagsIt)
{
    RValue value = Real(UNTOUCHED);
    EXPECT_FALSE(Variable_GetValue(ID_DEAD, SLOT_HP, kNoIndex, &value, false, false));
    EXPECT_TRUE(g_fInstanceNotFound);
    EXPECT_EQ(value.val, UNTOUCHED);

    // Compiled code sees the failure too, and gets no stale value with it.
    EXPECT_FALSE(QFTWS_Variable_GetValue(ID_DEAD, SLOT_HP, kNoIndex, &value, false, false));
    EXPECT_EQ(value.Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(errors_.Take(), "");
}

TEST_F(VariableAccessTest, AReportNamesTheRunningSelfAndOnlyItsOwnCause)
{
    uint32_t frame = VM_FRAME_MARKER;
    VMExec exec{};
    exec.pSelf = b_;
    exec.pBP = reinterpret_cast<uint8_t*>(&frame);
    g_pCurrentExec = &exec;
    RValue value = Real(UNTOUCHED);
    std::string report = errors_.During([&] { QFTWS_Variable_GetValue(-1, SLOT_HP, kNoIndex, &value, false, false); });
    EXPECT_NE(report.find("Variable Get 200002 (100000, -2147483648)"), std::string::npos) << report;

    // An earlier failure's flags do not give a later report the wrong words.
    errors_.During([&] { QFTWS_Variable_GetValue(ID_A, SLOT_ARR, 9, &value, false, false); });
    EXPECT_FALSE(Variable_GetValue(OBJ_EMPTY, SLOT_HP, kNoIndex, &value, false, false));
    ASSERT_TRUE(g_fIndexOutOfRange);
    ASSERT_TRUE(g_fInstanceNotFound);
    report = errors_.During([&] { QFTWS_Variable_GetValue(ID_A, SLOT_MISSING, kNoIndex, &value, false, false); });
    EXPECT_NE(report.find("Variable Get 200001 (100001, -2147483648)"), std::string::npos) << report;
    FREE_RValue(&value);
}

TEST_F(VariableAccessTest, AllWithoutActiveInstances)
{
    RValue value = Real(UNTOUCHED);
    RValue nine = Real(9);
    for (CInstance* inst : room_->Placed()) Run_Room->m_Active.Unlink(inst);

    EXPECT_FALSE(Variable_GetValue(-3, SLOT_HP, kNoIndex, &value, false, false));
    EXPECT_TRUE(g_fInstanceNotFound);
    std::string report = errors_.During([&] { QFTWS_Variable_GetValue(-3, SLOT_HP, kNoIndex, &value, false, false); });
    EXPECT_NE(report.find("Unable to find any instance for object index '-3'"), std::string::npos) << report;
    EXPECT_TRUE(ErrorCapture::Suppressed(
        [&] { EXPECT_FALSE(QFTWS_Variable_GetValue(-3, SLOT_HP, kNoIndex, &value, false, false)); }));
    report = errors_.During([&] { Variable_SetValue(-3, SLOT_HP, kNoIndex, &nine); });
    EXPECT_NE(report.find("Unable to find any instance for object index '-3'"), std::string::npos) << report;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_FALSE(Variable_SetValue(-3, SLOT_HP, kNoIndex, &nine)); }));
    EXPECT_TRUE(QFTWS_Variable_SetValue(-3, SLOT_HP, kNoIndex, &nine));

    // Without a room nothing is reported.
    CRoom* room = Run_Room;
    Run_Room = nullptr;
    EXPECT_FALSE(QFTWS_Variable_GetValue(-3, SLOT_HP, kNoIndex, &value, false, false));
    EXPECT_FALSE(Variable_SetValue(-3, SLOT_HP, kNoIndex, &nine));
    EXPECT_TRUE(QFTWS_Variable_SetValue(-3, SLOT_HP, kNoIndex, &nine));
    Run_Room = room;
    EXPECT_EQ(errors_.Take(), "");
    EXPECT_EQ(value.val, UNTOUCHED);
    for (CInstance* inst : room_->Placed()) EXPECT_NE(Own(inst, SLOT_HP), 9) << inst->i_id;
}

// ---------------------------------------------------------------- struct fields

// A struct's own field read and written through the struct, for every kind the field
// may hold over every kind the other side held before: the copy takes the references
// of what it copies and releases what it replaces, whichever path the access takes.
TEST_F(VariableAccessTest, StructFieldCopiesTakeAndReleaseReferences)
{
    RValue text = Text("kept");   // every string case holds this record
    RefString* const record = text.pRefString;
    QFObjectBase* other = NewStruct();
    AddGlobalObject(other);
    const RValue kinds[] = {Real(2.5), Int32(-7), Int64(int64_t(1) << 40), Bool(true), Undefined(),
                            text, ObjectValue(other)};
    const RValue befores[] = {Unset(), Real(9), text};
    const RValue target = ObjectValue(strukt_);
    const auto strings = [](const RValue& v) { return v.Kind() == VALUE_STRING ? 1 : 0; };

    for (bool direct : {false, true}) {
        for (const RValue& value : kinds) {
            for (const RValue& before : befores) {
                SCOPED_TRACE(testing::Message() << (direct ? "direct" : "by value") << " kind " << value.Kind()
                                                << " over kind " << before.Kind());
                // A read into a value that held before.
                RValue field = value;
                WriteVar(strukt_, SLOT_HP, &field);
                RValue got = Unset();
                COPY_RValue(&got, &before);
                g_fInstanceNotFound = true;
                g_fIndexOutOfRange = true;
                int count = record->m_refCount;
                const bool read = direct ? Variable_GetValue_Direct(strukt_, SLOT_HP, kNoIndex, &got, false, false)
                                         : QFTWS_Variable_GetValue(target, SLOT_HP, kNoIndex, &got, false, false);
                EXPECT_TRUE(read);
                EXPECT_EQ(got.Kind(), value.Kind());
                EXPECT_EQ(got.v64, value.v64);
                EXPECT_EQ(record->m_refCount, count + strings(value) - strings(before));
                if (!direct) {
                    EXPECT_FALSE(g_fInstanceNotFound);
                    EXPECT_FALSE(g_fIndexOutOfRange);
                }
                FREE_RValue(&got);

                // A write over a field that held before.
                RValue old = before;
                WriteVar(strukt_, SLOT_HP, &old);
                RValue put = Unset();
                COPY_RValue(&put, &value);
                count = record->m_refCount;
                const bool wrote = direct ? Variable_SetValue_Direct(strukt_, SLOT_HP, kNoIndex, &put)
                                          : QFTWS_Variable_SetValue(target, SLOT_HP, kNoIndex, &put);
                EXPECT_TRUE(wrote);
                const RValue* stored = strukt_->InternalReadQFVar(SLOT_HP);
                ASSERT_NE(stored, nullptr);
                EXPECT_EQ(stored->Kind(), value.Kind());
                EXPECT_EQ(stored->v64, value.v64);
                EXPECT_EQ(record->m_refCount, count + strings(value) - strings(before));
                FREE_RValue(&put);
            }
        }
    }
    RValue real = Real(3);
    WriteVar(strukt_, SLOT_HP, &real);
    EXPECT_EQ(record->m_refCount, 1);   // only ours is left
    FREE_RValue(&text);
}

QFObjectBase* g_propertyContainer = nullptr;
QFObjectBase* g_propertySelf = nullptr;
double g_propertySet = 0;

void PropertyGet(QFObjectBase* self, QFObjectBase*, RValue* result, int, RValue**)
{
    g_propertyContainer = g_pGetRValueContainer;
    g_propertySelf = self;
    SetReal(result, 42);
}
void PropertySet(QFObjectBase* self, QFObjectBase*, RValue*, int, RValue** args)
{
    g_propertySelf = self;
    g_propertySet = args[0]->asReal();
}

// The plain-field read of compiled code's member reads (into a value that holds nothing)
// gives what the whole read gives a new value, and clears the read flags as it does; for
// anything it does not take (a string, a struct while an owner is on the context
// stack, whose barrier has work to do, a missing field, an instance, a number)
// it reads nothing, takes no reference and leaves the flags, so the whole read still
// names its own cause.
TEST_F(VariableAccessTest, PlainFieldReadIsTheWholeReadOfAPlainField)
{
    RValue text = Text("kept");
    RefString* const record = text.pRefString;
    QFObjectBase* other = NewStruct();
    AddGlobalObject(other);
    const RValue kinds[] = {Real(2.5), Int32(-7), Int64(int64_t(1) << 40), Bool(true), Undefined(),
                            text, ObjectValue(other)};
    const RValue target = ObjectValue(strukt_);
    for (const bool owned : {false, true}) {
        for (const RValue& value : kinds) {
            SCOPED_TRACE(testing::Message() << "kind " << value.Kind() << (owned ? ", an owner running" : ""));
            RValue field = value;
            field.flags = 0x5;   // a field's flags travel with a plain copy
            WriteVar(strukt_, SLOT_HP, &field);
            if (owned) PushContextStack(a_);
            RValue whole = Unset();
            ASSERT_TRUE(QFTWS_Variable_GetValue(target, SLOT_HP, kNoIndex, &whole, false, false));
            g_fInstanceNotFound = true;
            g_fIndexOutOfRange = true;
            const int count = record->m_refCount;
            RValue contents = Unset();
            const bool plain = !KIND_NEEDS_REF(value.kind) || (value.Kind() == VALUE_OBJECT && !owned);
            EXPECT_EQ(QFTWS_ReadPlainField(target, SLOT_HP, contents), plain);
            if (owned) PopContextStack();
            EXPECT_EQ(record->m_refCount, count);
            EXPECT_EQ(g_fInstanceNotFound, !plain);
            EXPECT_EQ(g_fIndexOutOfRange, !plain);
            if (plain) {
                EXPECT_EQ(contents.kind, whole.kind);
                EXPECT_EQ(contents.flags, whole.flags);
                EXPECT_EQ(contents.v64, whole.v64);
            } else {
                EXPECT_EQ(contents.kind, uint32_t(VALUE_UNSET));
            }
            FREE_RValue(&whole);
        }
    }
    // A property's read is its getter's.
    PushContextStack(strukt_);
    RValue_AssignProperty(strukt_->InternalGetQFVar(SLOT_HP), nullptr, PropertyGet, PropertySet);
    PopContextStack();
    RValue contents = Unset();
    EXPECT_FALSE(QFTWS_ReadPlainField(target, SLOT_HP, contents));
    EXPECT_EQ(contents.kind, uint32_t(VALUE_UNSET));
    const struct {
        RValue holder;
        int slot;
    } misses[] = {{ObjectValue(a_), SLOT_HP}, {Real(ID_A), SLOT_HP}, {target, SLOT_MISSING}, {target, -1}};
    for (const auto& miss : misses) {
        SCOPED_TRACE(testing::Message() << "holder kind " << miss.holder.Kind() << " slot " << miss.slot);
        g_fInstanceNotFound = true;
        g_fIndexOutOfRange = true;
        RValue contents = Unset();
        EXPECT_FALSE(QFTWS_ReadPlainField(miss.holder, miss.slot, contents));
        EXPECT_TRUE(g_fInstanceNotFound);
        EXPECT_TRUE(g_fIndexOutOfRange);
    }
    RValue real = Real(3);
    WriteVar(strukt_, SLOT_HP, &real);
    EXPECT_EQ(record->m_refCount, 1);
    FREE_RValue(&text);
}

// An array field read by any path is a copy-on-write copy: it takes a reference and
// stamps an array without owner with the running code's, as an element read does. The
// plain-field read takes it only with no owner on the context stack.
TEST_F(VariableAccessTest, StructArrayFieldReadTakesAReferenceAndTheRunningOwner)
{
    const bool savedCopyOnWrite = g_fCopyOnWriteEnabled;
    const int64_t savedOwner = g_CurrentArrayOwner;
    g_fCopyOnWriteEnabled = true;
    g_CurrentArrayOwner = 4242;
    RValue field = Unset();
    MakeArrayValue(&field, strukt_);
    WriteVar(strukt_, SLOT_HP, &field);
    FREE_RValue(&field);   // the field holds the array now
    RefDynamicArrayOfRValue* const array = strukt_->InternalReadQFVar(SLOT_HP)->pArray;
    const RValue target = ObjectValue(strukt_);

    enum class Read { Direct, ByValue, PlainField };
    for (Read read : {Read::Direct, Read::ByValue, Read::PlainField}) {
        SCOPED_TRACE(int(read));
        array->m_Owner = 0;
        const uint32_t count = array->m_refCount;
        RValue got = Unset();
        switch (read) {
        case Read::Direct:
            EXPECT_TRUE(Variable_GetValue_Direct(strukt_, SLOT_HP, kNoIndex, &got, false, false));
            break;
        case Read::ByValue:
            EXPECT_TRUE(QFTWS_Variable_GetValue(target, SLOT_HP, kNoIndex, &got, false, false));
            break;
        case Read::PlainField:
            PushContextStack(a_);
            EXPECT_FALSE(QFTWS_ReadPlainField(target, SLOT_HP, got));
            PopContextStack();
            EXPECT_EQ(array->m_refCount, count);
            EXPECT_TRUE(QFTWS_ReadPlainField(target, SLOT_HP, got));
            break;
        }
        EXPECT_EQ(got.Kind(), uint32_t(VALUE_ARRAY));
        EXPECT_EQ(got.pArray, array);
        EXPECT_EQ(array->m_refCount, count + 1);
        EXPECT_EQ(array->m_Owner, 4242);
        FREE_RValue(&got);
        EXPECT_EQ(array->m_refCount, count);
    }
    RValue real = Real(0);
    WriteVar(strukt_, SLOT_HP, &real);
    g_fCopyOnWriteEnabled = savedCopyOnWrite;
    g_CurrentArrayOwner = savedOwner;
}

// ---------------------------------------------------------------- writes

enum class Write {
    Interp,         // Variable_SetValue(int)
    Compiled,       // QFTWS_Variable_SetValue(int)
    InterpValue,    // Variable_SetValue(value)
    CompiledValue,  // QFTWS_Variable_SetValue(value)
};
// Where a write of 9 is looked for: the object's own variable, or the x field.
enum class Lands { Own, FieldX };

TEST_F(VariableAccessTest, WritesByTarget)
{
    struct Case {
        Write entry;
        Target target;
        double id;
        int slot;
        bool result;
        Lands lands;
        std::vector<int> written;   // instance ids, 0 for the struct
        std::string error;
    };
    const std::vector<Case> cases = {
        {Write::Interp, Target::Id, -3, SLOT_HP, true, Lands::Own, {ID_A, ID_B}, ""},
        {Write::Interp, Target::Id, OBJ_PARENT, SLOT_HP, true, Lands::Own, {ID_A, ID_B}, ""},
        {Write::Interp, Target::Id, OBJ_CHILD, ROW_X, true, Lands::FieldX, {ID_B}, ""},
        {Write::Interp, Target::Id, ID_DEACT, SLOT_HP, true, Lands::Own, {ID_DEACT}, ""},
        {Write::Interp, Target::Id, OBJ_EMPTY, SLOT_HP, false, Lands::Own, {},
         "Unable to find any instance for object index '2' name 'obj_empty'"},
        {Write::Interp, Target::Id, OBJ_NONE, SLOT_HP, false, Lands::Own, {},
         "Unable to find any instance for object index '77' name '(null)'"},
        {Write::Interp, Target::Id, ID_DEAD, SLOT_HP, false, Lands::Own, {},
         "Unable to find any instance for object index '200000'"},
        {Write::Interp, Target::Id, -1, SLOT_HP, false, Lands::Own, {}, ""},
        {Write::Interp, Target::Id, ID_A, ROW_OBJECT_INDEX, false, Lands::Own, {},
         "unable to set built in variable object_index\n"},
        // compiled writes go straight into the maps, built-in slots included
        {Write::Compiled, Target::Id, -3, ROW_X, true, Lands::Own, {ID_A, ID_B}, ""},
        {Write::Compiled, Target::Id, OBJ_PARENT, SLOT_HP, true, Lands::Own, {ID_A, ID_B}, ""},
        {Write::Compiled, Target::Id, ID_DEACT, SLOT_HP, true, Lands::Own, {ID_DEACT}, ""},
        {Write::Compiled, Target::Id, ID_DEAD, SLOT_HP, true, Lands::Own, {}, ""},
        {Write::Compiled, Target::Id, OBJ_EMPTY, SLOT_HP, true, Lands::Own, {}, ""},
        {Write::Compiled, Target::Id, -1, SLOT_HP, false, Lands::Own, {}, ""},
        // by value
        {Write::InterpValue, Target::Struct, 0, ROW_X, true, Lands::Own, {0}, ""},
        {Write::InterpValue, Target::RealId, ID_A, SLOT_HP, true, Lands::Own, {ID_A}, ""},
        {Write::InterpValue, Target::Text, 0, SLOT_HP, false, Lands::Own, {}, ""},
        {Write::CompiledValue, Target::InstanceA, 0, ROW_X, true, Lands::FieldX, {ID_A}, ""},
        {Write::CompiledValue, Target::Struct, 0, SLOT_HP, true, Lands::Own, {0}, ""},
        {Write::CompiledValue, Target::RealId, OBJ_CHILD, SLOT_HP, true, Lands::Own, {ID_B}, ""},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(row++));
        // Fresh values for every case.
        struct Holder {
            QFObjectBase* obj;
            int id;
        };
        const Holder holders[] = {{dead_, ID_DEAD}, {a_, ID_A}, {b_, ID_B}, {deact_, ID_DEACT}, {strukt_, 0}};
        for (const Holder& h : holders) {
            Set(h.obj, c.slot, 1);
            if (h.id != 0) static_cast<CInstance*>(h.obj)->i_x = 1;
        }

        RValue target = TargetValue(c.target, c.id);
        RValue nine = Real(9);
        bool result = false;
        auto write = [&] {
            switch (c.entry) {
            case Write::Interp: result = Variable_SetValue(int(c.id), c.slot, kNoIndex, &nine); break;
            case Write::Compiled: result = QFTWS_Variable_SetValue(int(c.id), c.slot, kNoIndex, &nine); break;
            case Write::InterpValue: result = Variable_SetValue(target, c.slot, kNoIndex, &nine); break;
            case Write::CompiledValue: result = QFTWS_Variable_SetValue(target, c.slot, kNoIndex, &nine); break;
            }
        };
        const std::string report = errors_.During(write);
        if (c.error.empty()) EXPECT_EQ(report, "");
        else EXPECT_NE(report.find(c.error), std::string::npos) << report;
        // What the write gives when its report returns (the same value again).
        EXPECT_EQ(ErrorCapture::Suppressed(write), !c.error.empty());
        EXPECT_EQ(result, c.result);
        for (const Holder& h : holders) {
            const bool expected = std::find(c.written.begin(), c.written.end(), h.id) != c.written.end();
            if (c.lands == Lands::FieldX) {
                EXPECT_EQ(Own(h.obj, c.slot), 1) << "map of " << h.id;
                if (h.id == 0) continue;
            }
            const double landed = c.lands == Lands::Own ? Own(h.obj, c.slot) : static_cast<CInstance*>(h.obj)->i_x;
            EXPECT_EQ(landed == 9, expected) << "holder " << h.id;
        }
        FREE_RValue(&target);
    }
}

// ---------------------------------------------------------------- pending instances

TEST_F(VariableAccessTest, PendingInstancesStandInForAnEmptyList)
{
    CInstance* changed = Unlisted(OBJ_PENDING, 200010, 11);
    CInstance* activating = Unlisted(OBJ_PENDING, 200011, 12);
    PendChange({changed});
    PendActivation(activating);

    // Reads take the changed instance before the activating one.
    RValue value = Real(UNTOUCHED);
    EXPECT_TRUE(Variable_GetValue(OBJ_PENDING, SLOT_HP, kNoIndex, &value, false, false));
    EXPECT_EQ(value.val, 11);
    changed->m_Instflags |= INSTFLAG_DEACTIVATED;
    EXPECT_TRUE(Variable_GetValue(OBJ_PENDING, SLOT_HP, kNoIndex, &value, false, false));
    EXPECT_EQ(value.val, 12);

    // The interpreter's write finds both but writes only the active one.
    RValue nine = Real(9);
    EXPECT_TRUE(Variable_SetValue(OBJ_PENDING, SLOT_HP, kNoIndex, &nine));
    EXPECT_EQ(Own(changed, SLOT_HP), 11);
    EXPECT_EQ(Own(activating, SLOT_HP), 9);

    // A match that is not active still counts as found: no report.
    activating->m_Instflags |= INSTFLAG_DEACTIVATED;
    RValue eight = Real(8);
    EXPECT_TRUE(Variable_SetValue(OBJ_PENDING, SLOT_HP, kNoIndex, &eight));
    EXPECT_EQ(Own(activating, SLOT_HP), 9);
    EXPECT_EQ(errors_.Take(), "");

    // Compiled writes look in the change array only.
    changed->m_Instflags &= ~INSTFLAG_DEACTIVATED;
    activating->m_Instflags &= ~INSTFLAG_DEACTIVATED;
    EXPECT_TRUE(QFTWS_Variable_SetValue(OBJ_PENDING, SLOT_HP, kNoIndex, &eight));
    EXPECT_EQ(Own(changed, SLOT_HP), 8);
    EXPECT_EQ(Own(activating, SLOT_HP), 9);
}

TEST_F(VariableAccessTest, FindInstance)
{
    CInstance* changedChild = Unlisted(OBJ_CHILD, 200010, 0);
    CInstance* activatingChild = Unlisted(OBJ_CHILD, 200011, 0);

    struct Case {
        const char* what;
        int target;
        bool pendChange;
        bool pendActivation;
        CInstance* expected;
        std::string error;
    };
    const Case cases[] = {
        {"object's first active", OBJ_PARENT, false, false, a_, ""},
        {"child through the parent's list", OBJ_CHILD, false, false, b_, ""},
        {"a changing instance goes first", OBJ_PARENT, true, false, changedChild, ""},
        {"an activating one before it", OBJ_PARENT, true, true, activatingChild, ""},
        {"instance id", ID_DEACT, false, false, deact_, ""},
        {"no instances", OBJ_EMPTY, false, false, nullptr,
         "Unable to find any instance for object index '2' name 'obj_empty'"},
        {"no such object", OBJ_NONE, false, false, nullptr,
         "Unable to find any instance for object index '77' name '(null)'"},
        {"not a target", -7, false, false, nullptr, "Unable to find any instance for object index '-7' name '(null)'"},
        {"no such instance", ID_NONE, false, false, nullptr,
         "Unable to find any instance for object index '200099' name '(null)'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.pendChange) PendChange({changedChild});
        if (c.pendActivation) PendActivation(activatingChild);
        const std::string report = errors_.During([&] { QFTWS_FindInstance(c.target); });
        if (c.error.empty()) EXPECT_EQ(report, "");
        else EXPECT_NE(report.find(c.error), std::string::npos) << report;
        CInstance* found = nullptr;
        EXPECT_EQ(ErrorCapture::Suppressed([&] { found = QFTWS_FindInstance(c.target); }), !c.error.empty());
        EXPECT_EQ(found, c.expected);
        room_->DropPending();
    }
}

// ---------------------------------------------------------------- on an object

TEST_F(VariableAccessTest, ReadsWalkThePrototypeChainWithTheHolderAsOwner)
{
    QFObjectBase* grand = NewStruct();
    QFObjectBase* proto = NewStruct();
    QFObjectBase* obj = NewStruct();
    AddGlobalObject(obj);
    obj->m_pPrototype = proto;
    proto->m_pPrototype = grand;
    Set(grand, SLOT_HP, 6);
    PushContextStack(grand);
    RValue_AssignProperty(grand->InternalGetQFVar(SLOT_MISSING), nullptr, PropertyGet, PropertySet);
    PopContextStack();

    RValue value = Real(UNTOUCHED);
    EXPECT_TRUE(Variable_GetValue_Direct(obj, SLOT_HP, kNoIndex, &value, false, false));
    EXPECT_EQ(value.val, 6);
    EXPECT_EQ(obj->InternalReadQFVar(SLOT_HP), nullptr);

    // A property of an ancestor reads with the ancestor as owner and the object as self.
    g_pGetRValueContainer = nullptr;
    EXPECT_TRUE(Variable_GetValue_Direct(obj, SLOT_MISSING, kNoIndex, &value, false, false));
    EXPECT_EQ(value.val, 42);
    EXPECT_EQ(g_propertyContainer, grand);
    EXPECT_EQ(g_propertySelf, obj);
    EXPECT_EQ(g_pGetRValueContainer, nullptr);

    // Nothing anywhere: unset without prepare, a new empty array of the object with it.
    EXPECT_FALSE(Variable_GetValue_Direct(obj, SLOT_ARR, kNoIndex, &value, false, false));
    EXPECT_EQ(value.Kind(), uint32_t(VALUE_UNSET));
    EXPECT_EQ(obj->InternalReadQFVar(SLOT_ARR), nullptr);
    EXPECT_TRUE(Variable_GetValue_Direct(obj, SLOT_ARR, kNoIndex, &value, true, false));
    const RValue* made = obj->InternalReadQFVar(SLOT_ARR);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(made->Kind(), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(made->pArray->length, 0);
    EXPECT_EQ(value.Kind(), uint32_t(VALUE_ARRAY));
    EXPECT_EQ(value.pArray, made->pArray);
    FREE_RValue(&value);

    // A collection keeps the new array: the object refers to it.
    DoFullGC();
    ASSERT_NE(obj->InternalReadQFVar(SLOT_ARR), nullptr);
    EXPECT_TRUE(IsLive(obj->InternalReadQFVar(SLOT_ARR)->pArray->m_pOwner));
}

TEST_F(VariableAccessTest, AnObjectWithoutPrototypeReadsTheStaticsOfTheRunningCode)
{
    QFObjectBase* parentStatics = NewStruct();
    QFObjectBase* statics = NewStruct();
    QFObjectBase* proto = NewStruct();
    QFObjectBase* withProto = NewStruct();
    for (QFObjectBase* obj : {parentStatics, statics, proto, withProto}) AddGlobalObject(obj);
    statics->m_pPrototype = parentStatics;
    withProto->m_pPrototype = proto;
    Set(statics, SLOT_MISSING, 9);
    Set(statics, SLOT_HP, 100);
    Set(parentStatics, SLOT_ARR, 8);

    CCode code(0, false);
    code.m_pStaticObject = statics;
    CCode bare(1, false);
    VMExec running{};
    running.pCCode = &code;
    VMExec runningBare{};
    runningBare.pCCode = &bare;
    VMExec noCode{};

    struct Case {
        const char* name;
        QFObjectBase* obj;
        VMExec* exec;
        int slot;
        bool found;
        double value;
    };
    const Case cases[] = {
        {"the code's statics", strukt_, &running, SLOT_MISSING, true, 9},
        {"the statics' own chain", strukt_, &running, SLOT_ARR, true, 8},
        {"an own variable first", strukt_, &running, SLOT_HP, true, 3},
        {"a prototype of its own instead", withProto, &running, SLOT_MISSING, false, 0},
        {"code without statics", strukt_, &runningBare, SLOT_MISSING, false, 0},
        {"a run without code", strukt_, &noCode, SLOT_MISSING, false, 0},
        {"no run", strukt_, nullptr, SLOT_MISSING, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pCurrentExec = c.exec;
        RValue value = Real(UNTOUCHED);
        EXPECT_EQ(Variable_GetValue_Direct(c.obj, c.slot, kNoIndex, &value, false, false), c.found);
        if (c.found) {
            EXPECT_EQ(value.Kind(), uint32_t(VALUE_REAL));
            EXPECT_EQ(value.val, c.value);
        } else {
            EXPECT_EQ(value.Kind(), uint32_t(VALUE_UNSET));
        }
    }
    EXPECT_EQ(code.GetStatic(), statics);
    EXPECT_EQ(bare.m_pStaticObject, nullptr) << "a read does not make the statics";
    g_pCurrentExec = nullptr;
}

TEST_F(VariableAccessTest, WritesAPrototypesPropertyThroughItsSetter)
{
    QFObjectBase* proto = NewStruct();
    QFObjectBase* obj = NewStruct();
    AddGlobalObject(obj);
    obj->m_pPrototype = proto;
    PushContextStack(proto);
    RValue_AssignProperty(proto->InternalGetQFVar(SLOT_MISSING), nullptr, PropertyGet, PropertySet);
    PopContextStack();
    Set(proto, SLOT_HP, 6);

    RValue nine = Real(9);
    g_propertySelf = nullptr;
    EXPECT_TRUE(Variable_SetValue_Direct(obj, SLOT_MISSING, kNoIndex, &nine));
    EXPECT_EQ(g_propertySet, 9);
    EXPECT_EQ(g_propertySelf, obj);
    EXPECT_EQ(obj->InternalReadQFVar(SLOT_MISSING), nullptr);

    // An ordinary inherited value is shadowed, not written.
    EXPECT_TRUE(Variable_SetValue_Direct(obj, SLOT_HP, kNoIndex, &nine));
    EXPECT_EQ(Own(obj, SLOT_HP), 9);
    EXPECT_EQ(Own(proto, SLOT_HP), 6);
}

TEST_F(VariableAccessTest, NegativeSlotNamesNoVariable)
{
    auto count = [](QFObjectBase* obj) {
        int vars = 0;
        obj->m_qfvarsMap->ForEach([&](int, RValue*) { ++vars; });
        return vars;
    };
    const int ofA = count(a_);
    const int ofStruct = count(strukt_);
    RValue nine = Real(9);
    RValue value = Real(UNTOUCHED);
    EXPECT_FALSE(Variable_SetValue_Direct(strukt_, -1, kNoIndex, &nine));
    EXPECT_FALSE(Variable_GetValue_Direct(strukt_, -1, kNoIndex, &value, true, false));
    EXPECT_EQ(value.Kind(), uint32_t(VALUE_UNSET));
    EXPECT_TRUE(QFTWS_Variable_SetValue(ID_A, -1, kNoIndex, &nine));
    EXPECT_EQ(count(a_), ofA);
    EXPECT_EQ(count(strukt_), ofStruct);
    EXPECT_EQ(a_->m_qfvarsMap->m_numUsed, ofA);
    EXPECT_EQ(errors_.Take(), "");
}

TEST_F(VariableAccessTest, ManagedInstancesRefuseWrites)
{
    CInstance* managed = Place(OBJ_MANAGED, 200020, 0, 1);
    CInstance* managedToo = Place(OBJ_MANAGED, 200021, 0, 1);
    ASSERT_NE(managed->m_Instflags & INSTFLAG_MANAGED, 0u);
    g_enableManagedObjects = true;

    auto ref = [](int id) {
        RValue value{};
        value.v64 = (int64_t(0x04000001) << 32) | uint32_t(id);
        value.kind = VALUE_REF;
        return value;
    };
    struct Case {
        const char* what;
        int guard;
        RValue value;
        bool written;
        std::string error;
    };
    const Case cases[] = {
        {"guarded", 1, Real(9), false,
         "Writing to variable 'hp' in managed object 'obj_managed' which is read-only. No error"},
        {"reference to an unmanaged instance", 0, ref(ID_A), false,
         "Writing reference to unmanaged object 'obj_parent' to variable 'hp' in managed object 'obj_managed'."},
        {"reference to a managed instance", 0, ref(200021), true, ""},
        {"reference to no instance", 0, ref(ID_NONE), true, ""},
        {"a number", 0, Real(9), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(managed, SLOT_HP, 1);
        g_nManagedObjectGuard = c.guard;
        RValue value = c.value;
        const std::string report = errors_.During([&] { Variable_SetValue_Direct(managed, SLOT_HP, kNoIndex, &value); });
        if (c.error.empty()) EXPECT_EQ(report, "");
        else EXPECT_NE(report.find(c.error), std::string::npos) << report;
        // What the write does when its report returns.
        Set(managed, SLOT_HP, 1);
        EXPECT_EQ(ErrorCapture::Suppressed(
                      [&] { EXPECT_TRUE(Variable_SetValue_Direct(managed, SLOT_HP, kNoIndex, &value)); }),
                  !c.error.empty());
        const RValue* hp = managed->InternalReadQFVar(SLOT_HP);
        EXPECT_EQ(hp->Kind() == VALUE_REAL && hp->val == 1, !c.written);
    }

    // Instances of other types, and every instance while the check is off, are written.
    g_nManagedObjectGuard = 1;
    RValue nine = Real(9);
    EXPECT_TRUE(Variable_SetValue_Direct(a_, SLOT_HP, kNoIndex, &nine));
    EXPECT_EQ(Own(a_, SLOT_HP), 9);
    g_enableManagedObjects = false;
    EXPECT_TRUE(Variable_SetValue_Direct(managedToo, SLOT_HP, kNoIndex, &nine));
    EXPECT_EQ(Own(managedToo, SLOT_HP), 9);
    EXPECT_EQ(errors_.Take(), "");
}

// ---------------------------------------------------------------- built-in rows

TEST_F(VariableAccessTest, BuiltInRowsDirect)
{
    RValue value = Real(UNTOUCHED);
    RValue nine = Real(9);

    EXPECT_TRUE(Variable_GetBuiltIn_Direct(a_, ROW_X, kNoIndex, &value));
    EXPECT_EQ(value.val, 10);
    EXPECT_TRUE(Variable_SetBuiltIn_Direct(b_, ROW_X, kNoIndex, &nine));
    EXPECT_EQ(b_->i_x, 9);

    // Global rows get the instance, or null for any other object.
    EXPECT_TRUE(Variable_SetBuiltIn_Direct(a_, ROW_GLOBAL, kNoIndex, &nine));
    EXPECT_EQ(g_globalRowInstance, a_);
    EXPECT_TRUE(Variable_GetBuiltIn_Direct(strukt_, ROW_GLOBAL, kNoIndex, &value));
    EXPECT_EQ(g_globalRowInstance, nullptr);
    EXPECT_EQ(value.val, 9);

    // Instance rows never see an object that is not an instance.
    EXPECT_FALSE(Variable_GetBuiltIn_Direct(strukt_, ROW_X, kNoIndex, &value));
    EXPECT_EQ(value.Kind(), uint32_t(VALUE_UNSET));
    EXPECT_FALSE(Variable_SetBuiltIn_Direct(strukt_, ROW_X, kNoIndex, &nine));

    // Beyond the table: false, the value unset.
    value = Real(UNTOUCHED);
    EXPECT_FALSE(Variable_GetBuiltIn_Direct(a_, builtin_numb, kNoIndex, &value));
    EXPECT_EQ(value.Kind(), uint32_t(VALUE_UNSET));
    EXPECT_FALSE(Variable_GetBuiltIn_Direct(a_, -1, kNoIndex, &value));
    EXPECT_FALSE(Variable_SetBuiltIn_Direct(a_, builtin_numb, kNoIndex, &nine));
    EXPECT_EQ(errors_.Take(), "");

    // A read-only row.
    const std::string report = errors_.During([&] { Variable_SetBuiltIn_Direct(a_, ROW_OBJECT_INDEX, kNoIndex, &nine); });
    EXPECT_NE(report.find("unable to set built in variable object_index\n"), std::string::npos) << report;
    EXPECT_TRUE(ErrorCapture::Suppressed(
        [&] { EXPECT_FALSE(Variable_SetBuiltIn_Direct(a_, ROW_OBJECT_INDEX, kNoIndex, &nine)); }));
    EXPECT_EQ(a_->i_objectindex, OBJ_PARENT);

    // Through Variable_SetValue_Direct a global row of an instance is a member.
    EXPECT_TRUE(Variable_SetValue_Direct(a_, ROW_GLOBAL, kNoIndex, &nine));
    EXPECT_EQ(Own(a_, ROW_GLOBAL), 9);
}

TEST_F(VariableAccessTest, NameFileListsRowsAndMarksReadOnlyOnes)
{
    char folder[] = "/tmp/vnamesXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char* previous = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(folder), 0);
    CreateNameFile();
    ASSERT_EQ(chdir(previous), 0);
    std::free(previous);

    const std::string path = std::string(folder) + "/vnames.txt";
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "x\nobject_index*\ntest_global\n");
    std::remove(path.c_str());
    rmdir(folder);
}

TEST_F(VariableAccessTest, InitializeEmptiesTheTableBeforeRegistering)
{
    INITIALIZE_Variable_BuiltIn();
    // The test rows are gone and their names with them; the runtime's own rows
    // follow, instance rows first.
    EXPECT_EQ(Variable_BuiltIn_Find("test_global"), -1);
    EXPECT_EQ(Variable_BuiltIn_Find("x"), 0);
    EXPECT_GT(g_nStartGlobalVariables, 0);
    EXPECT_GE(Variable_BuiltIn_Find("room"), g_nStartGlobalVariables);
    EXPECT_LE(builtin_numb, MAX_BUILTIN_VARIABLES);
}

// ---------------------------------------------------------------- names of targets

TEST_F(VariableAccessTest, ObjectNamesForMessages)
{
    QFObjectBase* method = NewStruct();
    method->m_kind = OBJECT_KIND_SCRIPTREF;
    QFObjectBase* accessor = NewStruct();
    accessor->m_kind = OBJECT_KIND_ACCESSOR;
    QFObjectBase* named = NewStruct();
    named->m_class = "tws_Script_scr_move";
    QFObjectBase* literal = NewStruct();
    literal->m_class = "___struct___12";
    QFObjectBase* scriptStruct = NewStruct();
    scriptStruct->m_class = "tws_Script____struct___3";
    QFObjectBase* plain = NewStruct();
    plain->m_class = "Vector";
    QFObjectBase* global = g_pGlobal;
    global->m_class = "Global";
    Variable_Global_Declare(SLOT_HP);
    CInstance* typeless = Unlisted(-1, 200030, 0);

    // Objects that are not instances are named through the global struct's target.
    struct Case {
        QFObjectBase* global;
        CInstance* self;
        int target;
        int slot;
        const char* name;
        bool notFound;
    };
    const Case cases[] = {
        {method, a_, -5, SLOT_HP, "function", false},
        {accessor, a_, -5, SLOT_HP, "accessor", false},
        {named, a_, -5, SLOT_HP, "scr_move", false},
        {literal, a_, -5, SLOT_HP, "struct", false},
        {scriptStruct, a_, -5, SLOT_HP, "struct", false},
        {plain, a_, -5, SLOT_HP, "Vector", false},
        {strukt_, a_, -5, SLOT_HP, "<unknown_object>", true},   // no class name
        {global, a_, -1, SLOT_HP, "obj_parent", false},
        {global, typeless, -1, SLOT_HP, "<unknown_object>", true},
        {global, nullptr, -1, SLOT_HP, "<unknown_object>", true},
        {global, a_, -2, SLOT_HP, "obj_child", false},          // other is B
        {global, a_, -5, SLOT_HP, "Global", false},
        {global, a_, -3, SLOT_HP, "obj_parent", false},
        {global, a_, OBJ_CHILD, SLOT_HP, "obj_child", false},
        {global, a_, ID_DEACT, SLOT_HP, "obj_child", false},
        {global, a_, ID_DEAD, SLOT_HP, "<unknown_object>", true},
        {global, a_, OBJ_EMPTY, SLOT_HP, "<unknown_object>", true},
        {global, a_, -4, SLOT_HP, "<unknown_object>", true},
        // -6 and -8: a declared global names the global struct, an instance row self,
        // a global row the global struct, any other user slot self
        {global, a_, -6, SLOT_HP, "Global", false},
        {global, a_, -8, ROW_X, "obj_parent", false},
        {global, a_, -6, ROW_GLOBAL, "Global", false},
        {global, a_, -8, SLOT_MISSING, "obj_parent", false},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(row++));
        g_pGlobal = c.global;
        g_fInstanceNotFound = false;
        EXPECT_STREQ(Variable_GetObjectName(c.self, b_, c.target, c.slot), c.name);
        EXPECT_EQ(g_fInstanceNotFound, c.notFound);
        g_pGlobal = global;
    }
    for (QFObjectBase* obj : {method, accessor}) obj->m_kind = OBJECT_KIND_STRUCT;
    global->m_class = nullptr;
}

}  // namespace

// A site that reads a constructor's records by their shape must give each struct's own
// fields: on the shape it learnt, on another it learns from, and nothing for a struct
// it cannot read so, without forgetting what it knew.
TEST_F(VariableAccessTest, ShapedFieldSiteReadsEachStructAtItsOwnShapesPlaces)
{
    const StructShape* root = StructShape::RootFor(this);
    const auto make = [&](std::initializer_list<std::pair<int, double>> fields) {
        QFObjectBase* obj = NewStruct();
        AddGlobalObject(obj);
        obj->ReserveVars(8, int32_t(fields.size()), root);
        for (const auto& [slot, value] : fields) obj->Add(slot, value, 0);
        return obj;
    };
    QFObjectBase* first = make({{SLOT_HP, 1}, {SLOT_ARR, 2}});
    QFObjectBase* second = make({{SLOT_HP, 3}, {SLOT_ARR, 4}});
    QFObjectBase* swapped = make({{SLOT_ARR, 6}, {SLOT_HP, 5}});
    QFObjectBase* lacking = make({{SLOT_HP, 7}});
    ASSERT_EQ(first->m_qfvarsMap->m_shape, second->m_qfvarsMap->m_shape);
    ASSERT_NE(first->m_qfvarsMap->m_shape, swapped->m_qfvarsMap->m_shape);

    ShapedFieldSite<2> site;
    const int slots[2] = {SLOT_HP, SLOT_ARR};
    const struct {
        QFObjectBase* obj;
        double hp, arr;
    } reads[] = {{first, 1, 2}, {second, 3, 4}, {swapped, 5, 6}, {first, 1, 2}, {lacking, 0, 0}, {second, 3, 4}};
    for (const auto& read : reads) {
        SCOPED_TRACE(testing::Message() << "hp " << read.hp);
        const uintptr_t base = site.Base(ObjectValue(read.obj), slots);
        if (read.obj == lacking) {
            EXPECT_EQ(base, 0u);
            continue;
        }
        ASSERT_NE(base, 0u);
        EXPECT_EQ(site.Field(base, 0).val, read.hp);
        EXPECT_EQ(site.Field(base, 1).val, read.arr);
    }
    // Nothing else is read so: a struct on no shape, an instance, a number, a bad slot.
    EXPECT_EQ(site.Base(ObjectValue(strukt_), slots), 0u);
    EXPECT_EQ(site.Base(ObjectValue(a_), slots), 0u);
    EXPECT_EQ(site.Base(Real(ID_A), slots), 0u);
    const int bad[2] = {SLOT_HP, -1};
    ShapedFieldSite<2> fresh;
    EXPECT_EQ(fresh.Base(ObjectValue(first), bad), 0u);

    // The known-shape test learns nothing: a site that has learnt no shape answers for
    // no struct, a shapeless one (whose shape is null) included; one that has answers
    // for the structs on its shape alone.
    ShapedFieldSite<2> known;
    uintptr_t base = 0;
    for (const RValue& target : {ObjectValue(strukt_), ObjectValue(first), ObjectValue(a_)})
        EXPECT_FALSE(known.KnownBase(target, base));
    EXPECT_EQ(known.KnownBase(ObjectValue(strukt_)), 0u);
    ASSERT_NE(known.Base(ObjectValue(first), slots), 0u);
    ASSERT_TRUE(known.KnownBase(ObjectValue(second), base));
    EXPECT_EQ(known.Field(base, 1).val, 4);
    for (const RValue& target : {ObjectValue(strukt_), ObjectValue(swapped), ObjectValue(lacking), ObjectValue(a_), Real(ID_A)})
        EXPECT_FALSE(known.KnownBase(target, base));

    // The known-shape test reads no kind: only a struct's map is given a shape. An
    // object of another pooled kind, sized on the same root and given the same names
    // in the same order, stays shapeless and is passed over.
    for (const int kind : {OBJECT_KIND_ACCESSOR, OBJECT_KIND_PROPERTY}) {
        SCOPED_TRACE(kind);
        QFObjectBase* other = QFObjectBase::Alloc(0, VALUE_UNSET, kind, false);
        AddGlobalObject(other);
        other->ReserveVars(8, 2, root);
        other->Add(SLOT_HP, 3.0, 0);
        other->Add(SLOT_ARR, 4.0, 0);
        EXPECT_EQ(other->m_qfvarsMap->m_shape, nullptr);
        EXPECT_FALSE(known.KnownBase(ObjectValue(other), base));
    }
}

// A constructor's struct keeps its map and values in its own block, and a reader on a
// known shape finds them there without the object's map pointer. When that map goes out
// of use (the struct grows past the block's room, a constructor asks for more values
// than the block holds, the pool hands the object to a struct no constructor shapes),
// a hinted read and a shape site must give what the whole lookup gives, never the
// block's stale slots.
TEST_F(VariableAccessTest, ReadsOfAStructsMapInItsBlockFollowTheMapOutOfIt)
{
    static const char kMaker = 0;
    const StructShape* root = StructShape::RootFor(&kMaker);
    int names[32];
    for (int i = 0; i < 32; ++i)
        names[i] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, ("in_block_" + std::to_string(i)).c_str());
    const auto make = [&](int32_t told, int32_t values, int count, double base) {
        QFObjectBase* obj = QFObjectBase::AllocForConstructor(0, VALUE_UNSET, told);
        AddGlobalObject(obj);
        obj->ReserveVars(8, values, root);
        for (int i = 0; i < count; ++i) obj->Add(names[i], base + i, 0);
        return obj;
    };
    const auto inBlock = [](const QFObjectBase* obj, const RValue* value) {
        const char* at = reinterpret_cast<const char*>(value);
        const char* values = reinterpret_cast<const char*>(obj + 1) + StructVarsMap::kHeaderBytes;
        return at >= values && at < values + sizeof(RValue) * obj->m_inlineValues;
    };

    QFObjectBase* taught = make(2, 2, 2, 10);
    ASSERT_EQ(taught->m_qfvarsMap, taught->InlineMap());
    ASSERT_TRUE(inBlock(taught, OwnStructVariable(taught, names[1])));
    StructVarsMap::ShapeHint hint;
    ShapedFieldSite<2> site;
    const int slots[2] = {names[0], names[1]};
    ASSERT_EQ(OwnStructVariable(taught, names[1], &hint)->val, 11);
    ASSERT_NE(site.Base(ObjectValue(taught), slots), 0u);

    const auto grown = [&] {
        QFObjectBase* obj = make(2, 2, 2, 30);
        for (int i = 2; i < int(obj->m_inlineValues) + 4; ++i) obj->Add(names[i], 30.0 + i, 0);
        return obj;
    };
    const auto pooled = [&] {
        QFObjectBase* dead = make(2, 2, 2, 0);
        RemoveGlobalObject(dead);
        DoFullGC();
        QFObjectBase* obj = NewStruct();
        AddGlobalObject(obj);
        EXPECT_TRUE(obj->InlineMap() == nullptr || obj->InlineMap()->m_shape == nullptr);
        for (int i = 0; i < 2; ++i) obj->Add(names[i], 40.0 + i, 0);
        return obj;
    };
    const struct Case {
        const char* name;
        std::function<QFObjectBase*()> make;
        int32_t values;   // the map lies in the block when the block has room for these; 0 never
        bool shaped;      // and is still on a shape
        double first;     // names[0]'s value, names[1]'s the next
    } cases[] = {
        {"on the learnt shape", [&] { return make(2, 2, 2, 20); }, 2, true, 20},
        {"sized for more values than it adds", [&] { return make(8, 8, 2, 25); }, 8, true, 25},
        // Its first values stay in the block; the map leaves the shape.
        {"grown past its block's room", grown, 2, false, 30},
        {"a constructor's of more values than its block holds", [&] { return make(0, 30, 2, 35); }, 0, true, 35},
        {"handed by the pool to a struct no constructor shapes", pooled, 0, false, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFObjectBase* obj = c.make();
        const RValue* looked = OwnStructVariable(obj, names[1]);
        ASSERT_NE(looked, nullptr);
        EXPECT_EQ(looked->val, c.first + 1);
        const bool mapInBlock = c.values > 0 && obj->m_inlineValues >= uint32_t(c.values);
        EXPECT_EQ(obj->m_qfvarsMap == obj->InlineMap(), mapInBlock);
        EXPECT_EQ(inBlock(obj, looked), mapInBlock);
        EXPECT_EQ(obj->m_qfvarsMap->m_shape != nullptr, c.shaped);
        for (StructVarsMap::ShapeHint* kept : {&hint, &hint}) EXPECT_EQ(OwnStructVariable(obj, names[1], kept), looked);
        // A struct still on the shape is read at its own places, in the block or out of
        // it, by the site that learnt the shape elsewhere and by one that learns it here.
        uintptr_t base = 0;
        EXPECT_EQ(site.KnownBase(ObjectValue(obj), base), c.shaped);
        if (c.shaped) {
            EXPECT_EQ(&site.Field(base, 1), looked);
            EXPECT_EQ(site.Field(base, 0).val, c.first);
            ShapedFieldSite<2> learner;
            const uintptr_t learnt = learner.Base(ObjectValue(obj), slots);
            ASSERT_NE(learnt, 0u);
            EXPECT_EQ(&learner.Field(learnt, 1), looked);
            EXPECT_EQ(learner.Field(learnt, 0).val, c.first);
            EXPECT_TRUE(learner.KnownBase(ObjectValue(taught), base));
            EXPECT_EQ(learner.Field(base, 1).val, 11);
        }
        // The first struct is read where it was, whatever the hint learnt since.
        EXPECT_EQ(OwnStructVariable(taught, names[1], &hint)->val, 11);
    }
    // Objects of other classes keep no map in their blocks.
    EXPECT_EQ(static_cast<const QFObjectBase*>(a_)->InlineMap(), nullptr);
    DoFullGC();
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// A hinted read takes a value from its place on the hint's shape without reading the
// object's kind: it must give what the whole lookup gives for structs on that shape,
// on another shape and on none, and nothing for another kind's object that holds the
// same names, nor for a hint that has learnt no shape read against a shapeless map.
TEST_F(VariableAccessTest, HintedFieldReadsGiveTheLookupsValueOnEveryShape)
{
    static const char kMaker = 0;   // the root of this test's structs alone
    const StructShape* root = StructShape::RootFor(&kMaker);
    const auto make = [&](int kind, std::initializer_list<std::pair<int, double>> fields) {
        QFObjectBase* obj = QFObjectBase::Alloc(0, VALUE_UNSET, kind, false);
        AddGlobalObject(obj);
        obj->ReserveVars(8, int32_t(fields.size()), root);
        for (const auto& [slot, value] : fields) obj->Add(slot, value, 0);
        return obj;
    };
    QFObjectBase* first = make(OBJECT_KIND_STRUCT, {{SLOT_HP, 1}, {SLOT_ARR, 2}});
    QFObjectBase* second = make(OBJECT_KIND_STRUCT, {{SLOT_HP, 3}, {SLOT_ARR, 4}});
    QFObjectBase* swapped = make(OBJECT_KIND_STRUCT, {{SLOT_ARR, 6}, {SLOT_HP, 5}});
    QFObjectBase* accessor = make(OBJECT_KIND_ACCESSOR, {{SLOT_HP, 7}, {SLOT_ARR, 8}});
    RValue nine = Real(9);
    WriteVar(strukt_, SLOT_HP, &nine);
    ASSERT_EQ(first->m_qfvarsMap->m_shape, second->m_qfvarsMap->m_shape);
    ASSERT_EQ(strukt_->m_qfvarsMap->m_shape, nullptr);

    StructVarsMap::ShapeHint hint;
    const struct {
        QFObjectBase* obj;
        bool read;
        double hp;
    } reads[] = {{strukt_, true, 9},  {first, true, 1},    {second, true, 3},  {swapped, true, 5},
                 {first, true, 1},    {accessor, false, 0}, {strukt_, true, 9}, {second, true, 3}};
    for (const auto& read : reads) {
        SCOPED_TRACE(testing::Message() << "hp " << read.hp << " kind " << read.obj->m_kind);
        RValue contents = Unset();
        ASSERT_EQ(QFTWS_ReadPlainField(ObjectValue(read.obj), SLOT_HP, contents, &hint), read.read);
        if (!read.read) continue;
        EXPECT_EQ(contents.Kind(), uint32_t(VALUE_REAL));
        EXPECT_EQ(contents.val, read.hp);
        EXPECT_EQ(OwnStructVariable(read.obj, SLOT_HP, &hint), OwnStructVariable(read.obj, SLOT_HP));
    }
    StructVarsMap::ShapeHint missing;
    RValue contents = Unset();
    EXPECT_FALSE(QFTWS_ReadPlainField(ObjectValue(first), SLOT_MISSING, contents, &missing));
    EXPECT_EQ(missing.shape, nullptr);
}
