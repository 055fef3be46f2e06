// The starting lights under the player car while the race counts down, blinking faster
// as the start nears, and the start text for the first 0.55 s after it.
#include "road/hud.h"

#include "race/race.h"

namespace {

GameFunc f_draw_sprite_ext{"draw_sprite_ext"};
GameVar v_y{"y"}, v_scale{"scale"};

constexpr int kGo = 0x8CFF78;

}  // namespace

QFRValue& tws_Script_starter_draw(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_starter_draw", 1);
    const QFRValue t = Arg(argc, args, 0);
    const QFRValue anchor = Run(self, other, tws_Script_player_anchor);
    const QFRValue s = Member(anchor, v_scale);
    const QFRValue x = QFRValue(160) - s * 74, y = Member(anchor, v_y) + 2;
    frame.line = 2;
    QFRValue frm;
    if (t > 1) frm = hud::Blink(self, 460);
    else if (t > 0) frm = hud::Blink(self, 200) + 2;
    else frm = hud::Blink(self, 130) + 4;
    frame.line = 3;
    Call(self, other, f_draw_sprite_ext, AssetRef(kAssetSprite, kSprStartingLights), frm, x, y, s, s, 0, 0xFFFFFF, 1);
    frame.line = 4;
    if (t <= 0 && t > -0.55) hud::Shadowed(self, other, 160, 96, hud::L(self, other, "msg_go"), 3, kGo, 1);
    return result = Undefined();
}
