// The script-visible properties of sequences, tracks, sequence instances, keyframes,
// track keys' channels, animation curves, channels and points, and evaluation nodes:
// one shared prototype per class with its property table.
#include "sequence/sequence_properties.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <strings.h>
#include <vector>

#include "core/code_variable.h"
#include "core/console.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/layer_elements.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "core/room.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/ds_map.h"
#include "script/code_error.h"
#include "sequence/anim_curve.h"
#include "sequence/sequence.h"
#include "sequence/sequence_instance.h"
#include "sequence/sequence_manager.h"
#include "sequence/track_eval.h"

namespace {

// ---------------------------------------------------------------- conventions

int32_t IndexOf(const RValue* index)
{
    // A null index slot and the marker value mean the same thing here: the script named the
    // property without a subscript.
    if (index == nullptr) return ARRAY_INDEX_NO_INDEX;
    // The 64-bit case is read straight from the union. Other kinds go through QFGetInt32, whose
    // parameter is not const, hence the const_cast.
    return index->Kind() == VALUE_INT64 ? int32_t(index->v64) : QFGetInt32(const_cast<RValue*>(index), 0);
}

// Returns true when the access has to stop, with the error already raised, so a caller just
// returns. A plain, unsubscripted access gives false and raises nothing. Scalar properties use
// this; list properties read the index themselves through IndexOf.
bool RefuseIndex(const RValue* index)
{
    if (IndexOf(index) == ARRAY_INDEX_NO_INDEX) return false;
    QFError("trying to index a property which is not an array");
    return true;
}

// A getter's index is args[0]; a setter's value is args[0] and its index args[1],
// which travels beside the one counted argument.
bool GetterIndexed(int argc, RValue** args) { return argc >= 1 && RefuseIndex(args[0]); }
// Null covers two cases at once, no value and a refused subscript. This is why the scalar setters
// can be written as one if around the returned pointer, with no else. args[1] is read although
// argc counts one argument, so whoever calls a setter must supply that slot, with null or the
// marker for no index.
RValue* SetterValue(int argc, RValue** args)
{
    // This test comes before args[1] is looked at, so a call without a value raises no index
    // error.
    if (argc < 1 || args[0] == nullptr) return nullptr;
    if (RefuseIndex(args[1])) return nullptr;
    return args[0];
}

// The downcast is a static_cast, so the kind tag is its whole justification: T must be the class
// whose objects carry that kind. A null object or another kind gives null, and the accessors below
// then leave the result untouched and store nothing.
template <typename T>
T* As(QFObjectBase* self, int32_t kind)
{
    // static_cast checks nothing at run time, so m_kind is compared first.
    return self != nullptr && self->m_kind == kind ? static_cast<T*>(self) : nullptr;
}

// A null text field reads as an empty string, so a script gets a string even where no name was
// stored.
void Text(RValue* result, const char* text) { QFCreateString(result, text != nullptr ? text : ""); }
void Object(RValue* result, QFObjectBase* obj)
{
    // A missing object reads as the real -1. Scripts comparing linkedTrack, mask, subject or
    // parent with -1 depend on this.
    if (obj != nullptr) SetObjectResult(*result, obj);
    else SetReal(result, -1.0);
}
// The field owns its text: the old copy is freed and a new one made with Sequence_CopyText. The
// parameter is a reference to the pointer, because the field itself must end up pointing at the
// new copy. Fields handed to this must therefore hold memory from the same manager.
void ReplaceText(char*& field, RValue* value)
{
    // The script's text is fetched while the old field is still intact; the field is replaced
    // after that.
    const char* text = QFGetString(value, 0);
    MemoryManager::Free(field);
    field = Sequence_CopyText(text);
}

// A list property read: the whole list as a new array, or entry index.
void List(RValue* result, int argc, RValue** args, const std::vector<QFObjectBase*>& items, const char* message)
{
    // Here an index is legal, so it is read with IndexOf and not refused as it is for scalars.
    const int32_t index = argc >= 1 ? IndexOf(args[0]) : ARRAY_INDEX_NO_INDEX;
    if (index == ARRAY_INDEX_NO_INDEX) {
        // The script receives a fresh array holding references to the live objects. Changing an
        // object through it changes the sequence, but adding or removing array entries does
        // nothing to the owner until the array is assigned back to the property.
        MakeArrayValue(result, nullptr);
        // Filling runs from the last index down, so the first write already reaches the array's
        // full length. With three items the writes go to 2, 1, 0. An empty list skips the loop and
        // leaves an empty array.
        for (int i = int(items.size()) - 1; i >= 0; --i) {
            RValue v;
            SetUndefined(&v);
            SetObjectResult(v, items[size_t(i)]);
            SET_RValue_Array(result, &v, nullptr, i);
        }
        return;
    }
    // Negative indices are caught here as well, which keeps the size_t cast below from turning -1
    // into a huge position.
    if (index < 0 || index >= int32_t(items.size())) {
        // The format must take two integers, the index and then the size, as both kArrayRead and
        // kEntryRead do.
        QFError(message, index, int(items.size()));
        return;
    }
    SetObjectResult(*result, items[size_t(index)]);
}

// Used for lists of tracks, keyframes, keys and evaluation nodes.
constexpr const char* kArrayRead = "trying to access index %d from an array with %d elements";
// Used for curve points, curve channels and message texts. It differs from kArrayRead in wording
// alone; the two arguments are the same.
constexpr const char* kEntryRead = "Trying to access entry %d in an array with %d elements";

// Flattens the linked list of siblings into a vector so that List can index it. A null first track
// gives an empty vector. Sub-tracks are not descended into; they are read through the sub-track's
// own "tracks" property.
std::vector<QFObjectBase*> TrackList(CSequenceBaseTrack* first)
{
    std::vector<QFObjectBase*> out;
    // The vector's order is the list's order, so index 0 is the head track.
    for (CSequenceBaseTrack* t = first; t != nullptr; t = t->m_next) out.push_back(t);
    return out;
}

// Asks the store through its virtual-style interface for entry after entry, in stored order, which
// need not be ascending frame order after a script has assigned its own array.
std::vector<QFObjectBase*> KeyframeList(IKeyframeStore* store)
{
    std::vector<QFObjectBase*> out;
    // The null test sits inside the loop condition, so a missing store gives an empty list and not
    // a crash.
    for (int32_t i = 0; store != nullptr && i < store->getKeyframeCount(); ++i) out.push_back(store->GetKeyframeBase(i));
    return out;
}

// Gives the accessors the signature the property tables expect. The second object is unnamed
// because none of these accessors uses it. Both macros are undefined after the evaluation node
// table.
#define GETTER(name) void name(QFObjectBase* self, QFObjectBase*, RValue* result, int argc, RValue** args)
// The result parameter is unnamed here: a setter reports through errors or the console and returns
// no value.
#define SETTER(name) void name(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)

// Bit words (track traits, text alignment) read back as int32 values, not reals.
void SetInt32Result(RValue* result, int32_t value)
{
    // The whole 64-bit half of the union is cleared first, since v32 covers just part of it and
    // the rest would keep old bits.
    result->v64 = 0;
    result->v32 = value;
    result->flags = 0;
    result->kind = VALUE_INT32;
}

// ---------------------------------------------------------------- list setters

// The messages a keyframe-list property's setter reports.
struct KeyframeListNames {
    // Inserted into the error texts, so it must be spelled as the script writes the property.
    const char* property;                          // "keyframes", "messageEventKeyframes" ...
    // The complete message for an owner that has no store; it is printed through "%s" and may not
    // rely on format arguments.
    const char* noStore;                           // "Track data is corrupted" ...
};

// Replaces a store's keyframes with a script array of keyframes (in the script's
// order, unsorted), or one entry at an index up to the count.
void SetKeyframeList(IKeyframeStore* store, int argc, RValue** args, const KeyframeListNames& names)
{
    // Without a value there is nothing to do, and this is settled before the missing store is
    // reported.
    if (argc < 1 || args[0] == nullptr) return;
    if (store == nullptr) {
        QFError("%s", names.noStore);
        return;
    }
    RValue* v = args[0];
    const int32_t index = IndexOf(args[1]);
    // The full condition for the static_casts further down: an object value, not null, with the
    // keyframe kind. A keyframe is accepted whatever track type it was made for.
    auto isKeyframe = [](const RValue& e) {
        return e.Kind() == VALUE_OBJECT && e.pObj != nullptr && e.pObj->m_kind == OBJECT_KIND_SEQUENCE_KEYFRAME;
    };
    // Grows the pointer array to the next power of two that fits and leaves it alone when it is
    // already large enough. Needing 5 entries with room for 4 gives 8. Slots added this way are
    // not initialised, so the callers must fill those they count in m_numKeyframes.
    auto reserve = [&](int32_t needed) {
        if (needed <= store->m_capacity) return;
        int32_t capacity = 1;
        while (capacity < needed) capacity *= 2;
        // The block may move, so the result has to be stored back before a slot is touched again.
        store->m_keyframes = static_cast<CKeyframeBase**>(MemoryManager::ReAlloc(
            store->m_keyframes, sizeof(CKeyframeBase*) * size_t(capacity), __FILE__, __LINE__, false));
        store->m_capacity = capacity;
    };
    if (index == ARRAY_INDEX_NO_INDEX) {
        // Assigning something that is not an array is silently ignored; an error is raised for bad
        // elements, not for a wrong kind of value.
        if (v->Kind() != VALUE_ARRAY || v->pArray == nullptr) return;
        RefDynamicArrayOfRValue* a = v->pArray;
        // The whole array is checked before the store is touched, so a bad entry leaves the old
        // keyframes in place. An array of length 0 passes without its storage being looked at,
        // which makes assigning an empty array the way to clear the list.
        for (int32_t i = 0; i < a->length; ++i)
            if (a->m_Array == nullptr || !isKeyframe(a->m_Array[i])) {
                QFError("Invalid value found in keyframe array passed to %s property", names.property);
                return;
            }
        // With the collector off, nobody else frees a dropped keyframe, so the old ones are
        // deleted by hand here. With it on, they are left to the collector.
        if (!g_fGarbageCollection)
            for (int32_t o = 0; o < store->m_numKeyframes; ++o) {
                bool kept = false;
                // A keyframe that appears in both lists must survive, because its pointer is
                // stored again below. Reading the list, editing the array and assigning it back
                // depends on this.
                for (int32_t i = 0; i < a->length && !kept; ++i) kept = a->m_Array[i].pObj == store->m_keyframes[o];
                // A keyframe a script stored twice is deleted once.
                if (!kept && !HeldEarlier(store->m_keyframes, o)) delete store->m_keyframes[o];
            }
        // When the new list is shorter, the slots beyond its length would otherwise still hold
        // pointers to keyframes that have been dropped. Old count 5 and new count 2 leave slots 2
        // to 4 null.
        for (int32_t o = 0; o < store->m_numKeyframes; ++o) store->m_keyframes[o] = nullptr;
        // Reserving precedes the count and the writes: the loop below assumes that a->length slots
        // exist.
        reserve(a->length);
        store->m_numKeyframes = a->length;
        for (int32_t i = 0; i < a->length; ++i) {
            store->m_keyframes[i] = static_cast<CKeyframeBase*>(a->m_Array[i].pObj);
            // Tells the garbage collector about the new link from the store to the keyframe. It is
            // repeated wherever this code makes one script object hold another.
            DeterminePotentialRoot(store, store->m_keyframes[i]);
        }
        // The new keyframes may be older than the store's last change.
        store->SignalChange();
        return;
    }
    // The single-entry form: v must itself be a keyframe, as opposed to an array of them.
    if (!isKeyframe(*v)) {
        QFError("Parameter passed to %s property is not a keyframe", names.property);
        return;
    }
    // An index equal to the count is allowed and appends. Larger ones are refused because they
    // would leave uninitialised slots between the old end and the new entry.
    if (index < 0 || index > store->m_numKeyframes) {
        QFError("Array index %d passed to %s property is invalid\nYou can only overwrite an existing entry or add a "
                "new one just following the existing entries",
                index, names.property);
        return;
    }
    reserve(index + 1);
    store->m_keyframes[index] = static_cast<CKeyframeBase*>(v->pObj);
    DeterminePotentialRoot(store, v->pObj);
    // Appending raises the count by one, overwriting leaves it. With 3 keyframes, index 3 gives
    // max(3, 4) = 4 and index 1 gives max(3, 2) = 3.
    store->m_numKeyframes = std::max(store->m_numKeyframes, index + 1);
    // Needed even when the count stays the same, because cached values were computed from the
    // keyframe that was replaced.
    store->SignalChange();
}

// The array a list setter was given, every element accepted by ok; null for a value
// that is no array (ignored), and, with the error raised, for an array without element
// storage (a new empty one has none; one emptied of its elements keeps its storage) or
// with a refused element (entry: its format, with the element's index).
template <typename Ok>
RefDynamicArrayOfRValue* CheckedArray(RValue* v, const char* invalid, const char* entry, Ok ok)
{
    // This null comes without an error, so callers must treat null as "stop" and add no message of
    // their own.
    if (v->Kind() != VALUE_ARRAY) return nullptr;
    RefDynamicArrayOfRValue* a = v->pArray;
    // Tested apart from the kind, because the loop below dereferences m_Array.
    if (a == nullptr || a->m_Array == nullptr) {
        QFError("%s", invalid);
        return nullptr;
    }
    for (int32_t i = 0; i < a->length; ++i)
        if (!ok(a->m_Array[i])) {
            // The entry format must contain exactly one integer place, filled with the zero-based
            // position of the first refused element.
            QFError(entry, i);
            return nullptr;
        }
    return a;
}

// The owner's list of tracks: a sequence's top level or a track's sub-tracks.
template <typename Owner>
void SetTrackList(Owner* owner, CSequenceBaseTrack*& head, CSequenceBaseTrack*& tail, bool frontFirst, int argc,
                  RValue** args)
{
    // The template needs AddTrack, GetNumTracks and ReplaceTrack from the owner. Head and tail
    // come in as references so that the list can be emptied here without the owner's help.
    if (argc < 1 || args[0] == nullptr) return;
    RValue* v = args[0];
    const int32_t index = IndexOf(args[1]);
    auto isTrack = [](const RValue& e) {
        return e.Kind() == VALUE_OBJECT && e.pObj != nullptr && e.pObj->m_kind == OBJECT_KIND_SEQUENCE_TRACK;
    };
    if (index == ARRAY_INDEX_NO_INDEX) {
        // Checking comes before the unlinking, so a refused array leaves the track list whole.
        RefDynamicArrayOfRValue* a = CheckedArray(v, "Invalid array passed to tracks property",
                                                  "Entry %d in array passed to tracks property is not a track", isTrack);
        if (a == nullptr) return;
        // The tracks are gathered first because the next loop clears m_next, the very link needed
        // to walk the list.
        std::vector<CSequenceBaseTrack*> old;
        for (CSequenceBaseTrack* t = head; t != nullptr; t = t->m_next) old.push_back(t);
        for (CSequenceBaseTrack* t : old) {
            // Old tracks are fully detached before they are added again. A track that stays in the
            // list would otherwise enter AddTrack with neighbours and a parent from its former
            // position.
            t->m_parent = nullptr;
            t->m_next = t->m_prev = nullptr;
        }
        // Both ends are reset together; a tail left behind would point at a track that is no
        // longer linked.
        head = tail = nullptr;
        if (!g_fGarbageCollection)
            for (CSequenceBaseTrack* t : old) {
                bool kept = false;
                // Tracks named in the new array are spared, since they are linked in again just
                // below.
                for (int32_t i = 0; i < a->length && !kept; ++i) kept = a->m_Array[i].pObj == t;
                if (!kept) delete t;
            }
        // Inserted at the front one by one: a track's list ends in array order, a
        // sequence's in reverse array order.
        for (int32_t n = 0; n < a->length; ++n) {
            // With array [A, B, C], frontFirst adds A, B, C, each in front of the last, giving the
            // list C, B, A. Without it the additions run C, B, A and the list becomes A, B, C.
            const int32_t i = frontFirst ? n : a->length - 1 - n;
            owner->AddTrack(static_cast<CSequenceBaseTrack*>(a->m_Array[i].pObj), false);
        }
        return;
    }
    if (!isTrack(*v)) {
        QFError("Parameter passed to tracks property is not a track");
        return;
    }
    // The count is taken from the owner at this moment and decides between appending and
    // replacing.
    const int32_t count = owner->GetNumTracks();
    if (index < 0 || index > count) {
        QFError("Array index %d passed to tracks property is invalid\nYou can only overwrite an existing entry or add "
                "a new one just following the existing entries",
                index);
        return;
    }
    auto* track = static_cast<CSequenceBaseTrack*>(v->pObj);
    // Index equal to the count adds at the end, hence true where the whole-array path passes
    // false. A smaller index swaps the track at that position.
    if (index == count) owner->AddTrack(track, true);
    else owner->ReplaceTrack(track, index);
}

// ---------------------------------------------------------------- sequences

CSequence* Seq(QFObjectBase* self) { return As<CSequence>(self, OBJECT_KIND_SEQUENCE); }

// The pattern of the scalar getters: a subscript raises an error and stops, a self of the wrong
// kind stops silently, and in both cases the result is left as the caller prepared it.
GETTER(SeqGetName) { if (!GetterIndexed(argc, args)) if (CSequence* s = Seq(self)) Text(result, s->m_name); }
// The value is tested before self, so a subscripted write raises its error whatever object it was
// aimed at.
SETTER(SeqSetName) { if (RValue* v = SetterValue(argc, args)) if (CSequence* s = Seq(self)) ReplaceText(s->m_name, v); }

// An enumeration setter: values min..max are stored, others reported and ignored.
void SetEnum(int32_t& field, RValue* v, int32_t max, const char* message)
{
    // The value is read twice on purpose: as a double for the comparison and the message, as an
    // integer for storing.
    const double d = REAL_RValue_Ex(v);
    const int32_t i = INT32_RValue(v);
    // The last test refuses fractions, since no integer equals them. With max 2, the values 0, 1
    // and 2 pass, while 3, -1 and 1.5 are reported and the old setting stays.
    if (i < 0 || i > max || double(i) != d) {
        // The message must hold one floating-point place. It goes to the console and the script
        // runs on, unlike QFError's reports elsewhere in this code.
        dbg_csol->Output(message, d);
        return;
    }
    field = i;
}

// The mode is stored as an integer but handed out as a real, like the other enumerations here.
GETTER(SeqGetLoopmode) { if (!GetterIndexed(argc, args)) if (CSequence* s = Seq(self)) SetReal(result, s->m_playbackMode); }
SETTER(SeqSetLoopmode)
{
    if (RValue* v = SetterValue(argc, args))
        if (CSequence* s = Seq(self))
            SetEnum(s->m_playbackMode, v, 2, "Trying to set loopmode property of sequence to out-of-bounds value %f\n");
}
GETTER(SeqGetSpeed) { if (!GetterIndexed(argc, args)) if (CSequence* s = Seq(self)) SetReal(result, s->m_playbackSpeed); }
// Stored in single precision: a script that writes 0.1 reads back about 0.1000000015, so comparing
// with the written number can fail. The same holds for the other float properties.
SETTER(SeqSetSpeed) { if (RValue* v = SetterValue(argc, args)) if (CSequence* s = Seq(self)) s->m_playbackSpeed = float(REAL_RValue_Ex(v)); }
GETTER(SeqGetSpeedType) { if (!GetterIndexed(argc, args)) if (CSequence* s = Seq(self)) SetReal(result, s->m_playbackSpeedType); }
SETTER(SeqSetSpeedType)
{
    if (RValue* v = SetterValue(argc, args))
        if (CSequence* s = Seq(self))
            SetEnum(s->m_playbackSpeedType, v, 1,
                    "Trying to set playbackSpeedType property of sequence to out-of-bounds value %f\n");
}
GETTER(SeqGetLength) { if (!GetterIndexed(argc, args)) if (CSequence* s = Seq(self)) SetReal(result, s->m_length); }
SETTER(SeqSetLength)
{
    // Negative lengths become 0. InstSetHead uses this length as its upper limit for the playhead,
    // so it must not fall below the lower limit of 0.
    if (RValue* v = SetterValue(argc, args))
        if (CSequence* s = Seq(self)) s->m_length = std::max(float(REAL_RValue_Ex(v)), 0.0f);
}
GETTER(SeqGetXorigin) { if (!GetterIndexed(argc, args)) if (CSequence* s = Seq(self)) SetReal(result, s->m_xorigin); }
SETTER(SeqSetXorigin) { if (RValue* v = SetterValue(argc, args)) if (CSequence* s = Seq(self)) s->m_xorigin = float(REAL_RValue_Ex(v)); }
GETTER(SeqGetYorigin) { if (!GetterIndexed(argc, args)) if (CSequence* s = Seq(self)) SetReal(result, s->m_yorigin); }
SETTER(SeqSetYorigin) { if (RValue* v = SetterValue(argc, args)) if (CSequence* s = Seq(self)) s->m_yorigin = float(REAL_RValue_Ex(v)); }
GETTER(SeqGetVolume) { if (!GetterIndexed(argc, args)) if (CSequence* s = Seq(self)) SetReal(result, s->m_volume); }
SETTER(SeqSetVolume)
{
    // A negative volume is stored as 0; there is no upper limit.
    if (RValue* v = SetterValue(argc, args))
        if (CSequence* s = Seq(self)) s->m_volume = std::max(float(REAL_RValue_Ex(v)), 0.0f);
}
// The list getters skip GetterIndexed, because a subscript is meaningful here and List handles it.
GETTER(SeqGetMessages) { if (CSequence* s = Seq(self)) List(result, argc, args, KeyframeList(s->m_messageEventKeyframes), kArrayRead); }
GETTER(SeqGetMoments) { if (CSequence* s = Seq(self)) List(result, argc, args, KeyframeList(s->m_momentKeyframes), kArrayRead); }
GETTER(SeqGetTracks) { if (CSequence* s = Seq(self)) List(result, argc, args, TrackList(s->m_tracks), kArrayRead); }
// Passing true makes a whole-array assignment end in reverse array order; the sub-track setter
// passes false.
SETTER(SeqSetTracks) { if (CSequence* s = Seq(self)) SetTrackList(s, s->m_tracks, s->m_lastTrack, true, argc, args); }
SETTER(SeqSetMessages)
{
    // The two strings are bundled into a temporary that lives for the call, which is as long as
    // SetKeyframeList uses them.
    if (CSequence* s = Seq(self))
        SetKeyframeList(s->m_messageEventKeyframes, argc, args, {"messageEventKeyframes", "Sequence data is corrupted"});
}
SETTER(SeqSetMoments)
{
    if (CSequence* s = Seq(self))
        SetKeyframeList(s->m_momentKeyframes, argc, args, {"momentKeyframes", "Sequence data is corrupted"});
}

// The rows are script name, getter, setter. Names are matched by the script as spelled here, so
// renaming one breaks scripts. A null setter, as used in the tables further down, marks a property
// without a write function.
const PropListEntry kSequenceProperties[] = {
    {"name", SeqGetName, SeqSetName},
    {"loopmode", SeqGetLoopmode, SeqSetLoopmode},
    {"playbackSpeed", SeqGetSpeed, SeqSetSpeed},
    {"playbackSpeedType", SeqGetSpeedType, SeqSetSpeedType},
    {"length", SeqGetLength, SeqSetLength},
    {"xorigin", SeqGetXorigin, SeqSetXorigin},
    {"yorigin", SeqGetYorigin, SeqSetYorigin},
    {"volume", SeqGetVolume, SeqSetVolume},
    {"messageEventKeyframes", SeqGetMessages, SeqSetMessages},
    {"momentKeyframes", SeqGetMoments, SeqSetMoments},
    {"tracks", SeqGetTracks, SeqSetTracks},
};

// ---------------------------------------------------------------- tracks

CSequenceBaseTrack* Track(QFObjectBase* self) { return As<CSequenceBaseTrack>(self, OBJECT_KIND_SEQUENCE_TRACK); }

// The type has no setter: code here chooses static casts by it, for instance Clip below, so it has
// to keep describing the object's real class.
GETTER(TrackGetType) { if (!GetterIndexed(argc, args)) if (CSequenceBaseTrack* t = Track(self)) SetReal(result, t->m_type); }
GETTER(TrackGetName) { if (!GetterIndexed(argc, args)) if (CSequenceBaseTrack* t = Track(self)) Text(result, t->m_name); }
SETTER(TrackSetName)
{
    if (RValue* v = SetterValue(argc, args))
        if (CSequenceBaseTrack* t = Track(self)) {
            ReplaceText(t->m_name, v);
            // The built-in number read as "subType" comes from the name, so it has to be worked
            // out again once the name has changed. The order matters: it must see the new text.
            t->AssignBuiltinTrackName();
        }
}
GETTER(TrackGetSubType) { if (!GetterIndexed(argc, args)) if (CSequenceBaseTrack* t = Track(self)) SetReal(result, t->m_builtinName); }
// Traits are a bit word, handed out as an int32 value so that bit operations in scripts work on an
// integer.
GETTER(TrackGetTraits) { if (!GetterIndexed(argc, args)) if (CSequenceBaseTrack* t = Track(self)) SetInt32Result(result, t->m_traits); }
SETTER(TrackSetTraits) { if (RValue* v = SetterValue(argc, args)) if (CSequenceBaseTrack* t = Track(self)) t->m_traits = INT32_RValue(v); }
GETTER(TrackGetTracks) { if (CSequenceBaseTrack* t = Track(self)) List(result, argc, args, TrackList(t->m_subTracks), kArrayRead); }
SETTER(TrackSetTracks)
{
    // Passing false keeps the sub-tracks in array order after a whole-array assignment.
    if (CSequenceBaseTrack* t = Track(self)) SetTrackList(t, t->m_subTracks, t->m_lastSubTrack, false, argc, args);
}

GETTER(TrackGetVisible) { if (!GetterIndexed(argc, args)) if (CSequenceBaseTrack* t = Track(self)) SetReal(result, t->visible() ? 1.0 : 0.0); }
// Visible and enabled go through the track's own accessor methods and not through fields, unlike
// most of the properties here.
SETTER(TrackSetVisible) { if (RValue* v = SetterValue(argc, args)) if (CSequenceBaseTrack* t = Track(self)) t->setVisible(BOOL_RValue(v)); }
GETTER(TrackGetEnabled) { if (!GetterIndexed(argc, args)) if (CSequenceBaseTrack* t = Track(self)) SetReal(result, t->enabled() ? 1.0 : 0.0); }
SETTER(TrackSetEnabled) { if (RValue* v = SetterValue(argc, args)) if (CSequenceBaseTrack* t = Track(self)) t->setEnabled(BOOL_RValue(v)); }
// A yes-or-no view of the same link that "linkedTrack" returns as an object; nothing is stored for
// it separately.
GETTER(TrackGetLinked) { if (!GetterIndexed(argc, args)) if (CSequenceBaseTrack* t = Track(self)) SetReal(result, t->getLinkedTrack() != nullptr ? 1.0 : 0.0); }
GETTER(TrackGetLinkedTrack) { if (!GetterIndexed(argc, args)) if (CSequenceBaseTrack* t = Track(self)) Object(result, t->getLinkedTrack()); }
GETTER(TrackGetKeyframes)
{
    CSequenceBaseTrack* t = Track(self);
    if (t == nullptr) return;
    IKeyframeStore* store = t->getKeyframes();
    // A track without a store answers -1, even when an index was given. This is distinct from a
    // store with no keyframes, which gives an empty array.
    if (store == nullptr) SetReal(result, -1.0);
    else List(result, argc, args, KeyframeList(store), kArrayRead);
}
SETTER(TrackSetKeyframes)
{
    // A track without a store passes null on, and SetKeyframeList raises the "corrupted" error for
    // it.
    if (CSequenceBaseTrack* t = Track(self))
        SetKeyframeList(t->getKeyframes(), argc, args, {"keyframes", "Track data is corrupted"});
}
// The cast to a parameter track is not checked by kind, since all tracks share one. It rests on
// "interpolation" being listed in kParameterTrackProperties alone; adding it to another table
// would read a field that other track classes do not have.
GETTER(TrackGetInterpolation)
{
    if (!GetterIndexed(argc, args))
        if (CSequenceBaseTrack* t = Track(self)) SetReal(result, static_cast<CSequenceParameterTrack*>(t)->m_interpolation);
}
SETTER(TrackSetInterpolation)
{
    // Values 0 and 1 are accepted. No change is signalled here, so a maintainer adding cached data
    // that depends on the mode has to add that too.
    if (RValue* v = SetterValue(argc, args))
        if (CSequenceBaseTrack* t = Track(self))
            SetEnum(static_cast<CSequenceParameterTrack*>(t)->m_interpolation, v, 1,
                    "Trying to set interpolation property of track to out-of-bounds value %f\n");
}

// The clip-mask properties sit on the clip-mask prototype alone.
CSequenceClipMaskTrack* Clip(QFObjectBase* self)
{
    // Two checks in a row: the object kind says it is a track, the track type says it is a clip
    // mask. Other tracks give null and the accessors do nothing.
    CSequenceBaseTrack* t = Track(self);
    return t != nullptr && t->m_type == eSTT_ClipMask ? static_cast<CSequenceClipMaskTrack*>(t) : nullptr;
}

// Puts track in the place of the first sub-track of its type (old), or at the front.
void ReplaceSubTrack(CSequenceClipMaskTrack* owner, CSequenceBaseTrack* old, CSequenceBaseTrack* track,
                     int32_t type, const char* message)
{
    // Null arrives here for values that were not objects or not tracks, so one message serves
    // those cases and a track of the wrong type alike.
    if (track == nullptr || track->m_type != type) {
        QFError("%s", message);
        return;
    }
    // With no track of this type yet, there is no position to keep, and the new one goes to the
    // front.
    if (old == nullptr) {
        owner->AddTrack(track, false);
        return;
    }
    int index = 0;
    // The loop ends on reaching old and has no test for the end of the list, so old must be one of
    // this owner's direct sub-tracks. The callers pass what GetMaskTrack or GetSubjectTrack has
    // just returned for the same owner.
    for (CSequenceBaseTrack* c = owner->m_subTracks; c != old; c = c->m_next) ++index;
    // The qualified name calls the base class's version directly, bypassing an override in the
    // clip-mask class should there be one.
    owner->CSequenceBaseTrack::ReplaceTrack(track, index);
}

GETTER(ClipGetMask) { if (!GetterIndexed(argc, args)) if (CSequenceClipMaskTrack* t = Clip(self)) Object(result, t->GetMaskTrack()); }
SETTER(ClipSetMask)
{
    // Both pointers are worked out before either is tested, so a subscripted write still raises
    // its error when self is not a clip mask.
    RValue* v = SetterValue(argc, args);
    CSequenceClipMaskTrack* t = Clip(self);
    if (v == nullptr || t == nullptr) return;
    // The kind is checked before pObj is read, because for a number that member of the union would
    // be reinterpreted bits. A non-object becomes null and is refused in ReplaceSubTrack.
    ReplaceSubTrack(t, t->GetMaskTrack(), Track(v->Kind() == VALUE_OBJECT ? v->pObj : nullptr), eSTT_ClipMask_Mask,
                    "Attempting to set mask track to an invalid value");
}
GETTER(ClipGetSubject) { if (!GetterIndexed(argc, args)) if (CSequenceClipMaskTrack* t = Clip(self)) Object(result, t->GetSubjectTrack()); }
SETTER(ClipSetSubject)
{
    RValue* v = SetterValue(argc, args);
    CSequenceClipMaskTrack* t = Clip(self);
    if (v == nullptr || t == nullptr) return;
    // The same steps as for the mask, with the subject's type and message; mask and subject are
    // told apart by sub-track type and not by position.
    ReplaceSubTrack(t, t->GetSubjectTrack(), Track(v->Kind() == VALUE_OBJECT ? v->pObj : nullptr),
                    eSTT_ClipMask_Subject, "Attempting to set subject track to an invalid value");
}

// Each prototype takes one flat table, so the shared track rows are repeated in three tables
// through this macro. A property added here appears on plain, clip-mask and parameter tracks
// alike.
#define TRACK_PROPERTIES                                                                                         \
    {"type", TrackGetType, nullptr}, {"name", TrackGetName, TrackSetName}, {"subType", TrackGetSubType, nullptr}, \
        {"traits", TrackGetTraits, TrackSetTraits}, {"tracks", TrackGetTracks, TrackSetTracks},                        \
        {"visible", TrackGetVisible, TrackSetVisible}, {"enabled", TrackGetEnabled, TrackSetEnabled},            \
        {"linked", TrackGetLinked, nullptr}, {"linkedTrack", TrackGetLinkedTrack, nullptr},                      \
        {"keyframes", TrackGetKeyframes, TrackSetKeyframes}

// Used for tracks with nothing beyond the common properties.
const PropListEntry kTrackProperties[] = {TRACK_PROPERTIES};
// The extra rows use Clip, which checks the track type again on each access.
const PropListEntry kClipMaskTrackProperties[] = {TRACK_PROPERTIES,
                                                  {"mask", ClipGetMask, ClipSetMask},
                                                  {"subject", ClipGetSubject, ClipSetSubject}};
// Shared by the real, colour and audio effect track classes in g_classes.
const PropListEntry kParameterTrackProperties[] = {TRACK_PROPERTIES,
                                                   {"interpolation", TrackGetInterpolation, TrackSetInterpolation}};

// ---------------------------------------------------------------- sequence instances

CSequenceInstance* Inst(QFObjectBase* self) { return As<CSequenceInstance>(self, OBJECT_KIND_SEQUENCE_INSTANCE); }

// Gives the sequence object when the manager knows the id, otherwise the bare number, so a script
// can still see which id the instance carries after its sequence is gone.
GETTER(InstGetSequence)
{
    if (GetterIndexed(argc, args)) return;
    CSequenceInstance* i = Inst(self);
    if (i == nullptr) return;
    // The instance stores an id and not a pointer, so the object is looked up on each read.
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(i->m_sequence)) SetObjectResult(*result, s);
    else SetReal(result, i->m_sequence);
}
// Only the id changes: the next evaluation of the instance plays the new sequence.
SETTER(InstSetSequence)
{
    RValue* v = SetterValue(argc, args);
    CSequenceInstance* i = Inst(self);
    if (v == nullptr || i == nullptr) return;
    int32_t id;
    // A sequence object is accepted as it is, and its id is taken. A number has to pass the
    // manager's lookup first. In both branches a refusal is printed to the console and the old
    // sequence stays.
    if (v->Kind() == VALUE_OBJECT) {
        if (v->pObj == nullptr) {
            dbg_csol->Output("sequence property - invalid sequence specified\n");
            return;
        }
        // The kind test must come before the cast below, which reads m_id from the object.
        if (v->pObj->m_kind != OBJECT_KIND_SEQUENCE) {
            dbg_csol->Output("sequence property - specified object is not a sequence\n");
            return;
        }
        id = static_cast<CSequence*>(v->pObj)->m_id;
    } else {
        // An id the manager does not know is refused, so a typing mistake in a script cannot leave
        // the instance without a sequence.
        id = INT32_RValue(v);
        if (g_SequenceManager.GetSequenceFromID(id) == nullptr) {
            dbg_csol->Output("sequence property - specified sequence does not exist\n");
            return;
        }
    }
    // The playhead is not moved or limited here: after a change to a shorter sequence it keeps its
    // value until something else sets it.
    i->m_sequence = id;
    dbg_csol->Output("setting sequence ID %d!!!\n", id);
}
GETTER(InstGetHead) { if (!GetterIndexed(argc, args)) if (CSequenceInstance* i = Inst(self)) SetReal(result, i->m_headPosition); }
SETTER(InstSetHead)
{
    RValue* v = SetterValue(argc, args);
    CSequenceInstance* i = Inst(self);
    if (v == nullptr || i == nullptr) return;
    float head = float(REAL_RValue_Ex(v));
    // Written as a negated comparison so that NaN, for which head >= 0 is false, also becomes 0.
    if (!(head >= 0.0f)) head = 0.0f;
    // With a length of 60, writing 100 gives 60. If the sequence cannot be found there is no
    // length to compare with, and just the lower limit applies.
    if (CSequence* s = g_SequenceManager.GetSequenceFromID(i->m_sequence)) head = std::min(head, s->m_length);
    // Both positions are set together, so a jump leaves no stretch between the last and the
    // current position. Setting one of them would make the jump look like played time.
    i->m_headPosition = i->m_lastHeadPosition = head;
}
GETTER(InstGetDirection) { if (!GetterIndexed(argc, args)) if (CSequenceInstance* i = Inst(self)) SetReal(result, i->m_headDirection); }
SETTER(InstSetDirection)
{
    RValue* v = SetterValue(argc, args);
    CSequenceInstance* i = Inst(self);
    if (v == nullptr || i == nullptr) return;
    // Just the sign of the value counts: 5 is stored as 1 and -0.2 as -1. For 0 neither branch
    // below applies and the direction stays as it was, so it cannot be made 0 by this property.
    const double d = REAL_RValue_Ex(v);
    if (d > 0.0) i->m_headDirection = 1.0f;
    else if (d < 0.0) i->m_headDirection = -1.0f;
}
GETTER(InstGetSpeedScale) { if (!GetterIndexed(argc, args)) if (CSequenceInstance* i = Inst(self)) SetReal(result, i->m_speedScale); }
// Speed scale is stored without limits, negative values included; the direction is kept in a field
// of its own.
SETTER(InstSetSpeedScale) { if (RValue* v = SetterValue(argc, args)) if (CSequenceInstance* i = Inst(self)) i->m_speedScale = float(REAL_RValue_Ex(v)); }
GETTER(InstGetVolume) { if (!GetterIndexed(argc, args)) if (CSequenceInstance* i = Inst(self)) SetReal(result, i->m_volume); }
SETTER(InstSetVolume)
{
    // Limited at the bottom in the same way as the sequence's own volume.
    if (RValue* v = SetterValue(argc, args))
        if (CSequenceInstance* i = Inst(self)) i->m_volume = std::max(float(REAL_RValue_Ex(v)), 0.0f);
}
// Paused and finished are read-only and have no setter in the table below.
GETTER(InstGetPaused) { if (!GetterIndexed(argc, args)) if (CSequenceInstance* i = Inst(self)) SetReal(result, i->m_paused ? 1.0 : 0.0); }
GETTER(InstGetFinished) { if (!GetterIndexed(argc, args)) if (CSequenceInstance* i = Inst(self)) SetReal(result, i->m_finished ? 1.0 : 0.0); }
GETTER(InstGetActiveTracks)
{
    CSequenceInstance* i = Inst(self);
    if (i == nullptr) return;
    std::vector<QFObjectBase*> nodes;
    // Walks the instance's top level of nodes. Nested ones are found through a node's own
    // "activeTracks".
    for (TrackEvalNode* n = i->m_activeTracks; n != nullptr; n = n->m_next) nodes.push_back(n);
    List(result, argc, args, nodes, kArrayRead);
}
GETTER(InstGetElementID)
{
    if (GetterIndexed(argc, args)) return;
    CSequenceInstance* i = Inst(self);
    if (i == nullptr) return;
    // Each element plays one instance of its own, so the room's sequence elements give the
    // one answer the cached id would; the cache follows the answer.
    SetReal(result, -1.0);
    // The cache is cleared before the search, so the early return for a missing room and a search
    // without a hit both leave -1 in it, matching the result.
    i->m_elementID = -1;
    CRoom* room = Run_Room;
    if (room == nullptr) return;
    for (int32_t id : room->m_seqInstances) {
        // The lookup returns a pointer to the slot, so both it and the element in it are tested.
        // The kind is compared before the cast, since m_instanceIndex belongs to sequence
        // elements.
        CLayerElementBase** e = room->m_LayerElementLookup.Find(id);
        if (e != nullptr && *e != nullptr && (*e)->Kind() == eLayerElementType_Sequence &&
            static_cast<CLayerSequenceElement*>(*e)->m_instanceIndex == i->m_id) {
            // The first element whose instance index equals this instance's id settles the answer;
            // the remaining ones are not visited.
            i->m_elementID = id;
            SetReal(result, double(id));
            return;
        }
    }
}
// The value is a global and not a field of the instance. Inst(self) just makes sure that the
// property is read on a sequence instance.
GETTER(InstGetAsyncLoad) { if (!GetterIndexed(argc, args) && Inst(self) != nullptr) SetReal(result, g_HTTP_AsyncLoad); }
// Also a global, read through the instance in the same way as async_load.
GETTER(InstGetEventData) { if (!GetterIndexed(argc, args) && Inst(self) != nullptr) SetReal(result, g_EventDataMap); }

