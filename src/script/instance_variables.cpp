// The instance built-in variables. Not done yet: the rows.
#include "script/instance_variables.h"

void InitLocalVariables() {}
