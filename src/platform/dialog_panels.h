// The panels of the asynchronous dialogs, shown over the game's window. They block
// until the player answers (SDL's message boxes are modal; SDL has no text entry, so
// entries are the message window drawn in the view); without a window nothing is shown
// and the answer says so.
#pragma once

#include <string>

// The message window: true once the player pressed OK, false when no window can show it.
bool DialogPanel_Message(const char* caption, const char* message);
// The yes/no panel: 1 yes, 0 no, -1 when no window can show it.
int DialogPanel_Question(const char* caption, const char* message);
// A one-line entry drawn in the view, starting from the default text: true with the
// entered text, false when no window can show it.
bool DialogPanel_TextEntry(const char* prompt, const char* defaultText, std::string* answer);
// The login as two drawn entries, the user name and then the password.
bool DialogPanel_Login(const char* userName, const char* password, std::string* userOut, std::string* passwordOut);
