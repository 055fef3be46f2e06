// The game file's sound and group chunks as the layer hands them to the engine, and the
// reader of audio-group data files: placeholders keep table positions, only streamed
// sounds get a path, audio data blocks reach their sounds at a cost linear in the
// file, and a group file is refused or cut down to what lies inside it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio/audio_load.h"
#include "audio/audio_sounds.h"
#include "audio/engine/sounds.h"
#include "core/game_chunk.h"
#include "core/memory_manager.h"
#include "audio_layer_support.h"
#include "data/load_save.h"
#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "support/game_image.h"

namespace audiotest {
namespace {

// A sound record of the chunk layout at its place in the image.
uint32_t SoundRecord(ImageWriter& image, uint32_t name, int32_t kind, uint32_t file, int32_t group, int32_t index)
{
    const uint32_t at = image.U32(name);
    image.I32(kind);
    image.U32(0);
    image.U32(file);
    image.U32(0);
    float gain = 0.5f;
    uint32_t bits;
    std::memcpy(&bits, &gain, 4);
    image.U32(bits);
    image.U32(0);
    image.I32(group);
    image.I32(index);
    image.U32(0xBF800000u);                       // -1.0: duration unknown
    return at;
}

TEST_F(AudioLayerTest, SoundTablesKeepPositionsAndOnlyStreamsGetAPath)
{
    Start();
    // Before any sound exists the list stays empty and nothing is reported.
    std::vector<int32_t> none;
    Audio_SoundList(none);
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(errors.Take(), "");
    ImageWriter image;
    const uint32_t drum = SoundRecord(image, image.Text("snd_drum"), 0, image.Text("drum.ogg"), 0, 0);
    const uint32_t music = SoundRecord(image, image.Text("snd_music"), 100, image.Text("music.ogg"), 0, -1);
    const uint32_t past = 0xFFFFFF00u;            // a record outside the file
    const uint32_t chunk = image.U32(4);
    image.U32(drum);
    image.U32(0);
    image.U32(music);
    image.U32(past);
    const std::vector<uint8_t> bytes(image.Data(), image.Data() + image.Size());
    ASSERT_TRUE(Audio_WADLoadAssets(bytes.data() + chunk, 20, bytes.data(), uint32_t(bytes.size())));

    // Placeholders hold their positions but are not listed as sounds.
    std::vector<int32_t> ids;
    Audio_SoundList(ids);
    EXPECT_EQ(ids, (std::vector<int32_t>{0, 2}));
    EXPECT_STREQ(Audio_SoundGetName(0), "snd_drum");
    EXPECT_STREQ(Audio_SoundGetName(1), "unused");
    EXPECT_EQ(Audio_SoundGetGroupId(1), -1);
    EXPECT_STREQ(Audio_SoundGetName(2), "snd_music");
    EXPECT_STREQ(Audio_SoundGetName(3), "unused");
    const char* path = nullptr;
    EXPECT_EQ(QFAL_AudioGetFilepath(0, &path), QFAL_SUCCESS);
    EXPECT_TRUE(path == nullptr || path[0] == '\0');
    char expected[1024];
    LoadSave::_GetBundleFileName(expected, sizeof expected, "music.ogg");
    ASSERT_EQ(QFAL_AudioGetFilepath(2, &path), QFAL_SUCCESS);
    EXPECT_STREQ(path, expected);

    // A table longer than its chunk is not read at all.
    ASSERT_TRUE(Audio_WADLoadAssets(bytes.data() + chunk, 12, bytes.data(), uint32_t(bytes.size())));
    ids.clear();
    Audio_SoundList(ids);
    EXPECT_EQ(ids.size(), 2u);
    EXPECT_EQ(errors.Take().find("Error"), std::string::npos);
}

TEST_F(AudioLayerTest, WithAudioOffTheChunksAreSkippedQuietly)
{
    g_fNoAudio = true;
    const uint8_t table[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(Audio_WADLoadAssets(table, 8, table, 8));
    EXPECT_FALSE(Audio_WADLoadGroups(table, 8, table, 8));
    EXPECT_FALSE(Audio_WADLoadAudioDataForGroup(table, 8, table, 8, 0));
    g_fNoAudio = false;
    int32_t count = -1;
    QFAL_AudioGetCount(&count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(errors.Take(), "");
}

// Tables whose slots all name one record, or whose records all name one long text: the
// chunk is refused whole by its budget, before any sound or group is made.
TEST_F(AudioLayerTest, SharedRecordsAndNamesAreRefusedWithinTheChunkBudget)
{
    Start();
    struct Case {
        const char* name;
        bool groups;                              // AGRP, else SOND
        bool oneRecord;                           // every slot on one record, else one name
        uint32_t textBytes;
        const char* refusal;
    };
    const Case cases[] = {
        {"sounds on one record", false, true, 8, " uses the record of "},
        {"sounds on one long name", false, false, 14000, " is refused: its records would make its loader "},
        {"groups on one record", true, true, 8, " uses the record of "},
        {"groups on one long name", true, false, 14000, " is refused: its records would make its loader "},
    };
    for (const Case& c : cases)
        for (const uint32_t slots : {600u, 3300u}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(slots));
            ImageWriter image;
            const uint32_t text = image.Text(std::string(c.textBytes, 's').c_str());
            std::vector<uint32_t> records;
            for (uint32_t i = 0; i < (c.oneRecord ? 1 : slots); ++i)
                records.push_back(c.groups ? image.U32(text) : SoundRecord(image, text, 0, 0, 0, int32_t(i)));
            if (c.groups) image.U32(text);        // the last group's data file
            const uint32_t chunk = image.U32(slots);
            for (uint32_t i = 0; i < slots; ++i) image.U32(records[c.oneRecord ? 0 : i]);
            const std::vector<uint8_t> bytes(image.Data(), image.Data() + image.Size());
            const uint32_t length = uint32_t(bytes.size()) - chunk;

            int32_t sounds = -1, groups = -1;
            QFAL_AudioGetCount(&sounds);
            QFAL_GroupGetCount(&groups);
            GameData_ClearError();
            const uint64_t before = MemoryManager::m_Total;
            MemoryManager::m_Peak = before;
            if (c.groups) Audio_WADLoadGroups(bytes.data() + chunk, length, bytes.data(), uint32_t(bytes.size()));
            else Audio_WADLoadAssets(bytes.data() + chunk, length, bytes.data(), uint32_t(bytes.size()));
            const uint64_t grown = MemoryManager::m_Peak - before;

            const std::string error = GameData_LastError();
            EXPECT_EQ(error.find(c.groups ? "chunk \"AGRP\"" : "chunk \"SOND\""), 0u) << error;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
            int32_t soundsAfter = -1, groupsAfter = -1;
            QFAL_AudioGetCount(&soundsAfter);
            QFAL_GroupGetCount(&groupsAfter);
            EXPECT_EQ(soundsAfter, sounds);
            EXPECT_EQ(groupsAfter, groups);
            EXPECT_LE(grown, 2 * ChunkMemoryLimit(length)) << "chunk of " << length << " bytes";
            GameData_ClearError();
        }
    errors.Take();
}

TEST_F(AudioLayerTest, AudioDataBlocksReachTheirSoundsWithinTheChunkBudgetAtBothSizes)
{
    Start();
    for (const uint32_t n : {2000u, 20000u}) {
        SCOPED_TRACE(std::to_string(n) + " sounds");
        // Each chunk holds its table and then its records, as a game file's chunks do.
        ImageWriter image;
        const uint32_t name = image.Text("snd");
        const uint32_t sond = image.U32(n);
        for (uint32_t i = 0; i < n; ++i) image.U32(0);
        for (uint32_t i = 0; i < n; ++i) image.Patch(sond + 4 + 4 * i, SoundRecord(image, name, 0, 0, 0, int32_t(i)));
        const uint32_t audo = image.U32(n);
        for (uint32_t i = 0; i < n; ++i) image.U32(0);
        std::vector<uint32_t> blocks;
        for (uint32_t i = 0; i < n; ++i) {
            blocks.push_back(image.U32(4));       // a block: its length, then its bytes
            image.U32(i);
            image.Patch(audo + 4 + 4 * i, blocks.back());
        }
        const std::vector<uint8_t> bytes(image.Data(), image.Data() + image.Size());
        const uint32_t length = uint32_t(bytes.size()) - audo;

        int32_t first = -1;
        QFAL_AudioGetCount(&first);
        GameData_ClearError();
        ASSERT_TRUE(Audio_WADLoadAssets(bytes.data() + sond, audo - sond, bytes.data(), uint32_t(bytes.size())));
        ASSERT_STREQ(GameData_LastError(), "");
        const uint64_t examined = g_AssetRecordsExamined;
        ASSERT_TRUE(Audio_WADLoadAudioDataForGroup(bytes.data() + audo, length, bytes.data(), uint32_t(bytes.size()), 0));
        EXPECT_STREQ(GameData_LastError(), "");
        // The records the attaching examined, charged as sound records, stay within what
        // the chunk may visit: a search of the sound table per block would not.
        EXPECT_LE((g_AssetRecordsExamined - examined) * 40, ChunkReadLimit(length));
        for (uint32_t i = 0; i < n; i += 97) {
            cAudio_Sound* sound = Audio_GetSound(first + int32_t(i));
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->dataBlock, bytes.data() + blocks[i]) << i;
        }
        Audio_Quit();                             // the next size starts from no sounds
        Start();
    }
    errors.Take();
}

// A group data file: 8-byte head, tag, length, then the table from its words.
std::vector<uint8_t> GroupFile(const char* tag, uint32_t length, std::vector<uint32_t> words)
{
    std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0, 0};
    file.insert(file.end(), tag, tag + 4);
    words.insert(words.begin(), length);
    for (uint32_t word : words)
        file.insert(file.end(), {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)});
    return file;
}

