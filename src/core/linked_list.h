// LinkedList<T>: a doubly linked list of object pointers with a count, the form of
// the object types' instance lists. Nodes are owned by the list; objects are not.
#pragma once

#include <cstdint>

template <typename T>
struct LinkedList {
    struct Node {
        Node* m_pNext;
        Node* m_pPrev;
        T* m_pObj;
    };
    Node* m_pFirst = nullptr;
    Node* m_pLast = nullptr;
    int32_t m_Count = 0;

    LinkedList() = default;
    ~LinkedList() { Clear(); }
    LinkedList(const LinkedList&) = delete;
    LinkedList& operator=(const LinkedList&) = delete;

    void Add(T* obj)   // appends
    {
        Node* n = new Node{nullptr, m_pLast, obj};
        if (m_pLast != nullptr) m_pLast->m_pNext = n;
        else m_pFirst = n;
        m_pLast = n;
        ++m_Count;
    }

    bool Remove(T* obj)   // the first node holding obj; false when none
    {
        for (Node* n = m_pFirst; n != nullptr; n = n->m_pNext) {
            if (n->m_pObj != obj) continue;
            if (n->m_pPrev != nullptr) n->m_pPrev->m_pNext = n->m_pNext;
            else m_pFirst = n->m_pNext;
            if (n->m_pNext != nullptr) n->m_pNext->m_pPrev = n->m_pPrev;
            else m_pLast = n->m_pPrev;
            delete n;
            --m_Count;
            return true;
        }
        return false;
    }

    bool Contains(const T* obj) const
    {
        for (Node* n = m_pFirst; n != nullptr; n = n->m_pNext)
            if (n->m_pObj == obj) return true;
        return false;
    }

    void Clear()
    {
        while (m_pFirst != nullptr) {
            Node* next = m_pFirst->m_pNext;
            delete m_pFirst;
            m_pFirst = next;
        }
        m_pLast = nullptr;
        m_Count = 0;
    }
};
