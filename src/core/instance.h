// CInstance: an instance of an object type, as a collected object.
//
// Not done yet: everything but the id; instances come with the game runtime's
// object model.
#pragma once

#include <cstdint>

#include "core/object_base.h"

class CInstance : public QFObjectBase {
public:
    int32_t i_id = 0;   // instance id, 100,000 and up

    CInstance() : QFObjectBase(0, 0xFFFFFF) { m_kind = OBJECT_KIND_INSTANCE; }
};

// The instance id of an object of kind 1.
inline int32_t InstanceId(const QFObjectBase* obj) { return static_cast<const CInstance*>(obj)->i_id; }
