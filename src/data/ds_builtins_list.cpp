// The list built-ins. Only "ds_list_create", "ds_list_clear" and "ds_list_destroy"
// take DsMutex; the rest belong to the main thread.
#include "core/rvalue_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_list.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// The legacy flag of ds_list_read: a third argument above 0 as a real (0.5 counts).
bool Legacy(int argc, RValue* args) { return argc > 2 && QFGetReal(args, 2) > 0; }

} // namespace

// Expands to a declaration and a bare return, so it fits only void functions, once per scope, and
// it leaves a local named list behind. When DSArgument yields null the built-in ends here, and
// result keeps whatever was put in it earlier.
#define LIST_ARG(i) CDS_List* list = DSArgument(args, i, REF_DS_LIST, thelists); if (list == nullptr) return

void F_DsListCreate(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Finding the free slot and filling it must be one step: without the lock two threads could be
    // given the same id, and one list would overwrite the other.
    DS_AutoMutex lock;
    const int id = thelists.FindFree();
    thelists.m_slots[id] = new CDS_List();
    DSSetHandle(result, REF_DS_LIST, id);
}

void F_DsListDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    const int id = QFGetRefDS(args, 0, REF_DS_LIST, thelists.Count(), nullptr);
    // Under the lock, though the other list built-ins take none: a creation on another
    // thread may be copying the slots into a grown array, and would keep the freed list.
    DS_AutoMutex lock;
    if (CDS_List* list = thelists.Get(id)) {
        thelists.m_slots[id] = nullptr;           // a cycle of marks finds it gone
        delete list;
    }
}

void F_DsListClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    // Looked up after the lock is taken, so a destroy on another thread cannot delete the list
    // between the lookup and the clear.
    LIST_ARG(0);
    list->Clear();
}

void F_DsListCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    LIST_ARG(0);
    // The target has been checked by now. A source that names no list leaves the target's contents
    // as they were.
    CDS_List* source = DSArgument(args, 1, REF_DS_LIST, thelists);
    if (source != nullptr) list->Assign(source);
}

void F_DsListSize(RValue& result, CInstance*, CInstance*, int, RValue* args) { LIST_ARG(0); SetResultReal(result, list->Size()); }
void F_DsListEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) { LIST_ARG(0); SetResultReal(result, list->Empty() ? 1.0 : 0.0); }

void F_DsListAdd(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    LIST_ARG(0);
    // Takes any number of values after the id: with argc 3, args[1] and args[2] are appended in
    // that order, and with the id alone nothing is added.
    for (int i = 1; i < argc; ++i) list->Add(&args[i]);
}

void F_DsListInsert(RValue&, CInstance*, CInstance*, int, RValue* args) { LIST_ARG(0); list->Insert(QFGetInt32(args, 1), &args[2]); }
void F_DsListReplace(RValue&, CInstance*, CInstance*, int, RValue* args) { LIST_ARG(0); list->Replace(QFGetInt32(args, 1), &args[2]); }
void F_DsListDelete(RValue&, CInstance*, CInstance*, int, RValue* args) { LIST_ARG(0); list->Delete(QFGetInt32(args, 1)); }
void F_DsListFindIndex(RValue& result, CInstance*, CInstance*, int, RValue* args) { LIST_ARG(0); SetResultReal(result, list->Find(&args[1])); }

void F_DsListFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    LIST_ARG(0);
    const RValue* item = list->GetValue(QFGetInt32(args, 1));
    if (item != nullptr) DSCopyUnmarked(result, item);
    else FREE_RValue(&result);
}

namespace {
// Gives three outcomes: true or false for an element that exists, and a released result for a
// position without one.
void IsMarked(RValue& result, RValue* args, uint32_t mark)
{
    LIST_ARG(0);
    const RValue* item = list->GetValue(QFGetInt32(args, 1));
    // Reads the raw kind field, not Kind(), because the mark is a bit kept beside the type in that
    // field.
    if (item != nullptr) SetBoolResult(result, (item->kind & mark) != 0);
    else FREE_RValue(&result);
}

void Mark(RValue& result, RValue* args, uint32_t mark)
{
    // Set before the lookups because both the macro and the missing-element test return early; -1
    // is then the answer for a bad list or position.
    SetResultReal(result, -1.0);
    LIST_ARG(0);
    RValue* item = list->GetValue(QFGetInt32(args, 1));
    if (item == nullptr) return;
    // The OR changes the element in place and keeps its type, its payload and any mark it already
    // had.
    item->kind |= mark;
    DSCopyUnmarked(result, item);
}
} // namespace

void F_DsListIsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) { IsMarked(result, args, DS_MARK_MAP); }
void F_DsListIsList(RValue& result, CInstance*, CInstance*, int, RValue* args) { IsMarked(result, args, DS_MARK_LIST); }
void F_DsListMarkAsList(RValue& result, CInstance*, CInstance*, int, RValue* args) { Mark(result, args, DS_MARK_LIST); }
void F_DsListMarkAsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) { Mark(result, args, DS_MARK_MAP); }

void F_DsListSort(RValue&, CInstance*, CInstance*, int, RValue* args) { LIST_ARG(0); list->Sort(QFGetBool(args, 1)); }
void F_DsListShuffle(RValue&, CInstance*, CInstance*, int, RValue* args) { LIST_ARG(0); list->Shuffle(); }
void F_DsListWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) { LIST_ARG(0); DSResultText(result, list->WriteToString()); }

void F_DsListRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    LIST_ARG(0);
    const char* text = QFGetString(args, 1);
    if (text != nullptr) list->ReadFromString(text, Legacy(argc, args));
}

void F_DsListSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int id;
    // Written out instead of using LIST_ARG because the warning below needs the resolved id.
    CDS_List* list = DSArgument(args, 0, REF_DS_LIST, thelists, &id);
    if (list == nullptr) return;
    const int index = QFGetInt32(args, 1);
    // Only negative positions are refused here; 0 and above go to CDS_List::Set, which decides
    // what a position past the end means.
    if (index < 0) {
        QFWarning("LIST %d index is negative (%d)\n", id, index);
        return;
    }
    list->Set(index, &args[2]);
}

void F_DsListSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    LIST_ARG(0);
    // Set is handed the result slot itself, so the built-in returns whatever Set writes there.
    list->Set(QFGetInt32(args, 1), &args[2], &result);
}

void F_DsListSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    LIST_ARG(0);
    list->Set(QFGetInt32(args, 1), &args[2]);
    // Returns the value just stored, not the one it replaced: storing 7 over 3 gives 7.
    COPY_RValue(&result, &args[2]);
}

#undef LIST_ARG
