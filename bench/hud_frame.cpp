// The HUD's share of a race frame in the booted game: five pop-ups, the race HUD with
// its multiplier, blinking time, turbo, siren and message, and the fork signs, on the
// CPU alone (the game runs headless: the drawing built-ins record their vertices into
// the batch, which is dropped). Against it, the floor: writing the same number of
// vertices into a plain array. And the goal panel and the route map, each against its
// own floor. Counters: us per frame and the frame's drawing calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "race_scene.h"
#include "hud_draw_log.h"
#include "peer_ratio.h"
#include "road/hud.h"
#include "track/track.h"
#include "track/track_build.h"

namespace {

GameVar v_st{"st"}, v_time_left{"time_left"}, v_msg{"msg"}, v_msg_sub{"msg_sub"}, v_msg_col{"msg_col"},
    v_msg_t{"msg_t"}, v_state{"state"}, v_count_t{"count_t"}, v_stage{"stage"}, v_pl{"pl"}, v_pos{"pos"},
    v_x{"x"}, v_score{"score"}, v_speed{"speed"}, v_turbo_chg{"turbo_chg"}, v_popups{"popups"}, v_mode{"mode"},
    v_goal_seg{"goal_seg"}, v_siren_on{"siren_on"}, v_panel_t{"panel_t"}, v_next_stage{"next_stage"},
    v_time_bonus{"time_bonus"}, v_stage_avg{"stage_avg"}, v_difficulty{"difficulty"};

// Boots the game once, headless and silent, to the title room, and gives its first
// instance the race variables the HUD reads: stage 4 before its fork, a message showing.
bool Scene()
{
    static const bool ready = [] {
        if (!BootGameToTitle()) return false;
        CInstance* self = TitleSelf();
        Run(self, self, tws_Script_track_use_cup, 0);
        const QFRValue st = Run(self, self, tws_Script_track_build, 4);
        SetGlobal(v_mode, 0);
        SetGlobal(v_difficulty, 1);
        SetGlobal(v_siren_on, true);
        SetOwn(self, v_st, st);
        SetOwn(self, v_stage, 4);
        SetOwn(self, v_state, 1);
        SetOwn(self, v_count_t, -1);
        SetOwn(self, v_time_left, 4.5);
        SetOwn(self, v_msg, Str("CHECKPOINT"));
        SetOwn(self, v_msg_sub, Str("+20"));
        SetOwn(self, v_msg_col, 0x78FF8C);
        SetOwn(self, v_msg_t, 1);
        SetOwn(self, v_panel_t, 3.5);
        SetOwn(self, v_next_stage, 7);
        SetOwn(self, v_time_bonus, 4500);
        SetOwn(self, v_stage_avg, 187);
        const QFRValue p = Global(v_pl);
        SetMember(p, v_pos, (Global(v_goal_seg) - 100) * 200);
        SetMember(p, v_x, -0.5);
        SetMember(p, v_score, 48210);
        SetMember(p, v_speed, 9000);
        SetMember(p, v_turbo_chg, 0.6);
        SetGlobal(v_popups, Array(self, self));
        for (int i = 0; i < 5; ++i) Run(self, self, tws_Script_hud_popup, 60 + 40 * i, 150, Str("+120"));
        return true;
    }();
    return ready;
}

void HudFrame()
{
    Run(TitleSelf(), TitleSelf(), tws_Script_hud_popups_draw);
    Run(TitleSelf(), TitleSelf(), tws_Script_hud_draw);
}

void RouteMap()
{
    static QFRValue route = Array(TitleSelf(), TitleSelf(), 0, 2, 4, 8, 13);
    Run(TitleSelf(), TitleSelf(), tws_Script_route_map_draw, 160, 100, route, 13, 36, 15);
}

void GoalPanel() { Run(TitleSelf(), TitleSelf(), tws_Script_hud_goal_panel); }

// The vertices of one drawing, counted from its recorded calls: six for a rectangle,
// a sprite or a glyph, two for a line.
long Vertices(void (*draw)(), long* calls)
{
    HudDrawLog log;
    draw();
    *calls = long(log.Lines().size());
    long vertices = 0;
    for (const std::string& line : log.Lines()) {
        if (line.rfind("draw_text_transformed_colour", 0) == 0) {
            const size_t open = line.find('"'), close = line.find('"', open + 1);
            vertices += 6 * long(close - open - 1);
        } else if (line.rfind("draw_line_colour", 0) == 0) {
            vertices += 2;
        } else if (line.rfind("draw_rectangle", 0) == 0 || line.rfind("draw_sprite", 0) == 0) {
            vertices += 6;
        }
    }
    return vertices;
}

void Game(benchmark::State& state, void (*draw)())
{
    if (!Scene()) {
        state.SkipWithError("the game did not boot");
        return;
    }
    long calls = 0;
    const long vertices = Vertices(draw, &calls);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) draw();
    state.counters["us_per_frame"] =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
        double(state.iterations());
    state.counters["vertices"] = double(vertices);
    state.counters["draw_calls"] = double(calls);
}

void Plain(benchmark::State& state, void (*draw)())
{
    if (!Scene()) {
        state.SkipWithError("the game did not boot");
        return;
    }
    long calls = 0;
    const long vertices = Vertices(draw, &calls);
    PlainVertices batch(vertices);
    for (auto _ : state) {
        batch.Write();
    }
}

BENCHMARK_CAPTURE(Game, hud, HudFrame)->Name("BM_HudFrame/Game")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Plain, hud, HudFrame)->Name("BM_HudFrame/PlainVertices")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Game, panel, GoalPanel)->Name("BM_GoalPanel/Game")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Plain, panel, GoalPanel)->Name("BM_GoalPanel/PlainVertices")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Game, route, RouteMap)->Name("BM_RouteMap/Game")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Plain, route, RouteMap)->Name("BM_RouteMap/PlainVertices")->Unit(benchmark::kMicrosecond);

}  // namespace

TW_BENCHMARK_MAIN_WITH_PEERS(PeerRule{"/Game", "/PlainVertices"});
