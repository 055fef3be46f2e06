// The panels of the dialogs. The message panel (a text entry) and the login panel's
// fields are the dialog program's entry (zenity --entry) where it runs, else the entry
// drawn in the window (entry_panel.h): either takes any text and can be cancelled. The
// question panel and the error window's sheet are the message window drawn in the
// game's view (message_window.h). The asynchronous forms return at once with the panel
// up: the dialog program runs beside the game and is looked at every step, the drawn
// panels are drawn by the shell's step while the game waits; the player's answer goes
// to the dialog requests' callbacks (builtins/dialogs.h) as the panel's buttons would
// send it. Without a window (or once the game is quitting) nothing is shown and the
// calls answer false.
#pragma once

#include <cstdint>
#include <string>

// The message panel as a text entry: the prompt as its label, the text to start from;
// the caption is not shown.
// Its OK (or Enter) passes the entered text to InputQueryHandleReturn, its Cancel (or
// Escape) an empty text.
bool DisplayMessageView(const char* caption, const char* prompt, const char* text);
bool InputQueryVisible();
// The question panel: Yes and No pass 1 or 0 to InputQueryQuestionHandleReturn.
bool DisplayQuestionView(const char* question);
bool QuestionQueryVisible();
void SleepThread();                               // 0.01 s: a turn of a blocking panel's wait
// The login panel for request id, filled with the user name and password: the name's
// entry and then the password's, answered through InputQueryLoginOK; a Cancel of either
// through InputQueryLoginCancel.
bool loginDialogAsync(const char* userName, const char* password, int32_t id);
// The error window's sheet for request id, the title heading the text (the drawn window
// has no title bar); its OK stores the answer as errorWindowOKClicked does.
bool showMessage(const char* title, const char* text, int32_t id);

// The blocking panels, until the player answers (the entry's text, empty when cancelled;
// 1 for Yes, 0 for No); false or -1 when no window can show them.
bool RunMessageView(const char* caption, const char* prompt, const char* text, std::string* answer);
int RunQuestionView(const char* caption, const char* question);

// Once per step: the dialog program's entry, when it has ended, answers.
void DialogPanels_Poll();
