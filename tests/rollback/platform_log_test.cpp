// The library's configuration values and its diagnostic log, each log case in a
// child process: the log reads its settings once per process.
#include <gtest/gtest.h>

#include <csignal>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "rollback/log_file.h"
#include "rollback/rollback_platform.h"

namespace {

using rollback_log_file::LogFolder;
using rollback_log_file::OnlyLogFile;

// Checks how configuration values are read from the environment, what the log writes and how the
// assert and debug break end or stop a process. Environment and directory changes for the log
// cases happen in the forked child of EXPECT_EXIT, so the parent keeps its own settings and reads
// the log folder after the child has ended. The last test forks by hand instead, because the
// parent has to act as the debugger of its child.
TEST(RollbackPlatform, ConfigValues)
{
    struct Case {
        const char* value;
        int as_int;
        bool as_bool;
    } cases[] = {{nullptr, 0, false}, {"12abc", 12, false}, {"TRUE", 0, true}, {"true", 0, true},
                 {"yes", 0, false},   {"-7", -7, false}};
    for (const Case& c : cases) {
        // A null value stands for an unset variable, which reads as 0 and false.
        if (c.value)
            setenv("rollback_test_value", c.value, 1);
        else
            unsetenv("rollback_test_value");
        EXPECT_EQ(RollbackPlatform::GetConfigInt("rollback_test_value"), c.as_int) << (c.value ? c.value : "unset");
        EXPECT_EQ(RollbackPlatform::GetConfigBool("rollback_test_value"), c.as_bool) << (c.value ? c.value : "unset");
    }
    unsetenv("rollback_test_value");
    const uint32_t a = RollbackPlatform::GetCurrentTimeMS();
    usleep(20000);
    // The unsigned difference stays right if the counter wraps between the readings; 19 leaves a
    // millisecond of slack below the 20 ms sleep.
    EXPECT_GE(RollbackPlatform::GetCurrentTimeMS() - a, 19u);
}

TEST(RollbackPlatformDeath, LogToFileWithTimePrefix)
{
    const std::string dir = LogFolder("rollback_log_on");
    // The child leaves by _exit, which flushes no stdio buffers, so the lines are found only if
    // logging has already written them out. Status 3 marks a failed chdir.
    EXPECT_EXIT(
        {
            setenv("rollback_log", "TRUE", 1);
            setenv("rollback_log_file", "true", 1);
            if (chdir(dir.c_str()) != 0) _exit(3);
            Rollback::Log("frame %d\n", 42);
            Rollback::Log("again\n");
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    const std::string text = OnlyLogFile(dir);
    ASSERT_FALSE(text.empty());
    // "<seconds>.<three digits> : <message>" per line.
    const size_t point = text.find('.');
    ASSERT_NE(point, std::string::npos);
    // Skips the point and three digits: in "1.234 : frame 42" the point is at 1 and " : " starts
    // at 5.
    EXPECT_EQ(text.substr(point + 4, 3), " : ");
    EXPECT_NE(text.find(" : frame 42\n"), std::string::npos);
    EXPECT_NE(text.find(" : again\n"), std::string::npos);
}

TEST(RollbackPlatformDeath, LogOffWritesNothing)
{
    const std::string dir = LogFolder("rollback_log_off");
    // File output is on here, so "yes" not counting as true is what keeps the log silent.
    EXPECT_EXIT(
        {
            setenv("rollback_log", "yes", 1);
            setenv("rollback_log_file", "true", 1);
            if (chdir(dir.c_str()) != 0) _exit(3);
            Rollback::Log("frame %d\n", 42);
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(OnlyLogFile(dir), "");
}

TEST(RollbackPlatformDeath, BrokenInvariantEndsWithAFailureStatus)
{
    // The pattern is a regular expression matched against the child's stderr, hence the escaped
    // plus and parentheses.
    EXPECT_EXIT(ROLLBACK_ASSERT(1 + 1 == 3), testing::KilledBySignal(SIGABRT), "Assertion: 1 \\+ 1 == 3 @ .*\\(pid:[0-9]+\\)");
}

// A sync-test mismatch calls the debug break after reporting itself: without a debugger
// the game goes on, under one the debugger stops it with the trap signal.
TEST(RollbackPlatformDeath, DebugBreakReturnsWithoutADebugger)
{
    EXPECT_EXIT(
        {
            RollbackPlatform::DebugBreak();
            _exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST(RollbackPlatform, DebugBreakTrapsUnderADebugger)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Makes the parent the tracer. The child must leave by _exit on every path, or it would
        // run on into the remaining tests.
        if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(4);
        raise(SIGSTOP);                           // the tracer takes over here
        RollbackPlatform::DebugBreak();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 4) GTEST_SKIP() << "tracing is not allowed here";
    ASSERT_TRUE(WIFSTOPPED(status));
    ASSERT_EQ(WSTOPSIG(status), SIGSTOP);
    // Null as the last argument resumes the child without delivering SIGSTOP, so it reaches the
    // debug break.
    ASSERT_EQ(ptrace(PTRACE_CONT, child, nullptr, nullptr), 0);
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Not an ASSERT, so a failure still lets the loop below run the child to its end.
    EXPECT_TRUE(WIFSTOPPED(status) && WSTOPSIG(status) == SIGTRAP) << "status " << status;
    // Let it go on without the signal, as a debugger does, and end normally.
    while (WIFSTOPPED(status)) {
        ptrace(PTRACE_CONT, child, nullptr, nullptr);
        ASSERT_EQ(waitpid(child, &status, 0), child);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
