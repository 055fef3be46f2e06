// Extension function lookups. TODO: the extension tables come with the extension
// loader; until then nothing is loaded and every lookup misses.
#include "platform/extensions.h"

int Extension_Function_GetId(const char*) { return -1; }

int Extension_Function_GetArguments(int) { return -100; }
