// Movement built-ins: free and empty tests, random placement, grid snapping, moving
// towards a point, into contact or out of overlap, bouncing, wrapping, motion,
// distances, paths and move_and_collide (a move in steps that slides along what it
// meets). "Self" is the calling instance; most need one.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// The distance between the boxes of two instances; 1000000 when a is missing, is b,
// or is not live.
float FindDist(CInstance* a, CInstance* b);

bool QFTWS_place_free(CInstance* self, float x, float y);
void QFTWS_move_snap(CInstance* self, float h, float v);
void QFTWS_motion_set(CInstance* self, float direction, float speed);

void F_PlaceFree(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PlaceEmpty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PlaceSnapped(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveRandom(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveSnap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveTowardsPoint(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveContactSolid(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveContactAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveOutsideSolid(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveOutsideAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveAndCollide(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveBounceSolid(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveBounceAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MoveWrap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MotionSet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_MotionAdd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DistanceToPoint(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PathStart(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PathEnd(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Registers the movement built-ins (part of the game area).
void InitMovementFunctions();
