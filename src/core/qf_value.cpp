// QFRValue: construction, assignment and the operators of compiled code. The
// kind tables are summarised in the header; the code below follows them row by
// row, so each case names the row it implements.
#include "core/qf_value.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "core/gc.h"
#include "core/object_base.h"
#include "core/qf_str_builder.h"
#include "core/runtime_error.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/value_compare.h"

double g_TWSMathEpsilon = 1e-05;

// ---------------------------------------------------------------- kind changes

namespace {

// The left operand's new kind and payload; a string left is released first.
void BecomeReal(RValue* v, double d)
{
    if (KIND_NEEDS_REF(v->kind)) FREE_RValue__Pre(v);
    v->val = d;
    v->kind = VALUE_REAL;
}

void BecomeInt64(RValue* v, int64_t m)
{
    if (KIND_NEEDS_REF(v->kind)) FREE_RValue__Pre(v);
    v->v64 = m;
    v->kind = VALUE_INT64;
}

// Two's-complement arithmetic without signed overflow.
int32_t Wrap32(uint32_t n) { return int32_t(n); }
int64_t Wrap64(uint64_t n) { return int64_t(n); }

// An int32 or int64 operand widened to 64 bits.
int64_t Wide(const RValue& v) { return v.Kind() == VALUE_INT32 ? int64_t(v.v32) : v.v64; }

bool IsInteger(uint32_t kind) { return kind == VALUE_INT32 || kind == VALUE_INT64; }
bool IsRealLike(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_BOOL; }

// Integer quotient and remainder; the callers have ruled out a zero divisor.
// The most negative integer divided by -1 wraps to itself.
template <typename T> T Quotient(T a, T b)
{
    using U = std::make_unsigned_t<T>;
    return b == -1 ? T(U(0) - U(a)) : a / b;
}
template <typename T> T Remainder(T a, T b) { return b == -1 ? T(0) : a % b; }

// The scratch element handed out where no element can be: always undefined. Compiled
// code reads through what it gets, so a miss that reporting lets pass must not be null.
QFRValue* Scratch()
{
    static RValue s_scratch{};
    FREE_RValue(&s_scratch);
    return static_cast<QFRValue*>(&s_scratch);
}

void AddNumberToStringError() { QFError("unable to add a number to string"); }

// fmod, exactly. Whole numbers under 2^53 (counters and indices kept as reals, the
// usual operands) take the integer remainder, which is exact for them and several
// times quicker than fmod's general loop; its zero keeps the dividend's sign, as fmod's.
double RealFmod(double l, double r)
{
    constexpr double kExact = 9007199254740992.0;   // 2^53
    if (std::fabs(l) < kExact && std::fabs(r) < kExact) {
        const int64_t a = int64_t(l), b = int64_t(r);
        if (b != 0 && double(a) == l && double(b) == r) {
            const int64_t m = a % b;
            return m != 0 ? double(m) : std::copysign(0.0, l);
        }
    }
    return std::fmod(l, r);
}

// Real remainder, reporting a zero divisor first (the result is then NaN).
[[gnu::always_inline]] inline void RealRemainder(RValue* left, double l, double r)
{
    if (r == 0.0) QFError("unable to mod by 0");
    BecomeReal(left, RealFmod(l, r));
}

} // namespace

// ---------------------------------------------------------------- construction

QFRValue::QFRValue(int packedId, bool)
{
    uint32_t t = uint32_t(packedId) >> 24;
    uint32_t type = t == 14 ? 0x4000001u : t == 15 ? 0x4000004u : 0x1000000u + t;
    v64 = int64_t(uint64_t(type) << 32 | (uint32_t(packedId) & 0xFFFFFFu));
    flags = 0;
    kind = VALUE_REF;
}

QFRValue::QFRValue(PFUNC_SCRIPT function, CInstance* self)
{
    flags = 0;
    QFSetScriptRef(this, function, reinterpret_cast<QFObjectBase*>(self));
}

// ---------------------------------------------------------------- copy, release and assignment

