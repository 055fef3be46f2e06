// Asset tags and the active language: the tag operations' rules, and the choice of the
// active language by name and region.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "builtins/tag_builtins.h"
#include "core/memory_manager.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "runner/language_manager.h"
#include "runner/tag_manager.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

// The built-in tests tag an asset through a REF_SPRITE reference and read it back as (3, kSprite),
// so this number must equal the type the built-ins derive from such a reference.
constexpr int kSprite = 1;
constexpr int kSound = 2;

// The tag registry is static and shared by the tests. Cleaning at both ends gives each scope an
// empty registry and leaves none of its tags behind, even when an ASSERT returns early.
struct TagsScope {
    TagsScope() { CTagManager::Clean(); }
    ~TagsScope() { CTagManager::Clean(); }
};

// Tags come back in stored order, so comparisons check positions too. A missing entry and an entry
// without tags both give an empty vector.
std::vector<std::string> TagsOf(int index, int type)
{
    std::vector<std::string> out;
    const STagList* list = CTagManager::GetTags(index, type);
    for (int32_t i = 0; list != nullptr && i < list->count; ++i) out.push_back(list->tags[i]);
    return out;
}

// The texts must be writable arrays: the operations intern them in place.
bool Add(int index, int type, std::vector<const char*> texts)
{
    // Taking the vector by value gives the call its own array to overwrite, so a caller's list,
    // such as a row of a case table, keeps its pointers.
    return CTagManager::AddTags(index, type, texts.data(), int(texts.size()));
}
bool Remove(int index, int type, std::vector<const char*> texts)
{
    return CTagManager::RemoveTags(index, type, texts.data(), int(texts.size()));
}
bool Has(int index, int type, std::vector<const char*> texts, bool all)
{
    return CTagManager::AssetHasTags(index, type, texts.data(), int(texts.size()), all);
}

TEST(AssetTags, AddingAndRemovingKeepTheListRules)
{
    TagsScope scope;
    EXPECT_TRUE(Add(3, kSprite, {"a"}));
    EXPECT_FALSE(Add(3, kSprite, {"a"}));         // already there
    EXPECT_FALSE(Add(-1, kSprite, {"a"}));
    EXPECT_FALSE(Add(3, kSprite, {""}));          // an empty text is never interned
    // The second "b" is dropped within the same call, yet the answer is true because new tags were
    // added.
    EXPECT_TRUE(Add(3, kSprite, {"b", "c", "b"}));
    EXPECT_EQ(TagsOf(3, kSprite), (std::vector<std::string>{"a", "b", "c"}));
    // A removal moves the last tag into the removed place.
    EXPECT_TRUE(Remove(3, kSprite, {"a"}));
    // From {a, b, c}, removing place 0 puts c there and shortens the list to {c, b}. Closing the
    // gap in order would give {b, c}.
    EXPECT_EQ(TagsOf(3, kSprite), (std::vector<std::string>{"c", "b"}));
    EXPECT_FALSE(Remove(3, kSprite, {"never"}));
    // Index 4 has no entry at all, whereas the line before asks an existing entry for a tag it
    // lacks. Both answer false.
    EXPECT_FALSE(Remove(4, kSprite, {"b"}));
    EXPECT_TRUE(CTagManager::RemoveAllTags(3, kSprite));
    EXPECT_TRUE(TagsOf(3, kSprite).empty());
    EXPECT_FALSE(CTagManager::RemoveAllTags(9, kSprite));
}

TEST(AssetTags, HasTagsWithAllAndAny)
{
    TagsScope scope;
    Add(1, kSprite, {"a", "b"});
    Add(2, kSprite, {});                           // an entry with no tags
    struct Case {
        int index;
        std::vector<const char*> texts;
        bool all, want;
    };
    // With no texts and "all" set, index 1 answers true but index 7 answers false, so a missing
    // entry decides before the empty text list does.
    const Case cases[] = {
        {1, {"a", "never"}, true, false},          // an unknown text fails "all"
        {1, {"a", "never"}, false, true},
        {1, {"a", "b"}, true, true},
        {1, {}, true, true},                       // n = 0: the answer is "all"
        {1, {}, false, false},
        {7, {}, true, false},                      // no entry
        {1, {"never"}, true, false},
        {1, {"never"}, false, false},              // nothing interned: "all"
        {2, {"a"}, false, false},                  // empty list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_EQ(Has(c.index, kSprite, c.texts, c.all), c.want);
    }
}

