/*
 * Shows message, question, text and login dialogs without stopping the program, along with
 * blocking boxes and file-name panels. Each asynchronous dialog is a request record whose user
 * data is a DIALOG_REQ_CONTEXT, and s_queue lets one be shown at a time. A panel answers through
 * the InputQuery callbacks, which take g_idDialog, store the answer and mark the record complete.
 * The record's process function then turns the answer into a map for the asynchronous dialog
 * event, unqueues the request and shows the next. DialogCleanup frees the context.
 */
#include "builtins/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "builtins/dialog_debugger_hooks.h"
#include "builtins/string_steps.h"
#include "core/console.h"
#include "core/debug_tags.h"
#include "core/file_paths.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "data/ds_tables.h"
#include "data/http_requests.h"
#include "data/load_save.h"
#include "draw/window_views.h"
#include "platform/input/io_state.h"
#include "platform/os/display_mode.h"
#include "platform/os/message_box.h"
#include "runner/game_header.h"
#include "runner/main_loop.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

// Id of the dialog on screen that still awaits its answer, or -1. The panels' callbacks ignore an
// answer while it is -1.
int32_t g_idDialog = -1;
// constinit puts the nulls in place before any dynamic initialization, so this definition cannot
// overwrite hooks registered during start-up.
constinit DialogHooks g_DialogHooks = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

namespace {

// A dialog request: the record's user data.
struct DIALOG_REQ_CONTEXT {
    // Set right after HttpCreateRequest returns. The context lives as long as the record needs it:
    // the record's cleanup deletes it.
    HTTP_REQ_CONTEXT* record = nullptr;
    std::string caption, message, defaultText;    // login: user name and password in the first two
    int32_t kind = DIALOG_MESSAGE;
    DIALOG_REQ_CONTEXT* next = nullptr;           // the next older request of the queue
    int32_t status = 0;                           // the answer's
    std::string data;                             // the answer's text, a zero byte inside for logins
    int32_t dataLength = 0;