namespace {

RValue Whole(int64_t payload, uint64_t tag)
{
    RValue value;
    value.v64 = payload;
    SetTag(value, tag);
    return value;
}

} // namespace

int64_t QFRValue::Referenced(int64_t payload, uint64_t tag)
{
    // One value as both source and target: a second copy of it would be read back
    // whole just after its two halves were written, and that load waits on both stores.
    RValue value = Whole(payload, tag);
    // A struct value, the common case, takes only the collector's barrier.
    if ((tag >> 32 & MASK_KIND_RVALUE) == VALUE_OBJECT) {
        if (value.pObj != nullptr) DeterminePotentialRoot(GetContextStackTop(), value.pObj);
        return value.v64;
    }
    COPY_RValue_do__Post(&value, &value);
    return value.v64;
}

void QFRValue::Release(int64_t payload, uint64_t tag)
{
    RValue held = Whole(payload, tag);
    FREE_RValue__Pre(&held);
}

RValue QFRValue::Assigned(int64_t targetPayload, uint64_t targetTag, int64_t sourcePayload, uint64_t sourceTag)
{
    // The source is a copy: it may live inside what the target releases.
    const RValue source = Whole(sourcePayload, sourceTag);
    RValue target = Whole(targetPayload, targetTag);
    COPY_RValue(&target, &source);
    return target;
}

QFRValue& QFRValue::operator=(const QFRValue* other)
{
    if (other == this) return *this;
    // The source may live inside what the target releases.
    RValue saved;
    std::memcpy(static_cast<void*>(&saved), static_cast<const void*>(other), sizeof saved);
    COPY_RValue(this, &saved);
    return *this;
}

QFRValue& QFRValue::operator=(double d)
{
    BecomeReal(this, d);
    flags = 0;
    return *this;
}

QFRValue& QFRValue::operator=(int n) { return *this = double(n); }

QFRValue& QFRValue::operator=(bool b)
{
    BecomeReal(this, b ? 1.0 : 0.0);
    kind = VALUE_BOOL;
    flags = 0;
    return *this;
}

QFRValue& QFRValue::operator=(long long m)
{
    BecomeInt64(this, m);
    flags = 0;
    return *this;
}

// ---------------------------------------------------------------- conversions

int32_t QFRValue::ToInt32() const { return INT32_RValue(this); }
QFRValue::operator long long() const { return INT64_RValue(this); }
bool QFRValue::ToBool() const { return BOOL_RValue(this); }

QFRValue::operator const char*() const
{
    return Kind() == VALUE_STRING && pRefString != nullptr ? pRefString->m_thing : nullptr;
}

// ---------------------------------------------------------------- elements

QFRValue* QFRValue::operator[](int index)
{
    if (Kind() != VALUE_ARRAY || pArray == nullptr) {
        QFError("trying to index variable that is not an array");
        return this;
    }
    if (index >= 0 && index < pArray->length) return static_cast<QFRValue*>(&pArray->m_Array[index]);
    QFError("index out of bounds request %d maximum size is %d", index, pArray->length);
    return Scratch();
}

QFRValue* QFRValue::operator()(int index)
{
    RValue* element = ARRAY_LVAL_RValue(this, index);
    PushContextStack(Kind() == VALUE_ARRAY && pArray != nullptr ? pArray->m_pOwner : nullptr);
    return element != nullptr ? static_cast<QFRValue*>(element) : Scratch();
}

// ---------------------------------------------------------------- + and -

