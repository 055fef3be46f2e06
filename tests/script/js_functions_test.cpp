// Functions of the object model: function objects, calls through function
// references with and without a bound self, the new operator on script and native
// constructors (a hand-written compiled constructor among them), instanceof, typeof,
// delete, the instance lookup, statics, and the table of internal built-ins.
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/code_variable.h"
#include "core/exception_state.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/js_arrays.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "runner/object_main.h"
#include "script/code_entry.h"
#include "script/code_function.h"
#include "script/function_method.h"
#include "script/js_errors.h"
#include "script/js_functions.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "script/shaped_constructor.h"
#include "script/stack_trace.h"
#include "script/variable_main.h"
#include "script/vm_exec.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/room_support.h"
#include "support/value_support.h"

using ::testing::HasSubstr;

namespace {

// ---------------------------------------------------------------- what callees saw

struct CalleeSeen {
    int calls = 0;
    QFObjectBase* self = nullptr;
    QFObjectBase* other = nullptr;
    int argc = -1;
    std::vector<RValue> args;                     // 16-byte views of the arguments
    int32_t counter = -1;                         // g_QFCConstructorCalledFromNew on entry
    QFObjectBase* owner = nullptr;                // the collector's context owner
    int32_t firstRefs = -1;                       // reference count of a string argument 0
};
CalleeSeen g_calleeSeen;

void See(void* self, void* other, int argc, const RValue* args)
{
    ++g_calleeSeen.calls;
    g_calleeSeen.self = static_cast<QFObjectBase*>(self);
    g_calleeSeen.other = static_cast<QFObjectBase*>(other);
    g_calleeSeen.argc = argc;
    g_calleeSeen.args.assign(args, args + (argc > 0 ? argc : 0));
    g_calleeSeen.counter = g_QFCConstructorCalledFromNew;
    g_calleeSeen.owner = GetContextStackTop();
    g_calleeSeen.firstRefs = argc > 0 && args[0].Kind() == VALUE_STRING ? args[0].pRefString->m_refCount : -1;
}

void Recorder(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    See(self, other, argc, args);
    SetReal(&result, 42.0);
}

void RaiseUnwinding(RValue&, CInstance*, CInstance*, int, RValue*) { g_fDoExceptionUnwind = true; }

QFRValue& CompiledRecorder(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    std::vector<RValue> views;
    for (int i = 0; i < argc; ++i) views.push_back(*args[i]);
    See(self, other, argc, views.data());
    result = 7.0;
    return result;
}

// ---------------------------------------------------------------- the game's scripts

// Code ids of the compiled-code table; the script chunk lists the scripts in this order.
enum : uint32_t { CODE_VEC, CODE_PLAIN };
constexpr uint32_t CONSTRUCTOR = 0x80000000u;
constexpr int SCRIPT_VEC = SCRIPT_ID_BASE + CODE_VEC;
constexpr int SCRIPT_PLAIN = SCRIPT_ID_BASE + CODE_PLAIN;

// function Vec(x, y) constructor { self.x = x; self.y = y; return 99; }
QFRValue& tws_Script_Vec(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    SQFStackTrace frame("tws_Script_Vec", 1);
    std::vector<RValue> views;
    for (int i = 0; i < argc; ++i) views.push_back(*args[i]);
    See(self, other, argc, views.data());
    QFTWS_SetStaticObject(self, reinterpret_cast<CInstance*>(QFTWS_GetStaticObject(SCRIPT_VEC)));
    QFTWS_SetObjectConstructorName(self, "Vec");
    QFObjectBase* me = reinterpret_cast<QFObjectBase*>(self);
    if (argc > 0) me->Add("x", *args[0], 7);
    if (argc > 1) me->Add("y", *args[1], 7);
    result = 99.0;
    return result;
}

// function plain() { }
QFRValue& tws_Script_plain(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    SQFStackTrace frame("tws_Script_plain", 1);
    return CompiledRecorder(self, other, result, argc, args);
}

// A script chunk naming the scripts, each record (name, code id), in index order.
struct ScriptChunk {
    ImageWriter image;
    uint32_t at = 0;
    uint32_t length = 0;

    explicit ScriptChunk(const std::vector<std::pair<const char*, uint32_t>>& records)
        : at(image.ScriptChunk(records)), length(image.Size() - at)
    {
    }
};

// ---------------------------------------------------------------- small helpers

QFRValue OwnedText(const char* text)
{
    QFRValue value;
    QFCreateString(&value, text);
    return value;
}

std::string ResultText(const RValue& value) { return value.Kind() == VALUE_STRING ? RValueText(value) : "<not text>"; }

CInstance* AsInstance(QFObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }

CScriptRef* FunctionOf(const RValue& value) { return static_cast<CScriptRef*>(value.pObj); }

// A function object for a native, kept alive for the test.
CScriptRef* NativeFunction(JSBuiltin fn, int count = 0, bool constructor = false)
{
    CScriptRef* function = static_cast<CScriptRef*>(JS_SetupFunction(fn, count, constructor));
    AddGlobalObject(function);
    return function;
}

// method(target, function), kept alive for the test.
RValue Method(const RValue& target, const RValue& function)
{
    RValue args[2] = {target, function};
    RValue result = Undefined();
    F_Method(result, nullptr, nullptr, 2, args);
    if (result.pObj != nullptr) AddGlobalObject(result.pObj);
    return result;
}

// The message of the error object a script throw left behind.
std::string ThrownMessage()
{
    if (g_exceptionVar.Kind() != VALUE_OBJECT || g_exceptionVar.pObj == nullptr) return "<nothing thrown>";
    const RValue* message = g_exceptionVar.pObj->FindValue("message");
    return message != nullptr ? ResultText(*message) : "<no message>";
}

// Shared clean-up of the global state these tests touch.
void ResetCallState()
{
    g_fDoExceptionUnwind = false;
    g_fExceptionThrown = false;
    FREE_RValue(&g_exceptionVar);
    g_QFCConstructorCalledFromNew = 0;
    g_calleeSeen = CalleeSeen();
}

// ---------------------------------------------------------------- fixture: a compiled game

class JSFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        table_ = std::make_unique<CompiledTable>(std::vector<SQFCodeEntry>{
            CodeEntry("tws_Script_Vec", tws_Script_Vec), CodeEntry("tws_Script_plain", tws_Script_plain)});
        wad_ = std::make_unique<WadScope>(chunk_.image);
        ASSERT_TRUE(Script_Load(chunk_.image.At(chunk_.at), chunk_.length, chunk_.image.Data(), chunk_.image.Size()));
        ASSERT_TRUE(Script_Prepare());
        self_ = NewStruct();
        other_ = NewStruct();
        bound_ = NewStruct();
        for (QFObjectBase* obj : {self_, other_, bound_}) AddGlobalObject(obj);
        ResetCallState();
    }

    void TearDown() override
    {
        ResetCallState();
        Script_Free();
        FINALIZE_Script_Exception();
        FreeEveryObject();
        FINALIZE_Code_Function();
        wad_.reset();
    }

    CInstance* Self() const { return AsInstance(self_); }
    CInstance* Other() const { return AsInstance(other_); }

    // "@@NewTWSObject@@"(args...) with self and other; the new struct is kept alive.
    QFObjectBase* NewTWSObject(std::vector<RValue> args)
    {
        QFRValue result;
        F_JSNewTWSObject(result, Self(), Other(), int(args.size()), args.data());
        EXPECT_EQ(result.Kind(), uint32_t(VALUE_OBJECT));
        if (result.Kind() != VALUE_OBJECT || result.pObj == nullptr) return nullptr;
        AddGlobalObject(result.pObj);
        return result.pObj;
    }

    ErrorCapture errors_;
    CodeStateScope state_;
    ScriptChunk chunk_{{{"tws_Script_Vec", CODE_VEC | CONSTRUCTOR}, {"tws_Script_plain", CODE_PLAIN}}};
    std::unique_ptr<CompiledTable> table_;
    std::unique_ptr<WadScope> wad_;
    QFObjectBase* self_ = nullptr;
    QFObjectBase* other_ = nullptr;
    QFObjectBase* bound_ = nullptr;
};

// ---------------------------------------------------------------- function objects

