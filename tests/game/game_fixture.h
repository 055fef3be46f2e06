// The game booted in this test process: the runner started silent on the built data file
// (GAME_DATA_FILE), its window on SDL's offscreen driver (so it draws through Mesa), its
// save area in a fresh folder, and stepped until the title room runs. One boot serves
// every test of the process, and the game is ended as the window's close button ends it
// when the last test of the process is done.
#pragma once

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include <chrono>
#include <cstdlib>
#include <string>

#include "core/instance.h"
#include "platform/gl_view.h"
#include "platform/shell.h"
#include "runner/room_main.h"
#include "support/game_support.h"
#include "support/save_area.h"
#include "support/temp_folder.h"

// Blocks allocated while one lives are not reported as leaks.
struct DisplayStartUpLeaks {
#if defined(__SANITIZE_ADDRESS__)
    DisplayStartUpLeaks() { __lsan_disable(); }
    ~DisplayStartUpLeaks() { __lsan_enable(); }
#endif
};

class GameFixture : public ::testing::Test {
public:
    // The save area of the booted game (XDG_DATA_HOME/pelmont).
    static std::string SaveArea() { return Root() + "/data/pelmont"; }

    static void SetUpTestSuite()
    {
        if (s_booted) return;
        s_booted = true;
        setenv("XDG_DATA_HOME", (Root() + "/data").c_str(), 1);
        // English unless a test asks for the system's own language.
        if (std::getenv("TW_GAME_LANG_PROBE") == nullptr) setenv("LANGUAGE", "en_GB", 1);
        static std::string game = GAME_DATA_FILE;
        static char* argv[] = {const_cast<char*>("pelmont"), const_cast<char*>("-game"), game.data(),
                               const_cast<char*>("-noaudio"), nullptr};
        ASSERT_TRUE(Shell_Launch(4, argv));
        {
            // Mesa keeps a few blocks from making the GL context for the life of the
            // process, reached only through frames the leak checker cannot walk.
            DisplayStartUpLeaks quiet;
            while (!GLView_ContextCreated() && !Shell_Ended()) {
                Shell_HandleEvents();
                Shell_TimerTick();
            }
        }
        ::testing::AddGlobalTestEnvironment(new Ending);
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // The title room counts as reached once its first step has run.
        int stepsInTitle = 0;
        while (stepsInTitle < 2 && std::chrono::steady_clock::now() < limit && !Shell_Ended()) {
            Shell_HandleEvents();
            Shell_TimerTick();
            if (Current_Room == 1) ++stepsInTitle;
        }
        ASSERT_EQ(Current_Room, 1) << "the boot did not reach the title room";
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
        void TearDown() override
        {
            Shell_RequestClose();
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!Shell_Ended() && std::chrono::steady_clock::now() < limit) Shell_TimerTick();
            Shell_Finish();
        }
    };

    static std::string Root()
    {
        static const std::string root = ProcessTempFolder("game_tests_");
        return root;
    }
    static inline bool s_booted = false;
};
