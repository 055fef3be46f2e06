// Deep copies of script values.
//
// Relies on the array records and object model of the core, JS_GenericObjectConstructor
// for new structs and Variable_SetValue_Direct for their members.
#include "builtins/cloning.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "core/console.h"
#include "core/core_hooks.h"
#include "core/gc.h"
#include "core/gc_thread.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "script/code_error.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"

namespace {

// Containers already copied in this top-level copy: source container -> its copy.
std::unordered_map<const void*, RValue> g_recursiveReferenceMap;

// The map owns a reference to each copy, which clear() alone would not release. It must be emptied
// after every top-level copy, on failure too, or a later copy of the same container would be
// handed the old result.
void EmptyReferenceMap()
{
    for (auto& [key, value] : g_recursiveReferenceMap) FREE_RValue(&value);
    g_recursiveReferenceMap.clear();
}

// Keeps a reference of the map's own, so the copy stays alive however the caller treats its value.
// The source must not be in the map yet, as an older entry would be overwritten without being
// freed; Variable_Clone looks it up first.
void Remember(const void* source, const RValue& copy)
{
    RValue& kept = g_recursiveReferenceMap[source];
    SetUndefined(&kept);
    COPY_RValue(&kept, &copy);
}

// A null array or object pointer gives null as well, so such values skip the reference map and are
// handled by kind later.
const void* ContainerOf(const RValue& v)
{
    if (v.Kind() == VALUE_ARRAY) return v.pArray;
    if (v.Kind() == VALUE_OBJECT) return v.pObj;
    return nullptr;
}

// A copied method starts out bound to the original object. If that object was copied in the same
// run, the method is moved to its copy; otherwise the binding stays. So a struct's own method ends
// up bound to the new struct, while one bound to an outside instance still acts on that instance.
void RebindMethod(CScriptRef* method, CloneObjectMap& objects, std::unordered_set<QFObjectBase*>& visited)
{
    visited.insert(method);
    RValue& bound = method->m_boundThis;
    if (bound.Kind() != VALUE_OBJECT || bound.pObj == nullptr) return;
    auto it = objects.find(bound.pObj);
    if (it == objects.end()) return;
    bound.pObj = it->second;
    // The pointer was replaced directly, so the collector is told of the new link.
    DeterminePotentialRoot(method, it->second);
}

bool IsMethod(const RValue& v)
{
    return v.Kind() == VALUE_OBJECT && v.pObj != nullptr && v.pObj->m_kind == OBJECT_KIND_SCRIPTREF;
}

// Walks the finished copy to the depth it was cloned with. At depth 1 the members of the top value
// were copied and may be rebound, but what lies inside them is shared with the source and must not
// be changed, so the walk stops there.
void Fixup_Scriptrefs(const RValue& value, int depth, CloneObjectMap& objects, std::unordered_set<QFObjectBase*>& visited)
{
    if (depth <= 0) return;
    auto visit = [&](const RValue& member) {
        if (IsMethod(member)) RebindMethod(static_cast<CScriptRef*>(member.pObj), objects, visited);
        else Fixup_Scriptrefs(member, depth - 1, objects, visited);
    };
    if (value.Kind() == VALUE_ARRAY) {
        if (value.pArray == nullptr || value.pArray->m_pOwner == nullptr) {
            QFError("Fixup_Scriptrefs: NULL array pointer");
            return;
        }
        // An array is marked by its owner object. Stopping at a marked one ends the walk for
        // arrays that contain themselves.
        if (!visited.insert(value.pArray->m_pOwner).second) return;
        for (int i = value.pArray->length - 1; i >= 0; --i) visit(value.pArray->m_Array[i]);
        return;
    }
    if (value.Kind() != VALUE_OBJECT) return;
    if (value.pObj == nullptr) {
        QFError("Fixup_Scriptrefs: NULL object pointer");
        return;
    }
    QFObjectBase* obj = value.pObj;
    if (!visited.insert(obj).second) return;
    if (obj->m_qfvarsMap == nullptr) return;
    for (int32_t i = 0; obj->m_qfvarsMap != nullptr && i < obj->m_qfvarsMap->m_curSize; ++i) {
        const StructVarsMap::Element& e = obj->m_qfvarsMap->m_elements[i];
        // A zero hash marks an element without a variable.
        if (e.hash != 0) visit(*obj->m_qfvarsMap->ValueOf(e));
    }
}

// Copies the members of source into copy, each one level down.
void CloneMembers(QFObjectBase* copy, QFObjectBase* source, CInstance* self, CInstance* other, int depth,
                  CloneObjectMap& objects)
{
    if (source->m_qfvarsMap == nullptr) return;
    // Members are listed before the first is cloned, so no walk over the source's map is in
    // progress while cloning recurses. Unset ones are left out because Variable_Clone would report
    // them.
    std::vector<std::pair<int, const RValue*>> members;
    source->m_qfvarsMap->ForEach([&](int slot, RValue* v) {
        if (v->Kind() != VALUE_UNSET) members.emplace_back(slot, v);
    });
    for (const auto& [slot, v] : members) {
        RValue made;
        made.v64 = 0;
        made.flags = 0;
        made.kind = VALUE_UNSET;
        Variable_Clone(&made, self, other, v, depth - 1, objects);
        Variable_SetValue_Direct(copy, slot, ARRAY_INDEX_NO_INDEX, &made);
        // Once stored, the scratch value gives up its own reference.
        FREE_RValue(&made);
    }
}

}  // namespace

