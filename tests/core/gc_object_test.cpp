// Script objects: variables by slot and by name, the prototype walk, property
// reads, typed setters, the slot table, the pools, weak lists and method()
// values.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/instance.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "runner/main_loop.h"
#include "script/call_entry_points.h"
#include "script/code_function.h"
#include "script/function_method.h"
#include "script/js_functions.h"
#include "support/gc_support.h"
#include "support/output_capture.h"

namespace {

class GCObjectTest : public ::testing::Test {
protected:
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override { FreeEveryObject(); }

    static int Slot(const char* name) { return Code_Variable_FindAlloc_Slot_From_Name(nullptr, name); }
};

TEST_F(GCObjectTest, VariablesAreMadeOnFirstUseWithTheInitialKind)
{
    QFObjectBase* obj = QFObjectBase::Alloc(0, VALUE_UNDEFINED, OBJECT_KIND_STRUCT, false);
    EXPECT_EQ(obj->m_nvars, 0u);
    EXPECT_EQ(obj->m_qfvarsMap, nullptr);
    EXPECT_EQ(obj->InternalReadQFVar(Slot("a")), nullptr);
    EXPECT_EQ(obj->m_qfvarsMap, nullptr);   // reading creates nothing

    RValue* a = obj->InternalGetQFVar(Slot("a"));
    ASSERT_NE(obj->m_qfvarsMap, nullptr);
    EXPECT_EQ(a->kind, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(a->v64, 0);
    EXPECT_EQ(obj->InternalGetQFVar(Slot("a")), a);
    EXPECT_EQ(obj->InternalReadQFVar(Slot("a")), a);
}

TEST_F(GCObjectTest, ReadsWalkThePrototypeChainAndWritesStayLocal)
{
    QFObjectBase* proto = NewStruct();
    QFObjectBase* obj = NewStruct();
    obj->m_pPrototype = proto;
    RValue* inherited = proto->Add("shared", 4.0, 0);

    EXPECT_EQ(obj->InternalGetQFVarRef(Slot("shared")), inherited);
    EXPECT_EQ(obj->InternalReadQFVar(Slot("shared")), nullptr);

    RValue* own = obj->InternalGetQFVarRefL(Slot("shared"));
    EXPECT_NE(own, inherited);
    EXPECT_EQ(obj->InternalReadQFVar(Slot("shared")), own);
    EXPECT_EQ(obj->InternalGetQFVarRef(Slot("shared")), own);   // the object's own variable now hides the prototype's
}

void GetFortyTwo(QFObjectBase*, QFObjectBase*, RValue* result, int, RValue**)
{
    result->val = 42.0;
    result->kind = VALUE_REAL;
}

TEST_F(GCObjectTest, PropertyObjectsReadThroughTheirGetter)
{
    QFObjectBase* obj = NewStruct();
    obj->SetProperty("answer", false, GetFortyTwo, nullptr, 0);

    RValue* read = obj->InternalGetQFVarRef(Slot("answer"));
    EXPECT_EQ(read->kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(read->val, 42.0);

    RValue* raw = obj->InternalReadQFVar(Slot("answer"));
    ASSERT_EQ(raw->kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(raw->pObj->m_kind, OBJECT_KIND_PROPERTY);
}

TEST_F(GCObjectTest, TypedSettersStoreKindPayloadAndFlags)
{
    QFObjectBase* obj = NewStruct();
    QFObjectBase* child = NewStruct();
    int marker = 0;
    struct Case {
        const char* what;
        RValue* stored;
        uint32_t kind;
    };
    const Case cases[] = {
        {"object", obj->Add("o", child, 1), VALUE_OBJECT},
        {"bool", obj->Add("b", true, 2), VALUE_BOOL},
        {"int", obj->Add("i", 7, 3), VALUE_REAL},
        {"double", obj->Add("d", 2.5, 4), VALUE_REAL},
        {"long long", obj->Add("l", 1LL << 40, 5), VALUE_INT64},
        {"text", obj->Add("s", "hello", 6), VALUE_STRING},
        {"pointer", obj->Add("p", static_cast<void*>(&marker), 7), VALUE_PTR},
        {"null", obj->AddNull("n", 8), VALUE_NULL},
        {"reference", obj->AddRef("r", 0x0000000100000002LL, 9), VALUE_REF},
    };
    uint32_t flags = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.stored, nullptr);
        EXPECT_EQ(c.stored->kind, c.kind);
        EXPECT_EQ(c.stored->flags, flags++);
    }
    EXPECT_EQ(obj->FindValue("o")->pObj, child);
    EXPECT_EQ(obj->FindValue("b")->val, 1.0);
    EXPECT_EQ(obj->FindValue("i")->val, 7.0);
    EXPECT_EQ(obj->FindValue("l")->v64, int64_t(1) << 40);
    EXPECT_STREQ(RValueText(*obj->FindValue("s")), "hello");
    EXPECT_EQ(obj->FindValue("p")->ptr, &marker);
    EXPECT_EQ(obj->FindValue("r")->v64, 0x0000000100000002LL);

    // Overwriting a string releases it; a copy keeps its own reference.
    RValue copy{};
    copy.kind = VALUE_UNDEFINED;
    COPY_RValue(&copy, obj->FindValue("s"));
    obj->Add("s", 1.0, 0);
    EXPECT_STREQ(RValueText(copy), "hello");
    FREE_RValue(&copy);

    EXPECT_TRUE(obj->HasValue("o"));
    EXPECT_FALSE(obj->HasValue("never_set_here"));
    obj->m_flags &= ~OBJ_FLAG_EXTENSIBLE;
    EXPECT_EQ(obj->Add("late", 1.0, 0), nullptr);
    EXPECT_EQ(obj->FindValue("late"), nullptr);
}

// Storing a variable's own value back into it keeps the value: releasing the
// old value first would free a text held only there before it is copied.
TEST_F(GCObjectTest, AddingAVariablesOwnValueKeepsItAndTakesTheNewFlags)
{
    QFObjectBase* obj = NewStruct();
    QFObjectBase* child = NewStruct();
    struct Case {
        const char* name;
        RValue* stored;
    };
    const Case cases[] = {
        {"text", obj->Add("text", "held only here", 1)},
        {"struct", obj->Add("struct", child, 1)},
        {"number", obj->Add("number", 2.5, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.stored, nullptr);
        const RValue before = *c.stored;
        RValue* again = obj->Add(Slot(c.name), *c.stored, 9);
        ASSERT_EQ(again, c.stored);
        EXPECT_EQ(again->kind, before.kind);
        EXPECT_EQ(again->v64, before.v64);
        EXPECT_EQ(again->flags, 9u);
    }
    EXPECT_STREQ(RValueText(*obj->FindValue("text")), "held only here");
    EXPECT_EQ(obj->FindValue("struct")->pObj, child);
    EXPECT_EQ(obj->FindValue("number")->val, 2.5);
}

TEST_F(GCObjectTest, StoringUndefinedOverAStructHintsItsGeneration)
{
    QFObjectBase* holder = NewStruct();
    QFObjectBase* old = NewStruct(2);
    holder->Add("x", old, 0);
    g_GenToCollectHint = -1;

    RValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    holder->Add("x", undefined, 0);
    EXPECT_EQ(g_GenToCollectHint, 2);
    EXPECT_EQ(holder->FindValue("x")->kind, uint32_t(VALUE_UNDEFINED));
    g_GenToCollectHint = -1;
}

// Overwriting an array value with undefined hints its holder's generation; with
// another value it does not.
TEST_F(GCObjectTest, StoringUndefinedOverAnArrayHintsItsHoldersGeneration)
{
    RValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    RValue real{};
    real.kind = VALUE_REAL;
    real.val = 3.0;
    struct Case {
        const char* what;
        RValue value;
        int hint;
    };
    for (const Case& c : {Case{"undefined", undefined, 2}, Case{"a real", real, -1}}) {
        RValue slot = undefined;
        SET_RValue(&slot, &real, nullptr, 0);       // an array of one element
        ASSERT_EQ(slot.kind, uint32_t(VALUE_ARRAY));
        slot.pArray->m_pOwner->m_gcgen = 2;
        g_GenToCollectHint = -1;
        COPY_RValue(&slot, &c.value);
        EXPECT_EQ(g_GenToCollectHint, c.hint) << c.what;
        FREE_RValue(&slot);
    }
    g_GenToCollectHint = -1;
}

TEST_F(GCObjectTest, TheSlotTableGrowsByHalfWhenFullAndReusesFreedSlots)
{
    std::vector<QFObjectBase*> made;
    const int capacity = g_slotObjects.m_capacity;
    while (g_slotObjects.m_used < capacity) made.push_back(NewStruct());
    made.push_back(NewStruct());
    EXPECT_EQ(g_slotObjects.m_capacity, (capacity * 3 + 3) / 2);   // 128 becomes 193

    std::vector<int> slots;
    for (QFObjectBase* obj : made) slots.push_back(obj->m_slot);
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::adjacent_find(slots.begin(), slots.end()), slots.end());

    QFObjectBase* victim = made[made.size() / 2];
    const int freed = victim->m_slot;
    QFObjectBase::Free(victim, false);
    EXPECT_FALSE(g_slotObjects.isUsed(freed));
    QFObjectBase* next = NewStruct();
    EXPECT_EQ(next->m_slot, freed);
    EXPECT_TRUE(g_slotObjects.isUsed(freed));
}

// A struct made on another thread is a misuse worth a report, but the maker still
// gets its object: refusing it would leave a script holding nothing.
TEST_F(GCObjectTest, AStructMadeOffTheMainThreadIsReportedAndStillGetsItsSlot)
{
    OutputCapture output;
    QFObjectBase* made = nullptr;
    std::thread([&] { made = NewStruct(); }).join();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(g_slotObjects.isUsed(made->m_slot));
    EXPECT_EQ(g_slotObjects.m_slots[made->m_slot], made);
    EXPECT_NE(OutputCapture::Text().find("THREAD SAFETY ERROR, this code can only be executed on the main thread:\n"
                                         "You are allocating a struct/array on a thread - this can also be caused by "
                                         "putting an object/array into a data structure (i.e. a ds_map) on a thread\n"),
              std::string::npos);
}

TEST_F(GCObjectTest, PooledStructsComeBackWithANewLife)
{
    QFObjectBase* obj = NewStruct();
    obj->m_class = "Thing";
    obj->m_getOwnProperty = &JS_DefaultGetOwnProperty;
    obj->Add("v", 1.0, 0);
    const uint32_t firstCounter = obj->m_gcCreationCounter;

    // As a threaded sweep does it: unlinked on the main thread, freed into the
    // context, back in the pool only after the merge.
    obj->PreFree();
    g_slotObjects.freeSlot(obj->m_slot);
    QFObjectBase::ThreadFree(obj, true, &g_GCContext);
    QFObjectBase* fresh = NewStruct();
    EXPECT_NE(fresh, obj);
    ResetObjectGCList();

    ++QFObjectBase::ms_currentCounter;
    QFObjectBase* again = NewStruct(1);
    EXPECT_EQ(again, obj);
    EXPECT_GE(again->m_slot, 0);
    EXPECT_EQ(again->m_gcgen, 1);
    EXPECT_EQ(again->m_gcCreationCounter, firstCounter + 1);
    EXPECT_STREQ(again->m_class, "Thing");
    EXPECT_EQ(again->m_getOwnProperty, &JS_DefaultGetOwnProperty);
    ASSERT_NE(again->m_qfvarsMap, nullptr);
    EXPECT_EQ(again->m_qfvarsMap->m_numUsed, 0);
}

TEST_F(GCObjectTest, OwnValueSlotsOfAStructOutliveAThreadedSweepUntilTheMerge)
{
    // A constructor's struct takes its variables' slots from its map's block. The
    // collector thread cannot drop a text's or an array's reference: the main thread
    // does at the merge, through the slot, so the map must still be there then.
    QFObjectBase* obj = NewStruct();
    obj->ReserveVars(16, 3);
    StructVarsMap* map = obj->m_qfvarsMap;
    ASSERT_NE(map, nullptr);
    RValue* text = obj->Add("text", "kept until the merge", 0);
    RValue* items = obj->InternalGetQFVar(Slot("items"));
    MakeArrayValue(items, obj);
    RValue* number = obj->Add("number", 2.0, 0);
    RValue* past = obj->Add("past", 3.0, 0);   // one more than the struct reserved: from the slab
    EXPECT_EQ(text, &map->m_values[0]);
    EXPECT_EQ(items, &map->m_values[1]);
    EXPECT_EQ(number, &map->m_values[2]);
    EXPECT_FALSE(map->OwnsValue(past));
    RValue holder = *text;   // a second reference to the text, to watch the merge drop the struct's
    holder.pRefString->m_refCount++;

    obj->PreFree();
    g_slotObjects.freeSlot(obj->m_slot);
    QFObjectBase::ThreadFree(obj, false, &g_GCContext);
    ASSERT_EQ(obj->m_qfvarsMap, map);   // kept, though the sweep asked for none
    EXPECT_EQ(map->m_numUsed, 0);
    EXPECT_EQ(holder.pRefString->m_refCount, 2);
    ResetObjectGCList();
    EXPECT_EQ(holder.pRefString->m_refCount, 1);
    EXPECT_EQ(map->m_values[0].kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(map->m_values[1].kind, uint32_t(VALUE_UNSET));
    FREE_RValue(&holder);

    // The next life starts on the kept map and its slots.
    QFObjectBase* again = NewStruct();
    ASSERT_EQ(again, obj);
    EXPECT_EQ(again->InternalGetQFVar(Slot("number")), &map->m_values[0]);
    EXPECT_EQ(again->InternalGetQFVar(Slot("text")), &map->m_values[1]);

    // Removing a variable releases an own slot with the map and a slab slot to the slab.
    RValue* slab = again->Add("a", 1.0, 0);
    RValue* other = again->Add("b", 1.0, 0);
    EXPECT_TRUE(map->OwnsValue(slab));
    EXPECT_FALSE(map->OwnsValue(other));
    EXPECT_TRUE(again->DeleteVar(Slot("a")));
    EXPECT_TRUE(again->DeleteVar(Slot("b")));
    EXPECT_FALSE(again->DeleteVar(Slot("b")));
    EXPECT_EQ(again->InternalReadQFVar(Slot("a")), nullptr);
    EXPECT_EQ(again->InternalReadQFVar(Slot("b")), nullptr);
    EXPECT_EQ(map->m_numUsed, 2);
}

TEST_F(GCObjectTest, VariableMapFindsEverySlotAfterGrowingAndReplacing)
{
    StructVarsMap map;
    std::mt19937 random(7);
    std::vector<int> slots;
    std::vector<RValue> values(600);
    for (int i = 0; i < 600; ++i) {
        int slot = int(random() % 200000);
        if (std::find(slots.begin(), slots.end(), slot) != slots.end()) continue;
        slots.push_back(slot);
        map.Insert(slot, &values[size_t(i)]);
    }
    for (size_t i = 0; i < slots.size(); i += 2) map.Insert(slots[i], &values[0]);
    EXPECT_EQ(map.m_numUsed, int(slots.size()));
    for (size_t i = 0; i < slots.size(); ++i) EXPECT_NE(map.Find(slots[i]), nullptr) << slots[i];
    for (size_t i = 0; i < slots.size(); i += 2) EXPECT_EQ(map.Find(slots[i]), &values[0]);
    EXPECT_EQ(map.Find(-5), nullptr);
}

// A map grows when its count passes 0.6 of its elements, and only then: names whose
// slots share one home (every 64th slot shares it in a map of up to 64 elements) make
// long probes but no early growth, so a struct's member order follows its count alone.
// Whichever way the names come in, through the struct or straight into its map, they
// end in the same layout and are all found.
TEST_F(GCObjectTest, VariableMapGrowsByItsCountAlone)
{
    struct Case {
        const char* name;
        int stride;     // between the slots of the names
        int names;
        int32_t size;   // the map's elements after them
    };
    const Case cases[] = {
        {"names side by side", 1, 30, 64},
        {"every 64th slot: one home at 64, long probes", 64, 30, 64},
        {"every 64th slot, 39: the threshold and one more", 64, 39, 64},
        {"every 64th slot, the 40th passes 0.6 of 64", 64, 40, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StructVarsMap map;
        QFObjectBase* obj = NewStruct();
        std::vector<RValue> values(size_t(c.names));
        for (int i = 0; i < c.names; ++i) {
            const int slot = 63 + i * c.stride;
            map.Insert(slot, &values[size_t(i)]);
            obj->Add(slot, double(i), 0);
        }
        EXPECT_EQ(map.m_curSize, c.size);
        EXPECT_EQ(obj->m_qfvarsMap->m_curSize, c.size);
        for (int i = 0; i < c.names; ++i) {
            const int slot = 63 + i * c.stride;
            EXPECT_EQ(map.Find(slot), &values[size_t(i)]) << slot;
            ASSERT_NE(obj->m_qfvarsMap->FindNearHome(slot), nullptr) << slot;
            EXPECT_EQ(obj->m_qfvarsMap->FindNearHome(slot)->val, double(i)) << slot;
        }
    }
}

TEST_F(GCObjectTest, VariableMapFindsNearHomeWhatTheFullFindFinds)
{
    // The inline look at a slot's home element must fall back to the full find when
    // another slot sits there, and give null for a slot the map does not hold. Slots
    // 6, 14 and 22 share home element 7 of an 8-element map.
    struct Case {
        const char* name;
        std::vector<int> inserted;
        std::vector<int> absent;
    };
    const Case cases[] = {
        {"alone at home", {6}, {14, -1}},
        {"moved along by the one at home", {6, 14}, {22}},
        {"home taken by a run that wrapped round", {6, 14, 22, 0}, {30, 8}},
        {"grown past eight", {0, 1, 2, 3, 4, 5, 6, 7, 40, 41}, {8, 33, 49}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StructVarsMap map;
        std::vector<RValue> values(c.inserted.size());
        for (size_t i = 0; i < c.inserted.size(); ++i) map.Insert(c.inserted[i], &values[i]);
        for (size_t i = 0; i < c.inserted.size(); ++i) EXPECT_EQ(map.FindNearHome(c.inserted[i]), &values[i]) << c.inserted[i];
        for (int slot : c.absent) EXPECT_EQ(map.FindNearHome(slot), nullptr) << slot;
    }
}

TEST_F(GCObjectTest, VariableMapMadeWithRoomGrowsToTheSameLayout)
{
    // A map made with a larger block rehashes inside it at each growth; the order of a
    // struct's variables follows its elements, so they must lie exactly where a map
    // grown block by block puts them, past the block too.
    std::mt19937 random(11);
    std::vector<int> gameLike;
    while (gameLike.size() < 26) {
        const int slot = 100000 + int(random() % 3000);
        if (std::find(gameLike.begin(), gameLike.end(), slot) == gameLike.end()) gameLike.push_back(slot);
    }
    std::vector<int> pastBlock;
    for (int i = 0; i < 45; ++i) pastBlock.push_back(100000 + 37 * i);
    struct Case {
        const char* name;
        std::vector<int> inserted;
        int32_t reserve;
    };
    const Case cases[] = {
        {"never grows", {0, 1, 2, 3, 4}, 64},
        {"one home for all", {6, 14, 22, 30, 38, 46, 54, 62, 70, 78, 86}, 16},
        {"one home for all, larger block", {6, 14, 22, 30, 38, 46, 54, 62, 70, 78, 86}, 64},
        {"a game's struct", gameLike, 64},
        {"grows past its block", pastBlock, 32},
        {"replaced while growing", {5, 13, 5, 21, 29, 13, 37, 45, 53, 61}, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StructVarsMap grown;
        StructVarsMap roomy(c.reserve);
        // Made with value slots of its own: its elements share its block while they fit.
        StructVarsMap* packed = StructVarsMap::Make(c.reserve, 4);
        std::vector<RValue> values(c.inserted.size());
        for (size_t i = 0; i < c.inserted.size(); ++i) {
            grown.Insert(c.inserted[i], &values[i]);
            roomy.Insert(c.inserted[i], &values[i]);
            packed->Insert(c.inserted[i], &values[i]);
        }
        const StructVarsMap* made_ones[] = {&roomy, packed};
        for (const StructVarsMap* made : made_ones) {
            ASSERT_EQ(made->m_curSize, grown.m_curSize);
            EXPECT_EQ(made->m_curMask, grown.m_curMask);
            EXPECT_EQ(made->m_growThreshold, grown.m_growThreshold);
            EXPECT_EQ(made->m_numUsed, grown.m_numUsed);
            for (int32_t i = 0; i < grown.m_curSize; ++i) {
                EXPECT_EQ(made->m_elements[i].hash, grown.m_elements[i].hash) << i;
                EXPECT_EQ(made->m_elements[i].k, grown.m_elements[i].k) << i;
                EXPECT_EQ(made->m_elements[i].v, grown.m_elements[i].v) << i;
            }
            for (size_t i = 0; i < c.inserted.size(); ++i) EXPECT_NE(made->FindNearHome(c.inserted[i]), nullptr);
        }
        StructVarsMap::Destroy(packed);
    }
}

TEST_F(GCObjectTest, VariableMapVisitsEveryElementInElementOrder)
{
    // The walk stops once it has seen as many variables as the map holds, so
    // the count must follow every insert, replace and delete, and the variables
    // sitting in the last elements (or wrapped round to the first) must be seen.
    struct Case {
        const char* name;
        std::vector<int> inserted;
        std::vector<int> deleted;
    };
    const Case cases[] = {
        {"empty", {}, {}},
        {"one in the last element", {6}, {}},
        {"run wrapping round the end", {6, 14, 22}, {}},
        {"replaced in place", {3, 3, 11, 3}, {}},
        {"deleted from a wrapped run", {6, 14, 22, 1}, {14}},
        {"all deleted", {0, 8, 16}, {16, 0, 8}},
        {"grown past eight", {0, 1, 2, 3, 4, 5, 6, 7, 40, 41}, {2, 41}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StructVarsMap map;
        std::vector<RValue> values(c.inserted.size());
        for (size_t i = 0; i < c.inserted.size(); ++i) map.Insert(c.inserted[i], &values[i]);
        for (int slot : c.deleted) EXPECT_TRUE(map.DeleteCheckKey(slot));
        std::vector<std::pair<int, RValue*>> expected;
        for (int32_t i = 0; i < map.m_curSize; ++i)
            if (map.m_elements[i].hash != 0) expected.emplace_back(map.m_elements[i].k, map.m_elements[i].v);
        std::vector<std::pair<int, RValue*>> seen;
        map.ForEach([&](int slot, RValue* value) { seen.emplace_back(slot, value); });
        EXPECT_EQ(seen, expected);
        std::set<int> live(c.inserted.begin(), c.inserted.end());
        for (int slot : c.deleted) live.erase(slot);
        EXPECT_EQ(seen.size(), live.size());
    }
}

TEST_F(GCObjectTest, VariableMapHoldsOneMoreThanItsThresholdBeforeGrowing)
{
    // The element order is what saved records and struct text follow, so the
    // growth point matters: 8 elements take a fifth variable and grow on the sixth.
    QFObjectBase* s = NewStruct();
    for (int slot = 0; slot < 5; ++slot) s->Add(slot, double(slot), 0);
    ASSERT_NE(s->m_qfvarsMap, nullptr);
    EXPECT_EQ(s->m_qfvarsMap->m_curSize, 8);
    s->Add(5, 5.0, 0);
    EXPECT_EQ(s->m_qfvarsMap->m_curSize, 16);
    for (int slot = 0; slot < 6; ++slot) EXPECT_EQ(s->m_qfvarsMap->Find(slot)->val, double(slot));
}

TEST_F(GCObjectTest, AssignVarsCopiesIntoAFreshObject)
{
    QFObjectBase* from = NewStruct();
    from->Add("a", 1.0, 0);
    from->Add("s", "text", 0);
    QFObjectBase* to = NewStruct();
    to->AssignVars(from, false);
    EXPECT_EQ(to->FindValue("a")->val, 1.0);
    EXPECT_STREQ(RValueText(*to->FindValue("s")), "text");
    EXPECT_NE(to->FindValue("a"), from->FindValue("a"));

    from->Add("a", 2.0, 0);
    to->AssignVars(from, true);   // an existing variable is overwritten in place
    EXPECT_EQ(to->FindValue("a")->val, 2.0);
    EXPECT_EQ(to->m_qfvarsMap->m_numUsed, 2);
}

TEST_F(GCObjectTest, DisposeIsFoundOnlyWhileTheGameRuns)
{
    QFObjectBase* obj = NewStruct();
    CScriptRef* method = new CScriptRef(0, VALUE_UNSET);
    obj->Add("@@Dispose@@", static_cast<QFObjectBase*>(method), 0);
    const int saved = g_disposeSlotID;
    g_disposeSlotID = Code_Variable_Find_Slot_From_Local_Name("@@Dispose@@");
    Run_Running = false;
    EXPECT_EQ(obj->GetDispose(), nullptr);
    Run_Running = true;
    ASSERT_NE(obj->GetDispose(), nullptr);
    EXPECT_EQ(obj->GetDispose()->pObj, method);
    obj->Add("@@Dispose@@", 1.0, 0);
    EXPECT_EQ(obj->GetDispose(), nullptr);
    Run_Running = false;
    g_disposeSlotID = saved;
}

TEST_F(GCObjectTest, WeakListsDropEntriesAndClearTargetsWhenTheirObjectGoes)
{
    QFObjectBase* target = NewStruct();
    CWeakRef* a = new CWeakRef();
    CWeakRef* b = new CWeakRef();
    a->SetReference(target);
    target->AddWeakReference(a);
    b->SetReference(target);
    target->AddWeakReference(b);
    EXPECT_EQ(target->m_numWeakRefs, 2u);

    target->DetachWeakReference(a);
    ASSERT_EQ(target->m_numWeakRefs, 1u);
    EXPECT_EQ(target->m_pWeakRefs[0], b);
    target->DetachWeakReference(a);   // absent: nothing happens
    EXPECT_EQ(target->m_numWeakRefs, 1u);

    target->PreFree();
    EXPECT_EQ(b->m_pTarget, nullptr);
    EXPECT_EQ(target->m_pWeakRefs, nullptr);
    EXPECT_EQ(target->m_numWeakRefs, 0u);
}

TEST_F(GCObjectTest, PlainObjectsOfUnpooledKindsAreDeletedNotLost)
{
    QFObjectBase* proto = QFObjectBase::Alloc(0, VALUE_UNSET, OBJECT_KIND_PROTOTYPE, false);
    proto->Add("v", "kept until freed", 0);
    const int used = g_slotObjects.m_used;
    QFObjectBase::Free(proto, false);   // LeakSanitizer reports the object if it is only dropped
    EXPECT_EQ(g_slotObjects.m_used, used - 1);
    EXPECT_EQ(QFObjectBase::ms_pFreeList[OBJECT_KIND_PROTOTYPE], nullptr);
}

// ---------------------------------------------------------------- method()

int g_called = 0;
QFObjectBase* g_calledSelf = nullptr;
QFObjectBase* g_calledOther = nullptr;
void CountCall(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    ++g_called;
    g_calledSelf = self;
    g_calledOther = other;
    result.val = 1.0;
    result.kind = VALUE_REAL;
}

class GCMethodTest : public GCObjectTest {
protected:
    void SetUp() override
    {
        GCObjectTest::SetUp();
        Function_Add("counted", CountCall, 0, false);
        m_index = the_numb - 1;
    }
    void TearDown() override
    {
        GCObjectTest::TearDown();
        FINALIZE_Code_Function();
    }
    static RValue Number(double d)
    {
        RValue v{};
        v.val = d;
        v.kind = VALUE_REAL;
        return v;
    }
    static RValue Undefined()
    {
        RValue v{};
        v.kind = VALUE_UNDEFINED;
        return v;
    }
    RValue Method(RValue self, RValue function)
    {
        RValue args[2] = {self, function};
        RValue result{};
        result.kind = VALUE_UNDEFINED;
        F_Method(result, nullptr, nullptr, 2, args);
        return result;
    }
    int m_index = 0;
};

TEST_F(GCMethodTest, BindsABuiltinToItsSelfAndCallsIt)
{
    QFObjectBase* self = NewStruct();
    RValue method = Method(ObjectValue(self), Number(m_index));
    ASSERT_EQ(method.kind, uint32_t(VALUE_OBJECT));
    ASSERT_NE(method.pObj, nullptr);
    EXPECT_EQ(method.pObj->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(method.pObj->m_pPrototype, GetMethodPrototype());
    EXPECT_TRUE(RValue_IsCallable(&method));

    g_called = 0;
    RValue result = Undefined();
    EXPECT_EQ(Call_RValue(nullptr, &result, &method, 0, nullptr), 0);
    EXPECT_EQ(g_called, 1);
    EXPECT_EQ(g_calledSelf, self);

    // A built-in's method value given to method() comes back itself, still bound.
    QFObjectBase* other = NewStruct();
    RValue rebound = Method(ObjectValue(other), method);
    ASSERT_EQ(rebound.pObj, method.pObj);
    EXPECT_EQ(Call_RValue(nullptr, &result, &rebound, 0, nullptr), 0);
    EXPECT_EQ(g_calledSelf, self);

    // A bound method runs with the caller's self as other; an unbound one keeps
    // the caller's pair.
    QFObjectBase* callerSelf = NewStruct();
    QFObjectBase* callerOther = NewStruct();
    auto* asSelf = reinterpret_cast<CInstance*>(callerSelf);
    auto* asOther = reinterpret_cast<CInstance*>(callerOther);
    EXPECT_EQ(CALL_RValue(asSelf, asOther, &result, &method, 0, nullptr), 0);
    EXPECT_EQ(g_calledSelf, self);
    EXPECT_EQ(g_calledOther, callerSelf);
    RValue unbound = Method(Undefined(), Number(m_index));
    EXPECT_EQ(CALL_RValue(asSelf, asOther, &result, &unbound, 0, nullptr), 0);
    EXPECT_EQ(g_calledSelf, callerSelf);
    EXPECT_EQ(g_calledOther, callerOther);
    EXPECT_EQ(Call_RValue(asSelf, &result, &unbound, 0, nullptr), 0);
    EXPECT_EQ(g_calledOther, callerSelf);
}

TEST_F(GCMethodTest, UnboundBuiltinMethodsAreSharedAndSurviveCollections)
{
    RValue first = Method(Undefined(), Number(m_index));
    DoFullGC();
    RValue second = Method(Undefined(), Number(m_index));
    EXPECT_EQ(first.pObj, second.pObj);
    EXPECT_GE(first.pObj->m_slot, 0);

    RValue bound = Method(ObjectValue(NewStruct()), Number(m_index));
    EXPECT_NE(bound.pObj, first.pObj);
}

TEST_F(GCMethodTest, NumbersThatNameNothingGiveAnEmptyObject)
{
    ErrorCapture errors;
    RValue none = Method(Undefined(), Number(the_numb + 5));
    EXPECT_EQ(none.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(none.pObj, nullptr);

    EXPECT_NE(errors.During([&] { Method(Number(5), Number(m_index)); }).find("Unable to find instance for id 5"),
              std::string::npos);
    // When the report returns, no method is made.
    RValue unresolved{};
    EXPECT_TRUE(ErrorCapture::Suppressed([&] { unresolved = Method(Number(5), Number(m_index)); }));
    EXPECT_EQ(unresolved.kind, uint32_t(VALUE_UNDEFINED));

    Method(Number(-16), Number(m_index));
    EXPECT_EQ(errors.Take(), "");

    // A method argument whose object is not a function leaves the result alone.
    RValue args[2] = {Undefined(), ObjectValue(NewStruct())};
    RValue result = Number(3);
    F_Method(result, nullptr, nullptr, 2, args);
    EXPECT_EQ(result.kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(result.val, 3.0);
}

}  // namespace
