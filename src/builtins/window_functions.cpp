// Window built-ins and the window size limits (see window_functions.h). Several
// rows exist only for scripts: the border, icons, stay-on-top and sizing switches
// do nothing on this platform and their getters give fixed values.
#include "builtins/window_functions.h"

#include "core/rvalue_array.h"
#include "core/rvalue_convert.h"
#include "draw/window_views.h"
#include "platform/os/backend.h"
#include "script/builtin_args.h"
#include "script/registration_rows.h"

namespace {

// Backs the window_ script calls: handlers convert their arguments, pass them to the GR_ window
// service and write what a getter returns into the result. This code keeps no window state of its
// own. Ints, WindowBoolArg and PaddedArgs do the argument reading, while Nothing, Zero and One
// stand behind the switches without effect. kWindowRows ties script names to handlers, and
// InitWindowFunctions must register it before scripts can reach them by name. Most setters leave
// the result untouched, but minimise and restore set it to undefined.
template <int N>
struct Ints {
    int32_t v[N];
    Ints(int argc, RValue* args)
    {
        // The padded arguments live only inside the constructor; what remains is N plain integers,
        // so an Ints can be kept or used as a temporary without holding on to script values.
        PaddedArgs<N> p(argc, args);
        // N is chosen by the handler and has to match the argument count in its row, as with
        // Ints<4> for window_set_rectangle.
        for (int i = 0; i < N; ++i) v[i] = QFGetInt32(p.get(), i);
    }
};

bool WindowBoolArg(int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    return QFGetBool(p.get(), 0);
}

// The result is not written, so the caller keeps whatever it held before the call.
void Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}
void Zero(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, 0.0); }
void One(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, 1.0); }

// The switches with no effect on this platform, and their fixed getters.
void F_WindowSetVisible(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Nothing(r, s, o, c, a); }
// Stays 1 even after window_set_visible(false), since that setter stores nothing.
void F_WindowGetVisible(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { One(r, s, o, c, a); }
void F_WindowGetShowborder(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { One(r, s, o, c, a); }
void F_WindowSetShowicons(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Nothing(r, s, o, c, a); }
void F_WindowSetStayontop(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Nothing(r, s, o, c, a); }
void F_WindowSetSizeable(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Nothing(r, s, o, c, a); }
void F_WindowGetShowicons(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Zero(r, s, o, c, a); }
void F_WindowGetStayontop(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Zero(r, s, o, c, a); }
void F_WindowGetSizeable(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Zero(r, s, o, c, a); }
void F_WindowDefault(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Nothing(r, s, o, c, a); }
// The arguments of this and the next handler are accepted but not read, so the pointer does not
// move; window_mouse_set is the row that reaches the window service.
void F_WindowViewMouseSet(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Nothing(r, s, o, c, a); }
void F_WindowViewsMouseSet(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { Nothing(r, s, o, c, a); }

void F_WindowEnableBorderlessFullscreen(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Window_Enable_Borderless_Fullscreen(WindowBoolArg(argc, args));
}

void F_WindowGetBorderlessFullscreen(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Written as the number 1 or 0, as the fullscreen getter does; the mouse lock getter goes
    // through SetBoolResult instead.
    SetResultReal(result, GR_Window_Get_Borderless_Fullscreen() ? 1.0 : 0.0);
}

void F_WindowSetShowborder(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // Handed on to the window service, unlike the icon, stay-on-top and sizing switches.
    GR_Window_Set_Showborder(WindowBoolArg(argc, args));
}

void F_WindowGetCaption(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The old value is released and the result marked undefined first, so the caption is not
    // written over something the result still owns.
    FREE_RValue(&result);
    SetUndefined(&result);
    QFSetString(&result, GR_Window_Get_Caption());
}

// One body serves the four size limits. The service function is a template argument, so it is
// fixed at compile time and each handler below only names its own.
template <void (*Set)(int)>
void SetLimit(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The number is passed on just as converted; any rule about its range belongs to the function
    // behind Set.
    Set(Ints<1>(argc, args).v[0]);
}

void F_WindowSetMinWidth(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { SetLimit<GR_Window_Set_Min_Width>(r, s, o, c, a); }
void F_WindowSetMaxWidth(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { SetLimit<GR_Window_Set_Max_Width>(r, s, o, c, a); }
void F_WindowSetMinHeight(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { SetLimit<GR_Window_Set_Min_Height>(r, s, o, c, a); }
void F_WindowSetMaxHeight(RValue& r, CInstance* s, CInstance* o, int c, RValue* a) { SetLimit<GR_Window_Set_Max_Height>(r, s, o, c, a); }

void F_WindowGetCursor(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, GR_Window_Get_Cursor()); }

void F_WindowSetColor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    // The cast keeps the bit pattern: 255 stays 255, while -1 becomes 0xFFFFFFFF.
    GR_Window_Set_Color(uint32_t(Ints<1>(argc, args).v[0]));
}

void F_WindowGetColor(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, GR_Window_Get_Color()); }

void F_WindowSetPosition(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const Ints<2> a(argc, args);
    GR_Window_Set_Position(a.v[0], a.v[1]);
}

void F_WindowSetRectangle(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const Ints<4> a(argc, args);
    // The values go through by position, so the order in the script call is the order the service
    // receives.
    GR_Window_Set_Rectangle(a.v[0], a.v[1], a.v[2], a.v[3]);
}

void F_WindowGetX(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, GR_Window_Get_X()); }
void F_WindowGetY(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, GR_Window_Get_Y()); }
void F_WindowGetWidth(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, GR_Window_Get_Width()); }
void F_WindowGetHeight(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, GR_Window_Get_Height()); }

