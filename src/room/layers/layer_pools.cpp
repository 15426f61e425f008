// layer_pools.cpp - the pools of ready layer and element records, the run-wide element id counter,
// layer ids, the layer-script instance and the rest of the global layer state. Records are made in
// blocks and reused, so that creating and destroying layers and elements during play allocates
// nothing once the pools have grown to the game's needs.
#include <new>
#include "runtime/support/seam_registry.h"
#include <vector>

#include "room/layers/layers.h"
#include "runtime/gc/gc.h"
#include "runtime/gc/gc_generation.h"
#include "runtime/instance/instance.h"
#include "runtime/memory/memory_manager.h"

int32_t g_LayerTargetRoom = -1;
uint8_t g_LayerForceDrawDepth = 0;
float g_LayerForcedDepth = 0;
uint32_t g_TilemapGlobalMask = 0x7FFFFFFFu;

namespace {

// A free list of records of one kind. A block of records is one memory-manager block; blocks live
// until the pools are shut down at process end.
struct RecordPool {
    size_t recordSize = 0;
    int32_t initialSize = 0;
    int32_t nextGrowth = 0;
    int32_t allocated = 0;
    int32_t freeCount = 0;
    int32_t growths = 0;
    void* freeList = nullptr;  // records chained through their first pointer-sized bytes
    // The newest block's records not handed out yet, taken in address order before the free list:
    // a block is touched record by record as it is used, not all at once when it is made.
    uint8_t* fresh = nullptr;
    int32_t freshLeft = 0;
    std::vector<void*> blocks;
};

constexpr int32_t kPoolCount = LAYER_ELEMENT_KIND_COUNT;  // 0: layers, 1..7: element kinds
constexpr int32_t kInitialSizes[kPoolCount] = {32, 32, 256, 32, 64, 32, 32, 1024};

RecordPool g_pools[kPoolCount];
bool g_poolsMade = false;
int32_t g_nextElementId = 0;
int32_t g_highestLoadedLayerId = -1;
int32_t g_lastRuntimeLayerId = -1;
CInstance* g_scriptInstance = nullptr;
Seam<LayerRoomAccess> g_roomAccess{"Layer_SetRoomAccess"};
Seam<LayerTileSetAnimationFn> g_tileSetAnimation{"Layer_SetTileSetAnimation"};

size_t RecordSize(int32_t kind) {
    switch (kind) {
        case 0: return sizeof(CLayer);
        case LAYER_ELEMENT_BACKGROUND: return sizeof(CLayerBackgroundElement);
        case LAYER_ELEMENT_INSTANCE: return sizeof(CLayerInstanceElement);
        case LAYER_ELEMENT_TILE_BATCH: return sizeof(CLayerTileBatchElement);
        case LAYER_ELEMENT_SPRITE: return sizeof(CLayerSpriteElement);
        case LAYER_ELEMENT_TILEMAP: return sizeof(CLayerTileMapElement);
        case LAYER_ELEMENT_PARTICLE: return sizeof(CLayerParticleElement);
        case LAYER_ELEMENT_TILE: return sizeof(CLayerTileElement);
        default: return 0;
    }
}

void Pool_Push(RecordPool& pool, void* record) {
    *static_cast<void**>(record) = pool.freeList;
    pool.freeList = record;
    ++pool.freeCount;
}

void Pool_Grow(RecordPool& pool, int32_t count) {
    // No clearing: a record is constructed in place when it is taken.
    auto* block = static_cast<uint8_t*>(MM_ALLOC(pool.recordSize * size_t(count), false));
    if (!block) return;
    pool.blocks.push_back(block);
    pool.allocated += count;
    // What the previous block left untouched joins the free list; the new block goes first.
    for (; pool.freshLeft > 0; --pool.freshLeft, pool.fresh += pool.recordSize) {
        --pool.freeCount;  // counted again by the push
        Pool_Push(pool, pool.fresh);
    }
    pool.fresh = block;
    pool.freshLeft = count;
    pool.freeCount += count;
}

void* Pool_Take(RecordPool& pool) {
    if (!pool.freeList && pool.freshLeft == 0) {
        Pool_Grow(pool, pool.nextGrowth);
        pool.nextGrowth *= 2;
        ++pool.growths;
        if (pool.freshLeft == 0) return nullptr;
    }
    if (pool.freshLeft > 0) {
        void* record = pool.fresh;
        pool.fresh += pool.recordSize;
        --pool.freshLeft;
        --pool.freeCount;
        return record;
    }
    void* record = pool.freeList;
    pool.freeList = *static_cast<void**>(record);
    --pool.freeCount;
    return record;
}

void Pools_Make() {
    for (int32_t k = 0; k < kPoolCount; ++k) {
        RecordPool& pool = g_pools[k];
        pool = RecordPool{};
        pool.recordSize = RecordSize(k);
        pool.initialSize = kInitialSizes[k];
        pool.nextGrowth = pool.initialSize;
        if (pool.recordSize) Pool_Grow(pool, pool.initialSize);
    }
    g_poolsMade = true;
}

// Frees what an element kind owns beyond its record.
void FreeElementPayload(CLayerElement* e) {
    switch (e->kind) {
        case LAYER_ELEMENT_BACKGROUND: {
            auto* b = static_cast<CLayerBackgroundElement*>(e);
            delete b->background;
            b->background = nullptr;
            break;
        }
        case LAYER_ELEMENT_TILEMAP: {
            auto* t = static_cast<CLayerTileMapElement*>(e);
            if (t->ownsCells) MM_FREE(t->cells);
            t->cells = nullptr;
            t->ownsCells = 0;
            break;
        }
        default: break;
    }
}

// A record constructed in place with the defaults of its kind.
CLayerElement* ConstructElement(void* memory, int32_t kind) {
    CLayerElement* e = nullptr;
    switch (kind) {
        case LAYER_ELEMENT_BACKGROUND: e = new (memory) CLayerBackgroundElement(); break;
        case LAYER_ELEMENT_INSTANCE: e = new (memory) CLayerInstanceElement(); break;
        case LAYER_ELEMENT_TILE_BATCH: e = new (memory) CLayerTileBatchElement(); break;
        case LAYER_ELEMENT_SPRITE: e = new (memory) CLayerSpriteElement(); break;
        case LAYER_ELEMENT_TILEMAP: e = new (memory) CLayerTileMapElement(); break;
        case LAYER_ELEMENT_PARTICLE: e = new (memory) CLayerParticleElement(); break;
        case LAYER_ELEMENT_TILE: e = new (memory) CLayerTileElement(); break;
        default: return nullptr;
    }
    e->kind = kind;
    return e;
}

// The layer-script instance is a collector root: scripts may store objects in its variables.
void LayerPoolsCollectScriptInstance(void*, CGCGeneration* generation) {
    if (g_scriptInstance) generation->PushRoot(g_scriptInstance, true);
}
void LayerPoolsMarkScriptInstance(void*, uint32_t* bits, int32_t limit) {
    if (g_scriptInstance) GC_Mark(g_scriptInstance, bits, limit);
}
void ForgetScriptInstance(void*) { g_scriptInstance = nullptr; }
const GCRootSource kLayerPoolsScriptInstanceRoot{LayerPoolsCollectScriptInstance, LayerPoolsMarkScriptInstance, ForgetScriptInstance, nullptr};

}  // namespace

