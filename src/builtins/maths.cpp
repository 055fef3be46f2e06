// Random numbers, maths, vectors and angles.
//
// Relies on the core's random generator (core/random.h), the argument fetchers and
// QFError. Reals are computed in double precision except where the built-in works in
// float (the vector and angle built-ins), as compiled game code expects bit for bit.
#include "builtins/maths.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "core/qf_value.h"
#include "core/random.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// Computes the number functions in two layers: the F_ built-ins read their arguments from RValues
// and write into result, while the QFTWS_ entries take what compiled code passes. Where both exist
// they mostly share one calculation, so a change to a shared helper reaches scripts and compiled
// code alike. The random functions draw from one generator, so the number and order of draws in
// one call shift the results of later calls. The other shared state is g_TWSMathEpsilon, set by
// F_MathSetEpsilon and read as a tolerance by the square root and the inverse sine and cosine.
constexpr double kPi = 3.141592653589793;
constexpr double kLn2 = 0.6931471805599453;
constexpr float kPiF = 3.1415927f;

// ---------------------------------------------------------------- draws

// Two words: the first gives bits 0-31, the low 31 bits of the second bits 32-62.
uint64_t LongDraw()
{
    // The two draws are separate statements because their order matters: inside one expression the
    // language would not fix which word became the low half.
    const uint64_t low = QFRandom();
    // Dropping the top bit keeps bit 63 of the result clear, so it stays non-negative when read as
    // a signed number.
    const uint64_t high = QFRandom() & 0x7FFFFFFFu;
    return high << 32 | low;
}

double UnitDraw() { return fQFRandom(1.0); }

// sign(m) * (R mod |m|) on 64-bit numbers; m = 0 cannot occur for irandom.
double SignedModDraw(int64_t m)
{
    const uint64_t r = LongDraw();
    // Negating in unsigned arithmetic is defined even for the lowest 64-bit number, whose positive
    // counterpart does not fit in int64_t.
    const uint64_t magnitude = m < 0 ? 0 - uint64_t(m) : uint64_t(m);
    if (magnitude == 0) return double(int64_t(r));
    const int64_t rem = int64_t(r % magnitude);
    // With m = -6 and R = 10 the remainder is 4 and the result -4. The sign is applied to the
    // integer, so a remainder of 0 gives 0 and not -0.
    return double(m < 0 ? -rem : rem);
}

void SeedIsReadOnly() { QFError("The random number seed is set to be read-only"); }

// ---------------------------------------------------------------- choosing

// Copies an argument into result, releasing what result held. min and max give one of
// their arguments, a number as a rule: a defined plain value over a plain one copies
// its words alone (an undefined one may hint the collector).
[[gnu::always_inline]] inline void TakeCopy(RValue& result, const RValue& value)
{
    // Any value that holds a reference, on either side, needs the full copy so that the old one is
    // released and the new one counted.
    if (KIND_NEEDS_REF(result.kind) || KIND_NEEDS_REF(value.kind) ||
        (value.kind & MASK_KIND_RVALUE) == VALUE_UNDEFINED) {
        COPY_RValue(&result, &value);
        return;
    }
    // Neither side holds a reference here, so overwriting the three fields loses nothing.
    result.v64 = value.v64;
    result.flags = value.flags;
    result.kind = value.kind;
}

// min (pick < 0) or max (pick > 0) over a list of values; the earliest of equal keys wins.
void PickExtreme(RValue& result, int argc, RValue* args, int pick)
{
    if (argc <= 0) {
        SetResultReal(result, 0.0);
        return;
    }
    TakeCopy(result, args[0]);
    // Only the comparison uses the converted number; result receives the argument itself, with its
    // own kind.
    double key = ArgReal(args, 0);
    for (int i = 1; i < argc; ++i) {
        const double k = ArgReal(args, i);
        // The strict comparison keeps the first of equal keys. It is also false for NaN, so a NaN
        // in first place stays the pick and a later NaN is passed over.
        if (pick < 0 ? k < key : k > key) {
            TakeCopy(result, args[i]);
            key = k;
        }
    }
}