namespace {

void Add(RValue& left, const RValue& right)
{
    uint32_t r = right.Kind();
    switch (left.Kind()) {
    case VALUE_STRING:
        if (r == VALUE_STRING) QFTWS_AddString(left, right);
        else AddNumberToStringError();
        break;
    case VALUE_INT32:
        if (r == VALUE_REAL) BecomeReal(&left, left.v32 + right.val);
        else if (r == VALUE_INT64) BecomeInt64(&left, Wrap64(uint64_t(int64_t(left.v32)) + uint64_t(right.v64)));
        else left.v32 = Wrap32(uint32_t(left.v32) + uint32_t(INT32_RValue(&right)));
        break;
    case VALUE_INT64:
        if (r == VALUE_REAL) BecomeReal(&left, double(left.v64) + right.val);
        else left.v64 = Wrap64(uint64_t(left.v64) + uint64_t(INT64_RValue(&right)));
        break;
    case VALUE_REAL:
    case VALUE_BOOL:
        BecomeReal(&left, left.val + REAL_RValue(&right));
        break;
    default:
        QFOpError("+=", left, right);
        break;
    }
}

void Subtract(RValue& left, const RValue& right)
{
    uint32_t r = right.Kind();
    switch (left.Kind()) {
    case VALUE_STRING: {
        double l = REAL_RValue(&left);
        BecomeReal(&left, l - REAL_RValue(&right));
        break;
    }
    case VALUE_INT32:
        if (r == VALUE_REAL) BecomeReal(&left, left.v32 - right.val);
        else if (r == VALUE_INT64) BecomeInt64(&left, Wrap64(uint64_t(int64_t(left.v32)) - uint64_t(right.v64)));
        else left.v32 = Wrap32(uint32_t(left.v32) - uint32_t(INT32_RValue(&right)));
        break;
    case VALUE_INT64:
        if (r == VALUE_REAL) BecomeReal(&left, double(left.v64) - right.val);
        else left.v64 = Wrap64(uint64_t(left.v64) - uint64_t(INT64_RValue(&right)));
        break;
    case VALUE_REAL:
    case VALUE_BOOL:
        BecomeReal(&left, left.val - REAL_RValue(&right));
        break;
    default:
        QFOpError("-=", left, right);
        break;
    }
}

} // namespace

void QFRValue::AddRows(RValue* left, const RValue* right) { Add(*left, *right); }

void QFRValue::SubtractRows(RValue* left, const RValue* right) { Subtract(*left, *right); }

RValue QFRValue::ApplyRows(Rows rows, RValue left, RValue right)
{
    rows(&left, &right);
    return left;
}

RValue QFRValue::CopyThenRows(Rows rows, RValue left, RValue right)
{
    // The copy owns its references until the rows are done, so a report that throws
    // on the way releases them.
    QFRValue copy;
    copy.Take(left);
    if (KIND_NEEDS_REF(left.kind)) COPY_RValue_do__Post(&copy, &left);
    rows(&copy, &right);
    RValue result = copy;
    copy.kind = VALUE_UNSET;
    return result;
}

// The three forms below test the whole kind word.
QFRValue& QFRValue::operator+=(double x)
{
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: BecomeReal(this, val + x); break;
    case VALUE_STRING: AddNumberToStringError(); break;
    case VALUE_INT32: BecomeReal(this, v32 + x); break;
    case VALUE_INT64: BecomeReal(this, double(v64) + x); break;
    default: QFOpError("+=", *this, QFRValue(x)); break;
    }
    return *this;
}

QFRValue& QFRValue::operator+=(int n)
{
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: BecomeReal(this, val + n); break;
    case VALUE_STRING: AddNumberToStringError(); break;
    case VALUE_INT32: v32 = Wrap32(uint32_t(v32) + uint32_t(n)); break;
    case VALUE_INT64: v64 = Wrap64(uint64_t(v64) + uint64_t(int64_t(n))); break;
    default: QFOpError("+=", *this, QFRValue(n)); break;
    }
    return *this;
}

QFRValue& QFRValue::operator+=(long long m)
{
    switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL: BecomeReal(this, val + double(m)); break;
    case VALUE_STRING: AddNumberToStringError(); break;
    case VALUE_INT32: v32 = Wrap32(uint32_t(v32) + uint32_t(uint64_t(m))); break;
    case VALUE_INT64: v64 = Wrap64(uint64_t(v64) + uint64_t(m)); break;
    default: QFOpError("+=", *this, QFRValue(m)); break;
    }
    return *this;
}

// ---------------------------------------------------------------- * / %

