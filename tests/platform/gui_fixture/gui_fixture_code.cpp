// The GUI hit fixture game's compiled code; see gui_fixture_code.h.
#include "gui_fixture/gui_fixture_code.h"

#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "core/instance.h"
#include "core/rvalue_convert.h"
#include "builtins/compiled.h"

namespace gui_fixture {
namespace {

// ---------------------------------------------------------------- link tables

SQFVarRef* g_Vars[] = {nullptr};

// Call passes the id held in these records, never the name, and every id starts at 0 here. The
// records are not const because g_Funcs hands out plain pointers to them.
SQFFuncRef f_window_set_size{"window_set_size", 0}, f_window_center{"window_center", 0},
    f_display_set_gui_size{"display_set_gui_size", 0}, f_mouse_check_button_pressed{"mouse_check_button_pressed", 0},
    f_mouse_check_button_released{"mouse_check_button_released", 0},
    f_device_mouse_x_to_gui{"device_mouse_x_to_gui", 0}, f_device_mouse_y_to_gui{"device_mouse_y_to_gui", 0},
    f_show_debug_message{"show_debug_message", 0}, f_game_end{"game_end", 0},
    f_draw_set_colour{"draw_set_colour", 0}, f_draw_rectangle{"draw_rectangle", 0};
// The link record carries no count for this table, so the closing null marks its end. A function
// called by an event needs its record above and an entry here; the order is free, since Call uses
// the record and not its place.
SQFFuncRef* g_Funcs[] = {&f_window_set_size,       &f_window_center,         &f_display_set_gui_size,
                         &f_mouse_check_button_pressed, &f_device_mouse_x_to_gui, &f_device_mouse_y_to_gui,
                         &f_show_debug_message,    &f_game_end,              &f_draw_set_colour,
                         &f_draw_rectangle,        &f_mouse_check_button_released, nullptr};

constexpr double kLeftButton = 1, kRed = 0x0000FF;

// Copies the list into a local array, because the callee takes an array of pointers to non-const
// values and a list's elements are const. The list may hold at most eight arguments;
// draw_rectangle's five is the longest here.
QFRValue Call(CInstance* self, const SQFFuncRef& f, std::initializer_list<QFRValue> list)
{
    QFRValue values[8];
    QFRValue* args[8];
    int n = 0;
    for (const QFRValue& v : list) {
        values[n] = v;
        args[n] = &values[n];
        ++n;
    }
    QFRValue result;
    // The instance stands as both self and other, as no event here uses its second parameter.
    QFTWS_CallLegacyFunction(self, self, result, n, f.id, args);
    return result;
}

// ---------------------------------------------------------------- obj_gui_button

void tws_Object_obj_gui_button_Create_0(CInstance* self, CInstance*)
{
    SQFStackTrace frame("tws_Object_obj_gui_button_Create_0", 1);
    Call(self, f_window_set_size, {QFRValue(kWindowW), QFRValue(kWindowH)});
    frame.line = 2;
    Call(self, f_window_center, {});
    frame.line = 3;
    Call(self, f_display_set_gui_size, {QFRValue(kGuiW), QFRValue(kGuiH)});
}

void tws_Object_obj_gui_button_Step_0(CInstance* self, CInstance*)
{
    SQFStackTrace frame("tws_Object_obj_gui_button_Step_0", 1);
    // The release is looked at first because the press test below leaves the event on a frame
    // without a press. Click in the Xvfb test waits for this line after a miss.
    if (bool(Call(self, f_mouse_check_button_released, {QFRValue(kLeftButton)})))
        Call(self, f_show_debug_message, {QFRValue("gui release", true)});
    frame.line = 2;
    if (!bool(Call(self, f_mouse_check_button_pressed, {QFRValue(kLeftButton)}))) return;
    frame.line = 3;
    const QFRValue x = Call(self, f_device_mouse_x_to_gui, {QFRValue(0)});
    const QFRValue y = Call(self, f_device_mouse_y_to_gui, {QFRValue(0)});
    const double gx = REAL_RValue(&x), gy = REAL_RValue(&y);
    frame.line = 4;
    // Both edges count as inside: x = 100 and x = 140 hit, x = 99 misses.
    const bool hit = gx >= kBoxX0 && gx <= kBoxX1 && gy >= kBoxY0 && gy <= kBoxY1;
    char text[96];
    // The box's centre gives "gui click 120 30 hit". The test reads the two numbers back with
    // sscanf and looks for " hit" or " miss", so the wording and order must stay.
    std::snprintf(text, sizeof text, "gui click %g %g %s", gx, gy, hit ? "hit" : "miss");
    Call(self, f_show_debug_message, {QFRValue(text, true)});
    frame.line = 5;
    if (hit) Call(self, f_game_end, {});
}

void tws_Object_obj_gui_button_Draw_64(CInstance* self, CInstance*)
{
    SQFStackTrace frame("tws_Object_obj_gui_button_Draw_64", 1);
    Call(self, f_draw_set_colour, {QFRValue(kRed)});
    frame.line = 2;
    Call(self, f_draw_rectangle,
         {QFRValue(kBoxX0), QFRValue(kBoxY0), QFRValue(kBoxX1), QFRValue(kBoxY1), QFRValue(false)});
}

// In code-id order, as the manifest's "code" list names them.
SQFCodeEntry g_Code[] = {
    {"tws_Object_obj_gui_button_Create_0", reinterpret_cast<void (*)()>(tws_Object_obj_gui_button_Create_0), nullptr},
    {"tws_Object_obj_gui_button_Step_0", reinterpret_cast<void (*)()>(tws_Object_obj_gui_button_Step_0), nullptr},
    {"tws_Object_obj_gui_button_Draw_64", reinterpret_cast<void (*)()>(tws_Object_obj_gui_button_Draw_64), nullptr},
};

}  // namespace

void FillLinkRecord(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    vars->nCompiledFunctions = uint32_t(std::size(g_Code));
    vars->ppVars = g_Vars;
    vars->ppFuncs = g_Funcs;
    vars->pCodeEntries = g_Code;
    // This is the address of the head pointer, not its present value, so a reader sees the head as
    // it stands when it looks.
    vars->ppStackTraceHead = &SQFStackTrace::s_pStart;
}

}  // namespace gui_fixture
