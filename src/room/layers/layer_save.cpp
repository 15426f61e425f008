// layer_save.cpp - one layer of a saved game: its own fields, then its background, tile-map,
// sprite and tile elements in groups. Instances, tile batches and particle systems are not kept:
// instances come back through the room's instance restore. Counts read back are checked against
// what the buffer still holds before anything is made.
#include "room/layers/layers.h"
#include "room/room.h"
#include "runtime/instance/save_buffer.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Flags travel as whole signed 32-bit words, so ReadBool must consume the same four bytes; a
// nonzero word reads as true.
void WriteBool(ISaveBuffer* b, bool v) { b->WriteS32(v ? 1 : 0); }
bool ReadBool(ISaveBuffer* b) { return b->ReadS32() != 0; }

// Group sizes of a layer's saved elements.
int32_t CountKind(const CLayer* layer, int32_t kind) {
    // A background element without a record is left out here, and Layer_Serialise applies the same
    // test when it writes, so the stored count matches the records that follow it.
    int32_t n = 0;
    for (const CLayerElement* e = layer->firstElement; e; e = e->next)
        if (e->kind == kind && (kind != LAYER_ELEMENT_BACKGROUND || static_cast<const CLayerBackgroundElement*>(e)->background))
            ++n;
    return n;
}

// The order and width of these thirteen words are the format: Layer_ReadBackgroundRecord reads
// them back one for one, and MinimumSize counts them as 13 * 4 = 52 bytes. A change here needs the
// same change in both.
void WriteBackgroundRecord(const CLayerBackground& r, ISaveBuffer* b) {
    b->WriteS32(r.visible);
    b->WriteS32(r.secondFlag);
    b->WriteS32(r.spriteIndex);
    b->WriteS32(r.tiledHorizontally);
    b->WriteS32(r.tiledVertically);
    b->WriteF32(r.xscale);
    b->WriteF32(r.yscale);
    b->WriteS32(r.stretch);
    b->WriteS32(r.blend);
    b->WriteF32(r.alpha);
    b->WriteF32(r.imageIndex);
    b->WriteF32(r.imageSpeed);
    b->WriteS32(r.speedType);
}

// Writes the payload alone. The kind is implied by the group the element stands in, and the id is
// not stored because loading hands out a new one.
void WriteElement(const CLayerElement* e, ISaveBuffer* b) {
    switch (e->kind) {
        case LAYER_ELEMENT_BACKGROUND:
            // Dereferenced without a test: the caller has already skipped elements whose
            // background is null.
            WriteBackgroundRecord(*static_cast<const CLayerBackgroundElement*>(e)->background, b);
            break;
        case LAYER_ELEMENT_TILEMAP: {
            auto* t = static_cast<const CLayerTileMapElement*>(e);
            b->WriteS32(t->tileSet);
            b->WriteString(t->name);
            b->WriteF32(t->x);
            b->WriteF32(t->y);
            b->WriteS32(t->width);
            b->WriteS32(t->height);
            b->WriteF32(t->animationFrame);
            // A map without a cell array still writes its full size as zeros, so the reader stays
            // in step: a 3 x 2 map without cells gives six zero words and then the mask.
            const size_t cells = t->cells ? size_t(t->width) * size_t(t->height) : 0;
            for (size_t i = 0; i < size_t(t->width) * size_t(t->height); ++i) b->WriteU32(i < cells ? t->cells[i] : 0);
            b->WriteU32(t->mask);
            break;
        }
        case LAYER_ELEMENT_SPRITE: {
            auto* s = static_cast<const CLayerSpriteElement*>(e);
            b->WriteS32(s->spriteIndex);
            b->WriteF32(s->imageSpeed);
            b->WriteS32(s->speedType);
            b->WriteF32(s->xscale);
            b->WriteF32(s->yscale);
            b->WriteF32(s->angle);
            b->WriteU32(s->blend);
            b->WriteF32(s->alpha);
            b->WriteF32(s->x);
            b->WriteF32(s->y);
            break;
        }
        case LAYER_ELEMENT_TILE: {
            auto* t = static_cast<const CLayerTileElement*>(e);
            WriteBool(b, t->visible);
            b->WriteS32(t->sprite);
            b->WriteF32(t->x);
            b->WriteF32(t->y);
            b->WriteS32(t->width);
            b->WriteS32(t->height);
            b->WriteF32(t->xscale);
            b->WriteF32(t->yscale);
            b->WriteF32(t->unused);
            b->WriteU32(t->blend);
            b->WriteF32(t->alpha);
            b->WriteS32(t->left);
            b->WriteS32(t->top);
            break;
        }
        default: break;
    }
}

