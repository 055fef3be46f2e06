// The compiled code of the room-drawing fixture game (tests/data/roomdraw), shared by
// the in-process tests and the roomdraw_runner executable, which links it in through
// InitLLVM. Its one object, obj_mover, as its source would read:
//     Create: window_set_size(1024, 768); window_center(); cursor_sprite = spr_star;
//     Step:   x += 2; if (x > room_width) x = 0;
//     Draw:   draw_self(); draw_set_colour(c_white); draw_text(x - 8, y - 24, "GO");
#pragma once

#include "script/llvm_vars.h"

namespace roomdraw_fixture {

// What the events do, for the tests that check them.
constexpr int kWindowW = 1024, kWindowH = 768;
constexpr int kCursorSprite = 2;                  // spr_star
constexpr int kMoverStep = 2;                     // pixels right per step
constexpr int kTextDx = -8, kTextDy = -24;        // the text's place from the mover

// Fills the link record with the game's code table and its variable and built-in
// references, as InitLLVM does; after loading, LinkCompiledCode gives them their ids.
void FillLinkRecord(SLLVMVars* vars);

}  // namespace roomdraw_fixture
