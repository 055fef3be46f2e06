// The byte stream: byte forms, growth, reads at and past the end, counted data that
// overruns the stream, views and copies, the hexadecimal text, files, and compressed
// blocks checked against Python's zlib both ways (tests/data/make_zlib_blocks.py).
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "core/memory_manager.h"
#include "data/stream.h"
#include "platform/shell.h"
#include "support/failing_calloc.h"
#include "support/hex_bytes.h"
#include "support/output_capture.h"
#include "support/save_area.h"

namespace {

struct ZlibWritten {
    const char* name;
    const char* kind;                             // "bytes", "text" or "zeros"
    uint32_t seed;
    int length;                                   // source bytes
    int zlibLength;                               // Python's zlib.compress(source)
    uint32_t zlibCrc;                             // its CRC-32
    int count;                                    // the block's count
};

struct ZlibMade {
    const char* name;
    const char* block;                            // hex: count and bytes
    const char* inflated;                         // hex, or null when the block must be refused
};

#include "data/zlib_blocks.inc"

// The sources of make_zlib_blocks.py.
std::vector<uint8_t> MakeSource(const std::string& kind, uint32_t seed, int n)
{
    static const char kAlphabet[] = "the quick brown fox jumps over a lazy dog\n";
    std::vector<uint8_t> out(size_t(n), 0);
    if (kind == "zeros")
        return out;
    uint32_t x = seed;
    for (uint8_t& byte : out) {
        x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
        const uint32_t b = (x >> 16) & 0xFF;
        byte = kind == "text" ? uint8_t(kAlphabet[b % (sizeof kAlphabet - 1)]) : uint8_t(b);
    }
    return out;
}

std::string ToHex(const void* p, size_t n)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; ++i) {
        const uint8_t b = static_cast<const uint8_t*>(p)[i];
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// The bytes before the position, in hex.
std::string Written(const CStream& s)
{
    return ToHex(s.GetMemory(), size_t(s.GetPosition()));
}

// A stream holding exactly these bytes, at position 0.
void Fill(CStream& s, const std::vector<uint8_t>& bytes)
{
    s.Write(bytes.data(), int64_t(bytes.size()));
    s.SetPosition(0);
}

uint32_t Crc(const void* p, size_t n)
{
    return uint32_t(crc32(0, static_cast<const Bytef*>(p), uInt(n)));
}

// Files are loaded through the file areas: the test makes its own (support/save_area.h).
class CStreamFiles : public SaveAreaTest {};

}  // namespace

// ---------------------------------------------------------------- byte forms and growth

