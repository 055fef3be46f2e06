// The cheat codes of the booted game: entries as typed (case, blanks, a blank inside),
// found and already-found codes, the unknown code's sound, the summary in every
// language, and the flags as the settings file holds them after an entry.
#include <set>
#include <string>

#include "persist_fixture.h"

namespace {

// Types codes into the game's cheat scripts and checks the answers against the flags, the sounds
// and the settings file. A row of the cheat table shares its index with the arrays cheat_found and
// cheat_on, so a test can switch a cheat off by its row. The code is what a player types, while
// the id names the cheat in cheat_on queries and as a key of the file. Found and on are separate
// states: a new code sets both, and switching a cheat off leaves it found.
GameFunc f_instanceof{"instanceof"}, f_struct_get_names{"variable_struct_get_names"},
    f_array_length{"array_length"};

GameVar v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"}, v_id{"id"},
    v_code{"code"}, v_name{"name"}, v_desc{"desc"};

class Cheats : public PersistFixture {};

// Each row of the table comes from the cheat_def constructor, with its four fields and
// no other; the literal's own constructor makes the same record.
TEST_F(Cheats, TheTableHoldsCheatDefRecords)
{
    const std::set<std::string> fields = {"id", "code", "name", "desc"};
    const QFRValue defs = Script(tws_Script_cheat_defs);
    // Fatal on a mismatch, because the loop and the checks after it index the rows.
    ASSERT_EQ(Num(Call(Self(), Self(), f_array_length, defs)), 5);
    for (int i = 0; i < 5; ++i) {
        const QFRValue d = Index(defs, i);
        EXPECT_EQ(Text(Call(Self(), Self(), f_instanceof, d)), "cheat_def") << i;
        const QFRValue names = Call(Self(), Self(), f_struct_get_names, d);
        std::set<std::string> got;
        for (int f = 0; f < Num(Call(Self(), Self(), f_array_length, names)); ++f) got.insert(Text(Index(names, f)));
        EXPECT_EQ(got, fields) << i;
    }
    EXPECT_EQ(Text(Member(Index(defs, 3), v_code)), "MOLTENCLAW");
    EXPECT_EQ(Text(Member(Index(defs, 0), v_name)), "TIME JUMP");
    const LiteralConstructor cheatDef{tws_Script_cheat_def};
    // Four different letters show that the arguments land in the fields in the order id, code,
    // name, desc.
    const QFRValue made = New(Self(), Self(), cheatDef, Str("a"), Str("B"), Str("C"), Str("D"));
    EXPECT_EQ(Text(Call(Self(), Self(), f_instanceof, made)), "cheat_def");
    EXPECT_EQ(Text(Member(made, v_id)), "a");
    EXPECT_EQ(Text(Member(made, v_code)), "B");
    EXPECT_EQ(Text(Member(made, v_name)), "C");
    EXPECT_EQ(Text(Member(made, v_desc)), "D");
}

TEST_F(Cheats, EntriesAreMatchedAfterTrimmingAndUpperCasing)
{
    NoFile();
    struct Case {
        const char* typed;
        const char* message;
        std::vector<int> sounds;
        int found;                                // the row found by it, -1 for none
    };
    // The rows build on each other and must stay in this order: QUADRIXO is already unlocked only
    // because the row before found it. Blanks and tabs at the ends are dropped, one inside is kept
    // and makes the code unknown. An entry with nothing left after trimming gives neither message
    // nor sound. The id dcooudfcb is not a code, so typing it fails.
    const Case cases[] = {
        {"  quadrixo \t", "UNLOCKED: TIME JUMP", {kSndAward}, 0},
        {"QUADRIXO", "ALREADY UNLOCKED: TIME JUMP", {}, -1},
        {"QUAD RIXO", "UNKNOWN CODE", {kSndCheatUnknown}, -1},
        {"", "", {}, -1},
        {"   ", "", {}, -1},
        {"HarvestMoonly", "UNLOCKED: BADGE", {kSndAward}, 1},
        {"dcooudfcb", "UNKNOWN CODE", {kSndCheatUnknown}, -1},
        {"granitepond", "UNLOCKED: HOLIDAYS", {kSndAward}, 4},
    };
    int found = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(Text(Script(tws_Script_cheat_try, c.typed)), c.message) << c.typed;
        EXPECT_EQ(Sounds(), c.sounds) << c.typed;
        // Entries that find nothing new have no row to look up.
        if (c.found < 0) continue;
        ++found;
        EXPECT_TRUE(bool(Index(Global(v_cheat_found), c.found))) << c.typed;
        EXPECT_TRUE(bool(Index(Global(v_cheat_on), c.found))) << c.typed;
    }
    // The total catches flags raised by mistake: three entries found something, so three flags may
    // be set.
    EXPECT_EQ(Num(Script(tws_Script_count_true, Global(v_cheat_found))), found);
    // Written at once, as found and on.
    EXPECT_EQ(IniValue("cheat", "dcooudfcb"), "1.000000");
    EXPECT_EQ(IniValue("cheat", "dcooudfcb_on"), "1.000000");
    // A cheat not found yet is in the file as well, with 0.
    EXPECT_EQ(IniValue("cheat", "bluefoxtrot"), "0.000000");
}

