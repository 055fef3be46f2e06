// SHA-1 as FIPS 180-1 describes it: 64-byte blocks of sixteen big-endian words
// expanded to eighty, four rounds of twenty steps.
#include "core/sha1.h"

#include <bit>
#include <cstring>

namespace {

// Folds one full 64-byte Message_Block into the five digest words. Callers fill all 64 bytes
// first; the index goes back to 0 here, so SHA1Input stores its next byte at the start of the
// block.
void ProcessBlock(SHA1Context* ctx)
{
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        const unsigned char* p = ctx->Message_Block + 4 * t;
        // Built byte by byte, so the word is big-endian whatever the machine's own order: bytes 61
        // 62 63 80 (hex) give 0x61626380.
        w[t] = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
    }
    for (int t = 16; t < 80; ++t)
        w[t] = std::rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);

    uint32_t a = ctx->Message_Digest[0], b = ctx->Message_Digest[1], c = ctx->Message_Digest[2];
    uint32_t d = ctx->Message_Digest[3], e = ctx->Message_Digest[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f, k;
        if (t < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999;
        } else if (t < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1;
        } else if (t < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDC;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6;
        }
        const uint32_t temp = std::rotl(a, 5) + f + e + w[t] + k;
        e = d;
        d = c;
        c = std::rotl(b, 30);
        b = a;
        a = temp;
    }
    // Added to the old digest, not stored over it, so the result depends on the blocks before. The
    // sums wrap modulo 2^32.
    ctx->Message_Digest[0] += a;
    ctx->Message_Digest[1] += b;
    ctx->Message_Digest[2] += c;
    ctx->Message_Digest[3] += d;
    ctx->Message_Digest[4] += e;
    ctx->Message_Block_Index = 0;
}

}  // namespace

// Must run before the first SHA1Input, since the struct has no initialisers. It also makes a
// finished or corrupted context usable again.
void SHA1Reset(SHA1Context* ctx)
{
    ctx->Message_Digest[0] = 0x67452301;
    ctx->Message_Digest[1] = 0xEFCDAB89;
    ctx->Message_Digest[2] = 0x98BADCFE;
    ctx->Message_Digest[3] = 0x10325476;
    ctx->Message_Digest[4] = 0xC3D2E1F0;
    ctx->Length_Low = 0;
    ctx->Length_High = 0;
    memset(ctx->Message_Block, 0, sizeof ctx->Message_Block);
    ctx->Message_Block_Index = 0;
    ctx->Computed = 0;
    ctx->Corrupted = 0;
}

void SHA1Input(SHA1Context* ctx, unsigned char const* data, unsigned int length)
{
    // Tested before the state, so empty input after SHA1Result does not corrupt the context.
    if (length == 0 || data == nullptr)
        return;
    if (ctx->Computed != 0 || ctx->Corrupted != 0) {
        ctx->Corrupted = 1;
        return;
    }
    for (unsigned int i = 0; i < length; ++i) {
        ctx->Message_Block[ctx->Message_Block_Index++] = data[i];
        ctx->Length_Low += 8;
        // The low word grows by 8 and so wraps to exactly 0, after 2^29 bytes; only then does the
        // high word go up.
        if (ctx->Length_Low == 0 && ++ctx->Length_High == 0) {
            ctx->Corrupted = 1;
            return;
        }
        if (ctx->Message_Block_Index == 64)
            ProcessBlock(ctx);
    }
}

bool SHA1Result(SHA1Context* ctx)
{
    // Tested before Computed: a context fed more input after its digest was made answers false.
    if (ctx->Corrupted != 0)
        return false;
    if (ctx->Computed != 0)
        return true;

    // 0x80, zeros, and the 64-bit big-endian bit length in the last eight bytes; a
    // second block when fewer than nine bytes are left in this one.
    int i = ctx->Message_Block_Index;
    ctx->Message_Block[i++] = 0x80;
    // i already counts the 0x80. With 55 bytes pending it is 56 and the length still fits; with 56
    // it is 57, so this block is zero-filled and the length goes into the next.
    if (i > 56) {
        memset(ctx->Message_Block + i, 0, size_t(64 - i));
        ProcessBlock(ctx);
        i = 0;
    }
    memset(ctx->Message_Block + i, 0, size_t(56 - i));
    for (int k = 0; k < 4; ++k) {
        ctx->Message_Block[56 + k] = uint8_t(ctx->Length_High >> (24 - 8 * k));
        ctx->Message_Block[60 + k] = uint8_t(ctx->Length_Low >> (24 - 8 * k));
    }
    ProcessBlock(ctx);

    // The message is not kept once the digest is made.
    memset(ctx->Message_Block, 0, sizeof ctx->Message_Block);
    ctx->Length_Low = 0;
    ctx->Length_High = 0;
    ctx->Computed = 1;
    return true;
}
