// Room layers from a layer block written the way the game data holds it, and the
// block's damage refused whole.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "core/game_chunk.h"
#include "layer_fixture.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "support/game_image.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

namespace {

uint32_t Bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
}

// Where the sample block keeps the words a damage case patches.
struct Sample {
    // Every field is an offset into the image and not a value. WriteSample fills them as it
    // writes, and a damage case adds its own byte offset to one of them.
    uint32_t block = 0;
    uint32_t layerRecord[7] = {};
    uint32_t spriteRecord = 0;
    uint32_t textRecord = 0;
    uint32_t tilemapData = 0;
    uint32_t paramRecord = 0;
};

// A sample block: one layer of every type, with an effect on the background layer.
Sample WriteSample(ImageWriter& w)
{
    // Data is written leaves first: strings, then asset records, their lists, the layer records,
    // and the layer list last. A record can hold only offsets that are already known, so moving a
    // block up means moving whatever it points to as well.
    Sample s;
    const uint32_t names[] = {w.Text("bg"), w.Text("instances"), w.Text("assets"), w.Text("tiles"),
                              w.Text("no_tiles"), w.Text("effect_blur"), w.Text("odd")};
    const uint32_t effectName = w.Text("wobble");
    const uint32_t pa = w.Text("a"), pb = w.Text("b"), pc = w.Text("c");
    const uint32_t v1 = w.Text("1"), vRed = w.Text("#FF000080"), vGreen = w.Text("#00FF00FF"),
                   vPng = w.Text("noise.png"), vPlain = w.Text("FF0000");
    const uint32_t spriteName = w.Text("spr"), textName = w.Text("label"), text = w.Text("Hello");

    // Asset records and their lists.
    const uint32_t tile = w.I32(16);
    // The values differ from field to field so that a reader that is one word off shows up in the
    // element test: x is 16, the index 7 and the vertical scale 3.
    for (int32_t v : {32, 7, 1, 2, 16, 16, 0, 99}) w.I32(v);
    w.U32(Bits(2.0f));
    w.U32(Bits(3.0f));
    w.U32(0x80FF0000u);
    s.spriteRecord = w.U32(spriteName);
    for (int32_t v : {4, 10, 20}) w.I32(v);
    for (float f : {1.5f, 2.5f}) w.U32(Bits(f));
    // This colour word sits at byte 24, after the name, three integers and two scales. The 2.0
    // written four lines below it is the start frame that the test finds in both m_imageIndex and
    // m_sequencePos.
    w.U32(0xFF00FF00u);
    w.U32(Bits(0.5f));
    w.I32(1);
    w.U32(Bits(2.0f));
    w.U32(Bits(45.0f));
    const uint32_t seq = w.U32(0);
    for (int32_t v : {3, 1, 2}) w.I32(v);
    for (float f : {1.0f, 1.0f}) w.U32(Bits(f));
    w.U32(0xFFFFFFFFu);
    w.U32(Bits(1.0f));
    w.I32(0);
    w.U32(Bits(7.0f));
    w.U32(Bits(0.0f));
    const uint32_t particle = w.U32(0);
    for (int32_t v : {-1, 2, 5, 6}) w.I32(v);
    for (float f : {1.0f, 1.0f}) w.U32(Bits(f));
    w.U32(0xFFFFFFFFu);
    w.U32(Bits(0.0f));
    // The text's offset has to stay at byte 40 of this record, since the "text offset" damage case
    // patches that word: name, three integers, three floats, colour and two floats make ten words
    // before it.
    s.textRecord = w.U32(textName);
    for (int32_t v : {1, 2, 3}) w.I32(v);
    for (float f : {1.0f, 1.0f, 0.0f}) w.U32(Bits(f));
    w.U32(0xFF123456u);
    for (float f : {0.0f, 0.0f}) w.U32(Bits(f));
    w.U32(text);
    // Both alignments share one word: the low byte 2 is read back as m_halign and the next byte 1
    // as m_valign.
    w.U32(0x0102);
    for (float f : {1.0f, 2.0f, 3.0f, 100.0f, 50.0f}) w.U32(Bits(f));
    for (int32_t v : {1, 2, 3}) w.I32(v);
    // An asset list is a count followed by that many record offsets. One entry per kind is enough
    // to show the order in which the kinds are built.
    const uint32_t tiles = w.U32(1);
    w.U32(tile);
    const uint32_t sprites = w.U32(1);
    w.U32(s.spriteRecord);
    const uint32_t seqs = w.U32(1);
    w.U32(seq);
    const uint32_t particles = w.U32(1);
    w.U32(particle);
    const uint32_t texts = w.U32(1);
    w.U32(s.textRecord);

    struct LayerDef {
        uint32_t name;
        int32_t id, type, depth;
        bool effect;
    };
    // Depths are deliberately out of order and the highest id, 12, is on the second layer, so
    // neither the sorted layer list nor the id watermark can come out right by just following
    // block order.
    const LayerDef defs[] = {{names[0], 5, 1, 100, true},  {names[1], 12, 2, 0, false}, {names[2], 7, 3, 50, false},
                             {names[3], 8, 4, 60, false},  {names[4], 9, 4, 70, false}, {names[5], 10, 6, -10, false},
                             {names[6], 11, 99, 20, false}};
    // The damage cases rely on this layout: name at byte 0, effect name at 0x28, parameter count
    // at 0x2C. With no parameters the data of the layer's type starts at 0x30. A word added or
    // removed here shifts those offsets.
    for (int i = 0; i < 7; ++i) {
        const LayerDef& d = defs[i];
        s.layerRecord[i] = w.U32(d.name);
        w.I32(d.id);
        w.I32(d.type);
        w.I32(d.depth);
        for (float f : {1.0f, 2.0f, 0.5f, -0.5f}) w.U32(Bits(f));
        w.I32(1);   // visible
        w.I32(1);   // effect enabled
        // The type 6 layer names the effect too but has no parameters, whereas the background
        // layer has both. For the other layers a name offset of 0 stands for no effect.
        w.U32(d.effect || d.type == 6 ? effectName : 0);
        if (d.effect) {
            // Must match the records below: one for a, four in the next loop and one last, three
            // words each (type, name, value). A wrong count would make the reader take the
            // background data for parameters, or the reverse.
            w.I32(6);
            s.paramRecord = w.I32(0);
            w.U32(pa);
            w.U32(v1);
            for (uint32_t v : {1u, pb, vRed, 1u, pb, vGreen, 2u, pc, vPng, 1u, pb + 0, vPlain}) w.U32(v);
            // A last record of its own name without "#" stores zeros.
            w.U32(2);
            w.U32(pc);
            w.U32(0);   // no value: ignored
        } else {
            w.I32(0);
        }
        switch (d.type) {
        case 1:
            for (int32_t v : {1, 0, 3, 1, 0, 1}) w.I32(v);
            // Alpha is the top byte and the colour the lower three, so this word comes back as
            // blend 0x302010 and alpha 0x40 / 255.
            w.U32(0x40302010u);
            w.U32(Bits(2.0f));
            w.U32(Bits(15.0f));
            w.I32(1);
            break;
        case 2: w.U32(2), w.I32(100001), w.I32(100002); break;
        case 3:
            // These five offsets keep the order tiles, sprites, sequences, particles, texts. The
            // test's expected element types are this order reversed.
            for (uint32_t l : {tiles, sprites, seqs, particles, texts}) w.U32(l);
            break;
        case 4:
            if (i == 3) {
                s.tilemapData = w.I32(0);
                w.I32(3);
                w.I32(2);
                // A run of three 5s, then a literal block of 1, 2, 3.
                const char run[] = {char(0x82), 5, 0, 0, 0, 3, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0};
                w.Bytes(run, sizeof run);
                w.Bytes("\0\0", 2);   // back to a word boundary
            } else {
                // With tileset -1 no cell data follows the size, and the test expects the layer to
                // exist without any element.
                w.I32(-1);
                w.I32(4);
                w.I32(4);
            }
            break;
        default: break;
        }
    }
    s.block = w.U32(7);
    for (uint32_t r : s.layerRecord) w.U32(r);
    return s;
}

