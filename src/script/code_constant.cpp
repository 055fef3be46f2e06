// Asset constants.
#include "script/code_constant.h"

#include <cstdint>

#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "script/asset_lookup_hooks.h"
#include "script/os_constants.h"

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Stops at the first character that breaks the rule: "a_1" passes, "1a" fails at once, and null or
// empty text fails too.
bool CheckConstName(const char* text)
{
    if (text == nullptr || text[0] == '\0') return false;
    if (!IsAsciiLetter(text[0]) && text[0] != '_') return false;
    for (const char* c = text + 1; *c != '\0'; ++c) {
        if (!IsAsciiLetter(*c) && !IsAsciiDigit(*c) && *c != '_') return false;
    }
    return true;
}

bool Code_Constant_Find(const char* name, RValue* value)
{
    // Set before the name is checked, so both failing returns below leave -1 behind.
    SetReal(value, -1.0);
    if (name == nullptr) return false;
    int assetType = 0;
    const int index = AssetIndexOf(name, &assetType);
    // Index 0 is a valid asset; only a negative index means not found.
    if (index < 0) return false;
    *value = MakeRef(assetType | REF_ASSET, index);
    return true;
}

bool Code_Constant_Prepare() { return true; }

void INITIALIZE_Code_Constant() { InitQuenforFunctionConstants(); }

// Empty because this module keeps no state of its own to release.
void FINALIZE_Code_Constant() {}
