// The language tables and the active language.
#include "runner/language_manager.h"

#include <cstring>

#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"

// Loads a table of string ids and per-language texts from a data chunk and picks one language as
// active. Loading clears the old tables first, then fills new ones and makes language 0 active.
// Selection by name and region moves only the active index, so the tables stay as loaded. All of
// this state is static, shared by every caller.
int32_t CLangMan::m_languageCount = 0;
int32_t CLangMan::m_stringCount = 0;
const char** CLangMan::m_stringIds = nullptr;
CLangMan::Language* CLangMan::m_languages = nullptr;
// An index into m_languages; -1 while no language is loaded.
int32_t CLangMan::m_active = -1;

namespace {

// The text at a string offset; null for 0. Sets bad when it lies outside the file or
// scanning it would pass the chunk's budget (many slots naming one long text).
const char* Text(const uint8_t* file, uint32_t at, ChunkBudget& budget, bool& bad)
{
    // Offset 0 means "no text" and is not an error, so bad stays as it was.
    if (at == 0) return nullptr;
    const char* text = budget.Text(file, g_nWADSize, at);
    if (text == nullptr) bad = true;
    return text;
}

// Null counts as the empty string, so a record without a region matches a requested region of "".
bool Same(const char* a, const char* b)
{
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

}  // namespace

// Frees the arrays but not the texts they point to. Each texts array has to go before m_languages,
// which holds the only pointers to them.
void CLangMan::Clean()
{
    for (int32_t i = 0; i < m_languageCount && m_languages != nullptr; ++i) MemoryManager::Free(m_languages[i].texts);
    MemoryManager::Free(m_languages);
    MemoryManager::Free(m_stringIds);
    m_languages = nullptr;
    m_stringIds = nullptr;
    m_languageCount = 0;
    m_stringCount = 0;
    m_active = -1;
}

bool CLangMan::Language_Load(uint8_t* chunk, uint32_t length, uint8_t* file)
{
    Clean();
    if (length < 12) {
        GameData_Error("chunk \"LANG\" of %u bytes has no language and string counts", length);
        return false;
    }
    int32_t languages, strings;
    std::memcpy(&languages, chunk + 4, 4);
    std::memcpy(&strings, chunk + 8, 4);
    // A chunk without languages or strings is valid: the load succeeds with empty tables and
    // m_active at -1.
    if (languages < 1 || strings < 1) return true;
    // S ids, then L records of (name, region, S texts).
    const uint64_t need = 12 + uint64_t(strings) * 4 + uint64_t(languages) * (8 + uint64_t(strings) * 4);
    // With 2 languages of 3 strings, the ids fill bytes 12 to 23 and the records start at 24 and
    // 44, so need is 64.
    if (need > length) {
        GameData_Error("chunk \"LANG\" of %u bytes is shorter than its %d languages of %d strings say", length,
                       languages, strings);
        return false;
    }
    bool bad = false;
    ChunkBudget budget("LANG", length);
    const char** ids = static_cast<const char**>(MemoryManager::Alloc(size_t(strings) * sizeof(char*), __FILE__, __LINE__, true));
    Language* records =
        static_cast<Language*>(MemoryManager::Alloc(size_t(languages) * sizeof(Language), __FILE__, __LINE__, true));
    // The stored offsets count from the start of the file, not of the chunk.
    for (int32_t s = 0; s < strings; ++s) ids[s] = Text(file, ReadU32(chunk + 12 + 4 * size_t(s)), budget, bad);
    const uint8_t* at = chunk + 12 + 4 * size_t(strings);
    for (int32_t l = 0; l < languages; ++l) {
        records[l].name = Text(file, ReadU32(at), budget, bad);
        records[l].region = Text(file, ReadU32(at + 4), budget, bad);
        records[l].texts =
            static_cast<const char**>(MemoryManager::Alloc(size_t(strings) * sizeof(char*), __FILE__, __LINE__, true));
        for (int32_t s = 0; s < strings; ++s) records[l].texts[s] = Text(file, ReadU32(at + 8 + 4 * size_t(s)), budget, bad);
        at += 8 + 4 * size_t(strings);
    }
    // The tables are stored before bad is tested so that Clean can free them on failure.
    m_stringIds = ids;
    m_languages = records;
    m_languageCount = languages;
    m_stringCount = strings;
    if (bad) {
        Clean();
        if (!budget.Over()) GameData_Error("chunk \"LANG\": a text lies outside the file");
        return false;
    }
    m_active = 0;
    return true;
}

// Tries an exact match first, then the last record of that name with an empty region, then the
// first of that name, then language 0. With en/US, en/"" and fr/FR loaded, en/GB picks 1 and de/DE
// picks 0. A null argument leaves the choice unchanged.
void CLangMan::SetActiveLanguage(const char* name, const char* region)
{
    if (name == nullptr || region == nullptr || m_languageCount < 1) return;
    for (int32_t i = 0; i < m_languageCount; ++i) {
        if (Same(m_languages[i].name, name) && Same(m_languages[i].region, region)) {
            m_active = i;
            return;
        }
    }
    int32_t firstNamed = -1, lastEmpty = -1;
    for (int32_t i = 0; i < m_languageCount; ++i) {
        if (!Same(m_languages[i].name, name)) continue;
        if (firstNamed < 0) firstNamed = i;
        if (Same(m_languages[i].region, "")) lastEmpty = i;
    }
    m_active = lastEmpty >= 0 ? lastEmpty : firstNamed >= 0 ? firstNamed : 0;
}

void CLangMan::GetActiveLanguage(char** name, char** region)
{
    *name = nullptr;
    *region = nullptr;
    // With no active language both results stay null.
    if (m_active < 0 || m_active >= m_languageCount) return;
    *name = m_languages[m_active].name != nullptr ? QFStrDup(m_languages[m_active].name) : nullptr;
    *region = m_languages[m_active].region != nullptr ? QFStrDup(m_languages[m_active].region) : nullptr;
}
