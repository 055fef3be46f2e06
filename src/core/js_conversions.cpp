// The object model's conversions and comparisons of script values. Objects convert
// through their "valueOf" and "toString" properties (object_model.h reads them, the
// interpreter calls them through function_object.h's hooks); number text comes from
// number_text.h; the white-space test of number text asks utf8proc for Unicode
// categories.
#include "core/js_conversions.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <utf8proc.h>

#include "core/function_object.h"
#include "core/instance.h"
#include "core/number_text.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/qf_value.h"
#include "core/runtime_error.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"

// ---------------------------------------------------------------- small helpers

static bool IsPrimitiveKind(uint32_t kind)
{
    // An unset value and object kinds fall to the default and are not primitive. A reference kind
    // counts as a primitive, so F_JS_ToPrimitive passes it through and F_JS_ToNumber reads its
    // v32.
    switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

// Kinds that strict comparison may mix: IsNotCompatibleKind treats two of these as compatible even
// when they differ, for example an int32 and a real.
static bool IsNumericKind(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF;
}

// The text and byte length of a string value; the empty text for a null record.
static const char* TextOf(const RValue& value, size_t* length)
{
    // The returned pointer is borrowed from the string record, so it must not be used after the
    // value has been released. Callers need no null check, since a missing record or missing bytes
    // give an empty literal.
    const RefString* record = value.pRefString;
    if (record == nullptr || record->m_thing == nullptr) {
        *length = 0;
        return "";
    }
    *length = record->length();
    return record->m_thing;
}

static bool TextsEqual(const RValue& x, const RValue& y)
{
    size_t lx, ly;
    const char* a = TextOf(x, &lx);
    const char* b = TextOf(y, &ly);
    // The lengths are compared first, so memcmp runs on equally long texts and cannot read past
    // the shorter one.
    return lx == ly && std::memcmp(a, b, lx) == 0;
}

// The NaN of number text that is not a number.
static double TextNaN()
{
    // Sign bit clear, exponent bits all ones and mantissa nonzero: a quiet NaN with a fixed bit
    // pattern. memcpy moves the bits into the double without breaking the aliasing rules.
    const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// A number produced by F_JS_ToNumber (a real, or an int64 from hexadecimal text);
// 0 for a value it left alone.
static double NumberOf(const RValue& number)
{
    // The default case is reached when F_JS_ToNumber had no rule for the kind and did not write
    // its output. Callers preset that output to undefined, so the kind tells the two outcomes
    // apart.
    switch (number.Kind()) {
    case VALUE_REAL: return number.val;
    case VALUE_INT64: return double(number.v64);
    default: return 0.0;
    }
}

// One code point at p by its lead byte, advancing p; never reads at or past end. Bytes
// that cannot lead a sequence, and a sequence cut off by end, give U+FFFD.
static int DecodeCodepoint(const unsigned char*& p, const unsigned char* end)
{
    // Needs p < end on entry, because the lead byte is read before any bound is tested. SkipSpace
    // and GetNext check this before calling.
    const unsigned lead = *p;
    int count;
    int codepoint;
    if (lead < 0x80) {
        ++p;
        return int(lead);
    } else if ((lead & 0xE0) == 0xC0) {
        count = 2;
        codepoint = int(lead & 0x1F);
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3;
        codepoint = int(lead & 0x0F);
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4;
        codepoint = int(lead & 0x07);
    } else {
        ++p;
        return 0xFFFD;
    }
    // A cut-off sequence consumes the whole rest, so a caller's loop still ends and the tail
    // counts as one U+FFFD.
    if (end - p < count) {
        p = end;
        return 0xFFFD;
    }
    // Each following byte adds its low six bits. For C2 A0 the lead gives 2, then (2 << 6) | 0x20
    // = 160, the no-break space.
    for (int i = 1; i < count; ++i) codepoint = (codepoint << 6) | int(p[i] & 0x3F);
    p += count;
    return codepoint;
}

// ---------------------------------------------------------------- number text

// White space around number text: the ASCII controls 9 to 13, space, no-break space,
// the line separator, and every code point from 161 up in a separator, control,
// format, surrogate, private-use or spacing-mark category.
static bool IsNumberSpace(int c)
{
    if ((c >= 9 && c <= 13) || c == 32 || c == 160 || c == 8232) return true;
    // Below 161 the list above is complete, so the controls 127 to 159 do not count as space
    // although their category is CC.
    if (c < 161) return false;
    // The format category takes in invisible marks such as U+FEFF, so number text that starts with
    // one still converts. U+FFFD, which stands for malformed bytes, is a symbol and not a space,
    // so such bytes make the text NaN.
    switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_ZS:
    case UTF8PROC_CATEGORY_ZL:
    case UTF8PROC_CATEGORY_ZP:
    case UTF8PROC_CATEGORY_CC:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_CS:
    case UTF8PROC_CATEGORY_CO:
    case UTF8PROC_CATEGORY_MC:
        return true;
    default:
        return false;
    }
}

static const unsigned char* SkipSpace(const unsigned char* p, const unsigned char* end)
{
    while (p < end) {
        // Decoding advances a copy, so p still points at the start of the first code point that is
        // not space. The parser looks at that byte next.
        const unsigned char* next = p;
        if (!IsNumberSpace(DecodeCodepoint(next, end))) break;
        p = next;
    }
    return p;
}

// The terminating zero byte is not a digit, which is what stops the unbounded hexadecimal loop in
// TextToNumber at the end of the text.
static bool IsHexDigit(unsigned char c) { return getRadixChar(c, 16) >= 0; }

// Skips leading space, reads one number and accepts it if nothing but space follows: " 12 " gives
// 12, "12px" gives NaN. The text must be zero-terminated, since its end comes from strlen.
static void TextToNumber(RValue& out, const char* text, bool prefer64)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = p + std::strlen(text);
    // Makes out a real holding 0, which is the answer for empty or all-space text. Later branches
    // that give a real assign just val and rely on the kind set here.
    SetReal(&out, 0.0);
    p = SkipSpace(p, end);
    if (p == end) return;

    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        // A bare "0x" has no digits and is NaN, not 0.
        if (!IsHexDigit(*p)) {
            out.val = TextNaN();
            return;
        }
        uint64_t value = 0;
        // The value is unsigned, so more than 16 significant digits wrap modulo 2^64 and keep the
        // lowest 64 bits.
        for (; IsHexDigit(*p); ++p) value = value * 16 + uint64_t(getRadixChar(*p, 16));
        if (SkipSpace(p, end) != end) {
            out.val = TextNaN();
        } else if (!prefer64 && value <= uint64_t(INT32_MAX)) {
            out.val = double(value);
        } else {
            out.v64 = int64_t(value);
            out.kind = VALUE_INT64;
        }
        return;
    }

    const char* s = reinterpret_cast<const char*>(p);
    double result;
    // The infinity words are matched by exact case, before the branch that hands signs and digits
    // to strtod.
    if (std::strncmp(s, "+Infinity", 9) == 0) {
        result = std::numeric_limits<double>::infinity();
        p += 9;
    } else if (std::strncmp(s, "-Infinity", 9) == 0) {
        result = -std::numeric_limits<double>::infinity();
        p += 9;
    } else if (std::strncmp(s, "Infinity", 8) == 0) {
        result = std::numeric_limits<double>::infinity();
        p += 8;
    } else if (*p == '+' || *p == '-' || *p == '.' || (*p >= '0' && *p <= '9')) {
        char* stop;
        result = std::strtod(s, &stop);
        // If strtod converts nothing, as for a lone ".", stop equals the start. The check for
        // trailing text then finds the "." and gives NaN.
        p = reinterpret_cast<const unsigned char*>(stop);
    } else {
        out.val = TextNaN();
        return;
    }
    out.val = SkipSpace(p, end) == end ? result : TextNaN();
}

