// buffer_async.cpp - asynchronous buffer save and load: the pending lists and the open group,
// the group options, the requests and their work in the pump, the use counts of loaded buffers.
#include "data/buffer/buffer_async.h"

#include <cstring>
#include <list>
#include <memory>

#include "data/buffer/buffer_files.h"
#include "data/buffer/buffer_table.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/console.h"
#include "runtime/support/error.h"
#include "runtime/support/seam_registry.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"

namespace {

// The subsystem's whole state. The save and load calls collect nodes in `saves` or `loads`,
// AsyncSaveLoad_Start turns a list into one entry of `requests`, and the pump empties `requests`.
struct AsyncState {
    // At most one of the two lists holds nodes: CheckedCall refuses a save while loads are pending
    // and a load while saves are, because one request is either a save or a load as a whole.
    std::vector<AsyncSaveLoadNode> saves;  // newest first
    std::vector<AsyncSaveLoadNode> loads;
    bool groupOpen = false;
    std::string group;
    std::string subtitle, slotTitle;
    bool showDialog = false;
    // accountIndex goes back to -1 at each group end; the other options keep their last value from
    // one group to the next.
    int32_t savePadIndex = 0, saveSlotSize = 0, outOfSpaceMessage = 0, accountIndex = -1;
    // The request list, newest first as the request machinery links them.
    std::list<std::unique_ptr<ASYNC_SAVE_LOAD_REQ_CONTEXT>> requests;
    int32_t idCounter = 0;
    AsyncSaveLoadHooks hooks;
};

AsyncState* g_async = nullptr;

// Made on first use, so the built-ins work even before AsyncSaveLoad_Init. A reference taken here
// dangles after AsyncSaveLoad_Shutdown.
AsyncState& State() {
    if (!g_async) g_async = new AsyncState;
    return *g_async;
}

// The private counter serves only while no nextId hook is set; it starts at 0.
int32_t NextId() {
    AsyncState& s = State();
    return s.hooks.nextId ? s.hooks.nextId() : s.idCounter++;
}

// Gives the use count that a load took on its buffer back, with the console's complaints.
void ReleaseUse(int32_t index) {
    if (!Buffer_IndexInTable(index)) {
        MainConsole->Output("Attempting to dec buffer ref count on buffer with invalid index %d\n", index);
        return;
    }
    IBuffer* b = Buffer_Get(index);
    if (!b) {
        MainConsole->Output("Attempting to dec buffer ref count on buffer that doesn't exist index: %d\n", index);
        return;
    }
    if (--b->m_useCount < 0) {
        MainConsole->Output("Decrementing buffer ref count to less than zero\n");
        b->m_useCount = 0;
    }
}

std::string JoinPath(const std::string& folder, const std::string& name) { return folder + "/" + name; }

// Reads a file, the save area's copy first; null when neither place has it.
uint8_t* LoadEither(const std::string& name, int32_t* size, bool* found) {
    const BufferFileService* files = BufferFiles_Get();
    *found = true;
    // `found` tells a missing file from one that exists but could not be read. In the second case
    // the result may be null with `found` true, and ProcessLoad then fails the file instead of
    // trying the next name.
    if (files->saveFileExists(name.c_str())) return files->loadSaveFile(name.c_str(), size);
    if (files->bundleFileExists(name.c_str())) return files->loadBundleFile(name.c_str(), size);
    *found = false;
    return nullptr;
}

void ProcessSave(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
    const BufferFileService* files = BufferFiles_Get();
    std::string folder = files->resolveSaveName(r->group.c_str());
    for (const AsyncSaveLoadNode& node : r->nodes) {
        std::string path = JoinPath(folder, node.name);
        // An empty folder, meaning the group name did not resolve, fails each file. One failure
        // marks the whole request, yet the loop goes on, so the remaining files are still written.
        if (folder.empty() || !files->writeSaveFile(path.c_str(), node.data.data(), static_cast<int32_t>(node.data.size())))
            r->status = 0;
    }
}

// Looks for each file in up to four places: under the group folder in the save area, then in the
// bundle, then by its bare name in both again. A single load of "a.bin" tries "default/a.bin"
// before "a.bin".
void ProcessLoad(ASYNC_SAVE_LOAD_REQ_CONTEXT* r) {
    for (const AsyncSaveLoadNode& node : r->nodes) {
        int32_t length = 0;
        bool found = false;
        uint8_t* bytes = LoadEither(JoinPath(r->group, node.name), &length, &found);
        if (!found) bytes = LoadEither(node.name, &length, &found);
        // The buffer is looked up again by index, since it may have gone between the call and the
        // pump; the file then counts as failed and its bytes are still freed.
        IBuffer* b = Buffer_Get(node.buffer);
        if (!bytes || !b) {
            r->status = 0;
            if (bytes) MM_FREE(bytes);
            continue;
        }
        // A negative node.size copies the whole file, and a grow buffer grows to take it.
        Buffer_CopyMemory(b, bytes, length, 0, node.size, node.offset, true, b->m_type == eBuffer_Wrap, false);
        MM_FREE(bytes);
    }
}

// The checks both single calls make: no call of the other kind pending in the group, and a
// buffer behind the index; the buffer, or null after the runtime error.
IBuffer* CheckedCall(const std::vector<AsyncSaveLoadNode>& otherKind, RValue* args, int32_t* index) {
    if (!otherKind.empty()) {
        Error_Runtime("mixing async save and loads in the same group");
        return nullptr;
    }
    *index = JXGI32(args, 0);
    IBuffer* b = Buffer_Get(*index);
    if (!b) Error_Runtime("Illegal Buffer Index %d", *index);
    return b;
}

// The name becomes a folder joined with "/", so it must stay a single path part: "slot1" passes,
// "a b" and "a/b" do not. An empty name passes, as the loop has nothing to test.
bool ValidGroupName(const char* name) {
    for (const char* p = name; *p; ++p)
        if (std::strchr(" \t\r\n\\/", *p)) return false;
    return true;
}

}  // namespace

