// Shape-guarded constructor writes: a constructor whose first writes give the same N
// names of its own struct, in the same order, in every struct it makes writes them all
// after one check of the new struct's shape, with no name looked up. Relies on the
// variable maps' shapes (core/object_base.h) and the value's copy (core/qf_value.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/gc.h"
#include "core/js_arrays.h"
#include "core/object_base.h"
#include "core/qf_value.h"

// A write site of compiled code inside a constructor. Every struct "@@NewTWSObject@@"
// makes for a constructor starts on that constructor's root shape with its own value
// slots, and N new names added in one order take it along one chain of shapes to the
// same last shape: the site keeps that chain's ends, and a struct that starts there
// takes all N variables at once, the k-th name in the k-th own slot. Any other struct
// (the constructor's first, one that already holds a name, one with fewer own slots)
// is written name by name, and teaches the site the chain when it can.
template <size_t N>
class ShapedConstructorSite {
public:
    // values[k] into self's own variable slots[k], k in order, as N writes
    // `self.name = value` do: each value copied, one that holds a reference with self
    // as the owner the collector's barrier names. A slot whose bit is set in newArrays
    // takes a new empty array instead (`self.name = []`), made in place (StoreNewArray)
    // rather than aside and copied in; its values[k] is not read.
    [[gnu::always_inline]] void Write(CInstance* self, const int (&slots)[N], const QFRValue* const (&values)[N],
                                      uint32_t newArrays = 0)
    {
        QFObjectBase* obj = reinterpret_cast<QFObjectBase*>(self);
        // A struct's new variables are unset, and an unset variable takes a plain
        // value's payload and tag as they are (QFRValue's assignment), and a value that
        // holds a reference as a copy into it takes it (COPY_RValue with nothing to
        // release): the variables are written once, with those, and never made unset first.
        const bool fresh = obj->m_rvalueInitType == int32_t(VALUE_UNSET);
        uint32_t refs = 0;   // the values that hold a reference, by bit
        for (size_t k = 0; k < N; ++k)
            if (!NewArrayAt(newArrays, k)) refs |= uint32_t(KIND_NEEDS_REF(values[k]->kind)) << k;
        RValue* fields = SameSlots(slots) ? obj->AddShapedVars(m_root, m_shape, int32_t(N), fresh) : nullptr;
        if (fields == nullptr || (newArrays != 0 && !fresh)) [[unlikely]] {
            WriteMadeAside(obj, slots, values, newArrays, fields);
            return;
        }
        if (fresh) {
            for (size_t k = 0; k < N; ++k) {
                if (NewArrayAt(newArrays, k)) {
                    SetUndefined(&fields[k]);
                    continue;
                }
                fields[k].v64 = values[k]->v64;
                SetTag(fields[k], TagOf(*values[k]));
            }
            if (refs != 0) TakeReferences(obj, fields, values, refs);
            for (size_t k = 0; k < N; ++k)
                if (NewArrayAt(newArrays, k)) StoreNewArray(&fields[k], obj);
            return;
        }
        for (size_t k = 0; k < N; ++k) Store(obj, static_cast<QFRValue&>(fields[k]), *values[k]);
    }

private:
    // The chain is the names': the same root and the same names in the same order lead
    // to the same shape (a game loaded again numbers its names afresh).
    // Compared whole, as bytes: GCC lays a fixed-size equality out as a few wide compares
    // with no branch between them, where a loop tests and branches on every name.
    [[gnu::always_inline]] bool SameSlots(const int (&slots)[N]) const
    {
        return std::memcmp(slots, m_slots, sizeof m_slots) == 0;
    }

    [[gnu::always_inline]] static void Store(QFObjectBase* obj, QFRValue& field, const QFRValue& value)
    {
        if (!KIND_NEEDS_REF(value.kind)) [[likely]] {
            field = value;
            return;
        }
        ContextOwner owner(obj);
        field = value;
    }

    // The references of the values copied into fields, their bits written already (refs
    // has a bit for each that holds one): a struct's copy needs only the collector's
    // barrier with obj as the owner, as COPY_RValue_do__Post would run it under obj as
    // the context's owner; a string's or an array's reference is taken there, with obj
    // named as that owner once for them all.
    [[gnu::noinline]] static void TakeReferences(QFObjectBase* obj, RValue* fields, const QFRValue* const (&values)[N],
                                                 uint32_t refs)
    {
        static_assert(N <= 32, "a bit a value");
        uint32_t counted = 0;
        for (uint32_t left = refs; left != 0; left &= left - 1) {
            const int k = std::countr_zero(left);
            if ((values[k]->kind & MASK_KIND_RVALUE) != VALUE_OBJECT) {
                counted |= 1u << k;
                continue;
            }
            if (values[k]->pObj != nullptr) DeterminePotentialRoot(obj, values[k]->pObj);
        }
        if (counted == 0) return;
        ContextOwner owner(obj);
        for (uint32_t left = counted; left != 0; left &= left - 1) {
            const int k = std::countr_zero(left);
            COPY_RValue_do__Post(&fields[k], values[k]);
        }
    }

    static constexpr bool NewArrayAt(uint32_t newArrays, size_t k) { return ((newArrays >> k) & 1u) != 0; }

    // Write past its common case: the new arrays made aside first, as the literals'
    // values are, then written with the rest, by name or into fields (a struct whose
    // variables start as something other than unset).
    [[gnu::noinline]] void WriteMadeAside(QFObjectBase* obj, const int (&slots)[N], const QFRValue* const (&values)[N],
                                          uint32_t newArrays, RValue* fields)
    {
        QFRValue made[N];
        const QFRValue* all[N];
        for (size_t k = 0; k < N; ++k) {
            all[k] = values[k];
            if (!NewArrayAt(newArrays, k)) continue;
            QFTWS_CreateConstantArray(made[k], reinterpret_cast<CInstance*>(obj), 0);
            all[k] = &made[k];
        }
        if (fields == nullptr) {
            WriteByName(obj, slots, all);
            return;
        }
        for (size_t k = 0; k < N; ++k) Store(obj, static_cast<QFRValue&>(fields[k]), *all[k]);
    }

    [[gnu::noinline]] void WriteByName(QFObjectBase* obj, const int (&slots)[N], const QFRValue* const (&values)[N])
    {
        const StructVarsMap* map = obj->m_qfvarsMap;
        const bool fresh = map != nullptr && map->m_shape != nullptr && map->m_shape->m_root == map->m_shape &&
                           map->m_numUsed == 0 && map->m_valuesTaken == 0;
        const StructShape* root = fresh ? map->m_shape : nullptr;
        for (size_t k = 0; k < N; ++k)
            Store(obj, *static_cast<QFRValue*>(obj->InternalGetQFVar(slots[k])), *values[k]);
        // Started on a root with nothing, and N names later on a shape N names from it,
        // every one of its own slots: the chain the names take from that root.
        map = obj->m_qfvarsMap;
        if (root != nullptr && map->m_shape != nullptr && map->m_shape->m_root == root &&
            map->m_shape->m_numUsed == int32_t(N) && map->m_valuesTaken == int32_t(N)) {
            m_root = root;
            m_shape = map->m_shape;
            for (size_t k = 0; k < N; ++k) m_slots[k] = slots[k];
        }
    }

    const StructShape* m_root = nullptr;    // the root the structs start on
    const StructShape* m_shape = nullptr;   // and the shape the N names take them to
    int m_slots[N] = {};                    // those names' slot ids, in their order
};
