// The byte stream, its zlib blocks and its hexadecimal text form.
#include "data/stream.h"

#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/tw_assert.h"
#include "data/load_save.h"

namespace {

constexpr int64_t kZChunk = 16384;                // bytes per deflate / inflate round
constexpr const char* kZVersion = "1.2.3";        // the zlib interface the streams were made for

// zlib's memory comes from the memory manager. No report from in here: a report may
// leave its frame, which must not happen inside zlib; a null makes zlib answer
// Z_MEM_ERROR, which the caller reports.
void* MyZAlloc(void*, uInt items, uInt size)
{
    if (size != 0 && items > std::numeric_limits<size_t>::max() / size)
        return Z_NULL;
    return MemoryManager::_Alloc(size_t(items) * size, __FILE__, __LINE__, true);
}

void MyZFree(void*, void* address)
{
    MemoryManager::Free(address);
}

// Ends a deflate or inflate state however its user leaves.
struct ZEnd {
    z_stream* strm;
    int (*end)(z_streamp);
    ~ZEnd() { end(strm); }
};

}  // namespace

// ---------------------------------------------------------------- life and memory

CStream::CStream(int size)
{
    if (size > 0) {
        m_pData = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(size), __FILE__, __LINE__, true));
        if (m_pData != nullptr)
            m_Size = size;
    }
}

CStream::~CStream()
{
    Release();
}

void CStream::Release()
{
    if (!m_Borrowed)
        MemoryManager::Free(m_pData);
    m_pData = nullptr;
    m_Size = 0;
}

void CStream::Clear()
{
    Release();
}

void CStream::Free()
{
    delete this;
}

bool CStream::Own()
{
    if (!m_Borrowed)
        return true;
    uint8_t* copy = nullptr;
    if (m_Size > 0) {
        copy = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(m_Size), __FILE__, __LINE__, false));
        if (copy == nullptr)
            return false;
        memcpy(copy, m_pData, size_t(m_Size));
    }
    m_pData = copy;
    m_Borrowed = false;
    return true;
}

// Room for count bytes at the position: when short, twice the old size if that is
// enough, else exactly what the write needs; the new bytes are cleared.
bool CStream::Reserve(int64_t count)
{
    if (count <= 0)
        return true;
    if (m_Size - m_Position >= count)
        return true;
    if (m_Position > std::numeric_limits<int64_t>::max() - count)
        return false;
    const int64_t need = m_Position + count;
    const int64_t doubled = m_Size <= std::numeric_limits<int64_t>::max() / 2 ? m_Size * 2 : need;
    const int64_t newSize = need < doubled ? doubled : need;
    if (uint64_t(newSize) > std::numeric_limits<size_t>::max())
        return false;
    if (!Own())
        return false;
    auto* grown = static_cast<uint8_t*>(MemoryManager::ReAlloc(m_pData, size_t(newSize), __FILE__, __LINE__, true));
    if (grown == nullptr)
        return false;                             // the old bytes are untouched
    memset(grown + m_Size, 0, size_t(newSize - m_Size));
    m_pData = grown;
    m_Size = newSize;
    return true;
}

bool CStream::_AllocExtraSpace(int64_t count)
{
    return Reserve(count);
}

// ---------------------------------------------------------------- position

void CStream::SetPosition(int64_t offset)
{
    m_Position = offset < 0 ? 0 : offset;
}

int64_t CStream::Seek(int64_t offset, int origin)
{
    int64_t base;
    switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_Position; break;
    case 2: base = m_Size; break;
    default: return m_Position;
    }
    int64_t target;
    if (__builtin_add_overflow(base, offset, &target))
        target = offset < 0 ? 0 : std::numeric_limits<int64_t>::max();
    SetPosition(target);
    return m_Position;
}

// ---------------------------------------------------------------- memory and files

void CStream::LoadFromMemory(void* memory, int64_t length)
{
    if (memory != m_pData)
        Release();
    m_pData = static_cast<uint8_t*>(memory);
    m_Size = memory != nullptr && length > 0 ? length : 0;
    m_Position = 0;
}

bool CStream::LoadFromFile(const char* path, int skip)
{
    Release();
    m_Borrowed = false;
    if (path == nullptr)
        return false;
    int size = 0;
    uint8_t* data = LoadSave::SaveFileExists(path, nullptr) ? LoadSave::ReadSaveFile(path, &size, nullptr)
                                                             : LoadSave::ReadBundleFile(path, &size);
    if (data == nullptr)
        return false;
    if (skip < 0 || skip > size) {
        dbg_csol->Output("CStream::LoadFromFile: %s holds %d bytes, cannot skip %d\n", path, size, skip);
        MemoryManager::Free(data);
        return false;
    }
    // The block is the file plus a terminator; the stream keeps it, moved down past the skip.
    if (skip > 0)
        memmove(data, data + skip, size_t(size - skip));
    m_pData = data;
    m_Size = size - skip;
    return true;
}

