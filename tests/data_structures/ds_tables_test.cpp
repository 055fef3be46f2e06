// The id tables and handles: lowest free ids, growth by 16, handles against plain
// numbers, the validation errors for wrong kinds and dead ids, ds_exists, destroy
// rules, the registration rows and the native queue calls.
#include <functional>
#include <thread>

#include "core/rvalue_array.h"
#include "core/threads.h"
#include "data/json_encode.h"
#include "ds_support.h"

namespace {

using DSTables = DSTest;

TEST_F(DSTables, IdsAreTheLowestFreeSlots)
{
    Owned ids[3];
    for (Owned& id : ids) id = Call("ds_stack_create", F_DsStackCreate, {});
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ids[i]->kind, VALUE_REF);
        EXPECT_EQ(RefType(ids[i].v), REF_DS_STACK);
        EXPECT_EQ(RefIndex(ids[i].v), i);
    }
    Call("ds_stack_destroy", F_DsStackDestroy, {ids[1].v});
    Owned again = Call("ds_stack_create", F_DsStackCreate, {});
    EXPECT_EQ(RefIndex(again.v), 1);
    EXPECT_EQ(Function_Data_Structures::thestacks.m_count, 3);
    Owned queue = Call("ds_queue_create", F_DsQueueCreate, {});
    EXPECT_EQ(RefIndex(queue.v), 0);
    EXPECT_EQ(Function_Data_Structures::thestacks.m_capacity, 16);
    for (int i = 3; i < 17; ++i) Call("ds_stack_create", F_DsStackCreate, {});
    EXPECT_EQ(Function_Data_Structures::thestacks.m_capacity, 32);
    // a plain number works as a handle
    Call("ds_stack_push", F_DsStackPush, {Real(0), Real(42)});
    EXPECT_EQ(Call("ds_stack_top", F_DsStackTop, {ids[0].v}).Real(), 42);
}

// The lock is one recursive mutex, made by the first creation that takes it: a map's
// creation holds it while choosing the id takes it again.
TEST_F(DSTables, TheLockIsOneRecursiveMutexMadeOnFirstUse)
{
    Owned map = Call("ds_map_create", F_DsMapCreate, {});
    ASSERT_NE(g_DsMutex, nullptr);
    Mutex* const lock = g_DsMutex;
    {
        DS_AutoMutex outer;
        DS_AutoMutex inner;
        EXPECT_EQ(FindFreeDsMapIndex(), 1);
    }
    Owned another = Call("ds_map_create", F_DsMapCreate, {});
    EXPECT_EQ(RefIndex(another.v), 1);
    EXPECT_EQ(g_DsMutex, lock);
}

// Native code may create lists on a thread of its own while a script looks a list up,
// which list built-ins do without the lock: the slots that lookup is reading stay
// readable when the other thread's creation grows the table.
TEST_F(DSTables, ALookupSurvivesAnotherThreadGrowingTheTable)
{
    Owned first = Call("ds_list_create", F_DsListCreate, {});
    for (int i = 1; i < 16; ++i) Call("ds_list_create", F_DsListCreate, {});
    ASSERT_EQ(thelists.m_capacity, 16);
    CDS_List* const* reading = thelists.m_slots;  // a lookup under way on the main thread
    Owned made;
    std::thread([&made] { made = Call("ds_list_create", F_DsListCreate, {}); }).join();
    EXPECT_EQ(RefIndex(made.v), 16);
    EXPECT_EQ(thelists.m_capacity, 32);
    EXPECT_EQ(reading[0], thelists.Get(0));
    EXPECT_EQ(reading[15], thelists.Get(15));
}

