// Motion planning: see motion_grid.h.
#include "world/motion_grid.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/instance.h"
#include "core/run_state.h"
#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "data/ds_grid.h"
#include "data/ds_tables.h"
#include "data/motion_grid_hooks.h"
#include "draw/primitives.h"
#include "draw/sprite.h"
#include "script/code_error.h"
#include "script/js_functions.h"
#include "world/path.h"

namespace Motion_Potential {
// Steering settings shared by all potential-field steps until Motion_Potential_Settings replaces
// them. Pot_Maxrot is the largest turn in degrees a step may take, Pot_Step the spacing in degrees
// between the directions tried, and Pot_Ahead how many step lengths ahead must be free as well:
// with 3 and a step of 4, the spot 12 units ahead is tested before the one 4 units away.
float Pot_Maxrot = 30.0f, Pot_Step = 10.0f, Pot_Ahead = 3.0f;
// When true, a step that finds no free direction still turns the instance by Pot_Maxrot, so that
// the next call can reach directions that were out of range this time.
bool Pot_OnSpot = true;
}  // namespace Motion_Potential

namespace {

constexpr int64_t kMaxGridCells = int64_t(1) << 26;   // the most cells a grid holds

// Between calls a cell is 0 or -1. While FindPath runs, cells also hold positive marks, which must
// be gone again when it returns, since the search takes anything but 0 as closed. Cell sizes are
// at least 1, as Motion_Grid_Create refuses others, so Column and Row can divide by them.
struct CGrid {
    int32_t left, top, cellWidth, cellHeight, hcells, vcells;
    std::vector<int32_t> cells;                   // column by column: i * vcells + j; 0 free, -1 forbidden

    // Unchecked, so callers test Inside or clamp first: a row past the end would land in the next
    // column. With 10 rows, cell (2, 3) is entry 23.
    int32_t& At(int32_t i, int32_t j) { return cells[size_t(i) * size_t(vcells) + size_t(j)]; }
    bool Inside(int32_t i, int32_t j) const { return i >= 0 && j >= 0 && i < hcells && j < vcells; }
    int32_t Column(int32_t x) const { return (x - left) / cellWidth; }
    int32_t Row(int32_t y) const { return (y - top) / cellHeight; }

    void SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value)
    {
        if (x1 > x2) std::swap(x1, x2);
        if (y1 > y2) std::swap(y1, y2);
        // Both corners count, and the clamps keep the loops within the grid. With left 0 and cells
        // 32 wide, x from 40 to 100 covers columns 1 to 3; a rectangle wholly right of the grid
        // leaves i1 above i2 and sets nothing.
        const int32_t i1 = std::max(Column(x1), 0), i2 = std::min(Column(x2), hcells - 1);
        const int32_t j1 = std::max(Row(y1), 0), j2 = std::min(Row(y2), vcells - 1);
        for (int32_t i = i1; i <= i2; ++i)
            for (int32_t j = j1; j <= j2; ++j) At(i, j) = value;
    }

    bool FindPath(CPath* path, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool diagonal);
};

std::vector<std::unique_ptr<CGrid>> gridstruct;   // null: an empty slot
// In place of the doubling ring buffer a vector that keeps every cell pushed in a search:
// the cells come off in the same FIFO order, and nothing outside sees the queue. A cell is
// marked as it is pushed, so a search pushes it once at most and the vector never holds
// more than the grid's cells; clear() keeps its storage for the next search.
std::vector<int32_t> g_queue;                     // breadth-first queue, kept between searches

// Null stands both for an index out of range and for an emptied slot, so callers need a single
// test. The grids sit behind unique_ptr, so a pointer from here stays good when gridstruct grows,
// but not once its slot is reset.
CGrid* Grid(int32_t index)
{
    return index >= 0 && size_t(index) < gridstruct.size() ? gridstruct[size_t(index)].get() : nullptr;
}

