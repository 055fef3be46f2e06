// Variable and struct built-ins.
//
// Relies on Variable_GetValue_Direct / Variable_SetValue_Direct, the variable name
// tables, StructVarsMap, WithObjIterator and the collector's context stack.
#include "builtins/variables.h"

#include <cstring>
#include <string>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/with_obj_iterator.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/js_functions.h"
#include "script/script_exception.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "script/with_iterator.h"

namespace {

// The slot F_VariableInstanceGetNames passes over before it looks up a name.
constexpr int kStaticMarker = 99999;

bool IsUnset(const RValue& v) { return v.Kind() == VALUE_UNSET; }

// The slot id of a name: its built-in row, else its named id (made when asked), else -1.
int SlotOf(const char* name, bool make)
{
    // The built-in row is tried first, so a built-in name reaches its row even when a named id
    // exists for the same text.
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0) return builtin;
    return make ? Code_Variable_FindAlloc_Slot_From_Name(nullptr, name) : Code_Variable_Find_Slot_From_Name(nullptr, name);
}

// The slot a name reaches in a target. Instances and the global struct take a built-in
// name's row, so its getter and setter run. Any other struct keeps every member under
// the id json_parse, struct literals and compiled code give the name (its named id
// when it has one), so a member called "score" is the same member from either side.
int SlotIn(const QFObjectBase* target, const char* name, bool make)
{
    // A null target is let through only to give some slot; the callers test the target before they
    // read or write with it.
    if (target == nullptr || target->m_kind == OBJECT_KIND_INSTANCE || target == g_pGlobal) return SlotOf(name, make);
    return make ? Code_Variable_FindAlloc_Slot_From_Name(nullptr, name) : Code_Variable_Find_Slot_From_Name(nullptr, name);
}

// The slot a slot id (variable_get_hash's) reaches in a target, by the rule of the name
// it stands for: the same member as by name, however the name's id was come by. An id
// of no known name is used as given.
int HashSlotIn(const QFObjectBase* target, int slot)
{
    if (slot < 0) return slot;
    const char* name = Code_Variable_Find_Name(0, slot);
    // Below USER_SLOT_BASE a name is believed only if it leads back to this very row; otherwise
    // the slot is used as given.
    if (name == nullptr || (slot < USER_SLOT_BASE && Variable_BuiltIn_Find(name) != slot)) return slot;
    // Looks up without making an id, so translating a slot adds no names.
    const int reached = SlotIn(target, name, false);
    return reached >= 0 ? reached : slot;
}

// The object a target argument names: an object value itself, else the first
// instance the with-iterator gives for the number, whether live or not.
QFObjectBase* TargetArg(RValue* args, int i, CInstance* self, CInstance* other)
{
    // The object pointer may be null, and the iterator gives null when nothing matches, so callers
    // must test the answer.
    if (args[i].Kind() == VALUE_OBJECT) return args[i].pObj;
    WithObjIterator it(QFGetInt32(args, i), self, other);
    return reinterpret_cast<QFObjectBase*>(*it);
}

bool DoVariableInstanceExists(QFObjectBase* obj, int slot)
{
    if (obj == nullptr || slot < 0) return false;
    // Instances are read through the general getter path, so a built-in variable counts as
    // existing when its read succeeds and gives something other than unset.
    if (obj->m_kind == OBJECT_KIND_INSTANCE) {
        RValue value;
        SetUndefined(&value);
        const bool found = Variable_GetValue_Direct(obj, slot, ARRAY_INDEX_NO_INDEX, &value, false, false);
        const bool set = found && !IsUnset(value);
        // The value was only needed for the test and is released before returning.
        FREE_RValue(&value);
        return set;
    }
    int depth = 0;
    for (const QFObjectBase* o = obj; o != nullptr && depth < 10000; o = o->m_pPrototype, ++depth) {
        const RValue* member = o->InternalReadQFVar(slot);
        // The first object in the chain that holds the slot decides. A member that is present but
        // unset answers false, even if a prototype further up has a set one.
        if (member != nullptr) return !IsUnset(*member);
    }
    return false;
}