// Rows with a null setter are results of playback or of lookups; the first five are the ones a
// script can steer.
const PropListEntry kInstanceProperties[] = {
    {"sequence", InstGetSequence, InstSetSequence},
    {"headPosition", InstGetHead, InstSetHead},
    {"headDirection", InstGetDirection, InstSetDirection},
    {"speedScale", InstGetSpeedScale, InstSetSpeedScale},
    {"volume", InstGetVolume, InstSetVolume},
    {"paused", InstGetPaused, nullptr},
    {"finished", InstGetFinished, nullptr},
    {"activeTracks", InstGetActiveTracks, nullptr},
    {"elementID", InstGetElementID, nullptr},
    {"async_load", InstGetAsyncLoad, nullptr},
    {"event_data", InstGetEventData, nullptr},
};

// ---------------------------------------------------------------- keyframes and keys

CKeyframeBase* Frame(QFObjectBase* self) { return As<CKeyframeBase>(self, OBJECT_KIND_SEQUENCE_KEYFRAME); }

// Scripts call this "frame", the field is m_key: the keyframe's position in time, stored as a
// float.
GETTER(FrameGetFrame) { if (!GetterIndexed(argc, args)) if (CKeyframeBase* k = Frame(self)) SetReal(result, k->m_key); }
// The keyframe and key setters signal a change: a parameter track rebuilds the rows it
// caches only on one, and would go on giving the values from before a script's edit.
SETTER(FrameSetFrame)
{
    if (RValue* v = SetterValue(argc, args))
        if (CKeyframeBase* k = Frame(self)) {
            // Changing the position does not move the keyframe within its store's array, so the
            // stored order can stop being ascending.
            k->m_key = float(REAL_RValue_Ex(v));
            k->SignalChange();
        }
}
GETTER(FrameGetLength) { if (!GetterIndexed(argc, args)) if (CKeyframeBase* k = Frame(self)) SetReal(result, k->m_length); }
SETTER(FrameSetLength)
{
    if (RValue* v = SetterValue(argc, args))
        if (CKeyframeBase* k = Frame(self)) {
            // No lower limit is applied, unlike the length of a sequence.
            k->m_length = float(REAL_RValue_Ex(v));
            k->SignalChange();
        }
}
GETTER(FrameGetStretch) { if (!GetterIndexed(argc, args)) if (CKeyframeBase* k = Frame(self)) SetReal(result, k->m_stretch ? 1.0 : 0.0); }
SETTER(FrameSetStretch)
{
    if (RValue* v = SetterValue(argc, args))
        if (CKeyframeBase* k = Frame(self)) {
            // The change signal follows the write, so whoever rebuilds because of it finds the new
            // value.
            k->m_stretch = BOOL_RValue(v);
            k->SignalChange();
        }
}
GETTER(FrameGetDisabled) { if (!GetterIndexed(argc, args)) if (CKeyframeBase* k = Frame(self)) SetReal(result, k->m_disabled ? 1.0 : 0.0); }
SETTER(FrameSetDisabled) { if (RValue* v = SetterValue(argc, args)) if (CKeyframeBase* k = Frame(self)) k->m_disabled = BOOL_RValue(v); }
GETTER(FrameGetChannels)
{
    CKeyframeBase* k = Frame(self);
    if (k == nullptr) return;
    // Keys returns a vector, and sorting below works on this local one, not on the keyframe.
    std::vector<CTrackKeyBase*> keys = k->Keys();
    // The index here is a channel number and not a position. With keys on channels 0 and 3,
    // channels[3] finds the second key and channels[1] is an error, whereas the whole array has
    // its two keys at positions 0 and 1.
    const int32_t index = argc >= 1 ? IndexOf(args[0]) : ARRAY_INDEX_NO_INDEX;
    if (index == ARRAY_INDEX_NO_INDEX) {
        // Ascending channel numbers; keys of one channel keep the map's order.
        std::stable_sort(keys.begin(), keys.end(),
                         [](const CTrackKeyBase* a, const CTrackKeyBase* b) { return a->m_channel < b->m_channel; });
        // The vector is rebuilt with the base pointer type List expects, because vectors of
        // different pointer types do not convert into each other.
        List(result, argc, args, std::vector<QFObjectBase*>(keys.begin(), keys.end()), kArrayRead);
        return;
    }
    // The first key carrying the number wins. The search compares the key's own m_channel field
    // and not the number it is filed under.
    for (CTrackKeyBase* key : keys)
        if (key->m_channel == index) {
            SetObjectResult(*result, key);
            return;
        }
    // Raised for negative numbers as well, as they match no key unless one carries such a number.
    QFError("Channel with index %d not found in keyframe", index);
}

