// obj_scores: the score tables of room 9, two cups a page, each with its three best
// runs from the local lists or from the online score service. Left and right page,
// up and down switch between the local and the online view (the online lists of the
// page are asked for only then, and when paging in the online view), start or back
// leave to the title.
#include "foundation/foundation.h"
#include "music/music.h"
#include "persist/persist.h"
#include "race/race.h"
#include "rewards/rewards.h"
#include "screens/front_end.h"
#include "track/track.h"

using namespace front_end;

namespace {

// Pages through the cups and draws a box with three rows for each, in a local or an online view.
// Create fixes the page size and the layout, page and online_view are the state that Step changes,
// and Draw picks the list for each cup from them. Online lists arrive by way of globals: Step asks
// for them through the fetch script, and Draw looks at online_state each time to decide between a
// note and the rows. Drawing itself never starts a request.
GameFunc f_ceil{"ceil"}, f_room_goto{"room_goto"}, f_string{"string"}, f_is_array{"is_array"},
    f_draw_rectangle{"draw_rectangle"}, f_draw_set_colour{"draw_set_colour"};

GameVar v_PER_PAGE{"PER_PAGE"}, v_pages{"pages"}, v_page{"page"}, v_TOP{"TOP"}, v_PITCH{"PITCH"}, v_BOX_H{"BOX_H"},
    v_ROW_H{"ROW_H"}, v_X_RANK{"X_RANK"}, v_X_GOAL{"X_GOAL"}, v_X_NAME{"X_NAME"}, v_X_VEH{"X_VEH"},
    v_X_SCORE{"X_SCORE"}, v_X_DATE{"X_DATE"}, v_online_view{"online_view"}, v_online_fetch_page{"online_fetch_page"},
    v_online_state{"online_state"}, v_online_top{"online_top"}, v_goal_letters{"goal_letters"},
    v_k_left_pressed{"k_left_pressed"}, v_k_right_pressed{"k_right_pressed"}, v_k_up{"k_up"}, v_k_down{"k_down"},
    v_k_start_pressed{"k_start_pressed"}, v_k_back_pressed{"k_back_pressed"}, v_name{"name"}, v_score{"score"},
    v_datum{"datum"}, v_goal{"goal"}, v_veh{"veh"};

constexpr int kBandTop = 3413522, kBandBottom = 5119536, kTitle = 7922431, kViewOnline = 9895800,
              kViewLocal = 12821910, kPageText = 12821910, kBoxFill = 10508860, kBoxLine = 9855046,
              kCupName = 7922431, kStages = 11835532, kHeader = 16768120, kNote = 13151392, kRankEmpty = 6589590,
              kRank = 7922431, kNameEmpty = 9533550, kNameFilled = 16777215, kGoal = 15780000, kVeh = 7915775,
              kDate = 15783880, kFooterNote = 11045502, kFooterHint = 14468020;
// A cup's list in state 2 (loaded) is shown without a note.
constexpr int kStateLoading = 1, kStateFailed = 3;

QFRValue& Var(CInstance* self, const GameVar& var) { return Own(self, var); }
QFRValue AsText(CInstance* self, CInstance* other, const QFRValue& value) { return Call(self, other, f_string, value); }

}  // namespace

// online_fetch_page(): asks for the online lists of the page's cups that were never
// asked for or whose last request failed.
QFRValue& tws_Script_online_fetch_page(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_online_fetch_page", 1);
    const QFRValue count = Run(self, other, tws_Script_cup_count);
    // The last page may be only partly filled. With five cups and two a page, page 2 covers cups 4
    // and 5, and the loop stops at 5 before online_state is read past its end.
    for (int k = 0; k < int(Var(self, v_PER_PAGE)); ++k) {
        const QFRValue c = Var(self, v_page) * Var(self, v_PER_PAGE) + QFRValue(k);
        if (c >= count) break;
        const QFRValue state = Index(Global(v_online_state), c);
        // State 0 means never asked. Lists that are loading or loaded are left alone, so paging
        // back and forth does not repeat a request, while a failed one is tried again on the next
        // visit.
        if (state == 0 || state == kStateFailed) Run(self, other, tws_Script_online_fetch, c);
    }
    return result = Undefined();
}

