// store_client.cpp - opening the store-platform service library, binding its exports and asking
// its client for the versioned interfaces.
#include "ext/store/store_client.h"

#include <filesystem>
#include <string>
#include <vector>

#include "data/file/builtins_file.h"
#include "data/file/file_names.h"
#include "datafile/shell_state.h"
#include "platform/dynamic_library.h"
#include "runtime/support/console.h"

// Opens the service library, fills a table of its exports and, through that table, a table of
// interfaces which the other store files read as globals. LoadSteamLib has to succeed before
// SteamContext_Init, which calls getUser and getPipe unchecked once a client exists. A null
// interface pointer means that service was not reached. Request handlers list themselves in a
// vector while they live, so that Store_DeleteHandlers can free the unanswered ones, which has to
// happen before Store_UnloadLibrary closes the library.
StoreExports g_StoreExports;
SteamContext g_SteamContext;

namespace {

void* g_storeLibrary = nullptr;
// The loader's codes for a library or an export that cannot be found.
constexpr int32_t kModuleNotFound = 126;
constexpr int32_t kProcNotFound = 127;

// The library's path: the ".so" twin of its platform name beside the game, else beside the runner.
std::string FindStoreLibrary() {
    std::string name = kStoreLibraryName;
    // Four characters go for the extension, so "steam_api.dll" becomes "steam_api" and then
    // "steam_api.so".
    name = name.substr(0, name.size() - 4) + ".so";
    const std::string runnerFolder = Filename_GetDir(GetExecutablePath().c_str());
    // The game directory is joined to the name as it is, so it must already end in a separator;
    // the runner's folder gets one here.
    for (const std::string& folder : {GetGameDirectory(), runnerFolder + "/"}) {
        std::error_code ec;
        const std::string path = folder + name;
        if (std::filesystem::is_regular_file(path, ec)) return path;
    }
    return "";
}

// Stores the symbol, or null when the lookup finds none, and logs the missing name.
template <typename Fn>
bool Bind(Fn* slot, const char* name) {
    *slot = reinterpret_cast<Fn>(DynamicLibrary_Symbol(g_storeLibrary, name));
    if (*slot) return true;
    MainConsole->Output("ERROR: Failed to find function %s error %d\n", name, kProcNotFound);
    return false;
}

}  // namespace

bool LoadSteamLib(const char** failure) {
    const std::string path = FindStoreLibrary();
    std::string reason;
    g_storeLibrary = path.empty() ? nullptr : DynamicLibrary_Open(path.c_str(), &reason);
    if (!g_storeLibrary) {
        MainConsole->Output("ERROR: Failed to load steam_api.dll error %d\n", kModuleNotFound);
        *failure = "Error loading steam_api.dll";
        return false;
    }
    StoreExports& e = g_StoreExports;
    // Bind stands left of each && so that it runs even after an earlier failure, and one load logs
    // every missing export.
    bool ok = Bind(&e.init, "SteamAPI_Init");
    ok = Bind(&e.initSafe, "SteamAPI_InitSafe") && ok;
    ok = Bind(&e.client, "SteamClient") && ok;
    ok = Bind(&e.runCallbacks, "SteamAPI_RunCallbacks") && ok;
    ok = Bind(&e.shutdown, "SteamAPI_Shutdown") && ok;
    ok = Bind(&e.getUser, "SteamAPI_GetHSteamUser") && ok;
    ok = Bind(&e.getPipe, "SteamAPI_GetHSteamPipe") && ok;
    ok = Bind(&e.registerCallback, "SteamAPI_RegisterCallback") && ok;
    ok = Bind(&e.unregisterCallback, "SteamAPI_UnregisterCallback") && ok;
    ok = Bind(&e.registerCallResult, "SteamAPI_RegisterCallResult") && ok;
    ok = Bind(&e.unregisterCallResult, "SteamAPI_UnregisterCallResult") && ok;
    if (!ok) {
        *failure = "Failed to find steam api functions";
        return false;
    }
    return true;
}

void Store_UnloadLibrary() {
    // With the tables cleared, a callback object destroyed later finds a null unregister pointer
    // and skips the call instead of entering a closed library.
    g_StoreExports = {};
    g_SteamContext = {};
    if (g_storeLibrary) DynamicLibrary_Close(g_storeLibrary);
    g_storeLibrary = nullptr;
}

bool SteamContext_Init() {
    SteamContext& c = g_SteamContext;
    c.client = g_StoreExports.client ? g_StoreExports.client() : nullptr;
    if (!c.client) return false;
    const int32_t user = g_StoreExports.getUser(), pipe = g_StoreExports.getPipe();
    void* slots[std::size(kStoreInterfaceVersions)] = {};
    for (size_t i = 0; i < std::size(kStoreInterfaceVersions); ++i) {
        // The utils interface belongs to the pipe alone.
        slots[i] = c.client->GetISteamGenericInterface(i == 2 ? 0 : user, pipe, kStoreInterfaceVersions[i]);
        // After a refusal the remaining slots stay null, so a refusal at index 6 also leaves apps,
        // remoteStorage, screenshots and ugc null.
        if (!slots[i]) break;
    }
    // These indexes follow the order of kStoreInterfaceVersions, and reordering that table would
    // cast interfaces to the wrong types.
    c.user = static_cast<IStoreUser*>(slots[0]);
    c.friends = static_cast<IStoreFriends*>(slots[1]);
    c.utils = static_cast<IStoreUtils*>(slots[2]);
    c.userStats = static_cast<IStoreUserStats*>(slots[5]);
    c.apps = static_cast<IStoreApps*>(slots[6]);
    c.remoteStorage = static_cast<IStoreRemoteStorage*>(slots[8]);
    c.screenshots = static_cast<IStoreScreenshots*>(slots[9]);
    c.ugc = static_cast<IStoreUGC*>(slots[13]);
    return true;
}

uint32_t Store_AppId() { return g_SteamContext.utils ? g_SteamContext.utils->GetAppID() : 0; }

bool Store_LoggedOn() { return g_SteamContext.user && g_SteamContext.user->BLoggedOn(); }

namespace {
std::vector<StoreHandler*> g_handlers;
}

StoreHandler::StoreHandler() { g_handlers.push_back(this); }

StoreHandler::~StoreHandler() { std::erase(g_handlers, this); }

// Each delete runs the destructor, which erases the handler from the vector, so the loop shrinks
// it to empty without holding an iterator.
void Store_DeleteHandlers() {
    while (!g_handlers.empty()) delete g_handlers.back();
}

// Area 0 resolves the name as a save and area 1 as a read; a path counts only if it exists as the
// wanted kind, file or folder.
std::string Store_ResolveLocal(const char* name, bool folder) {
    std::string path;
    for (int area = 0; area < 2; ++area) {
        if (area == 0) LoadSave_ResolveSaveName(&path, name);
        else LoadSave_ResolveReadName(&path, name);
        std::error_code ec;
        if (!path.empty() && (folder ? std::filesystem::is_directory(path, ec) : std::filesystem::is_regular_file(path, ec)))
            return path;
    }
    return "";
}
