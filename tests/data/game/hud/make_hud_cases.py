#!/usr/bin/python3
"""Writes hud_cases.txt: states of a race and the drawing calls the HUD's displays make
for each, from a model of the displays' layout tables written here in Python (floor,
ceil, round-half-even and the remainder of the standard library). The English texts
are read from the game's text table. Run from anywhere:
    /usr/bin/python3 tests/data/game/hud/make_hud_cases.py
"""
import math
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", "..", ".."))
TEXTS = {}
for m in re.finditer(r'LANG_TEXT\("([^"]+)", "[^"]*", "([^"]*)"', open(os.path.join(ROOT, "game/foundation/lang_table.inc")).read()):
    TEXTS[m.group(1)] = m.group(2)

WHITE, BLACK = 0xFFFFFF, 0x000000
SEGMENTS = 4145          # every built stage
STAGE_LEVEL_START = [0, 1, 3, 6, 10]


def num(v):
    if isinstance(v, bool):
        return "1" if v else "0"
    return "%.10g" % v


class Log:
    def __init__(self):
        self.lines = []

    def call(self, name, *args):
        parts = [name]
        for a in args:
            parts.append('"%s"' % a if isinstance(a, str) else num(a))
        self.lines.append(" ".join(parts))

    # The sprite-font text; the log writes the alignment in force after the call's own.
    def px(self, x, y, text, scale, colour, halign=0, alpha=1):
        self.call("draw_text_transformed_colour", x, y, text, scale, scale, 0, colour, colour, colour, colour, alpha,
                  halign)

    def shadow(self, x, y, text, scale, colour, halign=0):
        self.px(x + scale, y + scale, text, scale, 0, halign, 0.75)
        self.px(x, y, text, scale, colour, halign, 1)

    def box(self, x1, y1, x2, y2, c, outline=False):
        self.call("draw_rectangle_colour", x1, y1, x2, y2, c, c, c, c, outline)


def num_pad(v, width):
    return str(int(abs(v))).rjust(width, "0")


def width(text):
    return 6 * len(text)