// With a name, the slot is found per target (SlotIn); without one, slot is used as given.
void Exists(RValue& result, RValue* args, CInstance* self, CInstance* other, const char* name, int slot)
{
    // False is stored first, for the case where no instance matches or none has the variable.
    SetBoolResult(result, false);
    if (args[0].Kind() == VALUE_OBJECT) {
        QFObjectBase* obj = args[0].pObj;
        SetBoolResult(result, DoVariableInstanceExists(obj, name != nullptr ? SlotIn(obj, name, false) : HashSlotIn(obj, slot)));
        return;
    }
    // A number can stand for many instances; the first live one that has the variable ends the
    // search.
    for (WithObjIterator it(QFGetInt32(args, 0), self, other); *it != nullptr; it.Next()) {
        CInstance* inst = *it;
        QFObjectBase* obj = reinterpret_cast<QFObjectBase*>(inst);
        // The global struct can come out of the iterator but is no instance, so it is compared
        // first and spared the liveness test.
        if (obj != g_pGlobal && !WithInstanceIsLive(inst)) continue;
        if (DoVariableInstanceExists(obj, name != nullptr ? SlotIn(obj, name, false) : HashSlotIn(obj, slot))) {
            SetBoolResult(result, true);
            return;
        }
    }
}

void ReadSlot(RValue& result, QFObjectBase* target, int slot)
{
    // The result becomes undefined before anything else, so a null target, an unknown name or a
    // failed read all give undefined.
    FREE_RValue(&result);
    SetUndefined(&result);
    if (target == nullptr || slot < 0) return;
    Variable_GetValue_Direct(target, slot, ARRAY_INDEX_NO_INDEX, &result, false, false);
    // Unset is an internal state of a member; scripts get undefined in its place.
    if (IsUnset(result)) SetUndefined(&result);
}

void CheckName(const char* name, const char* emptyMessage)
{
    // The name is read at once, so it must not be null. The second character is looked at only
    // after a leading '@', which keeps the test inside a one-character name.
    if (*name == '\0') QFError("%s", emptyMessage);
    else if (name[0] == '@' && name[1] == '@') QFError("illegal to use internal names (names that start with @@)");
}

// Removes an object's own member of a slot; true when there was one.
bool RemoveMember(QFObjectBase* target, int slot)
{
    // A failed name lookup gives a negative slot, which is stopped here, so callers can pass
    // lookup results straight in.
    return slot >= 0 && target->DeleteVar(slot);
}

void SetWithResult(RValue& result, RValue* args, CInstance* self, CInstance* other, bool post)
{
    // Shared by the two setters that also return a value. With a member at 5 and a new value of 8,
    // post hands back 5 and the other form hands back 8.
    QFObjectBase* target = TargetArg(args, 0, self, other);
    const char* name = QFGetString(args, 1);
    CheckName(name, post ? "variable_struct_set: illegal to use empty names" : "illegal to use empty names");
    if (target == nullptr) return;
    const int slot = SlotIn(target, name, true);
    if (slot < 0) return;
    // Needs three arguments; both callers pad the list to that length first.
    RValue* value = &args[2];
    // A member of a managed instance goes through the checked write: the direct store
    // would pass over its read-only guard and its refusal of unmanaged references.
    if (target != g_pGlobal && slot > g_nStartGlobalVariables && !IsManagedInstance(target)) {
        // Names the target as context owner until the block ends, so fetching the member and
        // storing into it both run under it.
        ContextOwner owner(target);
        RValue* member = target->InternalGetQFVar(slot);
        // The old value has to be copied before the store below, because member points at the
        // storage that is overwritten.
        if (post) COPY_RValue(&result, member);
        SET_RValue(member, value, target, ARRAY_INDEX_NO_INDEX);
        if (!post) COPY_RValue(&result, value);
        return;
    }
    if (post) {
        // Read before write, as this is the only chance to get the old value.
        Variable_GetValue_Direct(target, slot, ARRAY_INDEX_NO_INDEX, &result, false, false);
        Variable_SetValue_Direct(target, slot, ARRAY_INDEX_NO_INDEX, value);
    } else {
        Variable_SetValue_Direct(target, slot, ARRAY_INDEX_NO_INDEX, value);
        // Hands back the value that was passed in, not a fresh read, so whatever a setter makes of
        // it does not show in the result.
        COPY_RValue(&result, value);
    }
}

}  // namespace

