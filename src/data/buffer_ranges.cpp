// Whole-range operations of IBuffer: copies between buffers and memory, fill,
// files and in-memory file forms, zlib compression, Base64, digests, and the
// saved-buffer header readers.
#include <cstdio>
#include <cstring>
#include <vector>
#include <zlib.h>

#include "core/checksums.h"
#include "core/console.h"
#include "core/md5.h"
#include "core/rvalue_convert.h"
#include "core/memory_manager.h"
#include "core/sha1.h"
#include "data/base64.h"
#include "data/buffer.h"
#include "data/load_save.h"

// A hostile stream inflates without bound: past this much output decompression fails
// as an inflate error rather than exhaust memory.
uint32_t g_BufferDecompressLimit = 256u * 1024u * 1024u;

namespace {

// Brings any offset into 0 to size - 1. The C++ remainder keeps the sign of the value, so -3 with
// size 10 gives -3 first and then 7. The size must not be zero.
int Mod(int64_t value, int64_t size)
{
    const int64_t m = value % size;
    return int(m < 0 ? m + size : m);
}

bool IsWebAddress(const char* name)
{
    return name != nullptr && (std::strncmp(name, "http://", 7) == 0 || std::strncmp(name, "https://", 8) == 0);
}

// Moves the used size up to end, capped at the capacity. It never lowers it, so writing early in a
// buffer keeps the content that follows.
void RaiseUsed(IBuffer* b, int64_t end)
{
    if (end > int64_t(b->m_Size)) end = b->m_Size;
    if (end > b->m_UsedSize) b->m_UsedSize = int32_t(end);
}

// Room for at most 31 bytes, since each takes two digits and the text needs a terminator.
void SetHexDigest(RValue* result, const unsigned char* bytes, int count)
{
    char text[64];
    // Size 3 covers two digits and a terminator, which the next pair overwrites.
    for (int i = 0; i < count; ++i) snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    text[2 * count] = '\0';
    QFCreateString(result, text);
}

}  // namespace

// ---------------------------------------------------------------- copies

int CopyMemoryToBuffer(IBuffer* dest, const uint8_t* src, int srcLength, int srcOffset, int size, int destOffset,
                       bool mayGrow, bool destWraps, bool srcWraps)
{
    if (dest == nullptr || src == nullptr || srcLength < 1 || srcOffset >= srcLength) return -1;
    // 64-bit, so that adding an offset to it cannot overflow before the range checks.
    int64_t count = size < 0 ? srcLength : size;
    if (srcWraps) {
        // The offset is already known to be below srcLength, so only a negative one changes here.
        srcOffset = Mod(srcOffset, srcLength);
    } else {
        if (srcOffset < 0) srcOffset = 0;
        if (count > int64_t(srcLength) - srcOffset) count = int64_t(srcLength) - srcOffset;
    }
    // Permission to grow is not enough by itself: the destination must also have the grow format.
    if (mayGrow && dest->m_Type == eBuffer_Format_Grow) {
        if (destOffset < 0) destOffset = 0;
        const int64_t end = int64_t(destOffset) + count;
        if (end > INT32_MAX) return -1;
        if (end > int64_t(dest->m_Size)) dest->Resize(int(end));
        // The outcome of Resize is judged by the size it leaves, so a buffer that did not get big
        // enough ends the copy before any byte is written.
        if (end > int64_t(dest->m_Size)) return -1;
        // The range now fits in full, so the loop must not start again at the front.
        destWraps = false;
    } else {
        if (dest->m_Size == 0) return -1;
        if (destWraps) {
            destOffset = Mod(destOffset, dest->m_Size);
        } else {
            if (destOffset < 0) destOffset = 0;
            if (uint32_t(destOffset) >= dest->m_Size) return -1;
            if (count > int64_t(dest->m_Size) - destOffset) count = int64_t(dest->m_Size) - destOffset;
        }
    }
    int64_t d = destOffset;
    int64_t s = srcOffset;
    // With a wrapping destination of 8 bytes, offset 6 and count 5, the first piece fills bytes 6
    // and 7 and the second fills 0 to 2, and the result is 3. Without wrapping the count was cut
    // above, so the loop ends before it could pass the end.
    while (count > 0) {
        int64_t piece = count;
        if (piece > int64_t(dest->m_Size) - d) piece = int64_t(dest->m_Size) - d;
        if (piece > int64_t(srcLength) - s) piece = int64_t(srcLength) - s;
        // Source and destination can be the same buffer with overlapping ranges, which memcpy does
        // not allow.
        std::memmove(dest->m_pData + d, src + s, size_t(piece));
        RaiseUsed(dest, d + piece);
        count -= piece;
        d += piece;
        s += piece;
        if (d >= int64_t(dest->m_Size) && destWraps) d = 0;
        if (s >= srcLength) s = 0;   // only reached again when the source wraps
    }
    return destWraps ? int(d % dest->m_Size) : int(d);
}

