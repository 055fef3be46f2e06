// QFRValue: the value compiled code computes with. It has exactly RValue's
// layout, so a QFRValue* is an RValue* and back; what it adds are the script
// language's construction, assignment, arithmetic and comparison rules.
//
// Kind rules at a glance (left kind first; "real(v)", "int32(v)", "int64(v)"
// are the value conversions with their errors; bool on the left counts as a real):
//   +   string+string joins; string+other reports "unable to add a number to
//       string"; int32 stays int32 (wrapping) except against real (real) or
//       int64 (int64); int64 stays int64 except against real; real and bool give real.
//   -   as +, but a string left gives real(left) - real(right).
//   *   number * string repeats the text; int32*int32 int32, with int64 int64,
//       else real; int64*int32|int64 int64, else real; real and bool give real.
//   /   int32/int32 int32 (toward zero); any int64 in an integer pair int64;
//       integer quotient by 0 reports "divide by zero" and gives 0; else real.
//   %   integer pairs keep the left's sign, and by 0 leave the left unchanged
//       silently; a real remainder by 0 reports "unable to mod by 0"; else real fmod.
//   |   int32 int32, int64 int64, real and bool truncated to int64.
// Kinds without a rule (undefined, arrays, structs, ...) report
// "invalid type for <op> lhs=... (type=k), rhs=... (type=k)" and leave the left
// unchanged. Comparisons go through QFCompareVal with g_TWSMathEpsilon: reals
// within the epsilon are equal; <, <=, >, >= are false for unordered pairs (NaN,
// undefined against a number) and report conversion errors; == and != do not.
//
// Every report goes through QFError, which does not return unless errors are
// suppressed; then each operator finishes as its comment says.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/gc.h"
#include "core/rvalue.h"
#include "core/value_compare.h"

class CInstance;
class QFObjectBase;

// An int32 value's payload, read as the low half of the whole payload: a value
// whose payload is read at one size only can be held in a register.
static_assert(std::endian::native == std::endian::little, "an int32 payload is the low half");
inline int32_t Int32Of(const RValue& value) { return int32_t(uint32_t(uint64_t(value.v64))); }

// The flags and the kind word as one 8-byte word, the kind in the high half. The
// inline paths below touch them only this way: GCC packs two 4-byte fields copied
// side by side into a vector register, and reading one half back each step stalls.
inline uint64_t TagOf(const RValue& value)
{
    uint64_t tag;
    std::memcpy(&tag, reinterpret_cast<const unsigned char*>(&value) + offsetof(RValue, flags), sizeof tag);
    return tag;
}
inline void SetTag(RValue& value, uint64_t tag)
{
    std::memcpy(reinterpret_cast<unsigned char*>(&value) + offsetof(RValue, flags), &tag, sizeof tag);
}
inline uint64_t Tag(uint32_t kindWord, uint32_t flags = 0) { return uint64_t(kindWord) << 32 | flags; }
inline uint32_t KindOf(const RValue& value) { return uint32_t(TagOf(value) >> 32); }
static_assert(offsetof(RValue, kind) == offsetof(RValue, flags) + 4, "the kind follows the flags");

// The epsilon of number comparisons; 1e-05 at start, set by math_set_epsilon.
extern double g_TWSMathEpsilon;

