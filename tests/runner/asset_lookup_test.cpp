// Asset lookup by name and by reference over a small game file: the text of asset
// references, asset_get_index, asset_get_type and asset_get_ids through the built-in
// table, handle_parse of a reference's text, and the JSON form of a reference.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/audio_main.h"
#include "audio/engine/qfal.h"
#include "builtins/builtin_call.h"
#include "builtins/resources.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "draw/sprite.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "runner/loaded_game.h"
#include "runner/object_main.h"
#include "world/path.h"

namespace {

// Objects, rooms, scripts and a time line from the game file (sprites, a path and a
// sound are made beside it). obj_shared also names a
// sprite, and the script is_string has a built-in's name.
gamedata::Game FixtureGame()
{
    gamedata::Game game;
    game.name = "Assets";
    // The objects' indices are not written down as numbers anywhere below. The loaded game also
    // holds an internal object, so the tests ask ObjectIndex instead of counting from this list.
    for (const char* name : {"obj_car", "obj_shared"}) {
        gamedata::Object object;
        object.name = name;
        game.objects.push_back(object);
    }
    // Order matters here: rm_menu becomes room 0 and rm_track room 1, and the tests use 1 and 2 as
    // the last valid and the first missing room index.
    for (const char* name : {"rm_menu", "rm_track"}) {
        gamedata::Room room;
        room.name = name;
        game.rooms.push_back(room);
    }
    for (const char* name : {"scr_drive", "is_string"}) game.scripts.push_back({name});
    gamedata::Timeline intro;
    intro.name = "tl_intro";
    game.timelines.push_back(intro);
    return game;
}

// Members are built in declaration order before SetUp and destroyed in reverse after TearDown. The
// game is therefore already loaded when SetUp starts, and still there while TearDown frees the
// assets made beside it.
class AssetLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_game.Loaded()) << m_game.Error();
        MakeGlobalRoot();
        // Sprites and paths have no loader yet: they are made here.
        Sprite_AddEmpty("spr_back");
        // Sprites are numbered in the order they are added: spr_back is 0, spr_car 1 and
        // obj_shared 2. The tests rely on these numbers and on 7 being unused.
        Sprite_AddEmpty("spr_car");
        Sprite_AddEmpty("obj_shared");
        Path_Add();
        // The audio layer answers only while it counts as running; the engine keeps
        // assets without being started.
        m_audioState = g_AudioState;
        g_AudioState = 1;
        // The engine frees an asset only through its audio group.
        ASSERT_EQ(QFAL_GroupCreate("asset_lookup", "asset_lookup.dat", &m_group), QFAL_SUCCESS);
        // The asset record carries m_group, so the group has to exist before the sound is created
        // in it.
        const QFAL_Asset horn{"snd_horn", nullptr, 0, 1.0f, m_group, 0, 1.0f};
        ASSERT_EQ(QFAL_AudioCreate(&horn, &m_sound), QFAL_SUCCESS);
    }
    void TearDown() override
    {
        // Teardown runs the other way round from SetUp: the sound is freed while its group still
        // exists, then the group itself is destroyed.
        EXPECT_EQ(QFAL_AudioFree(m_sound), QFAL_SUCCESS);
        EXPECT_EQ(QFAL_GroupDestroy(m_group), QFAL_SUCCESS);
        // The audio state is a global shared with other tests in the same program, so the saved
        // value is put back.
        g_AudioState = m_audioState;
        FreeEveryObject();
        FINALIZE_Sprite_Main();
        Path_Quit();
    }

    static int ObjectIndex(const char* name) { return Object_Find(name); }
    static int ScriptId(const char* name) { return Script_Find_Id(name); }

    GameSpeedScope m_speed;
    // The fixture is serialised and loaded again, so the tests see what the writer and the loader
    // make of it, not the structures built above.
    LoadedGame m_game{gamedata::WriteGameData(FixtureGame())};
    ErrorCapture m_errors;
    int32_t m_group = -1;                         // the audio engine's group and asset indices
    int32_t m_audioState = 0;                     // the audio layer's state before the test
    int32_t m_sound = -1;
};

// The characters are copied into the std::string before the temporary returned by ValueText is
// destroyed, so the result can be kept.
std::string Text(const RValue& value) { return ValueText(value).c_str(); }

