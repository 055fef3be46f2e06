// The game file named on the command line, as the shell hands it to the runner: a
// name from the working folder becomes its full path before the runner moves into the
// game's folder to read it. Each case launches the shell (headless) in a child process.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "platform/os/system_paths.h"
#include "platform/shell.h"
#include "support/file_text.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"
#include "support/temp_folder.h"

namespace {

struct NameCase {
    const char* given;                            // "-game" argument, from the working folder
    const char* named;                            // g_pGameName after the launch, from the folder
};

class ShellGamePath : public ::testing::TestWithParam<NameCase> {};

// The shell's answer in the exit status: 0 when the game was found under the expected
// full path, 1 when it was not found, 2 when found under another name.
int LaunchFrom(const std::string& folder, const NameCase& c)
{
    if (chdir(folder.c_str()) != 0) return 3;
    std::string a0 = "pelmont", a1 = "-headless", a2 = "-game", a3 = c.given;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    g_CommandLineProcessed = false;
    if (!Shell_Launch(4, argv) || Shell_EngineState() != kStateFirstPass) return 1;
    if (g_pGameName == nullptr || std::string(g_pGameName) != folder + "/" + c.named) {
        std::fprintf(stderr, "named %s\n", g_pGameName != nullptr ? g_pGameName : "(none)");
        return 2;
    }
    return 0;
}

TEST_P(ShellGamePath, TheRunnerIsGivenTheFullPath)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = ProcessTempFolder("tw_shell_path_");
    std::filesystem::create_directories(folder + "/games");
    std::ofstream(folder + "/games/race.ios") << "game";
    std::ofstream(folder + "/race.ios") << "game";
    const NameCase c = GetParam();
    const std::string given = c.given[0] == '/' ? folder + c.given : c.given;
    const NameCase run{given.c_str(), c.named};
    EXPECT_EXIT(_exit(LaunchFrom(folder, run)), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Names, ShellGamePath,
                         ::testing::Values(NameCase{"games/race.ios", "games/race.ios"},
                                           NameCase{"race.ios", "race.ios"},
                                           NameCase{"/games/race.ios", "games/race.ios"}));

// The launch logs the whole process argument list, program path first, each argument
// that holds a blank in double quotes.
struct LogCase {
    const char* program;
    const char* logged;                           // the line, with GAME for the game's path
};

class ShellCommandLineLog : public ::testing::TestWithParam<LogCase> {};

// Launches program -headless -game game: 0 when the line was logged, 1 when not (the
// logged text on standard error).
int LaunchLogs(const std::string& program, const std::string& game, const std::string& line)
{
    OutputCapture capture;
    std::string a0 = program, a1 = "-headless", a2 = "-game", a3 = game;
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    g_CommandLineProcessed = false;
    Shell_Launch(4, argv);
    if (OutputCapture::Text().find(line + "\n") != std::string::npos) return 0;
    std::fprintf(stderr, "%s", OutputCapture::Text().c_str());
    return 1;
}

int LaunchLogging(const std::string& game, const LogCase& c)
{
    std::string want = c.logged;
    want.replace(want.find("GAME"), 4, game);
    return LaunchLogs(c.program, game, want);
}

TEST_P(ShellCommandLineLog, NamesTheProgramAndEveryArgument)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = ProcessTempFolder("tw_shell_log_");
    const std::string game = folder + "/race.ios";
    std::ofstream(game) << "game";
    const LogCase c = GetParam();
    EXPECT_EXIT(_exit(LaunchLogging(game, c)), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Programs, ShellCommandLineLog,
                         ::testing::Values(LogCase{"pelmont", "Command Line = pelmont -headless -game GAME"},
                                           LogCase{"/opt/my games/pelmont",
                                                   "Command Line = \"/opt/my games/pelmont\" -headless -game GAME"}));

// The launch logs the application-support folder the saves go under, as it is named.
int LaunchLoggingDataPath(const std::string& folder, const std::string& game)
{
    setenv("XDG_DATA_HOME", folder.c_str(), 1);
    return LaunchLogs("pelmont", game, "Data path = <" + folder + "/pelmont>");
}

TEST(ShellDataPathLog, NamesTheApplicationSupportFolder)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string folder = ProcessTempFolder("tw_shell_data_");
    const std::string game = folder + "/race.ios";
    std::ofstream(game) << "game";
    EXPECT_EXIT(_exit(LaunchLoggingDataPath(folder, game)), ::testing::ExitedWithCode(0), "");
}

