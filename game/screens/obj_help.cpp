// obj_help: three pages of six lines in room 13, turned with the arrows. The key names
// of the player's own bindings stand in for the placeholders and are looked up on every
// draw, so a rebinding shows on the next visit.
#include "controls/controls.h"
#include "foundation/foundation.h"
#include "music/music.h"
#include "screens/screens.h"

namespace {

// Step turns a zero-based page number and Draw builds from it the text keys of the heading and of
// each line, so the page number is all the state the two pass between them. Draw fetches the key
// names once, then puts them into every line before choosing its colour and drawing it. A new page
// needs its texts and a larger PAGES; the wrap and the dots follow that count.
GameFunc f_room_goto{"room_goto"}, f_string{"string"}, f_string_replace_all{"string_replace_all"},
    f_string_char_at{"string_char_at"}, f_draw_set_colour{"draw_set_colour"}, f_draw_rectangle{"draw_rectangle"};

GameVar v_PAGES{"PAGES"}, v_LINES{"LINES"}, v_page{"page"}, v_input_lock{"input_lock"}, v_bind_key{"bind_key"},
    v_k_left_pressed{"k_left_pressed"}, v_k_right_pressed{"k_right_pressed"}, v_k_up{"k_up"}, v_k_down{"k_down"},
    v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"};

constexpr int kParagraph = 0x78E2FF, kBody = 0xF4DED2, kDotOn = 0x5AD2FF, kDotOff = 0x60443C;
constexpr int kLineX = 16, kFirstLineY = 38, kLinePitch = 20, kDotsY = 190;

QFRValue Text(CInstance* self, CInstance* other, const QFRValue& key) { return Run(self, other, tws_Script_L, key); }
void Play(CInstance* self, CInstance* other, int sound)
{
    Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, sound), 6, false);
}
// The action is an index into the global bind_key array; the entry found there is what key_name
// turns into text.
QFRValue KeyName(CInstance* self, CInstance* other, int action)
{
    return Run(self, other, tws_Script_key_name, Index(Global(v_bind_key), action));
}

}  // namespace

void tws_Object_obj_help_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_help_Create_0", 1);
    SetOwn(self, v_PAGES, 3);
    SetOwn(self, v_page, 0);
    SetOwn(self, v_LINES, 6);
    SetGlobal(v_input_lock, false);
}

// Each paging test acts on its own: two in one step turn two pages.
void tws_Object_obj_help_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_help_Step_0", 1);
    const QFRValue pages = Own(self, v_PAGES);
    // Left and right pressed in the same step cancel out, with no turn and no sound.
    const int d = int(bool(Global(v_k_right_pressed))) - int(bool(Global(v_k_left_pressed)));
    if (d != 0) {
        // Adding pages keeps the remainder from going negative: left from page 0 gives (0 - 1 + 3)
        // % 3 = 2, the last page.
        SetOwn(self, v_page, (Own(self, v_page) + d + pages) % pages);
        Play(self, other, kSndMenuMove);
    }
    frame.line = 2;
    if (bool(Global(v_k_down))) {
        SetOwn(self, v_page, (Own(self, v_page) + 1) % pages);
        Play(self, other, kSndMenuMove);
    }
    if (bool(Global(v_k_up))) {
        SetOwn(self, v_page, (Own(self, v_page) - 1 + pages) % pages);
        Play(self, other, kSndMenuMove);
    }
    frame.line = 3;
    // One test for both keys, so pressing them together still plays the sound once.
    if (bool(Global(v_k_start_pressed)) || bool(Global(v_k_back_pressed))) {
        Play(self, other, kSndMenuConfirm);
        Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomOptions));
    }
}

void tws_Object_obj_help_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_help_Draw_0", 1);
    // Kept as text, since it only serves as part of a key: page 1 asks for "help_head1".
    const QFRValue page = Call(self, other, f_string, Own(self, v_page));
    Run(self, other, tws_Script_menu_bg);
    Run(self, other, tws_Script_menu_title, Text(self, other, Str("opt_help")),
        Text(self, other, Str("help_head") + page));
    frame.line = 2;
    // Built before the line loop, so the bindings are looked up once for a draw and not once for
    // each line. The left and right actions share %L, joined by a slash, and action 5 has no mark
    // here.
    const struct { const char* mark; QFRValue name; } keys[] = {
        {"%L", KeyName(self, other, 0) + Str("/") + KeyName(self, other, 1)},
        {"%G", KeyName(self, other, 2)},
        {"%B", KeyName(self, other, 3)},
        {"%T", KeyName(self, other, 4)},
        {"%H", KeyName(self, other, 6)},
    };
    for (int i = 0; QFRValue(i) < Own(self, v_LINES); ++i) {
        // Page and line both count from 0: the third line of the second page has the key
        // "help1_2".
        QFRValue s = Text(self, other, Str("help") + page + Str("_") + Call(self, other, f_string, i));
        for (const auto& key : keys) s = Call(self, other, f_string_replace_all, s, key.mark, key.name);
        // String positions count from 1. The ">" is only tested, not removed, so it is drawn along
        // with its line.
        const bool paragraph = Call(self, other, f_string_char_at, s, 1) == Str(">");
        Run(self, other, tws_Script_draw_px_shadow, kLineX, kFirstLineY + kLinePitch * i, s, 1,
            paragraph ? kParagraph : kBody);
    }
    frame.line = 3;
    const QFRValue pages = Own(self, v_PAGES);
    // Centres the row on x 160: dots are 6 wide at a pitch of 10, so three take 3 * 10 - 4 = 26
    // pixels and start at 160 - 13 = 147.
    const QFRValue x0 = QFRValue(160) - (pages * 10 - 4) * QFRValue(0.5);
    for (int j = 0; QFRValue(j) < pages; ++j) {
        Call(self, other, f_draw_set_colour, Own(self, v_page) == j ? kDotOn : kDotOff);
        Call(self, other, f_draw_rectangle, x0 + 10 * j, kDotsY, x0 + 10 * j + 6, kDotsY + 4, false);
    }
    frame.line = 4;
    Run(self, other, tws_Script_menu_hint, Text(self, other, Str("help_nav")), Text(self, other, Str("enter_back")));
}
