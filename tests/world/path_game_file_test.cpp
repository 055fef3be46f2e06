// The PATH chunk inside a whole game file made by the game-data writer, read by the
// runner's chunk walk: its paths are in the list after loading and gone after the
// runner's finalisation, and a damaged chunk refuses the file naming the chunk.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "runner/loaded_game.h"
#include "world/path.h"

namespace {

void Put(std::vector<uint8_t>& bytes, uint32_t value)
{
    const size_t at = bytes.size();
    bytes.resize(at + 4);
    std::memcpy(&bytes[at], &value, 4);
}
void PutFloat(std::vector<uint8_t>& bytes, float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    Put(bytes, u);
}

// A small game with a PATH chunk appended: one smooth open path "pth_lap" through
// (0, 0), (100, 0), (100, 100), its point count being `points` (3 unless damaged).
std::vector<uint8_t> GameWithPath(uint32_t points)
{
    gamedata::Game game;
    gamedata::Room room;
    room.name = "rm_start";
    game.rooms.push_back(room);
    std::vector<uint8_t> bytes = gamedata::WriteGameData(game);
    const uint32_t body = uint32_t(bytes.size()) + 8, record = body + 8, name = record + 20 + 36;
    bytes.insert(bytes.end(), {'P', 'A', 'T', 'H'});
    Put(bytes, 8 + 20 + 36 + 8);                  // body, record, points, "pth_lap\0"
    Put(bytes, 1), Put(bytes, record);
    Put(bytes, name), Put(bytes, 1), Put(bytes, 0), Put(bytes, 4), Put(bytes, points);
    for (float v : {0.0f, 0.0f, 100.0f, 100.0f, 0.0f, 100.0f, 100.0f, 100.0f, 100.0f}) PutFloat(bytes, v);
    bytes.insert(bytes.end(), {'p', 't', 'h', '_', 'l', 'a', 'p', 0});
    const uint32_t form = uint32_t(bytes.size()) - 8;
    std::memcpy(&bytes[4], &form, 4);
    return bytes;
}

TEST(PathGameFile, TheChunkWalkLoadsThePathsAndTheFinalisationFreesThem)
{
    {
        LoadedGame game(GameWithPath(3));
        ASSERT_TRUE(game.Loaded()) << game.Error();
        EXPECT_EQ(Path_Number(), 1);
        EXPECT_EQ(Path_Find("pth_lap"), 0);
        const CPath* path = Path_Data(0);
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path->GetKind(), 1);
        EXPECT_FALSE(path->GetClosed());
        EXPECT_EQ(path->GetComputedCount(), 17);   // the corner's curve at precision 4
        EXPECT_EQ(path->GetComputed()[8].x, 87.5f);
        EXPECT_EQ(path->GetComputed()[8].y, 12.5f);
    }
    EXPECT_EQ(Path_Number(), 0);

    LoadedGame damaged(GameWithPath(1000));
    EXPECT_FALSE(damaged.Loaded());
    EXPECT_NE(damaged.Error().find("\"PATH\""), std::string::npos) << damaged.Error();
}

}  // namespace
