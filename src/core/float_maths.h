// Single-precision helpers shared by instance motion, bounding boxes, collision
// tests and sprite placement, which all compute in float as the runtime does.
#pragma once

#include <cmath>

inline constexpr float kPiFloat = 3.1415927f;

inline float Radians(float degrees) { return degrees * kPiFloat / 180.0f; }

// Whole numbers round to nearest with ties to even (the default rounding mode).
inline float RoundEven(float value) { return std::nearbyint(value); }

// Wraps value into 0..limit (limit excluded) as a float modulus. A value already
// in range, or a limit that is not positive, comes back unchanged.
inline float fwrap(float value, float limit)
{
    if (!(limit > 0.0f) || (value >= 0.0f && value < limit)) return value;
    float wrapped = std::fmod(value, limit);
    if (wrapped < 0.0f) wrapped += limit;
    // A tiny negative value plus the limit rounds to the limit itself, which is
    // outside the range callers index with.
    if (wrapped >= limit) wrapped = std::nextafter(limit, 0.0f);
    return wrapped;
}