TEST(CStream, TypedWritesLayBytesLittleEndian)
{
    struct Case {
        const char* name;
        void (*write)(CStream&);
        const char* hex;
        int size;                                 // the buffer grown from 0
    };
    const Case cases[] = {
        {"integer 1", [](CStream& s) { s.WriteInteger(1); }, "01000000", 4},
        {"integer -2", [](CStream& s) { s.WriteInteger(-2); }, "feffffff", 4},
        {"64-bit integer", [](CStream& s) { s.WriteInteger64(0x0102030405060708); }, "0807060504030201", 8},
        {"real 1.5", [](CStream& s) { s.WriteReal(1.5); }, "000000000000f83f", 8},
        {"boolean true", [](CStream& s) { s.WriteBoolean(true); }, "01000000", 4},
        {"boolean false", [](CStream& s) { s.WriteBoolean(false); }, "00000000", 4},
        {"string abc", [](CStream& s) { s.WriteString("abc"); }, "03000000616263", 8},  // count, then text
        {"null string", [](CStream& s) { s.WriteString(nullptr); }, "00000000", 4},
        {"empty string", [](CStream& s) { s.WriteString(""); }, "00000000", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStream s(0);
        c.write(s);
        EXPECT_EQ(Written(s), c.hex);
        EXPECT_EQ(s.GetSize(), c.size);
    }
}

TEST(CStream, GrowthDoublesOrTakesWhatTheWriteNeeds)
{
    CStream s(0);
    s.WriteInteger(1);
    EXPECT_EQ(s.GetSize(), 4);
    EXPECT_EQ(s.GetPosition(), 4);
    s.WriteInteger(2);
    EXPECT_EQ(s.GetSize(), 8);
    const char byte = 'x';
    s.Write(&byte, 1);
    EXPECT_EQ(s.GetSize(), 16) << "twice the size is enough";
    s.SetPosition(17);                            // past the end: the gap is cleared
    const std::vector<uint8_t> twenty(20, 0xEE);
    s.Write(twenty.data(), 20);
    EXPECT_EQ(s.GetSize(), 37) << "twice is not enough: exactly what the write needs";
    EXPECT_EQ(static_cast<uint8_t*>(s.GetMemory())[16], 0);
    EXPECT_TRUE(s._AllocExtraSpace(100));
    EXPECT_EQ(s.GetSize(), 137);
    EXPECT_EQ(s.GetPosition(), 37) << "making room writes nothing";

    CStream sized(10);
    EXPECT_EQ(sized.GetSize(), 10);
    EXPECT_EQ(Written(sized), "");
}

TEST(CStream, TypedReadsRoundTripAndStopAtTheEnd)
{
    CStream s(0);
    s.WriteInteger(-123456);
    s.WriteInteger64(-1234567890123LL);
    s.WriteReal(-0.1);
    s.WriteBoolean(true);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadInteger(), -123456);
    EXPECT_EQ(s.ReadInteger64(), -1234567890123LL);
    EXPECT_EQ(s.ReadReal(), -0.1);
    EXPECT_TRUE(s.ReadBoolean());
    const int end = s.GetPosition();
    EXPECT_EQ(s.ReadInteger(), 0);
    EXPECT_EQ(s.ReadInteger64(), 0);
    EXPECT_EQ(s.ReadReal(), 0.0);
    EXPECT_FALSE(s.ReadBoolean());
    EXPECT_EQ(s.GetPosition(), end) << "reads at the end do not move";
}

TEST(CStream, ReadBooleanTakesAnyNonZeroByte)
{
    CStream s(0);
    Fill(s, {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_TRUE(s.ReadBoolean());
    EXPECT_FALSE(s.ReadBoolean());
}

TEST(CStream, AShortTailIsReadAsLowBytesAndEndsTheData)
{
    CStream s(0);
    Fill(s, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06});
    EXPECT_EQ(s.ReadInteger(), 0x04030201);
    EXPECT_EQ(s.ReadInteger(), 0x0605) << "two bytes left of four";
    EXPECT_EQ(s.GetPosition(), 6);
    EXPECT_EQ(s.ReadInteger(), 0);
}

// ---------------------------------------------------------------- counted data

TEST(CStream, Strings)
{
    CStream s(0);
    s.WriteString("abc");
    s.WriteString(nullptr);
    s.WriteString("");
    s.SetPosition(0);
    char* text = s.ReadString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "abc");
    MemoryManager::Free(text);
    EXPECT_EQ(s.ReadString(), nullptr);
    char* viaReference = nullptr;
    s.ReadString(viaReference);
    EXPECT_EQ(viaReference, nullptr);
    EXPECT_EQ(s.GetPosition(), 15);
    EXPECT_EQ(s.ReadString(), nullptr) << "at the end";
}

TEST(CStreamDeathTest, ReadStringIntoAHeldTextStopsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    CStream s(0);
    s.WriteString("new");
    s.SetPosition(0);
    char held[] = "held";
    char* result = held;
    EXPECT_DEATH(
        {
            // The debug console writes to the standard output; the test reads the error stream.
            fflush(stdout);
            dup2(STDERR_FILENO, STDOUT_FILENO);
            s.ReadString(result);
        },
        "Assertion failed: Result == NULL");
}

