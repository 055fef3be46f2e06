// Instances: construction, the object type and its deferred change,
// activation, copying, the id table, freeing (by hand, by the collector and at
// shut-down) and the physics body built from the object type.
#include <gtest/gtest.h>

#include <box2d/b2_polygon_shape.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/gc.h"
#include "core/gc_containers.h"
#include "core/gc_thread.h"
#include "core/instance.h"
#include "core/memory_manager.h"
#include "core/object_model.h"
#include "draw/sprite.h"
#include "runner/collision_tree.h"
#include "runner/game_step.h"
#include "runner/object_main.h"
#include "runner/room_main.h"
#include "script/js_functions.h"
#include "skeleton/skeleton_instance.h"
#include "support/collision_support.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "world/physics_object.h"
#include "world/physics_world.h"

namespace {

// Factor from room units to physics world units. The polygon and circle tests multiply their
// expected sizes by it, so a side 10 long in room units should measure 1 in the world at image
// scale 1.
constexpr float kWorldScale = 0.1f;

// Gives each test a newly made global root and object table, and helpers that build types,
// instances and a room on top of them. The tables, flags and counters involved are process-wide,
// so whatever a test changes has to be undone in TearDown or it leaks into the next test.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MakeGlobalRoot();
        Object_Init();
        // The current room and the create counter are globals that some tests overwrite. They are
        // saved here and put back in TearDown.
        savedRoom_ = Run_Room;
        savedCounter_ = CInstance::ms_CurrentCreateCounter;
    }

    void TearDown() override
    {
        // Instances entered in the id table are deleted first, while their types still exist.
        // Instances outside the table outlive the types, which is allowed because Object_Main's
        // shut-down makes them forget their type. FreeEveryObject then takes those last ones.
        FINALIZE_Instance_Class();
        FINALIZE_Object_Main();
        FINALIZE_Sprite_Main();
        // Restored before the room is deleted, so that the global does not point at freed memory
        // when a test made this room the current one. If Room() was not called, room_ is null and
        // the delete does nothing.
        Run_Room = savedRoom_;
        delete room_;
        CInstance::ms_CurrentCreateCounter = savedCounter_;
        FreeEveryObject();   // the instances leave the pending set and the change array as they go
        g_ActiveListDirty = false;
        g_DeactiveListDirty = false;
    }

    // Registers a type under the next free index and looks it up again to get the pointer. The
    // flags argument replaces the default rather than adding to it: a type made with
    // OBJECT_FLAG_SOLID alone is not visible, and one made with 0 has just the collision-enabled
    // flag.
    CObjectTW* NewType(const char* name, uint32_t flags = OBJECT_FLAG_VISIBLE)
    {
        CObjectTW* type = g_ObjectHash->FindObject(Object_Add());
        type->SetName(name);
        type->m_Flags = flags | OBJECT_FLAG_COLLISION_ENABLED;   // as every loaded object has it
        return type;
    }

    // Makes an instance with a fresh id, counting up from 100001. Without a type it passes index
    // -1. The instance is not entered in the id table, so CInstance::Find does not know it until a
    // test inserts it or adds it to a room. Nobody has to delete it: the collector or TearDown
    // does.
    CInstance* NewInstance(CObjectTW* type = nullptr, bool addToObject = true, float x = 0.0f, float y = 0.0f)
    {
        return new CInstance(x, y, 100000 + nextId_++, type != nullptr ? type->m_ID : -1, addToObject);
    }

    CRoom* Room()
    {
        // Built on first use, so tests without physics or rooms pay nothing. Later calls return
        // the same room, which lets a test call Room() repeatedly and still mean one world.
        if (room_ == nullptr) {
            room_ = new CRoom();
            room_->m_pPhysicsWorld = new CPhysicsWorld(kWorldScale, 60);
        }
        return room_;
    }

    // A type that uses physics, with a sprite so that its instances get bodies.
    CObjectTW* PhysicsType(int32_t shape, std::vector<CPhysicsPoint> points)
    {
        CObjectTW* type = NewType("obj_body");
        type->m_physicsObject = true;
        type->m_physicsShape = shape;
        type->m_SpriteIndex = Sprite_AddEmpty("spr_body");
        type->m_physicsVertexCount = int32_t(points.size());
        // With an empty list the count is 0 and the vertex pointer is left as the type was made,
        // which is the case of physics data without vertices. Otherwise the points are copied, so
        // the caller's list may go away.
        if (!points.empty()) {
            type->m_pPhysicsVertices = static_cast<CPhysicsPoint*>(
                MemoryManager::Alloc(sizeof(CPhysicsPoint) * points.size(), __FILE__, __LINE__, false));
            std::copy(points.begin(), points.end(), type->m_pPhysicsVertices);
        }
        return type;
    }

    CRoom* savedRoom_ = nullptr;
    CRoom* room_ = nullptr;
    int64_t savedCounter_ = 0;
    // The test library builds a new fixture object for each test, so the numbering starts again at
    // 1 every time.
    int nextId_ = 1;
};

bool InPendingSet(CInstance* instance) { return g_InstanceActivateDeactive.Find(instance) != nullptr; }

// Counts how often the instance stands in the queue of pending type changes, instead of merely
// finding it, so that a double entry shows up as 2.
int ChangeEntries(CInstance* instance)
{
    int n = 0;
    for (int32_t i = 0; i < g_InstanceChangeArray.m_Count; ++i) n += g_InstanceChangeArray.m_pArray[i] == instance;
    return n;
}

// Lists the keys in the hash bucket that the given key falls into, from head to tail. Other keys
// sharing the bucket are included, which is what lets a test see the order of the chain.
std::vector<int32_t> BucketKeys(int32_t key)
{
    std::vector<int32_t> keys;
    for (auto* n = CInstance::ms_ID2Instance.BucketOf(key).m_pFirst; n != nullptr; n = n->m_pNext)
        keys.push_back(n->m_ID);
    return keys;
}

// Links both ways: the reference points at its target, and the target records the reference so
// that it can clear it when it goes. Nothing here keeps the reference itself alive, so a test that
// runs the collector has to store it somewhere reachable.
CWeakRef* WeakRefTo(QFObjectBase* target)
{
    CWeakRef* ref = new CWeakRef();
    ref->SetReference(target);
    target->AddWeakReference(ref);
    return ref;
}

// ---------------------------------------------------------------- construction

