// IBuffer and Buffer_Fast: typed element access, alignment, wrapping and growth,
// peek and poke, raw byte access, and the half-precision conversions.
#include "data/buffer.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue_convert.h"
#include "script/vm_exec.h"

// ---------------------------------------------------------------- half floats

namespace {

// Below the half's normal range: the value in units of 2^-24, rounded to nearest even.
uint16_t SubnormalHalf(double value)
{
    uint64_t b;
    std::memcpy(&b, &value, sizeof b);
    const uint16_t sign = uint16_t((b >> 48) & 0x8000);
    // A zero exponent field means zero or a subnormal double, both far too small for a half, so
    // just the sign survives below.
    const int exp = int((b >> 52) & 0x7FF);
    const uint64_t mant = b & ((uint64_t(1) << 52) - 1);
    // The 53-bit significand counts units of 2^(exponent - 52), so reaching units of 2^-24 takes a
    // right shift of 28 minus the exponent. For 2^-15 the shift is 43 and 2^52 becomes 512, which
    // is 2^-15 in those units.
    const int shift = 28 - (exp - 1023);
    if (exp == 0 || shift > 60) return sign;
    const uint64_t full = mant | (uint64_t(1) << 52);
    uint64_t r = full >> shift;
    const uint64_t rem = full & ((uint64_t(1) << shift) - 1);
    const uint64_t half = uint64_t(1) << (shift - 1);
    if (rem > half || (rem == half && (r & 1) != 0)) ++r;
    // A value that rounds up to 1024 needs no special case: the carry lands in the exponent field
    // and gives 0x0400, the smallest normal half, 2^-14.
    return uint16_t(sign | r);
}

// The single's biased exponent at which halves stop being normal.
constexpr uint32_t kFirstNormalHalfExponent = 113;

uint32_t FloatBits(float value)
{
    uint32_t f;
    std::memcpy(&f, &value, sizeof f);
    return f;
}

}  // namespace

uint16_t half_from_float(float value)
{
    const uint32_t f = FloatBits(value);
    const uint16_t sign = uint16_t((f >> 16) & 0x8000);
    const uint32_t e = (f >> 23) & 0xFF;
    const uint32_t m = f & 0x7FFFFF;
    if (e == 0xFF && (m & 0x400000) != 0) return 0x7E00;   // a quiet NaN
    // The mantissa rounds up when its bit 12 is set, ties included.
    const uint32_t rounded = m + ((f << 1) & 0x2000);
    // From 65536 up there is no finite half, so the result is infinity; an infinite single comes
    // through here too.
    if (e > 142) return uint16_t(sign | 0x7C00);
    if (e >= kFirstNormalHalfExponent) {
        // The rounding carried out of the mantissa, so the exponent goes up by one and the
        // mantissa is zero. For 65520, e is 142 and 142 - 111 = 31, which is already the pattern
        // of infinity.
        if ((rounded & 0x800000) != 0) return uint16_t(sign | ((e - 111) << 10));
        // The bias changes from 127 to 15, hence the 112: 1.0 has e = 127 and gives 15 << 10, or
        // 0x3C00.
        return uint16_t(sign | ((e - 112) << 10) | (rounded >> 13));
    }
    // Below the normal range the hidden bit is added, not ORed, to the rounded mantissa:
    // a rounding that carried into bit 23 would otherwise be lost and halve the half
    // (a single just under 2^-14 would give 2^-15).
    const uint32_t shift = kFirstNormalHalfExponent - e;
    // Values this small vanish to a signed zero. The test also keeps the shift below 32, past
    // which shifting a 32-bit value is undefined.
    if (shift >= 24) return sign;
    return uint16_t(sign | (((rounded + 0x800000) >> shift) >> 13));
}

uint16_t half_from_double(double value)
{
    // Rounds twice, first to a single and then by half_from_float's rule for ties, unlike half_add
    // and half_mul, which go straight from the double.
    return half_from_float(float(value));
}

// Every finite half has an exact single, so nothing is rounded here and a conversion to single and
// back is lossless for those values.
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
            // A subnormal half is normalised for the single: the mantissa moves up until its
            // hidden bit appears, and each move lowers the exponent by one. The smallest, m = 1,
            // moves ten times and ends at exponent 103, which is 2^-24.
            int exp = 113;
            while ((m & 0x400) == 0) {
                m <<= 1;
                --exp;
            }
            f = sign | (uint32_t(exp) << 23) | ((m & 0x3FF) << 13);
        }
    } else {
        // Exponent and mantissa move together, and the addition raises the exponent by 112: 0x3C00
        // becomes 0x07800000, then 0x3F800000, which is 1.0.
        f = sign | (((uint32_t(h) & 0x7FFF) << 13) + 0x38000000);
    }
    float out;
    std::memcpy(&out, &f, sizeof out);
    return out;
}

