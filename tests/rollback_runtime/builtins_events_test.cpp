// The rollback built-ins as scripts call them (creating games of each kind, the
// before-creation rules, input and info reads, leaving), the read-only variables, and
// the session events as scripts receive them (other event 78 and its parameters).
#include <gtest/gtest.h>

#include <cstring>

#include "builtins/maths.h"
#include "rollback/rollback_runtime.h"
#include "runner/game_step.h"
#include "core/timing.h"
#include "draw/sprite.h"
#include "script/variable_builtin.h"
#include "script_game.h"

using namespace game;

namespace {

// Adds two ways in for the tests: Variable reads a built-in variable by name, and Raised calls a
// built-in as a script on the controller would. Raised gives an empty string when the call
// reported nothing, so the tests compare with "" to say that a call was accepted.
class RollbackBuiltins : public ScriptGame {
protected:
    ErrorCapture errors;

    static QFRValue Variable(const char* name)
    {
        // Registers the variables on first use. A lookup below zero means the name is not known
        // yet, and the check keeps a second read in the same process from registering them again.
        if (Variable_BuiltIn_Find("rollback_game_running") < 0) Rollback::InitMultiplayerVariables();
        QFRValue v;
        SetUndefined(&v);
        EXPECT_TRUE(Variable_GetBuiltIn_Direct(nullptr, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &v)) << name;
        return v;
    }
    // Runs the built-in from the controller; the message of the error it raised (without
    // the heading that names the event), if any, and in printed what it wrote.
    std::string Raised(const char* name, const std::vector<QFRValue>& args, std::string* printed = nullptr)
    {
        // Takes the output in its destructor, so the text reaches the caller even when the
        // built-in leaves the lambda by an exception. A null target means the caller did not ask
        // for the text.
        struct Grab {
            std::string* to;
            ~Grab()
            {
                if (to != nullptr) *to = OutputCapture::Text();
            }
        };
        const std::string report = errors.During([&] {
            Grab grab{printed};
            CallOn(controller, name, args);
        });
        // Keeps what follows the last line break, or the whole report when there is none:
        // "heading\nmessage" has its break at 7, so the text from 8 on, "message", is returned. A
        // report ending in a line break would give an empty string.
        return report.substr(report.find_last_of('\n') == std::string::npos ? 0 : report.find_last_of('\n') + 1);
    }
};

TEST_F(RollbackBuiltins, CreateGameStartsTheKindOfSessionItsArgumentsAsk)
{
    struct Case {
        std::vector<QFRValue> args;
        int session_type;
        bool in_rollback, session;
        const char* error;                        // raised, or printed on the console
    };
    // With one argument the game is a sync test. A second argument of false asks for a real game,
    // which is single player for one player and networked for two. The networked case is refused
    // with a message yet still records its session type and counts as created, with no session
    // behind it.
    const Case cases[] = {
        {{R(2)}, Rollback::kSyncTest, true, true, ""},
        {{R(2), QFRValue(true)}, Rollback::kSyncTest, true, true, ""},
        {{R(1), QFRValue(false)}, Rollback::kSinglePlayer, false, true, ""},
        {{R(2), QFRValue(false)}, Rollback::kNetworked, false, false, "Multiplayer rollback is only supported in the brevlox target."},
        {{R(5)}, Rollback::kSyncTest, true, true, "rollback_create_game, number of players set to 5 but must be in the range 1 to 4."},
    };
    for (const Case& c : cases) {
        // The size is tested first because the one-argument cases have no args[1] to read.
        SCOPED_TRACE(c.args.size() == 1 ? "one argument" : c.args[1].asBool() ? "sync test" : "not a sync test");
        // Starts every case from a fresh game, since a create call is refused while a session from
        // the case before is running.
        TearDown();
        SetUp();
        // Adds the controller by hand in place of Start(), so the create call made below is the
        // one that sets up the game.
        controller = Run_Room->AddInstance(0.0f, 0.0f, CLayerManager::GetLayerFromName(Run_Room, "Instances"), Controller);
        std::string printed;
        const std::string raised = Raised("rollback_create_game", c.args, &printed);
        // The message may come as a raised error or as console text, so either place will do.
        // Without an expected message only the raised text must be empty; the console still holds
        // the warning checked below.
        if (c.error[0] != '\0') EXPECT_TRUE(raised.find(c.error) != std::string::npos || printed.find(c.error) != std::string::npos) << raised << printed;
        else EXPECT_EQ(raised, "");
        EXPECT_EQ(Rollback::multiplayerVars.session_type, c.session_type);
        EXPECT_EQ(GetInRollbackMultiplayer(), c.in_rollback);
        EXPECT_EQ(Rollback::multiplayer != nullptr, c.session);
        // Holds for the networked case too, where multiplayer is null: game_created tells that a
        // game was asked for, not that a session exists.
        EXPECT_TRUE(Rollback::multiplayerVars.game_created);
        EXPECT_EQ(g_randomSeedGuard, 1);
        // Called from an instance that is not managed.
        EXPECT_NE(printed.find("Warning: Function rollback_create_game is called from an unmanaged instance."), std::string::npos);
    }
    // Five players: a sync test of five all the same.
    Steps(3);
    EXPECT_EQ(Of(PlayerObject).size(), 0u);       // no player object was defined
    // The entries come from the last case, whose fixture is still up. They exist without any
    // player object, so the size of this table says nothing about instances in the room.
    EXPECT_EQ(Rollback::multiplayerVars.player_instances.size(), 5u);
}

TEST_F(RollbackBuiltins, SetUpCallsAreRefusedOnceTheGameExists)
{
    Start();
    const char* names[] = {"rollback_use_manual_start", "rollback_use_late_join", "rollback_use_player_prefs",
                           "rollback_define_input", "rollback_define_mock_input"};
    // The arguments are fillers. The refusal depends on the game having been created, and its text
    // differs between these built-ins by the name in front alone.
    for (const char* name : names)
        EXPECT_EQ(Raised(name, {R(1), R(1)}), std::string(name) + " must be called before rollback_create_game and rollback_join_game.");
    // The same player object again is accepted; another is not.
    EXPECT_EQ(Raised("rollback_define_player", {R(PlayerObject)}), "");
    EXPECT_EQ(Raised("rollback_define_player", {R(Shot)}),
              "rollback_define_player must be called before rollback_create_game and rollback_join_game.");
    // A second game would take the running session's place; it is refused and the first runs on.
    const auto* first = Rollback::multiplayer;
    EXPECT_EQ(Raised("rollback_create_game", {R(2)}),
              "rollback_create_game: a rollback game is running already; leave it first.");
    // Compares the pointer itself: a refusal that came after the old session had been replaced
    // would show here although the message was right.
    EXPECT_EQ(Rollback::multiplayer, first);
    // Settings that may change at any time reach the session.
    EXPECT_EQ(Raised("rollback_define_input_frame_delay", {R(3)}), "");
    EXPECT_EQ(Rollback::multiplayerVars.input_frame_delay, 3);
    EXPECT_EQ(Raised("rollback_display_events", {}), "");
    EXPECT_TRUE(Rollback::multiplayerVars.display_events);
}

TEST_F(RollbackBuiltins, InputAndInfoAreReadOnlyOnceTheGameRuns)
{
    // Start() creates the game but runs no step, which is the gap this test needs: the game
    // exists, yet player input and info cannot be read until the first step sets
    // rollback_game_running.
    Start();
    EXPECT_EQ(Raised("rollback_get_input", {R(0)}),
              "Do not read player input before the game has started. Call to rollback_get_input().");
    EXPECT_EQ(Raised("rollback_get_info", {R(0)}),
              "Do not read player info before the game has started. Call to rollback_get_info().");
    EXPECT_FALSE(Variable("rollback_game_running").asBool());
    Steps(1);
    EXPECT_TRUE(Variable("rollback_game_running").asBool());
    // The controller has no "player_id": player 0's input, with a report that the call
    // goes on after (shown through the error action, not raised).
    QFRValue input;
    // Uses During directly because Raised would drop both the value returned and the earlier lines
    // of the report. The value is needed to show that the call carried on with player 0.
    const std::string report = errors.During([&] { input = CallOn(controller, "rollback_get_input", {}); });
    EXPECT_NE(report.find("Could not find player_id on this instance, you need to pass it in to rollback_get_input()."),
              std::string::npos) << report;
    EXPECT_EQ(report.find("ERROR: Could not"), std::string::npos) << report;
    ASSERT_EQ(input.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(Describe(input.pObj, {"left", "right", "fire", "fire_pressed"}), "left=0 right=0 fire=0 fire_pressed=0");
    QFRValue info = CallOn(controller, "rollback_get_info", {R(1)});
    EXPECT_EQ(Describe(info.pObj, {"player_name", "player_type", "player_user_id"}),
              "player_name=player 1 player_type=Guest player_user_id=");
    // The game has two players, so valid ids are 0 and 1, and 2 is the first one past the end.
    EXPECT_NE(errors.During([&] { CallOn(controller, "rollback_get_info", {R(2)}); }).find("Info player_id 2 is out of range."),
              std::string::npos);
}

TEST_F(RollbackBuiltins, VariablesReadTheGameState)
{
    QFRValue param = Variable("rollback_event_param");
    // With no event yet the variable already has the object kind but a null pointer, so code that
    // reads it has to check the pointer and not just the kind.
    EXPECT_EQ(param.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(param.pObj, nullptr);
    EXPECT_EQ(Variable("rollback_confirmed_frame").asInt64(), -1);
    EXPECT_EQ(RValueText(Variable("rollback_api_server")), "https://" + Rollback::api_env);
    Start();
    Steps(5);
    // The count starts at 0 and goes up by one for a step, so five steps give 5. The kind is
    // checked as well, since a real number of the same value would pass the first comparison.
    EXPECT_EQ(Variable("rollback_current_frame").asInt64(), 5);
    EXPECT_EQ(Variable("rollback_current_frame").Kind(), uint32_t(VALUE_INT64));
    EXPECT_GE(Variable("rollback_confirmed_frame").asInt64(), 0);
    // The session's own answer, not the copy the runner took at the last advance.
    ASSERT_NE(Rollback::multiplayer, nullptr);
    // Plants a value the session cannot give, so the next check fails if the variable is read from
    // the runner's copy. The copy is put right again afterwards, before anything else uses it.
    SetConfirmedRollbackFrame(-5);
    EXPECT_EQ(Variable("rollback_confirmed_frame").asInt64(), Rollback::multiplayer->get_last_confirmed_frame());
    SetConfirmedRollbackFrame(Rollback::multiplayer->get_last_confirmed_frame());
    EXPECT_EQ(Variable("rollback_event_id").asInt64(), 0);   // the start event
    EXPECT_NE(Variable("rollback_event_param").pObj, nullptr);
}

TEST_F(RollbackBuiltins, LeavingResetsOnTheNextStepAndTheRunnerStepIsBackAfterIt)
{
    Start();
    Steps(3);
    ASSERT_EQ(Of(PlayerObject).size(), 2u);
    EXPECT_EQ(Raised("rollback_leave_game", {}), "");
    // Leaving takes effect in two parts: the running flag falls at once, while the session stays
    // until the next step. Code that runs between the two must not take a non-null session to mean
    // a running game.
    EXPECT_FALSE(Rollback::multiplayerVars.game_running);
    EXPECT_NE(Rollback::multiplayer, nullptr);
    const int64_t frame = Rollback::current_frame;
    // Makes sure a frame was confirmed before the reset, so the -1 expected after it is a real
    // change. The saved frame number serves the same end for current_frame.
    ASSERT_GE(GetConfirmedRollbackFrame(), 0);
    Steps(1);                                     // the reset, and nothing else
    EXPECT_EQ(Rollback::current_frame, 0);
    EXPECT_GT(frame, 0);
    EXPECT_EQ(GetConfirmedRollbackFrame(), -1) << "no frame of the next game is confirmed yet";
    EXPECT_EQ(Rollback::multiplayer, nullptr);
    EXPECT_EQ(Rollback::multiplayerVars.session_type, Rollback::kNoSession);
    EXPECT_FALSE(GetInRollbackMultiplayer());
    EXPECT_FALSE(g_enableManagedObjects);
    // Kept over the reset: the player object; a new game can be made.
    EXPECT_EQ(Rollback::multiplayerVars.player_object, int(PlayerObject));
    EXPECT_EQ(Raised("rollback_create_game", {R(2)}), "");
    Steps(2);
    // Two objects from the first game and two made for the second. The reset forgets the first
    // pair without destroying them.
    EXPECT_EQ(Of(PlayerObject).size(), 4u);       // the first game's objects stay in the room
}

TEST_F(RollbackBuiltins, LeavingAGameWithoutASessionResetsItAndANewGameCanBeSetUp)
{
    int id = -1;
    // Adds the function when the script table lacks it, as the seed checks below call it by name.
    // The lookup first avoids a second entry.
    if (!Code_Function_Find("random_set_seed", &id)) Function_Add("random_set_seed", F_RandomSetSeed, 1, false);
    // A join and a networked create make no session and install no step.
    const std::pair<const char*, std::vector<QFRValue>> starts[] = {
        {"rollback_join_game", {}},
        {"rollback_create_game", {R(2), QFRValue(false)}},
    };
    // Both ways of starting leave game_created set and multiplayer null. A reset that hung on a
    // session or its step would miss them, and the set-up calls and the random seed would stay
    // locked.
    for (const auto& [name, args] : starts) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        controller = Run_Room->AddInstance(0.0f, 0.0f, CLayerManager::GetLayerFromName(Run_Room, "Instances"), Controller);
        // The result is dropped on purpose: the networked create reports that it is not supported
        // here. What matters is the state it leaves, which the two assertions below pin down.
        Raised(name, args);
        ASSERT_TRUE(Rollback::multiplayerVars.game_created);
        ASSERT_EQ(Rollback::multiplayer, nullptr);
        // The seed is locked as soon as a game is created, even with no session. The same call
        // after the reset must succeed, which shows that the guard went back to 0 in effect as
        // well as in value.
        EXPECT_EQ(Raised("random_set_seed", {R(3)}), "The random number seed is set to be read-only");
        EXPECT_EQ(Raised("rollback_leave_game", {}), "");
        Steps(1);
        EXPECT_FALSE(Rollback::multiplayerVars.game_created);
        EXPECT_FALSE(Rollback::multiplayerVars.leave_requested);
        EXPECT_EQ(Rollback::multiplayerVars.session_type, Rollback::kNoSession);
        EXPECT_EQ(g_randomSeedGuard, 0);
        EXPECT_EQ(Raised("random_set_seed", {R(3)}), "");
        // This call is refused while a game is created, so an empty result shows that set-up is
        // open again.
        EXPECT_EQ(Raised("rollback_use_manual_start", {}), "");
        QFRValue keys;
        SetUndefined(&keys);
        SetObjectResult(keys, Rollback::AllocateGenericObject());
        keys.pObj->Add("fire", 32.0, 0);
        EXPECT_EQ(Raised("rollback_define_input", {keys}), "");
        // A game of its own can follow.
        EXPECT_EQ(Raised("rollback_create_game", {R(2)}), "");
        EXPECT_NE(Rollback::multiplayer, nullptr);
    }
    // A leave with no game at all leaves no request behind for the next game's first step.
    TearDown();
    SetUp();
    controller = Run_Room->AddInstance(0.0f, 0.0f, CLayerManager::GetLayerFromName(Run_Room, "Instances"), Controller);
    Raised("rollback_leave_game", {});
    // A request left standing here would be carried out by the next game's first step and end that
    // game, which the two steps below would reveal.
    EXPECT_FALSE(Rollback::multiplayerVars.leave_requested);
    EXPECT_EQ(Raised("rollback_create_game", {R(2)}), "");
    Steps(2);
    EXPECT_NE(Rollback::multiplayer, nullptr);
    EXPECT_TRUE(Rollback::multiplayerVars.game_running);
}

// ---------------------------------------------------------------- session events

Rollback::Event Ev(int32_t code)
{
    // Clears the whole event before the code is set, so the payload fields a test does not fill
    // read as zero and its text fields as empty strings.
    Rollback::Event e;
    std::memset(&e, 0, sizeof e);
    e.code = code;
    return e;
}

TEST_F(RollbackBuiltins, SessionEventsReachScriptsAsOtherEvent78)
{
    Start();
    Steps(2);
    g_record.events.clear();
    // The param column tells three outcomes apart: null means no script event at all, "" means an
    // event whose parameter struct is empty, and other text lists the members the script must see.
    struct Case {
        Rollback::Event event;
        const char* printed;                      // "" when nothing
        const char* param;                        // null: no script event
    };
    Rollback::Event sync1 = Ev(1001), sync2 = Ev(1001), chatAll = Ev(1013), chatOne = Ev(1013), gone = Ev(1004),
                    interrupted = Ev(1006), time = Ev(1005), running = Ev(1003);
    // Player 1 at step 1 of 5, hence the 20% in the expected text. The second event, at 2 of 5,
    // prints nothing but still reaches the script.
    sync1.u.synchronizing = {1, 1, 5};
    sync2.u.synchronizing = {1, 2, 5};
    chatAll.u.chat.sender = 1;
    chatAll.u.chat.to = -1;
    std::strcpy(chatAll.u.chat.text, "hello");
    chatOne.u.chat.sender = 0;
    chatOne.u.chat.to = 1;
    std::strcpy(chatOne.u.chat.text, "psst");
    gone.u.player.player = 1;
    interrupted.u.interrupted = {1, 900};
    // Zero frames ask for no wait, so the event can be checked for staying away from scripts
    // without holding up play.
    time.u.timesync.frames = 0;
    // The order matters at the end: the disconnect comes before the running event, and the count
    // of player objects after the loop depends on both. Code 1999 shows that an event the listener
    // has no text for is still passed on, with an empty struct.
    const Case cases[] = {
        {sync1, "Synchronizing with player 1, progress: 20%", "player_id=1"},
        {sync2, "", "player_id=1"},
        {chatAll, "Received chat message from player 1 to everyone: \"hello\".", "message=hello from=1 to=-1"},
        {chatOne, "Received chat message from player 0 to 1: \"psst\".", "message=psst from=0 to=1"},
        {interrupted, "Connection to player 1 interrupted, timeout: 900", "player_id=1"},
        {Ev(1008), "Game is full!", ""},
        {Ev(1015), "Latency too high, not allowed to join game.", ""},
        {Ev(1999), "", ""},
        {time, "", nullptr},
        {gone, "Disconnected from player 1.", "player_id=1"},
        {running, "Game is running! You are player 0.", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.code);
        g_record.events.clear();
        OutputCapture::Clear();
        EXPECT_TRUE(Rollback::twSessionListener.on_event(c.event));
        if (c.printed[0] != '\0') {
            EXPECT_NE(OutputCapture::Text().find(c.printed), std::string::npos) << OutputCapture::Text();
        }
        // Silence is checked for the synchronizing event alone. For the other cases an empty
        // printed column means that the output is not looked at.
        if (c.event.code == 1001 && c.printed[0] == '\0') {
            EXPECT_EQ(OutputCapture::Text().find("Synchronizing"), std::string::npos);
        }
        if (c.param == nullptr) {
            EXPECT_TRUE(g_record.events.empty());
            continue;
        }
        // Stops the test when the count is wrong, because the lines below index the first event.
        ASSERT_EQ(g_record.events.size(), 1u);
        EXPECT_EQ(g_record.events[0].id, c.event.code);
        EXPECT_EQ(g_record.events[0].param, c.param);
    }
    // The disconnected player's object went with its entry (the running event that
    // followed gave every sync-test player an entry again).
    EXPECT_EQ(Of(PlayerObject).size(), 1u);
}

TEST_F(RollbackBuiltins, GameEndedAndVersionEventsLeaveTheGame)
{
    for (int32_t code : {1011, 1012}) {
        TearDown();
        SetUp();
        Start();
        Steps(2);
        Rollback::Event e = Ev(code);
        // The two texts are members of one union, so the message has to be written through the
        // member that belongs to the code being sent.
        std::strcpy(code == 1011 ? e.u.unsupported_version.text : e.u.game_ended.text, "bye");
        OutputCapture::Clear();
        Rollback::twSessionListener.on_event(e);
        EXPECT_NE(OutputCapture::Text().find(code == 1011 ? "Unsupported protocol version. Error: bye"
                                                          : "The game has ended. Error: bye"),
                  std::string::npos);
        EXPECT_TRUE(Rollback::multiplayerVars.leave_requested);
        EXPECT_FALSE(Rollback::multiplayerVars.game_running);
        // The two events differ here: after 1011 managed objects are still on, after 1012 they are
        // off at once. Both leave the session in place for the next step to remove.
        EXPECT_EQ(g_enableManagedObjects, code == 1011);
        Steps(1);
        EXPECT_EQ(Rollback::multiplayer, nullptr);
    }
}

TEST_F(RollbackBuiltins, PreferencesTravelAsEventsAndReachThePlayerObjects)
{
    controller = Run_Room->AddInstance(0.0f, 0.0f, CLayerManager::GetLayerFromName(Run_Room, "Instances"), Controller);
    QFRValue prefs;
    SetUndefined(&prefs);
    SetObjectResult(prefs, Rollback::AllocateGenericObject());
    prefs.pObj->Add("colour", 3.0, 0);
    EXPECT_EQ(Raised("rollback_use_player_prefs", {prefs}), "");
    // The create event is run by hand, after the preferences are set, because that event creates
    // the game and rollback_use_player_prefs is refused from then on.
    Perform_Event(controller, controller, EVENT_CREATE, 0);
    // Each player's preferences arrive as event 1014; the game waits for a start.
    ASSERT_EQ(g_record.events.size(), 2u);
    EXPECT_EQ(g_record.events[0].id, 1014);
    EXPECT_EQ(g_record.events[0].param, "player_id=0 preferences={3}");
    EXPECT_EQ(g_record.events[1].param, "player_id=1 preferences={3}");
    // Steps alone do not start this game. It stays not running until rollback_start_game is
    // called, which gives scripts time to set preferences.
    Steps(2);
    EXPECT_FALSE(Rollback::multiplayerVars.game_running);
    EXPECT_EQ(Raised("rollback_start_game", {}), "");
    Steps(2);
    EXPECT_TRUE(Rollback::multiplayerVars.game_running);
    QFRValue got = CallOn(controller, "rollback_get_player_prefs", {R(1)});
    ASSERT_EQ(got.Kind(), uint32_t(VALUE_OBJECT));
    EXPECT_EQ(Member(got.pObj, "colour"), 3.0);
    for (CInstance* p : Of(PlayerObject)) {
        // The preferences also reach the player objects as a member of their own, so a script can
        // read them there without calling rollback_get_player_prefs.
        RValue* own = p->FindValue("player_prefs");
        ASSERT_NE(own, nullptr);
        ASSERT_EQ(own->Kind(), uint32_t(VALUE_OBJECT));
        EXPECT_EQ(Member(own->pObj, "colour"), 3.0);
    }
    EXPECT_EQ(Raised("rollback_set_player_prefs", {prefs}), "rollback_set_player_prefs has to be called before rollback_start_game.");
}

// The session carries at most 800 bytes of a player's preferences: a longer value is
// refused whole, with a report from rollback_set_player_prefs, silently as a default.
TEST_F(RollbackBuiltins, PreferencesLongerThanTheSessionCarriesAreRefused)
{
    controller = Run_Room->AddInstance(0.0f, 0.0f, CLayerManager::GetLayerFromName(Run_Room, "Instances"), Controller);
    Rollback::MultiplayerVars& mv = Rollback::multiplayerVars;
    QFRValue small, big;
    QFSetString(&small, "blue");
    // 900 characters are past the limit of 800 whatever else is stored with the text.
    QFSetString(&big, std::string(900, 'x').c_str());
    EXPECT_EQ(Raised("rollback_use_player_prefs", {big}), "");
    EXPECT_FALSE(mv.default_prefs.set);
    EXPECT_EQ(Raised("rollback_use_player_prefs", {small}), "");
    ASSERT_TRUE(mv.default_prefs.set);
    // Remembers the size of the accepted value, so the last check can tell a refusal that left it
    // alone from one that cleared or cut it.
    const uint32_t size = mv.default_prefs.size;
    EXPECT_EQ(Raised("rollback_set_player_prefs", {big}), "rollback_set_player_prefs: the preferences take more than 800 bytes.");
    EXPECT_TRUE(mv.default_prefs.set);
    EXPECT_EQ(mv.default_prefs.size, size) << "the earlier preferences stay";
}

TEST_F(RollbackBuiltins, ReadinessWaitsForEveryPlayersAvatar)
{
    Rollback::MultiplayerVars& mv = Rollback::multiplayerVars;
    EXPECT_TRUE(Rollback::twSessionListener.is_ready_to_start());      // no players yet
    // Fills the table by hand, without a session: two players known, and -1 for the object neither
    // has yet. Readiness then turns on the info records alone.
    mv.player_instances = {{0, -1}, {1, -1}};
    EXPECT_FALSE(Rollback::twSessionListener.is_ready_to_start());     // no records
    mv.num_players = 2;
    Rollback::set_player_info(0, false);
    EXPECT_FALSE(Rollback::twSessionListener.is_ready_to_start());     // player 1 has none
    Rollback::set_player_info(1, true);
    const CSprite* avatar = Sprite_Data(mv.player_infos[1].avatar_sprite);
    ASSERT_NE(avatar, nullptr);
    // A placeholder could be drawn only with a GL device: without one the avatar is 1 x 1.
    const bool drawn = !(avatar->i_width == 1 && avatar->i_height == 1);
    // Both records exist now, so the answer rests on the avatar size: a 1 x 1 sprite counts as not
    // loaded yet. The test follows whichever case this machine gives.
    EXPECT_EQ(Rollback::twSessionListener.is_ready_to_start(), drawn);
    mv.game_running = true;
    // Once the game runs the listener answers yes without waiting for avatars, which shows where
    // the 1 x 1 avatar made it answer no just before.
    EXPECT_TRUE(Rollback::twSessionListener.is_ready_to_start());
}

// A script may hold a record's "player_avatar_sprite" past the record: a refreshed
// record makes a new sprite and a reset game forgets its records, and neither deletes
// a sprite that was handed out.
TEST_F(RollbackBuiltins, AvatarSpritesOutliveTheirRecords)
{
    Rollback::MultiplayerVars& mv = Rollback::multiplayerVars;
    Rollback::set_player_info(0, false);
    const int first = mv.player_infos[0].avatar_sprite;
    ASSERT_TRUE(Sprite_Exists(first));
    Rollback::set_player_info(0, true);
    const int second = mv.player_infos[0].avatar_sprite;
    EXPECT_NE(second, first);
    EXPECT_TRUE(Sprite_Exists(first));
    EXPECT_TRUE(Sprite_Exists(second));
    // An hour ahead in microseconds, far enough that the wait cannot run out by itself and be
    // taken for the reset's work.
    Rollback::timesync_sleep_until = Timing_Time() + 3600 * int64_t(1000000);
    Rollback::reset_game_state();
    EXPECT_EQ(Rollback::timesync_sleep_until, 0) << "the ended game's wait is not the next one's";
    EXPECT_TRUE(mv.player_infos.empty());
    EXPECT_TRUE(Sprite_Exists(first));
    EXPECT_TRUE(Sprite_Exists(second));
}

}  // namespace

namespace {

TEST_F(RollbackBuiltins, WhileTimeSyncWaitsNoFrameIsRunOrDrawn)
{
    Start();
    Steps(3);
    const int reads = g_record.inputs_read, draws = g_record.draws;
    const int64_t frame = Rollback::current_frame;
    // Set an hour ahead, so the three steps below surely fall inside the wait. Inputs, draws and
    // the frame number must all stand still.
    Rollback::timesync_sleep_until = Timing_Time() + 3600 * int64_t(1000000);
    Steps(3);
    EXPECT_EQ(g_record.inputs_read, reads);
    EXPECT_EQ(g_record.draws, draws);
    EXPECT_EQ(Rollback::current_frame, frame);
    Rollback::timesync_sleep_until = Timing_Time() - 1;    // reached: play goes on
    Steps(1);
    // The step that finds the time reached clears it to 0 and runs its frame in the same call, so
    // the frame number is exactly one higher.
    EXPECT_EQ(Rollback::timesync_sleep_until, 0);
    EXPECT_EQ(Rollback::current_frame, frame + 1);
    EXPECT_GT(g_record.draws, draws);
}

TEST_F(RollbackBuiltins, TimeSyncWaitsTheFramesAtTheGameTimersRate)
{
    Start();
    // Reads the timer's settings when it is made, so it has to stand before the first SetFixed.
    // Its destructor puts them back on any way out of the test, as the timer is shared with other
    // tests.
    struct Restore {
        double rate = g_GameTimer.GetFrameRate();
        bool fixed = g_GameTimer.IsFixed();
        ~Restore()
        {
            g_GameTimer.SetFixed(fixed);
            g_GameTimer.SetFrameRate(rate);
        }
    } restore;
    // The wait is frames / rate in microseconds: 3 frames at 60 a second are 50000, and 4 at 0.5
    // are 8 seconds. At 1e-14, 3 frames would be 3e20, more than 64 bits hold, so the wait stops
    // at 2 to the power 62, which leaves room to add the current time without overflow.
    const struct {
        double rate;                              // fixed-step frames per second
        int frames;
        int64_t wait;                             // microseconds
    } cases[] = {
        {60, 3, 50000},
        {30, 9, 300000},
        {0.5, 4, 8000000},
        {1e-14, 3, int64_t(1) << 62},             // beyond the clock's range: held
        {1e-300, 9, int64_t(1) << 62},
    };
    g_GameTimer.SetFixed(true);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " fps, " << c.frames << " frames");
        g_GameTimer.SetFrameRate(c.rate);
        Rollback::Event time = Ev(1005);
        time.u.timesync.frames = c.frames;
        Rollback::timesync_sleep_until = 0;
        // The listener reads the clock somewhere between these two readings, so the result must
        // lie between before + wait and after + wait. This keeps the check exact without a guessed
        // tolerance.
        const int64_t before = Timing_Time();
        EXPECT_TRUE(Rollback::twSessionListener.on_event(time));
        const int64_t after = Timing_Time();
        EXPECT_GE(Rollback::timesync_sleep_until, before + c.wait);
        EXPECT_LE(Rollback::timesync_sleep_until, after + c.wait);
    }
}