// ---------------------------------------------------------------- to primitive

// F_JS_Object_Get hands out the stored value itself (no reference) for a data
// property and a getter's result (with one) for an accessor: this drops the latter.
static void ReleaseFound(QFObjectBase* obj, const char* name, RValue* found)
{
    // Kinds that hold no reference need no release, and objects are left alone here, so what
    // remains is chiefly text returned by a getter.
    if (!KIND_NEEDS_REF(found->kind) || found->Kind() == VALUE_OBJECT) return;
    RValue stored;
    JS_GetProperty(obj, &stored, name);
    // Looks the property up again to see how it is stored. An accessor object means found came
    // from a getter and carries its own reference. Anything else means found is the stored value,
    // and freeing it would take away the reference the property still relies on.
    if (stored.Kind() == VALUE_OBJECT && stored.pObj != nullptr && stored.pObj->m_kind == OBJECT_KIND_ACCESSOR)
        FREE_RValue(found);
}

// Reads the property and calls it without arguments. 0: out holds its primitive
// result; 1: this step failed; 2: a script exception is unwinding.
static int CallConversionMethod(QFObjectBase* obj, const char* name, RValue* out)
{
    if (obj == nullptr) return 1;
    RValue method;
    SetUndefined(&method);
    F_JS_Object_Get(obj, &method, name);
    const uint32_t kind = method.Kind();
    // Catches the kinds JS_IsCallable would report itself, so that the found value can be released
    // before the report, which may not return.
    if (!IsPrimitiveKind(kind) && kind != VALUE_OBJECT && kind != VALUE_UNSET) {
        ReleaseFound(obj, name, &method);
        QFError("unhandled type for JS_IsCallable %d", int(kind));
        return 1;
    }
    if (!JS_IsCallable(&method)) {
        ReleaseFound(obj, name, &method);
        return 1;
    }
    CScriptRef* function = static_cast<CScriptRef*>(method.pObj);
    const RValue& bound = function->m_boundThis;
    // The function runs with its bound object as self if it has one, otherwise with the object
    // being converted. The converted object is passed as other in both cases.
    QFObjectBase* self = bound.Kind() == VALUE_OBJECT && bound.pObj != nullptr ? bound.pObj : obj;
    RValue result;
    SetUndefined(&result);
    const int code = ScriptCallRef(reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(obj), &result,
                                   function, 0, nullptr);
    if (code == 2) {
        FREE_RValue(&result);
        return 2;
    }
    // A method that returns an object has not produced a primitive. Code 1 lets
    // F_JS_Object_DefaultValue go on to its next choice.
    if (!F_JS_IsPrimitive(&result)) {
        FREE_RValue(&result);
        return 1;
    }
    // The old content of out is released and the result's reference moves over, so result must not
    // be freed as well. On codes 1 and 2 out stays untouched, which means it must hold a valid
    // value on entry.
    FREE_RValue(out);
    *out = result;
    return 0;
}