// The same piecewise copy between two plain blocks of fixed size, with no used size to keep up.
// Either length below 1 gives -1, which also keeps the modulo steps from dividing by zero.
int CopyMemoryToMemory(uint8_t* dest, int destLength, const uint8_t* src, int srcLength, int srcOffset, int size,
                       int destOffset, bool destWraps, bool srcWraps)
{
    if (dest == nullptr || src == nullptr || srcLength < 1 || destLength < 1) return -1;
    int64_t count = size < 0 ? srcLength : size;
    if (srcWraps) {
        srcOffset = Mod(srcOffset, srcLength);
    } else {
        if (srcOffset < 0) srcOffset = 0;
        // A source offset past the end is pulled back to the last byte, so one byte can still be
        // copied, where CopyMemoryToBuffer answers -1.
        if (srcOffset >= srcLength) srcOffset = srcLength - 1;
        if (count > int64_t(srcLength) - srcOffset) count = int64_t(srcLength) - srcOffset;
    }
    if (destWraps) {
        destOffset = Mod(destOffset, destLength);
    } else {
        if (destOffset < 0) destOffset = 0;
        if (destOffset >= destLength) return -1;
        if (count > int64_t(destLength) - destOffset) count = int64_t(destLength) - destOffset;
    }
    int64_t d = destOffset;
    int64_t s = srcOffset;
    while (count > 0) {
        int64_t piece = count;
        if (piece > int64_t(destLength) - d) piece = int64_t(destLength) - d;
        if (piece > int64_t(srcLength) - s) piece = int64_t(srcLength) - s;
        std::memmove(dest + d, src + s, size_t(piece));
        count -= piece;
        d += piece;
        s += piece;
        if (d >= destLength) d = 0;
        if (s >= srcLength) s = 0;
    }
    return destWraps ? int(d % destLength) : int(d);
}

// The formats of the two buffers decide whether each side wraps. The source range is the full
// capacity, so bytes beyond the used size can be copied too.
int IBuffer::Copy(int offset, int size, IBuffer* dest, int destOffset, bool checkForData)
{
    if (dest == nullptr) return -1;
    if (checkForData) {
        // With 10 used bytes, offset 10 and size 4, nothing is available and the copy is refused
        // with -1.
        const int64_t avail = int64_t(m_UsedSize) - offset > 0 ? int64_t(m_UsedSize) - offset : 0;
        const int64_t smaller = avail < size ? avail : size;
        if (smaller == 0) return -1;
    }
    const bool mayGrow = dest->m_Type == eBuffer_Format_Grow || dest->m_Size == 0;
    return CopyMemoryToBuffer(dest, m_pData, int(m_Size), offset, size, destOffset, mayGrow,
                              dest->m_Type == eBuffer_Format_Wrap, m_Type == eBuffer_Format_Wrap);
}

// ---------------------------------------------------------------- fill

