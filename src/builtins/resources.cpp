#include "builtins/resources.h"

const char* ResourceGetName(int, int) { return "<undefined>"; }

int ResourceGetTypeIndex(const char*, int* assetType)
{
    if (assetType != nullptr) *assetType = -1;
    return -1;
}
