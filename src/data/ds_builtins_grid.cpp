// The grid built-ins. They run on the main thread and take no lock. Coordinates,
// sizes and columns are read as 32-bit integers, disk centres and radii as reals.
#include "core/console.h"
#include "core/debug_flag.h"
#include "core/rvalue_convert.h"
#include "data/ds_builtins.h"
#include "data/ds_grid.h"
#include "data/motion_grid_hooks.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

using namespace Function_Data_Structures;

namespace {

// Each grid built-in that takes a checked handle gets it here. Null means the error is already
// reported, so callers simply return. id is wanted only by callers that clear the slot or name the
// grid in a message.
CDS_Grid* GridArg(RValue* args, int i, int* id = nullptr) { return DSArgument(args, i, REF_DS_GRID, thegrids, id); }

// op is 1 to set, 2 to add and 3 to multiply, as the wrappers further down pass it; Disk,
// GridRegion and Cell share these codes. Four corner integers follow the handle, which puts the
// operand at args[5].
void Region(RValue* args, int op)
{
    if (CDS_Grid* g = GridArg(args, 0))
        g->Region_Operation(op, QFGetInt32(args, 1), QFGetInt32(args, 2), QFGetInt32(args, 3), QFGetInt32(args, 4), &args[5]);
}

// A centre and a radius take three arguments where a region takes four, so the operand sits at
// args[4]. They stay reals: a centre of 2.5 is not cut to a whole cell.
void Disk(RValue* args, int op)
{
    if (CDS_Grid* g = GridArg(args, 0)) g->Disk_Operation(op, QFGetReal(args, 1), QFGetReal(args, 2), QFGetReal(args, 3), &args[4]);
}

// Argument 0 is the grid that is changed and argument 1 the one read from. Both must resolve
// before the operation starts, and there is no operand value because the source cells supply it.
void GridRegion(RValue* args, int op)
{
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    CDS_Grid* source = GridArg(args, 1);
    if (source == nullptr) return;
    g->Grid_Operation(op, source, QFGetInt32(args, 2), QFGetInt32(args, 3), QFGetInt32(args, 4), QFGetInt32(args, 5),
                      QFGetInt32(args, 6), QFGetInt32(args, 7));
}

// Used with op 2 and 3 only; plain sets have their own built-ins below. No bounds are tested here,
// so the id goes along with the coordinates to Cell_Operation.
void Cell(RValue* args, int op)
{
    int id;
    if (CDS_Grid* g = GridArg(args, 0, &id)) g->Cell_Operation(id, op, QFGetInt32(args, 1), QFGetInt32(args, 2), &args[3]);
}

using RegionQuery = void (CDS_Grid::*)(RValue*, int, int, int, int);
using DiskQuery = void (CDS_Grid::*)(RValue*, double, double, double);
using RegionSearch = void (CDS_Grid::*)(RValue*, int, int, int, int, const RValue*);
using DiskSearch = void (CDS_Grid::*)(RValue*, double, double, double, const RValue*);

// The four Query overloads are told apart by the type of the member pointer alone. Passing
// &CDS_Grid::Get_Sum, which takes four ints, selects this one, so a changed signature in CDS_Grid
// also changes which arguments are read. A bad handle leaves result untouched.
void Query(RValue& result, RValue* args, RegionQuery q)
{
    if (CDS_Grid* g = GridArg(args, 0)) (g->*q)(&result, QFGetInt32(args, 1), QFGetInt32(args, 2), QFGetInt32(args, 3), QFGetInt32(args, 4));
}

void Query(RValue& result, RValue* args, DiskQuery q)
{
    if (CDS_Grid* g = GridArg(args, 0)) (g->*q)(&result, QFGetReal(args, 1), QFGetReal(args, 2), QFGetReal(args, 3));
}

// The searches carry one value more than the plain queries, the one looked for, at args[5] after
// the four corners.
void Query(RValue& result, RValue* args, RegionSearch q)
{
    if (CDS_Grid* g = GridArg(args, 0))
        (g->*q)(&result, QFGetInt32(args, 1), QFGetInt32(args, 2), QFGetInt32(args, 3), QFGetInt32(args, 4), &args[5]);
}

// Three reals precede the value looked for, so it is args[4] here.
void Query(RValue& result, RValue* args, DiskSearch q)
{
    if (CDS_Grid* g = GridArg(args, 0)) (g->*q)(&result, QFGetReal(args, 1), QFGetReal(args, 2), QFGetReal(args, 3), &args[4]);
}

// Guarded cell access: false (with the warning) outside the grid.
bool InsideOrWarn(const CDS_Grid* g, int id, int x, int y, bool writing)
{
    // On a grid 4 wide and 3 high, cell [4,0] is already outside, since indices run from 0 to 3;
    // the warning then shows [4,0] next to the size [4,3].
    if (g->Inside(x, y)) return true;
    QFWarning("Grid %d, index out of bounds %s [%d,%d] - size is [%d,%d]\n", id, writing ? "writing" : "reading", x, y,
              g->m_width, g->m_height);
    return false;
}

} // namespace

