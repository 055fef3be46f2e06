// Camera and view built-ins. A camera built-in's result is -1 unless it has something
// to give; an unknown camera id changes nothing and reports nothing.
#include "builtins/camera_builtins.h"

#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/camera_manager.h"
#include "script/builtin_args.h"
#include "script/code_error.h"
#include "script/code_function.h"
#include "script/registration_rows.h"
#include "script/variable_builtin.h"

namespace {

// Checks the count; a mismatch reports "<name>() - wrong number of arguments".
bool CountIs(const char* name, int argc, int expected)
{
    // The count must match exactly, so a surplus argument is refused just like a missing one.
    if (argc == expected) return true;
    QFError("%s() - wrong number of arguments", name);
    return false;
}

// The camera argument 0 names, after the count check; null (silently) when unknown.
CCamera* CameraArg(const char* name, RValue& result, int argc, RValue* args, int expected)
{
    // Set before either check, so a caller that gets null can return at once. It also means that a
    // setter which succeeds still gives -1.
    SetResultReal(result, -1.0);
    if (!CountIs(name, argc, expected)) return nullptr;
    // Argument 0 is read only after the count has passed, so expected must be at least 1 for every
    // built-in that comes through here.
    return g_CM->GetCamera(QFGetInt32(args, 0));
}

// Replaces the result, which holds the -1 from CameraArg, with a new array of 16 reals. Entry i is
// m.m[i], the same storage order MatrixArg reads, so a matrix that was read can be passed straight
// back to a setter.
void SetMatrixResult(RValue& result, const qfMatrix& m)
{
    FREE_RValue(&result);
    MakeArrayValue(&result, nullptr);
    // Entry 15 is stored first, so the array needs its full length from the first store on and the
    // later stores all fall below it.
    for (int i = 15; i >= 0; --i) {
        RValue entry;
        SetReal(&entry, double(m.m[i]));
        SET_RValue_Array(&result, &entry, nullptr, i);
    }
}

// The 16 entries of argument 1 in storage order; false after reporting a missing
// array or one of another length.
bool MatrixArg(const char* name, RValue* args, qfMatrix* out)
{
    // Argument 1 is read with no count check here. SetMatrix has already demanded exactly two
    // arguments through CameraArg.
    const RValue& value = args[1];
    if (value.kind != VALUE_ARRAY || value.pArray == nullptr) {
        QFError("%s() - array invalid (has it been created properly?)", name);
        return false;
    }
    // Neither a shorter nor a longer array is accepted, so the loop below reads exactly the
    // entries that exist.
    if (value.pArray->length != 16) {
        QFError("%s() - must be 16 entries in array", name);
        return false;
    }
    // Each entry is converted to a number and narrowed to float, so a script value may lose
    // precision on its way into the camera.
    for (int i = 0; i < 16; ++i) out->m[i] = float(REAL_RValue(&value.pArray->m_Array[i]));
    return true;
}

// Shared body of the two matrix setters; the member pointer picks which matrix is stored. The
// array is read completely into a local matrix before the camera is touched, so a bad array leaves
// the camera as it was.
void SetMatrix(const char* name, RValue& result, int argc, RValue* args, void (CCamera::*set)(const qfMatrix&))
{
    CCamera* camera = CameraArg(name, result, argc, args, 2);
    if (camera == nullptr) return;
    qfMatrix m;
    if (!MatrixArg(name, args, &m)) return;
    // A rebuild still pending from a new position, size or angle runs before the store. Left
    // pending, it would run at the next matrix read, after the script's own matrix had been put in
    // place.
    if (camera->IsViewDirty()) camera->BuildView();
    (camera->*set)(m);
}

// The matrix is stored as given. Position, size and angle are not worked out from it, so the
// number getters go on returning what was set through their own setters.
void F_CameraSetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetMatrix("camera_set_view_mat", result, argc, args, &CCamera::SetViewMat);
}