void F_DisplayGetVisibleRects(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<4> p(argc, args);
    double r[4];
    // Read as reals, not through Ints, so fractions in the four values reach the service.
    for (int i = 0; i < 4; ++i) r[i] = QFGetReal(p.get(), i);
    // Starts as null and is filled in by the service. The array then belongs to this function,
    // which must release it with delete[].
    double* rects = nullptr;
    const int count = GR_Display_Get_Visible_Rects(r[0], r[1], r[2], r[3], &rects);
    FREE_RValue(&result);
    SetUndefined(&result);
    MakeArrayValue(&result, nullptr);
    // Each rectangle takes 8 numbers, so a count of 2 gives indices 15 down to 0. Going backwards
    // writes the highest index first, so the array need not grow step by step. A count of 0 starts
    // at -1, skips the loop and leaves an empty array.
    for (int i = count * 8 - 1; i >= 0; --i) {
        RValue item;
        SetReal(&item, rects[i]);
        // The item holds a plain number, so there is nothing to free after it is stored.
        SET_RValue_Array(&result, &item, nullptr, i);
    }
    // Deleting a null pointer does nothing, so this also holds if no array was handed back.
    delete[] rects;
}

// The console line is written by the window service, once.
void F_WindowMinimise(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    GR_Window_Minimise();
    // Released before being set to undefined, since the result may still own a string or an array.
    FREE_RValue(&result);
    SetUndefined(&result);
}

void F_WindowRestore(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    GR_Window_Restore();
    FREE_RValue(&result);
    SetUndefined(&result);
}

void F_WindowMouseGetX(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, GR_Window_Mouse_Get_X()); }
void F_WindowMouseGetY(RValue& result, CInstance*, CInstance*, int, RValue*) { SetResultReal(result, GR_Window_Mouse_Get_Y()); }

void F_WindowMouseSet(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const Ints<2> a(argc, args);
    GR_Window_Mouse_Set(a.v[0], a.v[1]);
}

void F_WindowMouseSetLocked(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Window_Mouse_Set_Locked(WindowBoolArg(argc, args));
}

void F_WindowMouseGetLocked(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetBoolResult(result, GR_Window_Mouse_Get_Locked());
}

void F_WindowMouseGetDeltaX(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, GR_Window_Mouse_Get_Delta_X());
}

void F_WindowMouseGetDeltaY(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, GR_Window_Mouse_Get_Delta_Y());
}

void F_WindowViewMouseGetX(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The argument picks the view and is passed on without a check here.
    SetResultReal(result, GR_Window_View_Mouse_Get_X(Ints<1>(argc, args).v[0]));
}

void F_WindowViewMouseGetY(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, GR_Window_View_Mouse_Get_Y(Ints<1>(argc, args).v[0]));
}

void F_WindowViewsMouseGetX(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The script gives no argument for this row, so the service's parameter is fixed at 0.
    SetResultReal(result, GR_Window_Views_Mouse_Get_X(0));
}

void F_WindowViewsMouseGetY(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, GR_Window_Views_Mouse_Get_Y(0));
}

