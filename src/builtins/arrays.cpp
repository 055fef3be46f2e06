// Array built-ins: access by index in one and two dimensions, comparison, editing,
// sorting and shuffling.
//
// Relies on the core's array records and their element access (GET_RValue,
// SET_RValue_Array and the out-of-range report), QFCompareVal, methods
// (QFTWS_CallMethod, CALL_RValue) and the random generator.
#include "builtins/arrays.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "core/memory_manager.h"
#include "core/qf_value.h"
#include "core/random.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "core/value_compare.h"
#include "script/builtin_args.h"
#include "script/call_entry_points.h"
#include "script/code_error.h"
#include "script/js_functions.h"
#include "script/variable_access.h"
#include "script/vm_exec.h"

namespace {

// ---------------------------------------------------------------- helpers

// The value a target argument names: a pointer value is followed once.
RValue* FollowTarget(RValue* value)
{
    // Anything that is not a pointer, or is a null one, comes back unchanged, so the result can be
    // dereferenced but need not be an array. Callers still check its kind.
    if (value->Kind() != VALUE_PTR || value->ptr == nullptr) return value;
    // In wallpaper mode only a pointer carrying the current stamp is followed, and
    // every check moves the stamp on, so a pointer serves once.
    if (g_fDoWallpaper) {
        // With the stamp at P, a pointer flagged P is followed and the stamp becomes P + 16, so
        // asking again about the same pointer fails. Call this once per argument and keep the
        // address it returns.
        const bool stamped = value->flags == g_flagBitPattern;
        g_flagBitPattern += 16;
        // The unfollowed value still has the pointer kind, so the caller's own array check rejects
        // it.
        if (!stamped) return value;
    }
    return static_cast<RValue*>(value->ptr);
}

// A value of array kind with a null record does not count as holding an array. Callers that give
// that case its own message test the kind and the record separately.
bool HoldsArray(const RValue* value) { return value->Kind() == VALUE_ARRAY && value->pArray != nullptr; }

// Takes and clears the out-of-range report of the last element access.
bool TakeOutOfRange(int* index, int* length)
{
    // With no report pending, index and length stay as the caller set them, which is why callers
    // start them at 0.
    if (!g_fIndexOutOfRange) return false;
    // Cleared here so that the report is not blamed on a later access.
    g_fIndexOutOfRange = false;
    *index = g_nIndexOutOfRange1;
    *length = g_nMaxIndexRange1;
    return true;
}

// Sets the current array owner for a scope.
class OwnerScope {
public:
    // Scopes can nest: each one remembers the owner it replaced and puts that one back.
    explicit OwnerScope(int64_t owner) : m_saved(g_CurrentArrayOwner) { g_CurrentArrayOwner = owner; }
    // Running in the destructor, the restore also happens on an early return or when an exception
    // leaves the scope.
    ~OwnerScope() { g_CurrentArrayOwner = m_saved; }
    // A copy would restore the saved owner a second time, possibly over one set in between.
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

private:
    int64_t m_saved;
};

void ResultCopy(RValue& result, const RValue& value) { COPY_RValue(&result, &value); }

// A block of elements chosen by the range rule; lowest is its lowest index.
struct Block {
    // The first index visited, which is the highest one of the block when step is -1.
    int start = 0;
    int count = 0;
    int step = 1;
    // A backward block with start 4 and count 3 covers 4, 3 and 2, so its lowest index is 4 - 3 +
    // 1 = 2. Code that treats the block as one run of memory starts from here.
    int lowest() const { return step > 0 ? start : start - count + 1; }
};

Block BlockOf(int len, double offset, double length)
{
    const ArrayWalk walk = computeIterationValues(len, offset, length);
    return Block{walk.start, walk.count, walk.step};
}

// For a length of 5, offsets from -5 up to but not including 5 are inside. Zero passes even for an
// empty array, so callers must handle an empty block themselves, and NaN passes because the range
// rule reads it as 0.
bool OffsetOutside(double offset, int len) { return offset != 0.0 && !std::isnan(offset) && (offset < -len || offset >= len); }

// The format must take two %d values, the index and then the length. Nothing is raised when the
// last access left no report.
void ReportRange(const char* format)
{
    int index = 0, length = 0;
    if (TakeOutOfRange(&index, &length)) QFError(format, index, length);
}

// ---------------------------------------------------------------- comparison

// Pairs of arrays being compared, so that arrays holding themselves end the walk. An
// array against itself is walked too: a NaN or unset element decides it.
bool ArraysEqual(const RefDynamicArrayOfRValue* a, const RefDynamicArrayOfRValue* b,
                 std::vector<std::pair<const void*, const void*>>& open)
{
    // A null record equals nothing, not even another null one.
    if (a == nullptr || b == nullptr) return false;
    if (a->length != b->length) return false;
    for (const auto& pair : open)
        if (pair.first == a && pair.second == b) return true;   // met again: nothing new to compare
    // The list holds just the pairs on the current path of nesting, since each is removed again
    // when its walk ends. Its size is therefore the depth, and the linear search above stays short
    // unless arrays nest deeply.
    open.emplace_back(a, b);
    bool equal = true;
    for (int i = 0; equal && i < a->length; ++i) {
        const RValue& x = a->m_Array[i];
        const RValue& y = b->m_Array[i];
        // Two arrays are compared by content through this function, so the open list covers them
        // too. An array against any other kind goes to QFCompareVal like a plain value.
        if (x.Kind() == VALUE_ARRAY && y.Kind() == VALUE_ARRAY) equal = ArraysEqual(x.pArray, y.pArray, open);
        else equal = QFCompareVal(&x, &y, g_TWSMathEpsilon, false) == 0;
    }
    open.pop_back();
    return equal;
}

// ---------------------------------------------------------------- two dimensions

// The row of a two-dimensional access fetched for writing (grown as needed): the
// row's value, or null after the report.
RValue* RowForWriting(RValue* target, int row, const char* notArray, const char* rangeFormat)
{
    RValue pointer;
    SetUndefined(&pointer);
    {
        // The fetch may change the outer array, so that array's owner is the current one
        // meanwhile. The inner braces end the scope before any error is raised below.
        OwnerScope owner(target->pArray->m_Owner);
        g_fIndexOutOfRange = false;
        GET_RValue(&pointer, target, nullptr, row, true, true);
    }
    int index = 0, length = 0;
    // Taken before the row is checked, so the report is cleared even when the row error is the one
    // raised.
    const bool outside = TakeOutOfRange(&index, &length);
    // A row that is no array (a negative row gives none) is reported as such first.
    RValue* rowValue = pointer.Kind() == VALUE_PTR ? static_cast<RValue*>(pointer.ptr) : &pointer;
    // When no pointer came back, rowValue is the local variable itself. That is refused whatever
    // it holds, because returning its address would leave the caller with a dead object.
    if (rowValue == &pointer || !HoldsArray(rowValue)) {
        FREE_RValue(&pointer);
        QFError("%s", notArray);
        return nullptr;
    }
    if (outside) {
        QFError(rangeFormat, index, length);
        return nullptr;
    }
    return rowValue;
}

// How a two-dimensional write reports and what it gives back.
struct Set2D {
    // The three messages other than rangeFormat are printed through "%s". The range text is itself
    // the format and must take the index and the length.
    const char* countError;                       // with the target an array
    const char* notArray;                         // the target is not an array
    const char* rowNotArray;
    const char* rangeFormat;
    int resultMode;                               // 0 none, 1 the value written, 2 the old value
};

void ArraySet2DWith(RValue& result, int argc, RValue* args, const Set2D& how)
{
    // Padding lets argument 0 be examined before the count is known to be right, since the choice
    // of message depends on it.
    PaddedArgs<4> a(argc, args);
    RValue* target = FollowTarget(&a.get()[0]);
    if (argc != 4) {
        // A wrong count is reported as such only if the target is of array kind, with or without a
        // record. Otherwise the wrong type is the error.
        QFError("%s", HoldsArray(target) || target->Kind() == VALUE_ARRAY ? how.countError : how.notArray);
        return;
    }
    if (target->Kind() != VALUE_ARRAY) {
        QFError("%s", how.notArray);
        return;
    }
    if (target->pArray == nullptr) {
        QFError("%s", how.countError);
        return;
    }
    // Both indices are read before the row is fetched, because that fetch can already grow the
    // target.
    const int row = QFGetInt32(a.get(), 1);
    const int column = QFGetInt32(a.get(), 2);
    RValue* rowValue = RowForWriting(target, row, how.rowNotArray, how.rangeFormat);
    if (rowValue == nullptr) return;
    int index = 0, length = 0;
    bool outside = false;
    if (how.resultMode == 2) {
        // Read, then written without a check between: a column past the end still
        // grows the row and is written, and the read's report is raised after.
        g_fIndexOutOfRange = false;
        // The old value goes straight into result, so it has to be read before the write replaces
        // it.
        GET_RValue(&result, rowValue, nullptr, column, false, false);
        outside = TakeOutOfRange(&index, &length);
    }
    g_fIndexOutOfRange = false;
    SET_RValue_Array(rowValue, &a.get()[3], nullptr, column);
    int writeIndex = 0, writeLength = 0;
    // When both the read and the write report, the read's index and length are kept. The write's
    // report is still taken, so it does not linger for the next access.
    if (TakeOutOfRange(&writeIndex, &writeLength) && !outside) {
        outside = true;
        index = writeIndex;
        length = writeLength;
    }
    if (outside) {
        // Drops an old value the read may have stored, so a call that reports an error does not
        // also hand back a value.
        FREE_RValue(&result);
        QFError(how.rangeFormat, index, length);
        return;
    }
    if (how.resultMode == 1) ResultCopy(result, a.get()[3]);
}

// ---------------------------------------------------------------- sorting

// A merge sort that stays in bounds whatever the comparison answers.
template <class Less>
void MergeSort(std::vector<RValue>& items, Less less)
{
    // Elements are carried by plain assignment, without COPY_RValue or FREE_RValue. After a pass
    // the scratch holds leftover bits of the same values, so the caller frees items and nothing
    // else.
    std::vector<RValue> scratch(items.size());
    // Runs of length width are already sorted when a pass starts. Five elements take three passes,
    // with widths 1, 2 and 4.
    for (size_t width = 1; width < items.size(); width *= 2) {
        for (size_t lo = 0; lo < items.size(); lo += 2 * width) {
            // Both limits are clipped to the size. With five elements and width 2, the last run
            // has lo 4 and mid and hi 5, so its single element is just copied across.
            const size_t mid = std::min(lo + width, items.size());
            const size_t hi = std::min(lo + 2 * width, items.size());
            // The right element goes first only when it is strictly less, so equal elements keep
            // their order and the sort is stable.
            size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) scratch[k++] = less(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid) scratch[k++] = items[i++];
            while (j < hi) scratch[k++] = items[j++];
        }
        // items changes only here, after a whole pass. If less throws in the middle of one, items
        // still holds each element once and the caller can free it.
        items.swap(scratch);
    }
}