// A text longer than its 32-bit count can say is written as the empty text, so the
// values after it still read. The text (4 GiB + 1 MiB) is one 1 MiB block of 'a' mapped
// over and over, so it costs address space, not memory. (A text of 2 to 4 GiB, which
// the count holds, is written whole; testing that needs a stream buffer of that size.)
TEST(CStream, ATextTooLongForItsCountIsWrittenEmpty)
{
    constexpr size_t kPiece = size_t(1) << 20;
    constexpr size_t kPieces = 4097;
    const int fd = memfd_create("long_text", 0);
    ASSERT_GE(fd, 0);
    const std::vector<char> piece(kPiece, 'a');
    ASSERT_EQ(write(fd, piece.data(), kPiece), ssize_t(kPiece));
    const size_t total = kPiece * (kPieces + 1);
    auto* base = static_cast<char*>(mmap(nullptr, total, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    if (base == MAP_FAILED) {
        close(fd);
        GTEST_SKIP() << "no room for 4 GiB of address space";
    }
    bool mapped = true;
    for (size_t i = 0; i < kPieces && mapped; ++i)
        mapped = mmap(base + i * kPiece, kPiece, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0) != MAP_FAILED;
    // The last piece is fresh zeros: the text's terminator.
    mapped = mapped && mmap(base + kPieces * kPiece, kPiece, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1,
                            0) != MAP_FAILED;
    close(fd);
    if (!mapped) {
        munmap(base, total);
        GTEST_SKIP() << "the text could not be mapped";
    }

    CStream s(0);
    OutputCapture output;
    s.WriteString(base);
    s.WriteInteger(7);
    munmap(base, total);
    EXPECT_EQ(Written(s), "0000000007000000");
    EXPECT_NE(output.Text().find("too long for a stream"), std::string::npos);
    s.SetPosition(0);
    EXPECT_EQ(s.ReadString(), nullptr);
    EXPECT_EQ(s.ReadInteger(), 7);
}

TEST(CStream, CountsBeyondTheStreamAreCheckedBeforeAllocating)
{
    // A count of 2 GB with two bytes behind it.
    const std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b'};
    const uint64_t peakBefore = MemoryManager::m_Peak;

    CStream s(0);
    Fill(s, bytes);
    char* text = s.ReadString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "ab") << "the bytes that are there";
    MemoryManager::Free(text);
    EXPECT_EQ(s.GetPosition(), 6);

    // A stream counted past the end is the bytes that remain, as any stream read: no report.
    s.SetPosition(0);
    OutputCapture output;
    CStream* inner = s.ReadStream();
    EXPECT_EQ(output.Text(), "");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetSize(), 2);
    EXPECT_EQ(inner->GetPosition(), 0);
    EXPECT_EQ(ToHex(inner->GetMemory(), 2), "6162");
    delete inner;

    EXPECT_LT(MemoryManager::m_Peak, peakBefore + (1u << 20)) << "nothing near the count was allocated";
}

TEST(CStream, ReadStreamCopiesTheCountedBytes)
{
    CStream s(0);
    Fill(s, {3, 0, 0, 0, 0xA, 0xB, 0xC, 0xD});
    CStream* inner = s.ReadStream();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(ToHex(inner->GetMemory(), size_t(inner->GetSize())), "0a0b0c");
    EXPECT_EQ(inner->GetPosition(), 0);
    EXPECT_FALSE(inner->IsBorrowed());
    EXPECT_EQ(s.GetPosition(), 7);
    delete inner;

    CStream* empty = s.ReadStream();             // one byte left: a count of 0x0D
    EXPECT_EQ(empty->GetSize(), 0);
    delete empty;
}

// ---------------------------------------------------------------- position, copies and views

TEST(CStream, SeekAndPositionNeverGoBelowZero)
{
    struct Case {
        int64_t start, offset;
        int origin;
        int64_t expected;
    };
    const Case cases[] = {
        {5, 3, 0, 3}, {5, 3, 1, 8}, {5, -3, 2, 7}, {5, 3, 7, 5}, {5, -9, 1, 0}, {5, -20, 2, 0}, {5, -1, 0, 0},
    };
    for (const Case& c : cases) {
        CStream s(10);
        s.SetPosition(c.start);
        EXPECT_EQ(s.Seek(c.offset, c.origin), c.expected) << c.offset << " from origin " << c.origin;
        EXPECT_EQ(s.GetPosition(), c.expected);
    }
    CStream s(4);
    s.SetPosition(-5);
    EXPECT_EQ(s.GetPosition(), 0);
}

