// IBuffer: typed element access, alignment, wrapping and growth.
#include "data/buffer.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/rvalue_convert.h"

// ---------------------------------------------------------------- half floats

uint16_t half_from_float(float value)
{
    uint32_t f;
    std::memcpy(&f, &value, sizeof f);
    uint32_t sign = (f >> 16) & 0x8000;
    uint32_t e = (f >> 23) & 0xFF;
    uint32_t m = f & 0x7FFFFF;
    if (e == 0xFF && (m & 0x400000) != 0) return uint16_t(sign | 0x7E00);
    uint32_t mr = m + ((f << 1) & 0x2000);
    uint32_t h;
    if (e > 142) {
        h = 0x7C00;
    } else if (e >= 113) {
        h = (mr & 0x800000) != 0 ? (e - 111) << 10 : ((e - 112) << 10) | (mr >> 13);
    } else {
        uint32_t shift = 113 - e;
        h = shift >= 24 ? 0 : ((mr | 0x800000) >> shift) >> 13;
    }
    return uint16_t(sign | h);
}

float half_to_float(uint16_t h)
{
    uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t e = (h >> 10) & 0x1F;
    uint32_t m = h & 0x3FF;
    uint32_t f;
    if (e == 31) {
        f = sign | 0x7F800000 | (m << 13);
    } else if (e == 0) {
        if (m == 0) {
            f = sign;
        } else {
            int exp = 113;
            while ((m & 0x400) == 0) {
                m <<= 1;
                --exp;
            }
            f = sign | (uint32_t(exp) << 23) | ((m & 0x3FF) << 13);
        }
    } else {
        f = sign | (((uint32_t(h) & 0x7FFF) << 13) + 0x38000000);
    }
    float out;
    std::memcpy(&out, &f, sizeof out);
    return out;
}

// ---------------------------------------------------------------- construction

int IBuffer::GetPOW2Alignment(int alignment)
{
    int a = 1;
    while (a < alignment && a < 1024) a <<= 1;
    return a;
}

IBuffer::IBuffer()
{
    SetReal(&m_Scratch, 0.0);
}

IBuffer::IBuffer(int size, eBuffer_Format format, int alignment) : m_Type(format)
{
    SetReal(&m_Scratch, 0.0);
    m_Alignment = uint32_t(GetPOW2Alignment(alignment % 512));
    if (size < 0) size = 0;
    m_pMemory = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(size) + m_Alignment, __FILE__, __LINE__, true));
    if (m_pMemory == nullptr) return;
    m_BlockSize = uint32_t(size) + m_Alignment;
    m_pData = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_pMemory) + m_Alignment - 1) & ~uintptr_t(m_Alignment - 1));
    m_Size = uint32_t(size);
}

IBuffer::IBuffer(void* memory, int size, eBuffer_Format format, int alignment, bool owns)
    : m_pMemory(static_cast<uint8_t*>(memory)), m_BlockSize(uint32_t(size)), m_pData(static_cast<uint8_t*>(memory)),
      m_Size(uint32_t(size)), m_Type(format), m_OwnsMemory(owns)
{
    SetReal(&m_Scratch, 0.0);
    m_Alignment = uint32_t(GetPOW2Alignment(alignment % 512));
}

IBuffer::~IBuffer()
{
    FREE_RValue(&m_Scratch);
    if (m_OwnsMemory) MemoryManager::Free(m_pMemory);
}

int IBuffer::SizeOf(eBuffer_Type type)
{
    switch (type) {
    case eBuffer_U8: case eBuffer_S8: case eBuffer_Bool: return 1;
    case eBuffer_U16: case eBuffer_S16: case eBuffer_F16: return 2;
    case eBuffer_U32: case eBuffer_S32: case eBuffer_F32: return 4;
    case eBuffer_F64: case eBuffer_U64: return 8;
    default: return 0;
    }
}

// ---------------------------------------------------------------- position

void IBuffer::WrapStep()
{
    m_WrapOffset = int32_t((uint32_t(m_WrapOffset) + m_Size) % m_Alignment);
}

void IBuffer::AlignAndWrap()
{
    int64_t a = m_Alignment;
    m_Tell = int32_t(((int64_t(m_Tell) + m_WrapOffset + a - 1) & ~(a - 1)) - m_WrapOffset);
    if (m_Type == eBuffer_Format_Wrap && m_Size > 0) {
        while (m_Tell >= int64_t(m_Size)) {
            WrapStep();
            m_Tell -= int32_t(m_Size);
        }
    }
}