void F_CameraSetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetMatrix("camera_set_proj_mat", result, argc, args, &CCamera::SetProjMat);
}

// Changes of position, size and angle only mark the camera, so the matrices are brought up to date
// here, before the script sees them.
void F_CameraGetViewMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* camera = CameraArg("camera_get_view_mat", result, argc, args, 1);
    if (camera == nullptr) return;
    if (camera->IsViewDirty()) camera->BuildView();
    SetMatrixResult(result, camera->GetViewMat());
}

void F_CameraGetProjMat(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* camera = CameraArg("camera_get_proj_mat", result, argc, args, 1);
    if (camera == nullptr) return;
    if (camera->IsViewDirty()) camera->BuildView();
    // What the script gets is GetTargetProjMat, while camera_copy_transforms takes GetProjMat;
    // keep the two apart when changing either.
    SetMatrixResult(result, camera->GetTargetProjMat());
}

// Callbacks: begin, end, update. A value that cannot be a callback is reported and
// stored all the same.
enum ScriptSlot { kBegin = 0, kEnd = 1, kUpdate = 2 };

// One body for three built-ins. Slot is fixed at compile time and picks both the name used in
// reports and the setter, so each instantiation has the plain built-in signature that a row needs.
template <ScriptSlot Slot>
void F_CameraSetScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Indexed by ScriptSlot, so the order of the names must follow the enum's values: begin, end,
    // update.
    static constexpr const char* kNames[3] = {"camera_set_begin_script", "camera_set_end_script",
                                              "camera_set_update_script"};
    CCamera* camera = CameraArg(kNames[Slot], result, argc, args, 2);
    if (camera == nullptr) return;
    if (Slot == kBegin) camera->SetBeginScript(&args[1]);
    else if (Slot == kEnd) camera->SetEndScript(&args[1]);
    else camera->SetUpdateScript(&args[1]);
}

// A copy of the stored value: a method stays a method, a number a number.
template <ScriptSlot Slot>
void F_CameraGetScript(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // In the order of ScriptSlot, like the table of the setters.
    static constexpr const char* kNames[3] = {"camera_get_begin_script", "camera_get_end_script",
                                              "camera_get_update_script"};
    CCamera* camera = CameraArg(kNames[Slot], result, argc, args, 1);
    if (camera == nullptr) return;
    const RValue* value = Slot == kBegin ? camera->GetBeginScript()
                          : Slot == kEnd ? camera->GetEndScript()
                                         : camera->GetUpdateScript();
    // The result holds the real -1 at this point, and the stored value takes its place. The camera
    // keeps its own value.
    COPY_RValue(&result, value);
}

// An unknown id ends at the null check, so destroying the same camera twice does nothing the
// second time.
void F_CameraDestroy(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* camera = CameraArg("camera_destroy", result, argc, args, 1);
    if (camera == nullptr) return;
    // The manager keeps the active camera as a pointer, so it is cleared before the camera goes.
    // Otherwise camera_get_active would ask a destroyed camera for its id.
    if (g_CM->GetActiveCamera() == camera) g_CM->SetActiveCamera(nullptr);
    g_CM->DestroyCamera(camera->GetID());
}

// Applies the camera's matrices at once and then makes it the active one, which is what
// camera_get_active reports from then on.
void F_CameraApply(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* camera = CameraArg("camera_apply", result, argc, args, 1);
    if (camera == nullptr) return;
    camera->ApplyMatrices();
    g_CM->SetActiveCamera(camera);
}

