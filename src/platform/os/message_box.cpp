// Message windows: the error window is a modal box over the game's window, titled with
// the window's caption; without a window (headless runs, tests, a failed start) the
// text goes to standard error, so nothing waits on a window nobody sees.
#include "platform/os/message_box.h"

#include <cstdio>

#include "core/console.h"
#include "core/loop_hooks.h"
#include "platform/os/backend.h"

MessageBoxHooks g_MessageBoxHooks = {nullptr};

void ShowMessage(const char* text)
{
    const char* shown = text != nullptr ? text : "";
    dbg_csol->Output("Tarnwick: %s\n", shown);
    if (LoopHeadless() || !Backend::HasWindow()) {
        fputs(shown, stderr);
        fputc('\n', stderr);
        fflush(stderr);
        return;
    }
    const char* caption = g_MessageBoxHooks.caption != nullptr ? g_MessageBoxHooks.caption() : nullptr;
    const char* const ok[] = {"OK"};
    Backend::MessageBox(caption != nullptr ? caption : "", shown, ok, 1, false);
}