TEST_F(JSFunctionsTest, FunctionObjectsOfNatives)
{
    for (bool constructor : {false, true}) {
        SCOPED_TRACE(constructor ? "constructor" : "plain function");
        CScriptRef* function = NativeFunction(Recorder, 3, constructor);
        EXPECT_EQ(function->m_kind, OBJECT_KIND_SCRIPTREF);
        EXPECT_STREQ(function->m_class, "Function");
        EXPECT_EQ(function->m_pPrototype, JS_Standard_Builtin_Function_Prototype);
        EXPECT_NE(function->m_pPrototype, nullptr);
        EXPECT_TRUE(function->IsExtensible());
        EXPECT_EQ(function->m_getOwnProperty, &JS_DefaultGetOwnProperty);
        EXPECT_EQ(function->m_deleteProperty, &JS_DeleteProperty);
        EXPECT_EQ(function->m_defineOwnProperty, &JS_DefineOwnProperty_Internal);
        EXPECT_EQ(function->m_callCpp, &Recorder);
        EXPECT_EQ(function->m_hasInstance, &HasInstance);
        EXPECT_EQ(function->m_construct, constructor ? &JS_StandardBuiltInObjectConstructor : nullptr);
        EXPECT_EQ(function->m_flags & OBJ_FLAG_CONSTRUCTOR, 0u) << "only constructor scripts may be used with new";
        const RValue* length = function->FindValue("length");
        ASSERT_NE(length, nullptr);
        EXPECT_EQ(length->asReal(), 3.0);
        EXPECT_EQ(length->flags, 0u);
    }

    // The empty function object replaces (and releases) what the result held.
    QFRValue result = OwnedText("old");
    QFRValue keep = result;
    JS_StandardScriptRefConstructor(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(keep.pRefString->m_refCount, 1);
    ASSERT_EQ(result.Kind(), uint32_t(VALUE_OBJECT));
    CScriptRef* empty = FunctionOf(result);
    EXPECT_STREQ(empty->m_class, "Function");
    EXPECT_EQ(empty->m_pPrototype, JS_Standard_Builtin_Function_Prototype);
    EXPECT_EQ(empty->m_getOwnProperty, &JS_DefaultGetOwnProperty);
    EXPECT_EQ(empty->m_callCpp, nullptr);
    EXPECT_EQ(empty->m_hasInstance, nullptr);
    EXPECT_EQ(empty->m_construct, nullptr);
    EXPECT_EQ(empty->FindValue("length"), nullptr);
}

// ---------------------------------------------------------------- calls

TEST_F(JSFunctionsTest, CallsUseTheBoundSelfWithTheCallerAsOther)
{
    CScriptRef* unbound = NativeFunction(Recorder, 0);
    RValue unboundValue = ObjectValue(unbound);
    // method() gives a native's function back as it is: the bound one is bound by hand,
    // as method() binds a built-in it makes from its index.
    EXPECT_EQ(FunctionOf(Method(ObjectValue(bound_), unboundValue)), unbound);
    CScriptRef* bound = NativeFunction(Recorder, 0);
    bound->m_boundThis = ObjectValue(bound_);
    RValue boundValue = ObjectValue(bound);

    enum Entry { DIRECT, SCRIPTREF, CALL, CALL_SELF };
    const struct {
        const char* name;
        Entry entry;
        bool isBound;
        QFObjectBase* self;
        QFObjectBase* other;
    } cases[] = {
        {"CALL_RValue unbound", CALL, false, self_, other_},
        {"CALL_RValue bound", CALL, true, bound_, self_},
        {"Call_RValue unbound", CALL_SELF, false, self_, self_},
        {"Call_RValue bound", CALL_SELF, true, bound_, self_},
        {"Call_ScriptRef unbound", SCRIPTREF, false, self_, other_},
        {"Call_ScriptRef bound", SCRIPTREF, true, bound_, self_},
        {"Call_ScriptRef_Direct ignores the binding", DIRECT, true, self_, other_},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_calleeSeen = CalleeSeen();
        QFRValue argument = OwnedText("arg");
        QFRValue result;
        RValue* callee = c.isBound ? &boundValue : &unboundValue;
        CScriptRef* ref = c.isBound ? bound : unbound;
        int status = -1;
        switch (c.entry) {
        case DIRECT: status = Call_ScriptRef_Direct(Self(), Other(), &result, ref, 1, &argument); break;
        case SCRIPTREF: status = Call_ScriptRef(Self(), Other(), &result, ref, 1, &argument); break;
        case CALL: status = CALL_RValue(Self(), Other(), &result, callee, 1, &argument); break;
        case CALL_SELF: status = Call_RValue(Self(), &result, callee, 1, &argument); break;
        }
        EXPECT_EQ(status, 0);
        EXPECT_EQ(g_calleeSeen.calls, 1);
        EXPECT_EQ(g_calleeSeen.self, c.self);
        EXPECT_EQ(g_calleeSeen.other, c.other);
        EXPECT_EQ(g_calleeSeen.owner, c.self) << "the callee's self owns what it stores";
        ASSERT_EQ(g_calleeSeen.argc, 1);
        EXPECT_EQ(ResultText(g_calleeSeen.args[0]), "arg");
        EXPECT_EQ(result.asReal(), 42.0);
    }
}

// The unbound method of a script id is made once and shared; scripts loaded again (a
// second game in the same process) get a method of their own, not one of a freed script.
TEST_F(JSFunctionsTest, AnUnboundMethodOfAScriptIdNamesTheScriptLoadedNow)
{
    const RValue id = Real(SCRIPT_PLAIN);
    CScriptRef* first = FunctionOf(Method(Undefined(), id));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_callScript, Script_Data(CODE_PLAIN));
    EXPECT_EQ(FunctionOf(Method(Undefined(), id)), first);

    Script_Free();
    ASSERT_TRUE(Script_Load(chunk_.image.At(chunk_.at), chunk_.length, chunk_.image.Data(), chunk_.image.Size()));
    ASSERT_TRUE(Script_Prepare());
    CScriptRef* again = FunctionOf(Method(Undefined(), id));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->m_callScript, Script_Data(CODE_PLAIN));
    EXPECT_EQ(FunctionOf(Method(Undefined(), id)), again);
}

TEST_F(JSFunctionsTest, CallsOfThingsThatAreNoFunctionCallNothing)
{
    RValue plain = ObjectValue(self_);
    RValue none = ObjectValue(nullptr);
    const struct {
        const char* name;
        RValue callee;
    } cases[] = {
        {"real", Real(3.0)}, {"struct", plain}, {"object value without object", none}, {"undefined", Undefined()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RValue callee = c.callee;
        RValue result = Real(5.0);
        EXPECT_EQ(CALL_RValue(Self(), Other(), &result, &callee, 0, nullptr), 1);
        EXPECT_EQ(Call_RValue(Self(), &result, &callee, 0, nullptr), 1);
        EXPECT_EQ(result.val, 5.0);
    }
    RValue result = Undefined();
    EXPECT_EQ(CALL_RValue(Self(), Other(), &result, nullptr, 0, nullptr), 1);
    EXPECT_EQ(g_calleeSeen.calls, 0);
}

TEST_F(JSFunctionsTest, CompiledFunctionsGetPointersToTheArgumentsAndUnwindingGivesTwo)
{
    CScriptRef* compiled = new CScriptRef(0, VALUE_UNSET);
    compiled->m_callCompiled = CompiledRecorder;
    AddGlobalObject(compiled);
    RValue args[] = {Real(1.0), Real(2.0)};
    QFRValue result;
    EXPECT_EQ(Call_ScriptRef_Direct(Self(), Other(), &result, compiled, 2, args), 0);
    ASSERT_EQ(g_calleeSeen.argc, 2);
    EXPECT_EQ(g_calleeSeen.args[1].val, 2.0);
    EXPECT_EQ(g_calleeSeen.owner, self_);
    EXPECT_EQ(result.asReal(), 7.0);

    CScriptRef* unwinds = NativeFunction(RaiseUnwinding);
    EXPECT_EQ(Call_ScriptRef_Direct(Self(), Other(), &result, unwinds, 0, nullptr), 2);
    RValue value = ObjectValue(unwinds);
    EXPECT_EQ(CALL_RValue(Self(), Other(), &result, &value, 0, nullptr), 2);
}

// ---------------------------------------------------------------- "@@NewTWSObject@@"

TEST_F(JSFunctionsTest, NewWithoutArgumentsGivesAnEmptyStandardStruct)
{
    QFObjectBase* made = NewTWSObject({});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->m_kind, OBJECT_KIND_STRUCT);
    EXPECT_STREQ(made->m_class, "struct");
    EXPECT_EQ(made->m_pPrototype, g_pStandardObjectPrototype);
    EXPECT_TRUE(made->m_qfvarsMap == nullptr || made->m_qfvarsMap->m_numUsed == 0);
    EXPECT_EQ(g_calleeSeen.calls, 0);
}

