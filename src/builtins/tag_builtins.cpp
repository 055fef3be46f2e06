// Asset tag built-ins over the runner's tag registry.
#include "builtins/tag_builtins.h"

#include <string>
#include <vector>

#include "builtins/arrays.h"
#include "builtins/resources.h"
#include "core/console.h"
#include "core/memory_manager.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "runner/tag_manager.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// Answers script queries about asset tags and edits them, turning loosely typed script arguments
// into the index, type and text lists that CTagManager works on. Calls about one asset go through
// ResolveAsset; calls that take tags go through ParseTagsArray, and WithTags joins the two for
// adding, removing and testing. The result is set to an empty array or 0 before any argument is
// checked, so a rejected call still returns a value of the expected kind. No state is kept here;
// the tags live in the registry.
constexpr int32_t kLastAssetType = 13;

// The tag texts of a string or an array's strings (the values' own texts, valid while
// the arguments live); false, with the console message, for anything else.
bool ParseTagsArray(RValue* args, int position, const char* name, std::vector<const char*>& tags)
{
    // Positions count from 0 in code but from 1 in the messages, so position 1 is reported as
    // parameter 2.
    const RValue& v = args[position];
    if (v.Kind() == VALUE_STRING) {
        tags.push_back(QFGetString(args, position));
        return true;
    }
    if (v.Kind() != VALUE_ARRAY) {
        dbg_csol->Output("%s: parameter %d should be string or array of strings\n", name, position + 1);
        return false;
    }
    if (v.pArray == nullptr || v.pArray->length <= 0) {
        dbg_csol->Output("%s: array parameter %d invalid\n", name, position + 1);
        return false;
    }
    for (int i = 0; i < v.pArray->length; ++i) {
        RValue& e = v.pArray->m_Array[i];
        // Elements that are not strings are skipped without a message. An array such as [1, "a"]
        // yields one tag, and an array of numbers alone yields none yet still counts as success.
        if (e.Kind() == VALUE_STRING) tags.push_back(QFGetString(&e, 0));
    }
    return true;
}

const char* TypeName(int32_t type)
{
    // The range test comes first because the type may be a number straight from the script, as
    // with the given type in ResolveAsset's mismatch message.
    return type >= 0 && type <= kLastAssetType ? ResourceGetTypeName(type) : "unknown";
}

// An index of -1 means that nothing was resolved. ResolveAsset can return true in that state, so
// its success alone doesn't prove that there is an asset.
struct Asset {
    int32_t index = -1;
    int32_t type = -1;
};

// Resolves the asset argument with the type argument at position n; false (after the
// report) when the call must stop.
bool ResolveAsset(int argc, RValue* args, int n, const char* name, Asset& asset)
{
    // The type argument is optional and comes last, so n is also the count of arguments before it.
    // With n = 2 (asset, tags) a call may have 2 or 3 arguments, and the type is args[2].
    if (argc != n && argc != n + 1) {
        QFError("%s() - wrong number of arguments", name);
        return false;
    }
    const RValue& a = args[0];
    const bool typed = argc == n + 1;
    // A bare number doesn't say which kind of asset it indexes, while a name or a reference
    // carries its type with it.
    if (!typed && a.Kind() != VALUE_STRING && a.Kind() != VALUE_REF) {
        QFError("%s() - asset type argument is required for numeric asset indexes", name);
        return false;
    }
    bool named = false;
    if (a.Kind() == VALUE_STRING) {
        // The lookup fills in the type as well as the index, which is what makes the later check
        // against an explicit type possible.
        asset.index = ResourceGetTypeIndex(QFGetString(args, 0), &asset.type);
        named = asset.index >= 0;
    } else if (a.Kind() == VALUE_REF) {
        const int32_t refType = RefType(a);
        // An asset reference's type is 0x1000000 plus the asset type, so 0x1000006 gives 6. A
        // reference outside types 0 to 13 leaves the index and type at -1.
        const int32_t assetType = refType - 0x1000000;
        if (assetType >= 0 && assetType <= kLastAssetType) {
            asset.index = RefIndex(a);
            asset.type = assetType;
            named = true;
        }
    } else {
        asset.index = QFGetInt32(args, 0);
        asset.type = QFGetInt32(args, n);
        // For a numeric index the type argument is the sole source of the type, so there is
        // nothing to compare it with.
        return true;
    }
    // The explicit type is compared only once the asset has been found; for an unknown name it is
    // ignored, and the call goes on with the negative index.
    if (typed && named) {
        const int32_t given = QFGetInt32(args, n);
        if (given != asset.type) {
            const char* assetName = ResourceGetName(asset.index, asset.type);
            QFError("%s() - asset '%s' is a %s, but optional asset type argument specified a %s", name,
                    assetName != nullptr ? assetName : "", TypeName(asset.type), TypeName(given));
            return false;
        }
    }
    return true;
}

