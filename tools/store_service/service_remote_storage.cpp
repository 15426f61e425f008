// service_remote_storage.cpp - cloud files kept under "remote/" of the service folder, within a
// quota; sharing (a content handle per file) and publishing a cloud file as a workshop item.
#include <set>

#include "service.h"

namespace store_service {
namespace {

constexpr uint64_t kQuotaTotal = 1u << 20;
constexpr size_t kMaxNameBytes = 259;

fs::path RemoteFolder() { return Folder() / "remote"; }

// A cloud name as a path inside the remote folder; empty for a name that would leave it (absolute,
// "." or ".." parts, back-slashes, control bytes) or that is too long.
fs::path RemotePath(const char* name) {
    if (!name || !*name) return {};
    const std::string text = name;
    if (text.size() > kMaxNameBytes || text.front() == '/' || text.back() == '/') return {};
    for (unsigned char c : text)
        if (c < ' ' || c == '\\' || c == 0x7F) return {};
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find('/', start), text.size());
        const std::string part = text.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return {};
        start = end + 1;
    }
    return RemoteFolder() / text;
}

uint64_t UsedBytes() {
    uint64_t used = 0;
    std::error_code ec;
    if (!fs::is_directory(RemoteFolder(), ec)) return 0;
    for (auto it = fs::recursive_directory_iterator(RemoteFolder(), ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file(ec)) used += it->file_size(ec);
    return used;
}

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(fs::symlink_status(p, ec));
}

class RemoteStorage final : public IStoreRemoteStorage {
public:
    bool FileWrite(const char* name, const void* data, int32_t size) override {
        const fs::path p = RemotePath(name);
        if (p.empty() || size < 0 || (size > 0 && !data)) return false;
        std::error_code ec;
        if (fs::exists(fs::symlink_status(p, ec)) && !IsFile(p)) return false;
        const uint64_t old = IsFile(p) ? fs::file_size(p, ec) : 0;
        if (UsedBytes() - old + uint64_t(size) > kQuotaTotal) {
            Warn("store service: writing \"" + std::string(name) + "\" would pass the cloud quota; refused");
            return false;
        }
        return WriteWhole(p, std::string(static_cast<const char*>(data), size_t(size)));
    }
    int32_t FileRead(const char* name, void* data, int32_t size) override {
        const fs::path p = RemotePath(name);
        std::string bytes;
        if (!IsFile(p) || size < 0 || !ReadWhole(p, &bytes)) return 0;
        const size_t n = std::min(bytes.size(), size_t(size));
        if (n) std::memcpy(data, bytes.data(), n);
        return int32_t(n);
    }
    bool FileForget(const char* name) override { return IsFile(RemotePath(name)); }
    bool FileDelete(const char* name) override {
        const fs::path p = RemotePath(name);
        std::error_code ec;
        return IsFile(p) && fs::remove(p, ec);
    }
    StoreCall FileShare(const char* name) override {
        const fs::path p = RemotePath(name);
        RemoteStorageFileShareResult_t r{STORE_FILE_NOT_FOUND, 0};
        if (IsFile(p)) {
            r.result = STORE_OK;
            r.content = Hash64(std::string("remote:") + name);
            g_shared.insert(name);
        }
        return Answer(r);
    }
    bool SetSyncPlatforms(const char* name, uint32_t) override { return IsFile(RemotePath(name)); }
    bool FileExists(const char* name) override { return IsFile(RemotePath(name)); }
    bool FilePersisted(const char* name) override { return IsFile(RemotePath(name)); }
    int32_t GetFileSize(const char* name) override {
        const fs::path p = RemotePath(name);
        std::error_code ec;
        return IsFile(p) ? int32_t(fs::file_size(p, ec)) : 0;
    }
    bool GetQuota(uint64_t* total, uint64_t* available) override {
        const uint64_t used = UsedBytes();
        *total = kQuotaTotal;
        *available = used < kQuotaTotal ? kQuotaTotal - used : 0;
        return true;
    }
    bool IsCloudEnabledForAccount() override { return true; }
    bool IsCloudEnabledForApp() override { return true; }
    StoreCall PublishWorkshopFile(const char* file, const char* preview, uint32_t, const char* title, const char* description,
                                  int32_t visibility, const char* const*, int32_t, int32_t) override {
        RemoteStoragePublishFileResult_t r{STORE_FILE_NOT_FOUND, 0, 0};
        if (IsFile(RemotePath(file)) && (!preview || !*preview || IsFile(RemotePath(preview)))) {
            StoreItemId item = 0;
            r.result = UGC_CreateFromCloud(file, preview ? preview : "", title, description, visibility, &item) ? STORE_OK
                                                                                                              : STORE_FAIL;
            r.item = item;
        }
        return Answer(r);
    }
    StoreCall UGCDownloadToLocation(StoreContent content, const char* path, uint32_t) override {
        RemoteStorageDownloadUGCResult_t r{};
        r.result = STORE_FILE_NOT_FOUND;
        r.content = content;
        r.appId = AppId();
        fs::path source;
        std::string name;
        for (const std::string& shared : g_shared)
            if (Hash64("remote:" + shared) == content) {
                source = RemotePath(shared.c_str());
                name = shared;
            }
        if (source.empty()) UGC_FileForContent(content, &source, &name);
        std::string bytes;
        if (!source.empty() && path && *path && ReadWhole(source, &bytes)) {
            r.result = WriteWhole(path, bytes) ? STORE_OK : STORE_FAIL;
            r.size = int32_t(bytes.size());
            CopyText(r.fileName, name);
        }
        return Answer(r);
    }

private:
    std::set<std::string> g_shared;

public:
    void Reset() { g_shared.clear(); }
};
RemoteStorage g_remote;

}  // namespace

IStoreRemoteStorage* RemoteStorageInterface() { return &g_remote; }
void RemoteStorage_Reset() { g_remote.Reset(); }

}  // namespace store_service
