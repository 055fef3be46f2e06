// The motion-planning built-ins: see motion_grid_builtins.h. Coordinates are read as
// singles, indices as int32; results are the reals 1 and 0. The steps and paths act on
// the calling instance and refuse to run without one.
#include "world/motion_grid_builtins.h"

#include "core/instance.h"
#include "core/rvalue_convert.h"
#include "core/with_obj_iterator.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "world/motion_grid.h"
#include "world/path.h"

namespace {

using Args = RValue*;

// These three fix the argument order for the lambdas below; the index must be lower than the count
// given to Run.
float FloatArg(Args a, int i) { return QFGetFloat(a, i); }
int32_t IntArg(Args a, int i) { return QFGetInt32(a, i); }
bool BoolArg(Args a, int i) { return QFGetBool(a, i); }

// A struct self (a struct's method, a with-block over a struct) has no position or
// box: the steppers would write past it.
bool HasSelf(CInstance* self)
{
    // Callers test this before reading any argument and return at once on false, leaving the
    // result as it was.
    if (self != nullptr && self->m_kind == OBJECT_KIND_INSTANCE) return true;
    QFError("%s() must be called in an instance context", GetFunctionName(g_pFunction));
    return false;
}

// The path of args[i]; null after the error.
CPath* PathArg(Args a, int i)
{
    // The index is looked up on each call, so a path deleted since the last one is caught here
    // rather than used.
    CPath* path = Path_Data(IntArg(a, i));
    if (path == nullptr) QFError("Trying to assign to a non-existing path.");
    return path;
}

// N is the number of arguments the body may read, so it must be raised along with any new index
// used in a body. The argument array belongs to p and ends with this call; a body must not keep
// the pointer.
template <int N, typename Body>
void Run(RValue& result, int argc, Args args, Body body)
{
    PaddedArgs<N> p(argc, args);
    body(result, p.get());
}

}  // namespace

// Tests against instances in general: -3 names no particular object, and the fourth argument
// chooses which of the two general tests FreeAt makes.
void F_MpLinearStep(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    if (!HasSelf(self)) return;
    Run<4>(result, argc, args, [self](RValue& r, Args a) {
        SetResultReal(r, Motion_Linear_Step(self, FloatArg(a, 0), FloatArg(a, 1), FloatArg(a, 2), -3, BoolArg(a, 3)) ? 1.0 : 0.0);
    });
}

// The fourth argument is the object to avoid. The fixed true matters only when a script passes -3
// here, which then selects the CollisionEmpty test.
void F_MpLinearStepObject(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    if (!HasSelf(self)) return;
    Run<4>(result, argc, args, [self](RValue& r, Args a) {
        SetResultReal(r, Motion_Linear_Step(self, FloatArg(a, 0), FloatArg(a, 1), FloatArg(a, 2), IntArg(a, 3), true) ? 1.0 : 0.0);
    });
}

// The result is 1 once the goal is within one step; a 0 covers a step taken, a turn on the spot
// and no change alike.
void F_MpPotentialStep(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    if (!HasSelf(self)) return;
    Run<4>(result, argc, args, [self](RValue& r, Args a) {
        SetResultReal(r, Motion_Potential_Step(self, FloatArg(a, 0), FloatArg(a, 1), FloatArg(a, 2), -3, BoolArg(a, 3)) ? 1.0 : 0.0);
    });
}

void F_MpPotentialStepObject(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    if (!HasSelf(self)) return;
    Run<4>(result, argc, args, [self](RValue& r, Args a) {
        SetResultReal(r, Motion_Potential_Step(self, FloatArg(a, 0), FloatArg(a, 1), FloatArg(a, 2), IntArg(a, 3), true) ? 1.0 : 0.0);
    });
}

// Needs no instance, because the settings are global: they affect the later potential steps and
// paths of every instance.
void F_MpPotentialSettings(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<4>(result, argc, args, [](RValue&, Args a) { Motion_Potential_Settings(FloatArg(a, 0), FloatArg(a, 1), FloatArg(a, 2), BoolArg(a, 3)); });
}

// The path comes first, which moves the goal and step size one place along compared with the
// single step. With no such path the body ends before planning, so neither the instance nor the
// result is touched.
void F_MpLinearPath(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    if (!HasSelf(self)) return;
    Run<5>(result, argc, args, [self](RValue& r, Args a) {
        CPath* path = PathArg(a, 0);
        if (path == nullptr) return;
        SetResultReal(r, Motion_Linear_Path(self, path, FloatArg(a, 1), FloatArg(a, 2), FloatArg(a, 3), -3, BoolArg(a, 4)) ? 1.0 : 0.0);
    });
}

void F_MpLinearPathObject(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    if (!HasSelf(self)) return;
    Run<5>(result, argc, args, [self](RValue& r, Args a) {
        CPath* path = PathArg(a, 0);
        if (path == nullptr) return;
        SetResultReal(r, Motion_Linear_Path(self, path, FloatArg(a, 1), FloatArg(a, 2), FloatArg(a, 3), IntArg(a, 4), true) ? 1.0 : 0.0);
    });
}

