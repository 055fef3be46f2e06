// obj_lan: the link's one persistent instance. Its step keeps the link's timers, its
// networking event turns socket events into link actions, its clean-up closes the link.
// Only events of the link's own sockets count: a closed link's events still queued in
// the same step, or a second guest once the race is set, change nothing.
#include "foundation/foundation.h"
#include "net/net.h"

namespace {

GameFunc f_ds_map_find_value{"ds_map_find_value"}, f_irandom{"irandom"}, f_network_destroy{"network_destroy"};

BuiltinVar b_async_load{"async_load"};

GameVar v_net_state{"net_state"}, v_net_host{"net_host"}, v_net_sock{"net_sock"}, v_net_peer{"net_peer"},
    v_net_quiet{"net_quiet"}, v_net_seed{"net_seed"}, v_net_msg{"net_msg"}, v_rival{"rival"}, v_active{"active"};

QFRValue Key(CInstance* self, CInstance* other, const char* key)
{
    return Call(self, other, f_ds_map_find_value, BuiltinValue(self, b_async_load), key);
}
QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }

}  // namespace

void tws_Object_obj_lan_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_lan_Step_0", 1);
    Run(self, other, tws_Script_net_update, 1.0 / 60.0);
}

void tws_Object_obj_lan_Other_68(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_lan_Other_68", 1);
    const QFRValue type = Key(self, other, "type");
    if (type == 1) {
        frame.line = 2;
        if (Key(self, other, "id") != Global(v_net_sock) || !bool(Global(v_net_host))) return;
        const QFRValue socket = Key(self, other, "socket");
        // One guest per link, taken only while the host waits for one.
        if (Global(v_net_state) != kLanWaiting || Global(v_net_peer) >= 0) {
            Call(self, other, f_network_destroy, socket);
            return;
        }
        SetGlobal(v_net_peer, socket);
        SetGlobal(v_net_quiet, 0);
        SetGlobal(v_net_seed, Call(self, other, f_irandom, 999999));
        SetGlobal(v_net_msg, Text(self, other, "net_connected"));
        Run(self, other, tws_Script_net_send_hello);
    } else if (type == 4) {
        frame.line = 3;
        if (Key(self, other, "socket") != Global(v_net_sock) || Global(v_net_state) != kLanDialing) return;
        if (bool(Key(self, other, "succeeded"))) {
            SetGlobal(v_net_peer, Global(v_net_sock));
            SetGlobal(v_net_quiet, 0);
            SetGlobal(v_net_msg, Text(self, other, "net_connected"));
        } else {
            SetGlobal(v_net_msg, Text(self, other, "net_err_connect"));
            Run(self, other, tws_Script_net_close);
        }
    } else if (type == 3) {
        frame.line = 4;
        if (Global(v_net_peer) < 0 || Key(self, other, "id") != Global(v_net_peer)) return;
        Run(self, other, tws_Script_net_receive, Key(self, other, "buffer"), Key(self, other, "size"));
    } else if (type == 2) {
        frame.line = 5;
        if (Global(v_net_peer) < 0 || Key(self, other, "socket") != Global(v_net_peer)) return;
        SetGlobal(v_net_msg, Text(self, other, "net_left"));
        SetMember(Global(v_rival), v_active, false);
        if (Global(v_net_state) == kLanRacing) {
            SetGlobal(v_net_state, kLanEnded);
            // The server has already freed its guest's slot: never destroy that id later,
            // when it may hold another socket.
            if (Global(v_net_peer) != Global(v_net_sock)) SetGlobal(v_net_peer, -1);
        } else {
            if (Global(v_net_peer) != Global(v_net_sock)) SetGlobal(v_net_peer, -1);
            Run(self, other, tws_Script_net_close);
        }
    }
}

void tws_Object_obj_lan_CleanUp_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_lan_CleanUp_0", 1);
    Run(self, other, tws_Script_net_close);
}
