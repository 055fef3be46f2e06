// Calls from compiled code: built-ins by index, the string built-in, method values
// and function numbers, scripts by code index, the callable test, method values
// made from scripts and the object model's call path beneath them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/exception_state.h"
#include "core/gc.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/call_entry_points.h"
#include "script/code_entry.h"
#include "script/code_function.h"
#include "script/extension_function_hooks.h"
#include "script/function_method.h"
#include "script/js_functions.h"
#include "script/llvm_vars.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/value_support.h"

namespace {

// What the last callee saw.
struct Seen {
    std::string callee;                           // empty: nothing ran
    QFObjectBase* self = nullptr;
    QFObjectBase* other = nullptr;
    int argc = -1;
    std::string firstArg;                         // text of argument 0 when it is a string
    uint32_t resultKind = VALUE_UNSET;            // the result as the callee found it
    double resultReal = -1;
    RFunction* running = nullptr;                 // g_pFunction during the call
};
Seen g_seen;

std::string TextOf(const RValue& value) { return value.Kind() == VALUE_STRING ? RValueText(value) : ""; }

void Record(const char* callee, void* self, void* other, int argc, const RValue* first, const RValue& result)
{
    g_seen.callee = callee;
    g_seen.self = static_cast<QFObjectBase*>(self);
    g_seen.other = static_cast<QFObjectBase*>(other);
    g_seen.argc = argc;
    g_seen.firstArg = argc > 0 ? TextOf(*first) : "";
    g_seen.resultKind = result.Kind();
    g_seen.resultReal = result.Kind() == VALUE_REAL ? result.val : -1;
    g_seen.running = g_pFunction;
}

void Who(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Record("who", self, other, argc, args, result);
    SetReal(&result, 1);
}

void Throws(RValue&, CInstance*, CInstance*, int, RValue*) { throw std::runtime_error("built-in failed"); }

// Records its arguments' count and last value, then writes over every argument, as a
// built-in may do to the copies it is given.
double g_lastArg = 0;
void Scribbles(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Record("scribbles", self, other, argc, args, result);
    g_lastArg = argc > 0 ? args[argc - 1].val : 0;
    for (int i = 0; i < argc; ++i) SetReal(&args[i], -1);
    SetReal(&result, 4);
}

QFRValue& ScriptFirst(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    Record("first", self, other, argc, argc > 0 ? args[0] : nullptr, result);
    result = 2.0;
    return result;
}
QFRValue& ScriptSecond(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    Record("second", self, other, argc, argc > 0 ? args[0] : nullptr, result);
    result = 3.0;
    return result;
}
QFRValue& ScriptLate(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    Record("late", self, other, argc, argc > 0 ? args[0] : nullptr, result);
    return result;
}
QFRValue& ScriptUnwinds(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    Record("unwinds", self, other, argc, argc > 0 ? args[0] : nullptr, result);
    g_fDoExceptionUnwind = true;
    return result;
}

template <PFUNC_TWS_SCRIPT F>
const SQFCodeEntry* Compiled(const char* name)
{
    static const SQFCodeEntry entry{name, reinterpret_cast<void (*)()>(F), nullptr};
    return &entry;
}

constexpr uint32_t CONSTRUCTOR = 0x80000000u;

struct ScriptRow {
    const char* name;                             // null: an empty slot
    uint32_t codeIndex;
    const SQFCodeEntry* function;
};

class CallEntryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        Function_Add("cep_who", Who, -1, false);
        who_ = the_numb - 1;
        Function_Add("cep_throws", Throws, 0, false);
        throws_ = the_numb - 1;
        Function_Add("cep_scribbles", Scribbles, -1, false);
        scribbles_ = the_numb - 1;
        savedItems_ = Script_Main_items;
        savedNumber_ = Script_Main_number;
        // Table index and code index differ, so that each call shows which one it used.
        UseScripts({{"tws_Script_first", 1, Compiled<ScriptFirst>("tws_Script_first")},
                    {"tws_Script_second", 0, Compiled<ScriptSecond>("tws_Script_second")},
                    {nullptr, 0, nullptr},
                    {"tws_Script_late", 7 | CONSTRUCTOR, Compiled<ScriptLate>("tws_Script_late")}});
        self_ = NewStruct();
        other_ = NewStruct();
        bound_ = NewStruct();
        for (QFObjectBase* obj : {self_, other_, bound_}) AddGlobalObject(obj);
        g_seen = Seen();
    }

    void TearDown() override
    {
        DropScripts();
        Script_Main_items = savedItems_;
        Script_Main_number = savedNumber_;
        FINALIZE_Script_Exception();
        FreeEveryObject();
        FINALIZE_Code_Function();
        g_strictMethodOther = 1;
        g_pFunction = nullptr;
        g_fDoExceptionUnwind = false;
    }

    void UseScripts(std::initializer_list<ScriptRow> rows)
    {
        DropScripts();
        FINALIZE_Script_Exception();   // static structs are cached by script index
        for (const ScriptRow& row : rows) {
            CScript* script = nullptr;
            if (row.name != nullptr) {
                script = new CScript(row.name);
                script->s_compiledIndex = row.codeIndex;
                script->s_pFunc = row.function;
            }
            scripts_.push_back(script);
        }
        Script_Main_items = scripts_.data();
        Script_Main_number = int32_t(scripts_.size());
    }

    void DropScripts()
    {
        for (CScript* script : scripts_) delete script;
        scripts_.clear();
        Script_Main_items = nullptr;
        Script_Main_number = 0;
    }

    CInstance* Self() const { return reinterpret_cast<CInstance*>(self_); }
    CInstance* Other() const { return reinterpret_cast<CInstance*>(other_); }

    // method(target, function) as a script would call it.
    static QFRValue Method(const RValue& target, const RValue& function)
    {
        RValue args[2] = {target, function};
        QFRValue result;
        F_Method(result, nullptr, nullptr, 2, args);
        return result;
    }

    static RValue Undefined()
    {
        RValue value;
        SetUndefined(&value);
        return value;
    }

    static QFRValue Text(const char* text)
    {
        QFRValue value;
        QFCreateString(&value, text);
        return value;
    }

    ErrorCapture errors_;
    int who_ = 0;
    int throws_ = 0;
    int scribbles_ = 0;
    QFObjectBase* self_ = nullptr;
    QFObjectBase* other_ = nullptr;
    QFObjectBase* bound_ = nullptr;
    std::vector<CScript*> scripts_;
    CScript** savedItems_ = nullptr;
    int32_t savedNumber_ = 0;
};

