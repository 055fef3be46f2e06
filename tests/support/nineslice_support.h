// Nine-slice settings for tests: margins, the enabled flag and the five tile modes.
#pragma once

#include <array>

#include "draw/nineslice.h"

inline CNineSliceData* NewNineSlice(int left, int top, int right, int bottom, bool enabled = true,
                                    std::array<int, kNineSliceModes> modes = {})
{
    auto* n = new CNineSliceData;
    n->left = left;
    n->top = top;
    n->right = right;
    n->bottom = bottom;
    n->enabled = enabled;
    for (int i = 0; i < kNineSliceModes; ++i) n->tilemode[i] = modes[size_t(i)];
    return n;
}