TEST_F(AssetLookup, ReferencesPrintTheAssetsName)
{
    // A script reference can hold either the id of a game script or that of a built-in function.
    // This id covers the second kind, and the text is "ref script" for both.
    const int builtin = BuiltinId("asset_get_type");
    struct Case {
        RValue ref;
        std::string text;
    };
    const Case cases[] = {
        {MakeRef(REF_ASSET + eAssetType_Object, ObjectIndex("obj_car")), "ref object obj_car"},
        {MakeRef(REF_SPRITE, 1), "ref sprite spr_car"},
        {MakeRef(REF_ASSET + eAssetType_Room, 1), "ref room rm_track"},
        {MakeRef(REF_ASSET + eAssetType_Script, ScriptId("scr_drive")), "ref script scr_drive"},
        {MakeRef(REF_ASSET + eAssetType_Script, builtin), "ref script asset_get_type"},
        {MakeRef(REF_ASSET + eAssetType_Timeline, 0), "ref timeline tl_intro"},
        {MakeRef(REF_ASSET + eAssetType_Path, 0), "ref path __newpath0"},
        {MakeRef(REF_ASSET + eAssetType_Sound, m_sound), "ref sound snd_horn"},
        // No such asset: the index stands in for the name.
        {MakeRef(REF_SPRITE, 7), "ref sprite 7"},
        {MakeRef(REF_SPRITE, -1), "ref sprite -1"},
        {MakeRef(REF_ASSET + eAssetType_Room, 2), "ref room 2"},
        {MakeRef(REF_ASSET + eAssetType_Script, the_numb), "ref script " + std::to_string(the_numb)},
        {MakeRef(REF_ASSET + eAssetType_Font, 0), "ref font 0"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.ref), c.text);
}

TEST_F(AssetLookup, NamesResolveInTheKindsOrder)
{
    struct Case {
        const char* name;
        int32_t refType;                          // 0: the real -1
        int32_t index;
    };
    // Names held by two kinds show the search order: obj_shared must give the object although a
    // sprite has that name too. The name between @@ marks and the empty one must fail exactly like
    // an unknown name.
    const Case cases[] = {
        {"nothing_by_this_name", 0, -1},
        {"spr_car", REF_SPRITE, 1},
        {"obj_shared", REF_ASSET + eAssetType_Object, ObjectIndex("obj_shared")},  // objects come before sprites
        {"scr_drive", REF_ASSET + eAssetType_Script, ScriptId("scr_drive")},
        {"is_string", REF_ASSET + eAssetType_Script, ScriptId("is_string")},       // scripts before built-ins
        {"asset_get_ids", REF_ASSET + eAssetType_Script, BuiltinId("asset_get_ids")},
        {"@@array_set_owner@@", 0, -1},
        {"rm_track", REF_ASSET + eAssetType_Room, 1},
        {"tl_intro", REF_ASSET + eAssetType_Timeline, 0},
        {"__newpath0", REF_ASSET + eAssetType_Path, 0},
        {"snd_horn", REF_ASSET + eAssetType_Sound, m_sound},
        {"", 0, -1},
    };
    // Game script ids start at 100000, above the built-in ids. This check makes the is_string row
    // meaningful: an id in this range can only be the game's script, not the built-in function.
    EXPECT_GE(ScriptId("is_string"), 100000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QFRValue found = Call("asset_get_index", {S(c.name)});
        // A failed lookup returns the plain number -1, not a reference with index -1, so the kind
        // is checked before the value. The remaining checks need a reference and are skipped.
        if (c.refType == 0) {
            ASSERT_EQ(found.Kind(), VALUE_REAL);
            EXPECT_EQ(found.val, -1.0);
            EXPECT_EQ(Call("asset_get_type", {S(c.name)}).val, -1.0);
            continue;
        }
        ASSERT_EQ(found.Kind(), VALUE_REF);
        EXPECT_EQ(RefType(found), c.refType);
        EXPECT_EQ(RefIndex(found), c.index);
        // An asset's type is its reference type less REF_ASSET. For tl_intro, REF_ASSET +
        // eAssetType_Timeline must come back as eAssetType_Timeline.
        EXPECT_EQ(Call("asset_get_type", {S(c.name)}).val, c.refType - REF_ASSET);
        // The C++ lookup has to agree with the two built-ins, in both the index it returns and the
        // type it writes.
        int type = -1;
        EXPECT_EQ(ResourceGetTypeIndex(c.name, &type), c.index);
        EXPECT_EQ(type, c.refType - REF_ASSET);
    }
}