// Tests may use the member image, which TearDown releases after the room, or an image of their
// own, in which case they must drop their own room before that image goes out of scope.
class LayerBuildTest : public LayerRoom {
protected:
    // The room names strings of the image: the image stays the game data until the
    // room has gone.
    void TearDown() override
    {
        LayerRoom::TearDown();
        // Does nothing in tests that never set m_wad.
        m_wad.reset();
    }
    ImageWriter w;
    std::unique_ptr<WadScope> m_wad;

    // The parameter w hides the member, so a test can build from its own image. The reason is
    // returned as an empty string when the builder gives none, so why can be searched without a
    // null check.
    bool Build(CRoom* room, ImageWriter& w, uint32_t block, std::string* why = nullptr)
    {
        const char* reason = nullptr;
        const bool ok = CLayerManager::BuildRoomLayers(room, w.Data(), w.Size(), block, &reason);
        if (why != nullptr) *why = reason != nullptr ? reason : "";
        return ok;
    }
};

TEST_F(LayerBuildTest, EveryLayerTypeBecomesItsElements)
{
    // The sample has to be complete before it becomes the game data on the next line, and it must
    // be the game data before the build, since the layers keep pointers into it.
    const Sample s = WriteSample(w);
    m_wad = std::make_unique<WadScope>(w);
    // The watermark is static and may be left over from other tests. Starting from 0 makes the
    // expected 12 come from the ids in this block alone.
    CLayerManager::m_LayerIDWatermark = 0;
    ASSERT_TRUE(Build(m_room, w, s.block));
    // Checked before AddLayer below puts another layer of depth 0 in the room, which would add a
    // value to this list.
    EXPECT_EQ(LayerDepths(m_room), (std::vector<int32_t>{-10, 0, 20, 50, 60, 70, 100}));
    EXPECT_EQ(CLayerManager::m_LayerIDWatermark, 12);
    EXPECT_GE(CLayerManager::AddLayer(m_room, 0, nullptr)->m_id, 13);

    // The block holds "bg", so this also checks that the name lookup ignores case; the lookup of
    // "SPR" further down does the same for elements.
    CLayer* bg = CLayerManager::GetLayerFromName(m_room, "BG");
    ASSERT_NE(bg, nullptr);
    EXPECT_EQ(bg->m_id, 5);
    EXPECT_EQ(bg->m_xoffset, 1.0f);
    EXPECT_EQ(bg->m_vspeed, -0.5f);
    ASSERT_EQ(bg->m_elements.m_Count, 1);
    auto* back = static_cast<CLayerBackgroundElement*>(bg->m_elements.m_pFirst);
    ASSERT_EQ(back->m_type, int32_t(eLayerElementType_Background));
    EXPECT_STREQ(back->m_pName, "bg");
    EXPECT_EQ(back->m_pBackground->index, 3);
    EXPECT_TRUE(back->m_pBackground->htiled);
    EXPECT_TRUE(back->m_pBackground->stretch);
    EXPECT_EQ(back->m_pBackground->blend, 0x302010u);
    EXPECT_FLOAT_EQ(back->m_pBackground->alpha, 0x40 / 255.0f);
    // The 2.0 that follows the colour in the record is not a scale: the scale stays 1.
    EXPECT_EQ(back->m_pBackground->xscale, 1.0f);
    EXPECT_EQ(back->m_pBackground->imageSpeed, 15.0f);

    // The effect: a with 1.0; b of two colours as eight floats; c (a .png and an empty
    // value) dropped.
    const CLayerEffectInfo* fx = bg->m_pInitialEffectInfo;
    ASSERT_NE(fx, nullptr);
    EXPECT_STREQ(fx->m_pEffectName, "wobble");
    EXPECT_TRUE(fx->m_bAffectsSingleLayerOnly);
    // Six records give two parameters. Records are joined by name even when others stand between
    // them: the third b comes after a c and still lands in the same array.
    ASSERT_EQ(fx->m_numParams, 2);
    EXPECT_STREQ(fx->m_pParams[0].m_pName, "a");
    ASSERT_EQ(fx->m_pParams[0].m_count, 1);
    EXPECT_EQ(static_cast<float*>(fx->m_pParams[0].m_pValues)[0], 1.0f);
    EXPECT_STREQ(fx->m_pParams[1].m_pName, "b");
    EXPECT_EQ(fx->m_pParams[1].m_type, 1);
    // Three b records at four floats each, the last one included although its text has no "#".
    ASSERT_EQ(fx->m_pParams[1].m_count, 12);
    const float* b = static_cast<float*>(fx->m_pParams[1].m_pValues);
    // The text's last hex pair is the first float and its first pair the fourth: "#FF000080" gives
    // 0x80 / 255, 0, 0, 1 and "#00FF00FF" gives 1, 0, 1, 0.
    const float expected[12] = {128 / 255.0f, 0, 0, 1, 1, 0, 1, 0, 0, 0, 0, 0};   // the last without "#": zeros
    for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(b[i], expected[i]) << i;

    CLayer* effect = CLayerManager::GetLayerFromID(m_room, 10);
    ASSERT_NE(effect->m_pInitialEffectInfo, nullptr);
    EXPECT_FALSE(effect->m_pInitialEffectInfo->m_bAffectsSingleLayerOnly);
    EXPECT_EQ(effect->m_elements.m_Count, 0);
    // A type the builder does not know still yields its layer, with name, id and depth, and is no
    // reason to refuse the block.
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, 11)->m_elements.m_Count, 0);   // unknown type
    EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, 9)->m_elements.m_Count, 0);    // tileset -1

    // Instance elements are linked at the head, so the list runs backwards.
    CLayer* inst = CLayerManager::GetLayerFromID(m_room, 12);
    ASSERT_EQ(inst->m_elements.m_Count, 2);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(inst->m_elements.m_pFirst)->m_instanceID, 100002);
    EXPECT_EQ(CLayerManager::GetLayerIDForInstance(m_room, 100001), 12);

    CLayer* assets = CLayerManager::GetLayerFromID(m_room, 7);
    ASSERT_EQ(assets->m_elements.m_Count, 5);
    std::vector<int32_t> kinds;
    for (CLayerElementBase* e = assets->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) kinds.push_back(e->m_type);
    // Built as 7 (tile), 4 (sprite), 8 (sequence), 6 (particle), 9 (text), which reads backwards
    // from the head.
    EXPECT_EQ(kinds, (std::vector<int32_t>{9, 6, 8, 4, 7}));   // each new one at the head
    auto* tileEl = static_cast<CLayerTileElement*>(CLayerManager::GetFirstElementOfType(assets, 7));
    EXPECT_TRUE(tileEl->m_visible);
    EXPECT_EQ(tileEl->m_x, 16.0f);
    EXPECT_EQ(tileEl->m_index, 7);
    EXPECT_EQ(tileEl->m_w, 16);
    EXPECT_EQ(tileEl->m_yscale, 3.0f);
    EXPECT_EQ(tileEl->m_blend, 0xFF0000u);
    EXPECT_FLOAT_EQ(tileEl->m_alpha, 128 / 255.0f);
    auto* spr = static_cast<CLayerSpriteElement*>(CLayerManager::GetElementFromName(m_room, "SPR"));
    ASSERT_NE(spr, nullptr);
    EXPECT_EQ(spr->m_spriteIndex, 4);
    EXPECT_EQ(spr->m_y, 20.0f);
    EXPECT_EQ(spr->m_imageIndex, 2.0f);
    EXPECT_EQ(spr->m_sequencePos, 2.0f);
    EXPECT_EQ(spr->m_imageAngle, 45.0f);
    EXPECT_EQ(spr->m_playbackspeedtype, 1);
    auto* txt = static_cast<CLayerTextElement*>(CLayerManager::GetElementFromName(m_room, "label"));
    ASSERT_NE(txt, nullptr);
    EXPECT_STREQ(txt->m_pText, "Hello");
    EXPECT_EQ(txt->m_halign, 2);
    EXPECT_EQ(txt->m_valign, 1);
    EXPECT_EQ(txt->m_frameW, 100.0f);
    EXPECT_TRUE(txt->m_wrap);
    EXPECT_EQ(txt->m_wrapMode, 2);
    EXPECT_EQ(txt->m_origin, 3);

    CLayer* tiles = CLayerManager::GetLayerFromID(m_room, 8);
    auto* map = static_cast<CLayerTilemapElement*>(tiles->m_elements.m_pFirst);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->m_mapWidth, 3);
    EXPECT_EQ(map->m_mapHeight, 2);
    EXPECT_TRUE(MemoryInWad(map->m_pTiles));   // run-length data in place until first use
}

