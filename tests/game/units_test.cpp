// The game's script units as the game file and the scripts see them: each unit's global
// script is run once at start, and it binds every function of the unit to the global of
// the function's name; code kept in files of its own belongs to its unit and runs no
// global script of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "game_fixture.h"
#include "music/music.h"
#include "net/net.h"
#include "race/race.h"
#include "race/traffic.h"
#include "rewards/rewards.h"
#include "road/hud.h"
#include "road/road.h"
#include "track/track.h"
#include "track/track_build.h"
#include "script/code_entry.h"
#include "script/script_main.h"

// Checks how the game's script units are wired at run time, by reading the list of global scripts
// and by running scripts through the fixture. One table pairs a unit's global script with the
// functions it binds and with the script names that must not run beside it; the first two tests
// walk that table. The other two look at struct literals: their constructors must not show up as
// globals, yet the records must still report those constructor names and carry an exact set of
// fields. The tests rerun global scripts and replace globals, so the order of clearing, running,
// checking and restoring matters inside each one.
DECLARE_SCRIPT(tws_GlobalScript_scr_player);
DECLARE_SCRIPT(tws_GlobalScript_scr_road);
DECLARE_SCRIPT(tws_GlobalScript_scr_audio);
DECLARE_SCRIPT(tws_GlobalScript_scr_net);
DECLARE_SCRIPT(tws_GlobalScript_scr_award);
DECLARE_SCRIPT(tws_GlobalScript_scr_hud);
DECLARE_SCRIPT(tws_GlobalScript_scr_chase);
DECLARE_SCRIPT(tws_GlobalScript_scr_track);
// The scripts from here down have no row in GameUnits; just the test of literal constructors runs
// them. The eight above each have a row there.
DECLARE_SCRIPT(tws_GlobalScript_scr_cups);
DECLARE_SCRIPT(tws_GlobalScript_scr_config);
DECLARE_SCRIPT(tws_GlobalScript_scr_lang);
DECLARE_SCRIPT(tws_GlobalScript_scr_traffic);
DECLARE_SCRIPT(tws_GlobalScript_scr_vehicle);
DECLARE_SCRIPT(tws_GlobalScript_scr_online);
DECLARE_SCRIPT(tws_GlobalScript_scr_save);
DECLARE_SCRIPT(tws_GlobalScript_scr_cheat);
DECLARE_SCRIPT(tws_GlobalScript_scr_easter);

