// scr_lan: the LAN link's reset, as the boot runs it. The rival car is an empty record
// until the race is built.
#include "net/net.h"

namespace {

GameFunc f_buffer_create{"buffer_create"}, f_array_length{"array_length"}, f_clamp{"clamp"}, f_floor{"floor"},
    f_variable_struct_get{"variable_struct_get"};

// Here pos is read as a member of the rival record, while net_init and net_rival_seg are the names
// the two scripts below are bound to.
GameVar v_net_state{"net_state"}, v_net_host{"net_host"}, v_net_sock{"net_sock"}, v_net_peer{"net_peer"},
    v_net_ip{"net_ip"}, v_net_msg{"net_msg"}, v_net_name{"net_name"}, v_net_seed{"net_seed"},
    v_net_stage{"net_stage"}, v_net_send_t{"net_send_t"}, v_net_quiet{"net_quiet"}, v_net_result{"net_result"},
    v_net_rx{"net_rx"}, v_net_rx_len{"net_rx_len"}, v_net_tx{"net_tx"}, v_rival_seg{"rival_seg"},
    v_rival_sx{"rival_sx"}, v_rival_sy{"rival_sy"}, v_rival_scale{"rival_scale"}, v_rival{"rival"},
    v_net_init{"net_init"}, v_segs{"segs"}, v_pos{"pos"}, v_net_rival_seg{"net_rival_seg"};

// A grow buffer enlarges itself when a write passes its end, so 4096 and 64 below are starting
// sizes, not limits.
constexpr int kBufferGrow = 1;

}  // namespace

QFRValue& tws_Script_net_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_init", 1);
    SetGlobal(v_net_state, 0);
    SetGlobal(v_net_host, false);
    // A negative handle means no socket; the send scripts test net_peer < 0 and then send nothing.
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
    // Alignment 1 adds no padding between values, which the back-to-back frames depend on.
    SetGlobal(v_net_rx, Call(self, other, f_buffer_create, 4096, kBufferGrow, 1));
    // Counts the received bytes still held, which the buffer's own size does not tell.
    SetGlobal(v_net_rx_len, 0);
    SetGlobal(v_net_tx, Call(self, other, f_buffer_create, 64, kBufferGrow, 1));
    frame.line = 3;
    SetGlobal(v_rival_seg, -1);
    SetGlobal(v_rival_sx, -1);
    SetGlobal(v_rival_sy, 0);
    SetGlobal(v_rival_scale, 0);
    SetGlobal(v_rival, NewEmptyStruct(self, other));
    return result;
}

// The segment that holds the rival car, -1 when none is in play (the boot's empty
// record counts as not in play) or there is no road.
QFRValue& tws_Script_net_rival_seg(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_net_rival_seg", 1);
    const QFRValue rival = Global(v_rival);
    // Looked up by name because variable_struct_get gives undefined for a missing member, as in
    // the empty record.
    const QFRValue active = Call(self, other, f_variable_struct_get, rival, "active");
    const QFRValue count = Call(self, other, f_array_length, Global(v_segs));
    frame.line = 2;
    // The undefined test must come first so that bool never sees undefined; a count of 0 would
    // leave the clamp below an upper bound of -1.
    if (IsUndefined(active) || !bool(active) || count == 0) {
        result = -1;
        return result;
    }
    frame.line = 3;
    // A segment spans 200 units: pos 1250 gives 6.25, so segment 6. With 300 segments, pos 70000
    // gives 350 and is held at 299.
    result = Call(self, other, f_clamp, Call(self, other, f_floor, Member(rival, v_pos) / 200.0), 0, count - 1);
    return result;
}

QFRValue& tws_GlobalScript_scr_lan(SCRIPT_PARAMS)
{
    // Only binds the names; neither script runs here.
    BindGlobal(v_net_init, tws_Script_net_init);
    BindGlobal(v_net_rival_seg, tws_Script_net_rival_seg);
    return result;
}
