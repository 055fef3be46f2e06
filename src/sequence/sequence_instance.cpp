// Sequence instances and the walk's stack (sequence_instance.h).
#include "sequence/sequence_instance.h"

#include "core/gc.h"
#include "core/memory_manager.h"
#include "sequence/sequence_properties.h"

CSeqStack g_SeqStack;

CSeqStack::~CSeqStack() { MemoryManager::Free(m_items); }

void CSeqStack::Push(const void* item)
{
    if (m_count >= m_capacity) {
        m_capacity = m_capacity == 0 ? 1 : m_capacity * 2;
        m_items = static_cast<uint64_t*>(
            MemoryManager::ReAlloc(m_items, sizeof(uint64_t) * size_t(m_capacity), __FILE__, __LINE__, false));
    }
    m_items[m_count++] = uint64_t(reinterpret_cast<uintptr_t>(item));
}

CSequenceInstance::CSequenceInstance()
{
    m_kind = OBJECT_KIND_SEQUENCE_INSTANCE;
    SequenceObject_Setup(this, eSC_Instance);
}

// Deletes a node and everything below and after it (the collector off).
static void DeleteNodes(TrackEvalNode* node)
{
    while (node != nullptr) {
        TrackEvalNode* next = node->m_next;
        DeleteNodes(node->m_firstChild);
        delete node;
        node = next;
    }
}

CSequenceInstance::~CSequenceInstance()
{
    // The whole tree goes: the child nodes would otherwise be reclaimed by nothing.
    if (!g_fGarbageCollection) DeleteNodes(m_activeTracks);
    m_activeTracks = nullptr;
}

bool CSequenceInstance::Mark4GC(uint32_t* map, int count)
{
    if (!QFObjectBase::Mark4GC(map, count)) return false;
    if (m_activeTracks != nullptr) AddGCRefObj(m_activeTracks, false, this);
    return true;
}
