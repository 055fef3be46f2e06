// What the JSON reader and writer ask of the built-ins above them about the references
// they write as "@ref kind(argument)": an asset's index by its name and its name by
// its index (builtins/resources.h), and whether a handle read back names something
// that exists (builtins/validate_handle.h). builtins/resources.cpp and
// builtins/validate_handle.cpp fill their entries as the program starts. An empty entry
// stops the program with a message: references silently read back as -1 would hide a
// program built without the built-ins.
#pragma once

#include <cstdint>

struct JsonReferenceHooks {
    // ResourceGetTypeIndex: the first asset with exactly that name, its kind in
    // assetType; -1 (assetType untouched) when none has it.
    int (*assetIndex)(const char* name, int* assetType);
    const char* (*assetName)(int index, int assetType);   // ResourceGetName: null for none
    bool (*handleValid)(int32_t refType, int32_t index);  // ValidateHandle
};
extern JsonReferenceHooks g_JsonReferenceHooks;

[[noreturn]] void JsonReferenceHookMissing(const char* entry);   // stops the program, naming the entry

inline int JsonReferenceAssetIndex(const char* name, int* assetType)
{
    if (g_JsonReferenceHooks.assetIndex == nullptr) JsonReferenceHookMissing("assetIndex");
    return g_JsonReferenceHooks.assetIndex(name, assetType);
}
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
