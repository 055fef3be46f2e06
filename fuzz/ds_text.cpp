// The text forms of the data structures, as "ds_*_read" gets them from saved games:
// the input is read by every kind, current and legacy forms, each starting from a
// structure that holds a value, which a refused text must leave in place.
#include <cstdint>
#include <string>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/main_thread.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "data/ds_grid.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "data/ds_priority.h"
#include "data/ds_stack_queue.h"
#include "script/variable_main.h"
#include "support/harness.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetMainThread();
    Code_Variable_Init(0, 0, 0);
    g_pGlobal = QFObjectBase::Alloc(64, VALUE_UNSET, OBJECT_KIND_STRUCT, false);
    g_pGCObjectContainer = new GCObjectContainer();
    g_pGlobal->Add("@@ObjectContainer@@", static_cast<QFObjectBase*>(g_pGCObjectContainer), 0);
    g_GCGens[4].AddContainerRoot(g_pGlobal);
    return 0;
}

namespace {
template <class T> void ReadBoth(T& s, const char* text)
{
    for (bool legacy : {false, true}) {
        s.ReadFromString(text, legacy);
        char* written = s.WriteToString();
        T again;
        again.ReadFromString(written, false);
        MemoryManager::Free(written);
    }
}

template <> void ReadBoth(CDS_Grid& s, const char* text)
{
    for (bool legacy : {false, true}) {
        s.ReadFromString(text, legacy);
        char* written = s.WriteToString();
        CDS_Grid again(0, 0);
        again.ReadFromString(written, false);
        MemoryManager::Free(written);
    }
}
} // namespace

void ReadAll(const std::string& text);

int FuzzOneInput(const uint8_t* data, size_t size)
{
    if (g_pGlobal == nullptr) LLVMFuzzerInitialize(nullptr, nullptr);
    const std::string text(reinterpret_cast<const char*>(data), size);
    ReadAll(text);
    DoFullGC();                                   // detached proxies and read arrays are garbage now
    return 0;
}

void ReadAll(const std::string& text)
{
    RValue seven;
    SetReal(&seven, 7);
    CDS_List list;
    CDS_Map map;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority prio;
    CDS_Grid grid(2, 2);
    list.Add(&seven);
    map.Add(&seven, &seven);
    stack.Push(&seven);
    queue.Enqueue(&seven);
    prio.Add(&seven, &seven);
    grid.Set(1, 1, &seven);
    ReadBoth(list, text.c_str());
    ReadBoth(map, text.c_str());
    ReadBoth(stack, text.c_str());
    ReadBoth(queue, text.c_str());
    ReadBoth(prio, text.c_str());
    ReadBoth(grid, text.c_str());
}
