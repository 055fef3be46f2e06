// The texture-streaming built-ins over a small game file with a few texture groups:
// prefetching and flushing sprites, textures and groups (with a GL context, so that
// residency is real), the group lists, load, unload, status and mode, and texture
// values that are page-entry addresses (checked against the page list, never read
// blindly).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "builtins/builtin_call.h"
#include "builtins/resources.h"
#include "builtins/texture_streaming.h"
#include "core/game_chunk.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "draw/sprite.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "gfx/frame_timing.h"
#include "gfx/gl_device.h"
#include "gfx/graphics_texture.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "platform/os/backend.h"
#include "runner/loaded_game.h"
#include "skeleton/skeleton_instance.h"

namespace {

// Page entries are made in this order: spr_red's two frames, spr_tree, spr_inner,
// spr_level, then bg_grass.
enum { kRed0, kRed1, kTree, kInner, kLevel, kGrass };

// Makes a 4 by 4 image with one value in every byte, alpha included. The fixture passes 10 to 50,
// a different shade for each sprite frame.
gamedata::Image Square(uint8_t shade)
{
    gamedata::Image image(4, 4);
    for (uint8_t& b : image.rgba) b = shade;
    return image;
}

// Order matters throughout this game. Page entries follow the sprites' frames and then the
// background, which is what the enum above counts on. The position in the sprite list is also the
// index that the group lists report: spr_red 0, spr_tree 1, spr_inner 2, spr_level 3.
gamedata::Game FixtureGame()
{
    gamedata::Game game;
    game.name = "Streaming";
    // The order here is the slot order that texturegroup_get_names is tested against. "Empty" gets
    // no asset below, so its lists come out empty and it counts as ready at once. "Level" is the
    // one group with further fields, and the one that texturegroup_load accepts in these tests.
    game.textureGroups = {{"Cars"}, {"Far"}, {"Empty"}, {"__QF__Inner"}, {"Level", "tex", ".png", 1}};
    auto sprite = [&](const char* name, const char* group, std::vector<gamedata::Image> frames) {
        gamedata::Sprite s;
        s.name = name;
        s.group = group;
        s.frames = std::move(frames);
        game.sprites.push_back(s);
    };
    // Two frames take two page entries, so spr_tree's entry is number 2 although it is the second
    // sprite.
    sprite("spr_red", "Cars", {Square(10), Square(20)});
    sprite("spr_tree", "Far", {Square(30)});
    sprite("spr_inner", "__QF__Inner", {Square(40)});
    sprite("spr_level", "Level", {Square(50)});
    gamedata::Background grass;
    grass.name = "bg_grass";
    // At 8 by 4 with 4 by 4 tiles the background holds two tiles. It shares the group "Cars" with
    // spr_red, which gives that group a tileset as well as a sprite.
    grass.image = gamedata::Image(8, 4);
    grass.tileWidth = 4;
    grass.tileHeight = 4;
    grass.group = "Cars";
    game.backgrounds.push_back(grass);
    gamedata::Room room;
    room.name = "rm_start";
    game.rooms.push_back(room);
    return game;
}

// The address of page entry i of the loaded file.
int64_t PageEntry(int i)
{
    // The chunk's first four bytes are skipped; after them comes one 32-bit offset per entry,
    // counted from the file's base address. For kTree (2) the offset is read at byte 4 + 4 * 2 =
    // 12. The index is not checked, so it has to be one of the enum's values, and the game must be
    // loaded.
    return int64_t(reinterpret_cast<intptr_t>(g_pWADBaseAddress + ReadU32(g_pTexturePageChunk + 4 + 4 * i)));
}

// Gives the id of the texture that an entry's page became. Entries on one page give the same id,
// so kRed0 and kRed1 can't be told apart by it.
int32_t TextureOfEntry(int i) { return GetRTextureIDFromPtrOrInt(PageEntry(i)); }

QFRValue Ref(int32_t type, int32_t index) { return V(MakeRef(type, index)); }

// Builds a pointer value by hand from a plain number. Nothing is read through the address here, so
// a test can hand a built-in a null, a page entry or a stray number.
QFRValue Ptr(int64_t value)
{
    QFRValue v;
    v.ptr = reinterpret_cast<void*>(intptr_t(value));
    v.flags = 0;
    v.kind = VALUE_PTR;
    return v;
}

// Looks the entry up without loading it, so that asking doesn't change the answer. An id without
// an entry, an entry without a texture and a texture whose resident bit is clear all count as not
// resident.
bool Resident(int32_t id)
{
    const RTexture* e = GR_Texture_Get_NoLoad(id);
    return e != nullptr && e->pTexture != nullptr && (e->pTexture->flags & kTextureResident) != 0;
}

// The index stays -1 when the search doesn't set it. Callers that index g_TextureGroupInfo with
// the result must therefore name a group that exists.
int32_t GroupIndex(const char* name)
{
    int32_t index = -1;
    TextureGroupInfo_Find(name, &index);
    return index;
}

// Sprite indices as the fixture makes them.
enum { kSprRed, kSprVector, kSprNoSkeleton, kSprRig, kSprTree, kSprInner, kSprSwf };

// The window and the GL context are made once for the suite, while the game, the load manager and
// the sprites are made anew for each test. The built-ins work on globals, so SetUp points these at
// the fixture's own objects and TearDown puts the earlier values back. Without a GL context the
// tests are skipped, not failed.
class TextureStreaming : public BuiltinTest {
protected:
    static void SetUpTestSuite()
    {
        BuiltinTest::SetUpTestSuite();
        int id = -1;
        // Registers the resource built-ins unless sprite_prefetch is already known, so a suite
        // that ran earlier in the same process doesn't lead to a second registration.
        if (!Code_Function_Find("sprite_prefetch", &id)) InitResourceFunctions();
        // The last argument, 0, keeps a video driver that the environment already names; the
        // offscreen one is the fallback for machines without a display.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        std::string error;
        // The three steps depend on one another, and the chain stops at the first that fails, so
        // the error text is that step's. It is stored instead of asserted, and SetUp turns it into
        // a skip.
        if (!Backend::VideoInit(&error) || !Backend::CreateWindow("streaming", 64, 64, false, &error) ||
            !Backend::CreateGLContext(&error))
            NoGL() = "no OpenGL context: " + error;
    }
    static void TearDownTestSuite()
    {
        // The context goes before the window it was made for, and is destroyed only if it was
        // created.
        if (NoGL().empty()) Backend::DestroyGLContext();
        Backend::DestroyWindow();
    }
    // Holds the reason why there is no GL context, and stays empty when there is one. SetUp and
    // the teardown functions use that as their test for whether graphics are up.
    static std::string& NoGL()
    {
        static std::string why;
        return why;
    }