namespace {

// A double as the nearest half, rounded once: the sum or product of two halves is exact
// in a double, so its half is correctly rounded.
uint16_t HalfFromExact(double value)
{
    if (std::isnan(value)) return 0x7E00;
    const uint16_t sign = std::signbit(value) ? 0x8000 : 0;
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0) return sign;
    // Below 2^-14 the spacing of halves no longer shrinks with the value, so the fixed units of
    // SubnormalHalf apply instead of eleven significant bits.
    if (magnitude < std::ldexp(1.0, -14)) return SubnormalHalf(value);
    int exponent = 0;
    std::frexp(magnitude, &exponent);             // magnitude = f * 2^exponent, 0.5 <= f < 1
    --exponent;                                   // 1 <= magnitude / 2^exponent < 2
    // Scaled to lie from 1024 to 2048, so the integer part is exactly the eleven bits a half
    // keeps. In the default rounding mode ties go to even. 1.5 gives 1536, stored as 0x3E00.
    double mantissa = std::nearbyint(std::ldexp(magnitude, 10 - exponent));
    // Rounding up to 2048 means the next power of two. This must precede the overflow test: 65520
    // scales to 2047.5, rounds to 2048, and only then has exponent 16 and becomes infinity.
    if (mantissa >= 2048.0) {
        mantissa = 1024.0;
        ++exponent;
    }
    if (exponent > 15) return uint16_t(sign | 0x7C00);
    return uint16_t(sign | uint16_t((exponent + 15) << 10) | uint16_t(int(mantissa) - 1024));
}

}  // namespace

// Finite halves are multiples of 2^-24 below 2^16, so a sum needs at most 41 bits and a product
// 22, both within a double's 53.
uint16_t half_add(uint16_t a, uint16_t b)
{
    return HalfFromExact(double(half_to_float(a)) + double(half_to_float(b)));
}

uint16_t half_mul(uint16_t a, uint16_t b)
{
    return HalfFromExact(double(half_to_float(a)) * double(half_to_float(b)));
}

// ---------------------------------------------------------------- element conversion

namespace {

// The bytes of a value as the type stores it. Texts point into the value's own
// storage (or the getter's nursery), valid until the value changes.
struct Encoded {
    uint8_t bytes[8];
    // Points into this same object unless the value is a text. A plain copy of the struct would
    // keep pointing at the original's bytes, so hand out the bytes and the length instead.
    const uint8_t* src = bytes;
    int64_t length = 0;
};

// Returns false, leaving length at 0, for a type without an encoding or when no text can be had.
// With signedFill the unsigned types are read through the signed getter and reinterpreted, so -1
// becomes all ones.
bool Encode(eBuffer_Type type, RValue* value, Encoded& out, bool signedFill = false)
{
    switch (type) {
    case eBuffer_U8: case eBuffer_S8: case eBuffer_S16: case eBuffer_S32: {
        // The full 32 bits are staged and the length set at the end keeps only the low bytes,
        // which come first on a little-endian machine: 300 as u8 stores 44.
        const int32_t v = QFGetInt32(value, 0);
        std::memcpy(out.bytes, &v, 4);
        break;
    }
    case eBuffer_U16: case eBuffer_U32: {
        const uint32_t v = signedFill ? uint32_t(QFGetInt32(value, 0)) : QFGetUint32(value, 0);
        std::memcpy(out.bytes, &v, 4);
        break;
    }
    case eBuffer_F16: {
        const uint16_t h = half_from_double(QFGetReal(value, 0));
        std::memcpy(out.bytes, &h, 2);
        break;
    }
    case eBuffer_F32: {
        const float v = float(QFGetReal(value, 0));
        std::memcpy(out.bytes, &v, 4);
        break;
    }
    case eBuffer_F64: {
        const double v = QFGetReal(value, 0);
        std::memcpy(out.bytes, &v, 8);
        break;
    }
    case eBuffer_Bool:
        out.bytes[0] = QFGetBool(value, 0) ? 1 : 0;
        break;
    case eBuffer_U64: {
        const int64_t v = QFGetInt64(value, 0);
        std::memcpy(out.bytes, &v, 8);
        break;
    }
    case eBuffer_String:
    case eBuffer_Text: {
        const char* text = QFGetString(value, 0);
        if (text == nullptr) return false;
        out.src = reinterpret_cast<const uint8_t*>(text);
        // A string includes its terminating zero and a text does not: "abc" takes 4 bytes or 3.
        out.length = int64_t(std::strlen(text)) + (type == eBuffer_String ? 1 : 0);
        return true;
    }
    default:
        return false;
    }
    out.length = IBuffer::SizeOf(type);
    return true;
}

void SetInt32(RValue* value, int32_t v)
{
    // The whole 64 bits are cleared first, so no remains of an earlier value stay beside the
    // 32-bit number.
    value->v64 = 0;
    value->v32 = v;
    value->flags = 0;
    value->kind = VALUE_INT32;
}

void SetInt64(RValue* value, int64_t v)
{
    value->v64 = v;
    value->flags = 0;
    value->kind = VALUE_INT64;
}

// The value of a fixed-size element from its bytes.
bool Decode(eBuffer_Type type, const uint8_t* bytes, RValue* value)
{
    switch (type) {
    case eBuffer_U8: case eBuffer_Bool: SetInt32(value, bytes[0]); return true;
    case eBuffer_S8: SetInt32(value, int8_t(bytes[0])); return true;
    case eBuffer_U16: { uint16_t v; std::memcpy(&v, bytes, 2); SetInt32(value, v); return true; }
    case eBuffer_S16: { int16_t v; std::memcpy(&v, bytes, 2); SetInt32(value, v); return true; }
    // Widened to 64 bits because values from 2147483648 up do not fit a signed 32-bit number.
    case eBuffer_U32: { uint32_t v; std::memcpy(&v, bytes, 4); SetInt64(value, v); return true; }
    case eBuffer_S32: { int32_t v; std::memcpy(&v, bytes, 4); SetInt32(value, v); return true; }
    case eBuffer_F16: { uint16_t v; std::memcpy(&v, bytes, 2); SetReal(value, half_to_float(v)); return true; }
    case eBuffer_F32: { float v; std::memcpy(&v, bytes, 4); SetReal(value, v); return true; }
    case eBuffer_F64: { double v; std::memcpy(&v, bytes, 8); SetReal(value, v); return true; }
    // Comes back signed, so stored values of 2^63 and more read as negative numbers with the same
    // bits.
    case eBuffer_U64: { int64_t v; std::memcpy(&v, bytes, 8); SetInt64(value, v); return true; }
    default: return false;
    }
}

// A new string value of the bytes from start up to a zero byte or avail bytes.
size_t DecodeText(const uint8_t* start, size_t avail, RValue* value)
{
    // The search is bounded by avail, so a text without a zero byte ends at the edge of the
    // buffer. The returned length leaves the zero out, and callers step over it themselves.
    const void* zero = std::memchr(start, 0, avail);
    const size_t len = zero != nullptr ? size_t(static_cast<const uint8_t*>(zero) - start) : avail;
    auto* text = static_cast<char*>(MemoryManager::Alloc(len + 1, __FILE__, __LINE__, false));
    if (text == nullptr) return len;              // reported by the memory manager; the value stays
    if (len > 0) std::memcpy(text, start, len);
    text[len] = '\0';
    value->flags = 0;
    QFAdoptString(value, text, uint32_t(len));
    return len;
}

}  // namespace

