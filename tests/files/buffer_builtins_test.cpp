// The buffer table and the buffer built-ins, and the digest and encoding built-ins
// against hashlib and Python's base64.
#include <cstring>

#include "data/buffer_manager.h"
#include "files/files_support.h"
#include "support/gc_support.h"

namespace {

#include "data/files_vectors.inc"

// Tests call the built-ins by name, as a script would, and look behind them with GetIBuffer and
// CountBuffers. Several tests name buffers by literal index instead of by handle (GetIBuffer(0),
// Real(2)), which holds because a test's first buffer takes slot 0 and later ones follow in order
// of creation.
class BufferBuiltIns : public FileAreas {
protected:
    void TearDown() override
    {
        // The buffers go before the base fixture does, and the emptied table lets the next test
        // count its slots from 0 again.
        FreeAllBuffers();
        FileAreas::TearDown();
    }
    // A new buffer's handle.
    RValue Create(int size, int format, int alignment)
    {
        // Numbers are passed as reals, as script code passes them. Success gives a buffer
        // reference; refused arguments give a plain real -1.
        return Call("buffer_create", {Real(size), Real(format), Real(alignment)});
    }
};

// The slot of a buffer reference, or -99 for a value of another kind. The odd fallback keeps two
// failures apart: a real -1, as from a refused buffer_create, gives -99, while a buffer reference
// that carries index -1 gives -1.
int IndexOf(const RValue& handle)
{
    return (handle.kind & MASK_KIND_RVALUE) == VALUE_REF && RefType(handle) == REF_BUFFER ? RefIndex(handle) : -99;
}

}  // namespace

TEST_F(BufferBuiltIns, TheTableGrowsAndReusesTheLowestSlot)
{
    std::vector<RValue> handles;
    // 33 buffers fill indices 0 to 32, yet the count read below is 64: it is the capacity of the
    // table, not the number of live buffers.
    for (int i = 0; i < 33; ++i) handles.push_back(Create(4, 0, 1));
    EXPECT_EQ(IndexOf(handles[32]), 32);
    EXPECT_EQ(BufferManager_GetBufferCount(), 64);
    // With slot 5 empty and 33 the next unused one, the new buffer must land in 5.
    Call("buffer_delete", {handles[5]});
    EXPECT_EQ(IndexOf(Create(4, 0, 1)), 5);
    int highest = 0, capacity = 0;
    // 33 made, one deleted and one made again leaves 33. The two out parameters receive the
    // highest occupied index and the capacity.
    EXPECT_EQ(CountBuffers(highest, capacity), 33);
    EXPECT_EQ(highest, 32);
}

// Freeing by the object destroys it (the sanitizers see no leak) and empties its slot,
// which the next buffer takes; an object outside the table is freed too.
TEST_F(BufferBuiltIns, FreeingByTheObjectEmptiesItsSlot)
{
    const int first = CreateBuffer(8, eBuffer_Format_Fixed, 1);
    const int second = CreateBuffer(8, eBuffer_Format_Grow, 1);
    IBuffer* held = GetIBuffer(first);
    ASSERT_NE(held, nullptr);
    // From here on held dangles, so the checks go through the table by index.
    FreeIBuffer(held);
    EXPECT_EQ(GetIBuffer(first), nullptr);
    EXPECT_NE(GetIBuffer(second), nullptr);
    int highest = 0, capacity = 0;
    EXPECT_EQ(CountBuffers(highest, capacity), 1);
    // The freed slot is handed out again, so an index kept after the free would now name a
    // different buffer.
    EXPECT_EQ(CreateBuffer(4, eBuffer_Format_Fixed, 1), first);
    // This object was never entered in the table, so freeing it must leave the live count alone; a
    // null pointer is accepted as well. The count of 2 is the second buffer and the one that took
    // over the first slot.
    FreeIBuffer(new IBuffer(16, eBuffer_Format_Grow, 1));
    FreeIBuffer(static_cast<IBuffer*>(nullptr));
    EXPECT_EQ(CountBuffers(highest, capacity), 2);
}

