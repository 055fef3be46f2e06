// Single-precision helpers shared by instance motion, bounding boxes, collision
// tests and sprite placement, which all compute in float as the runtime does.
#pragma once

#include <cmath>

inline constexpr float kPiFloat = 3.1415927f;

inline float Radians(float degrees) { return degrees * kPiFloat / 180.0f; }

// Whole numbers round to nearest with ties to even (the default rounding mode).
inline float RoundEven(float value) { return std::nearbyint(value); }
