// QFObjectBase: the header every collected script object shares; the object
// slot table that numbers live objects; the per-kind pools; method values.
//
// Objects are never freed by their users: the collector (gc.h) frees what no
// root reaches. Native code that stores a reference to an object into another
// object runs the write barrier DeterminePotentialRoot(owner, child), which the
// setters below and value copies (rvalue.h) already do.
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "core/rvalue.h"
#include "core/tw_assert.h"

class CWeakRef;
class CScript;
class CInstance;
class QFRValue;
struct GCContext;
class QFObjectBase;
struct StructShape;

// An object's variables: slot id -> value slot, open addressing with Robin Hood
// probing. The stored hash of slot s is (s + 1) & 0x7FFFFFFF; 0 marks an empty
// element. The owning object releases the value slots; the map itself only holds
// them. They come from the value slab (gc_thread.h), or, for a map made by Make,
// from the map's own values, which lie in one block with the map and its first
// elements: a struct whose constructor says how many variables it makes gets them
// all in one allocation, side by side. A map made by MakeShaped has no elements of
// its own while its names follow a shape (StructShape, below): it reads the shape's,
// and copies them on the first change the shape does not describe. Read an
// element's value through ValueOf, never its v.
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
    int32_t m_blockSize = 8;                // elements m_elements has room for; those past m_curSize stay empty
    int16_t m_numValues = 0;                // own value slots (after the first elements in the map's block), at most kMaxValues
    int16_t m_valuesTaken = 0;              // own value slots handed out, in order; Clear starts again
    // The flags and the token fill the words before m_values, keeping the header one cache line.
    uint8_t m_storage = kOwnBlock;          // where the map lies: what Destroy frees
    bool m_elementsPacked = false;          // and its first elements lie in the same block
    bool m_valueDropped = false;            // an element was removed or given another value since Clear
    // The most elements one insert stepped over since the elements were last laid out
    // (held to 255): a clustered map grows early, as the runtime's hash maps do.
    uint8_t m_longestProbe = 0;
    uint32_t m_token = 0;                   // Token()'s, 0 until asked for and again once a value slot could go
    RValue* m_values = nullptr;             // the own value slots, or null
    uintptr_t m_valueBase = 0;              // added to an element's v to give its value: m_values while shaped, else 0
    const StructShape* m_shape = nullptr;   // the shape whose elements m_elements are; null when they are the map's

    // Where the own value slots of a map made by Make or MakeShaped start, from the
    // map's own address: the header is one cache line.
    static constexpr size_t kHeaderBytes = 64;
    // m_storage: a map of its own (new, delete), one made by Make or MakeShaped (its
    // values, and maybe its elements, in its block), or the one inside a struct object
    // (QFObjectBase::InlineMap), its values in the object's block past it.
    enum : uint8_t { kOwnBlock = 0, kPackedBlock = 1, kInObject = 2 };
    // The largest block a map is made with ahead of its growth.
    static constexpr int32_t kMaxReserve = 64;
    // The most own value slots a map is made with.
    static constexpr int32_t kMaxValues = 64;

    StructVarsMap();
    // A new map as above, whose element block has room for reserve elements (a power
    // of two up to kMaxReserve): it grows within the block, each growth rehashing as
    // always, so its elements lie exactly where a map grown block by block puts them.
    explicit StructVarsMap(int32_t reserve);
    ~StructVarsMap();   // frees the element block, not the value slots
    StructVarsMap(const StructVarsMap&) = delete;
    StructVarsMap& operator=(const StructVarsMap&) = delete;

    // A map on the heap, as StructVarsMap(reserve), with values own value slots (at
    // most kMaxValues) in the same block, and its first elements too where all fit in
    // one of the memory manager's small blocks; Destroy frees it.
    static StructVarsMap* Make(int32_t reserve, int32_t values);
    // A map on the heap with values own value slots (at most kMaxValues) in its block
    // and no elements: it starts on shape (a root) and follows it while names are added
    // in the order the shape has seen. Destroy frees it.
    static StructVarsMap* MakeShaped(const StructShape* shape, int32_t values);
    // Frees the map; the one inside an object is left empty and unused in its place.
    static void Destroy(StructVarsMap* map);
    // The map inside an object's block (QFObjectBase::InlineMap), unused: no shape, no values.
    struct InObjectTag {};
    explicit StructVarsMap(InObjectTag);
    // That map put to use as MakeShaped(shape, values) would start, its values the
    // values slots past its header (the object's block has room for them).
    void StartInObject(const StructShape* shape, int32_t values);

    // Whether the next new name doubles the elements first: past 0.6 of them in use.
    // A long probe alone does not grow a variable map (the runtime's other hash maps
    // grow early on one): a struct's member order follows its count alone.
    bool GrowDue() const { return m_numUsed > m_growThreshold; }
    // Records an insert that stepped over steps elements.
    void NoteProbe(int32_t steps)
    {
        if (steps > m_longestProbe) m_longestProbe = uint8_t(steps < 255 ? steps : 255);
    }

    // The value slot an element holds.
    RValue* ValueOf(const Element& e) const { return reinterpret_cast<RValue*>(m_valueBase + reinterpret_cast<uintptr_t>(e.v)); }
    // m_valueBase of a map on a shape, from the map's address alone: only MakeShaped
    // makes shaped maps, their values right past the header. A reader that checks the
    // shape and reads a value so waits for the map's first line and the value's line
    // at once, where loading m_valueBase first would wait for one, then the other.
    uintptr_t ShapedValueBase() const { return reinterpret_cast<uintptr_t>(this) + kHeaderBytes; }

    // The next own value slot, not cleared; null when all are handed out.
    RValue* TakeValue() { return m_valuesTaken < m_numValues ? &m_values[m_valuesTaken++] : nullptr; }
    // Whether every element's value is an own slot and every own slot handed out is an
    // element's: the collector then reads the values in place, without the elements.
    // Nothing dropped means no own slot was orphaned, so as many elements as slots
    // handed out leaves no room for a slab value.
    bool ValuesInPlace() const { return !m_valueDropped && m_numUsed == m_valuesTaken; }
    // Whether value is one of the map's own slots: released with the map, never to the slab.
    bool OwnsValue(const RValue* value) const
    {
        return uintptr_t(value) - uintptr_t(m_values) < uintptr_t(m_numValues) * sizeof(RValue);
    }

    void Insert(int slot, RValue* value);   // inserts or replaces
    void InsertNew(int slot, RValue* value);   // inserts a slot the map is known not to hold
    RValue* Find(int slot) const;           // null when absent
    // Find, trying slot's home element and the one after it inline first: a small map
    // holds most of its variables there, a larger one most of the rest one step on
    // (the same cache line as a rule), and compiled code reads struct fields this way
    // every step.
    [[gnu::always_inline]] RValue* FindNearHome(int slot) const
    {
        const int32_t hash = int32_t((uint32_t(slot) + 1u) & 0x7FFFFFFFu);
        const int32_t at = hash & m_curMask;
        const Element& home = m_elements[at];
        if (home.hash == hash && home.k == slot) return ValueOf(home);
        const Element& next = m_elements[(at + 1) & m_curMask];
        if (next.hash == hash && next.k == slot) return ValueOf(next);
        return Find(slot);
    }
    // Where a name's value lies in the maps that follow one shape, as a reader last
    // found it there: a shape never changes, so every map on it holds the name at the
    // same offset among its own value slots.
    struct ShapeHint {
        const StructShape* shape = nullptr;
        uintptr_t offset = 0;
    };
    // FindNearHome for a reader that keeps a hint per name (compiled code's member
    // reads): a map on the hint's shape finds the value with no probe; a map on
    // another shape finds it out of line and leaves its own shape in the hint.
    [[gnu::always_inline]] RValue* FindHinted(int slot, ShapeHint& hint) const
    {
        if (m_shape == nullptr) return FindNearHome(slot);
        if (m_shape == hint.shape) return reinterpret_cast<RValue*>(ShapedValueBase() + hint.offset);
        return FindAndHint(slot, hint);
    }
    // A token for a reader that keeps pointers to the map's value slots: it stays the
    // same while every name keeps the slot it has (names added, growth and rehashing
    // move no slot), and no other map and no later state of this one is ever given it.
    // Removing a name, giving one another slot or emptying the map drops it; the next
    // call hands out a new one. 0 when none can be had (then never kept). Main thread.
    uint32_t Token()
    {
        if (m_token == 0 && ms_lastToken < kLastToken) m_token = ++ms_lastToken;
        return m_token;
    }
    static constexpr uint32_t kLastToken = 0xFFFFFFFEu;   // past it Token gives 0: a reader may keep 0xFFFFFFFF as none
    // Removes the entry of slot (its value slot is the caller's); false when absent.
    bool DeleteCheckKey(int slot);
    void Clear();                           // empties every element, keeps the block; own value slots are free again

    // Calls f(slot, value) for every variable, in element order. The walk stops at
    // the last used element: most objects hold a few variables in 8 elements, and
    // the collector visits each one's map.
    template <typename F>
    void ForEach(F&& f) const
    {
        int32_t left = m_numUsed;
        for (int32_t i = 0; left > 0 && i < m_curSize; ++i)
            if (m_elements[i].hash != 0) {
                --left;
                f(m_elements[i].k, ValueOf(m_elements[i]));
            }
    }

    // Gives the map elements of its own, copied from its shape's; nothing when it has them.
    void Unshare();
    // A name added to a shaped map whose shape an earlier map already went on from
    // with that name (each struct of a constructor adds its names in the same order):
    // the name is known absent, its value is the next own slot, handed out here (not
    // yet written), and the map moves on to that shape, with no probe. Null when no
    // such shape is known: the caller finds or inserts as for any name.
    RValue* FollowKnownShape(int slot);
    // count names added at once to a map on a root shape that holds nothing yet, as
    // FollowKnownShape would add them one by one on their way to shape (count names on
    // from root): the map moves to shape and hands out its first count own value slots,
    // not yet written, the i-th name's the i-th. Null, the map unchanged, when it is not
    // so placed or has fewer own slots.
    RValue* FollowKnownShapes(const StructShape* root, const StructShape* shape, int32_t count);
    // An empty shaped map with at least values own value slots moved to root (another
    // shape's), as MakeShaped(root, values) would start; false, unchanged, when not so.
    bool StartOn(const StructShape* root, int32_t values);

