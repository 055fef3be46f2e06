// Variable access by slot id: on an object, through a target id for the
// interpreter, and the QFTWS_ entry points of compiled code.
// Relies on the instance id table, the object types' instance lists, the room's
// active list and the pending change and activation sets to resolve targets.
#include "script/variable_access.h"

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_type.h"
#include "core/room.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/script_hooks.h"
#include "core/with_obj_iterator.h"
#include "script/code_entry.h"
#include "script/code_error.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "script/vm_exec.h"

#include <cstring>

bool g_fInstanceNotFound = false;
bool g_enableManagedObjects = false;
int32_t g_nManagedObjectGuard = 0;
const char* g_managedObjectGuardError = "No error";

namespace {

constexpr int TARGET_SELF = -1;
constexpr int TARGET_OTHER = -2;
constexpr int TARGET_ALL = -3;
constexpr int TARGET_NOONE = -4;
constexpr int TARGET_GLOBAL = -5;
constexpr int FIRST_INSTANCE_ID = 100000;
constexpr int BUILTIN_SLOT_LIMIT = 10000;     // slots below this (and below the global rows) may be instance rows

// ---------------------------------------------------------------- instances

bool IsActive(const CInstance* inst)
{
    return (inst->m_Instflags & (INSTFLAG_MARKED | INSTFLAG_DEACTIVATED | INSTFLAG_ROLLBACK_DESTROYED)) == 0;
}

// Reached by id, a deactivated instance still counts.
bool IsAlive(const CInstance* inst)
{
    return (inst->m_Instflags & (INSTFLAG_MARKED | INSTFLAG_ROLLBACK_DESTROYED)) == 0;
}

CInstance* FindAliveById(int id)
{
    CInstance* inst = CInstance::Find(id);
    return inst != nullptr && IsAlive(inst) ? inst : nullptr;
}

CObjectTW* FindObjectType(int index)
{
    return g_ObjectHash != nullptr ? g_ObjectHash->FindObject(index) : nullptr;
}

// Whether the instance is of the object type or of one of its descendants.
bool IsOfObject(const CInstance* inst, int objectIndex)
{
    return inst->i_objectindex == objectIndex || (inst->m_pObject != nullptr && inst->m_pObject->IsDecendentOf(objectIndex));
}

CInstance* FirstActiveInRoom()
{
    if (Run_Room == nullptr) return nullptr;
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNext)
        if (IsActive(inst)) return inst;
    return nullptr;
}

CInstance* FirstActiveInObjectList(const CObjectTW* object)
{
    if (object == nullptr) return nullptr;
    for (auto* node = object->m_Instances_Recursive.m_pFirst; node != nullptr; node = node->m_pNext)
        if (node->m_pObj != nullptr && IsActive(node->m_pObj)) return node->m_pObj;
    return nullptr;
}

// Calls f(instance) for every instance of the pending object-change array.
template <typename F>
void ForEachChanged(F&& f)
{
    for (int32_t i = 0; i < g_InstanceChangeArray.m_Count; ++i)
        if (g_InstanceChangeArray.m_pArray[i] != nullptr) f(g_InstanceChangeArray.m_pArray[i]);
}

// Calls f(instance) for every instance of the pending activation set.
template <typename F>
void ForEachActivating(F&& f)
{
    for (int32_t i = 0; i < g_InstanceActivateDeactive.m_curSize; ++i) {
        const auto& e = g_InstanceActivateDeactive.m_elements[i];
        if (e.hash != 0 && e.k != nullptr) f(e.k);
    }
}

CInstance* FirstActiveChanged(int objectIndex)
{
    CInstance* found = nullptr;
    ForEachChanged([&](CInstance* inst) {
        if (found == nullptr && IsActive(inst) && IsOfObject(inst, objectIndex)) found = inst;
    });
    return found;
}

CInstance* FirstActiveActivating(int objectIndex)
{
    CInstance* found = nullptr;
    ForEachActivating([&](CInstance* inst) {
        if (found == nullptr && IsActive(inst) && IsOfObject(inst, objectIndex)) found = inst;
    });
    return found;
}

// The instance a read of an object index uses: its own list first, then the
// instances changing object or being activated this step.
CInstance* FirstInstanceOfObject(int objectIndex)
{
    CInstance* inst = FirstActiveInObjectList(FindObjectType(objectIndex));
    if (inst == nullptr) inst = FirstActiveChanged(objectIndex);
    if (inst == nullptr) inst = FirstActiveActivating(objectIndex);
    return inst;
}