TEST_F(DSTables, ValidationErrors)
{
    Owned l = Call("ds_list_create", F_DsListCreate, {});
    Call("ds_list_create", F_DsListCreate, {});
    Call("ds_list_create", F_DsListCreate, {});
    Owned m = Call("ds_map_create", F_DsMapCreate, {});
    struct Case {
        const char* what;
        const char* name;
        TRoutine fn;
        RValue arg;
        const char* error;
    };
    const Case cases[] = {
        {"map handle to a list built-in", "ds_list_size", F_DsListSize, m.v,
         "ds_list_size argument 1 incorrect type (ds_map) expecting a ds_list"},
        {"an id past the high-water count", "ds_list_size", F_DsListSize, Real(3),
         "ds_list_size argument 1 invalid reference to (ds_list) - requested 3 max is 3"},
        {"undefined", "ds_map_size", F_DsMapSize, Undefined(), "ds_map_size argument 1 incorrect type (undefined) expecting a ds_map"},
        {"a destroyed stack", "ds_stack_destroy", F_DsStackDestroy, Real(0),
         "ds_stack_destroy argument 1 invalid reference to (ds_stack) - requested 0 max is 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(ErrorOf(c.name, c.fn, {c.arg}).find(c.error), std::string::npos) << ErrorOf(c.name, c.fn, {c.arg});
        // with errors going on, nothing is touched
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { Call(c.name, c.fn, {c.arg}); }));
    }
    // a destroyed list: destroy again is silent, other built-ins refuse it
    Call("ds_list_destroy", F_DsListDestroy, {l.v});
    EXPECT_EQ(ErrorOf("ds_list_destroy", F_DsListDestroy, {l.v}), "");
    EXPECT_NE(ErrorOf("ds_list_size", F_DsListSize, {l.v}).find("invalid reference to (ds_list)"), std::string::npos);
    // a destroyed map: destroy again warns
    Call("ds_map_destroy", F_DsMapDestroy, {m.v});
    OutputCapture::Clear();
    Call("ds_map_destroy", F_DsMapDestroy, {m.v});
    EXPECT_NE(OutputCapture::Text().find("ds_map_destroy::Attempting to destroy a dsmap that is already null at index 0"),
              std::string::npos);
    // never-made ids of every kind
    const std::pair<const char*, TRoutine> routines[] = {{"ds_queue_size", F_DsQueueSize}, {"ds_grid_width", F_DsGridWidth},
                                                         {"ds_priority_size", F_DsPrioritySize}, {"ds_map_size", F_DsMapSize}};
    for (auto [name, fn] : routines) {
        EXPECT_NE(ErrorOf(name, fn, {Real(12)}).find("invalid reference"), std::string::npos) << name;
    }
}