// The destination comes first, the source second. CameraArg is not used because unknown ids are
// reported here, with a message that says which of the two is missing. The target instance and the
// three callbacks are not copied.
void F_CameraCopyTransforms(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (!CountIs("camera_copy_transforms", argc, 2)) return;
    CCamera* to = g_CM->GetCamera(QFGetInt32(args, 0));
    if (to == nullptr) return QFError("camera_copy_transforms() - camera to copy to doesn't exist");
    const CCamera* from = g_CM->GetCamera(QFGetInt32(args, 1));
    if (from == nullptr) return QFError("camera_copy_transforms() - camera to copy from doesn't exist");
    // Compared as cameras rather than as arguments, so two values that convert to the same id are
    // caught too.
    if (from == to) return QFError("camera_copy_transforms() - source and destination cameras are the same");
    to->SetViewX(from->GetViewX());
    to->SetViewY(from->GetViewY());
    to->SetViewWidth(from->GetViewWidth());
    to->SetViewHeight(from->GetViewHeight());
    to->SetViewSpeedX(from->GetViewSpeedX());
    to->SetViewSpeedY(from->GetViewSpeedY());
    to->SetViewBorderX(from->GetViewBorderX());
    to->SetViewBorderY(from->GetViewBorderY());
    to->SetViewAngle(from->GetViewAngle());
    // The matrices are copied as well as the numbers, so a matrix the script set by hand reaches
    // the destination, which could not be derived from position, size and angle.
    to->SetViewMat(from->GetViewMat());
    to->SetProjMat(from->GetProjMat());
}

// Takes no arguments and ignores the ones passed. With no active camera the result is -1, never an
// error.
void F_CameraGetActive(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    const CCamera* active = g_CM->GetActiveCamera();
    SetResultReal(result, active != nullptr ? double(active->GetID()) : -1.0);
}

// The default id is looked up at each call and given only while a camera with that id exists;
// otherwise the result is -1.
void F_CameraGetDefault(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_CM->GetCamera(g_DefaultCameraID) != nullptr ? double(g_DefaultCameraID) : -1.0);
}

// The result is left untouched, unlike in the other camera setters, which give -1.
void F_CameraSetDefault(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // No count check, as for the views: a call without the camera does nothing.
    if (argc < 1) return;
    const int32_t id = QFGetInt32(args, 0);
    // An id without a camera is ignored and the former default stays in force.
    if (g_CM->GetCamera(id) != nullptr) g_DefaultCameraID = id;
}

// Setters of two numbers; Dirty marks the camera for a rebuild.
template <void (CCamera::*SetA)(float), void (CCamera::*SetB)(float), bool Dirty>
void SetPair(const char* name, RValue& result, int argc, RValue* args)
{
    // Three arguments: the camera, then the two numbers in the order of SetA and SetB.
    CCamera* camera = CameraArg(name, result, argc, args, 3);
    if (camera == nullptr) return;
    (camera->*SetA)(QFGetFloat(args, 1));
    (camera->*SetB)(QFGetFloat(args, 2));
    // Marking is cheap, and the rebuild waits for a built-in that needs the matrices. Setting
    // position, then size, then reading the view matrix calls BuildView once here, at the read.
    if (Dirty) camera->SetViewDirty();
}

// Position feeds the built matrices, hence Dirty is true; the same holds for the size below.
void F_CameraSetViewPos(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPair<&CCamera::SetViewX, &CCamera::SetViewY, true>("camera_set_view_pos", result, argc, args);
}

void F_CameraSetViewSize(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPair<&CCamera::SetViewWidth, &CCamera::SetViewHeight, true>("camera_set_view_size", result, argc, args);
}

// Dirty is false here and for the border: a new speed or border leaves the matrices already built
// as they are.
void F_CameraSetViewSpeed(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPair<&CCamera::SetViewSpeedX, &CCamera::SetViewSpeedY, false>("camera_set_view_speed", result, argc, args);
}

void F_CameraSetViewBorder(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetPair<&CCamera::SetViewBorderX, &CCamera::SetViewBorderY, false>("camera_set_view_border", result, argc, args);
}