TEST_F(InstanceTest, ANewInstanceStartsFromTheTableAndItsObjectType)
{
    CObjectTW* type = NewType("obj_wall");
    type->m_MaskIndex = 3;
    type->m_Depth = -7;
    type->m_SpriteIndex = Sprite_AddEmpty("spr_wall");
    // A recognisable value, to show that the constructor stamps the instance with the current
    // counter.
    CInstance::ms_CurrentCreateCounter = 42;
    CInstance* inst = new CInstance(12.5f, -3.0f, 100007, type->m_ID, true);

    EXPECT_EQ(inst->m_CreateCounter, 42);
    EXPECT_EQ(inst->m_pObject, type);
    EXPECT_EQ(inst->i_id, 100007);
    EXPECT_EQ(inst->i_objectindex, type->m_ID);
    EXPECT_EQ(inst->i_spriteindex, type->m_SpriteIndex);
    EXPECT_EQ(inst->i_maskindex, 3);
    EXPECT_EQ(inst->i_depth, -7.0f);
    // Compared as a whole and not by mask, so an unexpected extra flag fails too. The visible flag
    // comes from the type, which NewType makes visible by default; the other two are set on any
    // new instance of such a type.
    EXPECT_EQ(inst->m_Instflags, INSTFLAG_DRAWN_BY_SEQUENCE | INSTFLAG_VISIBLE | INSTFLAG_BBOX_DIRTY);
    for (int n = 0; n < 12; ++n) EXPECT_EQ(inst->i_timer[n], -1) << "alarm " << n;
    struct Field {
        const char* name;
        float value, expected;
    };
    // One table for the plain float fields, so that a failure names the field. Exact comparison is
    // fine because the values are stored as given, without arithmetic.
    for (const Field& f : {Field{"x", inst->i_x, 12.5f}, Field{"y", inst->i_y, -3.0f},
                           Field{"xstart", inst->i_xstart, 12.5f}, Field{"ystart", inst->i_ystart, -3.0f},
                           Field{"xprevious", inst->i_xprevious, 12.5f}, Field{"yprevious", inst->i_yprevious, -3.0f},
                           Field{"image_index", inst->i_imageindex, 0.0f}, Field{"image_speed", inst->i_imagespeed, 1.0f},
                           Field{"image_xscale", inst->i_imagescalex, 1.0f},
                           Field{"image_yscale", inst->i_imagescaley, 1.0f}, Field{"image_angle", inst->i_imageangle, 0.0f},
                           Field{"image_alpha", inst->i_imagealpha, 1.0f}, Field{"gravity_direction", inst->i_gravitydir, 270.0f},
                           Field{"direction", inst->i_direction, 0.0f}, Field{"speed", inst->i_speed, 0.0f},
                           Field{"sequence direction", inst->i_sequenceDir, 1.0f},
                           Field{"last image number", inst->i_lastImageNumber, -1.0f}})
        EXPECT_EQ(f.value, f.expected) << f.name;
    EXPECT_EQ(inst->i_imageblend, 0xFFFFFFu);
    EXPECT_EQ(inst->m_nMouseOver, 2);
    EXPECT_EQ(inst->m_nLayerID, -1);
    EXPECT_EQ(inst->m_DestroyFrame, -1);
    EXPECT_EQ(inst->m_collisionStamp, -1);
    EXPECT_EQ(inst->pPath, nullptr);
    EXPECT_EQ(inst->m_pPhysicsObject, nullptr);
    EXPECT_TRUE(inst->m_collisionLink.Empty());
    EXPECT_TRUE(inst->m_withLink.Empty());

    // A collected object of kind 1 with the shared prototype; entered in no table.
    EXPECT_EQ(inst->m_kind, OBJECT_KIND_INSTANCE);
    EXPECT_TRUE(IsLive(inst));
    ASSERT_NE(inst->m_pPrototype, nullptr);
    EXPECT_STREQ(inst->m_pPrototype->m_class, "[[Instance]]");
    EXPECT_EQ(inst->m_pPrototype->m_pPrototype, g_pStandardObjectPrototype);
    EXPECT_EQ(NewInstance()->m_pPrototype, inst->m_pPrototype);
    EXPECT_EQ(CInstance::Find(100007), nullptr);
    EXPECT_TRUE(type->m_Instances.Contains(inst));
}

TEST_F(InstanceTest, AnUnknownObjectIndexLeavesNoObjectTypeAndMinusOneStoresZero)
{
    // Both indices name no type, yet they are stored differently: 77 stays 77, while -1 becomes 0.
    // Since 0 is also the index of the first real type, i_objectindex cannot tell whether an
    // instance has a type; m_pObject can.
    for (int index : {-1, 77}) {
        SCOPED_TRACE(index);
        CInstance* inst = new CInstance(0.0f, 0.0f, 100001, index, true);
        EXPECT_EQ(inst->m_pObject, nullptr);
        EXPECT_EQ(inst->i_objectindex, index == -1 ? 0 : index);
        EXPECT_EQ(inst->i_maskindex, -1);
        EXPECT_EQ(inst->i_depth, 0.0f);
    }
}

TEST_F(InstanceTest, TheInstancePrototypeOfAnEndedGameIsNotHandedOutAgain)
{
    // Makes the shared prototype exist before the heap is emptied. A pointer cached from this
    // first game would be dangling afterwards, so the next instance must get a newly built
    // prototype that is entered as a global object again.
    NewInstance();
    FreeEveryObject();
    MakeGlobalRoot();
    Object_Init();
    CInstance* inst = NewInstance();
    QFObjectBase* proto = inst->m_pPrototype;
    EXPECT_TRUE(IsLive(proto));
    EXPECT_TRUE(IsGlobalObject(proto));
    EXPECT_STREQ(proto->m_class, "[[Instance]]");
    DoFullGC();   // the container keeps it, the instance does not need to
    EXPECT_TRUE(IsLive(proto));
}

// ---------------------------------------------------------------- object type