    void SetUp() override
    {
        BuiltinTest::SetUp();
        ASSERT_TRUE(m_game.Loaded()) << m_game.Error();
        // A skip leaves SetUp before any global is saved or replaced, yet TearDown still runs.
        // That is why TearDown repeats this test before it restores the saved values.
        if (!NoGL().empty()) GTEST_SKIP() << NoGL();
        g_GraphicsInitialised = true;
        m_savedManager = g_pTexLoadMan;
        m_manager.Init();
        g_pTexLoadMan = &m_manager;
        m_savedFlags = GraphicsPerf::ms_DisplayFlags;
        m_savedDebug = g_TextureDebugMessages;

        // The sprites of the kinds under test replace the game data's own, at the fixture's indices.
        FINALIZE_Sprite_Main();
        // Appends a sprite whose frames are the given page entries, keeping the frame count and
        // the entry list the same length. It returns the sprite so that the caller can change its
        // kind; an empty list makes a sprite without frames.
        auto bitmap = [](const char* name, std::vector<int64_t> textures) {
            CSprite* s = Sprite_Data(Sprite_AddEmpty(name));
            s->i_numb = int32_t(textures.size());
            for (int64_t address : textures) s->i_tpe.push_back(reinterpret_cast<QFTPageEntry*>(address));
            return s;
        };
        // The order of these calls gives the sprites their indices and has to match the kSpr enum.
        // The expected messages also contain these numbers, such as "sprite id 3" for spr_rig, and
        // the seven sprites are the "max is 7" of the reference errors.
        bitmap("spr_red", {PageEntry(kRed0), PageEntry(kRed1)});
        bitmap("spr_vector", {})->i_kind = SPRITE_KIND_VECTOR;
        bitmap("spr_no_skeleton", {})->i_kind = SPRITE_KIND_SKELETON;
        CSprite* rig = bitmap("spr_rig", {});
        rig->i_kind = SPRITE_KIND_SKELETON;
        // One invalid atlas texture is followed by a valid one. Prefetching spr_rig therefore
        // returns -1 with a message and still brings spr_tree's texture into video memory, which
        // shows that the walk over the atlas goes on after a bad entry.
        m_skeleton.m_atlasTextures = {-1, TextureOfEntry(kTree)};
        // The sprite points at a member of the fixture and doesn't get a copy. TearDown clears the
        // sprite list while that member is still alive.
        rig->i_skeleton = &m_skeleton;
        bitmap("spr_tree", {PageEntry(kTree)});
        bitmap("spr_inner", {PageEntry(kInner)});
        bitmap("spr_swf", {})->i_kind = SPRITE_KIND_SWF;
        // Drops whatever was printed during setup, so that it can't turn up in a test's first
        // capture.
        m_errors.Take();
    }
    void TearDown() override
    {
        // After a skip the saved members still hold their defaults, and restoring them would
        // overwrite globals that SetUp never touched.
        if (NoGL().empty()) {
            g_pTexLoadMan = m_savedManager;
            GraphicsPerf::ms_DisplayFlags = m_savedFlags;
            g_TextureDebugMessages = m_savedDebug;
        }
        FINALIZE_Sprite_Main();
        GR_Texture_Free_All();
        g_GraphicsInitialised = false;
        TextureGroupInfo_Clear();
        BuiltinTest::TearDown();
    }

