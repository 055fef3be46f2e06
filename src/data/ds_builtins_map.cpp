// The map built-ins. Every one holds DsMutex from before it validates the id to its
// end, so maps that other threads fill for asynchronous events are never seen
// half-changed.
#include "core/gc.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_list.h"
#include "data/ds_map.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

// The value of argument i with a nested mark.
RValue Marked(const RValue& value, uint32_t mark)
{
    // A plain struct copy. The four callers pass it to Add or Replace as a temporary and do not
    // release it, since the argument it came from still belongs to the script call.
    RValue v = value;
    // The top four bits are cleared first, so a mark already on the argument cannot combine with
    // the new one.
    v.kind = (v.kind & 0x0FFFFFFF) | mark;
    return v;
}

// A null entry, as when the search finds no key to give, becomes a released result instead of an
// error.
void CopyKeyOrUndefined(RValue& result, const MapStore* entry)
{
    if (entry != nullptr) DSCopyUnmarked(result, &entry->k);
    else FREE_RValue(&result);
}

} // namespace

// The lock is declared in the function's own scope, so it is held up to the closing brace and is
// also released by the early return. Like LIST_ARG it is several statements with a bare return:
// use it once per void function, never as the body of an if without braces.
#define MAP_ARG(i) DS_AutoMutex lock; CDS_Map* map = DSArgument(args, i, REF_DS_MAP_TYPE, themaps); if (map == nullptr) return

void F_DsMapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Held over both the search for a free index and the store into the slot, so two threads
    // cannot claim the same index.
    DS_AutoMutex lock;
    const int buckets = argc > 0 ? QFGetInt32(args, 0) : 0;
    const int id = FindFreeDsMapIndex();
    // The bucket count matters only when an argument was passed; otherwise the map's default
    // constructor chooses.
    themaps.m_slots[id] = argc > 0 ? new CDS_Map(buckets) : new CDS_Map();
    DSSetHandle(result, REF_DS_MAP_TYPE, id);
}

void F_DsMapDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    const int id = QFGetRefDS(args, 0, REF_DS_MAP_TYPE, themaps.m_count, nullptr);
    CDS_Map* map = themaps.Get(id);
    if (map == nullptr) {
        // Warns only for an index inside the table whose slot is empty. With m_count 5 and slot 3
        // already freed, 3 warns, while -1 or 5 returns without this message.
        if (id >= 0 && id < themaps.m_count)
            QFWarning("ds_map_destroy::Attempting to destroy a dsmap that is already null at index %d\n", id);
        return;
    }
    themaps.m_slots[id] = nullptr;                // a cycle of marks finds it gone
    delete map;
}

void F_DsMapClear(RValue&, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); map->Clear(); }

void F_DsMapCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    MAP_ARG(0);
    // Both maps are resolved and copied under the one lock, so neither can be destroyed halfway. A
    // bad source leaves the target unchanged.
    CDS_Map* source = DSArgument(args, 1, REF_DS_MAP_TYPE, themaps);
    if (source != nullptr) map->Assign(source);
}

void F_DsMapSize(RValue& result, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); SetResultReal(result, map->Size()); }
void F_DsMapEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); SetResultReal(result, map->Empty() ? 1.0 : 0.0); }

void F_DsMapAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // The answer for failure is set before MAP_ARG, which may return. Success then only has to
    // change the payload, because the kind is already real.
    SetResultReal(result, 0.0);
    MAP_ARG(0);
    if (map->Add(&args[1], &args[2])) result.val = 1.0;
}

void F_DsMapSet(RValue&, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); map->Set(&args[1], &args[2]); }

void F_DsMapSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    MAP_ARG(0);
    // The result is the value being stored, not the one it replaces, and it takes its own copy
    // before the map is touched.
    COPY_RValue(&result, &args[2]);
    map->Set(&args[1], &args[2]);
}

// Passes the result slot to Set, which fills in the value this built-in returns.
void F_DsMapSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); map->Set(&args[1], &args[2], &result); }

void F_DsMapAddList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    MAP_ARG(0);
    // The lookup only proves that the list exists. What the map stores is the id argument carrying
    // the list mark, not a pointer to the list.
    if (DSArgument(args, 2, REF_DS_LIST, thelists) == nullptr) return;
    RValue v = Marked(args[2], DS_MARK_LIST);
    // Add refuses a key that is already present, so the result stays 0 and the old value remains.
    if (map->Add(&args[1], &v)) result.val = 1.0;
}

void F_DsMapAddMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    MAP_ARG(0);
    if (DSArgument(args, 2, REF_DS_MAP_TYPE, themaps) == nullptr) return;
    RValue v = Marked(args[2], DS_MARK_MAP);
    if (map->Add(&args[1], &v)) result.val = 1.0;
}

void F_DsMapReplace(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    MAP_ARG(0);
    if (map->Replace(&args[1], &args[2])) result.val = 1.0;
}

