// Whole-range operations of the buffer: copies, fill, files, compression against
// Python's zlib, Base64 against RFC 4648 and Python's base64, digests against
// hashlib and zlib.crc32.
#include <cmath>
#include <cstring>
#include <zlib.h>

#include "data/base64.h"
#include "data/buffer.h"
#include "files/files_support.h"

namespace {

#include "data/files_vectors.inc"

// The message is hex decoded once and then appended repeat times, so a long input needs just a
// short unit in the table. The digests are compared as text, letter case included.
struct DigestVector {
    const char* hex;
    int repeat;
    const char* md5;
    const char* sha1;
};

const DigestVector kDigests[] = {
#include "data/digest_vectors.inc"
};

// Rebuilds the plain data behind the zlib vectors from a seed and a length. Changing the constants
// or the run rule makes it disagree with the stored streams. Seed 1 steps x to 1103527590: (x >>
// 8) % 40 is 14, so the first run is 15 bytes long, with value (x >> 16) & 15 = 6.
std::vector<uint8_t> Seeded(unsigned seed, int length)
{
    std::vector<uint8_t> out;
    uint32_t x = seed;
    while (int(out.size()) < length) {
        // The unsigned product wraps modulo 2^32 and the mask keeps 31 bits, so the sequence is
        // the same on every platform.
        x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
        const int run = 1 + int((x >> 8) % 40);
        for (int i = 0; i < run; ++i) out.push_back(uint8_t((x >> 16) & 0x0F));
    }
    // The last run may overshoot by up to 39 bytes, which are cut here.
    out.resize(size_t(length));
    return out;
}

// Loads raw bytes and marks them as used without moving m_Tell. The fatal assertion returns from
// this helper alone, so the calling test goes on after a failure here. The memcpy is skipped for
// an empty vector, whose data() may be null.
void Fill(IBuffer& b, const std::vector<uint8_t>& bytes)
{
    ASSERT_GE(b.m_Size, bytes.size());
    if (!bytes.empty()) std::memcpy(b.m_pData, bytes.data(), bytes.size());
    b.m_UsedSize = int(bytes.size());
}

std::string Text(const RValue& v)
{
    return TextOf(v);
}

class BufferFiles : public FileAreas {};

}  // namespace

TEST(BufferRanges, CopiesWrapAndGrowAsTheirFormatsSay)
{
    IBuffer src(12, eBuffer_Format_Wrap, 1);
    for (int i = 0; i < 12; ++i) src.m_pData[i] = uint8_t(i);
    src.m_UsedSize = 12;
    IBuffer dst(16, eBuffer_Format_Fixed, 1);
    // Ten bytes from offset 8 of twelve: 8 to 11 come first, then the read wraps to 0 and takes 0
    // to 5.
    EXPECT_EQ(src.Copy(8, 10, &dst, 0, true), 10);
    EXPECT_EQ(Hex(dst.m_pData, 10), "08090a0b000102030405");
    EXPECT_EQ(dst.m_UsedSize, 10);
    EXPECT_EQ(dst.m_Tell, 0);

    IBuffer grow(4, eBuffer_Format_Grow, 1);
    const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
    // The result is the position after the last byte written, not a count: 10 + 6 = 16.
    EXPECT_EQ(CopyMemoryToBuffer(&grow, six, 6, 0, 6, 10, true, false, false), 16);
    EXPECT_EQ(grow.m_Size, 16u) << "exactly the end";
    EXPECT_EQ(Hex(grow.m_pData + 10, 6), "010203040506");

    IBuffer fixed(4, eBuffer_Format_Fixed, 1);
    EXPECT_EQ(CopyMemoryToBuffer(&fixed, six, 6, 0, 6, 2, false, false, false), 4) << "cut at the end";
    // Offset 4 is already the end of the fixed buffer, so there is no room for a single byte and
    // the result is -1. An empty source gives -1 as well.
    EXPECT_EQ(CopyMemoryToBuffer(&fixed, six, 6, 0, 6, 4, false, false, false), -1);
    EXPECT_EQ(CopyMemoryToBuffer(&fixed, six, 0, 0, 6, 0, false, false, false), -1);
    IBuffer wrap(4, eBuffer_Format_Wrap, 1);
    // The bytes land at 3, 0, 1, 2, 3, 0, so 5 replaces 1 and 6 replaces 2. The end position 3 + 6
    // = 9 comes back as 9 % 4 = 1.
    EXPECT_EQ(CopyMemoryToBuffer(&wrap, six, 6, 0, 6, 3, false, true, false), 1);
    EXPECT_EQ(Hex(wrap.m_pData, 4), "06030405") << "six bytes go round the four more than once";

    uint8_t mem[4] = {};
    // Here the source wraps: from offset 5 it yields 6, then 1 and 2 from the start.
    EXPECT_EQ(CopyMemoryToMemory(mem, 4, six, 6, 5, 3, 0, false, true), 3);
    EXPECT_EQ(Hex(mem, 3), "060102");

    IBuffer empty(8, eBuffer_Format_Fixed, 1);
    IBuffer to(8, eBuffer_Format_Fixed, 1);
    EXPECT_EQ(empty.Copy(0, 4, &to, 0, true), -1) << "nothing used, nothing copied";
}