int F_JS_Object_DefaultValue(QFObjectBase* obj, RValue* out, int hint)
{
    // Hints other than the listed ones leave the choice to the object: class "Date" starts with
    // its text, while other objects, and a null one, start with their number.
    bool wantsString;
    if (hint == JS_HINT_NUMBER || hint == 7 || hint == 10)
        wantsString = false;
    else if (hint == JS_HINT_STRING)
        wantsString = true;
    else
        wantsString = obj != nullptr && obj->m_class != nullptr && std::strcmp(obj->m_class, "Date") == 0;

    if (!wantsString) {
        const int code = CallConversionMethod(obj, "valueOf", out);
        // Code 0 is a finished result and code 2 an unwinding exception, and both go straight
        // back. Failure of the step is turned into NaN with code 0, so on this path the caller
        // sees a number and not an error.
        if (code != 1) return code;
        FREE_RValue(out);
        SetReal(out, std::numeric_limits<double>::quiet_NaN());
        return 0;
    }
    // On the text path "valueOf" is the second choice, and code 1 goes back to the caller when
    // neither method gives a primitive.
    const int code = CallConversionMethod(obj, "toString", out);
    if (code != 1) return code;
    return CallConversionMethod(obj, "valueOf", out);
}

int F_JS_ToPrimitive(RValue* out, const RValue* value, int hint)
{
    const uint32_t kind = value->Kind();
    if (IsPrimitiveKind(kind)) {
        // With out and value the same record the primitive is already in place, and copying it
        // onto itself is skipped.
        if (out != value) COPY_RValue(out, value);
        return 0;
    }
    if (kind == VALUE_OBJECT) return F_JS_Object_DefaultValue(value->pObj, out, hint);
    QFError("unhandled type for F_JS_ToPrimitive (%d)", int(kind));
    return 1;
}

