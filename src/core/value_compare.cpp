// QFCompareVal's rules, tried in order: unset, reals, real against a 32-bit
// integer (in single precision), real against int64, integer pairs, strings,
// arrays/undefined/pointers/structs, and a fixed answer for every other pair.
#include "core/value_compare.h"

#include <cmath>
#include <cstring>

#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/runtime_error.h"

namespace {

template <typename T> int Sign(T d) { return d < 0 ? -1 : d > 0 ? 1 : 0; }

// A difference against the precision; NaN gives nanResult.
bool Is32(uint32_t k) { return k == VALUE_INT32 || k == VALUE_REF; }
bool IsScalarOrStruct(uint32_t k)   // the kinds an array or undefined meets with a fixed answer
{
    return k == VALUE_REAL || k == VALUE_OBJECT || k == VALUE_INT32 || k == VALUE_INT64 || k == VALUE_BOOL ||
           k == VALUE_REF;
}

bool HasText(const RValue& v) { return v.pRefString != nullptr && v.pRefString->m_thing != nullptr; }

// The string s against the number n, s on the left when sLeft; 2 when n is
// not a number kind. A failed conversion gives 1 in either order.
int CompareStringWith(const RValue& s, const RValue& n, bool sLeft, double precision, bool report)
{
    bool failed = false;
    auto ordered = [sLeft](auto x, auto y) { return sLeft ? Sign(x - y) : Sign(y - x); };
    switch (n.Kind()) {
    case VALUE_REAL: {
        double d = ConvertStringToDouble(RValueText(s), report, &failed);
        if (failed) return 1;
        return sLeft ? QFCompareReals(d, n.val, precision, 1) : QFCompareReals(n.val, d, precision, 1);
    }
    case VALUE_INT32:
    case VALUE_REF: {
        int32_t v = int32_t(ConvertStringToInt64(RValueText(s), report, &failed));
        return failed ? 1 : ordered(int64_t(v), int64_t(n.v32));
    }
    case VALUE_INT64: {
        int64_t v = ConvertStringToInt64(RValueText(s), report, &failed);
        if (failed) return 1;
        return v == n.v64 ? 0 : (v < n.v64) == sLeft ? -1 : 1;
    }
    case VALUE_BOOL: {
        bool b = ConvertStringToBool(RValueText(s), report, &failed);
        return failed ? 1 : ordered(int64_t(b ? 1 : 0), int64_t(RealToInt32(n.val)));
    }
    default:
        return 2;
    }
}

// An operand of an integer pair: 32-bit payloads sign-extended, a bool's real
// truncated to the width of the other side.
int64_t IntegerOperand(const RValue& v, uint32_t otherKind)
{
    switch (v.Kind()) {
    case VALUE_INT32:
    case VALUE_REF: return v.v32;
    case VALUE_INT64: return v.v64;
    default: return otherKind == VALUE_INT64 ? RealToInt64(v.val) : RealToInt32(v.val);
    }
}

// Integer pairs (rule 5; two references are ordered before rule 1); 2 when the pair
// is not one. Two bools never get here.
int CompareIntegers(const RValue& a, const RValue& b)
{
    uint32_t ka = a.Kind(), kb = b.Kind();
    auto integral = [](uint32_t k) { return Is32(k) || k == VALUE_INT64 || k == VALUE_BOOL; };
    if (!integral(ka) || !integral(kb)) return 2;
    int64_t l = IntegerOperand(a, kb), r = IntegerOperand(b, ka);
    return l < r ? -1 : l > r ? 1 : 0;
}

} // namespace

