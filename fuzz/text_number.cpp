// Text-to-number parsing over outside text: the try-parsers, the script conversions
// of text to real, int64 and bool, the base-aware strtol, and the script language's
// ToNumber of a string. Every end pointer must lie in the text; a text that parses as
// a short int32 text parses as the same int64.
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>

#include "core/js_conversions.h"
#include "core/main_thread.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    fuzz::QuietRuntime();
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    fuzz::MemoryBudget budget(size);
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string text(bytes, size == 0 ? 0 : strnlen(bytes, size));
    const char* t = text.c_str();

    int32_t i32 = 0;
    int64_t i64 = 0;
    double d = 0.0;
    bool b = false;
    if (tryParseInt32(t, &i32)) {
        fuzz::Check(tryParseInt64(t, &i64), "an int32 text reads as an int64");
        // Past 32 bits the two differ by design (saturated against wrapped), and past
        // 64 bits the C library's own limits differ: only short texts must agree.
        if (text.size() <= 10 && i64 >= INT32_MIN && i64 <= INT32_MAX)
            fuzz::Check(i64 == i32, "a short text in int32 range reads as the same int64");
    }
    tryParseDouble(t, &d);
    tryParseBool(t, &b);
    bool failed = false;
    ConvertStringToDouble(t, true, &failed);
    ConvertStringToInt64(t, true, &failed);
    ConvertStringToBool(t, true, &failed);

    const int base = size == 0 ? 10 : int(uint8_t(data[size - 1]) % 38);
    char* end = nullptr;
    underbar_strtol(t, &end, base);
    fuzz::Check(end == nullptr || (end >= t && end <= t + text.size()), "strtol ends inside the text");
    end = nullptr;
    underbar_strtoll(t, &end, base);
    fuzz::Check(end == nullptr || (end >= t && end <= t + text.size()), "strtoll ends inside the text");

    RValue value;
    SetUndefined(&value);
    QFCreateString(&value, t);
    for (bool prefer64 : {false, true}) {
        RValue number;
        SetUndefined(&number);
        F_JS_ToNumber(number, value, prefer64);
        fuzz::Check(number.Kind() == VALUE_REAL || number.Kind() == VALUE_INT64 || number.Kind() == VALUE_INT32,
                    "a text becomes a number");
        FREE_RValue(&number);
    }
    FREE_RValue(&value);
    return 0;
}
