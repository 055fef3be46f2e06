// Random numbers, maths, vectors and angles: the built-ins, their direct entries for
// compiled code, and the registration of the maths area (InitMathFunctions).
//
// Relies on the core's one random generator, the argument fetchers and QFError.
// Every random built-in draws a fixed number of generator words (random,
// random_range and choose one, irandom and irandom_range two): the game's tracks
// depend on it.
#pragma once

#include <cmath>
#include <cstdint>

struct RValue;
class CInstance;
class QFRValue;

#define TW_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// ---------------------------------------------------------------- random numbers
TW_BUILTIN(F_Random);
TW_BUILTIN(F_RandomRange);
TW_BUILTIN(F_IRandom);
TW_BUILTIN(F_IRandomRange);
TW_BUILTIN(F_RandomSetSeed);
TW_BUILTIN(F_RandomGetSeed);
TW_BUILTIN(F_Randomize);
TW_BUILTIN(F_Choose);

// ---------------------------------------------------------------- maths
TW_BUILTIN(F_Abs);
TW_BUILTIN(F_Round);
TW_BUILTIN(F_Floor);
TW_BUILTIN(F_Ceil);
TW_BUILTIN(F_Sign);
TW_BUILTIN(F_Frac);
TW_BUILTIN(F_Sqrt);
TW_BUILTIN(F_Sqr);
TW_BUILTIN(F_Exp);
TW_BUILTIN(F_Ln);
TW_BUILTIN(F_Log2);
TW_BUILTIN(F_Log10);
TW_BUILTIN(F_Logn);
TW_BUILTIN(F_Power);
TW_BUILTIN(F_Sin);
TW_BUILTIN(F_Cos);
TW_BUILTIN(F_Tan);
TW_BUILTIN(F_ArcSin);
TW_BUILTIN(F_ArcCos);
TW_BUILTIN(F_ArcTan);
TW_BUILTIN(F_ArcTan2);
TW_BUILTIN(F_DSin);
TW_BUILTIN(F_DCos);
TW_BUILTIN(F_DTan);
TW_BUILTIN(F_DArcSin);
TW_BUILTIN(F_DArcCos);
TW_BUILTIN(F_DArcTan);
TW_BUILTIN(F_DArcTan2);
TW_BUILTIN(F_DegToRad);
TW_BUILTIN(F_RadToDeg);
TW_BUILTIN(F_Min);
TW_BUILTIN(F_Max);
TW_BUILTIN(F_Mean);
TW_BUILTIN(F_Median);
TW_BUILTIN(F_Clamp);
TW_BUILTIN(F_Lerp);

// ---------------------------------------------------------------- vectors and angles
TW_BUILTIN(F_PointDistance);
TW_BUILTIN(F_PointDistance_3D);
TW_BUILTIN(F_PointDirection);
TW_BUILTIN(F_LengthDirX);
TW_BUILTIN(F_LengthDirY);
TW_BUILTIN(F_DotProduct);
TW_BUILTIN(F_DotProduct_3D);
TW_BUILTIN(F_DotProduct_Normalised);
TW_BUILTIN(F_DotProduct_3D_Normalised);
TW_BUILTIN(F_MathAngleDifference);
// math_set_epsilon(e): e from 0 up to but not including 1 becomes the epsilon
// of value comparisons (0 is stored as 1e-11); other values are ignored.
TW_BUILTIN(F_MathSetEpsilon);
// The compiled-code glue's setter for its own copies of runtime variables; null until
// the glue registers one. math_set_epsilon hands it the new epsilon as variable 1.
extern void (*g_pSetLLVMVar)(int variable, double value);
TW_BUILTIN(F_MathGetEpsilon);

// ---------------------------------------------------------------- direct entries
double QFTWS_random(double n);
double QFTWS_random_range(double a, double b);
double QFTWS_irandom(int64_t n);
double QFTWS_irandom_range(int64_t a, int64_t b);
// The pure ones are inline: compiled code calls them in its inner loops, where a call
// costs more than the sum.
inline double QFTWS_abs(double x) { return std::fabs(x); }
// -1 for NaN, as sign gives it.
inline double QFTWS_sign(double x) { return x > 0.0 ? 1.0 : (x == 0.0 ? 0.0 : -1.0); }
inline double QFTWS_sin(double x) { return std::sin(x); }
inline double QFTWS_cos(double x) { return std::cos(x); }
inline double QFTWS_degtorad(double x) { return (x * 3.141592653589793) / 180.0; }
// from + (to - from) t, rounded once.
inline double QFTWS_lerp(double from, double to, double t) { return std::fma(to - from, t, from); }
// lo first, then hi: with lo above hi the result is hi.
inline double QFTWS_clamp(double x, double lo, double hi)
{
    if (x < lo) x = lo;
    if (x > hi) x = hi;
    return x;
}
QFRValue& QFTWS_min(QFRValue& result, int argc, QFRValue** args);
QFRValue& QFTWS_max(QFRValue& result, int argc, QFRValue** args);
QFRValue& QFTWS_choose(QFRValue& result, int argc, QFRValue** args);
float QFTWS_point_direction(float x1, float y1, float x2, float y2);
float QFTWS_lengthdir_x(float length, float direction);
float QFTWS_lengthdir_y(float length, float direction);

// One long draw R (two words), then (R mod |n|) with the sign of n; n = 0 gives R.
int64_t iScript_Random(int64_t n);

// The round built-in on a real: ties to even, through a saturated signed 64-bit
// integer; infinities and NaN unchanged. Inline for the reals below 2^52 in size, the
// common case (the road rounds three figures a projected point): their sum with 2^52
// is the whole number nearest, ties to even, as nearbyint gives it in the default mode,
// and a -0 it rounds to is 0, as the integer the built-in goes through makes it.
double RoundTiesEvenWide(double x);
inline double RoundTiesEven(double x)
{
    constexpr double kWhole = 4503599627370496.0;  // 2^52: from here on every real is whole
    const double size = std::fabs(x);
    if (size < kWhole) [[likely]] return std::copysign((size + kWhole) - kWhole, x) + 0.0;
    return RoundTiesEvenWide(x);
}

// Registers the maths area's built-ins in their fixed order (their function ids).
void InitMathFunctions();