void F_DsMapReplaceList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    MAP_ARG(0);
    const int list = QFGetInt32(args, 2);
    // Unlike ds_map_add_list, this looks in the table directly and reports with its own message.
    // The integer serves only for the check; the value stored is the original argument plus the
    // mark.
    if (thelists.Get(list) == nullptr) {
        QFError("Invalid list index for value");
        return;
    }
    RValue v = Marked(args[2], DS_MARK_LIST);
    if (map->Replace(&args[1], &v)) result.val = 1.0;
}

void F_DsMapReplaceMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetResultReal(result, 0.0);
    int id;
    DS_AutoMutex lock;
    // MAP_ARG is written out here because the resolved id is needed for the comparison below.
    CDS_Map* map = DSArgument(args, 0, REF_DS_MAP_TYPE, themaps, &id);
    if (map == nullptr) return;
    const int other = QFGetInt32(args, 2);
    // A map may not become a value of itself. If both arguments resolve to 4, the error is raised,
    // nothing is stored and the result stays 0.
    if (other == id) {
        QFError("Unable to use same map for replace");
        return;
    }
    if (themaps.Get(other) == nullptr) {
        QFError("Invalid map index for value");
        return;
    }
    RValue v = Marked(args[2], DS_MARK_MAP);
    if (map->Replace(&args[1], &v)) result.val = 1.0;
}

void F_DsMapDelete(RValue&, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); map->Delete(&args[1]); }
void F_DsMapExists(RValue& result, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); SetResultReal(result, map->Exists(&args[1]) ? 1.0 : 0.0); }

namespace {
// Shared by the key and value built-ins; keys picks which half of each entry is copied.
void ToArray(RValue& result, int argc, RValue* args, bool keys)
{
    // Cleared before anything can return, so a bad map id or a second argument that is no array
    // leaves a released result.
    FREE_RValue(&result);
    MAP_ARG(0);
    int index = 0;
    if (argc > 1) {
        if (args[1].Kind() != VALUE_ARRAY || args[1].pArray == nullptr) {
            QFError("expected array got %s\n", KindName(args[1]));
            return;
        }
        COPY_RValue(&result, &args[1]);
        // Appending starts after the existing elements: for an array of length 3 the first entry
        // goes to index 3. A new array starts at 0.
        index = result.pArray->length;
    } else {
        MakeArrayValue(&result, GetContextStackTop());
    }
    // Keys and values come from the same walk, so with the map unchanged between two calls,
    // matching positions belong to the same entry.
    map->ForEach([&](MapStore* entry) { SET_RValue(&result, keys ? &entry->k : &entry->v, nullptr, index++); });
}

void Is(RValue& result, RValue* args, uint32_t mark)
{
    MAP_ARG(0);
    const MapStore* entry = map->Find(&args[1]);
    FREE_RValue(&result);
    // A missing key gives a released result, not false, so a script can tell it from an unmarked
    // value.
    if (entry == nullptr) return;
    SetReal(&result, (entry->v.kind & mark) != 0 ? 1.0 : 0.0);
    // The payload stays the real 1.0 or 0.0 written above; only the kind is switched to bool.
    result.kind = VALUE_BOOL;
}
} // namespace

void F_DsMapKeysToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { ToArray(result, argc, args, true); }
void F_DsMapValuesToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args) { ToArray(result, argc, args, false); }

void F_DsMapFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    MAP_ARG(0);
    const MapStore* entry = map->Find(&args[1]);
    // The entry lives inside the map, so it has to be copied out while the lock is still held.
    if (entry != nullptr) DSCopyUnmarked(result, &entry->v);
    else FREE_RValue(&result);
}

void F_DsMapIsMap(RValue& result, CInstance*, CInstance*, int, RValue* args) { Is(result, args, DS_MARK_MAP); }
void F_DsMapIsList(RValue& result, CInstance*, CInstance*, int, RValue* args) { Is(result, args, DS_MARK_LIST); }
void F_DsMapFindPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); CopyKeyOrUndefined(result, map->FindPrevious(&args[1])); }
void F_DsMapFindNext(RValue& result, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); CopyKeyOrUndefined(result, map->FindNext(&args[1])); }
void F_DsMapFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); CopyKeyOrUndefined(result, map->FindFirst()); }
void F_DsMapFindLast(RValue& result, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); CopyKeyOrUndefined(result, map->FindLast()); }
void F_DsMapWrite(RValue& result, CInstance*, CInstance*, int, RValue* args) { MAP_ARG(0); DSResultText(result, map->WriteToString()); }

void F_DsMapRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    MAP_ARG(0);
    const char* text = QFGetString(args, 1);
    // The flag is a real above 0, as for the other kinds (0.5 counts); the map's
    // reader takes no legacy value form.
    map->ReadFromString(text, argc > 2 && QFGetReal(args, 2) > 0);
}

// Takes a plain id, so it does its own lookup and report. False has two meanings: no such map,
// which raises an error, or a key already present, which does not.
bool QFTWS_ds_map_add(int id, const RValue* key, const RValue* value)
{
    DS_AutoMutex lock;
    CDS_Map* map = themaps.Get(id);
    if (map == nullptr) {
        QFError("Data structure with index %d, does not exist", id);
        return false;
    }
    return map->Add(key, value);
}

#undef MAP_ARG
