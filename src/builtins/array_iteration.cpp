// Array built-ins that walk a stretch of an array: searches, tests, visits, folds,
// filters, maps, unique, reverse, and the combining of several arrays.
//
// Relies on the walk rule (computeIterationValues, arrays.cpp), QFCompareVal, the
// 64-bit value hash and CALL_RValue for callbacks.
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "builtins/arrays.h"
#include "core/qf_value.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/value_compare.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/js_functions.h"

namespace {

// ---------------------------------------------------------------- the common part

// What unique, union and intersection take as one value: the 64-bit value hash, except
// that a string is the same only as a string of the same text. A string's hash is a
// CRC-32, which other texts ("plumless" and "buckeroo") and plain integers share, and
// taken alone it dropped values that were not the same.
struct SameValue {
    int64_t hash = 0;
    bool isText = false;
    std::string text;
    // Hash, kind and text must all agree, so a number whose hash equals a string's CRC-32 stays a
    // different value.
    bool operator==(const SameValue&) const = default;
};

struct SameValueHash {
    // The text is left out on purpose: equal keys still hash alike, and two texts with the same
    // CRC-32 merely share a bucket, where operator== tells them apart.
    size_t operator()(const SameValue& v) const { return std::hash<int64_t>()(v.hash) ^ size_t(v.isText); }
};

SameValue SameValueOf(const RValue& v)
{
    SameValue key{HASH_RValue64(&v), false, {}};
    if ((v.kind & MASK_KIND_RVALUE) == VALUE_STRING) {
        // Set even when the string has no text behind it, so such a value is still kept apart from
        // non-strings with the same hash.
        key.isText = true;
        if (v.pRefString != nullptr && v.pRefString->m_thing != nullptr) key.text = v.pRefString->m_thing;
    }
    return key;
}

using SameValueSet = std::unordered_set<SameValue, SameValueHash>;

// A walk's array, callee and stretch, read from (array, [callee or value], [offset], [length]).
struct Walk {
    // Borrowed from the argument: the destructor releases the callee but not the array.
    RefDynamicArrayOfRValue* array = nullptr;
    RValue callee;                                // a copy of the callback (undefined when none)
    ArrayWalk walk;
    // Stays false on each early return of ReadWalk, so callers set their default result first and
    // just leave.
    bool ok = false;                              // false: give the default result

    // The callee must be a valid value from the start, because the destructor releases it even
    // when ReadWalk gave up before copying one.
    Walk() { SetUndefined(&callee); }
    ~Walk() { FREE_RValue(&callee); }
    // A copy would make two destructors release the same callee.
    Walk(const Walk&) = delete;
    Walk& operator=(const Walk&) = delete;

