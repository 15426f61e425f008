// The date built-ins with TZ=UTC: the day numbers of creation, normalised fields, validation,
// increments through the month's end, week numbers, dates before 1970, spans and comparisons.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "data/builtins/builtins_date.h"
#include "runtime/code/function_registry.h"
#include "support/builtin_call_fixture.h"

namespace {

// Calls the date built-ins by name with the process time zone forced to UTC, so the expected day
// numbers hold on any machine. SetUp saves the old TZ value and sets the new one before
// initialising the date module; TearDown shuts the module down and then puts the zone back. Number
// and Text wrap a call and unpack its result, and Date makes the day number that many tests start
// from.
class BuiltinsDateTest : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        const char* tz = std::getenv("TZ");
        // Copied into a string because the pointer from getenv may not survive the setenv below.
        m_savedTz = tz ? tz : "";
        // Kept apart from the text so that TearDown can tell an unset TZ from an empty one and
        // restore either.
        m_hadTz = tz != nullptr;
        setenv("TZ", "UTC", 1);
        // The C library takes up the changed TZ here; changing the environment alone need not
        // affect its later time conversions.
        tzset();
        Date_Init();
        InitDateFunctions();
    }
    void TearDown() override {
        Date_Shutdown();
        if (m_hadTz) setenv("TZ", m_savedTz.c_str(), 1);
        else unsetenv("TZ");
        tzset();
        BuiltinCallFixture::TearDown();
    }
    // Hides the fixture's own Number, hence the qualified call inside. It turns plain doubles into
    // argument descriptions.
    static double Number(const char* name, const std::vector<double>& numbers) {
        std::vector<ValueDesc> descs;
        for (double d : numbers) descs.push_back(N(d));
        return BuiltinCallFixture::Number(name, descs);
    }
    static std::string Text(const char* name, double date) {
        RValue result = Call(name, {N(date)});
        std::string t = result.Kind() == KIND_STRING ? result.str->text : "<none>";
        Value_Free(&result);
        return t;
    }
    static double Date(double y, double m, double d) { return Number("date_create_date", {y, m, d}); }

    std::string m_savedTz;
    bool m_hadTz = false;
};

TEST_F(BuiltinsDateTest, CreationAndFields) {
    // Day numbers count from 30 December 1899, which puts 1 January 1970 at 25569. Created dates
    // also carry half a second, 0.5 / 86400 of a day.
    EXPECT_DOUBLE_EQ(Date(1970, 1, 1), 25569 + 0.5 / 86400);
    EXPECT_EQ(Number("date_get_day", {Date(1970, 1, 1)}), 1);
    EXPECT_EQ(Number("date_get_year", {Date(1970, 1, 1)}), 1970);
    EXPECT_EQ(Number("date_get_weekday", {Date(1970, 1, 1)}), 4);  // a Thursday
    // February 2000 has 29 days, so the 30th rolls over to 1 March.
    double leap = Number("date_create_datetime", {2000, 2, 30, 0, 0, 0});
    EXPECT_EQ(Number("date_get_month", {leap}), 3);
    EXPECT_EQ(Number("date_get_day", {leap}), 1);
    double t = Number("date_create_datetime", {2021, 3, 4, 5, 6, 7});
    // The day of the year counts from one: 31 + 28 + 4 = 63. The hour, minute and second totals
    // build on the 62 days already completed, so the hour is 62 * 24 + 5 = 1493.
    struct { const char* name; double want; } fields[] = {
        {"date_get_year", 2021}, {"date_get_month", 3}, {"date_get_day", 4}, {"date_get_hour", 5},
        {"date_get_minute", 6}, {"date_get_second", 7}, {"date_get_day_of_year", 31 + 28 + 4},
        {"date_get_hour_of_year", (31 + 28 + 3) * 24 + 5}, {"date_get_minute_of_year", ((31 + 28 + 3) * 24 + 5) * 60 + 6},
        {"date_get_second_of_year", (((31 + 28 + 3) * 24 + 5) * 60 + 6) * 60 + 7}, {"date_days_in_month", 31},
        {"date_days_in_year", 365}, {"date_leap_year", 0},
    };
    for (const auto& f : fields) EXPECT_EQ(Number(f.name, {t}), f.want) << f.name;
    EXPECT_EQ(Number("date_days_in_month", {Date(2024, 2, 10)}), 29);
    // The week is the one-based day of the year divided by 7 and rounded down, whatever the
    // weekday: day 6 gives 0 and day 7 gives 1.
    EXPECT_EQ(Number("date_get_week", {Date(2021, 1, 6)}), 0);
    EXPECT_EQ(Number("date_get_week", {Date(2021, 1, 7)}), 1);
    // A bare time is the exact fraction of a day, without the half second that created dates
    // carry.
    EXPECT_EQ(Number("date_create_time", {12, 0, 0}), 0.5);
}