    // Queue a request of each kind and give its id; the first of an empty queue is shown.
    static int32_t AddInputDialog(const char* caption, const char* message, const char* defaultText);
    static int32_t AddQuestionDialog(const char* caption, const char* message);
    static int32_t AddMessageDialog(const char* caption, const char* message);
    static int32_t AddLoginDialog(const char* userName, const char* password);
    // Shows the oldest request of the queue.
    static void Kick();
};

DIALOG_REQ_CONTEXT* s_queue = nullptr;            // newest first; the last one is on screen
DialogPresenter s_presenter = nullptr;

DIALOG_REQ_CONTEXT* Oldest()
{
    // New requests go in at the head, so the oldest is at the tail; null for an empty queue.
    DIALOG_REQ_CONTEXT* d = s_queue;
    while (d != nullptr && d->next != nullptr) d = d->next;
    return d;
}

void Unqueue(DIALOG_REQ_CONTEXT* request)
{
    // Walking the links rather than the nodes treats the head like any other entry. A request not
    // in the queue is left alone, which DialogCleanup relies on after RemoveDialogAndKick has
    // already taken it out.
    for (DIALOG_REQ_CONTEXT** link = &s_queue; *link != nullptr; link = &(*link)->next) {
        if (*link == request) {
            *link = request->next;
            return;
        }
    }
}

// The platform's panels: each only shows itself, and its buttons answer later through
// the same callbacks as here. One that cannot be shown is answered at once.
void PlatformPresenter(int32_t id, int32_t kind, const char* caption, const char* message, const char* defaultText)
{
    const DialogHooks& h = g_DialogHooks;
    switch (kind) {
    case DIALOG_MESSAGE:
        // Without a window there is nobody to press OK: it counts as pressed.
        if (h.message == nullptr || !h.message(caption, message, id)) {
            fprintf(stderr, "%s\n", message);
            InputQueryMessageOK();
        }
        break;
    case DIALOG_QUESTION:
        if (h.question == nullptr || !h.question(message)) InputQueryQuestionHandleReturn(0);
        break;
    case DIALOG_INPUT:
        if (h.textEntry == nullptr || !h.textEntry(caption, message, defaultText)) {
            dbg_csol->Output("No window for a text entry: the dialog \"%s\" is cancelled\n", message);
            InputQueryHandleReturn("");
        }
        break;
    default:
        // A login request carries the user name and password to start from.
        if (h.login == nullptr || !h.login(caption, message, id)) {
            dbg_csol->Output("No window for a login panel: the login dialog is cancelled\n");
            InputQueryLoginCancel();
        }
        break;
    }
}

void DIALOG_REQ_CONTEXT::Kick()
{
    DIALOG_REQ_CONTEXT* d = Oldest();
    if (d == nullptr) return;
    // Set before the presenter runs, because PlatformPresenter can answer within the call and the
    // callbacks need the id.
    g_idDialog = d->record->m_id;
    (s_presenter != nullptr ? s_presenter : PlatformPresenter)(d->record->m_id, d->kind, d->caption.c_str(),
                                                               d->message.c_str(), d->defaultText.c_str());
}

void RemoveDialogAndKick(DIALOG_REQ_CONTEXT* d)
{
    // Unqueued first, or Kick would find and show the same request again. The context is not
    // deleted here; that is left to DialogCleanup.
    Unqueue(d);
    DIALOG_REQ_CONTEXT::Kick();
}

// The number the text begins with, as strtod reads it; 0 for none.
double LeadingNumber(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    return end == text ? 0.0 : value;
}

int InputDialogASync(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapId)
{
    auto* d = static_cast<DIALOG_REQ_CONTEXT*>(userData);
    // Going through c_str cuts the text at its first zero byte, and substr accepts a length one
    // past the text. The string must outlive CreateDsMap, since an entry holds a bare pointer to
    // it. An answer of "5 apples" gives that result and the value 5.
    const std::string result = d->data.substr(0, size_t(d->dataLength > 0 ? d->dataLength : 0)).c_str();
    const DsMapEntry entries[] = {{"id", double(d->record->m_id), nullptr},
                                  {"result", 0.0, result.c_str()},
                                  {"value", LeadingNumber(result.c_str()), nullptr},
                                  {"status", double(d->status), nullptr}};
    *mapId = CreateDsMap(4, entries);
    RemoveDialogAndKick(d);
    return EVENT_ASYNC_DIALOG;
}

int QuestionDialogASync(HTTP_REQ_CONTEXT* record, void* userData, int32_t* mapId)
{
    // The answer text is "1" or "0" when it comes from InputQueryQuestionHandleReturn, so value
    // becomes 1 or 0.
    return InputDialogASync(record, userData, mapId);
}

int MessageDialogASync(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapId)
{
    auto* d = static_cast<DIALOG_REQ_CONTEXT*>(userData);
    const DsMapEntry entries[] = {{"id", double(d->record->m_id), nullptr}, {"status", double(d->status), nullptr}};
    *mapId = CreateDsMap(2, entries);
    RemoveDialogAndKick(d);
    return EVENT_ASYNC_DIALOG;
}

int LoginDialogASync(HTTP_REQ_CONTEXT*, void* userData, int32_t* mapId)
{
    auto* d = static_cast<DIALOG_REQ_CONTEXT*>(userData);
    // "user\0password": the name is the text up to its length, the password what follows
    // the zero byte that ends it.
    const size_t n = size_t(d->dataLength > 0 ? d->dataLength : 0);
    const std::string user = d->data.substr(0, n).c_str();
    const size_t zero = d->data.find('\0');
    const std::string password = zero != std::string::npos ? d->data.substr(zero + 1).c_str() : "";
    const DsMapEntry entries[] = {{"id", double(d->record->m_id), nullptr},
                                  {"username", 0.0, user.c_str()},
                                  {"password", 0.0, password.c_str()},
                                  {"status", double(d->status), nullptr}};
    *mapId = CreateDsMap(4, entries);
    RemoveDialogAndKick(d);
    return EVENT_ASYNC_DIALOG;
}

// Also runs when the request list is emptied before the answer came.
void DialogCleanup(HTTP_REQ_CONTEXT* record)
{
    auto* d = static_cast<DIALOG_REQ_CONTEXT*>(record->m_pUserData);
    // The pointer is cleared below, so a second cleanup of the same record does nothing.
    if (d == nullptr) return;
    Unqueue(d);
    // A panel may still be open; with the id gone, its late answer is dropped.
    if (g_idDialog == record->m_id) g_idDialog = -1;
    delete d;
    record->m_pUserData = nullptr;
}

int32_t AddDialog(int32_t kind, const char* caption, const char* message, const char* defaultText)
{
    // Indexed by kind, so the order must match the DIALOG_ constants: input, question, message,
    // login from 0 to 3.
    static const PFN_HTTP_PROCESS kProcess[] = {InputDialogASync, QuestionDialogASync, MessageDialogASync,
                                                LoginDialogASync};
    ExitFullScreen();
    auto* d = new DIALOG_REQ_CONTEXT();
    // Copied, with null as empty, because a queued dialog may be shown long after the caller's
    // strings are gone.
    d->caption = caption != nullptr ? caption : "";
    d->message = message != nullptr ? message : "";
    d->defaultText = defaultText != nullptr ? defaultText : "";
    d->kind = kind;
    d->record = HttpCreateRequest(nullptr, kProcess[kind], DialogCleanup, d);
    // Read before Kick, which may answer the request at once.
    const int32_t id = d->record->m_id;
    // Taken before the new request is linked in. Only the first of an empty queue is shown here; a
    // later one waits until RemoveDialogAndKick reaches it.
    const bool wasEmpty = s_queue == nullptr;
    d->next = s_queue;
    s_queue = d;
    if (wasEmpty) DIALOG_REQ_CONTEXT::Kick();
    return id;
}

int32_t DIALOG_REQ_CONTEXT::AddInputDialog(const char* caption, const char* message, const char* defaultText)
{
    return AddDialog(DIALOG_INPUT, caption, message, defaultText);
}
int32_t DIALOG_REQ_CONTEXT::AddQuestionDialog(const char* caption, const char* message)
{
    return AddDialog(DIALOG_QUESTION, caption, message, nullptr);
}
int32_t DIALOG_REQ_CONTEXT::AddMessageDialog(const char* caption, const char* message)
{
    return AddDialog(DIALOG_MESSAGE, caption, message, nullptr);
}
int32_t DIALOG_REQ_CONTEXT::AddLoginDialog(const char* userName, const char* password)
{
    return AddDialog(DIALOG_LOGIN, userName, password, nullptr);
}

// The request of the id, under the request mutex; null when it has gone.
DIALOG_REQ_CONTEXT* FindRequest(int32_t id)
{
    // The list can hold other kinds of request; comparing the cleanup function picks out the
    // dialogs, and only then is the cast of the user data valid.
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext)
        if (r->m_id == id && r->m_pCleanup == DialogCleanup) return static_cast<DIALOG_REQ_CONTEXT*>(r->m_pUserData);
    return nullptr;
}