SETTER(FrameSetChannels)
{
    // Self, the argument count and the value are all settled before the index slot is looked at.
    CKeyframeBase* k = Frame(self);
    if (argc < 1 || args[0] == nullptr || k == nullptr) return;
    RValue* v = args[0];
    // A key of another track kind would be read as this keyframe's kind: refused too.
    const auto keyOf = [k](const RValue& e) -> CTrackKeyBase* {
        if (e.Kind() != VALUE_OBJECT || e.pObj == nullptr || e.pObj->m_kind != OBJECT_KIND_SEQUENCE_TRACK_KEY)
            return nullptr;
        auto* key = static_cast<CTrackKeyBase*>(e.pObj);
        // The keyframe itself decides which key classes it takes, so the later static_casts on
        // accepted keys are covered by this one test.
        return k->TakesKey(key) ? key : nullptr;
    };
    const int32_t index = IndexOf(args[1]);
    if (index != ARRAY_INDEX_NO_INDEX) {
        CTrackKeyBase* key = keyOf(*v);
        if (key == nullptr) {
            QFError("Parameter passed to channels property is not a keyframe channel");
            return;
        }
        // The key is renumbered to the channel it is stored under, so its own field and the
        // keyframe's map agree. Assigning a key of channel 0 to channels[2] leaves it with
        // m_channel 2.
        key->m_channel = index;
        k->PutKey(index, key);
        DeterminePotentialRoot(k, key);
        k->SignalChange();
        return;
    }
    // keyOf doubles as the element test, so single and whole-array writes accept the same keys.
    // Nothing has been changed yet when this fails.
    RefDynamicArrayOfRValue* a =
        CheckedArray(v, "Invalid array passed to channels property",
                     "Entry %d in array passed to channels property is not an keyframe channel",
                     [&](const RValue& e) { return keyOf(e) != nullptr; });
    if (a == nullptr) return;
    if (!g_fGarbageCollection) {
        // A key held on two channels is deleted once.
        std::vector<CTrackKeyBase*> old = k->Keys();
        // Sorting the pointers brings equal ones next to each other, which std::unique needs in
        // order to remove them.
        std::sort(old.begin(), old.end());
        old.erase(std::unique(old.begin(), old.end()), old.end());
        for (CTrackKeyBase* key : old) {
            bool kept = false;
            // Keys that appear in the new array are spared, as they are put back below.
            for (int32_t i = 0; i < a->length && !kept; ++i) kept = a->m_Array[i].pObj == key;
            if (!kept) delete key;
        }
    }
    // Empties the map after the deletions, so with the collector off it may hold pointers to
    // deleted keys at this moment. ClearKeys must therefore drop the entries without touching the
    // keys.
    k->ClearKeys();
    for (int32_t i = 0; i < a->length; ++i) {
        CTrackKeyBase* key = static_cast<CTrackKeyBase*>(a->m_Array[i].pObj);
        // In the whole-array form the key's own channel number decides its place, and the position
        // in the array is ignored. The array index matters just for error messages.
        k->PutKey(key->m_channel, key);
        DeterminePotentialRoot(k, key);
    }
    // Signalled once after the last key is in place, so a rebuild sees the complete set.
    k->SignalChange();
}

