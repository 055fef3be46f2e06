// scr_hud: the race displays. The HUD itself: score and multiplier, time, stage and
// progress, speed, turbo gauge, siren and the central message, then the starting lights,
// the fork signs and the chase overlay; it reads the race object that draws it and
// changes nothing. Then, a section each, the pop-ups, the starting lights, the chase
// overlay, the fork signs, the goal panel and the route map, and the unit's global
// script, which binds every one of them.
#include "road/hud.h"

#include "race/race.h"
#include "track/track.h"

namespace {

GameFunc f_floor{"floor"}, f_ceil{"ceil"}, f_string{"string"}, f_clamp{"clamp"}, f_min{"min"},
    f_array_length{"array_length"}, f_merge_colour{"merge_colour"}, f_draw_rectangle_colour{"draw_rectangle_colour"};

GameVar v_pl{"pl"}, v_speed{"speed"}, v_score{"score"}, v_pos{"pos"}, v_turbo{"turbo"}, v_turbo_chg{"turbo_chg"},
    v_segs{"segs"}, v_mode{"mode"}, v_veh{"veh"}, v_siren{"siren"}, v_siren_on{"siren_on"}, v_time_left{"time_left"},
    v_st{"st"}, v_level{"level"}, v_name{"name"}, v_msg{"msg"}, v_msg_sub{"msg_sub"}, v_msg_col{"msg_col"},
    v_msg_t{"msg_t"}, v_state{"state"}, v_count_t{"count_t"}, v_hud_popup{"hud_popup"},
    v_hud_popups_update{"hud_popups_update"}, v_hud_popups_draw{"hud_popups_draw"}, v_hud_draw{"hud_draw"},
    v_starter_draw{"starter_draw"}, v_hud_chase{"hud_chase"}, v_hud_fork_signs{"hud_fork_signs"},
    v_hud_goal_panel{"hud_goal_panel"}, v_route_map_draw{"route_map_draw"};

BuiltinVar b_current_time{"current_time"};

constexpr int kLabel = 0xFFDC78, kMult = 0x5AC8FF, kWhite = 0xFFFFFF, kBlack = 0x000000, kTime = 0x78E2FF,
              kTimeRed = 0x5050FF, kTurboLabel = 0x5ABEFF, kTurboBurn = 0x3C78FF, kReadyA = 0x78E8FF,
              kReadyB = 0x3CA8FF, kChargeEmpty = 0xAA785A, kChargeFull = 0x5ADCFF, kSirenA = 0xFF965A,
              kSirenB = 0x4250FF;
constexpr double kRefKmh = 305;   // km/h shown at the race's kRefSpeed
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

// ---------------------------------------------------------------- the HUD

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

