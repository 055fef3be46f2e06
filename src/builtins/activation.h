// Instance activation and deactivation built-ins: all instances, those of a target,
// or those inside or outside a rectangle, within one collision domain (the calling
// context's unless one is given; 3 matches every domain).
//
// Flags change at once; the runner moves instances between the room's lists after
// the stage. Two cached candidate lists (active and deactivated) are rebuilt when
// dirty, when asked for another domain, or when a pass gives an action. Any change
// of an instance's activation, a new instance and the end of a room mark them dirty.
#pragma once

#include <cstdint>
#include <vector>

struct RValue;
class CInstance;

using InstanceAction = void (*)(CInstance* instance);

// The cached candidates of the domain: live instances for deactivation, instances
// that are deactivated only for activation; the action, when given, runs on each.
const std::vector<CInstance*>& GetActiveList(int32_t domain, InstanceAction action);
const std::vector<CInstance*>& GetDeactiveList(int32_t domain, InstanceAction action);

void QFTWS_instance_activate_object(CInstance* self, CInstance* other, int32_t target, int32_t domain);

void F_InstanceDeactivateAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceDeactivateObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceDeactivateRegion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceActivateAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceActivateObject(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_InstanceActivateRegion(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);

// Registers the activation built-ins (part of the game area).
void InitActivationFunctions();