// The on-screen id, taken: the dialog is no longer shown.
int32_t TakeDialogId()
{
    const int32_t id = g_idDialog;
    // Cleared at once, so a second callback from the same panel finds -1 and is ignored.
    g_idDialog = -1;
    return id;
}

const char* Caption() { return GR_Window_Get_Caption(); }

void Deprecated(const char* name, const char* replacement)
{
    char text[256];
    snprintf(text, sizeof text, "'%s' has been deprecated on this platform.\nPlease use '%s' instead.", name, replacement);
    InputQuery::ShowMessageASync(Caption(), text);
    IO_Clear();
}

}  // namespace

// ---------------------------------------------------------------- the queue

int32_t InputQuery::InputAsync(const char* caption, const char* message, const char* defaultText)
{
    return DIALOG_REQ_CONTEXT::AddInputDialog(caption, message, defaultText);
}
int32_t InputQuery::QuestionAsync(const char* caption, const char* message)
{
    return DIALOG_REQ_CONTEXT::AddQuestionDialog(caption, message);
}
int32_t InputQuery::ShowMessageASync(const char* caption, const char* message)
{
    return DIALOG_REQ_CONTEXT::AddMessageDialog(caption, message);
}
int32_t InputQuery::LoginASync(const char* userName, const char* password)
{
    return DIALOG_REQ_CONTEXT::AddLoginDialog(userName, password);
}

