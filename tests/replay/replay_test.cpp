// Whole runs of the real game replayed headless from committed recordings: each run's
// frames are rebuilt from its change lines (<name>.keys.gz, gzip: zcat shows them),
// played with "-playback", and
// must leave the recorded pelmont.ini (<name>.ini) and the recorded last picture of the
// application surface (SHA-1 in <name>.frame, the picture itself in <name>_last_frame.png).
//
// TW_REPLAY_RECORD=1 records them anew instead (tests/replay/record.sh): the pilots
// drive the game while "-record" writes its frames, the files above are rewritten, and
// each new recording is played back once to show that it replays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <zlib.h>

#include "replay_keys.h"
#include "replay_session.h"
#include "support/save_area.h"
#include "support/temp_folder.h"
#include "support/suite_paths.h"

namespace {

const std::string kDir = std::string(REPLAY_DIR) + "/";

struct Replay {
    const char* name;
    Pilot pilot;
};
const Replay kReplays[] = {
    {"cup", Pilot::kCup},
    {"chase", Pilot::kChase},
};

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();   // the INI file's line ends
        lines.push_back(line);
    }
    return lines;
}

// The lines only one side has, marked - (recorded) and + (played).
std::string LineDifference(const std::string& recorded, const std::string& played)
{
    const std::vector<std::string> a = Lines(recorded), b = Lines(played);
    std::string out;
    for (const std::string& line : a)
        if (std::find(b.begin(), b.end(), line) == b.end()) out += "  - " + line + "\n";
    for (const std::string& line : b)
        if (std::find(a.begin(), a.end(), line) == a.end()) out += "  + " + line + "\n";
    return out;
}

std::string FrameFile(const SessionResult& r) { return "sha1 " + r.frameHash + "\nsteps " + std::to_string(r.steps) + "\n"; }

// Where the played run left what the recording says, or what drifted.
std::string Drift(const std::string& name, const SessionResult& played)
{
    std::string why;
    const std::string frame = ReadAll(kDir + name + ".frame");
    if (FrameFile(played) != frame) {
        // Kept past the test's own folder, for a look beside the recorded one.
        const std::string kept = std::filesystem::temp_directory_path() / ("replay_" + name + "_played_last_frame.png");
        std::error_code ignored;
        std::filesystem::copy_file(played.framePng, kept, std::filesystem::copy_options::overwrite_existing, ignored);
        why += "the last picture differs: recorded\n" + frame + "played\n" + FrameFile(played) + "(played picture: " +
               kept + ", recorded: " + kDir + name + "_last_frame.png)\n";
    }
    const std::string ini = ReadAll(kDir + name + ".ini");
    if (played.ini != ini) why += "pelmont.ini differs (- recorded, + played):\n" + LineDifference(ini, played.ini);
    if (why.empty()) return why;
    return "the game drifted from its recording " + name + ".keys.gz:\n" + why +
           "If the change was intended, record again with tests/replay/record.sh.";
}

// The change lines are kept gzipped (zlib writes no time into the header, so the same
// lines give the same file).
std::string ReadKeys(const std::string& path)
{
    std::string text;
    if (gzFile in = gzopen(path.c_str(), "rb")) {
        char chunk[65536];
        for (int n; (n = gzread(in, chunk, sizeof chunk)) > 0;) text.append(chunk, size_t(n));
        gzclose(in);
    }
    return text;
}

void WriteKeys(const std::string& path, const std::string& text)
{
    gzFile out = gzopen(path.c_str(), "wb9");
    ASSERT_NE(out, nullptr) << path;
    EXPECT_EQ(gzwrite(out, text.data(), unsigned(text.size())), int(text.size()));
    gzclose(out);
}

bool Recording() { return std::getenv("TW_REPLAY_RECORD") != nullptr; }

TEST(Replay, RecordedRunsOfTheGamePlayBackToTheSameEnd)
{
    const std::string root = ProcessTempFolder("replay_tests_");
    const char* only = std::getenv("TW_REPLAY_ONLY");   // one replay by name, while working on it
    for (const Replay& replay : kReplays) {
        if (only != nullptr && replay.name != std::string(only)) continue;
        SCOPED_TRACE(replay.name);
        std::string raw;
        if (Recording()) {
            const SessionResult recorded = RecordSession(replay.pilot, root + "/record_" + replay.name);
            ASSERT_EQ(recorded.error, "") << "rooms " << recorded.rooms;
            std::printf("%s: %d steps through rooms %s\n", replay.name, recorded.steps, recorded.rooms.c_str());
            WriteKeys(kDir + replay.name + ".keys.gz",
                      "# " + std::string(replay.name) + ": rooms " + recorded.rooms + "\n" +
                          DescribeFrames(recorded.raw, recorded.steps));
            WriteAll(kDir + replay.name + ".ini", recorded.ini);
            WriteAll(kDir + replay.name + ".frame", FrameFile(recorded));
            std::filesystem::copy_file(recorded.framePng, kDir + replay.name + "_last_frame.png",
                                       std::filesystem::copy_options::overwrite_existing);
        }
        std::string error;
        raw = ExpandFrames(ReadKeys(kDir + replay.name + ".keys.gz"), &error);
        ASSERT_EQ(error, "") << replay.name << ".keys.gz";
        const SessionResult played = PlaySession(raw, root + "/play_" + replay.name);
        ASSERT_EQ(played.error, "");
        EXPECT_EQ(Drift(replay.name, played), "");
    }
}

// The change lines give back the recorder's frames byte for byte: the three frames that
// Python's struct wrote for the input recording tests.
TEST(ReplayKeys, ChangeLinesRebuildTheFramesExactly)
{
    const std::string raw = ReadAll(std::string(TW_TEST_DATA) + "/platform/input_recording/three_frames.raw");
    ASSERT_EQ(raw.size(), 3u * 5138u);
    const std::string text = DescribeFrames(raw, 3);
    // What the generator put in: 'a' typed in the first frame, 'b' in the second, the
    // pointer at (11, 12) then (21, 22), the left button down then up.
    for (const char* line : {"0 last_char 0 97", "0 text 0 97", "0 key_down 65 1", "0 key_pressed 65 1",
                             "1 text 1 98", "1 key_pressed 65 0", "0 mouse_x 0 11", "1 mouse_y 0 22",
                             "2 button_released 0 1", "2 button_down 5 1", "steps 3"})
        EXPECT_NE(text.find(std::string(line) + "\n"), std::string::npos) << line;
    std::string error;
    EXPECT_EQ(ExpandFrames(text, &error), raw);
    EXPECT_EQ(error, "");
}

TEST(ReplayKeys, DamagedLinesAreNamed)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 key_down 65 1\n", "no closing \"steps\" line"},
        {"0 key_up 65 1\nsteps 1\n", "line 1: unknown field key_up"},
        {"0 key_down 256 1\nsteps 1\n", "line 1: index 256 outside key_down"},
        {"5 key_down 1 1\n2 key_down 1 0\nsteps 9\n", "line 2: step 2 out of order"},
        {"0 key_down 1\nsteps 1\n", "line 1: expected <step> <field> <index> <value>"},
        {"x key_down 1 1\nsteps 1\n", "line 1: no step number"},
        {"4 key_down 1 1\nsteps 2\n", "line 2: a step count below the steps already described"},
        {"43200 key_down 1 1\nsteps 43201\n", "line 1: more than 43200 steps"},
        {"steps 43201\n", "line 1: more than 43200 steps"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_EQ(ExpandFrames(c.text, &error), "") << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
}

}  // namespace