bool CGrid::FindPath(CPath* path, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool diagonal)
{
    if (path == nullptr) return false;
    const int32_t si = Column(x1), sj = Row(y1), gi = Column(x2), gj = Row(y2);
    // Nothing is marked yet, so these refusals can leave without the sweep at the end.
    if (!Inside(si, sj) || !Inside(gi, gj) || At(si, sj) == -1 || At(gi, gj) == -1) return false;
    g_queue.clear();
    // Marks count from 1 because 0 means free and unvisited: a cell reached in n moves holds n +
    // 1.
    At(si, sj) = 1;
    g_queue.push_back(si * vcells + sj);
    bool found = false;
    // The queue grows inside this loop, so it is walked by index; an iterator would be invalidated
    // when the vector reallocates.
    for (size_t head = 0; head < g_queue.size(); ++head) {
        const int32_t c = g_queue[head], i = c / vcells, j = c % vcells;
        if (i == gi && j == gj) {
            found = true;
            break;
        }
        const int32_t f = At(i, j) + 1;
        auto open = [&](int32_t a, int32_t b) { return Inside(a, b) && At(a, b) == 0; };
        // All eight directions are decided before any neighbour is marked. Marking the left cell
        // first would make it look closed and rule out both left diagonals. A diagonal needs the
        // two cells beside it open too, so a route never cuts the corner of a forbidden cell.
        const bool l = open(i - 1, j), r = open(i + 1, j), u = open(i, j - 1), d = open(i, j + 1);
        const bool dl = diagonal && l && d && open(i - 1, j + 1), ul = diagonal && l && u && open(i - 1, j - 1);
        const bool dr = diagonal && r && d && open(i + 1, j + 1), ur = diagonal && r && u && open(i + 1, j - 1);
        const struct {
            bool go;
            int32_t a, b;
        } next[] = {{l, i - 1, j}, {r, i + 1, j}, {u, i, j - 1}, {d, i, j + 1},
                    {dl, i - 1, j + 1}, {ul, i - 1, j - 1}, {dr, i + 1, j + 1}, {ur, i + 1, j - 1}};
        for (const auto& n : next)
            if (n.go) {
                At(n.a, n.b) = f;
                g_queue.push_back(n.a * vcells + n.b);
            }
    }
    // The path is cleared only once a route is known, which leaves it untouched on failure. Points
    // are laid from the goal back to the start and reversed at the end.
    if (found) {
        path->Clear();
        path->SetKind(0);
        path->SetClosed(false);
        path->AddPoint(float(x2), float(y2), 100.0f);
        int32_t i = gi, j = gj;
        auto holds = [&](int32_t a, int32_t b, int32_t v) { return Inside(a, b) && At(a, b) == v; };
        auto forbidden = [&](int32_t a, int32_t b) { return Inside(a, b) && At(a, b) == -1; };
        while (!(i == si && j == sj)) {
            // The cell before this one on the route holds a mark one lower. In a row of three
            // cells marked 1, 2, 3 the walk goes from the goal's 3 to the 2, adds its centre, and
            // stops at the start's 1. Straight neighbours come first in the table, so they win
            // over diagonal ones with the same mark.
            const int32_t v = At(i, j) - 1;
            const struct {
                int32_t a, b;
                bool diagonal;
            } back[] = {{i - 1, j, false},    {i + 1, j, false},    {i, j - 1, false},    {i, j + 1, false},
                        {i - 1, j + 1, true}, {i + 1, j + 1, true}, {i - 1, j - 1, true}, {i + 1, j - 1, true}};
            bool moved = false;
            for (const auto& n : back) {
                // The same corner rule as in the search: a diagonal neighbour can hold the right
                // mark and still not be reachable from here.
                if (n.diagonal && (!diagonal || forbidden(n.a, j) || forbidden(i, n.b))) continue;
                if (!holds(n.a, n.b, v)) continue;
                i = n.a;
                j = n.b;
                moved = true;
                break;
            }
            if (!moved) break;                    // cannot happen on a consistent search
            // The start and goal cells get no centre point, because the exact coordinates asked
            // for stand in for them.
            if (!(i == si && j == sj))
                path->AddPoint(float(left + i * cellWidth) + float(cellWidth) / 2.0f,
                               float(top + j * cellHeight) + float(cellHeight) / 2.0f, 100.0f);
        }
        path->AddPoint(float(x1), float(y1), 100.0f);
        path->Reverse();
    }
    // Clears the marks whether or not a route was found; cells left positive would block the next
    // search.
    for (int32_t& c : cells)
        if (c > 0) c = 0;
    return found;
}

// ---------------------------------------------------------------- stepping helpers

bool FreeAt(CInstance* instance, float x, float y, int32_t obj, bool checkall)
{
    // An obj of -3 goes to the general tests, where checkall picks between them; with another obj,
    // only a meeting with that object counts and checkall is not read.
    if (obj != -3) return !CollisionMeeting(instance, obj, x, y);
    return checkall ? CollisionEmpty(instance, x, y, -3) : CollisionFree(instance, x, y);
}