namespace {

void Multiply(RValue& left, const RValue& right)
{
    uint32_t r = right.Kind();
    // The whole kind word, as is_number tests it.
    if ((IsInteger(left.kind) || IsRealLike(left.kind)) && r == VALUE_STRING) {
        QFDuplicateMultiply(&left, RValueText(right), INT32_RValue(&left));
        return;
    }
    switch (left.Kind()) {
    case VALUE_INT32:
        if (r == VALUE_INT32) left.v32 = Wrap32(uint32_t(left.v32) * uint32_t(right.v32));
        else if (r == VALUE_INT64) BecomeInt64(&left, Wrap64(uint64_t(int64_t(left.v32)) * uint64_t(right.v64)));
        else BecomeReal(&left, left.v32 * REAL_RValue(&right));
        break;
    case VALUE_INT64:
        if (IsInteger(r)) left.v64 = Wrap64(uint64_t(left.v64) * uint64_t(Wide(right)));
        else BecomeReal(&left, double(left.v64) * REAL_RValue(&right));
        break;
    case VALUE_REAL:
    case VALUE_BOOL:
        BecomeReal(&left, left.val * REAL_RValue(&right));
        break;
    default:
        QFOpError("*=", left, right);
        break;
    }
}

void Divide(RValue& left, const RValue& right)
{
    uint32_t l = left.Kind();
    uint32_t r = right.Kind();
    if (l == VALUE_STRING) {
        double d = REAL_RValue(&left);
        BecomeReal(&left, d / REAL_RValue(&right));
        return;
    }
    if (l == VALUE_INT32 && r == VALUE_INT32) {
        if (right.v32 == 0) {
            QFError("divide by zero");
            left.v32 = 0;
        } else {
            left.v32 = Quotient(left.v32, right.v32);
        }
        return;
    }
    if (IsInteger(l) && IsInteger(r)) {
        int64_t divisor = Wide(right);
        if (divisor == 0) {
            QFError("divide by zero");
            BecomeInt64(&left, 0);
        } else {
            BecomeInt64(&left, Quotient(Wide(left), divisor));
        }
        return;
    }
    if (l == VALUE_INT32) {
        BecomeReal(&left, left.v32 / REAL_RValue(&right));
    } else if ((l == VALUE_INT64 || IsRealLike(l)) && r != VALUE_PTR) {
        double d = l == VALUE_INT64 ? double(left.v64) : left.val;
        BecomeReal(&left, d / REAL_RValue(&right));
    } else {
        QFOpError("/=", left, right);
    }
}

} // namespace

void QFRValue::MultiplyRows(RValue* left, const RValue* right) { Multiply(*left, *right); }

void QFRValue::DivideRows(RValue* left, const RValue* right) { Divide(*left, *right); }

QFRValue& QFRValue::operator%=(const QFRValue& right)
{
    uint32_t l = Kind();
    uint32_t r = right.Kind();
    // A real by a real or an int32, the usual remainder (a place along a repeating
    // pattern, `n % 3`), reads the divisor without the general conversion.
    if (l == VALUE_REAL && (r == VALUE_REAL || r == VALUE_INT32)) {
        RealRemainder(this, val, r == VALUE_REAL ? right.val : double(right.v32));
        return *this;
    }
    if (l == VALUE_STRING) {
        RealRemainder(this, REAL_RValue(this), REAL_RValue(&right));
        return *this;
    }
    if ((IsInteger(l) || IsRealLike(l)) && r == VALUE_PTR) {
        QFOpError("%=", *this, right);
        return *this;
    }
    if (IsInteger(l) && IsInteger(r)) {
        // An integer remainder by 0 leaves the left as it is, without a report.
        if (Wide(right) == 0) return *this;
        if (l == VALUE_INT32 && r == VALUE_INT32) v32 = Remainder(v32, right.v32);
        else BecomeInt64(this, Remainder(Wide(*this), Wide(right)));
        return *this;
    }
    if (IsInteger(l)) RealRemainder(this, double(Wide(*this)), REAL_RValue(&right));
    else if (IsRealLike(l)) RealRemainder(this, val, REAL_RValue(&right));
    else QFOpError("%=", *this, right);
    return *this;
}

