// scr_net: the two-player LAN link. The host opens a raw TCP server on port 26550 for
// one guest, the guest dials the host's address; both exchange hellos (the guest takes
// the host's cup, stage and seed), the guest says ready, the host says start, and both
// race the same stage while each sends its car every fourth step. The link's state
// lives in globals that the LAN menu, the race, the road renderer and the result screen
// read. The wire protocol is the second section: frames of a u16 length (kind plus
// payload), a u8 kind and the payload, little-endian, back to back on a raw TCP stream.
//
// Beyond the plain course: a guest whose connect fails at once gets "no answer" (no
// event would ever come); hellos naming a cup or stage this game does not have are
// refused on the guest.
#include "foundation/foundation.h"
#include "net/net.h"
#include "race/race.h"
#include "road/road.h"
#include "track/track.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_rival_car);

// ---------------------------------------------------------------- link control

namespace {

GameFunc f_buffer_create{"buffer_create"}, f_buffer_read{"buffer_read"}, f_array_length{"array_length"},
    f_clamp{"clamp"}, f_floor{"floor"}, f_variable_struct_get{"variable_struct_get"},
    f_network_create_server_raw{"network_create_server_raw"}, f_network_create_socket{"network_create_socket"},
    f_network_connect_raw_async{"network_connect_raw_async"}, f_network_destroy{"network_destroy"},
    f_room_goto{"room_goto"}, f_string{"string"}, f_sign{"sign"}, f_chr{"chr"};

BuiltinVar b_room{"room"};

GameVar v_net_state{"net_state"}, v_net_host{"net_host"}, v_net_sock{"net_sock"}, v_net_peer{"net_peer"},
    v_net_ip{"net_ip"}, v_net_msg{"net_msg"}, v_net_name{"net_name"}, v_net_seed{"net_seed"},
    v_net_stage{"net_stage"}, v_net_send_t{"net_send_t"}, v_net_quiet{"net_quiet"}, v_net_result{"net_result"},
    v_net_rx{"net_rx"}, v_net_rx_len{"net_rx_len"}, v_net_tx{"net_tx"}, v_rival_seg{"rival_seg"},
    v_rival_sx{"rival_sx"}, v_rival_sy{"rival_sy"}, v_rival_scale{"rival_scale"}, v_rival{"rival"},
    v_segs{"segs"}, v_cup{"cup"}, v_mode{"mode"}, v_cur_stage{"cur_stage"}, v_path{"path"},
    v_stage_times{"stage_times"}, v_run_score{"run_score"}, v_run_time{"run_time"}, v_crashes{"crashes"},
    v_run_dist{"run_dist"}, v_run_time_left{"run_time_left"}, v_new_veh{"new_veh"}, v_img{"img"},
    // rival_car's fields
    v_active{"active"}, v_pos{"pos"}, v_x{"x"}, v_kmh{"kmh"}, v_frm{"frm"}, v_flags{"flags"}, v_veh{"veh"},
    v_spr{"spr"}, v_name{"name"}, v_finished{"finished"}, v_time_ms{"time_ms"}, v_score{"score"},
    // the unit's globals
    v_net_init{"net_init"}, v_net_on{"net_on"}, v_net_host_start{"net_host_start"},
    v_net_join{"net_join"}, v_net_close{"net_close"}, v_net_handle{"net_handle"},
    v_net_race_begin{"net_race_begin"}, v_net_update{"net_update"}, v_net_finish{"net_finish"},
    v_net_rival_seg{"net_rival_seg"};

constexpr int kBufferGrow = 1;
constexpr int kU8 = 1, kS16 = 4, kU16 = 3, kU32 = 5;
constexpr int kStages = 15;

QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }
QFRValue Read(CInstance* self, CInstance* other, int type)
{
    return Call(self, other, f_buffer_read, Global(v_net_rx), type);
}
void SetRival(const GameVar& field, const QFRValue& value) { SetMember(Global(v_rival), field, value); }

// The name's n bytes at the receive store's read position, each byte the character of
// that code (a byte of 128 or more is no part of a multi-byte sequence).
QFRValue ReadName(CInstance* self, CInstance* other, const QFRValue& n)
{
    QFRValue name = Str("");
    for (QFRValue i = 0; i < n; i += 1) name = name + Call(self, other, f_chr, Read(self, other, kU8));
    return name;
}

