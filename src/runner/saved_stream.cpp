// The saved-game stream's typed values over the buffer's typed access.
#include "runner/saved_stream.h"

#include "core/rvalue.h"
#include "data/buffer.h"

namespace {

// Signed and unsigned 32-bit values share this path because int64_t holds both ranges: 4294967295
// from SavedU32 stays positive here, and the buffer type passed to Write tells the two apart.
void WriteNumber(IBuffer* buffer, eBuffer_Type type, int64_t number)
{
    RValue v;
    v.v64 = number;
    v.flags = 0;
    v.kind = VALUE_INT64;
    buffer->Write(type, &v);
}

void WriteReal(IBuffer* buffer, eBuffer_Type type, double number)
{
    RValue v;
    SetReal(&v, number);
    buffer->Write(type, &v);
}

}  // namespace

void SavedS32(IBuffer* buffer, int32_t value) { WriteNumber(buffer, eBuffer_S32, value); }
void SavedU32(IBuffer* buffer, uint32_t value) { WriteNumber(buffer, eBuffer_U32, value); }
void SavedF32(IBuffer* buffer, float value) { WriteReal(buffer, eBuffer_F32, value); }
void SavedF64(IBuffer* buffer, double value) { WriteReal(buffer, eBuffer_F64, value); }
void SavedText(IBuffer* buffer, const char* text) { buffer->Write(text); }

int32_t SavedStreamReader::S32(const char* what)
{
    RValue v;
    // Ok() is tested first, so nothing more is read from the buffer after a failure. Fail then
    // keeps the earlier name, and Missing() still reports the first value that was not held.
    if (Ok() && m_buffer->Read(eBuffer_S32, &v) == 0) return v.v32;
    Fail(what);
    return 0;
}

uint32_t SavedStreamReader::U32(const char* what)
{
    RValue v;
    if (Ok() && m_buffer->Read(eBuffer_U32, &v) == 0) return uint32_t(v.v64);
    Fail(what);
    return 0;
}

float SavedStreamReader::F32(const char* what)
{
    RValue v;
    if (Ok() && m_buffer->Read(eBuffer_F32, &v) == 0) return float(v.val);
    Fail(what);
    return 0.0f;
}

double SavedStreamReader::F64(const char* what)
{
    RValue v;
    if (Ok() && m_buffer->Read(eBuffer_F64, &v) == 0) return v.val;
    Fail(what);
    return 0.0;
}

char* SavedStreamReader::Text(const char* what)
{
    char* text = Ok() ? m_buffer->ReadString() : nullptr;
    if (text == nullptr) Fail(what);
    return text;
}

char* SavedStreamReader::TextOrNone(const char* what)
{
    return IBuffer_TextOrNone(Text(what));
}

int32_t SavedStreamReader::Count(const char* what, int64_t minBytes)
{
    const int32_t count = S32(what);
    // The product is taken in 64 bits so that a huge count cannot wrap round: 1000 records of at
    // least 8 bytes fail when only 7999 bytes are left. Returning 0 keeps a caller's loop over the
    // records from running.
    if (count < 0 || int64_t(count) * minBytes > Left()) {
        Fail(what);
        return 0;
    }
    return count;
}

int64_t SavedStreamReader::Left() const
{
    // A position beyond the size counts as nothing left, not as a negative amount.
    const int64_t left = int64_t(m_buffer->m_Size) - m_buffer->m_Tell;
    return left < 0 ? 0 : left;
}
