// The tilemap and tile-value built-ins called by name, over a tileset table of the
// test's own: cells by cell and by pixel, masks, resizing, and the tile bit helpers.
#include <string>
#include <utility>
#include <vector>

#include "draw/sprite.h"
#include "layer_builtin_fixture.h"
#include "layers/tilemap.h"
#include "layers/tileset.h"

namespace {

// Runs the tilemap and tile-value built-ins by script name against two small tilesets that the
// fixture installs in the global tileset table and takes out again afterwards. NewTilemap makes a
// layer and a map on it, and the tests then write cells through one built-in and read them through
// another, so storage, bounds and index checks are tested together. The tile count of the map's
// tileset decides which indices may be written. The global tile mask is shared state as well, and
// is reset around each test.
class TilemapBuiltins : public LayerBuiltins {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and taken down last, so rooms and layers exist for the
        // whole time the table is replaced.
        LayerBuiltins::SetUp();
        // The global pointer and count are saved as a pair because they must change together: a
        // count that doesn't fit the table would let an index run past its end.
        m_saved = {Tileset_Main::tilesets, Tileset_Main::number};
        for (int i = 0; i < 2; ++i) {
            m_tilesets[i].m_tileWidth = 16;
            // Width and height differ on purpose, 16 by 8, so code that swapped the axes would
            // give wrong cells in the pixel tests.
            m_tilesets[i].m_tileHeight = 8;
        }
        // Counts of 6 and 5 make tile index 5 the dividing case: the last valid tile of tileset 0
        // and one past the end of tileset 1.
        m_tilesets[0].m_tileCount = 6;
        m_tilesets[1].m_tileCount = 5;
        m_table[0] = &m_tilesets[0];
        m_table[1] = &m_tilesets[1];
        Tileset_Main::tilesets = m_table;
        Tileset_Main::number = 2;
        CLayerManager::m_TiledataMask = 0x7FFFFFFF;
    }
    void TearDown() override
    {
        // The table points at members of this fixture object, which dies after the test, so the
        // globals must get their former values back here.
        Tileset_Main::tilesets = m_saved.first;
        Tileset_Main::number = m_saved.second;
        CLayerManager::m_TiledataMask = 0x7FFFFFFF;
        LayerBuiltins::TearDown();
    }
    // A tilemap of the tileset, w x h cells at (x, y), on a layer offset by (ox, oy).
    int32_t NewTilemap(int tileset, int w, int h, double x = 0, double y = 0, double ox = 0, double oy = 0)
    {
        // The counter gives every layer its own name, "maps0", "maps1" and so on, so a test can
        // make several maps without two layers sharing a name.
        const int32_t layer = NewLayer(0, ("maps" + std::to_string(m_layers++)).c_str());
        Call("layer_x", {L(layer), R(ox)});
        Call("layer_y", {L(layer), R(oy)});
        QFRValue map = Call("layer_tilemap_create", {L(layer), R(x), R(y), R(tileset), R(w), R(h)});
        EXPECT_EQ(RefType(map), REF_TILEMAP);
        // Returns the bare index of the reference. The built-ins take this number as well as a
        // reference, and most tests pass the number.
        return RefIndex(map);
    }
    std::vector<double> Row(int32_t map, int y, int w)
    {
        std::vector<double> out;
        for (int x = 0; x < w; ++x) out.push_back(Call("tilemap_get", {R(map), R(x), R(y)}).val);
        return out;
    }

    CTileset m_tilesets[2];
    CTileset* m_table[2] = {};
    std::pair<CTileset**, int32_t> m_saved;
    int m_layers = 0;
};

