// The maths, vector and angle built-ins: results against Python's math and numpy
// float32 (tests/data/make_maths_builtin_vectors.py), the edge cases of rounding,
// roots, inverse trigonometry and choosing, lerp as one fused multiply-add, the
// epsilon, and the reports of bad and missing arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "builtin_call.h"
#include "builtins/maths.h"
#include "core/qf_value.h"
#include "support/suite_paths.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// std::nan is an ordinary library call, so this constant is const where kInf can be constexpr. A
// NaN equals nothing, itself included, so results are tested with std::isnan and not with ==.
const double kNaN = std::nan("");

using MathsBuiltins = BuiltinTest;

// Distance in float units in the last place.
int64_t FloatUlps(float a, float b)
{
    // Turns a float's bits into an integer that rises with the float, so neighbouring floats have
    // neighbouring keys even across zero. Negative floats have the sign bit set and count
    // backwards as integers, hence the mirroring: -0 has the bits of INT32_MIN and gets key 0, the
    // same as +0, and the smallest negative float gets -1.
    auto key = [](float f) {
        int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? int64_t(INT32_MIN) - i : int64_t(i);
    };
    // The keys are 64 bits wide because two floats of opposite sign can lie further apart than an
    // int32 holds.
    return std::llabs(key(a) - key(b));
}

// Each data line is a built-in's name, its arguments, an equals sign and the expected result,
// parted by spaces. Blank lines and those starting with # are skipped.
TEST_F(MathsBuiltins, ResultsMatchPythonMathAndNumpyFloat32)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/maths_builtin_vectors.txt");
    ASSERT_TRUE(in.good());
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name, word;
        fields >> name;
        std::vector<double> args;
        while (fields >> word && word != "=") args.push_back(std::strtod(word.c_str(), nullptr));
        fields >> word;
        // strtod also reads words such as inf, nan and hexadecimal floats, which stream extraction
        // into a double commonly refuses.
        const double expected = std::strtod(word.c_str(), nullptr);
        std::vector<QFRValue> values;
        for (double a : args) values.push_back(R(a));
        const QFRValue got = Call(name.c_str(), values);
        ASSERT_EQ(got.Kind(), VALUE_REAL) << line;
        if (name == "point_direction" || name == "lengthdir_x" || name == "lengthdir_y") {
            // The float library's last digit may differ from numpy's.
            EXPECT_LE(FloatUlps(float(got.val), float(expected)), 2) << line << " got " << got.val;
            // The entry that compiled code calls takes and returns floats. Widened to double, its
            // answer must equal the built-in's exactly, with no allowance of two units, since both
            // run in the same process on the same arguments.
            const float direct = name == "point_direction"
                                     ? QFTWS_point_direction(float(args[0]), float(args[1]), float(args[2]), float(args[3]))
                                 : name == "lengthdir_x" ? QFTWS_lengthdir_x(float(args[0]), float(args[1]))
                                                         : QFTWS_lengthdir_y(float(args[0]), float(args[1]));
            EXPECT_EQ(double(direct), got.val) << line;
        } else {
            // Bits are compared because == would take -0 for 0 and would fail a NaN against an
            // equal NaN.
            EXPECT_EQ(BitsOf(got.val), BitsOf(expected)) << line << " got " << got.val;
        }
        ++cases;
    }
    // A data file that is empty or cut short would otherwise pass without checking anything.
    EXPECT_GT(cases, 100);
}

TEST_F(MathsBuiltins, EdgeCasesOfOneArgument)
{
    struct Case {
        const char* name;
        double x;
        double expected;
    };
    // Halves round to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. A finite 1e19 is beyond
    // int64 and stops at 2^63, while the infinities come through unchanged. Inputs that stray out
    // of a function's domain by only 0.000001 are taken as its limit: sqrt gives 0, and arcsin of
    // 1.000001 gives a quarter turn. sign of NaN is -1.
    const Case cases[] = {
        {"round", 2.5, 2},       {"round", 3.5, 4},         {"round", -0.5, 0},          {"round", 1e19, 9223372036854775808.0},
        {"round", kInf, kInf},   {"round", -kInf, -kInf},   {"sign", kNaN, -1},          {"sign", -0.0, 0},
        {"sign", 3, 1},          {"frac", -1.25, -0.25},    {"abs", -0.0, 0},            {"sqrt", -0.000001, 0},
        {"log2", 8, 3},          {"sqr", -3, 9},            {"degtorad", 180, M_PI},     {"radtodeg", M_PI, 180},
        {"dsin", 90, 1},         {"darctan", 1, 45},        {"arcsin", 1.000001, M_PI / 2}, {"darccos", -1.000001, 180},
        {"ln", 0, -kInf},        {"floor", -0.5, -1},       {"ceil", -0.5, -0.0},
    };
    for (const Case& c : cases) {
        const QFRValue got = Call(c.name, {R(c.x)});
        ASSERT_EQ(got.Kind(), VALUE_REAL) << c.name;
        // This == holds between 0 and -0, so a zero's sign needs the separate signbit check
        // further down.
        EXPECT_EQ(got.val, c.expected) << c.name << "(" << c.x << ")";
    }
    // round of -0.4 is +0, not -0: it passes through an integer.
    EXPECT_FALSE(std::signbit(Call("round", {R(-0.4)}).val));
    EXPECT_TRUE(std::isnan(Call("round", {R(kNaN)}).val));
}

