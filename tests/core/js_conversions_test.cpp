// Conversions and comparisons of script values: Number(), String(), ==, ===, < and
// Object.is against Node.js (tests/data/make_js_conversions.js), then the runtime's
// own answers where it departs from ECMAScript, the kinds ECMAScript lacks, objects
// converting through valueOf and toString, and the reported errors.
#include "core/js_conversions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/exception_state.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "script/js_functions.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/value_support.h"

namespace {

// ---------------------------------------------------------------- Node's table

struct JsValueCase {
    char kind;              // s text, n real, b bool, z null, u undefined
    const char* text;       // of a text
    uint64_t bits;          // of a real; 1 or 0 for a bool
    uint64_t number;        // Number(v), as bits
    bool checkNumber;       // false where the runtime departs on purpose
    const char* string;     // String(v)
    bool checkString;
};

#include "data/js_conversions.inc"

constexpr double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A value that releases its string when it goes.
struct Held {
    RValue v;
    Held() { SetUndefined(&v); }
    // Takes the value as it stands, and the destructor frees it. That suits a fresh value such as
    // the one MakeValue returns, which has no other holder to free it.
    explicit Held(const RValue& value) : v(value) {}
    explicit Held(const char* text)
    {
        // Gives v a definite kind before QFCreateString writes to it, so the call never meets an
        // indeterminate value.
        SetUndefined(&v);
        QFCreateString(&v, text);
    }
    ~Held() { FREE_RValue(&v); }
    // Copying is disabled because two holders of one string record would each free it on
    // destruction.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
};

// Builds the runtime value for a table row. Reals are rebuilt from their bits, so -0 and NaN
// survive exactly, and kind 'u' falls to the default and stays undefined. Text rows create a
// string, so the caller has to free the result, either by wrapping it in Held or by calling
// FREE_RValue.
RValue MakeValue(const JsValueCase& c)
{
    RValue v = Undefined();
    switch (c.kind) {
    case 's': QFCreateString(&v, c.text); break;
    case 'n': SetReal(&v, FromBits(c.bits)); break;
    case 'b': v = Bool(c.bits != 0); break;
    case 'z': v.kind = VALUE_NULL; break;
    default: break;
    }
    return v;
}

// Names a row in failure messages. Bools, null and undefined need no prefix, because their
// String(v) column already names them.
std::string Describe(const JsValueCase& c)
{
    switch (c.kind) {
    case 's': return "text \"" + std::string(c.text) + "\"";
    case 'n': return "number " + std::string(c.string);
    default: return c.string;
    }
}

// A number F_JS_ToNumber made: a real, or an int64 from hexadecimal text.
double NumberOf(const RValue& n) { return n.Kind() == VALUE_INT64 ? double(n.v64) : n.val; }

// A result of another kind becomes a marker such as "<kind 5>", so a wrong kind shows up as a
// readable text mismatch instead of being read as a string.
std::string ConversionText(const RValue& v) { return v.Kind() == VALUE_STRING ? RValueText(v) : "<kind " + std::to_string(v.Kind()) + ">"; }

// Equality for checking results: any NaN matches any other, whatever its payload, and all else
// must match bit for bit. So 0 and -0 differ here, although == would call them equal.
bool SameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || BitsOf(a) == BitsOf(b); }

// Whether g_dfmt writes the number (zeros, NaN and the infinities never reach it).
bool NeedsNumberText(const JsValueCase& c)
{
    const double d = FromBits(c.bits);
    // The comparison d != 0.0 is false for -0 as well, so both zeros stay with
    // ToStringMatchesNode.
    return c.kind == 'n' && std::isfinite(d) && d != 0.0;
}

// Every test starts with a new global root and ends with all script objects freed, which is why
// the tests drop the structs and functions they create without releasing them.
class JsConversions : public ::testing::Test {
protected:
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override
    {
        // The flag is global. A test that stops early after a method has set it would otherwise
        // leave the next test unwinding from its start.
        g_fDoExceptionUnwind = false;
        FreeEveryObject();
    }
};

TEST_F(JsConversions, ToNumberMatchesNode)
{
    for (const JsValueCase& c : kJsValues) {
        if (!c.checkNumber) continue;
        Held value(MakeValue(c));
        // Starts as undefined, so a conversion that writes nothing fails the kind check below
        // instead of passing with the previous row's number.
        RValue n = Undefined();
        ASSERT_EQ(F_JS_ToNumber(n, value.v, false), 0) << Describe(c);
        const uint32_t kind = n.Kind();
        EXPECT_TRUE(kind == VALUE_REAL || kind == VALUE_INT64) << Describe(c);
        EXPECT_TRUE(SameNumber(NumberOf(n), FromBits(c.number)))
            << Describe(c) << ": " << NumberOf(n) << ", node " << FromBits(c.number);
    }
}

// Every kind but the numbers that take the shortest-digits writer.
TEST_F(JsConversions, ToStringMatchesNode)
{
    for (const JsValueCase& c : kJsValues) {
        // NeedsNumberText splits the checked rows: those it accepts are tested by
        // NumberTextMatchesNode and the rest here, so each checked row is covered exactly once.
        if (!c.checkString || NeedsNumberText(c)) continue;
        Held value(MakeValue(c));
        Held text;
        ASSERT_EQ(F_JS_ToString(&text.v, &value.v), 0) << Describe(c);
        EXPECT_EQ(ConversionText(text.v), c.string) << Describe(c);
    }
}

TEST_F(JsConversions, NumberTextMatchesNode)
{
    for (const JsValueCase& c : kJsValues) {
        if (!c.checkString || !NeedsNumberText(c)) continue;
        Held value(MakeValue(c));
        Held text;
        ASSERT_EQ(F_JS_ToString(&text.v, &value.v), 0) << Describe(c);
        EXPECT_EQ(ConversionText(text.v), c.string) << Describe(c);
    }
}

