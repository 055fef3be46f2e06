// Tests of the console objects: TErrStreamConsole's growing text, and TConsole's
// output through the platform layer (hook, standard output switch, output files).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "core/console.h"
#include "platform/os/console_output.h"
#include "support/file_text.h"

namespace {

// Taken during static initialisation: the consoles must be usable by then.
tagIConsole* const s_dbgAtStart = dbg_csol;
tagIConsole* const s_relAtStart = rel_csol;

// The hook runs on whichever thread calls Output, so additions to the vector take this lock. The
// tests read the vector without it, which holds only because they join their threads first.
std::mutex s_capturedLock;
std::vector<std::string> s_captured;

void Capture(const char* text)
{
    std::lock_guard<std::mutex> hold(s_capturedLock);
    s_captured.push_back(text);
}

// Captures TConsole output and keeps it off standard output and out of any file.
class ConsoleCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_captured.clear();
        // The exchange silences standard output and returns the earlier setting in one step, ready
        // for TearDown to put back.
        m_inhibit = g_fInhibitDefaultOutput.exchange(true);
        m_debugFile = g_DebugConsoleOutputFileName;
        m_outputFile = g_ConsoleOutputFileName;
        m_debugOn = g_DebugConsoleOutput;
        m_outputOn = g_ConsoleOutput;
        g_DebugConsoleOutputFileName = nullptr;
        g_ConsoleOutputFileName = nullptr;
        g_DebugConsoleOutput = g_ConsoleOutput = 1;   // the files alone decide, unless a test says
        SetConsoleOutputHook(Capture);
    }
    // Restoring the file names matters beyond tidiness: some tests point these globals at the text
    // of local strings, which are gone once the test body ends.
    void TearDown() override
    {
        SetConsoleOutputHook(nullptr);
        g_fInhibitDefaultOutput = m_inhibit;
        g_DebugConsoleOutputFileName = m_debugFile;
        g_ConsoleOutputFileName = m_outputFile;
        g_DebugConsoleOutput = m_debugOn;
        g_ConsoleOutput = m_outputOn;
    }

    bool m_inhibit = false;
    uint8_t m_debugOn = 0, m_outputOn = 0;
    const char* m_debugFile = nullptr;
    const char* m_outputFile = nullptr;
};


}  // namespace

TEST(Console, ObjectsReadyBeforeMain)
{
    EXPECT_EQ(s_dbgAtStart, &_dbg_csol);
    // The release pointer starts out on the debug console too, so both names lead to one object.
    EXPECT_EQ(s_relAtStart, &_dbg_csol);
    EXPECT_TRUE(_dbg_csol.m_debug);
    EXPECT_TRUE(g_dummyConsole.Create(L"x", true));
}

TEST(ErrStreamConsole, KeepsTextBeyondItsFirstCapacity)
{
    TErrStreamConsole console;
    ASSERT_NE(console.Text(), nullptr);
    EXPECT_STREQ(console.Text(), "");
    std::string expected;
    // A line comes to 511 bytes: 10 of prefix, 500 dots and a newline. Five hundred of them make
    // 255,500 bytes, past twice the 102,400 checked below.
    const std::string filler(500, '.');
    for (int i = 0; i < 500; ++i) {
        console.Output("line %04d %s\n", i, filler.c_str());
        char line[600];
        snprintf(line, sizeof line, "line %04d %s\n", i, filler.c_str());
        expected += line;
    }
    ASSERT_GT(expected.size(), 102400u * 2);
    // The comparison is strict because the terminating zero needs a byte of its own.
    EXPECT_GT(console.m_capacity, expected.size());
    EXPECT_EQ(std::string(console.Text()), expected);
}

TEST(ErrStreamConsole, OnePieceIsCutAt16383Bytes)
{
    TErrStreamConsole console;
    const std::string big(40000, 'b');
    console.Output("%s", big.c_str());
    // The limit applies to a single call, not to the console: this second piece is appended whole,
    // right behind the shortened first one.
    console.Output("|%s", "end");
    EXPECT_EQ(std::string(console.Text()), std::string(16383, 'b') + "|end");
}

TEST(ErrStreamConsole, ThreadsWritingAtOnceKeepTheirOwnText)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 3000;
    // No console is shared between threads, so text turning up in the wrong one would mean that
    // the objects have some state in common, such as a formatting buffer.
    TErrStreamConsole consoles[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&consoles, t] {
            // One line in seven gets the longer tail, so the lengths vary.
            for (int i = 0; i < kLines; ++i)
                consoles[t].Output("thread %d line %d %s\n", t, i, i % 7 ? "short" : "a somewhat longer tail");
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        std::string expected;
        for (int i = 0; i < kLines; ++i)
            expected += "thread " + std::to_string(t) + " line " + std::to_string(i) + " " +
                        (i % 7 ? "short" : "a somewhat longer tail") + "\n";
        EXPECT_EQ(std::string(consoles[t].Text()), expected) << "thread " << t;
    }
}

TEST_F(ConsoleCapture, HookReceivesFormattedText)
{
    dbg_csol->Output("value %d of %s\n", 7, "seven");
    rel_csol->Output("%s", "release");
    g_dummyConsole.Output("never seen");
    // Two messages rather than three: output to the dummy console must not reach the hook.
    ASSERT_EQ(s_captured.size(), 2u);
    EXPECT_EQ(s_captured[0], "value 7 of seven\n");
    EXPECT_EQ(s_captured[1], "release");

    const std::string big(10000, 'x');
    dbg_csol->Output("%s", big.c_str());
    ASSERT_EQ(s_captured.size(), 3u);
    // The hook receives only the first 4,095 of the 10,000 bytes.
    EXPECT_EQ(s_captured[2], std::string(4095, 'x'));

    SetConsoleOutputHook(nullptr);
    dbg_csol->Output("after removal");
    EXPECT_EQ(s_captured.size(), 3u);
}

