// Building from a manifest: a whole game (two rooms, three objects, two sprites, a font,
// two sounds) builds and its dump lists all of it; Ogg data is carried byte for byte;
// bad manifests are errors naming the entry at fault and leave no file behind.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "file_bytes.h"
#include "gamedata/error.h"
#include "gamedata/game_data_dump.h"
#include "gamedata/game_data_writer.h"
#include "gamedata/manifest.h"
#include "support/suite_paths.h"

using namespace gamedata;
namespace fs = std::filesystem;

namespace {

// Opened in binary, so the bytes come back unchanged and can be compared exactly. A file that
// cannot be opened gives an empty string, not an error.
std::string ReadText(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first iterator are needed: without them the line could be
    // parsed as the declaration of a function.
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder holding the whole-game manifest and the images and sounds it names,
// made here: tiny PNGs through libpng, the WAV and the Ogg pages by hand.
class ManifestBuild : public ::testing::Test {
protected:
    // Runs before each test, so a test may overwrite files in the folder without affecting the
    // next one. A failed ASSERT here makes GoogleTest skip the test body but still run TearDown.
    void SetUp() override
    {
        // mkdtemp writes the folder's final name over the six X characters, so this has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/gamedata_test_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        // The manifest lies in the same folder as the images and sounds it names. The expected
        // messages below begin with "game.json", so renaming the copy would break them.
        fs::copy_file(fs::path(TW_TEST_DATA) / "gamedata" / "whole_game.json", m_dir / "game.json");
        ASSERT_TRUE(testbytes::WritePngFile(m_dir / "car_0.png", testbytes::Pattern(8, 6, 1)));
        ASSERT_TRUE(testbytes::WritePngFile(m_dir / "car_1.png", testbytes::Pattern(8, 6, 2)));
        // Three frames side by side: 15 / 3 = 5, which is why the dump must show spr_tree as 5x9
        // with 3 frames.
        ASSERT_TRUE(testbytes::WritePngFile(m_dir / "tree_strip.png", testbytes::Pattern(15, 9, 3)));
        ASSERT_TRUE(testbytes::WritePngFile(m_dir / "road_tiles.png", testbytes::Pattern(8, 4, 4)));
        // One row of ten digits, each 50 / 10 = 5 pixels wide. The wrong-size case below drops one
        // character, and 50 does not divide into 9 cells.
        ASSERT_TRUE(testbytes::WritePngFile(m_dir / "digits.png", testbytes::Pattern(50, 7, 5)));
        // PCM, one channel, 8000 samples a second at 8 bits, 400 data bytes: 0.05 s of sound.
        WriteBytes(m_dir / "beep.wav", testbytes::Wav(1, 1, 8000, 8, 400));
        // The last granule 22050 at 44100 Hz gives the "duration 0.5 s" that the dump test looks
        // for.
        WriteBytes(m_dir / "engine.ogg", testbytes::Ogg(44100, 22050));
        std::ofstream(m_dir / "crt.vsh") << "void main() { gl_Position = vec4(0.0); }\n";
        std::ofstream(m_dir / "crt.fsh") << "void main() { gl_FragColor = vec4(1.0); }\n";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Manifest() const { return ReadText(m_dir / "game.json"); }
    // The manifest with its first occurrence of `from` replaced.
    std::string Edited(const std::string& from, const std::string& to) const
    {
        // Read from disk on each call, so an edit starts from whatever game.json holds at that
        // moment and edits do not add up.
        std::string text = Manifest();
        const size_t at = text.find(from);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. A pattern that is not found fails the test and hands back the text
        // unedited.
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    }

    fs::path m_dir;
};

}  // namespace

TEST_F(ManifestBuild, WholeGameBuildsAndItsDumpListsEverything)
{
    const fs::path out = m_dir / "game.ios";
    // Paths inside the manifest are short names, so this also shows that they are looked up beside
    // the manifest and not in the working directory.
    WriteGameFile(LoadManifest((m_dir / "game.json").string()), out.string());
    // The temporary name next to the output must be gone once the build has succeeded.
    EXPECT_FALSE(fs::exists(m_dir / "game.ios.tmp"));
    const std::string dump = DumpGameData(ReadWholeFile(out.string()));
    // Each string is searched for on its own: the order of the dump is not checked, and a short
    // one such as "2 frames" may match on any line. Names have become indices by now, so the car's
    // collision with obj_tree shows as "Collision 2", the tree's place among the objects.
    for (const char* line : {
             "project \"whole\"", "display name \"Whole Game\"", "room order: 0 1", "language 1 \"de\"",
             "\"title\" = \"RENNEN\"", "sprite 0 \"spr_car\": 8x6, origin 4,3", "sprite 1 \"spr_tree\": 5x9",
             "2 frames", "3 frames", "background 0 \"bg_road\"", "font 0 \"fnt_digits\"", "characters 48..57",
             "10 glyphs", "sound 0 \"snd_beep\": kind 101", "sound 1 \"snd_engine\": kind 102",
             "duration 0.5 s", "object 0 \"obj_boot\"", "object 1 \"obj_car\": sprite 0",
             "object 2 \"obj_tree\": sprite 1", "event Create 0: code 2", "event Collision 2: code 5",
             "room 0 \"rm_boot\"", "room 1 \"rm_race\": caption \"Race\", 640x224", "view 0: 0,0 320x224",
             "follow 1", "layer 2 \"Cars\": instances, depth -100", "instances: 100002 100003",
             "layer 3 \"Road\": tilemap", "tileset 0, 4x2 cells", "sprite element \"tree_1\": sprite 1 at 40,10",
             "text element \"lap\": font 0 at 8,4, frame 30x7, wrap 1: \"0123\"",
             "layer 5 \"Sky\": background", "colour 0xffc08040", "instance 100001: object 0",
             "instance 100003: object 2 at 200,150", "script 0 \"tws_Script_road_render\": code 0",
             "shader 0 \"sh_crt\"", "time line 0 \"tl_start\"", "image \"fallbacktexture\"",
             "group 1 \"hud\": load type 0", "code 3 \"tws_Object_obj_car_Step_0\"", "feature \"compiled\"",
             "chunk STRG"}) {
        // The whole dump is printed with a failure, so the line that changed can be seen next to
        // the one expected.
        EXPECT_NE(dump.find(line), std::string::npos) << "missing: " << line << "\n" << dump;
    }
}

TEST_F(ManifestBuild, OggDataIsCarriedByteForByte)
{
    const std::vector<uint8_t> file = WriteGameData(LoadManifest((m_dir / "game.json").string()));
    const std::vector<uint8_t> ogg = testbytes::Ogg(44100, 22050);
    // The chunk starts with a 4-byte count followed by one 4-byte offset per sound. Offset 8 is
    // therefore the entry of the second sound, snd_engine, which is the Ogg file.
    const uint32_t block = testbytes::Le32(file, testbytes::FindChunk(file, "AUDO").data + 8);
    // A sound block is its length in 4 bytes and then the data. The length is checked first, so
    // that a wrong one is not reported as a difference in the bytes.
    ASSERT_EQ(testbytes::Le32(file, block), ogg.size());
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + block + 4, file.begin() + block + 4 + static_cast<long>(ogg.size())), ogg);
}

