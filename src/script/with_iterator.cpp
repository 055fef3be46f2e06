// The with list and the iterator of compiled code.
// Relies on the object types' recursive instance lists, the room's active list,
// the pending object-change and activation sets, and the instance id table.
#include "script/with_iterator.h"

#include <cstddef>

#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_type.h"
#include "core/qf_value.h"
#include "core/room.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "script/code_error.h"
#include "script/vm_exec.h"

namespace {

constexpr uint32_t LIVE_MASK = INSTFLAG_MARKED | INSTFLAG_DEACTIVATED | INSTFLAG_CREATED | INSTFLAG_ROLLBACK_DESTROYED;
constexpr int kWithFirstInstanceId = 100000;

SInstanceLink s_withList;                         // sentinel of the program-wide with list
std::ptrdiff_t s_linkOffset = 0;                  // of m_withLink within CInstance; set by the first add

CInstance* InstanceOfLink(SInstanceLink* link)
{
    return reinterpret_cast<CInstance*>(reinterpret_cast<char*>(link) - s_linkOffset);
}

void Detach(SInstanceLink& link)
{
    link.m_pPrev->m_pNext = link.m_pNext;
    link.m_pNext->m_pPrev = link.m_pPrev;
    link.m_pNext = &link;
    link.m_pPrev = &link;
}

// A live instance goes to the end of the list, leaving its old place if it had one.
void AddToWithList(CInstance* inst)
{
    if (inst == nullptr || !WithInstanceIsLive(inst)) return;
    SInstanceLink& link = inst->m_withLink;
    s_linkOffset = reinterpret_cast<char*>(&link) - reinterpret_cast<char*>(inst);
    if (!link.Empty()) Detach(link);
    link.m_pPrev = s_withList.m_pPrev;
    link.m_pNext = &s_withList;
    s_withList.m_pPrev->m_pNext = &link;
    s_withList.m_pPrev = &link;
}

// Whether the instance's object is the object or one of its descendants.
bool IsOfWithObject(const CInstance* inst, const CObjectTW* object)
{
    if (inst->i_objectindex == object->m_ID) return true;
    return inst->m_pObject != nullptr && inst->m_pObject->IsDecendentOf(object->m_ID);
}

CObjectTW* FindWithObjectType(int index)
{
    return g_ObjectHash != nullptr ? g_ObjectHash->FindObject(index) : nullptr;
}

// Empties the with list into array as IterateInstances does; returns the end of
// the filled part and the last instance (null for an empty list).
QFObjectBase** EmptyWithList(QFObjectBase** array, QFObjectBase** last)
{
    QFObjectBase* previous = nullptr;
    while (!s_withList.Empty()) {
        SInstanceLink* link = s_withList.m_pNext;
        *array++ = previous;
        previous = InstanceOfLink(link);
        Detach(*link);
    }
    *last = previous;
    return array;
}

QFObjectBase** AllocSlots(int n)
{
    return static_cast<QFObjectBase**>(MemoryManager::Alloc(sizeof(QFObjectBase*) * size_t(n), __FILE__, __LINE__, true));
}

// The body runs once with obj as self and the saved self as other.
int RunOnce(SWithIterator* it, QFObjectBase** self, QFObjectBase** other, QFObjectBase* obj)
{
    // Compiled code reads its self's variables unchecked, so a body over a missing self
    // or other (a global script's with (self), or with (other) where there is none)
    // would fault on its first variable access: it does not run.
    if (obj == nullptr) return 0;
    it->pIterArray = AllocSlots(1);
    it->iterCursor = 1;
    *self = obj;
    *other = it->pOriginalSelf;
    return 1;
}

int AllInstances(SWithIterator* it, QFObjectBase** self, QFObjectBase** other)
{
    if (Run_Room == nullptr) return -1;
    int count = 0;
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNext)
        if (WithInstanceIsLive(inst)) ++count;
    if (count == 0) return 0;

    QFObjectBase** array = AllocSlots(count);
    QFObjectBase** slot = array;
    QFObjectBase* previous = nullptr;
    for (CInstance* inst = Run_Room->m_Active.m_pFirst; inst != nullptr; inst = inst->m_pNext) {
        if (!WithInstanceIsLive(inst)) continue;
        *slot++ = previous;
        previous = inst;
    }
    it->pIterArray = array;
    it->iterCursor = count;
    *other = it->pOriginalSelf;
    *self = previous;
    return count;
}

