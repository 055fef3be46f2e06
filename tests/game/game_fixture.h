// The game booted in this test process: the runner started silent on the built data file
// (GAME_DATA_FILE), its window on SDL's offscreen driver (so it draws through Mesa), its
// save area in a fresh folder, and stepped until the title room runs. One boot serves
// every test of the process, and the game is ended as the window's close button ends it
// when the last test of the process is done.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/instance.h"
#include "runner/room_main.h"
#include "support/game_boot.h"
#include "support/game_support.h"
#include "support/save_area.h"
#include "support/temp_folder.h"
#include "track/track.h"
#include "support/suite_paths.h"

class GameFixture : public ::testing::Test {
public:
    // The save area of the booted game (XDG_DATA_HOME/pelmont).
    static std::string SaveArea() { return Root() + "/data/pelmont"; }

    static void SetUpTestSuite()
    {
        // A boot that failed fails every suite's set-up, which skips its tests, rather
        // than letting them run on no game.
        if (s_booted) {
            ASSERT_TRUE(s_bootReached) << "the boot did not reach the title room";
            return;
        }
        s_booted = true;
        setenv("XDG_DATA_HOME", (Root() + "/data").c_str(), 1);
        // English unless a test asks for the system's own language.
        if (std::getenv("TW_GAME_LANG_PROBE") == nullptr) setenv("LANGUAGE", "en_GB", 1);
        // The game's requests to its score service's real address end at a closed
        // loopback port; the tests' own services on 127.0.0.1 are reached directly.
        setenv("http_proxy", "http://127.0.0.1:9", 1);
        setenv("https_proxy", "http://127.0.0.1:9", 1);
        setenv("no_proxy", "127.0.0.1,localhost", 1);
        ::testing::AddGlobalTestEnvironment(new Ending);
        s_bootReached = BootGame(GAME_DATA_FILE, true);
        ASSERT_TRUE(s_bootReached) << "the boot did not reach the title room";
        for (BootHook hook : BootHooks()) hook();
    }

    // Called once the boot has reached the title room, before the process's first test:
    // a suite that checks what the boot left reads it here, since later tests change it.
    using BootHook = void (*)();
    static bool AfterBoot(BootHook hook)
    {
        BootHooks().push_back(hook);
        return true;
    }

    // An instance to run the game's scripts as: the first of the title room's.
    static CInstance* Self() { return Run_Room != nullptr ? Run_Room->m_Active.m_pFirst : nullptr; }

    template <class... Args>
    static QFRValue Script(PFUNC_TWS_SCRIPT script, const Args&... args)
    {
        return ::Run(Self(), Self(), script, args...);
    }

private:
    // Ends the game after the last test, so that the runner frees what it made.
    class Ending : public ::testing::Environment {
    public:
        void TearDown() override { EndGame(); }
    };

    static std::string Root()
    {
        static const std::string root = ProcessTempFolder("game_tests_");
        return root;
    }
    static std::vector<BootHook>& BootHooks()
    {
        static std::vector<BootHook> hooks;
        return hooks;
    }
    static inline bool s_booted = false;
    static inline bool s_bootReached = false;
};

// A game test that changes the current cup, the mode or the difficulty: they are put
// back after each test.
class CupStateFixture : public GameFixture {
protected:
    void SetUp() override
    {
        m_cup = Global(s_cup);
        m_mode = Global(s_mode);
        m_difficulty = Global(s_difficulty);
    }
    void TearDown() override
    {
        Script(tws_Script_track_use_cup, m_cup);
        SetGlobal(s_mode, m_mode);
        SetGlobal(s_difficulty, m_difficulty);
    }

private:
    static inline GameVar s_cup{"cup"}, s_mode{"mode"}, s_difficulty{"difficulty"};
    QFRValue m_cup, m_mode, m_difficulty;
};
