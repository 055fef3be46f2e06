// Reading the loaded game data: the image's bounds, the checked reads, the refusal
// of a damaged chunk and the loaders' budget.
#include "core/game_chunk.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/console.h"

uint8_t* g_pWADBaseAddress = nullptr;
uint32_t g_nWADSize = 0;
int32_t g_IDE_Version = 3;

namespace {

bool s_refused = false;
std::string s_firstError;

}  // namespace

// ---------------------------------------------------------------- the image

bool MemoryInWad(const void* pointer)
{
    if (g_pWADBaseAddress == nullptr || pointer == nullptr) return false;
    const uintptr_t p = reinterpret_cast<uintptr_t>(pointer);
    const uintptr_t start = reinterpret_cast<uintptr_t>(g_pWADBaseAddress);
    // The end counts as inside: a pointer to the end of a block that closes the image
    // is the image's too. No other block can begin there: the loaded file keeps a
    // terminating byte past its length.
    return p >= start && p - start <= g_nWADSize;
}

// ---------------------------------------------------------------- reads

namespace {

thread_local ChunkBudget* t_current = nullptr;   // the innermost living account

const uint8_t* RangeIn(const uint8_t* base, size_t size, uint64_t offset, uint64_t length)
{
    if (base == nullptr || offset > size || length > uint64_t(size) - offset) return nullptr;
    return base + offset;
}

}  // namespace

// Reads made while a chunk loads are charged to its account, whichever loader or
// reader makes them.
const uint8_t* DataRange(const uint8_t* base, size_t size, uint64_t offset, uint64_t length)
{
    if (t_current != nullptr) return t_current->Range(base, size, offset, length);
    return RangeIn(base, size, offset, length);
}

const char* DataString(const uint8_t* base, size_t size, uint64_t offset)
{
    if (t_current != nullptr) return t_current->Text(base, size, offset);
    if (base == nullptr || offset >= size) return nullptr;
    const void* end = std::memchr(base + offset, 0, size_t(size - offset));
    return end != nullptr ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

// ---------------------------------------------------------------- refusals

void GameData_Error(const char* format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dbg_csol->Output("Error on load\n%s\n", text);
    GameData_Refuse(text);
}

void GameData_Refuse(const char* message)
{
    if (!s_refused) s_firstError = message;
    s_refused = true;
}

bool GameData_Refused() { return s_refused; }

const char* GameData_LastError() { return s_firstError.c_str(); }

void GameData_ClearError()
{
    s_refused = false;
    s_firstError.clear();
}

// ---------------------------------------------------------------- budgets

ChunkBudget::ChunkBudget(const char* tag, uint64_t length) : m_tag(tag), m_length(length), m_outer(t_current)
{
    t_current = this;
}

ChunkBudget::~ChunkBudget() { t_current = m_outer; }

ChunkBudget* ChunkBudget::Current() { return t_current; }

bool ChunkBudget::Refuse(const char* what, uint64_t limit)
{
    if (!m_over)
        GameData_Error("chunk \"%s\" of %llu bytes is refused: its records would make its loader %s more than "
                       "its budget of %llu bytes",
                       m_tag, static_cast<unsigned long long>(m_length), what, static_cast<unsigned long long>(limit));
    m_over = true;
    return false;
}

bool ChunkBudget::Make(uint64_t bytes)
{
    const uint64_t limit = ChunkMemoryLimit(m_length);
    if (m_over || bytes > limit - m_made) return Refuse("hold", limit);
    m_made += bytes;
    return true;
}

bool ChunkBudget::Read(uint64_t bytes)
{
    const uint64_t limit = ChunkReadLimit(m_length);
    if (m_over || bytes > limit - m_read) return Refuse("read", limit);
    m_read += bytes;
    return true;
}

const uint8_t* ChunkBudget::Range(const uint8_t* base, size_t size, uint64_t offset, uint64_t length)
{
    const uint8_t* range = RangeIn(base, size, offset, length);
    return range != nullptr && Read(length) ? range : nullptr;
}

const char* ChunkBudget::Text(const uint8_t* base, size_t size, uint64_t offset)
{
    if (m_over || base == nullptr || offset >= size) return nullptr;
    const uint64_t left = ChunkReadLimit(m_length) - m_read;
    const size_t span = size_t(std::min<uint64_t>(size - offset, left));
    const void* end = std::memchr(base + offset, 0, span);
    if (end == nullptr) {
        // Longer than the budget allows, or unterminated inside the block: the scan is
        // charged even so, since a loader may take a missing text as none and go on.
        if (span < size - offset) Refuse("read", ChunkReadLimit(m_length));
        else Read(span);
        return nullptr;
    }
    const uint64_t bytes = uint64_t(static_cast<const uint8_t*>(end) - (base + offset)) + 1;
    return Read(bytes) ? reinterpret_cast<const char*>(base + offset) : nullptr;
}

bool ChunkBudget::Distinct(const uint8_t* slots, uint32_t count, const char* what)
{
    if (!Make(uint64_t(count) * sizeof(std::pair<uint32_t, uint32_t>))) return false;
    std::vector<std::pair<uint32_t, uint32_t>> records;   // offset, slot
    records.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        if (const uint32_t at = ReadU32(slots + 4 * size_t(i)); at != 0) records.emplace_back(at, i);
    std::sort(records.begin(), records.end());
    for (size_t k = 1; k < records.size(); ++k)
        if (records[k].first == records[k - 1].first) {
            GameData_Error("chunk \"%s\": %s %u uses the record of %s %u", m_tag, what, records[k].second, what,
                           records[k - 1].second);
            m_over = true;
            return false;
        }
    return true;
}