// Starts from an empty state: pending requests, options and hooks are all dropped, so hooks have
// to be set after this call.
void AsyncSaveLoad_Init() {
    AsyncSaveLoad_Shutdown();
    State();
}

void AsyncSaveLoad_Shutdown() {
    delete g_async;
    g_async = nullptr;
}

void AsyncSaveLoad_SetHooks(const AsyncSaveLoadHooks& hooks) { State().hooks = hooks; }
const SeamCheck kAsyncSaveLoadSeam("AsyncSaveLoad_SetHooks", SeamNeed::kAlways, [] {
    const AsyncSaveLoadHooks& h = State().hooks;
    // allowWriteFolder stays empty: a folder a script names never joins the write whitelist, so
    // the "temprloc" option cannot open writing outside the save area.
    return h.nextId && h.makeMap && h.raiseEvent;
});

int32_t AsyncSaveLoad_Start(int32_t save, std::vector<AsyncSaveLoadNode> nodes, const char* group,
                            int32_t fromGroup) {
    AsyncState& s = State();
    // Callers move their list into `nodes` before this body runs. Clearing gives the moved-from
    // list a definite empty state for the next call.
    s.saves.clear();
    s.loads.clear();
    std::string groupName = group ? group : "";
    if (!save) {
        int32_t inBundle = 0;
        // A lone file cannot be mixed, so only larger groups are checked.
        if (nodes.size() > 1) {
            for (const AsyncSaveLoadNode& node : nodes) {
                std::string path = JoinPath(groupName, node.name);
                MainConsole->Output("LOAD: checking file %s\n", path.c_str());
                if (BufferFiles_Get()->bundleFileExists(path.c_str())) ++inBundle;
            }
        }
        MainConsole->Output("LOAD: numFiles %d, numBundleFiles %d\n", static_cast<int>(nodes.size()), inBundle);
        // All or none of the files may be in the bundle under the group folder. With three files,
        // a count of 0 or 3 goes on, while 1 or 2 is refused before a request id is used up.
        if (inBundle > 0 && inBundle < static_cast<int32_t>(nodes.size())) {
            // The refused loads give back the use counts they took on their buffers.
            for (const AsyncSaveLoadNode& node : nodes) ReleaseUse(node.buffer);
            Error_Runtime("Do not mix buffer loads from bundle and savedata in one group.");
            return -1;
        }
    }
    auto request = std::make_unique<ASYNC_SAVE_LOAD_REQ_CONTEXT>();
    request->id = NextId();
    request->nodes = std::move(nodes);
    request->group = groupName;
    request->save = save;
    request->fromGroup = fromGroup;
    // Read out now, because `request` is null once it has been moved into the list.
    int32_t id = request->id;
    s.requests.push_front(std::move(request));
    return id;
}

