// Collisions in a running room: the events of each step over random moving fields
// against a brute-force pair scan, solid move-back, the queries (tree and list
// paths) against brute-force scans of the same instances, the contact and bounce
// motion, and the collision built-ins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "builtins/collision.h"
#include "builtins/instances.h"
#include "core/instance.h"
#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_list.h"
#include "data/ds_tables.h"
#include "runner/collision_events.h"
#include "runner/collision_queries.h"
#include "runner/collision_tree.h"
#include "runner/event_state.h"
#include "runner/loaded_objects.h"
#include "runner/room_main.h"
#include "runner/run_command.h"
#include "support/collision_support.h"
#include "support/game_image.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/sprite_support.h"

namespace {

// (self id, other id, event number) of every collision event run.
std::vector<std::tuple<int32_t, int32_t, int32_t>> g_events;
// Positions of self and other when the event ran.
std::vector<std::pair<float, float>> g_eventPositions;

// Stands in for the collision script of whichever object runs one, so one recorder serves the
// whole table. The event number it stores is the other instance's own object index: a ship meeting
// a pebble is expected with Pebble as the number, although the ship's event names Rock.
void CollisionEvent(CInstance* self, CInstance* other)
{
    g_events.emplace_back(self->i_id, other->i_id, Current_Event_Number);
    // Positions are read while the event runs, not after the stage, which is how the move-back
    // test can tell what a script would have seen.
    g_eventPositions.emplace_back(self->i_x, other->i_x);
}

// Fixture with a live room, five objects and the recorder installed as their collision code.
// Members are built in declaration order, so the code scope and the table exist before the objects
// are loaded. Much of the state it touches is global, which is why SetUp and TearDown both clear
// it and each test begins with empty trees and empty records.
class Collisions : public ::testing::Test {
protected:
    // The enumerators double as object indices, so they must keep the order of the entries in
    // `objects`: Pebble is 3 and is the fourth entry. The parent column uses the same numbers.
    enum { Ship, Rock, Wall, Pebble, Brick };     // a pebble is a rock, a brick a wall
    CodeStateScope code;
    CompiledTable table{{CodeEntry("tws_Object_any_Collision", CollisionEvent)}};
    // Ships collide with ships and with rocks (so with pebbles); rocks and walls have
    // no events of their own.
    LoadedObjects objects{{{"ship", -1, {{EVENT_COLLISION, Ship, 0}, {EVENT_COLLISION, Rock, 0}}},
                           {"rock", -1, {}},
                           {"wall", -1, {}},
                           {"pebble", Rock, {}},
                           {"brick", Wall, {}}}};
    CRoom* room = nullptr;
    // Read while the fixture is constructed, so it holds the value from before SetUp changes it.
    int32_t savedMaxId = room_maxid;

    void SetUp() override
    {
        ASSERT_TRUE(objects.Loaded());
        MakeGlobalRoot();
        // The pairs are derived from the objects' events, so this has to come after the objects
        // are loaded. A test that changes an object's flags in a way that matters to the pairs
        // calls it again.
        CreateColPairs();
        // The bounds 0 to 15 are inclusive pixels, so an instance at x 100 has the box 100..116.
        // The numbers in the tests below all rest on this width of 16.
        const int sprite = AddSprite(0, 0, 15, 15);   // 16 x 16 boxes
        for (int o : {Ship, Rock, Wall, Pebble, Brick}) objects.Object(o)->m_SpriteIndex = sprite;
        // The tests need instance ids well above the object indices, and the count test also uses
        // 99999 as an id that no instance has.
        room_maxid = 100000;
        room = new CRoom();
        Run_Room = room;
        CleanCollisions();
        g_events.clear();
        g_eventPositions.clear();
    }
    // Takes things down in the reverse order of use: instances go while their room and objects
    // still exist, then the room, the collision state, and last the objects and sprites the
    // instances referred to.
    void TearDown() override
    {
        room->ClearAllInstances(false);
        delete room;
        Run_Room = nullptr;
        CleanCollisions();
        g_fast_collision_add_all_objects = false;
        room_maxid = savedMaxId;
        FreeEveryObject();
        FINALIZE_Sprite_Main();
    }

    // The room takes the position first and the object last; this helper turns that round so that
    // calls read as object, then place.
    CInstance* Add(int object, float x, float y) { return room->AddInstance(x, y, object); }

    // Returns a snapshot of the active list, so a caller can move instances while looping without
    // depending on the list's links. Nothing is filtered: an instance that is only flagged as
    // marked is still included.
    std::vector<CInstance*> All() const
    {
        std::vector<CInstance*> all;
        for (CInstance* i = room->m_Active.m_pFirst; i != nullptr; i = i->m_pNext) all.push_back(i);
        return all;
    }

    // The question has a direction. For a ship and a rock it is true with the ship as self and
    // false the other way round, since rocks have no collision event.
    bool HasEvent(const CInstance* self, const CInstance* other) const
    {
        return objects.Object(self->i_objectindex)->HasEventRecursive(EVENT_COLLISION, other->i_objectindex);
    }