// Two reals, the usual call (a clamp to a bound, a larger of two sizes), are picked
// at once; the list walk and its conversions are for the rest.
[[gnu::always_inline]] inline bool PickOfTwoReals(RValue& result, const RValue& a, const RValue& b, int pick)
{
    // On false, result is untouched and the caller goes on to the list walk.
    if (a.kind != VALUE_REAL || b.kind != VALUE_REAL) return false;
    // Ties and NaN fall to a, the first argument, which matches what PickExtreme gives for the
    // same pair.
    TakeCopy(result, (pick < 0 ? b.val < a.val : b.val > a.val) ? b : a);
    return true;
}
[[gnu::always_inline]] inline bool PickOfTwoReals(RValue& result, int argc, const RValue* args, int pick)
{
    // The count is tested first, so args[1] is not read from a shorter list.
    return argc == 2 && PickOfTwoReals(result, args[0], args[1], pick);
}

void ChooseFrom(RValue& result, int argc, RValue* args)
{
    // An empty list returns before the draw, so the generator does not advance.
    if (argc <= 0) {
        SetResultReal(result, 0.0);
        return;
    }
    // The bounded draw serves directly as the index and so has to stay below argc.
    const uint32_t i = QFRandom(int32_t(argc));
    TakeCopy(result, args[i]);
}

// A shallow view of a compiled call's argument pointers as one array; short lists
// (the usual case) stay on the stack.
class PointerArgs {
public:
    PointerArgs(int argc, QFRValue** args)
    {
        // A negative count becomes 0; cast straight to size_t it would turn into a huge size.
        const size_t n = size_t(std::max(argc, 0));
        if (n > kInline) m_heap.resize(n);
        m_values = n > kInline ? m_heap.data() : m_inline;
        // The copies take no ownership of what the arguments refer to, so the view must not
        // outlive the call.
        for (size_t i = 0; i < n; ++i) m_values[i] = *args[i];
    }
    // m_values may point into the object's own m_inline, so a copied object would point into the
    // one it was copied from.
    PointerArgs(const PointerArgs&) = delete;
    PointerArgs& operator=(const PointerArgs&) = delete;
    RValue* get() { return m_values; }

private:
    static constexpr size_t kInline = 8;
    RValue m_inline[kInline];
    std::vector<RValue> m_heap;
    RValue* m_values;
};

// ---------------------------------------------------------------- helpers

double Real1(int argc, RValue* args)
{
    // The padded view lets argument 0 be read even when the call passed none.
    PaddedArgs<1> a(argc, args);
    return ArgReal(a.get(), 0);
}

// Accepts x within the epsilon of [-1, 1] and clamps it; false when outside (NaN too).
bool InverseTrigArgument(double& x)
{
    const double eps = g_TWSMathEpsilon;
    // Written as a negated range test because NaN fails both comparisons and is then refused. With
    // an epsilon of 0.001, 1.0005 is accepted and becomes 1, while 1.01 is refused. The clamp
    // matters because asin and acos give NaN just outside the range.
    if (!(x >= -1.0 - eps && x <= 1.0 + eps)) return false;
    if (x <= -1.0) x = -1.0;
    else if (x > 1.0) x = 1.0;
    return true;
}

// Whole parts within 1e-4 below a value's magnitude are snapped to the whole part.
float SnapNearWhole(float v)
{
    // trunc cuts towards zero, so only one side snaps: 2.00005 becomes 2, but 1.99995 has the
    // whole part 1 and stays as it is.
    const float whole = std::trunc(v);
    return std::fabs(v - whole) < 1e-4f ? whole : v;
}

}  // namespace

// ---------------------------------------------------------------- random: direct entries

double QFTWS_random(double n) { return UnitDraw() * n; }