// round's reals below 2^52 in size are rounded inline, the rest the whole way: either
// side of that line, at halves and just short of them, it gives what the C library's
// nearbyint gives, through a 64-bit integer (so never -0).
TEST_F(MathsBuiltins, RoundGivesTheLibrarysRoundingEitherSideOfTwoToThe52)
{
    // From 2^52 up to 2^53 doubles are exactly 1 apart, so nothing is left to round. Just below it
    // they are 0.5 apart, which makes 2^52 - 0.5 the last half there is: it ties between an odd
    // and an even integer and goes up to 2^52, while 2^52 - 1.5 goes down to 2^52 - 2. The case
    // 0.49999999999999994 is the double just under 0.5; adding 0.5 and taking the floor would
    // wrongly make it 1.
    const double twoTo52 = 4503599627370496.0;
    const double cases[] = {0.5,
                            1.5,
                            -2.5,
                            0.49999999999999994,
                            -0.49999999999999994,
                            1e-300,
                            -1e-300,
                            twoTo52 / 2 + 0.5,
                            twoTo52 - 0.5,
                            twoTo52 - 1.5,
                            -(twoTo52 - 0.5),
                            twoTo52,
                            twoTo52 + 1,
                            -(twoTo52 + 2),
                            123456.5,
                            -123457.5};
    for (const double x : cases) {
        // nearbyint follows the current rounding mode, by default ties to even. The trip through
        // int64_t turns -0 into 0, and each case is small enough for the cast to be defined.
        const double want = double(int64_t(std::nearbyint(x)));
        const QFRValue got = Call("round", {R(x)});
        EXPECT_EQ(got.val, want) << std::hexfloat << x;
        EXPECT_FALSE(std::signbit(got.val) && want == 0) << std::hexfloat << x;
        // The inline helper is also called directly, so that it and the built-in are held to the
        // same answers.
        EXPECT_EQ(RoundTiesEven(x), want) << std::hexfloat << x;
    }
}

TEST_F(MathsBuiltins, EdgeCasesOfSeveralArguments)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // With clamp's bounds reversed the upper one wins: 5 between 10 and 0 gives 0. An even count
    // makes median take the upper of the two middle values, so 1, 2, 3, 4 gives 3, and no
    // arguments give 0. Angle differences lie from -180 up to but not including 180: 10 - 350 is
    // -340, which wraps to 20, and half a turn comes out as -180.
    const Case cases[] = {
        {"logn", {2, 8}, 3},        {"power", {2, 10}, 1024},     {"clamp", {5, 10, 0}, 0},     {"clamp", {-3, 0, 9}, 0},
        {"median", {4, 1, 3, 2}, 3}, {"median", {}, 0},           {"median", {5, kNaN, 1}, 5},  {"mean", {}, 0},
        {"mean", {1, 2, 6}, 3},     {"arctan2", {1, 0}, M_PI / 2}, {"darctan2", {-1, 0}, -90},  {"min", {}, 0},
        {"max", {3, 9, 9}, 9},      {"dot_product", {1, 2, 3, 4}, 11}, {"dot_product_3d", {1, 2, 3, 4, 5, 6}, 32},
        {"point_distance", {0, 0, 3, 4}, 5}, {"point_distance_3d", {1, 1, 1, 3, 4, 7}, 7},
        {"dot_product_normalised", {2, 0, 0, 5}, 0}, {"dot_product_3d_normalized", {1, 0, 0, 3, 0, 0}, 1},
        {"angle_difference", {10, 350}, 20}, {"angle_difference", {350, 10}, -20}, {"angle_difference", {0, 180}, -180},
        {"angle_difference", {720, 0}, 0},
    };
    for (const Case& c : cases) {
        std::vector<QFRValue> values;
        for (double a : c.args) values.push_back(R(a));
        const QFRValue got = Call(c.name, values);
        ASSERT_EQ(got.Kind(), VALUE_REAL) << c.name;
        // EXPECT_DOUBLE_EQ allows four units in the last place, which the roots, logarithms and
        // arctangents here may need.
        EXPECT_DOUBLE_EQ(got.val, c.expected) << c.name;
    }
    EXPECT_TRUE(std::isnan(Call("clamp", {R(kNaN), R(0), R(1)}).val));
}

