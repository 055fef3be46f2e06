// The boot: after the game's first room, the global state holds the start values of
// the boot's table and of every initialiser, the caption is set and the title room
// runs; the language table answers in the three languages and follows the player's
// choice and the system's.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "draw/window_views.h"
#include "foundation/foundation.h"
#include "game_fixture.h"
#include "platform/os_queries.h"
#include "support/display_leaks.h"
#include "support/save_area.h"

namespace {

GameFunc f_array_length{"array_length"}, f_string{"string"}, f_typeof{"typeof"}, f_ds_exists{"ds_exists"};

// The boot's own globals, in the order it assigns them, with their values after the
// boot on a first start (no settings file).
GameVar v_input_lock{"input_lock"}, v_pad_ok{"pad_ok"}, v_music_on{"music_on"}, v_pad_slot{"pad_slot"},
    v_aw_toast{"aw_toast"}, v_name_mode{"name_mode"}, v_paused{"paused"}, v_pause_cheats{"pause_cheats"},
    v_pause_csel{"pause_csel"}, v_pause_centry{"pause_centry"}, v_popups{"popups"}, v_custom_dir{"custom_dir"},
    v_custom_files{"custom_files"}, v_custom_idx{"custom_idx"}, v_custom_snd{"custom_snd"},
    v_custom_buf{"custom_buf"}, v_custom_is_stream{"custom_is_stream"}, v_dev_mode{"dev_mode"},
    v_dev_file{"dev_file"}, v_online_url{"online_url"}, v_online_key{"online_key"},
    v_online_reqs{"online_reqs"}, v_online_top{"online_top"}, v_online_state{"online_state"},
    v_stage_clean{"stage_clean"}, v_mode{"mode"}, v_stage_pick{"stage_pick"}, v_select_row{"select_row"},
    v_cur_stage{"cur_stage"}, v_path{"path"}, v_new_veh{"new_veh"}, v_stage_times{"stage_times"},
    v_run_score{"run_score"}, v_run_time{"run_time"}, v_crashes{"crashes"}, v_run_dist{"run_dist"},
    v_difficulty{"difficulty"}, v_run_time_left{"run_time_left"}, v_siren_on{"siren_on"}, v_theme{"theme"},
    v_music_snd{"music_snd"}, v_ending{"ending"}, v_result_ok{"result_ok"}, v_bg_far_off{"bg_far_off"},
    v_bg_near_off{"bg_near_off"}, v_eng{"eng"}, v_segs{"segs"}, v_cars{"cars"}, v_build_water{"build_water"},
    v_build_goal{"build_goal"}, v_blink_on{"blink_on"};

struct BootGlobal {
    const GameVar& var;
    const char* type;                             // as typeof names it
    const char* text;                             // as string prints it
};

const BootGlobal kBootGlobals[] = {
    {v_input_lock, "bool", "0"},
    {v_pad_ok, "bool", "0"},
    {v_music_on, "bool", "1"},
    {v_pad_slot, "number", "-1"},
    {v_aw_toast, "struct", "{ idx : 0, t : 0 }"},
    {v_name_mode, "number", "0"},
    {v_paused, "bool", "0"},
    {v_pause_cheats, "bool", "0"},
    {v_pause_csel, "number", "0"},
    {v_pause_centry, "string", ""},
    {v_popups, "array", "[  ]"},
    {v_custom_dir, "string", ""},
    {v_custom_files, "array", "[  ]"},
    {v_custom_idx, "number", "-1"},
    {v_custom_snd, "number", "-1"},
    {v_custom_buf, "number", "-1"},
    {v_custom_is_stream, "bool", "1"},
    {v_dev_mode, "bool", "0"},
    {v_dev_file, "string", ""},
    {v_online_url, "string", nullptr},
    {v_online_key, "string", nullptr},
    {v_online_reqs, "ref", nullptr},
    {v_online_top, "array", "[ [  ],[  ],[  ],[  ] ]"},
    {v_online_state, "array", "[ 0,0,0,0 ]"},
    {v_stage_clean, "bool", "1"},
    {v_mode, "number", "0"},
    {v_stage_pick, "number", "0"},
    {v_select_row, "number", "0"},
    {v_cur_stage, "number", "0"},
    {v_path, "array", "[ 0 ]"},
    {v_new_veh, "number", "-1"},
    {v_stage_times, "array", "[  ]"},
    {v_run_score, "number", "0"},
    {v_run_time, "number", "0"},
    {v_crashes, "number", "0"},
    {v_run_dist, "number", "0"},
    {v_difficulty, "number", "1"},
    {v_run_time_left, "number", "16"},
    {v_siren_on, "bool", "0"},
    {v_theme, "struct", nullptr},
    {v_music_snd, "ref", nullptr},
    {v_ending, "number", "-1"},
    {v_result_ok, "bool", "0"},
    {v_bg_far_off, "number", "0"},
    {v_bg_near_off, "number", "0"},
    {v_eng, "number", "-1"},
    {v_segs, "array", "[  ]"},
    {v_cars, "array", "[  ]"},
    {v_build_water, "number", "0"},
    {v_build_goal, "number", "0"},
    {v_blink_on, "bool", "1"},
};

std::string Text(const QFRValue& value)
{
    QFRValue text = Call(GameFixture::Self(), GameFixture::Self(), f_string, value);
    const char* chars = text;
    return chars != nullptr ? chars : "";
}

std::string Type(const QFRValue& value)
{
    QFRValue type = Call(GameFixture::Self(), GameFixture::Self(), f_typeof, value);
    const char* chars = type;
    return chars != nullptr ? chars : "";
}

class Boot : public GameFixture {};

TEST_F(Boot, EveryBootGlobalHoldsItsStartValue)
{
    for (const BootGlobal& row : kBootGlobals) {
        SCOPED_TRACE(row.var.name());
        const QFRValue value = Global(row.var);
        EXPECT_EQ(Type(value), row.type);
        if (row.text != nullptr) {
            EXPECT_EQ(Text(value), row.text);
        }
    }
}

TEST_F(Boot, ReferencesAndSharedRecordsAreTheRightOnes)
{
    // Four distinct lists, one per cup.
    const QFRValue top = Global(v_online_top);
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) EXPECT_NE(Index(top, a).pArray, Index(top, b).pArray);
    EXPECT_TRUE(bool(Call(Self(), Self(), f_ds_exists, Global(v_online_reqs), 1)));
    // The race music is a reference to sound 0, not the number 0.
    EXPECT_EQ(Text(Global(v_music_snd)), "ref sound 0");
}

TEST_F(Boot, EveryBuiltinTheGameNamesHasARow)
{
    EXPECT_EQ(UnlinkedGameNames(), std::vector<std::string>{});
}

TEST_F(Boot, TheCaptionIsSetAndTheTitleRoomRuns)
{
    EXPECT_STREQ(GR_Window_Get_Caption(), "FLINTOP: Vexra");
    EXPECT_EQ(Current_Room, kRoomTitle);
}

}  // namespace
