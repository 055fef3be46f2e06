// Collision query built-ins: which instances (and tilemaps) a point, rectangle,
// circle, ellipse or line touches. A single form answers the first hit as an
// instance reference (id -4 for none); a list form appends every hit to a ds list,
// optionally nearest first, and answers how many it found.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;
class CDS_List;

void F_CollisionPoint(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionPointList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionRectangle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionCircle(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionCircleList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionEllipse(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionLine(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_CollisionLineList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Appends the entries of a temporary result list (instance pointers and tilemap
// references) to a ds list after what it holds: instances as instance references;
// ordered: nearest to (x, y) first.
void AppendCollisionResults(CDS_List* results, CDS_List* list, bool ordered, float x, float y);

// A distance entry of the ordered append.
struct SCollisionDistance {
    int64_t m_ref;                                // the reference's payload
    float m_distance;                             // squared
};
// -1 when a is nearer, 1 when farther, 0 when as near.
int SortFunc(const SCollisionDistance& a, const SCollisionDistance& b);

// Registers the collision built-ins (part of the game area).
void InitCollisionFunctions();
