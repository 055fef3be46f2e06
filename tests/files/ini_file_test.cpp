// IniFile and the INI built-ins: the reading grammar, the written form (checked
// against Python's configparser), order of first appearance, the flush command,
// and the built-ins on the one open file.
#include <functional>
#include <cstring>

#include "data/ini_file.h"
#include "files/files_support.h"

namespace {

#include "data/files_vectors.inc"

// Looks a key up and gives a marker text for one that is absent, so that a key with an empty value
// and a missing key can be told apart.
std::string ValueOf(const IniFile& ini, const char* section, const char* key)
{
    const IniFile::Key* k = ini.GetKey(section, key);
    return k != nullptr ? k->value : "<missing>";
}

// Runs the built-in name on args as a script's call does (its row current, so that a
// report names it) inside wrap, an error capture, and gives back what wrap gives.
template <class Wrap>
auto RunBuiltin(const char* name, std::vector<RValue> args, RValue& result, Wrap&& wrap)
{
    // Stays below 0 when the name is not registered. The test then fails at the expectation, but
    // wrap still runs with an empty call instead of indexing the table with -1.
    int id = -1;
    EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
    g_pFunction = id >= 0 ? &the_functions[id] : nullptr;
    // What wrap returns depends on the capture used: the report's text from During, or a truth
    // value from Suppressed. The result is passed by reference so that the caller can see what a
    // built-in left in it after an error.
    auto outcome = wrap([&] {
        if (id >= 0) the_functions[id].f_routine(result, nullptr, nullptr, int(args.size()), args.data());
    });
    g_pFunction = nullptr;
    return outcome;
}

// For the tests that call built-ins or touch the disk. Those that only parse or build text use
// plain TEST and need no folders.
class IniBuiltIns : public FileAreas {};

}  // namespace

// The reader works on characters rather than lines, which explains the odd rows: a line without
// "=" becomes part of the next key, as in "first\nsecond", and a section name may hold a line end.
// Keys before the first section are dropped, and names are compared by case.
TEST(IniFileParse, TheReadingGrammar)
{
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* value;                        // "<missing>" when the key must not exist
    };
    // An unquoted value ends at ";", "#" or the line end and loses its trailing blanks; a quoted
    // one ends at its own quote or, if that is missing, at the line end. "k=" followed by a line
    // end makes no key, but "k=" at the end of the text makes an empty one. The first of two equal
    // keys wins, and a section name met again has its keys thrown away.
    const Case cases[] = {
        {"[s]\nk  =  v ; note\n", "s", "k", "v"},
        {"[s]\nk='in ner' trailing\n", "s", "k", "in ner"},
        {"[s]\nk=\"a=b'c\"\n", "s", "k", "a=b'c"},
        {"[s]\n# comment\nkey=1\n", "s", "key", "1"},
        {"[s]\r\n; comment\r\nkey=1\r\n", "s", "key", "1"},
        {"[s]\nk=\nnext=2\n", "s", "k", "<missing>"},
        {"[s]\nk=\nnext=2\n", "s", "next", "2"},
        {"[s]\nk=", "s", "k", ""},
        {"[s]\nk=   ", "s", "k", ""},
        {"[s]\nfirst\nsecond=3\n", "s", "first\nsecond", "3"},
        {"early=1\n[s]\nk=v\n", "s", "early", "<missing>"},
        {"[ spaced ]\nk=v\n", " spaced ", "k", "v"},
        {"[ spaced ]\nk=v\n", "spaced", "k", "<missing>"},
        {"\xEF\xBB\xBF[bom]\nk=v\n", "bom", "k", "v"},
        {"[s]\nk=v#c\nj=w\n", "s", "j", "w"},
        {"[s]\nk=\"unterminated\nj=w\n", "s", "k", "unterminated"},
        {"[s]\nK=upper\nk=lower\n", "s", "K", "upper"},
        {"[s]\nK=upper\nk=lower\n", "s", "k", "lower"},
        {"[s]\nk=1\nk=2\n", "s", "k", "1"},
        {"[a]\nx=1\n[b]\n[a]\nx=2\ny=3\n", "a", "x", "1"},
        {"[a]\nx=1\n[b]\n[a]\nx=2\ny=3\n", "a", "y", "<missing>"},
        {"[s]\n=nameless\n", "s", "", "nameless"},
        {"[s\nk=v\n", "s", "k", "<missing>"},
        {"[s]\nk = # c\nj=2\n", "s", "k", "<missing>"},
        {"[s]\nk = # c\nj=2\n", "s", "j", "2"},
        {"[s]\nk=\rv\n", "s", "k", "v"},
        {"[s]\nk='a\nj=2\n", "s", "k", "a"},
        {"[s]\nk='a\nj=2\n", "s", "j", "2"},
        {"[s]\nk\t#x=1\n", "s", "k\t#x", "1"},
        {"[s]\nk #;=1\n", "s", "k", "1"},
        {"[a]\n[a]\nx=1\n", "a", "x", "<missing>"},
        {"[a\nb]\nk=v\n", "a\nb", "k", "v"},
        {"[s]\nk=v \t ;c\n", "s", "k", "v"},
        {"[s]\nk=\"q\" tail\nj=w\n", "s", "j", "w"},
    };
    // Each case parses into a fresh IniFile, so no section or key carries over from the case
    // before.
    for (const Case& c : cases) {
        IniFile ini;
        ini.SetText(c.text);
        EXPECT_EQ(ValueOf(ini, c.section, c.key), c.value) << c.text;
    }
    // Checks what the table cannot: the keys under the second "[a]" must not end up in "[b]", the
    // section read just before it.
    IniFile repeated;
    repeated.SetText("[a]\nx=1\n[b]\n[a]\nx=2\ny=3\n");
    // An assertion because the next line goes through the pointer.
    ASSERT_NE(repeated.GetSection("b"), nullptr);
    EXPECT_TRUE(repeated.GetSection("b")->keys.empty());
}

