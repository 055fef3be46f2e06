// A small compiled game, written by hand in the form the game's code has, loaded and
// run the way the runner does it: its link record is taken and linked, its script
// and global-script chunks are loaded, and preparing the scripts runs its global
// script, which binds its functions to global variables. Then its scripts and methods
// call one another, an event handler iterates over an object's instances, a
// constructor builds a struct on its static struct, struct and array literals are
// built, and a runtime error deep in its calls ends the game with the report.
//
// The game, as its source would read:
//     function add(a, b) { return a + b; }
//     function twice(f, x) { return f(f(x, x), x); }
//     function sum3(a, b, c) { return add(add(a, b), c); }
//     function Vec(x, y) constructor { static made = 0; made += 1; self.x = x; self.y = y; }
//     function explode(n) { show_error("boom " + string(n), true); }
//     function fuse(n) { explode(n * 2); }
//     function pair(a, b) { return { first: a, both: [a, b], at: new Vec(a, b) }; }
// and in the step event of obj_counter:
//     with (obj_ball) { hits += 1; }
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "core/instance.h"
#include "core/object_base.h"
#include "core/qf_value.h"
#include "core/rvalue_convert.h"
#include "runner/game_load.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/call_entry_points.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "builtins/compiled.h"
#include "script/function_method.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "script/variable_main.h"
#include "script/with_iterator.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/room_support.h"

using ::testing::ContainsRegex;
using ::testing::HasSubstr;

