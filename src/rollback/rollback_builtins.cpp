// The scripts' rollback built-ins: setting a game up, creating it, reading inputs and
// player info, and leaving (rollback_runtime.h). Only single-player and local sync-test
// games run here; a networked game is refused with a message.
#include <string>

#include "builtins/files.h"
#include "core/console.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/random.h"
#include "core/rvalue_convert.h"
#include "rollback/rollback_inputs.h"
#include "rollback/rollback_runtime.h"
#include "rollback/rollback_saved.h"
#include "rollback/rollback_variables.h"
#include "runner/collision_tree.h"
#include "runner/game_step.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/variable_access.h"

namespace Rollback {

// Deployment configuration of the rollback service.
const char* const prod_api_env = "api.rollback.tarnwick.example";
const char* const stage_api_env = "api.stage.rollback.tarnwick.example";
const char* const test_api_env = "api.test.rollback.tarnwick.example";
const char* const prod_frontend_env = "rollback.tarnwick.example";
const char* const stage_frontend_env = "stage.rollback.tarnwick.example";
const char* const test_frontend_env = "test.rollback.tarnwick.example";
// Both hosts start on the production names and stay changeable: F_RollbackCreateGame replaces
// either one when the program was started with a matching "api_env" or "frontend_env" parameter,
// and no built-in here sets them back.
std::string api_env = prod_api_env;
std::string frontend_env = prod_frontend_env;

namespace {

constexpr const char* kBeforeCreation = " must be called before rollback_create_game and rollback_join_game.";

// An argument passed as undefined counts as left out, so rollback_get_input(undefined) takes the
// same default as rollback_get_input(). The count is tested first because args[i] may be read only
// when argc exceeds i.
bool Has(int argc, RValue* args, int i) { return argc > i && args[i].Kind() != VALUE_UNDEFINED; }

// Reports (ending the call) when the game exists already; false then.
bool BeforeCreation(const char* name)
{
    // The test is on game_created and not on a session: StartCommon sets the flag for a join and
    // for a networked create too, which have no session, so the setup calls are refused after
    // those as well.
    if (!multiplayerVars.game_created) return true;
    QFError("%s%s", name, kBeforeCreation);
    return false;
}

void SetBoolResult(RValue& result, bool value)
{
    // Whatever the result held is released before its fields are overwritten; a string or array in
    // it would otherwise lose its reference without being freed.
    FREE_RValue(&result);
    // A boolean travels as 1.0 or 0.0 in val, and only the kind tells it apart from a real. The
    // state diff reads booleans from val for the same reason.
    result.val = value ? 1.0 : 0.0;
    result.kind = VALUE_BOOL;
}

// A definition argument: a struct as it is, or the instance a number or reference names.
QFObjectBase* DefinitionObject(const RValue& value)
{
    // The numeric kinds share one conversion, so 100003 finds the same instance whether it comes
    // as a real or as an integer. Callers take a null answer as "no definition" and keep the one
    // they have.
    switch (value.Kind()) {
    case VALUE_OBJECT: return value.pObj;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL: return QFTWS_FindInstance(INT32_RValue(&value));
    case VALUE_REF:
        if (RefType(value) == REF_INSTANCE || RefType(value) == REF_OBJECT) return QFTWS_FindInstance(RefIndex(value));
        return nullptr;
    default: return nullptr;
    }
}

// The player a reader names: the argument, else the caller's "player_id".
int PlayerArgument(CInstance* self, int argc, RValue* args, const char* function)
{
    // An explicit argument wins even when the calling instance has a player_id of its own.
    if (Has(argc, args, 0)) return INT32_RValue(&args[0]);
    RValue* id = self != nullptr ? self->FindValue("player_id") : nullptr;
    // The kind is tested before the conversion, so a player_id that holds text or undefined is
    // treated as missing instead of being turned into a number.
    if (id != nullptr && (id->Kind() == VALUE_REAL || id->Kind() == VALUE_INT32 || id->Kind() == VALUE_INT64 ||
                          id->Kind() == VALUE_BOOL))
        return int(REAL_RValue(id));
    // This report does not end the call: the reader carries on with player 0.
    ReportAndGoOn(std::string("Could not find player_id on this instance, you need to pass it in to ") + function + "().");
    return 0;
}

// Common to creating and joining. Once game_created is set, the calls guarded by BeforeCreation
// are refused until the game is left and its state reset.
void StartCommon(CInstance* self)
{
    g_enableManagedObjects = true;
    Runner_StartRollbackMultiplayerGame();
    multiplayerVars.game_created = true;
    // The random seed is read-only from here until the reset that follows leaving.
    g_randomSeedGuard = 1;
    (void)self;
}

void SendDefaultPrefs(int player, bool to_player)
{
    // Nothing is sent unless default preferences were given and a session exists, so callers run
    // this after they have assigned and started the session.
    const PlayerPref& prefs = multiplayerVars.default_prefs;
    if (!prefs.set || multiplayer == nullptr) return;
    char* data = reinterpret_cast<char*>(const_cast<unsigned char*>(prefs.data));
    // The overload without a player number serves the single-player session. The sync test names
    // the player, because each of its players gets the same defaults in turn.
    const int r = to_player ? multiplayer->set_player_prefs(data, prefs.size, unsigned(player))
                            : multiplayer->set_player_prefs(data, prefs.size);
    if (r != kResultOk) ReportAndGoOn("rollback_create_game failed to set the default player preferences.");
}

// ---------------------------------------------------------------- the functions

void F_RollbackUseManualStart(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (BeforeCreation("rollback_use_manual_start")) multiplayerVars.manual_start = true;
}

void F_RollbackUseLateJoin(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (BeforeCreation("rollback_use_late_join")) multiplayerVars.late_join_allowed = true;
}

void F_RollbackChat(RValue&, CInstance*, CInstance*, int, RValue*)
{
    if (multiplayerVars.session_type == kNetworked && !multiplayerVars.connected)
        QFError("Could not call rollback_chat before fully connected to the game. Try waiting for the "
                "rollback_game_info event.");
}

void F_RollbackUsePlayerPrefs(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!BeforeCreation("rollback_use_player_prefs")) return;
    // The switch is turned on even when no argument comes with it; the default preferences are
    // optional and keep their earlier value then.
    multiplayerVars.use_player_prefs = true;
    if (argc > 0) multiplayerVars.default_prefs = PlayerPref(&args[0]);
}

void F_RollbackSetPlayerPrefs(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    MultiplayerVars& mv = multiplayerVars;
    if (!mv.use_player_prefs)
        ReportAndGoOn("rollback_use_player_prefs must be called before rollback_set_player_prefs.");
    if (mv.game_running) {
        QFError("rollback_set_player_prefs has to be called before rollback_start_game.");
        return;
    }
    // Stands in for a missing argument, so that PlayerPref is built from a proper undefined value
    // and never from args[0] when argc is 0.
    RValue none;
    SetUndefined(&none);
    PlayerPref prefs(argc > 0 ? &args[0] : &none);
    // Tested ahead of both ways out, so preferences over the limit neither reach the session nor
    // replace the stored defaults.
    if (prefs.too_long) {
        QFError("rollback_set_player_prefs: the preferences take more than %d bytes.", kMaxPlayerPrefs);
        return;
    }
    // A local session takes preferences as soon as it exists, a networked one only when connected.
    // Before that they are kept as the defaults, which SendDefaultPrefs hands over once the game
    // is created.
    if (multiplayer != nullptr && (mv.session_type != kNetworked || mv.connected)) {
        if (multiplayer->set_player_prefs(reinterpret_cast<char*>(prefs.data), prefs.size) != kResultOk)
            QFError("rollback_set_player_prefs failed to set the preferences.");
    } else {
        mv.default_prefs = prefs;
    }
}

void F_RollbackGetPlayerPrefs(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MultiplayerVars& mv = multiplayerVars;
    if (!mv.use_player_prefs)
        ReportAndGoOn("rollback_use_player_prefs must be called before rollback_get_player_prefs.");
    // Without an argument the local player is meant.
    const int player = Has(argc, args, 0) ? INT32_RValue(&args[0]) : mv.local_player;
    FREE_RValue(&result);
    // Before the connection is up, the local player's preferences are answered from the stored
    // defaults.
    if (mv.session_type == kNetworked && !mv.connected && player == mv.local_player && mv.default_prefs.set) {
        result = mv.default_prefs.ToRValue();
        return;
    }
    // Looked up with find, since operator[] would add an empty entry for a player number that a
    // script merely asked about.
    auto it = mv.player_prefs.find(player);
    if (it != mv.player_prefs.end() && it->second.set) result = it->second.ToRValue();
}

void F_RollbackDefinePlayer(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    MultiplayerVars& mv = multiplayerVars;
    const int object = argc > 0 ? INT32_RValue(&args[0]) : -1;
    // Repeating the same object after creation is allowed, a different one is not: with object 5
    // defined, a second call with 5 passes and may still change the layer, while a call with 6 is
    // refused.
    if (mv.game_created && object != mv.player_object) {
        QFError("rollback_define_player%s", kBeforeCreation);
        return;
    }
    if (argc > 1 && args[1].Kind() == VALUE_STRING) mv.player_layer = RValueText(args[1]);
    mv.player_object = object;
}

void F_RollbackDefineInput(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!BeforeCreation("rollback_define_input") || argc < 1) return;
    QFObjectBase* definition = DefinitionObject(args[0]);
    // A definition that could not be resolved is ignored here, and the earlier one stays in force.
    if (definition != nullptr) SetInputDefinition(definition);
}

