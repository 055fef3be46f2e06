// QFCompareVal: the one three-way comparison of two script values, used by the
// compiled operators, the array built-ins and every data-structure search and
// sort, each with its own precision for numbers.
#pragma once

#include <cmath>

struct RValue;

// -1 left before right, 0 equal, 1 after (also: unequal kinds without an order),
// -2 unordered (a NaN, undefined against a number). Numbers within precision
// of each other are equal. With report set, failed text conversions and array
// misuse are reported; "Cannot compare unset variables" is always reported.
int QFCompareVal(const RValue* left, const RValue* right, double precision, bool report);

// Two reals: equal within precision, same-sign infinities equal, otherwise the
// sign of left - right; nanResult when that difference is NaN. Inline: the
// compiled comparison operators take this path for every pair of reals.
// A difference within the precision is 0, else its sign; NaN gives nanResult.
// Always inline, both: in the game's longest functions GCC called them out of line,
// a call for every test of two reals.
[[gnu::always_inline]] inline int QFCompareWithin(double difference, double precision, int nanResult)
{
    if (std::isnan(difference)) return nanResult;
    if (std::fabs(difference) <= precision) return 0;
    return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

[[gnu::always_inline]] inline int QFCompareReals(double left, double right, double precision, int nanResult)
{
    double d = left - right;
    if (std::fabs(d) <= precision) return 0;
    if (d < 0) return -1;
    if (d > 0) return 1;
    // Only NaN is left: a NaN operand, or infinity minus itself.
    if (std::isinf(left) && std::isinf(right)) return 0;
    return nanResult;
}