private:
    static uint32_t ms_lastToken;           // the last token handed out
    struct PackedTag {};
    // FindHinted's search on a shaped map whose shape the hint does not know.
    RValue* FindAndHint(int slot, ShapeHint& hint) const;
    StructVarsMap(PackedTag, Element* elements, bool elementsPacked, int32_t blockSize, RValue* values, int32_t numValues);
    // The first element block of a map made by Make, null for any other map.
    Element* PackedElements() const;
    // Moves a shaped map on to the shape that adds slot with value, when value is the
    // next own value slot and a shape may be had; false leaves the map as it was.
    bool FollowShape(int slot, RValue* value, bool absent);
    // Inserts or replaces in elements of the map's own, copied from its shape's first.
    void Place(int slot, RValue* value);
    void TakeShape(const StructShape* shape);
};

// The elements of a variable map after a sequence of names was added to an empty
// one, each value given as its byte offset among the map's own value slots (the i-th
// name added holds the i-th slot). The structs one constructor makes add the same
// names in the same order, so each reads its elements here rather than filling a
// block of its own. A shape is made on the main thread and never changes or goes
// away after: a map may point to it on any thread.
struct StructShape {
    // The map's first fields, in its order: a map moving on to a shape copies one block.
    int32_t m_curSize;
    int32_t m_numUsed;                      // names added, m_key the last
    int32_t m_curMask;
    int32_t m_growThreshold;
    StructVarsMap::Element* m_elements;     // m_curSize elements, v an offset
    uint8_t m_longestProbe;
    int32_t m_key;                          // slot id of the last name; -1 for a root
    mutable int32_t m_shapes = 0;           // in a root: shapes grown from it, bounded
    const StructShape* m_parent;
    const StructShape* m_root;
    mutable StructShape* m_firstChild = nullptr; // shapes that add one more name
    StructShape* m_nextSibling = nullptr;