TEST(BufferRanges, FillPutsElementsAtAlignedPositions)
{
    struct Case { int offset; int size; const char* before; const char* after; };
    // With alignment 4 the one-byte elements go to 0 and 4, and the gaps between them are zeroed.
    // Offset 1 is rounded up to 4, leaving byte 0 alone but clearing 1 to 3. Size 6 ends the range
    // after byte 5, so bytes 6 and 7 keep their ff.
    const Case cases[] = {
        {0, 8, "ffffffffffffffff", "0700000007000000"},
        {1, 8, "ffffffffffffffff", "ff00000007000000"},
        {0, 6, "ffffffffffffffff", "070000000700ffff"},
    };
    for (const Case& c : cases) {
        IBuffer b(8, eBuffer_Format_Fixed, 4);
        Fill(b, FromHex(c.before));
        b.m_UsedSize = 0;
        RValue seven = Real(7);
        EXPECT_EQ(b.Fill(c.offset, c.size, eBuffer_U8, &seven, -1, true), 1);
        EXPECT_EQ(Hex(b.m_pData, 8), c.after) << c.offset << "/" << c.size;
        EXPECT_EQ(b.m_Tell, 0);
    }
    IBuffer s(8, eBuffer_Format_Fixed, 1);
    RValue text = Text("ab");
    // The result is the size of one element, not how many were written: "ab" and its zero byte
    // make 3. Two of them fit in 8 bytes, which puts the used size at 6.
    EXPECT_EQ(s.Fill(0, -1, eBuffer_String, &text, -1, true), 3);
    FREE_RValue(&text);
    EXPECT_EQ(Hex(s.m_pData, 8), "6162006162000000") << "the last two bytes hold no whole element";
    EXPECT_EQ(s.m_UsedSize, 6);
}

TEST(BufferRanges, CompressionAgreesWithPythonZlib)
{
    for (const ZlibStream& z : kZlibStreams) {
        const std::vector<uint8_t> data = Seeded(z.seed, z.length);
        const std::vector<uint8_t> stream = FromHex(z.hex);

        // Python's stream inflates to the data.
        IBuffer in(int(stream.size()), eBuffer_Format_Grow, 1);
        Fill(in, stream);
        uint32_t length = 0;
        uint8_t* out = in.Decompress(length);
        ASSERT_NE(out, nullptr) << z.seed;
        ASSERT_EQ(length, data.size());
        EXPECT_EQ(std::memcmp(out, data.data(), data.size()), 0);
        MemoryManager::Free(out);

        // Ours inflates with zlib itself.
        IBuffer plain(int(data.size()), eBuffer_Format_Fixed, 1);
        Fill(plain, data);
        uint8_t* packed = plain.Compress(0, -1, length);
        ASSERT_NE(packed, nullptr);
        EXPECT_EQ(packed[0], 0x78) << "a zlib header";
        // One byte of slack lets an output that is one byte too long show up as a wrong length
        // instead of a failed call, and keeps the vector from being empty.
        std::vector<uint8_t> back(data.size() + 1);
        uLongf backLength = uLongf(back.size());
        ASSERT_EQ(uncompress(back.data(), &backLength, packed, length), Z_OK);
        ASSERT_EQ(backLength, data.size());
        EXPECT_EQ(std::memcmp(back.data(), data.data(), data.size()), 0);
        MemoryManager::Free(packed);
    }
    IBuffer empty(8, eBuffer_Format_Grow, 1);
    // Starts nonzero so that the check below proves the call resets it.
    uint32_t length = 7;
    EXPECT_EQ(empty.Compress(0, -1, length), nullptr);
    EXPECT_EQ(length, 0u);
}

