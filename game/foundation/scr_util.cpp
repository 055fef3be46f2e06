// scr_util: the small helpers every game subsystem calls by name (moving towards a
// target, easing, time, date, speed and distance texts, padded numbers, platform
// tests) and the sprite-font text drawers. All arithmetic, comparison and text
// forming is the runtime's own: operators of QFRValue and the built-ins.
#include "foundation/foundation.h"

namespace {

GameFunc f_min{"min"}, f_max{"max"}, f_clamp{"clamp"}, f_power{"power"}, f_cos{"cos"}, f_floor{"floor"},
    f_abs{"abs"}, f_string{"string"}, f_string_format{"string_format"},
    f_string_replace{"string_replace"}, f_string_length{"string_length"}, f_array_length{"array_length"},
    f_draw_set_font{"draw_set_font"}, f_draw_set_halign{"draw_set_halign"}, f_draw_set_valign{"draw_set_valign"},
    f_draw_text_transformed_colour{"draw_text_transformed_colour"};

BuiltinVar b_current_day{"current_day"}, b_current_month{"current_month"}, b_current_year{"current_year"};

GameVar v_fnt{"fnt"}, v_approach{"approach"}, v_sign_nz{"sign_nz"}, v_pct_between{"pct_between"},
    v_ease_in{"ease_in"}, v_ease_out{"ease_out"}, v_ease_in_out{"ease_in_out"}, v_fmt_date_today{"fmt_date_today"},
    v_fmt_time{"fmt_time"}, v_speed_kmh{"speed_kmh"}, v_units_to_km{"units_to_km"},
    v_fmt_time_plain{"fmt_time_plain"}, v_num_pad{"num_pad"}, v_draw_px{"draw_px"},
    v_draw_px_shadow{"draw_px_shadow"}, v_px_width{"px_width"}, v_count_true{"count_true"},
    v_im_browser{"im_browser"}, v_auf_mobil{"auf_mobil"}, v_lan_moeglich{"lan_moeglich"};

constexpr double kPi = 3.141592653589793;
constexpr double kMetresPerSpeedUnit = 84.72222222222221;  // 305 / 3.6 as a double gives it
constexpr double kSpeedUnitsAt305 = 12000;                 // track units per second shown as 305 km/h
constexpr double kGlyphWidth = 6;                          // every sprite-font character, at scale 1

// A race time's shown fields: whole minutes (not limited to 59), seconds 0 to 59 and
// the tenth, cut, not rounded, from the double's own fraction (so 61.3 s, whose
// fraction is 0.29999999999999716, shows its tenth as 2).
struct RaceTime {
    QFRValue minutes, secs, tenths;
};
RaceTime RaceTimeFields(CInstance* self, CInstance* other, const QFRValue& seconds)
{
    const QFRValue t = Call(self, other, f_max, 0, seconds);
    const QFRValue whole = Call(self, other, f_floor, t);
    return {Call(self, other, f_floor, t / 60.0), whole % QFRValue(60),
            Call(self, other, f_floor, (t - whole) * 10.0)};
}

}  // namespace

// ---------------------------------------------------------------- values

QFRValue ApproachTyped(CInstance* self, CInstance* other, const QFRValue& value, const QFRValue& target,
                       const QFRValue& step)
{
    SQFStackTrace frame("tws_Script_approach", 1);
    if (value < target) return CallMin(self, other, value + step, target);
    frame.line = 2;
    return CallMax(self, other, value - step, target);
}

QFRValue& tws_Script_approach(SCRIPT_PARAMS)
{
    const ScriptArgs<3> a(argc, args);
    return result = ApproachTyped(self, other, a[0], a[1], a[2]);
}

// Without an argument 1: undefined is not less than 0.
QFRValue& tws_Script_sign_nz(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_sign_nz", 1);
    const ScriptArgs<1> a(argc, args);
    return result = a[0] < 0 ? -1 : 1;
}

// Without its bounds 0: undefined equals undefined.
QFRValue& tws_Script_pct_between(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_pct_between", 1);
    const ScriptArgs<3> a(argc, args);
    const QFRValue &value = a[0], &low = a[1], &high = a[2];
    if (high == low) return result = 0;
    frame.line = 2;
    return result = Call(self, other, f_clamp, (value - low) / (high - low), 0, 1);
}

