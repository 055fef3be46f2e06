// The front-end screens and the widgets they share.
#pragma once

#include "support/game_support.h"

// Declares the shared menu scripts and the event handlers of the screens, with the numbers by
// which code names rooms, sprites and sounds. Scripts are declared through DECLARE_SCRIPT, while
// events are plain functions of the instance and the other instance. Handlers in the game's code
// table are weak, so a definition whose name or parameters differ from the table's leaves a null
// entry there instead of a link error.
DECLARE_SCRIPT(tws_Script_menu_bg);
DECLARE_SCRIPT(tws_Script_menu_title);
// Takes y, label, value and selected, then optionally disabled and a value colour.
DECLARE_SCRIPT(tws_Script_menu_row_at);
DECLARE_SCRIPT(tws_Script_menu_row);
DECLARE_SCRIPT(tws_Script_menu_onoff);
DECLARE_SCRIPT(tws_Script_menu_hint);
DECLARE_SCRIPT(tws_Script_menu_navigate);

// ---------------------------------------------------------------- settings and info screens
// The rooms the options hub links to and the screens that return to it.
constexpr int kRoomCredits = 7;
constexpr int kRoomAwards = 8;
// The title menu opens this room too.
constexpr int kRoomChaseMenu = 11;
constexpr int kRoomProfile = 12;
constexpr int kRoomHelp = 13;
constexpr int kRoomControls = 14;
constexpr int kRoomAudio = 15;
constexpr int kRoomVideo = 16;
constexpr int kRoomCheats = 17;
// Also opened by start on the vehicle line of the selection screen.
constexpr int kRoomGarageScreen = 18;
constexpr int kSndMenuConfirm = 33;               // every confirm on these screens
constexpr int kSprTrophy = 138;                   // frames 0-7 the awards, 8 a locked one
// Follows directly on the eight award frames, so a ninth award would need this frame moved.
constexpr int kTrophyLocked = 8;

// Fills the struct it is called on from five arguments in fixed order: kind, text, link, scale and
// y.
DECLARE_SCRIPT(tws_Script_credits_entry);
void tws_Object_obj_options_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_options_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_options_Draw_0(CInstance* self, CInstance* other);
void tws_Object_obj_audio_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_audio_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_audio_Draw_0(CInstance* self, CInstance* other);
void tws_Object_obj_controls_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_controls_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_controls_Draw_0(CInstance* self, CInstance* other);
void tws_Object_obj_help_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_help_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_help_Draw_0(CInstance* self, CInstance* other);
void tws_Object_obj_garage_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_garage_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_garage_Draw_0(CInstance* self, CInstance* other);
void tws_Object_obj_credits_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_credits_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_credits_Draw_0(CInstance* self, CInstance* other);
void tws_Object_obj_cheats_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_cheats_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_cheats_Draw_0(CInstance* self, CInstance* other);
// GameMaker runs CleanUp when the instance goes away, also at a change of room, so it covers ways
// out that Step does not see.
void tws_Object_obj_cheats_CleanUp_0(CInstance* self, CInstance* other);
void tws_Object_obj_awards_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_awards_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_awards_Draw_0(CInstance* self, CInstance* other);
void tws_Object_obj_chasemenu_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_chasemenu_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_chasemenu_Draw_0(CInstance* self, CInstance* other);
void tws_Object_obj_scores_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_scores_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_scores_Draw_0(CInstance* self, CInstance* other);
void tws_Object_obj_profile_Create_0(CInstance* self, CInstance* other);
void tws_Object_obj_profile_Step_0(CInstance* self, CInstance* other);
void tws_Object_obj_profile_Draw_0(CInstance* self, CInstance* other);

// ---------------------------------------------------------------- the run's screens
// Title, selection, result and name entry: the rooms, sprites and sounds they name
// beyond those above.
constexpr int kRoomNameEntry = 6;
constexpr int kRoomHighScores = 9;
constexpr int kRoomLanMenu = 10;
// The title draws it at like_x, like_y and tests the mouse against a box of the same corner and
// size, so a new size or origin has to be matched there.
constexpr int kSprLinkIcon = 66;                   // 16 x 16, origin top-left
// Drawn at x 160, the logo is centred whatever its scale, thanks to this origin.
constexpr int kSprLogo = 67;                       // origin top-centre
constexpr int kSndNameStored = 23;                 // the chime of a stored score entry