double QFTWS_random_range(double a, double b)
{
    // The bounds may come in either order: (5, 2) gives lo 2 and span 3, and a draw of 0.5 then
    // yields 3.5.
    const double lo = a < b ? a : b;
    const double span = a < b ? b - a : a - b;
    // The fused form rounds once; a separate product and sum could differ in the last bit.
    return std::fma(UnitDraw(), span, lo);
}

double QFTWS_irandom(int64_t n)
{
    // Moves the bound one further from zero so that n itself can be drawn: 5 becomes 6 and gives 0
    // to 5, -5 becomes -6 and gives 0 to -5. The step is taken as a real, so above 2^53 it can
    // round, whereas F_IRandom steps in integers.
    const double step = n >= 0 ? double(n) + 1.0 : double(n) - 1.0;
    return SignedModDraw(RealToInt64(step));
}

double QFTWS_irandom_range(int64_t a, int64_t b)
{
    const int64_t lo = std::min(a, b);
    // Unsigned arithmetic lets the span exceed the signed range without overflow. For (7, 3) lo is
    // 3 and span 5; R = 13 leaves 3 and the result is 6.
    const uint64_t span = uint64_t(std::max(a, b)) - uint64_t(lo) + 1;   // 0 only for the whole range
    // Drawn before the span is looked at, so the generator advances equally for every range, even
    // one holding a single number.
    const uint64_t r = LongDraw();
    return double(int64_t(uint64_t(lo) + (span == 0 ? r : r % span)));
}

// Unlike irandom, n itself is not reachable: 6 gives 0 to 5 and -6 gives 0 to -5. The result stays
// a 64-bit integer, so large values are not rounded as they are in the entries that return a
// double.
int64_t iScript_Random(int64_t n)
{
    const uint64_t r = LongDraw();
    if (n == 0) return int64_t(r);
    const uint64_t magnitude = n < 0 ? 0 - uint64_t(n) : uint64_t(n);
    const int64_t rem = int64_t(r % magnitude);
    return n < 0 ? -rem : rem;
}

QFRValue& QFTWS_choose(QFRValue& result, int argc, QFRValue** args)
{
    // Gathers the separately placed arguments into one array, so compiled calls and F_Choose share
    // the same pick and the same single draw.
    PointerArgs values(argc, args);
    ChooseFrom(result, argc, values.get());
    return result;
}

// ---------------------------------------------------------------- random: built-ins

void F_Random(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double n = Real1(argc, args);
    SetResultReal(result, QFTWS_random(n));
}

void F_RandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const double lo = ArgReal(a.get(), 0);
    const double hi = ArgReal(a.get(), 1);
    SetResultReal(result, QFTWS_random_range(lo, hi));
}

void F_IRandom(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int64_t n = QFGetInt64(a.get(), 0);
    // irandom(5) gives m = 6 and a result from 0 to 5. irandom(0) gives m = 1, whose remainder is
    // 0, yet it still uses up two words.
    const int64_t m = int64_t(n >= 0 ? uint64_t(n) + 1 : uint64_t(n) - 1);   // wraps only at the limits
    SetResultReal(result, SignedModDraw(m));
}

void F_IRandomRange(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int64_t lo = QFGetInt64(a.get(), 0);
    const int64_t hi = QFGetInt64(a.get(), 1);
    SetResultReal(result, QFTWS_irandom_range(lo, hi));
}

void F_RandomSetSeed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The guard is tested before the generator is touched, so a refused call leaves the sequence
    // as it was.
    if (g_randomSeedGuard == 1) {
        SeedIsReadOnly();
        return;
    }
    PaddedArgs<1> a(argc, args);
    const uint32_t seed = QFGetUint32(a.get(), 0);
    // The argument count alone picks the initialiser: exactly one argument takes InitRandom, any
    // other count InitRandomExt. The value of a second argument is not read.
    if (argc == 1) InitRandom(int32_t(seed));
    else InitRandomExt(int32_t(seed));
}

