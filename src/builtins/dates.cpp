// Date and time built-ins.
//
// Relies on the C library's calendar conversions (localtime_r, gmtime_r, mktime,
// timegm) and time formatters, and on the argument fetchers.
#include "builtins/dates.h"

#include <cerrno>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "core/rvalue.h"
#include "core/rvalue_convert.h"
#include "core/timing.h"
#include "script/builtin_args.h"
#include "script/code_error.h"

namespace {

constexpr double kEpochDay = 25569.0;              // 1 January 1970 as a date
// February stands at 28 here; DaysInMonth supplies the 29 of a leap year.
const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The half second puts the result in the middle of its second, so rounding in the division cannot
// make SecondsFromDate floor to the second before. Second 0 scales back to about 0.5 and floors to
// 0.
double DateFromSeconds(int64_t seconds) { return (double(seconds) + 0.5) / 86400.0 + kEpochDay; }
// Rounded down, not toward zero: a date before 1970 lies inside its own second too.
int64_t SecondsFromDate(double date) { return RealToInt64(std::floor((date - kEpochDay) * 86400.0)); }

// Fills local or UTC fields as g_bLocalTime says; Rebuild must see the same flag for the way back.
// False means the C library could not express the time, such as a year too large for tm_year.
bool BreakDown(double date, tm* out)
{
    const time_t t = time_t(SecondsFromDate(date));
    return (g_bLocalTime ? localtime_r(&t, out) : gmtime_r(&t, out)) != nullptr;
}

// Rebuilds a broken-down time (fields out of range carry over); false when the
// conversion fails. The second before 1970 is a real answer, told apart by errno.
bool Rebuild(tm* t, int64_t* seconds)
{
    // A negative value lets mktime work out whether daylight saving applies to the changed date,
    // instead of keeping the flag of the date that was broken down.
    t->tm_isdst = -1;
    // Cleared first, since a successful call need not reset errno, and a stale value would turn a
    // real -1 into a failure.
    errno = 0;
    const time_t r = g_bLocalTime ? mktime(t) : timegm(t);
    if (r == time_t(-1) && errno != 0) return false;
    *seconds = int64_t(r);
    return true;
}

double DateArg(int argc, RValue* args, int i)
{
    PaddedArgs<2> a(argc, args);
    return ArgReal(a.get(), i);
}

enum class Unit { Year, Month, Day, Hour, Minute, Second };

// Adds n times factor to one field and leaves the carrying to Rebuild. 31 January plus one month
// becomes 31 February, which turns into 3 March in a common year and 2 March in a leap year. The
// answer stays -1 when either conversion fails.
void Increment(RValue& result, int argc, RValue* args, Unit unit, int factor)
{
    PaddedArgs<2> a(argc, args);
    const double date = ArgReal(a.get(), 0);
    const int n = QFGetInt32(a.get(), 1);
    tm t{};
    int64_t seconds = 0;
    double answer = -1.0;
    if (BreakDown(date, &t)) {
        // Widened before multiplying: 2000000000 weeks are 14000000000 days, more than an int
        // holds.
        const int64_t step = int64_t(n) * factor;
        // Clamped to the int range rather than wrapped, so an enormous step cannot come back with
        // the opposite sign.
        auto add = [&](int& field) { field = int(std::clamp<int64_t>(field + step, INT32_MIN, INT32_MAX)); };
        switch (unit) {
        case Unit::Year: add(t.tm_year); break;
        case Unit::Month: add(t.tm_mon); break;
        case Unit::Day: add(t.tm_mday); break;
        case Unit::Hour: add(t.tm_hour); break;
        case Unit::Minute: add(t.tm_min); break;
        case Unit::Second: add(t.tm_sec); break;
        }
        if (Rebuild(&t, &seconds)) answer = DateFromSeconds(seconds);
    }
    SetResultReal(result, answer);
}

// A field of the broken-down date, or the fallback.
template <class Field>
void Get(RValue& result, int argc, RValue* args, double fallback, Field field)
{
    tm t{};
    SetResultReal(result, BreakDown(DateArg(argc, args, 0), &t) ? field(t) : fallback);
}

void Span(RValue& result, int argc, RValue* args, double factor)
{
    SetResultReal(result, std::fabs(DateArg(argc, args, 0) - DateArg(argc, args, 1)) * factor);
}

// Weeks are a division: multiplying by 1/7 can be one bit off.
void SpanDivided(RValue& result, int argc, RValue* args, double divisor)
{
    SetResultReal(result, std::fabs(DateArg(argc, args, 0) - DateArg(argc, args, 1)) / divisor);
}

// The equality is exact, and a NaN on either side falls through to -1.
int Compare(double a, double b) { return a == b ? 0 : (a > b ? 1 : -1); }

int DaysInMonth(int month0, int year)
{
    if (month0 == 1 && is_leap_year(year)) return 29;
    // The double remainder keeps the table index within 0 to 11 for a month out of range: -1 gives
    // 11, December.
    return kMonthDays[((month0 % 12) + 12) % 12];
}

std::string WideFormat(const wchar_t* format, const tm& t)
{
    wchar_t wide[1024];
    // wcsftime returns 0 when the text does not fit, leaving the buffer unspecified, or when the
    // text is empty; ending the string at its start covers both.
    if (std::wcsftime(wide, 1024, format, &t) == 0) wide[0] = L'\0';
    char narrow[4096];
    // One byte is held back because wcstombs writes no terminator when it fills the space it was
    // given.
    const size_t n = std::wcstombs(narrow, wide, sizeof narrow - 1);
    if (n == size_t(-1)) return "";
    narrow[n] = '\0';
    return narrow;
}

}  // namespace

