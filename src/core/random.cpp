// WELL512a and its two seeding rules. The live state is constant-initialised to what
// InitRandom(0) makes, so it is right before any static initialiser draws from it.
#include "core/random.h"

namespace {

constexpr RndState SeededState(int32_t seed)
{
    RndState s{};
    uint32_t x = uint32_t(seed);
    for (uint32_t& word : s.state) {
        x = (x * 214013u + 2531011u) >> 16;
        word = x;
    }
    s.index = 0;
    s.seed = seed;
    return s;
}

constinit RndState g_rnd = SeededState(0);

}  // namespace

uint8_t g_randomSeedGuard = 0;

void InitRandom(int32_t seed)
{
    g_rnd = SeededState(seed);
}

void InitRandomExt(int32_t seed)
{
    uint32_t x = uint32_t(seed);
    for (uint32_t& word : g_rnd.state) {
        x = x * 214013u + 2531011u;
        word = x & 0x7FFFFFFFu;
    }
    g_rnd.index = 0;
    g_rnd.seed = seed;
}

void GetRndState(RndState& out)
{
    out = g_rnd;
}

void SetRndState(const RndState& state)
{
    g_rnd = state;
    g_rnd.index &= 15;                            // a restored state may come from a peer
}

uint32_t QFRandom()
{
    uint32_t* s = g_rnd.state;
    uint32_t i = g_rnd.index;
    uint32_t a = s[i];
    uint32_t c = s[(i + 13) & 15];
    uint32_t b = a ^ c ^ (a << 16) ^ (c << 15);
    c = s[(i + 9) & 15];
    c ^= c >> 11;
    s[i] = b ^ c;
    uint32_t d = s[i] ^ ((s[i] << 5) & 0xDA442D20u);
    i = (i + 15) & 15;
    a = s[i];
    s[i] = a ^ b ^ d ^ (a << 2) ^ (b << 18) ^ (c << 28);
    g_rnd.index = i;
    return s[i];
}

int32_t iQFRandom()
{
    return int32_t(QFRandom() & 0x7FFFFFFFu);
}

double fQFRandom(double limit)
{
    double r = double(QFRandom()) * (1.0 / 4294967296.0);
    if (limit != 1.0)
        r *= limit;
    return r;
}

uint32_t QFRandom(int32_t n)
{
    uint32_t value = QFRandom();
    if (n == 0)
        return value;
    uint32_t modulus = n < 0 ? 0u - uint32_t(n) : uint32_t(n);   // |INT_MIN| is 2^31
    return value % modulus;
}
