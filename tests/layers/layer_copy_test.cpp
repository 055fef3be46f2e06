// Room copies and saved-game layer records: a copy owns its own elements, a record
// loads back to the same bytes, and a damaged record adds nothing.
#include <cstring>
#include <string>

#include "data/buffer.h"
#include "layer_fixture.h"
#include "support/heap_pattern.h"

namespace {

std::vector<uint8_t> Saved(CRoom* room)
{
    IBuffer buffer(64, eBuffer_Format_Grow, 1);
    room->SerialiseLayers(&buffer);
    return std::vector<uint8_t>(buffer.m_pData, buffer.m_pData + buffer.m_UsedSize);
}

bool Load(CRoom* room, const std::vector<uint8_t>& bytes)
{
    IBuffer buffer(int(bytes.size() > 0 ? bytes.size() : 1), eBuffer_Format_Fixed, 1);
    if (!bytes.empty()) std::memcpy(buffer.m_pData, bytes.data(), bytes.size());
    buffer.m_Size = uint32_t(bytes.size());
    return room->DeSerialiseLayers(&buffer);
}

class LayerCopyTest : public LayerRoom {
protected:
    void TearDown() override
    {
        LayerRoom::TearDown();
        CLayerManager::m_pScriptInstance = nullptr;   // freed with every other object
    }

    // A room layer with a background, a 3 x 2 tilemap, two sprites, two tiles and a
    // text, one of the sprites hidden; a second, dynamic layer with a sprite.
    void Fill(CRoom* room)
    {
        CLayer* layer = CLayerManager::AddLayer(room, 10, "main");
        layer->m_xoffset = 3.5f;
        layer->m_hspeed = -1.0f;
        layer->m_shaderId = 4;
        RValue script;
        SetReal(&script, 7);
        layer->SetBeginScript(&script);

        CLayerBackgroundElement* bg = CLayerManager::GetNewBackgroundElement();
        bg->m_pBackground = new CBackTW2();
        bg->m_pBackground->index = 2;
        bg->m_pBackground->htiled = true;
        bg->m_pBackground->alpha = 0.5f;
        bg->m_pBackground->blend = 0x00FF00;
        CLayerManager::AddNewElement(room, layer, bg, false);

        CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
        map->m_backgroundIndex = 1;
        map->m_mapWidth = 3;
        map->m_mapHeight = 2;
        map->m_pTiles = new uint32_t[6]{1, 2, 3, 0x10000004u, 5, 6};
        map->m_tiledataMask = 0x0FFFFFFF;
        map->m_collisionMaskSprite = 2;
        map->m_pName = QFStrDup("ground");
        CLayerManager::AddNewElement(room, layer, map, false);

        for (int i = 0; i < 2; ++i) {
            CLayerSpriteElement* s = CLayerManager::GetNewSpriteElement();
            s->m_spriteIndex = 10 + i;
            s->m_x = float(i * 16);
            s->m_imageBlend = 0x80112233u;
            s->m_bVisible = i == 0;
            m_spriteIds.push_back(CLayerManager::AddNewElement(room, layer, s, false));
            CLayerTileElement* t = CLayerManager::GetNewTileElement();
            t->m_visible = true;
            t->m_index = 20 + i;
            t->m_w = 16;
            t->m_xo = 8 * i;
            CLayerManager::AddNewElement(room, layer, t, false);
        }
        CLayerTextElement* text = CLayerManager::GetNewTextElement();
        text->m_pText = QFStrDup("set at run time");
        m_textId = CLayerManager::AddNewElement(room, layer, text, false);

        CLayerManager::AddNewElementAtDepth(room, 30, CLayerManager::GetNewSpriteElement(), false, true);
    }

