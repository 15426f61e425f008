// store_remote_storage.cpp - cloud files and the two-stage workshop publish of the store service.
#include "ext/store/store_remote_storage.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "data/file/file_names.h"
#include "ext/store/store_client.h"
#include "runtime/support/console.h"

namespace {

// Reads, writes, shares and deletes cloud files, and publishes a workshop item in two stages. A
// publish first shares its file and optional preview, each through a handler that deletes itself
// after its answer; the last answer then sends the publish call, whose result ends the publish.
// g_publish carries the texts, the count of open shares and the failure flag between these stages.
// Answers arrive through call results, so Steam_RemoteStorage_Init must have created
// g_cloudCallbacks for the second stage to run.
constexpr uint32_t kAllPlatforms = 0xFFFFFFFFu;

IStoreRemoteStorage* Cloud() { return g_SteamContext.remoteStorage; }

class RemoteStorageCallbacks;
std::unique_ptr<RemoteStorageCallbacks> g_cloudCallbacks;

// One publish at a time uses this state. The strings are copies because the second stage reads
// them long after the script's call has returned.
struct PublishState {
    bool inProgress = false;
    int32_t sharesOutstanding = 0;
    bool shareFailed = false;
    std::string file, preview, title, description;
};
PublishState g_publish;

class RemoteStorageCallbacks {
public:
    // Success and failure both clear inProgress, which lets the next publish start. An IO failure
    // is logged as code 0, and the record's result is not read then.
    void OnPublished(RemoteStoragePublishFileResult_t* r, bool ioFailure) {
        if (ioFailure || r->result != STORE_OK)
            MainConsole->Output("Error publishing to workshop - error code %d\n", ioFailure ? 0 : r->result);
        else
            MainConsole->Output("workshop publish success\n");
        g_publish.inProgress = false;
    }
    void Publish() {
        const StoreCall call = Cloud()->PublishWorkshopFile(g_publish.file.c_str(), g_publish.preview.c_str(), Store_AppId(),
                                                            g_publish.title.c_str(), g_publish.description.c_str(), 0,
                                                            nullptr, 0, 0);
        publishResult.Set(call, this, &RemoteStorageCallbacks::OnPublished);
    }
    // Owned by g_cloudCallbacks, so resetting that pointer also cancels a publish still waiting
    // for its answer.
    CCallResult<RemoteStoragePublishFileResult_t, RemoteStorageCallbacks> publishResult;
};

// A share's answer: logged; for a publish, the last one sends the publish itself.
class CFileShareResultHandler final : public StoreHandler {
public:
    CFileShareResultHandler(StoreCall call, bool publishStage) : m_publishStage(publishStage) {
        m_result.Set(call, this, &CFileShareResultHandler::OnResult);
    }

private:
    // Runs once, since the handler deletes itself at the end. The call result has already zeroed
    // its call handle by then, so its destructor has nothing to unregister.
    void OnResult(RemoteStorageFileShareResult_t* r, bool ioFailure) {
        if (!m_publishStage) {
            if (ioFailure) MainConsole->Output("File share failed : IO Failure\n");
            else if (r->result != STORE_OK) MainConsole->Output("File share failed with error: %d\n", r->result);
            else MainConsole->Output("File share success\n");
        } else {
            if (!ioFailure && r->result != STORE_OK) {
                MainConsole->Output("File share failed with error: %d\n", r->result);
                g_publish.shareFailed = true;
            } else if (ioFailure) {
                MainConsole->Output("File share failed: IO Failure\n");
                g_publish.shareFailed = true;
            } else {
                MainConsole->Output("File share success\n");
            }
            // With a preview the count goes from 2 to 1 to 0, and only the answer that brings it
            // to 0 goes on. A failed share is just noted until then, so inProgress stays set while
            // the other share is open and no new publish can mix with its answer.
            if (--g_publish.sharesOutstanding <= 0) {
                if (g_publish.shareFailed) g_publish.inProgress = false;
                else if (g_cloudCallbacks) g_cloudCallbacks->Publish();
            }
        }
        delete this;
    }
    bool m_publishStage;
    CCallResult<RemoteStorageFileShareResult_t, CFileShareResultHandler> m_result;
};

}  // namespace

// -
void Steam_RemoteStorage_Init() {
    g_cloudCallbacks = std::make_unique<RemoteStorageCallbacks>();
    g_publish.inProgress = false;
}

void Steam_RemoteStorage_Shutdown() {
    // From here on a late share answer finds no callbacks object and sends no publish.
    g_cloudCallbacks.reset();
    g_publish = PublishState{};
}

int32_t SteamCloud_EnabledForApp() { return Cloud() && Cloud()->IsCloudEnabledForApp() ? 1 : 0; }
int32_t SteamCloud_EnabledForAccount() { return Cloud() && Cloud()->IsCloudEnabledForAccount() ? 1 : 0; }

// Total selects the whole quota, otherwise the space still free; both are 0 without the interface.
double SteamCloud_Quota(bool total) {
    uint64_t all = 0, available = 0;
    if (Cloud()) Cloud()->GetQuota(&all, &available);
    return double(total ? all : available);
}