namespace {

// ---------------------------------------------------------------- the game's link tables

// The game's own variables carry the slot ids the game's code numbered them with.
SQFVarRef v_add{"add", 100000}, v_twice{"twice", 100001}, v_sum3{"sum3", 100002}, v_Vec{"Vec", 100003},
    v_fuse{"fuse", 100004};
SQFVarRef v_x{"x", 100005}, v_y{"y", 100006}, v_hits{"hits", 100007}, v_made{"made", 100008};
SQFVarRef v_sum3Script{"tws_Script_sum3", 100009};   // a global the game never assigns
SQFVarRef* g_Vars[] = {&v_add, &v_twice, &v_sum3, &v_Vec, &v_fuse, &v_x, &v_y, &v_hits, &v_made, &v_sum3Script, nullptr};

SQFFuncRef f_method{"method", 0}, f_new{"@@NewTWSObject@@", 0}, f_struct{"@@NewObject@@", 0};
SQFFuncRef* g_Funcs[] = {&f_method, &f_new, &f_struct, nullptr};

// Code ids, in the compiled-code table's order.
enum : uint32_t { CODE_ADD, CODE_TWICE, CODE_SUM3, CODE_VEC, CODE_EXPLODE, CODE_FUSE, CODE_PAIR, CODE_GLOBAL, CODE_STEP };
constexpr uint32_t kConstructorFlag = 0x80000000u;
// Script ids: the script chunk lists the scripts in code order.
constexpr int SCRIPT_ADD = 100000 + CODE_ADD;
constexpr int SCRIPT_VEC = 100000 + CODE_VEC;
constexpr int SCRIPT_PAIR = 100000 + CODE_PAIR;

// Object types of the game.
constexpr int OBJ_BALL = 0;
constexpr int OBJ_BIG_BALL = 1;   // child of obj_ball
constexpr int OBJ_COUNTER = 2;

// ---------------------------------------------------------------- the game's code

QFRValue Global(const SQFVarRef& var)
{
    QFRValue value;
    Variable_Global_GetVar(var.id, ARRAY_INDEX_NO_INDEX, &value, false, false);
    return value;
}

void SetGlobal(const SQFVarRef& var, QFRValue value) { Variable_Global_SetVar(var.id, ARRAY_INDEX_NO_INDEX, &value); }

QFRValue Member(QFObjectBase* obj, const SQFVarRef& var)
{
    QFRValue value;
    Variable_GetValue_Direct(obj, var.id, ARRAY_INDEX_NO_INDEX, &value, false, false);
    return value;
}

void SetMember(QFObjectBase* obj, const SQFVarRef& var, QFRValue value)
{
    Variable_SetValue_Direct(obj, var.id, ARRAY_INDEX_NO_INDEX, &value);
}

QFRValue& tws_Script_add(CInstance*, CInstance*, QFRValue& result, int argc, QFRValue** args)
{
    SQFStackTrace frame("tws_Script_add", 1);
    QFLocalArgs locals(argc, 2, args);
    QFRValue** arg = locals.m_args;
    result = (*arg[0]) + (*arg[1]);
    return result;
}

QFRValue& tws_Script_twice(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    SQFStackTrace frame("tws_Script_twice", 2);
    QFLocalArgs locals(argc, 2, args);
    QFRValue** arg = locals.m_args;
    QFRValue inner;
    QFRValue* innerArgs[] = {arg[1], arg[1]};
    QFTWS_CallMethod(self, other, inner, 2, (*arg[0]), innerArgs);
    QFRValue* outerArgs[] = {&inner, arg[1]};
    QFTWS_CallMethod(self, other, result, 2, (*arg[0]), outerArgs);
    return result;
}

QFRValue& tws_Script_sum3(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    SQFStackTrace frame("tws_Script_sum3", 3);
    QFLocalArgs locals(argc, 3, args);
    QFRValue** arg = locals.m_args;
    QFRValue partial;
    QFRValue* first[] = {arg[0], arg[1]};
    QFTWS_CallScriptFunction(self, other, partial, 2, SCRIPT_ADD, first);
    QFRValue* second[] = {&partial, arg[2]};
    QFTWS_CallScriptFunction(self, other, result, 2, SCRIPT_ADD, second);
    return result;
}

QFRValue& tws_Script_Vec(CInstance* self, CInstance*, QFRValue& result, int argc, QFRValue** args)
{
    SQFStackTrace frame("tws_Script_Vec", 4);
    QFLocalArgs locals(argc, 2, args);
    QFRValue** arg = locals.m_args;
    QFTWS_SetStaticObject(self, reinterpret_cast<CInstance*>(QFTWS_GetStaticObject(SCRIPT_VEC)));
    QFTWS_SetObjectConstructorName(self, "Vec");
    QFObjectBase* statics = QFTWS_GetStaticObject(SCRIPT_VEC);
    QFRValue made = Member(statics, v_made);
    SetMember(statics, v_made, made.Kind() == VALUE_UNSET ? QFRValue(1.0) : made + QFRValue(1.0));
    SetMember(self, v_x, (*arg[0]));
    SetMember(self, v_y, (*arg[1]));
    return result;
}

QFRValue& tws_Script_explode(CInstance*, CInstance*, QFRValue& result, int argc, QFRValue** args)
{
    SQFStackTrace frame("tws_Script_explode", 5);
    QFLocalArgs locals(argc, 1, args);
    QFRValue** arg = locals.m_args;
    frame.line = 7;
    QFError("boom %d", int((*arg[0]).asReal()));
    return result;
}

QFRValue& tws_Script_fuse(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    SQFStackTrace frame("tws_Script_fuse", 6);
    QFLocalArgs locals(argc, 1, args);
    QFRValue** arg = locals.m_args;
    QFRValue doubled = (*arg[0]) * QFRValue(2.0);
    QFRValue* next[] = {&doubled};
    frame.line = 9;
    QFTWS_CallScriptFunction(self, other, result, 1, 100000 + CODE_EXPLODE, next);
    return result;
}

QFRValue& tws_Script_pair(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args)
{
    SQFStackTrace frame("tws_Script_pair", 10);
    QFLocalArgs locals(argc, 2, args);
    QFRValue** arg = locals.m_args;
    QFRValue both;
    QFTWS_CreateConstantArray(both, self, 2, arg[0], arg[1]);
    QFRValue vec{double(SCRIPT_VEC)};
    QFRValue* newArgs[] = {&vec, arg[0], arg[1]};
    QFRValue at;
    QFTWS_CallLegacyFunction(self, other, at, 3, f_new.id, newArgs);
    QFRValue first("first", true), bothName("both", true), atName("at", true);
    QFRValue* members[] = {&first, arg[0], &bothName, &both, &atName, &at};
    QFTWS_CallLegacyFunction(self, other, result, 6, f_struct.id, members);
    return result;
}

// Binds each function of the file to the global variable of its name, as a method
// value made by the method built-in. A script file's global code is called as a
// script with no arguments.
QFRValue& tws_GlobalScript_maths(CInstance* self, CInstance* other, QFRValue& result, int, QFRValue**)
{
    SQFStackTrace frame("tws_GlobalScript_maths", 0);
    const struct {
        const SQFVarRef* var;
        uint32_t code;
    } bindings[] = {{&v_add, CODE_ADD}, {&v_twice, CODE_TWICE}, {&v_sum3, CODE_SUM3}, {&v_Vec, CODE_VEC},
                    {&v_fuse, CODE_FUSE}};
    for (const auto& binding : bindings) {
        QFRValue unbound;
        unbound.kind = VALUE_UNDEFINED;
        QFRValue id(double(100000 + binding.code));
        QFRValue* args[] = {&unbound, &id};
        QFRValue method;
        QFTWS_CallLegacyFunction(self, other, method, 2, f_method.id, args);
        SetGlobal(*binding.var, method);
    }
    return result;
}

// The order in which the step event's with statement saw the balls.
std::vector<int> g_visited;

void tws_Object_obj_counter_Step_0(CInstance* self, CInstance* other)
{
    SQFStackTrace frame("tws_Object_obj_counter_Step_0", 1);
    QFObjectBase* s = self;
    QFObjectBase* o = other;
    SWithIterator it;
    QFRValue target = QFRValue(double(OBJ_BALL));
    if (QFTWS_NewWithIterator(&it, &s, &o, target) > 0) {
        do {
            g_visited.push_back(static_cast<CInstance*>(s)->i_id);
            EXPECT_EQ(o, self);
            QFRValue hits = Member(s, v_hits);
            SetMember(s, v_hits, hits.Kind() == VALUE_UNSET ? QFRValue(1.0) : hits + QFRValue(1.0));
        } while (QFTWS_WithIteratorNext(&it, &s, &o));
    }
    QFTWS_DeleteWithIterator(&it, &s, &o);
    EXPECT_EQ(s, self);
    EXPECT_EQ(o, other);
}

// ---------------------------------------------------------------- loading it

// The game's data: the script chunk (one script per code id, except the global
// script and the event) and the global-script chunk.
struct GameData {
    ImageWriter image;
    uint32_t scripts = 0;
    uint32_t scriptsLength = 0;
    uint32_t globals = 0;

