// The tag store: the interned tag texts and the asset tag lists.
#include "runner/tag_manager.h"

#include <cstring>
#include <vector>

#include "core/console.h"
#include "core/core_hooks.h"
#include "core/game_chunk.h"
#include "core/hash_map.h"
#include "core/memory_manager.h"
#include "script/asset_lookup_hooks.h"
#include "script/script_main.h"

namespace {

using TagTextMap = CHashMap<const char*, const char*, 3>;
using AssetMap = CHashMap<int32_t, STagList, 3>;

TagTextMap* s_tags = nullptr;
AssetMap* s_assets = nullptr;
std::vector<char*> s_owned;                       // tags added at run time (the rest live in the game data)

constexpr uint64_t kTagEntryBytes = 32;            // a map entry: key, value, hash, with its slack

int32_t AssetKey(int index, int type) { return int32_t((uint32_t(type) << 24) | (uint32_t(index) & 0xFFFFFF)); }

void EnsureMaps()
{
    if (s_tags == nullptr) s_tags = new TagTextMap();
    if (s_assets == nullptr) s_assets = new AssetMap();
}

const char* Interned(const char* text)
{
    if (text == nullptr || s_tags == nullptr) return nullptr;
    const char* const* found = s_tags->Find(text);
    return found != nullptr ? *found : nullptr;
}

template <typename Map, typename Visit>
void ForEach(Map* map, Visit visit)
{
    if (map == nullptr) return;
    for (int32_t i = 0; i < map->m_curSize; ++i)
        if (map->m_elements[i].hash != 0) visit(map->m_elements[i]);
}

bool InList(const STagList& list, const char* tag)
{
    for (int32_t i = 0; i < list.count; ++i)
        if (list.tags[i] == tag) return true;
    return false;
}

// Grows the result array by doubling; false when out of memory.
template <typename T>
void Push(T*& array, int& count, int& capacity, T value)
{
    if (count == capacity) {
        capacity = capacity == 0 ? 256 : capacity * 2;
        array = static_cast<T*>(MemoryManager::ReAlloc(array, size_t(capacity) * sizeof(T), __FILE__, __LINE__, false));
    }
    array[count++] = value;
}

}  // namespace

// ---------------------------------------------------------------- lists

bool STagList::AddTags(const char** add, int n)
{
    const int32_t before = count;
    if (capacity < count + n) {
        tags = static_cast<const char**>(MemoryManager::ReAlloc(tags, size_t(count + n) * sizeof(char*), __FILE__, __LINE__, false));
        capacity = count + n;
    }
    for (int i = 0; i < n; ++i)
        if (!InList(*this, add[i])) tags[count++] = add[i];
    return count > before;
}

// ---------------------------------------------------------------- loading

