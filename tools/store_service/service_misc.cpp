// service_misc.cpp - the small interfaces of the local service: the user (always logged on), the
// persona name ("persona.txt" in the service folder, else "Player"), no overlay, the app's id and
// languages, and a screenshot library under "screenshots/".
#include "service.h"

namespace store_service {
namespace {

constexpr uint64_t kMaxScreenshotBytes = 16u << 20;

std::string g_persona;

class User final : public IStoreUser {
public:
    bool BLoggedOn() override { return true; }
    StoreUserId GetSteamID() override { return kUserId; }
};

class Friends final : public IStoreFriends {
public:
    const char* GetPersonaName() override {
        if (g_persona.empty()) {
            std::string text;
            if (ReadWhole(Folder() / "persona.txt", &text)) text = text.substr(0, text.find('\n'));
            if (text.size() > 127) text.resize(127);
            g_persona = text.empty() ? "Player" : text;
        }
        return g_persona.c_str();
    }
    const char* GetFriendPersonaName(StoreUserId user) override { return user == kUserId ? GetPersonaName() : ""; }
    bool RequestUserInformation(StoreUserId user, bool) override { return user != kUserId; }
    void ActivateGameOverlay(const char*) override {}
    void ActivateGameOverlayToWebPage(const char*) override {}
    void ActivateGameOverlayToUser(const char*, StoreUserId) override {}
    void ActivateGameOverlayToStore(uint32_t, int32_t) override {}
};

class Utils final : public IStoreUtils {
public:
    uint32_t GetAppID() override { return AppId(); }
    bool IsOverlayEnabled() override { return false; }
};

class Apps final : public IStoreApps {
public:
    const char* GetCurrentGameLanguage() override { return "english"; }
    const char* GetAvailableGameLanguages() override { return "english"; }
};

class Screenshots final : public IStoreScreenshots {
public:
    void HookScreenshots(bool hook) override { m_hooked = hook; }
    uint32_t AddScreenshotToLibrary(const char* path, const char*, int32_t width, int32_t height) override {
        std::error_code ec;
        std::string bytes;
        if (!path || width <= 0 || height <= 0 || !fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxScreenshotBytes ||
            !ReadWhole(path, &bytes))
            return 0;
        const fs::path folder = Folder() / "screenshots";
        uint32_t n = 1;
        while (fs::exists(folder / (std::to_string(n) + fs::path(path).extension().string()), ec)) ++n;
        return WriteWhole(folder / (std::to_string(n) + fs::path(path).extension().string()), bytes) ? n : 0;
    }
    bool m_hooked = false;
};

User g_user;
Friends g_friends;
Utils g_utils;
Apps g_apps;
Screenshots g_screenshots;

}  // namespace

IStoreUser* UserInterface() { return &g_user; }
IStoreFriends* FriendsInterface() { return &g_friends; }
IStoreUtils* UtilsInterface() { return &g_utils; }
IStoreApps* AppsInterface() { return &g_apps; }
IStoreScreenshots* ScreenshotsInterface() { return &g_screenshots; }

void Misc_Reset() {
    g_persona.clear();
    g_persona.shrink_to_fit();
    g_screenshots.m_hooked = false;
}

}  // namespace store_service