TEST_F(JSFunctionsTest, NewOnACompiledConstructorByScriptId)
{
    QFObjectBase* statics = QFTWS_GetStaticObject(SCRIPT_VEC);
    ASSERT_NE(statics, nullptr);
    g_QFCConstructorCalledFromNew = 5;
    QFObjectBase* made = nullptr;
    const std::string report = errors_.During([&] { made = NewTWSObject({Real(SCRIPT_VEC), Real(1.0), Real(2.0)}); });
    EXPECT_EQ(report, "") << "the constructor's own link step consumes the count new gave it";
    ASSERT_NE(made, nullptr);

    EXPECT_EQ(g_calleeSeen.calls, 1);
    EXPECT_EQ(g_calleeSeen.counter, 1);
    EXPECT_EQ(g_QFCConstructorCalledFromNew, 5) << "the count goes back to what it was";
    EXPECT_EQ(g_calleeSeen.self, made);
    EXPECT_EQ(g_calleeSeen.other, self_) << "an unbound constructor gets the caller's self as other";
    EXPECT_EQ(g_calleeSeen.owner, made);
    EXPECT_EQ(g_calleeSeen.argc, 2);
    EXPECT_EQ(made->m_pPrototype, statics);
    EXPECT_STREQ(made->m_class, "Vec") << "the body names it after the script's name";
    EXPECT_STREQ(statics->m_class, "tws_Script_Vec");
    ASSERT_NE(made->FindValue("x"), nullptr);
    EXPECT_EQ(made->FindValue("y")->asReal(), 2.0);

    // The constructor's global variable, named without the script prefix, now holds
    // its method; a second new uses it.
    const RValue* global = g_pGlobal->FindValue("Vec");
    ASSERT_NE(global, nullptr);
    ASSERT_EQ(global->Kind(), uint32_t(VALUE_OBJECT));
    QFObjectBase* method = global->pObj;
    EXPECT_EQ(FunctionOf(*global)->m_callScript, Script_Data(CODE_VEC));
    EXPECT_EQ(global->flags, 0u);
    EXPECT_NE(method->m_flags & OBJ_FLAG_CONSTRUCTOR, 0u);
    NewTWSObject({Real(SCRIPT_VEC)});
    EXPECT_EQ(g_pGlobal->FindValue("Vec")->pObj, method);
    EXPECT_EQ(g_calleeSeen.calls, 2);
}

TEST_F(JSFunctionsTest, NewIgnoresTheConstructorsResultAndLendsArgumentsFromTheSecond)
{
    // A native function object made usable with new: its arguments are copies that
    // hold references while it runs.
    CScriptRef* native = NativeFunction(Recorder, 1);
    native->m_flags |= OBJ_FLAG_CONSTRUCTOR;
    QFRValue text = OwnedText("passed");
    QFObjectBase* made = NewTWSObject({ObjectValue(native), text});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_calleeSeen.self, made);
    ASSERT_EQ(g_calleeSeen.argc, 1);
    EXPECT_EQ(ResultText(g_calleeSeen.args[0]), "passed");
    EXPECT_EQ(g_calleeSeen.firstRefs, 2);
    EXPECT_EQ(text.pRefString->m_refCount, 1) << "the copies are released afterwards";
    EXPECT_EQ(made->m_pPrototype, nullptr) << "a native has no prototype for new";
}

TEST_F(JSFunctionsTest, NewOnABoundConstructorGetsTheBoundSelfAsOther)
{
    const RValue boundVec = Method(ObjectValue(bound_), Real(SCRIPT_VEC));
    QFObjectBase* made = NewTWSObject({boundVec, Real(4.0)});
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_calleeSeen.self, made);
    EXPECT_EQ(g_calleeSeen.other, bound_);
    EXPECT_EQ(made->m_pPrototype, QFTWS_GetStaticObject(SCRIPT_VEC));
}

TEST_F(JSFunctionsTest, NewOnAFunctionThatIsNoConstructorReportsAndStillConstructs)
{
    const std::string report = errors_.During([&] { NewTWSObject({Real(SCRIPT_PLAIN)}); });
    EXPECT_THAT(report, HasSubstr("target function for 'new' must be a constructor"));
    EXPECT_EQ(g_calleeSeen.calls, 0);

    QFObjectBase* made = nullptr;
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { made = NewTWSObject({Real(SCRIPT_PLAIN), Real(1.0)}); }));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(g_calleeSeen.calls, 1);
    EXPECT_EQ(g_calleeSeen.self, made);
    EXPECT_STREQ(made->m_class, "tws_Script_plain");
}

