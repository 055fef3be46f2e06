// Asset names by type and index.
//
// Not done yet: the asset tables come with the game data loader; until then no
// asset has a name.
#pragma once

// The asset's name, "<undefined>" when the index names none, null for an
// asset type without names.
const char* ResourceGetName(int index, int assetType);
// The index of the asset with that name and its type; negative when none.
int ResourceGetTypeIndex(const char* name, int* assetType);
