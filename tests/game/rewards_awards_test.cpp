// The awards of the booted game: progress texts, the notes the race sends in scripted
// sequences (each unlock once, with its sound, its toast and a write of the settings
// file), and the toast drawn into a 320 x 224 surface at three moments of its slide.
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>

#include "gfx/gl_device.h"
#include "persist_fixture.h"
#include "support/png_decode.h"

namespace {

// Runs the game's award scripts and compares what they leave behind with fixed values. State
// passes between test and script through the game's globals: a test sets counters and flags, runs
// a script such as award_check or award_note_crash, then reads the globals, the sounds played and
// the settings file. NoFile gives a clean start, Sounds() hands over what was played since it was
// last asked, and Written() tells whether the file exists at that moment. A test that wants to see
// a new write therefore removes the file first.
GameFunc f_surface_create{"surface_create"}, f_surface_set_target{"surface_set_target"},
    f_surface_reset_target{"surface_reset_target"}, f_surface_save{"surface_save"}, f_surface_free{"surface_free"},
    f_draw_clear{"draw_clear"}, f_instanceof{"instanceof"}, f_struct_get_names{"variable_struct_get_names"},
    f_array_length{"array_length"};

GameVar v_stat_crashes{"stat_crashes"}, v_stat_full_t{"stat_full_t"}, v_goals_seen{"goals_seen"},
    v_stages_driven{"stages_driven"}, v_awards{"awards"}, v_eggs_seen{"eggs_seen"}, v_stage_clean{"stage_clean"},
    v_aw_toast{"aw_toast"}, v_award_toast_state{"award_toast_state"}, v_idx{"idx"}, v_t{"t"}, v_pl{"pl"},
    v_veh{"veh"}, v_spin{"spin"}, v_speed{"speed"}, v_top{"top"}, v_name{"name"}, v_desc{"desc"};

// Holds the three globals that the tests below replace with their own records, and puts them back
// afterwards, because a global outlives the test that set it.
class Awards : public PersistFixture {
protected:
    void SetUp() override
    {
        // The base is set up first here and torn down last below, so the globals are read and
        // restored while the base fixture stands.
        PersistFixture::SetUp();
        m_pl = Global(v_pl);
        m_veh = Global(v_veh);
        m_toast = Global(v_aw_toast);
        NoFile();
    }
    void TearDown() override
    {
        SetGlobal(v_pl, m_pl);
        SetGlobal(v_veh, m_veh);
        SetGlobal(v_aw_toast, m_toast);
        PersistFixture::TearDown();
    }
    // Turns on the first count flags of one row and clears none, so a case needs a fresh state
    // before it. The row is not stored back into the global: the write through r has to reach the
    // row that the global holds.
    static void SetFlags(const GameVar& var, int row, int count)
    {
        QFRValue r = Index(Global(var), row);
        for (int i = 0; i < count; ++i) SetIndex(r, i, true);
    }
    // The player's car at a speed, spinning or not, in a vehicle of top factor 1.
    static void Car(double speed, double spin)
    {
        // Both records are built new with nothing but the fields set here, so a script that reads
        // another field of the car or the vehicle needs that field added.
        QFRValue pl = NewEmptyStruct(Self(), Self());
        SetMember(pl, v_spin, spin);
        SetMember(pl, v_speed, speed);
        SetGlobal(v_pl, pl);
        QFRValue veh = NewEmptyStruct(Self(), Self());
        SetMember(veh, v_top, 1);
        SetGlobal(v_veh, veh);
    }
    static double ToastIdx() { return Num(Member(Global(v_aw_toast), v_idx)); }
    static bool Written() { return std::filesystem::exists(Ini()); }

