// The dialog built-ins: requests queued one on screen at a time, answers stored by the
// panels' callbacks and delivered as event 63 maps; the deprecated blocking forms,
// show_error's report and the cancelled file panels.
#include <map>
#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/dialogs.h"
#include "core/console.h"
#include "core/debug_tags.h"
#include "core/rvalue_convert.h"
#include "data/ds_map.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/load_save.h"
#include "draw/window_views.h"
#include "platform/file_dialogs.h"
#include "runner/game_header.h"

namespace {

struct Shown {
    int32_t id, kind;
    std::string caption, message, defaultText;
};
// File-level because the presenter is a plain function and can carry no state of its own; SetUp
// empties it for each test.
std::vector<Shown> s_shown;

void Record(int32_t id, int32_t kind, const char* caption, const char* message, const char* defaultText)
{
    s_shown.push_back({id, kind, caption, message, defaultText});
}

// One delivered answer: the event number and the map's values as texts (numbers in %g).
struct Delivered {
    // Stays -1 when no answered record was found, which the tests use to show that nothing was
    // delivered.
    int event = -1;
    std::map<std::string, std::string> values;
};

class Dialogs : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        s_shown.clear();
        SetDialogPresenter(Record);
    }
    void TearDown() override
    {
        // Drops requests a test left unanswered, along with the dialog queue; otherwise a dialog
        // still on screen would hold back the first one of the next test.
        HttpFreeAllRequests();
        SetDialogPresenter(nullptr);
        BuiltinTest::TearDown();
    }
    // What the step's asynchronous stage does with the first answered record.
    static Delivered DeliverNext()
    {
        Delivered out;
        HTTP_REQ_CONTEXT* record = nullptr;
        {
            HTTP_AutoMutex lock;
            // link points at the head or at the previous record's m_pNext, so writing through it
            // unlinks a record without a special case for the first. Requests still waiting for an
            // answer are passed over and stay in the list.
            for (HTTP_REQ_CONTEXT** link = &g_pHttpHead; *link != nullptr; link = &(*link)->m_pNext) {
                if ((*link)->m_status == HTTP_STATUS_COMPLETE) {
                    record = *link;
                    *link = record->m_pNext;
                    break;
                }
            }
        }
        // The lock is already released here, so the record's callback below runs without it; the
        // record is out of the list by then and belongs to this function.
        if (record == nullptr) return out;
        int32_t map = -1;
        out.event = record->m_pProcess(record, record->m_pUserData, &map);
        if (CDS_Map* m = GetDsMap(map)) {
            // Keys missing from the map are left out of values, so comparing the whole of values
            // also checks which of these keys the event carries. Any key not named here goes
            // unnoticed.
            for (const char* key : {"id", "result", "value", "status", "username", "password"}) {
                RValue k{};
                QFSetString(&k, key);
                if (MapStore* found = m->Find(&k)) {
                    if (found->v.Kind() == VALUE_STRING) {
                        out.values[key] = RValueText(found->v);
                    } else {
                        char text[32];
                        // %g turns 1.0 into "1" and keeps six significant digits. Id() formats
                        // with the same pattern, so expected and delivered ids are rendered alike.
                        snprintf(text, sizeof text, "%g", found->v.val);
                        out.values[key] = text;
                    }
                }
                FREE_RValue(&k);
            }
        }
        // The callback has filled the map and the record is no longer in the list, so both have to
        // be destroyed here; HttpFreeAllRequests would not find the record.
        DestroyDsMap(map, true);
        HttpDestroyRequest(record);
        return out;
    }
    static std::string Id(double id)
    {
        char text[32];
        snprintf(text, sizeof text, "%g", id);
        return text;
    }
};