// ---------------------------------------------------------------- to boolean, number, text

bool JS_ToBoolean(const RValue* value)
{
    // Tests the value without running script code, so objects are true whatever their "valueOf"
    // would return. A text is false just when it is empty: "0" and "false" are both true.
    const uint32_t kind = value->Kind();
    switch (kind) {
    case VALUE_STRING: {
        size_t length;
        TextOf(*value, &length);
        return length != 0;
    }
    case VALUE_OBJECT:
        return true;
    case VALUE_REAL:
        return value->val != 0.0 && !std::isnan(value->val);
    case VALUE_INT32:
    case VALUE_REF:
        return value->v32 != 0;
    case VALUE_INT64:
        return value->v64 != 0;
    // A bool keeps its state as a double in val, not in v32.
    case VALUE_BOOL:
        return value->val != 0.0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return false;
    default:
        QFError("unhandled type (%d) for JS_ToBoolean", int(kind));
        return false;
    }
}

// Code 0 means out was handled, 1 a failed conversion and 2 an unwinding exception. An object that
// fails leaves NaN in out along with the code. The result is a real, except for hexadecimal text
// that TextToNumber returns as an int64.
int F_JS_ToNumber(RValue& out, const RValue& value, bool prefer64)
{
    switch (value.Kind()) {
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
    case VALUE_STRING: {
        size_t length;
        TextToNumber(out, TextOf(value, &length), prefer64);
        return 0;
    }
    case VALUE_OBJECT: {
        // Instances convert to their id at once, without looking for a "valueOf" property.
        if (value.pObj != nullptr && value.pObj->m_kind == OBJECT_KIND_INSTANCE) {
            SetReal(&out, double(InstanceId(value.pObj)));
            return 0;
        }
        RValue primitive;
        SetUndefined(&primitive);
        // The object becomes a primitive first and is then converted by a second call, which
        // cannot come back to this case. That call passes false for prefer64, so the caller's wish
        // applies just to values that are text themselves.
        int code = F_JS_ToPrimitive(&primitive, &value, JS_HINT_NUMBER);
        if (code == 0)
            code = F_JS_ToNumber(out, primitive, false);
        else
            SetReal(&out, std::numeric_limits<double>::quiet_NaN());
        FREE_RValue(&primitive);
        return code;
    }
    default:
        // A kind without a rule leaves out as it was and still reports 0. Callers that read the
        // result must preset it.
        return 0;
    }
}

int F_JS_ToString(RValue* out, const RValue* value)
{
    const RValue view = *value;   // out may be the value itself
    const uint32_t kind = view.Kind();
    // A text converted in place is already done. Going on would blank the record that holds it.
    if (out == value && kind == VALUE_STRING) return 0;
    // The old content of out is overwritten without a release, so a caller whose out holds a
    // reference of its own has to drop it first.
    out->v64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNSET;
    switch (kind) {
    case VALUE_STRING:
        COPY_RValue(out, &view);
        out->flags = 0;
        return 0;
    case VALUE_UNDEFINED:
        QFCreateString(out, "undefined");
        return 0;
    case VALUE_NULL:
        QFCreateString(out, "null");
        return 0;
    case VALUE_BOOL:
        QFCreateString(out, view.val != 0.0 ? "true" : "false");
        return 0;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF: {
        RValue number;
        // For these four kinds F_JS_ToNumber writes a real, so number.val can be read without
        // checking the kind.
        F_JS_ToNumber(number, view, false);
        const double d = number.val;
        char buffer[256];
        const char* text = buffer;
        // NaN, the infinities and zero are given fixed spellings before g_dfmt sees the number.
        // The zero test also matches negative zero, which therefore reads "0" without a sign.
        if (std::isnan(d))
            text = "NaN";
        else if (std::isinf(d))
            text = d > 0 ? "Infinity" : "-Infinity";
        else if (d == 0.0)
            text = "0";
        else if (g_dfmt(buffer, &d, 0, sizeof buffer) == nullptr)
            buffer[0] = '\0';
        QFCreateString(out, text);
        return 0;
    }
    case VALUE_OBJECT: {
        RValue primitive;
        SetUndefined(&primitive);
        int code = F_JS_ToPrimitive(&primitive, &view, JS_HINT_STRING);
        // The primitive is not an object, so this recursion goes one level deep. The temporary is
        // released afterwards because out has its own text by then.
        if (code == 0) code = F_JS_ToString(out, &primitive);
        FREE_RValue(&primitive);
        return code;
    }
    default:
        QFCreateString(out, "[[unknown]]");
        return 0;
    }
}

