// room.cpp - the room record: its defaults and clear, its destruction, loading from a ROOM
// record of the data file, copying from a definition (the live room made on entry), and the
// definition's instance and tile record tables.
#include "room/room.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "datafile/game_header.h"
#include "physics/physics_install.h"
#include "physics/physics_world.h"
#include "room/camera.h"
#include "room/layers/layers.h"
#include "room/room_table.h"
#include "runtime/code/code.h"
#include "runtime/code/data_image.h"
#include "runtime/instance/instance.h"
#include "runtime/value/value_convert.h"
#include "world/objects/event_dispatch.h"
#include "world/objects/object_definition.h"
#include "world/run_command.h"

namespace {

// Offsets of a ROOM record.
constexpr uint32_t kRecordSize = 88;
// The word just past the 88 checked bytes. It is read only for a room whose format number is above
// 1, and with its own range check.
constexpr uint32_t kLayerListOffset = 88;
// Counted in 4-byte words: 10 words are 40 bytes, so the last background field read, at offset 36,
// lies inside the checked range. A view's 14 words are 56 bytes and end with offset 52.
constexpr int32_t kBackgroundRecordWords = 10;
constexpr int32_t kViewRecordWords = 14;

// Copying through memcpy lets a field be read at any address, aligned or not. The bytes are taken
// in the machine's own order.
int32_t I32At(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
float F32At(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}
void PutI32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
void PutF32(uint8_t* p, float v) { std::memcpy(p, &v, 4); }

// The copy comes from malloc, so its owner releases it with std::free, never delete. Null gives
// null, which lets an absent caption stay absent.
char* RoomCopyText(const char* text) {
    if (!text) return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    std::memcpy(copy, text, n);
    return copy;
}

// A negative id means the record has no code and gives null; other ids are added to the code table
// and looked up by what that returns.
CCode* CodeFor(int32_t id) { return id < 0 ? nullptr : Code_Get(Code_Add(id, 0)); }

bool RoomVersion2() { return Instance_Options().version2; }

// A list of the record: u32 count then that many u32 offsets, each checked to hold `recordSize`
// bytes in the image. False when any of it leaves the file.
bool ReadList(const DataImage& image, uint32_t listOffset, uint32_t recordSize, std::vector<uint32_t>* out) {
    // The caller's vector is emptied first, so one vector can serve every list of a record. After
    // a false return it may hold the offsets read so far.
    out->clear();
    if (listOffset == 0) return true;  // no list: empty
    uint32_t count = 0;
    if (!image.ReadU32(listOffset, &count)) return false;
    // Bounds the count before reserve, so a damaged file cannot ask for a huge allocation. With
    // 1000 bytes and a list at 960, 40 / 4 allows 10 at most; a count of 10 still fails below,
    // because its last offset would start at byte 1000.
    if (count > (image.Size() - listOffset) / 4) return false;
    out->reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        if (!image.ReadU32(listOffset + 4 + 4 * i, &at) || !image.InRange(at, recordSize)) return false;
        out->push_back(at);
    }
    return true;
}

}  // namespace

namespace {
// Points at a string literal, so nobody frees it. Clearing a room does not reset it; only taking
// it does.
const char* g_roomLoadDamage = nullptr;
}  // namespace

// Reading empties the slot, so a message is reported once and is not mistaken for the damage of a
// later load.
const char* Room_TakeLoadDamage() {
    const char* what = g_roomLoadDamage;
    g_roomLoadDamage = nullptr;
    return what;
}

// The sixteen slots must exist before Clear, which resets them in place and does not allocate
// them.
CRoom::CRoom() {
    for (auto& b : backgrounds) b = new CRoomBackground;
    for (auto& v : views) v = new CView;
    Clear();
}

CRoom::~CRoom() { Destroy(); }

// The old name is freed before the text is copied, so the argument must not be the room's own
// name.
void CRoom::SetName(const char* text) {
    std::free(name);
    name = RoomCopyText(text);
}

// Only the pointer tables are deleted here. The records they point at belong to the data file
// image or to the owned vectors, which are emptied in the same call so no table outlives its
// bytes.
void CRoom::FreeRecordTables() {
    delete[] instanceRecords;
    delete[] tileRecords;
    instanceRecords = nullptr;
    tileRecords = nullptr;
    instanceRecordCount = tileRecordCount = 0;
    ownedInstanceRecords.clear();
    ownedTileRecords.clear();
    instanceRecordCodes.clear();
}

