// store_friends.cpp - overlay, persona names, screenshots, user and app queries.
#include "ext/store/store_friends.h"

#include <memory>

#include "data/ds/ds_tables.h"
#include "ext/store/store_client.h"
#include "net/async/async_requests.h"
#include "runtime/support/console.h"

namespace {

// Answers script queries about the overlay, users, screenshots and the app from the interfaces in
// g_SteamContext, with plain fallback values where an interface is null. Two callback objects turn
// the service's notices into flags: one follows the overlay's state, the other latches a
// screenshot request until it is read. The Init functions create these objects and so register
// them, which needs the library's exports to be bound already; the Shutdown functions destroy and
// unregister them.
constexpr int32_t kFriendsEvent = 69;
const char* const kOverlayPages[] = {"Friends", "Community", "Players", "Settings", "OfficialGameGroup", "Achievements"};

bool g_overlayActive = false;
bool g_screenshotRequested = false;

class CSteamFriendsCallbacks {
public:
    void OnOverlay(GameOverlayActivated_t* r) {
        g_overlayActive = r->active != 0;
        MainConsole->Output(g_overlayActive ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
    }
    // Building this member registers the callback and destroying it unregisters, so registration
    // lasts as long as the owning object.
    CCallback<GameOverlayActivated_t, CSteamFriendsCallbacks> overlay{this, &CSteamFriendsCallbacks::OnOverlay};
};
std::unique_ptr<CSteamFriendsCallbacks> g_friendCallbacks;

class ScreenshotCallbacks {
public:
    void OnRequested(ScreenshotRequested_t*) { g_screenshotRequested = true; }
    CCallback<ScreenshotRequested_t, ScreenshotCallbacks> requested{this, &ScreenshotCallbacks::OnRequested};
};
std::unique_ptr<ScreenshotCallbacks> g_screenshotCallbacks;

IStoreFriends* Friends() { return g_SteamContext.friends; }

// A std::string must not be built from a null pointer, so null text from the service becomes empty
// text.
const char* OrEmpty(const char* text) { return text ? text : ""; }

}  // namespace

void Steam_Friends_Init() {
    g_overlayActive = false;
    g_friendCallbacks = std::make_unique<CSteamFriendsCallbacks>();
}

void Steam_Friends_Shutdown() { g_friendCallbacks.reset(); }

void Steam_Screenshots_Init() {
    g_screenshotRequested = false;
    g_screenshotCallbacks = std::make_unique<ScreenshotCallbacks>();
    // Hooking makes the service send ScreenshotRequested_t instead of taking the picture itself,
    // so the game has to supply the image, as through SteamScreenshot_Send.
    if (g_SteamContext.screenshots) g_SteamContext.screenshots->HookScreenshots(true);
}

void Steam_Screenshots_Shutdown() { g_screenshotCallbacks.reset(); }

int32_t SteamOverlay_Enabled() { return g_SteamContext.utils && g_SteamContext.utils->IsOverlayEnabled() ? 1 : 0; }
int32_t SteamOverlay_Activated() { return g_overlayActive ? 1 : 0; }

// Pages run from 0 to 5, so 5 opens "Achievements"; a number outside that range, or no friends
// interface, gives 0.
int32_t SteamOverlay_Activate(int32_t page) {
    if (page < 0 || page >= int32_t(std::size(kOverlayPages)) || !Friends()) return 0;
    Friends()->ActivateGameOverlay(kOverlayPages[page]);
    return 1;
}

// Returns 1 even without the friends interface, unlike SteamOverlay_Activate, so the result
// doesn't tell whether a page opened.
int32_t SteamOverlay_Browser(const char* url) {
    if (Friends()) Friends()->ActivateGameOverlayToWebPage(url);
    return 1;
}

int32_t SteamOverlay_Store(int32_t appId) {
    if (Friends()) Friends()->ActivateGameOverlayToStore(uint32_t(appId), 0);
    return 1;
}

int32_t SteamOverlay_User(const char* dialog, int64_t user) {
    if (Friends()) Friends()->ActivateGameOverlayToUser(dialog, StoreUserId(user));
    return 1;
}

std::string SteamFriends_PersonaName() { return Friends() ? OrEmpty(Friends()->GetPersonaName()) : "Unknown"; }

int32_t SteamFriends_UserPersonaName(int64_t user) {
    // True from the service means the user's data is still being fetched, so the caller gets an id
    // but no event is delivered here.
    if (!Friends() || Friends()->RequestUserInformation(StoreUserId(user), true)) return Async_TakeRequestId();
    const std::string name = OrEmpty(Friends()->GetFriendPersonaName(StoreUserId(user)));
    const int32_t id = Async_TakeRequestId();
    // The map carries the same id that is returned, which lets a script match the event to its
    // request.
    const int32_t map = DsMap_Create();
    DsMap_AddDouble(map, "id", id);
    DsMap_AddText(map, "event_type", "user_persona_name");
    DsMap_AddText(map, "persona_name", name.c_str());
    DsMap_AddInt64(map, "steamid", user);
    Async_DeliverResult(map, kFriendsEvent);
    return id;
}

// Reading clears the flag, so several requests between two reads count as one.
int32_t SteamScreenshot_Requested() {
    if (!g_screenshotRequested) return 0;
    g_screenshotRequested = false;
    return 1;
}

// Gives the library's handle for the added picture, or -1 when the file is not found or the
// interface is null; no thumbnail is passed.
double SteamScreenshot_Send(const char* file, int32_t width, int32_t height) {
    const std::string path = Store_ResolveLocal(file, false);
    if (path.empty() || !g_SteamContext.screenshots) {
        MainConsole->Output("steam_send_screenshot: failed to find file %s\n", file);
        return -1;
    }
    return double(g_SteamContext.screenshots->AddScreenshotToLibrary(path.c_str(), nullptr, width, height));
}

int32_t SteamUser_LoggedOn() { return Store_LoggedOn() ? 1 : 0; }
int64_t SteamUser_Id() { return g_SteamContext.user ? int64_t(g_SteamContext.user->GetSteamID()) : 0; }
// The account id is the low 32 bits of the user id, so 0x100000002 gives 2. A double holds every
// 32-bit value exactly.
double SteamUser_AccountId() { return double(uint32_t(SteamUser_Id())); }
double SteamApp_Id() { return double(Store_AppId()); }

std::string SteamApp_CurrentLanguage() {
    return g_SteamContext.apps ? OrEmpty(g_SteamContext.apps->GetCurrentGameLanguage()) : "";
}

std::string SteamApp_AvailableLanguages() {
    return g_SteamContext.apps ? OrEmpty(g_SteamContext.apps->GetAvailableGameLanguages()) : "";
}
