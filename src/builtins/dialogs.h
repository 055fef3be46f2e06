// Dialogs and file-name panels for scripts. The asynchronous dialogs are records of
// the request list (data/http_requests.h), so their ids come from the HTTP counter and
// their answers reach the scripts as asynchronous event 63 at the step after the player
// answered, with async_load holding the id, the answer and its status. One dialog is
// on screen at a time, the oldest first.
//
// Relies on the dialog panels (platform/dialog_panels.h), which answer through the
// callbacks below, and the file panels (platform/file_dialogs.h), both the shell's and
// reached through DialogHooks, and on the window caption.
// Without a window, text entries and logins are answered as cancelled.
#pragma once

#include <cstdint>
#include <string>

struct RValue;
class CInstance;

// The shell's panels, which the dialog built-ins show. The shell fills the entries as
// the program starts (platform/shell.cpp); an entry left null shows nothing. The four
// dialog panels only show themselves and return at once (true when shown): the player's
// answer comes later through the callbacks below. A panel that cannot be shown (no
// window) is answered at once: a message as pressed, the others as cancelled. A file or
// folder panel left null answers that the player cancelled.
struct DialogHooks {
    bool (*message)(const char* caption, const char* message, int32_t id);     // showMessage
    bool (*question)(const char* message);                                     // DisplayQuestionView
    bool (*textEntry)(const char* caption, const char* prompt, const char* defaultText);   // DisplayMessageView
    bool (*login)(const char* userName, const char* password, int32_t id);     // loginDialogAsync
    // QFGetOpenFileName and QFGetSaveFileName: the chosen path (QFStrDup), or null.
    char* (*openFileName)(const char* filter, const char* fileName, const char* folder, const char* title);
    char* (*saveFileName)(const char* filter, const char* fileName, const char* folder, const char* title);
    bool (*panelProgramFound)();                                            // FileDialogProgramFound
    // The blocking panels of InputQuery::Input and ::Question: they return once the
    // player answered. False (or -1) when no window can show them.
    bool (*textEntryBlocking)(const char* caption, const char* prompt, const char* defaultText, std::string* answer);
    int (*questionBlocking)(const char* caption, const char* message);     // 1 yes, 0 no
};
extern DialogHooks g_DialogHooks;

constexpr int32_t EVENT_ASYNC_DIALOG = 63;
enum : int32_t { DIALOG_INPUT = 0, DIALOG_QUESTION = 1, DIALOG_MESSAGE = 2, DIALOG_LOGIN = 3 };

namespace InputQuery {
// Each queues a request (showing it at once when none waits) and returns its id.
int32_t InputAsync(const char* caption, const char* message, const char* defaultText);
int32_t QuestionAsync(const char* caption, const char* message);
int32_t ShowMessageASync(const char* caption, const char* message);
int32_t LoginASync(const char* userName, const char* password);
// Stores an answer in the request of that id (none: ignored). The text is copied.
void SetResult(int32_t id, int32_t status, const char* text);
// A login answer: text is "user#password", n the user name's byte length (0: cancelled).
void SetUserNamePassword(int32_t id, int32_t n, const char* text);
// The blocking forms (no built-in uses them): the panel is shown and the call returns
// once it closed. Input stores the typed text in *outText (QFStrDup; empty when no window
// shows it) and returns 1; Question returns 1 for yes, 0 for no (or no window).
int32_t Input(const char* caption, const char* message, const char* defaultText, char** outText);
int32_t Question(const char* caption, const char* message);
}  // namespace InputQuery

extern int32_t g_idDialog;                        // the request on screen, -1 none

// What the panels call when the player acts; nothing when no dialog is on screen.
void InputQueryHandleReturn(const char* text);    // input panel: the entry's text, "" for the exit button
void InputQueryQuestionHandleReturn(int32_t answer);   // 1 yes, 0 no
void InputQueryMessageOK();
void InputQueryLoginOK(const char* userName, const char* password);
void InputQueryLoginCancel();

// Shows a request: (id, kind, caption, message, default text). The platform's panels
// unless replaced (tests answer through the callbacks themselves).
using DialogPresenter = void (*)(int32_t id, int32_t kind, const char* caption, const char* message,
                                 const char* defaultText);
void SetDialogPresenter(DialogPresenter presenter);   // null: the platform's

#define TW_DIALOG_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

TW_DIALOG_BUILTIN(F_ShowMessage);
TW_DIALOG_BUILTIN(F_ShowMessageASync);
TW_DIALOG_BUILTIN(F_ShowQuestion);
TW_DIALOG_BUILTIN(F_ShowQuestionASync);
TW_DIALOG_BUILTIN(F_GetString);
TW_DIALOG_BUILTIN(F_GetStringAsync);
TW_DIALOG_BUILTIN(F_GetInteger);
TW_DIALOG_BUILTIN(F_GetIntegerAsync);
TW_DIALOG_BUILTIN(F_GetLoginAsync);
TW_DIALOG_BUILTIN(F_ShowError);
TW_DIALOG_BUILTIN(F_ShowInfo);
TW_DIALOG_BUILTIN(F_LoadInfo);
TW_DIALOG_BUILTIN(F_GetOpenFileName);
TW_DIALOG_BUILTIN(F_GetSaveFileName);
TW_DIALOG_BUILTIN(F_GetOpenFileNameExt);
TW_DIALOG_BUILTIN(F_GetSaveFileNameExt);
