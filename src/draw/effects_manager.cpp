// Layer effects: the effect instances behind layers' effect values.
#include "draw/effects_manager.h"

#include "core/object_base.h"
#include "core/rvalue.h"

namespace {
constexpr int32_t kEffectInstanceKind = 22;
}

void EffectsManager::StepEffectsForRoom(CRoom*) {}

bool EffectsManager::IsRValueAnEffect(const RValue* value)
{
    return value != nullptr && value->Kind() == VALUE_OBJECT && value->pObj != nullptr &&
           value->pObj->m_kind == kEffectInstanceKind;
}
