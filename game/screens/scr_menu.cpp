// scr_menu: the common look of the menu screens (background bands, title, rows with
// their selection bar, on/off colours, hint lines) and the common way of moving a row
// selection. No state of its own: everything comes in through the arguments, the input
// flags and the drawing state. All text goes through draw_px_shadow.
#include "screens/screens.h"

#include "foundation/foundation.h"
#include "music/music.h"

namespace {

// Draws from fixed layout constants, so a screen mostly passes texts and states instead of
// positions. The background has to come first because the rest is painted over it. menu_row turns
// an index into a height and leaves the drawing to menu_row_at, and menu_onoff supplies a colour
// fit for the last argument of both. menu_navigate draws nothing: it returns the new selection,
// which the caller has to store.
GameFunc f_merge_colour{"merge_colour"}, f_draw_rectangle_colour{"draw_rectangle_colour"};

GameVar v_k_up{"k_up"}, v_k_down{"k_down"};
GameVar v_menu_bg{"menu_bg"}, v_menu_title{"menu_title"}, v_menu_row_at{"menu_row_at"}, v_menu_row{"menu_row"},
    v_menu_onoff{"menu_onoff"}, v_menu_hint{"menu_hint"}, v_menu_navigate{"menu_navigate"};

// Layout on the 320 x 224 surface.
constexpr int kWidth = 320, kHeight = 224, kBands = 8;
constexpr int kCentreX = 160;
constexpr int kTitleY = 2, kSubtitleY = 20;
// Row 8 stands at 34 + 8 * 18 = 178 and its bar ends at 190. Row 9 would stand at 196, with its
// bar running into the first hint line at 202.
constexpr int kFirstRowY = 34, kRowPitch = 18;
// The bar reaches 4 above and 12 below the row's y, 16 in all against a pitch of 18, so it stays
// clear of the neighbouring rows' space.
constexpr int kBarLeft = 8, kBarRight = 312, kBarAbove = 4, kBarBelow = 12;
constexpr int kMarkerX = 14, kLabelX = 26, kValueRight = 306;
constexpr int kHint1Y = 202, kHint2Y = 212;
constexpr int kAlignCentre = 1, kAlignRight = 2;

// Colours (0xBBGGRR).
constexpr int kBandTop = 0x341612, kBandBottom = 0x4E1E30;
constexpr int kTitle = 0x78E2FF, kSubtitle = 0xB4988C;
constexpr int kBarLeftColour = 0x683826, kBarRightColour = 0x4C261C;
constexpr int kMarker = 0x3C3CE6;
constexpr int kLabelSelected = 0xA0F0FF, kLabel = 0xDCC3B4, kDisabled = 0x8A746C, kValue = 0xF0D7C8;
constexpr int kOn = 0x96FF78, kOff = 0x6E78FF;
constexpr int kHint1 = 0xC3A596, kHint2 = 0xA28478;

}  // namespace

// Eight bands from the top colour to the bottom one, each reaching a pixel into the next.
QFRValue& tws_Script_menu_bg(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_menu_bg", 1);
    for (int i = 0; i < kBands; ++i) {
        // Divides by 7 and not by 8, so that the eighth band gets kBandBottom exactly. The
        // division is done on QFRValue because one on int would give 0 for the first seven bands.
        const QFRValue colour = Call(self, other, f_merge_colour, kBandTop, kBandBottom, QFRValue(i) / QFRValue(kBands - 1));
        const QFRValue top = QFRValue(i) * kHeight / QFRValue(kBands);
        // Bands are 28 high: the first runs from 0 to 29, the last from 196 to 225.
        const QFRValue bottom = QFRValue(i + 1) * kHeight / QFRValue(kBands) + 1;
        Call(self, other, f_draw_rectangle_colour, 0, top, kWidth, bottom, colour, colour, colour, colour, false);
    }
    return result;
}

QFRValue& tws_Script_menu_title(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_menu_title", 1);
    const QFRValue title = Arg(argc, args, 0), subtitle = ArgOr(argc, args, 1, Str(""));
    Run(self, other, tws_Script_draw_px_shadow, kCentreX, kTitleY, title, 2, kTitle, kAlignCentre);
    frame.line = 2;
    if (!(subtitle == Str("")))
        Run(self, other, tws_Script_draw_px_shadow, kCentreX, kSubtitleY, subtitle, 1, kSubtitle, kAlignCentre);
    return result;
}

