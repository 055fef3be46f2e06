// The buffer built-ins.
#include "builtins/buffers.h"
#include "builtins/vertex_buffer_builtins.h"
#include "script/builtin_args.h"

#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue_convert.h"
#include "core/threads.h"
#include "data/buffer_async.h"
#include "data/buffer_manager.h"
#include "draw/surfaces.h"
#include "script/code_error.h"
#include "script/code_function.h"

namespace {

using Args = RValue*;

// The buffer of argument i: the reference getter's checks, then the built-in's own
// message for an empty slot. Null when there is none.
IBuffer* BufferArg(Args args, int i, const char* message = "Illegal Buffer Index %d")
{
    // The error is raised here, so callers only return on null. The message may hold a %d for the
    // index, but need not: the compress built-ins pass text without one.
    const int32_t index = QFGetRef(args, i, REF_BUFFER, g_BufferCount, nullptr, false, false);
    IBuffer* b = GetIBuffer(index);
    if (b == nullptr) QFError(message, index);
    return b;
}

void SetHandle(RValue& result, int index)
{
    result = BufferHandle(index);
}

// ---------------------------------------------------------------- life

void F_BUFFER_Create(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // The failure answer goes in first. Every early return below, and a negative index from
    // CreateBuffer, then leaves -1 for the script.
    SetReal(&result, -1.0);
    const int size = QFGetInt32(args, 0);
    const int format = QFGetInt32(args, 1);
    const int alignment = QFGetInt32(args, 2);
    if (size < 0) {
        QFError("buffer_create: Illegal size %d", size);
        return;
    }
    // Both ends are allowed and nothing asks for a power of two: 1, 3 and 1024 pass, 0 and 1025 do
    // not.
    if (alignment < 1 || alignment > 1024) {
        QFError("buffer_create: Illegal alignment size %d", alignment);
        return;
    }
    // The range is checked on the plain int, before the cast turns it into a buffer format.
    if (format < 0 || format > 4) {
        QFError("Unknown buffer type, should be one of buffer_fixed, buffer_grow, buffer_wrap, buffer_fast, buffer_vbuffer");
        return;
    }
    const int index = CreateBuffer(size, eBuffer_Format(format), alignment);
    if (index >= 0) SetHandle(result, index);
}

// Taking the buffer out of the table and destroying it are separate steps. Under the allocation
// mutex the slot is looked up, its use count tested and the slot emptied. The destructor and the
// error report run after the unlock, so neither holds up other users of the mutex. An index
// without a buffer does nothing and reports nothing.
void F_BUFFER_Delete(RValue&, CInstance*, CInstance*, int, Args args)
{
    const int32_t index = QFGetRef(args, 0, REF_BUFFER, g_BufferCount, nullptr, false, false);
    int inUse = 0;
    IBuffer* doomed = nullptr;
    {
        BufferAllocMutex()->Lock();
        IBuffer* b = GetIBuffer(index);
        // A buffer still in use stays in its slot. The count is copied while the lock is held,
        // because the message is only built after the unlock.
        if (b != nullptr && b->m_UseCount > 0) {
            inUse = b->m_UseCount;
        } else if (b != nullptr) {
            doomed = b;
            // The slot is emptied before the delete, so a later lookup by this index finds null
            // and not a pointer to a destroyed buffer.
            g_Buffers[index] = nullptr;
        }
        BufferAllocMutex()->Unlock();
    }
    delete doomed;
    if (inUse > 0) QFError("Cannot delete buffer, it's in use by %d others", inUse);
}

void F_BUFFER_Exists(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // False is stored by hand as a complete bool value. Arguments of a kind that cannot name a
    // buffer return with this answer, without reaching the reference getter.
    result.val = 0.0;
    result.flags = 0;
    result.kind = VALUE_BOOL;
    const uint32_t kind = args[0].kind & MASK_KIND_RVALUE;
    if (kind != VALUE_REAL && kind != VALUE_STRING && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL &&
        kind != VALUE_REF)
        return;
    // A reference to some other kind of resource answers false, even if its index happens to match
    // a live buffer.
    if (kind == VALUE_REF && RefType(args[0]) != REF_BUFFER) return;
    const int32_t index = QFGetRef(args, 0, REF_BUFFER, g_BufferCount, nullptr, true, true);
    result.val = GetIBuffer(index) != nullptr ? 1.0 : 0.0;
}

// Kinds the silent queries accept; others answer -1 without an error.
IBuffer* QuietBuffer(Args args)
{
    const uint32_t kind = args[0].kind & MASK_KIND_RVALUE;
    if (kind != VALUE_REAL && kind != VALUE_STRING && kind != VALUE_INT32 && kind != VALUE_INT64 && kind != VALUE_BOOL &&
        kind != VALUE_REF)
        return nullptr;
    const int32_t index = QFGetRef(args, 0, REF_BUFFER, g_BufferCount, nullptr, false, false);
    return GetIBuffer(index);
}

void F_BUFFER_Get_Type(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    // Only val is replaced. The kind is already real from the line above, so the number needs no
    // further setup, and the same holds for the queries that follow.
    if (IBuffer* b = QuietBuffer(args)) result.val = b->m_Type;
}

void F_BUFFER_Get_Alignment(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    if (IBuffer* b = QuietBuffer(args)) result.val = b->m_Alignment;
}

void F_BUFFER_Get_Size(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    if (IBuffer* b = BufferArg(args, 0)) result.val = b->m_Size;
}

void F_BUFFER_Tell(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    if (IBuffer* b = BufferArg(args, 0)) result.val = b->m_Tell;
}

void F_BUFFER_Get_Used_Size(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    if (IBuffer* b = BufferArg(args, 0)) result.val = b->m_UsedSize;
}

void F_BUFFER_Set_Used_Size(RValue&, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    const int size = QFGetInt32(args, 1);
    if (size < 0) {
        QFError("Illegal size passed to buffer_set_used_size %d", size);
        return;
    }
    // The used size can be raised here but not lowered, and it stops at the buffer's size. With
    // 100 bytes used in a buffer of 256, asking for 50 keeps 100, asking for 200 gives 200, and
    // asking for 300 gives 256.
    int used = b->m_UsedSize > size ? b->m_UsedSize : size;
    if (used > int(b->m_Size)) used = int(b->m_Size);
    b->m_UsedSize = used;
}

void F_BUFFER_Resize(RValue&, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    // A sound plays from the bytes where they lie: the buffer keeps its block (and its
    // size) until the sound is freed or the queued region played.
    if (b->m_SoundUseCount > 0) {
        QFError("buffer_resize: Cannot resize buffer, it's in use by %d sounds", b->m_SoundUseCount);
        return;
    }
    b->Resize(QFGetInt32(args, 1));
}

void F_BUFFER_Sizeof(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, IBuffer::SizeOf(eBuffer_Type(QFGetInt32(args, 0))));
}