    // The root shape (no names) of the structs that maker makes: one per maker, kept
    // for the rest of the run. Main thread.
    static const StructShape* RootFor(const void* maker);
    // The shape after this one adds slot: made when new; null past the root's bound
    // or of kMaxValues names. Main thread.
    const StructShape* Next(int slot) const;
    // That shape when an earlier map already made it, else null; never makes one.
    const StructShape* Child(int slot) const;
};

// Inline: a pooled struct moves its kept map onto its new constructor's root as
// it is handed out, most structs of a build.
inline void StructVarsMap::TakeShape(const StructShape* shape)
{
    TW_ASSERT(reinterpret_cast<uintptr_t>(m_values) == ShapedValueBase());
    m_shape = shape;
    m_valueBase = reinterpret_cast<uintptr_t>(m_values);
    m_curSize = shape->m_curSize;
    m_numUsed = shape->m_numUsed;
    m_curMask = shape->m_curMask;
    m_growThreshold = shape->m_growThreshold;
    m_elements = shape->m_elements;
    m_longestProbe = shape->m_longestProbe;
}

inline bool StructVarsMap::StartOn(const StructShape* root, int32_t values)
{
    if (m_shape == nullptr || m_numUsed != 0 || m_valuesTaken != 0 || m_numValues < values) return false;
    TakeShape(root);
    m_valueDropped = false;
    return true;
}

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
    OBJECT_KIND_MAX = 30,   // pools and kind-indexed tables have this many entries
};