    QFRValue m_pl, m_veh, m_toast;
};

TEST_F(Awards, ProgressTextsFollowTheCounters)
{
    struct Case {
        double award;
        void (*set)();
        const char* text;
    };
    // The rows fix the rounding and the caps. 25 crashes still read 10/10, and 4000 seconds still
    // read 5:00. Seconds are cut, not rounded: 59.99 gives 0:59 and 125.7 gives 2:05. Award 1
    // shows the best single cup, so 2 goals in row 0 and 4 in row 2 read 4/5, not 6. Awards 3, 5
    // and 7 read rows 0, 1 and 3 of the driven stages. A number that is no award, such as 8, -1 or
    // 2.5, gives an empty text.
    const Case cases[] = {
        {0, [] {}, "0/10"},
        {0, [] { SetGlobal(v_stat_crashes, 3); }, "3/10"},
        {0, [] { SetGlobal(v_stat_crashes, 25); }, "10/10"},
        {1, [] { SetFlags(v_goals_seen, 0, 2); SetFlags(v_goals_seen, 2, 4); }, "4/5"},
        {2, [] {}, "0:00/5:00"},
        {2, [] { SetGlobal(v_stat_full_t, 59.99); }, "0:59/5:00"},
        {2, [] { SetGlobal(v_stat_full_t, 125.7); }, "2:05/5:00"},
        {2, [] { SetGlobal(v_stat_full_t, 300); }, "5:00/5:00"},
        {2, [] { SetGlobal(v_stat_full_t, 4000); }, "5:00/5:00"},
        {3, [] { SetFlags(v_stages_driven, 0, 15); SetFlags(v_stages_driven, 1, 4); }, "15/15"},
        {5, [] { SetFlags(v_stages_driven, 0, 15); SetFlags(v_stages_driven, 1, 4); }, "4/15"},
        {6, [] {}, "0/15"},
        {7, [] { SetFlags(v_stages_driven, 3, 9); }, "9/15"},
        {4, [] {}, "OPEN"},
        {4, [] { SetIndex(Global(v_awards), 4, true); }, "DONE"},
        {8, [] {}, ""},
        {-1, [] {}, ""},
        {2.5, [] {}, ""},
    };
    for (const Case& c : cases) {
        // Without a fresh state the counters of the case before would show through: the 0:00 and
        // 0/15 rows set nothing themselves.
        NoFile();
        c.set();
        EXPECT_EQ(Text(Script(tws_Script_award_progress, c.award)), c.text) << c.award << " " << c.text;
    }
    // The last case left award 4 unheld, so after the switch to German its progress must be the
    // German word for open.
    Script(tws_Script_lang_apply, 0);
    EXPECT_EQ(Text(Script(tws_Script_award_progress, 4)), "OFFEN");
    EXPECT_EQ(Text(Member(Index(Script(tws_Script_award_defs), 2), v_name)), "BLEIFUSS");
}

// The award table in each language, with the done and open words of award 4.
TEST_F(Awards, TheTableReadsInEachLanguage)
{
    struct Award {
        const char* name[3];   // German, English, French
        const char* desc[3];
    };
    const Award table[8] = {
        {{"CRASHDUMMY", "CRASH DUMMY", "MANNEQUIN DE CHOC"},
         {"ZEHN UNFAELLE GESAMMELT", "TEN CRASHES COLLECTED", "DIX ACCIDENTS AU COMPTEUR"}},
        {{"RUMTREIBER", "DRIFTER", "VAGABOND"},
         {"ALLE FUENF ZIELE EINES CUPS ENTDECKT", "ALL FIVE GOALS OF ONE CUP FOUND", "LES CINQ FINS D UNE COUPE DECOUVERTES"}},
        {{"BLEIFUSS", "LEAD FOOT", "PIED DE PLOMB"},
         {"FUENF MINUTEN VOLLGAS INSGESAMT", "FIVE MINUTES FLAT OUT IN TOTAL", "CINQ MINUTES A FOND EN TOUT"}},
        {{"US OF A", "US OF A", "US OF A"},
         {"ALLE STRECKEN DES USA-CUPS", "ALL ROADS OF THE USA CUP", "TOUTES LES ROUTES DE LA COUPE USA"}},
        {{"VOLLKASKO", "NO CLAIMS", "SANS ACCROC"},
         {"EINE ETAPPE OHNE UNFALL", "ONE STAGE WITHOUT A CRASH", "UNE ETAPE SANS ACCIDENT"}},
        {{"DEUTSCHLANDTOUR", "GERMANY TOUR", "TOUR D ALLEMAGNE"},
         {"ALLE STRECKEN DES GERMANY-CUPS", "EVERY STAGE OF THE GERMANY CUP", "TOUTES LES ETAPES DE LA COUPE GERMANY"}},
        {{"KOETTBULLAR", "KOETTBULLAR", "KOETTBULLAR"},
         {"ALLE STRECKEN DES NORDICS-CUPS", "EVERY STAGE OF THE NORDICS CUP", "TOUTES LES ETAPES DE LA COUPE NORDICS"}},
        {{"GRAND TOURIST", "GRAND TOURIST", "GRAND TOURISTE"},
         {"ALLE STRECKEN DES EUROPE-CUPS", "ALL ROADS OF THE EUROPE CUP", "TOUTES LES ROUTES DE LA COUPE EUROPE"}},
    };
    const char* done[3] = {"GESCHAFFT", "DONE", "REUSSI"};
    const char* open[3] = {"OFFEN", "OPEN", "A FAIRE"};
    for (int lang = 0; lang < 3; ++lang) {
        Script(tws_Script_lang_apply, lang);
        // The table is fetched again after the switch, since its texts are those of the language
        // applied last.
        const QFRValue defs = Script(tws_Script_award_defs);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(Text(Member(Index(defs, i), v_name)), table[i].name[lang]) << lang << " " << i;
            EXPECT_EQ(Text(Member(Index(defs, i), v_desc)), table[i].desc[lang]) << lang << " " << i;
        }
        // Clears award 4, which the pass before left held. The language must survive this reset,
        // as the open word is expected in lang right after it.
        NoFile();
        EXPECT_EQ(Text(Script(tws_Script_award_progress, 4)), open[lang]) << lang;
        // The flag alone decides between the two words, so it is set directly without going
        // through an unlock.
        SetIndex(Global(v_awards), 4, true);
        EXPECT_EQ(Text(Script(tws_Script_award_progress, 4)), done[lang]) << lang;
    }
    // TearDown does not put the language back, and other tests here expect English words such as
    // DONE.
    Script(tws_Script_lang_apply, 1);
}