TEST_F(AssetLookup, ReferenceArguments)
{
    struct Case {
        RValue ref;
        double index, type;
    };
    // A reference is taken apart without checking that the asset exists: the fixture adds no
    // tileset, yet index 4 and type 13 come back. References to things that are not assets give -1
    // for both.
    const Case cases[] = {
        {MakeRef(REF_SPRITE, 2), 2, 1},
        {MakeRef(REF_ASSET + eAssetType_Tileset, 4), 4, 13},
        {MakeRef(0x4000001, 100001), -1, -1},      // an instance
        {MakeRef(0x8000001, 0), -1, -1},           // a buffer
        {MakeRef(0x2000001, 0), -1, -1},           // a list
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Text(c.ref));
        EXPECT_EQ(Call("asset_get_index", {V(c.ref)}).val, c.index);
        EXPECT_EQ(Call("asset_get_type", {V(c.ref)}).val, c.type);
        // 99 is a marker that shows whether the type was written. On failure ResourceGetTypeIndex
        // returns -1 and must leave the caller's variable alone, so 99 has to survive.
        int type = 99;
        EXPECT_EQ(ResourceGetTypeIndex(c.ref, &type), c.index);
        EXPECT_EQ(type, c.type < 0 ? 99 : c.type);
    }
}

TEST_F(AssetLookup, HandleParseOfAReferencesTextGivesItBack)
{
    for (const char* name : {"obj_car", "spr_car", "rm_track", "scr_drive", "asset_get_ids", "tl_intro"}) {
        SCOPED_TRACE(name);
        const QFRValue ref = Call("asset_get_index", {S(name)});
        ASSERT_EQ(ref.Kind(), VALUE_REF);
        const QFRValue text = Call("string", {V(ref)});
        const QFRValue parsed = Call("handle_parse", {V(text)});
        ASSERT_EQ(parsed.Kind(), VALUE_REF) << TextOf(text);
        // Comparing the raw 64-bit values is stricter than comparing the printed text, which could
        // match for two different references.
        EXPECT_EQ(parsed.v64, ref.v64) << TextOf(text);
    }
}