void Hello(CInstance* self, CInstance* other)
{
    const QFRValue version = Read(self, other, kU8), cup = Read(self, other, kU8), stage = Read(self, other, kU8),
                   vehicle = Read(self, other, kU8), seed = Read(self, other, kU32), n = Read(self, other, kU8);
    const QFRValue name = ReadName(self, other, n);
    if (version != kLanVersion) {
        SetGlobal(v_net_msg, Text(self, other, "net_err_version"));
        Run(self, other, tws_Script_net_close);
        return;
    }
    // A host of the same build never names a cup or stage this game lacks; the guest
    // would build its race from them. The host ignores the guest's.
    const bool host = bool(Global(v_net_host));
    if (!host && (cup >= Run(self, other, tws_Script_cup_count) || stage >= kStages)) {
        Run(self, other, tws_Script_dev_log,
            Str("LAN: refused hello for cup ") + Call(self, other, f_string, cup) + Str(", stage ") +
                Call(self, other, f_string, stage));
        SetGlobal(v_net_msg, Text(self, other, "net_err_version"));
        Run(self, other, tws_Script_net_close);
        return;
    }
    SetGlobal(v_net_name, name);
    SetRival(v_name, name);
    SetRival(v_veh, vehicle);
    SetRival(v_spr, Member(Run(self, other, tws_Script_vehicle_get, vehicle), v_img));
    if (!host) {
        SetGlobal(v_cup, cup);
        Run(self, other, tws_Script_track_use_cup, cup);
        SetGlobal(v_net_stage, stage);
        SetGlobal(v_net_seed, seed);
        Run(self, other, tws_Script_net_send_hello);
    }
    SetGlobal(v_net_state, kLanConnected);
    SetGlobal(v_net_msg, Text(self, other, "net_connected") + Str(" ") + name);
    Run(self, other, tws_Script_net_send_ready);
}

}  // namespace

// The other driver's car as the link knows it.
QFRValue& tws_Script_rival_car(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_rival_car", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_rival_car));
    SetOwn(self, v_active, false);
    SetOwn(self, v_pos, 0);
    SetOwn(self, v_x, 0);
    SetOwn(self, v_kmh, 0);
    SetOwn(self, v_frm, 0);
    SetOwn(self, v_flags, 0);
    SetOwn(self, v_veh, 0);
    SetOwn(self, v_spr, Arg(argc, args, 0));
    SetOwn(self, v_name, Str(""));
    SetOwn(self, v_finished, false);
    SetOwn(self, v_time_ms, 0);
    SetOwn(self, v_score, 0);
    return result;
}

namespace {
// The record is a literal of net_init, its one computed member, the sprite, passed in: no
// global names its constructor.
const LiteralConstructor kRivalCar{tws_Script_rival_car};
}  // namespace

QFRValue& tws_Script_net_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_init", 1);
    SetGlobal(v_net_state, kLanIdle);
    SetGlobal(v_net_host, false);
    SetGlobal(v_net_sock, -1);
    SetGlobal(v_net_peer, -1);
    SetGlobal(v_net_ip, Str(""));
    SetGlobal(v_net_msg, Str(""));
    SetGlobal(v_net_name, Str(""));
    SetGlobal(v_net_seed, 0);
    SetGlobal(v_net_stage, 0);
    SetGlobal(v_net_send_t, 0);
    SetGlobal(v_net_quiet, 0);
    SetGlobal(v_net_result, 0);
    frame.line = 2;
    SetGlobal(v_net_rx, Call(self, other, f_buffer_create, 4096, kBufferGrow, 1));
    SetGlobal(v_net_rx_len, 0);
    SetGlobal(v_net_tx, Call(self, other, f_buffer_create, 64, kBufferGrow, 1));
    frame.line = 3;
    SetGlobal(v_rival_seg, -1);
    SetGlobal(v_rival_sx, -1);
    SetGlobal(v_rival_sy, 0);
    SetGlobal(v_rival_scale, 0);
    frame.line = 4;
    SetGlobal(v_rival, New(self, other, kRivalCar, Member(Run(self, other, tws_Script_vehicle_get, 0), v_img)));
    return result = Undefined();
}

QFRValue& tws_Script_net_on(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_on", 1);
    const QFRValue state = Global(v_net_state);
    return result = QFRValue(state == kLanRacing || state == kLanEnded);
}

