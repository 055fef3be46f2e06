// Dialog panels over the back end's message boxes.
#include "platform/dialog_panels.h"

#include "platform/message_window.h"
#include "platform/os/backend.h"
#include "runner/main_loop.h"

namespace {
bool CanShow() { return !g_fHeadless && Backend::HasWindow(); }
// The drawn window also needs the game running (it pauses and draws over it).
bool CanDraw() { return CanShow() && Run_Running; }
}  // namespace

bool DialogPanel_Message(const char* caption, const char* message)
{
    if (!CanShow()) return false;
    const char* const ok[] = {"OK"};
    return Backend::MessageBox(caption, message, ok, 1, false) == 0;
}

int DialogPanel_Question(const char* caption, const char* message)
{
    if (!CanShow()) return -1;
    const char* const buttons[] = {"Yes", "No"};
    const int pressed = Backend::MessageBox(caption, message, buttons, 2, false);
    return pressed < 0 ? -1 : pressed == 0 ? 1 : 0;
}

bool DialogPanel_TextEntry(const char* prompt, const char* defaultText, std::string* answer)
{
    if (!CanDraw()) return false;
    *answer = Message_GetString(prompt, defaultText);
    return true;
}

bool DialogPanel_Login(const char* userName, const char* password, std::string* userOut, std::string* passwordOut)
{
    if (!CanDraw()) return false;
    *userOut = Message_GetString("User name", userName);
    *passwordOut = Message_GetString("Password", password);
    return true;
}
