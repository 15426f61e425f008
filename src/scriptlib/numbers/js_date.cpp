// js_date.cpp - the Date object: UTC-only time values, the constructor, Date.UTC, Date.parse of
// the ISO subset and toISOString; the remaining prototype methods answer "unimplemented function".
#include "scriptlib/numbers/js_date.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/gc/gc.h"
#include "runtime/object/script_ref.h"
#include "runtime/script/property_iterator.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/value/arg_readers.h"
#include "scriptlib/library/script_global.h"
#include "scriptlib/library/script_library_util.h"

namespace {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
constexpr double kTimeLimit = 8.64e15;
// The mean Gregorian year, only to start the year search near its answer.
constexpr double kMsPerMeanYear = 365.2425 * kMsPerDay;
constexpr double kLargestSteppedYear = 1e15;

// The NaN every date routine answers (one bit pattern, set before anything else runs).
double g_dateNaN = 0;

const char* const kPrototypeMethods[] = {
    "toString", "toDateString", "toTimeString", "toLocaleString", "toLocaleDateString", "toLocaleTimeString",
    "valueOf", "getTime", "getFullYear", "getUTCFullYear", "getMonth", "getUTCMonth", "getDate", "getUTCDate",
    "getDay", "getUTCDay", "getHours", "getUTCHours", "getMinutes", "getUTCMinutes", "getSeconds",
    "getUTCSeconds", "getMilliseconds", "getUTCMilliseconds", "getTimezoneOffset", "setTime", "setMilliseconds",
    "setUTCMilliseconds", "setSeconds", "setUTCSeconds", "setMinutes", "setUTCMinutes", "setHours",
    "setUTCHours", "setDate", "setUTCDate", "setMonth", "setUTCMonth", "setFullYear", "setUTCFullYear",
    "toUTCString", "toISOString", "toJSON",
};

// Every exponent bit set: an infinity or a NaN.
bool NotFinite(double d) { return !std::isfinite(d); }

// x modulo m in 0 .. m - 1 (floor-based, so times before the epoch count backwards).
double FloorMod(double x, double m) { return x - m * std::floor(x / m); }

// Day within the year (0-based) and the leap flag of t's year.
void DayInYear(double t, double* day, int* leap) {
    const double year = JS_Date_YearFromTime(t);
    *day = std::floor(t / kMsPerDay) - JS_Date_DayFromYear(year);
    *leap = JS_Date_DaysInYear(year) == 366 ? 1 : 0;
}

// The first day of each month in a common year.
const int kMonthStart[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// The components of the constructor and of Date.UTC, with their defaults, two-digit years moved
// into the 1900s.
void ReadComponents(int32_t argc, const RValue* args, double c[7]) {
    const double defaults[7] = {0, 0, 1, 0, 0, 0, 0};
    for (int i = 0; i < 7; ++i) c[i] = i < argc ? JXGR(args, i) : defaults[i];
    if (!std::isnan(c[0]) && c[0] >= 0 && c[0] <= 99) c[0] += 1900;
}

double TimeOfComponents(const double c[7]) {
    return JS_Date_TimeClip(JS_Date_MakeDate(JS_Date_MakeDay(c[0], c[1], c[2]), JS_Date_MakeTime(c[3], c[4], c[5], c[6])));
}

// The ISO-subset reader: fixed-width decimal fields, each stored only once all its digits match.
struct DateTextReader {
    UTF8Reader utf8;
    uint32_t current = 0;
    bool atEnd = false;

    explicit DateTextReader(const char* text) : utf8{text, 0, 0} {
        int32_t n = 0;
        while (text[n]) ++n;
        utf8.length = n;
        Advance();
    }
    void Advance() {
        atEnd = utf8.cursor >= utf8.length;
        current = atEnd ? 0 : JS_UTF8NextCodePoint(&utf8);
    }
    bool Take(char c) {
        if (atEnd || current != static_cast<uint32_t>(c)) return false;
        Advance();
        return true;
    }
    // Exactly `width` digits "0" to "9" (nothing else counts as a digit).
    bool Digits(int width, double* out) {
        double v = 0;
        for (int i = 0; i < width; ++i) {
            if (atEnd || current < '0' || current > '9') return false;
            v = v * 10 + (current - '0');
            Advance();
        }
        *out = v;
        return true;
    }
};

void SetResultNumber(RValue* result, double d) {
    Value_Free(result);
    result->flags = 0;
    result->kind = KIND_NUMBER;
    result->val = d;
}

void SetResultText(RValue* result, const char* text) {
    Value_Free(result);
    Value_AssignString(result, text);
}

}  // namespace

double JS_Date_DayFromYear(double y) {
    return 365.0 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double JS_Date_DaysInYear(double y) {
    if (std::fmod(y, 4) != 0) return 365;
    if (std::fmod(y, 100) == 0 && std::fmod(y, 400) != 0) return 365;
    return 366;
}

double JS_Date_TimeFromYear(double y) { return JS_Date_DayFromYear(std::floor(y)) * kMsPerDay; }

// The largest year whose start is at or before t. Starts from the mean-year estimate and corrects
// by single years, so the answer is that of a year-by-year walk from 1970 at a fixed cost.
double JS_Date_YearFromTime(double t) {
    if (NotFinite(t)) return g_dateNaN;
    double y = std::floor(t / kMsPerMeanYear) + 1970;
    // Far past any date a time value can clip to, single years are below the double's resolution.
    if (std::fabs(y) > kLargestSteppedYear) return y;
    while (JS_Date_TimeFromYear(y) > t) y -= 1;
    while (JS_Date_TimeFromYear(y + 1) <= t) y += 1;
    return y;
}

double JS_Date_MonthFromTime(double t) {
    double d;
    int leap;
    DayInYear(t, &d, &leap);
    if (d < 31) return 0;
    for (int m = 1; m < 11; ++m)
        if (d < kMonthStart[m + 1] + leap) return m;
    return 11;
}

double JS_Date_DateFromTime(double t) {
    double d;
    int leap;
    DayInYear(t, &d, &leap);
    const int month = static_cast<int>(JS_Date_MonthFromTime(t));
    if (month == 0) return d + 1;
    if (month == 1) return d - 30;
    return d - (kMonthStart[month] - 1) - leap;
}

double JS_Date_MakeTime(double hours, double minutes, double seconds, double milliseconds) {
    if (NotFinite(hours) || NotFinite(minutes) || NotFinite(seconds) || NotFinite(milliseconds)) return g_dateNaN;
    return std::floor(hours) * kMsPerHour + std::floor(minutes) * kMsPerMinute + std::floor(seconds) * kMsPerSecond +
           std::floor(milliseconds);
}

double JS_Date_MakeDay(double year, double month, double date) {
    if (NotFinite(year) || NotFinite(month) || NotFinite(date)) return g_dateNaN;
    const double y = std::floor(year), m = std::floor(month);
    const double ym = y + std::floor(m / 12);
    const int mn = static_cast<int>(m - 12 * std::floor(m / 12));
    double day = JS_Date_DayFromYear(ym) + kMonthStart[mn];
    if (mn > 1 && JS_Date_DaysInYear(ym) == 366) day += 1;
    return day + std::floor(date) - 1;
}

double JS_Date_MakeDate(double day, double time) {
    if (NotFinite(day) || NotFinite(time)) return g_dateNaN;
    return day * kMsPerDay + time;
}

double JS_Date_TimeClip(double t) {
    if (NotFinite(t) || std::fabs(t) > kTimeLimit) return g_dateNaN;
    return std::floor(t);
}

double JS_Date_ParseText(const char* text) {
    double year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
    double offsetHours = 0, offsetMinutes = 0, sign = 1;
    DateTextReader r(text ? text : "");
    // Each field is kept as soon as its digits are read; the first mismatch ends the date part.
    const bool throughMinutes = r.Digits(4, &year) && r.Take('-') && r.Digits(2, &month) && r.Take('-') &&
                                r.Digits(2, &day) && r.Take('T') && r.Digits(2, &hours) && r.Take(':') &&
                                r.Digits(2, &minutes);
    const bool withMilliseconds =
        throughMinutes && r.Take(':') && r.Digits(2, &seconds) && r.Take('.') && r.Digits(3, &ms);
    if (withMilliseconds) {
        if (!r.atEnd && (r.current == '+' || r.current == '-')) {
            const double s = r.current == '-' ? -1 : 1;
            r.Advance();
            if (r.Digits(2, &offsetHours)) {
                sign = s;
                // Anything but two digits after the colon counts as no minutes.
                if (r.Take(':') && !r.Digits(2, &offsetMinutes)) offsetMinutes = 0;
            }
        }
    }
    const double local = JS_Date_MakeDate(JS_Date_MakeDay(year, month - 1, day), JS_Date_MakeTime(hours, minutes, seconds, ms));
    return local - sign * JS_Date_MakeTime(offsetHours, offsetMinutes, 0, 0);
}

void JS_NewDateObject(RValue* result, double timeValue) {
    Value_Free(result);
    JXScriptObject* date = JS_NewOrdinaryObject(result);
    JS_MakeOrdinary(date, JS_Prototypes().datePrototype, "Date");
    date->AddReal("[[PrimitiveValue]]", timeValue, 0);
}

void JS_Date_now(RValue* result, CInstance*, CInstance*, int32_t, RValue*) {
    SetResultNumber(result, static_cast<double>(std::time(nullptr)) * 1000.0);
}

void JS_Date_Construct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    double t;
    if (argc == 0) {
        RValue now;
        Value_InitUndefined(&now);
        JS_Date_now(&now, self, other, 0, nullptr);
        t = now.val;
    } else if (argc == 1) {
        if (args[0].kind == KIND_STRING) {
            RValue parsed;
            Value_InitUndefined(&parsed);
            JS_Date_parse(&parsed, self, other, argc, args);
            t = parsed.val;
        } else {
            t = JXGR(args, 0);  // one number is taken as it is, without clipping
        }
    } else {
        double c[7];
        ReadComponents(argc, args, c);
        t = JS_ExceptionPending() ? 0 : TimeOfComponents(c);
    }
    JS_NewDateObject(result, t);
}

void JS_Date_Call(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    JSHeldValue date;
    JS_Date_Construct(&date.v, self, other, argc, args);
    Value_Free(result);
    Value_InitUndefined(result);
    F_JS_ToString(result, &date.v);
}

void JS_Date_UTC(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    double c[7];
    ReadComponents(argc, args, c);
    SetResultNumber(result, TimeOfComponents(c));
}

void JS_Date_parse(RValue* result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // A missing argument reads as the empty text: the epoch.
    SetResultNumber(result, JS_Date_ParseText(argc > 0 ? JXGS(args, 0) : ""));
}

void JS_Date_toISOString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    JXObjectBase* obj = JS_AsObject(self);
    const RValue* member = obj && obj->HasVariable("[[PrimitiveValue]]") ? obj->FindVariable("[[PrimitiveValue]]") : nullptr;
    if (!member) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    const double t = member->val;
    // An invalid date, or one whose year leaves the 32-bit field, has no ISO text.
    const double year = JS_Date_YearFromTime(t);
    if (NotFinite(t) || !(year >= INT32_MIN && year <= INT32_MAX)) {
        JS_ThrowRangeError("NoMessage");
        return;
    }
    char text[1024];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", static_cast<int32_t>(year),
                  static_cast<int32_t>(JS_Date_MonthFromTime(t) + 1), static_cast<int32_t>(JS_Date_DateFromTime(t)),
                  static_cast<int32_t>(FloorMod(std::floor(t / kMsPerHour), 24)),
                  static_cast<int32_t>(FloorMod(std::floor(t / kMsPerMinute), 60)),
                  static_cast<int32_t>(FloorMod(std::floor(t / kMsPerSecond), 60)), static_cast<int32_t>(FloorMod(t, 1000)));
    SetResultText(result, text);
}