TEST_F(Dialogs, OneDialogOnScreenAtATimeOldestFirst)
{
    const double first = Call("show_message_async", {S("one")}).val;
    // The second request gets its id at once but is only queued, as the single entry in s_shown
    // proves. A number is accepted as the message and shown as the text "2".
    const double second = Call("show_message_async", {R(2)}).val;
    EXPECT_EQ(second, first + 1);
    ASSERT_EQ(s_shown.size(), 1u);
    EXPECT_EQ(s_shown[0].message, "one");
    EXPECT_EQ(s_shown[0].caption, GR_Window_Get_Caption());
    EXPECT_EQ(s_shown[0].kind, DIALOG_MESSAGE);
    EXPECT_EQ(DeliverNext().event, -1) << "nothing answered yet";

    // The callback takes no id: it answers whichever dialog g_idDialog names and then sets that to
    // -1. This is why a second press has nothing to answer.
    InputQueryMessageOK();
    EXPECT_EQ(g_idDialog, -1);
    InputQueryMessageOK();                        // nothing on screen: stores nothing
    Delivered d = DeliverNext();
    EXPECT_EQ(d.event, EVENT_ASYNC_DIALOG);
    EXPECT_EQ(d.values, (std::map<std::string, std::string>{{"id", Id(first)}, {"status", "1"}}));
    ASSERT_EQ(s_shown.size(), 2u) << "the next is shown once the first is delivered";
    EXPECT_EQ(s_shown[1].message, "2");
    // Answering alone does not bring up the next dialog. g_idDialog is -1 between the answer and
    // its delivery, and moves on to the queued id during DeliverNext.
    EXPECT_EQ(g_idDialog, int32_t(second));
    InputQueryMessageOK();
    EXPECT_EQ(DeliverNext().values["id"], Id(second));
}

TEST_F(Dialogs, AnswersBecomeTheEventMaps)
{
    using Values = std::map<std::string, std::string>;
    struct Case {
        const char* builtin;
        std::vector<QFRValue> args;
        const char* shownDefault;                 // the entry's text, for input dialogs
        // A function pointer suffices because the lambdas capture nothing; the callbacks find the
        // request through the dialog on screen.
        void (*answer)();
        Values expected;                          // without the id
    };
    // For text, result keeps the whole entry and value is the number it starts with: "42abc" gives
    // 42 and " -2.5e1z" gives -25. An empty entry has status 0. A login has status 3 with name and
    // password, 4 with a name only, and 0 when cancelled or without a name, in which case the
    // password is blanked too.
    const Case cases[] = {
        {"get_integer_async", {S("Age"), R(7)}, "7", [] { InputQueryHandleReturn("42abc"); },
         {{"result", "42abc"}, {"value", "42"}, {"status", "1"}}},
        {"get_string_async", {S("Name"), S("x")}, "x", [] { InputQueryHandleReturn(""); },
         {{"result", ""}, {"value", "0"}, {"status", "0"}}},
        {"get_string_async", {S("Ratio"), S("")}, "", [] { InputQueryHandleReturn(" -2.5e1z"); },
         {{"result", " -2.5e1z"}, {"value", "-25"}, {"status", "1"}}},
        {"show_question_async", {S("Sure?")}, "", [] { InputQueryQuestionHandleReturn(0); },
         {{"result", "0"}, {"value", "0"}, {"status", "0"}}},
        {"show_question_async", {S("Sure?")}, "", [] { InputQueryQuestionHandleReturn(1); },
         {{"result", "1"}, {"value", "1"}, {"status", "1"}}},
        {"get_login_async", {S("bob"), S("")}, "", [] { InputQueryLoginOK("bob", ""); },
         {{"username", "bob"}, {"password", ""}, {"status", "4"}}},
        {"get_login_async", {S("al"), S("")}, "", [] { InputQueryLoginOK("al", "s#cret"); },
         {{"username", "al"}, {"password", "s#cret"}, {"status", "3"}}},
        {"get_login_async", {S("al"), S("pw")}, "", [] { InputQueryLoginCancel(); },
         {{"username", ""}, {"password", ""}, {"status", "0"}}},
        {"get_login_async", {S(""), S("pw")}, "", [] { InputQueryLoginOK("", "pw"); },
         {{"username", ""}, {"password", ""}, {"status", "0"}}},
    };
    for (const Case& c : cases) {
        // Emptied for each row so that entry 0 is the dialog this row opened.
        s_shown.clear();
        const double id = Call(c.builtin, c.args).val;
        ASSERT_EQ(s_shown.size(), 1u) << c.builtin;
        EXPECT_EQ(s_shown[0].defaultText, c.shownDefault) << c.builtin;
        c.answer();
        Delivered d = DeliverNext();
        EXPECT_EQ(d.event, EVENT_ASYNC_DIALOG);
        // The id is known only once the request is made, so it is added to a copy of the row's
        // map.
        Values expected = c.expected;
        expected["id"] = Id(id);
        EXPECT_EQ(d.values, expected) << c.builtin << " " << RValueText(c.args[0]);
    }
    s_shown.clear();
    // The presenter has no fields of its own for a login: the user name arrives as the caption and
    // the password as the message. The request stays unanswered and is freed by TearDown.
    Call("get_login_async", {S("ann"), S("pw")});
    EXPECT_EQ(s_shown[0].caption, "ann") << "the login panel is prefilled";
    EXPECT_EQ(s_shown[0].message, "pw");
}