// ---------------------------------------------------------------- globals

void F_VariableGlobalExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetBoolResult(result, false);
    // Looks the name up without making an id, so asking for a variable does not register its name.
    const int slot = SlotOf(QFGetString(a.get(), 0), false);
    if (slot < 0 || g_pGlobal == nullptr) return;
    RValue value;
    SetUndefined(&value);
    const bool found = Variable_GetValue_Direct(g_pGlobal, slot, ARRAY_INDEX_NO_INDEX, &value, false, false);
    SetBoolResult(result, found && !IsUnset(value));
    FREE_RValue(&value);
}

void F_VariableGlobalGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const char* name = QFGetString(a.get(), 0);
    const int builtin = Variable_BuiltIn_Find(name);
    // Built-in rows below g_nStartGlobalVariables are not served as globals: the result is left as
    // it was, and F_VariableGlobalSet ignores such names in the same way.
    if (builtin >= 0 && builtin < g_nStartGlobalVariables) return;
    ReadSlot(result, g_pGlobal, SlotOf(name, false));
}

void F_VariableGlobalSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const char* name = QFGetString(a.get(), 0);
    const int builtin = Variable_BuiltIn_Find(name);
    if (builtin >= 0 && builtin < g_nStartGlobalVariables) return;
    // The remaining built-in rows are written by row on the global struct itself; other names go
    // on to an id of their own.
    if (builtin >= 0) {
        if (g_pGlobal != nullptr) Variable_SetValue_Direct(g_pGlobal, builtin, ARRAY_INDEX_NO_INDEX, &a.get()[1]);
        return;
    }
    // The first assignment makes the id, so a script can create a global by name at run time.
    const int slot = Code_Variable_FindAlloc_Slot_From_Name(nullptr, name);
    if (slot >= 0) Variable_Global_SetVar(slot, ARRAY_INDEX_NO_INDEX, &a.get()[1]);
}

// ---------------------------------------------------------------- members

void F_VariableInstanceExists(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // With a name given, the slot argument is not looked at; -1 only fills the place.
    Exists(result, a.get(), self, other, QFGetString(a.get(), 1), -1);
}

void F_VariableInstanceExistsFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // The null name makes Exists translate the slot for each target instead of looking up a name.
    Exists(result, a.get(), self, other, nullptr, QFGetInt32(a.get(), 1));
}

void F_VariableInstanceGet(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    QFObjectBase* target = TargetArg(a.get(), 0, self, other);
    ReadSlot(result, target, SlotIn(target, QFGetString(a.get(), 1), false));
}

void F_VariableInstanceGetFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    QFObjectBase* target = TargetArg(a.get(), 0, self, other);
    // The slot is translated for the target first, so an id got for a built-in name still reaches
    // the built-in row of an instance.
    ReadSlot(result, target, HashSlotIn(target, QFGetInt32(a.get(), 1)));
}

void QFTWS_variable_struct_set(CInstance* self, CInstance* other, RValue& targetValue, const char* name, RValue& value)
{
    // TargetArg reads from an argument array, so the single value is copied and passed as element
    // 0.
    RValue target = targetValue;
    QFObjectBase* obj = TargetArg(&target, 0, self, other);
    // The name is checked before the target, so a bad name is reported even when the target does
    // not exist.
    CheckName(name, "variable_struct_set: illegal to use empty names");
    if (obj == nullptr) return;
    const int slot = SlotIn(obj, name, true);
    if (slot >= 0) Variable_SetValue_Direct(obj, slot, ARRAY_INDEX_NO_INDEX, &value);
}

void F_VariableInstanceSet(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    QFTWS_variable_struct_set(self, other, a.get()[0], QFGetString(a.get(), 1), a.get()[2]);
}

