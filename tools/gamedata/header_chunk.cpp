// GEN8: the header. Written in the newest form, whose tail carries the display name,
// the function-classification word, the store id, the debugger port, the room order,
// a reserved block and the frame rate.
#include "gamedata/error.h"
#include "gamedata/write_context.h"

namespace gamedata {

namespace {

constexpr int kHighestTileId = 10000000;          // no legacy tiles are written; ids would start above this
constexpr int kHeaderReservedBytes = 40;          // skipped by the reader after the room order

}  // namespace

void WriteHeaderChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    std::vector<int> order;
    if (game.roomOrder.empty()) {
        for (size_t i = 0; i < game.rooms.size(); i++) {
            order.push_back(static_cast<int>(i));
        }
    } else {
        for (size_t i = 0; i < game.roomOrder.size(); i++) {
            order.push_back(context.Find(context.rooms, game.roomOrder[i], "room",
                                         context.Path("room_order[" + std::to_string(i) + "]")));
        }
    }
    if (game.windowWidth < 1 || game.windowHeight < 1) {
        throw Error("header: the window size must be at least 1x1");
    }
    if (!(game.frameRate > 0.0f)) {
        throw Error("header: the frame rate must be above 0");
    }

    WriteChunk(out, "GEN8", [&] {
        out.U8(game.debug ? 1 : 0);
        out.U8(kFormatVersion);
        out.U16(0);
        out.U32(0);
        out.Ref(out.String(game.configuration));
        out.S32(context.highestInstanceId);
        out.S32(kHighestTileId);
        out.S32(game.gameId);
        out.Raw(game.guid.data(), game.guid.size());
        out.Ref(out.String(game.name));
        out.Zeros(16);
        out.S32(game.windowWidth);
        out.S32(game.windowHeight);
        out.U32(game.windowFlags);
        context.headerCrc = out.NewLabel();
        out.Place(context.headerCrc);
        out.U32(0);                               // the file's CRC, filled in last
        out.Zeros(16);                            // MD5: no digest is made
        out.S64(game.buildTime);
        out.Ref(out.String(game.displayName.empty() ? game.name : game.displayName));
        out.U64(0);
        out.U64(game.functionClassification);
        out.U32(0);                               // store application id
        out.U32(game.debuggerPort);
        out.U32(static_cast<uint32_t>(order.size()));
        for (int room : order) {
            out.U32(static_cast<uint32_t>(room));
        }
        out.Zeros(kHeaderReservedBytes);
        out.F32(game.frameRate);
    });
}

}  // namespace gamedata