TEST_F(ConsoleCapture, ThreadsOutputWholeLines)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // The star takes the padding width from the arguments: 200, 500, 800 and 1100 for
            // threads 0 to 3. The longest message is 1,107 bytes, below the hook's limit of 4,095,
            // so a wrong line here means mixed text and not a cut one.
            for (int i = 0; i < kLines; ++i)
                dbg_csol->Output("t%d-%d-%0*d", t, i, 200 + t * 300, i);
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(s_captured.size(), size_t(kThreads * kLines));
    // Messages of different threads may interleave freely, but those of one thread must arrive in
    // the order sent, so a counter is kept per thread.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : s_captured) {
        // The thread number is read as a single digit, which limits kThreads to 10.
        int t = line[1] - '0';
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        char expected[2000];
        snprintf(expected, sizeof expected, "t%d-%d-%0*d", t, next[t], 200 + t * 300, next[t]);
        ASSERT_EQ(line, expected);
        ++next[t];
    }
}

TEST_F(ConsoleCapture, AppendsToTheFileForItsKind)
{
    // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer to a
    // literal.
    char dir[] = "/tmp/tw_console_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string debugPath = std::string(dir) + "/debug.txt";
    const std::string outputPath = std::string(dir) + "/output.txt";

    struct Case {
        bool debugConsole, debugFile, outputFile;
        const char* into;                         // "debug", "output" or "none"
        // Cases that leave this out get 1, so just the last three differ.
        uint8_t switches = 1;                     // g_DebugConsoleOutput and g_ConsoleOutput
    };
    const Case cases[] = {
        {true, true, true, "debug"},
        {true, true, false, "debug"},
        {true, false, true, "none"},             // a debug console never writes the "-output" file
        {false, true, true, "output"},
        {false, true, false, "none"},
        {true, false, false, "none"},
        // A file name without its switch at 1 is not written.
        {true, true, true, "none", 0},
        {false, true, true, "none", 0},
        {true, true, true, "none", 2},
    };
    for (const Case& c : cases) {
        // The console appends, so text left by the previous case would be counted in this one.
        std::remove(debugPath.c_str());
        std::remove(outputPath.c_str());
        g_DebugConsoleOutputFileName = c.debugFile ? debugPath.c_str() : nullptr;
        g_ConsoleOutputFileName = c.outputFile ? outputPath.c_str() : nullptr;
        g_DebugConsoleOutput = g_ConsoleOutput = c.switches;
        TConsole console(c.debugConsole);
        console.Output("one %d\n", 1);
        // A second call shows that the file is added to and not started afresh.
        console.Output("two\n");
        const std::string into = c.into;
        SCOPED_TRACE("debug console " + std::to_string(c.debugConsole) + ", switches " + std::to_string(c.switches) +
                     ", expected in " + into);
        EXPECT_EQ(ReadFileText(debugPath), into == "debug" ? "one 1\ntwo\n" : "");
        EXPECT_EQ(ReadFileText(outputPath), into == "output" ? "one 1\ntwo\n" : "");
    }
    std::remove(debugPath.c_str());
    std::remove(outputPath.c_str());
    rmdir(dir);
}

TEST_F(ConsoleCapture, UnwritableFileIsSkipped)
{
    // The folder does not exist, so the file cannot be opened; the hook must get the message all
    // the same.
    g_ConsoleOutputFileName = "/nonexistent-folder/for/output.txt";
    TConsole console(false);
    console.Output("still %s", "delivered");
    ASSERT_EQ(s_captured.size(), 1u);
    EXPECT_EQ(s_captured[0], "still delivered");
}

// Standard output gets a long message whole; the hook and the file get its first
// 4,095 bytes. A null format reaches no sink at all.
TEST_F(ConsoleCapture, LongMessageWholeOnStandardOutputOnlyAndNullFormatNowhere)
{
    char dir[] = "/tmp/tw_console_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string stdoutPath = std::string(dir) + "/stdout.txt";
    const std::string debugPath = std::string(dir) + "/debug.txt";
    g_DebugConsoleOutputFileName = debugPath.c_str();
    g_fInhibitDefaultOutput = false;

    // Text still buffered from before the switch would otherwise end up in the capture file.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    FILE* capture = std::fopen(stdoutPath.c_str(), "w");
    ASSERT_NE(capture, nullptr);
    // Redirecting the descriptor itself catches output whether it goes through stdio or straight
    // to the descriptor. The duplicate in saved is what brings the real standard output back.
    dup2(fileno(capture), STDOUT_FILENO);
    const std::string big(5000, 'y');
    TConsole console(true);
    console.Output("%s", big.c_str());
    const char* none = nullptr;
    console.Output(none);
    // This flush must come before the descriptor is restored, or the buffered rest would go to the
    // real standard output and the file would fall short of 5,000 bytes.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(capture);
    g_fInhibitDefaultOutput = true;

    EXPECT_EQ(ReadFileText(stdoutPath), big);
    EXPECT_EQ(ReadFileText(debugPath), std::string(4095, 'y'));
    // A single captured message shows that the null format did not reach the hook; the exact texts
    // above show the same for standard output and the file.
    ASSERT_EQ(s_captured.size(), 1u);
    EXPECT_EQ(s_captured[0], std::string(4095, 'y'));
    std::remove(stdoutPath.c_str());
    std::remove(debugPath.c_str());
    // rmdir removes only an empty folder, so both files have to be deleted first.
    rmdir(dir);
}