// A float parameter whose text is not a number is reported as a script string's
// conversion reports it, and stores 0; a numeric one is read without a word.
TEST_F(LayerBuildTest, AFloatParameterThatIsNoNumberIsReportedAndIsZero)
{
    // A NAN in value means the stored float must be NaN. That outcome comes without a report,
    // unlike text that does not start as a number, which is reported and stores 0.
    struct Case {
        const char* text;
        float value;
        bool reported;
    } cases[] = {{"2.5", 2.5f, false},
                 {"-3", -3.0f, false},
                 {"abc", 0.0f, true},
                 {"-x", 0.0f, true},
                 // A number's text must end where the number does, as a script string's does.
                 {"12abc", NAN, false},
                 {"1,5", NAN, false},
                 {"0x10", 16.0f, false},
                 {" 7", 0.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ImageWriter image;
        const uint32_t name = image.Text("fx"), effect = image.Text("wobble"), param = image.Text("a"),
                       value = image.Text(c.text);
        // A single layer of type 99, so nothing has to follow its one parameter and the record
        // ends with the value's offset.
        const uint32_t record = image.U32(name);
        for (int32_t v : {3, 99, 0}) image.I32(v);   // id, a type without elements, depth
        for (int i = 0; i < 4; ++i) image.U32(Bits(0.0f));
        image.I32(1);
        image.I32(1);
        image.U32(effect);
        image.I32(1);
        image.I32(0);                             // a float
        image.U32(param);
        image.U32(value);
        const uint32_t block = image.U32(1);
        image.U32(record);
        WadScope wad(image);
        CRoom* room = new CRoom();
        ErrorCapture errors;
        const std::string report = errors.During([&] { ASSERT_TRUE(Build(room, image, block)); });
        // Comparing the search result with the flag checks both directions: a missing report
        // fails, and so does one made for a text that should be read silently.
        EXPECT_EQ(report.find("argument 1 incorrect type (string) expecting a Number (QFGF)") != std::string::npos,
                  c.reported)
            << report;
        const CLayerEffectInfo* fx = CLayerManager::GetLayerFromID(room, 3)->m_pInitialEffectInfo;
        ASSERT_NE(fx, nullptr);
        ASSERT_EQ(fx->m_numParams, 1);
        const float stored = static_cast<float*>(fx->m_pParams[0].m_pValues)[0];
        // NaN is not equal to itself, so EXPECT_EQ could never pass for these cases.
        if (std::isnan(c.value)) EXPECT_TRUE(std::isnan(stored)) << stored;
        else EXPECT_EQ(stored, c.value);
        // Has to happen inside the loop body, while image and wad still exist, because the room
        // points at strings of the image.
        DropRoom(room);
    }
}

TEST_F(LayerBuildTest, DamagedBlocksAreRefusedWhole)
{
    struct Damage {
        const char* name;
        // A pointer to member picks the word's base. It cannot name an element of layerRecord, so
        // those cases leave it null and give the array index instead.
        uint32_t Sample::*field;                  // the word patched, relative to a sample position
        int index;                                // into layerRecord, -1 for other fields
        uint32_t offset;
        uint32_t value;                           // 0xFFFFFFF0: past the end of the data
        const char* says;
    };
    // Only a marker: the loop replaces it with the image's size plus 16, which is not known until
    // the sample is written.
    constexpr uint32_t kPast = 0xFFFFFFF0u;
    // The first two cases both overwrite the layer count. 0x40000000 entries of four bytes come to
    // 2^32, which is 0 in 32-bit arithmetic, so a size check done in 32 bits would let it through.
    // In the last case a width of 2 leaves room for 4 cells while the data holds 6.
    const Damage cases[] = {
        {"block offset", &Sample::block, -1, 0, kPast, "layer list"},
        {"layer count", &Sample::block, -1, 0, 0x40000000u, "layer list"},
        {"layer record", &Sample::block, -1, 4, kPast, "layer record"},
        {"layer name", nullptr, 0, 0, kPast, "layer's name"},
        {"effect name", nullptr, 0, 0x28, kPast, "effect name"},
        {"parameter count", nullptr, 0, 0x2C, 0x10000000u, "effect parameters"},
        {"negative parameter count", nullptr, 0, 0x2C, 0xFFFFFFFFu, "negative"},
        {"parameter value", &Sample::paramRecord, -1, 8, kPast, "value"},
        {"instance count", nullptr, 1, 0x30, 0x20000000u, "instance layer"},
        {"asset list", nullptr, 2, 0x34, kPast, "asset list"},
        {"sprite name", &Sample::spriteRecord, -1, 0, kPast, "sprite element's name"},
        {"text offset", &Sample::textRecord, -1, 40, kPast, "text element's text"},
        {"tilemap width", &Sample::tilemapData, -1, 4, 0xFFFFFFFDu, "negative"},
        {"tilemap cells past the data", &Sample::tilemapData, -1, 4, 0x01000000u, "cells"},
        {"tilemap cells beyond its size", &Sample::tilemapData, -1, 4, 2, "cells"},
    };
    for (const Damage& c : cases) {
        ImageWriter w;   // each case its own image
        const Sample s = WriteSample(w);
        const uint32_t base = c.field != nullptr ? s.*c.field : s.layerRecord[c.index];
        w.Patch(base + c.offset, c.value == kPast ? w.Size() + 16 : c.value);
        WadScope wad(w);
        CRoom* room = new CRoom();
        std::string why;
        EXPECT_FALSE(Build(room, w, s.block, &why)) << c.name;
        // Looks for a fragment of the reason and not its full text, so that each case is refused
        // for its own damage and not for some other cause.
        EXPECT_NE(why.find(c.says), std::string::npos) << c.name << ": " << why;
        // Some damage sits in a later layer, after good ones, so an empty room shows that nothing
        // built before the bad word is left behind, neither layers nor entries in the element
        // lookup.
        EXPECT_EQ(room->m_Layers.m_Count, 0) << c.name;
        EXPECT_EQ(room->m_LayerElementLookup.m_numUsed, 0) << c.name;
        DropRoom(room);
    }
}

}  // namespace

