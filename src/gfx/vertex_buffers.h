// Script vertex buffers: the buffers scripts fill vertex by vertex in a vertex format
// and submit with a primitive type and a texture, copied into the dynamic batch or,
// once frozen, drawn from a GPU buffer of their own. The table of them by slot, the
// element look-up of the validating writers, the fast writers and the submit.
#pragma once

#include <cstdint>

#include "gfx/vertex_format.h"

class VertexBuffer;
struct Texture;

constexpr int32_t REF_VERTEX_BUFFER = 0x08000002;

struct Buffer_Vertex {
    uint8_t* m_pData = nullptr;                   // the vertex bytes; kept while frozen, to freeze again
    uint32_t m_Capacity = 0;
    uint32_t m_Used = 0;                          // write position / start of the current vertex
    uint32_t m_ElementIndex = 0;                  // the fast writers' element of the current vertex
    uint32_t m_ElementCount = 0;
    uint32_t m_WrittenBits = 0;                   // the validating writers' elements of the current vertex
    uint32_t m_VertexCount = 0;
    bool m_Frozen = false;
    int32_t m_ActiveFormat = -1;                  // while writing
    int32_t m_Format = -1;                        // of the data
    VertexFormat* m_pFormat = nullptr;            // the active format while writing
    VertexBuffer* m_pGPU = nullptr;

    ~Buffer_Vertex();
    void Realloc(uint32_t bytes);                 // the capacity becomes exactly that
    // Room for one more vertex of the stride: capacity + capacity / 2 + stride.
    void GrowFor(uint32_t stride);
    // The validating writers' element: the first of that usage and type (or of that type
    // alone when usage is 0) not yet written in this vertex; null after reporting.
    const VertexElement* FindNextUsage(int usage, int type, const char* name);
    const VertexElement* FindNextType(int type);
    // The fast writers: bytes at the write position, then the next element.
    void WriteFast(const void* bytes, uint32_t size);
    // The validating writers' end of an element.
    void MarkWritten(const VertexElement* element);
};

extern Buffer_Vertex** g_VertexBuffers;
extern int32_t g_VertexBufferCount;               // slots, not live buffers

int AllocBufferVertex(int capacity);              // the slot index
Buffer_Vertex* GetBufferVertex(int index);        // null for none
bool FreeBufferVertex(int index);
int CountVertexBuffers(int& highestUsed, int& slotCount);
void FreeAllVertexBuffers();                      // the game ends

// Deletes the GPU buffer of every frozen buffer (after the device was lost); each gets
// a new one at its next submit.
void InvalidateFrozenVBs();

// Uploads the buffer into a GPU buffer of its own; false (and still unfrozen) when that
// cannot be made.
bool _FreezeBuffer(Buffer_Vertex* buffer);

// Draws `count` vertices from vertex `offset` (count negative: all of them) with the
// texture (an id, -1 for none, or a texture page entry's address).
void QFTWS_Vertex_Submit(int index, int primitive, int64_t texture, int offset, int64_t count);

// The engine colour 0xBBGGRR with the alpha (0 to 1) in the top byte.
uint32_t VertexColour(uint32_t colour, double alpha);