void F_VariableInstanceSetFromHash(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    // Unlike the setter by name, this one gives a defined result: undefined, whether or not the
    // store happens.
    FREE_RValue(&result);
    SetUndefined(&result);
    QFObjectBase* target = TargetArg(a.get(), 0, self, other);
    const int slot = HashSlotIn(target, QFGetInt32(a.get(), 1));
    if (target != nullptr && slot >= 0) Variable_SetValue_Direct(target, slot, ARRAY_INDEX_NO_INDEX, &a.get()[2]);
}

void F_VariableInstanceSetPre(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    // The false asks for the new value as the result.
    SetWithResult(result, a.get(), self, other, false);
}

void F_VariableInstanceSetPost(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    // The true asks for the value the member had before the store.
    SetWithResult(result, a.get(), self, other, true);
}

void F_VariableInstanceGetNames(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The array is made first, so a missing target or one without a member map still returns an
    // array, an empty one.
    MakeArrayValue(&result, nullptr);
    QFObjectBase* target = TargetArg(a.get(), 0, self, other);
    if (target == nullptr || target->m_qfvarsMap == nullptr) return;
    const StructVarsMap* map = target->m_qfvarsMap;
    // Counts accepted names only, so skipped members leave no holes in the array.
    int stored = 0;
    RValue name;
    SetUndefined(&name);
    map->ForEach([&](int slot, const RValue* value) {
        if (slot == kStaticMarker || IsUnset(*value)) return;
        const char* text = Code_Variable_Find_Name(0, slot);
        // A slot without a known name comes back as this placeholder text, not as null;
        // F_VariableInstanceNamesCount filters by the same text.
        if (std::strcmp(text, "<unknown variable>") == 0) return;
        QFCreateString(&name, text);
        SET_RValue_Array(&result, &name, nullptr, stored++);
    });
    FREE_RValue(&name);
}

void F_VariableInstanceNamesCount(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    QFObjectBase* target = TargetArg(a.get(), 0, self, other);
    // A missing target gives -1, while a target without members gives 0, so a script can tell the
    // two apart.
    double count = -1.0;
    if (target != nullptr) {
        count = 0.0;
        if (const StructVarsMap* map = target->m_qfvarsMap) {
            map->ForEach([&](int slot, const RValue* value) {
                if (!IsUnset(*value) && std::strcmp(Code_Variable_Find_Name(0, slot), "<unknown variable>") != 0) count += 1.0;
            });
        }
    }
    SetResultReal(result, count);
}

void QFTWS_variable_struct_remove(CInstance* self, CInstance* other, RValue& targetValue, const char* name)
{
    RValue target = targetValue;
    QFObjectBase* obj = TargetArg(&target, 0, self, other);
    if (obj == nullptr) return;
    // A name nobody has used has no id, so there can be nothing to remove and none is made.
    const int slot = SlotIn(obj, name, false);
    if (slot < 0) return;
    // In an instance or the global struct a built-in name leads to its row, while a member may sit
    // under the named id; the second try covers that. RemoveMember turns a failed second lookup
    // away.
    if (!RemoveMember(obj, slot)) RemoveMember(obj, Code_Variable_Find_Slot_From_Name(nullptr, name));
}

void F_VariableInstanceRemove(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    QFTWS_variable_struct_remove(self, other, a.get()[0], QFGetString(a.get(), 1));
}

void F_VariableInstanceRemoveFromHash(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    QFObjectBase* target = TargetArg(a.get(), 0, self, other);
    if (target != nullptr) RemoveMember(target, HashSlotIn(target, QFGetInt32(a.get(), 1)));
}

