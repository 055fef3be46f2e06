// The rollback runtime's state and the replacement game step (rollback_runtime.h).
#include "rollback/rollback_runtime.h"

#include <cstdarg>

#include "core/console.h"
#include "core/gc_containers.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/runtime_error.h"
#include "core/timing.h"
#include "rollback/rollback_diff.h"
#include "rollback/rollback_inputs.h"
#include "rollback/rollback_managed.h"
#include "rollback/rollback_saved.h"
#include "rollback/rollback_variables.h"
#include "runner/event_state.h"
#include "runner/game_step.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "script/variable_access.h"

namespace Rollback {

MultiplayerVars multiplayerVars;
// Code run from a session call can end the game and clear this pointer, so the step functions test
// it again rather than rely on Multiplayer_Step's check.
Session* multiplayer = nullptr;
int64_t timesync_sleep_until = 0;

namespace {

constexpr int32_t kEventOther = 7;
constexpr int32_t kOtherRollbackStart = 77;
constexpr int32_t kOtherRollbackEvent = 78;

// event_param's struct is held by the global container while it is the current one.
void SetEventParam(QFObjectBase* param)
{
    // The old struct is released before the pointer is overwritten, since its address is needed to
    // take it out of the global container.
    if (event_param.Kind() == VALUE_OBJECT && event_param.pObj != nullptr) RemoveGlobalObject(event_param.pObj);
    SetUndefined(&event_param);
    // The kind becomes object even for a null param, as when reset_game_state passes nullptr,
    // which is why the release above tests the pointer as well as the kind.
    event_param.kind = VALUE_OBJECT;
    event_param.pObj = param;
    if (param != nullptr) AddGlobalObject(param);
}

void SendStartEvent(bool first_start, bool late_join)
{
    MultiplayerVars& mv = multiplayerVars;
    QFObjectBase* param = AllocateGenericObject();
    param->Add("num_players", mv.num_players, 0);
    param->Add("player_id", mv.local_player, 0);
    param->Add("first_start", first_start, 0);
    param->Add("late_join", late_join, 0);
    Multiplayer_Call_Started(param);
}

// Managed instances are read-only while the guard is up; the text says why.
struct ManagedGuard {
    explicit ManagedGuard(const char* why)
    {
        // A count rather than a flag, so guards can nest; the destructor lowers it and leaves the
        // text as it was.
        ++g_nManagedObjectGuard;
        g_managedObjectGuardError = why;
    }
    ~ManagedGuard() { --g_nManagedObjectGuard; }
};

}  // namespace

// ---------------------------------------------------------------- the step

void Multiplayer_Step(DefaultSteps& steps)
{
    MultiplayerVars& mv = multiplayerVars;
    // A leave request is carried out here, before the generators are swapped and outside every
    // session call, because the reset deletes the session.
    if (mv.leave_requested) {
        reset_game_state();
        ResetInputBuffers();
        return;
    }
    if (multiplayer == nullptr) return;
    RndState set_aside{};
    OverrideRndState(set_aside, mv.rollback_random);
    steps.Begin();
    // Runs under the simulation's generator, so a state load or replayed frame started from here
    // reads and sets that one, not the ordinary one kept in set_aside.
    multiplayer->idle();
    bool waiting = false;
    // With a wait until 5,000,000, a step at 4,990,000 runs Begin, idle and End but neither update
    // nor draw; at 5,000,000 the wait is cleared and the step runs in full.
    if (timesync_sleep_until > 0) {
        if (Timing_Time() < timesync_sleep_until) waiting = true;
        else timesync_sleep_until = 0;
    }
    if (!waiting) {
        Multiplayer_Step_Update();
        RestoreRndState(set_aside, mv.rollback_random);
        {
            // The inner scope ends the guard before End runs, where managed instances may change
            // again.
            ManagedGuard guard("Managed object can't be changed during the draw event");
            steps.Draw();
        }
        OverrideRndState(set_aside, mv.rollback_random);
    }
    steps.End();
    // Pairs with the override before Begin when waiting, otherwise with the one after Draw;
    // without it the ordinary generator would stay replaced between steps.
    RestoreRndState(set_aside, mv.rollback_random);
}

void Multiplayer_Step_Update()
{
    MultiplayerVars& mv = multiplayerVars;
    DefaultSteps& steps = GetDefaultSteps();
    steps.HandleIO();
    if (!mv.game_running) {
        ManagedGuard guard("Managed object can't be changed before the game has started");
        steps.Update();
        return;
    }
    if (!mv.start_event_sent) {
        mv.start_event_sent = true;
        SendStartEvent(true, mv.joined_late);
        // A start handler that asks for a room ends this step before players are made or input is
        // sent; with the sent flag already set, a later step goes on to create the players.
        if (New_Room != ROOM_NONE) return;
    }
    if (mv.create_players_pending) {
        mv.create_players_pending = false;
        Check_Dead_Refs();
        // A late joiner makes no players of its own, as player objects come with the state it
        // loads from another machine; the pending flag is cleared either way.
        if (!mv.joined_late) Create_Players();
    }
    if (mv.local_player != -1 && multiplayer != nullptr) {
        InputBuffer& local = PollInput();
        // When the session does not take the input, no frame runs and the counter stays put; the
        // next step polls afresh.
        if (multiplayer->add_local_input(mv.local_player, local.GetBuffer(), local.GetSize()) != kResultOk) return;
    }
    Multiplayer_Step_Advance();
}

// Runs one frame, either a new one from Multiplayer_Step_Update or one the session asks for
// through the listener, so both follow the same path.
bool Multiplayer_Step_Advance()
{
    MultiplayerVars& mv = multiplayerVars;
    if (multiplayer == nullptr) return false;
    InputBuffer& scratch = GetInputBuffer();
    int disconnect_flags = 0;
    if (multiplayer->synchronize_input(scratch.GetBuffer(), scratch.GetSize(), disconnect_flags) != kResultOk)
        return false;
    CommitInputBuffer();
    DefaultSteps& steps = GetDefaultSteps();
    steps.Update();
    // The update stage may have called should_leave_game; the frame is then left uncounted and the
    // next Multiplayer_Step resets.
    if (mv.leave_requested) return false;
    if (mv.sync_on_frame_requested) {
        dbg_csol->Output("sync_on_frame called from user, so rerun frame: %d.\n", int(current_frame));
        mv.sync_on_frame_requested = false;
        // CheckGameState refuses any load while a room change is pending, so the request is
        // dropped; the rerun frame can make it again.
        New_Room = ROOM_NONE;
        return false;
    }
    // Remembered now because the code after the counter moves still needs to know, whatever
    // CheckRoomChange does to New_Room.
    const bool room_change = New_Room != ROOM_NONE;
    if (room_change) {
        if (multiplayer->sync_on_frame(true) != kResultOk) {
            dbg_csol->Output("Failed sync_on_frame: %ld, skip changing rooms to %d and rerun the frame.\n",
                             long(current_frame), int(New_Room));
            New_Room = ROOM_NONE;
            return false;
        }
        dbg_csol->Output("Success sync_on_frame: %ld, change room to %d.\n", long(current_frame), int(New_Room));
    }
    // After frame 41 has run, the counter and the managed side both become 42 before
    // advance_frame, so a state saved from inside that call is labelled 42.
    ++current_frame;
    SetCurrentRollbackFrame(current_frame);
    SetConfirmedRollbackFrame(multiplayer->get_last_confirmed_frame());
    if (room_change) {
        if (steps.CheckRoomChange()) return false;
        Check_Dead_Refs();
        Create_Players();
        SendStartEvent(false, false);
    }
    // The session may end the game from inside (a leave event): it is gone after that.
    if (multiplayer != nullptr) multiplayer->advance_frame();
    return true;
}

bool TWSessionListener::advance_frame() { return Multiplayer_Step_Advance(); }

void reset_game_state()
{
    dbg_csol->Output("Resetting the game state\n");
    delete multiplayer;
    multiplayer = nullptr;
    // A time sync's wait left from the game that ended would hold the next game's first
    // frames until it passed.
    timesync_sleep_until = 0;
    MultiplayerVars& mv = multiplayerVars;
    mv.create_players_pending = true;
    mv.start_event_sent = false;
    mv.game_created = false;
    mv.leave_requested = false;
    mv.connected = false;
    mv.game_running = false;
    mv.joined_late = false;
    mv.num_players = 0;
    mv.player_instances.clear();
    mv.player_infos.clear();
    mv.local_player = -1;
    mv.random_seed = 0;
    mv.session_type = kNoSession;
    mv.use_player_prefs = false;
    mv.default_prefs = PlayerPref();
    mv.player_prefs.clear();
    mv.sync_on_frame_requested = false;
    current_frame = 0;
    event_id = 0;
    // Null drops the global container's hold on the last event's struct.
    SetEventParam(nullptr);
    SetStepFunction(nullptr);
    SetInRollbackMultiplayer(false);
    // Left at the last game's frame, it would pass the next game's destroyed instances
    // as confirmed and free them before a rollback could bring them back.
    SetConfirmedRollbackFrame(-1);
    // Set by the create or join; a game that never stepped has not cleared it yet.
    g_randomSeedGuard = 0;
}

void ReportAndGoOn(const std::string& text) { ErrorShowAction(text.c_str(), false, true); }

void should_leave_game()
{
    // Sets flags only: the session is not deleted here, so this can be called from code the
    // session or the update stage is running.
    multiplayerVars.leave_requested = true;
    multiplayerVars.game_running = false;
}

// ---------------------------------------------------------------- random numbers

void OverrideRndState(RndState& set_aside, RndState& rollback)
{
    // The current state must be read out before it is replaced, or the ordinary sequence would be
    // lost.
    GetRndState(set_aside);
    SetRndState(rollback);
    g_randomSeedGuard = 1;
}

void RestoreRndState(RndState& set_aside, RndState& rollback)
{
    g_randomSeedGuard = 0;
    // Stores how far the simulation's generator has moved; without this, every step would draw the
    // same numbers again. The arguments keep the order used in OverrideRndState, though here
    // rollback is written and set_aside is read.
    GetRndState(rollback);
    SetRndState(set_aside);
}

// ---------------------------------------------------------------- events

void StartManagedInstances()
{
    if (Run_Room == nullptr) return;
    for (CInstance* i = Run_Room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext)
        if (IsManagedInstance(i)) i->i_imageindex = 0.0f;
}

void Multiplayer_Call_Event(unsigned long long id, QFObjectBase* param)
{
    // Both event globals are set before Perform_Event_All, since handlers run inside that call.
    event_id = int64_t(id);
    SetEventParam(param);
    Perform_Event_All(kEventOther, kOtherRollbackEvent);
}

void Multiplayer_Call_Started(QFObjectBase* param)
{
    event_id = 0;
    SetEventParam(param);
    Perform_Event_All(kEventOther, kOtherRollbackStart);
}

QFObjectBase* AllocateGenericObject()
{
    RValue made;
    made.pObj = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    made.flags = 0;
    made.kind = VALUE_OBJECT;
    JS_GenericObjectConstructor(made, nullptr, nullptr, 0, nullptr);
    // Nothing here registers the struct with the global container; that happens when SetEventParam
    // receives it.
    return made.pObj;
}

// The statistics the session cannot know: what the last save held.
void Multiplayer_UpdateStats()
{
    if (multiplayer == nullptr) return;
    // The figure includes the four-byte instance count, so a save with no managed instances
    // reports 4 bytes and 0 instances.
    multiplayer->stats().instance_bytes = int(last_state_instance_bytes);
    multiplayer->stats().instance_count = last_state_instance_count;
}

void show_message_in_runner(const char*, ...) {}

void report_status(const char*) {}

}  // namespace Rollback
