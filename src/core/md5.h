// MD5 (RFC 1321) for the hashing built-ins. Relies on nothing but the C library.
// Callers print the digest as 32 lower-case hexadecimal digits, two per byte in order.
#pragma once

#include <cstdint>

struct MD5_CTX {
    uint32_t bits[2];                             // message length in bits, low word first
    uint32_t state[4];                            // A, B, C, D
    unsigned char in[64];                         // the block being filled
    unsigned char digest[16];                     // filled by MD5Final
};

void MD5Init(MD5_CTX* ctx);
void MD5Update(MD5_CTX* ctx, const unsigned char* data, unsigned int length);  // each full block at once
void MD5Final(MD5_CTX* ctx);                      // pads; the digest field then holds the 16 bytes
