// Typed elements of the buffer: layouts against Python's struct, half floats against
// numpy's narrowing and decimal's ties-up rounding, alignment, wrapping, growth, peek and poke, the fast kind, seek and resize,
// and the live wallpaper's clearing of a freed block.
#include <cmath>
#include <cmath>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator hooks (g++ ships no header for them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*));
// Tells the free hook how far the block reaches, so that it can recognise a watched address in the
// middle of it.
extern "C" size_t __sanitizer_get_allocated_size(const volatile void*);
#endif

#include "core/memory_manager.h"
#include "data/buffer.h"
#include "files/files_support.h"
#include "script/vm_exec.h"

namespace {

#include "data/files_vectors.inc"

// Reads the block directly, leaving position and used size alone. Nothing checks the range, so
// from and count must stay within the buffer.
std::string Bytes(const IBuffer& b, int from, int count)
{
    return Hex(b.m_pData + from, size_t(count));
}

RValue Num(double d)
{
    return Real(d);
}

}  // namespace

TEST(BufferElements, LayoutsMatchPythonStruct)
{
    for (const ElementLayout& c : kElementLayouts) {
        IBuffer b(16, eBuffer_Format_Fixed, 1);
        // A u64 is passed as a 64-bit integer, because a real has 53 bits of precision and would
        // lose the low bits of large values.
        RValue v = c.type == eBuffer_U64 ? Int64(int64_t(c.value)) : Num(c.value);
        ASSERT_EQ(b.Write(eBuffer_Type(c.type), &v), 0) << c.type;
        const int size = IBuffer::SizeOf(eBuffer_Type(c.type));
        EXPECT_EQ(Bytes(b, 0, size), c.hex) << "type " << c.type << " value " << c.value;
        // With alignment 1 there is no padding, so the position and the used size both equal the
        // element's size.
        EXPECT_EQ(b.m_Tell, size);
        EXPECT_EQ(b.m_UsedSize, size);
    }
}

