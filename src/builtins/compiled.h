// The compiled-code interface: everything the game's hand-written "compiled
// scripts" use of the runtime, gathered in one place.
//
// A script function (and a script file's global code, tws_GlobalScript_<file>,
// called with no arguments) has the form
//     QFRValue& tws_Script_<name>(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args);
// returning result, and an event handler
//     void tws_Object_<object>_<Event>_<n>(CInstance* self, CInstance* other);
// Each keeps an SQFStackTrace frame for as long as it runs and stores its
// current source line in it, computes with QFRValue and its operators (whose
// kind rules are summarised in core/qf_value.h), builds texts with
// QFStrBuilder, copies its arguments into QFLocalArgs when it declares more
// than it may be given, and selects switch cases through SQFCaseEntry.
//
// Variables of other structs and instances are read and written through the
// QFTWS_ entry points of script/variable_access.h, built-in variables through
// Variable_GetBuiltIn_Direct and Variable_SetValue_Direct, globals through
// Variable_Global_GetVar and Variable_Global_SetVar.
//
// Calls go through the entry points of script/call_entry_points.h: built-ins by
// the id the link record gave them (QFTWS_CallLegacyFunction), method values and
// function numbers (QFTWS_CallMethod), scripts by id (QFTWS_CallScriptFunction).
// A method of one of the game's own functions, bound or not, is the value
// QFRValue(tws_Script_<name>, self) (QFSetScriptRef, core/object_base.h).
// Struct literals are built through "@@NewTWSObject@@" (a constructor; its direct
// entry QFTWS_NewTWSObject) or
// "@@NewObject@@", array literals through QFTWS_CreateConstantArray, statics linked
// with QFTWS_CopyStatic (script/js_functions.h, core/js_arrays.h). A constructor that
// writes the same fields first in every struct it makes writes them through a
// ShapedConstructorSite (script/shaped_constructor.h).
// A with statement drives an SWithIterator (script/with_iterator.h). A runtime
// error raises a QFTWSException (script/script_exception.h), which also holds the
// support of statics and constructors: a constructor links its new struct to its
// static struct with QFTWS_SetStaticObject(self, QFTWS_GetStaticObject(id)).
//
// The most frequent built-ins also have direct entries that take plain numbers and
// texts (QFTWS_random, QFTWS_irandom, QFTWS_choose, QFTWS_min, QFTWS_point_direction,
// QFTWS_lengthdir_x, QFTWS_StringByteAt, QFTWS_variable_struct_set, QFTWS_array_get
// ...): builtins/maths.h, strings.h, arrays.h, variables.h and methods.h; events are
// run by hand through QFTWS_event_perform, _user, _object and _inherited, and queued
// for the next step's asynchronous stage through QFTWS_event_perform_async
// (builtins/events.h); the game ends through QFTWS_game_end (builtins/game_control.h)
// and polls keys through QFTWS_keyboard_check (builtins/interaction.h). Drawing goes
// through QFTWS_draw_sprite_ext, QFTWS_draw_text, QFTWS_draw_set_font, QFTWS_make_color_rgb
// ... (builtins/sprite_draw_builtins.h, text_builtins.h, colour_builtins.h) and the
// drawing front end's QFTWS_draw_set_colour, QFTWS_draw_rectangle (draw/draw_state.h,
// draw/primitives.h). Vertex buffers are filled through QFTWS_vertex_begin,
// QFTWS_vertex_position ... QFTWS_vertex_end (builtins/vertex_buffer_builtins.h), and a
// sprite frame's texture comes from QFTWS_sprite_get_texture
// (builtins/sprite_resource_builtins.h).
//
// The game's code hands its tables to the runner through SLLVMVars
// (script/llvm_vars.h), filled in InitLLVM.
#pragma once

#include "builtins/arrays.h"
#include "builtins/colour_builtins.h"
#include "builtins/events.h"
#include "builtins/game_control.h"
#include "builtins/interaction.h"
#include "builtins/maths.h"
#include "builtins/methods.h"
#include "builtins/shaders.h"
#include "builtins/sprite_draw_builtins.h"
#include "builtins/sprite_resource_builtins.h"
#include "builtins/strings.h"
#include "builtins/surface_builtins.h"
#include "builtins/text_builtins.h"
#include "builtins/variables.h"
#include "builtins/vertex_buffer_builtins.h"
#include "builtins/window_functions.h"
#include "core/js_arrays.h"
#include "core/qf_local_args.h"
#include "core/qf_str_builder.h"
#include "core/qf_value.h"
#include "draw/draw_state.h"
#include "draw/primitives.h"
#include "script/call_entry_points.h"
#include "script/js_functions.h"
#include "script/llvm_vars.h"
#include "script/script_exception.h"
#include "script/shaped_constructor.h"
#include "script/stack_trace.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"
#include "script/variable_main.h"
#include "script/with_iterator.h"
