// Tests of script exceptions: runtime errors raised as error structs, the catcher of
// last resort (report, handler, JSON), static structs and the constructor counter.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/exception_state.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/json_encode.h"
#include "runner/event_state.h"
#include "runner/object_main.h"
#include "runner/start_up.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/debug_callstack.h"
#include "script/function_method.h"
#include "script/script_exception.h"
#include "script/script_main.h"
#include "script/stack_trace.h"
#include "script/vm_exec.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

// The catcher prints this rule above the heading and again below the message; the frame lines
// follow the second one.
const std::string kRule(92, '#');

// A null pointer or a value of another kind gives a fixed text, so a member that is absent fails
// the comparison with a readable difference instead of a crash.
std::string MessageText(const RValue* value)
{
    return value != nullptr && value->Kind() == VALUE_STRING ? RValueText(*value) : "<not a string>";
}

// Null or a value that is no array gives an empty list. An element that is no string still takes
// its place as "<not a string>", so positions and length match the array.
std::vector<std::string> Strings(const RValue* value)
{
    std::vector<std::string> out;
    if (value == nullptr || value->Kind() != VALUE_ARRAY || value->pArray == nullptr) return out;
    for (int i = 0; i < value->pArray->length; ++i) out.push_back(MessageText(&value->pArray->m_Array[i]));
    return out;
}

// The current event as one that names no event of no object, so the report heads
// stay the same whatever events and objects the runner knows.
constexpr int32_t kNoEvent = 99;

// Must have run before a report is compared with StepHead(), which builds its text for exactly
// these values.
void StepEvent()
{
    Current_Event_Type = kNoEvent;
    Current_Event_Number = 0;
    Current_Action_Index = 0;
    Current_Object = -1;
}

// The action index 0 set by StepEvent() is reported as number 1. The message is appended as it is,
// without a newline, so callers add the "\n" that a shown report has at its end.
std::string StepHead(const std::string& message)
{
    return std::string("ERROR in action number 1\nof ") + Get_Event_Name(kNoEvent, 0) + " for object " +
           Object_Name(-1) + ":\n" + message;
}

// Compiled script functions as the game's code has them: each keeps a stack-trace
// frame and moves its line on as it runs.
QFRValue& tws_Script_scr_wheel(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    SQFStackTrace frame("tws_Script_scr_wheel", 3);
    frame.line = 4;
    // Normally leaves by exception, and the destructor of the frame then takes it off the list.
    // The return below is reached when the error is not raised, for example while errors are
    // suppressed.
    QFError("wheel %d came off\n", 2);
    return result;
}

QFRValue& tws_Script_scr_race_step(CInstance* self, CInstance* other, QFRValue& result, int, QFRValue**)
{
    SQFStackTrace frame("tws_Script_scr_race_step", 10);
    QFRValue inner;
    tws_Script_scr_wheel(self, other, inner, 0, nullptr);
    return result;
}

QFRValue& tws_Script_scr_on_error(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    SQFStackTrace frame("tws_Script_scr_on_error", 1);
    // The result becomes the exit status when this function serves as the handler for unhandled
    // exceptions: 3.0 ends the process with status 3.
    result = 3.0;
    return result;
}

// Gives each test a known event, a collector root and variable names, and puts the changed globals
// back afterwards. Tests that end the process do not use it; their children call HeadlessGame()
// instead.
class ScriptExceptionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_subFunctions = g_subFunctionsOption;
        g_subFunctionsOption |= 1;                // struct members are named by the instance names
        // Saved before StepEvent() overwrites the four values; TearDown() reads them back by
        // position, so the order here and there must agree.
        m_event = {Current_Event_Type, Current_Event_Number, Current_Action_Index, Current_Object};
        StepEvent();
        MakeGlobalRoot();
        Debug_RecordCallStack({});                // no stack left by an earlier report
    }
    void TearDown() override
    {
        // A test may have left this pointing at a VMExec on its own stack, which is gone by now.
        g_pCurrentExec = nullptr;
        // The constructor test leaves the counter below zero, and the next constructor call would
        // then be reported as a direct one.
        g_QFCConstructorCalledFromNew = 0;
        FINALIZE_Script_Exception();
        FreeEveryObject();
        Code_Variable_Free();
        Current_Event_Type = m_event[0];
        Current_Event_Number = m_event[1];
        Current_Action_Index = m_event[2];
        Current_Object = m_event[3];
        g_subFunctionsOption = m_subFunctions;
    }

    // The error struct of the exception the call raises; null when it raises none.
    template <class Call>
    QFObjectBase* Raised(Call&& call)
    {
        try {
            call();
        } catch (const QFTWSException& e) {
            // An exception that carries a plain value gives null too, the same as no exception.
            // The struct is returned without a root, so a test that runs the collector has to hold
            // it first. Exceptions of other types pass through to the test.
            return e.m_value.Kind() == VALUE_OBJECT ? e.m_value.pObj : nullptr;
        }
        return nullptr;
    }

    ErrorCapture m_errors;
    std::array<int32_t, 4> m_event{};
    int32_t m_subFunctions = 0;
};

}  // namespace

