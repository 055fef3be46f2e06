// scr_font: the game's one text font, built at boot from the glyph sprite. Frame i of
// the sprite is the glyph of character i of the map; every glyph is one 6-pixel cell,
// which is what the sprite-font text helpers measure with.
#include "road/road.h"

namespace {

GameFunc f_font_add_sprite_ext{"font_add_sprite_ext"}, f_draw_set_font{"draw_set_font"};

GameVar v_fnt{"fnt"}, v_font_init{"font_init"};

// 62 characters in frame order (66 bytes of UTF-8): the blank first, no lower case;
// the escapes are the degree sign and the capitals A, O and U with umlaut.
const char* const kFontMap =
    " !\"'(),-./0123456789:;<=>?+*%\xC2\xB0"
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ\xC3\x84\xC3\x96\xC3\x9C[]@";

}  // namespace

// Not proportional, no separation. When the font cannot be built global.fnt is -1 and
// text falls back to the built-in default font.
QFRValue& tws_Script_font_init(SCRIPT_PARAMS)
{
    SQFStackTrace frame("tws_Script_font_init", 1);
    SetGlobal(v_fnt, Call(self, other, f_font_add_sprite_ext, AssetRef(kAssetSprite, kSprFont), kFontMap, false, 0));
    frame.line = 2;
    Call(self, other, f_draw_set_font, Global(v_fnt));
    return result;
}

QFRValue& tws_GlobalScript_scr_font(SCRIPT_PARAMS)
{
    BindGlobal(v_font_init, tws_Script_font_init);
    return result;
}
