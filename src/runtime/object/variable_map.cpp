// variable_map.cpp - the member map's block: creation, growth, robin-hood insertion and
// backward-shift removal over the index of value positions.
#include "runtime/object/variable_map.h"

#include <cstring>
#include <new>

#include "runtime/memory/memory_manager.h"
#include "runtime/value/value.h"

namespace {

constexpr size_t kHeaderBytes = 16;

}  // namespace

static_assert(sizeof(CVariableMap) == kHeaderBytes, "the index follows the header directly");

size_t CVariableMap::ValuesOffset(int32_t capacity) {
    const size_t indexBytes = (ByteIndexFor(capacity) ? 1 : 4) * static_cast<size_t>(capacity);
    const size_t keyBytes = sizeof(int32_t) * static_cast<size_t>(ThresholdOf(capacity) + 1);
    return (kHeaderBytes + indexBytes + keyBytes + 15) & ~size_t{15};
}

size_t CVariableMap::BlockBytes(int32_t capacity) {
    return ValuesOffset(capacity) + sizeof(RValue) * static_cast<size_t>(ThresholdOf(capacity) + 1);
}

namespace {

// What follows the header of a map's first block: an empty byte index, then every value position
// on the free chain in ascending order (as ChainAllPositions leaves them). Most maps are made at
// this size (one per object with members), so it is copied rather than built.
struct InitialImage {
    int8_t index[CVariableMap::kInitialCapacity];
    int32_t chain[4];
};
constexpr InitialImage kInitialImage{{-1, -1, -1, -1, -1, -1, -1, -1}, {1, 2, 3, -1}};

}  // namespace

static_assert(sizeof(CVariableMap) + sizeof(InitialImage) == 40, "the first block's values follow its four keys");
static_assert(CVariableMap::SmallBlockBytes() == MemoryManager::kSnugBytes, "a first block fills one snug element");

CVariableMap::CVariableMap(InitialTag) : m_count(0), m_mask(kInitialCapacity - 1), m_freeHead(0), m_valuesOffset(kSmallValuesOffset) {
    static_assert(sizeof(kInitialImage.chain) / sizeof(int32_t) == kSmallValueCapacity, "the chain covers every value position");
    std::memcpy(Index(), &kInitialImage, sizeof kInitialImage);
}

CVariableMap::CVariableMap(int32_t capacity)
    : m_count(0), m_mask(capacity - 1), m_freeHead(-1), m_valuesOffset(static_cast<int32_t>(ValuesOffset(capacity))) {
    std::memset(Index(), 0xff, (ByteIndex() ? 1 : 4) * static_cast<size_t>(capacity));
    ChainAllPositions();
}

void CVariableMap::ChainAllPositions() {
    const int32_t last = ValueCapacity() - 1;
    int32_t* keys = Keys();
    for (int32_t p = 0; p < last; ++p) keys[p] = p + 1;
    keys[last] = -1;
    m_freeHead = 0;
}

CVariableMap* CVariableMap::Create(int32_t capacity) {
    if (capacity == kInitialCapacity) {
        void* block = MemoryManager::AllocSnug(__FILE__, __LINE__);
        if (!block) throw std::bad_alloc();
        return new (block) CVariableMap(InitialTag{});
    }
    return CreateFull(capacity);
}

CVariableMap* CVariableMap::CreateFull(int32_t capacity) {
    void* block = MM_ALLOC(BlockBytes(capacity), false);
    if (!block) throw std::bad_alloc();
    return new (block) CVariableMap(capacity);
}

CVariableMap* CVariableMap::CreateWith(int32_t key, RValue** value) {
    CVariableMap* map = Create(kInitialCapacity);
    // The first entry of an empty map sits at its home position under value position 0, as the
    // general insertion would put it.
    map->m_freeHead = map->Keys()[0];
    map->Keys()[0] = key;
    map->m_count = 1;
    map->SetPositionAt(HashOf(key) & map->m_mask, 0);
    *value = map->Values();
    return map;
}

void CVariableMap::Destroy(CVariableMap* map) {
    if (map) MM_FREE(map);
}

