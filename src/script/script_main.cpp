// Scripts: lookup by name.
#include "script/script_main.h"

CHashMap<const char*, int32_t, 3> Script_Main_names_lookup;

int Script_Find(const char* name)
{
    if (name == nullptr) return -1;
    const int32_t* index = Script_Main_names_lookup.Find(name);
    return index != nullptr ? *index : -1;
}
