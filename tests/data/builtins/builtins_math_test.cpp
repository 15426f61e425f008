// The math built-ins through the registry: exact single-precision results with their snaps,
// ties-to-even rounding, min/max keeping the winner's kind, empty mean and median, the epsilon,
// type tests, the reported errors, and every name with its argument count.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "data/builtins/builtins_math.h"
#include "data/builtins/math_routines.h"
#include "runtime/code/function_registry.h"
#include "runtime/value/value_ops.h"
#include "support/builtin_call_fixture.h"

namespace {

// Registers the math functions after the base set-up, so that each test can reach a built-in by
// name and go through the same lookup a script's call would need. Most checks run from tables,
// where Call returns the value and an empty Mismatch means it agrees with the wanted one. Tests of
// signs of zero, the epsilon and the snaps also reach past the registry, to raw fields, the math
// routines and the MathEpsilon global.
class BuiltinsMathTest : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        InitMathFunctions();
    }
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// Pi rounded to single precision and then widened, which is the value degtorad(180) must give
// exactly. The double-precision pi would differ from it in the later digits.
const double kPiF = static_cast<double>(3.1415927f);

// Several rows fix a choice that is easy to break. The even-sized median takes the upper middle:
// 4, 1, 3, 2 sorts to 1, 2, 3, 4 and gives 3. angle_difference(10, 350) starts from -340 and wraps
// to 20. Directions treat y as growing downwards, so a target at (0, 10) lies at 270. max tells 2
// from 2.0000001 although they are closer than the default epsilon, and of equal candidates it
// keeps the earlier one.
TEST_F(BuiltinsMathTest, ExactResults) {
    struct Case {
        const char* name;
        std::vector<ValueDesc> args;
        ValueDesc want;
    } cases[] = {
        {"sin", {N(kPiF)}, N(0)},
        {"dsin", {N(360)}, N(0)},
        {"dsin", {N(180)}, N(0)},
        {"dcos", {N(90)}, N(0)},
        {"dcos", {N(270)}, N(0)},
        {"dsin", {N(30)}, N(static_cast<double>(0.5f))},
        {"darctan2", {N(0), N(-1)}, N(180)},
        {"darccos", {N(-1)}, N(180)},
        {"round", {N(0.5)}, N(0)},
        {"round", {N(1.5)}, N(2)},
        {"round", {N(2.5)}, N(2)},
        {"round", {N(-2.5)}, N(-2)},
        {"round", {N(-0.5)}, N(0)},
        {"round", {N(kNaN)}, N(0)},
        {"round", {N(1e300)}, N(0)},
        {"lengthdir_x", {N(10), N(0)}, N(10)},
        {"lengthdir_y", {N(10), N(90)}, N(-10)},
        {"lengthdir_x", {N(10), N(90)}, N(0)},
        {"point_direction", {N(0), N(0), N(0), N(10)}, N(270)},
        {"point_direction", {N(0), N(0), N(0), N(-10)}, N(90)},
        {"point_direction", {N(5), N(5), N(5), N(5)}, N(0)},
        {"point_direction", {N(0), N(0), N(-1), N(0)}, N(180)},
        {"point_direction", {N(0), N(0), N(1), N(-1)}, N(45)},
        {"point_distance", {N(0), N(0), N(3), N(4)}, N(5)},
        {"point_distance_3d", {N(1), N(1), N(1), N(3), N(4), N(7)}, N(7)},
        {"angle_difference", {N(10), N(350)}, N(20)},
        {"angle_difference", {N(350), N(10)}, N(-20)},
        {"sign", {N(kNaN)}, N(-1)},
        {"sign", {N(0)}, N(0)},
        {"sign", {N(-3)}, N(-1)},
        {"frac", {N(-3.25)}, N(-0.25)},
        {"sqr", {N(-3)}, N(9)},
        {"log2", {N(8)}, N(3)},
        {"logn", {N(10), N(1000)}, N(std::log(1000.0) / std::log(10.0))},
        {"power", {N(2), N(10)}, N(1024)},
        {"degtorad", {N(180)}, N(kPiF)},
        {"radtodeg", {N(kPiF)}, N(180)},
        {"clamp", {N(5), N(0), N(3)}, N(3)},
        {"lerp", {N(2), N(4), N(0.25)}, N(2.5)},
        {"mean", {}, N(0)},
        {"median", {}, N(0)},
        {"median", {N(5)}, N(5)},
        {"median", {N(4), N(1), N(3), N(2)}, N(3)},
        {"mean", {N(1), N(2), N(6)}, N(3)},
        {"max", {S("7"), N(3)}, S("7")},
        {"max", {N(2), N(2.0000001)}, N(2.0000001)},
        {"max", {N(1), L(5), N(5)}, L(5)},
        {"min", {N(1), N(kNaN), N(-1)}, N(-1)},
        {"max", {}, N(0)},
        {"min3", {N(3), I(1), N(2)}, I(1)},
        {"dot_product", {N(1), N(2), N(3), N(4)}, N(11)},
        {"dot_product_normalised", {N(2), N(0), N(5), N(0)}, N(1)},
        {"dot_product_3d", {N(1), N(2), N(3), N(4), N(5), N(6)}, N(32)},
        {"is_nan", {S("abc")}, N(0)},
        {"is_nan", {N(kNaN)}, N(1)},
        {"is_infinity", {N(-INFINITY)}, N(1)},
        {"is_real", {L(5)}, N(0)},
        {"is_bool", {B(1)}, N(1)},
        {"is_string", {S("x")}, N(1)},
        {"typeof", {L(5)}, S("int64")},
        {"real", {S("2.5")}, N(2.5)},
        {"bool", {N(0.6)}, B(1)},
        {"int64", {N(7.9)}, L(7)},
    };
    for (const Case& c : cases) {
        RValue r = Call(c.name, c.args);
        // Names repeat in the table, so a failure also prints the argument count to help find the
        // row.
        EXPECT_EQ(Mismatch(r, c.want), "") << c.name << " with " << c.args.size() << " arguments";
        // Some rows, such as typeof and max with a text, return strings, so the result is released
        // on each turn.
        Value_Free(&r);
    }
    EXPECT_FALSE(g_ErrorState.occurred);  // is_nan('abc') raised nothing
}