void F_BUFFER_Get_Address(RValue& result, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    // This is the address of the buffer's own block, not of a copy. It holds only as long as the
    // buffer keeps that block, so it has to be fetched again after a resize and dropped once the
    // buffer is deleted.
    SetResultPointer(result, static_cast<void*>(b->m_pData));
}

// ---------------------------------------------------------------- elements

void F_BUFFER_Write(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    const int type = QFGetInt32(args, 1);
    if ((args[2].kind & MASK_KIND_RVALUE) == VALUE_UNDEFINED)
        QFError("%s: argument 3 incorrect type (%s) expecting a Number (QFGR)", GetFunctionName(g_pFunction), KindName(args[2]));
    result.val = b->Write(eBuffer_Type(type), &args[2]);
}

void F_BUFFER_Read(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, 0.0);
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    // Read fills result itself and reports through its return code. A read outside the buffer is
    // told by three signs together: code -1, a real result and the value -3. Testing the value
    // alone would mistake a stored -3 for an error. The marker is replaced by 0 before the error
    // is raised, so the script does not see it.
    const int code = b->Read(eBuffer_Type(QFGetInt32(args, 1)), &result);
    if (code == -1 && (result.kind & MASK_KIND_RVALUE) == VALUE_REAL && result.val == -3.0) {
        SetReal(&result, 0.0);
        QFError("Attempting to read from outside the buffer, returning 0");
    }
}

