// store_client.h - the store-platform service library as the runner sees it: opened by its
// platform name, its exports bound by name, the versioned interfaces asked of its client, and the
// callback and call-result objects that its pump answers once per step.
#pragma once

#include <cstdint>
#include <string>

#include "ext/store/store_api.h"

// The exports, bound by LoadSteamLib (null while the library is not loaded).
struct StoreExports {
    StoreInitFn init = nullptr;
    StoreInitFn initSafe = nullptr;
    StoreClientFn client = nullptr;
    StoreVoidFn runCallbacks = nullptr;
    StoreVoidFn shutdown = nullptr;
    StoreHandleFn getUser = nullptr;
    StoreHandleFn getPipe = nullptr;
    StoreRegisterCallbackFn registerCallback = nullptr;
    StoreUnregisterCallbackFn unregisterCallback = nullptr;
    StoreRegisterCallResultFn registerCallResult = nullptr;
    StoreUnregisterCallResultFn unregisterCallResult = nullptr;
};
extern StoreExports g_StoreExports;

// The interfaces the client handed out (each null when it was not reached).
struct SteamContext {
    IStoreClient* client = nullptr;
    IStoreUser* user = nullptr;
    IStoreFriends* friends = nullptr;
    IStoreUtils* utils = nullptr;
    IStoreUserStats* userStats = nullptr;
    IStoreApps* apps = nullptr;
    IStoreRemoteStorage* remoteStorage = nullptr;
    IStoreScreenshots* screenshots = nullptr;
    IStoreUGC* ugc = nullptr;
};
extern SteamContext g_SteamContext;

// The library's file name: the platform's ".dll" name, looked for as ".so" in the game's folder,
// then in the runner's.
constexpr const char* kStoreLibraryName = "steam_api.dll";

// Opens the library and binds every export; false with *failure set (a constant text) otherwise.
bool LoadSteamLib(const char** failure);
// Drops the library and the bound exports.
void Store_UnloadLibrary();
// Asks the client for the interfaces in their order, stopping at the first refusal; false when
// there is no client.
bool SteamContext_Init();
// The app id the utils interface reports (0 without it).
uint32_t Store_AppId();
bool Store_LoggedOn();

// A callback: registered under its record's id while it lives.
template <typename Record, typename Owner>
class CCallback final : public StoreCallbackBase {
public:
    using Handler = void (Owner::*)(Record*);
    CCallback(Owner* owner, Handler handler) : m_owner(owner), m_handler(handler) {
        callbackId = Record::kId;
        if (g_StoreExports.registerCallback) g_StoreExports.registerCallback(this, Record::kId);
    }
    ~CCallback() override {
        if (g_StoreExports.unregisterCallback) g_StoreExports.unregisterCallback(this);
    }
    CCallback(const CCallback&) = delete;
    CCallback& operator=(const CCallback&) = delete;
    void Run(void* record) override { (m_owner->*m_handler)(static_cast<Record*>(record)); }
    void Run(void* record, bool, StoreCall) override { Run(record); }
    int32_t RecordSize() override { return int32_t(sizeof(Record)); }

private:
    Owner* m_owner;
    Handler m_handler;
};

// A call result: waits for one call handle at a time (a new handle drops the earlier one).
template <typename Record, typename Owner>
class CCallResult final : public StoreCallbackBase {
public:
    using Handler = void (Owner::*)(Record*, bool ioFailure);
    CCallResult() { callbackId = Record::kId; }
    ~CCallResult() override { Cancel(); }
    CCallResult(const CCallResult&) = delete;
    CCallResult& operator=(const CCallResult&) = delete;
    void Set(StoreCall call, Owner* owner, Handler handler) {
        Cancel();
        m_owner = owner;
        m_handler = handler;
        m_call = call;
        if (m_call && g_StoreExports.registerCallResult) g_StoreExports.registerCallResult(this, m_call);
    }
    void Cancel() {
        if (m_call && g_StoreExports.unregisterCallResult) g_StoreExports.unregisterCallResult(this, m_call);
        m_call = 0;
    }
    bool IsActive() const { return m_call != 0; }
    void Run(void* record) override { Run(record, false, m_call); }
    // The handler may delete the owner (and with it this object): nothing is touched after it.
    void Run(void* record, bool ioFailure, StoreCall call) override {
        if (call != m_call) return;
        m_call = 0;
        (m_owner->*m_handler)(static_cast<Record*>(record), ioFailure);
    }
    int32_t RecordSize() override { return int32_t(sizeof(Record)); }

private:
    Owner* m_owner = nullptr;
    Handler m_handler = nullptr;
    StoreCall m_call = 0;
};

// A request's handler object that deletes itself when its answer came. Every live one is known, so
// that shutdown frees those whose answer never came (before the library goes).
class StoreHandler {
public:
    StoreHandler();
    virtual ~StoreHandler();
    StoreHandler(const StoreHandler&) = delete;
    StoreHandler& operator=(const StoreHandler&) = delete;
};
void Store_DeleteHandlers();

// A script's local file (or folder) name: the save area's when it exists there, else the game
// area's when it exists there; empty when neither holds it.
std::string Store_ResolveLocal(const char* name, bool folder);
