// store_startup.cpp - start-up, the per-step pump and shutdown of the store service.
#include "ext/store/store_startup.h"

#include <cstdio>
#include <string>

#include "data/file/builtins_file.h"
#include "datafile/shell_state.h"
#include "ext/store/store_client.h"
#include "ext/store/store_friends.h"
#include "ext/store/store_remote_storage.h"
#include "ext/store/store_ugc.h"
#include "ext/store/store_userstats.h"
#include "runtime/support/console.h"
#include "runtime/support/timing.h"

namespace {

// Cleared only at process start: a failed start-up is not tried again.
bool g_bSteamInitialised = false;
// Set when either loading the library or starting its API fails. Nothing here clears it again, so
// it blocks every later Steam_Init.
bool g_startupFailed = false;
// LoadSteamLib receives its address and SteamInit assigns it directly. The final message in
// Steam_Init has a branch for the case where it is still null.
const char* g_failure = nullptr;

constexpr int64_t kShutdownWait = 1000000;

// The text is passed as an argument to "%s", so percent signs inside it are printed and not read
// as formats. A null text prints as nothing.
void WarningHook(int32_t, const char* text) { MainConsole->Output("%s", text ? text : ""); }

// The app id file the client reads, beside the runner.
void WriteAppIdFile(int32_t appId) {
    char path[1024];
    std::snprintf(path, sizeof path, "%s/steam_appid.txt", Filename_GetDir(GetExecutablePath().c_str()).c_str());
    MainConsole->Output("steamfile:%s\n", path);
    // "wb" empties an existing file first, so a shorter id leaves no digits of a longer one
    // behind.
    FILE* f = std::fopen(path, "wb");
    if (!f) {
        MainConsole->Output("Failed to open %s\n", path);
        return;
    }
    char text[32];
    // n excludes the terminating zero, so the file holds the digits alone: app id 480 writes 3
    // bytes. An int32 needs at most 11 characters, so 32 always suffice.
    const int n = std::snprintf(text, sizeof text, "%d", appId);
    std::fwrite(text, 1, size_t(n), f);
    std::fclose(f);
}

bool SteamInit() {
    MainConsole->Output("Steam - SteamAPI_InitSafe\n");
    if (!g_StoreExports.initSafe()) {
        MainConsole->Output("SteamAPI_InitSafe() failed\n");
        g_failure = "SteamAPI_InitSafe() failed";
        return false;
    }
    // Emptied before it is filled, so no interface pointer from before stays in it. The parts
    // started below use this context, hence their place after SteamContext_Init.
    g_SteamContext = {};
    SteamContext_Init();
    MainConsole->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    if (g_SteamContext.client) g_SteamContext.client->SetWarningMessageHook(WarningHook);
    MainConsole->Output("Steam - Steam_UserStats_Init()\n");
    Steam_UserStats_Init();
    MainConsole->Output("Steam - Steam_RemoteStorage_Init()\n");
    Steam_RemoteStorage_Init();
    MainConsole->Output("Steam - Steam_Screenshots_Init()\n");
    Steam_Screenshots_Init();
    MainConsole->Output("Steam - Steam_Friends_Init()\n");
    Steam_Friends_Init();
    MainConsole->Output("Steam - Steam_UGC_Init()\n");
    Steam_UGC_Init();
    // Set last: until every part has started, Steam_Update and Steam_Shutdown return at their
    // first test.
    g_bSteamInitialised = true;
    MainConsole->Output("g_bSteamInitialised being set to true");
    return true;
}

}  // namespace

void Steam_Init(int32_t appId) {
    if (g_bSteamInitialised || g_startupFailed) {
        MainConsole->Output("Steam already initialised\n");
        return;
    }
    // This does not count as a failure, so a later call with a real id can still start the
    // service.
    if (appId == 0) return;
    WriteAppIdFile(appId);
    MainConsole->Output("Steam_Init\n");
    bool ok = LoadSteamLib(&g_failure);
    if (!ok) {
        MainConsole->Output("Failed LoadSteamLib() call: %s\n", g_failure);
    } else {
        ok = SteamInit();
        MainConsole->Output("Steam_Init\n");
    }
    if (ok) {
        MainConsole->Output("LoadSteamLib and _steamInit both ok\n");
        return;
    }
    g_startupFailed = true;
    if (g_failure) MainConsole->Output("SteamInit failed: %s\n", g_failure);
    else MainConsole->Output("SteamInit failed with no msg\n");
    // Reached after a failed load as well as after a failed API start.
    Store_UnloadLibrary();
}

void Steam_Update() {
    if (!g_bSteamInitialised) return;
    // Callbacks and call results are dispatched inside this call, so workshop events are built on
    // the thread that runs the step.
    g_StoreExports.runCallbacks();
    Steam_UserStats_Update();
}

// The parts go down in the order they came up, and all of them before the API shuts down, because
// their callback objects are registered with the library.
void Steam_Shutdown() {
    if (!g_bSteamInitialised) {
        DebugConsole->Output("Not shutting down steam as it is not initialised\n");
        return;
    }
    DebugConsole->Output("Steam_Shutdown1\n");
    Steam_UserStats_Shutdown();
    DebugConsole->Output("Steam_Shutdown2\n");
    Steam_RemoteStorage_Shutdown();
    DebugConsole->Output("Steam_Shutdown3\n");
    Steam_Screenshots_Shutdown();
    DebugConsole->Output("Steam_Shutdown4\n");
    Steam_Friends_Shutdown();
    DebugConsole->Output("Steam_Shutdown5\n");
    Steam_UGC_Shutdown();
    // Requests whose answer never came go while the library can still forget them.
    Store_DeleteHandlers();
    DebugConsole->Output("Steam_Shutdown6\n");
    g_StoreExports.shutdown();
    DebugConsole->Output("Steam_Shutdown7\n");
    // Cleared before the library is unloaded, so Steam_Update no longer calls through its exports.
    g_bSteamInitialised = false;
    DebugConsole->Output("Steam_Shutdown8\n");
    Store_UnloadLibrary();
    DebugConsole->Output("Steam_Shutdown9\n");
    Timing_Sleep(kShutdownWait);
}

bool Steam_IsInitialised() { return g_bSteamInitialised; }