void F_BUFFER_Peek(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // Whatever result held is released before Peek stores into it. With no buffer to read, the
    // result stays in that released state.
    FREE_RValue(&result);
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    b->Peek(QFGetInt32(args, 1), eBuffer_Type(QFGetInt32(args, 2)), &result);
}

void F_BUFFER_Poke(RValue&, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    // The script's order is offset, type, value. The value is handed over as the RValue itself, so
    // its conversion to the element type is left to Poke.
    b->Poke(QFGetInt32(args, 1), eBuffer_Type(QFGetInt32(args, 2)), &args[3]);
}

void F_BUFFER_Seek(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    result.val = b->Seek(eBuffer_Seek(QFGetInt32(args, 1)), QFGetInt32(args, 2));
}

void F_BUFFER_Fill(RValue&, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    // The script passes offset, type, value, size, while Fill wants offset and size first. The
    // arguments are therefore read by position and put in order in the call.
    const int offset = QFGetInt32(args, 1);
    const int type = QFGetInt32(args, 2);
    const int size = QFGetInt32(args, 4);
    b->Fill(offset, size, eBuffer_Type(type), &args[3], -1, true);
}

// ---------------------------------------------------------------- files

void F_BUFFER_Save(RValue& result, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    // The same call as in buffer_save_ext, with 0 and -1 standing where that built-in passes the
    // script's offset and size.
    b->Save(QFGetString(args, 1), 0, -1);
    SetReal(&result, 0.0);
}

void F_BUFFER_Save_Ext(RValue&, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    const char* name = QFGetString(args, 1);
    b->Save(name, QFGetInt32(args, 2), QFGetInt32(args, 3));
}

void F_BUFFER_Load(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetReal(&result, -1.0);
    const char* name = QFGetString(args, 0);
    // The buffer stays private until its contents are loaded, and only then gets a table slot. A
    // failed load can thus simply delete it, and no handle to an empty buffer ever reaches the
    // script.
    auto* b = new Buffer_Standard();
    if (b->Load(name, 0, -1, 0) == 0) {
        delete b;
        // A null name is swapped for an empty text, because printing a null pointer with %s is
        // undefined. A missing file is only logged, and the script sees the -1 set at the top.
        dbg_csol->Output("ERROR!!! :: Failed to open file: %s for buffer_load()\n", name != nullptr ? name : "");
        return;
    }
    const int index = RegisterIBuffer(b);
    if (index >= 0) SetHandle(result, index);
}

void F_BUFFER_Load_Ext(RValue&, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    const char* name = QFGetString(args, 1);
    // Loads into the existing buffer. It differs from buffer_load's call only in the last
    // argument, which comes from the script and is not fixed at 0.
    b->Load(name, 0, -1, QFGetInt32(args, 2));
}

void F_BUFFER_Load_Partial(RValue&, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    const char* name = QFGetString(args, 1);
    b->Load(name, QFGetInt32(args, 2), QFGetInt32(args, 3), QFGetInt32(args, 4));
}

// ---------------------------------------------------------------- asynchronous files

// The file name is fetched before the buffer, as the transfer built-ins always have.
void AsyncTransfer(RValue& result, Args args, bool save)
{
    SetReal(&result, -1.0);
    const char* name = QFGetString(args, 1);
    // The transfer functions take the buffer's index and not its pointer, so this function does
    // not look the buffer up or report an empty slot. Whatever they return becomes the script's
    // result.
    const int32_t index = QFGetRef(args, 0, REF_BUFFER, g_BufferCount, nullptr, false, false);
    const int32_t offset = QFGetInt32(args, 2), size = QFGetInt32(args, 3);
    result.val = save ? BufferSaveAsync(index, name, offset, size, nullptr, 0, nullptr, true, nullptr, false)
                      : BufferLoadAsync(index, name, offset, size, nullptr, 0, nullptr, true, nullptr, false);
}

void F_BUFFER_Save_Async(RValue& result, CInstance*, CInstance*, int, Args args) { AsyncTransfer(result, args, true); }
void F_BUFFER_Load_Async(RValue& result, CInstance*, CInstance*, int, Args args) { AsyncTransfer(result, args, false); }

void F_BUFFER_Async_Group_Begin(RValue&, CInstance*, CInstance*, int, Args args)
{
    BufferAsyncGroupBegin(QFGetString(args, 0));
}

