// Reading and writing script variables by slot id: directly on a struct or
// instance, or through a target id (-1 self, -2 other, -3 all, -4 noone, -5 the
// global struct, 0..99,999 an object index, 100,000 and up an instance id).
//
// Built-in slots of an instance (below g_nStartGlobalVariables) go to the rows of
// the built-in variable table; every other slot is a variable of the object's map.
// Failures are reported through QFError with the words the runtime's messages use;
// the interpreter uses the by-target entry points, compiled code the QFTWS_ ones.
#pragma once

#include <cstdint>

#include "core/gc.h"
#include "core/object_base.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"

class CInstance;

// Set by a target resolution that found no instance; callers test and clear it.
extern bool g_fInstanceNotFound;

// A failed read leaves the flags for the caller, but a read starts without the
// flags of an earlier failure, so its report names its own cause.
[[gnu::always_inline]] inline void ClearReadFlags()
{
    g_fIndexOutOfRange = false;
    g_fInstanceNotFound = false;
}

// Managed objects: writes into an instance of a managed object type are checked.
extern bool g_enableManagedObjects;
extern int32_t g_nManagedObjectGuard;             // above 0: managed instances are read-only
extern const char* g_managedObjectGuardError;     // why, for the message; "No error" at start

// ---- on an object
// Reads a variable: a built-in row for built-in slots of an instance, else the
// object's own variable, else the first holder along the prototype chain (or the
// running code entry's static struct). With prepare a missing variable becomes a
// new empty array. False when nothing holds it (the value is then unset).
// A struct's own plain variable is copied inline (below).
inline bool Variable_GetValue_Direct(QFObjectBase* obj, int slot, int index, RValue* value, bool prepare, bool grow);
// Writes a variable; false for a read-only built-in or a built-in setter that failed.
inline bool Variable_SetValue_Direct(QFObjectBase* obj, int slot, int index, RValue* value);
// The whole way of each, for every access the inline copy does not take.
bool Variable_GetValue_Direct_Full(QFObjectBase* obj, int slot, int index, RValue* value, bool prepare, bool grow);
bool Variable_SetValue_Direct_Full(QFObjectBase* obj, int slot, int index, RValue* value);
// An instance of an object a rollback game manages (managed objects on): its variables
// are read-only under the guard and hold no references to unmanaged instances, which
// Variable_SetValue_Direct_Full checks and a direct store of a member would pass over.
bool IsManagedInstance(const QFObjectBase* obj);

// ---- through a target id (the interpreter)
bool Variable_GetValue(int target, int slot, int index, RValue* value, bool prepare, bool grow);
bool Variable_SetValue(int target, int slot, int index, RValue* value);
// A struct or instance value is written directly; a number names a target; any
// other kind writes nothing and gives false.
bool Variable_SetValue(const RValue& target, int slot, int index, RValue* value);
// Variable_GetValue without prepare or grow, reporting a failure.
// A read by target starts without the error flags of an earlier failure.
bool QFTWS_ErrCheck_Variable_GetValue(int target, int slot, int index, RValue* value);

// ---- for compiled code
// An instance id of a missing or destroyed instance gives false and undefined,
// without a report; noone gives undefined and true. Other failures are reported.
bool QFTWS_Variable_GetValue(int target, int slot, int index, RValue* value, bool prepare, bool grow);
inline bool QFTWS_Variable_GetValue(const RValue& target, int slot, int index, RValue* value, bool prepare, bool grow);
// Writes straight into the variable maps of every instance chosen: no built-in
// rows, no managed-object check.
bool QFTWS_Variable_SetValue(int target, int slot, int index, RValue* value);
inline bool QFTWS_Variable_SetValue(const RValue& target, int slot, int index, RValue* value);
bool QFTWS_ErrCheck_Variable_GetValue(const RValue& target, int slot, int index, RValue* value, CInstance* self,
                                      CInstance* other);
// The instance a target names, or null after reporting that none was found.
CInstance* QFTWS_FindInstance(int target);

// The name of the object a target names, for the interpreter's messages.
const char* Variable_GetObjectName(CInstance* self, CInstance* other, int target, int slot);

// ---- the struct fields of compiled code, inline
// Compiled code reads and writes struct fields by slot every step, most of them
// numbers: a struct's own variable holding a plain value is copied here, and every
// other access (instances, prototypes, properties, elements, references) goes the
// whole way, by the same rules.

