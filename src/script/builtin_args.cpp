// The result helpers of the built-ins that are not inline (see builtin_args.h).
#include "script/builtin_args.h"

#include "core/rvalue_array.h"

void SetStringResult(RValue& result, const char* bytes, size_t n)
{
    char* text = static_cast<char*>(QFAlloc(n + 1));
    if (n > 0) std::memcpy(text, bytes, n);
    text[n] = '\0';
    QFAdoptString(&result, text, uint32_t(n));
    result.flags = 0;
}

void SetArrayResult(RValue& result, const double* values, int count)
{
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    for (int i = 0; i < count; ++i) {
        RValue v;
        SetReal(&v, values[i]);
        SET_RValue_Array(&result, &v, nullptr, i);
    }
}
