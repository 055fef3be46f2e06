// scr_touch: the on-screen buttons. A d-pad at the lower left and, at the right, the race
// buttons or, in menus, OK and back; they live in the GUI layer and drive the same input
// flags as the keys, from touch points or the mouse, at the end of each step's poll.
// They work and show only while touch_active (on this platform after F7).
#include "controls/controls.h"
#include "foundation/foundation.h"

// Builds a list of rectangles for the current screen, tests the pressed points against them once
// per poll, and keeps the result in touch_now with the previous poll's in touch_prev. Held flags
// come from touch_now alone, while one-step flags come from comparing the two. Drawing builds the
// list again with the same function and reads touch_now to light the touched zones, so it shows
// the last poll's state. touch_init has to run before any of this, as it creates both state
// structs.
DECLARE_GAME_SCRIPT_ID(tws_Script_touch_zone);

namespace {

GameFunc f_display_get_gui_width{"display_get_gui_width"}, f_display_get_gui_height{"display_get_gui_height"},
    f_device_mouse_check_button{"device_mouse_check_button"}, f_device_mouse_x_to_gui{"device_mouse_x_to_gui"},
    f_device_mouse_y_to_gui{"device_mouse_y_to_gui"}, f_array_length{"array_length"}, f_array_push{"array_push"},
    f_variable_struct_exists{"variable_struct_exists"}, f_variable_struct_get{"variable_struct_get"},
    f_variable_struct_set{"variable_struct_set"}, f_draw_set_alpha{"draw_set_alpha"},
    f_draw_set_colour{"draw_set_colour"}, f_draw_rectangle{"draw_rectangle"}, f_draw_triangle{"draw_triangle"},
    f_max{"max"}, f_floor{"floor"};

BuiltinVar b_room{"room"};

GameVar v_touch_on{"touch_on"}, v_touch_dbg{"touch_dbg"}, v_touch_now{"touch_now"}, v_touch_prev{"touch_prev"},
    v_input_lock{"input_lock"}, v_paused{"paused"}, v_touch_zone{"touch_zone"}, v_id{"id"}, v_lab{"lab"},
    v_dir{"dir"}, v_x0{"x0"}, v_y0{"y0"}, v_x1{"x1"}, v_y1{"y1"}, v_k_left{"k_left"}, v_k_right{"k_right"},
    v_k_gas{"k_gas"}, v_k_brake{"k_brake"}, v_k_drift{"k_drift"}, v_k_horn_pressed{"k_horn_pressed"},
    v_k_reset_pressed{"k_reset_pressed"}, v_k_start_pressed{"k_start_pressed"},
    v_k_back_pressed{"k_back_pressed"}, v_k_up{"k_up"}, v_k_down{"k_down"}, v_k_left_pressed{"k_left_pressed"},
    v_k_right_pressed{"k_right_pressed"}, v_touch_init{"touch_init"}, v_touch_active{"touch_active"},
    v_touch_zones{"touch_zones"}, v_touch_down{"touch_down"}, v_touch_edge{"touch_edge"},
    v_touch_apply{"touch_apply"}, v_touch_draw{"touch_draw"};

constexpr int kPoints = 5;                        // touch devices 0 to 4
constexpr int kTouchButton = 1;                   // the touch itself, or the left mouse button
// The height in units that the zone tables are written for; dividing the GUI height by it gives
// the scale.
constexpr double kScreenHeight = 224;
constexpr int kBlack = 0, kWhite = 0xFFFFFF;
// GameMaker colours hold blue in the high byte and red in the low one, so this is a pale yellow:
// red FF, green F0, blue A0.
constexpr int kLit = 0xA0F0FF;                    // a touched zone's outline, arrow and label
constexpr int kFrame = 0xC3A596;
// kButton must stay 0: drawing takes any value above 0 as an arrow and only then leaves out the
// label.
enum Dir { kButton, kUp, kDown, kLeft, kRight };

// A zone given in screen units: x from the left (or, with fromRight, back from the right
// edge W), y from the top (or, with fromBottom, up from the bottom edge H).
struct ZoneSpec {
    // The key under which the zone's state is kept, and the name touch_apply asks for. It must be
    // unique within a layout, or a later zone overwrites the state of an earlier one.
    const char* id;
    const char* label;                            // a text key, or "" for none
    int dir;
    // After conversion x0 must be the left edge and y0 the top, or the hit test can't succeed.
    // With fromRight the larger distance therefore goes into x0: 40 and 10 give W - 40 and W - 10
    // at scale 1. The same holds for y0 with fromBottom.
    double x0, y0, x1, y1;
    bool fromRight, fromBottom;
};
#include "controls/touch_zones.inc"

template <size_t N>
void AddZones(CInstance* self, CInstance* other, QFRValue& zones, const ZoneSpec (&specs)[N], const QFRValue& w,
              const QFRValue& h, const QFRValue& s)
{
    for (const ZoneSpec& z : specs) {
        // With a GUI 800 wide and a scale of 2, 40 units become 80 from the left or 720 with
        // fromRight.
        const auto x = [&](double n) { return z.fromRight ? w - QFRValue(n) * s : QFRValue(n) * s; };
        const auto y = [&](double n) { return z.fromBottom ? h - QFRValue(n) * s : QFRValue(n) * s; };
        // An empty label skips the lookup and stays empty, which the drawing code takes as nothing
        // to write.
        const QFRValue label = *z.label != '\0' ? Run(self, other, tws_Script_L, z.label) : Str("");
        Call(self, other, f_array_push, zones,
             New(self, other, v_touch_zone, z.id, label, z.dir, x(z.x0), y(z.y0), x(z.x1), y(z.y1)));
    }
}

// An id without an entry counts as not touched. That happens after touch_init, and when the layout
// changes and brings in ids the older struct doesn't have.
QFRValue Entry(CInstance* self, CInstance* other, const QFRValue& states, const QFRValue& id)
{
    if (!bool(Call(self, other, f_variable_struct_exists, states, id))) return QFRValue(false);
    return Call(self, other, f_variable_struct_get, states, id);
}

bool Edge(CInstance* self, CInstance* other, const char* id)
{
    return bool(Run(self, other, tws_Script_touch_edge, id));
}

bool Down(CInstance* self, CInstance* other, const char* id)
{
    return bool(Run(self, other, tws_Script_touch_down, id));
}

}  // namespace