// ---------------------------------------------------------------- |

QFRValue& QFRValue::operator|=(const QFRValue& right)
{
    switch (Kind()) {
    case VALUE_INT32: v32 |= INT32_RValue(&right); break;
    case VALUE_INT64: v64 |= INT64_RValue(&right); break;
    case VALUE_REAL:
    case VALUE_BOOL: {
        int64_t l = RealToInt64(val);
        BecomeInt64(this, l | INT64_RValue(&right));
        break;
    }
    default: QFOpError("|=", *this, right); break;
    }
    return *this;
}

QFRValue& QFRValue::operator|=(int n)
{
    switch (Kind()) {
    case VALUE_INT32: v32 |= n; break;
    case VALUE_INT64: v64 |= int64_t(n); break;
    case VALUE_REAL:
    case VALUE_BOOL: BecomeInt64(this, RealToInt64(val) | int64_t(n)); break;
    default: QFOpError("|=", *this, QFRValue(n)); break;
    }
    return *this;
}

// ---------------------------------------------------------------- ++ and --

static QFRValue& Step(QFRValue& v, int by, const char* op)
{
    switch (v.Kind()) {
    case VALUE_STRING: BecomeReal(&v, REAL_RValue(&v) + by); break;
    case VALUE_INT32: v.v32 = Wrap32(uint32_t(v.v32) + uint32_t(by)); break;
    case VALUE_INT64: v.v64 = Wrap64(uint64_t(v.v64) + uint64_t(int64_t(by))); break;
    case VALUE_BOOL:
    case VALUE_REAL: BecomeReal(&v, v.val + by); break;
    default: QFOpError(op, v, v); break;
    }
    return v;
}

QFRValue& QFRValue::StepSlow(int by) { return Step(*this, by, by > 0 ? "++" : "--"); }

QFRValue QFRValue::operator++(int)
{
    QFRValue old(*this);
    ++*this;
    return old;
}

QFRValue QFRValue::operator--(int)
{
    QFRValue old(*this);
    --*this;
    return old;
}

// ---------------------------------------------------------------- helpers

int QFCompareOperands(int64_t leftPayload, uint64_t leftTag, int64_t rightPayload, uint64_t rightTag, bool strict)
{
    const RValue left = Whole(leftPayload, leftTag);
    const RValue right = Whole(rightPayload, rightTag);
    return QFCompareVal(&left, &right, g_TWSMathEpsilon, strict);
}

void QFOpError(const char* op, const RValue& left, const RValue& right)
{
    QFStrBuilder l;
    QFStrBuilder r;
    l << left;
    r << right;
    QFError("invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)", op, l.buffer(), int(left.Kind()), r.buffer(),
            int(right.Kind()));
}

void QFDuplicateMultiply(RValue* result, const char* text, int count)
{
    size_t length = text != nullptr ? std::strlen(text) : 0;
    if (count <= 0 || length == 0) {
        QFCreateString(result, "");
        return;
    }
    // A string record holds at most 2^31 - 1 bytes.
    if (length > size_t(0x7FFFFFFF) / size_t(count)) {
        QFError("unable to repeat a string of %d bytes %d times", int(length), count);
        QFCreateString(result, "");
        return;
    }
    size_t total = length * size_t(count);
    char* joined = static_cast<char*>(QFAlloc(total + 1));
    for (size_t at = 0; at < total; at += length) std::memcpy(joined + at, text, length);
    joined[total] = '\0';
    QFAdoptString(result, joined, uint32_t(total));
    result->flags = 0;
}

int32_t SQFCaseEntry::Select(const QFRValue& value, const SQFCaseEntry* entries, int count, int32_t defaultCase)
{
    for (int i = 0; i < count; ++i)
        if (value == entries[i].label) return entries[i].caseNumber;
    return defaultCase;
}