class QFRValue : public RValue {
public:
    // ---------------------------------------------------------------- construction
    QFRValue() { v64 = 0; SetTag(*this, Tag(VALUE_UNSET)); }
    QFRValue(double d) { val = d; SetTag(*this, Tag(VALUE_REAL)); }
    QFRValue(int n) { val = n; SetTag(*this, Tag(VALUE_REAL)); }              // a real, not int32
    QFRValue(long long m) { v64 = m; SetTag(*this, Tag(VALUE_INT64)); }
    QFRValue(bool b) { val = b ? 1.0 : 0.0; SetTag(*this, Tag(VALUE_BOOL)); }
    QFRValue(int n, bool, bool) { v64 = int64_t(uint32_t(n)); SetTag(*this, Tag(VALUE_INT32)); }
    // A reference from a packed asset id: asset type in bits 24-31, index below.
    QFRValue(int packedId, bool);
    // A string sharing constant text, never freed.
    QFRValue(const char* text, bool) { flags = 0; QFConstString(this, text); }
    QFRValue(QFObjectBase* object) { pObj = object; SetTag(*this, Tag(VALUE_OBJECT)); }
    // A method of a compiled script function bound to self (see QFSetScriptRef).
    using PFUNC_SCRIPT = QFRValue& (*)(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args);
    QFRValue(PFUNC_SCRIPT function, CInstance* self);
    // Takes the references the copy needs; no collector hint. The out-of-line paths of
    // the copy, the assignment and the destructor take the payload and the tag word as
    // plain integers, never a value or its address: a value whose every use is inline
    // is then kept in registers, even where a slow path could run.
    // Always inline: it is a few tests in front of a cold call, and copies of struct
    // values out of arrays (the game's every scan of its records) lost it to the
    // inliner's budget in the longest functions.
    [[gnu::always_inline]] QFRValue(const QFRValue& other)
    {
        SetTag(*this, TagOf(other));
        v64 = KIND_NEEDS_REF(KindOf(other)) && !PlainStructCopy(KindOf(other)) ? Referenced(other.v64, TagOf(other))
                                                                               : other.v64;
    }
    ~QFRValue()
    {
        if (NeedsRelease(KindOf(*this))) Release(v64, TagOf(*this));
    }

    // A text or an object pointer would silently become a bool: say which value is meant.
    QFRValue(const char*) = delete;

    // A value that takes over what contents holds, without new references: the result
    // of an out-of-line path handed back in registers, as a whole RValue.
    [[gnu::always_inline]] static QFRValue Adopt(const RValue& contents) { return QFRValue(contents, Owned::kTake); }

    // ---------------------------------------------------------------- assignment
    // The full value copy (release, references, collector hint); self-assignment does nothing.
    QFRValue& operator=(const QFRValue& other)
    {
        if (SameTagPlain(*this, other)) [[likely]] {
            v64 = other.v64;
            return *this;
        }
        if (!KIND_NEEDS_REF(KindOf(other)) && ((kFullCopyTargets >> (KindOf(*this) & 31)) & 1) == 0) [[likely]] {
            v64 = other.v64;
            SetTag(*this, TagOf(other));
            return *this;
        }
        if (&other == this) return *this;
        return Take(Assigned(v64, TagOf(*this), other.v64, TagOf(other)));
    }
    // From a temporary (an operator's result): the same, and a temporary that holds a
    // reference releases it here and is left a real 0 (a plain one keeps its value), so
    // that its destructor, inline just after, has nothing left to test.
    QFRValue& operator=(QFRValue&& other)
    {
        if (!KIND_NEEDS_REF(KindOf(other)) && ((kFullCopyTargets >> (KindOf(*this) & 31)) & 1) == 0) [[likely]] {
            v64 = other.v64;
            SetTag(*this, TagOf(other));
            return *this;
        }
        if (&other == this) return *this;
        Take(Assigned(v64, TagOf(*this), other.v64, TagOf(other)));
        if (NeedsRelease(KindOf(other))) {
            Release(other.v64, TagOf(other));
            other.v64 = 0;
            SetTag(other, Tag(VALUE_REAL));
        }
        return *this;
    }
    QFRValue& operator=(const QFRValue* other);
    QFRValue& operator=(double d);          // real
    QFRValue& operator=(int n);             // real
    QFRValue& operator=(bool b);            // bool
    QFRValue& operator=(long long m);       // int64
    QFRValue& operator=(const char*) = delete;
    QFRValue& operator=(QFObjectBase*) = delete;

    // ---------------------------------------------------------------- conversions
    // A real or bool converts inline, by INT32_RValue's and BOOL_RValue's rules for
    // them: a loop index or a flag field is read this way many times a step.
    [[gnu::always_inline]] operator int() const
    {
        const uint32_t k = KindOf(*this) & MASK_KIND_RVALUE;
        if ((k == VALUE_REAL || k == VALUE_BOOL) && val > -2147483649.0 && val < 2147483648.0) [[likely]]
            return int32_t(val);
        return ToInt32();
    }
    operator long long() const;             // INT64_RValue
    [[gnu::always_inline]] operator bool() const
    {
        const uint32_t k = KindOf(*this) & MASK_KIND_RVALUE;
        if (k == VALUE_REAL || k == VALUE_BOOL) [[likely]] return val > 0.5;
        return ToBool();
    }
    operator const char*() const;           // a string's text; null for other kinds
    bool is_number() const { return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL; }