// Copies src over dst when the copy is the payload, flags and kind alone, as
// COPY_RValue would do it: no reference to take or drop, no collector hint for an
// overwritten accessor (the rule of QFRValue's assignment). Otherwise copies nothing
// and gives false.
// The flags and kind move as one tag word (see TagOf).
// Whether a copy over dst drops nothing: no reference it holds, no accessor whose
// overwrite the collector is told of.
[[gnu::always_inline]] inline bool OverwritesNothing(const RValue& dst)
{
    constexpr uint32_t kFullCopyTargets = KIND_SHARED_MASK | 1u << VALUE_ACCESSOR;
    return ((kFullCopyTargets >> (KindOf(dst) & 31)) & 1) == 0;
}
[[gnu::always_inline]] inline bool CopyPlainValue(RValue* dst, const RValue* src)
{
    const uint64_t tag = TagOf(*src);
    if (KIND_NEEDS_REF(uint32_t(tag >> 32)) || !OverwritesNothing(*dst)) return false;
    dst->v64 = src->v64;
    SetTag(*dst, tag);
    return true;
}
// The same for a struct (any object) value over such a dst, as COPY_RValue does it
// with owner on the context stack: its bits, and the barrier naming owner. A struct
// value takes no reference. False, nothing copied, for anything else.
[[gnu::always_inline]] inline bool CopyStructValue(RValue* dst, const RValue* src, QFObjectBase* owner)
{
    const uint64_t tag = TagOf(*src);
    if ((uint32_t(tag >> 32) & MASK_KIND_RVALUE) != VALUE_OBJECT || !OverwritesNothing(*dst)) return false;
    dst->v64 = src->v64;
    SetTag(*dst, tag);
    if (src->pObj != nullptr) DeterminePotentialRoot(owner, src->pObj);
    return true;
}

// The variable of a struct's own map for slot; null for anything else (no struct,
// an instance, whose low slots are built-in rows, or no such variable).
// A reader that keeps a hint per name (StructVarsMap::FindHinted) passes it.
[[gnu::always_inline]] inline RValue* OwnStructVariable(const QFObjectBase* obj, int slot,
                                                        StructVarsMap::ShapeHint* hint = nullptr)
{
    if (obj == nullptr || slot < 0) return nullptr;
    // A map on the hint's shape is a struct's (only structs' maps take shapes, and the
    // pool hands one on only to a struct): its kind, on the object's second line, is
    // not waited for. Most lie in the object itself, found with no wait on m_qfvarsMap.
    if (hint != nullptr && hint->shape != nullptr) {
        const StructVarsMap* inner = obj->InlineMap();
        if (inner != nullptr && inner->m_shape == hint->shape) [[likely]]
            return reinterpret_cast<RValue*>(inner->ShapedValueBase() + hint->offset);
    }
    const StructVarsMap* map = obj->m_qfvarsMap;
    if (hint != nullptr && map != nullptr && hint->shape != nullptr && map->m_shape == hint->shape)
        return reinterpret_cast<RValue*>(map->ShapedValueBase() + hint->offset);
    if (obj->m_kind != OBJECT_KIND_STRUCT || map == nullptr) return nullptr;
    return hint != nullptr ? map->FindHinted(slot, *hint) : map->FindNearHome(slot);
}

// The same through a struct value.
[[gnu::always_inline]] inline RValue* OwnStructVariable(const RValue& target, int slot,
                                                        StructVarsMap::ShapeHint* hint = nullptr)
{
    return target.Kind() == VALUE_OBJECT ? OwnStructVariable(target.pObj, slot, hint) : nullptr;
}

// A struct's own variable that holds a string, an array or a struct (not a property)
// is read as the whole way reads it once it has found it: the value copy of an element
// read, references and barrier included. Here it is not looked up a second time.
inline bool CopyOwnSharedValue(QFObjectBase* obj, RValue* value, RValue* variable)
{
    return GET_RValue(value, variable, obj, ARRAY_INDEX_NO_INDEX, false, false);
}

inline bool Variable_GetValue_Direct(QFObjectBase* obj, int slot, int index, RValue* value, bool prepare, bool grow)
{
    RValue* variable = index == ARRAY_INDEX_NO_INDEX ? OwnStructVariable(obj, slot) : nullptr;
    if (variable != nullptr) [[likely]] {
        if (CopyPlainValue(value, variable)) [[likely]] return true;
        if (!IsPropertyValue(*variable)) return CopyOwnSharedValue(obj, value, variable);
    }
    return Variable_GetValue_Direct_Full(obj, slot, index, value, prepare, grow);
}

inline bool Variable_SetValue_Direct(QFObjectBase* obj, int slot, int index, RValue* value)
{
    RValue* variable = index == ARRAY_INDEX_NO_INDEX ? OwnStructVariable(obj, slot) : nullptr;
    if (variable != nullptr && CopyPlainValue(variable, value)) [[likely]] return true;
    return Variable_SetValue_Direct_Full(obj, slot, index, value);
}