int32_t SteamCloud_FileExists(const char* name) { return Cloud() && Cloud()->FileExists(name) ? 1 : 0; }
int32_t SteamCloud_FilePersisted(const char* name) { return Cloud() && Cloud()->FilePersisted(name) ? 1 : 0; }
int32_t SteamCloud_FileDelete(const char* name) { return Cloud() && Cloud()->FileDelete(name) ? 1 : 0; }
double SteamCloud_FileSize(const char* name) { return Cloud() ? double(Cloud()->GetFileSize(name)) : 0.0; }

// Returns the file as text, and empty text for a missing, empty or partly read file.
std::string SteamCloud_FileRead(const char* name) {
    if (!Cloud()) return "";
    if (!Cloud()->FileExists(name)) {
        MainConsole->Output("File read failed: file does not exist\n");
        return "";
    }
    const int32_t size = Cloud()->GetFileSize(name);
    if (size <= 0) return "";
    // The extra byte holds the closing zero. The string is built from a C pointer, so content
    // after a zero byte in the file is dropped.
    std::vector<char> buffer(size_t(size) + 1);
    if (Cloud()->FileRead(name, buffer.data(), size) != size) return "";
    buffer[size_t(size)] = 0;
    return std::string(buffer.data());
}

int32_t SteamCloud_FileWrite(const char* name, const char* text, int32_t length) {
    if (!Cloud()) return 0;
    // The length never reaches past the text's own bytes.
    const size_t available = text ? std::strlen(text) : 0;
    if (length < 0) return 0;
    // A length of 10 for "abc" writes 3 bytes, while a shorter length writes just the start of the
    // text. Null text counts as length 0 and writes an empty file.
    if (size_t(length) > available) length = int32_t(available);
    Cloud()->FileForget(name);
    if (!Cloud()->FileWrite(name, text ? text : "", length)) return 0;
    // Set after the write has succeeded, so a failed write returns 0 without reaching it.
    Cloud()->SetSyncPlatforms(name, kAllPlatforms);
    return 1;
}

// Copies a local file's raw bytes, zero bytes included, after finding it in the save area or else
// the game area.
int32_t SteamCloud_FileWriteFile(const char* cloudName, const char* localName) {
    const std::string path = Store_ResolveLocal(localName, false);
    if (path.empty()) {
        MainConsole->Output("Failed to find local file %s\n", localName);
        return 0;
    }
    FILE* f = LoadSave_OpenFile(path.c_str(), "rb");
    if (!f) {
        MainConsole->Output("ERROR!!! :: Failed to open file: %s\n", path.c_str());
        return 0;
    }
    std::fseek(f, 0, SEEK_END);
    const long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // A failed ftell gives -1, which is treated as 0 here so that the buffer size can't wrap. The
    // extra byte keeps data() usable for an empty file, which is then written with length 0.
    std::vector<char> bytes(size_t(size > 0 ? size : 0) + 1);
    const size_t got = size > 0 ? std::fread(bytes.data(), 1, size_t(size), f) : 0;
    std::fclose(f);
    // A size unknown, too large for the 32-bit length or not fully read stops here, before the
    // existing cloud file is touched.
    if (size < 0 || size > INT32_MAX - 1 || got != size_t(size)) return 0;
    Cloud()->FileForget(cloudName);
    if (!Cloud()->FileWrite(cloudName, bytes.data(), int32_t(size))) return 0;
    Cloud()->SetSyncPlatforms(cloudName, kAllPlatforms);
    return 1;
}

int32_t SteamCloud_FileShare(const char* name) {
    if (!Store_LoggedOn()) {
        MainConsole->Output("File share failed: must be logged on\n");
        return 0;
    }
    if (!Cloud()->FileExists(name)) {
        MainConsole->Output("File share failed: \"%s\" does not exist, must write first\n", name);
        return 0;
    }
    MainConsole->Output("Uploading %s to cloud...\n", name);
    // Nobody keeps this pointer: the handler frees itself when answered, or Store_DeleteHandlers
    // frees it through the list it joined. The return value 1 means the share was started, and its
    // outcome is only logged.
    new CFileShareResultHandler(Cloud()->FileShare(name), false);
    return 1;
}

// Checks everything before changing g_publish, so a refused call leaves the state as it was. A
// return of 1 means the first stage has started.
int32_t SteamCloud_PublishWorkshopFile(const char* file, const char* preview, const char* title, const char* description) {
    if (g_publish.inProgress) {
        MainConsole->Output("Workshop publish already in progress...\n");
        return 0;
    }
    for (const char* name : {file, preview}) {
        // The preview is optional, and an empty name skips the existence check.
        if (name == preview && !*preview) continue;
        if (!Cloud()->FileExists(name)) {
            MainConsole->Output("Write file \"%s\" to remote storage first\n", name);
            return 0;
        }
    }
    if (!Store_LoggedOn()) {
        MainConsole->Output("Workshop publish error - user must be logged on\n");
        return 0;
    }
    MainConsole->Output("workshop publish - uploading to cloud...\n");
    g_publish.inProgress = true;
    g_publish.shareFailed = false;
    // The count is set before the first share is requested, so the first answer can't be taken for
    // the last one when a preview follows.
    g_publish.sharesOutstanding = *preview ? 2 : 1;
    g_publish.file = file;
    g_publish.preview = preview;
    g_publish.title = title;
    g_publish.description = description;
    new CFileShareResultHandler(Cloud()->FileShare(file), true);
    if (*preview) new CFileShareResultHandler(Cloud()->FileShare(preview), true);
    return 1;
}