QFRValue& tws_Script_net_host_start(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_host_start", 1);
    Run(self, other, tws_Script_net_close);
    frame.line = 2;
    SetGlobal(v_net_sock, Call(self, other, f_network_create_server_raw, 0, kLanPort, 1));
    if (Global(v_net_sock) < 0) {
        SetGlobal(v_net_msg, Text(self, other, "net_err_port"));
        return result = QFRValue(false);
    }
    frame.line = 3;
    SetGlobal(v_net_host, true);
    SetGlobal(v_net_state, kLanWaiting);
    SetGlobal(v_net_msg, Text(self, other, "net_waiting"));
    return result = QFRValue(true);
}

QFRValue& tws_Script_net_join(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_join", 1);
    const QFRValue ip = Arg(argc, args, 0);
    Run(self, other, tws_Script_net_close);
    frame.line = 2;
    SetGlobal(v_net_sock, Call(self, other, f_network_create_socket, 0));
    if (Global(v_net_sock) < 0) {
        SetGlobal(v_net_msg, Text(self, other, "net_err_socket"));
        return result = QFRValue(false);
    }
    frame.line = 3;
    SetGlobal(v_net_ip, ip);
    SetGlobal(v_net_peer, Global(v_net_sock));
    SetGlobal(v_net_host, false);
    SetGlobal(v_net_state, kLanDialing);
    SetGlobal(v_net_msg, Text(self, other, "net_dialing") + Str(" ") + ip);
    frame.line = 4;
    // An address that does not resolve, or a connect refused at once, has no event to
    // come: say so now instead of dialling for ever.
    if (Call(self, other, f_network_connect_raw_async, Global(v_net_sock), ip, kLanPort) < 0) {
        SetGlobal(v_net_msg, Text(self, other, "net_err_connect"));
        Run(self, other, tws_Script_net_close);
        return result = QFRValue(false);
    }
    return result = QFRValue(true);
}

QFRValue& tws_Script_net_close(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_close", 1);
    const QFRValue sock = Global(v_net_sock), peer = Global(v_net_peer);
    if (Global(v_net_state) != kLanIdle && peer >= 0) Run(self, other, tws_Script_net_send_bye);
    frame.line = 2;
    if (sock >= 0) Call(self, other, f_network_destroy, sock);
    if (peer >= 0 && peer != sock) Call(self, other, f_network_destroy, peer);
    frame.line = 3;
    SetGlobal(v_net_sock, -1);
    SetGlobal(v_net_peer, -1);
    SetGlobal(v_net_state, kLanIdle);
    SetGlobal(v_net_rx_len, 0);
    SetRival(v_active, false);
    SetRival(v_finished, false);
    return result = Undefined();
}

// One received frame, its payload at the receive store's read position.
QFRValue& tws_Script_net_handle(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_handle", 1);
    result = Undefined();
    const QFRValue kind = Arg(argc, args, 0);
    if (kind == kLanHello) {
        Hello(self, other);
    } else if (kind == kLanReady) {
        frame.line = 2;
        if (bool(Global(v_net_host))) {
            Run(self, other, tws_Script_net_send_start);
            Run(self, other, tws_Script_net_race_begin);
        }
    } else if (kind == kLanStart) {
        frame.line = 3;
        SetGlobal(v_net_seed, Read(self, other, kU32));
        Run(self, other, tws_Script_net_race_begin);
    } else if (kind == kLanState) {
        frame.line = 4;
        const QFRValue pos = Read(self, other, kU32), x = Read(self, other, kS16), kmh = Read(self, other, kU16),
                       frm = Read(self, other, kU8), flags = Read(self, other, kU8);
        SetRival(v_pos, pos / 100.0);
        SetRival(v_x, x / 1000.0);
        SetRival(v_kmh, kmh);
        SetRival(v_frm, frm);
        SetRival(v_flags, flags);
        SetRival(v_active, true);
    } else if (kind == kLanFinish) {
        frame.line = 5;
        const QFRValue time = Read(self, other, kU32), score = Read(self, other, kU32);
        SetRival(v_finished, true);
        SetRival(v_time_ms, time);
        SetRival(v_score, score);
        if (Global(v_net_result) == 0) SetGlobal(v_net_result, 2);
    } else if (kind == kLanBye) {
        frame.line = 6;
        SetGlobal(v_net_msg, Text(self, other, "net_left"));
        SetRival(v_active, false);
        SetGlobal(v_net_state, kLanEnded);
    }
    return result;
}