int IBuffer::Fill(int offset, int size, eBuffer_Type type, RValue* value, int spacing, bool clearGaps)
{
    if (m_Size == 0 || type < eBuffer_U8 || type > eBuffer_Text) return 0;
    // u16 and u32 are taken as signed integers here, as the fill has always done. A
    // text is copied: the value's text may live in the getter's nursery.
    uint8_t small[8];
    const uint8_t* element = nullptr;
    const int64_t elemLen = BufferElementBytes(type, value, small, &element, true);
    if (elemLen <= 0) return elemLen < 0 ? 0 : int(elemLen);
    std::vector<uint8_t> copy(element, element + elemLen);
    const uint8_t* bytes = copy.data();
    const int result = int(elemLen);

    const bool wrap = m_Type == eBuffer_Format_Wrap;
    int64_t count = size < 0 ? int64_t(m_Size) : size;
    if (wrap) {
        offset = Mod(offset, m_Size);
    } else {
        // Nothing is written for an offset outside the buffer, yet the element length is still the
        // result.
        if (offset < 0 || uint32_t(offset) >= m_Size) return result;
        if (count > int64_t(m_Size) - offset) count = int64_t(m_Size) - offset;
    }
    // Writes n bytes at a position that may run past the end of a wrapping buffer. A null source
    // means a gap, which is zeroed only on request, but gap bytes count as used either way.
    auto put = [&](int64_t at, const uint8_t* src, int64_t n, bool clear) {
        for (int64_t k = 0; k < n; ++k) {
            const int64_t idx = wrap ? (at + k) % m_Size : at + k;
            if (src != nullptr) m_pData[idx] = src[k];
            else if (clear) m_pData[idx] = 0;
            RaiseUsed(this, idx + 1);
        }
    };
    // Positions run on past the capacity in a wrapping buffer; put folds each one back, so a count
    // larger than the buffer laps it.
    const int64_t end = int64_t(offset) + count;
    int64_t pos = offset;
    if (spacing > 0) {
        // An element longer than the spacing is cut so that it does not run into the next one.
        const int64_t each = elemLen < spacing ? elemLen : spacing;
        // With spacing 4, a one-byte element and 10 bytes from offset 0, elements land at 0, 4 and
        // 8, and the gaps are 1 to 3, 5 to 7 and 9.
        while (end - pos >= each) {
            put(pos, bytes, each, false);
            const int64_t gapEnd = pos + spacing < end ? pos + spacing : end;
            put(pos + each, nullptr, gapEnd - (pos + each), clearGaps);
            pos += spacing;
        }
    } else {
        const int64_t a = m_Alignment;
        while (pos < end) {
            // Rounds up to the next multiple of the alignment, which must be at least 1. With
            // alignment 4 and two-byte elements over 8 bytes, elements land at 0 and 4 and the
            // gaps are 2 to 3 and 6 to 7.
            const int64_t aligned = (pos + a - 1) / a * a;
            if (pos != aligned) {
                const int64_t gapEnd = aligned < end ? aligned : end;
                put(pos, nullptr, gapEnd - pos, clearGaps);
                pos = gapEnd;
                continue;
            }
            // An element that would not fit whole is left out, and the rest of the range keeps its
            // old bytes.
            if (end - pos < elemLen) break;
            put(pos, bytes, elemLen, false);
            pos += elemLen;
        }
    }
    return result;
}

// ---------------------------------------------------------------- files

void IBuffer::UsedRange(int& offset, int& size) const
{
    if (m_UsedSize <= 0 || m_pData == nullptr) {
        offset = 0;
        size = 0;
        return;
    }
    if (offset < 0) offset = 0;
    if (offset >= m_UsedSize) offset = m_UsedSize - 1;
    if (size < 0 || size > m_UsedSize - offset) size = m_UsedSize - offset;
}

// An empty buffer comes out of UsedRange with size 0, so a zero-length write is asked for then.
int IBuffer::Save(const char* name, int offset, int size)
{
    UsedRange(offset, size);
    return LoadSave::WriteFile(name, m_pData != nullptr ? m_pData + offset : reinterpret_cast<const uint8_t*>(""), size) ? 1 : 0;
}

