// Vertex formats and their table: 128 chained buckets by id, with the last format
// found cached.
#include "gfx/vertex_format.h"

#include <cstddef>
#include <utility>

#include "core/tw_assert.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_buffers.h"

VertexFormat* g_ActiveVertexFormat = nullptr;
VertexFormat* g_NewFormat = nullptr;
uint32_t g_FormatBit = 1;

namespace {

constexpr int kBuckets = 128;
VertexFormat* s_buckets[kBuckets] = {};
int s_count = 0;
int s_nextId = 0;                                 // ids are never reused within a run
VertexFormat* g_lastVF = nullptr;

VertexFormat*& Bucket(int id) { return s_buckets[id & (kBuckets - 1)]; }

}  // namespace

int VertexFormat::GetTypeSize(int type) { return type >= 1 && type <= 6 ? 4 * GetNumElementsInType(type) : 0; }

int VertexFormat::GetNumElementsInType(int type)
{
    switch (type) {
    case eVT_Float1: return 1;
    case eVT_Float2: return 2;
    case eVT_Float3: return 3;
    case eVT_Float4: return 4;
    case eVT_Colour: case eVT_UByte4: return 1;
    default: return 0;
    }
}

int VertexFormat::GetElementSizeInType(int type) { return type >= 1 && type <= 6 ? 4 : 0; }

void VertexFormat::Add(qfVertexType type, qfVertexUsage usage, uint32_t bit)
{
    int32_t offset = 0;
    for (const VertexElement& e : m_Elements) offset += GetTypeSize(e.type);
    m_Elements.push_back({offset, type, usage, bit});
    m_BitMask |= bit;
    m_ByteSize = uint32_t(offset + GetTypeSize(type));
    m_UsageMask |= 1u << (uint32_t(usage) & 31);
}

bool VertexFormat::Equals(const VertexFormat* other) const
{
    if (other == nullptr || other->m_Elements.size() != m_Elements.size()) return false;
    for (size_t i = 0; i < m_Elements.size(); ++i) {
        const VertexElement& a = m_Elements[i];
        const VertexElement& b = other->m_Elements[i];
        if (a.offset != b.offset || a.type != b.type || a.usage != b.usage || a.bit != b.bit) return false;
    }
    return true;
}

void VertexFormat::EndianSwapBuffer(unsigned char* buffer, int count, int offset, int size, bool wrap) const
{
    // A format with no sized element has nothing to swap, and its zero stride would
    // divide the count.
    if (buffer == nullptr || (size < 0 && wrap) || count <= 0 || m_ByteSize == 0) return;
    const int64_t stride = m_ByteSize;
    bool wrapping = false;
    if (size >= 0 && !wrap) {
        // A start before the buffer would swap bytes that are not its own.
        if (offset < 0 || offset > size) return;
        if (offset + int64_t(count) * stride > size) count = int((size - offset) / stride);
    } else if (size >= 0) {
        // An empty ring has no byte to wrap onto, and taking positions modulo its size
        // would divide by zero.
        if (size == 0) return;
        // A start before a ring is taken around it, as the wrapping walk takes every
        // position: left as it is, a walk that needs no wrap would swap bytes before
        // the buffer. A start at or past the end swaps as the wrapping walk would.
        offset = int(((int64_t(offset) % size) + size) % size);
        if (int64_t(count) * stride > size) count = int(size / stride);
        if (offset + int64_t(count) * stride > size) wrapping = true;
    }
    const int64_t modulus = wrapping ? size : 0;
    int64_t at = offset;
    auto address = [&](int64_t p) { return buffer + (modulus != 0 ? p % modulus : p); };
    for (int v = 0; v < count; ++v) {
        for (const VertexElement& e : m_Elements) {
            const int words = GetNumElementsInType(e.type);
            for (int w = 0; w < words; ++w) {
                const int64_t base = at + e.offset + 4 * w;
                std::swap(*address(base), *address(base + 3));
                std::swap(*address(base + 1), *address(base + 2));
            }
        }
        at += wrapping ? stride % size : stride;
        if (wrapping) at %= size;
    }
}

// ---------------------------------------------------------------- the table

VertexFormat* GetVertexFormat(int id)
{
    if (g_lastVF != nullptr && g_lastVF->m_ID == id) return g_lastVF;
    VertexFormat* f = Bucket(id);
    while (f != nullptr && f->m_ID != id) f = f->m_pNextInBucket;
    g_lastVF = f;
    return f;
}

bool VertexFormatExists(int id) { return GetVertexFormat(id) != nullptr; }

void AddVertexFormat(VertexFormat* format)
{
    if (format == nullptr) return;
    format->m_ID = s_nextId++ | kVertexFormatIdBit;
    format->m_pNextInBucket = Bucket(format->m_ID);
    Bucket(format->m_ID) = format;
    ++s_count;
}

void DeleteVertexFormat(VertexFormat* format)
{
    if (format == nullptr) return;
    for (VertexFormat** p = &Bucket(format->m_ID); *p != nullptr; p = &(*p)->m_pNextInBucket) {
        if (*p != format) continue;
        *p = format->m_pNextInBucket;
        --s_count;
        break;
    }
    if (g_lastVF == format) g_lastVF = nullptr;
    if (g_ActiveVertexFormat == format) g_ActiveVertexFormat = nullptr;
    FreeVertexFormat(format);
    delete format;
}

void VertexFormat_Set(VertexFormat* format) { g_ActiveVertexFormat = format; }

int VertexFormatCount() { return s_count; }

int32_t VertexFormatNextId() { return s_nextId | kVertexFormatIdBit; }

void FINALIZE_VertexFormats()
{
    // The scripts' vertex buffers go first, while the device that holds their frozen
    // copies is still open.
    FreeAllVertexBuffers();
    for (VertexFormat*& head : s_buckets) {
        while (head != nullptr) {
            VertexFormat* f = head;
            head = f->m_pNextInBucket;
            FreeVertexFormat(f);
            delete f;
            --s_count;
        }
    }
    g_lastVF = nullptr;
    TW_ASSERT(s_count == 0 && "m_Count == 0");
    s_count = 0;
}

void ClearVertexFormats()
{
    FINALIZE_VertexFormats();
    g_ActiveVertexFormat = nullptr;
    delete g_NewFormat;
    g_NewFormat = nullptr;
    g_FormatBit = 1;
}
