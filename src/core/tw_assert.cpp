/*
 * Prints the failed expression with its source position, then aborts without returning.
 */
#include "core/tw_assert.h"

#include <cstdlib>

#include "core/console.h"

void TWAssertFailed(const char* expression, const char* file, int line)
{
    dbg_csol->Output("Assertion failed: %s (%s:%d)\n", expression, file, line);
    std::abort();
}