    // ---------------------------------------------------------------- elements
    // Element for reading. Out of range reports "index out of bounds request %d
    // maximum size is %d"; a non-array reports "trying to index variable that is
    // not an array" and gives the value itself. When such a report returns, an
    // out-of-range read gives an undefined scratch value rather than null.
    QFRValue* operator[](int index);
    // Element for writing, making the value an array; pushes the array's holder on
    // the collector's context stack, which the caller pops after its store. An
    // index that cannot be written gives an undefined scratch value.
    QFRValue* operator()(int index);

    // ---------------------------------------------------------------- compound assignment
    // Reals and int32 values are the common case and are done inline, by the same
    // rules as the tables in the .cpp: int32 pairs wrap, int32 with real gives real.
    QFRValue& operator+=(const QFRValue& right)
    {
        if (AddFast<false>(*this, right)) [[likely]] return *this;
        return Slow(&AddRows, right);
    }
    QFRValue& operator+=(double x);         // whole kind word: int32 and int64 become real
    QFRValue& operator+=(int n);            // whole kind word: int32 stays int32 (wrapping)
    QFRValue& operator+=(long long m);      // whole kind word: int32 adds m's low 32 bits
    QFRValue& operator-=(const QFRValue& right)
    {
        if (AddFast<true>(*this, right)) [[likely]] return *this;
        return Slow(&SubtractRows, right);
    }
    QFRValue& operator*=(const QFRValue& right)
    {
        if (MultiplyFast(*this, right)) [[likely]] return *this;
        return Slow(&MultiplyRows, right);
    }
    QFRValue& operator/=(const QFRValue& right)
    {
        if (DivideFast(*this, right)) [[likely]] return *this;
        return Slow(&DivideRows, right);
    }
    QFRValue& operator%=(const QFRValue& right);
    QFRValue& operator|=(const QFRValue& right);
    QFRValue& operator|=(int n);

    // string: real(value) +- 1; int32, int64 +- 1 wrapping; bool and real: real +- 1.
    // A real, every loop's counter, steps inline, always: in the game's long scans GCC
    // called it out of line, a call for every turn of the loop.
    [[gnu::always_inline]] QFRValue& operator++()
    {
        if (KindOf(*this) == VALUE_REAL) [[likely]] {
            val += 1;
            return *this;
        }
        return StepSlow(1);
    }
    [[gnu::always_inline]] QFRValue& operator--()
    {
        if (KindOf(*this) == VALUE_REAL) [[likely]] {
            val -= 1;
            return *this;
        }
        return StepSlow(-1);
    }
    QFRValue operator++(int);               // the old value
    QFRValue operator--(int);

private:
    // The out-of-line halves of the conversions and of ++ and --.
    int32_t ToInt32() const;
    bool ToBool() const;
    QFRValue& StepSlow(int by);

    friend QFRValue operator+(const QFRValue& a, const QFRValue& b);
    friend QFRValue operator-(const QFRValue& a, const QFRValue& b);
    friend QFRValue operator*(const QFRValue& a, const QFRValue& b);
    friend QFRValue operator/(const QFRValue& a, const QFRValue& b);

    // A value that takes over what result holds, without new references.
    enum class Owned { kTake };
    QFRValue(const RValue& result, Owned) { Take(result); }