// m_flags bits.
enum : uint32_t {
    OBJ_FLAG_EXTENSIBLE = 0x1,
    OBJ_FLAG_DISPOSED = 0x2,          // its dispose method has been called
    OBJ_FLAG_CONSTRUCTOR = 0x4,       // set by method creation for a constructor script: new may use it
    OBJ_FLAG_GC_QUEUED = 0x10,        // in the collector's pending list
    OBJ_FLAG_GC_ROOT = 0x20,          // in some generation's roots
    OBJ_FLAG_GC_CONTAINER_ROOT = 0x40 // in several generations' roots (always with 0x20)
};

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

// The object model's property hooks (core/object_model.h says what each does). An
// operation uses the hook of the nearest object on the prototype chain that has one,
// applied to the object it started from.
using JSGetOwnPropertyHook = void (*)(QFObjectBase* obj, RValue* out, const char* name);
using JSDeletePropertyHook = void (*)(QFObjectBase* obj, RValue* out, const char* name, bool strict);
using JSDefineOwnPropertyHook = int (*)(QFObjectBase* obj, const char* name, RValue* descriptor, bool throwOnFail);

// Native getter and setter of a property object: (self, other, result, argc, args).
using PFUNC_PROPERTY = void (*)(QFObjectBase* self, QFObjectBase* other, RValue* result, int argc, RValue** args);

class QFObjectBase : public CInstanceBase {
public:
    StructVarsMap* m_qfvarsMap = nullptr;    // variables by slot id; null until the first one
    // Value slots past a plain struct's map in its block (InlineMap), 0 for an object
    // with no map there: on the first line, beside the kind, for a reader to test
    // together with the map's shape two lines on.
    uint32_t m_inlineValues = 0;
    int32_t m_kind = OBJECT_KIND_STRUCT;
    QFObjectBase* m_pNextObject = nullptr;   // per-kind free list
    QFObjectBase* m_pPrevObject = nullptr;   // per-kind free list; scope chain link
    QFObjectBase* m_pPrototype = nullptr;
    const char* m_class = nullptr;           // class name, not owned
    JSGetOwnPropertyHook m_getOwnProperty = nullptr;       // object-model hooks, null on plain objects
    JSDeletePropertyHook m_deleteProperty = nullptr;
    JSDefineOwnPropertyHook m_defineOwnProperty = nullptr;
    CWeakRef** m_pWeakRefs = nullptr;        // weak references to this object
    uint32_t m_numWeakRefs = 0;
    uint32_t m_nvars;                        // variables the creator reserved
    uint32_t m_flags = OBJ_FLAG_EXTENSIBLE;
    uint32_t m_capacity;                     // largest m_nvars over pooled lives
    uint32_t m_gcMark = 0;                   // collection counter when last marked
    int32_t m_gcgen = 0;                     // generation, 0 youngest to 4
    uint32_t m_gcCreationCounter;            // collection counter at creation
    int32_t m_slot = -1;                     // index in g_slotObjects, -1 for none
    int32_t m_rvalueInitType;                // kind of a newly created variable
    int32_t m_auxWord = 0;