// ---------------------------------------------------------------- calendar

bool is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month is checked before DaysInMonth is asked, so it gets 0 to 11. 29 February 2023 fails
// because 29 > 28, and passes for 2024.
bool date_is_valid(int day, int month, int year)
{
    if (year < 0 || month < 1 || month > 12 || day < 1) return false;
    return day <= DaysInMonth(month - 1, year);
}

// Counts from 0 at midnight on 1 January, with month and day from 1. For 1 March 2024 the loop
// adds 31 and 29, so 60 whole days give 5184000.
int GetSecondOfYear(int year, int month, int day, int hour, int minute, int second)
{
    if (year < 0) return 0;
    int days = 0;
    for (int m = 0; m < month - 1 && m < 12; ++m) days += DaysInMonth(m, year);
    // Unsigned products wrap for extreme arguments, where signed ones would be undefined
    // behaviour.
    return int(uint32_t(days + day - 1) * 86400u + uint32_t(hour) * 3600u + uint32_t(minute) * 60u + uint32_t(second));
}

// Adds whole years, whole months and then the rest, without using g_bLocalTime or the C library. 2
// January 1971 is 365 days plus 1, so 31622400.
int64_t _qftimegm(const tm* t)
{
    const int year = t->tm_year + 1900;
    int64_t days = 0;
    for (int y = 1970; y < year; ++y) days += is_leap_year(y) ? 366 : 365;
    for (int m = 0; m < t->tm_mon && m < 12; ++m) days += DaysInMonth(m, year);
    days += t->tm_mday - 1;
    return days * 86400 + int64_t(t->tm_hour) * 3600 + int64_t(t->tm_min) * 60 + t->tm_sec;
}

// ---------------------------------------------------------------- making

void F_DateCurrentDateTime(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, DateFromSeconds(int64_t(Timing_WallClock())));
}

// Nothing is range-checked: 30 February 2023 carries over to 2 March. F_DateValidDateTime is the
// strict test.
void F_DateCreateDateTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    int v[6];
    for (int i = 0; i < 6; ++i) v[i] = QFGetInt32(a.get(), i);
    tm t{};
    // tm_year counts from 1900, so 2024 becomes 124; a year before 1900 is taken as 1900.
    t.tm_year = v[0] >= 1900 ? v[0] - 1900 : 0;
    t.tm_mon = v[1] - 1;
    t.tm_mday = v[2];
    t.tm_hour = v[3];
    t.tm_min = v[4];
    t.tm_sec = v[5];
    int64_t seconds = 0;
    if (!Rebuild(&t, &seconds)) {
        QFError("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
        return;
    }
    SetResultReal(result, DateFromSeconds(seconds));
}

