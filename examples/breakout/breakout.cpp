// The compiled code of the breakout game, each handler under the script it stands for,
// one line of C++ for a line of script (the kit's helpers, support/game_support.h).
//
// Objects, in the manifest's order: obj_game 0 (the score), obj_paddle 1, obj_brick 2,
// obj_ball 3; the one sound, snd_hit, is sound 0.
#include "support/game_support.h"

namespace {

constexpr int kLeft = 37, kRight = 39;                 // vk_left, vk_right
constexpr int kWhite = 0xFFFFFF;                       // c_white (colours are 0xBBGGRR)
constexpr int kBrick = 2;                              // obj_brick
constexpr int kHitSound = 0;                           // snd_hit

GameVar v_score{"score"};
BuiltinVar v_x{"x"}, v_y{"y"}, v_hspeed{"hspeed"}, v_vspeed{"vspeed"}, v_id{"id"};
GameFunc f_keyboard_check{"keyboard_check"}, f_clamp{"clamp"}, f_abs{"abs"}, f_string{"string"},
    f_draw_set_colour{"draw_set_colour"}, f_draw_text{"draw_text"}, f_instance_number{"instance_number"},
    f_instance_destroy{"instance_destroy"}, f_room_restart{"room_restart"}, f_audio_play_sound{"audio_play_sound"},
    f_show_debug_message{"show_debug_message"};

}  // namespace

// obj_game, Create: global.score = 0;
void tws_Object_obj_game_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_game_Create_0", 1);
    SetGlobal(v_score, QFRValue(0));
}

// obj_game, Draw: draw_set_colour(c_white); draw_text(8, 4, "Score: " + string(global.score));
void tws_Object_obj_game_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_game_Draw_0", 1);
    Call(self, other, f_draw_set_colour, kWhite);
    Call(self, other, f_draw_text, 8, 4, Str("Score: ") + Call(self, other, f_string, Global(v_score)));
}

// obj_paddle, Step: x = clamp(x + (keyboard_check(vk_right) - keyboard_check(vk_left)) * 5, 20, 300);
void tws_Object_obj_paddle_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_paddle_Step_0", 1);
    auto key = [&](int code) { return Call(self, other, f_keyboard_check, code); };
    SetBuiltinValue(self, v_x,
                    Call(self, other, f_clamp, BuiltinValue(self, v_x) + (key(kRight) - key(kLeft)) * 5, 20, 300));
}

// obj_ball, Create: hspeed = 2; vspeed = -3;
void tws_Object_obj_ball_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_ball_Create_0", 1);
    SetBuiltinValue(self, v_hspeed, QFRValue(2));
    SetBuiltinValue(self, v_vspeed, QFRValue(-3));
}

// obj_ball, Step:
//     if (x < 3) hspeed = abs(hspeed);
//     if (x > 317) hspeed = -abs(hspeed);
//     if (y < 3) vspeed = abs(vspeed);
//     if (y > 224 || instance_number(obj_brick) == 0) room_restart();
void tws_Object_obj_ball_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_ball_Step_0", 1);
    const QFRValue hspeed = Call(self, other, f_abs, BuiltinValue(self, v_hspeed));
    if (BuiltinValue(self, v_x) < QFRValue(3)) SetBuiltinValue(self, v_hspeed, hspeed);
    frame.line = 2;
    if (BuiltinValue(self, v_x) > QFRValue(317)) SetBuiltinValue(self, v_hspeed, 0 - hspeed);
    frame.line = 3;
    if (BuiltinValue(self, v_y) < QFRValue(3))
        SetBuiltinValue(self, v_vspeed, Call(self, other, f_abs, BuiltinValue(self, v_vspeed)));
    frame.line = 4;
    if (BuiltinValue(self, v_y) > QFRValue(224) || Call(self, other, f_instance_number, kBrick) == QFRValue(0))
        Call(self, other, f_room_restart);
}

// obj_ball, Collision with obj_paddle: vspeed = -abs(vspeed); hspeed = (x - other.x) / 5;
void tws_Object_obj_ball_Collision_obj_paddle(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_ball_Collision_obj_paddle", 1);
    SetBuiltinValue(self, v_vspeed, 0 - Call(self, other, f_abs, BuiltinValue(self, v_vspeed)));
    SetBuiltinValue(self, v_hspeed, (BuiltinValue(self, v_x) - BuiltinValue(other, v_x)) / QFRValue(5));
}

// obj_ball, Collision with obj_brick:
//     instance_destroy(other.id); vspeed = -vspeed; global.score += 10;
//     audio_play_sound(snd_hit, 1, false); show_debug_message("score " + string(global.score));
void tws_Object_obj_ball_Collision_obj_brick(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_ball_Collision_obj_brick", 1);
    Call(self, other, f_instance_destroy, BuiltinValue(other, v_id));
    SetBuiltinValue(self, v_vspeed, 0 - BuiltinValue(self, v_vspeed));
    SetGlobal(v_score, Global(v_score) + 10);
    frame.line = 2;
    Call(self, other, f_audio_play_sound, kHitSound, 1, false);
    Call(self, other, f_show_debug_message, Str("score ") + Call(self, other, f_string, Global(v_score)));
}