// Degrees counted anticlockwise from the right, while y grows downwards, which is why the sign of
// atan2 is turned round: a target 10 right and 10 down gives 45 and so 315. A target at the same
// spot gives 0.
float DirectionTo(float x, float y, float tx, float ty)
{
    const float dx = tx - x, dy = ty - y;
    if (dx == 0.0f) return dy > 0.0f ? 270.0f : dy < 0.0f ? 90.0f : 0.0f;
    const float a = std::atan2(dy, dx) * 180.0f / 3.1415927f;
    return a <= 0.0f ? -a : 360.0f - a;
}

// Moves and turns the instance only if the turn is allowed and both the look-ahead spot and the
// landing spot are free; on false it is left as it was.
bool TryDir(float direction, CInstance* instance, float stepsize, int32_t obj, bool checkall)
{
    using namespace Motion_Potential;
    float d = direction, own = instance->i_direction;
    while (d <= 0.0f) d += 360.0f;
    while (d >= 360.0f) d -= 360.0f;
    while (own < 0.0f) own += 360.0f;
    while (own >= 360.0f) own -= 360.0f;
    // The shorter way round is what counts: headings 350 and 10 differ by 340, which becomes 20
    // and passes a limit of 30.
    float diff = std::fabs(d - own);
    if (diff > 180.0f) diff = 360.0f - diff;
    if (diff > Pot_Maxrot) return false;
    const float r = direction * 3.1415927f / 180.0f;
    const float x = instance->i_x, y = instance->i_y;
    if (!FreeAt(instance, x + Pot_Ahead * stepsize * std::cos(r), y - Pot_Ahead * stepsize * std::sin(r), obj, checkall))
        return false;
    const float sx = x + stepsize * std::cos(r), sy = y - stepsize * std::sin(r);
    if (!FreeAt(instance, sx, sy, obj, checkall)) return false;
    instance->SetDirection(direction);
    instance->SetPosition(sx, sy);
    return true;
}

// Where a plan starts, put back on every outcome.
struct SavedPlace {
    explicit SavedPlace(CInstance* i) : instance(i), x(i->i_x), y(i->i_y), direction(i->i_direction) {}
    void Restore() const
    {
        instance->SetPosition(x, y);
        instance->SetDirection(direction);
    }
    CInstance* instance;
    float x, y, direction;
};

// Makes the path open and leaves the instance's present position as its only point, so that the
// planners can always read a last point.
void StartPath(CPath* path, CInstance* instance)
{
    path->Clear();
    path->SetKind(0);
    path->SetClosed(false);
    path->AddPoint(instance->i_x, instance->i_y, 100.0f);
}

}  // namespace

// ---------------------------------------------------------------- grids

int32_t Motion_Grid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                           int32_t cellHeight)
{
    // Sizes the cell arithmetic cannot use are refused rather than divided by, and more
    // than 2^26 cells (256 MB of them): a script's two numbers must not take the
    // machine's memory, which ends the runner when it runs out.
    if (hcells < 1 || vcells < 1 || cellWidth < 1 || cellHeight < 1 || int64_t(hcells) * vcells > kMaxGridCells)
        return -1;
    auto grid = std::make_unique<CGrid>();
    *grid = CGrid{left, top, cellWidth, cellHeight, hcells, vcells, std::vector<int32_t>(size_t(hcells) * size_t(vcells))};
    // The lowest empty slot is reused before the table grows: with grids 0, 1 and 2 and the middle
    // one destroyed, the next grid gets index 1. An old index kept by a script can therefore come
    // to mean a newer grid.
    for (size_t i = 0; i < gridstruct.size(); ++i)
        if (gridstruct[i] == nullptr) {
            gridstruct[i] = std::move(grid);
            return int32_t(i);
        }
    gridstruct.push_back(std::move(grid));
    return int32_t(gridstruct.size() - 1);
}

void Motion_Grid_Destroy(int32_t index)
{
    // The slot is emptied, not erased, so the other grids keep their indices.
    if (Grid(index) != nullptr) gridstruct[size_t(index)].reset();
}

bool Motion_Grid_Exists(int32_t index) { return Grid(index) != nullptr; }

void Motion_Grid_ClearAll(int32_t index)
{
    if (CGrid* g = Grid(index)) std::fill(g->cells.begin(), g->cells.end(), 0);
}

void Motion_Grid_ClearCell(int32_t index, int32_t h, int32_t v)
{
    CGrid* g = Grid(index);
    if (g != nullptr && g->Inside(h, v)) g->At(h, v) = 0;
}

