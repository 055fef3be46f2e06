// Value conversion: number parsing with separators and strict mode (against
// the C library on a generated corpus), the text form, conversions between
// kinds, hashes, and the argument getters' results and error texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/checksums.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/text_nursery.h"
#include "script/builtin_args.h"
#include "script/code_function.h"
#include "support/output_capture.h"
#include "support/gc_support.h"
#include "support/value_support.h"

namespace {

RValue StringRValue(const char* text)
{
    // Made undefined first, so that QFCreateString does not start from uninitialised fields. The
    // caller owns the string and must release it with FREE_RValue.
    RValue v;
    SetUndefined(&v);
    QFCreateString(&v, text);
    return v;
}

// Starts STRING_RValue with no buffer, so it allocates one and leaves the cursor at the end of the
// text. The length is cursor - buffer, and the buffer has to be given back to MemoryManager.
std::string Text(const RValue& value)
{
    char* buffer = nullptr;
    char* cursor = nullptr;
    int capacity = 0;
    STRING_RValue(&cursor, &buffer, &capacity, &value);
    std::string out = buffer != nullptr ? std::string(buffer, size_t(cursor - buffer)) : std::string();
    MemoryManager::Free(buffer);
    return out;
}

// ---------------------------------------------------------------- parsing

class Parsing : public ::testing::Test {
protected:
    void SetUp() override { g_strictStringNumberConversion = true; }
    // The strict flag is global and the lax test turns it off, so it is put back for whatever runs
    // next.
    void TearDown() override { g_strictStringNumberConversion = true; }
};

TEST_F(Parsing, SeparatorsAndPrefixes)
{
    // A value is expected even where parsing fails, because the parsers still store what they read
    // before stopping: "12abc" is refused but leaves 12. Separated groups shift the value and add
    // to it, so "-1_5" is -1 * 10 + 5 = -5. The 32-bit parser keeps the low bits: 4294967297 is
    // 2^32 + 1 and gives 1 with success.
    struct Case {
        const char* text;
        bool ok32;
        int32_t v32;
        bool ok64;
        int64_t v64;
        bool okDouble;
        double vDouble;
    } cases[] = {
        {"1_000_000", true, 1000000, true, 1000000, false, 1},   // strtod stops at "_"
        {"0xFF_FF", true, 65535, true, 65535, true, 65535},
        {"0xff_ff", false, 255, false, 255, false, 255},         // a group needs a capital digit
        {"0b1010_1010", true, 170, true, 170, true, 170},
        {"12_", true, 12, true, 12, false, 12},
        {"12abc", false, 12, false, 12, false, 12},
        {"ref 12", false, 0, false, 0, true, 12},
        {"0x", false, 0, false, 0, false, 0},
        {"", false, 0, false, 0, false, 0},
        {" 42", true, 42, true, 42, true, 42},
        {"-1_5", true, -5, true, -5, false, -1},                 // the group is added, sign or not
        {"0X10", false, 0, false, 0, true, 16},                  // only lower-case prefixes; strtod reads this one
        {"4294967297", true, 1, true, 4294967297LL, true, 4294967297.0},
        {"_5", true, 5, true, 5, false, 0},                      // separators before any digit
        {"0x_FF", true, 255, true, 255, true, 255},
        {"_", true, 0, true, 0, false, 0},                       // a run to the end counts as read
    };
    for (const Case& c : cases) {
        // A start value that no case expects shows that the output is written on failure too.
        int32_t v32 = -99;
        int64_t v64 = -99;
        double d = -99;
        EXPECT_EQ(tryParseInt32(c.text, &v32), c.ok32) << c.text;
        EXPECT_EQ(v32, c.v32) << c.text;
        EXPECT_EQ(tryParseInt64(c.text, &v64), c.ok64) << c.text;
        EXPECT_EQ(v64, c.v64) << c.text;
        EXPECT_EQ(tryParseDouble(c.text, &d), c.okDouble) << c.text;
        EXPECT_EQ(d, c.vDouble) << c.text;
    }
}

TEST_F(Parsing, LaxModeAcceptsTrailingTextExceptForInt32)
{
    g_strictStringNumberConversion = false;
    int32_t v32;
    int64_t v64;
    double d;
    // The 32-bit parser refuses trailing text whatever the mode, unlike the other two.
    EXPECT_FALSE(tryParseInt32("12abc", &v32));
    EXPECT_TRUE(tryParseInt64("12abc", &v64));
    EXPECT_EQ(v64, 12);
    EXPECT_TRUE(tryParseDouble("1.5e3x", &d));
    EXPECT_EQ(d, 1500.0);
    // Lax mode forgives what follows a number, not the absence of one.
    EXPECT_FALSE(tryParseDouble("x", &d));
}

// A base the C library does not know reads nothing: the end is the text's start,
// never left unset for the separator loop to follow.
TEST_F(Parsing, UnknownBasesReadNothing)
{
    const char* text = "12_34";
    // The C library accepts base 0 and bases 2 to 36; these lie on both sides of that.
    for (int base : {-1, 1, 37, 100}) {
        char* end = nullptr;
        EXPECT_EQ(underbar_strtol(text, &end, base), 0) << base;
        EXPECT_EQ(end, text) << base;
        // Reset, so that the 64-bit version must set the end itself and cannot pass on the value
        // the 32-bit one left.
        end = nullptr;
        EXPECT_EQ(underbar_strtoll(text, &end, base), 0) << base;
        EXPECT_EQ(end, text) << base;
    }
    const char* run = "__12";
    for (int base : {37, 100}) {
        char* end = nullptr;
        EXPECT_EQ(underbar_strtol(run, &end, base), 0) << base;
        // Leading separators are consumed before the base matters, so the end moves past the two
        // underscores and stops at the first digit.
        EXPECT_EQ(end, run + 2) << "a run of separators is skipped in base " << base;
        end = nullptr;
        EXPECT_EQ(underbar_strtoll(run, &end, base), 0) << base;
        EXPECT_EQ(end, run + 2) << base;
    }
    char* end = nullptr;
    // "12" in base 36 is 38. The group "34" shifts that by two digits and adds 112: 38 * 1296 +
    // 112 = 49360.
    EXPECT_EQ(underbar_strtol(text, &end, 36), (1 * 36 + 2) * 36 * 36 + 3 * 36 + 4) << "the largest base still reads";
    EXPECT_EQ(end, text + 5);
}

TEST_F(Parsing, Bools)
{
    // The words match in any case of letters. A number is true only above 0.5, so 0.5 itself is
    // false.
    struct Case {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {{"TRUE", true, true}, {"False", true, false}, {"0.6", true, true}, {"0.5", true, false}, {"yes", false, false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected value. For "yes" that shows a refused text still
        // writes false.
        bool b = !c.value;
        EXPECT_EQ(tryParseBool(c.text, &b), c.ok) << c.text;
        EXPECT_EQ(b, c.value) << c.text;
    }
}

// Decimal texts without separators read exactly as the C library reads them.
TEST_F(Parsing, AgreesWithTheCLibraryOnGeneratedNumbers)
{
    // A fixed seed, and an engine whose sequence the C++ standard defines, so a failing text can
    // be produced again.
    std::mt19937_64 rng(99);
    // ("%a" is left out: its "0x" makes the text a prefixed integer.)
    const char* forms[] = {"%.17g", "%.3f", "%g", "%.0f", "%e", "%.25g"};
    for (int n = 0; n < 3000; ++n) {
        char text[128];
        double source;
        uint64_t bits = rng();
        // Random bits read as a double cover subnormals, huge values, infinities and NaN, which an
        // even spread over a range would hardly hit.
        std::memcpy(&source, &bits, sizeof source);
        // Every third round takes a 53-bit integer scaled by a power of two from 2^-20 to 2^19
        // instead, for numbers of ordinary size with many digits.
        if (n % 3 == 0) source = std::ldexp(double(int64_t(rng()) >> 11), int(rng() % 40) - 20);
        // A huge value in a fixed-point form can be cut off at the buffer's end. That does no
        // harm, since both parsers are then given the same text.
        std::snprintf(text, sizeof text, forms[n % 6], source);
        double ours = 0;
        char* end;
        double theirs = std::strtod(text, &end);
        bool ok = tryParseDouble(text, &ours);
        // Strict mode must accept exactly those texts that strtod reads to the end.
        EXPECT_EQ(ok, *end == '\0' && end != text) << text;
        if (std::isnan(theirs)) EXPECT_TRUE(std::isnan(ours)) << text;
        else EXPECT_EQ(ours, theirs) << text;

        std::snprintf(text, sizeof text, "%lld", static_cast<long long>(int64_t(rng())));
        int64_t i64 = 0;
        EXPECT_TRUE(tryParseInt64(text, &i64)) << text;
        EXPECT_EQ(i64, std::strtoll(text, nullptr, 10)) << text;
        int32_t i32 = 0;
        EXPECT_TRUE(tryParseInt32(text, &i32)) << text;
        // The cast keeps the low 32 bits of the strtol result, so numbers too wide for int32_t are
        // expected to wrap and still report success.
        EXPECT_EQ(i32, int32_t(std::strtol(text, nullptr, 10))) << text;
    }
}

// ---------------------------------------------------------------- text form

TEST(ValueText, RealsAndSimpleKinds)
{
    RValue nullPtr;
    nullPtr.ptr = nullptr;
    nullPtr.flags = 0;
    nullPtr.kind = VALUE_PTR;
    RValue undefined;
    SetUndefined(&undefined);
    // A real equal to a signed 64-bit integer prints without decimals, any other with two. So 2.0
    // gives "2", -0.0 equals 0 and gives "0", and -1e-300 is not an integer and gives "-0.00".
    struct Case {
        RValue value;
        const char* text;
    } cases[] = {
        {Real(1.5), "1.50"},
        {Real(2.0), "2"},
        {Real(-0.0), "0"},
        {Real(-2.25), "-2.25"},
        {Real(1e-300), "0.00"},
        {Real(-1e-300), "-0.00"},
        {Real(std::numeric_limits<double>::quiet_NaN()), "NaN"},
        {Real(std::numeric_limits<double>::infinity()), "inf"},
        {Real(-std::numeric_limits<double>::infinity()), "-inf"},
        {Real(1e15), "1000000000000000"},
        // 2^63 lies past every signed 64-bit integer; -2^63 is one of them.
        {Real(9223372036854775808.0), "9223372036854775808.00"},
        {Real(-9223372036854775808.0), "-9223372036854775808"},
        {Bool(true), "1"},
        {Bool(false), "0"},
        {Int32(-7), "-7"},
        {Int64(int64_t(1) << 40), "1099511627776"},
        {undefined, "undefined"},
        {nullPtr, "null"},
        {MakeRef(0x2000002, 3), "ref ds_map 3"},
        {MakeRef(0x1000001, 4), "ref sprite 4"},   // no sprite has a name yet
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.value), c.text);

    // A huge real has no 64-bit integer equal to it: it prints in full.
    char expect[400];
    // 301 digits plus ".00" come to 304 characters, which fits in 400. It also makes STRING_RValue
    // produce a long text from a null start.
    std::snprintf(expect, sizeof expect, "%.2f", 1e300);
    EXPECT_EQ(Text(Real(1e300)), expect);
}

TEST(ValueText, ArraysQuoteTheirStringsAndStopAtThemselves)
{
    RValue a;
    SetUndefined(&a);
    RValue one = Real(1), s = StringRValue("a");
    SET_RValue(&a, &one, nullptr, 0);
    SET_RValue(&a, &s, nullptr, 1);
    // Strings are quoted inside an array but not on their own, as the next line shows.
    EXPECT_EQ(Text(a), "[ 1,\"a\" ]");
    EXPECT_EQ(Text(s), "a");

    RValue empty;
    SetUndefined(&empty);
    // Built by hand, because writing an element to get an array would leave it with one item.
    empty.kind = VALUE_ARRAY;
    empty.pArray = ARRAY_RefAlloc();
    EXPECT_EQ(Text(empty), "[  ]");

    FREE_RValue(&a);
    FREE_RValue(&s);
    FREE_RValue(&empty);
    FreeEveryObject();
}

TEST(ValueText, ArrayThatContainsItselfWarnsInside)
{
    RValue self;
    SetUndefined(&self);
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    self.kind = VALUE_ARRAY;
    self.pArray = array;
    RValue element = self;   // element 0 is the array itself
    SET_RValue_Array(&self, &element, nullptr, 0);
    // Printing descends into elements, so an array inside itself would go on without end. The
    // inner occurrence is replaced by the quoted warning.
    EXPECT_EQ(Text(self), "[ \"Warning: recursive array found\" ]");
    FREE_RValue(&self);
    FreeEveryObject();
}

// ---------------------------------------------------------------- conversions

TEST(Conversions, IntegerFromRealSaturatesButTheGetterKeepsLowBits)
{
    RValue big = Real(3.0e9);
    EXPECT_EQ(INT32_RValue(&big), INT32_MAX);
    // The getter goes through 64 bits and keeps the low 32: 3000000000 - 4294967296 = -1294967296,
    // where INT32_RValue stops at INT32_MAX.
    EXPECT_EQ(QFGetInt32(&big, 0), int32_t(int64_t(3000000000LL) - (int64_t(1) << 32)));
    RValue nan = Real(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(INT64_RValue(&nan), 0);
    RValue inf = Real(std::numeric_limits<double>::infinity());
    EXPECT_EQ(INT64_RValue(&inf), INT64_MAX);
    RValue negInf = Real(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(INT64_RValue(&negInf), INT64_MIN);
    RValue minusOne = Real(-1.5);
    // The unsigned getter truncates -1.5 to -1 and wraps it to 0xFFFFFFFF.
    EXPECT_EQ(QFGetUint32(&minusOne, 0), uint32_t(-1));
    RValue huge = Real(1e12);
    // Above the range it clamps instead: the low 32 bits of 1e12 would be 3567587328.
    EXPECT_EQ(QFGetUint32(&huge, 0), UINT32_MAX);
}

// The built-ins' inline readers take reals on a path of their own: every value must
// read as the getters read it, at the edges of the ranges too.
TEST(Conversions, InlineArgumentReadersAgreeWithTheGetters)
{
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Values on both sides of the 32-bit and 64-bit limits, plus fractions, infinities, NaN and a
    // subnormal. 9223372036854775807.0 has no exact double and rounds up to 2^63.
    const double reals[] = {0.0, -0.0, 1.5, -1.5, 255.999, 16777215.0, 2147483647.9, 2147483648.0, -2147483649.0,
                            3.0e9, -3.0e9, 4294967296.5, 9.2e18, 9223372036854775807.0, 9223372036854775808.0,
                            -9223372036854775808.0, -1e19, 1e300, inf, -inf, nan, 1e-310};
    std::vector<RValue> values;
    for (double d : reals) values.push_back(Real(d));
    // Other kinds than real, which do not take the readers' path for reals and must agree as well.
    values.push_back(Int32(-7));
    values.push_back(Int64(int64_t(1) << 40));
    values.push_back(Bool(true));
    for (RValue& v : values) {
        SCOPED_TRACE(v.kind == VALUE_REAL ? std::to_string(v.val) : "kind " + std::to_string(v.kind));
        EXPECT_EQ(ArgInt32(&v, 0), QFGetInt32(&v, 0));
        const float f = ArgFloat(&v, 0), g = QFGetFloat(&v, 0);
        // NaN is unequal to itself, so two NaN results are accepted explicitly.
        EXPECT_TRUE(f == g || (std::isnan(f) && std::isnan(g)));
        const double r = ArgReal(&v, 0), q = QFGetReal(&v, 0);
        EXPECT_TRUE(r == q || (std::isnan(r) && std::isnan(q)));
    }
}

TEST(Conversions, InstancesCountAsTheirId)
{
    CInstance* inst = new CInstance(0.0f, 0.0f, 0, -1, false);
    inst->i_id = 100007;
    RValue v;
    v.pObj = inst;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    EXPECT_EQ(REAL_RValue(&v), 100007.0);
    EXPECT_EQ(INT32_RValue(&v), 100007);
    EXPECT_EQ(QFGetInt32(&v, 0), 100007);
    // 100007 is below 2^24, so a float holds the id exactly and the comparison can be strict.
    EXPECT_EQ(QFGetFloat(&v, 0), 100007.0f);
    FreeEveryObject();
}

TEST(Conversions, ErrorTexts)
{
    ErrorCapture errors;
    RValue unset;
    unset.v64 = 0;
    unset.flags = 0;
    unset.kind = VALUE_UNSET;
    RValue undefined;
    SetUndefined(&undefined);
    RValue bad = StringRValue("x5");
    RValue array;
    SetUndefined(&array);
    RValue one = Real(1);
    SET_RValue(&array, &one, nullptr, 0);

    // The function pointer takes lambdas without captures, so the value travels in the row. No
    // built-in is running here, hence "Unknown Function" in the getters' messages. Some of these
    // count arguments from 1 and others print the index from 0, so both numbers below mean the
    // first argument.
    struct Case {
        const char* name;
        void (*run)(RValue*);
        RValue* value;
        const char* message;
    } cases[] = {
        {"real unset", [](RValue* v) { REAL_RValue(v); }, &unset, "REAL argument is unset"},
        {"real undefined", [](RValue* v) { REAL_RValue(v); }, &undefined, "REAL argument incorrect type undefined"},
        {"real text", [](RValue* v) { REAL_RValue(v); }, &bad, "unable to convert string \"x5\" to number"},
        {"i32 undefined", [](RValue* v) { INT32_RValue(v); }, &undefined, "I32 argument is undefined"},
        {"i32 array", [](RValue* v) { INT32_RValue(v); }, &array, "I32 argument is array"},
        {"i64 array", [](RValue* v) { INT64_RValue(v); }, &array, "INT64 argument is array"},
        {"bool text", [](RValue* v) { BOOL_RValue(v); }, &bad, "unable to convert string \"x5\" to bool"},
        {"ptr undefined", [](RValue* v) { PTR_RValue(v); }, &undefined, "PTR argument is undefined"},
        {"hash unset", [](RValue* v) { HASH_RValue(v); }, &unset, "HASH argument is unset"},
        {"string unset", [](RValue* v) { STRING_RValue(nullptr, nullptr, nullptr, v); }, &unset, "STRING argument is unset"},
        {"get real", [](RValue* v) { QFGetReal(v, 0); }, &bad, "Unknown Function argument 1 incorrect type (string) expecting a Number (QFGR)"},
        {"get bool", [](RValue* v) { QFGetBool(v, 0); }, &bad, "Unknown Function argument 1 incorrect type (string) expecting a Boolean (QFGB)"},
        {"get array", [](RValue* v) { QFGetArray(v, 0, false); }, &bad, "Unknown Function :: argument 0 is not an array"},
        {"get method", [](RValue* v) { QFGetMethod(v, 0, nullptr, nullptr); }, &bad, "Unknown Function :: argument 0 is neither a method or a function"},
        {"get struct", [](RValue* v) { QFGetStruct(v, 0); }, &bad, "Unknown Function argument 1 incorrect type (string) needs to be a struct"},
    };
    for (const Case& c : cases)
        EXPECT_NE(errors.During([&] { c.run(c.value); }).find(c.message), std::string::npos) << c.name;

    // Messages start with the running built-in's name.
    RFunction running{"array_length", nullptr, 1};
    g_pFunction = &running;
    EXPECT_NE(errors.During([&] { QFGetPtr(&one, 0); }).find("array_length argument 1 incorrect type (number) expecting a Pointer"),
              std::string::npos);
    // Cleared while running is still in scope; otherwise the global would be left pointing at a
    // dead local.
    g_pFunction = nullptr;

    // A write to an immutable array is reported and still stored.
    array.pArray->m_flags |= RefDynamicArrayOfRValue::ARRAY_FLAG_IMMUTABLE;
    RValue two = Real(2);
    EXPECT_NE(errors.During([&] { SET_RValue(&array, &two, nullptr, 0); }).find("Unable to write to immutable array"),
              std::string::npos);
    // Suppressed says whether an error was raised and lets the call run to its end, so the stored
    // value can be checked next.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { SET_RValue(&array, &two, nullptr, 0); }));
    EXPECT_EQ(array.pArray->m_Array[0].val, 2.0);
    // The last argument demands an array that can be written to, which the flag set above rules
    // out.
    EXPECT_NE(errors.During([&] { QFGetArray(&array, 0, true); }).find(":: argument 0 cannot be an immutable array"),
              std::string::npos);

    FREE_RValue(&bad);
    FREE_RValue(&array);
    FreeEveryObject();
}

TEST(Conversions, NumericStringArguments)
{
    ErrorCapture errors;
    struct Case {
        const char* text;
        double real;
        bool accepted;
    } cases[] = {{"5", 5, true}, {"0x10", 16, true}, {"1e3", 1000, true}, {"x5", 0, false}, {"-5", 0, false}, {" 5", 0, false}};
    // The getter takes decimal, hexadecimal and exponent forms but is stricter than the parsers:
    // tryParseInt32 reads " 42", while " 5" is refused here.
    for (const Case& c : cases) {
        RValue v = StringRValue(c.text);
        EXPECT_EQ(errors.During([&] { QFGetReal(&v, 0); }).empty(), c.accepted) << c.text;
        // Starts at -1, so a 0 for a refused text must come from the getter, which reports the
        // error and still returns.
        double real = -1;
        EXPECT_EQ(ErrorCapture::Suppressed([&] { real = QFGetReal(&v, 0); }), !c.accepted) << c.text;
        EXPECT_EQ(real, c.real) << c.text;
        FREE_RValue(&v);
    }
    RValue minus = StringRValue("-5");
    EXPECT_EQ(QFGetFloat(&minus, 0), -5.0f);   // only the float getter takes a leading minus
    EXPECT_TRUE(errors.Take().empty());
    FREE_RValue(&minus);
    RValue wide = StringRValue("0x100000000");
    // 0x100000000 needs 33 bits; passing through a 32-bit integer would give 0.
    EXPECT_EQ(QFGetInt64(&wide, 0), int64_t(1) << 32);
    FREE_RValue(&wide);
    FreeEveryObject();                            // the structs of raised reports
}

TEST(Conversions, GetStringConvertsIntoTheNursery)
{
    RValue args[3] = {Real(2.5), Int32(12), StringRValue("plain")};
    const char* a = QFGetString(args, 0);
    const char* b = QFGetString(args, 1);
    // Both texts are compared after both calls, so the second conversion must not have overwritten
    // the first.
    EXPECT_STREQ(a, "2.50");
    EXPECT_STREQ(b, "12");
    // An argument that is already a string is returned as its own stored text, with no copy. The
    // pointer is good only while the value holds the string.
    EXPECT_EQ(QFGetString(args, 2), args[2].pRefString->m_thing);
    FREE_RValue(&args[2]);
    // Last, because a and b point into the nursery and must not be read after the reset.
    NurseryReset();
}

TEST(Conversions, RefGetterChecksTypeAndRange)
{
    ErrorCapture errors;
    const int32_t sprite = Name2Ref("sprite");
    RValue args[3] = {MakeRef(sprite, 2), MakeRef(Name2Ref("sound"), 2), Real(7)};
    // The bound 5 applies to sprites, and reference 2 lies within it, so the bare index comes back
    // without an error.
    EXPECT_EQ(QFGetRef(args, 0, sprite, 5, nullptr, false, false), 2);
    EXPECT_TRUE(errors.Take().empty());
    EXPECT_NE(errors.During([&] { QFGetRef(args, 1, sprite, 5, nullptr, false, false); })
                  .find("argument 2 incorrect type (sound) expecting a sprite"),
              std::string::npos);
    // A reference of another type gives -1 besides the error.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_EQ(QFGetRef(args, 1, sprite, 5, nullptr, false, false), -1); }));
    // With both trailing flags set the same mismatch gives -1 silently.
    EXPECT_EQ(QFGetRef(args, 1, sprite, 5, nullptr, true, true), -1);
    EXPECT_TRUE(errors.Take().empty());
    EXPECT_NE(errors.During([&] { QFGetRef(args, 2, sprite, 5, nullptr, false, false); })
                  .find("argument 3 invalid reference to (sprite) - requested 7 max is 5"),
              std::string::npos);
    // A plain number is taken as an index. Out of range it is reported, yet 7 is still returned,
    // so the result alone does not tell a caller that the check failed.
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { EXPECT_EQ(QFGetRef(args, 2, sprite, 5, nullptr, false, false), 7); }));
    FreeEveryObject();                            // the structs of raised reports
}

TEST(Conversions, RefNamesRoundTrip)
{
    for (const char* name : {"instance", "ds_priority", "object", "tileset", "flexpanel", "particle_type"})
        EXPECT_STREQ(RefName(Name2Ref(name)), name);
    // Names are case sensitive, and an unknown one gives -1.
    EXPECT_EQ(Name2Ref("Sprite"), -1);
    EXPECT_STREQ(RefName(0x1234), "unknown");
}

TEST(Hashes, ArrayHashStaysWhenTheArrayGrows)
{
    RValue a;
    SetUndefined(&a);
    RValue one = Real(1);
    SET_RValue(&a, &one, nullptr, 0);
    int32_t before = HASH_RValue(&a);
    // Changes the length and forces the items into larger storage, so the hash may depend on
    // neither. An array used as a key could not be found again if its hash moved with it.
    SET_RValue(&a, &one, nullptr, 5000);
    EXPECT_EQ(HASH_RValue(&a), before);

    RValue s = StringRValue("abc");
    EXPECT_EQ(uint32_t(HASH_RValue(&s)), CalcCRC_string("abc"));
    RValue undefined;
    SetUndefined(&undefined);
    EXPECT_EQ(HASH_RValue(&undefined), 1);
    RValue r = Real(-7.9);
    // Truncated toward zero; rounding down would give -8.
    EXPECT_EQ(HASH_RValue(&r), -7);
    RValue i = Int32(-2);
    EXPECT_EQ(HASH_RValue64(&i), -2);
    FREE_RValue(&a);
    FREE_RValue(&s);
    FreeEveryObject();
}

}