    GameData()
    {
        const std::vector<std::pair<const char*, uint32_t>> records = {
            {"tws_Script_add", CODE_ADD},     {"tws_Script_twice", CODE_TWICE},
            {"tws_Script_sum3", CODE_SUM3},   {"tws_Script_Vec", CODE_VEC | kConstructorFlag},
            {"tws_Script_explode", CODE_EXPLODE}, {"tws_Script_fuse", CODE_FUSE}, {"tws_Script_pair", CODE_PAIR}};
        scripts = image.ScriptChunk(records);
        scriptsLength = image.Size() - scripts;
        globals = image.U32(1);
        image.U32(CODE_GLOBAL);
    }
};

class CompiledGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        g_subFunctionsOption |= 1;   // as game data of the current format sets it: members are named alike
        FINALIZE_Code_Function();    // an earlier suite may have left its built-ins registered
        Function_Add("method", F_Method, 2, false);
        InitJavaScriptFunctions();
        table_ = std::make_unique<CompiledTable>(std::vector<SQFCodeEntry>{
            CodeEntry("tws_Script_add", tws_Script_add), CodeEntry("tws_Script_twice", tws_Script_twice),
            CodeEntry("tws_Script_sum3", tws_Script_sum3), CodeEntry("tws_Script_Vec", tws_Script_Vec),
            CodeEntry("tws_Script_explode", tws_Script_explode), CodeEntry("tws_Script_fuse", tws_Script_fuse),
            CodeEntry("tws_Script_pair", tws_Script_pair),
            CodeEntry("tws_GlobalScript_maths", tws_GlobalScript_maths),
            CodeEntry("tws_Object_obj_counter_Step_0", tws_Object_obj_counter_Step_0)});
        table_->Record().ppVars = g_Vars;
        table_->Record().ppFuncs = g_Funcs;
        LinkCompiledCode(&table_->Record());

