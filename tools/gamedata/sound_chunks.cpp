// SOND, AGRP and AUDO: every sound is held in memory in the default audio group 0,
// whose data blocks (one per sound, in sound order) sit in the game file's AUDO chunk.
#include "gamedata/sound_file.h"
#include "gamedata/write_context.h"

namespace gamedata {

namespace {

constexpr const char* kDefaultGroupName = "audiogroup_default";

}  // namespace

void WriteSoundChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    std::vector<SoundInfo> infos;
    for (const Sound& sound : game.sounds) {
        infos.push_back(ProbeSound(sound.data, sound.decodeWhole, "sound \"" + sound.name + "\""));
    }
    WriteChunk(out, "SOND", [&] {
        out.U32(static_cast<uint32_t>(game.sounds.size()));
        std::vector<Label> records;
        for (size_t i = 0; i < game.sounds.size(); i++) {
            records.push_back(out.NewLabel());
            out.Ref(records.back());
        }
        for (size_t i = 0; i < game.sounds.size(); i++) {
            out.Place(records[i]);
            out.Ref(out.String(game.sounds[i].name));
            out.S32(infos[i].kind);
            out.U32(0);
            out.U32(0);                           // file name: only streamed sounds have one
            out.U32(0);
            out.F32(game.sounds[i].gain);
            out.U32(0);
            out.S32(0);                           // audio group
            out.S32(static_cast<int32_t>(i));     // data block in the group's AUDO
            out.F32(infos[i].duration);
        }
    });
}

// Group 0 keeps its data in the game file itself, so its data-file name is empty.
void WriteAudioGroupChunk(WriteContext& context)
{
    BinaryBuilder& out = context.out;
    WriteChunk(out, "AGRP", [&] {
        out.U32(1);
        const Label record = out.NewLabel();
        out.Ref(record);
        out.Place(record);
        out.Ref(out.String(kDefaultGroupName));
        out.Ref(out.String(""));
    });
}

void WriteAudioDataChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    WriteChunk(out, "AUDO", [&] {
        out.U32(static_cast<uint32_t>(game.sounds.size()));
        std::vector<Label> blocks;
        for (size_t i = 0; i < game.sounds.size(); i++) {
            blocks.push_back(out.NewLabel());
            out.Ref(blocks.back());
        }
        for (size_t i = 0; i < game.sounds.size(); i++) {
            out.Place(blocks[i]);
            out.U32(static_cast<uint32_t>(game.sounds[i].data.size()));
            out.Raw(game.sounds[i].data.data(), game.sounds[i].data.size());
            out.Align(4);
        }
    });
}

}  // namespace gamedata