TEST(AssetTags, FindAssetsByTypeAndConcat)
{
    TagsScope scope;
    Add(1, kSprite, {"enemy"});
    Add(5, kSprite, {"enemy", "fast"});
    Add(2, kSound, {"enemy"});
    Add(9, kSound, {"calm"});
    // The id array belongs to the caller, so it is copied and then freed. A multiset ignores the
    // order of the ids but still shows a duplicate.
    auto find = [](int type, std::vector<const char*> texts) {
        int count = 0;
        int32_t* ids = CTagManager::FindAssetsIds(texts.data(), type, int(texts.size()), &count);
        std::multiset<int32_t> out(ids, ids + count);
        MemoryManager::Free(ids);
        return out;
    };
    // Type -1 searches across types: sprites 1 and 5 and sound 2 carry the tag.
    EXPECT_EQ(find(-1, {"enemy"}), (std::multiset<int32_t>{1, 5, 2}));
    // One matching tag is enough, as asset 1 has only "enemy". Asset 5 matches both texts and is
    // still listed once.
    EXPECT_EQ(find(kSprite, {"enemy", "fast"}), (std::multiset<int32_t>{1, 5}));
    EXPECT_EQ(find(kSound, {"enemy"}), (std::multiset<int32_t>{2}));
    EXPECT_TRUE(find(-1, {"unknown"}).empty());

    char text[2048];
    CTagManager::ConcatStrings(CTagManager::GetTags(5, kSprite), text);
    EXPECT_STREQ(text, "enemy,fast");
    char small[6];
    // Six bytes hold "enemy" and its terminator. The comma would need a seventh, so the list is
    // cut there.
    CTagManager::ConcatStrings(CTagManager::GetTags(5, kSprite), small, sizeof small);
    EXPECT_STREQ(small, "enemy");
}

