// MD5 as RFC 1321 describes it: 64-byte blocks of sixteen little-endian words, four
// rounds of sixteen steps with the sine-derived constants.
#include "core/md5.h"

#include <bit>
#include <cstring>

namespace {

// Computes a 16-byte MD5 digest over data that may arrive in pieces. MD5Init sets the start state,
// MD5Update gathers bytes in the context's block buffer and has Transform fold each full block
// into the state, and MD5Final pads through MD5Update and writes the digest. All progress lives in
// the caller's context, so the calls must come in that order, with MD5Init again before another
// message.
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

uint32_t LoadLE(const unsigned char* p)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more never lands in a signed
    // int's sign bit; the result doesn't depend on the host's byte order or on alignment.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void StoreLE(unsigned char* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

void Transform(uint32_t state[4], const unsigned char block[64])
{
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = LoadLE(block + 4 * i);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int step = 0; step < 64; ++step) {
        const int round = step / 16;
        uint32_t f;
        int k;
        switch (round) {
        case 0: f = (b & c) | (~b & d); k = step; break;
        // The mask keeps the word index in 0 to 15: step 16 gives 81 & 15 = 1, step 17 gives 86 &
        // 15 = 6.
        case 1: f = (b & d) | (c & ~d); k = (5 * step + 1) & 15; break;
        case 2: f = b ^ c ^ d; k = (3 * step + 5) & 15; break;
        default: f = c ^ (b | ~d); k = (7 * step) & 15; break;
        }
        // Taken before the registers shift along, since the next line overwrites a.
        const uint32_t sum = a + f + x[k] + kSine[step];
        a = d;
        d = c;
        c = b;
        b = b + std::rotl(sum, kShift[round][step & 3]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

}  // namespace

void MD5Init(MD5_CTX* ctx)
{
    ctx->bits[0] = ctx->bits[1] = 0;
    ctx->state[0] = 0x67452301;
    ctx->state[1] = 0xefcdab89;
    ctx->state[2] = 0x98badcfe;
    ctx->state[3] = 0x10325476;
    memset(ctx->in, 0, sizeof ctx->in);
    memset(ctx->digest, 0, sizeof ctx->digest);
}

void MD5Update(MD5_CTX* ctx, const unsigned char* data, unsigned int length)
{
    if (data == nullptr || length == 0)
        return;
    unsigned int used = (ctx->bits[0] >> 3) & 63;
    const uint32_t low = ctx->bits[0] + (uint32_t(length) << 3);
    // The shift by 3 drops the length's top three bits, which length >> 29 returns to the high
    // word; a low word smaller than before means the addition wrapped, so one is carried.
    ctx->bits[1] += (length >> 29) + (low < ctx->bits[0] ? 1 : 0);
    ctx->bits[0] = low;

    while (length > 0) {
        const unsigned int take = length < 64 - used ? length : 64 - used;
        memcpy(ctx->in + used, data, take);
        used += take;
        data += take;
        length -= take;
        if (used == 64) {
            Transform(ctx->state, ctx->in);
            used = 0;
        }
    }
}

void MD5Final(MD5_CTX* ctx)
{
    // Saved before padding, because the MD5Update calls below also advance the bit count.
    unsigned char lengthBytes[8];
    StoreLE(lengthBytes, ctx->bits[0]);
    StoreLE(lengthBytes + 4, ctx->bits[1]);

    // 0x80, then zeros up to 56 bytes into a block, then the length.
    static const unsigned char kPadding[64] = {0x80};
    const unsigned int used = (ctx->bits[0] >> 3) & 63;
    // With 3 bytes used it adds 53 to reach 56; with 60 used it adds 60, running into a second
    // block. The most is 64, at 56 used, which is just what kPadding holds.
    MD5Update(ctx, kPadding, used < 56 ? 56 - used : 120 - used);
    MD5Update(ctx, lengthBytes, 8);

    for (int i = 0; i < 4; ++i)
        StoreLE(ctx->digest + 4 * i, ctx->state[i]);
}
