// Runtime error reporting.
#pragma once

extern bool Code_Error_Occured;                   // set by every reported error

// Reports a runtime error (message formatted into at most 1,024 bytes).
void QFError(const char* format, ...) __attribute__((format(printf, 1, 2)));