// A cell outside the map is refused silently with false, while a tile index outside the tileset is
// refused with a warning. The index test ignores the high bits: 0x10000005 counts as index 5,
// which fits 6 tiles but not 5, and the cell keeps the whole value.
TEST_F(TilemapBuiltins, CellsAreSetWithinTheMapAndTheTileset)
{
    const int32_t six = NewTilemap(0, 4, 3);
    const int32_t five = NewTilemap(1, 4, 3);
    const struct {
        int32_t map;
        double value;
        int x, y;
        bool written;
        const char* warning;
    } cases[] = {
        {six, 0x10000005, 1, 1, true, nullptr},
        {five, 0x10000005, 1, 1, false, "tilemap_set() - tile index outside tile set size\n"},
        {six, 3, 4, 0, false, nullptr},           // one past the width
        {six, 3, 0, -1, false, nullptr},
        {six, 3, 3, 2, true, nullptr},
        {six, 0x7FFFFFFF, 0, 0, false, "tilemap_set() - tile index outside tile set size\n"},
    };
    for (const auto& c : cases) {
        bool written = false;
        // Every case makes the call twice, once for its text and once for its result. Repeating it
        // is harmless because writing the same value to the same cell leaves the same state.
        const std::string text = Message("tilemap_set", {R(c.map), R(c.value), R(c.x), R(c.y)});
        QFRValue r = Call("tilemap_set", {R(c.map), R(c.value), R(c.x), R(c.y)});
        // Success must be a boolean true, not merely a number equal to 1, so the kind is compared
        // too.
        written = r.Kind() == VALUE_BOOL && r.val == 1.0;
        EXPECT_EQ(written, c.written) << c.value << " at " << c.x << "," << c.y;
        if (c.warning != nullptr) {
            EXPECT_NE(text.find(c.warning), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, "");
        }
        if (c.written) {
            EXPECT_EQ(Call("tilemap_get", {R(c.map), R(c.x), R(c.y)}).val, c.value);
        }
    }
    // The refused write left the cell at 0, the value a new map's cells start with.
    EXPECT_EQ(Call("tilemap_get", {R(five), R(1), R(1)}).val, 0.0);
    // Masks narrow the index test: with the global mask clearing bit 2, index 5 is 1.
    Call("tilemap_set_global_mask", {R(0x7FFFFFFB)});
    EXPECT_EQ(Call("tilemap_get_global_mask", {}).val, double(0x7FFFFFFB));
    EXPECT_EQ(Call("tilemap_set", {R(five), R(5), R(0), R(0)}).val, 1.0);
    // The map's own mask is read back unsigned, so -1 comes out as 4294967295.
    Call("tilemap_set_mask", {R(five), R(-1)});
    EXPECT_EQ(Call("tilemap_get_mask", {R(five)}).val, 4294967295.0);
}

TEST_F(TilemapBuiltins, PixelsMapToCellsThroughTheLayerOffset)
{
    // Tiles of 16 x 8; the map at (10, 20) on a layer offset by (5, -4): origin (15, 16).
    const int32_t map = NewTilemap(0, 4, 3, 10, 20, 5, -4);
    // The map covers x from 15 up to but not including 79 (4 x 16) and y from 16 up to but not
    // including 40 (3 x 8). Pixel 30.9 is 15.9 into the map and still in column 0, while 31 is
    // exactly 16 in and starts column 1. If either coordinate is outside, both cell built-ins give
    // -1.
    const struct {
        double px, py;
        double cx, cy;
    } cases[] = {
        {15, 16, 0, 0}, {14, 16, -1, -1}, {15, 15, -1, -1}, {30.9, 23.9, 0, 0}, {31, 24, 1, 1},
        {78.99, 39.99, 3, 2}, {79, 16, -1, -1}, {15, 40, -1, -1},
    };
    for (const auto& c : cases) {
        const double x = Call("tilemap_get_cell_x_at_pixel", {R(map), R(c.px), R(c.py)}).val;
        const double y = Call("tilemap_get_cell_y_at_pixel", {R(map), R(c.px), R(c.py)}).val;
        EXPECT_EQ(x, c.cx) << c.px << "," << c.py;
        EXPECT_EQ(y, c.cy) << c.px << "," << c.py;
        // Testing the column alone is enough, because the expected column and row are -1 together.
        const bool inside = c.cx >= 0;
        QFRValue set = Call("tilemap_set_at_pixel", {R(map), R(2), R(c.px), R(c.py)});
        EXPECT_EQ(set.Kind(), VALUE_BOOL);
        EXPECT_EQ(set.val, inside ? 1.0 : 0.0) << c.px << "," << c.py;
        if (inside) {
            EXPECT_EQ(Call("tilemap_get", {R(map), R(c.cx), R(c.cy)}).val, 2.0);
            EXPECT_EQ(Call("tilemap_get_at_pixel", {R(map), R(c.px), R(c.py)}).val, 2.0);
            // The cell is emptied again because the first and fourth cases share cell (0, 0); a
            // write that failed later would otherwise be hidden by the 2 left from before.
            Call("tilemap_set", {R(map), R(0), R(c.cx), R(c.cy)});
        } else {
            EXPECT_EQ(Call("tilemap_get_at_pixel", {R(map), R(c.px), R(c.py)}).val, -1.0);
        }
    }
}