void CRoom::Clear() {
    // The world goes first: it releases the bodies of the room's instances before they go.
    if (physicsWorld) {
        // If this room's world is the one in use, it is left before the delete; otherwise the
        // current world would be a dangling pointer.
        if (PhysicsWorld_Current() == physicsWorld) Physics_EnterWorld(nullptr);
        delete physicsWorld;
        physicsWorld = nullptr;
    }
    std::free(caption);
    caption = nullptr;
    FreeRecordTables();
    std::free(creationCodeText);
    creationCodeText = nullptr;
    width = 640;
    height = 480;
    speed = 30;
    persistent = 0;
    backgroundColour = 0xC0C0C0;
    drawBackgroundColour = 1;
    creationCode = nullptr;
    physicsWorldEnabled = 0;
    gravityX = gravityY = 0;
    pixelsToMetres = 0;
    // The slots are reset, not freed, and null ones are skipped. The name, the definition pointers
    // and createdAtRunTime also survive a clear; CopyFrom reads that last flag after clearing.
    for (auto* b : backgrounds)
        if (b) *b = CRoomBackground{};
    for (auto* v : views)
        if (v) *v = CView{};
    enableViews = clearViewBackground = clearDisplayBuffer = 0;
    DestroyActive();
    DestroyDeactivated();
    std::free(startInstanceIds);
    startInstanceIds = nullptr;
    startInstanceCount = 0;
    // Freed with std::free because the array is grown with realloc. Pointer, count and capacity go
    // back to empty together.
    std::free(tiles);
    tiles = nullptr;
    tileCount = tileCapacity = 0;
    lastFoundTile = -1;
    Layer_ClearRoom(this);
    // The tree holds the current room's instances only; clearing another room leaves it alone.
    if (ICollisionTree* tree = Instance_Services().collision; tree && Room_Current() == this) tree->Clear();
}

void CRoom::Destroy() {
    // A null first background marks a destroyed room, so calling Destroy before the destructor
    // runs does the work once. Such a room has no slots left and must not be loaded or copied into
    // again.
    if (!backgrounds[0]) return;  // destroyed already
    // Clean-up events run before Clear, while the room's world, layers and instances still exist.
    // Instances that are already destroyed, deactivated or persistent get no event here.
    if (RoomVersion2()) {
        CInstance* next;
        for (CInstance* inst = active.first; inst; inst = next) {
            // The next link is read before the event runs, so the walk does not depend on the
            // instance afterwards.
            next = inst->roomNext;
            if (inst->instanceFlags & (INSTANCE_FLAG_DESTROYED | INSTANCE_FLAG_DEACTIVATED | INSTANCE_FLAG_PERSISTENT))
                continue;
            Instance_PerformEvent(inst, inst, EVENT_CLEANUP, 0);
        }
    }
    // Clear must come before the slots are deleted, since the null first background set below is
    // what marks the room as destroyed.
    Clear();
    for (auto& b : backgrounds) {
        delete b;
        b = nullptr;
    }
    for (auto& v : views) {
        delete v;
        v = nullptr;
    }
    std::free(name);
    name = nullptr;
    definitionRecord = definitionBase = nullptr;
}