TEST_F(DSTables, Exists)
{
    Owned m = Call("ds_map_create", F_DsMapCreate, {});
    struct Case {
        RValue id;
        double kind;
        double expected;
    };
    const Case cases[] = {
        {Undefined(), 1, 0}, {m.v, 2, 0}, {m.v, 1, 1}, {Real(0), 1, 1}, {Real(0), 7, 0}, {Real(1), 1, 0}, {Real(-1), 1, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Call("ds_exists", F_DsExists, {c.id, Real(c.kind)}).Real(), c.expected);
    // The id is read before the kind is looked at: a text that is no number is refused
    // by the reader also for a kind that selects no table.
    Owned word = Str("abc");
    for (double kind : {1.0, 7.0}) EXPECT_NE(ErrorOf("ds_exists", F_DsExists, {word.v, Real(kind)}), "") << kind;
    Call("ds_set_precision", F_DsSetPrecision, {Real(-0.01)});
    EXPECT_EQ(theprec, 0.01);
}

TEST_F(DSTables, MapBuiltIns)
{
    Owned m = Call("ds_map_create", F_DsMapCreate, {});
    Owned inner = Call("ds_map_create", F_DsMapCreate, {});
    Owned k = Str("k");
    EXPECT_EQ(Call("ds_map_add", F_DsMapAdd, {m.v, k.v, Real(1)}).Real(), 1);
    EXPECT_EQ(Call("ds_map_add", F_DsMapAdd, {m.v, k.v, Real(2)}).Real(), 0);
    EXPECT_EQ(Call("ds_map_replace", F_DsMapReplace, {m.v, k.v, Real(3)}).Real(), 1);
    EXPECT_EQ(Call("ds_map_replace", F_DsMapReplace, {m.v, Str("new").v, Real(3)}).Real(), 0);
    EXPECT_EQ(Call("ds_map_set_post", F_DsMapSetPost, {m.v, k.v, Real(4)}).Real(), 3);
    EXPECT_EQ(Call("ds_map_set_pre", F_DsMapSetPre, {m.v, k.v, Real(5)}).Real(), 5);
    Owned nested = Str("nested");
    Call("ds_map_add_map", F_DsMapAddMap, {m.v, nested.v, inner.v});
    Owned plain = Call("ds_map_find_value", F_DsMapFindValue, {m.v, nested.v});
    EXPECT_EQ(plain->kind, VALUE_REF);
    EXPECT_EQ(Call("ds_map_is_map", F_DsMapIsMap, {m.v, nested.v}).Real(), 1);
    EXPECT_EQ(Call("ds_map_is_list", F_DsMapIsList, {m.v, nested.v}).Real(), 0);
    EXPECT_EQ(Call("ds_map_is_map", F_DsMapIsMap, {m.v, Str("none").v})->Kind(), VALUE_UNDEFINED);
    EXPECT_NE(ErrorOf("ds_map_replace_map", F_DsMapReplaceMap, {m.v, nested.v, m.v}).find("Unable to use same map for replace"),
              std::string::npos);
    EXPECT_NE(ErrorOf("ds_map_replace_map", F_DsMapReplaceMap, {m.v, nested.v, Real(9)}).find("Invalid map index for value"),
              std::string::npos);
    EXPECT_NE(ErrorOf("ds_map_replace_list", F_DsMapReplaceList, {m.v, nested.v, Real(0)}).find("Invalid list index for value"),
              std::string::npos);

    // keys to a new array, and appended to a given one
    Owned keys = Call("ds_map_keys_to_array", F_DsMapKeysToArray, {m.v});
    ASSERT_EQ(keys->Kind(), VALUE_ARRAY);
    EXPECT_EQ(keys->pArray->length, 3);
    Owned empty = Call("ds_map_create", F_DsMapCreate, {});
    Owned none = Call("ds_map_keys_to_array", F_DsMapKeysToArray, {empty.v});
    EXPECT_EQ(none->pArray->length, 0);
    Owned more = Call("ds_map_values_to_array", F_DsMapValuesToArray, {m.v, keys.v});
    EXPECT_EQ(more->pArray, keys->pArray);
    EXPECT_EQ(keys->pArray->length, 6);
    EXPECT_NE(ErrorOf("ds_map_keys_to_array", F_DsMapKeysToArray, {m.v, Real(1)}).find("expected array got number"),
              std::string::npos);
    EXPECT_EQ(Call("ds_map_find_first", F_DsMapFindFirst, {empty.v})->Kind(), VALUE_UNDEFINED);
    EXPECT_EQ(Call("ds_map_size", F_DsMapSize, {m.v}).Real(), 3);
    Call("ds_map_delete", F_DsMapDelete, {m.v, k.v});
    EXPECT_EQ(Call("ds_map_exists", F_DsMapExists, {m.v, k.v}).Real(), 0);
    // a sized map spreads its keys over that many buckets
    Owned sized = Call("ds_map_create", F_DsMapCreate, {Real(16)});
    EXPECT_EQ(themaps.Get(RefIndex(sized.v))->Buckets(), 16);
}

TEST_F(DSTables, RegistrationAndNativeQueues)
{
    const int before = the_numb;
    InitDataStructuresFunctions();
    EXPECT_EQ(the_numb - before, 137);
    int id = -1;
    ASSERT_TRUE(Code_Function_Find("ds_grid_set", &id));
    const char* name;
    TRoutine routine;
    int argc;
    Code_Function_GET_the_function(id, &name, &routine, &argc);
    EXPECT_EQ(routine, F_DsGridSet_debug);
    Setup_SetupDataStructureFunctions(false);
    Code_Function_GET_the_function(id, &name, &routine, &argc);
    EXPECT_EQ(routine, F_DsGridSet_release);
    FINALIZE_Code_Function();

    const int q = DsQueueCreate();
    const DsQueueEntry entries[] = {{1, nullptr}, {0, "two"}};
    DsQueueEnqueue(q, 2, entries);
    EXPECT_EQ(DsQueueSize(q), 2);
    EXPECT_EQ(DsQueueSize(-1), 0);
    Owned out;
    DsQueueDequeue(q, &out.v);
    EXPECT_EQ(out.Real(), 1);
    DsQueueClear(q);
    EXPECT_EQ(DsQueueSize(q), 0);

    FreeAllDataStructures();
    int highest, count;
    EXPECT_EQ(CountDsQueueEntries(&highest, &count), 0);
    EXPECT_EQ(highest, -1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(g_HTTP_AsyncLoad, -1);
}

} // namespace

namespace {

// Every data-structure and JSON built-in, called with ids that were never made, with
// destroyed ids, and with live structures and wild numbers, errors going on as when
// errors do not end the game: reports, never a crash or a touch outside a structure.
TEST_F(DSTables, EveryBuiltInSurvivesBadIds)
{
    const int first = the_numb;
    InitDataStructuresFunctions();
    InitJsonFunctions();
    const int last = the_numb;
    struct Routine {
        const char* name;
        TRoutine routine;
        int argc;                                 // declared; the interpreter passes no fewer
    };
    std::vector<Routine> routines;
    for (int i = first; i < last; ++i) {
        Routine r;
        Code_Function_GET_the_function(i, &r.name, &r.routine, &r.argc);
        routines.push_back(r);
    }
    FINALIZE_Code_Function();
    auto runAll = [&](const std::vector<RValue>& args) {
        for (auto [name, routine, declared] : routines) {
            if (std::string(name).find("create") != std::string::npos) continue;
            if (declared > int(args.size())) continue;
            SCOPED_TRACE(name);
            std::vector<RValue> copy = args;
            ErrorCapture::Suppressed([&] {
                RFunction record{name, routine, -1};
                g_pFunction = &record;
                Owned result;
                routine(result.v, nullptr, nullptr, int(copy.size()), copy.data());
                g_pFunction = nullptr;
            });
        }
    };
    Owned text = Str("2F01000000000000");
    runAll({Real(7), Real(3), Real(-1), Real(2e9), Real(-2e9), text.v, Real(1), Real(1)});
    runAll({Undefined(), Undefined(), Undefined(), Undefined(), Undefined(), Undefined(), Undefined(), Undefined()});
    // live structures of every kind at id 0, then the same wild arguments
    Call("ds_list_create", F_DsListCreate, {});
    Call("ds_map_create", F_DsMapCreate, {});
    Call("ds_stack_create", F_DsStackCreate, {});
    Call("ds_queue_create", F_DsQueueCreate, {});
    Call("ds_priority_create", F_DsPriorityCreate, {});
    Call("ds_grid_create", F_DsGridCreate, {Real(2), Real(2)});
    runAll({Real(0), Real(-7), Real(99), Real(2e9), Real(-2e9), text.v, Real(0), Real(0)});
    runAll({Real(0), Real(0), Real(1), Real(1), Real(1e300), Real(-1e300), Real(5), Real(-3)});
    runAll({Real(0)});
}

// Copying a structure onto itself keeps its contents: a copy that released each
// old slot first would free the texts it is about to copy.
TEST_F(DSTables, CopyOntoItselfKeepsTheContents)
{
    Owned kept = Str("kept text");
    struct Case {
        const char* kind;
        Owned id;
        std::function<void(const RValue&)> fill;
        const char* copy;
        TRoutine copyRoutine;
        const char* write;
        TRoutine writeRoutine;
    };
    Case cases[] = {
        {"list", Call("ds_list_create", F_DsListCreate, {}),
         [&](const RValue& id) { Call("ds_list_add", F_DsListAdd, {id, kept.v, Real(2)}); },
         "ds_list_copy", F_DsListCopy, "ds_list_write", F_DsListWrite},
        {"map", Call("ds_map_create", F_DsMapCreate, {}),
         [&](const RValue& id) { Call("ds_map_add", F_DsMapAdd, {id, kept.v, kept.v}); },
         "ds_map_copy", F_DsMapCopy, "ds_map_write", F_DsMapWrite},
        {"stack", Call("ds_stack_create", F_DsStackCreate, {}),
         [&](const RValue& id) { Call("ds_stack_push", F_DsStackPush, {id, kept.v, Real(2)}); },
         "ds_stack_copy", F_DsStackCopy, "ds_stack_write", F_DsStackWrite},
        {"queue", Call("ds_queue_create", F_DsQueueCreate, {}),
         [&](const RValue& id) { Call("ds_queue_enqueue", F_DsQueueEnqueue, {id, kept.v, Real(2)}); },
         "ds_queue_copy", F_DsQueueCopy, "ds_queue_write", F_DsQueueWrite},
        {"priority", Call("ds_priority_create", F_DsPriorityCreate, {}),
         [&](const RValue& id) { Call("ds_priority_add", F_DsPriorityAdd, {id, kept.v, kept.v}); },
         "ds_priority_copy", F_DsPriorityCopy, "ds_priority_write", F_DsPriorityWrite},
        {"grid", Call("ds_grid_create", F_DsGridCreate, {Real(2), Real(1)}),
         [&](const RValue& id) { Call("ds_grid_set", F_DsGridSet_debug, {id, Real(1), Real(0), kept.v}); },
         "ds_grid_copy", F_DsGridCopy, "ds_grid_write", F_DsGridWrite},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.kind);
        c.fill(c.id.v);
        const std::string before = RValueText(Call(c.write, c.writeRoutine, {c.id.v}).v);
        Call(c.copy, c.copyRoutine, {c.id.v, c.id.v});
        EXPECT_EQ(RValueText(Call(c.write, c.writeRoutine, {c.id.v}).v), before);
    }
}

} // namespace
