// The rollback runtime: one record of the running rollback game's state, and the
// step that replaces the runner's own while a game runs. Each runner step polls the
// local input into the session, takes every player's input of the next frame, runs
// the update stage for it and counts frames; room changes wait until every peer
// agrees on the frame. Update and End draw random numbers from the simulation's own
// generator state (saved with the game state); Draw uses the ordinary one, so what
// a draw event draws never changes the simulation.
//
// Also here: the session events' records (players, preferences) and the listener's
// event and readiness operations (rollback_players.cpp), and the scripts' built-ins
// (rollback_builtins.cpp).
//
// Relies on the session library (rollback_session.h), the saved state
// (rollback_saved.h), the input buffers (rollback_inputs.h) and the runner's
// replaceable step (runner/game_step.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "core/random.h"
#include "core/rvalue.h"
#include "rollback/rollback_session.h"

class CInstance;
class CLayer;
class DefaultSteps;
class QFObjectBase;

namespace Rollback {

// One player's record: who the player is, for the player objects and info structs.
struct PlayerInfo {
    std::string name;
    std::string avatar_url;
    int avatar_sprite = -1;                       // a sprite index
    bool guest = false;
    std::string user_id;
};

// A player's preferences: one script value in the state encoding, kept as bytes so
// that it can travel to the peers.
struct PlayerPref {
    uint32_t size = 0;                            // bytes used in data
    bool set = false;
    unsigned char data[kMaxPlayerPrefs] = {};

    PlayerPref() = default;
    // Encodes the value; a value whose encoding does not fit stays unset (too_long true).
    explicit PlayerPref(const RValue* value);
    bool too_long = false;
    // The decoded value (undefined when unset or unreadable); the caller frees it.
    RValue ToRValue() const;
};

struct MultiplayerVars {
    bool create_players_pending = true;           // player objects are made at the next running step
    bool start_event_sent = false;
    bool game_created = false;
    bool leave_requested = false;                 // the next step resets everything
    bool connected = false;                       // a relay server placed the local player
    bool game_running = false;
    bool joined_late = false;
    int num_players = 0;
    std::map<int, int> player_instances;          // player -> id of its player object (-1 until made)
    std::map<int, PlayerInfo> player_infos;
    int local_player = -1;
    int input_frame_delay = -1;                   // kept over a reset
    int extra_network_latency = 0;                // ms; kept
    int random_seed = 0;
    int player_object = -1;                       // object index; kept
    std::string player_layer;                     // empty: "Instances"; kept
    int session_type = 3;                         // 0 single player, 1 sync test, 2 networked, 3 none
    bool display_events = true;                   // kept
    bool use_random_input = true;                 // kept
    bool manual_start = false;                    // kept
    bool late_join_allowed = false;               // kept
    bool use_player_prefs = false;
    PlayerPref default_prefs;
    std::map<int, PlayerPref> player_prefs;
    bool sync_on_frame_requested = false;         // a script asked for a sync on frame
    RndState rollback_random{};                   // the simulation's generator state; kept
};
extern MultiplayerVars multiplayerVars;
extern Session* multiplayer;                      // owned; null without a game
extern int64_t timesync_sleep_until;              // runner clock, us; 0 when not waiting

enum SessionType { kSinglePlayer = 0, kSyncTest = 1, kNetworked = 2, kNoSession = 3 };

// ---------------------------------------------------------------- the step

void Multiplayer_Step(DefaultSteps& steps);
void Multiplayer_Step_Update();
bool Multiplayer_Step_Advance();
void reset_game_state();
void should_leave_game();
// A report that must not end the built-in that makes it: shown through the runtime's
// error action without being raised to the script, which goes on.
void ReportAndGoOn(const std::string& text);
void OverrideRndState(RndState& set_aside, RndState& rollback);
void RestoreRndState(RndState& set_aside, RndState& rollback);
void StartManagedInstances();
void Multiplayer_Call_Event(unsigned long long id, QFObjectBase* param);
void Multiplayer_Call_Started(QFObjectBase* param);
QFObjectBase* AllocateGenericObject();
void Multiplayer_UpdateStats();
void show_message_in_runner(const char* format, ...);
void report_status(const char* text);

// ---------------------------------------------------------------- players

void set_player_info(unsigned player, bool guest);
QFObjectBase* CreateInfoStruct(int player);
CLayer* GetPlayerLayer();
void Create_Player(CLayer* layer, int player);
void Create_Player(int player);
void Create_Players();
bool Is_Player_Config_Valid();
// "player_local" is true on one machine only: saved states leave it out of player
// objects' records (else the checksums peers report never agree, and a late joiner
// loading another machine's state would take that machine's player as its own) and
// a load keeps each machine's own value. Its variable slot, or -1 while no instance has it.
int PlayerLocalSlot();
// A player object's "player_local" before a record is read into it: 0 or 1, or -1
// when the instance is no player object or has none.
int PlayerLocalOf(const CInstance* instance);
// After the read: the value it had back, or for an instance the load made, whether
// its "player_id" is this machine's local player.
void RestorePlayerLocal(CInstance* instance, int before);

// ---------------------------------------------------------------- built-ins

void InitMultiplayerFunctions();
std::string GetParameterByKey(const char* key);
extern std::string api_env;                       // the rollback service's API host

}  // namespace Rollback