void NewArray(RValue& result)
{
    // The old value is released before it is overwritten. PushString and F_TagGetAssetIds rely on
    // result.pArray, so this has to run before them.
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
}

void PushString(RValue& array, const char* text)
{
    RefDynamicArrayOfRValue* a = array.pArray;
    const int n = a->length;
    ResizeArray(a, n + 1);
    // The element is addressed through m_Array after the resize, since growing the array may move
    // its storage.
    QFSetString(&a->m_Array[n], text);
}

// The shared body of the built-ins that change or test tags.
template <typename Op>
void WithTags(RValue& result, int argc, RValue* args, const char* name, const char* listName, Op op)
{
    // Failure is the default: a return from either check below leaves 0 as the script's answer.
    SetResultReal(result, 0.0);
    Asset asset;
    if (!ResolveAsset(argc, args, 2, name, asset)) return;
    std::vector<const char*> tags;
    if (!ParseTagsArray(args, 1, listName, tags)) return;
    SetResultReal(result, op(asset, tags.data(), int(tags.size())) ? 1.0 : 0.0);
}

}  // namespace

void F_TagGetAssetIds(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NewArray(result);
    if (argc != 2) {
        QFError("tag_get_asset_ids() - wrong number of arguments");
        return;
    }
    std::vector<const char*> tags;
    if (!ParseTagsArray(args, 0, "tag_get_asset_ids", tags)) return;
    const int32_t type = QFGetInt32(args, 1);
    int count = 0;
    int32_t* ids = CTagManager::FindAssetsIds(tags.data(), type, int(tags.size()), &count);
    ResizeArray(result.pArray, count);
    // The script gets typed references rather than bare numbers: id 5 of type 6 becomes a
    // reference of type 0x1000006 with index 5. ResolveAsset accepts these without a type
    // argument.
    for (int i = 0; i < count; ++i) result.pArray->m_Array[i] = MakeRef(0x1000000 + type, ids[i]);
    // The id list belongs to the caller and is released once its values have been turned into
    // references.
    if (ids != nullptr) MemoryManager::Free(ids);
}

void F_TagGetAssets(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NewArray(result);
    if (argc != 1) {
        QFError("tag_get_assets() - wrong number of arguments");
        return;
    }
    std::vector<const char*> tags;
    if (!ParseTagsArray(args, 0, "tag_get_assets", tags)) return;
    int count = 0;
    const char** names = CTagManager::FindAssetNames(tags.data(), int(tags.size()), &count);
    for (int i = 0; i < count; ++i) PushString(result, names[i]);
    // Just the list of pointers is released here, not the names it points to, and only after the
    // loop has read them.
    if (names != nullptr) MemoryManager::Free(names);
}

void F_AssetGetTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    NewArray(result);
    Asset asset;
    if (!ResolveAsset(argc, args, 1, "asset_get_tags", asset)) return;
    // A name that matched no asset arrives here with a negative index. It skips the lookup and
    // gives an empty array, as does an asset without a tag list.
    const STagList* list = asset.index >= 0 ? CTagManager::GetTags(asset.index, asset.type) : nullptr;
    for (int i = 0; list != nullptr && i < list->count; ++i) PushString(result, list->tags[i]);
}

void F_AssetAddTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    WithTags(result, argc, args, "asset_add_tags", "asset_add_tags", [](const Asset& a, const char** t, int n) {
        return CTagManager::AddTags(a.index, a.type, t, n);
    });
}

void F_AssetRemoveTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    WithTags(result, argc, args, "asset_remove_tags", "asset_remove_tags", [](const Asset& a, const char** t, int n) {
        return CTagManager::RemoveTags(a.index, a.type, t, n);
    });
}

void F_AssetHasTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    WithTags(result, argc, args, "asset_has_tags", "asset_has_tag", [](const Asset& a, const char** t, int n) {
        // The last argument selects the test: true here asks for all the listed tags, false in
        // F_AssetHasAnyTag accepts any one of them.
        return CTagManager::AssetHasTags(a.index, a.type, t, n, true);
    });
}

void F_AssetHasAnyTag(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    WithTags(result, argc, args, "asset_has_any_tag", "asset_has_tag", [](const Asset& a, const char** t, int n) {
        return CTagManager::AssetHasTags(a.index, a.type, t, n, false);
    });
}

void F_AssetClearTags(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    Asset asset;
    if (!ResolveAsset(argc, args, 1, "asset_clear_tags", asset)) return;
    SetResultReal(result, CTagManager::RemoveAllTags(asset.index, asset.type) ? 1.0 : 0.0);
}
