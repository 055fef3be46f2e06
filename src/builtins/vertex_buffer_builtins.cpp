// The script vertex-buffer built-ins: life, writing (validating and fast variants),
// submits, freezing, queries, buffers made and updated from binary buffers and other
// vertex buffers, and the buffer area's rows that read vertex buffers.
#include "builtins/vertex_buffer_builtins.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "builtins/vertex_format_builtins.h"
#include "core/rvalue_convert.h"
#include "data/buffer_manager.h"
#include "gfx/vertex_buffers.h"
#include "gfx/vertex_format.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"

namespace {

using Args = RValue*;

// A buffer made by plain vertex_create_buffer starts with this many bytes. With a 20-byte vertex
// that holds 1638 whole vertices before it has to grow.
constexpr int kDefaultCapacity = 32768;
// Floor for a requested size, used by vertex_create_buffer_ext and NewFromBytes. A request for 0
// or a negative number of bytes still allocates 256.
constexpr int kSmallestCapacity = 256;

// Handles reach this file's script built-ins through here, for the buffer in argument 0 and for
// the source buffer in argument 2 of F_UpdateFromVertex. The index still has to go through
// GetBufferVertex, whose null answer means there is no such buffer.
int IndexArg(Args args, int i) { return QFGetRef(args, i, REF_VERTEX_BUFFER, 0, nullptr, true, false); }

// Failures pass index -1, so the script gets a vertex-buffer reference on the error paths too, not
// a plain number.
void SetVertexBufferHandle(RValue& result, int index)
{
    // The old content of the result is released before the assignment overwrites it.
    // CreateFromBuffer relies on this, as it sets the handle to -1 first and to the real index
    // later.
    FREE_RValue(&result);
    result = MakeRef(REF_VERTEX_BUFFER, index);
}

// Unfrozen buffers only; null after the report.
Buffer_Vertex* Writable(int index, const char* message)
{
    // A missing buffer and a frozen one give the same message, so callers that need to tell them
    // apart, such as F_UpdateFromBuffer, do their own checks.
    Buffer_Vertex* buffer = GetBufferVertex(index);
    if (buffer != nullptr && !buffer->m_Frozen) return buffer;
    // The message goes through "%s" so that a percent sign in it is not taken for a format
    // directive.
    QFError("%s", message);
    return nullptr;
}

}  // namespace

// Common entry of the validating writers. It returns the buffer only when a vertex element may be
// written, and otherwise reports the reason and returns null, so callers just leave. The expected
// count includes the buffer handle: vertex_position has 2 values and expects 3.
Buffer_Vertex* Init_Vertex_Write(RValue& result, int argc, RValue* args, int expected)
{
    // Set before the checks, so each early return leaves a real 0 as the result.
    SetResultReal(result, 0.0);
    // The count is checked before any argument is read, since the slots past argc hold nothing.
    if (argc != expected) {
        QFError("VERTEX BUILDER: Illegal argument count");
        return nullptr;
    }
    Buffer_Vertex* buffer = Writable(IndexArg(args, 0), "VERTEX BUILDER: Illegal vertex buffer specified.");
    if (buffer == nullptr) return nullptr;
    // m_pFormat is set by QFTWS_vertex_begin and cleared by QFTWS_vertex_end and AfterUpdate, so
    // null means that no build is open and there is no layout to place elements by.
    if (buffer->m_pFormat == nullptr) {
        QFError("VERTEX BUILDER: Must use vertex_begin() before writing to buffer");
        return nullptr;
    }
    // No written bits means a new vertex is starting. Room is made for the whole stride at once,
    // so StoreElement can copy each element of this vertex without a capacity check of its own.
    if (buffer->m_WrittenBits == 0) buffer->GrowFor(buffer->m_pFormat->m_ByteSize);
    return buffer;
}

