// UTF-8 text helpers against Python's str (tests/data/make_utf8_cases.py), the cases
// that trip careless decoders, and the word-at-a-time count at the very end of a page.
#include "core/utf8.h"
#include "support/suite_paths.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------- the Python table

struct Cases {
    struct Text {
        std::string bytes;
        std::vector<int> chars;
    };
    // Offsets in the table count bytes from the start of the text, not characters.
    struct Find {
        std::string text, part;
        long offset;                              // -1: not found
    };
    struct ReverseFind {
        std::string text;
        int a, b;
        long offset;
    };
    struct Compare {
        std::string a, b;
        int n;                                    // pairs for utf8_strncmp; unused otherwise
        int expected;                             // sign, or 1/0 for equal ignoring case
    };
    std::vector<Text> texts;
    std::vector<Find> finds;
    std::vector<ReverseFind> reverseFinds;
    std::vector<Compare> compares, prefixCompares, caseBlind;
    std::set<int> spaces;
};

// Turns pairs of hex digits into bytes, so "c3a9" becomes the two bytes 0xC3 0xA9. The table
// writes an empty text as "-", because reading fields with >> would skip over an empty one.
std::string FromHex(const std::string& hex)
{
    std::string out;
    if (hex == "-")
        return out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

int HexInt(const std::string& hex) { return std::stoi(hex, nullptr, 16); }

// Reads the table once, on the first call; later calls share the same object. A missing file
// raises no error here and just leaves the lists empty, which is why the tests first assert that
// their list has entries.
const Cases& LoadCases()
{
    static const Cases cases = [] {
        Cases c;
        std::ifstream in(std::string(TW_TEST_DATA) + "/utf8_cases.txt");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string kind, x, y, z;
            f >> kind;
            if (kind == "text") {
                Cases::Text t;
                f >> x >> y;
                t.bytes = FromHex(x);
                // The code points are one field of hex numbers parted by commas: "41,e9" gives
                // 0x41 and 0xE9. A "-" gives an empty list.
                std::istringstream list(y == "-" ? "" : y);
                for (std::string cp; std::getline(list, cp, ',');)
                    t.chars.push_back(HexInt(cp));
                c.texts.push_back(t);
            } else if (kind == "find") {
                long offset;
                f >> x >> y >> offset;
                c.finds.push_back({FromHex(x), FromHex(y), offset});
            } else if (kind == "rfind") {
                long offset;
                f >> x >> y >> z >> offset;
                c.reverseFinds.push_back({FromHex(x), HexInt(y), HexInt(z), offset});
            } else if (kind == "cmp" || kind == "icmp") {
                int expected;
                f >> x >> y >> expected;
                (kind == "cmp" ? c.compares : c.caseBlind).push_back({FromHex(x), FromHex(y), 0, expected});
            } else if (kind == "ncmp") {
                int n, expected;
                f >> x >> y >> n >> expected;
                c.prefixCompares.push_back({FromHex(x), FromHex(y), n, expected});
            } else if (kind == "space") {
                // A line of this kind holds any number of code points, read until the line runs
                // out.
                while (f >> x)
                    c.spaces.insert(HexInt(x));
            }
        }
        return c;
    }();
    return cases;
}

// The table holds just the sign of a comparison, while the functions may return a difference: 7
// becomes 1 and -3 becomes -1.
int Sign(int v) { return (v > 0) - (v < 0); }

long Offset(const char* found, const char* text) { return found ? long(found - text) : -1; }

// ---------------------------------------------------------------- a page with nothing after it

// Two pages, the second unreadable: a text placed with its terminator on the first
// page's last byte crashes any read that goes past the terminator's aligned word.
class GuardedPage {
public:
    GuardedPage()
    {
        // mprotect works on whole pages, so the size is asked of the system and not assumed.
        m_pageSize = size_t(sysconf(_SC_PAGESIZE));
        void* base = mmap(nullptr, 2 * m_pageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED)
            return;
        m_base = static_cast<char*>(base);
        if (mprotect(m_base + m_pageSize, m_pageSize, PROT_NONE) != 0) {
            munmap(m_base, 2 * m_pageSize);
            // A null base marks the failure for Ready and keeps the destructor from unmapping the
            // pages a second time.
            m_base = nullptr;
        }
    }
    ~GuardedPage()
    {
        if (m_base)
            munmap(m_base, 2 * m_pageSize);
    }
    GuardedPage(const GuardedPage&) = delete;
    GuardedPage& operator=(const GuardedPage&) = delete;

