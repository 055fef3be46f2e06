// IniFile: INI text held as maps of sections and keys, parsed once when
// opened and written back whole. Names and values are bytes; look-ups are exact
// and case-sensitive; sections and keys are written in the order of their first
// appearance.
//
// Relies on the load/save layer (data/load_save.h) for reading (save area first,
// else the game files) and for writing (the save area, atomically), and on the
// memory manager.
//
// Reading grammar: an optional UTF-8 byte-order mark; "#" and ";" start comments
// wherever blanks are skipped; everything before the first "[" is ignored; a
// repeated section header keeps the first section and drops the keys that follow
// it; a repeated key keeps the first value; a key whose "=" is followed by a line
// end is dropped. Values may be quoted with '"' or "'".
//
// Written form: "[section]" CR LF, then name="value" CR LF per key, every value in
// double quotes whatever it holds (one holding a double quote reads back up to it).
// A failed file write keeps the file dirty, so that the next write tries again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class IniFile {
public:
    // The maps are looked up by views of the caller's texts, without a copy; the written
    // orders come from the order numbers alone.
    struct NameHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    template <class T>
    using NameMap = std::unordered_map<std::string, T, NameHash, std::equal_to<>>;

    struct Key {
        std::string name;
        std::string value;              // never absent: empty when there is none
        int32_t order;                  // first appearance within the section
    };
    struct Section {
        std::string name;
        int32_t nextKey = 0;            // order number of the next key
        int32_t order;                  // first appearance within the file
        NameMap<Key> keys;
    };

    // Reads the file now when loadNow is set: from the game files alone when
    // gameFilesOnly is also set (the options file), else the save area first. A
    // missing file gives an empty IniFile that keeps its name.
    IniFile(const char* name, bool loadNow, bool gameFilesOnly);
    IniFile();                          // empty and nameless; fill it with SetText
    ~IniFile() = default;

    int SetText(const char* text);      // parses a copy of the text; 1
    int ReadIniFile();                  // reads (when no text is held) and parses; 1 parsed, 0 nothing read

    const Section* GetSection(const char* section) const;
    // Every section, in order of first appearance.
    std::vector<const Section*> SectionsInOrder() const;
    const Key* GetKey(const char* section, const char* key) const;
    int ReadInt(const char* section, const char* key, int def) const;
    double ReadFloat(const char* section, const char* key, double def) const;
    const char* ReadString(const char* section, const char* key, const char* def) const;

    // Marks the file dirty, then stores the value (1), or 0 for a null name. The
    // section "SYSTEM_COMMAND" stores nothing; its key "INI_FILE_FLUSH" with the
    // value "NOW" writes the file at once.
    int SetKey(const char* section, const char* key, const char* value);
    int DeleteKey(const char* section, const char* key);
    int DeleteSection(const char* section);

    // The written form; writes the file to the save area when dirty and named.
    std::string WriteIniFile(bool byFirstAppearance = true);
    int CalcFileSize() const;

    // The written orders: true when the first was seen first.
    static bool comparesections(const Section* a, const Section* b) { return a->order < b->order; }
    static bool comparekeys(const Key* a, const Key* b) { return a->order < b->order; }
    // The file steps: a whole file from the save area when it is there, else from the
    // game files (a new memory manager block, or null); a text written to the save area.
    static uint8_t* _sysReadIniFile(const char* name, int* size);
    static bool _sysWriteIniFile(const char* name, const char* text, int length);

    const char* FileName() const { return m_hasName ? m_fileName.c_str() : nullptr; }
    bool Dirty() const { return m_dirty; }
    bool LastWriteFailed() const { return m_lastWriteFailed; }

private:
    enum class KeyScan { None, Dropped, Read };

    void Parse();
    bool IsWhiteSpace() const;
    void SkipWhiteSpace();
    void NextLine();
    // The scanner's reads at the scan position: a section header's name, or a key's
    // name and value, into m_scanName and m_scanValue.
    bool GetSection();
    KeyScan GetKey();

    std::string m_fileName;
    bool m_hasName = false;
    std::string m_text;                 // raw text, held only while parsing
    int32_t m_pos = 0;                  // scan position
    int32_t m_lineCounter = 0;
    std::string m_scanName, m_scanValue;
    bool m_dirty = false;
    bool m_lastWriteFailed = false;
    bool m_gameFilesOnly = false;
    int32_t m_nextSection = 0;
    NameMap<Section> m_sections;
};

extern IniFile* g_pGameINI;                       // "options.ini" read at start-up, or null
extern int32_t g_LastFileSize;                    // size of the text most recently read or set
