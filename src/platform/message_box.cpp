// Message windows. TODO: an SDL message box once the platform shell opens a window;
// until then the text goes to standard error, which also keeps headless runs from
// waiting on a window nobody sees.
#include "platform/message_box.h"

#include <cstdio>

void ShowMessage(const char* text)
{
    fputs(text ? text : "", stderr);
    fputc('\n', stderr);
    fflush(stderr);
}
