// obj_race: one stage of a run. Create builds the stage and resets the car and traffic;
// Step runs the countdown, driving (with the checkpoint, goal and time-out checks), the
// finish outro and the time-out coast; Draw draws road, car, HUD and pause menu. The
// bound methods show_msg and race_advance (the run's progression after a finished
// stage) live here too. A run of several stages is a chain of room restarts, so what
// outlives a stage is global.
#include "foundation/foundation.h"
#include "music/music.h"
#include "persist/persist.h"
#include "race/race.h"
#include "race/race_services.h"
#include "rewards/rewards.h"
#include "road/road.h"
#include "track/track.h"
#include "track/track_build.h"

namespace {

GameFunc f_ceil{"ceil"}, f_floor{"floor"}, f_round{"round"}, f_max{"max"}, f_min{"min"}, f_irandom{"irandom"}, f_string{"string"},
    f_array_push{"array_push"}, f_audio_is_playing{"audio_is_playing"}, f_audio_stop_sound{"audio_stop_sound"},
    f_audio_stop_all{"audio_stop_all"}, f_audio_sound_gain{"audio_sound_gain"},
    f_audio_sound_pitch{"audio_sound_pitch"}, f_room_goto{"room_goto"}, f_room_restart{"room_restart"},
    f_draw_set_alpha{"draw_set_alpha"}, f_draw_rectangle_colour{"draw_rectangle_colour"};

// One wrapper type serves globals, instance variables and record fields alike, so the accessor
// decides what is meant: Global for the first group, Own or Var for the race object's variables,
// Member for the fields. Globals survive the room restart between stages, while the object's
// variables are set afresh in Create.
GameVar v_cur_stage{"cur_stage"}, v_run_score{"run_score"}, v_run_time_left{"run_time_left"}, v_run_time{"run_time"},
    v_run_dist{"run_dist"}, v_path{"path"}, v_pl{"pl"}, v_paused{"paused"}, v_pause_sel{"pause_sel"},
    v_popups{"popups"}, v_bg_far_off{"bg_far_off"}, v_bg_near_off{"bg_near_off"}, v_music_snd{"music_snd"},
    v_eng{"eng"}, v_sfx_on{"sfx_on"}, v_siren_on{"siren_on"}, v_ending{"ending"}, v_result_ok{"result_ok"},
    v_mode{"mode"}, v_cup{"cup"}, v_cup_done{"cup_done"}, v_new_veh{"new_veh"}, v_stat_duels{"stat_duels"},
    v_stat_wins{"stat_wins"}, v_stat_races{"stat_races"}, v_net_result{"net_result"}, v_cp_segs{"cp_segs"},
    v_goal_seg{"goal_seg"}, v_goal_letters{"goal_letters"}, v_stage_names{"stage_names"},
    v_k_back_pressed{"k_back_pressed"}, v_k_reset_pressed{"k_reset_pressed"}, v_k_start_pressed{"k_start_pressed"},
    // the race object's variables
    v_stage{"stage"}, v_st{"st"}, v_th{"th"}, v_time_left{"time_left"}, v_state{"state"}, v_count_t{"count_t"},
    v_last_beep{"last_beep"}, v_end_t{"end_t"}, v_fork_side{"fork_side"}, v_stopped{"stopped"},
    v_reset_cd{"reset_cd"}, v_panel_t{"panel_t"}, v_time_bonus{"time_bonus"}, v_stage_avg{"stage_avg"},
    v_next_stage{"next_stage"}, v_cp_next{"cp_next"}, v_run_t0{"run_t0"}, v_msg{"msg"}, v_msg_sub{"msg_sub"},
    v_msg_col{"msg_col"}, v_msg_t{"msg_t"}, v_race_advance{"race_advance"}, v_show_msg{"show_msg"},
    // records' fields
    v_name{"name"}, v_level{"level"}, v_theme{"theme"}, v_water{"water"}, v_feature{"feature"},
    v_traffic{"traffic"}, v_pos{"pos"}, v_x{"x"}, v_speed{"speed"}, v_gear{"gear"}, v_score{"score"},
    v_turbo{"turbo"}, v_turbo_chg{"turbo_chg"}, v_curve{"curve"};

// Race states.
enum { kCountdown = 0, kDriving = 1, kOutro = 2, kCoast = 3 };

// Every timer here is in seconds and moves by this fixed amount per Step event, so the durations
// below hold at 60 steps a second. A 1.5 second cooldown takes about 90 steps.
const double kDt = 1.0 / 60;
// cp_next runs from 0 to this value, where 5 means that all checkpoints are passed, so cp_segs
// needs at least five entries.
constexpr int kCheckpoints = 5;
// The countdown runs past zero on purpose: the start sound plays as the timer reaches 0, and
// driving begins at -0.8, about 3.8 seconds after the stage was created.
constexpr double kCountFrom = 3, kCountEnd = -0.8;
constexpr double kResetCooldown = 1.5, kResetPenalty = 10;
// kPanelMin is a threshold on the remaining panel time, not a length: the start key counts once
// fewer than 4.4 of the 5 seconds remain, so about 0.6 seconds after the panel opens.
constexpr double kOutroLimit = 14, kPanelTime = 5, kPanelMin = 4.4, kCoastTime = 3.6;
constexpr double kCoastBrake = 8400;
constexpr double kFlashFrom = 9.65;
// GameMaker colours are ordered blue, green, red from the high byte down. 0x5A64FF is therefore
// red 255, green 100, blue 90, a red and not a blue.
constexpr int kColWhite = 0xFFFFFF, kColYellow = 0x78E2FF, kColGreen = 0xA0FF78, kColReset = 0x5A96FF,
              kColTimeUp = 0x5A64FF;

QFRValue Snd(int index) { return AssetRef(kAssetSound, index); }
QFRValue Room(int index) { return AssetRef(kAssetRoom, index); }
QFRValue L(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }
void Sfx(CInstance* self, CInstance* other, int sound, int priority)
{
    Run(self, other, tws_Script_sfx_play, Snd(sound), priority, false);
}
// Given a sound asset and not a voice handle, the stop call ends every playing instance of that
// sound, so callers need not keep the handle returned when it was started.
void StopIfPlaying(CInstance* self, CInstance* other, const QFRValue& sound)
{
    if (bool(Call(self, other, f_audio_is_playing, sound))) Call(self, other, f_audio_stop_sound, sound);
}
void ShowMsg(CInstance* self, CInstance* other, const QFRValue& text, const QFRValue& sub, int colour, double seconds)
{
    Run(self, other, tws_Script_show_msg, text, sub, colour, seconds);
}
QFRValue& Var(CInstance* self, const GameVar& var) { return Own(self, var); }
// Adds to an instance variable; timers count down by passing a negative step. Nothing is clamped
// here, so callers test for zero or below and not for equality.
void Count(CInstance* self, const GameVar& var, const QFRValue& by) { SetOwn(self, var, Own(self, var) + by); }

}  // namespace