// Takes one number, so it does not fit SetPair, but it must mark the camera in the same way for
// the new angle to show in the matrices.
void F_CameraSetViewAngle(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* camera = CameraArg("camera_set_view_angle", result, argc, args, 2);
    if (camera == nullptr) return;
    camera->SetViewAngle(QFGetFloat(args, 1));
    camera->SetViewDirty();
}

// The target is stored as a bare number, and no check is made that such an instance exists. A
// negative number is accepted; camera_create_view uses -1 when no target is passed.
void F_CameraSetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* camera = CameraArg("camera_set_view_target", result, argc, args, 2);
    if (camera != nullptr) camera->SetTargetInstance(QFGetInt32(args, 1));
}

void F_CameraGetViewTarget(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    CCamera* camera = CameraArg("camera_get_view_target", result, argc, args, 1);
    if (camera == nullptr) return;
    const int32_t target = camera->GetTargetInstance();
    // Negative targets do not name an instance by id, so they come back as plain numbers: a target
    // of -1 reads as the real -1.
    if (target < 0) {
        SetResultReal(result, double(target));
        return;
    }
    // Targets from 0 up come back as instance references, so a script that stored 100001 gets a
    // reference to that instance, not the number.
    FREE_RValue(&result);
    result = MakeRef(REF_INSTANCE, target);
}

// Getters of one number, named by their script name.
template <float (CCamera::*Get)() const>
void GetNumber(const char* name, RValue& result, int argc, RValue* args)
{
    // The camera holds floats, which are widened to double here. A script that sets an angle of
    // 0.1 therefore reads back about 0.1000000015, not exactly 0.1.
    CCamera* camera = CameraArg(name, result, argc, args, 1);
    if (camera != nullptr) SetResultReal(result, double((camera->*Get)()));
}

// A row needs a function with the plain built-in signature, which GetNumber lacks because it also
// takes the script name. Each use of the macro defines one such wrapper.
#define CAMERA_GETTER(fn, getter, script) \
    void fn(RValue& result, CInstance*, CInstance*, int argc, RValue* args) \
    { \
        GetNumber<&CCamera::getter>(script, result, argc, args); \
    }
CAMERA_GETTER(F_CameraGetViewX, GetViewX, "camera_get_view_x")
CAMERA_GETTER(F_CameraGetViewY, GetViewY, "camera_get_view_y")
CAMERA_GETTER(F_CameraGetViewWidth, GetViewWidth, "camera_get_view_width")
CAMERA_GETTER(F_CameraGetViewHeight, GetViewHeight, "camera_get_view_height")
CAMERA_GETTER(F_CameraGetViewSpeedX, GetViewSpeedX, "camera_get_view_speed_x")
CAMERA_GETTER(F_CameraGetViewSpeedY, GetViewSpeedY, "camera_get_view_speed_y")
CAMERA_GETTER(F_CameraGetViewBorderX, GetViewBorderX, "camera_get_view_border_x")
CAMERA_GETTER(F_CameraGetViewBorderY, GetViewBorderY, "camera_get_view_border_y")
CAMERA_GETTER(F_CameraGetViewAngle, GetViewAngle, "camera_get_view_angle")
#undef CAMERA_GETTER

// ---------------------------------------------------------------- views

// The view built-ins go through the built-in variables' accessors, found by name. They
// check no count; a call short of the arguments they read does nothing, since reading
// them would run past the call's own.
template <const char* Variable, const char*>
void F_ViewGet(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // Stays -1 when the call has no argument or the variable is not found by its name.
    SetResultReal(result, -1.0);
    if (argc < 1) return;
    const int row = Variable_BuiltIn_Find(Variable);
    if (row < 0) return;
    RValue value;
    // Preset so that a getter routine which writes nothing still leaves a defined value, -1.
    SetReal(&value, -1.0);
    // Argument 0, the view's number, is passed as the variable's array index. No instance is
    // involved, hence the null.
    builtin_variables[row].f_getroutine(nullptr, QFGetInt32(args, 0), &value);
    FREE_RValue(&result);
    // A plain assignment hands the value over to the result, so it must not be freed here too.
    result = value;
}