void F_BUFFER_Async_Group_End(RValue& result, CInstance*, CInstance*, int, Args)
{
    SetReal(&result, double(BufferAsyncGroupEnd()));
}

void F_BUFFER_Async_Group_Option(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // The value travels in one of two parameters. A string goes as text with the number 0,
    // anything else goes as a real with null text, so a null text marks a numeric option. Reading
    // a string through QFGetReal is avoided this way.
    const bool text = (args[1].kind & MASK_KIND_RVALUE) == VALUE_STRING;
    SetReal(&result, double(BufferAsyncGroupOption(QFGetString(args, 0), text ? QFGetString(args, 1) : nullptr,
                                                   text ? 0.0 : QFGetReal(args, 1))));
}

// ---------------------------------------------------------------- surfaces

// The surface of argument 1, or -1 after the report.
int32_t BufferSurfaceArg(Args args)
{
    // Valid surfaces are not negative, so the callers need a single test, surface < 0, to stop
    // after the report.
    const int32_t surface = QFGetRef(args, 1, REF_SURFACE, nullptr, false, false);
    if (GR_Surface_Exists(surface)) return surface;
    QFError("surface does not exist %d", surface);
    return -1;
}

void F_BUFFER_Get_Surface(RValue&, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    const int32_t surface = BufferSurfaceArg(args);
    if (surface < 0) return;
    // The seek has to come first: GetSurface takes no offset and appends at the buffer's current
    // position. The third argument is thus where the first row lands.
    b->Seek(eBuffer_Start, QFGetInt32(args, 2));
    b->GetSurface(surface);
}

void F_BUFFER_Get_Surface_Depth(RValue& result, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    const int32_t surface = BufferSurfaceArg(args);
    if (surface < 0) return;
    b->Seek(eBuffer_Start, QFGetInt32(args, 2));
    // The result is written only when the transfer was tried. After a missing buffer or surface it
    // stays as the caller left it.
    SetBoolResult(result, b->GetSurfaceDepth(surface));
}

void F_BUFFER_Set_Surface(RValue&, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    const int32_t surface = BufferSurfaceArg(args);
    // Here the offset goes straight to the transfer, which reads from the block's start plus
    // offset. The buffer's own position is neither used nor moved.
    if (surface >= 0) b->SetSurface(surface, QFGetInt32(args, 2));
}

void F_BUFFER_Set_Surface_Depth(RValue& result, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    const int32_t surface = BufferSurfaceArg(args);
    if (surface >= 0) SetBoolResult(result, b->SetSurfaceDepth(surface, QFGetInt32(args, 2)));
}

// ---------------------------------------------------------------- copies

void F_BUFFER_Copy(RValue& result, CInstance*, CInstance*, int, Args args)
{
    IBuffer* src = BufferArg(args, 0, "Illegal Source Buffer Index %d");
    if (src == nullptr) return;
    IBuffer* dst = BufferArg(args, 3, "Illegal Destination Buffer Index %d");
    if (dst == nullptr) return;
    // Checked after both lookups, so a bad index is reported as such and not as a clash. Copying
    // within one buffer is refused.
    if (src == dst) {
        QFError("Source and Destination buffers can't be the same");
        return;
    }
    src->Copy(QFGetInt32(args, 1), QFGetInt32(args, 2), dst, QFGetInt32(args, 4), true);
    SetReal(&result, 0.0);
}

