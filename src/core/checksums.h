// Checksums and small support routines: the CRC-32 table and its checksum
// functions, MurmurHash3 (x86, 32-bit), and two power-of-two helpers.
// Relies on nothing but the C++ library.
//
// The CRC functions never invert the final register: CalcCRC(bytes) is the bitwise
// complement of the usual CRC-32 (zlib's crc32) of the same bytes. Stored files and peers
// rely on that form; keep it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------- CRC-32

extern uint32_t g_crcTable[256];                  // reflected CRC-32, polynomial 0xEDB88320
extern bool g_crcTableInitialised;                // the table is built (true from program load)

// The table is built at compile time (constant initialisation), so every CalcCRC form is
// safe before InitFastCRC and from any thread; InitFastCRC rebuilds it only if the flag
// was cleared, so the start-up sequence's call costs nothing.
void InitFastCRC();
bool CheckFastCRC();                              // true when all 256 entries match a bit-by-bit rebuild

uint32_t CalcCRC(const char* text);                              // up to the terminator, from 0xFFFFFFFF
uint32_t CalcCRC(const char* text, uint32_t crc);                // continues from register crc
uint32_t CalcCRC(const void* bytes, int count);                  // from 0xFFFFFFFF; 0xFFFFFFFF for count <= 0
uint32_t CalcCRC(const void* bytes, int count, uint32_t crc);    // continues; crc for count <= 0
uint32_t CalcCRC(int32_t value);                                 // its 4 bytes, least significant first
uint32_t CalcCRC(uint64_t value);                                // its 8 bytes, least significant first
// A char pointer with a count is either text with a register or bytes with a count:
// say which (cast the bytes to const void*, or pass the register as uint32_t).
uint32_t CalcCRC(const char* text, int count) = delete;

uint32_t CalcCRC_string(const char* text);        // 0xFFFFFFFF for null or empty text, else CalcCRC(text)

// ---------------------------------------------------------------- hashing and bits

// MurmurHash3_x86_32, 4-byte blocks read as little-endian words; a length of 0 or less
// hashes no bytes. The runtime hash map's text keys use seed 0. Inline (below): a call
// costs a tenth of a short text key's lookup.
inline uint32_t murmurhash(const void* bytes, int length, uint32_t seed);

// The smallest power of two not below value; 0 gives 0, and so does every value above
// 0x80000000 (no 32-bit power of two lies above it).
uint32_t NextPowerOfTwo(uint32_t value);

// The position of the highest set bit (de Bruijn multiply); 0 gives 0.
uint32_t FastLog2(uint32_t value);

// ---------------------------------------------------------------- murmurhash body

inline uint32_t murmurhash(const void* bytes, int length, uint32_t seed)
{
    constexpr uint32_t c1 = 0xCC9E2D51u;
    constexpr uint32_t c2 = 0x1B873593u;
    const unsigned char* data = static_cast<const unsigned char*>(bytes);
    const uint32_t len = length > 0 ? uint32_t(length) : 0u;
    const uint32_t blocks = len / 4;

    uint32_t h = seed;
    for (uint32_t i = 0; i < blocks; ++i) {
        uint32_t k;
        std::memcpy(&k, data + i * 4, 4);
        if constexpr (std::endian::native == std::endian::big) k = __builtin_bswap32(k);
        k *= c1;
        k = std::rotl(k, 15);
        k *= c2;
        h ^= k;
        h = std::rotl(h, 13);
        h = h * 5 + 0xE6546B64u;
    }

    const unsigned char* tail = data + blocks * 4;
    uint32_t k = 0;
    switch (len & 3) {
    case 3: k ^= uint32_t(tail[2]) << 16; [[fallthrough]];
    case 2: k ^= uint32_t(tail[1]) << 8; [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = std::rotl(k, 15);
        k *= c2;
        h ^= k;
    }

    h ^= len;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h;
}