QFRValue& tws_Script_net_race_begin(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_race_begin", 1);
    SetGlobal(v_net_state, kLanRacing);
    SetGlobal(v_net_result, 0);
    frame.line = 2;
    SetGlobal(v_mode, kModeLan);
    SetGlobal(v_cur_stage, Global(v_net_stage));
    SetGlobal(v_path, Array(self, other, Global(v_net_stage)));
    SetGlobal(v_stage_times, Array(self, other));
    for (const GameVar* zero : {&v_run_score, &v_run_time, &v_crashes, &v_run_dist}) SetGlobal(*zero, 0);
    SetGlobal(v_run_time_left, Run(self, other, tws_Script_stage_time_start));
    SetGlobal(v_new_veh, -1);
    frame.line = 3;
    Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomRace));
    return result = Undefined();
}

QFRValue& tws_Script_net_update(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_update", 1);
    result = Undefined();
    const QFRValue state = Global(v_net_state);
    if (state == kLanIdle) return result;
    const QFRValue dt = Arg(argc, args, 0);
    SetGlobal(v_net_quiet, Global(v_net_quiet) + dt);
    frame.line = 2;
    if (state == kLanRacing && Global(v_net_quiet) > kLanSilenceLimit) {
        SetGlobal(v_net_msg, Text(self, other, "net_lost"));
        SetRival(v_active, false);
        SetGlobal(v_net_state, kLanEnded);
    } else if (state == kLanRacing && BuiltinValue(self, b_room) == AssetRef(kAssetRoom, kRoomRace)) {
        frame.line = 3;
        SetGlobal(v_net_send_t, Global(v_net_send_t) - dt);
        // By its sign: three steps leave a residue of 7e-18 that the epsilon would call 0,
        // and the state goes out every fourth step, not every third.
        if (Call(self, other, f_sign, Global(v_net_send_t)) <= 0) {
            SetGlobal(v_net_send_t, kLanStateInterval);
            Run(self, other, tws_Script_net_send_state);
        }
    }
    return result;
}

QFRValue& tws_Script_net_finish(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_finish", 1);
    if (Global(v_net_result) == 0) SetGlobal(v_net_result, 1);
    Run(self, other, tws_Script_net_send_finish, Arg(argc, args, 0), Arg(argc, args, 1));
    SetGlobal(v_net_state, kLanEnded);
    return result = Undefined();
}

// The segment that holds the rival car, -1 when none is in play or there is no road. Its
// pos is its camera's, as the player's is: the car stands kCarAhead further on, and a
// rival at the player's side must be drawn there (not at the camera, out of view).
QFRValue& tws_Script_net_rival_seg(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_rival_seg", 1);
    const QFRValue rival = Global(v_rival);
    const QFRValue active = Call(self, other, f_variable_struct_get, rival, "active");
    const QFRValue count = Call(self, other, f_array_length, Global(v_segs));
    frame.line = 2;
    if (IsUndefined(active) || !bool(active) || count == 0) {
        result = -1;
        return result;
    }
    frame.line = 3;
    result = Call(self, other, f_clamp, Call(self, other, f_floor, (Member(rival, v_pos) + kCarAhead) / double(kSegmentLength)), 0, count - 1);
    return result;
}

// ---------------------------------------------------------------- wire protocol
// Frames are built in the send buffer net_tx; received bytes collect in net_rx and are
// cut into frames there. Every frame is handled at the store's front and takes exactly its length off it, so
// a frame shorter than its kind reads on into what follows and the next frame is still
// found where its length says.

namespace {

// Beside the link control's buffer, socket and car names above.
GameFunc f_buffer_seek{"buffer_seek"}, f_buffer_write{"buffer_write"}, f_buffer_tell{"buffer_tell"},
    f_buffer_peek{"buffer_peek"}, f_buffer_copy{"buffer_copy"}, f_buffer_delete{"buffer_delete"},
    f_network_send_raw{"network_send_raw"}, f_string_copy{"string_copy"},
    f_string_byte_length{"string_byte_length"}, f_string_byte_at{"string_byte_at"}, f_max{"max"},
    f_round{"round"};

GameVar v_profile_name{"profile_name"}, v_vehicle{"vehicle"}, v_pl{"pl"}, v_speed{"speed"}, v_turbo{"turbo"},
    v_spin{"spin"}, v_k_brake{"k_brake"}, v_siren_on{"siren_on"},
    v_net_send_begin{"net_send_begin"}, v_net_send_end{"net_send_end"}, v_net_send_hello{"net_send_hello"},
    v_net_send_ready{"net_send_ready"}, v_net_send_start{"net_send_start"}, v_net_send_state{"net_send_state"},
    v_net_send_finish{"net_send_finish"}, v_net_send_bye{"net_send_bye"}, v_net_receive{"net_receive"};

constexpr int kFixed = 0;

bool NoPeer() { return Global(v_net_peer) < 0; }

void Put(CInstance* self, CInstance* other, int type, const QFRValue& value)
{
    Call(self, other, f_buffer_write, Global(v_net_tx), type, value);
}

}  // namespace