// Gives outside callers the same encoding that Write uses, returning the byte count or -1. The
// result points either into small or into the text's own storage, so both small and the value must
// stay unchanged while it is used.
int64_t BufferElementBytes(eBuffer_Type type, RValue* value, uint8_t small[8], const uint8_t** bytes, bool signedFill)
{
    Encoded e;
    if (!Encode(type, value, e, signedFill)) return -1;
    // The staged bytes die with the local e and have to move to the caller's array. All 8 are
    // copied, but only the returned length of them carries the value.
    if (e.src == e.bytes) {
        std::memcpy(small, e.bytes, 8);
        *bytes = small;
    } else {
        *bytes = e.src;
    }
    return e.length;
}

// ---------------------------------------------------------------- construction

int IBuffer::GetPOW2Alignment(int alignment)
{
    // Zero and negative requests give 1, 3 gives 4, and anything above 1024 stops at 1024.
    // AlignAndWrap and the address rounding use masks that work only for powers of two.
    int a = 1;
    while (a < alignment && a < 1024) a <<= 1;
    return a;
}

// Numbers start at 1, so 0 can stand for no buffer, as the event payload uses it. Relaxed ordering
// is enough because only uniqueness matters, not the order in which other memory is seen.
uint64_t IBuffer_NextSerial()
{
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

IBuffer::IBuffer()
{
    // The scratch value must be valid from the start, since the destructor releases it even if no
    // string was ever read or written.
    SetReal(&m_Scratch, 0.0);
}

// Alignments 513 to 1024 round to 1024 as buffer_create reports them, rather than
// being reduced modulo 512.
IBuffer::IBuffer(int size, eBuffer_Format format, int alignment) : m_Type(format)
{
    SetReal(&m_Scratch, 0.0);
    m_Alignment = uint32_t(GetPOW2Alignment(alignment));
    if (size < 0) size = 0;
    // The extra alignment bytes leave room to move the data start up to an aligned address without
    // losing any of the requested size.
    m_pMemory = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(size) + m_Alignment, __FILE__, __LINE__, true));
    if (m_pMemory == nullptr) return;
    m_BlockSize = uint32_t(size) + m_Alignment;
    // Rounds the address up: a block at 0x1009 with alignment 16 has its data at 0x1010. m_pMemory
    // keeps the original address, which is the one that must be freed.
    m_pData = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(m_pMemory) + m_Alignment - 1) & ~uintptr_t(m_Alignment - 1));
    m_Size = uint32_t(size);
}

