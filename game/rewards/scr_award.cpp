// scr_award: the eight awards. The table with its texts in the current language and
// the read-only queries (held, count, driven stages, progress text); then the notes the
// race sends (crash, full throttle, stage start and finish, a hidden extra seen), the
// check that unlocks every award whose condition holds, and the toast that announces
// an unlock. Flags only go from false to true; counters only grow.
#include "foundation/foundation.h"
#include "music/music.h"
#include "persist/persist.h"
#include "rewards/rewards.h"
#include "track/track.h"

// Turns events of the race into lasting awards and shows each unlock for a few seconds. The note
// functions update global counters and flags, and most then run award_check, which compares them
// with the thresholds and calls award_unlock. That sets the flag in awards, replaces the toast
// record in aw_toast, plays a sound and saves. The update function then counts the toast's time
// down while the draw function derives its position from the same time. award_note_stage has to
// come before award_note_goal, since it sets the clean mark that a crash clears.
DECLARE_GAME_SCRIPT_ID(tws_Script_award_def);
DECLARE_GAME_SCRIPT_ID(tws_Script_award_toast_state);

namespace {

BuiltinVar b_room{"room"};

GameFunc f_array_push{"array_push"}, f_min{"min"}, f_max{"max"}, f_floor{"floor"}, f_string{"string"},
    f_draw_set_alpha{"draw_set_alpha"}, f_draw_set_colour{"draw_set_colour"}, f_draw_rectangle{"draw_rectangle"},
    f_draw_sprite{"draw_sprite"}, f_sign{"sign"};

GameVar v_name{"name"}, v_desc{"desc"}, v_aw_defs{"aw_defs"}, v_awards{"awards"}, v_stat_crashes{"stat_crashes"},
    v_stat_full_t{"stat_full_t"}, v_goals_seen{"goals_seen"}, v_stages_driven{"stages_driven"},
    v_eggs_seen{"eggs_seen"}, v_stage_clean{"stage_clean"}, v_aw_toast{"aw_toast"},
    v_award_toast_state{"award_toast_state"}, v_idx{"idx"}, v_t{"t"}, v_pl{"pl"}, v_veh{"veh"}, v_spin{"spin"},
    v_speed{"speed"}, v_top{"top"}, v_cup{"cup"}, v_award_defs_build{"award_defs_build"},
    v_award_defs{"award_defs"}, v_award_have{"award_have"}, v_award_done_count{"award_done_count"},
    v_award_stages_driven{"award_stages_driven"}, v_award_progress{"award_progress"},
    v_award_check{"award_check"}, v_award_unlock{"award_unlock"}, v_award_note_crash{"award_note_crash"},
    v_award_note_speed{"award_note_speed"}, v_award_note_stage{"award_note_stage"},
    v_award_note_goal{"award_note_goal"}, v_award_note_egg{"award_note_egg"},
    v_award_toast_update{"award_toast_update"}, v_award_toast_draw{"award_toast_draw"};

// Name and description keys, in award order.
const char* const kAwardKeys[kAwardCount][2] = {
    {"aw_crash", "aw_crash_d"}, {"aw_roam", "aw_roam_d"},   {"aw_lead", "aw_lead_d"},     {"aw_world", "aw_world_d"},
    {"aw_safe", "aw_safe_d"},   {"aw_staff", "aw_staff_d"}, {"aw_nordic", "aw_nordic_d"}, {"aw_grand", "aw_grand_d"},
};
// The award for driving every stage of cup c.
const int kCupAward[4] = {3, 5, 6, 7};

constexpr double kCrashesNeeded = 10;
constexpr double kGoalsNeeded = 5;
constexpr double kFullThrottleNeeded = 300;        // seconds
constexpr double kFullThrottleShare = 0.985;       // of the high-gear top speed
constexpr double kHighGearTop = 12000;             // speed units per unit of the vehicle's top factor
constexpr double kToastTime = 3.6;                 // seconds
constexpr double kToastSlide = 0.35;               // seconds in and out
constexpr int kToastW = 142, kToastH = 40, kToastY = 44;
// The resting toast ends at 172 + 142 = 314, which leaves 6 units free at the right of a width of
// 320.
constexpr int kToastRestX = 320 - kToastW - 6;
constexpr int kToastFill = 2233362, kToastOutline = 5952255;
constexpr int kToastLabel = 13153450, kToastName = 7922431, kToastProgress = 11837590;

// Reads the global array at each call, so a flag set by award_unlock counts at once. The index has
// to be within 0 to 7, as nothing here checks it.
QFRValue AwardFlag(const QFRValue& i) { return Index(Global(v_awards), i); }

}  // namespace

