// SCPT, GLOB and TWEN: the script table and the two lists of code ids run when the
// game is prepared and when it ends. A script's name is its compiled function's name,
// which is how the loader links the compiled table to the scripts.
#include "gamedata/game_data_writer.h"
#include "gamedata/write_context.h"

namespace gamedata {

namespace {

void WriteCodeIdList(WriteContext& context, const char (&tag)[5], const std::vector<std::string>& names)
{
    BinaryBuilder& out = context.out;
    WriteChunk(out, tag, [&] {
        out.U32(static_cast<uint32_t>(names.size()));
        for (const std::string& name : names) {
            out.S32(context.CodeId(name));
        }
    });
}

}  // namespace

void WriteScriptChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    WriteChunk(out, "SCPT", [&] {
        out.U32(static_cast<uint32_t>(game.scripts.size()));
        std::vector<Label> records;
        for (size_t i = 0; i < game.scripts.size(); i++) {
            records.push_back(out.NewLabel());
            out.Ref(records.back());
        }
        for (size_t i = 0; i < game.scripts.size(); i++) {
            const Script& script = game.scripts[i];
            const std::string code = ScriptCode(script);
            out.Place(records[i]);
            out.Ref(out.String(code));
            // The top bit marks a constructor, which `new` and struct literals may call.
            out.U32(static_cast<uint32_t>(context.CodeId(code)) | (script.constructor ? 0x80000000u : 0u));
        }
    });
}

void WriteGlobalScriptChunk(WriteContext& context) { WriteCodeIdList(context, "GLOB", context.game.globalScripts); }

void WriteGameEndScriptChunk(WriteContext& context) { WriteCodeIdList(context, "TWEN", context.game.gameEndScripts); }

}  // namespace gamedata