// Two words per swap, max(count * 8, 1) swaps of raw elements of the block.
void ShuffleBlock(RValue* block, int count)
{
    // A block of 5 gets 40 swaps, which is 80 draws. The count must be at least 1, and callers
    // turn away empty blocks first.
    const int swaps = std::max(count * 8, 1);
    for (int s = 0; s < swaps; ++s) {
        // The first draw picks i and the second j. Changing their order or number would change the
        // result for a given generator state. Both may pick the same element, which leaves the
        // block as it is for that turn.
        const uint32_t i = QFRandom(int32_t(count));
        const uint32_t j = QFRandom(int32_t(count));
        std::swap(block[i], block[j]);
    }
}

}  // namespace

// ---------------------------------------------------------------- walks

ArrayWalk computeIterationValues(int len, double offset, double length)
{
    ArrayWalk walk;
    // An empty array returns the walk with its default values.
    if (len <= 0) return walk;
    if (std::isnan(offset)) offset = 0.0;
    // For a length of 5, offset 7 is pulled back to 4, offset -2 counts from the end and gives 3,
    // and offset -9 stops at 0.
    const double start = offset >= 0.0 ? std::min(offset, double(len - 1)) : std::max(offset + len, 0.0);
    // Truncated after the end-relative step, so -1.5 in a length of 5 becomes 3.5 and then 3.
    walk.start = int(std::trunc(start));
    if (length >= 0.0) {
        walk.step = 1;
        // The count is cut to what remains from start: with length 5 and start 3, asking for 10
        // gives 2. A fraction below 1 gives an empty walk.
        walk.count = int(std::trunc(std::min(length, double(len - walk.start))));
    } else {
        walk.step = -1;
        // A backward walk includes its start, so start 3 has room for four elements, 3 down to 0.
        // A length of -2 from there visits 3 and 2.
        const double room = double(walk.start + 1);
        walk.count = int(std::trunc(-length < room ? -length : room));   // NaN takes the room
    }
    return walk;
}

