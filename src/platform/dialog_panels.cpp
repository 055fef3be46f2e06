// Dialog panels drawn in the view (see dialog_panels.h).
#include "platform/dialog_panels.h"

#include <string>
#include <vector>

#include "builtins/dialogs.h"
#include "core/console.h"
#include "core/timing.h"
#include "platform/entry_panel.h"
#include "platform/file_dialogs.h"
#include "platform/message_window.h"
#include "platform/os/backend.h"
#include "runner/main_loop.h"

namespace {

enum class Panel { None, Entry, Question, LoginName, LoginPassword, Message };

Panel s_panel = Panel::None;                      // the panel the drawn window or the entry stands for
std::string s_password;                           // the login's password to start from
std::string s_userName;                           // the login's name, once entered
DialogRun s_run;                                  // the dialog program's entry, while it is up

// The drawn window pauses the game and draws over it: a window and a running game.
bool CanDraw() { return !g_fHeadless && Backend::HasWindow() && Run_Running; }

bool Up(Panel panel) { return windowMessage.bIsInMessageMode && s_panel == panel; }

void Closed()
{
    const Panel panel = s_panel;
    s_panel = Panel::None;
    switch (panel) {
    case Panel::Question: InputQueryQuestionHandleReturn(windowMessage.nButtonHit == 0 ? 1 : 0); break;
    case Panel::Message:
        InputQueryMessageOK();                    // errorWindowOKClicked, then the sheet's end
        dbg_csol->Output("SHEET DID END\n");
        break;
    default: break;
    }
}

// The dialog program's text entry: its arguments for the prompt, the text to start from.
// The panels it stands for show no caption.
std::vector<std::string> EntryArguments(const char* prompt, const char* text, bool hidden)
{
    std::vector<std::string> args = {"--entry"};
    args.push_back(std::string("--text=") + (prompt != nullptr ? prompt : ""));
    args.push_back(std::string("--entry-text=") + (text != nullptr ? text : ""));
    if (hidden) args.push_back("--hide-text");
    return args;
}

void EntryClosed(bool ok, const std::string& text);

// Shows the entry for the panel: the dialog program's where it runs, else the one drawn
// in the window.
void OpenEntry(Panel panel, const char* prompt, const char* text, bool hidden)
{
    s_panel = panel;
    if (FileDialogProgramFound() && s_run.Start(EntryArguments(prompt, text, hidden))) return;
    EntryPanel_Open({"", prompt != nullptr ? prompt : "", text != nullptr ? text : "", hidden}, EntryClosed);
}

// An entry's answer as the panels' buttons send it: OK the text; Cancel an empty text
// for the message panel (its exit button), an empty answer for the login.
void EntryClosed(bool ok, const std::string& text)
{
    const Panel panel = s_panel;
    s_panel = Panel::None;
    switch (panel) {
    case Panel::Entry: InputQueryHandleReturn(ok ? text.c_str() : ""); break;
    case Panel::LoginName:
        if (!ok) {
            InputQueryLoginCancel();
            break;
        }
        s_userName = text;
        OpenEntry(Panel::LoginPassword, "Password", s_password.c_str(), true);
        break;
    case Panel::LoginPassword:
        if (ok) InputQueryLoginOK(s_userName.c_str(), text.c_str());
        else InputQueryLoginCancel();
        break;
    default: break;
    }
}

}  // namespace

bool DisplayMessageView(const char*, const char* prompt, const char* text)
{
    if (!CanDraw()) return false;
    OpenEntry(Panel::Entry, prompt, text, false);
    return true;
}

bool InputQueryVisible() { return s_panel == Panel::Entry && (s_run.Running() || EntryPanel_Up()); }

bool DisplayQuestionView(const char* question)
{
    if (!CanDraw()) return false;
    s_panel = Panel::Question;
    Message_OpenMessage(question, "Yes", "No", nullptr, Closed);
    return true;
}

bool QuestionQueryVisible() { return Up(Panel::Question); }

void SleepThread() { Timing_Sleep(int64_t(0.01f * 1e6f), false); }

bool loginDialogAsync(const char* userName, const char* password, int32_t id)
{
    if (!CanDraw()) return false;
    g_idDialog = id;
    s_password = password != nullptr ? password : "";
    OpenEntry(Panel::LoginName, "User name", userName, false);
    return true;
}

bool showMessage(const char* title, const char* text, int32_t id)
{
    if (!CanDraw()) return false;
    g_idDialog = id;
    s_panel = Panel::Message;
    // The drawn window has no title bar: the title heads the message.
    std::string shown = text != nullptr ? text : "";
    if (title != nullptr && title[0] != '\0') shown = std::string(title) + "\n\n" + shown;
    Message_OpenMessage(shown.c_str(), "OK", nullptr, nullptr, Closed);
    return true;
}

bool RunMessageView(const char*, const char* prompt, const char* text, std::string* answer)
{
    if (!CanDraw()) return false;
    s_panel = Panel::None;
    // Cancel passes an empty text, as the panel's exit button does; like the panel it
    // stands for, the entry shows no caption.
    DialogRun run;
    bool ok;
    if (FileDialogProgramFound() && run.Start(EntryArguments(prompt, text, false))) {
        ok = run.Wait(answer) == DialogRun::End::Ok;
        if (ok && !answer->empty() && answer->back() == '\n') answer->pop_back();
    } else {
        ok = EntryPanel_Run({"", prompt != nullptr ? prompt : "", text != nullptr ? text : "", false},
                            answer);
    }
    if (!ok) answer->clear();
    return true;
}

void DialogPanels_Poll()
{
    if (!s_run.Running()) return;
    std::string text;
    const DialogRun::End end = s_run.Poll(&text);
    if (end == DialogRun::End::Running) return;
    // The program ends its answer with a line end.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    EntryClosed(end == DialogRun::End::Ok, text);
}

int RunQuestionView(const char*, const char* question)
{
    if (!CanDraw()) return -1;
    s_panel = Panel::None;
    if (!Message_ShowMessage(question, "Yes", "No", nullptr)) return -1;
    return windowMessage.nButtonHit == 0 ? 1 : 0;
}