// Uses the given memory in place, without copying. The alignment here governs positions within the
// buffer only, as the start address is taken as it comes. Null memory or a size of zero or less
// makes a buffer of size 0. With owns false the destructor leaves the memory alone, so the caller
// must keep it alive for as long as the buffer uses it.
IBuffer::IBuffer(void* memory, int size, eBuffer_Format format, int alignment, bool owns)
    : m_pMemory(static_cast<uint8_t*>(memory)), m_BlockSize(memory != nullptr && size > 0 ? uint32_t(size) : 0),
      m_pData(static_cast<uint8_t*>(memory)),
      m_Size(memory != nullptr && size > 0 ? uint32_t(size) : 0), m_Type(format), m_OwnsMemory(owns)
{
    SetReal(&m_Scratch, 0.0);
    m_Alignment = uint32_t(GetPOW2Alignment(alignment));
}

IBuffer::~IBuffer()
{
    FREE_RValue(&m_Scratch);
    if (!m_OwnsMemory) return;
    // A live wallpaper shares the machine with whatever runs after it: nothing it kept
    // in a buffer is left behind in freed memory.
    if (g_fDoWallpaper && m_pMemory != nullptr) std::memset(m_pMemory, 0, m_BlockSize);
    MemoryManager::Free(m_pMemory);
}

// Zero means the type has no fixed size, which is how Read and Write tell texts and unknown types
// from numbers.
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
    // Remembers how far the start of the current lap is from an aligned position, so alignment
    // continues as if the buffer had never wrapped. With size 10 and alignment 4, the first wrap
    // gives 2 and the second (2 + 10) % 4 = 0.
    m_WrapOffset = int32_t((uint32_t(m_WrapOffset) + m_Size) % m_Alignment);
}

// Typed reads and writes call this before touching data; Peek, Poke and the raw byte methods do
// not align.
void IBuffer::AlignAndWrap()
{
    const int64_t a = m_Alignment;
    // The lap's offset is added before rounding up and taken off afterwards. After one lap of a
    // 10-byte buffer with alignment 4, position 0 has offset 2: 2 rounds to 4 and the position
    // becomes 2, which is byte 12 of the unwrapped stream.
    int64_t pos = ((int64_t(m_Tell) + m_WrapOffset + a - 1) & ~(a - 1)) - m_WrapOffset;
    if (pos > INT32_MAX) pos = INT32_MAX;
    m_Tell = int32_t(pos);
    if (m_Type == eBuffer_Format_Wrap && m_Size > 0) {
        // Rounding up can itself cross the end: from 9 in that buffer the position becomes 12,
        // then 2 with a wrap offset of 2.
        while (m_Tell >= int64_t(m_Size)) {
            WrapStep();
            m_Tell -= int32_t(m_Size);
        }
    }
}

// Returns the resulting position, which stays as it was for an unknown base. Start and end are
// absolute and forget the laps; a relative move keeps counting them.
int IBuffer::Seek(eBuffer_Seek base, int offset)
{
    switch (base) {
    case eBuffer_Start:
        // There is no upper limit here: outside wrapping buffers the position may lie past the
        // end, where reads fail and a growing buffer extends on the next write.
        m_Tell = offset < 0 ? 0 : offset;
        m_WrapOffset = 0;
        break;
    case eBuffer_Relative: {
        int64_t pos = int64_t(m_Tell) + offset;
        if (m_Type == eBuffer_Format_Wrap) {
            // An empty buffer has no lap to add or subtract, and the loops below would never
            // finish.
            if (m_Size == 0) {
                pos = 0;
            } else {
                while (pos < 0) {
                    pos += m_Size;
                    // The reverse of WrapStep. The alignment is added before subtracting so the
                    // unsigned sum cannot go below zero: size 10 and alignment 4 take offset 0
                    // back to 2, and WrapStep returns it to 0.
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
        // Counts back from the end: in 10 bytes, offset 3 gives 7, and offsets beyond 10 give 0.
        m_Tell = uint32_t(offset) > m_Size ? 0 : int32_t(m_Size) - offset;
        m_WrapOffset = 0;
        break;
    default:
        break;
    }
    return m_Tell;
}

// The counterpart of the text overload of Write, which stores a null text as the single byte 4.
// That marker is freed and returned as null; other texts are passed through and remain the
// caller's to free.
char* IBuffer_TextOrNone(char* text)
{
    if (text == nullptr || std::strcmp(text, "\x04") != 0) return text;
    QFStrFree(text);
    return nullptr;
}

void IBuffer::ReleaseUse()
{
    // Never below 0: a negative count would let the next holder's raise read as no
    // holder, and buffer_delete free the buffer while that holder still uses it.
    if (m_UseCount > 0) --m_UseCount;
    else dbg_csol->Output("Decrementing buffer ref count to less than zero\n");
}

// A sound holder counts twice: as an ordinary use and as one that also blocks Resize. It has to be
// undone with ReleaseSoundUse, because ReleaseUse alone would leave resizing blocked.
void IBuffer::TakeSoundUse()
{
    ++m_UseCount;
    ++m_SoundUseCount;
}

void IBuffer::ReleaseSoundUse()
{
    if (m_SoundUseCount > 0) --m_SoundUseCount;
    ReleaseUse();
}

// Refusals are silent: a negative size, a sound in use or a failed allocation leaves the buffer as
// it was. Callers that need the room must check m_Size afterwards, as the growing writes do. On
// success the data moves, so pointers into the old block become invalid.
void IBuffer::Resize(int size)
{
    if (size < 0) return;
    // The audio thread of a buffer sound or a queued region reads the old block: moving
    // the bytes would leave it reading freed memory.
    if (m_SoundUseCount > 0) return;
    // The new block is obtained before the old one is released, so a failure costs no data.
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(size) + m_Alignment, __FILE__, __LINE__, true));
    if (block == nullptr) return;
    auto* data = reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + m_Alignment - 1) & ~uintptr_t(m_Alignment - 1));
    const uint32_t keep = m_Size < uint32_t(size) ? m_Size : uint32_t(size);
    if (keep > 0) std::memcpy(data, m_pData, keep);
    // Borrowed memory is left to its owner; from here on the buffer holds its own copy and frees
    // that.
    if (m_OwnsMemory) MemoryManager::Free(m_pMemory);
    m_pMemory = block;
    m_BlockSize = uint32_t(size) + m_Alignment;
    m_pData = data;
    m_Size = uint32_t(size);
    m_OwnsMemory = true;
    // Shrinking to or below the position sends it back to the start. Writes that grow for at least
    // one byte ask for a size beyond the position and therefore keep it.
    if (m_Tell >= size) {
        m_Tell = 0;
        m_WrapOffset = 0;
    }
    // Raised to the position first and capped second, so the used size cannot end above the new
    // size.
    if (m_UsedSize < m_Tell) m_UsedSize = m_Tell;
    if (m_UsedSize > size) m_UsedSize = size;
}

