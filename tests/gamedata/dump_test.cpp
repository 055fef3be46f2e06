// The dump reads files it did not write: damaged or truncated files give an Error, never
// a read outside the file (the sanitizers watch every case).
#include <gtest/gtest.h>

#include "file_bytes.h"
#include "gamedata/error.h"
#include "gamedata/game_data_dump.h"
#include "gamedata/game_data_writer.h"

using namespace gamedata;

namespace {

std::vector<uint8_t> SmallGame()
{
    Game g;
    g.sprites = {Sprite{.name = "s", .frames = {testbytes::Pattern(3, 2, 1)}}};
    g.fonts = {Font{.name = "f", .strip = testbytes::Pattern(4, 2, 2), .characters = {'a', 'b'}}};
    g.objects = {Object{.name = "o", .sprite = "s", .events = {Event{.type = 3, .code = "step"}}}};
    Layer assets{.name = "A", .kind = LayerKind::kAssets};
    assets.texts = {TextElement{.name = "t", .font = "f", .text = "ab", .frameWidth = 3.0f, .wrap = true}};
    Room room{.name = "r", .layers = {Layer{.name = "I"}, assets}, .instances = {Instance{.object = "o"}}};
    g.rooms = {room};
    g.timelines = {Timeline{.name = "t", .moments = {{1, "m"}}}};
    g.languages = {{"en", "", {{"k", "v"}}}};
    g.sounds = {Sound{.name = "w", .data = testbytes::Wav(1, 1, 8000, 8, 6)}};
    return WriteGameData(g);
}

// Dumps, and fails the test only if something other than Error escapes.
void DumpOrError(const std::vector<uint8_t>& file)
{
    try {
        DumpGameData(file);
    } catch (const Error&) {
    }
}

}  // namespace

TEST(Dump, DamagedFilesGiveErrorsNotCrashes)
{
    const std::vector<uint8_t> file = SmallGame();
    ASSERT_NO_THROW(DumpGameData(file));
    for (size_t length = 0; length < file.size(); length += 7) {
        DumpOrError(std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(length)));
    }
    for (size_t at = 0; at + 4 <= file.size(); at += 4) {
        for (uint32_t value : {0xFFFFFFF0u, 0x7FFFFFFFu, static_cast<uint32_t>(file.size() - 2)}) {
            std::vector<uint8_t> damaged = file;
            std::memcpy(&damaged[at], &value, 4);
            DumpOrError(damaged);
        }
    }
}

TEST(Dump, NamedFaultsOfTheContainer)
{
    const std::vector<uint8_t> file = SmallGame();
    std::vector<uint8_t> longChunk = file;
    const uint32_t huge = 0x10000000;
    std::memcpy(&longChunk[12], &huge, 4);
    std::vector<uint8_t> unaligned = file;
    unaligned[12] += 1;
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        const char* message;
    } cases[] = {
        {"no head", {'F', 'O', 'R'}, "no container head"},
        {"chunk longer than the file", longChunk, "lie outside the file"},
        {"chunk length not a multiple of 4", unaligned, "not aligned"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            DumpGameData(c.file);
            ADD_FAILURE() << "dumped";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
}

// Table entries that all point at one record are listed once and referred to after
// that, and lists and texts are cut to a line: a few kilobytes of tables that repeat
// one record of long texts stay a short listing.
TEST(Dump, SharedRecordsAreListedOnce)
{
    std::vector<uint8_t> file = SmallGame();
    auto le32 = [&file](uint32_t v) {
        for (int k = 0; k < 4; ++k) file.push_back(uint8_t(v >> (8 * k)));
    };
    const uint32_t chunk = uint32_t(file.size());
    const uint32_t assets = 500, tags = 500, textLength = 3000;
    file.insert(file.end(), {'T', 'A', 'G', 'S'});
    le32(0);
    const uint32_t data = uint32_t(file.size());
    le32(1);
    le32(0);
    le32(assets);
    const uint32_t record = data + 12 + 4 * assets;
    for (uint32_t i = 0; i < assets; i++) le32(record);
    const uint32_t text = record + 8 + 4 * tags;
    le32(0x01000002);
    le32(tags);
    for (uint32_t i = 0; i < tags; i++) le32(text);
    file.insert(file.end(), textLength, 'x');
    file.push_back(0);
    while (file.size() % 4 != 0) file.push_back(0);
    const uint32_t length = static_cast<uint32_t>(file.size()) - data;
    std::memcpy(&file[chunk + 4], &length, 4);

    const std::string listing = DumpGameData(file);
    EXPECT_LT(listing.size(), 8 * file.size());
    EXPECT_NE(listing.find("asset type 1 index 2: \"xxx"), std::string::npos);
    EXPECT_NE(listing.find("(3000 bytes)"), std::string::npos) << "a long text is cut and its length given";
    EXPECT_NE(listing.find("  499: the record of 0\n"), std::string::npos);
}
