// Script values of the plain kinds, for building test cases.
#pragma once

#include <cstdint>

#include "core/rvalue.h"

inline RValue Real(double d)
{
    RValue v;
    SetReal(&v, d);
    return v;
}

inline RValue Int32(int32_t i)
{
    RValue v;
    v.v64 = 0;
    v.v32 = i;
    v.flags = 0;
    v.kind = VALUE_INT32;
    return v;
}

inline RValue Int64(int64_t i)
{
    RValue v;
    v.v64 = i;
    v.flags = 0;
    v.kind = VALUE_INT64;
    return v;
}

inline RValue Bool(bool b)
{
    RValue v = Real(b ? 1.0 : 0.0);
    v.kind = VALUE_BOOL;
    return v;
}
