// Maths built-ins.
//
// Not done yet: only the comparison epsilon's setter; the rest of the maths
// built-ins come with the general built-ins.
#pragma once

struct RValue;
class CInstance;

// math_set_epsilon(e): e from 0 up to but not including 1 becomes the epsilon
// of value comparisons (0 is stored as 1e-11); other values are ignored.
void F_MathSetEpsilon(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