void F_RandomGetSeed(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    RndState state;
    GetRndState(state);
    // The unsigned cast keeps the reported seed from being negative: a stored -1 reads as
    // 4294967295.
    SetResultReal(result, double(uint32_t(state.seed)));
}

void F_Randomize(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (g_randomSeedGuard == 1) {
        SeedIsReadOnly();
        return;
    }
    // Microseconds since 1970 by the runner's wall clock. The system clock only lends
    // its microseconds while it agrees with it: a fixed clock gives its whole second,
    // so a run with a fixed clock seeds the same way every time.
    const int64_t live = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    const int64_t wall = int64_t(Timing_WallClock());
    // With a wall clock of 1000 seconds, a system time of 1000.25 seconds gives 1000250000, and
    // one of 1007 seconds gives 1000000000.
    const int64_t t = live / 1000000 == wall ? live : wall * 1000000;
    const uint32_t lo = uint32_t(uint64_t(t));
    const uint32_t hi = uint32_t(uint64_t(t) >> 32);
    // Swapping the halves of lo brings the fast-changing low bits into the high half as well. With
    // hi = 0 and lo = 0x000F4240 the swapped word is 0x4240000F and the seed 0x424F424F.
    const uint32_t seed = (hi + lo) ^ (lo >> 16 | lo << 16);
    InitRandomExt(int32_t(seed));
    // Reports the seed as an unsigned number, the form random_get_seed uses too.
    SetResultReal(result, double(seed));
}

void F_Choose(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { ChooseFrom(result, argc, args); }

// ---------------------------------------------------------------- maths: direct entries

QFRValue& QFTWS_min(QFRValue& result, int argc, QFRValue** args)
{
    // Tried before the pointer view is built, so the common call on two reals copies no argument
    // list.
    if (argc == 2 && PickOfTwoReals(result, *args[0], *args[1], -1)) return result;
    PointerArgs values(argc, args);
    PickExtreme(result, argc, values.get(), -1);
    return result;
}

QFRValue& QFTWS_max(QFRValue& result, int argc, QFRValue** args)
{
    // The same shortcut as in QFTWS_min, with the direction reversed.
    if (argc == 2 && PickOfTwoReals(result, *args[0], *args[1], 1)) return result;
    PointerArgs values(argc, args);
    PickExtreme(result, argc, values.get(), 1);
    return result;
}

double RoundTiesEvenWide(double x)
{
    // Infinities and NaN have no integer form, so they leave before the conversion.
    if (!std::isfinite(x)) return x;
    // The conversion saturates at the signed 64-bit limits, so 1e19 comes back as about 9.22e18.
    return double(RealToInt64(std::nearbyint(x)));
}

// ---------------------------------------------------------------- maths: built-ins

// A real argument, the usual case, is read at once: the padded view and the conversion
// are for the rest, and keep a frame off abs, which the game calls thousands of times a step.
#define TW_UNARY(name, expr)                                                                  \
    void name(RValue& result, CInstance*, CInstance*, int argc, RValue* args)                 \
    {                                                                                         \
        const double x = argc > 0 && args[0].kind == VALUE_REAL ? args[0].val : Real1(argc, args); \
        SetResultReal(result, (expr));                                                        \
    }

TW_UNARY(F_Abs, QFTWS_abs(x))
TW_UNARY(F_Round, RoundTiesEven(x))
TW_UNARY(F_Floor, std::floor(x))
TW_UNARY(F_Ceil, std::ceil(x))
TW_UNARY(F_Sign, QFTWS_sign(x))
TW_UNARY(F_Frac, x - std::trunc(x))
TW_UNARY(F_Sqr, x * x)
TW_UNARY(F_Exp, std::exp(x))
TW_UNARY(F_Ln, std::log(x))
TW_UNARY(F_Log2, std::log(x) / kLn2)
TW_UNARY(F_Log10, std::log10(x))
TW_UNARY(F_Sin, std::sin(x))
TW_UNARY(F_Cos, std::cos(x))
TW_UNARY(F_Tan, std::tan(x))
TW_UNARY(F_ArcTan, std::atan(x))
TW_UNARY(F_DSin, std::sin((x * kPi) / 180.0))
TW_UNARY(F_DCos, std::cos((x * kPi) / 180.0))
TW_UNARY(F_DTan, std::tan((x * kPi) / 180.0))
TW_UNARY(F_DArcTan, (std::atan(x) * 180.0) / kPi)
TW_UNARY(F_DegToRad, QFTWS_degtorad(x))
TW_UNARY(F_RadToDeg, (x * 180.0) / kPi)

#undef TW_UNARY

void F_Sqrt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    const double x = Real1(argc, args);
    // Stored first so that result is a defined 0 on the error paths.
    SetResultReal(result, 0.0);
    // Slightly negative input, down to minus the epsilon, counts as 0. NaN fails this comparison
    // as well, which is why it is told apart in the next branch.
    if (x >= -g_TWSMathEpsilon) {
        SetResultReal(result, std::sqrt(x < 0.0 ? 0.0 : x));
    } else if (std::isnan(x)) {
        QFError("Cannot apply sqrt to NaN");
    } else {
        QFError("Cannot apply sqrt to negative number.");
    }
}