// ---------------------------------------------------------------- the error struct

TEST_F(ScriptExceptionTest, ErrorStructHoldsTheReportAndFreesTheFrameTexts)
{
    // The texts are heap copies because the exception takes them over: it frees them and sets the
    // array entries to null, which the next checks rely on. String literals could not be passed
    // here.
    char* frames[2] = {QFStrDup("tws_Script_inner (line 2)"), QFStrDup("tws_Script_outer (line 9)")};
    QFTWSException e(nullptr, nullptr, "boom\n", "ERROR in ...\nboom\n", "tws_Script_outer", 9, frames, 2);
    EXPECT_EQ(frames[0], nullptr);
    EXPECT_EQ(frames[1], nullptr);

    ASSERT_EQ(e.m_value.Kind(), uint32_t(VALUE_OBJECT));
    QFObjectBase* error = e.m_value.pObj;
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->m_kind, OBJECT_KIND_STRUCT);
    EXPECT_STREQ(error->m_class, "QFTWSException");
    EXPECT_TRUE(error->IsExtensible());
    EXPECT_EQ(MessageText(error->FindValue("message")), "boom\n");
    EXPECT_EQ(MessageText(error->FindValue("longMessage")), "ERROR in ...\nboom\n");
    EXPECT_EQ(MessageText(error->FindValue("script")), "tws_Script_outer");
    const RValue* line = error->FindValue("line");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->Kind(), uint32_t(VALUE_REAL));
    // The int 9 given to the constructor is stored as a real, so scripts read 9.0.
    EXPECT_EQ(line->val, 9.0);
    EXPECT_EQ(Strings(error->FindValue("stacktrace")),
              (std::vector<std::string>{"tws_Script_inner (line 2)", "tws_Script_outer (line 9)"}));

    // The error has a prototype of its own kind, and the chain ends there: its own prototype is
    // null. The text conversion is found on it and not on the error struct.
    QFObjectBase* proto = error->m_pPrototype;
    ASSERT_NE(proto, nullptr);
    EXPECT_EQ(proto->m_kind, OBJECT_KIND_PROTOTYPE);
    EXPECT_EQ(proto->m_pPrototype, nullptr);
    EXPECT_STREQ(proto->m_class, "[[QFTWSException]]");
    EXPECT_TRUE(proto->IsExtensible());
    const RValue* toString = proto->FindValue("toString");
    ASSERT_NE(toString, nullptr);
    ASSERT_EQ(toString->Kind(), uint32_t(VALUE_OBJECT));
    ASSERT_EQ(toString->pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    auto* function = static_cast<CScriptRef*>(toString->pObj);
    // The same native function that StructTextListsItsOwnVariables calls directly.
    EXPECT_EQ(function->m_callCpp, &F_TWS_Object_prototype_toString);
    EXPECT_STREQ(function->m_class, "Function");
    EXPECT_EQ(function->m_pPrototype, GetMethodPrototype());

    // The struct lives through a collection while something holds it, and the copies of
    // an exception share it.
    AddGlobalObject(error);
    // The global root holds just the error struct; the prototype and the trace array have to
    // survive through it, which the checks after the copy confirm.
    DoFullGC();
    QFTWSException copy = e.GetExceptionObject();
    EXPECT_EQ(copy.m_value.pObj, error);
    EXPECT_TRUE(IsLive(proto));
    EXPECT_EQ(Strings(error->FindValue("stacktrace")).size(), 2u);
}