TEST_F(RollbackBuiltins, SinglePlayerGamesRunTheLocalPlayerAlone)
{
    // Both settings must be in place before Start(), which creates the game from them.
    g_record.players = 1;
    g_record.sync_test = false;
    Start();
    Steps(10);
    EXPECT_EQ(Rollback::multiplayerVars.session_type, Rollback::kSinglePlayer);
    EXPECT_FALSE(GetInRollbackMultiplayer());
    const std::vector<CInstance*> players = Of(PlayerObject);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(Describe(players[0], {"player_name", "player_id", "player_local", "player_type"}),
              "player_name=player 0 player_id=0 player_local=1 player_type=User");
    EXPECT_EQ(g_record.inputs_read, 10);          // one read a frame: single player re-runs nothing
    EXPECT_EQ(Rollback::current_frame, 10);
}

TEST_F(RollbackBuiltins, JoinAndConnectEventsKeepThePlayerTables)
{
    Start();
    Steps(2);
    Rollback::Event connected = Ev(1000), joined = Ev(1016);
    // Ids 0 and 1 belong to the running game, so 3 is a player without an entry. The connect event
    // adds the entry with -1 for no object, and the join event later makes the object.
    connected.u.player.player = 3;
    Rollback::twSessionListener.on_event(connected);
    EXPECT_EQ(Rollback::multiplayerVars.player_instances.at(3), -1);
    joined.u.joined = {3, 40};
    g_record.events.clear();
    // Raised by hand so that id 3 lies below the player count when the join is handled.
    Rollback::multiplayerVars.num_players = 4;
    Rollback::twSessionListener.on_event(joined);
    ASSERT_EQ(g_record.events.size(), 1u);
    EXPECT_EQ(g_record.events[0].id, 1016);
    EXPECT_EQ(g_record.events[0].param, "");      // an empty parameter struct
    const int id = Rollback::multiplayerVars.player_instances.at(3);
    // Stops here if the join left the entry at -1, since the lines below look the instance up by
    // this id and read its members.
    ASSERT_NE(id, -1);
    CInstance* made = CInstance::Find(id);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->i_objectindex, int(PlayerObject));
    EXPECT_EQ(made->i_x, 0.0f);
    EXPECT_EQ(made->i_y, 0.0f);
    // No record for player 3 in a sync test: a local player's name.
    EXPECT_EQ(Describe(made, {"player_name"}), "player_name=local player 3");
}

}  // namespace