// The order of the checks matters: unset values, containers already copied, the depth limit, and
// only then the kind. The result must come in unset or otherwise valid, since it is overwritten.
void Variable_Clone(RValue* result, CInstance* self, CInstance* other, const RValue* source, int depth,
                    CloneObjectMap& objects)
{
    if (source->Kind() == VALUE_UNSET) {
        // The lookup in the reference map hashes the value first, and the hash
        // reports an unset one; below the depth limit it is then only copied.
        HASH_RValue(source);
        if (depth < 0) {
            COPY_RValue(result, source);
            return;
        }
        QFError("variable_clone :: argument is unset");
        return;
    }
    if (const void* container = ContainerOf(*source)) {
        // Comes before the depth limit, so a container met twice gives the same copy even at a
        // level where it would otherwise be shared. This keeps shared members shared and ends
        // cycles.
        auto it = g_recursiveReferenceMap.find(container);
        if (it != g_recursiveReferenceMap.end()) {
            COPY_RValue(result, &it->second);
            return;
        }
    }
    // Depth counts the levels below the top value. With 0 the top container is copied, and its
    // members arrive here with -1 and are shared with the source.
    if (depth < 0) {
        COPY_RValue(result, source);
        return;
    }
    switch (source->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        COPY_RValue(result, source);
        return;
    case VALUE_ARRAY: {
        MakeArrayValue(result, nullptr);
        if (source->pArray == nullptr) return;
        // Remembered before the elements are cloned, so an array that contains itself finds its
        // copy rather than recursing.
        Remember(source->pArray, *result);
        objects[source->pArray->m_pOwner] = result->pArray->m_pOwner;
        const RefDynamicArrayOfRValue* from = source->pArray;
        for (int i = from->length - 1; i >= 0; --i) {
            RValue made;
            made.v64 = 0;
            made.flags = 0;
            made.kind = VALUE_UNSET;
            Variable_Clone(&made, self, other, &from->m_Array[i], depth - 1, objects);
            SET_RValue_Array(result, &made, nullptr, i);
            FREE_RValue(&made);
        }
        return;
    }
    case VALUE_OBJECT:
        break;
    default:
        return;                                   // vectors, accessors, null, iterators: nothing copied
    }
    QFObjectBase* obj = source->pObj;
    if (obj == nullptr) {
        QFError("variable_clone(): Trying to clone variable of object type but object pointer is null");
        COPY_RValue(result, source);
        return;
    }
    QFObjectBase* copy = nullptr;
    if (obj->m_kind == OBJECT_KIND_STRUCT) {
        FREE_RValue(result);
        QFSetInstance(result);
        JS_GenericObjectConstructor(*result, self, other, 0, nullptr);
        copy = result->pObj;
    } else if (obj->m_kind == OBJECT_KIND_SCRIPTREF) {
        const CScriptRef* from = static_cast<const CScriptRef*>(obj);
        FREE_RValue(result);
        CScriptRef* method = QFSetScriptRef(result);
        method->m_callScript = from->m_callScript;
        method->m_callCpp = from->m_callCpp;
        method->m_callCompiled = from->m_callCompiled;
        method->m_hasInstance = from->m_hasInstance;
        method->m_construct = from->m_construct;
        method->m_tagIndex = from->m_tagIndex;
        method->m_name = from->m_name;
        SetUndefined(&method->m_boundThis);
        // Still the original object, since its copy may not have been made yet; Fixup_Scriptrefs
        // rebinds it once everything is copied.
        COPY_RValue(&method->m_boundThis, &from->m_boundThis);
        if (from->m_boundThis.Kind() == VALUE_OBJECT && from->m_boundThis.pObj != nullptr)
            DeterminePotentialRoot(method, from->m_boundThis.pObj);
        method->m_pStaticObject = from->m_pStaticObject;
        if (from->m_pStaticObject != nullptr) DeterminePotentialRoot(method, from->m_pStaticObject);
        method->m_flags = from->m_flags;
        copy = method;
    } else if (obj->m_kind == OBJECT_KIND_PROTOTYPE) {
        QFError("variable_clone(): Unable to clone a static structure");
        // The result stays as it came in, and F_VariableClone turns an unset one into undefined.
        return;
    } else {
        dbg_csol->Output("variable_clone(): Trying to clone unsupported object type - object will only be shallow copied\n");
        COPY_RValue(result, source);
        return;
    }
    // Class and prototype are shared with the source, not cloned.
    copy->m_class = obj->m_class;
    copy->m_pPrototype = obj->m_pPrototype;
    if (obj->m_pPrototype != nullptr) DeterminePotentialRoot(copy, obj->m_pPrototype);
    // Must precede CloneMembers: for a struct s with s.me equal to s, the member then resolves to
    // the new struct.
    Remember(obj, *result);
    objects[obj] = copy;
    CloneMembers(copy, obj, self, other, depth, objects);
}

