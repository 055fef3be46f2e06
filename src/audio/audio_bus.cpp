#include "audio/audio_bus.h"

#include "core/gc_containers.h"
#include "core/object_base.h"
#include "core/rvalue.h"

namespace {

// Trusted only while the global container still holds it: a shut-down frees
// every object, this one included.
QFObjectBase* s_mainBus = nullptr;

}  // namespace

QFObjectBase* AudioBusStructManager::GetMainBusStruct()
{
    if (s_mainBus != nullptr && IsGlobalObject(s_mainBus)) return s_mainBus;
    s_mainBus = nullptr;
    if (g_pGCObjectContainer == nullptr) return nullptr;
    QFObjectBase* bus = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    AddGlobalObject(bus);
    s_mainBus = bus;
    return s_mainBus;
}
