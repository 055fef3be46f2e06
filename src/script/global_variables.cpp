// The global built-in variables. Not done yet: the rows.
#include "script/global_variables.h"

void InitGlobalVariables() {}