    // The common pairs of + (or -), then * and / of reals, on left in place; false
    // leaves left as it was for the kind tables. An int32 result is one 8-byte
    // write that keeps the payload's high half, as a 4-byte store would. The int32
    // pair is laid out first and straight: its add takes a cycle, so a taken branch
    // would cost as much again, while a real add's latency hides one.
    // Always inline, as the operators around them: GCC otherwise calls them out of line
    // in long functions, with both values through memory.
    template <bool kSubtract> [[gnu::always_inline]] static bool AddFast(RValue& left, const RValue& right)
    {
        // Every path leaves the payload in an integer register (the empty asm says so):
        // where a real and an int32 path meet, GCC would otherwise keep the payload in
        // a vector register, and an int32 loop would cross over and back every step.
        auto real = [](double l, double r) {
            int64_t bits = std::bit_cast<int64_t>(kSubtract ? l - r : l + r);
            asm("" : "+r"(bits));
            return bits;
        };
        // Two reals, the game's every sum, with one test: a real's kind word is 0.
        if ((KindOf(left) | KindOf(right)) == VALUE_REAL) [[likely]] {
            left.v64 = real(std::bit_cast<double>(left.v64), right.val);
            return true;
        }
        if (KindOf(left) == VALUE_INT32) [[likely]] {
            if (KindOf(right) == VALUE_INT32) [[likely]] {
                uint32_t low = kSubtract ? uint32_t(Int32Of(left)) - uint32_t(Int32Of(right))
                                         : uint32_t(Int32Of(left)) + uint32_t(Int32Of(right));
                // The high half kept by xor-ing in the change of the low half: three
                // plain operations, where a mask takes a 64-bit constant and a register.
                left.v64 = int64_t(uint64_t(left.v64) ^ (uint32_t(left.v64) ^ low));
                return true;
            }
            if (KindOf(right) == VALUE_REAL) {
                left.v64 = real(double(Int32Of(left)), right.val);
                SetTag(left, Tag(VALUE_REAL, uint32_t(TagOf(left))));
                return true;
            }
        } else if (KindOf(left) == VALUE_REAL) {
            if (KindOf(right) == VALUE_INT32) {
                left.v64 = real(std::bit_cast<double>(left.v64), double(Int32Of(right)));
                return true;
            }
        }
        return false;
    }
    // A real by a real, or by an int32 (a whole number written on the right: dt * 1440),
    // which the rows take as its real.
    [[gnu::always_inline]] static bool MultiplyFast(RValue& left, const RValue& right)
    {
        if ((KindOf(left) | KindOf(right)) == VALUE_REAL) [[likely]] {
            left.val *= right.val;
            return true;
        }
        if (KindOf(left) != VALUE_REAL) return false;
        if (KindOf(right) == VALUE_REAL) [[likely]] left.val *= right.val;
        else if (KindOf(right) == VALUE_INT32) left.val *= double(Int32Of(right));
        else return false;
        return true;
    }
    [[gnu::always_inline]] static bool DivideFast(RValue& left, const RValue& right)
    {
        if ((KindOf(left) | KindOf(right)) == VALUE_REAL) [[likely]] {
            left.val /= right.val;
            return true;
        }
        if (KindOf(left) != VALUE_REAL) return false;
        if (KindOf(right) == VALUE_REAL) [[likely]] left.val /= right.val;
        else if (KindOf(right) == VALUE_INT32) left.val /= double(Int32Of(right));
        else return false;
        return true;
    }

    // The other rows of the kind tables, on left in place. Callers hand them copies,
    // never a value's own address, so a value whose every use is inline can live in
    // registers.
    using Rows = void (*)(RValue* left, const RValue* right);
    static void AddRows(RValue* left, const RValue* right);
    static void SubtractRows(RValue* left, const RValue* right);
    static void MultiplyRows(RValue* left, const RValue* right);
    static void DivideRows(RValue* left, const RValue* right);
    // rows applied to left, or to a copy of left with the references a copy takes
    // (the slow half of a binary operator). Whole values go in and out by value: in
    // registers, the payload in one and the tag word in the other.
    [[gnu::cold]] static RValue ApplyRows(Rows rows, RValue left, RValue right);
    [[gnu::cold]] static RValue CopyThenRows(Rows rows, RValue left, RValue right);
    QFRValue& Slow(Rows rows, const QFRValue& right) { return Take(ApplyRows(rows, *this, right)); }
    static QFRValue CopyThen(Rows rows, const QFRValue& left, const QFRValue& right)
    {
        return QFRValue(CopyThenRows(rows, left, right), Owned::kTake);
    }

    // The slow halves of the copy, the destructor and the assignment, on payloads and
    // tag words. Referenced gives the copy's payload, with its references taken;
    // Release drops what a value held; Assigned gives the target's new contents. They
    // and the kind tables are marked cold so that the inline paths are laid out straight.
    [[gnu::cold]] static int64_t Referenced(int64_t payload, uint64_t tag);
    // A struct value copied where its barrier has nothing to do (gc.h): the copy is the
    // payload alone, as Referenced would give it.
    static bool PlainStructCopy(uint32_t kindWord)
    {
        return (kindWord & MASK_KIND_RVALUE) == VALUE_OBJECT && StructCopyIsPlain();
    }
    [[gnu::cold]] static void Release(int64_t payload, uint64_t tag);
    [[gnu::cold]] static RValue Assigned(int64_t targetPayload, uint64_t targetTag, int64_t sourcePayload, uint64_t sourceTag);