    static uint32_t ms_currentCounter;                       // collection counter, starts at 1
    static QFObjectBase* ms_pFreeList[OBJECT_KIND_MAX];      // pools of kinds 0, 2 and 4

    // Takes no slot: derived constructors call TakeSlot(). Inline: an array's holder is
    // one of these, made by the thousand.
    QFObjectBase(int nvars, int initKind)
        : m_nvars(uint32_t(nvars)), m_capacity(uint32_t(nvars)), m_gcCreationCounter(ms_currentCounter),
          m_rvalueInitType(initKind)
    {
    }
    ~QFObjectBase() override;   // releases every variable, frees map and weak list

    // A plain object of the given kind, from its pool when one waits there,
    // holding a slot in the new-object generation.
    static QFObjectBase* Alloc(unsigned nvars, int initKind, int kind, bool unused = false);
    // A plain struct its constructor is about to shape (ReserveVars with the
    // constructor's root): one from the pool keeps the shaped map its last life left,
    // emptied on that life's root, for ReserveVars to take up again. Alloc gives every
    // other use a pooled struct without one, so no other struct adds its names to a
    // constructor's shapes.
    // values: how many its constructor's last struct held (0 when not known yet); when
    // the pool's first struct's kept map has no room for them, one of the next few
    // whose map has is handed out instead, so that its map is not made again.
    static QFObjectBase* AllocForConstructor(unsigned nvars, int initKind, int32_t values = 0);
    // The same, inline (core/object_handout.h), for the maker of compiled constructors' structs.
    static QFObjectBase* HandOutForConstructor(unsigned nvars, int initKind, int32_t values);

    // A plain struct made by the pool lies in one block with a variable map of its own
    // right past the object (the object's third cache line) and m_inlineValues value
    // slots past that: making a struct is one hand-out, and a member read on a known
    // shape finds the map's shape and the value at fixed places past the object, with
    // no wait on m_qfvarsMap first. m_qfvarsMap points there while the map is in use;
    // while it is not, its shape is null, so a shape test on it fails. Null for an
    // object with no such map (m_inlineValues 0).
    const StructVarsMap* InlineMap() const
    {
        return m_inlineValues != 0 ? reinterpret_cast<const StructVarsMap*>(this + 1) : nullptr;
    }

    // ---- variables by slot id
    void AllocVars();
    // Makes the variable map with room for elements elements, when there is none yet,
    // and, for a plain struct, values value slots of its own in the same block.
    // A shape (a root) lets the struct's map follow it instead (StructVarsMap::MakeShaped).
    // Inline up to its most common answer: a pooled struct most often brings its last
    // life's map on this very root, kept as it is (shapes are the structs' alone).
    // Next most common: one a struct of another constructor's left, emptied on that one's
    // root, moved to this root as ReserveVarsAnew would move it.
    void ReserveVars(int32_t elements, int32_t values = 0, const StructShape* shape = nullptr)
    {
        StructVarsMap* kept = m_qfvarsMap;
        if (kept != nullptr && (shape == nullptr || m_kind != OBJECT_KIND_STRUCT || kept->m_shape == shape)) return;
        if (kept != nullptr && values > 0 && typeid(*this) == typeid(QFObjectBase) && kept->StartOn(shape, values)) return;
        ReserveVarsAnew(elements, values, shape);
    }
    // Removes this object's own variable of slot and releases its value; false when absent.
    bool DeleteVar(int slot);
    RValue* InternalGetQFVar(int s);        // created (kind m_rvalueInitType) when missing
    RValue* InternalReadQFVar(int s) const; // null when missing
    RValue* InternalGetQFVarRef(int s) override;   // prototype walk, property getter, else created here
    RValue* InternalGetQFVarRefL(int s) final;     // this object only, created when missing
    void AssignVars(QFObjectBase* other, bool keep);
    // The first count variables of a struct whose variable map is on root and holds
    // nothing, made at once as count new names going from root to shape make them
    // (StructVarsMap::FollowKnownShapes), each a new variable (kind m_rvalueInitType),
    // in the order the names were added. Null, nothing changed, when the map is not so.
    // unwritten: the caller writes every one of them before anything can read the
    // struct, so they are not made new variables first.
    RValue* AddShapedVars(const StructShape* root, const StructShape* shape, int32_t count, bool unwritten = false);

