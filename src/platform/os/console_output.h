// Where the consoles write (standard output, the debugger's buffer, the output hook,
// the system log and the "-output" / "-debugoutput" files) is steered by switches that
// live with TConsole in the core library, which needs no layer above it to link.
#pragma once

#include "core/console.h"
