// The compiled-code interface: everything the game's hand-written "compiled
// scripts" use of the runtime, gathered in one place.
//
// A script function has the form
//     void tws_Script_<name>(CInstance* self, CInstance* other, QFRValue& result, int argc, QFRValue** args);
// and an event handler
//     void tws_Object_<object>_<Event>_<n>(CInstance* self, CInstance* other);
// Each keeps an SQFStackTrace frame for as long as it runs and stores its
// current source line in it, computes with QFRValue and its operators (whose
// kind rules are summarised in core/qf_value.h), builds texts with
// QFStrBuilder, copies its arguments into QFLocalArgs when it declares more
// than it may be given, and selects switch cases through SQFCaseEntry.
//
// Variables of other structs and instances are read and written through the
// QFTWS_ entry points of script/variable_access.h, built-in variables through
// Variable_GetBuiltIn_Direct and Variable_SetValue_Direct.
//
// Not done yet: calls of built-ins, scripts and methods, with-iteration and
// script exceptions join this interface as they are built.
#pragma once

#include "core/qf_local_args.h"
#include "core/qf_str_builder.h"
#include "core/qf_value.h"
#include "script/stack_trace.h"
#include "script/variable_access.h"
#include "script/variable_builtin.h"
