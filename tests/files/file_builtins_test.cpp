// Text and binary file built-ins, file searches against Python's glob, file and
// folder operations, and the file-name helpers.
#include <cstring>

#include "data/http_requests.h"
#include "files/files_support.h"
#include "runner/start_up.h"

namespace {

#include "data/files_vectors.inc"
#include "data/found_name_cases.inc"

// TEST_F names the suite after the fixture class, so an empty class keeps these tests apart from
// others built on FileAreas. Tests that leave files open, such as the slot test, rely on the
// inherited TearDown to end them.
class FileBuiltIns : public FileAreas {};

// Cuts the expected matches of a glob case at each bar. "ab|c" finds the bar at 2, pushes "ab",
// moves start to 3, finds no further bar and pushes "c" after the loop.
std::vector<std::string> Split(const std::string& joined)
{
    std::vector<std::string> out;
    // Without this an empty text would give one empty name, and a pattern that matches nothing
    // would not compare equal to a search that found nothing.
    if (joined.empty()) return out;
    size_t start = 0;
    for (size_t bar; (bar = joined.find('|', start)) != std::string::npos; start = bar + 1) out.push_back(joined.substr(start, bar - start));
    out.push_back(joined.substr(start));
    return out;
}

}  // namespace

TEST_F(FileBuiltIns, TextFilesReadLinesStringsAndNumbers)
{
    // The first line ends in CR LF and the last has no line end, so the reads below meet both a
    // line end and the end of the file.
    WriteAll(m_save + "lines.txt", "ab\r\nc");
    const double f = CallReal("file_text_open_read", {Str("lines.txt")});
    // Numbers start at 1 and a failed open gives -1; the reads below mean nothing without a valid
    // number, hence the assertion.
    ASSERT_GE(f, 1.0);
    EXPECT_EQ(CallString("file_text_read_string", {Real(f)}), "ab");
    EXPECT_EQ(CallString("file_text_read_string", {Real(f)}), "") << "the line end is not passed";
    EXPECT_EQ(CallReal("file_text_eoln", {Real(f)}), 1.0);
    // The string read has already taken "ab", so readln returns what is left of the line, with its
    // line end included, and moves to the next one.
    EXPECT_EQ(CallString("file_text_readln", {Real(f)}), "\r\n");
    EXPECT_EQ(CallString("file_text_read_string", {Real(f)}), "c");
    EXPECT_EQ(CallReal("file_text_eof", {Real(f)}), 1.0);
    // A read at the end of the file gives an empty string, not an error value.
    EXPECT_EQ(CallString("file_text_readln", {Real(f)}), "");
    // Closing gives 0 for a file opened for reading; the write test below gets 1 when the text was
    // saved.
    EXPECT_EQ(CallReal("file_text_close", {Real(f)}), 0.0);

    // A text opened from a string takes a slot like a file does. Its bare LF line ends come back
    // as they are, without a CR added.
    const double g = CallReal("file_text_open_from_string", {Str("last line\nnext\n1.5 2e3")});
    EXPECT_EQ(CallString("file_text_readln", {Real(g)}), "last line\n");
    EXPECT_EQ(CallString("file_text_readln", {Real(g)}), "next\n");
    // Each read takes one number and stops behind it: 1.5 first, then the blank is skipped and 2e3
    // is read as 2000.
    EXPECT_EQ(CallReal("file_text_read_real", {Real(g)}), 1.5);
    EXPECT_EQ(CallReal("file_text_read_real", {Real(g)}), 2000.0);
    // Writing to a slot opened for reading is reported, and control returns, so the slot can still
    // be closed.
    Call("file_text_write_string", {Real(g), Str("x")});
    EXPECT_EQ(m_report.find("File not opened for writing.") != std::string::npos, true) << m_report;
    Call("file_text_close", {Real(g)});

    EXPECT_EQ(CallReal("file_text_open_read", {Str("missing.txt")}), -1.0);
}