TEST_F(BuiltinsDateTest, ValidationAndIncrements) {
    // The year 2000 is a leap year because 400 divides it, while 1900 is not. Unlike creation,
    // validation does not roll fields over: month 13, 31 April and day 0 are all refused.
    struct { double y, m, d, want; } valid[] = {
        {2000, 2, 30, 0}, {2000, 2, 29, 1}, {1900, 2, 29, 0}, {2001, 13, 1, 0}, {2001, 4, 31, 0}, {2001, 4, 0, 0},
        {1969, 12, 31, 1},  // dates before 1970 are dates like any other
    };
    for (const auto& v : valid) EXPECT_EQ(Number("date_valid_date", {v.y, v.m, v.d}), v.want) << v.y << "-" << v.m << "-" << v.d;
    EXPECT_EQ(Number("date_valid_time", {23, 59, 59}), 1);
    EXPECT_EQ(Number("date_valid_time", {24, 0, 0}), 0);
    EXPECT_EQ(Number("date_valid_datetime", {2000, 1, 1, 0, -1, 0}), 0);

    // Only the month field moves, giving 31 February, which then normalises. With 28 days in
    // February 2001 that is 3 March; with 29 in 2004 it is 2 March.
    double march = Number("date_inc_month", {Date(2001, 1, 31), 1});
    EXPECT_EQ(Number("date_get_month", {march}), 3);
    EXPECT_EQ(Number("date_get_day", {march}), 3);
    double leapMarch = Number("date_inc_month", {Date(2004, 1, 31), 1});
    EXPECT_EQ(Number("date_get_day", {leapMarch}), 2);
    EXPECT_EQ(Number("date_get_day", {Number("date_inc_week", {Date(2001, 1, 31), 1})}), 7);
    EXPECT_EQ(Number("date_get_year", {Number("date_inc_year", {Date(2001, 1, 31), -3})}), 1998);
    EXPECT_EQ(Number("date_get_hour", {Number("date_inc_hour", {Date(2001, 1, 31), 25})}), 1);
    // A date that is not a number comes back as -1.
    EXPECT_EQ(Number("date_inc_day", {NAN, 1}), -1);
}

TEST_F(BuiltinsDateTest, DatesBefore1970Work) {
    // Clears earlier errors so that the flag checked below speaks for this one creation.
    ClearErrors();
    double d = Date(1965, 6, 15);
    EXPECT_FALSE(g_ErrorState.occurred);
    EXPECT_LT(d, 25569);
    EXPECT_EQ(Number("date_get_year", {d}), 1965);
    EXPECT_EQ(Number("date_get_month", {d}), 6);
    EXPECT_EQ(Number("date_get_day", {d}), 15);
    EXPECT_NE(Text("date_date_string", d), "invalid time");
    EXPECT_EQ(Text("date_date_string", NAN), "invalid time");
    // For NaN the year is -1, yet the days in the year fall back to 365.
    EXPECT_EQ(Number("date_get_year", {NAN}), -1);
    EXPECT_EQ(Number("date_days_in_year", {NAN}), 365);
}

// The lowest and highest integer years: the year's distance from 1900 is worked out without
// overflow. date_create_datetime counts years before 1900 as 1900; date_create_date keeps them.
TEST_F(BuiltinsDateTest, TheExtremeYearsMakeDatesOnTheirSideOf1900) {
    // These are the limits of a 32-bit int; taking 1900 from the lowest one would not fit in that
    // type.
    const double lowest = -2147483648.0, highest = 2147483647.0;
    EXPECT_DOUBLE_EQ(Number("date_create_datetime", {lowest, 1, 1, 0, 0, 0}),
                     Number("date_create_datetime", {1900, 1, 1, 0, 0, 0}));
    struct Case {
        const char* name;
        std::vector<double> args;
        bool below1900;
    };
    const Case cases[] = {
        {"date_create_date", {lowest, 1, 1}, true},
        {"date_create_date", {lowest + 1900, 1, 1}, true},
        {"date_create_date", {highest, 12, 31}, false},
        {"date_create_datetime", {highest, 12, 31, 23, 59, 59}, false},
    };
    // 1 January 1900 is day 2 plus the half second, and serves as the dividing line for the cases.
    const double at1900 = Date(1900, 1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.args[0]));
        double d = 0;
        // The error text is not compared; what counts is the side of 1900 on which the result
        // falls.
        ErrorOf([&] { d = Number(c.name, c.args); });
        if (c.below1900) EXPECT_LT(d, at1900);
        else EXPECT_GT(d, at1900);
    }
}