QFRValue& tws_Script_touch_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_touch_init", 1);
    SetGlobal(v_touch_on, 0);
    SetGlobal(v_touch_dbg, false);
    // Empty structs rather than undefined values, so the first poll can already compare against
    // them.
    SetGlobal(v_touch_now, NewEmptyStruct(self, other));
    SetGlobal(v_touch_prev, NewEmptyStruct(self, other));
    return result;
}

QFRValue& tws_Script_touch_active(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_touch_active", 1);
    return result = QFRValue(bool(Global(v_touch_on)) || bool(Global(v_touch_dbg)));
}

// Constructor for one zone, with self as the new struct. The arguments come by position, so their
// order must match the New call in AddZones.
QFRValue& tws_Script_touch_zone(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_touch_zone", 1);
    LinkStatic(self, GAME_SCRIPT_ID(tws_Script_touch_zone));
    SetOwn(self, v_id, Arg(argc, args, 0));
    SetOwn(self, v_lab, Arg(argc, args, 1));
    SetOwn(self, v_dir, Arg(argc, args, 2));
    SetOwn(self, v_x0, Arg(argc, args, 3));
    SetOwn(self, v_y0, Arg(argc, args, 4));
    SetOwn(self, v_x1, Arg(argc, args, 5));
    SetOwn(self, v_y1, Arg(argc, args, 6));
    return result;
}

// Builds the list anew on each call, so a change of GUI size, language, room or pause state shows
// at the next call without any notice.
QFRValue& tws_Script_touch_zones(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_touch_zones", 1);
    const QFRValue w = Call(self, other, f_display_get_gui_width), h = Call(self, other, f_display_get_gui_height);
    // Height alone sets the scale, 2 for a GUI 448 high. The width only moves the zones that are
    // measured from the right edge, so buttons keep their shape on wide screens.
    const QFRValue s = h / QFRValue(kScreenHeight);
    QFRValue zones = Array(self, other);
    frame.line = 2;
    AddZones(self, other, zones, kPad, w, h, s);
    frame.line = 3;
    // The race layout needs both the race room and no pause; a paused race gets the menu buttons.
    if (BuiltinValue(self, b_room) != QFRValue(kRoomRace) || bool(Global(v_paused)))
        AddZones(self, other, zones, kMenu, w, h, s);
    else
        AddZones(self, other, zones, kRace, w, h, s);
    return result = zones;
}

