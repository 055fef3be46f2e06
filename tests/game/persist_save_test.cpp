// The settings and progress file of the booted game, read back with Python's
// configparser: every section, key and value of a first write from no file, in the
// order of first writing; a hand-made file loaded with its defaults, clamps and the
// first cup's fallback goal keys; the rule for the service key; the profile, the social
// link and the built-in key (Python's base64 and a repeating-pad XOR of the same pair,
// tests/data/game/make_secret_key.py).
#include <sys/resource.h>

#include <csignal>

#include <fstream>

#include "persist_fixture.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

namespace {

// The last line's five names are members of a score entry, read with Member on an element of
// scores; the names before them are globals, read with Global. The member datum is stored in the
// file under the key "date", so the names here can't be taken for file keys.
GameVar v_scores{"scores"}, v_goals_seen{"goals_seen"}, v_awards{"awards"}, v_eggs_seen{"eggs_seen"},
    v_stages_driven{"stages_driven"}, v_cup_done{"cup_done"}, v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"},
    v_online_key{"online_key"}, v_online_url{"online_url"}, v_bm_url{"bm_url"}, v_profile_name{"profile_name"},
    v_lang{"lang"}, v_cup{"cup"}, v_music_on{"music_on"}, v_music_choice{"music_choice"}, v_vol_music{"vol_music"},
    v_vol_sfx{"vol_sfx"}, v_sfx_on{"sfx_on"}, v_win_scale{"win_scale"}, v_filter{"filter"},
    v_filter_amt{"filter_amt"}, v_fullscreen{"fullscreen"}, v_dev_mode{"dev_mode"}, v_stat_crashes{"stat_crashes"},
    v_name{"name"}, v_score{"score"}, v_datum{"datum"}, v_goal{"goal"}, v_veh{"veh"};

// Called directly by the key test to see which buffer slot is handed out next, which shows whether
// a script kept a buffer.
GameFunc f_buffer_create{"buffer_create"}, f_buffer_delete{"buffer_delete"};

// SetUp copies the settings file away but loads nothing, so a test that depends on the file begins
// with NoFile, or with WriteIni and a save_load. TearDown puts the file back and loads the globals
// from it, so a test need not undo its own SetGlobal calls on persisted values.
class SaveFile : public PersistFixture {};

std::string N(int i) { return std::to_string(i); }

// What a first write from no file holds, section by section, before the controls' keys.
std::vector<std::string> FirstWrite(const std::string& url, const std::string& social)
{
    // The caller compares this list element by element with the head of the file, so the order of
    // the push_back calls is itself the expectation. A new key in the game must be added here at
    // the place where the store writes it.
    std::vector<std::string> out;
    // Cup 0 has no number in its section name: the sections are [top], [top1], [top2] and [top3].
    // Each takes 16 lines, the header and three entries of five keys.
    for (int c = 0; c < 4; ++c) {
        out.push_back(c == 0 ? "[top]" : "[top" + N(c) + "]");
        // Text defaults leave nothing after the equals sign, while numbers are written with six
        // decimals. An entry without a score has -1 for goal and veh, since 0 is a valid index.
        for (int i = 0; i < 3; ++i)
            for (const std::string& kv : {"name" + N(i) + "=", "score" + N(i) + "=0.000000", "date" + N(i) + "=",
                                          "goal" + N(i) + "=-1.000000", "veh" + N(i) + "=-1.000000"})
                out.push_back(kv);
    }
    out.push_back("[goals]");
    // Unlike the scores, the goals of the four cups share one section, so both indices go into the
    // key: c0g0 to c3g4, 20 entries.
    for (int c = 0; c < 4; ++c)
        for (int g = 0; g < 5; ++g) out.push_back("c" + N(c) + "g" + N(g) + "=0.000000");
    out.push_back("[award]");
    for (int k = 0; k < 8; ++k) out.push_back("a" + N(k) + "=0.000000");
    out.push_back("[eggs]");
    for (int k = 0; k < 7; ++k) out.push_back("e" + N(k) + "=0.000000");
    // The same naming rule as for the scores: cup 0 is plain [driven], then [driven1] to
    // [driven3], with 15 stages in each.
    for (int c = 0; c < 4; ++c) {
        out.push_back(c == 0 ? "[driven]" : "[driven" + N(c) + "]");
        for (int s = 0; s < 15; ++s) out.push_back("s" + N(s) + "=0.000000");
    }
    out.push_back("[done]");
    for (int c = 0; c < 4; ++c) out.push_back("c" + N(c) + "=0.000000");
    out.push_back("[stats]");
    for (const char* k : {"crashes", "fulltime", "dist", "races", "wins", "duels", "risky"})
        out.push_back(std::string(k) + "=0.000000");
    // The explicit std::string around the literals gives the braced list a single element type,
    // which the range-for needs. The line lang=1.000000 holds where lang_from_system gives 1,
    // because a missing file takes its language from there.
    for (const std::string& line :
         {std::string("[profile]"), std::string("name="), std::string("[social]"), "brellmark=" + social,
          std::string("[online]"), "url=" + url, std::string("[options]"), std::string("devmode=0.000000"),
          std::string("lang=1.000000"), std::string("cup=0.000000"), std::string("music=1.000000"),
          std::string("musicpick=0.000000"), std::string("volmusic=0.800000"), std::string("volsfx=0.900000"),
          std::string("sfx=1.000000"), std::string("[audio]"), std::string("eigener_ordner="), std::string("[video]"),
          std::string("scale=3.000000"), std::string("fullscreen=0.000000"), std::string("filter=0.000000"),
          std::string("filteramt=1.000000"), std::string("[cheat]")})
        out.push_back(line);
    // The position in this list is also the index into the cheat arrays: bluefoxtrot is third, so
    // its flag is element 2 of cheat_on. Each cheat has two entries, found under the plain name
    // and switched on under "_on".
    for (const char* id : {"dcooudfcb", "harvestmoonly", "bluefoxtrot", "moltenclaw", "granitepond"}) {
        out.push_back(std::string(id) + "=0.000000");
        out.push_back(std::string(id) + "_on=0.000000");
    }
    // The header closes the list without its entries, which the caller checks by number alone.
    // With it the list has 213 lines.
    out.push_back("[keys]");
    return out;
}

// The defaults are checked in memory before anything is stored, so a wrong default shows up apart
// from a wrong write.
TEST_F(SaveFile, AFirstWriteHoldsEverySectionInItsOrder)
{
    NoFile();
    // The defaults of a missing file.
    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < 3; ++i) {
            // scores is indexed by cup first and by place in the table second, as in [top2] and
            // name1 for scores[2][1].
            const QFRValue e = Index(Index(Global(v_scores), c), i);
            EXPECT_EQ(Text(Member(e, v_name)), "");
            EXPECT_EQ(Num(Member(e, v_score)), 0);
            EXPECT_EQ(Text(Member(e, v_datum)), "");
            EXPECT_EQ(Num(Member(e, v_goal)), -1);
            EXPECT_EQ(Num(Member(e, v_veh)), -1);
        }
    EXPECT_TRUE(bool(Global(v_music_on)));
    EXPECT_TRUE(bool(Global(v_sfx_on)));
    EXPECT_DOUBLE_EQ(Num(Global(v_vol_music)), 0.8);
    EXPECT_DOUBLE_EQ(Num(Global(v_vol_sfx)), 0.9);
    EXPECT_EQ(Num(Global(v_win_scale)), 3);
    // The default language comes from the system, so it is compared with the script's answer and
    // not with a fixed number.
    EXPECT_EQ(Num(Global(v_lang)), Num(Script(tws_Script_lang_from_system)));
    EXPECT_EQ(Text(Global(v_online_key)), Text(Script(tws_Script_secret_api_key)));
    EXPECT_EQ(Num(Script(tws_Script_award_done_count)), 0);
    EXPECT_EQ(Num(Script(tws_Script_count_true, Global(v_cheat_found))), 0);