void F_RollbackDefineMockInput(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (!BeforeCreation("rollback_define_mock_input") || argc < 2) return;
    QFObjectBase* definition = DefinitionObject(args[1]);
    // The definition is the second argument, which is why fewer than two arguments end the call
    // above. The number in the first is cut towards zero, so 1.9 selects 1.
    if (definition != nullptr) SetMockInputDefinition(int(REAL_RValue(&args[0])), definition);
}

void F_RollbackDefineInputFrameDelay(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Kept in the variables and also passed straight on when a session is running, so this may be
    // called before or after creation. The extra latency below works the same way.
    multiplayerVars.input_frame_delay = argc > 0 ? INT32_RValue(&args[0]) : 0;
    if (multiplayer != nullptr) multiplayer->set_frame_delay(multiplayerVars.input_frame_delay);
}

void F_RollbackDefineExtraNetworkLatency(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    multiplayerVars.extra_network_latency = argc > 0 ? INT32_RValue(&args[0]) : 0;
    if (multiplayer != nullptr) multiplayer->set_extra_network_latency(multiplayerVars.extra_network_latency);
}

void F_RollbackCreateGame(RValue&, CInstance* self, CInstance*, int argc, RValue* args)
{
    MultiplayerVars& mv = multiplayerVars;
    // A second game over a running one would lose the first session's state.
    if (multiplayer != nullptr) {
        QFError("rollback_create_game: a rollback game is running already; leave it first.");
        return;
    }
    StartCommon(self);
    if (self != nullptr && (self->m_Instflags & INSTFLAG_MANAGED) == 0)
        dbg_csol->Output("Warning: Function rollback_create_game is called from an unmanaged instance.\n");
    const std::string api = GetParameterByKey("api_env");
    if (!api.empty()) api_env = api;
    const std::string frontend = GetParameterByKey("frontend_env");
    // The parameters are read anew at each creation, and one that yields no text leaves the
    // current host as it is.
    if (!frontend.empty()) frontend_env = frontend;
    mv.num_players = argc > 0 ? INT32_RValue(&args[0]) : 0;
    if (mv.num_players < 1 || mv.num_players > 4)
        ReportAndGoOn("rollback_create_game, number of players set to " + std::to_string(mv.num_players) +
                      " but must be in the range 1 to 4.");
    // Sync test is the default mode. rollback_create_game(2) runs one, rollback_create_game(1,
    // false) starts single player, and rollback_create_game(2, false) asks for a networked game.
    if (argc < 2 || BOOL_RValue(&args[1])) mv.session_type = kSyncTest;
    else mv.session_type = mv.num_players == 1 ? kSinglePlayer : kNetworked;
    // Comes before the session starts, because start_synctest below is given GetInputSize().
    MakeDefaultInputDefinition();

    if (mv.session_type == kSinglePlayer) {
        dbg_csol->Output("Starting in single player mode.\n");
        if (mv.display_events) show_message_in_runner("Starting in single player mode.");
        multiplayer = new Session();
        multiplayer->start_singleplayer(multiplayerGetSessionListener(), mv.manual_start, mv.use_player_prefs);
        SetStepFunction(Multiplayer_Step);
        mv.local_player = 0;
        set_player_info(0, false);
        // Player numbers in this structure count from 1, while set_player_info and local_player
        // count from 0.
        Player player{kPlayerLocal, 1, 0, 0};
        int handle = 0;
        multiplayer->add_player(player, handle);
        SendDefaultPrefs(0, false);
    } else if (mv.session_type == kNetworked) {
        QFError("Multiplayer rollback is only supported in the brevlox target.");
    } else {
        dbg_csol->Output("Starting in local synctest mode, all events will fire twice.\n");
        if (mv.display_events) show_message_in_runner("Starting in local synctest mode, all events will fire twice.");
        multiplayer = new Session();
        multiplayer->start_synctest(multiplayerGetSessionListener(), "tarnwick", mv.num_players, GetInputSize(),
                                    mv.manual_start, mv.use_player_prefs);
        // A choice made before creation was only stored, as there was no session to tell, so it is
        // applied here.
        multiplayer->use_random_input(mv.use_random_input);
        SetStepFunction(Multiplayer_Step);
        SetInRollbackMultiplayer(true);
        mv.local_player = 0;
        // Player 0 is the local one and the rest are played as remote on this machine. With two
        // players, i = 0 is added as local number 1 and i = 1 as remote number 2.
        for (int i = 0; i < mv.num_players; ++i) {
            set_player_info(unsigned(i), i != 0);
            Player player{i == 0 ? kPlayerLocal : kPlayerRemote, i + 1, 0, 0};
            int handle = 0;
            multiplayer->add_player(player, handle);
            SendDefaultPrefs(i, true);
        }
    }
}

