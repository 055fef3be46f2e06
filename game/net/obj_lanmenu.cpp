// obj_lanmenu: the LAN race set-up of room 10. Rows to host, to type the host's address,
// to join it, to pick the stage (the host's choice counts) and to go back; below them the
// link's status. The screen owns no connection: it calls the link's host, join and
// close and draws the state the link keeps.
//
// While the address is typed the input lock holds every shared action flag false, so
// the entry asks for the start and back bindings (keys and pad buttons) itself, beside
// Enter and Escape; and a room change that
// leaves the entry open (the link starting the race) releases the lock, or the race
// could not be driven.
#include "controls/controls.h"
#include "foundation/foundation.h"
#include "music/music.h"
#include "net/net.h"
#include "screens/screens.h"

namespace {

// Runs one screen in two modes chosen by the instance's editing flag: while it is set, a step only
// feeds the address entry, otherwise it moves the selection and acts on the selected row. Create
// sets the row numbers that Step compares with the selection and Draw hands to the row drawing.
// The typed address stays in the instance until join passes it on, while stage, seed, message and
// link state are globals shared with the link, so Draw shows changes the link made by itself. The
// editing flag and the global input lock are raised and dropped together.
GameFunc f_room_goto{"room_goto"}, f_clamp{"clamp"}, f_irandom{"irandom"}, f_string_length{"string_length"},
    f_string_char_at{"string_char_at"}, f_string_delete{"string_delete"},
    f_keyboard_check_pressed{"keyboard_check_pressed"}, f_keyboard_virtual_show{"keyboard_virtual_show"},
    f_keyboard_virtual_hide{"keyboard_virtual_hide"}, f_draw_set_alpha{"draw_set_alpha"},
    f_draw_set_colour{"draw_set_colour"}, f_draw_rectangle{"draw_rectangle"}, f_string{"string"}, f_floor{"floor"};

BuiltinVar b_keyboard_string{"keyboard_string"}, b_current_time{"current_time"};

GameVar v_ROW_HOST{"ROW_HOST"}, v_ROW_IP{"ROW_IP"}, v_ROW_JOIN{"ROW_JOIN"}, v_ROW_STAGE{"ROW_STAGE"},
    v_ROW_BACK{"ROW_BACK"}, v_row_count{"row_count"}, v_sel{"sel"}, v_ip_txt{"ip_txt"}, v_editing{"editing"},
    v_input_lock{"input_lock"}, v_net_state{"net_state"}, v_net_host{"net_host"}, v_net_msg{"net_msg"},
    v_net_ip{"net_ip"}, v_net_stage{"net_stage"}, v_net_seed{"net_seed"}, v_stage_names{"stage_names"},
    v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"}, v_k_left_pressed{"k_left_pressed"},
    v_k_right_pressed{"k_right_pressed"};

constexpr int kStages = 15, kIpMax = 15, kIpMin = 7;
// A key code for the keyboard check, unrelated to kActionBack below, which has the same value but
// indexes the bindings.
constexpr int kBackspace = 8;
constexpr int kActionStart = 7, kActionBack = 8;   // the actions' places in the bindings
constexpr int kCursorHalfPeriod = 350;             // ms the address cursor shows, then hides
// Colours are packed with blue in the high byte and red in the low one: 120 * 65536 + 226 * 256 +
// 255 = 7922431.
constexpr int kEditingColour = 7922431;            // RGB 255, 226, 120
constexpr int kBoxColour = 3808788;                // RGB 20, 30, 58
constexpr int kStatusLabel = 16768120;             // RGB 120, 220, 255
constexpr int kStatusConnected = 9895800;          // RGB 120, 255, 150
constexpr int kStatusOther = 12821910;             // RGB 150, 165, 195

QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }
void Play(CInstance* self, CInstance* other, int sound)
{
    Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, sound), 6, false);
}
bool Pressed(CInstance* self, CInstance* other, int key)
{
    return bool(Call(self, other, f_keyboard_check_pressed, key));
}
// A bound action pressed this step, past the input lock the entry holds.
bool ActionPressed(CInstance* self, CInstance* other, int action)
{
    // The old lock value is put back, not a fixed true, so the lookup leaves the lock as it found
    // it. Without the restore, the first call would end the lock while the entry is still open.
    const QFRValue lock = Global(v_input_lock);
    SetGlobal(v_input_lock, false);
    const bool pressed = bool(Run(self, other, tws_Script_input_pressed, action));
    SetGlobal(v_input_lock, lock);
    return pressed;
}
void Leave(CInstance* self, CInstance* other)
{
    // Both ways out by the player, the back row and the back action, pass through here, so the
    // link is closed before the title room is requested. A room change made by the link itself
    // does not, and keeps the connection.
    Run(self, other, tws_Script_net_close);
    Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomTitle));
}