    frame.line = 5;
    const QFRValue timeLeft = Own(self, v_time_left);
    QFRValue timeColour = kTime;
    if (timeLeft <= 5) {
        const QFRValue c = Call(self, other, f_floor, timeLeft * 6);
        timeColour = c % QFRValue(2) != 0 ? kWhite : kTimeRed;   // odd, of either sign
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

    frame.line = 9;
    const QFRValue segments = Call(self, other, f_array_length, Global(v_segs));
    const QFRValue progress = Call(self, other, f_clamp, Member(p, v_pos) / (segments * kSegmentLength), 0, 1);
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

// ---------------------------------------------------------------- pop-ups
// HUD pop-ups: short texts that rise 12 pixels and fade within 0.9 s (the points of a
// close pass). The list global.popups belongs to the race, which empties it on create.

DECLARE_GAME_SCRIPT_ID(tws_Script_hud_popup_entry);

namespace {

GameFunc f_array_push{"array_push"}, f_array_delete{"array_delete"};

GameVar v_popups{"popups"}, v_x{"x"}, v_y{"y"}, v_t{"t"}, v_txt{"txt"};

constexpr double kLife = 0.9;          // seconds
constexpr double kOffScreen = -500;    // below this x the car was never projected
constexpr int kPopupColour = 0x78E2FF;

}  // namespace

QFRValue& tws_Script_hud_popup_entry(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_popup_entry", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_hud_popup_entry));
    SetOwn(self, v_x, Arg(argc, args, 0));
    SetOwn(self, v_y, Arg(argc, args, 1));
    SetOwn(self, v_t, kLife);
    SetOwn(self, v_txt, Arg(argc, args, 2));
    return result;
}

namespace {
const LiteralConstructor kPopupEntry{tws_Script_hud_popup_entry};
}  // namespace

QFRValue& tws_Script_hud_popup(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_popup", 1);
    const QFRValue x = Arg(argc, args, 0);
    if (x < kOffScreen) return result = Undefined();
    frame.line = 2;
    Call(self, other, f_array_push, Global(v_popups),
         New(self, other, kPopupEntry, x, Arg(argc, args, 1), Arg(argc, args, 2)));
    return result = Undefined();
}

QFRValue& tws_Script_hud_popups_update(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_popups_update", 1);
    const QFRValue dt = Arg(argc, args, 0), list = Global(v_popups);
    for (QFRValue i = Call(self, other, f_array_length, list) - 1; i >= 0; --i) {
        frame.line = 2;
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
        frame.line = 2;
        const QFRValue p = Index(list, i), t = Member(p, v_t);
        const QFRValue k = QFRValue(1) - t / kLife;
        const QFRValue a = Call(self, other, f_min, 1, t * 4);
        const QFRValue ty = Member(p, v_y) - 4 - k * 12;
        frame.line = 3;
        hud::Px(self, other, Member(p, v_x) + 1, ty + 1, Member(p, v_txt), 1, 0x000000, 1, a * 0.75);
        hud::Px(self, other, Member(p, v_x), ty, Member(p, v_txt), 1, kPopupColour, 1, a);
    }
    return result = Undefined();
}

// ---------------------------------------------------------------- starting lights
// The starting lights under the player car while the race counts down, blinking faster
// as the start nears, and the start text for the first 0.55 s after it.

namespace {

GameFunc f_draw_sprite_ext{"draw_sprite_ext"};
GameVar v_scale{"scale"};

constexpr int kGo = 0x8CFF78;

}  // namespace

QFRValue& tws_Script_starter_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_starter_draw", 1);
    const QFRValue t = Arg(argc, args, 0);
    const QFRValue anchor = Run(self, other, tws_Script_player_anchor);
    const QFRValue s = Member(anchor, v_scale);
    const QFRValue x = QFRValue(160) - s * 74, y = Member(anchor, v_y) + 2;
    frame.line = 2;
    QFRValue frm;
    if (t > 1) frm = hud::Blink(self, 460);
    else if (t > 0) frm = hud::Blink(self, 200) + 2;
    else frm = hud::Blink(self, 130) + 4;
    frame.line = 3;
    Call(self, other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprStartingLights), frm, x, y, s, s, 0, 0xFFFFFF, 1);
    frame.line = 4;
    if (t <= 0 && t > -0.55) hud::Shadowed(self, other, 160, 96, hud::L(self, other, "msg_go"), 3, kGo, 1);
    return result = Undefined();
}

// ---------------------------------------------------------------- chase overlay
// The chase overlay: the player's task, three ram boxes, the distance to the other car and
// the hit message after a ram. The message's time is counted down here, by 1/60 on each
// drawn frame, so it follows drawn frames and runs on while the race is paused.

namespace {

GameFunc f_draw_set_colour{"draw_set_colour"}, f_draw_rectangle{"draw_rectangle"}, f_abs{"abs"},
    f_round{"round"};

GameVar v_chase_rams{"chase_rams"}, v_chase_bump{"chase_bump"}, v_rival{"rival"}, v_active{"active"};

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

// ---------------------------------------------------------------- fork signs
// The two destination signs before a fork in the cup run: the stages the left and the
// right branch lead to, the one on the car's side lit, during the last 280 segments.

namespace {

GameVar v_stage{"stage"}, v_goal_seg{"goal_seg"}, v_stage_names{"stage_names"};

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

// ---------------------------------------------------------------- goal panel
// The panel that closes a stage: title, time bonus, average speed, crashes and score, and
// a blinking prompt, faded in over a third of a second from the race's panel_t. The
// drawing alpha is left at the fade's.

namespace {

GameFunc f_draw_set_alpha{"draw_set_alpha"};

GameVar v_panel_t{"panel_t"}, v_next_stage{"next_stage"}, v_time_bonus{"time_bonus"},
    v_stage_avg{"stage_avg"}, v_crashes{"crashes"}, v_goal_letters{"goal_letters"};

constexpr int kFillTop = 0x2C1410, kFillBottom = 0x30121C, kPanelGold = 0x78E2FF, kPanelLabel = 0xE6C8B4;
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
    Call(self, other, f_draw_rectangle_colour, kX, kY, kX + kW, kY + kH, kPanelGold, kPanelGold, kPanelGold, kPanelGold, true);

