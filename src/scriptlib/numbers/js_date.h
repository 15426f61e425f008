// js_date.h - the script-visible Date constructor and prototype, and the UTC date arithmetic
// behind them (time values are milliseconds since 1970-01-01T00:00:00 UTC; no local time zone).
#pragma once

#include <cstdint>

#include "runtime/value/value.h"

class CInstance;

// Makes Date.prototype and the Date constructor with now, UTC and parse; binds the global "Date".
void JS_Date_Setup();

void JS_Date_Construct(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Date_Call(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Date_now(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Date_UTC(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Date_parse(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_Date_toISOString(RValue* result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// A new Date object holding the time value, made into result.
void JS_NewDateObject(RValue* result, double timeValue);

// The calendar arithmetic over doubles; every helper answers NaN for non-finite input where the
// date rules say so.
double JS_Date_DayFromYear(double y);
double JS_Date_DaysInYear(double y);
double JS_Date_TimeFromYear(double y);
double JS_Date_YearFromTime(double t);
double JS_Date_MonthFromTime(double t);
double JS_Date_DateFromTime(double t);
double JS_Date_MakeTime(double hours, double minutes, double seconds, double milliseconds);
double JS_Date_MakeDay(double year, double month, double date);
double JS_Date_MakeDate(double day, double time);
double JS_Date_TimeClip(double t);
// The time value of an ISO-subset text ("YYYY-MM-DDTHH:MM:SS.mmm+HH:MM", any tail may be missing).
double JS_Date_ParseText(const char* text);