// Hands the caller a new block in out, with its length beside it; both are cleared first, so a
// failure leaves no stale pointer.
int IBuffer::SaveToFileInMemory(char** out, int* outLength, int offset, int size, int wrap)
{
    if (out == nullptr || outLength == nullptr) return 0;
    *out = nullptr;
    *outLength = 0;
    if (wrap != 0) {
        if (m_Size == 0) return 0;
        offset = Mod(offset, m_Size);
        // A given size may exceed the capacity, in which case the content repeats.
        if (size < 0) size = int(m_Size);
    } else {
        UsedRange(offset, size);
    }
    // The extra byte means that an empty range still asks for a non-zero block; it is not counted
    // in outLength.
    auto* block = static_cast<char*>(MemoryManager::Alloc(size_t(size) + 1, __FILE__, __LINE__, false));
    if (block == nullptr) return 0;
    if (wrap != 0) {
        // With 8 bytes, offset 6 and size 4, this takes bytes 6, 7, 0 and 1.
        for (int k = 0; k < size; ++k) block[k] = char(m_pData[(int64_t(offset) + k) % m_Size]);
    } else if (size > 0) {
        std::memcpy(block, m_pData + offset, size_t(size));
    }
    *out = block;
    *outLength = size;
    return 1;
}

// Turns the end offset of the copy into 1 or 0. Empty input succeeds without touching the buffer,
// while a source offset at or past the length fails.
int IBuffer::LoadFromFileInMemory(const char* memory, int length, int srcOffset, int size, int destOffset)
{
    if (memory == nullptr) return 0;
    if (length <= 0) return 1;
    const bool mayGrow = m_Type == eBuffer_Format_Grow || m_Size == 0;
    return CopyMemoryToBuffer(this, reinterpret_cast<const uint8_t*>(memory), length, srcOffset, size, destOffset, mayGrow,
                              m_Type == eBuffer_Format_Wrap, false) >= 0 ? 1 : 0;
}

// 1 only when the file was read and its bytes reached the buffer (an empty file counts).
int IBuffer::Load(const char* name, int srcOffset, int size, int destOffset)
{
    if (name == nullptr || IsWebAddress(name)) return 0;
    int length = 0;
    uint8_t* data = nullptr;
    // A save file hides a bundled file of the same name.
    if (LoadSave::SaveFileExists(name)) data = LoadSave::ReadSaveFile(name, &length);
    else if (LoadSave::BundleFileExists(name)) data = LoadSave::ReadBundleFile(name, &length);
    if (data == nullptr) return 0;
    const int result = LoadFromFileInMemory(reinterpret_cast<const char*>(data), length, srcOffset, size, destOffset);
    MemoryManager::Free(data);
    return result;
}

// ---------------------------------------------------------------- compression

uint8_t* IBuffer::Compress(int offset, int size, uint32_t& outLength)
{
    outLength = 0;
    UsedRange(offset, size);
    if (size <= 0) return nullptr;
    // The traditional n + n/100 + 12 is below zlib's bound for tiny inputs.
    uLongf room = uLongf(size) + uLongf(size) / 100 + 12;
    if (room < compressBound(uLong(size))) room = compressBound(uLong(size));
    auto* block = static_cast<uint8_t*>(MemoryManager::Alloc(room, __FILE__, __LINE__, false));
    if (block == nullptr) return nullptr;
    // On success compress replaces room with the real length, which the trimming below relies on.
    if (compress(block, &room, m_pData + offset, uLong(size)) != Z_OK) {
        MemoryManager::Free(block);
        return nullptr;
    }
    auto* cut = static_cast<uint8_t*>(MemoryManager::ReAlloc(block, room, __FILE__, __LINE__, false));
    outLength = uint32_t(room);
    // If trimming fails the larger block is still valid and is returned instead.
    return cut != nullptr ? cut : block;
}

