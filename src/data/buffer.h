// IBuffer: a block of bytes read and written in typed, little-endian elements at
// an aligned position, in fixed, growing, wrapping, fast (single byte) or
// vertex form; and its whole-range operations: copies, fill, files (raw bytes of
// the used range), zlib compression, Base64 and the MD5, SHA-1 and CRC-32 digests.
//
// Relies on the value getters (core/rvalue_convert.h), the memory manager, the
// load/save layer for files, zlib, and the core's MD5, SHA-1 and CRC-32.
//
// Results of element operations: 0 success, -1 bad type (or an end past 2 GB),
// -2 no room, -4 type not supported by the kind. A read out of range leaves the
// real -3 in the value. Read and Peek overwrite the value without releasing what
// it held: pass a fresh (or released) value.
//
// Copies to and from surfaces are defined with builtins/buffer_surfaces.h's functions:
// surfaces belong to the drawing layer, above this one, so only code linking that layer
// may call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/rvalue.h"

enum eBuffer_Format : int32_t {
    eBuffer_Format_Fixed = 0,
    eBuffer_Format_Grow = 1,
    eBuffer_Format_Wrap = 2,
    eBuffer_Format_Fast = 3,
    eBuffer_Format_VBuffer = 4,
};

enum eBuffer_Type : int32_t {
    eBuffer_U8 = 1,
    eBuffer_S8 = 2,
    eBuffer_U16 = 3,
    eBuffer_S16 = 4,
    eBuffer_U32 = 5,
    eBuffer_S32 = 6,
    eBuffer_F16 = 7,
    eBuffer_F32 = 8,
    eBuffer_F64 = 9,
    eBuffer_Bool = 10,
    eBuffer_String = 11,
    eBuffer_U64 = 12,
    eBuffer_Text = 13,
};

enum eBuffer_Seek : int32_t {
    eBuffer_Start = 0,
    eBuffer_Relative = 1,
    eBuffer_End = 2,
};

uint64_t IBuffer_NextSerial();
// A text read back from where Write(const char*) put it: null (the copy freed) when it
// is the mark a null text is written as, "\x04"; the text itself otherwise.
char* IBuffer_TextOrNone(char* text);

class IBuffer {
public:
    uint8_t* m_pMemory = nullptr;       // the owned or borrowed block
    uint32_t m_BlockSize = 0;           // size plus alignment for an owned block
    uint8_t* m_pData = nullptr;         // first data byte
    uint32_t m_Size = 0;                // bytes of data
    uint32_t m_Alignment = 1;           // a power of two
    eBuffer_Format m_Type = eBuffer_Format_Grow;
    int32_t m_Tell = 0;                 // read/write position
    int32_t m_UsedSize = 0;             // highest end written, at most m_Size
    int32_t m_WrapOffset = 0;           // alignment residue of the bytes wrapped over
    RValue m_Scratch;                   // passes texts through the typed routines
    bool m_OwnsMemory = true;
    int32_t m_UseCount = 0;             // pending holders; positive blocks deletion
    // Sounds and play queues whose audio thread reads the bytes in place; positive
    // keeps the block where it is. Apart from m_UseCount, since downloads, loads and
    // archives grow the buffers they hold.
    int32_t m_SoundUseCount = 0;
    // Never shared by two buffers of one run, so a holder of a slot index can tell
    // its buffer from a later one in the slot (the heap may give it the same address).
    const uint64_t m_Serial = IBuffer_NextSerial();

    IBuffer();
    // Gives back one hold. A count already at 0 stays there, with the console's line:
    // below 0, the next holder's raise would leave it at 0, and "buffer_delete" would
    // free the buffer while that holder still uses it.
    void ReleaseUse();
    // A sound's hold: a use (blocks deletion) that also keeps the block in place.
    void TakeSoundUse();
    void ReleaseSoundUse();
    // Alignment rounded up to a power of two (GetPOW2Alignment, 1 to 1024); the
    // block is cleared. When it cannot be had the buffer is empty (size 0).
    IBuffer(int size, eBuffer_Format format, int alignment);
    // Over the caller's memory (not realigned), owned when owns is set.
    IBuffer(void* memory, int size, eBuffer_Format format, int alignment, bool owns);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // ---- elements
    virtual int Write(eBuffer_Type type, RValue* value);
    virtual int WriteArray(eBuffer_Type type, const uint8_t* bytes, int count);   // u8 only, no alignment
    virtual int Read(eBuffer_Type type, RValue* value);
    virtual int Seek(eBuffer_Seek base, int offset);                                // the new position
    // At an offset, without alignment and without moving the position. Peek leaves
    // the value untouched when nothing is there.
    virtual void Peek(int offset, eBuffer_Type type, RValue* value);
    virtual void Poke(int offset, eBuffer_Type type, RValue* value);