        wad_ = std::make_unique<WadScope>(data_.image);
        ASSERT_TRUE(GLOB_Load(data_.image.At(data_.globals), 8, data_.image.Data()));
        ASSERT_TRUE(Script_Load(data_.image.At(data_.scripts), data_.scriptsLength, data_.image.Data(), data_.image.Size()));
        ASSERT_TRUE(Script_Prepare());
    }

    void TearDown() override
    {
        room_.reset();
        FINALIZE_Object_Main();
        Script_Free();
        FINALIZE_Script_Exception();
        FreeEveryObject();
        FINALIZE_Code_Function();
        wad_.reset();
        g_pGlobalScripts = nullptr;
        g_numGlobalScripts = 0;
        for (SQFFuncRef** func = g_Funcs; *func != nullptr; ++func) (*func)->id = 0;
        g_visited.clear();
    }

    CInstance* Place(int objectIndex, int id) { return room_->Place(objectIndex, id, 0.0f, INSTFLAG_CREATED); }

    static QFRValue Call(const QFRValue& function, std::vector<QFRValue> args)
    {
        std::vector<QFRValue*> pointers;
        for (QFRValue& arg : args) pointers.push_back(&arg);
        QFRValue result;
        QFTWS_CallMethod(nullptr, nullptr, result, int(args.size()), function, pointers.data());
        return result;
    }

    OutputCapture output_;
    CodeStateScope state_;
    GameData data_;
    std::unique_ptr<CompiledTable> table_;
    std::unique_ptr<WadScope> wad_;
    std::optional<TestRoom> room_;
};

}  // namespace

TEST_F(CompiledGame, LinkingGivesEveryReferenceItsRuntimeId)
{
    for (SQFVarRef** var = g_Vars; *var != nullptr; ++var) {
        EXPECT_GE((*var)->id, USER_SLOT_BASE) << (*var)->pName;
        EXPECT_EQ(Code_Variable_Find((*var)->pName), (*var)->id) << (*var)->pName;
    }
    int method = -1;
    ASSERT_TRUE(Code_Function_Find("method", &method));
    EXPECT_EQ(f_method.id, method);
}

TEST_F(CompiledGame, GlobalScriptBindsTheFunctionsToGlobals)
{
    for (const SQFVarRef* var : {&v_add, &v_twice, &v_sum3, &v_Vec, &v_fuse}) {
        const QFRValue bound = Global(*var);
        EXPECT_TRUE(RValue_IsCallable(&bound)) << var->pName;
    }
    const QFRValue five = Call(Global(v_add), {QFRValue(2.0), QFRValue(3.0)});
    EXPECT_EQ(five.Kind(), VALUE_REAL);
    EXPECT_EQ(five.val, 5.0);
}

TEST_F(CompiledGame, UnassignedGlobalNamedLikeAScriptReadsAsItsMethod)
{
    QFRValue sum3;
    EXPECT_TRUE(Variable_Global_GetVar(v_sum3Script.id, ARRAY_INDEX_NO_INDEX, &sum3, false, false));
    ASSERT_TRUE(RValue_IsCallable(&sum3));
    EXPECT_EQ(Call(sum3, {QFRValue(1.0), QFRValue(2.0), QFRValue(3.0)}).asReal(), 6.0);
}

TEST_F(CompiledGame, ScriptsAndMethodsCallEachOtherWithArguments)
{
    // twice(add, 5): add(add(5, 5), 5), add reached through its method value.
    EXPECT_EQ(Call(Global(v_twice), {Global(v_add), QFRValue(5.0)}).asReal(), 15.0);
    // sum3 reaches add by its script id, and is itself reached by the runner's general call.
    RValue args[] = {{}, {}, {}};
    for (int i = 0; i < 3; ++i) SetReal(&args[i], double(i + 1) * 10.0);
    RValue result{};
    ASSERT_TRUE(Script_Perform(100000 + CODE_SUM3, nullptr, nullptr, 3, &result, args));
    EXPECT_EQ(result.asReal(), 60.0);
}

