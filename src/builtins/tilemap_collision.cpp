// Tilemap collision tests: a stand-in until tilemaps exist.
#include "builtins/tilemap_collision.h"

bool Tilemap_CollisionTest(int32_t, TilemapShape, float, float, float, float, bool) { return false; }
