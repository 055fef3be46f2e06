// The linear and potential-field steppers on a room with a solid wall: steps onto a
// near goal, stops in front of the wall, walks around it, and the planners that write
// the route into a path and put the walker back where it started.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "core/instance.h"
#include "core/rvalue.h"
#include "runner/collision_tree.h"
#include "runner/loaded_objects.h"
#include "runner/room_main.h"
#include "runner/run_main.h"
#include "support/gc_support.h"
#include "support/output_capture.h"
#include "support/sprite_support.h"
#include "world/motion_grid.h"
#include "world/motion_grid_builtins.h"
#include "world/path.h"

namespace {

class MotionSteps : public ::testing::Test {
protected:
    enum { Walker, Wall };
    LoadedObjects objects{{{"walker", -1, {}}, {"wall", -1, {}}}};
    CRoom* room = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(objects.Loaded());
        MakeGlobalRoot();
        const int sprite = AddSprite(0, 0, 15, 15, 8, 8);   // 16 x 16 about the centre
        for (int o : {Walker, Wall}) objects.Object(o)->m_SpriteIndex = sprite;
        room = new CRoom();
        Run_Room = room;
        CleanCollisions();
        Path_Init();
        Motion_Potential_Settings(30, 10, 3, true);
        walker = room->AddInstance(0, 0, Walker);
    }
    void TearDown() override
    {
        Path_Quit();
        room->ClearAllInstances(false);
        delete room;
        Run_Room = nullptr;
        CleanCollisions();
        FreeEveryObject();
        FINALIZE_Sprite_Main();
    }
    CInstance* AddWall(float x, float y)
    {
        CInstance* w = room->AddInstance(x, y, Wall);
        w->m_Instflags |= INSTFLAG_SOLID;
        w->Compute_BoundingBox(true);             // into the collision tree at its place
        return w;
    }
    CInstance* walker = nullptr;
};

TEST_F(MotionSteps, LinearStepsReachStopAndPlan)
{
    EXPECT_TRUE(Motion_Linear_Step(walker, 0, 0, 10, -3, false));   // at the goal
    EXPECT_TRUE(Motion_Linear_Step(walker, 3, 4, 10, -3, false));
    EXPECT_EQ(walker->i_x, 3.0f);
    EXPECT_EQ(walker->i_y, 4.0f);
    walker->SetPosition(0, 0);
    EXPECT_FALSE(Motion_Linear_Step(walker, 100, 0, 10, -3, false));
    EXPECT_EQ(walker->i_x, 10.0f);
    EXPECT_EQ(walker->i_direction, 0.0f);

    AddWall(60, 0);                               // covers x 52..67
    const int path = Path_Add();
    walker->SetPosition(0, 0);
    EXPECT_FALSE(Motion_Linear_Path(walker, Path_Data(path), 100, 0, 10, -3, false));
    EXPECT_EQ(walker->i_x, 0.0f);                 // put back
    walker->SetPosition(0, 0);
    for (int i = 0; i < 10; ++i) Motion_Linear_Step(walker, 100, 0, 10, -3, false);
    EXPECT_EQ(walker->i_x, 40.0f);                // the next step would overlap the wall
    // A blocked goal within one step counts as reached without moving.
    walker->SetPosition(35, 0);
    EXPECT_TRUE(Motion_Linear_Step(walker, 50, 0, 20, -3, false));
    EXPECT_EQ(walker->i_x, 35.0f);

    walker->SetPosition(0, 100);
    EXPECT_TRUE(Motion_Linear_Path(walker, Path_Data(path), 35, 100, 10, -3, false));
    EXPECT_EQ(Path_Data(path)->GetCount(), 5);    // 0, 10, 20, 30, then the goal
    EXPECT_EQ(walker->i_y, 100.0f);
    EXPECT_EQ(walker->i_x, 0.0f);
}

// The steps and paths act on an instance only: a struct as self (a struct's method,
// a with-block over a struct) is refused with a report and no result.
TEST_F(MotionSteps, TheBuiltInsRefuseASelfThatIsNoInstance)
{
    using BuiltIn = void (*)(RValue&, CInstance*, CInstance*, int, RValue*);
    const int path = Path_Add();
    const BuiltIn steps[] = {F_MpLinearStep, F_MpLinearStepObject, F_MpPotentialStep, F_MpPotentialStepObject};
    const BuiltIn paths[] = {F_MpLinearPath, F_MpLinearPathObject, F_MpPotentialPath, F_MpPotentialPathObject};
    auto* structSelf = reinterpret_cast<CInstance*>(NewStruct());
    ErrorCapture errors;
    for (CInstance* self : {structSelf, walker}) {
        const bool instance = self == walker;
        for (BuiltIn f : steps) {
            RValue args[4];
            for (int i = 0; i < 4; ++i) SetReal(&args[i], i == 2 ? 10 : 0);   // at the goal
            RValue result;
            SetUndefined(&result);
            const std::string report = errors.During([&] { f(result, self, nullptr, 4, args); });
            EXPECT_EQ(report.find("must be called in an instance context") != std::string::npos, !instance) << report;
            EXPECT_EQ(result.Kind(), instance ? VALUE_REAL : VALUE_UNDEFINED);
        }
        for (BuiltIn f : paths) {
            RValue args[6];
            for (int i = 0; i < 6; ++i) SetReal(&args[i], i == 0 ? path : i == 3 ? 10 : i == 4 ? 2 : 0);
            RValue result;
            SetUndefined(&result);
            const std::string report = errors.During([&] { f(result, self, nullptr, 6, args); });
            EXPECT_EQ(report.find("must be called in an instance context") != std::string::npos, !instance) << report;
            EXPECT_EQ(result.Kind(), instance ? VALUE_REAL : VALUE_UNDEFINED);
        }
    }
    EXPECT_EQ(walker->i_x, 0.0f);
}