// The second template argument, the script name passed by VIEW_ROWS, is not read in the body. The
// result is left untouched.
template <const char* Variable, const char*>
void F_ViewSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    if (argc < 2) return;
    const int row = Variable_BuiltIn_Find(Variable);
    // A variable without a set routine cannot be written, so the call does nothing and reports
    // nothing.
    if (row < 0 || builtin_variables[row].f_setroutine == nullptr) return;
    RValue value;
    // The value reaches the set routine as a real whatever its kind was, so true for
    // view_set_visible arrives as 1.0.
    SetReal(&value, QFGetReal(args, 1));
    builtin_variables[row].f_setroutine(nullptr, QFGetInt32(args, 0), &value);
}

// Named arrays rather than literals, because a string literal cannot be a template argument. In
// each group come the built-in variable, the getter's script name and the setter's.
constexpr char kCameraVar[] = "view_camera", kCameraGet[] = "view_get_camera", kCameraSet[] = "view_set_camera";
constexpr char kVisibleVar[] = "view_visible", kVisibleGet[] = "view_get_visible",
               kVisibleSet[] = "view_set_visible";
constexpr char kXportVar[] = "view_xport", kXportGet[] = "view_get_xport", kXportSet[] = "view_set_xport";
constexpr char kYportVar[] = "view_yport", kYportGet[] = "view_get_yport", kYportSet[] = "view_set_yport";
constexpr char kWportVar[] = "view_wport", kWportGet[] = "view_get_wport", kWportSet[] = "view_set_wport";
constexpr char kHportVar[] = "view_hport", kHportGet[] = "view_get_hport", kHportSet[] = "view_set_hport";
constexpr char kSurfaceVar[] = "view_surface_id", kSurfaceGet[] = "view_get_surface_id",
               kSurfaceSet[] = "view_set_surface_id";

// Pastes the id into the array names, so VIEW_ROWS(Xport) gives two rows: view_get_xport with 1
// argument and view_set_xport with 2, both over the variable view_xport. A new view property needs
// its three arrays and one use of this macro.
#define VIEW_ROWS(id) \
    {k##id##Get, F_ViewGet<k##id##Var, k##id##Get>, 1}, {k##id##Set, F_ViewSet<k##id##Var, k##id##Set>, 2}

// Each row holds the script name, the routine and its argument count. The routines do their own
// checks and do not lean on that count: camera_create_view is listed with 4 but reads up to 10.
const BuiltinRow kCameraRows[] = {
    {"camera_create", F_CameraCreate, 0},
    {"camera_create_view", F_CameraCreateView, 4},
    {"camera_destroy", F_CameraDestroy, 1},
    {"camera_apply", F_CameraApply, 1},
    {"camera_copy_transforms", F_CameraCopyTransforms, 2},
    {"camera_get_active", F_CameraGetActive, 0},
    {"camera_get_default", F_CameraGetDefault, 0},
    {"camera_set_default", F_CameraSetDefault, 1},
    {"camera_set_view_mat", F_CameraSetViewMat, 2},
    {"camera_set_proj_mat", F_CameraSetProjMat, 2},
    {"camera_set_update_script", F_CameraSetScript<kUpdate>, 2},
    {"camera_set_begin_script", F_CameraSetScript<kBegin>, 2},
    {"camera_set_end_script", F_CameraSetScript<kEnd>, 2},
    {"camera_set_view_pos", F_CameraSetViewPos, 3},
    {"camera_set_view_size", F_CameraSetViewSize, 3},
    {"camera_set_view_speed", F_CameraSetViewSpeed, 3},
    {"camera_set_view_border", F_CameraSetViewBorder, 3},
    {"camera_set_view_angle", F_CameraSetViewAngle, 2},
    {"camera_set_view_target", F_CameraSetViewTarget, 2},
    {"camera_get_view_mat", F_CameraGetViewMat, 1},
    {"camera_get_proj_mat", F_CameraGetProjMat, 1},
    {"camera_get_update_script", F_CameraGetScript<kUpdate>, 1},
    {"camera_get_begin_script", F_CameraGetScript<kBegin>, 1},
    {"camera_get_end_script", F_CameraGetScript<kEnd>, 1},
    {"camera_get_view_x", F_CameraGetViewX, 1},
    {"camera_get_view_y", F_CameraGetViewY, 1},
    {"camera_get_view_width", F_CameraGetViewWidth, 1},
    {"camera_get_view_height", F_CameraGetViewHeight, 1},
    {"camera_get_view_speed_x", F_CameraGetViewSpeedX, 1},
    {"camera_get_view_speed_y", F_CameraGetViewSpeedY, 1},
    {"camera_get_view_border_x", F_CameraGetViewBorderX, 1},
    {"camera_get_view_border_y", F_CameraGetViewBorderY, 1},
    {"camera_get_view_angle", F_CameraGetViewAngle, 1},
    {"camera_get_view_target", F_CameraGetViewTarget, 1},
    VIEW_ROWS(Camera),
    VIEW_ROWS(Visible),
    VIEW_ROWS(Xport),
    VIEW_ROWS(Yport),
    VIEW_ROWS(Wport),
    VIEW_ROWS(Hport),
    VIEW_ROWS(Surface),
};
#undef VIEW_ROWS

}  // namespace