TEST(IniFileWrite, TheWrittenFormReadsBackWithConfigParser)
{
    IniFile ini;
    // SetKey gives 1 when the key was stored; it makes the section as well when there is none of
    // that name yet.
    for (const IniKey& k : kIniKeys) EXPECT_EQ(ini.SetKey(k.section, k.key, k.value), 1);
    const std::string written = ini.WriteIniFile(true);
    EXPECT_EQ(written, kIniWritten) << "sections and keys in the order they were made";
    // The size is worked out apart from the writing, so the two must agree byte for byte, line
    // ends and quotes included.
    EXPECT_EQ(ini.CalcFileSize(), int(written.size()));
    // These are the values Python read from the same text, so a match means both readers agree on
    // what the file says.
    for (const IniKey& k : kIniConfigParser) EXPECT_EQ(ValueOf(ini, k.section, k.key), k.value) << k.key;

    // And our own reader gives back the same keys.
    IniFile back;
    back.SetText(written.c_str());
    for (const IniKey& k : kIniKeys) EXPECT_EQ(ValueOf(back, k.section, k.key), k.value) << k.key;
    // Writing what was just read gives the same bytes, so repeated load and save cycles do not
    // change a file.
    EXPECT_EQ(back.WriteIniFile(true), written);

    IniFile one;
    one.SetKey("s", "k", "v");
    EXPECT_EQ(one.WriteIniFile(true), "[s]\r\nk=\"v\"\r\n");
    // Three bytes for [s], five for k="v" and two for each of the two CR LF line ends make 12.
    EXPECT_EQ(one.CalcFileSize(), 12);
    // A null section name is refused with 0 rather than stored under an empty name.
    EXPECT_EQ(one.SetKey(nullptr, "k", "v"), 0);
    IniFile none;
    EXPECT_EQ(none.WriteIniFile(true), "");
}

