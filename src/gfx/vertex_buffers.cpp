// Script vertex buffers (see vertex_buffers.h).
#include "gfx/vertex_buffers.h"

#include <algorithm>
#include <cstring>

#include "core/console.h"
#include "core/memory_manager.h"
#include "gfx/gl_device.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/vertex_format.h"
#include "script/code_error.h"

// A script's buffer index is a position in this table. A null entry is a free slot, and
// g_VertexBufferCount is the number of slots, not of live buffers, so loops over the table have to
// expect nulls.
Buffer_Vertex** g_VertexBuffers = nullptr;
int32_t g_VertexBufferCount = 0;

namespace {

constexpr int kFirstTableSize = 32;

const VertexElement* ElementWithBit(const VertexFormat* format, uint32_t bit)
{
    for (const VertexElement& e : format->m_Elements)
        if (e.bit == bit) return &e;
    return nullptr;
}

// The first unwritten element matching; `found` tells whether any element matched at all.
const VertexElement* FirstUnwritten(const VertexFormat* format, uint32_t written, int usage, int type, bool& found)
{
    found = false;
    for (const VertexElement& e : format->m_Elements) {
        if (e.type != type || (usage != 0 && e.usage != usage)) continue;
        found = true;
        if ((written & e.bit) == 0) return &e;
    }
    return nullptr;
}

// Always returns null, so that a finder can report and fail in one statement.
const VertexElement* Report(bool found)
{
    QFError(found ? "VERTEX BUILDER: element already written, must write the whole vertex first\n\n"
                  : "VERTEX BUILDER: Vertex format does not contain selected type.\n\n");
    return nullptr;
}

// Null is a valid result, since -1 means drawing untextured; only `ok` tells that apart from a
// failed lookup. A value below the texture count is taken as a texture id, and any other is looked
// up as a texture page entry, whose tp is the id.
Texture* SubmitTexture(int64_t value, bool& ok)
{
    ok = true;
    if (value == -1) return nullptr;
    int32_t id = -1;
    if (value >= 0 && value < GR_Texture_Count()) {
        id = int32_t(value);
    } else if (const QFTPageEntry* page = GR_Texture_PageEntryAt(value)) {
        id = page->tp;
    }
    const RTexture* entry = id >= 0 ? GR_Texture_Get(id) : nullptr;
    if (entry == nullptr) {
        ok = false;
        QFError("vertex_submit: trying to use a texture that does not exist");
        return nullptr;
    }
    return entry->pTexture;
}

void CopyIntoBatch(int primitive, Texture* texture, int format, const uint8_t* data, int count, int stride)
{
    void* out = Graphics::AllocVerts(primitive, texture, format, count);
    // When AllocVerts gives no room the vertices are dropped without a message.
    if (out != nullptr) std::memcpy(out, data, size_t(count) * size_t(stride));
}

}  // namespace

Buffer_Vertex::~Buffer_Vertex()
{
    // The bytes came from MemoryManager::ReAlloc and must go back to it, while the GPU copy was
    // made with new.
    MemoryManager::Free(m_pData);
    delete m_pGPU;
}

void Buffer_Vertex::Realloc(uint32_t bytes)
{
    m_pData = static_cast<uint8_t*>(MemoryManager::ReAlloc(m_pData, bytes, __FILE__, __LINE__, false));
    // Only the newly gained bytes are zeroed, which needs the old m_Capacity, so it is updated
    // last.
    if (bytes > m_Capacity) std::memset(m_pData + m_Capacity, 0, bytes - m_Capacity);
    m_Capacity = bytes;
}

void Buffer_Vertex::GrowFor(uint32_t stride)
{
    // One growth is enough as long as m_Used does not exceed m_Capacity. With capacity 100, 90
    // used and a stride of 24, 114 bytes are needed and 174 are allocated.
    if (m_Capacity < m_Used + stride) Realloc(m_Capacity + m_Capacity / 2 + stride);
}

const VertexElement* Buffer_Vertex::FindNextUsage(int usage, int type, const char* name)
{
    if (m_pFormat == nullptr) {
        QFError("VERTEX BUILDER: vertex format invalid\n\n");
        return nullptr;
    }
    bool found = false;
    const VertexElement* element = FirstUnwritten(m_pFormat, m_WrittenBits, usage, type, found);
    if (element == nullptr) return Report(found);
    // Each lower bit that the format has and this vertex still lacks gives one warning. With bit 1
    // written and the element at bit 4, bit 2 is warned about; the element is returned all the
    // same.
    for (uint32_t bit = 1; bit < element->bit; bit <<= 1)
        if ((m_WrittenBits & bit) == 0 && ElementWithBit(m_pFormat, bit) != nullptr)
            dbg_csol->Output(
                "warning - %s - vertex buffer is being filled out of order, should be filled in same order as format "
                "declaration\n",
                name);
    return element;
}