bool QFTWS_Variable_GetValue_Full(const RValue& target, int slot, int index, RValue* value, bool prepare, bool grow);
bool QFTWS_Variable_SetValue_Full(const RValue& target, int slot, int index, RValue* value);

[[gnu::always_inline]] inline bool QFTWS_Variable_GetValue(const RValue& target, int slot, int index, RValue* value, bool prepare, bool grow)
{
    RValue* variable = index == ARRAY_INDEX_NO_INDEX ? OwnStructVariable(target, slot) : nullptr;
    if (variable != nullptr) [[likely]] {
        if (CopyPlainValue(value, variable)) [[likely]] {
            ClearReadFlags();
            return true;
        }
        if (!IsPropertyValue(*variable)) {
            ClearReadFlags();
            return CopyOwnSharedValue(target.pObj, value, variable);
        }
    }
    return QFTWS_Variable_GetValue_Full(target, slot, index, value, prepare, grow);
}

// QFTWS_Variable_GetValue's common case for a reader whose value holds nothing yet
// (a new one): a struct's own field holding a plain value, or a struct (not a
// property) or an array where its copy owes the barrier nothing (StructCopyIsPlain),
// as a read into the running code's locals does; an array's copy takes its reference
// as there. Its contents go to contents and the read flags are cleared, as there;
// false (nothing read, no flag touched) for anything else.
// With no value to release there is no kind of the target to test, and a caller that
// builds its result from contents can keep it in registers.
[[gnu::always_inline]] inline bool QFTWS_ReadPlainField(const RValue& target, int slot, RValue& contents,
                                                       StructVarsMap::ShapeHint* hint = nullptr)
{
    const RValue* variable = OwnStructVariable(target, slot, hint);
    if (variable == nullptr) return false;
    const uint64_t tag = TagOf(*variable);
    const uint32_t kind = uint32_t(tag >> 32);
    if (KIND_NEEDS_REF(kind)) {
        const uint32_t shared = kind & MASK_KIND_RVALUE;
        if ((shared != VALUE_OBJECT && shared != VALUE_ARRAY) || !StructCopyIsPlain() || IsPropertyValue(*variable))
            return false;
        if (shared == VALUE_ARRAY && variable->pArray != nullptr) TakeArrayReference(variable->pArray);
    }
    contents.v64 = variable->v64;
    SetTag(contents, tag);
    ClearReadFlags();
    return true;
}

[[gnu::always_inline]] inline bool QFTWS_Variable_SetValue(const RValue& target, int slot, int index, RValue* value)
{
    RValue* variable = index == ARRAY_INDEX_NO_INDEX ? OwnStructVariable(target, slot) : nullptr;
    if (variable != nullptr && CopyPlainValue(variable, value)) [[likely]] return true;
    return QFTWS_Variable_SetValue_Full(target, slot, index, value);
}