TEST_F(ScriptExceptionTest, ExceptionOfAValueTakesItsReference)
{
    QFRValue text;
    QFCreateString(&text, "thrown");
    {
        QFTWSException e(text);
        // Equal pointers show that the string is shared, not duplicated; its count goes from 1 to
        // 2.
        EXPECT_EQ(e.m_value.pRefString, text.pRefString);
        EXPECT_EQ(text.pRefString->m_refCount, 2);
        // Freeing this plain copy gives back the reference the exception took, 2 down to 1.
        // Without it the string would keep a count of 2 after the scope. The exception's value
        // must not be used after this.
        RValue held = e.m_value;                  // the exception releases nothing itself
        FREE_RValue(&held);
    }
    EXPECT_EQ(text.pRefString->m_refCount, 1);
}

TEST_F(ScriptExceptionTest, StructTextListsItsOwnVariables)
{
    // Each case fills a fresh struct, so no member is carried from one case into the next.
    struct Case {
        const char* what;
        std::function<void(QFObjectBase*)> fill;
        std::string text;
    };
    const Case cases[] = {
        {"empty", [](QFObjectBase*) {}, "{  }"},
        {"a number", [](QFObjectBase* s) { s->Add("speed", 12.0, 7); }, "{ speed : 12 }"},
        {"a string is quoted", [](QFObjectBase* s) { s->Add("name", "kart", 7); }, "{ name : \"kart\" }"},
        {"internal names are hidden", [](QFObjectBase* s) { s->Add("@@hidden@@", 1.0, 7); }, "{  }"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFObjectBase* s = NewStruct();
        c.fill(s);
        RValue result;
        SetUndefined(&result);
        // The function finds its struct in the self argument, hence the cast from object to
        // instance pointer.
        F_TWS_Object_prototype_toString(result, reinterpret_cast<CInstance*>(s), nullptr, 0, nullptr);
        EXPECT_EQ(MessageText(&result), c.text);
        FREE_RValue(&result);
    }
}

TEST_F(ScriptExceptionTest, TextOfAValueStaysRightAfterAnElementRaised)
{
    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, g_pGlobal);
    // An unset element makes the conversion raise in the middle of the array, after it has already
    // begun to keep track of where it is.
    RValue unset{};
    unset.kind = VALUE_UNSET;
    SET_RValue_Array(&list, &unset, nullptr, 0);
    auto text = [&] {
        // The destructor frees the buffer also when STRING_RValue raises, which the first call of
        // this lambda does. Text pointer and capacity are passed by address, so what the struct
        // frees is whatever buffer the call left in it.
        struct Buffer {
            int capacity = 16;
            char* text = static_cast<char*>(QFAlloc(16));
            ~Buffer() { QFFree(text); }
        } b;
        b.text[0] = '\0';
        char* cursor = b.text;
        STRING_RValue(&cursor, &b.text, &b.capacity, &list);
        return std::string(b.text);
    };
    EXPECT_EQ(m_errors.During([&] { text(); }), StepHead("STRING argument is unset"));

    RValue one;
    SetReal(&one, 1);
    // Replaces the unset element at index 0, so the same array can now be converted without an
    // error. It has to be the same one, since a mark left on it is what the test looks for.
    SET_RValue_Array(&list, &one, nullptr, 0);
    EXPECT_EQ(text(), "[ 1 ]") << "the array is not taken for one inside itself";
    // The quoting depth must be back at 0 although the first conversion was cut short, or later
    // texts would start with the wrong depth.
    EXPECT_EQ(g_incQuotesSTRING_RValue, 0);
    FREE_RValue(&list);
}

// ---------------------------------------------------------------- raising reports

TEST_F(ScriptExceptionTest, ErrorInCompiledCodeIsRaisedWithItsFrames)
{
    QFRValue result;
    QFObjectBase* error = Raised([&] { tws_Script_scr_race_step(nullptr, nullptr, result, 0, nullptr); });
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->m_class, "QFTWSException");
    EXPECT_EQ(MessageText(error->FindValue("message")), "wheel 2 came off\n");
    // Without an interpreter run the report is the heading alone.
    EXPECT_EQ(MessageText(error->FindValue("longMessage")), StepHead("wheel 2 came off\n"));
    // The script member names the outermost frame, not the function that failed; that one comes
    // first in the stack trace.
    EXPECT_EQ(MessageText(error->FindValue("script")), "tws_Script_scr_race_step");
    EXPECT_EQ(error->FindValue("line")->val, 0.0);
    EXPECT_EQ(Strings(error->FindValue("stacktrace")),
              (std::vector<std::string>{"tws_Script_scr_wheel (line 4)", "tws_Script_scr_race_step (line 10)"}));
    EXPECT_EQ(SQFStackTrace::s_pStart, nullptr) << "the frames unwound";
    EXPECT_FALSE(Display_Error_Occurred) << "a raised report is not shown";
}