void F_RollbackJoinGame(RValue& result, CInstance* self, CInstance*, int, RValue*)
{
    // The answer is set before anything else, so a script that tests it sees false.
    SetBoolResult(result, false);
    StartCommon(self);
    dbg_csol->Output("Warning: You can only join multiplayer games in the brevlox target.\n");
}

void F_RollbackStartGame(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // Does nothing without a session or when the game already runs, so calling it twice is
    // harmless.
    if (multiplayer != nullptr && !multiplayerVars.game_running) multiplayer->start_game();
}

void F_RollbackLeaveGame(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_enableManagedObjects = false;
    Runner_EndRollbackMultiplayerGame();
    // This is only a request. With a session running, the step function acts on it later, so the
    // session still exists when this call returns.
    should_leave_game();
    // A join or a networked create makes no session and installs no step, so no step
    // would ever act on the request: the seed would stay read-only and every define
    // call refused for the rest of the run. Without a session the reset is done here.
    if (multiplayer == nullptr) {
        reset_game_state();
        ResetInputBuffers();
    }
}

void F_RollbackGetInput(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    // The result is a null object from the start, so the error path below leaves a defined value
    // behind.
    SetObjectResult(result, nullptr);
    if (!multiplayerVars.game_running) {
        QFError("Do not read player input before the game has started. Call to rollback_get_input().");
        return;
    }
    const int player = PlayerArgument(self, argc, args, "rollback_get_input");
    // The second argument tells CreateInputStruct whether this is a sync test.
    SetObjectResult(result, CreateInputStruct(player, multiplayerVars.session_type == kSyncTest));
}