void F_BUFFER_Copy_Stride(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // Copies count elements of elemSize bytes, moving srcStride and dstStride bytes between the
    // starts of neighbouring elements. Arguments are checked from left to right, and the first bad
    // one raises its error before any byte is written.
    const int srcIndex = QFGetInt32(args, 0);
    IBuffer* src = GetIBuffer(srcIndex);
    if (src == nullptr) {
        QFError("Illegal Source Buffer Index %d", srcIndex);
        return;
    }
    int srcOffset = QFGetInt32(args, 1);
    // A negative offset counts back from the end, whatever the buffer's format. With 100 bytes,
    // -10 becomes 90, -100 becomes 0 and -250 becomes 50. The second modulo turns an exact
    // multiple into 0 and not into the size. An empty buffer is left out because the modulo would
    // divide by zero.
    if (srcOffset < 0 && src->m_Size > 0) srcOffset = int(((int64_t(srcOffset) % src->m_Size) + src->m_Size) % src->m_Size);
    const int elemSize = QFGetInt32(args, 2);
    if (elemSize < 0) {
        QFError("Size cannot be a negative number");
        return;
    }
    const int srcStride = QFGetInt32(args, 3);
    const int count = QFGetInt32(args, 4);
    if (count < 0) {
        QFError("Count cannot be a negative number");
        return;
    }
    const int dstIndex = QFGetInt32(args, 5);
    IBuffer* dst = GetIBuffer(dstIndex);
    if (dst == nullptr) {
        QFError("Illegal Destination Buffer Index %d", dstIndex);
        return;
    }
    if (src == dst) {
        QFError("Source and Destination buffers can't be the same");
        return;
    }
    // From here on the call answers 0, also when there is nothing to copy or the copy stops early.
    SetReal(&result, 0.0);
    int dstOffset = QFGetInt32(args, 6);
    const int dstStride = QFGetInt32(args, 7);
    // Besides skipping empty work, this guarantees nonzero sizes for every modulo below.
    if (elemSize == 0 || count == 0 || src->m_Size == 0 || dst->m_Size == 0) return;
    if (dstOffset < 0) dstOffset = int(((int64_t(dstOffset) % dst->m_Size) + dst->m_Size) % dst->m_Size);
    // A grow buffer is enlarged once, before the loop, to hold the furthest byte. Offset 8, 3
    // elements of 4 bytes and stride 16 need 8 + 4 + 2 * 16 = 44 bytes. With a negative stride the
    // first element lies furthest, so the span adds nothing. A need above INT32_MAX is not
    // attempted, and the loop then stops at the buffer's end.
    if (dst->m_Type == eBuffer_Format_Grow) {
        const int64_t span = int64_t(count - 1) * dstStride;
        const int64_t need = int64_t(dstOffset) + elemSize + (span > 0 ? span : 0);
        if (need > int64_t(dst->m_Size) && need <= INT32_MAX) dst->Resize(int(need));
    }
    const bool srcWrap = src->m_Type == eBuffer_Format_Wrap;
    const bool dstWrap = dst->m_Type == eBuffer_Format_Wrap;
    // The positions run in 64 bits, since a large count times a large stride would leave the int
    // range.
    int64_t s = srcOffset;
    int64_t d = dstOffset;
    for (int e = 0; e < count; ++e, s += srcStride, d += dstStride) {
        // Bytes are moved one at a time, each with its own bounds test, so an element may straddle
        // the edge of a wrap buffer. In one of 10 bytes, a 4-byte element at 8 uses bytes 8, 9, 0
        // and 1.
        for (int j = 0; j < elemSize; ++j) {
            int64_t si = s + j;
            int64_t di = d + j;
            if (si < 0 || si >= int64_t(src->m_Size)) {
                // Without wrapping, the first byte outside ends the whole copy, not just this
                // element. The bytes already written stay.
                if (!srcWrap) return;
                // In C++ the remainder takes the sign of the left side, so the size is added and
                // reduced again: -3 in 10 bytes gives -3, then 7.
                si = ((si % src->m_Size) + src->m_Size) % src->m_Size;
            }
            if (di < 0 || di >= int64_t(dst->m_Size)) {
                if (!dstWrap) return;
                di = ((di % dst->m_Size) + dst->m_Size) % dst->m_Size;
            }
            dst->m_pData[di] = src->m_pData[si];
            // The used size follows the highest byte written and never drops here. Writing at
            // index 19 makes it at least 20. The bytes go in directly and not through Write, so it
            // has to be kept up by hand.
            if (di + 1 > dst->m_UsedSize) dst->m_UsedSize = int32_t(di + 1);
        }
    }
}

// ---------------------------------------------------------------- encodings and digests

void F_BUFFER_MD5(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // The digest goes into result from inside the buffer's own method. Without a buffer nothing is
    // stored, and the same pattern serves the other digests and the Base64 encoder.
    if (IBuffer* b = BufferArg(args, 0)) b->MD5(&result, QFGetInt32(args, 1), QFGetInt32(args, 2));
}