    bool Ready() const { return m_base != nullptr; }
    // Puts the text so that its terminator is the last readable byte. With pages of 4096 bytes, a
    // text of 3 bytes starts at offset 4092 and its terminator lies at 4095. The text and its
    // terminator must fit in one page. Each call may overwrite the text placed before, so a test
    // that needs two texts at once uses two pages.
    char* Place(const std::string& bytes)
    {
        char* text = m_base + m_pageSize - bytes.size() - 1;
        memcpy(text, bytes.data(), bytes.size());
        text[bytes.size()] = '\0';
        return text;
    }

private:
    char* m_base = nullptr;
    size_t m_pageSize = 0;
};

}  // namespace

// ---------------------------------------------------------------- against Python

TEST(Utf8, DecodesCountsAndEncodesLikePython)
{
    const Cases& cases = LoadCases();
    ASSERT_FALSE(cases.texts.empty()) << "missing " + std::string(TW_TEST_DATA) + "/utf8_cases.txt";
    for (const Cases::Text& t : cases.texts) {
        const char* text = t.bytes.c_str();
        EXPECT_EQ(utf8_strlen(text), int(t.chars.size())) << t.bytes;

        const char* cursor = text;
        // Walks the same text with utf8_next_char, while cursor uses utf8_extract_char. Both must
        // land on the same byte after each character.
        const char* skipper = text;
        // Four spare bytes leave room for one more character of the widest form. The filler keeps
        // stale bytes from looking like a correct result.
        std::string encoded(t.bytes.size() + 4, 'x');
        char* out = encoded.data();
        for (int ch : t.chars) {
            SCOPED_TRACE(testing::Message() << "U+" << std::hex << ch);
            EXPECT_EQ(utf8_get_char(cursor), ch);
            EXPECT_EQ(utf8_char_size(cursor), utf8_char_size(ch));
            // Keeps the start of the character, so its size and its original bytes can be compared
            // once the cursor has moved on.
            const char* before = cursor;
            EXPECT_EQ(utf8_extract_char(cursor), ch);
            EXPECT_EQ(cursor - before, utf8_char_size(ch));
            utf8_next_char(skipper);
            EXPECT_EQ(skipper, cursor);

            // Four bytes hold the longest form without a terminator, so the string below is built
            // with an explicit length.
            char single[4];
            EXPECT_EQ(utf8_set_char(single, ch), utf8_char_size(ch));
            EXPECT_EQ(std::string(single, size_t(utf8_char_size(ch))), std::string(before, cursor));
            utf8_add_char(out, ch);
        }
        // The walk must end exactly on the terminator: neither short of it nor past it.
        EXPECT_EQ(cursor, text + t.bytes.size());
        EXPECT_EQ(std::string(encoded.data(), out), t.bytes);

        std::string copy(t.bytes.size() + 1, 'x');
        EXPECT_EQ(utf8_strcpy(copy.data(), text), copy.data());
        // One byte more than the text, so the copied terminator is compared too.
        EXPECT_EQ(memcmp(copy.data(), text, t.bytes.size() + 1), 0);
    }
}

TEST(Utf8, SearchesLikePython)
{
    const Cases& cases = LoadCases();
    ASSERT_FALSE(cases.finds.empty());
    for (const Cases::Find& f : cases.finds) {
        const char* text = f.text.c_str();
        EXPECT_EQ(Offset(utf8_strstr(text, f.part.c_str()), text), f.offset) << f.text << " / " << f.part;
    }
    ASSERT_FALSE(cases.reverseFinds.empty());
    for (const Cases::ReverseFind& r : cases.reverseFinds) {
        const char* text = r.text.c_str();
        EXPECT_EQ(Offset(utf8_strrchr(text, r.a, r.b), text), r.offset)
            << r.text << " / U+" << std::hex << r.a << " U+" << r.b;
    }
}

