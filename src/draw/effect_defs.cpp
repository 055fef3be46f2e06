// Reading effect descriptions from JSON (json-c; values converted as script values are)
// and from the effect definitions chunk.
#include "draw/effect_defs.h"

#include <json-c/json.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/game_chunk.h"
#include "core/layer_elements.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/json_encode.h"
#include "script/code_error.h"

namespace {

std::map<std::string, EffectInfo*> s_effectInfos;

void FreeValues(int32_t type, int32_t count, void*& block)
{
    if (type == 4 && block != nullptr)
        for (int32_t i = 0; i < count; ++i) QFStrFree(static_cast<char**>(block)[i]);
    ::operator delete(block);
    block = nullptr;
}

json_object* Member(json_object* o, const char* key)
{
    json_object* v = nullptr;
    return json_object_object_get_ex(o, key, &v) ? v : nullptr;
}

char* StringMember(json_object* o, const char* key)
{
    json_object* v = Member(o, key);
    return v != nullptr && json_object_is_type(v, json_type_string) ? QFStrDup(json_object_get_string(v)) : nullptr;
}

// A member as the script value the JSON reader makes of it (json_parse_ext). Only
// values are made so, never the description's objects (one given as a value reads as
// undefined): a struct's members would take variable slots while the game is loading,
// before the compiled code has claimed its own.
struct ScriptValue {
    RValue v;
    explicit ScriptValue(json_object* o)
    {
        SetUndefined(&v);
        if (!json_object_is_type(o, json_type_object)) json_parse_ext(&v, "", o);
    }
    ~ScriptValue() { FREE_RValue(&v); }
    ScriptValue(const ScriptValue&) = delete;
    ScriptValue& operator=(const ScriptValue&) = delete;
};

float FloatOf(json_object* o)
{
    ScriptValue value(o);
    return QFGetFloat(&value.v, 0);
}

int32_t Int32Of(json_object* o)
{
    ScriptValue value(o);
    return QFGetInt32(&value.v, 0);
}

// Converted as a built-in's argument of the type would be, type errors and all.
void Convert(int32_t type, json_object* o, void* block, int32_t i)
{
    ScriptValue value(o);
    switch (type) {
    case 1: static_cast<float*>(block)[i] = QFGetFloat(&value.v, 0); break;
    case 2: static_cast<int32_t*>(block)[i] = QFGetInt32(&value.v, 0); break;
    case 3: static_cast<uint8_t*>(block)[i] = QFGetBool(&value.v, 0) ? 1 : 0; break;
    case 4: static_cast<char**>(block)[i] = QFStrDup(QFGetString(&value.v, 0)); break;
    default: break;
    }
}

// The values of one key (or two, the first found as an array wins, then a single
// value when the parameter holds exactly one).
// The block goes to out before its values are converted, so a conversion that raises
// its error leaves it to the parameter to free.
void ReadValues(const EffectParameterInfo& p, json_object* o, const char* key, const char* otherKey, void*& out)
{
    const int32_t n = p.ValueCount();
    const size_t size = EffectParamValueSize(p.m_type);
    json_object* array = nullptr;
    for (const char* k : {key, otherKey}) {
        json_object* v = k != nullptr ? Member(o, k) : nullptr;
        if (v != nullptr && json_object_is_type(v, json_type_array)) {
            array = v;
            break;
        }
    }
    if (array != nullptr) {
        if (n <= 0 || size == 0) return;
        void* block = out = ::operator new(size * size_t(n));
        std::memset(block, 0, size * size_t(n));
        const int32_t length = int32_t(json_object_array_length(array));
        for (int32_t i = 0; i < n && i < length; ++i) Convert(p.m_type, json_object_array_get_idx(array, size_t(i)), block, i);
        return;
    }
    if (p.m_elements != 1 || p.m_arraySize != 0 || size == 0) return;
    // The single form tries "default" first.
    json_object* single = otherKey != nullptr ? Member(o, otherKey) : nullptr;
    if (single == nullptr) single = Member(o, key);
    if (single == nullptr) return;
    void* block = out = ::operator new(size);
    std::memset(block, 0, size);
    Convert(p.m_type, single, block, 0);
}

}  // namespace

EffectParameterInfo::~EffectParameterInfo()
{
    QFStrFree(m_pName);
    QFStrFree(m_pDisplayName);
    const int32_t n = ValueCount();
    FreeValues(m_type, n, m_pDefaults);
    FreeValues(m_type, n, m_pMin);
    FreeValues(m_type, n, m_pMax);
}

EffectInfo::~EffectInfo()
{
    QFStrFree(m_pName);
    QFStrFree(m_pDisplayName);
    QFStrFree(m_pImplementationName);
    delete[] m_pParams;
}