// Every value is written between double quotes, whatever it holds: one holding a
// double quote reads back up to that quote.
// Values go in double quotes; one holding a double quote and no apostrophe goes in
// apostrophes, so that it reads back whole. Only a value holding both is still cut.
TEST(IniFileWrite, EveryValueIsWrittenInQuotesThatReadBack)
{
    // In the row with both marks, the text between double quotes is cut where the reader meets the
    // inner one: "it's " comes back with its blank, because blanks inside quotes are kept.
    const struct {
        const char* value;
        const char* line;
        const char* readBack;
    } cases[] = {
        {"he said \"hi\"", "k='he said \"hi\"'", "he said \"hi\""},
        {"\"", "k='\"'", "\""},
        {"it's \"x\"", "k=\"it's \"x\"\"", "it's "},
        {"it's", "k=\"it's\"", "it's"},
        {"", "k=\"\"", ""},
    };
    for (const auto& c : cases) {
        IniFile ini;
        ini.SetKey("s", "k", c.value);
        const std::string text = ini.WriteIniFile(true);
        EXPECT_EQ(text, std::string("[s]\r\n") + c.line + "\r\n") << c.value;
        // The size has to be right for either kind of quote, since the choice depends on the
        // value.
        EXPECT_EQ(ini.CalcFileSize(), int(text.size())) << c.value;
        IniFile back;
        back.SetText(text.c_str());
        EXPECT_EQ(ValueOf(back, "s", "k"), c.readBack) << c.value;
    }
}

TEST(IniFileWrite, OrderDeletesAndTheReadHelpers)
{
    IniFile ini;
    ini.SetText("[z]\nb=1\na=2\n[y]\nk=v\n");
    // A section made later goes behind those read from the text, although "a" would sort before
    // "y" and "z".
    ini.SetKey("a", "new", "3");
    EXPECT_EQ(ini.WriteIniFile(true), "[z]\r\nb=\"1\"\r\na=\"2\"\r\n[y]\r\nk=\"v\"\r\n[a]\r\nnew=\"3\"\r\n");
    EXPECT_EQ(ini.DeleteSection("z"), 1);
    // Deleting gives 1 only when something was removed, so a second delete of the same name gives
    // 0.
    EXPECT_EQ(ini.DeleteSection("z"), 0);
    // The deleted section has lost its place: made again, it counts as new and is written last.
    ini.SetKey("z", "b", "back");
    EXPECT_EQ(ini.WriteIniFile(true), "[y]\r\nk=\"v\"\r\n[a]\r\nnew=\"3\"\r\n[z]\r\nb=\"back\"\r\n") << "written after the others";
    EXPECT_EQ(ini.DeleteKey("y", "k"), 1);
    EXPECT_EQ(ini.DeleteKey("y", "k"), 0);

    // The other order, by name byte by byte: upper case first, a prefix before its longer names.
    IniFile named;
    named.SetText("[b]\nab=1\nB=2\na=3\n[a]\nk=v\n[B]\n");
    // Passing false sorts both sections and keys by byte value: B is 0x42 and a is 0x61, so B
    // comes before a, and a before ab. A section without keys still gets its header line.
    EXPECT_EQ(named.WriteIniFile(false), "[B]\r\n[a]\r\nk=\"v\"\r\n[b]\r\nB=\"2\"\r\na=\"3\"\r\nab=\"1\"\r\n");

    IniFile nums;
    // Each value starts with a number followed by other text, except "t", which has no number at
    // all.
    nums.SetText("[n]\ni=  -42abc\nf=2.5e2x\nt=text\n");
    EXPECT_EQ(nums.ReadInt("n", "i", 7), -42);
    EXPECT_EQ(nums.ReadFloat("n", "f", 7), 250.0);
    // The key exists, so its text is converted and gives 0; the default 7 is kept for a missing
    // key and does not stand in for text that is no number.
    EXPECT_EQ(nums.ReadFloat("n", "t", 7), 0.0);
    EXPECT_EQ(nums.ReadInt("n", "missing", 7), 7);
    EXPECT_STREQ(nums.ReadString("x", "y", "def"), "def");
}