// A tilemap on no layer counts as absent to the pixel forms: each warns as for a
// missing tilemap and gives its preset result.
TEST_F(TilemapBuiltins, APixelFormOfATilemapOnNoLayerWarns)
{
    const int32_t map = NewTilemap(0, 4, 3, 10, 20, 5, -4);
    CLayerElementBase* element = CLayerManager::GetElementFromID(Run_Room, map);
    ASSERT_NE(element, nullptr);
    CLayer* layer = element->m_pLayer;
    // The element is detached by hand but stays reachable by its id, so the warning comes from the
    // missing layer and not from a failed lookup. The pointer is put back at the end, so teardown
    // finds the element as it was made.
    element->m_pLayer = nullptr;
    for (const char* name : {"tilemap_get_at_pixel", "tilemap_get_cell_x_at_pixel", "tilemap_get_cell_y_at_pixel"}) {
        EXPECT_NE(Message(name, {R(map), R(20), R(20)}).find(std::string(name) + "() - couldn't find specified tilemap\n"),
                  std::string::npos)
            << name;
        EXPECT_EQ(Call(name, {R(map), R(20), R(20)}).val, -1.0) << name;
    }
    EXPECT_NE(Message("tilemap_set_at_pixel", {R(map), R(2), R(20), R(20)})
                  .find("tilemap_set_at_pixel() - couldn't find specified tilemap\n"),
              std::string::npos);
    element->m_pLayer = layer;
}

// The cells are numbered 1 + (x + 4y) % 5, which gives the rows 1 2 3 4 and 5 1 2 3. Copying with
// the wrong row length would mix the rows and show up in the values.
TEST_F(TilemapBuiltins, ResizingKeepsTheTopLeftBlock)
{
    const int32_t map = NewTilemap(0, 4, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) Call("tilemap_set", {R(map), R(1 + (x + 4 * y) % 5), R(x), R(y)});
    Call("tilemap_set_width", {R(map), R(2)});
    EXPECT_EQ(Call("tilemap_get_width", {R(map)}).val, 2.0);
    EXPECT_EQ(Row(map, 0, 2), (std::vector<double>{1, 2}));
    EXPECT_EQ(Row(map, 1, 2), (std::vector<double>{5, 1}));
    // Growing again doesn't bring back what was cut off: the third cell of row 1 held 2 before and
    // is now 0.
    Call("tilemap_set_width", {R(map), R(3)});
    EXPECT_EQ(Row(map, 1, 3), (std::vector<double>{5, 1, 0}));
    // The resizers raise a size below 1 to 1, for 0 as for -3, so a resized map always keeps at
    // least one cell.
    Call("tilemap_set_height", {R(map), R(0)});
    EXPECT_EQ(Call("tilemap_get_height", {R(map)}).val, 1.0);
    EXPECT_EQ(Row(map, 0, 3), (std::vector<double>{1, 2, 0}));
    Call("tilemap_set_width", {R(map), R(-3)});
    EXPECT_EQ(Call("tilemap_get_width", {R(map)}).val, 1.0);
    // The clear value is stored whole, with its high bits, and not cut down to the tile index.
    Call("tilemap_clear", {R(map), R(0x20000003)});
    EXPECT_EQ(Call("tilemap_get", {R(map), R(0), R(0)}).val, double(0x20000003));
}

// A negative size makes no cells (the product of the sizes would be a negative count):
// reads and writes of the map find no cell, whatever the sizes stored say.
TEST_F(TilemapBuiltins, NegativeSizesMakeNoCells)
{
    const int32_t map = NewTilemap(0, -2, 3);
    // Creation stores the sizes as given, -2 here, whereas the resizers raise them to 1. A width
    // read from a map may therefore be negative.
    EXPECT_EQ(Call("tilemap_get_width", {R(map)}).val, -2.0);
    EXPECT_EQ(Call("tilemap_get_height", {R(map)}).val, 3.0);
    QFRValue got;
    ErrorCapture::Suppressed([&] {
        Call("tilemap_set", {R(map), R(1), R(0), R(0)});
        got = Call("tilemap_get", {R(map), R(0), R(0)});
    });
    EXPECT_EQ(got.val, -1.0);
}