namespace {

// Built-in functions reached by name, so the tests ask the same questions a script could ask
// instead of reading the runner's own structures.
GameFunc f_variable_global_set{"variable_global_set"}, f_variable_global_get{"variable_global_get"},
    f_variable_global_exists{"variable_global_exists"}, f_instanceof{"instanceof"},
    f_struct_get_names{"variable_struct_get_names"};
// Variables are looked up by name too. The first three are read and written as globals; spr and
// img are members of the records those globals and the vehicle lookup give.
GameVar v_segs{"segs"}, v_pl{"pl"}, v_rival{"rival"}, v_spr{"spr"}, v_img{"img"};

// Turns a script value into a string that can be compared and printed. Used for constructor names
// and field names, where a failed lookup should show up as a readable mismatch.
std::string Text(const QFRValue& value)
{
    // The conversion can give null, and building a std::string from null is undefined, so the next
    // line swaps in a marker. The marker equals none of the expected names, so the comparison
    // fails and prints it.
    const char* text = value;
    return text != nullptr ? text : "<not a string>";
}

// One expected global: the name a script would use, and the native function that must be found
// under it. A wrong pairing here fails the binding test even when the unit itself is right.
struct Binding {
    const char* name;
    PFUNC_TWS_SCRIPT function;
};

// What one unit promises. The name and the function pointer must denote the same global script:
// the name is searched for in the list of scripts run at start, while the pointer is what the
// binding test calls.
struct Unit {
    const char* globalScript;
    PFUNC_TWS_SCRIPT run;
    // The tests don't check this order: they clear all the names, run the script once and then
    // look each name up.
    std::vector<Binding> functions;   // the unit's functions, in the order it binds them
    // Global scripts the game must not run beside the unit's: its parts' own, or the
    // unit under another name.
    std::vector<const char*> absorbed;
};

// The table shared by the first two tests. A function added to a unit is covered only once it has
// a row here, and a name in the last list of a row must stay absent from the start list. That list
// may be empty, as for the hud and chase units.
const std::vector<Unit>& GameUnits()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid and later calls cost nothing.
    static const std::vector<Unit> units = {
        {"tws_GlobalScript_scr_player",
         tws_GlobalScript_scr_player,
         {{"player_reset", tws_Script_player_reset},
          {"player_max_speed", tws_Script_player_max_speed},
          {"player_update", tws_Script_player_update},
          {"player_outro", tws_Script_player_outro},
          {"player_recover", tws_Script_player_recover},
          {"player_check_scenery", tws_Script_player_check_scenery},
          {"player_crash", tws_Script_player_crash},
          {"player_sprite", tws_Script_player_sprite},
          {"player_anchor", tws_Script_player_anchor},
          {"player_draw", tws_Script_player_draw},
          {"player_gesture_draw", tws_Script_player_gesture_draw},
          {"player_warp_glow", tws_Script_player_warp_glow}},
         {"tws_GlobalScript_scr_car_draw"}},
        {"tws_GlobalScript_scr_road",
         tws_GlobalScript_scr_road,
         {{"road_reset", tws_Script_road_reset},
          {"road_last_y", tws_Script_road_last_y},
          {"road_add_segment", tws_Script_road_add_segment},
          {"road_add_road", tws_Script_road_add_road},
          {"road_sprite_medium", tws_Script_road_sprite_medium},
          {"road_add_sprite", tws_Script_road_add_sprite},
          {"road_find_segment", tws_Script_road_find_segment},
          {"fog_init", tws_Script_fog_init},
          {"road_project", tws_Script_road_project},
          {"draw_quad", tws_Script_draw_quad},
          {"draw_wall", tws_Script_draw_wall},
          {"draw_band", tws_Script_draw_band},
          {"draw_scaled", tws_Script_draw_scaled},
          {"road_render", tws_Script_road_render},
          {"road_draw_segment", tws_Script_road_draw_segment},
          {"road_draw_background", tws_Script_road_draw_background},
          {"road_draw_tunnel", tws_Script_road_draw_tunnel}},
         {"tws_GlobalScript_scr_road_paint", "tws_GlobalScript_scr_road_segment",
          "tws_GlobalScript_scr_road_background", "tws_GlobalScript_scr_road_tunnel",
          "tws_GlobalScript_scr_road_render"}},
        {"tws_GlobalScript_scr_audio",
         tws_GlobalScript_scr_audio,
         {{"audio_init", tws_Script_audio_init},
          {"stage_music", tws_Script_stage_music},
          {"music_for_stage", tws_Script_music_for_stage},
          {"music_menu_track", tws_Script_music_menu_track},
          {"music_choice_name", tws_Script_music_choice_name},
          {"music_play", tws_Script_music_play},
          {"music_switch", tws_Script_music_switch},
          {"music_switch_soft", tws_Script_music_switch_soft},
          {"music_toggle", tws_Script_music_toggle},
          {"sfx_gain", tws_Script_sfx_gain},
          {"sfx_play", tws_Script_sfx_play},
          {"sfx_toggle", tws_Script_sfx_toggle},
          {"audio_apply_volume", tws_Script_audio_apply_volume},
          {"vol_bar", tws_Script_vol_bar},
          {"music_custom_scan", tws_Script_music_custom_scan},
          {"music_custom_active", tws_Script_music_custom_active},
          {"music_custom_track", tws_Script_music_custom_track},
          {"music_custom_advance", tws_Script_music_custom_advance},
          {"music_custom_free", tws_Script_music_custom_free},
          {"music_custom_tick", tws_Script_music_custom_tick},
          {"music_wav_load", tws_Script_music_wav_load}},
         {"tws_GlobalScript_scr_music"}},
        {"tws_GlobalScript_scr_net",
         tws_GlobalScript_scr_net,
         {{"net_init", tws_Script_net_init},
          {"net_on", tws_Script_net_on},
          {"net_host_start", tws_Script_net_host_start},
          {"net_join", tws_Script_net_join},
          {"net_close", tws_Script_net_close},
          {"net_handle", tws_Script_net_handle},
          {"net_race_begin", tws_Script_net_race_begin},
          {"net_update", tws_Script_net_update},
          {"net_finish", tws_Script_net_finish},
          {"net_rival_seg", tws_Script_net_rival_seg},
          {"net_send_begin", tws_Script_net_send_begin},
          {"net_send_end", tws_Script_net_send_end},
          {"net_send_hello", tws_Script_net_send_hello},
          {"net_send_ready", tws_Script_net_send_ready},
          {"net_send_start", tws_Script_net_send_start},
          {"net_send_state", tws_Script_net_send_state},
          {"net_send_finish", tws_Script_net_send_finish},
          {"net_send_bye", tws_Script_net_send_bye},
          {"net_receive", tws_Script_net_receive}},
         {"tws_GlobalScript_scr_lan"}},
        {"tws_GlobalScript_scr_award",
         tws_GlobalScript_scr_award,
         {{"award_defs_build", tws_Script_award_defs_build},
          {"award_defs", tws_Script_award_defs},
          {"award_have", tws_Script_award_have},
          {"award_done_count", tws_Script_award_done_count},
          {"award_stages_driven", tws_Script_award_stages_driven},
          {"award_progress", tws_Script_award_progress},
          {"award_note_crash", tws_Script_award_note_crash},
          {"award_note_speed", tws_Script_award_note_speed},
          {"award_note_stage", tws_Script_award_note_stage},
          {"award_note_goal", tws_Script_award_note_goal},
          {"award_note_egg", tws_Script_award_note_egg},
          {"award_check", tws_Script_award_check},
          {"award_unlock", tws_Script_award_unlock},
          {"award_toast_state", tws_Script_award_toast_state},
          {"award_toast_update", tws_Script_award_toast_update},
          {"award_toast_draw", tws_Script_award_toast_draw}},
         // The toast record's constructor was bound by a script of the boot's own.
         {"tws_GlobalScript_scr_awards", "tws_GlobalScript_scr_boot"}},
        {"tws_GlobalScript_scr_hud",
         tws_GlobalScript_scr_hud,
         {{"hud_popup", tws_Script_hud_popup},
          {"hud_popups_update", tws_Script_hud_popups_update},
          {"hud_popups_draw", tws_Script_hud_popups_draw},
          {"hud_draw", tws_Script_hud_draw},
          {"starter_draw", tws_Script_starter_draw},
          {"hud_chase", tws_Script_hud_chase},
          {"hud_fork_signs", tws_Script_hud_fork_signs},
          {"hud_goal_panel", tws_Script_hud_goal_panel},
          {"route_map_draw", tws_Script_route_map_draw}},
         {}},
        {"tws_GlobalScript_scr_chase",
         tws_GlobalScript_scr_chase,
         {{"chase_init", tws_Script_chase_init},
          {"chase_vehicle_for", tws_Script_chase_vehicle_for},
          {"chase_on", tws_Script_chase_on},
          {"chase_player_is_runner", tws_Script_chase_player_is_runner},
          {"chase_begin", tws_Script_chase_begin},
          {"chase_bot_update", tws_Script_chase_bot_update},
          {"chase_lane_free", tws_Script_chase_lane_free},
          {"chase_bot_traffic", tws_Script_chase_bot_traffic},
          {"chase_ram", tws_Script_chase_ram},
          {"chase_finish", tws_Script_chase_finish},
          {"chase_heli_draw", tws_Script_chase_heli_draw}},
         {}},
        {"tws_GlobalScript_scr_track",
         tws_GlobalScript_scr_track,
         {{"track_init", tws_Script_track_init},
          {"track_use_cup", tws_Script_track_use_cup},
          {"cup_count", tws_Script_cup_count},
          {"cup_name", tws_Script_cup_name},
          {"cup_desc", tws_Script_cup_desc},
          {"theme_label", tws_Script_theme_label},
          {"theme_is_night", tws_Script_theme_is_night},
          {"city_skyline", tws_Script_city_skyline},
          {"city_is_big", tws_Script_city_is_big},
          {"stage_get", tws_Script_stage_get},
          {"stage_level_of", tws_Script_stage_level_of},
          {"stage_level_start", tws_Script_stage_level_start},
          {"stage_next", tws_Script_stage_next},
          {"stage_time_share", tws_Script_stage_time_share},
          {"stage_time_slice", tws_Script_stage_time_slice},
          {"stage_time_start", tws_Script_stage_time_start},
          {"stage_score_mult", tws_Script_stage_score_mult},
          {"difficulty_names", tws_Script_difficulty_names},
          {"difficulty_name", tws_Script_difficulty_name},
          {"traffic_count_for_level", tws_Script_traffic_count_for_level},
          {"traffic_count", tws_Script_traffic_count},
          {"track_build", tws_Script_track_build},
          {"track_decorate", tws_Script_track_decorate},
          {"track_props", tws_Script_track_props},
          {"signs_for", tws_Script_signs_for},
          {"track_tunnel_dip", tws_Script_track_tunnel_dip},
          {"track_landmarks", tws_Script_track_landmarks},
          {"track_place_markers", tws_Script_track_place_markers}},
         {"tws_GlobalScript_scr_track_build", "tws_GlobalScript_scr_track_decor"}},
    };
    return units;
}

