// Test helpers for script objects: the global struct the game-data loader
// would make (the collector's root), and the shut-down sequence that frees
// every object.
#pragma once

#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/object_base.h"
#include "core/rvalue.h"
#include "script/code_variable.h"
#include "script/variable_main.h"

// Makes the global struct and the global-object container as the loader does:
// both in generation 4, the global struct a container root of generation 4.
// Variable names need the name tables, so they are made first when missing.
inline void MakeGlobalRoot(int nvars = 64)
{
    if (!Code_Variable_InstanceTableExists()) Code_Variable_Init(0, 0, 0);
    for (int i = 0; i < 5; ++i) g_GCGens[i].m_index = i;
    g_NewObjGCgen = 4;
    g_pGlobal = QFObjectBase::Alloc(unsigned(nvars), VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    g_pGCObjectContainer = new GCObjectContainer();
    g_pGlobal->Add("@@ObjectContainer@@", static_cast<QFObjectBase*>(g_pGCObjectContainer), 0);
    g_GCGens[4].AddContainerRoot(g_pGlobal);
    g_NewObjGCgen = 0;
}

// The shut-down sequence: drops the roots, collects everything, empties the
// pools and resets the collector, so the next test starts from nothing.
inline void FreeEveryObject()
{
    FreeAllObjects();
    DoFullGC();
    QFObjectBase::FreeAll();
    ResetGC();
}
