// Colour packing, HSV conversion, blending and multiplying. Everything is computed
// in single precision, as the colour built-ins and particles expect.
#include "core/colour.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/float_maths.h"

namespace {

float Clamp255(float x)
{
    if (!(x >= 0.0f))                             // NaN lands here too
        return 0.0f;
    return x > 255.0f ? 255.0f : x;
}

// The integer part of c × 255 + 0.5, limited to 0..255 before it becomes an integer.
unsigned int ToByte(float c)
{
    return unsigned(Clamp255(c * 255.0f + 0.5f));
}

// Nearest integer, ties to even, wrapped into 0..255 (a blend with t outside 0..1 may
// leave the byte range). Not-a-number gives 0.
unsigned int MergeChannel(unsigned int a, unsigned int b, float t)
{
    const float x = RoundEven(float(a) * (1.0f - t) + float(b) * t);
    if (x >= 0.0f && x < 256.0f)                  // t in 0..1: a byte already, no wrap to take
        return unsigned(x);
    if (!std::isfinite(x))
        return 0;
    float m = std::fmod(x, 256.0f);
    if (m < 0.0f)
        m += 256.0f;
    return unsigned(m);
}

#if defined(__SSE2__)
// The three channels of colour (red lowest) as floats, one a lane, the top lane 0.
__m128 ChannelLanes(unsigned int colour)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_cvtsi32_si128(int(colour & 0xFFFFFF));
    return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero));
}

// MergeChannel on all three channels at once where every blend lands on a byte without
// a wrap (t in 0..1 always does): the same single-precision steps lane by lane, the
// rounding RoundEven's own (2^23 added and taken off, then the whole part). False where
// a lane would need the wrap or is not a number, for MergeChannel to take it. The road
// blends its colours into the fog six times a segment.
bool MergeInBytes(unsigned int a, unsigned int b, float t, unsigned int* out)
{
    const __m128 x = _mm_add_ps(_mm_mul_ps(ChannelLanes(a), _mm_set1_ps(1.0f - t)),
                                _mm_mul_ps(ChannelLanes(b), _mm_set1_ps(t)));
    const __m128 whole = _mm_set1_ps(8388608.0f);
    const __m128 rounded = _mm_sub_ps(_mm_add_ps(x, whole), whole);
    const __m128 inBytes = _mm_and_ps(_mm_cmpge_ps(x, _mm_setzero_ps()), _mm_cmplt_ps(rounded, _mm_set1_ps(256.0f)));
    if (_mm_movemask_ps(inBytes) != 0xF) return false;
    const __m128i lanes = _mm_cvttps_epi32(rounded);
    const __m128i words = _mm_packs_epi32(lanes, lanes);
    const __m128i packed = _mm_packus_epi16(words, words);
    *out = unsigned(_mm_cvtsi128_si32(packed)) & 0xFFFFFF;
    return true;
}
#else
// Without SSE2 every blend goes channel by channel.
bool MergeInBytes(unsigned int, unsigned int, float, unsigned int*) { return false; }
#endif

struct Channels {
    float r, g, b;                                // 0..1
};

Channels HSVToChannels(const THSV& hsv)
{
    const float s = hsv.s / 255.0f;
    const float v = hsv.v / 255.0f;
    if (s == 0.0f)
        return {v, v, v};
    float h = hsv.h * 360.0f / 255.0f;
    if (h == 360.0f)
        h = 0.0f;
    h /= 60.0f;
    const float whole = std::floor(h);
    const float f = h - whole;
    const float p = v * (1.0f - s);
    const float q = v * (1.0f - s * f);
    const float t = v * (1.0f - s * (1.0f - f));
    // Hues outside a turn (a THSV filled in directly) fall to the last sector.
    const int i = (whole >= 0.0f && whole < 6.0f) ? int(whole) : 5;
    switch (i) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

}  // namespace

unsigned int Color_RGB(int r, int g, int b)
{
    return (unsigned(r & 0xFF) << 16) | (unsigned(g & 0xFF) << 8) | unsigned(b & 0xFF);
}