TEST_F(BufferBuiltIns, CreateRefusesBadArgumentsWithoutTakingASlot)
{
    // Formats run from 0 in the order the last message lists them, and alignments above 1024 are
    // refused.
    struct Case { int size, format, alignment; const char* message; };
    const Case cases[] = {
        {-1, 0, 1, "buffer_create: Illegal size -1"},
        {4, 0, 0, "buffer_create: Illegal alignment size 0"},
        {4, 0, 1025, "buffer_create: Illegal alignment size 1025"},
        {4, 7, 1, "Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer"},
    };
    // The report is not cleared between cases. That works because no message is contained in
    // another, so an earlier case cannot satisfy a later one.
    for (const Case& c : cases) {
        RValue r = Create(c.size, c.format, c.alignment);
        EXPECT_EQ(r.kind, uint32_t(VALUE_REAL));
        EXPECT_EQ(r.val, -1.0);
        EXPECT_NE(m_report.find(c.message), std::string::npos) << m_report;
    }
    // Index 0 shows that none of the four refusals used up a slot.
    EXPECT_EQ(IndexOf(Create(4, 0, 1)), 0);
    // A request within the range is rounded up to a power of two, so 600 is stored as 1024.
    EXPECT_EQ(CallReal("buffer_get_alignment", {Create(4, 1, 600)}), 1024.0);
}

TEST_F(BufferBuiltIns, WritesReadsAndTheirMessages)
{
    // A fixed buffer of 8 bytes with no padding between elements; the offsets below depend on
    // both.
    RValue b = Create(8, 0, 1);
    EXPECT_EQ(CallReal("buffer_write", {b, Real(eBuffer_U32), Real(0xDEADBEEF)}), 0.0);
    // The u32 left the position at 4, and a u64 from there would end at 12. The write gives -2 and
    // the position stays at 4.
    EXPECT_EQ(CallReal("buffer_write", {b, Real(eBuffer_U64), Real(1)}), -2.0);
    EXPECT_EQ(CallReal("buffer_tell", {b}), 4.0);
    EXPECT_EQ(CallReal("buffer_seek", {b, Real(0), Real(0)}), 0.0);
    RValue v = Call("buffer_read", {b, Real(eBuffer_U32)});
    // A u32 comes back as a 64-bit integer, since 0xDEADBEEF is more than a signed 32-bit one can
    // hold.
    EXPECT_EQ(v.kind, uint32_t(VALUE_INT64));
    EXPECT_EQ(v.v64, 0xDEADBEEF);
    // A u16 at 7 needs the bytes 7 and 8, one more than there are. buffer_read reports this and
    // gives 0, although IBuffer::Read itself leaves -3 in the value.
    Call("buffer_seek", {b, Real(0), Real(7)});
    RValue out = Call("buffer_read", {b, Real(eBuffer_U16)});
    EXPECT_NE(m_report.find("Attempting to read from outside the buffer, returning 0"), std::string::npos);
    EXPECT_EQ(REAL_RValue(&out), 0.0);
    // The same offset and type through buffer_peek gives undefined, not 0.
    EXPECT_EQ(Call("buffer_peek", {b, Real(7), Real(eBuffer_U16)}).kind, uint32_t(VALUE_UNDEFINED));
    // Offset 6 is the last at which a u16 fits: it takes bytes 6 and 7.
    Call("buffer_poke", {b, Real(6), Real(eBuffer_U16), Real(0x0102)});
    EXPECT_EQ(CallReal("buffer_peek", {b, Real(6), Real(eBuffer_U16)}), 0x0102);
    // Arguments are counted from one in the message, so the value to write is argument 3.
    Call("buffer_write", {b, Real(eBuffer_U8), Undefined()});
    EXPECT_NE(m_report.find("buffer_write: argument 3 incorrect type (undefined) expecting a Number (QFGR)"), std::string::npos)
        << m_report;

    // Two ways for a handle to be bad have two messages: 77 is more than the table can index,
    // while the deleted buffer's index 0 is in range but its slot is empty.
    Call("buffer_write", {Real(77), Real(1), Real(1)});
    EXPECT_NE(m_report.find("invalid reference to (buffer) - requested 77"), std::string::npos) << m_report;
    Call("buffer_delete", {b});
    Call("buffer_tell", {b});
    EXPECT_NE(m_report.find("Illegal Buffer Index 0"), std::string::npos) << m_report;
    EXPECT_EQ(CallReal("buffer_sizeof", {Real(eBuffer_F64)}), 8.0);
    // A string has no fixed length, so its element size is given as 0.
    EXPECT_EQ(CallReal("buffer_sizeof", {Real(eBuffer_String)}), 0.0);
}

