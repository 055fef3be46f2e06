// Geometry tests on numbers: points and rectangles against rectangles, triangles and
// circles, and a sphere against the view frustum (sphere_is_visible). They touch no
// instance or room state.
#pragma once

struct RValue;
class CInstance;

void F_PointInRectangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PointInTriangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PointInCircle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RectangleInRectangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RectangleInTriangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_RectangleInCircle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Registers the geometry built-ins (part of the game area).
void InitGeometryFunctions();