// A text read back: an empty text is no name.
char* ReadName(ISaveBuffer* b) {
    // The caller owns the returned text and releases it with MM_FREE. Turning an empty text into
    // null lets callers derive ownsName from the pointer alone.
    char* text = b->ReadString();
    if (text && !*text) {
        MM_FREE(text);
        return nullptr;
    }
    return text;
}

// Fills a pooled element in the order WriteElement used. The result has no new id and is in no
// list yet; Layer_Deserialise sees to both. Null means that the pool gave nothing or that a tile
// map's size does not fit the buffer.
CLayerElement* ReadElement(int32_t kind, ISaveBuffer* b) {
    CLayerElement* e = Layer_TakeElement(kind);
    if (!e) return nullptr;
    switch (kind) {
        case LAYER_ELEMENT_BACKGROUND: {
            auto* record = new CLayerBackground();
            *record = CLayerBackground{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
            Layer_ReadBackgroundRecord(record, b);
            static_cast<CLayerBackgroundElement*>(e)->background = record;
            break;
        }
        case LAYER_ELEMENT_TILEMAP: {
            auto* t = static_cast<CLayerTileMapElement*>(e);
            t->tileSet = b->ReadS32();
            // The name is attached before the size check, so the failure path below frees it
            // through Layer_ReturnElement.
            e->name = ReadName(b);
            e->ownsName = e->name ? 1 : 0;
            t->x = b->ReadF32();
            t->y = b->ReadF32();
            const int32_t width = b->ReadS32(), height = b->ReadS32();
            t->animationFrame = b->ReadF32();
            // Every cell is a word of the save followed by the mask word: checked by division, as
            // width x height x 4 overflows for the sizes a damaged save may hold.
            const int64_t cellWords = (b->Remaining() - 4) / 4;
            // With 44 bytes left, (44 - 4) / 4 gives 10 cell words; at width 4 the height may
            // reach 10 / 4 = 2, so 4 x 2 passes and 4 x 3 fails. The test for 4 remaining bytes
            // matters for width 0, which skips the division but still needs the mask word.
            const bool fits = width >= 0 && height >= 0 && b->Remaining() >= 4 &&
                              (width == 0 || int64_t(height) <= cellWords / width);
            uint32_t* cells = nullptr;
            const int64_t count = fits ? int64_t(width) * int64_t(height) : 0;
            if (fits && count > 0) cells = static_cast<uint32_t*>(MM_ALLOC(size_t(count) * 4, false));
            if (!fits || (count > 0 && !cells)) {
                Layer_ReturnElement(e);
                return nullptr;
            }
            t->width = width;
            t->height = height;
            if (count > 0) {
                t->cells = cells;
                t->ownsCells = 1;
                for (int64_t i = 0; i < count; ++i) t->cells[i] = b->ReadU32();
            }
            t->mask = b->ReadU32();
            break;
        }
        case LAYER_ELEMENT_SPRITE: {
            auto* s = static_cast<CLayerSpriteElement*>(e);
            s->spriteIndex = b->ReadS32();
            s->imageSpeed = b->ReadF32();
            s->speedType = b->ReadS32();
            s->xscale = b->ReadF32();
            s->yscale = b->ReadF32();
            s->angle = b->ReadF32();
            s->blend = b->ReadU32();
            s->alpha = b->ReadF32();
            s->x = b->ReadF32();
            s->y = b->ReadF32();
            break;
        }
        case LAYER_ELEMENT_TILE: {
            auto* t = static_cast<CLayerTileElement*>(e);
            t->visible = ReadBool(b);
            t->sprite = b->ReadS32();
            t->x = b->ReadF32();
            t->y = b->ReadF32();
            t->width = b->ReadS32();
            t->height = b->ReadS32();
            t->xscale = b->ReadF32();
            t->yscale = b->ReadF32();
            t->unused = b->ReadF32();
            t->blend = b->ReadU32();
            t->alpha = b->ReadF32();
            t->left = b->ReadS32();
            t->top = b->ReadS32();
            break;
        }
        default: break;
    }
    return e;
}

// The order is part of the format: writer and reader both walk this array and no kind tag is
// stored, so reordering or inserting a kind makes existing saves read wrongly.
constexpr int32_t kSavedKinds[] = {LAYER_ELEMENT_BACKGROUND, LAYER_ELEMENT_TILEMAP, LAYER_ELEMENT_SPRITE, LAYER_ELEMENT_TILE};
// The fewest bytes one saved element of each kind takes (a tile map without cells, empty name).
int64_t MinimumSize(int32_t kind) {
    switch (kind) {
        case LAYER_ELEMENT_BACKGROUND: return 13 * 4;
        // Seven words: tile set, x, y, width, height, animation frame and mask. The extra byte is
        // the least a name takes.
        case LAYER_ELEMENT_TILEMAP: return 7 * 4 + 1;
        case LAYER_ELEMENT_SPRITE: return 10 * 4;
        default: return 13 * 4;
    }
}

}  // namespace

