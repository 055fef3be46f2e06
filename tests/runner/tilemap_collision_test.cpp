// Tilemap collision tests: points, rectangles, ellipses and lines over a tilemap of
// masked, mirrored, flipped and turned tiles against answers sampled over the same tiles
// laid out by Pillow (tests/data/make_tilemap_collision_cases.py), then the hand-made
// rules around them: masks, frame tables, the instance test and the collision built-ins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "builtins/collision.h"
#include "builtins/tilemap_collision.h"
#include "core/instance.h"
#include "core/layer_elements.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "draw/sprite.h"
#include "layers/layer_manager.h"
#include "layers/tileset.h"
#include "runner/room_main.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

namespace {

struct Case {
    std::string shape;
    float x1, y1, x2, y2;
    bool preciseHit, boxHit;
};

// The tilemap, tileset and collision sprite of the case file, set up in a room.
class TilemapCollision : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        CLayerManager::Init();
        m_room = new CRoom();
        Run_Room = m_room;
        ReadCases();

        m_spriteIndex = Sprite_AddEmpty("tile_shapes");
        CSprite* sprite = Sprite_Data(m_spriteIndex);
        sprite->i_numb = 1;
        sprite->i_width = m_spriteW;
        sprite->i_height = m_spriteH;
        sprite->i_colkind = COLKIND_PRECISE;
        SetMask(m_mask);

        m_tileset.m_tileWidth = m_tile[0];
        m_tileset.m_tileHeight = m_tile[1];
        m_tileset.m_tileSepX = m_tile[2];
        m_tileset.m_tileSepY = m_tile[3];
        m_tileset.m_tileCount = int32_t(m_frames.size());
        m_tileset.m_framesPerTile = 1;
        m_tileset.m_pFrames = reinterpret_cast<const uint8_t*>(m_frames.data());
        m_tileset.m_colMaskSprite = m_spriteIndex;
        m_tilesets = {&m_tileset};
        Tileset_Main::tilesets = m_tilesets.data();
        Tileset_Main::number = 1;