TEST(Utf8, ComparesLikePython)
{
    const Cases& cases = LoadCases();
    ASSERT_FALSE(cases.compares.empty());
    for (const Cases::Compare& c : cases.compares) {
        EXPECT_EQ(Sign(utf8_strcmp(c.a.c_str(), c.b.c_str())), c.expected) << c.a << " / " << c.b;
        // Swapping the two texts must flip the sign, and equal texts must stay at 0.
        EXPECT_EQ(Sign(utf8_strcmp(c.b.c_str(), c.a.c_str())), -c.expected) << c.b << " / " << c.a;
    }
    ASSERT_FALSE(cases.prefixCompares.empty());
    for (const Cases::Compare& c : cases.prefixCompares)
        EXPECT_EQ(Sign(utf8_strncmp(c.a.c_str(), c.b.c_str(), c.n)), c.expected)
            << c.a << " / " << c.b << " n " << c.n;
    // For these pairs the table tells only equal (1) from different (0), so no order is checked.
    ASSERT_FALSE(cases.caseBlind.empty());
    for (const Cases::Compare& c : cases.caseBlind)
        EXPECT_EQ(utf8_stricmp(c.a.c_str(), c.b.c_str()) == 0, c.expected == 1) << c.a << " / " << c.b;
}

TEST(Utf8, WhiteSpaceIsPythonsLessInformationSeparatorsPlusFormatCharacters)
{
    const std::set<int>& python = LoadCases().spaces;
    ASSERT_FALSE(python.empty());
    // Python also counts the information separators U+001C-U+001F; the runtime instead
    // counts the Mongolian vowel separator, the zero-width characters and the BOM.
    const std::set<int> notOurs = {0x1C, 0x1D, 0x1E, 0x1F};
    const std::set<int> onlyOurs = {0x180E, 0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF};
    char buffer[5] = {};
    // Starts at 1, because code point 0 would encode as the terminator itself.
    for (int ch = 1; ch <= 0x10FFFF; ++ch) {
        // The returned size is also the index just after the last byte written, so a shorter
        // character leaves nothing of a longer one behind. Four bytes and the terminator fill the
        // buffer.
        buffer[utf8_set_char(buffer, ch)] = '\0';
        const bool expected = (python.count(ch) && !notOurs.count(ch)) || onlyOurs.count(ch);
        // Stops at the first mismatch; with over a million code points, one mistake could
        // otherwise flood the log.
        ASSERT_EQ(utf8_is_space(buffer), expected) << "U+" << std::hex << ch;
    }
}

// ---------------------------------------------------------------- cases that trip decoders

TEST(Utf8, TwoByteCharacterIsOneCodePoint)
{
    EXPECT_EQ(utf8_strlen("\xC3\xA9"), 1);
    // The low five bits of 0xC3 give 3 and the low six of 0xA9 give 0x29: 3 * 64 + 0x29 = 0xE9.
    EXPECT_EQ(utf8_get_char("\xC3\xA9"), 0xE9);
    EXPECT_EQ(utf8_strlen(""), 0);
}