    Script(tws_Script_save_store);
    const std::vector<std::string> lines = IniLines();
    const std::vector<std::string> want = FirstWrite(Text(Global(v_online_url)), Text(Global(v_bm_url)));
    // Stops the test when the file is too short: the next line builds an iterator want.size()
    // elements in, which must not pass the end. Here that is 213 + 18 = 231 lines.
    ASSERT_GE(lines.size(), want.size() + 18);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + long(want.size())), want);
    // The controls' eighteen keys close the file; the built-in key is never written.
    EXPECT_EQ(lines.size(), want.size() + 18);
    EXPECT_EQ(IniValue("online", "key"), "<none>");
    // The expected list took the address from this same global, so a wrong one would have matched
    // itself above. Its two ends are therefore checked on their own.
    EXPECT_TRUE(Text(Global(v_online_url)).starts_with("https://"));
    EXPECT_TRUE(Text(Global(v_online_url)).ends_with("/api.php"));
}

TEST_F(SaveFile, AHandMadeFileLoadsWithDefaultsClampsAndTheOldGoalKeys)
{
    // Keys g0 to g4 without a cup number are the fallback for cup 0. The other entries pick values
    // outside the range, between 0 and 1, or not numeric.
    WriteIni("goals.g0=1 goals.g1=0 goals.g2=1 goals.g3=0.5 goals.g4=abc options.lang=3 video.scale=9 "
             "video.filteramt=0 award.a0=0.5 award.a1=abc options.volmusic=7");
    Script(tws_Script_save_load);
    // A goal counts as seen when its number is above 0: 0.5 gives true, while 0 and the word abc
    // give false.
    const bool goals[5] = {true, false, true, true, false};
    for (int g = 0; g < 5; ++g) EXPECT_EQ(bool(Index(Index(Global(v_goals_seen), 0), g)), goals[g]) << g;
    for (int g = 0; g < 5; ++g) EXPECT_FALSE(bool(Index(Index(Global(v_goals_seen), 1), g))) << "cup 1 has no fallback";
    // A language of 3 is not cut to the nearest valid one but replaced by the system language. The
    // scale of 9 and the filter amount of 0 below do go to their bounds, 5 and 0.1.
    EXPECT_EQ(Num(Global(v_lang)), Num(Script(tws_Script_lang_from_system)));
    EXPECT_EQ(Num(Global(v_win_scale)), 5);
    EXPECT_DOUBLE_EQ(Num(Global(v_filter_amt)), 0.1);
    EXPECT_TRUE(bool(Index(Global(v_awards), 0))) << "0.5 is above 0";
    EXPECT_FALSE(bool(Index(Global(v_awards), 1))) << "a word reads as 0";
    EXPECT_EQ(Num(Global(v_vol_music)), 7) << "volumes are taken as they stand";

    // Storing over the loaded file shows what becomes of keys the game reads but does not write.
    Script(tws_Script_save_store);
    const std::vector<std::string> lines = IniLines();
    const auto goals_at = std::find(lines.begin(), lines.end(), "[goals]");
    ASSERT_NE(goals_at, lines.end());
    // The five fallback lines keep their text, even 0.5 and abc, and the numbered keys follow in
    // the same section. Those hold the flag that was read, so g3=0.5 leads to c0g3=1.000000 and
    // g4=abc to c0g4=0.000000.
    const std::vector<std::string> want = {"g0=1",         "g1=0",         "g2=1",         "g3=0.5",
                                           "g4=abc",       "c0g0=1.000000", "c0g1=0.000000", "c0g2=1.000000",
                                           "c0g3=1.000000", "c0g4=0.000000", "c1g0=0.000000"};
    EXPECT_EQ(std::vector<std::string>(goals_at + 1, goals_at + 1 + long(want.size())), want);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "volmusic=7.000000"), lines.end());
}