        m_layer = CLayerManager::AddLayer(m_room, 0, "tiles");
        m_layer->m_xoffset = m_map[4];
        m_layer->m_yoffset = m_map[5];
        m_element = CLayerManager::GetNewTilemapElement();
        m_element->m_backgroundIndex = 0;
        m_element->m_x = m_map[2];
        m_element->m_y = m_map[3];
        m_element->m_mapWidth = m_map[0];
        m_element->m_mapHeight = m_map[1];
        m_element->m_pTiles = new uint32_t[m_cells.size()];
        std::memcpy(m_element->m_pTiles, m_cells.data(), m_cells.size() * sizeof(uint32_t));
        m_id = CLayerManager::AddNewElement(m_room, m_layer, m_element, false);
    }

    void TearDown() override
    {
        CLayerManager::m_TiledataMask = 0x7FFFFFFF;
        m_room->ClearAllInstances(false);
        delete m_room;
        g_LayerElementDeletedList.clear();
        Run_Room = nullptr;
        Tileset_Main::tilesets = nullptr;
        Tileset_Main::number = 0;
        m_tileset.m_pFrames = nullptr;
        FreeEveryObject();
        FINALIZE_Sprite_Main();
    }

    void ReadCases()
    {
        std::ifstream in(std::string(TW_TEST_DATA) + "/tilemap_collision_cases.txt");
        ASSERT_TRUE(in) << "tilemap_collision_cases.txt is missing";
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream s(line);
            std::string key;
            s >> key;
            if (key == "tile") {
                for (int& v : m_tile) s >> v;
            } else if (key == "frames") {
                for (uint32_t v; s >> v;) m_frames.push_back(v);
            } else if (key == "sprite") {
                s >> m_spriteW >> m_spriteH;
            } else if (key == "mask") {
                std::string bits;
                s >> bits;
                for (char b : bits) m_mask.push_back(b == '1' ? 1 : 0);
            } else if (key == "map") {
                for (int& v : m_map) s >> v;
            } else if (key == "cells") {
                for (std::string hex; s >> hex;) m_cells.push_back(uint32_t(std::stoul(hex, nullptr, 16)));
            } else if (key == "point" || key == "rect" || key == "ellipse" || key == "line") {
                Case c{key, 0, 0, 0, 0, false, false};
                int precise = 0, box = 0;
                s >> c.x1 >> c.y1 >> c.x2 >> c.y2 >> precise >> box;
                c.preciseHit = precise != 0;
                c.boxHit = box != 0;
                m_cases.push_back(c);
            }
        }
        ASSERT_EQ(m_mask.size(), size_t(m_spriteW) * size_t(m_spriteH));
        ASSERT_EQ(m_cells.size(), size_t(m_map[0]) * size_t(m_map[1]));
    }

    // The collision sprite's frame-0 mask from one byte per pixel, over its whole frame.
    void SetMask(const std::vector<uint8_t>& pixels) const
    {
        CSprite* sprite = Sprite_Data(m_spriteIndex);
        const size_t rowBytes = (size_t(m_spriteW) + 7) / 8;
        CMask mask;
        mask.bits.assign(rowBytes * size_t(m_spriteH), 0);
        for (int y = 0; y < m_spriteH; ++y)
            for (int x = 0; x < m_spriteW; ++x)
                if (pixels[size_t(y * m_spriteW + x)] != 0)
                    mask.bits[size_t(y) * rowBytes + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        sprite->i_bbox = sprite->i_maskbbox = {0.0f, 0.0f, float(m_spriteW - 1), float(m_spriteH - 1)};
        sprite->i_masks = {mask};
    }

    bool Test(const Case& c, bool precise, CDS_List* list = nullptr) const
    {
        if (c.shape == "point") return Tilemap_PointPlace(m_id, list, c.x1, c.y1);
        if (c.shape == "rect") return Tilemap_CollisionRect(c.x1, c.y1, c.x2, c.y2, m_id, list, precise);
        if (c.shape == "ellipse") return Tilemap_CollisionEllipse(m_id, list, precise, c.x1, c.y1, c.x2, c.y2);
        return Tilemap_CollisionLine(m_id, list, precise, c.x1, c.y1, c.x2, c.y2);
    }

    static std::string Name(const Case& c)
    {
        std::ostringstream s;
        s << c.shape << ' ' << c.x1 << ' ' << c.y1 << ' ' << c.x2 << ' ' << c.y2;
        return s.str();
    }

    CInstance* AddInstance(float x, float y, int sprite)
    {
        CInstance* i = m_room->AddInstance(x, y, -1);
        i->i_spriteindex = sprite;
        i->Compute_BoundingBox(false);
        return i;
    }

    CRoom* m_room = nullptr;
    CLayer* m_layer = nullptr;
    CLayerTilemapElement* m_element = nullptr;
    int32_t m_id = -1;
    int32_t m_spriteIndex = -1;
    CTileset m_tileset;
    std::vector<CTileset*> m_tilesets;
    int m_tile[4] = {};                           // width, height, separations
    int m_map[6] = {};                            // cells across, down; element x, y; layer x, y
    int m_spriteW = 0, m_spriteH = 0;
    std::vector<uint8_t> m_mask;
    std::vector<uint32_t> m_frames;
    std::vector<uint32_t> m_cells;
    std::vector<Case> m_cases;
};

TEST_F(TilemapCollision, ShapesMeetTheTilesPillowLaysOut)
{
    ASSERT_FALSE(m_cases.empty());
    for (const Case& c : m_cases) {
        // A point always reads the masks of a precise sprite; the rest only with precise.
        EXPECT_EQ(Test(c, true), c.preciseHit) << Name(c) << " precise";
        if (c.shape != "point") {
            EXPECT_EQ(Test(c, false), c.boxHit) << Name(c) << " box";
        }
    }
    // A sprite without precise masks makes every test a whole-tile one.
    Sprite_Data(m_spriteIndex)->i_colkind = COLKIND_BOX;
    for (const Case& c : m_cases) EXPECT_EQ(Test(c, true), c.boxHit) << Name(c) << " box sprite";
}