// ---------------------------------------------------------------- table and queries

// An award's name and description, already in the current language.
QFRValue& tws_Script_award_def(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_def", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_award_def));
    SetOwn(self, v_name, Arg(argc, args, 0));
    SetOwn(self, v_desc, Arg(argc, args, 1));
    return result;
}

namespace {
// The record is a literal of award_defs_build: no global names its constructor.
const LiteralConstructor kAwardDef{tws_Script_award_def};
}  // namespace

// Returns a new array and does not store it: award_defs hands out whatever aw_defs holds, so the
// caller has to put the result there. The texts are fixed at this point, so a change of language
// needs a new build.
QFRValue& tws_Script_award_defs_build(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_defs_build", 1);
    result = Array(self, other);
    for (const auto& keys : kAwardKeys) {
        const QFRValue name = Run(self, other, tws_Script_L, keys[0]);
        const QFRValue desc = Run(self, other, tws_Script_L, keys[1]);
        Call(self, other, f_array_push, result, New(self, other, kAwardDef, name, desc));
    }
    return result;
}

QFRValue& tws_Script_award_defs(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_defs", 1);
    return result = Global(v_aw_defs);
}

QFRValue& tws_Script_award_have(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_have", 1);
    return result = AwardFlag(Arg(argc, args, 0));
}

// Counts the flags afresh at each call, so there is no stored total that could drift from awards.
QFRValue& tws_Script_award_done_count(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_done_count", 1);
    QFRValue n = 0;
    for (QFRValue i = 0; i < kAwardCount; ++i)
        if (bool(AwardFlag(i))) ++n;
    return result = n;
}

// Takes a cup index and counts the true entries in that cup's row, from 0 up to kStagesPerCup.
// award_check and the progress text share it, so both go by the same number.
QFRValue& tws_Script_award_stages_driven(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_stages_driven", 1);
    const QFRValue row = Index(Global(v_stages_driven), Arg(argc, args, 0));
    QFRValue n = 0;
    for (QFRValue s = 0; s < kStagesPerCup; ++s)
        if (bool(Index(row, s))) ++n;
    return result = n;
}

// Picks the text by award index: capped counts for 0 and 2, the best cup for 1, driven stages for
// 3, 5, 6 and 7, and a held or open word for 4. It reads the live counters, so the text moves on
// as they do.
QFRValue& tws_Script_award_progress(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_progress", 1);
    const QFRValue i = Arg(argc, args, 0);
    if (i == QFRValue(0)) {
        // Capped because the counter goes on growing after the unlock: 14 crashes still read
        // 10/10. The 10 after the slash is separate text and has to be kept equal to
        // kCrashesNeeded.
        const QFRValue n = Call(self, other, f_min, Global(v_stat_crashes), kCrashesNeeded);
        return result = Call(self, other, f_string, n) + Str("/") + Str("10");
    }
    frame.line = 2;
    if (i == QFRValue(1)) {
        // The best single cup counts, not the sum: with 2, 4 and 1 goals seen in three cups the
        // text is 4/5. award_check applies the same rule.
        QFRValue best = 0;
        const QFRValue cups = Run(self, other, tws_Script_cup_count);
        for (QFRValue c = 0; c < cups; ++c)
            best = Call(self, other, f_max, best,
                        Run(self, other, tws_Script_count_true, Index(Global(v_goals_seen), c)));
        return result = Call(self, other, f_string, best) + Str("/5");
    }
    frame.line = 3;
    if (i == QFRValue(2)) {
        // Floored, never rounded: 59.99 seconds is still 0:59.
        const QFRValue s =
            Call(self, other, f_min, Call(self, other, f_floor, Global(v_stat_full_t)), kFullThrottleNeeded);
        // For 125.7 seconds, s is 125, which splits into 2 minutes and 5 seconds and reads
        // 2:05/5:00. At 400 seconds the cap of 300 gives 5:00/5:00.
        const QFRValue minutes = Call(self, other, f_floor, s / 60.0);
        return result = Call(self, other, f_string, minutes) + Str(":") +
                        Run(self, other, tws_Script_num_pad, s % QFRValue(60), 2) + Str("/5:00");
    }
    frame.line = 4;
    // The position in kCupAward is the cup: award 5 stands at position 1, so its text counts the
    // driven stages of cup 1.
    for (int c = 0; c < 4; ++c)
        if (i == QFRValue(kCupAward[c]))
            return result = Call(self, other, f_string, Run(self, other, tws_Script_award_stages_driven, c)) +
                            Str("/") + Str("15");
    frame.line = 5;
    // This award has no counter, as it depends on a single clean stage, so only its state can be
    // shown.
    if (i == QFRValue(4))
        return result = Run(self, other, tws_Script_L, bool(Run(self, other, tws_Script_award_have, 4)) ? "aw_done"
                                                                                                         : "aw_open");
    return result = Str("");
}