    std::vector<int32_t> m_spriteIds;
    int32_t m_textId = -1;
};

TEST_F(LayerCopyTest, SavedLayersLoadBackToTheSameBytes)
{
    Fill(m_room);
    const std::vector<uint8_t> first = Saved(m_room);
    CRoom* restored = new CRoom();
    ASSERT_TRUE(Load(restored, first));
    EXPECT_EQ(Saved(restored), first);
    ASSERT_EQ(restored->m_Layers.m_Count, 2);

    CLayer* main = CLayerManager::GetLayerFromName(restored, "main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->m_xoffset, 3.5f);
    EXPECT_EQ(main->m_shaderId, 4);
    EXPECT_EQ(main->m_beginScript.asInt64(), 7);
    EXPECT_NE(CLayerManager::m_pScriptInstance, nullptr);
    // Restored elements get new ids, each findable; text elements are not saved.
    int32_t tiles = 0;
    for (CLayerElementBase* e = main->m_elements.m_pFirst; e != nullptr; e = e->m_pNext) {
        EXPECT_EQ(CLayerManager::GetElementFromID(restored, e->m_id), e);
        EXPECT_EQ(CLayerManager::GetElementFromID(m_room, e->m_id), nullptr);
        tiles += e->m_type == eLayerElementType_Tile;
        EXPECT_NE(e->m_type, int32_t(eLayerElementType_Text));
    }
    EXPECT_EQ(tiles, 2);
    auto* map = static_cast<CLayerTilemapElement*>(CLayerManager::GetFirstElementOfType(main, 5));
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->m_pTiles[3], 0x10000004u);
    EXPECT_EQ(map->m_tiledataMask, 0x0FFFFFFFu);
    DropRoom(restored);
}

// Names are saved as every saved text is: no name is the one-byte text "\x04", which
// loads back as no name, and an empty name stays an empty text.
TEST_F(LayerCopyTest, NamesAreSavedAsTheyAreAndNoNameAsTheMarkerText)
{
    const struct {
        const char* name;
        const char* saved;                        // the name's bytes before the terminator
    } cases[] = {{nullptr, "\x04"}, {"", ""}, {"main", "main"}};
    auto same = [](const char* got, const char* want) {
        return got == want || (got != nullptr && want != nullptr && std::strcmp(got, want) == 0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved);
        CRoom* room = new CRoom();
        CLayer* layer = CLayerManager::AddLayer(room, 10, c.name);
        ASSERT_NE(layer, nullptr);
        CLayerTilemapElement* map = CLayerManager::GetNewTilemapElement();
        if (c.name != nullptr) map->m_pName = QFStrDup(c.name);
        CLayerManager::AddNewElement(room, layer, map, false);
        const std::vector<uint8_t> bytes = Saved(room);
        // The layer's name follows the layer count and the layer id.
        const std::string saved(c.saved);
        ASSERT_GT(bytes.size(), 8 + saved.size());
        EXPECT_EQ(std::string(bytes.begin() + 8, bytes.begin() + 8 + long(saved.size()) + 1), saved + '\0');
        CRoom* restored = new CRoom();
        ASSERT_TRUE(Load(restored, bytes));
        ASSERT_EQ(restored->m_Layers.m_Count, 1);
        CLayer* back = restored->m_Layers.m_pFirst;
        EXPECT_TRUE(same(back->m_pName, c.name)) << (back->m_pName != nullptr ? back->m_pName : "(none)");
        auto* backMap = static_cast<CLayerTilemapElement*>(CLayerManager::GetFirstElementOfType(back, 5));
        ASSERT_NE(backMap, nullptr);
        EXPECT_TRUE(same(backMap->m_pName, c.name)) << (backMap->m_pName != nullptr ? backMap->m_pName : "(none)");
        DropRoom(restored);
        DropRoom(room);
    }
}

// Loaded on a heap full of a pattern, the layers save to the same bytes: no field of
// the record is left unwritten. (A room made again would differ in its new ids.)
TEST_F(LayerCopyTest, SavedBytesDoNotDependOnWhatTheHeapHeld)
{
    Fill(m_room);
    const std::vector<uint8_t> first = Saved(m_room);
    for (const unsigned char pattern : {0xA5, 0x5A}) {
        FillFreedHeapWithPattern(pattern);
        CRoom* restored = new CRoom();
        ASSERT_TRUE(Load(restored, first));
        EXPECT_EQ(Saved(restored), first) << int(pattern);
        DropRoom(restored);
    }
}

TEST_F(LayerCopyTest, ARecordCutShortOrDamagedAddsNothing)
{
    Fill(m_room);
    const std::vector<uint8_t> good = Saved(m_room);
    // Every cut of the record.
    for (size_t cut = 4; cut < good.size(); cut += 3) {
        CRoom* room = new CRoom();
        const std::vector<uint8_t> shortened(good.begin(), good.begin() + long(cut));
        EXPECT_FALSE(Load(room, shortened)) << cut;
        EXPECT_LE(room->m_Layers.m_Count, 1) << cut;   // when the second layer is the one cut, the first stays
        DropRoom(room);
    }
    // Counts and sizes past the bytes left. Offsets: the first layer's record starts at
    // 4: id, "main\0", depth, four floats, visible, dynamic, two scripts, effect, shader.
    const size_t background = 4 + 4 + 5 + 4 * 11;
    const size_t tilemapCount = background + 4 + 13 * 4;
    const size_t width = tilemapCount + 4 + 4 + 7 + 8;   // count, tileset, "ground\0", x, y
    const struct {
        const char* name;
        size_t at;
        int32_t value;
    } cases[] = {
        {"layer count", 0, -1},
        {"background count", background, 1 << 28},
        {"negative background count", background, -2},
        {"tilemap count", tilemapCount, 1 << 20},
        {"negative width", width, -3},
        {"huge tilemap", width, 1 << 30},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        std::memcpy(&bad[c.at], &c.value, 4);
        CRoom* room = new CRoom();
        EXPECT_FALSE(Load(room, bad)) << c.name;
        EXPECT_EQ(room->m_Layers.m_Count, 0) << c.name;
        EXPECT_EQ(room->m_LayerElementLookup.m_numUsed, 0) << c.name;
        DropRoom(room);
    }
    // The offsets above name the fields they say they do.
    int32_t count;
    std::memcpy(&count, &good[background], 4);
    EXPECT_EQ(count, 1);
    std::memcpy(&count, &good[width], 4);
    EXPECT_EQ(count, 3);
}

TEST_F(LayerCopyTest, ARoomCopyIsIndependentOfItsSource)
{
    Fill(m_room);
    CLayer* dynamicSource = CLayerManager::GetLayerWithDepth(m_room, 30, true);
    ASSERT_NE(dynamicSource, nullptr);
    CRoom* copy = new CRoom();
    CLayerManager::DuplicateRoomLayers(copy, m_room);
    ASSERT_EQ(copy->m_Layers.m_Count, 2);

    // Same layer and element ids, different objects.
    CLayer* main = CLayerManager::GetLayerFromName(copy, "main");
    CLayer* source = CLayerManager::GetLayerFromName(m_room, "main");
    EXPECT_EQ(main->m_id, source->m_id);
    EXPECT_NE(main, source);
    EXPECT_EQ(main->m_elements.m_Count, source->m_elements.m_Count);
    for (int32_t id : m_spriteIds) {
        CLayerElementBase* a = CLayerManager::GetElementFromID(copy, id);
        CLayerElementBase* b = CLayerManager::GetElementFromID(m_room, id);
        ASSERT_NE(a, nullptr);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->m_bVisible, b->m_bVisible) << id;   // the hidden one stays hidden
        EXPECT_EQ(static_cast<CLayerSpriteElement*>(a)->m_spriteIndex,
                  static_cast<CLayerSpriteElement*>(b)->m_spriteIndex);
    }

