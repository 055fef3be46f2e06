// A fresh save area for one test: XDG_DATA_HOME and the game's folder under a new
// temporary folder, put back (and removed) when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "core/rvalue.h"
#include "data/load_save.h"
#include "platform/shell.h"
#include "platform/system_paths.h"
#include "script/global_variables.h"

class SaveAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/save_area.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        m_root = name;
        m_game = m_root + "/game/";
        m_save = m_root + "/data/pelmont/";
        mkdir(m_game.c_str(), 0777);
        mkdir((m_root + "/data").c_str(), 0777);
        mkdir(m_save.c_str(), 0777);
        if (const char* old = getenv("XDG_DATA_HOME")) m_oldXdg = old, m_hadXdg = true;
        setenv("XDG_DATA_HOME", (m_root + "/data").c_str(), 1);
        m_oldGame = g_pGameName;
        g_pGameName = QFStrDup((m_game + "game.ios").c_str());
        m_oldWorking = g_pWorkingDirectory;
        g_pWorkingDirectory = QFStrDup(m_game.c_str());
        g_InitFilePathBuffer = false;
    }
    void TearDown() override
    {
        QFStrFree(g_pGameName);
        g_pGameName = m_oldGame;
        QFStrFree(g_pWorkingDirectory);
        g_pWorkingDirectory = m_oldWorking;
        if (m_hadXdg) setenv("XDG_DATA_HOME", m_oldXdg.c_str(), 1);
        else unsetenv("XDG_DATA_HOME");
        g_InitFilePathBuffer = false;
        iDeleteDirectory(m_root.c_str());
    }

public:
    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteBytes(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary) << bytes;
    }

protected:
    std::string m_root, m_game, m_save;

private:
    std::string m_oldXdg;
    bool m_hadXdg = false;
    char* m_oldGame = nullptr;
    char* m_oldWorking = nullptr;
};