    // ---- variables by name
    bool IsExtensible() const { return (m_flags & OBJ_FLAG_EXTENSIBLE) != 0; }
    bool HasValue(const char* name) const;
    RValue* FindValue(const char* name) const;
    RValue* FindOrAllocValue(const char* name);
    void SetProperty(const char* name, bool noSelf, PFUNC_PROPERTY getter, PFUNC_PROPERTY setter, int flags);

    // Typed setters for native code: each gives the variable's slot (null when
    // the object is not extensible) after storing the value and the flags.
    RValue* Add(const char* name, QFObjectBase* value, int flags);
    RValue* Add(const char* name, bool value, int flags);
    RValue* Add(const char* name, int value, int flags);
    RValue* Add(const char* name, double value, int flags);
    RValue* Add(const char* name, long long value, int flags);
    RValue* Add(const char* name, const char* value, int flags);
    RValue* Add(const char* name, void* value, int flags);
    RValue* Add(const char* name, RValue& value, int flags);
    RValue* AddNull(const char* name, int flags);
    RValue* AddRef(const char* name, long long value, int flags);
    RValue* Add(int slot, QFObjectBase* value, int flags);
    RValue* Add(int slot, bool value, int flags);
    RValue* Add(int slot, int value, int flags);
    RValue* Add(int slot, double value, int flags);
    RValue* Add(int slot, long long value, int flags);
    RValue* Add(int slot, const char* value, int flags);
    RValue* Add(int slot, void* value, int flags);
    RValue* Add(int slot, RValue& value, int flags);
    RValue* AddNull(int slot, int flags);
    RValue* AddRef(int slot, long long value, int flags);

    // ---- weak references to this object
    void AddWeakReference(CWeakRef* ref);
    void DetachWeakReference(CWeakRef* ref);

    // ---- collector (gc.h): marking; freeing on the main thread or the collector thread
    virtual bool Mark4GC(uint32_t* map, int count);
    virtual bool MarkThisOnly4GC(uint32_t* map, int count);
    virtual bool MarkOnlyChildren4GC(uint32_t* map, int count);
    virtual void Free(bool keepMap);
    virtual void ThreadFree(bool keepMap, GCContext* ctx);
    virtual void PreFree();
    virtual RValue* GetDispose();   // the "@@Dispose@@" method while the game runs, else null

    static void Free(QFObjectBase* obj, bool keepMap);
    static void ThreadFree(QFObjectBase* obj, bool keepMap, GCContext* ctx);
    static void FreeVars(QFObjectBase* obj, bool keepMap, GCContext* ctx);
    static void PreFree(QFObjectBase* obj) { obj->PreFree(); }
    static RValue* GetDispose(QFObjectBase* obj) { return obj->GetDispose(); }
    static void FreeAll();   // deletes every pooled object and retired array holder (shut-down)

protected:
    // Slot, generation and creation counter of a newly made collected object; plain as
    // GCNoteNewObject takes it (a death that asks nothing of the main thread).
    void TakeSlot(bool plain = false);
    // The same, inline (core/object_handout.h), for the makers of objects by the thousand.
    void TakeSlotInline(bool plain);

private:
    // value made a new variable: zero payload, kind m_rvalueInitType.
    RValue* FreshVar(RValue* value) const;
    // InternalGetQFVar past its shape's next name: the map made, the slot found or added.
    RValue* GetOrInsertVar(int s);
    // ReserveVars past a map kept as it is.
    void ReserveVarsAnew(int32_t elements, int32_t values, const StructShape* shape);
    int NamedSlot(const char* name);   // the name's slot id, allocated when new
    RValue* SetterSlot(int slot);
    // values: value slots a new object's block is made with room for past the object.
    static QFObjectBase* AllocPooled(unsigned nvars, int initKind, int kind, bool keepShapedMap, int32_t values);
    // True when a value of the map's own still waits for the main thread (ctx's list).
    bool ReleaseVars(GCContext* ctx);
    void DropMap(bool keepMap);
};

