// Restarting the runner on another game: a small program (restart_probe) restarts itself
// through File_Execute, and its second run reports what it was given and answers, or does
// not answer, through the notify pipe.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "support/suite_paths.h"

extern char** environ;

namespace {

struct ProbeRun {
    int status = -1;                              // of the first run, from waitpid
    std::map<std::string, std::string> report;    // "probe key=value" lines of both runs
    std::string output;
};

// Runs the probe and reads its standard output (shared by both of its runs) to the end.
ProbeRun RunProbe(const char* folder, const char* parameters, const char* mode)
{
    ProbeRun run;
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0)
        return run;

    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e)
        if (strncmp(*e, "TARNWICK_", 9) != 0 && strncmp(*e, "RESTART_PROBE_MODE=", 19) != 0)
            envText.emplace_back(*e);
    envText.push_back(std::string("RESTART_PROBE_MODE=") + mode);
    std::vector<char*> env;
    for (std::string& s : envText)
        env.push_back(s.data());
    env.push_back(nullptr);
    std::string program = RESTART_PROBE, folderArg = folder, parameterArg = parameters;
    char* argv[] = {program.data(), folderArg.data(), parameterArg.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }

    // Both runs write here; the pipe ends when the last of them exits. A hang fails the
    // test rather than the suite: two minutes of silence, which a loaded machine under
    // the sanitizers does not reach (20 s did, once).
    char buffer[4096];
    for (;;) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 120000) <= 0) {
            run.output += "\n<timed out>";
            break;
        }
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        run.output.append(buffer, size_t(n));
    }
    close(out[0]);
    waitpid(pid, &run.status, 0);

    std::istringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("probe ", 0) != 0)
            continue;
        const size_t eq = line.find('=');
        if (eq != std::string::npos)
            run.report[line.substr(6, eq - 6)] = line.substr(eq + 1);
    }
    return run;
}

}  // namespace

TEST(FileExecute, RestartsOnTheOtherGameAndExitsOnceTheNewRunAnswers)
{
    const ProbeRun run = RunProbe("tmp/games/old/../new", "-x 1 -y two", "answer");
    SCOPED_TRACE(run.output);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << "the old run exits with 0 once the new one is up";
    EXPECT_EQ(run.report.count("returned"), 0u);

    const std::map<std::string, std::string> expected = {
        {"game", "/tmp/games/new/game.ios"},
        {"TARNWICK_INITIAL_WINDOW_FS", "1"},
        {"TARNWICK_INITIAL_WINDOW_FS_BORDERLESS", "0"},
        {"TARNWICK_INITIAL_WINDOW_X", "0"},
        {"TARNWICK_INITIAL_WINDOW_Y", "0"},
        {"TARNWICK_INITIAL_WINDOW_WIDTH", "640"},
        {"TARNWICK_INITIAL_WINDOW_HEIGHT", "480"},
        {"TARNWICK_INITIAL_LAUNCH_PARAMETERS", "-x 1 -y two"},
        {"notify_pipe_open", "yes"},
        {"notified", "yes"},
    };
    for (const auto& [key, value] : expected) {
        auto it = run.report.find(key);
        ASSERT_NE(it, run.report.end()) << key;
        EXPECT_EQ(it->second, value) << key;
    }
}

TEST(FileExecute, TheOldRunGoesOnWhenTheNewOneNeverAnswers)
{
    ProbeRun run = RunProbe("tmp/other", "", "silent");
    SCOPED_TRACE(run.output);
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 5) << "File_Execute returned to its caller";
    EXPECT_EQ(run.report["returned"], "yes");
    EXPECT_EQ(run.report["game"], "/tmp/other/game.ios") << "the new run did start";
    EXPECT_EQ(run.report.count("notified"), 0u);
}
