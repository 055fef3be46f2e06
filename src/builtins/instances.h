// Instance query and lifetime built-ins: finding, counting, creating, copying,
// changing and destroying the running room's instances, and what stands at a point
// or would be met at a place.
//
// A target is -1 self, -2 other, -3 every instance, an object index (with its
// descendants), an instance id (100000 and up), a tilemap reference, or (where said)
// an array of these. Queries skip instances that are destroyed, deactivated or
// provisionally dead. An instance reference of id -4 means none.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// An instance, not a struct, a global or null; live: one the current stage has not
// skipped (a self, other or global that is a struct is no instance, and never live).
bool IsInstance(const CInstance* i);
bool IsLive(const CInstance* i);

// Destroys one instance: its destroy event (when asked) and clean-up event run and it
// is marked for removal; a managed instance in a rollback game is only marked as
// provisionally dead. An instance already marked or deactivated is left alone.
void DoDestroy(CInstance* instance, bool runDestroyEvent, bool force);
// DoDestroy on every instance the target names.
void DoInstanceDestroy(CInstance* self, CInstance* other, int32_t target, bool runDestroyEvent, bool force);
// What self would meet at (x, y): the reference payload (instance or tilemap) of the
// first hit of the target (an array walked in order), or -1.
int64_t PerformColTest(CInstance* self, float x, float y, const RValue& target);

bool QFTWS_instance_exists(CInstance* self, CInstance* other, const RValue& target);
int32_t QFTWS_instance_number(CInstance* self, CInstance* other, int32_t target);
int32_t QFTWS_instance_create(int32_t object, float x, float y);   // new id, or -1
bool QFTWS_position_meeting(CInstance* self, CInstance* other, int32_t target, float x, float y);
// What instance_destroy and instance_change do, for compiled code's own arguments.
void QFTWS_instance_destroy(CInstance* self, CInstance* other, int argc, RValue** args);
void QFTWS_instance_change(CInstance* self, int32_t object, bool runEvents);
bool QFTWS_instance_waiting_for_activation(int32_t object);

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstancePosition(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstancePositionList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceNearest(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceFurthest(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstancePlace(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstancePlaceList(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceCreateDepth(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceCreateLayer(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceCopy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceChange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceIdGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PositionEmpty(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PositionDestroy(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_PositionChange(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Registers the instance built-ins (part of the game area).
void InitInstanceFunctions();