QFRValue& tws_Script_touch_down(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_touch_down", 1);
    return result = Entry(self, other, Global(v_touch_now), Arg(argc, args, 0));
}

QFRValue& tws_Script_touch_edge(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_touch_edge", 1);
    const QFRValue id = Arg(argc, args, 0);
    // True for just one poll per touch: with now true and before false it fires, and on the next
    // poll both are true and it doesn't.
    return result = QFRValue(bool(Entry(self, other, Global(v_touch_now), id)) &&
                             !bool(Entry(self, other, Global(v_touch_prev), id)));
}

QFRValue& tws_Script_touch_apply(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_touch_apply", 1);
    // Switched off, the states stay: switching on again compares against them.
    if (!bool(Run(self, other, tws_Script_touch_active))) return result;
    frame.line = 2;
    const QFRValue zones = Run(self, other, tws_Script_touch_zones);
    frame.line = 3;
    // Two parallel arrays holding only the points that are down. Their index is therefore not the
    // device number: if only device 2 is pressed, it sits at index 0.
    QFRValue xs = Array(self, other), ys = Array(self, other);
    for (int d = 0; d < kPoints; ++d) {
        if (!bool(Call(self, other, f_device_mouse_check_button, d, kTouchButton))) continue;
        Call(self, other, f_array_push, xs, Call(self, other, f_device_mouse_x_to_gui, d));
        Call(self, other, f_array_push, ys, Call(self, other, f_device_mouse_y_to_gui, d));
    }
    frame.line = 4;
    // The order matters. The old struct moves to touch_prev and touch_now gets a new one. Writing
    // into the old struct instead would change both, as structs are held by reference, and no edge
    // would ever show.
    SetGlobal(v_touch_prev, Global(v_touch_now));
    SetGlobal(v_touch_now, NewEmptyStruct(self, other));
    frame.line = 5;
    const QFRValue count = Call(self, other, f_array_length, zones), points = Call(self, other, f_array_length, xs);
    for (QFRValue i = 0; i < count; ++i) {
        const QFRValue z = Index(zones, i);
        bool touched = false;
        // One point inside is enough, so the search stops at the first hit. A point is not used up
        // by a zone; where zones overlap it touches them all.
        for (QFRValue p = 0; p < points && !touched; ++p) {
            const QFRValue x = Index(xs, p), y = Index(ys, p);
            // The borders count as inside on all four sides.
            touched = Member(z, v_x0) <= x && x <= Member(z, v_x1) && Member(z, v_y0) <= y && y <= Member(z, v_y1);
        }
        // Untouched zones are stored too, as false. A finger sliding off a button thus releases
        // it, and sliding back on makes a new edge.
        Call(self, other, f_variable_struct_set, Global(v_touch_now), Member(z, v_id), QFRValue(touched));
    }
    frame.line = 6;
    // Only ever set: the keys and the pad made these flags earlier in the same poll.
    const auto raise = [](const GameVar& flag, bool on) {
        if (on) SetGlobal(flag, true);
    };
    // Held flags: they are raised again on each poll for as long as the finger stays on the zone.
    raise(v_k_left, Down(self, other, "left"));
    raise(v_k_right, Down(self, other, "right"));
    raise(v_k_gas, Down(self, other, "gas"));
    raise(v_k_brake, Down(self, other, "brake"));
    raise(v_k_drift, Down(self, other, "drift"));
    frame.line = 7;
    // The same left and right zones that steer also move through menus, but here by edge, so one
    // touch moves one place. A touch on "gas" counts as start.
    if (!bool(Global(v_input_lock))) {
        raise(v_k_up, Edge(self, other, "up"));
        raise(v_k_down, Edge(self, other, "down"));
        raise(v_k_left_pressed, Edge(self, other, "left"));
        raise(v_k_right_pressed, Edge(self, other, "right"));
        raise(v_k_start_pressed, Edge(self, other, "gas"));
        raise(v_k_back_pressed, Edge(self, other, "back"));
    }
    frame.line = 8;
    // Edges again, so holding the horn or reset zone raises its flag for one poll only.
    raise(v_k_horn_pressed, Edge(self, other, "horn"));
    raise(v_k_reset_pressed, Edge(self, other, "reset"));
    return result;
}

