// CHashMap<K, V, N>: the runtime's open-addressing hash map. Robin Hood
// probing (an insert displaces a resident nearer its home slot), back-shift deletion
// (no tombstones), power-of-two capacity starting at 2^N that doubles when the count
// passes 0.6 of it, or 0.4 of it once an insert has stepped over more than 16 slots.
// Relies on the memory manager for the element array and on murmurhash for text keys.
// Not thread-safe: an owner that shares a map takes its own lock.
// The longest-probe rule counts every slot an insert walks, displaced residents included,
// so on well-spread keys it fires once a map passes a few hundred elements: large maps
// run at loads of 0.2 to 0.4 (about 48 bytes per element for 12-byte elements).
//
// Keys and values are copied bytewise and never destroyed by the map (trivially
// copyable); an owner that must release what a value holds sets m_deleteCallback.
// Iterate by walking m_elements[0 .. m_curSize-1] and taking elements whose hash is not 0.
//
// A key whose hash with the top bit cleared is 0 (which would read as an empty element)
// is stored with hash 1 instead, so it is kept and found like any other key; the stored
// hash of every other key is the key's hash with the top bit cleared.
//
// Hash and compare functions for other key types (the sequence stack snapshot)
// are added beside those types as further CHashMapCalculateHash / CHashMapCompareKeys
// overloads; the map finds them by argument-dependent lookup.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/checksums.h"
#include "core/memory_manager.h"

class QFObjectBase;

// ---------------------------------------------------------------- key hashes

inline uint32_t CHashMapCalculateHash(int32_t key)
{
    return uint32_t(key) * 0x9E3779B1u + 1u;
}

inline uint32_t CHashMapCalculateHash(uint64_t key)
{
    return uint32_t((key * 0x9E3779B97F4A7C55ull) >> 32) + 1u;
}

inline uint32_t CHashMapCalculateHash(const QFObjectBase* key)
{
    return uint32_t((reinterpret_cast<uintptr_t>(key) >> 6) * 7u) + 1u;
}

// Untyped pointers; function pointers and pointers to classes that do not derive from
// QFObjectBase come here through the T* form below.
inline uint32_t CHashMapCalculateHash(const void* key)
{
    return uint32_t(reinterpret_cast<uintptr_t>(key) >> 8) + 1u;
}

// Byte pointers: bytecode addresses.
inline uint32_t CHashMapCalculateHash(const unsigned char* key)
{
    return uint32_t(reinterpret_cast<uintptr_t>(key)) + 1u;
}

// Text: the bytes without the terminator, seed 0. A null text hashes as the empty text.
inline uint32_t CHashMapCalculateHash(const char* key)
{
    return murmurhash(key, key != nullptr ? int(std::strlen(key)) : 0, 0);
}

// Every other pointer type is routed to one of the forms above. A pointer to a class
// must name a complete class, so that a QFObjectBase-derived key (CInstance*, say) can
// never quietly get the untyped hash in one file and the object hash in another.
template <typename T>
inline uint32_t CHashMapCalculateHash(T* key)
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, char>) {
        return CHashMapCalculateHash(static_cast<const char*>(key));
    } else if constexpr (std::is_same_v<U, unsigned char>) {
        return CHashMapCalculateHash(static_cast<const unsigned char*>(key));
    } else if constexpr (std::is_same_v<U, QFObjectBase>) {
        return CHashMapCalculateHash(static_cast<const QFObjectBase*>(key));
    } else if constexpr (std::is_function_v<T>) {
        return CHashMapCalculateHash(reinterpret_cast<const void*>(key));
    } else if constexpr (std::is_class_v<U> || std::is_union_v<U>) {
        static_assert(requires { sizeof(U); }, "CHashMap: a pointer key's class must be complete where the map is used");
        if constexpr (std::is_base_of_v<QFObjectBase, U>) {
            return CHashMapCalculateHash(static_cast<const QFObjectBase*>(key));
        } else {
            return CHashMapCalculateHash(static_cast<const void*>(key));
        }
    } else {
        return CHashMapCalculateHash(static_cast<const void*>(key));
    }
}

// ---------------------------------------------------------------- key comparison

template <typename T>
inline bool CHashMapCompareKeys(const T& a, const T& b)
{
    return a == b;
}

inline bool CHashMapCompareKeys(const char* a, const char* b)
{
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return std::strcmp(a, b) == 0;
}

inline bool CHashMapCompareKeys(char* a, char* b)
{
    return CHashMapCompareKeys(static_cast<const char*>(a), static_cast<const char*>(b));
}