// The built-ins over the registry: assets named by reference, by index and type, or
// by a tag; tag lists as a string or an array's strings.
TEST(AssetTags, BuiltInsNameAssetsAndReadTagLists)
{
    TagsScope scope;
    MakeGlobalRoot();
    std::vector<RValue> texts;
    // The value kept in texts is the one the closing loop frees, so callers must not free the
    // returned copy.
    auto text = [&](const char* t) {
        RValue v;
        QFSetString(&v, t);
        texts.push_back(v);
        return v;
    };
    auto num = [](double d) {
        RValue v;
        SetReal(&v, d);
        return v;
    };
    RValue result;
    SetUndefined(&result);
    using BuiltIn = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
    // Calls share one result, which is freed at the start of the next call. A returned reference
    // must therefore be read before calling again.
    auto call = [&](BuiltIn f, std::vector<RValue> args) -> RValue& {
        FREE_RValue(&result);
        SetUndefined(&result);
        f(result, nullptr, nullptr, int(args.size()), args.data());
        return result;
    };
    // The argument must already be an array, since pArray is read without checking the kind.
    auto strings = [](const RValue& array) {
        std::vector<std::string> out;
        for (int i = 0; i < array.pArray->length; ++i) out.push_back(RValueText(array.pArray->m_Array[i]));
        return out;
    };
    const RValue sprite3 = MakeRef(REF_SPRITE, 3);
    RValue list;
    MakeArrayValue(&list, nullptr);
    *ARRAY_LVAL_RValue(&list, 0) = num(1);        // not a string: skipped
    QFSetString(ARRAY_LVAL_RValue(&list, 1), "a");
    QFSetString(ARRAY_LVAL_RValue(&list, 2), "b");
    EXPECT_EQ(call(F_AssetAddTags, {sprite3, list}).val, 1.0);
    // The index and type reach the same entry that the reference tagged.
    EXPECT_EQ(strings(call(F_AssetGetTags, {num(3), num(kSprite)})), (std::vector<std::string>{"a", "b"}));
    RValue ac;
    MakeArrayValue(&ac, nullptr);
    QFSetString(ARRAY_LVAL_RValue(&ac, 0), "a");
    QFSetString(ARRAY_LVAL_RValue(&ac, 1), "c");
    // Sprite 3 holds {a, b} and is asked for {a, c}: "c" fails the test for all tags, while "a"
    // satisfies the test for any.
    EXPECT_EQ(call(F_AssetHasTags, {sprite3, ac}).val, 0.0);
    EXPECT_EQ(call(F_AssetHasAnyTag, {sprite3, ac}).val, 1.0);
    EXPECT_EQ(call(F_AssetHasTags, {num(3), text("b"), num(kSprite)}).val, 1.0);
    // This refers to the shared result itself, so the checks on it must come before the next call.
    const RValue& ids = call(F_TagGetAssetIds, {text("b"), num(kSprite)});
    ASSERT_EQ(ids.pArray->length, 1);
    EXPECT_EQ(RefType(ids.pArray->m_Array[0]), REF_SPRITE);
    EXPECT_EQ(RefIndex(ids.pArray->m_Array[0]), 3);
    EXPECT_EQ(call(F_AssetRemoveTags, {sprite3, text("a")}).val, 1.0);
    EXPECT_EQ(strings(call(F_AssetGetTags, {sprite3})), (std::vector<std::string>{"b"}));
    EXPECT_EQ(call(F_AssetClearTags, {sprite3}).val, 1.0);
    EXPECT_TRUE(strings(call(F_AssetGetTags, {sprite3})).empty());
    EXPECT_EQ(call(F_TagGetAssets, {num(5)}).pArray->length, 0);   // not a tag list

    // From here on the calls are expected to raise errors. Each row needs only a part of the
    // report to match, so text around it may vary.
    ErrorCapture errors;
    struct Case {
        BuiltIn f;
        std::vector<RValue> args;
        std::string says;
    };
    const Case cases[] = {
        {F_AssetGetTags, {num(3)}, "asset_get_tags() - asset type argument is required for numeric asset indexes"},
        {F_AssetHasAnyTag, {num(3), text("a")},
         "asset_has_any_tag() - asset type argument is required for numeric asset indexes"},
        {F_AssetAddTags, {sprite3}, "asset_add_tags() - wrong number of arguments"},
        {F_TagGetAssets, {}, "tag_get_assets() - wrong number of arguments"},
        {F_AssetGetTags, {sprite3, num(0)}, "is a sprite, but optional asset type argument specified a object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_NE(errors.During([&] { call(c.f, c.args); }).find(c.says), std::string::npos);
    }
    // The test's own values are released first, while the objects behind them still exist.
    FREE_RValue(&result);
    FREE_RValue(&list);
    FREE_RValue(&ac);
    for (RValue& t : texts) FREE_RValue(&t);
    FreeEveryObject();
}

// A tag list of another kind, or an empty array, is told on the debug console under the
// list's own name and position and ends the call with its default result, raising nothing.
TEST(AssetTags, ABadTagListIsToldOnTheConsoleAndGivesTheDefault)
{
    TagsScope scope;
    MakeGlobalRoot();
    using BuiltIn = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
    auto num = [](double d) {
        RValue v;
        SetReal(&v, d);
        return v;
    };
    RValue empty;
    MakeArrayValue(&empty, nullptr);
    const RValue sprite3 = MakeRef(REF_SPRITE, 3);
    // This tag is the witness for the last check: if a refused call changed the list, the
    // comparison after the loop would fail.
    ASSERT_TRUE(Add(3, kSprite, {"a"}));
    struct Case {
        BuiltIn f;
        std::vector<RValue> args;
        const char* console;
        bool array;   // the default result: an empty array, else the real 0
    };
    // Positions in the messages count from 1, so args[1] is "parameter 2". Both has-tag built-ins
    // report as asset_has_tag here, unlike the raised errors, which name asset_has_any_tag()
    // separately.
    const Case cases[] = {
        {F_AssetAddTags, {sprite3, num(5)}, "asset_add_tags: parameter 2 should be string or array of strings\n", false},
        {F_AssetRemoveTags, {sprite3, empty}, "asset_remove_tags: array parameter 2 invalid\n", false},
        {F_AssetHasTags, {num(3), num(5), num(kSprite)},
         "asset_has_tag: parameter 2 should be string or array of strings\n", false},
        {F_AssetHasAnyTag, {sprite3, empty}, "asset_has_tag: array parameter 2 invalid\n", false},
        {F_TagGetAssetIds, {num(5), num(kSprite)},
         "tag_get_asset_ids: parameter 1 should be string or array of strings\n", true},
        {F_TagGetAssets, {empty}, "tag_get_assets: array parameter 1 invalid\n", true},
    };
    ErrorCapture errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.console);
        OutputCapture::Clear();
        RValue result;
        // Starting from undefined shows that the built-in itself wrote the default, be it 0 or an
        // empty array.
        SetUndefined(&result);
        // The built-ins take a mutable argument pointer, while the case rows are const.
        std::vector<RValue> args = c.args;
        std::string console;
        // An empty string from During means no error was raised. The console is read inside the
        // lambda, directly after the call.
        EXPECT_EQ(errors.During([&] {
            c.f(result, nullptr, nullptr, int(args.size()), args.data());
            console = OutputCapture::Text();
        }),
                  "");
        // The whole text must match, so the message appears once and alone. This relies on
        // clearing the capture for each row.
        EXPECT_EQ(console, c.console);
        if (c.array) {
            // Stopping here on a wrong kind keeps the next line from reading pArray of a value
            // that is not an array.
            ASSERT_EQ(result.Kind(), uint32_t(VALUE_ARRAY));
            EXPECT_EQ(result.pArray->length, 0);
        } else {
            ASSERT_EQ(result.Kind(), uint32_t(VALUE_REAL));
            EXPECT_EQ(result.val, 0.0);
        }
        FREE_RValue(&result);
    }
    EXPECT_EQ(TagsOf(3, kSprite), (std::vector<std::string>{"a"}));
    FREE_RValue(&empty);
    FreeEveryObject();
}

