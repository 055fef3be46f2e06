// A stand-in for the player car's drawing until its issue: the vehicle's body sprite in
// the frame for its steering and motion phase, at the car's screen anchor.
#include "race/race.h"

namespace {

GameFunc f_draw_sprite_ext{"draw_sprite_ext"};
GameVar v_spr{"spr"}, v_frm{"frm"}, v_y{"y"}, v_scale{"scale"};

}  // namespace

QFRValue& tws_Script_player_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_player_draw", 1);
    const QFRValue pick = Run(self, other, tws_Script_player_sprite);
    const QFRValue anchor = Run(self, other, tws_Script_player_anchor);
    frame.line = 2;
    Call(self, other, f_draw_sprite_ext, Member(pick, v_spr), Member(pick, v_frm), 160, Member(anchor, v_y),
         Member(anchor, v_scale), Member(anchor, v_scale), 0, 0xFFFFFF, 1);
    return result = Undefined();
}