// ---------------------------------------------------------------- to integers

static int ToLow32(RValue* out, const RValue* value, bool isSigned)
{
    RValue number;
    SetUndefined(&number);
    const int code = F_JS_ToNumber(number, *value, false);
    const double d = NumberOf(number);
    FREE_RValue(&number);
    // A failed conversion returns before out is written, so the caller's value survives it.
    if (code != 0) return code;
    SetReal(out, 0.0);
    // NaN and the infinities have no integer value and stay at the 0 set above.
    if (std::isfinite(d) && d != 0.0) {
        // Going through int64 before cutting to 32 bits gives wrap-around modulo 2^32: 4294967301
        // becomes 5, and -1 becomes 4294967295 unsigned or -1 signed. The signed form of
        // 2147483648 is -2147483648.
        const uint32_t low = uint32_t(uint64_t(RealToInt64(d)));
        out->val = isSigned ? double(int32_t(low)) : double(low);
    }
    return 0;
}

int F_JS_ToUint32(RValue* out, const RValue* value) { return ToLow32(out, value, false); }
int F_JS_ToInt32(RValue* out, const RValue* value) { return ToLow32(out, value, true); }

double F_JS_ToInteger(const RValue* value)
{
    RValue number;
    SetUndefined(&number);
    // The code is not looked at: a failed or interrupted conversion leaves NaN, which the test
    // below turns into 0.
    F_JS_ToNumber(number, *value, false);
    const double d = NumberOf(number);
    FREE_RValue(&number);
    if (std::isnan(d)) return 0.0;
    // Infinities and zeros go back as they are, so a negative zero keeps its sign. Other values
    // lose their fraction toward zero: -3.7 gives -3.
    if (std::isinf(d) || d == 0.0) return d;
    return std::trunc(d);
}

// ---------------------------------------------------------------- tests of values

bool qfisinf(const RValue* value)
{
    return ((uint64_t(value->v64) >> 52) & 0x7FF) == 0x7FF;
}

bool F_JS_IsPrimitive(const RValue* value) { return IsPrimitiveKind(value->Kind()); }

bool JS_IsCallable(const RValue* value)
{
    const uint32_t kind = value->Kind();
    // An unset value is quietly not callable. Other kinds outside the object model are reported
    // before the same answer is given.
    if (IsPrimitiveKind(kind) || kind == VALUE_UNSET) return false;
    if (kind == VALUE_OBJECT) return JS_IsCallable_Object(value->pObj);
    QFError("unhandled type for JS_IsCallable %d", int(kind));
    return false;
}

bool JS_IsCallable_Object(const QFObjectBase* obj)
{
    return obj != nullptr && obj->m_kind == OBJECT_KIND_SCRIPTREF;
}

bool IsNotCompatibleKind(uint32_t kind1, uint32_t kind2)
{
    // Flag bits above the kind are masked off first, so callers may pass the raw kind field.
    kind1 &= MASK_KIND_RVALUE;
    kind2 &= MASK_KIND_RVALUE;
    // Equal kinds are compatible, and so are two different numeric ones. Undefined and null are
    // not, which makes them strictly unequal although LooseEqual calls them equal.
    return kind1 != kind2 && !(IsNumericKind(kind1) && IsNumericKind(kind2));
}