void AsyncSaveLoad_Process(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
    // A finished request is left alone, so a second call does not repeat its file work.
    if (request->state == ASYNC_REQUEST_FINISHED) return;
    if (request->save) ProcessSave(request);
    else ProcessLoad(request);
    request->state = ASYNC_REQUEST_FINISHED;
}

// Call once per request: unlike AsyncSaveLoad_Process it has no guard, and a second call would
// lower the use counts again. The counts are given back before the pump raises the event.
int32_t AsyncSaveLoad_Completed(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, int32_t* mapIndex) {
    if (!request->save)
        for (const AsyncSaveLoadNode& node : request->nodes) ReleaseUse(node.buffer);
    static const char* const kKeys[] = {"id", "status", "error"};
    const double values[] = {double(request->id), double(request->status), double(request->error)};
    const AsyncSaveLoadHooks& hooks = State().hooks;
    *mapIndex = hooks.makeMap ? hooks.makeMap(kKeys, values, 3) : -1;
    return ASYNC_EVENT_SAVE_LOAD;
}

void AsyncSaveLoad_Pump() {
    AsyncState& s = State();
    // Requests made by the events raised here wait for the next pass.
    std::list<std::unique_ptr<ASYNC_SAVE_LOAD_REQ_CONTEXT>> pass;
    // The swap leaves the shared list empty and this pass owning its requests. New requests are
    // linked at the front, so the newest is worked and reported first.
    pass.swap(s.requests);
    for (auto& request : pass) {
        AsyncSaveLoad_Process(request.get());
        int32_t map = -1;
        int32_t sub = AsyncSaveLoad_Completed(request.get(), &map);
        // The state is fetched again instead of using `s`, so an event that shuts the subsystem
        // down leaves no dangling reference here.
        if (State().hooks.raiseEvent) State().hooks.raiseEvent(sub, map);
    }
}

int32_t AsyncSaveLoad_PendingRequests() { return static_cast<int32_t>(State().requests.size()); }

int32_t AsyncSaveLoad_IntOption(const char* name) {
    AsyncState& s = State();
    if (!std::strcmp(name, "savepadindex")) return s.savePadIndex;
    if (!std::strcmp(name, "saveslotsize")) return s.saveSlotSize;
    if (!std::strcmp(name, "vita_outofspace_msg")) return s.outOfSpaceMessage;
    // -1 here can also mean that no account index is set, the same answer as for an unknown name.
    if (!std::strcmp(name, "accountindex")) return s.accountIndex;
    if (!std::strcmp(name, "showdialog")) return s.showDialog ? 1 : 0;
    return -1;
}

void F_BUFFER_Async_Group_Begin(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    Value_SetReal(result, 0);
    AsyncState& s = State();
    if (s.groupOpen) {
        Error_Runtime("only one buffer group at a time");
        return;
    }
    const char* name = JXGS(args, 0);
    if (!ValidGroupName(name)) {
        Error_Runtime("Group name should not contain whitespace or slash characters.");
        return;
    }
    s.groupOpen = true;
    s.group = name;
}

