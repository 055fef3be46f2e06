// Path resource built-ins. Argument 0 is the path, taken strict (by reference or
// number against the list's count) except by path_exists (quiet) and path_get_name
// (range-free); a deleted path in range reaches the built-in as missing, and then a
// query gives its "missing" value and a change does nothing.
#include "builtins/path_builtins.h"

#include "builtins/sprite_resource_builtins.h"
#include "builtins/string_steps.h"
#include "core/rvalue_convert.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "world/path.h"

namespace {

int32_t StrictPath(RValue* args, int i) { return QFGetRef(args, i, REF_PATH, Path_Number(), nullptr, false, false); }

// A query of the path in argument 0 (N arguments read); `missing` without a path.
template <int N, class Read>
void PathQuery(RValue& result, int argc, RValue* args, double missing, Read read)
{
    // N must cover the highest argument index that read uses, so a query with one value beside the
    // path takes 2.
    PaddedArgs<N> a(argc, args);
    const CPath* path = Path_Data(StrictPath(a.get(), 0));
    if (path == nullptr) return SetResultReal(result, missing);
    // read runs only with a path at hand, so its own arguments are not converted when the path is
    // missing. The cast to double lets one template serve whole counts, flags and float
    // coordinates.
    SetResultReal(result, double(read(*path, a.get())));
}

// A change of the path in argument 0, made only when there is one; the result stays unset.
template <int N, class Change>
void PathChange(int argc, RValue* args, Change change)
{
    PaddedArgs<N> a(argc, args);
    CPath* path = Path_Data(StrictPath(a.get(), 0));
    // change gets the whole argument array, so its own values begin at index 1. As in PathQuery,
    // they are converted only when the path is there.
    if (path != nullptr) change(*path, a.get());
}

// The point index in argument 1, then x, y and speed.
struct PointArgs {
    int32_t index;
    float x, y, speed;
};
PointArgs ReadPointArgs(RValue* v)
{
    // Braces are evaluated left to right, so the index is converted first and the speed last. The
    // highest index read is 4, hence the 5 arguments in both callers.
    return {QFGetInt32(v, 1), QFGetFloat(v, 2), QFGetFloat(v, 3), QFGetFloat(v, 4)};
}

}  // namespace

// ---------------------------------------------------------------- queries

void F_PathExists(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    SetResultReal(result, Path_Exists(QuietResourceIndex(a.get()[0], REF_PATH)) ? 1.0 : 0.0);
}

void F_PathGetName(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // The range check is off, so an index beyond the list reaches Path_Name, which decides what
    // name it gets.
    const char* name = Path_Name(QFGetRef(a.get(), 0, REF_PATH, 0, nullptr, true, false));
    SetTextResult(result, name);
}

void F_PathGetLength(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PathQuery<1>(result, argc, args, -1.0, [](const CPath& p, RValue*) { return p.GetPathLength(); });
}
void F_PathGetKind(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PathQuery<1>(result, argc, args, -1.0, [](const CPath& p, RValue*) { return p.GetKind(); });
}
void F_PathGetClosed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // A missing path gives 0 here and not -1, so it reads the same as an open one.
    PathQuery<1>(result, argc, args, 0.0, [](const CPath& p, RValue*) { return p.GetClosed() ? 1 : 0; });
}
void F_PathGetPrecision(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PathQuery<1>(result, argc, args, -1.0, [](const CPath& p, RValue*) { return p.GetPrecision(); });
}
void F_PathGetNumber(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // An empty path gives 0, a missing one -1.
    PathQuery<1>(result, argc, args, -1.0, [](const CPath& p, RValue*) { return p.GetCount(); });
}

void F_PathGetPointX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The arrow is applied straight to what GetPoint returns, so this relies on GetPoint giving a
    // point for the index passed. A result of -1 can be a real coordinate as well as a missing
    // path; path_exists tells them apart.
    PathQuery<2>(result, argc, args, -1.0, [](const CPath& p, RValue* v) { return p.GetPoint(QFGetInt32(v, 1))->x; });
}
void F_PathGetPointY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PathQuery<2>(result, argc, args, -1.0, [](const CPath& p, RValue* v) { return p.GetPoint(QFGetInt32(v, 1))->y; });
}
void F_PathGetPointSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PathQuery<2>(result, argc, args, -1.0,
                 [](const CPath& p, RValue* v) { return p.GetPoint(QFGetInt32(v, 1))->speed; });
}

void F_PathGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The position is read as a float, where the point queries above take a whole index, so 1.5
    // keeps its fraction.
    PathQuery<2>(result, argc, args, -1.0, [](const CPath& p, RValue* v) { return p.XPosition(QFGetFloat(v, 1)); });
}
void F_PathGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PathQuery<2>(result, argc, args, -1.0, [](const CPath& p, RValue* v) { return p.YPosition(QFGetFloat(v, 1)); });
}
void F_PathGetSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PathQuery<2>(result, argc, args, -1.0, [](const CPath& p, RValue* v) { return p.Speed(QFGetFloat(v, 1)); });
}

