// room_layers_chunk.cpp - a layer room's layer list: a table of layer record offsets, then each
// record with the data of its type (asset layers point on to tile and sprite record tables).
#include "datafile/room_layers_chunk.h"

namespace datafile {

namespace {

// Writes a layer list as record tables that can nest. WriteLayer puts down the fields common to
// all layers and then branches on the type; an asset layer calls WriteTable again for its tiles
// and sprites. At both levels an offset is written first, and its label is bound once the target
// is reached.
void WriteBackground(Writer& w, const RoomLayerBackground& b) {
    w.U32(b.visible);
    w.U32(b.secondFlag);
    w.I32(b.sprite);
    w.U32(b.tiledHorizontally);
    w.U32(b.tiledVertically);
    w.U32(b.stretch);
    w.U32(b.colour);
    w.F32(b.imageIndex);
    w.F32(b.imageSpeed);
    w.I32(b.speedType);
}

void WriteTile(Writer& w, const RoomLayerTile& t) {
    w.I32(t.x);
    w.I32(t.y);
    w.I32(t.background);
    w.I32(t.left);
    w.I32(t.top);
    w.I32(t.width);
    w.I32(t.height);
    // RoomLayerTile has no members for these two words, but they keep the scales at byte 36 of the
    // record.
    w.I32(0);
    w.I32(0);
    w.F32(t.xscale);
    w.F32(t.yscale);
    w.U32(t.colour);
}

void WriteSprite(Writer& w, const RoomLayerSprite& s) {
    w.String(s.name);
    w.I32(s.sprite);
    w.I32(s.x);
    w.I32(s.y);
    w.F32(s.xscale);
    w.F32(s.yscale);
    w.U32(s.colour);
    w.F32(s.imageSpeed);
    w.I32(s.speedType);
    w.F32(s.imageIndex);
    w.F32(s.angle);
}

// A record table: count, offsets, then the records.
template <typename T, typename WriteFn>
void WriteTable(Writer& w, Label at, const std::vector<T>& items, WriteFn write) {
    w.Bind(at);
    w.U32(uint32_t(items.size()));
    std::vector<Label> records(items.size());
    for (Label& l : records) {
        l = w.NewLabel();
        w.Offset({l});
    }
    for (size_t i = 0; i < items.size(); ++i) {
        w.Bind(records[i]);
        // The callback may write whole tables of its own, as WriteLayer does. They land before the
        // next record, which is still found because its label is bound only when it starts.
        write(w, items[i]);
    }
}

void WriteLayer(Writer& w, const RoomLayerRecord& l) {
    if (l.name) w.String(*l.name);
    else w.U32(0);
    w.I32(l.id);
    w.I32(l.type);
    w.I32(l.depth);
    w.F32(l.x);
    w.F32(l.y);
    w.F32(l.hspeed);
    w.F32(l.vspeed);
    w.U32(l.visible);
    switch (l.type) {
        case ROOM_LAYER_BACKGROUND: WriteBackground(w, l.background); break;
        case ROOM_LAYER_INSTANCES:
            w.U32(uint32_t(l.instanceIds.size()));
            for (int32_t id : l.instanceIds) w.I32(id);
            break;
        case ROOM_LAYER_ASSETS: {
            // An absent list keeps an empty label and gets no table. A list that is present but
            // empty still gets a label and a table with count 0.
            Label tiles = l.tiles ? w.NewLabel() : Label{};
            Label sprites = l.sprites ? w.NewLabel() : Label{};
            w.Offset({tiles});
            w.Offset({sprites});
            if (l.tiles) WriteTable(w, tiles, *l.tiles, WriteTile);
            if (l.sprites) WriteTable(w, sprites, *l.sprites, WriteSprite);
            break;
        }
        case ROOM_LAYER_TILES:
            w.I32(l.tileSet);
            w.I32(l.width);
            w.I32(l.height);
            // No cell count is stored, so the caller must supply exactly width times height cells:
            // a 3 by 2 layer needs 6.
            for (uint32_t c : l.cells) w.U32(c);
            break;
        default: break;
    }
}

}  // namespace

void DataFile_WriteRoomLayers(Writer& w, Label list, const std::vector<RoomLayerRecord>& layers) {
    WriteTable(w, list, layers, WriteLayer);
}

}  // namespace datafile
