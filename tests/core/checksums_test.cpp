// Checksums and small support routines: CRC against zlib's crc32, MurmurHash3
// against an independent reference (tests/data/make_murmur_vectors.py), the bit helpers
// against plain loops.
#include "core/checksums.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "support/hex_bytes.h"

namespace {

// zlib's crc32 inverts its register at the end and CalcCRC does not, so callers compare CalcCRC
// with the complement of this value.
uint32_t ZlibCrc(const void* bytes, size_t count)
{
    return uint32_t(crc32(0L, static_cast<const Bytef*>(bytes), uInt(count)));
}

}  // namespace

TEST(Checksums, TableIsTheReflectedCrc32AndUsableBeforeInit)
{
    // Constant-initialised: valid before InitFastCRC, which then changes nothing.
    EXPECT_TRUE(g_crcTableInitialised);
    EXPECT_TRUE(CheckFastCRC());
    EXPECT_EQ(g_crcTable[0], 0u);
    EXPECT_EQ(g_crcTable[1], 0x77073096u);
    // Index 128 has only bit 7 set: seven shifts bring it down to 1, and the eighth step shifts it
    // out and leaves the reflected polynomial itself.
    EXPECT_EQ(g_crcTable[128], 0xEDB88320u);
    EXPECT_EQ(g_crcTable[255], 0x2D02EF8Du);
    const uint32_t before = CalcCRC("abc");
    InitFastCRC();
    InitFastCRC();
    EXPECT_TRUE(CheckFastCRC());
    EXPECT_EQ(CalcCRC("abc"), before);
}

TEST(Checksums, CheckFastCRCSeesADamagedEntryAndInitRebuilds)
{
    const uint32_t saved = g_crcTable[77];
    // One flipped bit must be enough for the check to fail. The table is a global shared with the
    // other tests in this process, so the rebuild below also repairs it for them.
    g_crcTable[77] ^= 0x10u;
    EXPECT_FALSE(CheckFastCRC());
    g_crcTableInitialised = false;
    InitFastCRC();
    EXPECT_TRUE(g_crcTableInitialised);
    EXPECT_TRUE(CheckFastCRC());
    EXPECT_EQ(g_crcTable[77], saved);
}