    // Cells: the copy's own.
    auto* mapCopy = static_cast<CLayerTilemapElement*>(CLayerManager::GetFirstElementOfType(main, 5));
    auto* mapSource = static_cast<CLayerTilemapElement*>(CLayerManager::GetFirstElementOfType(source, 5));
    ASSERT_NE(mapCopy->m_pTiles, mapSource->m_pTiles);
    mapCopy->m_pTiles[0] = 99;
    EXPECT_EQ(mapSource->m_pTiles[0], 1u);
    // Neither the value mask nor the collision sprite goes with the cells.
    EXPECT_EQ(mapCopy->m_tiledataMask, 0x7FFFFFFFu);
    EXPECT_EQ(mapCopy->m_collisionMaskSprite, -1);
    EXPECT_EQ(mapSource->m_collisionMaskSprite, 2);
    EXPECT_NE(mapCopy->m_pName, mapSource->m_pName);

    // Texts set at run time: freeing the copy's leaves the source's.
    CLayerManager::RemoveElement(copy, m_textId, false, false, false);
    auto* text = static_cast<CLayerTextElement*>(CLayerManager::GetElementFromID(m_room, m_textId));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->m_pText, "set at run time");

    // A copied dynamic layer is not dynamic: emptied, it stays.
    CLayer* dynamicCopy = CLayerManager::GetLayerFromID(copy, dynamicSource->m_id);
    ASSERT_NE(dynamicCopy, nullptr);
    EXPECT_FALSE(dynamicCopy->m_dynamic);
    CLayerManager::RemoveElement(copy, dynamicCopy->m_elements.m_pFirst, true, false, false);
    EXPECT_EQ(CLayerManager::GetLayerFromID(copy, dynamicSource->m_id), dynamicCopy);

    // Copying again replaces the target's layers.
    CLayerManager::DuplicateRoomLayers(copy, m_room);
    EXPECT_EQ(copy->m_Layers.m_Count, 2);
    DropRoom(copy);
}

}  // namespace