TEST_F(InstanceTest, TheObjectTypeSetsFlagsAndLeavesTheCollisionTreeUnlessItCollides)
{
    struct Case {
        uint32_t typeFlags;
        uint32_t set;     // instance flags expected on
        uint32_t clear;   // and off
        bool staysInTree;
    };
    const uint32_t all = INSTFLAG_SOLID | INSTFLAG_VISIBLE | INSTFLAG_PERSISTENT | INSTFLAG_MANAGED;
    // Each row gives the type's flags, the instance flags they must switch on, those they must
    // switch off, and whether the instance may stay in the collision tree. Solid, in-collision and
    // on-demand each suffice to stay. Visible alone does not: its row expects the visible flag on,
    // the three others off, and the instance out of the tree.
    const Case cases[] = {
        {0, 0, all, false},
        {OBJECT_FLAG_SOLID, INSTFLAG_SOLID, all & ~INSTFLAG_SOLID, true},
        {OBJECT_FLAG_VISIBLE, INSTFLAG_VISIBLE, all & ~INSTFLAG_VISIBLE, false},
        {OBJECT_FLAG_PERSISTENT, INSTFLAG_PERSISTENT, all & ~INSTFLAG_PERSISTENT, false},
        {OBJECT_FLAG_MANAGED, INSTFLAG_MANAGED, all & ~INSTFLAG_MANAGED, false},
        {OBJECT_FLAG_IN_COLLISION, 0, all, true},
        {OBJECT_FLAG_COLLISION_ON_DEMAND, 0, all, true},
        {OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE | OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_MANAGED, all, 0, true},
    };
    // The starting type has all four flags, so a row can prove that a type change clears flags and
    // does not just add them.
    CObjectTW* everything = NewType("obj_everything", OBJECT_FLAG_SOLID | OBJECT_FLAG_VISIBLE |
                                                          OBJECT_FLAG_PERSISTENT | OBJECT_FLAG_MANAGED);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type flags 0x" << std::hex << c.typeFlags);
        CObjectTW* type = NewType("obj_case", c.typeFlags);
        CInstance* inst = NewInstance(everything);   // every flag on before the change
        // Puts the instance into the tree first; otherwise its absence after the change would
        // prove nothing.
        CollisionUpdate(inst, inst->i_bbox);
        inst->SetObjectIndex(type->m_ID, true);
        EXPECT_EQ(inst->m_Instflags & c.set, c.set);
        EXPECT_EQ(inst->m_Instflags & c.clear, 0u);
        EXPECT_NE(inst->m_Instflags & INSTFLAG_BBOX_DIRTY, 0u);
        // The flag on the instance and its actual presence in the tree are checked separately,
        // because code that trusts the flag breaks when the two disagree.
        EXPECT_EQ((inst->m_Instflags & INSTFLAG_IN_COLLISION_TREE) != 0, c.staysInTree);
        EXPECT_EQ(InCollisionTree(inst), c.staysInTree);
    }

    // This global switch overrides the type's flags: even a type with none of the collision flags
    // keeps its instance in the tree. It is switched off again before the check, so that it does
    // not spill over into other tests.
    g_fast_collision_add_all_objects = true;
    CInstance* inst = NewInstance(everything);
    CollisionUpdate(inst, inst->i_bbox);
    inst->SetObjectIndex(NewType("obj_plain", 0)->m_ID, true);
    g_fast_collision_add_all_objects = false;
    EXPECT_NE(inst->m_Instflags & INSTFLAG_IN_COLLISION_TREE, 0u) << "every object collides";
}

TEST_F(InstanceTest, SettingTheObjectTypeMovesTheInstanceBetweenTypeListsAndTakesMaskDepthAndSprite)
{
    CObjectTW* parent = NewType("obj_parent");
    CObjectTW* child = NewType("obj_child");
    // A parent link consists of a pointer and an index. Both are set by hand here because nothing
    // in this test loads or links the types.
    child->m_pParent = parent;
    child->m_ParentIndex = parent->m_ID;
    child->m_MaskIndex = 4;
    child->m_Depth = 30;
    child->m_SpriteIndex = Sprite_AddEmpty("spr_child");

    CInstance* inst = NewInstance(parent);
    inst->SetObjectIndex(child->m_ID, true);
    EXPECT_EQ(inst->m_pObject, child);
    EXPECT_FALSE(parent->m_Instances.Contains(inst));
    EXPECT_TRUE(child->m_Instances.Contains(inst));
    EXPECT_TRUE(child->m_Instances_Recursive.Contains(inst));
    EXPECT_TRUE(parent->m_Instances_Recursive.Contains(inst));
    // The instance was in the parent's recursive list as the parent's own and must now be there as
    // a descendant's. A count of 1 shows that the move did not leave it in twice.
    EXPECT_EQ(parent->m_Instances_Recursive.m_Count, 1);
    EXPECT_EQ(inst->i_maskindex, 4);
    EXPECT_EQ(inst->i_depth, 30.0f);
    EXPECT_EQ(inst->i_spriteindex, child->m_SpriteIndex);

    // With addToObject false the type is still taken over, but the instance stays out of the
    // type's lists.
    CInstance* unlisted = NewInstance(child, false);
    EXPECT_EQ(unlisted->m_pObject, child);
    EXPECT_FALSE(child->m_Instances.Contains(unlisted));
}

TEST_F(InstanceTest, ObjectTypesAnswerAncestryAndNamesAndSurviveAParentLoop)
{
    CObjectTW* grand = NewType("obj_grand");
    CObjectTW* parent = NewType("obj_parent");
    CObjectTW* child = NewType("obj_child");
    parent->m_ParentIndex = grand->m_ID;
    parent->m_pParent = grand;
    child->m_ParentIndex = parent->m_ID;
    child->m_pParent = parent;
    EXPECT_TRUE(child->IsDecendentOf(parent->m_ID));
    EXPECT_TRUE(child->IsDecendentOf(grand->m_ID));
    // Ancestry is strict: a type does not descend from itself.
    EXPECT_FALSE(child->IsDecendentOf(child->m_ID));
    EXPECT_FALSE(grand->IsDecendentOf(child->m_ID));
    EXPECT_STREQ(Object_Name(child->m_ID), "obj_child");
    EXPECT_STREQ(Object_Name(555), "<undefined>");
    EXPECT_TRUE(Object_Exists(child->m_ID));
    EXPECT_FALSE(Object_Exists(555));

    // Only an index with an object can be an ancestor: "no parent" (-1) is none, and
    // neither is a parent index that names no object (the link was never made).
    CObjectTW* orphan = NewType("obj_orphan");
    orphan->m_ParentIndex = 555;
    const struct {
        const CObjectTW* type;
        int32_t index;
        bool expected;
    } ancestry[] = {
        {grand, -1, false}, {child, -1, false}, {orphan, 555, false}, {orphan, -1, false}, {child, grand->m_ID, true},
    };
    for (const auto& c : ancestry)
        EXPECT_EQ(c.type->IsDecendentOf(c.index), c.expected) << c.type->m_pName << " of " << c.index;

    // Damaged data: a loop in the parent links must not hang a walk.
    grand->m_ParentIndex = child->m_ID;
    // Closes the ring child, parent, grand, child. Index 555 is not in the ring, so a walk looking
    // for it has no natural end and must stop by itself.
    grand->m_pParent = child;
    EXPECT_FALSE(child->IsDecendentOf(555));
    CInstance* inst = NewInstance(child);
    EXPECT_TRUE(grand->m_Instances_Recursive.Contains(inst));
    // Leaving the lists walks up the same ring as joining did, and must take out what was put in:
    // the recursive list of grand ends up empty.
    inst->SetObjectIndex(-1, false);
    EXPECT_EQ(grand->m_Instances_Recursive.m_Count, 0);

    // Without a table nothing exists; instances that outlive their types forget them.
    const int32_t childIndex = child->m_ID;
    // After the queued change the survivor points at two types, parent as its current one and
    // child as its old one. Both pointers have to be cleared when the types are freed.
    CInstance* survivor = NewInstance(child);
    survivor->ChangeObjectIndex(parent->m_ID);
    FINALIZE_Object_Main();
    EXPECT_FALSE(Object_Exists(childIndex));
    EXPECT_STREQ(Object_Name(childIndex), "<undefined>");
    EXPECT_EQ(survivor->m_pObject, nullptr);
    EXPECT_EQ(survivor->m_pOldObject, nullptr);
    Object_Init();
    // Numbering starts again at 0 with the new table, and a type that was given no name gets one
    // made from its index.
    EXPECT_EQ(Object_Add(), 0);
    EXPECT_STREQ(Object_Name(0), "__QFInternalObject__0");
}