TEST_F(BuiltinsMathTest, SnapsAndSignsOfZero) {
    RValue r = Call("lengthdir_x", {N(10), N(90)});
    // The ExactResults table accepts this same call as 0 because -0 compares equal to 0, so the
    // sign needs a check of its own.
    EXPECT_TRUE(std::signbit(r.val));  // the tiny cosine's whole part is -0
    // The distance from the whole part decides the snap: 1.00003 is 0.00003 past 1 and drops to 1,
    // while 1.99999 is 0.99999 past 1 and stays, however near 2 it is. For negative values the
    // distance runs away from zero, so -2.00003 becomes -2.
    EXPECT_EQ(Math_LengthdirX(1.00003f, 0), 1.0f);
    EXPECT_EQ(Math_LengthdirX(1.99999f, 0), 1.99999f);  // only just beyond a whole number snaps
    EXPECT_EQ(Math_LengthdirX(-2.00003f, 0), -2.0f);
    r = Call("point_direction", {N(0), N(0), N(1), N(0)});
    // A target straight to the right is 0, not 360.
    EXPECT_EQ(r.val, 0);
    // Single-precision pi/2 is not exact, so a plain cosine would leave a tiny remainder here; the
    // routine must return a true zero.
    EXPECT_EQ(Math_Cos(Math_DegToRad(90)), 0.0);
}

TEST_F(BuiltinsMathTest, EpsilonAcceptsOnlyZeroToOne) {
    RValue r = Call("math_get_epsilon", {});
    EXPECT_EQ(r.val, 0.00001);
    // The upper bound is excluded, so 1.0 is refused like the negative value and NaN. A refused
    // value must leave the default in place.
    for (double bad : {1.0, -0.1, kNaN}) {
        Value_Free(&r);
        r = Call("math_set_epsilon", {N(bad)});
        r = Call("math_get_epsilon", {});
        EXPECT_EQ(r.val, 0.00001) << bad;
    }
    Call("math_set_epsilon", {N(0)});
    r = Call("math_get_epsilon", {});
    // Zero is accepted but stored as 1e-11, so the epsilon in force stays above zero.
    EXPECT_EQ(r.val, 1e-11);
    Call("math_set_epsilon", {N(0.5)});
    // Reads the global directly to show that the setter changes the variable itself and not only
    // what the getter reports.
    EXPECT_EQ(MathEpsilon, 0.5);
}

// NaN counts as outside the domain, and the degree variants report under the radian name: darcsin
// gives the arcsin message.
TEST_F(BuiltinsMathTest, DomainErrorsAreReportedAndGiveZero) {
    struct { const char* name; double x; const char* message; } cases[] = {
        {"sqrt", -1, "Cannot apply sqrt to negative number."},
        {"arcsin", 1.5, "Error in function arcsin()."},
        {"darcsin", kNaN, "Error in function arcsin()."},
        {"arccos", -2, "Error in function arccos()."},
        {"darccos", 2, "Error in function arccos()."},
    };
    for (const auto& c : cases) {
        // Neighbouring rows expect the same message, so one left over from the row before would
        // hide a call that reported nothing.
        ClearErrors();
        RValue r = Call(c.name, {N(c.x)});
        EXPECT_EQ(Mismatch(r, N(0)), "") << c.name;
        EXPECT_EQ(LastMessage(), c.message) << c.name;
    }
}

TEST_F(BuiltinsMathTest, EveryNameIsRegisteredWithItsCount) {
    // A count of -1 marks a function that takes a variable number of arguments.
    const std::pair<const char*, int> names[] = {
        {"is_bool", 1}, {"typeof", 1}, {"abs", 1}, {"round", 1}, {"arctan2", 2}, {"darctan2", 2},
        {"power", 2}, {"logn", 2}, {"min", -1}, {"max", -1}, {"min3", 3}, {"max3", 3}, {"mean", -1},
        {"median", -1}, {"clamp", 3}, {"lerp", 3}, {"real", 1}, {"bool", 1}, {"int64", 1}, {"ptr", 1},
        {"point_distance", 4}, {"point_distance_3d", 6}, {"dot_product_normalized", 4},
        {"dot_product_3d_normalised", 6}, {"math_set_epsilon", 1}, {"math_get_epsilon", 0},
        {"angle_difference", 2},
    };
    for (auto [name, argc] : names) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        // Starts at a count that no row expects, so a lookup that fails to fill it cannot pass by
        // chance.
        int count = -9;
        Code_Function_Get(id, nullptr, nullptr, &count);
        EXPECT_EQ(count, argc) << name;
    }
    int first = -1, last = -1;
    Code_Function_Find("is_bool", &first);
    Code_Function_Find("angle_difference", &last);
    // The first name holds id 0 and the last holds the highest id, so in this fixture nothing is
    // registered before or after the family.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, Code_Function_Count() - 1);
}

}  // namespace