// ---------------------------------------------------------------- methods

QFRValue& tws_Script_show_msg(SCRIPT_PARAMS)
{
    // Overwrites the single message slot, so a newer message replaces the one showing at once. The
    // fourth argument is its time in seconds, which Step counts down to 0.
    SQFStackTrace frame("tws_Script_show_msg", 1);
    SetOwn(self, v_msg, Arg(argc, args, 0));
    SetOwn(self, v_msg_sub, Arg(argc, args, 1));
    SetOwn(self, v_msg_col, Arg(argc, args, 2));
    SetOwn(self, v_msg_t, Arg(argc, args, 3));
    return result = Undefined();
}

// After the goal panel: a LAN race reports its finish, a run that ends here books its
// results and statistics, any other stage hands the clock on and restarts the room.
QFRValue& tws_Script_race_advance(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_race_advance", 1);
    const QFRValue p = Global(v_pl), mode = Global(v_mode);
    // The score is copied out of the player record before any branch, because both the result room
    // and the next stage's Create have to find the total in run_score.
    SetGlobal(v_run_score, Member(p, v_score));
    SetGlobal(v_siren_on, false);
    StopIfPlaying(self, other, Snd(kSndSiren));
    frame.line = 2;
    // A LAN race is one stage long: this branch returns before next_stage is looked at. Every
    // finished duel counts in stat_duels, a win only when net_result is 1, and both are updated
    // before the save so that it holds them together.
    if (mode == kModeLan) {
        SetGlobal(v_ending, -1);
        SetGlobal(v_result_ok, true);
        SetGlobal(v_stat_duels, Global(v_stat_duels) + 1);
        // The finish went to the other machine at the goal line (GoalCheck).
        if (Global(v_net_result) == 1) SetGlobal(v_stat_wins, Global(v_stat_wins) + 1);
        Run(self, other, tws_Script_save_store);
        StopIfPlaying(self, other, Snd(kSndEngine));
        Call(self, other, f_room_goto, Room(kRoomResult));
        return result = Undefined();
    }
    frame.line = 3;
    // A negative next_stage means that the stage just finished was the last of its run. Single
    // mode ends here whatever stage_next returned.
    if (mode == kModeSingle || Var(self, v_next_stage) < 0) {
        // The ending is the stage's offset from the first stage of level index 4, or -1 where no
        // ending applies. If that level started at stage 10, finishing stage 12 would give ending
        // 2.
        SetGlobal(v_ending, mode == kModeSingle
                                ? QFRValue(-1)
                                : Var(self, v_stage) - Run(self, other, tws_Script_stage_level_start, 4));
        SetGlobal(v_result_ok, true);
        if (mode == kModeCup) {
            SetGlobal(v_stat_races, Global(v_stat_races) + 1);
            Run(self, other, tws_Script_save_store);
            // The unlock is looked up only the first time a cup is completed. Setting cup_done
            // before the second save makes later wins of the same cup skip this block, though they
            // still count in stat_races.
            if (!bool(Index(Global(v_cup_done), Global(v_cup)))) {
                SetIndex(Global(v_cup_done), Global(v_cup), true);
                SetGlobal(v_new_veh, Run(self, other, tws_Script_vehicle_unlocked_by, Global(v_cup)));
                Run(self, other, tws_Script_save_store);
            }
        }
        StopIfPlaying(self, other, Snd(kSndEngine));
        Call(self, other, f_room_goto, Room(kRoomResult));
        return result = Undefined();
    }
    // The run goes on, so unlike the branches above this one leaves the engine sound running;
    // Create finds it playing and does not start a second voice.
    frame.line = 4;
    SetGlobal(v_cur_stage, Var(self, v_next_stage));
    // Unused time carries over: with 12.5 seconds left and a starting allowance of 60, the next
    // stage begins at 72.5. These globals must be written before the restart, since Create reads
    // cur_stage and run_time_left from them.
    SetGlobal(v_run_time_left, Var(self, v_time_left) + Run(self, other, tws_Script_stage_time_start));
    Call(self, other, f_array_push, Global(v_path), Var(self, v_next_stage));
    // GameMaker carries out a room restart or change only after the current event, so the rest of
    // Step still runs once after this method returns.
    Call(self, other, f_room_restart);
    return result = Undefined();
}

