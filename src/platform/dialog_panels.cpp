// Dialog panels over the back end's message boxes.
#include "platform/dialog_panels.h"

#include "platform/backend.h"
#include "runner/main_loop.h"

namespace {
bool CanShow() { return !g_fHeadless && Backend::HasWindow(); }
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