// Fills the room in file order and stops at the first bad part. On false the fields read so far
// stay set, so the caller must not treat the room as loaded. Record pointers go straight into the
// image, which must outlive them.
bool CRoom::LoadFromChunk(const DataImage& image, uint32_t record) {
    Clear();
    // This one check covers every fixed field read below, the last being the 4 bytes at offset 84.
    // Data reached through offsets is checked separately.
    if (!image.InRange(record, kRecordSize)) return false;
    const uint8_t* base = image.Data();
    const uint8_t* r = base + record;
    definitionRecord = r;
    definitionBase = base;
    const char* text = nullptr;
    if (image.StringAt(uint32_t(I32At(r + 0)), &text)) SetName(text);
    if (I32At(r + 4) != 0 && image.StringAt(uint32_t(I32At(r + 4)), &text)) caption = RoomCopyText(text);
    width = I32At(r + 8);
    height = I32At(r + 12);
    speed = I32At(r + 16);
    persistent = I32At(r + 20) != 0;
    backgroundColour = uint32_t(I32At(r + 24));
    drawBackgroundColour = I32At(r + 28) != 0;
    creationCodeText = RoomCopyText("");
    creationCode = CodeFor(I32At(r + 32));
    // The low bits are switches, the third one inverted, and the top 16 bits are the format
    // number. For example 0x00020005 enables views, leaves clearViewBackground off, turns
    // clearDisplayBuffer off and gives format 2, so layers are read.
    const uint32_t flags = uint32_t(I32At(r + 36));
    enableViews = flags & 1;
    clearViewBackground = (flags >> 1) & 1;
    clearDisplayBuffer = ((flags >> 2) & 1) == 0;
    const uint32_t format = flags >> 16;
    // Older files keep the zeros that Clear set, so their rooms have no physics world.
    if (g_GameHeader.formatVersion >= 6) {
        physicsWorldEnabled = I32At(r + 56) != 0;
        gravityX = I32At(r + 76);
        gravityY = I32At(r + 80);
        pixelsToMetres = F32At(r + 84);
        // A world measured by a scale that is zero, negative or not a number cannot exist.
        if (physicsWorldEnabled && !(pixelsToMetres > 0 && pixelsToMetres < 1e30f)) {
            g_roomLoadDamage = "room physics scale out of range";
            return false;
        }
    }

    std::vector<uint32_t> at;
    if (!ReadList(image, uint32_t(I32At(r + 40)), kBackgroundRecordWords * 4, &at)) return false;
    // Entries past the eighth are range-checked by ReadList but not used. With fewer than eight,
    // the remaining slots keep their cleared defaults.
    for (size_t i = 0; i < at.size() && i < 8; ++i) {
        const uint8_t* b = base + at[i];
        CRoomBackground& slot = *backgrounds[i];
        slot.visible = I32At(b) != 0;
        slot.foreground = I32At(b + 4) != 0;
        slot.index = I32At(b + 8);
        slot.x = float(I32At(b + 12));
        slot.y = float(I32At(b + 16));
        slot.tileHorizontally = I32At(b + 20) != 0;
        slot.tileVertically = I32At(b + 24) != 0;
        slot.hspeed = float(I32At(b + 28));
        slot.vspeed = float(I32At(b + 32));
        slot.blend = 0xFFFFFF;
        slot.alpha = 1;
        int32_t bw = 0, bh = 0;
        // A stretched background is scaled to cover the room, so width and height must already be
        // loaded: a 640-wide room and a 320-wide image give xscale 2. A size of zero leaves the
        // scale at 1 and avoids a division by zero.
        if (I32At(b + 36) != 0 && Room_BackgroundSize(slot.index, &bw, &bh)) {
            if (bw > 0) slot.xscale = float(width) / float(bw);
            if (bh > 0) slot.yscale = float(height) / float(bh);
        }
    }
    if (!ReadList(image, uint32_t(I32At(r + 44)), kViewRecordWords * 4, &at)) return false;
    for (size_t i = 0; i < at.size() && i < 8; ++i) {
        const uint8_t* v = base + at[i];
        CView& view = *views[i];
        view.enabled = I32At(v) != 0;
        // The camera takes a view's position and size back as 32-bit integers: a value its float
        // field cannot give back as one (the largest integers round up to 2^31) is refused here.
        for (auto [field, offset] : {std::pair{&view.viewX, 4}, {&view.viewY, 8}, {&view.viewWidth, 12}, {&view.viewHeight, 16}}) {
            *field = float(I32At(v + offset));
            // Only the top end needs testing: 2147483647 becomes 2147483648.0, while the smallest
            // integer, -2^31, converts exactly.
            if (*field >= 2147483648.0f) return false;
        }
        view.portX = I32At(v + 20);
        view.portY = I32At(v + 24);
        view.portWidth = I32At(v + 28);
        view.portHeight = I32At(v + 32);
        view.hborder = I32At(v + 36);
        view.vborder = I32At(v + 40);
        view.hspeed = I32At(v + 44);
        view.vspeed = I32At(v + 48);
        view.followObject = I32At(v + 52);
    }
    if (!ReadList(image, uint32_t(I32At(r + 48)), ROOM_INSTANCE_RECORD_SIZE, &at)) return false;
    instanceRecordCount = int32_t(at.size());
    instanceRecords = new const uint8_t*[at.size() + 1];
    // The codes table reaches only as far as the last record with a code (a record past its end
    // has none): a room of plain records, the common case, keeps no table and copies none per start.
    const size_t firstCode = instanceRecordCodes.size();
    for (size_t i = 0; i < at.size(); ++i) {
        instanceRecords[i] = base + at[i];
        CCode* creation = CodeFor(I32At(instanceRecords[i] + 16));
        CCode* preCreation = CodeFor(I32At(instanceRecords[i] + 44));
        if (!creation && !preCreation) continue;
        // Pads skipped records with null pairs so that record i keeps its codes at 2i and 2i + 1.
        // If only records 0 and 3 have code, the size goes from 2 to 6 here and then to 8; record
        // 5 looks up index 10 and finds none.
        instanceRecordCodes.resize(firstCode + 2 * i, nullptr);
        instanceRecordCodes.push_back(creation);
        instanceRecordCodes.push_back(preCreation);
    }
    if (!ReadList(image, uint32_t(I32At(r + 52)), ROOM_TILE_RECORD_SIZE, &at)) return false;
    tileRecordCount = int32_t(at.size());
    tileRecords = new const uint8_t*[at.size() + 1];
    for (size_t i = 0; i < at.size(); ++i) tileRecords[i] = base + at[i];

    // The layer list offset lies outside the fixed record, so ReadU32 checks it, and the list must
    // at least hold its first 4 bytes.
    if (format > 1) {
        uint32_t list = 0;
        if (!image.ReadU32(record + kLayerListOffset, &list) || !image.InRange(list, 4)) return false;
        if (!Layer_LoadRoomLayersFromImage(this, image, list)) return false;
    }
    return true;
}

