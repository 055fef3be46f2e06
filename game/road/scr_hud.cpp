// Stand-ins for the race HUD until its own issue: the pop-up list (kept as the race
// uses it), and the clock, speed, score, countdown and centre message in plain sprite
// font text so that a race can be followed on screen.
#include "foundation/foundation.h"
#include "race/race_services.h"

DECLARE_GAME_SCRIPT_ID(tws_Script_hud_popup_entry);

namespace {

GameFunc f_array_push{"array_push"}, f_array_length{"array_length"}, f_array_delete{"array_delete"},
    f_string{"string"}, f_floor{"floor"}, f_ceil{"ceil"};

GameVar v_popups{"popups"}, v_pl{"pl"}, v_x{"x"}, v_y{"y"}, v_text{"text"}, v_t{"t"}, v_speed{"speed"},
    v_score{"score"}, v_state{"state"}, v_count_t{"count_t"}, v_time_left{"time_left"}, v_msg{"msg"},
    v_msg_sub{"msg_sub"}, v_msg_col{"msg_col"}, v_msg_t{"msg_t"}, v_time_bonus{"time_bonus"},
    v_stage_avg{"stage_avg"}, v_hud_popup_entry{"hud_popup_entry"};

constexpr double kPopupTime = 1;
constexpr int kWhite = 0xFFFFFF, kYellow = 0x78E2FF;

void Text(CInstance* self, CInstance* other, double x, double y, const QFRValue& text, int colour, int halign = 0)
{
    Run(self, other, tws_Script_draw_px_shadow, x, y, text, 1, colour, halign, 0);
}

}  // namespace

QFRValue& tws_Script_hud_popup_entry(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_popup_entry", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_hud_popup_entry));
    SetOwn(self, v_x, Arg(argc, args, 0));
    SetOwn(self, v_y, Arg(argc, args, 1));
    SetOwn(self, v_text, Arg(argc, args, 2));
    SetOwn(self, v_t, kPopupTime);
    return result;
}

QFRValue& tws_Script_hud_popup(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_popup", 1);
    const QFRValue x = Arg(argc, args, 0);
    if (x < -500) return result = Undefined();
    Call(self, other, f_array_push, Global(v_popups),
         New(self, other, v_hud_popup_entry, x, Arg(argc, args, 1), Arg(argc, args, 2)));
    return result = Undefined();
}

QFRValue& tws_Script_hud_popups_update(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_popups_update", 1);
    const QFRValue dt = Arg(argc, args, 0), list = Global(v_popups);
    for (QFRValue i = Call(self, other, f_array_length, list) - 1; i >= 0; --i) {
        const QFRValue e = Index(list, i);
        SetMember(e, v_t, Member(e, v_t) - dt);
        if (Member(e, v_t) <= 0) Call(self, other, f_array_delete, list, i, 1);
    }
    return result = Undefined();
}

QFRValue& tws_Script_hud_popups_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_popups_draw", 1);
    const QFRValue list = Global(v_popups);
    for (QFRValue i = 0; i < Call(self, other, f_array_length, list); ++i) {
        const QFRValue e = Index(list, i);
        Run(self, other, tws_Script_draw_px_shadow, Member(e, v_x), Member(e, v_y), Member(e, v_text), 1, kWhite, 1, 0);
    }
    return result = Undefined();
}

QFRValue& tws_Script_hud_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_draw", 1);
    const QFRValue p = Global(v_pl);
    Text(self, other, 4, 4, Str("TIME ") + Call(self, other, f_string, Call(self, other, f_ceil, Own(self, v_time_left))), kWhite);
    Text(self, other, 316, 4, Str("SCORE ") + Call(self, other, f_string, Call(self, other, f_floor, Member(p, v_score))),
         kWhite, 2);
    Text(self, other, 316, 212, Call(self, other, f_string, Run(self, other, tws_Script_speed_kmh, Member(p, v_speed))) + Str(" KM/H"),
         kWhite, 2);
    frame.line = 2;
    if (Own(self, v_state) == 0 && Own(self, v_count_t) > 0)
        Text(self, other, 160, 60, Call(self, other, f_string, Call(self, other, f_ceil, Own(self, v_count_t))), kYellow, 1);
    frame.line = 3;
    if (Own(self, v_msg) != Str("") && Own(self, v_msg_t) > 0) {
        Run(self, other, tws_Script_draw_px_shadow, 160, 40, Own(self, v_msg), 2, Own(self, v_msg_col), 1, 0);
        Text(self, other, 160, 60, Own(self, v_msg_sub), kWhite, 1);
    }
    return result = Undefined();
}

QFRValue& tws_Script_hud_goal_panel(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_goal_panel", 1);
    Text(self, other, 160, 90, Str("+") + Call(self, other, f_string, Own(self, v_time_bonus)), kYellow, 1);
    Text(self, other, 160, 102, Call(self, other, f_string, Own(self, v_stage_avg)) + Str(" KM/H"), kWhite, 1);
    return result = Undefined();
}

QFRValue& tws_Script_hud_chase(SCRIPT_PARAMS) { return result = Undefined(); }

// The pop-up's constructor is reached through its global, as every struct literal is.
QFRValue& tws_GlobalScript_scr_hud(SCRIPT_PARAMS)
{
    BindGlobal(v_hud_popup_entry, tws_Script_hud_popup_entry);
    return result;
}