TEST(AudioGroupFile, ReadOrRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        bool read;
        std::vector<bool> blocks;                 // which entries point at a block
        const char* error;
    };
    const Case cases[] = {
        {"empty table", GroupFile("AUDO", 4, {0}), true, {}, ""},
        {"FORM instead of AUDO", GroupFile("FORM", 4, {0}), false, {},
         "Format error loading g.dat, id=4d524f46, size=00000004\n"},
        {"length 0", GroupFile("AUDO", 0, {0}), false, {}, "Format error loading g.dat, id=4f445541, size=00000000\n"},
        {"too short for a tag", {'F', 'O', 'R', 'M'}, false, {}, "Format error loading g.dat, id=00000000, size=00000000\n"},
        {"count past the end", GroupFile("AUDO", 8, {3, 24}), false, {}, "the audio data table runs past its end"},
        {"blocks inside, none and outside",
         GroupFile("AUDO", 24, {4, 36, 0, 0xFFFFFFF0u, 44, 2, 0x4242, 100, 0}),
         true,
         {true, false, false, false},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<const uint8_t*> blocks;
        std::string error;
        EXPECT_EQ(ReadAudioGroupFile(c.file.data(), c.file.size(), "g.dat", blocks, error), c.read);
        EXPECT_EQ(error, c.error);
        if (!c.read) continue;
        ASSERT_EQ(blocks.size(), c.blocks.size());
        for (size_t i = 0; i < blocks.size(); ++i) EXPECT_EQ(blocks[i] != nullptr, bool(c.blocks[i])) << i;
    }
}