TEST_F(InstanceTest, ObjectChangesAreQueuedOnceAndRelinkedLater)
{
    CObjectTW* first = NewType("obj_first");
    first->m_Depth = 5;
    CObjectTW* second = NewType("obj_second", OBJECT_FLAG_SOLID);
    second->m_MaskIndex = 2;
    second->m_Depth = 50;
    CObjectTW* third = NewType("obj_third");
    CInstance* inst = NewInstance(first);

    // A change takes effect in two stages. The type pointer, index, mask and flags switch at once,
    // while the type lists keep the instance under its old type until the relink. m_pOldObject
    // remembers which type's lists those are.
    inst->ChangeObjectIndex(second->m_ID);
    EXPECT_EQ(inst->m_pObject, second);
    EXPECT_EQ(inst->m_pOldObject, first);
    EXPECT_EQ(inst->i_objectindex, second->m_ID);
    EXPECT_EQ(inst->i_maskindex, 2);
    EXPECT_EQ(inst->i_depth, 5.0f) << "the depth stays";
    EXPECT_EQ(inst->m_Instflags & 0x40028u, 0x40028u);
    EXPECT_TRUE(first->m_Instances.Contains(inst)) << "lists wait for the relink";
    EXPECT_FALSE(second->m_Instances.Contains(inst));

    inst->ChangeObjectIndex(third->m_ID);
    EXPECT_EQ(ChangeEntries(inst), 1);
    // The second change must not overwrite the old type with the intermediate one. The lists still
    // hold the instance under first, so a relink that started from second would leave a stale
    // entry behind.
    EXPECT_EQ(inst->m_pOldObject, first);
    // The solid flag came from second and third is not solid, so it has to be gone again.
    EXPECT_EQ(inst->m_Instflags & INSTFLAG_SOLID, 0u);

    inst->RelinkObjectTypes();
    EXPECT_EQ(inst->m_pOldObject, nullptr);
    EXPECT_FALSE(first->m_Instances.Contains(inst));
    EXPECT_FALSE(first->m_Instances_Recursive.Contains(inst));
    EXPECT_TRUE(third->m_Instances.Contains(inst));
    EXPECT_TRUE(third->m_Instances_Recursive.Contains(inst));
    EXPECT_FALSE(second->m_Instances.Contains(inst));

    // An index without a type is accepted and leaves m_pObject null. The old type is now third,
    // because the relink above made it the one whose lists hold the instance.
    inst->ChangeObjectIndex(999);
    EXPECT_EQ(inst->m_pObject, nullptr);
    EXPECT_EQ(inst->m_pOldObject, third);
}

// An instance that goes before its change is relinked must leave the old type's lists
// too, whichever way it goes: the change pass no longer relinks it, so the old type
// would keep a freed instance (the change pass below would then read it).
TEST_F(InstanceTest, AnInstanceFreedBeforeTheRelinkLeavesTheOldTypesLists)
{
    struct Route {
        const char* name;
        void (*leave)(CInstance*);
    };
    const Route routes[] = {
        {"PreFree", [](CInstance* inst) { inst->PreFree(); }},
        {"DisconnectFromLists", [](CInstance* inst) { inst->DisconnectFromLists(); }},
        {"destructor", [](CInstance* inst) { delete inst; }},
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        // New types for each route, so that the counts below start from zero.
        CObjectTW* first = NewType("obj_first");
        CObjectTW* second = NewType("obj_second");
        CInstance* inst = NewInstance(first);
        inst->ChangeObjectIndex(second->m_ID);
        // The destructor route frees the instance here, so nothing below may touch it. The checks
        // look at the types and the change queue instead.
        route.leave(inst);
        EXPECT_EQ(first->m_Instances.m_Count, 0);
        EXPECT_EQ(first->m_Instances_Recursive.m_Count, 0);
        EXPECT_EQ(second->m_Instances.m_Count, 0);
        EXPECT_EQ(g_InstanceChangeArray.m_Count, 0);
        ChangeInstanceTypes();
        EXPECT_EQ(first->m_Instances.m_Count, 0);
    }
}

// ---------------------------------------------------------------- activation

TEST_F(InstanceTest, ActivationChangesTheFlagAndTellsTheListsOnlyOnAChange)
{
    // The type takes part in collision, which is what makes waking the instance mark it dirty for
    // the collision tree further down.
    CInstance* inst = NewInstance(NewType("obj_colliding", OBJECT_FLAG_IN_COLLISION));
    inst->Deactivate();
    EXPECT_NE(inst->m_Instflags & INSTFLAG_DEACTIVATED, 0u);
    EXPECT_TRUE(InPendingSet(inst));
    EXPECT_TRUE(g_ActiveListDirty && g_DeactiveListDirty);

    // Both list flags are lowered so that the second Deactivate would be caught raising them.
    // Deactivating an instance that is already inactive must change neither its flags nor these.
    g_ActiveListDirty = g_DeactiveListDirty = false;
    const uint32_t before = inst->m_Instflags;
    inst->Deactivate();
    EXPECT_EQ(inst->m_Instflags, before);
    EXPECT_FALSE(g_ActiveListDirty || g_DeactiveListDirty);

    CollisionRemove(inst);
    inst->Activate();
    EXPECT_EQ(inst->m_Instflags & INSTFLAG_DEACTIVATED, 0u);
    EXPECT_FALSE(inst->m_dirtyLink.Empty()) << "marked dirty when woken";
    EXPECT_TRUE(g_ActiveListDirty && g_DeactiveListDirty);

    // One living in the deactivated list joins the set when activated, not when deactivated.
    CInstance* stored = NewInstance();
    // Set by hand to stand for an instance that already lives in the deactivated list. For it,
    // going inactive needs no move and waking does, the reverse of an instance in the active list.
    stored->m_Instflags |= INSTFLAG_IN_DEACTIVE_LIST;
    stored->Deactivate();
    EXPECT_FALSE(InPendingSet(stored));
    stored->Activate();
    EXPECT_TRUE(InPendingSet(stored));

    // SetDeactivated touches no set.
    CInstance* quiet = NewInstance();
    // SetDeactivated changes the flag and still raises both list flags, but it does not enter the
    // instance in the pending set as Deactivate does.
    g_ActiveListDirty = g_DeactiveListDirty = false;
    quiet->SetDeactivated(true);
    EXPECT_NE(quiet->m_Instflags & INSTFLAG_DEACTIVATED, 0u);
    EXPECT_FALSE(InPendingSet(quiet));
    EXPECT_TRUE(g_ActiveListDirty && g_DeactiveListDirty);
}