    // The scans' own reading of a target, kept apart from the queries under test. Values from
    // FIRST_INSTANCE_ID up name one instance; smaller ones name an object together with its
    // descendants, so target Wall also matches a brick.
    static bool Matches(const CInstance* i, int32_t target)
    {
        if (target == TARGET_ALL) return true;
        if (target >= FIRST_INSTANCE_ID) return i->i_id == target;
        return i->i_objectindex == target || i->m_pObject->IsDecendentOf(target);
    }
};

using Ids = std::vector<int32_t>;

// Takes its argument by value, so the caller's list keeps its order. Sorting makes results
// comparable whatever order a search visits instances in, while an id reported twice still makes
// the comparison fail.
Ids Sorted(Ids ids)
{
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The instance ids a list of pointer values holds.
Ids IdsOf(const CDS_List& list)
{
    Ids ids;
    // Reads the value as a raw instance pointer, which is what the Command_ queries put in a list.
    // Lists filled by the built-ins hold references instead and are read with RefIndex.
    for (int i = 0; i < list.Size(); ++i) ids.push_back(static_cast<CInstance*>(list.GetValue(i)->ptr)->i_id);
    return Sorted(ids);
}

}  // namespace

// ---------------------------------------------------------------- the collision stage

TEST_F(Collisions, EveryStepRunsTheEventsOfExactlyTheOverlappingPairs)
{
    for (unsigned seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        // A fixed seed repeats the same field on each run with the same library, so a failing step
        // can be reproduced from the traced seed.
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> pos(0.0f, 400.0f), step(-6.0f, 6.0f);
        std::bernoulli_distribution moves(0.3);
        // Ship is listed twice, so of 200 instances 80 are ships and 40 each are rocks, pebbles
        // and walls. That gives many ship pairs, where both sides have an event, besides the
        // one-sided pairs.
        const int kinds[] = {Ship, Ship, Rock, Pebble, Wall};
        // Even instances get a whole x and odd ones a half pixel, while y keeps an arbitrary
        // fraction, so box rounding is exercised as well.
        for (int n = 0; n < 200; ++n) Add(kinds[n % 5], std::floor(pos(rng)) + (n % 2) * 0.5f, pos(rng));
        for (int s = 0; s < 12; ++s) {
            // The first stage sees the field as placed. Later ones move roughly three instances in
            // ten, and pairs where both stood still must report again as long as they overlap.
            if (s > 0)
                for (CInstance* i : All())
                    if (moves(rng)) i->SetPosition(i->i_x + step(rng), i->i_y + step(rng));
            g_events.clear();
            // The scan below can run after the stage because the stage leaves the positions alone
            // here: the recorder changes nothing and none of the instances is solid.
            HandleCollision();
            std::vector<std::tuple<int32_t, int32_t, int32_t>> expected;
            const std::vector<CInstance*> all = All();
            for (size_t a = 0; a < all.size(); ++a)
                for (size_t b = a + 1; b < all.size(); ++b) {
                    CInstance* x = all[a];
                    CInstance* y = all[b];
                    // A wall overlapping a rock is skipped here, since neither object has an event
                    // for the other.
                    if (!HasEvent(x, y) && !HasEvent(y, x)) continue;
                    if (!x->Collision_Instance(y, true)) continue;
                    // One overlap can give two records. Two ships yield one in each direction, a
                    // ship and a rock only the ship's, so the two directions are checked
                    // separately.
                    if (HasEvent(x, y)) expected.emplace_back(x->i_id, y->i_id, y->i_objectindex);
                    if (HasEvent(y, x)) expected.emplace_back(y->i_id, x->i_id, x->i_objectindex);
                }
            std::sort(expected.begin(), expected.end());
            std::sort(g_events.begin(), g_events.end());
            // Guards against an empty comparison: with no overlaps in the field, a stage that did
            // nothing would pass.
            ASSERT_FALSE(expected.empty());
            ASSERT_EQ(g_events, expected) << "step " << s;
        }
        // The second seed must start from an empty room and empty trees, or leftovers of the first
        // field would join its pairs.
        room->ClearAllInstances(false);
        CleanCollisions();
    }
}

TEST_F(Collisions, SolidInstancesAreMovedBackBeforeEitherEvent)
{
    CInstance* ship = Add(Ship, 0, 0);
    CInstance* rock = Add(Rock, 40, 0);
    // With boxes 0..16 and 40..56 nothing meets. This first stage shows that the starting places
    // give no events before the loop pushes the two together.
    HandleCollision();
    ASSERT_TRUE(g_events.empty());
    // One solid partner is enough, whichever side it is on. Each round makes exactly one of the
    // two solid, after clearing the flag on both.
    for (bool solidShip : {true, false}) {
        SCOPED_TRACE(solidShip);
        ship->m_Instflags &= ~uint32_t(INSTFLAG_SOLID);
        rock->m_Instflags &= ~uint32_t(INSTFLAG_SOLID);
        (solidShip ? ship : rock)->m_Instflags |= INSTFLAG_SOLID;
        // The previous position is where a move-back returns to, so it is set by hand to the
        // separated places, 0 and 40. Both instances are expected back there, including the one
        // that is not solid.
        ship->i_xprevious = 0;
        rock->i_xprevious = 40;
        ship->SetPosition(30, 0);                 // into the rock
        // The boxes are now 30..46 and 36..52, so they overlap by ten pixels.
        rock->SetPosition(36, 0);
        g_events.clear();
        g_eventPositions.clear();
        HandleCollision();
        ASSERT_EQ(g_events.size(), 1u);           // the rock has no event of its own
        // These are the places seen from inside the event. Had the move-back come after it, the
        // pair would read 30 and 36.
        EXPECT_EQ(g_eventPositions[0], std::make_pair(0.0f, 40.0f));
        EXPECT_EQ(ship->i_x, 0.0f);
        EXPECT_EQ(rock->i_x, 40.0f);
    }
}

TEST_F(Collisions, CompatibilityModeMovesSolidsOnAndBackWhenTheyMeetAgain)
{
    struct Case {
        bool compat;
        float hspeed;
        float shipAfter;
    };
    // Moved back to 0 first; in compatibility mode moved on by its speed, and back
    // again when that meets the rock (at 40) once more, judged by the boxes where
    // they now stand.
    const Case cases[] = {{false, 5, 0}, {true, 5, 5}, {true, 30, 0}};
    // The mode is a global that the fixture does not restore. The loop uses EXPECT checks, which
    // do not leave the function, so the line that puts it back is reached after a failure too.
    const bool saved = g_Collision_Compatibility_Mode;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.compat << " " << c.hspeed);
        g_Collision_Compatibility_Mode = c.compat;
        CInstance* ship = Add(Ship, 0, 0);
        CInstance* rock = Add(Rock, 40, 0);
        ship->m_Instflags |= INSTFLAG_SOLID;
        // Worked through for compatibility mode: from 0, speed 5 gives the box 5..21, short of the
        // rock at 40, so the ship stays at 5. Speed 30 gives 30..46, which meets the rock again,
        // so it ends at 0.
        ship->i_hspeed = c.hspeed;
        ship->i_xprevious = 0;
        rock->i_xprevious = 40;
        ship->SetPosition(30, 0);
        HandleCollision();
        EXPECT_EQ(ship->i_x, c.shipAfter);
        EXPECT_EQ(rock->i_x, 40.0f);
        room->ClearAllInstances(false);
        // Each case places its own ship and rock, so the old ones and their tree entries are
        // dropped first.
        CleanCollisions();
    }
    g_Collision_Compatibility_Mode = saved;
}