TEST(CStream, CopyFrom)
{
    const std::vector<uint8_t> bytes = {1, 2, 3, 4, 5, 6};

    {
        SCOPED_TRACE("count 0 copies the whole source");
        CStream source(0), target(0);
        Fill(source, bytes);
        source.SetPosition(4);
        target.CopyFrom(&source, 0, false);
        EXPECT_EQ(Written(target), "010203040506");
        EXPECT_EQ(source.GetPosition(), 6);
    }
    {
        SCOPED_TRACE("a copy takes at most what remains");
        CStream source(0), target(0);
        Fill(source, bytes);
        source.SetPosition(2);
        target.CopyFrom(&source, 3, false);
        EXPECT_EQ(Written(target), "030405");
        EXPECT_EQ(source.GetPosition(), 5);
        target.CopyFrom(&source, 10, false);
        EXPECT_EQ(Written(target), "03040506");
        EXPECT_EQ(source.GetPosition(), 6);
        EXPECT_FALSE(target.IsBorrowed());
    }
    {
        SCOPED_TRACE("a view");
        CStream source(0), view(0);
        Fill(source, bytes);
        source.SetPosition(1);
        view.CopyFrom(&source, 3, true);
        EXPECT_TRUE(view.IsBorrowed());
        EXPECT_EQ(view.GetMemory(), static_cast<uint8_t*>(source.GetMemory()) + 1);
        EXPECT_EQ(view.GetSize(), 3);
        EXPECT_EQ(view.GetPosition(), 3);
        EXPECT_EQ(source.GetPosition(), 4);
    }
    {
        SCOPED_TRACE("a view never reaches past its source");
        CStream source(0), view(0);
        Fill(source, bytes);
        source.SetPosition(4);
        view.CopyFrom(&source, 100, true);
        EXPECT_EQ(view.GetSize(), 2);
        EXPECT_EQ(source.GetPosition(), 6);
    }
}

TEST(CStream, AViewNeverFreesOrReallocatesItsSourcesBytes)
{
    CStream source(0);
    Fill(source, {1, 2, 3, 4});
    {
        CStream view(0);
        view.CopyFrom(&source, 4, true);
        view.WriteInteger(0x0A0B0C0D);            // past the view's end: it must grow
        EXPECT_FALSE(view.IsBorrowed()) << "grown into a block of its own";
        EXPECT_EQ(Written(view), "010203040d0c0b0a");
        view.ConvertFromString("FFEE");
        EXPECT_EQ(view.GetSize(), 2);
    }
    {
        CStream view(0);
        view.CopyFrom(&source, 2, true);
        view.Clear();                             // frees nothing it does not own
        view.CopyFrom(&source, 0, false);
    }
    EXPECT_EQ(ToHex(source.GetMemory(), 4), "01020304");
}

TEST(CStream, WritingItsOwnBytesWhileGrowing)
{
    CStream s(0);
    Fill(s, {1, 2, 3});
    s.SetPosition(3);
    s.Write(s.GetMemory(), 3);                    // the buffer moves as it grows
    EXPECT_EQ(Written(s), "010203010203");
}

TEST(CStream, LoadFromMemoryTakesAnOwnedBlockOver)
{
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(3, __FILE__, __LINE__, false));
    block[0] = 7;
    block[1] = 8;
    block[2] = 9;
    CStream s(16);                                // its own bytes are freed
    s.SetPosition(5);
    s.LoadFromMemory(block, 3);
    EXPECT_EQ(s.GetPosition(), 0);
    EXPECT_EQ(s.GetSize(), 3);
    EXPECT_EQ(s.GetMemory(), block);
    EXPECT_FALSE(s.IsBorrowed()) << "the stream now owns the block and frees it";
}

// ---------------------------------------------------------------- hexadecimal text