TEST_F(SaveFile, LoadedSettingsAreBroughtIntoRange)
{
    // The variable is held by reference to the handles at the top of the file, which outlive the
    // table.
    struct Case {
        const char* entries;
        const GameVar& var;
        double want;
    };
    // The cases sit on both sides of the bounds: musicpick stays within 0 to 4, filter within 0 to
    // 5, scale within 1 to 5. A scale of 2.5 stays as it is, so clamping does not round. Volumes
    // have no bounds, hence -3 and 7. With options.other the language entry is absent, and the
    // system language applies as it does for -1.
    const Case cases[] = {
        {"options.lang=2", v_lang, 2},           {"options.lang=-1", v_lang, 1},
        {"options.other=1", v_lang, 1},          {"options.musicpick=-2", v_music_choice, 0},
        {"options.musicpick=7", v_music_choice, 4}, {"video.filter=9", v_filter, 5},
        {"video.filter=-1", v_filter, 0},        {"video.scale=0", v_win_scale, 1},
        {"video.scale=2.5", v_win_scale, 2.5},   {"video.scale=5.5", v_win_scale, 5},
        {"video.filteramt=4", v_filter_amt, 1},  {"options.volsfx=-3", v_vol_sfx, -3},
        {"options.volsfx=0.25", v_vol_sfx, 0.25}, {"options.volmusic=abc", v_vol_music, 0},
        {"options.volmusic=7", v_vol_music, 7},  {"options.volsfx='\"\"'", v_vol_sfx, 0},
        {"options.music=0", v_music_on, 0},      {"options.sfx=0.5", v_sfx_on, 1},
        {"options.devmode=2", v_dev_mode, 1},    {"video.fullscreen=1", v_fullscreen, 1},
        {"options.cup=9", v_cup, 3},             {"options.cup=2", v_cup, 2},
        {"stats.crashes=12", v_stat_crashes, 12},
    };
    // The file is written anew for each case, so an entry from an earlier case cannot affect a
    // later one.
    for (const Case& c : cases) {
        WriteIni(c.entries);
        Script(tws_Script_save_load);
        EXPECT_DOUBLE_EQ(Num(Global(c.var)), c.want) << c.entries;
    }
    // The indices are mostly away from 0, and several are the last of their array, such as stage
    // 14 of cup 3 and egg 6. Swapped or shifted indices would therefore miss the value.
    WriteIni("top2.name1=ANNA top2.score1=300 top2.date1=x top2.goal1=2 top2.veh1=4 driven3.s14=1 done.c1=1 "
             "eggs.e6=1 cheat.bluefoxtrot_on=1");
    Script(tws_Script_save_load);
    const QFRValue e = Index(Index(Global(v_scores), 2), 1);
    EXPECT_EQ(Text(Member(e, v_name)), "ANNA");
    EXPECT_EQ(Num(Member(e, v_score)), 300);
    EXPECT_EQ(Text(Member(e, v_datum)), "x");
    EXPECT_EQ(Num(Member(e, v_goal)), 2);
    EXPECT_EQ(Num(Member(e, v_veh)), 4);
    EXPECT_TRUE(bool(Index(Index(Global(v_stages_driven), 3), 14)));
    EXPECT_TRUE(bool(Index(Global(v_cup_done), 1)));
    EXPECT_TRUE(bool(Index(Global(v_eggs_seen), 6)));
    EXPECT_TRUE(bool(Index(Global(v_cheat_on), 2)));
    EXPECT_FALSE(bool(Script(tws_Script_cheat_on, "bluefoxtrot"))) << "on without found is no cheat";
}