void EffectInfo::SetupFromJson(const char* text)
{
    // Released however the reading ends: a value of the wrong type raises its error.
    const std::unique_ptr<json_object, int (*)(json_object*)> tree(text != nullptr ? json_tokener_parse(text) : nullptr,
                                                                   json_object_put);
    json_object* root = tree.get();
    if (root == nullptr) {
        QFError("JSON parse error");
        return;
    }
    if (!json_object_is_type(root, json_type_object)) return;
    m_pName = StringMember(root, "name");
    m_pDisplayName = StringMember(root, "displayname");
    json_object* type = Member(root, "type");
    const char* kind = type != nullptr && json_object_is_type(type, json_type_string) ? json_object_get_string(type) : "";
    if (std::strcmp(kind, "effect") == 0) {
        m_kind = 2;
        m_pImplementationName = StringMember(root, "scriptname");
    } else {
        m_kind = std::strcmp(kind, "filter") == 0 ? 1 : 0;
        const std::string shader = std::string(m_pName != nullptr ? m_pName : "") + "_shader";
        m_pImplementationName = QFStrDup(shader.c_str());
    }
    json_object* params = Member(root, "parameters");
    if (params != nullptr && json_object_is_type(params, json_type_array)) {
        const size_t count = json_object_array_length(params);
        m_pParams = count > 0 ? new EffectParameterInfo[count] : nullptr;
        for (size_t i = 0; i < count; ++i) {
            json_object* po = json_object_array_get_idx(params, i);
            if (po == nullptr || !json_object_is_type(po, json_type_object)) {
                dbg_csol->Output("Malformed parameter in filter/effect %s\n", m_pName != nullptr ? m_pName : "");
                continue;
            }
            EffectParameterInfo& p = m_pParams[m_numParams++];
            p.m_pName = StringMember(po, "name");
            p.m_pDisplayName = StringMember(po, "displayname");
            if (json_object* t = Member(po, "convertValueToTimeModulated")) p.m_timeModulus = FloatOf(t);
            json_object* pt = Member(po, "type");
            const char* ptype = pt != nullptr && json_object_is_type(pt, json_type_string) ? json_object_get_string(pt) : "";
            static const char* const kTypes[] = {"float", "int", "bool", "sampler"};
            for (int32_t k = 0; k < 4; ++k)
                if (std::strcmp(ptype, kTypes[k]) == 0) p.m_type = k + 1;
            if (json_object* v = Member(po, "elements")) p.m_elements = Int32Of(v);
            if (json_object* v = Member(po, "arraysize")) p.m_arraySize = Int32Of(v);
            // Negative sizes would make negative blocks: treat them as absent.
            if (p.m_elements < 0) p.m_elements = 0;
            if (p.m_arraySize < 0) p.m_arraySize = 0;
            // A description's two numbers must not size blocks that would take the
            // machine's memory: past 2^20 values the parameter gets none.
            if (int64_t(p.m_elements) * (p.m_arraySize != 0 ? p.m_arraySize : 1) > (1 << 20)) p.m_elements = 0;
            ReadValues(p, po, "defaults", "default", p.m_pDefaults);
            ReadValues(p, po, "min", nullptr, p.m_pMin);
            ReadValues(p, po, "max", nullptr, p.m_pMax);
            if (p.m_type == 4) {
                json_object* options = Member(po, "options");
                if (options != nullptr && json_object_is_type(options, json_type_string)) {
                    std::string words = json_object_get_string(options);
                    size_t start = 0;
                    while (start <= words.size()) {
                        const size_t bar = words.find('|', start);
                        const std::string word = words.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
                        if (word == "repeat") p.m_repeat = true;
                        if (word == "filter") p.m_filter = true;
                        if (bar == std::string::npos) break;
                        start = bar + 1;
                    }
                }
            }
        }
    }
}

void EffectInfo_Add(const char* name, EffectInfo* info)
{
    if (name == nullptr) {
        delete info;
        return;
    }
    auto [it, added] = s_effectInfos.emplace(name, info);
    if (!added) {
        delete it->second;
        it->second = info;
    }
}

EffectInfo* EffectInfo_Find(const char* name)
{
    if (name == nullptr) return nullptr;
    auto it = s_effectInfos.find(name);
    return it != s_effectInfos.end() ? it->second : nullptr;
}

void EffectInfo_Clear()
{
    for (auto& [name, info] : s_effectInfos) delete info;
    s_effectInfos.clear();
}

bool EffectDefs_Load(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    if (length < 8) return length == 0;
    const uint32_t count = ReadU32(chunk + 4);
    if (uint64_t(count) * 4 > length - 8) return false;
    // Every entry is checked before any is read, so a damaged chunk changes nothing.
    struct Entry {
        const char* name;
        const char* json;
    };
    std::vector<Entry> entries;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t at = ReadU32(chunk + 8 + 4 * size_t(i));
        const uint8_t* e = DataRange(base, g_nWADSize, at, 8);
        if (at == 0 || e == nullptr) return false;
        const char* name = DataString(base, g_nWADSize, ReadU32(e));
        const char* json = DataString(base, g_nWADSize, ReadU32(e + 4));
        if (ReadU32(e) == 0 || ReadU32(e + 4) == 0 || name == nullptr || json == nullptr) return false;
        entries.push_back({name, json});
    }
    for (const Entry& e : entries) {
        // Owned here until filed: a value of the wrong type raises its error.
        std::unique_ptr<EffectInfo> info(new EffectInfo());
        info->SetupFromJson(e.json);
        EffectInfo_Add(e.name, info.release());
    }
    return true;
}