// Covers the pass that compares managed instances directly instead of through the trees. The ships
// are managed and the rock is not, so both managed with managed and managed with unmanaged pairs
// occur.
TEST_F(Collisions, ManagedObjectsAreTestedPairByPair)
{
    objects.Object(Ship)->m_Flags |= OBJECT_FLAG_MANAGED;
    g_AnyManagedObject = true;
    CreateColPairs();                             // the pairs are kept while managed objects exist
    Runner_StartRollbackMultiplayerGame();
    CInstance* a = Add(Ship, 0, 0);
    CInstance* b = Add(Ship, 8, 0);
    CInstance* rock = Add(Rock, 100, 0);
    // Far from the others, this ship must not appear in any event. It shows that the pairwise pass
    // still tests for overlap.
    CInstance* far = Add(Ship, 300, 0);
    for (CInstance* i : {a, b, far}) i->m_Instflags |= INSTFLAG_MANAGED;
    // The rock's box becomes 10..26, across both the first ship at 0..16 and the second at 8..24.
    rock->SetPosition(10, 0);                     // meets both ships
    HandleCollision();
    EXPECT_FALSE(InCollisionTree(a)) << "managed instances stay out of the trees";
    EXPECT_TRUE(CollisionTestListEmpty()) << "the managed pass links nobody for the next stage";
    Runner_EndRollbackMultiplayerGame();
    // Put back by hand, because TearDown leaves this global alone.
    g_AnyManagedObject = false;
    std::sort(g_events.begin(), g_events.end());
    using E = std::tuple<int32_t, int32_t, int32_t>;
    // Within one object a pair is tested once: each of its two events runs once.
    std::vector<E> expected = {E{a->i_id, b->i_id, Ship}, E{b->i_id, a->i_id, Ship}, E{a->i_id, rock->i_id, Rock},
                               E{b->i_id, rock->i_id, Rock}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(g_events, expected);
}

TEST_F(Collisions, DestroyedOrDeactivatedPartnersRunNoEvents)
{
    CInstance* a = Add(Ship, 0, 0);
    CInstance* b = Add(Ship, 8, 0);
    HandleCollision();
    EXPECT_EQ(g_events.size(), 2u);
    // The flag is set directly instead of destroying the instance, so it stays in the active list
    // and can be revived a few lines on.
    b->m_Instflags |= INSTFLAG_MARKED;
    g_events.clear();
    HandleCollision();
    EXPECT_TRUE(g_events.empty());
    b->m_Instflags &= ~uint32_t(INSTFLAG_MARKED);
    // The move gives the next stage a changed instance to look at. The two still overlap, 0..16
    // against 9..25, so the lack of events comes from the deactivated flag and not from distance.
    b->SetPosition(9, 0);
    a->m_Instflags |= INSTFLAG_DEACTIVATED;
    HandleCollision();
    EXPECT_TRUE(g_events.empty());
}

TEST_F(Collisions, AnAnimatedPreciseMaskIsTestedAgainEvenStandingStill)
{
    for (int frames : {1, 2}) {
        const int sprite = AddSprite(0, 0, 15, 15, 0, 0, COLKIND_PRECISE);
        // Sets the frame count directly. With two frames the precise mask can change without the
        // instance moving, so a ship standing still has to be looked at again.
        Sprite_Data(sprite)->i_numb = frames;
        // The two rounds use y 100 and y 200, so the second ship does not overlap the first and
        // cannot be linked on its account.
        CInstance* ship = Add(Ship, 200, float(frames * 100));
        ship->SetSpriteIndex(sprite);
        HandleCollision();
        // A non-empty link after the stage means the instance is queued for the next one. That
        // must hold for two frames and must not hold for one.
        EXPECT_EQ(!ship->m_collisionLink.Empty(), frames > 1) << frames << " frames";
    }
}

// ---------------------------------------------------------------- queries

TEST_F(Collisions, ShapeQueriesFindWhatABruteForceScanFinds)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(0.0f, 300.0f), side(0.0f, 60.0f);
    const int kinds[] = {Ship, Rock, Wall, Pebble, Wall};
    for (int n = 0; n < 150; ++n) Add(kinds[n % 5], pos(rng), pos(rng));
    // A single instance's id, so that the instance form of a target runs through the same
    // comparison as the object forms and the all form.
    const int32_t someId = All()[17]->i_id;
    const int32_t targets[] = {TARGET_ALL, Wall, Rock, Ship, someId};

    // The first round queries instances where they were placed, and the later ones after every
    // instance has been moved, so stale tree entries would show up as differences from the scan.
    for (int round = 0; round < 3; ++round) {
        for (int q = 0; q < 60; ++q) {
            // The second corner lies up to 30 to either side of the first, so about half the
            // shapes have their corners swapped on an axis. The queries must accept them in any
            // order.
            const float x1 = pos(rng), y1 = pos(rng), x2 = x1 + side(rng) - 30, y2 = y1 + side(rng) - 30;
            for (int32_t target : targets) {
                // Pairs a query with the instance method that decides the same shape. Both take
                // four coordinates so that all shapes fit one loop; the point ignores the last
                // two. The lambdas capture nothing, which is what lets them convert to plain
                // function pointers.
                struct Shape {
                    const char* name;
                    CInstance* (*run)(float, float, float, float, int32_t, CDS_List*);
                    bool (*test)(CInstance*, float, float, float, float);
                };
                const Shape shapes[] = {
                    {"rectangle",
                     [](float a, float b, float c, float d, int32_t t, CDS_List* l) {
                         return Command_CollisionRectangle(nullptr, a, b, c, d, 0, t, false, false, l);
                     },
                     [](CInstance* i, float a, float b, float c, float d) {
                         return i->Collision_Rectangle(a, b, c, d, false);
                     }},
                    {"line",
                     [](float a, float b, float c, float d, int32_t t, CDS_List* l) {
                         return Command_CollisionLine(nullptr, a, b, c, d, 0, t, false, false, l);
                     },
                     [](CInstance* i, float a, float b, float c, float d) { return i->Collision_Line(a, b, c, d, false); }},
                    {"ellipse",
                     [](float a, float b, float c, float d, int32_t t, CDS_List* l) {
                         return Command_CollisionEllipse(nullptr, a, b, c, d, t, false, false, l);
                     },
                     [](CInstance* i, float a, float b, float c, float d) {
                         return i->Collision_Ellipse(a, b, c, d, false);
                     }},
                    {"point",
                     [](float a, float b, float, float, int32_t t, CDS_List* l) {
                         return Command_CollisionPoint(nullptr, a, b, t, false, false, l);
                     },
                     [](CInstance* i, float a, float b, float, float) { return i->Collision_Point(a, b, false); }},
                };
                for (const Shape& shape : shapes) {
                    SCOPED_TRACE(testing::Message() << shape.name << " target " << target << " " << x1 << "," << y1
                                                    << " " << x2 << "," << y2);
                    Ids brute;
                    for (CInstance* i : All())
                        if (Matches(i, target) && shape.test(i, x1, y1, x2, y2)) brute.push_back(i->i_id);
                    CDS_List list;
                    // With a list the answers go into the list and the return value is null.
                    // Without one, further down, the query returns a single hit.
                    EXPECT_EQ(shape.run(x1, y1, x2, y2, target, &list), nullptr);
                    ASSERT_EQ(IdsOf(list), Sorted(brute));
                    CInstance* first = shape.run(x1, y1, x2, y2, target, nullptr);
                    if (brute.empty()) {
                        EXPECT_EQ(first, nullptr);
                    } else {
                        // Which hit comes back is left open, since it depends on the search order.
                        // It only has to be one the scan found too.
                        ASSERT_TRUE(first != nullptr && std::count(brute.begin(), brute.end(), first->i_id) == 1);
                    }
                }
            }
        }
        // The walls entered the tree on the first query for them, and follow their moves.
        EXPECT_NE(objects.Object(Wall)->m_Flags & OBJECT_FLAG_COLLISION_ON_DEMAND, 0u);
        for (CInstance* i : All()) {
            i->SetPosition(i->i_x + side(rng) - 30, i->i_y + side(rng) - 30);
            // Checked after the move, so it shows that moving an instance keeps it in the tree and
            // does not drop it. Once in the first round is enough.
            if (i->i_objectindex == Wall && round == 0) {
                EXPECT_NE(i->m_Instflags & INSTFLAG_IN_COLLISION_TREE, 0u);
            }
        }
    }
}

