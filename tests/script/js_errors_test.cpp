// Error objects, throws that no try block catches, and the handler of exceptions
// that nobody catches.
#include <gtest/gtest.h>

#include <string>

#include "core/exception_state.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/js_conversions.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "script/code_function.h"
#include "script/js_errors.h"
#include "script/js_functions.h"
#include "script/script_exception.h"
#include "script/variable_access.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

// A null pointer or a value of another kind comes back as "<not text>", so a missing member fails
// a comparison with a readable message instead of being dereferenced. Empty text still comes back
// as "", which keeps an empty message distinct from an absent one.
std::string TextOf(const RValue* value)
{
    return value != nullptr && value->Kind() == VALUE_STRING ? RValueText(*value) : "<not text>";
}

// Has the signature of a built-in and leaves its result untouched. The handler tests need only
// something callable to install; none of them checks an effect of running it.
void EmptyMethod(RValue&, CInstance*, CInstance*, int, RValue*) {}

class JSErrorsTest : public ::testing::Test {
protected:
    void SetUp() override { MakeGlobalRoot(); }

    void TearDown() override
    {
        // The pending exception and the handler are globals that outlive the fixture, so their
        // values are released before the objects they may refer to are freed.
        FREE_RValue(&g_exceptionVar);
        FREE_RValue(&g_ExceptionUnhandledHandler);
        // The kind is set by hand because the next test may expect a handler that was never
        // installed: the first Install must then return VALUE_UNSET, not VALUE_UNDEFINED.
        g_ExceptionUnhandledHandler.kind = VALUE_UNSET;
        g_fExceptionThrown = false;
        g_fDoExceptionUnwind = false;
        FreeEveryObject();
        FINALIZE_Code_Function();
    }

    // Installs value as the handler; the previous one comes back.
    QFRValue Install(RValue value)
    {
        // The built-in writes the outgoing handler into its result, and the address of the
        // by-value parameter serves as an argument array of one element.
        QFRValue previous;
        F_ExceptionUnhandledHandler(previous, nullptr, nullptr, 1, &value);
        return previous;
    }

    ErrorCapture errors_;
};

