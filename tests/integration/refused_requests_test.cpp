// refused_requests_test.cpp - the memory manager's callers when a request fails: with failure
// injected into the manager, each caller answers its own way of "not done" (no id, no entry, the
// old state) and nothing is written through a null block. The cases run on a thread of their own
// that starts with the refusal installed, so that no request is served from a warm thread cache.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "data/ds/ds_map.h"
#include "gfx/texture/texture.h"
#include "gfx/texture/texture_table.h"
#include "runtime/instance/instance.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/object/hash_map.h"
#include "runtime/object/hash_table.h"
#include "runtime/value/value.h"
#include "runtime/vm/vm.h"

namespace {

// Requests of at least this many bytes fail; 1 fails them all.
std::atomic<size_t> g_refuseFrom{1};
std::atomic<int> g_reported{0};

bool RefuseLarge(size_t size) { return size >= g_refuseFrom.load(); }
void CountReport(const char* text, int) {
    if (std::strncmp(text, "Memory allocation failed", 24) == 0) ++g_reported;
}

class RefusedRequests : public ::testing::Test {
protected:
    void SetUp() override {
        g_reported = 0;
        MemoryManager::SetFailureCallback(CountReport);
    }
    void TearDown() override {
        MemoryManager::SetRefusalTest(nullptr);
        MemoryManager::SetFailureCallback(nullptr);
    }
    // Runs `body` on a fresh thread while every request from `from` bytes on fails.
    template <typename F>
    static void WhileRefused(size_t from, F body) {
        g_refuseFrom = from;
        MemoryManager::SetRefusalTest(RefuseLarge);
        std::thread worker(body);
        worker.join();
        MemoryManager::SetRefusalTest(nullptr);
    }
};

TEST_F(RefusedRequests, TexturesWithoutMemoryGiveNoIdAndKeepTheTable) {
    GR_TextureTable_InitModule();
    const std::vector<uint32_t> texels(64 * 64, 0xFF00FF00u);
    const auto* bytes = reinterpret_cast<const uint8_t*>(texels.data());
    const uint8_t alpha[6] = {0, 50, 100, 150, 200, 250};
    struct Case {
        const char* what;
        size_t refuseFrom;  // 1: the record too; 16000: only the 64 x 64 texels
    };
    for (const Case& c : {Case{"record", 1}, Case{"texels", 16000}}) {
        SCOPED_TRACE(c.what);
        int32_t fromData = 0, fromAlpha = 0, target = 0;
        CTexture* fromPixels = reinterpret_cast<CTexture*>(1);
        WhileRefused(c.refuseFrom, [&] {
            fromData = GR_Texture_CreateFromData(64, 64, bytes, texels.size() * 4);
            fromPixels = GR_D3D_CreateTextureFromPixels(texels.data(), 64, 64, nullptr);
            fromAlpha = c.refuseFrom == 1 ? GR_Texture_CreateAlpha(3, 2, alpha) : -1;
            target = GR_Texture_CreateRenderTarget(64, 64, false, false, 0);
        });
        EXPECT_EQ(fromData, -1);
        EXPECT_EQ(fromPixels, nullptr);
        EXPECT_EQ(fromAlpha, -1);
        EXPECT_EQ(target, -1);
        EXPECT_GT(g_reported.load(), 0);
    }
    // With memory again the same requests succeed, in the first slot: the refused ones took none.
    const int32_t id = GR_Texture_CreateFromData(64, 64, bytes, texels.size() * 4);
    EXPECT_EQ(id, 0);
    ASSERT_NE(GR_Texture_GetTexture(id), nullptr);
    EXPECT_EQ(GR_Texture_GetTexture(id)->texels[0], 0xFF00FF00u);
    GR_Texture_FreeAll();
    GR_TextureTable_ShutdownModule();
}

// A table whose growth is refused keeps what it holds, and takes keys while one entry stays empty
// (a full table would never end a probe): no insertion hangs or writes past the block.
TEST_F(RefusedRequests, HashTablesStayUsableWhenTheirBlocksAreRefused) {
    using IntMap = CHashMap<int32_t, int32_t, HashMapIntKey>;
    IntMap grown(8);
    for (int32_t k = 1; k <= 3; ++k) grown.Insert(k, k * 10);
    int32_t refusedFinds = 0, keptFinds = 0, countAfter = 0, chainCount = -1;
    bool chainFound = true, mapFound = true, freshFound = true;
    WhileRefused(1, [&] {
        for (int32_t k = 4; k <= 40; ++k) grown.Insert(k, k * 10);
        for (int32_t k = 1; k <= 40; ++k) {
            const int32_t* v = grown.Find(k);
            if (v && *v == k * 10) ++keptFinds;
        }
        countAfter = grown.Count();
        IntMap fresh(16);  // its first block refused
        fresh.Insert(7, 70);
        freshFound = fresh.Find(7) != nullptr;
        refusedFinds = fresh.Count();
        CHash chains(64);
        int value = 5;
        chains.Insert(3, &value);
        chainFound = chains.Find(3) != nullptr;
        chainCount = chains.Count();
        CDS_Map map;
        RValue key, value2;
        Value_InitUndefined(&key);
        Value_InitUndefined(&value2);
        Value_SetReal(&key, 1);
        Value_SetReal(&value2, 2);
        EXPECT_FALSE(map.Add(&key, &value2));
        mapFound = map.Find(&key) != nullptr;
    });
    EXPECT_EQ(grown.Capacity(), 8);
    EXPECT_EQ(countAfter, 7);  // one entry of the eight stays empty
    EXPECT_EQ(keptFinds, 7);
    EXPECT_FALSE(freshFound);
    EXPECT_EQ(refusedFinds, 0);
    EXPECT_FALSE(chainFound);
    EXPECT_EQ(chainCount, 0);
    EXPECT_FALSE(mapFound);
    // With memory again the refused table grows as usual.
    grown.Insert(41, 410);
    EXPECT_GT(grown.Capacity(), 8);
    ASSERT_NE(grown.Find(41), nullptr);
    EXPECT_EQ(*grown.Find(2), 20);
}

TEST_F(RefusedRequests, SmallRuntimeRecordsAreDoneWithoutWhenRefused) {
    InstanceAlarms alarms;
    int32_t count = -1;
    CInstance* self = reinterpret_cast<CInstance*>(0x1000);
    CInstance* other = reinterpret_cast<CInstance*>(0x2000);
    CInstance* selfAfter = nullptr;
    WhileRefused(1, [&] {
        alarms.Set(3, 30);  // its counter block refused: every alarm stays unset
        WithState state;
        CInstance* s = self;
        CInstance* o = other;
        count = VM_WithBegin(&state, &s, &o, -1);  // `with (self)`: the one-entry list refused
        EXPECT_FALSE(VM_WithNext(&state, &s));
        VM_WithEnd(&state, &s, &o);
        selfAfter = s;
    });
    EXPECT_EQ(alarms.Get(3), -1);
    EXPECT_FALSE(alarms.Any());
    EXPECT_EQ(count, 0);
    EXPECT_EQ(selfAfter, self);
    alarms.Set(3, 30);
    EXPECT_EQ(alarms.Get(3), 30);
}

}  // namespace