namespace {

// Writes one element of the vertex under construction. m_Used is the start of that vertex and the
// element's offset is relative to it, so the elements land where the format puts them.
// Init_Vertex_Write must have run first, because it makes the room.
void StoreElement(Buffer_Vertex* buffer, const VertexElement* element, const void* bytes, size_t size)
{
    std::memcpy(buffer->m_pData + buffer->m_Used + uint32_t(element->offset), bytes, size);
    // Marked only after the bytes are in place. The written bits decide when Init_Vertex_Write
    // grows the buffer and whether QFTWS_vertex_end accepts the build.
    buffer->MarkWritten(element);
}

// N comes from the array itself, so the number of arguments read cannot differ from the room in
// the array. The caller has to make sure that first + N arguments exist.
template <size_t N>
void ReadArgFloats(Args args, int first, float (&out)[N])
{
    for (size_t i = 0; i < N; ++i) out[i] = QFGetFloat(args, first + int(i));
}

// Swaps the red and blue bytes and leaves alpha and green in place: 0x11223344 keeps 0x11003300,
// moves 0x22 to the bottom and 0x44 up to bits 16 to 23, giving 0x11443322. Applying it twice
// gives back the input.
uint32_t ArgbToEngine(uint32_t argb) { return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16; }
// Read as 64 bits and then cut to the low 32, because a colour with high alpha, such as 0xFF000000
// (4278190080), is above the largest int32.
uint32_t UInt32Arg(Args args, int i) { return uint32_t(QFGetInt64(args, i)); }

// ---------------------------------------------------------------- validating writers

template <int Usage, int Type, size_t N>
void ValidatingFloats(RValue& result, int argc, Args args, const char* name)
{
    // N values plus the handle make the expected argument count.
    Buffer_Vertex* buffer = Init_Vertex_Write(result, argc, args, int(N) + 1);
    if (buffer == nullptr) return;
    // With a usage, the element is looked up by usage and type, so a position cannot land in a
    // texture coordinate. Usage 0 is for the generic vertex_float calls, which go by type alone.
    const VertexElement* element = Usage != 0 ? buffer->FindNextUsage(Usage, Type, name) : buffer->FindNextType(Type);
    if (element == nullptr) return;
    // Floats are stored as they are, so sizeof values, 4 bytes times N, has to match the size of
    // the element type in the template arguments: eVT_Float3 goes with N = 3.
    float values[N];
    ReadArgFloats(args, 1, values);
    StoreElement(buffer, element, values, sizeof values);
}

void V_Position(RValue& r, CInstance*, CInstance*, int argc, Args a) { ValidatingFloats<eVU_Position, eVT_Float2, 2>(r, argc, a, "vertex_position"); }
void V_Position3D(RValue& r, CInstance*, CInstance*, int argc, Args a) { ValidatingFloats<eVU_Position, eVT_Float3, 3>(r, argc, a, "vertex_position_3d"); }
void V_TexCoord(RValue& r, CInstance*, CInstance*, int argc, Args a) { ValidatingFloats<eVU_TexCoord, eVT_Float2, 2>(r, argc, a, "vertex_texcoord"); }
void V_Normal(RValue& r, CInstance*, CInstance*, int argc, Args a) { ValidatingFloats<eVU_Normal, eVT_Float3, 3>(r, argc, a, "vertex_normal"); }
void V_Float1(RValue& r, CInstance*, CInstance*, int argc, Args a) { ValidatingFloats<0, eVT_Float1, 1>(r, argc, a, "vertex_float1"); }
void V_Float2(RValue& r, CInstance*, CInstance*, int argc, Args a) { ValidatingFloats<0, eVT_Float2, 2>(r, argc, a, "vertex_float2"); }
void V_Float3(RValue& r, CInstance*, CInstance*, int argc, Args a) { ValidatingFloats<0, eVT_Float3, 3>(r, argc, a, "vertex_float3"); }
void V_Float4(RValue& r, CInstance*, CInstance*, int argc, Args a) { ValidatingFloats<0, eVT_Float4, 4>(r, argc, a, "vertex_float4"); }

// Shared by vertex_colour and vertex_argb, which fill the same kind of element and differ in their
// arguments. The value function runs only after Init_Vertex_Write has confirmed the count, so it
// may read its arguments freely.
void ValidatingColour(RValue& result, int argc, Args args, int expected, const char* name, uint32_t (*value)(Args))
{
    Buffer_Vertex* buffer = Init_Vertex_Write(result, argc, args, expected);
    if (buffer == nullptr) return;
    const VertexElement* element = buffer->FindNextUsage(eVU_Colour, eVT_Colour, name);
    if (element == nullptr) return;
    const uint32_t colour = value(args);
    StoreElement(buffer, element, &colour, sizeof colour);
}

// ColourOf and ArgbOf serve the validating and the fast writers alike, so switching between the
// two sets does not change the stored colour.
uint32_t ColourOf(Args args) { return VertexColour(UInt32Arg(args, 1), QFGetReal(args, 2)); }
uint32_t ArgbOf(Args args) { return ArgbToEngine(UInt32Arg(args, 1)); }

void V_Colour(RValue& r, CInstance*, CInstance*, int argc, Args a) { ValidatingColour(r, argc, a, 3, "vertex_colour", ColourOf); }
void V_Argb(RValue& r, CInstance*, CInstance*, int argc, Args a) { ValidatingColour(r, argc, a, 2, "vertex_argb", ArgbOf); }

void V_UByte4(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Buffer_Vertex* buffer = Init_Vertex_Write(result, argc, args, 5);
    if (buffer == nullptr) return;
    const VertexElement* element = buffer->FindNextType(eVT_UByte4);
    if (element == nullptr) return;
    uint8_t bytes[4];
    // The conversion to uint8_t keeps the low 8 bits and does not clamp: 300 is stored as 44 and
    // -1 as 255.
    for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(QFGetInt32(args, 1 + i));
    StoreElement(buffer, element, bytes, sizeof bytes);
}

// ---------------------------------------------------------------- fast writers

// The buffer being written, or null: the fast writers check nothing else. A buffer that
// was never begun has no format to take the stride from, and a write into a frozen one
// would count vertices its GPU copy does not hold, which a submit then draws past; so
// both are skipped, as are calls with too few arguments, whose values are not there.
Buffer_Vertex* Fast(Args args)
{
    Buffer_Vertex* buffer = GetBufferVertex(IndexArg(args, 0));
    return buffer != nullptr && !buffer->m_Frozen && buffer->m_pFormat != nullptr ? buffer : nullptr;
}

// Appends N floats with no look at what the format expects next, so the script itself must write
// the elements in the format's order. That is also why vertex_position and vertex_texcoord can
// share the two-float version.
template <size_t N>
void FastFloats(RValue& result, int argc, Args args)
{
    SetResultReal(result, 0.0);
    Buffer_Vertex* buffer = Fast(args);
    if (buffer == nullptr || argc < int(N) + 1) return;
    float values[N];
    ReadArgFloats(args, 1, values);
    buffer->WriteFast(values, sizeof values);
}

void F_Float1(RValue& r, CInstance*, CInstance*, int argc, Args a) { FastFloats<1>(r, argc, a); }
void F_Float2(RValue& r, CInstance*, CInstance*, int argc, Args a) { FastFloats<2>(r, argc, a); }
void F_Float3(RValue& r, CInstance*, CInstance*, int argc, Args a) { FastFloats<3>(r, argc, a); }
void F_Float4(RValue& r, CInstance*, CInstance*, int argc, Args a) { FastFloats<4>(r, argc, a); }

// Fast writer for elements that fit one 32-bit word. The needed count includes the handle, and
// value is not called when arguments are missing.
void FastWord(RValue& result, int argc, Args args, int needed, uint32_t (*value)(Args))
{
    SetResultReal(result, 0.0);
    Buffer_Vertex* buffer = Fast(args);
    if (buffer == nullptr || argc < needed) return;
    const uint32_t word = value(args);
    buffer->WriteFast(&word, sizeof word);
}

// Packs the first value into the lowest byte: 1, 2, 3, 4 becomes 0x04030201. On a little-endian
// machine this lies in memory as 01 02 03 04, the same bytes V_UByte4 stores. The step through
// uint8_t stops a negative value from spreading its sign bits over the other bytes.
uint32_t UByte4Of(Args args)
{
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) word |= uint32_t(uint8_t(QFGetInt32(args, 1 + i))) << (8 * i);
    return word;
}