TEST(BufferRanges, BrokenStreamsDecompressToNothing)
{
    // The codes are those Python's zlib.decompress reports for the same bytes (-3 a bad
    // header, -5 a stream cut short); zlib gives a message for the first only.
    struct Case {
        const char* input;
        const char* line;
    };
    const Case cases[] = {
        {"not a zlib stream", "inflate failed with error:-3 incorrect header check\n"},
        {"\x78\x9c\x4b\x4c", "inflate failed with error:-5 \n"},
        {"\x78\x9c", "inflate failed with error:-5 \n"},
    };
    for (const Case& c : cases) {
        OutputCapture console;
        // The buffer is larger than its input, so the -5 cases also show that the stream ends at
        // the used size: unused zero bytes after the two-byte header would read as a bad stored
        // block, which is error -3.
        IBuffer b(32, eBuffer_Format_Grow, 1);
        Fill(b, std::vector<uint8_t>(c.input, c.input + std::strlen(c.input)));
        uint32_t length = 9;
        EXPECT_EQ(b.Decompress(length), nullptr) << c.input;
        EXPECT_EQ(length, 0u);
        EXPECT_EQ(OutputCapture::Text(), c.line);
    }
    OutputCapture console;

    // A small stream that inflates past the limit stops at the limit.
    std::vector<uint8_t> zeros(1 << 18);
    uLongf packedLength = compressBound(uLong(zeros.size()));
    std::vector<uint8_t> packed(packedLength);
    ASSERT_EQ(compress(packed.data(), &packedLength, zeros.data(), uLong(zeros.size())), Z_OK);
    // compress has replaced the bound with the real length, so the unused tail is dropped.
    packed.resize(packedLength);
    const uint32_t limit = g_BufferDecompressLimit;
    // 65536 bytes is a quarter of the 262144 the stream holds. The limit is global, so it must be
    // put back before anything that can leave the test; an ASSERT placed before the restore could
    // leak the low limit into later tests.
    g_BufferDecompressLimit = 64 * 1024;
    IBuffer bomb(int(packed.size()), eBuffer_Format_Grow, 1);
    Fill(bomb, packed);
    uint32_t length = 0;
    EXPECT_EQ(bomb.Decompress(length), nullptr);
    g_BufferDecompressLimit = limit;
    // The same buffer now inflates in full, so the refused attempt left its stream intact.
    uint8_t* whole = bomb.Decompress(length);
    ASSERT_NE(whole, nullptr);
    EXPECT_EQ(length, zeros.size());
    MemoryManager::Free(whole);
}