    // Calls the built-in and gives its result with the console lines it printed.
    std::pair<QFRValue, std::string> Run(const char* name, const std::vector<QFRValue>& args)
    {
        // Throws away lines left from earlier calls, so the text returned belongs to this call
        // alone.
        m_errors.Take();
        QFRValue result = Call(name, args);
        return {result, m_errors.Take()};
    }
    // The error's own line, without the heading of a shown error.
    std::string Raised(const char* name, const std::vector<QFRValue>& args)
    {
        const std::string report = m_errors.During([&] { Call(name, args); });
        // Keeps what follows the last line break: "heading\nmessage" gives "message". With no line
        // break, rfind returns npos, and adding 1 wraps it to 0, so the whole report is kept.
        return report.substr(report.rfind('\n') + 1);
    }

    GameSpeedScope m_speed;
    // Written and loaded again for each test, because the framework builds a new fixture object
    // every time. As a member it is loaded before SetUp runs, and being declared ahead of the
    // manager and the skeleton, it is destroyed after them.
    LoadedGame m_game{gamedata::WriteGameData(FixtureGame())};
    ErrorCapture m_errors;
    TextureLoadManager m_manager;
    TextureLoadManager* m_savedManager = nullptr;
    CSkeletonSprite m_skeleton;
    uint32_t m_savedFlags = 0;
    int32_t m_savedDebug = 0;
};

}  // namespace