TEST_F(IniBuiltIns, FilesAreReadFromTheSaveAreaFirstAndWrittenThere)
{
    // A file in neither area is made in the save area at close.
    Call("ini_open", {Str("settings.ini")});
    Call("ini_write_string", {Str("game"), Str("name"), Str("Pelmont")});
    // The close returns the text it wrote, so the result and the file on disk can be held against
    // the same string.
    EXPECT_EQ(CallString("ini_close", {}), "[game]\r\nname=\"Pelmont\"\r\n");
    EXPECT_EQ(ReadAll(m_save + "settings.ini"), "[game]\r\nname=\"Pelmont\"\r\n");

    // The value of "from" names the area its file lies in, so a read shows which copy was opened.
    WriteAll(m_game + "both.ini", "[w]\nfrom=game\n");
    WriteAll(m_save + "both.ini", "[w]\nfrom=save\n");
    WriteAll(m_game + "bundled.ini", "[w]\nfrom=game\n");
    Call("ini_open", {Str("both.ini")});
    EXPECT_EQ(CallString("ini_read_string", {Str("w"), Str("from"), Str("none")}), "save");
    Call("ini_open", {Str("bundled.ini")});
    EXPECT_EQ(CallString("ini_read_string", {Str("w"), Str("from"), Str("none")}), "game");
    // Reals are stored as text with six decimals, so 0.5 reads back as "0.500000" when asked for
    // as a string.
    Call("ini_write_real", {Str("w"), Str("v"), Real(0.5)});
    EXPECT_EQ(CallString("ini_read_string", {Str("w"), Str("v"), Str("")}), "0.500000");
    // Opening another file writes the changed one first, into the save area.
    Call("ini_open", {Str("other.ini")});
    // The whole file goes into the save area, with the key that came from the game's copy as well
    // as the new one. From then on this copy is the one found first.
    EXPECT_EQ(ReadAll(m_save + "bundled.ini"), "[w]\r\nfrom=\"game\"\r\nv=\"0.500000\"\r\n");
    EXPECT_EQ(ReadAll(m_game + "bundled.ini"), "[w]\nfrom=game\n") << "the game files are never written";

    // The empty name leaves the open file open.
    Call("ini_write_string", {Str("o"), Str("k"), Str("1")});
    Call("ini_open", {Str("")});
    // The key was not saved yet, so finding it shows that the open with an empty name neither
    // closed nor reloaded the file.
    EXPECT_EQ(CallReal("ini_key_exists", {Str("o"), Str("k")}), 1.0);
    Call("ini_close", {});
    // No file is open after the first close; a second one gives an empty text and is harmless.
    EXPECT_EQ(CallString("ini_close", {}), "");
}