    frame.line = 4;
    const bool single = Global(v_mode) == 1, goal = Own(self, v_next_stage) < 0;
    QFRValue title;
    if (single) title = hud::L(self, other, "res_clear");
    else if (goal)
        title = hud::L(self, other, "res_goal") +
                Index(Global(v_goal_letters), Own(self, v_stage) - Run(self, other, tws_Script_stage_level_start, 4));
    else title = hud::L(self, other, "res_stage_clear");
    hud::Px(self, other, 160, kY + 8, title, 2, kPanelGold, 1, a);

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
        hud::Px(self, other, kX + 12, score ? line : line + 2, labels[i], 1, score ? kWhite : kPanelLabel, 0, a);
        hud::Px(self, other, kX + kW - 12, line, values[i], score ? 2 : 1, kWhite, 2, a);
    }

    frame.line = 6;
    if (panelT < 4.2 && (panelT * 2) % QFRValue(2) < 1.2)
        hud::Px(self, other, 160, kY + kH + 8, hud::L(self, other, single || goal ? "enter_result" : "enter_next"), 1,
                kPanelGold, 1, a);
    return result = Undefined();
}

// ---------------------------------------------------------------- route map
// The fork pyramid as a small diagram: fifteen nodes on five levels, the legs of every
// fork, the route driven in gold, the current stage marked and the goal letters under the
// last level. Drawn by the result and stage-selection screens.

namespace {

GameFunc f_is_array{"is_array"}, f_draw_line_colour{"draw_line_colour"};

constexpr int kRouteGold = 0x64DCFF, kDim = 0x82645A;
constexpr double kOffRouteAlpha = 0.35;

}  // namespace

QFRValue& tws_Script_route_map_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_route_map_draw", 1);
    const QFRValue cx = Arg(argc, args, 0), top = Arg(argc, args, 1), current = Arg(argc, args, 3);
    QFRValue route = Arg(argc, args, 2), dx = Arg(argc, args, 4), dy = Arg(argc, args, 5);
    if (IsUndefined(dx)) dx = 36;
    if (IsUndefined(dy)) dy = 15;
    if (!bool(Call(self, other, f_is_array, route))) route = Array(self, other);
    const QFRValue steps = Call(self, other, f_array_length, route);

    frame.line = 2;
    for (int lv = 0; lv <= 3; ++lv) {
        const QFRValue s0 = Run(self, other, tws_Script_stage_level_start, lv);
        const QFRValue s1 = Run(self, other, tws_Script_stage_level_start, lv + 1);
        const QFRValue n = s1 - s0;
        for (QFRValue i = 0; i < n; ++i) {
            const QFRValue x1 = cx + (i - (n - 1) * 0.5) * dx, y1 = top + dy * lv;
            for (int k = 0; k <= 1; ++k) {
                frame.line = 3;
                const QFRValue x2 = cx + (i + k - n * 0.5) * dx, y2 = top + dy * (lv + 1);
                bool onRoute = false;
                for (QFRValue j = 0; j < steps - 1 && !onRoute; ++j)
                    onRoute = Index(route, j) == s0 + i && Index(route, j + 1) == s1 + i + k;
                frame.line = 4;
                const int colour = onRoute ? kRouteGold : kWhite;
                Call(self, other, f_draw_set_alpha, onRoute ? 1.0 : kOffRouteAlpha);
                Call(self, other, f_draw_line_colour, x1, y1, x2, y2, colour, colour);
                Call(self, other, f_draw_set_alpha, 1);
            }
        }
    }

    frame.line = 5;
    for (int lv = 0; lv <= 4; ++lv) {
        const QFRValue s0 = Run(self, other, tws_Script_stage_level_start, lv);
        const QFRValue n = lv == 4 ? QFRValue(5) : Run(self, other, tws_Script_stage_level_start, lv + 1) - s0;
        for (QFRValue i = 0; i < n; ++i) {
            frame.line = 6;
            const QFRValue s = s0 + i;
            const QFRValue x = cx + (i - (n - 1) * 0.5) * dx, y = top + dy * lv;
            int colour = kDim;
            if (s == current) colour = kRouteGold;
            else
                for (QFRValue j = 0; j < steps; ++j)
                    if (Index(route, j) == s) {
                        colour = kWhite;
                        break;
                    }
            frame.line = 7;
            Call(self, other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprRouteNode), 0, x, y, 1, 1, 0, colour, 1);
            if (lv == 4) hud::Px(self, other, x, y + 7, Index(Global(v_goal_letters), i), 1, colour, 1, 1);
        }
    }
    return result = Undefined();
}

// ---------------------------------------------------------------- the unit's global script

QFRValue& tws_GlobalScript_scr_hud(SCRIPT_PARAMS)
{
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