// Argument 4 is the length factor, which the linear version lacks, so the checkall flag moves to
// argument 5.
void F_MpPotentialPath(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    if (!HasSelf(self)) return;
    Run<6>(result, argc, args, [self](RValue& r, Args a) {
        CPath* path = PathArg(a, 0);
        if (path == nullptr) return;
        SetResultReal(r, Motion_Potential_Path(self, path, FloatArg(a, 1), FloatArg(a, 2), FloatArg(a, 3), FloatArg(a, 4), -3, BoolArg(a, 5)) ? 1.0 : 0.0);
    });
}

// Walks the real instance to make the plan and puts it back before returning, so a script sees
// only the path change.
void F_MpPotentialPathObject(RValue& result, CInstance* self, CInstance*, int argc, Args args)
{
    if (!HasSelf(self)) return;
    Run<6>(result, argc, args, [self](RValue& r, Args a) {
        CPath* path = PathArg(a, 0);
        if (path == nullptr) return;
        SetResultReal(r, Motion_Potential_Path(self, path, FloatArg(a, 1), FloatArg(a, 2), FloatArg(a, 3), FloatArg(a, 4), IntArg(a, 5), true) ? 1.0 : 0.0);
    });
}

// The new index goes back as a real, and so does the -1 for refused sizes, which scripts can test
// for.
void F_MpGridCreate(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<6>(result, argc, args, [](RValue& r, Args a) {
        SetResultReal(r, Motion_Grid_Create(IntArg(a, 0), IntArg(a, 1), IntArg(a, 2), IntArg(a, 3), IntArg(a, 4), IntArg(a, 5)));
    });
}

// An index with no grid is ignored, so destroying twice does nothing unless the slot has been
// reused meanwhile.
void F_MpGridDestroy(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<1>(result, argc, args, [](RValue&, Args a) { Motion_Grid_Destroy(IntArg(a, 0)); });
}

void F_MpGridClearAll(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<1>(result, argc, args, [](RValue&, Args a) { Motion_Grid_ClearAll(IntArg(a, 0)); });
}

void F_MpGridClearCell(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<3>(result, argc, args, [](RValue&, Args a) { Motion_Grid_ClearCell(IntArg(a, 0), IntArg(a, 1), IntArg(a, 2)); });
}

void F_MpGridClearRectangle(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<5>(result, argc, args,
           [](RValue&, Args a) { Motion_Grid_ClearRectangle(IntArg(a, 0), IntArg(a, 1), IntArg(a, 2), IntArg(a, 3), IntArg(a, 4)); });
}

void F_MpGridAddCell(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<3>(result, argc, args, [](RValue&, Args a) { Motion_Grid_AddCell(IntArg(a, 0), IntArg(a, 1), IntArg(a, 2)); });
}

// A -1 can mean a forbidden cell, a cell outside the grid or no such grid; the script cannot tell
// them apart from this result.
void F_MpGridGetCell(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<3>(result, argc, args, [](RValue& r, Args a) { SetResultReal(r, Motion_Grid_GetCell(IntArg(a, 0), IntArg(a, 1), IntArg(a, 2))); });
}

void F_MpGridAddRectangle(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<5>(result, argc, args,
           [](RValue&, Args a) { Motion_Grid_AddRectangle(IntArg(a, 0), IntArg(a, 1), IntArg(a, 2), IntArg(a, 3), IntArg(a, 4)); });
}

// The target is resolved against self and other, so it may stand for several instances, and each
// is added in turn. The arguments are read once before the loop.
void F_MpGridAddInstances(RValue& result, CInstance* self, CInstance* other, int argc, Args args)
{
    Run<3>(result, argc, args, [self, other](RValue&, Args a) {
        const int32_t grid = IntArg(a, 0), target = IntArg(a, 1);
        const bool precise = BoolArg(a, 2);
        // Instances flagged INSTFLAG_STAGE_SKIPPED leave no mark on the grid.
        for (WithObjIterator it(target, self, other); *it != nullptr; it.Next())
            if (((*it)->m_Instflags & INSTFLAG_STAGE_SKIPPED) == 0) Motion_Grid_AddInstance(grid, *it, precise);
    });
}

// The two failures differ: a missing path raises an error and sets no result, while a missing
// grid, a forbidden end or no route gives 0 and leaves the path as it was.
void F_MpGridPath(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<7>(result, argc, args, [](RValue& r, Args a) {
        CPath* path = PathArg(a, 1);
        if (path == nullptr) return;
        SetResultReal(r, Motion_Grid_Path(IntArg(a, 0), path, IntArg(a, 2), IntArg(a, 3), IntArg(a, 4), IntArg(a, 5), BoolArg(a, 6)) ? 1.0 : 0.0);
    });
}

void F_MpGridDraw(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<1>(result, argc, args, [](RValue&, Args a) { Motion_Grid_Draw(IntArg(a, 0)); });
}

// Both grids must have the same width and height. A mismatch or a missing grid raises an error
// before any cell is written.
void F_MpGridToDsGrid(RValue& result, CInstance*, CInstance*, int argc, Args args)
{
    Run<2>(result, argc, args, [](RValue&, Args a) { Motion_Grid_to_dsGrid(IntArg(a, 0), IntArg(a, 1)); });
}