// ---------------------------------------------------------------- access: one dimension

void F_ArrayLength1D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double length = 0.0;
    // Anything that is not an array gives 0 without an error, and a pointer is not followed here.
    if (argc >= 1 && args[0].kind == VALUE_ARRAY && args[0].pArray != nullptr) length = args[0].pArray->length;
    SetReal(&result, length);
}

namespace {

// With target set, a pointer argument is followed and a third argument may ask for a fetch for
// writing. Without it, only a direct array value is accepted.
void ArrayGetWith(RValue& result, int argc, RValue* args, bool target, const char* name)
{
    PaddedArgs<2> a(argc, args);
    RValue* array = target ? FollowTarget(&a.get()[0]) : &a.get()[0];
    if (array->kind != VALUE_ARRAY) {
        QFError("%s :: argument 0 is not an array %d(%08x)", name, int(array->kind), array->kind);
        return;
    }
    if (array->pArray == nullptr) {
        QFError("%s :: takes 2 arguments", name);
        return;
    }
    // Masking the sign bit turns a negative index into a huge one: -1 becomes 2147483647. An
    // out-of-range message shows that number, not the one the script passed.
    const int index = QFGetInt32(a.get(), 1) & 0x7FFFFFFF;
    const bool forWriting = target && argc > 2 && QFGetBool(args, 2);
    // Cleared first, so a report left by an earlier access is not taken for this one.
    g_fIndexOutOfRange = false;
    GET_RValue(&result, array, nullptr, index, forWriting, false);
    int i = 0, length = 0;
    if (TakeOutOfRange(&i, &length)) {
        // Result becomes 0 before the error is raised, replacing whatever the failed read left
        // there.
        SetReal(&result, 0.0);
        QFError("%s :: Index [%d] out of range [%d]", name, i, length);
    }
}

}  // namespace

void F_ArrayGetSanitised(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ArrayGetWith(result, argc, args, false, "array_get");
}

void F_ArrayGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ArrayGetWith(result, argc, args, true, "array_get");
}

void QFTWS_array_get(RValue& result, RValue& array, int index, bool)
{
    // Unlike the built-in, this entry point raises no error for something that is not an array:
    // the result is just emptied.
    if (!HoldsArray(&array)) {
        FREE_RValue(&result);
        return;
    }
    // The local argument list borrows the array for the length of the call, and nothing here frees
    // it.
    RValue args[2] = {array, {}};
    SetReal(&args[1], index);
    FREE_RValue(&result);
    ArrayGetWith(result, 2, args, false, "array_get");
}

void F_ArraySet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    RValue* first = &a.get()[0];
    RValue* target = FollowTarget(first);
    if (argc != 3 || !HoldsArray(target)) {
        QFError("%s", first->kind == VALUE_ARRAY ? "array_set :: takes 3 arguments" : "array_set :: argument 0 is not an array");
        return;
    }
    // The index is passed on with its sign, not masked as array_get does, so a range message shows
    // a negative index as it was given.
    const int index = QFGetInt32(a.get(), 1);
    g_fIndexOutOfRange = false;
    SET_RValue_Array(target, &a.get()[2], nullptr, index);
    ReportRange("array_set :: variable Index [%d] out of range [%d]");
}

