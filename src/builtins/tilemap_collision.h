// Collision tests of tilemap elements against a point, rectangle, ellipse or line,
// as the collision built-ins use them.
//
// Not done yet: tilemaps are not built, so no tilemap is ever hit.
#pragma once

#include <cstdint>

enum class TilemapShape { Point, Rectangle, Ellipse, Line };

// Whether the shape (a point uses x1, y1) touches a tile of the tilemap element.
bool Tilemap_CollisionTest(int32_t element, TilemapShape shape, float x1, float y1, float x2, float y2,
                           bool precise);