bool CTagManager::LoadFromChunk(uint8_t* chunk, uint32_t length, uint8_t* base)
{
    Clean();
    if (length < 8) {
        GameData_Error("chunk \"TAGS\" of %u bytes has no version and tag count", length);
        return false;
    }
    const uint32_t version = ReadU32(chunk);
    if (version != TAGS_VERSION) {
        rel_csol->Output("unknown TAGS_VERSION:%d expected:%d\n", int(version), TAGS_VERSION);
        return false;
    }
    // Check everything before anything is kept.
    const uint32_t tagCount = ReadU32(chunk + 4);
    const uint64_t assetsAt = 8 + uint64_t(tagCount) * 4;
    if (tagCount > uint32_t(INT32_MAX) || assetsAt + 4 > length) {
        GameData_Error("chunk \"TAGS\" of %u bytes is shorter than its %u tags say", length, tagCount);
        return false;
    }
    const uint32_t assetCount = ReadU32(chunk + assetsAt);
    if (assetCount > uint32_t(INT32_MAX) || assetsAt + 4 + uint64_t(assetCount) * 4 > length) {
        GameData_Error("chunk \"TAGS\" of %u bytes is shorter than its %u tagged assets say", length, assetCount);
        return false;
    }
    // Every text is scanned here, against the budget; the tables below keep what was
    // checked. An asset record named by two slots is refused.
    ChunkBudget budget("TAGS", length);
    if (!budget.Distinct(chunk + assetsAt + 4, assetCount, "tagged asset")) return false;
    auto text = [&](uint32_t at) { return at == 0 ? "" : budget.Text(base, g_nWADSize, at); };
    for (uint32_t t = 0; t < tagCount; ++t) {
        if (text(ReadU32(chunk + 8 + 4 * size_t(t))) == nullptr || !budget.Make(kTagEntryBytes)) {
            if (!budget.Over()) GameData_Error("chunk \"TAGS\": tag %u lies outside the file", t);
            return false;
        }
    }
    for (uint32_t a = 0; a < assetCount; ++a) {
        const uint32_t at = ReadU32(chunk + assetsAt + 4 + 4 * size_t(a));
        const uint8_t* record = budget.Range(base, g_nWADSize, at, 8);
        const uint32_t k = record != nullptr ? ReadU32(record + 4) : 0;
        if (record == nullptr || k > uint32_t(INT32_MAX) ||
            budget.Range(base, g_nWADSize, uint64_t(at) + 8, uint64_t(k) * 4) == nullptr ||
            !budget.Make(kTagEntryBytes + uint64_t(k) * sizeof(char*))) {
            if (!budget.Over()) GameData_Error("chunk \"TAGS\": asset record %u lies outside the file", a);
            return false;
        }
        for (uint32_t i = 0; i < k; ++i) {
            const uint32_t tagAt = ReadU32(record + 8 + 4 * size_t(i));
            if (tagAt != 0 && budget.Text(base, g_nWADSize, tagAt) == nullptr) {
                if (!budget.Over()) GameData_Error("chunk \"TAGS\": a tag of asset record %u lies outside the file", a);
                return false;
            }
        }
    }

    // A refused chunk leaves no tables behind, as Clean does.
    EnsureMaps();
    for (uint32_t t = 0; t < tagCount; ++t) {
        const uint32_t at = ReadU32(chunk + 8 + 4 * size_t(t));
        const char* tag = at == 0 ? "" : reinterpret_cast<const char*>(base + at);   // checked above
        s_tags->Insert(tag, tag);
    }
    for (uint32_t a = 0; a < assetCount; ++a) {
        const uint8_t* record = base + ReadU32(chunk + assetsAt + 4 + 4 * size_t(a));
        const int32_t key = int32_t(ReadU32(record));
        const int32_t k = int32_t(ReadU32(record + 4));
        STagList list{k, k, nullptr};
        if (k > 0) {
            list.tags = static_cast<const char**>(MemoryManager::Alloc(size_t(k) * sizeof(char*), __FILE__, __LINE__, true));
            for (int32_t i = 0; i < k; ++i) {
                const uint32_t tagAt = ReadU32(record + 8 + 4 * size_t(i));
                list.tags[i] = tagAt == 0 ? nullptr : reinterpret_cast<const char*>(base + tagAt);   // checked above
            }
        }
        if (STagList* old = s_assets->Find(key)) MemoryManager::Free(old->tags);
        s_assets->Insert(key, list);
    }
    return true;
}

bool Tags_Load(uint8_t* chunk, uint32_t length, uint8_t* base) { return CTagManager::LoadFromChunk(chunk, length, base); }

void CTagManager::Clean()
{
    ForEach(s_assets, [](auto& e) { MemoryManager::Free(e.v.tags); });
    for (char* text : s_owned) MemoryManager::Free(text);
    s_owned.clear();
    delete s_assets;
    delete s_tags;
    s_assets = nullptr;
    s_tags = nullptr;
}

void FINALIZE_TagManager() { CTagManager::Clean(); }

// ---------------------------------------------------------------- operations

int CTagManager::GetTagPtrs2(const char** texts, int n, bool add)
{
    EnsureMaps();
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        const char* tag = Interned(texts[i]);
        if (tag == nullptr && add && texts[i] != nullptr && texts[i][0] != '\0') {
            const size_t size = std::strlen(texts[i]) + 1;
            char* copy = static_cast<char*>(MemoryManager::Alloc(size, __FILE__, __LINE__, false));
            std::memcpy(copy, texts[i], size);
            s_tags->Insert(copy, copy);
            s_owned.push_back(copy);
            tag = copy;
        }
        if (tag != nullptr) texts[kept++] = tag;
    }
    return kept;
}

STagList* CTagManager::GetTags(int index, int type)
{
    return s_assets != nullptr ? s_assets->Find(AssetKey(index, type)) : nullptr;
}

bool CTagManager::AddTags(int index, int type, const char** texts, int n)
{
    if (index < 0) return false;
    EnsureMaps();
    if (s_assets->Find(AssetKey(index, type)) == nullptr) s_assets->Insert(AssetKey(index, type), STagList{0, 0, nullptr});
    const int m = GetTagPtrs2(texts, n, true);
    return s_assets->Find(AssetKey(index, type))->AddTags(texts, m);
}

