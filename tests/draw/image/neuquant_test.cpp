// CNeuQuant (argument errors, learning, the sorted map and its search) and the GIF slot table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <vector>

#include "draw/image/gif_slots.h"
#include "draw/image/neuquant.h"
#include "support/runtime_error_fixture.h"

namespace {

// Checks a colour quantiser from its argument limits to its finished palette, then a table of
// pointer slots. A quantiser is used in a fixed order: construct it with a sample factor, hand it
// a frame with SetImage, call BuildIndex, then ask FindClosest for a position in the sorted map. A
// MapEntry holds blue, green and red, then the number the entry had before sorting. The slot table
// is global state, so its test brackets its work with Gif_InitSlots and Gif_ShutdownSlots.
class NeuQuantTest : public RuntimeErrorFixture {};

// Words 0xAABBGGRR from blue, green, red.
uint32_t Word(int b, int g, int r) {
    return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | uint32_t(r);
}

int Distance(const int32_t* entry, int b, int g, int r) {
    return std::abs(entry[0] - b) + std::abs(entry[1] - g) + std::abs(entry[2] - r);
}

TEST_F(NeuQuantTest, SampleFactorAndFrameSizeAreChecked) {
    struct Case { int32_t factor; bool ok; } factors[] = {{0, false}, {1, true}, {30, true}, {31, false}};
    for (const Case& c : factors) {
        ClearErrors();
        if (c.ok) {
            CNeuQuant q(c.factor);
            EXPECT_EQ(q.GetSampleFactor(), c.factor);
        } else {
            // The error leaves the constructor as an exception, so no quantiser exists afterwards
            // to ask about.
            EXPECT_THROW(CNeuQuant q(c.factor), ProcessExited) << c.factor;
            EXPECT_EQ(LastMessage(), "Sample must be 1..30");
        }
    }

    // 600 pixels cover the two accepted sizes of 503. The size -600 x -1 also multiplies to 600,
    // so a check of the product alone would let it through.
    std::vector<uint32_t> pixels(600, Word(1, 2, 3));
    struct Size { int32_t w, h; bool ok; } sizes[] = {
        {503, 1, true}, {1, 503, true}, {2, 251, false}, {502, 1, false}, {0, 600, false}, {-600, -1, false},
    };
    for (const Size& s : sizes) {
        ClearErrors();
        CNeuQuant q(30);
        if (s.ok) {
            q.SetImage(pixels.data(), s.w, s.h);
            EXPECT_EQ(q.GetPixelCount(), 503);
        } else {
            EXPECT_THROW(q.SetImage(pixels.data(), s.w, s.h), ProcessExited) << s.w << "x" << s.h;
            EXPECT_EQ(LastMessage(), "Gif too small");
            EXPECT_EQ(q.GetPixelCount(), 0);
        }
    }
}

TEST_F(NeuQuantTest, CapturedErrorsLeaveAQuantiserThatStillAnswers) {
    // With capture on, the error is left pending instead of thrown, so the calls below run on a
    // quantiser with a bad factor and no frame.
    g_ErrorState.capture = true;
    std::vector<uint32_t> pixels(10, Word(1, 2, 3));
    CNeuQuant q(0);
    EXPECT_TRUE(g_ErrorState.pending);
    q.SetImage(pixels.data(), 10, 1);
    EXPECT_EQ(q.GetPixelCount(), 0);
    q.BuildIndex();
    int32_t position = q.FindClosest(0, 0, 0);
    EXPECT_GE(position, 0);
    EXPECT_LT(position, 256);
    // The checks above are EXPECTs, which do not return early, so capture is switched off even
    // when one of them fails.
    g_ErrorState.capture = false;
}

TEST_F(NeuQuantTest, ASingleColourFrameTeachesOnlyTheBackgroundEntry) {
    const int b = 10, g = 200, r = 30;
    std::vector<uint32_t> pixels(40 * 30, Word(b, g, r));
    CNeuQuant q(30);
    q.SetImage(pixels.data(), 40, 30);
    q.BuildIndex();
    EXPECT_EQ(q.Neuron(2, 0), b);
    EXPECT_EQ(q.Neuron(2, 1), g);
    EXPECT_EQ(q.Neuron(2, 2), r);
    for (int i = 3; i < 256; ++i) {
        // Entries the frame did not teach still hold a grey ramp, from 0 at entry 3 to about 254
        // at entry 255. The comparison is exact, with no tolerance.
        double grey = 255.0 * (i - 3) / 253;
        ASSERT_EQ(q.Neuron(i, 0), grey) << i;
        ASSERT_EQ(q.Neuron(i, 1), grey) << i;
        ASSERT_EQ(q.Neuron(i, 2), grey) << i;
    }
    // The result is a position after sorting, not an entry number; the fourth value of the map
    // entry leads back to entry 2.
    int32_t position = q.FindClosest(b, g, r);
    ASSERT_GE(position, 0);
    EXPECT_EQ(q.MapEntry(position)[3], 2);
    EXPECT_EQ(Distance(q.MapEntry(position), b, g, r), 0);
    q.FreePixels();
}

TEST_F(NeuQuantTest, TheMapIsSortedByGreenAndTheSearchFindsTheNearestEntry) {
    // 64 x 64 of 16 colour blocks with a little noise.
    std::vector<uint32_t> pixels;
    uint32_t seed = 12345;
    auto next = [&seed] { seed = seed * 1103515245u + 12345u; return int((seed >> 16) % 7); };
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Row 20, column 40 falls in block 1 * 4 + 2 = 6.
            int block = (y / 16) * 4 + x / 16;
            // Drawn one by one: the order in which call arguments are evaluated differs between
            // compilers, and the image must not.
            const int nr = next(), ng = next(), nb = next();
            // Green needs the clamp: block 0 can reach 255 + 6 = 261, whose ninth bit would land
            // in blue.
            pixels.push_back(Word(std::min(255, block * 16 + nb), std::min(255, 255 - block * 15 + ng),
                                  std::min(255, (block * 77) % 256 + nr)));
        }
    }
    for (int32_t factor : {1, 10, 30}) {
        CNeuQuant q(factor);
        q.SetImage(pixels.data(), 64, 64);
        q.BuildIndex();
        std::set<int32_t> original;
        for (int i = 0; i < 256; ++i) {
            original.insert(q.MapEntry(i)[3]);
            for (int c = 0; c < 3; ++c) {
                ASSERT_GE(q.MapEntry(i)[c], 0);
                ASSERT_LE(q.MapEntry(i)[c], 255);
            }
            if (i > 0) {
                ASSERT_LE(q.MapEntry(i - 1)[1], q.MapEntry(i)[1]) << i;
            }
        }
        // 256 different numbers show that sorting neither lost nor repeated an entry.
        EXPECT_EQ(original.size(), 256u);

        // Every colour of the frame and a spread of others: the green-ordered search gives an
        // entry as near as any in the map.
        std::vector<uint32_t> probes(pixels.begin(), pixels.begin() + 512);
        for (int v = 0; v < 256; v += 5) probes.push_back(Word(v, 255 - v, (v * 7) % 256));
        for (uint32_t word : probes) {
            int b = int(word >> 16) & 0xFF, g = int(word >> 8) & 0xFF, r = int(word) & 0xFF;
            int32_t position = q.FindClosest(b, g, r);
            ASSERT_GE(position, 0);
            // Three channels differ by at most 3 * 255 = 765, so the first entry replaces this
            // start value.
            int best = 1000;
            for (int i = 0; i < 256; ++i) best = std::min(best, Distance(q.MapEntry(i), b, g, r));
            // Distances are compared, not positions, because several entries can be equally near.
            ASSERT_EQ(Distance(q.MapEntry(position), b, g, r), best) << factor << " " << std::hex << word;
        }
        // Learning brings every block's colour close to some entry.
        for (int block = 0; block < 16; ++block) {
            // The top left pixel of the block: block 6 gives 1 * 16 * 64 + 2 * 16 = 1056, which is
            // row 16, column 32.
            uint32_t word = pixels[size_t((block / 4) * 16 * 64 + (block % 4) * 16)];
            int b = int(word >> 16) & 0xFF, g = int(word >> 8) & 0xFF, r = int(word) & 0xFF;
            EXPECT_LE(Distance(q.MapEntry(q.FindClosest(b, g, r)), b, g, r), 24) << factor << " " << block;
        }
        q.FreePixels();
    }
}