TEST_F(TilemapCollision, HitsAppendTheReferenceOnce)
{
    RValue id;
    SetUndefined(&id);
    F_DsListCreate(id, nullptr, nullptr, 0, nullptr);
    CDS_List* list = F_DsListGetCDS(RefIndex(id));
    int hits = 0;
    for (const Case& c : m_cases) {
        if (!c.preciseHit) continue;
        ++hits;
        ASSERT_TRUE(Test(c, true, list)) << Name(c);
        ASSERT_EQ(list->Size(), hits) << Name(c);
        const RValue* last = list->GetValue(hits - 1);
        EXPECT_EQ(RefType(*last), REF_TILEMAP);
        EXPECT_EQ(RefIndex(*last), m_id);
    }
    for (const Case& c : m_cases)
        if (!c.preciseHit) Test(c, true, list);
    EXPECT_EQ(list->Size(), hits);
    DestroyDsList(RefIndex(id));
}

// Rewrites every cell to the one value, for the hand-made cases below.
void Fill(CLayerTilemapElement* element, uint32_t value)
{
    for (int i = 0; i < element->m_mapWidth * element->m_mapHeight; ++i) element->m_pTiles[i] = value;
}

TEST_F(TilemapCollision, EdgesMasksAndFrameTables)
{
    const float ox = float(m_map[2] + m_map[4]), oy = float(m_map[3] + m_map[5]);
    const float right = ox + float(m_map[0] * m_tile[0]), bottom = oy + float(m_map[1] * m_tile[1]);
    Sprite_Data(m_spriteIndex)->i_colkind = COLKIND_BOX;
    Fill(m_element, 1);
    struct {
        float x, y;
        bool hit;
    } const edges[] = {
        {ox, oy, true},                   {ox - 0.01f, oy, false},       {ox, oy - 0.01f, false},
        {right - 0.01f, bottom - 0.01f, true}, {right, oy, false},       {ox, bottom, false},
    };
    for (const auto& e : edges) EXPECT_EQ(Tilemap_PointPlace(m_id, nullptr, e.x, e.y), e.hit) << e.x << ", " << e.y;

    // Tile 5 has a frame-table entry of 0 and tile 6 lies past the table: neither collides.
    for (uint32_t tile : {5u, 6u}) {
        Fill(m_element, tile);
        EXPECT_FALSE(Tilemap_CollisionRect(ox - 10, oy - 10, right + 10, bottom + 10, m_id, nullptr, false)) << tile;
    }
    // The global mask turns tile 3 into tile 2, the element's mask into nothing.
    Fill(m_element, 3);
    EXPECT_TRUE(Tilemap_PointPlace(m_id, nullptr, ox, oy));
    CLayerManager::m_TiledataMask = 0x7FFFFFFE;
    Fill(m_element, 5);                           // shows nothing, but 5 & ~1 is tile 4
    EXPECT_TRUE(Tilemap_PointPlace(m_id, nullptr, ox, oy));
    m_element->m_tiledataMask = 0x7FFFFFF8;       // and then tile 4 & ~7 is empty
    EXPECT_FALSE(Tilemap_PointPlace(m_id, nullptr, ox, oy));
}

TEST_F(TilemapCollision, MirroredFlippedAndTurnedTilesReadTheTurnedMask)
{
    // One lit pixel at (1, 0) of tile 1, so each transform puts it in a known place.
    const int tw = m_tile[0], th = m_tile[1];
    const int u = 1 * (tw + m_tile[2]);           // tile 1's column in the sprite, separation included
    std::vector<uint8_t> pixels(m_mask.size(), 0);
    pixels[size_t(0 * m_spriteW + u + 1)] = 1;
    SetMask(pixels);
    const float ox = float(m_map[2] + m_map[4]), oy = float(m_map[3] + m_map[5]);
    struct {
        uint32_t bits;
        int x, y;                                 // where the pixel shows in the tile
    } const turns[] = {
        {0, 1, 0},
        {0x10000000, tw - 2, 0},
        {0x20000000, 1, th - 1},
        {0x10000000 | 0x20000000, tw - 2, th - 1},
        {0x40000000, th - 1, 1},                  // a quarter turn clockwise
        {0x40000000 | 0x10000000, th - 1, tw - 2},
    };
    for (const auto& t : turns) {
        Fill(m_element, 1 | t.bits);
        for (int y = 0; y < th; ++y)
            for (int x = 0; x < tw; ++x)
                EXPECT_EQ(Tilemap_PointPlace(m_id, nullptr, ox + float(x), oy + float(y)), x == t.x && y == t.y)
                    << std::hex << t.bits << std::dec << " at " << x << ", " << y;
    }
}