bool CTagManager::RemoveTags(int index, int type, const char** texts, int n)
{
    if (index < 0 || n <= 0) return false;
    STagList* list = GetTags(index, type);
    if (list == nullptr) return false;
    const int m = GetTagPtrs2(texts, n, false);
    bool removed = false;
    for (int i = 0; i < m; ++i) {
        for (int32_t j = 0; j < list->count; ++j) {
            if (list->tags[j] != texts[i]) continue;
            list->tags[j] = list->tags[--list->count];
            removed = true;
            break;
        }
    }
    return removed;
}

bool CTagManager::RemoveAllTags(int index, int type)
{
    STagList* list = GetTags(index, type);
    if (list == nullptr) return false;
    list->count = 0;
    return true;
}

bool CTagManager::AssetHasTags(int index, int type, const char** texts, int n, bool all)
{
    STagList* list = GetTags(index, type);
    if (list == nullptr) return false;
    if (n <= 0) return all;
    int m = 0;
    for (int i = 0; i < n; ++i) {
        const char* tag = Interned(texts[i]);
        if (tag == nullptr) {
            if (all) return false;
            continue;
        }
        texts[m++] = tag;
    }
    if (m == 0) return all;
    if (list->count == 0) return false;
    for (int i = 0; i < m; ++i) {
        const bool has = InList(*list, texts[i]);
        if (all && !has) return false;
        if (!all && has) return true;
    }
    return all;
}

int32_t* CTagManager::FindAssetsIds(const char** texts, int type, int n, int* count)
{
    *count = 0;
    if (n <= 0) return nullptr;
    const int m = GetTagPtrs2(texts, n, false);
    if (m == 0) return nullptr;
    int32_t* result = nullptr;
    int capacity = 0;
    ForEach(s_assets, [&](auto& e) {
        const int entryType = int(uint32_t(e.k) >> 24);
        if (type != -1 && entryType != type) return;
        bool any = false;
        for (int i = 0; i < m && !any; ++i) any = InList(e.v, texts[i]);
        if (!any) return;
        int32_t index = e.k & 0xFFFFFF;
        if (type == ASSET_TYPE_SCRIPT) {
            int assetType = -1;
            index = AssetIndexOf(Script_Id_Name(index), &assetType);
        }
        Push(result, *count, capacity, index);
    });
    return result;
}

const char** CTagManager::FindAssetNames(const char** texts, int n, int* count)
{
    *count = 0;
    if (n <= 0) return nullptr;
    const int m = GetTagPtrs2(texts, n, false);
    if (m == 0) return nullptr;
    const char** result = nullptr;
    int capacity = 0;
    ForEach(s_assets, [&](auto& e) {
        bool any = false;
        for (int i = 0; i < m && !any; ++i) any = InList(e.v, texts[i]);
        if (!any) return;
        const char* name = CoreResourceName(e.k & 0xFFFFFF, int(uint32_t(e.k) >> 24));
        if (name != nullptr) Push(result, *count, capacity, name);
    });
    return result;
}

void CTagManager::ConcatStrings(const STagList* list, char* out, int size)
{
    if (size <= 0) return;
    out[0] = '\0';
    if (list == nullptr) return;
    size_t used = 0;
    for (int32_t i = 0; i < list->count; ++i) {
        const char* parts[2] = {i > 0 ? "," : "", list->tags[i] != nullptr ? list->tags[i] : ""};
        for (const char* part : parts) {
            const size_t n = std::strlen(part);
            const size_t room = size_t(size) - 1 - used;
            const size_t take = n < room ? n : room;
            std::memcpy(out + used, part, take);
            used += take;
        }
    }
    out[used] = '\0';
}

void CTagManager::Debug_ShowAllTags()
{
    dbg_csol->Output("--- all tag names ----\n");
    ForEach(s_tags, [](auto& e) { dbg_csol->Output("%x: %s\n", unsigned(uintptr_t(e.v)), e.v); });
    dbg_csol->Output("--- all asset tags ----\n");
    char text[2048];
    ForEach(s_assets, [&](auto& e) {
        ConcatStrings(&e.v, text, sizeof text);
        dbg_csol->Output("%x:%s\n", unsigned(e.k), text);
    });
}