TEST_F(CompiledGame, WithVisitsTheInstancesOfAnObjectAndItsChildrenLastFirst)
{
    Object_Init();
    for (int i = 0; i <= OBJ_COUNTER; ++i) ASSERT_EQ(Object_Add(), i);
    CObjectTW* big = g_ObjectHash->FindObject(OBJ_BIG_BALL);
    big->m_pParent = g_ObjectHash->FindObject(OBJ_BALL);
    big->m_ParentIndex = OBJ_BALL;
    room_.emplace();
    Place(OBJ_BALL, 100001);
    Place(OBJ_BIG_BALL, 100002);
    Place(OBJ_BALL, 100003);
    CInstance* counter = Place(OBJ_COUNTER, 100004);

    CCode step(CODE_STEP, false);
    RValue result{};
    EXPECT_TRUE(Code_Execute(counter, counter, &step, &result, 0));
    EXPECT_EQ(g_visited, (std::vector<int>{100003, 100002, 100001}));
    EXPECT_TRUE(Code_Execute(counter, counter, &step, &result, 0));
    for (int id : {100001, 100002, 100003}) EXPECT_EQ(Member(CInstance::Find(id), v_hits).asReal(), 2.0) << id;
    EXPECT_EQ(Member(counter, v_hits).Kind(), VALUE_UNSET);
}

QFRValue& NoScriptOwnsThis(CInstance*, CInstance*, QFRValue& result, int, QFRValue**) { return result; }

