// CInstance: an instance of an object type, as a collected object.
//
// Not done yet: everything but the id, the depth and the physics body;
// instances come with the game runtime's object model.
#pragma once

#include <cstdint>

#include "core/object_base.h"

class CPhysicsObject;

class CInstance : public QFObjectBase {
public:
    int32_t i_id = 0;                              // instance id, 100,000 and up
    CPhysicsObject* m_pPhysicsObject = nullptr;    // owned; null when none
    float i_depth = 0.0f;

    CInstance();
    ~CInstance() override;

    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;
};

// The instance id of an object of kind 1.
inline int32_t InstanceId(const QFObjectBase* obj) { return static_cast<const CInstance*>(obj)->i_id; }

// The live instance with an id, or null. Not done yet: no instance is entered
// in the id table, so every id is unknown.
CInstance* CInstance_FindById(int32_t id);