// ---------------------------------------------------------------- create

void tws_Object_obj_race_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_race_Create_0", 1);
    SetOwn(self, v_stage, Global(v_cur_stage));
    // The order matters: the stage number selects the track, and the built record st then supplies
    // the theme, water, feature and traffic values used below.
    SetOwn(self, v_st, Run(self, other, tws_Script_track_build, Var(self, v_stage)));
    frame.line = 2;
    const QFRValue st = Var(self, v_st);
    SetOwn(self, v_th, Run(self, other, tws_Script_theme_set, Member(st, v_theme), Member(st, v_water),
                           Member(st, v_feature)));
    frame.line = 3;
    // The run's total is put into the player record after player_reset, so whatever the reset does
    // to the score, the stage starts from the points brought along.
    const QFRValue score = Global(v_run_score);
    Run(self, other, tws_Script_player_reset);
    SetMember(Global(v_pl), v_score, score);
    frame.line = 4;
    Run(self, other, tws_Script_traffic_init, Member(st, v_traffic));
    Run(self, other, tws_Script_award_note_stage, Var(self, v_stage));
    frame.line = 5;
    SetOwn(self, v_time_left, Global(v_run_time_left));
    SetOwn(self, v_state, kCountdown);
    SetOwn(self, v_count_t, kCountFrom);
    // Starts one above the first number shown. The first step brings the timer just under 3, whose
    // ceiling 3 is below 4, so the first beep sounds straight away.
    SetOwn(self, v_last_beep, 4);
    SetOwn(self, v_end_t, 0);
    SetOwn(self, v_fork_side, 0);
    SetOwn(self, v_stopped, false);
    SetOwn(self, v_reset_cd, 0);
    SetOwn(self, v_panel_t, 0);
    SetOwn(self, v_time_bonus, 0);
    SetOwn(self, v_stage_avg, 0);
    // Stays -1 until GoalCheck chooses the follower, and a negative value also stands for no
    // further stage.
    SetOwn(self, v_next_stage, -1);
    SetOwn(self, v_cp_next, 0);
    // Keeps the run's clock as it stood at the start of this stage; GoalCheck subtracts it to get
    // the stage's own time from a clock that spans the run.
    SetOwn(self, v_run_t0, Global(v_run_time));
    frame.line = 6;
    SetGlobal(v_paused, false);
    SetGlobal(v_pause_sel, 0);
    frame.line = 7;
    SetOwn(self, v_msg, Str(""));
    SetOwn(self, v_msg_sub, Str(""));
    SetOwn(self, v_msg_col, kColWhite);
    SetOwn(self, v_msg_t, 0);
    frame.line = 8;
    Run(self, other, tws_Script_sky_event_reset);
    SetGlobal(v_bg_far_off, 0);
    SetGlobal(v_bg_near_off, 0);
    frame.line = 9;
    SetGlobal(v_music_snd, Run(self, other, tws_Script_music_for_stage, Var(self, v_stage)));
    // Music already playing is left alone, so two stages in a row with the same track keep it
    // going across the restart instead of beginning it again.
    if (!bool(Call(self, other, f_audio_is_playing, Global(v_music_snd))))
        Run(self, other, tws_Script_music_switch, Global(v_music_snd), Undefined());
    frame.line = 10;
    // Both conditions are needed: sound effects may be off, and the loop may still be playing from
    // the previous stage. In that second case eng keeps the voice handle that Step uses for pitch
    // and gain.
    if (bool(Global(v_sfx_on)) && !bool(Call(self, other, f_audio_is_playing, Snd(kSndEngine)))) {
        SetGlobal(v_eng, Run(self, other, tws_Script_sfx_play, Snd(kSndEngine), 2, true));
        SetNewVoiceGain(self, other, Global(v_eng), Run(self, other, tws_Script_sfx_gain) * 0.3);
    }
    frame.line = 11;
    // The methods are stored bound to this instance, so a caller holding them runs them on the
    // race object's variables. The code in this unit calls the scripts directly with self.
    SetOwn(self, v_race_advance, QFRValue(tws_Script_race_advance, self));
    SetGlobal(v_popups, Array(self, other));
    SetOwn(self, v_show_msg, QFRValue(tws_Script_show_msg, self));
}