void tws_Object_obj_scores_Create_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_scores_Create_0", 1);
    SetOwn(self, v_PER_PAGE, 2);
    // Rounds up so that a leftover cup gets its own page: five cups give 5 / 2 = 2.5 and so 3
    // pages. PER_PAGE has to be set before this line.
    SetOwn(self, v_pages, Call(self, other, f_ceil, Run(self, other, tws_Script_cup_count) / Var(self, v_PER_PAGE)));
    SetOwn(self, v_page, 0);
    // The two boxes cover y 26 to 94 and 106 to 174. A third would start at 186 and run over the
    // footer at 192, so a larger PER_PAGE needs new values here too.
    SetOwn(self, v_TOP, 26);
    SetOwn(self, v_PITCH, 80);
    SetOwn(self, v_BOX_H, 68);
    SetOwn(self, v_ROW_H, 13);
    SetOwn(self, v_X_RANK, 12);
    SetOwn(self, v_X_GOAL, 24);
    SetOwn(self, v_X_NAME, 54);
    SetOwn(self, v_X_VEH, 156);
    // X_SCORE and X_DATE are right edges, because their texts are aligned right; the other X
    // values are left edges.
    SetOwn(self, v_X_SCORE, 261);
    SetOwn(self, v_X_DATE, 312);
    SetOwn(self, v_online_view, false);
    // Binds the script to this instance, because it reads page and PER_PAGE from self.
    SetOwn(self, v_online_fetch_page, QFRValue(tws_Script_online_fetch_page, self));
}

void tws_Object_obj_scores_Step_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_scores_Step_0", 1);
    // With a single page, left and right do nothing at all, not even a sound.
    if (Var(self, v_pages) > 1) {
        if (bool(Global(v_k_left_pressed))) {
            // The page count is added before the remainder is taken so that the value cannot go
            // negative: from page 0 of 3, (0 - 1 + 3) % 3 gives 2, the last page.
            SetOwn(self, v_page, (Var(self, v_page) - 1 + Var(self, v_pages)) % Var(self, v_pages));
            MenuSound(self, other, kSndMenuMove);
            // The fetch comes after the page has changed, since it works out its cups from page.
            // In the local view nothing is requested; the page then showing is asked for when the
            // view is switched.
            if (bool(Var(self, v_online_view))) Run(self, other, tws_Script_online_fetch_page);
        }
        if (bool(Global(v_k_right_pressed))) {
            SetOwn(self, v_page, (Var(self, v_page) + 1) % Var(self, v_pages));
            MenuSound(self, other, kSndMenuMove);
            if (bool(Var(self, v_online_view))) Run(self, other, tws_Script_online_fetch_page);
        }
    }
    frame.line = 3;
    if (bool(Global(v_k_up)) || bool(Global(v_k_down))) {
        // Either direction flips the view, and both together flip it once. The test below sees the
        // new value, so only the change to online asks for lists.
        SetOwn(self, v_online_view, !bool(Var(self, v_online_view)));
        MenuSound(self, other, kSndMenuMove);
        if (bool(Var(self, v_online_view))) Run(self, other, tws_Script_online_fetch_page);
    }
    frame.line = 4;
    if (bool(Global(v_k_start_pressed)) || bool(Global(v_k_back_pressed))) {
        MenuSound(self, other, kSndMenuConfirm);
        Call(self, other, f_room_goto, Room(kRoomTitle));
    }
}