// A fused multiply-add rounds once, after the addition, where a separate multiply and add round
// twice. The results can differ in the last bit, so the comparison is of bits.
TEST_F(MathsBuiltins, LerpIsOneFusedMultiplyAdd)
{
    const double cases[][3] = {{0.1, 0.7, 0.3}, {1e16, 1e16 + 2, 0.5}, {-3.3, 1e-9, 0.999999}, {1, 3, 1.0 / 3}};
    for (const auto& c : cases) {
        const double got = Call("lerp", {R(c[0]), R(c[1]), R(c[2])}).val;
        EXPECT_EQ(BitsOf(got), BitsOf(std::fma(c[1] - c[0], c[2], c[0])));
    }
    // Where the rounding differs from a multiply then an add.
    const double a = 0.1, b = 0.7, t = 0.3;
    // The check is made only if the two ways differ for these numbers. A compiler may itself fuse
    // the plain expression, and then there is nothing to tell apart.
    if ((b - a) * t + a != std::fma(b - a, t, a)) {
        EXPECT_NE(BitsOf(Call("lerp", {R(a), R(b), R(t)}).val), BitsOf((b - a) * t + a));
    }
}

TEST_F(MathsBuiltins, MinAndMaxReturnTheChosenArgumentWithItsKind)
{
    // Texts are compared by the number they spell, so "0" counts as 0 and is below 1.
    const QFRValue low = Call("min", {R(1), S("0")});
    EXPECT_EQ(TextOf(low), "0");
    const QFRValue first = Call("max", {S("7"), R(7)});
    EXPECT_EQ(TextOf(first), "7");                // equal keys: the first wins
    // An argument replaces the pick so far only when it compares strictly better. Comparisons with
    // NaN are false, so a NaN in first place stays and a later one is passed over.
    const QFRValue nanFirst = Call("min", {R(kNaN), R(-5)});
    EXPECT_TRUE(std::isnan(nanFirst.val));
    const QFRValue nanLater = Call("max", {R(1), R(kNaN), R(2)});
    EXPECT_EQ(nanLater.val, 2);
    // Two reals, the common call: a NaN second never wins, and of equal keys (0 and -0)
    // the first is given, its sign with it.
    EXPECT_EQ(Call("max", {R(2), R(kNaN)}).val, 2);
    EXPECT_TRUE(std::isnan(Call("max", {R(kNaN), R(2)}).val));
    EXPECT_FALSE(std::signbit(Call("min", {R(0.0), R(-0.0)}).val));
    EXPECT_TRUE(std::signbit(Call("max", {R(-0.0), R(0.0)}).val));
    EXPECT_EQ(Call("min", {R(-1), R(-3)}).val, -3);

    QFRValue a = R(4), b = S("2"), c = R(3);
    QFRValue* args[] = {&a, &b, &c};
    // The result starts at 99, a value that is not among the arguments, so a call that wrote
    // nothing would be noticed.
    QFRValue result = R(99);
    QFTWS_min(result, 3, args);
    EXPECT_EQ(TextOf(result), "2");
    QFTWS_max(result, 3, args);
    EXPECT_EQ(result.val, 4);
    // Two arguments, as compiled code calls them most: the same picks as the built-ins.
    const struct {
        QFRValue a, b;
        double min, max;
        bool minSign, maxSign;   // the sign bit of each pick
    } pairs[] = {{R(2), R(kNaN), 2, 2, false, false},
                 {R(0.0), R(-0.0), 0, 0, false, false},
                 {R(-0.0), R(0.0), 0, 0, true, true},
                 {R(-1), R(-3), -3, -1, true, true}};
    for (const auto& pair : pairs) {
        // The pairs are const and the entries take pointers to mutable values, so each pass works
        // on copies.
        QFRValue x = pair.a, y = pair.b;
        QFRValue* two[] = {&x, &y};
        QFTWS_min(result, 2, two);
        EXPECT_EQ(result.val, pair.min);
        // The sign bit is what shows which of 0 and -0 was picked, as the == above holds for
        // either.
        EXPECT_EQ(std::signbit(result.val), pair.minSign);
        QFTWS_max(result, 2, two);
        EXPECT_EQ(result.val, pair.max);
        EXPECT_EQ(std::signbit(result.val), pair.maxSign);
    }
    QFRValue nan = R(kNaN), two = R(2), text = S("1");
    QFRValue* nanAhead[] = {&nan, &two};
    QFTWS_min(result, 2, nanAhead);
    EXPECT_TRUE(std::isnan(result.val));
    QFRValue* textSecond[] = {&two, &text};
    QFTWS_min(result, 2, textSecond);
    EXPECT_EQ(TextOf(result), "1");               // any other kind: the list's walk
    // The direct entries keep the edge rules of the built-ins: the upper bound wins in clamp, and
    // -0 has sign 0.
    EXPECT_EQ(QFTWS_clamp(5, 10, 0), 0);
    EXPECT_EQ(QFTWS_sign(-0.0), 0);
    EXPECT_EQ(QFTWS_degtorad(90), M_PI / 2);
}