TEST_F(FileBuiltIns, TextFilesWriteCrLfAndNumbersInShortForm)
{
    // The folder "logs" does not exist yet; the open succeeds all the same, and the folder is
    // there once the close has saved the file.
    const double f = CallReal("file_text_open_write", {Str("logs/out.txt")});
    ASSERT_GE(f, 1.0);
    // Each real goes out with six significant digits and a space after it: 100000 stays plain,
    // 1000000 turns into 1e+06, and 123456789 is rounded to 1.23457e+08.
    for (double v : {3.14159265, 100000.0, 1000000.0, 0.00001, 123456789.0, 2.5}) Call("file_text_write_real", {Real(f), Real(v)});
    Call("file_text_writeln", {Real(f)});
    // The lone LF inside the string reaches the disk as CR LF, while "b" stays without a line end
    // because no writeln follows it.
    Call("file_text_write_string", {Real(f), Str("a\nb")});
    Call("file_text_read_string", {Real(f)});
    EXPECT_NE(m_report.find("File is not opened for reading."), std::string::npos) << m_report;
    // Text is held in memory until the close, so a file that is still open has nothing on disk
    // yet.
    EXPECT_FALSE(Exists(m_save + "logs/out.txt"));
    EXPECT_EQ(CallReal("file_text_close", {Real(f)}), 1.0);
    EXPECT_EQ(ReadAll(m_save + "logs/out.txt"), "3.14159 100000 1e+06 1e-05 1.23457e+08 2.5 \r\na\r\nb");

    // Appending to a file that only the game files hold copies it into the save area first.
    WriteAll(m_game + "journal.txt", "old\r\n");
    // After the open the write position is at the end of the copied text, so "new" follows
    // "old\r\n" in the save area while the game's own file keeps its bytes.
    const double a = CallReal("file_text_open_append", {Str("journal.txt")});
    Call("file_text_write_string", {Real(a), Str("new")});
    Call("file_text_close", {Real(a)});
    EXPECT_EQ(ReadAll(m_save + "journal.txt"), "old\r\nnew");
    EXPECT_EQ(ReadAll(m_game + "journal.txt"), "old\r\n");

    // 40 lies above the highest slot number, 31, so no open file can have it.
    Call("file_text_close", {Real(40)});
    EXPECT_NE(m_report.find("Trying to close text file that has not been opened."), std::string::npos);

    // A name outside the file areas could never be saved: no file number is handed out.
    const std::string outside = m_root + "/outside/out.txt";
    // Both ways of writing must refuse at the open. A refusal only at the close would come after
    // the script had written its text.
    for (const char* open : {"file_text_open_write", "file_text_open_append"}) {
        SCOPED_TRACE(open);
        EXPECT_EQ(CallReal(open, {Str(outside.c_str())}), -1.0);
        // m_console holds the output of the last call alone, so the whole text can be compared and
        // no other line may appear.
        EXPECT_EQ(m_console, "ERROR!!! :: Failed to open file: " + outside + "\n");
    }
}

TEST_F(FileBuiltIns, ThirtyOneSlotsOfEachKind)
{
    std::vector<double> open;
    // Nothing is closed in this loop, so the numbers run from 1 to 31 and the table is full for
    // the next open.
    for (int i = 0; i < 31; ++i) open.push_back(CallReal("file_text_open_from_string", {Str("x")}));
    EXPECT_EQ(open.front(), 1.0);
    EXPECT_EQ(open.back(), 31.0);
    EXPECT_EQ(CallReal("file_text_open_from_string", {Str("x")}), -1.0);
    EXPECT_NE(m_report.find("Cannot open another file (maximum exceeded)."), std::string::npos);
    // Binary slots are counted apart.
    const double b = CallReal("file_bin_open", {Str("bin.dat"), Real(1)});
    // With every text slot taken, the first binary file still gets number 1; the same number can
    // therefore name a text file and a binary file at once.
    EXPECT_EQ(b, 1.0);
    // Slot 5 is now the one gap in the table, so the next open has to find it rather than go on
    // counting from 31.
    Call("file_text_close", {Real(5)});
    EXPECT_EQ(CallReal("file_text_open_from_string", {Str("x")}), 5.0) << "the lowest free slot";
}