TEST_F(IniBuiltIns, ReadsWritesAndTheirMessages)
{
    // A text can be opened in place of a file; the built-ins then work on it as on any INI file,
    // up to the close.
    Call("ini_open_from_string", {Str("[s]\nnum=12abc\nword=abc\n")});
    // The number at the start of "12abc" counts and the rest is ignored. "abc" has none and gives
    // 0, so the default 5 appears only for the missing key.
    EXPECT_EQ(CallReal("ini_read_real", {Str("s"), Str("num"), Real(5)}), 12.0);
    EXPECT_EQ(CallReal("ini_read_real", {Str("s"), Str("word"), Real(5)}), 0.0);
    EXPECT_EQ(CallReal("ini_read_real", {Str("s"), Str("none"), Real(5)}), 5.0);
    EXPECT_EQ(CallString("ini_read_string", {Str("s"), Str("none"), Real(2.5)}), "2.50") << "the runtime's text of the real";
    // Keeps the RValue itself, since CallReal would convert it and hide which kind the built-in
    // returned.
    RValue exists = Call("ini_key_exists", {Str("s"), Str("num")});
    EXPECT_EQ(exists.kind, uint32_t(VALUE_REAL)) << "a real, not a boolean";
    EXPECT_EQ(CallReal("ini_section_exists", {Str("t")}), 0.0);
    // Six decimals would turn 1e-9 into zero, so a value this small is written with 17 significant
    // digits, which are enough to read the same double back.
    Call("ini_write_real", {Str("s"), Str("tiny"), Real(1e-9)});
    EXPECT_EQ(CallReal("ini_read_real", {Str("s"), Str("tiny"), Real(0)}), 1e-9) << "not stored as 0.000000";
    Call("ini_key_delete", {Str("s"), Str("word")});
    Call("ini_section_delete", {Str("nothing")});
    EXPECT_EQ(CallString("ini_close", {}), "[s]\r\nnum=\"12abc\"\r\ntiny=\"1.0000000000000001e-09\"\r\n");
    EXPECT_FALSE(Exists(m_save + "FileFromString")) << "a file from a text is never written";

    struct Case { const char* name; std::vector<RValue> args; const char* message; };
    Str s("s"), k("k");
    // The close above left no file open, so each call must report it. The wording differs by what
    // was tried: to read, to write or to change.
    const Case cases[] = {
        {"ini_read_string", {s, k, s}, "Trying to read from undefined INI file"},
        {"ini_read_real", {s, k, Real(1)}, "Trying to read from undefined INI file"},
        {"ini_key_exists", {s, k}, "Trying to read from undefined INI file"},
        {"ini_section_exists", {s}, "Trying to read from undefined INI file"},
        {"ini_write_string", {s, k, s}, "Trying to write to undefined INI file"},
        {"ini_write_real", {s, k, Real(1)}, "Trying to write to undefined INI file"},
        {"ini_key_delete", {s, k}, "Trying to change undefined INI file"},
        {"ini_section_delete", {s}, "Trying to change undefined INI file"},
    };
    for (const Case& c : cases) {
        // Starts as undefined so that the free at the end of the turn has a valid value even when
        // the built-in stopped before setting one.
        RValue result = Undefined();
        const std::string report = RunBuiltin(c.name, c.args, result, [&](auto call) { return m_errors.During(call); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
        FREE_RValue(&result);
    }
}

// With no file open, "ini_read_string" tells of the missing file before it reads its
// arguments; the others read their arguments first, so a bad one is what they report.
TEST_F(IniBuiltIns, WithoutAFileTheArgumentsOrTheFileAreReportedFirstAndReadsKeepTheirDefault)
{
    Str k("k");
    RValue bad = Undefined();
    bad.kind = VALUE_NULL;                        // a kind no text can be made of
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* message;
    } cases[] = {
        {"ini_read_string", {bad, k, k}, "Trying to read from undefined INI file"},
        {"ini_read_real", {bad, k, Real(1)}, "incorrect type"},
        {"ini_key_exists", {bad, k}, "incorrect type"},
        {"ini_section_exists", {bad}, "incorrect type"},
        {"ini_write_string", {bad, k, k}, "incorrect type"},
        {"ini_key_delete", {bad, k}, "incorrect type"},
    };
    for (const auto& c : cases) {
        RValue result = Undefined();
        const std::string report = RunBuiltin(c.name, c.args, result, [&](auto call) { return m_errors.During(call); });
        EXPECT_NE(report.find(c.message), std::string::npos) << c.name << ": " << report;
        // The one row with the file message ends here. For the others the report must not mention
        // the file, which shows that the argument was looked at first.
        if (std::string(c.message) != "incorrect type") continue;
        EXPECT_EQ(report.find("undefined INI file"), std::string::npos) << c.name << ": " << report;
    }
    // When the report returns, the real read still gives its default; the others leave
    // the result as the caller set it.
    const struct {
        const char* name;
        std::vector<RValue> args;
        bool defaulted;
    } suppressed[] = {{"ini_read_real", {k, k, Real(5)}, true}, {"ini_key_exists", {k, k}, false},
                      {"ini_section_exists", {k}, false}, {"ini_read_string", {k, k, k}, false}};
    for (const auto& c : suppressed) {
        // An undefined start value makes it visible whether the built-in wrote to the result after
        // the report returned.
        RValue result = Undefined();
        EXPECT_TRUE(RunBuiltin(c.name, c.args, result, [](auto call) { return ErrorCapture::Suppressed(call); }))
            << c.name;
        if (c.defaulted) {
            // The kind is asserted first because val can be read as a number only when the result
            // holds a real.
            ASSERT_EQ(result.Kind(), uint32_t(VALUE_REAL)) << c.name;
            EXPECT_EQ(result.val, 5.0);
        } else {
            EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED)) << c.name;
        }
        FREE_RValue(&result);
    }
    // The function called directly, with plain C arguments, keeps its default in the same way; the
    // capture is needed because there is still no file open and it reports that.
    ErrorCapture::Suppressed([] { EXPECT_EQ(QFTWS_ini_read_real("s", "k", 7.5), 7.5); });
}

