// random_test.cpp - WELL512 sequences against values worked out by an independent
// re-implementation of the seeding and the step, and the integer and real draws.
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "runtime/support/random.h"

namespace {
struct Golden {
    int32_t seed;
    std::vector<uint32_t> first;  // the first words after Random_Seed(seed)
    uint32_t twentieth;
};

// Seed 10100 makes the first product negative, so its first state word is 0x7FFF80FC (the
// arithmetic shift's sign bits kept by the mask); a logical shift would give 0x80FC.
const Golden kGolden[] = {
    {0, {0xCDC05DCF, 0xF6780AEF, 0x41457DF1, 0xA5BC7F31, 0xE07406E7, 0x89D19EA2}, 0x18D3C34F},
    {12345, {0x6645F496, 0x2034EB28, 0x82082B01, 0x7A69ECF3, 0x6CE1A31E, 0x0AB9B14F}, 0x43F59344},
    {-7, {0x3A309741, 0x881D6D40, 0x591C37E0, 0x8A39F570, 0xC21186C7, 0xB44099F0}, 0xFDB3143C},
    {10100, {0xB5140501, 0x7069B282, 0x87DD25C3, 0x4364F1AD}, 0},
};

void ExpectSequence(const Golden& g) {
    for (size_t k = 0; k < g.first.size(); ++k) EXPECT_EQ(Random_Next(), g.first[k]) << "word " << k;
    if (g.twentieth == 0) return;
    for (size_t k = g.first.size(); k < 19; ++k) Random_Next();
    EXPECT_EQ(Random_Next(), g.twentieth);
}

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override { Random_Init(); }
    void TearDown() override { Random_Shutdown(); }
};
}  // namespace

TEST_F(RandomTest, SeededSequencesMatchGoldenWords) {
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.seed);
        Random_Seed(g.seed);
        EXPECT_EQ(Random_GetSeed(), g.seed);
        ExpectSequence(g);
    }
}

TEST_F(RandomTest, FreshStateIsSeedZeroAndReseedingRestarts) {
    EXPECT_EQ(Random_GetSeed(), 0);
    ExpectSequence(kGolden[0]);
    Random_Seed(12345);
    Random_Next();
    Random_Init();  // a second start-up begins the seed-0 sequence again
    ExpectSequence(kGolden[0]);
}

// The variant's bit (value 4) meets (a << 5), whose low five bits are always clear, so both
// constants draw the same words.
TEST_F(RandomTest, OldVariantDrawsTheSameWords) {
    Random_SetVariant(true);
    Random_Seed(12345);
    ExpectSequence(kGolden[1]);
    Random_SetVariant(false);
    Random_Seed(12345);
    ExpectSequence(kGolden[1]);
}

TEST_F(RandomTest, IntAndRealDrawOneWordEach) {
    const std::vector<uint32_t>& w = kGolden[0].first;
    struct Case { int32_t n; uint32_t expected; };
    const Case cases[] = {
        {10, w[0] % 10u}, {-10, w[1] % 10u}, {1, 0u}, {INT_MIN, w[3] % 0x80000000u}, {7, w[4] % 7u},
    };
    Random_Seed(0);
    for (const Case& c : cases) EXPECT_EQ(Random_Int(c.n), c.expected) << c.n;
    EXPECT_EQ(Random_Int(0), 0u);  // draws nothing: the next real uses word 5
    EXPECT_DOUBLE_EQ(Random_Real(1.0), w[5] / 4294967296.0);

    Random_Seed(0);
    EXPECT_DOUBLE_EQ(Random_Real(50.0), w[0] / 4294967296.0 * 50.0);
    Random_Seed(0);
    Random_Next();
    EXPECT_DOUBLE_EQ(Random_Real(-2.0), w[1] / 4294967296.0 * -2.0);
}

TEST_F(RandomTest, RealStaysBelowItsBound) {
    Random_Seed(99);
    for (int i = 0; i < 10000; ++i) {
        const double r = Random_Real(1.0);
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}
