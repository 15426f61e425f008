// layer_load.cpp - a room's layers built from the layer list of its ROOM record, and copied from
// another room. Every offset and count of the list is checked against the data file before use.
#include <cstring>

#include "datafile/game_data.h"
#include "draw/background/background.h"
#include "room/layers/layers.h"
#include "room/room.h"
#include "runtime/code/data_image.h"
#include "runtime/memory/memory_manager.h"

namespace {

// What made the last layer load fail, for the damage message.
const char* g_loadDamage = nullptr;

// These match the word at offset 8 of a layer record. A value outside 1 to 4 is no error:
// LoadLayer still makes the layer, just without elements.
constexpr int32_t kLayerTypeBackground = 1;
constexpr int32_t kLayerTypeInstances = 2;
constexpr int32_t kLayerTypeAssets = 3;
constexpr int32_t kLayerTypeTiles = 4;

// Bounds-checked reads relative to a record's start.
class RecordReader {
public:
    // The reader keeps a reference to the image, so the image must outlive it. The start itself is
    // not checked here; a bad one shows up when the first read fails.
    RecordReader(const DataImage& image, size_t start) : m_image(image), m_start(start) {}
    bool U32(size_t at, uint32_t* out) const { return m_image.ReadU32(m_start + at, out); }
    bool I32(size_t at, int32_t* out) const { return m_image.ReadI32(m_start + at, out); }
    bool F32(size_t at, float* out) const {
        uint32_t bits;
        if (!U32(at, &bits)) return false;
        // The word is fetched as an integer and its bits are copied over, which reinterprets them
        // as a float without breaking the aliasing rules.
        std::memcpy(out, &bits, sizeof bits);
        return true;
    }
    // Stores exactly 0 or 1, so a file word of 256 gives 1 rather than the 0 that cutting it to a
    // byte would give.
    bool Flag(size_t at, uint8_t* out) const {
        uint32_t v;
        if (!U32(at, &v)) return false;
        *out = v != 0;
        return true;
    }
    bool String(size_t at, const char** out) const {
        uint32_t offset;
        return U32(at, &offset) && m_image.StringAt(offset, out);
    }
    // A list of record offsets: a count, then that many offsets, all inside the image.
    bool ListCount(size_t at, uint32_t* count) const {
        // The count is widened before the multiplication: with a 64-bit size_t, 0x40000000 entries
        // ask for 4 GB instead of wrapping to 0 bytes. Once this returns true, reads of the
        // entries can't fail, and callers rely on that by ignoring their results.
        return U32(at, count) && m_image.InRange(m_start + at + 4, size_t(*count) * 4);
    }

private:
    const DataImage& m_image;
    size_t m_start;
};

// The top byte becomes 0 to 1: 0x80FFFFFF gives 128 / 255, about 0.5. Callers keep the low 24 bits
// as the blend colour.
float AlphaOf(uint32_t colour) { return float(colour >> 24) / 255.0f; }

bool LoadBackground(CRoom* room, CLayer* layer, const RecordReader& r) {
    uint32_t colour;
    auto* element = static_cast<CLayerBackgroundElement*>(Layer_TakeElement(LAYER_ELEMENT_BACKGROUND));
    if (!element) return false;
    auto* b = new CLayerBackground();
    // Attached before any field is read, so that on failure Layer_ReturnElement deletes the
    // background along with the element and no separate delete is needed.
    element->background = b;
    bool ok = r.Flag(36, &b->visible) && r.Flag(40, &b->secondFlag) && r.I32(44, &b->spriteIndex) &&
              r.Flag(48, &b->tiledHorizontally) && r.Flag(52, &b->tiledVertically) && r.Flag(56, &b->stretch) &&
              r.U32(60, &colour) && r.F32(64, &b->imageIndex) && r.F32(68, &b->imageSpeed) &&
              r.I32(72, &b->speedType);
    if (!ok) {
        Layer_ReturnElement(element);
        return false;
    }
    b->blend = int32_t(colour & 0xFFFFFFu);
    b->alpha = AlphaOf(colour);
    b->xscale = b->yscale = 1;
    element->name = layer->name;  // shared with the layer
    Layer_AddElement(room, layer, element, false);
    return true;
}

bool LoadInstances(CRoom* room, CLayer* layer, const RecordReader& r) {
    uint32_t count;
    if (!r.ListCount(36, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        int32_t instanceId;
        // The result can be ignored because ListCount has already checked the whole array. Entry 0
        // is at 40 and entry 2 at 48, right after the count at 36.
        r.I32(40 + size_t(i) * 4, &instanceId);
        auto* element = static_cast<CLayerInstanceElement*>(Layer_TakeElement(LAYER_ELEMENT_INSTANCE));
        // Elements linked in earlier rounds stay on the layer; LoadLayer inserts the layer even
        // when this returns false.
        if (!element) return false;
        element->id = Layer_NextElementId();
        element->instanceId = instanceId;
        Layer_LinkElement(room, layer, element, false);
    }
    return true;
}

// Position and colour go through locals because they are converted afterwards, while the other
// fields are read straight into the element. The words at 28 and 32 are not read.
bool LoadTile(CRoom* room, CLayer* layer, const RecordReader& t) {
    int32_t x, y;
    uint32_t colour;
    auto* e = static_cast<CLayerTileElement*>(Layer_TakeElement(LAYER_ELEMENT_TILE));
    if (!e) return false;
    const bool ok = t.I32(0, &x) && t.I32(4, &y) && t.I32(8, &e->sprite) && t.I32(12, &e->left) &&
                    t.I32(16, &e->top) && t.I32(20, &e->width) && t.I32(24, &e->height) &&
                    t.F32(36, &e->xscale) && t.F32(40, &e->yscale) && t.U32(44, &colour);
    if (!ok) {
        // A half-filled record may go back as it is, since Layer_ReturnElement constructs it anew
        // with the defaults of its kind.
        Layer_ReturnElement(e);
        return false;
    }
    e->visible = 1;
    e->x = float(x);
    e->y = float(y);
    e->unused = 0;
    e->blend = colour & 0xFFFFFFu;
    e->alpha = AlphaOf(colour);
    Layer_AddElement(room, layer, e, false);
    return true;
}

bool LoadSprite(CRoom* room, CLayer* layer, const RecordReader& s) {
    int32_t x, y;
    uint32_t colour;
    const char* name;
    auto* e = static_cast<CLayerSpriteElement*>(Layer_TakeElement(LAYER_ELEMENT_SPRITE));
    if (!e) return false;
    const bool ok = s.String(0, &name) && s.I32(4, &e->spriteIndex) && s.I32(8, &x) && s.I32(12, &y) &&
                    s.F32(16, &e->xscale) && s.F32(20, &e->yscale) && s.U32(24, &colour) &&
                    s.F32(28, &e->imageSpeed) && s.I32(32, &e->speedType) && s.F32(36, &e->imageIndex) &&
                    s.F32(40, &e->angle);
    if (!ok) {
        Layer_ReturnElement(e);
        return false;
    }
    // Set only after every read has succeeded, so a record handed back to the pool never carries
    // this pointer.
    e->name = name;  // points into the data file
    e->x = float(x);
    e->y = float(y);
    e->blend = colour & 0xFFFFFFu;
    e->alpha = AlphaOf(colour);
    // Layer_LinkElement is given an element that already has its id. Drawing the id this late
    // means a damaged record uses none up.
    e->id = Layer_NextElementId();
    Layer_LinkElement(room, layer, e, false);
    return true;
}

// A list of records: a count and the offsets of the records, each handed to `load`.
template <typename LoadFn>
bool ForEachRecord(const DataImage& image, uint32_t listOffset, LoadFn load) {
    // Offset 0 stands for an absent list and counts as success, so an asset layer may have tiles
    // but no sprites, or neither.
    if (listOffset == 0) return true;
    RecordReader list(image, listOffset);
    uint32_t count;
    if (!list.ListCount(0, &count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at;
        // Entry i lies at 4 + 4 * i, behind the count. Its value is an offset from the start of
        // the image, not from the list.
        list.U32(4 + size_t(i) * 4, &at);
        // The first failing record ends the walk. What the earlier records added stays in place.
        if (!load(at)) return false;
    }
    return true;
}

// Tile and sprite lists of an asset layer.
template <typename LoadFn>
bool LoadRecordList(CRoom* room, CLayer* layer, const DataImage& image, uint32_t listOffset, LoadFn load) {
    return ForEachRecord(image, listOffset, [&](uint32_t at) { return load(room, layer, RecordReader(image, at)); });
}

bool LoadAssets(CRoom* room, CLayer* layer, const DataImage& image, const RecordReader& r) {
    uint32_t tiles, sprites;
    // The words at 36 and 40 are image offsets of two separate lists. Tiles are loaded first, and
    // a failure among them means the sprites are not tried.
    return r.U32(36, &tiles) && r.U32(40, &sprites) && LoadRecordList(room, layer, image, tiles, LoadTile) &&
           LoadRecordList(room, layer, image, sprites, LoadSprite);
}

// The cells are copied out of the data file: the image gives no alignment for 32-bit words.
bool LoadTileMap(CRoom* room, CLayer* layer, const DataImage& image, size_t recordStart, const RecordReader& r) {
    int32_t tileSet, width, height;
    if (!r.I32(36, &tileSet) || !r.I32(40, &width) || !r.I32(44, &height)) return false;
    // Must come before the casts below, which would turn a width of -1 into a huge unsigned
    // number. With both sizes non-negative the 64-bit product can't overflow.
    if (width < 0 || height < 0) return false;
    const uint64_t cellCount = uint64_t(width) * uint64_t(height);
    // The division test comes first so that the multiplication by 4 can't wrap. An image of
    // 1,048,576 bytes allows at most 262,144 cells, so a claimed 1000 by 1000 map is refused
    // before InRange is asked.
    if (cellCount > image.Size() / 4 || !image.InRange(recordStart + 48, size_t(cellCount) * 4)) {
        g_loadDamage = "a tile map's cells run past the end of the file";
        return false;
    }
    // Every index must name a tile of the set (when the set is known): drawing looks the index up
    // in the set's frame table.
    if (const CBackground* set = Background_Get(tileSet); set && set->tileCount > 0) {
        for (uint64_t i = 0; i < cellCount; ++i) {
            uint32_t cell = 0;
            r.U32(48 + size_t(i) * 4, &cell);
            // Only the low 19 bits are the tile index; the higher bits are left out of the test.
            // For a set of 100 tiles, indices 0 to 99 pass, and a cell of 0x80000005 counts as
            // index 5.
            if (int64_t(cell & 0x7FFFF) >= set->tileCount) {
                g_loadDamage = "a tile map's tile index lies beyond its tile set";
                return false;
            }
        }
    }
    // Taken only after the cells have been checked, so the refusals above have nothing to hand
    // back.
    auto* e = static_cast<CLayerTileMapElement*>(Layer_TakeElement(LAYER_ELEMENT_TILEMAP));
    if (!e) return false;
    e->tileSet = tileSet;
    e->width = width;
    e->height = height;
    if (cellCount > 0) {
        // The memory is not cleared, which is fine because the loop below writes every cell. A map
        // with a zero side skips this block and gets no array.
        e->cells = static_cast<uint32_t*>(MM_ALLOC(size_t(cellCount) * 4, false));
        if (!e->cells) {
            Layer_ReturnElement(e);
            g_loadDamage = "no memory for a tile map's cells";
            return false;
        }
        for (uint64_t i = 0; i < cellCount; ++i) r.U32(48 + size_t(i) * 4, &e->cells[i]);
        // From here the element owns the array, and Layer_ReturnElement frees it with the element.
        e->ownsCells = 1;
    }
    e->name = layer->name;
    Layer_AddElement(room, layer, e, false);
    return true;
}

bool LoadLayer(CRoom* room, const DataImage& image, uint32_t at) {
    RecordReader r(image, at);
    const char* name;
    int32_t id, type, depth;
    float x, y, hspeed, vspeed;
    uint8_t visible;
    // The whole common header is read before a layer is taken, so a record cut short here adds
    // nothing to the room.
    if (!(r.String(0, &name) && r.I32(4, &id) && r.I32(8, &type) && r.I32(12, &depth) && r.F32(16, &x) &&
          r.F32(20, &y) && r.F32(24, &hspeed) && r.F32(28, &vspeed) && r.Flag(32, &visible)))
        return false;
    CLayer* layer = Layer_TakeLayer();
    if (!layer) return false;
    layer->name = name;
    layer->id = id;
    layer->depth = depth;
    layer->x = x;
    layer->y = y;
    layer->hspeed = hspeed;
    layer->vspeed = vspeed;
    layer->visible = visible;
    bool ok = true;
    switch (type) {
        case kLayerTypeBackground: ok = LoadBackground(room, layer, r); break;
        case kLayerTypeInstances: ok = LoadInstances(room, layer, r); break;
        case kLayerTypeAssets: ok = LoadAssets(room, layer, image, r); break;
        case kLayerTypeTiles: ok = LoadTileMap(room, layer, image, at, r); break;
        default: break;
    }
    // A layer whose elements were cut short still joins the room, so that its elements go with it.
    Layer_Insert(room, layer);
    // Raises the floor for Layer_NewLayerId: after a loaded id of 7, the next layer made at run
    // time gets at least 8.
    Layer_NoteLoadedLayerId(id);
    return ok;
}

// A copy of an element of another room: same kind, id and name, its own payload.
CLayerElement* CopyElement(const CLayerElement* src) {
    // Also null when the source's kind is outside the range of element kinds, not only when the
    // pool can't grow.
    CLayerElement* e = Layer_TakeElement(src->kind);
    if (!e) return nullptr;
    // The cases that assign the whole record also overwrite its header with the source's links,
    // layer and name. The resets after the switch undo that, so they must stay behind it.
    switch (src->kind) {
        case LAYER_ELEMENT_BACKGROUND: {
            // The background must not be null here; Layer_CopyRoomLayers skips such elements
            // before calling.
            const CLayerBackground* b = static_cast<const CLayerBackgroundElement*>(src)->background;
            // A separate object, because each element deletes its own background when it is
            // returned.
            static_cast<CLayerBackgroundElement*>(e)->background = new CLayerBackground(*b);
            break;
        }
        case LAYER_ELEMENT_INSTANCE:
            static_cast<CLayerInstanceElement*>(e)->instanceId = static_cast<const CLayerInstanceElement*>(src)->instanceId;
            break;
        case LAYER_ELEMENT_SPRITE:
            *static_cast<CLayerSpriteElement*>(e) = *static_cast<const CLayerSpriteElement*>(src);
            break;
        case LAYER_ELEMENT_PARTICLE:
            *static_cast<CLayerParticleElement*>(e) = *static_cast<const CLayerParticleElement*>(src);
            break;
        case LAYER_ELEMENT_TILE:
            *static_cast<CLayerTileElement*>(e) = *static_cast<const CLayerTileElement*>(src);
            break;
        case LAYER_ELEMENT_TILEMAP: {
            auto* t = static_cast<CLayerTileMapElement*>(e);
            *t = *static_cast<const CLayerTileMapElement*>(src);
            const size_t bytes = sizeof(uint32_t) * size_t(t->width) * size_t(t->height);
            uint32_t* cells = bytes ? static_cast<uint32_t*>(MM_ALLOC(bytes, false)) : nullptr;
            // After the assignment above, t->cells still points at the source's array, which is
            // why it can serve as the origin of the copy until the next line replaces it.
            if (cells && t->cells) std::memcpy(cells, t->cells, bytes);
            t->cells = cells;
            t->ownsCells = cells ? 1 : 0;
            break;
        }
        default: break;  // tile batches carry nothing of their own here
    }
    // The header's links, set-up, layer and name are the copy's own.
    e->kind = src->kind;
    e->id = src->id;
    e->setUp = 0;
    e->layer = nullptr;
    e->next = e->prev = nullptr;
    // Name and ownership are cleared before a name is set, so the copy never treats the source's
    // string as its own. An owned name then goes through Layer_SetElementName, while a name that
    // is not owned is shared as a pointer.
    e->name = nullptr;
    e->ownsName = 0;
    if (src->ownsName) Layer_SetElementName(e, src->name);
    else e->name = src->name;
    if (e->kind == LAYER_ELEMENT_INSTANCE) static_cast<CLayerInstanceElement*>(e)->instance = nullptr;
    return e;
}

// The copy's maps and the element pools take the source's elements without growing step by step.
void ReserveForCopy(CRoom* dest, const CRoom* source) {
    // Indexed by element kind. Slot 0 stays unused, as pool 0 holds the layers.
    int32_t perKind[LAYER_ELEMENT_KIND_COUNT] = {};
    for (const CLayer* layer = source->layers.first; layer; layer = layer->next)
        for (const CLayerElement* e = layer->firstElement; e; e = e->next)
            if (e->kind > 0 && e->kind < LAYER_ELEMENT_KIND_COUNT) ++perKind[e->kind];
    CRoomLayerList& list = dest->layers;
    list.layerMap.Reserve(source->layers.layerMap.Count());
    list.elementMap.Reserve(source->layers.elementMap.Count());
    list.instanceElementMap.Reserve(source->layers.instanceElementMap.Count());
    // Layer_ReserveElements grows a pool only by what is lacking: for 300 sprites with 256 records
    // free, it adds 44.
    for (int32_t kind = 1; kind < LAYER_ELEMENT_KIND_COUNT; ++kind)
        if (perKind[kind] > 0) Layer_ReserveElements(kind, perKind[kind]);
}

}  // namespace

// Hands the message over once; a second call gives null. Null does not prove that the load
// succeeded, since a record that is simply cut short fails without setting a message.
const char* Layer_TakeLoadDamage() {
    const char* what = g_loadDamage;
    g_loadDamage = nullptr;
    return what;
}

bool Layer_LoadRoomLayersFromImage(CRoom* room, const DataImage& image, uint32_t listOffset) {
    g_loadDamage = nullptr;  // a damage noted by an earlier load is not this one's
    // With no room there is nothing to load, and that counts as success.
    if (!room) return true;
    return ForEachRecord(image, listOffset, [&](uint32_t at) { return LoadLayer(room, image, at); });
}

void Layer_LoadRoomLayers(CRoom* room, const uint8_t* layerList) {
    const DataImage& image = GameData_Image();
    if (!room || !layerList || !image.Contains(layerList)) return;
    // The Contains check above keeps this difference from being negative. The outcome is not
    // returned; a noted cause can be fetched with Layer_TakeLoadDamage.
    Layer_LoadRoomLayersFromImage(room, image, uint32_t(layerList - image.Data()));
}

void Layer_CopyRoomLayers(CRoom* dest, const CRoom* source) {
    // Copying a room onto itself has to stop here, because the clearing below would empty the
    // source before it was read.
    if (!dest || !source || dest == source) return;
    Layer_ClearRoom(dest);
    CRoomLayerList& list = dest->layers;
    ReserveForCopy(dest, source);
    for (const CLayer* src = source->layers.first; src; src = src->next) {
        CLayer* layer = Layer_TakeLayer();
        // The layers appended so far remain as a complete, correctly linked list.
        if (!layer) return;
        layer->id = src->id;
        layer->depth = src->depth;
        layer->x = src->x;
        layer->y = src->y;
        layer->hspeed = src->hspeed;
        layer->vspeed = src->vspeed;
        layer->visible = src->visible;
        layer->beginScript = src->beginScript;
        layer->endScript = src->endScript;
        layer->shader = src->shader;
        // A script of -1 means none. The shared script instance is made as soon as one copied
        // layer has a script, and later calls find it already there.
        if (layer->beginScript != -1 || layer->endScript != -1) Layer_EnsureScriptInstance();
        if (src->ownsName) Layer_SetName(layer, src->name);
        else layer->name = src->name;
        for (const CLayerElement* se = src->firstElement; se; se = se->next) {
            if (se->kind == LAYER_ELEMENT_BACKGROUND && !static_cast<const CLayerBackgroundElement*>(se)->background)
                continue;
            // An element that can't be copied is left out and the rest of the layer goes on.
            if (CLayerElement* e = CopyElement(se)) Layer_LinkElement(dest, layer, e, false);
        }
        // The source is in depth order already.
        layer->prev = list.last;
        // Appending at the tail keeps the source's order without a search. First, last, count and
        // the id map are updated together so that they agree after each layer.
        if (list.last) list.last->next = layer;
        else list.first = layer;
        list.last = layer;
        ++list.count;
        list.layerMap.Insert(layer->id, layer);
    }
}
