// The high-score table, its file against bytes made by Python's struct
// (tests/data/hiscore/make_hiscore.py), and the high-score built-ins' lazy load.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/highscores.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "runner/run_score.h"
#include "support/output_capture.h"
#include "support/save_area.h"
#include "support/suite_paths.h"

namespace {

const std::string kData = std::string(TW_TEST_DATA) + "/hiscore/";

struct Row {
    int32_t score;
    std::string name;
    bool operator==(const Row&) const = default;
};

std::vector<Row> Table()
{
    std::vector<Row> rows;
    for (int32_t p = 1; p <= HIGHSCORE_PLACES; ++p) rows.push_back({HighScore_Value(p), HighScore_Name(p)});
    return rows;
}

std::vector<Row> Cleared() { return std::vector<Row>(HIGHSCORE_PLACES, Row{0, "<nobody>"}); }

// What good.dat holds, as Python wrote it beside the file.
std::vector<Row> PythonsTable()
{
    std::vector<Row> rows;
    std::ifstream lines(kData + "good.txt");
    std::string line;
    while (std::getline(lines, line)) {
        const size_t a = line.find('\t'), b = line.find('\t', a + 1);
        rows.push_back({std::stoi(line.substr(a + 1, b - a - 1)), line.substr(b + 1)});
    }
    return rows;
}

class HighScores : public SaveAreaTest {
protected:
    void SetUp() override
    {
        SaveAreaTest::SetUp();
        INITIALIZE_Score();
        g_HighScore_Changed = false;
        g_HighScoreSystemInitialised = false;
    }
    void TearDown() override
    {
        g_HighScore_Changed = false;
        g_HighScoreSystemInitialised = false;
        SaveAreaTest::TearDown();
    }
    std::string SavedFile() const { return m_save + "hiscore.dat"; }
    void Install(const char* fixture)
    {
        WriteAll(SavedFile(), ReadAll(kData + fixture));
    }
};

TEST_F(HighScores, AddingKeepsDescendingOrderAndTiesBelow)
{
    HighScore_Add("five", 5);
    HighScore_Add("nine", 9);
    HighScore_Add("seven", 7);
    std::vector<Row> expected = Cleared();
    expected[0] = {9, "nine"}, expected[1] = {7, "seven"}, expected[2] = {5, "five"};
    EXPECT_EQ(Table(), expected);
    EXPECT_EQ(newind, 1) << "seven went to place 2";
    EXPECT_TRUE(g_HighScore_Changed);

    HighScore_Add("tie", 7);                      // equal to place 2: goes below it
    expected.insert(expected.begin() + 2, Row{7, "tie"});
    expected.pop_back();
    EXPECT_EQ(Table(), expected);
    EXPECT_EQ(newind, 2);

    for (int i = 0; i < 12; ++i) HighScore_Add("many", 100 + i);
    EXPECT_EQ(HighScore_Value(1), 111);
    EXPECT_EQ(HighScore_Value(10), 102) << "the lowest drop out";

    INITIALIZE_Score();
    g_HighScore_Changed = false;
    HighScore_Add("zero", 0);
    EXPECT_EQ(Table(), Cleared()) << "0 is not above 0";
    EXPECT_FALSE(g_HighScore_Changed);
}

TEST_F(HighScores, PlacesOutsideTheTableHaveNoEntry)
{
    HighScore_Add("one", 1);
    for (int32_t place : {0, -1, 11, 1000000}) {
        EXPECT_EQ(HighScore_Value(place), 0) << place;
        EXPECT_STREQ(HighScore_Name(place), "") << place;
        SetAll(place, "x", 5);                    // ignored
    }
    EXPECT_EQ(HighScore_Value(1), 1);
}

TEST_F(HighScores, WrittenFileMatchesPythonsBytes)
{
    HighScore_Add("alice", 5);                    // 5 bytes: 3 of padding
    HighScore_Add("bob12345", 9);                 // 8 bytes: none
    HighScore_Add("\xC3\xBF\xC3\xA9", 7);         // "ÿé"
    FINALIZE_Score();
    EXPECT_EQ(ReadAll(SavedFile()), ReadAll(kData + "written.dat"));
    EXPECT_FALSE(g_HighScore_Changed);

    // Unchanged since: quitting again leaves the file as it is.
    WriteAll(SavedFile(), "sentinel");
    HighScore_Clear();
    FINALIZE_Score();
    EXPECT_EQ(ReadAll(SavedFile()), "sentinel");
}

TEST_F(HighScores, ReadsPythonsFile)
{
    Install("good.dat");
    HighScore_InitLoad();
    EXPECT_EQ(Table(), PythonsTable());
    EXPECT_EQ(std::string(HighScore_Name(4)).size(), 256u);
    EXPECT_FALSE(g_HighScore_Changed);

    // Written back unchanged (no name was cut), byte for byte.
    g_HighScore_Changed = true;
    FINALIZE_Score();
    EXPECT_EQ(ReadAll(SavedFile()), ReadAll(kData + "good.dat"));
}

TEST_F(HighScores, AnUnreadableNameLengthEndsTheReading)
{
    Install("long_name.dat");
    HighScore_InitLoad();
    std::vector<Row> expected = Cleared();
    expected[0] = {900, "Zed"}, expected[1] = {0, ""};
    EXPECT_EQ(Table(), expected);
}

// A file without the magic or shorter than its size field is not read; any other is
// read record by record up to the end of the file, whatever its size field says, and a
// record the file cuts ends the reading. Each leaves the file as it is, quietly.
TEST_F(HighScores, DamagedFilesAreReadAsTheyStand)
{
    struct Case {
        const char* fixture;
        int placesRead;                           // of good.dat's, in order
    };
    const Case cases[] = {
        {"bad_magic.dat", 0},         {"bad_size_past_end.dat", 0}, {"bad_empty.dat", 0},
        {"bad_no_size.dat", 0},       {"bad_size_small.dat", 10},   {"bad_records_cut.dat", 3},
        {"bad_score_cut.dat", 2},
    };
    const std::vector<Row> good = PythonsTable();
    ASSERT_EQ(good.size(), size_t(HIGHSCORE_PLACES));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        OutputCapture output;
        INITIALIZE_Score();
        Install(c.fixture);
        HighScore_InitLoad();
        std::vector<Row> expected = Cleared();
        std::copy(good.begin(), good.begin() + c.placesRead, expected.begin());
        EXPECT_EQ(Table(), expected);
        EXPECT_FALSE(g_HighScore_Changed);
        EXPECT_EQ(output.Text(), "") << "quietly";
        FINALIZE_Score();
        EXPECT_EQ(ReadAll(SavedFile()), ReadAll(kData + c.fixture)) << "the file is kept";
    }
}