// The last column is the argument count and must agree with what the handler reads. Alternative
// spellings, such as color and colour or minimise and minimize, point to the same handler, so a
// change there affects both. Handlers defined below the namespace can be named here because they
// are declared beforehand; those in this namespace must be defined above the table.
const BuiltinRow kWindowRows[] = {
    {"window_set_visible", F_WindowSetVisible, 1},
    {"window_get_visible", F_WindowGetVisible, 0},
    {"window_set_fullscreen", F_WindowSetFullscreen, 1},
    {"window_get_fullscreen", F_WindowGetFullscreen, 0},
    {"window_enable_borderless_fullscreen", F_WindowEnableBorderlessFullscreen, 1},
    {"window_get_borderless_fullscreen", F_WindowGetBorderlessFullscreen, 0},
    {"window_set_showborder", F_WindowSetShowborder, 1},
    {"window_get_showborder", F_WindowGetShowborder, 0},
    {"window_set_showicons", F_WindowSetShowicons, 1},
    {"window_set_stayontop", F_WindowSetStayontop, 1},
    {"window_set_sizeable", F_WindowSetSizeable, 1},
    {"window_get_showicons", F_WindowGetShowicons, 0},
    {"window_get_stayontop", F_WindowGetStayontop, 0},
    {"window_get_sizeable", F_WindowGetSizeable, 0},
    {"window_set_caption", F_WindowSetCaption, 1},
    {"window_get_caption", F_WindowGetCaption, 0},
    {"window_set_min_width", F_WindowSetMinWidth, 1},
    {"window_set_max_width", F_WindowSetMaxWidth, 1},
    {"window_set_min_height", F_WindowSetMinHeight, 1},
    {"window_set_max_height", F_WindowSetMaxHeight, 1},
    {"window_set_cursor", F_WindowSetCursor, 1},
    {"window_get_cursor", F_WindowGetCursor, 0},
    {"window_set_color", F_WindowSetColor, 1},
    {"window_set_colour", F_WindowSetColor, 1},
    {"window_get_color", F_WindowGetColor, 0},
    {"window_get_colour", F_WindowGetColor, 0},
    {"window_set_position", F_WindowSetPosition, 2},
    {"window_set_size", F_WindowSetSize, 2},
    {"window_set_rectangle", F_WindowSetRectangle, 4},
    {"window_center", F_WindowCenter, 0},
    {"window_default", F_WindowDefault, 0},
    {"window_get_x", F_WindowGetX, 0},
    {"window_get_y", F_WindowGetY, 0},
    {"window_get_width", F_WindowGetWidth, 0},
    {"window_get_height", F_WindowGetHeight, 0},
    {"window_get_visible_rects", F_DisplayGetVisibleRects, 4},
    {"window_minimise", F_WindowMinimise, 0},
    {"window_minimize", F_WindowMinimise, 0},
    {"window_restore", F_WindowRestore, 0},
    {"window_mouse_get_x", F_WindowMouseGetX, 0},
    {"window_mouse_get_y", F_WindowMouseGetY, 0},
    {"window_mouse_set", F_WindowMouseSet, 2},
    {"window_mouse_set_locked", F_WindowMouseSetLocked, 1},
    {"window_mouse_get_locked", F_WindowMouseGetLocked, 0},
    {"window_mouse_get_delta_x", F_WindowMouseGetDeltaX, 0},
    {"window_mouse_get_delta_y", F_WindowMouseGetDeltaY, 0},
    {"window_view_mouse_get_x", F_WindowViewMouseGetX, 1},
    {"window_view_mouse_get_y", F_WindowViewMouseGetY, 1},
    {"window_view_mouse_set", F_WindowViewMouseSet, 3},
    {"window_views_mouse_get_x", F_WindowViewsMouseGetX, 0},
    {"window_views_mouse_get_y", F_WindowViewsMouseGetY, 0},
    {"window_views_mouse_set", F_WindowViewsMouseSet, 2},
};

}  // namespace

void InitWindowFunctions() { RegisterRows(kWindowRows); }

// Compiled code can call this directly with a C string, and the script handler goes through it
// too, so both set the caption in the same way.
void QFTWS_window_set_caption(const char* caption) { GR_Window_Set_Caption(caption, false); }

void F_WindowSetFullscreen(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Window_Set_FullScreen(WindowBoolArg(argc, args));
}

void F_WindowGetFullscreen(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // The flag becomes the number 1 or 0, so scripts can compare it or do sums with it.
    SetResultReal(result, GR_Window_Get_FullScreen() ? 1.0 : 0.0);
}

void F_WindowSetSize(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    const Ints<2> a(argc, args);
    // Width comes first, then height. The limits set through the min and max handlers are not
    // applied at this point.
    GR_Window_Set_Size(a.v[0], a.v[1]);
}

void F_WindowCenter(RValue&, CInstance*, CInstance*, int, RValue*) { GR_Window_Center(); }

void F_WindowSetCursor(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    GR_Window_Set_Cursor(Ints<1>(argc, args).v[0]);
}

void F_WindowSetCaption(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> p(argc, args);
    // The string is read from p and used while p is still in scope; do not keep the pointer past
    // this call.
    QFTWS_window_set_caption(QFGetString(p.get(), 0));
}

void F_WindowHandle(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Scripts receive the native window as a pointer value, not as a number.
    SetResultPointer(result, Backend::NativeWindow());
}

void F_WindowD3DDevice(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    // Despite the name, this gives the native GL context, not a Direct3D device.
    SetResultPointer(result, Backend::NativeGLContext());
}
