// Hash<T>: the runtime's chained hash table from an int key to an object, used
// where a few hundred buckets of short chains suffice (instances by id, object
// types by index, surfaces by id). The bucket count is a power of two and the key
// AND (buckets - 1) picks the bucket; each bucket is a doubly linked list of
// nodes in insertion order. Nodes come from the memory manager. The table does
// not own its values, except that Destroy (and the destructor) deletes them.
#pragma once

#include <cstdint>

#include "core/memory_manager.h"
#include "core/tw_assert.h"

template <typename T>
class Hash {
public:
    struct Node {
        Node* m_pPrev;
        Node* m_pNext;
        int32_t m_ID;                             // key
        T* m_pObj;
    };
    struct Bucket {
        Node* m_pFirst;
        Node* m_pLast;
    };

    Bucket* m_pHashingTable;
    int32_t m_HashingMask;                        // buckets - 1
    int32_t m_Count;                              // nodes in the table
    uint32_t m_Changes = 0;                       // insertions and removals so far

    explicit Hash(int32_t buckets)
        : m_pHashingTable(static_cast<Bucket*>(
              MemoryManager::Alloc(sizeof(Bucket) * size_t(buckets), __FILE__, __LINE__, true))),
          m_HashingMask(buckets - 1), m_Count(0)
    {
    }
    ~Hash()
    {
        Destroy();
        MemoryManager::Free(m_pHashingTable);
    }
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    Bucket& BucketOf(int32_t key) const { return m_pHashingTable[key & m_HashingMask]; }

    // The first node with the key, or null.
    Node* FindNode(int32_t key) const
    {
        for (Node* n = BucketOf(key).m_pFirst; n != nullptr; n = n->m_pNext)
            if (n->m_ID == key) return n;
        return nullptr;
    }
    // The object of the first node with the key, or null.
    T* FindObject(int32_t key) const
    {
        Node* n = FindNode(key);
        return n != nullptr ? n->m_pObj : nullptr;
    }

    // Appends a node at the tail of the key's bucket.
    void Insert(int32_t key, T* obj)
    {
        Node* n = static_cast<Node*>(MemoryManager::Alloc(sizeof(Node), __FILE__, __LINE__, false));
        n->m_ID = key;
        n->m_pObj = obj;
        n->m_pNext = nullptr;
        Bucket& b = BucketOf(key);
        n->m_pPrev = b.m_pLast;
        if (b.m_pLast != nullptr) b.m_pLast->m_pNext = n;
        else b.m_pFirst = n;
        b.m_pLast = n;
        ++m_Count;
        ++m_Changes;
    }

    // Unlinks and frees one node; its object is left alone.
    void DeleteNode(Node* n)
    {
        Bucket& b = BucketOf(n->m_ID);
        if (n->m_pPrev != nullptr) n->m_pPrev->m_pNext = n->m_pNext;
        else b.m_pFirst = n->m_pNext;
        if (n->m_pNext != nullptr) n->m_pNext->m_pPrev = n->m_pPrev;
        else b.m_pLast = n->m_pPrev;
        MemoryManager::Free(n);
        --m_Count;
        ++m_Changes;
    }

    // Removes the first node with the key; false when there is none.
    bool Delete(int32_t key)
    {
        Node* n = FindNode(key);
        if (n == nullptr) return false;
        DeleteNode(n);
        return true;
    }

    // Removes the first node with the key that holds obj: two objects may share a
    // key, and the node of one must not be taken for the other's. False when none.
    bool Delete(int32_t key, const T* obj)
    {
        for (Node* n = BucketOf(key).m_pFirst; n != nullptr; n = n->m_pNext) {
            if (n->m_ID != key || n->m_pObj != obj) continue;
            DeleteNode(n);
            return true;
        }
        return false;
    }

    // Calls f(key, object) for every node: buckets in order, each in insertion order.
    template <typename F>
    void ForEach(F&& f) const
    {
        for (int32_t i = 0; i <= m_HashingMask; ++i)
            for (Node* n = m_pHashingTable[i].m_pFirst; n != nullptr; n = n->m_pNext) f(n->m_ID, n->m_pObj);
    }

    // Empties every bucket, deleting each object still held and freeing the nodes.
    void Destroy()
    {
        for (int32_t i = 0; i <= m_HashingMask; ++i) {
            Bucket& b = m_pHashingTable[i];
            while (b.m_pFirst != nullptr) {
                Node* n = b.m_pFirst;
                T* obj = n->m_pObj;
                DeleteNode(n);
                delete obj;
            }
        }
        TW_ASSERT(m_Count == 0);
    }
};
