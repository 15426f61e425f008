// service_ugc.cpp - workshop items as folders under "workshop/" of the service folder: "item.txt"
// holds an item's record, "content/" its files and "preview" its preview; "subscribed.txt" lists
// the user's subscriptions. Queries, details, updates and subscriptions answer a pump later.
#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <sstream>

#include "service.h"
#include "service_records.h"

namespace store_service {
namespace {

constexpr StoreItemId kFirstItem = 1000001;
constexpr uint32_t kStateSubscribed = 1, kStateInstalled = 4;
constexpr uint32_t kPageSize = 50;

fs::path WorkshopFolder() { return Folder() / "workshop"; }
fs::path ItemFolder(StoreItemId id) { return WorkshopFolder() / std::to_string(id); }
fs::path ContentFolder(StoreItemId id) { return ItemFolder(id) / "content"; }

// false for a missing or damaged record (a damaged one is reported and left as it is).
bool LoadItem(StoreItemId id, Item* it) {
    std::string text;
    const fs::path path = ItemFolder(id) / "item.txt";
    if (!ReadWhole(path, &text)) return false;
    if (!Records_ParseItem(text, id, it)) {
        Warn("store service: the workshop item record " + path.string() + " is damaged; it is left as it is");
        return false;
    }
    return true;
}

std::vector<StoreItemId> AllItemIds() {
    std::vector<StoreItemId> ids;
    std::error_code ec;
    for (auto it = fs::directory_iterator(WorkshopFolder(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        uint64_t id = 0;
        if (it->is_directory(ec) && Records_Number(it->path().filename().string(), &id) && id >= kFirstItem) ids.push_back(id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

fs::path SubscriptionsPath() { return WorkshopFolder() / "subscribed.txt"; }

// The subscribed items, one id a line; false for a damaged list (reported, left as it is, and
// read as no subscriptions).
bool ReadSubscriptions(std::set<StoreItemId>* ids) {
    ids->clear();
    std::string text;
    if (!ReadWhole(SubscriptionsPath(), &text)) return true;
    if (Records_ParseSubscriptions(text, ids)) return true;
    Warn("store service: the subscriptions file " + SubscriptionsPath().string() + " is damaged; it is left as it is");
    return false;
}

std::set<StoreItemId> Subscriptions() {
    std::set<StoreItemId> ids;
    ReadSubscriptions(&ids);
    return ids;
}

bool SaveSubscriptions(const std::set<StoreItemId>& ids) {
    return WriteWhole(SubscriptionsPath(), Records_SubscriptionsText(ids));
}

uint64_t FolderBytes(const fs::path& folder) {
    uint64_t bytes = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) bytes += it->file_size(ec);
    return bytes;
}

void Fill(const Item& it, StoreItemDetails* d) {
    *d = StoreItemDetails{};
    d->item = it.id;
    d->result = STORE_OK;
    d->fileType = it.type;
    d->creatorAppId = it.app;
    d->consumerAppId = it.app;
    CopyText(d->title, it.title);
    CopyText(d->description, it.description);
    d->owner = it.owner;
    d->timeCreated = it.created;
    d->timeUpdated = it.updated;
    d->visibility = it.visibility;
    d->acceptedForUse = 1;
    d->tagsTruncated = it.tags.size() > sizeof d->tags - 1;
    CopyText(d->tags, it.tags);
    d->file = it.file.empty() ? 0 : Hash64("item:" + std::to_string(it.id));
    CopyText(d->fileName, it.file);
    std::error_code ec;
    const fs::path file = ContentFolder(it.id) / it.file;
    d->fileSize = !it.file.empty() && fs::is_regular_file(file, ec) ? int32_t(fs::file_size(file, ec)) : 0;
    const fs::path preview = ItemFolder(it.id) / "preview";
    if (fs::is_regular_file(preview, ec)) {
        d->previewFile = Hash64("preview:" + std::to_string(it.id));
        d->previewFileSize = int32_t(fs::file_size(preview, ec));
    }
}

StoreItemId NewItem(uint32_t app, int32_t type) {
    const std::vector<StoreItemId> ids = AllItemIds();
    Item it;
    it.id = ids.empty() ? kFirstItem : ids.back() + 1;
    it.app = app;
    it.type = type;
    it.owner = kUserId;
    it.created = it.updated = uint32_t(std::time(nullptr));
    std::error_code ec;
    fs::create_directories(ContentFolder(it.id), ec);
    return !ec && WriteWhole(ItemFolder(it.id) / "item.txt", Records_ItemText(it)) ? it.id : 0;
}

// Copies a folder's regular files (links are not followed) into a fresh content folder.
bool ReplaceContent(StoreItemId id, const fs::path& source) {
    const fs::path target = ContentFolder(id);
    const fs::path staging = ItemFolder(id) / "content.new";
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    for (auto it = fs::recursive_directory_iterator(source, ec); !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path rel = fs::relative(it->path(), source, ec);
        if (ec) break;
        const fs::file_status st = it->symlink_status(ec);
        if (fs::is_directory(st)) fs::create_directories(staging / rel, ec);
        else if (fs::is_regular_file(st)) fs::copy_file(it->path(), staging / rel, fs::copy_options::overwrite_existing, ec);
    }
    if (ec) {
        fs::remove_all(staging, ec);
        return false;
    }
    fs::remove_all(target, ec);
    fs::rename(staging, target, ec);
    return !ec;
}

struct Update {
    StoreItemId item = 0;
    bool submitted = false;
    bool hasTitle = false, hasDescription = false, hasVisibility = false, hasTags = false;
    std::string title, description, tags, content, preview;
    int32_t visibility = 0;
};
std::vector<Update> g_updates;  // handle = index + 1

struct Query {
    bool user = false;
    uint32_t account = 0;
    int32_t listType = 0;
    uint32_t consumerApp = 0;
    uint32_t page = 1;
    std::vector<std::string> required, excluded;
    bool matchAny = false, totalOnly = false;
    std::string search, cloudName;
    std::vector<Item> results;
    bool released = false;
};
std::map<StoreQuery, Query> g_queries;
StoreQuery g_nextQuery = 1;
std::set<StoreItemId> g_detailsAsked;

Update* UpdateOf(StoreUpdate h) { return h >= 1 && h <= g_updates.size() ? &g_updates[h - 1] : nullptr; }
Query* QueryOf(StoreQuery h) {
    auto it = g_queries.find(h);
    return it == g_queries.end() || it->second.released ? nullptr : &it->second;
}

bool HasTag(const Item& it, const std::string& tag) {
    std::istringstream in(it.tags);
    for (std::string t; std::getline(in, t, ',');)
        if (t == tag) return true;
    return false;
}

bool Matches(const Query& q, const Item& it, const std::set<StoreItemId>& subscribed) {
    if (q.consumerApp && it.app != q.consumerApp) return false;
    if (q.user) {
        // List type 6 is the subscribed list; the others list the account's own items.
        if (q.listType == 6 ? !subscribed.count(it.id) : uint32_t(it.owner) != q.account) return false;
    }
    for (const std::string& t : q.excluded)
        if (HasTag(it, t)) return false;
    if (!q.required.empty()) {
        size_t have = 0;
        for (const std::string& t : q.required) have += HasTag(it, t);
        if (q.matchAny ? have == 0 : have != q.required.size()) return false;
    }
    if (!q.search.empty() && it.title.find(q.search) == std::string::npos && it.description.find(q.search) == std::string::npos)
        return false;
    if (!q.cloudName.empty() && it.file != q.cloudName) return false;
    return true;
}

bool ValidText(const char* text, size_t max) { return text && strnlen(text, max + 1) <= max; }

class UGC final : public IStoreUGC {
public:
    StoreQuery CreateQueryUserUGCRequest(uint32_t account, int32_t listType, int32_t, int32_t, uint32_t, uint32_t consumerApp,
                                         uint32_t page) override {
        Query q;
        q.user = true;
        q.account = account;
        q.listType = listType;
        q.consumerApp = consumerApp;
        q.page = page;
        return Add(std::move(q));
    }
    StoreQuery CreateQueryAllUGCRequest(int32_t, int32_t, uint32_t, uint32_t consumerApp, uint32_t page) override {
        Query q;
        q.consumerApp = consumerApp;
        q.page = page;
        return Add(std::move(q));
    }
    StoreCall SendQueryUGCRequest(StoreQuery query) override {
        SteamUGCQueryCompleted_t r{query, STORE_INVALID_PARAM, 0, 0, 0};
        if (Query* q = QueryOf(query)) {
            const std::set<StoreItemId> subscribed = Subscriptions();
            std::vector<Item> all;
            for (StoreItemId id : AllItemIds()) {
                Item it;
                if (LoadItem(id, &it) && Matches(*q, it, subscribed)) all.push_back(std::move(it));
            }
            r.result = STORE_OK;
            r.totalMatching = uint32_t(all.size());
            const uint64_t first = uint64_t(q->page ? q->page - 1 : 0) * kPageSize;
            q->results.clear();
            for (uint64_t i = first; !q->totalOnly && i < all.size() && q->results.size() < kPageSize; ++i)
                q->results.push_back(all[size_t(i)]);
            r.numResults = uint32_t(q->results.size());
        }
        return Answer(r);
    }
    bool GetQueryUGCResult(StoreQuery query, uint32_t index, StoreItemDetails* details) override {
        Query* q = QueryOf(query);
        if (!q || index >= q->results.size() || !details) return false;
        Fill(q->results[index], details);
        return true;
    }
    bool ReleaseQueryUGCRequest(StoreQuery query) override {
        Query* q = QueryOf(query);
        if (!q) return false;
        g_queries.erase(query);
        return true;
    }
    bool AddRequiredTag(StoreQuery query, const char* tag) override { return AddTag(query, tag, true); }
    bool AddExcludedTag(StoreQuery query, const char* tag) override { return AddTag(query, tag, false); }
    bool SetReturnLongDescription(StoreQuery query, bool) override { return QueryOf(query); }
    bool SetReturnTotalOnly(StoreQuery query, bool on) override {
        Query* q = QueryOf(query);
        if (q) q->totalOnly = on;
        return q;
    }
    bool SetAllowCachedResponse(StoreQuery query, uint32_t) override { return QueryOf(query); }
    bool SetCloudFileNameFilter(StoreQuery query, const char* name) override {
        Query* q = QueryOf(query);
        if (!q || !ValidText(name, 259)) return false;
        q->cloudName = name;
        return true;
    }
    bool SetMatchAnyTag(StoreQuery query, bool on) override {
        Query* q = QueryOf(query);
        if (q) q->matchAny = on;
        return q;
    }
    bool SetSearchText(StoreQuery query, const char* text) override {
        Query* q = QueryOf(query);
        if (!q || !ValidText(text, 255)) return false;
        q->search = text;
        return true;
    }
    bool SetRankedByTrendDays(StoreQuery query, uint32_t) override { return QueryOf(query); }
    StoreCall RequestUGCDetails(StoreItemId item, uint32_t maxAge) override {
        SteamUGCRequestUGCDetailsResult_t r{};
        Item it;
        if (LoadItem(item, &it)) {
            Fill(it, &r.details);
            r.cached = maxAge > 0 && g_detailsAsked.count(item);
            g_detailsAsked.insert(item);
        } else {
            r.details.item = item;
            r.details.result = fs::exists(ItemFolder(item) / "item.txt") ? STORE_FAIL : STORE_FILE_NOT_FOUND;
        }
        return Answer(r);
    }
    StoreCall CreateItem(uint32_t consumerApp, int32_t fileType) override {
        CreateItemResult_t r{STORE_FAIL, 0, 0};
        if (consumerApp == AppId() && fileType >= 0) {
            r.item = NewItem(consumerApp, fileType);
            r.result = r.item ? STORE_OK : STORE_FAIL;
        } else {
            r.result = STORE_INVALID_PARAM;
        }
        return Answer(r);
    }
    StoreUpdate StartItemUpdate(uint32_t, StoreItemId item) override {
        Update u;
        u.item = item;
        g_updates.push_back(u);
        return g_updates.size();
    }
    bool SetItemTitle(StoreUpdate update, const char* title) override {
        Update* u = Open(update);
        if (!u || !ValidText(title, 128)) return false;
        u->title = title;
        return u->hasTitle = true;
    }
    bool SetItemDescription(StoreUpdate update, const char* description) override {
        Update* u = Open(update);
        if (!u || !ValidText(description, 7999)) return false;
        u->description = description;
        return u->hasDescription = true;
    }
    bool SetItemVisibility(StoreUpdate update, int32_t visibility) override {
        Update* u = Open(update);
        if (!u || visibility < 0 || visibility > 3) return false;
        u->visibility = visibility;
        return u->hasVisibility = true;
    }
    bool SetItemTags(StoreUpdate update, const char* const* tags, int32_t count) override {
        Update* u = Open(update);
        if (!u || count < 0 || (count && !tags)) return false;
        std::string joined;
        for (int32_t i = 0; i < count; ++i) {
            if (!ValidText(tags[i], 255) || std::strchr(tags[i], ',') || std::strchr(tags[i], '\n')) return false;
            joined += (i ? "," : "") + std::string(tags[i]);
        }
        if (joined.size() > 1024) return false;
        u->tags = joined;
        return u->hasTags = true;
    }
    bool SetItemContent(StoreUpdate update, const char* folder) override {
        Update* u = Open(update);
        std::error_code ec;
        if (!u || !folder || !fs::is_directory(folder, ec)) return false;
        // A folder holding the service's own (or inside it) would copy into itself.
        const std::string source = fs::weakly_canonical(folder, ec).string() + "/";
        const std::string service = fs::weakly_canonical(Folder(), ec).string() + "/";
        if (ec || service.rfind(source, 0) == 0 || source.rfind(service, 0) == 0) return false;
        u->content = folder;
        return true;
    }
    bool SetItemPreview(StoreUpdate update, const char* file) override {
        Update* u = Open(update);
        std::error_code ec;
        if (!u || !file || !fs::is_regular_file(file, ec) || fs::file_size(file, ec) > (1u << 20)) return false;
        u->preview = file;
        return true;
    }
    StoreCall SubmitItemUpdate(StoreUpdate update, const char*) override {
        SubmitItemUpdateResult_t r{STORE_INVALID_PARAM, 0};
        Update* u = Open(update);
        Item it;
        if (u && !LoadItem(u->item, &it)) {
            r.result = STORE_FILE_NOT_FOUND;
        } else if (u && it.owner != kUserId) {
            r.result = STORE_ACCESS_DENIED;
        } else if (u) {
            u->submitted = true;
            if (u->hasTitle) it.title = u->title;
            if (u->hasDescription) it.description = u->description;
            if (u->hasVisibility) it.visibility = u->visibility;
            if (u->hasTags) it.tags = u->tags;
            it.updated = uint32_t(std::time(nullptr));
            std::string preview;
            bool ok = u->content.empty() || ReplaceContent(it.id, u->content);
            if (ok && !u->preview.empty()) ok = ReadWhole(u->preview, &preview) && WriteWhole(ItemFolder(it.id) / "preview", preview);
            ok = ok && WriteWhole(ItemFolder(it.id) / "item.txt", Records_ItemText(it));
            r.result = ok ? STORE_OK : STORE_FAIL;
        }
        return Answer(r);
    }
    int32_t GetItemUpdateProgress(StoreUpdate update, uint64_t* processed, uint64_t* total) override {
        const Update* u = UpdateOf(update);
        *processed = *total = 0;
        if (!u) return 0;
        if (!u->submitted) return 1;
        *processed = *total = FolderBytes(ContentFolder(u->item));
        return 5;
    }
    StoreCall SubscribeItem(StoreItemId item) override { return Subscribe(item, true); }
    StoreCall UnsubscribeItem(StoreItemId item) override { return Subscribe(item, false); }
    uint32_t GetNumSubscribedItems() override { return uint32_t(Subscriptions().size()); }
    uint32_t GetSubscribedItems(StoreItemId* items, uint32_t max) override {
        uint32_t n = 0;
        for (StoreItemId id : Subscriptions())
            if (n < max && items) items[n++] = id;
        return n;
    }
    uint32_t GetItemState(StoreItemId item) override {
        uint32_t state = Subscriptions().count(item) ? kStateSubscribed : 0;
        std::error_code ec;
        if (fs::is_directory(ContentFolder(item), ec)) state |= kStateInstalled;
        return state;
    }
    bool GetItemInstallInfo(StoreItemId item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize, uint32_t* stamp) override {
        Item it;
        std::error_code ec;
        if (!LoadItem(item, &it) || !fs::is_directory(ContentFolder(item), ec)) return false;
        const std::string path = ContentFolder(item).string();
        if (!folder || path.size() + 1 > folderSize) return false;
        std::memcpy(folder, path.c_str(), path.size() + 1);
        *sizeOnDisk = FolderBytes(ContentFolder(item));
        *stamp = it.updated;
        return true;
    }
    bool GetItemDownloadInfo(StoreItemId item, uint64_t* downloaded, uint64_t* total) override {
        Item it;
        if (!LoadItem(item, &it)) return false;
        *downloaded = *total = FolderBytes(ContentFolder(item));
        return true;
    }

private:
    static StoreQuery Add(Query q) {
        const StoreQuery h = g_nextQuery++;
        g_queries[h] = std::move(q);
        return h;
    }
    static bool AddTag(StoreQuery query, const char* tag, bool required) {
        Query* q = QueryOf(query);
        if (!q || !ValidText(tag, 255)) return false;
        (required ? q->required : q->excluded).push_back(tag);
        return true;
    }
    static Update* Open(StoreUpdate h) {
        Update* u = UpdateOf(h);
        return u && !u->submitted ? u : nullptr;
    }
    static StoreCall Subscribe(StoreItemId item, bool on) {
        Item it;
        int32_t result = STORE_FILE_NOT_FOUND;
        if (LoadItem(item, &it)) {
            std::set<StoreItemId> ids;
            if (ReadSubscriptions(&ids)) {
                if (on) ids.insert(item);
                else ids.erase(item);
                result = SaveSubscriptions(ids) ? STORE_OK : STORE_FAIL;
            } else {
                result = STORE_FAIL;  // a damaged list is not written over
            }
            if (result == STORE_OK && on) {
                Broadcast(RemoteStoragePublishedFileSubscribed_t{item, it.app});
                Broadcast(ItemInstalled_t{it.app, item});
            } else if (result == STORE_OK) {
                Broadcast(RemoteStoragePublishedFileUnsubscribed_t{item, it.app});
            }
        }
        if (on) return Answer(RemoteStorageSubscribePublishedFileResult_t{result, item});
        return Answer(RemoteStorageUnsubscribePublishedFileResult_t{result, item});
    }
};
UGC g_ugc;

}  // namespace

IStoreUGC* UGCInterface() { return &g_ugc; }

void UGC_Reset() {
    g_updates.clear();
    g_queries.clear();
    g_detailsAsked.clear();
}

bool UGC_CreateFromCloud(const std::string& cloudName, const std::string& preview, const char* title, const char* description,
                         int32_t visibility, StoreItemId* item) {
    *item = NewItem(AppId(), 0);
    Item it;
    if (!*item || !LoadItem(*item, &it)) return false;
    it.title = ValidText(title, 128) ? title : "";
    it.description = ValidText(description, 7999) ? description : "";
    it.visibility = visibility >= 0 && visibility <= 3 ? visibility : 0;
    it.file = fs::path(cloudName).filename().string();
    std::string bytes;
    if (!ReadWhole(Folder() / "remote" / cloudName, &bytes) || !WriteWhole(ContentFolder(*item) / it.file, bytes)) return false;
    if (!preview.empty() && (!ReadWhole(Folder() / "remote" / preview, &bytes) || !WriteWhole(ItemFolder(*item) / "preview", bytes)))
        return false;
    return WriteWhole(ItemFolder(*item) / "item.txt", Records_ItemText(it));
}

bool UGC_FileForContent(StoreContent content, fs::path* path, std::string* name) {
    for (StoreItemId id : AllItemIds()) {
        Item it;
        if (!LoadItem(id, &it)) continue;
        if (!it.file.empty() && Hash64("item:" + std::to_string(id)) == content) {
            *path = ContentFolder(id) / it.file;
            *name = it.file;
            return true;
        }
        if (Hash64("preview:" + std::to_string(id)) == content) {
            *path = ItemFolder(id) / "preview";
            *name = "preview";
            return true;
        }
    }
    return false;
}

}  // namespace store_service
