// The LAN link between two games: the unit scr_net (the link's control and state and
// its wire protocol, scr_net.cpp), the link object (obj_lan.cpp) and the LAN menu
// (obj_lanmenu.cpp).
#pragma once

#include "support/game_support.h"

// ---------------------------------------------------------------- wire protocol
constexpr int kLanPort = 26550;
constexpr int kLanVersion = 1;
// Message kinds, the frame's third byte.
constexpr int kLanHello = 1, kLanReady = 2, kLanStart = 3, kLanState = 4, kLanFinish = 5, kLanBye = 6;

DECLARE_SCRIPT(tws_Script_net_send_begin);
DECLARE_SCRIPT(tws_Script_net_send_end);
DECLARE_SCRIPT(tws_Script_net_send_hello);
DECLARE_SCRIPT(tws_Script_net_send_ready);
DECLARE_SCRIPT(tws_Script_net_send_start);
DECLARE_SCRIPT(tws_Script_net_send_state);
DECLARE_SCRIPT(tws_Script_net_send_finish);
DECLARE_SCRIPT(tws_Script_net_send_bye);
DECLARE_SCRIPT(tws_Script_net_receive);

// ---------------------------------------------------------------- link control
// Link states.
constexpr int kLanIdle = 0, kLanWaiting = 1, kLanDialing = 2, kLanConnected = 3, kLanRacing = 4, kLanEnded = 5;
constexpr double kLanSilenceLimit = 6;             // seconds without bytes in a race
constexpr double kLanStateInterval = 0.05;         // seconds between state messages

DECLARE_SCRIPT(tws_Script_net_init);
DECLARE_SCRIPT(tws_Script_rival_car);
DECLARE_SCRIPT(tws_Script_net_on);
DECLARE_SCRIPT(tws_Script_net_host_start);
DECLARE_SCRIPT(tws_Script_net_join);
DECLARE_SCRIPT(tws_Script_net_close);
DECLARE_SCRIPT(tws_Script_net_handle);
DECLARE_SCRIPT(tws_Script_net_race_begin);
DECLARE_SCRIPT(tws_Script_net_update);
DECLARE_SCRIPT(tws_Script_net_finish);
DECLARE_SCRIPT(tws_Script_net_rival_seg);

// ---------------------------------------------------------------- link object and menu
void tws_Object_obj_lan_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_lan_Other_68(CInstance* self, CInstance* other);
void tws_Object_obj_lan_CleanUp_0(CInstance* self, CInstance* other);
void tws_Object_obj_lanmenu_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_lanmenu_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_lanmenu_Draw_0(CInstance* self, CInstance* other);
void tws_Object_obj_lanmenu_CleanUp_0(CInstance* self, CInstance* other);
