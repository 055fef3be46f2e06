// IniFile: the scanner, the parser, edits and the written form.
#include "data/ini_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/console.h"
#include "core/memory_manager.h"
#include "data/load_save.h"

// Turns INI text into maps of sections and keys, answers look-ups from them, and writes them back
// as text. Reading fills the raw text buffer, and the parser then drives a small scanner that
// shares one position, one line counter and two scratch strings. Order numbers handed out during
// parsing and editing let the unordered maps be written in order of first appearance. Edits set a
// dirty flag, and only a dirty, named file reaches the save area when the text is written. Parsing
// adds to the maps without clearing them, so entries already held win over those of a text parsed
// later.
IniFile* g_pGameINI = nullptr;
int32_t g_LastFileSize = 0;

namespace {

bool Blank(char c)
{
    return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

bool CommentStart(char c)
{
    return c == '#' || c == ';';
}

// The entries of one map, by first appearance (firstSeen: comparesections or
// comparekeys) or by name, into items.
template <class Entry>
void EntriesInOrder(const IniFile::NameMap<Entry>& map, bool byFirstAppearance,
                    bool (*firstSeen)(const Entry*, const Entry*), std::vector<const Entry*>& items)
{
    // Clearing keeps the vector's storage, so a caller can pass the same one for section after
    // section. The pointers lead into the map and last until their entry is erased.
    items.clear();
    items.reserve(map.size());
    for (const auto& entry : map) items.push_back(&entry.second);
    // Order numbers and names are each unique within a map, so the unstable sort still gives one
    // fixed result. By name the comparison is by bytes, which puts "B" before "a".
    if (byFirstAppearance)
        std::sort(items.begin(), items.end(), firstSeen);
    else
        std::sort(items.begin(), items.end(), [](const Entry* a, const Entry* b) { return a->name < b->name; });
}

}  // namespace

IniFile::IniFile() = default;

// The game-files-only choice is kept only together with loadNow. Without it, a later ReadIniFile
// looks in the save area first.
IniFile::IniFile(const char* name, bool loadNow, bool gameFilesOnly)
    : m_fileName(name != nullptr ? name : ""), m_hasName(name != nullptr), m_gameFilesOnly(loadNow && gameFilesOnly)
{
    if (loadNow) ReadIniFile();
}

int IniFile::SetText(const char* text)
{
    m_text = text != nullptr ? text : "";
    g_LastFileSize = int32_t(m_text.size());
    Parse();
    return 1;
}

uint8_t* IniFile::_sysReadIniFile(const char* name, int* size)
{
    // A file present in the save area hides the one in the game files, and the result of reading
    // it is returned without trying the other.
    if (LoadSave::SaveFileExists(name)) return LoadSave::ReadSaveFile(name, size);
    if (LoadSave::BundleFileExists(name)) return LoadSave::ReadBundleFile(name, size);
    return nullptr;
}

bool IniFile::_sysWriteIniFile(const char* name, const char* text, int length)
{
    return LoadSave::WriteFile(name, text, length);
}

int IniFile::ReadIniFile()
{
    // Text already held is parsed as it is. Parsing empties the buffer, so the next call goes back
    // to the file.
    if (m_text.empty()) {
        if (!m_hasName) return 0;
        const char* name = m_fileName.c_str();
        int size = 0;
        uint8_t* data = nullptr;
        if (m_gameFilesOnly) {
            if (LoadSave::BundleFileExists(name)) data = LoadSave::ReadBundleFile(name, &size);
        } else {
            data = _sysReadIniFile(name, &size);
        }
        if (data == nullptr) return 0;
        m_text.assign(reinterpret_cast<const char*>(data), size_t(size));
        MemoryManager::Free(data);
        g_LastFileSize = size;
    }
    Parse();
    return 1;
}

// ---------------------------------------------------------------- scanner

bool IniFile::IsWhiteSpace() const
{
    if (m_pos >= int32_t(m_text.size())) return false;
    const char c = m_text[size_t(m_pos)];
    return Blank(c) || CommentStart(c);
}

void IniFile::NextLine()
{
    const int32_t len = int32_t(m_text.size());
    while (m_pos < len && m_text[size_t(m_pos)] != '\r' && m_text[size_t(m_pos)] != '\n') ++m_pos;
    // CR LF counts as one line end, and so does either character alone. The counter also rises
    // when a comment runs to the end of the text, which GetKey sees as a line change.
    ++m_lineCounter;
    if (m_pos < len && m_text[size_t(m_pos)] == '\r') {
        ++m_pos;
        if (m_pos < len && m_text[size_t(m_pos)] == '\n') ++m_pos;
    } else if (m_pos < len) {
        ++m_pos;
    }
}

void IniFile::SkipWhiteSpace()
{
    const int32_t len = int32_t(m_text.size());
    while (m_pos < len) {
        const char c = m_text[size_t(m_pos)];
        if (Blank(c)) {
            // Only LF is counted among blanks, so a CR LF pair adds one and not two.
            if (c == '\n') ++m_lineCounter;
            ++m_pos;
        } else if (CommentStart(c)) {
            NextLine();
        } else {
            break;
        }
    }
}

bool IniFile::GetSection()
{
    std::string& name = m_scanName;
    // At "[": the name runs to the next "]", unchanged.
    const size_t close = m_text.find(']', size_t(m_pos) + 1);
    // An unclosed header ends the parse: the position goes to the end of the text and the sections
    // read so far are kept.
    if (close == std::string::npos) {
        m_pos = int32_t(m_text.size());
        return false;
    }
    name = m_text.substr(size_t(m_pos) + 1, close - size_t(m_pos) - 1);
    m_pos = int32_t(close + 1);
    return true;
}

// Reads one entry and reports how it went. None means a section header, the end of the text or no
// further "="; Dropped means the value was missing on its line; Read leaves the name and value in
// the scratch strings, which the next scan overwrites.
IniFile::KeyScan IniFile::GetKey()
{
    std::string& name = m_scanName;
    std::string& value = m_scanValue;
    const int32_t len = int32_t(m_text.size());
    SkipWhiteSpace();
    if (m_pos >= len || m_text[size_t(m_pos)] == '[') return KeyScan::None;
    const size_t eq = m_text.find('=', size_t(m_pos));
    if (eq == std::string::npos) {
        m_pos = len;
        return KeyScan::None;
    }
    // Blanks and comment characters before the "=" are trimmed from the name, so "speed =5" gives
    // "speed".
    size_t nameEnd = eq;
    while (nameEnd > size_t(m_pos) && (Blank(m_text[nameEnd - 1]) || CommentStart(m_text[nameEnd - 1]))) --nameEnd;
    name.assign(m_text, size_t(m_pos), nameEnd - size_t(m_pos));
    value.clear();
    m_pos = int32_t(eq + 1);
    // A name whose "=" is the last character of the text is kept with an empty value, unlike one
    // followed by a line end.
    if (m_pos >= len) return KeyScan::Read;
    const int32_t line = m_lineCounter;
    SkipWhiteSpace();
    // A changed line counter shows that the skip left the key's line, so what comes next is not
    // its value. The position already stands at the next entry, where the following call starts.
    if (m_lineCounter != line) return KeyScan::Dropped;
    if (m_pos >= len) return KeyScan::Read;
    const char first = m_text[size_t(m_pos)];
    if (first == '"' || first == '\'') {
        // A quoted value runs to the same quote character or to the line end, whichever comes
        // first. Comment characters inside it are kept, and the rest of the line after the closing
        // quote is ignored: "x;y" followed by z gives x;y.
        size_t end = size_t(m_pos) + 1;
        while (end < size_t(len) && m_text[end] != first && m_text[end] != '\r' && m_text[end] != '\n') ++end;
        value.assign(m_text, size_t(m_pos) + 1, end - size_t(m_pos) - 1);
        if (end < size_t(len) && m_text[end] == first) {
            ++end;
            while (end < size_t(len) && m_text[end] != '\r' && m_text[end] != '\n') ++end;
        }
        m_pos = int32_t(end);
        return KeyScan::Read;
    }
    // An unquoted value stops at a comment character or line end and loses its trailing spaces and
    // tabs, so a=12 ; note gives 12. The comment itself is left for the next skip.
    size_t end = size_t(m_pos);
    while (end < size_t(len) && !CommentStart(m_text[end]) && m_text[end] != '\r' && m_text[end] != '\n') ++end;
    size_t valueEnd = end;
    while (valueEnd > size_t(m_pos) && (m_text[valueEnd - 1] == ' ' || m_text[valueEnd - 1] == '\t')) --valueEnd;
    value.assign(m_text, size_t(m_pos), valueEnd - size_t(m_pos));
    m_pos = int32_t(end);
    return KeyScan::Read;
}

void IniFile::Parse()
{
    const int32_t len = int32_t(m_text.size());
    m_pos = 0;
    m_lineCounter = 0;
    // The casts matter where char is signed: the byte 0xEF would then be negative and never equal
    // the constant.
    if (len >= 3 && static_cast<unsigned char>(m_text[0]) == 0xEF && static_cast<unsigned char>(m_text[1]) == 0xBB &&
        static_cast<unsigned char>(m_text[2]) == 0xBF)
        m_pos = 3;
    // Leading comments are skipped before the search for "[", so a bracket inside them does not
    // open a section.
    SkipWhiteSpace();
    while (m_pos < len && m_text[size_t(m_pos)] != '[') ++m_pos;
    while (m_pos < len && m_text[size_t(m_pos)] == '[') {
        if (!GetSection()) break;
        // Copied because GetKey reuses the same scratch string for key names.
        const std::string sectionName = m_scanName;
        // Stays null for a repeated section. Its keys are still scanned, to reach the next header,
        // but none is stored.
        Section* current = nullptr;
        const int32_t number = m_nextSection++;
        if (auto [it, added] = m_sections.try_emplace(sectionName); added) {
            it->second.name = sectionName;
            it->second.order = number;
            current = &it->second;
        }
        const std::string& name = m_scanName;
        const std::string& value = m_scanValue;
        while (m_pos < len) {
            const KeyScan scan = GetKey();
            if (scan == KeyScan::None) break;
            if (scan == KeyScan::Dropped || current == nullptr) continue;
            // A repeated key uses up a number too, which leaves a gap but keeps the order: a, a, b
            // stores a as 0 and b as 2.
            const int32_t keyNumber = current->nextKey++;
            if (auto [it, added] = current->keys.try_emplace(name); added) it->second = Key{name, value, keyNumber};
        }
    }
    m_text.clear();
    m_text.shrink_to_fit();
    m_scanName.clear();
    m_scanValue.clear();
}

// ---------------------------------------------------------------- look-ups

std::vector<const IniFile::Section*> IniFile::SectionsInOrder() const
{
    std::vector<const Section*> sections;
    EntriesInOrder(m_sections, true, comparesections, sections);
    return sections;
}

const IniFile::Section* IniFile::GetSection(const char* section) const
{
    if (section == nullptr) return nullptr;
    const auto it = m_sections.find(std::string_view(section));
    return it != m_sections.end() ? &it->second : nullptr;
}

const IniFile::Key* IniFile::GetKey(const char* section, const char* key) const
{
    const Section* s = GetSection(section);
    if (s == nullptr || key == nullptr) return nullptr;
    const auto it = s->keys.find(std::string_view(key));
    return it != s->keys.end() ? &it->second : nullptr;
}

int IniFile::ReadInt(const char* section, const char* key, int def) const
{
    const Key* k = GetKey(section, key);
    // The default serves only a missing key. A value that does not start with a number gives 0,
    // and "12abc" gives 12.
    return k != nullptr ? int(std::strtol(k->value.c_str(), nullptr, 10)) : def;
}

double IniFile::ReadFloat(const char* section, const char* key, double def) const
{
    const Key* k = GetKey(section, key);
    return k != nullptr ? std::strtod(k->value.c_str(), nullptr) : def;
}

const char* IniFile::ReadString(const char* section, const char* key, const char* def) const
{
    const Key* k = GetKey(section, key);
    // The text belongs to the stored key, so the pointer must not be used after that key is
    // changed or deleted.
    return k != nullptr ? k->value.c_str() : def;
}

// ---------------------------------------------------------------- edits

int IniFile::SetKey(const char* section, const char* key, const char* value)
{
    // Set before the command test because WriteIniFile writes only a dirty file; this way a flush
    // writes even when nothing else has changed.
    m_dirty = true;
    if (section != nullptr && std::strcmp(section, "SYSTEM_COMMAND") == 0) {
        if (key != nullptr && value != nullptr && std::strcmp(key, "INI_FILE_FLUSH") == 0 && std::strcmp(value, "NOW") == 0)
            WriteIniFile(true);
        return 1;
    }
    if (section == nullptr || key == nullptr) return 0;
    auto it = m_sections.find(std::string_view(section));
    if (it == m_sections.end()) {
        it = m_sections.emplace(section, Section{}).first;
        it->second.name = section;
        it->second.order = m_nextSection++;
    }
    Section& s = it->second;
    auto k = s.keys.find(std::string_view(key));
    // A new key takes the next order number and is written last in its section, while an existing
    // one keeps its place. Deleted numbers are not reused, so a key deleted and set again moves to
    // the end.
    if (k == s.keys.end()) k = s.keys.emplace(key, Key{key, std::string(), s.nextKey++}).first;
    k->second.value = value != nullptr ? value : "";
    return 1;
}

int IniFile::DeleteKey(const char* section, const char* key)
{
    const auto it = section != nullptr ? m_sections.find(section) : m_sections.end();
    if (it == m_sections.end() || key == nullptr) return 0;
    // Removing the last key leaves the section in the map, and its header is still written.
    if (it->second.keys.erase(key) == 0) return 0;
    m_dirty = true;
    return 1;
}

int IniFile::DeleteSection(const char* section)
{
    if (section == nullptr || m_sections.erase(section) == 0) return 0;
    m_dirty = true;
    return 1;
}

// ---------------------------------------------------------------- writing

int IniFile::CalcFileSize() const
{
    int size = 0;
    for (const auto& [name, s] : m_sections) {
        // The 4 stands for the brackets and CR LF, and the 5 below for "=", two quotes and CR LF.
        // Section a with k="12" gives 5 + 8 = 13 bytes, the exact length written, so the two must
        // change together.
        size += int(name.size()) + 4;
        for (const auto& [keyName, k] : s.keys) size += int(keyName.size() + k.value.size()) + 5;
    }
    return size;
}

std::string IniFile::WriteIniFile(bool byFirstAppearance)
{
    std::vector<const Section*> sections;
    EntriesInOrder(m_sections, byFirstAppearance, comparesections, sections);
    std::string out;
    out.reserve(size_t(CalcFileSize()));
    std::vector<const Key*> keys;   // one section's, the block reused
    for (const Section* s : sections) {
        out += "[";
        out += s->name;
        out += "]\r\n";
        EntriesInOrder(s->keys, byFirstAppearance, comparekeys, keys);
        for (const Key* k : keys) {
            // A value holding a double quote but no apostrophe goes in apostrophes, which
            // the reader takes alike: in double quotes it would read back cut at its first
            // double quote. A value holding both still loses what follows its first one.
            const bool apostrophes = k->value.find('"') != std::string::npos && k->value.find('\'') == std::string::npos;
            const char quote = apostrophes ? '\'' : '"';
            out += k->name;
            out += '=';
            out += quote;
            out += k->value;
            out += quote;
            out += "\r\n";
        }
    }
    // The text is returned whether or not a file is written. An unchanged or nameless file skips
    // the write and leaves the last failure flag as it was.
    if (m_dirty && m_hasName) {
        // A failed write keeps the changes marked, so a later close tries again.
        m_lastWriteFailed = !_sysWriteIniFile(m_fileName.c_str(), out.data(), int(out.size()));
        if (m_lastWriteFailed) dbg_csol->Output("IniFile: could not write %s\n", m_fileName.c_str());
        else m_dirty = false;
    }
    return out;
}
