// The race HUD: score and multiplier, time, stage and progress, speed, turbo gauge, siren
// and the central message, then the starting lights, the fork signs and the chase overlay.
// It reads the race object that draws it and changes nothing. The unit's global script
// binds every display of the HUD (the others live beside this file).
#include "road/hud.h"

#include "track/track.h"

namespace {

GameFunc f_floor{"floor"}, f_ceil{"ceil"}, f_string{"string"}, f_clamp{"clamp"}, f_min{"min"}, f_max{"max"},
    f_array_length{"array_length"}, f_merge_colour{"merge_colour"}, f_draw_rectangle_colour{"draw_rectangle_colour"};

GameVar v_pl{"pl"}, v_speed{"speed"}, v_score{"score"}, v_pos{"pos"}, v_turbo{"turbo"}, v_turbo_chg{"turbo_chg"},
    v_segs{"segs"}, v_mode{"mode"}, v_veh{"veh"}, v_siren{"siren"}, v_siren_on{"siren_on"}, v_time_left{"time_left"},
    v_st{"st"}, v_level{"level"}, v_name{"name"}, v_msg{"msg"}, v_msg_sub{"msg_sub"}, v_msg_col{"msg_col"},
    v_msg_t{"msg_t"}, v_state{"state"}, v_count_t{"count_t"}, v_hud_popup{"hud_popup"},
    v_hud_popups_update{"hud_popups_update"}, v_hud_popups_draw{"hud_popups_draw"}, v_hud_draw{"hud_draw"},
    v_starter_draw{"starter_draw"}, v_hud_chase{"hud_chase"}, v_hud_fork_signs{"hud_fork_signs"},
    v_hud_goal_panel{"hud_goal_panel"}, v_route_map_draw{"route_map_draw"}, v_hud_popup_entry{"hud_popup_entry"};

BuiltinVar b_current_time{"current_time"};

constexpr int kLabel = 0xFFDC78, kMult = 0x5AC8FF, kWhite = 0xFFFFFF, kBlack = 0x000000, kTime = 0x78E2FF,
              kTimeRed = 0x5050FF, kTurboLabel = 0x5ABEFF, kTurboBurn = 0x3C78FF, kReadyA = 0x78E8FF,
              kReadyB = 0x3CA8FF, kChargeEmpty = 0xAA785A, kChargeFull = 0x5ADCFF, kSirenA = 0xFF965A,
              kSirenB = 0x4250FF;
constexpr double kRefSpeed = 12000, kRefKmh = 305;
constexpr int kGaugeX = 10, kGaugeY = 202;

void Box(CInstance* self, CInstance* other, const QFRValue& x1, const QFRValue& y1, const QFRValue& x2,
         const QFRValue& y2, const QFRValue& colour)
{
    Call(self, other, f_draw_rectangle_colour, x1, y1, x2, y2, colour, colour, colour, colour, false);
}

QFRValue Width(CInstance* self, CInstance* other, const QFRValue& text)
{
    return Run(self, other, tws_Script_px_width, text, 1);
}

}  // namespace

QFRValue hud::Blink(CInstance* self, double period)
{
    const QFRValue now = BuiltinValue(self, b_current_time);
    const QFRValue whole = now - now % QFRValue(1);
    const QFRValue phase = (whole - whole % QFRValue(period)) / period;
    return phase % QFRValue(2);
}