void F_VariableClone(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 1) return;
    int depth = 128;
    // A negative depth counts as 0, so a struct or array passed at the top is copied in any case.
    if (argc >= 2) depth = std::max(QFGetInt32(args, 1), 0);
    CloneObjectMap objects;
    std::unordered_set<QFObjectBase*> visited;
    try {
        FREE_RValue(&result);
        // Unset marks that nothing was copied; it is tested after the clone.
        result.kind = VALUE_UNSET;
        Variable_Clone(&result, self, other, &args[0], depth, objects);
    } catch (...) {
        EmptyReferenceMap();
        throw;
    }
    EmptyReferenceMap();
    if (result.Kind() == VALUE_UNSET) SetUndefined(&result);
    Fixup_Scriptrefs(result, depth, objects, visited);
}

void InstanceCopyAllVariables(QFObjectBase* dst, QFObjectBase* src, int depth, RValue* (*allocate)())
{
    if (src->m_qfvarsMap == nullptr) return;
    dst->AllocVars();
    CloneObjectMap objects;
    std::unordered_set<QFObjectBase*> visited;
    objects[src] = dst;
    // Unlike CloneMembers, this list keeps unset members, so they overwrite the variable of the
    // same slot in dst.
    std::vector<std::pair<int, const RValue*>> members;
    src->m_qfvarsMap->ForEach([&](int slot, RValue* v) { members.emplace_back(slot, v); });
    PushContextStack(dst);
    try {
        for (const auto& [slot, v] : members) {
            RValue* cell = dst->InternalReadQFVar(slot);
            const bool fresh = cell == nullptr;
            if (fresh) cell = allocate();
            else FREE_RValue(cell);                   // an existing variable is overwritten in place, not leaked
            cell->v64 = 0;
            cell->flags = 0;
            cell->kind = VALUE_UNSET;
            // An unset member stays unset: cloning it would report the unset value
            // (twice) for a plain copy of an instance that never set the variable.
            if (v->Kind() != VALUE_UNSET)
                Variable_Clone(cell, reinterpret_cast<CInstance*>(dst), reinterpret_cast<CInstance*>(src), v, depth, objects);
            // On an instance, slots from 1 up to g_nStartGlobalVariables go through
            // Variable_SetValue_Direct instead of into the map. A fresh cell was then only
            // scratch, so its content is freed first and the cell after it.
            if (dst->m_kind == OBJECT_KIND_INSTANCE && slot >= 1 && slot < g_nStartGlobalVariables) {
                Variable_SetValue_Direct(dst, slot, ARRAY_INDEX_NO_INDEX, cell);
                if (fresh) {
                    FREE_RValue(cell);
                    FreeRValue(cell);
                }
            } else if (fresh) {
                // The map takes the fresh cell itself, so it is not freed here.
                dst->m_qfvarsMap->Insert(slot, cell);
            }
        }
    } catch (...) {
        PopContextStack();
        EmptyReferenceMap();
        throw;
    }
    PopContextStack();
    EmptyReferenceMap();
    // A borrowed view of dst that holds no reference, so it is never freed. Since objects maps src
    // to dst, methods that were bound to src end up bound to dst.
    RValue self;
    SetUndefined(&self);
    self.pObj = dst;
    self.kind = VALUE_OBJECT;
    Fixup_Scriptrefs(self, depth, objects, visited);
}

namespace {

// Filled as the program starts, so that every program linking this file has the
// core's object copies.
const bool g_copyAllVariablesHookFilled = (g_CoreHooks.copyAllVariables = InstanceCopyAllVariables, true);

}  // namespace
