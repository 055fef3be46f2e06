// Stand-in for the route map until the HUD's lands: the fork pyramid of the fifteen
// stages, links and nodes coloured by the path driven, the goal letters under the
// last level. Keeps the name and arguments the screens call it with.
#include "foundation/foundation.h"
#include "road/road.h"

namespace {

// Draws the pyramid from plain index arithmetic: StageOf numbers the nodes level by level, and the
// draw function asks Takes about each link and OnPath about each node. Links are drawn first so
// that the node sprites cover their ends. The global script binds the draw function to the name
// route_map_draw.
GameFunc f_array_length{"array_length"}, f_draw_set_alpha{"draw_set_alpha"}, f_draw_set_colour{"draw_set_colour"},
    f_draw_line{"draw_line"}, f_draw_sprite_ext{"draw_sprite_ext"};
GameVar v_goal_letters{"goal_letters"}, v_route_map_draw{"route_map_draw"};

constexpr int kSprRouteNode = 42;
constexpr int kLevels = 5;
constexpr int kTaken = 0x64DCFF, kOpen = 0xFFFFFF, kOff = 0x82645A;

// Stage index of node n of level k (levels of 1 to 5 nodes).
int StageOf(int level, int n) { return level * (level + 1) / 2 + n; }

bool OnPath(const QFRValue& path, int count, int stage)
{
    // With a count of 0 the path is not indexed at all, which lets the caller pass a value that is
    // no array.
    for (int i = 0; i < count; ++i)
        if (Index(path, i) == stage) return true;
    return false;
}

bool Takes(const QFRValue& path, int count, int from, int to)
{
    // The bound i + 1 < count keeps the second read inside the path. Order matters: a path 0, 2, 4
    // takes 0 to 2 and 2 to 4, but not 2 to 0.
    for (int i = 0; i + 1 < count; ++i)
        if (Index(path, i) == from && Index(path, i + 1) == to) return true;
    return false;
}

}  // namespace

QFRValue& tws_Script_route_map_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_route_map_draw", 1);
    PaddedArgs a(argc, args, 6);
    const QFRValue x = a[0], y = a[1], path = a[2], current = a[3];
    // Only an undefined spacing gets the default; a 0 that is passed in is used as it is.
    const QFRValue dx = IsUndefined(a[4]) ? QFRValue(36) : a[4], dy = IsUndefined(a[5]) ? QFRValue(15) : a[5];
    const int count = path.kind == VALUE_ARRAY ? int(Call(self, other, f_array_length, path).val) : 0;
    // The halves are divided as script values, not ints: level 1 lies at -0.5 and +0.5 spacings,
    // or 18 pixels either side of x when dx is 36.
    auto nodeX = [&](int level, int n) { return x + (QFRValue(n) - QFRValue(level) / QFRValue(2)) * dx; };
    auto nodeY = [&](int level) { return y + QFRValue(level) * dy; };
    for (int k = 0; k + 1 < kLevels; ++k)
        for (int n = 0; n <= k; ++n)
            for (int side = 0; side < 2; ++side) {
                // Node n leads to nodes n and n + 1 of the next level: k = 2, n = 1 is stage 4,
                // with links to stages 7 and 8.
                const bool taken = Takes(path, count, StageOf(k, n), StageOf(k + 1, n + side));
                Call(self, other, f_draw_set_alpha, taken ? 1.0 : 0.35);
                Call(self, other, f_draw_set_colour, taken ? kTaken : kOpen);
                Call(self, other, f_draw_line, nodeX(k, n), nodeY(k), nodeX(k + 1, n + side), nodeY(k + 1));
            }
    // Each link sets its own alpha, so one reset after the loops is enough to keep the last link's
    // 0.35 from later drawing.
    Call(self, other, f_draw_set_alpha, 1);
    frame.line = 2;
    for (int k = 0; k < kLevels; ++k)
        for (int n = 0; n <= k; ++n) {
            const int stage = StageOf(k, n);
            const int tint = current == stage ? kTaken : OnPath(path, count, stage) ? kOpen : kOff;
            Call(self, other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprRouteNode), 0, nodeX(k, n), nodeY(k), 1, 1, 0,
                 tint, 1);
            if (k == kLevels - 1)
                Run(self, other, tws_Script_draw_px_shadow, nodeX(k, n), nodeY(k) + 7, Index(Global(v_goal_letters), n), 1,
                    0xFFFFFF, 1);
        }
    return result = Undefined();
}

QFRValue& tws_GlobalScript_scr_route_standin(SCRIPT_PARAMS)
{
    BindGlobal(v_route_map_draw, tws_Script_route_map_draw);
    return result;
}
