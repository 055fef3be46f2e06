// CStream: a growable in-memory byte stream with one read and write position, for
// the text form of the data structures, script values written to streams, and the
// zlib-compressed blocks inside sprite data. Relies on the memory manager, zlib, the
// load/save layer (data/load_save.h) for LoadFromFile, and the debug console.
//
// Every multi-byte value is little-endian:
//   integer           4 bytes, signed
//   64-bit integer    8 bytes
//   real              8 bytes, IEEE 754 double
//   boolean           4 bytes, 1 or 0 (read: any non-zero byte of the four is true)
//   string            32-bit byte count, then the bytes, no terminator; none or empty
//                     text is the count 0 alone
//   stream            32-bit byte count, then the bytes
//   compressed block  32-bit byte count n, then n bytes: a zlib stream (deflate with
//                     the zlib header) followed by zero bytes. Writers count the whole
//                     scratch buffer the compressor grew, not the zlib stream alone,
//                     and stored sprite data relies on that form.
//
// There is no separate length of written data: the written bytes are those before the
// position, and the size is the buffer's length, which may be larger.
//
// The borrowed flag always tells the truth: a stream never frees or reallocates bytes
// it does not own. A borrowed stream that must grow moves its bytes into a block of its
// own first. Positions never go below 0.
//
// Reads of counted data (strings, streams, compressed blocks) check the count against
// the bytes left before they allocate or inflate anything; a text or block counted past
// the end of the stream is reported on the debug console.
#pragma once

#include <cstdint>

class CStream {
public:
    // The most a compressed block may inflate to when its reader gives no size: a few
    // hundred bytes of deflate data could otherwise claim gigabytes.
    static constexpr int64_t kInflateLimit = int64_t(64) << 20;

    explicit CStream(int size = 0);               // size cleared bytes (0 allowed), position 0, owned
    ~CStream();
    CStream(const CStream&) = delete;
    CStream& operator=(const CStream&) = delete;

    void Clear();                                 // frees owned bytes; size 0; the position stays
    void Free();                                  // destroys and deletes a heap stream

    static bool IsBigEndian() { return false; }

    int GetSize() const { return int(m_Size); }
    int GetPosition() const { return int(m_Position); }
    void* GetMemory() const { return m_pData; }
    bool IsBorrowed() const { return m_Borrowed; }
    void SetPosition(int64_t offset);
    // Origin 0 from the start, 1 from the position, 2 from the size; another origin
    // leaves the position. Returns the new position.
    int64_t Seek(int64_t offset, int origin);

    // Points the stream at memory, size = length, position 0. Whether the stream then
    // owns that memory is its borrowed flag as it stands (a block from the memory
    // manager can be handed over this way). Bytes owned before are freed.
    void LoadFromMemory(void* memory, int64_t length);
    // The whole file from the save area, else from the game files, without its first
    // skip bytes; the position is left as it was. False when neither can be read or the
    // file is shorter than skip (the stream is then empty).
    bool LoadFromFile(const char* path, int skip);
    // Writes the bytes before the position to the path ("wb"). False, with a report,
    // when the file cannot be written; a stream without bytes writes nothing (true).
    bool SaveToFile(const char* path);

    // ---- writing: at the position, growing the buffer, advancing past what was written
    void Write(const void* source, int64_t count);
    void WriteBuffer(const void* source, int64_t count) { Write(source, count); }
    void WriteInteger(int32_t value);
    void WriteInteger64(int64_t value);
    void WriteReal(double value);
    void WriteBoolean(bool value);
    void WriteString(const char* text);           // null allowed
    void WriteCompressedStream(CStream* source);  // the source's whole buffer, zlib default level
    // Makes room for count more bytes at the position without writing; false when the
    // buffer could not grow (the memory manager has reported it).
    bool _AllocExtraSpace(int64_t count);

    // ---- reading: a typed read at or past the end yields 0 and does not move. Fewer
    // bytes left than the value's width are taken as its low bytes, and the position
    // goes to the end, so a reading loop always makes progress.
    int64_t Read(void* target, int64_t count);    // as many as remain, up to count; returns the number
    int64_t ReadBuffer(void* target, int64_t count) { return Read(target, count); }
    int32_t ReadInteger();
    int64_t ReadInteger64();
    double ReadReal();
    bool ReadBoolean();
    // A new text the caller frees with MemoryManager::Free; null for a count of 0. A
    // count beyond the stream gives the bytes that are there, with a report.
    char* ReadString();
    void ReadString(char*& result);               // result must be null on entry
    CStream* ReadStream();                        // a new owned stream at position 0; the caller deletes it
    // The next block inflated into a new stream at position 0, or null (corrupt data, a
    // count beyond the stream, more than limit bytes inflated, no memory), with a
    // report. A caller that knows the size it expects passes it as the limit. The
    // caller deletes the stream.
    CStream* ReadCompressedStream(int64_t limit = kInflateLimit);
    void SkipCompressedStream();

    // borrow false, or count 0: copies (count 0: the whole source from its start, the
    // source's position going to its size; else at most count bytes from the source's
    // position, which advances). count > 0 with borrow: this stream becomes a view of
    // the next count bytes of the source (no more than remain), its position set to the
    // view's size, and the source advances past them.
    void CopyFrom(CStream* source, int64_t count, bool borrow);

    // Two upper-case hexadecimal digits per byte before the position, high digit first;
    // null when the position is 0. The caller frees the text with MemoryManager::Free.
    void ConvertToString(char*& text);
    // The leading run of complete hexadecimal pairs (either case) becomes the stream's
    // bytes, position 0. An empty text changes nothing.
    void ConvertFromString(const char* text);

private:
    friend int ZCompressStream(CStream* source, CStream* dest, int level);
    friend int ZDecompressStream(CStream* source, CStream* dest, int64_t limit);

    bool Reserve(int64_t count);                  // the growth rule; false when it could not grow
    bool Own();                                   // moves borrowed bytes into an owned block
    uint64_t ReadLittle(int width);               // a typed read's bytes, low bytes first
    void WriteLittle(uint64_t value, int width);
    void Release();                               // frees owned bytes; no bytes afterwards

    bool m_Borrowed = false;                      // the bytes belong to someone else
    int64_t m_Size = 0;                           // bytes in the buffer (its allocated length)
    int64_t m_Position = 0;                       // where the next read or write happens, >= 0
    uint8_t* m_pData = nullptr;                   // memory manager block unless borrowed
};

// Deflates the source from its position to its size into dest (appended at dest's
// position) at the given level. 0, a zlib error from initialisation, or -1 when dest
// could not grow.
int ZCompressStream(CStream* source, CStream* dest, int level);
// Inflates a zlib stream from the source's position into dest. 0 at the stream's end;
// -3 for corrupt data, input that runs out first or a dictionary request; -4 when zlib
// has no memory; -1 when dest could not grow; -5 when the stream inflates to more than
// limit bytes (nothing past the limit is kept). Zero bytes after the zlib stream are
// never read.
int ZDecompressStream(CStream* source, CStream* dest, int64_t limit = CStream::kInflateLimit);

char IntToHex(int value);                         // the upper-case digit of the low 4 bits
int Hex2Int(char c);                              // the low 4 bits, plus 9 when bit 6 is set
bool isHexdigit(char c);                          // 0-9, A-F or a-f