void F_RollbackGetInfo(RValue& result, CInstance* self, CInstance*, int argc, RValue* args)
{
    SetObjectResult(result, nullptr);
    if (!multiplayerVars.game_running) {
        QFError("Do not read player info before the game has started. Call to rollback_get_info().");
        return;
    }
    const int player = PlayerArgument(self, argc, args, "rollback_get_info");
    SetObjectResult(result, CreateInfoStruct(player));
}

void F_RollbackUseRandomInput(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    multiplayerVars.use_random_input = argc > 0 && BOOL_RValue(&args[0]);
    if (multiplayer != nullptr) multiplayer->use_random_input(multiplayerVars.use_random_input);
}

void F_RollbackDisplayEvents(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Called without an argument, or with undefined, this switches the messages on.
    multiplayerVars.display_events = Has(argc, args, 0) ? BOOL_RValue(&args[0]) : true;
}

void F_RollbackSyncOnFrame(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    if (multiplayer == nullptr) {
        SetBoolResult(result, false);
        return;
    }
    const int r = multiplayer->sync_on_frame(false);
    // The call itself fulfils any pending request, so the flag is cleared whether or not the
    // session reported success.
    multiplayerVars.sync_on_frame_requested = false;
    SetBoolResult(result, r == kResultOk);
}

}  // namespace