// ---------------------------------------------------------------- typed elements

// Numbers of fixed size into a fixed or growing buffer that has room: stored in
// place without the general path's staging (the LAN frames and saves go this way).
static inline bool StoreNumber(uint8_t* p, eBuffer_Type type, RValue* value)
{
    // Reals, the common case, converted here as the argument getters convert them.
    if ((value->kind & MASK_KIND_RVALUE) == VALUE_REAL) {
        const double d = value->val;
        switch (type) {
        // Keeps the low eight bits, the same for both signs: 300 stores 44 and -1 stores 255.
        case eBuffer_U8: case eBuffer_S8: *p = uint8_t(RealToInt64(d)); return true;
        case eBuffer_S16: { const int16_t v = int16_t(RealToInt64(d)); std::memcpy(p, &v, 2); return true; }
        case eBuffer_S32: { const int32_t v = int32_t(RealToInt64(d)); std::memcpy(p, &v, 4); return true; }
        case eBuffer_F32: { const float v = float(d); std::memcpy(p, &v, 4); return true; }
        case eBuffer_F64: std::memcpy(p, &d, 8); return true;
        // Exactly 0.5 counts as false.
        case eBuffer_Bool: *p = d > 0.5 ? 1 : 0; return true;
        case eBuffer_U64: { const int64_t v = RealToInt64(d); std::memcpy(p, &v, 8); return true; }
        // The types not listed, u16, u32 and f16, go on to the getters below even for reals.
        default: break;
        }
    }
    switch (type) {
    case eBuffer_U8: case eBuffer_S8: *p = uint8_t(QFGetInt32(value, 0)); return true;
    case eBuffer_S16: { const int16_t v = int16_t(QFGetInt32(value, 0)); std::memcpy(p, &v, 2); return true; }
    case eBuffer_S32: { const int32_t v = QFGetInt32(value, 0); std::memcpy(p, &v, 4); return true; }
    case eBuffer_U16: { const uint16_t v = uint16_t(QFGetUint32(value, 0)); std::memcpy(p, &v, 2); return true; }
    case eBuffer_U32: { const uint32_t v = QFGetUint32(value, 0); std::memcpy(p, &v, 4); return true; }
    case eBuffer_F16: { const uint16_t v = half_from_double(QFGetReal(value, 0)); std::memcpy(p, &v, 2); return true; }
    case eBuffer_F32: { const float v = float(QFGetReal(value, 0)); std::memcpy(p, &v, 4); return true; }
    case eBuffer_F64: { const double v = QFGetReal(value, 0); std::memcpy(p, &v, 8); return true; }
    case eBuffer_Bool: *p = QFGetBool(value, 0) ? 1 : 0; return true;
    case eBuffer_U64: { const int64_t v = QFGetInt64(value, 0); std::memcpy(p, &v, 8); return true; }
    // Reached only for types without a fixed size. Write calls this after finding a size above
    // zero, so it can ignore the result.
    default: return false;
    }
}