// The index must be in [0, instanceRecordCount); it is not checked. Codes come from the side
// table, not from the ids at offsets 16 and 44, and an index past that table's end means no code.
RoomInstanceRecord CRoom::InstanceRecord(int32_t i) const {
    const uint8_t* p = instanceRecords[i];
    RoomInstanceRecord r;
    r.x = I32At(p);
    r.y = I32At(p + 4);
    r.objectIndex = I32At(p + 8);
    r.id = I32At(p + 12);
    r.creationCode = size_t(2 * i) < instanceRecordCodes.size() ? instanceRecordCodes[2 * i] : nullptr;
    r.xscale = F32At(p + 20);
    r.yscale = F32At(p + 24);
    r.imageSpeed = F32At(p + 28);
    r.imageIndex = I32At(p + 32);
    r.colour = uint32_t(I32At(p + 36));
    r.angle = F32At(p + 40);
    r.preCreationCode = size_t(2 * i + 1) < instanceRecordCodes.size() ? instanceRecordCodes[2 * i + 1] : nullptr;
    return r;
}

// Like InstanceRecord, this trusts the index and decodes afresh on each call, so changing the
// returned struct does not change the room.
RoomTileRecord CRoom::TileRecord(int32_t i) const {
    const uint8_t* p = tileRecords[i];
    RoomTileRecord r;
    r.x = I32At(p);
    r.y = I32At(p + 4);
    r.backgroundIndex = I32At(p + 8);
    r.sourceLeft = I32At(p + 12);
    r.sourceTop = I32At(p + 16);
    r.width = I32At(p + 20);
    r.height = I32At(p + 24);
    r.depth = I32At(p + 28);
    r.id = I32At(p + 32);
    r.xscale = F32At(p + 36);
    r.yscale = F32At(p + 40);
    r.colour = uint32_t(I32At(p + 44));
    return r;
}

namespace {
// Copies `count` records of `size` bytes into an owned block with room for `extra` more, and
// points a new table at it.
void OwnRecords(const uint8_t**& table, int32_t count, int32_t extra, int32_t size, std::vector<uint8_t>& owned) {
    // The new block is filled before the old one is given up, because the table may already point
    // into `owned`. After the swap the old bytes live in `bytes` until the function returns.
    std::vector<uint8_t> bytes(size_t(count + extra) * size_t(size));
    for (int32_t i = 0; i < count; ++i) std::memcpy(&bytes[size_t(i) * size_t(size)], table[i], size_t(size));
    owned.swap(bytes);
    delete[] table;
    table = new const uint8_t*[size_t(count + extra) + 1];
    // The extra entries point at zeroed bytes. The caller fills them and then raises the count,
    // which is not changed here.
    for (int32_t i = 0; i < count + extra; ++i) table[i] = &owned[size_t(i) * size_t(size)];
}
}  // namespace