// ---------------------------------------------------------------- step

namespace {

void CountdownStep(CInstance* self, CInstance* other, SQFStackTrace& frame)
{
    // The state handlers write into Step's own trace frame, each with its own range of numbers;
    // Step sets its number again once the handler is back.
    frame.line = 20;
    Count(self, v_count_t, QFRValue(-kDt));
    const QFRValue n = Call(self, other, f_ceil, Var(self, v_count_t));
    frame.line = 21;
    // Comparing the ceiling with the last value makes each number sound once, not on every step:
    // 3, 2 and 1 give a beep, 0 gives the start sound. Down to -0.8 the ceiling stays 0, so
    // nothing more plays.
    if (n < Var(self, v_last_beep)) {
        SetOwn(self, v_last_beep, n);
        if (n > 0) Sfx(self, other, kSndBeep, 5);
        else Sfx(self, other, kSndGo, 6);
    }
    frame.line = 22;
    if (Var(self, v_count_t) <= kCountEnd) {
        SetOwn(self, v_state, kDriving);
        const QFRValue st = Var(self, v_st);
        ShowMsg(self, other, Member(st, v_name),
                L(self, other, "hud_stage") + Call(self, other, f_string, Member(st, v_level) + 1), kColYellow, 2.2);
    }
}

// At most one checkpoint a step: time, points and turbo charge.
void CheckpointCheck(CInstance* self, CInstance* other, SQFStackTrace& frame, const QFRValue& p)
{
    frame.line = 40;
    const QFRValue next = Var(self, v_cp_next);
    // The count is tested first so that the array is not read past the last checkpoint. cp_segs
    // holds segment numbers and pos a distance, at 200 units a segment: a checkpoint at segment
    // 300 is reached at 60000.
    if (!(next < kCheckpoints && Member(p, v_pos) >= Index(Global(v_cp_segs), next) * 200.0)) return;
    // Advancing the index before the rewards means a checkpoint pays once, although the car stays
    // beyond its position for the rest of the stage.
    SetOwn(self, v_cp_next, next + 1);
    frame.line = 41;
    const QFRValue slice = Run(self, other, tws_Script_stage_time_slice);
    Count(self, v_time_left, slice);
    frame.line = 42;
    const QFRValue mult = Run(self, other, tws_Script_stage_score_mult);
    SetMember(p, v_score, Member(p, v_score) + Call(self, other, f_round, mult * 5000.0));
    frame.line = 43;
    // Charge is added only while no turbo is running, and it stops at a full 1: 0.95 becomes 1,
    // not 1.05.
    if (Member(p, v_turbo) <= 0) SetMember(p, v_turbo_chg, Call(self, other, f_min, 1, Member(p, v_turbo_chg) + 0.1));
    frame.line = 44;
    Sfx(self, other, kSndChime, 7);
    ShowMsg(self, other, L(self, other, "msg_checkpoint"),
            Str("+") + Call(self, other, f_string, slice) + L(self, other, "msg_cp_bonus"), kColGreen, 1.6);
}

GameVar v_stage_times{"stage_times"};   // each finished stage's time, appended at its goal line
GameVar v_chase_over{"chase_over"};     // 0 while a chase runs, its outcome once it has ended

// The goal line: the fork's side from the lane, the stage's results, the message.
void GoalCheck(CInstance* self, CInstance* other, SQFStackTrace& frame, const QFRValue& p)
{
    frame.line = 50;
    if (!(Member(p, v_pos) >= Global(v_goal_seg) * 200.0)) return;
    // Leaving the driving state is what makes the goal count once, since this check is called from
    // DrivingStep alone.
    SetOwn(self, v_state, kOutro);
    frame.line = 51;
    const QFRValue x = Member(p, v_x);
    // The road's lateral position is split into thirds: left of -1/3 takes side 0, right of 1/3
    // takes side 1, and the middle draws 0 or 1 at random, as irandom includes its upper bound.
    if (x < -1.0 / 3) SetOwn(self, v_fork_side, 0);
    else if (x > 1.0 / 3) SetOwn(self, v_fork_side, 1);
    else SetOwn(self, v_fork_side, Call(self, other, f_irandom, 1));
    frame.line = 52;
    SetOwn(self, v_next_stage, Run(self, other, tws_Script_stage_next, Var(self, v_stage), Var(self, v_fork_side)));
    SetOwn(self, v_end_t, kOutroLimit);
    frame.line = 53;
    const QFRValue mult = Run(self, other, tws_Script_stage_score_mult);
    // Only whole seconds pay. With 12.7 seconds left and a multiplier of 1.25 the bonus is 12 *
    // 300 * 1.25 = 4500; the outer floor keeps the score whole for other multipliers.
    SetOwn(self, v_time_bonus,
           Call(self, other, f_floor, Call(self, other, f_floor, Var(self, v_time_left)) * 300 * mult));
    SetMember(p, v_score, Member(p, v_score) + Var(self, v_time_bonus));
    frame.line = 54;
    // Average speed is the distance over the stage's own time. The floor of 0.1 seconds keeps the
    // division from meeting zero.
    SetOwn(self, v_stage_avg,
           Run(self, other, tws_Script_speed_kmh,
               Member(p, v_pos) / Call(self, other, f_max, 0.1, Global(v_run_time) - Var(self, v_run_t0))));
    SetGlobal(v_run_dist, Global(v_run_dist) + Member(p, v_pos));
    // The run keeps each finished stage's time, as the selection screen's run record asks.
    Call(self, other, f_array_push, Global(v_stage_times), Global(v_run_time) - Var(self, v_run_t0));
    frame.line = 55;
    StopIfPlaying(self, other, Snd(kSndRumble));
    Sfx(self, other, kSndChime, 7);
    Run(self, other, tws_Script_award_note_goal);
    // This follows the time bonus so that the score sent already includes it. The time goes out in
    // milliseconds: 83.5 seconds is sent as 83500.
    frame.line = 56;
    // A duel is won by the first car over the line, not by the first to leave the goal
    // panel, whose length hangs on the outro and the start key: tell the other machine now.
    if (Global(v_mode) == kModeLan)
        Run(self, other, tws_Script_net_finish, Global(v_run_time) * 1000, Member(p, v_score));
    frame.line = 57;
    const QFRValue st = Var(self, v_st);
    if (Global(v_mode) == kModeSingle) {
        ShowMsg(self, other, L(self, other, "res_clear"), Member(st, v_name), kColYellow, 4);
    } else if (Var(self, v_next_stage) < 0) {
        // The same offset that race_advance stores as the ending, used here to pick the goal's
        // letter; the two must stay in step for message and result to agree.
        const QFRValue g = Var(self, v_stage) - Run(self, other, tws_Script_stage_level_start, 4);
        ShowMsg(self, other, L(self, other, "res_goal") + Index(Global(v_goal_letters), g), L(self, other, "msg_goal"),
                kColYellow, 4);
    } else {
        ShowMsg(self, other, L(self, other, "res_stage_clear"),
                L(self, other, "next_up") + Index(Global(v_stage_names), Var(self, v_next_stage)), kColGreen, 4);
    }
}

void DrivingStep(CInstance* self, CInstance* other, SQFStackTrace& frame, const QFRValue& p)
{
    frame.line = 30;
    // The cooldown is clamped at 0 and keeps one press from being charged again at once. A reset
    // with 8 seconds left takes the clock to 0, not -2, and the step's own tick then brings the
    // time-out unless a checkpoint adds time first.
    SetOwn(self, v_reset_cd, Call(self, other, f_max, 0, Var(self, v_reset_cd) - kDt));
    if (bool(Global(v_k_reset_pressed)) && Var(self, v_reset_cd) <= 0) {
        SetOwn(self, v_reset_cd, kResetCooldown);
        SetOwn(self, v_time_left, Call(self, other, f_max, 0, Var(self, v_time_left) - kResetPenalty));
        Run(self, other, tws_Script_player_recover);
        Sfx(self, other, kSndResetBuzz, 8);
        ShowMsg(self, other, L(self, other, "msg_reset"), Str("-10") + L(self, other, "msg_cp_bonus"), kColReset, 1.8);
    }
    frame.line = 31;
    Run(self, other, tws_Script_player_update, kDt, true);
    Run(self, other, tws_Script_traffic_update, kDt, Undefined());
    bool chaseEnded = false;
    if (bool(Run(self, other, tws_Script_chase_on))) {
        Run(self, other, tws_Script_chase_bot_update, kDt);
        // Read after the bot's update, which belongs to this same step, so an ending reached there
        // is noticed at once. Without an active chase the old value of chase_over is ignored.
        chaseEnded = !(Global(v_chase_over) == 0);
    }
    Run(self, other, tws_Script_award_note_speed, kDt);
    frame.line = 32;
    // The remaining time and the run's clock move only while driving, so the countdown, pause and
    // outro cost the player nothing.
    Count(self, v_time_left, QFRValue(-kDt));
    SetGlobal(v_run_time, Global(v_run_time) + kDt);
    frame.line = 33;
    // Checkpoints come before the time-out test below, so reaching one with the clock just run out
    // still adds its slice and lets the drive go on.
    CheckpointCheck(self, other, frame, p);
    // A chase that ended in this step has booked the run (its distance among the rest)
    // and leaves for the result room when the step is over: a goal or time-out of the
    // race in the same step would book the distance a second time.
    if (chaseEnded) return;
    GoalCheck(self, other, frame, p);
    frame.line = 34;
    // The clock is set to exactly 0 for display, and the distance is booked here because the coast
    // adds none. The state change makes this block run once.
    if (Var(self, v_time_left) <= 0) {
        SetOwn(self, v_time_left, 0);
        SetOwn(self, v_state, kCoast);
        SetGlobal(v_run_dist, Global(v_run_dist) + Member(p, v_pos));
        SetOwn(self, v_end_t, kCoastTime);
        StopIfPlaying(self, other, Snd(kSndRumble));
        Call(self, other, f_audio_stop_sound, Global(v_music_snd));
        SetGlobal(v_siren_on, false);
        StopIfPlaying(self, other, Snd(kSndSiren));
        Sfx(self, other, kSndTimeUp, 8);
        ShowMsg(self, other, L(self, other, "msg_timeup"), Str(""), kColTimeUp, 4);
    }
}

void OutroStep(CInstance* self, CInstance* other, SQFStackTrace& frame, const QFRValue& p)
{
    frame.line = 60;
    Run(self, other, tws_Script_player_outro, kDt);
    Run(self, other, tws_Script_traffic_update, kDt, Undefined());
    frame.line = 61;
    // The outro has two phases. The car first rolls until it stands or 14 seconds have passed;
    // then stopped is set, which also makes Draw show the goal panel, and the running message is
    // cleared to make way for it.
    if (!bool(Var(self, v_stopped))) {
        Count(self, v_end_t, QFRValue(-kDt));
        if (Member(p, v_speed) <= 0 || Var(self, v_end_t) <= 0) {
            SetOwn(self, v_stopped, true);
            SetOwn(self, v_panel_t, kPanelTime);
            SetOwn(self, v_msg_t, 0);
            Sfx(self, other, kSndChime, 7);
        }
        return;
    }
    frame.line = 62;
    Count(self, v_panel_t, QFRValue(-kDt));
    // Without a key press the panel closes by itself after 5 seconds. The delay before the key
    // counts keeps a press made while the car was still rolling from skipping the results.
    if (Var(self, v_panel_t) <= 0 || (Var(self, v_panel_t) < kPanelMin && bool(Global(v_k_start_pressed))))
        Run(self, other, tws_Script_race_advance);
}

void CoastStep(CInstance* self, CInstance* other, SQFStackTrace& frame, const QFRValue& p)
{
    frame.line = 70;
    Run(self, other, tws_Script_player_update, kDt, false);
    // The player update is called with false here, where driving passes true, and the speed is
    // then led towards 0 with a step of 8400 / 60 = 140.
    SetMember(p, v_speed, Run(self, other, tws_Script_approach, Member(p, v_speed), 0, kCoastBrake * kDt));
    frame.line = 71;
    Count(self, v_end_t, QFRValue(-kDt));
    // A timed-out run ends here and not in race_advance, so it updates none of the race or duel
    // statistics; result_ok false tells the result room that the run failed.
    if (Var(self, v_end_t) <= 0) {
        SetGlobal(v_run_score, Member(p, v_score));
        SetGlobal(v_ending, -1);
        SetGlobal(v_result_ok, false);
        StopIfPlaying(self, other, Snd(kSndEngine));
        Call(self, other, f_room_goto, Room(kRoomResult));
    }
}

}  // namespace

