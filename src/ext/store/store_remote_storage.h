// store_remote_storage.h - the service's cloud files: read, write (from a text or a local file),
// delete, existence, size and quota, sharing, and publishing a cloud file as a workshop item in
// two stages (share, then publish). Share and publish results are only logged.
#pragma once

#include <cstdint>
#include <string>

void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();

int32_t SteamCloud_EnabledForApp();
int32_t SteamCloud_EnabledForAccount();
// total (true) or free bytes.
double SteamCloud_Quota(bool total);
int32_t SteamCloud_FileExists(const char* name);
int32_t SteamCloud_FilePersisted(const char* name);
int32_t SteamCloud_FileDelete(const char* name);
double SteamCloud_FileSize(const char* name);
// The file's text (up to its first zero byte); empty on failure.
std::string SteamCloud_FileRead(const char* name);
int32_t SteamCloud_FileWrite(const char* name, const char* text, int32_t length);
int32_t SteamCloud_FileWriteFile(const char* cloudName, const char* localName);
int32_t SteamCloud_FileShare(const char* name);
int32_t SteamCloud_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description);