const VertexElement* Buffer_Vertex::FindNextType(int type)
{
    if (m_pFormat == nullptr) {
        QFError("VERTEX BUILDER: vertex format invalid\n\n");
        return nullptr;
    }
    bool found = false;
    // Usage 0 makes the type alone decide, and this path gives no warning about order.
    const VertexElement* element = FirstUnwritten(m_pFormat, m_WrittenBits, 0, type, found);
    return element != nullptr ? element : Report(found);
}

void Buffer_Vertex::WriteFast(const void* bytes, uint32_t size)
{
    const uint32_t stride = m_pFormat != nullptr ? m_pFormat->m_ByteSize : size;
    // Room for a whole vertex is asked for even when one element is written.
    GrowFor(std::max(stride, size));
    std::memcpy(m_pData + m_Used, bytes, size);
    m_Used += size;
    // Here m_Used moves with each element and vertices are counted by number of calls: with an
    // m_ElementCount of 3, the third call completes the vertex. MarkWritten counts by bits
    // instead.
    if (++m_ElementIndex >= m_ElementCount) {
        m_ElementIndex = 0;
        ++m_VertexCount;
    }
}

void Buffer_Vertex::MarkWritten(const VertexElement* element)
{
    m_WrittenBits |= element->bit;
    // Until every bit of the format is set, m_Used stays at the start of the vertex being built.
    // For a mask of 7, marking 1 and 2 changes only m_WrittenBits; marking 4 moves on by one
    // stride and clears the bits for the next vertex.
    if (m_WrittenBits != m_pFormat->m_BitMask) return;
    m_Used += m_pFormat->m_ByteSize;
    m_WrittenBits = 0;
    ++m_VertexCount;
}

int AllocBufferVertex(int capacity)
{
    int slot = -1;
    // A count left without its table is looked at before any slot is read: reading
    // the slots first would dereference the missing table.
    for (int i = 0; g_VertexBuffers != nullptr && i < g_VertexBufferCount && slot < 0; ++i)
        if (g_VertexBuffers[i] == nullptr) slot = i;
    if (slot < 0) {
        if (g_VertexBuffers == nullptr && g_VertexBufferCount != 0) {
            dbg_csol->Output("g_VertexBufferCount set without g_VertexBuffers\n");
            g_VertexBufferCount = 0;
        }
        const int grown = g_VertexBufferCount == 0 ? kFirstTableSize : g_VertexBufferCount * 2;
        // The trailing parentheses null all entries, which the search for a free slot relies on.
        auto** table = new Buffer_Vertex*[size_t(grown)]();
        std::copy_n(g_VertexBuffers, g_VertexBufferCount, table);
        delete[] g_VertexBuffers;
        g_VertexBuffers = table;
        // The old count is the first new slot: a full table of 32 grows to 64 and slot 32 is
        // handed out.
        slot = g_VertexBufferCount;
        g_VertexBufferCount = grown;
    }
    auto* buffer = new Buffer_Vertex();
    buffer->Realloc(uint32_t(std::max(capacity, 0)));
    g_VertexBuffers[slot] = buffer;
    return slot;
}

Buffer_Vertex* GetBufferVertex(int index)
{
    return index >= 0 && index < g_VertexBufferCount ? g_VertexBuffers[index] : nullptr;
}

bool FreeBufferVertex(int index)
{
    Buffer_Vertex* buffer = GetBufferVertex(index);
    if (buffer == nullptr) return false;
    delete buffer;
    // The nulled slot can be given out again by AllocBufferVertex, so an index kept after this may
    // later name a different buffer.
    g_VertexBuffers[index] = nullptr;
    return true;
}

int CountVertexBuffers(int& highestUsed, int& slotCount)
{
    int live = 0;
    // Stays -1 when no buffer is live.
    highestUsed = -1;
    for (int i = 0; i < g_VertexBufferCount; ++i) {
        if (g_VertexBuffers[i] == nullptr) continue;
        ++live;
        highestUsed = i;
    }
    slotCount = g_VertexBufferCount;
    return live;
}

void FreeAllVertexBuffers()
{
    for (int i = 0; i < g_VertexBufferCount; ++i) delete g_VertexBuffers[i];
    delete[] g_VertexBuffers;
    g_VertexBuffers = nullptr;
    g_VertexBufferCount = 0;
}