unsigned int Color_RGBToColor(TRGB& rgb)
{
    return unsigned(rgb.r) | (unsigned(rgb.g) << 8) | (unsigned(rgb.b) << 16);
}

unsigned int Color_ColorToRGB(unsigned int& colour)
{
    return ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
}

THSV Color_HSV(float h, float s, float v)
{
    return {Clamp255(h), Clamp255(s), Clamp255(v)};
}

THSV Color_ColorToHSV(unsigned int colour)
{
    const unsigned int rgb = Color_ColorToRGB(colour);
    return Color_RGBtoHSV(TRGB{uint8_t(rgb), uint8_t(rgb >> 8), uint8_t(rgb >> 16)});
}

THSV Color_RGBtoHSV(TRGB rgb)
{
    const float r = float(rgb.r) / 255.0f;
    const float g = float(rgb.g) / 255.0f;
    const float b = float(rgb.b) / 255.0f;
    const float mx = std::fmax(r, std::fmax(g, b));
    const float mn = std::fmin(r, std::fmin(g, b));
    const float d = mx - mn;

    const float s = mx == 0.0f ? 0.0f : d / mx;
    float h = 0.0f;
    if (s != 0.0f) {
        if (r == mx)
            h = (g - b) * 60.0f / d;
        else if (g == mx)
            h = 120.0f + (b - r) * 60.0f / d;
        else
            h = 240.0f + (r - g) * 60.0f / d;
        if (h < 0.0f)
            h += 360.0f;
    }
    return {Clamp255(h * 255.0f / 360.0f), Clamp255(s * 255.0f), Clamp255(mx * 255.0f)};
}

unsigned int Color_HSVToColor(THSV& hsv)
{
    const Channels c = HSVToChannels(hsv);
    return ToByte(c.r) | (ToByte(c.g) << 8) | (ToByte(c.b) << 16);
}

unsigned int Color_HSVToRGB(THSV& hsv)
{
    const Channels c = HSVToChannels(hsv);
    return (ToByte(c.r) << 16) | (ToByte(c.g) << 8) | ToByte(c.b);
}

namespace {
// Channel by channel, for the blends that leave the byte range: apart, so that the
// usual blend saves no registers for it.
[[gnu::noinline]] unsigned int MergeByChannel(unsigned int a, unsigned int b, float t)
{
    return MergeChannel(a & 0xFF, b & 0xFF, t) | (MergeChannel((a >> 8) & 0xFF, (b >> 8) & 0xFF, t) << 8) |
           (MergeChannel((a >> 16) & 0xFF, (b >> 16) & 0xFF, t) << 16);
}
}  // namespace

unsigned int Color_Merge(unsigned int a, unsigned int b, float t)
{
    // One colour at both ends: for a t of moderate size each channel's blend is within
    // a small fraction of the channel and rounds back to it, so the blend is skipped. A
    // line of text in one colour asks this for every corner of every glyph.
    if (a == b && std::fabs(t) <= 1000.0f)
        return a & 0xFFFFFF;
    if (unsigned int merged; MergeInBytes(a, b, t, &merged)) return merged;
    return MergeByChannel(a, b, t);
}

unsigned int Color_MergeRGB(TRGB a, TRGB b, float t)
{
    return (MergeChannel(a.r, b.r, t) << 16) | (MergeChannel(a.g, b.g, t) << 8) | MergeChannel(a.b, b.b, t);
}

unsigned int Color_Multiply(unsigned int a, unsigned int b)
{
    const unsigned int r = (a & 0xFF) * (b & 0xFF) / 255;
    const unsigned int g = ((a >> 8) & 0xFF) * ((b >> 8) & 0xFF) / 255;
    const unsigned int bl = ((a >> 16) & 0xFF) * ((b >> 16) & 0xFF) / 255;
    return r + g * 256 + bl * 65536;              // the make-colour packing: red lowest
}