    // Turns a step number into an array index. Start 4 with step -1 maps k = 0, 1, 2 to 4, 3, 2.
    int At(int k) const { return walk.start + k * walk.step; }
};

// Reads the array (writable for in-place forms), the callback at index 1 when
// withCallee, and the offset and length that follow at `rangeAt`; gives the bounds
// warning with the name.
void ReadWalk(Walk& w, int argc, RValue* args, CInstance* self, CInstance* other, bool writable, bool withCallee,
              int rangeAt, const char* name)
{
    PaddedArgs<2> a(argc, args);
    w.array = QFGetArray(a.get(), 0, writable);
    if (w.array == nullptr) return;
    if (withCallee) {
        RValue* m = QFGetMethod(a.get(), 1, self, other);
        if (m == nullptr) return;
        // Holds the callback in a value of the walk's own, so it lasts as long as the walk
        // whatever the callee does to the arguments.
        COPY_RValue(&w.callee, m);
    }
    const int len = w.array->length;
    // Offset and length are read from the raw args, so argc guards each one. With rangeAt 2 they
    // are args[2] and args[3]; with 1, args[1] and args[2].
    const double offset = argc > rangeAt ? QFGetReal(args, rangeAt) : 0.0;
    const double length = argc > rangeAt + 1 ? QFGetReal(args, rangeAt + 1) : double(len);
    // Length 5 accepts offsets from -5 to 4. Zero is exempt so that an empty array passes without
    // a warning, and NaN is left to computeIterationValues.
    if (offset != 0.0 && !std::isnan(offset) && (offset < -len || offset >= len)) {
        QFWarning("%s :: index is not within the array bounds.\n", name);
        return;
    }
    w.walk = computeIterationValues(len, offset, length);
    w.ok = true;
}

// Calls the walk's callee with (element copy, index) and gives its answer as a bool.
// The element may have gone (a callee may shrink the array): it reads as undefined.
bool Ask(Walk& w, CInstance* self, CInstance* other, int index, RValue* answerOut = nullptr)
{
    RValue call[2];
    SetUndefined(&call[0]);
    if (index < w.array->length) COPY_RValue(&call[0], &w.array->m_Array[index]);
    SetReal(&call[1], index);
    RValue answer;
    SetUndefined(&answer);
    // A script error leaves through here as an exception; the element copy and the answer are
    // released first, as these values are freed by hand. The index in call[1] is a plain number
    // and needs no release.
    try {
        CALL_RValue(self, other, &answer, &w.callee, 2, call);
    } catch (...) {
        FREE_RValue(&call[0]);
        FREE_RValue(&answer);
        throw;
    }
    FREE_RValue(&call[0]);
    // Read before the answer is handed over or released.
    const bool yes = BOOL_RValue(&answer);
    // A plain struct assignment that passes ownership to the caller, who must free it. Whatever
    // answerOut held is overwritten without being released.
    if (answerOut != nullptr) *answerOut = answer;
    else FREE_RValue(&answer);
    return yes;
}

// Numbers within g_TWSMathEpsilon count as equal here, unlike in unique, union and intersection,
// which compare by SameValue.
bool Equal(const RValue& a, const RValue& b) { return QFCompareVal(&a, &b, g_TWSMathEpsilon, false) == 0; }

// The element at index, or undefined once a callee has shrunk the array.
const RValue& ElementOr(const RefDynamicArrayOfRValue* array, int index)
{
    // Static, because the function returns a reference that must outlive the call.
    static const RValue undefined = {{.v64 = 0}, 0, VALUE_UNDEFINED};
    return index >= 0 && index < array->length ? array->m_Array[index] : undefined;
}

// Cuts a new array to n elements, releasing the slots cut off.
void CutTo(RValue& arrayValue, int n)
{
    RefDynamicArrayOfRValue* array = arrayValue.pArray;
    // Slots are released before the length drops, while they are still counted as part of the
    // array. Length 5 cut to 3 frees slots 3 and 4; an n at or above the length changes nothing.
    for (int i = n; i < array->length; ++i) FREE_RValue(&array->m_Array[i]);
    if (n < array->length) array->length = n;
}

void PutItem(RValue& arrayValue, int index, const RValue& value)
{
    // The cast is there because SET_RValue_Array takes a non-const pointer.
    SET_RValue_Array(&arrayValue, const_cast<RValue*>(&value), nullptr, index);
}

}  // namespace

// ---------------------------------------------------------------- searching and testing

void F_ArrayFindIndex(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Set first, so a bad array, callback or offset gives the same answer as no match.
    SetResultReal(result, -1.0);
    Walk w;
    ReadWalk(w, argc, args, self, other, false, true, 2, "array_find_index");
    if (!w.ok) return;
    for (int k = 0; k < w.walk.count; ++k) {
        if (Ask(w, self, other, w.At(k))) {
            // Gives the position in the array, not the step number: a match at k = 1 in a stretch
            // starting at 3 with step 1 returns 4.
            SetResultReal(result, w.At(k));
            return;
        }
    }
}

namespace {

// The index of the first element of the stretch equal to args[1], or -1.
int FindValue(int argc, RValue* args, const char* name, bool* ok)
{
    // No callback is involved, so self and other can be null: ReadWalk uses them just to resolve a
    // callee.
    Walk w;
    ReadWalk(w, argc, args, nullptr, nullptr, false, false, 2, name);
    *ok = w.ok;
    if (!w.ok) return -1;
    // Padded, so that element 1 can be read even when the script passed one argument.
    PaddedArgs<2> a(argc, args);
    for (int k = 0; k < w.walk.count; ++k)
        if (Equal(ElementOr(w.array, w.At(k)), a.get()[1])) return w.At(k);
    // Reached when no element of the stretch matches; a failed read returns the same -1 above.
    return -1;
}

}  // namespace

void F_ArrayGetIndex(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    bool ok = false;
    SetResultReal(result, FindValue(argc, args, "array_get_index", &ok));
}