// The instance a read of a target uses; null (and g_fInstanceNotFound) when none.
CInstance* ResolveReadTarget(int target)
{
    CInstance* inst = nullptr;
    if (target == TARGET_ALL) inst = FirstActiveInRoom();
    else if (target >= FIRST_INSTANCE_ID) inst = FindAliveById(target);
    else if (target >= 0) inst = FirstInstanceOfObject(target);
    if (inst == nullptr) g_fInstanceNotFound = true;
    return inst;
}

// The object type's name for messages, "(null)" when there is no such type.
const char* ObjectNameOrNull(int objectIndex)
{
    const CObjectTW* object = FindObjectType(objectIndex);
    return object != nullptr && object->m_pName != nullptr ? object->m_pName : "(null)";
}

bool IsInstanceObject(const QFObjectBase* obj) { return obj != nullptr && obj->m_kind == OBJECT_KIND_INSTANCE; }

bool IsInstanceRow(const QFObjectBase* obj, int slot)
{
    return IsInstanceObject(obj) && slot >= 0 && slot < BUILTIN_SLOT_LIMIT && slot < g_nStartGlobalVariables;
}

// A plain value over a plain one, without an index, is the whole copy: compiled code
// reads and writes struct fields of numbers every step, and this skips the element,
// property and collector paths that such a copy would only pass through.
bool CopyIfPlain(RValue* to, const RValue* from, int index)
{
    return index == ARRAY_INDEX_NO_INDEX && CopyPlainValue(to, from);
}

// ---------------------------------------------------------------- raw writes

// Writes a variable of the object's own map, the object being the owner of what is stored.
void WriteOwnVariable(QFObjectBase* obj, int slot, int index, RValue* value)
{
    PushContextStack(obj);
    SET_RValue(obj->InternalGetQFVar(slot), value, obj, index);
    PopContextStack();
}

// ---------------------------------------------------------------- read failures

bool IsNumberTarget(uint32_t kind)
{
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL || kind == VALUE_REF;
}

int RunningSelfId()
{
    if (g_pCurrentExec != nullptr && IsInstanceObject(g_pCurrentExec->pSelf)) return InstanceId(g_pCurrentExec->pSelf);
    return -1;
}

// Reports a failed read by target in the words of the first cause that applies.
bool ReportGetFailure(int target, int slot, int index)
{
    if (g_fIndexOutOfRange) {
        QFError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_nIndexOutOfRange1, g_nMaxIndexRange1, target,
                slot, slot, index);
    } else if (g_fInstanceNotFound) {
        QFError("Unable to find any instance for object index '%d' name '%s'", target, Object_Name(target));
    } else {
        QFError("Variable Get %d (%d, %d)", target == TARGET_SELF ? RunningSelfId() : target, slot, index);
    }
    return false;
}

}  // namespace

bool IsManagedInstance(const QFObjectBase* obj)
{
    if (!g_enableManagedObjects || !IsInstanceObject(obj)) return false;
    const CObjectTW* type = static_cast<const CInstance*>(obj)->m_pObject;
    return type != nullptr && (type->m_Flags & OBJECT_FLAG_MANAGED) != 0;
}

// ---------------------------------------------------------------- on an object

bool Variable_GetValue_Direct_Full(QFObjectBase* obj, int slot, int index, RValue* value, bool prepare, bool grow)
{
    if (IsInstanceRow(obj, slot)) return Variable_GetBuiltIn_Direct(obj, slot, index, value);

    // A negative slot names no variable (and would read as an empty map element).
    RValue* variable = obj != nullptr && slot >= 0 ? obj->InternalReadQFVar(slot) : nullptr;
    if (variable != nullptr && CopyIfPlain(value, variable, index)) [[likely]] return true;
    QFObjectBase* owner = obj;
    if (variable == nullptr && obj != nullptr && slot >= 0) {
        // An object without a prototype reads the statics of the code running now.
        QFObjectBase* first = obj->m_pPrototype;
        if (first == nullptr && g_pCurrentExec != nullptr && g_pCurrentExec->pCCode != nullptr)
            first = g_pCurrentExec->pCCode->m_pStaticObject;
        for (QFObjectBase* proto = first; proto != nullptr && variable == nullptr; proto = proto->m_pPrototype) {
            variable = proto->InternalReadQFVar(slot);
            if (variable != nullptr) owner = proto;
        }
    }
    if (variable == nullptr) {
        if (!prepare || obj == nullptr || slot < 0) {
            FREE_RValue(value);
            value->kind = VALUE_UNSET;
            return false;
        }
        variable = obj->InternalGetQFVar(slot);
        MakeArrayValue(variable, obj);
    }

    QFObjectBase* saved = g_pGetRValueContainer;
    g_pGetRValueContainer = owner;
    const bool ok = GET_RValue(value, variable, obj, index, prepare, grow);
    g_pGetRValueContainer = saved;
    return ok;
}