void F_ArcSin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // Read as a float and widened, unlike the other inverse functions here: 0.1 is taken as about
    // 0.1000000015, which shows in the result's later digits.
    double x = double(ArgFloat(a.get(), 0));
    SetResultReal(result, 0.0);
    if (InverseTrigArgument(x)) SetResultReal(result, std::asin(x));
    else QFError("Error in function arcsin().");
}

void F_ArcCos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double x = Real1(argc, args);
    SetResultReal(result, 0.0);
    // InverseTrigArgument may change x, so it has to run before acos reads it.
    if (InverseTrigArgument(x)) SetResultReal(result, std::acos(x));
    else QFError("Error in function arccos().");
}

void F_DArcSin(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double x = Real1(argc, args);
    SetResultReal(result, 0.0);
    // The result is in degrees: an argument of 0.5 gives about 30, where arcsin gives about
    // 0.5236.
    if (InverseTrigArgument(x)) SetResultReal(result, (std::asin(x) * 180.0) / kPi);
    else QFError("Error in function arcsin().");
}

void F_DArcCos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double x = Real1(argc, args);
    SetResultReal(result, 0.0);
    if (InverseTrigArgument(x)) SetResultReal(result, (std::acos(x) * 180.0) / kPi);
    else QFError("Error in function arccos().");
}

void F_ArcTan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const double y = ArgReal(a.get(), 0);
    const double x = ArgReal(a.get(), 1);
    // The vertical part is the first argument and the horizontal part the second, in scripts as in
    // the library call.
    SetResultReal(result, std::atan2(y, x));
}

void F_DArcTan2(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const double y = ArgReal(a.get(), 0);
    const double x = ArgReal(a.get(), 1);
    // The signs of both parts pick the quadrant: y = 1 and x = -1 give 135, where the arctangent
    // of y / x alone would give -45.
    SetResultReal(result, (std::atan2(y, x) * 180.0) / kPi);
}

void F_Logn(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const double base = ArgReal(a.get(), 0);
    const double x = ArgReal(a.get(), 1);
    // The base comes first, so logn(2, 8) is about 3. A base of 1 has logarithm 0 and the division
    // then gives an infinity, or NaN when x is 1 too.
    SetResultReal(result, std::log(x) / std::log(base));
}

void F_Power(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const double x = ArgReal(a.get(), 0);
    const double n = ArgReal(a.get(), 1);
    SetResultReal(result, std::pow(x, n));
}

void F_Min(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The list walk takes what the shortcut declines: other counts, or a pair in which either
    // value is not a plain real.
    if (!PickOfTwoReals(result, argc, args, -1)) PickExtreme(result, argc, args, -1);
}
void F_Max(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!PickOfTwoReals(result, argc, args, 1)) PickExtreme(result, argc, args, 1);
}

