// Motion-planning grids: routes on random grids found exactly when the npm package
// "pathfinding" finds one, with as many moves (tests/data/particles/grid_routes.inc),
// every cell back to 0 after each search; the worked route of a 10 x 10 grid;
// rectangles, cells, settings and the grid built-ins with their messages.
#include <string>

#include "builtins/builtin_call.h"
#include "builtins/movement.h"
#include "data/ds_tables.h"
#include "world/motion_grid.h"
#include "world/path.h"

namespace {

struct GridRoute {
    int columns, rows;
    const char* cells;                            // row by row, '#' forbidden
    int sx, sy, gx, gy;
    bool diagonal;
    int moves;                                    // -1: no route
};

#include "data/particles/grid_routes.inc"

class MotionGrids : public BuiltinTest {
protected:
    void SetUp() override
    {
        BuiltinTest::SetUp();
        Path_Init();
    }
    void TearDown() override
    {
        FINALIZE_Motion_Grid();
        Path_Quit();
        BuiltinTest::TearDown();
    }
    static bool AllCellsSettled(int32_t grid, int columns, int rows)
    {
        for (int i = 0; i < columns; ++i)
            for (int j = 0; j < rows; ++j)
                if (Motion_Grid_GetCell(grid, i, j) > 0) return false;
        return true;
    }
};

TEST_F(MotionGrids, RoutesAgreeWithPathfindingsBreadthFirstFinder)
{
    constexpr int kCell = 10;
    const int path = Path_Add();
    CPath* p = Path_Data(path);
    for (const GridRoute& c : kGridRoutes) {
        const std::string cells = c.cells;
        const int32_t grid = Motion_Grid_Create(0, 0, c.columns, c.rows, kCell, kCell);
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < c.columns; ++x)
                if (cells[size_t(y * c.columns + x)] == '#') Motion_Grid_AddCell(grid, x, y);
        p->Clear();
        p->AddPoint(-1, -1, 100);                 // a failed search leaves it
        const bool found = Motion_Grid_Path(grid, p, c.sx * kCell + 3, c.sy * kCell + 4, c.gx * kCell + 5, c.gy * kCell + 6,
                                            c.diagonal);
        EXPECT_EQ(found, c.moves >= 0) << cells;
        if (found) {
            // The exact ends and one centre per cell between them.
            const int points = c.moves == 0 ? 2 : c.moves + 1;
            EXPECT_EQ(p->GetCount(), points) << cells;
            EXPECT_EQ(p->GetPoint(0)->x, float(c.sx * kCell + 3));
            EXPECT_EQ(p->GetPoint(p->GetCount() - 1)->y, float(c.gy * kCell + 6));
            for (int k = 1; k + 1 < p->GetCount(); ++k) {
                const int cx = int(p->GetPoint(k)->x) / kCell, cy = int(p->GetPoint(k)->y) / kCell;
                EXPECT_EQ(cells[size_t(cy * c.columns + cx)], '.') << "route through a forbidden cell " << cells;
            }
        } else {
            EXPECT_EQ(p->GetCount(), 1) << cells;
        }
        EXPECT_TRUE(AllCellsSettled(grid, c.columns, c.rows)) << cells;
        Motion_Grid_Destroy(grid);
    }
}

TEST_F(MotionGrids, TheWorkedRouteAndItsEdges)
{
    const int32_t grid = Motion_Grid_Create(0, 0, 10, 10, 32, 32);
    const int path = Path_Add();
    CPath* p = Path_Data(path);
    ASSERT_TRUE(Motion_Grid_Path(grid, p, 16, 16, 300, 16, false));
    ASSERT_EQ(p->GetCount(), 10);
    EXPECT_EQ(p->GetPoint(0)->x, 16.0f);
    for (int k = 1; k < 9; ++k) {
        EXPECT_EQ(p->GetPoint(k)->x, float(48 + 32 * (k - 1)));
        EXPECT_EQ(p->GetPoint(k)->y, 16.0f);
    }
    EXPECT_EQ(p->GetPoint(9)->x, 300.0f);
    EXPECT_TRUE(AllCellsSettled(grid, 10, 10));

    ASSERT_TRUE(Motion_Grid_Path(grid, p, 3, 4, 20, 25, true));   // one cell: its two points
    EXPECT_EQ(p->GetCount(), 2);

    // Two forbidden cells touching at a corner: the diagonal between them is never taken.
    Motion_Grid_AddCell(grid, 1, 0);
    Motion_Grid_AddCell(grid, 0, 1);
    EXPECT_FALSE(Motion_Grid_Path(grid, p, 16, 16, 48, 48, true));
    EXPECT_EQ(p->GetCount(), 2);                  // untouched
    EXPECT_FALSE(Motion_Grid_Path(grid, p, 48, 16, 48, 48, true));   // start forbidden
    EXPECT_FALSE(Motion_Grid_Path(grid, p, 16, 16, 400, 16, true));  // goal outside

    // Rectangles by either corner order mark the same cells; up to a cell left of the
    // grid still reaches column 0.
    Motion_Grid_ClearAll(grid);
    Motion_Grid_AddRectangle(grid, 70, 40, 33, 100);
    const int32_t other = Motion_Grid_Create(0, 0, 10, 10, 32, 32);
    Motion_Grid_AddRectangle(other, 33, 100, 70, 40);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 10; ++j) EXPECT_EQ(Motion_Grid_GetCell(grid, i, j), Motion_Grid_GetCell(other, i, j));
    EXPECT_EQ(Motion_Grid_GetCell(grid, 1, 1), -1);
    EXPECT_EQ(Motion_Grid_GetCell(grid, 2, 3), -1);
    EXPECT_EQ(Motion_Grid_GetCell(grid, 3, 1), 0);
    Motion_Grid_ClearAll(other);
    Motion_Grid_AddRectangle(other, -40, 0, -5, 0);
    EXPECT_EQ(Motion_Grid_GetCell(other, 0, 0), -1);
    EXPECT_EQ(Motion_Grid_GetCell(other, 1, 0), 0);
    EXPECT_EQ(Motion_Grid_GetCell(other, 10, 0), -1);   // outside: -1
}

