// The compiled code of the hello game: one object, obj_player, moved with the arrow keys.
// Each handler is the compiled form of its script, one line of C++ for a line of script,
// written with the kit's helpers (support/game_support.h).
//
// Each handler is named as the game-data writer names it (tws_Object_<object>_<Event>_<n>)
// and defined outside any namespace: pelmont_add_game makes the link record's code table
// of these names in the order the manifest gives them. The variables and built-ins the
// code names are declared once, as GameVar (the game's own), BuiltinVar (the runtime's)
// and GameFunc (a built-in function); the runner gives them their ids when the game loads.
#include "support/game_support.h"

namespace {

constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;  // vk_left ... vk_down
constexpr int kWhite = 0xFFFFFF;                              // c_white (colours are 0xBBGGRR)

GameVar v_speed_px{"speed_px"};
BuiltinVar v_x{"x"}, v_y{"y"};
GameFunc f_keyboard_check{"keyboard_check"}, f_draw_self{"draw_self"}, f_draw_set_colour{"draw_set_colour"},
    f_draw_text{"draw_text"};

}  // namespace

// Create: speed_px = 3;
void tws_Object_obj_player_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_player_Create_0", 1);
    SetOwn(self, v_speed_px, QFRValue(3));
}

// Step: x += (keyboard_check(vk_right) - keyboard_check(vk_left)) * speed_px;
//       y += (keyboard_check(vk_down) - keyboard_check(vk_up)) * speed_px;
void tws_Object_obj_player_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_player_Step_0", 1);
    auto key = [&](int code) { return Call(self, other, f_keyboard_check, code); };
    SetBuiltinValue(self, v_x, BuiltinValue(self, v_x) + (key(kRight) - key(kLeft)) * Own(self, v_speed_px));
    frame.line = 2;
    SetBuiltinValue(self, v_y, BuiltinValue(self, v_y) + (key(kDown) - key(kUp)) * Own(self, v_speed_px));
}

// Draw: draw_self(); draw_set_colour(c_white); draw_text(8, 8, "Arrow keys move the ship");
void tws_Object_obj_player_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_player_Draw_0", 1);
    Call(self, other, f_draw_self);
    Call(self, other, f_draw_set_colour, kWhite);  // the drawing colour starts black
    Call(self, other, f_draw_text, 8, 8, "Arrow keys move the ship");
}
