// obj_net: the game's one persistent object, which receives its asynchronous events.
// Create keeps it through every room change; the HTTP event hands each reply to the
// online score client.
#include "net/net.h"
#include "persist/persist.h"

namespace {

BuiltinVar b_persistent{"persistent"}, b_async_load{"async_load"};
GameFunc f_ds_map_find_value{"ds_map_find_value"};

}  // namespace

void tws_Object_obj_net_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_net_Create_0", 1);
    SetBuiltinValue(self, b_persistent, QFRValue(true));
}

void tws_Object_obj_net_Other_62(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_net_Other_62", 1);
    const QFRValue map = BuiltinValue(self, b_async_load);
    Run(self, other, tws_Script_online_result, Call(self, other, f_ds_map_find_value, map, Str("id")),
        Call(self, other, f_ds_map_find_value, map, Str("status")),
        Call(self, other, f_ds_map_find_value, map, Str("http_status")),
        Call(self, other, f_ds_map_find_value, map, Str("result")));
}