TEST_F(Dialogs, AnswersForGoneRequestsAreDropped)
{
    const int32_t id = int32_t(Call("show_question_async", {S("?")}).val);
    HttpFreeAllRequests();                        // the game ended
    EXPECT_EQ(g_idDialog, -1);
    // Both calls name ids without a record: the first was just freed, the second was never issued.
    // They must find nothing to store into, and no event may follow.
    InputQuery::SetResult(id, 1, "1");
    InputQuery::SetUserNamePassword(id + 100, 1, "a#b");
    EXPECT_EQ(DeliverNext().event, -1);
    // The queue went with the records: a new dialog is shown at once.
    s_shown.clear();
    Call("show_message_async", {S("next")});
    EXPECT_EQ(s_shown.size(), 1u);
}

// The platform's panels only show themselves: every asynchronous built-in returns its
// id with the panel up and nothing answered; the panel's buttons answer later. A panel
// that cannot be shown is answered at once.
TEST_F(Dialogs, PlatformPanelsAreShownWithoutWaitingForTheAnswer)
{
    // Static because the hooks are lambdas without captures. The values outlive the test body, so
    // each row sets both before use.
    static std::vector<std::string> shown;
    static bool canShow = true;
    const DialogHooks saved = g_DialogHooks;
    // The comma expression first records the text and then returns canShow, so a panel that fails
    // to show is still recorded as tried.
    g_DialogHooks.message = [](const char*, const char* m, int32_t) { return shown.push_back(m), canShow; };
    g_DialogHooks.question = [](const char* m) { return shown.push_back(m), canShow; };
    g_DialogHooks.textEntry = [](const char*, const char* m, const char*) { return shown.push_back(m), canShow; };
    g_DialogHooks.login = [](const char* u, const char*, int32_t) { return shown.push_back(u), canShow; };
    // Removes the presenter installed by SetUp; with none set, requests go to the platform hooks
    // above.
    SetDialogPresenter(nullptr);
    struct Case {
        const char* builtin;
        std::vector<QFRValue> args;
        std::string answered;                     // the status delivered when no panel shows
        std::string console;                      // what the debug console then says
        std::string err;                          // and standard error
    };
    // Without a panel a message counts as acknowledged (status 1) and its text goes to standard
    // error, while the others count as cancelled (status 0). Text entries and logins say so on the
    // debug console; a question says nothing.
    const Case cases[] = {{"show_message_async", {S("m")}, "1", "", "m\n"},
                          {"show_question_async", {S("q")}, "0", "", ""},
                          {"get_string_async", {S("s"), S("d")}, "0",
                           "No window for a text entry: the dialog \"s\" is cancelled\n", ""},
                          {"get_integer_async", {S("i"), R(7)}, "0",
                           "No window for a text entry: the dialog \"i\" is cancelled\n", ""},
                          {"get_login_async", {S("ann"), S("pw")}, "0",
                           "No window for a login panel: the login dialog is cancelled\n", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.builtin);
        HttpFreeAllRequests();
        shown.clear();
        canShow = true;
        const double id = Call(c.builtin, c.args).val;
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(g_idDialog, int32_t(id));
        EXPECT_EQ(DeliverNext().event, -1) << "answered during the call";
        // The first request is still on screen and would make the next one wait in the queue, so
        // it has to go before the second pass.
        HttpFreeAllRequests();
        canShow = false;                          // no window: answered at once
        TErrStreamConsole console;
        tagIConsole* const before = dbg_csol;
        // The console is a local of this iteration, so the global pointer is put back right after
        // the call and before it goes out of scope.
        dbg_csol = &console;
        testing::internal::CaptureStderr();
        const double next = Call(c.builtin, c.args).val;
        const std::string err = testing::internal::GetCapturedStderr();
        dbg_csol = before;
        EXPECT_EQ(console.Text(), c.console);
        EXPECT_EQ(err, c.err);
        const Delivered d = DeliverNext();
        EXPECT_EQ(d.event, EVENT_ASYNC_DIALOG);
        EXPECT_EQ(d.values.at("id"), Id(next));
        EXPECT_EQ(d.values.at("status"), c.answered);
    }
    g_DialogHooks = saved;
}