void tws_Object_obj_scores_Draw_0(EVENT_PARAMS)
{
    SQFStackTrace frame("tws_Object_obj_scores_Draw_0", 1);
    Bands(self, other, kBandTop, kBandBottom);
    Text(self, other, 160, 2, L(self, other, "sc_title"), 2, kTitle, kAlignCentre);
    const bool online = bool(Var(self, v_online_view));
    if (online) Text(self, other, 8, 6, L(self, other, "sc_online"), 1, kViewOnline);
    else Text(self, other, 8, 6, L(self, other, "sc_local"), 1, kViewLocal);
    if (Var(self, v_pages) > 1)
        Text(self, other, 312, 6,
             L(self, other, "sc_page") + AsText(self, other, Var(self, v_page) + 1) + Str("/") +
                 AsText(self, other, Var(self, v_pages)),
             1, kPageText, kAlignRight);
    frame.line = 2;
    const QFRValue count = Run(self, other, tws_Script_cup_count);
    for (int k = 0; k < int(Var(self, v_PER_PAGE)); ++k) {
        const QFRValue c = Var(self, v_page) * Var(self, v_PER_PAGE) + QFRValue(k);
        if (c >= count) break;
        const QFRValue y0 = Var(self, v_TOP) + QFRValue(k) * Var(self, v_PITCH);
        Call(self, other, f_draw_set_alpha, 0.22);
        Call(self, other, f_draw_set_colour, kBoxFill);
        Call(self, other, f_draw_rectangle, 6, y0, 314, y0 + Var(self, v_BOX_H), false);
        // Back to full alpha before the outline, since the 0.22 of the fill would otherwise stay
        // in force.
        Call(self, other, f_draw_set_alpha, 1);
        Call(self, other, f_draw_set_colour, kBoxLine);
        Call(self, other, f_draw_rectangle, 6, y0, 314, y0 + Var(self, v_BOX_H), true);
        Text(self, other, Var(self, v_X_RANK), y0 + 4, Run(self, other, tws_Script_cup_name, c), 1, kCupName);
        // The 15 is fixed text, not taken from the track data, so it has to be kept in line with
        // the number of stages in a cup.
        Text(self, other, 310, y0 + 4,
             L(self, other, "sc_stages") + AsText(self, other, Run(self, other, tws_Script_award_stages_driven, c)) +
                 Str("/") + Str("15"),
             1, kStages, kAlignRight);
        const QFRValue hy = y0 + 16;
        Text(self, other, Var(self, v_X_GOAL), hy, L(self, other, "sc_goal"), 1, kHeader);
        Text(self, other, Var(self, v_X_NAME), hy, L(self, other, "sc_name"), 1, kHeader);
        Text(self, other, Var(self, v_X_VEH), hy, L(self, other, "sc_vehicle"), 1, kHeader);
        Text(self, other, Var(self, v_X_SCORE), hy, L(self, other, "sc_points"), 1, kHeader, kAlignRight);
        Text(self, other, Var(self, v_X_DATE), hy, L(self, other, "sc_date"), 1, kHeader, kAlignRight);
        frame.line = 3;
        QFRValue note = Str("");
        QFRValue list;
        if (online) {
            const QFRValue state = Index(Global(v_online_state), c);
            // The order matters: when the service is switched off, that note wins over whatever
            // state an earlier request left behind. States 0 and 2 set no note, so such a cup goes
            // on to its rows.
            if (!bool(Run(self, other, tws_Script_online_on))) note = L(self, other, "sc_off");
            else if (state == kStateLoading) note = L(self, other, "sc_loading");
            else if (state == kStateFailed) note = L(self, other, "sc_fail");
            list = Index(Global(v_online_top), c);
        } else {
            list = Run(self, other, tws_Script_score_list, c);
        }
        if (note != Str("")) Text(self, other, 160, y0 + 42, note, 1, kNote, kAlignCentre);
        // Skips only the rows of this cup. The other cup on the page has its own state and may
        // already show its list.
        if (online && note != Str("")) continue;
        frame.line = 4;
        // A value that is not an array counts as an empty list, so a cup without results still
        // gets three placeholder rows instead of a failed access.
        const int length = bool(Call(self, other, f_is_array, list)) ? int(Call(self, other, f_array_length, list)) : 0;
        for (int i = 0; i < 3; ++i) {
            const QFRValue ry = y0 + 30 + QFRValue(i) * Var(self, v_ROW_H);
            const QFRValue entry = i < length ? Index(list, QFRValue(i)) : Undefined();
            // The length is tested first, so name is never read from the undefined entry that
            // stands in for a missing row. A list of one run gives one filled row and two empty
            // ones.
            const bool empty = i >= length || Member(entry, v_name) == Str("");
            Text(self, other, Var(self, v_X_RANK), ry, AsText(self, other, QFRValue(i + 1)), 1, empty ? kRankEmpty : kRank);
            const int rowColour = empty ? kNameEmpty : kNameFilled;
            Text(self, other, Var(self, v_X_NAME), ry, empty ? Str("- - -") : Member(entry, v_name), 1, rowColour);
            // An empty row keeps its place number and the dashes; the remaining columns need a
            // real entry.
            if (empty) continue;
            const QFRValue goal = Member(entry, v_goal);
            // Goals 0 to 4 index goal_letters, so 2 shows Z and the third letter. A value outside
            // that range has no letter and is shown as a section run.
            const QFRValue goalText = goal >= 0 && goal <= 4
                                          ? Str("Z") + Index(Global(v_goal_letters), goal)
                                          : L(self, other, "sc_section");
            Text(self, other, Var(self, v_X_GOAL), ry, goalText, 1, kGoal);
            Text(self, other, Var(self, v_X_VEH), ry, Run(self, other, tws_Script_vehicle_tag, Member(entry, v_veh)), 1, kVeh);
            // Padded with the same 7 as the score on the result screen, so a run reads alike in
            // both places.
            Text(self, other, Var(self, v_X_SCORE), ry, Run(self, other, tws_Script_num_pad, Member(entry, v_score), 7), 1,
                 rowColour, kAlignRight);
            const QFRValue datum = Member(entry, v_datum);
            Text(self, other, Var(self, v_X_DATE), ry, datum == Str("") ? Str("-") : datum, 1, kDate, kAlignRight);
        }
    }
    frame.line = 5;
    Text(self, other, 160, 192, L(self, other, "sc_note"), 1, kFooterNote, kAlignCentre);
    // The hint follows the rule in Step: paging is mentioned only if there is more than one page,
    // and otherwise the text about leaving takes its place.
    const QFRValue hint = L(self, other, "sc_toggle") + Str("   ") +
                          (Var(self, v_pages) > 1 ? L(self, other, "sc_page_short") : L(self, other, "enter_back"));
    Text(self, other, 160, 213, hint, 1, kFooterHint, kAlignCentre);
}