TEST_F(CompiledGame, CompiledCodeBindsMethodsOfItsOwnFunctions)
{
    QFObjectBase* me = NewStruct();
    AddGlobalObject(me);
    // add bound to a struct, as the game's code writes it: QFRValue(tws_Script_add, self).
    const QFRValue add(tws_Script_add, reinterpret_cast<CInstance*>(me));
    ASSERT_EQ(add.Kind(), VALUE_OBJECT);
    ASSERT_EQ(add.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    const CScriptRef* addRef = static_cast<const CScriptRef*>(add.pObj);
    EXPECT_EQ(addRef->m_boundThis.Kind(), VALUE_OBJECT);
    EXPECT_EQ(addRef->m_boundThis.pObj, me);
    EXPECT_EQ(addRef->m_flags & OBJ_FLAG_CONSTRUCTOR, 0u);
    EXPECT_EQ(addRef->m_pStaticObject, QFTWS_GetStaticObject(SCRIPT_ADD));
    EXPECT_EQ(Call(add, {QFRValue(2.0), QFRValue(3.0)}).asReal(), 5.0);

    // An unbound constructor shares the static struct that new builds on.
    const QFRValue vec(tws_Script_Vec, nullptr);
    const CScriptRef* vecRef = static_cast<const CScriptRef*>(vec.pObj);
    EXPECT_NE(vecRef->m_boundThis.Kind(), VALUE_OBJECT);
    EXPECT_EQ(vecRef->m_flags & OBJ_FLAG_CONSTRUCTOR, uint32_t(OBJ_FLAG_CONSTRUCTOR));
    EXPECT_EQ(vecRef->m_pStaticObject, QFTWS_GetStaticObject(SCRIPT_VEC));

    // A static struct made on the method's behalf is named after its script.
    const QFRValue pair(tws_Script_pair, nullptr);
    const QFObjectBase* pairStatics = static_cast<const CScriptRef*>(pair.pObj)->m_pStaticObject;
    ASSERT_NE(pairStatics, nullptr);
    EXPECT_STREQ(pairStatics->m_class, Script_Data(CODE_PAIR)->s_name);
    EXPECT_EQ(pairStatics, QFTWS_GetStaticObject(SCRIPT_PAIR));

    // A function that no script owns still makes a callable method, with no static struct.
    const QFRValue plain(NoScriptOwnsThis, nullptr);
    const CScriptRef* plainRef = static_cast<const CScriptRef*>(plain.pObj);
    EXPECT_EQ(plainRef->m_callCompiled, &NoScriptOwnsThis);
    EXPECT_EQ(plainRef->m_pStaticObject, nullptr);
    EXPECT_EQ(plainRef->m_flags & OBJ_FLAG_CONSTRUCTOR, 0u);
    EXPECT_EQ(GCVerifyHeap(), 0);
}

TEST_F(CompiledGame, ConstructorBuildsAStructOnItsStaticStruct)
{
    QFObjectBase* statics = QFTWS_GetStaticObject(SCRIPT_VEC);
    ASSERT_NE(statics, nullptr);
    const QFRValue Vec = Global(v_Vec);
    // new Vec(x, y), as the compiled code says it.
    auto construct = [](double x, double y) {
        QFRValue args[] = {QFRValue(double(SCRIPT_VEC)), QFRValue(x), QFRValue(y)};
        QFRValue* pointers[] = {&args[0], &args[1], &args[2]};
        QFRValue made;
        const int32_t counter = g_QFCConstructorCalledFromNew;
        QFTWS_CallLegacyFunction(nullptr, nullptr, made, 3, f_new.id, pointers);
        EXPECT_EQ(g_QFCConstructorCalledFromNew, counter) << "new puts the constructor counter back";
        AddGlobalObject(made.pObj);
        return made.pObj;
    };
    QFObjectBase* a = construct(1.0, 2.0);
    QFObjectBase* b = construct(3.0, 4.0);
    for (QFObjectBase* v : {a, b}) {
        EXPECT_EQ(v->m_pPrototype, statics);
        EXPECT_STREQ(v->m_class, "Vec");
    }
    EXPECT_EQ(Member(a, v_x).asReal(), 1.0);
    EXPECT_EQ(Member(b, v_y).asReal(), 4.0);
    EXPECT_EQ(Member(statics, v_made).asReal(), 2.0);
    // A static is read through the prototype, from either struct.
    EXPECT_EQ(Member(a, v_made).asReal(), 2.0);
    EXPECT_TRUE(RValue_IsCallable(&Vec));
    EXPECT_EQ(Global(v_Vec).pObj, Vec.pObj) << "new found the function through its global";

    ErrorCapture errors;
    QFObjectBase* direct = NewStruct();
    AddGlobalObject(direct);
    const std::string report = errors.During([&] {
        QFRValue result;
        QFTWS_CallScriptFunction(reinterpret_cast<CInstance*>(direct), nullptr, result, 0, SCRIPT_VEC, nullptr);
    });
    EXPECT_THAT(report, HasSubstr("calling a constructor directly - constructors should only be called using new"));
}

TEST_F(CompiledGame, StructAndArrayLiteralsAreBuiltAndPrinted)
{
    QFRValue a(1.0), b(2.0);
    QFRValue* args[] = {&a, &b};
    QFRValue pair;
    QFTWS_CallScriptFunction(nullptr, nullptr, pair, 2, SCRIPT_PAIR, args);
    ASSERT_EQ(pair.Kind(), VALUE_OBJECT);
    QFObjectBase* obj = pair.pObj;
    EXPECT_STREQ(obj->m_class, "struct");
    const RValue* at = obj->FindValue("at");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->pObj->m_pPrototype, QFTWS_GetStaticObject(SCRIPT_VEC));
    EXPECT_EQ(at->flags, 7u);

    QFRValue* printed[] = {&pair};
    QFRValue text;
    QFTWS_string(nullptr, nullptr, text, 1, printed);
    ASSERT_EQ(text.Kind(), VALUE_STRING);
    const std::string shown = RValueText(text);
    EXPECT_THAT(shown, ContainsRegex("^\\{ .* \\}$"));
    EXPECT_THAT(shown, HasSubstr("first : 1"));
    EXPECT_THAT(shown, HasSubstr("both : [ 1,2 ]"));
    EXPECT_THAT(shown, ContainsRegex("at : \\{ (x : 1, y : 2|y : 2, x : 1) \\}"));
}

TEST_F(CompiledGame, RuntimeErrorInsideCallsIsRaisedToTheCaller)
{
    ErrorCapture errors;
    const std::string report = errors.During([] { Call(Global(v_fuse), {QFRValue(21.0)}); });
    EXPECT_THAT(report, HasSubstr("boom 42"));
}

using CompiledGameDeathTest = CompiledGame;

TEST_F(CompiledGameDeathTest, UncaughtRuntimeErrorPrintsTheReportAndEndsTheGame)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string rule(92, '#');
    EXPECT_EXIT(
        {
            // The report goes to the release console, uncaptured, on standard error.
            SetConsoleOutputHook(nullptr);
            g_fInhibitDefaultOutput = false;
            g_fNoErrorWindow = true;
            std::fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            try {
                Call(Global(v_fuse), {QFRValue(21.0)});
            } catch (const QFTWSException& e) {
                QFCatchTWSException(e);
            }
        },
        testing::ExitedWithCode(1),
        // The long message ends where the message does: "boom 42" meets the closing rule.
        ContainsRegex(rule + "\n(.|\n)*boom 42" + rule +
                      "\ntws_Script_explode \\(line 7\\)\ntws_Script_fuse \\(line 9\\)\n"));
}