void InputQuery::SetResult(int32_t id, int32_t status, const char* text)
{
    HTTP_AutoMutex lock;
    DIALOG_REQ_CONTEXT* d = FindRequest(id);
    // The request may have been cleaned up while its dialog was open; the answer is then dropped.
    if (d == nullptr) return;
    d->status = status;
    d->data = text != nullptr ? text : "";
    // The length includes the terminating zero: "OK" gives 3. InputDialogASync cuts it off again.
    d->dataLength = int32_t(d->data.size() + 1);
    // Marked complete last, since the process function reads the fields filled in above.
    HttpSetStatus(d->record, HTTP_STATUS_COMPLETE);
}

// text is the user name, one separator character and the password; n is the length of the name.
void InputQuery::SetUserNamePassword(int32_t id, int32_t n, const char* text)
{
    HTTP_AutoMutex lock;
    DIALOG_REQ_CONTEXT* d = FindRequest(id);
    if (d == nullptr) return;
    d->data = text != nullptr ? text : "";
    d->status = n;
    d->dataLength = n;
    // The separator becomes the zero byte LoginDialogASync looks for. "bob#pw" with n = 3 turns
    // into "bob", zero, "pw", with length 3 and status 4; a cancel with n = 0 keeps status 0.
    if (n > 0 && size_t(n) < d->data.size()) {
        d->data[size_t(n)] = '\0';
        d->status = n + 1;
    }
    HttpSetStatus(d->record, HTTP_STATUS_COMPLETE);
}

// Waits for the answer and bypasses the queue. The return value is 1 whatever happened; a missing
// or failed hook shows only as empty text. The text comes from QFStrDup, so the caller owns it.
int32_t InputQuery::Input(const char* caption, const char* message, const char* defaultText, char** outText)
{
    ExitFullScreen();
    std::string answer;
    if (g_DialogHooks.textEntryBlocking == nullptr ||
        !g_DialogHooks.textEntryBlocking(caption, message, defaultText, &answer))
        answer.clear();
    if (outText != nullptr) *outText = QFStrDup(answer.c_str());
    return 1;
}

int32_t InputQuery::Question(const char* caption, const char* message)
{
    ExitFullScreen();
    const int answer = g_DialogHooks.questionBlocking != nullptr ? g_DialogHooks.questionBlocking(caption, message) : -1;
    // Only 1 counts as yes; a missing hook and any other answer give 0.
    return answer == 1 ? 1 : 0;
}

// Null brings PlatformPresenter back. The change takes effect at the next Kick, not for a dialog
// already on screen.
void SetDialogPresenter(DialogPresenter presenter) { s_presenter = presenter; }

// ---------------------------------------------------------------- the panels' callbacks

void InputQueryHandleReturn(const char* text)
{
    if (g_idDialog == -1) return;
    const char* t = text != nullptr ? text : "";
    // Confirming an empty text is reported with status 0, exactly like a cancel.
    InputQuery::SetResult(TakeDialogId(), t[0] != '\0' ? 1 : 0, t);
}

void InputQueryQuestionHandleReturn(int32_t answer)
{
    if (g_idDialog == -1) return;
    InputQuery::SetResult(TakeDialogId(), answer, answer != 0 ? "1" : "0");
}

void InputQueryMessageOK()
{
    if (g_idDialog == -1) return;
    InputQuery::SetResult(TakeDialogId(), 1, "OK");
}

void InputQueryLoginOK(const char* userName, const char* password)
{
    if (g_idDialog == -1) return;
    const std::string user = userName != nullptr ? userName : "";
    // A # inside the name does no harm, as the split goes by the length of the name and not by a
    // search for the separator.
    const std::string joined = user + "#" + (password != nullptr ? password : "");
    InputQuery::SetUserNamePassword(TakeDialogId(), int32_t(user.size()), joined.c_str());
}

void InputQueryLoginCancel()
{
    if (g_idDialog == -1) return;
    InputQuery::SetUserNamePassword(TakeDialogId(), 0, "");
}

// ---------------------------------------------------------------- built-ins

