// obj_credits: the credits of room 7, laid out once from credits_lines and scrolled up
// from below the bottom edge until all has passed the top, then again. Up and down jump;
// links answer the mouse (hand cursor, highlight) and a click opens the target.
//
// The scroll rate is the instance's built-in motion speed: the runner also moves the
// instance by it every step, which nothing here draws or tests.
#include "foundation/foundation.h"
#include "music/music.h"
#include "screens/screens.h"

namespace {

// Create turns each text line into an entry holding its kind, text, target, scale and distance
// from the top of the list. From then on nothing but the scroll value moves: ScreenY combines it
// with an entry's distance, and Step and Draw both use that, so the clickable area stays with the
// drawn text. Step settles the scroll first, then finds the link under the mouse and stores its
// index in hover, which Draw uses for colour and footer.
GameFunc f_room_goto{"room_goto"}, f_string_char_at{"string_char_at"}, f_string_delete{"string_delete"},
    f_string_pos{"string_pos"}, f_string_copy{"string_copy"}, f_array_push{"array_push"},
    f_array_length{"array_length"}, f_window_set_cursor{"window_set_cursor"},
    f_mouse_check_button_pressed{"mouse_check_button_pressed"}, f_url_open{"url_open"},
    f_merge_colour{"merge_colour"}, f_draw_rectangle_colour{"draw_rectangle_colour"},
    f_draw_set_alpha{"draw_set_alpha"};

BuiltinVar b_mouse_x{"mouse_x"}, b_mouse_y{"mouse_y"}, b_speed{"speed"};

GameVar v_items{"items"}, v_total{"total"}, v_scroll{"scroll"}, v_hover{"hover"},
    v_H_TITLE{"H_TITLE"}, v_H_HEAD{"H_HEAD"}, v_H_LINE{"H_LINE"}, v_H_BLANK{"H_BLANK"}, v_kind{"kind"}, v_txt{"txt"},
    v_url{"url"}, v_sc{"sc"}, v_y{"y"}, v_credits_entry{"credits_entry"}, v_k_up{"k_up"}, v_k_down{"k_down"},
    v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"};

constexpr int kRoomHeight = 224, kJump = 24, kCursorHand = -21, kCursorArrow = 0;
constexpr int kBandTop = 0x2E1410, kBandBottom = 0x4C1C34;
constexpr int kHeading = 0x78E2FF, kLine = 0xF5DED2, kLinkHover = 0xFFEB96, kLink = 0xF0BA60, kBack = 0xDCC3B4;

QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }
// An item's top on screen at the current scroll.
QFRValue ScreenY(CInstance* self, const QFRValue& item)
{
    // At scroll 0 the first item sits at 224, just below the screen. An item 52 down the list
    // reaches the top edge when the scroll is 276.
    return QFRValue(kRoomHeight) + Member(item, v_y) - Own(self, v_scroll);
}

}  // namespace