bool Variable_SetValue_Direct_Full(QFObjectBase* obj, int slot, int index, RValue* value)
{
    if (obj == nullptr || slot < 0) return false;

    if (IsManagedInstance(obj)) {
        const CInstance* inst = static_cast<const CInstance*>(obj);
        if (g_nManagedObjectGuard > 0) {
            QFError("Writing to variable '%s' in managed object '%s' which is read-only. %s",
                    Code_Variable_Find_Name(0, slot), Object_Name(inst->i_objectindex), g_managedObjectGuardError);
            return true;
        }
        if (value->Kind() == VALUE_REF) {
            const int32_t id = int32_t(value->v64);
            const CInstance* target = id >= 0 ? CInstance::Find(id) : nullptr;
            if (target != nullptr && (target->m_Instflags & INSTFLAG_MANAGED) == 0) {
                QFError("Writing reference to unmanaged object '%s' to variable '%s' in managed object '%s'.",
                        Object_Name(target->i_objectindex), Code_Variable_Find_Name(0, slot),
                        Object_Name(inst->i_objectindex));
                return true;
            }
        }
    }

    // Only an instance has built-in rows: on a struct every slot is a member.
    if (IsInstanceRow(obj, slot)) {
        if (builtin_variables[slot].f_canset) return Variable_SetBuiltIn_Direct(obj, slot, index, value);
        QFError("unable to set built in variable %s\n", Variable_BuiltIn_Find_Name(slot));
        return false;
    }

    RValue* variable = obj->InternalReadQFVar(slot);
    if (variable != nullptr && CopyIfPlain(variable, value, index)) [[likely]] return true;
    if (variable == nullptr && obj->m_pPrototype != nullptr) {
        // A property of the prototype runs its setter instead of being shadowed.
        RValue* inherited = obj->m_pPrototype->InternalReadQFVar(slot);
        if (inherited != nullptr && IsPropertyValue(*inherited)) variable = inherited;
    }
    if (variable == nullptr) {
        variable = obj->InternalGetQFVar(slot);
        // A new member given a plain value: the copy is the whole write, with no owner to
        // name for the collector, as for a plain member already there. Struct literals
        // write their fields this way.
        if (CopyIfPlain(variable, value, index)) return true;
    }
    PushContextStack(obj);
    SET_RValue(variable, value, obj, index);
    PopContextStack();
    return true;
}

// ---------------------------------------------------------------- through a target id

bool Variable_GetValue(int target, int slot, int index, RValue* value, bool prepare, bool grow)
{
    g_fInstanceNotFound = false;
    CInstance* inst = ResolveReadTarget(target);
    if (inst == nullptr) return false;
    return Variable_GetValue_Direct(inst, slot, index, value, prepare, grow);
}

bool QFTWS_ErrCheck_Variable_GetValue(int target, int slot, int index, RValue* value)
{
    ClearReadFlags();
    if (Variable_GetValue(target, slot, index, value, false, false)) return true;
    return ReportGetFailure(target, slot, index);
}

bool Variable_SetValue(int target, int slot, int index, RValue* value)
{
    if (target == TARGET_ALL) {
        if (Run_Room == nullptr) return false;
        bool result = false;
        bool found = false;
        for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr;) {
            CInstance* next = inst->m_pNext;
            if (IsActive(inst)) {
                found = true;
                result = Variable_SetValue_Direct(inst, slot, index, value);
            }
            inst = next;
        }
        if (!found) QFError("Unable to find any instance for object index '%d'", target);
        return result;
    }
    if (target < 0) return false;

    if (target >= FIRST_INSTANCE_ID) {
        CInstance* inst = FindAliveById(target);
        if (inst == nullptr) {
            QFError("Unable to find any instance for object index '%d'", target);
            return false;
        }
        return Variable_SetValue_Direct(inst, slot, index, value);
    }

    // A match that is not active is found but not written; such a write has
    // nothing to fail, so it gives true.
    bool found = false;
    bool result = true;
    auto write = [&](CInstance* inst) {
        if (!IsActive(inst)) return;
        result = Variable_SetValue_Direct(inst, slot, index, value);
    };
    if (const CObjectTW* object = FindObjectType(target)) {
        for (auto* node = object->m_Instances_Recursive.m_pFirst; node != nullptr; node = node->m_pNext) {
            if (node->m_pObj == nullptr || !IsActive(node->m_pObj)) continue;
            found = true;
            write(node->m_pObj);
        }
    }
    auto pending = [&](CInstance* inst) {
        if (!IsOfObject(inst, target)) return;
        found = true;
        write(inst);
    };
    ForEachChanged(pending);
    ForEachActivating(pending);
    if (!found) {
        QFError("Unable to find any instance for object index '%d' name '%s'", target, ObjectNameOrNull(target));
        return false;
    }
    return result;
}

