// The credits lines of the booted game: 41 lines in the credits screen's layout, each
// line's kind by its marker, the fixed texts, and only the sprite font's characters in
// what the screen shows.
#include <gtest/gtest.h>

#include <string>

#include "foundation/foundation.h"
#include "game_fixture.h"

namespace {

GameFunc f_array_length{"array_length"};

std::string AsText(const QFRValue& value)
{
    const char* text = value;
    return text != nullptr ? text : "<not a string>";
}

// The characters of the game's sprite font, as UTF-8.
bool InFont(const std::string& shown)
{
    static const std::u8string font = u8" !\"'(),-./0123456789:;<=>?+*%°ABCDEFGHIJKLMNOPQRSTUVWXYZÄÖÜ[]@";
    const std::string glyphs(font.begin(), font.end());
    for (size_t i = 0; i < shown.size();) {
        const size_t length = (static_cast<unsigned char>(shown[i]) & 0x80) != 0 ? 2 : 1;
        if (glyphs.find(shown.substr(i, length)) == std::string::npos) return false;
        i += length;
    }
    return true;
}

class Credits : public GameFixture {};

TEST_F(Credits, TheLinesFollowTheScreensLayout)
{
    // Kind of each line: T title, H heading, L link, P plain, B blank; and the lines
    // whose text is fixed.
    const char kinds[] = "TPBBHPBHPBBHPPPPBBHPBPLBBHPPPLPBBPPPPBBHB";
    const std::pair<int, const char*> fixed[] = {
        {1, "!FLINTOP: VEXRA"},
        {2, "AN ARCADE RACER, BUILT TO LEARN"},
        {5, "#DESIGN + PROGRAMMING"},
        {8, "#MUSIC AND ART"},
        {12, "#THANKS TO"},
        {19, "#SPECIAL THANKS TO"},
        {26, "#MAP DATA"},
        {27, "REAL-WORLD TRACKS USE MAP DATA"},
        {34, "ALL ART, MUSIC AND TRACK NAMES"},
        {35, "ARE ORIGINAL WORK. THIS GAME"},
        {36, "IMITATES THE GENRE BUT USES NO"},
        {37, "MATERIAL FROM THE ORIGINALS."},
        {40, "#THANKS FOR PLAYING"},
    };
    const QFRValue lines = Script(tws_Script_credits_lines);
    ASSERT_EQ(Call(Self(), Self(), f_array_length, lines).val, 41);
    for (int i = 0; i < 41; ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        const QFRValue value = Index(lines, i);
        ASSERT_EQ(value.kind, VALUE_STRING);
        const std::string line = AsText(value);
        const char kind = kinds[i];
        std::string shown = line;
        switch (kind) {
        case 'B': EXPECT_EQ(line, ""); break;
        case 'T': EXPECT_EQ(line.substr(0, 1), "!"); break;
        case 'H': EXPECT_EQ(line.substr(0, 1), "#"); break;
        case 'L': {
            EXPECT_EQ(line.substr(0, 1), "^");
            const size_t bar = line.find('|');
            ASSERT_NE(bar, std::string::npos) << "a link has a target";
            EXPECT_GT(bar, 1u) << "and a shown text";
            EXPECT_EQ(line.substr(bar + 1, 8), "https://");
            shown = line.substr(0, bar);
            break;
        }
        default:
            EXPECT_FALSE(line.empty());
            EXPECT_EQ(std::string("!#^").find(line[0]), std::string::npos) << "a plain line has no marker";
        }
        if (kind != 'P' && kind != 'B') shown = shown.substr(1);
        if (kind != 'B') {
            EXPECT_FALSE(shown.empty());
        }
        EXPECT_TRUE(InFont(shown)) << shown;
    }
    for (auto [number, text] : fixed) EXPECT_EQ(AsText(Index(lines, number - 1)), text) << "line " << number;
}

TEST_F(Credits, EveryCallGivesANewList)
{
    const QFRValue a = Script(tws_Script_credits_lines), b = Script(tws_Script_credits_lines);
    ASSERT_NE(a.pArray, b.pArray);
    for (int i = 0; i < 41; ++i) EXPECT_EQ(AsText(Index(a, i)), AsText(Index(b, i)));
}

}  // namespace