TEST_F(TilemapCollision, ShapesWithoutNumbersMeetNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Fill(m_element, 1);
    const float shapes[][4] = {{nan, 10, 20, 20}, {10, nan, 20, 20}, {-inf, -inf, inf, inf}, {inf, 10, -inf, 20},
                               {nan, nan, nan, nan}};
    for (const auto& q : shapes) {
        for (bool precise : {false, true}) {
            const Case c[] = {{"ellipse", q[0], q[1], q[2], q[3], false, false},
                              {"line", q[0], q[1], q[2], q[3], false, false}};
            for (const Case& one : c) Test(one, precise);   // must neither crash nor hang
        }
        EXPECT_FALSE(Tilemap_PointPlace(m_id, nullptr, q[0], q[1])) << q[0] << ", " << q[1];
    }
    // A rectangle over everything meets the tiles; one with a NaN corner meets nothing.
    EXPECT_TRUE(Tilemap_CollisionRect(-inf, -inf, inf, inf, m_id, nullptr, true));
    EXPECT_FALSE(Tilemap_CollisionRect(nan, -inf, inf, inf, m_id, nullptr, true));
    // A very long line is sampled only near the map, and still meets it.
    Sprite_Data(m_spriteIndex)->i_colkind = COLKIND_BOX;
    const float y = float(m_map[3] + m_map[5]) + 3.0f;
    EXPECT_TRUE(Tilemap_CollisionLine(m_id, nullptr, true, -1e6f, y, 1e6f, y));
    const float cx = float(m_map[2] + m_map[4]) + 20.0f, cy = y + 10.0f;     // inside the map
    EXPECT_TRUE(Tilemap_CollisionLine(m_id, nullptr, true, cx + 1e6f, cy - 1e6f, cx - 1e6f, cy + 1e6f));
    EXPECT_FALSE(Tilemap_CollisionLine(m_id, nullptr, true, -1e6f, -40, 1e6f, -40));
}

TEST_F(TilemapCollision, MissingElementsAndTilesetsAreMisses)
{
    EXPECT_FALSE(Tilemap_PointPlace(m_id + 100, nullptr, 10, 10));
    Fill(m_element, 1);
    m_element->m_backgroundIndex = 7;
    ErrorCapture errors;
    const struct {
        const char* name;
        std::function<bool()> test;
    } tests[] = {
        {"Tilemap_CollisionRect", [&] { return Tilemap_CollisionRect(0, 0, 100, 100, m_id, nullptr, false); }},
        {"Tilemap_PointPlace", [&] { return Tilemap_PointPlace(m_id, nullptr, 10, 10); }},
        {"Tilemap_CollisionLine", [&] { return Tilemap_CollisionLine(m_id, nullptr, false, 0, 0, 100, 100); }},
        {"Tilemap_CollisionEllipse", [&] { return Tilemap_CollisionEllipse(m_id, nullptr, false, 0, 0, 100, 100); }},
    };
    for (const auto& t : tests) {
        SCOPED_TRACE(t.name);
        const std::string report = errors.During([&] { EXPECT_FALSE(t.test()); });
        EXPECT_NE(report.find(std::string(t.name) + "() - could not find tileset for this map"), std::string::npos)
            << report;
    }
}