int QFCompareVal(const RValue* left, const RValue* right, double precision, bool report)
{
    const RValue& a = *left;
    const RValue& b = *right;
    uint32_t ka = a.Kind(), kb = b.Kind();

    // Two references, an integer pair of rule 5 that no earlier rule takes, order by
    // their whole payloads (index and type). Asked first: a sprite against the ones a
    // script knows is the commonest compare of all.
    if (ka == VALUE_REF && kb == VALUE_REF) return a.v64 < b.v64 ? -1 : a.v64 > b.v64 ? 1 : 0;

    // 1. Unset against a value that has one.
    auto unsetPartner = [](uint32_t k) {
        return k == VALUE_UNSET || k == VALUE_ARRAY || IsScalarOrStruct(k);
    };
    if ((ka == VALUE_UNSET && unsetPartner(kb)) || (kb == VALUE_UNSET && unsetPartner(ka))) {
        QFError("Cannot compare unset variables");
        return 0;
    }

    // 2. Reals (and bools) on both sides.
    bool aReal = ka == VALUE_REAL || ka == VALUE_BOOL;
    bool bReal = kb == VALUE_REAL || kb == VALUE_BOOL;
    if (aReal && bReal) return QFCompareReals(a.val, b.val, precision, -2);

    // 3. A real against a 32-bit integer, in single precision.
    if ((ka == VALUE_REAL && Is32(kb)) || (Is32(ka) && kb == VALUE_REAL)) {
        float l = ka == VALUE_REAL ? float(a.val) : float(a.v32);
        float r = kb == VALUE_REAL ? float(b.val) : float(b.v32);
        return QFCompareWithin(double(l - r), precision, 1);   // a NaN against an integer is unequal, not unordered
    }

    // 4. A real against an int64.
    if (ka == VALUE_REAL && kb == VALUE_INT64) return QFCompareWithin(a.val - double(b.v64), precision, 1);
    if (ka == VALUE_INT64 && kb == VALUE_REAL) return QFCompareWithin(double(a.v64) - b.val, precision, 1);

    // 5. Integer pairs, exact.
    int c = CompareIntegers(a, b);
    if (c != 2) return c;

    // 6. Strings.
    if (ka == VALUE_STRING && kb == VALUE_STRING) {
        if (HasText(a) && HasText(b)) return Sign(std::strcmp(RValueText(a), RValueText(b)));
        if (!HasText(a) && !HasText(b)) return 0;
        return RValueText(a)[0] == '\0' && RValueText(b)[0] == '\0' ? 0 : 1;
    }
    if (ka == VALUE_STRING || kb == VALUE_STRING) {
        c = ka == VALUE_STRING ? CompareStringWith(a, b, true, precision, report)
                               : CompareStringWith(b, a, false, precision, report);
        if (c != 2) return c;
    }

    // 7. Arrays, undefined, pointers and structs.
    if (ka == VALUE_ARRAY && kb == VALUE_ARRAY) return a.pArray != nullptr && a.pArray == b.pArray ? 0 : 1;
    if (ka == VALUE_ARRAY && kb == VALUE_UNDEFINED) return a.pArray == nullptr ? 0 : 1;
    if (ka == VALUE_UNDEFINED && kb == VALUE_ARRAY) return b.pArray == nullptr ? 0 : 1;
    if ((ka == VALUE_ARRAY && IsScalarOrStruct(kb)) || (IsScalarOrStruct(ka) && kb == VALUE_ARRAY)) {
        if (report) QFError("Illegal array use");
        return 1;
    }
    if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED) return 0;
    if ((ka == VALUE_UNDEFINED && IsScalarOrStruct(kb)) || (IsScalarOrStruct(ka) && kb == VALUE_UNDEFINED)) return -2;
    if ((ka == VALUE_PTR && kb == VALUE_PTR) || (ka == VALUE_OBJECT && kb == VALUE_OBJECT)) {
        uintptr_t l = reinterpret_cast<uintptr_t>(a.ptr), r = reinterpret_cast<uintptr_t>(b.ptr);
        return l == r ? 0 : l < r ? 1 : -1;
    }

    // 8. Every other pair.
    return ka == VALUE_REAL ? -1 : 1;
}
