// The three-way comparison of script values: every rule's kind pairs in both
// orders, the precision bound, the single-precision rule, text conversions and
// which misuses are reported.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <string>

#include "core/object_base.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/value_compare.h"
#include "support/output_capture.h"
#include "support/gc_support.h"

namespace {

// Values are built fresh for each case and released by the fixture.
class CompareVal : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (RValue& v : made_) FREE_RValue(&v);
        FreeEveryObject();
    }
    RValue& Keep(RValue v)
    {
        made_.push_back(v);
        return made_.back();
    }
    RValue Real(double d) { RValue v; SetReal(&v, d); return v; }
    RValue Bool(double d) { RValue v = Real(d); v.kind = VALUE_BOOL; return v; }
    RValue I32(int32_t n) { RValue v; v.v64 = 0; v.v32 = n; v.flags = 0; v.kind = VALUE_INT32; return v; }
    RValue I64(int64_t m) { RValue v; v.v64 = m; v.flags = 0; v.kind = VALUE_INT64; return v; }
    RValue Undef() { RValue v; SetUndefined(&v); return v; }
    RValue Unset() { RValue v; v.v64 = 0; v.flags = 0; v.kind = VALUE_UNSET; return v; }
    RValue Str(const char* text) { RValue v; SetUndefined(&v); QFCreateString(&v, text); return Keep(v); }
    RValue NoText() { RValue v; v.pRefString = nullptr; v.flags = 0; v.kind = VALUE_STRING; return v; }
    RValue Ptr(uintptr_t p) { RValue v; v.ptr = reinterpret_cast<void*>(p); v.flags = 0; v.kind = VALUE_PTR; return v; }
    RValue Struct(QFObjectBase* o) { RValue v; v.pObj = o; v.flags = 0; v.kind = VALUE_OBJECT; return v; }
    RValue Array()
    {
        RValue v;
        SetUndefined(&v);
        MakeArrayValue(&v, nullptr);
        return Keep(v);
    }

    std::deque<RValue> made_;
    ErrorCapture errors_;
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST_F(CompareVal, RulesInBothOrders)
{
    QFObjectBase* s1 = QFObjectBase::Alloc(0, VALUE_UNDEFINED, OBJECT_KIND_STRUCT, false);
    QFObjectBase* s2 = QFObjectBase::Alloc(0, VALUE_UNDEFINED, OBJECT_KIND_STRUCT, false);
    if (s2 < s1) std::swap(s1, s2);
    RValue array = Array();
    RValue nullArray = Undef();
    nullArray.kind = VALUE_ARRAY;
    nullArray.pArray = nullptr;

    struct Case {
        const char* what;
        RValue a, b;
        double precision;
        int ab, ba;     // QFCompareVal(a, b) and (b, a)
    };
    const Case cases[] = {
        {"0.1 + 0.2 and 0.3", Real(0.1 + 0.2), Real(0.3), 1e-08, 0, 0},
        {"1 and 1.00000002", Real(1), Real(1.00000002), 1e-08, -1, 1},
        {"a difference of exactly the precision", Real(1), Real(1.5), 0.5, 0, 0},
        {"NaN and 1", Real(kNaN), Real(1), 1e-08, -2, -2},
        {"same infinities", Real(kInf), Real(kInf), 1e-08, 0, 0},
        {"opposite infinities", Real(kInf), Real(-kInf), 1e-08, 1, -1},
        {"bool and real", Bool(1), Real(1), 1e-08, 0, 0},
        {"int32 16777217 and real 16777216", I32(16777217), Real(16777216), 1e-08, 0, 0},
        {"int32 and NaN", I32(1), Real(kNaN), 1e-08, 1, 1},
        {"int64 and NaN", I64(1), Real(kNaN), 1e-08, 1, 1},
        {"int64 16777217 and real 16777216", I64(16777217), Real(16777216), 1e-08, 1, -1},
        {"int32 -1 and int64 -1", I32(-1), I64(-1), 0, 0, 0},
        {"int32 and int64 beyond 32 bits", I32(1), I64(1LL << 32), 0, -1, 1},
        {"refs compare 64 bits", MakeRef(1, 5), MakeRef(2, 5), 0, -1, 1},
        {"ref and int32 compare 32 bits", MakeRef(7, 5), I32(5), 0, 0, 0},
        {"bool 2.7 and int32 2", Bool(2.7), I32(2), 0, 0, 0},
        {"string 10 and real 10", Str("10"), Real(10), 1e-08, 0, 0},
        {"string 3 and real 5", Str("3"), Real(5), 1e-08, -1, 1},
        {"string abc and real 10", Str("abc"), Real(10), 1e-08, 1, 1},
        {"string 5 and int32 5", Str("5"), I32(5), 0, 0, 0},
        {"string and int64 past 32 bits", Str("4294967296"), I64(4294967296LL), 0, 0, 0},
        {"string TRUE and bool", Str("TRUE"), Bool(1), 0, 0, 0},
        {"string 0 and bool true", Str("0"), Bool(1), 0, -1, 1},
        {"string a and b", Str("a"), Str("b"), 0, -1, 1},
        {"no text and empty", NoText(), Str(""), 0, 0, 0},
        {"no text and a", NoText(), Str("a"), 0, 1, 1},
        {"same array", array, array, 0, 0, 0},
        {"array and undefined", array, Undef(), 0, 1, 1},
        {"null array and undefined", nullArray, Undef(), 0, 0, 0},
        {"array and real", array, Real(1), 0, 1, 1},
        {"undefined and 0", Undef(), Real(0), 1e-08, -2, -2},
        {"undefined and undefined", Undef(), Undef(), 0, 0, 0},
        {"same struct", Struct(s1), Struct(s1), 0, 0, 0},
        {"two structs", Struct(s1), Struct(s2), 0, 1, -1},
        {"pointers", Ptr(0x1000), Ptr(0x2000), 0, 1, -1},
        {"real and struct", Real(1), Struct(s1), 0, -1, 1},
        {"string and undefined", Str("x"), Undef(), 0, 1, 1},
        {"unset and string", Unset(), Str("x"), 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(QFCompareVal(&c.a, &c.b, c.precision, false), c.ab);
        EXPECT_EQ(QFCompareVal(&c.b, &c.a, c.precision, false), c.ba);
        EXPECT_EQ(errors_.Take(), "");
    }
}

// The value operators reach QFCompareVal out of line, from payloads and tag words: pairs
// of references must come out ordered exactly as QFCompareVal orders them, each pair in
// both orders.
TEST_F(CompareVal, OperatorsOrderReferencesAsCompareVal)
{
    const RValue pairs[][2] = {
        {MakeRef(1, 5), MakeRef(2, 5)}, {MakeRef(1, 5), MakeRef(1, 5)}, {MakeRef(1, 6), MakeRef(1, 5)},
        {MakeRef(1, 5), MakeRef(3, 0)}, {MakeRef(7, 5), I32(5)},        {MakeRef(1, 5), Real(5)},
        {Real(std::numeric_limits<double>::quiet_NaN()), I32(5)},
    };
    for (const auto& p : pairs) {
        for (int order = 0; order < 2; ++order) {
            const QFRValue& a = static_cast<const QFRValue&>(p[order]);
            const QFRValue& b = static_cast<const QFRValue&>(p[1 - order]);
            const int want = QFCompareVal(&a, &b, g_TWSMathEpsilon, false);
            SCOPED_TRACE(testing::Message() << a.v64 << " against " << b.v64 << ": " << want);
            EXPECT_EQ(a == b, want == 0);
            EXPECT_EQ(a < b, want == -1);
            EXPECT_EQ(a > b, want == 1);
        }
    }
    EXPECT_EQ(errors_.Take(), "");
}

TEST_F(CompareVal, ReportsOnlyWhenAskedExceptUnset)
{
    RValue array = Array();
    RValue one = Real(1);
    RValue bad = Str("abc");
    RValue bad64 = Str("x");
    RValue i64 = I64(1);
    RValue yes = Bool(1);
    RValue unset = Unset();

    struct Case {
        const RValue* a;
        const RValue* b;
        const char* reported;
    };
    const Case cases[] = {
        {&array, &one, "Illegal array use"},
        {&bad, &one, "unable to convert string \"abc\" to float"},
        {&bad64, &i64, "unable to convert string \"x\" to int64"},
        {&bad, &yes, "unable to convert string \"abc\" to bool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reported);
        EXPECT_EQ(QFCompareVal(c.a, c.b, 0, false), 1);
        EXPECT_EQ(errors_.Take(), "");
        EXPECT_NE(errors_.During([&] { QFCompareVal(c.a, c.b, 0, true); }).find(c.reported), std::string::npos);
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_EQ(QFCompareVal(c.a, c.b, 0, true), 1); }));
    }
    for (const RValue* other : {&one, &unset, &array}) {
        EXPECT_NE(errors_.During([&] { QFCompareVal(&unset, other, 0, false); }).find("Cannot compare unset variables"),
                  std::string::npos);
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_EQ(QFCompareVal(&unset, other, 0, false), 0); }));
    }
}

} // namespace