void tws_Object_obj_credits_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_credits_Create_0", 1);
    SetOwn(self, v_scroll, 0);
    // The rate is in pixels a second: Step adds 18 / 60 = 0.3 pixels at a time.
    SetBuiltinValue(self, b_speed, 18);
    // These heights are what each kind of line takes up in the list. The title's must stay the
    // largest, because Draw uses it to decide when an item has left the top.
    SetOwn(self, v_H_TITLE, 44);
    SetOwn(self, v_H_HEAD, 32);
    SetOwn(self, v_H_LINE, 12);
    SetOwn(self, v_H_BLANK, 8);
    SetOwn(self, v_items, Array(self, other));
    frame.line = 2;
    QFRValue y = QFRValue(0);
    const QFRValue lines = Run(self, other, tws_Script_credits_lines);
    const int count = int(Call(self, other, f_array_length, lines).val);
    for (int i = 0; i < count; ++i) {
        const QFRValue line = Index(lines, i);
        const QFRValue mark = Call(self, other, f_string_char_at, line, 1);
        // The defaults describe a plain line, and the branches below replace only what differs.
        // Blank lines are tested before the marks.
        QFRValue kind = Str("line"), txt = line, url = Str(""), sc = QFRValue(1), height = Own(self, v_H_LINE);
        if (line == Str("")) {
            kind = Str("blank");
            height = Own(self, v_H_BLANK);
        } else if (mark == Str("!")) {
            kind = Str("title");
            // The mark steers the layout and is cut off before the text is shown.
            txt = Call(self, other, f_string_delete, line, 1, 1);
            sc = QFRValue(3);
            height = Own(self, v_H_TITLE);
        } else if (mark == Str("#")) {
            kind = Str("head");
            txt = Call(self, other, f_string_delete, line, 1, 1);
            sc = QFRValue(2);
            height = Own(self, v_H_HEAD);
        } else if (mark == Str("^")) {
            kind = Str("link");
            const QFRValue rest = Call(self, other, f_string_delete, line, 1, 1);
            // A link's text and target are parted by the first bar. For Site|abc the bar is at 5,
            // so the text is characters 1 to 4, Site, and the target is what remains after
            // deleting 5, abc. Without a bar the whole is text and the target stays empty.
            const QFRValue p = Call(self, other, f_string_pos, "|", rest);
            txt = rest;
            if (p > QFRValue(0)) {
                txt = Call(self, other, f_string_copy, rest, 1, p - 1);
                url = Call(self, other, f_string_delete, rest, 1, p);
            }
        }
        // The entry gets y before the height is added, so y is its top. A title, a blank and a
        // line land at 0, 44 and 52, and the list is 64 high.
        Call(self, other, f_array_push, Own(self, v_items), New(self, other, v_credits_entry, kind, txt, url, sc, y));
        y = y + height;
    }
    frame.line = 3;
    // The extra screen height lets the end scroll right out: when the scroll equals the total, the
    // bottom of the last item is at 0.
    SetOwn(self, v_total, y + kRoomHeight);
    Run(self, other, tws_Script_theme_set, "coast");
    SetOwn(self, v_hover, -1);
    Call(self, other, f_window_set_cursor, kCursorArrow);
}

void tws_Object_obj_credits_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_credits_Step_0", 1);
    SetOwn(self, v_scroll, Own(self, v_scroll) + BuiltinValue(self, b_speed) * QFRValue(1.0 / 60));
    // A jump applies in each step in which the flag is set, and up and down together cancel out.
    if (bool(Global(v_k_up))) SetOwn(self, v_scroll, Own(self, v_scroll) - kJump);
    if (bool(Global(v_k_down))) SetOwn(self, v_scroll, Own(self, v_scroll) + kJump);
    // Going up stops at the start, whereas passing the total starts the credits again from below.
    if (Own(self, v_scroll) < QFRValue(0)) SetOwn(self, v_scroll, 0);
    if (Own(self, v_scroll) > Own(self, v_total)) SetOwn(self, v_scroll, 0);
    frame.line = 2;
    // The first link under the mouse wins; one under the bottom bar does not count.
    SetOwn(self, v_hover, -1);
    const QFRValue items = Own(self, v_items);
    const QFRValue mx = BuiltinValue(self, b_mouse_x), my = BuiltinValue(self, b_mouse_y);
    const int count = int(Call(self, other, f_array_length, items).val);
    for (int i = 0; i < count; ++i) {
        const QFRValue item = Index(items, i);
        if (!(Member(item, v_kind) == Str("link"))) continue;
        // The position is taken after this step's scrolling, so the test matches what Draw is
        // about to show.
        const QFRValue sy = ScreenY(self, item);
        if (!(sy >= QFRValue(0) && sy <= QFRValue(210))) continue;
        const QFRValue w = Run(self, other, tws_Script_px_width, Member(item, v_txt), Member(item, v_sc));
        // Text is centred on 160, so half its width lies on either side. The area runs from 2
        // above the top to 11 below; links 12 apart therefore overlap slightly, and the earlier
        // one is taken.
        if (QFRValue(160) - w * QFRValue(0.5) <= mx && mx <= QFRValue(160) + w * QFRValue(0.5) && sy - 2 <= my &&
            my <= sy + 11) {
            SetOwn(self, v_hover, i);
            break;
        }
    }
    frame.line = 3;
    const bool hovering = Own(self, v_hover) >= QFRValue(0);
    Call(self, other, f_window_set_cursor, hovering ? kCursorHand : kCursorArrow);
    // The hovering test comes first because the index is -1 when no link is under the mouse.
    if (hovering && bool(Call(self, other, f_mouse_check_button_pressed, 1))) {
        const QFRValue url = Member(Index(items, Own(self, v_hover)), v_url);
        // A link without a target still lights up, but a click on it neither opens nor plays
        // anything.
        if (!(url == Str(""))) {
            Call(self, other, f_url_open, url);
            Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndMenuConfirm), 6, false);
        }
    }
    frame.line = 4;
    if (bool(Global(v_k_start_pressed)) || bool(Global(v_k_back_pressed))) {
        Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndMenuConfirm), 6, false);
        // The cursor belongs to the window, not to this room, so a hand left over a link would go
        // along to the next screen.
        Call(self, other, f_window_set_cursor, kCursorArrow);
        Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomOptions));
    }
}