void F_Colour(RValue& r, CInstance*, CInstance*, int argc, Args a) { FastWord(r, argc, a, 3, ColourOf); }
void F_Argb(RValue& r, CInstance*, CInstance*, int argc, Args a) { FastWord(r, argc, a, 2, ArgbOf); }
void F_UByte4(RValue& r, CInstance*, CInstance*, int argc, Args a) { FastWord(r, argc, a, 5, UByte4Of); }

// ---------------------------------------------------------------- submits and freezing

bool PrimitiveOk(const Buffer_Vertex* buffer, int primitive)
{
    return primitive >= 1 && primitive <= (buffer->m_Frozen ? 5 : 6);
}

// The validating submits' checks, with the built-in's own prefix.
bool SubmitChecks(int argc, Args args, int expected, const char* prefix)
{
    const std::string p = prefix;
    if (argc != expected) {
        QFError("%s", (p + ": Illegal argument count").c_str());
        return false;
    }
    const Buffer_Vertex* buffer = GetBufferVertex(IndexArg(args, 0));
    if (buffer == nullptr) {
        QFError("%s", (p + ": Illegal vertex buffer specified.").c_str());
        return false;
    }
    // m_Format is filled when a build ends or when bytes are brought in from another buffer. Until
    // then it is -1 and the data has no known layout to draw with.
    if (buffer->m_Format == -1) {
        QFError("%s", (p + ": Must finish with vertex_end() before submitting.").c_str());
        return false;
    }
    if (!PrimitiveOk(buffer, QFGetInt32(args, 1))) {
        QFError("%s", (p + ": Primitive type error.").c_str());
        return false;
    }
    return true;
}

void V_Submit(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetResultReal(result, -1.0);
    if (!SubmitChecks(argc, args, 3, "vertex_submit")) return;
    // The fixed 0 and -1 take the places that vertex_submit_ext fills from its fourth and fifth
    // arguments.
    QFTWS_Vertex_Submit(IndexArg(args, 0), QFGetInt32(args, 1), QFGetPtrOrInt(args, 2), 0, -1);
}

void F_Submit(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetResultReal(result, -1.0);
    if (argc < 3) return;   // the arguments past argc are not there to read
    QFTWS_Vertex_Submit(IndexArg(args, 0), QFGetInt32(args, 1), QFGetPtrOrInt(args, 2), 0, -1);
}

// One body for both variants of vertex_submit_ext. The validate flag chooses between the full
// checks and a bare argument count, but the test for a negative offset applies to both.
void SubmitExt(RValue& result, int argc, Args args, bool validate)
{
    SetResultReal(result, -1.0);
    if (validate ? !SubmitChecks(argc, args, 5, "vertex_submit_ext") : argc < 5) return;
    const int offset = QFGetInt32(args, 3);
    if (offset < 0) {
        QFError("vertex_submit_ext: offset cannot be a negative number!");
        return;
    }
    QFTWS_Vertex_Submit(IndexArg(args, 0), QFGetInt32(args, 1), QFGetPtrOrInt(args, 2), offset, QFGetInt64(args, 4));
}

void V_SubmitExt(RValue& r, CInstance*, CInstance*, int argc, Args a) { SubmitExt(r, argc, a, true); }
void F_SubmitExt(RValue& r, CInstance*, CInstance*, int argc, Args a) { SubmitExt(r, argc, a, false); }

// Returns 0 on success and -1 otherwise. Unlike F_Freeze it refuses a buffer that is already
// frozen or still being built.
void V_Freeze(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetResultReal(result, -1.0);
    if (argc != 1) {
        QFError("vertex_freeze: Illegal argument count");
        return;
    }
    Buffer_Vertex* buffer = Writable(IndexArg(args, 0), "vertex_freeze: Illegal vertex buffer specified.");
    if (buffer == nullptr) return;
    // m_ActiveFormat is other than -1 between vertex_begin and vertex_end, when the last vertex
    // may be incomplete and m_Format is not yet updated.
    if (buffer->m_ActiveFormat != -1) {
        QFError("vertex_freeze: must end the vertex builder first");
        return;
    }
    // SetResultReal has already made the result a real, so changing the value alone is enough.
    if (_FreezeBuffer(buffer)) result.val = 0.0;
}