TEST_F(Cheats, AFoundCheatSwitchedOffStaysOff)
{
    NoFile();
    Script(tws_Script_cheat_try, "BLUEFOXTROT");
    EXPECT_TRUE(bool(Script(tws_Script_cheat_on, "bluefoxtrot")));
    EXPECT_TRUE(bool(Script(tws_Script_cheat_any)));
    // Row 2 is the cheat with the id bluefoxtrot.
    SetIndex(Global(v_cheat_on), 2, false);
    EXPECT_FALSE(bool(Script(tws_Script_cheat_any))) << "found but off is not active";
    // Typing the code again reports it as unlocked but must not switch it back on, which the next
    // check confirms.
    EXPECT_EQ(Text(Script(tws_Script_cheat_try, "bluefoxtrot")), "ALREADY UNLOCKED: GHOST RIDE");
    EXPECT_FALSE(bool(Script(tws_Script_cheat_on, "bluefoxtrot")));
    EXPECT_FALSE(bool(Script(tws_Script_cheat_on, "nosuchcheat")));
    // This is the size of the table, not the number of cheats found, which is 1 here.
    EXPECT_EQ(Num(Script(tws_Script_cheat_count)), 5);
}

TEST_F(Cheats, TheSummaryCountsActiveOfFoundInEveryLanguage)
{
    NoFile();
    // With nothing found, the summary is an invitation to enter a code, in the order German,
    // English, French.
    const char* const enter[3] = {"CODE EINGEBEN", "ENTER A CODE", "SAISIR UN CODE"};
    for (int lang = 0; lang < 3; ++lang) {
        Script(tws_Script_lang_apply, lang);
        EXPECT_EQ(Text(Script(tws_Script_cheat_summary)), enter[lang]);
    }
    Script(tws_Script_cheat_try, "MOLTENCLAW");
    Script(tws_Script_cheat_try, "GRANITEPOND");
    // Of the two cheats found, rows 3 and 4, one is now off. The first number of the summary
    // counts those still on, the second those found.
    SetIndex(Global(v_cheat_on), 3, false);
    for (int lang = 0; lang < 3; ++lang) {
        Script(tws_Script_lang_apply, lang);
        EXPECT_EQ(Text(Script(tws_Script_cheat_summary)), "1 VON 2 AKTIV") << lang;
    }
    // A language change rebuilds the names, the flags keep their rows.
    Script(tws_Script_lang_apply, 1);
    EXPECT_EQ(Text(Script(tws_Script_cheat_try, "QUADRIXO")), "UNLOCKED: TIME JUMP");
    Script(tws_Script_lang_apply, 0);
    // The same code now answers with the German name, and as already found: row 0 kept its flag
    // while the table was built anew.
    EXPECT_EQ(Text(Script(tws_Script_cheat_try, "QUADRIXO")), "SCHON FREIGESCHALTET: ZEITSPRUNG");
    EXPECT_TRUE(bool(Script(tws_Script_cheat_on, "dcooudfcb")));
    EXPECT_TRUE(bool(Script(tws_Script_cheat_on, "granitepond")));
}

}  // namespace
