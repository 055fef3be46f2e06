// Vertex formats: the layouts scripts build element by element for their own vertices,
// the table of them by id (with a one-entry cache), and the byte-order swap of vertex
// data. The renderer reads a format's native attribute description (vertex_batch.h).
#pragma once

#include <cstdint>
#include <vector>

enum qfVertexType : int32_t {
    eVT_Float1 = 1, eVT_Float2 = 2, eVT_Float3 = 3, eVT_Float4 = 4, eVT_Colour = 5, eVT_UByte4 = 6,
};

enum qfVertexUsage : int32_t {
    eVU_Position = 1, eVU_Colour = 2, eVU_Normal = 3, eVU_TexCoord = 4,
};

constexpr int32_t kVertexFormatIdBit = 0x1000000;

struct VertexElement {
    int32_t offset;                               // bytes from the vertex's start
    int32_t type;                                 // qfVertexType
    int32_t usage;                                // qfVertexUsage (custom: 1 to 14)
    uint32_t bit;                                 // written-element bit, for vertex buffers
};

struct NativeVertexElement;                       // vertex_batch.h

class VertexFormat {
public:
    int32_t m_ID = 0;
    std::vector<VertexElement> m_Elements;
    NativeVertexElement* m_pNative = nullptr;     // owned by the renderer; null until ended
    uint32_t m_BitMask = 0;
    uint32_t m_ByteSize = 0;                      // stride
    uint32_t m_UsageMask = 0;                     // OR of 1 << usage
    VertexFormat* m_pNextInBucket = nullptr;      // the table's chain

    int32_t NumElements() const { return int32_t(m_Elements.size()); }
    void Add(qfVertexType type, qfVertexUsage usage, uint32_t bit);
    bool Equals(const VertexFormat* other) const;
    void EndianSwapBuffer(unsigned char* buffer, int vertexCount, int offset, int bufferSize, bool wrap) const;

    static int GetTypeSize(int type);             // bytes; 0 for an unknown type
    static int GetNumElementsInType(int type);    // 4-byte words
    static int GetElementSizeInType(int type);    // 4 for every valid type
};

extern VertexFormat* g_ActiveVertexFormat;
extern VertexFormat* g_NewFormat;                 // being built; null when none
extern uint32_t g_FormatBit;                      // the next element's bit

VertexFormat* GetVertexFormat(int id);
bool VertexFormatExists(int id);
void AddVertexFormat(VertexFormat* format);       // gives it the next id and files it
void DeleteVertexFormat(VertexFormat* format);    // unfiles and deletes it (native description too)
void VertexFormat_Set(VertexFormat* format);
int VertexFormatCount();                          // formats filed
int32_t VertexFormatNextId();                     // the id the next format filed gets
void FINALIZE_VertexFormats();                    // deletes every format
void ClearVertexFormats();                        // the same, and forgets the building state