// Widening width to 64 bits before the multiplication keeps the limit honest: 65536 by 65536 would
// wrap to 0 in 32 bits and pass. A width or height of 0 is accepted.
void QFTWS_ds_grid_create(RValue& result, int width, int height)
{
    // Set first, so that a refused size leaves a grid handle with id -1, which names no grid, and
    // not an old value.
    DSSetHandle(result, REF_DS_GRID, -1);
    // A size past kMaxCells cells is refused like a negative one: it would take all memory.
    if (width < 0 || height < 0 || int64_t(width) * height > CDS_Grid::kMaxCells) {
        QFError("ds_grid_create :: invalid ds_grid size (%d, %d)", width, height);
        return;
    }
    const int id = thegrids.FindFree();
    thegrids.m_slots[id] = new CDS_Grid(width, height);
    DSSetHandle(result, REF_DS_GRID, id);
}

void F_DsGridCreate(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    // Written before the arguments are converted, so result is already the -1 handle should a
    // conversion not come back. The call below sets it again for its other callers.
    DSSetHandle(result, REF_DS_GRID, -1);
    const int w = QFGetInt32(args, 0), h = QFGetInt32(args, 1);
    QFTWS_ds_grid_create(result, w, h);
}

void F_DsGridDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int id;
    if (CDS_Grid* g = GridArg(args, 0, &id)) {
        // Cleared before the delete so the table never holds a pointer to a freed grid.
        thegrids.m_slots[id] = nullptr;
        delete g;
    }
}

// Assign runs only when both handles resolve; a bad source leaves the destination unchanged.
void F_DsGridCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    if (CDS_Grid* source = GridArg(args, 1)) g->Assign(source);
}

void F_DsGridResize(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = GridArg(args, 0)) g->Resize(QFGetInt32(args, 1), QFGetInt32(args, 2));
}

void F_DsGridWidth(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = GridArg(args, 0)) SetResultReal(result, g->m_width);
}

void F_DsGridHeight(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = GridArg(args, 0)) SetResultReal(result, g->m_height);
}

void F_DsGridClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = GridArg(args, 0)) g->Clear(&args[1]);
}

// Differs from the release variant only in what happens outside the grid: this one prints a
// warning with the grid's id, the other says nothing. Neither writes the cell.
void F_DsGridSet_debug(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    int id;
    CDS_Grid* g = GridArg(args, 0, &id);
    if (g == nullptr) return;
    const int x = QFGetInt32(args, 1), y = QFGetInt32(args, 2);
    if (InsideOrWarn(g, id, x, y, true)) g->Set(x, y, &args[3]);
}

void F_DsGridSet_release(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    const int x = QFGetInt32(args, 1), y = QFGetInt32(args, 2);
    if (g->Inside(x, y)) g->Set(x, y, &args[3]);       // never outside the cells, silently
}

// Gives back the value just stored, like a prefix operator: with 5 in the cell and 6 assigned,
// result is 6. Outside the grid it warns and leaves both grid and result alone.
void F_DsGridSetPre(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int id;
    CDS_Grid* g = GridArg(args, 0, &id);
    if (g == nullptr) return;
    const int x = QFGetInt32(args, 1), y = QFGetInt32(args, 2);
    if (!InsideOrWarn(g, id, x, y, true)) return;
    g->Set(x, y, &args[3]);
    COPY_RValue(&result, &args[3]);
}

void F_DsGridSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int id;
    CDS_Grid* g = GridArg(args, 0, &id);
    if (g == nullptr) return;
    const int x = QFGetInt32(args, 1), y = QFGetInt32(args, 2);
    if (!InsideOrWarn(g, id, x, y, true)) return;
    // The old value has to be copied out before Set replaces it. With 5 in the cell and 6
    // assigned, result is 5 and the cell ends as 6.
    COPY_RValue(&result, g->Cell(x, y));
    g->Set(x, y, &args[3]);
}

// From here to the grid-region wrappers, the number is the operation code: 1 sets, 2 adds, 3
// multiplies.
void F_DsGridAdd(RValue&, CInstance*, CInstance*, int, RValue* args) { Cell(args, 2); }
void F_DsGridMultiply(RValue&, CInstance*, CInstance*, int, RValue* args) { Cell(args, 3); }
void F_DsGridSetRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { Region(args, 1); }
void F_DsGridAddRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { Region(args, 2); }
void F_DsGridMultiplyRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { Region(args, 3); }
void F_DsGridSetDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { Disk(args, 1); }
void F_DsGridAddDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { Disk(args, 2); }
void F_DsGridMultiplyDisk(RValue&, CInstance*, CInstance*, int, RValue* args) { Disk(args, 3); }
void F_DsGridSetGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { GridRegion(args, 1); }
void F_DsGridAddGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { GridRegion(args, 2); }
void F_DsGridMultiplyGridRegion(RValue&, CInstance*, CInstance*, int, RValue* args) { GridRegion(args, 3); }