void Layer_SetRoomAccess(const LayerRoomAccess& access) { g_roomAccess = access; }

void Layer_SetTileSetAnimation(LayerTileSetAnimationFn fn) { g_tileSetAnimation = fn; }
LayerTileSetAnimationFn Layer_TileSetAnimation() { return g_tileSetAnimation; }

CRoom* Layer_CurrentRoom() { return g_roomAccess.current ? g_roomAccess.current() : nullptr; }

CRoom* Layer_GetTargetRoom() {
    CRoom* current = Layer_CurrentRoom();
    if (g_LayerTargetRoom == -1) return current;
    CRoom* target = g_roomAccess.byIndex ? g_roomAccess.byIndex(g_LayerTargetRoom) : nullptr;
    return target ? target : current;
}

CInstance* Layer_ScriptInstance() { return g_scriptInstance; }

CInstance* Layer_EnsureScriptInstance() {
    if (!g_scriptInstance) g_scriptInstance = new CInstance(0, 0, 0, -1, false);
    return g_scriptInstance;
}

void Layer_DeleteScriptInstance() {
    if (!g_scriptInstance) return;
    CInstance* inst = g_scriptInstance;
    g_scriptInstance = nullptr;
    CInstance_Destroy(inst);
}

void Layer_InitPools() {
    GC_AddRootSource(&kLayerPoolsScriptInstanceRoot);
    if (!g_poolsMade) {
        Pools_Make();
        Layer_DeleteScriptInstance();
    }
    g_TilemapGlobalMask = 0x7FFFFFFFu;
}

