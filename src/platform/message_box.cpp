// Message windows: the error window is a modal box over the game's window, titled with
// the window's caption; without a window (headless runs, tests, a failed start) the
// text goes to standard error, so nothing waits on a window nobody sees.
#include "platform/message_box.h"

#include <cstdio>

#include "core/console.h"
#include "draw/window_views.h"
#include "platform/backend.h"
#include "runner/main_loop.h"

void ShowMessage(const char* text)
{
    const char* shown = text != nullptr ? text : "";
    dbg_csol->Output("Tarnwick: %s\n", shown);
    fputs(shown, stderr);
    fputc('\n', stderr);
    fflush(stderr);
    if (g_fHeadless || !Backend::HasWindow()) return;
    const char* const ok[] = {"OK"};
    Backend::MessageBox(g_pWindowCaption != nullptr ? g_pWindowCaption : "", shown, ok, 1, false);
}
