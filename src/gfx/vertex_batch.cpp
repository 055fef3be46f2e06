// The vertex batch, its draw calls and GPU vertex buffers.
#include "gfx/vertex_batch.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

#include "core/checksums.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "gfx/builtin_shaders.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_frame.h"
#include "gfx/shader_assets.h"
#include "gfx/shader_manager.h"
#include "gfx/texture_binding.h"
#include "gfx/vertex_format.h"

uint8_t* SrcVerts = nullptr;
int32_t g_sizeSrcVerts = 0;
int32_t g_maxSrcVerts = 0;
int32_t g_CurrentVertexCount = 0;
int32_t g_LastPrimType = -1;
Texture* g_pLastTexture = nullptr;
int32_t g_LastVertexFormat = 0;
int32_t g_LastVertexSize = 0;
int32_t g_LastBatchStart = 0;
int32_t g_DefaultTextureStage = 0;
int32_t g_MaxVertCount = 0;
int32_t g_TrianglesDrawn = 0;
int32_t g_EnabledAttribCount = 0;
uint32_t g_DefaultArrayBuffer = 0;

namespace {

constexpr int kMaxBindings = 32;
constexpr int kJoinReserve = 3;                   // room kept for a strip's join vertices

// One attribute of the draw under way: where it reads in a vertex.
struct Binding {
    GLint location;
    GLint components;
    GLenum type;
    GLboolean normalised;
    int offset;
};
Binding s_bindings[kMaxBindings];
int s_stride = 0;
GLint s_enabled[kMaxBindings];                   // the enabled-attribute list, in enabling order

// The pointer each attribute location was last given for a draw from client memory.
// GL keeps an attribute's pointer past the draw and past the attribute's disabling,
// and the driver checks a pointer set again, unchanged, as it checks a new one: on
// every draw, for every attribute. A location whose pointer anything else may have
// set (a vertex buffer's draw, a new context, code outside the device) is forgotten.
struct SetPointer {
    const void* pointer;
    GLint components;
    GLenum type;
    GLboolean normalised;
    int stride;
    uint32_t buffer;                             // the array buffer bound when it was set
    bool known;
};
constexpr int kKnownLocations = 32;
SetPointer s_pointers[kKnownLocations];

// Sets location's pointer unless it holds that one already.
void AttribPointer(GLint location, GLint components, GLenum type, GLboolean normalised, int stride,
                   const void* pointer)
{
    SetPointer* known = location >= 0 && location < kKnownLocations ? &s_pointers[location] : nullptr;
    const SetPointer wanted{pointer, components, type, normalised, stride, g_DefaultArrayBuffer, true};
    if (known != nullptr && known->known && known->pointer == pointer && known->components == components &&
        known->type == type && known->normalised == normalised && known->stride == stride &&
        known->buffer == g_DefaultArrayBuffer)
        return;
    glVertexAttribPointer(GLuint(location), components, type, normalised, stride, pointer);
    if (known != nullptr) *known = wanted;
}

void ForgetPointer(GLint location)
{
    if (location >= 0 && location < kKnownLocations) s_pointers[location].known = false;
}

// The locations below 32 that the batch's draws left enabled, and those the draw being
// set up enables. A draw leaves its locations enabled, so that the next draw of the
// same layout enables and disables nothing: the driver then keeps its vertex set-up
// from draw to draw. Locations the next draw does not read are disabled before it, and
// every one when the pointers are forgotten (a new scene, a new context, code that
// draws with arrays of its own).
uint32_t s_leftEnabled = 0, s_enabling = 0;

// What the last draw's set-up left, for a draw of the same program and built-in layout
// (whose elements never change): the bindings, the locations enabled (all below 32, so
// none was disabled after the draw), and, while data is not null, the pointers into
// that array with that array buffer bound. The program is known by its link's number,
// not its address: a rebuilt or deleted program may sit where the old one was.
struct KeptSetUp {
    uint64_t generation;
    int format;
    int count;                                   // the bindings' count
    const void* data;                            // the array the pointers point into, or null
    uint32_t buffer;
    bool known;
};
KeptSetUp s_kept{};
bool s_bindingsKept = false;                     // the draw under way found its bindings kept
bool s_anyAbove31 = false;                       // the set-up enables a location past 31

void Bind(GLint location, GLint components, GLenum type, bool normalised, int offset)
{
    if (location < 0 || g_EnabledAttribCount >= kMaxBindings) return;
    s_bindings[g_EnabledAttribCount] = {location, components, type, GLboolean(normalised), offset};
    s_enabled[g_EnabledAttribCount++] = location;
    const uint32_t bit = location < 32 ? 1u << location : 0;
    s_enabling |= bit;
    if ((s_leftEnabled & bit) == 0) glEnableVertexAttribArray(GLuint(location));
}

void DisableLocations(uint32_t locations)
{
    for (; locations != 0; locations &= locations - 1)
        glDisableVertexAttribArray(GLuint(__builtin_ctz(locations)));
}

void BindElement(GLint location, const VertexFormat* f, size_t i)
{
    const NativeVertexElement& n = f->m_pNative[i];
    Bind(location, n.components, GLenum(n.glType), n.normalised != 0, f->m_Elements[i].offset);
}

GLenum GLMode(int prim)
{
    switch (prim) {
    case ePT_PointList: return GL_POINTS;
    case ePT_LineList: return GL_LINES;
    case ePT_LineStrip: return GL_LINE_STRIP;
    case ePT_TriangleStrip: return GL_TRIANGLE_STRIP;
    case ePT_TriangleFan: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

void CopyVertex(int to, int from)
{
    uint8_t* const out = SrcVerts + size_t(to) * size_t(g_LastVertexSize);
    const uint8_t* const in = SrcVerts + size_t(from) * size_t(g_LastVertexSize);
    // The built-in textured size, which every strip of the 2D drawing has, as a copy of
    // known size rather than a call.
    if (g_LastVertexSize == int32_t(sizeof(TexturedVertex))) {
        std::memcpy(out, in, sizeof(TexturedVertex));
        return;
    }
    std::memcpy(out, in, size_t(g_LastVertexSize));
}

void ReportGLError(const char* text)
{
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) dbg_csol->Output(text, error);
}

uint8_t* VertexAt(int index) { return SrcVerts + size_t(index) * size_t(g_LastVertexSize); }

}  // namespace

int VertexSizeOf(int format)
{
    if ((format & kVertexFormatIdBit) != 0) {
        const VertexFormat* f = GetVertexFormat(format);
        if (f != nullptr && f->m_ByteSize > 0) return int(f->m_ByteSize);
        dbg_csol->Output("Invalid vertex format: 0x%x\n", unsigned(format));
        return 1;
    }
    return format == 16 || format == 24 ? format : 36;
}

// ---------------------------------------------------------------- native formats

void CreateNativeVertexFormat(VertexFormat* f)
{
    if (f == nullptr) return;
    FreeVertexFormat(f);
    const size_t n = f->m_Elements.size();
    f->m_pNative = new NativeVertexElement[n > 0 ? n : 1];
    for (size_t i = 0; i < n; ++i) {
        const VertexElement& e = f->m_Elements[i];
        NativeVertexElement& out = f->m_pNative[i];
        out.glType = e.type == eVT_Colour || e.type == eVT_UByte4 ? GL_UNSIGNED_BYTE : GL_FLOAT;
        out.components = e.type >= 1 && e.type <= 3 ? e.type : 4;
        out.normalised = e.type == eVT_Colour ? 1 : 0;
        out.usageIndex = 0;
        for (size_t k = 0; k < i; ++k)
            if (f->m_Elements[k].usage == e.usage) ++out.usageIndex;
    }
}

void FreeVertexFormat(VertexFormat* f)
{
    if (f == nullptr) return;
    delete[] f->m_pNative;
    f->m_pNative = nullptr;
}

// ---------------------------------------------------------------- attributes

void BindAttributes(GLSLShader* s, int format);

void EnableVertexAttributes(GLSLShader* s, int format)
{
    s_bindingsKept = s_kept.known && s_kept.generation == s->m_Generation && s_kept.format == format;
    if (s_bindingsKept) {
        g_EnabledAttribCount = s_kept.count;
        return;
    }
    s_enabling = 0;
    BindAttributes(s, format);
    DisableLocations(s_leftEnabled & ~s_enabling);
    s_leftEnabled = s_enabling;
    s_anyAbove31 = false;
    for (int i = 0; i < g_EnabledAttribCount; ++i) s_anyAbove31 = s_anyAbove31 || s_enabled[i] >= 32;
    s_kept = {s->m_Generation, format, g_EnabledAttribCount, nullptr, 0,
              !s_anyAbove31 && s->m_Generation != 0 && (format & kVertexFormatIdBit) == 0};
}

void BindAttributes(GLSLShader* s, int format)
{
    g_EnabledAttribCount = 0;
    VertexFormat* f = (format & kVertexFormatIdBit) != 0 ? GetVertexFormat(format) : nullptr;
    if (f != nullptr) {
        if (f->m_pNative == nullptr) CreateNativeVertexFormat(f);
        s_stride = int(f->m_ByteSize);
        if (s->HasPreParsedAttribs()) {
            for (size_t a = 0; a < s->m_AttribLocations.size(); ++a) {
                if (s->m_AttribLocations[a] < 0) continue;
                for (size_t i = 0; i < f->m_Elements.size(); ++i) {
                    if (f->m_Elements[i].usage == s->m_AttribUsages[a] &&
                        f->m_pNative[i].usageIndex == s->m_AttribUsageIndices[a]) {
                        BindElement(s->m_AttribLocations[a], f, i);
                        break;
                    }
                }
            }
            return;
        }
        // The fixed locations take the first element of their usage.
        const struct { GLint location; int usage; } fixed[] = {
            {s->m_PositionLoc, eVU_Position}, {s->m_NormalLoc, eVU_Normal},
            {s->m_ColourLoc, eVU_Colour}, {s->m_TexCoordLoc, eVU_TexCoord}};
        for (const auto& slot : fixed) {
            if (slot.location < 0) continue;
            for (size_t i = 0; i < f->m_Elements.size(); ++i) {
                if (f->m_Elements[i].usage != slot.usage) continue;
                BindElement(slot.location, f, i);
                break;
            }
        }
        return;
    }
    if ((format & kVertexFormatIdBit) != 0) return;
    const bool normals = format != 16 && format != 24;
    const int colour = normals ? 24 : 12;
    s_stride = normals ? 36 : format;
    Bind(s->m_PositionLoc, 3, GL_FLOAT, false, 0);
    if (normals) Bind(s->m_NormalLoc, 3, GL_FLOAT, false, 12);
    Bind(s->m_ColourLoc, 4, GL_UNSIGNED_BYTE, true, colour);
    if (format != 16) Bind(s->m_TexCoordLoc, 2, GL_FLOAT, false, colour + 4);
}

void DisableVertexAttributes()
{
    // Only locations below 32 stay enabled past their draw.
    if (s_anyAbove31)
        for (int i = 0; i < g_EnabledAttribCount; ++i)
            if (s_enabled[i] >= 32) glDisableVertexAttribArray(GLuint(s_enabled[i]));
    g_EnabledAttribCount = 0;
}

// ---------------------------------------------------------------- draw calls

void _DrawArray(int prim, int count, int first, const void* data, int format)
{
    if (prim == ePT_PointList || prim == ePT_TriangleList || prim == ePT_TriangleStrip || prim == ePT_TriangleFan)
        g_TrianglesDrawn += count;
    if (g_UsingGL2 != 1) return;
    GLSLShader* shader = StartShaderBlock(format);
    if (shader == nullptr) return;
    RebindDirtyTextureStages(shader->SamplerCount());
    if (g_ActiveUserShaderM != -1) ResolveWhiteStandIns(shader->SamplerCount());
    const auto* base = static_cast<const uint8_t*>(data);
    const bool pointersKept = s_bindingsKept && data != nullptr && data == s_kept.data &&
                              s_kept.buffer == g_DefaultArrayBuffer;
    s_kept.data = data;
    s_kept.buffer = g_DefaultArrayBuffer;
    for (int i = pointersKept ? g_EnabledAttribCount : 0; i < g_EnabledAttribCount; ++i) {
        const Binding& b = s_bindings[i];
        if (data != nullptr) {
            AttribPointer(b.location, b.components, b.type, b.normalised, s_stride, base + b.offset);
            continue;
        }
        // A byte offset into the vertex buffer bound for this draw alone.
        glVertexAttribPointer(GLuint(b.location), b.components, b.type, b.normalised, s_stride, base + b.offset);
        ForgetPointer(b.location);
    }
    glDrawArrays(GLMode(prim), first, count);
    EndShaderBlock();
}

void ForgetVertexPointers()
{
    for (SetPointer& known : s_pointers) known.known = false;
    s_kept.known = false;
    s_kept.data = nullptr;
    DisableLocations(s_leftEnabled);
    s_leftEnabled = 0;
}

void JoinToPreviousStrip()
{
    const int b = g_LastBatchStart;
    CopyVertex(b, b - 1);
    if ((b & 1) == 0) {
        CopyVertex(b + 1, b + 2);
    } else {
        CopyVertex(b + 1, b + 3);
        CopyVertex(b + 2, b + 3);
    }
}

namespace Graphics {

void Flush()
{
    if (g_LastPrimType >= 0) {
        g_MaxVertCount = std::max(g_MaxVertCount, g_CurrentVertexCount);
        if (g_LastPrimType == ePT_TriangleStrip && g_LastBatchStart >= 1) JoinToPreviousStrip();
        // Without a context there is nothing to draw on; the batch still closes.
        if (g_GraphicsInitialised) {
            ReportGLError("OpenGL Error: Graphics::Flush(1): 0x%04X\n");
            if (g_DefaultTextureStage >= 0) SetTexture(g_DefaultTextureStage, g_pLastTexture);
            ReportGLError("OpenGL Error: Graphics::Flush(2): 0x%04X\n");
            if (g_CurrentVertexCount != 0) {
                _DrawArray(g_LastPrimType, g_CurrentVertexCount, 0, SrcVerts, g_LastVertexFormat);
                ReportGLError("OpenGL Error: Graphics::Flush(3): 0x%04X\n");
            }
        }
        g_LastPrimType = -1;
        g_CurrentVertexCount = 0;
        g_LastBatchStart = 0;
        ++g_numVertexBatches;
    }
    g_States.Flush();
    if (g_UsingGL2 == 1) Shader_Commit();
}

namespace {
// Every request but a joining triangle list or strip: apart, so that the joining ones
// save no registers on their way through.
[[gnu::noinline]] void* AllocVertsOpening(int prim, Texture* texture, int format, int count)
{
    int hint;
    const bool flush = prim != g_LastPrimType || texture != g_pLastTexture || format != g_LastVertexFormat ||
                       prim == ePT_LineStrip || prim == ePT_TriangleFan ||
                       g_CurrentVertexCount + count > g_maxSrcVerts - kJoinReserve || g_States.m_AnyDirty != 0 ||
                       g_ShaderDirtyM;
    if (flush) {
        const int before = g_CurrentVertexCount;
        Flush();
        g_LastPrimType = prim;
        g_pLastTexture = texture;
        g_LastVertexFormat = format;
        g_LastVertexSize = VertexSizeOf(format);
        g_maxSrcVerts = g_sizeSrcVerts / g_LastVertexSize;
        // The hint is meant to let the array grow after a batch ran full. Measured
        // against the whole array it never does for a batch stopped by the join
        // reserve alone, and batching would stall at a few dozen vertices for good:
        // the reserve counts here as it does in the test for running full.
        hint = before + count > g_maxSrcVerts - kJoinReserve ? before : 0;
        if (hint + count > GetMaxDynamicVertexCount()) hint = 0;
    } else {
        hint = g_CurrentVertexCount;
        if (prim == ePT_TriangleStrip && g_LastBatchStart >= 1) JoinToPreviousStrip();
    }
    if (prim == ePT_TriangleStrip && g_CurrentVertexCount >= 1) {
        const int c = g_CurrentVertexCount;
        const int join = (c & 1) == 0 ? 2 : 3;   // the new strip starts on an even index
        g_LastBatchStart = c;
        g_CurrentVertexCount += join;
        hint += join;
    }
    const int64_t needed = int64_t(hint + count + (hint > 0 ? kJoinReserve : 0)) * g_LastVertexSize;
    if (needed > g_sizeSrcVerts) {
        const uint32_t size = NextPowerOfTwo(uint32_t(needed));
        SrcVerts = static_cast<uint8_t*>(MemoryManager::ReAlloc(SrcVerts, size, __FILE__, __LINE__, false));
        g_sizeSrcVerts = int32_t(size);
        g_maxSrcVerts = g_sizeSrcVerts / g_LastVertexSize;
    }
    const int at = g_CurrentVertexCount;
    g_CurrentVertexCount += count;
    return VertexAt(at);
}
}  // namespace

void* AllocVerts(int prim, Texture* texture, int format, int count)
{
    // A triangle list that joins the open list of its texture and layout with room to
    // spare: everything below comes down to taking the vertices. Sprites and glyphs
    // ask for six at a time, hundreds of times a frame.
    if (prim == ePT_TriangleList && prim == g_LastPrimType && texture == g_pLastTexture &&
        format == g_LastVertexFormat && g_States.m_AnyDirty == 0 && !g_ShaderDirtyM &&
        g_CurrentVertexCount + count <= g_maxSrcVerts - kJoinReserve) [[likely]] {
        const int at = g_CurrentVertexCount;
        g_CurrentVertexCount += count;
        return VertexAt(at);
    }
    // A strip that joins the open strip of its texture and layout, with room for it,
    // its join and the next join's reserve: what the general way does for it, without
    // its tests for growing (and here, where the general way's saved registers are not
    // paid). The road paints its ground in such strips.
    if (prim == ePT_TriangleStrip && prim == g_LastPrimType && texture == g_pLastTexture &&
        format == g_LastVertexFormat && g_States.m_AnyDirty == 0 && !g_ShaderDirtyM && g_CurrentVertexCount >= 1 &&
        g_CurrentVertexCount + count + 2 * kJoinReserve <= g_maxSrcVerts) {
        if (g_LastBatchStart >= 1) JoinToPreviousStrip();
        const int c = g_CurrentVertexCount;
        g_LastBatchStart = c;
        const int at = c + ((c & 1) == 0 ? 2 : 3);   // the new strip starts on an even index
        g_CurrentVertexCount = at + count;
        return VertexAt(at);
    }
    return AllocVertsOpening(prim, texture, format, count);
}

void FreeVerts(int count)
{
    if (g_CurrentVertexCount - count < 0) {
        dbg_csol->Output("%s:%d: assertion failed: %s\n", "Files/Graphics_API/CommonOpenGL/VertexBuilderM", 1530,
                         "(g_CurrentVertexCount-_FreeCount)>=0");
        return;
    }
    g_CurrentVertexCount -= count;
}

void DrawArrayEx(int prim, int count, const void* data, int format)
{
    if (count == 0) return;
    _DrawArray(prim, count, 0, data, format);
}

void DrawArrayFromVB(int prim, int count, int offset, int format, Texture* texture, VertexBuffer* buffer)
{
    if (count < 1 || buffer == nullptr || buffer->m_pBuffer == nullptr) return;
    Flush();
    if (g_DefaultTextureStage >= 0) SetTexture(g_DefaultTextureStage, texture);
    glBindBuffer(GL_ARRAY_BUFFER, *buffer->m_pBuffer);
    const int size = VertexSizeOf(format);
    _DrawArray(prim, count, offset / size, nullptr, format);
    glBindBuffer(GL_ARRAY_BUFFER, g_DefaultArrayBuffer);
    ++g_numVertexBatches;
}

void ResetVBuffers()
{
    g_LastPrimType = -1;
    g_CurrentVertexCount = 0;
    g_LastBatchStart = 0;
    g_TrianglesDrawn = 0;
}

void DrawQuad(Texture* texture, float x1, float y1, float x2, float y2, float s1, float t1, float s2, float t2,
              uint32_t colour)
{
    struct V { float x, y, z; uint32_t colour; float u, v; };
    static_assert(sizeof(V) == 24);
    auto* v = static_cast<V*>(AllocVerts(ePT_TriangleList, texture, 24, 6));
    v[0] = {x1, y1, 0, colour, s1, t1};
    v[1] = {x2, y1, 0, colour, s2, t1};
    v[2] = {x2, y2, 0, colour, s2, t2};
    v[3] = {x2, y2, 0, colour, s2, t2};
    v[4] = {x1, y2, 0, colour, s1, t2};
    v[5] = {x1, y1, 0, colour, s1, t1};
}

void ManualClear(uint32_t colour, float depth01, int stencil, int flags)
{
    float saved[3][16];
    GetMatrix(eMatrix_World, saved[0]);
    GetMatrix(eMatrix_View, saved[1]);
    GetMatrix(eMatrix_Projection, saved[2]);
    g_States.SaveStates();
    Shader* active = g_ActiveUserShader;
    Shader_Set(nullptr);
    FlushShader();
    g_States.SetRenderState(eRS_AlphaBlendEnable, 0);
    g_States.SetRenderState(eRS_AlphaTestEnable, 0);
    g_States.SetRenderState(eRS_Lighting, 0);
    g_States.SetRenderState(eRS_CullMode, 0);
    g_States.SetRenderState(eRS_ColorWriteEnable, (flags & eClear_Colour) ? 15 : 0);
    if (flags & eClear_Depth) {
        g_States.SetRenderState(eRS_ZWriteEnable, 1);
        g_States.SetRenderState(eRS_ZEnable, 1);
        g_States.SetRenderState(eRS_ZFunc, 8);
    } else {
        g_States.SetRenderState(eRS_ZEnable, 0);
        g_States.SetRenderState(eRS_ZWriteEnable, 0);
    }
    if (flags & eClear_Stencil) {
        g_States.SetRenderState(eRS_StencilEnable, 1);
        g_States.SetRenderState(eRS_StencilFunc, 8);
        g_States.SetRenderState(eRS_StencilMask, 0xFFFFFFFFu);
        g_States.SetRenderState(eRS_StencilWriteMask, 0xFFFFFFFFu);
        g_States.SetRenderState(eRS_StencilPass, 3);
        g_States.SetRenderState(eRS_StencilRef, uint32_t(stencil));
    } else {
        g_States.SetRenderState(eRS_StencilEnable, 0);
    }
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    SetMatrices(kIdentity, kIdentity, kIdentity);
    struct V { float x, y, z; uint32_t colour; };
    static_assert(sizeof(V) == 16);
    const float z = 2.0f * depth01 - 1.0f;
    auto* v = static_cast<V*>(AllocVerts(ePT_TriangleStrip, nullptr, 16, 4));
    v[0] = {-1, -1, z, colour};
    v[1] = {-1, 1, z, colour};
    v[2] = {1, -1, z, colour};
    v[3] = {1, 1, z, colour};
    Flush();
    g_States.RestoreStates(false);
    SetMatrices(saved[0], saved[1], saved[2]);
    Shader_Set(active);
    FlushShader();
}

}  // namespace Graphics

// ---------------------------------------------------------------- GPU vertex buffers

VertexBuffer::~VertexBuffer()
{
    if (m_pBuffer == nullptr) return;
    if (*m_pBuffer != 0) glDeleteBuffers(1, m_pBuffer);
    delete m_pBuffer;
}

bool VertexBuffer::Init(int format, int count, uint32_t flags)
{
    m_Format = format;
    m_VertexSize = VertexSizeOf(format);
    m_VertexCount = count;
    m_Flags = flags;
    if (!g_SupportVBOs) return false;
    if (m_pBuffer == nullptr) m_pBuffer = new uint32_t(0);
    if (*m_pBuffer != 0) glDeleteBuffers(1, m_pBuffer);
    glGenBuffers(1, m_pBuffer);
    return true;
}

void VertexBuffer::UpdateFromBuffer(const void* data, int size)
{
    if (!IsValid()) return;
    glBindBuffer(GL_ARRAY_BUFFER, *m_pBuffer);
    const bool dynamic = (m_Flags & 2) != 0;
    const GLenum usage = !dynamic ? GL_STATIC_DRAW : g_UsingGL2 == 1 ? GL_STREAM_DRAW : GL_DYNAMIC_DRAW;
    glBufferData(GL_ARRAY_BUFFER, size, data, usage);
    glBindBuffer(GL_ARRAY_BUFFER, g_DefaultArrayBuffer);
}

bool VertexBuffer::IsValid() const { return g_SupportVBOs && m_pBuffer != nullptr && *m_pBuffer != 0; }
