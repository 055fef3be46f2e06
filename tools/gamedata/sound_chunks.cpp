// SOND, AGRP and AUDO: sounds are held in memory in their audio group, whose data
// blocks (one per sound, in sound order) sit in the game file's AUDO chunk for the
// default group 0 and in a data file of their own for every other group. A streamed
// sound has no block: it names its bundle file instead.
#include <stdexcept>

#include "gamedata/error.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/sound_file.h"
#include "gamedata/write_context.h"

namespace gamedata {

namespace {

constexpr const char* kDefaultGroupName = "audiogroup_default";
constexpr int kSoundKindStreamed = 100;

bool HasBlock(const Sound& sound) { return sound.streamFile.empty(); }

// A count and that many offsets, each to a label placed later; the labels.
std::vector<Label> OffsetTable(BinaryBuilder& out, size_t count)
{
    out.U32(static_cast<uint32_t>(count));
    std::vector<Label> labels;
    for (size_t i = 0; i < count; i++) {
        labels.push_back(out.NewLabel());
        out.Ref(labels.back());
    }
    return labels;
}

// Each sound's block index within its group.
std::vector<int32_t> IndicesInGroups(const Game& game)
{
    std::vector<int32_t> next(game.audioGroups.size() + 1, 0);
    std::vector<int32_t> indices;
    for (const Sound& sound : game.sounds) {
        if (sound.group < 0 || size_t(sound.group) >= next.size())
            throw Error("sound \"" + sound.name + "\" names audio group " + std::to_string(sound.group) +
                        ", which does not exist");
        indices.push_back(HasBlock(sound) ? next[size_t(sound.group)]++ : -1);
    }
    return indices;
}

// The blocks of one group's sounds, each at a label of its own, after the table.
void WriteBlocks(BinaryBuilder& out, const Game& game, int group)
{
    std::vector<const Sound*> members;
    for (const Sound& sound : game.sounds)
        if (sound.group == group && HasBlock(sound)) members.push_back(&sound);
    const std::vector<Label> blocks = OffsetTable(out, members.size());
    for (size_t i = 0; i < members.size(); i++) {
        out.Place(blocks[i]);
        out.U32(static_cast<uint32_t>(members[i]->data.size()));
        out.Raw(members[i]->data.data(), members[i]->data.size());
        out.Align(4);
    }
}

}  // namespace

void WriteSoundChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    std::vector<SoundInfo> infos;
    for (const Sound& sound : game.sounds) {
        infos.push_back(HasBlock(sound) ? ProbeSound(sound.data, sound.decodeWhole, "sound \"" + sound.name + "\"")
                                        : SoundInfo{kSoundKindStreamed, -1.0f});
    }
    const std::vector<int32_t> indices = IndicesInGroups(game);
    WriteChunk(out, "SOND", [&] {
        const std::vector<Label> records = OffsetTable(out, game.sounds.size());
        for (size_t i = 0; i < game.sounds.size(); i++) {
            const Sound& sound = game.sounds[i];
            out.Place(records[i]);
            out.Ref(out.String(sound.name));
            out.S32(infos[i].kind);
            out.U32(0);
            if (HasBlock(sound)) out.U32(0);      // file name: only streamed sounds have one
            else out.Ref(out.String(sound.streamFile));
            out.U32(0);
            out.F32(sound.gain);
            out.U32(0);
            out.S32(sound.group);
            out.S32(indices[i]);                  // data block in the group's AUDO
            out.F32(infos[i].duration);
        }
    });
}

// Group 0 keeps its data in the game file itself, so its data-file name is empty.
void WriteAudioGroupChunk(WriteContext& context)
{
    const Game& game = context.game;
    BinaryBuilder& out = context.out;
    WriteChunk(out, "AGRP", [&] {
        const size_t count = game.audioGroups.size() + 1;
        const std::vector<Label> records = OffsetTable(out, count);
        for (size_t i = 0; i < count; i++) {
            out.Place(records[i]);
            out.Ref(out.String(i == 0 ? kDefaultGroupName : game.audioGroups[i - 1]));
            out.Ref(out.String(i == 0 ? "" : AudioGroupFileName(int(i))));
        }
    });
}

void WriteAudioDataChunk(WriteContext& context)
{
    WriteChunk(context.out, "AUDO", [&] { WriteBlocks(context.out, context.game, 0); });
}

std::string AudioGroupFileName(int group) { return "audiogroup" + std::to_string(group) + ".dat"; }

std::vector<uint8_t> WriteAudioGroupFile(const Game& game, int group)
{
    if (group < 1 || size_t(group) > game.audioGroups.size())
        throw Error("audio group " + std::to_string(group) + " has no data file");
    IndicesInGroups(game);
    BinaryBuilder out;
    out.Raw("FORM", 4);
    const size_t formLength = out.Position();
    out.U32(0);
    out.Raw("AUDO", 4);
    const size_t chunkLength = out.Position();
    out.U32(0);
    WriteBlocks(out, game, group);
    out.Finish();
    out.PatchU32(chunkLength, static_cast<uint32_t>(out.Position() - chunkLength - 4));
    out.PatchU32(formLength, static_cast<uint32_t>(out.Position() - 8));
    return out.Bytes();
}

}  // namespace gamedata
