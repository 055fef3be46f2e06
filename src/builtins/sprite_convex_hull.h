// The convex hull of a sprite frame's opaque pixels (sprite_get_convex_hull), and the
// graphics rows of the sprite, font and texture-group information built-ins.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct RValue;
class CInstance;
class CBitmap32;

// The hull of the opaque pixels of a frame (32-bit RGBA, alpha in the fourth byte),
// relative to the origin, in hull order; reduced to at most maximum points by merging
// the shortest edges when maximum is above 0. Empty without an opaque pixel.
std::vector<std::pair<float, float>> GenConvHull(const CBitmap32& frame, int xorig, int yorig, int maximum);

void F_SpriteGetConvexHull(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Registers the sprite, font and texture-group information rows (graphics area).
void InitSpriteInfoFunctions();