// Each row comes from the award_def constructor, with its two fields and no other, in
// whichever language built the table.
TEST_F(Awards, TheTableHoldsAwardDefRecords)
{
    for (int lang : {1, 0}) {
        Script(tws_Script_lang_apply, lang);
        const QFRValue defs = Script(tws_Script_award_defs);
        // Fatal on a mismatch, because the loop below indexes eight rows.
        ASSERT_EQ(Num(Call(Self(), Self(), f_array_length, defs)), 8);
        for (int i = 0; i < 8; ++i) {
            const QFRValue d = Index(defs, i);
            EXPECT_EQ(Text(Call(Self(), Self(), f_instanceof, d)), "award_def") << i;
            const QFRValue names = Call(Self(), Self(), f_struct_get_names, d);
            ASSERT_EQ(Num(Call(Self(), Self(), f_array_length, names)), 2) << i;
            // Compared as a set, so the order in which the runtime lists the fields does not
            // matter.
            const std::set<std::string> got = {Text(Index(names, 0)), Text(Index(names, 1))};
            EXPECT_EQ(got, (std::set<std::string>{"name", "desc"})) << i;
        }
    }
    // The literal's own constructor makes the same record.
    const LiteralConstructor awardDef{tws_Script_award_def};
    const QFRValue made = New(Self(), Self(), awardDef, Str("A"), Str("B"));
    EXPECT_EQ(Text(Call(Self(), Self(), f_instanceof, made)), "award_def");
    EXPECT_EQ(Text(Member(made, v_name)), "A");
    EXPECT_EQ(Text(Member(made, v_desc)), "B");
    Script(tws_Script_lang_apply, 1);
}