TEST_F(BuiltinsDateTest, SpansComparisonsAndTheZoneFlag) {
    // An average month is 365.25 / 12 = 30.4375 days, so these two dates lie exactly one month
    // apart.
    EXPECT_DOUBLE_EQ(Number("date_month_span", {100, 130.4375}), 1);
    EXPECT_DOUBLE_EQ(Number("date_year_span", {0, 365.25}), 1);
    // Spans have no sign: the later date comes first here and the answer is still 24.
    EXPECT_EQ(Number("date_hour_span", {2, 1}), 24);
    // The date comparison looks at whole days only, so 10.9 and 10.1 are equal. The time
    // comparison looks at fractions only, so 10.9 comes after 11.1.
    EXPECT_EQ(Number("date_compare_date", {10.9, 10.1}), 0);
    EXPECT_EQ(Number("date_compare_time", {10.9, 11.1}), 1);
    EXPECT_EQ(Number("date_compare_datetime", {1, 2}), -1);
    EXPECT_EQ(Number("date_date_of", {10.9}), 10);
    EXPECT_NEAR(Number("date_time_of", {10.25}), 0.25, 1e-12);
    EXPECT_EQ(Number("date_is_today", {Number("date_current_datetime", {})}), 1);
    EXPECT_EQ(Number("date_is_today", {Date(2001, 1, 1)}), 0);
    EXPECT_EQ(Number("date_get_timezone", {}), 0);
    Number("date_set_timezone", {1});
    EXPECT_EQ(Number("date_get_timezone", {}), 1);
    // With TZ at UTC the changed flag leaves the day number as it was.
    EXPECT_DOUBLE_EQ(Date(1970, 1, 2), 25570 + 0.5 / 86400);
    int first = -1, last = -1;
    Code_Function_Find("date_current_datetime", &first);
    Code_Function_Find("date_get_timezone", &last);
    // Pins the registration order: adding or removing an entry between these two functions changes
    // the distance. Had neither name been found, it would be 0.
    EXPECT_EQ(last - first, 48);
}

TEST_F(BuiltinsDateTest, IncrementsNeverOverflowAndPastTheRangeAreErrors) {
    // Amounts whose field sums pass the breakdown's int fields land on the right year; years past
    // about 212 million (the range a broken-down time is made for) are errors.
    const double start = Date(2001, 1, 31);
    struct Case {
        const char* name;
        double amount;
        double year;  // 0: the call is an error
    };
    // Expected years use the mean Gregorian year of 365.2425 days. For example, 4e8 weeks are
    // 2.8e9 days, more than a 32-bit int holds, and come to about 7.67 million years.
    const Case cases[] = {
        {"date_inc_week", 4e8, 2001 + 4e8 * 7 / 365.2425},
        {"date_inc_week", -4e8, 2001 - 4e8 * 7 / 365.2425},
        {"date_inc_day", 2e9, 2001 + 2e9 / 365.2425},
        {"date_inc_hour", 2e9, 2001 + 2e9 / 24 / 365.2425},
        {"date_inc_month", -2e9, 2001 - 2e9 / 12},
        {"date_inc_year", 2e8, 2001 + 2e8},
        {"date_inc_year", 2.2e8, 0},
        {"date_inc_year", 2e9, 0},
        {"date_inc_year", -2e9, 0},
    };
    for (const Case& c : cases) {
        double answer = 0;
        std::string error = ErrorOf([&] { answer = Number(c.name, {start, c.amount}); });
        // No case expects the real year 0, so it can mark an error; such a call has no answer
        // whose year could be checked.
        if (c.year == 0) {
            EXPECT_EQ(error, std::string(c.name) + " :: the resulting date is past the supported range") << c.name;
            continue;
        }
        EXPECT_EQ(error, "") << c.name << " " << c.amount;
        // The margin of 1.5 years absorbs the averaging and the start date's place within its
        // year.
        EXPECT_NEAR(Number("date_get_year", {answer}), c.year, 1.5) << c.name << " " << c.amount;
    }
    EXPECT_DOUBLE_EQ(Number("date_inc_week", {start, 2}), Number("date_inc_day", {start, 14}));
    // Thirteen months back from January 2001 crosses two year boundaries to December 1999, which
    // has a 31st, so the day stays.
    double back = Number("date_inc_month", {start, -13});
    EXPECT_EQ(Number("date_get_year", {back}), 1999);
    EXPECT_EQ(Number("date_get_month", {back}), 12);
    EXPECT_EQ(Number("date_get_day", {back}), 31);
}

}  // namespace