// A wrap write across the end counts the bytes before the end as used: the position
// after it (1) would leave the byte at 9 out of the used size and out of the save.
TEST_F(BufferBuiltIns, AWrapWriteAcrossTheEndKeepsItsBytesInTheUsedSize)
{
    // Format 2 is the wrap kind.
    RValue b = Create(10, 2, 1);
    Call("buffer_seek", {b, Real(0), Real(9)});
    // The low byte goes first: EF at 9, then round the end, BE at 0.
    EXPECT_EQ(CallReal("buffer_write", {b, Real(eBuffer_U16), Real(0xBEEF)}), 0.0);
    EXPECT_EQ(CallReal("buffer_tell", {b}), 1.0);
    EXPECT_EQ(CallReal("buffer_get_size", {b}), 10.0);
    EXPECT_EQ(CallReal("buffer_get_used_size", {b}), 10.0);
    EXPECT_EQ(CallReal("buffer_save", {b, Str("wrap.bin")}), 0.0);
    // The length is given explicitly because the expected bytes contain zeros, at which a plain C
    // string would end.
    EXPECT_EQ(ReadAll(m_save + "wrap.bin"), std::string("\xBE\0\0\0\0\0\0\0\0\xEF", 10));

    RValue c = Create(10, 2, 1);
    // Two bytes from 5 end at 7. The unwritten bytes 0 to 4 count as used too, since the used size
    // is the furthest end reached and not a tally of written bytes.
    Call("buffer_seek", {c, Real(0), Real(5)});
    Call("buffer_write", {c, Real(eBuffer_U16), Real(0x0102)});
    EXPECT_EQ(CallReal("buffer_get_used_size", {c}), 7.0) << "a write inside the block ends where it ends";
}