int IBuffer::Seek(eBuffer_Seek base, int offset)
{
    switch (base) {
    case eBuffer_Start:
        m_Tell = offset < 0 ? 0 : offset;
        m_WrapOffset = 0;
        break;
    case eBuffer_Relative: {
        int64_t pos = int64_t(m_Tell) + offset;
        if (m_Type == eBuffer_Format_Wrap) {
            if (m_Size == 0) {
                pos = 0;
            } else {
                while (pos < 0) {
                    pos += m_Size;
                    m_WrapOffset = int32_t((uint32_t(m_WrapOffset) + m_Alignment - m_Size % m_Alignment) % m_Alignment);
                }
                while (pos >= int64_t(m_Size)) {
                    pos -= m_Size;
                    WrapStep();
                }
            }
        } else if (pos < 0) {
            pos = 0;
        }
        m_Tell = int32_t(pos > INT32_MAX ? INT32_MAX : pos);
        break;
    }
    case eBuffer_End:
        if (offset < 0) offset = 0;
        m_Tell = uint32_t(offset) > m_Size ? 0 : int32_t(m_Size) - offset;
        m_WrapOffset = 0;
        break;
    default:
        break;
    }
    return m_Tell;
}

void IBuffer::Resize(int size)
{
    if (size < 0) return;
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(size) + m_Alignment, __FILE__, __LINE__, true));
    if (block == nullptr) return;
    auto* data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + m_Alignment - 1) & ~uintptr_t(m_Alignment - 1));
    uint32_t keep = m_Size < uint32_t(size) ? m_Size : uint32_t(size);
    if (keep > 0) std::memcpy(data, m_pData, keep);
    if (m_OwnsMemory) MemoryManager::Free(m_pMemory);
    m_pMemory = block;
    m_BlockSize = uint32_t(size) + m_Alignment;
    m_pData = data;
    m_Size = uint32_t(size);
    m_OwnsMemory = true;
    if (m_Tell >= size) {
        m_Tell = 0;
        m_WrapOffset = 0;
    }
    if (m_UsedSize < m_Tell) m_UsedSize = m_Tell;
    if (m_UsedSize > size) m_UsedSize = size;
}

// ---------------------------------------------------------------- typed elements

int IBuffer::Write(eBuffer_Type type, RValue* value)
{
    AlignAndWrap();
    if (m_Tell >= int64_t(m_Size) && m_Type != eBuffer_Format_Grow) return -2;

    uint8_t bytes[8];
    const uint8_t* src = bytes;
    int64_t len = SizeOf(type);
    const char* text = nullptr;
    switch (type) {
    case eBuffer_U8: case eBuffer_S8: case eBuffer_S16: case eBuffer_S32: {
        int32_t v = QFGetInt32(value, 0);
        std::memcpy(bytes, &v, 4);
        break;
    }
    case eBuffer_U16: case eBuffer_U32: {
        uint32_t v = QFGetUint32(value, 0);
        std::memcpy(bytes, &v, 4);
        break;
    }
    case eBuffer_F16: {
        uint16_t h = half_from_float(float(QFGetReal(value, 0)));
        std::memcpy(bytes, &h, 2);
        break;
    }
    case eBuffer_F32: {
        float v = float(QFGetReal(value, 0));
        std::memcpy(bytes, &v, 4);
        break;
    }
    case eBuffer_F64: {
        double v = QFGetReal(value, 0);
        std::memcpy(bytes, &v, 8);
        break;
    }
    case eBuffer_Bool:
        bytes[0] = QFGetBool(value, 0) ? 1 : 0;
        break;
    case eBuffer_U64: {
        int64_t v = INT64_RValue(value);
        std::memcpy(bytes, &v, 8);
        break;
    }
    case eBuffer_String:
    case eBuffer_Text:
        text = QFGetString(value, 0);
        if (text == nullptr) return -1;
        src = reinterpret_cast<const uint8_t*>(text);
        len = int64_t(std::strlen(text)) + (type == eBuffer_String ? 1 : 0);
        break;
    default:
        return -1;
    }

    int64_t end = int64_t(m_Tell) + len;
    if (end > int64_t(m_Size)) {
        if (m_Type == eBuffer_Format_Grow) {
            if (end > INT32_MAX) return -1;
            int64_t grown = m_Size == 0 ? 4 : m_Size;
            while (grown < end) grown *= 2;
            if (grown > INT32_MAX) grown = INT32_MAX;
            Resize(int(grown));
            if (int64_t(m_Size) < end) return -2;
        } else if (m_Type != eBuffer_Format_Wrap) {
            return -2;
        }
    }
    if (m_Type == eBuffer_Format_Wrap) {
        if (m_Size == 0) return -2;
        for (int64_t k = 0; k < len; ++k) {
            m_pData[m_Tell++] = src[k];
            if (uint32_t(m_Tell) >= m_Size) {
                WrapStep();
                m_Tell = 0;
            }
        }
        if (len > 0 && m_UsedSize < int32_t(m_Size) && end > m_UsedSize) m_UsedSize = int32_t(end > int64_t(m_Size) ? m_Size : end);
    } else {
        std::memcpy(m_pData + m_Tell, src, size_t(len));
        m_Tell += int32_t(len);
        if (m_Tell > m_UsedSize) m_UsedSize = m_Tell;
        if (m_UsedSize > int32_t(m_Size)) m_UsedSize = int32_t(m_Size);
    }
    return 0;
}

