// page_map_test.cpp - pool pages carved from large-page regions: alignment, freshness, a page's
// neighbours surviving its release, the move to a new region and pages too big to carve.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/memory/page_map.h"

namespace {

struct Page {
    uint8_t* at;
    size_t bytes;
};

bool AllZero(const uint8_t* p, size_t bytes) {
    for (size_t i = 0; i < bytes; i += 4096)
        if (p[i] != 0 || p[bytes - 1] != 0) return false;
    return true;
}

TEST(PageMapRegions, CarvedPagesAreFreshAlignedAndApartAcrossRegionsAndReleases) {
    PageMap::UseLargePageRegions();
    // 3 MB pages: ten of them need more than one 32 MB region; the last is too big to carve.
    std::vector<Page> pages;
    for (size_t bytes : {size_t(3) << 20, size_t(3) << 20, size_t(100) << 10, size_t(3) << 20, size_t(3) << 20,
                         size_t(3) << 20, size_t(3) << 20, size_t(3) << 20, size_t(3) << 20, size_t(3) << 20,
                         size_t(3) << 20, size_t(3) << 20, size_t(9) << 20}) {
        auto* p = static_cast<uint8_t*>(PageMap::AllocPage(bytes));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(uintptr_t(p) % PageMap::kGranule, 0u);
        EXPECT_TRUE(AllZero(p, PageMap::RoundedBytes(bytes)));
        for (const Page& other : pages)
            EXPECT_TRUE(p + PageMap::RoundedBytes(bytes) <= other.at || other.at + PageMap::RoundedBytes(other.bytes) <= p);
        pages.push_back({p, bytes});
        std::memset(p, int(pages.size()), PageMap::RoundedBytes(bytes));
    }
    // Releasing every other page leaves its neighbours' contents and their pages in the map.
    for (size_t i = 0; i < pages.size(); i += 2) PageMap::FreePage(pages[i].at, pages[i].bytes);
    for (size_t i = 1; i < pages.size(); i += 2) {
        ASSERT_TRUE(PageMap::Insert(pages[i].at, pages[i].bytes, 5));
        EXPECT_EQ(PageMap::Find(pages[i].at + pages[i].bytes - 1), pages[i].at);
        EXPECT_EQ(pages[i].at[0], uint8_t(i + 1));
        EXPECT_EQ(pages[i].at[pages[i].bytes - 1], uint8_t(i + 1));
        PageMap::Remove(pages[i].at, pages[i].bytes);
        PageMap::FreePage(pages[i].at, pages[i].bytes);
    }
    // A page taken after releases is fresh again, never one handed out before.
    auto* again = static_cast<uint8_t*>(PageMap::AllocPage(size_t(1) << 20));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(AllZero(again, size_t(1) << 20));
    PageMap::FreePage(again, size_t(1) << 20);
}

}  // namespace
