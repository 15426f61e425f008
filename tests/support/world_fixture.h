// world_fixture.h - object definitions loaded from an OBJT written by the data-file writer, a
// compiled-code link whose event routines record each call with the event context, and instances
// bound to the real object table.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "datafile/object_chunk.h"
#include "runtime/code/code.h"
#include "runtime/code/code_link.h"
#include "runtime/code/data_image.h"
#include "runtime/instance/instance.h"
#include "runtime/object/object.h"
#include "support/runtime_error_fixture.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/objects/object_lists.h"
#include "world/world_state.h"

// One call of an event routine: which code ran, on whom, and the event context it saw.
struct EventCall {
    int code;
    int32_t self, other;
    int32_t type, sub, object;
    bool operator==(const EventCall&) const = default;
};

class WorldFixture : public RuntimeErrorFixture {
public:
    static constexpr int kRoutines = 16;
    static std::vector<EventCall> calls;
    // What routine N does after recording its call (may be empty).
    static std::function<void(int code, CInstance* self, CInstance* other)> behaviour;

    CInstance* NewInstance(int32_t objectIndex, float x = 0, float y = 0);

protected:
    void SetUp() override;
    void TearDown() override;

    // Writes OBJT with the records and loads it through the object table.
    void LoadObjects(const std::vector<std::optional<datafile::ObjectRecord>>& objects, int formatVersion = 17);
    std::vector<CInstance*> instances;
    int32_t nextId = 100000;
    DataImage image;
};

inline datafile::ObjectRecord ObjectNamed(std::string name, int32_t parent = -1,
                                          std::vector<datafile::ObjectEventRecord> events = {}) {
    datafile::ObjectRecord r;
    r.name = std::move(name);
    r.parent = parent;
    r.events = std::move(events);
    return r;
}