// ---------------------------------------------------------------- settings

void F_PathSetKind(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PathChange<2>(argc, args, [](CPath& p, RValue* v) { p.SetKind(QFGetInt32(v, 1)); });
}
void F_PathSetClosed(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PathChange<2>(argc, args, [](CPath& p, RValue* v) { p.SetClosed(QFGetBool(v, 1)); });
}
void F_PathSetPrecision(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PathChange<2>(argc, args, [](CPath& p, RValue* v) { p.SetPrecision(QFGetInt32(v, 1)); });
}

// ---------------------------------------------------------------- the list

void F_PathAdd(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // What the result held is released before it is overwritten. The new path comes back as a
    // typed reference, while path_duplicate gives a plain number.
    FREE_RValue(&result);
    result = MakeRef(REF_PATH, Path_Add());
}

void F_PathDuplicate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t path = StrictPath(a.get(), 0);
    // 0 goes in before the test, so a failed call leaves a defined result whether or not the
    // report returns.
    SetResultReal(result, 0.0);
    if (!Path_Exists(path)) return QFError("Trying to duplicate non-existing path.");
    SetResultReal(result, double(Path_Duplicate(path)));
}

void F_PathAssign(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    const int32_t target = StrictPath(a.get(), 0), source = StrictPath(a.get(), 1);
    // Existence is not tested here: a 0 from Path_Assign is the one sign of failure, and the
    // message does not say which of the two paths caused it.
    if (Path_Assign(target, source) == 0) QFError("Error assigning a path.");
}

void F_PathAppend(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<2> a(argc, args);
    CPath* target = Path_Data(StrictPath(a.get(), 0));
    const CPath* source = Path_Data(StrictPath(a.get(), 1));
    // Both arguments are looked up before either test, and with both paths missing the target's
    // message is the one given. The two may also name the same path, and then Append is handed its
    // own path as the source.
    if (target == nullptr) return QFError("Appending to non-existing path.");
    if (source == nullptr) return QFError("Appending a non-existing path.");
    target->Append(source);
}

void F_PathDelete(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    const int32_t path = StrictPath(a.get(), 0);
    SetResultReal(result, 0.0);
    if (!Path_Exists(path)) return QFError("Trying to delete non-existing path.");
    SetResultReal(result, double(Path_Delete(path)));
}

// ---------------------------------------------------------------- points and transforms

void F_PathAddPoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // There is no point index here, so the three values sit at 1 to 3, one place lower than for
    // insert and change.
    PathChange<4>(argc, args, [](CPath& p, RValue* v) { p.AddPoint(QFGetFloat(v, 1), QFGetFloat(v, 2), QFGetFloat(v, 3)); });
}
void F_PathInsertPoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PathChange<5>(argc, args, [](CPath& p, RValue* v) {
        // Going through the struct fixes the order of the conversions, which C++ leaves open among
        // the arguments of a function call.
        const PointArgs q = ReadPointArgs(v);
        p.InsertPoint(q.index, q.x, q.y, q.speed);
    });
}
void F_PathChangePoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PathChange<5>(argc, args, [](CPath& p, RValue* v) {
        const PointArgs q = ReadPointArgs(v);
        p.ChangePoint(q.index, q.x, q.y, q.speed);
    });
}
void F_PathDeletePoint(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The index is passed on as given; one outside the path's points is left to DeletePoint.
    PathChange<2>(argc, args, [](CPath& p, RValue* v) { p.DeletePoint(QFGetInt32(v, 1)); });
}
void F_PathClearPoints(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // This acts on the path object and not on the list, so the path keeps its index and stays
    // usable for new points.
    PathChange<1>(argc, args, [](CPath& p, RValue*) { p.Clear(); });
}
void F_PathReverse(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PathChange<1>(argc, args, [](CPath& p, RValue*) { p.Reverse(); });
}
void F_PathMirror(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PathChange<1>(argc, args, [](CPath& p, RValue*) { p.Mirror(); });
}
void F_PathFlip(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PathChange<1>(argc, args, [](CPath& p, RValue*) { p.Flip(); });
}
void F_PathRotate(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The angle is handed on in the unit the script gave, with no conversion here.
    PathChange<2>(argc, args, [](CPath& p, RValue* v) { p.Rotate(QFGetFloat(v, 1)); });
}
void F_PathReScale(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Both factors are read as floats, so 0.5 reaches Scale as a half and is not cut to 0.
    PathChange<3>(argc, args, [](CPath& p, RValue* v) { p.Scale(QFGetFloat(v, 1), QFGetFloat(v, 2)); });
}
void F_PathShift(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PathChange<3>(argc, args, [](CPath& p, RValue* v) { p.Shift(QFGetFloat(v, 1), QFGetFloat(v, 2)); });
}