// The runner run headless on game, its console kept in folder: the exit status and the
// console's text. Without the leak report, whose failure status would stand in for the
// runner's: the global struct made before a failed load is not freed on that path.
std::pair<int, std::string> RunHeadless(const std::string& folder, const std::string& game,
                                        const std::string& extra = "")
{
    const std::string out = folder + "/run.out";
    const std::string command = "env SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy ASAN_OPTIONS=detect_leaks=0 " +
                                std::string(TW_RUNNER_EXE) + " -headless -noaudio -runTest -game " + game + extra +
                                " >" + out + " 2>&1";
    const int status = std::system(command.c_str());
    return {status, ReadFileText(out)};
}

// A game file whose header and chunk tables pass the first start-up pass but whose code
// is damaged fails to load in the second pass: the runner ends, and says so in its
// exit status.
TEST(ShellEndStatus, AGameThatFailsToLoadEndsWithAFailure)
{
    const std::string folder = ProcessTempFolder("tw_shell_status_");
    const std::string game = std::string(TW_TEST_DATA) + "/game_files/code_length_outside.ios";
    const auto [status, text] = RunHeadless(folder, game);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_NE(text.find("Init Graphics"), std::string::npos) << text;   // the second pass ran
    EXPECT_NE(text.find("Failed to load the game"), std::string::npos) << text;
    // And why, beside it: the file and the loader's reason.
    EXPECT_NE(text.find("Failed to load the game\n" + game + ": "), std::string::npos) << text;
}

// A game file the first start-up pass refuses (a chunk length that is no multiple of
// four) ends the runner too, with the file and the reason on the console.
TEST(ShellEndStatus, AGameTheFirstPassRefusesSaysWhy)
{
    const std::string folder = ProcessTempFolder("tw_shell_first_");
    const std::string game = folder + "/bad.ios";
    {
        std::ofstream file(game, std::ios::binary);
        file.write("FORM\x08\0\0\0GEN8\xff\0\0\0", 16);
    }
    const auto [status, text] = RunHeadless(folder, game);
    ASSERT_TRUE(WIFEXITED(status)) << text;
    EXPECT_EQ(WEXITSTATUS(status), 1) << text;
    EXPECT_EQ(text.find("Init Graphics"), std::string::npos) << text;   // the second pass never ran
    EXPECT_NE(text.find(game + ": game data: chunk \"GEN8\" at offset 8 has a length of 255"), std::string::npos)
        << text;
}

// The command line the runner processes holds at most 8,191 bytes: arguments past that
// are cut, not written beyond its block.
TEST(ShellCommandLine, ArgumentsPastTheBlockAreCut)
{
    const std::string folder = ProcessTempFolder("tw_shell_cut_");
    const std::string game = folder + "/bad.ios";
    {
        std::ofstream file(game, std::ios::binary);
        file.write("FORM\x08\0\0\0GEN8\xff\0\0\0", 16);
    }
    const std::string longArgument(9000, 'x');
    const auto [status, text] = RunHeadless(folder, game, " " + longArgument);
    ASSERT_TRUE(WIFEXITED(status)) << text.substr(0, 2000);
    const std::string whole = "-headless -noaudio -runTest -game " + game + " " + longArgument + " ";
    const std::string line = "Processing command line " + whole.substr(0, 8191) + "\n";
    EXPECT_NE(text.find(line), std::string::npos) << text.substr(0, 2000);
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text.substr(0, 4000);
}

}  // namespace
