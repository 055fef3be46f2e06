// The nine-slice settings as scripts see them: the six properties read and written
// through variable access (with their conversions, error texts and the cache they
// mark out of date), the three built-ins with their argument checks, and the
// collector keeping settings alive exactly while a sprite holds them. The collector
// tests run again under TW_GC_STRESS and TW_GC_VERIFY (suite.cmake).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/sprite_nineslice_builtins.h"
#include "core/code_variable.h"
#include "core/gc.h"
#include "core/rvalue_array.h"
#include "draw/nineslice.h"
#include "draw/sprite.h"
#include "script/variable_access.h"
#include "support/gc_support.h"
#include "support/nineslice_support.h"
#include "support/output_capture.h"
#include "support/value_support.h"

namespace {

class NineSliceTest : public ::testing::Test {
protected:
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override
    {
        // What a test leaves there is read as the owner of the next test's values.
        EXPECT_EQ(g_ContextStackTop, 0) << "an object is left on the collector's context stack";
        g_ContextStackTop = 0;
        FINALIZE_Sprite_Main();
        FreeEveryObject();
    }

    static int Slot(const char* name) { return Code_Variable_FindAlloc_Slot_From_Name(nullptr, name); }
    static RValue Read(QFObjectBase* obj, const char* name, int index = ARRAY_INDEX_NO_INDEX)
    {
        RValue v{};
        Variable_GetValue_Direct(obj, Slot(name), index, &v, false, false);
        return v;
    }
    static void Write(QFObjectBase* obj, const char* name, RValue value, int index = ARRAY_INDEX_NO_INDEX)
    {
        Variable_SetValue_Direct(obj, Slot(name), index, &value);
    }
    // An array value of the given numbers.
    static RValue Array(const std::vector<double>& items)
    {
        RValue a{};
        MakeArrayValue(&a, nullptr);
        for (int i = int(items.size()) - 1; i >= 0; --i) {
            RValue item = Real(items[size_t(i)]);
            SET_RValue_Array(&a, &item, nullptr, i);
        }
        return a;
    }
    static std::vector<int> Modes(const CNineSliceData* n) { return {n->tilemode, n->tilemode + kNineSliceModes}; }

    static CSprite* NewSprite(int* index = nullptr)
    {
        const int i = Sprite_AddEmpty("spr_nine");
        if (index != nullptr) *index = i;
        return Sprite_Data(i);
    }