    // A string or an array value drops a reference when it goes; a struct value holds
    // none (the collector finds what is live), so its destructor has nothing to call.
    static constexpr uint32_t kReleaseKinds = 1u << VALUE_STRING | 1u << VALUE_ARRAY;
    static bool NeedsRelease(uint32_t kindWord) { return ((kReleaseKinds >> (kindWord & 31)) & 1) != 0; }
    static_assert((kReleaseKinds & ~KIND_SHARED_MASK) == 0, "only kinds that hold references release");

    // Plain kinds on both sides of an assignment need no release, reference or hint; a
    // target of a kind in this mask (an accessor too) goes the full way. The source is
    // tested first: after an operator its kind is often known, and the test folds away.
    static constexpr uint32_t kFullCopyTargets = KIND_SHARED_MASK | 1u << VALUE_ACCESSOR;
    // A target with the source's very flags and kind word, of a plain kind, takes only
    // the payload: one comparison of two words already in registers where a loop keeps
    // assigning values of one kind, against a shift and a bit test of the target's kind.
    static bool SameTagPlain(const RValue& target, const RValue& source)
    {
        return TagOf(target) == TagOf(source) && ((kFullCopyTargets >> (KindOf(source) & 31)) & 1) == 0;
    }

    // The payload and the tag word, never the value as a whole (see TagOf).
    static void Copy(RValue& to, const RValue& from)
    {
        to.v64 = from.v64;
        SetTag(to, TagOf(from));
    }
    // A row's result as the new contents; the row has released the old ones.
    QFRValue& Take(const RValue& result)
    {
        Copy(*this, result);
        return *this;
    }
};
static_assert(sizeof(QFRValue) == sizeof(RValue), "QFRValue is an RValue");

// ---------------------------------------------------------------- binary operators
// Each is a copy of the left, then the compound assignment. An int on the right
// of +, -, *, % is an int32 value; an int on the left, or a double on either
// side (except a + x, which adds in place), is a real value. The common pairs
// never make the copy: their operands hold no references. Always inline: in a long
// function GCC calls them out of line, and the result then goes through memory.
[[gnu::always_inline]] inline QFRValue operator+(const QFRValue& a, const QFRValue& b)
{
    RValue r;
    QFRValue::Copy(r, a);
    if (QFRValue::AddFast<false>(r, b)) [[likely]] return QFRValue(r, QFRValue::Owned::kTake);
    return QFRValue::CopyThen(&QFRValue::AddRows, a, b);
}
[[gnu::always_inline]] inline QFRValue operator-(const QFRValue& a, const QFRValue& b)
{
    RValue r;
    QFRValue::Copy(r, a);
    if (QFRValue::AddFast<true>(r, b)) [[likely]] return QFRValue(r, QFRValue::Owned::kTake);
    return QFRValue::CopyThen(&QFRValue::SubtractRows, a, b);
}
[[gnu::always_inline]] inline QFRValue operator*(const QFRValue& a, const QFRValue& b)
{
    RValue r;
    QFRValue::Copy(r, a);
    if (QFRValue::MultiplyFast(r, b)) [[likely]] return QFRValue(r, QFRValue::Owned::kTake);
    return QFRValue::CopyThen(&QFRValue::MultiplyRows, a, b);
}
[[gnu::always_inline]] inline QFRValue operator/(const QFRValue& a, const QFRValue& b)
{
    RValue r;
    QFRValue::Copy(r, a);
    if (QFRValue::DivideFast(r, b)) [[likely]] return QFRValue(r, QFRValue::Owned::kTake);
    return QFRValue::CopyThen(&QFRValue::DivideRows, a, b);
}
inline QFRValue operator%(const QFRValue& a, const QFRValue& b) { QFRValue r(a); r %= b; return r; }

[[gnu::always_inline]] inline QFRValue operator+(const QFRValue& a, int n) { return a + QFRValue(n, false, false); }
[[gnu::always_inline]] inline QFRValue operator-(const QFRValue& a, int n) { return a - QFRValue(n, false, false); }
[[gnu::always_inline]] inline QFRValue operator*(const QFRValue& a, int n) { return a * QFRValue(n, false, false); }
inline QFRValue operator%(const QFRValue& a, int n) { return a % QFRValue(n, false, false); }
[[gnu::always_inline]] inline QFRValue operator+(int n, const QFRValue& a) { return QFRValue(n) + a; }
[[gnu::always_inline]] inline QFRValue operator-(int n, const QFRValue& a) { return QFRValue(n) - a; }
[[gnu::always_inline]] inline QFRValue operator*(int n, const QFRValue& a) { return QFRValue(n) * a; }