void F_ShowMessage(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // While the box blocks the main thread, a connected debugger is served from a
    // thread of its own.
    const bool debugger = DialogDebuggerConnected();
    // Asked once and remembered, so the stop below matches the start even if the connection
    // changes while the box is open.
    if (debugger) {
        if (!g_DebugBuild) Debug_AddTag(1, "Show modal dialog");
        DialogDebuggerServeInBackground();
    }
    ShowMessage(QFGetString(a.get(), 0));
    if (debugger) DialogDebuggerStopServingInBackground();
    IO_Clear();
}

void F_ShowMessageASync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The id returned here comes back as "id" in the event's map, which lets a script match answer
    // to request.
    SetResultReal(result, InputQuery::ShowMessageASync(Caption(), QFGetString(a.get(), 0)));
    IO_Clear();
}

void F_ShowQuestion(RValue&, CInstance*, CInstance*, int, RValue*) { Deprecated("show_question", "show_question_async"); }

void F_ShowQuestionASync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, InputQuery::QuestionAsync(Caption(), QFGetString(a.get(), 0)));
    IO_Clear();
}

void F_GetString(RValue&, CInstance*, CInstance*, int, RValue*) { Deprecated("get_string", "get_string_async"); }
void F_GetInteger(RValue&, CInstance*, CInstance*, int, RValue*) { Deprecated("get_integer", "get_integer_async"); }

void F_GetStringAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // Held in a string of its own, so the message does not depend on the first pointer staying
    // valid while the default text is fetched.
    const std::string message = QFGetString(a.get(), 0);
    SetResultReal(result, InputQuery::InputAsync(Caption(), message.c_str(), QFGetString(a.get(), 1)));
}

void F_GetIntegerAsync(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // The same dialog as for text, with the number under "value" in the map. Nothing checks the
    // text, so "abc" arrives with value 0.
    F_GetStringAsync(result, self, other, argc, args);
}

void F_GetLoginAsync(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const std::string user = QFGetString(a.get(), 0);
    SetResultReal(result, InputQuery::LoginASync(user.c_str(), QFGetString(a.get(), 1)));
}

void F_ShowError(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const std::string message = QFGetString(a.get(), 0);
    QFGetBool(a.get(), 1);                        // reported whatever it says
    QFErrorC(message.c_str());
    // Reached only while errors are suppressed: a raised report ends the built-in.
    if (!g_DebugBuild) Debug_AddTag(1, "Show error");
}

void F_ShowInfo(RValue&, CInstance*, CInstance*, int, RValue*)
{
    dbg_csol->Output("show_info(str) not supported\n");
    IO_Clear();
}

void F_LoadInfo(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    dbg_csol->Output("load_info(str) not supported\n");
    SetResultReal(result, 0.0);
}

namespace {

// Serves open and save alike; ext tells whether folder and title are read from arguments 2 and 3
// or passed as empty text.
void FileNamePanel(RValue& result, bool save, int argc, RValue* args, bool ext)
{
    PaddedArgs<4> a(argc, args);
    const std::string filter = QFGetString(a.get(), 0), name = QFGetString(a.get(), 1);
    const std::string folder = ext ? QFGetString(a.get(), 2) : "", title = ext ? QFGetString(a.get(), 3) : "";
    auto* panel = save ? g_DialogHooks.saveFileName : g_DialogHooks.openFileName;
    char* chosen = panel != nullptr ? panel(filter.c_str(), name.c_str(), folder.c_str(), title.c_str()) : nullptr;
    // A name picked for saving enters the save list and not the load list, and the other way
    // round.
    if (chosen != nullptr) AddToWhiteList(save ? &g_pSaveWhitelist : &g_pLoadWhitelist, chosen, false);
    SetTextResult(result, chosen);
    // The panel hands over its string, so it is freed here, after its last use.
    QFStrFree(chosen);
    IO_Clear();
}

}  // namespace

void F_GetOpenFileName(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { FileNamePanel(r, false, argc, args, false); }
void F_GetSaveFileName(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { FileNamePanel(r, true, argc, args, false); }
void F_GetOpenFileNameExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { FileNamePanel(r, false, argc, args, true); }
void F_GetSaveFileNameExt(RValue& r, CInstance*, CInstance*, int argc, RValue* args) { FileNamePanel(r, true, argc, args, true); }
