// Single-precision helpers shared by instance motion, bounding boxes, collision
// tests and sprite placement, which all compute in float as the runtime does.
#pragma once

#include <cmath>

inline constexpr float kPiFloat = 3.1415927f;

inline float Radians(float degrees) { return degrees * kPiFloat / 180.0f; }

// Whole numbers round to nearest with ties to even: std::nearbyint's answer in the
// default rounding mode, without the library call it is on a processor lacking SSE4.1's
// rounding. A float below 2^23 in size is rounded by adding 2^23 and taking it away
// again; any larger one, an infinity or NaN is its own answer.
inline float RoundEven(float value)
{
    constexpr float kWhole = 8388608.0f;
    const float size = std::fabs(value);
    return size < kWhole ? std::copysign((size + kWhole) - kWhole, value) : value;
}

// Wraps value into 0..limit (limit excluded) as a float modulus. A value already
// in range, or a limit that is not positive, comes back unchanged. The second
// modulus brings a tiny negative value, which plus the limit rounds to the limit
// itself, to 0.
inline float fwrap(float value, float limit)
{
    if (limit <= 0.0f || (value >= 0.0f && value < limit)) return value;
    return std::fmod(std::fmod(value, limit) + limit, limit);
}