TEST_F(MotionSteps, PotentialStepsWalkAroundTheWall)
{
    AddWall(60, 0);
    const int path = Path_Add();
    EXPECT_FALSE(Motion_Potential_Path(walker, Path_Data(path), 120, 0, 4, 0.5f, -3, false));
    EXPECT_TRUE(Motion_Potential_Path(walker, Path_Data(path), 120, 0, 4, 4, -3, false));
    EXPECT_EQ(walker->i_x, 0.0f);                 // put back
    const CPath* p = Path_Data(path);
    ASSERT_GT(p->GetCount(), 30);
    bool aside = false;
    for (int k = 0; k < p->GetCount(); ++k) aside = aside || std::fabs(p->GetPoint(k)->y) >= 16.0f;
    EXPECT_TRUE(aside);                           // it left the straight line to pass the wall

    int steps = 0;
    while (!Motion_Potential_Step(walker, 120, 0, 4, -3, false) && steps < 500) ++steps;
    EXPECT_LT(steps, 500);
    EXPECT_EQ(walker->i_x, 120.0f);
    EXPECT_EQ(walker->i_y, 0.0f);
}

TEST_F(MotionSteps, InstancesForbidTheCellsTheyCover)
{
    CInstance* wall = AddWall(60, 20);            // box 52..68 by 12..28
    const int32_t grid = Motion_Grid_Create(0, 0, 10, 5, 16, 16);
    Motion_Grid_AddInstance(grid, wall, false);
    std::vector<std::pair<int, int>> forbidden;
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 5; ++j)
            if (Motion_Grid_GetCell(grid, i, j) == -1) forbidden.emplace_back(i, j);
    EXPECT_EQ(forbidden, (std::vector<std::pair<int, int>>{{3, 0}, {3, 1}, {4, 0}, {4, 1}}));
    // Precise: the same box mask meets the same cells.
    const int32_t precise = Motion_Grid_Create(0, 0, 10, 5, 16, 16);
    Motion_Grid_AddInstance(precise, wall, true);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 5; ++j) EXPECT_EQ(Motion_Grid_GetCell(precise, i, j), Motion_Grid_GetCell(grid, i, j));
    FINALIZE_Motion_Grid();
}

// Only live instances block: a destroyed or deactivated wall leaves its cells free,
// whether it is named by id, by its object or as one of all, before the room's lists
// are brought up to date and after.
TEST_F(MotionSteps, AddingInstancesSkipsTheDestroyedAndTheDeactivated)
{
    CInstance* live = AddWall(8, 8);              // cell (0, 0)
    CInstance* gone = AddWall(40, 8);             // cell (2, 0)
    CInstance* asleep = AddWall(72, 8);           // cell (4, 0)
    gone->m_Instflags |= INSTFLAG_MARKED;
    asleep->Deactivate();
    const double targets[] = {-3, double(Wall), double(live->i_id), double(gone->i_id), double(asleep->i_id)};
    for (bool updated : {false, true}) {
        if (updated) UpdateActiveLists();
        for (double target : targets) {
            SCOPED_TRACE(testing::Message() << "target " << target << (updated ? " after the update" : ""));
            const int32_t grid = Motion_Grid_Create(0, 0, 6, 1, 16, 16);
            RValue args[3];
            for (RValue& a : args) a.kind = VALUE_REAL;
            args[0].val = grid;
            args[1].val = target;
            args[2].val = 0;
            RValue result;
            result.kind = VALUE_UNDEFINED;
            F_MpGridAddInstances(result, walker, nullptr, 3, args);
            const bool liveNamed = target == -3 || target == double(Wall) || target == live->i_id;
            EXPECT_EQ(Motion_Grid_GetCell(grid, 0, 0), liveNamed ? -1 : 0);
            EXPECT_EQ(Motion_Grid_GetCell(grid, 2, 0), 0);
            EXPECT_EQ(Motion_Grid_GetCell(grid, 4, 0), 0);
            Motion_Grid_Destroy(grid);
        }
    }
    gone->m_Instflags &= ~uint32_t(INSTFLAG_MARKED);
    asleep->Activate();
    UpdateActiveLists();
    FINALIZE_Motion_Grid();
}

}  // namespace
