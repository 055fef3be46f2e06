// Dialog panels drawn in the view (see dialog_panels.h).
#include "platform/dialog_panels.h"

#include <string>

#include "builtins/dialogs.h"
#include "core/console.h"
#include "platform/message_window.h"
#include "platform/os/backend.h"
#include "runner/main_loop.h"

namespace {

enum class Panel { None, Entry, Question, LoginName, LoginPassword, Message };

Panel s_panel = Panel::None;                      // the panel the drawn window stands for
std::string s_password;                           // the login's password to start from
std::string s_userName;                           // the login's name, once entered

// The drawn window pauses the game and draws over it: a window and a running game.
bool CanDraw() { return !g_fHeadless && Backend::HasWindow() && Run_Running; }

bool Up(Panel panel) { return windowMessage.bIsInMessageMode && s_panel == panel; }

void Closed()
{
    const Panel panel = s_panel;
    s_panel = Panel::None;
    switch (panel) {
    case Panel::Entry: InputQueryHandleReturn(windowMessage.getStringText.c_str()); break;
    case Panel::Question: InputQueryQuestionHandleReturn(windowMessage.nButtonHit == 0 ? 1 : 0); break;
    case Panel::LoginName:
        s_userName = windowMessage.getStringText;
        s_panel = Panel::LoginPassword;
        Message_OpenGetString("Password", s_password.c_str(), Closed);
        break;
    case Panel::LoginPassword: InputQueryLoginOK(s_userName.c_str(), windowMessage.getStringText.c_str()); break;
    case Panel::Message:
        InputQueryMessageOK();                    // errorWindowOKClicked, then the sheet's end
        dbg_csol->Output("SHEET DID END\n");
        break;
    case Panel::None: break;
    }
}

}  // namespace

bool DisplayMessageView(const char*, const char* prompt, const char* text)
{
    if (!CanDraw()) return false;
    s_panel = Panel::Entry;
    Message_OpenGetString(prompt, text, Closed);
    return true;
}

bool InputQueryVisible() { return Up(Panel::Entry); }

bool DisplayQuestionView(const char* question)
{
    if (!CanDraw()) return false;
    s_panel = Panel::Question;
    Message_OpenMessage(question, "Yes", "No", nullptr, Closed);
    return true;
}

bool QuestionQueryVisible() { return Up(Panel::Question); }

bool loginDialogAsync(const char* userName, const char* password, int32_t id)
{
    if (!CanDraw()) return false;
    g_idDialog = id;
    s_password = password != nullptr ? password : "";
    s_panel = Panel::LoginName;
    Message_OpenGetString("User name", userName, Closed);
    return true;
}

bool showMessage(const char*, const char* text, int32_t id)
{
    if (!CanDraw()) return false;
    g_idDialog = id;
    s_panel = Panel::Message;
    Message_OpenMessage(text, "OK", nullptr, nullptr, Closed);
    return true;
}

bool RunMessageView(const char*, const char* prompt, const char* text, std::string* answer)
{
    if (!CanDraw()) return false;
    s_panel = Panel::None;
    *answer = Message_GetString(prompt, text);
    return true;
}

int RunQuestionView(const char*, const char* question)
{
    if (!CanDraw()) return -1;
    s_panel = Panel::None;
    if (!Message_ShowMessage(question, "Yes", "No", nullptr)) return -1;
    return windowMessage.nButtonHit == 0 ? 1 : 0;
}