namespace {

// Robin-hood placement of the value at `position` (its key already stored): the carried entry
// takes the place of any entry nearer its home, which is carried on in turn.
template <typename Position>
void PlaceIn(Position* index, const int32_t* keys, int32_t mask, int32_t position) {
    int32_t carried = position;
    int32_t at = CVariableMap::HashOf(keys[position]) & mask;
    int32_t d = 0;
    for (int32_t p; (p = index[at]) >= 0;) {
        const int32_t ed = (at - CVariableMap::HashOf(keys[p])) & mask;
        if (ed < d) {
            index[at] = static_cast<Position>(carried);
            carried = p;
            d = ed;
        }
        at = (at + 1) & mask;
        ++d;
    }
    index[at] = static_cast<Position>(carried);
}

}  // namespace

int32_t CVariableMap::InsertAbsent(int32_t key) {
    // Never empty here: the count stays below the value positions (growth comes first).
    const int32_t position = m_freeHead;
    m_freeHead = Keys()[position];
    Keys()[position] = key;
    ++m_count;
    if (ByteIndex()) PlaceIn(static_cast<int8_t*>(Index()), Keys(), m_mask, position);
    else PlaceIn(static_cast<int32_t*>(Index()), Keys(), m_mask, position);
    return position;
}

namespace {

// A value moved bit for bit; an array record owned by it follows it to its new address.
void MoveValue(RValue* to, const RValue* from) {
    std::memcpy(static_cast<void*>(to), from, sizeof(RValue));
    if (to->Kind() == KIND_ARRAY && to->arr && to->arr->owner == from) to->arr->owner = to;
}

}  // namespace

CVariableMap* CVariableMap::Grown() const {
    CVariableMap* grown = CreateFull(Capacity() * 2);
    // Live entries re-enter in index order, as the plain table's growth re-inserts them.
    int32_t cursor = 0, key = 0;
    while (const RValue* v = Next(&cursor, &key)) MoveValue(grown->Values() + grown->InsertAbsent(key), v);
    return grown;
}

CVariableMap* CVariableMap::Widened() const {
    CVariableMap* wide = CreateFull(Capacity());
    // Every position of the small block is taken: the index, the keys and the values carry over
    // as they stand (the walk order with them), and the new positions go on the free chain.
    std::memcpy(wide->Index(), Index(), static_cast<size_t>(Capacity()));
    std::memcpy(wide->Keys(), Keys(), sizeof(int32_t) * kSmallValueCapacity);
    for (int32_t p = 0; p < kSmallValueCapacity; ++p) MoveValue(wide->Values() + p, Values() + p);
    const int32_t last = wide->ValueCapacity() - 1;
    for (int32_t p = kSmallValueCapacity; p < last; ++p) wide->Keys()[p] = p + 1;
    wide->Keys()[last] = -1;
    wide->m_freeHead = kSmallValueCapacity;
    wide->m_count = m_count;
    return wide;
}

RValue* CVariableMap::FindOrAdd(CVariableMap** mapRef, int32_t key, bool* added) {
    CVariableMap* map = *mapRef;
    const int32_t index = map->FindIndex(key);
    if (index >= 0) {
        *added = false;
        return map->Values() + map->PositionAt(index);
    }
    if (map->m_count > map->GrowThreshold()) {
        CVariableMap* grown = map->Grown();
        Destroy(map);
        *mapRef = map = grown;
    } else if (map->m_freeHead < 0) {
        // Only a full first block has no free position below the threshold.
        CVariableMap* wide = map->Widened();
        Destroy(map);
        *mapRef = map = wide;
    }
    *added = true;
    return map->Values() + map->InsertAbsent(key);
}

bool CVariableMap::Remove(int32_t key) {
    const int32_t index = FindIndex(key);
    if (index < 0) return false;
    const int32_t position = PositionAt(index);
    Keys()[position] = m_freeHead;
    m_freeHead = position;
    // Backward shift: followers that are not at home move back one step each.
    int32_t i = index;
    for (;;) {
        const int32_t next = (i + 1) & m_mask;
        if (PositionAt(next) < 0 || ProbeDistance(next) == 0) break;
        SetPositionAt(i, PositionAt(next));
        i = next;
    }
    SetPositionAt(i, -1);
    --m_count;
    return true;
}

void CVariableMap::Clear() {
    std::memset(Index(), 0xff, (ByteIndex() ? 1 : 4) * static_cast<size_t>(Capacity()));
    m_count = 0;
    ChainAllPositions();
}
