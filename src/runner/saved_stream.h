// The typed values of the saved-game stream: little-endian numbers one after another
// (the stream's buffer has alignment 1) and zero-terminated texts, written and read
// through the buffer's typed access.
//
// A reader remembers the first value the data does not hold; that read and every
// later one give 0 (or no text), so a record is read to its end and judged once.
#pragma once

#include <cstdint>

class IBuffer;

void SavedS32(IBuffer* buffer, int32_t value);
void SavedU32(IBuffer* buffer, uint32_t value);
void SavedF32(IBuffer* buffer, float value);
void SavedF64(IBuffer* buffer, double value);
void SavedText(IBuffer* buffer, const char* text);   // null: the one-byte text "\x04"

class SavedStreamReader {
public:
    explicit SavedStreamReader(IBuffer* buffer) : m_buffer(buffer) {}

    int32_t S32(const char* what);
    uint32_t U32(const char* what);
    float F32(const char* what);
    double F64(const char* what);
    // A new copy (QFStrFree it); null once the data has failed.
    char* Text(const char* what);
    // A text SavedText wrote, null where it wrote none (the mark "\x04") or once the data
    // has failed: read as Text, no text would come back as a text of that control character.
    char* TextOrNone(const char* what);
    // A count of records of at least minBytes each; a negative count, or one the bytes
    // left cannot hold, fails the read.
    int32_t Count(const char* what, int64_t minBytes);

    bool Ok() const { return m_missing == nullptr; }
    const char* Missing() const { return m_missing != nullptr ? m_missing : ""; }
    void Fail(const char* what) { if (m_missing == nullptr) m_missing = what; }
    IBuffer* Buffer() const { return m_buffer; }
    int64_t Left() const;

private:
    IBuffer* m_buffer;
    const char* m_missing = nullptr;              // the first value not held; null: all read
};
