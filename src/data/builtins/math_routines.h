// math_routines.h - the math rules shared by the math built-ins and called directly by compiled
// scripts: single-precision trigonometry with its snaps, directions and lengths in degrees,
// rounding, and min/max that keep the winning value's kind.
#pragma once

#include <cstdint>

struct RValue;

// The single-precision pi that every degree conversion uses.
constexpr float MATH_PI_F = 3.1415927f;

// A float result below 0.00001 in magnitude becomes 0.
float Math_SnapSmall(float r);
float Math_LengthdirX(float length, float direction);
float Math_LengthdirY(float length, float direction);
float Math_PointDirection(float x1, float y1, float x2, float y2);
float Math_AngleDifference(float a, float b);
double Math_DegToRad(double x);
double Math_Cos(double x);
double Math_Abs(double x);
double Math_Sign(double x);
// Ties to even through a 64-bit integer; NaN, infinities and values outside that range give 0.
double Math_Round(double x);
// The raw `result` becomes a copy of the greatest (least) of the values; 0 for none.
void Math_Max(RValue* result, int count, RValue** values);
void Math_Min(RValue* result, int count, RValue** values);
// The same over a built-in's arguments (each read under its own argument number); `result` is
// released first.
void Math_PickArgs(RValue* result, int count, RValue* args, bool greatest);
