// The data structures' precision and the grid's cell arithmetic.
#include "data/ds_values.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "core/gc.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"

double theprec = 1e-08;

void DS_SetPrecision(double precision) { theprec = std::fabs(precision); }

void DoOperation(int op, RValue* target, const RValue* source)
{
    auto set = [&] {
        if (source->Kind() == VALUE_UNDEFINED) {
            if (QFObjectBase* old = GCTargetOf(target)) GCCollectHint(old);
        }
        COPY_RValue(target, source);
    };
    switch (op) {
    case 1:
        set();
        return;
    case 2:
        if (target->kind == VALUE_STRING && source->kind == VALUE_STRING) {
            // Joined whole: a 1,024-byte join kept at most 1,023 bytes and dropped the rest of
            // the texts (a saved grid stores the joined text, so none relies on the cut).
            const std::string joined = std::string(RValueText(*target)) + RValueText(*source);
            QFCreateString(target, joined.c_str());
            return;
        }
        if (target->Kind() == VALUE_STRING || target->Kind() == VALUE_OBJECT || source->Kind() == VALUE_OBJECT ||
            source->kind == VALUE_STRING) {
            set();
            return;
        }
        {
            double sum = REAL_RValue(target) + REAL_RValue(source);
            FREE_RValue(target);
            SetReal(target, sum);
        }
        return;
    case 3:
        if (target->kind == VALUE_STRING || source->kind == VALUE_STRING) return;
        {
            double product = REAL_RValue(target) * REAL_RValue(source);
            FREE_RValue(target);
            SetReal(target, product);
        }
        return;
    default:
        return;
    }
}
