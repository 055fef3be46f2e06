// The race displays: the HUD and its pop-ups, the starting lights, the fork signs, the
// chase overlay, the goal panel and the route map (the unit scr_hud, scr_hud.cpp), and
// the small drawing helpers they share. Every text goes through L and the sprite font.
#pragma once

#include "foundation/foundation.h"
#include "road/road.h"

DECLARE_SCRIPT(tws_Script_hud_popup_entry);
DECLARE_SCRIPT(tws_Script_hud_popup);
DECLARE_SCRIPT(tws_Script_hud_popups_update);
DECLARE_SCRIPT(tws_Script_hud_popups_draw);
DECLARE_SCRIPT(tws_Script_hud_draw);
DECLARE_SCRIPT(tws_Script_starter_draw);
DECLARE_SCRIPT(tws_Script_hud_fork_signs);
DECLARE_SCRIPT(tws_Script_hud_chase);
DECLARE_SCRIPT(tws_Script_hud_goal_panel);
DECLARE_SCRIPT(tws_Script_route_map_draw);

namespace hud {

inline QFRValue L(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, Str(key)); }

// Text in the sprite font at its own alpha (halign 0 left, 1 centred, 2 right).
inline void Px(CInstance* self, CInstance* other, const QFRValue& x, const QFRValue& y, const QFRValue& text,
               const QFRValue& scale, const QFRValue& colour, int halign, const QFRValue& alpha)
{
    Run(self, other, tws_Script_draw_px, x, y, text, scale, colour, halign, alpha);
}

// Text over its black shadow, `scale` pixels right and down.
inline void Shadowed(CInstance* self, CInstance* other, const QFRValue& x, const QFRValue& y, const QFRValue& text,
                     const QFRValue& scale, const QFRValue& colour, int halign = 0)
{
    Run(self, other, tws_Script_draw_px_shadow, x, y, text, scale, colour, halign);
}

// (current_time div period) mod 2: the phase of a blink of the given period in ms.
QFRValue Blink(CInstance* self, double period);

}  // namespace hud