bool Variable_SetValue(const RValue& target, int slot, int index, RValue* value)
{
    const uint32_t kind = target.Kind();
    if (IsNumberTarget(kind)) return Variable_SetValue(INT32_RValue(&target), slot, index, value);
    if (kind == VALUE_OBJECT) return Variable_SetValue_Direct(target.pObj, slot, index, value);
    return false;
}

// ---------------------------------------------------------------- for compiled code

bool QFTWS_Variable_GetValue(int target, int slot, int index, RValue* value, bool prepare, bool grow)
{
    ClearReadFlags();
    if (target >= FIRST_INSTANCE_ID) {
        CInstance* inst = FindAliveById(target);
        if (inst == nullptr) {
            // Reading a gone instance is a failure the caller must see, not a success
            // with whatever the value held before: it fails quietly with undefined.
            FREE_RValue(value);
            return false;
        }
        if (Variable_GetValue_Direct(inst, slot, index, value, prepare, grow)) return true;
        return ReportGetFailure(target, slot, index);
    }
    switch (target) {
    case TARGET_GLOBAL:
        if (g_pGlobal != nullptr && Variable_GetValue_Direct(g_pGlobal, slot, index, value, prepare, grow)) return true;
        return ReportGetFailure(target, slot, index);
    case TARGET_NOONE:
        FREE_RValue(value);
        return true;
    case TARGET_ALL: {
        if (Run_Room == nullptr) return false;
        CInstance* inst = ResolveReadTarget(target);
        if (inst == nullptr) return ReportGetFailure(target, slot, index);
        return Variable_GetValue_Direct(inst, slot, index, value, prepare, grow);
    }
    default:
        break;
    }
    if (target >= 0) {
        CInstance* inst = ResolveReadTarget(target);
        if (inst != nullptr && Variable_GetValue_Direct(inst, slot, index, value, prepare, grow)) return true;
    }
    return ReportGetFailure(target, slot, index);
}

bool QFTWS_Variable_GetValue_Full(const RValue& target, int slot, int index, RValue* value, bool prepare, bool grow)
{
    if (target.Kind() != VALUE_OBJECT) return QFTWS_Variable_GetValue(INT32_RValue(&target), slot, index, value, prepare, grow);

    QFObjectBase* obj = target.pObj;
    ClearReadFlags();
    if (Variable_GetValue_Direct(obj, slot, index, value, prepare, grow)) return true;
    const int objectIndex = IsInstanceObject(obj) ? static_cast<CInstance*>(obj)->i_objectindex : -1;
    if (g_fIndexOutOfRange) {
        QFError("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_nIndexOutOfRange1, g_nMaxIndexRange1,
                objectIndex, slot, slot, index);
    } else if (g_fInstanceNotFound) {
        QFError("Unable to find any instance for object index '%d' name '%s'", objectIndex, Object_Name(objectIndex));
    } else {
        QFError("Unable to get variable %s from object %p\n", Code_Variable_Find_Name(0, slot), static_cast<void*>(obj));
    }
    return false;
}

bool QFTWS_Variable_SetValue(int target, int slot, int index, RValue* value)
{
    // Straight into the maps: a negative slot names no variable.
    auto write = [&](CInstance* inst) {
        if (slot >= 0) WriteOwnVariable(inst, slot, index, value);
    };
    if (target == TARGET_ALL) {
        if (Run_Room == nullptr) return true;
        for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr;) {
            CInstance* next = inst->m_pNext;
            if (IsActive(inst)) write(inst);
            inst = next;
        }
        return true;
    }
    if (target < 0) return false;
    if (target >= FIRST_INSTANCE_ID) {
        if (CInstance* inst = FindAliveById(target)) write(inst);
        return true;
    }
    if (const CObjectTW* object = FindObjectType(target)) {
        for (auto* node = object->m_Instances_Recursive.m_pFirst; node != nullptr; node = node->m_pNext)
            if (node->m_pObj != nullptr && IsActive(node->m_pObj)) write(node->m_pObj);
    }
    ForEachChanged([&](CInstance* inst) {
        if (IsActive(inst) && IsOfObject(inst, target)) write(inst);
    });
    return true;
}