QFRValue& tws_Script_ease_in(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_ease_in", 1);
    const QFRValue from = Arg(argc, args, 0), to = Arg(argc, args, 1), t = Arg(argc, args, 2);
    return result = from + (to - from) * Call(self, other, f_power, t, 2);
}

QFRValue& tws_Script_ease_out(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_ease_out", 1);
    const QFRValue from = Arg(argc, args, 0), to = Arg(argc, args, 1), t = Arg(argc, args, 2);
    return result = from + (to - from) * (1 - Call(self, other, f_power, 1 - t, 2));
}

QFRValue& tws_Script_ease_in_out(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_ease_in_out", 1);
    const QFRValue from = Arg(argc, args, 0), to = Arg(argc, args, 1), t = Arg(argc, args, 2);
    return result = from + (to - from) * (0.5 - 0.5 * Call(self, other, f_cos, t * kPi));
}

// ---------------------------------------------------------------- texts of dates and times

// "DD.MM.YY", each field two characters, right-aligned with a space.
QFRValue& tws_Script_fmt_date_today(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_fmt_date_today", 1);
    const QFRValue day = BuiltinValue(self, b_current_day), month = BuiltinValue(self, b_current_month);
    const QFRValue year = BuiltinValue(self, b_current_year) % QFRValue(100);
    frame.line = 2;
    return result = Call(self, other, f_string_format, day, 2, 0) + Str(".") +
                    Call(self, other, f_string_format, month, 2, 0) + Str(".") +
                    Call(self, other, f_string_format, year, 2, 0);
}

// The race time as minutes'seconds"tenth, for example 1'23"4.
QFRValue& tws_Script_fmt_time(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_fmt_time", 1);
    const RaceTime time = RaceTimeFields(self, other, Arg(argc, args, 0));
    frame.line = 5;
    const QFRValue secs = Call(self, other, f_string_replace, Call(self, other, f_string_format, time.secs, 2, 0),
                               Str(" "), Str("0"));
    return result = Call(self, other, f_string, time.minutes) + Str("'") + secs + Str("\"") +
                    Call(self, other, f_string, time.tenths);
}

// The plain time as minutes:seconds,tenth, for example 1:23,4.
QFRValue& tws_Script_fmt_time_plain(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_fmt_time_plain", 1);
    const RaceTime time = RaceTimeFields(self, other, Arg(argc, args, 0));
    frame.line = 5;
    return result = Call(self, other, f_string, time.minutes) + Str(":") +
                    Run(self, other, tws_Script_num_pad, time.secs, 2) + Str(",") +
                    Call(self, other, f_string, time.tenths);
}

// ---------------------------------------------------------------- display conversions

QFRValue& tws_Script_speed_kmh(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_speed_kmh", 1);
    return result = Call(self, other, f_floor, Arg(argc, args, 0) / kSpeedUnitsAt305 * 305.0);
}

QFRValue& tws_Script_units_to_km(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_units_to_km", 1);
    return result = Arg(argc, args, 0) * kMetresPerSpeedUnit / kSpeedUnitsAt305 / 1000.0;
}

// The whole part of the number's size, with zeros in front up to the width; none
// without a width.
QFRValue& tws_Script_num_pad(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_num_pad", 1);
    const ScriptArgs<2> a(argc, args);
    const QFRValue &number = a[0], &width = a[1];
    result = Call(self, other, f_string, Call(self, other, f_floor, Call(self, other, f_abs, number)));
    frame.line = 2;
    while (Call(self, other, f_string_length, result) < width) result = Str("0") + result;
    return result;
}

QFRValue& tws_Script_count_true(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_count_true", 1);
    const QFRValue array = Arg(argc, args, 0);
    result = 0;
    frame.line = 2;
    for (QFRValue i = 0; i < Call(self, other, f_array_length, array); ++i) {
        if (Index(array, i)) ++result;
    }
    return result;
}