TEST_F(JsConversions, ComparisonsMatchNode)
{
    constexpr size_t count = sizeof kJsPairValues / sizeof kJsPairValues[0];
    // The answer tables are indexed by position in kJsPairValues, so a table generated for another
    // number of values must not compile.
    static_assert(sizeof kJsLooseEqual / sizeof kJsLooseEqual[0] == count);
    std::vector<RValue> values;
    // Keeps the order of kJsPairValues, since i and j below index both the values and the answer
    // tables.
    for (const JsValueCase& c : kJsPairValues) values.push_back(MakeValue(c));

    for (size_t i = 0; i < count; ++i) {
        // Runs over every ordered pair, including a value with itself, so each relation is asked
        // in both directions.
        for (size_t j = 0; j < count; ++j) {
            const RValue& x = values[i];
            const RValue& y = values[j];
            const std::string pair = Describe(kJsPairValues[i]) + " and " + Describe(kJsPairValues[j]);
            // A '-' in an answer table marks a pair that is not compared with Node, and the same
            // holds for the three tables below.
            if (const char want = kJsLooseEqual[i][j]; want != '-') {
                // The equality comparison writes the number but keeps the kind it finds, so out
                // has to be a real beforehand. The value -1 is neither answer, so a call that
                // writes nothing is caught.
                RValue out = Real(-1);
                EXPECT_EQ(JS_Global_abstractEqualityComparison(&out, &x, &y), 0) << pair;
                EXPECT_EQ(out.Kind(), VALUE_REAL) << pair;
                EXPECT_EQ(out.val, want == '1' ? 1.0 : 0.0) << "== of " << pair;
            }
            if (const char want = kJsStrictEqual[i][j]; want != '-') {
                EXPECT_EQ(JS_Global_abstractStrictEqualityComparison(&x, &y), want == '1') << "=== of " << pair;
            }
            if (const char want = kJsSameValue[i][j]; want != '-') {
                EXPECT_EQ(JS_SameValue(&x, &y), want == '1') << "SameValue of " << pair;
            }
            if (const char want = kJsLessThan[i][j]; want != '-') {
                // leftFirst sets only the order in which the operands are converted, so both
                // settings must give the same answer for these values.
                for (bool leftFirst : {true, false}) {
                    RValue out = Undefined();
                    EXPECT_EQ(JS_Global_abstractRelationalComparison(&out, &x, &y, leftFirst), 0) << pair;
                    // An undefined result is how the comparison reports that the operands have no
                    // order, as with NaN. A number other than 0 or 1 becomes '?', which matches no
                    // expected answer.
                    const char got = out.Kind() == VALUE_UNDEFINED ? 'u' : out.val == 1.0 ? '1' : out.val == 0.0 ? '0' : '?';
                    EXPECT_EQ(out.Kind() == VALUE_UNDEFINED || out.Kind() == VALUE_REAL, true) << pair;
                    EXPECT_EQ(got, want) << "< of " << pair;
                }
            }
        }
    }
    // The vector holds plain values that do not free themselves. The loops above use EXPECT and no
    // ASSERT, because an ASSERT would return from the test before this line and leak the strings.
    for (RValue& v : values) FREE_RValue(&v);
}

// ---------------------------------------------------------------- the runtime's own rules

TEST_F(JsConversions, ToNumberEdges)
{
    // The NaN that unreadable number text converts to: sign clear and all other bits set. The
    // "-nan" case takes another path, through strtod, so its exact bits are left unchecked.
    const uint64_t textNaN = 0x7FFFFFFFFFFFFFFFull;
    struct Case {
        const char* name;
        RValue value;        // strings are given as text below
        const char* text;    // non-null: the value is this text
        bool prefer64;
        uint32_t kind;       // of the result
        double number;       // NaN: any NaN
        uint64_t bits;       // non-zero: the exact bits of the result
    };
    CInstance* instance = new CInstance(0.0f, 0.0f, 0, -1, false);
    // Set by hand so that the number expected from converting the instance is known.
    instance->i_id = 100007;
    // The hexadecimal rows probe the width of the result. 0x7FFFFFFF is 2147483647, still fits an
    // int32 and comes back as a real, while 0x80000000 is one larger and comes back as an int64.
    // 0x8000000000000000 sets just the top bit of the int64 and so reads as -9223372036854775808.
    // prefer64 turns even 0x10 into an int64 but has no effect on decimal text.
    const Case cases[] = {
        {"undefined is 0", Undefined(), nullptr, false, VALUE_REAL, 0, 0},
        {"instance: its id", ObjectValue(instance), nullptr, false, VALUE_REAL, 100007, 0},
        {"null", OfKind(VALUE_NULL), nullptr, false, VALUE_REAL, 0, 0},
        {"int32", Int32(-5), nullptr, false, VALUE_REAL, -5, 0},
        {"reference: its low 32 bits", MakeRef(REF_SPRITE, -3), nullptr, false, VALUE_REAL, -3, 0},
        {"int64", Int64(int64_t(1) << 40), nullptr, false, VALUE_REAL, 1099511627776.0, 0},
        {"bool", Bool(true), nullptr, false, VALUE_REAL, 1, 0},
        {"empty text", {}, "", false, VALUE_REAL, 0, 0},
        {"three spaces", {}, "   ", false, VALUE_REAL, 0, 0},
        {"spaces around", {}, " 12 ", false, VALUE_REAL, 12, 0},
        {"junk after", {}, "12abc", false, VALUE_REAL, kNaN, textNaN},
        {"hex", {}, "0x1F", false, VALUE_REAL, 31, 0},
        {"hex, capitals", {}, "0X1f", false, VALUE_REAL, 31, 0},
        {"hex prefix alone", {}, "0x", false, VALUE_REAL, kNaN, textNaN},
        {"hex, junk after", {}, "0x1g", false, VALUE_REAL, kNaN, textNaN},
        {"hex, largest int32", {}, "0x7FFFFFFF", false, VALUE_REAL, 2147483647, 0},
        {"hex beyond int32 stays an int64", {}, "0x80000000", false, VALUE_INT64, 2147483648.0, 0},
        {"nine hex digits", {}, "0xFFFFFFFFF", false, VALUE_INT64, 68719476735.0, 0},
        {"hex with prefer64", {}, "0x10", true, VALUE_INT64, 16, 0},
        {"decimal with prefer64 stays a real", {}, "16", true, VALUE_REAL, 16, 0},
        {"hex wraps at 64 bits", {}, "0x8000000000000000", false, VALUE_INT64, -9223372036854775808.0, 0},
        {"minus infinity", {}, "-Infinity", false, VALUE_REAL, -kInf, 0},
        {"infinity then junk", {}, "Infinityx", false, VALUE_REAL, kNaN, textNaN},
        {"exponent", {}, "1e3", false, VALUE_REAL, 1000, 0},
        {"signed hex through strtod", {}, "-0x10", false, VALUE_REAL, -16, 0},
        {"signed inf through strtod", {}, "+inf", false, VALUE_REAL, kInf, 0},
        {"signed nan through strtod", {}, "-nan", false, VALUE_REAL, kNaN, 0},
        {"unsigned inf", {}, "inf", false, VALUE_REAL, kNaN, textNaN},
        {"minus zero", {}, "-0", false, VALUE_REAL, -0.0, BitsOf(-0.0)},
    };
    for (const Case& c : cases) {
        Held value(c.value);
        // Rows that give a text leave their value member empty, and the string created here takes
        // its place.
        if (c.text != nullptr) QFCreateString(&value.v, c.text);
        RValue n = Undefined();
        ASSERT_EQ(F_JS_ToNumber(n, value.v, c.prefer64), 0) << c.name;
        ASSERT_EQ(n.Kind(), c.kind) << c.name;
        EXPECT_TRUE(SameNumber(NumberOf(n), c.number)) << c.name << ": " << NumberOf(n);
        // SameNumber accepts any NaN for any other, so the exact bits are what prove that bad text
        // gives textNaN. A zero in this column means there is nothing more to check.
        if (c.bits != 0) {
            EXPECT_EQ(BitsOf(n.val), c.bits) << c.name;
        }
    }
}