TEST(CStream, HexText)
{
    CStream s(0);
    const uint8_t bytes[] = {0x00, 0xAB};
    s.Write(bytes, 2);
    char* text = nullptr;
    s.ConvertToString(text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "00AB");
    MemoryManager::Free(text);

    s.SetPosition(0);
    s.ConvertToString(text);
    EXPECT_EQ(text, nullptr) << "nothing before the position";
    s.SetPosition(1000);
    s.ConvertToString(text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "00AB") << "past the end: what the stream holds";
    MemoryManager::Free(text);

    struct Case {
        const char* text;
        const char* bytes;
    };
    const Case cases[] = {
        {"00ab7", "00ab"},                        // the odd digit is not a pair
        {"0aBcZZ12", "0abc"},                     // up to the first pair that is not hexadecimal
        {"zz", ""},
        {"f", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CStream t(8);
        t.SetPosition(5);
        t.ConvertFromString(c.text);
        EXPECT_EQ(t.GetPosition(), 0);
        EXPECT_EQ(ToHex(t.GetMemory(), size_t(t.GetSize())), c.bytes);
    }

    CStream unchanged(0);
    unchanged.WriteInteger(5);
    unchanged.ConvertFromString("");
    EXPECT_EQ(unchanged.GetSize(), 4);
    EXPECT_EQ(unchanged.GetPosition(), 4);
}

TEST(CStream, HexDigitHelpers)
{
    EXPECT_EQ(IntToHex(0x3A), 'A');
    EXPECT_EQ(IntToHex(7), '7');
    EXPECT_EQ(Hex2Int('f'), 15);
    EXPECT_EQ(Hex2Int('F'), 15);
    EXPECT_EQ(Hex2Int('9'), 9);
    EXPECT_TRUE(isHexdigit('a'));
    EXPECT_FALSE(isHexdigit('g'));
    EXPECT_FALSE(isHexdigit('\0'));
}

// ---------------------------------------------------------------- compressed blocks

TEST(CStream, CompressedBlocksMatchPythonsZlib)
{
    for (const ZlibWritten& c : kZlibWritten) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> source = MakeSource(c.kind, c.seed, c.length);
        CStream src(0);
        src.Write(source.data(), int64_t(source.size()));
        ASSERT_EQ(src.GetSize(), c.length);

        CStream out(0);
        out.WriteCompressedStream(&src);
        EXPECT_EQ(src.GetPosition(), c.length) << "the source's position is kept";
        const auto* bytes = static_cast<const uint8_t*>(out.GetMemory());
        ASSERT_EQ(out.GetPosition(), 4 + c.count);
        const uint32_t count = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                               uint32_t(bytes[3]) << 24;
        EXPECT_EQ(count, uint32_t(c.count)) << "the scratch buffer's length";
        EXPECT_EQ(Crc(bytes + 4, size_t(c.zlibLength)), c.zlibCrc) << "the bytes Python's zlib makes";
        for (int i = 4 + c.zlibLength; i < 4 + c.count; ++i)
            ASSERT_EQ(bytes[i], 0) << "the tail after the zlib stream is cleared, at " << i;

        out.WriteInteger(0x5EED);
        out.SetPosition(0);
        CStream* back = out.ReadCompressedStream();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetPosition(), 0);
        ASSERT_GE(back->GetSize(), c.length);
        EXPECT_EQ(c.length == 0 ? 0 : memcmp(back->GetMemory(), source.data(), source.size()), 0);
        delete back;
        EXPECT_EQ(out.ReadInteger(), 0x5EED) << "the position is past the whole block";
    }
}

TEST(CStream, ACompressedBlockHoldsTheWholeBuffer)
{
    CStream src(16);
    src.WriteInteger(0x04030201);                 // 4 bytes written, 12 cleared ones after them
    CStream out(0);
    out.WriteCompressedStream(&src);
    out.SetPosition(0);
    CStream* back = out.ReadCompressedStream();
    ASSERT_NE(back, nullptr);
    ASSERT_GE(back->GetSize(), 16);
    EXPECT_EQ(ToHex(back->GetMemory(), 16), "01020304000000000000000000000000");
    delete back;
}