// Even one surplus argument is refused, and then no camera is created and the result is -1.
void F_CameraCreate(RValue& result, CInstance*, CInstance*, int argc, RValue*)
{
    SetResultReal(result, -1.0);
    if (argc != 0) return QFError("camera_create() - doesn't take any arguments");
    SetResultReal(result, double(g_CM->CreateCamera()->GetID()));
}

// Arguments are x, y, width, height, then optionally angle, target, two speeds and two borders.
// Anything after the tenth is ignored.
void F_CameraCreateView(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, -1.0);
    if (argc < 4) return QFError("camera_create_view() - must have at least 4 arguments");
    // All arguments are fetched before CreateCamera, so a value that is reported as bad is met
    // before a new camera exists.
    const float x = QFGetFloat(args, 0), y = QFGetFloat(args, 1);
    const float w = QFGetFloat(args, 2), h = QFGetFloat(args, 3);
    // Falls back by position, so an option can be left out only together with all that follow it.
    // A call with 6 arguments sets angle and target, and gets speeds of -1 and borders of 0.
    const auto optional = [&](int i, float fallback) { return argc > i ? QFGetFloat(args, i) : fallback; };
    const float angle = optional(4, 0.0f);
    const int32_t target = argc > 5 ? QFGetInt32(args, 5) : -1;
    const float speedX = optional(6, -1.0f), speedY = optional(7, -1.0f);
    const float borderX = optional(8, 0.0f), borderY = optional(9, 0.0f);
    CCamera* camera = g_CM->CreateCamera();
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(w);
    camera->SetViewHeight(h);
    camera->SetViewAngle(angle);
    camera->SetTargetInstance(target);
    camera->SetViewSpeedX(speedX);
    camera->SetViewSpeedY(speedY);
    camera->SetViewBorderX(borderX);
    camera->SetViewBorderY(borderY);
    // x and y are the view's corner, while the build takes its centre: x 100, y 50, width 640 and
    // height 480 give 420 and 290. Building here means the matrices are ready without a mark for a
    // rebuild.
    camera->Build2DView(x + w * 0.5f, y + h * 0.5f);
    SetResultReal(result, double(camera->GetID()));
}

// Defined here rather than beside the rest of the manager because the table is local to this file.
void CCameraManager::SetupTWSFunctions()
{
    for (const BuiltinRow& row : kCameraRows) Function_Add(row.name, row.routine, row.argnumb, true);
}