// ---------------------------------------------------------------- the map

template <typename K, typename V, int N>
class CHashMap {
    static_assert(std::is_trivially_copyable_v<K>, "CHashMap keys are copied bytewise");
    static_assert(std::is_trivially_copyable_v<V>, "CHashMap values are copied bytewise");
    static_assert(N >= 0 && N <= 30, "CHashMap: initial capacity is 2^N");

public:
    struct Element {
        V v;                                      // value
        K k;                                      // key
        uint32_t hash;                            // key's hash, top bit clear, never 0 when used; 0: empty
    };

    // Called on the old element when an insert replaces it and on a deleted element,
    // never on a rebuild or in the destructor.
    typedef void (*DeleteCallback)(K* key, Element* element);

    int32_t m_curSize;                            // capacity, a power of two
    int32_t m_numUsed;                            // elements stored
    int32_t m_curMask;                            // m_curSize - 1
    int32_t m_growThreshold;                      // trunc(m_curSize * 0.6f)
    Element* m_elements;                          // m_curSize elements, memory manager block
    DeleteCallback m_deleteCallback;              // or null
    int32_t m_longestProbe;                       // most slots an insert stepped over since the last rebuild
    int32_t m_secondThreshold;                    // trunc(m_curSize * 0.4f), applies once m_longestProbe > 16

    CHashMap()
        : m_curSize(1 << N), m_numUsed(0), m_curMask((1 << N) - 1), m_growThreshold(0),
          m_elements(AllocElements(1 << N)), m_deleteCallback(nullptr), m_longestProbe(0),
          m_secondThreshold(0)
    {
        SetThresholds();
    }

    ~CHashMap() { MemoryManager::Free(m_elements); }

    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    // The hash an element with this key stores: the top bit cleared, 0 taken to 1. A
    // stored 0 marks an empty element, so a key whose hash masks to 0 (the empty text,
    // an integer or a text whose hash is 0x80000000) would be stored as no element and lost.
    static uint32_t StoredHash(const K& key)
    {
        const uint32_t h = CHashMapCalculateHash(key) & 0x7FFFFFFFu;
        return h + (h == 0);
    }

    // Adds the key, or replaces its element (calling the delete callback on the old one).
    void Insert(const K& key, const V& value)
    {
        if (m_numUsed > m_growThreshold || (m_longestProbe > 16 && m_numUsed > m_secondThreshold)) {
            // Out of memory (the memory manager has reported it): the map keeps its array
            // rather than rebuild into none. With no empty element left a new key would
            // probe forever, so it is dropped; a replace can still be done.
            if (!Grow() && m_numUsed >= m_curSize && Lookup<true>(key) < 0) return;
        }
        ++m_numUsed;
        Place<true>(Element{value, key, StoredHash(key)});
    }

    // Slot of the first element whose stored hash is the key's (keys not compared), or -1.
    int FindPosition(const K& key) const { return Lookup<false>(key); }

    // Slot of the element with an equal key, or -1.
    int FindPositionCheckKey(const K& key) const { return Lookup<true>(key); }

    // The value stored under an equal key, or null.
    V* Find(const K& key)
    {
        const int pos = Lookup<true>(key);
        return pos >= 0 ? &m_elements[pos].v : nullptr;
    }
    const V* Find(const K& key) const
    {
        const int pos = Lookup<true>(key);
        return pos >= 0 ? &m_elements[pos].v : nullptr;
    }

    // Removes the first element whose stored hash is the key's (keys not compared: for
    // keys whose hash is injective, such as addresses). True when one was removed.
    bool Delete(const K& key) { return RemoveAt(Lookup<false>(key)); }

    // Removes the element with an equal key. True when one was removed.
    bool DeleteCheckKey(const K& key) { return RemoveAt(Lookup<true>(key)); }

    // Empties the map and keeps its capacity for the next use; no delete callbacks.
    void Clear()
    {
        for (int32_t i = 0; i < m_curSize; ++i) m_elements[i].hash = 0;
        m_numUsed = 0;
        m_longestProbe = 0;
    }

    // Doubles the capacity. False, with the map unchanged, when the memory manager has
    // no block for the new array (or the capacity is already 2^30): re-inserting into a
    // null array would write through it and lose every element.
    bool Grow()
    {
        if (m_curSize >= (1 << 30)) return false;
        Element* const fresh = AllocElements(m_curSize * 2);
        if (fresh == nullptr) return false;
        Element* const old = m_elements;
        const int32_t oldSize = m_curSize;
        m_curSize = oldSize * 2;
        m_curMask = m_curSize - 1;
        SetThresholds();
        m_elements = fresh;
        Rebuild(old, oldSize);
        return true;
    }

