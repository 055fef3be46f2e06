// The boot: after the game's first room, the global state holds the start values of
// the boot's table and of every initialiser, the caption is set and the title room
// runs; the language table answers in the three languages and follows the player's
// choice and the system's.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>

#include "draw/window_views.h"
#include "foundation/foundation.h"
#include "game_fixture.h"
#include "platform/os/os_queries.h"
#include "script/variable_builtin.h"
#include "support/display_leaks.h"
#include "support/save_area.h"

namespace {

GameFunc f_array_length{"array_length"}, f_string{"string"}, f_typeof{"typeof"}, f_ds_exists{"ds_exists"},
    f_json_parse{"json_parse"}, f_json_stringify{"json_stringify"}, f_variable_struct_get{"variable_struct_get"};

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
// Members of the game's records whose names are built-in variables.
GameVar v_x{"x"}, v_y{"y"}, v_id{"id"}, v_speed{"speed"}, v_score{"score"};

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
    {v_bg_far_off, "number", nullptr},                // the title road moves them
    {v_bg_near_off, "number", nullptr},                // the title road moves them
    {v_eng, "number", "-1"},
    {v_segs, "array", nullptr},                   // the title screen lays its road
    {v_cars, "array", nullptr},                   // and places its traffic
    {v_build_water, "number", "0"},
    {v_build_goal, "number", nullptr},
    {v_blink_on, "bool", nullptr},                // the title's traffic blinks it
};

// What the initialisers the boot runs leave behind (a first start, no settings file;
// the stand-ins of parts not built yet give their owners' start values).
GameVar v_bind_key{"bind_key"}, v_bind_pad{"bind_pad"}, v_fnt{"fnt"}, v_lang{"lang"}, v_lang_tbl{"lang_tbl"},
    v_lang_now{"lang_now"}, v_veh_all{"veh_all"}, v_aw_defs{"aw_defs"}, v_cheat_all{"cheat_all"},
    v_fog_lut{"fog_lut"}, v_cups{"cups"}, v_goal_letters{"goal_letters"}, v_theme_names{"theme_names"},
    v_cup{"cup"}, v_profile_name{"profile_name"}, v_net_state{"net_state"}, v_net_host{"net_host"},
    v_net_sock{"net_sock"}, v_rival_seg{"rival_seg"}, v_rival{"rival"}, v_chase_rams{"chase_rams"},
    v_heli_t{"heli_t"}, v_vol_music{"vol_music"}, v_vol_sfx{"vol_sfx"}, v_sfx_on{"sfx_on"},
    v_music_inst{"music_inst"}, v_win_scale{"win_scale"}, v_fullscreen{"fullscreen"}, v_filter{"filter"},
    v_filter_amt{"filter_amt"}, v_touch_on{"touch_on"}, v_touch_dbg{"touch_dbg"}, v_touch_now{"touch_now"},
    v_cheat_found{"cheat_found"}, v_cheat_on{"cheat_on"}, v_cheat_msg{"cheat_msg"}, v_cheat_msg_t{"cheat_msg_t"},
    v_vehicle{"vehicle"}, v_veh{"veh"}, v_sky{"sky"}, v_pl{"pl"}, v_shader_ok{"shader_ok"},
    v_uni_snes_amt{"uni_snes_amt"}, v_uni_gb_amt{"uni_gb_amt"};