void F_Freeze(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetResultReal(result, -1.0);
    // No checks: a frozen buffer freezes again from the bytes it keeps. Only a call
    // short of its argument or a missing buffer is skipped, having nothing to freeze.
    Buffer_Vertex* buffer = argc >= 1 ? GetBufferVertex(IndexArg(args, 0)) : nullptr;
    if (buffer != nullptr && _FreezeBuffer(buffer)) result.val = 0.0;
}

// ---------------------------------------------------------------- life and queries

void F_CreateBuffer(RValue& result, CInstance*, CInstance*, int argc, Args)
{
    if (argc != 0) {
        QFError("vertex_create_buffer: Illegal argument count");
        SetVertexBufferHandle(result, -1);
        return;
    }
    SetVertexBufferHandle(result, AllocBufferVertex(kDefaultCapacity));
}

void F_CreateBufferExt(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetVertexBufferHandle(result, AllocBufferVertex(std::max(QFGetInt32(args, 0), kSmallestCapacity)));
}

// The result is -1 on success as well as on failure, so only the error report shows that the
// handle was not valid.
void F_DeleteBuffer(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetResultReal(result, -1.0);
    if (argc != 1) {
        QFError("vertex_delete_buffer: Illegal argument count");
        return;
    }
    if (!FreeBufferVertex(IndexArg(args, 0))) QFError("vertex_delete_buffer: Invalid vertex buffer specified");
}

// The work is done in the QFTWS_ functions, so scripts and compiled code share the same checks and
// resets for begin and end.
void F_Begin(RValue&, CInstance*, CInstance*, int, Args args) { QFTWS_vertex_begin(IndexArg(args, 0), VertexFormatArg(args, 1)); }
void F_End(RValue&, CInstance*, CInstance*, int, Args args) { QFTWS_vertex_end(IndexArg(args, 0)); }

void F_GetNumber(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    SetResultReal(result, 0.0);
    if (argc != 1) {
        QFError("vertex_get_number: Illegal argument count");
        return;
    }
    const Buffer_Vertex* buffer = GetBufferVertex(IndexArg(args, 0));
    if (buffer == nullptr) {
        QFError("vertex_get_number: specified vertex buffer doesn't exists");
        return;
    }
    result.val = double(buffer->m_VertexCount);
}

void F_GetBufferSize(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetResultReal(result, -1.0);
    const Buffer_Vertex* buffer = GetBufferVertex(IndexArg(args, 0));
    if (buffer == nullptr) {
        QFError("Vertex Buffer index is out of range");
        return;
    }
    // This is the size of the allocated block, not m_Used, the bytes filled so far.
    result.val = double(buffer->m_Capacity);
}

void F_BufferExists(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetBoolResult(result, GetBufferVertex(IndexArg(args, 0)) != nullptr);
}

// ---------------------------------------------------------------- from and into binary buffers

// After bytes were copied in up to `end`: the buffer holds data of its format again.
void AfterUpdate(Buffer_Vertex* buffer, uint32_t end, const VertexFormat* format)
{
    buffer->m_ActiveFormat = -1;
    // The maximum keeps data beyond the copied range. With a stride of 20 and 60 bytes used, an
    // update ending at byte 40 leaves 60 bytes and 3 vertices.
    buffer->m_Used = std::max(buffer->m_Used, end);
    buffer->m_WrittenBits = 0;
    // Only whole vertices count: an end at byte 90 with a stride of 20 gives 4 vertices, although
    // m_Used becomes 90.
    buffer->m_VertexCount = std::max(buffer->m_VertexCount, end / format->m_ByteSize);
    buffer->m_ElementIndex = 0;
    buffer->m_ElementCount = uint32_t(format->NumElements());
    // Without m_pFormat the script writers refuse the buffer until the next vertex_begin.
    buffer->m_pFormat = nullptr;
}

// Callers must have checked that at + count fits in 32 bits and that the source bytes do not lie
// in this buffer's own block, which Realloc may replace before the copy.
void CopyIn(Buffer_Vertex* buffer, uint32_t at, const uint8_t* bytes, uint32_t count, const VertexFormat* format)
{
    const uint32_t end = at + count;
    if (buffer->m_Capacity < end) buffer->Realloc(end);
    // m_pData is read after the possible Realloc, so the copy goes to the current block.
    std::memcpy(buffer->m_pData + at, bytes, count);
    AfterUpdate(buffer, end, format);
}

// A byte offset falls on a 4-byte word of one of the vertex's elements.
bool OnElementWord(const VertexFormat* format, uint32_t offset)
{
    const uint32_t p = offset % format->m_ByteSize;
    for (const VertexElement& e : format->m_Elements) {
        const uint32_t start = uint32_t(e.offset), size = uint32_t(VertexFormat::GetTypeSize(e.type));
        if (p >= start && p < start + size && (p - start) % 4 == 0) return true;
    }
    return false;
}