QFRValue& tws_Script_touch_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_touch_draw", 1);
    if (!bool(Run(self, other, tws_Script_touch_active))) return result;
    frame.line = 2;
    // Uses the same list as the hit test, so what is drawn matches what can be touched. If the
    // layout has changed since the poll, zones with new ids draw as untouched.
    const QFRValue zones = Run(self, other, tws_Script_touch_zones);
    const QFRValue s = Call(self, other, f_display_get_gui_height) / QFRValue(kScreenHeight);
    // The label scale is a whole number and at least 1: a screen scale of 4 gives 2.2 and so 2,
    // while a scale of 1 gives 0.55 and is lifted from 0 to 1.
    const QFRValue f = Call(self, other, f_max, 1, Call(self, other, f_floor, s * 0.55));
    const QFRValue count = Call(self, other, f_array_length, zones);
    for (QFRValue i = 0; i < count; ++i) {
        frame.line = 3;
        const QFRValue z = Index(zones, i);
        const QFRValue x0 = Member(z, v_x0), y0 = Member(z, v_y0), x1 = Member(z, v_x1), y1 = Member(z, v_y1);
        const bool on = bool(Run(self, other, tws_Script_touch_down, Member(z, v_id)));
        const QFRValue cx = (x0 + x1) * 0.5, cy = (y0 + y1) * 0.5;
        // A dark, see-through body comes first and the outline goes over it, both stronger while
        // touched.
        Call(self, other, f_draw_set_alpha, on ? 0.55 : 0.28);
        Call(self, other, f_draw_set_colour, kBlack);
        Call(self, other, f_draw_rectangle, x0, y0, x1, y1, false);
        frame.line = 4;
        Call(self, other, f_draw_set_alpha, on ? 0.95 : 0.45);
        Call(self, other, f_draw_set_colour, on ? kLit : kFrame);
        Call(self, other, f_draw_rectangle, x0, y0, x1, y1, true);
        // Back to full opacity before the arrow or label, which would otherwise take on the
        // outline's alpha. It also leaves alpha at 1 for whatever draws next.
        Call(self, other, f_draw_set_alpha, 1);
        frame.line = 5;
        const QFRValue dir = Member(z, v_dir), ink = QFRValue(on ? kLit : kWhite);
        if (dir > QFRValue(0)) {
            // Half the arrow's size: 5.6 screen units, or 11.2 GUI pixels at a scale of 2.
            const QFRValue a = QFRValue(7) * s * 0.8;
            Call(self, other, f_draw_set_colour, ink);
            // y grows downwards, so the tip of the up arrow is at cy - a and its base at cy + a.
            if (dir == QFRValue(kUp))
                Call(self, other, f_draw_triangle, cx, cy - a, cx - a, cy + a, cx + a, cy + a, false);
            else if (dir == QFRValue(kDown))
                Call(self, other, f_draw_triangle, cx, cy + a, cx - a, cy - a, cx + a, cy - a, false);
            else if (dir == QFRValue(kLeft))
                Call(self, other, f_draw_triangle, cx - a, cy, cx + a, cy - a, cx + a, cy + a, false);
            else
                Call(self, other, f_draw_triangle, cx + a, cy, cx - a, cy - a, cx - a, cy + a, false);
        } else if (Member(z, v_lab) != Str("")) {
            frame.line = 6;
            // The text is placed three font pixels above the centre, and that offset grows with
            // the label scale: six GUI pixels when f is 2.
            Run(self, other, tws_Script_draw_px_shadow, cx, cy - QFRValue(3) * f, Member(z, v_lab), f, ink, 1);
        }
    }
    frame.line = 7;
    // The draw colour is global state in GameMaker, so it is set back to white to keep later
    // drawing from taking on the last zone's colour.
    Call(self, other, f_draw_set_colour, kWhite);
    return result;
}

// Besides giving the functions their script names, this binds touch_zone, the name AddZones
// constructs its zones through, so it has to run before the first zone list is built.
QFRValue& tws_GlobalScript_scr_touch(SCRIPT_PARAMS)
{
    BindGlobal(v_touch_init, tws_Script_touch_init);
    BindGlobal(v_touch_active, tws_Script_touch_active);
    BindGlobal(v_touch_zone, tws_Script_touch_zone);
    BindGlobal(v_touch_zones, tws_Script_touch_zones);
    BindGlobal(v_touch_down, tws_Script_touch_down);
    BindGlobal(v_touch_edge, tws_Script_touch_edge);
    BindGlobal(v_touch_apply, tws_Script_touch_apply);
    BindGlobal(v_touch_draw, tws_Script_touch_draw);
    return result;
}