void QFTWS_array_set(RValue& targetArg, int index, RValue& value)
{
    RValue* target = FollowTarget(&targetArg);
    if (target->Kind() != VALUE_ARRAY) {
        QFError("array_set :: argument 0 is not an array");
        return;
    }
    // An array value without a record gets the argument-count message, the same text the built-in
    // uses.
    if (target->pArray == nullptr) {
        QFError("array_set :: takes 3 arguments");
        return;
    }
    g_fIndexOutOfRange = false;
    SET_RValue_Array(target, &value, nullptr, index);
    ReportRange("array_set :: variable Index [%d] out of range [%d]");
}

void F_ArraySetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    RValue* target = FollowTarget(&a.get()[0]);
    if (argc != 3 || !HoldsArray(target)) {
        QFError("%s", target->kind == VALUE_ARRAY ? "array_set_pre :: takes 3 arguments"
                                                  : "array_set_pre :: argument 0 is not an array");
        return;
    }
    const int index = QFGetInt32(a.get(), 1);
    g_fIndexOutOfRange = false;
    SET_RValue_Array(target, &a.get()[2], nullptr, index);
    int i = 0, length = 0;
    if (TakeOutOfRange(&i, &length)) {
        QFError("array_set_pre :: variable Index [%d] out of range [%d]", i, length);
        return;
    }
    // The new value is handed back only once the write went through without a range report.
    ResultCopy(result, a.get()[2]);
}

void F_ArraySetPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    RValue* target = FollowTarget(&a.get()[0]);
    const int index = QFGetInt32(a.get(), 1);
    g_fIndexOutOfRange = false;
    // The old value is read before the write. An index past the end ends the call at the check
    // below: with length 3, index 3 is reported and the array does not grow. The two-dimensional
    // form differs, as it writes before it reports.
    GET_RValue(&result, target, nullptr, index, false, false);
    int i = 0, length = 0;
    if (TakeOutOfRange(&i, &length)) {
        QFError("array_set_post :: variable Index [%d] out of range [%d]", i, length);
        return;
    }
    if (!HoldsArray(target)) return;              // reported by the read
    SET_RValue_Array(target, &a.get()[2], nullptr, index);
}

void F_ArraySetOwner(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // This setting stays in force after the call returns, unlike an OwnerScope, until something
    // else sets it.
    g_CurrentArrayOwner = QFGetInt64(a.get(), 0);
}

void F_ArrayEquals(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The answer starts as a boolean false, so the early returns below, taken when an argument
    // gives no array, already leave a valid result.
    SetReal(&result, 0.0);
    result.kind = VALUE_BOOL;
    if (argc != 2) QFError("array_equals :: takes 2 arguments");
    PaddedArgs<2> a(argc, args);
    const RefDynamicArrayOfRValue* x = QFGetArray(a.get(), 0, false);
    if (x == nullptr) return;
    const RefDynamicArrayOfRValue* y = QFGetArray(a.get(), 1, false);
    if (y == nullptr) return;
    // The list starts empty for each call, and ArraysEqual leaves it empty when it returns.
    std::vector<std::pair<const void*, const void*>> open;
    result.val = ArraysEqual(x, y, open) ? 1.0 : 0.0;
}

// ---------------------------------------------------------------- access: two dimensions

void F_ArrayLength2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double length = 0.0;
    PaddedArgs<2> a(argc, args);
    if (HoldsArray(&a.get()[0]) && a.get()[0].kind == VALUE_ARRAY) {
        const int row = QFGetInt32(a.get(), 1);
        const RefDynamicArrayOfRValue* array = a.get()[0].pArray;
        // The row is checked against both ends before the element is touched. A row outside the
        // array, or one that is no array, gives 0 without an error.
        if (row >= 0 && row < array->length && HoldsArray(&array->m_Array[row])) length = array->m_Array[row].pArray->length;
    }
    SetReal(&result, length);
}

void F_ArrayHeight2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    double height = 0.0;
    // The height is the length of the outer array. Any other count of arguments, or a value that
    // is not an array, gives 0.
    if (argc == 1 && args[0].kind == VALUE_ARRAY && args[0].pArray != nullptr) height = args[0].pArray->length;
    SetReal(&result, height);
}