TEST_F(FileBuiltIns, BinaryFilesReadAndWriteBytes)
{
    // The second argument is the mode: 0 opens for reading, 1 for writing and 2 for both, as the
    // three opens in this test show.
    const double w = CallReal("file_bin_open", {Str("data/bytes.bin"), Real(1)});
    ASSERT_GE(w, 1.0);
    // Only the low eight bits of a value are kept: 256 + 7 is stored as 07 and -1 as ff, next to
    // the plain 00 and ff.
    for (int v : {0, 255, 256 + 7, -1}) Call("file_bin_write_byte", {Real(w), Real(v)});
    EXPECT_EQ(CallReal("file_bin_position", {Real(w)}), 4.0);
    EXPECT_EQ(CallReal("file_bin_size", {Real(w)}), 4.0) << "the bytes written, not the grown buffer";
    // A file opened for writing alone cannot be read: the call gives 0, which is also a valid
    // byte, so the report is what tells the two apart.
    EXPECT_EQ(CallReal("file_bin_read_byte", {Real(w)}), 0.0);
    EXPECT_NE(m_report.find("Error reading byte."), std::string::npos);
    EXPECT_EQ(CallReal("file_bin_close", {Real(w)}), 1.0);
    // The length is passed because the first byte is zero; a string made from the literal alone
    // would stop there and be empty.
    EXPECT_EQ(ReadAll(m_save + "data/bytes.bin"), std::string("\x00\xff\x07\xff", 4));

    const double r = CallReal("file_bin_open", {Str("data/bytes.bin"), Real(0)});
    EXPECT_EQ(CallReal("file_bin_size", {Real(r)}), 4.0);
    // Positions count from 0, so position 1 is the second byte, the 255 written above.
    Call("file_bin_seek", {Real(r), Real(1)});
    EXPECT_EQ(CallReal("file_bin_read_byte", {Real(r)}), 255.0);
    Call("file_bin_write_byte", {Real(r), Real(9)});
    // Position 4 equals the size, one past the last byte at 3. The seek is allowed, and it is the
    // read that fails with 0 and a report.
    Call("file_bin_seek", {Real(r), Real(4)});
    EXPECT_EQ(CallReal("file_bin_read_byte", {Real(r)}), 0.0);
    EXPECT_NE(m_report.find("Error reading byte."), std::string::npos);
    EXPECT_EQ(CallReal("file_bin_close", {Real(r)}), 0.0) << "read-only";

    // Read and write: starts from the contents, saved back at close.
    const double u = CallReal("file_bin_open", {Str("data/bytes.bin"), Real(2)});
    Call("file_bin_seek", {Real(u), Real(2)});
    Call("file_bin_write_byte", {Real(u), Real(0x41)});
    // Rewrite drops the four loaded bytes and the 0x41 just written, and sets the position back to
    // 0. If the old bytes stayed, the file would hold more than "B" at the close.
    Call("file_bin_rewrite", {Real(u)});
    Call("file_bin_write_byte", {Real(u), Real(0x42)});
    EXPECT_EQ(CallReal("file_bin_close", {Real(u)}), 1.0);
    EXPECT_EQ(ReadAll(m_save + "data/bytes.bin"), "B");

    EXPECT_EQ(CallReal("file_bin_open", {Str("nothing.bin"), Real(0)}), -1.0);
    // 3 is within the slot range but no file was opened in it here. Close has its own message for
    // this; position uses another.
    Call("file_bin_close", {Real(3)});
    EXPECT_NE(m_report.find("Trying to close unopened file."), std::string::npos);
    Call("file_bin_position", {Real(3)});
    EXPECT_NE(m_report.find("File is not opened."), std::string::npos);
}

