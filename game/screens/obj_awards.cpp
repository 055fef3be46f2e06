// obj_awards: the eight awards of room 8 on one screen, each with its trophy, name,
// description and progress, the unlocked ones lit, and the count of them. Enter or
// Escape goes back to room 5.
#include "foundation/foundation.h"
#include "music/music.h"
#include "rewards/rewards.h"
#include "screens/screens.h"

namespace {

// Create fetches the award definitions and fixes the row layout once; Draw reads both back and
// asks award_have about the awards again on each frame, so nothing here remembers what is
// unlocked. The award's index ties a row together: it picks the definition, the progress text, the
// trophy frame and the height on screen. Step waits for the two keys that leave.
GameFunc f_room_goto{"room_goto"}, f_string{"string"}, f_merge_colour{"merge_colour"},
    f_draw_rectangle_colour{"draw_rectangle_colour"}, f_draw_set_colour{"draw_set_colour"},
    f_draw_set_alpha{"draw_set_alpha"}, f_draw_rectangle{"draw_rectangle"}, f_draw_sprite_ext{"draw_sprite_ext"};

GameVar v_defs{"defs"}, v_row_h{"row_h"}, v_top{"top"}, v_cup_scl{"cup_scl"}, v_name{"name"}, v_desc{"desc"},
    v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"};

constexpr int kAwards = 8;
// Colours are written blue, green, red: kTitle 0x78E2FF is red FF, green E2, blue 78, a warm
// yellow.
constexpr int kBandTop = 0x341612, kBandBottom = 0x4E1E30, kTitle = 0x78E2FF, kCounter = 0xC3A596;
constexpr int kPanelGot = 0xD2825A, kPanel = 0x422C28, kOutline = 0x5AD2FF;
constexpr int kNameGot = 0xA0F0FF, kName = 0xAF968C, kProgressGot = 0x96FF78, kProgress = 0xC8ACA0;
constexpr int kDescGot = 0xF0D7C8, kDesc = 0x9B8278, kFooter = 0xDCC3B4;

QFRValue Text(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }

}  // namespace

void tws_Object_obj_awards_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_awards_Create_0", 1);
    SetOwn(self, v_defs, Run(self, other, tws_Script_award_defs));
    SetOwn(self, v_row_h, 24);
    SetOwn(self, v_top, 14);
    SetOwn(self, v_cup_scl, 0.7);
}

void tws_Object_obj_awards_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_awards_Step_0", 1);
    if (bool(Global(v_k_start_pressed)) || bool(Global(v_k_back_pressed))) {
        Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndMenuConfirm), 6, false);
        Call(self, other, f_room_goto, AssetRef(kAssetRoom, kRoomOptions));
    }
}

void tws_Object_obj_awards_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_awards_Draw_0", 1);
    for (int k = 0; k < 8; ++k) {
        // k / 7 runs from 0 to 1, so the first band is pure kBandTop and the last pure
        // kBandBottom. Bands start 28 pixels apart and reach one pixel further, 0 to 29 and then
        // 28 to 57, which leaves no seam between them.
        const QFRValue c = Call(self, other, f_merge_colour, kBandTop, kBandBottom, QFRValue(k) / QFRValue(7));
        Call(self, other, f_draw_rectangle_colour, 0, QFRValue(k * 224) / QFRValue(8), 320,
             QFRValue((k + 1) * 224) / QFRValue(8) + 1, c, c, c, c, false);
    }
    frame.line = 2;
    int n = 0;
    for (int i = 0; i < kAwards; ++i)
        if (bool(Run(self, other, tws_Script_award_have, i))) ++n;
    Run(self, other, tws_Script_draw_px_shadow, 160, 2, Text(self, other, "aw_title"), 1, kTitle, 1);
    // The count is turned into text before it is joined to the slash. The total is a literal apart
    // from kAwards, so a change in the number of awards has to reach both.
    Run(self, other, tws_Script_draw_px_shadow, 312, 2, Call(self, other, f_string, n) + Str("/") + Str("8"), 1,
        kCounter, 2);
    frame.line = 3;
    const QFRValue row_h = Own(self, v_row_h), scl = Own(self, v_cup_scl);
    for (int i = 0; i < kAwards; ++i) {
        // With top 14 and row height 24, row 7 lies at 14 + 168 = 182 and its panel ends at 204,
        // clear of the footer at 213.
        const QFRValue y = Own(self, v_top) + row_h * i;
        const bool got = bool(Run(self, other, tws_Script_award_have, i));
        const QFRValue def = Index(Own(self, v_defs), i);
        Call(self, other, f_draw_set_alpha, got ? 0.34 : 0.18);
        Call(self, other, f_draw_set_colour, got ? kPanelGot : kPanel);
        Call(self, other, f_draw_rectangle, 6, y - 1, 314, y + row_h - 2, false);
        // Alpha is drawing state that outlasts the call; without this reset the outline and what
        // follows would inherit the panel's faint value.
        Call(self, other, f_draw_set_alpha, 1);
        if (got) {
            Call(self, other, f_draw_set_colour, kOutline);
            Call(self, other, f_draw_rectangle, 6, y - 1, 314, y + row_h - 2, true);
        }
        // An unlocked award uses its own index as the trophy's frame, so the sprite's frames must
        // stand in the order of the awards.
        Call(self, other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprTrophy), got ? i : kTrophyLocked, 26,
             y + row_h - 3, scl, scl, 0, 0xFFFFFF, 1);
        Run(self, other, tws_Script_draw_px_shadow, 48, y, Member(def, v_name), 2, got ? kNameGot : kName);
        Run(self, other, tws_Script_draw_px_shadow, 308, y + 3, Run(self, other, tws_Script_award_progress, i), 1,
            got ? kProgressGot : kProgress, 2);
        Run(self, other, tws_Script_draw_px_shadow, 48, y + 15, Member(def, v_desc), 1, got ? kDescGot : kDesc);
    }
    frame.line = 4;
    Run(self, other, tws_Script_draw_px_shadow, 160, 213, Text(self, other, "enter_back"), 1, kFooter, 1);
}
