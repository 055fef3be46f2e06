// The shell on a private X server runs once per test process: the runtime's start-up
// keeps its first pass and its loaded game for the process, so a second run of the shell
// in the same process would start from the first one's game. A suite that finds the
// shell already run here runs again in a process of its own (this test program, that
// suite alone) and takes that run's result.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/shell.h"

inline bool ShellRanInThisProcess() { return g_CommandLineProcessed; }

// The suite's tests in a new process of this program; its exit status (128 and up for
// a signal).
inline int RunSuiteInOwnProcess(const char* suite)
{
    const std::string filter = std::string("--gtest_filter=") + suite + ".*";
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        execl("/proc/self/exe", "/proc/self/exe", filter.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