// The names of the global scripts the game ran at start, in their order.
std::vector<std::string> GlobalScriptsRun()
{
    // Copied into strings so that callers compare by content, not by the address of a name.
    std::vector<std::string> names;
    // The null test on the table sits in the loop condition, so a missing table gives an empty
    // list instead of a crash.
    for (int32_t i = 0; i < g_numGlobalScripts && g_ppGlobalScripts != nullptr; ++i) {
        const CCode* code = g_ppGlobalScripts[i];
        // An entry without code or without a name still takes a place, as an empty string. With
        // names a, null, c the result is a, "", c, so the size and positions match the runner's
        // table, and the empty one matches no unit.
        names.push_back(code != nullptr && code->i_pName != nullptr ? code->i_pName : "");
    }
    return names;
}

// Adds nothing to the base fixture; it gives these tests a suite name of their own, so a filter
// such as Units.* picks out all four.
class Units : public GameFixture {};

// Reads only what the start left behind and runs no unit script itself, so a count here speaks of
// the game's own start.
TEST_F(Units, EachUnitsGlobalScriptRunsOnceAndItsPartsRunNone)
{
    const std::vector<std::string> run = GlobalScriptsRun();
    // Stops at once on an empty list. Otherwise every unit would report a count of 0, and the
    // checks that a part is absent would pass without having looked at anything.
    ASSERT_FALSE(run.empty());
    for (const Unit& unit : GameUnits()) {
        // Exactly one: 0 means the unit was never run at start, 2 means its globals were bound
        // twice.
        EXPECT_EQ(std::count(run.begin(), run.end(), unit.globalScript), 1) << unit.globalScript;
        // Each old name must count 0. For the road unit that is five names, for example
        // tws_GlobalScript_scr_road_paint, none of which may appear beside the unit's own script.
        for (const char* part : unit.absorbed)
            EXPECT_EQ(std::count(run.begin(), run.end(), part), 0) << part << " beside " << unit.globalScript;
    }
}