void F_ArrayContains(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    bool ok = false;
    SetBoolResult(result, false);
    // Index 0 is a valid hit, hence the test against zero rather than for a non-zero value.
    SetBoolResult(result, FindValue(argc, args, "array_contains", &ok) >= 0);
}

void F_ArrayContainsExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetBoolResult(result, false);
    PaddedArgs<2> a(argc, args);
    RefDynamicArrayOfRValue* array = QFGetArray(a.get(), 0, false);
    if (array == nullptr) return;
    const RefDynamicArrayOfRValue* values = QFGetArray(a.get(), 1, false);
    if (values == nullptr) return;
    // No values to look for: true at once, whatever the stretch (no bounds warning).
    if (values->length == 0) {
        SetBoolResult(result, true);
        return;
    }
    // Optional third argument, which moves the offset and length to positions 3 and 4.
    const bool all = argc > 2 && QFGetBool(args, 2);
    Walk w;
    w.array = array;
    const int len = array->length;
    const double offset = argc > 3 ? QFGetReal(args, 3) : 0.0;
    const double length = argc > 4 ? QFGetReal(args, 4) : double(len);
    if (offset != 0.0 && !std::isnan(offset) && (offset < -len || offset >= len)) {
        QFWarning("%s", "array_contains_ext :: index is not within the array bounds.\n");
        return;
    }
    const ArrayWalk walk = computeIterationValues(len, offset, length);
    int matched = 0;
    for (int k = 0; k < walk.count; ++k) {
        const RValue& e = array->m_Array[walk.start + k * walk.step];
        bool hit = false;
        for (int v = 0; v < values->length && !hit; ++v) hit = Equal(e, values->m_Array[v]);
        if (!hit) continue;
        // Without the flag one matching element settles the answer, so the rest of the stretch is
        // not compared.
        if (!all) {
            SetBoolResult(result, true);
            return;
        }
        ++matched;
    }
    SetBoolResult(result, all && matched == values->length);
}

void F_ArrayAny(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Also the answer for an empty stretch: no element satisfied the callback.
    SetBoolResult(result, false);
    Walk w;
    ReadWalk(w, argc, args, self, other, false, true, 2, "array_any");
    if (!w.ok) return;
    for (int k = 0; k < w.walk.count; ++k) {
        if (Ask(w, self, other, w.At(k))) {
            SetBoolResult(result, true);
            return;
        }
    }
}

void F_ArrayAll(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // An empty stretch gives true, as nothing refused. A failed read returns true as well.
    SetBoolResult(result, true);
    Walk w;
    ReadWalk(w, argc, args, self, other, false, true, 2, "array_all");
    if (!w.ok) return;
    for (int k = 0; k < w.walk.count; ++k) {
        // The first refusal decides, so the callback is not run on the elements after it.
        if (!Ask(w, self, other, w.At(k))) {
            SetBoolResult(result, false);
            return;
        }
    }
}

void F_ArrayForEach(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    Walk w;
    ReadWalk(w, argc, args, self, other, false, true, 2, "array_for_each");
    if (!w.ok) return;
    // The answer is dropped: a callback that returns false does not stop the walk.
    for (int k = 0; k < w.walk.count; ++k) Ask(w, self, other, w.At(k));
}

// ---------------------------------------------------------------- folding