namespace {

// The fuzz seeds (written by fuzz/room_layers_seeds.py) are blocks the builder takes.
TEST_F(LayerBuildTest, FuzzSeedsAreAccepted)
{
    for (const char* name : {"every_type", "big_tilemap", "empty"}) {
        const std::string path = std::string(TW_TEST_DATA) + "/../../fuzz/corpus/room_layers/" + name;
        FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr) << path;
        // Room for 64 KiB; the vector is then cut to what fread returned. A seed larger than that
        // would be read only in part.
        std::vector<uint8_t> bytes(1 << 16);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
        ASSERT_GE(bytes.size(), 4u);
        uint32_t block;
        // The first word of a seed is the offset of its layer list within the same bytes. The size
        // check above keeps this copy inside the buffer.
        std::memcpy(&block, bytes.data(), 4);
        LayerData_Register(bytes.data(), bytes.size());
        CRoom* room = new CRoom();
        const char* why = nullptr;
        EXPECT_TRUE(CLayerManager::BuildRoomLayers(room, bytes.data(), uint32_t(bytes.size()), block, &why))
            << name << ": " << (why != nullptr ? why : "");
        // The room goes before bytes is freed at the end of the pass, since its layers may still
        // point into the buffer.
        DropRoom(room);
    }
}

}  // namespace

// A sequence element's instance takes the element's speed scale only when its sequence
// exists; either way the element is built once and registered with the room.
TEST_F(LayerBuildTest, SequenceElementsTakeTheirSpeedOnlyFromAnExistingSequence)
{
    CLayer* layer = CLayerManager::AddLayer(m_room, 0, nullptr);
    CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
    e->m_sequenceIndex = 4711;                    // no such sequence
    // Differs from the default scale of 1, so the check below can tell whether it was passed on.
    e->m_sequenceSpeed = 3.0f;
    e->m_headPosition = 2.0f;
    CLayerManager::AddNewElement(m_room, layer, e, true);
    ASSERT_TRUE(e->m_bRuntimeDataInitialised);
    CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(e->m_instanceIndex);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->m_speedScale, 1.0f);
    // The head position is taken over even though the sequence does not exist; only the speed
    // depends on it.
    EXPECT_EQ(instance->m_headPosition, 2.0f);
    // Comparing with a list of exactly one id also catches an element that was registered twice.
    EXPECT_EQ(m_room->m_seqInstances, std::vector<int32_t>{e->m_id});
    CLayerManager::RemoveElement(m_room, e->m_id, false, false, true);
    EXPECT_TRUE(m_room->m_seqInstances.empty());
}
