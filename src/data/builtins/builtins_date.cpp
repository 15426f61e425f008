// builtins_date.cpp - the date built-ins: creation, validation, arithmetic on broken-down
// fields, field extraction, spans, comparisons and locale texts. The C library's 64-bit time
// and the process's time zone are used throughout, so dates before 1970 work too.
#include "data/builtins/builtins_date.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <locale.h>
#include <tuple>

#include "data/builtins/builtin_table.h"
#include "runtime/support/error.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

constexpr double kUnixEpochDay = 25569;
constexpr double kSecondsPerDay = 86400;

bool g_local = true;  // breakdowns and creation in local time (else UTC)
struct tm g_current;

bool IsLeap(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t DaysInMonth(int64_t year, int32_t month) {
    static const int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

int64_t DateToSeconds(double date) { return static_cast<int64_t>(std::trunc((date - kUnixEpochDay) * kSecondsPerDay)); }

// Breaks a date down in UTC or local time; false when the library rejects the instant.
bool Breakdown(double date, bool local, struct tm* out) {
    if (!std::isfinite(date)) return false;
    double seconds = (date - kUnixEpochDay) * kSecondsPerDay;
    if (std::fabs(seconds) > 6.7e15) return false;  // beyond any year a broken-down time holds
    time_t t = static_cast<time_t>(DateToSeconds(date));
    return local ? localtime_r(&t, out) != nullptr : gmtime_r(&t, out) != nullptr;
}

// Seconds since the start of the year for the fields (0 for a negative year).
int64_t SecondsIntoYear(int64_t year, int32_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
    if (year < 0) return 0;
    int64_t before = 0;
    for (int32_t m = 1; m < month && m <= 12; ++m) before += DaysInMonth(year, m);
    return second + minute * 60 + hour * 3600 + day * 86400 + before * 86400 - 86400;
}

// The fields converted by mktime (local) or timegm (UTC); the runtime error when they cannot be.
double Create(struct tm fields, bool local) {
    fields.tm_isdst = -1;
    errno = 0;
    time_t t = local ? mktime(&fields) : timegm(&fields);
    if (t == static_cast<time_t>(-1) && errno != 0)
        Error_Runtime("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return Date_FromSeconds(static_cast<double>(t));
}

#define BUILTIN(name) void name(RValue* result, CInstance*, CInstance*, int argc, RValue* args)

BUILTIN(F_DateCurrent) { (void)argc; (void)args; Value_SetReal(result, Date_FromSeconds(static_cast<double>(time(nullptr)))); }

// The broken-down year (years since 1900) of a script's year, worked out wide: the year of the
// lowest integer lies 1900 below what the field holds, and is held at its lowest value. With
// `clampAt1900` years before 1900 count as 1900.
int TmYear(int32_t year, bool clampAt1900) {
    const int64_t since1900 = int64_t(year) - 1900;
    if (clampAt1900 && since1900 < 0) return 0;
    return since1900 < INT_MIN ? INT_MIN : static_cast<int>(since1900);
}

BUILTIN(F_DateCreateDatetime) {
    (void)argc;
    Value_SetReal(result, 0);
    struct tm f {};
    f.tm_year = TmYear(JXGI32(args, 0), true);
    f.tm_mon = JXGI32(args, 1) - 1;
    f.tm_mday = JXGI32(args, 2);
    f.tm_hour = JXGI32(args, 3);
    f.tm_min = JXGI32(args, 4);
    f.tm_sec = JXGI32(args, 5);
    Value_SetReal(result, Create(f, g_local));
}

BUILTIN(F_DateCreateDate) {
    (void)argc;
    Value_SetReal(result, 0);
    struct tm f {};
    f.tm_year = TmYear(JXGI32(args, 0), false);
    f.tm_mon = JXGI32(args, 1) - 1;
    f.tm_mday = JXGI32(args, 2);
    Value_SetReal(result, Create(f, g_local));
}

// A time of day alone is the fraction of a day it covers.
BUILTIN(F_DateCreateTime) {
    (void)argc;
    const int32_t arg0 = JXGI32(args, 0);
    const int32_t arg1 = JXGI32(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    double seconds = arg0 * 3600.0 + arg1 * 60.0 + arg2;
    Value_SetReal(result, seconds / kSecondsPerDay);
}

bool ValidDate(int32_t year, int32_t month, int32_t day) {
    return year >= 1 && month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}
bool ValidTime(int32_t hour, int32_t minute, int32_t second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

BUILTIN(F_DateValidDatetime) {
    (void)argc;
    const int32_t arg0 = JXGI32(args, 0);
    const int32_t arg1 = JXGI32(args, 1);
    const int32_t arg2 = JXGI32(args, 2);
    const int32_t arg3 = JXGI32(args, 3);
    const int32_t arg4 = JXGI32(args, 4);
    const int32_t arg5 = JXGI32(args, 5);
    bool ok = ValidDate(arg0, arg1, arg2) && ValidTime(arg3, arg4, arg5);
    Value_SetReal(result, ok ? 1 : 0);
}
BUILTIN(F_DateValidDate) {
    (void)argc;
    Value_SetReal(result, std::apply(ValidDate, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2)}) ? 1 : 0);
}
BUILTIN(F_DateValidTime) {
    (void)argc;
    Value_SetReal(result, std::apply(ValidTime, std::tuple{JXGI32(args, 0), JXGI32(args, 1), JXGI32(args, 2)}) ? 1 : 0);
}

// Seconds from 1970 past which no broken-down time is made (about 212 million years).
constexpr double kMaxDateSeconds = 6.7e15;

[[gnu::cold]] void ReportDateOutOfRange(int field) {
    static const char* const kNames[7] = {"date_inc_year", "date_inc_month", "date_inc_week", "date_inc_day",
                                          "date_inc_hour", "date_inc_minute", "date_inc_second"};
    Error_Runtime("%s :: the resulting date is past the supported range", kNames[field]);
}

// Adds to one field of the UTC breakdown. Years and months are normalised here and the other
// fields are added as seconds (the same as the library's normalisation in UTC), all in 64 bits,
// so no amount can overflow the breakdown's int fields; a result past the range is an error.
template <int Field>
BUILTIN(F_DateInc) {
    (void)argc;
    Value_SetReal(result, -1);
    struct tm f;
    if (!Breakdown(JXGR(args, 0), false, &f)) return;
    int64_t amount = JXGI32(args, 1);
    static constexpr int64_t kUnitSeconds[7] = {0, 0, 7 * 86400, 86400, 3600, 60, 1};
    double seconds;
    if (Field >= 2) {
        seconds = static_cast<double>(timegm(&f)) + static_cast<double>(amount * kUnitSeconds[Field]);
    } else {
        int64_t months = int64_t(f.tm_mon) + (Field == 1 ? amount : 0);
        int64_t year = int64_t(f.tm_year) + (Field == 0 ? amount : 0) + months / 12;
        months %= 12;
        if (months < 0) {
            months += 12;
            --year;
        }
        // Past any year the range holds (and safely inside the int field).
        if (year > 300000000 || year < -300000000) {
            ReportDateOutOfRange(Field);
            return;
        }
        f.tm_year = static_cast<int>(year);
        f.tm_mon = static_cast<int>(months);
        seconds = static_cast<double>(timegm(&f));
    }
    if (!(std::fabs(seconds) <= kMaxDateSeconds)) {
        ReportDateOutOfRange(Field);
        return;
    }
    Value_SetReal(result, Date_FromSeconds(seconds));
}

int64_t DayOfYear(const struct tm& f) {
    return SecondsIntoYear(f.tm_year + 1900LL, f.tm_mon + 1, f.tm_mday + 1, f.tm_hour, f.tm_min, f.tm_sec) / 86400;
}

// One number from the breakdown, or `fallback` when it fails.
template <int Field, int Fallback>
BUILTIN(F_DateGet) {
    (void)argc;
    struct tm f;
    if (!Breakdown(JXGR(args, 0), g_local, &f)) {
        Value_SetReal(result, Fallback);
        return;
    }
    int64_t year = f.tm_year + 1900LL;
    double v = 0;
    switch (Field) {
    case 0: v = static_cast<double>(year); break;
    case 1: v = f.tm_mon + 1; break;
    case 2: v = std::floor(static_cast<double>(DayOfYear(f)) / 7.0); break;
    case 3: v = f.tm_mday; break;
    case 4: v = f.tm_hour; break;
    case 5: v = f.tm_min; break;
    case 6: v = f.tm_sec; break;
    case 7: v = f.tm_wday; break;
    case 8: v = static_cast<double>(DayOfYear(f)); break;
    case 9: v = static_cast<double>(SecondsIntoYear(year, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec) / 3600); break;
    case 10: v = static_cast<double>(SecondsIntoYear(year, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec) / 60); break;
    case 11: v = static_cast<double>(SecondsIntoYear(year, f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec)); break;
    case 12: v = DaysInMonth(year, f.tm_mon + 1); break;
    case 13: v = IsLeap(year) ? 366 : 365; break;
    default: v = IsLeap(year) ? 1 : 0; break;
    }
    Value_SetReal(result, v);
}

template <int Per>
BUILTIN(F_DateSpan) {
    (void)argc;
    static const double kScale[] = {0.0027378507871321013, 0.03285420944558522, 0.14285714285714285, 1, 24, 1440, 86400};
    const double arg0 = JXGR(args, 0);
    const double arg1 = JXGR(args, 1);
    Value_SetReal(result, std::fabs(arg0 - arg1) * kScale[Per]);
}

double Order(double a, double b) { return a > b ? 1 : (a < b ? -1 : 0); }
double Fraction(double d) {
    double whole;
    return std::modf(d, &whole);
}

BUILTIN(F_DateCompareDatetime) {
    (void)argc;
    Value_SetReal(result, std::apply(Order, std::tuple{JXGR(args, 0), JXGR(args, 1)}));
}
BUILTIN(F_DateCompareDate) {
    (void)argc;
    Value_SetReal(result, std::apply(Order, std::tuple{JXGI32(args, 0), JXGI32(args, 1)}));
}
BUILTIN(F_DateCompareTime) {
    (void)argc;
    const double arg0 = JXGR(args, 0);
    const double arg1 = JXGR(args, 1);
    Value_SetReal(result, Order(Fraction(arg0), Fraction(arg1)));
}
BUILTIN(F_DateDateOf) { (void)argc; Value_SetReal(result, JXGI32(args, 0)); }
BUILTIN(F_DateTimeOf) { (void)argc; Value_SetReal(result, Fraction(JXGR(args, 0))); }

// The breakdown as the user's locale writes it, with the locale switched for this thread only.
template <char Form>
BUILTIN(F_DateString) {
    (void)argc;
    struct tm f;
    if (!Breakdown(JXGR(args, 0), g_local, &f)) {
        Value_AssignString(result, "invalid time");
        return;
    }
    const char format[3] = {'%', Form, 0};
    char text[1024] = {};
    locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
    if (user) {
        strftime_l(text, sizeof text, format, &f, user);
        freelocale(user);
    } else {
        strftime(text, sizeof text, format, &f);
    }
    Value_AssignString(result, text);
}

BUILTIN(F_DateIsToday) {
    (void)argc;
    struct tm f, now;
    time_t t = time(nullptr);
    bool ok = Breakdown(JXGR(args, 0), g_local, &f) &&
              (g_local ? localtime_r(&t, &now) != nullptr : gmtime_r(&t, &now) != nullptr);
    Value_SetReal(result, ok && f.tm_year == now.tm_year && f.tm_mon == now.tm_mon && f.tm_yday == now.tm_yday ? 1 : 0);
}

BUILTIN(F_DateSetTimezone) {
    (void)argc;
    g_local = JXGI32(args, 0) == 0;
    Value_SetReal(result, 0);
}
BUILTIN(F_DateGetTimezone) { (void)argc; (void)args; Value_SetReal(result, g_local ? 0 : 1); }

#undef BUILTIN

}  // namespace

void Date_Init() { g_local = true; }
void Date_Shutdown() { g_local = true; }

double Date_FromSeconds(double seconds) { return (seconds + 0.5) / kSecondsPerDay + kUnixEpochDay; }

const struct tm* Date_CurrentTm() {
    time_t t = time(nullptr);
    if (g_local) localtime_r(&t, &g_current);
    else gmtime_r(&t, &g_current);
    return &g_current;
}

void InitDateFunctions() {
    static constexpr BuiltinEntry kEntries[] = {
        {"date_current_datetime", F_DateCurrent, 0},
        {"date_current_date", F_DateCurrent, 0},
        {"date_current_time", F_DateCurrent, 0},
        {"date_create_datetime", F_DateCreateDatetime, 6},
        {"date_create_date", F_DateCreateDate, 3},
        {"date_create_time", F_DateCreateTime, 3},
        {"date_valid_datetime", F_DateValidDatetime, 6},
        {"date_valid_date", F_DateValidDate, 3},
        {"date_valid_time", F_DateValidTime, 3},
        {"date_inc_year", F_DateInc<0>, 2},
        {"date_inc_month", F_DateInc<1>, 2},
        {"date_inc_week", F_DateInc<2>, 2},
        {"date_inc_day", F_DateInc<3>, 2},
        {"date_inc_hour", F_DateInc<4>, 2},
        {"date_inc_minute", F_DateInc<5>, 2},
        {"date_inc_second", F_DateInc<6>, 2},
        {"date_get_year", F_DateGet<0, -1>, 1},
        {"date_get_month", F_DateGet<1, -1>, 1},
        {"date_get_week", F_DateGet<2, -1>, 1},
        {"date_get_day", F_DateGet<3, -1>, 1},
        {"date_get_hour", F_DateGet<4, -1>, 1},
        {"date_get_minute", F_DateGet<5, -1>, 1},
        {"date_get_second", F_DateGet<6, -1>, 1},
        {"date_get_weekday", F_DateGet<7, -1>, 1},
        {"date_get_day_of_year", F_DateGet<8, 0>, 1},
        {"date_get_hour_of_year", F_DateGet<9, 0>, 1},
        {"date_get_minute_of_year", F_DateGet<10, 0>, 1},
        {"date_get_second_of_year", F_DateGet<11, 0>, 1},
        {"date_year_span", F_DateSpan<0>, 2},
        {"date_month_span", F_DateSpan<1>, 2},
        {"date_week_span", F_DateSpan<2>, 2},
        {"date_day_span", F_DateSpan<3>, 2},
        {"date_hour_span", F_DateSpan<4>, 2},
        {"date_minute_span", F_DateSpan<5>, 2},
        {"date_second_span", F_DateSpan<6>, 2},
        {"date_compare_datetime", F_DateCompareDatetime, 2},
        {"date_compare_date", F_DateCompareDate, 2},
        {"date_compare_time", F_DateCompareTime, 2},
        {"date_date_of", F_DateDateOf, 1},
        {"date_time_of", F_DateTimeOf, 1},
        {"date_datetime_string", F_DateString<'c'>, 1},
        {"date_date_string", F_DateString<'x'>, 1},
        {"date_time_string", F_DateString<'X'>, 1},
        {"date_days_in_month", F_DateGet<12, 0>, 1},
        {"date_days_in_year", F_DateGet<13, 365>, 1},
        {"date_leap_year", F_DateGet<14, 0>, 1},
        {"date_is_today", F_DateIsToday, 1},
        {"date_set_timezone", F_DateSetTimezone, 1},
        {"date_get_timezone", F_DateGetTimezone, 0},
    };
    Builtins_AddTable<kEntries>();
}