int IBuffer::Read(eBuffer_Type type, RValue* value)
{
    SetReal(value, 0.0);
    AlignAndWrap();
    if (m_Tell < 0 || m_Tell >= int64_t(m_Size)) {
        value->val = -3;
        return -1;
    }
    if (type == eBuffer_String || type == eBuffer_Text) {
        const uint8_t* start = m_pData + m_Tell;
        size_t avail = m_Size - uint32_t(m_Tell);
        const void* zero = std::memchr(start, 0, avail);
        size_t len = zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - start) : avail;
        char* text = static_cast<char*>(MemoryManager::Alloc(len + 1, __FILE__, __LINE__, false));
        if (text == nullptr) return -1;            // reported by the memory manager
        std::memcpy(text, start, len);
        text[len] = '\0';
        value->pRefString = new RefString(text, uint32_t(len), 1);   // the record owns the copy
        value->kind = VALUE_STRING;
        m_Tell += int32_t(len + 1);
        return 0;
    }
    int len = SizeOf(type);
    if (len == 0) return -1;
    uint8_t bytes[8] = {};
    if (int64_t(m_Tell) + len > int64_t(m_Size)) {
        if (m_Type != eBuffer_Format_Wrap) {
            value->val = -3;
            return -1;
        }
        for (int k = 0; k < len; ++k) {
            bytes[k] = m_pData[m_Tell++];
            if (uint32_t(m_Tell) >= m_Size) {
                WrapStep();
                m_Tell = 0;
            }
        }
    } else {
        std::memcpy(bytes, m_pData + m_Tell, size_t(len));
        m_Tell += len;
    }
    switch (type) {
    case eBuffer_U8: case eBuffer_Bool:
        value->kind = VALUE_INT32;
        value->v64 = bytes[0];
        break;
    case eBuffer_S8:
        value->kind = VALUE_INT32;
        value->v64 = 0;
        value->v32 = int8_t(bytes[0]);
        break;
    case eBuffer_U16: {
        uint16_t v;
        std::memcpy(&v, bytes, 2);
        value->kind = VALUE_INT32;
        value->v64 = v;
        break;
    }
    case eBuffer_S16: {
        int16_t v;
        std::memcpy(&v, bytes, 2);
        value->kind = VALUE_INT32;
        value->v64 = 0;
        value->v32 = v;
        break;
    }
    case eBuffer_U32: {
        uint32_t v;
        std::memcpy(&v, bytes, 4);
        value->kind = VALUE_INT64;
        value->v64 = v;
        break;
    }
    case eBuffer_S32: {
        int32_t v;
        std::memcpy(&v, bytes, 4);
        value->kind = VALUE_INT32;
        value->v64 = 0;
        value->v32 = v;
        break;
    }
    case eBuffer_F16: {
        uint16_t v;
        std::memcpy(&v, bytes, 2);
        value->val = half_to_float(v);
        break;
    }
    case eBuffer_F32: {
        float v;
        std::memcpy(&v, bytes, 4);
        value->val = v;
        break;
    }
    case eBuffer_F64:
        std::memcpy(&value->val, bytes, 8);
        break;
    case eBuffer_U64:
        value->kind = VALUE_INT64;
        std::memcpy(&value->v64, bytes, 8);
        break;
    default:
        return -1;
    }
    return 0;
}

int IBuffer::Write(const char* text)
{
    QFCreateString(&m_Scratch, text != nullptr ? text : "\x04");
    int result = Write(eBuffer_String, &m_Scratch);
    FREE_RValue(&m_Scratch);
    return result;
}

char* IBuffer::ReadString()
{
    int result = Read(eBuffer_String, &m_Scratch);
    char* copy = nullptr;
    if (result == 0 && (m_Scratch.kind & MASK_KIND_RVALUE) == VALUE_STRING) copy = QFStrDup(RValueText(m_Scratch));
    FREE_RValue(&m_Scratch);
    return copy;
}