bool QFTWS_Variable_SetValue_Full(const RValue& target, int slot, int index, RValue* value)
{
    if (target.Kind() == VALUE_OBJECT) return Variable_SetValue_Direct(target.pObj, slot, index, value);
    return QFTWS_Variable_SetValue(INT32_RValue(&target), slot, index, value);
}

bool QFTWS_ErrCheck_Variable_GetValue(const RValue& target, int slot, int index, RValue* value, CInstance* self,
                                      CInstance* other)
{
    const uint32_t kind = target.Kind();
    if (kind == VALUE_OBJECT) return Variable_GetValue_Direct(target.pObj, slot, index, value, false, false);
    if (!IsNumberTarget(kind)) return false;
    int id = INT32_RValue(&target);
    if (id == TARGET_SELF && self != nullptr) id = self->i_id;
    else if (id == TARGET_OTHER && other != nullptr) id = other->i_id;
    return QFTWS_ErrCheck_Variable_GetValue(id, slot, index, value);
}

CInstance* QFTWS_FindInstance(int target)
{
    if (target >= 0 && target < FIRST_INSTANCE_ID) {
        if (CInstance* inst = FirstActiveInObjectList(FindObjectType(target))) {
            // Instances changing object or being activated this step take precedence.
            if (CInstance* changed = FirstActiveChanged(target)) inst = changed;
            if (CInstance* activating = FirstActiveActivating(target)) inst = activating;
            return inst;
        }
    }
    if (target >= 0) {
        if (CInstance* inst = CInstance::Find(target)) return inst;
    }
    QFError("Unable to find any instance for object index '%d' name '%s'", target, ObjectNameOrNull(target));
    return nullptr;
}

// ---------------------------------------------------------------- names

const char* Variable_GetObjectName(CInstance* self, CInstance* other, int target, int slot)
{
    if (target == -6 || target == -8) {
        if (Variable_Global_Declared(slot)) target = TARGET_GLOBAL;
        else if (slot < g_nStartGlobalVariables || slot > BUILTIN_SLOT_LIMIT - 1) target = TARGET_SELF;
        else target = TARGET_GLOBAL;
    }

    // The name is that of the first instance a with statement would visit: a destroyed
    // one (now or pending) names nothing.
    WithObjIterator it(target, self, other);
    if (target == TARGET_ALL || target >= 0)
        while (*it != nullptr && !IsAlive(*it)) it.Next();
    QFObjectBase* obj = *it;

    if (obj != nullptr) {
        switch (obj->m_kind) {
        case OBJECT_KIND_SCRIPTREF: return "function";
        case OBJECT_KIND_ACCESSOR: return "accessor";
        case OBJECT_KIND_INSTANCE: {
            const CObjectTW* type = static_cast<CInstance*>(obj)->m_pObject;
            if (type != nullptr && type->m_pName != nullptr) return type->m_pName;
            break;
        }
        default:
            if (obj->m_class != nullptr) {
                static const char kScriptPrefix[] = "tws_Script_";
                static const char kStructPrefix[] = "___struct___";
                const char* name = obj->m_class;
                if (std::strncmp(name, kScriptPrefix, sizeof kScriptPrefix - 1) == 0) name += sizeof kScriptPrefix - 1;
                if (std::strncmp(name, kStructPrefix, sizeof kStructPrefix - 1) == 0) return "struct";
                return name;
            }
            break;
        }
    }
    g_fInstanceNotFound = true;
    return "<unknown_object>";
}

namespace {

// A value's text form (core/rvalue_convert.h) reads a struct's "toString" this way.
bool ReadVariable(QFObjectBase* obj, int slot, int index, RValue* value, bool prepare, bool grow)
{
    return Variable_GetValue_Direct(obj, slot, index, value, prepare, grow);
}

const bool g_readVariableHookFilled = (g_ScriptTableHooks.readVariable = ReadVariable, true);

}  // namespace