void F_Mean(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double sum = 0.0;
    for (int i = 0; i < argc; ++i) sum += ArgReal(args, i);
    // The count is tested because an empty call would otherwise divide 0 by 0.
    SetResultReal(result, argc > 0 ? sum / argc : 0.0);
}

void F_Median(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Must come before the selection below, which needs at least one element.
    if (argc <= 0) {
        SetResultReal(result, 0.0);
        return;
    }
    std::vector<double> values(static_cast<size_t>(argc));
    for (int i = 0; i < argc; ++i) values[size_t(i)] = ArgReal(args, i);
    // A strict order: NaN after every number, so the sort stays well defined.
    const auto before = [](double a, double b) { return std::isnan(b) ? !std::isnan(a) : a < b; };
    // With an even count this is the upper of the two middle values, not their average: median(1,
    // 2, 3, 4) has index 2 and gives 3.
    const size_t middle = size_t(argc / 2);
    // Only the middle element is put in its sorted place, which is cheaper than a full sort; the
    // others stay in no set order.
    std::nth_element(values.begin(), values.begin() + std::ptrdiff_t(middle), values.end(), before);
    SetResultReal(result, values[middle]);
}

void F_Clamp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const double x = ArgReal(a.get(), 0);
    const double lo = ArgReal(a.get(), 1);
    const double hi = ArgReal(a.get(), 2);
    SetResultReal(result, QFTWS_clamp(x, lo, hi));
}

void F_Lerp(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    const double from = ArgReal(a.get(), 0);
    const double to = ArgReal(a.get(), 1);
    const double t = ArgReal(a.get(), 2);
    // t is not limited to 0 to 1: lerp(10, 20, 1.5) gives 25.
    SetResultReal(result, QFTWS_lerp(from, to, t));
}

// ---------------------------------------------------------------- vectors and angles

float QFTWS_point_direction(float x1, float y1, float x2, float y2)
{
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    // Vertical directions are answered directly, which gives exactly 90 or 270 with no rounding
    // from atan2, and two equal points give 0.
    if (dx == 0.0f) {
        if (dy > 0.0f) return 270.0f;
        if (dy < 0.0f) return 90.0f;
        return 0.0f;
    }
    const float a = std::atan2(dy, dx) * 180.0f / kPiF;
    // Angles run anticlockwise while y grows downwards, so the sign is turned. A step of (1, 1)
    // has a = 45 and gives 315; a step of (1, -1) has a = -45 and gives 45.
    return a > 0.0f ? 360.0f - a : -a;
}

float QFTWS_lengthdir_x(float length, float direction)
{
    const float r = direction * kPiF / 180.0f;
    // The float cosine of 90 degrees is not quite zero; snapping removes that residue, so a length
    // of 10 gives zero there.
    return SnapNearWhole(length * std::cos(r));
}

float QFTWS_lengthdir_y(float length, float direction)
{
    // The negated pi turns the axis to match point_direction: length 10 at direction 90 gives -10,
    // which is up the screen.
    const float r = direction * -kPiF / 180.0f;
    return SnapNearWhole(length * std::sin(r));
}

void F_PointDistance(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    const float x1 = ArgFloat(a.get(), 0), y1 = ArgFloat(a.get(), 1);
    const float x2 = ArgFloat(a.get(), 2), y2 = ArgFloat(a.get(), 3);
    const float dx = x2 - x1, dy = y2 - y1;
    // Squares, sum and root are all done in float, and only the finished distance is widened.
    // Computing in double would give other last digits.
    SetResultReal(result, double(std::sqrt(dx * dx + dy * dy)));
}

void F_PointDistance_3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    float v[6];
    for (int i = 0; i < 6; ++i) v[i] = ArgFloat(a.get(), i);
    // The first three arguments are one point and the last three the other, so each coordinate
    // pairs with the one three places on.
    const float dx = v[3] - v[0], dy = v[4] - v[1], dz = v[5] - v[2];
    SetResultReal(result, double(std::sqrt(dx * dx + dy * dy + dz * dz)));
}