void F_BUFFER_SHA1(RValue& result, CInstance*, CInstance*, int, Args args)
{
    if (IBuffer* b = BufferArg(args, 0)) b->SHA1(&result, QFGetInt32(args, 1), QFGetInt32(args, 2));
}

void F_BUFFER_CRC32(RValue& result, CInstance*, CInstance*, int, Args args)
{
    if (IBuffer* b = BufferArg(args, 0)) b->CRC32(&result, QFGetInt32(args, 1), QFGetInt32(args, 2));
}

void F_BUFFER_Base64_Encode(RValue& result, CInstance*, CInstance*, int, Args args)
{
    if (IBuffer* b = BufferArg(args, 0)) b->Base64encode(&result, QFGetInt32(args, 1), QFGetInt32(args, 2));
}

void F_BUFFER_Base64_Decode(RValue& result, CInstance*, CInstance*, int, Args args)
{
    // The failure answer is a buffer handle made from -1, not the plain real -1 that buffer_load
    // gives. Compress and decompress start the same way, and Adopt relies on it.
    SetHandle(result, -1);
    const char* text = QFGetString(args, 0);
    auto* b = new Buffer_Standard();
    // As with loading, the text is decoded into an unregistered buffer first, and a return of 0
    // means it is deleted without taking a slot.
    if (b->Base64decode(text, 0, -1) == 0) {
        delete b;
        return;
    }
    const int index = RegisterIBuffer(b);
    if (index >= 0) SetHandle(result, index);
}

void F_BUFFER_Base64_Decode_Ext(RValue&, CInstance*, CInstance*, int, Args args)
{
    IBuffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    const char* text = QFGetString(args, 1);
    // Decodes into the existing buffer, with the script's third argument in the place where
    // buffer_base64_decode passes 0. The return value is not passed on, so the script gets no sign
    // of failure.
    b->Base64decode(text, QFGetInt32(args, 2), -1);
}

// A new buffer of the block, of the source's format and alignment.
void Adopt(RValue& result, IBuffer* source, uint8_t* block, uint32_t length)
{
    // A null block means the compression or decompression failed. The handle of -1 that the caller
    // stored beforehand remains as the answer.
    if (block == nullptr) return;
    const int index = AllocateIBuffer(block, int(length), true, source->m_Type, int(source->m_Alignment));
    // For the fast format the block still belongs to this function after the new buffer is made,
    // so it is freed here. For the other formats the buffer keeps the block, and freeing it would
    // leave the buffer pointing at released memory. The order matters as well: the block must live
    // until AllocateIBuffer has returned.
    if (source->m_Type == eBuffer_Format_Fast) MemoryManager::Free(block);
    if (index >= 0) SetHandle(result, index);
}

void F_BUFFER_Compress(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetHandle(result, -1);
    IBuffer* b = BufferArg(args, 0, "Error in buffer_compress(): Illegal Buffer Index");
    if (b == nullptr) return;
    uint32_t length = 0;
    // Compress returns a new block and sets length through the reference. The source buffer is
    // still needed afterwards, because Adopt takes the format and alignment from it.
    uint8_t* block = b->Compress(QFGetInt32(args, 1), QFGetInt32(args, 2), length);
    Adopt(result, b, block, length);
}

void F_BUFFER_Decompress(RValue& result, CInstance*, CInstance*, int, Args args)
{
    SetHandle(result, -1);
    IBuffer* b = BufferArg(args, 0, "Error in buffer_decompress(): Illegal Buffer Index");
    if (b == nullptr) return;
    uint32_t length = 0;
    // Unlike Compress, this takes no offset or size from the script. The length of the unpacked
    // data comes back through the reference.
    uint8_t* block = b->Decompress(length);
    Adopt(result, b, block, length);
}

}  // namespace

