// builtins_date.h - dates as days since 30 December 1899 (the fraction is the time of day),
// broken down and made by the C library's 64-bit time functions in local time or UTC.
#pragma once

#include <ctime>

// Registers the 49 date built-ins in their designed order (the misc family calls it).
void InitDateFunctions();
// Start-up and shut-down: the local-time flag returns to local.
void Date_Init();
void Date_Shutdown();

// The broken-down current time, local or UTC per the flag (valid until the next call).
const struct tm* Date_CurrentTm();
double Date_FromSeconds(double seconds);