// Only subtitle, slottitle and showdialog answer 1; the other options answer 0 even when they are
// stored. No open group is needed.
void F_BUFFER_Async_Group_Option(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    AsyncState& s = State();
    std::string option = JXGS(args, 0);
    Value_SetReal(result, 0);
    if (option == "subtitle") {
        s.subtitle = JXGS(args, 1);
        Value_SetReal(result, 1);
    } else if (option == "slottitle") {
        s.slotTitle = JXGS(args, 1);
        Value_SetReal(result, 1);
    } else if (option == "showdialog") {
        s.showDialog = JXGB(args, 1);
        Value_SetReal(result, 1);
    } else if (option == "temprloc") {
        if (s.hooks.allowWriteFolder) s.hooks.allowWriteFolder(JXGS(args, 1));
    } else if (option == "savepadindex") {
        s.savePadIndex = JXGI32(args, 1);
    } else if (option == "saveslotsize") {
        s.saveSlotSize = JXGI32(args, 1);
    } else if (option == "vita_outofspace_msg") {
        s.outOfSpaceMessage = JXGI32(args, 1);
    } else if (option == "accountindex") {
        s.accountIndex = JXGI32(args, 1);
    } else {
        MainConsole->Output("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option.c_str());
    }
}

void F_BUFFER_Async_Group_End(RValue* result, CInstance*, CInstance*, int, RValue*) {
    Value_SetReal(result, -1);
    AsyncState& s = State();
    if (!s.groupOpen) {
        Error_Runtime("no matching buffer_group_begin");
        return;
    }
    // The group is closed before anything can fail, so an empty or refused group does not block
    // the next begin.
    std::string group = s.group;
    s.groupOpen = false;
    s.group.clear();
    s.accountIndex = -1;
    int32_t id;
    if (!s.loads.empty()) id = AsyncSaveLoad_Start(0, std::move(s.loads), group.c_str(), 1);
    else if (!s.saves.empty()) id = AsyncSaveLoad_Start(1, std::move(s.saves), group.c_str(), 1);
    else {
        Error_Runtime("no content in group to save");
        return;
    }
    Value_SetReal(result, id);
}

// Takes a snapshot of the bytes, so later changes to the buffer do not reach the file. Inside a
// group the result stays -1, and the id comes from the group end.
void F_BUFFER_Save_Async(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    Value_SetReal(result, -1);
    AsyncState& s = State();
    int32_t index = -1;
    IBuffer* b = CheckedCall(s.loads, args, &index);
    if (!b) return;
    AsyncSaveLoadNode node;
    node.name = JXGS(args, 1);
    int64_t offset = JXGI32(args, 2);
    int64_t size = JXGI32(args, 3);
    // The bytes are taken now, and never from outside the buffer: the range is cut to it.
    if (offset < 0) offset = 0;
    if (offset > b->m_size) offset = b->m_size;
    // The limit is the buffer's full size, not its used part, and a negative size means everything
    // from the offset on. In a 100-byte buffer, offset 90 with size 50 saves 10 bytes.
    if (size < 0 || size > b->m_size - offset) size = b->m_size - offset;
    if (b->m_data && size > 0) node.data.assign(b->m_data + offset, b->m_data + offset + size);
    node.size = static_cast<int32_t>(size);
    node.offset = static_cast<int32_t>(offset);
    s.saves.insert(s.saves.begin(), std::move(node));
    if (!s.groupOpen) Value_SetReal(result, AsyncSaveLoad_Start(1, std::move(s.saves), "default", 0));
}

void F_BUFFER_Load_Async(RValue* result, CInstance*, CInstance*, int, RValue* args) {
    Value_SetReal(result, -1);
    AsyncState& s = State();
    int32_t index = -1;
    IBuffer* b = CheckedCall(s.saves, args, &index);
    if (!b) return;
    AsyncSaveLoadNode node;
    // The index is kept rather than the pointer, so the pump can notice that the buffer is gone.
    node.buffer = index;
    node.name = JXGS(args, 1);
    node.offset = JXGI32(args, 2);
    node.size = JXGI32(args, 3);
    s.loads.insert(s.loads.begin(), std::move(node));
    // Counted per node, so a buffer loaded twice in a group is counted twice and released twice.
    // It must come before Start, which releases the counts when it refuses the group.
    ++b->m_useCount;
    if (!s.groupOpen) Value_SetReal(result, AsyncSaveLoad_Start(0, std::move(s.loads), "default", 0));
}
