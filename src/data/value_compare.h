// QFCompareVal: the one three-way comparison of two script values, used by the
// compiled operators, the array built-ins and every data-structure search and
// sort, each with its own precision for numbers.
//
// Not done yet: the data structures' own precision (ds_set_precision), cell
// arithmetic and value streams come with the data structures.
#pragma once

struct RValue;

// -1 left before right, 0 equal, 1 after (also: unequal kinds without an order),
// -2 unordered (a NaN, undefined against a number). Numbers within precision
// of each other are equal. With report set, failed text conversions and array
// misuse are reported; "Cannot compare unset variables" is always reported.
int QFCompareVal(const RValue* left, const RValue* right, double precision, bool report);
