// Date and time built-ins: dates as day numbers from 30 December 1899 with the time of
// day as the fraction, broken down and rebuilt by the C library in local time or UTC.
//
// Relies on localtime_r/gmtime_r, mktime/timegm and the wide-character time formatter.
#pragma once

#include <cstdint>
#include <ctime>

#include "core/timing.h"                          // g_bLocalTime: true local time, false UTC

struct RValue;
class CInstance;

#define TW_DATE_BUILTIN(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)

TW_DATE_BUILTIN(F_DateCurrentDateTime);
TW_DATE_BUILTIN(F_DateCreateDateTime);
TW_DATE_BUILTIN(F_DateValidDateTime);
TW_DATE_BUILTIN(F_DateIncYear);
TW_DATE_BUILTIN(F_DateIncMonth);
TW_DATE_BUILTIN(F_DateIncWeek);
TW_DATE_BUILTIN(F_DateIncDay);
TW_DATE_BUILTIN(F_DateIncHour);
TW_DATE_BUILTIN(F_DateIncMinute);
TW_DATE_BUILTIN(F_DateIncSecond);
TW_DATE_BUILTIN(F_DateGetYear);
TW_DATE_BUILTIN(F_DateGetMonth);
TW_DATE_BUILTIN(F_DateGetWeek);
TW_DATE_BUILTIN(F_DateGetDay);
TW_DATE_BUILTIN(F_DateGetHour);
TW_DATE_BUILTIN(F_DateGetMinute);
TW_DATE_BUILTIN(F_DateGetSecond);
TW_DATE_BUILTIN(F_DateGetWeekday);
TW_DATE_BUILTIN(F_DateGetDayOfYear);
TW_DATE_BUILTIN(F_DateGetHourOfYear);
TW_DATE_BUILTIN(F_DateGetMinuteOfYear);
TW_DATE_BUILTIN(F_DateGetSecondOfYear);
TW_DATE_BUILTIN(F_DateYearSpan);
TW_DATE_BUILTIN(F_DateMonthSpan);
TW_DATE_BUILTIN(F_DateWeekSpan);
TW_DATE_BUILTIN(F_DateDaySpan);
TW_DATE_BUILTIN(F_DateHourSpan);
TW_DATE_BUILTIN(F_DateMinuteSpan);
TW_DATE_BUILTIN(F_DateSecondSpan);
TW_DATE_BUILTIN(F_DateCompareDateTime);
TW_DATE_BUILTIN(F_DateCompareDate);
TW_DATE_BUILTIN(F_DateCompareTime);
TW_DATE_BUILTIN(F_DateDateOf);
TW_DATE_BUILTIN(F_DateTimeOf);
TW_DATE_BUILTIN(F_DateDateTimeString);
TW_DATE_BUILTIN(F_DateDateString);
TW_DATE_BUILTIN(F_DateTimeString);
TW_DATE_BUILTIN(F_DateDaysInMonth);
TW_DATE_BUILTIN(F_DateDaysInYear);
TW_DATE_BUILTIN(F_DateLeapYear);
TW_DATE_BUILTIN(F_DateIsToday);
TW_DATE_BUILTIN(F_DateSetTimezone);
TW_DATE_BUILTIN(F_DateGetTimezone);

bool is_leap_year(int year);
bool date_is_valid(int day, int month, int year);
int GetSecondOfYear(int year, int month, int day, int hour, int minute, int second);
// Seconds since 1970 of a broken-down UTC time (years before 1971 add no days).
int64_t _qftimegm(const tm* t);