TEST_F(Awards, TheTenthCrashUnlocksOnce)
{
    // Nine crashes stay one short of the bound of ten. They count in memory and clear the stage's
    // clean flag, but no file is written yet.
    for (int i = 0; i < 9; ++i) Script(tws_Script_award_note_crash);
    EXPECT_FALSE(Written()) << "a crash alone writes nothing";
    EXPECT_TRUE(Sounds().empty());
    EXPECT_FALSE(bool(Global(v_stage_clean)));
    Script(tws_Script_award_note_crash);
    EXPECT_TRUE(bool(Script(tws_Script_award_have, 0)));
    // Reading the sounds also empties the list. The later check for silence after the eleventh
    // crash depends on that.
    EXPECT_EQ(Sounds(), std::vector<int>{kSndAward});
    EXPECT_EQ(ToastIdx(), 0);
    EXPECT_DOUBLE_EQ(Num(Member(Global(v_aw_toast), v_t)), 3.6);
    EXPECT_EQ(IniValue("award", "a0"), "1.000000");
    // The counter reaches the file together with the unlock: the nine crashes noted before it
    // appear here as part of the 10.
    EXPECT_EQ(IniValue("stats", "crashes"), "10.000000");
    // With the file gone, a write caused by the eleventh crash would show as a new file.
    std::filesystem::remove(Ini());
    Script(tws_Script_award_note_crash);
    EXPECT_TRUE(Sounds().empty());
    EXPECT_FALSE(Written());
    EXPECT_EQ(Num(Script(tws_Script_award_done_count)), 1);
}

TEST_F(Awards, FullThrottleCountsFromTheBoundAndWritesEachWholeSecond)
{
    const double dt = 1.0 / 60;
    struct Case {
        double speed, spin;
        bool counts;
    };
    // At a top factor of 1 the bound lies above 11819.9 and no higher than 11820, and 11820 itself
    // counts. A spinning car adds nothing however fast it is: 20000 with a spin of 0.5 leaves the
    // time at 10.
    for (const Case& c : {Case{11820, 0, true}, Case{11819.9, 0, false}, Case{20000, 0.5, false},
                          Case{14400, 0, true}}) {
        SetGlobal(v_stat_full_t, 10);
        Car(c.speed, c.spin);
        Script(tws_Script_award_note_speed, dt);
        EXPECT_DOUBLE_EQ(Num(Global(v_stat_full_t)), c.counts ? 10 + dt : 10) << c.speed;
    }
    Car(12000, 0);
    // One step takes 0.99 to about 1.007 and so past a whole second. The next step ends near
    // 1.023, inside the same second.
    SetGlobal(v_stat_full_t, 0.99);
    std::filesystem::remove(Ini());
    Script(tws_Script_award_note_speed, dt);
    EXPECT_TRUE(Written()) << "passing a whole second writes";
    std::filesystem::remove(Ini());
    Script(tws_Script_award_note_speed, dt);
    EXPECT_FALSE(Written()) << "within a second nothing is written";

    // 299.99 plus one step is about 300.007, which reaches the five minutes and unlocks award 2.
    SetGlobal(v_stat_full_t, 299.99);
    Script(tws_Script_award_note_speed, dt);
    EXPECT_TRUE(bool(Script(tws_Script_award_have, 2)));
    EXPECT_EQ(Sounds(), std::vector<int>{kSndAward});
    EXPECT_EQ(IniValue("award", "a2"), "1.000000");
    std::filesystem::remove(Ini());
    // This step passes 301, which would write if the award were still open, so the missing file
    // shows that holding it stops the writes.
    SetGlobal(v_stat_full_t, 300.99);
    Script(tws_Script_award_note_speed, dt);
    EXPECT_FALSE(Written()) << "no more writes once the award is held";
}

