// QFObjectBase, its variable map and the object slot table (the least the
// values need until the collector owns objects).
#include "core/object_base.h"

#include <cstring>

#include "core/memory_manager.h"
#include "core/rvalue.h"

uint32_t QFObjectBase::ms_currentCounter = 1;

// ---------------------------------------------------------------- variable map

static int32_t SlotHash(int slot) { return (slot + 1) & 0x7FFFFFFF; }

StructVarsMap::StructVarsMap()
{
    m_elements = static_cast<Element*>(MemoryManager::Alloc(sizeof(Element) * m_curSize, __FILE__, __LINE__, true));
}

StructVarsMap::~StructVarsMap()
{
    for (int i = 0; i < m_curSize; ++i) {
        if (m_elements[i].hash != 0) {
            FREE_RValue(m_elements[i].v);
            MemoryManager::Free(m_elements[i].v);
        }
    }
    MemoryManager::Free(m_elements);
}

void StructVarsMap::Insert(int slot, RValue* value)
{
    if (m_numUsed >= m_growThreshold) {
        Element* old = m_elements;
        int oldSize = m_curSize;
        m_curSize *= 2;
        m_curMask = m_curSize - 1;
        m_growThreshold = int32_t(m_curSize * 0.6f);
        m_numUsed = 0;
        m_elements = static_cast<Element*>(MemoryManager::Alloc(sizeof(Element) * m_curSize, __FILE__, __LINE__, true));
        for (int i = 0; i < oldSize; ++i)
            if (old[i].hash != 0) Insert(old[i].k, old[i].v);
        MemoryManager::Free(old);
    }
    Element item{value, slot, SlotHash(slot)};
    int pos = item.hash & m_curMask;
    int dist = 0;
    for (;;) {
        Element& e = m_elements[pos];
        if (e.hash == 0) {
            e = item;
            ++m_numUsed;
            return;
        }
        if (e.hash == item.hash && e.k == item.k) {
            e.v = item.v;
            return;
        }
        int theirs = (pos - (e.hash & m_curMask) + m_curSize) & m_curMask;
        if (theirs < dist) {
            Element swapped = e;
            e = item;
            item = swapped;
            dist = theirs;
        }
        pos = (pos + 1) & m_curMask;
        ++dist;
    }
}

RValue* StructVarsMap::Find(int slot) const
{
    int32_t hash = SlotHash(slot);
    int pos = hash & m_curMask;
    for (int dist = 0; dist <= m_curSize; ++dist) {
        const Element& e = m_elements[pos];
        if (e.hash == 0) return nullptr;
        if (e.hash == hash && e.k == slot) return e.v;
        if (((pos - (e.hash & m_curMask) + m_curSize) & m_curMask) < dist) return nullptr;
        pos = (pos + 1) & m_curMask;
    }
    return nullptr;
}

// ---------------------------------------------------------------- slot table

namespace {
QFObjectBase** s_objects = nullptr;   // reachable from here until freed
bool s_freeingAll = false;
int s_capacity = 0;
int s_used = 0;
}

int allocSlot(QFObjectBase* obj)
{
    if (s_used == s_capacity) {
        int grown = s_capacity == 0 ? 128 : (s_capacity * 3 + 3) / 2;
        s_objects = static_cast<QFObjectBase**>(MemoryManager::ReAlloc(s_objects, sizeof(QFObjectBase*) * grown, __FILE__, __LINE__, false));
        std::memset(s_objects + s_capacity, 0, sizeof(QFObjectBase*) * (grown - s_capacity));
        s_capacity = grown;
    }
    int slot = s_used++;
    s_objects[slot] = obj;
    obj->m_slot = slot;
    return slot;
}

bool FreeingAllObjects() { return s_freeingAll; }

void FreeAllObjects()
{
    s_freeingAll = true;
    for (int i = 0; i < s_used; ++i) {
        delete s_objects[i];
        s_objects[i] = nullptr;
    }
    s_used = 0;
    s_freeingAll = false;
}

// ---------------------------------------------------------------- objects

QFObjectBase::QFObjectBase(int nvars, int initKind)
    : m_nvars(uint32_t(nvars)), m_capacity(uint32_t(nvars)), m_gcCreationCounter(ms_currentCounter), m_rvalueInitType(initKind)
{
}

QFObjectBase::~QFObjectBase()
{
    delete m_qfvarsMap;
}

QFObjectBase* QFObjectBase::Alloc(unsigned nvars, int initKind, int kind, bool)
{
    QFObjectBase* obj = new QFObjectBase(int(nvars), initKind);
    obj->m_kind = kind;
    allocSlot(obj);
    return obj;
}

void QFObjectBase::AllocVars()
{
    if (m_qfvarsMap == nullptr) {
        m_qfvarsMap = new StructVarsMap();
        m_auxWord = 0;
    }
}

RValue* QFObjectBase::InternalGetQFVar(int s)
{
    AllocVars();
    RValue* value = m_qfvarsMap->Find(s);
    if (value == nullptr) {
        value = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue), __FILE__, __LINE__, true));
        value->kind = uint32_t(m_rvalueInitType);
        m_qfvarsMap->Insert(s, value);
    }
    return value;
}

RValue* QFObjectBase::InternalReadQFVar(int s) const
{
    return m_qfvarsMap != nullptr ? m_qfvarsMap->Find(s) : nullptr;
}

RValue* QFObjectBase::InternalGetQFVarRef(int s)
{
    for (QFObjectBase* obj = this; obj != nullptr; obj = obj->m_pPrototype) {
        if (RValue* value = obj->InternalReadQFVar(s)) return value;
    }
    return InternalGetQFVar(s);
}

RValue* QFObjectBase::InternalGetQFVarRefL(int s)
{
    return InternalGetQFVar(s);
}
