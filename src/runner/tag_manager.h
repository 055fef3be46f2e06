// Asset tags: the tag texts, interned so that tags compare by pointer, and each
// asset's list of tags, keyed by (asset type << 24) | index. Filled from the game
// data's TAGS chunk and changed by the tag built-ins.
//
// Relies on the built-ins' asset table for names (CoreResourceName, core/core_hooks.h)
// and lookups by name (AssetIndexOf, script/asset_lookup_hooks.h), and on the script
// table for script ids.
#pragma once

#include <cstdint>

struct STagList {
    int32_t count;
    int32_t capacity;
    const char** tags;                            // interned texts; memory manager block
    // Appends each interned tag not yet in the list; whether the list grew.
    bool AddTags(const char** add, int n);
};

class CTagManager {
public:
    static bool LoadFromChunk(uint8_t* chunk, uint32_t length, uint8_t* base);
    // Replaces each text by its interned text, compacted to the front; texts not
    // interned are dropped, or with add (and not empty) interned as owned copies.
    static int GetTagPtrs2(const char** texts, int n, bool add);
    static STagList* GetTags(int index, int type);
    static bool AddTags(int index, int type, const char** texts, int n);
    static bool RemoveTags(int index, int type, const char** texts, int n);
    static bool RemoveAllTags(int index, int type);
    static bool AssetHasTags(int index, int type, const char** texts, int n, bool all);
    // New arrays (memory manager; the caller frees them), or null with count 0.
    static int32_t* FindAssetsIds(const char** texts, int type, int n, int* count);
    static const char** FindAssetNames(const char** texts, int n, int* count);
    // The list's tags joined by ",", at most size - 1 bytes.
    static void ConcatStrings(const STagList* list, char* out, int size = 2048);
    static void Debug_ShowAllTags();
    static void Clean();
};

constexpr int TAGS_VERSION = 1;
constexpr int ASSET_TYPE_SCRIPT = 5;

bool Tags_Load(uint8_t* chunk, uint32_t length, uint8_t* base);
void FINALIZE_TagManager();