// The other writers that test the tile index refuse it with their own warning and
// write nothing; a map without cells is warned about by "tilemap_set".
TEST_F(TilemapBuiltins, RefusedWritesWarnByTheirOwnName)
{
    // Tileset 1 has 5 tiles, so index 5 is the first one refused, both for the map and for
    // draw_tile, which names the tileset directly. Pixel (20, 10) lies in cell (1, 1) of tiles of
    // 16 by 8.
    const int32_t five = NewTilemap(1, 4, 3);
    const int32_t none = NewTilemap(0, 0, 0);
    const struct {
        const char* name;
        std::vector<QFRValue> args;
        const char* warning;
    } cases[] = {
        {"tilemap_set_at_pixel", {R(five), R(5), R(20), R(10)}, "tilemap_set_at_pixel() - tile index outside tile set count\n"},
        {"draw_tile", {R(1), R(5), R(0), R(0), R(0)}, "draw_tile() - tile index outside tile set count\n"},
        {"tilemap_set", {R(none), R(1), R(0), R(0)}, "tilemap_set() - tilemap is 0 by 0, not setting anything\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(Message(c.name, c.args).find(c.warning), std::string::npos) << Message(c.name, c.args);
    }
    // Row 1 holds the cell that the refused pixel write aimed at, so all zeros show that nothing
    // was stored.
    EXPECT_EQ(Row(five, 1, 4), (std::vector<double>{0, 0, 0, 0}));
}

// A collision-mask sprite of another size than the tileset's own is reported, and set
// all the same once the report lets the call go on.
TEST_F(TilemapBuiltins, AColmaskOfAnotherSizeIsReportedAndSet)
{
    const int32_t own = Sprite_AddEmpty("spr_mask_own"), same = Sprite_AddEmpty("spr_mask_same"),
                  other = Sprite_AddEmpty("spr_mask_other");
    // The sizes are written straight into the sprite data. Two sprites share 32 by 8 and the third
    // is 16 by 8, so only the width can cause the mismatch.
    for (const auto& [sprite, w] : {std::pair{own, 32}, std::pair{same, 32}, std::pair{other, 16}}) {
        Sprite_Data(sprite)->i_width = w;
        Sprite_Data(sprite)->i_height = 8;
    }
    // The tileset's own mask sprite gives the expected size, so it has to be in place before a
    // mask is set on the map.
    m_tilesets[0].m_colMaskSprite = own;
    const int32_t map = NewTilemap(0, 2, 2);
    EXPECT_EQ(Message("layer_tilemap_set_colmask", {R(map), V(MakeRef(REF_SPRITE, same))}), "");
    EXPECT_EQ(RefIndex(Call("layer_tilemap_get_colmask", {R(map)})), same);
    EXPECT_NE(Message("layer_tilemap_set_colmask", {R(map), V(MakeRef(REF_SPRITE, other))})
                  .find("layer_tilemap_set_colmask size mismatch, expecting 32 by 8 and received 16 by 8\n"),
              std::string::npos);
    QFRValue result;
    // The mismatch is an error a handler may let pass; once it does, the call finishes with 0 and
    // the new sprite is in force.
    EXPECT_TRUE(ErrorCapture::Suppressed(
        [&] { result = Call("layer_tilemap_set_colmask", {R(map), V(MakeRef(REF_SPRITE, other))}); }));
    EXPECT_EQ(result.val, 0.0);
    EXPECT_EQ(RefIndex(Call("layer_tilemap_get_colmask", {R(map)})), other);
    // The tileset lets go of its sprite before the three are deleted, so it never holds the index
    // of a deleted sprite.
    m_tilesets[0].m_colMaskSprite = -1;
    for (int32_t sprite : {own, same, other}) Sprite_Delete(sprite);
}

// A size whose cells would take the machine's memory is refused with a report, at
// creation and at a resize; a long thin map of an ordinary count is still made.
TEST_F(TilemapBuiltins, HugeSizesAreRefused)
{
    const int32_t layer = NewLayer(0, "huge");
    // The refused sizes lie just above 2^27 = 134217728 cells: 11586 x 11586 is 134235396, and
    // 134217729 x 1 is one over. The first row would slip past a 32-bit product, since 2147483647
    // squared wraps to 1. Two negative sizes have a positive product, so the signs must be looked
    // at separately.
    const struct {
        double w, h;
        const char* report;                       // null: made
    } creates[] = {
        {2147483647, 2147483647, "layer_tilemap_create() - a tilemap of 2147483647 by 2147483647 cells is too large\n"},
        {11586, 11586, "layer_tilemap_create() - a tilemap of 11586 by 11586 cells is too large\n"},
        {134217729, 1, "layer_tilemap_create() - a tilemap of 134217729 by 1 cells is too large\n"},
        {100000, 2, nullptr},
        {-2147483647, -2147483647, nullptr},      // negative sizes make no cells
    };
    // Counts the maps that were really created. Comparing it with the layer's element list shows
    // that a refused creation leaves no half-made element behind.
    size_t made = 0;
    for (const auto& c : creates) {
        SCOPED_TRACE(c.w);
        QFRValue map;
        const std::string report = errors.During([&] {
            map = Call("layer_tilemap_create", {L(layer), R(0), R(0), R(0), R(c.w), R(c.h)});
        });
        if (c.report != nullptr) {
            EXPECT_TRUE(EndsWith(report, c.report)) << report;
            EXPECT_EQ(Reals(Call("layer_get_all_elements", {L(layer)})).size(), made) << "no tilemap joins the layer";
        } else {
            ++made;
            EXPECT_EQ(report, "");
            ASSERT_NE(RefIndex(map), -1);
            // A negative size is kept as given too, so the width reads back as -2147483647 for the
            // last case.
            EXPECT_EQ(Call("tilemap_get_width", {R(RefIndex(map))}).val, c.w);
        }
    }

    const int32_t map = NewTilemap(0, 4, 3);
    Call("tilemap_set", {R(map), R(2), R(1), R(1)});
    const struct {
        const char* name;
        double size;
        const char* report;
    } resizes[] = {
        {"tilemap_set_width", 44739243, "tilemap_set_width() - a tilemap of 44739243 by 3 cells is too large\n"},
        {"tilemap_set_height", 33554433, "tilemap_set_height() - a tilemap of 4 by 33554433 cells is too large\n"},
    };
    for (const auto& c : resizes) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(EndsWith(Message(c.name, {R(map), R(c.size)}), c.report));
        // A refused resize must leave sizes and cells alone, so the check has to come before
        // either is changed. The tile at (1, 1) is the witness.
        EXPECT_EQ(Call("tilemap_get_width", {R(map)}).val, 4.0);
        EXPECT_EQ(Call("tilemap_get_height", {R(map)}).val, 3.0);
        EXPECT_EQ(Call("tilemap_get", {R(map), R(1), R(1)}).val, 2.0) << "the cells stay as they were";
    }
    // An ordinary resize after the two refusals still works and carries the old cell along.
    Call("tilemap_set_height", {R(map), R(1000)});
    EXPECT_EQ(Call("tilemap_get_height", {R(map)}).val, 1000.0);
    EXPECT_EQ(Call("tilemap_get", {R(map), R(1), R(1)}).val, 2.0);
}