TEST(BufferElements, ReadsGiveTheKindsOfTheTypeTable)
{
    // The kinds follow the range: u32 needs a 64-bit integer to hold 4294967295, while a u64 of
    // all ones has no wider kind and reads as -1. A bool gives its byte as stored, 7 and not 1.
    struct Case { eBuffer_Type type; const char* hex; uint32_t kind; double value; };
    const Case cases[] = {
        {eBuffer_U8, "c8", VALUE_INT32, 200},         {eBuffer_S8, "c8", VALUE_INT32, -56},
        {eBuffer_U16, "ffff", VALUE_INT32, 65535},    {eBuffer_S16, "ffff", VALUE_INT32, -1},
        {eBuffer_U32, "ffffffff", VALUE_INT64, 4294967295.0}, {eBuffer_S32, "feffffff", VALUE_INT32, -2},
        {eBuffer_Bool, "07", VALUE_INT32, 7},         {eBuffer_F32, "0000c03f", VALUE_REAL, 1.5},
        {eBuffer_F16, "003c", VALUE_REAL, 1.0},       {eBuffer_U64, "ffffffffffffffff", VALUE_INT64, -1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes = FromHex(c.hex);
        IBuffer b(int(bytes.size()), eBuffer_Format_Fixed, 1);
        // The bytes bypass Write, so the used size is still 0 when they are read: reads are
        // limited by the size of the block, not by its used size.
        std::memcpy(b.m_pData, bytes.data(), bytes.size());
        RValue v = Undefined();
        ASSERT_EQ(b.Read(c.type, &v), 0) << c.hex;
        EXPECT_EQ(v.kind & MASK_KIND_RVALUE, c.kind) << c.hex;
        EXPECT_EQ(REAL_RValue(&v), c.value) << c.hex;
    }
}

TEST(BufferElements, HalfFloatsRoundTheSingleWithTiesUp)
{
    for (const HalfCase& c : kHalfCases) {
        EXPECT_EQ(half_from_double(c.value), c.bits) << std::hexfloat << c.value;
        // The conversion function and the buffer's f16 write must agree on the same bits, low byte
        // first.
        IBuffer b(2, eBuffer_Format_Fixed, 1);
        RValue v = Num(c.value);
        ASSERT_EQ(b.Write(eBuffer_F16, &v), 0);
        EXPECT_EQ(b.m_pData[0] | b.m_pData[1] << 8, int(c.bits)) << c.value;
        // Back to single precision is exact.
        const float back = half_to_float(uint16_t(c.bits));
        // Infinities and NaN are left out of the way back; NaN is checked once after the loop.
        if (std::isfinite(back)) {
            EXPECT_EQ(half_from_float(back), c.bits) << c.value;
        }
    }
    EXPECT_EQ(half_from_double(std::nan("")), 0x7E00);
}

// Sums and products of halves, rounded once: numpy's float16 (tests/data/make_half_arith.py).
TEST(BufferElements, HalfArithmeticRoundsOnce)
{
    // 0x3C00 is 1.0, so the first row is 1 + 1 = 2 and 1 * 1 = 1. 0x7BFF is the largest finite
    // half: doubled or squared it becomes infinity, 0x7C00. 0x0001 is the smallest one, and its
    // square vanishes to zero. 0x0400 * 0x3800 is the smallest normal half times 0.5, which must
    // come out as the subnormal 0x0200.
    const struct {
        uint16_t a, b, sum, product;
    } cases[] = {
        {0x3C00, 0x3C00, 0x4000, 0x3C00},
        {0x3E00, 0x4000, 0x4300, 0x4200},
        {0x7BFF, 0x7BFF, 0x7C00, 0x7C00},
        {0x0001, 0x0001, 0x0002, 0x0000},
        {0x3C00, 0xBC00, 0x0000, 0xBC00},
        {0x7BFF, 0x0001, 0x7BFF, 0x1BFF},
        {0x3555, 0x3555, 0x3955, 0x2F1C},
        {0x0400, 0x3800, 0x3800, 0x0200},
        {0xC000, 0x3C01, 0xBBFE, 0xC001},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(half_add(c.a, c.b), c.sum) << std::hex << c.a << " + " << c.b;
        EXPECT_EQ(half_mul(c.a, c.b), c.product) << std::hex << c.a << " * " << c.b;
    }
}

TEST(BufferElements, AlignmentMovesThePositionBeforeEachElement)
{
    IBuffer b(16, eBuffer_Format_Fixed, 4);
    // Seek stores the position as given. The write then moves it from 1 up to 4, puts the u32 at 4
    // to 7 and leaves it at 8.
    b.Seek(eBuffer_Start, 1);
    RValue v = Num(0x01020304);
    ASSERT_EQ(b.Write(eBuffer_U32, &v), 0);
    EXPECT_EQ(Bytes(b, 4, 4), "04030201");
    EXPECT_EQ(b.m_Tell, 8);
    b.Seek(eBuffer_Start, 5);
    RValue r = Undefined();
    ASSERT_EQ(b.Read(eBuffer_U8, &r), 0);
    EXPECT_EQ(b.m_Tell, 9) << "the u8 at 5 is read from 8";

    // A fixed buffer refuses what does not fit, after aligning.
    IBuffer one(8, eBuffer_Format_Fixed, 1);
    one.Seek(eBuffer_Start, 6);
    // Bytes 6 to 9 do not fit in 8. With alignment 1 the refused write changes neither the
    // position nor the used size.
    EXPECT_EQ(one.Write(eBuffer_U32, &v), -2);
    EXPECT_EQ(one.m_Tell, 6);
    EXPECT_EQ(one.m_UsedSize, 0);
    IBuffer four(8, eBuffer_Format_Fixed, 4);
    four.Seek(eBuffer_Start, 6);
    // Here the refusal does leave a trace: the position has already gone from 6 to 8 when the size
    // is checked, and it stays there.
    EXPECT_EQ(four.Write(eBuffer_U32, &v), -2);
    EXPECT_EQ(four.m_Tell, 8);
}

TEST(BufferElements, WrapBuffersCarryTheAlignmentAcrossTheEnd)
{
    IBuffer b(10, eBuffer_Format_Wrap, 4);
    RValue v = Num(0xAABBCCDD);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(b.Write(eBuffer_U32, &v), 0);   // 0, 4, then 8..11 wraps
    // The offset carries the alignment of the endless stream into the next lap. Position 2 plus
    // offset 2 is 4, a multiple of the alignment, so the next u32 goes straight to 2. Judged by
    // the block position alone it would be pushed on to 4.
    EXPECT_EQ(b.m_WrapOffset, 2);
    EXPECT_EQ(b.m_Tell, 2);
    RValue w = Num(0x11223344);
    ASSERT_EQ(b.Write(eBuffer_U32, &w), 0);
    EXPECT_EQ(Bytes(b, 2, 4), "44332211") << "stream offset 12 is block position 2";

    IBuffer c(10, eBuffer_Format_Wrap, 1);
    c.Seek(eBuffer_Start, 9);
    RValue h = Num(0xBEEF);
    ASSERT_EQ(c.Write(eBuffer_U16, &h), 0);
    EXPECT_EQ(c.m_pData[9], 0xEF);
    EXPECT_EQ(c.m_pData[0], 0xBE);
    EXPECT_EQ(c.m_Tell, 1);
    EXPECT_EQ(c.m_UsedSize, 10) << "the byte at 9 is in use, though the write ended at 1";
    // A read takes the same path round the end: 9, then 0.
    c.Seek(eBuffer_Start, 9);
    RValue r = Undefined();
    ASSERT_EQ(c.Read(eBuffer_U16, &r), 0);
    EXPECT_EQ(REAL_RValue(&r), 0xBEEF);

    // With size 0 there is no position to wrap to, so this case has to be caught before any
    // reduction by the size. Writes give -2, reads give -1 with -3 in the value, and a relative
    // seek stays at 0.
    IBuffer empty(0, eBuffer_Format_Wrap, 1);
    EXPECT_EQ(empty.Write(eBuffer_U8, &h), -2);
    EXPECT_EQ(empty.Read(eBuffer_U8, &r), -1);
    EXPECT_EQ(REAL_RValue(&r), -3);
    EXPECT_EQ(empty.Seek(eBuffer_Relative, 5), 0);
}

TEST(BufferElements, GrowBuffersDoubleToHoldTheWrite)
{
    IBuffer b(0, eBuffer_Format_Grow, 1);
    RValue v = Num(1);
    // Sizes after each one-byte write: an empty buffer starts at 4, then doubles when the next
    // byte does not fit, at the fifth (8) and the ninth (16).
    const uint32_t sizes[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (uint32_t expected : sizes) {
        ASSERT_EQ(b.Write(eBuffer_U8, &v), 0);
        EXPECT_EQ(b.m_Size, expected);
    }
    IBuffer c(4, eBuffer_Format_Grow, 1);
    // Seeking past the end is allowed and allocates nothing; the write does. It ends at 38, so 4
    // doubles through 8, 16 and 32 to 64.
    c.Seek(eBuffer_Start, 30);
    RValue big = Int64(0x0102030405060708);
    ASSERT_EQ(c.Write(eBuffer_U64, &big), 0);
    EXPECT_EQ(c.m_Size, 64u);
    EXPECT_EQ(Bytes(c, 30, 8), "0807060504030201");

    IBuffer d(16, eBuffer_Format_Grow, 1);
    d.Seek(eBuffer_Start, 100);
    RValue byte = Num(9);
    // Ends at 101, so 16 doubles to 128. The used size becomes 101 and takes in the gap that was
    // skipped.
    ASSERT_EQ(d.Write(eBuffer_U8, &byte), 0);
    EXPECT_EQ(d.m_Size, 128u);
    EXPECT_EQ(d.m_pData[100], 9);
    EXPECT_EQ(d.m_UsedSize, 101);
}

// A raw write grows a grow buffer to exactly its end; the byte-array write to the
// larger of twice the size and its end.
TEST(BufferElements, RawWritesGrowToTheirEndAndArrayWritesDouble)
{
    // Longer than the largest count below. The leading 1 marks where the data landed, and is
    // looked for at the start offset.
    const uint8_t bytes[40] = {1, 2, 3};
    struct Case {
        const char* what;
        bool array;
        uint32_t size;
        int at, count;
        uint32_t grown;
    };
    // The last row separates the two candidates: 10 + 30 = 40 is more than twice 16, so the end
    // wins. In the row before it the end is 17 and the doubled 32 wins.
    const Case cases[] = {
        {"raw, past the end", false, 16, 0, 20, 20},
        {"raw, a little past", false, 16, 12, 5, 17},
        {"raw, from an empty buffer", false, 0, 0, 3, 3},
        {"raw, within", false, 16, 4, 8, 16},
        {"array, a little past", true, 16, 12, 5, 32},
        {"array, past twice", true, 16, 10, 30, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IBuffer b(int(c.size), eBuffer_Format_Grow, 1);
        b.Seek(eBuffer_Start, c.at);
        // The two calls answer differently: the array write gives a status, 0 for success, and the
        // raw write gives the number of bytes written.
        if (c.array) ASSERT_EQ(b.WriteArray(eBuffer_U8, bytes, c.count), 0);
        else ASSERT_EQ(b.Write(bytes, 1, size_t(c.count)), size_t(c.count));
        EXPECT_EQ(b.m_Size, c.grown);
        EXPECT_EQ(b.m_UsedSize, c.at + c.count);
        EXPECT_EQ(b.m_pData[c.at], 1);
    }
}

TEST(BufferElements, StringsAndTexts)
{
    IBuffer b(16, eBuffer_Format_Grow, 1);
    RValue s = Text("hey");
    // A string is stored with its closing zero byte and a text without: 4 + 3 = 7 bytes.
    ASSERT_EQ(b.Write(eBuffer_String, &s), 0);
    ASSERT_EQ(b.Write(eBuffer_Text, &s), 0);
    // The buffer holds its own copy of the characters, so the value can be released before the
    // bytes are checked.
    FREE_RValue(&s);
    EXPECT_EQ(Bytes(b, 0, 7), "68657900686579");
    EXPECT_EQ(b.m_Tell, 7);

    b.Seek(eBuffer_Start, 0);
    RValue r = Undefined();
    ASSERT_EQ(b.Read(eBuffer_String, &r), 0);
    EXPECT_EQ(TextOf(r), "hey");
    FREE_RValue(&r);
    // The string read stepped over the zero at 3, so this one starts at 4.
    ASSERT_EQ(b.Read(eBuffer_Text, &r), 0);
    EXPECT_EQ(TextOf(r), "hey") << "up to the first zero byte (the cleared rest)";
    FREE_RValue(&r);

    // No zero byte before the end: the rest, and the position one past the end.
    IBuffer f(3, eBuffer_Format_Fixed, 1);
    std::memcpy(f.m_pData, "abc", 3);
    ASSERT_EQ(f.Read(eBuffer_String, &r), 0);
    EXPECT_EQ(TextOf(r), "abc");
    // The closing zero is counted as if it had been there, which puts the position at 4 in a
    // buffer of 3.
    EXPECT_EQ(f.m_Tell, 4);
    FREE_RValue(&r);

    char* text = nullptr;
    IBuffer g(8, eBuffer_Format_Grow, 1);
    // A null pointer does not store an empty string: what reads back is a single byte of value 4.
    g.Write(static_cast<const char*>(nullptr));
    g.Seek(eBuffer_Start, 0);
    text = g.ReadString();
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "\x04");
    // ReadString hands over a block of its own, which the caller releases with QFFree.
    QFFree(text);
}

TEST(BufferElements, ReadsOutsideGiveMinusThree)
{
    IBuffer b(8, eBuffer_Format_Fixed, 1);
    b.Seek(eBuffer_Start, 6);
    RValue r = Undefined();
    // Bytes 6 to 9 pass the end at 8. The status is -1 and the value is set to -3, so a caller
    // that ignores the status still gets a number.
    EXPECT_EQ(b.Read(eBuffer_U32, &r), -1);
    EXPECT_EQ(REAL_RValue(&r), -3);
    // Position 8 is the first one outside. An unknown type at that position fails with the same
    // -1.
    b.Seek(eBuffer_Start, 8);
    EXPECT_EQ(b.Read(eBuffer_U8, &r), -1);
    EXPECT_EQ(b.Read(eBuffer_Type(99), &r), -1);
}

TEST(BufferElements, PeekAndPokeIgnoreAlignmentAndThePosition)
{
    IBuffer b(8, eBuffer_Format_Fixed, 4);
    RValue v = Num(0x1234);
    // An element at 3 stays at 3 despite the alignment of 4. The used size rises to its end, 3 + 2
    // = 5, while the position stays at 0.
    b.Poke(3, eBuffer_U16, &v);
    EXPECT_EQ(Bytes(b, 3, 2), "3412");
    EXPECT_EQ(b.m_Tell, 0);
    EXPECT_EQ(b.m_UsedSize, 5);
    RValue r = Undefined();
    b.Peek(3, eBuffer_U16, &r);
    EXPECT_EQ(REAL_RValue(&r), 0x1234);

    RValue unset = Undefined();
    // Unlike Read, which sets -3, a peek that does not fit leaves the value as it was. A caller
    // therefore has to initialise it.
    b.Peek(7, eBuffer_U16, &unset);
    EXPECT_EQ(unset.kind, uint32_t(VALUE_UNDEFINED)) << "does not fit: untouched";
    b.Peek(-1, eBuffer_U8, &unset);
    EXPECT_EQ(unset.kind, uint32_t(VALUE_UNDEFINED));
    b.Poke(7, eBuffer_U32, &v);
    EXPECT_EQ(b.m_UsedSize, 5) << "nothing written";

    IBuffer w(4, eBuffer_Format_Wrap, 1);
    RValue word = Num(0x04030201);
    // Low byte first from 2: 01 at 2, 02 at 3, then 03 at 0 and 04 at 1.
    w.Poke(6, eBuffer_U32, &word);   // offset 6 is 2; wraps
    EXPECT_EQ(Bytes(w, 0, 4), "03040102");
    w.Peek(2, eBuffer_U32, &r);
    EXPECT_EQ(REAL_RValue(&r), 0x04030201);
    EXPECT_EQ(w.m_UsedSize, 4);

    IBuffer g(4, eBuffer_Format_Grow, 1);
    // Would end at 6 in a buffer of 4. Even the grow kind keeps its size here; growth belongs to
    // the writes that move the position.
    g.Poke(2, eBuffer_U32, &word);
    EXPECT_EQ(g.m_Size, 4u) << "poke never grows";
}

TEST(BufferElements, TheFastKindTakesSingleBytes)
{
    Buffer_Fast b(2, eBuffer_Format_Fast, 1);
    RValue v = Num(200);
    // Types other than u8 are refused with -4, even s8, which is one byte as well. That code is
    // distinct from -2, which means the buffer is full.
    EXPECT_EQ(b.Write(eBuffer_U16, &v), -4);
    EXPECT_EQ(b.Write(eBuffer_U8, &v), 0);
    EXPECT_EQ(b.Write(eBuffer_U8, &v), 0);
    EXPECT_EQ(b.Write(eBuffer_U8, &v), -2);
    b.Seek(eBuffer_Start, 0);
    RValue r = Undefined();
    EXPECT_EQ(b.Read(eBuffer_U8, &r), 0);
    // Bytes come back as reals here, where the ordinary buffer gives 32-bit integers.
    EXPECT_EQ(r.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(r.val, 200);
    EXPECT_EQ(b.Read(eBuffer_S8, &r), -4);
    // A peek outside sets 0, while the ordinary buffer would leave the value untouched.
    b.Peek(5, eBuffer_U8, &r);
    EXPECT_EQ(r.val, 0);
}

TEST(BufferElements, SeekAndResize)
{
    IBuffer b(10, eBuffer_Format_Fixed, 1);
    // Makes the two sizes differ: 10 - 3 = 7, whereas counting from the used size would go below
    // zero and be held at 0.
    b.m_UsedSize = 2;
    EXPECT_EQ(b.Seek(eBuffer_End, 3), 7) << "from the size, not the used size";
    EXPECT_EQ(b.Seek(eBuffer_End, 30), 0);
    EXPECT_EQ(b.Seek(eBuffer_Start, -4), 0);
    EXPECT_EQ(b.Seek(eBuffer_Start, 50), 50) << "no upper bound";
    EXPECT_EQ(b.Seek(eBuffer_Relative, -60), 0);
    // An unknown seek base moves the position to 0.
    EXPECT_EQ(b.Seek(eBuffer_Seek(7), 3), 0);

    IBuffer w(10, eBuffer_Format_Wrap, 4);
    // Relative seeks in a wrap buffer go round both ways: 23 becomes 3, and 3 - 5 = -2 becomes 8.
    EXPECT_EQ(w.Seek(eBuffer_Relative, 23), 3);
    EXPECT_EQ(w.Seek(eBuffer_Relative, -5), 8);

    IBuffer r(10, eBuffer_Format_Grow, 1);
    r.m_pData[1] = 42;
    r.Seek(eBuffer_Start, 8);
    r.m_UsedSize = 9;
    // Shrinking keeps the bytes that still fit and cuts the used size from 9 to 4. The position 8
    // now lies outside and goes back to 0, not to the new end.
    r.Resize(4);
    EXPECT_EQ(r.m_Tell, 0);
    EXPECT_EQ(r.m_UsedSize, 4);
    EXPECT_EQ(r.m_pData[1], 42);
    // A negative size is ignored and the buffer stays as it was.
    r.Resize(-1);
    EXPECT_EQ(r.m_Size, 4u);
}

TEST(BufferElements, AlignmentsRoundUpToPowersOfTwo)
{
    const int cases[][2] = {{0, 1}, {1, 1}, {2, 2}, {3, 4}, {5, 8}, {17, 32}, {257, 512}, {512, 512}, {600, 1024}, {1024, 1024}};
    for (const auto& c : cases) {
        IBuffer b(4, eBuffer_Format_Fixed, c[0]);
        EXPECT_EQ(int(b.m_Alignment), c[1]) << c[0];
        // The block's own address must be a multiple of the alignment as well, not just the
        // offsets inside it.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b.m_pData) % uintptr_t(c[1]), 0u);
    }
}

TEST(BufferElements, RawBytesWrapFitOrGrow)
{
    const char bytes[] = "abcdef";
    IBuffer w(4, eBuffer_Format_Wrap, 1);
    w.Seek(eBuffer_Start, 3);
    // Six bytes from 3 in a block of 4: a at 3, b c d at 0 to 2, e at 3 over a, f at 0 over b. The
    // position is 9 reduced to 1.
    EXPECT_EQ(w.Write(bytes, 1, 6), 6u);
    EXPECT_EQ(Bytes(w, 0, 4), "66636465") << "a at 3, then round the start more than once";
    EXPECT_EQ(w.m_Tell, 1);
    EXPECT_EQ(w.m_UsedSize, 4);
    char out[6] = {};
    // From 2 the read gives d e, then the whole block f c d e, going round just as the write did.
    w.Seek(eBuffer_Start, 2);
    EXPECT_EQ(w.Read(out, 1, 6), 6u);
    EXPECT_EQ(std::string(out, 6), "defcde");

    // Raw bytes take no alignment, so passing the end leaves the wrap offset alone:
    // only typed elements and relative seeks carry it.
    IBuffer a(10, eBuffer_Format_Wrap, 4);
    char twelve[12] = {};
    EXPECT_EQ(a.Write(twelve, 1, 12), 12u);
    EXPECT_EQ(a.m_Tell, 2);
    EXPECT_EQ(a.m_WrapOffset, 0);
    RValue u = Num(0x11223344);
    // Position 2 with a wrap offset of 0 is aligned up to 4. After typed writes had filled the
    // same 12 bytes, the offset would be 2 and this u32 would go to 2.
    ASSERT_EQ(a.Write(eBuffer_U32, &u), 0);
    EXPECT_EQ(Bytes(a, 4, 4), "44332211") << "aligned to the block, with no residue carried";
    // The position is 8 after the u32, and 8 + 12 = 20 comes round to 0. The result counts bytes,
    // not elements.
    EXPECT_EQ(a.Read(twelve, 4, 3), 12u);
    EXPECT_EQ(a.m_Tell, 0);
    EXPECT_EQ(a.m_WrapOffset, 0);

    IBuffer f(4, eBuffer_Format_Fixed, 1);
    f.Seek(eBuffer_Start, 2);
    // Six bytes asked for, two left: a raw write keeps the part that fits and says how much,
    // instead of failing.
    EXPECT_EQ(f.Write(bytes, 2, 3), 2u) << "what fits";
    EXPECT_EQ(f.Write(bytes, 1, 1), 0u);
    f.Seek(eBuffer_Start, 1);
    EXPECT_EQ(f.Read(out, 1, 6), 3u);

    IBuffer g(0, eBuffer_Format_Grow, 1);
    // Growing to the exact end on each write must keep what is already there, and the used size
    // must add up to 600.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(g.Write(bytes, 1, 6), 6u);
    EXPECT_EQ(g.m_UsedSize, 600);
    EXPECT_GE(g.m_Size, 600u);
    EXPECT_EQ(Bytes(g, 594, 6), "616263646566");

    EXPECT_EQ(g.WriteArray(eBuffer_U16, reinterpret_cast<const uint8_t*>(bytes), 2), -4);
    IBuffer small(2, eBuffer_Format_Fixed, 1);
    // All or nothing, unlike the raw write: three bytes into two gives -2 and leaves the used size
    // at 0.
    EXPECT_EQ(small.WriteArray(eBuffer_U8, reinterpret_cast<const uint8_t*>(bytes), 3), -2);
    EXPECT_EQ(small.m_UsedSize, 0);
}

// ---------------------------------------------------------------- live wallpaper

namespace {

// What the freed block held as it went back: watched through the sanitizer's free hook
// where the blocks are the system's, else read from the size bucket that keeps it.
const uint8_t* g_watchedBlock = nullptr;
std::string Repeat(const char* text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

// Bytes to record from the watched address on; set together with it before each delete.
size_t g_watchedSize = 0;
std::string g_bytesAtFree;

#if defined(__SANITIZE_ADDRESS__)
// The hooks are installed as a pair, so the unused one still needs a function.
void OnMalloc(const volatile void*, size_t) {}
// Runs for frees all over the program, including those caused by building the hex string below.
// Such nested calls return early, because their blocks do not contain the watched address.
void OnFree(const volatile void* p)
{
    const auto* start = static_cast<const uint8_t*>(const_cast<const void*>(p));
    // The watched address lies inside the block, not at its start, so the whole extent is
    // compared.
    if (g_watchedBlock == nullptr || g_watchedBlock < start || g_watchedBlock >= start + __sanitizer_get_allocated_size(p))
        return;
    g_bytesAtFree = Hex(g_watchedBlock, g_watchedSize);
    // One record per watch: a later block at the same address must not overwrite the bytes.
    g_watchedBlock = nullptr;
}
#endif

}  // namespace

TEST(BufferElements, LiveWallpapersClearAnOwnedBlockBeforeItIsFreed)
{
#if defined(__SANITIZE_ADDRESS__)
    // Static, so that running the test again in the same process does not install the hooks twice.
    static const int installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree);
    ASSERT_NE(installed, 0);
#endif
    const bool saved = g_fDoWallpaper;
    // The plain round is the control: the pattern must still be there, which shows that the
    // clearing comes from the flag and not from the allocator.
    for (const bool wallpaper : {false, true}) {
        SCOPED_TRACE(wallpaper ? "wallpaper" : "plain");
        g_fDoWallpaper = wallpaper;
        auto* b = new Buffer_Standard(48, eBuffer_Format_Fixed, 16);
        std::memset(b->m_pData, 0xA5, 48);
        // The bucket's free list may take the block's first words: compare from 16 on.
        g_watchedBlock = b->m_pData + 16;
        // 16 + 32 = 48, so the watch covers the rest of the buffer exactly.
        g_watchedSize = 32;
        // If the free is never seen the string stays empty, and the comparison fails instead of
        // passing on the previous round's bytes.
        g_bytesAtFree.clear();
#if !defined(__SANITIZE_ADDRESS__)
        // The bytes are read after the delete, which relies on a bucket keeping the block. Without
        // one the test is skipped, with the flag restored first because the skip leaves the
        // function.
        if (bucketSize(b->m_pMemory) == 0) {
            g_fDoWallpaper = saved;
            delete b;
            GTEST_SKIP() << "the block is not kept by a size bucket";
        }
#endif
        delete b;
#if !defined(__SANITIZE_ADDRESS__)
        g_bytesAtFree = Hex(g_watchedBlock, g_watchedSize);
#endif
        // Both expectations are 64 hex digits for the 32 watched bytes.
        EXPECT_EQ(g_bytesAtFree, wallpaper ? std::string(64, '0') : Repeat("a5", 32));
    }
    // The flag is global and would otherwise change how later tests free their buffers.
    g_fDoWallpaper = saved;
}
