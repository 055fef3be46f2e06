// Single-precision reference arithmetic for checking instance maths: the value
// of pi the runtime uses and round-to-nearest with ties to even, worked out from
// the fractional part instead of the rounding mode the runtime relies on.
#pragma once

#include <cmath>

constexpr float kPi = 3.1415927f;

inline float RefRound(float v)
{
    const float low = std::floor(v);
    const float part = v - low;
    if (part < 0.5f) return low;
    if (part > 0.5f) return low + 1.0f;
    return std::fmod(low, 2.0f) == 0.0f ? low : low + 1.0f;
}
