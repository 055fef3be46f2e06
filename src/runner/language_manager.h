// The language tables of the game data file ("LANG"): string ids, and per language a
// name, a region and a text per string id; and the active language.
//
// Relies on the loaded game data for the texts (they are not copied).
#pragma once

#include <cstdint>

class CLangMan {
public:
    struct Language {
        const char* name;                         // in the game data; null for none
        const char* region;
        const char** texts;                       // m_stringCount texts (null where none)
    };

    // Reads the tables. False (reported, naming the chunk) when the chunk is damaged;
    // nothing is then kept.
    static bool Language_Load(uint8_t* chunk, uint32_t length, uint8_t* file);
    // Both given and at least one language: the first language whose name and region
    // match; else among those whose name matches the last with an empty region, or
    // else the first; else language 0.
    static void SetActiveLanguage(const char* name, const char* region);
    // Copies (QFStrDup) of the active language's name and region; nulls when there is
    // no active language.
    static void GetActiveLanguage(char** name, char** region);
    static void Clean();                          // no languages, active -1

    static int32_t m_languageCount;
    static int32_t m_stringCount;
    static const char** m_stringIds;              // owned array of texts in the game data
    static Language* m_languages;                 // owned
    static int32_t m_active;                      // -1 without tables
};
