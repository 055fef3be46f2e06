// Test helpers for script objects: the global struct the game-data loader
// would make (the collector's root), and the shut-down sequence that frees
// every object.
#pragma once

#include <gtest/gtest.h>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "script/variable_main.h"

// Makes the global struct and the global-object container as the loader does:
// both in generation 4, the global struct a container root of generation 4.
// Variable names need the name tables, so they are made first when missing.
// Set while the name tables are MakeGlobalRoot's own, for FreeEveryObject to free.
inline bool g_madeNameTablesForRoot = false;

inline void MakeGlobalRoot(int nvars = 64)
{
    if (!Code_Variable_InstanceTableExists()) {
        Code_Variable_Init(0, 0, 0);
        g_madeNameTablesForRoot = true;
    }
    for (int i = 0; i < 5; ++i) g_GCGens[i].m_index = i;
    // A loaded game made its own global struct: this one takes its place, and the
    // collection frees the other.
    if (g_pGlobal != nullptr) RemoveGCRoot(g_pGlobal);
    if (g_pGCObjectContainer != nullptr) RemoveGCRoot(g_pGCObjectContainer);
    g_NewObjGCgen = 4;
    g_pGlobal = QFObjectBase::Alloc(unsigned(nvars), VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    g_pGCObjectContainer = new GCObjectContainer();
    g_pGlobal->Add("@@ObjectContainer@@", static_cast<QFObjectBase*>(g_pGCObjectContainer), 0);
    g_GCGens[4].AddContainerRoot(g_pGlobal);
    g_GCGens[4].AddContainerRoot(g_pGCObjectContainer);   // as MakeGlobalStruct
    g_NewObjGCgen = 0;
}

// The shut-down sequence: drops the roots, collects everything, empties the
// pools and resets the collector, so the next test starts from nothing. The
// marking minimum follows the growth of the heap between steps; a process
// starts without a history, and so does the next test. Name tables that
// MakeGlobalRoot made go too: while they exist, errors are raised, not shown.
inline void FreeEveryObject()
{
    FreeAllObjects();
    DoFullGC();
    QFObjectBase::FreeAll();
    ResetGC();
    g_GCminrefstotest = 0.0;
    g_GClastnumslotobjects = -1;
    if (g_madeNameTablesForRoot) {
        Code_Variable_Free();
        g_madeNameTablesForRoot = false;
    }
}

// A plain struct with no reserved variables, in generation gen.
inline QFObjectBase* NewStruct(int gen = 0)
{
    const int32_t saved = g_NewObjGCgen;
    g_NewObjGCgen = gen;
    QFObjectBase* obj = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    g_NewObjGCgen = saved;
    return obj;
}

// An object value of obj, without a reference of its own.
inline RValue ObjectValue(QFObjectBase* obj)
{
    RValue value{};
    value.pObj = obj;
    value.kind = VALUE_OBJECT;
    return value;
}

// Whether some slot holds obj. Compaction may have moved it, and a freed
// object must not be read, so the whole table is searched.
inline bool IsLive(const QFObjectBase* obj)
{
    for (int32_t i = 0; i < g_slotObjects.m_capacity; ++i)
        if (g_slotObjects.m_slots[i] == obj) return true;
    return false;
}

// Automatic steps until one collection completes.
inline void CollectOnce()
{
    for (int step = 0; step < 1000; ++step) {
        DoGenerationalGC(-1);
        if (g_fDidGC) return;
    }
    ADD_FAILURE() << "no collection completed";
}

// Collections as a game makes them: a few automatic ones with garbage made between
// them (so objects move between generations), then a full one and the heap check.
inline void CollectAcrossGenerations()
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 50; ++j) NewStruct();
        CollectOnce();
    }
    DoFullGC();
    EXPECT_EQ(GCVerifyHeap(), 0);
}