// The code records stay beside the instance records, one pair per record.
void CRoom::MakeInstanceRecordsOwned(int32_t extra) {
    OwnRecords(instanceRecords, instanceRecordCount, extra, ROOM_INSTANCE_RECORD_SIZE, ownedInstanceRecords);
    instanceRecordCodes.resize(size_t(instanceRecordCount + extra) * 2, nullptr);
}

void CRoom::MakeTileRecordsOwned(int32_t extra) {
    OwnRecords(tileRecords, tileRecordCount, extra, ROOM_TILE_RECORD_SIZE, ownedTileRecords);
}

// Shares the source's tables (pointers to the same records), or duplicates them into owned ones.
void CRoom::CopyRecordTables(const CRoom* source, bool duplicate) {
    // This room's tables are freed first, so the source must be another room.
    FreeRecordTables();
    instanceRecordCount = source->instanceRecordCount;
    tileRecordCount = source->tileRecordCount;
    instanceRecords = new const uint8_t*[size_t(instanceRecordCount) + 1];
    tileRecords = new const uint8_t*[size_t(tileRecordCount) + 1];
    for (int32_t i = 0; i < instanceRecordCount; ++i) instanceRecords[i] = source->instanceRecords[i];
    for (int32_t i = 0; i < tileRecordCount; ++i) tileRecords[i] = source->tileRecords[i];
    instanceRecordCodes = source->instanceRecordCodes;
    // Records owned by the source move when it changes or goes: never point into them.
    if (duplicate || !source->ownedInstanceRecords.empty() || !source->ownedTileRecords.empty()) {
        // Both kinds are duplicated even if the source owns only one of them. The bytes are copied
        // while the source's records are still in place.
        MakeInstanceRecordsOwned(0);
        MakeTileRecordsOwned(0);
    }
}

// Adds to the definition only and creates no live instance. Each call copies the whole record
// block to make room for one more, so record pointers taken earlier become invalid.
int32_t CRoom::AddRoomInstance(float x, float y, int32_t object) {
    MakeInstanceRecordsOwned(1);
    // The count is still the old one, so this is the spare slot: with 3 records it starts at byte
    // 144.
    uint8_t* p = &ownedInstanceRecords[size_t(instanceRecordCount) * ROOM_INSTANCE_RECORD_SIZE];
    const int32_t id = World_NextInstanceId();
    PutI32(p, Number_SaturateInt32(x));
    PutI32(p + 4, Number_SaturateInt32(y));
    PutI32(p + 8, object);
    PutI32(p + 12, id);
    // No creation code, and likewise at offset 44 for pre-creation code. This agrees with the null
    // pair that MakeInstanceRecordsOwned added.
    PutI32(p + 16, -1);
    PutF32(p + 20, 1);
    PutF32(p + 24, 1);
    PutF32(p + 28, 1);
    PutI32(p + 32, 0);
    PutI32(p + 36, int32_t(0xFFFFFFFFu));
    PutF32(p + 40, 0);
    PutI32(p + 44, -1);
    ++instanceRecordCount;
    return id;
}

// Works as AddRoomInstance does, on the tile records. The live `tiles` array is not touched, so
// the tile appears once a room is built from this definition.
int32_t CRoom::AddTile(int32_t background, int32_t left, int32_t top, int32_t w, int32_t h, float x, float y,
                       int32_t depth, float xscale, float yscale, uint32_t colour) {
    MakeTileRecordsOwned(1);
    uint8_t* p = &ownedTileRecords[size_t(tileRecordCount) * ROOM_TILE_RECORD_SIZE];
    const int32_t id = Room_NextTileId();
    PutI32(p, Number_SaturateInt32(x));
    PutI32(p + 4, Number_SaturateInt32(y));
    PutI32(p + 8, background);
    PutI32(p + 12, left);
    PutI32(p + 16, top);
    PutI32(p + 20, w);
    PutI32(p + 24, h);
    PutI32(p + 28, depth);
    PutI32(p + 32, id);
    PutF32(p + 36, xscale);
    PutF32(p + 40, yscale);
    PutI32(p + 44, int32_t(colour));
    ++tileRecordCount;
    return id;
}

