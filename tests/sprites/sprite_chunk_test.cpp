// The sprite chunk and the sprite list: every record layout read into its fields, the
// fuzz seeds as loaded sprites, damaged chunks refused with their reason and nothing
// kept, and the list's find, add, delete, duplicate and assign.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "core/game_chunk.h"
#include "core/gc.h"
#include "draw/draw_chunks.h"
#include "draw/skeleton_sprite_hooks.h"
#include "draw/sprite.h"
#include "gfx/texture_page.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

namespace {

// A game data image under construction: little-endian words, texts and page entries
// at offsets from its start.
class Image {
public:
    Image() : m_data(8, 0) {}                     // offset 0 stays "none"
    uint32_t Here() const { return uint32_t(m_data.size()); }
    // Values come in as int64_t so that offsets above the int range and negative numbers fit one
    // brace list without narrowing. Each keeps its low 32 bits, so -1 is stored as 0xFFFFFFFF.
    uint32_t Words(std::initializer_list<int64_t> values)
    {
        // The offset is taken before anything is appended, so callers get the start of the run and
        // can put it into a later record as a pointer word.
        const uint32_t at = Here();
        for (int64_t v : values) Word(uint32_t(v));
        return at;
    }
    void Word(uint32_t v)
    {
        // Low byte first whatever the host's order: 0x04030201 is stored as the bytes 1, 2, 3, 4.
        for (int i = 0; i < 4; ++i) m_data.push_back(uint8_t(v >> (8 * i)));
    }
    void Float(float f)
    {
        uint32_t v;
        // The bits are copied, not the value converted: 12.5f goes in as 0x41480000, where a cast
        // to an integer would store 12.
        std::memcpy(&v, &f, 4);
        Word(v);
    }
    void Bytes(std::initializer_list<uint8_t> bytes) { m_data.insert(m_data.end(), bytes); }
    // Appends the text with its closing zero, then zeros up to the next multiple of 4. "spr_a"
    // takes 6 bytes and is padded to 8. Because the padding follows the size of the whole image,
    // this also realigns it after an odd run of bytes, such as the 3 mask bytes of spr_b before
    // the next header is written.
    uint32_t Text(const char* s)
    {
        const uint32_t at = Here();
        m_data.insert(m_data.end(), s, s + std::strlen(s) + 1);
        while (m_data.size() % 4) m_data.push_back(0);
        return at;
    }
    // Twelve 16-bit values make 24 bytes: the place on the page, an offset of 0, 0, the crop, the
    // full size, page 3 and a filler. Eleven values would be 22 bytes and leave the words that
    // follow off their 4-byte boundary. They are copied in the host's byte order, so the image is
    // right on a little-endian machine only.
    uint32_t Entry(int16_t x, int16_t y, int16_t w, int16_t h)
    {
        const uint32_t at = Here();
        const int16_t e[12] = {x, y, w, h, 0, 0, w, h, w, h, 3, 0};
        const auto* b = reinterpret_cast<const uint8_t*>(e);
        m_data.insert(m_data.end(), b, b + sizeof e);
        return at;
    }
    // The record header up to offset 56 (the box as left, top, right, bottom).
    uint32_t Header(const char* name, int w, int h, tagQFRECT box, int colkind, int word56)
    {
        // The name goes in ahead of the record, so its offset is known for the record's first
        // word. The offset returned is that of the record, not of the name.
        const uint32_t text = Text(name);
        // Fifteen words, offsets 0 to 56. The box is stored as left, right, bottom, top, which
        // differs from the order of tagQFRECT, and its floats are cut to integers. The last word
        // steers the reader: a positive value is the frame count itself, 0 means the count follows
        // at 60, and -1 marks the extended layout.
        return Words({text, w, h, int(box.left), int(box.right), int(box.bottom), int(box.top), 1, 0, 1, 0,
                      colkind, 2, 3, word56});
    }
    // Writes -1 at 56, then the version at 60, the kind at 64, the speed at 68 and its type at 72.
    // Version 2 adds the sequence offset at 76 and version 3 the nine-slice offset at 80, so the
    // kind's own data starts at 76, 80 or 84. The caller must append that data straight after this
    // call.
    uint32_t Extended(const char* name, int version, int kind, uint32_t sequence = 0, uint32_t nine = 0)
    {
        const uint32_t at = Header(name, 16, 16, {0, 0, 15, 15}, 1, -1);
        Words({version, kind});
        Float(12.5f);
        Word(1);
        if (version >= 2) Word(sequence);
        if (version >= 3) Word(nine);
        return at;
    }
    // Handed out for writing, so that a test can overwrite a word of a record that is already in
    // place.
    std::vector<uint8_t>& Data() { return m_data; }

private:
    std::vector<uint8_t> m_data;
};

// A game's global struct is made before its sprites load: it holds the prototypes
// that nine-slice settings make.
class SpriteChunk : public ::testing::Test {
protected:
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override
    {
        // The sprites go first because they point both at nine-slice objects, which the next call
        // frees, and into the image.
        FINALIZE_Sprite_Main();
        FreeEveryObject();                        // nine-slice settings the sprites left, and the root
        // The base address points into m_image, which dies with the fixture. Clearing it keeps a
        // later test from reading through it.
        g_pWADBaseAddress = nullptr;
        g_nWADSize = 0;
    }
    // Appends the chunk (count and offsets) to the image and loads it.
    bool Load(Image& image, std::initializer_list<uint32_t> records)
    {
        // The count comes directly before the offsets, with no tag or length word, and its own
        // offset is what the loader is given. Offsets in the list count from the start of the
        // image, not from the chunk.
        const uint32_t chunk = image.Words({int64_t(records.size())});
        for (uint32_t r : records) image.Word(r);
        return LoadBytes(image.Data(), chunk);
    }
    bool LoadBytes(std::vector<uint8_t>& data, uint32_t chunk)
    {
        // Loaded sprites keep pointers into the data, so it is copied into the fixture and
        // outlives the test's local Image. Another load replaces the buffer, and pointers taken
        // before that no longer hold.
        m_image = data;
        g_pWADBaseAddress = m_image.data();
        g_nWADSize = uint32_t(m_image.size());
        // Cleared before each load, so that a message read afterwards belongs to this load and not
        // to an earlier one in the same test.
        GameData_ClearError();
        // The size handed over runs from the chunk to the end of the image. Records lie before the
        // chunk and are reached through the third argument, the base that their offsets count
        // from.
        return Sprite_Load(m_image.data() + chunk, uint32_t(m_image.size() - chunk), m_image.data());
    }
    // Turns an offset noted while building into the address a loaded sprite should hold. It is
    // valid only after a load, since the builder's own buffer is a different one.
    const uint8_t* At(uint32_t offset) const { return m_image.data() + offset; }
    std::vector<uint8_t> m_image;
};

TEST_F(SpriteChunk, PlainRecordsTakeTheirFrameCountFromEitherWord)
{
    Image image;
    const uint32_t e0 = image.Entry(0, 0, 8, 8), e1 = image.Entry(8, 0, 8, 8);
    // Count at 56, one mask per frame.
    const uint32_t a = image.Header("spr_a", 8, 8, {0, 0, 7, 7}, 1, 2);
    // The count of 2 already stands at 56, so the entries start at 60, followed by the mask count.
    // An 8 x 8 box needs 1 byte a row and 8 a mask: the first 8 bytes are frame 0 and the next 8
    // frame 1.
    image.Words({e0, e1, 2});
    image.Bytes({0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F});
    // Word 56 is 0: the count is at 60; one mask shared by three frames.
    const uint32_t b = image.Header("spr_b", 10, 10, {1, 2, 3, 4}, 1, 0);
    // Three frames whose middle entry offset is 0, then a mask count of 1. The mask covers the box
    // and not the 10 x 10 image: columns 1 to 3 and rows 2 to 4 take one byte in each of 3 rows.
    image.Words({3, e1, 0, e0, 1});
    image.Bytes({0xA0, 0x40, 0xE0});
    // No masks at all.
    const uint32_t c = image.Header("spr_c", 10, 10, {0, 0, 9, 9}, 0, 1);
    image.Words({e0, 0});
    // The offset 0 in the second place leaves a hole that still counts as a slot, so spr_b is
    // sprite 2, spr_c is sprite 3 and the total is 4.
    ASSERT_TRUE(Load(image, {a, 0, b, c})) << GameData_LastError();

    EXPECT_EQ(g_NumberOfSprites, 4);
    EXPECT_EQ(g_OriginalNumberOfSprites, 4);
    EXPECT_FALSE(Sprite_Exists(1));
    EXPECT_STREQ(Sprite_Name(1), "<undefined>");
    const CSprite* sa = Sprite_Data(0);
    ASSERT_NE(sa, nullptr);
    EXPECT_STREQ(sa->i_name, "spr_a");
    EXPECT_EQ(sa->i_index, 0);
    EXPECT_EQ(sa->i_numb, 2);
    EXPECT_EQ(sa->i_kind, SPRITE_KIND_BITMAP);
    EXPECT_TRUE(sa->i_fromdata);
    EXPECT_EQ(sa->i_xorig, 2);
    EXPECT_EQ(sa->i_yorig, 3);
    EXPECT_TRUE(sa->i_transparent && !sa->i_smooth && sa->i_preload);
    // The sprite holds the address of the entry inside the loaded data, not a copy of it.
    EXPECT_EQ(sa->i_tpe[1], reinterpret_cast<const QFTPageEntry*>(At(e1)));
    EXPECT_TRUE(sa->i_sepmasks);
    EXPECT_EQ(sa->GetMaskData(1)[0], 0x0F);
    EXPECT_EQ(sa->GetMaskData(-1)[0], 0x0F) << "frame -1 is the last";

    const CSprite* sb = Sprite_Data(2);
    EXPECT_EQ(sb->i_numb, 3);
    // A zero entry offset becomes a null pointer, and the frame still counts.
    EXPECT_EQ(sb->i_tpe[1], nullptr);
    EXPECT_FALSE(sb->i_sepmasks);
    EXPECT_EQ(sb->i_bbox.left, 1.0f);
    EXPECT_EQ(sb->i_bbox.top, 2.0f);
    EXPECT_EQ(sb->i_bbox.right, 3.0f);
    EXPECT_EQ(sb->i_bbox.bottom, 4.0f);
    for (int f = 0; f < 3; ++f) EXPECT_EQ(sb->GetMaskData(f)[2], 0xE0) << "every frame shares the one mask";
    EXPECT_EQ(Sprite_Data(3)->GetMaskData(0), nullptr);
    EXPECT_EQ(Sprite_Data(3)->i_colkind, COLKIND_BOX);

    EXPECT_EQ(Sprite_Find("spr_b"), 2);
    EXPECT_EQ(Sprite_Find("spr_none"), -1);
    // The entry address comes back for the wrapped frame; -1 is the last.
    EXPECT_EQ(sb->GetTexture(-1), int64_t(reinterpret_cast<intptr_t>(At(e0))));
    // Frame 4 of 3 wraps to frame 1, the one with the null entry. The answer there is 0, while a
    // sprite with no frames at all answers -1.
    EXPECT_EQ(sb->GetTexture(4), 0) << "an empty entry slot";
}

TEST_F(SpriteChunk, ExtendedRecordsOfEveryVersionAndKind)
{
    Image image;
    const uint32_t e0 = image.Entry(0, 0, 16, 16);
    const uint32_t seq = image.Words({0, 77, 0});
    // Four edge sizes, the enabled word, then five tile modes, so the 9 lands in tilemode[3].
    const uint32_t nine = image.Words({4, 5, 6, 7, 1, 0, 1, 2, 9, 4});   // a mode no slice knows is kept
    const uint32_t v1 = image.Extended("spr_v1", 1, SPRITE_KIND_BITMAP);
    // A bitmap record goes on with a frame count, the entries and a mask count. In version 1 these
    // follow the speed type directly, and a reader that expected the later offset words would take
    // the count for one of them.
    image.Words({1, e0, 0});
    const uint32_t v2 = image.Extended("spr_v2", 2, SPRITE_KIND_BITMAP, seq);
    image.Words({1, e0, 0});
    const uint32_t v3 = image.Extended("spr_v3", 3, SPRITE_KIND_BITMAP, 0, nine);
    image.Words({2, e0, e0, 0});
    const uint32_t swf7 = image.Extended("spr_swf7", 3, SPRITE_KIND_SWF);
    // Version 7 carries no entry list, so its data begins one word in, at the 99. Version 8 below
    // puts a count and its entries before the data.
    const uint32_t swf7data = image.Words({7, 99});
    const uint32_t swf8 = image.Extended("spr_swf8", 3, SPRITE_KIND_SWF);
    image.Words({8, 1, e0, 99});
    const uint32_t vec0 = image.Extended("spr_vec0", 3, SPRITE_KIND_VECTOR);
    image.Words({0, 99});
    const uint32_t vec1 = image.Extended("spr_vec1", 3, SPRITE_KIND_VECTOR);
    image.Words({1, 0, 99});
    const uint32_t skel = image.Extended("spr_skel", 3, SPRITE_KIND_SKELETON);
    // No entries, then the version 2. The two 4s are the lengths of the texts "json" and "atls"
    // appended next.
    image.Words({0, 2, 0, 4, 4, 1});
    image.Bytes({'j', 's', 'o', 'n', 'a', 't', 'l', 's'});
    image.Words({2, 2, 4, 0x04030201});
    // A kind the loader has no layout for is kept with no frames instead of being refused, so
    // nothing needs to follow its header.
    const uint32_t odd = image.Extended("spr_kind9", 3, 9);
    ASSERT_TRUE(Load(image, {v1, v2, v3, swf7, swf8, vec0, vec1, skel, odd})) << GameData_LastError();

    const CSprite* s1 = Sprite_Data(0);
    EXPECT_EQ(s1->i_numb, 1);
    EXPECT_EQ(s1->i_playbackspeed, 12.5f);
    EXPECT_EQ(s1->i_playbackspeedtype, 1);
    EXPECT_EQ(s1->i_kept.sequence, nullptr);
    EXPECT_EQ(Sprite_Data(1)->i_kept.sequence, At(seq + 4)) << "the sequence record starts past its skipped word";
    EXPECT_EQ(Sprite_Data(1)->i_nineslice, nullptr);
    const CSprite* s3 = Sprite_Data(2);
    EXPECT_EQ(s3->i_numb, 2);
    ASSERT_NE(s3->i_nineslice, nullptr);
    EXPECT_EQ(s3->i_nineslice->left, 4);
    EXPECT_EQ(s3->i_nineslice->bottom, 7);
    EXPECT_TRUE(s3->i_nineslice->enabled);
    EXPECT_EQ(s3->i_nineslice->tilemode[3], 9);
    EXPECT_EQ(s3->i_nineslice->tilemode[4], 4);

    // Places in the data are noted as offsets, because their addresses are known only through At
    // once the load has copied the image.
    const struct {
        int index, kind, version;
        size_t entries;
        uint32_t data;                            // 0: not checked
    } kinds[] = {{3, SPRITE_KIND_SWF, 7, 0, swf7data + 4}, {4, SPRITE_KIND_SWF, 8, 1, 0},
                 {5, SPRITE_KIND_VECTOR, 0, 0, 0},         {6, SPRITE_KIND_VECTOR, 1, 0, 0},
                 {7, SPRITE_KIND_SKELETON, 2, 0, 0}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(Sprite_Name(k.index));
        const CSprite* s = Sprite_Data(k.index);
        EXPECT_EQ(s->i_kind, k.kind);
        EXPECT_EQ(s->i_kept.version, k.version);
        EXPECT_EQ(s->i_tpe.size(), k.entries);
        EXPECT_NE(s->i_kept.data, nullptr);
        if (k.data != 0) {
            EXPECT_EQ(s->i_kept.data, At(k.data));
        }
        // No texture for any of these, not even for the version 8 SWF sprite that does hold an
        // entry.
        EXPECT_EQ(s->GetTexture(0), -1);
    }
    EXPECT_EQ(Sprite_Data(7)->i_numb, 2147483647);
    EXPECT_EQ(Sprite_Data(8)->i_kind, 9);
    EXPECT_EQ(Sprite_Data(8)->i_numb, 0);
}

// The list names a sprite only once its record is read: the lines its reading writes
// take the name from the record.
TEST_F(SpriteChunk, ReportsWhileReadingNameTheSprite)
{
    Image image;
    const uint32_t vec = image.Extended("spr_vec", 3, SPRITE_KIND_VECTOR);
    // Lengths of 0x7FFFFFFF cannot fit the data. The load still succeeds: the vector data is
    // refused with a line of its own and the sprite stays in the list. The SWF record below does
    // the same.
    image.Words({1, 0, 0x7FFFFFFF, 0x7FFFFFFF});
    const uint32_t swf = image.Extended("spr_swf", 3, SPRITE_KIND_SWF);
    image.Words({8, 0, 0x7FFFFFFF, 0x7FFFFFFF});
    const uint32_t skel = image.Extended("spr_skel", 3, SPRITE_KIND_SKELETON);
    image.Words({0, 2, 0, 4, 4, 1});
    image.Bytes({'j', 's', 'o', 'n', 'a', 't', 'l', 's'});
    image.Words({2, 2, 4, 0x04030201});
    // Cleared first, so that a pointer found after the load was set by this load.
    g_pLastOstrelError = nullptr;
    // The capture has to stand before the load, because the lines are written while the records
    // are being read.
    OutputCapture console;
    ASSERT_TRUE(Load(image, {vec, swf, skel})) << GameData_LastError();
    const std::string text = OutputCapture::Text();
    EXPECT_NE(text.find("Sprite spr_vec: vector data refused, "), std::string::npos) << text;
    EXPECT_NE(text.find("Sprite spr_swf: SWF data refused, "), std::string::npos) << text;
    ASSERT_NE(g_pLastOstrelError, nullptr);
    const std::string report = g_pLastOstrelError;
    // rfind with position 0 can match only at the very start, so this tests how the report begins
    // without searching the rest of it.
    EXPECT_EQ(report.rfind("Ostrel Error Detected: spr_skel - ", 0), 0u) << report;
    const std::string bangs(77, '!');
    // Matched as one string, so the two rows of 77 marks before the report, the report and the two
    // rows after it must follow each other with nothing between.
    EXPECT_NE(text.find(bangs + "\n" + bangs + "\n" + report + bangs + "\n" + bangs + "\n"), std::string::npos) << text;
    g_pLastOstrelError = nullptr;
}

// A skeleton sprite counts 2147483647 frames over a few atlas entries: the frames past
// them have no texture and an empty box.
TEST_F(SpriteChunk, SkeletonFramesPastTheAtlasEntries)
{
    Image image;
    const uint32_t e0 = image.Entry(0, 0, 16, 16), e1 = image.Entry(16, 0, 8, 4);
    const uint32_t skel = image.Extended("spr_skel", 3, SPRITE_KIND_SKELETON);
    // Here the entry list is filled: a count of 2 and two offsets come before the version, which
    // is the second 2.
    image.Words({2, e0, e1, 2, 0, 4, 4, 1});
    image.Bytes({'j', 's', 'o', 'n', 'a', 't', 'l', 's'});
    image.Words({2, 2, 4, 0x04030201});
    OutputCapture quiet;                          // the skeleton's own report
    ASSERT_TRUE(Load(image, {skel})) << GameData_LastError();
    g_pLastOstrelError = nullptr;
    const CSprite* s = Sprite_Data(0);
    ASSERT_EQ(s->i_numb, 2147483647);
    EXPECT_EQ(s->GetTexture(1), int64_t(reinterpret_cast<intptr_t>(At(e1))));
    tagQFRECT box{};
    s->GetBoundingBoxImg(&box, 1);
    // The empty-looking corner is the size and not the last pixel: an 8 x 4 entry gives right 8
    // and bottom 4.
    EXPECT_EQ((std::vector<float>{box.left, box.top, box.right, box.bottom}), (std::vector<float>{0, 0, 8, 4}));
    // 2 is the first frame past the two entries and 2147483646 the last one below the frame count.
    // None of the three wraps, so each reaches the lookup as it is.
    for (int frame : {2, 1000, 2147483646}) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(s->GetTexture(frame), -1);
        // Filled with ones beforehand, so the zeros prove that the call wrote the box.
        box = {1, 1, 1, 1};
        s->GetBoundingBoxImg(&box, frame);
        EXPECT_EQ((std::vector<float>{box.left, box.top, box.right, box.bottom}), (std::vector<float>{0, 0, 0, 0}));
    }
}

