// Text layout in a monospaced chunk font (every character 10 pixels, lines of 16):
// splitting at breaks and by word wrap, measuring blocks, the current font and
// alignments, and the laid-out blocks of text elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "font_fixtures.h"
#include "gfx/frame_timing.h"
#include "support/output_capture.h"

namespace {

class TextLayout : public FontTest {
protected:
    void SetUp() override
    {
        FontTest::SetUp();
        const uint32_t page = m_writer.PageEntry(256, 16);
        std::vector<uint32_t> glyphs;
        for (int c = 32; c < 127; ++c) glyphs.push_back(m_writer.Glyph({c, 0, 0, c == ' ' ? 0 : 8, 16, 10}));
        ASSERT_TRUE(m_writer.Load(m_writer.Chunk({m_writer.Record(false, "fnt_mono", "Mono", 12, glyphs, page)}), 17));
        GR_Text_Set_Font(0);
    }
    static std::vector<std::string> Lines(const TStringList& list)
    {
        std::vector<std::string> out;
        for (const TStringLine& line : list.lines) {
            std::string s;
            for (const uint32_t* c = list.Text(line); *c != 0; ++c) s += char(*c);
            out.push_back(s);
        }
        return out;
    }
    static std::vector<std::string> Split(const char* text, int wrap)
    {
        TStringList list;
        SetFont();
        Split_TextBlock(text, wrap, list);
        return Lines(list);
    }
    FontChunkWriter m_writer;
};

using L = std::vector<std::string>;

// The text module's end forgets the debug font, whose
// texture goes with the device: the next start loads it anew.
TEST_F(TextLayout, TheEndForgetsTheDebugFont)
{
    Texture* const held = g_pDebugFont;
    alignas(16) unsigned char stand[16] = {};    // never read: only the pointer is forgotten
    g_pDebugFont = reinterpret_cast<Texture*>(stand);
    FINALIZE_Graphics_Text();
    EXPECT_EQ(g_pDebugFont, nullptr);
    g_pDebugFont = held;
}

TEST_F(TextLayout, SplittingAtBreaksAndByWidth)
{
    struct Case {
        const char* text;
        int wrap;
        L lines;
    } cases[] = {
        {"", -1, {}},
        {"A\r\nB", -1, {"A", "B"}},
        {"A\n\rB", -1, {"A", "B"}},
        {"A\r\rB", -1, {"A", "", "B"}},
        {"a\n\nb", -1, {"a", "", "b"}},
        {"ab\n", -1, {"ab"}},
        {"a b c", -1, {"a b c"}},
        // Two words of 60 in 100: each a line, the space between consumed.
        {"abcdef ghijkl", 100, {"abcdef", "ghijkl"}},
        // A word wider than the width stays whole; the next word starts a new line.
        {"abcdefghijklmno pq", 100, {"abcdefghijklmno", "pq"}},
        {"ab cd ef", 55, {"ab cd", "ef"}},
        {"   ab", 100, {"   ab"}},
        {"ab cd\r\nef", 100, {"ab cd", "ef"}},
        {"ab  cd", 40, {"ab", "cd"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.wrap), c.lines) << c.text << " / " << c.wrap;
}

TEST_F(TextLayout, AWidthThatFitsNothingStopsTheSplit)
{
    OutputCapture capture;
    EXPECT_EQ(Split("ab cd", 0), L{});
    EXPECT_NE(capture.Text().find("string \"ab cd\" with width 0 - unable to fit"), std::string::npos);
    EXPECT_EQ(GR_Text_Width("ab cd", -1, 0, 0.0f), 0);
    EXPECT_EQ(GR_Text_Height("ab cd", -1, 0), 0);
}

TEST_F(TextLayout, BlockMeasures)
{
    struct Case {
        const char* text;
        int separation, wrap;
        float spacing;
        int width, height;
    } cases[] = {
        {"", -1, -1, 0.0f, 0, 0},          {"abc", -1, -1, 0.0f, 30, 16},   {"a\nbcd\nef", -1, -1, 0.0f, 30, 48},
        {"a\nbcd\nef", 20, -1, 0.0f, 30, 56}, {"abcdef ghijkl", -1, 100, 0.0f, 60, 32},
        {"abc", -1, -1, 2.5f, 34, 16},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GR_Text_Width(c.text, c.separation, c.wrap, c.spacing), c.width) << c.text;
        EXPECT_EQ(GR_Text_Height(c.text, c.separation, c.wrap), c.height) << c.text;
    }
}

// How many leading characters fit a width: 10 pixels each plus the spacing; at least
// one, however narrow the width.
TEST_F(TextLayout, CharactersThatFitAWidth)
{
    const std::vector<uint32_t> text = {'a', 'b', 'c', 'd', 0};
    struct Case {
        int count;
        float width, spacing;
        int fit;
        float fitWidth;
    } cases[] = {
        {4, 35.0f, 0.0f, 3, 30.0f}, {4, 40.0f, 0.0f, 4, 40.0f}, {4, 100.0f, 0.0f, 4, 40.0f},
        {2, 100.0f, 0.0f, 2, 20.0f}, {4, 35.0f, 2.0f, 2, 24.0f}, {4, 5.0f, 0.0f, 1, 10.0f},
        {5, 100.0f, 2.0f, 5, 48.0f},              // the terminator adds no spacing
    };
    for (const Case& c : cases) {
        float w = -1.0f;
        EXPECT_EQ(MaxCharsToFitWidth(text.data(), c.count, c.width, SetFont(), c.spacing, w), c.fit)
            << c.count << " in " << c.width << " spaced " << c.spacing;
        EXPECT_EQ(w, c.fitWidth) << c.count << " in " << c.width << " spaced " << c.spacing;
    }
}

TEST_F(TextLayout, CurrentFontAndAlignments)
{
    EXPECT_EQ(GR_Text_Get_Font(), 0);
    GR_Text_Set_Font(5);
    EXPECT_EQ(GR_Text_Get_Font(), -1);
    // The built-in font: 96 characters of one advance, 13-pixel lines.
    const CFontTW* builtin = SetFont();
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(builtin->m_NumGlyphs, 96);
    EXPECT_EQ(GR_Text_Width("Hello", -1, -1, 0.0f), 40);
    EXPECT_EQ(GR_Text_Height("a\nb", -1, -1), 26);
    struct Case {
        int set, get;
    } aligns[] = {{0, 0}, {1, 1}, {2, 2}, {3, 0}, {-1, 0}};
    for (const Case& c : aligns) {
        GR_Text_Set_HAlign(c.set);
        GR_Text_Set_VAlign(c.set);
        EXPECT_EQ(GR_Text_Get_HAlign(), c.get);
        EXPECT_EQ(GR_Text_Get_VAlign(), c.get);
    }
    GR_Text_Set_Font(0);
    GR_Text_Set_HAlign(2);
    GR_Text_ResetToDefault();
    EXPECT_EQ(GR_Text_Get_Font(), -1);
    EXPECT_EQ(GR_Text_Get_HAlign(), 0);
}

// ---------------------------------------------------------------- text elements

struct Laid {
    L lines;
    std::vector<float> ys, xs, extras;
    float width, height;
};

Laid Layout(const char* text, float fw, float fh, int align, bool wrap, int mode, float cs, float ls, float ps)
{
    TStringList list;
    Laid out{};
    Split_TextBlock_IDEstyle(text, list, fw, fh, align, wrap, mode, cs, ls, ps, out.width, out.height);
    for (const TStringLine& line : list.lines) {
        std::string s;
        for (const uint32_t* c = list.Text(line); *c != 0; ++c) s += char(*c);
        out.lines.push_back(s);
        out.ys.push_back(line.y);
        out.xs.push_back(line.x);
        out.extras.push_back(line.spaceExtra);
    }
    return out;
}

TEST_F(TextLayout, TextElementsWithoutWrapping)
{
    const Laid a = Layout("ab\ncde", 1e9f, 1e9f, 0, false, 0, 0, 2, 0);
    const Laid b = Layout("ab\ncde", 1e9f, 1e9f, 0, false, 0, 0, 2, 7);
    EXPECT_EQ(a.lines, (L{"ab", "cde"}));
    EXPECT_EQ(a.ys, (std::vector<float>{0, 18}));
    EXPECT_EQ(b.ys, a.ys);                        // paragraph spacing never moves lines here
    EXPECT_EQ(a.height, 34.0f);
    EXPECT_EQ(b.height, a.height);
    EXPECT_EQ(a.width, 30.0f);
    // Centred and right-aligned against the widest line.
    EXPECT_EQ(Layout("ab\ncde", 1e9f, 1e9f, 1, false, 0, 0, 0, 0).xs, (std::vector<float>{5, 0}));
    EXPECT_EQ(Layout("ab\ncde", 1e9f, 1e9f, 2, false, 0, 0, 0, 0).xs, (std::vector<float>{10, 0}));
}

TEST_F(TextLayout, TextElementsWrapped)
{
    // Three spaces between two words become one.
    const Laid spaces = Layout("ab   cd", 1000, 1000, 0, true, 0, 0, 0, 0);
    EXPECT_EQ(spaces.lines, (L{"ab cd"}));
    EXPECT_EQ(spaces.width, 50.0f);

    // A paragraph of spaces only still takes a line height and both spacings.
    const Laid blank = Layout("ab\n   \ncd", 1000, 1000, 0, true, 0, 0, 2, 5);
    EXPECT_EQ(blank.lines, (L{"ab", "cd"}));
    EXPECT_EQ(blank.ys, (std::vector<float>{0, 46}));
    EXPECT_EQ(blank.height, 62.0f);

    // Justified: every line but a paragraph's last spreads to the frame.
    const Laid just = Layout("aa bb cc dd", 55, 1000, 3, true, 0, 0, 0, 0);
    EXPECT_EQ(just.lines, (L{"aa bb", "cc dd"}));
    EXPECT_EQ(just.extras, (std::vector<float>{5, 0}));

    // Wrap mode 1 breaks a word wider than the frame; otherwise it stays whole.
    EXPECT_EQ(Layout("abcdefgh", 35, 1000, 0, true, 1, 0, 0, 0).lines, (L{"abc", "def", "gh"}));
    EXPECT_EQ(Layout("x abcdefgh y", 35, 1000, 0, true, 1, 0, 0, 0).lines, (L{"x", "abc", "def", "gh", "y"}));
    // Against a negative frame every character is a line of its own, and the word ends.
    EXPECT_EQ(Layout("abc de", -5, 1000, 0, true, 1, 0, 0, 0).lines, (L{"a", "b", "c", "d", "e"}));
    const Laid whole = Layout("abcdefgh xy", 35, 1000, 0, true, 0, 0, 0, 0);
    EXPECT_EQ(whole.lines, (L{"abcdefgh", "xy"}));
    EXPECT_EQ(whole.width, 80.0f);

    // Middle and bottom of a 100-pixel frame for three lines of 16.
    EXPECT_EQ(Layout("a\nb\nc", 100, 100, 1 << 8, true, 0, 0, 0, 0).ys, (std::vector<float>{26, 42, 58}));
    EXPECT_EQ(Layout("a\nb\nc", 100, 100, 2 << 8, true, 0, 0, 0, 0).ys, (std::vector<float>{52, 68, 84}));
}

TEST_F(TextLayout, MeasuringInAnotherFontKeepsTheCurrentOne)
{
    GR_Text_Set_Font(-1);
    float w = 0, h = 0;
    GR_Text_Measure_IDEStyle("abc\nd", 0, 1, 2, 3, w, h);
    EXPECT_EQ(w, 32.0f);
    EXPECT_EQ(h, 34.0f);
    EXPECT_EQ(GR_Text_Get_Font(), -1);
    GR_Text_Set_Font(0);
    GR_Text_Measure_IDEStyleW("abcdef ghijkl", -1, 100, true, 0, 0, 0, 0, w, h);
    EXPECT_EQ(w, 48.0f);                          // built-in font: 6 of 8 pixels
    EXPECT_EQ(h, 26.0f);
    EXPECT_EQ(GR_Text_Get_Font(), 0);
}

}  // namespace
