// The text lookup: three languages, the key itself for a key no table holds, the
// player's choice clamped and stored, each language named in itself, the records that
// hold texts rebuilt, and the system's language from the locale variables.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "foundation/foundation.h"
#include "game_fixture.h"
#include "support/output_capture.h"
#include "platform/os/os_queries.h"

namespace {

GameVar v_lang{"lang"}, v_aw_defs{"aw_defs"}, v_name{"name"};
GameFunc f_ini_open{"ini_open"}, f_ini_read_real{"ini_read_real"}, f_ini_close{"ini_close"};

std::string AsText(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "<not a string>";
}

class Lang : public GameFixture {
protected:
    void TearDown() override { Script(tws_Script_lang_apply, 1); }
};

TEST_F(Lang, KeysAnswerInTheCurrentLanguage)
{
    struct Case {
        int language;
        const char* back;                         // act_back
        const char* unlocked;                     // aw_unlocked
    };
    for (const Case& c : {Case{1, "BACK", "AWARD"}, Case{0, "ZURUECK", nullptr}, Case{2, "RETOUR", nullptr}}) {
        Script(tws_Script_lang_apply, c.language);
        EXPECT_EQ(AsText(Script(tws_Script_L, "act_back")), c.back);
        // A key no table holds answers with itself, in every language.
        EXPECT_EQ(AsText(Script(tws_Script_L, "no_such_key")), "no_such_key");
        if (c.unlocked != nullptr) {
            EXPECT_EQ(AsText(Script(tws_Script_L, "aw_unlocked")), c.unlocked);
        }
    }
    const QFRValue five = Script(tws_Script_L, 5);
    EXPECT_EQ(five.kind, VALUE_REAL);
    EXPECT_EQ(five.val, 5.0);
    EXPECT_TRUE(IsUndefined(Script(tws_Script_L)));
}

TEST_F(Lang, TheChoiceIsClampedAndEachLanguageNamesItself)
{
    // A fractional choice is kept as it is; the texts are those of its integer part.
    const struct {
        double asked, kept;
        const char* back;
    } cases[] = {{7.0, 2.0, "RETOUR"}, {-1.0, 0.0, "ZURUECK"}, {1.0, 1.0, "BACK"}, {1.5, 1.5, "BACK"}};
    for (auto [asked, kept, back] : cases) {
        Script(tws_Script_lang_apply, asked);
        EXPECT_EQ(double(Global(v_lang).val), kept) << asked;
        EXPECT_EQ(AsText(Script(tws_Script_L, "act_back")), back) << asked;
        EXPECT_EQ(AsText(Script(tws_Script_lang_label, 0)), "DEUTSCH");
        EXPECT_EQ(AsText(Script(tws_Script_lang_label, 1)), "ENGLISH");
        EXPECT_EQ(AsText(Script(tws_Script_lang_label, 2)), "FRANCAIS");
    }
}

// A label outside the three languages fails in the array read, as any read past an
// array's end does; the caller only ever asks for the current language.
TEST_F(Lang, ALabelOutsideTheThreeIsAnArrayReadError)
{
    ErrorCapture errors;
    for (const double i : {3.0, -1.0}) {
        const std::string report = errors.During([&] { Script(tws_Script_lang_label, i); });
        EXPECT_NE(report.find("index out of bounds request " + std::to_string(int(i)) + " maximum size is 3"),
                  std::string::npos)
            << i << ": " << report;
    }
}

TEST_F(Lang, ApplyingRebuildsTheRecordsAndStoresTheChoice)
{
    Script(tws_Script_lang_apply, 2);
    const QFRValue first = Index(Global(v_aw_defs), 0);
    EXPECT_EQ(AsText(Member(first, v_name)), AsText(Script(tws_Script_L, "aw_crash")));
    EXPECT_NE(AsText(Member(first, v_name)), "CRASH DUMMY");
    Call(Self(), Self(), f_ini_open, "pelmont.ini");
    const QFRValue stored = Call(Self(), Self(), f_ini_read_real, "options", "lang", -1);
    Call(Self(), Self(), f_ini_close);
    EXPECT_EQ(stored.val, 2.0);
}

TEST(LanguageFromLocale, TheFirstSetVariableGivesTwoLetters)
{
    struct Case {
        const char *language, *lcAll, *lcMessages, *lang, *expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "de"},
        {nullptr, nullptr, nullptr, "fr_FR.UTF-8", "fr"},
        {nullptr, nullptr, nullptr, "es_ES.UTF-8", "es"},
        {"fr_CA:en", "de_DE.UTF-8", nullptr, "en_US.UTF-8", "fr"},
        {"", "de_AT.UTF-8", "fr_FR", "en_US", "de"},
        {nullptr, "", "fr_FR.UTF-8", "de_DE", "fr"},
        {nullptr, nullptr, nullptr, "C.UTF-8", ""},
        {nullptr, nullptr, nullptr, "POSIX", ""},
        {nullptr, nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageFromLocale(c.language, c.lcAll, c.lcMessages, c.lang), c.expected);
}

// The language the game picks from the system: a fresh process booted with LANG set,
// each answer its exit status.
TEST(LangFromSystem, FollowsLang)
{
    if (std::getenv("TW_GAME_LANG_PROBE") != nullptr) {
        GameFixture::SetUpTestSuite();
        std::_Exit(int(GameFixture::Script(tws_Script_lang_from_system).val));
    }
    for (auto [lang, expected] : {std::pair{"de_DE.UTF-8", 0}, {"fr_FR.UTF-8", 2}, {"es_ES.UTF-8", 1}}) {
        const std::string command = std::string("env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG=") + lang +
                                    " TW_GAME_LANG_PROBE=1 /proc/" + std::to_string(getpid()) +
                                    "/exe --gtest_filter=LangFromSystem.FollowsLang >/dev/null 2>&1";
        const int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << lang;
        EXPECT_EQ(WEXITSTATUS(status), expected) << lang;
    }
}

}  // namespace
