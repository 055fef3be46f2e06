// The rollback game state's central encoding: one record per managed instance (its
// built-in fields and its variables by name) and the recursive encoding of script
// values inside it, with shared arrays and objects written once and referred to by
// id afterwards, so cycles and sharing survive a save and a load.
//
// Every number is little-endian and nothing is padded (buffers of alignment 1).
// Reading is strict: a reader over outside bytes (a state from a peer, a damaged
// saved frame) first walks the whole state in checking mode, which creates nothing,
// and only a state that passes is applied. Problems a well-formed state can still
// carry (a value kind that cannot be restored, a reference to an instance that no
// longer exists) are reported as errors that return, and loading goes on: a state is
// loaded inside the session's callback and must not stop half way.
//
// A record read into an existing instance makes it what it was in the saved frame:
// variables made since are unset, path state made since is dropped, and the flags that
// say which runtime lists hold it (and whether it is managed) stay its own.
//
// Relies on the core's values, objects and instances, the animation curves of the
// sequences subsystem and the method built-in.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/rvalue.h"

class CInstance;
class IBuffer;
class QFObjectBase;
class CAnimCurve;
class CAnimCurveChannel;
class CCurvePoint;
struct StructVarsMap;
struct RefDynamicArrayOfRValue;

namespace Rollback {

// Orders (variable slot, value) pairs by slot: a state's variables are written in slot order.
bool HashMapComparator(const std::pair<int32_t, RValue*>& a, const std::pair<int32_t, RValue*>& b);

// Reference header kinds written before an array's or an object's body.
enum ReferenceKind : uint8_t {
    kRefFirst = 0,                                // first occurrence: id, then the body
    kRefSeen = 1,                                 // written before: id only
    kRefOwner = 2,                                // the owner passed down: nothing else
    kRefFresh = 3,                                // unshared, unregistered: the body
};

// A reference value that names an asset or a resource rather than an instance keeps
// its whole payload: its kind word carries this mark and a u64 follows. (Taking every
// reference as an instance id would turn a sprite held by a managed instance into
// undefined at every rollback.)
constexpr uint32_t kKindWordWholeReference = 0x01000000;

// Values nested deeper than this (a struct chain, arrays in arrays) are refused by the
// writer and the reader alike: both walk them recursively.
constexpr int kMaxValueNesting = 1000;

// Little-endian reads over bytes it does not own. A read past the end fails, gives
// zero and leaves the reader failed; so does any read after a failure.
class StateReader {
public:
    StateReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    bool Ok() const { return m_ok; }
    size_t Position() const { return m_pos; }
    size_t Left() const { return m_ok ? m_size - m_pos : 0; }
    // Marks the reader failed with the first reason given.
    void Fail(const std::string& why);
    const std::string& Why() const { return m_why; }

    uint8_t U8();
    int16_t S16();
    uint32_t U32();
    int32_t S32() { return int32_t(U32()); }
    uint64_t U64();
    float F32();
    double F64();
    // A zero-terminated text (without its zero); empty and failed when none ends.
    std::string String();
    // count raw bytes into out (count may be 0); false past the end.
    bool Bytes(void* out, size_t count);
    // A count whose items take at least minBytes each: refused when the bytes left
    // cannot hold that many (a damaged count must not drive an allocation).
    int32_t Count(size_t minBytes, const char* what);

private:
    bool Need(size_t n);

    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
    bool m_ok = true;
    std::string m_why;
};

// The value writer of one save.
class InstanceSerializingContext {
public:
    // The index table is built from the distinct ids of the instances, in list order.
    explicit InstanceSerializingContext(const std::vector<CInstance*>& instances);
    InstanceSerializingContext() = default;       // no index table: references keep their ids

    // Records of the object's instances leave out the variable of that slot: a value
    // that differs by machine by definition would keep peers' states from agreeing.
    void LeaveOut(int32_t object, int32_t slot)
    {
        m_leaveOutObject = object;
        m_leaveOutSlot = slot;
    }