const BootGlobal kInitialiserGlobals[] = {
    {v_bind_key, "array", "[ 37,39,90,88,32,82,72,13,27 ]"},
    {v_bind_pad, "array", "[ 32783,32784,32769,32771,32774,32777,32773,32778,32772 ]"},
    {v_fnt, "ref", nullptr},
    {v_lang, "number", "1"},
    {v_lang_tbl, "array", nullptr},
    {v_lang_now, "struct", nullptr},
    {v_veh_all, "array", nullptr},
    {v_aw_defs, "array", nullptr},
    {v_cheat_all, "array", nullptr},
    {v_fog_lut, "array", nullptr},
    {v_cups, "array", nullptr},
    {v_goal_letters, "array", "[ \"A\",\"B\",\"C\",\"D\",\"E\" ]"},
    {v_theme_names, "struct", nullptr},
    {v_cup, "number", "0"},
    {v_profile_name, "string", ""},
    {v_net_state, "number", "0"},
    {v_net_host, "bool", "0"},
    {v_net_sock, "number", "-1"},
    {v_rival_seg, "number", "-1"},
    {v_rival, "struct", nullptr},
    {v_chase_rams, "number", "0"},
    {v_heli_t, "number", "0"},
    {v_vol_music, "number", "0.80"},
    {v_vol_sfx, "number", "0.90"},
    {v_sfx_on, "bool", "1"},
    {v_music_inst, "number", "-1"},
    {v_win_scale, "number", "3"},
    {v_fullscreen, "bool", "0"},
    {v_filter, "number", "0"},
    {v_filter_amt, "number", "1"},
    {v_shader_ok, "bool", "1"},                   // the two filter shaders compile on Mesa
    {v_touch_on, "number", "0"},
    {v_touch_dbg, "bool", "0"},
    {v_touch_now, "struct", "{  }"},
    {v_cheat_found, "array", "[ 0,0,0,0,0 ]"},
    {v_cheat_on, "array", "[ 0,0,0,0,0 ]"},
    {v_cheat_msg, "string", ""},
    {v_cheat_msg_t, "number", "0"},
    {v_vehicle, "number", "0"},
    {v_veh, "struct", nullptr},
    {v_sky, "struct", nullptr},
    {v_pl, "struct", nullptr},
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

// Both tables' globals as the boot left them, read before the process's first test:
// the tests that run before these in a shuffled order change them.
struct BootSeen {
    std::string type, text;
};
std::map<const GameVar*, BootSeen> s_atBoot;

void RecordBootGlobals()
{
    for (const BootGlobal& row : kBootGlobals) s_atBoot[&row.var] = {Type(Global(row.var)), Text(Global(row.var))};
    for (const BootGlobal& row : kInitialiserGlobals) s_atBoot[&row.var] = {Type(Global(row.var)), Text(Global(row.var))};
}
const bool s_recordsBootGlobals = GameFixture::AfterBoot(RecordBootGlobals);

template <size_t N>
void ExpectHeldAtBoot(const BootGlobal (&rows)[N])
{
    for (const BootGlobal& row : rows) {
        SCOPED_TRACE(row.var.name());
        ASSERT_TRUE(s_atBoot.count(&row.var));
        const BootSeen& seen = s_atBoot.at(&row.var);
        EXPECT_EQ(seen.type, row.type);
        if (row.text != nullptr) {
            EXPECT_EQ(seen.text, row.text);
        }
    }
}

class Boot : public GameFixture {};

TEST_F(Boot, EveryBootGlobalHoldsItsStartValue)
{
    ExpectHeldAtBoot(kBootGlobals);
}

TEST_F(Boot, EveryInitialiserLeavesItsGlobals)
{
    ExpectHeldAtBoot(kInitialiserGlobals);
    struct Length {
        const GameVar& var;
        int length;
    };
    for (const Length& row : {Length{v_lang_tbl, 3}, Length{v_veh_all, 6}, Length{v_aw_defs, 8}, Length{v_cheat_all, 5},
                              Length{v_fog_lut, 240}, Length{v_cups, 4}}) {
        EXPECT_EQ(Call(Self(), Self(), f_array_length, Global(row.var)).val, row.length) << row.var.name();
    }
    // The current language table is the English one of the three, and the vehicle the
    // first of the six.
    EXPECT_EQ(Global(v_lang_now).pObj, Index(Global(v_lang_tbl), 1).pObj);
    EXPECT_EQ(Global(v_veh).pObj, Index(Global(v_veh_all), 0).pObj);
    // Both filter shaders have their strength uniform.
    EXPECT_GE(Global(v_uni_snes_amt).val, 0.0);
    EXPECT_GE(Global(v_uni_gb_amt).val, 0.0);
}

// The references as the boot left them, read before the process's first test (a music
// test that runs first in a shuffled order picks another track).
struct BootReferences {
    int sharedLists = -1;                         // pairs of the online lists that are one list
    bool requestsExist = false;
    std::string music;
};
BootReferences s_referencesAtBoot;

void RecordBootReferences()
{
    const QFRValue top = Global(v_online_top);
    s_referencesAtBoot.sharedLists = 0;
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b) s_referencesAtBoot.sharedLists += Index(top, a).pArray == Index(top, b).pArray;
    s_referencesAtBoot.requestsExist = bool(Call(GameFixture::Self(), GameFixture::Self(), f_ds_exists, Global(v_online_reqs), 1));
    s_referencesAtBoot.music = Text(Global(v_music_snd));
}
const bool s_recordsBootReferences = GameFixture::AfterBoot(RecordBootReferences);

TEST_F(Boot, ReferencesAndSharedRecordsAreTheRightOnes)
{
    // Four distinct lists, one per cup.
    EXPECT_EQ(s_referencesAtBoot.sharedLists, 0);
    EXPECT_TRUE(s_referencesAtBoot.requestsExist);
    // The race music is a reference to sound 0, not the number 0.
    EXPECT_EQ(s_referencesAtBoot.music, "ref sound 0");
}

TEST_F(Boot, EveryBuiltinTheGameNamesHasARow)
{
    EXPECT_EQ(UnlinkedGameNames(), std::vector<std::string>{});
}

TEST_F(Boot, MembersNamedAsBuiltInVariablesAreTheMembersTheirTextNames)
{
    // A stored record (the high-score and settings files are JSON) read back, its members
    // read and written by the game's names and by their texts, and written out again.
    CInstance* self = Self();
    const QFRValue record =
        Call(self, self, f_json_parse, Str(R"({"x":0.5,"y":-2,"id":"cheat_all","speed":300,"score":12345})"));
    struct Case {
        const GameVar& var;
        const char* text;                         // as string prints the member
    };
    for (const Case& c : {Case{v_x, "0.50"}, Case{v_y, "-2"}, Case{v_id, "cheat_all"}, Case{v_speed, "300"},
                          Case{v_score, "12345"}}) {
        SCOPED_TRACE(c.var.name());
        EXPECT_EQ(c.var.slot(), Variable_BuiltIn_Find(c.var.name()));
        EXPECT_EQ(Text(Member(record, c.var)), c.text);
        EXPECT_EQ(Text(Call(self, self, f_variable_struct_get, record, Str(c.var.name()))), c.text);
    }
    SetMember(record, v_score, 12346);
    SetMember(record, v_x, -1);
    const std::string json = Text(Call(self, self, f_json_stringify, record));
    for (const char* member : {R"("x":-1)", R"("y":-2)", R"("id":"cheat_all")", R"("speed":300)", R"("score":12346)"})
        EXPECT_NE(json.find(member), std::string::npos) << member << " in " << json;
}

TEST_F(Boot, TheCaptionIsSetAndTheTitleRoomRuns)
{
    EXPECT_STREQ(GR_Window_Get_Caption(), "FLINTOP: Vexra");
    EXPECT_EQ(Current_Room, kRoomTitle);
}

}  // namespace