// A table that cannot be saved is dropped without a message, the flag cleared, and
// nothing is left behind in the save area.
TEST_F(HighScores, AFailedSaveWritesNothingAndSaysNothing)
{
    ASSERT_TRUE(std::filesystem::create_directories(SavedFile()));  // a folder in the file's place
    HighScore_Add("lost", 5);
    OutputCapture output;
    testing::internal::CaptureStderr();
    FINALIZE_Score();
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(errors, "");
    EXPECT_EQ(output.Text(), "");
    EXPECT_FALSE(g_HighScore_Changed);
    struct stat st {};
    ASSERT_EQ(stat(SavedFile().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "the folder is left as it is";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(m_save)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"hiscore.dat"}) << "no file beside it";
}

TEST_F(HighScores, APlaceReadWithoutANameIsWrittenWithItsScore)
{
    // Place 1 has a name length of 0 and a score of 7; the other places are "ab", 5.
    std::vector<uint8_t> bytes = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
    const auto u32 = [&bytes](uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
    };
    u32(0);
    u32(7);
    for (int p = 2; p <= HIGHSCORE_PLACES; ++p) {
        u32(2);
        bytes.insert(bytes.end(), {'a', 'b', 0xF0, 0xF0});
        u32(5);
    }
    const uint32_t size = uint32_t(bytes.size());
    for (int i = 0; i < 4; ++i) bytes[4 + size_t(i)] = uint8_t(size >> (8 * i));
    ASSERT_TRUE(HighScore_Decode(bytes.data(), bytes.size()));
    EXPECT_EQ(std::string(HighScore_Name(1)), "");
    EXPECT_EQ(HighScore_Value(1), 7);
    const std::vector<uint8_t> written = HighScore_Encode();
    ASSERT_GE(written.size(), 16u);
    const uint32_t score = uint32_t(written[12]) | uint32_t(written[13]) << 8 | uint32_t(written[14]) << 16 |
                           uint32_t(written[15]) << 24;
    EXPECT_EQ(score, 7u) << "the score of a place with no name";
    EXPECT_EQ(written, bytes) << "the file reads back to its own bytes";

    // A name field of zero bytes is the empty name: written with length 0 and its score,
    // and read back with both.
    std::vector<uint8_t> zeros(bytes.begin(), bytes.begin() + 8);
    for (int p = 1; p <= HIGHSCORE_PLACES; ++p)
        for (uint32_t v : {4u, 0u, 5u})
            for (int i = 0; i < 4; ++i) zeros.push_back(uint8_t(v >> (8 * i)));
    const uint32_t zerosSize = uint32_t(zeros.size());
    for (int i = 0; i < 4; ++i) zeros[4 + size_t(i)] = uint8_t(zerosSize >> (8 * i));
    ASSERT_TRUE(HighScore_Decode(zeros.data(), zeros.size()));
    const std::vector<uint8_t> once = HighScore_Encode();
    ASSERT_TRUE(HighScore_Decode(once.data(), once.size()));
    EXPECT_EQ(HighScore_Encode(), once);
    EXPECT_EQ(HighScore_Value(2), 5) << "read back, not lost";
}