// Makes a vertex buffer from a binary buffer's bytes and returns its index, or -1 after a report.
// The new buffer has its format set at once, so it can be submitted without vertex_begin and
// vertex_end.
int NewFromBytes(const IBuffer* source, const VertexFormat* format, int offset, int vertices, const char* prefix)
{
    const std::string p = prefix;
    const uint32_t stride = format->m_ByteSize;
    // Offset 0 with a negative count means all used bytes, including a last partial vertex. With
    // 50 bytes and a stride of 12, m_Used becomes 50 and the vertex count 4. From offset 10 the
    // same count of -1 gives 40 / 12 = 3 vertices and 36 bytes.
    const bool whole = offset == 0 && vertices < 0;
    // A negative count from a non-zero offset would size the buffer negative; it takes
    // the whole vertices the copy then brings: the rest after the offset, or the whole
    // used size round a wrap buffer.
    if (!whole && vertices < 0) {
        const int used = std::max(source->m_UsedSize, 0);
        const int rest = source->m_Type == eBuffer_Format_Wrap ? used : used - std::clamp(offset, 0, used);
        vertices = rest / int(stride);
    }
    // A count whose bytes an int cannot hold makes no buffer: the product would wrap to
    // a smaller size than the vertices asked for.
    const uint64_t wanted = whole ? uint64_t(std::max(source->m_UsedSize, 0)) : uint64_t(vertices) * stride;
    const uint32_t bytes = uint32_t(wanted);
    const int index = wanted > uint64_t(INT32_MAX) ? -1 : AllocBufferVertex(std::max(int(bytes), kSmallestCapacity));
    Buffer_Vertex* buffer = index < 0 ? nullptr : GetBufferVertex(index);
    if (buffer == nullptr) {
        QFError("%s", (p + ": could not create vertex buffer").c_str());
        return -1;
    }
    // Asks for the exact byte count, which can be below the 256 passed to AllocBufferVertex for a
    // small source.
    buffer->Realloc(bytes);
    // A count of 0 skips the copy and still returns a buffer, with no vertices in it.
    if (bytes > 0)
        CopyMemoryToMemory(buffer->m_pData, int(bytes), source->m_pData, source->m_UsedSize, whole ? 0 : offset,
                           int(bytes), 0, false, source->m_Type == eBuffer_Format_Wrap);
    buffer->m_Format = format->m_ID;
    buffer->m_Used = bytes;
    buffer->m_VertexCount = bytes / stride;
    return index;
}

// The expected argument count also selects the variant: with 4 the offset and vertex count come
// from the script, with 2 they are 0 and -1, which NewFromBytes takes as the whole buffer.
void CreateFromBuffer(RValue& result, int argc, Args args, int expected, const char* prefix)
{
    const std::string p = prefix;
    // Set first, so that each error below leaves the handle at -1.
    SetVertexBufferHandle(result, -1);
    if (argc != expected) {
        QFError("%s", (p + ": Illegal argument count").c_str());
        return;
    }
    const IBuffer* source = GetIBuffer(QFGetRef(args, 0, REF_BUFFER, 0, nullptr, true, false));
    if (source == nullptr) {
        QFError("%s", (p + ": specified buffer doesn't exists").c_str());
        return;
    }
    const VertexFormat* format = GetVertexFormat(VertexFormatArg(args, 1));
    // A format with no bytes is refused along with a missing one, because NewFromBytes divides by
    // the stride.
    if (format == nullptr || format->m_ByteSize == 0) {
        QFError("%s", (p + ": specified vertex format doesn't exist").c_str());
        return;
    }
    const int offset = expected == 4 ? QFGetInt32(args, 2) : 0;
    const int count = expected == 4 ? QFGetInt32(args, 3) : -1;
    SetVertexBufferHandle(result, NewFromBytes(source, format, offset, count, prefix));
}

void F_CreateFromBuffer(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    CreateFromBuffer(r, argc, a, 2, "vertex_create_buffer_from_buffer");
}

void F_CreateFromBufferExt(RValue& r, CInstance*, CInstance*, int argc, Args a)
{
    CreateFromBuffer(r, argc, a, 4, "vertex_create_buffer_from_buffer_ext");
}

bool Fail(const char* message)
{
    QFError("%s", message);
    return false;
}

// Copies bytes over part of a vertex buffer, growing it if needed. The destination offset is in
// bytes, unlike F_UpdateFromVertex, which counts in vertices, so both ends of the range are tested
// against the element layout.
void F_UpdateFromBuffer(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    FREE_RValue(&result);
    SetUndefined(&result);
    if (argc < 3 || argc > 5) {
        Fail("vertex_update_buffer_from_buffer: Illegal argument count");
        return;
    }
    Buffer_Vertex* buffer = GetBufferVertex(IndexArg(args, 0));
    if (buffer == nullptr) {
        Fail("vertex_update_buffer_from_buffer: Vertex Buffer index is out of range");
        return;
    }
    const int destination = QFGetInt32(args, 1);
    if (destination < 0) {
        Fail("vertex_update_buffer_from_buffer: destination offset must be a positive number");
        return;
    }
    const IBuffer* source = GetIBuffer(QFGetRef(args, 2, REF_BUFFER, 0, nullptr, true, false));
    if (source == nullptr) {
        Fail("vertex_update_buffer_from_buffer: specified buffer doesn't exists");
        return;
    }
    const int sourceOffset = argc >= 4 ? QFGetInt32(args, 3) : 0;
    if (sourceOffset < 0) {
        Fail("vertex_update_buffer_from_buffer: source offset must be a positive number");
        return;
    }
    if (buffer->m_Frozen) {
        Fail("vertex_update_buffer_from_buffer: cannot update a frozen vertex buffer");
        return;
    }
    const VertexFormat* format = GetVertexFormat(buffer->m_Format);
    if (format == nullptr || format->m_ByteSize == 0) {
        Fail("vertex_update_buffer_from_buffer: unknown vertex buffer format");
        return;
    }
    int size = argc >= 5 ? QFGetInt32(args, 4) : -1;
    if (size < 0) size = source->m_UsedSize;
    // A negative or oversized request is cut to what follows the source offset: with 100 bytes
    // used and an offset of 80, a size of -1 gives min(100, 20) = 20.
    const int bytes = std::min(size, source->m_UsedSize - sourceOffset);
    // An offset at or past the end of the source copies nothing and reports nothing. This comes
    // before the alignment tests, so an empty update does not fail on its destination.
    if (bytes <= 0) return;
    // Both parts are non-negative ints, so their unsigned sum cannot wrap.
    const uint32_t end = uint32_t(destination) + uint32_t(bytes);
    if (!OnElementWord(format, uint32_t(destination))) {
        Fail("vertex_update_buffer_from_buffer: destination offset must be aligned to a vertex element");
        return;
    }
    // The end is tested like a start: a range that stops at a vertex boundary has remainder 0 and
    // passes when an element begins there.
    if (!OnElementWord(format, end)) {
        Fail("vertex_update_buffer_from_buffer: destination size must be aligned to a vertex element");
        return;
    }
    CopyIn(buffer, uint32_t(destination), source->m_pData + sourceOffset, uint32_t(bytes), format);
}