TEST_F(Collisions, TheEdgeOfABoxAndTheLineMargin)
{
    g_Collision_Compatibility_Mode = false;
    CInstance* wall = Add(Wall, 100, 100);       // box 100..116
    // Brings the box up to date at once, so the edge values below are tested against exactly
    // 100..116.
    wall->Compute_BoundingBox(true);
    CDS_List list;
    // A rectangle query touching the box's edge reaches the tree's entry, and the
    // shape test decides: a shared edge is no overlap of pixels.
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 116, 100, 130, 116, 0, Wall, false, false, nullptr), nullptr);
    // One pixel further left than the query above: 115..130 overlaps the box by the strip
    // 115..116, which is a hit.
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 115, 100, 130, 116, 0, Wall, false, false, nullptr), wall);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 130, 116, 115, 100, 0, Wall, false, false, nullptr), wall)
        << "corners in any order";
    // The line starts one pixel past the box's edge at 116 and runs away from it, so it misses.
    // The next one runs the other way and ends inside, at 110.
    EXPECT_EQ(Command_CollisionLine(nullptr, 117, 108, 140, 108, 0, Wall, false, false, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionLine(nullptr, 140, 108, 110, 108, 0, Wall, false, false, nullptr), wall);
}

TEST_F(Collisions, PlaceEmptyAndFreeMoveTheCallerOnlyForTheTest)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<float> pos(0.0f, 200.0f);
    for (int n = 0; n < 80; ++n) {
        CInstance* i = Add(n % 2 == 0 ? Wall : Rock, pos(rng), pos(rng));
        // Multiples of four are even, so the solid ones are all walls: 20 of the 80. This
        // separates the free test, which looks at solidity, from the tests that look for an
        // object.
        if (n % 4 == 0) i->m_Instflags |= INSTFLAG_SOLID;
    }
    CInstance* caller = Add(Ship, 50, 50);
    for (int q = 0; q < 150; ++q) {
        const float x = pos(rng), y = pos(rng);
        Ids brute, bruteSolid;
        // The scan really moves the caller to the place, which is the result the queries must
        // reproduce without leaving it moved. The scan covers the caller itself too, but it is
        // neither a wall nor solid and so enters neither list.
        caller->SetPosition(x, y);
        for (CInstance* i : All())
            if (caller->Collision_Instance(i, true)) {
                if (Matches(i, Wall)) brute.push_back(i->i_id);
                if ((i->m_Instflags & INSTFLAG_SOLID) != 0) bruteSolid.push_back(i->i_id);
            }
        caller->SetPosition(50, 50);
        // Recomputed before the copy is taken. Otherwise the saved box could still be the one from
        // the scan's test place, and the later comparison would mean nothing.
        caller->Compute_BoundingBox(true);
        const tagQFRECT box = caller->i_bbox;

        CDS_List list;
        EXPECT_EQ(Command_InstancePlace(caller, x, y, Wall, &list), nullptr);
        EXPECT_EQ(IdsOf(list), Sorted(brute));
        EXPECT_EQ(caller->i_x, 50.0f);
        EXPECT_EQ(caller->i_y, 50.0f);
        // Compares the bytes of the box, so even a rounding difference left by moving there and
        // back would be noticed.
        EXPECT_EQ(std::memcmp(&caller->i_bbox, &box, sizeof box), 0) << "the box is as before";
        // This command takes the object before the coordinates, unlike the place and empty tests
        // around it.
        EXPECT_EQ(Command_IsMeeting(caller, Wall, x, y), !brute.empty());
        EXPECT_EQ(Command_IsEmpty(caller, x, y, Wall), brute.empty());
        // No object is given here: solid instances of any kind block the place, and others do not.
        EXPECT_EQ(Command_IsFree(caller, x, y), bruteSolid.empty());
        EXPECT_EQ(caller->i_x, 50.0f);
        EXPECT_EQ(caller->i_y, 50.0f);
    }
}

TEST_F(Collisions, CountsAndDistances)
{
    CInstance* a = Add(Rock, 10, 10);
    CInstance* b = Add(Pebble, 20, 10);
    CInstance* c = Add(Rock, 30, 10);
    Add(Wall, 0, 0);
    // Marked for destruction but still in the room. It must drop out of the counts, which leaves
    // a, b and the wall for all, and a and the pebble b for Rock.
    c->m_Instflags |= INSTFLAG_MARKED;
    struct Case {
        int32_t target;
        int32_t number;
    };
    for (const Case& k : {Case{TARGET_ALL, 3}, Case{Rock, 2}, Case{Pebble, 1}, Case{Ship, 0}, Case{a->i_id, 1},
                          Case{c->i_id, 0}, Case{99999, 0}})
        EXPECT_EQ(Command_InstanceNumber(k.target), k.number) << k.target;
    // From x 19 the distances are 9 to a and 1 to b, and b is a pebble, so descendants take part.
    // From x 15 on the next line both are 5 away.
    EXPECT_EQ(Command_InstanceNearest(19, 10, Rock), b);
    EXPECT_EQ(Command_InstanceNearest(15, 10, Rock), a) << "the first wins a tie";
    EXPECT_EQ(Command_InstanceFurthest(0, 10, Rock), b) << "the marked one does not count";
    // Although the id names a live instance standing on the point, this query finds nothing for
    // it, whereas the count above accepts instance ids.
    EXPECT_EQ(Command_InstanceNearest(10, 10, a->i_id), nullptr);
}

// An object outside every collision event enters the trees, with its descendants, on
// the first query for it; the trees keep its instances current from then on.
TEST_F(Collisions, AnObjectWithoutCollisionEventsEntersTheTreesOnItsFirstQuery)
{
    std::vector<CInstance*> walls;
    // Every third one is a brick, including the first, so the query for Wall has to reach the
    // child object. They stand 40 apart, which leaves gaps of 24 between the boxes.
    for (int n = 0; n < 12; ++n) walls.push_back(Add(n % 3 == 0 ? Brick : Wall, 40.0f * float(n), 0.0f));
    for (CInstance* w : walls) EXPECT_FALSE(InCollisionTree(w)) << w->i_id;
    CDS_List found;
    Command_CollisionRectangle(nullptr, 0, 0, 10, 10, 0, Wall, false, false, &found);
    EXPECT_EQ(IdsOf(found), Ids{walls[0]->i_id});
    // The query covered only the first box, yet all twelve are in the trees afterwards: entry goes
    // by object, not by the area searched.
    for (CInstance* w : walls) EXPECT_TRUE(InCollisionTree(w)) << w->i_id;
    // This wall stood at 200..216. The two queries after the move check both ends, that it is
    // found at the new place and that no entry remains at the old one.
    walls[5]->SetPosition(500.0f, 300.0f);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 495, 295, 505, 305, 0, Wall, false, false, nullptr), walls[5]);
    EXPECT_EQ(Command_CollisionRectangle(nullptr, 195, 0, 205, 10, 0, Wall, false, false, nullptr), nullptr);
}

