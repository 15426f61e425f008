// room_chunk.cpp - ROOM: the record table, then each record followed by its lists and their
// records.
#include "datafile/room_chunk.h"

namespace datafile {

namespace {

// A list: u32 count, the record offsets, then the records written by `record`.
template <typename T, typename Fn>
void WriteList(Writer& w, Label at, const std::vector<T>& items, Fn record) {
    // The owner wrote an offset to this label earlier; binding it here makes that offset lead to
    // the count.
    w.Bind(at);
    w.U32(uint32_t(items.size()));
    std::vector<Label> labels(items.size());
    // All offsets go out before the first record, so the table stays in one piece. An empty list
    // ends up as a single zero count.
    for (Label& l : labels) {
        l = w.NewLabel();
        w.Offset({l});
    }
    for (size_t i = 0; i < items.size(); ++i) {
        w.Bind(labels[i]);
        record(items[i]);
    }
}

// Writes the fixed fields with offsets to lists that do not exist yet, then the lists themselves.
// Field order is the file layout, so a moved line changes the format.
void RoomChunkWriteRecord(Writer& w, const RoomRecord& r) {
    w.String(r.name);
    if (r.caption.empty()) w.U32(0);
    else w.String(r.caption);
    w.U32(r.width);
    w.U32(r.height);
    w.U32(r.speed);
    w.U32(r.persistent);
    w.U32(r.backgroundColour);
    w.U32(r.drawBackgroundColour);
    w.I32(r.creationCode);
    // Bit 2 holds the inverse of clearDisplayBuffer, and the room format fills the upper half. A
    // default room gives 0; format 2 with views enabled gives 0x20001.
    w.U32(uint32_t(r.enableViews) | uint32_t(r.clearViewBackground) << 1 | uint32_t(!r.clearDisplayBuffer) << 2 |
          uint32_t(r.roomFormat) << 16);
    Label backgrounds = w.NewLabel(), views = w.NewLabel(), instances = w.NewLabel(), tiles = w.NewLabel();
    w.Offset({backgrounds});
    w.Offset({views});
    w.Offset({instances});
    w.Offset({tiles});
    w.U32(r.physicsWorld);
    // These bytes hold the place of fields RoomRecord does not carry. Without them the layer list
    // offset would move from 88 to 72.
    w.Zeros(16);
    w.I32(r.gravityX);
    w.I32(r.gravityY);
    w.F32(r.pixelsToMetres);
    Label layers = w.NewLabel();
    // This test must stay the same as the one before DataFile_WriteRoomLayers, which binds the
    // label; otherwise the offset and the list would not come as a pair.
    if (r.roomFormat > 1) w.Offset({layers});

    WriteList(w, backgrounds, r.backgrounds, [&](const RoomBackgroundRecord& b) {
        // The braced list needs a single element type, hence the casts of the flags. Its order is
        // the order in the file.
        for (int32_t v : {int32_t(b.visible), int32_t(b.foreground), b.index, b.x, b.y, int32_t(b.tileHorizontally),
                          int32_t(b.tileVertically), b.hspeed, b.vspeed, int32_t(b.stretch)})
            w.I32(v);
    });
    WriteList(w, views, r.views, [&](const RoomViewRecord& v) {
        for (int32_t x : {int32_t(v.enabled), v.viewX, v.viewY, v.viewWidth, v.viewHeight, v.portX, v.portY, v.portWidth,
                          v.portHeight, v.hborder, v.vborder, v.hspeed, v.vspeed, v.followObject})
            w.I32(x);
    });
    WriteList(w, instances, r.instances, [&](const RoomInstanceRecordInfo& i) {
        w.I32(i.x);
        w.I32(i.y);
        w.I32(i.object);
        w.I32(i.id);
        w.I32(i.creationCode);
        w.F32(i.xscale);
        w.F32(i.yscale);
        w.F32(i.imageSpeed);
        w.I32(i.imageIndex);
        w.U32(i.colour);
        w.F32(i.angle);
        w.I32(i.preCreationCode);
    });
    WriteList(w, tiles, r.tiles, [&](const RoomTileRecordInfo& t) {
        for (int32_t v : {t.x, t.y, t.background, t.sourceLeft, t.sourceTop, t.width, t.height, t.depth, t.id}) w.I32(v);
        w.F32(t.xscale);
        w.F32(t.yscale);
        w.U32(t.colour);
    });
    if (r.roomFormat > 1) DataFile_WriteRoomLayers(w, layers, r.layers);
}

}  // namespace

void WriteRooms(Writer& w, const std::vector<std::optional<RoomRecord>>& rooms) {
    w.BeginChunk("ROOM");
    w.U32(uint32_t(rooms.size()));
    std::vector<Label> labels(rooms.size());
    for (size_t i = 0; i < rooms.size(); ++i) {
        if (rooms[i]) {
            labels[i] = w.NewLabel();
            w.Offset({labels[i]});
        } else {
            w.U32(0);
        }
    }
    for (size_t i = 0; i < rooms.size(); ++i) {
        // Empty slots got a zero word and no label above, so there is nothing to bind. The zero
        // keeps later rooms at their own index.
        if (!rooms[i]) continue;
        w.Bind(labels[i]);
        RoomChunkWriteRecord(w, *rooms[i]);
    }
    w.EndChunk();
}

}  // namespace datafile