// Copies whole vertices between two vertex buffers of equal format. All refusals come before the
// first change to the destination.
void F_UpdateFromVertex(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    FREE_RValue(&result);
    SetUndefined(&result);
    if (argc < 3 || argc > 5) {
        Fail("vertex_update_buffer_from_vertex: Illegal argument count");
        return;
    }
    const int destinationIndex = IndexArg(args, 0);
    Buffer_Vertex* destination = GetBufferVertex(destinationIndex);
    if (destination == nullptr) {
        Fail("vertex_update_buffer_from_vertex: destination vertex buffer index is out of range");
        return;
    }
    const int destinationVertex = QFGetInt32(args, 1);
    if (destinationVertex < 0) {
        Fail("vertex_update_buffer_from_vertex: destination vertex cannot be negative");
        return;
    }
    const int sourceIndex = IndexArg(args, 2);
    const Buffer_Vertex* source = GetBufferVertex(sourceIndex);
    if (source == nullptr) {
        Fail("vertex_update_buffer_from_vertex: source vertex buffer index is out of range");
        return;
    }
    // Within one buffer, growing the block in CopyIn could leave the source pointer dangling, and
    // memcpy does not allow overlapping ranges.
    if (sourceIndex == destinationIndex) {
        Fail("vertex_update_buffer_from_vertex: source and destination cannot be the same vertex buffer");
        return;
    }
    if (destination->m_Frozen) {
        Fail("vertex_update_buffer_from_vertex: destination vertex buffer cannot be frozen");
        return;
    }
    if (source->m_Frozen) {
        Fail("vertex_update_buffer_from_vertex: source vertex buffer cannot be frozen");
        return;
    }
    const VertexFormat* format = GetVertexFormat(source->m_Format);
    if (format == nullptr || format->m_ByteSize == 0) {
        Fail("vertex_update_buffer_from_vertex: unknown source vertex buffer format");
        return;
    }
    // A destination without a format takes the source's, but only once no error can
    // follow: a refused update leaves the buffer as it was.
    const bool adopt = destination->m_Format == -1;
    if (!adopt && !format->Equals(GetVertexFormat(destination->m_Format))) {
        Fail("vertex_update_buffer_from_vertex: source and destination vertex buffers must use the same vertex format");
        return;
    }
    const int sourceVertex = argc >= 4 ? QFGetInt32(args, 3) : 0;
    if (sourceVertex < 0) {
        Fail("vertex_update_buffer_from_vertex: source vertex cannot be negative");
        return;
    }
    // This goes negative when the start lies past the last vertex, and the test for count <= 0
    // below then ends the call without an error.
    const int available = int(source->m_VertexCount) - sourceVertex;
    // With 10 source vertices and a start of 4, 6 are available: a request for 8 gives 6, and so
    // does a missing or negative count.
    const int count = argc >= 5 && QFGetInt32(args, 4) >= 0 ? std::min(QFGetInt32(args, 4), available) : available;
    if (count <= 0) {
        // An empty copy is not an error, so a destination without a format still takes the
        // source's.
        if (adopt) destination->m_Format = source->m_Format;
        return;
    }
    const uint32_t stride = format->m_ByteSize;
    // A destination whose end an int cannot hold is refused: in 32 bits the end wrapped
    // round, and the copy landed on the buffer's first vertices or far past its block.
    const uint64_t end = uint64_t(destinationVertex) * stride + uint64_t(count) * stride;
    if (end > uint64_t(INT32_MAX)) {
        Fail("vertex_update_buffer_from_vertex: destination vertex is too large");
        return;
    }
    if (adopt) destination->m_Format = source->m_Format;
    // The range test on end means that neither 32-bit product here can wrap, as both are at most
    // end.
    CopyIn(destination, uint32_t(destinationVertex) * stride, source->m_pData + size_t(sourceVertex) * stride,
           uint32_t(count) * stride, format);
}

// One script function with its two implementations. InitBufferVertexFunctions registers the
// validating one, and Setup_VertexBufferFunctions can swap it.
struct Row {
    const char* name;
    TRoutine validating;
    TRoutine fast;                                // null: one routine for both
    // The argument count given to Function_Add, with the buffer handle included. The two update
    // functions pass -1, as they take 3 to 5 arguments and check the number themselves.
    int argnumb;
};

