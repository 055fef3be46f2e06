// The two containers of the layer system: an intrusive doubly linked list (nodes carry
// their own m_pNext and m_pPrev) whose Clear disposes of the nodes by its delete mode,
// and the object pool every layer, element and tile slab comes from and goes back to.
//
// A node type may link through pointers to a base class (the element kinds link as
// CLayerElementBase). Named LayerLinkedList because core/linked_list.h already has a LinkedList, of
// separately allocated nodes.
#pragma once

#include <cstdint>
#include <new>

enum eDeleteType : int32_t {
    eDelete_UnlinkOnly = 0,
    eDelete_Delete = 1,                           // destructor and delete
    eDelete_FreeOnly = 2,                         // memory back without a destructor
    eDelete_DestructAndFree = 3,
};

template <typename T>
struct LayerLinkedList {
    T* m_pFirst = nullptr;
    T* m_pLast = nullptr;
    int32_t m_Count = 0;
    eDeleteType m_DeleteType;

    explicit LayerLinkedList(eDeleteType mode = eDelete_Delete) : m_DeleteType(mode) {}
    ~LayerLinkedList() { Clear(); }
    LayerLinkedList(const LayerLinkedList&) = delete;
    LayerLinkedList& operator=(const LayerLinkedList&) = delete;

    // Links node after `after`; a null `after` puts it at the head.
    void InsertAfter(T* after, T* node)
    {
        node->m_pPrev = after;
        T* next = after != nullptr ? static_cast<T*>(after->m_pNext) : m_pFirst;
        node->m_pNext = next;
        if (next != nullptr) next->m_pPrev = node;
        else m_pLast = node;
        if (after != nullptr) after->m_pNext = node;
        else m_pFirst = node;
        ++m_Count;
    }
    // Links node before `before`; a null `before` puts it at the tail.
    void InsertBefore(T* before, T* node)
    {
        InsertAfter(before != nullptr ? static_cast<T*>(before->m_pPrev) : m_pLast, node);
    }
    void AddHead(T* node) { InsertAfter(nullptr, node); }
    void Add(T* node) { InsertAfter(m_pLast, node); }

    // Unlinks a node of this list; it is not disposed of.
    void Remove(T* node)
    {
        if (node->m_pPrev != nullptr) node->m_pPrev->m_pNext = node->m_pNext;
        else m_pFirst = static_cast<T*>(node->m_pNext);
        if (node->m_pNext != nullptr) node->m_pNext->m_pPrev = node->m_pPrev;
        else m_pLast = static_cast<T*>(node->m_pPrev);
        node->m_pNext = node->m_pPrev = nullptr;
        --m_Count;
    }

    // Takes every node out, disposing of each by the delete mode; the list ends empty.
    void Clear()
    {
        T* node = m_pFirst;
        m_pFirst = m_pLast = nullptr;
        m_Count = 0;
        while (node != nullptr) {
            T* next = static_cast<T*>(node->m_pNext);
            node->m_pNext = node->m_pPrev = nullptr;
            switch (m_DeleteType) {
            case eDelete_UnlinkOnly: break;
            case eDelete_FreeOnly: ::operator delete(static_cast<void*>(node)); break;
            case eDelete_Delete:
            case eDelete_DestructAndFree: delete node; break;
            }
            node = next;
        }
    }
};

// A free list of T refilled in batches that double each time. T's default constructor
// gives its pool values; returning an object destroys it and makes it afresh, so its
// destructor must leave nothing dangling (owned parts freed and forgotten first).
template <typename T>
struct ObjectPool {
    LayerLinkedList<T> m_FreeList{eDelete_DestructAndFree};
    int32_t m_BatchSize = 1;
    int64_t m_Allocated = 0;                      // objects made by this pool so far

    T* GetFromPool()
    {
        if (m_FreeList.m_pFirst == nullptr) {
            Refill(m_BatchSize);
            m_BatchSize *= 2;
        }
        T* object = m_FreeList.m_pFirst;
        m_FreeList.Remove(object);
        return object;
    }

    void ReturnToPool(T* object)
    {
        object->~T();
        new (object) T();
        m_FreeList.AddHead(object);
    }

    // Adds count fresh objects to the free list.
    void Refill(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) m_FreeList.AddHead(new T());
        m_Allocated += count;
    }

    void CleanPool() { m_FreeList.Clear(); }
};