void InvalidateFrozenVBs()
{
    for (int i = 0; i < g_VertexBufferCount; ++i) {
        Buffer_Vertex* buffer = g_VertexBuffers[i];
        if (buffer == nullptr) continue;
        delete buffer->m_pGPU;
        // m_Frozen is left set, which sends the next submit into the branch that rebuilds the GPU
        // copy from m_pData.
        buffer->m_pGPU = nullptr;
    }
}

bool _FreezeBuffer(Buffer_Vertex* buffer)
{
    auto* gpu = new VertexBuffer();
    // The new copy is made before the old one is deleted, so a failed Init leaves the buffer as it
    // was.
    if (!gpu->Init(buffer->m_Format, int(buffer->m_VertexCount), 0)) {
        delete gpu;
        return false;
    }
    gpu->UpdateFromBuffer(buffer->m_pData, int(buffer->m_Used));
    // The bytes are kept (a frozen buffer is never written or read again): a lost device
    // drops the GPU copy, and the next submit freezes the buffer again from them.
    delete buffer->m_pGPU;
    buffer->m_pGPU = gpu;
    buffer->m_Frozen = true;
    return true;
}

void QFTWS_Vertex_Submit(int index, int primitive, int64_t textureValue, int offset, int64_t count)
{
    if (index < 0 || index >= g_VertexBufferCount) {
        QFError("Vertex Submit being passed an invalid buffer index");
        return;
    }
    Buffer_Vertex* buffer = g_VertexBuffers[index];
    if (buffer == nullptr) return;
    // Signed 64-bit arithmetic lets an offset past the end go negative and be rejected below. Of
    // 100 vertices, offset 90 with count 50 draws 10; a negative count draws all that are left.
    const int64_t left = int64_t(buffer->m_VertexCount) - offset;
    const int64_t n = count < 0 ? left : std::min(count, left);
    if (n < 1 || offset < 0) return;
    bool ok = true;
    Texture* texture = SubmitTexture(textureValue, ok);
    if (!ok) return;
    VertexFormat* format = GetVertexFormat(buffer->m_Format);
    if (format == nullptr) {
        QFError("vertex_submit: vertex format invalid");
        return;
    }
    const int stride = int(format->m_ByteSize);
    if (buffer->m_Frozen) {
        if (buffer->m_pGPU == nullptr || !buffer->m_pGPU->IsValid()) {
            delete buffer->m_pGPU;
            // _FreezeBuffer deletes m_pGPU too, so the pointer must be cleared here or it would be
            // deleted twice.
            buffer->m_pGPU = nullptr;
            if (!_FreezeBuffer(buffer)) return;
        }
        // Vertices batched by earlier calls are sent first, so that they are drawn before this
        // buffer.
        Graphics::Flush();
        Graphics::DrawArrayFromVB(primitive, int(n), offset * stride, buffer->m_Format, texture, buffer->m_pGPU);
        return;
    }
    const uint8_t* data = buffer->m_pData + size_t(offset) * size_t(stride);
    if (n * stride < Graphics::GetMaxDynamicVertexSpace() && n < Graphics::GetMaxDynamicVertexCount()) {
        CopyIntoBatch(primitive, texture, buffer->m_Format, data, int(n), stride);
        return;
    }
    // Only points, lines and triangle lists can be cut between primitives. Strips and fans share
    // vertices across any cut, so one that is too large is reported and not drawn.
    const int group = primitive == 1 ? 1 : primitive == 2 ? 2 : primitive == 4 ? 3 : 0;
    if (group == 0) {
        dbg_csol->Output("vertex_submit()::size exceeds maximum allowable size\n");
        return;
    }
    int chunk = std::min(Graphics::GetMaxDynamicVertexSpace() / stride, Graphics::GetMaxDynamicVertexCount());
    // Keeps each primitive whole within a chunk. With a stride of 24 the limit is 16384 vertices,
    // cut to 16383 for triangles, so 40000 vertices go out as 16383, 16383 and 7234.
    chunk -= chunk % group;
    for (int64_t done = 0; done < n; done += chunk) {
        const int part = int(std::min<int64_t>(chunk, n - done));
        CopyIntoBatch(primitive, texture, buffer->m_Format, data + size_t(done) * size_t(stride), part, stride);
    }
}

uint32_t VertexColour(uint32_t colour, double alpha)
{
    // Limited before the truncation: a script's huge or NaN alpha has no int to become
    // (NaN counts as 0, as the drawing alpha does).
    const double scaled = alpha * 255.0;
    const uint32_t a = scaled > 0.0 ? uint32_t(std::min(scaled, 255.0)) : 0u;
    // The alpha replaces the top byte of the colour: 0x12345678 with alpha 0.5 gives 127, hence
    // 0x7F345678.
    return a << 24 | (colour & 0xFFFFFFu);
}
