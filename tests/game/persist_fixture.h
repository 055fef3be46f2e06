// The fixture of the persistence and rewards tests: the booted game with its settings
// file put back after each test (and the globals reloaded from it), the calendar fixed
// where a test asks for a day, and the sounds the game starts written down instead of
// played. The settings file is read with Python's configparser
// (tests/data/game/persist_ini.py).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "foundation/foundation.h"
#include "game_fixture.h"
#include "settings_file.h"
#include "persist/persist.h"
#include "rewards/rewards.h"
#include "script/code_function.h"
#include "support/suite_paths.h"

class PersistFixture : public GameFixture {
public:
    static std::string Ini() { return SaveArea() + "/pelmont.ini"; }

    // Each section as "[name]" and each entry as "key=value", in file order.
    static std::vector<std::string> IniLines() { return SettingsLines(Ini()); }
    // The value of one entry as configparser reads it, "<none>" when absent.
    static std::string IniValue(const std::string& section, const std::string& key)
    {
        return SettingsValue(Ini(), section, key);
    }
    // A settings file of only these "section.key=value" entries, written by configparser.
    static void WriteIni(const std::string& entries)
    {
        Shell("/usr/bin/python3 " + Tool() + " write " + Ini() + " " + entries);
    }

    // Local noon of a day, so that no time zone moves the date.
    static void FixDay(int year, int month, int day)
    {
        std::tm t{};
        t.tm_year = year - 1900;
        t.tm_mon = month - 1;
        t.tm_mday = day;
        t.tm_hour = 12;
        t.tm_isdst = -1;
        Timing_FixWallClock(std::mktime(&t));
    }

    // The sounds started since the last call, by index.
    static std::vector<int> Sounds()
    {
        std::vector<int> taken;
        taken.swap(s_sounds);
        return taken;
    }

    static std::string Text(const QFRValue& value)
    {
        const char* text = value;
        return text != nullptr ? text : "<not a string>";
    }
    static double Num(const QFRValue& value)
    {
        QFRValue copy = value;
        return QFGetReal(&copy, 0);
    }

protected:
    void SetUp() override
    {
        m_hadIni = std::filesystem::exists(Ini());
        if (m_hadIni) std::filesystem::copy_file(Ini(), Backup(), std::filesystem::copy_options::overwrite_existing);
        ReplaceAudio(true);
        s_sounds.clear();
    }
    void TearDown() override
    {
        Timing_FreeWallClock();
        if (m_hadIni) std::filesystem::rename(Backup(), Ini());
        else std::filesystem::remove(Ini());
        Script(tws_Script_cheat_init);
        Script(tws_Script_save_load);
        Script(tws_Script_lang_apply, 1);
        ReplaceAudio(false);
    }

    // Starts from no settings file at all: every persisted global at its default.
    static void NoFile()
    {
        std::filesystem::remove(Ini());
        Script(tws_Script_cheat_init);
        Script(tws_Script_save_load);
    }

private:
    static std::string Tool() { return std::string(TW_TEST_DATA) + "/game/persist_ini.py"; }
    static std::string Backup() { return SaveArea() + "/pelmont.ini.persist"; }
    static void FakePlay(RValue& result, CInstance*, CInstance*, int, RValue* args)
    {
        s_sounds.push_back(int(uint32_t(args[0].v64) & 0xFFFFFF));
        SetReal(&result, double(100000 + s_sounds.size()));
    }
    static void FakeQuiet(RValue& result, CInstance*, CInstance*, int, RValue*) { SetReal(&result, 0); }

    void ReplaceAudio(bool fake)
    {
        const std::pair<const char*, TRoutine> fakes[] = {{"audio_play_sound", FakePlay},
                                                          {"audio_sound_gain", FakeQuiet}};
        for (const auto& [name, routine] : fakes) {
            if (fake) {
                int id = -1;
                ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
                const char* registered = nullptr;
                int arguments = 0;
                Code_Function_GET_the_function(id, &registered, &m_originals[name == fakes[0].first ? 0 : 1],
                                               &arguments);
                Function_Replace(name, routine);
            } else {
                Function_Replace(name, m_originals[name == fakes[0].first ? 0 : 1]);
            }
        }
    }

    static inline std::vector<int> s_sounds;
    TRoutine m_originals[2] = {nullptr, nullptr};
    bool m_hadIni = false;
};