// The fast column goes by data shape, not meaning: position, texcoord and float2 all use F_Float2.
// Both spellings of colour need their own row, because replacement works by name.
const Row kVertexBufferRows[] = {
    {"vertex_create_buffer", F_CreateBuffer, nullptr, 0},
    {"vertex_create_buffer_ext", F_CreateBufferExt, nullptr, 1},
    {"vertex_delete_buffer", F_DeleteBuffer, nullptr, 1},
    {"vertex_begin", F_Begin, nullptr, 2},
    {"vertex_end", F_End, nullptr, 1},
    {"vertex_position", V_Position, F_Float2, 3},
    {"vertex_position_3d", V_Position3D, F_Float3, 4},
    {"vertex_colour", V_Colour, F_Colour, 3},
    {"vertex_color", V_Colour, F_Colour, 3},
    {"vertex_argb", V_Argb, F_Argb, 2},
    {"vertex_texcoord", V_TexCoord, F_Float2, 3},
    {"vertex_normal", V_Normal, F_Float3, 4},
    {"vertex_float1", V_Float1, F_Float1, 2},
    {"vertex_float2", V_Float2, F_Float2, 3},
    {"vertex_float3", V_Float3, F_Float3, 4},
    {"vertex_float4", V_Float4, F_Float4, 5},
    {"vertex_ubyte4", V_UByte4, F_UByte4, 5},
    {"vertex_submit", V_Submit, F_Submit, 3},
    {"vertex_submit_ext", V_SubmitExt, F_SubmitExt, 5},
    {"vertex_freeze", V_Freeze, F_Freeze, 1},
    {"vertex_get_number", F_GetNumber, nullptr, 1},
    {"vertex_get_buffer_size", F_GetBufferSize, nullptr, 1},
    {"vertex_create_buffer_from_buffer", F_CreateFromBuffer, nullptr, 2},
    {"vertex_create_buffer_from_buffer_ext", F_CreateFromBufferExt, nullptr, 4},
    {"vertex_update_buffer_from_buffer", F_UpdateFromBuffer, nullptr, -1},
    {"vertex_update_buffer_from_vertex", F_UpdateFromVertex, nullptr, -1},
    {"vertex_buffer_exists", F_BufferExists, nullptr, 1},
};

// ---------------------------------------------------------------- the buffer area's rows

// The vertex buffer to read into a binary buffer, with the checks the three rows share.
const Buffer_Vertex* Readable(Args args, const std::string& prefix, const char* missing, const char* frozen,
                              const char* empty)
{
    const Buffer_Vertex* buffer = GetBufferVertex(IndexArg(args, 0));
    if (buffer == nullptr) {
        QFError("%s", (prefix + missing).c_str());
        return nullptr;
    }
    if (buffer->m_Frozen) {
        QFError("%s", (prefix + frozen).c_str());
        return nullptr;
    }
    // The test for zero vertices also protects CreateBinary, which may divide by m_VertexCount.
    if (buffer->m_VertexCount == 0 || buffer->m_Format == -1) {
        QFError("%s", (prefix + empty).c_str());
        return nullptr;
    }
    return buffer;
}

// First vertex and count, checked and cut to what the buffer holds; false after the report.
bool CheckedRange(const Buffer_Vertex* buffer, int first, int& count, const std::string& prefix)
{
    if (count <= 0) {
        QFError("%s", (prefix + "Specified number of verts invalid.").c_str());
        return false;
    }
    if (first < 0 || first >= int(buffer->m_VertexCount)) {
        QFError("%s", (prefix + "Specified start vertex out of range.").c_str());
        return false;
    }
    // F_BUFFER_Copy_From_Vertex_Buffer uses the format without a null test of its own and depends
    // on this one.
    if (GetVertexFormat(buffer->m_Format) == nullptr) {
        QFError("%s", (prefix + "vertex format is invalid.").c_str());
        return false;
    }
    count = std::min(count, int(buffer->m_VertexCount) - first);
    return true;
}

void CreateBinary(RValue& result, Args args, bool ext)
{
    result = BufferHandle(-1);
    const std::string prefix = ext ? "buffer_create_from_vertex_buffer_ext: " : "buffer_create_from_vertex_buffer: ";
    const Buffer_Vertex* buffer = Readable(args, prefix, "Specified vertex buffer doesn't exist.",
                                           "Can't create buffer from frozen vertex buffer.",
                                           "Can't create buffer from empty vertex buffer.");
    if (buffer == nullptr) return;
    const int format = QFGetInt32(args, 1), alignment = QFGetInt32(args, 2);
    if (alignment < 1 || alignment > 1024) {
        QFError("%s", (prefix + "Illegal alignment size").c_str());
        return;
    }
    int first = 0, count = int(buffer->m_VertexCount);
    if (ext) {
        first = QFGetInt32(args, 3);
        count = QFGetInt32(args, 4);
        if (!CheckedRange(buffer, first, count, prefix)) return;
    }
    // If the format can no longer be found, the stride is worked out from the data: 120 bytes for
    // 6 vertices gives 20. Only the plain variant can get that far, since CheckedRange refuses a
    // missing format for the ext one.
    const uint32_t stride = GetVertexFormat(buffer->m_Format) != nullptr ? GetVertexFormat(buffer->m_Format)->m_ByteSize
                                                                         : buffer->m_Used / buffer->m_VertexCount;
    const int bytes = count * int(stride);
    // Here format is the kind of binary buffer, not a vertex format. A value outside 0 to 4
    // becomes index -1, which ends in the same error as a failed creation.
    const int index = format >= 0 && format <= 4 ? CreateBuffer(bytes, eBuffer_Format(format), alignment) : -1;
    IBuffer* binary = GetIBuffer(index);
    if (binary == nullptr) {
        QFError("buffer_create_from_vertex_buffer: Error occurred created buffer");
        return;
    }
    CopyMemoryToBuffer(binary, buffer->m_pData, int(buffer->m_Used), first * int(stride), bytes, 0, false, false, false);
    // The used size is set to exactly the copied bytes and the position to the start, so a script
    // can read the vertices straight away.
    binary->m_UsedSize = bytes;
    binary->m_Tell = 0;
    result = BufferHandle(index);
}

}  // namespace