// Returns 0 on success, -1 when the value cannot be encoded or the end would pass INT32_MAX, and
// -2 when there is no room. Numbers that fit take the short path; texts, growth and wrapping are
// staged through Encode first.
int IBuffer::Write(eBuffer_Type type, RValue* value)
{
    // With alignment 1, no wrap offset and no wrapping the call could not change the position, so
    // it is skipped.
    if (m_Alignment != 1 || m_WrapOffset != 0 || m_Type == eBuffer_Format_Wrap) AlignAndWrap();
    const int size = SizeOf(type);
    if (size > 0 && m_Type != eBuffer_Format_Wrap && m_Tell >= 0 && int64_t(m_Tell) + size <= int64_t(m_Size)) {
        StoreNumber(m_pData + m_Tell, type, value);
        m_Tell += size;
        if (m_Tell > m_UsedSize) m_UsedSize = m_Tell;
        return 0;
    }
    if (m_Tell >= int64_t(m_Size) && m_Type != eBuffer_Format_Grow) return -2;

    Encoded e;
    if (!Encode(type, value, e)) return -1;
    const int64_t len = e.length;

    const int64_t end = int64_t(m_Tell) + len;
    if (end > int64_t(m_Size)) {
        if (m_Type == eBuffer_Format_Grow) {
            if (end > INT32_MAX) return -1;
            // Doubles until the end fits, so a run of small writes does not reallocate each time:
            // size 10 with an 8-byte value at 9 needs 17 and grows to 20. An empty buffer starts
            // at 4, since doubling 0 would loop forever.
            int64_t grown = m_Size == 0 ? 4 : m_Size;
            while (grown < end) grown *= 2;
            if (grown > INT32_MAX) grown = INT32_MAX;
            Resize(int(grown));
            // Resize reports nothing, so the size is what shows whether the copy below has room.
            if (int64_t(m_Size) < end) return -2;
        } else if (m_Type != eBuffer_Format_Wrap) {
            return -2;
        }
    }
    if (m_Type == eBuffer_Format_Wrap) {
        if (m_Size == 0) return -2;
        // The used size follows the highest byte reached, not the position after the
        // wrap: a u16 at 9 of a 10-byte buffer ends at 1, and taking that would leave the
        // byte at 9 out of the used size and out of a save.
        int64_t reached = m_Tell;
        // Goes byte by byte because the end may fall inside the element. A text longer than the
        // buffer laps over its own beginning, leaving only its last bytes.
        for (int64_t k = 0; k < len; ++k) {
            m_pData[m_Tell++] = e.src[k];
            if (++reached > m_UsedSize) m_UsedSize = int32_t(reached > int64_t(m_Size) ? m_Size : reached);
            if (uint32_t(m_Tell) >= m_Size) {
                WrapStep();
                m_Tell = 0;
            }
        }
    } else {
        if (len > 0) std::memcpy(m_pData + m_Tell, e.src, size_t(len));
        m_Tell += int32_t(len);
        if (m_Tell > m_UsedSize) m_UsedSize = m_Tell;
        if (m_UsedSize > int32_t(m_Size)) m_UsedSize = int32_t(m_Size);
    }
    return 0;
}

