// The compiled code of the GUI hit fixture game (tests/data/platform/gui_fixture_game.json),
// linked into gui_hit_runner through InitLLVM. Its one object, obj_gui_button, as its
// source would read:
//     Create:   window_set_size(1024, 768); window_center(); display_set_gui_size(160, 112);
//     Step:     if (mouse_check_button_released(mb_left)) show_debug_message("gui release");
//               if (mouse_check_button_pressed(mb_left)) {
//                   var gx = device_mouse_x_to_gui(0), gy = device_mouse_y_to_gui(0);
//                   var hit = point_in_rectangle(gx, gy, 100, 20, 140, 40);
//                   show_debug_message("gui click " + string(gx) + " " + string(gy) + (hit ? " hit" : " miss"));
//                   if (hit) game_end();
//               }
//     Draw GUI: draw_set_colour(c_red); draw_rectangle(100, 20, 140, 40, false);
#pragma once

#include "script/llvm_vars.h"

namespace gui_fixture {

constexpr int kWindowW = 1024, kWindowH = 768;
constexpr int kGuiW = 160, kGuiH = 112;           // half the room each way
constexpr int kBoxX0 = 100, kBoxY0 = 20, kBoxX1 = 140, kBoxY1 = 40;   // GUI units

void FillLinkRecord(SLLVMVars* vars);

}  // namespace gui_fixture
