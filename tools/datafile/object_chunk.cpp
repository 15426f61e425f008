// object_chunk.cpp - OBJT: the record table, then each record followed by its event table.
#include "datafile/object_chunk.h"

namespace datafile {

namespace {

// Each object gets this many event lists, and a type without events still has one with a count of
// 0.
constexpr int kEventTypes = 15;

void ObjectChunkWriteRecord(Writer& w, const ObjectRecord& o, int formatVersion) {
    w.String(o.name);
    w.U32(o.spriteField);
    w.U32(o.visible);
    w.U32(o.solid);
    w.I32(o.depth);
    w.U32(o.persistent);
    w.I32(o.parent);
    w.I32(o.mask);
    if (formatVersion >= 6) {
        w.U32(o.usesPhysics);
        w.U32(o.sensor);
        w.I32(o.shapeKind);
        w.F32(o.density);
        w.F32(o.restitution);
        w.I32(o.group);
        w.F32(o.linearDamping);
        w.F32(o.angularDamping);
        // The count stands apart from its points: from format 9 three more words lie between them,
        // while in formats 6 to 8 the points follow at once. An override changes the count only.
        w.U32(o.pointCountOverride.value_or(uint32_t(o.points.size())));
        if (formatVersion >= 9) {
            w.F32(o.friction);
            w.U32(o.awake);
            w.U32(o.kinematic);
        }
        for (const auto& [x, y] : o.points) {
            w.F32(x);
            w.F32(y);
        }
    }
    // Event table: one list per type; every list, event and action record follows it.
    std::vector<Label> lists(kEventTypes);
    w.U32(kEventTypes);
    // All list offsets are written before the first list, so each is a forward reference bound in
    // the loop below.
    for (Label& l : lists) {
        l = w.NewLabel();
        w.Offset({l});
    }
    for (int t = 0; t < kEventTypes; ++t) {
        w.Bind(lists[t]);
        // Events are picked out by type and keep their order in `o.events`, so the caller need not
        // group them. An event whose type is outside 0 to 14 matches no list and is not written.
        std::vector<const ObjectEventRecord*> mine;
        for (const ObjectEventRecord& e : o.events)
            if (e.type == t) mine.push_back(&e);
        std::vector<Label> records(mine.size());
        w.U32(uint32_t(mine.size()));
        for (Label& r : records) {
            r = w.NewLabel();
            w.Offset({r});
        }
        for (size_t i = 0; i < mine.size(); ++i) {
            // The event records of one list follow its offset table directly, before the next
            // type's list begins.
            w.Bind(records[i]);
            WriteEventRecord(w, mine[i]->sub, mine[i]->codeIndex);
        }
    }
}

}  // namespace

void WriteEventRecord(Writer& w, int32_t number, int32_t codeIndex) {
    w.I32(number);
    // Any negative index, not just -1, gives an 8-byte record with no action.
    if (codeIndex < 0) {
        w.U32(0);
        return;
    }
    w.U32(1);
    Label action = w.NewLabel();
    // The action comes straight after its own offset, so the whole record is one run of 48 bytes:
    // 12 for number, count and offset, then 36 for the action.
    w.Offset({action});
    w.Bind(action);
    w.Zeros(32);
    w.I32(codeIndex);
}

void WriteObjects(Writer& w, const std::vector<std::optional<ObjectRecord>>& objects, int formatVersion) {
    w.BeginChunk("OBJT");
    // Labels of empty slots stay unset; the loop skips the same slots, so none of them is bound.
    const std::vector<Label> records = WriteSlotTable(w, objects);
    for (size_t i = 0; i < objects.size(); ++i) {
        if (!objects[i]) continue;
        w.Bind(records[i]);
        ObjectChunkWriteRecord(w, *objects[i], formatVersion);
    }
    w.EndChunk();
}

}  // namespace datafile
