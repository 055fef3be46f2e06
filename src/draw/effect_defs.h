// Effect types as the game data's effect definitions chunk ("FEDS") describes them:
// each effect's kind (filter or script effect), what implements it and its declared
// parameters, kept by name for the effects manager.
#pragma once

#include <cstddef>
#include <cstdint>

struct EffectParameterInfo {
    char* m_pName = nullptr;                      // owned
    char* m_pDisplayName = nullptr;               // owned
    float m_timeModulus = 0.0f;                   // "convertValueToTimeModulated"; 0 none
    int32_t m_type = 0;                           // 1 float, 2 int, 3 bool, 4 sampler, 0 unknown
    int32_t m_elements = 0;
    int32_t m_arraySize = 0;
    void* m_pDefaults = nullptr;                  // owned blocks of elements x max(array size, 1) values,
    void* m_pMin = nullptr;                       // or null; samplers hold owned strings
    void* m_pMax = nullptr;
    bool m_repeat = false;                        // sampler options
    bool m_filter = false;

    EffectParameterInfo() = default;
    ~EffectParameterInfo();
    EffectParameterInfo(const EffectParameterInfo&) = delete;
    EffectParameterInfo& operator=(const EffectParameterInfo&) = delete;
    int32_t ValueCount() const { return m_elements * (m_arraySize != 0 ? m_arraySize : 1); }
};

class EffectInfo {
public:
    char* m_pName = nullptr;                      // owned
    char* m_pDisplayName = nullptr;
    char* m_pImplementationName = nullptr;        // kind 1: "<name>_shader"; kind 2: the constructor script
    int32_t m_kind = 0;                           // 1 filter, 2 script effect, 0 neither
    int32_t m_numParams = 0;
    EffectParameterInfo* m_pParams = nullptr;     // owned

    EffectInfo() = default;
    ~EffectInfo();
    EffectInfo(const EffectInfo&) = delete;
    EffectInfo& operator=(const EffectInfo&) = delete;

    // Fills an empty info from a JSON description; text that is not JSON is reported
    // ("JSON parse error") and leaves the info empty (kind 0).
    void SetupFromJson(const char* text);
};

// The descriptions by name. A later one of the same name replaces an earlier one.
void EffectInfo_Add(const char* name, EffectInfo* info);
// The description of that name, or null. (Made-up descriptions come with instances.)
EffectInfo* EffectInfo_Find(const char* name);
void EffectInfo_Clear();

// The "FEDS" chunk: a word not read, a count, then per entry the offset (from the game
// data's start) of a name offset and a JSON text offset. False, with the table as it
// was, when an offset or text lies outside the data.
bool EffectDefs_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
