// The script runtime as the game-data loader leaves it, for harnesses whose readers
// restore script values: the variable name tables, the collector's generations and
// the global struct with its object container; and the shut-down that frees every
// object again, so one input's objects never outlive it.
#pragma once

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/object_base.h"
#include "script/variable_main.h"

namespace fuzz {

inline void MakeNameTables()
{
    if (!Code_Variable_InstanceTableExists()) Code_Variable_Init(0, 0, 0);
}

inline void MakeGlobalRoot(int nvars = 64)
{
    MakeNameTables();
    for (int i = 0; i < 5; ++i) g_GCGens[i].m_index = i;
    g_NewObjGCgen = 4;
    g_pGlobal = QFObjectBase::Alloc(unsigned(nvars), VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    g_pGCObjectContainer = new GCObjectContainer();
    g_pGlobal->Add("@@ObjectContainer@@", static_cast<QFObjectBase*>(g_pGCObjectContainer), 0);
    g_GCGens[4].AddContainerRoot(g_pGlobal);
    g_NewObjGCgen = 0;
}

inline void FreeEveryObject()
{
    FreeAllObjects();
    DoFullGC();
    QFObjectBase::FreeAll();
    ResetGC();
    g_GCminrefstotest = 0.0;
    g_GClastnumslotobjects = -1;
}

}  // namespace fuzz
