// Texture groups: reading "TGIN" (and refusing damaged chunks), the index remap, look-ups,
// the flag refresh, and run-time groups (create, delete, the free list, what a delete
// does with the sprites, fonts and tilesets listed).
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/game_chunk.h"
#include "data/buffer.h"
#include "fonts/font_fixtures.h"
#include "gfx/graphics_texture.h"
#include "gfx/texture_groups.h"
#include "gfx/texture_load_manager.h"
#include "gfx/texture_page.h"
#include "gfx/texture_table.h"
#include "layers/tileset.h"
#include "support/game_image.h"
#include "support/output_capture.h"

namespace {

// One group as a test describes it. The four lists hold texture, sprite, font and tileset indices
// and go into the image as given. A null extension is written as offset 0, like a null directory,
// but the name has no such case and must be real text.
struct GroupSpec {
    const char* name;
    const char* directory;                        // null: offset 0
    const char* extension;
    int32_t loadType;
    std::vector<int32_t> textures, sprites, fonts, tilesets;
};

// Writes the groups' texts, lists and records, then the chunk (version, count,
// offsets); returns the chunk's offset. The chunk runs to the image's end.
uint32_t WriteGroups(ImageWriter& w, const std::vector<GroupSpec>& groups, uint32_t version = 1)
{
    // The record offsets are gathered here because the chunk lists them after its count, when
    // every record has already been written.
    std::vector<uint32_t> records;
    for (const GroupSpec& g : groups) {
        const uint32_t name = w.Text(g.name);
        const uint32_t dir = g.directory != nullptr ? w.Text(g.directory) : 0;
        const uint32_t ext = g.extension != nullptr ? w.Text(g.extension) : 0;
        // A list is its count followed by its values, and the offset kept is that of the count.
        // The textures of "Level1" become the three words 2, 2, 9. An empty list still gets its
        // own zero count, so its offset is not 0.
        uint32_t lists[4];
        const std::vector<int32_t>* values[4] = {&g.textures, &g.sprites, &g.fonts, &g.tilesets};
        for (int k = 0; k < 4; ++k) {
            lists[k] = w.U32(uint32_t(values[k]->size()));
            for (int32_t v : *values[k]) w.I32(v);
        }
        // A record is eight words: name at +0, directory at +4, extension at +8, load type at +12,
        // then the texture, sprite, font and tileset lists at +16, +20, +24 and +28. The damage
        // cases below patch by these distances, so a change in the order here must be followed
        // there.
        records.push_back(w.U32(name));
        w.U32(dir);
        w.U32(ext);
        w.I32(g.loadType);
        for (uint32_t at : lists) w.U32(at);
    }
    // The record offsets start 8 bytes into the chunk. With three groups the chunk is 4 + 4 + 3 *
    // 4 = 20 bytes long.
    const uint32_t chunk = w.U32(version);
    w.U32(uint32_t(records.size()));
    for (uint32_t at : records) w.U32(at);
    return chunk;
}

// The chunk's length is taken as everything from its offset to the end of the image, so nothing
// may be written between WriteGroups and this call. Callers may nest the two, since the addresses
// are taken in the body, after WriteGroups has run as an argument.
bool Load(ImageWriter& w, uint32_t chunk)
{
    // The offsets inside the chunk count from the start of the image, not from the chunk. That is
    // why the image's base and size are passed along with the chunk's own address and length.
    return TextureGroupInfo_LoadChunk(w.At(chunk), w.Size() - chunk, w.Data(), w.Size());
}

// One group per kind the tests need: a default one (load type 0), a dynamic one with directory and
// extension, and one whose name starts with "__QF__". Texture 9 of "Level1" lies past the four
// pages the remap test sets up. No texture is in two groups, so a search by texture has one right
// answer.
const std::vector<GroupSpec> kThreeGroups = {
    {"Default", nullptr, nullptr, 0, {0, 1}, {3}, {}, {}},
    {"Level1", "tex", ".png", 1, {2, 9}, {}, {4, 5}, {6}},
    {"__QF__Fonts", nullptr, nullptr, 1, {3}, {}, {}, {}},
};

// The group table and the texture table are globals, so both are emptied before and after each
// test. A test may then count on the first texture id and the first group index being the lowest.
class TextureGroupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GR_Texture_Free_All();
        TextureGroupInfo_Clear();
    }
    void TearDown() override
    {
        TextureGroupInfo_Clear();
        GR_Texture_Free_All();
        // The remap test allocates this table and leaves it to the fixture. Pointer and count are
        // reset together, otherwise a later remap would read freed memory.
        MemoryManager::Free(g_QFTextures);
        g_QFTextures = nullptr;
        g_NumQFTextures = 0;
    }
};

}  // namespace