void F_DsGridGet_debug(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    int id;
    CDS_Grid* g = GridArg(args, 0, &id);
    if (g == nullptr) return;
    const int x = QFGetInt32(args, 1), y = QFGetInt32(args, 2);
    // The result is a copy, so the cell keeps its own value. Outside the grid result is released,
    // not left as it was.
    if (InsideOrWarn(g, id, x, y, false)) COPY_RValue(&result, g->Cell(x, y));
    else FREE_RValue(&result);
}

void F_DsGridGet_release(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    const int x = QFGetInt32(args, 1), y = QFGetInt32(args, 2);
    if (g->Inside(x, y)) COPY_RValue(&result, g->Cell(x, y));
    else FREE_RValue(&result);
}

void F_DsGridGetSum(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Get_Sum); }
void F_DsGridGetMax(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Get_Max); }
void F_DsGridGetMin(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Get_Min); }
void F_DsGridGetMean(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Get_Mean); }
// The Get_Disk methods take three doubles, which routes these calls to the disk overload of Query
// without any flag.
void F_DsGridGetDiskSum(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Get_Disk_Sum); }
void F_DsGridGetDiskMax(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Get_Disk_Max); }
void F_DsGridGetDiskMin(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Get_Disk_Min); }
void F_DsGridGetDiskMean(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Get_Disk_Mean); }
void F_DsGridValueExists(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Value_Exists); }
void F_DsGridValueX(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Value_X); }
void F_DsGridValueY(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Value_Y); }
void F_DsGridValueDiskExists(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Value_Disk_Exists); }
void F_DsGridValueDiskX(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Value_Disk_X); }
void F_DsGridValueDiskY(RValue& result, CInstance*, CInstance*, int, RValue* args) { Query(result, args, &CDS_Grid::Value_Disk_Y); }

void F_DsGridShuffle(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = GridArg(args, 0)) g->Shuffle();
}

void F_DsGridWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    if (CDS_Grid* g = GridArg(args, 0)) DSResultText(result, g->WriteToString());
}

void F_DsGridRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    CDS_Grid* g = GridArg(args, 0);
    if (g == nullptr) return;
    const char* text = QFGetString(args, 1);
    // Same rule as LegacyInt for stacks and queues: the flag counts only when it is passed and is
    // above 0 as an integer.
    g->ReadFromString(text, argc > 2 && QFGetInt32(args, 2) > 0);
}

void F_DsGridSort(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    // Sort takes a direction, not a truth value: true becomes 1 and false becomes -1.
    if (CDS_Grid* g = GridArg(args, 0)) g->Sort(QFGetInt32(args, 1), QFGetBool(args, 2) ? 1 : -1);
}

// The grids are not resolved here: both arguments are cut to integers and passed on as bare ids,
// so GridArg's handle check does not run.
void F_DsGridToMpGrid(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    if (argc < 2) {
        // Without the motion grid there is no second argument to read.
        QFError("ds_grid_to_mp_grid :: Invalid source or destination grid");
        return;
    }
    // Scripts name the ds grid first and the motion grid second, while MotionGridFromDsGrid takes
    // them the other way round.
    const int ds = int(QFGetReal(args, 0)), mp = int(QFGetReal(args, 1));
    // The third argument is optional; without it a null function is passed on. self and other are
    // needed to resolve the method in the caller's context.
    RValue* function = argc > 2 ? QFGetMethod(args, 2, self, other) : nullptr;
    MotionGridFromDsGrid(mp, ds, function);
}

// Takes a bare id, so no reference type is checked. One function serves both modes by testing
// g_DebugMode at run time, where the script built-ins have a separate function for each.
void QFTWS_ds_grid_set(int id, int x, int y, const RValue* value)
{
    CDS_Grid* g = thegrids.Get(id);
    if (g_DebugMode) {
        if (g == nullptr) {
            QFError("Data structure with index does not exist.");
            return;
        }
        if (!InsideOrWarn(g, id, x, y, true)) return;
    }
    // Release mode trusts the caller less than it says: a bad id or cell is ignored.
    if (g != nullptr && g->Inside(x, y)) g->Set(x, y, value);
}

// Every path writes result: a missing grid or a cell outside it releases it, and otherwise it
// receives a copy. A caller therefore never reads back a leftover value.
void QFTWS_ds_grid_get(RValue& result, int id, int x, int y)
{
    CDS_Grid* g = thegrids.Get(id);
    if (g_DebugMode && g == nullptr) {
        QFError("Data structure with index does not exist.");
        FREE_RValue(&result);
        return;
    }
    if (g == nullptr || !g->Inside(x, y)) {
        // Called only for its warning; the answer is already known to be false, so it is dropped.
        if (g != nullptr && g_DebugMode) InsideOrWarn(g, id, x, y, false);
        FREE_RValue(&result);
        return;
    }
    COPY_RValue(&result, g->Cell(x, y));
}