// Clears the unit's globals, runs its global script and looks at what came back. The clearing is
// the point: the start has already bound these names, so without it a script that binds nothing
// would still pass.
TEST_F(Units, TheGlobalScriptBindsEveryFunctionOfTheUnit)
{
    for (const Unit& unit : GameUnits()) {
        // As a script sees them: by name, through the global struct.
        for (const Binding& b : unit.functions) Call(Self(), Self(), f_variable_global_set, b.name, Undefined());
        // Runs once for the whole unit, after all its names are cleared and before the first is
        // checked. Running it inside either loop would hide a name that depends on being bound by
        // a single run.
        Script(unit.run);
        // Compares with the expected function and not merely with undefined, so a name bound to
        // another function of the same unit fails as well. The message names both the unit and the
        // global.
        for (const Binding& b : unit.functions)
            EXPECT_TRUE(HoldsScript(Call(Self(), Self(), f_variable_global_get, b.name), b.function))
                << unit.globalScript << " left " << b.name << " unbound";
    }
}

// A unit's records built by struct literals have constructors of their own that no
// global names: after the unit's global script, a script finds no global of the name.
TEST_F(Units, TheGlobalScriptsBindNoLiteralsConstructor)
{
    // Covers more units than GameUnits, since units without a row there also build records from
    // literals; audio and chase have no entry. The struct has no name because nothing outside this
    // test uses it.
    const struct {
        PFUNC_TWS_SCRIPT run;
        // Constructor names that must stay out of the global struct. A new struct literal in a
        // unit is covered only when its name is added here.
        std::vector<const char*> literals;
    } kUnits[] = {
        {tws_GlobalScript_scr_cups, {"cup_record", "stage_shape", "cup_record_usa", "stage_shape_0"}},
        {tws_GlobalScript_scr_track, {"theme_name_keys", "stage_record"}},
        {tws_GlobalScript_scr_config,
         {"theme_palette_desert", "theme_palette_fjord", "theme_palette_forest", "theme_palette_city",
          "theme_palette_lake", "theme_palette_autumn", "theme_palette_alpen", "theme_palette_snow",
          "theme_palette_coast"}},
        {tws_GlobalScript_scr_lang, {"lang_table_de", "lang_table_en", "lang_table_fr"}},
        {tws_GlobalScript_scr_hud, {"hud_popup_entry"}},
        {tws_GlobalScript_scr_road, {"segment_point", "road_segment", "roadside_sprite"}},
        {tws_GlobalScript_scr_traffic, {"traffic_car", "ahead_group", "car_ahead_info"}},
        {tws_GlobalScript_scr_vehicle, {"vehicle_record"}},
        {tws_GlobalScript_scr_player, {"player_car", "sprite_pick", "screen_anchor"}},
        {tws_GlobalScript_scr_online, {"online_request"}},
        {tws_GlobalScript_scr_net, {"rival_car"}},
        {tws_GlobalScript_scr_save, {"score_entry"}},
        {tws_GlobalScript_scr_award, {"award_def"}},
        {tws_GlobalScript_scr_cheat, {"cheat_def"}},
        {tws_GlobalScript_scr_easter, {"sky_event_state", "sky_burst"}},
    };
    // The element type is unnamed, so auto is the only way to write the loop variable.
    for (const auto& unit : kUnits) {
        // Run again just before the lookup, so that a binding made by this very script is seen.
        Script(unit.run);
        // Asks whether the global exists instead of reading it, so the answer doesn't depend on
        // what value it might hold.
        for (const char* name : unit.literals)
            EXPECT_FALSE(bool(Call(Self(), Self(), f_variable_global_exists, name))) << name << " is a global";
    }
}

