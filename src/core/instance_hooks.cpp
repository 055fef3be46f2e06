// The hook tables of instances, empty until the runner and the world fill them.
#include "core/instance_hooks.h"

constinit CollisionTreeHooks g_CollisionTreeHooks = {nullptr, nullptr, nullptr, nullptr};
constinit InstanceRoomHooks g_InstanceRoomHooks = {nullptr, nullptr, nullptr, nullptr};
constinit InstanceShapeHooks g_InstanceShapeHooks = {nullptr, nullptr, nullptr, nullptr,
                                                      nullptr, nullptr, nullptr, nullptr};
