#include "draw/draw_state.h"

#include <cmath>

float GR_Depth = 0.0f;

float fwrap(float value, float limit)
{
    if (!(limit > 0.0f) || (value >= 0.0f && value < limit)) return value;
    float wrapped = std::fmod(value, limit);
    if (wrapped < 0.0f) wrapped += limit;
    // A tiny negative value plus the limit rounds to the limit itself, which is
    // outside the range callers index with.
    if (wrapped >= limit) wrapped = std::nextafter(limit, 0.0f);
    return wrapped;
}

void INITIALIZE_Graphics_Draw() {}