// The getters are called with a tilemap reference here, while most other tests pass the bare
// index; both forms reach the same map.
TEST_F(TilemapBuiltins, PropertiesAndLookups)
{
    const int32_t map = NewTilemap(1, 3, 2, 4, 5);
    const int32_t layer = int32_t(Call("layer_get_element_layer", {R(map)}).val);
    const struct {
        const char* name;
        double expected;
    } gets[] = {{"tilemap_get_tile_width", 16}, {"tilemap_get_tile_height", 8}, {"tilemap_get_width", 3},
                {"tilemap_get_height", 2},      {"tilemap_get_x", 4},           {"tilemap_get_y", 5},
                {"tilemap_get_frame", 0},       {"tilemap_get_mask", double(0x7FFFFFFF)}};
    for (const auto& g : gets) EXPECT_EQ(Call(g.name, {V(MakeRef(REF_TILEMAP, map))}).val, g.expected) << g.name;
    QFRValue tileset = Call("tilemap_get_tileset", {R(map)});
    EXPECT_EQ(RefType(tileset), 0x0100000D);
    EXPECT_EQ(RefIndex(tileset), 1);
    Call("tilemap_x", {R(map), R(-2)});
    // Tileset -1 is accepted when set; the trouble shows only when a getter needs the tileset, as
    // the tile width does, and reports that it can't find one.
    Call("tilemap_tileset", {R(map), R(-1)});
    EXPECT_EQ(Call("tilemap_get_x", {R(map)}).val, -2.0);
    EXPECT_TRUE(EndsWith(Message("tilemap_get_tile_width", {R(map)}), "tilemap_get_tile_width() - could not find tileset for this map"));
    EXPECT_EQ(RefIndex(Call("layer_tilemap_get_id", {L(layer)})), map);
    EXPECT_EQ(Call("layer_tilemap_exists", {L(layer), R(map)}).val, 1.0);
    EXPECT_EQ(Call("layer_tilemap_exists", {L(layer), R(map + 1000)}).val, 0.0);
    // The colmask: the tileset's own sprite while the tilemap has none.
    Call("tilemap_tileset", {R(map), R(0)});
    m_tilesets[0].m_colMaskSprite = 7;
    EXPECT_EQ(RefIndex(Call("layer_tilemap_get_colmask", {R(map)})), 7);
    EXPECT_TRUE(Message("layer_tilemap_get_id", {S("nothing")}).find("layer_tilemap_get_id() - specified tilemap not found\n") != std::string::npos);
    EXPECT_TRUE(Message("tilemap_get_frame", {R(99999)}).find("tilemap_get_frame() - couldn't find specified tilemap\n") != std::string::npos);
    EXPECT_TRUE(EndsWith(Message("tilemap_set", {R(1)}), "tilemap_set() - wrong number of arguments\n"));
    // Either destroyer takes any kind.
    const int32_t sprite = NewSprite(layer);
    Call("layer_tilemap_destroy", {R(sprite)});
    EXPECT_EQ(Call("layer_get_element_type", {R(sprite)}).val, 4.0 + 65536.0);
}