void F_DateValidDateTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<6> a(argc, args);
    int v[6];
    for (int i = 0; i < 6; ++i) v[i] = QFGetInt32(a.get(), i);
    // Stricter than date_is_valid, which accepts years from 0. A second of 60 is refused.
    const bool valid = v[0] >= 1970 && date_is_valid(v[2], v[1], v[0]) && v[3] >= 0 && v[3] <= 23 && v[4] >= 0 &&
                       v[4] <= 59 && v[5] >= 0 && v[5] <= 59;
    SetResultReal(result, valid ? 1.0 : 0.0);
}

void F_DateIncYear(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Increment(r, c, a, Unit::Year, 1); }
void F_DateIncMonth(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Increment(r, c, a, Unit::Month, 1); }
// Added to the day field, so in local time the clock time normally stays the same across a
// daylight-saving change.
void F_DateIncWeek(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Increment(r, c, a, Unit::Day, 7); }
void F_DateIncDay(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Increment(r, c, a, Unit::Day, 1); }
void F_DateIncHour(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Increment(r, c, a, Unit::Hour, 1); }
void F_DateIncMinute(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Increment(r, c, a, Unit::Minute, 1); }
void F_DateIncSecond(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Increment(r, c, a, Unit::Second, 1); }

// ---------------------------------------------------------------- taking apart

void F_DateGetYear(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, -1, [](const tm& t) { return t.tm_year + 1900.0; }); }
void F_DateGetMonth(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, -1, [](const tm& t) { return t.tm_mon + 1.0; }); }
void F_DateGetDay(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, -1, [](const tm& t) { return double(t.tm_mday); }); }
void F_DateGetHour(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, -1, [](const tm& t) { return double(t.tm_hour); }); }
void F_DateGetMinute(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, -1, [](const tm& t) { return double(t.tm_min); }); }
void F_DateGetSecond(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, -1, [](const tm& t) { return double(t.tm_sec); }); }
// Sunday is 0 and Saturday 6, as in tm_wday.
void F_DateGetWeekday(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, -1, [](const tm& t) { return double(t.tm_wday); }); }

namespace {

int SecondOfYear(const tm& t)
{
    return GetSecondOfYear(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}
// Passing the next day makes the result count from 1: for 1 February the months give 31 and the
// day 2 - 1, so 32.
int DayOfYear(const tm& t) { return GetSecondOfYear(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday + 1, 0, 0, 0) / 86400; }

}  // namespace

// Days 1 to 6 fall in week 0 and day 7 starts week 1, whatever the weekday; day 365 gives 52.
void F_DateGetWeek(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, -1, [](const tm& t) { return std::floor(DayOfYear(t) / 7.0); }); }
// The fallback 0 cannot be mistaken for a day, since days count from 1.
void F_DateGetDayOfYear(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, 0, [](const tm& t) { return double(DayOfYear(t)); }); }
void F_DateGetHourOfYear(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, 0, [](const tm& t) { return double(SecondOfYear(t) / 3600); }); }
void F_DateGetMinuteOfYear(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, 0, [](const tm& t) { return double(SecondOfYear(t) / 60); }); }
void F_DateGetSecondOfYear(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Get(r, c, a, 0, [](const tm& t) { return double(SecondOfYear(t)); }); }

// ---------------------------------------------------------------- spans and comparisons

void F_DateYearSpan(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Span(r, c, a, 0.0027378507871321013); }
// One fixed factor serves months of any length: 31 days give about 1.0185.
void F_DateMonthSpan(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Span(r, c, a, 0.03285420944558522); }
void F_DateWeekSpan(RValue& r, CInstance*, CInstance*, int c, RValue* a) { SpanDivided(r, c, a, 7.0); }
void F_DateDaySpan(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Span(r, c, a, 1.0); }
void F_DateHourSpan(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Span(r, c, a, 24.0); }
void F_DateMinuteSpan(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Span(r, c, a, 1440.0); }
void F_DateSecondSpan(RValue& r, CInstance*, CInstance*, int c, RValue* a) { Span(r, c, a, 86400.0); }

void F_DateCompareDateTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, Compare(DateArg(argc, args, 0), DateArg(argc, args, 1)));
}

void F_DateCompareDate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    SetResultReal(result, Compare(RealToInt32(DateArg(argc, args, 0)), RealToInt32(DateArg(argc, args, 1))));
}