// Opening a file that is not there, or a text that is no string, is told on the debug
// console only and gives -1; a rewrite of a number that names no open file is an error.
TEST_F(FileBuiltIns, FailedOpensAreToldOnTheDebugConsole)
{
    // These own the strings for the whole test. The table below holds plain RValue copies of them,
    // so they must outlive the loop that passes those copies on.
    Str missingText("missing.txt"), missingBin("missing.bin");
    // Each row expects either a console line or a report, and the empty string marks the one that
    // must stay silent.
    const struct {
        const char* name;
        std::vector<RValue> args;
        const char* console;
        const char* report;
    } cases[] = {
        {"file_text_open_read", {missingText}, "ERROR!!! :: Failed to open file: missing.txt\n", ""},
        {"file_text_open_from_string", {Real(5)}, "ERROR!!! :: wrong type for filename\n", ""},
        {"file_bin_open", {missingBin, Real(0)}, "Error opening binary file missing.bin\n", ""},
        {"file_bin_rewrite", {Real(5)}, "", "Trying to rewrite unopened file."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A console of the test's own stands in for dbg_csol during the call, and is taken out
        // again before the checks, since it dies at the end of the turn.
        TErrStreamConsole log;
        tagIConsole* before = dbg_csol;
        dbg_csol = &log;
        RValue result = Undefined();
        // Call takes an initializer list, which cannot be built from a vector at run time, so one
        // and two arguments are spelled out.
        if (c.args.size() == 1) result = Call(c.name, {c.args[0]});
        else result = Call(c.name, {c.args[0], c.args[1]});
        dbg_csol = before;
        // The file layer may tell of the paths it tried first; the built-in's line is last.
        const std::string text = log.Text(), line = c.console;
        // Compares the end of the text with the expected line. The size test comes first because
        // the subtraction of unsigned sizes would wrap for a shorter text.
        EXPECT_TRUE(text.size() >= line.size() && text.compare(text.size() - line.size(), line.size(), line) == 0) << text;
        // An empty line matches the end of any text, so the check above would pass whatever was
        // printed; silence needs its own check.
        if (line.empty()) {
            EXPECT_EQ(text, "");
        }
        if (c.report[0] == '\0') {
            EXPECT_EQ(m_report, "");
            EXPECT_EQ(REAL_RValue(&result), -1.0);
        } else {
            EXPECT_NE(m_report.find(c.report), std::string::npos) << m_report;
        }
        FREE_RValue(&result);
    }
}

TEST_F(FileBuiltIns, SearchesMatchPythonGlob)
{
    // The files are empty because a search looks at names alone.
    for (const char* name : kGlobFiles) WriteAll(m_save + name, "");
    for (const GlobCase& c : kGlobCases) {
        std::vector<std::string> found;
        // The first call starts the search with the pattern and the later ones go on with it; an
        // empty name is the sign that no match is left.
        for (std::string name = CallString("file_find_first", {Str(c.pattern), Real(0)}); !name.empty();
             name = CallString("file_find_next", {}))
            found.push_back(name);
        Call("file_find_close", {});
        // Comparing the vectors checks the order of the names too, not just which ones were found.
        EXPECT_EQ(found, Split(c.matches)) << c.pattern;
    }
    EXPECT_EQ(CallString("file_find_next", {}), "") << "closed";
}

TEST_F(FileBuiltIns, SearchesCoverBothAreasOnceEach)
{
    // The same name lies in both areas and must be listed once, while "b.sav" is in the game files
    // alone.
    WriteAll(m_save + "a.sav", "");
    WriteAll(m_game + "a.sav", "");
    WriteAll(m_game + "b.sav", "");
    WriteAll(m_save + "e\xCC\x81t\xC3\xA9.sav", "");   // decomposed first letter, composed last
    std::vector<std::string> found;
    for (std::string name = CallString("file_find_first", {Str("*.sav"), Real(0)}); !name.empty(); name = CallString("file_find_next", {}))
        found.push_back(name);
    // Names from the save area come before those of the game files, which is why "b.sav" is last.
    // The stored e with its combining accent, 65 CC 81, comes back as the single letter C3 A9.
    const std::vector<std::string> expected = {"a.sav", "\xC3\xA9t\xC3\xA9.sav", "b.sav"};
    EXPECT_EQ(found, expected);
}

// Each name stored on disk, searched for by itself: the name the search gives, and for
// a name that comes back as stored, that it names the file.
TEST_F(FileBuiltIns, FoundNamesAreComposedAndKeepWhatComposingLeaves)
{
    // Each turn removes its file at the end, so the next search cannot find a name left by an
    // earlier case.
    for (const FoundNameCase& c : kFoundNameCases) {
        WriteAll(m_save + c.stored, "x");
        const std::string found = CallString("file_find_first", {Str(c.stored), Real(0)});
        Call("file_find_close", {});
        EXPECT_EQ(found, c.found) << c.what;
        if (std::strcmp(c.stored, c.found) == 0) {
            EXPECT_EQ(CallReal("file_exists", {Str(found)}), 1.0) << c.what;
            const double f = CallReal("file_text_open_read", {Str(found)});
            // An expectation, not an assertion: on failure the loop must still go on and remove
            // the file, and the test of f below keeps the read from using -1.
            EXPECT_GE(f, 0.0) << c.what;
            if (f >= 0) {
                EXPECT_EQ(CallString("file_text_read_string", {Real(f)}), "x") << c.what;
                Call("file_text_close", {Real(f)});
            }
        }
        ::remove((m_save + c.stored).c_str());
    }
}

TEST_F(FileBuiltIns, FileOperationsActInTheSaveAreaOnly)
{
    // One file in each area lets each result below show which area the call acted on.
    WriteAll(m_game + "game_only.txt", "game");
    WriteAll(m_save + "saved.txt", "save");
    EXPECT_EQ(CallReal("file_exists", {Str("game_only.txt")}), 1.0);
    EXPECT_EQ(CallReal("file_exists", {Str("saved.txt")}), 1.0);
    EXPECT_EQ(CallReal("file_exists", {Str("none.txt")}), 0.0);
    EXPECT_EQ(CallReal("file_exists", {Str("../game/game_only.txt")}), 1.0) << "still inside the area";
    EXPECT_EQ(CallReal("file_exists", {Str((m_root + "/data/pelmont/saved.txt").c_str())}), 1.0);

    // Deleting looks in the save area alone, so a game file gives 0 and stays.
    EXPECT_EQ(CallReal("file_delete", {Str("game_only.txt")}), 0.0);
    EXPECT_TRUE(Exists(m_game + "game_only.txt"));
    // Copy has its own result values: 0 for success and -1 for failure, where delete and rename
    // give 1 and 0. The source may be a game file, but the copy lands in the save area.
    EXPECT_EQ(CallReal("file_copy", {Str("game_only.txt"), Str("copies/copy.txt")}), 0.0);
    EXPECT_EQ(ReadAll(m_save + "copies/copy.txt"), "game");
    EXPECT_EQ(CallReal("file_copy", {Str("none.txt"), Str("x.txt")}), -1.0);
    // The destination's folders are made before the source is tried.
    EXPECT_EQ(CallReal("file_copy", {Str("none.txt"), Str("made/x.txt")}), -1.0);
    EXPECT_EQ(CallReal("directory_exists", {Str("made")}), 1.0);
    EXPECT_FALSE(Exists(m_save + "made/x.txt"));
    // Read whole before the destination is written: a file copied onto itself keeps its bytes.
    WriteAll(m_save + "self.txt", "kept");
    EXPECT_EQ(CallReal("file_copy", {Str("self.txt"), Str("self.txt")}), 0.0);
    EXPECT_EQ(ReadAll(m_save + "self.txt"), "kept");
    // This file lies beside both areas, directly under the root, so only the sandbox can make the
    // copy fail: the source does exist.
    WriteAll(m_root + "/outside.txt", "secret");
    EXPECT_EQ(CallReal("file_copy", {Str((m_root + "/outside.txt").c_str()), Str("stolen.txt")}), -1.0);
    EXPECT_FALSE(Exists(m_save + "stolen.txt")) << "the sandbox holds for copies";

    EXPECT_EQ(CallReal("file_rename", {Str("saved.txt"), Str("renamed.txt")}), 1.0);
    EXPECT_EQ(ReadAll(m_save + "renamed.txt"), "save");
    // A rename would take the name away from its old place, so a file held only by the game files
    // is refused, as with delete.
    EXPECT_EQ(CallReal("file_rename", {Str("game_only.txt"), Str("moved.txt")}), 0.0);
    EXPECT_EQ(CallReal("file_delete", {Str("renamed.txt")}), 1.0);
    EXPECT_FALSE(Exists(m_save + "renamed.txt"));

    EXPECT_EQ(CallReal("directory_create", {Str("a/b/c")}), 1.0);
    EXPECT_EQ(CallReal("directory_exists", {Str("a/b")}), 1.0);
    // The folder exists only among the game files, which shows that directory_exists looks in both
    // areas.
    mkdir((m_game + "levels").c_str(), 0777);
    EXPECT_EQ(CallReal("directory_exists", {Str("levels")}), 1.0);
    // The folder still holds "b/c", so the destroy has to remove the tree from the inside out.
    Call("directory_destroy", {Str("a")});
    EXPECT_FALSE(Exists(m_save + "a"));
    Call("directory_destroy", {Str(".")});
    EXPECT_TRUE(Exists(m_save + "copies/copy.txt")) << "the save area itself stays";
}

TEST_F(FileBuiltIns, FileNameHelpers)
{
    struct Case { const char* fn; const char* text; const char* expected; };
    // Both slashes separate folders, a dot in a folder name starts no extension ("a.b/c" gives
    // ""), and filename_path keeps the last slash that filename_dir drops. A bare name in neither
    // area has no folder, hence the empty results for "unknown.txt".
    const Case cases[] = {
        {"filename_name", "a/b\\c.txt", "c.txt"},  {"filename_name", "plain", "plain"},
        {"filename_ext", "pic.png", ".png"},       {"filename_ext", "a.b/c", ""},
        {"filename_ext", "none", ""},              {"filename_drive", "x/y", "x/y"},
        {"filename_path", "a/b/c.txt", "a/b/"},    {"filename_dir", "a/b/c.txt", "a/b"},
        {"filename_dir", "a/b/", "a/b"},           {"filename_dir", "/x", ""},
        {"filename_path", "", ""},                 {"filename_path", "unknown.txt", ""},
        {"filename_dir", "unknown.txt", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CallString(c.fn, {Str(c.text)}), c.expected) << c.fn << "(" << c.text << ")";
    // Once a bare name exists in the save area, the same helpers answer with that area's folder
    // instead of an empty string.
    WriteAll(m_save + "here.txt", "");
    EXPECT_EQ(CallString("filename_path", {Str("here.txt")}), m_save);
    EXPECT_EQ(CallString("filename_dir", {Str("here.txt")}), m_save.substr(0, m_save.size() - 1));

    struct Change { const char* text; const char* ext; const char* expected; };
    // The old extension is cut from its dot on, and the new text is put there as it is: "pic" and
    // "txt" give "pictxt". Only a name without an extension gets a missing dot added, and an empty
    // extension adds nothing.
    const Change changes[] = {{"pic.png", ".txt", "pic.txt"}, {"pic.png", "txt", "pictxt"}, {"name", "txt", "name.txt"},
                              {"name", ".txt", "name.txt"},   {"name", "", "name"}};
    for (const Change& c : changes) EXPECT_EQ(CallString("filename_change_ext", {Str(c.text), Str(c.ext)}), c.expected);

    Call("filename_path", {Undefined()});
    EXPECT_NE(m_report.find("null string passed to filename_path"), std::string::npos);
    Call("filename_dir", {Undefined()});
    EXPECT_NE(m_report.find("null string passed to filename_dir"), std::string::npos);
}

TEST_F(FileBuiltIns, CommandLineAndEnvironment)
{
    // Arrays rather than literals, because argv holds pointers to writable characters.
    char a0[] = "pelmont", a1[] = "-game", a2[] = "x.ios";
    char* argv[] = {a0, a1, a2};
    g_nArgC = 3;
    g_pArgV = argv;
    // The count includes the program name at index 0, so 2 is the last valid index, and both 3 and
    // -1 give an empty string.
    EXPECT_EQ(CallReal("parameter_count", {}), 3.0);
    EXPECT_EQ(CallString("parameter_string", {Real(2)}), "x.ios");
    EXPECT_EQ(CallString("parameter_string", {Real(3)}), "");
    EXPECT_EQ(CallString("parameter_string", {Real(-1)}), "");
    // argv lives on this test's stack, so the globals must let go of it before the test returns.
    g_nArgC = 0;
    g_pArgV = nullptr;
    setenv("FILES_TEST_VARIABLE", "set", 1);
    EXPECT_EQ(CallString("environment_get_variable", {Str("FILES_TEST_VARIABLE")}), "set");
    unsetenv("FILES_TEST_VARIABLE");
    EXPECT_EQ(CallString("environment_get_variable", {Str("FILES_TEST_VARIABLE")}), "");
    EXPECT_EQ(CallReal("file_attributes", {Str("x"), Real(0)}), 0.0);
}

TEST_F(FileBuiltIns, FilesAndTheIniFileStillOpenAtTheEndAreSaved)
{
    // One text file, one binary file and the INI file are changed and left open, so none of them
    // has been saved by a close of its own.
    const double t = CallReal("file_text_open_write", {Str("unclosed.txt")});
    Call("file_text_write_string", {Real(t), Str("kept")});
    const double b = CallReal("file_bin_open", {Str("unclosed.bin"), Real(1)});
    Call("file_bin_write_byte", {Real(b), Real(65)});
    Call("ini_open", {Str("unclosed.ini")});
    Call("ini_write_string", {Str("s"), Str("k"), Str("v")});
    FINALIZE_Function_File();
    EXPECT_EQ(ReadAll(m_save + "unclosed.txt"), "kept");
    EXPECT_EQ(ReadAll(m_save + "unclosed.bin"), "A");
    EXPECT_EQ(ReadAll(m_save + "unclosed.ini"), "[s]\r\nk=\"v\"\r\n");
    // The pointer must be cleared as well as the file saved: TearDown runs the same end function a
    // second time.
    EXPECT_EQ(g_IniFile, nullptr);
}

// The file functions' end keeps the asynchronous request list: its records are still
// reachable and answered or freed later, never lost.
TEST_F(FileBuiltIns, TheEndKeepsTheRequestList)
{
    // The list is set aside so that the test's record is the only one in it, whatever earlier
    // tests left there.
    HTTP_REQ_CONTEXT* const saved = g_pHttpHead;
    g_pHttpHead = nullptr;
    HTTP_REQ_CONTEXT* const record = HttpCreateTransferRequest("http://localhost/x", 16, nullptr, nullptr, nullptr);
    ASSERT_EQ(g_pHttpHead, record);
    FINALIZE_Function_File();
    EXPECT_EQ(g_pHttpHead, record);
    // Must run while the head is still the test's own list. After the next line it would free the
    // records set aside and lose this one.
    HttpFreeAllRequests();
    g_pHttpHead = saved;
}
