// script_boolean.h - Boolean.prototype with toString and valueOf, and the Boolean constructor
// (its call and construct routines are the core's wrapper makers).
#pragma once

void JS_Boolean_Setup();
