// SHA-1 (FIPS 180-1) for the hashing built-ins, the WebSocket handshake and the
// secure-save key. Relies on nothing but the C library.
// Callers print each digest word as eight lower-case hexadecimal digits (40 in all);
// the 20 digest bytes are the five words, each big-endian.
//
// Input after SHA1Result, or once the context is corrupted, marks it corrupted and is
// ignored; so does a message longer than 2^64 − 1 bits. SHA1Result of a corrupted
// context is false. A second SHA1Result returns true and changes nothing.
#pragma once

#include <cstdint>

struct SHA1Context {
    uint32_t Message_Digest[5];                   // H0..H4
    uint32_t Length_Low;                          // message length in bits, low word
    uint32_t Length_High;                         // and high word
    unsigned char Message_Block[64];              // the block being filled
    int32_t Message_Block_Index;                  // bytes in Message_Block
    int32_t Computed;                             // SHA1Result has padded the message
    int32_t Corrupted;                            // input was refused
};

void SHA1Reset(SHA1Context* ctx);
void SHA1Input(SHA1Context* ctx, unsigned char const* data, unsigned int length);  // each full block at once
bool SHA1Result(SHA1Context* ctx);                // true when the digest words hold the result
