// IBuffer: a block of bytes read and written in typed, little-endian elements
// at an aligned position, in fixed, growing or wrapping form.
//
// Not done yet: the fast single-byte kind, peek and poke, the whole-range
// operations (copy, fill, save and load, compression, digests) and the buffer
// table with its built-ins.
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

    IBuffer();
    IBuffer(int size, eBuffer_Format format, int alignment);
    IBuffer(void* memory, int size, eBuffer_Format format, int alignment, bool owns);
    virtual ~IBuffer();
    IBuffer(const IBuffer&) = delete;
    IBuffer& operator=(const IBuffer&) = delete;

    // Results: 0 success, -1 bad type, -2 no room.
    virtual int Write(eBuffer_Type type, RValue* value);
    virtual int Read(eBuffer_Type type, RValue* value);
    virtual int Seek(eBuffer_Seek base, int offset);
    virtual void Resize(int size);

    int Write(const char* text);        // a string element; null writes the text "\x04"
    char* ReadString();                 // a new copy (QFFree it), or null

    static int SizeOf(eBuffer_Type type);
    static int GetPOW2Alignment(int alignment);

private:
    void AlignAndWrap();
    void WrapStep();
};

// Half-precision conversions used by the f16 element type.
uint16_t half_from_float(float f);
float half_to_float(uint16_t h);
