// What the JSON reader and writer ask of the built-ins above them about the references
// they write as "@ref kind(argument)": an asset's name by its index
// (builtins/resources.h), and whether a handle read back names something that exists
// (builtins/validate_handle.h); an asset's index by its name is the interpreter's
// asset lookup (script/asset_lookup_hooks.h). builtins/resources.cpp and
// builtins/validate_handle.cpp fill their entries as the program starts. An empty entry
// stops the program with a message: references silently read back as -1 would hide a
// program built without the built-ins.
#pragma once

#include <cstdint>

struct JsonReferenceHooks {
    const char* (*assetName)(int index, int assetType);   // ResourceGetName: null for none
    bool (*handleValid)(int32_t refType, int32_t index);  // ValidateHandle
};
extern JsonReferenceHooks g_JsonReferenceHooks;

[[noreturn]] void JsonReferenceHookMissing(const char* entry);   // stops the program, naming the entry

inline const char* JsonReferenceAssetName(int index, int assetType)
{
    if (g_JsonReferenceHooks.assetName == nullptr) JsonReferenceHookMissing("assetName");
    return g_JsonReferenceHooks.assetName(index, assetType);
}
inline bool JsonReferenceHandleValid(int32_t refType, int32_t index)
{
    if (g_JsonReferenceHooks.handleValid == nullptr) JsonReferenceHookMissing("handleValid");
    return g_JsonReferenceHooks.handleValid(refType, index);
}