TEST_F(InstanceTest, RemovingFromTheActiveListsKeepsTheOthersInOrder)
{
    CInstance* a = NewInstance();
    CInstance* b = NewInstance();
    CInstance* c = NewInstance();
    // Queues the three in the order a, b, c; even a change to no type is entered. When b is taken
    // out the gap is closed, leaving a at 0 and c at 1.
    for (CInstance* inst : {a, b, c}) inst->ChangeObjectIndex(-1);
    b->Deactivate();
    RemoveFromActiveLists(b);
    ASSERT_EQ(g_InstanceChangeArray.m_Count, 2);
    EXPECT_EQ(g_InstanceChangeArray.m_pArray[0], a);
    EXPECT_EQ(g_InstanceChangeArray.m_pArray[1], c);
    EXPECT_FALSE(InPendingSet(b));
}

// ---------------------------------------------------------------- copying

TEST_F(InstanceTest, AssignCopiesStateButNotTheInstancesOwnBookkeeping)
{
    CObjectTW* from = NewType("obj_from");
    CObjectTW* to = NewType("obj_to");
    CInstance* other = NewInstance(from, true, 5.0f, 6.0f);
    other->i_imagescalex = -2.0f;
    other->i_hspeed = 3.0f;
    other->i_timer[11] = 9;
    // Replaces the flags outright, so the source is neither marked bbox-dirty nor drawn by
    // sequence, and the copy can be compared with it bit for bit.
    other->m_Instflags = INSTFLAG_VISIBLE | INSTFLAG_DEACTIVATED;
    other->m_nLayerID = 8;
    other->m_nMouseOver = 0;
    other->m_DestroyFrame = 77;
    other->m_collisionStamp = 12;
    other->m_pSequenceInstance = NewStruct();
    other->Add(100004, 7.5, 0);
    other->pPath = new InstancePathData();
    other->pPath->i_pathindex = 3;
    // Outside the range 0 to 1 on purpose: the copy must arrive as 1, while the source keeps 1.7.
    other->pPath->i_pathposition = 1.7f;
    other->pPath->i_pathxstart = 40.0f;
    other->pPath->i_timelinespeed = 2.0f;
    CSkeletonSprite skeleton;
    other->m_pMaskSkeleton = new CSkeletonInstance(&skeleton);

    CInstance* inst = NewInstance(to);
    // The target has an animation and the source has none. Assign must keep the target's own one
    // and not treat the missing one as something to copy.
    CSkeletonInstance* ownAnimation = new CSkeletonInstance(&skeleton);
    inst->m_pSkeletonAnimation = ownAnimation;
    inst->m_CreateCounter = 99;
    // With true the copy is listed under the type it takes over, here moving from one type's list
    // to the other's. The later calls with false leave it unlisted, which is why the count is 1
    // afterwards.
    inst->Assign(other, true);

    EXPECT_EQ(inst->i_id, other->i_id);
    EXPECT_EQ(inst->i_x, 5.0f);
    EXPECT_EQ(inst->i_imagescalex, -2.0f);
    EXPECT_EQ(inst->i_hspeed, 3.0f);
    EXPECT_EQ(inst->i_timer[11], 9);
    EXPECT_EQ(inst->m_Instflags, other->m_Instflags);
    EXPECT_EQ(inst->m_nLayerID, 8);
    EXPECT_EQ(inst->m_pObject, from);
    EXPECT_TRUE(from->m_Instances.Contains(inst));
    EXPECT_FALSE(to->m_Instances.Contains(inst));
    ASSERT_NE(inst->InternalReadQFVar(100004), nullptr);
    EXPECT_EQ(inst->InternalReadQFVar(100004)->val, 7.5);
    ASSERT_NE(inst->pPath, nullptr);
    EXPECT_EQ(inst->pPath->i_pathindex, 3);
    EXPECT_EQ(inst->pPath->i_pathposition, 1.0f) << "clamped";
    EXPECT_EQ(inst->pPath->i_pathxstart, 0.0f) << "a fresh record's start";
    EXPECT_EQ(inst->pPath->i_timelinespeed, 2.0f);
    ASSERT_NE(inst->m_pMaskSkeleton, nullptr);
    EXPECT_NE(inst->m_pMaskSkeleton, other->m_pMaskSkeleton) << "a copy";
    EXPECT_EQ(inst->m_pSkeletonAnimation, ownAnimation) << "kept: the other has none";

    // From here on come the fields that belong to the instance itself: its creation number, mouse
    // state, destroy frame, collision stamp, sequence instance and last image number keep their
    // own values whatever the source holds.
    EXPECT_EQ(inst->m_CreateCounter, 99);
    EXPECT_EQ(inst->m_nMouseOver, 2);
    EXPECT_EQ(inst->m_DestroyFrame, -1);
    EXPECT_EQ(inst->m_collisionStamp, -1);
    EXPECT_EQ(inst->m_pSequenceInstance, nullptr);
    EXPECT_EQ(inst->i_lastImageNumber, -1.0f);

    // The path start survives a later copy, and a copy from an instance without a record.
    inst->pPath->i_pathxstart = 12.0f;
    // Both positions must come out as 0. Not-a-number is the awkward one: it compares false with
    // either limit, so a clamp made of plain comparisons would let it through.
    for (float position : {-0.5f, std::nanf("")}) {
        other->pPath->i_pathposition = position;
        inst->Assign(other, false);
        EXPECT_EQ(inst->pPath->i_pathxstart, 12.0f);
        EXPECT_EQ(inst->pPath->i_pathposition, 0.0f) << position;
    }
    EXPECT_EQ(from->m_Instances.m_Count, 1) << "the other only";
    InstancePathData* record = inst->pPath;
    // The source has no path record. The target's record is neither freed nor reset: the same
    // pointer and the same path index remain.
    inst->Assign(NewInstance(), false);
    EXPECT_EQ(inst->pPath, record);
    EXPECT_EQ(inst->pPath->i_pathindex, 3);

    // Self-assignment has to be harmless, since releasing the target's parts before copying would
    // destroy the source as well.
    inst->Assign(inst, true);   // onto itself: nothing changes
    EXPECT_EQ(inst->pPath, record);
}

// ---------------------------------------------------------------- the id table

