// The panel that closes a stage: title, time bonus, average speed, crashes and score, and
// a blinking prompt, faded in over a third of a second from the race's panel_t. The
// drawing alpha is left at the fade's.
#include "road/hud.h"

#include "track/track.h"

namespace {

GameFunc f_min{"min"}, f_draw_set_alpha{"draw_set_alpha"},
    f_draw_rectangle_colour{"draw_rectangle_colour"};

GameVar v_panel_t{"panel_t"}, v_stage{"stage"}, v_next_stage{"next_stage"}, v_time_bonus{"time_bonus"},
    v_stage_avg{"stage_avg"}, v_mode{"mode"}, v_crashes{"crashes"}, v_pl{"pl"}, v_score{"score"},
    v_goal_letters{"goal_letters"};

constexpr int kFillTop = 0x2C1410, kFillBottom = 0x30121C, kGold = 0x78E2FF, kLabel = 0xE6C8B4, kWhite = 0xFFFFFF;
constexpr int kW = 232, kH = 104, kX = (320 - kW) / 2, kY = 40;

}  // namespace

QFRValue& tws_Script_hud_goal_panel(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_goal_panel", 1);
    const QFRValue panelT = Own(self, v_panel_t);
    const QFRValue a = Call(self, other, f_min, 1, (QFRValue(5) - panelT) * 3);
    frame.line = 2;
    Call(self, other, f_draw_set_alpha, a * 0.82);
    Call(self, other, f_draw_rectangle_colour, kX, kY, kX + kW, kY + kH, kFillTop, kFillTop, kFillBottom, kFillBottom,
         false);
    frame.line = 3;
    Call(self, other, f_draw_set_alpha, a);
    Call(self, other, f_draw_rectangle_colour, kX, kY, kX + kW, kY + kH, kGold, kGold, kGold, kGold, true);

    frame.line = 4;
    const bool single = Global(v_mode) == 1, goal = Own(self, v_next_stage) < 0;
    QFRValue title;
    if (single) title = hud::L(self, other, "res_clear");
    else if (goal)
        title = hud::L(self, other, "res_goal") +
                Index(Global(v_goal_letters), Own(self, v_stage) - Run(self, other, tws_Script_stage_level_start, 4));
    else title = hud::L(self, other, "res_stage_clear");
    hud::Px(self, other, 160, kY + 8, title, 2, kGold, 1, a);

    frame.line = 5;
    const QFRValue labels[4] = {hud::L(self, other, "res_bonus"), hud::L(self, other, "stat_avg"),
                                hud::L(self, other, "res_crashes"), hud::L(self, other, "hud_score")};
    const QFRValue values[4] = {
        Run(self, other, tws_Script_num_pad, Own(self, v_time_bonus), 6),
        Run(self, other, tws_Script_num_pad, Own(self, v_stage_avg), 3),
        Run(self, other, tws_Script_num_pad, Global(v_crashes), 2),
        Run(self, other, tws_Script_num_pad, Member(Global(v_pl), v_score), 7),
    };
    for (int i = 0; i < 4; ++i) {
        const int line = kY + 30 + 14 * i;
        const bool score = i == 3;
        hud::Px(self, other, kX + 12, score ? line : line + 2, labels[i], 1, score ? kWhite : kLabel, 0, a);
        hud::Px(self, other, kX + kW - 12, line, values[i], score ? 2 : 1, kWhite, 2, a);
    }

    frame.line = 6;
    if (panelT < 4.2 && (panelT * 2) % QFRValue(2) < 1.2)
        hud::Px(self, other, 160, kY + kH + 8, hud::L(self, other, single || goal ? "enter_result" : "enter_next"), 1,
                kGold, 1, a);
    return result = Undefined();
}