void tws_Object_obj_race_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_race_Step_0", 1);
    const QFRValue p = Global(v_pl);
    frame.line = 2;
    // While paused nothing below runs, so clocks, traffic, messages and scenery all stand still
    // and only the menu takes input.
    if (bool(Global(v_paused))) {
        Run(self, other, tws_Script_race_pause_step);
        return;
    }
    frame.line = 3;
    Run(self, other, tws_Script_hud_popups_update, kDt);
    Run(self, other, tws_Script_music_custom_tick);
    frame.line = 4;
    const bool back = bool(Global(v_k_back_pressed));
    // The state is read once, before the handler, so a change made by a handler takes effect in
    // the next step and no step runs two handlers.
    const QFRValue state = Var(self, v_state);
    // The back key opens the pause menu only during countdown and driving. In a LAN race, or once
    // the stage is over, it falls through to the end of this event and leaves for the title.
    if (back && Global(v_mode) != kModeLan && (state == kCountdown || state == kDriving)) {
        Run(self, other, tws_Script_race_pause_begin);
        return;
    }
    frame.line = 5;
    // Counted down before the handlers, so a message set in this step keeps its full time.
    SetOwn(self, v_msg_t, Call(self, other, f_max, 0, Var(self, v_msg_t) - kDt));
    frame.line = 6;
    if (state == kCountdown) CountdownStep(self, other, frame);
    else if (state == kDriving) DrivingStep(self, other, frame, p);
    else if (state == kOutro) OutroStep(self, other, frame, p);
    else if (state == kCoast) CoastStep(self, other, frame, p);
    frame.line = 7;
    Run(self, other, tws_Script_sky_event_update, kDt, Var(self, v_st));
    Run(self, other, tws_Script_award_toast_update, kDt);
    frame.line = 8;
    const QFRValue seg = Run(self, other, tws_Script_road_find_segment, Member(p, v_pos));
    // The speed as a share of the reference speed scales both the scenery and the engine sound.
    // The near layer shifts about twice as far as the far one in a bend, which gives depth, and a
    // standing car shifts neither.
    const QFRValue a = Member(p, v_speed) / kRefSpeed;
    SetGlobal(v_bg_far_off, Global(v_bg_far_off) + Member(seg, v_curve) * a * 0.55);
    SetGlobal(v_bg_near_off, Global(v_bg_near_off) + Member(seg, v_curve) * a * 1.15);
    frame.line = 9;
    const QFRValue eng = Global(v_eng);
    if (eng >= 0 && bool(Call(self, other, f_audio_is_playing, eng))) {
        // At rest the pitch is 0.55, raised to 0.9 in gear 0; at the reference speed it is 2.1 and
        // the gear's extra has faded to nothing. Gain rises likewise from 0.28 to 0.6 before the
        // effects volume is applied.
        QFRValue pitch = 0.55 + a * 1.55;
        if (Member(p, v_gear) == 0) pitch = pitch + (1.0 - a) * 0.35;
        Call(self, other, f_audio_sound_pitch, eng, pitch);
        Call(self, other, f_audio_sound_gain, eng, (0.28 + a * 0.32) * Run(self, other, tws_Script_sfx_gain), 0);
    }
    frame.line = 10;
    if (!back) return;
    // Leaving a LAN race tells the other machine and closes the link.
    if (Global(v_mode) == kModeLan) Run(self, other, tws_Script_net_close);
    // The siren's loop stops with every sound here, so its switch goes off with it: left
    // on, the next race would show the light bar and clear the traffic without a sound.
    SetGlobal(v_siren_on, false);
    Call(self, other, f_audio_stop_all);
    Call(self, other, f_room_goto, Room(kRoomTitle));
}