// ---------------------------------------------------------------- built-ins by index

TEST_F(CallEntryTest, LegacyCallLendsTheArgumentsAndReplacesTheResult)
{
    QFRValue argument = Text("hello");
    QFRValue* args[] = {&argument};
    QFRValue result = Text("old result");
    QFRValue keep = result;   // a second holder shows whether the call dropped its reference
    RFunction* const before = reinterpret_cast<RFunction*>(&g_seen);
    g_pFunction = before;

    QFRValue& back = QFTWS_CallLegacyFunction(Self(), Other(), result, 1, who_, args);
    EXPECT_EQ(&back, &result);
    EXPECT_EQ(g_seen.callee, "who");
    EXPECT_EQ(g_seen.self, self_);
    EXPECT_EQ(g_seen.other, other_);
    EXPECT_EQ(g_seen.argc, 1);
    EXPECT_EQ(g_seen.firstArg, "hello");
    EXPECT_EQ(g_seen.resultKind, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(g_seen.running, &the_functions[who_]);
    EXPECT_EQ(g_pFunction, before);
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(result.val, 1.0);
    EXPECT_EQ(keep.pRefString->m_refCount, 1);
    EXPECT_EQ(argument.pRefString->m_refCount, 1);
    EXPECT_EQ(RValueText(argument), std::string("hello"));
}

TEST_F(CallEntryTest, LegacyCallRestoresTheRunningBuiltInWhenItThrows)
{
    RFunction* const before = reinterpret_cast<RFunction*>(&g_seen);
    g_pFunction = before;
    QFRValue result;
    EXPECT_THROW(QFTWS_CallLegacyFunction(Self(), Other(), result, 0, throws_, nullptr), std::runtime_error);
    EXPECT_EQ(g_pFunction, before);
}

// Side-by-side arguments, as the game's call helpers pass them: copies on the stack up
// to 16, on the heap beyond; the built-in's writes reach neither the values nor the
// references they hold.
TEST_F(CallEntryTest, ValuesCallGivesTheBuiltInCopiesOfEveryArgument)
{
    for (int count : {1, 16, 17, 24}) {
        SCOPED_TRACE(count);
        g_seen = Seen();
        std::vector<QFRValue> values(static_cast<size_t>(count));
        values[0] = Text("first");
        for (int i = 1; i < count; ++i) values[size_t(i)] = double(i);
        QFRValue result = Text("old result");
        QFRValue keep = result;
        CallBuiltinValues(Self(), Other(), result, count, scribbles_, values.data());
        EXPECT_EQ(g_seen.callee, "scribbles");
        EXPECT_EQ(g_seen.argc, count);
        EXPECT_EQ(g_seen.firstArg, "first");
        EXPECT_EQ(g_seen.resultKind, uint32_t(VALUE_UNDEFINED));
        EXPECT_EQ(g_seen.running, &the_functions[scribbles_]);
        if (count > 1) {
            EXPECT_EQ(g_lastArg, double(count - 1));
        }
        EXPECT_EQ(g_pFunction, nullptr);
        EXPECT_EQ(result.val, 4.0);
        EXPECT_EQ(keep.pRefString->m_refCount, 1);
        EXPECT_EQ(RValueText(values[0]), std::string("first"));
        EXPECT_EQ(values[0].pRefString->m_refCount, 1);
        for (int i = 1; i < count; ++i) EXPECT_EQ(values[size_t(i)].val, double(i));
    }
}

TEST_F(CallEntryTest, LegacyCallOutsideTheTableCallsNothing)
{
    for (int index : {-1, the_numb, 1 << 30}) {
        SCOPED_TRACE(index);
        g_seen = Seen();
        QFRValue result = Text("old result");
        QFRValue keep = result;
        const std::string report =
            errors_.During([&] { QFTWS_CallLegacyFunction(Self(), Other(), result, 0, index, nullptr); });
        EXPECT_EQ(report, "");
        EXPECT_EQ(g_seen.callee, "");
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));
        EXPECT_EQ(keep.pRefString->m_refCount, 1);
        EXPECT_EQ(g_pFunction, nullptr);
    }
}