// Process end (and the end of each test): every block goes; records still in rooms become invalid,
// so rooms are cleared first. The element id counter is run-wide and is not reset.
void Layer_ShutdownPools() {
    Layer_DeleteScriptInstance();
    GC_RemoveRootSource(&kLayerPoolsScriptInstanceRoot);
    for (RecordPool& pool : g_pools) {
        for (void* block : pool.blocks) MM_FREE(block);
        pool = RecordPool{};
    }
    g_poolsMade = false;
    g_LayerTargetRoom = -1;
    g_LayerForceDrawDepth = 0;
    g_LayerForcedDepth = 0;
}

LayerPoolStats Layer_GetPoolStats(int32_t kind) {
    LayerPoolStats s;
    if (kind < 0 || kind >= kPoolCount) return s;
    const RecordPool& pool = g_pools[kind];
    s.allocated = pool.allocated;
    s.free = pool.freeCount;
    s.growths = pool.growths;
    s.nextGrowth = pool.nextGrowth;
    return s;
}

CLayer* Layer_TakeLayer() {
    if (!g_poolsMade) Layer_InitPools();
    void* memory = Pool_Take(g_pools[0]);
    return memory ? new (memory) CLayer() : nullptr;
}

void Layer_ReturnLayer(CLayer* layer) {
    if (!layer) return;
    Layer_SetName(layer, nullptr);
    layer->~CLayer();
    Pool_Push(g_pools[0], new (layer) CLayer());
}

CLayerElement* Layer_TakeElement(int32_t kind) {
    if (kind < 1 || kind >= kPoolCount) return nullptr;
    if (!g_poolsMade) Layer_InitPools();
    void* memory = Pool_Take(g_pools[kind]);
    return memory ? ConstructElement(memory, kind) : nullptr;
}

void Layer_ReserveElements(int32_t kind, int32_t count) {
    if (kind < 1 || kind >= kPoolCount) return;
    if (!g_poolsMade) Layer_InitPools();
    RecordPool& pool = g_pools[kind];
    if (count <= pool.freeCount) return;
    Pool_Grow(pool, count - pool.freeCount);
    ++pool.growths;
}

void Layer_ReturnElement(CLayerElement* element) {
    if (!element) return;
    const int32_t kind = element->kind;
    if (kind < 1 || kind >= kPoolCount) return;
    Layer_SetElementName(element, nullptr);
    FreeElementPayload(element);
    Pool_Push(g_pools[kind], ConstructElement(element, kind));
}

int32_t Layer_NextElementId() { return g_nextElementId++; }
int32_t Layer_PeekElementId() { return g_nextElementId; }

void Layer_NoteLoadedLayerId(int32_t id) {
    if (id > g_highestLoadedLayerId) g_highestLoadedLayerId = id;
}

int32_t Layer_NewLayerId() {
    const int32_t base = g_highestLoadedLayerId > g_lastRuntimeLayerId ? g_highestLoadedLayerId : g_lastRuntimeLayerId;
    g_lastRuntimeLayerId = base + 1;
    return g_lastRuntimeLayerId;
}

CLayerElement* Layer_NewParticleSystemElement() { return Layer_TakeElement(LAYER_ELEMENT_PARTICLE); }