TEST_F(TextureGroupTest, ChunkGivesEveryGroupItsFieldsAndLists)
{
    ImageWriter w;
    const uint32_t chunk = WriteGroups(w, kThreeGroups);
    ASSERT_TRUE(Load(w, chunk));
    // Stops the test here if the load gave fewer groups, because the lines below index the table
    // directly.
    ASSERT_EQ(g_NumTextureGroupInfo, 3);
    EXPECT_EQ(g_NumWadTextureGroupInfo, 3);
    // The capacity is exactly the file's count, with no spare record. The first group made at run
    // time therefore has to grow the table, which a later test relies on.
    EXPECT_EQ(g_CapacityTextureGroupInfo, 3);

    const STextureGroupInfo& d = g_TextureGroupInfo[0];
    EXPECT_STREQ(d.name, "Default");
    EXPECT_EQ(d.directory, nullptr);
    EXPECT_TRUE(d.inUse);
    EXPECT_TRUE(d.loaded) << "a default group starts loaded";
    EXPECT_FALSE(d.fetched);
    ASSERT_EQ(d.spriteCount, 1);
    EXPECT_EQ(d.sprites[0], 3);

    // The second element of the longer lists is checked rather than the first, so a reader that
    // starts at the count word by mistake would show: it would find 2 instead of 9 in the texture
    // list.
    const STextureGroupInfo& l = g_TextureGroupInfo[1];
    EXPECT_STREQ(l.directory, "tex");
    EXPECT_STREQ(l.extension, ".png");
    EXPECT_EQ(l.loadType, 1);
    EXPECT_FALSE(l.loaded) << "a dynamic group starts unloaded";
    ASSERT_EQ(l.textureCount, 2);
    EXPECT_EQ(l.textures[1], 9);
    ASSERT_EQ(l.fontCount, 2);
    EXPECT_EQ(l.fonts[1], 5);
    ASSERT_EQ(l.tilesetCount, 1);
    EXPECT_EQ(l.tilesets[0], 6);
    // The texture list is a copy: the remap must not write into the game data.
    EXPECT_FALSE(l.textures >= reinterpret_cast<int32_t*>(w.Data()) &&
                 l.textures < reinterpret_cast<int32_t*>(w.Data() + w.Size()));

    // This second load runs while the three groups of the first are still in the table. Only its
    // acceptance is checked.
    ImageWriter old;
    const uint32_t oldChunk = WriteGroups(old, {kThreeGroups[0]}, 0);
    EXPECT_TRUE(Load(old, oldChunk)) << "version 0 is read as 1";
}