void F_PointDirection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    const float x1 = ArgFloat(a.get(), 0), y1 = ArgFloat(a.get(), 1);
    const float x2 = ArgFloat(a.get(), 2), y2 = ArgFloat(a.get(), 3);
    SetResultReal(result, double(QFTWS_point_direction(x1, y1, x2, y2)));
}

void F_LengthDirX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const float length = ArgFloat(a.get(), 0), direction = ArgFloat(a.get(), 1);
    SetResultReal(result, double(QFTWS_lengthdir_x(length, direction)));
}

void F_LengthDirY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const float length = ArgFloat(a.get(), 0), direction = ArgFloat(a.get(), 1);
    SetResultReal(result, double(QFTWS_lengthdir_y(length, direction)));
}

void F_DotProduct(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    const double x1 = ArgReal(a.get(), 0), y1 = ArgReal(a.get(), 1);
    const double x2 = ArgReal(a.get(), 2), y2 = ArgReal(a.get(), 3);
    // Only y1 * y2 is rounded before the fused step, so swapping the two products can change the
    // last bit.
    SetResultReal(result, std::fma(x1, x2, y1 * y2));
}

void F_DotProduct_3D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    double v[6];
    for (int i = 0; i < 6; ++i) v[i] = ArgReal(a.get(), i);
    // The fused steps nest from the z product outwards, and that order is part of the exact
    // result.
    SetResultReal(result, std::fma(v[0], v[3], std::fma(v[1], v[4], v[2] * v[5])));
}

void F_DotProduct_Normalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> a(argc, args);
    const float x1 = ArgFloat(a.get(), 0), y1 = ArgFloat(a.get(), 1);
    const float x2 = ArgFloat(a.get(), 2), y2 = ArgFloat(a.get(), 3);
    const float lengths = std::sqrt(x1 * x1 + y1 * y1) * std::sqrt(x2 * x2 + y2 * y2);
    // Works in float, unlike the plain dot product: (3, 4) with itself gives 25 / 25 = 1. If
    // either vector has length zero this is 0 / 0, which is NaN.
    SetResultReal(result, double((x1 * x2 + y1 * y2) / lengths));
}

void F_DotProduct_3D_Normalised(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    float v[6];
    for (int i = 0; i < 6; ++i) v[i] = ArgFloat(a.get(), i);
    // As in the flat version, the lengths are rooted separately and then multiplied; one root over
    // the product of the squares could round differently.
    const float lengths = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) *
                          std::sqrt(v[3] * v[3] + v[4] * v[4] + v[5] * v[5]);
    SetResultReal(result, double((v[0] * v[3] + v[1] * v[4] + v[2] * v[5]) / lengths));
}

void F_MathAngleDifference(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const float first = ArgFloat(a.get(), 0), second = ArgFloat(a.get(), 1);
    // The inner fmod leaves a value between -360 and 360, and adding 540 makes it positive, so the
    // outer fmod cannot give a negative remainder. For 10 and 350 the steps are -340, 200, 200 and
    // 20. Opposite angles give -180, not 180.
    const float d = std::fmod(std::fmod(first - second, 360.0f) + 540.0f, 360.0f) - 180.0f;
    SetResultReal(result, double(d));
}

void (*g_pSetLLVMVar)(int variable, double value) = nullptr;

void F_MathSetEpsilon(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const double e = Real1(argc, args);
    if (!(e >= 0.0 && e < 1.0)) return;  // NaN included
    g_TWSMathEpsilon = e == 0.0 ? 1e-11 : e;
    // Passes on the stored epsilon and not the argument, so after a call with 0 compiled code also
    // works with 1e-11.
    if (g_pSetLLVMVar != nullptr) g_pSetLLVMVar(1, g_TWSMathEpsilon);
}

void F_MathGetEpsilon(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, g_TWSMathEpsilon); }