TEST_F(Awards, StagesAreMarkedOnceAndACleanFinishUnlocksAwardFour)
{
    // Lowered first, so that the true seen after stage 15 comes from the call. Stages run from 0
    // to 14: a number outside still starts a clean stage but is not marked as driven.
    SetGlobal(v_stage_clean, false);
    for (int s : {15, -1}) {
        Script(tws_Script_award_note_stage, s);
        EXPECT_TRUE(bool(Global(v_stage_clean))) << s;
        EXPECT_FALSE(Written()) << s;
    }
    // The chosen cup picks the row that is marked and the section of the file, here driven1.
    Script(tws_Script_track_use_cup, 1);
    Script(tws_Script_award_note_stage, 3);
    EXPECT_EQ(IniValue("driven1", "s3"), "1.000000");
    std::filesystem::remove(Ini());
    Script(tws_Script_award_note_stage, 3);
    EXPECT_FALSE(Written()) << "an already driven stage writes nothing";

    // Stage 3 is noted again among the fifteen, which does no harm. The full row belongs to cup 1,
    // so award 5 unlocks while award 3, fed by row 0, stays open.
    for (int s = 0; s < 15; ++s) Script(tws_Script_award_note_stage, s);
    EXPECT_TRUE(bool(Script(tws_Script_award_have, 5)));
    EXPECT_FALSE(bool(Script(tws_Script_award_have, 3)));
    EXPECT_EQ(ToastIdx(), 5);
    // Drops the sound of award 5, so that the check further down sees the one of award 4 alone.
    Sounds();

    Script(tws_Script_award_note_crash);
    Script(tws_Script_award_note_goal);
    EXPECT_FALSE(bool(Script(tws_Script_award_have, 4))) << "a crash in the stage";
    // Stage 4 is already driven, yet noting it makes the stage clean again. The goal that follows
    // can then unlock award 4.
    Script(tws_Script_award_note_stage, 4);
    Script(tws_Script_award_note_goal);
    EXPECT_TRUE(bool(Script(tws_Script_award_have, 4)));
    EXPECT_EQ(Sounds(), std::vector<int>{kSndAward});
    EXPECT_EQ(Text(Script(tws_Script_award_progress, 4)), "DONE");
}

TEST_F(Awards, TwoUnlocksInOneCheckLeaveTheToastOnTheHigher)
{
    // Both counters are past their bounds (12 of 10 crashes, 301 of 300 seconds) before the check
    // runs. There is a single toast record, so the later unlock replaces the earlier one, while
    // the sounds and the file keep both.
    SetGlobal(v_stat_crashes, 12);
    SetGlobal(v_stat_full_t, 301);
    Script(tws_Script_award_check);
    EXPECT_EQ(Sounds(), (std::vector<int>{kSndAward, kSndAward}));
    EXPECT_EQ(ToastIdx(), 2);
    EXPECT_EQ(IniValue("award", "a0"), "1.000000");
    EXPECT_EQ(IniValue("award", "a2"), "1.000000");
}

TEST_F(Awards, ExtrasCountOnlyInTheRaceRoom)
{
    Script(tws_Script_award_note_egg, 3);
    EXPECT_FALSE(bool(Index(Global(v_eggs_seen), 3))) << "the title room's road never counts";
    EXPECT_FALSE(Written());
}

