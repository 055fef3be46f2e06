// The room-drawing fixture game's compiled code; see fixture_code.h.
#include "fixture_code/fixture_code.h"

#include "core/instance.h"
#include "builtins/compiled.h"

namespace roomdraw_fixture {
namespace {

// ---------------------------------------------------------------- link tables

SQFVarRef v_x{"x", -1}, v_y{"y", -1}, v_room_width{"room_width", -1}, v_cursor_sprite{"cursor_sprite", -1};
// No count goes into the link record with this table, so the closing null marks its end; new
// references go before it.
SQFVarRef* g_Vars[] = {&v_x, &v_y, &v_room_width, &v_cursor_sprite, nullptr};

// These ids are placeholders until linking fills them in. The events read them at each call, so
// none may run before that.
SQFFuncRef f_window_set_size{"window_set_size", 0}, f_window_center{"window_center", 0},
    f_draw_self{"draw_self", 0}, f_draw_set_colour{"draw_set_colour", 0}, f_draw_text{"draw_text", 0};
SQFFuncRef* g_Funcs[] = {&f_window_set_size, &f_window_center, &f_draw_self, &f_draw_set_colour, &f_draw_text,
                         nullptr};

// ---------------------------------------------------------------- obj_mover

// The instance's own variables (x, y); the global built-ins go through their rows.
QFRValue Get(CInstance* self, const SQFVarRef& var)
{
    QFRValue value;
    Variable_GetValue_Direct(self, var.id, ARRAY_INDEX_NO_INDEX, &value, false, false);
    return value;
}

// The value is taken by copy, so the address passed on is that of a local and the caller's
// variable stays out of reach.
void Set(CInstance* self, const SQFVarRef& var, QFRValue value)
{
    Variable_SetValue_Direct(self, var.id, ARRAY_INDEX_NO_INDEX, &value);
}

void tws_Object_obj_mover_Create_0(CInstance* self, CInstance* other)
{
    SQFStackTrace frame("tws_Object_obj_mover_Create_0", 1);
    QFRValue result, w(kWindowW), h(kWindowH);
    // Arguments travel as an array of pointers, so the values must outlive the call and the count
    // passed must match the array.
    QFRValue* size[] = {&w, &h};
    QFTWS_CallLegacyFunction(self, other, result, 2, f_window_set_size.id, size);
    frame.line = 2;
    QFTWS_CallLegacyFunction(self, other, result, 0, f_window_center.id, nullptr);
    frame.line = 3;
    QFRValue sprite(kCursorSprite);
    Variable_SetBuiltIn_Direct(self, v_cursor_sprite.id, ARRAY_INDEX_NO_INDEX, &sprite);
}

void tws_Object_obj_mover_Step_0(CInstance* self, CInstance*)
{
    SQFStackTrace frame("tws_Object_obj_mover_Step_0", 1);
    // The sum stays in a local until the wrap test is done, so the instance's x is written once
    // per step and never holds a value past the room's width.
    QFRValue x = Get(self, v_x) + QFRValue(kMoverStep);
    frame.line = 2;
    QFRValue roomWidth;
    Variable_GetBuiltIn_Direct(self, v_room_width.id, ARRAY_INDEX_NO_INDEX, &roomWidth);
    // The test is strict and drops the overshoot: in a room 320 wide, x = 320 stays, and the next
    // step's 322 becomes 0.
    if (x > roomWidth) x = QFRValue(0);
    frame.line = 3;
    Set(self, v_x, x);
}

void tws_Object_obj_mover_Draw_0(CInstance* self, CInstance* other)
{
    SQFStackTrace frame("tws_Object_obj_mover_Draw_0", 1);
    QFRValue result;
    QFTWS_CallLegacyFunction(self, other, result, 0, f_draw_self.id, nullptr);
    frame.line = 2;
    QFRValue white(0xFFFFFF);
    QFRValue* colour[] = {&white};
    QFTWS_CallLegacyFunction(self, other, result, 1, f_draw_set_colour.id, colour);
    frame.line = 3;
    // A mover at (50, 100) gets its text at (42, 76).
    QFRValue x = Get(self, v_x) + QFRValue(kTextDx), y = Get(self, v_y) + QFRValue(kTextDy), text("GO", true);
    QFRValue* at[] = {&x, &y, &text};
    QFTWS_CallLegacyFunction(self, other, result, 3, f_draw_text.id, at);
}

// In code-id order, as the manifest's "code" list names them.
SQFCodeEntry g_Code[] = {
    {"tws_Object_obj_mover_Create_0", reinterpret_cast<void (*)()>(tws_Object_obj_mover_Create_0), nullptr},
    {"tws_Object_obj_mover_Step_0", reinterpret_cast<void (*)()>(tws_Object_obj_mover_Step_0), nullptr},
    {"tws_Object_obj_mover_Draw_0", reinterpret_cast<void (*)()>(tws_Object_obj_mover_Draw_0), nullptr},
};

}  // namespace

// The record keeps pointers to the tables above rather than copies, so ids linked through it reach
// the references the events use.
void FillLinkRecord(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    vars->nCompiledFunctions = uint32_t(std::size(g_Code));
    vars->ppVars = g_Vars;
    vars->ppFuncs = g_Funcs;
    vars->pCodeEntries = g_Code;
    // This is the address of the head pointer, so a reader sees whichever frame is current.
    vars->ppStackTraceHead = &SQFStackTrace::s_pStart;
}

}  // namespace roomdraw_fixture