TEST_F(MathsBuiltins, DomainErrorsReportAndGiveZeroWhenSuppressed)
{
    struct Case {
        const char* name;
        double x;
        const char* message;
    };
    // sqrt of -0.001 is too far below zero to be taken as 0, unlike the -0.000001 tested above.
    // The degree versions report under the name of the radian function: darcsin as arcsin() and
    // darccos as arccos().
    const Case cases[] = {
        {"sqrt", -0.001, "Cannot apply sqrt to negative number."},
        {"sqrt", kNaN, "Cannot apply sqrt to NaN"},
        {"arcsin", 1.1, "Error in function arcsin()."},
        {"darcsin", -1.1, "Error in function arcsin()."},
        {"arccos", kNaN, "Error in function arccos()."},
        {"darccos", 2, "Error in function arccos()."},
    };
    for (const Case& c : cases) {
        const std::string report = errors.During([&] { Call(c.name, {R(c.x)}); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
        // The second run has errors suppressed, so the call carries on past the report and must
        // still leave a real 0 in the result.
        QFRValue got;
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { got = Call(c.name, {R(c.x)}); })) << c.name;
        EXPECT_EQ(got.Kind(), VALUE_REAL);
        EXPECT_EQ(got.val, 0.0) << c.name;
    }
}

TEST_F(MathsBuiltins, WrongKindsAndMissingArgumentsAreReportedNamingTheBuiltIn)
{
    struct Case {
        const char* name;
        std::vector<QFRValue> args;
        const char* message;
    };
    // Arguments are numbered from 1 in the reports, and one that was not passed is given the type
    // "unknown". With several missing, the first is named: point_direction without arguments
    // complains of argument 1.
    const Case cases[] = {
        {"random", {S("x")}, "random argument 1 incorrect type (string) expecting a Number (QFGR)"},
        {"irandom_range", {R(1)}, "irandom_range argument 2 incorrect type (unknown) expecting a Number"},
        {"lerp", {R(1), R(2)}, "lerp argument 3 incorrect type (unknown) expecting a Number (QFGR)"},
        {"point_direction", {}, "point_direction argument 1 incorrect type (unknown) expecting a Number (QFGF)"},
        {"arcsin", {S("abc")}, "arcsin argument 1 incorrect type (string) expecting a Number (QFGF)"},
        {"min", {R(1), S("x")}, "min argument 2 incorrect type (string) expecting a Number (QFGR)"},
        {"sqrt", {}, "sqrt argument 1 incorrect type (unknown)"},
    };
    for (const Case& c : cases) {
        const std::string report = errors.During([&] { Call(c.name, c.args); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
    }
}

TEST_F(MathsBuiltins, EpsilonSetterTakesOnlyValuesFromZeroBelowOne)
{
    // The epsilon is global to the process and other tests depend on it through sqrt and the arc
    // functions, so it is put back at the end.
    const double saved = g_TWSMathEpsilon;
    // Zero is accepted but stored as the smallest epsilon, 1e-11. The ignored values that follow
    // must leave that in place.
    Call("math_set_epsilon", {R(0)});
    EXPECT_EQ(Call("math_get_epsilon", {}).val, 1e-11);
    for (double ignored : {1.0, -0.5, kNaN}) {
        Call("math_set_epsilon", {R(ignored)});
        EXPECT_EQ(Call("math_get_epsilon", {}).val, 1e-11);
    }
    Call("math_set_epsilon", {R(0.01)});
    EXPECT_EQ(Call("sqrt", {R(-0.005)}).val, 0.0);  // within the wider epsilon

    // Compiled code's own copy follows through the glue's setter, as variable 1;
    // an ignored value reaches it no more than the runtime's.
    static std::vector<std::pair<int, double>> glue;
    glue.clear();
    g_pSetLLVMVar = [](int variable, double value) { glue.emplace_back(variable, value); };
    Call("math_set_epsilon", {R(0)});
    Call("math_set_epsilon", {R(2)});
    Call("math_set_epsilon", {R(0.25)});
    // The setter is removed so that later tests do not write into this record.
    g_pSetLLVMVar = nullptr;
    // Three calls leave two entries: 0 arrives already raised to 1e-11, 2 is dropped and 0.25
    // passes unchanged.
    EXPECT_EQ(glue, (std::vector<std::pair<int, double>>{{1, 1e-11}, {1, 0.25}}));
    g_TWSMathEpsilon = saved;
}

TEST_F(MathsBuiltins, VectorEdgeCases)
{
    struct Case {
        const char* name;
        std::vector<double> args;
        double expected;
    };
    // The y axis points down while angles turn anticlockwise, so a point 5 below is at 270
    // degrees, one right and up is at 45, and a length of 10 at 90 degrees has y -10. Two equal
    // points give direction 0.
    const Case cases[] = {
        {"point_direction", {0, 0, 0, 0}, 0},  {"point_direction", {0, 0, 0, 5}, 270},
        {"point_direction", {0, 0, -1, 0}, 180}, {"point_direction", {0, 0, 1, -1}, 45},
        {"lengthdir_x", {10, 90}, 0},          {"lengthdir_y", {10, 90}, -10},
        {"lengthdir_x", {1, 60}, double(0.5f)},
    };
    for (const Case& c : cases) {
        std::vector<QFRValue> values;
        for (double a : c.args) values.push_back(R(a));
        EXPECT_NEAR(Call(c.name, values).val, c.expected, 1e-6) << c.name;
    }
    // In float, the cosine of 90 degrees comes out near -4e-8, and ten times that would still pass
    // the tolerance of 1e-6 above. Only an exact comparison shows that it was snapped to 0.
    EXPECT_EQ(QFTWS_lengthdir_x(10, 90), 0.0f);     // snapped exactly
    EXPECT_EQ(QFTWS_lengthdir_y(10, 90), -10.0f);
}

}  // namespace

namespace {

// Compiled code may hand a built-in a result that still holds a text: every maths and
// random built-in must release it when it writes its number.
TEST_F(MathsBuiltins, ResultsReleaseWhatTheResultHeld)
{
    const struct {
        const char* name;
        std::vector<double> args;
    } cases[] = {
        {"random", {5}},          {"random_range", {1, 2}}, {"irandom", {5}},         {"irandom_range", {1, 4}},
        {"random_get_seed", {}},  {"abs", {-2}},            {"sqrt", {4}},            {"arcsin", {0.5}},
        {"darccos", {0.5}},       {"arctan2", {1, 1}},      {"logn", {2, 8}},         {"power", {2, 3}},
        {"clamp", {5, 0, 1}},     {"lerp", {0, 4, 0.5}},    {"mean", {1, 2}},         {"median", {1, 2, 3}},
        {"point_distance", {0, 0, 3, 4}}, {"point_direction", {0, 0, 1, 1}}, {"lengthdir_x", {1, 0}},
        {"dot_product", {1, 2, 3, 4}},    {"angle_difference", {10, 20}},   {"math_get_epsilon", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const char* name = nullptr;
        TRoutine routine = nullptr;
        int argnumb = 0;
        // The routine is fetched from the table and called directly, so that the test supplies the
        // result value itself.
        Code_Function_GET_the_function(BuiltinId(c.name), &name, &routine, &argnumb);
        ASSERT_NE(routine, nullptr);
        std::vector<RValue> args;
        for (double a : c.args) {
            RValue v;
            SetReal(&v, a);
            args.push_back(v);
        }
        RValue result;
        // The result is given a known kind before QFSetString writes over it.
        SetUndefined(&result);
        QFSetString(&result, "held by the caller");
        RefString* held = result.pRefString;
        // The text now has two owners, the result and this test. If the routine only overwrote the
        // result, the count would stay at 2; released properly, it falls to 1.
        held->inc();                              // keeps the record alive to read its count
        routine(result, nullptr, nullptr, int(args.size()), args.data());
        EXPECT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(held->m_refCount, 1);
        // Gives up the test's own hold, the last one. The arguments are plain reals and need no
        // release.
        held->dec();
    }
}

}  // namespace