// ---------------------------------------------------------------- conditions and unlocking

// Award 4 is not tested here: only a clean stage finish unlocks it.
QFRValue& tws_Script_award_check(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_check", 1);
    // Tests with >= and not for equality, so a counter already past its threshold, such as 12
    // crashes, still unlocks. Repeated checks do no harm, because award_unlock returns at once for
    // an award that is held.
    if (Global(v_stat_crashes) >= QFRValue(kCrashesNeeded)) Run(self, other, tws_Script_award_unlock, 0);
    frame.line = 2;
    const QFRValue cups = Run(self, other, tws_Script_cup_count);
    // Each cup is tested by itself: 3 goals in one and 2 in another do not add up to the 5 needed.
    for (QFRValue c = 0; c < cups; ++c)
        if (Run(self, other, tws_Script_count_true, Index(Global(v_goals_seen), c)) >= QFRValue(kGoalsNeeded))
            Run(self, other, tws_Script_award_unlock, 1);
    frame.line = 3;
    if (Global(v_stat_full_t) >= QFRValue(kFullThrottleNeeded)) Run(self, other, tws_Script_award_unlock, 2);
    frame.line = 4;
    // Covers the four cups that have an entry in kCupAward, whatever cup_count returns; a further
    // cup would need an entry there and a higher bound here.
    for (int c = 0; c < 4; ++c)
        if (Run(self, other, tws_Script_award_stages_driven, c) >= QFRValue(kStagesPerCup))
            Run(self, other, tws_Script_award_unlock, kCupAward[c]);
    return result = Undefined();
}

// The single place that sets an award flag, so every unlock brings its toast, sound and save with
// it.
QFRValue& tws_Script_award_unlock(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_unlock", 1);
    const QFRValue i = Arg(argc, args, 0);
    // Without this return, award_check would restart the toast, replay the sound and save again at
    // each later call.
    if (bool(Run(self, other, tws_Script_award_have, i))) return result = Undefined();
    frame.line = 2;
    // The flag has to be set before save_store below, so that the save already finds the award as
    // held.
    SetIndex(Global(v_awards), i, true);
    // There is one toast record and no queue: when a check unlocks two awards, the later one
    // replaces the earlier and starts with the full 3.6 seconds.
    SetGlobal(v_aw_toast, New(self, other, v_award_toast_state, i, kToastTime));
    frame.line = 4;
    Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndAward), 9, false);
    Run(self, other, tws_Script_save_store);
    return result = Undefined();
}

// The new count is stored with the next write.
QFRValue& tws_Script_award_note_crash(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_note_crash", 1);
    SetGlobal(v_stat_crashes, Global(v_stat_crashes) + 1);
    // Bars award 4 for the rest of the stage, until award_note_stage sets the mark again.
    SetGlobal(v_stage_clean, false);
    // On the tenth crash this unlocks award 0, and the save in award_unlock then follows the
    // raised count.
    Run(self, other, tws_Script_award_check);
    return result = Undefined();
}

