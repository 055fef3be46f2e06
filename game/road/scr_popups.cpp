// HUD pop-ups: short texts that rise 12 pixels and fade within 0.9 s (the points of a
// close pass). The list global.popups belongs to the race, which empties it on create.
#include "road/hud.h"

// Keeps the pop-ups as records in global.popups, each with a position, a text and the time it has
// left. One script appends a record, the update counts the times down and removes spent records,
// and the draw works out height and opacity from the remaining time alone, changing nothing.
DECLARE_GAME_SCRIPT_ID(tws_Script_hud_popup_entry);

namespace {

GameFunc f_array_push{"array_push"}, f_array_length{"array_length"}, f_array_delete{"array_delete"},
    f_min{"min"};

GameVar v_popups{"popups"}, v_x{"x"}, v_y{"y"}, v_t{"t"}, v_txt{"txt"}, v_hud_popup_entry{"hud_popup_entry"};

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
    // Time left, not time elapsed: it starts at 0.9 and falls to 0.
    SetOwn(self, v_t, kLife);
    SetOwn(self, v_txt, Arg(argc, args, 2));
    return result;
}

QFRValue& tws_Script_hud_popup(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_popup", 1);
    const QFRValue x = Arg(argc, args, 0);
    if (x < kOffScreen) return result = Undefined();
    frame.line = 2;
    Call(self, other, f_array_push, Global(v_popups),
         New(self, other, v_hud_popup_entry, x, Arg(argc, args, 1), Arg(argc, args, 2)));
    return result = Undefined();
}

QFRValue& tws_Script_hud_popups_update(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_hud_popups_update", 1);
    const QFRValue dt = Arg(argc, args, 0), list = Global(v_popups);
    // Runs from the end because a deletion shifts later entries down; those have been visited
    // already, so none is skipped.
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
        // Share of the life used up: with 0.45 s left k is 0.5, which puts the text at y - 4 - 6.
        const QFRValue k = QFRValue(1) - t / kLife;
        // Fully opaque until 0.25 s remain, then fading linearly: 0.1 s left gives 0.4.
        const QFRValue a = Call(self, other, f_min, 1, t * 4);
        const QFRValue ty = Member(p, v_y) - 4 - k * 12;
        frame.line = 3;
        // The black shadow goes first so that the coloured text covers it.
        hud::Px(self, other, Member(p, v_x) + 1, ty + 1, Member(p, v_txt), 1, 0x000000, 1, a * 0.75);
        hud::Px(self, other, Member(p, v_x), ty, Member(p, v_txt), 1, kPopupColour, 1, a);
    }
    return result = Undefined();
}