const PropListEntry kKeyframeProperties[] = {
    {"frame", FrameGetFrame, FrameSetFrame},
    {"length", FrameGetLength, FrameSetLength},
    {"stretch", FrameGetStretch, FrameSetStretch},
    {"disabled", FrameGetDisabled, FrameSetDisabled},
    {"channels", FrameGetChannels, FrameSetChannels},
};

CTrackKeyBase* Key(QFObjectBase* self) { return As<CTrackKeyBase>(self, OBJECT_KIND_SEQUENCE_TRACK_KEY); }
// The base-class part of a key: its channel number, available on the key classes below through
// KEY_CHANNEL.
GETTER(KeyGetChannel) { if (!GetterIndexed(argc, args)) if (CTrackKeyBase* k = Key(self)) SetReal(result, k->m_channel); }
SETTER(KeySetChannel) { if (RValue* v = SetterValue(argc, args)) if (CTrackKeyBase* k = Key(self)) k->m_channel = INT32_RValue(v); }

// The table for a key of no particular class; the specific ones repeat this row and add their own.
const PropListEntry kKeyProperties[] = {{"channel", KeyGetChannel, KeySetChannel}};

// ---------------------------------------------------------------- keys' values

template <typename K>
K* KeyOf(QFObjectBase* self)
{
    // One object kind covers all key classes, so the class is found with dynamic_cast. It yields
    // null for a null pointer as well as for another class, which makes one null test enough in
    // the accessors.
    return dynamic_cast<K*>(Key(self));
}

