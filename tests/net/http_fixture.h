// http_fixture.h - the request list, the HTTP client and the ds and buffer tables started for a
// test, a save area under a temporary folder, one plain test server for the suite, and every
// asynchronous event the pump raises captured with a copy of its map (and of the response-header
// map it names), since both are gone after the event.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "data/buffer/buffer_async.h"
#include "data/buffer/buffer_table.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_tables.h"
#include "data/file/file_names.h"
#include "data/file/platform_files.h"
#include "input/dialogs.h"
#include "net/async/async_requests.h"
#include "net/builtins_http.h"
#include "net/http/http_client.h"
#include "net/http_server.h"
#include "support/builtin_call_fixture.h"

// One delivered event: its sub-number and its map's pairs (numbers and texts apart).
struct CapturedEvent {
    int32_t subNumber = 0;
    int32_t mapIndex = -1;
    std::map<std::string, double> numbers;
    std::map<std::string, std::string> texts;
    std::map<std::string, std::string> headers;  // the map named by "response_headers"

    double Number(const std::string& key) const {
        auto it = numbers.find(key);
        return it == numbers.end() ? -999 : it->second;
    }
    std::string Text(const std::string& key) const {
        auto it = texts.find(key);
        return it == texts.end() ? "<none>" : it->second;
    }
};

inline std::vector<CapturedEvent> g_capturedEvents;

inline void CopyMap(int32_t index, std::map<std::string, double>* numbers, std::map<std::string, std::string>* texts) {
    CDS_Map* map = DsMap_Get(index);
    if (!map) return;
    map->ForEach([&](const CDS_Map::Entry* e) {
        const char* key = Value_StringTextOrNull(&e->key);
        if (!key) return;
        if (const char* text = Value_StringTextOrNull(&e->value))
            (*texts)[key] = text;
        else
            (*numbers)[key] = e->value.val;
    });
}

inline void CaptureEvent(int32_t subNumber) {
    CapturedEvent e;
    e.subNumber = subNumber;
    e.mapIndex = g_AsyncLoadMap;
    CopyMap(g_AsyncLoadMap, &e.numbers, &e.texts);
    auto headers = e.numbers.find("response_headers");
    if (headers != e.numbers.end()) {
        std::map<std::string, double> unused;
        CopyMap(int32_t(headers->second), &unused, &e.headers);
    }
    g_capturedEvents.push_back(std::move(e));
}

class HttpFixture : public BuiltinCallFixture {
protected:
    static inline std::filesystem::path s_serverFolder;
    static inline std::unique_ptr<TestHttpServer> s_server;

    static void SetUpTestSuite() {
        char pattern[] = "/tmp/http_server_XXXXXX";
        s_serverFolder = mkdtemp(pattern);
        s_server = std::make_unique<TestHttpServer>(s_serverFolder);
    }
    static void TearDownTestSuite() {
        s_server.reset();
        std::filesystem::remove_all(s_serverFolder);
    }

    void SetUp() override {
        BuiltinCallFixture::SetUp();
        if (s_server) {
            ASSERT_GT(s_server->Port(), 0) << "the test server did not start (python3 missing?)";
        }
        Ds_Init();
        Buffer_Init();
        AsyncSaveLoad_Init();
        Dialog_Init();
        HTTP_Init();
        Async_Init();
        Async_SetEventRaiser(CaptureEvent);
        Function_Http_Register();
        g_capturedEvents.clear();
        char pattern[] = "/tmp/http_test_XXXXXX";
        m_root = mkdtemp(pattern);
        std::filesystem::create_directories(m_root / "save");
        LoadSave_Init();
        LoadSave_SetSaveArea((m_root / "save/").c_str());
        LoadSave_SetWorkingFolder((m_root / "game/").c_str());
        // The process works two folders down in the test's own folder, so that a name leading
        // up and out ("../../x") names a place inside it, wherever the test was started.
        m_previousFolder = std::filesystem::current_path();
        std::filesystem::create_directories(m_root / "game" / "in");
        Files_SetWorkingDirectory((m_root / "game" / "in").string());
    }
    void TearDown() override {
        Async_Shutdown();
        Async_SetEventRaiser(nullptr);
        Async_SetPumpParts({});
        HTTP_SetCAFile("");
        HTTP_SetInUse(false);
        Dialog_Shutdown();
        AsyncSaveLoad_Shutdown();
        LoadSave_Shutdown();
        Buffer_Shutdown();
        Ds_Shutdown();
        if (!m_previousFolder.empty()) Files_SetWorkingDirectory(m_previousFolder.string());
        std::filesystem::remove_all(m_root);
        g_capturedEvents.clear();
        BuiltinCallFixture::TearDown();
    }

    static std::string Url(const std::string& path) { return s_server->Url(path); }
    // http_get's answer.
    static double Get(const std::string& url) { return Number("http_get", {S(url.c_str())}); }

    // Pumps until `done` holds, at most thirty seconds (a loaded machine is slow to run the
    // server, the workers and the resolver); false on time-out.
    template <typename Done>
    static bool PumpUntil(Done done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Async_ProcessRequests();
        }
        return true;
    }
    // The completion event of a request (status other than 1), pumping until it arrives.
    static const CapturedEvent* Completion(int32_t id) {
        const CapturedEvent* found = nullptr;
        // Events are only appended: each poll looks at the new ones (a stalled transfer's progress
        // events run into thousands, polled every two milliseconds).
        size_t seen = 0;
        PumpUntil([&] {
            for (; seen < g_capturedEvents.size(); ++seen) {
                const CapturedEvent& e = g_capturedEvents[seen];
                if (e.Number("id") == id && e.Number("status") != 1) found = &e;
            }
            return found != nullptr;
        });
        return found;
    }
    static int32_t ProgressEvents(int32_t id) {
        int32_t n = 0;
        for (const CapturedEvent& e : g_capturedEvents) n += e.Number("id") == id && e.Number("status") == 1;
        return n;
    }

    std::filesystem::path m_root;
    std::filesystem::path m_previousFolder;
};
