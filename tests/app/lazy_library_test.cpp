// Libraries opened at their first use: a library that is not there reports the loader's reason and
// stays closed (asked again, the same answer, no second attempt); one that is there opens once and
// its functions are called through the renamed call sites as if linked.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "platform/lazy_library.h"

namespace {

constinit LazyLibrary g_missing("librunner-no-such-library.so.0");
constinit LazyLibrary g_sdl("libSDL2-2.0.so.0");

TEST(LazyLibrary, MissingLibraryStaysClosedWithTheLoadersReason) {
    EXPECT_FALSE(LazyLibrary_IsOpen(g_missing));
    for (int attempt = 0; attempt < 2; ++attempt) {
        const char* error = nullptr;
        EXPECT_FALSE(LazyLibrary_Open(g_missing, &error));
        ASSERT_NE(error, nullptr);
        EXPECT_NE(std::string(error).find("librunner-no-such-library.so.0"), std::string::npos) << error;
        EXPECT_FALSE(LazyLibrary_IsOpen(g_missing));
    }
}

TEST(LazyLibrary, FunctionsResolveOnFirstCallAndAnswerAsTheLinkedOnes) {
    // The first call opens the library; the answers are those of the linked library (the same one).
    const int cpus = RUNNER_LAZY_FUNCTION(g_sdl, SDL_GetCPUCount)();
    EXPECT_TRUE(LazyLibrary_IsOpen(g_sdl));
    EXPECT_EQ(cpus, SDL_GetCPUCount());
    SDL_version version{};
    RUNNER_LAZY_FUNCTION(g_sdl, SDL_GetVersion)(&version);
    EXPECT_EQ(version.major, 2);
    EXPECT_TRUE(LazyLibrary_Open(g_sdl));
}

}  // namespace