// The bound is the high-gear top speed without turbo, in every gear. The file is
// written once per whole second of full throttle, until award 2 is held.
QFRValue& tws_Script_award_note_speed(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_note_speed", 1);
    const QFRValue dt = Arg(argc, args, 0);
    const QFRValue pl = Global(v_pl);
    // While pl.spin is above 0 the time does not count, however high the speed.
    if (Member(pl, v_spin) > QFRValue(0)) return result = Undefined();
    frame.line = 2;
    // With a top factor of 1 the bound is 12000 * 0.985 = 11820; a speed of exactly that still
    // counts.
    if (Member(pl, v_speed) < Member(Global(v_veh), v_top) * kHighGearTop * kFullThrottleShare)
        return result = Undefined();
    frame.line = 3;
    SetGlobal(v_stat_full_t, Global(v_stat_full_t) + dt);
    frame.line = 4;
    const QFRValue total = Global(v_stat_full_t);
    // Compares the whole seconds before and after this step: with a dt of 0.02, going from 11.99
    // to 12.01 gives 11 and 12 and passes, while 12.01 to 12.03 does not.
    if (Call(self, other, f_floor, total) != Call(self, other, f_floor, total - dt)) {
        Run(self, other, tws_Script_award_check);
        // Asked after the check on purpose of order: if the check has just unlocked award 2,
        // award_unlock has saved already and a second write is spared. Later the time still grows,
        // but no longer causes a write here.
        if (!bool(Run(self, other, tws_Script_award_have, 2))) Run(self, other, tws_Script_save_store);
    }
    return result = Undefined();
}

// Books the stage as driven when it is called, not at the finish, so the last missing stage of a
// cup can unlock that cup's award right here.
QFRValue& tws_Script_award_note_stage(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_note_stage", 1);
    const QFRValue s = Arg(argc, args, 0);
    // Set before the range test, so a stage number outside the cup also begins clean and can still
    // earn award 4.
    SetGlobal(v_stage_clean, true);
    if (s < QFRValue(0) || s >= QFRValue(kStagesPerCup)) return result = Undefined();
    frame.line = 3;
    QFRValue row = Index(Global(v_stages_driven), Global(v_cup));
    // Only the first drive of a stage changes the row and saves; the check below runs either way.
    if (!bool(Index(row, s))) {
        SetIndex(row, s, true);
        Run(self, other, tws_Script_save_store);
    }
    frame.line = 4;
    Run(self, other, tws_Script_award_check);
    return result = Undefined();
}

// Only reads the clean mark, so it has to be called before the next award_note_stage sets that
// mark again for a new stage.
QFRValue& tws_Script_award_note_goal(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_note_goal", 1);
    if (bool(Global(v_stage_clean))) Run(self, other, tws_Script_award_unlock, 4);
    return result = Undefined();
}

// Called for every drawn extra in every frame: returns before any work once booked.
QFRValue& tws_Script_award_note_egg(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_note_egg", 1);
    const QFRValue e = Arg(argc, args, 0);
    if (BuiltinValue(self, b_room) != AssetRef(kAssetRoom, kRoomRace)) return result = Undefined();
    frame.line = 2;
    // Keeps the index within eggs_seen, whose entries 0 to 6 are the valid extras.
    if (e < QFRValue(0) || e >= QFRValue(kEggCount)) return result = Undefined();
    frame.line = 3;
    if (bool(Index(Global(v_eggs_seen), e))) return result = Undefined();
    frame.line = 4;
    // Once this is true, the test above ends later calls early, so each extra saves only once.
    SetIndex(Global(v_eggs_seen), e, true);
    Run(self, other, tws_Script_save_store);
    Run(self, other, tws_Script_award_check);
    return result = Undefined();
}

// ---------------------------------------------------------------- toast

// The award toast record: which award shows, and for how many seconds more.
QFRValue& tws_Script_award_toast_state(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_toast_state", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_award_toast_state));
    SetOwn(self, v_idx, Arg(argc, args, 0));
    SetOwn(self, v_t, Arg(argc, args, 1));
    return result;
}

// Takes the time step in seconds. The record is kept after it runs out, and a time of 0 or less
// means that no toast shows.
QFRValue& tws_Script_award_toast_update(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_toast_update", 1);
    // Read without a test for undefined, here and in the draw function, so aw_toast has to hold a
    // record before the first frame.
    const QFRValue toast = Global(v_aw_toast);
    const QFRValue t = Member(toast, v_t);
    // By its sign: 216 steps of 1/60 leave 7.9e-15 of 3.6, which the epsilon would call
    // 0; the toast runs one step more and then goes below 0.
    if (Call(self, other, f_sign, t) > 0) SetMember(toast, v_t, t - Arg(argc, args, 0));
    return result = Undefined();
}