// The blocking input and question return the panel's answer; without a window to show
// them, an empty text and no.
TEST_F(Dialogs, BlockingInputAndQuestionReturnThePanelsAnswer)
{
    const DialogHooks saved = g_DialogHooks;
    // A null blocking hook stands for having no window. Input still returns 1 then, and hands back
    // an empty text rather than the default "x".
    g_DialogHooks.textEntryBlocking = nullptr;
    g_DialogHooks.questionBlocking = nullptr;
    char* text = nullptr;
    EXPECT_EQ(InputQuery::Input("c", "Name", "x", &text), 1);
    EXPECT_STREQ(text, "");
    // Input allocates the text and the caller owns it, so each answer is freed before or after its
    // check but once per call.
    QFStrFree(text);
    EXPECT_EQ(InputQuery::Question("c", "Sure?"), 0);
    // Building the answer from the default shows that the default reaches the panel: "x" becomes
    // "x42".
    g_DialogHooks.textEntryBlocking = [](const char*, const char*, const char* d, std::string* answer) {
        *answer = std::string(d) + "42";
        return true;
    };
    g_DialogHooks.questionBlocking = [](const char*, const char*) { return 1; };
    EXPECT_EQ(InputQuery::Input("c", "Name", "x", &text), 1);
    EXPECT_STREQ(text, "x42");
    QFStrFree(text);
    EXPECT_EQ(InputQuery::Question("c", "Sure?"), 1);
    EXPECT_EQ(DeliverNext().event, -1) << "no request is made";
    g_DialogHooks = saved;
}

TEST_F(Dialogs, BlockingFormsNameTheirReplacement)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        const char* replacement;
    };
    const Case cases[] = {{"show_question", {S("Sure?")}, "show_question_async"},
                          {"get_string", {S("a"), S("b")}, "get_string_async"},
                          {"get_integer", {S("a"), R(1)}, "get_integer_async"}};
    for (const Case& c : cases) {
        s_shown.clear();
        // The message of the previous row is never answered. Without this it would still be on
        // screen, the new one would be queued, and s_shown would stay empty.
        HttpFreeAllRequests();
        const QFRValue result = Call(c.name, c.args);
        // The deprecated forms do not wait for or invent an answer: the script gets undefined, and
        // the only dialog is the notice naming the replacement.
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << c.name;
        ASSERT_EQ(s_shown.size(), 1u) << c.name;
        EXPECT_EQ(s_shown[0].kind, DIALOG_MESSAGE);
        EXPECT_EQ(s_shown[0].message, std::string("'") + c.name + "' has been deprecated on this platform.\nPlease use '" +
                                          c.replacement + "' instead.");
    }
}

TEST_F(Dialogs, ShowErrorReportsTheTextUnchanged)
{
    Debug_ClearTags();
    const uint8_t debugBuild = g_DebugBuild;
    g_DebugBuild = 0;
    // The percent signs check that the text is not used as a format string on its way to the
    // report; "%d" has to come out literally.
    const std::string report = errors.During([] { Call("show_error", {S("100% %d"), R(0)}); });
    EXPECT_NE(report.find("100% %d"), std::string::npos) << report;
    // The debugger's tag follows the report: a report raised to the script ends the
    // built-in first; with errors suppressed the tag is kind 1, with the dialogs.
    EXPECT_EQ(Debug_TagCount(), 0);
    EXPECT_TRUE(ErrorCapture::Suppressed([] { Call("show_error", {S("100% %d"), R(1)}); }));
    ASSERT_EQ(Debug_TagCount(), 1);
    int kind = 0;
    EXPECT_STREQ(Debug_GetTag(0, &kind), "Show error");
    EXPECT_EQ(kind, 1);
    Debug_ClearTags();
    g_DebugBuild = debugBuild;
}

TEST_F(Dialogs, CancelledFilePanelsGiveNothing)
{
    // The panel program cancels at once (as a player closing it would).
    const char* program = g_pFileDialogProgram;
    // The standard Unix command false exits at once with a failure code and prints nothing, so no
    // file name comes back.
    g_pFileDialogProgram = "false";
    for (const char* name : {"get_open_filename", "get_save_filename"}) {
        EXPECT_EQ(TextOf(Call(name, {S("Text|*.txt"), S("a.txt")})), "") << name;
    }
    for (const char* name : {"get_open_filename_ext", "get_save_filename_ext"}) {
        EXPECT_EQ(TextOf(Call(name, {S("Text|*.txt"), S("a.txt"), S("/tmp"), S("Pick")})), "") << name;
    }
    // A cancelled panel must not add a path to either whitelist, so both are still unset after all
    // four built-ins.
    EXPECT_EQ(g_pLoadWhitelist, nullptr);
    EXPECT_EQ(g_pSaveWhitelist, nullptr);
    g_pFileDialogProgram = program;
}

}  // namespace