TEST(Checksums, DocumentedEdgeValues)
{
    // The result is the raw register: 0xCADBBE3D is the complement of the usual CRC-32 of "abc",
    // 0x352441C2. With no bytes to read, or a negative count, the starting register 0xFFFFFFFF
    // comes back unchanged.
    EXPECT_EQ(CalcCRC("abc"), 0xCADBBE3Du);
    EXPECT_EQ(~CalcCRC("abc"), 0x352441C2u);
    EXPECT_EQ(CalcCRC(static_cast<const void*>("abc"), 3), 0xCADBBE3Du);
    EXPECT_EQ(CalcCRC(static_cast<const void*>("abc"), 0), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC(static_cast<const void*>("abc"), -5), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC(static_cast<const void*>(nullptr), 0), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC(""), 0xFFFFFFFFu);

    // Integers hash as their bytes with the lowest first, so 1 equals the bytes 01 00 00 00 and -2
    // equals FE FF FF FF.
    const unsigned char one[4] = {1, 0, 0, 0};
    EXPECT_EQ(CalcCRC(int32_t(1)), CalcCRC(one, 4));
    const unsigned char minus2[4] = {0xFE, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(CalcCRC(int32_t(-2)), CalcCRC(minus2, 4));
    const unsigned char big[8] = {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x81};
    EXPECT_EQ(CalcCRC(uint64_t(0x8102030405060708ull)), CalcCRC(big, 8));
    EXPECT_EQ(CalcCRC(uint64_t(0)), ~ZlibCrc("\0\0\0\0\0\0\0\0", 8));

    EXPECT_EQ(CalcCRC_string(nullptr), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC_string(""), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCRC_string("abc"), 0xCADBBE3Du);
}

TEST(Checksums, CalcCRCIsTheComplementOfZlibCrc32)
{
    std::mt19937 rng(1135);
    std::vector<unsigned char> buffer(4096);
    for (auto& b : buffer) b = static_cast<unsigned char>(rng());
    for (int trial = 0; trial < 200; ++trial) {
        const size_t start = rng() % buffer.size();
        // The + 1 lets a run reach the last byte of the buffer, and lets count be 0; start + count
        // never exceeds 4096.
        const size_t count = rng() % (buffer.size() - start + 1);
        const unsigned char* p = buffer.data() + start;
        ASSERT_EQ(CalcCRC(p, int(count)), ~ZlibCrc(p, count)) << "start " << start << " count " << count;

        // Register continuation: the CRC of a split buffer, carried through the register.
        const size_t split = count == 0 ? 0 : rng() % (count + 1);
        // Since the register is returned without a final inversion, the first part's result serves
        // directly as the starting value for the second. A split at 0 or at count leaves one part
        // empty and must change nothing.
        const uint32_t first = CalcCRC(p, int(split));
        ASSERT_EQ(CalcCRC(p + split, int(count - split), first), CalcCRC(p, int(count)));
    }
}

TEST(Checksums, TextFormsMatchTheByteForms)
{
    // The last text holds bytes above 0x7F, which would go wrong if a signed char were used to
    // form the table index.
    const char* texts[] = {"", "a", "abc", "The quick brown fox jumps over the lazy dog", "\xC3\xA9t\xC3\xA9"};
    for (const char* t : texts) {
        const int n = int(std::strlen(t));
        EXPECT_EQ(CalcCRC(t), CalcCRC(static_cast<const void*>(t), n)) << t;
        EXPECT_EQ(CalcCRC(t), ~ZlibCrc(t, size_t(n))) << t;
        EXPECT_EQ(CalcCRC(t, 0x12345678u), CalcCRC(static_cast<const void*>(t), n, 0x12345678u)) << t;
    }
    // Text with a register continues: "abc" then "def" is "abcdef".
    EXPECT_EQ(CalcCRC("def", CalcCRC("abc")), CalcCRC("abcdef"));
}

TEST(Checksums, MurmurHashMatchesTheReferenceVectors)
{
    struct Vector {
        const char* hex;
        uint32_t seed;
        uint32_t hash;
    };
    static const Vector kVectors[] = {
#include "data/murmur3_x86_32_vectors.inc"
    };
    // A table that came out short would let the loop below pass while testing little, so its size
    // is checked first.
    ASSERT_GT(sizeof(kVectors) / sizeof(kVectors[0]), 80u);
    for (const Vector& v : kVectors) {
        const std::vector<unsigned char> bytes = FromHex(v.hex);
        EXPECT_EQ(murmurhash(bytes.data(), int(bytes.size()), v.seed), v.hash)
            << "input " << v.hex << " seed " << v.seed;
    }
    // The published anchors, and a negative length hashing no bytes.
    EXPECT_EQ(murmurhash("abc", 3, 0), 0xB3DD93FAu);
    // With seed 0 and no bytes the hash state stays 0, and the final mixing maps 0 to 0. With seed
    // 1 the same path gives 0x514E28B7, whether the count is 0 or negative.
    EXPECT_EQ(murmurhash("", 0, 0), 0u);
    EXPECT_EQ(murmurhash(nullptr, 0, 1), 0x514E28B7u);
    EXPECT_EQ(murmurhash("abc", -1, 1), 0x514E28B7u);
    EXPECT_EQ(murmurhash("Hello, world!", 13, 1234), 0xFAF6CDB3u);
}

TEST(Checksums, MurmurHashReadsUnalignedBlocks)
{
    const char text[] = "xxhello world, unaligned";
    alignas(8) char aligned[sizeof(text)];
    std::memcpy(aligned, text + 1, sizeof(text) - 1);
    // The 23 bytes make five 4-byte blocks and a tail of 3, so both the block loop and the tail
    // are compared.
    const int n = int(std::strlen(text + 1));
    EXPECT_EQ(murmurhash(text + 1, n, 7), murmurhash(aligned, n, 7));
}

TEST(Checksums, NextPowerOfTwoAndFastLog2AgainstPlainLoops)
{
    auto referenceNext = [](uint32_t v) -> uint32_t {
        if (v == 0) return 0;
        // The counter is 64 bits wide so that doubling 2^31 gives 2^32 and ends the loop; in 32
        // bits it would wrap to 0 and never end.
        for (uint64_t p = 1; p <= 0x80000000ull; p <<= 1) {
            if (p >= v) return uint32_t(p);
        }
        return 0;  // nothing representable lies above 2^31
    };
    // The highest set bit is the last to overwrite the result: 1025 has bits 0 and 10 set and
    // gives 10. Zero has none and gives 0.
    auto referenceLog2 = [](uint32_t v) -> uint32_t {
        uint32_t bit = 0;
        for (uint32_t i = 0; i < 32; ++i) {
            if (v & (1u << i)) bit = i;
        }
        return bit;
    };
    std::vector<uint32_t> values = {0, 1, 2, 3, 4, 5, 7, 8, 9, 1023, 1024, 1025, 0x7FFFFFFFu,
                                    0x80000000u, 0x80000001u, 0xFFFFFFFEu, 0xFFFFFFFFu};
    // Rounding errors show at the neighbours of a power of two. For i = 10 these are 1023, 1024
    // and 1025, which round up to 1024, 1024 and 2048.
    for (uint32_t i = 0; i < 32; ++i) {
        values.push_back(1u << i);
        values.push_back((1u << i) - 1);
        values.push_back((1u << i) + 1);
    }
    std::mt19937 rng(5);
    // Shifting by 0 to 31 bits spreads the values over many magnitudes; unshifted, about half of
    // them would have bit 31 set.
    for (int i = 0; i < 1000; ++i) values.push_back(uint32_t(rng()) >> (rng() % 32));
    for (uint32_t v : values) {
        EXPECT_EQ(NextPowerOfTwo(v), referenceNext(v)) << v;
        EXPECT_EQ(FastLog2(v), referenceLog2(v)) << v;
    }
    // The documented edge values.
    EXPECT_EQ(NextPowerOfTwo(1), 1u);
    EXPECT_EQ(NextPowerOfTwo(5), 8u);
    EXPECT_EQ(NextPowerOfTwo(1024), 1024u);
    EXPECT_EQ(NextPowerOfTwo(1025), 2048u);
    EXPECT_EQ(NextPowerOfTwo(0), 0u);
    EXPECT_EQ(FastLog2(1), 0u);
    EXPECT_EQ(FastLog2(1024), 10u);
    EXPECT_EQ(FastLog2(0xFFFFFFFFu), 31u);
    EXPECT_EQ(FastLog2(0), 0u);
}