void F_DateCompareTime(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    tm x{}, y{};
    // Both dates are broken down before either answer is looked at.
    const bool okX = BreakDown(DateArg(argc, args, 0), &x);
    const bool okY = BreakDown(DateArg(argc, args, 1), &y);
    const bool ok = okX && okY;
    // Seconds since midnight: 01:02:03 is 3 + 120 + 3600 = 3723.
    const int sx = x.tm_sec + 60 * x.tm_min + 3600 * x.tm_hour;
    const int sy = y.tm_sec + 60 * y.tm_min + 3600 * y.tm_hour;
    SetResultReal(result, ok ? Compare(sx, sy) : 0.0);
}

void F_DateDateOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    tm t{};
    int64_t seconds = 0;
    double answer = -1.0;
    if (BreakDown(DateArg(argc, args, 0), &t)) {
        // Gives midnight in the zone in use. DateFromSeconds still adds its half second, so the
        // result is not a whole number even in UTC.
        t.tm_hour = t.tm_min = t.tm_sec = 0;
        if (Rebuild(&t, &seconds)) answer = DateFromSeconds(seconds);
    }
    SetResultReal(result, answer);
}

void F_DateTimeOf(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    tm t{};
    int64_t seconds = 0;
    double answer = -1.0;
    if (BreakDown(DateArg(argc, args, 0), &t)) {
        // Moves the clock time to 1 January 1970: in UTC, 06:00 gives 25569.25 plus the half
        // second.
        t.tm_mday = 1;
        t.tm_mon = 0;
        t.tm_year = 70;
        // mktime ignores the weekday and day of the year it is given and fills in both itself.
        t.tm_wday = 4;
        t.tm_yday = 0;
        // East of Greenwich a local time early on that day is a negative count of seconds, which
        // Rebuild's errno test keeps apart from failure.
        if (Rebuild(&t, &seconds)) answer = DateFromSeconds(seconds);
    }
    SetResultReal(result, answer);
}

// ---------------------------------------------------------------- text

void F_DateDateTimeString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    tm t{};
    SetTextResult(result, BreakDown(DateArg(argc, args, 0), &t) ? WideFormat(L"%c", t) : "invalid time");
}

void F_DateTimeString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    tm t{};
    SetTextResult(result, BreakDown(DateArg(argc, args, 0), &t) ? WideFormat(L"%X", t) : "invalid time");
}

void F_DateDateString(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    tm t{};
    if (!BreakDown(DateArg(argc, args, 0), &t)) {
        SetTextResult(result, "invalid time");
        return;
    }
    char text[1024];
    if (std::strftime(text, sizeof text, "%x", &t) == 0) text[0] = '\0';
    SetTextResult(result, text);
}

// ---------------------------------------------------------------- calendar questions

void F_DateDaysInMonth(RValue& r, CInstance*, CInstance*, int c, RValue* a)
{
    Get(r, c, a, 0, [](const tm& t) { return double(DaysInMonth(t.tm_mon, t.tm_year + 1900)); });
}
void F_DateDaysInYear(RValue& r, CInstance*, CInstance*, int c, RValue* a)
{
    Get(r, c, a, 365, [](const tm& t) { return is_leap_year(t.tm_year + 1900) ? 366.0 : 365.0; });
}
void F_DateLeapYear(RValue& r, CInstance*, CInstance*, int c, RValue* a)
{
    Get(r, c, a, 0, [](const tm& t) { return is_leap_year(t.tm_year + 1900) ? 1.0 : 0.0; });
}

void F_DateIsToday(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    tm t{}, now{};
    // The clock goes through the same BreakDown as the argument, so both days are judged in the
    // same zone.
    const bool ok = BreakDown(DateArg(argc, args, 0), &t) && BreakDown(DateFromSeconds(int64_t(Timing_WallClock())), &now);
    SetResultReal(result, ok && t.tm_mon == now.tm_mon && t.tm_year == now.tm_year && t.tm_yday == now.tm_yday ? 1.0 : 0.0);
}

void F_DateSetTimezone(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    PaddedArgs<1> a(argc, args);
    // 0 selects local time, any other number UTC. Dates already held by scripts keep their value;
    // only how BreakDown and Rebuild treat them changes.
    g_bLocalTime = QFGetInt32(a.get(), 0) == 0;
    SetResultReal(result, 0.0);
}

void F_DateGetTimezone(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    SetResultReal(result, g_bLocalTime ? 0.0 : 1.0);
}