bool CStream::SaveToFile(const char* path)
{
    if (m_pData == nullptr)
        return true;
    FILE* f = path != nullptr ? fopen(path, "wb") : nullptr;
    if (f == nullptr) {
        dbg_csol->Output("CStream::SaveToFile: cannot open %s: %s\n", path ? path : "(null)", strerror(errno));
        return false;
    }
    // A position past the end (a seek beyond it) writes what the stream holds, not
    // bytes past its block.
    const int64_t count = m_Position < m_Size ? m_Position : m_Size;
    const bool written = fwrite(m_pData, 1, size_t(count), f) == size_t(count);
    const bool closed = fclose(f) == 0;
    if (!written || !closed) {
        dbg_csol->Output("CStream::SaveToFile: writing %s failed: %s\n", path, strerror(errno));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- writing

void CStream::Write(const void* source, int64_t count)
{
    if (source == nullptr || count <= 0)
        return;
    const auto* bytes = static_cast<const uint8_t*>(source);
    // Bytes of this very stream would move when it grows: copy them out first.
    if (m_pData != nullptr && bytes >= m_pData && bytes < m_pData + m_Size && m_Size - m_Position < count) {
        auto* copy = static_cast<uint8_t*>(MemoryManager::Alloc(size_t(count), __FILE__, __LINE__, false));
        if (copy == nullptr)
            return;
        memcpy(copy, bytes, size_t(count));
        Write(copy, count);
        MemoryManager::Free(copy);
        return;
    }
    if (!Reserve(count))
        return;
    memmove(m_pData + m_Position, bytes, size_t(count));
    m_Position += count;
}

void CStream::WriteLittle(uint64_t value, int width)
{
    if (!Reserve(width))
        return;
    for (int i = 0; i < width; ++i)
        m_pData[m_Position + i] = uint8_t(value >> (8 * i));
    m_Position += width;
}

void CStream::WriteInteger(int32_t value)
{
    WriteLittle(uint32_t(value), 4);
}

void CStream::WriteInteger64(int64_t value)
{
    WriteLittle(uint64_t(value), 8);
}

void CStream::WriteReal(double value)
{
    uint64_t bits;
    memcpy(&bits, &value, sizeof bits);
    WriteLittle(bits, 8);
}

void CStream::WriteBoolean(bool value)
{
    WriteLittle(value ? 1u : 0u, 4);
}

void CStream::WriteString(const char* text)
{
    const size_t length = text != nullptr ? strlen(text) : 0;
    // The count holds up to 4 GiB - 1 bytes. A longer text written behind a cut count
    // would make every later read of the stream start inside it: it is written as the
    // empty text, so what follows still reads.
    if (length > std::numeric_limits<uint32_t>::max()) {
        dbg_csol->Output("CStream::WriteString: a text of %zu bytes is too long for a stream\n", length);
        WriteInteger(0);
        return;
    }
    WriteLittle(length, 4);
    Write(text, int64_t(length));
}

void CStream::WriteCompressedStream(CStream* source)
{
    if (source == nullptr)
        return;
    const int64_t saved = source->m_Position;
    source->m_Position = 0;
    CStream scratch(0);
    const int rc = ZCompressStream(source, &scratch, Z_DEFAULT_COMPRESSION);
    source->m_Position = saved;
    // A failed compression (no memory for zlib or for the scratch buffer) leaves no zlib
    // stream or a cut one. Written, it would be a block that claims to hold the source
    // and inflates to an error or to part of it: nothing is written instead.
    if (rc != 0) {
        dbg_csol->Output("CStream::WriteCompressedStream: compression failed (%d), nothing written\n", rc);
        return;
    }
    // The count is the scratch buffer's length, cleared tail and all.
    if (uint64_t(scratch.m_Size) > std::numeric_limits<uint32_t>::max()) {
        dbg_csol->Output("CStream::WriteCompressedStream: a block of %lld bytes is too long for a stream\n",
                         (long long)scratch.m_Size);
        return;
    }
    WriteLittle(uint64_t(scratch.m_Size), 4);
    Write(scratch.m_pData, scratch.m_Size);
}

// ---------------------------------------------------------------- reading

int64_t CStream::Read(void* target, int64_t count)
{
    if (target == nullptr || count <= 0 || m_Position >= m_Size)
        return 0;
    const int64_t left = m_Size - m_Position;
    const int64_t n = count < left ? count : left;
    memcpy(target, m_pData + m_Position, size_t(n));
    m_Position += n;
    return n;
}

uint64_t CStream::ReadLittle(int width)
{
    if (m_Position >= m_Size)
        return 0;
    const int64_t left = m_Size - m_Position;
    const int n = left < width ? int(left) : width;
    uint64_t value = 0;
    for (int i = 0; i < n; ++i)
        value |= uint64_t(m_pData[m_Position + i]) << (8 * i);
    m_Position += n;
    return value;
}

int32_t CStream::ReadInteger()
{
    return int32_t(uint32_t(ReadLittle(4)));
}

int64_t CStream::ReadInteger64()
{
    return int64_t(ReadLittle(8));
}

double CStream::ReadReal()
{
    const uint64_t bits = ReadLittle(8);
    double value;
    memcpy(&value, &bits, sizeof value);
    return value;
}

bool CStream::ReadBoolean()
{
    return ReadLittle(4) != 0;
}

char* CStream::ReadString()
{
    const uint32_t count = uint32_t(ReadLittle(4));
    if (count == 0)
        return nullptr;
    const int64_t left = m_Position < m_Size ? m_Size - m_Position : 0;
    int64_t n = count;
    if (n > left) {
        dbg_csol->Output("CStream::ReadString: text of %u bytes, but only %lld left in the stream\n", count,
                         (long long)left);
        n = left;
    }
    auto* text = static_cast<char*>(MemoryManager::Alloc(size_t(n) + 1, __FILE__, __LINE__, true));
    if (text == nullptr)
        return nullptr;
    Read(text, n);
    return text;
}

void CStream::ReadString(char*& result)
{
    if (result != nullptr)
        TWAssertFailed("Result == NULL", __FILE__, __LINE__);
    result = ReadString();
}

CStream* CStream::ReadStream()
{
    const uint32_t count = uint32_t(ReadLittle(4));
    const int64_t left = m_Position < m_Size ? m_Size - m_Position : 0;
    const int64_t n = count < left ? count : left;
    auto* stream = new CStream(0);
    if (n > 0) {
        stream->Write(m_pData + m_Position, n);
        m_Position += n;
    }
    stream->m_Position = 0;
    return stream;
}

CStream* CStream::ReadCompressedStream(int64_t limit)
{
    const int64_t start = m_Position;
    const uint32_t count = uint32_t(ReadLittle(4));
    const int64_t left = m_Position < m_Size ? m_Size - m_Position : 0;
    if (count > left) {
        dbg_csol->Output("ZDecompressStream: block of %u bytes, but %lld bytes left in the stream\n", count,
                         (long long)left);
        m_Position = start;
        return nullptr;
    }
    if (count == 0) {
        // An empty block holds no zlib stream: it fails, and the count stays read.
        dbg_csol->Output("ZDecompressStream %d\n", 0);
        return nullptr;
    }

    CStream view(0);
    view.CopyFrom(this, count, true);
    view.m_Position = 0;
    dbg_csol->Output("ZDecompressStream %d\n", int(count));

    auto* result = new CStream(0);
    const int rc = ZDecompressStream(&view, result, limit);
    if (rc != 0) {
        delete result;
        return nullptr;
    }
    dbg_csol->Output("Done ZDecompressStream\n");
    result->m_Position = 0;
    return result;
}

void CStream::SkipCompressedStream()
{
    if (m_Position >= m_Size)
        return;
    // A count past the end leaves the position past the end too, where every read
    // yields nothing and a write grows the buffer to it.
    m_Position += uint32_t(ReadLittle(4));
}

// ---------------------------------------------------------------- copies and views

void CStream::CopyFrom(CStream* source, int64_t count, bool borrow)
{
    if (source == nullptr || source == this || count < 0)
        return;
    if (count == 0) {
        Write(source->m_pData, source->m_Size);
        source->m_Position = source->m_Size;
        return;
    }
    const int64_t left = source->m_Position < source->m_Size ? source->m_Size - source->m_Position : 0;
    const int64_t n = count < left ? count : left;
    if (borrow) {
        Release();
        m_pData = n > 0 ? source->m_pData + source->m_Position : nullptr;
        m_Size = n;
        m_Position = n;
        m_Borrowed = true;
    } else if (n > 0) {
        Write(source->m_pData + source->m_Position, n);
    }
    source->m_Position += n;
}

// ---------------------------------------------------------------- hexadecimal text

char IntToHex(int value)
{
    return "0123456789ABCDEF"[value & 15];
}

int Hex2Int(char c)
{
    return (c & 15) + ((c & 0x40) != 0 ? 9 : 0);
}

bool isHexdigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

void CStream::ConvertToString(char*& text)
{
    text = nullptr;
    // As in SaveToFile: a position past the end converts what the stream holds.
    const int64_t count = m_Position < m_Size ? m_Position : m_Size;
    if (m_Position <= 0 || count <= 0)
        return;
    text = static_cast<char*>(MemoryManager::Alloc(size_t(count) * 2 + 1, __FILE__, __LINE__, false));
    if (text == nullptr)
        return;
    for (int64_t i = 0; i < count; ++i) {
        text[2 * i] = IntToHex(m_pData[i] >> 4);
        text[2 * i + 1] = IntToHex(m_pData[i]);
    }
    text[2 * count] = '\0';
}

void CStream::ConvertFromString(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return;
    size_t pairs = 0;
    while (isHexdigit(text[2 * pairs]) && isHexdigit(text[2 * pairs + 1]))
        ++pairs;
    Release();
    m_Borrowed = false;
    m_Position = 0;
    if (pairs == 0)
        return;
    m_pData = static_cast<uint8_t*>(MemoryManager::Alloc(pairs, __FILE__, __LINE__, true));
    if (m_pData == nullptr)
        return;
    m_Size = int64_t(pairs);
    for (size_t i = 0; i < pairs; ++i)
        m_pData[i] = uint8_t((Hex2Int(text[2 * i]) << 4) | Hex2Int(text[2 * i + 1]));
}

// ---------------------------------------------------------------- zlib

int ZCompressStream(CStream* source, CStream* dest, int level)
{
    z_stream strm{};
    int ret = deflateInit_(&strm, level, kZVersion, int(sizeof(z_stream)));
    if (ret != Z_OK)
        return ret;
    const ZEnd end{&strm, deflateEnd};

    int64_t remaining = source->m_Size > source->m_Position ? source->m_Size - source->m_Position : 0;
    uint8_t out[kZChunk];
    int flush;
    // At least one round with the finish flag, so an empty source still makes a whole zlib stream.
    do {
        const int64_t chunk = remaining < kZChunk ? remaining : kZChunk;
        strm.next_in = chunk > 0 ? source->m_pData + source->m_Position : nullptr;
        strm.avail_in = uInt(chunk);
        source->m_Position += chunk;
        remaining -= chunk;
        flush = remaining == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            strm.next_out = out;
            strm.avail_out = uInt(kZChunk);
            ret = deflate(&strm, flush);
            if (ret == Z_STREAM_ERROR)
                TWAssertFailed("ret != Z_STREAM_ERROR", __FILE__, __LINE__);
            const int64_t have = kZChunk - int64_t(strm.avail_out);
            if (!dest->Reserve(have))
                return -1;
            dest->Write(out, have);
        } while (strm.avail_out == 0);
        if (strm.avail_in != 0)
            TWAssertFailed("strm.avail_in == 0", __FILE__, __LINE__);
    } while (flush != Z_FINISH);
    if (ret != Z_STREAM_END)
        TWAssertFailed("ret == Z_STREAM_END", __FILE__, __LINE__);
    return 0;
}

int ZDecompressStream(CStream* source, CStream* dest, int64_t limit)
{
    int64_t inflated = 0;
    z_stream strm{};
    strm.zalloc = MyZAlloc;
    strm.zfree = MyZFree;
    int ret = inflateInit_(&strm, kZVersion, int(sizeof(z_stream)));
    if (ret != Z_OK)
        return ret;
    const ZEnd end{&strm, inflateEnd};

    uint8_t out[kZChunk];
    do {
        const int64_t remaining = source->m_Size - source->m_Position;
        if (remaining <= 0) {
            ret = Z_DATA_ERROR;                   // the input ran out before the stream's end
            break;
        }
        const int64_t chunk = remaining < kZChunk ? remaining : kZChunk;
        strm.next_in = source->m_pData + source->m_Position;
        strm.avail_in = uInt(chunk);
        do {
            strm.next_out = out;
            strm.avail_out = uInt(kZChunk);
            ret = inflate(&strm, Z_NO_FLUSH);
            if (ret == Z_STREAM_ERROR)
                TWAssertFailed("ret != Z_STREAM_ERROR", __FILE__, __LINE__);
            if (ret == Z_NEED_DICT)
                ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR)
                return ret;
            const int64_t have = kZChunk - int64_t(strm.avail_out);
            if (have > limit - inflated) {
                dbg_csol->Output("ZDecompressStream: the block inflates past its limit of %lld bytes\n",
                                 (long long)limit);
                return Z_BUF_ERROR;
            }
            inflated += have;
            if (!dest->Reserve(have))
                return -1;
            dest->Write(out, have);
        } while (strm.avail_out == 0 && ret != Z_STREAM_END);
        // Only what inflate consumed: padding after the stream's end stays unread.
        source->m_Position += chunk - int64_t(strm.avail_in);
    } while (ret != Z_STREAM_END);
    return ret == Z_STREAM_END ? 0 : ret;
}