// Inflates the used bytes as one zlib stream into a growing block that the caller then owns. Any
// failure frees the block and returns null with a length of 0, so partial output is never handed
// out.
uint8_t* IBuffer::Decompress(uint32_t& outLength)
{
    outLength = 0;
    if (m_pData == nullptr || m_UsedSize < 1) return nullptr;
    z_stream zs{};
    int rc = inflateInit(&zs);
    if (rc != Z_OK) {
        dbg_csol->Output("inflateInit failed with error:%d\n", rc);
        return nullptr;
    }
    // 1000 used bytes give a step of 8192, and the block then grows to 16384 and 32768 as it
    // fills.
    const uint64_t step = uint64_t(m_UsedSize) * 2 > 8192 ? uint64_t(m_UsedSize) * 2 : 8192;
    uint64_t capacity = step < g_BufferDecompressLimit ? step : g_BufferDecompressLimit;
    auto* out = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(capacity), __FILE__, __LINE__, false));
    if (out == nullptr) {
        inflateEnd(&zs);
        return nullptr;
    }
    zs.next_in = m_pData;
    zs.avail_in = uInt(m_UsedSize);
    for (;;) {
        // Recomputed from total_out on each pass because the block may have moved when it grew.
        zs.next_out = out + zs.total_out;
        zs.avail_out = uInt(capacity - zs.total_out);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Input bytes after the end of the stream are ignored.
        if (rc == Z_STREAM_END) break;
        // A full block without the end marker needs more room, even if the output happens to be
        // complete and only the stream's trailer is left.
        if (rc == Z_OK && zs.avail_out == 0) {
            if (capacity >= g_BufferDecompressLimit) {
                dbg_csol->Output("inflate failed with error:%d %s\n", Z_MEM_ERROR, "output past the limit");
                MemoryManager::Free(out);
                inflateEnd(&zs);
                return nullptr;
            }
            // Doubling keeps the copies of a stream that inflates far linear in its output.
            uint64_t grown = capacity * 2 > capacity + step ? capacity * 2 : capacity + step;
            if (grown > g_BufferDecompressLimit) grown = g_BufferDecompressLimit;
            auto* bigger = static_cast<uint8_t*>(MemoryManager::ReAlloc(out, size_t(grown), __FILE__, __LINE__, false));
            if (bigger == nullptr) {
                MemoryManager::Free(out);
                inflateEnd(&zs);
                return nullptr;
            }
            out = bigger;
            capacity = grown;
            continue;
        }
        // Z_OK means progress; a stream cut short answers Z_BUF_ERROR on the next call.
        if (rc == Z_OK) continue;
        dbg_csol->Output("inflate failed with error:%d %s\n", rc, zs.msg != nullptr ? zs.msg : "");
        MemoryManager::Free(out);
        inflateEnd(&zs);
        return nullptr;
    }
    // The total must be read while the stream state is still in place.
    outLength = uint32_t(zs.total_out);
    inflateEnd(&zs);
    return out;
}

// ---------------------------------------------------------------- Base64

void IBuffer::Base64encode(RValue* result, int offset, int size)
{
    UsedRange(offset, size);
    // Exact for the tightest sizes: 1 byte gives 1 + 4 = 5, which is four characters and a
    // terminator, and 4 bytes give 5 + 4 = 9 for eight characters.
    const size_t room = size_t(4) * size_t(size) / 3 + 4;
    auto* text = static_cast<char*>(MemoryManager::Alloc(room, __FILE__, __LINE__, true));
    if (text == nullptr) {
        QFCreateString(result, "");
        return;
    }
    base64_encode(reinterpret_cast<const char*>(m_pData != nullptr ? m_pData + offset : nullptr), unsigned(size), text, room);
    QFCreateString(result, text);
    MemoryManager::Free(text);
}

// Returns 1 when at least one byte decoded and 0 otherwise. The size limits how many decoded bytes
// are copied, and a negative one takes them all.
int IBuffer::Base64decode(const char* text, int destOffset, int size)
{
    const int length = base64_decoded_length(text);
    if (length < 1) return 0;
    auto* block = static_cast<char*>(MemoryManager::Alloc(size_t(length), __FILE__, __LINE__, true));
    if (block == nullptr) return 0;
    // Only the bytes that decoded: the length counts characters past a stray one, and
    // the rest of the block would be bytes nobody wrote.
    const size_t got = base64_decode(text, unsigned(length), block, false);
    int result = 0;
    if (got > 0) {
        const bool mayGrow = m_Type == eBuffer_Format_Grow || m_Size == 0;
        CopyMemoryToBuffer(this, reinterpret_cast<const uint8_t*>(block), int(got), 0, size, destOffset, mayGrow,
                           m_Type == eBuffer_Format_Wrap, false);
        result = 1;
    }
    MemoryManager::Free(block);
    return result;
}

// ---------------------------------------------------------------- digests

