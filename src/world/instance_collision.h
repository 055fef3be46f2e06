// The separating-axis tests behind the collision tests of rotated-rectangle
// sprites, and the point-in-ellipse test. A shape is an oriented box (four
// corners in cyclic order) or a segment (two end points); two shapes are apart
// when their intervals on some axis do not meet (touching counts as meeting).
#pragma once

#include "core/qf_rect.h"

class CInstance;

struct SAVec2 {
    float x, y;
};

// The instance's oriented box: left-top, right-top, right-bottom, left-bottom of
// its shape sprite's local box, turned and placed like the instance.
void getPoints(CInstance* inst, SAVec2 corners[4]);
void getPointsLine(float x1, float y1, float x2, float y2, SAVec2 segment[2]);

// Unit normals of the edges corner 0 to 1 and corner 1 to 2; a zero-length
// edge gives the zero vector, which separates nothing.
void sa_getAxes(const SAVec2 corners[4], SAVec2 axes[2]);
SAVec2 sa_getAxisLine(const SAVec2 segment[2]);
void sa_getProjection(const SAVec2 corners[4], SAVec2 axis, float& min, float& max);
void sa_getProjectionLine(const SAVec2 segment[2], SAVec2 axis, float& min, float& max);

bool sa_checkCollision(const SAVec2 a[4], const SAVec2 b[4]);
bool sa_checkCollisionPoint(const SAVec2 box[4], float x, float y);
// Only the box's two axes are tried, after the x axis is scaled to make the
// ellipse a circle.
bool sa_checkCollisionEllipse(const SAVec2 box[4], float cx, float cy, float rx, float ry);
bool sa_checkCollisionLine(const SAVec2 box[4], const SAVec2 segment[2]);

bool SeparatingAxisCollision(CInstance* a, CInstance* b);
bool SeparatingAxisCollisionPoint(CInstance* inst, float x, float y);
bool SeparatingAxisCollisionBox(CInstance* inst, float x1, float y1, float x2, float y2);
bool SeparatingAxisCollisionEllipse(CInstance* inst, float x1, float y1, float x2, float y2);
bool SeparatingAxisCollisionLine(CInstance* inst, float x1, float y1, float x2, float y2);

// Whether (x, y) lies in the ellipse inscribed in rect, edge included.
bool InEll(const tagQFRECT& rect, float x, float y);
