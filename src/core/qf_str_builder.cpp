// QFStrBuilder's growth rules and the text form of values.
#include "core/qf_str_builder.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"

namespace {

// Moves the builder's text into a block of capacity bytes.
void Regrow(QFStrBuilder& b, int64_t capacity)
{
    char* block = static_cast<char*>(MemoryManager::Alloc(size_t(capacity), __FILE__, __LINE__, false));
    if (b.m_buffer != nullptr) {
        std::memcpy(block, b.m_buffer, size_t(b.m_length));
        MemoryManager::Free(b.m_buffer);
    }
    // The copy above leaves out the old terminator, and a first block has no text yet.
    block[b.m_length] = '\0';
    b.m_buffer = block;
    b.m_capacity = int32_t(capacity);
}

} // namespace

QFStrBuilder::~QFStrBuilder() { MemoryManager::Free(m_buffer); }

QFStrBuilder& QFStrBuilder::operator<<(const char* text)
{
    if (text == nullptr) return *this;
    int64_t n = int64_t(std::strlen(text));
    // Keeps a byte for the terminator. An empty builder given two characters gets 3 * 3 / 2 = 4
    // bytes; five more need 8, over the 6 that half again gives, so it grows to 12.
    if (n >= int64_t(m_capacity) - m_length - 1) {
        int64_t grown = (m_capacity != 0 ? m_capacity : n + 1) * 3 / 2;
        if (grown < m_length + n + 1) grown = (m_length + n + 1) * 3 / 2;
        Regrow(*this, grown);
    }
    std::memcpy(m_buffer + m_length, text, size_t(n) + 1);
    m_length += int32_t(n);
    return *this;
}

QFStrBuilder& QFStrBuilder::operator<<(const RValue& value)
{
    const ValueText text(value);
    const int n = text.length();
    // The extra byte is for the terminator; m_length advances by n alone, so the next append
    // overwrites it.
    char* at = ensureSpace(n + 1);
    std::memcpy(at, text.c_str(), size_t(n) + 1);
    m_length += n;
    return *this;
}

// Leaves m_length alone: the caller writes at the returned position and advances it.
char* QFStrBuilder::ensureSpace(int n)
{
    if (int64_t(m_capacity) - m_length - 1 < n) {
        int64_t grown = int64_t(m_capacity != 0 ? m_capacity : n) * 3 / 2;
        if (grown < int64_t(m_length) + n) grown = (int64_t(m_length) + n) * 3 / 2;
        Regrow(*this, grown);
    }
    return m_buffer + m_length;
}

// After answer() the block still holds the old text, so the zero length has to be tested too.
const char* QFStrBuilder::buffer() const { return m_length == 0 || m_buffer == nullptr ? "" : m_buffer; }

const char* QFStrBuilder::answer()
{
    const char* text = buffer();
    m_length = 0;
    return text;
}
