// Message windows: a modal box over the game's window; without a window (headless
// runs, tests, a failed start) the text goes to standard error, so nothing waits on a
// window nobody sees.
#include "platform/message_box.h"

#include <cstdio>

#include "platform/backend.h"
#include "platform/main_window.h"
#include "runner/main_loop.h"

void ShowMessage(const char* text)
{
    fputs(text ? text : "", stderr);
    fputc('\n', stderr);
    fflush(stderr);
    if (g_fHeadless || !Backend::HasWindow()) return;
    const char* const ok[] = {"OK"};
    Backend::MessageBox(DisplayedGameName ? DisplayedGameName : "", text, ok, 1, false);
}