TEST(BufferRanges, Base64FollowsRfc4648)
{
    for (const Base64Case& c : kBase64Cases) {
        // The one case with a zero byte inside is five bytes long.
        const size_t n = std::strcmp(c.encoded, "//79AAE=") == 0 ? 5 : std::strlen(c.plain);
        // The spare byte must not reach the text: a length of -1 encodes up to the used size, not
        // m_Size.
        IBuffer b(int(n) + 1, eBuffer_Format_Grow, 1);
        Fill(b, std::vector<uint8_t>(c.plain, c.plain + n));
        RValue r = Undefined();
        b.Base64encode(&r, 0, -1);
        EXPECT_EQ(Text(r), c.encoded);
        FREE_RValue(&r);

        IBuffer d(0, eBuffer_Format_Grow, 1);
        EXPECT_EQ(d.Base64decode(c.encoded, 0, -1), n > 0 ? 1 : 0);
        EXPECT_EQ(d.m_UsedSize, int(n)) << c.encoded;
        if (n > 0) {
            EXPECT_EQ(std::memcmp(d.m_pData, c.plain, n), 0);
        }
    }
    EXPECT_EQ(base64_decoded_length("Zm9v"), 3);
    EXPECT_EQ(base64_decoded_length("Zm8="), 2);
    EXPECT_EQ(base64_decoded_length("Zg=="), 1);
    // Missing padding is accepted: six characters carry 36 bits, which is four whole bytes.
    EXPECT_EQ(base64_decoded_length("Zm9vYm"), 4);
    EXPECT_LT(base64_decoded_length(""), 1);

    // Decoding stops at the first character outside the alphabet.
    char out[8] = {};
    EXPECT_EQ(base64_decode("Zg Zm9v", sizeof out, out, true), 1u);
    EXPECT_STREQ(out, "f");
    IBuffer d(0, eBuffer_Format_Grow, 1);
    // Stopping early still counts as success, so a caller has to look at m_UsedSize to learn how
    // much was decoded.
    EXPECT_EQ(d.Base64decode("Zm9v!!!!Zm9v", 0, -1), 1);
    EXPECT_EQ(d.m_UsedSize, 3) << "only the bytes that decoded";

    char small[4];
    ErrorCapture errors;
    const std::string report = errors.During([&] { base64_encode("foobar", 6, small, sizeof small); });
    EXPECT_NE(report.find("encoded size 8, buffer size 4"), std::string::npos) << report;
    // A text exactly as long as the room fits; only its terminator has no room.
    char exact[9];
    std::memset(exact, '#', sizeof exact);
    EXPECT_EQ(errors.During([&] { base64_encode("foobar", 6, exact, 8); }), "");
    // The ninth byte is still '#', so a result that fills its room exactly is not terminated and
    // can't be read as a C string.
    EXPECT_EQ(std::string(exact, 9), "Zm9vYmFy#");

    char* url = urlEncode("a b\xc3\xa9-._~/");
    EXPECT_STREQ(url, "a%20b%C3%A9-._~%2F");
    QFFree(url);
    // Empty input gives null, not an empty string, so callers need a null check before using the
    // result.
    EXPECT_EQ(urlEncode(""), nullptr);
}

TEST(BufferRanges, DigestsMatchHashlibAndZlib)
{
    for (const DigestVector& v : kDigests) {
        std::vector<uint8_t> unit = FromHex(v.hex);
        std::vector<uint8_t> data;
        for (int i = 0; i < v.repeat; ++i) data.insert(data.end(), unit.begin(), unit.end());
        IBuffer b(int(data.size()), eBuffer_Format_Fixed, 1);
        // m_UsedSize is left unset because the digests, unlike Base64encode, take -1 as up to
        // m_Size.
        if (!data.empty()) std::memcpy(b.m_pData, data.data(), data.size());
        RValue r = Undefined();
        b.SHA1(&r, 0, -1);
        EXPECT_EQ(Text(r), v.sha1) << v.hex;
        FREE_RValue(&r);
        if (data.empty()) continue;   // a buffer of size 0 has no MD5
        b.MD5(&r, 0, -1);
        EXPECT_EQ(Text(r), v.md5) << v.hex;
        FREE_RValue(&r);
    }
    for (const CrcCase& c : kCrcCases) {
        const size_t n = std::strlen(c.text);
        IBuffer b(int(n), eBuffer_Format_Fixed, 1);
        if (n > 0) std::memcpy(b.m_pData, c.text, n);
        RValue r = Undefined();
        b.CRC32(&r, 0, -1);
        // CRC32 returns the complement of zlib's value, without the standard's last inversion; a
        // zlib CRC of 0 comes back as 4294967295. A double holds any 32-bit value exactly.
        EXPECT_EQ(r.val, double(~c.crc)) << c.text;
    }

    // Digests cover the size, wrapping from the offset in a wrap buffer.
    IBuffer w(4, eBuffer_Format_Wrap, 1);
    Fill(w, {1, 2, 3, 4});
    IBuffer straight(4, eBuffer_Format_Fixed, 1);
    Fill(straight, {3, 4, 1, 2});
    RValue a = Undefined(), b = Undefined();
    w.MD5(&a, 2, 4);
    straight.MD5(&b, 0, -1);
    EXPECT_EQ(Text(a), Text(b));
    FREE_RValue(&a);
    FREE_RValue(&b);
    IBuffer none(0, eBuffer_Format_Fixed, 1);
    RValue unset = Undefined();
    none.MD5(&unset, 0, -1);
    EXPECT_EQ(unset.kind, uint32_t(VALUE_UNDEFINED));
}