TEST(GifSlotsTest, SlotsAreReusedAndTheTableDoubles) {
    Gif_InitSlots();
    int dummy[4];
    EXPECT_EQ(Gif_AllocSlot(), 0);
    EXPECT_EQ(Gif_SlotCapacity(), 1);
    EXPECT_EQ(Gif_AllocSlot(), 0);  // still empty
    // Allocating does not reserve a slot; storing a pointer in it does.
    Gif_SetSlot(0, &dummy[0]);
    EXPECT_EQ(Gif_AllocSlot(), 1);
    EXPECT_EQ(Gif_SlotCapacity(), 2);
    Gif_SetSlot(1, &dummy[1]);
    EXPECT_EQ(Gif_AllocSlot(), 2);
    EXPECT_EQ(Gif_SlotCapacity(), 4);
    EXPECT_EQ(Gif_GetSlot(3), nullptr);
    EXPECT_EQ(Gif_GetSlot(1), &dummy[1]);
    // Storing null frees the slot, and the next allocation finds it ahead of the empty slots 2 and
    // 3.
    Gif_SetSlot(0, nullptr);
    EXPECT_EQ(Gif_AllocSlot(), 0);
    EXPECT_EQ(Gif_GetSlot(-1), nullptr);
    EXPECT_EQ(Gif_GetSlot(4), nullptr);
    Gif_ShutdownSlots();
    EXPECT_EQ(Gif_SlotCapacity(), 0);
    // Allocation works again after a shutdown without another Gif_InitSlots.
    EXPECT_EQ(Gif_AllocSlot(), 0);
    Gif_ShutdownSlots();
}

}  // namespace