TEST_F(JSFunctionsTest, TheDirectNewMakesWhatTheBuiltInTableMakes)
{
    const int index = the_numb;
    InitJavaScriptFunctions();
    ASSERT_EQ(the_functions[index].f_routine, &F_JSNewTWSObject);
    // Compiled code's call: the constructor and its arguments as pointers.
    auto direct = [&](std::vector<RValue> args, int at) {
        std::vector<QFRValue*> pointers;
        for (RValue& arg : args) pointers.push_back(static_cast<QFRValue*>(&arg));
        QFRValue result(5.0);
        QFTWS_NewTWSObject(Self(), Other(), result, at, int(pointers.size()), pointers.data());
        if (result.Kind() == VALUE_OBJECT) AddGlobalObject(result.pObj);
        return result;
    };
    const RValue vec = Method(Undefined(), Real(SCRIPT_VEC));
    struct Case {
        const char* name;
        RValue constructor;       // goes direct only as a compiled constructor's method
    };
    const Case cases[] = {{"a compiled constructor's method", vec}, {"a script id, through the table", Real(SCRIPT_VEC)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_QFCConstructorCalledFromNew = 5;
        const QFRValue made = direct({c.constructor, Real(1.0), Real(2.0)}, index);
        ASSERT_EQ(made.Kind(), uint32_t(VALUE_OBJECT));
        QFObjectBase* obj = made.pObj;
        QFObjectBase* byTable = NewTWSObject({c.constructor, Real(1.0), Real(2.0)});
        ASSERT_NE(byTable, nullptr);
        EXPECT_EQ(g_QFCConstructorCalledFromNew, 5);
        EXPECT_EQ(g_calleeSeen.self, byTable);
        EXPECT_EQ(obj->m_pPrototype, byTable->m_pPrototype);
        EXPECT_STREQ(obj->m_class, byTable->m_class);
        EXPECT_EQ(obj->m_pPrototype, QFTWS_GetStaticObject(SCRIPT_VEC));
        EXPECT_EQ(obj->FindValue("x")->asReal(), 1.0);
        EXPECT_EQ(obj->FindValue("y")->asReal(), 2.0);
        EXPECT_EQ(obj->m_qfvarsMap->m_numUsed, byTable->m_qfvarsMap->m_numUsed);
    }
    const int calls = g_calleeSeen.calls;
    const QFRValue one = direct({vec, Real(3.0)}, index);
    EXPECT_EQ(g_calleeSeen.calls, calls + 1);
    EXPECT_EQ(g_calleeSeen.counter, 1) << "the constructor runs as new runs it";
    EXPECT_EQ(g_calleeSeen.other, self_);
    EXPECT_EQ(g_calleeSeen.owner, one.pObj) << "the new struct owns what the constructor stores";
    EXPECT_EQ(g_calleeSeen.argc, 1);

    // A function that is no constructor reports through the table, as there.
    const std::string report = errors_.During([&] { direct({Method(Undefined(), Real(SCRIPT_PLAIN))}, index); });
    EXPECT_THAT(report, HasSubstr("target function for 'new' must be a constructor"));
    // A replaced built-in is called, with the arguments as the table gives them.
    the_functions[index].f_routine = Recorder;
    const QFRValue replaced = direct({vec, Real(3.0)}, index);
    EXPECT_EQ(replaced.Kind(), uint32_t(VALUE_REAL));
    EXPECT_EQ(replaced.val, 42.0);
    EXPECT_EQ(g_calleeSeen.argc, 2);
}

TEST_F(JSFunctionsTest, NewOnWhatIsNoFunctionReports)
{
    const struct {
        const char* name;
        RValue constructor;
    } cases[] = {
        {"a number below the script ids", Real(3.0)},
        {"a script id without a script", Real(SCRIPT_ID_BASE + 50)},
        {"a struct", ObjectValue(self_)},
        {"an object value without object", ObjectValue(nullptr)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string report = errors_.During([&] { NewTWSObject({c.constructor}); });
        EXPECT_THAT(report, HasSubstr("Trying to construct something that isn't a function"));
    }

    // An unset constructor is a script ReferenceError; reported errors let it go on
    // to the report above.
    const std::string thrown = errors_.During([&] { NewTWSObject({Unset()}); });
    EXPECT_NE(thrown, "");
    EXPECT_EQ(ThrownMessage(), "Trying to find a constructor which does not exist");
    EXPECT_EQ(g_calleeSeen.calls, 0);
}

// ---------------------------------------------------------------- "@@new@@" and the construct hook

void RecordingConstructHook(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    See(self, other, argc, args);
    JS_StandardBuiltInObjectConstructor(result, self, other, 0, nullptr);
}

TEST_F(JSFunctionsTest, NewOnANativeConstructorCallsItsConstructHook)
{
    CScriptRef* function = NativeFunction(Recorder, 0, true);
    function->m_construct = RecordingConstructHook;
    RValue args[] = {ObjectValue(function), Real(8.0), Real(9.0)};
    QFRValue result;
    F_JSNew(result, Self(), Other(), 3, args);
    EXPECT_EQ(g_calleeSeen.self, function);
    EXPECT_EQ(g_calleeSeen.other, other_);
    EXPECT_EQ(g_calleeSeen.owner, function);
    ASSERT_EQ(g_calleeSeen.argc, 2);
    EXPECT_EQ(g_calleeSeen.args[0].val, 8.0);
    ASSERT_EQ(result.Kind(), uint32_t(VALUE_OBJECT));

    // The standard construct hook of a native constructor makes a standard struct.
    CScriptRef* standard = NativeFunction(Recorder, 0, true);
    RValue only[] = {ObjectValue(standard)};
    QFRValue made;
    F_JSNew(made, Self(), Other(), 1, only);
    ASSERT_EQ(made.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(made.pObj->m_pPrototype, g_pStandardObjectPrototype);
}

TEST_F(JSFunctionsTest, NewOnWhatCannotConstructReports)
{
    CScriptRef* noHook = NativeFunction(Recorder, 0, false);
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* report;
    } cases[] = {
        {"no argument", {}, "Trying to construct something which isn't an object"},
        {"a number", {Real(1.0)}, "Trying to construct something which isn't an object"},
        {"a struct", {ObjectValue(self_)}, "Trying to construct something that isn't a function"},
        {"an object value without object", {ObjectValue(nullptr)}, "Trying to construct something that isn't a function"},
        {"a function without construct hook", {ObjectValue(noHook)},
         "Trying to construct something that does not have a constructor"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<RValue> args = c.args;
        QFRValue result;
        EXPECT_THAT(errors_.During([&] { F_JSNew(result, Self(), Other(), int(args.size()), args.data()); }),
                    HasSubstr(c.report));
    }
    RValue unset[] = {Unset()};
    QFRValue result;
    EXPECT_NE(errors_.During([&] { F_JSNew(result, Self(), Other(), 1, unset); }), "");
    EXPECT_EQ(ThrownMessage(), "Trying to find a constructor which does not exist");
    EXPECT_EQ(g_calleeSeen.calls, 0);
}

TEST_F(JSFunctionsTest, ObjectConstructorTakesThePrototypeFromRawSlotZeroAndRunsTheScript)
{
    QFObjectBase* proto = NewStruct();
    CScriptRef* withProto = NativeFunction(Recorder);
    withProto->Add(0, proto, 0);
    CScriptRef* without = NativeFunction(Recorder);
    RValue plain = Method(Undefined(), Real(SCRIPT_PLAIN));
    RValue boundPlain = Method(ObjectValue(bound_), Real(SCRIPT_PLAIN));
    FunctionOf(plain)->Add(0, proto, 0);

    const struct {
        const char* name;
        QFObjectBase* function;
        QFObjectBase* prototype;
        bool runs;
        bool isBound;
    } cases[] = {
        {"native with raw slot 0", withProto, proto, false, false},
        {"native without raw slot 0", without, nullptr, false, false},
        {"script", plain.pObj, proto, true, false},
        {"bound script", boundPlain.pObj, nullptr, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        g_calleeSeen = CalleeSeen();
        RValue args[] = {Real(1.0)};
        QFRValue result;
        F_JSObjectConstructor(result, AsInstance(c.function), Other(), 1, args);
        ASSERT_EQ(result.Kind(), uint32_t(VALUE_OBJECT)) << "the script's own result is dropped";
        QFObjectBase* made = result.pObj;
        EXPECT_EQ(made->m_pPrototype, c.prototype);
        EXPECT_EQ(g_calleeSeen.calls, c.runs ? 1 : 0);
        if (c.runs) {
            EXPECT_EQ(g_calleeSeen.self, c.isBound ? bound_ : made);
            EXPECT_EQ(g_calleeSeen.other, c.isBound ? made : other_);
            EXPECT_EQ(g_calleeSeen.argc, 1);
        }
    }
}

// ---------------------------------------------------------------- instance test

TEST_F(JSFunctionsTest, InstanceTestWalksThePrototypeChain)
{
    QFObjectBase* grand = NewStruct();
    QFObjectBase* parent = NewStruct();
    QFObjectBase* child = NewStruct();
    parent->m_pPrototype = grand;
    child->m_pPrototype = parent;
    CScriptRef* ofGrand = NativeFunction(Recorder);
    ofGrand->Add(0, grand, 0);
    CScriptRef* ofChild = NativeFunction(Recorder);
    ofChild->Add(0, child, 0);
    CScriptRef* noSlot = NativeFunction(Recorder);
    CScriptRef* realSlot = NativeFunction(Recorder);
    realSlot->Add(0, 1.0, 0);

    const struct {
        const char* name;
        QFObjectBase* function;
        RValue value;
        int expected;
    } cases[] = {
        {"two steps up", ofGrand, ObjectValue(child), 1},
        {"the object itself does not count", ofChild, ObjectValue(child), 0},
        {"not on the chain", ofChild, ObjectValue(parent), 0},
        {"a number", ofGrand, Real(1.0), 0},
        {"an object value without object", ofGrand, ObjectValue(nullptr), 0},
        {"no raw slot 0", noSlot, ObjectValue(child), 2},
        {"raw slot 0 not an object", realSlot, ObjectValue(child), 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RValue value = c.value;
        EXPECT_EQ(HasInstance(c.function, &value), c.expected);
    }
}

TEST_F(JSFunctionsTest, InstanceOfReportsAndAnswers)
{
    QFObjectBase* proto = NewStruct();
    QFObjectBase* instance = NewStruct();
    instance->m_pPrototype = proto;
    AddGlobalObject(instance);
    CScriptRef* constructor = NativeFunction(Recorder);
    constructor->Add(0, proto, 0);
    CScriptRef* noSlot = NativeFunction(Recorder);
    CScriptRef* noHook = NativeFunction(Recorder);
    noHook->m_hasInstance = nullptr;

    enum Answer { FALSE, TRUE, REPORT };
    const struct {
        const char* name;
        RValue right;
        RValue left;
        Answer answer;
        const char* report;
    } cases[] = {
        {"an instance", ObjectValue(constructor), ObjectValue(instance), TRUE, ""},
        {"a struct of another prototype", ObjectValue(constructor), ObjectValue(self_), FALSE, ""},
        {"a number on the left", ObjectValue(constructor), Real(2.0), FALSE, ""},
        {"an object value without object on the right", ObjectValue(nullptr), ObjectValue(instance), FALSE, ""},
        {"a number on the right", Real(1.0), ObjectValue(instance), REPORT,
         "Trying to look for instances of something which isn't an object"},
        {"a struct on the right", ObjectValue(self_), ObjectValue(instance), REPORT,
         "Trying to find instances of something which isn't a function (2)"},
        {"a function without instance test", ObjectValue(noHook), ObjectValue(instance), REPORT,
         "Trying to find instances of something which isn't a function (1)"},
        {"a function without raw slot 0", ObjectValue(noSlot), ObjectValue(instance), REPORT,
         "Left-hand side of instanceof is not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RValue args[] = {c.right, c.left};
        QFRValue result = OwnedText("overwritten");
        const std::string report = errors_.During([&] { F_JSInstanceOf(result, Self(), Other(), 2, args); });
        if (c.answer == REPORT) {
            EXPECT_THAT(report, HasSubstr(c.report));
            continue;
        }
        EXPECT_EQ(report, "");
        ASSERT_EQ(result.Kind(), uint32_t(VALUE_BOOL));
        EXPECT_EQ(result.asBool(), c.answer == TRUE);
    }

    const struct {
        RValue right;
        RValue left;
        const char* message;
    } missing[] = {
        {ObjectValue(constructor), Unset(), "lhs of instanceof does not exist"},
        {Unset(), ObjectValue(instance), "rhs of instanceof does not exist"},
        {Unset(), Unset(), "lhs of instanceof does not exist"},
    };
    for (const auto& c : missing) {
        SCOPED_TRACE(c.message);
        RValue args[] = {c.right, c.left};
        QFRValue result;
        EXPECT_NE(errors_.During([&] { F_JSInstanceOf(result, Self(), Other(), 2, args); }), "");
        EXPECT_EQ(ThrownMessage(), c.message);
        FREE_RValue(&g_exceptionVar);
    }
}

TEST_F(JSFunctionsTest, InstanceOfAStructMadeByNewAgainstItsConstructor)
{
    QFObjectBase* made = NewTWSObject({Real(SCRIPT_VEC), Real(1.0), Real(2.0)});
    ASSERT_NE(made, nullptr);
    const RValue* vec = g_pGlobal->FindValue("Vec");
    ASSERT_NE(vec, nullptr);

    // A method value made by the method built-in carries no instance test.
    RValue byMethod[] = {*vec, ObjectValue(made)};
    QFRValue result;
    EXPECT_THAT(errors_.During([&] { F_JSInstanceOf(result, Self(), Other(), 2, byMethod); }),
                HasSubstr("Trying to find instances of something which isn't a function (1)"));

    // A function object whose raw slot 0 holds the constructor's static struct.
    CScriptRef* constructor = NativeFunction(Recorder);
    constructor->Add(0, QFTWS_GetStaticObject(SCRIPT_VEC), 0);
    RValue byFunction[] = {ObjectValue(constructor), ObjectValue(made)};
    F_JSInstanceOf(result, Self(), Other(), 2, byFunction);
    EXPECT_TRUE(result.asBool());
    RValue plainStruct[] = {ObjectValue(constructor), ObjectValue(self_)};
    F_JSInstanceOf(result, Self(), Other(), 2, plainStruct);
    EXPECT_FALSE(result.asBool());
}

// ---------------------------------------------------------------- typeof, delete, self and friends

TEST_F(JSFunctionsTest, TypeofNamesEveryKind)
{
    CScriptRef* function = NativeFunction(Recorder);
    QFRValue text = OwnedText("x");
    const struct {
        const char* name;
        RValue value;
        const char* type;
    } cases[] = {
        {"real", Real(1.5), "number"},
        {"int32", Int32(3), "number"},
        {"int64", Int64(4), "number"},
        {"reference", OfKind(VALUE_REF), "number"},
        {"string", text, "string"},
        {"undefined", Undefined(), "undefined"},
        {"unset", Unset(), "undefined"},
        {"function", ObjectValue(function), "function"},
        {"struct", ObjectValue(self_), "object"},
        {"object value without object", ObjectValue(nullptr), "object"},
        {"null", OfKind(VALUE_NULL), "object"},
        {"bool", Bool(true), "boolean"},
        {"array", OfKind(VALUE_ARRAY), "[[unknown]]"},
        {"pointer", OfKind(VALUE_PTR), "[[unknown]]"},
        {"vec3", OfKind(VALUE_VEC3), "[[unknown]]"},
        {"accessor", OfKind(VALUE_ACCESSOR), "[[unknown]]"},
        {"iterator", OfKind(VALUE_ITERATOR), "[[unknown]]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RValue arg = c.value;
        QFRValue result = OwnedText("old");
        F_JSTypeof(result, Self(), Other(), 1, &arg);
        EXPECT_EQ(ResultText(result), c.type);
    }
}

TEST_F(JSFunctionsTest, DeleteReleasesTheArgumentItself)
{
    QFRValue text = OwnedText("held");
    QFRValue keep = text;
    ASSERT_EQ(keep.pRefString->m_refCount, 2);
    QFRValue result(1.0);
    F_JSDelete(result, Self(), Other(), 1, &text);
    EXPECT_EQ(text.Kind(), uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(keep.pRefString->m_refCount, 1);
    EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));
}

TEST_F(JSFunctionsTest, SelfOtherGlobalAndNullValues)
{
    QFObjectBase* const savedHead = g_pScopeHead;
    QFObjectBase* head = NewStruct();
    g_pScopeHead = head;
    const struct {
        const char* name;
        JSBuiltin builtin;
        uint32_t kind;
        QFObjectBase* object;
    } cases[] = {
        {"@@This@@", F_JSThis, VALUE_OBJECT, self_},
        {"@@Other@@", F_JSOther, VALUE_OBJECT, other_},
        {"@@Global@@", F_JSGlobal, VALUE_OBJECT, g_pGlobal},
        {"@@GlobalScope@@", F_JSGlobalScope, VALUE_OBJECT, head},
        {"@@NullObject@@", F_JSNullObject, VALUE_OBJECT, nullptr},
        {"@@Null@@", F_JSNull, VALUE_NULL, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFRValue result = OwnedText("old");
        c.builtin(result, Self(), Other(), 0, nullptr);
        EXPECT_EQ(result.Kind(), c.kind);
        if (c.kind == VALUE_OBJECT) {
            EXPECT_EQ(result.pObj, c.object);
        }
    }
    g_pScopeHead = savedHead;
}

TEST_F(JSFunctionsTest, PrintWritesAndErrorReportsTheArgumentsText)
{
    errors_.Take();
    RValue number = Real(3.0);
    QFRValue result;
    F_JSPrint(result, Self(), Other(), 1, &number);
    QFRValue text = OwnedText("50% done %s");
    F_JSPrint(result, Self(), Other(), 1, &text);
    EXPECT_EQ(errors_.Take(), "350% done %s");

    EXPECT_THAT(errors_.During([&] { F_JSError(result, Self(), Other(), 1, &text); }), HasSubstr("50% done %s"));
}

// ---------------------------------------------------------------- the table of internal built-ins

TEST_F(JSFunctionsTest, InternalBuiltinsAreRegisteredInOrder)
{
    const struct {
        const char* name;
        int argnumb;
        TRoutine routine;
    } expected[] = {
        {"@@NewTWSObject@@", 0, F_JSNewTWSObject},
        {"@@NewTWSArray@@", 0, F_NewTWSArray},
        {"@@This@@", 0, F_JSThis},
        {"@@Global@@", 0, F_JSGlobal},
        {"@@try_hook@@", 2, F_JSTryHook},
        {"@@try_unhook@@", 0, F_JSTryUnHook},
        {"@@throw@@", 1, F_JSThrow},
        {"@@finish_catch@@", 0, F_JSFinishCatch},
        {"@@finish_finally@@", 0, F_JSFinishFinally},
        {"$PRINT", 1, F_JSPrint},
        {"$FAIL", 1, F_JSError},
        {"$ERROR", 1, F_JSError},
        {"ERROR", 1, F_JSError},
        {"testFailed", 1, F_JSError},
        {"@@typeof@@", 1, F_JSTypeof},
        {"@@new@@", 1, F_JSNew},
        {"@@delete@@", 1, F_JSDelete},
        {"exception_unhandled_handler", 1, F_ExceptionUnhandledHandler},
        {"@@instanceof@@", 2, F_JSInstanceOf},
        {"@@Null@@", 0, F_JSNull},
        {"@@NullObject@@", 0, F_JSNullObject},
        {"@@Other@@", 0, F_JSOther},
        {"@@GetInstance@@", 1, F_JSGetInstance},
        {"@@GlobalScope@@", 0, F_JSGlobalScope},
        {"@@NewObject@@", 0, F_JSNewObject},
        {"@@NewProperty@@", 0, F_JSNewProperty},
        {"@@CopyStatic@@", 1, F_CopyStatic},
        {"@@SetStatic@@", 1, F_SetStatic},
    };
    const int first = the_numb;
    InitJavaScriptFunctions();
    ASSERT_EQ(the_numb - first, int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        SCOPED_TRACE(expected[i].name);
        const RFunction& entry = the_functions[first + i];
        EXPECT_STREQ(entry.f_name, expected[i].name);
        EXPECT_EQ(entry.f_argnumb, expected[i].argnumb);
        EXPECT_EQ(entry.f_routine, expected[i].routine);
        int id = -1;
        EXPECT_TRUE(Code_Function_Find(expected[i].name, &id));
        EXPECT_EQ(id, first + i);
    }
}

// ---------------------------------------------------------------- instances

class JSInstanceLookupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        Object_Init();
        for (int i = 0; i < 2; ++i) ASSERT_EQ(Object_Add(), i);
        room_.emplace();
        first_ = room_->Place(0, 100001, 0.0f, INSTFLAG_CREATED);
        second_ = room_->Place(0, 100002, 0.0f, INSTFLAG_CREATED);
        alone_ = room_->Place(1, 100003, 0.0f, INSTFLAG_CREATED);
        plain_ = NewStruct();
        AddGlobalObject(plain_);
    }

    void TearDown() override
    {
        room_.reset();
        FINALIZE_Object_Main();
        FreeEveryObject();
    }

    ErrorCapture errors_;
    std::optional<TestRoom> room_;
    CInstance* first_ = nullptr;
    CInstance* second_ = nullptr;
    CInstance* alone_ = nullptr;
    QFObjectBase* plain_ = nullptr;
};

TEST_F(JSInstanceLookupTest, GetObjectGivesTheFirstInstanceOfATarget)
{
    const struct {
        const char* name;
        int target;
        CInstance* expected;
    } cases[] = {
        {"self", -1, alone_},
        {"other", -2, first_},
        {"noone", -4, nullptr},
        {"an instance id", 100002, second_},
        {"an unknown instance id", 100099, nullptr},
        {"an object with one instance", 1, alone_},
        {"an object with two: the last first", 0, second_},
        {"an unknown object", 7, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(QFTWS_GetObject(alone_, first_, c.target), c.expected);

        RValue arg = Real(c.target);
        QFRValue result = OwnedText("old");
        F_JSGetInstance(result, alone_, first_, 1, &arg);
        if (c.expected == nullptr) {
            EXPECT_EQ(result.Kind(), uint32_t(VALUE_NULL));
        } else {
            ASSERT_EQ(result.Kind(), uint32_t(VALUE_OBJECT));
            EXPECT_EQ(result.pObj, c.expected);
        }
    }
}

TEST_F(JSInstanceLookupTest, GetIDOfInstancesOnly)
{
    EXPECT_EQ(QFTWS_GetID(second_), 100002);
    for (CInstance* notInstance : {AsInstance(plain_), static_cast<CInstance*>(nullptr)}) {
        EXPECT_THAT(errors_.During([&] { QFTWS_GetID(notInstance); }), HasSubstr("unable to get ID of a non-instance"));
        int id = 0;
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { id = QFTWS_GetID(notInstance); }));
        EXPECT_EQ(id, -1);
    }
}

// ---------------------------------------------------------------- bytecode scripts and statics

// Scripts whose code entries carry (empty) bytecode, as a game without compiled code
// has them, with an interpreter run of the child script's code under way.
class JSBytecodeTest : public ::testing::Test {
protected:
    enum : uint32_t { CODE_PARENT = 5, CODE_CHILD = 6 };

    void SetUp() override
    {
        MakeGlobalRoot();
        g_fQFC = false;
        g_fCompiledToVM = true;
        g_nQFCode = 0;
        wad_ = std::make_unique<WadScope>(chunk_.image);
        ASSERT_TRUE(Script_Load(chunk_.image.At(chunk_.at), chunk_.length, chunk_.image.Data(), chunk_.image.Size()));
        ASSERT_TRUE(Script_Prepare());
        parent_ = Script_Data(0);
        child_ = Script_Data(1);
        ASSERT_NE(parent_->s_code, nullptr);
        ASSERT_NE(child_->s_code, nullptr);
        child_->s_code->i_pName = "Child";
        self_ = NewStruct();
        AddGlobalObject(self_);
        exec_ = VMExec{};
        exec_.pCCode = child_->s_code;
        ResetCallState();
    }

    void TearDown() override
    {
        g_pCurrentExec = nullptr;
        ResetCallState();
        Script_Free();
        FINALIZE_Script_Exception();
        FreeEveryObject();
        wad_.reset();
    }

    // The live locals objects.
    static std::set<QFObjectBase*> Locals()
    {
        std::set<QFObjectBase*> found;
        for (int32_t i = 0; i < g_slotObjects.m_capacity; ++i) {
            QFObjectBase* obj = g_slotObjects.m_slots[i];
            if (obj != nullptr && obj->m_class != nullptr && std::string(obj->m_class) == "Locals") found.insert(obj);
        }
        return found;
    }

    void Run(CScript* script)
    {
        exec_.pCCode = script->s_code;
        g_pCurrentExec = &exec_;
    }

    ErrorCapture errors_;
    CodeStateScope state_;
    ScriptChunk chunk_{{{"tws_Script_Parent", CODE_PARENT | CONSTRUCTOR}, {"tws_Script_Child", CODE_CHILD | CONSTRUCTOR}}};
    std::unique_ptr<WadScope> wad_;
    CScript* parent_ = nullptr;
    CScript* child_ = nullptr;
    QFObjectBase* self_ = nullptr;
    VMExec exec_{};
};

TEST_F(JSBytecodeTest, ACallPreparesLocalsAndFreesThemUnlessKept)
{
    QFObjectBase* scope = NewStruct();
    AddGlobalObject(scope);
    const struct {
        const char* name;
        int locals;
        uint32_t flags;
        bool kept;
    } cases[] = {
        {"no locals", 0, 0, false},
        {"locals freed after the call", 3, 0, false},
        {"locals the code keeps", 3, CODE_FLAG_KEEP_LOCALS, true},
        {"locals an arguments object may reach", 3, 0x1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFRValue method;
        RValue args[2] = {Undefined(), Real(SCRIPT_ID_BASE + 1)};
        F_Method(method, nullptr, nullptr, 2, args);
        CScriptRef* ref = FunctionOf(method);
        ref->Add("length", 3, 0);
        ref->m_tag = ObjectValue(scope);
        DeterminePotentialRoot(ref, scope);
        child_->s_code->i_locals = c.locals;
        child_->s_code->i_flags = c.flags;

        const std::set<QFObjectBase*> before = Locals();
        RValue argument = Real(1.0);
        QFRValue result(5.0);
        EXPECT_EQ(Call_ScriptRef_Direct(AsInstance(self_), AsInstance(self_), &result, ref, 1, &argument), 0);
        EXPECT_EQ(result.asReal(), 5.0) << "no code runs: the result stays";
        std::vector<QFObjectBase*> made;
        for (QFObjectBase* locals : Locals())
            if (before.count(locals) == 0) made.push_back(locals);
        ASSERT_EQ(made.size(), c.kept ? 1u : 0u);
        if (c.kept) {
            EXPECT_EQ(made[0]->m_pPrevObject, scope) << "the function's first value is the scope link";
            EXPECT_GE(made[0]->m_nvars, 3u);
        }
    }
}

// A "length" no code entry could declare pads nothing: padding to it would allocate
// that many values for a call of one argument.
TEST_F(JSBytecodeTest, ALengthBeyondAnyDeclaredCountDoesNotPadTheCall)
{
    for (const double length : {1e6, 1e12, 3e9}) {
        SCOPED_TRACE(length);
        QFRValue method;
        RValue args[2] = {Undefined(), Real(SCRIPT_ID_BASE + 1)};
        F_Method(method, nullptr, nullptr, 2, args);
        CScriptRef* ref = FunctionOf(method);
        ref->Add("length", length, 0);
        child_->s_code->i_locals = 0;
        child_->s_code->i_flags = 0x1;            // asks for an arguments object
        RValue argument = Real(1.0);
        QFRValue result(5.0);
        EXPECT_EQ(Call_ScriptRef_Direct(AsInstance(self_), AsInstance(self_), &result, ref, 1, &argument), 0);
    }
}

// A method made before its script's code has run gets the statics the code will use:
// one struct, named after the script, kept by both.
TEST_F(JSBytecodeTest, AMethodBeforeTheCodeRunsSharesItsNamedStatics)
{
    QFRValue method;
    RValue args[2] = {Undefined(), Real(SCRIPT_ID_BASE + 1)};
    F_Method(method, nullptr, nullptr, 2, args);
    QFObjectBase* statics = FunctionOf(method)->m_pStaticObject;
    ASSERT_NE(statics, nullptr);
    EXPECT_EQ(child_->s_pStaticObject, statics);
    EXPECT_EQ(child_->s_code->m_pStaticObject, statics);
    EXPECT_STREQ(statics->m_class, "tws_Script_Child");
    Run(child_);
    RValue result = Real(0);
    F_SetStatic(result, AsInstance(self_), nullptr, 0, nullptr);
    EXPECT_EQ(self_->m_pPrototype, statics) << "the running code uses the same statics";
}

TEST_F(JSBytecodeTest, SetStaticLinksSelfToTheRunningCodesStatics)
{
    QFObjectBase* earlier = NewStruct();
    self_->m_pPrototype = earlier;
    RValue result = Real(3.0);
    F_SetStatic(result, AsInstance(self_), nullptr, 0, nullptr);
    EXPECT_EQ(self_->m_pPrototype, earlier) << "no code runs";

    Run(child_);
    F_SetStatic(result, AsInstance(self_), nullptr, 0, nullptr);
    QFObjectBase* statics = child_->s_code->m_pStaticObject;
    ASSERT_NE(statics, nullptr);
    EXPECT_EQ(child_->s_pStaticObject, statics);
    EXPECT_EQ(self_->m_pPrototype, statics);
    EXPECT_STREQ(statics->m_class, "Child");
    EXPECT_EQ(result.val, 3.0) << "the result is left alone";

    QFObjectBase* another = NewStruct();
    F_SetStatic(result, AsInstance(another), nullptr, 0, nullptr);
    EXPECT_EQ(another->m_pPrototype, statics);

    // A script whose statics exist already (its methods were made with them) shares
    // them with its code.
    QFObjectBase* parentStatics = QFTWS_GetStaticObject(SCRIPT_ID_BASE + 0);
    ASSERT_NE(parentStatics, nullptr);
    Run(parent_);
    F_SetStatic(result, AsInstance(another), nullptr, 0, nullptr);
    EXPECT_EQ(parent_->s_code->m_pStaticObject, parentStatics);
    EXPECT_EQ(parent_->s_pStaticObject, parentStatics);
    EXPECT_EQ(another->m_pPrototype, parentStatics);
}

TEST_F(JSBytecodeTest, CopyStaticChainsTheStaticsOfAParentScript)
{
    Run(parent_);
    RValue unused = Undefined();
    F_SetStatic(unused, AsInstance(self_), nullptr, 0, nullptr);
    QFObjectBase* parentStatics = parent_->s_code->m_pStaticObject;
    ASSERT_NE(parentStatics, nullptr);

    Run(child_);
    const struct {
        const char* name;
        RValue argument;
        bool linked;
    } cases[] = {
        {"a script id", Real(SCRIPT_ID_BASE + 0), true},
        {"a script index", Real(0), true},
        {"no such script", Real(SCRIPT_ID_BASE + 40), false},
        {"the running script itself", Real(SCRIPT_ID_BASE + 1), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (child_->s_code->m_pStaticObject != nullptr) child_->s_code->m_pStaticObject->m_pPrototype = nullptr;
        RValue arg = c.argument;
        F_CopyStatic(unused, AsInstance(self_), nullptr, 1, &arg);
        QFObjectBase* statics = child_->s_code->m_pStaticObject;
        ASSERT_NE(statics, nullptr) << "the running code gets its statics in any case";
        EXPECT_EQ(statics->m_pPrototype, c.linked ? parentStatics : nullptr);
    }
}

// A constructor's method value is made before its code first runs: the statics that
// method hands out, the prototype its structs get and a child's chain are one struct.
TEST_F(JSBytecodeTest, AMethodsStaticsAreTheOnesItsCodeRunsWith)
{
    RValue args[2] = {Undefined(), Real(SCRIPT_ID_BASE + 0)};
    QFRValue parentMethod;
    F_Method(parentMethod, nullptr, nullptr, 2, args);
    QFObjectBase* handedOut = FunctionOf(parentMethod)->m_pStaticObject;
    ASSERT_NE(handedOut, nullptr);
    ASSERT_EQ(parent_->s_code->m_pStaticObject, handedOut) << "kept by the code before it first runs";

    Run(child_);
    RValue unused = Undefined();
    RValue parentId = Real(SCRIPT_ID_BASE + 0);
    F_CopyStatic(unused, AsInstance(self_), nullptr, 1, &parentId);
    EXPECT_EQ(child_->s_code->m_pStaticObject->m_pPrototype, handedOut)
        << "the first child chains to the statics its parent will run with";

    Run(parent_);
    QFObjectBase* made = NewStruct();
    F_SetStatic(unused, AsInstance(made), nullptr, 0, nullptr);
    EXPECT_EQ(parent_->s_code->m_pStaticObject, handedOut);
    EXPECT_EQ(made->m_pPrototype, handedOut);
    EXPECT_EQ(QFTWS_GetStaticObject(SCRIPT_ID_BASE + 0), handedOut) << "static_get of the id agrees";
}

TEST_F(JSBytecodeTest, CompiledCopyStaticLinksBothAndRefusesACycle)
{
    QFObjectBase* statics = NewStruct();
    QFObjectBase* parent = NewStruct();
    QFTWS_CopyStatic(AsInstance(self_), statics, parent);
    EXPECT_EQ(statics->m_pPrototype, parent);
    EXPECT_EQ(self_->m_pPrototype, statics);

    // A parent whose chain leads back to the statics would make every lookup loop.
    QFTWS_CopyStatic(AsInstance(self_), parent, statics);
    EXPECT_EQ(parent->m_pPrototype, nullptr);
    QFTWS_CopyStatic(AsInstance(self_), statics, statics);
    EXPECT_EQ(statics->m_pPrototype, parent);
    EXPECT_EQ(self_->m_pPrototype, statics);
}

// ---------------------------------------------------------------- shape-guarded constructor writes

// A constructor's shape-guarded writes must leave every struct exactly as the same
// writes made one name at a time do (names, their order, values, the element layout,
// the values' references and the collector's barrier), whether the site takes the
// shape it learnt or falls back to the names.
constexpr size_t kCtorFields = 4;

class ShapedConstructorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        for (size_t i = 0; i < std::size(slots_); ++i)
            slots_[i] = Code_Variable_FindAlloc_Slot_From_Name(nullptr, ("ctor_field_" + std::to_string(i)).c_str());
        text_ = Text("field text");
    }
    void TearDown() override
    {
        FREE_RValue(&text_);
        FreeEveryObject();
    }

    // A rooted struct as "@@NewTWSObject@@" makes one for a constructor whose last
    // struct held values variables: on the constructor's root with that many own slots
    // (none reserved for its first struct).
    QFObjectBase* Made(const StructShape* root, int values, int gen = 0)
    {
        QFObjectBase* obj = NewStruct(gen);
        AddGlobalObject(obj);
        if (values > 0) obj->ReserveVars(8, values, root);
        return obj;
    }

    // The same writes one name at a time, as a constructor writes its own fields.
    void ByName(QFObjectBase* obj, const int (&slots)[kCtorFields], const QFRValue* const (&values)[kCtorFields])
    {
        for (size_t k = 0; k < kCtorFields; ++k) {
            QFRValue& field = *static_cast<QFRValue*>(obj->InternalGetQFVar(slots[k]));
            if (!KIND_NEEDS_REF(values[k]->kind)) {
                field = *values[k];
                continue;
            }
            ContextOwner owner(obj);
            field = *values[k];
        }
    }

    // What a game can see of a struct's variables, in walk order (the order
    // variable_struct_get_names and json_stringify list them), and its map's layout.
    static std::vector<std::tuple<int, uint32_t, uint64_t>> Walk(const QFObjectBase* obj)
    {
        std::vector<std::tuple<int, uint32_t, uint64_t>> seen;
        obj->m_qfvarsMap->ForEach([&](int slot, RValue* v) { seen.emplace_back(slot, v->kind, v->v64); });
        return seen;
    }
    void ExpectSame(const QFObjectBase* site, const QFObjectBase* names)
    {
        ASSERT_NE(site->m_qfvarsMap, nullptr);
        ASSERT_NE(names->m_qfvarsMap, nullptr);
        EXPECT_EQ(Walk(site), Walk(names));
        EXPECT_EQ(site->m_qfvarsMap->m_shape, names->m_qfvarsMap->m_shape);
        EXPECT_EQ(site->m_qfvarsMap->m_curSize, names->m_qfvarsMap->m_curSize);
        EXPECT_EQ(site->m_qfvarsMap->m_valuesTaken, names->m_qfvarsMap->m_valuesTaken);
        EXPECT_EQ(site->m_qfvarsMap->ValuesInPlace(), names->m_qfvarsMap->ValuesInPlace());
        for (int slot : slots_) {
            const RValue* a = site->InternalReadQFVar(slot);
            const RValue* b = names->InternalReadQFVar(slot);
            ASSERT_EQ(a == nullptr, b == nullptr);
            if (a != nullptr) {
                EXPECT_EQ(a->v64, b->v64);
            }
        }
    }

    int slots_[kCtorFields + 2] = {};   // two more: another name, and one written before the site
    RValue text_;
};

TEST_F(ShapedConstructorTest, EveryStructHoldsWhatNameByNameWritesGiveIt)
{
    const StructShape* root = StructShape::RootFor(&slots_);
    const StructShape* otherRoot = StructShape::RootFor(&text_);
    const int fields[kCtorFields] = {slots_[0], slots_[1], slots_[2], slots_[3]};
    const int renamed[kCtorFields] = {slots_[0], slots_[1], slots_[kCtorFields], slots_[3]};
    struct Case {
        const char* name;
        const StructShape* root;
        int values;               // own value slots; 0 for a constructor's first struct
        bool earlierName;         // a name written before the site's
        bool otherNames = false;  // the site given other names (a game loaded again)
    };
    // In this order: the site learns on the second, takes its shape from the third on,
    // and keeps it over the structs it cannot take so.
    const Case cases[] = {
        {"a constructor's first struct", root, 0, false},
        {"its second, which lays the shapes down", root, kCtorFields, false},
        {"a later one, on the shape learnt", root, kCtorFields, false},
        {"more own slots than names", root, kCtorFields + 2, false},
        {"fewer own slots than names", root, kCtorFields - 1, false},
        {"a name already written", root, kCtorFields + 1, true},
        {"another constructor's root", otherRoot, kCtorFields, false},
        {"the first root again", root, kCtorFields, false},
        {"the same root under other names", root, kCtorFields, false, true},
        {"the first names again", root, kCtorFields, false},
    };
    ShapedConstructorSite<kCtorFields> site;
    for (int i = 0; i < 2; ++i) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (i == 0 ? "" : ", a second round"));
            const QFRValue number(2.5 + i);
            const QFRValue text(static_cast<const QFRValue&>(text_));
            const QFRValue flag(true);
            const QFRValue held(NewStruct());
            const QFRValue* values[kCtorFields] = {&number, &text, &held, &flag};
            QFObjectBase* bySite = Made(c.root, c.values);
            QFObjectBase* byName = Made(c.root, c.values);
            if (c.earlierName) {
                bySite->Add(slots_[kCtorFields + 1], 1.0, 0);
                byName->Add(slots_[kCtorFields + 1], 1.0, 0);
            }
            const int refs = text_.pRefString->m_refCount;
            const int (&names)[kCtorFields] = c.otherNames ? renamed : fields;
            ByName(byName, names, values);
            site.Write(reinterpret_cast<CInstance*>(bySite), names, values);
            ExpectSame(bySite, byName);
            EXPECT_EQ(text_.pRefString->m_refCount, refs + 2) << "each struct holds the text once";
        }
    }
    // Everything is rooted: a collection keeps every value, and the heap check reads
    // every map.
    DoFullGC();
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(ShapedConstructorTest, APooledStructStartsOnTheConstructorsShapeWhateverMapItKept)
{
    // The collector gives a struct back to the pool with its map emptied where the map's
    // values wait for the main thread, and small maps of their own are kept anyway: the
    // struct's next life must still start on its new constructor's root, or each of that
    // constructor's writes looks its name up again.
    const StructShape* root = StructShape::RootFor(&slots_);
    const StructShape* otherRoot = StructShape::RootFor(&text_);
    const int fields[kCtorFields] = {slots_[0], slots_[1], slots_[2], slots_[3]};
    ShapedConstructorSite<kCtorFields> site;
    const QFRValue number(4.5), flag(true);
    const QFRValue* values[kCtorFields] = {&number, &flag, &number, &flag};
    for (int values0 : {0, int(kCtorFields)}) site.Write(reinterpret_cast<CInstance*>(Made(root, values0)), fields, values);
    QFObjectBase* reference = Made(root, kCtorFields);
    ByName(reference, fields, values);
    struct Case {
        const char* name;
        const StructShape* lastRoot;   // the last life's constructor; null for a map of its own
        int lastValues;
    };
    const Case cases[] = {
        {"kept on another constructor's shapes", otherRoot, int(kCtorFields) + 2},
        {"kept on them with fewer own slots", otherRoot, int(kCtorFields) - 1},
        {"kept on the same constructor's", root, int(kCtorFields)},
        {"a small map of its own", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFObjectBase* obj = NewStruct();
        AddGlobalObject(obj);
        obj->ReserveVars(8, c.lastValues, c.lastRoot);
        ByName(obj, fields, values);
        obj->m_qfvarsMap->Clear();   // as the collector leaves it for the pool
        obj->ReserveVars(8, kCtorFields, root);
        site.Write(reinterpret_cast<CInstance*>(obj), fields, values);
        ExpectSame(obj, reference);
        EXPECT_TRUE(obj->m_qfvarsMap->OwnsValue(obj->InternalReadQFVar(slots_[0])));
    }
    DoFullGC();
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(ShapedConstructorTest, NewArraysMadeInPlaceAreWhatALiteralCopiedInLeaves)
{
    // `name = []` written by the site makes the array in its member: the struct must hold
    // what the literal's value copied in and dropped leaves (a new array per struct, its
    // reference count and array owner), on every path, and an older struct's barrier must
    // keep the young arrays alive.
    const StructShape* root = StructShape::RootFor(&kCtorFields);
    const int fields[kCtorFields] = {slots_[0], slots_[1], slots_[2], slots_[3]};
    constexpr uint32_t kArrays = (1u << 1) | (1u << 2);
    const bool savedCopyOnWrite = g_fCopyOnWriteEnabled;
    const int64_t savedOwner = g_CurrentArrayOwner;
    struct Case {
        bool copyOnWrite;
        int64_t runningOwner;
    };
    for (const Case& c : {Case{true, 0}, Case{true, 77}, Case{false, 0}, Case{false, 77}}) {
        g_fCopyOnWriteEnabled = c.copyOnWrite;
        g_CurrentArrayOwner = c.runningOwner;
        ShapedConstructorSite<kCtorFields> site;
        const char* paths[] = {"a constructor's first struct", "its second, which lays the shapes down",
                               "a later one, on the shape learnt", "fewer own slots than names"};
        const int values[] = {0, int(kCtorFields), int(kCtorFields), int(kCtorFields) - 1};
        for (size_t i = 0; i < std::size(paths); ++i) {
            SCOPED_TRACE(std::string(paths[i]) + (c.copyOnWrite ? ", copy on write" : "") +
                         (c.runningOwner != 0 ? ", an array owner running" : ""));
            const QFRValue number(3.5), flag(true);
            QFObjectBase* bySite = Made(root, values[i], 3);
            QFObjectBase* byName = Made(root, values[i], 3);
            {
                QFRValue first, second;
                QFTWS_CreateConstantArray(first, reinterpret_cast<CInstance*>(byName), 0);
                QFTWS_CreateConstantArray(second, reinterpret_cast<CInstance*>(byName), 0);
                const QFRValue* literals[kCtorFields] = {&number, &first, &second, &flag};
                ByName(byName, fields, literals);
            }
            const QFRValue* written[kCtorFields] = {&number, nullptr, nullptr, &flag};
            site.Write(reinterpret_cast<CInstance*>(bySite), fields, written, kArrays);
            const RValue* arrays[2] = {bySite->InternalReadQFVar(slots_[1]), bySite->InternalReadQFVar(slots_[2])};
            for (int k : {1, 2}) {
                const RValue* made = bySite->InternalReadQFVar(slots_[k]);
                const RValue* literal = byName->InternalReadQFVar(slots_[k]);
                ASSERT_NE(made, nullptr);
                ASSERT_EQ(made->kind, uint32_t(VALUE_ARRAY));
                EXPECT_EQ(made->pArray->length, 0);
                EXPECT_EQ(made->pArray->m_refCount, literal->pArray->m_refCount);
                EXPECT_EQ(made->pArray->m_Owner, literal->pArray->m_Owner);
            }
            EXPECT_NE(arrays[0]->pArray, arrays[1]->pArray);
            EXPECT_EQ(bySite->InternalReadQFVar(slots_[0])->val, 3.5);
            EXPECT_EQ(bySite->m_qfvarsMap->m_valuesTaken, byName->m_qfvarsMap->m_valuesTaken);
            QFObjectBase* holders[2] = {arrays[0]->pArray->m_pOwner, arrays[1]->pArray->m_pOwner};
            DoGenerationalGC(0);
            EXPECT_TRUE(IsLive(holders[0]));
            EXPECT_TRUE(IsLive(holders[1]));
        }
    }
    g_fCopyOnWriteEnabled = savedCopyOnWrite;
    g_CurrentArrayOwner = savedOwner;
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(ShapedConstructorTest, AnOlderStructsReferenceKeepsTheYoungValueAlive)
{
    // A struct already of generation 3 takes a young struct on either path: the
    // barrier names it as the owner, so a collection of generation 0 keeps the young one.
    const StructShape* root = StructShape::RootFor(this);
    const int fields[kCtorFields] = {slots_[0], slots_[1], slots_[2], slots_[3]};
    ShapedConstructorSite<kCtorFields> site;
    std::vector<std::pair<QFObjectBase*, QFObjectBase*>> pairs;
    for (int i = 0; i < 4; ++i) {
        QFObjectBase* holder = Made(root, i == 0 ? 0 : int(kCtorFields), 3);
        const QFRValue young(NewStruct());
        const QFRValue number(1.0 * i);
        const QFRValue* values[kCtorFields] = {&number, &young, &number, &number};
        site.Write(reinterpret_cast<CInstance*>(holder), fields, values);
        pairs.emplace_back(holder, young.pObj);
    }
    ASSERT_EQ(pairs.back().first->m_qfvarsMap->m_valuesTaken, int32_t(kCtorFields));
    DoGenerationalGC(0);
    for (const auto& [holder, young] : pairs) {
        EXPECT_TRUE(IsLive(young));
        EXPECT_EQ(holder->InternalReadQFVar(slots_[1])->pObj, young);
    }
    EXPECT_EQ(GCVerifyHeap(), 0);
}

}  // namespace