// Kinds beyond the script language's leave the out value as it was.
TEST_F(JsConversions, ToNumberLeavesOtherKindsAlone)
{
    for (uint32_t kind : {VALUE_ARRAY, VALUE_PTR, VALUE_VEC3, VALUE_VEC4, VALUE_VEC44, VALUE_ACCESSOR,
                          VALUE_ITERATOR, VALUE_UNSET}) {
        // The 7 is a marker: the conversion still returns 0 for these kinds, so the untouched
        // value is the sole sign that nothing was converted. Callers therefore have to initialise
        // the out value themselves.
        RValue n = Real(7);
        EXPECT_EQ(F_JS_ToNumber(n, OfKind(kind), true), 0) << kind;
        EXPECT_EQ(n.Kind(), VALUE_REAL) << kind;
        EXPECT_EQ(n.val, 7.0) << kind;
    }
}

// The white space around number text: ASCII 9 to 13 and space, U+00A0, U+2028, and
// from U+00A1 up the categories Zs, Zl, Zp, Cc, Cf, Cs, Co and Mc.
TEST_F(JsConversions, WhiteSpaceAroundNumbers)
{
    struct Case {
        const char* space;
        bool isSpace;
    };
    // The cases are bytes rather than characters, so that malformed input can be given too. U+0085
    // and U+00A1 stand on either side of the point where the category test begins: the first is a
    // control character yet not accepted, the second is in range but punctuation.
    const Case cases[] = {
        {"\t", true}, {"\n", true}, {"\v", true}, {"\f", true}, {"\r", true}, {" ", true},
        {"\xC2\xA0", true},            // U+00A0
        {"\xE2\x80\xA8", true},        // U+2028
        {"\xE2\x80\xA9", true},        // U+2029, Zp
        {"\xE3\x80\x80", true},        // U+3000, Zs
        {"\xEF\xBB\xBF", true},        // U+FEFF, Cf
        {"\xE2\x80\x8B", true},        // U+200B, Cf
        {"\xC2\xAD", true},            // U+00AD, Cf
        {"\xEE\x80\x80", true},        // U+E000, Co
        {"\xE0\xA4\x83", true},        // U+0903, Mc
        {"\xED\xA0\x80", true},        // U+D800 encoded, Cs
        {"\x1C", false},               // a control below 9..13
        {"\xC2\x85", false},           // U+0085: a control, but below U+00A1
        {"\xC2\xA1", false},           // U+00A1, punctuation
        {"\xC3\xA9", false},           // a letter
        {"\xE0\xA5\xA7", false},       // U+0967, a digit of another script
        {"\xA0", false},               // a lone continuation byte
    };
    for (const Case& c : cases) {
        // Leading and trailing space are tried apart and then together, since skipping at one end
        // says nothing about the other.
        for (const std::string& text : {c.space + std::string("5"), std::string("5") + c.space,
                                        c.space + std::string("5") + c.space}) {
            Held value(text.c_str());
            RValue n = Undefined();
            F_JS_ToNumber(n, value.v, false);
            if (c.isSpace)
                EXPECT_EQ(n.val, 5.0) << "\"" << text << "\"";
            else
                EXPECT_TRUE(std::isnan(n.val)) << "\"" << text << "\"";
        }
    }
    // A sequence cut off by the end of the text is neither read past nor space.
    for (const char* text : {"5\xE3\x80", "5\xF0", "\xE3"}) {
        // The first text ends in U+3000 without its last byte, and the second in the lead byte of
        // a four-byte sequence. Either one counts as junk beside the 5, so the result is NaN.
        Held value(text);
        RValue n = Undefined();
        F_JS_ToNumber(n, value.v, false);
        EXPECT_TRUE(std::isnan(n.val)) << "\"" << text << "\"";
    }
}

TEST_F(JsConversions, ToStringEdges)
{
    RValue negativeNaN = Real(0);
    // Writes the bits of the real through v64, which shares storage with val. The pattern has the
    // sign bit set and is still a NaN, and its text must carry no minus sign.
    negativeNaN.v64 = int64_t(0xFFF8000000000001ull);
    struct Case {
        const char* name;
        RValue value;
        const char* text;
    };
    // The last rows show where exponents begin. 1e21 and 1e-7 get one and 0.000001 does not, as in
    // ECMAScript, but 1.5e21 is written out in full where ECMAScript gives "1.5e+21".
    const Case cases[] = {
        {"minus zero", Real(-0.0), "0"},
        {"NaN with the sign bit", negativeNaN, "NaN"},
        {"minus infinity", Real(-kInf), "-Infinity"},
        {"int32", Int32(-7), "-7"},
        {"int64", Int64(int64_t(1) << 40), "1099511627776"},
        {"reference: its low 32 bits", MakeRef(REF_ROOM, 12), "12"},
        {"bool", Bool(false), "false"},
        {"array", OfKind(VALUE_ARRAY), "[[unknown]]"},
        {"pointer", OfKind(VALUE_PTR), "[[unknown]]"},
        {"unset", OfKind(VALUE_UNSET), "[[unknown]]"},
        {"1e21", Real(1e21), "1e+21"},
        {"0.000001", Real(0.000001), "0.000001"},
        {"1e-7", Real(1e-7), "1e-7"},
        {"1.5e21 without an exponent", Real(1.5e21), "1500000000000000000000"},
    };
    for (const Case& c : cases) {
        Held text;
        ASSERT_EQ(F_JS_ToString(&text.v, &c.value), 0) << c.name;
        EXPECT_EQ(ConversionText(text.v), c.text) << c.name;
    }
}

// A text converts to itself: the same record with one more reference, also in place.
TEST_F(JsConversions, ToStringOfTextSharesTheRecord)
{
    Held value("abc");
    Held copy;
    ASSERT_EQ(F_JS_ToString(&copy.v, &value.v), 0);
    EXPECT_EQ(copy.v.pRefString, value.v.pRefString);
    // The two references belong to value and copy, and each holder gives up its own at the end of
    // the test.
    EXPECT_EQ(value.v.pRefString->m_refCount, 2);

    // Source and destination are one value here. The reference gained and the one given up must
    // cancel out: a count of 3 would mean a leak, and 1 would let the record die while copy still
    // uses it.
    ASSERT_EQ(F_JS_ToString(&value.v, &value.v), 0);
    EXPECT_EQ(value.v.pRefString->m_refCount, 2);
    EXPECT_EQ(ConversionText(value.v), "abc");
}