void F_VariableInstanceForeach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    // Only an object value will do here; a number is not resolved to an instance as in the other
    // member functions.
    if (a.get()[0].Kind() != VALUE_OBJECT || a.get()[0].pObj == nullptr) {
        QFError("struct_foreach :: argument 0 should be of type struct");
        return;
    }
    QFObjectBase* target = a.get()[0].pObj;
    RValue* m = QFGetMethod(a.get(), 1, self, other);
    if (m == nullptr) return;
    RValue callee;
    SetUndefined(&callee);
    // The method is kept in a local of its own for the whole loop and is released on both ways
    // out.
    COPY_RValue(&callee, m);
    RValue call[2], ignored;
    SetUndefined(&call[0]);
    SetUndefined(&call[1]);
    SetUndefined(&ignored);
    try {
        // The callback may add or remove members, so the map pointer and its size are read again
        // in each round rather than once before the loop.
        for (int32_t i = 0; target->m_qfvarsMap != nullptr && i < target->m_qfvarsMap->m_curSize; ++i) {
            // The element is copied out, because the table it lies in can change during the call.
            const StructVarsMap::Element e = target->m_qfvarsMap->m_elements[i];
            // Walks the raw table, where a hash of 0 marks an entry that holds no member.
            if (e.hash == 0) continue;
            QFCreateString(&call[0], Code_Variable_Find_Name(0, e.k));
            COPY_RValue(&call[1], target->m_qfvarsMap->ValueOf(e));
            CALL_RValue(self, other, &ignored, &callee, 2, call);
            // The callback's return value is not used, and is released each round before the next
            // call fills it.
            FREE_RValue(&ignored);
        }
    } catch (...) {
        // An exception from the callback passes through here: the locals are released as on the
        // normal way out and the exception goes on to the caller.
        for (RValue& c : call) FREE_RValue(&c);
        FREE_RValue(&ignored);
        FREE_RValue(&callee);
        throw;
    }
    for (RValue& c : call) FREE_RValue(&c);
    FREE_RValue(&callee);
}

void F_VariableGetHash(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const char* name = QFGetString(a.get(), 0);
    // The named id before the built-in row: a struct keeps its members under it.
    const int id = std::strcmp(name, "@@Dispose@@") == 0 ? -1 : Code_Variable_FindAlloc_Slot_From_Name(nullptr, name);
    // Gives -1 for "@@Dispose@@", for which no id is made. For a built-in name HashSlotIn later
    // turns this id into the built-in row when the target is an instance or the global struct.
    SetResultReal(result, double(id));
}

// ---------------------------------------------------------------- statics

void F_StaticGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const RValue& v = a.get()[0];
    QFObjectBase* answer = nullptr;
    // Anything but a non-null object, and an instance too, is read as a number, whose static
    // object is then looked up.
    if (v.Kind() != VALUE_OBJECT || v.pObj == nullptr || v.pObj->m_kind == OBJECT_KIND_INSTANCE) {
        answer = QFTWS_GetStaticObject(QFGetInt32(a.get(), 0));
    } else if (v.pObj->m_kind == OBJECT_KIND_SCRIPTREF) {
        // A method answers with the static object it carries, not with its own prototype.
        answer = static_cast<CScriptRef*>(v.pObj)->m_pStaticObject;
    } else if (v.pObj->m_class != nullptr && std::strcmp(v.pObj->m_class, "method") == 0) {
        answer = static_cast<CScriptRef*>(v.pObj)->m_pStaticObject;
    } else {
        // For any other object the static struct is its prototype, the same link F_StaticSet
        // writes.
        answer = v.pObj->m_pPrototype;
    }
    if (answer == nullptr) {
        FREE_RValue(&result);
        SetUndefined(&result);
        return;
    }
    SetObjectResult(result, answer);
}

void F_StaticSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    QFObjectBase* first = QFGetStruct(a.get(), 0);
    QFObjectBase* second = QFGetStruct(a.get(), 1);
    if (first == nullptr) return;
    int depth = 0;
    // Follows second's prototypes to see whether they lead back to first. If A already has B as
    // prototype, setting A as the prototype of B meets B on the way and is refused; so is setting
    // an object as its own prototype.
    for (const QFObjectBase* p = second; p != nullptr && depth < 100000; p = p->m_pPrototype, ++depth) {
        if (p == first) {
            QFError("static_set :: infinite loop detected, unable to set");
            return;
        }
    }
    // A null second passes the loop above without a step and clears the prototype.
    first->m_pPrototype = second;
    // Tells the collector about the new link once it is in place; a null prototype makes no link
    // to report.
    if (second != nullptr) DeterminePotentialRoot(first, second);
}
