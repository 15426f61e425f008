// buffer_async.h - buffers saved and loaded in the background of the step: requests made by the
// buffer_*_async built-ins (alone or in a named group, which becomes a folder), their file work
// done by the asynchronous pump, and the "Save-Load" event (72) with its result map.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct RValue;
class CInstance;

constexpr int32_t ASYNC_EVENT_SAVE_LOAD = 72;
constexpr int32_t ASYNC_REQUEST_ACTIVE = 1;
constexpr int32_t ASYNC_REQUEST_FINISHED = 7;

// One requested file: the buffer to load into (loads), the file name, the bytes taken at the
// call (saves), the size and the offset.
struct AsyncSaveLoadNode {
    int32_t buffer = -1;
    std::string name;
    std::vector<uint8_t> data;
    int32_t size = 0;
    int32_t offset = 0;
};

// A request on the pump's list.
struct ASYNC_SAVE_LOAD_REQ_CONTEXT {
    int32_t id = -1;
    int32_t state = ASYNC_REQUEST_ACTIVE;
    std::vector<AsyncSaveLoadNode> nodes;  // newest call first
    std::string group;
    int32_t save = 0;    // 1 save, 0 load
    int32_t status = 1;  // 0 once a file failed
    int32_t error = 0;
    int32_t fromGroup = 0;
};

// What the request machinery of the frame loop provides; the defaults stand in until it does.
struct AsyncSaveLoadHooks {
    // The next request id from the counter every asynchronous request shares.
    int32_t (*nextId)() = nullptr;
    // A new ds map holding number values under the keys; its index (-1 when none).
    int32_t (*makeMap)(const char* const* keys, const double* values, int32_t count) = nullptr;
    // Raises asynchronous event `subNumber` with the map as async_load (the pump then frees the map).
    void (*raiseEvent)(int32_t subNumber, int32_t mapIndex) = nullptr;
    // Adds a folder to the write whitelist of the save-name resolution.
    void (*allowWriteFolder)(const char* folder) = nullptr;
};

void AsyncSaveLoad_Init();
void AsyncSaveLoad_Shutdown();
// Null members fall back to the built-in stand-ins (own id counter, no map, no event).
void AsyncSaveLoad_SetHooks(const AsyncSaveLoadHooks& hooks);

// Makes a request that takes the node list; its id, or -1.
int32_t AsyncSaveLoad_Start(int32_t save, std::vector<AsyncSaveLoadNode> nodes, const char* group, int32_t fromGroup);
// The per-step file work and the completion (gives the event sub-number and the map index).
void AsyncSaveLoad_Process(ASYNC_SAVE_LOAD_REQ_CONTEXT* request);
int32_t AsyncSaveLoad_Completed(ASYNC_SAVE_LOAD_REQ_CONTEXT* request, int32_t* mapIndex);
// One pass of the pump over the requests: each does its work, raises its event and is deleted.
void AsyncSaveLoad_Pump();
// Requests still waiting for the pump.
int32_t AsyncSaveLoad_PendingRequests();
// The last value of an integer group option ("accountindex" ...); -1 for an unknown name.
int32_t AsyncSaveLoad_IntOption(const char* name);

void F_BUFFER_Save_Async(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Load_Async(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_Begin(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_End(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
void F_BUFFER_Async_Group_Option(RValue* result, CInstance* self, CInstance* other, int argc, RValue* args);