TEST(Utf8, EncodedSizesAtEachThreshold)
{
    struct Case {
        int ch;
        const char* bytes;
    };
    // The pairs sit on both sides of each change of length: 0x7F is the last code point of one
    // byte, 0x7FF of two and 0xFFFF of three.
    const Case cases[] = {
        {0x7F, "\x7F"}, {0x80, "\xC2\x80"}, {0x7FF, "\xDF\xBF"}, {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"}, {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {-1, "\xF7\xBF\xBF\xBF"},                 // unsigned: the widest form, never a stray byte
    };
    for (const Case& c : cases) {
        // Zeroed, and one byte longer than the widest form, so the result ends in a terminator
        // that utf8_set_char doesn't have to write.
        char out[5] = {};
        EXPECT_EQ(utf8_set_char(out, c.ch), int(strlen(c.bytes))) << c.ch;
        EXPECT_STREQ(out, c.bytes) << c.ch;
        EXPECT_EQ(utf8_char_size(c.ch), int(strlen(c.bytes))) << c.ch;
    }
}

TEST(Utf8, ReverseSearchSkipsWholeCharacters)
{
    // 0x80 then 'o' would decode as '/' if the search stopped inside U+00C0.
    const char path[] = "dir/sub\\file\xC3\x80o";
    // The '/' is at offset 3 and the '\\' at 7. The later one wins, whichever argument names it.
    EXPECT_EQ(utf8_strrchr(path, '/', '\\'), path + 7);
    // Searching for 0 finds the terminator, as strrchr does.
    EXPECT_EQ(utf8_strrchr(path, 0, 0), path + strlen(path));
    EXPECT_EQ(utf8_strrchr(path, 0xC0, 0xC0), path + 12);
    EXPECT_EQ(utf8_strrchr(path, 'd', 'd'), path);
    EXPECT_EQ(utf8_strrchr(path, 'x', 'y'), nullptr);
    EXPECT_EQ(utf8_strrchr("", '/', '/'), nullptr);
}

TEST(Utf8, SubstringSearchEdges)
{
    const char cab[] = "cab";
    EXPECT_EQ(utf8_strstr(cab, "ab"), cab + 1);
    // Unlike strstr, which returns the text itself, an empty part is never found, not even in an
    // empty text.
    EXPECT_EQ(utf8_strstr(cab, ""), nullptr);
    EXPECT_EQ(utf8_strstr("", ""), nullptr);
    EXPECT_EQ(utf8_strstr("", "a"), nullptr);
    EXPECT_EQ(utf8_strstr(cab, "cabs"), nullptr);
}

TEST(Utf8, ComparisonEdges)
{
    // 0xE9 - 0xE8 is 1.
    EXPECT_EQ(utf8_strcmp("a\xC3\xA9", "a\xC3\xA8"), 1);          // the code-point difference
    EXPECT_EQ(utf8_strncmp("ab", "ax", 1), 0);
    EXPECT_EQ(utf8_strncmp("ab", "xb", 0), 'a' - 'x');           // the first pair always counts
    EXPECT_EQ(utf8_strncmp("ab", "xb", -3), 'a' - 'x');
    EXPECT_EQ(utf8_strncmp("", "", 0), 0);
    EXPECT_EQ(utf8_stricmp("\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89"), 0);   // beyond ASCII
    EXPECT_EQ(utf8_stricmp("\xCE\xA3", "\xCF\x83"), 0);                     // Greek sigma
    // No multi-character folding: U+00DF is not "ss"; the result is the raw difference.
    EXPECT_EQ(utf8_stricmp("stra\xC3\x9F" "e", "straSSe"), 0xDF - 'S');
    // The lengths differ as well: one character stands against two, and the comparison goes pair
    // by pair.
    EXPECT_NE(utf8_stricmp("stra\xC3\x9F" "e", "strasse"), 0);
}

// ---------------------------------------------------------------- reads stay inside the text

TEST(Utf8, CountAndSearchStopAtTheTerminatorsWord)
{
    // Text and part each get a page of their own, so reading too far in either one faults.
    GuardedPage textPage, partPage;
    ASSERT_TRUE(textPage.Ready() && partPage.Ready());
    // The step grows with the position: skip runs through 0, 1, 2, 3, 4, 6, 8, 11 and so on. Short
    // cuts are tried densely, while long texts still finish in few rounds. The last cut can reach
    // the full length and leave an empty tail.
    for (const Cases::Text& t : LoadCases().texts) {
        // Every length puts the start at another alignment; the end is always the last byte.
        for (size_t skip = 0; skip <= t.bytes.size(); skip += 1 + skip / 4) {
            // Moves on past continuation bytes (binary 10xxxxxx), so the tail begins with a whole
            // character.
            size_t start = skip;
            while (start < t.bytes.size() && (t.bytes[start] & 0xC0) == 0x80)
                ++start;
            const std::string tail = t.bytes.substr(start);
            const char* text = textPage.Place(tail);
            // Counts the bytes that start a character, which in valid text equals the number of
            // code points.
            int expected = 0;
            for (unsigned char b : tail)
                expected += (b & 0xC0) != 0x80;
            EXPECT_EQ(utf8_strlen(text), expected) << tail;
            const char* part = partPage.Place(tail);
            // Text and part hold the same bytes, so the match is at the start and the comparison
            // runs right up to both terminators. An empty part gives null.
            EXPECT_EQ(utf8_strstr(text, part), tail.empty() ? nullptr : text) << tail;
            EXPECT_EQ(utf8_strcmp(text, part), 0);
        }
    }
}

TEST(Utf8, CountInExactHeapBlocksIsCleanUnderAddressSanitizer)
{
    // Blocks of every size and start alignment, none padded: the count's last word
    // reaches past the block, which must not be reported.
    const std::string source = "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E" "bcdefgh\xC3\x80ijklmnop";
    // The length may cut a character in half. The count still goes by starting bytes: a length of
    // 2 leaves "a" and a lone 0xC3, which makes 2.
    for (size_t length = 0; length <= source.size(); ++length) {
        for (size_t shift = 0; shift < 8; ++shift) {
            // Exactly the shift, the text and the terminator, with no slack. The shift moves the
            // start through all eight positions within an 8-byte word.
            char* block = static_cast<char*>(malloc(shift + length + 1));
            ASSERT_NE(block, nullptr);
            memcpy(block + shift, source.data(), length);
            block[shift + length] = '\0';
            int expected = 0;
            for (size_t i = 0; i < length; ++i)
                expected += (static_cast<unsigned char>(source[i]) & 0xC0) != 0x80;
            EXPECT_EQ(utf8_strlen(block + shift), expected) << length << " at +" << shift;
            free(block);
        }
    }
}

TEST(Utf8, TruncatedCharacterEndsAtTheTerminator)
{
    GuardedPage page;
    ASSERT_TRUE(page.Ready());
    struct Case {
        const char* bytes;
        // Entries not given are zero, and a zero ends the list.
        int chars[3];                             // up to the terminator
    };
    const Case cases[] = {
        {"a\xC3", {'a', 0xFFFD}},
        {"\xE2\x82", {0xFFFD}},
        {"\xF0", {0xFFFD}},
        {"\xF0\x9D\x84", {0xFFFD}},
        {"\xE2\x82\xAC\xF0\x9D", {0x20AC, 0xFFFD}},
    };
    for (const Case& c : cases) {
        const char* text = page.Place(c.bytes);
        const char* end = text + strlen(c.bytes);
        const char* cursor = text;
        for (int ch : c.chars) {
            if (ch == 0)
                break;
            // All the bytes of a cut character together give a single U+FFFD: the three bytes F0
            // 9D 84 count as one character, not three.
            EXPECT_EQ(utf8_extract_char(cursor), ch) << c.bytes;
        }
        // A decoder that trusted the length promised by the first byte would step over the
        // terminator and end up beyond this point.
        EXPECT_EQ(cursor, end) << c.bytes;
        // Each walks the text to its end and must stop there.
        EXPECT_NE(utf8_strcmp(text, "x"), 0);
        EXPECT_EQ(utf8_strcmp(text, text), 0);
        EXPECT_EQ(utf8_stricmp(text, text), 0);
        // In the last case the first euro sign matches and the second meets the cut character, so
        // the search has to fail there without reading on.
        EXPECT_EQ(utf8_strstr(text, "\xE2\x82\xAC\xE2\x82\xAC"), nullptr);
        EXPECT_EQ(utf8_strstr(text, text), text);
        // The search for 0 must still arrive at the terminator, although a cut character stands
        // right before it.
        EXPECT_EQ(utf8_strrchr(text, 0, 0), end);
        // Begins on the text's last byte, which is either a lead byte with nothing after it or a
        // lone continuation byte.
        EXPECT_FALSE(utf8_is_space(end - 1));
    }
}
