// QFStrBuilder: the text builder of compiled code (string concatenation chains,
// operator error texts). It lives on the compiled function's stack and owns one
// memory-manager block that grows by half again as text is appended.
#pragma once

#include <cstdint>

struct RValue;

class QFStrBuilder {
public:
    char* m_buffer = nullptr;   // memory-manager block, null until the first append
    int32_t m_capacity = 0;     // bytes in m_buffer
    int32_t m_length = 0;       // bytes in use, without the terminator

    QFStrBuilder() = default;
    ~QFStrBuilder();
    QFStrBuilder(const QFStrBuilder&) = delete;
    QFStrBuilder& operator=(const QFStrBuilder&) = delete;

    QFStrBuilder& operator<<(const char* text);      // null adds nothing
    QFStrBuilder& operator<<(const RValue& value);   // the value's text form (STRING_RValue)

    // Room for n more bytes; returns the write position.
    char* ensureSpace(int n);
    // The text so far ("" when empty).
    const char* buffer() const;
    // The text so far, then empties the builder; the text stays valid until
    // the builder is next written or destroyed.
    const char* answer();
};