TEST_F(InstanceTest, SetIDMovesTheTableEntryToTheTailOfItsNewBucket)
{
    // 5, 517 and 1029 share bucket 5.
    CInstance* a = new CInstance(0.0f, 0.0f, 5, -1, false);
    CInstance* b = new CInstance(0.0f, 0.0f, 517, -1, false);
    // Entered by hand, because constructing an instance does not touch the table.
    CInstance::ms_ID2Instance.Insert(5, a);
    CInstance::ms_ID2Instance.Insert(517, b);
    EXPECT_EQ(BucketKeys(5), (std::vector<int32_t>{5, 517}));

    // The entry is removed and appended under the new key. As 1029 falls into the same bucket, the
    // chain goes from 5, 517 to 517, 1029, and the count stays 2.
    a->SetID(1029, true);
    EXPECT_EQ(a->i_id, 1029);
    EXPECT_EQ(BucketKeys(5), (std::vector<int32_t>{517, 1029}));
    EXPECT_EQ(CInstance::Find(1029), a);
    EXPECT_EQ(CInstance::Find(5), nullptr);
    EXPECT_EQ(CInstance::ms_ID2Instance.m_Count, 2);

    // With false the instance's id changes alone. The table goes on finding it under 1029, so its
    // id and its key can differ from here on; code that removes entries cannot rely on i_id
    // matching.
    a->SetID(6, false);
    EXPECT_EQ(a->i_id, 6);
    EXPECT_EQ(CInstance::Find(1029), a) << "the table is left alone";
    EXPECT_EQ(CInstance::Find(6), nullptr);

    // Two instances under one id: each moves only its own entry.
    CInstance* c = new CInstance(0.0f, 0.0f, 517, -1, false);
    CInstance::ms_ID2Instance.Insert(517, c);
    // Two entries now have the key 517, with b's first. Searching by key alone would move b's
    // entry, so the instance pointer has to match as well.
    c->SetID(600, true);
    EXPECT_EQ(CInstance::Find(517), b);
    EXPECT_EQ(CInstance::Find(600), c);
}

// ---------------------------------------------------------------- freeing

TEST_F(InstanceTest, PreFreeLeavesEveryListAndClearsWeakReferences)
{
    CObjectTW* type = NewType("obj_listed");
    CInstance* inst = NewInstance(type);
    // Changing to the type it already has queues the instance too, which gives PreFree an entry to
    // remove.
    inst->ChangeObjectIndex(type->m_ID);
    inst->Deactivate();
    CollisionUpdate(inst, inst->i_bbox);
    CollisionMarkDirty(inst);
    b2BodyDef def;
    def.userData.pointer = reinterpret_cast<uintptr_t>(inst);
    // The body is made directly in the world, because the type has no physics data from which
    // CreatePhysicsBody could build one.
    inst->m_pPhysicsObject = new CPhysicsObject(Room()->m_pPhysicsWorld, Room()->m_pPhysicsWorld->GetWorld()->CreateBody(&def));
    CSkeletonSprite skeleton;
    inst->m_pSkeletonAnimation = new CSkeletonInstance(&skeleton);
    inst->m_pMaskSkeleton = new CSkeletonInstance(&skeleton);
    CWeakRef* first = WeakRefTo(inst);
    // A second reference, so that clearing just the head of the chain would be noticed.
    CWeakRef* second = WeakRefTo(inst);

    // PreFree cuts the instance loose but does not release its memory, so the fields can still be
    // read below.
    QFObjectBase::PreFree(inst);
    EXPECT_FALSE(InPendingSet(inst));
    EXPECT_EQ(ChangeEntries(inst), 0);
    EXPECT_TRUE(inst->m_collisionLink.Empty());
    EXPECT_TRUE(inst->m_dirtyLink.Empty());
    EXPECT_EQ(inst->m_Instflags & INSTFLAG_IN_COLLISION_TREE, 0u);
    EXPECT_FALSE(type->m_Instances.Contains(inst));
    EXPECT_FALSE(type->m_Instances_Recursive.Contains(inst));
    EXPECT_EQ(inst->m_pPhysicsObject, nullptr);
    EXPECT_EQ(inst->m_pSkeletonAnimation, nullptr);
    EXPECT_EQ(inst->m_pMaskSkeleton, nullptr);
    EXPECT_EQ(first->m_pTarget, nullptr);
    EXPECT_EQ(second->m_pTarget, nullptr);
    EXPECT_EQ(inst->m_pWeakRefs, nullptr);
    EXPECT_EQ(inst->m_numWeakRefs, 0u);
}

TEST_F(InstanceTest, TheRoomReleasesAnInstanceAndTheCollectorFreesIt)
{
    for (bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "collector thread" : "main thread");
        if (threaded) StartGCThread();
        CObjectTW* type = NewType("obj_room");
        CInstance* inst = NewInstance(type);
        CWeakRef* ref = WeakRefTo(inst);
        // Keeps the weak reference itself alive through the collections; otherwise it could be
        // freed too, and reading its target at the end would touch freed memory. It does not keep
        // the instance alive.
        g_pGlobal->Add("ref", static_cast<QFObjectBase*>(ref), 0);
        inst->Deactivate();
        CollisionMarkDirty(inst);
        // Adding to the room also enters the instance in the id table.
        Room()->AddInstance(inst);
        EXPECT_EQ(CInstance::Find(inst->i_id), inst);

        DoFullGC();
        ASSERT_TRUE(IsLive(inst)) << "the room keeps it";

        // A room the instance is not in. Asking it to delete the instance must leave the id table
        // alone.
        CRoom elsewhere;
        elsewhere.DeleteInstance(inst, true, true, true);
        EXPECT_EQ(CInstance::Find(inst->i_id), inst) << "not in that room: nothing happens";

        // Takes the instance out of the room, the id table, the type lists and the pending set,
        // but leaves the memory to the collector. That is why inst may still be read until the
        // next collection.
        Room()->DeleteInstance(inst, true, true, false);
        EXPECT_EQ(CInstance::Find(inst->i_id), nullptr);
        EXPECT_EQ(Room()->m_Active.m_Count, 0);
        EXPECT_EQ(Room()->m_Active.m_pFirst, nullptr);
        EXPECT_FALSE(type->m_Instances.Contains(inst));
        EXPECT_FALSE(InPendingSet(inst));

        DoFullGC();
        // With the collector thread running, the freeing may still be under way when DoFullGC
        // returns, so the test waits before asking whether the instance is gone.
        if (threaded) GCThreadSync();
        EXPECT_FALSE(IsLive(inst));
        EXPECT_EQ(ref->m_pTarget, nullptr);
        if (threaded) EndGCThread();
    }
}

TEST_F(InstanceTest, AnInstanceKeepsItsSequenceInstanceAlive)
{
    CInstance* inst = NewInstance();
    // Makes the instance a root, so that the sequence's life depends on nothing but the instance's
    // pointer to it.
    AddGlobalObject(inst);
    QFObjectBase* sequence = NewStruct();
    inst->m_pSequenceInstance = sequence;
    // The field was written directly, so the collector has to be told of the new link in a
    // separate call.
    DeterminePotentialRoot(inst, sequence);
    CollectOnce();
    DoFullGC();
    EXPECT_TRUE(IsLive(sequence));
    inst->m_pSequenceInstance = nullptr;
    DoFullGC();
    EXPECT_FALSE(IsLive(sequence));
}

