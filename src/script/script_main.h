// Scripts: the name index over the game's script table.
//
// Not done yet: the script table itself, loading the script chunk and everything that
// runs scripts. The loader will fill the name index; until then it is empty.
#pragma once

#include <cstdint>

#include "core/hash_map.h"

// A script's full name to its index. The keys point into the loaded game data and
// are not owned; scripts missing from the chunk have no entry.
extern CHashMap<const char*, int32_t, 3> Script_Main_names_lookup;

// The index of the script with exactly that full name, -1 when none.
int Script_Find(const char* name);
