// Runtime error reporting. TODO: the call-stack report and the script exception
// come with the script values and code entries; for now an error is written to the
// debug console, flagged, and control returns to the caller.
#include "script/code_error.h"

#include <cstdarg>
#include <cstdio>

#include "core/console.h"

bool Code_Error_Occured = false;

void QFError(const char* format, ...)
{
    char message[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    Code_Error_Occured = true;
    dbg_csol->Output("ERROR: %s\n", message);
}