TEST_F(Awards, TheToastTimerRunsDownToZero)
{
    // The constructor takes the award's number first and the remaining seconds second. An unlock
    // starts the same 3.6 seconds.
    SetGlobal(v_aw_toast, New(Self(), Self(), v_award_toast_state, 1, 3.6));
    int steps = 0;
    // 216 steps leave a hair above 0 (7.9e-15), and that still counts: one step more.
    while (Num(Member(Global(v_aw_toast), v_t)) > 0 && steps < 1000) {
        Script(tws_Script_award_toast_update, 1.0 / 60);
        ++steps;
    }
    EXPECT_EQ(steps, 217);
    // The last step ends below zero and is not clamped, so the exact value is kept to show that a
    // further update leaves it alone.
    const double left = Num(Member(Global(v_aw_toast), v_t));
    EXPECT_LT(left, 0.0);
    Script(tws_Script_award_toast_update, 1.0 / 60);
    EXPECT_EQ(Num(Member(Global(v_aw_toast), v_t)), left) << "at or below 0 it stays";
}

// The toast's left edge: the first column of its fill (RGB 18, 20, 34 at alpha 0.82 over
// black) in a row through the box. The outline's own pixels follow the runtime's line rule.
TEST_F(Awards, TheToastSlidesInRestsAndSlidesOut)
{
    if (!g_GraphicsInitialised) GTEST_SKIP() << "the game runs without graphics: nothing is drawn";
    SetIndex(Global(v_awards), 3, true);
    struct Case {
        double t;
        int left;                                 // -1: nothing of it in the picture
    };
    // The time runs backwards from 3.6. At 3.6 the toast is still outside the picture, at 1.0 it
    // rests with its fill from column 172, at 0.175 it has moved 76 columns back to the right, and
    // at 0 it is gone.
    for (const Case& c : {Case{3.6, -1}, Case{1.0, 172}, Case{0.175, 248}, Case{0, -1}}) {
        SetGlobal(v_aw_toast, New(Self(), Self(), v_award_toast_state, 3, c.t));
        const QFRValue surface = Call(Self(), Self(), f_surface_create, 320, 224);
        Call(Self(), Self(), f_surface_set_target, surface);
        // A black ground is needed twice: the fill's expected colour is a blend over black, and
        // the lit count takes any other colour as drawn.
        Call(Self(), Self(), f_draw_clear, 0);
        Script(tws_Script_award_toast_draw);
        // Drawing goes back to the normal target before the surface is saved and freed.
        Call(Self(), Self(), f_surface_reset_target);
        // The time in thousandths keeps the pictures apart: 1.0 is saved as toast_1000.png.
        const std::string name = "toast_" + std::to_string(int(c.t * 1000)) + ".png";
        Call(Self(), Self(), f_surface_save, surface, Str(name.c_str()));
        Call(Self(), Self(), f_surface_free, surface);

        std::ifstream in(SaveArea() + "/" + name, std::ios::binary);
        const Png png = DecodePng(std::string(std::istreambuf_iterator<char>(in), {}));
        ASSERT_TRUE(png.ok) << name;
        ASSERT_EQ(png.width, 320);
        int left = -1, lit = 0;
        for (int y = 0; y < 224; ++y)
            for (int x = 0; x < 320; ++x) {
                // Rows follow one another without padding, with four bytes to a pixel in the order
                // red, green, blue, alpha.
                const uint8_t* p = &png.rgba[size_t(y * 320 + x) * 4];
                if (p[0] || p[1] || p[2]) ++lit;
                // 18, 20 and 34 times 0.82 give 14.8, 16.4 and 27.9, hence 15, 16 and 28. The
                // margin of 2 allows for rounding in the blend.
                const bool fill = std::abs(p[0] - 15) <= 2 && std::abs(p[1] - 16) <= 2 && std::abs(p[2] - 28) <= 2;
                if (y == 60 && left < 0 && fill) left = x;
            }
        EXPECT_EQ(left, c.left) << "t " << c.t;
        if (c.left < 0) {
            // Stricter than finding no fill in row 60: no pixel of the whole picture may be lit.
            EXPECT_EQ(lit, 0) << "t " << c.t;
        }
    }
}

}  // namespace
