// Object type queries. TODO: answer from the object list once the game data loader
// builds it; until then no object type exists.
#include "runner/object_main.h"

int32_t Current_Object = -1;

bool Object_Exists(int32_t) { return false; }

const char* Object_Name(int32_t) { return "<undefined>"; }