QFRValue& tws_Script_net_send_begin(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_send_begin", 1);
    const QFRValue tx = Global(v_net_tx);
    Call(self, other, f_buffer_seek, tx, 0, 0);
    Call(self, other, f_buffer_write, tx, kU16, 0);
    Call(self, other, f_buffer_write, tx, kU8, Arg(argc, args, 0));
    return result = tx;
}

QFRValue& tws_Script_net_send_end(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_send_end", 1);
    result = Undefined();
    if (NoPeer()) return result;
    frame.line = 2;
    const QFRValue tx = Global(v_net_tx);
    const QFRValue n = Call(self, other, f_buffer_tell, tx);
    Call(self, other, f_buffer_seek, tx, 0, 0);
    Call(self, other, f_buffer_write, tx, kU16, n - 2);
    Call(self, other, f_network_send_raw, Global(v_net_peer), tx, n);
    return result;
}

QFRValue& tws_Script_net_send_hello(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_send_hello", 1);
    result = Undefined();
    if (NoPeer()) return result;
    frame.line = 2;
    QFRValue name = Global(v_profile_name);
    if (name == Str("")) name = Str("GAST");
    name = Call(self, other, f_string_copy, name, 1, 16);
    const QFRValue n = Call(self, other, f_string_byte_length, name);
    frame.line = 3;
    Run(self, other, tws_Script_net_send_begin, kLanHello);
    Put(self, other, kU8, kLanVersion);
    Put(self, other, kU8, Global(v_cup));
    Put(self, other, kU8, Global(v_net_stage));
    Put(self, other, kU8, Global(v_vehicle));
    Put(self, other, kU32, Global(v_net_seed));
    Put(self, other, kU8, n);
    frame.line = 4;
    for (QFRValue i = 1; i <= n; i += 1) Put(self, other, kU8, Call(self, other, f_string_byte_at, name, i));
    Run(self, other, tws_Script_net_send_end);
    return result;
}

QFRValue& tws_Script_net_send_ready(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_send_ready", 1);
    result = Undefined();
    if (NoPeer()) return result;
    Run(self, other, tws_Script_net_send_begin, kLanReady);
    Run(self, other, tws_Script_net_send_end);
    return result;
}

QFRValue& tws_Script_net_send_start(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_send_start", 1);
    result = Undefined();
    if (NoPeer()) return result;
    Run(self, other, tws_Script_net_send_begin, kLanStart);
    Put(self, other, kU32, Global(v_net_seed));
    Run(self, other, tws_Script_net_send_end);
    return result;
}

// The own car now: position in hundredths, lateral offset in thousandths (±32 at
// most), the shown speed, the sprite frame and the brake/turbo/spin/siren bits.
QFRValue& tws_Script_net_send_state(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_send_state", 1);
    result = Undefined();
    if (NoPeer()) return result;
    frame.line = 2;
    const QFRValue p = Global(v_pl);
    const QFRValue pos = Call(self, other, f_max, 0, Call(self, other, f_floor, Member(p, v_pos) * 100));
    const QFRValue x = Call(self, other, f_clamp, Call(self, other, f_round, Member(p, v_x) * 1000), -32000, 32000);
    const QFRValue kmh =
        Call(self, other, f_clamp, Run(self, other, tws_Script_speed_kmh, Member(p, v_speed)), 0, 999);
    const QFRValue frm = Call(self, other, f_floor, Member(Run(self, other, tws_Script_player_sprite), v_frm)) % 256;
    frame.line = 3;
    int flags = 0;
    if (bool(Global(v_k_brake))) flags += 1;
    if (Member(p, v_turbo) > 0) flags += 2;
    if (Member(p, v_spin) > 0) flags += 4;
    if (bool(Global(v_siren_on))) flags += 8;
    frame.line = 4;
    Run(self, other, tws_Script_net_send_begin, kLanState);
    Put(self, other, kU32, pos);
    Put(self, other, kS16, x);
    Put(self, other, kU16, kmh);
    Put(self, other, kU8, frm);
    Put(self, other, kU8, flags);
    Run(self, other, tws_Script_net_send_end);
    return result;
}