TEST_F(BufferFiles, SavesTheUsedRangeAndLoadsItBack)
{
    IBuffer b(16, eBuffer_Format_Grow, 1);
    Fill(b, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'});
    EXPECT_EQ(b.Save("whole.bin", 0, -1), 1);
    EXPECT_EQ(ReadAll(m_save + "whole.bin"), "abcdefghij");
    // An offset past the used bytes is pulled back to the last of them, here index 9.
    EXPECT_EQ(b.Save("last.bin", 100, -1), 1);
    EXPECT_EQ(ReadAll(m_save + "last.bin"), "j");
    IBuffer empty(16, eBuffer_Format_Grow, 1);
    EXPECT_EQ(empty.Save("sub/empty.bin", 0, -1), 1);
    EXPECT_TRUE(Exists(m_save + "sub/empty.bin"));
    EXPECT_EQ(ReadAll(m_save + "sub/empty.bin"), "");

    IBuffer loaded;
    EXPECT_EQ(loaded.Load("whole.bin", 0, -1, 0), 1);
    EXPECT_EQ(loaded.m_Size, 10u);
    EXPECT_EQ(loaded.m_UsedSize, 10);
    EXPECT_EQ(loaded.m_Tell, 0);
    IBuffer part(4, eBuffer_Format_Fixed, 1);
    // Reads three bytes from file offset 2 into buffer offset 1, which leaves byte 0 as it was.
    EXPECT_EQ(part.Load("whole.bin", 2, 3, 1), 1);
    EXPECT_EQ(Hex(part.m_pData, 4), "00636465");
    EXPECT_EQ(part.Load("missing.bin", 0, -1, 0), 0);
    EXPECT_EQ(part.Load("http://example.com/x", 0, -1, 0), 0);
    EXPECT_EQ(part.Load("whole.bin", 0, -1, 9), 0) << "nothing reached the buffer";

    // The game files are read when the save area has no copy.
    WriteAll(m_game + "bundled.bin", "xyz");
    IBuffer bundled;
    EXPECT_EQ(bundled.Load("bundled.bin", 0, -1, 0), 1);
    EXPECT_EQ(bundled.m_UsedSize, 3);
}

TEST_F(BufferFiles, SavedHeaderIsRecognisedOnlyForVersionOne)
{
    // The header is 4 + 4 + 12 = 20 bytes. The explicit length keeps the zero bytes of the
    // version, which a plain literal would lose.
    std::string header = std::string("BUFF") + std::string("\x01\0\0\0", 4) + std::string(12, '\x07');
    WriteAll(m_save + "v1.bin", header + "data");
    std::string v2 = header;
    // Index 4 is the low byte of the little-endian version.
    v2[4] = 2;
    WriteAll(m_save + "v2.bin", v2);
    WriteAll(m_save + "short.bin", header.substr(0, 19));
    BufferFileHeader h{};
    EXPECT_TRUE(GetBufferFileHeader("v1.bin", h));
    EXPECT_EQ(h.fields[2], 0x07070707u);
    EXPECT_FALSE(GetBufferFileHeader("v2.bin", h));
    EXPECT_FALSE(GetBufferFileHeader("short.bin", h));
    EXPECT_FALSE(GetBufferFileHeader("https://x/v1.bin", h));
    // 28 characters with one pad hold 20 bytes, so a bare header with no data after it is enough.
    EXPECT_TRUE(GetBufferFileHeaderFromBase64("QlVGRgEAAAAHBwcHBwcHBwcHBwc=", h));
    EXPECT_FALSE(GetBufferFileHeaderFromBase64(nullptr, h));
}