TEST_F(JSErrorsTest, EachKindBuildsAnErrorObjectWithItsNameMessageAndConstructorHolder)
{
    // The built-ins share one signature, so a single loop can check them all; only the expected
    // name differs between rows.
    const struct {
        void (*make)(RValue&, CInstance*, CInstance*, int, RValue*);
        const char* name;
    } kinds[] = {
        {F_JSSyntaxErrorCall, "SyntaxError"}, {F_JSRangeErrorCall, "RangeError"},
        {F_JSReferenceErrorCall, "ReferenceError"}, {F_JSTypeErrorCall, "TypeError"},
        {F_JSURIErrorCall, "URIError"},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        QFRValue message("went wrong", true);
        QFRValue error;
        kind.make(error, nullptr, nullptr, 1, &message);
        // Fatal on failure, because the lines below dereference pObj, which means something only
        // for an object.
        ASSERT_EQ(error.Kind(), VALUE_OBJECT);
        QFObjectBase* obj = error.pObj;
        EXPECT_STREQ(obj->m_class, "Error");
        EXPECT_TRUE(obj->IsExtensible());
        EXPECT_EQ(obj->m_pPrototype, g_pErrorPrototype);
        // These three are plain members with flags 0, unlike slot 0 and the constructor below,
        // which must both carry 6.
        for (const char* member : {"message", "name", "callstack"}) {
            const RValue* value = obj->FindValue(member);
            ASSERT_NE(value, nullptr) << member;
            EXPECT_EQ(value->Kind(), VALUE_STRING) << member;
            EXPECT_EQ(value->flags, 0u) << member;
        }
        EXPECT_EQ(TextOf(obj->FindValue("message")), "went wrong");
        EXPECT_EQ(TextOf(obj->FindValue("name")), kind.name);

        // Slot 0 leads to a separate holder object whose constructor member points back at the
        // error itself. The two therefore form a cycle: error, slot 0, holder, constructor, error.
        const RValue* slot0 = obj->InternalReadQFVar(0);
        ASSERT_NE(slot0, nullptr);
        ASSERT_EQ(slot0->Kind(), VALUE_OBJECT);
        EXPECT_EQ(slot0->flags, 6u);
        QFObjectBase* holder = slot0->pObj;
        EXPECT_EQ(holder->m_pPrototype, g_pStandardObjectPrototype);
        const RValue* constructor = holder->FindValue("constructor");
        ASSERT_NE(constructor, nullptr);
        EXPECT_EQ(constructor->pObj, obj);
        EXPECT_EQ(constructor->flags, 6u);
    }
    // With no arguments the argument pointer is null and must not be read. The message member
    // still has to exist as empty text; were it missing, TextOf would give "<not text>" and the
    // check would fail.
    QFRValue bare;
    F_JSTypeErrorCall(bare, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(TextOf(bare.pObj->FindValue("message")), "");
}

TEST_F(JSErrorsTest, AnErrorReadsAsItsNameAndMessage)
{
    // The separator belongs to the message: "no such thing" gives "RangeError: no such thing",
    // while an empty message gives "RangeError" with no colon or space after it.
    const struct {
        const char* message;
        const char* text;
    } cases[] = {{"no such thing", "RangeError: no such thing"}, {"", "RangeError"}};
    for (const auto& c : cases) {
        QFRValue message(c.message, true);
        QFRValue error;
        F_JSRangeErrorCall(error, nullptr, nullptr, 1, &message);
        QFRValue text;
        EXPECT_EQ(F_JS_ToString(&text, &error), 0);
        EXPECT_EQ(TextOf(&text), c.text);
    }
}

TEST_F(JSErrorsTest, AThrowNobodyCatchesIsReportedWithItsText)
{
    const std::string thrown = errors_.During([] { JSThrowReferenceError("Trying to find a constructor which does not exist"); });
    EXPECT_NE(thrown.find("Unable to find a handler for exception ReferenceError: Trying to find a constructor which "
                          "does not exist\n"),
              std::string::npos)
        << thrown;
    // With no try block around the throw, the exception is marked as thrown but no unwinding is
    // requested, so control returns here and the test can go on.
    EXPECT_TRUE(g_fExceptionThrown);
    EXPECT_FALSE(g_fDoExceptionUnwind);

    QFRValue text("oops", true);
    QFRValue result;
    // A thrown text is reported as it stands, with no error name in front, and stays readable in
    // g_exceptionVar after the throw returns.
    const std::string plain = errors_.During([&] { F_JSThrow(result, nullptr, nullptr, 1, &text); });
    EXPECT_NE(plain.find("Unable to find a handler for exception oops\n"), std::string::npos) << plain;
    EXPECT_EQ(TextOf(&g_exceptionVar), "oops");

    QFRValue unused;
    // Finishing a catch is what takes the thrown mark down again; it had stayed set through both
    // throws above.
    F_JSFinishCatch(unused, nullptr, nullptr, 0, nullptr);
    EXPECT_FALSE(g_fExceptionThrown);
}

// The interpreter's throw drops the flags a failed read left; a throw by the built-in
// leaves them to the code that raised them.
TEST_F(JSErrorsTest, TheInterpretersThrowClearsThePendingReadFlags)
{
    const struct {
        const char* what;
        bool interpreter;
    } cases[] = {{"QFThrow", true}, {"@@throw@@", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Raised anew for each case, since the interpreter's throw in the first one is expected to
        // clear both.
        g_fIndexOutOfRange = true;
        g_fInstanceNotFound = true;
        QFRValue text("oops", true);
        QFRValue result;
        errors_.During([&] {
            if (c.interpreter) QFThrow(&text);
            else F_JSThrow(result, nullptr, nullptr, 1, &text);
        });
        // For QFThrow the expected value is false, for @@throw@@ it is true: the flag must survive
        // exactly when the built-in did the throwing.
        EXPECT_EQ(g_fIndexOutOfRange, !c.interpreter);
        EXPECT_EQ(g_fInstanceNotFound, !c.interpreter);
    }
    // The built-in case leaves both flags raised and TearDown does not touch them, so without this
    // they would carry over into later tests.
    g_fIndexOutOfRange = false;
    g_fInstanceNotFound = false;
}

TEST_F(JSErrorsTest, TheRuntimesOwnErrorStructLeavesAsTheNativeException)
{
    QFObjectBase* error = NewStruct();
    // The class text is the one thing that sets this struct apart from an ordinary one, and the
    // throw is expected to leave as a C++ exception because of it.
    error->m_class = "QFTWSException";
    RValue value = ObjectValue(error);
    QFRValue result;
    try {
        F_JSThrow(result, nullptr, nullptr, 1, &value);
        FAIL() << "nothing was raised";
    } catch (const QFTWSException& e) {
        // Compares addresses: the exception must carry the very struct that was thrown, not a
        // copy.
        EXPECT_EQ(e.m_value.pObj, error);
    }
}

TEST_F(JSErrorsTest, FinallyWithoutAThrowLeavesTheResult)
{
    // Starts from a recognisable value, so that a write to the result by the finally built-in
    // would show.
    QFRValue result(5.0);
    F_JSFinishFinally(result, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.val, 5.0);
}

TEST_F(JSErrorsTest, TheHandlerIsInstalledAndThePreviousOneReturned)
{
    // Adds an entry to the function table so that the_numb - 1, used below as the handler's index,
    // names this method.
    Function_Add("je_nothing", EmptyMethod, 0, false);
    QFObjectBase* first = JS_SetupFunction(EmptyMethod, 0, false);

    QFRValue previous = Install(ObjectValue(first));
    EXPECT_EQ(previous.Kind(), VALUE_UNSET);
    EXPECT_EQ(g_ExceptionUnhandledHandler.pObj, first);

    RValue index;
    SetReal(&index, double(the_numb - 1));
    previous = Install(index);
    EXPECT_EQ(previous.pObj, first);
    // A valid index is not stored as a number: it is turned into a method object, and that object
    // becomes the handler.
    ASSERT_EQ(g_ExceptionUnhandledHandler.Kind(), VALUE_OBJECT);
    QFObjectBase* method = g_ExceptionUnhandledHandler.pObj;
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->m_kind, OBJECT_KIND_SCRIPTREF);

    // The installed handler is kept alive; the one it replaced is not. A weak reference
    // tells, where the freed object's address may already hold a new one.
    auto* weak = new CWeakRef();
    // The link is made in both directions, the reference knowing its target and the target its
    // reference, so that freeing the target can clear m_pTarget. Registering the reference as a
    // global object keeps it alive through the collection, so it can still be read afterwards.
    weak->SetReference(first);
    first->AddWeakReference(weak);
    AddGlobalObject(weak);
    // One full collection frees it. It once stayed installed when `first` took the
    // address of a method an earlier test had cached, and the cache handed it out.
    DoFullGC();
    EXPECT_TRUE(IsLive(method));
    // The local previous still holds first at this point, yet the object must be gone: a value on
    // the C++ stack does not count as a root here.
    EXPECT_EQ(weak->m_pTarget, nullptr);
    RemoveGlobalObject(weak);

    RValue undefined;
    SetUndefined(&undefined);
    // Undefined is accepted as a handler value and stored as such, which differs from the unset
    // state before the first installation.
    previous = Install(undefined);
    EXPECT_EQ(previous.pObj, method);
    EXPECT_EQ(g_ExceptionUnhandledHandler.Kind(), VALUE_UNDEFINED);
}

TEST_F(JSErrorsTest, AHandlerThatCannotBeCalledIsReportedAndStillInstalled)
{
    // A callable handler is in place first, so the opening case shows that a rejected value really
    // replaces a working one.
    QFObjectBase* kept = JS_SetupFunction(EmptyMethod, 0, false);
    Install(ObjectValue(kept));

    RValue invalid;
    SetReal(&invalid, 99999);
    QFRValue text("handler", true);
    RValue null{};
    null.kind = VALUE_NULL;
    QFObjectBase* plain = NewStruct();
    RValue structValue = ObjectValue(plain);
    RValue pointer{};
    pointer.kind = VALUE_PTR;
    const struct {
        const char* what;
        RValue value;
        const char* report;
    } cases[] = {
        {"invalid index", invalid, "attempting to call invalid function with script index 99999"},
        {"text", text, "argument needs to be callable"},
        {"null", null, "argument needs to be callable"},
        {"struct", structValue, "argument needs to be callable"},
        {"pointer", pointer, "unhandled type for JS_IsCallable 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string report = errors_.During([&] { Install(c.value); });
        EXPECT_NE(report.find(c.report), std::string::npos) << report;
        // Only a number names an instance: a text is never read as an id.
        EXPECT_EQ(report.find("convert"), std::string::npos) << report;
        // The value is stored as given. The index 99999 stays a real, where the valid index in the
        // test above became a method object.
        EXPECT_EQ(g_ExceptionUnhandledHandler.Kind(), c.value.Kind());
        if (c.value.Kind() == VALUE_OBJECT) {
            EXPECT_EQ(g_ExceptionUnhandledHandler.pObj, c.value.pObj);
        } else if (c.value.Kind() == VALUE_REAL) {
            EXPECT_EQ(g_ExceptionUnhandledHandler.val, c.value.val);
        } else if (c.value.Kind() == VALUE_STRING) {
            EXPECT_EQ(TextOf(&g_ExceptionUnhandledHandler), "handler");
        }
        // The installed struct is kept alive as the handler.
        if (c.value.Kind() == VALUE_OBJECT) {
            DoFullGC();
            EXPECT_TRUE(IsLive(plain));
        }
    }

    // Where a report returns, the value is installed all the same.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { Install(pointer); }));
    EXPECT_EQ(g_ExceptionUnhandledHandler.Kind(), VALUE_PTR);
}

}  // namespace