TEST(AudioGroupFile, SizesPast4GiBAreNotCutDown)
{
    // Only the first 64 bytes exist; the size claimed is 4 GiB + 16, which cut to 32 bits
    // would refuse the block at 24.
    std::vector<uint8_t> bytes(64, 0);
    const uint32_t words[] = {1, 24};             // the table: one block, at 24
    std::memcpy(bytes.data(), words, sizeof words);
    const uint32_t length = 4;
    std::memcpy(bytes.data() + 24, &length, 4);
    const size_t claimed = (size_t(1) << 32) + 16;
    std::vector<const uint8_t*> blocks;
    std::string error;
    ASSERT_TRUE(ReadAudioDataTable(bytes.data(), 8, bytes.data(), claimed, blocks, error)) << error;
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0], bytes.data() + 24);
}

TEST(AudioGroupFile, TheWritersFileReadsBackBlockForBlock)
{
    gamedata::Game game;
    game.audioGroups = {"music", "voices"};
    const std::vector<uint8_t> first = {1, 2, 3}, second = {9, 8, 7, 6, 5};
    for (const auto& [name, group, data] :
         {std::tuple{"a", 2, first}, std::tuple{"b", 1, first}, std::tuple{"c", 2, second}}) {
        gamedata::Sound sound;
        sound.name = name;
        sound.group = group;
        sound.data = data;
        game.sounds.push_back(sound);
    }
    const std::vector<uint8_t> file = gamedata::WriteAudioGroupFile(game, 2);
    std::vector<const uint8_t*> blocks;
    std::string error;
    ASSERT_TRUE(ReadAudioGroupFile(file.data(), file.size(), "audiogroup2.dat", blocks, error)) << error;
    ASSERT_EQ(blocks.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const std::vector<uint8_t>& data = i == 0 ? first : second;
        uint32_t length;
        std::memcpy(&length, blocks[i], 4);
        ASSERT_EQ(length, data.size());
        EXPECT_EQ(std::vector<uint8_t>(blocks[i] + 4, blocks[i] + 4 + length), data);
    }
    EXPECT_EQ(gamedata::AudioGroupFileName(2), "audiogroup2.dat");
}

}  // namespace
}  // namespace audiotest
