// Two fresh file areas for one test under a new temporary folder: <root>/game (the
// game file's folder and the working directory) and <root>/data/pelmont (the save
// area through XDG_DATA_HOME, made by the runtime on first use); everything put back
// (and the folder removed) when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/file_paths.h"
#include "core/rvalue.h"
#include "data/load_save.h"
#include "platform/os/system_paths.h"
#include "platform/shell.h"
#include "runner/global_variables.h"

// A file's bytes; empty when it cannot be read.
inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes the bytes, making the folders of the path first.
inline void WriteAll(const std::string& path, const std::string& bytes)
{
    const size_t cut = path.rfind('/');
    std::string folder = path.substr(0, cut);
    for (size_t i = 1; i <= folder.size(); ++i)
        if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0777);
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Points the game file, the working directory and the save area (XDG_DATA_HOME) at
// a test's folders, and puts the old ones back.
class GamePathsOverride {
public:
    void Point(const std::string& gameFile, const std::string& workingDirectory, const std::string& xdgData)
    {
        if (const char* old = getenv("XDG_DATA_HOME")) m_oldXdg = old, m_hadXdg = true;
        setenv("XDG_DATA_HOME", xdgData.c_str(), 1);
        m_oldGame = g_pGameName;
        g_pGameName = QFStrDup(gameFile.c_str());
        m_oldWorking = g_pWorkingDirectory;
        g_pWorkingDirectory = QFStrDup(workingDirectory.c_str());
        g_InitFilePathBuffer = false;
        m_pointed = true;
    }
    void Restore()
    {
        if (!m_pointed) return;
        m_pointed = false;
        QFStrFree(g_pGameName);
        g_pGameName = m_oldGame;
        QFStrFree(g_pWorkingDirectory);
        g_pWorkingDirectory = m_oldWorking;
        if (m_hadXdg) setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        g_InitFilePathBuffer = false;
    }

private:
    std::string m_oldXdg;
    bool m_hadXdg = false;
    bool m_pointed = false;
    char* m_oldGame = nullptr;
    char* m_oldWorking = nullptr;
};

// The two file areas of one test under a new temporary folder, pointed at by Make and
// removed (with the old paths put back) by Remove.
class TempFileAreas {
protected:
    bool Make()
    {
        char name[] = "/tmp/save_area.XXXXXX";
        if (mkdtemp(name) == nullptr) return false;
        m_root = name;
        m_game = m_root + "/game/";
        m_save = m_root + "/data/pelmont/";
        mkdir(m_game.c_str(), 0777);
        m_paths.Point(m_game + "game.ios", m_game, m_root + "/data");
        // The current folder takes part in mapping names to the game files: the test
        // starts in a folder of its own that holds neither area, wherever it was run from.
        const std::string started = m_root + "/started_here";
        mkdir(started.c_str(), 0777);
        m_oldCurrent = getcwd(nullptr, 0);
        return chdir(started.c_str()) == 0;
    }
    void Remove()
    {
        m_paths.Restore();
        if (m_oldCurrent != nullptr && chdir(m_oldCurrent) != 0) ADD_FAILURE() << "cannot go back to " << m_oldCurrent;
        std::free(m_oldCurrent);
        m_oldCurrent = nullptr;
        if (!m_root.empty()) iDeleteDirectory(m_root.c_str());
    }

    std::string m_root, m_game, m_save;

private:
    GamePathsOverride m_paths;
    char* m_oldCurrent = nullptr;                 // the folder the test was started in (malloc'd)
};

class SaveAreaTest : public ::testing::Test, protected TempFileAreas {
protected:
    void SetUp() override { ASSERT_TRUE(Make()); }
    void TearDown() override { Remove(); }
};