TEST_F(ScriptExceptionTest, RaisedReportNamesTheScript)
{
    // A small frame header for the run below to point at, with the marker as its first word.
    uint32_t header[2] = {VM_FRAME_MARKER, 0};
    VMExec exec{};
    exec.pBP = reinterpret_cast<uint8_t*>(header);
    exec.pName = "tws_Object_obj_car_Step_0";

    // The two flags choose what is active when the error comes: an interpreter run, a compiled
    // frame or neither. They decide the script name, and a run also adds an "at" line to the long
    // message.
    struct Case {
        const char* what;
        bool run;
        bool frame;
        std::string script;
        std::string longMessage;
    };
    const Case cases[] = {
        {"nothing running", false, false, "unknown", StepHead("boom")},
        {"a compiled frame", false, true, "tws_Script_scr_lap", StepHead("boom")},
        {"an interpreter run", true, false, "tws_Object_obj_car_Step_0",
         StepHead("boom") + "\nat tws_Object_obj_car_Step_0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_pCurrentExec = c.run ? &exec : nullptr;
        QFObjectBase* error = Raised([&] {
            // On the heap because just one case wants a frame. It must be deleted while the
            // exception passes, or it would stay on the frame list for the next case.
            SQFStackTrace* frame = c.frame ? new SQFStackTrace("tws_Script_scr_lap", -1) : nullptr;
            try {
                QFError("boom");
            } catch (...) {
                delete frame;
                // Rethrows the same exception object, so Raised() still sees the error struct.
                throw;
            }
        });
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(MessageText(error->FindValue("script")), c.script);
        EXPECT_EQ(MessageText(error->FindValue("longMessage")), c.longMessage);
        EXPECT_EQ(MessageText(error->FindValue("message")), "boom");
    }
}

TEST_F(ScriptExceptionTest, ReportsThatCannotBeRaisedAreShown)
{
    // Off the main thread.
    bool raised = false;
    // The try block has to be inside the thread, since an exception that leaves a thread function
    // terminates the process. The flag is read after join(), so the two threads do not race on it.
    std::thread([&] {
        try {
            QFError("worker");
        } catch (const QFTWSException&) {
            raised = true;
        }
    }).join();
    EXPECT_FALSE(raised);
    // The stored message has one newline more than the long message of a raised error.
    EXPECT_EQ(RValueText(Display_Error_Message), StepHead("worker") + "\n");
    m_errors.Take();

    // Asked not to throw.
    EXPECT_EQ(Raised([] { Error_Show_Action("quiet", true, true); }), nullptr);
    EXPECT_EQ(RValueText(Display_Error_Message), StepHead("quiet") + "\n");
    m_errors.Take();

    // While errors are suppressed nothing is raised, only flagged.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_EQ(Raised([] { QFError("hidden"); }), nullptr); }));

    // Before the variable names exist (early start-up).
    Code_Variable_Free();
    EXPECT_EQ(Raised([] { QFError("early"); }), nullptr);
    EXPECT_EQ(RValueText(Display_Error_Message), StepHead("early") + "\n");
    // Brings the name tables back, so that TearDown() has them to free.
    Code_Variable_Init(0, 0, 0);
}

TEST_F(ScriptExceptionTest, CaptureTakesTheRaisedLongMessage)
{
    // During() catches the raised error itself and returns its long message, heading included;
    // with no error it returns an empty text.
    EXPECT_EQ(m_errors.During([] { QFError("lap %d", 3); }), StepHead("lap 3"));
    EXPECT_EQ(m_errors.During([] {}), "");
}

TEST_F(ScriptExceptionTest, NoHandlerWithoutAnInterpreterRun)
{
    // The answer depends on the current run, so a run left over from elsewhere must stop the test
    // here.
    ASSERT_EQ(g_pCurrentExec, nullptr);
    EXPECT_FALSE(HasTWSExceptionHandler());
}

TEST_F(ScriptExceptionTest, UnhandledNativeExceptionIsLoggedAndRethrown)
{
    bool rethrown = false;
    try {
        try {
            throw std::runtime_error("native");
        } catch (...) {
            // Has to be called inside a catch block, because it rethrows the exception being
            // handled. The outer try receives it and checks that type and text are unchanged.
            QFCatchUnhandledCPUException();
        }
    } catch (const std::runtime_error& e) {
        rethrown = std::string(e.what()) == "native";
    }
    EXPECT_TRUE(rethrown);
    // No frames follow the heading, as SetUp() recorded an empty call stack; only the newlines
    // remain.
    EXPECT_EQ(m_errors.Take(), "Unhandled C++ exception\nTWS Callstack is :-\n\n");
}

// ---------------------------------------------------------------- statics and constructors

TEST_F(ScriptExceptionTest, StaticStructOfAFunctionIsMadeOnceAndCached)
{
    CodeStateScope state;
    CompiledTable table({CodeEntry("tws_Script_scr_lap", tws_Script_scr_wheel),
                         CodeEntry("tws_Script_scr_kart", tws_Script_scr_wheel)});
    ASSERT_GE(Code_CreateEntry(0, false), 0);
    // The entry just created is the last one, so its index is the count less one. It is the one
    // that id 100000 resolves to below.
    CCode* entry = Code_GetEntry(g_nCodeCurrEntry - 1);
    ASSERT_NE(entry, nullptr);

    // A script with the same index as a code entry takes precedence.
    CScript script("tws_Script_scr_kart");
    // Index 0 has no script, so id 100000 falls through to the code entry; index 1 has one, which
    // wins over the second name in the compiled table.
    CScript* items[2] = {nullptr, &script};
    // The global table is pointed at a local array for this test, so the old values must be put
    // back before the function returns.
    const int32_t savedNumber = Script_Main_number;
    CScript** savedItems = Script_Main_items;
    Script_Main_number = 2;
    Script_Main_items = items;

    struct Case {
        const char* what;
        // Script ids start at 100000 and the rest is the index: 100001 is index 1, 99999 is below
        // the range, and 100002 is index 2, past both tables.
        int id;
        QFObjectBase** field;                     // where the struct is kept; null: no struct
    };
    const Case cases[] = {
        {"below the script ids", 99999, nullptr},
        {"a code entry", 100000, &entry->m_pStaticObject},
        {"a script", 100001, &script.s_pStaticObject},
        {"nothing with that index", 100002, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFObjectBase* first = QFTWS_GetStaticObject(c.id);
        if (c.field == nullptr) {
            EXPECT_EQ(first, nullptr);
            continue;
        }
        ASSERT_NE(first, nullptr);
        // The struct is kept in the entry's or script's own field, and the second call further
        // down has to return that same pointer.
        EXPECT_EQ(*c.field, first);
        EXPECT_STREQ(first->m_class, "[[Method]]");
        EXPECT_TRUE(IsGlobalObject(first)) << "static structs are never collected";
        EXPECT_EQ(QFTWS_GetStaticObject(c.id), first);
    }
    // A cached answer stands, a missing one included.
    *cases[1].field = nullptr;
    // With its field cleared, the code entry gets a struct again on the next call.
    EXPECT_NE(QFTWS_GetStaticObject(100000), nullptr);
    EXPECT_EQ(QFTWS_GetStaticObject(100002), nullptr);

    // The script is a local variable, so it lets go of the struct before it is destroyed;
    // FreeEveryObject() frees the struct in TearDown().
    script.s_pStaticObject = nullptr;
    Script_Main_number = savedNumber;
    Script_Main_items = savedItems;
}

// Preparing a parent call adds one to the counter and linking a static struct takes one off. With
// a parent: 1 goes to 2, the parent's link makes it 1, the own link 0. A direct call starts at 0,
// ends at -1 and is reported, as is every result below zero.
TEST_F(ScriptExceptionTest, ConstructorLinksItsStaticStructOnlyWhenCalledByNew)
{
    const std::string kDirect = "calling a constructor directly - constructors should only be called using new\n";
    struct Case {
        const char* what;
        int32_t counter;
        int inheritanceCalls;                     // parent constructors the body calls first
        bool reported;
        int32_t after;
    };
    const Case cases[] = {
        {"called by new", 1, 0, false, 0},
        {"called by new with a parent", 1, 1, false, 0},
        {"called directly", 0, 0, true, -1},
        {"called directly again", -1, 0, true, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QFObjectBase* obj = NewStruct();
        QFObjectBase* statics = NewStruct();
        auto* self = reinterpret_cast<CInstance*>(obj);
        auto construct = [&] {
            for (int i = 0; i < c.inheritanceCalls; ++i) {
                QFTWS_PrepareInheritanceCall();
                // The parent links its own struct first; the link after the loop replaces it, so
                // the prototype ends up as the child's statics.
                QFTWS_SetStaticObject(self, reinterpret_cast<CInstance*>(NewStruct()));   // the parent's link
            }
            QFTWS_SetStaticObject(self, reinterpret_cast<CInstance*>(statics));
        };
        g_QFCConstructorCalledFromNew = c.counter;
        const std::string report = m_errors.During(construct);
        // The counter has moved in the reported cases too, so it is lowered before the error is
        // raised.
        EXPECT_EQ(g_QFCConstructorCalledFromNew, c.after);
        if (!c.reported) {
            EXPECT_EQ(report, "");
            EXPECT_EQ(obj->m_pPrototype, statics);
            continue;
        }
        EXPECT_EQ(report, StepHead(kDirect));
        // When the report returns, the struct is linked all the same.
        g_QFCConstructorCalledFromNew = c.counter;
        // Suppressed errors return to the caller instead of raising, so the code after the report
        // runs and makes the link. The counter was set again above because the first run had
        // changed it.
        EXPECT_TRUE(ErrorCapture::Suppressed(construct));
        EXPECT_EQ(obj->m_pPrototype, statics);
        EXPECT_EQ(QFTWS_GetStaticObject(self), statics);
    }
    EXPECT_EQ(QFTWS_GetStaticObject(static_cast<CInstance*>(nullptr)), nullptr);
}

TEST_F(ScriptExceptionTest, ConstructorNameIsSetOnce)
{
    QFObjectBase* obj = NewStruct();
    auto* self = reinterpret_cast<CInstance*>(obj);
    QFTWS_SetObjectConstructorName(self, "Kart");
    EXPECT_STREQ(obj->m_class, "Kart");
    // A parent constructor that sets its name later must not rename the object.
    QFTWS_SetObjectConstructorName(self, "Vehicle");
    EXPECT_STREQ(obj->m_class, "Kart") << "the first constructor's name stays";
    // A null instance must be accepted; the check is that the call returns.
    QFTWS_SetObjectConstructorName(nullptr, "Nothing");
}

// ---------------------------------------------------------------- JSON

// Expected texts made by running json_stringify once and checked with Python's
// json.loads (python3 -c 'import json,sys; print(json.loads(sys.stdin.read()))').
TEST_F(ScriptExceptionTest, JsonTextOfValues)
{
    QFObjectBase* inner = NewStruct();
    inner->Add("lap", 3.0, 7);
    QFObjectBase* loop = NewStruct();
    // The struct is its own member. The encoder writes null at the point where it meets the struct
    // again, instead of recursing without end.
    loop->Add("self", loop, 7);

    RValue list;
    SetUndefined(&list);
    MakeArrayValue(&list, g_pGlobal);
    RValue element = ObjectValue(inner);
    SET_RValue_Array(&list, &element, nullptr, 0);
    // The variable is reused once the struct is stored at index 0, so the array holds the struct
    // and 1.5.
    SetReal(&element, 1.5);
    SET_RValue_Array(&list, &element, nullptr, 1);

    RValue text;
    QFCreateString(&text, "a \"kart\"\n");
    RValue yes{};
    yes.val = 1.0;
    yes.kind = VALUE_BOOL;
    RValue count{};
    // 1 << 40 is 1099511627776, which a 32-bit conversion would turn into 0.
    count.v64 = 1LL << 40;
    count.kind = VALUE_INT64;
    RValue nothing;
    SetUndefined(&nothing);

    struct Case {
        const char* what;
        RValue value;
        const char* json;
    };
    // The cases hold plain copies of text and list and own nothing; the two originals are freed
    // once, after the loop.
    const Case cases[] = {
        {"real", [] { RValue v; SetReal(&v, 2.5); return v; }(), "2.5"},
        {"int64", count, "1099511627776.0"},   // past 32 bits, exact as a double
        {"bool", yes, "true"},
        {"string", text, "\"a \\\"kart\\\"\\n\""},
        {"undefined", nothing, "null"},
        {"array with a struct", list, "[{\"lap\":3.0},1.5]"},
        {"a struct inside itself", ObjectValue(loop), "{\"self\":null}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RValue args[2] = {c.value, yes};
        // The copy of the true value supplies the bool kind; setting its number to 0 makes the
        // second argument false.
        args[1].val = 0.0;
        RValue result;
        SetUndefined(&result);
        F_JsonEncodeExt(result, nullptr, nullptr, 2, args);
        EXPECT_EQ(MessageText(&result), c.json);
        FREE_RValue(&result);
    }
    FREE_RValue(&text);
    FREE_RValue(&list);
}

// ---------------------------------------------------------------- the catcher of last resort

namespace {

// A pattern that matches output beginning with the text (what the shut-down writes
// after it is not this test's business).
std::string StartsWith(const std::string& text)
{
    // The caret ties the match to the start of the output. Characters with a meaning in patterns
    // get a backslash: "1e+21" becomes "^1e\+21", where a bare plus would mean a repeated e.
    std::string pattern = "^";
    for (char ch : text) {
        if (std::string(".[]{}()\\*+?^$|").find(ch) != std::string::npos) pattern += '\\';
        pattern += ch;
    }
    return pattern;
}

// What a death test's child needs: the collector's root and the variable names, so
// errors are raised; a headless run; console output on the standard error stream,
// where the test reads it.
void HeadlessGame()
{
    MakeGlobalRoot();
    g_subFunctionsOption |= 1;                    // struct members are named by the instance names
    StepEvent();
    g_fNoErrorWindow = true;
    // Text still buffered for standard output has to go out before the switch, or it would land on
    // the error stream in front of the report and break the match at the start.
    fflush(stdout);
    dup2(STDERR_FILENO, STDOUT_FILENO);
}

void RunUncaught(QFRValue& (*function)(CInstance*, CInstance*, QFRValue&, int, QFRValue**))
{
    try {
        QFRValue result;
        function(nullptr, nullptr, result, 0, nullptr);
    } catch (const QFTWSException& e) {
        // Ends the process in these tests. If the function raised nothing, the statement would run
        // to its end and the death test would fail.
        QFCatchTWSException(e);
    }
}

}  // namespace

TEST(ScriptExceptionDeathTest, UncaughtErrorIsReportedBetweenRulesAndEndsTheGame)
{
    // In this style the child starts the test program anew and runs this test up to the death
    // statement, so it inherits no state from tests that ran earlier.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message brings its own newline, so the second rule starts on a new line. The frames come
    // last, innermost first, and a blank line closes the report.
    const std::string report = kRule + "\n" + StepHead("wheel 2 came off\n") + kRule + "\n" +
                               "tws_Script_scr_wheel (line 4)\n" + "tws_Script_scr_race_step (line 10)\n";
    EXPECT_EXIT(
        {
            HeadlessGame();
            RunUncaught(tws_Script_scr_race_step);
        },
        testing::ExitedWithCode(1), StartsWith("ERROR!!! :: " + report + "\n"));
}

TEST(ScriptExceptionDeathTest, ExceptionOfAPlainValueIsShownAsItsText)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The object model's text of the value, not the number text of "string()":
    // 1.5 is not "1.50" and true is not "1".
    const struct {
        QFRValue value;
        const char* text;
    } cases[] = {
        {QFRValue(7.0), "7"},
        {QFRValue(1.5), "1.5"},
        {QFRValue(true), "true"},
        {QFRValue(0.1), "0.1"},
        {QFRValue(1e21), "1e+21"},
        {QFRValue(-0.0), "0"},
    };
    // A plain value has no message or stack trace members, so its text follows the prefix
    // directly, without rules or frames.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EXIT(
            {
                HeadlessGame();
                QFCatchTWSException(QFTWSException(c.value));
            },
            testing::ExitedWithCode(1), StartsWith(std::string("ERROR!!! :: ") + c.text + "\n\n"));
    }
}

TEST(ScriptExceptionDeathTest, UnhandledExceptionHandlerChoosesTheExitStatus)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            HeadlessGame();
            CScriptRef* handler = new CScriptRef(0, VALUE_UNSET);
            handler->m_callCompiled = tws_Script_scr_on_error;
            handler->m_flags |= OBJ_FLAG_CONSTRUCTOR;
            AddGlobalObject(handler);
            g_ExceptionUnhandledHandler = ObjectValue(handler);
            g_fExceptionThrown = true;
            std::atexit([] {
                // Runs at process exit, after the catcher has set its flags. The exception flag
                // was set to true beforehand, so finding it false shows that it was cleared.
                // Expectations made in the child would not reach the parent; the printed line
                // does.
                if (!Display_Error_Occurred && !g_fExceptionThrown && g_fSuppressErrors && g_ReturnCode == 3)
                    fputs("nothing shown, status kept\n", stderr);
            });
            RunUncaught(tws_Script_scr_race_step);
        },
        testing::ExitedWithCode(3), "nothing shown, status kept");
}

