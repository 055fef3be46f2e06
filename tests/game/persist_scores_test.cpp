// The local score tables and goal marks of the booted game: places by the rank rule
// (a tie keeps the older entry ahead), entries moving down and dropping off, the lists
// handed out by reference, goal marks written and checked for awards, and the date of
// an entry against Python's datetime (tests/data/game/make_score_dates.py).
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "persist_fixture.h"
#include "support/suite_paths.h"

namespace {

GameVar v_scores{"scores"}, v_goals_seen{"goals_seen"}, v_cup{"cup"}, v_aw_toast{"aw_toast"}, v_idx{"idx"},
    v_name{"name"}, v_score{"score"}, v_datum{"datum"}, v_goal{"goal"}, v_veh{"veh"};

GameFunc f_instanceof{"instanceof"}, f_struct_get_names{"variable_struct_get_names"},
    f_array_length{"array_length"};

// The helpers work on the game's live entries through the score_list script, so what SetList
// writes is what the next script call sees.
class Scores : public PersistFixture {
protected:
    // The current cup's list given as scores, best first (0 for an empty slot).
    static void SetList(std::initializer_list<double> scores)
    {
        // Only the score of each slot is replaced; name, date, goal and vehicle stay as the last
        // insert or load left them. A list shorter than three leaves the later slots as they were.
        int i = 0;
        for (double s : scores) SetMember(Index(Script(tws_Script_score_list), i++), v_score, s);
    }
    static std::vector<double> List(int cup = -1)
    {
        std::vector<double> out;
        for (int i = 0; i < 3; ++i) out.push_back(Num(Member(Index(Script(tws_Script_score_list, cup), i), v_score)));
        return out;
    }
    static std::string FileText()
    {
        // Read as raw bytes, so two snapshots compare exactly. A file that can't be opened gives
        // an empty string.
        std::ifstream in(Ini(), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(Scores, APlaceIsTheFirstEntryTheScoreBeatsStrictly)
{
    NoFile();
    struct Case {
        std::vector<double> list;
        double score;
        int rank;
    };
    // Each row gives the three scores, the new score and its expected place from 0, or -1 for
    // none. With 500, 300, 100 a new 300 fails against 500 and 300 but beats 100, so it gets 2;
    // 301 already beats the second and gets 1. An empty slot counts as 0, so a score of 0 or less
    // finds no place, and 100.5 beats 100 without rounding.
    const Case cases[] = {
        {{0, 0, 0}, 1, 0},       {{1, 0, 0}, 1, 1},     {{1, 1, 0}, 1, 2},     {{1, 1, 1}, 1, -1},
        {{500, 300, 100}, 300, 2}, {{500, 300, 100}, 301, 1}, {{500, 300, 100}, 100, -1}, {{500, 300, 100}, 501, 0},
        {{0, 0, 0}, 0, -1},      {{0, 0, 0}, -5, -1},   {{500, 300, 100}, 100.5, 2},
    };
    for (const Case& c : cases) {
        SetList({c.list[0], c.list[1], c.list[2]});
        EXPECT_EQ(Num(Script(tws_Script_score_rank, c.score)), c.rank) << c.score;
    }
}

TEST_F(Scores, AnEntryPushesTheOthersDownAndIsWritten)
{
    NoFile();
    Script(tws_Script_track_use_cup, 2);
    FixDay(2026, 3, 5);
    // Four equal scores fill an empty table from the top: each ties with the earlier ones and
    // beats the next 0, until the fourth meets 1, 1, 1 and gets -1.
    for (int want : {0, 1, 2, -1}) EXPECT_EQ(Num(Script(tws_Script_score_insert, "A", 1, 0, 0)), want);

    SetList({500, 300, 100});
    // SetList changes the entries in memory alone; storing them brings the file level before the
    // snapshot is taken.
    Script(tws_Script_save_store);
    const std::string before = FileText();
    EXPECT_EQ(Num(Script(tws_Script_score_insert, "LOW", 100, 1, 1)), -1);
    EXPECT_EQ(FileText(), before) << "a run without a place writes nothing";
    EXPECT_EQ(List(), (std::vector<double>{500, 300, 100}));

    // 501 beats 500, so the older two move down one slot and 100 drops off. The last two arguments
    // are the goal and the vehicle.
    EXPECT_EQ(Num(Script(tws_Script_score_insert, "ANNA", 501, 3, 4)), 0);
    EXPECT_EQ(List(), (std::vector<double>{501, 500, 300}));
    const QFRValue top = Index(Script(tws_Script_score_list), 0);
    EXPECT_EQ(Text(Member(top, v_name)), "ANNA");
    // Day and month are padded with a space to two places, and the year keeps its last two digits.
    EXPECT_EQ(Text(Member(top, v_datum)), " 5. 3.26");
    EXPECT_EQ(Num(Member(top, v_goal)), 3);
    EXPECT_EQ(Num(Member(top, v_veh)), 4);
    // Cup 2's list lies in section "top2".
    EXPECT_EQ(IniValue("top2", "name0"), "ANNA");
    EXPECT_EQ(IniValue("top2", "score0"), "501.000000");
    EXPECT_EQ(IniValue("top2", "date0"), " 5. 3.26");
    EXPECT_EQ(IniValue("top2", "score2"), "300.000000");
    // The other section keeps its 0, so an insert for cup 2 doesn't reach that list.
    EXPECT_EQ(IniValue("top", "score0"), "0.000000");
}

// Loaded and inserted entries alike are score_entry records with their five fields.
TEST_F(Scores, EntriesAreScoreEntryRecords)
{
    NoFile();
    Script(tws_Script_save_load);
    Script(tws_Script_track_use_cup, 1);
    // The 10 beats the empty first slot, so slot 0 holds an inserted record and slots 1 and 2 hold
    // loaded ones.
    ASSERT_EQ(Num(Script(tws_Script_score_insert, "ANNA", 10, 2, 1)), 0);
    const QFRValue list = Script(tws_Script_score_list);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QFRValue entry = Index(list, i);
        EXPECT_EQ(Text(Call(Self(), Self(), f_instanceof, entry)), "score_entry");
        const QFRValue names = Call(Self(), Self(), f_struct_get_names, entry);
        std::set<std::string> got;
        // The names go into a set because their order in the array doesn't matter, only that they
        // are exactly these five.
        for (int k = 0; k < int(Num(Call(Self(), Self(), f_array_length, names))); ++k)
            got.insert(Text(Index(names, k)));
        EXPECT_EQ(got, (std::set<std::string>{"name", "score", "datum", "goal", "veh"}));
    }
    EXPECT_EQ(Text(Member(Index(list, 0), v_name)), "ANNA");
    // Goal 0 is a real goal, so an empty slot is marked with -1.
    EXPECT_EQ(Num(Member(Index(list, 1), v_goal)), -1) << "an empty loaded slot";
}

TEST_F(Scores, TheDateOfAnEntryIsPythonsFormOfTheDay)
{
    std::ifstream table(std::string(TW_TEST_DATA) + "/game/score_dates.txt");
    int rows = 0;
    for (std::string line; std::getline(table, line); ++rows) {
        // A row is the day, a bar and the expected text, as in "2026-03-05| 5. 3.26". Taking the
        // whole line keeps the leading space that belongs to the form.
        const std::string day = line.substr(0, line.find('|')), want = line.substr(line.find('|') + 1);
        FixDay(std::stoi(day.substr(0, 4)), std::stoi(day.substr(5, 2)), std::stoi(day.substr(8, 2)));
        EXPECT_EQ(Text(Script(tws_Script_fmt_date_today)), want) << day;
        // The table must be empty for each row: a second 10 would tie with the previous row's
        // entry, land behind it and leave the old date in slot 0.
        NoFile();
        Script(tws_Script_score_insert, "X", 10, 0, 0);
        EXPECT_EQ(Text(Member(Index(Script(tws_Script_score_list), 0), v_datum)), want) << day;
    }
    // A missing table would run the loop zero times and pass unnoticed.
    EXPECT_GT(rows, 0) << "score_dates.txt";
}

TEST_F(Scores, ListsAreHandedOutThemselves)
{
    NoFile();
    Script(tws_Script_track_use_cup, 1);
    const QFRValue current = Index(Global(v_scores), 1);
    // No argument, -1 and undefined each mean the cup in use, here cup 1.
    for (const QFRValue& list : {Script(tws_Script_score_list), Script(tws_Script_score_list, -1),
                                 Script(tws_Script_score_list, Undefined())}) {
        SetMember(Index(list, 0), v_score, 77);
        EXPECT_EQ(Num(Member(Index(current, 0), v_score)), 77);
        // Back to 0, so the next pass can't succeed on the 77 left by this one.
        SetMember(Index(list, 0), v_score, 0);
    }
    SetMember(Index(Script(tws_Script_score_list, 2), 1), v_score, 55);
    EXPECT_EQ(Num(Member(Index(Index(Global(v_scores), 2), 1), v_score)), 55);
}

TEST_F(Scores, GoalMarksAreWrittenAndCheckedForTheAward)
{
    NoFile();
    Script(tws_Script_track_use_cup, 3);
    // These lie just outside the goals 0 to 4 on either side.
    for (int g : {5, -1}) {
        Script(tws_Script_goal_mark, g);
        EXPECT_FALSE(std::filesystem::exists(Ini())) << "goal " << g << " writes nothing";
    }
    Script(tws_Script_goal_mark, 0);
    EXPECT_EQ(IniValue("goals", "c3g0"), "1.000000");
    // With the file gone, its return can only come from the second mark.
    std::filesystem::remove(Ini());
    Script(tws_Script_goal_mark, 0);
    EXPECT_TRUE(std::filesystem::exists(Ini())) << "a goal already marked is written again";

    // Five goals over several cups are not five of one cup.
    for (int g = 1; g < 4; ++g) Script(tws_Script_goal_mark, g);
    Script(tws_Script_track_use_cup, 0);
    // Goals 0 to 3 are marked in cup 3 and goal 4 in cup 0: all five numbers occur, yet cup 3 has
    // only four.
    Script(tws_Script_goal_mark, 4);
    EXPECT_FALSE(bool(Script(tws_Script_award_have, 1)));
    EXPECT_TRUE(Sounds().empty());
    Script(tws_Script_track_use_cup, 3);
    Script(tws_Script_goal_mark, 4);
    EXPECT_TRUE(bool(Script(tws_Script_award_have, 1)));
    // One sound in all, from the mark that completed cup 3.
    EXPECT_EQ(Sounds(), std::vector<int>{kSndAward});
    EXPECT_EQ(Num(Member(Global(v_aw_toast), v_idx)), 1);
    EXPECT_EQ(IniValue("award", "a1"), "1.000000");
    // Six marks are set by now, five in cup 3 and one in cup 0, and the progress reads 5/5.
    EXPECT_EQ(Text(Script(tws_Script_award_progress, 1)), "5/5");
}

}  // namespace