std::string GetParameterByKey(const char* key)
{
    const std::string wanted(key);
    for (int i = 1; i <= ParamCount(); ++i) {
        char* text = ParamStr(i);
        if (text == nullptr) continue;
        const std::string param(text);
        // The text is ours to free. It has been copied into param above, so each pass releases it
        // before deciding whether it matches.
        QFFree(text);
        const size_t eq = param.find('=');
        // The value is everything after the first '=', so "api_env=a=b" gives "a=b". The first
        // matching parameter wins, and one without '=' is passed over.
        if (param.compare(0, wanted.size(), wanted) == 0 && eq != std::string::npos) return param.substr(eq + 1);
    }
    return "";
}

void InitMultiplayerFunctions()
{
    // The handlers that read arguments test argc themselves and do not lean on the number
    // registered here: rollback_define_mock_input is entered with 1 and still reads args[1], after
    // its own check.
    Function_Add("rollback_use_manual_start", F_RollbackUseManualStart, 0, false);
    Function_Add("rollback_use_late_join", F_RollbackUseLateJoin, 0, false);
    Function_Add("rollback_chat", F_RollbackChat, 2, false);
    Function_Add("rollback_use_player_prefs", F_RollbackUsePlayerPrefs, 1, false);
    Function_Add("rollback_set_player_prefs", F_RollbackSetPlayerPrefs, 1, false);
    Function_Add("rollback_get_player_prefs", F_RollbackGetPlayerPrefs, 1, false);
    Function_Add("rollback_define_player", F_RollbackDefinePlayer, 1, false);
    Function_Add("rollback_define_input", F_RollbackDefineInput, 1, false);
    Function_Add("rollback_define_mock_input", F_RollbackDefineMockInput, 1, false);
    Function_Add("rollback_define_input_frame_delay", F_RollbackDefineInputFrameDelay, 1, false);
    Function_Add("rollback_define_extra_network_latency", F_RollbackDefineExtraNetworkLatency, 1, false);
    Function_Add("rollback_create_game", F_RollbackCreateGame, 1, false);
    Function_Add("rollback_join_game", F_RollbackJoinGame, 1, false);
    Function_Add("rollback_start_game", F_RollbackStartGame, 1, false);
    Function_Add("rollback_leave_game", F_RollbackLeaveGame, 1, false);
    Function_Add("rollback_get_input", F_RollbackGetInput, 1, false);
    Function_Add("rollback_get_info", F_RollbackGetInfo, 1, false);
    Function_Add("rollback_use_random_input", F_RollbackUseRandomInput, 1, false);
    Function_Add("rollback_display_events", F_RollbackDisplayEvents, 1, false);
    Function_Add("rollback_sync_on_frame", F_RollbackSyncOnFrame, 1, false);
}

}  // namespace Rollback
