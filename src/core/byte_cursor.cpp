// The byte cursor. The bounds test is written as a subtraction so that a position
// plus a length can never wrap past 2^32 and slip through it.
#include "core/byte_cursor.h"

#include <cstring>

namespace {

bool Fits(const Buffer& b, unsigned int length)
{
    return b.m_Position <= b.m_Size && length <= b.m_Size - b.m_Position;
}

}  // namespace

bool Buffer::WriteByteArray(unsigned int length, unsigned char const* source)
{
    if (!Fits(*this, length) || (length > 0 && (source == nullptr || m_pData == nullptr)))
        return false;
    if (length > 0)
        memcpy(m_pData + m_Position, source, length);
    m_Position += length;
    return true;
}

bool Buffer::ReadByteArray(unsigned int length, unsigned char* target)
{
    if (!Fits(*this, length) || (length > 0 && (target == nullptr || m_pData == nullptr)))
        return false;
    if (length > 0)
        memcpy(target, m_pData + m_Position, length);
    m_Position += length;
    return true;
}