// ---------------------------------------------------------------- comparisons

bool JS_SameValue(const RValue* x, const RValue* y)
{
    const uint32_t kind = x->Kind();
    // No conversion takes place: an int32 1 and a real 1.0 already differ by kind.
    if (kind != y->Kind()) return false;
    switch (kind) {
    case VALUE_INT32: return x->v32 == y->v32;
    case VALUE_INT64:
    case VALUE_REF: return x->v64 == y->v64;
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return x->pObj == y->pObj;
    case VALUE_STRING: return TextsEqual(*x, *y);
    case VALUE_REAL: return x->val == y->val;
    case VALUE_BOOL: return (x->val != 0.0) == (y->val != 0.0);
    default: return false;
    }
}

static bool LooseEqualSameKind(const RValue& x, const RValue& y)
{
    switch (x.Kind()) {
    case VALUE_REAL: return x.val == y.val;   // false for NaN; the zeros are equal
    case VALUE_STRING: return TextsEqual(x, y);
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return x.pObj == y.pObj;
    case VALUE_BOOL: return (x.val != 0.0) == (y.val != 0.0);
    // Every other kind, the integer kinds included, is unequal even to itself.
    default: return false;
    }
}

// Declared ahead because LooseEqual and LooseEqualConverted call each other: one picks the
// conversion, the other carries it out and compares again.
static int LooseEqual(const RValue& x, const RValue& y, bool* equal);

enum class Side { Left, Right };
enum class ConvertStep { Number, Primitive };

// Converts one side and compares again with the converted value.
static int LooseEqualConverted(const RValue& x, const RValue& y, Side side, ConvertStep step, bool* equal)
{
    // The untouched side is passed on by reference, and the converted copy lives here until the
    // nested comparison has returned.
    const RValue& operand = side == Side::Left ? x : y;
    RValue converted;
    SetUndefined(&converted);
    int code;
    if (step == ConvertStep::Number) {
        code = F_JS_ToNumber(converted, operand, false);
        // Hexadecimal text beyond 32 bits reads as an int64, which would never equal a
        // real of the same number: compare it as a real.
        if (converted.Kind() == VALUE_INT64) SetReal(&converted, double(converted.v64));
    } else {
        code = F_JS_ToPrimitive(&converted, &operand, JS_HINT_NUMBER);
        if (code == 1 && side == Side::Left) code = F_JS_ToPrimitive(&converted, &operand, JS_HINT_NUMBER);
    }
    // This recursion ends because a conversion turns a bool or text into a real, or an object into
    // a primitive, and none of the rules turns them back.
    if (code == 0) code = side == Side::Left ? LooseEqual(converted, y, equal) : LooseEqual(x, converted, equal);
    FREE_RValue(&converted);
    // Code 1 may also come from the nested comparison, so a failure deeper down is reported again
    // at this level. Code 2 passes without a message, since a script exception is already on its
    // way. The converted value is released before the report in case that raises.
    if (code == 1) {
        if (step == ConvertStep::Number)
            QFErrorC(side == Side::Left ? "Failed to convert left-hand-side of == to a number."
                                        : "Failed to convert right-hand-side of == to a number.");
        else
            QFErrorC(side == Side::Left ? "Failed to convert left-hand-side of == to a primitive."
                                        : "Failed to convert right-hand-side of == to a primitive.");
    }
    return code;
}