TEST_F(SpriteChunk, TheFuzzSeedsLoad)
{
    const std::string folder = std::string(TW_TEST_DATA) + "/../../fuzz/corpus/sprite_chunk/";
    const struct {
        const char* seed;
        int sprites;
    } seeds[] = {{"empty", 0}, {"plain", 3}, {"extended", 3}, {"kinds", 5}};
    // Each load replaces the sprites of the one before: "extended" after "plain" gives 3 sprites
    // and not 6.
    for (const auto& s : seeds) {
        SCOPED_TRACE(s.seed);
        std::ifstream in(folder + s.seed, std::ios::binary);
        std::vector<uint8_t> data{std::istreambuf_iterator<char>(in), {}};
        // A seed that cannot be opened reads as no bytes. Stopping here keeps the copy below from
        // reading past an empty buffer.
        ASSERT_GE(data.size(), 8u);
        uint32_t body;
        // A seed starts with the offset of its chunk. The whole file is then passed as the image,
        // so its offsets count from this word too.
        std::memcpy(&body, data.data(), 4);
        EXPECT_TRUE(LoadBytes(data, body)) << GameData_LastError();
        EXPECT_EQ(g_NumberOfSprites, s.sprites);
    }
}

TEST_F(SpriteChunk, DamagedChunksAreRefusedWithTheirReason)
{
    struct Case {
        const char* what;
        const char* reason;
        // Called with the good record already in the list. It adds exactly one more, so the
        // damaged record is sprite 1 in each case.
        std::function<void(Image&, std::vector<uint32_t>&)> build;
    };
    // Two cases write no record at all. The chunk adds 12 bytes after them, a count and two
    // offsets: a record 400 bytes on lies past the end, and one starting 8 bytes back has only 20
    // bytes where the fixed header needs 60.
    const Case cases[] = {
        {"a record past the end", "sprite record at",
         [](Image& im, std::vector<uint32_t>& r) { r.push_back(im.Here() + 400); }},
        {"a record cut short", "runs past the end of the data",
         [](Image& im, std::vector<uint32_t>& r) { r.push_back(im.Here() - 8); }},
        {"a name past the end", "name",
         [](Image& im, std::vector<uint32_t>& r) {
             const uint32_t at = im.Header("spr", 4, 4, {0, 0, 3, 3}, 1, 0);
             im.Words({0, 0});
             const uint32_t far = 0x7FFFFFF0;
             // The name offset is the record's first word, so writing over 4 bytes at the record's
             // start damages the name and leaves the rest valid.
             std::memcpy(&im.Data()[at], &far, 4);
             r.push_back(at);
         }},
        {"an entry offset past the end", "page entry",
         [](Image& im, std::vector<uint32_t>& r) {
             r.push_back(im.Header("spr", 4, 4, {0, 0, 3, 3}, 1, 1));
             im.Words({0x7FFFFFF0, 0});
         }},
        {"a frame count beyond the data", "entry list",
         [](Image& im, std::vector<uint32_t>& r) {
             r.push_back(im.Header("spr", 4, 4, {0, 0, 3, 3}, 1, 0));
             // A million entries would need 4,000,000 bytes of list. The count has to be held
             // against the data before any room is made for it.
             im.Words({1000000});
         }},
        {"a negative frame count", "negative",
         [](Image& im, std::vector<uint32_t>& r) { r.push_back(im.Header("spr", 4, 4, {0, 0, 3, 3}, 1, -7)); }},
        {"masks longer than the data", "masks",
         [](Image& im, std::vector<uint32_t>& r) {
             r.push_back(im.Header("spr", 64, 64, {0, 0, 63, 63}, 1, 0));
             // No frames but three masks. A 64 x 64 box takes 8 bytes a row and 512 a mask, so
             // 1536 bytes are asked of an image that ends long before. Masks are measured even
             // when the frame count is 0.
             im.Words({0, 3});
         }},
        {"masks whose total size wraps", "masks of",
         [](Image& im, std::vector<uint32_t>& r) {
             // A box of 2^31 x 2^31 pixels: 2^59 bytes a mask, 2^32 - 1 of them.
             r.push_back(im.Header("spr", 8, 8, {-1073741824.0f, -1073741824.0f, 1073741824.0f, 1073741824.0f}, 1, 0));
             // About 2^91 bytes in all, more than a 64-bit product can hold, so a check of the
             // multiplied size alone would see a wrong number.
             im.Words({0, 0xFFFFFFFF});
         }},
        {"masks of a reversed box", "empty bounding box",
         [](Image& im, std::vector<uint32_t>& r) {
             // Left 5 and right 2 make a width of 2 - 5 + 1 = -2, which gives a mask no size.
             r.push_back(im.Header("spr", 8, 8, {5, 0, 2, 3}, 1, 0));
             im.Words({0, 1, 0});
         }},
        {"a skeleton whose texts run past the end", "skeleton",
         [](Image& im, std::vector<uint32_t>& r) {
             r.push_back(im.Extended("spr", 3, SPRITE_KIND_SKELETON));
             im.Words({0, 2, 0, 5000, 5000, 0});
         }},
        {"a negative size", "negative",
         [](Image& im, std::vector<uint32_t>& r) { r.push_back(im.Header("spr", -4, 4, {0, 0, 3, 3}, 1, 0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Image image;
        std::vector<uint32_t> records;
        // A good record first: a refusal must not keep it.
        const uint32_t good = image.Header("spr_good", 4, 4, {0, 0, 3, 3}, 1, 0);
        // A frame count and a mask count of 0: a complete record with nothing wrong in it.
        image.Words({0, 0});
        records.push_back(good);
        c.build(image, records);
        const uint32_t chunk = image.Here();
        image.Word(uint32_t(records.size()));
        for (uint32_t r : records) image.Word(r);
        EXPECT_FALSE(LoadBytes(image.Data(), chunk));
        const std::string error = GameData_LastError();
        // The index in the message must be that of the damaged record, 1, and not that of the good
        // one before it.
        EXPECT_NE(error.find("chunk \"SPRT\": sprite 1 is damaged"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // A refusal drops the whole list, and the good sprite's name leaves the lookup along with
        // it.
        EXPECT_EQ(g_NumberOfSprites, 0);
        EXPECT_EQ(Sprite_Find("spr_good"), -1);
    }
    // Two slots naming one record.
    {
        Image image;
        const uint32_t at = image.Header("spr", 4, 4, {0, 0, 3, 3}, 1, 0);
        image.Words({0, 0});
        // The empty slot between them takes no part in the comparison: slot 2 is refused because
        // slot 0 already has that record.
        const uint32_t chunk = image.Words({3, at, 0, at});
        EXPECT_FALSE(LoadBytes(image.Data(), chunk));
        EXPECT_NE(std::string(GameData_LastError()).find("sprite 2 uses the record of sprite 0"), std::string::npos)
            << GameData_LastError();
    }
    // A chunk shorter than its count.
    Image image;
    // A count of 5 calls for 20 bytes of offsets and 4 follow.
    const uint32_t chunk = image.Words({5, 0});
    EXPECT_FALSE(LoadBytes(image.Data(), chunk));
    EXPECT_NE(std::string(GameData_LastError()).find("shorter than its count"), std::string::npos);
}

TEST_F(SpriteChunk, CullRadiusAndFrameWrapping)
{
    const struct {
        // The radius is the distance from the origin to the farthest corner, rounded up. 10 x 10
        // about (0, 0) gives 14.14 and so 15. For 32 x 16 about (40, -3) the farthest corner is 40
        // across and 19 down: 44.28, so 45.
        int w, h, xo, yo, radius;
    } cases[] = {{10, 10, 0, 0, 15}, {10, 10, 5, 5, 8}, {1, 1, 0, 0, 2}, {32, 16, 40, -3, 45}};
    for (const auto& c : cases) {
        CSprite s;
        s.i_width = c.w;
        s.i_height = c.h;
        s.i_xorig = c.xo;
        s.i_yorig = c.yo;
        s.ComputeCullRadius();
        EXPECT_EQ(s.i_cullradius, c.radius) << c.w << "x" << c.h << " origin " << c.xo << "," << c.yo;
    }
    const struct {
        // The index is floored, then wrapped into the count: -0.5 becomes -1 and so frame 3 of 4.
        // With a count of 0 the floored index comes back unwrapped, so -1.5 gives -2.
        float index;
        int count, frame;
    } frames[] = {{-1, 3, 2}, {2.7f, 3, 2}, {3.2f, 3, 0}, {-0.5f, 4, 3}, {-4.0f, 4, 0}, {7.9f, 0, 7}, {-1.5f, 0, -2},
                  // Past what an int holds the index still wraps (Python: math.floor(i) % n).
                  {3e9f, 7, 4}, {-3e9f, 7, 3}, {2147483648.0f, 5, 3}, {1e20f, 7, 3}, {-1e20f, 7, 4}, {3e38f, 6, 2},
                  // With no frames such an index has no int to stand for itself: frame 0.
                  {3e9f, 0, 0}, {-1e20f, 0, 0}};
    for (const auto& f : frames) EXPECT_EQ(GetIndexFromImageIndex(f.index, f.count), f.frame) << f.index << " of " << f.count;
    // Not-a-number and the infinities have no floor to wrap, and give frame 0 with or without
    // frames.
    EXPECT_EQ(GetIndexFromImageIndex(std::nanf(""), 3), 0);
    EXPECT_EQ(GetIndexFromImageIndex(-INFINITY, 3), 0);
    EXPECT_EQ(GetIndexFromImageIndex(INFINITY, 0), 0);
    // Constructed and cleared sprites are 1 x 1, precise, transparent and preloaded.
    CSprite s;
    // Moved off its default, so that the width of 1 below comes from Clear and not from
    // construction.
    s.i_width = 30;
    s.Clear();
    EXPECT_EQ(s.i_width, 1);
    EXPECT_EQ(s.i_height, 1);
    EXPECT_EQ(s.i_colkind, COLKIND_PRECISE);
    EXPECT_TRUE(s.i_transparent && s.i_preload && !s.i_smooth);
    EXPECT_EQ(s.GetTexture(0), -1) << "no frames";
}

// ---------------------------------------------------------------- the list

TEST_F(SpriteChunk, ListAddsDeletesAndNames)
{
    const int a = Sprite_AddEmpty(nullptr), b = Sprite_AddEmpty("spr_car");
    // A null name gets one made from the slot's index, which keeps it findable like a given name.
    EXPECT_EQ(std::string(Sprite_Name(a)), "__newsprite" + std::to_string(a));
    EXPECT_EQ(Sprite_Find("spr_car"), b);
    EXPECT_EQ(Sprite_Find(Sprite_Name(a)), a);
    EXPECT_EQ(Sprite_Number(), 2);
    // The name array is the one the lookup and the sprites read.
    EXPECT_STREQ(g_SpriteNames[b], "spr_car");
    // Compared as pointers: the sprite and the array share one string, so whatever replaces the
    // name has to update both.
    EXPECT_EQ(Sprite_Data(b)->i_name, g_SpriteNames[b]);
    EXPECT_TRUE(Sprite_Delete(a));
    // Deleting an empty slot or an index outside the list answers false and changes nothing.
    EXPECT_FALSE(Sprite_Delete(a));
    EXPECT_FALSE(Sprite_Delete(-1));
    EXPECT_STREQ(Sprite_Name(a), "<undefined>");
    EXPECT_EQ(g_SpriteNames[a], nullptr);
    EXPECT_EQ(Sprite_Find("__newsprite0"), -1);
    EXPECT_EQ(CountSprites(), 1);
    // Slots are never reused.
    EXPECT_EQ(Sprite_AddEmpty(nullptr), 2);
    std::vector<int32_t> all;
    Sprite_List(all);
    // The hole that the deleted slot 0 left is skipped, so the list holds the indices in use and
    // not a plain 0 to n - 1.
    EXPECT_EQ(all, (std::vector<int32_t>{1, 2}));
}

TEST_F(SpriteChunk, DuplicatesAndAssignmentsCopyBitmapSpritesOnly)
{
    Image image;
    const uint32_t e0 = image.Entry(0, 0, 8, 8);
    const uint32_t bmp = image.Header("spr_bmp", 8, 8, {1, 1, 6, 6}, 1, 1);
    image.Words({e0, 0});
    const uint32_t swf = image.Extended("spr_swf", 3, SPRITE_KIND_SWF);
    image.Words({7});
    ASSERT_TRUE(Load(image, {bmp, swf})) << GameData_LastError();

    // Frames on the game data's pages (no texture here to read back): the copy shares them.
    const int copy = Sprite_Duplicate(0);
    ASSERT_EQ(copy, 2);
    const CSprite* c = Sprite_Data(copy);
    EXPECT_EQ(c->i_width, 8);
    EXPECT_EQ(c->i_bbox.right, 6.0f);
    // The very same entry address, and i_localtpe false marks it as not the copy's own.
    EXPECT_EQ(c->i_tpe[0], reinterpret_cast<const QFTPageEntry*>(At(e0)));
    EXPECT_FALSE(c->i_localtpe);
    EXPECT_EQ(c->i_index, copy);
    EXPECT_EQ(std::string(c->i_name), "__newsprite2");
    // An SWF sprite copies as an empty bitmap sprite.
    const int empty = Sprite_Duplicate(1);
    EXPECT_EQ(Sprite_Data(empty)->i_kind, SPRITE_KIND_BITMAP);
    EXPECT_EQ(Sprite_Data(empty)->i_numb, 0);
    EXPECT_EQ(Sprite_Duplicate(99), -1);
    // Assigning from an SWF sprite leaves the destination as it was.
    EXPECT_TRUE(Sprite_Assign(copy, 1));
    EXPECT_EQ(Sprite_Data(copy)->i_width, 8);
    EXPECT_TRUE(Sprite_Assign(empty, 0));
    EXPECT_EQ(Sprite_Data(empty)->i_numb, 1);
    // Everything comes over from the source except the index, which has to stay that of the slot.
    EXPECT_EQ(Sprite_Data(empty)->i_index, empty);
    // Onto itself a sprite keeps what it has.
    EXPECT_TRUE(Sprite_Assign(empty, empty));
    EXPECT_EQ(Sprite_Data(empty)->i_numb, 1);
    EXPECT_EQ(Sprite_Data(empty)->i_width, 8);
    EXPECT_EQ(Sprite_Data(empty)->i_tpe[0], reinterpret_cast<const QFTPageEntry*>(At(e0)));
    EXPECT_FALSE(Sprite_Assign(50, 0));
    EXPECT_FALSE(Sprite_Assign(copy, 50));
    // The original count stays that of the game data.
    EXPECT_EQ(g_OriginalNumberOfSprites, 2);
}

}  // namespace