// One step of the address entry: adds the typed characters, then handles backspace, then looks for
// a press that ends the entry. Start and back both keep the text as it stands; neither restores
// the earlier address.
void StepEntry(CInstance* self, CInstance* other)
{
    const QFRValue typed = BuiltinValue(self, b_keyboard_string);
    SetBuiltinValue(self, b_keyboard_string, Str(""));
    const QFRValue count = Call(self, other, f_string_length, typed);
    // String positions count from 1, hence the loop from 1 up to and including the length.
    for (QFRValue k = 1; k <= count; k += 1) {
        const QFRValue c = Call(self, other, f_string_char_at, typed, k);
        // Anything but digits and dots is dropped singly, and the rest of the input still counts:
        // "19a2" adds "192".
        const bool allowed = (c >= Str("0") && c <= Str("9")) || c == Str(".");
        // The length is read again for each character, so a burst stops exactly at the limit: with
        // "192.168.1." (10 characters) in place, typing "123456" adds only "12345".
        if (allowed && Call(self, other, f_string_length, Own(self, v_ip_txt)) < kIpMax)
            SetOwn(self, v_ip_txt, Own(self, v_ip_txt) + c);
    }
    const QFRValue ip = Own(self, v_ip_txt);
    if (Pressed(self, other, kBackspace) && !(ip == Str("")))
        SetOwn(self, v_ip_txt, Call(self, other, f_string_delete, ip, Call(self, other, f_string_length, ip), 1));
    const bool done = bool(Global(v_k_start_pressed)) || bool(Global(v_k_back_pressed)) ||
                      ActionPressed(self, other, kActionStart) || ActionPressed(self, other, kActionBack);
    if (done) {
        SetOwn(self, v_editing, false);
        SetGlobal(v_input_lock, false);
        Play(self, other, kSndMenuConfirm);
    }
}

}  // namespace

// Starts with the entry closed and the lock down, so the two agree from the first step. The row
// numbers run from 0 without gaps, and row_count must grow with them, since navigation and the
// status box's position both use it.
void tws_Object_obj_lanmenu_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_lanmenu_Create_0", 1);
    SetOwn(self, v_ROW_HOST, 0);
    SetOwn(self, v_ROW_IP, 1);
    SetOwn(self, v_ROW_JOIN, 2);
    SetOwn(self, v_ROW_STAGE, 3);
    SetOwn(self, v_ROW_BACK, 4);
    SetOwn(self, v_row_count, 5);
    SetOwn(self, v_sel, 0);
    frame.line = 2;
    SetOwn(self, v_ip_txt, Global(v_net_ip) == Str("") ? Str("192.168.1.") : Global(v_net_ip));
    SetOwn(self, v_editing, false);
    SetGlobal(v_input_lock, false);
    // Draw indexes stage_names with this value, so a stored number outside 0 to 14 is pulled into
    // range before the first frame.
    SetGlobal(v_net_stage, Call(self, other, f_clamp, Global(v_net_stage), 0, kStages - 1));
    frame.line = 3;
    // On touch the virtual keyboard is up for the whole stay on this screen, not only during the
    // entry; the clean-up hides it under the same test.
    if (bool(Run(self, other, tws_Script_touch_active))) Call(self, other, f_keyboard_virtual_show, 4, 0, 0, false);
}

void tws_Object_obj_lanmenu_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_lanmenu_Step_0", 1);
    if (bool(Own(self, v_editing))) {
        StepEntry(self, other);
        // Returning here keeps the press that closes the entry from also starting a row or leaving
        // the screen in the same step.
        return;
    }
    frame.line = 2;
    SetOwn(self, v_sel, Run(self, other, tws_Script_menu_navigate, Own(self, v_sel), Own(self, v_row_count)));
    const QFRValue sel = Own(self, v_sel);
    if (sel == Own(self, v_ROW_STAGE)) {
        // Left and right pressed together cancel out to 0, which changes nothing and plays no
        // sound.
        const int d = int(bool(Global(v_k_right_pressed))) - int(bool(Global(v_k_left_pressed)));
        if (d != 0) {
            // Adding kStages keeps the sum from going negative before the remainder: from stage 0,
            // left gives (0 - 1 + 15) % 15 = 14; from 14, right gives 30 % 15 = 0.
            SetGlobal(v_net_stage, (Global(v_net_stage) + d + kStages) % kStages);
            Play(self, other, kSndMenuMove);
        }
    }
    frame.line = 3;
    if (bool(Global(v_k_start_pressed))) {
        Play(self, other, kSndMenuConfirm);
        if (sel == Own(self, v_ROW_HOST)) {
            // Holds only until a guest connects: the link object's networking event then draws
            // another seed before it sends its hello.
            SetGlobal(v_net_seed, Call(self, other, f_irandom, 999999));
            Run(self, other, tws_Script_net_host_start);
        } else if (sel == Own(self, v_ROW_IP)) {
            SetOwn(self, v_editing, true);
            SetGlobal(v_input_lock, true);
            SetBuiltinValue(self, b_keyboard_string, Str(""));
        } else if (sel == Own(self, v_ROW_JOIN)) {
            if (Call(self, other, f_string_length, Own(self, v_ip_txt)) >= kIpMin)
                Run(self, other, tws_Script_net_join, Own(self, v_ip_txt));
            else
                SetGlobal(v_net_msg, Text(self, other, "net_err_ip"));
        } else if (sel != Own(self, v_ROW_STAGE)) {
            Leave(self, other);
        }
    }
    frame.line = 4;
    if (bool(Global(v_k_back_pressed))) Leave(self, other);
}