// The value is overwritten, not released: callers hand in fresh values.
int IBuffer::Read(eBuffer_Type type, RValue* value)
{
    // Gives failed reads a defined result: the value stays 0.0, or becomes -3 when the position or
    // the element runs past the end.
    SetReal(value, 0.0);
    if (m_Alignment != 1 || m_WrapOffset != 0 || m_Type == eBuffer_Format_Wrap) AlignAndWrap();
    const int size = SizeOf(type);
    if (size > 0 && m_Tell >= 0 && int64_t(m_Tell) + size <= int64_t(m_Size)) {
        Decode(type, m_pData + m_Tell, value);
        m_Tell += size;
        return 0;
    }
    if (m_Tell < 0 || m_Tell >= int64_t(m_Size)) {
        value->val = -3;
        return -1;
    }
    if (type == eBuffer_String || type == eBuffer_Text) {
        // A text stops at the end of the buffer even when the buffer wraps; it is not continued
        // from the start.
        const size_t len = DecodeText(m_pData + m_Tell, m_Size - uint32_t(m_Tell), value);
        // The extra one skips the terminating zero. For an unterminated text it leaves the
        // position one past the size, where the next read fails or, in a wrapping buffer, comes
        // round to the start.
        m_Tell += int32_t(len + 1);
        return 0;
    }
    const int len = SizeOf(type);
    if (len == 0) return -1;
    uint8_t bytes[8] = {};
    if (int64_t(m_Tell) + len > int64_t(m_Size)) {
        if (m_Type != eBuffer_Format_Wrap) {
            value->val = -3;
            return -1;
        }
        // An element crossing the end is put together from both sides: a u16 at 9 of a 10-byte
        // buffer takes bytes 9 and 0.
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
    Decode(type, bytes, value);
    return 0;
}

// Copies a block of bytes in one go, for u8 only; other types return -4. It neither aligns nor
// wraps, so even a wrapping buffer returns -2 when the block does not fit before its end.
int IBuffer::WriteArray(eBuffer_Type type, const uint8_t* bytes, int count)
{
    if (type != eBuffer_U8) return -4;
    if (count <= 0 || bytes == nullptr) return 0;
    const int64_t end = int64_t(m_Tell) + count;
    if (end > int64_t(m_Size)) {
        if (m_Type != eBuffer_Format_Grow || end > INT32_MAX) return -2;
        const int64_t twice = int64_t(m_Size) * 2;
        // Takes the larger of twice the size and the needed end: from 100 bytes, an end of 101
        // gives 200 and an end of 300 gives 300.
        Resize(int(twice > end && twice <= INT32_MAX ? twice : end));
        if (int64_t(m_Size) < end) return -2;
    }
    std::memcpy(m_pData + m_Tell, bytes, size_t(count));
    m_Tell += count;
    if (m_Tell > m_UsedSize) m_UsedSize = m_Tell;
    return 0;
}

// Reads at an offset without moving the position or aligning. A negative offset, an empty buffer,
// or an offset or number past the end of a buffer that does not wrap leaves the value untouched,
// so callers should set a default beforehand.
void IBuffer::Peek(int offset, eBuffer_Type type, RValue* value)
{
    if (offset < 0 || m_Size == 0) return;
    const bool wrap = m_Type == eBuffer_Format_Wrap;
    // Offsets past the end come round: 12 in a 10-byte buffer reads at 2.
    if (wrap) offset = int(uint32_t(offset) % m_Size);
    else if (uint32_t(offset) >= m_Size) return;
    if (type == eBuffer_String || type == eBuffer_Text) {
        SetReal(value, 0.0);
        DecodeText(m_pData + offset, m_Size - uint32_t(offset), value);
        return;
    }
    const int len = SizeOf(type);
    if (len == 0) {
        SetReal(value, 0.0);
        return;
    }
    uint8_t bytes[8];
    if (int64_t(offset) + len > int64_t(m_Size)) {
        if (!wrap) return;
        for (int k = 0; k < len; ++k) bytes[k] = m_pData[(uint32_t(offset) + uint32_t(k)) % m_Size];
    } else {
        std::memcpy(bytes, m_pData + offset, size_t(len));
    }
    Decode(type, bytes, value);
}

// Writes at an offset without moving the position. It never grows the buffer, and outside wrapping
// buffers an element that does not fit completely is not written at all.
void IBuffer::Poke(int offset, eBuffer_Type type, RValue* value)
{
    if (offset < 0 || m_Size == 0) return;
    const bool wrap = m_Type == eBuffer_Format_Wrap;
    if (wrap) offset = int(uint32_t(offset) % m_Size);
    else if (uint32_t(offset) >= m_Size) return;
    Encoded e;
    if (!Encode(type, value, e)) return;
    const int64_t end = int64_t(offset) + e.length;
    if (end > int64_t(m_Size)) {
        if (!wrap) return;
        for (int64_t k = 0; k < e.length; ++k) m_pData[(uint64_t(offset) + uint64_t(k)) % m_Size] = e.src[k];
    } else if (e.length > 0) {
        std::memcpy(m_pData + offset, e.src, size_t(e.length));
    }
    // An element that wrapped has reached the last byte, so the whole buffer counts as used.
    const int64_t covered = end > int64_t(m_Size) ? int64_t(m_Size) : end;
    if (covered > m_UsedSize) m_UsedSize = int32_t(covered);
}

// ---------------------------------------------------------------- raw bytes

size_t IBuffer::Write(const void* bytes, size_t size, size_t count)
{
    // Multiplied in 64 bits and treated as one run of bytes. The result is the number of bytes
    // stored, not of elements, and a fixed buffer may take part of an element.
    const uint64_t want = uint64_t(size) * count;
    if (bytes == nullptr || want == 0 || m_Tell < 0) return 0;
    const auto* src = static_cast<const uint8_t*>(bytes);
    if (m_Type == eBuffer_Format_Grow) {
        const uint64_t end = uint64_t(m_Tell) + want;
        if (end > INT32_MAX) return 0;
        // Grows to exactly the needed size, unlike the typed Write, which doubles. The run is
        // stored whole or, if the resize is refused, not at all.
        if (end > m_Size) Resize(int(end));
        if (end > m_Size) return 0;
        std::memcpy(m_pData + m_Tell, src, size_t(want));
        m_Tell = int32_t(end);
        if (m_Tell > m_UsedSize) m_UsedSize = m_Tell;
        return size_t(want);
    }
    if (m_Size == 0) return 0;
    if (m_Type == eBuffer_Format_Wrap) {
        // The position may lie past the end after a seek, so it is reduced first. Laps made here
        // do not change the wrap offset.
        uint32_t pos = uint32_t(m_Tell) % m_Size;
        for (uint64_t k = 0; k < want; ++k) {
            m_pData[pos] = src[k];
            if (int32_t(pos) + 1 > m_UsedSize) m_UsedSize = int32_t(pos) + 1;
            if (++pos >= m_Size) {
                pos = 0;
                // Coming round means the last byte was written, so every byte up to the end counts
                // as used.
                m_UsedSize = int32_t(m_Size);
            }
        }
        m_Tell = int32_t(pos);
        return size_t(want);
    }
    if (uint32_t(m_Tell) >= m_Size) return 0;
    const uint64_t room = m_Size - uint32_t(m_Tell);
    // A full buffer takes what fits: 4 bytes at position 8 of 10 store 2 and return 2.
    const uint64_t n = want < room ? want : room;
    std::memcpy(m_pData + m_Tell, src, size_t(n));
    m_Tell += int32_t(n);
    if (m_Tell > m_UsedSize) m_UsedSize = m_Tell;
    return size_t(n);
}

// Mirrors the raw Write and also returns bytes. Growing buffers are clipped at the end like fixed
// ones, while a wrapping buffer goes round as often as needed and repeats its contents.
size_t IBuffer::Read(void* bytes, size_t size, size_t count)
{
    const uint64_t want = uint64_t(size) * count;
    if (bytes == nullptr || want == 0 || m_Size == 0 || m_Tell < 0) return 0;
    auto* out = static_cast<uint8_t*>(bytes);
    if (m_Type == eBuffer_Format_Wrap) {
        uint32_t pos = uint32_t(m_Tell) % m_Size;
        for (uint64_t k = 0; k < want; ++k) {
            out[k] = m_pData[pos];
            if (++pos >= m_Size) pos = 0;
        }
        m_Tell = int32_t(pos);
        return size_t(want);
    }
    if (uint32_t(m_Tell) >= m_Size) return 0;
    const uint64_t room = m_Size - uint32_t(m_Tell);
    const uint64_t n = want < room ? want : room;
    std::memcpy(out, m_pData + m_Tell, size_t(n));
    m_Tell += int32_t(n);
    return size_t(n);
}

int IBuffer::Write(const char* text)
{
    // A null text is stored as a one-byte marker so that it stays distinct from an empty one;
    // IBuffer_TextOrNone turns it back after reading.
    QFCreateString(&m_Scratch, text != nullptr ? text : "\x04");
    const int result = Write(eBuffer_String, &m_Scratch);
    // Released at once, because the next Read into the scratch value overwrites it without
    // releasing what it held.
    FREE_RValue(&m_Scratch);
    return result;
}

// Returns a copy that the caller must free, or null when the read fails. A null marker comes back
// as its text here; passing the result through IBuffer_TextOrNone resolves it.
char* IBuffer::ReadString()
{
    const int result = Read(eBuffer_String, &m_Scratch);
    char* copy = nullptr;
    // The kind is checked as well, since Read still returns 0 when the text could not be
    // allocated, leaving a real in the scratch value. The copy is made before the scratch is
    // released.
    if (result == 0 && (m_Scratch.kind & MASK_KIND_RVALUE) == VALUE_STRING) copy = QFStrDup(RValueText(m_Scratch));
    FREE_RValue(&m_Scratch);
    return copy;
}

// ---------------------------------------------------------------- Buffer_Fast

int Buffer_Fast::Write(eBuffer_Type type, RValue* value)
{
    if (type != eBuffer_U8) return -4;
    if (m_Tell < 0 || uint32_t(m_Tell) >= m_Size) return -2;
    m_pData[m_Tell] = uint8_t(QFGetInt32(value, 0));
    if (m_Tell + 1 > m_UsedSize) m_UsedSize = m_Tell + 1;
    ++m_Tell;
    return 0;
}

int Buffer_Fast::Read(eBuffer_Type type, RValue* value)
{
    SetReal(value, 0.0);
    if (type != eBuffer_U8) return -4;
    if (m_Tell < 0 || uint32_t(m_Tell) >= m_Size) return -2;
    // The byte comes back as a real, where the general Read gives a 32-bit integer. Reading past
    // the end returns -2 and leaves 0.0, not the general version's -1 and -3.
    value->val = m_pData[m_Tell++];
    return 0;
}

void Buffer_Fast::Peek(int offset, eBuffer_Type type, RValue* value)
{
    // Unlike the general Peek, a wrong type or offset yields 0.0 and does not leave the old value
    // in place.
    SetReal(value, 0.0);
    if (type == eBuffer_U8 && offset >= 0 && uint32_t(offset) < m_Size) value->val = m_pData[offset];
}

void Buffer_Fast::Poke(int offset, eBuffer_Type type, RValue* value)
{
    if (type != eBuffer_U8 || offset < 0 || uint32_t(offset) >= m_Size) return;
    m_pData[offset] = uint8_t(QFGetInt32(value, 0));
    // The used size follows the highest byte poked, so bytes skipped below it count as used too.
    if (offset + 1 > m_UsedSize) m_UsedSize = offset + 1;
}