// Each case damages a good chunk in one place; the chunk must be refused, with a line
// naming it, and leave no group behind.
TEST_F(TextureGroupTest, DamagedChunksAreRefusedAndLeaveNoGroup)
{
    // The damage function gets the writer and the chunk's offset to patch bytes, and the length by
    // reference so that a case can shorten the chunk without touching the image. The last field is
    // a piece of the message that must name the damaged part.
    struct Case {
        const char* what;
        std::function<void(ImageWriter&, uint32_t chunk, uint32_t& length)> damage;
        const char* says;
    };
    // Gives the image offset of record i by reading it back from the chunk: past version and
    // count, then 4 bytes per group. Record 1 is found through the word at chunk + 12.
    const auto recordOf = [](ImageWriter& w, uint32_t chunk, int i) { return ReadU32(w.At(chunk + 8 + 4 * i)); };
    // The numbers sit at the edges of the checks. Four groups need 8 + 16 = 24 bytes and the chunk
    // has 20. The huge count is -16 when read as signed. A record needs 32 bytes, and 16 from the
    // end is too few. A list at 2 bytes from the end has no room for its count. The tileset count
    // 0x80000001 times 4 wraps to 4 in 32 bits, so a byte length computed that way would pass as
    // one entry.
    const std::vector<Case> cases = {
        {"a chunk too short for its header", [](ImageWriter&, uint32_t, uint32_t& n) { n = 6; }, "no version"},
        {"an unknown version", [](ImageWriter& w, uint32_t c, uint32_t&) { w.Patch(c, 2); }, "version 2"},
        {"a count beyond the chunk", [](ImageWriter& w, uint32_t c, uint32_t&) { w.Patch(c + 4, 4); }, "do not fit"},
        {"a huge count", [](ImageWriter& w, uint32_t c, uint32_t&) { w.Patch(c + 4, 0xFFFFFFF0u); }, "do not fit"},
        {"a record at offset 0", [](ImageWriter& w, uint32_t c, uint32_t&) { w.Patch(c + 12, 0); }, "group 1's record"},
        {"a record past the end",
         [](ImageWriter& w, uint32_t c, uint32_t&) { w.Patch(c + 8, w.Size() - 16); }, "group 0's record"},
        {"a name outside the file",
         [&](ImageWriter& w, uint32_t c, uint32_t&) { w.Patch(recordOf(w, c, 1), 0x7FFFFFF0u); }, "group 1's name"},
        {"a directory outside the file",
         [&](ImageWriter& w, uint32_t c, uint32_t&) { w.Patch(recordOf(w, c, 1) + 4, w.Size() + 4); },
         "group 1's directory"},
        {"a texture list longer than the file",
         [&](ImageWriter& w, uint32_t c, uint32_t&) { w.Patch(ReadU32(w.At(recordOf(w, c, 0) + 16)), 0x10000000u); },
         "texture list"},
        {"a sprite list outside the file",
         [&](ImageWriter& w, uint32_t c, uint32_t&) { w.Patch(recordOf(w, c, 2) + 20, w.Size() - 2); }, "sprite list"},
        {"a tileset list count with the top bit set",
         [&](ImageWriter& w, uint32_t c, uint32_t&) { w.Patch(ReadU32(w.At(recordOf(w, c, 1) + 28)), 0x80000001u); },
         "tileset list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImageWriter w;
        const uint32_t chunk = WriteGroups(w, kThreeGroups);
        // Starts as the true length; the header case then cuts it to 6, less than the 8 bytes of
        // version and count.
        uint32_t length = w.Size() - chunk;
        c.damage(w, chunk, length);
        // A new capture for each case, so that a message from an earlier case cannot satisfy the
        // searches below.
        OutputCapture out;
        EXPECT_FALSE(TextureGroupInfo_LoadChunk(w.At(chunk), length, w.Data(), w.Size()));
        EXPECT_NE(OutputCapture::Text().find("chunk \"TGIN\" is damaged"), std::string::npos);
        EXPECT_NE(OutputCapture::Text().find(c.says), std::string::npos) << OutputCapture::Text();
        // Also holds when the damage sits in group 1 or 2 and group 0 is good: a chunk is taken
        // whole or not at all.
        EXPECT_EQ(g_NumTextureGroupInfo, 0);
        EXPECT_EQ(TextureGroupInfo_GetFromIndex(0), nullptr);
    }
}

TEST_F(TextureGroupTest, RemapTurnsFileIndicesIntoTextureIdsAndTagsEntries)
{
    // Ids are offset from file indices so that a missing remap shows.
    for (int i = 0; i < 3; ++i) GR_Texture_Create(nullptr, 0, false, true);
    g_NumQFTextures = 4;
    // 16 bytes are four 32-bit ids, matching the count set above.
    g_QFTextures = static_cast<int32_t*>(MemoryManager::Alloc(16, __FILE__, __LINE__, false));
    // Three entries exist already, so file page i gets id i + 3: pages 0 to 3 become 3 to 6.
    for (int i = 0; i < 4; ++i) g_QFTextures[i] = GR_Texture_Create(nullptr, 0, false, true);
    ImageWriter w;
    ASSERT_TRUE(Load(w, WriteGroups(w, kThreeGroups)));
    // The remap must come before the tagging, which follows the ids in the lists. The other way
    // round, "Default" would tag entries 0 and 1, and the last check, that entry 0 belongs to no
    // group, would fail.
    TextureGroupInfo_RemapIndices();
    TextureGroupInfo_UpdateTextureGroupIDs();

    EXPECT_EQ(g_TextureGroupInfo[0].textures[0], 3);
    EXPECT_EQ(g_TextureGroupInfo[0].textures[1], 4);
    EXPECT_EQ(g_TextureGroupInfo[1].textures[0], 5);
    // 9 is not below the four file pages, so it has no id to turn into. It is also past the seven
    // texture entries, so the tagging has to pass over it as well.
    EXPECT_EQ(g_TextureGroupInfo[1].textures[1], 9) << "a value past the file's pages stays as it stands";
    EXPECT_EQ(g_TextureGroupInfo[2].textures[0], 6);

    EXPECT_EQ(GR_Texture_Get_NoLoad(4)->group, 0);
    EXPECT_FALSE(GR_Texture_Get_NoLoad(4)->internalGroup);
    EXPECT_EQ(GR_Texture_Get_NoLoad(5)->group, 1);
    EXPECT_EQ(GR_Texture_Get_NoLoad(6)->group, 2);
    // Of the three groups only the one named with "__QF__" in front marks its entry as internal.
    EXPECT_TRUE(GR_Texture_Get_NoLoad(6)->internalGroup);
    EXPECT_EQ(GR_Texture_Get_NoLoad(0)->group, -1) << "an entry no group lists";
}

TEST_F(TextureGroupTest, LookUpsByNameTextureAndIndex)
{
    ImageWriter w;
    ASSERT_TRUE(Load(w, WriteGroups(w, kThreeGroups)));
    // Starts at a value that is no answer, so that both the index of a hit and the -1 of a miss
    // are seen to be written.
    int32_t index = 7;
    EXPECT_EQ(TextureGroupInfo_Find("LEVEL1", &index), &g_TextureGroupInfo[1]);
    EXPECT_EQ(index, 1);
    // The comparison ignores case but takes the whole name: "level" is the beginning of "Level1"
    // and still finds nothing.
    EXPECT_EQ(TextureGroupInfo_Find("level", &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(TextureGroupInfo_Find(nullptr, &index), nullptr);
    // No remap has run here, so the list still holds the file's own value 9.
    EXPECT_EQ(TextureGroupInfo_FindTex(9), &g_TextureGroupInfo[1]);
    EXPECT_EQ(TextureGroupInfo_FindTex(42), nullptr);
    // 3 is the first index past the three groups, the nearest wrong value above the range.
    for (int32_t bad : {-1, 3, 1000}) EXPECT_EQ(TextureGroupInfo_GetFromIndex(bad), nullptr) << bad;
    // The load manager is a global shared with other tests, so it is put back right after the one
    // call that needs it gone.
    TextureLoadManager* saved = g_pTexLoadMan;
    g_pTexLoadMan = nullptr;
    EXPECT_EQ(TextureGroupInfo_GetStatus(0), -1) << "no load manager";
    g_pTexLoadMan = saved;
}

// A run-time group is in use from its creation, before it has a name: look-ups by
// name pass over it, whichever slot it holds.
TEST_F(TextureGroupTest, LookUpsByNamePassOverUnnamedGroups)
{
    ImageWriter w;
    ASSERT_TRUE(Load(w, WriteGroups(w, kThreeGroups)));
    int32_t unnamed = -1, late = -1;
    // Only the index of this group is kept. A later create may move the table, and a record
    // pointer from before would then be stale.
    ASSERT_NE(TextureGroupInfo_Create(&unnamed), nullptr);
    STextureGroupInfo* named = TextureGroupInfo_Create(&late);
    ASSERT_NE(named, nullptr);
    named->name = "Late";                         // not owned: the record frees nothing
    ASSERT_EQ(g_TextureGroupInfo[unnamed].name, nullptr);
    // The unnamed record has to stand before the named one. Otherwise a search could reach "Late"
    // without passing a null name, and the test would prove nothing.
    ASSERT_LT(unnamed, late);
    struct Case {
        const char* name;
        int32_t index;                            // -1: not found
    };
    const Case cases[] = {{"late", late}, {"LEVEL1", 1}, {"__qf__fonts", 2}, {"", -1}, {"missing", -1}};
    for (const Case& c : cases) {
        int32_t index = 99;
        STextureGroupInfo* found = TextureGroupInfo_Find(c.name, &index);
        EXPECT_EQ(index, c.index) << c.name;
        EXPECT_EQ(found, c.index >= 0 ? &g_TextureGroupInfo[c.index] : nullptr) << c.name;
    }
}

// Each page is in one state; the group's flags follow the worst page.
TEST_F(TextureGroupTest, RefreshFollowsThePagesStates)
{
    // Made has a texture without the resident flag, None has no texture, Borrowed has one marked
    // as lent, Failed is resident but carries a load failure, and Free has a texture in an entry
    // not in use.
    enum Page { Resident, Made, None, Borrowed, Failed, Free };
    struct Case {
        std::vector<Page> pages;
        bool loaded, fetched, failed;
    };
    // A group without pages counts as loaded and fetched. Loaded needs an own texture on each
    // page, and fetched needs them resident too: with {Resident, Made} both pages have textures,
    // but the second is not resident, so the result is loaded without fetched. A failure is
    // reported beside the other two flags and does not clear them.
    const Case cases[] = {
        {{}, true, true, false},
        {{Resident, Resident}, true, true, false},
        {{Resident, Made}, true, false, false},
        {{Resident, None}, false, false, false},
        {{Borrowed}, false, false, false},
        {{Failed, Resident}, true, true, true},
        {{Resident, Free}, false, false, false},
        {{None, Failed}, false, false, false},  // the walk stops at the first page without a texture
    };
    for (const Case& c : cases) {
        GR_Texture_Free_All();
        // Sized once before the loop, because the entries are given addresses of its elements and
        // a growing vector would move them.
        std::vector<Texture> textures(c.pages.size());
        std::vector<int32_t> ids;
        for (size_t i = 0; i < c.pages.size(); ++i) {
            const int32_t id = GR_Texture_Create(nullptr, 0, false, true);
            RTexture* e = GR_Texture_Get_NoLoad(id);
            const Page p = c.pages[i];
            if (p != None) e->pTexture = &textures[i];
            if (p == Resident || p == Failed) textures[i].flags |= kTextureResident;
            e->borrowed = p == Borrowed;
            e->loadFailure = p == Failed ? -1 : 0;
            e->inUse = p != Free;
            ids.push_back(id);
        }
        ImageWriter w;
        // The ids just created go straight into the chunk as the texture list. No remap follows,
        // so the group refers to the right entries.
        ASSERT_TRUE(Load(w, WriteGroups(w, {{"g", nullptr, nullptr, 1, ids, {}, {}, {}}})));
        TextureGroupInfo_RefreshTextureState(0);
        const STextureGroupInfo& g = g_TextureGroupInfo[0];
        EXPECT_EQ(g.loaded, c.loaded) << ::testing::PrintToString(c.pages);
        EXPECT_EQ(g.fetched, c.fetched) << ::testing::PrintToString(c.pages);
        EXPECT_EQ(g.failed, c.failed) << ::testing::PrintToString(c.pages);
        // The textures are elements of a local vector. If the entries still pointed at them, the
        // next GR_Texture_Free_All would release memory the table does not own.
        for (int32_t id : ids) tex_textures[id]->pTexture = nullptr;  // the records are the test's
    }
}

TEST_F(TextureGroupTest, RunTimeGroupsGrowTheTableAndReuseFreedRecords)
{
    ImageWriter w;
    ASSERT_TRUE(Load(w, WriteGroups(w, kThreeGroups)));
    int32_t a = -1, b = -1;
    STextureGroupInfo* ga = TextureGroupInfo_Create(&a);
    ASSERT_NE(ga, nullptr);
    ga->loadType = eTextureGroup_Runtime;
    EXPECT_EQ(a, 3);
    EXPECT_EQ(g_CapacityTextureGroupInfo, 8) << "grown by five";
    EXPECT_STREQ(g_TextureGroupInfo[1].name, "Level1") << "the file's groups survive the growth";
    ASSERT_NE(TextureGroupInfo_Create(&b), nullptr);
    // Reached through the index and not a kept pointer, which stays right even when a create has
    // moved the table.
    g_TextureGroupInfo[b].loadType = eTextureGroup_Runtime;
    EXPECT_EQ(b, 4);
    EXPECT_EQ(g_NumTextureGroupInfo, 5);

    EXPECT_FALSE(TextureGroupInfo_Delete(1)) << "a group of the file is never deleted";
    EXPECT_TRUE(TextureGroupInfo_Delete(a));
    EXPECT_FALSE(TextureGroupInfo_Delete(a)) << "no longer in use";
    // This number counts groups in use and is not the highest index plus one: b still holds index
    // 4 while the number is 4. It is also the position in the free list from which the next create
    // takes its index, so that place must now hold 3.
    EXPECT_EQ(g_NumTextureGroupInfo, 4);
    int32_t c = -1;
    ASSERT_NE(TextureGroupInfo_Create(&c), nullptr);
    EXPECT_EQ(c, a) << "the freed record is handed out again";
}

TEST_F(TextureGroupTest, ALiveRecordIsNeverHandedOutTwice)
{
    int32_t a = -1;
    ASSERT_NE(TextureGroupInfo_Create(&a), nullptr);
    // A damaged free list names the live record next.
    g_TextureGroupFreeList[g_NumTextureGroupInfo] = a;
    OutputCapture out;
    // Any value but -1, to show that a refused create still writes its index.
    int32_t b = 5;
    EXPECT_EQ(TextureGroupInfo_Create(&b), nullptr);
    EXPECT_EQ(b, -1);
    EXPECT_NE(OutputCapture::Text().find("Trying to reuse texture group ID 0 which is still in use!"), std::string::npos);
    EXPECT_EQ(g_NumTextureGroupInfo, 1) << "nothing counted for the refused record";
    EXPECT_TRUE(g_TextureGroupInfo[a].inUse);
}

TEST_F(TextureGroupTest, DeletingABufferGroupReleasesEachBufferOnce)
{
    // The buffer is a local object, so deleting a group may lower its use count but must not free
    // it.
    IBuffer buffer(16, eBuffer_Format_Grow, 1);
    int32_t index = -1;
    STextureGroupInfo* g = TextureGroupInfo_Create(&index);
    ASSERT_NE(g, nullptr);
    g->loadType = eTextureGroup_Runtime;
    g->textureCount = 1;
    g->textures = static_cast<int32_t*>(MemoryManager::Alloc(4, __FILE__, __LINE__, false));
    g->textures[0] = GR_Texture_Create(nullptr, 0, false, true);
    // The buffer array runs beside the texture list and has no length of its own here;
    // textureCount covers both.
    g->buffers = static_cast<IBuffer**>(MemoryManager::Alloc(sizeof(IBuffer*), __FILE__, __LINE__, true));
    g->buffers[0] = &buffer;
    buffer.m_UseCount = 1;

    EXPECT_TRUE(TextureGroupInfo_Delete(index));
    EXPECT_EQ(buffer.m_UseCount, 0);
    // The record still remembers nothing that could be released twice: the delete is refused
    // before the count is touched.
    EXPECT_FALSE(TextureGroupInfo_Delete(index));
    EXPECT_EQ(buffer.m_UseCount, 0) << "the second delete releases nothing";

    // A buffer whose count is already 0 is not driven below it.
    g = TextureGroupInfo_Create(&index);
    ASSERT_NE(g, nullptr);
    g->loadType = eTextureGroup_Runtime;
    g->textureCount = 1;
    g->textures = static_cast<int32_t*>(MemoryManager::Alloc(4, __FILE__, __LINE__, false));
    g->textures[0] = 0;
    g->buffers = static_cast<IBuffer**>(MemoryManager::Alloc(sizeof(IBuffer*), __FILE__, __LINE__, true));
    // The same buffer again, with its count still at 0 from the first part.
    g->buffers[0] = &buffer;
    OutputCapture out;
    // The delete reports the bad count but goes through, so a wrong count elsewhere does not leave
    // the group stuck in the table.
    EXPECT_TRUE(TextureGroupInfo_Delete(index));
    EXPECT_EQ(buffer.m_UseCount, 0);
    EXPECT_NE(OutputCapture::Text().find("Decrementing buffer ref count to less than zero"), std::string::npos);
}

TEST_F(TextureGroupTest, DebugLinesNameTheTexturesGroup)
{
    ImageWriter w;
    ASSERT_TRUE(Load(w, WriteGroups(w, kThreeGroups)));
    struct Case {
        int32_t level, id;
        bool flushed;
        const char* line;                         // empty: nothing printed
    };
    // Level 0 prints nothing, level 1 prints textures that belong to a group, and level 2 adds
    // those in no group, with "None" for the name. A texture with id -1 is passed over even at
    // level 2.
    const Case cases[] = {
        {0, 2, false, ""},
        {1, 2, false, "Texture unpacked - Group: \"Level1\", Texture ID: 2, Width: 16, Height 8\n"},
        {1, 1, true, "Texture flushed - Group: \"Default\", Texture ID: 1, Width: 16, Height 8\n"},
        {1, 40, false, ""},
        {2, 40, true, "Texture flushed - Group: None, Texture ID: 40, Width: 16, Height 8\n"},
        {2, -1, false, ""},
    };
    const int32_t saved = g_TextureDebugMessages;
    for (const Case& c : cases) {
        // A bare record is enough: the group is found by looking for the id in the groups' lists,
        // so no entry in the texture table is needed.
        Texture t;
        t.id = c.id;
        t.width = 16;
        t.height = 8;
        g_TextureDebugMessages = c.level;
        OutputCapture out;
        if (c.flushed) TextureDebugFlushed(&t);
        else TextureDebugReady(&t);
        EXPECT_EQ(OutputCapture::Text(), c.line) << c.level << " " << c.id;
    }
    // A run-time group that holds a page before it has a name.
    STextureGroupInfo* unnamed = TextureGroupInfo_Create(nullptr);
    ASSERT_NE(unnamed, nullptr);
    unnamed->textures = static_cast<int32_t*>(MemoryManager::Alloc(4, __FILE__, __LINE__, true));
    unnamed->textures[0] = 41;
    unnamed->textureCount = 1;
    Texture t;
    t.id = 41;
    t.width = 16;
    t.height = 8;
    // At level 1 a texture without a group prints nothing, so the line below proves that the group
    // was found and that its missing name is printed as empty text.
    g_TextureDebugMessages = 1;
    OutputCapture out;
    TextureDebugReady(&t);
    EXPECT_EQ(OutputCapture::Text(), "Texture unpacked - Group: \"\", Texture ID: 41, Width: 16, Height 8\n");
    g_TextureDebugMessages = saved;
}

// Names are 8 pixels a character, lines 10 pixels high.
TEST_F(TextureGroupTest, DebugPanelListsTheGamesGroupsWithTheirStatus)
{
    // Positions are compared exactly, which works because they are small whole numbers.
    struct Line {
        float x, y;
        std::string text;
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> lines;
    // The printer is two callbacks, a line height and a user pointer. The callbacks capture
    // nothing, so the list of lines reaches them through that pointer.
    const TextureGroupDebugPrinter printer = {
        [](float x, float y, uint32_t shadow, uint32_t colour, const char* text, void* user) {
            EXPECT_EQ(shadow, 0xff000000u);
            EXPECT_EQ(colour, 0xffffffffu);
            static_cast<std::vector<Line>*>(user)->push_back({x, y, text});
        },
        [](const char* text, void*) { return int32_t(8 * std::strlen(text)); }, 10, &lines};

    // With no names to measure, the status column stands at 210.
    TextureGroupInfo_DrawDebugDisplay(printer);
    EXPECT_EQ(lines, (std::vector<Line>{{10, 100, "Texture Group Info"}, {10, 120, "Name:"}, {210, 120, "Status:"}}));

    // A status needs a load manager, as without one it is -1, so a local manager stands in for the
    // global.
    TextureLoadManager manager;
    manager.Init();
    TextureLoadManager* saved = g_pTexLoadMan;
    g_pTexLoadMan = &manager;
    ImageWriter w;
    ASSERT_TRUE(Load(w, WriteGroups(w, {{"Default", nullptr, nullptr, 0, {}, {}, {}, {}},
                                        {"__QF__a_very_long_internal_name", nullptr, nullptr, 1, {}, {}, {}, {}},
                                        {"Level1", nullptr, nullptr, 1, {}, {}, {}, {}}})));
    // A default group starts loaded but not fetched; setting the flag by hand gives the first row
    // a status of its own.
    g_TextureGroupInfo[0].fetched = true;
    ASSERT_NE(TextureGroupInfo_Create(nullptr), nullptr) << "a run-time group not named yet is left out";
    lines.clear();
    TextureGroupInfo_DrawDebugDisplay(printer);
    // Put back at once because the manager is a local and must not stay reachable after the test.
    // The internal group is measured but not drawn: "Level1" follows "Default" 10 pixels down with
    // no gap.
    g_pTexLoadMan = saved;
    // The internal name, 31 characters, sets the column: 248 + 20 + 10.
    EXPECT_EQ(lines, (std::vector<Line>{{10, 100, "Texture Group Info"}, {10, 120, "Name:"}, {278, 120, "Status:"},
                                        {10, 130, "Default"}, {278, 130, "Fetched"},
                                        {10, 140, "Level1"}, {278, 140, "Unloaded"}}));
}

namespace {

// A list the group owns, as a run-time group's are.
void OwnedList(const std::vector<int32_t>& values, const int32_t** list, int32_t* count)
{
    // One extra word keeps the block from being empty when there are no values. Two values take 12
    // bytes, of which 8 are filled.
    auto* block = static_cast<int32_t*>(MemoryManager::Alloc(values.size() * 4 + 4, __FILE__, __LINE__, false));
    std::memcpy(block, values.data(), values.size() * 4);
    *list = block;
    *count = int32_t(values.size());
}

}  // namespace

// A deleted run-time group puts the game data's fonts and tilesets it lists back into
// their slots (deleted or replaced since) and deletes the ones made at run time; the
// game data's sprites stay, the run-time ones go.
TEST_F(TextureGroupTest, DeletingAGroupPutsBackTheGameDatasAndDeletesTheRest)
{
    ResetFontState();
    // Two sprites of the game data, then one made at run time.
    const int32_t dataSprite = Sprite_AddEmpty("spr_data_a");
    Sprite_AddEmpty("spr_data_b");
    // Marks the first two sprites as the game data's: the saved pointers and the count of 2 cover
    // indices 0 and 1. The sprite added next gets index 2, the first one outside that range.
    g_pOriginalSprites = static_cast<CSprite**>(MemoryManager::Alloc(sizeof(CSprite*) * 3, __FILE__, __LINE__, true));
    g_pOriginalSprites[0] = Sprite_Data(0);
    g_pOriginalSprites[1] = Sprite_Data(1);
    g_OriginalNumberOfSprites = 2;
    CSprite* const dataSpriteObject = Sprite_Data(dataSprite);
    const int32_t runtimeSprite = AddGlyphSprite(4, 8, 10);
    ASSERT_EQ(runtimeSprite, 2);

    // Two fonts of the game data: the first deleted, the second replaced; one run-time font.
    FontChunkWriter fonts;
    const uint32_t page = fonts.PageEntry(64, 16);
    const uint32_t glyph = fonts.Glyph({'A', 0, 0, 5, 8, 6});
    const uint32_t a = fonts.Record(false, "fnt_a", "Face A", 9, {glyph}, page);
    const uint32_t b = fonts.Record(false, "fnt_b", "Face B", 9, {glyph}, page);
    ASSERT_TRUE(fonts.Load(fonts.Chunk({a, b}), 17));
    // Both pointers are taken before the delete and the replacement, since afterwards the slots no
    // longer lead to these objects.
    CFontTW* const fontA = Font_Data(0);
    CFontTW* const fontB = Font_Data(1);
    ASSERT_TRUE(Font_Delete(0));
    ASSERT_TRUE(Font_ReplaceSpriteExt(1, runtimeSprite, "xy", false, 0));
    // The new font goes to index 2 although slot 0 has just been emptied, so the game data's font
    // can return to its old place.
    const int32_t runtimeFont = Font_AddSpriteExt(runtimeSprite, "abcd", false, 0);
    ASSERT_EQ(runtimeFont, 2);

    // One tileset of the game data, deleted since.
    ImageWriter tilesets;
    const uint32_t name = tilesets.Text("ts_data");
    const uint32_t record = tilesets.U32(name);
    for (uint32_t v : {1u, 0u, 1u, 0u, 1u}) tilesets.U32(v);
    const uint32_t body = tilesets.U32(1);
    tilesets.U32(record);
    // The image's address and size are set in the globals before the tileset is loaded, and
    // cleared again at the end because the writer is local to this test.
    g_pWADBaseAddress = tilesets.Data();
    g_nWADSize = tilesets.Size();
    ASSERT_TRUE(Tileset_Load(tilesets.At(body), tilesets.Size() - body, tilesets.Data()));
    CTileset* const tileset = Tileset_Data(0);
    ASSERT_EQ(Tileset_Delete(0), 1);

    int32_t index = -1;
    STextureGroupInfo* g = TextureGroupInfo_Create(&index);
    ASSERT_NE(g, nullptr);
    g->loadType = eTextureGroup_Runtime;
    // The group has no name yet, so this also runs the delete with an owned name that is null.
    g->ownsName = true;
    // Each list mixes the kinds: sprite 0 is game data and 2 is not, fonts 0 and 1 are game data
    // and 2 is not. The delete has to decide entry by entry.
    OwnedList({dataSprite, runtimeSprite}, &g->sprites, &g->spriteCount);
    OwnedList({0, 1, runtimeFont}, &g->fonts, &g->fontCount);
    OwnedList({0}, &g->tilesets, &g->tilesetCount);
    ASSERT_TRUE(TextureGroupInfo_Delete(index));

    EXPECT_EQ(Sprite_Data(dataSprite), dataSpriteObject) << "the game data's sprite stays";
    EXPECT_STREQ(Sprite_Name(dataSprite), "spr_data_a");
    EXPECT_EQ(Sprite_Data(runtimeSprite), nullptr) << "the run-time sprite is deleted";
    EXPECT_EQ(Font_Data(0), fontA) << "a deleted game-data font comes back";
    EXPECT_STREQ(Font_Name(0), "fnt_a");
    // The same pointer as before the replacement, so the original object was kept aside and not
    // rebuilt. The shift of 6 shows that its glyphs are intact too.
    EXPECT_EQ(Font_Data(1), fontB) << "a replaced game-data font comes back";
    EXPECT_EQ(fontB->GetShift('A'), 6);
    EXPECT_FALSE(Font_Exists(runtimeFont)) << "the run-time font is deleted";
    EXPECT_EQ(Tileset_Data(0), tileset) << "the game data's tileset comes back";

    // The tilesets are dropped while the image they were loaded from still exists.
    FINALIZE_Tileset();
    g_pWADBaseAddress = nullptr;
    g_nWADSize = 0;
    ResetFontState();
}