TEST_F(InstanceTest, ShutDownDeletesEveryInstanceInTheIdTableOnce)
{
    CObjectTW* type = NewType("obj_many");
    std::vector<CInstance*> instances;
    for (int i = 0; i < 4; ++i) {
        CInstance* inst = NewInstance(type);
        Room()->AddInstance(inst);
        instances.push_back(inst);
    }
    CInstance::ms_ID2Instance.Insert(100600, instances[0]);   // entered twice
    // The table still holds this instance under its former id while i_id says 100700. Shut-down
    // must therefore go by the entries and not look instances up by their id.
    instances[1]->SetID(100700, false);                       // entered under an old id
    g_pGlobal->Add("held", static_cast<QFObjectBase*>(instances[2]), 0);
    // Overwrites the reference at once. The instance has been reachable from the global object,
    // and whatever the collector noted about that must be gone when it runs after the shut-down.
    g_pGlobal->AddNull("held", 0);
    // Empties the room's list beforehand, because the instances are deleted below while the room
    // lives on until TearDown.
    Room()->m_Active = CInstanceList();   // the room's lists go with the room

    FINALIZE_Instance_Class();
    EXPECT_EQ(CInstance::ms_ID2Instance.m_Count, 0);
    for (CInstance* inst : instances) EXPECT_FALSE(IsLive(inst));
    EXPECT_EQ(type->m_Instances.m_Count, 0);
    // The standard prototype's toString is a function object: it made the Function prototype.
    EXPECT_EQ(g_pGCObjectContainer->m_pObjects->m_numUsed, int32_t(IsGlobalObject(g_pInstancePrototype)) +
                                                                 int32_t(IsGlobalObject(g_pStandardObjectPrototype)) +
                                                                 int32_t(IsGlobalObject(JS_Standard_Builtin_Function_Prototype)));
    // Nothing of theirs is left for the collector to read: not the young root either.
    DoGenerationalGC(0);
    DoFullGC();
    // Walks the heap for broken links and expects to find none.
    EXPECT_EQ(GCVerifyHeap(), 0);
}

// ---------------------------------------------------------------- physics body

struct FixtureIds {
    int32_t first;
    // Remembers the next fixture id, so that the ids handed out afterwards can be checked. The
    // method relies on ids counting up without reuse: if the probe here gets 10 and a body uses
    // 11, the closing probe gets 12 and ids 10 and 11 must no longer be found.
    FixtureIds() : first(NextId()) {}
    static int32_t NextId()
    {
        // The id counter is not readable from outside, so a fixture is created to see its id and
        // destroyed straight away. Every call therefore uses up one id.
        CPhysicsFixture* probe = CPhysicsFixtureFactory::CreateFixture();
        const int32_t id = probe->m_id;
        CPhysicsFixtureFactory::DestroyFixture(id);
        return id;
    }
    // Every fixture made since construction has been released.
    bool AllReleased() const
    {
        const int32_t last = NextId();
        for (int32_t id = first; id < last; ++id)
            if (CPhysicsFixtureFactory::FindFixture(id) != nullptr) return false;
        return true;
    }
};

TEST_F(InstanceTest, PolygonBodiesKeepTheirWindingUnderMirroring)
{
    const std::vector<CPhysicsPoint> box = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    struct Case {
        float sx, sy;
        bool reversed;
    };
    for (int32_t shape : {PHYSICS_SHAPE_BOX, PHYSICS_SHAPE_POLYGON}) {
        // Mirroring along one axis reverses the order in which the corners run, and mirroring
        // along both restores it. Scales 2, -1 and -1, 3 are the reversing cases; the physics
        // library needs a consistent winding, so the corners must be reordered for those.
        for (const Case& c : {Case{1, 1, false}, Case{2, -1, true}, Case{-1, 3, true}, Case{-1, -1, false}}) {
            SCOPED_TRACE(testing::Message() << "shape " << shape << " scales " << c.sx << ", " << c.sy);
            CObjectTW* type = PhysicsType(shape, box);
            // The settings differ from one another, so that a value passed to the wrong property
            // would show.
            type->m_physicsDensity = 0.5f;
            type->m_physicsFriction = 0.3f;
            type->m_physicsRestitution = 0.25f;
            type->m_physicsGroup = -2;
            type->m_physicsLinearDamping = 0.1f;
            type->m_physicsAngularDamping = 0.2f;
            type->m_physicsSensor = true;
            type->m_physicsAwake = false;
            type->m_physicsKinematic = true;
            CInstance* inst = NewInstance(type);
            inst->i_imagescalex = c.sx;
            inst->i_imagescaley = c.sy;
            FixtureIds ids;
            inst->CreatePhysicsBody(Room());
            // The fixture used to describe the shape is temporary. The body keeps its own copy of
            // the settings, and nothing made on the way may remain in the factory.
            EXPECT_TRUE(ids.AllReleased());

            ASSERT_NE(inst->m_pPhysicsObject, nullptr);
            ASSERT_EQ(inst->m_pPhysicsObject->m_fixtures.size(), 1u);
            const CPhysicsBodyFixture& f = *inst->m_pPhysicsObject->m_fixtures[0];
            ASSERT_EQ(f.pieces.size(), 1u);
            const b2Fixture* piece = f.pieces[0];
            ASSERT_EQ(piece->GetType(), b2Shape::e_polygon);
            // The library keeps its own vertex order: compare the corners as sets.
            const auto* poly = static_cast<const b2PolygonShape*>(piece->GetShape());
            ASSERT_EQ(poly->m_count, int32(box.size()));
            std::vector<std::pair<float, float>> got, want;
            for (int n = 0; n < poly->m_count; ++n) got.emplace_back(poly->m_vertices[n].x, poly->m_vertices[n].y);
            // Expected corner: world scale times point times image scale. For scales 2, -1 the
            // corner (10, 5) becomes (2, -0.5).
            for (const CPhysicsPoint& p : box) want.emplace_back(kWorldScale * p.x * c.sx, kWorldScale * p.y * c.sy);
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            for (size_t n = 0; n < want.size(); ++n) {
                EXPECT_NEAR(got[n].first, want[n].first, 1e-5f) << "corner " << n;
                EXPECT_NEAR(got[n].second, want[n].second, 1e-5f) << "corner " << n;
            }
            EXPECT_EQ(inst->m_pPhysicsObject->m_visualOffsetX, 0.0f);
            EXPECT_EQ(inst->m_pPhysicsObject->m_visualOffsetY, 0.0f);
            const b2Body* body = inst->m_pPhysicsObject->m_pBody;
            EXPECT_EQ(piece->GetDensity(), 0.5f);
            EXPECT_EQ(piece->GetFriction(), 0.3f);
            EXPECT_EQ(piece->GetRestitution(), 0.25f);
            EXPECT_EQ(f.groupIndex, -2);
            EXPECT_EQ(body->GetLinearDamping(), 0.1f);
            EXPECT_EQ(body->GetAngularDamping(), 0.2f);
            EXPECT_TRUE(piece->IsSensor());
            EXPECT_FALSE(body->IsAwake());
            EXPECT_EQ(body->GetType(), b2_dynamicBody) << "a density above 0 wins over the kinematic flag";

            // The instance already has a body here. Rebuilding must replace it, and adding the
            // shape to the existing one would give two fixtures.
            inst->RebuildPhysicsBody(Room());
            ASSERT_NE(inst->m_pPhysicsObject, nullptr);
            EXPECT_EQ(inst->m_pPhysicsObject->m_fixtures.size(), 1u) << "a new body, not a second fixture";
        }
    }
}

