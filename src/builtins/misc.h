// The smaller built-ins of the miscellaneous area: collector control, debug output,
// alarms and game speed; and InitMiscFunctions, the area's registration.
//
// Relies on the collector's control variables, the debug console and the debugger's
// tag list, instance timers and the game timer.
#pragma once

struct RValue;
class CInstance;

#define TW_MISC_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

// ---------------------------------------------------------------- collector
TW_MISC_BUILTIN(F_GCCollect);
TW_MISC_BUILTIN(F_GCEnable);
TW_MISC_BUILTIN(F_GCIsEnabled);
TW_MISC_BUILTIN(F_GCGetStats);
TW_MISC_BUILTIN(F_GCTargetFrameTime);
TW_MISC_BUILTIN(F_GCGetTargetFrameTime);

// ---------------------------------------------------------------- debug output
TW_MISC_BUILTIN(F_ShowDebugMessage);
TW_MISC_BUILTIN(F_ShowDebugMessageExt);
TW_MISC_BUILTIN(F_IsDebugOverlayOpen);
TW_MISC_BUILTIN(F_ShowDebugOverlay);
TW_MISC_BUILTIN(F_ShowDebugLog);
// Prints a value's text to the debug console in pieces of at most 1,023 characters,
// and, in a game built with debugging, adds it to the debugger's tags.
void QFTWS_show_debug_message(const RValue& value);

// debug_event(command, [quiet]): developer commands by prefix; a new struct with the
// figures the command reports.
TW_MISC_BUILTIN(F_DebugEvent);

// ---------------------------------------------------------------- alarms and speed
TW_MISC_BUILTIN(F_AlarmSet);
TW_MISC_BUILTIN(F_AlarmGet);
TW_MISC_BUILTIN(F_GameSetSpeed);
TW_MISC_BUILTIN(F_GameGetSpeed);

// ---------------------------------------------------------------- native libraries
// external_define(library, name, call type, result type, argument count, types...):
// the native function's index, -1 after an error.
TW_MISC_BUILTIN(F_ExternalDefine);
// external_call(index, arguments...): the function's result; -1 for a negative index.
TW_MISC_BUILTIN(F_ExternalCall);
TW_MISC_BUILTIN(F_ExternalFree);

// ---------------------------------------------------------------- extension packages
TW_MISC_BUILTIN(F_ExtensionExists);
TW_MISC_BUILTIN(F_ExtensionGetVersion);
TW_MISC_BUILTIN(F_ExtensionGetOptions);
TW_MISC_BUILTIN(F_ExtensionGetOptionCount);
TW_MISC_BUILTIN(F_ExtensionGetOptionNames);
TW_MISC_BUILTIN(F_ExtensionGetOptionValue);

// window_post_message: does nothing.
TW_MISC_BUILTIN(F_WindowPostMessage);

// Registers the miscellaneous area's built-ins in their fixed order.
void InitMiscFunctions();