TEST_F(IniBuiltIns, TheFlushCommandWritesAtOnce)
{
    Call("ini_open", {Str("flush.ini")});
    Call("ini_write_string", {Str("a"), Str("b"), Str("c")});
    // A write changes the keys in memory alone; without a flush the file appears on disk at the
    // close.
    EXPECT_FALSE(Exists(m_save + "flush.ini"));
    // The command is given as an ordinary write with a reserved section and key. Only the value
    // "NOW" causes a write here; "LATER" leaves the disk untouched.
    Call("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("LATER")});
    EXPECT_FALSE(Exists(m_save + "flush.ini"));
    Call("ini_write_string", {Str("SYSTEM_COMMAND"), Str("INI_FILE_FLUSH"), Str("NOW")});
    EXPECT_EQ(ReadAll(m_save + "flush.ini"), "[a]\r\nb=\"c\"\r\n");
    // The command is acted on and not stored, so its section appears neither in memory nor in the
    // file just written.
    EXPECT_EQ(CallReal("ini_section_exists", {Str("SYSTEM_COMMAND")}), 0.0);
    Call("ini_close", {});
}

TEST_F(IniBuiltIns, AFailedWriteKeepsTheChangesForTheNextTry)
{
    OutputCapture console;
    // The IniFile is made before the plain file "blocked" exists. That file then takes the name
    // the folder needs, so the folder cannot be made and the write has to fail.
    IniFile ini("blocked/settings.ini", true, false);
    WriteAll(m_save + "blocked", "a file where the folder should be");
    ini.SetKey("s", "k", "v");
    ini.WriteIniFile(true);
    EXPECT_TRUE(ini.LastWriteFailed());
    // The changed mark must outlive the failure: if it were cleared, the key would be taken as
    // saved and be lost at the close.
    EXPECT_TRUE(ini.Dirty());
    EXPECT_NE(OutputCapture::Text().find("IniFile: could not write "), std::string::npos) << OutputCapture::Text();
    std::remove((m_save + "blocked").c_str());
    // With the obstacle gone the same call makes the folder and saves the key without it being set
    // again.
    ini.WriteIniFile(true);
    EXPECT_FALSE(ini.Dirty());
    EXPECT_EQ(ReadAll(m_save + "blocked/settings.ini"), "[s]\r\nk=\"v\"\r\n");
}

// Only a change marks the open file for writing at close: a close after reads alone, or
// after deletes that found nothing, leaves the file as it was on disk.
TEST_F(IniBuiltIns, CloseWritesOnlyWhatChanged)
{
    // Stored with bare LF and no quotes, a form the writer does not produce, so a needless rewrite
    // shows in the bytes even when the keys are the same.
    const char* stored = "[s]\nk=1\nj=2\n";
    // The lambdas below capture these by reference, so they must live until the last case has run.
    Str s("s"), k("k"), none("none"), command("SYSTEM_COMMAND"), flush("INI_FILE_FLUSH"), later("LATER");
    struct Case { const char* what; std::function<void()> edit; const char* onDisk; };
    // A flush request for later adds no key but still marks the file as changed, so the close
    // rewrites it in the written form. Deleting the only section leaves an empty file on disk, not
    // a missing one.
    const Case cases[] = {
        {"reads only", [&] { Call("ini_read_string", {s, k, s}); Call("ini_key_exists", {s, k}); }, stored},
        {"deletes that find nothing", [&] { Call("ini_key_delete", {s, none}); Call("ini_section_delete", {none}); }, stored},
        {"a key deleted", [&] { Call("ini_key_delete", {s, k}); }, "[s]\r\nj=\"2\"\r\n"},
        {"a section deleted", [&] { Call("ini_section_delete", {s}); }, ""},
        {"a flush request for later", [&] { Call("ini_write_string", {command, flush, later}); }, "[s]\r\nk=\"1\"\r\nj=\"2\"\r\n"},
    };
    for (const Case& c : cases) {
        // Puts the original text back before each case, because an earlier one may have rewritten
        // the file.
        WriteAll(m_save + "changes.ini", stored);
        Call("ini_open", {Str("changes.ini")});
        c.edit();
        Call("ini_close", {});
        EXPECT_EQ(ReadAll(m_save + "changes.ini"), c.onDisk) << c.what;
    }
}
