// The fork pyramid as a small diagram: fifteen nodes on five levels, the legs of every
// fork, the route driven in gold, the current stage marked and the goal letters under the
// last level. Drawn by the result and stage-selection screens.
#include "road/hud.h"

#include "track/track.h"

namespace {

// Draws the whole diagram in one call from a top centre point, a route array and the current
// stage. A first pass draws the two links below each node of levels 0 to 3; a second puts the node
// sprites, and the letters of level 4, over the link ends. Both passes take a level's first stage
// index from tws_Script_stage_level_start and centre the level on cx, so links meet nodes only
// while the x formulas of the two passes agree.
GameFunc f_is_array{"is_array"}, f_array_length{"array_length"}, f_draw_set_alpha{"draw_set_alpha"},
    f_draw_line_colour{"draw_line_colour"}, f_draw_sprite_ext{"draw_sprite_ext"};

GameVar v_goal_letters{"goal_letters"};

constexpr int kGold = 0x64DCFF, kWhite = 0xFFFFFF, kDim = 0x82645A;
constexpr double kOffRouteAlpha = 0.35;

}  // namespace

QFRValue& tws_Script_route_map_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_route_map_draw", 1);
    const QFRValue cx = Arg(argc, args, 0), top = Arg(argc, args, 1), current = Arg(argc, args, 3);
    QFRValue route = Arg(argc, args, 2), dx = Arg(argc, args, 4), dy = Arg(argc, args, 5);
    if (IsUndefined(dx)) dx = 36;
    if (IsUndefined(dy)) dy = 15;
    // Anything but an array becomes an empty route: steps is then 0 and no link or node counts as
    // driven.
    if (!bool(Call(self, other, f_is_array, route))) route = Array(self, other);
    const QFRValue steps = Call(self, other, f_array_length, route);

    frame.line = 2;
    for (int lv = 0; lv <= 3; ++lv) {
        const QFRValue s0 = Run(self, other, tws_Script_stage_level_start, lv);
        const QFRValue s1 = Run(self, other, tws_Script_stage_level_start, lv + 1);
        const QFRValue n = s1 - s0;
        for (QFRValue i = 0; i < n; ++i) {
            const QFRValue x1 = cx + (i - (n - 1) * 0.5) * dx, y1 = top + dy * lv;
            for (int k = 0; k <= 1; ++k) {
                frame.line = 3;
                // The level below has n + 1 nodes, hence n * 0.5 here. With n = 3, i = 0 and dx =
                // 36 the node is at cx - 36 and its links end at cx - 54 and cx - 18, the first
                // two nodes of the next level.
                const QFRValue x2 = cx + (i + k - n * 0.5) * dx, y2 = top + dy * (lv + 1);
                bool onRoute = false;
                // A link is gold only if its two stages stand next to each other in the route,
                // upper one first. A route of one stage has no such pair.
                for (QFRValue j = 0; j < steps - 1 && !onRoute; ++j)
                    onRoute = Index(route, j) == s0 + i && Index(route, j + 1) == s1 + i + k;
                frame.line = 4;
                const int colour = onRoute ? kGold : kWhite;
                Call(self, other, f_draw_set_alpha, onRoute ? 1.0 : kOffRouteAlpha);
                Call(self, other, f_draw_line_colour, x1, y1, x2, y2, colour, colour);
                Call(self, other, f_draw_set_alpha, 1);
            }
        }
    }

    frame.line = 5;
    for (int lv = 0; lv <= 4; ++lv) {
        const QFRValue s0 = Run(self, other, tws_Script_stage_level_start, lv);
        // The last level's size is given outright, so the level start is not asked for a level 5.
        const QFRValue n = lv == 4 ? QFRValue(5) : Run(self, other, tws_Script_stage_level_start, lv + 1) - s0;
        for (QFRValue i = 0; i < n; ++i) {
            frame.line = 6;
            const QFRValue s = s0 + i;
            const QFRValue x = cx + (i - (n - 1) * 0.5) * dx, y = top + dy * lv;
            int colour = kDim;
            // Tested before the route, so the current stage is gold even when the route holds it
            // too.
            if (s == current) colour = kGold;
            else
                for (QFRValue j = 0; j < steps; ++j)
                    if (Index(route, j) == s) {
                        colour = kWhite;
                        break;
                    }
            frame.line = 7;
            Call(self, other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprRouteNode), 0, x, y, 1, 1, 0, colour, 1);
            if (lv == 4) hud::Px(self, other, x, y + 7, Index(Global(v_goal_letters), i), 1, colour, 1, 1);
        }
    }
    return result = Undefined();
}
