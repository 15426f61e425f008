// store_friends.h - the small services of the store platform: the overlay (enabled, showing,
// opened on a page), persona names, screenshot requests and the screenshot library, and plain
// queries of the user, the app and its languages.
#pragma once

#include <cstdint>
#include <string>

void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();

int32_t SteamOverlay_Enabled();
int32_t SteamOverlay_Activated();
int32_t SteamOverlay_Activate(int32_t page);
int32_t SteamOverlay_Browser(const char* url);
int32_t SteamOverlay_Store(int32_t appId);
int32_t SteamOverlay_User(const char* dialog, int64_t user);
std::string SteamFriends_PersonaName();
// A request id; the name's event follows when the service knows the user already.
int32_t SteamFriends_UserPersonaName(int64_t user);
int32_t SteamScreenshot_Requested();
double SteamScreenshot_Send(const char* file, int32_t width, int32_t height);
int32_t SteamUser_LoggedOn();
int64_t SteamUser_Id();
double SteamUser_AccountId();
double SteamApp_Id();
std::string SteamApp_CurrentLanguage();
std::string SteamApp_AvailableLanguages();
