// The game's settings and progress file "pelmont.ini" as save_load reads it: the game is
// booted once, silent and on SDL's offscreen driver, and every input is written to the
// save area as the settings file and loaded. Whatever the bytes, every setting that is
// brought into range lies in its range, every table has its shape, and the next write
// and load succeed.
#include <cfloat>
#include <filesystem>
#include <fstream>
#include <string>

#include "persist/persist.h"
#include "rewards/rewards.h"
#include "support/game_harness.h"

namespace {

std::string g_saveArea;
GameFunc f_array_length{"array_length"};
GameVar v_win_scale{"win_scale"}, v_filter{"filter"}, v_filter_amt{"filter_amt"}, v_music_choice{"music_choice"},
    v_vol_music{"vol_music"}, v_vol_sfx{"vol_sfx"}, v_lang{"lang"}, v_cup{"cup"}, v_scores{"scores"},
    v_goals_seen{"goals_seen"}, v_stages_driven{"stages_driven"}, v_awards{"awards"}, v_eggs_seen{"eggs_seen"},
    v_cup_done{"cup_done"}, v_online_key{"online_key"};

void Require(bool ok, const char* what)
{
    if (!ok) fuzz::Fail(what);
}

bool Within(const GameVar& var, double low, double high)
{
    return Global(var) >= QFRValue(low) && Global(var) <= QFRValue(high);
}

bool Rows(CInstance* self, const QFRValue& table, int rows, int columns)
{
    if (Call(self, self, f_array_length, table) != QFRValue(rows)) return false;
    for (int i = 0; columns > 0 && i < rows; ++i)
        if (Call(self, self, f_array_length, Index(table, i)) != QFRValue(columns)) return false;
    return true;
}

void CheckLoaded(CInstance* self)
{
    Require(Within(v_win_scale, 1, 5), "the window scale lies in 1..5");
    Require(Within(v_filter, 0, 5), "the filter lies in 0..5");
    Require(Within(v_filter_amt, 0.1, 1), "the filter strength lies in 0.1..1");
    Require(Within(v_music_choice, 0, 4), "the music choice lies in 0..4");
    // Volumes are taken as they stand, but never as something that is not a number.
    Require(Within(v_vol_music, -DBL_MAX, DBL_MAX) && Within(v_vol_sfx, -DBL_MAX, DBL_MAX), "the volumes are numbers");
    Require(Within(v_lang, 0, 2), "the language is one of three");
    Require(Within(v_cup, 0, 3), "the cup is one of four");
    Require(Rows(self, Global(v_scores), 4, 3), "three entries per cup");
    Require(Rows(self, Global(v_goals_seen), 4, 5), "five goal marks per cup");
    Require(Rows(self, Global(v_stages_driven), 4, 15), "fifteen stages per cup");
    Require(Rows(self, Global(v_awards), 8, 0) && Rows(self, Global(v_eggs_seen), 7, 0) &&
                Rows(self, Global(v_cup_done), 4, 0),
            "one flag per award, extra and cup");
    Require(Global(v_online_key) != Str(""), "a service key is always in force");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    g_saveArea = fuzz::BootGameWithOwnSaveArea("fuzz_settings_file");
    return 0;
}

int FuzzOneInput(const uint8_t* data, size_t size)
{
    const std::string path = g_saveArea + "/pelmont.ini";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
    CInstance* self = fuzz::GameSelf();
    Run(self, self, tws_Script_cheat_init);
    Run(self, self, tws_Script_save_load);
    CheckLoaded(self);
    // What was loaded is written whole and reads back within the same bounds.
    Run(self, self, tws_Script_save_store);
    Require(std::filesystem::exists(path), "the settings file is written");
    Run(self, self, tws_Script_save_load);
    CheckLoaded(self);
    return 0;
}