// A NaN reads as 0, as a word does, and then clamps; an infinity reads as 0 where the
// value is taken as it stands, goes to its bound where it is brought into range, and is
// above 0 for a flag. The next write stores that value, never the text it replaced.
TEST_F(SaveFile, NonFiniteNumbersReadAsZeroOrTheirBound)
{
    struct Case {
        const char* entries;
        const GameVar& var;
        double want;
        const char* stored;                       // the line save_store writes
    };
    // Zero is a valid language, so nan gives 0 and stays, while inf is out of range and falls to
    // the system language. For scale and filteramt the 0 from nan lies below the range and rises
    // to 1 and 0.1. 1e999 is too large for a double and counts as an infinity.
    const Case cases[] = {
        {"options.volmusic=nan", v_vol_music, 0, "volmusic=0.000000"},
        {"options.volsfx=inf", v_vol_sfx, 0, "volsfx=0.000000"},
        {"options.volsfx=-inf", v_vol_sfx, 0, "volsfx=0.000000"},
        {"options.volmusic=-nan", v_vol_music, 0, "volmusic=0.000000"},
        {"options.volmusic=1e999", v_vol_music, 0, "volmusic=0.000000"},
        {"video.scale=infinity", v_win_scale, 5, "scale=5.000000"},
        {"video.scale=-inf", v_win_scale, 1, "scale=1.000000"},
        {"video.scale=nan", v_win_scale, 1, "scale=1.000000"},
        {"video.filteramt=NAN", v_filter_amt, 0.1, "filteramt=0.100000"},
        {"video.filter=inf", v_filter, 5, "filter=5.000000"},
        {"options.musicpick=nan", v_music_choice, 0, "musicpick=0.000000"},
        {"options.lang=nan", v_lang, 0, "lang=0.000000"},
        {"options.cup=-inf", v_cup, 0, "cup=0.000000"},
        {"options.lang=inf", v_lang, 1, "lang=1.000000"},   // the system language: English here
        {"stats.crashes=inf", v_stat_crashes, 0, "crashes=0.000000"},
        {"options.music=nan", v_music_on, 0, "music=0.000000"},
        // A flag is the number tested above 0.
        {"options.music=inf", v_music_on, 1, "music=1.000000"},
        {"options.sfx=-inf", v_sfx_on, 0, "sfx=0.000000"},
    };
    // The trace names the entry in the failure text of the checks below, which have no case name
    // of their own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entries);
        WriteIni(c.entries);
        Script(tws_Script_save_load);
        EXPECT_DOUBLE_EQ(Num(Global(c.var)), c.want);
        // The store goes over the file that still holds the non-finite text, so the checks below
        // also show that this text was replaced.
        Script(tws_Script_save_store);
        const std::vector<std::string> lines = IniLines();
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.stored), lines.end());
        // A section header has no equals sign: find gives npos, adding 1 wraps to 0, and the whole
        // line is searched.
        for (const std::string& line : lines) {
            const std::string value = line.substr(line.find('=') + 1);
            EXPECT_TRUE(value.find("nan") == std::string::npos && value.find("inf") == std::string::npos) << line;
        }
    }
}