QFRValue& tws_Script_scr_broken_handler(CInstance*, CInstance*, QFRValue& result, int, QFRValue**)
{
    // The error below is raised while the first one is being handled. By then the frames of the
    // failed script have unwound, so this frame is the whole trace.
    SQFStackTrace frame("tws_Script_scr_broken_handler", 2);
    QFError("handler broke\n");
    return result;
}

TEST(ScriptExceptionDeathTest, HandlerThatFailsHasItsOwnErrorReported)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The report holds the handler's error and not the one about the wheel, and the exit status is
    // 1, as with no handler.
    const std::string report =
        kRule + "\n" + StepHead("handler broke\n") + kRule + "\n" + "tws_Script_scr_broken_handler (line 2)\n";
    EXPECT_EXIT(
        {
            HeadlessGame();
            CScriptRef* handler = new CScriptRef(0, VALUE_UNSET);
            handler->m_callCompiled = tws_Script_scr_broken_handler;
            AddGlobalObject(handler);
            g_ExceptionUnhandledHandler = ObjectValue(handler);
            RunUncaught(tws_Script_scr_race_step);
        },
        testing::ExitedWithCode(1), StartsWith("ERROR!!! :: " + report + "\n"));
}

TEST(ScriptExceptionDeathTest, JsonErrorsWriteTheErrorStruct)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Made by running this test once and checked with Python's json.loads, which reads
    // it as the struct's five members in the order of its variables map, whose first 8
    // elements hold all five.
    const std::string json =
        "{\n"
        "  \"stacktrace\":[\n"
        "    \"tws_Script_scr_wheel (line 4)\",\n"
        "    \"tws_Script_scr_race_step (line 10)\"\n"
        "  ],\n"
        "  \"message\":\"wheel 2 came off\\n\",\n"
        "  \"longMessage\":\"ERROR in action number 1\\nof <Unknown Event> for object <undefined>:\\nwheel 2 came off\\n\",\n"
        "  \"script\":\"tws_Script_scr_race_step\",\n"
        "  \"line\":0.0\n"
        "}";
    // With JSON errors on, the prefix changes and the struct replaces the ruled report; the exit
    // status stays 1.
    EXPECT_EXIT(
        {
            HeadlessGame();
            g_fJsonErrors = true;
            RunUncaught(tws_Script_scr_race_step);
        },
        testing::ExitedWithCode(1), StartsWith("FATAL ERROR:\n" + json + "\n"));
}

// Every frame header of every active interpreter run carries its marker; one that lost
// it stops the program through the runtime's assertion handler.
TEST(FrameCheckDeathTest, AFrameHeaderWithoutItsMarkerStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The alignment lets the bytes at offset 64 be used as a frame header.
    alignas(16) uint8_t stack[256] = {};
    VMExec run{};
    run.pStack = stack;
    run.stackSize = int32_t(sizeof stack);
    auto* header = reinterpret_cast<VMFrameHeader*>(stack + 64);
    header->marker = VM_FRAME_MARKER;
    header->bpDistance = -1;
    run.pBP = reinterpret_cast<uint8_t*>(header);
    // This test has no fixture to reset the pointer, and the run is a local variable, so the old
    // value is put back at the end.
    VMExec* const saved = g_pCurrentExec;
    g_pCurrentExec = &run;
    CheckAllVMCallStackFrames();                  // whole: goes on
    header->marker = 0;
    // The process that dies is the child; the parent goes on and restores the pointer. The empty
    // pattern accepts whatever output there is, so the test rests on the process ending
    // abnormally.
    EXPECT_DEATH(CheckAllVMCallStackFrames(), "");
    g_pCurrentExec = saved;
}