TEST_F(JsConversions, ToInt32AndToUint32)
{
    struct Case {
        RValue value;
        double int32;
        double uint32;
    };
    // The number is cut towards zero, its low 32 bits are taken, and they are read as signed or
    // unsigned. For example, -1.5 becomes -1, whose low bits are all ones, giving -1 and
    // 4294967295. Saturation turns 1e20 into the largest int64, whose low bits are also all ones,
    // and -1e20 into the smallest, whose low bits are zero. NaN, the infinities and an array give
    // 0.
    const Case cases[] = {
        {Real(2147483648.0), -2147483648.0, 2147483648.0},
        {Real(4294967295.0), -1, 4294967295.0},
        {Real(4294967296.5), 0, 0},
        {Real(-1.5), -1, 4294967295.0},
        {Real(-2147483649.0), 2147483647, 2147483647},
        {Real(kNaN), 0, 0},
        {Real(kInf), 0, 0},
        {Real(-kInf), 0, 0},
        {Real(-0.0), 0, 0},
        // Beyond the int64 range the truncation saturates before the low bits are taken.
        {Real(1e20), -1, 4294967295.0},
        {Real(-1e20), 0, 0},
        {Int64((int64_t(1) << 40) + 0x87654321), double(int32_t(0x87654321u)), double(0x87654321u)},
        {Bool(true), 1, 1},
        {Undefined(), 0, 0},
        {OfKind(VALUE_ARRAY), 0, 0},
    };
    for (const Case& c : cases) {
        RValue out = Undefined();
        ASSERT_EQ(F_JS_ToInt32(&out, &c.value), 0);
        // The result is a real even though it holds an integer, as numbers of the script language
        // are.
        EXPECT_EQ(out.Kind(), VALUE_REAL);
        // Compared by bits, so -0 has to come out as plain 0.
        EXPECT_EQ(BitsOf(out.val), BitsOf(c.int32)) << "ToInt32 of " << REAL_RValue(&c.value);
        ASSERT_EQ(F_JS_ToUint32(&out, &c.value), 0);
        EXPECT_EQ(BitsOf(out.val), BitsOf(c.uint32)) << "ToUint32 of " << REAL_RValue(&c.value);
    }
    // The text first becomes the int64 4294967295, because it does not fit an int32, and its low
    // 32 bits are then read as -1.
    Held hex("0xFFFFFFFF");
    RValue out = Undefined();
    ASSERT_EQ(F_JS_ToInt32(&out, &hex.v), 0);
    EXPECT_EQ(out.val, -1.0);
}

TEST_F(JsConversions, ToInteger)
{
    struct Case {
        double value;
        double integer;
    };
    // The fraction is dropped towards zero and NaN becomes 0, but the infinities and the sign of
    // -0 are kept. 1e300 must pass through unchanged, which a detour through a 64-bit integer
    // would not allow.
    const Case cases[] = {{kNaN, 0}, {kInf, kInf}, {-kInf, -kInf}, {-0.0, -0.0}, {-1.5, -1}, {2.9, 2}, {1e300, 1e300}};
    for (const Case& c : cases) {
        const RValue v = Real(c.value);
        EXPECT_EQ(BitsOf(F_JS_ToInteger(&v)), BitsOf(c.integer)) << c.value;
    }
    Held text(" 12.7 ");
    EXPECT_EQ(F_JS_ToInteger(&text.v), 12.0);
}

TEST_F(JsConversions, ToBoolean)
{
    // These holders own the strings. The table below copies their values without freeing them, so
    // both must outlive it.
    Held empty("");
    Held zero("0");
    QFObjectBase* obj = NewStruct();
    struct Case {
        const char* name;
        RValue value;
        bool truth;
    };
    // A text is false only when it is empty, so "0" is true although it converts to 0. A reference
    // follows its index, not its type, so index 0 is false. Any value of object kind is true, even
    // without an object behind it.
    const Case cases[] = {
        {"empty text", empty.v, false},
        {"text \"0\"", zero.v, true},
        {"0", Real(0), false},
        {"-0", Real(-0.0), false},
        {"NaN", Real(kNaN), false},
        {"0.1", Real(0.1), true},
        {"int32 0", Int32(0), false},
        {"int32 -1", Int32(-1), true},
        {"int64 2^40", Int64(int64_t(1) << 40), true},
        {"reference of index 0", MakeRef(REF_SPRITE, 0), false},
        {"reference of index 1", MakeRef(REF_SPRITE, 1), true},
        {"true", Bool(true), true},
        {"false", Bool(false), false},
        {"undefined", Undefined(), false},
        {"null", OfKind(VALUE_NULL), false},
        {"object", ObjectValue(obj), true},
        {"object value without an object", ObjectValue(nullptr), true},
    };
    for (const Case& c : cases) EXPECT_EQ(JS_ToBoolean(&c.value), c.truth) << c.name;
}

TEST_F(JsConversions, KindTests)
{
    // The function has no native code behind it: being callable depends on what the object is, not
    // on whether there is something to run.
    QFObjectBase* function = JS_SetupFunction(nullptr, 0, false);
    QFObjectBase* obj = NewStruct();
    struct Case {
        const char* name;
        RValue value;
        bool primitive;
        bool callable;
    };
    // The text row carries just the kind, since neither test needs the string itself. An unset
    // value is neither primitive nor callable, so one answer cannot be derived from the other.
    const Case cases[] = {
        {"real", Real(1), true, false},      {"int32", Int32(1), true, false},
        {"int64", Int64(1), true, false},    {"reference", MakeRef(REF_SPRITE, 1), true, false},
        {"bool", Bool(true), true, false},   {"null", OfKind(VALUE_NULL), true, false},
        {"undefined", Undefined(), true, false}, {"text", OfKind(VALUE_STRING), true, false},
        {"struct", ObjectValue(obj), false, false},
        {"function", ObjectValue(function), false, true},
        {"object value without an object", ObjectValue(nullptr), false, false},
        {"unset", OfKind(VALUE_UNSET), false, false},
    };
    ErrorCapture errors;
    for (const Case& c : cases) {
        EXPECT_EQ(F_JS_IsPrimitive(&c.value), c.primitive) << c.name;
        // Starts as the wrong answer, so a call that never gets to assign it fails the check
        // below.
        bool callable = !c.callable;
        // An empty report is part of the rule: these kinds, including unset and an object value
        // without an object, are answered quietly. Kinds such as vec3 raise an error instead,
        // which ErrorTexts covers.
        EXPECT_EQ(errors.During([&] { callable = JS_IsCallable(&c.value); }), "") << c.name;
        EXPECT_EQ(callable, c.callable) << c.name;
    }
    EXPECT_TRUE(JS_IsCallable_Object(function));
    EXPECT_FALSE(JS_IsCallable_Object(obj));
    EXPECT_FALSE(JS_IsCallable_Object(nullptr));

    // Any two of the numeric kinds are compatible in either order, and bools and references count
    // among them. Outside this group the pairs checked below are compatible when their kinds are
    // equal.
    const uint32_t numeric[] = {VALUE_REAL, VALUE_INT32, VALUE_INT64, VALUE_BOOL, VALUE_REF};
    for (uint32_t a : numeric)
        for (uint32_t b : numeric) EXPECT_FALSE(IsNotCompatibleKind(a, b)) << a << " " << b;
    EXPECT_FALSE(IsNotCompatibleKind(VALUE_STRING, VALUE_STRING));
    EXPECT_FALSE(IsNotCompatibleKind(VALUE_ARRAY, VALUE_ARRAY));
    EXPECT_TRUE(IsNotCompatibleKind(VALUE_STRING, VALUE_REAL));
    EXPECT_TRUE(IsNotCompatibleKind(VALUE_NULL, VALUE_UNDEFINED));
    EXPECT_TRUE(IsNotCompatibleKind(VALUE_OBJECT, VALUE_INT32));

    // Despite its name, qfisinf is true for NaN as well, so it amounts to a test for numbers that
    // are not finite.
    for (double d : {kInf, -kInf, kNaN}) {
        const RValue v = Real(d);
        EXPECT_TRUE(qfisinf(&v)) << d;
    }
    // Includes the largest finite double and the smallest positive one, the values closest to
    // being mistaken for infinity or zero.
    for (double d : {0.0, 1.0, 1.7976931348623157e308, 5e-324}) {
        const RValue v = Real(d);
        EXPECT_FALSE(qfisinf(&v)) << d;
    }
}