def blink(clock, period):
    return (int(clock) // period) % 2


# ---------------------------------------------------------------- race HUD

MULT = {0: 1, 1: 1.2, 2: 1.35}


def hud_draw(s):
    log = Log()
    kmh = math.floor(s["speed"] / 12000 * 305)
    label = TEXTS["hud_score"]
    log.shadow(8, 6, label, 1, 0xFFDC78)
    m = MULT[s["difficulty"]] if s["mode"] != 2 else 1
    if m > 1:
        log.shadow(8 + width(label) + 4, 6, "X" + "%.2f" % m, 1, 0x5AC8FF)
    log.shadow(8, 15, num_pad(s["score"], 7), 2, WHITE)
    t = s["time_left"]
    colour = 0x78E2FF
    if t <= 5:
        colour = WHITE if math.floor(t * 6) % 2 == 1 else 0x5050FF
    tl = TEXTS["hud_time"] + ": "
    digits = num_pad(math.ceil(t), 2)
    tx = 160 - (width(tl) + width(digits)) * 0.5
    log.shadow(tx, 4, tl, 1, 0x78E2FF)
    log.shadow(tx + width(tl), 4, digits, 1, colour)
    stage = TEXTS["section"] if s["mode"] == 1 else TEXTS["hud_stage"] + str(s["level"] + 1) + "/5"
    log.shadow(312, 6, stage, 1, 0xFFDC78, 2)
    log.shadow(312, 16, s["name"], 1, WHITE, 2)
    p = min(max(s["pos"] / (SEGMENTS * 200), 0), 1)
    log.box(232, 27, 312, 30, BLACK)
    log.box(233, 28, 232 + p * 79, 29, WHITE)
    log.shadow(312, 190, num_pad(kmh, 3), 3, WHITE, 2)
    state = ""
    if s["turbo"] > 0:
        f, col, state = s["turbo"] / 10, 0x3C78FF, TEXTS["msg_turbo"]
    else:
        f = s["turbo_chg"]
        col = None
        if f >= 1:
            col = 0x78E8FF if blink(s["clock"], 220) == 0 else 0x3CA8FF
            state = TEXTS["msg_ready"]
    log.shadow(10, 192, TEXTS["hud_turbo"], 1, 0x5ABEFF)
    log.box(10, 202, 92, 209, BLACK)
    if f > 0:
        log.box(11, 203, 11 + f * 80, 208, col)
    if state:
        log.shadow(98, 200, state, 1, col)
    if s["siren"] and s["siren_on"]:
        log.shadow(10, 180, TEXTS["msg_siren"], 1, 0xFF965A if blink(s["clock"], 150) == 0 else 0x4250FF)
    if s["msg"] != "" and s["msg_t"] > 0:
        a = min(1, s["msg_t"] * 2)
        log.px(162, 80, s["msg"], 3, BLACK, 1, a * 0.6)
        log.px(160, 78, s["msg"], 3, s["msg_col"], 1, a)
        if s["msg_sub"] != "":
            log.shadow(160, 110, s["msg_sub"], 1, WHITE, 1)
    return log.lines


HUD_BASE = dict(mode=0, difficulty=0, speed=0, score=0, time_left=60, level=0, name="TEST ROAD", pos=0, turbo=0,
                turbo_chg=0, siren=False, siren_on=False, msg="", msg_sub="", msg_col=WHITE, msg_t=0, clock=1000)

HUD_CASES = [
    ("hud_at_rest", {}),
    ("hud_multiplier_x1_20", dict(difficulty=1, score=123456)),
    ("hud_multiplier_x1_35", dict(difficulty=2, score=12345678)),
    ("hud_time_5_blinks_red", dict(time_left=5.0)),
    ("hud_time_5_01_steady", dict(time_left=5.01)),
    ("hud_time_4_9_white_phase", dict(time_left=4.9)),
    ("hud_time_three_digits", dict(time_left=100)),
    ("hud_time_below_zero_red_phase", dict(time_left=-3.2)),
    ("hud_time_below_zero_white_phase", dict(time_left=-3.1)),
    ("hud_single_stage_label", dict(mode=1, level=3)),
    ("hud_level_three", dict(level=2, pos=SEGMENTS * 100, speed=6000)),
    ("hud_past_the_end", dict(pos=SEGMENTS * 250, speed=12000)),
    ("hud_turbo_burning", dict(turbo=10, turbo_chg=0.4)),
    ("hud_turbo_half_burnt", dict(turbo=5)),
    ("hud_turbo_ready_first_phase", dict(turbo_chg=1, clock=219)),
    ("hud_turbo_ready_second_phase", dict(turbo_chg=1, clock=220)),
    ("hud_siren_blue", dict(siren=True, siren_on=True, clock=149)),
    ("hud_siren_red", dict(siren=True, siren_on=True, clock=150)),
    ("hud_siren_switched_off", dict(siren=True, siren_on=False)),
    ("hud_no_siren_on_vehicle", dict(siren=False, siren_on=True)),
    ("hud_message_fading", dict(msg="CHECKPOINT", msg_sub="+20 SEC", msg_col=0x50FF50, msg_t=0.25)),
    ("hud_message_full", dict(msg="FINAL", msg_col=0x3C46E6, msg_t=2)),
    ("hud_message_empty_text", dict(msg="", msg_sub="X", msg_t=2)),
]


def hud_state(case):
    s = dict(HUD_BASE)
    s.update(case)
    sets = ["global.mode %s" % num(s["mode"]), "global.difficulty %s" % num(s["difficulty"]),
            "pl.speed %s" % num(s["speed"]), "pl.score %s" % num(s["score"]), "pl.pos %s" % num(s["pos"]),
            "pl.turbo %s" % num(s["turbo"]), "pl.turbo_chg %s" % num(s["turbo_chg"]),
            "race.time_left %s" % num(s["time_left"]), "st.level %s" % num(s["level"]),
            'st.name "%s"' % s["name"], "veh.siren %s" % num(s["siren"]), "global.siren_on %s" % num(s["siren_on"]),
            'race.msg "%s"' % s["msg"], 'race.msg_sub "%s"' % s["msg_sub"], "race.msg_col %s" % num(s["msg_col"]),
            "race.msg_t %s" % num(s["msg_t"]), "race.state 1", "clock %s" % num(s["clock"])]
    return s, sets


# ---------------------------------------------------------------- goal panel

LETTERS = "ABCDE"


def goal_panel(s):
    log = Log()
    a = min(1, (5 - s["panel_t"]) * 3)
    log.call("draw_set_alpha", a * 0.82)
    log.call("draw_rectangle_colour", 44, 40, 276, 144, 0x2C1410, 0x2C1410, 0x30121C, 0x30121C, False)
    log.call("draw_set_alpha", a)
    log.call("draw_rectangle_colour", 44, 40, 276, 144, 0x78E2FF, 0x78E2FF, 0x78E2FF, 0x78E2FF, True)
    single, goal = s["mode"] == 1, s["next_stage"] < 0
    if single:
        title = TEXTS["res_clear"]
    elif goal:
        title = TEXTS["res_goal"] + LETTERS[s["stage"] - 10]
    else:
        title = TEXTS["res_stage_clear"]
    log.px(160, 48, title, 2, 0x78E2FF, 1, a)
    rows = [(TEXTS["res_bonus"], num_pad(s["time_bonus"], 6)), (TEXTS["stat_avg"], num_pad(s["stage_avg"], 3)),
            (TEXTS["res_crashes"], num_pad(s["crashes"], 2)), (TEXTS["hud_score"], num_pad(s["score"], 7))]
    for i, (label, value) in enumerate(rows):
        line = 70 + 14 * i
        score = i == 3
        log.px(56, line if score else line + 2, label, 1, WHITE if score else 0xE6C8B4, 0, a)
        log.px(264, line, value, 2 if score else 1, WHITE, 2, a)
    if s["panel_t"] < 4.2 and math.fmod(s["panel_t"] * 2, 2) < 1.2:
        log.px(160, 152, TEXTS["enter_result" if single or goal else "enter_next"], 1, 0x78E2FF, 1, a)
    return log.lines


PANEL_BASE = dict(panel_t=3.5, mode=0, stage=4, next_stage=8, time_bonus=4500, stage_avg=87.6, crashes=0,
                  score=123456)
PANEL_CASES = [
    ("panel_opens_invisible", dict(panel_t=5)),
    ("panel_fading_in", dict(panel_t=4.9)),
    ("panel_opaque_no_prompt_yet", dict(panel_t=4.3)),
    ("panel_prompt_hidden_3_7", dict(panel_t=3.7)),
    ("panel_prompt_shown_3_5", dict(panel_t=3.5)),
    ("panel_single_stage", dict(mode=1, next_stage=-1, stage=13)),
    ("panel_goal_d", dict(stage=13, next_stage=-1, crashes=7, score=10000000)),
    ("panel_goal_a", dict(stage=10, next_stage=-1, time_bonus=0, stage_avg=312.9)),
]


def panel_state(case):
    s = dict(PANEL_BASE)
    s.update(case)
    sets = ["race.panel_t %s" % num(s["panel_t"]), "global.mode %s" % num(s["mode"]),
            "race.stage %s" % num(s["stage"]), "race.next_stage %s" % num(s["next_stage"]),
            "race.time_bonus %s" % num(s["time_bonus"]), "race.stage_avg %s" % num(s["stage_avg"]),
            "global.crashes %s" % num(s["crashes"]), "pl.score %s" % num(s["score"]), "alpha 1"]
    return s, sets


# ---------------------------------------------------------------- route map

def route_map(cx, top, route, current, dx=36, dy=15):
    log = Log()
    if not isinstance(route, list):
        route = []
    for lv in range(4):
        s0, s1 = STAGE_LEVEL_START[lv], STAGE_LEVEL_START[lv + 1]
        n = s1 - s0
        for i in range(n):
            x1, y1 = cx + (i - (n - 1) * 0.5) * dx, top + lv * dy
            for k in range(2):
                x2, y2 = cx + (i + k - n * 0.5) * dx, top + (lv + 1) * dy
                on = any(route[j] == s0 + i and route[j + 1] == s1 + i + k for j in range(len(route) - 1))
                c = 0x64DCFF if on else WHITE
                log.call("draw_set_alpha", 1 if on else 0.35)
                log.call("draw_line_colour", x1, y1, x2, y2, c, c)
                log.call("draw_set_alpha", 1)
    for lv in range(5):
        s0 = STAGE_LEVEL_START[lv]
        n = 5 if lv == 4 else STAGE_LEVEL_START[lv + 1] - s0
        for i in range(n):
            s = s0 + i
            x, y = cx + (i - (n - 1) * 0.5) * dx, top + lv * dy
            c = 0x64DCFF if s == current else WHITE if s in route else 0x82645A
            log.call("draw_sprite_ext", 42, 0, x, y, 1, 1, 0, c, 1)
            if lv == 4:
                log.px(x, y + 7, LETTERS[i], 1, c, 1, 1)
    return log.lines


ROUTE_CASES = [
    ("route_result_screen", (160, 100, [0, 2, 4, 8, 13], 13, 36, 15), "160 100 [0,2,4,8,13] 13 36 15"),
    ("route_select_screen_empty", (258, 32, [], -1, 21, 10), "258 32 [] -1 21 10"),
    ("route_single_stage", (258, 32, [7], 7, 21, 10), "258 32 [7] 7 21 10"),
    ("route_current_off_route", (160, 100, [0, 1], 5), "160 100 [0,1] 5 undefined undefined"),
    ("route_unjoined_entries", (160, 100, [0, 3, 3, 12], -1), "160 100 [0,3,3,12] -1"),
    ("route_not_an_array", (160, 100, 7, -1), "160 100 7 -1"),
]


# ---------------------------------------------------------------- chase overlay

def chase(s):
    log = Log()
    if s["mode"] != 3:
        return log.lines
    log.shadow(160, 44, TEXTS["chase_task_cop"], 1, 0xC3A596, 1)
    for i in range(3):
        x = 138 + i * 16
        log.call("draw_set_colour", 0x3C46E6 if i < s["rams"] else 0x462E28)
        log.call("draw_rectangle", x, 55, x + 12, 63, False)
        log.call("draw_set_colour", 0xE6D2C8)
        log.call("draw_rectangle", x, 55, x + 12, 63, True)
    if s["active"]:
        d = (s["rival_pos"] - s["pos"]) / 200 * 2
        log.shadow(160, 67, str(abs(round(d))) + " M " + (">" if d >= 0 else "<"), 1, 0x78E2FF, 1)
    if s["bump"] > 0:
        # The hit message is counted down as it is drawn, before its fade is taken.
        a = min(1, s["bump"] - 1 / 60)
        log.px(163, 99, TEXTS["chase_ram"], 3, BLACK, 1, a * 0.75)
        log.px(160, 96, TEXTS["chase_ram"], 3, 0x505AFF, 1, a)
    return log.lines


CHASE_BASE = dict(mode=3, rams=0, active=True, pos=10000, rival_pos=10000, bump=0, colour_before=0x123456)
CHASE_CASES = [
    ("chase_not_a_chase", dict(mode=0, bump=1)),
    ("chase_level", dict()),
    ("chase_one_ram_ahead_37", dict(rams=1, rival_pos=13700)),
    ("chase_150_behind", dict(rams=2, rival_pos=9850)),
    ("chase_50_behind", dict(rival_pos=9950)),
    ("chase_250_ahead", dict(rams=3, rival_pos=10250)),
    ("chase_five_rams", dict(rams=5, rival_pos=10500)),
    ("chase_rival_inactive", dict(active=False)),
    ("chase_hit_full", dict(bump=1.4)),
    ("chase_hit_fading", dict(bump=0.25)),
]


def chase_state(case):
    s = dict(CHASE_BASE)
    s.update(case)
    # The player drives the patrol car (side 1): the task line is the hunter's.
    sets = ["global.mode %s" % num(s["mode"]), "global.chase_side 1", "global.chase_rams %s" % num(s["rams"]),
            "rival.active %s" % num(s["active"]), "pl.pos %s" % num(s["pos"]), "rival.pos %s" % num(s["rival_pos"]),
            "global.chase_bump %s" % num(s["bump"]), "colour %s" % num(s["colour_before"])]
    return s, sets


# ---------------------------------------------------------------- pop-ups

def popups(entries):
    log = Log()
    for x, y, t, txt in entries:
        k = 1 - t / 0.9
        a = min(1, t * 4)
        ty = y - 4 - k * 12
        log.px(x + 1, ty + 1, txt, 1, BLACK, 1, a * 0.75)
        log.px(x, ty, txt, 1, 0x78E2FF, 1, a)
    return log.lines


POPUP_CASES = [
    ("popup_new", [(120, 150, 0.9, "+100")]),
    ("popup_at_0_1", [(200, 140, 0.1, "+135")]),
    ("popup_two_stacked", [(80, 160, 0.9, "+100"), (80, 160, 0.5, "+120")]),
]


# ---------------------------------------------------------------- fork signs

def fork_signs(s):
    log = Log()
    if s["mode"] != 0 or s["stage"] >= 10:
        return log.lines
    seg = s["pos"] / 200
    if seg < s["goal"] - 280 or seg > s["goal"]:
        return log.lines
    lv = max(l for l in range(5) if STAGE_LEVEL_START[l] <= s["stage"])
    i = s["stage"] - STAGE_LEVEL_START[lv]
    left, right = STAGE_LEVEL_START[lv + 1] + i, STAGE_LEVEL_START[lv + 1] + i + 1
    log.shadow(150, 58, "< " + s["names"][left], 1, 0xA0F0FF if s["x"] < -1 / 3 else 0xC3A596, 2)
    log.shadow(170, 58, s["names"][right] + " >", 1, 0xA0F0FF if s["x"] > 1 / 3 else 0xC3A596, 0)
    return log.lines


NAMES = ["ROAD %d" % i for i in range(15)]
FORK_BASE = dict(mode=0, stage=4, pos=3900 * 200, x=0, goal=4000, names=NAMES)
FORK_CASES = [
    ("fork_centre", dict()),
    ("fork_left_lit", dict(x=-0.5)),
    ("fork_right_lit", dict(x=0.34)),
    ("fork_at_third_unlit", dict(x=1 / 3)),
    ("fork_first_segment", dict(pos=(4000 - 280) * 200)),
    ("fork_at_goal", dict(pos=4000 * 200, stage=0)),
    ("fork_just_before", dict(pos=(4000 - 280) * 200 - 100)),
    ("fork_just_past", dict(pos=4000 * 200 + 100)),
    ("fork_last_level", dict(stage=12)),
    ("fork_single_stage", dict(mode=1)),
    ("fork_chase", dict(mode=3)),
]


def fork_state(case):
    s = dict(FORK_BASE)
    s.update(case)
    sets = ["global.mode %s" % num(s["mode"]), "race.stage %s" % num(s["stage"]), "pl.pos %s" % num(s["pos"]),
            "pl.x %s" % repr(float(s["x"])), "global.goal_seg %s" % num(s["goal"]), "names ROAD"]
    return s, sets


# ---------------------------------------------------------------- screen filter overlay

def overlay(f, amt):
    log = Log()
    if f == 0:
        return log.lines
    a = min(max(amt, 0), 1)
    if f == 1:
        log.call("draw_sprite_tiled_ext", 85, 0, 0, 0, 1, 1, WHITE, a * 0.34)
        log.call("draw_sprite_ext", 139, 0, 0, 0, 1, 1, 0, WHITE, a * 0.85)
    elif f == 2:
        log.call("draw_sprite_tiled_ext", 85, 0, 0, 0, 1, 1, WHITE, a * 0.34)
    elif f == 3:
        log.call("draw_sprite_tiled_ext", 64, 0, 0, 0, 1, 1, WHITE, a * 0.3)
        log.call("gpu_set_blendmode", 1)
        log.call("draw_set_alpha", a * 0.018)
        log.call("draw_set_colour", 0x5AFF3C)
        log.call("draw_rectangle", 0, 0, 320, 224, False)
        log.call("draw_set_alpha", 1)
        log.call("gpu_set_blendmode", 0)
    elif f == 5:
        log.call("draw_sprite_tiled_ext", 64, 0, 0, 0, 1, 1, WHITE, a * 0.3)
    return log.lines


# ---------------------------------------------------------------- starting lights
# The lights stand at the player car's anchor, which the test reads from the game:
# {X}, {Y} and {S} in these lines stand for 160 - 74 * scale, anchor y + 2 and scale.

def starter(t, clock):
    log = Log()
    if t > 1:
        frame = blink(clock, 460)
    elif t > 0:
        frame = 2 + blink(clock, 200)
    else:
        frame = 4 + blink(clock, 130)
    log.lines.append("draw_sprite_ext 128 %d {X} {Y} {S} {S} 0 16777215 1" % frame)
    if -0.55 < t <= 0 and not math.isclose(t, -0.55):
        log.shadow(160, 96, TEXTS["msg_go"], 3, 0x8CFF78, 1)
    return log.lines


STARTER_CASES = [(3, 0), (3, 459), (3, 460), (1.0001, 919), (1, 0), (1, 200), (0.5, 399), (0.01, 400), (0, 0),
                 (0, 130), (-0.54, 130), (-0.55, 260), (-0.7, 390), (-0.79, 1000000)]


def main():
    out = []

    def case(name, sets, call, lines):
        out.append("case " + name)
        out.extend("set " + s for s in sets)
        out.append("call " + call)
        out.extend("line " + l for l in lines)
        out.append("end")

    for name, c in HUD_CASES:
        s, sets = hud_state(c)
        case(name, sets, "hud_draw", hud_draw(s))
    for name, c in PANEL_CASES:
        s, sets = panel_state(c)
        case(name, sets, "hud_goal_panel", goal_panel(s))
    for name, args, text in ROUTE_CASES:
        case(name, [], "route_map_draw " + text, route_map(*args))
    for name, c in CHASE_CASES:
        s, sets = chase_state(c)
        case(name, sets, "hud_chase", chase(s))
    for name, entries in POPUP_CASES:
        sets = ["popup %s %s %s \"%s\"" % (num(x), num(y), num(t), txt) for x, y, t, txt in entries]
        case(name, sets, "hud_popups_draw", popups(entries))
    for name, c in FORK_CASES:
        s, sets = fork_state(c)
        case(name, sets, "hud_fork_signs", fork_signs(s))
    for f in range(7):
        for amt in (1, 0.5, 0.1):
            case("overlay_%d_at_%s" % (f, num(amt)), ["global.filter %d" % f, "global.filter_amt %s" % num(amt)],
                 "video_overlay_draw", overlay(f, amt))
    for t, clock in STARTER_CASES:
        case("starter_%s_at_%d" % (num(t), clock), ["clock %d" % clock], "starter_draw %s" % num(t), starter(t, clock))
    with open(os.path.join(HERE, "hud_cases.txt"), "w") as fh:
        fh.write("# Made by make_hud_cases.py: states and the drawing calls each display makes.\n")
        fh.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