// The index takes the low 19 bits (0x7FFFF), and mirror, flip and rotate are the single bits
// 0x10000000, 0x20000000 and 0x40000000. Each setter changes its own part and returns the new
// value; nothing is written to a map.
TEST_F(TilemapBuiltins, TileValueBits)
{
    // A flag is set only above 0.5, so 0.5 clears flip and 0.51 sets it. A new index isn't cut to
    // 19 bits: 0x80000 passes through whole. Results are signed 32-bit numbers, so clearing rotate
    // in -1 gives -1073741825. Empty means an index of 0, whatever the flags say.
    const struct {
        const char* name;
        std::vector<double> args;
        double expected;
    } cases[] = {
        {"tile_set_index", {double(0x30000001), 7}, double(0x30000007)},
        {"tile_set_index", {0, double(0x80000)}, double(0x80000)},
        {"tile_set_empty", {double(0x3007FFFF)}, double(0x30000000)},
        {"tile_set_flip", {double(0x20000001), 0.5}, 1},
        {"tile_set_flip", {1, 0.51}, double(0x20000001)},
        {"tile_set_mirror", {0, 1}, double(0x10000000)},
        {"tile_set_rotate", {-1, 0}, double(int32_t(0xBFFFFFFF))},   // signed
        {"tile_get_empty", {double(0x10000000)}, 1},
        {"tile_get_empty", {double(0x10000001)}, 0},
        {"tile_get_index", {double(0x7FFFFFFF)}, double(0x7FFFF)},
        {"tile_get_flip", {double(0x20000000)}, 1},
        {"tile_get_mirror", {double(0x20000000)}, 0},
        {"tile_get_rotate", {double(0x40000000)}, 1},
    };
    for (const auto& c : cases) {
        std::vector<QFRValue> args;
        for (double a : c.args) args.push_back(R(a));
        QFRValue r = Call(c.name, args);
        // Even the yes-or-no getters answer with a real here, unlike tilemap_set, which gives a
        // boolean.
        EXPECT_EQ(r.Kind(), VALUE_REAL) << c.name;
        EXPECT_EQ(r.val, c.expected) << c.name;
    }
    // The message speaks of tilemap_tile_get_index although the script calls tile_get_index;
    // tile_set_flip reports under its own name.
    EXPECT_TRUE(EndsWith(Message("tile_get_index", {}), "tilemap_tile_get_index() - wrong number of arguments"));
    EXPECT_TRUE(EndsWith(Message("tile_set_flip", {R(1)}), "tile_set_flip() - wrong number of arguments"));
}

}  // namespace