// Values of the runtime's own kinds, and the comparisons where it departs from
// ECMAScript on purpose.
TEST_F(JsConversions, ComparisonsOfRuntimeKinds)
{
    QFObjectBase* a = NewStruct();
    QFObjectBase* b = NewStruct();
    // A double cannot tell 2^60 from 2^60 + 1, so the row that uses both fails if int64 values are
    // compared as reals.
    const int64_t big = int64_t(1) << 60;
    struct Case {
        const char* name;
        RValue x, y;
        int loose;         // ==
        bool strict;       // ===
        bool same;         // SameValue
    };
    // The three relations differ in what they look at. Strict equality compares numbers across the
    // numeric kinds and ignores the type of a reference, while SameValue tells int32 from real and
    // sprite from room. SameValue also departs from Object.is: NaN is not the same as NaN, and 0
    // is the same as -0. An array value does not even equal itself.
    const Case cases[] = {
        // == is false for the integer kinds, even for one number (strict and SameValue: true)
        {"two int32 of one number", Int32(5), Int32(5), 0, true, true},
        {"two int32", Int32(5), Int32(6), 0, false, false},
        {"two int64 of one number", Int64(big), Int64(big), 0, true, true},
        {"two int64 beyond 2^53", Int64(big), Int64(big + 1), 0, false, false},
        {"two references of one number", MakeRef(REF_SPRITE, 3), MakeRef(REF_SPRITE, 3), 0, true, true},
        {"references of two types", MakeRef(REF_SPRITE, 3), MakeRef(REF_ROOM, 3), 0, true, false},
        {"int32 and real", Int32(1), Real(1), 0, true, false},
        {"int64 and int32", Int64(1), Int32(1), 0, true, false},
        {"true and 1", Bool(true), Real(1), 1, true, false},
        {"false and -0", Bool(false), Real(-0.0), 1, true, false},
        {"NaN and NaN", Real(kNaN), Real(kNaN), 0, false, false},
        {"0 and -0", Real(0), Real(-0.0), 1, true, true},
        {"undefined and null", Undefined(), OfKind(VALUE_NULL), 1, false, false},
        {"one struct", ObjectValue(a), ObjectValue(a), 1, true, true},
        {"two structs", ObjectValue(a), ObjectValue(b), 0, false, false},
        {"one array value", OfKind(VALUE_ARRAY), OfKind(VALUE_ARRAY), 0, false, false},
        {"pointer and real", OfKind(VALUE_PTR), Real(0), 0, false, false},
    };
    for (const Case& c : cases) {
        // A bool on purpose, to show that the comparison fills in the number and leaves the kind
        // to the caller.
        RValue out = Bool(false);
        EXPECT_EQ(JS_Global_abstractEqualityComparison(&out, &c.x, &c.y), 0) << c.name;
        EXPECT_EQ(out.Kind(), VALUE_BOOL) << c.name;   // the caller's kind stays
        EXPECT_EQ(out.val, double(c.loose)) << "== of " << c.name;
        // The swapped call makes sure that equality does not depend on which operand comes first.
        EXPECT_EQ(JS_Global_abstractEqualityComparison(&out, &c.y, &c.x), 0) << c.name;
        EXPECT_EQ(out.val, double(c.loose)) << "== the other way round, " << c.name;
        EXPECT_EQ(JS_Global_abstractStrictEqualityComparison(&c.x, &c.y), c.strict) << "=== of " << c.name;
        EXPECT_EQ(JS_SameValue(&c.x, &c.y), c.same) << "SameValue of " << c.name;
    }
}

TEST_F(JsConversions, LessThan)
{
    // These holders keep the strings alive while the table below uses unowned copies of their
    // values.
    Held ab("ab"), abc("abc"), a("a"), b("b"), accent("\xC3\xA9"), z("z"), emoji("\xF0\x9F\x98\x80"),
        last("\xEF\xBF\xBF"), overlong("\xC1\x81"), capitalA("A"), ten("10"), nine("9");
    struct Case {
        const char* name;
        RValue x, y;
        char answer;   // 1, 0 or u
    };
    // Two texts are compared by code point, not by UTF-16 unit: U+1F600 begins with the unit
    // 0xD83D, so by units it would sort before U+FFFF. The overlong bytes C1 81 decode to 0x41 and
    // thus tie with 'A'. A text against a number is compared as numbers, so '10' < '9' holds
    // because '1' sorts before '9', yet '10' < 9 does not.
    const Case cases[] = {
        {"'ab' < 'abc'", ab.v, abc.v, '1'},
        {"'abc' < 'ab'", abc.v, ab.v, '0'},
        {"'ab' < 'ab'", ab.v, ab.v, '0'},
        {"'b' < 'a'", b.v, a.v, '0'},
        {"'a' < 'b'", a.v, b.v, '1'},
        {"'z' < U+00E9", z.v, accent.v, '1'},
        {"U+FFFF < U+1F600 by code point", last.v, emoji.v, '1'},
        {"U+1F600 < U+FFFF", emoji.v, last.v, '0'},
        {"overlong 'A' and 'A' are not less", overlong.v, capitalA.v, '0'},
        {"'10' < '9' as texts", ten.v, nine.v, '1'},
        {"'10' < 9 as numbers", ten.v, Real(9), '0'},
        {"1 < NaN", Real(1), Real(kNaN), 'u'},
        {"NaN < 1", Real(kNaN), Real(1), 'u'},
        {"undefined < 1: undefined is 0", Undefined(), Real(1), '1'},
        {"-0 < 0", Real(-0.0), Real(0), '0'},
        {"-Infinity < Infinity", Real(-kInf), Real(kInf), '1'},
        {"int32 < real", Int32(2), Real(2.5), '1'},
        {"int64 < real", Int64(int64_t(1) << 40), Real(1e12), '0'},
        {"false < true", Bool(false), Bool(true), '1'},
        {"null < 1", OfKind(VALUE_NULL), Real(1), '1'},
    };
    for (const Case& c : cases) {
        RValue out = Undefined();
        ASSERT_EQ(JS_Global_abstractRelationalComparison(&out, &c.x, &c.y, true), 0) << c.name;
        const char got = out.Kind() == VALUE_UNDEFINED ? 'u' : out.Kind() != VALUE_REAL ? '?' : out.val == 1.0 ? '1' : '0';
        EXPECT_EQ(got, c.answer) << c.name;
    }
}

// ---------------------------------------------------------------- objects

struct Call {
    std::string method;
    QFObjectBase* self;
    QFObjectBase* other;
};
// The log shared by the native methods below, in the order they ran. It holds bare object
// pointers, so its entries mean nothing once the objects of a test are freed.
std::vector<Call> g_calls;

void Record(const char* method, CInstance* self, CInstance* other)
{
    // Method calls hand over script objects through CInstance pointers, so they are cast back
    // here. The tests compare them as addresses and do not read through them.
    g_calls.push_back({method, reinterpret_cast<QFObjectBase*>(self), reinterpret_cast<QFObjectBase*>(other)});
}