static int LooseEqual(const RValue& x, const RValue& y, bool* equal)
{
    const uint32_t kx = x.Kind();
    const uint32_t ky = y.Kind();
    *equal = false;
    // Equal kinds are settled first, so the rules below deal with mixed pairs. For true == "1",
    // the bool becomes 1.0, the text is then converted to 1.0, and the third call compares two
    // reals.
    if (kx == ky) {
        *equal = LooseEqualSameKind(x, y);
        return 0;
    }
    if ((kx == VALUE_UNDEFINED && ky == VALUE_NULL) || (kx == VALUE_NULL && ky == VALUE_UNDEFINED)) {
        *equal = true;
        return 0;
    }
    if (kx == VALUE_REAL && ky == VALUE_STRING) return LooseEqualConverted(x, y, Side::Right, ConvertStep::Number, equal);
    if (kx == VALUE_STRING && ky == VALUE_REAL) return LooseEqualConverted(x, y, Side::Left, ConvertStep::Number, equal);
    // A bool is turned into a number whatever the other side is. Against an object this gives a
    // real and an object, and the next round reads the object's primitive.
    if (kx == VALUE_BOOL) return LooseEqualConverted(x, y, Side::Left, ConvertStep::Number, equal);
    if (ky == VALUE_BOOL) return LooseEqualConverted(x, y, Side::Right, ConvertStep::Number, equal);
    if ((kx == VALUE_STRING || kx == VALUE_REAL) && ky == VALUE_OBJECT)
        return LooseEqualConverted(x, y, Side::Right, ConvertStep::Primitive, equal);
    if (kx == VALUE_OBJECT && (ky == VALUE_STRING || ky == VALUE_REAL))
        return LooseEqualConverted(x, y, Side::Left, ConvertStep::Primitive, equal);
    // Pairs without a rule are unequal and this is not an error, for example null against 0.0.
    return 0;
}

int JS_Global_abstractEqualityComparison(RValue* out, const RValue* x, const RValue* y)
{
    bool equal;
    const int code = LooseEqual(*x, *y, &equal);
    // Just val is written, so out must already have the kind the caller wants to read. The
    // comparison is finished by now, and on failure the value is 0.
    out->val = equal ? 1.0 : 0.0;
    return code;
}

bool JS_Global_abstractStrictEqualityComparison(const RValue* x, const RValue* y)
{
    const uint32_t kind = x->Kind();
    // Past this test the kinds are equal or both numeric, so the switch on x's kind is enough to
    // choose the comparison for y too.
    if (IsNotCompatibleKind(kind, y->Kind())) return false;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_REF:
        // Through doubles two int64 beyond 2^53 would meet; compare them exactly.
        if (kind == VALUE_INT64 && y->Kind() == VALUE_INT64) return x->v64 == y->v64;
        return REAL_RValue(x) == REAL_RValue(y);
    case VALUE_STRING: return TextsEqual(*x, *y);
    case VALUE_UNDEFINED:
    case VALUE_NULL: return true;
    case VALUE_OBJECT: return x->pObj == y->pObj;
    default: return false;
    }
}

// x < y for two texts: a prefix is smaller; otherwise the first differing code point.
static bool TextLess(const RValue& x, const RValue& y)
{
    size_t lx, ly;
    const char* a = TextOf(x, &lx);
    const char* b = TextOf(y, &ly);
    // When y is a prefix of x, or equal to it, x cannot be smaller. Together with the next test
    // this settles the prefix cases by bytes, so decoding starts just for texts that really
    // differ: "ab" < "abc" ends at the next line, "abc" < "abd" in the loop with 99 < 100.
    if (ly <= lx && std::memcmp(a, b, ly) == 0) return false;
    if (lx < ly && std::memcmp(a, b, lx) == 0) return true;
    CCodepointIterator_UTF8 ia(a);
    CCodepointIterator_UTF8 ib(b);
    for (;;) {
        const int ca = ia.GetNext();
        const int cb = ib.GetNext();
        if (ca != cb) return ca < cb;
        if (ca == 0) return false;   // different bytes, same code points (overlong forms)
    }
}

