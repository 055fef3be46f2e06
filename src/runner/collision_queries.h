// The runner's collision queries: which instances a point, rectangle, ellipse, line
// or a moved instance touches, and the instance counts and nearest/furthest lookups.
//
// A target is -3 (all instances), 0 to 99999 (an object with its descendants) or
// 100000 and above (an instance id). Queries whose target is kept in a collision
// tree search it; the others walk instance lists. With a list, every hit is appended
// to it as a pointer value and the result is none (null). Without a current room
// nothing is hit. Main thread only; a query never starts another from its search.
#pragma once

#include <cstdint>

class CInstance;
class CObjectTW;
class CDS_List;

constexpr int32_t TARGET_ALL = -3;
constexpr int32_t FIRST_INSTANCE_ID = 100000;

// -1: no such object or no instances; 1: search the tree; 2: walk the lists. An
// object asked for here is kept in the trees from then on.
int32_t ShouldUseFastCollision(int32_t target, CObjectTW** object);

CInstance* Command_CollisionPoint(CInstance* caller, float x, float y, int32_t target, bool precise,
                                  bool excludeSelf, CDS_List* list);
CInstance* Command_CollisionRectangle(CInstance* caller, float x1, float y1, float x2, float y2, int32_t domain,
                                      int32_t target, bool precise, bool excludeSelf, CDS_List* list);
CInstance* Command_CollisionEllipse(CInstance* caller, float x1, float y1, float x2, float y2, int32_t target,
                                    bool precise, bool excludeSelf, CDS_List* list);
CInstance* Command_CollisionLine(CInstance* caller, float x1, float y1, float x2, float y2, int32_t domain,
                                 int32_t target, bool precise, bool excludeSelf, CDS_List* list);
CInstance* Command_InstancePosition(float x, float y, int32_t domain, int32_t target, CDS_List* list);
bool Command_ObjectAt(float x, float y, int32_t domain, int32_t target);

// The caller moved to (x, y) for the test and put back, its box exactly as before.
// A caller that is not an instance raises "current self is not an instance".
CInstance* Command_InstancePlace(CInstance* caller, float x, float y, int32_t target, CDS_List* list);
bool Command_IsMeeting(CInstance* caller, int32_t target, float x, float y);
bool Command_IsEmpty(CInstance* caller, float x, float y, int32_t target);
bool Command_IsFree(CInstance* caller, float x, float y);   // only solid instances count

int32_t Command_InstanceNumber(int32_t target);
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