[[gnu::always_inline]] inline QFRValue operator+(const QFRValue& a, double x) { QFRValue r(a); r += x; return r; }
[[gnu::always_inline]] inline QFRValue operator-(const QFRValue& a, double x) { return a - QFRValue(x); }
[[gnu::always_inline]] inline QFRValue operator*(const QFRValue& a, double x) { return a * QFRValue(x); }
[[gnu::always_inline]] inline QFRValue operator/(const QFRValue& a, double x) { return a / QFRValue(x); }
[[gnu::always_inline]] inline QFRValue operator+(double x, const QFRValue& a) { return QFRValue(x) + a; }
[[gnu::always_inline]] inline QFRValue operator-(double x, const QFRValue& a) { return QFRValue(x) - a; }
[[gnu::always_inline]] inline QFRValue operator*(double x, const QFRValue& a) { return QFRValue(x) * a; }
[[gnu::always_inline]] inline QFRValue operator/(double x, const QFRValue& a) { return QFRValue(x) / a; }

inline QFRValue operator+(const QFRValue& a, long long m) { QFRValue r(a); r += m; return r; }

// A double here would be truncated to the int form: write QFRValue(x).
QFRValue operator%(const QFRValue& a, double x) = delete;

// ---------------------------------------------------------------- comparisons
// QFCompareVal with the maths epsilon on copies of two values, given as payloads and
// tag words: the out-of-line half of the comparison operators.
[[gnu::cold]] int QFCompareOperands(int64_t leftPayload, uint64_t leftTag, int64_t rightPayload, uint64_t rightTag, bool strict);

// QFCompareVal with the maths epsilon. Pairs of reals and int32 values, the
// compiled code's every loop test, are compared here by the same rules: reals
// within the epsilon, int32 pairs exactly, a real against an int32 in single precision.
// Always inline: in a long function GCC would otherwise call it, and the call costs
// more than the comparison.
[[gnu::always_inline]] inline int QFCompareForOperator(const QFRValue& a, const QFRValue& b, bool strict)
{
    // The int32 pair first and straight, as in AddFast. The right operand is tested
    // first: it is most often a bound that stays the same through a loop.
    if (KindOf(b) == VALUE_INT32) [[likely]] {
        if (KindOf(a) == VALUE_INT32) [[likely]] return Int32Of(a) < Int32Of(b) ? -1 : Int32Of(a) > Int32Of(b) ? 1 : 0;
        if (KindOf(a) == VALUE_REAL) return QFCompareWithin(double(float(a.val) - float(Int32Of(b))), g_TWSMathEpsilon, 1);
    } else if (KindOf(b) == VALUE_REAL) {
        if (KindOf(a) == VALUE_REAL) return QFCompareReals(a.val, b.val, g_TWSMathEpsilon, -2);
        if (KindOf(a) == VALUE_INT32) return QFCompareWithin(double(float(Int32Of(a)) - float(b.val)), g_TWSMathEpsilon, 1);
    }
    [[unlikely]] return QFCompareOperands(a.v64, TagOf(a), b.v64, TagOf(b), strict);
}

// Two reals, the game's every test, answered with one test of both kinds (a real's kind
// word is 0) and each ordering written out for its own answer: QFCompareReals' three-way
// answer, as the operators below read it, for an epsilon above 0 (math_set_epsilon keeps
// it so). A NaN is ordered with nothing and equal to nothing; equal infinities are equal.
[[gnu::always_inline]] inline bool QFBothReals(const RValue& a, const RValue& b)
{
    return (KindOf(a) | KindOf(b)) == VALUE_REAL;
}
[[gnu::always_inline]] inline bool QFEqualInfinities(double d, double a, double b)
{
    return __builtin_isnan(d) && __builtin_isinf(a) && __builtin_isinf(b);
}
[[gnu::always_inline]] inline bool QFRealsLess(double a, double b) { return a - b < -g_TWSMathEpsilon; }
[[gnu::always_inline]] inline bool QFRealsGreater(double a, double b) { return a - b > g_TWSMathEpsilon; }
[[gnu::always_inline]] inline bool QFRealsLessEq(double a, double b)
{
    const double d = a - b;
    return d <= g_TWSMathEpsilon || QFEqualInfinities(d, a, b);
}
[[gnu::always_inline]] inline bool QFRealsGreaterEq(double a, double b)
{
    const double d = a - b;
    return d >= -g_TWSMathEpsilon || QFEqualInfinities(d, a, b);
}
// Most pairs a test compares lie apart: one ordered compare tells them (a NaN is never
// greater), and only the others are looked at again.
[[gnu::always_inline]] inline bool QFRealsEqual(double a, double b)
{
    const double d = a - b;
    if (__builtin_isgreater(__builtin_fabs(d), g_TWSMathEpsilon)) [[likely]] return false;
    return __builtin_fabs(d) <= g_TWSMathEpsilon || QFEqualInfinities(d, a, b);
}