bool IsListedTargetKind(uint32_t kind)
{
    switch (kind) {
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

}  // namespace

bool WithInstanceIsLive(const CInstance* inst) { return (inst->m_Instflags & LIVE_MASK) == INSTFLAG_CREATED; }

// ---------------------------------------------------------------- the with list

void AddActiveInstances(CObjectTW* object)
{
    if (object == nullptr) return;
    for (auto* node = object->m_Instances_Recursive.m_pFirst; node != nullptr; node = node->m_pNext)
        AddToWithList(node->m_pObj);
}

void AddChangingInstances(CObjectTW* object)
{
    if (object == nullptr) return;
    for (int32_t i = 0; i < g_InstanceChangeArray.m_Count; ++i) {
        CInstance* inst = g_InstanceChangeArray.m_pArray[i];
        if (inst != nullptr && IsOfWithObject(inst, object)) AddToWithList(inst);
    }
}

void AddDeactivatingInstances(CObjectTW* object)
{
    if (object == nullptr) return;
    for (int32_t i = 0; i < g_InstanceActivateDeactive.m_curSize; ++i) {
        const auto& entry = g_InstanceActivateDeactive.m_elements[i];
        if (entry.hash != 0 && entry.k != nullptr && IsOfWithObject(entry.k, object)) AddToWithList(entry.k);
    }
}

int WithListCount()
{
    int count = 0;
    for (const SInstanceLink* link = s_withList.m_pNext; link != &s_withList; link = link->m_pNext) ++count;
    return count;
}

void WithListClear()
{
    while (!s_withList.Empty()) Detach(*s_withList.m_pNext);
}

QFObjectBase** IterateInstances(QFObjectBase** array, VMExec* exec)
{
    QFObjectBase* last = nullptr;
    QFObjectBase** end = EmptyWithList(array, &last);
    if (exec != nullptr && last != nullptr) exec->pSelf = last;
    return end;
}

// ---------------------------------------------------------------- compiled code

int QFTWS_NewWithIterator(SWithIterator* it, QFObjectBase** self, QFObjectBase** other, const QFRValue& target)
{
    it->pOriginalSelf = *self;
    it->pOriginalOther = *other;
    it->pIterArray = nullptr;
    it->iterCursor = 0;

    const uint32_t kind = target.kind & MASK_KIND_RVALUE;
    if (!IsListedTargetKind(kind)) {
        QFError("invalid with reference");
        return 0;
    }
    if (kind == VALUE_UNDEFINED) return -1;
    if (kind == VALUE_OBJECT) return RunOnce(it, self, other, target.pObj);

    const int32_t n = INT32_RValue(&target);
    switch (n) {
    case -4:
    case -5:
    case -7:
    case -9: return -1;
    case -1:
    case -6: return RunOnce(it, self, other, it->pOriginalSelf);
    case -2: return RunOnce(it, self, other, it->pOriginalOther);
    case -3: return AllInstances(it, self, other);
    default: break;
    }
    if (n < 0) return 0;
    if (n < kWithFirstInstanceId) return QFTWS_NewWithIteratorEx(it, self, other, n);
    CInstance* inst = CInstance::Find(n);
    if (inst == nullptr || !WithInstanceIsLive(inst)) return 0;
    return RunOnce(it, self, other, inst);
}

int QFTWS_NewWithIteratorEx(SWithIterator* it, QFObjectBase** self, QFObjectBase** other, int objectIndex)
{
    it->pOriginalSelf = *self;
    it->pOriginalOther = *other;
    it->pIterArray = nullptr;
    it->iterCursor = 0;

    CObjectTW* object = FindWithObjectType(objectIndex);
    if (object == nullptr) return 0;
    WithListClear();
    AddActiveInstances(object);
    AddChangingInstances(object);
    AddDeactivatingInstances(object);
    const int count = WithListCount();
    if (count == 0) return 0;

    it->pIterArray = AllocSlots(count);
    QFObjectBase* last = nullptr;
    EmptyWithList(it->pIterArray, &last);
    it->iterCursor = count;
    *other = it->pOriginalSelf;
    *self = last;
    return count;
}

bool QFTWS_WithIteratorNext(SWithIterator* it, QFObjectBase** self, QFObjectBase**)
{
    if (it->pIterArray == nullptr || it->iterCursor <= 0) return false;
    QFObjectBase* next = it->pIterArray[--it->iterCursor];
    if (next == nullptr) return false;
    *self = next;
    return true;
}

void QFTWS_DeleteWithIterator(SWithIterator* it, QFObjectBase** self, QFObjectBase** other)
{
    if (it->pIterArray != nullptr) {
        MemoryManager::Free(it->pIterArray);
        it->pIterArray = nullptr;
    }
    it->iterCursor = 0;
    *self = it->pOriginalSelf;
    *other = it->pOriginalOther;
}
