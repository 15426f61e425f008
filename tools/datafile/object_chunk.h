// object_chunk.h - the writer of OBJT: object records with their physics fields as each format
// version has them, event tables, event lists and action records carrying code indexes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/writer.h"

namespace datafile {

struct ObjectEventRecord {
    int32_t type = 0;
    int32_t sub = 0;
    int32_t codeIndex = -1;  // -1: an event without actions
};

struct ObjectRecord {
    std::string name;
    uint32_t spriteField = 0xFFFFFFFFu;
    bool visible = true;
    bool solid = false;
    int32_t depth = 0;
    bool persistent = false;
    int32_t parent = -1;
    int32_t mask = -1;
    bool usesPhysics = false;
    bool sensor = false;
    int32_t shapeKind = 0;
    float density = 0.5f, restitution = 0.1f;
    int32_t group = 0;
    float linearDamping = 0.1f, angularDamping = 0.1f;
    std::vector<std::pair<float, float>> points;
    float friction = 0.2f;
    bool awake = true, kinematic = false;
    std::vector<ObjectEventRecord> events;
    std::optional<uint32_t> pointCountOverride;  // damaged files: a count the points do not fill
};

// OBJT for a game of the given format version; empty slots are written as offset 0.
void WriteObjects(Writer& w, const std::vector<std::optional<ObjectRecord>>& objects, int formatVersion);

// An event record (OBJT events and TMLN moments): the number, the action count and, with a code
// index, one action whose code index sits 32 bytes in.
void WriteEventRecord(Writer& w, int32_t number, int32_t codeIndex);

// A resource chunk's slot table: the count, then an offset per slot (0 for an empty one); the
// labels to bind at each record.
template <typename T>
std::vector<Label> WriteSlotTable(Writer& w, const std::vector<std::optional<T>>& slots) {
    w.U32(uint32_t(slots.size()));
    std::vector<Label> records(slots.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        if (!slots[i]) {
            w.U32(0);
            continue;
        }
        records[i] = w.NewLabel();
        w.Offset({records[i]});
    }
    return records;
}

}  // namespace datafile