template <class Feed>
void IBuffer::DigestRange(int offset, int size, Feed&& feed) const
{
    if (m_Size == 0 || m_pData == nullptr) return;
    int64_t count = size < 0 ? int64_t(m_Size) : size;
    if (m_Type == eBuffer_Format_Wrap) {
        int64_t at = Mod(offset, m_Size);
        // With 8 bytes, offset 6 and count 20, the pieces are 2, 8, 8 and 2 bytes long.
        while (count > 0) {
            int64_t piece = int64_t(m_Size) - at;
            if (piece > count) piece = count;
            feed(m_pData + at, uint32_t(piece));
            count -= piece;
            at = 0;
        }
        return;
    }
    if (offset < 0) offset = 0;
    // An offset past the end digests the last byte alone.
    if (uint32_t(offset) >= m_Size) offset = int(m_Size) - 1;
    if (count > int64_t(m_Size) - offset) count = int64_t(m_Size) - offset;
    if (count > 0) feed(m_pData + offset, uint32_t(count));
}

void IBuffer::MD5(RValue* result, int offset, int size)
{
    // A buffer without capacity leaves the result untouched.
    if (m_Size == 0) return;
    MD5_CTX ctx;
    MD5Init(&ctx);
    DigestRange(offset, size, [&](const uint8_t* p, uint32_t n) { MD5Update(&ctx, p, n); });
    MD5Final(&ctx);
    SetHexDigest(result, ctx.digest, 16);
}

void IBuffer::SHA1(RValue* result, int offset, int size)
{
    SHA1Context ctx;
    SHA1Reset(&ctx);
    DigestRange(offset, size, [&](const uint8_t* p, uint32_t n) { SHA1Input(&ctx, p, n); });
    SHA1Result(&ctx);
    char text[48];
    // Five words of eight digits make 40 characters; size 9 leaves room for the terminator that
    // the next word overwrites.
    for (int i = 0; i < 5; ++i) snprintf(text + 8 * i, 9, "%08x", ctx.Message_Digest[i]);
    QFCreateString(result, text);
}

void IBuffer::CRC32(RValue* result, int offset, int size)
{
    uint32_t crc = 0xFFFFFFFFu;
    // The running value goes back in with each piece, so a wrapped range gives one checksum. With
    // nothing fed the result stays at the start value, 4294967295.
    DigestRange(offset, size, [&](const uint8_t* p, uint32_t n) { crc = CalcCRC(static_cast<const void*>(p), int(n), crc); });
    FREE_RValue(result);
    // A double holds every 32-bit value exactly, so no digit of the checksum is lost.
    SetReal(result, double(crc));
}

// ---------------------------------------------------------------- saved-buffer header

namespace {

// Writes to header only when the data is long enough and both magic and version match, so the
// caller's copy survives a failure.
bool HeaderFrom(const uint8_t* data, int length, BufferFileHeader& header)
{
    if (data == nullptr || length < int(sizeof header)) return false;
    BufferFileHeader h;
    // Copied out because the bytes may not be aligned for the struct.
    std::memcpy(&h, data, sizeof h);
    if (h.magic != 0x46465542u || h.version != 1) return false;
    header = h;
    return true;
}

}  // namespace

bool GetBufferFileHeader(const char* name, BufferFileHeader& header)
{
    if (name == nullptr || IsWebAddress(name)) return false;
    int length = 0;
    uint8_t* data = nullptr;
    if (LoadSave::SaveFileExists(name)) data = LoadSave::ReadSaveFile(name, &length);
    else if (LoadSave::BundleFileExists(name)) data = LoadSave::ReadBundleFile(name, &length);
    // When neither place has the file, data is still null and HeaderFrom answers false.
    const bool ok = HeaderFrom(data, length, header);
    MemoryManager::Free(data);
    return ok;
}

bool GetBufferFileHeaderFromBase64(const char* text, BufferFileHeader& header)
{
    const int length = base64_decoded_length(text);
    if (length < 1) return false;
    auto* block = static_cast<char*>(MemoryManager::Alloc(size_t(length), __FILE__, __LINE__, true));
    if (block == nullptr) return false;
    const size_t got = base64_decode(text, unsigned(length), block, false);
    // Checks against the bytes really decoded, so text that breaks off inside the header is
    // refused.
    const bool ok = HeaderFrom(reinterpret_cast<const uint8_t*>(block), int(got), header);
    MemoryManager::Free(block);
    return ok;
}