void F_ArrayReduce(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    RefDynamicArrayOfRValue* array = QFGetArray(a.get(), 0, false);
    if (array == nullptr) return;
    RValue* m = QFGetMethod(a.get(), 1, self, other);
    if (m == nullptr) return;
    // Managed by hand, as no Walk is used here; each exit below this point has to release it.
    RValue callee;
    SetUndefined(&callee);
    COPY_RValue(&callee, m);
    // Decided by the argument count, not the value: an explicit undefined is an initial value too.
    const bool withInitial = argc >= 3;
    const int len = array->length;
    // The initial value occupies args[2], so the range starts one position later than in the other
    // callback forms.
    const double offset = argc > 3 ? QFGetReal(args, 3) : 0.0;
    const double length = argc > 4 ? QFGetReal(args, 4) : double(len);
    if (offset != 0.0 && !std::isnan(offset) && (offset < -len || offset >= len)) {
        FREE_RValue(&callee);
        QFprintf("%s", "array_reduce :: index is not within the array bounds.\n");
        return;
    }
    const ArrayWalk walk = computeIterationValues(len, offset, length);
    RValue accumulator;
    SetUndefined(&accumulator);
    int k = 0;
    if (withInitial) {
        COPY_RValue(&accumulator, &args[2]);
    } else if (walk.count == 0) {
        FREE_RValue(&callee);
        QFError("array_reduce :: called with both empty array and no initial value");
        return;
    } else {
        // The first element becomes the start value and is not passed to the callback as an
        // element. Summing [1, 2, 3] this way makes two calls, (1, 2, index 1) and (3, 3, index
        // 2). Direct access is enough, since no callback has run yet.
        COPY_RValue(&accumulator, &array->m_Array[walk.start]);
        k = 1;
    }
    RValue call[3];
    for (RValue& c : call) SetUndefined(&c);
    try {
        for (; k < walk.count; ++k) {
            const int index = walk.start + k * walk.step;
            call[0] = accumulator;                 // handed over: the accumulator is replaced below
            // Without this the old value would be owned twice, and the catch block would release
            // it through both call[0] and the accumulator.
            SetUndefined(&accumulator);
            // An earlier callback may have shrunk the array, so the bounds are checked on each
            // step.
            COPY_RValue(&call[1], &ElementOr(array, index));
            SetReal(&call[2], index);
            CALL_RValue(self, other, &accumulator, &callee, 3, call);
            FREE_RValue(&call[0]);
            FREE_RValue(&call[1]);
        }
    } catch (...) {
        // If the callback throws, the arguments, accumulator and callee are released here before
        // the exception travels on.
        for (RValue& c : call) FREE_RValue(&c);
        FREE_RValue(&accumulator);
        FREE_RValue(&callee);
        throw;
    }
    FREE_RValue(&callee);
    // The old result is released first, then the accumulator moves in by plain assignment; it must
    // not be freed afterwards.
    FREE_RValue(&result);
    result = accumulator;
}

// ---------------------------------------------------------------- selecting and transforming

void F_ArrayFilter(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    // Created before the reading, so a failed read still returns an empty array.
    MakeArrayValue(&result, nullptr);
    Walk w;
    ReadWalk(w, argc, args, self, other, false, true, 2, "array_filter");
    if (!w.ok || w.walk.count == 0) return;
    int kept = 0;
    for (int k = 0; k < w.walk.count; ++k) {
        const int index = w.At(k);
        // The element is fetched again after the callback, so the result gets what the array holds
        // by then, or undefined if the slot has gone.
        if (Ask(w, self, other, index)) PutItem(result, kept++, ElementOr(w.array, index));
    }
    CutTo(result, kept);
}

void F_ArrayFilterExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    Walk w;
    // Asks for a writable array, because the kept elements are moved within it.
    ReadWalk(w, argc, args, self, other, true, true, 2, "array_filter_ext");
    if (!w.ok) return;
    int kept = 0;
    for (int k = 0; k < w.walk.count; ++k) {
        const int index = w.At(k);
        if (!Ask(w, self, other, index)) continue;
        // kept cannot run ahead of k, so a write lands on a slot already visited and no unread
        // element is lost. Keeping the even values of [5, 6, 7, 8] gives [6, 8, 7, 8] and returns
        // 2.
        const int to = w.At(kept++);
        // Both positions are checked because the callback may have shrunk the array; an element
        // already in place needs no move.
        if (to != index && index < w.array->length && to < w.array->length) {
            RValue moved;
            SetUndefined(&moved);
            COPY_RValue(&moved, &w.array->m_Array[index]);
            COPY_RValue(&w.array->m_Array[to], &moved);
            FREE_RValue(&moved);
        }
    }
    // The array keeps its length; the caller learns from this count how many leading slots of the
    // stretch are the kept ones.
    SetResultReal(result, kept);
}

void F_ArrayMap(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    MakeArrayValue(&result, nullptr);
    if (argc < 2) {
        QFError("array_map : requires at least 2 arguments");
        return;
    }
    Walk w;
    ReadWalk(w, argc, args, self, other, false, true, 2, "array_map");
    if (!w.ok) return;
    for (int k = 0; k < w.walk.count; ++k) {
        // Left unset on purpose: Ask fills it without releasing earlier contents, and if it throws
        // there is nothing here to free.
        RValue answer;
        Ask(w, self, other, w.At(k), &answer);
        // Stored under the step number, so the result starts at 0 wherever the stretch does:
        // mapping indices 2, 3 and 4 fills slots 0, 1 and 2.
        PutItem(result, k, answer);
        FREE_RValue(&answer);
    }
}

