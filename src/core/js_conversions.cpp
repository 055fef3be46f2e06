// The object model's number conversion (the parts values need so far).
#include "core/js_conversions.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <utf8proc.h>

#include "core/instance.h"
#include "core/rvalue.h"

// White space and line terminators of the object model's number text.
static bool IsJSSpace(int32_t c)
{
    if (c == 0x09 || c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x20 || c == 0xA0 || c == 0xFEFF || c == 0x2028 || c == 0x2029)
        return true;
    return c > 0x7F && utf8proc_category(c) == UTF8PROC_CATEGORY_ZS;
}

// Skips white space; returns the first other byte.
static const char* SkipSpace(const char* p)
{
    for (;;) {
        utf8proc_int32_t c;
        utf8proc_ssize_t n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(p), -1, &c);
        if (n <= 0 || c == 0 || !IsJSSpace(c)) return p;
        p += n;
    }
}

static double TextNaN()
{
    uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

static void StringToNumber(RValue& out, const char* text, bool prefer64)
{
    SetReal(&out, 0.0);
    const char* p = SkipSpace(text);
    if (*p == '\0') return;
    double result;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        if (!std::isxdigit(static_cast<unsigned char>(*p))) {
            out.val = TextNaN();
            return;
        }
        uint64_t value = 0;
        for (; std::isxdigit(static_cast<unsigned char>(*p)); ++p) {
            int digit = *p <= '9' ? *p - '0' : (*p | 0x20) - 'a' + 10;
            value = value * 16 + uint64_t(digit);
        }
        if (*SkipSpace(p) != '\0') {
            out.val = TextNaN();
            return;
        }
        if (!prefer64 && value <= uint64_t(INT32_MAX)) {
            out.val = double(value);
        } else {
            out.v64 = int64_t(value);
            out.kind = VALUE_INT64;
        }
        return;
    }
    if (std::strncmp(p, "+Infinity", 9) == 0) {
        result = std::numeric_limits<double>::infinity();
        p += 9;
    } else if (std::strncmp(p, "-Infinity", 9) == 0) {
        result = -std::numeric_limits<double>::infinity();
        p += 9;
    } else if (std::strncmp(p, "Infinity", 8) == 0) {
        result = std::numeric_limits<double>::infinity();
        p += 8;
    } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
        char* end;
        result = std::strtod(p, &end);
        p = end;
    } else {
        out.val = TextNaN();
        return;
    }
    out.val = *SkipSpace(p) == '\0' ? result : TextNaN();
}

int F_JS_ToNumber(RValue& out, const RValue& value, bool prefer64)
{
    switch (value.kind & MASK_KIND_RVALUE) {
    case VALUE_REAL:
    case VALUE_BOOL:
        SetReal(&out, value.val);
        return 0;
    case VALUE_NULL:
    case VALUE_UNDEFINED:
        SetReal(&out, 0.0);
        return 0;
    case VALUE_INT32:
    case VALUE_REF:
        SetReal(&out, double(value.v32));
        return 0;
    case VALUE_INT64:
        SetReal(&out, double(value.v64));
        return 0;
    case VALUE_OBJECT:
        // TODO: objects other than instances convert through ToPrimitive.
        SetReal(&out, value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_INSTANCE ? double(InstanceId(value.pObj)) : TextNaN());
        return 0;
    case VALUE_STRING:
        StringToNumber(out, RValueText(value), prefer64);
        return 0;
    default:
        return 0;
    }
}

bool JS_IsCallable_Object(const QFObjectBase* obj)
{
    return obj != nullptr && obj->m_kind == OBJECT_KIND_SCRIPTREF;
}

// ---------------------------------------------------------------- TODO: not built yet

int F_JS_ToPrimitive(RValue*, RValue*, int) { return 1; }
int F_JS_Object_DefaultValue(QFObjectBase*, RValue*, int) { return 1; }
bool JS_ToBoolean(const RValue*) { return false; }
int F_JS_ToString(RValue* out, RValue*) { QFCreateString(out, ""); return 0; }
int F_JS_ToUint32(RValue* out, RValue*) { SetReal(out, 0); return 0; }
int F_JS_ToInt32(RValue* out, RValue*) { SetReal(out, 0); return 0; }
double F_JS_ToInteger(const RValue*) { return 0; }
bool qfisinf(const RValue*) { return false; }
bool F_JS_IsPrimitive(const RValue*) { return false; }
bool JS_IsCallable(const RValue*) { return false; }
bool JS_SameValue(const RValue*, const RValue*) { return false; }
int JS_Global_abstractEqualityComparison(RValue*, RValue*, RValue*) { return 0; }
bool JS_Global_abstractStrictEqualityComparison(const RValue*, const RValue*) { return false; }
int JS_Global_abstractRelationalComparison(RValue*, RValue*, RValue*, bool) { return 0; }
bool IsNotCompatibleKind(uint32_t, uint32_t) { return true; }
CCodepointIterator_UTF8::CCodepointIterator_UTF8(const char* text) : m_start(reinterpret_cast<const unsigned char*>(text)), m_cursor(m_start), m_length(0) {}
int CCodepointIterator_UTF8::GetNext() { return 0; }
void CCodepointIterator_UTF8::Reset() { m_cursor = m_start; }
int CodepointToUTF16(int, uint16_t*, uint16_t*) { return 1; }
int getRadixChar(int, int) { return -1; }
bool isValidRadixChar(int, int) { return false; }