void F_ArrayGet2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<3> a(argc, args);
    RValue* target = FollowTarget(&a.get()[0]);
    if (argc != 3) {
        QFError("%s", target->Kind() == VALUE_ARRAY ? "array_get_2D :: takes 3 arguments"
                                                    : "array_get_2D :: argument 0 is not an array");
        return;
    }
    if (target->Kind() != VALUE_ARRAY) {
        QFError("array_get_2D :: argument 0 is not an array");
        return;
    }
    if (target->pArray == nullptr) {
        QFError("array_get_2D :: takes 3 arguments");
        return;
    }
    const int row = QFGetInt32(a.get(), 1);
    const int column = QFGetInt32(a.get(), 2);
    // This local value holds the row for the length of the call, so each way out below frees it,
    // and does so before an error is raised.
    RValue rowValue;
    SetUndefined(&rowValue);
    {
        OwnerScope owner(target->pArray->m_Owner);
        g_fIndexOutOfRange = false;
        GET_RValue(&rowValue, target, nullptr, row, false, false);
    }
    int i = 0, length = 0;
    if (TakeOutOfRange(&i, &length)) {
        FREE_RValue(&rowValue);
        QFError("array_get_2d :: variable Index [%d] out of range [%d]", i, length);
        return;
    }
    // The element may itself be a pointer to the row, which is followed under the same rule as the
    // target argument.
    RValue* rowp = FollowTarget(&rowValue);
    if (!HoldsArray(rowp)) {
        FREE_RValue(&rowValue);
        QFError("array_get_2D :: first referenced entry is not an array");
        return;
    }
    g_fIndexOutOfRange = false;
    GET_RValue(&result, rowp, nullptr, column, false, false);
    // The row is freed once the element is in result but before the report, since an error raised
    // first could skip the release.
    FREE_RValue(&rowValue);
    ReportRange("array_get_2d :: variable Index [%d] out of range [%d]");
}

void F_ArraySet2D(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 4) {
        QFError("array_set_2d :: takes 4 arguments");
        return;
    }
    // Exactly four arguments are known to exist here, so they are read without padding.
    QFTWS_array_set_2D(args[0], QFGetInt32(args, 1), QFGetInt32(args, 2), args[3]);
    (void)result;
}

void QFTWS_array_set_2D(RValue& targetArg, int row, int column, RValue& value)
{
    RValue* target = FollowTarget(&targetArg);
    if (target->Kind() != VALUE_ARRAY) {
        QFError("array_set_2d :: argument 0 is not an array");
        return;
    }
    // An array value without a record is ignored silently here, while the pre and post forms
    // report it.
    if (target->pArray == nullptr) return;
    RValue* rowValue = RowForWriting(target, row, "array_set_2D :: first referenced entry is not an array",
                                     "array_set_2d :: variable Index [%d] out of range [%d]");
    if (rowValue == nullptr) return;
    g_fIndexOutOfRange = false;
    SET_RValue_Array(rowValue, &value, nullptr, column);
    ReportRange("array_set_2d :: variable Index [%d] out of range [%d]");
}

void F_ArraySet2DPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    static const Set2D how{"array_set_2d_pre :: takes 4 arguments", "array_set_2d_pre :: argument 0 is not an array",
                           "array_set_2D_pre :: first referenced entry is not an array",
                           "array_set_2d_pre :: variable Index [%d] out of range [%d]", 1};
    ArraySet2DWith(result, argc, args, how);
}

void F_ArraySet2DPost(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    static const Set2D how{"array_set_2d_post :: takes 4 arguments", "array_set_2d_post :: argument 0 is not an array",
                           "array_set_2D_post :: first referenced entry is not an array",
                           "array_set_2d_post :: variable Index [%d] out of range [%d]", 2};
    ArraySet2DWith(result, argc, args, how);
}

// ---------------------------------------------------------------- making and resizing

void F_ArrayCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The result is an empty array from the start, so a missing, zero or negative size still gives
    // an array.
    MakeArrayValue(&result, nullptr);
    if (argc < 1) return;
    const int size = QFGetInt32(args, 0);
    if (size <= 0) return;
    if (argc >= 2) {
        // Filling from the top makes the first write, at size - 1, set the full length. The others
        // then land inside it, so the array grows once and not once per element.
        for (int i = size - 1; i >= 0; --i) SET_RValue_Array(&result, &args[1], nullptr, i);
    } else {
        RValue zero;
        SetReal(&zero, 0.0);
        // One write at the last index gives the array its length. The elements below it are left
        // as the growth makes them.
        SET_RValue_Array(&result, &zero, nullptr, size - 1);
    }
}

void F_ArrayCreateExt(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    MakeArrayValue(&result, nullptr);
    // The callable is read first: a missing one is reported (missing arguments read unset).
    RValue* function = QFGetMethod(args, 1, self, other);
    if (function == nullptr || argc < 2) return;
    const int size = QFGetInt32(args, 0);
    if (size <= 0) return;
    RValue callee;
    SetUndefined(&callee);
    // The callable is held in a local copy for the whole loop, so it does not depend on the
    // argument slot while script code runs.
    COPY_RValue(&callee, function);
    RValue unset;
    unset.v64 = 0;
    unset.flags = 0;
    unset.kind = VALUE_UNSET;
    // Sizes the array before the first call, so the writes in the loop land inside it.
    SET_RValue_Array(&result, &unset, nullptr, size - 1);
    RValue index, made;
    // Set before the try block, so the handler always has a valid value to free, even if the first
    // call throws.
    SetUndefined(&made);
    try {
        for (int i = 0; i < size; ++i) {
            SetReal(&index, i);
            SetUndefined(&made);
            CALL_RValue(self, other, &made, &callee, 1, &index);
            SET_RValue_Array(&result, &made, nullptr, i);
            // The array has taken the value by now, so the temporary is released before the next
            // turn resets it.
            FREE_RValue(&made);
        }
    } catch (...) {
        FREE_RValue(&made);
        FREE_RValue(&callee);
        throw;
    }
    FREE_RValue(&callee);
}

void F_ArrayResize(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    RefDynamicArrayOfRValue* array = QFGetArray(a.get(), 0, true);
    if (array == nullptr) return;
    ResizeArray(array, QFGetInt32(a.get(), 1));
}

