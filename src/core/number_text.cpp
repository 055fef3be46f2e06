// The shortest round-trip text of a double.
#include "core/number_text.h"

// TODO: not built yet.
char* g_dfmt(char*, const double*, int, unsigned) { return nullptr; }
char* g__fmt_D2A(char*, const char*, const char*, int, int, unsigned) { return nullptr; }
