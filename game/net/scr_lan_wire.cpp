// scr_lan, the wire half: frames of a u16 length (kind plus payload), a u8 kind and the
// payload, little-endian, back to back on a raw TCP stream. Frames are built in the
// send buffer net_tx; received bytes collect in net_rx and are cut into frames there.
// Every frame is handled at the store's front and takes exactly its length off it, so
// a frame shorter than its kind reads on into what follows and the next frame is still
// found where its length says.
#include "foundation/foundation.h"
#include "net/net.h"
#include "race/race.h"

namespace {

GameFunc f_buffer_seek{"buffer_seek"}, f_buffer_write{"buffer_write"}, f_buffer_tell{"buffer_tell"},
    f_buffer_peek{"buffer_peek"}, f_buffer_read{"buffer_read"}, f_buffer_copy{"buffer_copy"}, f_buffer_create{"buffer_create"},
    f_buffer_delete{"buffer_delete"}, f_network_send_raw{"network_send_raw"}, f_string_copy{"string_copy"},
    f_string_byte_length{"string_byte_length"}, f_string_byte_at{"string_byte_at"}, f_max{"max"},
    f_floor{"floor"}, f_round{"round"}, f_clamp{"clamp"};

GameVar v_net_tx{"net_tx"}, v_net_rx{"net_rx"}, v_net_rx_len{"net_rx_len"}, v_net_peer{"net_peer"},
    v_net_quiet{"net_quiet"}, v_net_seed{"net_seed"}, v_net_stage{"net_stage"},
    v_profile_name{"profile_name"}, v_cup{"cup"}, v_vehicle{"vehicle"}, v_pl{"pl"}, v_pos{"pos"}, v_x{"x"},
    v_speed{"speed"}, v_turbo{"turbo"}, v_spin{"spin"}, v_frm{"frm"}, v_k_brake{"k_brake"}, v_siren_on{"siren_on"},
    v_net_send_begin{"net_send_begin"}, v_net_send_end{"net_send_end"}, v_net_send_hello{"net_send_hello"},
    v_net_send_ready{"net_send_ready"}, v_net_send_start{"net_send_start"}, v_net_send_state{"net_send_state"},
    v_net_send_finish{"net_send_finish"}, v_net_send_bye{"net_send_bye"}, v_net_receive{"net_receive"};

constexpr int kU8 = 1, kU16 = 3, kS16 = 4, kU32 = 5;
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

void BindLanWireGlobals()
{
    BindGlobal(v_net_send_begin, tws_Script_net_send_begin);
    BindGlobal(v_net_send_end, tws_Script_net_send_end);
    BindGlobal(v_net_send_hello, tws_Script_net_send_hello);
    BindGlobal(v_net_send_ready, tws_Script_net_send_ready);
    BindGlobal(v_net_send_start, tws_Script_net_send_start);
    BindGlobal(v_net_send_state, tws_Script_net_send_state);
    BindGlobal(v_net_send_finish, tws_Script_net_send_finish);
    BindGlobal(v_net_send_bye, tws_Script_net_send_bye);
    BindGlobal(v_net_receive, tws_Script_net_receive);
}
