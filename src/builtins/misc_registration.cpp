// InitMiscFunctions: the miscellaneous area's built-ins in their fixed registration
// order (their function ids).
#include <cstring>

#include "builtins/clipboard.h"
#include "builtins/cloning.h"
#include "builtins/dates.h"
#include "builtins/events.h"
#include "builtins/gif_capture.h"
#include "builtins/misc.h"
#include "builtins/variables.h"
#include "builtins/window_functions.h"
#include "runner/command_line.h"
#include "runner/game_header.h"
#include "script/debug_callstack.h"
#include "script/registration_rows.h"
#include "ui/flex_panel_builtins.h"

namespace {

// Registers the script functions of the miscellaneous area by walking one table in order. A row
// pairs a script name with the handler that runs it and an argument count; the handlers themselves
// are defined elsewhere. InitMiscFunctions first runs the flex panel set-up, then passes the rows
// one by one to RegisterRow, leaving out the native-library rows in a sandboxed game. A row's
// place decides its function id, so a row inserted in the middle moves the ids of the rows after
// it. Several names share a handler: variable_instance_get, variable_struct_get and struct_get all
// run F_VariableInstanceGet, so a change there reaches all three.
constexpr BuiltinRow kMiscRows[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_EventPerform, 2},
    {"event_perform_async", F_EventPerformAsync, 2},
    {"event_user", F_EventUser, 1},
    {"event_perform_object", F_EventObject, 3},
    {"external_define", F_ExternalDefine, -1},
    {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowD3DDevice, 0},
    {"window_post_message", F_WindowPostMessage, 1},
    {"show_debug_message", F_ShowDebugMessage, -1},
    {"show_debug_message_ext", F_ShowDebugMessageExt, 2},
    {"show_debug_overlay", F_ShowDebugOverlay, -1},
    {"is_debug_overlay_open", F_IsDebugOverlayOpen, 0},
    {"show_debug_log", F_ShowDebugLog, 1},
    {"debug_event", F_DebugEvent, -1},
    {"debug_get_callstack", F_VMGetCallStack, 0},
    {"gif_add_surface", F_GifAddSurface, 3},
    {"gif_save", F_GifSave, 2},
    {"gif_save_buffer", F_GifSaveBuffer, 1},
    {"gif_open", F_GifOpen, -1},
    {"alarm_set", F_AlarmSet, 2},
    {"alarm_get", F_AlarmGet, 1},
    {"variable_global_exists", F_VariableGlobalExists, 1},
    {"variable_global_get", F_VariableGlobalGet, 1},
    {"variable_global_set", F_VariableGlobalSet, 2},
    {"variable_instance_exists", F_VariableInstanceExists, 2},
    {"variable_instance_get", F_VariableInstanceGet, 2},
    {"variable_instance_set", F_VariableInstanceSet, 3},
    {"variable_instance_get_names", F_VariableInstanceGetNames, 1},
    {"variable_instance_names_count", F_VariableInstanceNamesCount, 1},
    {"variable_struct_exists", F_VariableInstanceExists, 2},
    {"variable_struct_get", F_VariableInstanceGet, 2},
    {"variable_struct_set", F_VariableInstanceSet, 3},
    {"variable_struct_set_pre", F_VariableInstanceSetPre, 3},
    {"variable_struct_set_post", F_VariableInstanceSetPost, 3},
    {"variable_struct_get_names", F_VariableInstanceGetNames, 1},
    {"variable_struct_names_count", F_VariableInstanceNamesCount, 1},
    {"variable_struct_remove", F_VariableInstanceRemove, 2},
    {"variable_clone", F_VariableClone, -1},
    {"variable_get_hash", F_VariableGetHash, 1},
    {"struct_exists", F_VariableInstanceExists, 2},
    {"struct_exists_from_hash", F_VariableInstanceExistsFromHash, 2},
    {"struct_get", F_VariableInstanceGet, 2},
    {"struct_get_from_hash", F_VariableInstanceGetFromHash, 2},
    {"struct_set", F_VariableInstanceSet, 3},
    {"struct_set_from_hash", F_VariableInstanceSetFromHash, 3},
    {"struct_get_names", F_VariableInstanceGetNames, 1},
    {"struct_names_count", F_VariableInstanceNamesCount, 1},
    {"struct_remove", F_VariableInstanceRemove, 2},
    {"struct_remove_from_hash", F_VariableInstanceRemoveFromHash, 2},
    {"struct_foreach", F_VariableInstanceForeach, 2},
    {"static_get", F_StaticGet, 1},
    {"static_set", F_StaticSet, 2},
    {"gc_collect", F_GCCollect, 0},
    {"gc_enable", F_GCEnable, 1},
    {"gc_is_enabled", F_GCIsEnabled, 0},
    {"gc_get_stats", F_GCGetStats, 0},
    {"gc_target_frame_time", F_GCTargetFrameTime, 1},
    {"gc_get_target_frame_time", F_GCGetTargetFrameTime, 1},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", F_ClipboardSetText, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
    {"date_current_datetime", F_DateCurrentDateTime, 0},
    {"date_create_datetime", F_DateCreateDateTime, 6},
    {"date_valid_datetime", F_DateValidDateTime, 6},
    {"date_inc_year", F_DateIncYear, 2},
    {"date_inc_month", F_DateIncMonth, 2},
    {"date_inc_week", F_DateIncWeek, 2},
    {"date_inc_day", F_DateIncDay, 2},
    {"date_inc_hour", F_DateIncHour, 2},
    {"date_inc_minute", F_DateIncMinute, 2},
    {"date_inc_second", F_DateIncSecond, 2},
    {"date_get_year", F_DateGetYear, 1},
    {"date_get_month", F_DateGetMonth, 1},
    {"date_get_week", F_DateGetWeek, 1},
    {"date_get_day", F_DateGetDay, 1},
    {"date_get_hour", F_DateGetHour, 1},
    {"date_get_minute", F_DateGetMinute, 1},
    {"date_get_second", F_DateGetSecond, 1},
    {"date_get_weekday", F_DateGetWeekday, 1},
    {"date_get_day_of_year", F_DateGetDayOfYear, 1},
    {"date_get_hour_of_year", F_DateGetHourOfYear, 1},
    {"date_get_minute_of_year", F_DateGetMinuteOfYear, 1},
    {"date_get_second_of_year", F_DateGetSecondOfYear, 1},
    {"date_year_span", F_DateYearSpan, 2},
    {"date_month_span", F_DateMonthSpan, 2},
    {"date_week_span", F_DateWeekSpan, 2},
    {"date_day_span", F_DateDaySpan, 2},
    {"date_hour_span", F_DateHourSpan, 2},
    {"date_minute_span", F_DateMinuteSpan, 2},
    {"date_second_span", F_DateSecondSpan, 2},
    {"date_compare_datetime", F_DateCompareDateTime, 2},
    {"date_compare_date", F_DateCompareDate, 2},
    {"date_compare_time", F_DateCompareTime, 2},
    {"date_date_of", F_DateDateOf, 1},
    {"date_time_of", F_DateTimeOf, 1},
    {"date_datetime_string", F_DateDateTimeString, 1},
    {"date_date_string", F_DateDateString, 1},
    {"date_time_string", F_DateTimeString, 1},
    {"date_days_in_month", F_DateDaysInMonth, 1},
    {"date_days_in_year", F_DateDaysInYear, 1},
    {"date_leap_year", F_DateLeapYear, 1},
    {"date_is_today", F_DateIsToday, 1},
    {"date_set_timezone", F_DateSetTimezone, 1},
    {"date_get_timezone", F_DateGetTimezone, 0},
    {"game_set_speed", F_GameSetSpeed, 2},
    {"game_get_speed", F_GameGetSpeed, 2},
    {"extension_exists", F_ExtensionExists, 1},
    {"extension_get_version", F_ExtensionGetVersion, 1},
    {"extension_get_options", F_ExtensionGetOptions, 1},
    {"extension_get_option_count", F_ExtensionGetOptionCount, 1},
    {"extension_get_option_names", F_ExtensionGetOptionNames, 1},
    {"extension_get_option_value", F_ExtensionGetOptionValue, 2},
};
// Stops the build when a row is added or dropped without this number being changed too. It counts
// the table, not what ends up registered: a sandboxed game skips three rows and registers 112.
// Swapping two rows keeps the count at 115 and passes, although it swaps their ids.
static_assert(sizeof kMiscRows / sizeof kMiscRows[0] == 115, "the miscellaneous area registers 115 built-ins");

// Picks rows by the name's prefix, so a new row whose name starts the same way is also withheld
// from sandboxed games without further code.
bool IsExternalRow(const BuiltinRow& row)
{
    // The 9 is the length of the prefix with its underscore. The extension_ rows share only the
    // first four letters, differ at the fifth, and so stay registered.
    return std::strncmp(row.name, "external_", 9) == 0;
}

}  // namespace

// Builds the area's part of the function list in one pass. The sandbox flag is read during this
// pass, so it must have its final value before the call; changing it afterwards neither adds nor
// removes a row.
void InitMiscFunctions()
{
    // Runs ahead of the loop, so whatever it registers comes before event_inherited. Moving it
    // below the loop would change the order, and with it the ids.
    InitYogaFunctions();
    // Sandboxed games (the "-steam" option or the header's flag) may not load native
    // libraries: the external_ rows are left out, and the later rows move up.
    for (const BuiltinRow& row : kMiscRows) {
        // Without the flag the first test already passes and the name is not looked at. With it,
        // external_define, external_call and external_free at indexes 5 to 7 are skipped, and
        // window_handle, at index 8, registers in the place external_define would have had.
        if (!g_SteamWorkshop || !IsExternalRow(row)) RegisterRow(row);
    }
}