TEST_F(InstanceTest, CircleBodiesTakeRadiusAndOffsetFromTheirTwoPoints)
{
    // For a circle the two points are not corners: the first is the offset, here (4, 6), and the x
    // of the second is the radius, here 8.
    CObjectTW* type = PhysicsType(PHYSICS_SHAPE_CIRCLE, {{4, 6}, {8, 0}});
    CInstance* inst = NewInstance(type);
    inst->i_imagescalex = inst->i_imagescaley = 2.0f;
    FixtureIds ids;
    inst->CreatePhysicsBody(Room());
    EXPECT_TRUE(ids.AllReleased());
    ASSERT_NE(inst->m_pPhysicsObject, nullptr);
    const CPhysicsBodyFixture& f = *inst->m_pPhysicsObject->m_fixtures.at(0);
    ASSERT_EQ(f.pieces.at(0)->GetType(), b2Shape::e_circle);
    // Image scale 2 times world scale 0.1 times radius 8 gives 1.6 world units.
    EXPECT_FLOAT_EQ(f.pieces[0]->GetShape()->m_radius, 2.0f * kWorldScale * 8.0f);
    // The offset is negated and multiplied by the image scale, but stays in room units: 4 gives -8
    // and 6 gives -12.
    EXPECT_EQ(inst->m_pPhysicsObject->m_visualOffsetX, -8.0f);
    EXPECT_EQ(inst->m_pPhysicsObject->m_visualOffsetY, -12.0f);
}

TEST_F(InstanceTest, BadCircleDataIsReportedAndMakesNoBody)
{
    struct Case {
        const char* name;
        std::vector<CPhysicsPoint> points;
        float sx, sy;
        std::string message;
    };
    // A circle needs two points and the same scale on both axes, as a stretched circle is no
    // circle. The last row matters because not-a-number compares false with everything, so a test
    // of the form "difference above the tolerance" would accept it.
    const Case cases[] = {
        {"one point", {{4, 6}}, 1.0f, 1.0f, "Corrupt shape data for obj_body\n"},
        {"scales differ", {{0, 0}, {8, 0}}, 2.0f, 1.0f,
         "Image scale for physics object using circle collision should not vary across axes: obj_body\n"},
        {"a scale is not a number", {{0, 0}, {8, 0}}, 1.0f, std::nanf(""),
         "Image scale for physics object using circle collision should not vary across axes: obj_body\n"},
    };
    ErrorCapture errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CInstance* inst = NewInstance(PhysicsType(PHYSICS_SHAPE_CIRCLE, c.points));
        inst->i_imagescalex = c.sx;
        inst->i_imagescaley = c.sy;
        FixtureIds ids;
        EXPECT_NE(errors.During([&] { inst->CreatePhysicsBody(Room()); }).find(c.message), std::string::npos);
        // A refused shape leaves the instance without a body, and the temporary fixture must be
        // released on this early way out too.
        EXPECT_EQ(inst->m_pPhysicsObject, nullptr);
        EXPECT_TRUE(ids.AllReleased());
    }

    // Scales within the tolerance are equal.
    CInstance* inst = NewInstance(PhysicsType(PHYSICS_SHAPE_CIRCLE, {{0, 0}, {8, 0}}));
    // Scaled sizes rarely match to the last bit, so a difference of 0.00005 passes as equal,
    // without a message.
    inst->i_imagescaley = 1.00005f;
    inst->CreatePhysicsBody(Room());
    EXPECT_EQ(errors.Take(), "");
    EXPECT_NE(inst->m_pPhysicsObject, nullptr);
}

TEST_F(InstanceTest, NoBodyWithoutPhysicsSpriteRoomWorldOrVertices)
{
    OutputCapture output;
    CInstance* noVertices = NewInstance(PhysicsType(PHYSICS_SHAPE_POLYGON, {}));
    noVertices->CreatePhysicsBody(Room());
    EXPECT_EQ(noVertices->m_pPhysicsObject, nullptr);
    EXPECT_NE(OutputCapture::Text().find("Physics data with no vertices found, ignoring\n"), std::string::npos);

    // A valid triangle, so each case below would get its body if it were not for the one thing it
    // lacks.
    const std::vector<CPhysicsPoint> box = {{0, 0}, {1, 0}, {1, 1}};
    CObjectTW* withoutPhysics = PhysicsType(PHYSICS_SHAPE_BOX, box);
    withoutPhysics->m_physicsObject = false;
    CObjectTW* withoutSprite = PhysicsType(PHYSICS_SHAPE_BOX, box);
    withoutSprite->m_SpriteIndex = -1;
    // A room as constructed, with no physics world attached.
    CRoom noWorld;
    struct Case {
        const char* name;
        CObjectTW* type;
        CRoom* room;
    };
    for (const Case& c : {Case{"type without physics", withoutPhysics, Room()},
                          Case{"no sprite", withoutSprite, Room()},
                          Case{"no room", PhysicsType(PHYSICS_SHAPE_BOX, box), nullptr},
                          Case{"room without a world", PhysicsType(PHYSICS_SHAPE_BOX, box), &noWorld},
                          Case{"no type", nullptr, Room()}}) {
        SCOPED_TRACE(c.name);
        CInstance* inst = NewInstance(c.type);
        inst->CreatePhysicsBody(c.room);
        EXPECT_EQ(inst->m_pPhysicsObject, nullptr);
    }
}

TEST_F(InstanceTest, AnObjectChangeRebuildsTheBodyInTheCurrentRoom)
{
    // ChangeObjectIndex takes no room; it builds the new body in whichever room is current, so one
    // must be set.
    Run_Room = Room();
    CObjectTW* physics = PhysicsType(PHYSICS_SHAPE_BOX, {{0, 0}, {1, 0}, {1, 1}});
    CObjectTW* plain = NewType("obj_plain");
    CInstance* inst = NewInstance(plain);
    inst->ChangeObjectIndex(physics->m_ID);
    ASSERT_NE(inst->m_pPhysicsObject, nullptr);
    inst->ChangeObjectIndex(plain->m_ID);
    EXPECT_EQ(inst->m_pPhysicsObject, nullptr);

    inst->ChangeObjectIndex(physics->m_ID);
    // The world still exists in the fixture's room. What is missing is the current room, and
    // removing a body must not depend on it, or the instance would keep a body its new type does
    // not have.
    Run_Room = nullptr;   // no room to go through: the body still goes
    inst->ChangeObjectIndex(plain->m_ID);
    EXPECT_EQ(inst->m_pPhysicsObject, nullptr);
}

}  // namespace