// Only reads the link's globals and the instance's fields, so the picture follows the link state
// in the same frame without any bookkeeping here.
void tws_Object_obj_lanmenu_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_lanmenu_Draw_0", 1);
    Run(self, other, tws_Script_menu_bg);
    Run(self, other, tws_Script_menu_title, Text(self, other, "lan_title"), Text(self, other, "lan_sub"));
    const QFRValue sel = Own(self, v_sel), state = Global(v_net_state);
    const bool editing = bool(Own(self, v_editing));
    frame.line = 2;
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_HOST), Text(self, other, "lan_host"),
        state == kLanWaiting ? Text(self, other, "net_waiting") : Str(""), sel,
        QFRValue(!(state == kLanIdle || state == kLanWaiting)));
    // A local copy takes the cursor mark, so the underscore never enters the stored address or its
    // length. It shows from 0 to 349 ms, hides from 350 to 699 ms, and so on.
    QFRValue ip = Own(self, v_ip_txt);
    if (editing && Call(self, other, f_floor, BuiltinValue(self, b_current_time) / double(kCursorHalfPeriod)) % 2 == 0)
        ip = ip + Str("_");
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_IP), Text(self, other, "lan_ip"), ip, sel, false,
        editing ? QFRValue(kEditingColour) : QFRValue(-1));
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_JOIN), Text(self, other, "lan_join"), Str(""), sel,
        QFRValue(state == kLanWaiting));
    // The last flag is true for a game that is not the host once the link has left idle, when its
    // own stage choice no longer counts.
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_STAGE), Text(self, other, "lan_stage"),
        Index(Global(v_stage_names), Global(v_net_stage)), sel,
        QFRValue(!bool(Global(v_net_host)) && state != kLanIdle));
    Run(self, other, tws_Script_menu_row, Own(self, v_ROW_BACK), Text(self, other, "back"), Str(""), sel, false);
    frame.line = 3;
    // Five rows give 5 * 18 + 34 + 12 = 136, so the box spans 136 to 166; another row would push
    // it down by 18.
    const QFRValue y0 = Own(self, v_row_count) * 18 + 34 + 12;
    Call(self, other, f_draw_set_alpha, 0.3);
    Call(self, other, f_draw_set_colour, kBoxColour);
    Call(self, other, f_draw_rectangle, 8, y0, 312, y0 + 30, false);
    // The alpha setting outlasts the call, so it goes back to 1 before the status text, which
    // would otherwise be drawn at 0.3 too.
    Call(self, other, f_draw_set_alpha, 1);
    frame.line = 4;
    Run(self, other, tws_Script_draw_px_shadow, 14, y0 + 4, Text(self, other, "lan_status"), 1, kStatusLabel);
    const QFRValue msg = Global(v_net_msg) == Str("") ? Text(self, other, "net_idle") : Global(v_net_msg);
    Run(self, other, tws_Script_draw_px_shadow, 14, y0 + 15, msg, 1,
        state == kLanConnected ? kStatusConnected : kStatusOther);
    frame.line = 5;
    Run(self, other, tws_Script_menu_hint, Text(self, other, editing ? "lan_hint_ip" : "hint_options"),
        Text(self, other, "lan_hint_port") + Call(self, other, f_string, kLanPort));
}

// Does not close the link, because this also runs when the link leaves the room for the race and
// still needs its connection.
void tws_Object_obj_lanmenu_CleanUp_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_lanmenu_CleanUp_0", 1);
    if (bool(Run(self, other, tws_Script_touch_active))) Call(self, other, f_keyboard_virtual_hide);
    // Left with the entry open (the link started the race): the race needs its input.
    if (bool(Own(self, v_editing))) SetGlobal(v_input_lock, false);
}
