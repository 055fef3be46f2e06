// The result helpers of the built-ins that are not inline (see builtin_args.h).
#include "script/builtin_args.h"

#include "core/rvalue_array.h"

namespace {

// Every text of one byte, and the empty one: what chr, string_char_at and string() of a
// digit give most, shared as constant texts instead of a block per value.
struct OneByteTexts {
    char text[256][2];
    constexpr OneByteTexts() : text()
    {
        for (int b = 0; b < 256; ++b) text[b][0] = char(b);
    }
};
constexpr OneByteTexts kOneByte;

}  // namespace

void SetStringResult(RValue& result, const char* bytes, size_t n)
{
    if (n == 0 || (n == 1 && bytes[0] != '\0')) {
        const char* shared = kOneByte.text[n == 0 ? 0 : static_cast<unsigned char>(bytes[0])];
        if (KIND_NEEDS_REF(result.kind)) FREE_RValue__Pre(&result);
        QFConstString(&result, shared);
        result.flags = 0;
        return;
    }
    char* text;
    RefString* record = RefString::MakeJoined(uint32_t(n), &text);
    if (n > 0) std::memcpy(text, bytes, n);
    QFAdoptRecord(&result, record);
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
