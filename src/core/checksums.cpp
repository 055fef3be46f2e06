// Checksums and small support routines: CRC-32 register functions over a
// table built at compile time, NextPowerOfTwo and FastLog2. murmurhash is inline in the
// header: it sits on the hash map's text-key path.
#include "core/checksums.h"

#include <array>

// ---------------------------------------------------------------- CRC table

namespace {

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;

// Entry i: i shifted right eight times, each time exclusive-or the polynomial when the
// bit shifted out was 1.
constexpr uint32_t CrcEntry(uint32_t i)
{
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) {
        c = (c & 1u) ? (c >> 1) ^ kCrcPolynomial : (c >> 1);
    }
    return c;
}

constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) table[i] = CrcEntry(i);
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();
static_assert(kCrcTable[1] == 0x77073096u && kCrcTable[255] == 0x2D02EF8Du);

inline uint32_t CrcStep(uint32_t crc, uint8_t b)
{
    return g_crcTable[(crc ^ b) & 0xFFu] ^ (crc >> 8);
}

}  // namespace

// Constant-initialised from kCrcTable, so it is valid before any code runs.
constinit uint32_t g_crcTable[256] = {
#define TW_CRC_ROW(r) kCrcTable[r + 0], kCrcTable[r + 1], kCrcTable[r + 2], kCrcTable[r + 3], \
                      kCrcTable[r + 4], kCrcTable[r + 5], kCrcTable[r + 6], kCrcTable[r + 7]
#define TW_CRC_ROWS(r) TW_CRC_ROW(r), TW_CRC_ROW(r + 8), TW_CRC_ROW(r + 16), TW_CRC_ROW(r + 24)
    TW_CRC_ROWS(0),   TW_CRC_ROWS(32),  TW_CRC_ROWS(64),  TW_CRC_ROWS(96),
    TW_CRC_ROWS(128), TW_CRC_ROWS(160), TW_CRC_ROWS(192), TW_CRC_ROWS(224),
#undef TW_CRC_ROWS
#undef TW_CRC_ROW
};
constinit bool g_crcTableInitialised = true;

void InitFastCRC()
{
    if (g_crcTableInitialised) return;
    for (uint32_t i = 0; i < 256; ++i) g_crcTable[i] = CrcEntry(i);
    g_crcTableInitialised = true;
}

bool CheckFastCRC()
{
    for (uint32_t i = 0; i < 256; ++i) {
        if (g_crcTable[i] != CrcEntry(i)) return false;
    }
    return true;
}

// ---------------------------------------------------------------- CRC functions

uint32_t CalcCRC(const char* text, uint32_t crc)
{
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        crc = CrcStep(crc, *p);
    }
    return crc;
}

uint32_t CalcCRC(const char* text)
{
    return CalcCRC(text, 0xFFFFFFFFu);
}

uint32_t CalcCRC(const void* bytes, int count, uint32_t crc)
{
    const unsigned char* p = static_cast<const unsigned char*>(bytes);
    for (int i = 0; i < count; ++i) crc = CrcStep(crc, p[i]);
    return crc;
}

uint32_t CalcCRC(const void* bytes, int count)
{
    return CalcCRC(bytes, count, 0xFFFFFFFFu);
}

uint32_t CalcCRC(int32_t value)
{
    uint32_t crc = 0xFFFFFFFFu;
    uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i, v >>= 8) crc = CrcStep(crc, uint8_t(v));
    return crc;
}

uint32_t CalcCRC(uint64_t value)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (int i = 0; i < 8; ++i, value >>= 8) crc = CrcStep(crc, uint8_t(value));
    return crc;
}

uint32_t CalcCRC_string(const char* text)
{
    if (text == nullptr || *text == '\0') return 0xFFFFFFFFu;
    return CalcCRC(text);
}

// ---------------------------------------------------------------- bits

uint32_t NextPowerOfTwo(uint32_t value)
{
    // value - 1 with every lower bit set, plus 1; 0 wraps to 0 and so do values above 2^31.
    uint32_t v = value - 1;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return v + 1;
}

uint32_t FastLog2(uint32_t value)
{
    static constexpr uint8_t kDeBruijnBits[32] = {
        0, 9, 1, 10, 13, 21, 2, 29, 11, 14, 16, 18, 22, 25, 3, 30,
        8, 12, 20, 28, 15, 17, 24, 7, 19, 27, 23, 6, 26, 5, 4, 31,
    };
    uint32_t v = value;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return kDeBruijnBits[(v * 0x07C4ACDDu) >> 27];
}
