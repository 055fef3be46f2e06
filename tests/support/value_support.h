// Script values of the plain kinds, for building test cases.
#pragma once

#include <cstdint>
#include <cstring>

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

// A value of the kind with a zero payload (kinds without contents of their own).
inline RValue OfKind(uint32_t kind)
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = kind;
    return v;
}

inline RValue Undefined() { return OfKind(VALUE_UNDEFINED); }
inline RValue Unset() { return OfKind(VALUE_UNSET); }

// A new string value; the caller releases it.
inline RValue Text(const char* text)
{
    RValue v = OfKind(VALUE_UNDEFINED);
    QFSetString(&v, text);
    return v;
}

inline uint64_t BitsOf(double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

inline double FromBits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}