TEST_F(Collisions, PositionQueriesKeepToTheirDomain)
{
    // Within this test the name refers to an instance and hides the fixture's room.
    CInstance* room = Add(Rock, 0, 0);
    CInstance* gui = Add(Rock, 0, 0);
    gui->m_Instflags |= INSTFLAG_UI_SPACE_2;
    gui->SetPosition(0, 0);                       // its entry moves to the GUI domain's tree
    CDS_List list;
    Command_CollisionPoint(nullptr, 5, 5, Rock, false, false, &list);
    EXPECT_EQ(IdsOf(list), Sorted({room->i_id, gui->i_id})) << "the point query sees every domain";
    // Both rocks cover the point, so the domain argument alone decides the answer: 0 gives the
    // plain rock, 2 the flagged one. Domain 1 holds neither.
    EXPECT_EQ(Command_InstancePosition(5, 5, 0, Rock, nullptr), room);
    EXPECT_EQ(Command_InstancePosition(5, 5, 2, Rock, nullptr), gui);
    EXPECT_FALSE(Command_ObjectAt(5, 5, 1, Rock));
    // A tree query searches its domain's tree only.
    for (int32_t domain : {0, 2}) {
        CDS_List found;
        Command_CollisionRectangle(nullptr, 0, 0, 10, 10, domain, Rock, false, false, &found);
        EXPECT_EQ(IdsOf(found), Ids{(domain == 0 ? room : gui)->i_id}) << domain;
    }
    EXPECT_TRUE(InCollisionTree(gui));
}

// The calling context's domain: its instance's, else 0; domain 3 takes in every object.
TEST_F(Collisions, TheContextsDomainIsItsInstancesOrZero)
{
    CInstance* gui = Add(Rock, 0, 0);
    gui->m_Instflags |= INSTFLAG_UI_SPACE_2;
    QFObjectBase* plain = NewStruct();
    // The domain follows from the instance's flag: the UI_SPACE_2 flag gives domain 2, and a
    // struct has no such flag to read.
    EXPECT_EQ(GetCollisionDomainForContext(gui), 2);
    EXPECT_EQ(GetCollisionDomainForContext(plain), 0) << "a struct run from no instance";
    EXPECT_FALSE(OnCollisionDomain(gui, 0));
    EXPECT_TRUE(OnCollisionDomain(gui, 2));
    for (QFObjectBase* object : {static_cast<QFObjectBase*>(gui), plain}) EXPECT_TRUE(OnCollisionDomain(object, 3));
}

TEST_F(Collisions, ExcludingSelf)
{
    CInstance* self = Add(Ship, 0, 0);
    CInstance* other = Add(Ship, 4, 4);
    // The point lies in both boxes, 0..16 and 4..20, and the caller is left out, so the answer can
    // only be the other ship.
    EXPECT_EQ(Command_CollisionPoint(self, 5, 5, TARGET_ALL, false, true, nullptr), other);
    // Excluding the caller wins even when the target names the caller's own id. The same call
    // without the exclusion, on the next line, finds it.
    EXPECT_EQ(Command_CollisionRectangle(self, 0, 0, 3, 3, 0, self->i_id, false, true, nullptr), nullptr);
    EXPECT_EQ(Command_CollisionRectangle(self, 0, 0, 3, 3, 0, self->i_id, false, false, nullptr), self);
    // The line covers x 0 to 3 at y 2, which touches the caller's box and not the other ship's, so
    // nothing remains.
    EXPECT_EQ(Command_CollisionLine(self, 0, 2, 3, 2, 0, Ship, false, true, nullptr), nullptr);
    // A struct as caller excludes nothing and is no mover.
    QFObjectBase* plain = NewStruct();
    // Callers are passed as instance pointers whatever they are, so the commands must check the
    // kind of object before they read any instance field from it.
    CInstance* asCaller = reinterpret_cast<CInstance*>(plain);
    EXPECT_EQ(Command_CollisionPoint(asCaller, 1, 1, self->i_id, false, true, nullptr), self);
    // So does a built-in called from a struct's method: not-me leaves every instance in.
    RValue ellipse[7];
    // In argument order: the two corners, the target, precise off, and not-me on.
    const double shape[7] = {0, 0, 3, 3, double(self->i_id), 0, 1};
    for (int i = 0; i < 7; ++i) SetReal(&ellipse[i], shape[i]);
    RValue found;
    SetUndefined(&found);
    F_CollisionEllipse(found, asCaller, nullptr, 7, ellipse);
    EXPECT_EQ(RefIndex(found), self->i_id);
    F_CollisionEllipse(found, self, nullptr, 7, ellipse);
    EXPECT_EQ(RefIndex(found), -4) << "from the instance itself, not-me excludes it";
    ErrorCapture errors;
    const std::string report = errors.During([&] { Command_IsFree(asCaller, 0, 0); });
    EXPECT_NE(report.find("current self is not an instance"), std::string::npos) << report;
}

// A struct as the caller of the place, meeting, empty and free tests is reported; where
// the report returns, each gives the answer of a place with nothing there, though an
// instance stands at the point.
TEST_F(Collisions, ANonInstanceCallerIsReportedAndTheTestsFindNothing)
{
    Add(Rock, 0, 0);
    // Shows first that a real instance tested at this point does meet the rock: the box 1..17
    // against 0..16. The negative answers below therefore come from the kind of caller and not
    // from the geometry.
    ASSERT_TRUE(Command_IsMeeting(Add(Ship, 50, 50), Rock, 1, 1)) << "an instance there meets the rock";
    CInstance* asCaller = reinterpret_cast<CInstance*>(NewStruct());
    struct Case {
        const char* what;
        // Gives all four tests one sense, true when the rock was seen. Empty and free answer the
        // opposite question, so their entries are negated.
        std::function<bool()> found;              // whether the test saw the rock
    };
    const Case cases[] = {
        {"place", [&] { return Command_InstancePlace(asCaller, 1, 1, Rock, nullptr) != nullptr; }},
        {"meeting", [&] { return Command_IsMeeting(asCaller, Rock, 1, 1); }},
        {"empty", [&] { return !Command_IsEmpty(asCaller, 1, 1, Rock); }},
        {"free", [&] { return !Command_IsFree(asCaller, 1, 1); }},
    };
    ErrorCapture errors;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(errors.During([&] { c.found(); }).find("current self is not an instance"), std::string::npos);
        // Starts as the wrong answer, so the check fails if the test is left before it gives a
        // result.
        bool found = true;
        EXPECT_TRUE(ErrorCapture::Suppressed([&] { found = c.found(); }));
        EXPECT_FALSE(found);
    }
}