// Slides in from beyond the right border for 0.35 s, rests, and slides out the same way.
QFRValue& tws_Script_award_toast_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_award_toast_draw", 1);
    const QFRValue toast = Global(v_aw_toast);
    const QFRValue t = Member(toast, v_t);
    // Uses the sign like the update does, so both agree on whether the toast still runs.
    if (Call(self, other, f_sign, t) <= 0) return result = Undefined();
    frame.line = 2;
    const QFRValue idx = Member(toast, v_idx);
    const QFRValue a = Index(Run(self, other, tws_Script_award_defs), idx);
    frame.line = 4;
    // The smallest of full view, time shown and time left, each slide measured against 0.35 s. At
    // t = 3.6 k is 0, at 3.425 it is 0.5, from 3.25 down to 0.35 it stays 1, and then it falls
    // back to 0.
    const QFRValue k = Call(self, other, f_min, 1, (kToastTime - t) / kToastSlide, t / kToastSlide);
    // The way is 142 + 10 = 152, so x runs from 324, beyond the width of 320, through 248 at half
    // to 172 at rest.
    const QFRValue x = kToastRestX + (1 - k) * QFRValue(kToastW + 10);
    const QFRValue y = QFRValue(kToastY);
    frame.line = 5;
    // Only the fill is translucent; alpha goes back to 1 before the outline, icon and texts, which
    // would fade otherwise.
    Call(self, other, f_draw_set_alpha, 0.82);
    Call(self, other, f_draw_set_colour, kToastFill);
    Call(self, other, f_draw_rectangle, x, y, x + kToastW, y + kToastH, false);
    Call(self, other, f_draw_set_alpha, 1);
    Call(self, other, f_draw_set_colour, kToastOutline);
    Call(self, other, f_draw_rectangle, x, y, x + kToastW, y + kToastH, true);
    // The award index is also the icon's frame, so awards and frames have to keep the same order.
    Call(self, other, f_draw_sprite, AssetRef(kAssetSprite, kSprAwardIcons), idx, x + 20, y + (kToastH - 3));
    frame.line = 6;
    Run(self, other, tws_Script_draw_px, x + 36, y + 5, Run(self, other, tws_Script_L, "aw_unlocked"), 1, kToastLabel);
    Run(self, other, tws_Script_draw_px, x + 36, y + 15, Member(a, v_name), 1, kToastName);
    Run(self, other, tws_Script_draw_px, x + 36, y + 27, Run(self, other, tws_Script_award_progress, idx), 1,
        kToastProgress);
    // draw_px may leave its own colour: the toast leaves the outline's.
    Call(self, other, f_draw_set_colour, kToastOutline);
    Call(self, other, f_draw_set_alpha, 1);
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_award(SCRIPT_PARAMS)
{
    BindGlobal(v_award_defs_build, tws_Script_award_defs_build);
    BindGlobal(v_award_defs, tws_Script_award_defs);
    BindGlobal(v_award_have, tws_Script_award_have);
    BindGlobal(v_award_done_count, tws_Script_award_done_count);
    BindGlobal(v_award_stages_driven, tws_Script_award_stages_driven);
    BindGlobal(v_award_progress, tws_Script_award_progress);
    BindGlobal(v_award_note_crash, tws_Script_award_note_crash);
    BindGlobal(v_award_note_speed, tws_Script_award_note_speed);
    BindGlobal(v_award_note_stage, tws_Script_award_note_stage);
    BindGlobal(v_award_note_goal, tws_Script_award_note_goal);
    BindGlobal(v_award_note_egg, tws_Script_award_note_egg);
    BindGlobal(v_award_check, tws_Script_award_check);
    BindGlobal(v_award_unlock, tws_Script_award_unlock);
    // award_unlock makes the toast through this global, not through a literal constructor as for
    // the award records, so it has to be bound before the first unlock.
    BindGlobal(v_award_toast_state, tws_Script_award_toast_state);
    BindGlobal(v_award_toast_update, tws_Script_award_toast_update);
    BindGlobal(v_award_toast_draw, tws_Script_award_toast_draw);
    return result;
}
