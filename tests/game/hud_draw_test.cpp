// The race HUD, the goal panel, the route map, the chase overlay, the pop-ups, the fork
// signs and the screen filters' overlay, drawn from a race room at the states of
// tests/data/game/hud/hud_cases.txt: the drawing calls each makes are the calls a Python
// model of their layout tables wrote for those states (make_hud_cases.py) — positions,
// colours, scales, alignments, alphas and blink phases at given clocks.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "hud_draw_log.h"
#include "race_fixture.h"
#include "road/hud.h"
#include "road_draw_log.h"
#include "support/output_capture.h"
#include "support/suite_paths.h"

namespace {

// Replays a text table against the HUD scripts. ReadCases turns the table into Case records;
// RunCases enters one race, then for each chosen case passes the set lines to Apply, calls the
// named script while a HudDrawLog records, and compares the recorded lines with the wanted ones in
// order. kVars and kDisplays turn the table's names into variable handles and functions. Keep
// notes the first value of a changed global, veh or rival field, and TearDown writes those back.
GameFunc f_array_push{"array_push"}, f_variable_struct_get{"variable_struct_get"}, f_draw_set_alpha{"draw_set_alpha"}, f_draw_set_colour{"draw_set_colour"};

// Every variable a case may set, by the name the cases use.
GameVar v_mode{"mode"}, v_difficulty{"difficulty"}, v_speed{"speed"}, v_score{"score"}, v_pos{"pos"},
    v_turbo{"turbo"}, v_turbo_chg{"turbo_chg"}, v_time_left{"time_left"}, v_level{"level"}, v_name{"name"},
    v_siren{"siren"}, v_siren_on{"siren_on"}, v_msg{"msg"}, v_msg_sub{"msg_sub"}, v_msg_col{"msg_col"},
    v_msg_t{"msg_t"}, v_state{"state"}, v_panel_t{"panel_t"}, v_stage{"stage"}, v_next_stage{"next_stage"},
    v_time_bonus{"time_bonus"}, v_stage_avg{"stage_avg"}, v_crashes{"crashes"}, v_chase_rams{"chase_rams"}, v_chase_side{"chase_side"},
    v_active{"active"}, v_chase_bump{"chase_bump"}, v_x{"x"}, v_goal_seg{"goal_seg"}, v_filter{"filter"},
    v_filter_amt{"filter_amt"}, v_stage_names{"stage_names"}, v_popups{"popups"}, v_t{"t"}, v_pl{"pl"},
    v_veh{"veh"}, v_rival{"rival"}, v_st{"st"}, v_scale{"scale"}, v_y{"y"};

// Holds just the names a set line may use after its dot; the handles left out serve the fixture's
// own lookups. Apply checks a name here before it calls Keep, so TearDown can use at() on what was
// kept.
const std::map<std::string, const GameVar*> kVars = {
    {"mode", &v_mode}, {"difficulty", &v_difficulty}, {"speed", &v_speed}, {"score", &v_score}, {"pos", &v_pos},
    {"turbo", &v_turbo}, {"turbo_chg", &v_turbo_chg}, {"time_left", &v_time_left}, {"level", &v_level},
    {"name", &v_name}, {"siren", &v_siren}, {"siren_on", &v_siren_on}, {"msg", &v_msg}, {"msg_sub", &v_msg_sub},
    {"msg_col", &v_msg_col}, {"msg_t", &v_msg_t}, {"state", &v_state}, {"panel_t", &v_panel_t},
    {"stage", &v_stage}, {"next_stage", &v_next_stage}, {"time_bonus", &v_time_bonus},
    {"stage_avg", &v_stage_avg}, {"crashes", &v_crashes}, {"chase_rams", &v_chase_rams}, {"chase_side", &v_chase_side}, {"active", &v_active},
    {"chase_bump", &v_chase_bump}, {"x", &v_x}, {"goal_seg", &v_goal_seg}, {"filter", &v_filter},
    {"filter_amt", &v_filter_amt},
};

// The first word of a call line is looked up here with at(), so a name that is not listed throws
// instead of passing as a case that draws nothing.
const std::map<std::string, PFUNC_TWS_SCRIPT> kDisplays = {
    {"hud_draw", tws_Script_hud_draw},         {"hud_goal_panel", tws_Script_hud_goal_panel},
    {"route_map_draw", tws_Script_route_map_draw}, {"hud_chase", tws_Script_hud_chase},
    {"hud_popups_draw", tws_Script_hud_popups_draw}, {"hud_fork_signs", tws_Script_hud_fork_signs},
    {"video_overlay_draw", tws_Script_video_overlay_draw}, {"starter_draw", tws_Script_starter_draw},
};

// The lines' stand-ins for where the player car is drawn this frame.
std::string WithAnchor(std::string line, const std::string& x, const std::string& y, const std::string& s)
{
    // The first pair is spelled out to fix the list's element type, which the other two convert
    // to. Each search starts again from the front, so repeated tokens are all replaced; this ends
    // because the values are printed numbers and cannot hold a token.
    for (const auto& [token, value] : {std::pair{std::string("{X}"), x}, {"{Y}", y}, {"{S}", s}})
        for (size_t at = line.find(token); at != std::string::npos; at = line.find(token))
            line.replace(at, token.size(), value);
    return line;
}

std::string Number(double value)
{
    char text[40];
    // Ten significant digits hide rounding noise: 0.1 + 0.2 is written as 0.3, and a whole number
    // such as 123 has no decimal point.
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

// One block of the table with the keywords cut off. call is the display's name followed by its
// arguments; sets and lines keep the file's order, which matters for both.
struct Case {
    std::string name, call;
    std::vector<std::string> sets, lines;
};

std::vector<Case> ReadCases()
{
    std::vector<Case> cases;
    // A file that cannot be opened gives no lines and so an empty list, which RunCases reports
    // through its count of cases seen.
    std::ifstream in(std::string(TW_TEST_DATA) + "/game/hud/hud_cases.txt");
    std::string line;
    while (std::getline(in, line)) {
        // This test comes first because it creates the entry the later branches fill through
        // back(). The next branch drops whatever precedes the first case, and checks for an empty
        // line before looking at its first character.
        if (line.rfind("case ", 0) == 0) cases.push_back({line.substr(5), "", {}, {}});
        else if (cases.empty() || line == "end" || line.empty() || line[0] == '#') continue;
        else if (line.rfind("set ", 0) == 0) cases.back().sets.push_back(line.substr(4));
        else if (line.rfind("call ", 0) == 0) cases.back().call = line.substr(5);
        else if (line.rfind("line ", 0) == 0) cases.back().lines.push_back(line.substr(5));
    }
    return cases;
}

QFRValue Text(const std::string& text)
{
    QFRValue value;
    QFCreateString(&value, text.c_str());
    return value;
}

// One value of the cases' notation: a number, "text", [n,n,...] or undefined; read from
// the stream, which may hold more after it.
QFRValue ReadValue(std::istream& in)
{
    in >> std::ws;
    // Quoted text runs to the next quote and may hold spaces, but has no escapes: from "GO ON" 5
    // this takes GO ON and leaves the 5 for the next read.
    if (in.peek() == '"') {
        in.get();
        std::string text;
        std::getline(in, text, '"');
        return Text(text);
    }
    std::string word;
    in >> word;
    if (word == "undefined") return Undefined();
    // An array is read as one word, so it must hold no spaces, and its items must be numbers. For
    // [1,2,3] the substr keeps 1,2,3; for [] nothing is left and the array stays empty.
    if (!word.empty() && word[0] == '[') {
        QFRValue array = Array(GameFixture::Self(), GameFixture::Self());
        std::stringstream items(word.substr(1, word.size() - 2));
        std::string item;
        while (std::getline(items, item, ','))
            Call(GameFixture::Self(), GameFixture::Self(), f_array_push, array, std::stod(item));
        return array;
    }
    return QFRValue(std::stod(word));
}

class HudDraw : public RaceFixture {
protected:
    // Sets the case's state; the numbers it changes outside the race are noted first,
    // to be put back when the test ends.
    void Apply(const std::string& set, std::unique_ptr<FixedClock>& clock)
    {
        std::stringstream in(set);
        std::string target;
        in >> target;
        if (target == "clock") {
            double ms = 0;
            in >> ms;
            // Destroys the held clock before the next is built. With the assignment alone, the old
            // clock's destructor would run after the new one's constructor. The caller owns the
            // pointer, so the clock lasts until its case ends.
            clock.reset();
            clock = std::make_unique<FixedClock>(ms);
        } else if (target == "alpha") {
            Call(Self(), Self(), f_draw_set_alpha, ReadValue(in));
        } else if (target == "colour") {
            Call(Self(), Self(), f_draw_set_colour, ReadValue(in));
        } else if (target == "names") {
            std::string prefix;
            in >> prefix;
            QFRValue names = Array(Self(), Self());
            // "names Stage" gives fifteen texts, "Stage 0" to "Stage 14".
            for (int i = 0; i < 15; ++i) Call(Self(), Self(), f_array_push, names, Text(prefix + " " + std::to_string(i)));
            SetGlobal(v_stage_names, names);
        } else if (target == "popup") {
            // Only a case's first popup line empties the list, so several popup lines in one case
            // add up. RunCases clears the flag before each case.
            if (!m_popupsCleared) SetGlobal(v_popups, Array(Self(), Self()));
            m_popupsCleared = true;
            // Separate declarators are evaluated left to right, so the four values are read in the
            // order they are written. Reading them as arguments of one call would leave that order
            // open.
            const QFRValue x = ReadValue(in), y = ReadValue(in), t = ReadValue(in), text = ReadValue(in);
            Script(tws_Script_hud_popup, x, y, text);
            const QFRValue list = Global(v_popups);
            // The script takes no remaining time, so it is written afterwards into the last entry,
            // the one just added. The x must therefore be one the script keeps, -500 or more.
            SetMember(Index(list, Call(Self(), Self(), s_array_length, list) - 1), v_t, t);
        } else {
            // "global.mode" splits into global and mode. A holder other than global, race, pl, veh
            // or rival means the race's own st record.
            const size_t dot = target.find('.');
            const std::string holder = target.substr(0, dot), name = target.substr(dot + 1);
            const auto var = kVars.find(name);
            // A failed assertion leaves only Apply: the case still goes on with its other set
            // lines and its call.
            ASSERT_NE(var, kVars.end()) << set;
            const QFRValue value = ReadValue(in);
            if (holder == "global") {
                Keep(target, Global(*var->second));
                SetGlobal(*var->second, value);
            } else if (holder == "race") {
                SetOwn(Race(), *var->second, value);
            } else {
                const QFRValue record = holder == "pl" ? Global(v_pl)
                                        : holder == "veh" ? Global(v_veh)
                                        : holder == "rival" ? Global(v_rival)
                                                            : Own(Race(), v_st);
                // Read by name because the record may lack the field; Keep takes the undefined
                // that comes back. It has to happen before SetMember overwrites the value.
                if (holder == "veh" || holder == "rival")
                    Keep(target, Call(Self(), Self(), f_variable_struct_get, record, Text(name)));
                SetMember(record, *var->second, value);
            }
        }
    }

    // The first value noted for a target wins: if mode starts at 0 and two cases set 3 and then 1,
    // 0 is what goes back. Texts are passed over, since the map holds numbers.
    void Keep(const std::string& target, const QFRValue& value)
    {
        // A field or global that was not there is put back as 0 (false).
        if (m_kept.count(target) == 0 && value.Kind() != VALUE_STRING)
            m_kept[target] = IsUndefined(value) ? 0.0 : double(value.asReal());
    }

    void TearDown() override
    {
        for (const auto& [target, number] : m_kept) {
            const size_t dot = target.find('.');
            const GameVar& var = *kVars.at(target.substr(dot + 1));
            // The keys in m_kept begin with global., veh. or rival., so once global is ruled out
            // the first letter tells the other two apart.
            if (target.rfind("global.", 0) == 0) SetGlobal(var, number);
            else SetMember(Global(target[0] == 'v' ? v_veh : v_rival), var, number);
        }
        RaceFixture::TearDown();
    }

    // Every case of the table whose name starts with the prefix, each from its own state.
    void RunCases(const std::string& prefix)
    {
        // Entered once for all the cases of a test. What a case sets stays set for the next one,
        // apart from the clock and the pop-up list, so a case must set whatever its drawing
        // depends on.
        EnterRace(4, 0, 0);
        ASSERT_NE(Race(), nullptr);
        int seen = 0;
        for (const Case& c : ReadCases()) {
            if (c.name.rfind(prefix, 0) != 0) continue;
            ++seen;
            SCOPED_TRACE(c.name);
            std::unique_ptr<FixedClock> clock;
            m_popupsCleared = false;
            for (const std::string& set : c.sets) Apply(set, clock);
            std::stringstream call(c.call);
            std::string display;
            call >> display;
            std::vector<QFRValue> values;
            while (call >> std::ws, !call.eof()) values.push_back(ReadValue(call));
            // Pointers are taken only once values is complete, because a push_back may move its
            // elements.
            std::vector<QFRValue*> pointers;
            for (QFRValue& value : values) pointers.push_back(&value);
            // Created after the set lines are applied: the alpha and colour calls made there are
            // recorded built-ins too and would otherwise show up as the display's own.
            HudDrawLog log;
            QFRValue result;
            kDisplays.at(display)(Race(), Race(), result, int(pointers.size()), pointers.data());
            const std::vector<std::string>& got = log.Lines();
            const QFRValue anchor = Script(tws_Script_player_anchor);
            const double scale = double(Member(anchor, v_scale).asReal()), y = double(Member(anchor, v_y).asReal());
            // Runs to the longer of the two lists, so a missing or an extra call is compared with
            // "(nothing)" and fails.
            for (size_t i = 0; i < std::max(got.size(), c.lines.size()); ++i) {
                // The anchor becomes a corner: at scale 0.5 and y 200, {X} is 160 - 37 = 123 and
                // {Y} is 202.
                const std::string want = i < c.lines.size()
                                             ? WithAnchor(c.lines[i], Number(160 - scale * 74), Number(y + 2), Number(scale))
                                             : "(nothing)";
                const std::string had = i < got.size() ? got[i] : "(nothing)";
                if (want != had) {
                    ADD_FAILURE() << c.name << ", call " << i << ":\n  want " << want << "\n  got  " << had;
                    // One call too many shifts all that follow, so only the first difference of a
                    // case is reported.
                    break;
                }
            }
        }
        EXPECT_GT(seen, 0) << "no case starts with " << prefix;
    }

    std::map<std::string, double> m_kept;
    bool m_popupsCleared = false;
};

TEST_F(HudDraw, TheRaceHudFollowsItsLayoutTable) { RunCases("hud_"); }
TEST_F(HudDraw, TheGoalPanelFadesInAndBlinksItsPrompt) { RunCases("panel_"); }
TEST_F(HudDraw, TheRouteMapDrawsThePyramidWithTheRouteInGold) { RunCases("route_"); }
TEST_F(HudDraw, TheChaseOverlayShowsRamsDistanceAndHit) { RunCases("chase_"); }

// The distance line reads the rival record's own "active": a record without one is the
// script's error there, not a rival out of play.
TEST_F(HudDraw, TheChaseOverlayReadsTheRivalsActiveField)
{
    EnterRace(4, 0, 0);
    const QFRValue rival = Global(v_rival), mode = Global(v_mode);
    SetGlobal(v_rival, NewEmptyStruct(Self(), Self()));
    SetGlobal(v_mode, 3);
    ErrorCapture errors;
    std::string report;
    {
        HudDrawLog log;
        report = errors.During([&] { Script(tws_Script_hud_chase); });
    }
    // Both globals go back before the expectation, so the empty record does not stay behind
    // whatever the outcome.
    SetGlobal(v_mode, mode);
    SetGlobal(v_rival, rival);
    EXPECT_NE(report.find("active"), std::string::npos) << report;
}
TEST_F(HudDraw, PopupsRiseAndFade) { RunCases("popup_"); }
TEST_F(HudDraw, ForkSignsShowInTheLast280Segments) { RunCases("fork_"); }
TEST_F(HudDraw, TheFilterOverlaysTileTheirPatterns) { RunCases("overlay_"); }
TEST_F(HudDraw, TheStartingLightsBlinkFasterAndSayGo) { RunCases("starter_"); }

}  // namespace
