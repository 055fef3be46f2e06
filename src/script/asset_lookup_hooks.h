// What the asset constants ask of the built-ins' resource table above them
// (builtins/resources.h): the asset a name names. builtins/resources.cpp fills the
// entry as the program starts. An empty entry stops the program with a message: a
// name silently naming no asset would hide a program built without the built-ins.
#pragma once

struct AssetLookupHooks {
    // ResourceGetTypeIndex: the first asset with exactly that name, its kind in
    // assetType; -1 (assetType untouched) when none has it.
    int (*indexOf)(const char* name, int* assetType);
};
extern AssetLookupHooks g_AssetLookupHooks;

[[noreturn]] void AssetLookupHookMissing(const char* entry);   // stops the program, naming the entry

inline int AssetIndexOf(const char* name, int* assetType)
{
    if (g_AssetLookupHooks.indexOf == nullptr) AssetLookupHookMissing("indexOf");
    return g_AssetLookupHooks.indexOf(name, assetType);
}