TEST_F(MotionGrids, TheTableSettingsAndBuiltins)
{
    EXPECT_EQ(Motion_Grid_Create(0, 0, 0, 5, 8, 8), -1);      // no cells
    EXPECT_EQ(Motion_Grid_Create(0, 0, 5, 5, 0, 8), -1);      // cells of no width
    EXPECT_EQ(Motion_Grid_Create(0, 0, 1 << 13, (1 << 13) + 1, 8, 8), -1);   // one row past 2^26 cells
    EXPECT_EQ(Motion_Grid_Create(0, 0, 100000, 100000, 8, 8), -1);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 0);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 1);
    Motion_Grid_Destroy(0);
    EXPECT_EQ(Motion_Grid_Create(0, 0, 2, 2, 8, 8), 0);
    int32_t maxIndex = 0, allocated = 0;
    EXPECT_EQ(CountMpGridEntries(maxIndex, allocated), 2);
    EXPECT_EQ(maxIndex, 1);

    Motion_Potential_Settings(0.5f, 0, 0, false);
    EXPECT_EQ(Motion_Potential::Pot_Maxrot, 1.0f);
    EXPECT_EQ(Motion_Potential::Pot_Step, 1.0f);
    EXPECT_EQ(Motion_Potential::Pot_Ahead, 1.0f);
    EXPECT_FALSE(Motion_Potential::Pot_OnSpot);
    Motion_Potential_Settings(30, 10, 3, true);

    int id = -1;
    if (!Code_Function_Find("mp_grid_create", &id)) InitMovementFunctions();
    const double grid = Call("mp_grid_create", {R(0), R(0), R(4), R(3), R(16), R(16)}).val;
    Call("mp_grid_add_cell", {R(grid), R(1), R(1)});
    EXPECT_EQ(Call("mp_grid_get_cell", {R(grid), R(1), R(1)}).val, -1.0);
    EXPECT_EQ(Call("mp_grid_get_cell", {R(grid), R(0), R(0)}).val, 0.0);
    EXPECT_EQ(Call("mp_grid_get_cell", {R(grid), R(9), R(0)}).val, -1.0);
    const int path = Path_Add();
    EXPECT_EQ(Call("mp_grid_path", {R(grid), R(path), R(8), R(24), R(56), R(24), R(0)}).val, 1.0);
    EXPECT_EQ(Path_Data(path)->GetCount(), 6);    // around the forbidden cell: 5 moves
    const std::string report = errors.During([&] { Call("mp_grid_path", {R(grid), R(999), R(8), R(8), R(8), R(8), R(0)}); });
    EXPECT_NE(report.find("Trying to assign to a non-existing path."), std::string::npos) << report;
    const std::string sizes = errors.During([&] { Call("mp_grid_to_ds_grid", {R(grid), R(12345)}); });
    EXPECT_NE(sizes.find("Invalid source or destination grid"), std::string::npos) << sizes;
}

// The function given to ds_grid_to_mp_grid is a script's: it may destroy the motion grid
// or the data grid it is called for, or resize the data grid. The conversion then stops
// rather than write into the freed grid or on past the cells the grids still share.
TEST_F(MotionGrids, AConversionFunctionThatDestroysOrResizesAGridEndsTheConversion)
{
    int id = -1;
    if (!Code_Function_Find("mp_grid_create", &id)) InitMovementFunctions();
    if (!Code_Function_Find("ds_grid_create", &id)) InitDataStructuresFunctions();
    const struct {
        const char* what;
        const char* destroyer;
        bool motionGridGone;
    } cases[] = {
        {"the motion grid", "mp_grid_destroy", true},
        {"the data grid", "ds_grid_destroy", false},
        // Called with (grid, 0, 0) first: the data grid shrinks to no cells at all.
        {"the data grid resized", "ds_grid_resize", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const double grid = Call("mp_grid_create", {R(0), R(0), R(3), R(2), R(16), R(16)}).val;
        const double ds = Call("ds_grid_create", {R(3), R(2)}).val;
        // Every data cell names the grid the destroyer is to free.
        Call("ds_grid_clear", {R(ds), R(c.motionGridGone ? grid : ds)});
        for (int x = 0; x < 3; ++x)
            for (int y = 0; y < 2; ++y) Motion_Grid_AddCell(int32_t(grid), x, y);
        int destroyer = -1;
        ASSERT_TRUE(Code_Function_Find(c.destroyer, &destroyer));
        Call("ds_grid_to_mp_grid", {R(ds), R(grid), R(destroyer)});
        EXPECT_EQ(Motion_Grid_Exists(int32_t(grid)), !c.motionGridGone);
        // Stopped at the first call: not even its own cell is written.
        if (!c.motionGridGone) {
            for (int x = 0; x < 3; ++x)
                for (int y = 0; y < 2; ++y) {
                    EXPECT_EQ(Motion_Grid_GetCell(int32_t(grid), x, y), -1) << x << "," << y;
                }
        }
        if (c.motionGridGone) Call("ds_grid_destroy", {R(ds)});
        else Call("mp_grid_destroy", {R(grid)});
    }
}

}  // namespace