void tws_Object_obj_credits_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_credits_Draw_0", 1);
    for (int i = 0; i < 8; ++i) {
        // Eight bands of 28 pixels fill the 224 of the screen. Dividing by 7 makes the last band
        // reach the end colour, and the extra pixel of height covers the seams.
        const QFRValue c = Call(self, other, f_merge_colour, kBandTop, kBandBottom, QFRValue(i) / QFRValue(7));
        Call(self, other, f_draw_rectangle_colour, 0, 28 * i, 320, 28 * (i + 1) + 1, c, c, c, c, false);
    }
    frame.line = 2;
    const QFRValue items = Own(self, v_items);
    const int count = int(Call(self, other, f_array_length, items).val);
    for (int i = 0; i < count; ++i) {
        const QFRValue item = Index(items, i);
        const QFRValue kind = Member(item, v_kind);
        const QFRValue sy = ScreenY(self, item);
        // An item is drawn from 44 above the screen down to the bottom edge. As no item is taller
        // than a title, one still partly in view is not dropped too soon.
        if (kind == Str("blank") || !(sy >= QFRValue(0) - Own(self, v_H_TITLE) && sy <= QFRValue(kRoomHeight))) continue;
        int colour = kLine;
        if (kind == Str("title") || kind == Str("head")) colour = kHeading;
        else if (kind == Str("link")) colour = Own(self, v_hover) == i ? kLinkHover : kLink;
        Run(self, other, tws_Script_draw_px_shadow, 160, sy, Member(item, v_txt), Member(item, v_sc), colour, 1);
        if (kind == Str("link")) {
            const QFRValue w = Run(self, other, tws_Script_px_width, Member(item, v_txt), Member(item, v_sc));
            // Top and bottom are the same, which makes the rectangle a thin underline in the
            // link's current colour.
            Call(self, other, f_draw_rectangle_colour, QFRValue(160) - w * QFRValue(0.5), sy + 10,
                 QFRValue(160) + w * QFRValue(0.5), sy + 10, colour, colour, colour, colour, false);
        }
    }
    frame.line = 3;
    // The bars come after the text, so credits passing beneath them are dimmed. Alpha is then put
    // back to 1, or the footer would be faint as well.
    Call(self, other, f_draw_set_alpha, 0.55);
    Call(self, other, f_draw_rectangle_colour, 0, 0, 320, 14, 0, 0, 0, 0, false);
    Call(self, other, f_draw_rectangle_colour, 0, 210, 320, 224, 0, 0, 0, 0, false);
    Call(self, other, f_draw_set_alpha, 1);
    frame.line = 4;
    // Over a link the footer says what a click does; otherwise it names the key that leads back.
    if (Own(self, v_hover) >= QFRValue(0))
        Run(self, other, tws_Script_draw_px_shadow, 160, 213, Text(self, other, "click_browser"), 1, kLinkHover, 1);
    else
        Run(self, other, tws_Script_draw_px_shadow, 160, 213, Text(self, other, "enter_back"), 1, kBack, 1);
}
