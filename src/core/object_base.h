// QFObjectBase: the header every collected script object shares, and the
// object slot table that numbers live objects.
//
// Not done yet: pooled allocation by kind, the variable map, weak-reference
// lists and the collector's marking come with the collector. Until then an
// object lives in the slot table until FreeAllObjects (tests) ends it.
#pragma once

#include <cstdint>

class CWeakRef;
struct RValue;

// An object's variables: slot id -> value slot, open addressing with Robin Hood
// probing. The stored hash of slot s is (s + 1) & 0x7FFFFFFF; 0 marks an empty
// element. The map owns its value slots.
struct StructVarsMap {
    struct Element {
        RValue* v;
        int32_t k;
        int32_t hash;
    };
    int32_t m_curSize = 8;
    int32_t m_numUsed = 0;
    int32_t m_curMask = 7;
    int32_t m_growThreshold = 4;
    Element* m_elements;

    StructVarsMap();
    ~StructVarsMap();
    StructVarsMap(const StructVarsMap&) = delete;
    StructVarsMap& operator=(const StructVarsMap&) = delete;

    void Insert(int slot, RValue* value);   // inserts or replaces
    RValue* Find(int slot) const;           // null when absent
};

enum OBJECT_KIND : int32_t {
    OBJECT_KIND_STRUCT = 0,
    OBJECT_KIND_INSTANCE = 1,
    OBJECT_KIND_ACCESSOR = 2,
    OBJECT_KIND_SCRIPTREF = 3,
    OBJECT_KIND_PROPERTY = 4,
    OBJECT_KIND_ARRAY = 5,
    OBJECT_KIND_WEAKREF = 6,
    OBJECT_KIND_CONTAINER = 7,
    OBJECT_KIND_PROTOTYPE = 29,
};

class QFRValue;

class CInstanceBase {
public:
    virtual ~CInstanceBase() = default;

    // The object's variable for a slot id, as compiled code reads it (with the
    // prototype walk) and writes it (this object only); created when missing.
    QFRValue* GetQFVarRef(int slot) { return reinterpret_cast<QFRValue*>(InternalGetQFVarRef(slot)); }
    QFRValue* GetQFVarRefL(int slot) { return reinterpret_cast<QFRValue*>(InternalGetQFVarRefL(slot)); }

    // Engine objects without script variables give null.
    virtual RValue* InternalGetQFVarRef(int) { return nullptr; }
    virtual RValue* InternalGetQFVarRefL(int) { return nullptr; }
};

class QFObjectBase : public CInstanceBase {
public:
    StructVarsMap* m_qfvarsMap = nullptr;    // variables by slot id; null until the first one
    QFObjectBase* m_pNextObject = nullptr;   // per-kind free list
    QFObjectBase* m_pPrevObject = nullptr;   // per-kind free list; scope chain link
    QFObjectBase* m_pPrototype = nullptr;
    const char* m_class = nullptr;           // class name, not owned
    void* m_getOwnProperty = nullptr;        // object-model hooks, null on plain objects
    void* m_deleteProperty = nullptr;
    void* m_defineOwnProperty = nullptr;
    CWeakRef** m_pWeakRefs = nullptr;
    uint32_t m_numWeakRefs = 0;
    uint32_t m_nvars;                        // variables the creator reserved
    uint32_t m_flags = 1;                    // bit 0 extensible
    uint32_t m_capacity;
    uint32_t m_reserved1 = 0;
    uint32_t m_gcMark = 0;
    int32_t m_gcgen = 0;
    uint32_t m_gcCreationCounter;
    int32_t m_slot = -1;                     // index in g_slotObjects, -1 for none
    int32_t m_kind = OBJECT_KIND_STRUCT;
    int32_t m_rvalueInitType;                // kind of a newly created variable
    int32_t m_auxWord = 0;

    static uint32_t ms_currentCounter;       // collection counter, starts at 1

    QFObjectBase(int nvars, int initKind);
    ~QFObjectBase() override;

    // A new plain object of the given kind, holding a slot.
    static QFObjectBase* Alloc(unsigned nvars, int initKind, int kind, bool);

    void AllocVars();
    RValue* InternalGetQFVar(int s);        // created (kind m_rvalueInitType) when missing
    RValue* InternalReadQFVar(int s) const; // null when missing
    RValue* InternalGetQFVarRef(int s) override;   // prototype walk, then created here
    RValue* InternalGetQFVarRefL(int s) override;  // this object only, created when missing
};

// Takes a slot in the object slot table for obj and returns its index.
int allocSlot(QFObjectBase* obj);

// Frees every object still in the slot table. For tests and shut-down until the
// collector frees objects itself.
void FreeAllObjects();
// True while FreeAllObjects runs: references between the objects need no release.
bool FreeingAllObjects();