// Empties the definition's tile records but not the live tiles. The records in a data file image
// are left alone; only the pointers to them go.
void CRoom::ClearTiles() {
    delete[] tileRecords;
    tileRecords = new const uint8_t*[1];
    tileRecordCount = 0;
    ownedTileRecords.clear();
}

void CRoom::CopyFrom(const CRoom* source, bool clearFirst, bool createInstances) {
    if (clearFirst) Clear();
    std::free(caption);
    caption = RoomCopyText(source->caption);
    width = source->width;
    height = source->height;
    speed = source->speed;
    persistent = source->persistent;
    backgroundColour = source->backgroundColour;
    drawBackgroundColour = source->drawBackgroundColour;
    std::free(creationCodeText);
    creationCodeText = RoomCopyText(source->creationCodeText);
    creationCode = source->creationCode;
    physicsWorldEnabled = source->physicsWorldEnabled;
    gravityX = source->gravityX;
    gravityY = source->gravityY;
    pixelsToMetres = source->pixelsToMetres;
    // The world exists before the room's instances, which make their bodies in it: a copy of the
    // source's world settings, or a new world from the room's data.
    if (physicsWorldEnabled && !physicsWorld) {
        // Copying the source's world gives this room its own object, so each room can delete its
        // world in Clear.
        physicsWorld = source->physicsWorld ? new CPhysicsWorld(*source->physicsWorld)
                                            : Physics_CreateRoomWorld(pixelsToMetres, speed, float(gravityX), float(gravityY));
        if (Room_Current() == this) Physics_EnterWorld(physicsWorld);
    }
    enableViews = source->enableViews;
    clearViewBackground = source->clearViewBackground;
    clearDisplayBuffer = source->clearDisplayBuffer;
    for (int i = 0; i < 8; ++i) {
        *backgrounds[i] = *source->backgrounds[i];
        *views[i] = *source->views[i];
    }
    Camera_RoomCopied(this);
    Layer_CopyRoomLayers(this, source);
    definitionRecord = source->definitionRecord;
    definitionBase = source->definitionBase;
    // It is this room's flag, not the source's, that asks for owned copies. The call also sets the
    // record counts that the code below tests.
    CopyRecordTables(source, createdAtRunTime != 0);

    if (createInstances && instanceRecordCount > 0) {
        CreatePlacedInstances();
        for (int32_t i = 0; i < tileRecordCount; ++i) {
            const RoomTileRecord t = TileRecord(i);
            RoomTile tile;
            tile.x = float(t.x);
            tile.y = float(t.y);
            tile.backgroundIndex = t.backgroundIndex;
            tile.sourceLeft = t.sourceLeft;
            tile.sourceTop = t.sourceTop;
            tile.width = t.width;
            tile.height = t.height;
            tile.depth = float(t.depth);
            tile.xscale = t.xscale;
            tile.yscale = t.yscale;
            tile.blend = t.colour & 0xFFFFFF;
            // The top byte of the colour becomes the opacity: 255 gives 1 and 128 gives about 0.5.
            // The low 24 bits are the blend colour.
            tile.alpha = float(t.colour >> 24) / 255.0f;
            tile.visible = 1;
            tile.id = t.id;
            AppendTile(tile);
        }
    } else if (!createInstances && source->tileCount > 0) {
        // The block is sized by the source's capacity, not its count, so the capacity stored below
        // matches what was allocated.
        tiles = static_cast<RoomTile*>(std::realloc(tiles, sizeof(RoomTile) * size_t(source->tileCapacity)));
        std::memcpy(tiles, source->tiles, sizeof(RoomTile) * size_t(source->tileCount));
        tileCount = source->tileCount;
        tileCapacity = source->tileCapacity;
    }
    // The source's live instances are copied in either mode, along with which list they were on.
    // Each copy keeps its source's id.
    for (const CRoomInstanceList* list : {&source->active, &source->deactivated}) {
        for (CInstance* src = list->first; src; src = src->roomNext) {
            auto* inst = new CInstance(src->x, src->y, src->id, src->object_index, false);
            inst->CopyFrom(src, true);
            // Active instances are placed by depth; deactivated ones are appended and so keep the
            // source's order.
            if (list == &source->active) active.InsertByDepth(inst);
            else deactivated.Append(inst);
            CInstance_Register(inst);
        }
    }
}