// ---------------------------------------------------------------- the string built-in

TEST_F(CallEntryTest, StringJoinsValuesIntoItsFormat)
{
    struct Case {
        std::vector<QFRValue> values;
        const char* text;
    };
    const Case cases[] = {
        {{}, ""},
        {{Text("plain")}, "plain"},
        {{QFRValue(5)}, "5"},
        {{QFRValue(2.5)}, "2.50"},
        {{Text("{0}-{1}"), QFRValue(1), Text("x")}, "1-x"},
        {{Text("{1}{0}{1}"), Text("a"), Text("b")}, "bab"},
        // braces that name no given value stay as written
        {{Text("{2}{x}{}{0"), Text("a"), Text("b")}, "{2}{x}{}{0"},
        {{QFRValue(7), Text("unused")}, "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<QFRValue> values = c.values;
        std::vector<QFRValue*> args;
        for (QFRValue& value : values) args.push_back(&value);
        QFRValue result = Text("old result");
        QFRValue keep = result;
        QFTWS_string(Self(), Other(), result, int(args.size()), args.data());
        ASSERT_EQ(result.Kind(), uint32_t(VALUE_STRING));
        EXPECT_EQ(RValueText(result), std::string(c.text));
        EXPECT_EQ(keep.pRefString->m_refCount, 1);
        // A lone string comes back as the same shared text, which the result then
        // also holds.
        const bool shared = values.size() == 1 && values[0].Kind() == VALUE_STRING;
        if (shared) {
            EXPECT_EQ(result.pRefString, values[0].pRefString);
        }
        for (const QFRValue& value : values) {
            if (value.Kind() == VALUE_STRING) {
                EXPECT_EQ(value.pRefString->m_refCount, shared ? 3 : 2);   // ours, the case's (and the result's)
            }
        }
    }
}

// ---------------------------------------------------------------- method values and numbers

TEST_F(CallEntryTest, CallMethodBindsSelfAndOtherByHowTheFunctionCame)
{
    const RValue undefined = Undefined();
    const QFRValue boundWho = Method(ObjectValue(bound_), Real(who_));
    const QFRValue unboundWho = Method(undefined, Real(who_));
    const QFRValue boundScript = Method(ObjectValue(bound_), Real(SCRIPT_ID_BASE + 0));
    QFRValue scriptRef;
    static_cast<RValue&>(scriptRef) = MakeRef(Name2Ref("script"), SCRIPT_ID_BASE + 1);

    struct Case {
        const char* name;
        QFRValue function;
        int strict;
        const char* callee;
        QFObjectBase* self;
        QFObjectBase* other;
    };
    const Case cases[] = {
        {"bound method, strict", boundWho, 1, "who", bound_, self_},
        {"bound method", boundWho, 0, "who", bound_, other_},
        {"unbound method, strict", unboundWho, 1, "who", self_, other_},
        {"built-in number", QFRValue(who_), 1, "who", self_, other_},
        {"built-in number as int64", QFRValue(static_cast<long long>(who_)), 1, "who", self_, other_},
        // a script number calls the script unbound, with the caller's pair
        {"script number", QFRValue(SCRIPT_ID_BASE + 0), 1, "first", self_, other_},
        {"script reference", scriptRef, 1, "second", self_, other_},
        {"bound script method, strict", boundScript, 1, "first", bound_, self_},
        {"bound script method", boundScript, 0, "first", bound_, other_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen = Seen();
        g_strictMethodOther = c.strict;
        QFRValue argument = Text("arg");
        QFRValue* args[] = {&argument};
        QFRValue result = Text("old result");
        QFRValue keep = result;
        const std::string report =
            errors_.During([&] { QFTWS_CallMethod(Self(), Other(), result, 1, c.function, args); });
        EXPECT_EQ(report, "");
        EXPECT_EQ(g_seen.callee, c.callee);
        EXPECT_EQ(g_seen.self, c.self);
        EXPECT_EQ(g_seen.other, c.other);
        EXPECT_EQ(g_seen.argc, 1);
        EXPECT_EQ(g_seen.firstArg, "arg");
        EXPECT_EQ(g_seen.resultKind, uint32_t(VALUE_UNDEFINED));
        EXPECT_EQ(keep.pRefString->m_refCount, 1);
        EXPECT_EQ(argument.pRefString->m_refCount, 1) << "an argument copy kept its reference";
        EXPECT_NE(result.Kind(), uint32_t(VALUE_STRING));
    }
}

TEST_F(CallEntryTest, CallMethodReportsWhatCannotBeCalled)
{
    QFRValue array;
    MakeArrayValue(&array, self_);
    struct Case {
        const char* name;
        QFRValue function;
        const char* message;
    };
    const Case cases[] = {
        {"minus one", QFRValue(-1), "attempting to call invalid function with script index -1"},
        {"empty script slot", QFRValue(SCRIPT_ID_BASE + 2), "attempting to call invalid function with script index 100002"},
        {"past the built-ins", QFRValue(the_numb), "attempting to call invalid function with script index"},
        {"text", Text("who"), "argument is not a method, unable to call"},
        {"struct", QFRValue(bound_), "argument is not a method, unable to call"},
        {"object value without object", QFRValue(static_cast<QFObjectBase*>(nullptr)),
         "argument is not a method, unable to call"},
        {"array", array, "argument is not a method, unable to call"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_seen = Seen();
        QFRValue result(42);
        const std::string report =
            errors_.During([&] { QFTWS_CallMethod(Self(), Other(), result, 0, c.function, nullptr); });
        EXPECT_NE(report.find(c.message), std::string::npos) << report;
        EXPECT_EQ(g_seen.callee, "");
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL));
        EXPECT_EQ(result.val, 42.0);
    }
}

// ---------------------------------------------------------------- scripts by code index

TEST_F(CallEntryTest, ScriptCallsGoByCodeIndex)
{
    struct Case {
        int n;
        const char* callee;                       // empty: nothing runs and the result stays
    };
    const Case cases[] = {
        {SCRIPT_ID_BASE, "second"},               // code index 0 lives at table index 1
        {0, "second"},
        {1, "first"},
        {SCRIPT_ID_BASE + 1, "first"},
        {2, ""},                                  // no script has code index 2
        {7, ""},                                  // a code index past the script count
        {SCRIPT_ID_BASE + 7, ""},
        {4, ""},
        {-1, ""},
        {SCRIPT_ID_BASE - 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        g_seen = Seen();
        QFRValue argument = Text("arg");
        QFRValue* args[] = {&argument};
        QFRValue result = Text("old result");
        QFRValue keep = result;
        QFTWS_CallScriptFunction(Self(), Other(), result, 1, c.n, args);
        EXPECT_EQ(g_seen.callee, c.callee);
        if (*c.callee == '\0') {
            EXPECT_EQ(RValueText(result), std::string("old result"));
            continue;
        }
        EXPECT_EQ(g_seen.self, self_);
        EXPECT_EQ(g_seen.other, other_);
        EXPECT_EQ(g_seen.firstArg, "arg");
        EXPECT_EQ(g_seen.resultKind, uint32_t(VALUE_REAL));   // the result starts as the real 0
        EXPECT_EQ(g_seen.resultReal, 0.0);
        EXPECT_EQ(keep.pRefString->m_refCount, 1);
    }
}

TEST_F(CallEntryTest, ScriptCallsFollowAReloadedTable)
{
    QFRValue result;
    QFTWS_CallScriptFunction(Self(), Other(), result, 0, SCRIPT_ID_BASE, nullptr);
    EXPECT_EQ(g_seen.callee, "second");

    // The first table's scripts are freed; the call must not reach them.
    UseScripts({{"tws_Script_late", 0, Compiled<ScriptLate>("tws_Script_late")}});
    g_seen = Seen();
    QFTWS_CallScriptFunction(Self(), Other(), result, 0, SCRIPT_ID_BASE, nullptr);
    EXPECT_EQ(g_seen.callee, "late");
    g_seen = Seen();
    QFTWS_CallScriptFunction(Self(), Other(), result, 0, 1, nullptr);
    EXPECT_EQ(g_seen.callee, "");
}

// ---------------------------------------------------------------- callable values

TEST_F(CallEntryTest, CallableValues)
{
    QFRValue array;
    MakeArrayValue(&array, self_);
    QFRValue undefined;
    undefined.kind = VALUE_UNDEFINED;
    QFRValue scriptRef;
    static_cast<RValue&>(scriptRef) = MakeRef(Name2Ref("script"), SCRIPT_ID_BASE + 3);
    QFRValue spriteRef;
    static_cast<RValue&>(spriteRef) = MakeRef(Name2Ref("sprite"), 0);
    const QFRValue method = Method(ObjectValue(bound_), Real(who_));

    struct Case {
        const char* name;
        QFRValue value;
        bool callable;
    };
    const Case cases[] = {
        {"method value", method, true},
        {"built-in 0", QFRValue(0), true},
        {"last built-in as int32", QFRValue(who_, true, true), true},
        {"built-in as bool", QFRValue(true), true},
        {"past the built-ins", QFRValue(the_numb), false},
        {"negative", QFRValue(-1), false},
        {"script", QFRValue(SCRIPT_ID_BASE + 1), true},
        {"empty script slot", QFRValue(SCRIPT_ID_BASE + 2), false},
        {"past the scripts", QFRValue(SCRIPT_ID_BASE + 4), false},
        {"script reference", scriptRef, true},
        {"other reference", spriteRef, false},
        // 500,000 is a script id; no script 400,000 exists
        {"500000", QFRValue(500000), false},
        {"extension id without extension", QFRValue(500001), false},
        {"text", Text("0"), false},
        {"array", array, false},
        {"undefined", undefined, false},
        {"struct", QFRValue(bound_), false},
        {"object value without object", QFRValue(static_cast<QFObjectBase*>(nullptr)), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RValue_IsCallable(&c.value), c.callable);
        // A built-in's callback argument takes exactly the callable values; a number
        // that names nothing is refused, not made into a method of nothing.
        QFRValue argument = c.value;
        RValue* got = nullptr;
        const std::string report = errors_.During([&] { got = QFGetMethod(&argument, 0, Self(), Other()); });
        EXPECT_EQ(got != nullptr, c.callable) << report;
        EXPECT_EQ(report.find("argument 0 is neither a method or a function") != std::string::npos, !c.callable) << report;
    }
    EXPECT_FALSE(RValue_IsCallable(nullptr));
}

// ---------------------------------------------------------------- method values of scripts

TEST_F(CallEntryTest, MethodOfAScriptCallsItsCompiledFunction)
{
    const QFRValue plain = Method(ObjectValue(bound_), Real(SCRIPT_ID_BASE + 0));
    ASSERT_EQ(plain.Kind(), uint32_t(VALUE_OBJECT));
    ASSERT_NE(plain.pObj, nullptr);
    ASSERT_EQ(plain.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    const CScriptRef* ref = static_cast<const CScriptRef*>(plain.pObj);
    EXPECT_STREQ(ref->m_class, "method");
    EXPECT_EQ(ref->m_callScript, scripts_[0]);
    EXPECT_EQ(ref->m_callCompiled, &ScriptFirst);
    EXPECT_EQ(ref->m_callCpp, nullptr);
    EXPECT_EQ(ref->m_boundThis.pObj, bound_);
    ASSERT_NE(ref->m_pStaticObject, nullptr);
    EXPECT_EQ(ref->m_pStaticObject, QFTWS_GetStaticObject(SCRIPT_ID_BASE + 0));
    EXPECT_EQ(ref->m_pPrototype, GetMethodPrototype());
    EXPECT_EQ(ref->m_flags & OBJ_FLAG_CONSTRUCTOR, 0u) << "only constructors may be used with new";

    const QFRValue constructor = Method(ObjectValue(bound_), Real(SCRIPT_ID_BASE + 3));
    ASSERT_NE(constructor.pObj, nullptr);
    EXPECT_NE(constructor.pObj->m_flags & OBJ_FLAG_CONSTRUCTOR, 0u);
    for (const RValue& target : {Undefined(), ObjectValue(bound_)}) {
        const QFRValue builtin = Method(target, Real(who_));
        ASSERT_NE(builtin.pObj, nullptr);
        EXPECT_EQ(builtin.pObj->m_flags & OBJ_FLAG_CONSTRUCTOR, 0u) << "a built-in is no constructor";
    }

    // Each request makes its own method; a rebound one keeps the function.
    const QFRValue again = Method(ObjectValue(bound_), Real(SCRIPT_ID_BASE + 0));
    EXPECT_NE(again.pObj, plain.pObj);
    const QFRValue rebound = Method(ObjectValue(self_), plain);
    ASSERT_NE(rebound.pObj, nullptr);
    EXPECT_EQ(static_cast<const CScriptRef*>(rebound.pObj)->m_callCompiled, &ScriptFirst);
    EXPECT_EQ(static_cast<const CScriptRef*>(rebound.pObj)->m_pStaticObject, ref->m_pStaticObject);

    const QFRValue none = Method(ObjectValue(bound_), Real(SCRIPT_ID_BASE + 2));
    EXPECT_EQ(none.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(none.pObj, nullptr);

    // Through the object model: the bound self, with the caller's self as other.
    QFRValue argument = Text("arg");
    QFRValue result;
    EXPECT_EQ(CALL_RValue(Self(), Other(), &result, const_cast<QFRValue*>(&plain), 1, &argument), 0);
    EXPECT_EQ(g_seen.callee, "first");
    EXPECT_EQ(g_seen.self, bound_);
    EXPECT_EQ(g_seen.other, self_);
    EXPECT_EQ(g_seen.firstArg, "arg");
    EXPECT_EQ(result.val, 2.0);

    const QFRValue unbound = Method(Undefined(), Real(SCRIPT_ID_BASE + 1));
    g_seen = Seen();
    EXPECT_EQ(CALL_RValue(Self(), Other(), &result, const_cast<QFRValue*>(&unbound), 0, nullptr), 0);
    EXPECT_EQ(g_seen.callee, "second");
    EXPECT_EQ(g_seen.self, self_);
    EXPECT_EQ(g_seen.other, other_);
}

// method()'s targets are read as a with statement's, and the function ids by their
// low 24 bits: the cache shares the unbound method of an id, a built-in's method given
// back is left as it is, and an id with bit 24 set names nothing.
TEST_F(CallEntryTest, MethodReadsItsTargetAndItsFunctionIdAsTheRulesSay)
{
    const auto make = [](QFObjectBase* self, QFObjectBase* other, const RValue& target, const RValue& function) {
        RValue args[2] = {target, function};
        QFRValue result;
        SetUndefined(&result);
        F_Method(result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), 2, args);
        return result;
    };
    const auto boundTo = [](const QFRValue& method) -> QFObjectBase* {
        if (method.Kind() != VALUE_OBJECT || method.pObj == nullptr) return reinterpret_cast<QFObjectBase*>(1);
        const RValue& bound = static_cast<const CScriptRef*>(method.pObj)->m_boundThis;
        return bound.Kind() == VALUE_OBJECT ? bound.pObj : nullptr;
    };
    struct Target {
        double id;
        QFObjectBase* bound;
    };
    for (const Target t : {Target{-1, self_}, Target{-2, other_}, Target{-5, g_pGlobal}, Target{-16, nullptr}}) {
        SCOPED_TRACE(t.id);
        const QFRValue made = make(self_, other_, Real(t.id), Real(who_));
        EXPECT_EQ(boundTo(made), t.bound);
        EXPECT_EQ(static_cast<const CScriptRef*>(made.pObj)->m_callCpp, &Who);
    }
    // An id that names no instance (there is no room either); -6 is no self here.
    for (double id : {100999.0, -3.0, -4.0, -6.0}) {
        QFRValue made;
        SetUndefined(&made);
        const std::string report = errors_.During([&] { made = make(self_, other_, Real(id), Real(who_)); });
        EXPECT_NE(report.find("Unable to find instance for id " + std::to_string(int(id))), std::string::npos) << report;
        EXPECT_EQ(made.Kind(), uint32_t(VALUE_UNDEFINED)) << id;
    }

    // Unbound methods made from one id are one method; bound ones are new each time.
    for (double id : {double(who_), double(SCRIPT_ID_BASE + 1)}) {
        SCOPED_TRACE(id);
        const QFRValue first = make(nullptr, nullptr, Undefined(), Real(id));
        ASSERT_EQ(first.Kind(), uint32_t(VALUE_OBJECT));
        EXPECT_EQ(make(nullptr, nullptr, Undefined(), Real(id)).pObj, first.pObj);
        EXPECT_EQ(make(nullptr, nullptr, Real(-16), Real(id)).pObj, first.pObj);
        EXPECT_NE(make(nullptr, nullptr, ObjectValue(bound_), Real(id)).pObj, first.pObj);
    }
    // A built-in's method is given back itself, still bound as it was.
    const QFRValue builtin = make(nullptr, nullptr, ObjectValue(bound_), Real(who_));
    const QFRValue again = make(nullptr, nullptr, ObjectValue(self_), builtin);
    EXPECT_EQ(again.pObj, builtin.pObj);
    EXPECT_EQ(boundTo(again), bound_);
    // A script's method given is made again for the new target.
    const QFRValue script = make(nullptr, nullptr, ObjectValue(bound_), Real(SCRIPT_ID_BASE + 0));
    const QFRValue rebound = make(nullptr, nullptr, ObjectValue(self_), script);
    EXPECT_NE(rebound.pObj, script.pObj);
    EXPECT_EQ(boundTo(rebound), self_);
    EXPECT_EQ(static_cast<const CScriptRef*>(rebound.pObj)->m_name, "tws_Script_first");

    // Bit 24 set (-1 included) names nothing past the built-ins, which are looked up
    // first by the low 24 bits; an empty script slot gives an object value without an
    // object.
    for (double id : {-1.0, double(0x1000000 + SCRIPT_ID_BASE)})
        EXPECT_EQ(make(nullptr, nullptr, Undefined(), Real(id)).Kind(), uint32_t(VALUE_UNDEFINED)) << id;
    const QFRValue high = make(nullptr, nullptr, ObjectValue(bound_), Real(0x1000000 + who_));
    ASSERT_NE(high.pObj, nullptr);
    EXPECT_EQ(static_cast<const CScriptRef*>(high.pObj)->m_callCpp, &Who);
    const QFRValue empty = make(nullptr, nullptr, Undefined(), Real(SCRIPT_ID_BASE + 2));
    EXPECT_EQ(empty.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(empty.pObj, nullptr);

    // An extension function's method carries its index and its name, and is cached.
    const ExtensionFunctionHooks saved = g_ExtensionFunctionHooks;
    g_ExtensionFunctionHooks.nameOf = [](int id) -> const char* { return id == 4 ? "ext_four" : nullptr; };
    const QFRValue extension = make(nullptr, nullptr, Undefined(), Real(EXTENSION_ID_OFFSET + 4));
    g_ExtensionFunctionHooks = saved;
    ASSERT_EQ(extension.Kind(), uint32_t(VALUE_OBJECT));
    ASSERT_NE(extension.pObj, nullptr);
    const auto* ref = static_cast<const CScriptRef*>(extension.pObj);
    EXPECT_EQ(ref->m_tagIndex, 4);
    EXPECT_EQ(ref->m_name, "ext_four");
    QFRValue text;
    F_TWS_Method_toString(text, reinterpret_cast<CInstance*>(extension.pObj), nullptr, 0, nullptr);
    EXPECT_EQ(TextOf(text), "function ext_four");
    EXPECT_EQ(make(nullptr, nullptr, Undefined(), Real(EXTENSION_ID_OFFSET + 4)).pObj, extension.pObj);
}

TEST_F(CallEntryTest, FunctionReferenceCallPrecedence)
{
    CScriptRef* both = new CScriptRef(0, VALUE_UNSET);
    both->m_callCpp = Who;
    both->m_callCompiled = ScriptFirst;
    CScriptRef* unwinding = new CScriptRef(0, VALUE_UNSET);
    unwinding->m_callScript = scripts_[0];   // a compiled script: no code entry
    unwinding->m_callCompiled = ScriptUnwinds;
    CScriptRef* empty = new CScriptRef(0, VALUE_UNSET);
    for (QFObjectBase* obj : {static_cast<QFObjectBase*>(both), static_cast<QFObjectBase*>(unwinding),
                              static_cast<QFObjectBase*>(empty)})
        AddGlobalObject(obj);

    RValue result;
    SetUndefined(&result);
    EXPECT_EQ(Call_ScriptRef_Direct(Self(), Other(), &result, both, 0, nullptr), 0);
    EXPECT_EQ(g_seen.callee, "who") << "the built-in goes before the compiled function";

    g_seen = Seen();
    EXPECT_EQ(Call_ScriptRef_Direct(Self(), Other(), &result, unwinding, 0, nullptr), 2);
    EXPECT_EQ(g_seen.callee, "unwinds");
    g_fDoExceptionUnwind = false;

    g_seen = Seen();
    SetReal(&result, 5);
    EXPECT_EQ(Call_ScriptRef_Direct(Self(), Other(), &result, empty, 0, nullptr), 0);
    EXPECT_EQ(g_seen.callee, "");
    EXPECT_EQ(result.val, 5.0);

    RValue notAFunction = ObjectValue(bound_);
    EXPECT_EQ(CALL_RValue(Self(), Other(), &result, &notAFunction, 0, nullptr), 1);
}

}  // namespace
