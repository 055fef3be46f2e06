// A context that lacks what the renderer needs: the runner names it and ends with a
// failure before its first framebuffer call (which the GL loader would answer by
// aborting). Mesa's override variables take the features away from a real context
// under SDL's offscreen driver.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "gamedata/game_data.h"
#include "gamedata/game_data_writer.h"
#include "support/file_text.h"
#include "support/temp_folder.h"
#include "support/suite_paths.h"

TEST(RunnerOnAPoorContext, NamesWhatIsMissingAndExitsWithFailure)
{
    gamedata::Game game;
    game.name = "PoorContext";
    gamedata::Room room;
    room.name = "rm_only";
    game.rooms.push_back(room);
    const std::string gamePath = ProcessTempFolder("tw_test_") + "/poor_context.ios";
    gamedata::WriteGameFile(game, gamePath);
    const std::string outPath = ProcessTempFolder("tw_test_") + "/poor_context.out";
    const std::string errPath = ProcessTempFolder("tw_test_") + "/poor_context.err";

    const struct {
        const char* what;
        const char* environment;
        const char* missing;
    } cases[] = {
        {"no framebuffer objects", "MESA_EXTENSION_OVERRIDE='-GL_ARB_framebuffer_object -GL_EXT_framebuffer_object'",
         "GL_EXT_framebuffer_object"},
        {"too old for GLSL 1.20", "MESA_GL_VERSION_OVERRIDE=2.0", "OpenGL 2.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string command = std::string("env SDL_VIDEODRIVER=offscreen ") + c.environment + " " + std::string(TW_RUNNER_EXE) + " -noaudio -game " + gamePath + " >" + outPath + " 2>" + errPath;
        const int status = std::system(command.c_str());
        const std::string out = ReadFileText(outPath), err = ReadFileText(errPath);
        if (out.find("OpenGL context could not be created") != std::string::npos)
            GTEST_SKIP() << "no OpenGL context under the offscreen driver";
        ASSERT_TRUE(WIFEXITED(status)) << "ended by a signal: " << err;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string message = std::string("The OpenGL context lacks ") + c.missing + ", which this runner needs.";
        EXPECT_NE(err.find(message), std::string::npos) << err;
        EXPECT_NE(out.find(message), std::string::npos) << out;
        EXPECT_EQ(err.find("Sanitizer"), std::string::npos) << err;
    }
}