TEST_F(TextureStreaming, TextureValuesAreIdsOrCheckedPageEntries)
{
    const int32_t tree = TextureOfEntry(kTree);
    // Stops the test here if the tree has no texture, since the rows below would otherwise compare
    // against -1 and prove nothing.
    ASSERT_GE(tree, 0);
    struct Case {
        int64_t value;
        int32_t id;
    };
    // A value may be an id or the address of a page entry. Ids are accepted below tex_numb, so
    // tex_numb itself is the first one refused. An address must match an entry exactly: two bytes
    // past a valid one gives -1.
    const Case cases[] = {
        {0, 0},
        {-1, -1},
        {tree, tree},
        {PageEntry(kTree), tree},
        {PageEntry(kRed1), TextureOfEntry(kRed0)},   // both frames share one page
        {PageEntry(kTree) + 2, -1},                  // inside an entry, but not one
        {int64_t(1) << 40, -1},                      // a stray number is never read as memory
        {tex_numb, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(GetRTextureIDFromPtrOrInt(c.value), c.id) << c.value;
    // The plain number 0 is texture id 0 in the table above, but a pointer value holding 0 gives
    // -1. The two overloads differ here, so one can't stand in for the other.
    QFRValue null = Ptr(0);
    EXPECT_EQ(GetRTextureIDFromPtrOrInt(&null, 0), -1) << "a null pointer value is no texture";

    // The size queries take the same values and must not read a stray address either.
    EXPECT_EQ(GR_Texture_Get_Width(int64_t(1) << 40), 1.0f);
    EXPECT_EQ(Call("texture_is_ready", {Ptr(int64_t(1) << 40)}).val, 0.0);
}

TEST_F(TextureStreaming, SpritePrefetchAndFlushByKind)
{
    const int32_t red = TextureOfEntry(kRed0), tree = TextureOfEntry(kTree), inner = TextureOfEntry(kInner);
    struct Case {
        const char* builtin;
        int sprite;
        double result;
        std::string console;
        bool redResident, treeResident;
    };
    // The rows run in order on shared state, and the last two columns give residency after each
    // row. Row 1 loads spr_red's texture and row 2 drops it. The rig's prefetch and flush both
    // return -1, yet the first makes the tree's texture resident and the second removes it again,
    // so -1 doesn't mean that nothing was done.
    const Case cases[] = {
        {"sprite_prefetch", kSprRed, 0, "", true, false},
        {"sprite_flush", kSprRed, 0, "", false, false},
        {"sprite_prefetch", kSprVector, -1, "sprite_prefetch: not supported for vector sprites (sprite id 1)\n", false,
         false},
        {"sprite_flush", kSprSwf, -1, "sprite_flush: not supported for vector sprites (sprite id 6)\n", false, false},
        {"sprite_prefetch", kSprNoSkeleton, -1,
         "sprite_prefetch: ostrel sprite does not have skeleton (sprite id 2)\n", false, false},
        {"sprite_prefetch", kSprRig, -1, "sprite_prefetch: ostrel sprite atlas texture not valid (sprite id 3)\n",
         false, true},
        {"sprite_flush", kSprRig, -1, "sprite_flush: ostrel sprite atlas texture not valid (sprite id 3)\n", false,
         false},
        {"sprite_flush", kSprNoSkeleton, -1, "sprite_flush: ostrel sprite does not have skeleton (sprite id 2)\n",
         false, false},
        // An internal group's texture is passed over.
        {"sprite_prefetch", kSprInner, 0, "", false, false},
    };
    for (const Case& c : cases) {
        const auto [result, console] = Run(c.builtin, {Ref(REF_SPRITE, c.sprite)});
        SCOPED_TRACE(std::string(c.builtin) + " of sprite " + std::to_string(c.sprite));
        EXPECT_EQ(result.val, c.result);
        EXPECT_EQ(console, c.console);
        EXPECT_EQ(Resident(red), c.redResident);
        EXPECT_EQ(Resident(tree), c.treeResident);
        EXPECT_FALSE(Resident(inner));
    }
    // A prefetch refreshes the group: every page of "Far" is now in video memory.
    Call("sprite_prefetch", {R(kSprTree)});
    // Status 3 stands for a group whose pages are in video memory. The other tests show the rest
    // of the scale: 0 is unloaded, 1 is loading, and 2 is in memory but not uploaded.
    EXPECT_EQ(Call("texturegroup_get_status", {S("Far")}).val, 3.0);

    // Missing sprites are strict argument errors.
    EXPECT_EQ(Raised("sprite_prefetch", {R(99)}),
              "sprite_prefetch argument 1 invalid reference to (sprite) - requested 99 max is 7");
    // Index 0 would be a valid sprite; the reference is refused for its type, before the index
    // could matter.
    EXPECT_EQ(Raised("sprite_flush", {Ref(REF_ASSET + eAssetType_Font, 0)}),
              "sprite_flush argument 1 incorrect type (font) expecting a sprite");
}

TEST_F(TextureStreaming, MultiFormsWalkTheArrayUntilAVectorOrSkeletonSprite)
{
    const int32_t red = TextureOfEntry(kRed0), tree = TextureOfEntry(kTree);
    struct Case {
        const char* builtin;
        QFRValue argument;
        double result;
        std::string console;
        bool redResident, treeResident;
    };
    // Residency carries over from row to row here too. The flush of tree, vector sprite, red
    // starts with both textures resident: the tree's is dropped, the vector sprite ends the walk,
    // and red's stays. The last row ends at the rig in the same way, so red is still resident
    // after it.
    const Case cases[] = {
        {"sprite_prefetch_multi", R(0), -1, "sprite_prefetch_multi: parameter should be array of sprite indices\n",
         false, false},
        {"sprite_prefetch_multi", ArrayOf({}), -1, "sprite_prefetch_multi: array parameter invalid\n", false, false},
        {"sprite_flush_multi", S("spr_red"), -1, "sprite_flush_multi: parameter should be array of sprite indices\n",
         false, false},
        {"sprite_flush_multi", ArrayOf({}), -1, "sprite_flush_multi: array parameter invalid\n", false, false},
        // The skeleton sprite is prefetched, then the walk ends before spr_tree.
        {"sprite_prefetch_multi", ArrayOf({R(kSprRed), R(kSprNoSkeleton), R(kSprTree)}), -1,
         "sprite_prefetch_multi: ostrel sprite does not have skeleton (sprite id 2)\n", true, false},
        {"sprite_flush_multi", ArrayOf({R(kSprRed), R(kSprTree)}), 0, "", false, false},
        {"sprite_prefetch_multi", ArrayOf({R(kSprVector), R(kSprRed)}), -1,
         "sprite_prefetch_multi: not supported for vector sprites (sprite id 1)\n", false, false},
        {"sprite_prefetch_multi", ArrayOf({R(kSprRed), R(kSprTree)}), 0, "", true, true},
        {"sprite_flush_multi", ArrayOf({R(kSprTree), R(kSprSwf), R(kSprRed)}), -1,
         "sprite_flush_multi: not supported for vector sprites (sprite id 6)\n", true, false},
        {"sprite_flush_multi", ArrayOf({R(kSprRig), R(kSprRed)}), -1,
         "sprite_flush_multi: ostrel sprite atlas texture not valid (sprite id 3)\n", true, false},
    };
    for (const Case& c : cases) {
        const auto [result, console] = Run(c.builtin, {c.argument});
        // The difference of addresses is the row number. It works because the loop takes the rows
        // by reference; a copy would have an address outside the table.
        SCOPED_TRACE(std::string(c.builtin) + " case " + std::to_string(&c - cases));
        EXPECT_EQ(result.val, c.result);
        EXPECT_EQ(console, c.console);
        EXPECT_EQ(Resident(red), c.redResident);
        EXPECT_EQ(Resident(tree), c.treeResident);
    }
    // The argument number in the message is the element's position plus one. Index 40 stands at
    // position 1 of the array, so the text says argument 2, although the built-in was given a
    // single argument.
    EXPECT_EQ(Raised("sprite_prefetch_multi", {ArrayOf({R(kSprRed), R(40)})}),
              "sprite_prefetch_multi argument 2 invalid reference to (sprite) - requested 40 max is 7");
}

TEST_F(TextureStreaming, GroupsAndTexturesPrefetchFlushAndReadiness)
{
    const int32_t red = TextureOfEntry(kRed0), tree = TextureOfEntry(kTree), inner = TextureOfEntry(kInner);
    struct Case {
        const char* builtin;
        QFRValue argument;
        double result;
        std::string console;
    };
    // Prefetch and flush return -1 whether or not they did something, so their results alone show
    // little. The readiness and status rows after them carry the proof: "Cars" goes from 0 to 1
    // after its prefetch and back to 0 after its flush. The flush leaves status 2, not 0, because
    // the pages stay in memory. The order of the rows must be kept.
    const Case cases[] = {
        {"texture_is_ready", S("Cars"), 0, ""},
        {"texture_is_ready", S("Empty"), 1, ""},     // no textures: nothing to wait for
        {"texture_is_ready", S("Nowhere"), 0, "texture_is_ready(): Texture group Nowhere not found\n"},
        {"texture_prefetch", S("Nowhere"), -1, "texture_prefetch(): Texture group Nowhere not found\n"},
        {"texture_flush", S("Nowhere"), -1, "texture_flush(): Texture group Nowhere not found\n"},
        {"texture_prefetch", S("cars"), -1, ""},     // names match without regard to case
        {"texture_is_ready", S("CARS"), 1, ""},
        {"texture_is_ready", R(red), 1, ""},
        {"texture_is_ready", Ptr(PageEntry(kRed1)), 1, ""},
        {"texturegroup_get_status", S("Cars"), 3, ""},
        {"texture_flush", S("Cars"), -1, ""},
        {"texture_is_ready", S("Cars"), 0, ""},
        {"texturegroup_get_status", S("Cars"), 2, ""},
        {"texture_prefetch", Ptr(PageEntry(kTree)), -1, ""},
        {"texture_is_ready", R(tree), 1, ""},
        {"texturegroup_get_status", S("Far"), 3, ""},
        {"texture_flush", R(tree), -1, ""},
        {"texture_is_ready", Ptr(PageEntry(kTree)), 0, ""},
        // The runner's own groups are passed over, silently.
        {"texture_prefetch", R(inner), -1, ""},
        {"texture_is_ready", R(inner), 0, ""},
        {"texture_prefetch", S("__QF__Inner"), -1, ""},
        {"texture_is_ready", S("__QF__Inner"), 0, ""},
        // Ids that name no entry.
        {"texture_prefetch", R(5000), -1, ""},
        {"texture_flush", R(-7), -1, ""},
        {"texture_is_ready", R(-1), 0, ""},
    };
    for (const Case& c : cases) {
        const auto [result, console] = Run(c.builtin, {c.argument});
        SCOPED_TRACE(std::string(c.builtin) + " case " + std::to_string(&c - cases));
        EXPECT_EQ(result.val, c.result);
        EXPECT_EQ(console, c.console);
    }
    EXPECT_FALSE(Resident(inner));
}

TEST_F(TextureStreaming, GroupListsHoldTheGroupsMembers)
{
    const QFRValue textures = Call("texturegroup_get_textures", {S("Cars")});
    ASSERT_EQ(textures.Kind(), VALUE_ARRAY);
    // "Cars" holds both frames of spr_red and the grass tileset, but the list names their shared
    // texture once.
    ASSERT_EQ(textures.pArray->length, 1);
    EXPECT_EQ(textures.pArray->m_Array[0].Kind(), VALUE_PTR);
    // The element has the pointer kind, yet its payload is the texture id and not an address.
    EXPECT_EQ(textures.pArray->m_Array[0].v64, TextureOfEntry(kRed0));

    using Item = std::pair<int32_t, int32_t>;    // reference type, index
    // Tilesets have no reference constant of their own here; their type is the general asset type
    // plus the asset's kind.
    constexpr int32_t kTileset = REF_ASSET + eAssetType_Tileset;
    struct Case {
        const char* builtin;
        const char* group;
        std::vector<Item> items;
    };
    // Sprite and tileset indices are those of the game file's lists.
    const Case cases[] = {
        {"texturegroup_get_sprites", "Cars", {{REF_SPRITE, 0}}},
        {"texturegroup_get_sprites", "level", {{REF_SPRITE, 3}}},
        {"texturegroup_get_sprites", "Empty", {}},
        {"texturegroup_get_sprites", "Nowhere", {}},
        {"texturegroup_get_tilesets", "Cars", {{kTileset, 0}}},
        {"texturegroup_get_tilesets", "Far", {}},
        {"texturegroup_get_fonts", "Cars", {}},
        {"texturegroup_get_textures", "Empty", {}},
    };
    for (const Case& c : cases) {
        const QFRValue list = Call(c.builtin, {S(c.group)});
        SCOPED_TRACE(std::string(c.builtin) + " of " + c.group);
        // An unknown group gives an empty array and not an error, so the kind is the same in every
        // row. The check has to stop the test on failure, since the loop below reads through
        // pArray.
        ASSERT_EQ(list.Kind(), VALUE_ARRAY);
        std::vector<Item> items;
        for (int i = 0; i < list.pArray->length; ++i) {
            const RValue& item = list.pArray->m_Array[i];
            EXPECT_EQ(item.Kind(), VALUE_REF);
            items.emplace_back(RefType(item), RefIndex(item));
        }
        EXPECT_EQ(items, c.items);
    }
    const QFRValue fonts = Call("texturegroup_get_fonts", {S("Cars")});
    EXPECT_EQ(fonts.pArray->length, 0);

    // Exactly one argument is accepted: none and two raise the same message.
    for (const char* builtin : {"texturegroup_get_textures", "texturegroup_get_sprites", "texturegroup_get_fonts",
                                "texturegroup_get_tilesets"}) {
        EXPECT_EQ(Raised(builtin, {}), std::string(builtin) + "() - needs the name of the texture group");
        EXPECT_EQ(Raised(builtin, {S("Cars"), S("Far")}),
                  std::string(builtin) + "() - needs the name of the texture group");
    }
}

TEST_F(TextureStreaming, NamesListTheGroupsInUseInSlotOrder)
{
    EXPECT_EQ(TextsOf(Call("texturegroup_get_names", {})),
              (std::vector<std::string>{"Cars", "Far", "Empty", "__QF__Inner", "Level"}));
    // A freed slot leaves no hole in the list.
    int32_t index = -1;
    STextureGroupInfo* added = TextureGroupInfo_Create(&index);
    ASSERT_NE(added, nullptr);
    added->name = "Runtime";
    // The index is looked up while the slot is still in use, and the saved number serves to
    // restore the slot further down.
    const int32_t far = GroupIndex("Far");
    // The slot's flag and the count of groups have to change together. The test does by hand what
    // freeing a group would do, and undoes both before the table is cleared.
    g_TextureGroupInfo[far].inUse = false;
    --g_NumTextureGroupInfo;
    EXPECT_EQ(TextsOf(Call("texturegroup_get_names", {})),
              (std::vector<std::string>{"Cars", "Empty", "__QF__Inner", "Level", "Runtime"}));
    // The name points at a string literal that the table doesn't own, so it is taken out again
    // before TextureGroupInfo_Clear runs.
    g_TextureGroupInfo[GroupIndex("Runtime")].name = nullptr;
    g_TextureGroupInfo[far].inUse = true;
    ++g_NumTextureGroupInfo;

    // TearDown clears the table once more, so clearing has to work on a table that is already
    // empty.
    TextureGroupInfo_Clear();
    EXPECT_EQ(Call("texturegroup_get_names", {}).Kind(), VALUE_UNDEFINED) << "no group: the result is left unset";
}

TEST_F(TextureStreaming, LoadUnloadStatusAndExists)
{
    struct Case {
        const char* builtin;
        std::vector<QFRValue> args;
        double result;
        std::string console;
    };
    // A result of 0 from texturegroup_load doesn't prove a load: for "Cars", which is not dynamic,
    // it returns 0 and prints why it did nothing. An argument that is not a string gives -1
    // without a message, while an unknown name gives -1 with one. Unloading "Level" before it was
    // ever loaded succeeds.
    const Case cases[] = {
        {"texturegroup_load", {R(1)}, -1, ""},
        {"texturegroup_load", {}, -1, ""},
        {"texturegroup_load", {S("Nowhere")}, -1, "texturegroup_load(): Texture group \"Nowhere\" not found\n"},
        {"texturegroup_load", {S("Cars")}, 0,
         "TextureLoadManager::LoadGroup(): Only dynamic groups can be loaded with texturegroup_load() - \"Cars\" is "
         "of type Default\n"},
        {"texturegroup_unload", {R(1)}, -1, ""},
        {"texturegroup_unload", {S("Nowhere")}, -1, "texturegroup_load(): Texture group Nowhere not found\n"},
        {"texturegroup_unload", {S("Cars")}, -1,
         "TextureLoadManager::UnloadGroup(): Texture group Cars is in WAD and can't be unloaded\n"},
        {"texturegroup_get_status", {R(0)}, -1, ""},
        {"texturegroup_get_status", {S("Nowhere")}, -1, "texturegroup_load(): Texture group Nowhere not found\n"},
        {"texturegroup_get_status", {S("Cars")}, 2, ""},
        {"texturegroup_unload", {S("Level")}, 0, ""},
        {"texturegroup_get_status", {S("level")}, 0, ""},
    };
    for (const Case& c : cases) {
        const auto [result, console] = Run(c.builtin, c.args);
        SCOPED_TRACE(std::string(c.builtin) + " case " + std::to_string(&c - cases));
        EXPECT_EQ(result.Kind(), VALUE_REAL);
        EXPECT_EQ(result.val, c.result);
        EXPECT_EQ(console, c.console);
    }

    // Without a load manager no status can be had.
    g_pTexLoadMan = nullptr;
    const auto [status, console] = Run("texturegroup_get_status", {S("Cars")});
    EXPECT_EQ(status.val, -1.0);
    EXPECT_EQ(console, "texturegroup_load(): Texture group Cars status can't be determined\n");
    g_pTexLoadMan = &m_manager;

    struct Exists {
        QFRValue name;
        bool exists;
    };
    // Names match without regard to case, and a number gives false instead of raising an error.
    const Exists exists[] = {{S("Far"), true}, {S("far"), true}, {S("Nowhere"), false}, {R(0), false}};
    for (const Exists& e : exists) {
        const QFRValue result = Call("texturegroup_exists", {e.name});
        EXPECT_EQ(result.Kind(), VALUE_BOOL);
        EXPECT_EQ(result.val != 0, e.exists) << ValueText(e.name).c_str();
    }
}

TEST_F(TextureStreaming, SetModeAndDebugMessages)
{
    struct Case {
        std::vector<QFRValue> args;
        bool autoLoad, groupDebug;
        uint32_t flags;
        int32_t placeholder;
        std::string console;
    };
    constexpr uint32_t kOther = 0x4;
    // The first argument works in reverse: 1 turns automatic loading off, while 0 or no argument
    // turns it on. The flags build up across the rows: 0x4 becomes 0x40000084 when the debug
    // argument is 1, then 0x40000004 when it is 0, so switching off clears 0x80 and leaves the
    // high bit set. The 0x4 bit belongs to nobody here and must survive each call.
    const Case cases[] = {
        {{}, true, false, kOther, -1, ""},
        {{R(1)}, false, false, kOther, -1, ""},        // the debug display stays as it was
        {{R(0), R(1)}, true, true, kOther | 0x80 | 0x40000000, -1, ""},
        {{R(1), R(0), R(kSprTree)}, false, false, kOther | 0x40000000, kSprTree, ""},
        {{R(1), R(0), R(77)}, false, false, kOther | 0x40000000, -1,
         "texturegroup_mode: Specified sprite 77 does not exist, switching back to default\n"},
    };
    GraphicsPerf::ms_DisplayFlags = kOther;
    for (const Case& c : cases) {
        SCOPED_TRACE("case " + std::to_string(&c - cases));
        // Set to 5 before each call, so an untouched placeholder can be told from one reset to -1.
        // With fewer than three arguments it must still be 5, and the row's own value is not used.
        // With three it becomes the sprite, or -1 when the sprite doesn't exist, as with 77.
        m_manager.m_placeholderSprite = 5;
        const auto [result, console] = Run("texturegroup_set_mode", c.args);
        EXPECT_EQ(result.val, -1.0);
        EXPECT_EQ(m_manager.m_autoLoad, c.autoLoad);
        EXPECT_EQ(m_manager.m_groupDebug, c.groupDebug);
        EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, c.flags);
        EXPECT_EQ(m_manager.m_placeholderSprite, c.args.size() >= 3 ? c.placeholder : 5);
        EXPECT_EQ(console, c.console);
    }
    EXPECT_EQ(Call("texture_debug_messages", {R(2)}).val, -1.0);
    EXPECT_EQ(g_TextureDebugMessages, 2);
}

TEST_F(TextureStreaming, DynamicGroupLoadsFromTheFileAndUnloads)
{
    // The pages lie in the file, so a queued load has them at once; their upload to
    // video memory stays pending until a flush drops it.
    struct Case {
        const char* builtin;
        std::vector<QFRValue> args;
        double result;
    };
    const Case cases[] = {
        {"texturegroup_get_status", {S("Level")}, 0},
        {"texturegroup_load", {S("Level")}, 0},
        {"texturegroup_get_status", {S("Level")}, 2},
        {"texturegroup_load", {S("level"), R(1)}, -1},   // the upload is still pending
        {"texture_flush", {S("Level")}, -1},             // drops it
        {"texturegroup_load", {S("Level"), R(0)}, 0},    // in memory already
        {"texturegroup_unload", {S("Level")}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " case " + std::to_string(&c - cases));
        EXPECT_EQ(Call(c.builtin, c.args).val, c.result);
    }
    // Tested as below 2 and not as 0, because an aborted request that is still queued makes the
    // status 1, as the next test shows.
    EXPECT_LT(Call("texturegroup_get_status", {S("Level")}).val, 2.0) << "unloaded";
}

// Unloading aborts the group's queued requests, which stay in the queue until a pass
// drops them: till then the group reads as loading and a new load is refused as under
// way; once they have left, it reads unloaded and loads again.
TEST_F(TextureStreaming, AnUnloadedGroupsAbortedRequestHoldsTheNextLoadUntilItLeaves)
{
    struct Case {
        const char* builtin;
        std::vector<QFRValue> args;
        double result;
    };
    const Case cases[] = {
        {"texturegroup_load", {S("Level")}, 0},          // queued, upload pending
        {"texture_flush", {S("Level")}, -1},
        {"texturegroup_load", {S("Level"), R(0)}, 0},
        {"texturegroup_unload", {S("Level")}, 0},
        {"texturegroup_get_status", {S("Level")}, 1},    // the aborted request is still queued
        {"texturegroup_load", {S("Level"), R(0)}, -1},   // refused: a load is under way
        {"texturegroup_get_status", {S("Level")}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.builtin) + " case " + std::to_string(&c - cases));
        EXPECT_EQ(Call(c.builtin, c.args).val, c.result);
    }
    // Runs the manager only while the group reads as loading, and at most four times. If the
    // request never left, the loop would still end and the check below would fail, so the test
    // can't hang.
    for (int pass = 0; pass < 4 && Call("texturegroup_get_status", {S("Level")}).val == 1; ++pass) m_manager.Process();
    EXPECT_EQ(Call("texturegroup_get_status", {S("Level")}).val, 0) << "the aborted request has left";
    EXPECT_EQ(Call("texturegroup_load", {S("Level"), R(0)}).val, 0);
    EXPECT_EQ(Call("texturegroup_get_status", {S("Level")}).val, 1) << "the new request, queued";
}
