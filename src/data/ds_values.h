// The data structures' precision, with which their searches, sorts and extremes
// compare values (QFCompareVal, core/value_compare.h), and the grid's cell arithmetic.
#pragma once

#include "core/value_compare.h"

// The precision of every data-structure search, sort and extreme; 1e-08 at start,
// never negative.
extern double theprec;
void DS_SetPrecision(double precision);            // stores |precision|

// Grid cell arithmetic: 1 set, 2 add, 3 multiply; any other code does nothing.
// Strings join under add (at most 1,023 bytes of the two texts survive, as stored
// grids rely on); add with a struct or a string source acts as set; multiply
// leaves strings alone; otherwise the target becomes the real result.
void DoOperation(int op, RValue* target, const RValue* source);