// ---------------------------------------------------------------- draw

void tws_Object_obj_race_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_race_Draw_0", 1);
    const QFRValue p = Global(v_pl);
    // Drawing runs from back to front: the road must come first, since everything after it is
    // painted over it.
    Run(self, other, tws_Script_road_render, Var(self, v_th), Member(p, v_pos), Member(p, v_x));
    frame.line = 2;
    Run(self, other, tws_Script_player_draw);
    Run(self, other, tws_Script_chase_heli_draw);
    Run(self, other, tws_Script_hud_popups_draw);
    Run(self, other, tws_Script_hud_draw);
    frame.line = 6;
    if (bool(Var(self, v_stopped))) Run(self, other, tws_Script_hud_goal_panel);
    frame.line = 7;
    if (Member(p, v_turbo) > kFlashFrom) {
        // The white flash fades as turbo falls: a value of 10 gives an opacity of 0.385, and 9.65
        // gives none. Draw alpha is shared state in GameMaker, so it is put back to 1 or all later
        // drawing would be faint too.
        Call(self, other, f_draw_set_alpha, (Member(p, v_turbo) - kFlashFrom) * 1.1);
        Call(self, other, f_draw_rectangle_colour, 0, 0, 320, 224, kColWhite, kColWhite, kColWhite, kColWhite, false);
        Call(self, other, f_draw_set_alpha, 1);
    }
    // The award toast is drawn here, else an unlock would never show; it goes under the
    // pause menu, which is drawn last, on top of everything.
    Run(self, other, tws_Script_award_toast_draw);
    frame.line = 8;
    if (bool(Global(v_paused))) Run(self, other, tws_Script_race_pause_draw);
}