// A buffer argument of the wrong kind is refused by the reference getter with its kind
// and the kind it wanted; a reference of another type, by its type's name.
TEST_F(BufferBuiltIns, BufferArgumentsOfAnotherKindAreRefusedByTheGetter)
{
    MakeGlobalRoot();
    RValue b = Create(8, 1, 1);
    const RValue object = ObjectValue(NewStruct());
    // The surface reference has index 0, the same as the live buffer, so its type alone must get
    // it refused.
    const struct {
        const char* what;
        RValue arg;
        const char* report;
    } cases[] = {
        {"undefined", Undefined(), "buffer_tell argument 1 incorrect type (undefined) expecting a buffer"},
        {"struct", object, "buffer_tell argument 1 incorrect type (struct) expecting a buffer"},
        {"surface reference", MakeRef(REF_SURFACE, 0), "buffer_tell argument 1 incorrect type (surface) expecting a buffer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, because the messages share most of their text and a stale one
        // would mislead the failure output.
        m_report.clear();
        Call("buffer_tell", {c.arg});
        EXPECT_NE(m_report.find(c.report), std::string::npos) << m_report;
    }
    // The refusals did not disturb the buffer itself.
    EXPECT_EQ(CallReal("buffer_tell", {b}), 0.0);
    FreeEveryObject();
}

TEST_F(BufferBuiltIns, QueriesOfMissingBuffersAnswerQuietly)
{
    RValue b = Create(8, 2, 4);
    // Numeric text is accepted as an index: "0" finds the buffer in slot 0.
    EXPECT_EQ(CallReal("buffer_exists", {Str("0")}), 1.0);
    EXPECT_EQ(Call("buffer_exists", {Real(0)}).kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(CallReal("buffer_exists", {Real(3)}), 0.0);
    // Slot 0 does hold a buffer, but a reference of the surface type must not find it.
    EXPECT_EQ(CallReal("buffer_exists", {MakeRef(REF_SURFACE, 0)}), 0.0);
    EXPECT_TRUE(m_report.empty()) << m_report;
    EXPECT_EQ(CallReal("buffer_get_type", {b}), 2.0);
    EXPECT_EQ(CallReal("buffer_get_alignment", {b}), 4.0);
    // A value that cannot name a buffer gives -1 here without a report, unlike buffer_tell, which
    // complains.
    EXPECT_EQ(CallReal("buffer_get_type", {Undefined()}), -1.0);
    EXPECT_TRUE(m_report.empty()) << m_report;

    // The used size only moves up and stops at the size of the block: 5 is taken, 2 is ignored,
    // 100 becomes 8. A negative size is reported instead.
    Call("buffer_set_used_size", {b, Real(5)});
    EXPECT_EQ(CallReal("buffer_get_used_size", {b}), 5.0);
    Call("buffer_set_used_size", {b, Real(2)});
    EXPECT_EQ(CallReal("buffer_get_used_size", {b}), 5.0) << "never decreases";
    Call("buffer_set_used_size", {b, Real(100)});
    EXPECT_EQ(CallReal("buffer_get_used_size", {b}), 8.0);
    Call("buffer_set_used_size", {b, Real(-1)});
    EXPECT_NE(m_report.find("Illegal size passed to buffer_set_used_size -1"), std::string::npos);
    Call("buffer_resize", {b, Real(16)});
    EXPECT_EQ(CallReal("buffer_get_size", {b}), 16.0);
    // Asked for after the resize and compared with the current m_pData, since an address taken
    // earlier need not survive a resize.
    RValue address = Call("buffer_get_address", {b});
    EXPECT_EQ(address.kind, uint32_t(VALUE_PTR));
    EXPECT_EQ(address.ptr, GetIBuffer(0)->m_pData);
}

TEST_F(BufferBuiltIns, DeleteWaitsForPendingHolders)
{
    RValue b = Create(8, 0, 1);
    // Set by hand to act as one pending holder. While the count is not zero buffer_delete reports
    // and leaves the buffer in its slot.
    GetIBuffer(0)->m_UseCount = 1;
    Call("buffer_delete", {b});
    EXPECT_NE(m_report.find("Cannot delete buffer, it's in use by 1 others"), std::string::npos);
    EXPECT_NE(GetIBuffer(0), nullptr);
    // The refused delete is not remembered: the buffer goes when it is deleted again after the
    // count has dropped to zero.
    GetIBuffer(0)->m_UseCount = 0;
    Call("buffer_delete", {b});
    EXPECT_EQ(GetIBuffer(0), nullptr);
}

TEST_F(BufferBuiltIns, CopiesBetweenBuffers)
{
    RValue src = Create(12, 1, 1);
    RValue dst = Create(4, 1, 1);
    // The source holds 1 to 12, so each copied byte tells which offset it came from: value minus
    // one.
    for (int i = 0; i < 12; ++i) Call("buffer_write", {src, Real(eBuffer_U8), Real(i + 1)});
    // Six bytes from offset 2 are the values 3 to 8. Placed at 1 they end at 7, so the destination
    // grows from 4 to 7 and its byte 0 keeps its zero.
    EXPECT_EQ(CallReal("buffer_copy", {src, Real(2), Real(6), dst, Real(1)}), 0.0);
    EXPECT_EQ(CallReal("buffer_get_size", {dst}), 7.0) << "the grow destination fits the copy exactly";
    EXPECT_EQ(Hex(GetIBuffer(1)->m_pData, 7), "00030405060708");
    Call("buffer_copy", {src, Real(0), Real(1), src, Real(0)});
    EXPECT_NE(m_report.find("Source and Destination buffers can't be the same"), std::string::npos);
    // An index whose slot is empty (9) and one past the end of the table (99) are told apart here
    // too, and the first message also says which of the two buffers was meant.
    Call("buffer_copy", {Real(9), Real(0), Real(1), dst, Real(0)});
    EXPECT_NE(m_report.find("Illegal Source Buffer Index 9"), std::string::npos) << m_report;
    Call("buffer_copy", {src, Real(0), Real(1), Real(99), Real(0)});
    EXPECT_NE(m_report.find("invalid reference to (buffer) - requested 99 max is "), std::string::npos) << m_report;

    // Stride: every third byte, two at a time; a fixed source ends the copy at its end.
    RValue fixed = Create(8, 0, 1);
    // Bytes 0x10 to 0x17, again so that the value shows the offset.
    for (int i = 0; i < 8; ++i) Call("buffer_poke", {fixed, Real(i), Real(eBuffer_U8), Real(0x10 + i)});
    // The handle is dropped; this is slot 3, the destination named below by number.
    Create(16, 0, 1);
    // The arguments are source, offset, size, stride, count, then destination, offset, stride. The
    // pieces start at 0, 3 and 6 and land at 0, 2 and 4. The fourth would start at 9, past the 8
    // bytes of the source, so the last two bytes checked stay zero.
    EXPECT_EQ(CallReal("buffer_copy_stride", {Real(2), Real(0), Real(2), Real(3), Real(4), Real(3), Real(0), Real(2)}), 0.0);
    EXPECT_EQ(Hex(GetIBuffer(3)->m_pData, 8), "1011131416170000") << "stops at the first byte past the source";
    Call("buffer_copy_stride", {Real(2), Real(0), Real(-1), Real(1), Real(1), Real(3), Real(0), Real(1)});
    EXPECT_NE(m_report.find("Size cannot be a negative number"), std::string::npos);
    Call("buffer_copy_stride", {Real(2), Real(0), Real(1), Real(1), Real(-1), Real(3), Real(0), Real(1)});
    EXPECT_NE(m_report.find("Count cannot be a negative number"), std::string::npos);
    Call("buffer_copy_stride", {Real(2), Real(0), Real(1), Real(1), Real(1), Real(9), Real(0), Real(1)});
    EXPECT_NE(m_report.find("Illegal Destination Buffer Index 9"), std::string::npos);
}

TEST_F(BufferBuiltIns, FilesCompressionAndEncodings)
{
    RValue b = Create(4, 1, 1);
    // Text is written without a closing zero byte, which makes the file exactly 19 characters. The
    // save takes the used size, so spare room from growing does not reach the file.
    Call("buffer_write", {b, Real(eBuffer_Text), Str("hello, hello, hello")});
    EXPECT_EQ(CallReal("buffer_save", {b, Str("saves/b.bin")}), 0.0);
    EXPECT_EQ(ReadAll(m_save + "saves/b.bin"), "hello, hello, hello");
    // Offset 7 is just past "hello, ", so the five bytes are the second hello.
    Call("buffer_save_ext", {b, Str("part.bin"), Real(7), Real(5)});
    EXPECT_EQ(ReadAll(m_save + "part.bin"), "hello");

    RValue loaded = Call("buffer_load", {Str("saves/b.bin")});
    ASSERT_GE(IndexOf(loaded), 0);
    EXPECT_EQ(CallReal("buffer_get_size", {loaded}), 19.0);
    EXPECT_EQ(CallReal("buffer_tell", {loaded}), 0.0);
    // A missing file is not a script error: the call gives -1 and the message goes to the console,
    // while the report stays empty.
    RValue missing = Call("buffer_load", {Str("missing.bin")});
    EXPECT_EQ(REAL_RValue(&missing), -1.0);
    EXPECT_TRUE(m_report.empty()) << "no script error";
    EXPECT_NE(m_console.find("ERROR!!! :: Failed to open file: missing.bin for buffer_load()"), std::string::npos) << m_console;
    // Three bytes from file offset 1 ("ell") go to buffer offset 0. The fourth byte is still the
    // old l, which gives "elll".
    Call("buffer_load_partial", {b, Str("part.bin"), Real(1), Real(3), Real(0)});
    EXPECT_EQ(Hex(GetIBuffer(0)->m_pData, 4), "656c6c6c") << "ell over the start of hello";

    // A size of -1 asks for everything in use.
    RValue packed = Call("buffer_compress", {loaded, Real(0), Real(-1)});
    ASSERT_GE(IndexOf(packed), 0);
    EXPECT_LT(CallReal("buffer_get_size", {packed}), 19.0);
    RValue unpacked = Call("buffer_decompress", {packed});
    ASSERT_GE(IndexOf(unpacked), 0);
    EXPECT_EQ(CallString("buffer_peek", {unpacked, Real(0), Real(eBuffer_Text)}), "hello, hello, hello");
    // This buffer has 8 bytes but none written, so its used size is 0 and there is nothing to
    // compress. The result is still a buffer reference, with index -1.
    RValue none = Call("buffer_compress", {Create(8, 1, 1), Real(0), Real(-1)});
    EXPECT_EQ(IndexOf(none), -1) << "an empty buffer compresses to no buffer";
    EXPECT_TRUE(m_report.empty()) << m_report;

    EXPECT_EQ(CallString("buffer_base64_encode", {loaded, Real(0), Real(5)}), "aGVsbG8=");
    RValue decoded = Call("buffer_base64_decode", {Str("Zm9vYmFy")});
    EXPECT_EQ(CallReal("buffer_get_used_size", {decoded}), 6.0);
    EXPECT_EQ(IndexOf(Call("buffer_base64_decode", {Str("!!")})), -1);
    // Decodes into the existing buffer at offset 0: three bytes are replaced and the other three
    // remain.
    Call("buffer_base64_decode_ext", {decoded, Str("YmFy"), Real(0)});
    EXPECT_EQ(CallString("buffer_peek", {decoded, Real(0), Real(eBuffer_Text)}), "barbar");
    EXPECT_EQ(CallString("buffer_md5", {loaded, Real(0), Real(5)}), "5d41402abc4b2a76b9719d911017c592");
    EXPECT_EQ(CallString("buffer_sha1", {loaded, Real(0), Real(5)}), "aaf4c61ddcc5e8a2dabede0f3b482cd9aea9434d");
    // The expected value is the complement of the constant. The u suffix keeps it an unsigned
    // 32-bit number, so it turns into a positive double.
    EXPECT_EQ(CallReal("buffer_crc32", {loaded, Real(0), Real(5)}), double(~0x3610a686u));

    RValue filled = Create(8, 0, 4);
    // The alignment of 4 applies to each element, so the u16s land at 0 and 4 and the two bytes
    // after each stay zero.
    Call("buffer_fill", {filled, Real(0), Real(eBuffer_U16), Real(0xABCD), Real(-1)});
    EXPECT_EQ(Hex(GetIBuffer(IndexOf(filled))->m_pData, 8), "cdab0000cdab0000");
}

TEST_F(BufferBuiltIns, DigestBuiltInsMatchHashlib)
{
    // The utf8 and unicode built-ins digest the same text in different encodings, so each has its
    // own expected column.
    for (const UnitDigest& d : kUnitDigests) {
        EXPECT_EQ(CallString("md5_string_utf8", {Str(d.text)}), d.md5) << d.text;
        EXPECT_EQ(CallString("sha1_string_utf8", {Str(d.text)}), d.sha1) << d.text;
        EXPECT_EQ(CallString("md5_string_unicode", {Str(d.text)}), d.md5Units) << d.text;
        EXPECT_EQ(CallString("sha1_string_unicode", {Str(d.text)}), d.sha1Units) << d.text;
    }
    for (const Base64Case& c : kBase64Cases) {
        // The decoded text is returned as a zero-terminated string, so a plain text with a zero
        // byte inside cannot make the round trip. It is checked on its own below.
        if (std::strlen(c.plain) != 0 && std::strcmp(c.encoded, "//79AAE=") == 0) continue;   // holds a zero byte
        EXPECT_EQ(CallString("base64_encode", {Str(c.plain)}), c.encoded);
        EXPECT_EQ(CallString("base64_decode", {Str(c.encoded)}), c.plain);
    }
    EXPECT_EQ(CallString("base64_decode", {Str("//79AAE=")}), "\xff\xfe\xfd") << "cut at the zero byte";
    // Decoding stops at the space and keeps what came before it.
    EXPECT_EQ(CallString("base64_decode", {Str("Zm9v YmFy")}), "foo");

    // The two copies differ, so the digest shows which one was read. The save area comes first,
    // and a file found in the game area alone is still read.
    WriteAll(m_game + "both.txt", "game copy");
    WriteAll(m_save + "both.txt", "abc");
    WriteAll(m_game + "game.txt", "abc");
    EXPECT_EQ(CallString("md5_file", {Str("both.txt")}), "900150983cd24fb0d6963f7d28e17f72") << "the save area's copy";
    EXPECT_EQ(CallString("sha1_file", {Str("game.txt")}), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(CallString("md5_file", {Str("missing.txt")}), "");
    EXPECT_TRUE(m_report.empty());
}