// An integer field of a key class, read as a real and written whole.
#define INT_FIELD(Class, Name, field)                                                                          \
    GETTER(Name##Get) { if (!GetterIndexed(argc, args)) if (auto* k = KeyOf<Class>(self)) SetReal(result, k->field); } \
    SETTER(Name##Set) { if (RValue* v = SetterValue(argc, args)) if (auto* k = KeyOf<Class>(self)) k->field = INT32_RValue(v); }

// These lines generate pairs such as GraphicSpriteGet and GraphicSpriteSet, whose names appear in
// the key tables below. The index is stored without checking that the asset exists.
INT_FIELD(CGraphicTrackKey, GraphicSprite, m_spriteIndex)
INT_FIELD(CInstanceTrackKey, InstanceObject, m_objectIndex)
INT_FIELD(CParticleTrackKey, ParticleSystem, m_particleSystemIndex)
INT_FIELD(CAudioTrackKey, AudioSound, m_soundIndex)
INT_FIELD(CAudioTrackKey, AudioEmitter, m_emitterIndex)
INT_FIELD(CAudioTrackKey, AudioMode, m_playbackMode)
INT_FIELD(CTextTrackKey, TextOrigin, m_origin)
INT_FIELD(CTextTrackKey, TextFont, m_fontIndex)
INT_FIELD(CSpriteFramesTrackKey, FramesImage, m_imageIndex)
#undef INT_FIELD

GETTER(TextGetText) { if (!GetterIndexed(argc, args)) if (auto* k = KeyOf<CTextTrackKey>(self)) Text(result, k->m_text); }
// The key owns its text, so it is replaced through ReplaceText and not by assigning the pointer.
SETTER(TextSetText) { if (RValue* v = SetterValue(argc, args)) if (auto* k = KeyOf<CTextTrackKey>(self)) ReplaceText(k->m_text, v); }
GETTER(TextGetWrap) { if (!GetterIndexed(argc, args)) if (auto* k = KeyOf<CTextTrackKey>(self)) SetReal(result, k->m_wrap ? 1.0 : 0.0); }
SETTER(TextSetWrap) { if (RValue* v = SetterValue(argc, args)) if (auto* k = KeyOf<CTextTrackKey>(self)) k->m_wrap = BOOL_RValue(v); }
// Reads back as 0 or 1 although the setter stores the whole integer: after writing 5 a script
// reads 1.
GETTER(TextGetWrapMode) { if (!GetterIndexed(argc, args)) if (auto* k = KeyOf<CTextTrackKey>(self)) SetReal(result, k->m_wrapMode != 0 ? 1.0 : 0.0); }
SETTER(TextSetWrapMode) { if (RValue* v = SetterValue(argc, args)) if (auto* k = KeyOf<CTextTrackKey>(self)) k->m_wrapMode = INT32_RValue(v); }
// Both alignments share one word: the horizontal part in the low 8 bits, the vertical part from
// bit 8 up. 0x0201 reads as vertical 2 and horizontal 1.
GETTER(TextGetAlignV) { if (!GetterIndexed(argc, args)) if (auto* k = KeyOf<CTextTrackKey>(self)) SetInt32Result(result, k->m_alignment >> 8); }
SETTER(TextSetAlignV)
{
    // The shift binds tighter than the bitwise or, so the new byte is moved to bit 8 before it is
    // merged. The horizontal byte survives, and bits above 15 are dropped. Writing 2 over 0x0001
    // gives 0x0201.
    if (RValue* v = SetterValue(argc, args))
        if (auto* k = KeyOf<CTextTrackKey>(self)) k->m_alignment = (k->m_alignment & 0xFF) | (INT32_RValue(v) & 0xFF) << 8;
}
// The mask removes the vertical part, which would otherwise be read along with it.
GETTER(TextGetAlignH) { if (!GetterIndexed(argc, args)) if (auto* k = KeyOf<CTextTrackKey>(self)) SetInt32Result(result, k->m_alignment & 0xFF); }
SETTER(TextSetAlignH)
{
    // Clears the low byte and keeps everything above it. The value is masked too, so a number
    // above 255 cannot spill into the vertical part.
    if (RValue* v = SetterValue(argc, args))
        if (auto* k = KeyOf<CTextTrackKey>(self)) k->m_alignment = (k->m_alignment & ~0xFF) | (INT32_RValue(v) & 0xFF);
}
GETTER(BoolGetValue) { if (!GetterIndexed(argc, args)) if (auto* k = KeyOf<CBoolTrackKey>(self)) SetReal(result, k->m_value ? 1.0 : 0.0); }
SETTER(BoolSetValue) { if (RValue* v = SetterValue(argc, args)) if (auto* k = KeyOf<CBoolTrackKey>(self)) k->m_value = BOOL_RValue(v); }
GETTER(StringGetValue) { if (!GetterIndexed(argc, args)) if (auto* k = KeyOf<CStringTrackKey>(self)) Text(result, k->m_value); }
// Text values are copied and owned by the key, as with the text key above.
SETTER(StringSetValue) { if (RValue* v = SetterValue(argc, args)) if (auto* k = KeyOf<CStringTrackKey>(self)) ReplaceText(k->m_value, v); }

GETTER(SeqKeyGetSequence)
{
    // An id the manager does not know reads as -1 through Object, not as the stored number, unlike
    // the instance's "sequence" property.
    if (!GetterIndexed(argc, args))
        if (auto* k = KeyOf<CSequenceTrackKey>(self)) Object(result, g_SequenceManager.GetSequenceFromID(k->m_sequenceId));
}
SETTER(SeqKeySetSequence)
{
    RValue* v = SetterValue(argc, args);
    auto* k = KeyOf<CSequenceTrackKey>(self);
    if (v == nullptr || k == nullptr) return;
    // A value that is not a sequence object falls through to the number path below.
    if (auto* s = As<CSequence>(v->Kind() == VALUE_OBJECT ? v->pObj : nullptr, OBJECT_KIND_SEQUENCE)) {
        k->m_sequenceId = s->m_id;
        return;
    }
    const int32_t id = INT32_RValue(v);
    // The id is checked before it is stored, so a refused value keeps the previous sequence. The
    // refusal raises a script error here, where the instance property writes to the console.
    if (g_SequenceManager.GetSequenceFromID(id) == nullptr) {
        QFError("Invalid sequence passed to sequence property of keyframe channel");
        return;
    }
    k->m_sequenceId = id;
}

// Every caller sets the key's value or curve after it: the key has changed.
void ResetCurve(CCurveTrackKey* k)
{
    // Clears the three fields that name a curve: the embedded flag, the id, where -1 stands for
    // none, and the pointer.
    k->m_embeddedCurve = 0;
    k->m_curveId = -1;
    k->m_curve = nullptr;
    k->SignalChange();
}

// GetCurve settles whether the curve is an embedded one or one known by id; a key without a curve
// reads as -1.
GETTER(CurveKeyGetCurve) { if (!GetterIndexed(argc, args)) if (auto* k = KeyOf<CCurveTrackKey>(self)) Object(result, k->GetCurve()); }
SETTER(CurveKeySetCurve)
{
    RValue* v = SetterValue(argc, args);
    auto* k = KeyOf<CCurveTrackKey>(self);
    if (v == nullptr || k == nullptr) return;
    if (auto* c = As<CAnimCurve>(v->Kind() == VALUE_OBJECT ? v->pObj : nullptr, OBJECT_KIND_ANIMCURVE)) {
        // Resetting comes first in this branch, so the assignments below start from "no curve" and
        // exactly one of pointer and id ends up set.
        ResetCurve(k);
        // A curve with id -1 is not reachable through the manager, so the key has to hold the
        // object itself. A curve with an id is stored by that id, and the pointer stays null.
        if (c->m_id == -1) {
            k->m_embeddedCurve = 1;
            k->m_curve = c;
        } else {
            k->m_curveId = c->m_id;
        }
        DeterminePotentialRoot(k, c);
        return;
    }
    // A number is treated as a curve id. The lookup is done before the reset, so an unknown id
    // raises the error and leaves the old curve in place.
    CAnimCurve* c = g_AnimCurveManager.GetCurveFromID(INT32_RValue(v));
    if (c == nullptr) {
        QFError("Invalid curve passed to curve property of keyframe channel");
        return;
    }
    ResetCurve(k);
    k->m_curveId = c->m_id;
    DeterminePotentialRoot(k, c);
}
GETTER(RealKeyGetValue) { if (!GetterIndexed(argc, args)) if (auto* k = KeyOf<CRealTrackKey>(self)) SetReal(result, k->m_value); }
SETTER(RealKeySetValue)
{
    if (RValue* v = SetterValue(argc, args))
        if (auto* k = KeyOf<CRealTrackKey>(self)) {
            k->m_value = float(REAL_RValue_Ex(v));
            // A plain value and a curve exclude each other: writing the value drops the curve. The
            // change signal inside ResetCurve comes after the write, so it covers the new value
            // too.
            ResetCurve(k);
        }
}
GETTER(EffectKeyGetValue) { if (!GetterIndexed(argc, args)) if (auto* k = KeyOf<CAudioEffectTrackKey>(self)) SetReal(result, k->m_value); }
SETTER(EffectKeySetValue)
{
    if (RValue* v = SetterValue(argc, args))
        if (auto* k = KeyOf<CAudioEffectTrackKey>(self)) {
            k->m_value = float(REAL_RValue_Ex(v));
            // As for real keys: the curve goes, and the signal is sent with the new value already
            // stored.
            ResetCurve(k);
        }
}

// Colour components in script order: alpha, red, green, blue (their shifts in the word).
constexpr int kComponentShift[4] = {24, 0, 8, 16};

GETTER(ColourGet)
{
    auto* k = KeyOf<CColorTrackKey>(self);
    if (k == nullptr) return;
    const int32_t index = argc >= 1 ? IndexOf(args[0]) : ARRAY_INDEX_NO_INDEX;
    // Picks one byte of the word and scales it to 0..1. The word 0xFF0000FF has 255 in the top
    // byte and 255 in the lowest, so the components are alpha 1, red 1, green 0, blue 0.
    auto component = [&](int i) { return double((k->m_colour >> kComponentShift[i]) & 0xFF) / 255.0; };
    if (index == ARRAY_INDEX_NO_INDEX) {
        MakeArrayValue(result, nullptr);
        // From the last component down, for the same reason as in List.
        for (int i = 3; i >= 0; --i) {
            RValue c;
            SetReal(&c, component(i));
            SET_RValue_Array(result, &c, nullptr, i);
        }
        return;
    }
    if (index < 0 || index > 3) {
        QFError("trying to access index %d from an array with 4 elements", index);
        return;
    }
    SetReal(result, component(index));
}
SETTER(ColourSet)
{
    auto* k = KeyOf<CColorTrackKey>(self);
    if (k == nullptr || argc < 1 || args[0] == nullptr) return;
    RValue* v = args[0];
    const int32_t index = IndexOf(args[1]);
    // A whole colour may come as an array of four fractions or as one packed number. Both ways
    // replace the complete word.
    if (index == ARRAY_INDEX_NO_INDEX) {
        if (v->Kind() == VALUE_ARRAY) {
            RefDynamicArrayOfRValue* a = v->pArray;
            // Exactly four elements are required; a three-element array without alpha is refused,
            // and the old colour stays.
            if (a == nullptr || a->m_Array == nullptr || a->length != 4) {
                QFError("Invalid array passed to color property");
                return;
            }
            // The word is put together in a local and stored at the end, so an error part way
            // through does not leave a half-written colour.
            uint32_t word = 0;
            for (int i = 0; i < 4; ++i) {
                // The truncated integer's low 8 bits, taken with fmod: past 32 bits the
                // conversion to an unsigned integer is undefined. Below 0, infinite or NaN
                // there is no unsigned integer to truncate to: 0.
                const double scaled = std::trunc(REAL_RValue_Ex(&a->m_Array[i]) * 255.0);
                // Out-of-range fractions wrap here and are not limited: 1.5 gives 382.5, truncated
                // to 382, and 382 modulo 256 is 126. A component written by index is limited
                // instead.
                const uint32_t byte = scaled >= 0.0 && std::isfinite(scaled) ? uint32_t(std::fmod(scaled, 256.0)) : 0u;
                word |= byte << kComponentShift[i];
            }
            k->m_colour = word;
        } else {
            // The number is stored as it is, in the key's own layout with red in the low byte; no
            // bytes are exchanged.
            k->m_colour = uint32_t(INT32_RValue(v));
        }
        // A whole new colour drops an attached curve and signals the change. The single-component
        // path below keeps the curve and signals directly.
        ResetCurve(k);
        return;
    }
    if (index < 0 || index > 3) {
        QFError("Specified array index %d out of range trying to set colour track key value", index);
        return;
    }
    uint32_t byte;
    // The kind of the number changes its meaning: a real is a fraction of 1, any other kind is a
    // byte value. The real 1 gives 255, while an integer 1 gives 1.
    if (v->Kind() == VALUE_REAL) {
        const double scaled = v->val * 255.0;
        // Limited at both ends: 0.5 gives 127.5 and is truncated to 127, 2.0 gives 255, and
        // anything whose product is below 1 gives 0.
        byte = scaled >= 1.0 ? (scaled >= 255.0 ? 255u : uint32_t(scaled)) : 0u;
    } else {
        // The unsigned cast turns a negative number into a very large one, so -1 ends up as 255 on
        // the next line, not as 0.
        const uint32_t n = uint32_t(QFGetInt32(v, 0));
        byte = n > 255u ? 255u : n;
    }
    // Clears the component's byte and then puts the new one in, leaving the other three as they
    // were. For index 2, green, the shift is 8.
    k->m_colour = (k->m_colour & ~(0xFFu << kComponentShift[index])) | byte << kComponentShift[index];
    k->SignalChange();
}

GETTER(EventsGet)
{
    auto* k = KeyOf<CMessageEventKey>(self);
    if (k == nullptr) return;
    const int32_t index = argc >= 1 ? IndexOf(args[0]) : ARRAY_INDEX_NO_INDEX;
    if (index == ARRAY_INDEX_NO_INDEX) {
        MakeArrayValue(result, nullptr);
        // The strings are created anew for the script, so changing the array has no effect on the
        // key until it is assigned back.
        for (int32_t i = k->m_numMessages - 1; i >= 0; --i) {
            RValue t;
            SetUndefined(&t);
            Text(&t, k->m_messages[i]);
            SET_RValue_Array(result, &t, nullptr, i);
            // Releases the temporary's hold on the string it created; without it one string per
            // message would leak on each read.
            FREE_RValue(&t);
        }
        return;
    }
    // Here the index must be below the count, whereas the setter also allows the count itself, for
    // appending.
    if (index < 0 || index >= k->m_numMessages) {
        QFError(kEntryRead, index, int(k->m_numMessages));
        return;
    }
    Text(result, k->m_messages[index]);
}

SETTER(EventsSet)
{
    auto* k = KeyOf<CMessageEventKey>(self);
    if (k == nullptr || argc < 1 || args[0] == nullptr) return;
    RValue* v = args[0];
    const int32_t index = IndexOf(args[1]);
    // Checks the kind, the string reference and its characters, because the copies below read
    // through all three without further tests.
    auto isText = [](const RValue& e) { return e.Kind() == VALUE_STRING && e.pRefString != nullptr && e.pRefString->get() != nullptr; };
    if (index == ARRAY_INDEX_NO_INDEX) {
        RefDynamicArrayOfRValue* a = CheckedArray(v, "Invalid array passed to events property",
                                                  "Entry %d in array passed to events property is not a string", isText);
        if (a == nullptr) return;
        // The old texts belong to the key and are freed one by one before the array that holds
        // them. CheckedArray has accepted the new value by now, so a refused one cannot cost the
        // key its messages.
        for (int32_t i = 0; i < k->m_numMessages; ++i) MemoryManager::Free(k->m_messages[i]);
        MemoryManager::Free(k->m_messages);
        // No block is allocated for an empty list; the pointer is null then and the count 0, and
        // the loops over the messages do nothing.
        k->m_messages = a->length > 0 ? static_cast<char**>(MemoryManager::Alloc(sizeof(char*) * size_t(a->length),
                                                                                   __FILE__, __LINE__, true))
                                      : nullptr;
        // Each text is copied, so the key does not depend on how long the script's strings live.
        for (int32_t i = 0; i < a->length; ++i) k->m_messages[i] = Sequence_CopyText(a->m_Array[i].pRefString->get());
        k->m_numMessages = a->length;
        return;
    }
    if (!isText(*v)) {
        QFError("Parameter passed to events property is not a string");
        return;
    }
    // Appending is allowed just behind the last message, so no slot without a text can arise in
    // between.
    if (index < 0 || index > k->m_numMessages) {
        QFError("Array index %d passed to events property is invalid\nYou can only overwrite an existing entry or add a "
                "new one just following the existing entries",
                index);
        return;
    }
    if (index == k->m_numMessages) {
        // Grows by exactly one slot, as there is no capacity field for messages. Appending many
        // one at a time reallocates each time, and assigning a whole array avoids that.
        k->m_messages = static_cast<char**>(MemoryManager::ReAlloc(k->m_messages, sizeof(char*) * size_t(index + 1),
                                                                   __FILE__, __LINE__, false));
        // A freshly grown slot holds an indeterminate pointer. It is set to null because the
        // shared code below hands the slot's old contents to Free.
        k->m_messages[index] = nullptr;
        ++k->m_numMessages;
    }
    // Overwriting and appending meet here: the old text goes, and a copy of the new one takes its
    // place.
    MemoryManager::Free(k->m_messages[index]);
    k->m_messages[index] = Sequence_CopyText(v->pRefString->get());
}

// The first row of the key tables. The specific prototypes have to list "channel" themselves, as
// each gets one flat table.
#define KEY_CHANNEL {"channel", KeyGetChannel, KeySetChannel}
const PropListEntry kGraphicKeyProperties[] = {KEY_CHANNEL, {"spriteIndex", GraphicSpriteGet, GraphicSpriteSet}};
const PropListEntry kInstanceKeyProperties[] = {KEY_CHANNEL, {"objectIndex", InstanceObjectGet, InstanceObjectSet}};
const PropListEntry kParticleKeyProperties[] = {KEY_CHANNEL,
                                                {"particleSystemIndex", ParticleSystemGet, ParticleSystemSet}};
const PropListEntry kSequenceKeyProperties[] = {KEY_CHANNEL, {"sequence", SeqKeyGetSequence, SeqKeySetSequence}};
const PropListEntry kAudioKeyProperties[] = {KEY_CHANNEL,
                                             {"soundIndex", AudioSoundGet, AudioSoundSet},
                                             {"emitterIndex", AudioEmitterGet, AudioEmitterSet},
                                             {"playbackMode", AudioModeGet, AudioModeSet}};
const PropListEntry kTextKeyProperties[] = {KEY_CHANNEL,
                                            {"text", TextGetText, TextSetText},
                                            {"wrap", TextGetWrap, TextSetWrap},
                                            {"wrapMode", TextGetWrapMode, TextSetWrapMode},
                                            {"alignmentV", TextGetAlignV, TextSetAlignV},
                                            {"alignmentH", TextGetAlignH, TextSetAlignH},
                                            {"origin", TextOriginGet, TextOriginSet},
                                            {"fontIndex", TextFontGet, TextFontSet}};
const PropListEntry kBoolKeyProperties[] = {KEY_CHANNEL, {"value", BoolGetValue, BoolSetValue}};
const PropListEntry kStringKeyProperties[] = {KEY_CHANNEL, {"value", StringGetValue, StringSetValue}};
const PropListEntry kFramesKeyProperties[] = {KEY_CHANNEL, {"imageIndex", FramesImageGet, FramesImageSet}};
// Both spellings share the same functions, so they are two names for one value.
const PropListEntry kColourKeyProperties[] = {KEY_CHANNEL,
                                              {"color", ColourGet, ColourSet},
                                              {"colour", ColourGet, ColourSet},
                                              {"curve", CurveKeyGetCurve, CurveKeySetCurve}};
// The curve row can be shared between the real, effect and colour tables because its accessors ask
// for the common base class CCurveTrackKey.
const PropListEntry kRealKeyProperties[] = {KEY_CHANNEL,
                                            {"value", RealKeyGetValue, RealKeySetValue},
                                            {"curve", CurveKeyGetCurve, CurveKeySetCurve}};
const PropListEntry kEffectKeyProperties[] = {KEY_CHANNEL,
                                              {"value", EffectKeyGetValue, EffectKeySetValue},
                                              {"curve", CurveKeyGetCurve, CurveKeySetCurve}};
// The texts of a message key are reached as one list property, with the same index rules as the
// other lists.
const PropListEntry kMessageKeyProperties[] = {KEY_CHANNEL, {"events", EventsGet, EventsSet}};
#undef KEY_CHANNEL

// ---------------------------------------------------------------- curves

CCurvePoint* Point(QFObjectBase* self) { return As<CCurvePoint>(self, OBJECT_KIND_ANIMCURVE_POINT); }
GETTER(PointGetX) { if (!GetterIndexed(argc, args)) if (CCurvePoint* p = Point(self)) SetReal(result, p->m_x); }
// Moving a point does not reorder the channel's point array. The signal goes out from the point
// after the write.
SETTER(PointSetX)
{
    if (RValue* v = SetterValue(argc, args))
        if (CCurvePoint* p = Point(self)) {
            p->m_x = float(REAL_RValue_Ex(v));
            p->SignalChange();
        }
}
GETTER(PointGetValue) { if (!GetterIndexed(argc, args)) if (CCurvePoint* p = Point(self)) SetReal(result, p->m_value); }
SETTER(PointSetValue)
{
    if (RValue* v = SetterValue(argc, args))
        if (CCurvePoint* p = Point(self)) {
            p->m_value = float(REAL_RValue_Ex(v));
            p->SignalChange();
        }
}

// The script name for m_x is "posx".
const PropListEntry kPointProperties[] = {{"posx", PointGetX, PointSetX}, {"value", PointGetValue, PointSetValue}};

CAnimCurveChannel* Channel(QFObjectBase* self) { return As<CAnimCurveChannel>(self, OBJECT_KIND_ANIMCURVE_CHANNEL); }

GETTER(ChannelGetName) { if (!GetterIndexed(argc, args)) if (CAnimCurveChannel* c = Channel(self)) Text(result, c->m_name); }
SETTER(ChannelSetName)
{
    if (RValue* v = SetterValue(argc, args))
        if (CAnimCurveChannel* c = Channel(self)) {
            ReplaceText(c->m_name, v);
            c->Refresh();
            c->SignalChange();
        }
}
GETTER(ChannelGetType) { if (!GetterIndexed(argc, args)) if (CAnimCurveChannel* c = Channel(self)) SetReal(result, c->m_type); }
SETTER(ChannelSetType)
{
    if (RValue* v = SetterValue(argc, args))
        if (CAnimCurveChannel* c = Channel(self)) {
            c->m_type = INT32_RValue(v);
            // The cached points were computed for the old curve type, so they are thrown away
            // before the change is announced.
            c->ScrubCachedPoints();
            c->SignalChange();
        }
}
GETTER(ChannelGetIterations) { if (!GetterIndexed(argc, args)) if (CAnimCurveChannel* c = Channel(self)) SetReal(result, c->m_iterations); }
SETTER(ChannelSetIterations)
{
    if (RValue* v = SetterValue(argc, args))
        if (CAnimCurveChannel* c = Channel(self)) {
            c->m_iterations = INT32_RValue(v);
            // The number of iterations also goes into the cached points, so a new value makes them
            // stale just as a new type does.
            c->ScrubCachedPoints();
            c->SignalChange();
        }
}
GETTER(ChannelGetPoints)
{
    CAnimCurveChannel* c = Channel(self);
    if (c == nullptr) return;
    // Copies the pointers into a vector of the base type for List. With no points both ends of the
    // range are equal and the vector is empty.
    std::vector<QFObjectBase*> points(c->m_points, c->m_points + c->m_numPoints);
    List(result, argc, args, points, kEntryRead);
}

// The list setters of channels and curves: a whole array of objects of one kind, or
// one entry at an index up to the count. Whole arrays are checked before anything
// changes. Returns false when nothing changed.
template <typename T, typename SetCount, typename SetEntry>
bool SetObjectList(int argc, RValue** args, int32_t kind, int32_t count, T** entries, const char* what,
                   const char* entryMessage, const char* invalidArray, const char* paramMessage,
                   SetCount setCount, SetEntry setEntry)
{
    // False means that neither the count nor an entry was changed, so the callers skip clearing
    // caches and signalling.
    if (argc < 1 || args[0] == nullptr) return false;
    RValue* v = args[0];
    const int32_t index = IndexOf(args[1]);
    if (index == ARRAY_INDEX_NO_INDEX) {
        if (v->Kind() != VALUE_ARRAY) return false;
        RefDynamicArrayOfRValue* array = v->pArray;
        if (array == nullptr || array->m_Array == nullptr) {   // no element storage, as CheckedArray
            QFError("%s", invalidArray);
            return false;
        }
        for (int32_t i = 0; i < array->length; ++i) {
            const RValue& e = array->m_Array[i];
            if (e.Kind() != VALUE_OBJECT || e.pObj == nullptr || e.pObj->m_kind != kind) {
                QFError(entryMessage, i);
                return false;
            }
        }
        // entries and count still describe the old list here, as setCount has not run yet. The
        // deletion has to come before it for that reason.
        if (!g_fGarbageCollection)
            for (int32_t o = 0; o < count; ++o) {
                bool kept = false;
                // An object that also appears in the new array has to survive, because setEntry
                // stores its pointer again below.
                for (int32_t i = 0; i < array->length && !kept; ++i) kept = array->m_Array[i].pObj == entries[o];
                // One a script stored twice is deleted once.
                if (!kept && !HeldEarlier(entries, o)) delete entries[o];
            }
        // After this call entries may point at a block that has been moved, so the function does
        // not use it again; setEntry reaches the array through its owner.
        setCount(array->length);
        for (int32_t i = 0; i < array->length; ++i) setEntry(i, static_cast<T*>(array->m_Array[i].pObj));
        return true;
    }
    if (v->Kind() != VALUE_OBJECT || v->pObj == nullptr || v->pObj->m_kind != kind) {
        QFError("%s", paramMessage);
        return false;
    }
    // Equal to the count appends, below it overwrites, above it would leave a gap and is refused.
    if (index < 0 || index > count) {
        QFError("Array index %d passed to %s property is invalid\nYou can only overwrite an existing entry or add a new "
                "one just following the existing entries",
                index, what);
        return false;
    }
    // Room for the new entry is made first, so that setEntry writes inside the list. With 4
    // points, index 4 makes the count 5.
    if (index == count) setCount(count + 1);
    setEntry(index, static_cast<T*>(v->pObj));
    return true;
}

SETTER(ChannelSetPoints)
{
    CAnimCurveChannel* c = Channel(self);
    if (c == nullptr) return;
    if (SetObjectList<CCurvePoint>(
            argc, args, OBJECT_KIND_ANIMCURVE_POINT, c->m_numPoints, c->m_points, "points",
            "Entry %d in array passed to points property is not a point", "Invalid array passed to points property",
            "Parameter passed to points property is not a point",
            [&](int32_t n) {
                // The count is lowered before the call, so SetPointCount is never asked to shrink.
                // The surplus points were already dealt with in SetObjectList, and with the
                // collector off they may have been deleted.
                if (n < c->m_numPoints) c->m_numPoints = n;
                c->SetPointCount(n);
            },
            [&](int32_t i, CCurvePoint* p) { c->SetPoint(i, p); })) {
        // Runs just when something was stored. The cached points were computed from the old list,
        // so they are dropped before the change is signalled.
        c->ScrubCachedPoints();
        c->SignalChange();
    }
}

const PropListEntry kChannelProperties[] = {
    {"name", ChannelGetName, ChannelSetName},
    {"type", ChannelGetType, ChannelSetType},
    {"iterations", ChannelGetIterations, ChannelSetIterations},
    {"points", ChannelGetPoints, ChannelSetPoints},
};

CAnimCurve* Curve(QFObjectBase* self) { return As<CAnimCurve>(self, OBJECT_KIND_ANIMCURVE); }
GETTER(CurveGetName) { if (!GetterIndexed(argc, args)) if (CAnimCurve* c = Curve(self)) Text(result, c->m_name); }
SETTER(CurveSetName)
{
    if (RValue* v = SetterValue(argc, args))
        if (CAnimCurve* c = Curve(self)) {
            // Replaces the owned copy of the name; listeners are told at the end, with the new
            // text in place.
            ReplaceText(c->m_name, v);
            c->IsDirty(c->m_changeIndex);
            c->SignalChange();
        }
}
GETTER(CurveGetChannels)
{
    CAnimCurve* c = Curve(self);
    if (c == nullptr) return;
    // The same pointer copy as for a channel's points.
    std::vector<QFObjectBase*> channels(c->m_channels, c->m_channels + c->m_numChannels);
    List(result, argc, args, channels, kEntryRead);
}
SETTER(CurveSetChannels)
{
    CAnimCurve* c = Curve(self);
    if (c == nullptr) return;
    if (SetObjectList<CAnimCurveChannel>(
            argc, args, OBJECT_KIND_ANIMCURVE_CHANNEL, c->m_numChannels, c->m_channels, "channels",
            "Entry %d in array passed to channels property is not an animation curve channel",
            "Invalid array passed to channels property",
            "Parameter passed to channels property is not an animation curve channel",
            [&](int32_t n) {
                // As with the points: entries beyond the new length are taken out of the count
                // first, so SetChannelCount does not come across channels that may be gone.
                if (n < c->m_numChannels) c->m_numChannels = n;
                c->SetChannelCount(n);
            },
            [&](int32_t i, CAnimCurveChannel* ch) { c->SetChannel(i, ch); })) {
        c->IsDirty(c->m_changeIndex);
        c->SignalChange();
    }
}

// Curves offer just their name and their channels; the points are reached through a channel.
const PropListEntry kCurveProperties[] = {{"name", CurveGetName, CurveSetName}, {"channels", CurveGetChannels, CurveSetChannels}};

// ---------------------------------------------------------------- evaluation nodes

TrackEvalNode* Node(QFObjectBase* self) { return As<TrackEvalNode>(self, OBJECT_KIND_SEQUENCE_EVAL_NODE); }
// A node without a track counts as eSTT_None, so the kind-gated accessors below treat it like a
// node of another kind and do not read a null track.
int32_t NodeKind(const TrackEvalNode* n) { return n->m_track != nullptr ? n->m_track->m_type : eSTT_None; }
// The 1 is widened to 64 bits before the shift, so parameter numbers above 31 get a bit of their
// own.
void Mark(TrackEval& e, int n) { e.evaluatedMask |= uint64_t(1) << n; }
void RebuildMatrix(TrackEval& e)
{
    // Starts from identity, so the result depends just on the components. A matrix a script wrote
    // earlier is lost as soon as one of the properties with rebuild set is written.
    e.matrix = qfMatrix::Identity();
    MultiplyTrackMatrix(e.matrix, e.x, e.y, e.xScale, e.yScale, e.rotation, e.xOrigin, e.yOrigin);
}
// The evaluation fields are single precision, so values narrow here as in the other float
// properties.
float FloatOf(RValue* v) { return float(REAL_RValue_Ex(v)); }
// The low 8 bits of v * 255, truncated.
uint32_t ByteOf(double v) { return uint32_t(int64_t(v * 255.0)) & 0xFFu; }

// Negative, so it cannot be mistaken for a bit number; NodeSetFloat tests for it before it shifts.
constexpr int kNoMark = -1;

// The field is a template argument, so each row of the node table gets a getter of its own with
// the member fixed at compile time.
template <float TrackEval::*F>
GETTER(NodeGetFloat) { if (!GetterIndexed(argc, args)) if (TrackEvalNode* n = Node(self)) SetReal(result, n->m_eval.*F); }
// Mark: the parameter number the write sets (kNoMark none); Flags: value flags added.
template <float TrackEval::*F, int Mark_, int Flags, bool Rebuild>
SETTER(NodeSetFloat)
{
    RValue* v = SetterValue(argc, args);
    TrackEvalNode* n = Node(self);
    if (v == nullptr || n == nullptr) return;
    TrackEval& e = n->m_eval;
    // Stored before the rebuild below, which reads the field back from e.
    e.*F = FloatOf(v);
    // With Flags 0 this changes nothing; the rows for origin and image index or speed pass a bit
    // here that records the script's write.
    e.valueFlags |= Flags;
    // True for position, scale, rotation and origin, the inputs of the matrix. Gain, pitch,
    // falloff and image values do not go into it.
    if (Rebuild) RebuildMatrix(e);
    if (Mark_ != kNoMark) Mark(e, Mark_);
}

// Kind-gated read-only indices: the value on a node of that track kind, else -1.
template <int32_t TrackEval::*F, int32_t Kind>
GETTER(NodeGetIndex)
{
    if (GetterIndexed(argc, args)) return;
    // Reading the wrong node kind is not an error: spriteIndex on an audio node just answers -1.
    if (TrackEvalNode* n = Node(self)) SetReal(result, NodeKind(n) == Kind ? double(n->m_eval.*F) : -1.0);
}
GETTER(NodeGetInstanceID)
{
    // Unlike the other ids this one is returned as an instance reference. On nodes of other kinds
    // the reference holds -4.
    if (GetterIndexed(argc, args)) return;
    if (TrackEvalNode* n = Node(self))
        *result = MakeRef(REF_INSTANCE, NodeKind(n) == eSTT_Instance ? n->m_eval.instanceId : -4);
}
GETTER(NodeGetSequence)
{
    if (GetterIndexed(argc, args)) return;
    TrackEvalNode* n = Node(self);
    // A node of another kind, or one without a nested sequence, reads as -1 by way of Object.
    if (n != nullptr) Object(result, NodeKind(n) == eSTT_Sequence ? n->m_eval.nestedSequence : nullptr);
}

// Text-track numbers: read as Other on other nodes, written only on text nodes.
template <float TrackEval::*F, int Mark_>
GETTER(NodeGetTextFloat)
{
    if (GetterIndexed(argc, args)) return;
    if (TrackEvalNode* n = Node(self)) SetReal(result, NodeKind(n) == eSTT_Text ? double(n->m_eval.*F) : -1.0);
}
template <float TrackEval::*F, int Mark_>
SETTER(NodeSetTextFloat)
{
    RValue* v = SetterValue(argc, args);
    TrackEvalNode* n = Node(self);
    // Writes to a node that is not a text node are dropped without a message, and no bit is
    // marked.
    if (v == nullptr || n == nullptr || NodeKind(n) != eSTT_Text) return;
    n->m_eval.*F = FloatOf(v);
    Mark(n->m_eval, Mark_);
}

// The text-effect record, made with its initial values should it be missing.
TrackEvalTextEffects& Effects(TrackEval& e)
{
    // Allocated on first use, so nodes that never touch a text effect carry no record. The callers
    // below check for a text node first, which keeps reads on other nodes from creating one. A
    // read on a text node may create it.
    if (e.textEffects == nullptr) e.textEffects = new TrackEvalTextEffects();
    return *e.textEffects;
}
template <float TrackEvalTextEffects::*F>
GETTER(NodeGetEffectFloat)
{
    if (GetterIndexed(argc, args)) return;
    // Other nodes read as 0 here, whereas the text numbers above read as -1. The conditional keeps
    // Effects from being called for them.
    if (TrackEvalNode* n = Node(self))
        SetReal(result, NodeKind(n) == eSTT_Text ? double(Effects(n->m_eval).*F) : 0.0);
}
template <float TrackEvalTextEffects::*F, int Mark_>
SETTER(NodeSetEffectFloat)
{
    RValue* v = SetterValue(argc, args);
    TrackEvalNode* n = Node(self);
    if (v == nullptr || n == nullptr || NodeKind(n) != eSTT_Text) return;
    // Creates the record if needed and then writes through the returned reference. The bit in the
    // evaluated mask belongs to the whole node and not to the record.
    Effects(n->m_eval).*F = FloatOf(v);
    Mark(n->m_eval, Mark_);
}
template <bool TrackEvalTextEffects::*F>
GETTER(NodeGetEffectFlag)
{
    if (GetterIndexed(argc, args)) return;
    if (TrackEvalNode* n = Node(self))
        SetReal(result, NodeKind(n) == eSTT_Text && Effects(n->m_eval).*F ? 1.0 : 0.0);
}
template <bool TrackEvalTextEffects::*F>
SETTER(NodeSetEffectFlag)
{
    RValue* v = SetterValue(argc, args);
    TrackEvalNode* n = Node(self);
    if (v == nullptr || n == nullptr || NodeKind(n) != eSTT_Text) return;
    // The switches have no parameter number, so a write to them marks nothing.
    Effects(n->m_eval).*F = BOOL_RValue(v);
}

// A new array of reals.
void Reals(RValue* result, const double* values, int count)
{
    // Takes doubles, since a script's reals are doubles; callers with float data convert it first
    // into a local array.
    MakeArrayValue(result, nullptr);
    for (int i = count - 1; i >= 0; --i) {
        RValue c;
        SetReal(&c, values[i]);
        SET_RValue_Array(result, &c, nullptr, i);
    }
}
// An array value with element storage and exactly count elements, or null.
RefDynamicArrayOfRValue* ArrayOf(RValue* v, int count)
{
    // Kind, array and storage are tested in this order, because each test reads through what the
    // one before has established.
    if (v->Kind() != VALUE_ARRAY || v->pArray == nullptr || v->pArray->m_Array == nullptr) return nullptr;
    // The length must match exactly: longer arrays are refused like shorter ones, and the caller
    // words the error.
    return v->pArray->length == count ? v->pArray : nullptr;
}

// Text-effect colours: [alpha, red, green, blue]; the alpha is a float of its own,
// the colour word holds red in its low byte.
template <uint32_t TrackEvalTextEffects::*W, float TrackEvalTextEffects::*A, int Mark_>
GETTER(NodeGetEffectColour)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr) return;
    const int32_t index = argc >= 1 ? IndexOf(args[0]) : ARRAY_INDEX_NO_INDEX;
    // The zeros are the answer for nodes that are not text nodes: a whole read gives [0, 0, 0, 0].
    double c[4] = {0.0, 0.0, 0.0, 0.0};
    if (NodeKind(n) == eSTT_Text) {
        TrackEvalTextEffects& fx = Effects(n->m_eval);
        // The alpha is copied as stored and not scaled; it is a float already.
        c[0] = fx.*A;
        // i = 0 takes the low byte, red, into c[1]. A colour word 0x0000FF with alpha 0.5 gives
        // [0.5, 1, 0, 0].
        for (int i = 0; i < 3; ++i) c[i + 1] = double((fx.*W >> (8 * i)) & 0xFF) / 255.0;
    }
    if (index == ARRAY_INDEX_NO_INDEX) {
        Reals(result, c, 4);
        return;
    }
    // Decided before the range check, so on other nodes an index outside 0..3 reads as 0 too and
    // raises no error.
    if (NodeKind(n) != eSTT_Text) {
        SetReal(result, 0.0);
        return;
    }
    // The unsigned cast folds two tests into one: -1 becomes 4294967295 and fails like 4 does.
    if (uint32_t(index) >= 4u) {
        QFError("trying to access index %d from an array with 4 elements", index);
        return;
    }
    SetReal(result, c[index]);
}
template <uint32_t TrackEvalTextEffects::*W, float TrackEvalTextEffects::*A, int Mark_>
SETTER(NodeSetEffectColour)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr || argc < 1 || args[0] == nullptr || NodeKind(n) != eSTT_Text) return;
    TrackEvalTextEffects& fx = Effects(n->m_eval);
    RValue* v = args[0];
    const int32_t index = IndexOf(args[1]);
    if (index != ARRAY_INDEX_NO_INDEX) {
        // Error paths in this setter return before the mark at the end, so a refused write does
        // not count as a script value.
        if (uint32_t(index) > 3u) {
            QFError("Trying to access index %d from an array with 4 elements", index);
            return;
        }
        // Index 0 goes to the separate alpha float, unlimited and unscaled. Indices 1 to 3 address
        // bytes of the colour word.
        if (index == 0) {
            fx.*A = FloatOf(v);
        } else {
            // Index 1, red, gives shift 0, index 2 gives 8 and index 3 gives 16. The byte is
            // cleared before the new one is merged in.
            const int shift = 8 * (index - 1);
            fx.*W = (fx.*W & ~(0xFFu << shift)) | ByteOf(REAL_RValue_Ex(v)) << shift;
        }
    } else if (v->Kind() == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* a = ArrayOf(v, 4);
        if (a == nullptr) {
            QFError("Invalid array passed to text effect colour property");
            return;
        }
        fx.*A = FloatOf(&a->m_Array[0]);
        // The word is built afresh from elements 1 to 3, so nothing of the old colour remains.
        fx.*W = ByteOf(REAL_RValue_Ex(&a->m_Array[1])) | ByteOf(REAL_RValue_Ex(&a->m_Array[2])) << 8 |
                ByteOf(REAL_RValue_Ex(&a->m_Array[3])) << 16;
    } else {
        const uint32_t c = uint32_t(INT64_RValue(v));   // 0xAARRGGBB passes 2^31
        fx.*A = float(double((c >> 24) & 0xFF) / 255.0);
        // Red and blue trade places, as the packed number has red at bit 16 and the stored word
        // has it at bit 0. 0xFF112233 becomes 0x332211, with an alpha of 1.
        fx.*W = ((c >> 16) & 0xFF) | (c & 0xFF00) | ((c & 0xFF) << 16);
    }
    Mark(n->m_eval, Mark_);
}