void F_ArrayMapExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    Walk w;
    ReadWalk(w, argc, args, self, other, true, true, 2, "array_map_ext");
    if (!w.ok) return;
    // SET_RValue_Array needs the value that holds the array, not the bare array pointer kept in
    // the walk.
    PaddedArgs<1> a(argc, args);
    for (int k = 0; k < w.walk.count; ++k) {
        RValue answer;
        Ask(w, self, other, w.At(k), &answer);
        // Goes back to the index it came from, unlike in array_map, and does so before the
        // callback is asked about the next element.
        SET_RValue_Array(&a.get()[0], &answer, nullptr, w.At(k));
        FREE_RValue(&answer);
    }
    SetResultReal(result, w.walk.count);
}

void F_ArrayCopyWhile(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    MakeArrayValue(&result, nullptr);
    Walk w;
    ReadWalk(w, argc, args, self, other, false, true, 2, "array_copy_while");
    if (!w.ok) return;
    int copied = 0;
    for (int k = 0; k < w.walk.count; ++k) {
        const int index = w.At(k);
        // The first refusal ends the copy and that element is left out, even if later ones would
        // have been accepted.
        if (!Ask(w, self, other, index)) break;
        PutItem(result, copied++, ElementOr(w.array, index));
    }
    CutTo(result, copied);
}

void F_ArrayUnique(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MakeArrayValue(&result, nullptr);
    Walk w;
    // No callback argument, so the range starts at index 1.
    ReadWalk(w, argc, args, nullptr, nullptr, false, false, 1, "array_unique");
    if (!w.ok) return;
    SameValueSet seen;
    int copied = 0;
    for (int k = 0; k < w.walk.count; ++k) {
        // Direct access is enough: no script callback runs in this loop that could shrink the
        // array.
        const RValue& e = w.array->m_Array[w.At(k)];
        // insert reports true just for a value not seen before, so the first occurrence in walk
        // order stays: [3, 1, 3, 2] gives [3, 1, 2].
        if (seen.insert(SameValueOf(e)).second) PutItem(result, copied++, e);
    }
}

void F_ArrayUniqueExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    Walk w;
    ReadWalk(w, argc, args, nullptr, nullptr, true, false, 1, "array_unique_ext");
    if (!w.ok) return;
    SameValueSet seen;
    // Owns a copy of each distinct element; these are plain values that the vector does not
    // release, so the loop below must free them.
    std::vector<RValue> kept;
    for (int k = 0; k < w.walk.count; ++k) {
        const RValue& e = w.array->m_Array[w.At(k)];
        if (!seen.insert(SameValueOf(e)).second) continue;
        RValue copy;
        SetUndefined(&copy);
        COPY_RValue(&copy, &e);
        kept.push_back(copy);
    }
    // Writing starts after the whole stretch has been read. A stretch of [3, 1, 3, 2] becomes [3,
    // 1, 2, 2] with 3 returned; the slots past the kept values are left as they were.
    for (size_t i = 0; i < kept.size(); ++i) {
        COPY_RValue(&w.array->m_Array[w.At(int(i))], &kept[i]);
        FREE_RValue(&kept[i]);
    }
    SetResultReal(result, double(kept.size()));
}

void F_ArrayReverse(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    MakeArrayValue(&result, nullptr);
    Walk w;
    ReadWalk(w, argc, args, nullptr, nullptr, false, false, 1, "array_reverse");
    if (!w.ok) return;
    // Fills from the top slot down: for a count of 4 the walk's elements go to slots 3, 2, 1 and
    // 0.
    for (int k = 0; k < w.walk.count; ++k) PutItem(result, w.walk.count - 1 - k, w.array->m_Array[w.At(k)]);
}

void F_ArrayReverseExt(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, 0.0);
    Walk w;
    ReadWalk(w, argc, args, nullptr, nullptr, true, false, 1, "array_reverse_ext");
    if (!w.ok) return;
    const int count = w.walk.count;
    // Swaps inwards from both ends. With 5 elements, steps 0 and 4, then 1 and 3 change places,
    // and the middle one stays. Values trade slots whole, so nothing is copied or released.
    for (int k = 0; k < count / 2; ++k) std::swap(w.array->m_Array[w.At(k)], w.array->m_Array[w.At(count - 1 - k)]);
    SetResultReal(result, count);
}

