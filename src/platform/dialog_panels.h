// The panels of the asynchronous dialogs: the message window drawn in the game's view
// (message_window.h) stands in for the message, question, text-entry and login panels
// and for the error window's sheet, shown without a loop of their own: each call returns
// at once with the panel up, the shell's step draws it while the game waits, and the
// player's answer goes to the dialog requests' callbacks (builtins/dialogs.h) as the
// panel's buttons would send it. Without a window (or once the game is quitting) nothing
// is shown and the calls answer false.
#pragma once

#include <cstdint>
#include <string>

// The message panel as a text entry: the prompt as its label, the text to start from.
// Its OK (or Enter) passes the entered text to InputQueryHandleReturn.
bool DisplayMessageView(const char* caption, const char* prompt, const char* text);
bool InputQueryVisible();
// The question panel: Yes and No pass 1 or 0 to InputQueryQuestionHandleReturn.
bool DisplayQuestionView(const char* question);
bool QuestionQueryVisible();
// The login panel for request id, filled with the user name and password: the name's
// entry and then the password's, answered through InputQueryLoginOK.
bool loginDialogAsync(const char* userName, const char* password, int32_t id);
// The error window's sheet for request id, titled (the drawn window has no title: the
// title is not shown); its OK stores the answer as errorWindowOKClicked does.
bool showMessage(const char* title, const char* text, int32_t id);

// The blocking panels: the drawn window's own loop until the player answers (the entry's
// text; 1 for Yes, 0 for No); false or -1 when no window can show them.
bool RunMessageView(const char* caption, const char* prompt, const char* text, std::string* answer);
int RunQuestionView(const char* caption, const char* question);