QFRValue& tws_Script_net_send_finish(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_send_finish", 1);
    result = Undefined();
    if (NoPeer()) return result;
    Run(self, other, tws_Script_net_send_begin, kLanFinish);
    Put(self, other, kU32, Call(self, other, f_max, 0, Call(self, other, f_floor, Arg(argc, args, 0))));
    Put(self, other, kU32, Call(self, other, f_max, 0, Call(self, other, f_floor, Arg(argc, args, 1))));
    Run(self, other, tws_Script_net_send_end);
    return result;
}

QFRValue& tws_Script_net_send_bye(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_send_bye", 1);
    result = Undefined();
    if (NoPeer()) return result;
    Run(self, other, tws_Script_net_send_begin, kLanBye);
    Run(self, other, tws_Script_net_send_end);
    return result;
}

// Appends a delivery to the receive store and handles every whole frame in it, in
// order, each from the store's front: what follows a handled frame moves to the front.
QFRValue& tws_Script_net_receive(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_receive", 1);
    result = Undefined();
    const QFRValue size = Arg(argc, args, 1);
    if (!(size > 0)) return result;
    frame.line = 2;
    const QFRValue rx = Global(v_net_rx);
    QFRValue len = Global(v_net_rx_len);
    // A frame of length 0 at the front stops the link's reading until it is closed. What
    // arrives behind it would never be read, and a peer that keeps sending would grow the
    // store without end: it is not kept.
    if (len >= 2 && Call(self, other, f_buffer_peek, rx, 0, kU16) < 1) {
        SetGlobal(v_net_quiet, 0);
        return result;
    }
    Call(self, other, f_buffer_copy, Arg(argc, args, 0), 0, size, rx, len);
    len = len + size;
    SetGlobal(v_net_rx_len, len);
    SetGlobal(v_net_quiet, 0);
    frame.line = 3;
    while (Global(v_net_rx_len) >= 2) {
        Call(self, other, f_buffer_seek, rx, 0, 0);
        const QFRValue length = Call(self, other, f_buffer_read, rx, kU16);
        if (length < 1 || Global(v_net_rx_len) < length + 2) break;
        frame.line = 4;
        Call(self, other, f_buffer_seek, rx, 0, 2);
        const QFRValue kind = Call(self, other, f_buffer_read, rx, kU8);
        Run(self, other, tws_Script_net_handle, kind, length - 1);
        // A handler that closed the link emptied the store: taking the frame off it
        // would leave a count below zero behind.
        if (Global(v_net_rx_len) == 0) return result;
        frame.line = 5;
        const QFRValue rest = Global(v_net_rx_len) - (length + 2);
        if (rest > 0) {
            const QFRValue tmp = Call(self, other, f_buffer_create, rest, kFixed, 1);
            Call(self, other, f_buffer_copy, rx, length + 2, rest, tmp, 0);
            Call(self, other, f_buffer_copy, tmp, 0, rest, rx, 0);
            Call(self, other, f_buffer_delete, tmp);
        }
        SetGlobal(v_net_rx_len, rest);
    }
    return result;
}

// ---------------------------------------------------------------- the unit's global script

QFRValue& tws_GlobalScript_scr_net(SCRIPT_PARAMS)
{
    BindGlobal(v_net_init, tws_Script_net_init);
    BindGlobal(v_net_on, tws_Script_net_on);
    BindGlobal(v_net_host_start, tws_Script_net_host_start);
    BindGlobal(v_net_join, tws_Script_net_join);
    BindGlobal(v_net_close, tws_Script_net_close);
    BindGlobal(v_net_handle, tws_Script_net_handle);
    BindGlobal(v_net_race_begin, tws_Script_net_race_begin);
    BindGlobal(v_net_update, tws_Script_net_update);
    BindGlobal(v_net_finish, tws_Script_net_finish);
    BindGlobal(v_net_rival_seg, tws_Script_net_rival_seg);
    BindGlobal(v_net_send_begin, tws_Script_net_send_begin);
    BindGlobal(v_net_send_end, tws_Script_net_send_end);
    BindGlobal(v_net_send_hello, tws_Script_net_send_hello);
    BindGlobal(v_net_send_ready, tws_Script_net_send_ready);
    BindGlobal(v_net_send_start, tws_Script_net_send_start);
    BindGlobal(v_net_send_state, tws_Script_net_send_state);
    BindGlobal(v_net_send_finish, tws_Script_net_send_finish);
    BindGlobal(v_net_send_bye, tws_Script_net_send_bye);
    BindGlobal(v_net_receive, tws_Script_net_receive);
    return result;
}
