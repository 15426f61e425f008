// extension_thread_test.cpp - a native library's own threads posting asynchronous events through
// the routines handed to its "RegisterCallbacks" function, while the main thread makes and
// destroys ds maps and pumps the request list as every step does. Each event must arrive once,
// with the map its thread filled.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "data/file/file_names.h"
#include "ext/dll_functions.h"
#include "net/async/async_requests.h"
#include "runtime/value/value.h"

namespace {

struct PostedByExtension {
    int32_t subNumber;
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
};
std::vector<PostedByExtension> g_extensionEvents;

void CaptureExtensionEvent(int32_t subNumber) {
    PostedByExtension e{subNumber, {}, {}};
    if (CDS_Map* map = DsMap_Get(g_AsyncLoadMap)) {
        map->ForEach([&](const CDS_Map::Entry* entry) {
            const char* key = Value_StringTextOrNull(&entry->key);
            if (!key) return;
            if (const char* text = Value_StringTextOrNull(&entry->value)) e.texts[key] = text;
            else e.numbers[key] = entry->value.val;
        });
    }
    g_extensionEvents.push_back(std::move(e));
}

class ExtensionThreads : public ::testing::Test {
protected:
    void SetUp() override {
        const std::filesystem::path here = std::filesystem::read_symlink("/proc/self/exe").parent_path();
        LoadSave_Init();
        LoadSave_SetGameFolder((here.string() + "/").c_str());
        Ds_Init();
        Async_Init();
        Async_SetEventRaiser(CaptureExtensionEvent);
        g_extensionEvents.clear();
        // The routines start-up hands to every library.
        DLLCallbackRoutines routines;
        routines.postEvent = Async_PostEvent;
        routines.createMap = static_cast<int32_t (*)(int32_t, ...)>(DsMap_CreateFromPairs);
        routines.addReal = DsMap_AddRealLocked;
        routines.addString = DsMap_AddStringLocked;
        DLL_SetCallbackRoutines(routines);
    }
    void TearDown() override {
        DLL_Shutdown();
        DLL_SetCallbackRoutines({});
        Async_Shutdown();
        Async_SetEventRaiser(nullptr);
        Ds_Shutdown();
        LoadSave_Shutdown();
        g_extensionEvents.clear();
    }
};

TEST_F(ExtensionThreads, EventsPostedFromTheLibrarysThreadsArriveWholeBesideTheSteps) {
    const bool texts[4] = {true, true, true, true};
    ASSERT_GE(DLL_Define("ext_fixture.so", "RegisterCallbacks", 0, 4, texts, false), 0);
    // The library's own entry, as its threads call it (the same module: the loader counts it).
    void* module = dlopen(DLL_Path(0), RTLD_NOW);
    ASSERT_NE(module, nullptr) << dlerror();
    using PostFn = double (*)(double id, double eventNumber);
    auto post = reinterpret_cast<PostFn>(dlsym(module, "ext_post"));
    ASSERT_NE(post, nullptr);

    constexpr int kThreads = 3, kEach = 40, kEvent = 70;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([post, t] {
            for (int i = 0; i < kEach; ++i) post(t * kEach + i, kEvent);
        });
    // The steps meanwhile: script maps made and destroyed, the request list pumped (for thirty
    // seconds at most: a loaded machine may starve the posting threads).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (g_extensionEvents.size() < size_t(kThreads * kEach) && std::chrono::steady_clock::now() < giveUp) {
        const DsMapPair pair{"step", 1, nullptr};
        const int32_t scratch = DsMap_CreateFromPairs(1, &pair);
        DsMap_AddNumber(scratch, "more", 2);
        Async_ProcessRequests();
        DsMap_Destroy(scratch);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::thread& t : threads) t.join();
    Async_ProcessRequests();
    dlclose(module);

    ASSERT_EQ(g_extensionEvents.size(), size_t(kThreads * kEach));
    std::vector<int> seen(kThreads * kEach, 0);
    for (const PostedByExtension& e : g_extensionEvents) {
        EXPECT_EQ(e.subNumber, kEvent);
        const int id = int(e.numbers.at("id"));
        ASSERT_TRUE(id >= 0 && id < kThreads * kEach) << id;
        ++seen[size_t(id)];
        EXPECT_EQ(e.numbers.at("extra"), id * 2.0);
        EXPECT_EQ(e.texts.at("kind"), "posted");
        EXPECT_EQ(e.texts.at("note"), "added");
    }
    for (int id = 0; id < kThreads * kEach; ++id) EXPECT_EQ(seen[size_t(id)], 1) << "event " << id;
}

}  // namespace