// Colour multiply and add: stored red, green, blue, alpha; scripts see alpha first.
constexpr int kScriptChannel[4] = {3, 0, 1, 2};

// One template serves both colours: Add picks the added colour when true and the multiplied one
// when false.
template <bool Add>
GETTER(NodeGetColour)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr) return;
    const float* rgba = Add ? n->m_eval.colourAdd : n->m_eval.colourMultiply;
    const int32_t index = argc >= 1 ? IndexOf(args[0]) : ARRAY_INDEX_NO_INDEX;
    if (index == ARRAY_INDEX_NO_INDEX) {
        double c[4];
        // kScriptChannel turns a script position into a stored one: position 0, alpha, comes from
        // slot 3 and position 1, red, from slot 0.
        for (int i = 0; i < 4; ++i) c[i] = rgba[kScriptChannel[i]];
        Reals(result, c, 4);
        return;
    }
    // Catches negative indices as well, by way of the unsigned cast.
    if (uint32_t(index) >= 4u) {
        QFError("trying to access index %d from an array with 4 elements", index);
        return;
    }
    SetReal(result, rgba[kScriptChannel[index]]);
}
template <bool Add>
SETTER(NodeSetColour)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr || argc < 1 || args[0] == nullptr) return;
    // Four floats per colour, so values above 1 or below 0 are kept as written; nothing is limited
    // or packed into bytes.
    float* rgba = Add ? n->m_eval.colourAdd : n->m_eval.colourMultiply;
    RValue* v = args[0];
    const int32_t index = IndexOf(args[1]);
    if (index != ARRAY_INDEX_NO_INDEX) {
        if (uint32_t(index) >= 4u) {
            QFError("Trying to access index %d from an array with 4 elements", index);
            return;
        }
        rgba[kScriptChannel[index]] = FloatOf(v);
        return;
    }
    if (v->Kind() == VALUE_ARRAY) {
        RefDynamicArrayOfRValue* a = ArrayOf(v, 4);
        if (a == nullptr) {
            QFError(Add ? "Invalid array passed to colorAdd property" : "Invalid array passed to colorMultiply property");
            return;
        }
        // Elements arrive alpha first and are spread over the stored order by the same table the
        // getter uses, so a value read and written back is unchanged.
        for (int i = 0; i < 4; ++i) rgba[kScriptChannel[i]] = FloatOf(&a->m_Array[i]);
    } else {
        const uint32_t c = uint32_t(INT64_RValue(v));   // 0xAARRGGBB passes 2^31
        // Listed in script order, alpha, red, green, blue, to match kScriptChannel. 0x80FF0000
        // gives alpha 128/255, about 0.502, red 1, green 0 and blue 0.
        const int shifts[4] = {24, 16, 8, 0};
        for (int i = 0; i < 4; ++i) rgba[kScriptChannel[i]] = float(double((c >> shifts[i]) & 0xFF) / 255.0);
    }
    Mark(n->m_eval, Add ? eT_BlendAdd : eT_BlendMultiply);
}

