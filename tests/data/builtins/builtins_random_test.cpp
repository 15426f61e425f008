// The random built-ins: two words per integer draw in their order, one per real draw and per
// choose, seeds that replay, ranges in either order, and the empty choose.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "data/builtins/builtins_math.h"
#include "data/builtins/builtins_random.h"
#include "runtime/code/function_registry.h"
#include "runtime/support/random.h"
#include "runtime/support/timing.h"
#include "support/builtin_call_fixture.h"

namespace {

// Brings up the generator and the timer before the functions are registered, and takes them down
// in reverse order ahead of the base fixture. The timer is there for randomize, which seeds from
// the clock. The tests compare what the built-ins return with raw words drawn from the same
// generator.
class BuiltinsRandomTest : public BuiltinCallFixture {
protected:
    void SetUp() override {
        BuiltinCallFixture::SetUp();
        Random_Init();
        Timing_Init();
        InitMathFunctions();
    }
    void TearDown() override {
        Timing_Shutdown();
        Random_Shutdown();
        BuiltinCallFixture::TearDown();
    }
};

// The 63-bit number that two words make, low word first.
int64_t TwoWords() {
    // Two statements fix the order of the draws; within a single expression C++ would not say
    // which call runs first.
    uint64_t low = Random_Next();
    // Dropping the top bit keeps the result non-negative, so the remainders taken from it are
    // never negative.
    uint64_t high = Random_Next() & 0x7fffffffu;
    return static_cast<int64_t>(high << 32 | low);
}

TEST_F(BuiltinsRandomTest, IntegerDrawsTakeTwoWordsLowFirst) {
    // The built-ins draw first; then the same seed is set again and the expected values are worked
    // out from the raw words. A draw that took one word too many or too few would shift the values
    // after it.
    Number("random_set_seed", {N(12345)});
    std::vector<double> got;
    got.push_back(Number("irandom", {N(1000)}));
    got.push_back(Number("irandom", {N(-7)}));
    got.push_back(Number("irandom_range", {N(10), N(1)}));
    got.push_back(Number("random", {N(2)}));
    got.push_back(Number("random_range", {N(5), N(3)}));
    Random_Seed(12345);
    std::vector<double> want;
    // Both bounds can occur, so irandom(1000) has 1001 outcomes, and irandom(-7) has eight, from 0
    // down to -7.
    want.push_back(static_cast<double>(TwoWords() % 1001));
    want.push_back(static_cast<double>(-(TwoWords() % 8)));
    // The bounds 10 and 1 are put in order first: low 1 and ten outcomes, giving 1 to 10.
    want.push_back(static_cast<double>(1 + TwoWords() % 10));
    // Dividing by 2 to the 32nd gives a fraction from 0 up to but not including 1, which is then
    // scaled by the span and moved to the lower bound.
    want.push_back(Random_Next() / 4294967296.0 * 2);
    want.push_back(Random_Next() / 4294967296.0 * 2 + 3);
    EXPECT_EQ(got, want);
}

TEST_F(BuiltinsRandomTest, SeedsReplayAndEdgesHold) {
    Number("random_set_seed", {N(4000000000.0)});
    // Read as a signed 32-bit number this seed would come back as -294967296.
    EXPECT_EQ(Number("random_get_seed", {}), 4000000000.0);  // unsigned
    std::vector<double> first;
    // Alternating the two kinds mixes one-word and two-word draws in the sequence that must
    // replay.
    for (int i = 0; i < 8; ++i) first.push_back(Number(i % 2 ? "irandom" : "random", {N(100)}));
    Number("random_set_seed", {N(4000000000.0)});
    std::vector<double> second;
    for (int i = 0; i < 8; ++i) second.push_back(Number(i % 2 ? "irandom" : "random", {N(100)}));
    EXPECT_EQ(first, second);

    // The draws follow on from the seed set above, so the 64 rounds give the same outcomes in
    // every run.
    std::set<double> zeroOrOne, zeroOrMinusOne;
    for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(Number("irandom", {N(0)}), 0);
        zeroOrOne.insert(Number("irandom", {N(1)}));
        zeroOrMinusOne.insert(Number("irandom", {N(-1)}));
        EXPECT_EQ(Number("irandom_range", {N(5), N(5)}), 5);
        EXPECT_EQ(Number("random_range", {N(3), N(3)}), 3);
        EXPECT_EQ(Number("random", {N(0)}), 0);
        double r = Number("irandom_range", {N(-2), N(2)});
        EXPECT_TRUE(r >= -2 && r <= 2);
    }
    EXPECT_EQ(zeroOrOne, (std::set<double>{0, 1}));
    EXPECT_EQ(zeroOrMinusOne, (std::set<double>{0, -1}));

    // irandom(0) and random(0) still consume their words.
    Random_Seed(9);
    Number("irandom", {N(0)});
    Number("random", {N(0)});
    uint32_t next = Random_Next();
    Random_Seed(9);
    // Two words for irandom(0) and one for random(0), so the fourth word must match.
    for (int i = 0; i < 3; ++i) Random_Next();
    EXPECT_EQ(Random_Next(), next);
}

TEST_F(BuiltinsRandomTest, ChooseCopiesOneArgumentAndNothingDrawsNothing) {
    Random_Seed(3);
    // Without arguments choose answers 0 and must leave the generator where it was.
    RValue r = Call("choose", {});
    EXPECT_EQ(Mismatch(r, N(0)), "");
    uint32_t next = Random_Next();
    Random_Seed(3);
    EXPECT_EQ(Random_Next(), next);  // the empty choose drew nothing

    r = Call("choose", {S("a")});
    EXPECT_EQ(Mismatch(r, S("a")), "");
    Value_Free(&r);
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        r = Call("choose", {S("x"), S("y"), S("z")});
        // The set takes its own copy of the text before the result is released.
        seen.insert(r.str->text);
        Value_Free(&r);
    }
    EXPECT_EQ(seen, (std::set<std::string>{"x", "y", "z"}));
}

TEST_F(BuiltinsRandomTest, RandomizeSeedsFromTheClockAndTheFamilyRegistersInOrder) {
    double seed = Number("randomize", {});
    // randomize returns the very seed it has put in place.
    EXPECT_EQ(Number("random_get_seed", {}), seed);
    EXPECT_EQ(Number("randomise", {}) >= 0, true);
    // The answer is 0 whether the flag is on or off.
    EXPECT_EQ(Number("random_use_old_version", {N(1)}), 0);
    EXPECT_EQ(Number("random_use_old_version", {N(0)}), 0);
    const char* names[] = {"random", "random_range", "irandom", "irandom_range", "random_use_old_version",
                           "random_set_seed", "random_get_seed", "randomize", "randomise"};
    int previous = -1;
    for (const char* name : names) {
        int id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id));
        // Only neighbours are compared, so the family may start at any id but must stay in one
        // unbroken run.
        if (previous >= 0) { EXPECT_EQ(id, previous + 1) << name; }
        previous = id;
    }
}

}  // namespace
