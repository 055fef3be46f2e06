// INI text: named sections of named keys with text values, parsed once as a whole.
// Names are bytes, compared exactly (case-sensitive).
//
// Not done yet: writing the file back, deletions and the INI built-ins come with the
// files subsystem; this is what the start-up's "options.ini" needs: reading, look-ups
// and setting keys in memory.
#pragma once

#include <map>
#include <string>
#include <vector>

class IniFile {
public:
    struct Key {
        std::string name;
        std::string value;                        // empty when none
        int order;                                // first appearance in the section
    };
    struct Section {
        std::string name;
        std::map<std::string, Key> keys;
        int nextKey = 0;
        int order;                                // first appearance in the file
    };

    IniFile() = default;
    // Reads the file at the path; a missing file gives an empty IniFile.
    explicit IniFile(const char* path);
    // Parses a text (replaces nothing: sections and keys met first stay).
    void SetText(const char* text, size_t length);

    const Section* GetSection(const char* section) const;
    const Key* GetKey(const char* section, const char* key) const;
    int ReadInt(const char* section, const char* key, int fallback) const;
    const char* ReadString(const char* section, const char* key, const char* fallback) const;
    // 0 for a null section or key name, else 1.
    int SetKey(const char* section, const char* key, const char* value);
    // Sections in order of first appearance.
    std::vector<const Section*> SectionsInOrder() const;

    bool m_dirty = false;

private:
    std::map<std::string, Section> m_sections;
    int m_nextSection = 0;
};

extern IniFile* g_pGameINI;                       // "options.ini" beside the game file; null when absent
extern char* g_pGameININame;                      // its path (QFStrDup); null when none
