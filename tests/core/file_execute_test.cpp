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
#include "core/file_paths.h"
#include "support/output_capture.h"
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

// File_Execute called directly in this process, with the platform's hooks set by the test:
// only runs that cannot start anything are made here, since a started runner that answered
// would end the test program.
namespace {

const char* s_exeName = nullptr;
const char* s_prefix = "";
int s_windowStatePassed = 0;

// Sets the restart hooks for the scope and puts back the platform's, and the variable
// File_Execute publishes, afterwards.
class HooksForTest {
public:
    explicit HooksForTest(const char* exeName) : m_saved(g_RestartHooks)
    {
        s_exeName = exeName;
        s_prefix = "";
        s_windowStatePassed = 0;
        g_RestartHooks.exeName = [] { return s_exeName; };
        g_RestartHooks.gameFilesPrefix = [] { return s_prefix; };
        g_RestartHooks.passWindowState = [] { ++s_windowStatePassed; };
        const char* parameters = getenv("TARNWICK_INITIAL_LAUNCH_PARAMETERS");
        m_hadParameters = parameters != nullptr;
        if (m_hadParameters) m_parameters = parameters;
    }
    ~HooksForTest()
    {
        g_RestartHooks = m_saved;
        if (m_hadParameters)
            setenv("TARNWICK_INITIAL_LAUNCH_PARAMETERS", m_parameters.c_str(), 1);
        else
            unsetenv("TARNWICK_INITIAL_LAUNCH_PARAMETERS");
    }
    HooksForTest(const HooksForTest&) = delete;
    HooksForTest& operator=(const HooksForTest&) = delete;

private:
    RestartHooks m_saved;
    bool m_hadParameters = false;
    std::string m_parameters;
};

// No ended child is left waiting to be reaped.
bool NoChildLeftOver()
{
    int status = 0;
    return waitpid(-1, &status, WNOHANG) <= 0;
}

const char kMissingProgram[] = "/nonexistent/tarnwick-runner";

}  // namespace

TEST(FileExecuteDirect, AFailedExecIsReportedByTheParentAndTheGameGoesOn)
{
    HooksForTest hooks(kMissingProgram);
    OutputCapture capture;
    File_Execute("ignored", "-a b", "tmp/elsewhere");
    const std::string text = OutputCapture::Text();
    EXPECT_NE(text.find("Unable to re-exec: No such file or directory\n"), std::string::npos) << text;
    EXPECT_EQ(s_windowStatePassed, 1);
    EXPECT_STREQ(getenv("TARNWICK_INITIAL_LAUNCH_PARAMETERS"), "-a b");
    EXPECT_TRUE(NoChildLeftOver()) << "the failed child is reaped";
}

TEST(FileExecuteDirect, RefusalsStartNothing)
{
    const std::string longFolder(2048, 'f');
    const std::string fitting(2047 - std::strlen("/game.ios"), 'f');
    struct Case {
        const char* name;
        const char* exe;
        std::string folder;
        const char* expected;  // null: nothing refused, the exec is tried
        bool windowStatePassed;
    } cases[] = {
        {"no executable path", nullptr, "tmp/x", "File_Execute: cannot find the runner's executable\n", false},
        {"an empty executable path", "", "tmp/x", "File_Execute: cannot find the runner's executable\n", false},
        {"a game path of 2,048 bytes", kMissingProgram, fitting + "f",
         "File_Execute: the game path is longer than 2047 bytes\n", true},
        {"a folder of 2,048 bytes", kMissingProgram, longFolder,
         "File_Execute: the game path is longer than 2047 bytes\n", true},
        {"a game path of 2,047 bytes", kMissingProgram, fitting, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HooksForTest hooks(c.exe);
        OutputCapture capture;
        File_Execute("ignored", "", c.folder.c_str());
        const std::string text = OutputCapture::Text();
        EXPECT_EQ(s_windowStatePassed, c.windowStatePassed ? 1 : 0);
        if (c.expected != nullptr) {
            EXPECT_EQ(text, c.expected);
            EXPECT_EQ(text.find("Unable to re-exec"), std::string::npos) << "nothing was started";
        } else {
            EXPECT_NE(text.find("Unable to re-exec: "), std::string::npos) << "the exec was tried: " << text;
        }
        EXPECT_TRUE(NoChildLeftOver());
    }
}