GETTER(NodeGetMatrix)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr) return;
    const int32_t index = argc >= 1 ? IndexOf(args[0]) : ARRAY_INDEX_NO_INDEX;
    if (index == ARRAY_INDEX_NO_INDEX) {
        double m[16];
        // Widens the sixteen floats to the doubles Reals takes. The script's index follows the
        // order of the matrix's own array.
        for (int i = 0; i < 16; ++i) m[i] = n->m_eval.matrix.m[i];
        Reals(result, m, 16);
        return;
    }
    if (uint32_t(index) >= 16u) {
        QFError("trying to access index %d from an array with 16 elements", index);
        return;
    }
    SetReal(result, n->m_eval.matrix.m[index]);
}
SETTER(NodeSetMatrix)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr || argc < 1 || args[0] == nullptr) return;
    RValue* v = args[0];
    const int32_t index = IndexOf(args[1]);
    if (index != ARRAY_INDEX_NO_INDEX) {
        if (uint32_t(index) >= 16u) {
            QFError("Trying to access index %d from an array with 16 elements", index);
            return;
        }
        // One element is replaced and the other fifteen stay.
        n->m_eval.matrix.m[index] = FloatOf(v);
    } else {
        // A value that is not an array ends up in the error below too, since ArrayOf gives null
        // for it.
        RefDynamicArrayOfRValue* a = ArrayOf(v, 16);
        if (a == nullptr) {
            QFError("Invalid array passed to matrix property");
            return;
        }
        for (int i = 0; i < 16; ++i) n->m_eval.matrix.m[i] = FloatOf(&a->m_Array[i]);
    }
    // The matrix stands for rotation, position and scale together, so the three bits are set for a
    // write of even one element. The separate x, y, scale and rotation fields are not updated, and
    // a later write to posx rebuilds the matrix from them.
    Mark(n->m_eval, eT_Rotation);
    Mark(n->m_eval, eT_Position);
    Mark(n->m_eval, eT_Scale);
}

// A node without a track reads as -1.
GETTER(NodeGetTrack) { if (!GetterIndexed(argc, args)) if (TrackEvalNode* n = Node(self)) Object(result, n->m_track); }
// A node without a parent reads as -1 in the same way.
GETTER(NodeGetParent) { if (!GetterIndexed(argc, args)) if (TrackEvalNode* n = Node(self)) Object(result, n->m_parent); }
GETTER(NodeGetChildren)
{
    TrackEvalNode* n = Node(self);
    if (n == nullptr) return;
    std::vector<QFObjectBase*> nodes;
    // Direct children only, in list order; deeper nodes are reached through the children's own
    // "activeTracks".
    for (TrackEvalNode* c = n->m_firstChild; c != nullptr; c = c->m_next) nodes.push_back(c);
    List(result, argc, args, nodes, kArrayRead);
}

using FX = TrackEvalTextEffects;
using TE = TrackEval;
// Builds one table row. The arguments become template arguments, so a wrong field name fails to
// compile instead of failing in a script.
#define NODE_FLOAT(name, field, mark, flags, rebuild) \
    {name, NodeGetFloat<&TE::field>, NodeSetFloat<&TE::field, mark, flags, rebuild>}
// The getter takes the mark as well, though it does not use it; both templates are declared with
// the same parameters.
#define NODE_TEXT(name, field, mark) {name, NodeGetTextFloat<&TE::field, mark>, NodeSetTextFloat<&TE::field, mark>}
#define NODE_EFFECT(name, field, mark) {name, NodeGetEffectFloat<&FX::field>, NodeSetEffectFloat<&FX::field, mark>}
// Word and alpha are passed as a pair, since one script property covers both fields. Mixing the
// fields of two colours would compile, so the pairs have to be matched by eye.
#define NODE_EFFECT_COLOUR(name, word, alpha, mark) \
    {name, NodeGetEffectColour<&FX::word, &FX::alpha, mark>, NodeSetEffectColour<&FX::word, &FX::alpha, mark>}
// Takes no mark, because the flag setter sets none.
#define NODE_FLAG(name, field) {name, NodeGetEffectFlag<&FX::field>, NodeSetEffectFlag<&FX::field>}

// Origin writes mark nothing in the evaluated mask: no parameter bit stands for the
// origin, and the value flags already tell evaluation to keep the script's value.
const PropListEntry kEvalNodeProperties[] = {
    NODE_FLOAT("posx", x, eT_Position, 0, true),
    NODE_FLOAT("posy", y, eT_Position, 0, true),
    NODE_FLOAT("rotation", rotation, eT_Rotation, 0, true),
    NODE_FLOAT("scalex", xScale, eT_Scale, 0, true),
    NODE_FLOAT("scaley", yScale, eT_Scale, 0, true),
    NODE_FLOAT("xorigin", xOrigin, kNoMark, eTEF_XOriginByScript, true),
    NODE_FLOAT("yorigin", yOrigin, kNoMark, eTEF_YOriginByScript, true),
    NODE_FLOAT("gain", gain, eT_Gain, 0, false),
    NODE_FLOAT("pitch", pitch, eT_Pitch, 0, false),
    NODE_FLOAT("falloffRef", falloffRef, eT_Falloff, 0, false),
    NODE_FLOAT("falloffMax", falloffMax, eT_Falloff, 0, false),
    NODE_FLOAT("falloffFactor", falloffFactor, eT_Falloff, 0, false),
    NODE_FLOAT("imageindex", imageIndex, eT_ImageIndex, eTEF_ImageIndexSet, false),
    NODE_FLOAT("imagespeed", imageSpeed, eT_ImageSpeed, eTEF_ImageSpeedSet, false),
    {"matrix", NodeGetMatrix, NodeSetMatrix},
    {"colormultiply", NodeGetColour<false>, NodeSetColour<false>},
    {"colourmultiply", NodeGetColour<false>, NodeSetColour<false>},
    {"coloradd", NodeGetColour<true>, NodeSetColour<true>},
    {"colouradd", NodeGetColour<true>, NodeSetColour<true>},
    {"spriteIndex", NodeGetIndex<&TE::spriteIndex, eSTT_Graphic>, nullptr},
    {"emitterIndex", NodeGetIndex<&TE::emitterIndex, eSTT_Audio>, nullptr},
    {"soundIndex", NodeGetIndex<&TE::soundIndex, eSTT_Audio>, nullptr},
    {"instanceID", NodeGetInstanceID, nullptr},
    {"particleSystemID", NodeGetIndex<&TE::particleSystemId, eSTT_Particle>, nullptr},
    {"sequenceID", NodeGetIndex<&TE::sequenceId, eSTT_Sequence>, nullptr},
    {"sequence", NodeGetSequence, nullptr},
    NODE_TEXT("frameSizeX", frameWidth, eT_FrameSize),
    NODE_TEXT("frameSizeY", frameHeight, eT_FrameSize),
    NODE_TEXT("characterSpacing", characterSpacing, eT_CharacterSpacing),
    NODE_TEXT("lineSpacing", lineSpacing, eT_LineSpacing),
    NODE_TEXT("paragraphSpacing", paragraphSpacing, eT_ParagraphSpacing),
    NODE_EFFECT("thickness", thickness, eT_TextEffect_Thickness),
    NODE_EFFECT_COLOUR("coreColor", coreColour, coreAlpha, eT_TextEffect_CoreColour),
    NODE_EFFECT_COLOUR("coreColour", coreColour, coreAlpha, eT_TextEffect_CoreColour),
    NODE_EFFECT("glowStart", glowStart, eT_TextEffect_GlowStart),
    NODE_EFFECT("glowEnd", glowEnd, eT_TextEffect_GlowEnd),
    NODE_EFFECT_COLOUR("glowColor", glowColour, glowAlpha, eT_TextEffect_GlowColour),
    NODE_EFFECT_COLOUR("glowColour", glowColour, glowAlpha, eT_TextEffect_GlowColour),
    NODE_EFFECT("outlineDist", outlineDist, eT_TextEffect_OutlineDist),
    NODE_EFFECT_COLOUR("outlineColor", outlineColour, outlineAlpha, eT_TextEffect_OutlineColour),
    NODE_EFFECT_COLOUR("outlineColour", outlineColour, outlineAlpha, eT_TextEffect_OutlineColour),
    NODE_EFFECT("shadowSoftness", shadowSoftness, eT_TextEffect_ShadowSoftness),
    NODE_EFFECT("shadowOffsetX", shadowOffsetX, eT_TextEffect_ShadowOffset),
    NODE_EFFECT("shadowOffsetY", shadowOffsetY, eT_TextEffect_ShadowOffset),
    NODE_EFFECT_COLOUR("shadowColor", shadowColour, shadowAlpha, eT_TextEffect_ShadowColour),
    NODE_EFFECT_COLOUR("shadowColour", shadowColour, shadowAlpha, eT_TextEffect_ShadowColour),
    NODE_FLAG("effectsEnabled", enabled),
    NODE_FLAG("glowEnabled", glowEnabled),
    NODE_FLAG("outlineEnabled", outlineEnabled),
    NODE_FLAG("dropShadowEnabled", dropShadowEnabled),
    {"track", NodeGetTrack, nullptr},
    {"parent", NodeGetParent, nullptr},
    {"activeTracks", NodeGetChildren, nullptr},
};
#undef NODE_FLOAT
#undef NODE_TEXT
#undef NODE_EFFECT
#undef NODE_EFFECT_COLOUR
#undef NODE_FLAG