void F_ArrayCopy(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc != 5) {
        QFError("array_copy :: takes 5 arguments");
        return;
    }
    RefDynamicArrayOfRValue* dest = QFGetArray(args, 0, true);
    if (dest == nullptr) return;
    RefDynamicArrayOfRValue* src = QFGetArray(args, 2, false);
    if (src == nullptr) return;
    const double si = QFGetReal(args, 3);
    const double n = QFGetReal(args, 4);
    double di = QFGetReal(args, 1);
    // With an empty source there is nothing to copy, and the destination is left alone.
    if (src->length == 0) return;
    const Block block = BlockOf(src->length, si, n);
    if (block.count <= 0) return;
    if (std::isnan(di)) di = 0.0;
    // A negative destination counts from the end: with length 5, -2 becomes 3 and -9 stops at 0.
    // An index past the end is kept, and the writes then grow the destination.
    if (di < 0) di = std::max(di + dest->length, 0.0);
    // Limited while still a double, because casting an infinite or huge value to an integer is
    // undefined.
    const int64_t first = int64_t(std::min(std::trunc(di), double(INT32_MAX)));
    // An index past INT32_MAX would wrap: refused rather than written somewhere else.
    if (first + block.count > INT32_MAX) {
        QFError("array_copy :: destination index %lld is too large", static_cast<long long>(first));
        return;
    }
    // The block is taken first, so a copy within one array moves elements as
    // memmove does instead of reading elements it has already overwritten.
    std::vector<RValue> taken(static_cast<size_t>(block.count));
    for (int k = 0; k < block.count; ++k) {
        SetUndefined(&taken[size_t(k)]);
        // A negative length takes the elements in reverse: from a, b, c, d with start 3 and length
        // -3, the copies are d, c, b, and they are written in that order.
        COPY_RValue(&taken[size_t(k)], &src->m_Array[block.start + k * block.step]);
    }
    // The highest index goes first, so a destination that must grow does so once.
    for (int k = block.count - 1; k >= 0; --k) SET_RValue_Array(&args[0], &taken[size_t(k)], nullptr, int(first + k));
    for (RValue& v : taken) FREE_RValue(&v);
}

// ---------------------------------------------------------------- pushing and removing

namespace {

// Values[count-1] down to values[0] into the array target holds, after its last element.
void PushValues(RValue& target, RefDynamicArrayOfRValue* array, const RValue* values, int count)
{
    // Set before the writes, so growth that follows a push can leave spare room. array_insert
    // reads the same flag to grow the capacity by half.
    array->m_flags |= RefDynamicArrayOfRValue::ARRAY_FLAG_GROW_HALF;
    OwnerScope owner(array->m_Owner);
    // Read once up front, because the first write already raises the length. Three values pushed
    // onto four elements go to indices 6, 5 and 4.
    const int len = array->length;
    for (int k = count - 1; k >= 0; --k) SET_RValue_Array(&target, const_cast<RValue*>(&values[k]), nullptr, len + k);
}

}  // namespace

void F_ArrayPush(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = QFGetArray(a.get(), 0, true);
    if (array == nullptr) return;
    // With the array as the sole argument the count is 0 and nothing is written.
    PushValues(args[0], array, args + 1, argc - 1);
}

void QFTWS_array_push(RValue& array, const RValue& value)
{
    // A writable array is taken as it is; anything else is reported as the built-in
    // reports it.
    RefDynamicArrayOfRValue* items = (array.kind & MASK_KIND_RVALUE) == VALUE_ARRAY ? array.pArray : nullptr;
    if (items == nullptr || (items->m_flags & RefDynamicArrayOfRValue::ARRAY_FLAG_IMMUTABLE) != 0) [[unlikely]]
        items = QFGetArray(&array, 0, true);
    if (items == nullptr) return;
    // A plain value into room the array already has over a slot that holds no
    // reference: nothing grows and no owner is named for the collector, which a plain
    // value never concerns, so the write is the whole push. A struct value's write is
    // that and the barrier, with the array's holder as the owner an element write names
    // (its block's, once it is known to be the record's owner). A small array full to
    // its capacity grows first in its holder's own room, as the element write would
    // grow it there, and takes the push the same way.
    if (items->length == items->m_capacity) {
        items->m_flags |= RefDynamicArrayOfRValue::ARRAY_FLAG_GROW_HALF;
        GrowInOwnRoom(items);
    }
    if (items->length < items->m_capacity) [[likely]] {
        // The first slot past the end. It is inside the capacity but not yet part of the array.
        RValue* slot = &items->m_Array[items->length];
        GCArrayThing* holder = HolderInBlockOf(items);
        if (CopyPlainValue(slot, &value) ||
            (holder == items->m_pOwner && CopyStructValue(slot, &value, holder))) [[likely]] {
            items->m_flags |= RefDynamicArrayOfRValue::ARRAY_FLAG_GROW_HALF;
            // The length rises only after the value is in its slot, so a refused copy leaves the
            // array's length as it was for the general path below.
            ++items->length;
            return;
        }
    }
    PushValues(array, items, &value, 1);
}

void F_ArrayPop(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = QFGetArray(a.get(), 0, true);
    // An empty array leaves the result untouched and raises no error.
    if (array == nullptr || array->length == 0) return;
    RValue& last = array->m_Array[array->length - 1];
    // Copied out before the slot is freed, since freeing first could destroy the value being
    // returned. The capacity stays, so a later push can reuse the slot.
    ResultCopy(result, last);
    FREE_RValue(&last);
    --array->length;
}

