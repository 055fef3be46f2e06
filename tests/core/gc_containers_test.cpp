// The collector's own objects: containers and the global container, array
// holders, weak references, shared prototypes; and that a whole life of
// objects leaves the slot table and the memory manager as it found them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/code_variable.h"
#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_base.h"
#include "core/object_model.h"
#include "core/rvalue.h"
#include "core/rvalue_array.h"
#include "draw/draw_state.h"
#include "layers/layer_builtin_args.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "world/physics_object.h"
#include "world/physics_world.h"

namespace {

int Slot(const char* name) { return Code_Variable_FindAlloc_Slot_From_Name(nullptr, name); }

// Later tests call this to cut an object's path from the global struct, so that the next full
// collection shows whether something else still holds it.
void Drop(const char* name) { g_pGlobal->AddNull(name, 0); }

// "ref" read as scripts read it.
RValue ReadRef(CWeakRef* ref) { return *ref->InternalGetQFVarRef(Slot("ref")); }

// A weak reference has two sides: SetReference makes it point at the target, and AddWeakReference
// enters it in the target's list. The reference is stored nowhere else, so a test that wants it to
// outlive its target must root it itself.
CWeakRef* WeakRefTo(QFObjectBase* target)
{
    CWeakRef* ref = new CWeakRef();
    ref->SetReference(target);
    target->AddWeakReference(ref);
    return ref;
}

// Storage is sized to the list, so length and capacity end equal. Elements go in through
// COPY_RValue, which gives the array a reference of its own: a string held once by the caller
// stands at two afterwards, and the caller still has to free its value.
RefDynamicArrayOfRValue* ArrayOf(std::initializer_list<RValue> elements)
{
    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    array->m_Array = static_cast<RValue*>(MemoryManager::Alloc(sizeof(RValue) * elements.size(), __FILE__, __LINE__, true));
    array->m_capacity = int32_t(elements.size());
    for (const RValue& element : elements) COPY_RValue(&array->m_Array[array->length++], &element);
    return array;
}

// Sets the pointer and the kind and raises no count, so the value only borrows the array.
RValue ArrayValue(RefDynamicArrayOfRValue* array)
{
    RValue value{};
    value.pArray = array;
    value.kind = VALUE_ARRAY;
    return value;
}

class GCContainerTest : public ::testing::Test {
protected:
    // The root is made anew for each test and everything is freed after it, so no test may keep an
    // object pointer past its end. The global container is usable as soon as this returns.
    void SetUp() override { MakeGlobalRoot(); }
    void TearDown() override { FreeEveryObject(); }
};

// ---------------------------------------------------------------- containers

TEST_F(GCContainerTest, TheGlobalContainerKeepsObjectsUntilTheyAreRemoved)
{
    QFObjectBase* kept = NewStruct();
    AddGlobalObject(kept);
    DoFullGC();
    ASSERT_TRUE(IsLive(kept));

    RemoveGlobalObject(kept);
    // Removal takes the object out of the set at once, but the object itself stays allocated until
    // a collection finds it unreachable.
    EXPECT_EQ(g_pGCObjectContainer->m_pObjects->Find(kept), nullptr);
    DoFullGC();
    EXPECT_FALSE(IsLive(kept));
}

TEST_F(GCContainerTest, AnOldObjectLetGoIsTakenByTheNextAutomaticCollection)
{
    // Let go in generation 2, it would wait for whenever a collection of generation 3
    // came; one let go young is left to the young collections as before.
    g_GenToCollectHint = -1;  // a whole collection (every one, under TW_GC_STRESS) leaves an earlier hint standing
    QFObjectBase* old = NewStruct(2);
    QFObjectBase* young = NewStruct(0);
    AddGlobalObject(old);
    AddGlobalObject(young);
    // The young object has to go first: an unchanged hint can be put down to it only while the old
    // one is still registered.
    RemoveGlobalObject(young);
    EXPECT_EQ(g_GenToCollectHint, -1);
    RemoveGlobalObject(old);
    CollectOnce();
    EXPECT_FALSE(IsLive(old));
}

TEST_F(GCContainerTest, AContainerKeepsItsObjectsWhileItIsReachable)
{
    GCObjectContainer* container = new GCObjectContainer();
    EXPECT_EQ(container->m_kind, OBJECT_KIND_CONTAINER);
    EXPECT_EQ(container->m_nvars, uint32_t(g_nInstanceVariables));
    QFObjectBase* member = NewStruct();
    container->AddObject(member);
    g_pGlobal->Add("container", static_cast<QFObjectBase*>(container), 0);
    DoFullGC();
    ASSERT_TRUE(IsLive(container));
    EXPECT_TRUE(IsLive(member));

    // The container was held by this variable alone and its members by the container alone, so one
    // collection has to take them all.
    Drop("container");
    DoFullGC();
    EXPECT_FALSE(IsLive(container));
    EXPECT_FALSE(IsLive(member));
}

// A container of hundreds of objects hands them to marking in pieces over several
// steps; every member survives, also one added while the container is being marked.
TEST_F(GCContainerTest, ABigContainerKeepsEveryMemberThroughAStepwiseCollection)
{
    if (GCStressMode()) GTEST_SKIP() << "every step is a complete collection in the stress mode";
    GCObjectContainer* container = new GCObjectContainer();
    std::vector<QFObjectBase*> members(300);
    for (QFObjectBase*& member : members) container->AddObject(member = NewStruct());
    g_pGlobal->Add("container", static_cast<QFObjectBase*>(container), 0);

    const int32_t budget = g_GC_opt_targetframeexectime;
    // With no time allowed, a step stops as early as it can, which spreads the marking over
    // several calls.
    g_GC_opt_targetframeexectime = 0;
    g_GenToCollect = 0;
    int steps = 0;
    do {
        DoGenerationalGC(-1);
        // The new member is reachable only through a container that may already be partly marked.
        // If adding it did not tell the collector, it would be freed at the end of this collection
        // while still in the set.
        if (++steps == 2) {
            members.push_back(NewStruct());
            container->AddObject(members.back());
        }
    } while (!g_fDidGC && steps < 10000);
    // The budget is global, so it is put back before the assertion below, which would leave the
    // test on failure and hand a zero budget to later tests. The cap of 10000 steps turns a
    // collection that never ends into that failure instead of a hang.
    g_GC_opt_targetframeexectime = budget;
    ASSERT_TRUE(g_fDidGC);
    // The extra member went in after step 2. Had the collection ended on that step, the member
    // would have come too late to test anything, so at least a third step is required.
    EXPECT_GT(steps, 2);
    EXPECT_TRUE(std::all_of(members.begin(), members.end(), IsLive));
    EXPECT_EQ(GCVerifyHeap(), 0);

    Drop("container");
    DoFullGC();
    EXPECT_TRUE(std::none_of(members.begin(), members.end(), IsLive));
}

TEST_F(GCContainerTest, RemovingShrinksTheSetOnceItIsAQuarterFull)
{
    auto* set = g_pGCObjectContainer->m_pObjects;
    QFObjectBase* objects[40];
    for (QFObjectBase*& obj : objects) AddGlobalObject(obj = NewStruct());
    // This also requires that the set was empty at the start; anything registered along with the
    // root would make it 41 or more.
    ASSERT_EQ(set->m_numUsed, 40);
    const int32_t grown = set->m_curSize;
    for (QFObjectBase* obj : objects) RemoveGlobalObject(obj);
    EXPECT_EQ(set->m_numUsed, 0);
    EXPECT_LT(set->m_curSize, grown);
    // A set that shrank just once could pass the check above; this bound asks that it keeps
    // shrinking as it empties.
    EXPECT_LE(set->m_curSize, 16);
}

TEST_F(GCContainerTest, ARemovedInstanceLosesItsPhysicsBodyWithOrWithoutTheContainer)
{
    for (bool withContainer : {true, false}) {
        SCOPED_TRACE(withContainer ? "with the container" : "before the container");
        GCObjectContainer* saved = g_pGCObjectContainer;
        // The real container stays in saved, so the checks below can still look into its set and
        // see that nothing was entered there while the global pointer was null.
        if (!withContainer) g_pGCObjectContainer = nullptr;
        CInstance* instance = new CInstance(0.0f, 0.0f, 0, -1, false);
        CPhysicsWorld world(0.1f, 60);
        b2BodyDef def;
        def.userData.pointer = reinterpret_cast<uintptr_t>(instance);
        instance->m_pPhysicsObject = new CPhysicsObject(&world, world.GetWorld()->CreateBody(&def));
        AddGlobalObject(instance);
        EXPECT_EQ(saved->m_pObjects->Find(instance) != nullptr, withContainer);
        // The body must be gone before the loop body ends, because the world that made it is a
        // local and is destroyed there.
        RemoveGlobalObject(instance);
        EXPECT_EQ(instance->m_pPhysicsObject, nullptr);
        EXPECT_EQ(saved->m_pObjects->Find(instance), nullptr);
        // Must be reached in each pass, since the shut-down after the test works with the global
        // pointer. That is why the checks above are EXPECT and not ASSERT, which would return
        // early.
        g_pGCObjectContainer = saved;
    }
}

// ---------------------------------------------------------------- array holders

TEST_F(GCContainerTest, AnArrayLivesAsLongAsTheStructHoldingItAndKeepsItsElements)
{
    QFObjectBase* owner = NewStruct();
    QFObjectBase* element = NewStruct();
    RefDynamicArrayOfRValue* array = ArrayOf({ObjectValue(element)});
    // The collector tracks an array through this holder object, not through the array itself, so
    // the liveness checks ask about the holder.
    GCArrayThing* holder = array->m_pOwner;
    EXPECT_EQ(holder->m_kind, OBJECT_KIND_ARRAY);
    RValue list = ArrayValue(array);
    owner->Add("list", list, 0);
    g_pGlobal->Add("owner", owner, 0);

    DoFullGC();
    EXPECT_TRUE(IsLive(holder));
    EXPECT_TRUE(IsLive(element));

    Drop("owner");
    DoFullGC();
    EXPECT_FALSE(IsLive(owner));
    EXPECT_FALSE(IsLive(holder));
    EXPECT_FALSE(IsLive(element));
}

TEST_F(GCContainerTest, AHolderFreedWithoutAContextReleasesItsElementsAtOnce)
{
    RValue text{};
    QFSetString(&text, "element");
    RefString* record = text.pRefString;
    GCArrayThing* holder = ArrayOf({text})->m_pOwner;
    // One reference is text's and the other is the array element's. The copy of text in the
    // initializer list is a plain one and adds none.
    EXPECT_EQ(record->m_refCount, 2);
    // The slot is given back first because the next call deletes the holder: m_slot could not be
    // read afterwards, and the table would go on pointing at freed memory.
    g_slotObjects.freeSlot(holder->m_slot);
    QFObjectBase::ThreadFree(holder, false, nullptr);   // deletes it
    EXPECT_EQ(record->m_refCount, 1);
    FREE_RValue(&text);
}

// The array and its items live on the stack, so the count starts at 1 and must never reach 0. With
// copy-on-write it goes 1, 2, 1; without it the helpers leave it at 1 throughout.
TEST(GCArrayHelperTest, CountsAndOwnerMoveOnlyWithCopyOnWrite)
{
    const bool saved = g_fCopyOnWriteEnabled;
    const int64_t savedOwner = g_CurrentArrayOwner;
    for (bool copyOnWrite : {true, false}) {
        SCOPED_TRACE(copyOnWrite ? "copy-on-write" : "plain arrays");
        g_fCopyOnWriteEnabled = copyOnWrite;
        g_CurrentArrayOwner = 77;
        RValue items[2]{};
        RefDynamicArrayOfRValue array{};
        array.m_Array = items;
        array.length = 2;
        array.m_refCount = 1;
        EXPECT_EQ(Array_IncRef(&array), copyOnWrite ? 2 : 1);
        EXPECT_EQ(Array_GetRef(&array), copyOnWrite ? 2 : 1);
        EXPECT_EQ(Array_DecRef(&array), 1);
        Array_SetOwner(&array);
        EXPECT_EQ(Array_GetOwner(&array), copyOnWrite ? 77 : 0);
        // An owner already set must not be replaced: 5 stays 5 in both modes although the current
        // owner is 77. Above, the field was still 0, and copy-on-write filled it with 77.
        array.m_Owner = 5;
        Array_SetOwner(&array);
        EXPECT_EQ(Array_GetOwner(&array), 5);
        EXPECT_EQ(Array_GetLength(&array), 2);
        EXPECT_EQ(Array_GetEntry(&array, 1), &items[1]);
    }
    g_fCopyOnWriteEnabled = saved;
    g_CurrentArrayOwner = savedOwner;
}

// ---------------------------------------------------------------- weak references

using GCWeakRefTest = GCContainerTest;

TEST_F(GCWeakRefTest, RefReadsTheTargetWhileItLivesAndUndefinedOnceCollected)
{
    QFObjectBase* target = NewStruct();
    g_pGlobal->Add("target", target, 0);
    CWeakRef* ref = WeakRefTo(target);
    g_pGlobal->Add("ref", static_cast<QFObjectBase*>(ref), 0);
    EXPECT_EQ(ref->m_kind, OBJECT_KIND_WEAKREF);
    EXPECT_STREQ(ref->m_class, "WeakRef");
    // This read returns the stored property value itself, whereas ReadRef goes through the getter
    // and yields the target or undefined.
    const RValue* variable = ref->InternalReadQFVar(Slot("ref"));
    ASSERT_NE(variable, nullptr);
    EXPECT_TRUE(IsPropertyValue(*variable));

    DoFullGC();
    RValue read = ReadRef(ref);
    EXPECT_EQ(read.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(read.pObj, target);

    Drop("target");   // the weak reference alone does not keep it
    DoFullGC();
    EXPECT_FALSE(IsLive(target));
    ASSERT_TRUE(IsLive(ref));
    // The target's death must reach the reference, which outlives it here; a pointer left behind
    // would make the next read touch a freed object.
    EXPECT_EQ(ref->m_pTarget, nullptr);
    EXPECT_EQ(ReadRef(ref).kind, uint32_t(VALUE_UNDEFINED));
}

TEST_F(GCWeakRefTest, AWeakReferenceLivesWhileItsTargetDoes)
{
    QFObjectBase* target = NewStruct();
    g_pGlobal->Add("target", target, 0);
    // What keeps it alive is the target's own list of weak references, which marking follows. The
    // other direction is not followed, as the test above shows.
    CWeakRef* ref = WeakRefTo(target);   // stored nowhere
    DoFullGC();
    ASSERT_TRUE(IsLive(ref));
    EXPECT_EQ(ReadRef(ref).pObj, target);
}

TEST_F(GCWeakRefTest, RetargetingOrFreeingLeavesTheOldTargetsList)
{
    QFObjectBase* first = NewStruct();
    QFObjectBase* second = NewStruct();
    CWeakRef* ref = WeakRefTo(first);
    ref->SetReference(second);
    second->AddWeakReference(ref);
    // SetReference alone has to take the reference off the old target's list; otherwise first
    // would keep an entry for a reference that no longer points at it.
    EXPECT_EQ(first->m_numWeakRefs, 0u);
    ASSERT_EQ(second->m_numWeakRefs, 1u);
    EXPECT_EQ(second->m_pWeakRefs[0], ref);

    ref->SetReference(second);   // the same target again may be registered again
    second->AddWeakReference(ref);
    EXPECT_EQ(second->m_numWeakRefs, 1u);

    // Both sides are undone: the target's list loses its entry and the reference its target.
    // Nothing is deleted here, so the reference can still be read below.
    ref->PreFree();
    EXPECT_EQ(second->m_numWeakRefs, 0u);
    EXPECT_EQ(ref->m_pTarget, nullptr);
}

TEST_F(GCWeakRefTest, IndexingRefIsAnError)
{
    ErrorCapture errors;
    QFObjectBase* target = NewStruct();
    CWeakRef* ref = WeakRefTo(target);
    struct Case {
        int64_t index;
        bool error;
    };
    for (const Case& c : {Case{ARRAY_INDEX_NO_INDEX, false}, Case{0, true}, Case{3, true}}) {
        SCOPED_TRACE(c.index);
        RValue arg{};
        arg.v64 = c.index;
        arg.kind = VALUE_INT64;
        RValue* args[1] = {&arg};
        RValue result{};
        // The 7 is a marker: an index of 0 or 3 must report the error and leave it in place, while
        // a read without an index replaces it with the target.
        SetReal(&result, 7.0);
        std::string reported = errors.During([&] { WeakRef_prop_GetRef(ref, ref, &result, 1, args); });
        if (c.error) {
            EXPECT_NE(reported.find("trying to index a property which is not an array"), std::string::npos) << reported;
            EXPECT_EQ(result.kind, uint32_t(VALUE_REAL));
            EXPECT_EQ(result.val, 7.0);
        } else {
            EXPECT_EQ(reported, "");
            EXPECT_EQ(result.kind, uint32_t(VALUE_OBJECT));
            EXPECT_EQ(result.pObj, target);
        }
    }
}

// ---------------------------------------------------------------- shared prototypes

QFObjectBase* s_seenSelf = nullptr;
void GetLevel(QFObjectBase* self, QFObjectBase*, RValue* result, int, RValue**)
{
    s_seenSelf = self;
    SetReal(result, 3.0);
}

const PropListEntry kBusProps[] = {{"level", GetLevel, nullptr}};

using GCSharedPrototypeTest = GCContainerTest;

TEST_F(GCSharedPrototypeTest, ObjectsOfAClassShareOnePrototypeMadeOnFirstUse)
{
    QFObjectBase* proto = nullptr;
    QFObjectBase* first = NewStruct();
    QFObjectBase* second = NewStruct();
    JS_SharedPrototypeObjectConstructor(first, &proto, "AudioBus", "AudioBusProto", kBusProps, 1);
    ASSERT_NE(proto, nullptr);
    // proto is no longer null, so this call reuses what the first one made and stored through the
    // pointer.
    JS_SharedPrototypeObjectConstructor(second, &proto, "AudioBus", "AudioBusProto", kBusProps, 1);
    EXPECT_EQ(first->m_pPrototype, proto);
    EXPECT_EQ(second->m_pPrototype, proto);
    EXPECT_STREQ(second->m_class, "AudioBus");
    EXPECT_EQ(second->m_getOwnProperty, JS_DefaultGetOwnProperty);
    EXPECT_EQ(proto->m_kind, OBJECT_KIND_PROTOTYPE);
    EXPECT_STREQ(proto->m_class, "AudioBusProto");
    EXPECT_EQ(proto->m_pPrototype, g_pStandardObjectPrototype);
    EXPECT_NE(g_pGCObjectContainer->m_pObjects->Find(proto), nullptr);

    // The getter sits on the prototype, yet it must receive the object the read began at. Reading
    // through second therefore has to leave second in s_seenSelf, not proto.
    RValue level = *second->InternalGetQFVarRef(Slot("level"));
    EXPECT_EQ(level.val, 3.0);
    EXPECT_EQ(s_seenSelf, second);

    DoFullGC();   // the container keeps the prototype without any object of the class
    EXPECT_TRUE(IsLive(proto));
}

TEST_F(GCSharedPrototypeTest, WithoutAPrototypeSlotOnlyClassAndHooksAreSet)
{
    QFObjectBase* obj = NewStruct();
    // Cleared so that the extensible flag checked below can come only from the constructor.
    obj->m_flags = 0;
    JS_SharedPrototypeObjectConstructor(obj, nullptr, "Plain", "PlainProto", nullptr, 0);
    EXPECT_TRUE(obj->IsExtensible());
    EXPECT_STREQ(obj->m_class, "Plain");
    EXPECT_EQ(obj->m_deleteProperty, JS_DeleteProperty);
    EXPECT_EQ(obj->m_pPrototype, nullptr);
}

TEST_F(GCSharedPrototypeTest, APrototypeFromAnEndedGameIsMadeAgain)
{
    static QFObjectBase* proto = nullptr;   // as a class keeps it
    JS_SharedPrototypeObjectConstructor(NewStruct(), &proto, "Seq", "SeqProto", kBusProps, 1);
    // proto still holds the address of an object that is now freed, so a null test alone would not
    // do for the next call. The new prototype may land on the same address, which is why the test
    // asks whether it is live and registered and does not compare the two pointers.
    FreeEveryObject();
    MakeGlobalRoot();

    QFObjectBase* obj = NewStruct();
    JS_SharedPrototypeObjectConstructor(obj, &proto, "Seq", "SeqProto", kBusProps, 1);
    EXPECT_EQ(obj->m_pPrototype, proto);
    EXPECT_TRUE(IsLive(proto));
    EXPECT_NE(g_pGCObjectContainer->m_pObjects->Find(proto), nullptr);
}

// ---------------------------------------------------------------- helpers

TEST_F(GCContainerTest, DepthIsTheInstancesOrTheDrawingDepth)
{
    const float saved = GR_Depth;
    GR_Depth = -3.0f;
    CInstance* instance = new CInstance(0.0f, 0.0f, 0, -1, false);
    instance->i_depth = 12.5f;
    EXPECT_EQ(GetInstanceDepth(instance), 12.5f);
    // A struct has no depth of its own, so it falls back to the drawing depth just as a null
    // pointer does.
    EXPECT_EQ(GetInstanceDepth(NewStruct()), -3.0f);
    EXPECT_EQ(GetInstanceDepth(nullptr), -3.0f);
    GR_Depth = saved;
}

// ---------------------------------------------------------------- a whole life

// Every kind of object here, freed through the thread and on the main thread.
void OneLife()
{
    // Static, so the second life begins with the first one's dead prototype and has to make it
    // again.
    static QFObjectBase* proto = nullptr;
    MakeGlobalRoot();
    StartGCThread();
    QFObjectBase* owner = NewStruct();
    owner->Add("name", "a string", 0);
    RValue text{};
    QFSetString(&text, "an element");
    RValue list = ArrayValue(ArrayOf({text, ObjectValue(NewStruct())}));
    // Drops the caller's reference; the array's copy now holds the string alone and must release
    // it when the array dies.
    FREE_RValue(&text);
    owner->Add("list", list, 0);
    WeakRefTo(owner);
    GCObjectContainer* container = new GCObjectContainer();
    container->AddObject(NewStruct());
    AddGlobalObject(container);
    JS_SharedPrototypeObjectConstructor(NewStruct(), &proto, "Life", "LifeProto", kBusProps, 1);
    // Nothing roots the owner, so this collection may take it with its list, while the registered
    // container and the prototype stay for FreeEveryObject. That call comes before the thread is
    // ended.
    CollectOnce();
    FreeEveryObject();
    EndGCThread();
}

// Bytes the memory manager holds, less the generations' root maps: a root map
// stays as large as it grew, and how large depends on where objects happened to
// be allocated (long probes make a map grow early), not on what is still alive.
uint64_t BytesHeldOutsideRootMaps()
{
    uint64_t roots = 0;
    for (const CGCGeneration& gen : g_GCGens)
        roots += uint64_t(gen.m_roots->m_curSize) * sizeof(CGCGeneration::RootMap::Element);
    return MemoryManager::m_Total - roots;
}

TEST(GCMemoryTest, ALifeOfObjectsLeavesSlotsAndMemoryAsItFoundThem)
{
    OneLife();   // the collector's lists reach their size
    const int32_t used = g_slotObjects.m_used;
    const int32_t blocks = MemoryManager::m_StandardCount;
    const uint64_t bytes = BytesHeldOutsideRootMaps();
    OneLife();
    // Comparing the two lives would miss objects left over from before, so the slot count must
    // also be zero in itself.
    EXPECT_EQ(used, 0);
    EXPECT_EQ(g_slotObjects.m_used, used);
    EXPECT_EQ(MemoryManager::m_StandardCount, blocks);
    // The block count and the bytes are both compared, because a list that grew in place of its
    // old block would leave the count equal and show only in the bytes.
    EXPECT_EQ(BytesHeldOutsideRootMaps(), bytes);
}

}  // namespace