void Motion_Grid_AddCell(int32_t index, int32_t h, int32_t v)
{
    CGrid* g = Grid(index);
    if (g != nullptr && g->Inside(h, v)) g->At(h, v) = -1;
}

int32_t Motion_Grid_GetCell(int32_t index, int32_t h, int32_t v)
{
    CGrid* g = Grid(index);
    return g != nullptr && g->Inside(h, v) ? g->At(h, v) : -1;
}

void Motion_Grid_ClearRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* g = Grid(index)) g->SetRectangle(x1, y1, x2, y2, 0);
}

void Motion_Grid_AddRectangle(int32_t index, int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    if (CGrid* g = Grid(index)) g->SetRectangle(x1, y1, x2, y2, -1);
}

void Motion_Grid_AddInstance(int32_t index, CInstance* instance, bool precise)
{
    CGrid* g = Grid(index);
    if (g == nullptr || instance == nullptr) return;
    // Outside compatibility mode the box is drawn in slightly, so that an edge exactly on a cell
    // border does not claim the cell beyond: with left 0 and cells 32 wide, a right edge of 64
    // ends in column 1 rather than 2.
    const float e = g_Collision_Compatibility_Mode ? 0.0f : 0.0001f;
    instance->Maybe_Compute_BoundingBox(true);
    const tagQFRECT& b = instance->i_bbox;
    const int32_t i1 = std::max(int32_t((b.left + e - float(g->left)) / float(g->cellWidth)), 0);
    const int32_t i2 = std::min(int32_t((b.right - e - float(g->left)) / float(g->cellWidth)), g->hcells - 1);
    const int32_t j1 = std::max(int32_t((b.top + e - float(g->top)) / float(g->cellHeight)), 0);
    const int32_t j2 = std::min(int32_t((b.bottom - e - float(g->top)) / float(g->cellHeight)), g->vcells - 1);
    const CSprite* sprite = instance->i_maskindex < 0 ? Sprite_Data(instance->i_spriteindex) : nullptr;
    // The box around a rotated rectangle also covers cells the shape misses, so this kind is
    // tested cell by cell even when precise is false. It applies only when the instance has no
    // mask sprite of its own.
    const bool rotatedRect = sprite != nullptr && sprite->i_colkind == COLKIND_ROTATED_RECT;
    for (int32_t i = i1; i <= i2; ++i)
        for (int32_t j = j1; j <= j2; ++j) {
            if (!precise && !rotatedRect) {
                g->At(i, j) = -1;
                continue;
            }
            // Cells are only ever added here, so one already forbidden needs no collision test.
            if (g->At(i, j) == -1) continue;
            const float x = float(g->left + i * g->cellWidth), y = float(g->top + j * g->cellHeight);
            if (instance->Collision_Rectangle(x, y, x + float(g->cellWidth) - 1.0f, y + float(g->cellHeight) - 1.0f, true))
                g->At(i, j) = -1;
        }
}

bool Motion_Grid_Path(int32_t index, CPath* path, int32_t x1, int32_t y1, int32_t x2, int32_t y2, bool diagonal)
{
    CGrid* g = Grid(index);
    return g != nullptr && g->FindPath(path, x1, y1, x2, y2, diagonal);
}

void Motion_Grid_Draw(int32_t index)
{
    CGrid* g = Grid(index);
    if (g == nullptr) return;
    for (int32_t i = 0; i < g->hcells; ++i)
        for (int32_t j = 0; j < g->vcells; ++j) {
            const uint32_t c = g->At(i, j) < 0 ? 255u : 32768u;
            const float x = float(g->left + i * g->cellWidth), y = float(g->top + j * g->cellHeight);
            GR_Draw_Rectangle_Ext(x, y, x + float(g->cellWidth), y + float(g->cellHeight), c, c, c, c, false);
        }
}

void Motion_Grid_to_dsGrid(int32_t index, int32_t dsGrid)
{
    using namespace Function_Data_Structures;
    CGrid* g = Grid(index);
    CDS_Grid* ds = nullptr;
    {
        DS_AutoMutex lock;
        ds = thegrids.Get(dsGrid);
    }
    if (g == nullptr || ds == nullptr) {
        QFError("Invalid source or destination grid");
        return;
    }
    if (g->hcells != ds->m_width || g->vcells != ds->m_height) {
        QFError("Error, grid sizes do not match (mp_grid_to_ds_grid) ");
        return;
    }
    for (int32_t x = 0; x < g->hcells; ++x)
        for (int32_t y = 0; y < g->vcells; ++y) {
            if (!ds->Inside(x, y)) continue;
            RValue v;
            // Forbidden arrives as -1 and free as 0. Without a function, Motion_Grid_from_dsGrid
            // takes any non-zero number as forbidden, so a grid copied out and back is unchanged.
            SetReal(&v, double(g->At(x, y)));
            ds->Set(x, y, &v);
        }
}