// ---------------------------------------------------------------- combining

void F_ArrayConcat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Checked before the result becomes an array, so after this error it is left untouched.
    if (argc < 2) {
        QFError("array_concat :: needs at least 2 arguments to operate on");
        return;
    }
    MakeArrayValue(&result, nullptr);
    std::vector<RefDynamicArrayOfRValue*> arrays;
    // 64 bits wide, so that the sum of many int lengths cannot wrap before it is compared with the
    // limit.
    int64_t total = 0;
    for (int i = 0; i < argc; ++i) {
        RefDynamicArrayOfRValue* array = QFGetArray(args, i, false);
        // Arrays are gathered before anything is written, so one bad argument gives an empty
        // result rather than a partial one.
        if (array == nullptr) return;
        arrays.push_back(array);
        total += array->length;
    }
    // An array holds at most INT32_MAX elements: a longer result would wrap its indices.
    if (total > INT32_MAX) {
        QFError("array_concat :: result of %lld elements is too long", static_cast<long long>(total));
        return;
    }
    // Filled from the last slot to the first. Joining [a, b] and [c, d, e] starts at 5 and writes
    // e to slot 4, ending with a in slot 0. The test comes before the decrement because the array
    // counter is unsigned.
    int64_t at = total;
    for (size_t i = arrays.size(); i-- > 0;)
        for (int e = arrays[i]->length - 1; e >= 0; --e) PutItem(result, int(--at), arrays[i]->m_Array[e]);
}

void F_ArrayUnion(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        QFError("array_union :: needs at least 2 arguments to operate on");
        return;
    }
    MakeArrayValue(&result, nullptr);
    std::vector<RefDynamicArrayOfRValue*> arrays;
    for (int i = 0; i < argc; ++i) {
        RefDynamicArrayOfRValue* array = QFGetArray(args, i, false);
        if (array == nullptr) return;
        arrays.push_back(array);
    }
    SameValueSet seen;
    // Points into the source arrays, which is valid because nothing alters them before the result
    // is written.
    std::vector<const RValue*> taken;
    for (RefDynamicArrayOfRValue* array : arrays)
        for (int e = 0; e < array->length; ++e)
            if (seen.insert(SameValueOf(array->m_Array[e])).second) taken.push_back(&array->m_Array[e]);
    // Written backwards but under their own numbers, so the order of first appearance is kept: [1,
    // 2] and [2, 3] give [1, 2, 3].
    for (size_t i = taken.size(); i-- > 0;) PutItem(result, int(i), *taken[i]);
}

void F_ArrayIntersection(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) {
        QFError("array_intersection :: needs at least 2 arguments to operate on");
        return;
    }
    MakeArrayValue(&result, nullptr);
    // Maps a value to the number of the last argument in an unbroken run, from argument 1 on, that
    // contains it.
    std::unordered_map<SameValue, int, SameValueHash> counters;
    for (int i = 1; i < argc; ++i) {
        const RefDynamicArrayOfRValue* array = QFGetArray(args, i, false);
        if (array == nullptr) return;
        for (int e = 0; e < array->length; ++e) {
            const SameValue h = SameValueOf(array->m_Array[e]);
            // A count moves up just from the previous argument's number, so a value found in
            // arguments 1 and 3 but not 2 stays at 1. A repeat inside one array changes nothing,
            // as the count already equals i.
            if (i == 1) counters[h] = 1;
            else if (auto it = counters.find(h); it != counters.end() && it->second == i - 1) it->second = i;
        }
    }
    const RefDynamicArrayOfRValue* first = QFGetArray(args, 0, false);
    if (first == nullptr) return;
    // The number of the last argument: a counter that reached it was found in each array after the
    // first.
    const int k = argc - 1;
    int copied = 0;
    for (int e = 0; e < first->length; ++e) {
        auto it = counters.find(SameValueOf(first->m_Array[e]));
        if (it == counters.end() || it->second != k) continue;
        // The order of the result is that of the first array.
        PutItem(result, copied++, first->m_Array[e]);
        // Marks the value as used. Since k is at least 1, -1 cannot match again, and repeats in
        // the first array are dropped.
        it->second = -1;
    }
}
