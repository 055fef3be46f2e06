// The front-end screens and the widgets they share.
#pragma once

#include "support/game_support.h"

DECLARE_SCRIPT(tws_Script_menu_bg);
DECLARE_SCRIPT(tws_Script_menu_title);
DECLARE_SCRIPT(tws_Script_menu_row_at);
DECLARE_SCRIPT(tws_Script_menu_row);
DECLARE_SCRIPT(tws_Script_menu_onoff);
DECLARE_SCRIPT(tws_Script_menu_hint);
DECLARE_SCRIPT(tws_Script_menu_navigate);

// ---------------------------------------------------------------- the run's screens
// Title, selection, result and name entry: rooms, sprites and sounds they name.
constexpr int kRoomNameEntry = 6;
constexpr int kRoomHighScores = 9;
constexpr int kRoomLanMenu = 10;
constexpr int kRoomChaseMenu = 11;
constexpr int kRoomProfile = 12;
constexpr int kRoomGarageScreen = 18;
constexpr int kSprLinkIcon = 66;                   // 16 x 16, origin top-left
constexpr int kSprLogo = 67;                       // origin top-centre
constexpr int kSndMenuConfirm = 33;
constexpr int kSndNameStored = 23;                 // the chime of a stored score entry