void F_ArrayShift(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = QFGetArray(a.get(), 0, true);
    if (array == nullptr || array->length == 0) return;
    ResultCopy(result, array->m_Array[0]);
    FREE_RValue(&array->m_Array[0]);
    // The elements move as raw bits, so no reference is taken or dropped. With a single element,
    // zero bytes move.
    std::memmove(static_cast<void*>(array->m_Array), array->m_Array + 1, sizeof(RValue) * size_t(array->length - 1));
    // After the move this slot still holds the bits of the element now one place lower. It is
    // overwritten, not freed, because freeing it would drop a reference the moved element still
    // uses.
    RValue& fallen = array->m_Array[array->length - 1];
    fallen.v64 = 0;
    fallen.flags = 0;
    fallen.kind = VALUE_UNSET;
    --array->length;
}

void F_ArrayInsert(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 3) {
        QFError("array_insert :: takes at least 3 arguments.");
        return;
    }
    RefDynamicArrayOfRValue* array = QFGetArray(args, 0, true);
    if (array == nullptr) return;
    const int len = array->length;
    int64_t i = QFGetInt32(args, 1);
    // With length 5, -9 is first raised to -5 and then becomes 0, while -2 becomes 3. An index
    // past the end is kept as it is.
    if (i < -len) i = -len;
    if (i < 0) i += len;
    const int k = argc - 2;
    // As for array_copy: a length past INT32_MAX would wrap.
    if (std::max<int64_t>(i, len) + k > INT32_MAX) {
        QFError("array_insert :: index %lld is too large", static_cast<long long>(i));
        return;
    }
    const int newLength = len + k;
    if (array->m_capacity < newLength) {
        // With the flag set, a capacity of 8 grows to 12, or to the needed length if that is more.
        // Without it the array gets exactly the room it needs.
        int64_t capacity = (array->m_flags & RefDynamicArrayOfRValue::ARRAY_FLAG_GROW_HALF) != 0
                               ? int64_t(array->m_capacity) * 3 / 2
                               : newLength;
        capacity = std::clamp<int64_t>(capacity, newLength, INT32_MAX);
        SetArrayCapacity(array, int(capacity));
    }
    // The length is raised before the writes, so when the index is at most the old length they all
    // fall inside the array.
    array->length = newLength;
    if (i < len) {
        // With length 4, index 1 and two values, elements 1 to 3 move to 3 to 5.
        std::memmove(static_cast<void*>(array->m_Array + i + k), array->m_Array + i, sizeof(RValue) * size_t(len - i));
        // The opened slots still hold the bits of elements that have moved. They are cleared so
        // that the writes below do not release values still in use further up.
        std::memset(static_cast<void*>(array->m_Array + i), 0, sizeof(RValue) * size_t(k));
    }
    OwnerScope owner(array->m_Owner);
    // Written from the top, so an index past the old end makes the array grow further once, on the
    // first write.
    for (int v = k - 1; v >= 0; --v) SET_RValue_Array(&args[0], &args[2 + v], nullptr, int(i + v));
}

namespace {

// array_delete's work once its arguments are read.
void DeleteBlock(RefDynamicArrayOfRValue* array, double index, double number)
{
    const int len = array->length;
    // A NaN index is no out-of-bounds index: the range rule takes it as 0.
    if (len == 0 || index < -len || index >= len) {
        QFWarning("%s", "array_delete :: index is not within the array bounds.\n");
        return;
    }
    // A negative number deletes backwards from the index: with length 5, index 3 and number -2
    // remove elements 3 and 2, so low is 2.
    const Block block = BlockOf(len, index, number);
    if (block.count <= 0) return;
    const int low = block.lowest();
    // The values are released while they are still in place, since the move below overwrites their
    // slots.
    for (int k = 0; k < block.count; ++k) FREE_RValue(&array->m_Array[low + k]);
    std::memmove(static_cast<void*>(array->m_Array + low), array->m_Array + low + block.count,
                 sizeof(RValue) * size_t(len - low - block.count));
    // The slots at the end hold stale duplicates of moved elements, or the freed ones. Clearing
    // them without freeing keeps the references of the moved elements intact.
    std::memset(static_cast<void*>(array->m_Array + len - block.count), 0, sizeof(RValue) * size_t(block.count));
    array->length = len - block.count;
}

}  // namespace

void F_ArrayDelete(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 3) {
        QFError("array_delete :: takes 3 arguments.");
        return;
    }
    RefDynamicArrayOfRValue* array = QFGetArray(args, 0, true);
    if (array == nullptr) return;
    const double index = QFGetReal(args, 1);
    const double number = QFGetReal(args, 2);
    DeleteBlock(array, index, number);
}

void QFTWS_array_delete(RValue& array, double index, double number)
{
    // Anything that gives no writable array ends the call here, before the numbers are used.
    RefDynamicArrayOfRValue* items = QFGetArray(&array, 0, true);
    if (items == nullptr) return;
    DeleteBlock(items, index, number);
}

void F_ArrayFirst(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const RefDynamicArrayOfRValue* array = QFGetArray(a.get(), 0, false);
    // An empty array leaves the result as it was, without an error, and array_last does the same.
    if (array == nullptr || array->length == 0) return;
    ResultCopy(result, array->m_Array[0]);
}