void ValueOf42(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    Record("valueOf", self, other);
    SetReal(&result, 42);
}
void ValueOf1(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    Record("valueOf", self, other);
    SetReal(&result, 1);
}
void ToStringText(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    Record("toString", self, other);
    QFCreateString(&result, "text");
}
// Gives back an object, which is not a primitive, so the conversion has to reject the result and
// go on to the other method.
void ReturnsSelf(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    Record("self", self, other);
    result = ObjectValue(reinterpret_cast<QFObjectBase*>(self));
}
// Acts like a method that threw: it writes no result and leaves the global flag set. Whoever calls
// it has to clear the flag before the next conversion.
void Unwinds(RValue&, CInstance* self, CInstance* other, int, RValue*)
{
    Record("unwinds", self, other);
    g_fDoExceptionUnwind = true;
}
// What GetsFunction returns. The getters are plain function pointers and cannot capture anything,
// so the test passes the object through this global.
QFObjectBase* g_getterResult = nullptr;
void GetsFunction(RValue& result, CInstance*, CInstance*, int, RValue*) { result = ObjectValue(g_getterResult); }
// Creates a new string on each call, so the conversion that rejects it has something to release.
void GetsText(RValue& result, CInstance*, CInstance*, int, RValue*) { QFCreateString(&result, "not a function"); }

struct Method {
    const char* name;
    JSBuiltin fn;
};

// A struct with the object model's default hooks (without them nothing is found).
QFObjectBase* ModelStruct()
{
    QFObjectBase* obj = NewStruct();
    SetDefaultObjectHooks(obj);
    return obj;
}

QFObjectBase* StructWith(std::initializer_list<Method> methods)
{
    QFObjectBase* obj = ModelStruct();
    // Each property gets a function object of its own, even for the same native code, so binding
    // one to a self does not affect other structs.
    for (const Method& m : methods) obj->Add(m.name, JS_SetupFunction(m.fn, 0, false), int(PROPERTY_DEFAULT));
    return obj;
}

class JsObjectConversions : public JsConversions {
protected:
    void SetUp() override
    {
        JsConversions::SetUp();
        // The entries of an earlier test point to objects that its TearDown has freed.
        g_calls.clear();
    }
};

// Which method runs first for each hint, and what a struct that has both becomes.
TEST_F(JsObjectConversions, HintsChooseTheMethod)
{
    QFObjectBase* plain = StructWith({{"valueOf", ValueOf1}, {"toString", ToStringText}});
    QFObjectBase* date = StructWith({{"valueOf", ValueOf1}, {"toString", ToStringText}});
    // The class name alone sets the two structs apart, and it is what makes the default hint
    // prefer toString.
    date->m_class = "Date";
    struct Case {
        QFObjectBase* obj;
        int hint;
        bool text;   // toString's text, else valueOf's 1
    };
    // The number hint and 7 pick valueOf for both structs, and the string hint picks toString for
    // both. Just the default hint and the unknown 99 depend on the class: they give 1 for the
    // plain struct and "text" for the date.
    const Case cases[] = {
        {plain, JS_HINT_NUMBER, false}, {plain, JS_HINT_STRING, true}, {plain, 7, false},
        {plain, 10, false},             {plain, JS_HINT_DEFAULT, false}, {plain, 99, false},
        {date, JS_HINT_NUMBER, false},  {date, JS_HINT_STRING, true},  {date, 7, false},
        {date, JS_HINT_DEFAULT, true},  {date, 99, true},
    };
    for (const Case& c : cases) {
        Held out;
        ASSERT_EQ(F_JS_Object_DefaultValue(c.obj, &out.v, c.hint), 0) << c.hint;
        if (c.text)
            EXPECT_EQ(ConversionText(out.v), "text") << c.hint;
        else
            EXPECT_TRUE(out.v.Kind() == VALUE_REAL && out.v.val == 1.0) << c.hint;
    }
}

TEST_F(JsObjectConversions, MissingOrFailingMethods)
{
    QFObjectBase* textOnly = StructWith({{"toString", ToStringText}});
    QFObjectBase* numberOnly = StructWith({{"valueOf", ValueOf42}});
    QFObjectBase* neither = ModelStruct();
    // Both methods exist and run, but each returns the object itself, so neither yields a
    // primitive.
    QFObjectBase* selfish = StructWith({{"valueOf", ReturnsSelf}, {"toString", ReturnsSelf}});
    QFObjectBase* notFunctions = ModelStruct();
    // The names are found but hold a number and a text, which differs from not being found at all:
    // the value has to be checked for being callable before it is run.
    notFunctions->Add("valueOf", 3.0, int(PROPERTY_DEFAULT));
    notFunctions->Add("toString", "text", int(PROPERTY_DEFAULT));
    struct Case {
        const char* name;
        RValue value;
        double number;        // ToNumber; NaN: NaN
        int stringCode;       // of ToString
        const char* text;     // when that is 0
    };
    // The two conversions treat a gap differently. ToNumber does not fall back to toString, so
    // textOnly gives NaN, while ToString does fall back to valueOf, so numberOnly gives 42 and
    // then "42". With no primitive at all, ToNumber still returns 0 with NaN, but ToString returns
    // 1.
    const Case cases[] = {
        {"valueOf missing: NaN even with a toString", ObjectValue(textOnly), kNaN, 0, "text"},
        {"toString missing: valueOf's text", ObjectValue(numberOnly), 42, 0, "42"},
        {"neither", ObjectValue(neither), kNaN, 1, nullptr},
        {"both give objects", ObjectValue(selfish), kNaN, 1, nullptr},
        {"neither is a function", ObjectValue(notFunctions), kNaN, 1, nullptr},
        {"object value without an object", ObjectValue(nullptr), kNaN, 1, nullptr},
    };
    for (const Case& c : cases) {
        RValue n = Undefined();
        ASSERT_EQ(F_JS_ToNumber(n, c.value, false), 0) << c.name;
        EXPECT_TRUE(SameNumber(n.val, c.number)) << c.name << ": " << n.val;
        // Stays undefined when the conversion fails, which is why the text is compared only for
        // rows that expect one.
        Held text;
        EXPECT_EQ(F_JS_ToString(&text.v, &c.value), c.stringCode) << c.name;
        if (c.text != nullptr) {
            EXPECT_EQ(ConversionText(text.v), c.text) << c.name;
        }
    }
}

// A method runs with its bound self, or the object, as self, and the object as other.
TEST_F(JsObjectConversions, MethodsRunOnTheObject)
{
    QFObjectBase* obj = StructWith({{"valueOf", ValueOf42}});
    QFObjectBase* bound = StructWith({{"toString", ToStringText}});
    // Needs no hooks or methods, because it serves just as an address to recognise in the log.
    QFObjectBase* boundSelf = NewStruct();
    // The property holds the function as an object, and the cast reaches its m_boundThis. Setting
    // it changes the function already stored in the struct, so nothing has to be added again.
    CScriptRef* function = static_cast<CScriptRef*>(bound->FindValue("toString")->pObj);
    function->m_boundThis = ObjectValue(boundSelf);

    RValue n = Undefined();
    F_JS_ToNumber(n, ObjectValue(obj), false);
    Held text;
    const RValue boundValue = ObjectValue(bound);
    F_JS_ToString(&text.v, &boundValue);
    // One call per conversion: entry 0 comes from ToNumber on obj, entry 1 from ToString on bound.
    // The indexes below would be out of bounds without this check.
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].self, obj);
    EXPECT_EQ(g_calls[0].other, obj);
    EXPECT_EQ(g_calls[1].self, boundSelf);
    EXPECT_EQ(g_calls[1].other, bound);
}