    // Rebuilds at the smallest sufficient capacity (16 at least); never grows.
    void Shrink()
    {
        // The new mask, t - 1 with every lower bit set, plus one: the power of two
        // not below t.
        const int32_t t = int32_t(float(m_numUsed) * 1.6666666f);
        const int32_t newSize = t < 17 ? 16 : int32_t(NextPowerOfTwo(uint32_t(t)));
        if (newSize >= m_curSize) return;
        Element* const fresh = AllocElements(newSize);
        if (fresh == nullptr) return;             // out of memory: keep the larger array
        Element* const old = m_elements;
        const int32_t oldSize = m_curSize;
        m_curSize = newSize;
        m_curMask = newSize - 1;
        m_elements = fresh;
        Rebuild(old, oldSize);
        SetThresholds();
    }

private:
    static Element* AllocElements(int32_t count)
    {
        return static_cast<Element*>(
            MemoryManager::Alloc(size_t(count) * sizeof(Element), __FILE__, __LINE__, true));
    }

    void SetThresholds()
    {
        m_growThreshold = int32_t(float(m_curSize) * 0.6f);
        m_secondThreshold = int32_t(float(m_curSize) * 0.4f);
    }

    template <bool CHECK_KEY>
    int Lookup(const K& key) const
    {
        const uint32_t h = StoredHash(key);
        const uint32_t mask = uint32_t(m_curMask);
        uint32_t slot = h & mask;
        for (uint32_t distance = 0;; ++distance) {
            const Element& e = m_elements[slot];
            if (e.hash == h) {
                if (!CHECK_KEY || CHashMapCompareKeys(e.k, key)) return int(slot);
            } else if (e.hash == 0) {
                return -1;
            }
            // A resident nearer its home than we are from ours: the key would have displaced it.
            if (((slot - e.hash) & mask) < distance) return -1;
            slot = (slot + 1) & mask;
        }
    }

    bool RemoveAt(int pos)
    {
        if (pos < 0) return false;
        const uint32_t mask = uint32_t(m_curMask);
        uint32_t hole = uint32_t(pos);
        if (m_deleteCallback != nullptr) m_deleteCallback(&m_elements[hole].k, &m_elements[hole]);
        for (;;) {
            const uint32_t next = (hole + 1) & mask;
            const Element& e = m_elements[next];
            if (e.hash == 0 || ((next - e.hash) & mask) == 0) break;
            m_elements[hole] = e;
            hole = next;
        }
        m_elements[hole].hash = 0;
        --m_numUsed;
        return true;
    }

    // Robin Hood placement: carry the element along its probe, swapping it with any
    // resident nearer its home slot. With REPLACE, an element with an equal key is
    // overwritten (delete callback first) and the count taken back down.
    template <bool REPLACE>
    void Place(Element placing)
    {
        const uint32_t mask = uint32_t(m_curMask);
        uint32_t slot = placing.hash & mask;
        uint32_t distance = 0;
        int32_t steps = 0;
        for (;;) {
            Element& e = m_elements[slot];
            if (e.hash == 0) {
                e = placing;
                break;
            }
            if (REPLACE && e.hash == placing.hash && CHashMapCompareKeys(e.k, placing.k)) {
                if (m_deleteCallback != nullptr) m_deleteCallback(&e.k, &e);
                e = placing;
                --m_numUsed;
                break;
            }
            const uint32_t residentDistance = (slot - e.hash) & mask;
            if (residentDistance < distance) {
                std::swap(e, placing);
                distance = residentDistance;
            }
            slot = (slot + 1) & mask;
            ++distance;
            ++steps;
        }
        if (steps > m_longestProbe) m_longestProbe = steps;
    }

    // Re-inserts the used elements of a previous array into the (cleared) current one and
    // frees the previous array. Keys are unique, so no key is compared and nothing is
    // replaced; the delete callback is not called.
    void Rebuild(Element* old, int32_t oldSize)
    {
        m_numUsed = 0;
        m_longestProbe = 0;
        for (int32_t i = 0; i < oldSize; ++i) {
            if (old[i].hash == 0) continue;
            ++m_numUsed;
            Place<false>(old[i]);
        }
        MemoryManager::Free(old);
    }
};