// ---------------------------------------------------------------- platform tests

// This is a desktop build: never in a browser, never on a mobile device.
QFRValue& tws_Script_im_browser(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_im_browser", 1);
    return result = 0;
}

QFRValue& tws_Script_auf_mobil(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_auf_mobil", 1);
    return result = 0;
}

QFRValue& tws_Script_lan_moeglich(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_lan_moeglich", 1);
    if (Run(self, other, tws_Script_im_browser)) return result = false;
    frame.line = 2;
    if (Run(self, other, tws_Script_auf_mobil)) return result = false;
    frame.line = 3;
    return result = true;
}

// ---------------------------------------------------------------- sprite-font text

// Draws the text in the sprite font; leaves the font current, top alignment and left
// alignment, whatever they were before.
QFRValue& tws_Script_draw_px(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_draw_px", 1);
    const ScriptArgs<7> a(argc, args);
    const QFRValue &x = a[0], &y = a[1], &text = a[2], &scale = a[3], &colour = a[4];
    const QFRValue halign = ArgOr(argc, args, 5, 0), alpha = ArgOr(argc, args, 6, 1);
    frame.line = 2;
    Call(self, other, f_draw_set_font, Global(v_fnt));
    Call(self, other, f_draw_set_halign, halign);
    Call(self, other, f_draw_set_valign, 0);
    frame.line = 5;
    Call(self, other, f_draw_text_transformed_colour, x, y, text, scale, scale, 0, colour, colour, colour, colour, alpha);
    frame.line = 6;
    Call(self, other, f_draw_set_halign, 0);
    return result;
}

// The text over a copy of itself one font pixel right and down, at alpha 0.75.
QFRValue& tws_Script_draw_px_shadow(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_draw_px_shadow", 1);
    const ScriptArgs<7> a(argc, args);
    const QFRValue &x = a[0], &y = a[1], &text = a[2], &scale = a[3], &colour = a[4];
    const QFRValue halign = ArgOr(argc, args, 5, 0), shadow = ArgOr(argc, args, 6, 0);
    frame.line = 2;
    Run(self, other, tws_Script_draw_px, x + scale, y + scale, text, scale, shadow, halign, 0.75);
    frame.line = 3;
    Run(self, other, tws_Script_draw_px, x, y, text, scale, colour, halign, Undefined());
    return result;
}

QFRValue& tws_Script_px_width(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_px_width", 1);
    const QFRValue text = Arg(argc, args, 0), scale = Arg(argc, args, 1);
    return result = Call(self, other, f_string_length, text) * kGlyphWidth * scale;
}

// ---------------------------------------------------------------- binding

QFRValue& tws_GlobalScript_scr_util(SCRIPT_PARAMS)
{
    BindGlobal(v_approach, tws_Script_approach);
    BindGlobal(v_sign_nz, tws_Script_sign_nz);
    BindGlobal(v_pct_between, tws_Script_pct_between);
    BindGlobal(v_ease_in, tws_Script_ease_in);
    BindGlobal(v_ease_out, tws_Script_ease_out);
    BindGlobal(v_ease_in_out, tws_Script_ease_in_out);
    BindGlobal(v_fmt_date_today, tws_Script_fmt_date_today);
    BindGlobal(v_fmt_time, tws_Script_fmt_time);
    BindGlobal(v_speed_kmh, tws_Script_speed_kmh);
    BindGlobal(v_units_to_km, tws_Script_units_to_km);
    BindGlobal(v_fmt_time_plain, tws_Script_fmt_time_plain);
    BindGlobal(v_num_pad, tws_Script_num_pad);
    BindGlobal(v_draw_px, tws_Script_draw_px);
    BindGlobal(v_draw_px_shadow, tws_Script_draw_px_shadow);
    BindGlobal(v_px_width, tws_Script_px_width);
    BindGlobal(v_count_true, tws_Script_count_true);
    BindGlobal(v_im_browser, tws_Script_im_browser);
    BindGlobal(v_auf_mobil, tws_Script_auf_mobil);
    BindGlobal(v_lan_moeglich, tws_Script_lan_moeglich);
    return result;
}