// ---- shape-guarded member reads
// A read site of compiled code that reads N fields of the structs one constructor
// makes (a scan over its records): every struct on one shape holds each name at the
// same offset among its own values, so the site keeps the shape it last met and the
// names' offsets on it, and reads a struct on that shape with one check and no probe.
// A struct on another shape teaches the site its own; a struct on no shape, or one
// lacking a name, gives nothing (the caller reads it the whole way).
template <size_t N>
class ShapedFieldSite {
public:
    // The base that each name's offset is added to in target's values; 0 when target
    // is no struct the site can read so.
    [[gnu::always_inline]] uintptr_t Base(const RValue& target, const int (&slots)[N])
    {
        const StructVarsMap* map = ShapedMap(target);
        if (map == nullptr) return 0;
        if (!OnKnownShape(*map)) [[unlikely]] return Learn(*map, slots);
        return BaseOf(*map);
    }
    // Base for a struct on the shape the site knows already; 0 for any other target,
    // and nothing learnt. A reader that keeps a copy of the site where its loop runs
    // (one whose place no call can reach, so it stays in registers across the loop's
    // stores) reads through the copy, and learns through the site itself.
    [[gnu::always_inline]] uintptr_t KnownBase(const RValue& target) const
    {
        uintptr_t base = 0;
        return KnownBase(target, base) ? base : 0;
    }
    // The same as a test, base set where it passes: the guard of a scan's loop, which
    // branches on the shape test alone (a shape the site learnt holds its fields, so
    // a struct on it has its values and a base that is never 0).
    // The shape test stands for the kind test too: only the maps of the structs that
    // constructors make are given shapes (ReserveVars), the pool hands a struct's
    // shaped map on only to another constructor's struct, and the site learnt its
    // shape from a struct (ShapedMap). So the object's kind, on a line of its own,
    // is not read.
    // A struct's map in its own block is the common case: the object's address is then
    // the base itself (the offsets count from it, kInObjectBias), so a record is opened
    // by loads at fixed places past the object and no address is worked out for it.
    [[gnu::always_inline]] bool KnownBase(const RValue& target, uintptr_t& base) const
    {
        // The whole kind word first, one compare against the load (a struct value's
        // high bits are most often clear); the kind code alone after it, out of line so
        // that the loop's common way runs straight on.
        if (KindOf(target) != VALUE_OBJECT && !KindCodeIsObject(target)) [[unlikely]] return false;
        const QFObjectBase* obj = target.pObj;
        if (obj == nullptr) return false;
        if (obj->m_inlineValues != 0 && OnKnownShape(*InlineMapOf(obj))) [[likely]] {
            base = reinterpret_cast<uintptr_t>(obj);
            return true;
        }
        const StructVarsMap* map = obj->m_qfvarsMap;
        if (map == nullptr || !OnKnownShape(*map)) return false;
        base = BaseOf(*map);
        return true;
    }
    // Base through such a copy: the copy answers for the shape it knows; any other
    // target is learnt by the site, and the copy takes what the site then knows. A
    // target the site cannot read so (a struct whose map left its shape) leaves the
    // copy as it is: nothing is read through it, and the next target on a shape the
    // copy lacks goes to the site again.
    [[gnu::always_inline]] uintptr_t BaseThrough(ShapedFieldSite& copy, const RValue& target, const int (&slots)[N])
    {
        uintptr_t known;
        if (copy.KnownBase(target, known)) [[likely]] return known;
        const uintptr_t base = Base(target, slots);
        if (base != 0) copy = *this;
        return base;
    }
    // Field k of the struct whose base Base gave.
    [[gnu::always_inline]] const RValue& Field(uintptr_t base, size_t k) const
    {
        return *reinterpret_cast<const RValue*>(base + m_offsets[k]);
    }
    // The same field, to be written in place.
    [[gnu::always_inline]] RValue& FieldToWrite(uintptr_t base, size_t k) const
    {
        return *reinterpret_cast<RValue*>(base + m_offsets[k]);
    }

private:
    // The variable map of a struct on some shape; null for anything else.
    [[gnu::always_inline]] static const StructVarsMap* ShapedMap(const RValue& target)
    {
        if (target.Kind() != VALUE_OBJECT || target.pObj == nullptr) return nullptr;
        const QFObjectBase* obj = target.pObj;
        const StructVarsMap* map = obj->m_kind == OBJECT_KIND_STRUCT ? obj->m_qfvarsMap : nullptr;
        return map != nullptr && map->m_shape != nullptr ? map : nullptr;
    }
    uintptr_t Learn(const StructVarsMap& map, const int (&slots)[N])
    {
        uintptr_t offsets[N];
        for (size_t k = 0; k < N; ++k) {
            const RValue* value = slots[k] >= 0 ? map.FindNearHome(slots[k]) : nullptr;
            if (value == nullptr) return 0;
            offsets[k] = reinterpret_cast<uintptr_t>(value) - map.m_valueBase;
        }
        for (size_t k = 0; k < N; ++k) m_offsets[k] = offsets[k] + kInObjectBias;
        m_shape = reinterpret_cast<uintptr_t>(map.m_shape);
        return BaseOf(map);
    }
    // The offsets count from the object whose block holds the map (InlineMap): its
    // values start this far past the object. A map elsewhere gives the base its values'
    // start would have there; a shaped map's values lie right past its header.
    static constexpr uintptr_t kInObjectBias = sizeof(QFObjectBase) + StructVarsMap::kHeaderBytes;
    [[gnu::always_inline]] static uintptr_t BaseOf(const StructVarsMap& map)
    {
        return map.ShapedValueBase() - kInObjectBias;
    }
    [[gnu::cold, gnu::noinline]] static bool KindCodeIsObject(const RValue& target)
    {
        return target.Kind() == VALUE_OBJECT;
    }
    // The map in obj's block, for an object that has one (m_inlineValues not 0).
    [[gnu::always_inline]] static const StructVarsMap* InlineMapOf(const QFObjectBase* obj)
    {
        return reinterpret_cast<const StructVarsMap*>(obj + 1);
    }
    // One compare: no map's shape lies at kNoShape, and a shapeless map's null is
    // never the shape of a site that has learnt one.
    [[gnu::always_inline]] bool OnKnownShape(const StructVarsMap& map) const
    {
        return reinterpret_cast<uintptr_t>(map.m_shape) == m_shape;
    }

    // The shape the site learnt, as its address; kNoShape before it learns one.
    static constexpr uintptr_t kNoShape = 1;
    uintptr_t m_shape = kNoShape;
    uintptr_t m_offsets[N] = {};
};
