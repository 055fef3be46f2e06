// The two destination signs before a fork in the cup run: the stages the left and the
// right branch lead to, the one on the car's side lit, during the last 280 segments.
#include "road/hud.h"

#include "track/track.h"

namespace {

GameVar v_mode{"mode"}, v_stage{"stage"}, v_pl{"pl"}, v_pos{"pos"}, v_x{"x"}, v_goal_seg{"goal_seg"},
    v_stage_names{"stage_names"};

constexpr int kLit = 0xA0F0FF, kUnlit = 0xC3A596;
constexpr double kShowSegments = 280;

}  // namespace

QFRValue& tws_Script_hud_fork_signs(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_fork_signs", 1);
    if (Global(v_mode) != 0) return result = Undefined();
    frame.line = 2;
    const QFRValue stage = Own(self, v_stage);
    const QFRValue l = Run(self, other, tws_Script_stage_next, stage, 0);
    const QFRValue r = Run(self, other, tws_Script_stage_next, stage, 1);
    if (l < 0 || r < 0) return result = Undefined();
    frame.line = 3;
    const QFRValue p = Global(v_pl), goal = Global(v_goal_seg);
    const QFRValue seg = Member(p, v_pos) / double(kSegmentLength);
    if (seg < goal - kShowSegments || seg > goal) return result = Undefined();
    frame.line = 4;
    const bool leftOn = Member(p, v_x) < -1.0 / 3, rightOn = Member(p, v_x) > 1.0 / 3;
    const QFRValue names = Global(v_stage_names);
    frame.line = 5;
    hud::Shadowed(self, other, 150, 58, Str("< ") + Index(names, l), 1, leftOn ? kLit : kUnlit, 2);
    frame.line = 6;
    hud::Shadowed(self, other, 170, 58, Index(names, r) + Str(" >"), 1, rightOn ? kLit : kUnlit, 0);
    return result = Undefined();
}