TEST_F(SaveFile, OnlyAKeyOtherThanTheBuiltInOneIsWritten)
{
    WriteIni("online.key=abc");
    Script(tws_Script_save_load);
    EXPECT_EQ(Text(Global(v_online_key)), "abc");
    Script(tws_Script_save_store);
    EXPECT_EQ(IniValue("online", "key"), "abc");

    // The built-in key leaves a key line in place as it stands.
    SetGlobal(v_online_key, Script(tws_Script_secret_api_key));
    // This needs the abc written by the store above. The global now holds the built-in key, and
    // the store neither overwrites nor removes the entry.
    Script(tws_Script_save_store);
    EXPECT_EQ(IniValue("online", "key"), "abc");
    SetGlobal(v_online_key, Str(""));
    Script(tws_Script_save_store);
    EXPECT_EQ(IniValue("online", "key"), "abc");

    // A key entry with no value counts as no key, so the load falls back to the built-in one.
    WriteIni("online.key=");
    Script(tws_Script_save_load);
    EXPECT_EQ(Text(Global(v_online_key)), Text(Script(tws_Script_secret_api_key)));
}

TEST_F(SaveFile, AFailedWriteIsReportedAndTheOldFileStays)
{
    NoFile();
    Script(tws_Script_save_store);
    // The bytes are kept whole for a comparison after the failed store. The extra parentheses
    // around the first iterator keep the line from being parsed as a function declaration.
    std::ifstream in(Ini(), std::ios::binary);
    const std::string before((std::istreambuf_iterator<char>(in)), {});
    // A file-size limit below the file's size stands in for a full disk.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // Writing past the limit raises SIGXFSZ, whose default action ends the process. Ignored, it
    // lets the write fail with an error that the game can report.
    void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    // Copying the old limits keeps the hard limit, so the soft one can be raised again without
    // privileges. The first store made 231 lines, well over 1024 bytes.
    struct rlimit small = old;
    small.rlim_cur = 1024;
    OutputCapture console;
    // The new name makes the content to be stored differ from the file, so a write that got
    // through would show in the comparison.
    SetGlobal(v_profile_name, Str("NEW"));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    Script(tws_Script_save_store);
    // The limit holds for the whole process, so it is lifted before the checks and before the
    // second store, which must succeed.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_NE(OutputCapture::Text().find("pelmont.ini"), std::string::npos) << OutputCapture::Text();
    std::ifstream again(Ini(), std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), before) << "the old file is whole";
    // The globals keep their values, and the next write succeeds.
    EXPECT_EQ(Text(Global(v_profile_name)), "NEW");
    Script(tws_Script_save_store);
    EXPECT_EQ(IniValue("profile", "name"), "NEW");
}

