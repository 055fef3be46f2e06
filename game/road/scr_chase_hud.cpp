// The chase overlay: the player's task, three ram boxes, the distance to the other car and
// the hit message after a ram. The message's time is counted down here, by 1/60 on each
// drawn frame, so it follows drawn frames and runs on while the race is paused.
#include "road/hud.h"

#include "race/race.h"

namespace {

GameFunc f_draw_set_colour{"draw_set_colour"}, f_draw_rectangle{"draw_rectangle"}, f_min{"min"}, f_abs{"abs"}, f_round{"round"}, f_string{"string"};

GameVar v_chase_rams{"chase_rams"}, v_chase_bump{"chase_bump"}, v_rival{"rival"}, v_active{"active"}, v_pos{"pos"},
    v_pl{"pl"};

constexpr int kTask = 0xC3A596, kLanded = 0x3C46E6, kOpen = 0x462E28, kFrame = 0xE6D2C8, kDistance = 0x78E2FF,
              kHit = 0x505AFF;
constexpr int kBoxW = 12, kBoxH = 8, kBoxGap = 4, kTaskY = 44;

}  // namespace

QFRValue& tws_Script_hud_chase(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_chase", 1);
    if (!bool(Run(self, other, tws_Script_chase_on))) return result = Undefined();
    frame.line = 2;
    const QFRValue task = bool(Run(self, other, tws_Script_chase_player_is_runner))
                              ? hud::L(self, other, "chase_task_run")
                              : hud::L(self, other, "chase_task_cop");
    hud::Shadowed(self, other, 160, kTaskY, task, 1, kTask, 1);

    frame.line = 3;
    const double left = 160 - (3 * (kBoxW + kBoxGap) - kBoxGap) * 0.5;
    for (int i = 0; i < 3; ++i) {
        const double x = left + i * (kBoxW + kBoxGap);
        Call(self, other, f_draw_set_colour, QFRValue(i) < Global(v_chase_rams) ? kLanded : kOpen);
        Call(self, other, f_draw_rectangle, x, kTaskY + 11, x + kBoxW, kTaskY + 11 + kBoxH, false);
        Call(self, other, f_draw_set_colour, kFrame);
        Call(self, other, f_draw_rectangle, x, kTaskY + 11, x + kBoxW, kTaskY + 11 + kBoxH, true);
    }

    frame.line = 4;
    const QFRValue rival = Global(v_rival);
    if (bool(Member(rival, v_active))) {
        const QFRValue d = (Member(rival, v_pos) - Member(Global(v_pl), v_pos)) / QFRValue(kSegmentLength) * 2;
        const QFRValue line = Call(self, other, f_string, Call(self, other, f_abs, Call(self, other, f_round, d))) +
                              Str(" M ") + (d >= 0 ? Str(">") : Str("<"));
        hud::Shadowed(self, other, 160, kTaskY + 23, line, 1, kDistance, 1);
    }

    frame.line = 5;
    if (Global(v_chase_bump) > 0) {
        SetGlobal(v_chase_bump, Global(v_chase_bump) - 1.0 / 60.0);
        const QFRValue a = Call(self, other, f_min, 1, Global(v_chase_bump));
        const QFRValue hit = hud::L(self, other, "chase_ram");
        hud::Px(self, other, 163, 99, hit, 3, 0x000000, 1, a * 0.75);
        hud::Px(self, other, 160, 96, hit, 3, kHit, 1, a);
    }
    return result = Undefined();
}
