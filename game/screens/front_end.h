// What the run's screens (title, selection, result, name entry) share: resource
// references, the menu sounds, the road preview that drives behind the title and the
// selection, and the eight-band background of the result and name-entry screens.
// Plain helpers over the support layer, no script functions of their own.
#pragma once

#include "foundation/foundation.h"
#include "music/music.h"
#include "race/race.h"
#include "road/hud.h"
#include "road/road.h"
#include "screens/screens.h"

namespace front_end {

inline const QFRValue kDt = QFRValue(1.0) / QFRValue(60);  // a screen's fixed step, whatever the frame time
constexpr int kAlignLeft = 0, kAlignCentre = 1, kAlignRight = 2;
constexpr int kPreviewRestart = 800;       // road position a preview jumps back to
constexpr int kPreviewTail = 90;           // segments before the road's end at which it does

// Names the helpers below use (declared at namespace scope, so linked with the rest).
inline GameFunc f_array_length{"array_length"}, f_draw_set_alpha{"draw_set_alpha"},
    f_draw_rectangle_colour{"draw_rectangle_colour"}, f_merge_colour{"merge_colour"};
inline GameVar v_pl{"pl"}, v_segs{"segs"}, v_pos{"pos"}, v_x{"x"}, v_speed{"speed"}, v_curve{"curve"},
    v_bg_far_off{"bg_far_off"}, v_bg_near_off{"bg_near_off"};

inline QFRValue Snd(int index) { return AssetRef(kAssetSound, index); }
inline QFRValue Room(int index) { return AssetRef(kAssetRoom, index); }
inline QFRValue Spr(int index) { return AssetRef(kAssetSprite, index); }
inline QFRValue L(CInstance* self, CInstance* other, const char* key) { return Run(self, other, tws_Script_L, key); }

// A menu sound: priority 6, not looping.
inline void MenuSound(CInstance* self, CInstance* other, int sound)
{
    Run(self, other, tws_Script_sfx_play, Snd(sound), 6, false);
}

template <class X, class Y, class T>
void Text(CInstance* self, CInstance* other, const X& x, const Y& y, const T& text, double scale, int colour,
          int align = kAlignLeft)
{
    Run(self, other, tws_Script_draw_px_shadow, x, y, text, scale, colour, align);
}

// The unmanned camera car of a preview road: steers gently into the curve, moves on at
// its speed, jumps back near the start before the road runs out (with fresh traffic
// when asked), drives the traffic without contact and scrolls the backgrounds by the
// curve it stood on before it moved.
inline void PreviewDrive(CInstance* self, CInstance* other, bool freshTrafficAtRestart)
{
    const QFRValue p = Global(v_pl);
    const QFRValue curve = Member(Run(self, other, tws_Script_road_find_segment, Member(p, v_pos)), v_curve);
    const QFRValue ratio = Member(p, v_speed) / QFRValue(kRefSpeed);
    SetMember(p, v_x, Run(self, other, tws_Script_approach, Member(p, v_x), QFRValue(-0.075) * curve, QFRValue(1.2) * kDt));
    SetMember(p, v_pos, Member(p, v_pos) + Member(p, v_speed) * kDt);
    const QFRValue segments = Call(self, other, f_array_length, Global(v_segs));
    if (Member(p, v_pos) > (segments - kPreviewTail) * QFRValue(kSegmentLength)) {
        SetMember(p, v_pos, kPreviewRestart);
        if (freshTrafficAtRestart) Run(self, other, tws_Script_traffic_init, 10);
    }
    Run(self, other, tws_Script_traffic_update, kDt, false);
    SetGlobal(v_bg_far_off, Global(v_bg_far_off) + curve * ratio * QFRValue(0.55));
    SetGlobal(v_bg_near_off, Global(v_bg_near_off) + curve * ratio * QFRValue(1.15));
}

// The road behind a menu, dimmed by a black veil at the given alpha.
inline void DimmedRoad(CInstance* self, CInstance* other, const QFRValue& palette, double veil)
{
    const QFRValue p = Global(v_pl);
    Run(self, other, tws_Script_road_render, palette, Member(p, v_pos), Member(p, v_x));
    Call(self, other, f_draw_set_alpha, veil);
    Call(self, other, f_draw_rectangle_colour, 0, 0, 320, 224, 0, 0, 0, 0, false);
    Call(self, other, f_draw_set_alpha, 1);
}

// Eight bands from the top colour to the bottom one, each reaching a pixel into the next.
inline void Bands(CInstance* self, CInstance* other, int top, int bottom)
{
    for (int k = 0; k < 8; ++k) {
        const QFRValue colour = Call(self, other, f_merge_colour, top, bottom, QFRValue(k) / QFRValue(7));
        Call(self, other, f_draw_rectangle_colour, 0, QFRValue(k) * 224 / QFRValue(8), 320,
             QFRValue(k + 1) * 224 / QFRValue(8) + 1, colour, colour, colour, colour, false);
    }
}

}  // namespace front_end