    ErrorCapture errors;
};

TEST_F(NineSliceTest, PropertiesReadAndWriteThroughVariables)
{
    auto* n = new CNineSliceData;
    EXPECT_EQ(n->m_kind, OBJECT_KIND_NINESLICE);
    ASSERT_NE(n->m_pPrototype, nullptr);
    EXPECT_STREQ(n->m_pPrototype->m_class, "NineSlicePrototype");
    const struct {
        const char* name;
        double written;
        double read;
        bool dirties;
        int32_t CNineSliceData::*field;
    } margins[] = {
        {"left", 3, 3, true, &CNineSliceData::left},
        {"top", -2, -2, true, &CNineSliceData::top},
        {"right", 7.0, 7, true, &CNineSliceData::right},
        {"bottom", 12, 12, true, &CNineSliceData::bottom},
    };
    for (const auto& m : margins) {
        SCOPED_TRACE(m.name);
        n->cache.dirty = 0;
        Write(n, m.name, Real(m.written));
        EXPECT_EQ(n->*m.field, int32_t(m.read));
        EXPECT_EQ(n->cache.dirty, 1);
        const RValue v = Read(n, m.name);
        EXPECT_EQ(v.Kind(), VALUE_REAL);
        EXPECT_EQ(v.val, m.read);
    }
    // "enabled" is a bool and leaves the cache alone.
    n->cache.dirty = 0;
    Write(n, "enabled", Real(1));
    EXPECT_TRUE(n->enabled);
    EXPECT_EQ(n->cache.dirty, 0);
    const RValue enabled = Read(n, "enabled");
    EXPECT_EQ(enabled.Kind(), VALUE_BOOL);
    EXPECT_EQ(enabled.val, 1.0);
    // "tilemode" is an array of five, or one mode by index (stored unchecked).
    Write(n, "tilemode", Real(3), 2);
    Write(n, "tilemode", Real(9), 4);
    EXPECT_EQ(Modes(n), (std::vector<int>{0, 0, 3, 0, 9}));
    EXPECT_EQ(Read(n, "tilemode", 2).val, 3.0);
    RValue modes = Read(n, "tilemode");
    ASSERT_EQ(modes.Kind(), VALUE_ARRAY);
    ASSERT_EQ(modes.pArray->length, kNineSliceModes);
    EXPECT_EQ(modes.pArray->m_Array[4].val, 9.0);
    FREE_RValue(&modes);
}

TEST_F(NineSliceTest, TileModeArraysAreCheckedModeByMode)
{
    auto* n = NewNineSlice(0, 0, 0, 0, true, {1, 1, 1, 1, 1});
    n->cache.dirty = 0;
    OutputCapture::Clear();
    Write(n, "tilemode", Array({0, 1, 7, 2, 4}));
    EXPECT_EQ(OutputCapture::Text(), "Invalid mode (7) passed to tilemode property in nineslice, defaulting to stretch mode\n");
    EXPECT_EQ(Modes(n), (std::vector<int>{0, 1, 0, 2, 4}));
    EXPECT_EQ(n->cache.dirty, 1);

    const struct {
        const char* what;
        std::function<void()> call;
        const char* error;
    } refused[] = {
        {"an array of four", [&] { Write(n, "tilemode", Array({3, 3, 3, 3})); },
         "Array passed to tilemode property is too small - should have 5 elements"},
        {"a mode past the five", [&] { Write(n, "tilemode", Real(3), 5); },
         "trying to access index 5 from an array with 5 elements"},
        {"reading a mode past the five", [&] { Read(n, "tilemode", -3); },
         "trying to access index -3 from an array with 5 elements"},
        {"an index on a margin", [&] { Read(n, "left", 0); }, "trying to index a property which is not an array"},
        {"an index written to enabled", [&] { Write(n, "enabled", Real(0), 1); },
         "trying to index a property which is not an array"},
        {"not an array", [&] { Write(n, "tilemode", Real(3)); }, ""},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        const std::string report = errors.During(r.call);
        if (*r.error == '\0') EXPECT_EQ(report, "");
        else EXPECT_NE(report.find(r.error), std::string::npos) << report;
        EXPECT_EQ(Modes(n), (std::vector<int>{0, 1, 0, 2, 4}));
        EXPECT_TRUE(n->enabled);
    }
}

TEST_F(NineSliceTest, BuiltinsGetSetAndCreateSettings)
{
    int index = -1;
    CSprite* s = NewSprite(&index);
    RValue result{};
    RValue args[2] = {Real(index), Real(-1)};

    // A sprite without settings gets new ones, the same on every later call.
    F_SpriteGetNineslice(result, nullptr, nullptr, 1, args);
    ASSERT_EQ(result.Kind(), VALUE_OBJECT);
    ASSERT_EQ(result.pObj->m_kind, OBJECT_KIND_NINESLICE);
    auto* first = static_cast<CNineSliceData*>(result.pObj);
    EXPECT_EQ(s->Get_NineSliceData(), first);
    EXPECT_FALSE(first->enabled);
    F_SpriteGetNineslice(result, nullptr, nullptr, 1, args);
    EXPECT_EQ(result.pObj, first);

    // -1 detaches them and the result is still -1.
    F_SpriteSetNineslice(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(s->Get_NineSliceData(), nullptr);
    EXPECT_EQ(result.Kind(), VALUE_REAL);
    EXPECT_EQ(result.val, -1.0);

    // New settings belong to no sprite until attached.
    RValue created{};
    F_SpriteNinesliceCreate(created, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(created.Kind(), VALUE_OBJECT);
    EXPECT_EQ(created.pObj->m_kind, OBJECT_KIND_NINESLICE);
    EXPECT_EQ(s->Get_NineSliceData(), nullptr);
    args[1] = created;
    F_SpriteSetNineslice(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(s->Get_NineSliceData(), created.pObj);
    EXPECT_EQ(result.val, -1.0);

    // A value that is no object is read as a number, so a text that is none is
    // reported by the reader.
    RValue text{};
    QFSetString(&text, "nine");
    args[1] = text;
    EXPECT_NE(errors.During([&] { F_SpriteSetNineslice(result, nullptr, nullptr, 2, args); }), "");
    EXPECT_EQ(s->Get_NineSliceData(), created.pObj);

    // Anything else is refused on the console and changes nothing.
    const RValue wrong[] = {Real(5), ObjectValue(NewStruct())};
    for (const RValue& w : wrong) {
        args[1] = w;
        OutputCapture::Clear();
        F_SpriteSetNineslice(result, nullptr, nullptr, 2, args);
        EXPECT_EQ(OutputCapture::Text(),
                  "Invalid second argument passed to sprite_set_nineslice() - should be a nineslice object\n");
        EXPECT_EQ(s->Get_NineSliceData(), created.pObj);
        EXPECT_EQ(result.val, -1.0);
    }
    FREE_RValue(&text);

    // Wrong argument counts and missing sprites.
    const struct {
        const char* what;
        std::function<void()> call;
        const char* error;
    } calls[] = {
        {"get with two", [&] { F_SpriteGetNineslice(result, nullptr, nullptr, 2, args); },
         "Invalid number of arguments to sprite_get_nineslice() - should be 1 argument"},
        {"set with one", [&] { F_SpriteSetNineslice(result, nullptr, nullptr, 1, args); },
         "Invalid number of arguments passed to sprite_set_nineslice() - should be 2 arguments"},
        {"a sprite that is not there", [&] { RValue missing = Real(99); F_SpriteGetNineslice(result, nullptr, nullptr, 1, &missing); },
         "invalid reference"},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(errors.During(c.call).find(c.error), std::string::npos);
        EXPECT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.val, -1.0);
    }
}

TEST_F(NineSliceTest, CopiesCarryTheSettingsButNotTheObject)
{
    CSprite* s = NewSprite();
    s->i_numb = 1;
    s->Set_NineSliceData(NewNineSlice(1, 2, 3, 4, true, {0, 1, 2, 3, 4}));
    CSprite* copy = NewSprite();
    copy->Assign(s);
    CNineSliceData* a = s->Get_NineSliceData();
    CNineSliceData* b = copy->Get_NineSliceData();
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ((std::vector<int>{b->left, b->top, b->right, b->bottom}), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_TRUE(b->enabled);
    EXPECT_EQ(Modes(b), Modes(a));
    EXPECT_EQ(b->cache.dirty, 1);
}

// With the collector off the sprite owns its settings: the same settings set again
// stay its own, and only other settings or -1 delete them.
TEST_F(NineSliceTest, SettingsSetAgainWithTheCollectorOffAreKept)
{
    struct Restore {
        int32_t was;
        ~Restore() { g_fGarbageCollection = was; }
    } restore{g_fGarbageCollection};
    g_fGarbageCollection = 0;
    int index = -1;
    NewSprite(&index);
    RValue args[2] = {Real(index), Real(-1)};
    RValue result{};
    F_SpriteGetNineslice(result, nullptr, nullptr, 1, args);
    auto* held = static_cast<CNineSliceData*>(result.pObj);
    Write(held, "left", Real(6));
    args[1] = result;
    F_SpriteSetNineslice(result, nullptr, nullptr, 2, args);
    CSprite* s = Sprite_Data(index);
    EXPECT_EQ(s->Get_NineSliceData(), held);
    EXPECT_EQ(Read(s->Get_NineSliceData(), "left").val, 6.0);   // ASan: no read of freed settings
    args[1] = Real(-1);
    F_SpriteSetNineslice(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(s->Get_NineSliceData(), nullptr);
}

// ---------------------------------------------------------------- the collector

using NineSliceCollector = NineSliceTest;

TEST_F(NineSliceCollector, SettingsLiveExactlyWhileASpriteHoldsThem)
{
    int index = -1;
    CSprite* s = NewSprite(&index);
    RValue args[2] = {Real(index), Real(-1)};
    RValue result{};
    F_SpriteGetNineslice(result, nullptr, nullptr, 1, args);
    auto* held = static_cast<CNineSliceData*>(result.pObj);
    Write(held, "left", Real(6));
    SetUndefined(&result);                        // the script lets go; only the sprite holds them
    CollectAcrossGenerations();
    ASSERT_TRUE(IsLive(held));
    EXPECT_EQ(s->Get_NineSliceData(), held);
    EXPECT_EQ(Read(held, "left").val, 6.0);

    // Replaced settings go; the new ones stay.
    auto* replacement = new CNineSliceData;
    s->Set_NineSliceData(replacement);
    CollectAcrossGenerations();
    EXPECT_FALSE(IsLive(held));
    EXPECT_TRUE(IsLive(replacement));

    // Detached, and with the sprite deleted, nothing is left of them or the proxy.
    Sprite_GCProxy* proxy = s->i_gcproxy;
    ASSERT_NE(proxy, nullptr);
    F_SpriteSetNineslice(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(s->i_gcproxy, nullptr);
    CollectAcrossGenerations();
    EXPECT_FALSE(IsLive(replacement));
    EXPECT_FALSE(IsLive(proxy));

    s->Set_NineSliceData(new CNineSliceData);
    CNineSliceData* last = s->Get_NineSliceData();
    CollectAcrossGenerations();
    EXPECT_TRUE(IsLive(last));
    Sprite_Delete(index);
    CollectAcrossGenerations();
    EXPECT_FALSE(IsLive(last));
}

TEST_F(NineSliceCollector, OneSettingsObjectSharedByTwoSpritesLivesUntilBothLetGo)
{
    int a = -1, b = -1;
    CSprite* first = NewSprite(&a);
    CSprite* second = NewSprite(&b);
    auto* shared = new CNineSliceData;
    first->Set_NineSliceData(shared);
    second->Set_NineSliceData(shared);
    first->Set_NineSliceData(nullptr);
    CollectAcrossGenerations();
    ASSERT_TRUE(IsLive(shared));
    EXPECT_EQ(second->Get_NineSliceData(), shared);
    Sprite_Delete(b);
    CollectAcrossGenerations();
    EXPECT_FALSE(IsLive(shared));
}

TEST_F(NineSliceCollector, FreeingEveryObjectLeavesTheSpriteWithoutSettings)
{
    int index = -1;
    CSprite* s = NewSprite(&index);
    s->Set_NineSliceData(new CNineSliceData);
    FreeEveryObject();                            // the game's end, with the sprite still listed
    EXPECT_EQ(s->Get_NineSliceData(), nullptr);
    EXPECT_EQ(s->i_gcproxy, nullptr);
    EXPECT_TRUE(Sprite_Delete(index));
    MakeGlobalRoot();                             // for the fixture's own end
}

}  // namespace