void Motion_Grid_from_dsGrid(int32_t index, int32_t dsGrid, RValue* function)
{
    using namespace Function_Data_Structures;
    CGrid* g = Grid(index);
    CDS_Grid* ds = nullptr;
    {
        DS_AutoMutex lock;
        ds = thegrids.Get(dsGrid);
    }
    if (g == nullptr || ds == nullptr) {
        QFError("ds_grid_to_mp_grid :: Invalid source or destination grid");
        return;
    }
    if (g->hcells != ds->m_width || g->vcells != ds->m_height) {
        QFError("ds_grid_to_mp_grid :: Error, grid sizes do not match");
        return;
    }
    // An absent, undefined or unset function means that the ds cells' own numbers decide.
    const bool call = function != nullptr && function->Kind() != VALUE_UNDEFINED && function->Kind() != VALUE_UNSET;
    for (int32_t y = 0; y < g->vcells; ++y)
        for (int32_t x = 0; x < g->hcells; ++x) {
            if (!ds->Inside(x, y)) continue;
            RValue* cell = ds->Cell(x, y);
            bool forbidden;
            if (call) {
                RValue args[3];
                // The script gets a copy of the value followed by the column and row. The copy and
                // the result are freed before the checks below, so the early returns leak neither.
                COPY_RValue(&args[0], cell);
                SetReal(&args[1], double(x));
                SetReal(&args[2], double(y));
                RValue result;
                SetUndefined(&result);
                CALL_RValue(nullptr, nullptr, &result, function, 3, args);
                forbidden = BOOL_RValue(&result);
                FREE_RValue(&result);
                FREE_RValue(&args[0]);
                // The function is a script's: it may have destroyed or resized either grid,
                // and writing on would go into freed cells.
                {
                    DS_AutoMutex lock;
                    // Comparing pointers catches a grid that was destroyed as well as a slot
                    // filled anew. Cells written before such a return keep their new values.
                    if (Grid(index) != g || thegrids.Get(dsGrid) != ds) return;
                }
                if (g->hcells != ds->m_width || g->vcells != ds->m_height) return;
            } else {
                forbidden = REAL_RValue(cell) != 0.0;
            }
            g->At(x, y) = forbidden ? -1 : 0;
        }
}

// Counts live grids; maxIndex is the highest live index, or -1 with none, while allocated includes
// the empty slots.
int32_t CountMpGridEntries(int32_t& maxIndex, int32_t& allocated)
{
    int32_t count = 0;
    maxIndex = -1;
    for (size_t i = 0; i < gridstruct.size(); ++i)
        if (gridstruct[i] != nullptr) {
            ++count;
            maxIndex = int32_t(i);
        }
    allocated = int32_t(gridstruct.size());
    return count;
}

void FINALIZE_Motion_Grid()
{
    gridstruct.clear();
    gridstruct.shrink_to_fit();
}

// ---------------------------------------------------------------- stepping

bool Motion_Linear_Step(CInstance* instance, float x, float y, float stepsize, int32_t obj, bool checkall)
{
    const float ix = instance->i_x, iy = instance->i_y;
    if (ix == x && iy == y) return true;
    // The distance is not zero here, as an instance already at the goal has returned. From (0, 0)
    // towards (30, 40) with a step of 10 it is 50, and the target becomes (6, 8).
    const float dx = x - ix, dy = y - iy, d = std::sqrt(dx * dx + dy * dy);
    const bool reached = d <= stepsize;
    const float tx = reached ? x : ix + dx * stepsize / d, ty = reached ? y : iy + dy * stepsize / d;
    // A blocked instance stays where it is. The result still says whether the goal was within one
    // step, so true does not prove that the instance moved there.
    if (!FreeAt(instance, tx, ty, obj, checkall)) return reached;
    instance->SetDirection(DirectionTo(ix, iy, tx, ty));
    instance->SetPosition(tx, ty);
    return reached;
}

