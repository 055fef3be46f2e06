// The hello game of examples/hello with its link record written by hand (built with
// OWN_LINK_RECORD): the runtime's compiled-code interface alone, no helpers. As its
// script would read:
//     Create: speed_px = 3;
//     Step:   x += (keyboard_check(vk_right) - keyboard_check(vk_left)) * speed_px;
//             y += (keyboard_check(vk_down) - keyboard_check(vk_up)) * speed_px;
//     Draw:   draw_self(); draw_set_colour(c_white); draw_text(8, 8, "Arrow keys move the ship");
//
// Each handler is named as the game-data writer names it (tws_Object_<object>_<Event>_<n>;
// `gamedata codes hello.json` lists them in code-id order) and listed in g_Code in that
// order. The variables and built-ins the code uses are named in g_Vars and g_Funcs; the
// runner gives them their ids when the game loads, and InitLLVM hands the tables over.
// Built-in variables (x, y) start at -1; the game's own (speed_px) at 100,000 + k, k
// numbering the game's own variable names from 0.
#include <iterator>

#include "builtins/compiled.h"
#include "core/instance.h"

namespace {

constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40;  // vk_left ... vk_down
constexpr uint32_t kWhite = 0xFFFFFF;                         // c_white (colours are 0xBBGGRR)

SQFVarRef v_x{"x", -1}, v_y{"y", -1}, v_speed_px{"speed_px", 100000};
SQFVarRef* g_Vars[] = {&v_x, &v_y, &v_speed_px, nullptr};

SQFFuncRef f_draw_self{"draw_self", 0};
SQFFuncRef* g_Funcs[] = {&f_draw_self, nullptr};

QFRValue Get(CInstance* self, const SQFVarRef& var)
{
    QFRValue value;
    Variable_GetValue_Direct(self, var.id, ARRAY_INDEX_NO_INDEX, &value, false, false);
    return value;
}

void Set(CInstance* self, const SQFVarRef& var, QFRValue value)
{
    Variable_SetValue_Direct(self, var.id, ARRAY_INDEX_NO_INDEX, &value);
}

QFRValue Key(int key) { return QFRValue(QFTWS_keyboard_check(key)); }

void tws_Object_obj_player_Create_0(CInstance* self, CInstance*)
{
    SQFStackTrace frame("tws_Object_obj_player_Create_0", 1);
    Set(self, v_speed_px, QFRValue(3));
}

void tws_Object_obj_player_Step_0(CInstance* self, CInstance*)
{
    SQFStackTrace frame("tws_Object_obj_player_Step_0", 1);
    const QFRValue speed = Get(self, v_speed_px);
    Set(self, v_x, Get(self, v_x) + (Key(kRight) - Key(kLeft)) * speed);
    frame.line = 2;
    Set(self, v_y, Get(self, v_y) + (Key(kDown) - Key(kUp)) * speed);
}

void tws_Object_obj_player_Draw_0(CInstance* self, CInstance* other)
{
    SQFStackTrace frame("tws_Object_obj_player_Draw_0", 1);
    QFRValue result;
    QFTWS_CallLegacyFunction(self, other, result, 0, f_draw_self.id, nullptr);
    frame.line = 2;
    QFTWS_draw_set_colour(kWhite);              // the drawing colour starts black
    QFTWS_draw_text(8, 8, "Arrow keys move the ship");
}

SQFCodeEntry g_Code[] = {
    {"tws_Object_obj_player_Create_0", reinterpret_cast<void (*)()>(tws_Object_obj_player_Create_0), nullptr},
    {"tws_Object_obj_player_Step_0", reinterpret_cast<void (*)()>(tws_Object_obj_player_Step_0), nullptr},
    {"tws_Object_obj_player_Draw_0", reinterpret_cast<void (*)()>(tws_Object_obj_player_Draw_0), nullptr},
};

}  // namespace

void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
    vars->nCompiledFunctions = uint32_t(std::size(g_Code));
    vars->ppVars = g_Vars;
    vars->ppFuncs = g_Funcs;
    vars->pCodeEntries = g_Code;
    vars->ppStackTraceHead = &SQFStackTrace::s_pStart;
}
