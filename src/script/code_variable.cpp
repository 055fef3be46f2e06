// Variable names and slots. TODO: the name tables come with the variable names and
// slots; until they are built no table exists.
#include "script/code_variable.h"

bool Code_Variable_InstanceTableExists() { return false; }
int g_nInstanceVariables = 0;