void JS_Date_Setup() {
    g_dateNaN = JS_Lib_DoubleFromBits(0x7FFFFFFFFFFFFFFFull);
    RuntimePrototypes& p = JS_Prototypes();
    JSHeldValue holder;
    JXScriptObject* proto = JS_NewOrdinaryObject(&holder.v);
    proto->SetClassName("Date");
    p.datePrototype = proto;
    GC_PushContext(proto);
    for (const char* name : kPrototypeMethods) {
        const bool iso = std::strcmp(name, "toISOString") == 0;
        JS_Lib_AddFunction(proto, name, iso ? JS_Date_toISOString : JS_Unimplemented, 0, 6);
    }
    JSHeldValue ctorValue;
    CScriptRef* ctor = JS_NewBuiltinFunction(&ctorValue.v, JS_Date_Call, 7, JS_ConstructThrough<JS_Date_Construct>);
    JS_SetObjectMember(ctor, JS_PrototypeMember(), proto, PROP_CONFIGURABLE | PROP_WRITABLE);
    JS_Lib_AddFunction(ctor, "now", JS_Date_now, 0, 0);
    JS_Lib_AddFunction(ctor, "UTC", JS_Date_UTC, 7, 0);
    JS_Lib_AddFunction(ctor, "parse", JS_Date_parse, 0, 0);
    proto->AddValue("constructor", &ctorValue.v, 0);
    if (p.globalObject) p.globalObject->AddValue("Date", &ctorValue.v, 0);
    GC_PopContext();
}