// The records those units now make as literals are still made by constructors of their
// names, with the fields they had, wherever the unit builds them.
TEST_F(Units, TheUnitsLiteralRecordsKeepTheirConstructorsAndFields)
{
    // Kept before any script below runs, because the road, player and net scripts work on these
    // globals. They are put back at the end, so what follows finds the values from before the
    // test.
    const QFRValue keptSegs = Global(v_segs), keptPl = Global(v_pl), keptRival = Global(v_rival);
    // Starts a fresh road and gives it twenty segments before any record is made, so the player
    // scripts below run with this road in place and not with whatever an earlier step left.
    Script(tws_Script_road_reset);
    for (int i = 0; i < 20; ++i) Script(tws_Script_road_add_segment, 0, 0);
    // The thirteen fields of a vehicle without a lock. The set is compared whole, so a field added
    // to the record must be added here too.
    const std::set<std::string> vehicle = {"name",  "tag",   "desc",  "img",  "img_lamp", "size",   "accel",
                                           "steer", "top",   "spin",  "siren", "gesture", "warp"};
    // Vehicle 2 carries two more fields than vehicle 0, fifteen in all. Testing both shows that
    // one constructor name covers two shapes and that the lock fields are absent, not just empty,
    // on the unlocked one.
    std::set<std::string> lockedVehicle = vehicle;
    lockedVehicle.insert({"lock_cup", "lock_cheat"});
    const struct {
        const char* constructor;
        // A plain function pointer, so the lambdas below can't capture anything and reach their
        // records through globals or return values. Nothing runs while the table is built; each
        // record is made only when the loop calls this.
        QFRValue (*make)();
        std::set<std::string> fields;
    } kRecords[] = {
        {"vehicle_record", [] { return Script(tws_Script_vehicle_make, 0); }, vehicle},
        {"vehicle_record", [] { return Script(tws_Script_vehicle_make, 2); }, lockedVehicle},
        {"player_car",
         [] {
             Script(tws_Script_player_reset);
             return Global(v_pl);
         },
         {"pos", "x", "speed", "gear", "steer", "spin", "spin_len", "spin_dir", "safe", "gest", "warp", "turbo",
          "turbo_chg", "bump", "offroad", "score"}},
        {"sprite_pick", [] { return Script(tws_Script_player_sprite); }, {"spr", "frm"}},
        {"screen_anchor", [] { return Script(tws_Script_player_anchor); }, {"y", "scale"}},
        {"rival_car",
         [] {
             Script(tws_Script_net_init);
             return Global(v_rival);
         },
         {"active", "pos", "x", "kmh", "frm", "flags", "veh", "spr", "name", "finished", "time_ms", "score"}},
    };
    // Goes in table order, which matters: the sprite and anchor rows run after player_reset has
    // made a new player, and the net row leaves its new rival in the global for the check after
    // the loop.
    for (const auto& record : kRecords) {
        const QFRValue made = record.make();
        // The constructor's name as a script sees it. A record made by an anonymous literal, or by
        // a constructor under another name, fails here even if its fields are right.
        EXPECT_EQ(Text(Call(Self(), Self(), f_instanceof, made)), record.constructor);
        const QFRValue names = Call(Self(), Self(), f_struct_get_names, made);
        // A set, because the order in which the names are listed doesn't matter: frm, spr equals
        // spr, frm.
        std::set<std::string> got;
        for (int i = 0; i < int(ArrayLength(Self(), Self(), names)); ++i) got.insert(Text(Index(names, i)));
        // Equality works both ways, so a missing field and an extra one both fail. The constructor
        // name in the message tells the rows apart, except for the two vehicle rows, where the
        // lock fields show which one it was.
        EXPECT_EQ(got, record.fields) << record.constructor;
    }
    // The rival's one computed member: the first vehicle's body sprite.
    EXPECT_EQ(Member(Global(v_rival), v_spr), Member(Script(tws_Script_vehicle_get, 0), v_img));
    // Has to come after the rival check above, which still needs the rival made by net_init. The
    // checks in this test are EXPECT and not ASSERT, so a failed one doesn't return early and skip
    // these three lines.
    SetGlobal(v_segs, keptSegs);
    SetGlobal(v_pl, keptPl);
    SetGlobal(v_rival, keptRival);
}

}  // namespace