#undef GETTER
#undef SETTER

// One entry per script-visible class. The first four fields are fixed; the last is filled in while
// the program runs, which is why g_classes is not const.
struct ClassTable {
    // The name given to an object unless its creator passes another one.
    const char* className;
    // The name of the shared prototype object; a null here would make SequenceObject_Setup do
    // nothing but name the object.
    const char* protoName;
    const PropListEntry* props;
    // Taken from the table with std::size in g_classes, so adding a property row needs no second
    // edit.
    int count;
    // Starts as null and is passed by address to the shared constructor, so that objects of one
    // class can share the prototype kept here.
    QFObjectBase* prototype;
};

// Indexed directly with an eSequenceClass value, so the rows must stand in the order of that
// enumeration. A row inserted in the wrong place would give objects of the later classes the wrong
// properties.
ClassTable g_classes[] = {
    {"Sequence", "SequencePrototype", kSequenceProperties, int(std::size(kSequenceProperties)), nullptr},
    {"SequenceTrack", "SequenceTrackPrototype", kTrackProperties, int(std::size(kTrackProperties)), nullptr},
    {"SequenceRealTrack", "SequenceRealTrackPrototype", kParameterTrackProperties,
     int(std::size(kParameterTrackProperties)), nullptr},
    {"SequenceColourTrack", "SequenceColourPrototype", kParameterTrackProperties,
     int(std::size(kParameterTrackProperties)), nullptr},
    {"SequenceAudioEffectTrack", "SequenceAudioEffectTrackPrototype", kParameterTrackProperties,
     int(std::size(kParameterTrackProperties)), nullptr},
    {"SequenceClipMaskTrack", "SequenceClipMaskTrackPrototype", kClipMaskTrackProperties,
     int(std::size(kClipMaskTrackProperties)), nullptr},
    {"SequenceInstance", "SequenceInstancePrototype", kInstanceProperties, int(std::size(kInstanceProperties)), nullptr},
    {"SequenceKeyframe", "SequenceKeyframePrototype", kKeyframeProperties, int(std::size(kKeyframeProperties)), nullptr},
    {"SequenceKeyframeData", "SequenceKeyframeDataPrototype", kKeyProperties, int(std::size(kKeyProperties)), nullptr},
    {"AnimationCurve", "AnimationCurvePrototype", kCurveProperties, int(std::size(kCurveProperties)), nullptr},
    {"AnimationCurveChannel", "AnimationCurveChannelPrototype", kChannelProperties, int(std::size(kChannelProperties)),
     nullptr},
    {"CurvePoint", "CurvePointPrototype", kPointProperties, int(std::size(kPointProperties)), nullptr},
    {"SequenceEvalNode", "SequenceEvalNodePrototype", kEvalNodeProperties, int(std::size(kEvalNodeProperties)), nullptr},
#define KEY_CLASS(name, props) {name, name "Prototype", props, int(std::size(props)), nullptr}
    KEY_CLASS("SequenceGraphicKeyframeData", kGraphicKeyProperties),
    KEY_CLASS("SequenceInstanceKeyframeData", kInstanceKeyProperties),
    KEY_CLASS("SequenceParticleKeyframeData", kParticleKeyProperties),
    KEY_CLASS("SequenceSequenceKeyframeData", kSequenceKeyProperties),
    KEY_CLASS("SequenceAudioKeyframeData", kAudioKeyProperties),
    KEY_CLASS("SequenceTextKeyframeData", kTextKeyProperties),
    KEY_CLASS("SequenceBoolKeyframeData", kBoolKeyProperties),
    KEY_CLASS("SequenceStringKeyframeData", kStringKeyProperties),
    KEY_CLASS("SequenceSpriteFramesKeyframeData", kFramesKeyProperties),
    KEY_CLASS("SequenceColourKeyframeData", kColourKeyProperties),
    KEY_CLASS("SequenceRealKeyframeData", kRealKeyProperties),
    KEY_CLASS("SequenceAudioEffectKeyframeData", kEffectKeyProperties),
    KEY_CLASS("SequenceMessageEventKeyframeData", kMessageKeyProperties),
#undef KEY_CLASS
};

// The keyframe store object's own "keyframes": read like a track's, replaced only whole.
void StoreGetKeyframes(QFObjectBase* self, QFObjectBase*, RValue* result, int argc, RValue** args)
{
    // Stores share one kind, which is checked here as for the other objects; a different object
    // leaves the result untouched.
    if (auto* store = As<IKeyframeStore>(self, OBJECT_KIND_SEQUENCE_KEYFRAME_STORE))
        List(result, argc, args, KeyframeList(store), kArrayRead);
}
void StoreSetKeyframes(QFObjectBase* self, QFObjectBase*, RValue*, int argc, RValue** args)
{
    auto* store = As<IKeyframeStore>(self, OBJECT_KIND_SEQUENCE_KEYFRAME_STORE);
    // args[1] is read next, so the count is checked first. A null value in args[0] is left to
    // SetKeyframeList, which ignores it.
    if (store == nullptr || argc < 1) return;
    // Refused here because SetKeyframeList itself would accept an index; a track's "keyframes"
    // does allow it.
    if (IndexOf(args[1]) != ARRAY_INDEX_NO_INDEX) {
        QFError("Can't currently set an individual element of the keyframes property");
        return;
    }
    SetKeyframeList(store, argc, args, {"keyframes", "Track data is corrupted"});
}

}  // namespace

// Stores have no row in g_classes, so the property is put on the single object and not on a shared
// prototype.
void KeyframeStore_AddProperty(IKeyframeStore* store)
{
    // Does nothing before the variable tables exist, as property names need them. Such a store is
    // usable from native code but has no script property.
    if (store != nullptr && Code_Variable_InstanceTableExists())
        store->SetProperty("keyframes", false, StoreGetKeyframes, StoreSetKeyframes, 0);
}

// The common entry for the constructors below: which selects the property table and prototype,
// className may replace the displayed name. The replacement has no influence on the properties.
void SequenceObject_Setup(QFObjectBase* obj, eSequenceClass which, const char* className)
{
    ClassTable& c = g_classes[which];
    // Property names need the variable tables; objects made before them keep their class name.
    if (c.protoName == nullptr || !Code_Variable_InstanceTableExists()) {
        // The pointer is stored and not copied, so the name has to outlive the object; string
        // literals do.
        obj->m_class = className != nullptr ? className : c.className;
        return;
    }
    // The address of the slot in g_classes is passed, not its value, so the constructor can keep
    // the prototype there for later objects of this class.
    JS_SharedPrototypeObjectConstructor(obj, &c.prototype, className != nullptr ? className : c.className, c.protoName,
                                        c.props, c.count);
}

void JS_SequenceObjectConstructor(QFObjectBase* obj)
{
    // The class is set up first and the event variables are added to the finished object.
    SequenceObject_Setup(obj, eSC_Sequence);
    static const char* const kEventVariables[] = {
        "event_create",     "event_destroy",  "event_clean_up",     "event_step",
        "event_step_begin", "event_step_end", "event_async_system", "event_broadcast_message",
    };
    // The variables belong to each sequence and not to the prototype, so one sequence can have its
    // own handlers. The -1 is the starting value, present before a script assigns anything.
    if (Code_Variable_InstanceTableExists())
        for (const char* name : kEventVariables) obj->Add(name, -1.0, 0);
}

// The thin wrappers differ just in the class they choose; the display name is the one from the
// table.
void JS_SequenceInstanceObjectConstructor(QFObjectBase* obj) { SequenceObject_Setup(obj, eSC_Instance); }
void JS_SequenceTrackObjectConstructor(QFObjectBase* obj) { SequenceObject_Setup(obj, eSC_Track); }
// Chooses the plain key table, whose one property is "channel".
void JS_SequenceKeyframeDataConstructor(QFObjectBase* obj) { SequenceObject_Setup(obj, eSC_KeyframeData); }
void JS_SequenceKeyframeObjectConstructor(QFObjectBase* obj) { SequenceObject_Setup(obj, eSC_Keyframe); }

namespace {

void SetupHeldObject(RValue& value, eSequenceClass which)
{
    // A value that holds no object is ignored, so the wrappers below need no check of their own.
    if (value.Kind() == VALUE_OBJECT && value.pObj != nullptr) SequenceObject_Setup(value.pObj, which);
}

}  // namespace

// The constructors from here on take the value that holds the object and not the object itself.
void JS_SequenceEvalNodeObjectConstructor(RValue& value) { SetupHeldObject(value, eSC_EvalNode); }
void JS_SequenceRealTrackObjectConstructor(RValue& value) { SetupHeldObject(value, eSC_RealTrack); }
void JS_SequenceColourTrackObjectConstructor(RValue& value) { SetupHeldObject(value, eSC_ColourTrack); }
// Real, colour and audio effect tracks use the same property table but separate prototypes and
// class names.
void JS_SequenceAudioEffectTrackObjectConstructor(RValue& value) { SetupHeldObject(value, eSC_AudioEffectTrack); }

void JS_SequenceKeyframeStoreObjectConstructor(QFObjectBase* obj)
{
    // The generic setup is skipped while the variable tables are missing, but the class name below
    // is set in both cases.
    if (Code_Variable_InstanceTableExists()) {
        // The generic constructor works on a value, so the object is wrapped in a local one for
        // the call.
        RValue self;
        SetUndefined(&self);
        SetObjectResult(self, obj);
        JS_GenericObjectConstructor(self, nullptr, nullptr, 0, nullptr);
    }
    obj->m_class = "SequenceKeyframeStore";       // over the generic "Object"
}

// Turns a track name into its built-in number. Several names may share one, mostly old and new
// spellings: "rotation" and "image_angle" both give 8, "blend_multiply" and "image_blend" both
// give 10. The numbers have gaps and the table is not sorted by them.
int32_t BuiltinTrackNumber(const char* name)
{
    // Local to the function, as nothing else needs the table.
    struct Entry {
        const char* name;
        int32_t number;
    };
    // Upper and lower case in these names does not matter, as the comparison ignores it;
    // "texteffect_" and "textEffect_" are equivalent. Adding a spelling just takes another row
    // with the existing number.
    static const Entry kNames[] = {
        {"position", 14}, {"scale", 15}, {"gain", 5}, {"pitch", 6}, {"falloff", 7}, {"rotation", 8},
        {"image_angle", 8}, {"blend_add", 9}, {"blend_multiply", 10}, {"image_blend", 10}, {"mask", 12},
        {"subject", 13}, {"origin", 16}, {"image_speed", 17}, {"image_index", 18}, {"frameSize", 20},
        {"frame_size", 20}, {"characterSpacing", 21}, {"character_spacing", 21}, {"lineSpacing", 22},
        {"line_spacing", 22}, {"paragraphSpacing", 23}, {"paragraph_spacing", 23}, {"texteffect_thickness", 24},
        {"texteffect_coreColour", 25}, {"texteffect_glowStart", 26}, {"texteffect_glowEnd", 27},
        {"texteffect_glowColour", 28}, {"texteffect_outlineDist", 29}, {"texteffect_outlineColour", 30},
        {"textEffect_shadowSoftness", 31}, {"textEffect_shadowOffset", 32}, {"textEffect_shadowColour", 33},
        {"audioEffect_bus", 34}, {"audioEffect_bitcrusher", 35}, {"audioEffect_compressor", 36},
        {"audioEffect_delay", 37}, {"audioEffect_gain", 38}, {"audioEffect_hishelf", 39}, {"audioEffect_hpf2", 40},
        {"audioEffect_loshelf", 41}, {"audioEffect_lpf2", 42}, {"audioEffect_peakeq", 43},
        {"audioEffect_reverb1", 44}, {"audioEffect_tremolo", 45},
    };
    // strcasecmp must not be given null, so a track without a name is answered here, with the same
    // 0 as an unknown name.
    if (name == nullptr) return 0;
    // A linear search that stops at the first match. "Image_Angle" matches "image_angle" and gives
    // 8.
    for (const Entry& e : kNames)
        if (strcasecmp(name, e.name) == 0) return e.number;
    // 0 is used by no row of the table, so it can stand for "not a built-in name".
    return 0;
}

#undef TRACK_PROPERTIES