// Equality never reports; the orderings report failed conversions and array misuse.
// Always inline too, for the same reason: GCC calls them out of line in long functions.
#define QF_ALWAYS_INLINE [[gnu::always_inline]] inline
QF_ALWAYS_INLINE bool operator==(const QFRValue& a, const QFRValue& b)
{
    if (QFBothReals(a, b)) [[likely]] return QFRealsEqual(a.val, b.val);
    return QFCompareForOperator(a, b, false) == 0;
}
QF_ALWAYS_INLINE bool operator!=(const QFRValue& a, const QFRValue& b) { return !(a == b); }
QF_ALWAYS_INLINE bool operator<(const QFRValue& a, const QFRValue& b)
{
    if (QFBothReals(a, b)) [[likely]] return QFRealsLess(a.val, b.val);
    return QFCompareForOperator(a, b, true) == -1;
}
QF_ALWAYS_INLINE bool operator<=(const QFRValue& a, const QFRValue& b)
{
    if (QFBothReals(a, b)) [[likely]] return QFRealsLessEq(a.val, b.val);
    int c = QFCompareForOperator(a, b, true);
    return c == -1 || c == 0;
}
QF_ALWAYS_INLINE bool operator>(const QFRValue& a, const QFRValue& b)
{
    if (QFBothReals(a, b)) [[likely]] return QFRealsGreater(a.val, b.val);
    return QFCompareForOperator(a, b, true) == 1;
}
QF_ALWAYS_INLINE bool operator>=(const QFRValue& a, const QFRValue& b)
{
    if (QFBothReals(a, b)) [[likely]] return QFRealsGreaterEq(a.val, b.val);
    int c = QFCompareForOperator(a, b, true);
    return c == 0 || c == 1;
}

// A number on either side is taken as a real value.
#define QF_COMPARE_WITH_NUMBER(op)                                                           \
    QF_ALWAYS_INLINE bool operator op(const QFRValue& a, int n) { return a op QFRValue(n); } \
    QF_ALWAYS_INLINE bool operator op(int n, const QFRValue& a) { return QFRValue(n) op a; } \
    QF_ALWAYS_INLINE bool operator op(const QFRValue& a, double x) { return a op QFRValue(x); } \
    QF_ALWAYS_INLINE bool operator op(double x, const QFRValue& a) { return QFRValue(x) op a; }
QF_COMPARE_WITH_NUMBER(==)
QF_COMPARE_WITH_NUMBER(!=)
QF_COMPARE_WITH_NUMBER(<)
QF_COMPARE_WITH_NUMBER(<=)
QF_COMPARE_WITH_NUMBER(>)
QF_COMPARE_WITH_NUMBER(>=)
#undef QF_COMPARE_WITH_NUMBER
#undef QF_ALWAYS_INLINE

// ---------------------------------------------------------------- helpers

// Reports "invalid type for <op> lhs=<text> (type=<kind>), rhs=<text> (type=<kind>)".
void QFOpError(const char* op, const RValue& left, const RValue& right);

// result becomes a new string of text repeated count times (empty for count <= 0).
void QFDuplicateMultiply(RValue* result, const char* text, int count);

// One label of a compiled switch statement. A switch keeps a static table of
// them, filled on first use; the first label equal (==) to the switch value
// selects its case.
struct SQFCaseEntry {
    QFRValue label;
    int32_t caseNumber;

    // The case number of the first matching label, or defaultCase.
    static int32_t Select(const QFRValue& value, const SQFCaseEntry* entries, int count, int32_t defaultCase);
};