// A disabled row changes only colours; whether it can be chosen is the screen's decision.
QFRValue& tws_Script_menu_row_at(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_menu_row_at", 1);
    const QFRValue y = Arg(argc, args, 0), label = Arg(argc, args, 1), value = Arg(argc, args, 2);
    const bool selected = bool(Arg(argc, args, 3));
    const bool disabled = bool(ArgOr(argc, args, 4, QFRValue(false)));
    // A negative number stands for no colour given and selects kValue below; real colours are not
    // negative.
    const QFRValue value_colour = ArgOr(argc, args, 5, QFRValue(-1));
    if (selected) {
        // The corner colours go clockwise from the top left, so left, right, right, left makes a
        // fade from left to right.
        Call(self, other, f_draw_rectangle_colour, kBarLeft, y - kBarAbove, kBarRight, y + kBarBelow, kBarLeftColour,
             kBarRightColour, kBarRightColour, kBarLeftColour, false);
        Run(self, other, tws_Script_draw_px_shadow, kMarkerX, y, ">", 1, kMarker);
    }
    frame.line = 2;
    // Disabled outranks selected: such a row under the selection keeps its bar and marker, but
    // label and value are grey, whatever value colour was passed.
    const int label_colour = disabled ? kDisabled : selected ? kLabelSelected : kLabel;
    Run(self, other, tws_Script_draw_px_shadow, kLabelX, y, label, 1, label_colour);
    frame.line = 3;
    if (!(value == Str(""))) {
        const QFRValue colour = disabled ? QFRValue(kDisabled) : value_colour < QFRValue(0) ? QFRValue(kValue) : value_colour;
        Run(self, other, tws_Script_draw_px_shadow, kValueRight, y, value, 1, colour, kAlignRight);
    }
    // Hands back the row's y, which a caller of menu_row would otherwise have to work out again.
    return result = y;
}

// Argument 3 is the index of the selected row here, where menu_row_at takes true or false. Index 2
// gives y = 2 * 18 + 34 = 70.
QFRValue& tws_Script_menu_row(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_menu_row", 1);
    const QFRValue index = Arg(argc, args, 0);
    return result = Run(self, other, tws_Script_menu_row_at, index * kRowPitch + kFirstRowY, Arg(argc, args, 1),
                        Arg(argc, args, 2), QFRValue(Arg(argc, args, 3) == index), Arg(argc, args, 4),
                        Arg(argc, args, 5));
}

QFRValue& tws_Script_menu_onoff(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_menu_onoff", 1);
    // Both colours are positive, so menu_row_at does not take them for its default.
    return result = bool(Arg(argc, args, 0)) ? kOn : kOff;
}

QFRValue& tws_Script_menu_hint(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_menu_hint", 1);
    const QFRValue line1 = Arg(argc, args, 0), line2 = ArgOr(argc, args, 1, Str(""));
    Run(self, other, tws_Script_draw_px_shadow, kCentreX, kHint1Y, line1, 1, kHint1, kAlignCentre);
    frame.line = 2;
    if (!(line2 == Str("")))
        Run(self, other, tws_Script_draw_px_shadow, kCentreX, kHint2Y, line2, 1, kHint2, kAlignCentre);
    return result;
}

// Up and down are both tested, so pressing both leaves the selection where it was.
QFRValue& tws_Script_menu_navigate(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_menu_navigate", 1);
    QFRValue sel = Arg(argc, args, 0);
    // Has to be at least 1, as it is the divisor below. Adding it before % keeps the result from
    // going negative: with 5 rows, up from 0 gives (0 - 1 + 5) % 5 = 4, and down from 4 gives 0.
    const QFRValue count = Arg(argc, args, 1);
    if (bool(Global(v_k_up))) {
        sel = (sel - 1 + count) % count;
        Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndMenuMove), 6, false);
    }
    frame.line = 2;
    if (bool(Global(v_k_down))) {
        sel = (sel + 1) % count;
        Run(self, other, tws_Script_sfx_play, AssetRef(kAssetSound, kSndMenuMove), 6, false);
    }
    return result = sel;
}

// Puts each script into the global of its name; a new script in this group needs its own line
// here.
QFRValue& tws_GlobalScript_scr_menu(SCRIPT_PARAMS)
{
    BindGlobal(v_menu_bg, tws_Script_menu_bg);
    BindGlobal(v_menu_title, tws_Script_menu_title);
    BindGlobal(v_menu_row_at, tws_Script_menu_row_at);
    BindGlobal(v_menu_row, tws_Script_menu_row);
    BindGlobal(v_menu_onoff, tws_Script_menu_onoff);
    BindGlobal(v_menu_hint, tws_Script_menu_hint);
    BindGlobal(v_menu_navigate, tws_Script_menu_navigate);
    return result;
}