// Makes no size check of its own, so the caller must know that 52 bytes remain. The flags come
// from full words and keep their low 8 bits.
void Layer_ReadBackgroundRecord(CLayerBackground* r, ISaveBuffer* b) {
    if (!r || !b) return;
    r->visible = uint8_t(b->ReadS32());
    r->secondFlag = uint8_t(b->ReadS32());
    r->spriteIndex = b->ReadS32();
    r->tiledHorizontally = uint8_t(b->ReadS32());
    r->tiledVertically = uint8_t(b->ReadS32());
    r->xscale = b->ReadF32();
    r->yscale = b->ReadF32();
    r->stretch = uint8_t(b->ReadS32());
    r->blend = b->ReadS32();
    r->alpha = b->ReadF32();
    r->imageIndex = b->ReadF32();
    r->imageSpeed = b->ReadF32();
    r->speedType = b->ReadS32();
}

void Layer_Serialise(const CLayer* layer, ISaveBuffer* b) {
    if (!layer || !b) return;
    b->WriteS32(layer->id);
    b->WriteString(layer->name);
    b->WriteS32(layer->depth);
    b->WriteF32(layer->x);
    b->WriteF32(layer->y);
    b->WriteF32(layer->hspeed);
    b->WriteF32(layer->vspeed);
    WriteBool(b, layer->visible);
    WriteBool(b, layer->managed);
    b->WriteS32(layer->beginScript);
    b->WriteS32(layer->endScript);
    b->WriteS32(layer->shader);
    for (int32_t kind : kSavedKinds) {
        b->WriteS32(CountKind(layer, kind));
        for (const CLayerElement* e = layer->firstElement; e; e = e->next)
            if (e->kind == kind && (kind != LAYER_ELEMENT_BACKGROUND || static_cast<const CLayerBackgroundElement*>(e)->background))
                WriteElement(e, b);
    }
}

// A false result before Layer_Insert leaves the room as it was; after it, the layer and the
// elements linked so far stay in the room.
bool Layer_Deserialise(CRoom* room, ISaveBuffer* b) {
    if (!room || !b) return false;
    constexpr int64_t kFieldsAfterName = 10 * 4;
    const int32_t id = b->ReadS32();
    char* name = ReadName(b);
    // One check covers the ten fixed reads below, from depth to shader. It comes before a layer is
    // taken, so that only the name has to be released.
    if (b->Remaining() < kFieldsAfterName) {
        MM_FREE(name);
        return false;
    }
    CLayer* layer = Layer_TakeLayer();
    if (!layer) {
        MM_FREE(name);
        return false;
    }
    layer->id = id;
    layer->name = name;
    layer->ownsName = name ? 1 : 0;
    layer->depth = b->ReadS32();
    layer->x = b->ReadF32();
    layer->y = b->ReadF32();
    layer->hspeed = b->ReadF32();
    layer->vspeed = b->ReadF32();
    layer->visible = ReadBool(b);
    layer->managed = ReadBool(b);
    layer->beginScript = b->ReadS32();
    layer->endScript = b->ReadS32();
    layer->shader = b->ReadS32();
    if (layer->beginScript != -1 || layer->endScript != -1) Layer_EnsureScriptInstance();
    // Depth and id must be set by now, since the insert sorts by the one and maps by the other.
    Layer_Insert(room, layer);
    const bool current = room == Layer_CurrentRoom();
    for (int32_t kind : kSavedKinds) {
        if (b->Remaining() < 4) return false;
        const int32_t count = b->ReadS32();
        // Multiplied in 64 bits, so a huge count cannot wrap. With 100 bytes left, two sprites (80
        // bytes) pass and three (120 bytes) are refused.
        if (count < 0 || int64_t(count) * MinimumSize(kind) > b->Remaining()) return false;
        for (int32_t i = 0; i < count; ++i) {
            // Checked again for each element, because a tile map with cells takes more than the
            // minimum the group check allowed for.
            if (b->Remaining() < MinimumSize(kind)) return false;
            CLayerElement* e = ReadElement(kind, b);
            if (!e) return false;
            // The id must be set before linking, which uses it as the key in the room's element
            // map.
            e->id = Layer_NextElementId();
            Layer_LinkElement(room, layer, e, false);
            if (current) Layer_InitElement(room, layer, e);
        }
    }
    return true;
}