TEST_F(TilemapCollision, InstancePlaceTestsTheMovedInstanceAndPutsItBack)
{
    const float ox = float(m_map[2] + m_map[4]), oy = float(m_map[3] + m_map[5]);
    const int tw = m_tile[0];
    // A 4 x 4 box sprite; the map holds tile 1 only in cell (1, 0), and tile 1's mask
    // only its top-left pixel.
    const int box = Sprite_AddEmpty("box");
    CSprite* s = Sprite_Data(box);
    s->i_numb = 1;
    s->i_width = s->i_height = 4;
    s->i_bbox = {0, 0, 3, 3};
    s->i_colkind = COLKIND_BOX;
    std::vector<uint8_t> pixels(m_mask.size(), 0);
    pixels[size_t(tw + m_tile[2])] = 1;
    SetMask(pixels);
    Fill(m_element, 0);
    m_element->m_pTiles[1] = 1;
    CInstance* inst = AddInstance(ox - 50, oy - 50, box);
    const tagQFRECT before = inst->i_bbox;

    struct {
        float x, y;
        bool precise, hit;
    } const places[] = {
        {ox, oy, false, false},                       // cell (0, 0) is empty
        {ox + float(tw) - 2, oy, false, true},        // reaches into cell (1, 0)
        {ox + float(tw) - 4, oy, false, false},       // stops at its edge
        {ox + float(tw) - 2, oy - 2, true, true},     // covers the lit pixel
        {ox + float(tw) + 1, oy + 1, true, false},    // just misses it
        {ox + float(tw) + 1, oy + 1, false, true},
    };
    for (const auto& p : places) {
        EXPECT_EQ(Tilemap_InstancePlace(inst, p.x, p.y, m_id, nullptr, p.precise), p.hit)
            << p.x << ", " << p.y << (p.precise ? " precise" : "");
        EXPECT_EQ(inst->i_x, ox - 50);
        EXPECT_EQ(inst->i_y, oy - 50);
        EXPECT_EQ(inst->i_bbox.left, before.left);
        EXPECT_EQ(inst->i_bbox.top, before.top);
    }
}

TEST_F(TilemapCollision, BuiltInsTakeTilemapReferences)
{
    const float ox = float(m_map[2] + m_map[4]), oy = float(m_map[3] + m_map[5]);
    Sprite_Data(m_spriteIndex)->i_colkind = COLKIND_BOX;
    Fill(m_element, 1);
    const RValue ref = MakeRef(REF_TILEMAP, m_id);
    RValue result;
    SetUndefined(&result);
    RValue args[9];
    auto set = [&](std::initializer_list<double> values, int at) {
        int i = 0;
        for (double v : values) {
            if (i == at) args[i++] = ref;
            SetReal(&args[i++], v);
        }
    };
    // x1, y1, x2, y2, target, precise, not me
    set({ox + 1, oy + 1, ox + 3, oy + 3, 1, 0}, 4);
    F_CollisionRectangle(result, nullptr, nullptr, 7, args);
    EXPECT_EQ(RefType(result), REF_TILEMAP);
    EXPECT_EQ(RefIndex(result), m_id);
    // An array of targets is walked in order: whichever element comes first answers when
    // the rectangle meets both the tilemap and an instance.
    {
        CInstance* on = AddInstance(ox + 1, oy + 1, m_spriteIndex);
        for (const bool tilemapFirst : {true, false}) {
            SCOPED_TRACE(tilemapFirst ? "tilemap first" : "instance first");
            RValue targets;
            SetUndefined(&targets);
            MakeArrayValue(&targets, nullptr);
            RValue id, tilemap = ref;
            SetReal(&id, on->i_id);
            SET_RValue_Array(&targets, tilemapFirst ? &tilemap : &id, nullptr, 0);
            SET_RValue_Array(&targets, tilemapFirst ? &id : &tilemap, nullptr, 1);
            RValue arrayArgs[7];
            for (int i = 0; i < 7; ++i) arrayArgs[i] = args[i];
            arrayArgs[4] = targets;
            F_CollisionRectangle(result, nullptr, nullptr, 7, arrayArgs);
            EXPECT_EQ(RefType(result), tilemapFirst ? REF_TILEMAP : REF_INSTANCE);
            EXPECT_EQ(RefIndex(result), tilemapFirst ? m_id : on->i_id);
            FREE_RValue(&targets);
        }
    }
    set({ox - 9, oy - 9, ox - 2, oy - 2, 1, 0}, 4);
    F_CollisionLine(result, nullptr, nullptr, 7, args);
    EXPECT_EQ(RefType(result), REF_INSTANCE);
    EXPECT_EQ(RefIndex(result), -4);

    RValue id;
    SetUndefined(&id);
    F_DsListCreate(id, nullptr, nullptr, 0, nullptr);
    CDS_List* list = F_DsListGetCDS(RefIndex(id));
    // x, y, r, target, precise, not me, list, ordered: the tilemap counts once.
    set({ox + 4, oy + 4, 20, 1, 0, double(RefIndex(id)), 1}, 3);
    F_CollisionCircleList(result, nullptr, nullptr, 8, args);
    EXPECT_EQ(result.val, 1.0);
    ASSERT_EQ(list->Size(), 1);
    EXPECT_EQ(RefType(*list->GetValue(0)), REF_TILEMAP);
    DestroyDsList(RefIndex(id));
}