// valueOf read through an accessor: its getter's function is called; a getter's text
// is no function (and is released).
TEST_F(JsObjectConversions, MethodsFromGetters)
{
    // Has to be set before the conversion, since the getter reads it when valueOf is looked up.
    g_getterResult = JS_SetupFunction(ValueOf42, 0, false);
    QFObjectBase* function = ModelStruct();
    function->Add("valueOf", JS_SetupProperty(GetsFunction, nullptr), int(PROPERTY_DEFAULT));
    QFObjectBase* text = ModelStruct();
    text->Add("valueOf", JS_SetupProperty(GetsText, nullptr), int(PROPERTY_DEFAULT));

    RValue n = Undefined();
    ASSERT_EQ(F_JS_ToNumber(n, ObjectValue(function), false), 0);
    EXPECT_EQ(n.val, 42.0);
    // n still holds 42 from the conversion before, so the NaN below must have been written by this
    // call.
    ASSERT_EQ(F_JS_ToNumber(n, ObjectValue(text), false), 0);
    EXPECT_TRUE(std::isnan(n.val));
    // TearDown frees the function, so the global must not keep pointing to it.
    g_getterResult = nullptr;
}

TEST_F(JsObjectConversions, ComparisonsConvertObjects)
{
    QFObjectBase* answer = StructWith({{"valueOf", ValueOf42}});
    QFObjectBase* one = StructWith({{"valueOf", ValueOf1}});
    Held text42("42");
    struct Case {
        const char* name;
        RValue x, y;
        int loose;
    };
    // An object is converted when it meets a text, a real or a bool. In the first row it becomes
    // 42, the text becomes 42, and the two are equal; true becomes 1 and equals the object whose
    // valueOf gives 1. Against an int32 or null there is no conversion, so the answer is 0 even
    // for the same number.
    const Case cases[] = {
        {"object == '42'", ObjectValue(answer), text42.v, 1},
        {"'42' == object", text42.v, ObjectValue(answer), 1},
        {"42 == object", Real(42), ObjectValue(answer), 1},
        {"object == 41", ObjectValue(answer), Real(41), 0},
        {"true == object of 1", Bool(true), ObjectValue(one), 1},
        {"object of 1 == true", ObjectValue(one), Bool(true), 1},
        {"int32 42 == object: not converted", Int32(42), ObjectValue(answer), 0},
        {"object == null", ObjectValue(answer), OfKind(VALUE_NULL), 0},
    };
    for (const Case& c : cases) {
        RValue out = Real(-1);
        ASSERT_EQ(JS_Global_abstractEqualityComparison(&out, &c.x, &c.y), 0) << c.name;
        EXPECT_EQ(out.val, double(c.loose)) << c.name;
    }
    // The strict comparisons never convert.
    const RValue answerValue = ObjectValue(answer);
    const RValue oneValue = ObjectValue(one);
    // The loose comparisons above have logged their calls, and the check below needs an empty log
    // to prove that no method ran.
    g_calls.clear();
    EXPECT_FALSE(JS_Global_abstractStrictEqualityComparison(&answerValue, &text42.v));
    EXPECT_FALSE(JS_SameValue(&answerValue, &text42.v));
    EXPECT_TRUE(g_calls.empty());

    RValue out = Undefined();
    // valueOf gives 1 on the left and 42 on the right, so the answer is 1 < 42.
    ASSERT_EQ(JS_Global_abstractRelationalComparison(&out, &oneValue, &answerValue, true), 0);
    EXPECT_EQ(out.val, 1.0);
}

TEST_F(JsObjectConversions, LeftFirstOrdersTheConversions)
{
    QFObjectBase* x = StructWith({{"valueOf", ValueOf1}});
    QFObjectBase* y = StructWith({{"valueOf", ValueOf42}});
    const RValue xValue = ObjectValue(x);
    const RValue yValue = ObjectValue(y);
    for (bool leftFirst : {true, false}) {
        g_calls.clear();
        RValue out = Undefined();
        ASSERT_EQ(JS_Global_abstractRelationalComparison(&out, &xValue, &yValue, leftFirst), 0);
        // The answer is 1 < 42 for either order, so the operands must not be swapped when the
        // right one is converted first.
        EXPECT_EQ(out.val, 1.0);
        ASSERT_EQ(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[0].self, leftFirst ? x : y);
        EXPECT_EQ(g_calls[1].self, leftFirst ? y : x);
    }
}

// A method that leaves a script exception unwinding makes every conversion return 2
// at once.
TEST_F(JsObjectConversions, UnwindingStopsConversions)
{
    QFObjectBase* obj = StructWith({{"valueOf", Unwinds}, {"toString", Unwinds}});
    const RValue value = ObjectValue(obj);
    const RValue one = Real(1);
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing: the object and
        // the real 1 come in as arguments.
        int (*run)(const RValue& value, const RValue& other);
    };
    // The == row puts the object on the right and the < row puts it on the left, so the code has
    // to come through from either operand.
    const Case cases[] = {
        {"ToPrimitive", [](const RValue& v, const RValue&) { Held out; return F_JS_ToPrimitive(&out.v, &v, JS_HINT_NUMBER); }},
        {"ToNumber", [](const RValue& v, const RValue&) { RValue out = Undefined(); return F_JS_ToNumber(out, v, false); }},
        {"ToString", [](const RValue& v, const RValue&) { Held out; return F_JS_ToString(&out.v, &v); }},
        {"ToInt32", [](const RValue& v, const RValue&) { RValue out = Undefined(); return F_JS_ToInt32(&out, &v); }},
        {"==", [](const RValue& v, const RValue& o) { RValue out = Undefined(); return JS_Global_abstractEqualityComparison(&out, &o, &v); }},
        {"<", [](const RValue& v, const RValue& o) { RValue out = Undefined(); return JS_Global_abstractRelationalComparison(&out, &v, &o, true); }},
    };
    for (const Case& c : cases) {
        g_calls.clear();
        EXPECT_EQ(c.run(value, one), 2) << c.name;
        // A single call shows that the second method is not tried once the first one unwinds,
        // although the struct has both.
        EXPECT_EQ(g_calls.size(), 1u) << c.name;
        // The flag would otherwise still be set when the next case starts.
        g_fDoExceptionUnwind = false;
    }
}