QFRValue& tws_Script_hud_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_draw", 1);
    const QFRValue p = Global(v_pl);
    const QFRValue kmh = Call(self, other, f_floor, Member(p, v_speed) / kRefSpeed * kRefKmh);
    frame.line = 2;
    const QFRValue scoreLabel = hud::L(self, other, "hud_score");
    hud::Shadowed(self, other, 8, 6, scoreLabel, 1, kLabel);
    frame.line = 3;
    const QFRValue m = Run(self, other, tws_Script_stage_score_mult);
    if (m > 1)
        hud::Shadowed(self, other, QFRValue(8) + Width(self, other, scoreLabel) + 4, 6,
                      Str("X") + Call(self, other, f_string, m), 1, kMult);
    frame.line = 4;
    hud::Shadowed(self, other, 8, 15, Run(self, other, tws_Script_num_pad, Member(p, v_score), 7), 2, kWhite);

    // A time below zero would show as its magnitude: it is shown as 0.
    frame.line = 5;
    const QFRValue timeLeft = Call(self, other, f_max, Own(self, v_time_left), 0);
    QFRValue timeColour = kTime;
    if (timeLeft <= 5) {
        const QFRValue c = Call(self, other, f_floor, timeLeft * 6);
        timeColour = c % QFRValue(2) == 1 ? kWhite : kTimeRed;
    }
    frame.line = 6;
    const QFRValue label = hud::L(self, other, "hud_time") + Str(": ");
    const QFRValue digits = Run(self, other, tws_Script_num_pad, Call(self, other, f_ceil, timeLeft), 2);
    const QFRValue tx = QFRValue(160) - (Width(self, other, label) + Width(self, other, digits)) * 0.5;
    hud::Shadowed(self, other, tx, 4, label, 1, kTime);
    hud::Shadowed(self, other, tx + Width(self, other, label), 4, digits, 1, timeColour);

    frame.line = 7;
    const QFRValue st = Own(self, v_st);
    const QFRValue stageLabel = Global(v_mode) == 1
                                    ? hud::L(self, other, "section")
                                    : hud::L(self, other, "hud_stage") +
                                          Call(self, other, f_string, Member(st, v_level) + 1) + Str("/") + Str("5");
    hud::Shadowed(self, other, 312, 6, stageLabel, 1, kLabel, 2);
    frame.line = 8;
    hud::Shadowed(self, other, 312, 16, Member(st, v_name), 1, kWhite, 2);

    // An empty road has no length: the bar stays empty.
    frame.line = 9;
    const QFRValue segments = Call(self, other, f_array_length, Global(v_segs));
    const QFRValue progress =
        segments > 0 ? Call(self, other, f_clamp, Member(p, v_pos) / (segments * kSegmentLength), 0, 1) : QFRValue(0);
    Box(self, other, 232, 27, 312, 30, kBlack);
    Box(self, other, 233, 28, QFRValue(232) + progress * 79, 29, kWhite);

    frame.line = 10;
    hud::Shadowed(self, other, 312, 190, Run(self, other, tws_Script_num_pad, kmh, 3), 3, kWhite, 2);

    frame.line = 11;
    QFRValue fill, colour, state = Str("");
    if (Member(p, v_turbo) > 0) {
        fill = Member(p, v_turbo) / 10.0;
        colour = kTurboBurn;
        state = hud::L(self, other, "msg_turbo");
    } else {
        fill = Member(p, v_turbo_chg);
        if (fill >= 1) {
            colour = hud::Blink(self, 220) == 0 ? kReadyA : kReadyB;
            state = hud::L(self, other, "msg_ready");
        } else {
            colour = Call(self, other, f_merge_colour, kChargeEmpty, kChargeFull, fill);
        }
    }
    frame.line = 12;
    hud::Shadowed(self, other, kGaugeX, kGaugeY - 10, hud::L(self, other, "hud_turbo"), 1, kTurboLabel);
    Box(self, other, kGaugeX, kGaugeY, kGaugeX + 82, kGaugeY + 7, kBlack);
    if (fill > 0) Box(self, other, kGaugeX + 1, kGaugeY + 1, QFRValue(kGaugeX + 1) + fill * 80, kGaugeY + 6, colour);
    if (state != Str("")) hud::Shadowed(self, other, kGaugeX + 88, kGaugeY - 2, state, 1, colour);

    frame.line = 13;
    if (bool(Member(Global(v_veh), v_siren)) && bool(Global(v_siren_on)))
        hud::Shadowed(self, other, kGaugeX, kGaugeY - 22, hud::L(self, other, "msg_siren"), 1,
                      hud::Blink(self, 150) == 0 ? kSirenA : kSirenB);

    frame.line = 14;
    const QFRValue msg = Own(self, v_msg), msgT = Own(self, v_msg_t);
    if (msg != Str("") && msgT > 0) {
        const QFRValue a = Call(self, other, f_min, 1, msgT * 2);
        hud::Px(self, other, 162, 80, msg, 3, kBlack, 1, a * 0.6);
        hud::Px(self, other, 160, 78, msg, 3, Own(self, v_msg_col), 1, a);
        if (Own(self, v_msg_sub) != Str("")) hud::Shadowed(self, other, 160, 110, Own(self, v_msg_sub), 1, kWhite, 1);
    }

    frame.line = 15;
    if (Own(self, v_state) == 0) Run(self, other, tws_Script_starter_draw, Own(self, v_count_t));
    Run(self, other, tws_Script_hud_fork_signs);
    Run(self, other, tws_Script_hud_chase);
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_hud(SCRIPT_PARAMS)
{
    BindGlobal(v_hud_popup_entry, tws_Script_hud_popup_entry);
    BindGlobal(v_hud_popup, tws_Script_hud_popup);
    BindGlobal(v_hud_popups_update, tws_Script_hud_popups_update);
    BindGlobal(v_hud_popups_draw, tws_Script_hud_popups_draw);
    BindGlobal(v_hud_draw, tws_Script_hud_draw);
    BindGlobal(v_starter_draw, tws_Script_starter_draw);
    BindGlobal(v_hud_chase, tws_Script_hud_chase);
    BindGlobal(v_hud_fork_signs, tws_Script_hud_fork_signs);
    BindGlobal(v_hud_goal_panel, tws_Script_hud_goal_panel);
    BindGlobal(v_route_map_draw, tws_Script_route_map_draw);
    return result;
}
