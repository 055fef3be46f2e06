// Argument lists of built-ins padded to the count a built-in reads.
//
// The row's argument count is not enforced by the callers, so a call may pass fewer
// values than a built-in reads. The missing ones read as unset values (not undefined,
// which is a script value with a text of its own), which every argument fetcher
// reports naming the built-in and the argument; nothing is read past the caller's
// array.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "core/rvalue.h"
#include "core/rvalue_convert.h"

template <int N>
class PaddedArgs {
public:
    PaddedArgs(int argc, RValue* args)
    {
        if (argc >= N) {
            m_args = args;
            return;
        }
        for (int i = 0; i < N; ++i) {
            if (i < argc) m_copy[i] = args[i];    // a shallow view: the caller keeps ownership
            else m_copy[i] = kMissing;
        }
        m_args = m_copy;
    }
    PaddedArgs(const PaddedArgs&) = delete;
    PaddedArgs& operator=(const PaddedArgs&) = delete;

    RValue* get() const { return m_args; }

private:
    static constexpr RValue kMissing = {{.v64 = 0}, 0, VALUE_UNSET};

    RValue* m_args;
    RValue m_copy[N];
};

// Makes a built-in's result a bool, releasing what it held.
inline void SetBoolResult(RValue& result, bool b)
{
    FREE_RValue(&result);
    result.val = b ? 1.0 : 0.0;
    result.flags = 0;
    result.kind = VALUE_BOOL;
}

// Makes a built-in's result a real, releasing what it held.
inline void SetResultReal(RValue& result, double d)
{
    FREE_RValue(&result);
    SetReal(&result, d);
}

// Makes a built-in's result a 64-bit or 32-bit integer value, releasing what it held.
inline void SetResultInt64(RValue& result, int64_t v)
{
    FREE_RValue(&result);
    result.v64 = v;
    result.flags = 0;
    result.kind = VALUE_INT64;
}
inline void SetResultInt32(RValue& result, int32_t v)
{
    FREE_RValue(&result);
    result.v64 = 0;
    result.v32 = v;
    result.flags = 0;
    result.kind = VALUE_INT32;
}

// Makes a built-in's result a reference to resource `index` of `type`, releasing what it held.
inline void SetRefResult(RValue& result, int32_t type, int32_t index)
{
    FREE_RValue(&result);
    result = MakeRef(type, index);
}

// Makes a built-in's result a copy of a text (up to its first zero; null reads as
// empty), releasing what it held.
inline void SetTextResult(RValue& result, const char* text) { QFCreateString(&result, text != nullptr ? text : ""); }
inline void SetTextResult(RValue& result, const std::string& text) { QFCreateString(&result, text.c_str()); }
// result (whatever it held is released) becomes a new string of the n bytes.
void SetStringResult(RValue& result, const char* bytes, size_t n);
// result (whatever it held is released) becomes a new array of the count reals.
void SetArrayResult(RValue& result, const double* values, int count);

// Makes a built-in's result a pointer value (kind 3), releasing what it held; texture
// handles are carried as their pointer-sized bits.
inline void SetResultPointer(RValue& result, void* pointer)
{
    FREE_RValue(&result);
    result.v64 = 0;
    result.ptr = pointer;
    result.flags = 0;
    result.kind = VALUE_PTR;
}
inline void SetResultPointer(RValue& result, int64_t bits)
{
    FREE_RValue(&result);
    result.v64 = bits;
    result.flags = 0;
    result.kind = VALUE_PTR;
}

// The argument fetchers with the common case (a real) inline: the maths built-ins run
// on every step of the game.
inline double ArgReal(RValue* args, int i)
{
    return args[i].kind == VALUE_REAL ? args[i].val : QFGetReal(args, i);
}
inline float ArgFloat(RValue* args, int i)
{
    return args[i].kind == VALUE_REAL ? float(args[i].val) : QFGetFloat(args, i);
}
// A real argument as QFGetInt32 converts it: truncated (saturated past the int64
// range, NaN 0), then wrapped to 32 bits; the common case inline. Colours are passed
// this way by the thousand each frame, and direct entries given reals convert so too.
inline int32_t RealArgInt32(double real)
{
    if (real > -9223372036854775808.0 && real < 9223372036854775808.0) return int32_t(int64_t(real));
    return int32_t(RealToInt64(real));
}
inline int32_t ArgInt32(RValue* args, int i)
{
    const RValue& a = args[i];
    if (a.kind == VALUE_REAL) return RealArgInt32(a.val);
    return QFGetInt32(args, i);
}