    // Raw bytes at the position, no alignment; the bytes moved.
    size_t Write(const void* bytes, size_t size, size_t count);
    size_t Read(void* bytes, size_t size, size_t count);
    int Write(const char* text);        // a string element; null writes the text "\x04"
    char* ReadString();                 // a new copy (QFFree it), or null

    // ---- ranges
    virtual int Save(const char* name, int offset, int size);                      // 1 written, 0 failed
    virtual int Load(const char* name, int srcOffset, int size, int destOffset);   // 1 copied, 0 not
    int SaveToFileInMemory(char** out, int* outLength, int offset, int size, int wrap);
    int LoadFromFileInMemory(const char* memory, int length, int srcOffset, int size, int destOffset);
    virtual void Base64encode(RValue* result, int offset, int size);
    virtual int Base64decode(const char* text, int destOffset, int size);
    virtual void MD5(RValue* result, int offset, int size);
    virtual void SHA1(RValue* result, int offset, int size);
    virtual void CRC32(RValue* result, int offset, int size);
    // Nothing changes while a sound holds the buffer (m_SoundUseCount).
    virtual void Resize(int size);
    virtual int Copy(int offset, int size, IBuffer* dest, int destOffset, bool checkForData);
    virtual int Fill(int offset, int size, eBuffer_Type type, RValue* value, int spacing, bool clearGaps);
    // A new block of the zlib stream of the used range (QFFree it), or null.
    virtual uint8_t* Compress(int offset, int size, uint32_t& outLength);
    // A new block of the inflated used range, or null (bad stream, or more than
    // g_BufferDecompressLimit bytes).
    virtual uint8_t* Decompress(uint32_t& outLength);

    // ---- surfaces (surface ids): pixels or depth values appended at the position, or
    // the bytes from an offset written into the whole surface; the depth forms give
    // false when nothing was read or written.
    void GetSurface(int surface);
    bool GetSurfaceDepth(int surface);
    void SetSurface(int surface, int offset);
    bool SetSurfaceDepth(int surface, int offset);

    static int SizeOf(eBuffer_Type type);
    static int GetPOW2Alignment(int alignment);

protected:
    void AlignAndWrap();
    void WrapStep();
    // The used range [offset, offset + size) of Save, Compress and Base64encode.
    void UsedRange(int& offset, int& size) const;
    // The digest range: count bytes from offset, wrapping for format 2.
    template <class Feed> void DigestRange(int offset, int size, Feed&& feed) const;
};

// Format 3: single bytes, no alignment, bytes read back as reals.
class Buffer_Fast : public IBuffer {
public:
    using IBuffer::IBuffer;
    using IBuffer::Write;
    using IBuffer::Read;
    int Write(eBuffer_Type type, RValue* value) override;
    int Read(eBuffer_Type type, RValue* value) override;
    void Peek(int offset, eBuffer_Type type, RValue* value) override;
    void Poke(int offset, eBuffer_Type type, RValue* value) override;
};

class Buffer_Standard : public IBuffer {
public:
    using IBuffer::IBuffer;
};

// Copies between memory and buffers; the offset after the last byte written, or -1.
int CopyMemoryToBuffer(IBuffer* dest, const uint8_t* src, int srcLength, int srcOffset, int size, int destOffset,
                       bool mayGrow, bool destWraps, bool srcWraps);
int CopyMemoryToMemory(uint8_t* dest, int destLength, const uint8_t* src, int srcLength, int srcOffset, int size,
                       int destOffset, bool destWraps, bool srcWraps);

// The bytes of one element as the typed write stores it: numbers into small (the
// result points there), texts as the value's own text; the element's length, or -1
// when the type is unknown or the value has no text. signedFill takes u16 and u32
// values as signed integers, as Fill does.
int64_t BufferElementBytes(eBuffer_Type type, RValue* value, uint8_t small[8], const uint8_t** bytes, bool signedFill);

// The largest output Decompress makes (bytes); hostile streams stop there.
extern uint32_t g_BufferDecompressLimit;

// The saved-buffer header, recognised by two readers; no save writes it.
struct BufferFileHeader {
    uint32_t magic;                     // "BUFF"
    uint32_t version;                   // 1
    uint32_t fields[3];                 // not interpreted
};
bool GetBufferFileHeader(const char* name, BufferFileHeader& header);
bool GetBufferFileHeaderFromBase64(const char* text, BufferFileHeader& header);

// Half-precision conversions of the f16 element type: round to nearest even,
// subnormals included; overflow gives infinity, a quiet NaN 0x7E00.
uint16_t half_from_float(float f);
uint16_t half_from_double(double d);
float half_to_float(uint16_t h);
// Two halves added or multiplied, the result rounded once to the nearest half (ties to
// even); nothing in the system calls them.
uint16_t half_add(uint16_t a, uint16_t b);
uint16_t half_mul(uint16_t a, uint16_t b);