// A place whose name is a text, even an empty one, is written with its score and read
// back with it.
TEST_F(HighScores, AnEmptyNameKeepsItsScoreInTheFile)
{
    struct Case {
        const char* name;
        int32_t score;
    };
    for (const Case c : {Case{"", 50}, Case{"x", 40}}) {
        SCOPED_TRACE(c.name);
        INITIALIZE_Score();
        HighScore_Add(c.name, c.score);
        const std::vector<uint8_t> written = HighScore_Encode();
        ASSERT_GE(written.size(), 20u);
        const size_t scoreAt = 12 + ((std::strlen(c.name) + 3) & ~size_t(3));
        const uint32_t score = uint32_t(written[scoreAt]) | uint32_t(written[scoreAt + 1]) << 8 |
                               uint32_t(written[scoreAt + 2]) << 16 | uint32_t(written[scoreAt + 3]) << 24;
        EXPECT_EQ(score, uint32_t(c.score));
        FINALIZE_Score();
        INITIALIZE_Score();
        HighScore_InitLoad();
        EXPECT_EQ(std::string(HighScore_Name(1)), c.name);
        EXPECT_EQ(HighScore_Value(1), c.score) << "read back, not lost";
    }
}

TEST_F(HighScores, LongNamesAreCutToWhatTheFileHolds)
{
    std::string name(254, 'n');
    name += "\xE2\x82\xAC";                      // a 3-byte character across the 256th byte
    HighScore_Add(name.c_str(), 3);
    EXPECT_EQ(std::string(HighScore_Name(1)), std::string(254, 'n'));
    FINALIZE_Score();
    INITIALIZE_Score();
    HighScore_InitLoad();
    EXPECT_EQ(std::string(HighScore_Name(1)), std::string(254, 'n')) << "read back, not lost";
    EXPECT_EQ(HighScore_Value(1), 3);
}

RValue Real(double d)
{
    RValue v{};
    SetReal(&v, d);
    return v;
}

TEST_F(HighScores, BuiltinsLoadOnFirstUseButClearNever)
{
    Install("good.dat");
    RValue result{};
    RValue place = Real(1);
    F_HighscoreClear(result, nullptr, nullptr, 0, nullptr);
    F_HighscoreName(result, nullptr, nullptr, 1, &place);
    EXPECT_STREQ(RValueText(result), "<nobody>") << "cleared first: the file is never read";
    FREE_RValue(&result);

    g_HighScoreSystemInitialised = false;
    INITIALIZE_Score();
    F_HighscoreValue(result, nullptr, nullptr, 1, &place);
    EXPECT_EQ(result.val, 900.0);
    RValue add[2];
    QFSetString(&add[0], "late");
    add[1] = Real(901);
    F_HighscoreAdd(result, nullptr, nullptr, 2, add);
    FREE_RValue(&add[0]);
    F_HighscoreName(result, nullptr, nullptr, 1, &place);
    EXPECT_STREQ(RValueText(result), "late");
    FREE_RValue(&result);
    place = Real(2);
    F_HighscoreValue(result, nullptr, nullptr, 1, &place);
    EXPECT_EQ(result.val, 900.0) << "loaded once only: the add is not overwritten";
}

// A table cleared and never added to is not saved at the end: the file stays as it was.
TEST_F(HighScores, ClearingAloneLeavesTheFileAsItWas)
{
    Install("good.dat");
    const auto before = ReadAll(SavedFile());
    RValue result{};
    F_HighscoreClear(result, nullptr, nullptr, 0, nullptr);
    FINALIZE_Score();
    EXPECT_EQ(ReadAll(SavedFile()), before);
}

struct Drawn {
    float x, y;
    std::string text;
    bool operator==(const Drawn&) const = default;
};
std::vector<Drawn> s_drawn;

TEST_F(HighScores, DrawnRowsStepByATenthOfTheHeight)
{
    HighScore_Add("ab", 1234);
    s_drawn.clear();
    DrawHighscoreRows(
        0, 0, 200, 95, [](float x, float y, const char* text, int, int) { s_drawn.push_back({x, y, text}); },
        [](const char* text, int, int, float) { return int(std::string(text).size()) * 7; });
    ASSERT_EQ(s_drawn.size(), 20u);
    EXPECT_EQ(s_drawn[0], (Drawn{0, 0, "ab"}));
    EXPECT_EQ(s_drawn[1], (Drawn{200 - 28, 0, "1234"}));
    EXPECT_EQ(s_drawn[2], (Drawn{0, 9, "<nobody>"}));
    EXPECT_EQ(s_drawn[19], (Drawn{193, 81, "0"}));
}

}  // namespace