// The object slot table: every live collected object holds one entry, so the
// collector keeps its marks in a bitmap indexed by slot.
template <typename T>
struct QFSlot {
    T** m_slots = nullptr;
    int32_t m_capacity = 0;
    int32_t m_used = 0;
    int32_t m_hint = 0;
    int32_t* m_freeList = nullptr;   // pairs (start, end) of free slot ranges
    int32_t m_freeListLen = 0;       // entries (two per range)
    int32_t m_freeListMax = 0;
    uint32_t* m_usedBits = nullptr;  // one bit per slot
    int32_t m_usedBitsWords = 0;

    QFSlot();
    ~QFSlot();
    QFSlot(const QFSlot&) = delete;
    QFSlot& operator=(const QFSlot&) = delete;

    int allocSlot(T* obj);
    // allocSlot past its common case: off the main thread, the table grown, the free
    // ranges searched past slots taken since they were listed.
    [[gnu::noinline]] int allocSlotSlow(T* obj);
    int placeInSlot(int slot, T* obj);   // obj entered in the free slot
    // Entry null, bit cleared, and the slot listed as free unless listRange is
    // false (the collector's compaction rebuilds the list after its sweep).
    void freeSlot(int slot, bool listRange = true);
    // The same without writing the object's own slot field: the collector's
    // sweep leaves that to its thread rather than reach into a dead object.
    void clearSlot(int slot, bool listRange)
    {
        m_slots[slot] = nullptr;
        if (listRange) pushFreeRange(slot, slot);
        if (slot < m_hint) m_hint = slot;
        m_usedBits[slot >> 5] &= ~(1u << (slot & 31));
        --m_used;
    }
    void pushFreeRange(int32_t start, int32_t end);
    bool isUsed(int slot) const { return (m_usedBits[slot >> 5] >> (slot & 31)) & 1u; }
};

extern QFSlot<QFObjectBase> g_slotObjects;

// A method value: a function (script, built-in or compiled) bound to a self.
class CScriptRef : public QFObjectBase {
public:
    using PFUNC_BUILTIN = void (*)(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args);
    using PFUNC_COMPILED = QFRValue& (*)(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args);

    CScript* m_callScript = nullptr;       // the script it calls
    PFUNC_BUILTIN m_callCpp = nullptr;     // or the built-in
    PFUNC_COMPILED m_callCompiled = nullptr; // or the compiled script function
    // (function object, value): 0 false, 1 true, 2 failure.
    using PFUNC_HAS_INSTANCE = int (*)(QFObjectBase* function, RValue* value);

    RValue m_tag;                          // value 0: when an object, the scope link of each call's locals
    RValue m_boundThis;                    // value 1: the bound self (object value or undefined)
    QFObjectBase* m_pStaticObject = nullptr; // the function's static struct: the prototype of what new makes
    PFUNC_HAS_INSTANCE m_hasInstance = nullptr; // the instance test of instanceof
    PFUNC_BUILTIN m_construct = nullptr;   // the construct hook of "@@new@@"
    void* m_reserved = nullptr;
    int32_t m_tagIndex = -1;
    std::string m_name;                    // the script's or extension function's name; empty for none
    int32_t m_madeMapSize = 0;             // as a constructor: the variable map's size in the struct it last made
    int32_t m_madeVars = 0;                // and the variables that struct held
    const StructShape* m_madeShape = nullptr; // as a constructor: the root shape of what it makes, found on first need

    CScriptRef(int nvars, int initKind);
    ~CScriptRef() override;

    void Free(bool keepMap) override;
    void ThreadFree(bool keepMap, GCContext* ctx) override;
};

// A new empty method value sized like an instance; the value's old contents are
// overwritten without release.
CScriptRef* QFSetScriptRef(RValue* value);
// A new method value for a compiled script function, bound to self when self is given.
// The method takes the owning script's constructor flag and static struct (made on
// first need and named after the script), which the script table links
// (core/script_hooks.h); a function no script owns makes a plain method.
CScriptRef* QFSetScriptRef(RValue* value, CScriptRef::PFUNC_COMPILED function, QFObjectBase* self);