int JS_Global_abstractRelationalComparison(RValue* out, const RValue* x, const RValue* y, bool leftFirst)
{
    const RValue vx = *x;   // out may be one of the operands
    const RValue vy = *y;
    SetReal(out, 0.0);
    // Released also when a report raises: the first primitive may hold a text.
    QFRValue px, py;
    int codeX = 0;
    int codeY = 0;
    // Conversion can run script methods, so their order is visible to scripts. The second operand
    // is not converted once the first has failed.
    if (leftFirst) {
        codeX = F_JS_ToPrimitive(&px, &vx, JS_HINT_NUMBER);
        if (codeX == 0) codeY = F_JS_ToPrimitive(&py, &vy, JS_HINT_NUMBER);
    } else {
        codeY = F_JS_ToPrimitive(&py, &vy, JS_HINT_NUMBER);
        if (codeY == 0) codeX = F_JS_ToPrimitive(&px, &vx, JS_HINT_NUMBER);
    }
    if (codeX != 0 || codeY != 0) {
        // Code 1 is reported here, while code 2 is handed on silently because an exception is
        // already unwinding.
        if (codeX == 1) QFErrorC("Comparison failed to convert left argument to primitive value.");
        if (codeY == 1) QFErrorC("Comparison failed to convert right argument to primitive value.");
        return codeX != 0 ? codeX : codeY;
    }

    // Texts are compared as texts just when both sides are: "10" < "9" is true because '1' comes
    // before '9', whereas "10" < 9 compares 10 with 9 and is false.
    if (px.Kind() == VALUE_STRING && py.Kind() == VALUE_STRING) {
        out->val = TextLess(px, py) ? 1.0 : 0.0;
    } else {
        RValue nx, ny;
        SetUndefined(&nx);
        SetUndefined(&ny);
        // nx and ny need no release, since number conversion yields a real or an int64 and neither
        // holds a reference.
        F_JS_ToNumber(nx, px, false);
        F_JS_ToNumber(ny, py, false);
        const double a = NumberOf(nx);
        const double b = NumberOf(ny);
        // NaN has no order, so out becomes undefined instead of 0, which lets the caller tell "not
        // comparable" from "not less".
        if (std::isnan(a) || std::isnan(b))
            SetUndefined(out);
        else
            out->val = a < b ? 1.0 : 0.0;
    }
    return 0;
}

// ---------------------------------------------------------------- text helpers

CCodepointIterator_UTF8::CCodepointIterator_UTF8(const char* text)
    : m_start(reinterpret_cast<const unsigned char*>(text != nullptr ? text : "")),
      m_cursor(m_start),
      m_length(int(std::strlen(reinterpret_cast<const char*>(m_start))))
{
}

// Returns 0 at the end without moving, so further calls keep returning 0. The cursor points into
// the text given to the constructor, which must outlive the iterator.
int CCodepointIterator_UTF8::GetNext()
{
    const unsigned char* end = m_start + m_length;
    if (m_cursor >= end) return 0;
    return DecodeCodepoint(m_cursor, end);
}

void CCodepointIterator_UTF8::Reset() { m_cursor = m_start; }

// Returns how many 16-bit units the code point needs. With one unit, it is in high and low is 0.
int CodepointToUTF16(int codepoint, uint16_t* high, uint16_t* low)
{
    if (codepoint < 0x10000) {
        *high = uint16_t(codepoint);
        *low = 0;
        return 1;
    }
    // The 20 bits left after the subtraction are split into two halves of ten. U+1F600 leaves
    // 0xF600, whose upper part 0x3D gives 0xD83D and lower part 0x200 gives 0xDE00.
    const uint32_t v = uint32_t(codepoint) - 0x10000;
    *high = uint16_t(0xD800 + ((v >> 10) & 0x3FF));
    *low = uint16_t(0xDC00 + (v & 0x3FF));
    return 2;
}

// Gives the digit value, or -1 when c is no ASCII digit or letter or is too large for the radix.
// Letters count from 10 in either case, so the highest usable radix is 36.
int getRadixChar(int c, int radix)
{
    int digit;
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'a' && c <= 'z')
        digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        digit = c - 'A' + 10;
    else
        return -1;
    // In radix 16, 'F' is 15 and passes, while 'G' is 16 and gives -1.
    return digit < radix ? digit : -1;
}

bool isValidRadixChar(int c, int radix) { return getRadixChar(c, radix) >= 0; }