TEST_F(ManifestBuild, BadManifestsNameTheEntryAndLeaveNoFile)
{
    // Built in full before the loop starts, while game.json is still the good copy; calling Edited
    // inside the loop would edit the previous case's broken manifest. Each case must give an error
    // holding all its message parts. The cases that expect a line number (27, 28 and 39) depend on
    // the layout of whole_game.json, so adding or removing lines above those places means changing
    // the numbers here.
    const struct {
        const char* name;
        std::string manifest;
        std::vector<const char*> message;
    } cases[] = {
        {"missing image", Edited("\"car_1.png\"", "\"car_9.png\""),
         {"sprites[0] \"spr_car\".frames[1]", "car_9.png"}},
        {"missing sound", Edited("\"engine.ogg\"", "\"engine2.ogg\""), {"sounds[1] \"snd_engine\".file", "engine2.ogg"}},
        {"unknown object in an event", Edited("\"collision\", \"object\": \"obj_tree\"", "\"collision\", \"object\": \"obj_bush\""),
         {"game.json.objects[1] \"obj_car\".events[", "].object: unknown object \"obj_bush\""}},
        {"room instance of an undefined object", Edited("{\"object\": \"obj_boot\"}", "{\"object\": \"obj_ghost\"}"),
         {"game.json.rooms[0] \"rm_boot\".instances[0].object: unknown object \"obj_ghost\""}},
        {"instance on a missing layer", Edited("\"layer\": \"Cars\"", "\"layer\": \"Bikes\""),
         {"game.json.rooms[1] \"rm_race\".instances[1]: no instance layer named \"Bikes\""}},
        {"font strip of the wrong size", Edited("\"0123456789\"", "\"012345678\""),
         {"font \"fnt_digits\"", "50x7", "9 cells"}},
        {"unknown sprite of an object", Edited("\"sprite\": \"spr_tree\", \"solid\"", "\"sprite\": \"spr_bush\", \"solid\""),
         {"game.json.objects[2] \"obj_tree\".sprite: unknown sprite \"spr_bush\""}},
        {"text element in an unknown font", Edited("\"font\": \"fnt_digits\", \"text\"", "\"font\": \"fnt_dots\", \"text\""),
         {"game.json.rooms[1] \"rm_race\".layers[2] \"Trees\".texts[0] \"lap\".font: unknown font \"fnt_dots\""}},
        {"alignment word the drawer has no number for", Edited("\"halign\": \"centre\"", "\"halign\": \"center\""),
         {"rooms[1] \"rm_race\".layers[2] \"Trees\".texts[0].halign", "expected one of \"left\", \"centre\""}},
        {"text element without its text", Edited("\"text\": \"0123\", ", ""), {"texts[0]", "missing key \"text\""}},
        {"misspelt key", Edited("\"solid\": true", "\"solidd\": true"), {"objects[2] \"obj_tree\"", "unknown key \"solidd\""}},
        {"wrong type", Edited("\"width\": 640", "\"width\": \"wide\""), {"rooms[1] \"rm_race\".width", "whole number"}},
        {"unknown room in the order", Edited("\"scripts\"", "\"room_order\": [\"rm_nowhere\"], \"scripts\""),
         {"game.json.room_order[0]: unknown room \"rm_nowhere\""}},
        {"duplicate name", Edited("\"name\": \"obj_tree\"", "\"name\": \"obj_car\""), {"object \"obj_car\" is defined twice"}},
        {"broken JSON", Edited("\"scripts\": [", "\"scripts\": [,"), {"game.json: line 39"}},
        {"trailing comma", Edited("{\"object\": \"obj_boot\"}]", "{\"object\": \"obj_boot\"},]"), {"game.json: line 27"}},
        {"number given as text", Edited("\"width\": 640", "\"width\": \"640\""),
         {"rooms[1] \"rm_race\".width", "\"640\" is a number given as text"}},
        {"duplicate key", Edited("\"width\": 640", "\"width\": 640, \"width\": 320"),
         {"game.json: line 28: the key \"width\" is given twice"}},
    };
    const fs::path out = m_dir / "game.ios";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Put back for each case, so that a case which wrongly builds cannot disturb the check of
        // the next one.
        std::ofstream(out) << "earlier build";
        std::ofstream(m_dir / "game.json", std::ios::trunc) << c.manifest;
        // Only gamedata::Error is caught. Another kind of exception leaves the loop and is
        // reported by GoogleTest as a failure of the whole test, with the remaining cases not run.
        try {
            WriteGameFile(LoadManifest((m_dir / "game.json").string()), out.string());
            // Not fatal, so the other cases still run after one that was wrongly accepted.
            ADD_FAILURE() << "built";
        } catch (const Error& error) {
            for (const char* part : c.message) {
                EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
            }
        }
        // A failed build must leave the previous output as it was. A writer that opened the target
        // before the manifest had been checked would have emptied it.
        EXPECT_EQ(ReadText(out), "earlier build");
        EXPECT_FALSE(fs::exists(m_dir / "game.ios.tmp"));
    }
}