TEST_F(JsObjectConversions, ErrorTexts)
{
    QFObjectBase* arrayValued = ModelStruct();
    RValue array = OfKind(VALUE_ARRAY);
    arrayValued->Add("valueOf", array, int(PROPERTY_DEFAULT));
    ErrorCapture errors;
    struct Case {
        const char* name;
        // A std::function rather than a function pointer, since these lambdas capture the local
        // values.
        std::function<void()> run;
        const char* message;
    };
    const RValue vec3 = OfKind(VALUE_VEC3);
    const RValue iterator = OfKind(VALUE_ITERATOR);
    // The numbers in the messages are the kinds of the offending values: 2 for an array, 4 for a
    // vec3 and 14 for an iterator. In the second row both operands are unsupported, so a message
    // with 14 also shows that the left one was converted first.
    const Case cases[] = {
        {"ToPrimitive of a vec3", [&] { Held out; F_JS_ToPrimitive(&out.v, &vec3, JS_HINT_NUMBER); },
         "unhandled type for F_JS_ToPrimitive (4)"},
        {"< of an iterator", [&] { RValue out = Undefined(); JS_Global_abstractRelationalComparison(&out, &iterator, &vec3, true); },
         "unhandled type for F_JS_ToPrimitive (14)"},
        {"ToBoolean of an array", [&] { JS_ToBoolean(&array); }, "unhandled type (2) for JS_ToBoolean"},
        {"IsCallable of a vec3", [&] { JS_IsCallable(&vec3); }, "unhandled type for JS_IsCallable 4"},
        {"valueOf holding an array", [&] { RValue n = Undefined(); F_JS_ToNumber(n, ObjectValue(arrayValued), false); },
         "unhandled type for JS_IsCallable 2"},
    };
    for (const Case& c : cases) EXPECT_NE(errors.During(c.run).find(c.message), std::string::npos) << c.name;

    // When the report returns, the comparison gives up with 1, whichever side failed.
    for (bool left : {true, false}) {
        const RValue real = Real(1);
        int code = 0;
        EXPECT_TRUE(ErrorCapture::Suppressed([&] {
            RValue out = Undefined();
            // The vec3 is the operand converted first in both calls: on the left with leftFirst
            // true, and on the right with it false.
            code = left ? JS_Global_abstractRelationalComparison(&out, &vec3, &real, true)
                        : JS_Global_abstractRelationalComparison(&out, &real, &vec3, false);
        }));
        EXPECT_EQ(code, 1) << (left ? "left" : "right");
    }

    // A report raised by the second conversion leaves no reference of the first
    // operand's primitive behind.
    Held text("abc");
    // The text is converted first in both rounds, and its primitive is the same record with one
    // more reference. The vec3 then raises the error while that reference is still held.
    for (bool leftFirst : {true, false}) {
        const std::string report = errors.During([&] {
            RValue out = Undefined();
            if (leftFirst)
                JS_Global_abstractRelationalComparison(&out, &text.v, &vec3, true);
            else
                JS_Global_abstractRelationalComparison(&out, &vec3, &text.v, false);
        });
        EXPECT_NE(report.find("unhandled type for F_JS_ToPrimitive (4)"), std::string::npos) << leftFirst;
        // The one reference left is that of the local text, so the temporary was given up even
        // though an error cut the comparison short.
        EXPECT_EQ(text.v.pRefString->m_refCount, 1) << (leftFirst ? "text < vec3" : "vec3 < text, right first");
    }
}

// ---------------------------------------------------------------- text helpers

TEST(JsTextHelpers, CodepointIterator)
{
    struct Case {
        const char* text;
        std::vector<int> codepoints;
    };
    // Valid sequences of one to four bytes decode to their code points. A byte that cannot start a
    // sequence gives U+FFFD and decoding resumes at the next byte, so "\x80x" still yields the x.
    // A sequence cut off by the end gives a single U+FFFD, however many of its bytes are there.
    const Case cases[] = {
        {"", {}},
        {"aZ", {'a', 'Z'}},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80!", {0xE9, 0x20AC, 0x1F600, '!'}},
        {"\xF4\x8F\xBF\xBF", {0x10FFFF}},
        {"\x80x", {0xFFFD, 'x'}},             // a lone continuation byte
        {"\xFFx", {0xFFFD, 'x'}},             // no lead byte
        {"a\xE2\x82", {'a', 0xFFFD}},         // cut off by the end
        {"\xF0\x9F", {0xFFFD}},
    };
    for (const Case& c : cases) {
        CCodepointIterator_UTF8 it(c.text);
        // The second pass must read the same code points again, which checks that Reset goes back
        // to the beginning.
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<int> got;
            for (int cp; (cp = it.GetNext()) != 0;) got.push_back(cp);
            EXPECT_EQ(got, c.codepoints) << c.text;
            // The end has to be stable: asking again after the final 0 gives 0 once more and does
            // not read on past the text.
            EXPECT_EQ(it.GetNext(), 0);
            it.Reset();
        }
    }
}

TEST(JsTextHelpers, CodepointToUTF16)
{
    struct Case {
        int codepoint;
        int units;
        uint16_t high, low;
    };
    // Above 0xFFFF the code point is reduced by 0x10000 and split into two halves of ten bits. For
    // 0x1F600 that leaves 0xF600, whose upper half 0x3D gives 0xD83D and whose lower half 0x200
    // gives 0xDE00. The other rows are the limits of the one-unit and two-unit ranges.
    const Case cases[] = {
        {0x41, 1, 0x41, 0},          {0xFFFF, 1, 0xFFFF, 0},       {0x10000, 2, 0xD800, 0xDC00},
        {0x1F600, 2, 0xD83D, 0xDE00}, {0x10FFFF, 2, 0xDBFF, 0xDFFF},
    };
    for (const Case& c : cases) {
        // No row expects a 1, so a unit that was not written is noticed.
        uint16_t high = 1, low = 1;
        EXPECT_EQ(CodepointToUTF16(c.codepoint, &high, &low), c.units) << c.codepoint;
        EXPECT_EQ(high, c.high) << c.codepoint;
        // With one unit the second output is not part of the result, so nothing is expected of it.
        if (c.units == 2) {
            EXPECT_EQ(low, c.low) << c.codepoint;
        }
    }
}

TEST(JsTextHelpers, RadixDigits)
{
    struct Case {
        int c;
        int radix;
        int digit;
    };
    // The punctuation marks are the direct neighbours of the ranges 0-9, A-Z and a-z, where a
    // comparison that is off by one would let them in. Letters count in either case, and z is 35
    // even in radix 40, since there are no digits beyond it. Radix 1 has the single digit 0, and
    // radix 0 has none for '5'.
    const Case cases[] = {
        {'0', 1, 0},  {'1', 1, -1}, {'7', 8, 7},   {'8', 8, -1},  {'9', 10, 9},  {'a', 10, -1},
        {'f', 16, 15}, {'F', 16, 15}, {'g', 16, -1}, {'z', 36, 35}, {'Z', 36, 35}, {'z', 40, 35},
        {'/', 36, -1}, {':', 36, -1}, {'@', 36, -1}, {'[', 36, -1}, {'`', 36, -1}, {'{', 36, -1},
        {0xE9, 36, -1}, {'5', 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getRadixChar(c.c, c.radix), c.digit) << char(c.c) << " in radix " << c.radix;
        // The two functions must agree: a character is valid exactly when it has a digit value,
        // and -1 stands for none.
        EXPECT_EQ(isValidRadixChar(c.c, c.radix), c.digit >= 0) << char(c.c) << " in radix " << c.radix;
    }
}

}  // namespace
