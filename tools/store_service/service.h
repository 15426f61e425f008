// service.h - the inside of the local store-platform service: its folder, the queue of answers
// that the next callback pump delivers, and the interface objects the client hands out.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ext/store/store_api.h"
#include "service_records.h"

namespace store_service {

namespace fs = std::filesystem;

// The app id read at start-up (0 before).
uint32_t AppId();
// The service folder of the app: <data home>/store_service/<app id>/.
const fs::path& Folder();
// Our one local user.
constexpr StoreUserId kUserId = 0x0110000100000001ull;

// Queues a call's answer for the next pump; answers the new call handle.
StoreCall QueueResult(int32_t callbackId, const void* record, size_t size);
template <typename Record>
StoreCall Answer(const Record& record) {
    return QueueResult(Record::kId, &record, sizeof record);
}
// Queues a callback record for every callback registered under its id.
void QueueCallback(int32_t callbackId, const void* record, size_t size);
template <typename Record>
void Broadcast(const Record& record) {
    QueueCallback(Record::kId, &record, sizeof record);
}
// A warning line through the client's hook (kept damaged files are reported this way).
void Warn(const std::string& text);

// Whole files: read (false when missing or unreadable) and written through a temporary file
// renamed over the old one, so that a failed write leaves the old file whole.
bool ReadWhole(const fs::path& path, std::string* out);
bool WriteWhole(const fs::path& path, const std::string& bytes);
// A text into a fixed field, always terminated.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
    field[n] = 0;
}
// The interfaces (one object each for the life of the library).
IStoreUser* UserInterface();
IStoreFriends* FriendsInterface();
IStoreUtils* UtilsInterface();
IStoreUserStats* UserStatsInterface();
IStoreApps* AppsInterface();
IStoreRemoteStorage* RemoteStorageInterface();
IStoreScreenshots* ScreenshotsInterface();
IStoreUGC* UGCInterface();
// Forget what each keeps in memory (shutdown).
void UserStats_Reset();
void RemoteStorage_Reset();
void UGC_Reset();
void Misc_Reset();

// Workshop items shared with remote storage: publishing makes an item from a cloud file, and a
// content handle may name an item's file.
bool UGC_CreateFromCloud(const std::string& cloudName, const std::string& preview, const char* title,
                         const char* description, int32_t visibility, StoreItemId* item);
bool UGC_FileForContent(StoreContent content, fs::path* path, std::string* name);

}  // namespace store_service
