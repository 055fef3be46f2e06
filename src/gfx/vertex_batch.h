// The vertex batch: one growable CPU array that drawing routines write vertices into
// (Graphics::AllocVerts), merged while primitive type, texture, layout and states stay
// the same, triangle strips joined with degenerate vertices, strips and triangle lists
// drawn together as triangles, and sent to OpenGL in as few draw calls as possible
// (Graphics::Flush, _DrawArray). Also the GPU vertex
// buffers drawn through the same path, and a vertex format's native description.
#pragma once

#include <cstdint>

struct Texture;
class GLSLShader;
class VertexFormat;
class VertexBuffer;

enum ePrimType : int32_t {
    ePT_PointList = 1, ePT_LineList = 2, ePT_LineStrip = 3, ePT_TriangleList = 4, ePT_TriangleStrip = 5,
    ePT_TriangleFan = 6,
};

// The built-in 24-byte vertex (format 24) that 2D drawing writes into the batch.
struct TexturedVertex {
    float x, y, z;
    uint32_t colour;                              // alpha in the top byte, red lowest
    float u, v;
};
static_assert(sizeof(TexturedVertex) == 24);

// One element of a vertex format as glVertexAttribPointer takes it.
struct NativeVertexElement {
    int32_t glType;                               // GL_UNSIGNED_BYTE or GL_FLOAT
    int32_t components;
    uint8_t normalised;
    int32_t usageIndex;                           // earlier elements with the same usage
};

// ---------------------------------------------------------------- batch state
extern uint8_t* SrcVerts;
extern int32_t g_sizeSrcVerts;                    // bytes
extern int32_t g_maxSrcVerts;                     // vertices of the current size that fit
extern int32_t g_CurrentVertexCount;              // in the open batch, join vertices included
extern int32_t g_LastPrimType;                    // -1: no open batch
extern Texture* g_pLastTexture;
extern int32_t g_LastVertexFormat;
extern int32_t g_LastVertexSize;
extern int32_t g_LastBatchStart;                  // first join vertex of the last strip; 0 none
extern int32_t g_DefaultTextureStage;             // -1: the batch texture is bound nowhere
extern int32_t g_MaxVertCount;
extern int32_t g_TrianglesDrawn;
extern int32_t g_numVertexBatches;                // draw calls; defined with the debug overlay that reads it
extern int32_t g_EnabledAttribCount;              // attribute locations enabled by the draw under way
extern uint32_t g_DefaultArrayBuffer;             // stays 0: no buffer is left bound

// Forgets the attribute pointers the batch's draws last set, which it then sets again,
// and disables the attribute locations its draws left enabled: for a new context (with
// the old one still current) and each scene, and for code that sets pointers of its own.
void ForgetVertexPointers();

// The byte size of a vertex of the format value: a format id's stride, else 16, 24
// or 36; an unknown format id is reported and gives 1.
int VertexSizeOf(int format);

namespace Graphics {

void* AllocVerts(int prim, Texture* texture, int format, int count);
void FreeVerts(int count);
void DrawArrayEx(int prim, int count, const void* data, int format);
void DrawArrayFromVB(int prim, int count, int offset, int format, Texture* texture, VertexBuffer* buffer);
void ResetVBuffers();
constexpr int GetMaxDynamicVertexCount() { return 0x4000; }
constexpr int GetMaxDynamicVertexSpace() { return 0x90000; }
inline bool IsSupportedNativePrimtype(int) { return true; }
inline int GetFVF(int) { return 0; }
inline int FVFSize(int) { return 0; }
inline int FindVBSpace(int, int) { return 0; }
inline bool AddVertexBuffer() { return false; }
inline void VBLinkLast() {}
inline void VBUnLast() {}
// One textured rectangle of 6 vertices; s, t are texture coordinates.
void DrawQuad(Texture* texture, float x1, float y1, float x2, float y2, float s1, float t1, float s2, float t2,
              uint32_t colour);
// The "-intel" clear: the target is cleared by drawing a quad; depth01 is in 0..1.
void ManualClear(uint32_t colour, float depth01, int stencil, int flags);

}  // namespace Graphics

void _DrawArray(int prim, int count, int first, const void* data, int format);
void JoinToPreviousStrip();
inline void FreeAllVertexData() {}
void CreateNativeVertexFormat(VertexFormat* format);
void FreeVertexFormat(VertexFormat* format);

// Attribute set-up of one draw, for StartShaderBlock and _DrawArray.
void EnableVertexAttributes(GLSLShader* s, int format);
void DisableVertexAttributes();

// A GPU vertex buffer (frozen script buffers, vector sprites).
class VertexBuffer {
public:
    uint32_t m_Flags = 0;                         // bit 1: dynamic
    uint32_t* m_pBuffer = nullptr;                // cell holding the GL buffer name; null: none
    int32_t m_Format = 0;
    int32_t m_VertexSize = 0;
    int32_t m_VertexCount = 0;

    VertexBuffer() = default;
    ~VertexBuffer();
    VertexBuffer(const VertexBuffer&) = delete;
    VertexBuffer& operator=(const VertexBuffer&) = delete;

    bool Init(int format, int count, uint32_t flags);
    void UpdateFromBuffer(const void* data, int size);
    bool IsValid() const;
    void Lock() {}
    void Unlock() {}
};