// An ordered list sorts a tilemap by the distance of its element's offsets, among
// the instances; a tilemap without tile data (or a stale id) counts as distance 0.
TEST_F(TilemapCollision, OrderedResultsPlaceATilemapByItsOffsets)
{
    const float ex = float(m_map[2]), ey = float(m_map[3]);
    CInstance* near = AddInstance(ex + 1, ey, m_spriteIndex);
    CInstance* far = AddInstance(ex + 30, ey, m_spriteIndex);
    const RValue tilemap = MakeRef(REF_TILEMAP, m_id);
    const RValue stale = MakeRef(REF_TILEMAP, m_id + 100);
    struct Case {
        const char* what;
        bool tiles;
        std::vector<int64_t> expected;            // the references in list order
    };
    const int64_t n = MakeRef(REF_INSTANCE, near->i_id).v64, f = MakeRef(REF_INSTANCE, far->i_id).v64;
    const Case cases[] = {
        {"with tile data: between the two", true, {stale.v64, n, tilemap.v64, f}},
        {"without: first", false, {tilemap.v64, stale.v64, n, f}},
    };
    uint32_t* tiles = m_element->m_pTiles;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_element->m_pTiles = c.tiles ? tiles : nullptr;
        CDS_List found, list;
        RValue pointer;
        pointer.flags = 0;
        pointer.kind = VALUE_PTR;
        for (CInstance* i : {far, near}) {
            pointer.ptr = i;
            found.Add(&pointer);
        }
        found.Add(const_cast<RValue*>(&tilemap));
        found.Add(const_cast<RValue*>(&stale));
        // The point: 2 from near, 3 from the element's offsets, 27 from far.
        AppendCollisionResults(&found, &list, true, ex + 3, ey);
        std::vector<int64_t> got;
        for (int i = 0; i < list.Size(); ++i) got.push_back(list.GetValue(i)->v64);
        ASSERT_EQ(got.size(), 4u);
        if (!c.tiles && got[0] != c.expected[0]) std::swap(got[0], got[1]);   // two at 0: either order
        EXPECT_EQ(got, c.expected);
    }
    m_element->m_pTiles = tiles;
}

// An instance at a NaN position has no distance to order by: it sorts after every other.
TEST_F(TilemapCollision, OrderedResultsPutAnInstanceAtANaNPositionLast)
{
    const float nan = std::nanf("");
    CInstance* lost = AddInstance(0.0f, 0.0f, m_spriteIndex);
    lost->i_x = nan;                              // as a script's arithmetic can leave it
    CInstance* near = AddInstance(1.0f, 0.0f, m_spriteIndex);
    CInstance* far = AddInstance(9.0f, 0.0f, m_spriteIndex);
    CDS_List found, list;
    RValue pointer;
    pointer.flags = 0;
    pointer.kind = VALUE_PTR;
    for (CInstance* i : {lost, far, lost, near}) {
        pointer.ptr = i;
        found.Add(&pointer);
    }
    AppendCollisionResults(&found, &list, true, 0.0f, 0.0f);
    std::vector<int64_t> got;
    for (int i = 0; i < list.Size(); ++i) got.push_back(list.GetValue(i)->v64);
    const int64_t l = MakeRef(REF_INSTANCE, lost->i_id).v64;
    EXPECT_EQ(got, (std::vector<int64_t>{MakeRef(REF_INSTANCE, near->i_id).v64, MakeRef(REF_INSTANCE, far->i_id).v64, l, l}));
}

}  // namespace