void F_BUFFER_Create_From_Vertex_Buffer(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateBinary(result, args, false);
}

void F_BUFFER_Create_From_Vertex_Buffer_Ext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CreateBinary(result, args, true);
}

void F_BUFFER_Copy_From_Vertex_Buffer(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const std::string prefix = "buffer_copy_from_vertex_buffer: ";
    const Buffer_Vertex* buffer = Readable(args, prefix, "Illegal Vertex Buffer Index",
                                           "Can't copy from frozen vertex buffer.", "Can't copy from empty vertex buffer.");
    if (buffer == nullptr) return;
    const int first = QFGetInt32(args, 1);
    int count = QFGetInt32(args, 2);
    if (!CheckedRange(buffer, first, count, prefix)) return;
    IBuffer* destination = GetIBuffer(QFGetRef(args, 3, REF_BUFFER, 0, nullptr, true, false));
    if (destination == nullptr) {
        QFError("%s", (prefix + "Illegal Destination Buffer Index").c_str());
        return;
    }
    const int stride = int(GetVertexFormat(buffer->m_Format)->m_ByteSize);
    // A destination of size 0 is allowed to grow whatever its type, as nothing could be copied
    // into it otherwise.
    const bool grow = destination->m_Type == eBuffer_Format_Grow || destination->m_Size == 0;
    CopyMemoryToBuffer(destination, buffer->m_pData, int(buffer->m_Used), first * stride, count * stride,
                       QFGetInt32(args, 4), grow, destination->m_Type == eBuffer_Format_Wrap, false);
}

// ---------------------------------------------------------------- compiled code's direct entries

void QFTWS_vertex_begin(int buffer, int format)
{
    Buffer_Vertex* vb = Writable(buffer, "Illegal vertex buffer specified");
    if (vb == nullptr) return;
    VertexFormat* f = GetVertexFormat(format);
    if (f == nullptr) {
        QFError("Illegal vertex format specified");
        return;
    }
    vb->m_ActiveFormat = f->m_ID;
    vb->m_Used = 0;
    vb->m_WrittenBits = 0;
    vb->m_VertexCount = 0;
    vb->m_ElementIndex = 0;
    vb->m_ElementCount = uint32_t(f->NumElements());
    vb->m_pFormat = f;
}

void QFTWS_vertex_end(int buffer)
{
    Buffer_Vertex* vb = Writable(buffer, "Illegal vertex buffer specified.");
    if (vb == nullptr) return;
    // Written bits left over mean that the last vertex lacks some elements. The build stays open
    // after this error, so the script can still write them and end again.
    if (vb->m_WrittenBits != 0) {
        QFError("Must finish writing vertex before end.");
        return;
    }
    vb->m_Format = vb->m_ActiveFormat;
    vb->m_ActiveFormat = -1;
    // Clearing the pointer closes the buffer to the script writers, which take a null m_pFormat to
    // mean that no build is open.
    vb->m_pFormat = nullptr;
}

namespace {

// The direct writers check only that the slot holds a buffer.
template <class T, size_t N>
void WriteDirect(int buffer, const T (&values)[N])
{
    if (Buffer_Vertex* vb = GetBufferVertex(buffer)) vb->WriteFast(values, sizeof values);
}

}  // namespace

void QFTWS_vertex_position(int buffer, float x, float y) { WriteDirect(buffer, {x, y}); }
void QFTWS_vertex_position_3d(int buffer, float x, float y, float z) { WriteDirect(buffer, {x, y, z}); }
void QFTWS_vertex_texcoord(int buffer, float u, float v) { WriteDirect(buffer, {u, v}); }
void QFTWS_vertex_normal(int buffer, float x, float y, float z) { WriteDirect(buffer, {x, y, z}); }
void QFTWS_vertex_float1(int buffer, float a) { WriteDirect(buffer, {a}); }
void QFTWS_vertex_float2(int buffer, float a, float b) { WriteDirect(buffer, {a, b}); }
void QFTWS_vertex_float3(int buffer, float a, float b, float c) { WriteDirect(buffer, {a, b, c}); }
void QFTWS_vertex_float4(int buffer, float a, float b, float c, float d) { WriteDirect(buffer, {a, b, c, d}); }
void QFTWS_vertex_colour(int buffer, uint32_t colour, float alpha) { WriteDirect(buffer, {VertexColour(colour, alpha)}); }
void QFTWS_vertex_argb(int buffer, uint32_t argb) { WriteDirect(buffer, {ArgbToEngine(argb)}); }
void QFTWS_vertex_ubyte4(int buffer, int32_t x, int32_t y, int32_t z, int32_t w)
{
    // The casts also set the size: with uint8_t the list is 4 bytes, while the int32_t values as
    // they come would write 16.
    WriteDirect(buffer, {uint8_t(x), uint8_t(y), uint8_t(z), uint8_t(w)});
}

// Has to run before Setup_VertexBufferFunctions, which replaces functions by the names registered
// here. Until that call the validating versions are in force.
void InitBufferVertexFunctions()
{
    for (const Row& row : kVertexBufferRows) Function_Add(row.name, row.validating, row.argnumb, false);
}

// Can switch in either direction, since the table keeps both routines. Rows without a fast routine
// are left as registered.
void Setup_VertexBufferFunctions(bool validate)
{
    for (const Row& row : kVertexBufferRows)
        if (row.fast != nullptr) Function_Replace(row.name, validate ? row.validating : row.fast);
}