TEST_F(Collisions, AReportDuringASearchLeavesTheTreeUsable)
{
    CInstance* rock = Add(Rock, 0, 0);
    // A box that turns non-finite inside the search's own shape test.
    rock->i_imagescalex = INFINITY;
    // Marks the box as out of date so that it is computed again from the infinite scale when it is
    // next needed, which here happens during the search.
    rock->m_Instflags |= INSTFLAG_BBOX_DIRTY;
    ErrorCapture errors;
    const std::string report = errors.During(
        [&] { Command_CollisionRectangle(nullptr, 0, 0, 10, 10, 0, Rock, false, false, nullptr); });
    EXPECT_NE(report.find("invalid bound"), std::string::npos) << report;
    // A report raised in the middle of a search must not leave the tree marked as busy, or later
    // work on it would meet a search that is long over.
    EXPECT_FALSE(GetCollisionTreeForDomain(0)->m_busy);
}

// ---------------------------------------------------------------- motion

TEST_F(Collisions, ContactOutsideAndBounce)
{
    CInstance* wall = Add(Wall, 50, 100);         // solid, box 50..66
    wall->m_Instflags |= INSTFLAG_SOLID;
    wall->MarkBoxDirty();                         // a solid one is in the tree
    CInstance* ship = Add(Ship, 0, 100);
    // A maximum of 0 means no limit of the caller's own. The ship is 16 wide and the wall starts
    // at 50, so it comes to rest at 34, where 34 + 16 = 50.
    Command_MoveContact(ship, 0, 0, false);
    EXPECT_EQ(ship->i_x, 34.0f) << "touching the wall";
    // Starting in contact, the next step is already blocked, so repeating the call does not creep
    // into the wall or back off from it.
    Command_MoveContact(ship, 0, 0, false);
    EXPECT_EQ(ship->i_x, 34.0f);
    ship->SetPosition(0, 100);
    Command_MoveContact(ship, 0, 10, false);
    EXPECT_EQ(ship->i_x, 10.0f) << "the maximum";
    ship->SetPosition(55, 100);
    Command_MoveContact(ship, 0, 0, false);
    EXPECT_EQ(ship->i_x, 55.0f) << "inside, it does not move";
    // Goes left from 55 until the boxes part, 21 steps, and ends at the same 34 that the contact
    // move reaches from the other direction.
    Command_MoveOutside(ship, 180, 0, false);
    EXPECT_EQ(ship->i_x, 34.0f);
    ship->SetPosition(0, 300);
    // Direction 270 points down the room, where y grows, and nothing stands in the way there.
    Command_MoveContact(ship, 270, 0, false);
    EXPECT_FLOAT_EQ(ship->i_y, 1300.0f) << "1000 steps without a maximum";
    wall->m_Instflags &= ~uint32_t(INSTFLAG_SOLID);
    ship->SetPosition(0, 100);
    Command_MoveContact(ship, 0, 40, false);
    EXPECT_EQ(ship->i_x, 40.0f) << "not solid: no obstacle";
    ship->SetPosition(0, 100);
    // The same move as before with the last argument set, which makes the wall an obstacle
    // although it is not solid.
    Command_MoveContact(ship, 0, 40, true);
    EXPECT_EQ(ship->i_x, 34.0f) << "against all";

    // Bouncing off the wall's side turns the horizontal speed only.
    wall->m_Instflags |= INSTFLAG_SOLID;
    // One pixel short of contact. A step of 3 to the right gives the box 36..52, which reaches
    // into the wall at 50, while one pixel down alone touches nothing.
    ship->SetPosition(33, 100);
    ship->SetHspeed(3);
    ship->SetVspeed(1);
    Command_Bounce(ship, false, false);
    EXPECT_EQ(ship->i_hspeed, -3.0f);
    EXPECT_EQ(ship->i_vspeed, 1.0f);
    // Into a corner both turn.
    CInstance* ground = Add(Wall, 33, 117);
    ground->m_Instflags |= INSTFLAG_SOLID;
    ground->MarkBoxDirty();
    ship->SetPosition(33, 100);
    ship->SetHspeed(3);
    ship->SetVspeed(3);
    Command_Bounce(ship, false, false);
    EXPECT_EQ(ship->i_hspeed, -3.0f);
    EXPECT_EQ(ship->i_vspeed, -3.0f);
}

// The steps a move is allowed, for maximums a script can hand over that are no plain
// count: NaN is not positive (1000 steps), and a maximum past the int range is as good
// as no limit short of the wall.
TEST_F(Collisions, ContactAndOutsideAllowanceOfUnusualMaximums)
{
    CInstance* wall = Add(Wall, 50, 100);         // solid, box 50..66
    wall->m_Instflags |= INSTFLAG_SOLID;
    wall->MarkBoxDirty();
    CInstance* ship = Add(Ship, 0, 100);
    // NaN fails every ordered comparison, so a test for a positive maximum sends it down the same
    // path as 0.
    const float nan = std::nanf("");
    const float inf = INFINITY;
    // The large maximums are at or beyond 2^31, one more than a 32-bit int can hold, so they
    // cannot be turned into a step count by a plain conversion. Each row must still end at the
    // wall, as an ordinary large maximum would.
    struct Case {
        const char* what;
        bool contact;
        float direction, startX, startY, maximum;
        float x, y;                               // where the ship ends
    };
    const Case cases[] = {
        {"contact, NaN: 1000 steps in the open", true, 270, 0, 300, nan, 0, 1300},
        {"contact, NaN: up to the wall", true, 0, 0, 100, nan, 34, 100},
        {"contact, 1e10: up to the wall", true, 0, 0, 100, 1e10f, 34, 100},
        {"contact, infinite: up to the wall", true, 0, 0, 100, inf, 34, 100},
        {"contact, 2^31: up to the wall", true, 0, 0, 100, 2147483648.0f, 34, 100},
        {"outside, NaN: out of the wall", false, 180, 55, 100, nan, 34, 100},
        {"outside, 1e10: out of the wall", false, 180, 55, 100, 1e10f, 34, 100},
    };
    for (const Case& c : cases) {
        // The cases share one ship, so each sets its start first. The outside rows start at 55,
        // inside the wall, and the contact rows start clear of it.
        ship->SetPosition(c.startX, c.startY);
        if (c.contact) Command_MoveContact(ship, c.direction, c.maximum, false);
        else Command_MoveOutside(ship, c.direction, c.maximum, false);
        // A step along 270 degrees carries cos's rounding into x.
        EXPECT_NEAR(ship->i_x, c.x, 1e-3) << c.what;
        EXPECT_NEAR(ship->i_y, c.y, 1e-3) << c.what;
    }
}

