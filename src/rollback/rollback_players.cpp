// Session events, player records, preferences and player objects (rollback_runtime.h).
//
// Session events arrive inside the session's own calls, so nothing reported here may
// leave by a script exception: problems are written to the console and the event goes on.
#include <algorithm>
#include <cstring>
#include <string>

#include "builtins/instances.h"
#include "core/code_variable.h"
#include "core/console.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/timing.h"
#include "data/buffer.h"
#include "draw/sprite.h"
#include "layers/layer_manager.h"
#include "rollback/rollback_inputs.h"
#include "rollback/rollback_runtime.h"
#include "rollback/rollback_saved.h"
#include "rollback/rollback_serial.h"
#include "rollback/rollback_variables.h"
#include "runner/collision_tree.h"
#include "runner/event_state.h"
#include "runner/game_step.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/variable_access.h"

namespace Rollback {

namespace {

// A double holds 2^62 exactly, and it leaves room in 64 signed bits to add the current time to the
// longest wait.
constexpr double kLongestWait = 0x1p62;           // microseconds; a time sync waits no longer

void Report(const std::string& text) { ReportAndGoOn(text); }

std::string LocalPlayerName(int player)
{
    const MultiplayerVars& mv = multiplayerVars;
    // With one player, or in a sync test where the session plays every player itself, a missing
    // record is normal and gets a made-up name. In other sessions it is reported and the name
    // stays empty.
    if (mv.num_players == 1 || mv.session_type == kSyncTest) return "local player " + std::to_string(player);
    Report("Failed to get user info for player_id " + std::to_string(player) + ".");
    return "";
}

// The record's members shared by player objects and info structs. Without a record
// the other members read as empty texts, sprite -1 and "User".
void AddInfoMembers(QFObjectBase* target, int player)
{
    const MultiplayerVars& mv = multiplayerVars;
    auto it = mv.player_infos.find(player);
    // A named local, because info below is a reference to either this or the map's record and must
    // stay valid to the end of the function.
    const PlayerInfo none;
    const PlayerInfo& info = it != mv.player_infos.end() ? it->second : none;
    const std::string name = it != mv.player_infos.end() ? info.name : LocalPlayerName(player);
    target->Add("player_name", name.c_str(), 0);
    target->Add("player_avatar_url", info.avatar_url.c_str(), 0);
    target->Add("player_avatar_sprite", double(info.avatar_sprite), 0);
    target->Add("player_type", info.guest ? "Guest" : "User", 0);
    target->Add("player_user_id", info.user_id.c_str(), 0);
}

void AddReal(QFObjectBase* o, const char* name, int value) { o->Add(name, double(value), 0); }

void DestroyPlayerObject(int player)
{
    MultiplayerVars& mv = multiplayerVars;
    auto it = mv.player_instances.find(player);
    if (it == mv.player_instances.end()) return;
    // An id of -1 marks a player who is known but has no instance yet. The entry is erased either
    // way, so Create_Players will not make an object for someone who has left.
    if (it->second != -1) {
        // The instance may already be gone by other means, so the stored id is looked up again
        // instead of being taken as alive.
        CInstance* inst = CInstance::Find(it->second);
        if (inst != nullptr) DoInstanceDestroy(inst, inst, -1, true, false);
    }
    mv.player_instances.erase(it);
}

}  // namespace

// ---------------------------------------------------------------- preferences

PlayerPref::PlayerPref(const RValue* value)
{
    IBuffer buffer(64, eBuffer_Format_Grow, 1);
    InstanceSerializingContext context;
    // On failure the function returns before set is assigned, so the caller sees preferences that
    // are not set.
    if (!context.SerializeRValue(&buffer, nullptr, value)) return;
    // The session sends at most this many bytes: a longer encoding is refused whole.
    if (buffer.m_UsedSize > kMaxPlayerPrefs) {
        too_long = true;
        return;
    }
    size = uint32_t(buffer.m_UsedSize);
    std::memcpy(data, buffer.m_pData, size);
    // Marked last, once size and data agree; ToRValue and the code that sends preferences go by
    // this flag.
    set = true;
}

RValue PlayerPref::ToRValue() const
{
    RValue out;
    SetUndefined(&out);
    // Undefined is the answer for unset preferences and for a size beyond the array, which would
    // otherwise be read past its end.
    if (!set || size > sizeof data) return out;
    // The bytes may be a peer's: walked first, so that damaged ones make nothing.
    {
        StateReader check(data, size);
        InstanceDeserializingContext walk({}, true);
        // This pass has nowhere to put a value and serves only to find out whether the reader gets
        // through the bytes. It uses up its reader, so the real pass below starts again with a new
        // one.
        walk.DeserializeRValue(check, nullptr, nullptr, nullptr);
        if (!check.Ok()) {
            dbg_csol->Output("WARNING: player preferences could not be read: %s\n", check.Why().c_str());
            return out;
        }
    }
    StateReader in(data, size);
    InstanceDeserializingContext context({});
    context.DeserializeRValue(in, nullptr, nullptr, &out);
    context.PerformPostfix();
    return out;
}

// ---------------------------------------------------------------- players

void set_player_info(unsigned player, bool guest)
{
    // Creates the record if there is none; otherwise every member set below replaces the earlier
    // one.
    PlayerInfo& info = multiplayerVars.player_infos[int(player)];
    info.name = "player " + std::to_string(player);
    info.avatar_url.clear();
    info.guest = guest;
    info.user_id.clear();
    // The id has to name an existing sprite: is_ready_to_start holds the game back while a
    // player's avatar cannot be found.
    info.avatar_sprite = Sprite_AddEmpty(nullptr);
    Sprite_CreatePlaceholder(info.avatar_sprite);
}

QFObjectBase* CreateInfoStruct(int player)
{
    QFObjectBase* object = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    // An index out of range is reported, and the caller still gets a struct, only without members.
    if (player < 0 || player >= multiplayerVars.num_players) {
        Report("Info player_id " + std::to_string(player) + " is out of range.");
        return object;
    }
    AddInfoMembers(object, player);
    return object;
}

CLayer* GetPlayerLayer()
{
    const std::string& name = multiplayerVars.player_layer;
    // Without a current room there is no layer either, and the same message is reported. An empty
    // configured name falls back to "Instances".
    CLayer* layer = Run_Room == nullptr ? nullptr
                                        : CLayerManager::GetLayerFromName(Run_Room, name.empty() ? "Instances" : name.c_str());
    if (layer == nullptr)
        Report("Could not get the layer to create players. You should pass layer name to the rollback_define_player "
               "function or create Instances layer.");
    return layer;
}

bool Is_Player_Config_Valid()
{
    const int object = multiplayerVars.player_object;
    // No player object defined is a permitted setup in which the game makes its own, so this
    // prints advice; Create_Player then makes nothing.
    if (object == -1) {
        dbg_csol->Output("If player objects are created manually, make sure they are managed or multiplayer may not "
                         "work correctly.\n");
        return false;
    }
    if (!Object_Exists(object)) {
        dbg_csol->Output("Could not find the provided player object: %d.\n", object);
        return false;
    }
    return true;
}

void Create_Player(CLayer* layer, int player)
{
    MultiplayerVars& mv = multiplayerVars;
    dbg_csol->Output("Creating player object for player %d.\n", player);
    // Leaving here does not touch player_instances, so a player entered with -1 keeps it and can
    // still be given an object later.
    if (!Is_Player_Config_Valid() || Run_Room == nullptr) return;
    CInstance* inst = Run_Room->AddInstance(0.0f, 0.0f, layer, mv.player_object);
    if (inst == nullptr) return;
    // Only a report: the unmanaged instance is kept and set up like any other.
    if ((inst->m_Instflags & INSTFLAG_MANAGED) == 0) Report("Player objects must be managed when running multiplayer games.");
    // Stored before any event runs, so that the instance can already be found by player number
    // from the create events' scripts.
    mv.player_instances[player] = inst->i_id;
    // All player members are added ahead of the pre-create and create events, whose scripts may
    // read them.
    AddInfoMembers(inst, player);
    AddReal(inst, "player_id", player);
    inst->Add("player_local", player == mv.local_player, 0);
    auto pref = mv.player_prefs.find(player);
    // The member is added in any case and reads undefined when the player has no preferences or
    // they could not be decoded.
    RValue prefs;
    SetUndefined(&prefs);
    if (pref != mv.player_prefs.end() && pref->second.set) prefs = pref->second.ToRValue();
    inst->Add("player_prefs", prefs, 0);
    FREE_RValue(&prefs);
    // Order matters: pre-create runs first, then the instance is flagged as created, then its
    // create event runs.
    Perform_Event_Object(inst, inst, inst->i_objectindex, EVENT_PRE_CREATE, 0, false);
    inst->m_Instflags |= INSTFLAG_CREATED;
    Perform_Event(inst, inst, EVENT_CREATE, 0);
}

void Create_Player(int player)
{
    CLayer* layer = GetPlayerLayer();
    if (layer != nullptr) Create_Player(layer, player);
}

void Create_Players()
{
    MultiplayerVars& mv = multiplayerVars;
    dbg_csol->Output("Creating %d player objects in room.\n", int(mv.player_instances.size()));
    CLayer* layer = GetPlayerLayer();
    if (layer == nullptr) return;
    // A copy: creation writes the ids into the map.
    const std::map<int, int> players = mv.player_instances;
    // The map is sorted by player number, so objects are created in ascending order however the
    // players connected.
    for (const auto& entry : players) Create_Player(layer, entry.first);
}

// ---------------------------------------------------------------- player_local

namespace {

bool IsPlayerObject(const CInstance* inst)
{
    const int object = multiplayerVars.player_object;
    // Compares the exact object index, so an instance of a child object does not count as a player
    // object.
    return inst != nullptr && object != -1 && inst->i_objectindex == object;
}

}  // namespace

int PlayerLocalSlot() { return Code_Variable_Find_Slot_From_Local_Name("player_local"); }

// Gives three answers: 1 or 0 for the member's value, and -1 when the instance is no player object
// or has no such value. RestorePlayerLocal takes this result as its before argument, so a caller
// can read it, let the instance's variables be overwritten, and put it back.
int PlayerLocalOf(const CInstance* inst)
{
    if (!IsPlayerObject(inst)) return -1;
    const RValue* v = inst->FindValue("player_local");
    if (v == nullptr || v->Kind() == VALUE_UNSET) return -1;
    return v->asReal() != 0.0 ? 1 : 0;
}

void RestorePlayerLocal(CInstance* inst, int before)
{
    if (!IsPlayerObject(inst)) return;
    bool local = before == 1;
    // No earlier value to put back, so it is worked out from player_id: with player_id 2 and
    // local_player 2 the result is true. Without a player_id the member is left as it is.
    if (before == -1) {
        const RValue* id = inst->FindValue("player_id");
        if (id == nullptr || id->Kind() == VALUE_UNSET) return;
        // The test against -1 keeps an unassigned local player from matching an object whose
        // player_id is also -1.
        local = multiplayerVars.local_player != -1 && int(id->asReal()) == multiplayerVars.local_player;
    }
    inst->Add("player_local", local, 0);
}

// ---------------------------------------------------------------- the listener

bool TWSessionListener::is_ready_to_start()
{
    const MultiplayerVars& mv = multiplayerVars;
    // A running game, or one with no players entered, has no avatars to wait for.
    if (mv.game_running || mv.player_instances.empty()) return true;
    if (mv.player_infos.empty()) return false;
    for (const auto& entry : mv.player_instances) {
        auto info = mv.player_infos.find(entry.first);
        // One player without a record is enough to hold the start.
        if (info == mv.player_infos.end()) return false;
        const CSprite* sprite = Sprite_Data(info->second.avatar_sprite);
        // A 1 x 1 avatar is one still being fetched.
        if (sprite == nullptr || (sprite->i_width == 1 && sprite->i_height == 1)) return false;
    }
    return true;
}

bool TWSessionListener::on_event(const Event& event)
{
    MultiplayerVars& mv = multiplayerVars;
    // Cases that break pass this object to the script event at the end; those that return true,
    // running and time sync, raise no script event.
    QFObjectBase* param = AllocateGenericObject();
    switch (event.code) {
    case kEventConnected:
        dbg_csol->Output("Connected to player %d.\n", event.u.player.player);
        // Sets -1 whether the entry is new or left from before, which emplace alone would not do.
        // The player then counts as present without an instance.
        mv.player_instances.emplace(event.u.player.player, -1).first->second = -1;
        AddReal(param, "player_id", event.u.player.player);
        break;
    case kEventSynchronizing: {
        const auto& s = event.u.synchronizing;
        // Logged for the first step only, while the script event below goes out for each one. With
        // total 5 it prints 20%; a total of 0 would divide by zero, hence the test.
        if (s.count == 1)
            dbg_csol->Output("Synchronizing with player %d, progress: %d%%\n", s.player, s.total == 0 ? 0 : 100 / s.total);
        AddReal(param, "player_id", s.player);
        AddReal(param, "count", s.count);
        AddReal(param, "total", s.total);
        break;
    }
    case kEventSynchronized:
        dbg_csol->Output("Synchronized with player %d.\n", event.u.player.player);
        AddReal(param, "player_id", event.u.player.player);
        break;
    case kEventRunning:
        dbg_csol->Output("Game is running! You are player %u.\n", unsigned(mv.local_player));
        // A late joiner is not entered here. In a sync test every player is entered, since all of
        // them are played locally.
        if (!mv.joined_late) mv.player_instances[mv.local_player] = -1;
        if (mv.session_type == kSyncTest)
            for (int p = 0; p < mv.num_players; ++p) mv.player_instances[p] = -1;
        // These two session types set up their input buffers here; a relay session did so when the
        // relay connected.
        if (mv.session_type == kSinglePlayer || mv.session_type == kSyncTest) InitInputBuffers(mv.num_players);
        mv.game_running = true;
        SetCurrentRollbackFrame(current_frame);
        // A late joiner skips both steps: its random generator was seeded when the relay
        // connected, and its managed instances are not started from here.
        if (!mv.joined_late) {
            InitRandom(mv.random_seed);
            StartManagedInstances();
        }
        return true;
    case kEventDisconnected:
        dbg_csol->Output("Disconnected from player %u.\n", unsigned(event.u.player.player));
        // The object is destroyed first, so a script handling the event no longer finds the
        // player's instance.
        DestroyPlayerObject(event.u.player.player);
        AddReal(param, "player_id", event.u.player.player);
        break;
    case kEventTimeSync: {
        // A script may set the game timer's rate as near 0 as it likes; the wait then runs
        // past what the clock can count and converting it would be undefined, so it is held
        // at 2^62 microseconds (some 146,000 years: still a wait for ever). The timer never
        // reports a rate of 0 or less.
        const double wait = event.u.timesync.frames * 1000000.0 / g_GameTimer.GetFPS();
        timesync_sleep_until = Timing_Time() + int64_t(std::clamp(wait, -kLongestWait, kLongestWait));
        return true;
    }
    case kEventInterrupted:
        dbg_csol->Output("Connection to player %u interrupted, timeout: %d\n", unsigned(event.u.interrupted.player),
                         event.u.interrupted.ms_left);
        AddReal(param, "player_id", event.u.interrupted.player);
        AddReal(param, "timeout", event.u.interrupted.ms_left);
        break;
    case kEventResumed:
        dbg_csol->Output("Connection to player %u resumed.\n", unsigned(event.u.player.player));
        AddReal(param, "player_id", event.u.player.player);
        break;
    case kEventRoomFull: dbg_csol->Output("Game is full!\n"); break;
    case kEventRelayConnected: {
        const auto& c = event.u.relay_connected;
        dbg_csol->Output("Server says you are player %d of total %d players.\n", c.local_player, c.num_players);
        InitRandom(mv.random_seed);
        current_frame = 0;
        // Any frame from 0 up means joining a game in progress, so even 0 counts as late; a
        // negative value means a normal start at frame 0.
        if (c.late_join_frame >= 0) {
            mv.joined_late = true;
            current_frame = c.late_join_frame;
        }
        mv.local_player = c.local_player;
        mv.num_players = c.num_players;
        mv.connected = true;
        // Settings made before the session was connected are held in multiplayerVars and handed
        // over now.
        if (multiplayer != nullptr) {
            multiplayer->set_frame_delay(mv.input_frame_delay);
            multiplayer->set_extra_network_latency(mv.extra_network_latency);
            if (mv.use_player_prefs && mv.default_prefs.set)
                multiplayer->set_player_prefs(reinterpret_cast<char*>(mv.default_prefs.data), mv.default_prefs.size);
        }
        // Has to follow the assignment of num_players above, which sizes the buffers.
        InitInputBuffers(mv.num_players);
        AddReal(param, "player_id", c.local_player);
        AddReal(param, "num_players", c.num_players);
        break;
    }
    case kEventRelayRejected: dbg_csol->Output("Client version unsupported\n"); break;
    case kEventUnsupportedVersion:
        // The precision bounds the print, since the text may fill its array without a closing
        // zero.
        dbg_csol->Output("Unsupported protocol version. Error: %.*s\n", kMaxEventText, event.u.unsupported_version.text);
        should_leave_game();
        break;
    case kEventGameEnded:
        dbg_csol->Output("The game has ended. Error: %.*s\n", kMaxEventText, event.u.game_ended.text);
        // Managed objects are switched off before the multiplayer game is ended and left. The
        // script event is still raised afterwards.
        g_enableManagedObjects = false;
        Runner_EndRollbackMultiplayerGame();
        should_leave_game();
        break;
    case kEventChat: {
        const auto& c = event.u.chat;
        if (c.to == -1)
            dbg_csol->Output("Received chat message from player %d to everyone: \"%.*s\".\n", c.sender, kMaxChatText, c.text);
        else
            dbg_csol->Output("Received chat message from player %d to %d: \"%.*s\".\n", c.sender, c.to, kMaxChatText, c.text);
        // strnlen stops at the array's end, so a message that fills it without a closing zero is
        // still copied whole and no further.
        const std::string text(c.text, strnlen(c.text, kMaxChatText));
        param->Add("message", text.c_str(), 0);
        AddReal(param, "from", c.sender);
        AddReal(param, "to", c.to);
        break;
    }
    case kEventPlayerPrefs: {
        const auto& p = event.u.prefs;
        dbg_csol->Output("Preferences set for player %d.\n", p.player);
        PlayerPref pref;
        // A length the payload cannot hold is taken as no preferences at all.
        if (p.length >= 0 && p.length <= kMaxPlayerPrefs) {
            pref.size = uint32_t(p.length);
            std::memcpy(pref.data, p.data, pref.size);
            pref.set = true;
        }
        // Stored even when not set, which replaces any earlier preferences. Create_Player reads
        // this entry, so an object made later gets the new ones.
        mv.player_prefs[p.player] = pref;
        RValue value = pref.ToRValue();
        param->Add("preferences", value, 0);
        FREE_RValue(&value);
        AddReal(param, "player_id", p.player);
        break;
    }
    case kEventHighLatency: dbg_csol->Output("Latency too high, not allowed to join game.\n"); break;
    case kEventPlayerJoined:
        dbg_csol->Output("Player %d joined the game.\n", event.u.joined.player);
        // Also enters the player in player_instances. The instance exists before the script event
        // runs, and that event carries no members.
        Create_Player(event.u.joined.player);
        break;
    default: break;
    }
    // The session's event code doubles as the number of the script event, so renumbering the codes
    // would change what scripts receive.
    Multiplayer_Call_Event(uint64_t(event.code), param);
    return true;
}

}  // namespace Rollback
