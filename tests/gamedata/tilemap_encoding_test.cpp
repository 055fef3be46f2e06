// Tilemap cells as stored: decoded here with the loader's packet rules, every grid must
// come back unchanged, whatever its runs and literal stretches.
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "gamedata/game_data_writer.h"

using namespace gamedata;

namespace {

// The loader's decoding: a byte with bit 7 set repeats the next value (b & 0x7F) + 1
// times; otherwise b literal values follow.
std::vector<uint32_t> Decode(const std::vector<uint8_t>& f, size_t at, size_t count, size_t& end)
{
    std::vector<uint32_t> cells;
    // Only the number of cells ends the decoding, as there is no end mark. A last packet that goes
    // too far leaves extra cells, so the comparison with the original grid fails.
    while (cells.size() < count) {
        // at() throws when the packets run past the end of the file.
        const uint8_t b = f.at(at++);
        if (b & 0x80) {
            const uint32_t v = testbytes::Le32(f, at);
            at += 4;
            // 0x80 gives the value once and 0xFF gives it 128 times, the longest run one packet
            // can hold.
            cells.insert(cells.end(), (b & 0x7F) + 1u, v);
        } else {
            for (int i = 0; i < b; i++, at += 4) {
                cells.push_back(testbytes::Le32(f, at));
            }
        }
    }
    // Handed back so that the test can also check where the packets stop, not just what they hold.
    end = at;
    return cells;
}

// Builds a grid from pairs of value and count: {{1, 300}, {2, 2}} gives 302 cells.
std::vector<uint32_t> Cells(std::initializer_list<std::pair<uint32_t, int>> runs)
{
    std::vector<uint32_t> cells;
    for (auto [value, count] : runs) {
        cells.insert(cells.end(), static_cast<size_t>(count), value);
    }
    return cells;
}

// No two neighbouring cells are equal, so there is no run to find. The high bits are set so that a
// value cut to fewer than 4 bytes would show.
std::vector<uint32_t> Counting(int n)
{
    std::vector<uint32_t> cells;
    for (int i = 0; i < n; i++) {
        cells.push_back(0x10000000u | static_cast<uint32_t>(i));
    }
    return cells;
}

}  // namespace

TEST(TilemapEncoding, EveryGridDecodesToItselfWithinItsBytes)
{
    // Sizes on both sides of the packet limits: a run of 128 fits one packet and 129 does not, 127
    // literals fit one packet and 128 do not.
    const struct {
        const char* name;
        std::vector<uint32_t> cells;
    } cases[] = {
        {"one cell", {5}},
        {"a run of exactly 128", Cells({{7, 128}})},
        {"a run of 129", Cells({{7, 129}})},
        {"runs of 300 and 2", Cells({{1, 300}, {2, 2}})},
        {"127 literals", Counting(127)},
        {"128 literals", Counting(128)},
        {"literals then a run then literals", [] {
             // Five different values, three equal ones and a single one: 9 cells that go from
             // literals to a run and back.
             std::vector<uint32_t> c = Counting(5);
             c.insert(c.end(), 3, 0x40000009u);
             c.push_back(1);
             return c;
         }()},
        {"all zero", Cells({{0, 64}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g;
        // The tilemap refers to its tileset by name, so a background called "t" has to exist, here
        // with a single 1x1 tile.
        g.backgrounds = {Background{.name = "t", .image = testbytes::Pattern(1, 1, 1), .tileWidth = 1, .tileHeight = 1}};
        Room room{.name = "r"};
        Layer layer{.name = "T", .kind = LayerKind::kTilemap};
        // The grid is laid out as one row, as wide as the case has cells.
        layer.tilemap = {"t", static_cast<int>(c.cells.size()), 1, c.cells};
        room.layers = {layer};
        g.rooms = {room};
        const std::vector<uint8_t> file = WriteGameData(g);
        // Chunk and layer list have the same form, a count and then offsets from the start of the
        // file, so + 4 is the first room here and the first layer two lines down.
        const uint32_t roomRecord = testbytes::Le32(file, testbytes::FindChunk(file, "ROOM").data + 4);
        const uint32_t block = testbytes::Le32(file, roomRecord + 92);
        const uint32_t record = testbytes::Le32(file, block + 4);
        // Asserted before the bytes after it are read as a tilemap; in a layer of another kind
        // they would mean something else.
        ASSERT_EQ(testbytes::Le32(file, record + 8), 4u);
        size_t end = 0;
        EXPECT_EQ(Decode(file, record + 48 + 12, c.cells.size(), end), c.cells);
        // The packets end where the next record begins, after padding to 4 bytes.
        EXPECT_EQ((end + 3) / 4 * 4, testbytes::Le32(file, roomRecord + 96));
    }
}