bool Motion_Linear_Path(CInstance* instance, CPath* path, float x, float y, float stepsize, int32_t obj, bool checkall)
{
    // A step of zero or less would never bring the goal nearer.
    if (path == nullptr || stepsize <= 0.0f) return false;
    const SavedPlace start(instance);
    StartPath(path, instance);
    while (!Motion_Linear_Step(instance, x, y, stepsize, obj, checkall)) {
        if (instance->i_x == start.x && instance->i_y == start.y) {
            start.Restore();
            return false;
        }
        const float px = path->GetPoint(path->GetCount() - 1)->x, py = path->GetPoint(path->GetCount() - 1)->y;
        // The last point is where the previous step ended, so an equal position means this step
        // was blocked. Without this test the loop would repeat the same step forever.
        if (instance->i_x == px && instance->i_y == py) {
            start.Restore();
            return false;
        }
        path->AddPoint(instance->i_x, instance->i_y, 100.0f);
    }
    path->AddPoint(x, y, 100.0f);
    start.Restore();
    return true;
}

void Motion_Potential_Settings(float maxrot, float rotstep, float ahead, bool onspot)
{
    using namespace Motion_Potential;
    // Values below 1 are raised to 1. For rotstep this also guarantees that the loop over
    // directions advances and ends.
    Pot_Maxrot = maxrot < 1.0f ? 1.0f : maxrot;
    Pot_Step = rotstep < 1.0f ? 1.0f : rotstep;
    Pot_Ahead = ahead < 1.0f ? 1.0f : ahead;
    Pot_OnSpot = onspot;
}

bool Motion_Potential_Step(CInstance* instance, float x, float y, float stepsize, int32_t obj, bool checkall)
{
    using namespace Motion_Potential;
    const float ix = instance->i_x, iy = instance->i_y;
    if (ix == x && iy == y) return true;
    const float dx = x - ix, dy = y - iy;
    if (std::sqrt(dx * dx + dy * dy) <= stepsize) {
        if (FreeAt(instance, x, y, obj, checkall)) {
            instance->SetDirection(DirectionTo(ix, iy, x, y));
            instance->SetPosition(x, y);
        }
        // True whenever the goal is within one step, even if it is occupied and the instance stays
        // put; the path planner relies on this to stop.
        return true;
    }
    const float g = DirectionTo(ix, iy, x, y);
    // Tries the goal direction, then wider angles on either side in turn: for a goal at 90 and a
    // spacing of 10, that is 90, 80, 100, 70, 110 and so on. TryDir refuses those too far from the
    // present heading.
    for (float s = 0.0f; s < 180.0f; s += Pot_Step) {
        if (TryDir(g - s, instance, stepsize, obj, checkall)) return false;
        if (TryDir(g + s, instance, stepsize, obj, checkall)) return false;
    }
    if (Pot_OnSpot) instance->SetDirection(instance->i_direction + Pot_Maxrot);
    return false;
}

bool Motion_Potential_Path(CInstance* instance, CPath* path, float x, float y, float stepsize, float factor,
                           int32_t obj, bool checkall)
{
    if (stepsize <= 0.0f || path == nullptr || factor < 1.0f) return false;
    const SavedPlace start(instance);
    StartPath(path, instance);
    const float dx = x - start.x, dy = y - start.y;
    // The longest detour accepted: for a goal 100 away and a factor of 3, planning gives up once
    // the path is longer than 300. A factor below 1 is refused above, since even a straight route
    // would exceed it.
    const float limit = factor * std::sqrt(dx * dx + dy * dy);
    float lastLength = -1.0f;
    int32_t still = 0;
    while (!Motion_Potential_Step(instance, x, y, stepsize, obj, checkall)) {
        path->AddPoint(instance->i_x, instance->i_y, 100.0f);
        const float length = path->GetPathLength();
        // Turning on the spot adds a point but no length, so a few such rounds are allowed for;
        // the plan is dropped after 101 in a row without growth. The path then keeps the points
        // gathered so far.
        still = length == lastLength ? still + 1 : 0;
        lastLength = length;
        if (length > limit || still > 100) {
            start.Restore();
            return false;
        }
    }
    path->AddPoint(x, y, 100.0f);
    start.Restore();
    return true;
}

namespace {

// Filled as the program starts, so that ds_grid_to_mp_grid reaches the motion grids.
const bool g_motionGridHooksFilled = (g_MotionGridHooks.fromDsGrid = Motion_Grid_from_dsGrid, true);

}  // namespace