TEST_F(AssetLookup, IdsOfEveryAssetOfAKind)
{
    // An object without a name (a record whose name is missing) is not listed either.
    g_ObjectHash->FindObject(Object_Add())->SetName(nullptr);
    const std::string drive = "ref script scr_drive", same = "ref script is_string";
    struct Case {
        int type;
        std::vector<std::string> texts;
    };
    // Scripts list just the game's own two, without the built-in functions that share the
    // reference type. A kind with no assets, or a number that is no kind, gives an empty array and
    // not an error.
    const Case cases[] = {
        // the internal object and the nameless one left out
        {eAssetType_Object, {"ref object obj_car", "ref object obj_shared"}},
        {eAssetType_Sprite, {"ref sprite spr_back", "ref sprite spr_car", "ref sprite obj_shared"}},
        {eAssetType_Room, {"ref room rm_menu", "ref room rm_track"}},
        {eAssetType_Script, {drive, same}},
        {eAssetType_Timeline, {"ref timeline tl_intro"}},
        {eAssetType_Path, {"ref path __newpath0"}},
        {eAssetType_Sound, {"ref sound snd_horn"}},
        {eAssetType_Font, {}},
        {eAssetType_None, {}},
        {99, {}},
        {-1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const QFRValue ids = Call("asset_get_ids", {R(c.type)});
        ASSERT_EQ(ids.Kind(), VALUE_ARRAY);
        std::vector<std::string> texts;
        // Elements are compared in order, so the ids must come in ascending index order as well as
        // being complete.
        for (int i = 0; i < ids.pArray->length; ++i) texts.push_back(Text(ids.pArray->m_Array[i]));
        EXPECT_EQ(texts, c.texts);
        // The array must be allocated at its exact size, with no spare slots.
        EXPECT_EQ(ids.pArray->m_capacity, ids.pArray->length);
    }
    // A deleted sprite is no longer listed, found or named.
    Sprite_Delete(1);
    // Three sprites less the deleted spr_car leaves two.
    EXPECT_EQ(Call("asset_get_ids", {R(eAssetType_Sprite)}).pArray->length, 2);
    EXPECT_EQ(Call("asset_get_index", {S("spr_car")}).val, -1.0);
    EXPECT_EQ(ResourceGetName(1, eAssetType_Sprite), nullptr);
}

TEST_F(AssetLookup, JsonNamesTheAsset)
{
    struct Case {
        RValue ref;
        const char* json;
    };
    const Case cases[] = {
        {MakeRef(REF_SPRITE, 1), "\"@ref sprite(spr_car)\""},
        {MakeRef(REF_ASSET + eAssetType_Object, ObjectIndex("obj_car")), "\"@ref object(obj_car)\""},
        {MakeRef(REF_SPRITE, 7), "\"@ref sprite(-1)\""},
    };
    for (const Case& c : cases) {
        const QFRValue json = Call("json_stringify", {V(c.ref)});
        EXPECT_EQ(TextOf(json), c.json);
        // Read back, the name finds the asset again; a missing one stays missing.
        const QFRValue back = Call("json_parse", {V(json)});
        ASSERT_EQ(back.Kind(), VALUE_REF) << c.json;
        EXPECT_EQ(RefType(back), RefType(c.ref));
        // A missing asset's index is not kept: sprite 7 is written as -1 and so reads back as -1,
        // still with the sprite type. An existing one, such as spr_car at 1, returns with its own
        // index.
        EXPECT_EQ(RefIndex(back), RefIndex(c.ref) == 7 ? -1 : RefIndex(c.ref)) << c.json;
    }
}

TEST_F(AssetLookup, ResourceAreaRowsKeepTheirIds)
{
    // Ids are compared as distances from sprite_exists, so rows added ahead of it do no harm. A
    // row inserted between it and room_set_background_color would turn 138 into 139 and fail here.
    const int first = BuiltinId("sprite_exists");
    EXPECT_EQ(BuiltinId("room_set_background_color") - first, 138);
    EXPECT_EQ(BuiltinId("asset_get_index") - first, 150);
    EXPECT_EQ(BuiltinId("asset_clear_tags") - first, 192);
    // This is the other spelling, "colour", a separate name from the one measured above. It must
    // answer with the number 0.
    const QFRValue stub = Call("room_set_background_colour", {R(0), R(0), R(0)});
    EXPECT_EQ(stub.Kind(), VALUE_REAL);
    EXPECT_EQ(stub.val, 0.0);
    // The room rows answer from the game file's rooms.
    const QFRValue info = Call("room_get_info", {R(1)});
    ASSERT_EQ(info.Kind(), VALUE_OBJECT);
    // FixtureGame sets no width, so 640 is what a room left at its defaults reports.
    EXPECT_EQ(info.pObj->FindValue("width")->val, 640.0);
    EXPECT_EQ(TextOf(Call("room_get_name", {R(1)})), "rm_track");
    // Built rows answer: this game's one time line is tl_intro.
    EXPECT_EQ(Call("timeline_exists", {R(0)}).val, 1.0);
    EXPECT_EQ(Call("timeline_exists", {R(1)}).val, 0.0);
    EXPECT_EQ(TextOf(Call("timeline_get_name", {R(0)})), "tl_intro");
}

TEST_F(AssetLookup, NamesAndTypeNames)
{
    EXPECT_STREQ(ResourceGetName(ScriptId("scr_drive"), eAssetType_Script), "scr_drive");
    EXPECT_STREQ(ResourceGetName(0, eAssetType_Script), BuiltInScriptIdName(0));
    // These are the gaps around the valid ids: below zero, the_numb, the last number before the
    // game scripts, and one past them. With two scripts, scr_drive + 1 is is_string and scr_drive
    // + 2 is nothing.
    for (int index : {-1, the_numb, 99999, ScriptId("scr_drive") + 2})
        EXPECT_EQ(ResourceGetName(index, eAssetType_Script), nullptr) << index;
    EXPECT_EQ(ResourceGetName(0, eAssetType_None), nullptr);
    EXPECT_EQ(ResourceGetName(0, 40), nullptr);
    EXPECT_EQ(ResourceGetName(0, eAssetType_ParticleSystem), nullptr);
    EXPECT_EQ(BuiltInScriptIdName(-1), nullptr);
    EXPECT_EQ(BuiltInScriptIdName(100000), nullptr);
    EXPECT_EQ(BuiltInScriptFind(nullptr), -1);

    // The types are written as plain numbers so that renumbering a kind fails here. 12 and 14, on
    // either side of the tile set, belong to no kind and give "unknown", never null.
    const std::pair<int, const char*> names[] = {
        {0, "object"},  {1, "sprite"},    {2, "sound"},         {3, "room"},
        {4, "path"},    {5, "script"},    {6, "font"},          {7, "timeline"},
        {8, "shader"},  {9, "sequence"},  {10, "animation curve"}, {11, "particle system"},
        {12, "unknown"}, {13, "tile set"}, {14, "unknown"},      {-1, "unknown"},
    };
    for (const auto& [type, name] : names) EXPECT_STREQ(ResourceGetTypeName(type), name) << type;
}

}  // namespace
