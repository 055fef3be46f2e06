// BGND: tilesets (record version 2, so the tile fields are read), each image one page
// entry laid out with output borders, and the frame table of its tile animation.
#include "gamedata/error.h"
#include "gamedata/write_context.h"

namespace gamedata {

namespace {

constexpr int kTilesetRecordVersion = 2;

}  // namespace

// Relies on PrepareContext having filled tilesetTiles, tilesetColumns and backgroundEntries, which
// run parallel to game.backgrounds.
void WriteTilesetChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    WriteChunk(out, "BGND", [&] {
        out.U32(static_cast<uint32_t>(game.backgrounds.size()));
        std::vector<Label> records;
        for (size_t i = 0; i < game.backgrounds.size(); i++) {
            records.push_back(out.NewLabel());
            out.Ref(records.back());
        }
        for (size_t i = 0; i < game.backgrounds.size(); i++) {
            const Background& background = game.backgrounds[i];
            // The number of tiles laid out, which PrepareContext derives from the image when the
            // background gives 0; the field in Background may therefore differ.
            const int tiles = context.tilesetTiles[i];
            // One entry per tile and frame: 48 tiles of 4 frames need 192. A table of another size
            // would not match the counts written in the record, so it is refused; an empty one
            // asks for the default below.
            const size_t tableSize = static_cast<size_t>(tiles) * background.framesPerTile;
            if (!background.frameTable.empty() && background.frameTable.size() != tableSize) {
                throw Error("background \"" + background.name + "\": the frame table holds " +
                            std::to_string(background.frameTable.size()) + " entries, not tiles x frames = " +
                            std::to_string(tableSize));
            }
            out.Place(records[i]);
            out.Ref(out.String(background.name));
            out.U32(background.transparent ? 1 : 0);
            out.U32(background.smooth ? 1 : 0);
            out.U32(background.preload ? 1 : 0);
            out.Ref(context.entries[static_cast<size_t>(context.backgroundEntries[i])].label);
            out.S32(kTilesetRecordVersion);
            out.S32(background.tileWidth);
            out.S32(background.tileHeight);
            out.S32(background.separationX);
            out.S32(background.separationY);
            // One border value serves both directions, so it is written twice.
            out.S32(background.outputBorder);
            out.S32(background.outputBorder);
            // LayOutTileset keeps the column count of the source image, so this describes the
            // laid-out image too.
            out.S32(context.tilesetColumns[i]);
            out.S32(background.framesPerTile);
            out.S32(tiles);
            out.S32(-1);                          // no collision-mask sprite
            out.S64(background.frameLength);
            for (size_t k = 0; k < tableSize; k++) {
                // The default shows each tile unchanged in all its frames: with 3 frames the table
                // runs 0, 0, 0, 1, 1, 1. CheckBackground has refused framesPerTile below 1, so the
                // divisor is not zero.
                out.U32(background.frameTable.empty() ? static_cast<uint32_t>(k / background.framesPerTile)
                                                      : background.frameTable[k]);
            }
        }
    });
}

}  // namespace gamedata