// ---------------------------------------------------------------- profile and key

TEST_F(SaveFile, TheBuiltInKeyIsPythonsDecodeOfThePair)
{
    std::ifstream in(std::string(TW_TEST_DATA) + "/game/secret_key.txt");
    std::string want;
    std::getline(in, want);
    // A missing or empty data file leaves want empty, and the test stops here instead of comparing
    // against nothing.
    ASSERT_FALSE(want.empty());
    EXPECT_EQ(Text(Script(tws_Script_secret_api_key)), want);
    // No buffer outlives a call: the next buffer made takes the same slot each time.
    const QFRValue probe = Call(Self(), Self(), f_buffer_create, 1, 1, 1);
    // The probe is freed at once so that its slot is open when the key script runs. If the script
    // kept a buffer, the second probe would get a different number.
    Call(Self(), Self(), f_buffer_delete, probe);
    Script(tws_Script_secret_api_key);
    const QFRValue again = Call(Self(), Self(), f_buffer_create, 1, 1, 1);
    EXPECT_EQ(Num(again), Num(probe));
    Call(Self(), Self(), f_buffer_delete, again);
}

TEST_F(SaveFile, TheSocialLinkNeedsMoreThanFourCharacters)
{
    // Four and five characters are the two sides of the limit. The first element names std::pair
    // so that the braced ones after it can take its type.
    for (const auto& [url, enabled] : {std::pair{"", false}, {"abcd", false}, {"abcde", true}}) {
        SetGlobal(v_bm_url, Str(url));
        EXPECT_EQ(bool(Script(tws_Script_like_enabled)), enabled) << url;
        // like_open is run just for the links that are disabled, where it must return false.
        if (!enabled) {
            EXPECT_FALSE(bool(Script(tws_Script_like_open))) << url;
        }
    }
    // A name is set beforehand so that the change made by profile_init can be seen.
    SetGlobal(v_profile_name, Str("ANNA"));
    Script(tws_Script_profile_init);
    EXPECT_EQ(Text(Global(v_profile_name)), "");
}

}  // namespace