void F_ArrayLast(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const RefDynamicArrayOfRValue* array = QFGetArray(a.get(), 0, false);
    if (array == nullptr || array->length == 0) return;
    ResultCopy(result, array->m_Array[array->length - 1]);
}

// ---------------------------------------------------------------- sorting and shuffling

void F_ArraySort(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    RefDynamicArrayOfRValue* array = QFGetArray(a.get(), 0, true);
    if (array == nullptr) return;
    const RValue& order = a.get()[1];
    QFRValue method;
    bool ascending = true;
    // A boolean picks the built-in order, with true for ascending. Any other kind, a number
    // included, must give a method or the sort ends without touching the array.
    const bool byOrder = order.kind == VALUE_BOOL;
    if (byOrder) {
        ascending = order.val != 0.0;
    } else {
        RValue* m = QFGetMethod(a.get(), 1, self, other);
        if (m == nullptr) return;
        // Kept as a local copy, so the comparisons do not depend on the argument slot while script
        // code runs.
        method = static_cast<const QFRValue&>(*m);
    }
    // The elements are sorted as copies and put back only when the comparisons left
    // the array as it was, so a comparison that edits the array cannot corrupt it.
    const int len = array->length;
    std::vector<RValue> items(static_cast<size_t>(len));
    for (int i = 0; i < len; ++i) {
        SetUndefined(&items[size_t(i)]);
        COPY_RValue(&items[size_t(i)], &array->m_Array[i]);
    }
    try {
        if (byOrder) {
            MergeSort(items, [ascending](const RValue& x, const RValue& y) {
                // Equal elements give 0 and so keep their original order in both directions. A
                // descending sort is thus not simply the ascending one reversed.
                const int c = QFCompareVal(&x, &y, g_TWSMathEpsilon, false);
                // -2 (undefined against a scalar or struct) comes back whichever way round
                // the pair is asked: taken as "less", the order would depend on the sort.
                return ascending ? c < 0 && c != -2 : c > 0;
            });
        } else {
            MergeSort(items, [&](const RValue& x, const RValue& y) {
                // Each comparison gets its own copies, so a method that assigns to its parameters
                // does not change the elements being sorted.
                QFRValue first(static_cast<const QFRValue&>(x)), second(static_cast<const QFRValue&>(y));
                QFRValue* pair[2] = {&first, &second};
                QFRValue answer;
                SetUndefined(&answer);
                QFTWS_CallMethod(self, other, answer, 2, method, pair);
                // The answer is converted to a 32-bit integer before its sign is tested. Negative
                // puts x before y; zero or positive leaves their order alone.
                return INT32_RValue(&answer) < 0;
            });
        }
    } catch (...) {
        // MergeSort leaves each copy in items exactly once when a comparison throws, so this frees
        // them once. The array has not been written by the sort.
        for (RValue& v : items) FREE_RValue(&v);
        throw;
    }
    // If a comparison changed the length, the sorted copies are dropped and the array stays as the
    // comparisons left it.
    if (array->length == len) {
        for (int i = 0; i < len; ++i) COPY_RValue(&array->m_Array[i], &items[size_t(i)]);
    }
    for (RValue& v : items) FREE_RValue(&v);
}

void F_ArrayShuffleExt(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    RefDynamicArrayOfRValue* array = QFGetArray(a.get(), 0, true);
    if (array == nullptr) return;
    const int len = array->length;
    const double offset = argc > 1 ? QFGetReal(args, 1) : 0.0;
    // Without a length the whole array is asked for, and the range rule cuts that to what remains
    // from the offset.
    const double length = argc > 2 ? QFGetReal(args, 2) : double(len);
    if (OffsetOutside(offset, len)) {
        QFWarning("%s", "array_shuffle_ext :: index is not within the array bounds.\n");
        return;
    }
    if (len == 0) return;
    const Block block = BlockOf(len, offset, length);
    if (block.count < 1) return;
    // Direction does not matter for a shuffle, only which elements belong. With length 5, offset 4
    // and length -3, elements 2 to 4 are mixed in place.
    ShuffleBlock(array->m_Array + block.lowest(), block.count);
}

void F_ArrayShuffle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const RefDynamicArrayOfRValue* array = QFGetArray(a.get(), 0, false);
    if (array == nullptr) return;
    const int len = array->length;
    const double offset = argc > 1 ? QFGetReal(args, 1) : 0.0;
    const double length = argc > 2 ? QFGetReal(args, 2) : double(len);
    if (OffsetOutside(offset, len)) {
        QFWarning("%s", "array_shuffle :: index is not within the array bounds.\n");
        return;
    }
    const Block block = BlockOf(len, offset, length);
    // Made before the count is checked, so an empty block still gives an empty array as its
    // result.
    MakeArrayValue(&result, nullptr);
    if (block.count < 1) return;                  // no draws, as for an empty block in place
    const int low = block.lowest();
    // The copy keeps array order for a backward block too. Writing from the top sizes the new
    // array on the first write.
    for (int k = block.count - 1; k >= 0; --k)
        SET_RValue_Array(&result, &array->m_Array[low + k], nullptr, k);
    // The new array is shuffled and the source stays as it was. For the same count and generator
    // state, the draws match those of the in-place form, and so does the resulting order.
    ShuffleBlock(result.pArray->m_Array, block.count);
}