void InitBufferFunctions()
{
    BufferAllocMutex();
    // Created only if absent, so running the setup again keeps the mutex that other code may
    // already be holding.
    if (g_pBufferMutex == nullptr) g_pBufferMutex = new Mutex("g_pBufferMutex");
    // The number is the argument count, and the built-ins lean on it: they ignore argc and index
    // args directly. buffer_copy_stride reads up to args[7] and is registered with 8. A built-in
    // that starts reading another argument needs its count raised here too.
    Function_Add("buffer_create", F_BUFFER_Create, 3, false);
    Function_Add("buffer_delete", F_BUFFER_Delete, 1, false);
    Function_Add("buffer_write", F_BUFFER_Write, 3, false);
    Function_Add("buffer_read", F_BUFFER_Read, 2, false);
    Function_Add("buffer_poke", F_BUFFER_Poke, 4, false);
    Function_Add("buffer_peek", F_BUFFER_Peek, 3, false);
    Function_Add("buffer_seek", F_BUFFER_Seek, 3, false);
    Function_Add("buffer_save", F_BUFFER_Save, 2, false);
    Function_Add("buffer_save_ext", F_BUFFER_Save_Ext, 4, false);
    Function_Add("buffer_load", F_BUFFER_Load, 1, false);
    Function_Add("buffer_load_ext", F_BUFFER_Load_Ext, 3, false);
    Function_Add("buffer_load_partial", F_BUFFER_Load_Partial, 5, false);
    Function_Add("buffer_save_async", F_BUFFER_Save_Async, 4, false);
    Function_Add("buffer_load_async", F_BUFFER_Load_Async, 4, false);
    Function_Add("buffer_async_group_begin", F_BUFFER_Async_Group_Begin, 1, false);
    Function_Add("buffer_async_group_end", F_BUFFER_Async_Group_End, 0, false);
    Function_Add("buffer_async_group_option", F_BUFFER_Async_Group_Option, 2, false);
    Function_Add("buffer_copy", F_BUFFER_Copy, 5, false);
    Function_Add("buffer_copy_stride", F_BUFFER_Copy_Stride, 8, false);
    Function_Add("buffer_exists", F_BUFFER_Exists, 1, false);
    Function_Add("buffer_get_type", F_BUFFER_Get_Type, 1, false);
    Function_Add("buffer_get_alignment", F_BUFFER_Get_Alignment, 1, false);
    Function_Add("buffer_fill", F_BUFFER_Fill, 5, false);
    Function_Add("buffer_get_size", F_BUFFER_Get_Size, 1, false);
    Function_Add("buffer_tell", F_BUFFER_Tell, 1, false);
    Function_Add("buffer_resize", F_BUFFER_Resize, 2, false);
    Function_Add("buffer_md5", F_BUFFER_MD5, 3, false);
    Function_Add("buffer_sha1", F_BUFFER_SHA1, 3, false);
    Function_Add("buffer_crc32", F_BUFFER_CRC32, 3, false);
    Function_Add("buffer_base64_encode", F_BUFFER_Base64_Encode, 3, false);
    Function_Add("buffer_base64_decode", F_BUFFER_Base64_Decode, 1, false);
    Function_Add("buffer_base64_decode_ext", F_BUFFER_Base64_Decode_Ext, 3, false);
    Function_Add("buffer_sizeof", F_BUFFER_Sizeof, 1, false);
    Function_Add("buffer_get_address", F_BUFFER_Get_Address, 1, false);
    Function_Add("buffer_get_surface", F_BUFFER_Get_Surface, 3, false);
    Function_Add("buffer_get_surface_depth", F_BUFFER_Get_Surface_Depth, 3, false);
    Function_Add("buffer_set_surface", F_BUFFER_Set_Surface, 3, false);
    Function_Add("buffer_set_surface_depth", F_BUFFER_Set_Surface_Depth, 3, false);
    Function_Add("buffer_get_used_size", F_BUFFER_Get_Used_Size, 1, false);
    Function_Add("buffer_set_used_size", F_BUFFER_Set_Used_Size, 2, false);
    // The three vertex buffer entries are registered with the rest, though their functions are not
    // defined among the built-ins above but come from the vertex buffer header.
    Function_Add("buffer_create_from_vertex_buffer", F_BUFFER_Create_From_Vertex_Buffer, 3, false);
    Function_Add("buffer_create_from_vertex_buffer_ext", F_BUFFER_Create_From_Vertex_Buffer_Ext, 5, false);
    Function_Add("buffer_copy_from_vertex_buffer", F_BUFFER_Copy_From_Vertex_Buffer, 5, false);
    Function_Add("buffer_compress", F_BUFFER_Compress, 3, false);
    Function_Add("buffer_decompress", F_BUFFER_Decompress, 1, false);
}
