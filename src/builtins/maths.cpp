// Maths built-ins.
#include "builtins/maths.h"

#include "core/qf_value.h"
#include "core/rvalue_convert.h"

void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 1) return;
    double e = QFGetReal(args, 0);
    if (!(e >= 0.0 && e < 1.0)) return;  // NaN included
    g_TWSMathEpsilon = e == 0.0 ? 1e-11 : e;
}
