// INI parsing and look-ups.
#include "data/ini_file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

IniFile* g_pGameINI = nullptr;
char* g_pGameININame = nullptr;

namespace {

bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }
bool IsCommentStart(char c) { return c == '#' || c == ';'; }

// The scanner over one text.
struct Scanner {
    const char* text;
    size_t length;
    size_t pos = 0;
    int lines = 0;

    bool AtEnd() const { return pos >= length; }
    char Here() const { return text[pos]; }

    void SkipBlanksAndComments()
    {
        while (!AtEnd()) {
            const char c = Here();
            if (IsBlank(c)) {
                if (c == '\n') ++lines;
                ++pos;
            } else if (IsCommentStart(c)) {
                while (!AtEnd() && Here() != '\r' && Here() != '\n') ++pos;
                ++lines;
                if (!AtEnd() && Here() == '\r') ++pos;
                if (!AtEnd() && Here() == '\n') ++pos;
            } else {
                return;
            }
        }
    }
};

}  // namespace

IniFile::IniFile(const char* path)
{
    if (path == nullptr) return;
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) return;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    SetText(text.data(), text.size());
}

void IniFile::SetText(const char* text, size_t length)
{
    Scanner s{text, length};
    if (length >= 3 && uint8_t(text[0]) == 0xEF && uint8_t(text[1]) == 0xBB && uint8_t(text[2]) == 0xBF) s.pos = 3;
    s.SkipBlanksAndComments();
    while (!s.AtEnd() && s.Here() != '[') ++s.pos;

    Section* current = nullptr;
    bool discarding = false;
    while (!s.AtEnd()) {
        if (s.Here() == '[') {
            const size_t start = s.pos + 1;
            size_t end = start;
            while (end < length && text[end] != ']') ++end;
            if (end >= length) return;            // no "]": the rest is ignored
            const std::string name(text + start, end - start);
            s.pos = end + 1;
            auto found = m_sections.find(name);
            if (found != m_sections.end()) {
                current = nullptr;
                discarding = true;
            } else {
                Section section;
                section.name = name;
                section.order = m_nextSection++;
                current = &m_sections.emplace(name, std::move(section)).first->second;
                discarding = false;
            }
            continue;
        }
        // A key.
        s.SkipBlanksAndComments();
        if (s.AtEnd() || s.Here() == '[') continue;
        size_t eq = s.pos;
        while (eq < length && text[eq] != '=') ++eq;
        if (eq >= length) {
            s.pos = length;
            break;
        }
        size_t nameEnd = eq;
        while (nameEnd > s.pos && (IsBlank(text[nameEnd - 1]) || IsCommentStart(text[nameEnd - 1]))) --nameEnd;
        const std::string name(text + s.pos, nameEnd - s.pos);
        s.pos = eq + 1;
        const int before = s.lines;
        s.SkipBlanksAndComments();
        if (s.lines != before) continue;          // "=" then a line end: no key
        std::string value;
        if (!s.AtEnd() && (s.Here() == '"' || s.Here() == '\'')) {
            const char quote = s.Here();
            ++s.pos;
            const size_t start = s.pos;
            while (!s.AtEnd() && s.Here() != quote && s.Here() != '\r' && s.Here() != '\n') ++s.pos;
            value.assign(text + start, s.pos - start);
            if (!s.AtEnd() && s.Here() == quote)
                while (!s.AtEnd() && s.Here() != '\r' && s.Here() != '\n') ++s.pos;
        } else {
            const size_t start = s.pos;
            while (!s.AtEnd() && !IsCommentStart(s.Here()) && s.Here() != '\r' && s.Here() != '\n') ++s.pos;
            size_t end = s.pos;
            while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
            value.assign(text + start, end - start);
        }
        if (discarding || current == nullptr) continue;
        if (current->keys.count(name) != 0) continue;
        current->keys.emplace(name, Key{name, value, current->nextKey++});
    }
}

const IniFile::Section* IniFile::GetSection(const char* section) const
{
    if (section == nullptr) return nullptr;
    auto found = m_sections.find(section);
    return found != m_sections.end() ? &found->second : nullptr;
}

const IniFile::Key* IniFile::GetKey(const char* section, const char* key) const
{
    const Section* s = GetSection(section);
    if (s == nullptr || key == nullptr) return nullptr;
    auto found = s->keys.find(key);
    return found != s->keys.end() ? &found->second : nullptr;
}

int IniFile::ReadInt(const char* section, const char* key, int fallback) const
{
    const Key* k = GetKey(section, key);
    return k != nullptr ? int(std::strtol(k->value.c_str(), nullptr, 10)) : fallback;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* fallback) const
{
    const Key* k = GetKey(section, key);
    return k != nullptr ? k->value.c_str() : fallback;
}

int IniFile::SetKey(const char* section, const char* key, const char* value)
{
    m_dirty = true;
    if (section == nullptr || key == nullptr) return 0;
    auto found = m_sections.find(section);
    if (found == m_sections.end()) {
        Section s;
        s.name = section;
        s.order = m_nextSection++;
        found = m_sections.emplace(section, std::move(s)).first;
    }
    Section& s = found->second;
    auto k = s.keys.find(key);
    if (k == s.keys.end()) k = s.keys.emplace(key, Key{key, "", s.nextKey++}).first;
    k->second.value = value != nullptr ? value : "";
    return 1;
}

std::vector<const IniFile::Section*> IniFile::SectionsInOrder() const
{
    std::vector<const Section*> out(size_t(m_nextSection), nullptr);
    for (const auto& [name, section] : m_sections) out[size_t(section.order)] = &section;
    std::vector<const Section*> result;
    for (const Section* s : out)
        if (s != nullptr) result.push_back(s);
    return result;
}