// A compression that runs out of memory writes no block: a count with a cut zlib stream
// behind it would claim the source and inflate to an error or to part of it.
TEST(CStream, ACompressionWithoutMemoryWritesNothing)
{
    const bool systemAlloc = MemoryManager::ms_SystemAlloc;
    MemoryManager::ms_SystemAlloc = true;         // the scratch buffer a cleared tracked block: calloc's
    {
        CStream src(64);
        for (int i = 0; i < 16; ++i) src.WriteInteger(0x01010101u * uint32_t(i));
        CStream out(0);
        out.WriteInteger(0x5EED);
        // Standard output, not OutputCapture: its buffer would grow from the exhausted heap.
        bool reported = false;
        testing::internal::CaptureStdout();
        {
            FailingCalloc exhausted;
            reported = ErrorCapture::Suppressed([&] { out.WriteCompressedStream(&src); });
        }
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_TRUE(reported) << "the failed allocation is reported";
        EXPECT_NE(printed.find("CStream::WriteCompressedStream: compression failed (-1), nothing written\n"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(out.GetPosition(), 4) << "nothing follows the integer written before";
        EXPECT_EQ(src.GetPosition(), 64) << "the source's position is put back";
        // Memory back: the same call writes the whole block.
        out.WriteCompressedStream(&src);
        out.SetPosition(4);
        CStream* back = out.ReadCompressedStream();
        ASSERT_NE(back, nullptr);
        ASSERT_GE(back->GetSize(), 64);
        EXPECT_EQ(memcmp(back->GetMemory(), src.GetMemory(), 64), 0);
        delete back;
    }
    MemoryManager::ms_SystemAlloc = systemAlloc;
}

// A block inflates at most to its limit: a few kilobytes of zeros compressed
// would otherwise claim megabytes. The limit holds to the byte, and a refused
// block still passes its bytes.
TEST(CStream, ABlockInflatesNoFurtherThanItsLimit)
{
    const int length = 1 << 20;
    CStream zeros(length);
    CStream out(0);
    out.WriteCompressedStream(&zeros);
    out.WriteInteger(0x5EED);
    ASSERT_LT(out.GetPosition(), length / 64) << "the block is far smaller than what it inflates to";
    struct Case {
        int64_t limit;
        bool read;
    } cases[] = {{length, true}, {length - 1, false}, {4096, false}, {CStream::kInflateLimit, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        out.SetPosition(0);
        CStream* back = out.ReadCompressedStream(c.limit);
        EXPECT_EQ(back != nullptr, c.read);
        if (back != nullptr) {
            EXPECT_GE(back->GetSize(), length);
        }
        delete back;
        EXPECT_EQ(out.ReadInteger(), 0x5EED) << "the block's bytes are passed";
    }
}

// Counted reads and copies at a position past the end, or of a stream with no bytes
// at all, read nothing and never form a pointer outside the data (UBSan watches).
TEST(CStream, CountedReadsPastTheEndOrOfNoBytesReadNothing)
{
    CStream empty(0);
    CStream filled(0);
    filled.WriteInteger(4);
    filled.WriteInteger(0x01020304);
    for (CStream* s : {&empty, &filled}) {
        for (int64_t at : {int64_t(0), int64_t(8), int64_t(1000)}) {
            if (s == &filled && at == 0) continue;
            SCOPED_TRACE(at);
            s->SetPosition(at);
            EXPECT_EQ(s->ReadString(), nullptr);
            s->SetPosition(at);
            CStream* part = s->ReadStream();
            ASSERT_NE(part, nullptr);
            EXPECT_EQ(part->GetSize(), 0);
            delete part;
            s->SetPosition(at);
            EXPECT_EQ(s->ReadCompressedStream(), nullptr);
            for (bool borrow : {false, true}) {
                s->SetPosition(at);
                CStream view(0);
                view.CopyFrom(s, 16, borrow);
                EXPECT_EQ(view.GetSize(), 0);
            }
        }
    }
}

// A block counted 0 bytes fails like any block without a zlib stream, with its count
// read; one counted past the end is not read at all.
TEST(CStream, ABlockOfNoBytesFailsPastItsCount)
{
    struct Case {
        int32_t count;
        int32_t after;                            // the integer read next
    };
    for (const Case c : {Case{0, 7}, Case{1000, 1000}}) {
        SCOPED_TRACE(c.count);
        CStream s(0);
        s.WriteInteger(c.count);
        s.WriteInteger(7);
        s.SetPosition(0);
        EXPECT_EQ(s.ReadCompressedStream(), nullptr);
        EXPECT_EQ(s.ReadInteger(), c.after);
    }
}

TEST(CStream, ReadsBlocksMadeByPython)
{
    for (const ZlibMade& c : kZlibMade) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = FromHex(c.block);
        const uint32_t count = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                               uint32_t(bytes[3]) << 24;
        const bool countFits = 4 + count <= bytes.size();
        for (uint8_t b : {0xED, 0x5E, 0x00, 0x00})
            bytes.push_back(b);

        CStream s(0);
        Fill(s, bytes);
        CStream* back = s.ReadCompressedStream();
        if (c.inflated == nullptr) {
            EXPECT_EQ(back, nullptr);
        } else {
            ASSERT_NE(back, nullptr);
            const std::vector<uint8_t> expected = FromHex(c.inflated);
            ASSERT_GE(back->GetSize(), int(expected.size()));
            EXPECT_EQ(ToHex(back->GetMemory(), expected.size()), c.inflated);
        }
        delete back;
        if (countFits) {
            EXPECT_EQ(s.ReadInteger(), 0x5EED) << "the block's bytes are passed, good or bad";
        } else {
            EXPECT_EQ(s.GetPosition(), 0) << "a count beyond the stream is not trusted to move";
        }
    }
}

TEST(CStream, SkipCompressedStream)
{
    CStream src(0);
    src.WriteString("skip me");
    CStream s(0);
    s.WriteCompressedStream(&src);
    s.WriteInteger(0x5EED);
    s.SetPosition(0);
    s.SkipCompressedStream();
    EXPECT_EQ(s.ReadInteger(), 0x5EED);
    s.SetPosition(s.GetSize());
    s.SkipCompressedStream();
    EXPECT_EQ(s.GetPosition(), s.GetSize()) << "nothing at the end";

    // A count past the end moves past the count and the block all the same; reads
    // there give nothing, and a write grows the buffer up to it.
    CStream overrun(0);
    Fill(overrun, {0xFF, 0x00, 0x00, 0x00, 1, 2});
    overrun.SkipCompressedStream();
    EXPECT_EQ(overrun.GetPosition(), 4 + 0xFF);
    EXPECT_EQ(overrun.ReadInteger(), 0);
    EXPECT_EQ(overrun.ReadString(), nullptr);
    EXPECT_EQ(overrun.ReadCompressedStream(), nullptr);
    EXPECT_EQ(overrun.GetPosition(), 4 + 0xFF);
    overrun.WriteInteger(0x5EED);
    EXPECT_EQ(overrun.GetSize(), 4 + 0xFF + 4);
    EXPECT_EQ(ToHex(overrun.GetMemory(), 8), "ff00000001020000");
}

// ---------------------------------------------------------------- files

TEST_F(CStreamFiles, SavesTheWrittenBytesAndLoadsThemBack)
{
    const std::string folder = m_game.substr(0, m_game.size() - 1);
    const std::string path = folder + "/saved.bin";

    CStream s(64);
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    s.Write(bytes, 5);
    ASSERT_TRUE(s.SaveToFile(path.c_str()));

    CStream loaded(0);
    loaded.SetPosition(3);
    ASSERT_TRUE(loaded.LoadFromFile(path.c_str(), 2));
    EXPECT_EQ(loaded.GetSize(), 3) << "only the bytes before the position were saved, 2 skipped";
    EXPECT_EQ(loaded.GetPosition(), 3) << "loading leaves the position";
    EXPECT_EQ(ToHex(loaded.GetMemory(), 3), "030405");

    EXPECT_FALSE(loaded.LoadFromFile(path.c_str(), 6)) << "more to skip than the file holds";
    EXPECT_EQ(loaded.GetSize(), 0);
    EXPECT_FALSE(loaded.LoadFromFile((folder + "/missing.bin").c_str(), 0));

    s.SetPosition(1000);
    ASSERT_TRUE(s.SaveToFile(path.c_str()));
    CStream past(0);
    ASSERT_TRUE(past.LoadFromFile(path.c_str(), 0));
    EXPECT_EQ(past.GetSize(), 64) << "past the end: the stream's whole block, no byte beyond it";

    EXPECT_FALSE(s.SaveToFile((folder + "/no/such/folder/x.bin").c_str()));
    CStream empty(0);
    EXPECT_TRUE(empty.SaveToFile((folder + "/never.bin").c_str()));
    FILE* f = fopen((folder + "/never.bin").c_str(), "rb");
    EXPECT_EQ(f, nullptr) << "a stream without bytes writes no file";
    if (f != nullptr)
        fclose(f);
}