// Against all, any instance is an obstacle; otherwise only a solid one is. The contact
// moves and the bounce choose alike, and a bounce off a wall that is not solid turns
// only when it bounces against all.
TEST_F(Collisions, ContactAndBounceTestsChooseTheirObstacles)
{
    CInstance* wall = Add(Wall, 50, 100);         // box 50..66
    CInstance* ship = Add(Ship, 0, 100);
    const struct {
        const char* name;
        bool solid, all;
        // The place to be tested, apart from where the ship stands. At 40 the box is 40..56 and
        // overlaps the wall at 50; at 0 it is well clear.
        float shipX;
        bool free;
        float hspeedAfter;                        // a simple bounce from x 33 at hspeed 3
    } cases[] = {
        {"solid, solids only, overlapping", true, false, 40, false, -3},
        {"solid, against all, overlapping", true, true, 40, false, -3},
        {"not solid, solids only, overlapping", false, false, 40, true, 3},
        {"not solid, against all, overlapping", false, true, 40, false, -3},
        {"solid, against all, apart", true, true, 0, true, -3},
        {"not solid, against all, apart", false, true, 0, true, -3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The wall is shared by all rows, so the flag is set or cleared explicitly and does not
        // carry over from the row before.
        if (c.solid) wall->m_Instflags |= INSTFLAG_SOLID;
        else wall->m_Instflags &= ~uint32_t(INSTFLAG_SOLID);
        wall->MarkBoxDirty();
        // Parks the ship clear of the wall, so that a result of not free can only come from
        // testing at shipX.
        ship->SetPosition(0, 100);
        EXPECT_EQ(Contact_TestFree(ship, c.shipX, 100, c.all), c.free);
        // The contact moves and the bounce have separate test functions. Checking both against the
        // same expectation holds them to one choice of obstacles, and the next check ties that
        // choice to the public empty and free commands.
        EXPECT_EQ(Bounce_Test(ship, c.shipX, 100, c.all), c.free);
        EXPECT_EQ(Bounce_Test(ship, c.shipX, 100, c.all),
                  c.all ? Command_IsEmpty(ship, c.shipX, 100, TARGET_ALL) : Command_IsFree(ship, c.shipX, 100));
        ship->SetPosition(33, 100);
        ship->SetHspeed(3);
        ship->SetVspeed(0);
        // The bounce starts from 33 with speed 3 in every row, so its outcome depends on the solid
        // and all flags and not on shipX. The rows where the tested place is apart still bounce.
        Command_Bounce(ship, false, c.all);
        EXPECT_EQ(ship->i_hspeed, c.hspeedAfter);
        EXPECT_EQ(ship->i_vspeed, 0.0f);
    }
}

TEST_F(Collisions, DestroyAndChangeAtAPoint)
{
    CInstance* under = Add(Rock, 0, 0);
    CInstance* alsoUnder = Add(Wall, 10, 10);
    CInstance* beside = Add(Rock, 40, 0);
    // The point lies in the boxes 0..16 and 10..26 but not in the one at 40. No target is given,
    // so the rock and the wall are both changed.
    Command_ChangeAt(12, 12, Pebble, false);
    EXPECT_EQ(under->i_objectindex, Pebble);
    EXPECT_EQ(alsoUnder->i_objectindex, Pebble);
    EXPECT_EQ(beside->i_objectindex, Rock);
    // Destroying only marks the instances here, so the pointers can still be read for the checks
    // that follow.
    Command_DestroyAt(12, 12);
    EXPECT_NE(under->m_Instflags & INSTFLAG_MARKED, 0u);
    EXPECT_NE(alsoUnder->m_Instflags & INSTFLAG_MARKED, 0u);
    EXPECT_EQ(beside->m_Instflags & INSTFLAG_MARKED, 0u);
    // The count is static and outlives this test's room, so it is put back to zero before the next
    // test.
    CInstance::ms_markedCount = 0;
    ErrorCapture errors;
    // The fixture loads five objects, so 77 is past the last index.
    EXPECT_NE(errors.During([] { Command_ChangeAt(0, 0, 77, false); })
                  .find("Asking to change into non-existing object: 77"),
              std::string::npos);
}

TEST_F(Collisions, AdvancedBounceTurnsAwayFromTheWall)
{
    CInstance* wall = Add(Wall, 50, 100);
    wall->m_Instflags |= INSTFLAG_SOLID;
    wall->MarkBoxDirty();
    CInstance* ship = Add(Ship, 33, 100);
    ship->SetDirection(0);
    // A speed of 4 carries the ship from 33 to 37, whose box ends at 53 and so enters the wall at
    // 50. Without a hit ahead there would be nothing to turn from, as the second half of the test
    // shows.
    ship->SetSpeed(4);
    Command_Bounce(ship, true, false);
    EXPECT_FLOAT_EQ(ship->i_direction, 180.0f) << "straight back from a wall met head on";
    ship->SetPosition(0, 300);                    // in the open nothing changes
    ship->SetDirection(30);
    Command_Bounce(ship, true, false);
    EXPECT_FLOAT_EQ(ship->i_direction, 30.0f);
}

// ---------------------------------------------------------------- built-ins

TEST_F(Collisions, BuiltInsAnswerReferencesAndFillLists)
{
    CInstance* near = Add(Rock, 10, 0);
    CInstance* far = Add(Rock, 40, 0);
    // Created last but standing between the other two, so an order by distance differs from the
    // order of creation.
    CInstance* pebble = Add(Pebble, 25, 0);
    RValue result;
    SetUndefined(&result);
    RValue args[9];
    // Fills the arguments from the front and leaves later slots with their old values, so the
    // argument count passed with each call must match the number of values set.
    const auto set = [&](std::initializer_list<double> values) {
        int i = 0;
        for (double v : values) SetReal(&args[i++], v);
    };

    set({0, 0, 100, 20, Rock, 0, 0});
    F_CollisionRectangle(result, nullptr, nullptr, 7, args);
    ASSERT_EQ(result.Kind(), VALUE_REF);
    EXPECT_EQ(RefType(result), REF_INSTANCE);
    set({0, 0, 5, 5, Rock, 0, 0});
    F_CollisionRectangle(result, nullptr, nullptr, 7, args);
    // The query box ends at 5 and the first rock starts at 10. The built-in answers a miss with a
    // reference whose index is -4.
    EXPECT_EQ(RefIndex(result), -4);

    RValue id;
    SetUndefined(&id);
    F_DsListCreate(id, nullptr, nullptr, 0, nullptr);
    const int list = RefIndex(id);
    CDS_List* ds = F_DsListGetCDS(list);
    RValue keep;
    SetReal(&keep, 7);
    ds->Add(&keep);                               // entries already there stay in front
    set({0, 5, 60, 5, Rock, 0, 0, double(list), 1});
    F_CollisionLineList(result, nullptr, nullptr, 9, args);
    // Returns how many were found by this call. The entry already in the list is not counted, so
    // the answer is 3 while the list holds 4.
    EXPECT_EQ(result.val, 3.0);
    ASSERT_EQ(ds->Size(), 4);
    EXPECT_EQ(ds->GetValue(0)->val, 7.0);
    const int32_t order[] = {near->i_id, pebble->i_id, far->i_id};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(RefIndex(*ds->GetValue(i + 1)), order[i]) << "nearest the line's start first";

    // Ordered from the circle's centre.
    ds->Clear();
    set({50, 5, 20, Rock, 0, 0, double(list), 1});
    F_CollisionCircleList(result, nullptr, nullptr, 8, args);
    // A circle of radius 20 around x 50 reaches left to 30. That takes in the boxes 40..56 and
    // 25..41, while the nearest rock ends at 26.
    ASSERT_EQ(ds->Size(), 2);
    EXPECT_EQ(RefIndex(*ds->GetValue(0)), far->i_id);
    EXPECT_EQ(RefIndex(*ds->GetValue(1)), pebble->i_id);

    // An instance standing on the point never finds itself with not-me set.
    set({12, 5, TARGET_ALL, 0, 1});
    F_CollisionPoint(result, near, nullptr, 5, args);
    EXPECT_EQ(RefIndex(result), -4);
    // The not-me argument is still set, but without a calling instance there is nobody to leave
    // out, so the rock is found.
    F_CollisionPoint(result, nullptr, nullptr, 5, args);
    EXPECT_EQ(RefIndex(result), near->i_id);
    DestroyDsList(list);
}

// An instance at a NaN position has no distance to order by: it goes last, and the
// others keep their order by distance whatever place it held among them.
TEST_F(Collisions, OrderedResultsPutANaNPositionLast)
{
    CInstance* near = Add(Rock, 10, 0);
    CInstance* far = Add(Rock, 40, 0);
    CInstance* lost = Add(Rock, 20, 0);
    // Written straight to the field, so the instance gets a NaN position without passing through
    // the code that moves instances.
    lost->i_x = std::nanf("");
    struct Case {
        const char* name;
        std::vector<CInstance*> found;
    };
    // Any comparison with NaN is false, so a plain distance sort could give results that depend on
    // the input order. The NaN entry is therefore tried at the start, in the middle and at the
    // end.
    const Case cases[] = {
        {"lost first", {lost, far, near}},
        {"lost between", {far, lost, near}},
        {"lost last", {far, near, lost}},
    };
    for (const Case& c : cases) {
        CDS_List temp, out;
        for (CInstance* i : c.found) {
            RValue value;
            // Builds by hand what a query leaves in its temporary list: a raw pointer value. The
            // appended output is read back as references.
            value.ptr = i;
            value.flags = 0;
            value.kind = VALUE_PTR;
            temp.Add(&value);
        }
        // Ordered by distance from the origin, which gives 10 for the near rock and 40 for the far
        // one.
        AppendCollisionResults(&temp, &out, true, 0, 0);
        ASSERT_EQ(out.Size(), 3) << c.name;
        const int32_t order[] = {near->i_id, far->i_id, lost->i_id};
        for (int k = 0; k < 3; ++k) EXPECT_EQ(RefIndex(*out.GetValue(k)), order[k]) << c.name << " at " << k;
    }
}

// The list forms fetch their ds list before any other argument: a missing list is what
// they report, even when the coordinates are wrong too.
TEST_F(Collisions, ListFormsReportAMissingListFirst)
{
    using Builtin = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
    const struct {
        const char* name;
        Builtin builtin;
        // The list argument sits at a different index in each form, next to last, just before the
        // flag that asks for ordering.
        int argc, listArg;
    } cases[] = {
        {"collision_point_list", F_CollisionPointList, 7, 5},
        {"collision_rectangle_list", F_CollisionRectangleList, 9, 7},
        {"collision_circle_list", F_CollisionCircleList, 8, 6},
        {"collision_ellipse_list", F_CollisionEllipseList, 9, 7},
        {"collision_line_list", F_CollisionLineList, 9, 7},
        {"instance_position_list", F_InstancePositionList, 5, 3},
        {"instance_place_list", F_InstancePlaceList, 5, 3},
    };
    for (const auto& c : cases) {
        RValue args[9];
        for (RValue& a : args) SetReal(&a, 0);
        SetUndefined(&args[0]);
        // An array where a number is expected would bring its own report if the coordinates were
        // read first, so the text of the report reveals the order of reading.
        MakeArrayValue(&args[0], nullptr);            // no coordinate
        SetReal(&args[c.listArg], 987654);            // no list
        RValue result;
        SetUndefined(&result);
        ErrorCapture errors;
        const std::string report = errors.During([&] { c.builtin(result, nullptr, nullptr, c.argc, args); });
        EXPECT_NE(report.find("Data structure with index does not exist."), std::string::npos) << c.name << ": " << report;
        // The result keeps the undefined value it was given, so a failed call does not hand back a
        // count.
        EXPECT_EQ(result.Kind(), VALUE_UNDEFINED) << c.name;
        FREE_RValue(&args[0]);
    }
}

TEST_F(Collisions, BuiltInTargetsArraysReferencesAndWrongHandles)
{
    CInstance* rock = Add(Rock, 10, 0);
    Add(Wall, 100, 100);
    RValue result;
    SetUndefined(&result);
    RValue args[7];
    // Runs one rectangle query over 0..30 with the given target and returns the index of the
    // answer. The rock at 10 lies inside and the wall at 100 outside, so a target that covers only
    // walls misses.
    const auto call = [&](const RValue& target) {
        const float box[4] = {0, 0, 30, 30};
        for (int i = 0; i < 4; ++i) SetReal(&args[i], box[i]);
        args[4] = target;
        SetReal(&args[5], 0);
        SetReal(&args[6], 0);
        F_CollisionRectangle(result, nullptr, nullptr, 7, args);
        return RefIndex(result);
    };
    // An array is walked in order; the first element that hits answers.
    RValue array;
    MakeArrayValue(&array, nullptr);
    // The wall comes first and is not in the box, so an answer shows that the walk goes on past an
    // element without a hit.
    SetReal(ARRAY_LVAL_RValue(&array, 0), Wall);
    SetReal(ARRAY_LVAL_RValue(&array, 1), Rock);
    EXPECT_EQ(call(array), rock->i_id);
    FREE_RValue(&array);
    EXPECT_EQ(call(MakeRef(REF_OBJECT, Rock)), rock->i_id);
    EXPECT_EQ(call(MakeRef(REF_INSTANCE, rock->i_id)), rock->i_id);
    ErrorCapture errors;
    // The index is the same as Rock's, so the call would find the rock if only the number were
    // looked at. The reference's type has to be checked, and its number ends the message.
    const std::string report = errors.During([&] { call(MakeRef(REF_SPRITE, Rock)); });
    EXPECT_NE(report.find("collision_rectangle being called with handle that isn't a tilemap, instance or object " +
                          std::to_string(REF_SPRITE)),
              std::string::npos)
        << report;
}

TEST(CollisionResults, SortFuncOrdersByDistance)
{
    // The first and third share a distance of 2 but have different ids. They must compare as
    // equal, so the id plays no part in the order.
    const SCollisionDistance a{1, 2.0f}, b{2, 5.0f}, c{3, 2.0f};
    EXPECT_EQ(SortFunc(a, b), -1);
    EXPECT_EQ(SortFunc(b, a), 1);
    EXPECT_EQ(SortFunc(a, c), 0);
}