    // One instance record; false when a value could not be written (too deep).
    bool SerializeInstance(IBuffer* buffer, CInstance* instance);
    // leftOut: a variable slot not written (-1: none).
    bool SerializeVariables(IBuffer* buffer, QFObjectBase* owner, QFObjectBase* object, int leftOut = -1);
    // The entries of a variables map in ascending slot order; count gets their number.
    bool SerializeHashMap(IBuffer* buffer, QFObjectBase* owner, const StructVarsMap* map, int& count,
                          int leftOut = -1);
    // Name and value of one variable; false, writing nothing, for an unset value.
    bool SerializeVariable(IBuffer* buffer, QFObjectBase* owner, int slot, const RValue* value);
    bool SerializeRValue(IBuffer* buffer, QFObjectBase* owner, const RValue* value);
    // True when no body follows (the object was written before, or is the owner).
    bool SerializeRef(IBuffer* buffer, QFObjectBase* owner, QFObjectBase* object);
    bool SerializeQFArray(IBuffer* buffer, QFObjectBase* owner, RefDynamicArrayOfRValue* array);
    bool SerializeQFObject(IBuffer* buffer, QFObjectBase* owner, const RValue* value);
    void Serialize(IBuffer* buffer, const CAnimCurve* curve);
    void Serialize(IBuffer* buffer, const CAnimCurveChannel* channel);
    void Serialize(IBuffer* buffer, const CCurvePoint* point);

private:
    std::map<int32_t, int32_t> m_instanceIndex;   // instance id -> position among the saved ones
    std::unordered_map<QFObjectBase*, int32_t> m_identity;   // object -> reference id
    int32_t m_nextRef = 0;
    int m_depth = 0;                              // values being written, outermost first
    int32_t m_leaveOutObject = -1;                // object whose records leave a slot out
    int32_t m_leaveOutSlot = -1;
};

// An instance reference read before its instance was restored.
struct LoadPostfix {
    RValue* slot;                                 // the value to fill
    int32_t id;
    int32_t objectIndex;
};

// The value reader of one load. In checking mode it only walks the bytes: nothing is
// created, every target may be null, and the first problem that makes the state
// unusable fails the reader.
class InstanceDeserializingContext {
public:
    // mapping: the saved instances' ids in saved order (empty: references are ids).
    explicit InstanceDeserializingContext(std::vector<int32_t> mapping, bool checkOnly = false);
    ~InstanceDeserializingContext();              // lets go of the registered arrays
    InstanceDeserializingContext(const InstanceDeserializingContext&) = delete;
    InstanceDeserializingContext& operator=(const InstanceDeserializingContext&) = delete;

    // One record into the instance (null in checking mode); applyObjectIndex sets the
    // record's object index, addToObject then enters the instance in its object's list.
    bool DeserializeInstance(StateReader& in, CInstance* instance, bool applyObjectIndex, bool addToObject = true);
    bool DeserializeInstance(IBuffer* buffer, CInstance* instance, bool applyObjectIndex);
    // A count and that many (name, value) entries set as named variables of target.
    bool DeserializeVariables(StateReader& in, QFObjectBase* owner, QFObjectBase* target);
    bool DeserializeVariable(StateReader& in, QFObjectBase* owner, QFObjectBase* target);
    // One value into out (released first), stored on behalf of container.
    bool DeserializeRValue(StateReader& in, QFObjectBase* owner, QFObjectBase* container, RValue* out);
    void PerformPostfix();

    // For the checking walk of a bare value: whether a record's owner is there.
    void SetOwnerKind(int32_t kind) { m_ownerKind = kind; }

private:
    bool DeserializeQFArray(StateReader& in, QFObjectBase* owner, QFObjectBase* container, RValue* out);
    bool DeserializeQFObject(StateReader& in, QFObjectBase* owner, QFObjectBase* container, RValue* out);
    // An object's reference header (object kind objectKind) into out: true when no body
    // follows (a shared or owner reference, or a header that could not be read).
    bool DeserializeRef(StateReader& in, QFObjectBase* owner, QFObjectBase* container, RValue* out, int32_t objectKind);
    // The instance with that id, or null.
    static CInstance* findInstance(int32_t id);
    bool Deserialize(StateReader& in, CAnimCurve* curve);
    bool Deserialize(StateReader& in, CAnimCurveChannel* channel);
    bool Deserialize(StateReader& in, CCurvePoint* point);
    QFObjectBase* CreateObjectBase(int32_t objectKind, QFObjectBase* container);
    // A value read into a temporary and then stored: its pending instance goes to the store.
    void RedirectPostfix(RValue* from, RValue* to);
    bool Register(StateReader& in, int32_t id, int32_t objectKind, QFObjectBase* object, const RValue* array);

    struct Registered {
        int32_t objectKind;                       // 5 for an array
        QFObjectBase* object;                     // null in checking mode and for kinds made as nothing
        RValue array;                             // an array's value (one reference held)
    };
    std::vector<int32_t> m_mapping;
    std::unordered_map<int32_t, Registered> m_identity;
    std::vector<LoadPostfix> m_postfix;
    bool m_checkOnly;
    int32_t m_ownerKind = -1;                     // checking mode: the owner's object kind, -1 none
    int m_depth = 0;
};

}  // namespace Rollback