TEST(AssetTags, ChunkOfAnotherVersionIsRefusedWithItsMessage)
{
    TagsScope scope;
    OutputCapture capture;
    // The first four bytes are the version, 2 in little-endian order, and the rest are zero.
    uint8_t chunk[16] = {2, 0, 0, 0};
    EXPECT_FALSE(CTagManager::LoadFromChunk(chunk, sizeof chunk, chunk));
    EXPECT_NE(OutputCapture::Text().find("unknown TAGS_VERSION:2 expected:1\n"), std::string::npos);
    // The refused chunk must leave no entry behind.
    EXPECT_EQ(CTagManager::GetTags(0, 0), nullptr);
}

TEST(Languages, ActiveLanguageByNameAndRegion)
{
    const char* texts[3] = {"x", "y", "z"};
    CLangMan::Language languages[3] = {{"en", "", &texts[0]}, {"en", "US", &texts[1]}, {"de", "", &texts[2]}};
    // The manager now points into this function's stack, so its table must be reset before the
    // test returns.
    CLangMan::m_languages = languages;
    CLangMan::m_languageCount = 3;
    CLangMan::m_stringCount = 1;
    struct Case {
        const char* name;
        const char* region;
        int want;
    };
    // An exact pair wins over an earlier entry with the same name: en/US gives 1, not 0. Without
    // one, the name alone decides, so de/AT gives 2. An unknown name such as fr falls back to 0.
    const Case cases[] = {{"en", "GB", 0}, {"en", "US", 1}, {"fr", "", 0}, {"de", "", 2}, {"de", "AT", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "_" + c.region);
        // No row expects -1, so a call that selects nothing fails its row.
        CLangMan::m_active = -1;
        CLangMan::SetActiveLanguage(c.name, c.region);
        EXPECT_EQ(CLangMan::m_active, c.want);
    }
    char* name = nullptr;
    char* region = nullptr;
    CLangMan::m_active = 1;
    // The caller receives its own strings and must release them with QFStrFree.
    CLangMan::GetActiveLanguage(&name, &region);
    EXPECT_STREQ(name, "en");
    EXPECT_STREQ(region, "US");
    QFStrFree(name);
    QFStrFree(region);
    // Valid indexes are 0 to 2, so 3 is just past the end. The variable name still holds the freed
    // pointer, and finding null in it shows that the call overwrote it.
    CLangMan::m_active = 3;
    CLangMan::GetActiveLanguage(&name, &region);
    EXPECT_EQ(name, nullptr);
    // The tables are the test's own: forget them without freeing.
    CLangMan::m_languages = nullptr;
    // The count is cleared together with the pointer, because a count of 3 over a null table would
    // invite a read through null.
    CLangMan::m_languageCount = 0;
    CLangMan::m_active = -1;
}

}  // namespace
