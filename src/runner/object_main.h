// Object types as the rest of the runtime sees them. The object list itself comes
// with the game runtime; until then no object type exists.
#pragma once

#include <cstdint>

extern int32_t Current_Object;                    // object type (or time line) whose code runs; negative: none

bool Object_Exists(int32_t index);
const char* Object_Name(int32_t index);           // "<undefined>" when no such object type
