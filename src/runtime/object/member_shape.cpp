// member_shape.cpp - member-map shapes: the layout changes (robin-hood insertion, backward-shift
// removal, widening, growth), own shapes from the memory manager, and the shared shapes with
// their transitions (found without a lock, made under one, kept for the life of the process).
#include "runtime/object/member_shape.h"

#include <cstdlib>
#include <mutex>
#include <new>

#include "runtime/memory/memory_manager.h"

namespace {

// The empty shared shapes of the initial capacity, built at compile time: a map's first block
// (four values) and a widened one (five), every position on the free chain in ascending order.
struct alignas(64) EmptyRoot {
    MemberShape head;
    int8_t index[MemberShape::kInitialCapacity];
    int32_t keys[MemberShape::FullValueCapacity(MemberShape::kInitialCapacity)];
};
constinit EmptyRoot g_emptyFirstBlock{MemberShape(MemberShape::kInitialCapacity, 4, true),
                                         {-1, -1, -1, -1, -1, -1, -1, -1},
                                         {1, 2, 3, -1, 0}};
constinit EmptyRoot g_emptyWideBlock{MemberShape(MemberShape::kInitialCapacity, 5, true),
                                        {-1, -1, -1, -1, -1, -1, -1, -1},
                                        {1, 2, 3, 4, -1}};
static_assert(offsetof(EmptyRoot, index) == sizeof(MemberShape), "the index follows the header");
static_assert(MemberShape::kSmallValueCapacity == 4 && MemberShape::FullValueCapacity(MemberShape::kInitialCapacity) == 5,
              "the empty roots cover the first block and the widened one");

// Shared shapes and the transition tables; all of it under g_shapeMutex except the reads of
// published transitions.
constinit std::mutex g_shapeMutex;

// Shared shapes come from chunks that are never returned (a shape may be read by any thread at
// any time). Each shape starts a cache line: the common small ones then fill a single line.
constexpr size_t kChunkBytes = 64 * 1024;
constexpr size_t kSharedAlign = 64;
struct ShapeChunk {
    ShapeChunk* previous;
};
constinit ShapeChunk* g_chunks = nullptr;
constinit char* g_chunkNext = nullptr;
constinit size_t g_chunkLeft = 0;
constinit size_t g_sharedBytes = 0;

// Bytes for a shared shape inside the budget; null once the budget would be passed.
void* AllocShared(size_t bytes) {
    bytes = (bytes + kSharedAlign - 1) & ~(kSharedAlign - 1);
    if (g_sharedBytes + bytes > MemberShape::kSharedByteBudget) return nullptr;
    if (g_chunkLeft < bytes) {
        const size_t chunkBytes = bytes + kSharedAlign > kChunkBytes ? bytes + kSharedAlign : kChunkBytes;
        auto* chunk = static_cast<ShapeChunk*>(std::aligned_alloc(kSharedAlign, chunkBytes));
        if (!chunk) return nullptr;
        chunk->previous = g_chunks;
        g_chunks = chunk;
        g_chunkNext = reinterpret_cast<char*>(chunk) + kSharedAlign;
        g_chunkLeft = chunkBytes - kSharedAlign;
    }
    void* p = g_chunkNext;
    g_chunkNext += bytes;
    g_chunkLeft -= bytes;
    g_sharedBytes += bytes;
    return p;
}

// The successors of shared shapes past their first one: (shape, key) -> successor, open
// addressing, never a removal. A reader sees a slot's shape and key once it sees the successor,
// which is stored last (release). A fuller table is replaced by a copy twice the size; the old
// one stays (a reader may still probe it) on the chain of retired tables.
struct TransitionSlot {
    const MemberShape* from;
    int32_t key;
    std::atomic<const MemberShape*> to;
};
struct TransitionTable {
    TransitionTable* retired;
    uint32_t mask;
    uint32_t used;
    TransitionSlot* slots;
};
constinit std::atomic<TransitionTable*> g_transitions{nullptr};
constexpr uint32_t kFirstTableSlots = 256;

uint32_t TransitionHash(const MemberShape* from, int32_t key) {
    uint64_t h = reinterpret_cast<uintptr_t>(from) ^ (uint64_t{static_cast<uint32_t>(key)} << 32);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ull;
    h ^= h >> 33;
    return static_cast<uint32_t>(h);
}

const MemberShape* FindTransition(const MemberShape* from, int32_t key) {
    const TransitionTable* table = g_transitions.load(std::memory_order_acquire);
    if (!table) return nullptr;
    for (uint32_t at = TransitionHash(from, key) & table->mask;; at = (at + 1) & table->mask) {
        const TransitionSlot& slot = table->slots[at];
        const MemberShape* to = slot.to.load(std::memory_order_acquire);
        if (!to) return nullptr;
        if (slot.from == from && slot.key == key) return to;
    }
}

void PutTransition(TransitionTable* table, const MemberShape* from, int32_t key, const MemberShape* to) {
    uint32_t at = TransitionHash(from, key) & table->mask;
    while (table->slots[at].to.load(std::memory_order_relaxed)) at = (at + 1) & table->mask;
    table->slots[at].from = from;
    table->slots[at].key = key;
    table->slots[at].to.store(to, std::memory_order_release);
    ++table->used;
}

// A table of `slots` holding the transitions of `old` (when given), not yet published.
TransitionTable* NewTransitionTable(uint32_t slots, TransitionTable* old) {
    auto* table = new TransitionTable{old, slots - 1, 0, new TransitionSlot[slots]()};
    g_sharedBytes += sizeof(TransitionTable) + sizeof(TransitionSlot) * slots;
    if (old)
        for (uint32_t i = 0; i <= old->mask; ++i)
            if (const MemberShape* to = old->slots[i].to.load(std::memory_order_relaxed))
                PutTransition(table, old->slots[i].from, old->slots[i].key, to);
    return table;
}

// Files a transition (under the mutex), replacing the table by a larger copy past half full.
void AddTransition(const MemberShape* from, int32_t key, const MemberShape* to) {
    TransitionTable* table = g_transitions.load(std::memory_order_relaxed);
    if (!table || (table->used + 1) * 2 > table->mask + 1) {
        table = NewTransitionTable(table ? 2 * (table->mask + 1) : kFirstTableSlots, table);
        g_transitions.store(table, std::memory_order_release);
    }
    PutTransition(table, from, key, to);
}

// Robin-hood placement of the value at `position` (its key already stored): the carried entry
// takes the place of any entry nearer its home, which is carried on in turn.
template <typename Position>
void PlaceIn(Position* index, const int32_t* keys, int32_t mask, int32_t position) {
    int32_t carried = position;
    int32_t at = MemberShape::HashOf(keys[position]) & mask;
    int32_t d = 0;
    for (int32_t p; (p = index[at]) >= 0;) {
        const int32_t ed = (at - MemberShape::HashOf(keys[p])) & mask;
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

// Builds the shared successors (under g_shapeMutex).
struct MemberShapeBuilder {
    // The layout a map on `from` has once `key` (absent) is added, as a lone map reaches it:
    // growth past the threshold, widening of a full first block, else the next free position.
    static MemberShape* Successor(const MemberShape& from, int32_t key) {
        const int32_t capacity = from.Capacity();
        MemberShape* next;
        if (from.m_count > from.GrowThreshold()) {
            const int32_t grown = capacity * 2;
            next = Make(grown, MemberShape::FullValueCapacity(grown), MemberShape::FullValueCapacity(grown));
            if (!next) return nullptr;
            next->ReenterFrom(from);
        } else if (from.m_freeHead < 0) {
            next = Make(capacity, from.m_valueCapacity, MemberShape::FullValueCapacity(capacity));
            if (!next) return nullptr;
            next->CopyLayoutOf(from);
            next->Widen();
        } else {
            next = Make(capacity, from.m_valueCapacity, from.m_valueCapacity);
            if (!next) return nullptr;
            next->CopyLayoutOf(from);
        }
        next->InsertAbsent(key);
        return next;
    }

private:
    static MemberShape* Make(int32_t capacity, int32_t valueCapacity, int32_t keyCapacity) {
        void* p = AllocShared(MemberShape::BytesOf(capacity, keyCapacity));
        if (!p) return nullptr;
        auto* shape = new (p) MemberShape(capacity, valueCapacity, true);
        shape->ResetLayout();
        return shape;
    }
};

size_t MemberShape::BytesOf(int32_t capacity, int32_t keyCapacity) {
    const size_t indexBytes = (ByteIndexFor(capacity) ? 1 : 4) * static_cast<size_t>(capacity);
    return sizeof(MemberShape) + indexBytes + sizeof(int32_t) * static_cast<size_t>(keyCapacity);
}

const MemberShape* MemberShape::EmptyShared(int32_t valueCapacity) {
    if (valueCapacity == 4) return &g_emptyFirstBlock.head;
    if (valueCapacity == 5) return &g_emptyWideBlock.head;
    return nullptr;
}

MemberShape* MemberShape::NewOwn(int32_t capacity, int32_t valueCapacity) {
    // Keys for the widest block of the capacity: a first block widens in place.
    void* p = MM_ALLOC(BytesOf(capacity, FullValueCapacity(capacity)), false);
    if (!p) throw std::bad_alloc();
    auto* shape = new (p) MemberShape(capacity, valueCapacity, false);
    shape->ResetLayout();
    return shape;
}

MemberShape* MemberShape::OwnCopy() const {
    MemberShape* own = NewOwn(Capacity(), m_valueCapacity);
    own->CopyLayoutOf(*this);
    return own;
}

void MemberShape::FreeOwn(MemberShape* shape) {
    if (shape && !shape->IsShared()) MM_FREE(shape);
}

const MemberShape* MemberShape::OtherSuccessor(int32_t key, bool hasTransitions) const {
    if (m_count >= kSharedMemberLimit) return nullptr;
    if (hasTransitions)
        if (const MemberShape* found = FindTransition(this, key)) return found;
    std::lock_guard<std::mutex> lock(g_shapeMutex);
    // Another thread may have made it in the meantime.
    const MemberShape* first = m_firstChild.load(std::memory_order_relaxed);
    if (first && m_firstKey == key) return first;
    if (first)
        if (const MemberShape* found = FindTransition(this, key)) return found;
    MemberShape* made = MemberShapeBuilder::Successor(*this, key);
    if (!made) return nullptr;
    if (!first) {
        m_firstKey = key;
        m_firstChild.store(made, std::memory_order_release);
    } else {
        AddTransition(this, key, made);
    }
    return made;
}

void MemberShape::ResetLayout() {
    std::memset(Index(), 0xff, (ByteIndex() ? 1 : 4) * static_cast<size_t>(Capacity()));
    m_count = 0;
    int32_t* keys = MutableKeys();
    const int32_t last = m_valueCapacity - 1;
    for (int32_t p = 0; p < last; ++p) keys[p] = p + 1;
    keys[last] = -1;
    m_freeHead = 0;
}

void MemberShape::Empty() { ResetLayout(); }

void MemberShape::CopyLayoutOf(const MemberShape& from) {
    m_count = from.m_count;
    m_freeHead = from.m_freeHead;
    m_valueCapacity = from.m_valueCapacity;
    std::memcpy(Index(), from.Index(), (ByteIndex() ? 1 : 4) * static_cast<size_t>(Capacity()));
    std::memcpy(MutableKeys(), from.Keys(), sizeof(int32_t) * static_cast<size_t>(from.m_valueCapacity));
}

void MemberShape::ReenterFrom(const MemberShape& from) {
    int32_t cursor = 0;
    for (int32_t p; (p = from.NextPosition(&cursor)) >= 0;) InsertAbsent(from.Keys()[p]);
}

void MemberShape::Widen() {
    // Every position of the first block is taken: the new ones chain on from its end.
    int32_t* keys = MutableKeys();
    const int32_t last = FullValueCapacity(Capacity()) - 1;
    for (int32_t p = m_valueCapacity; p < last; ++p) keys[p] = p + 1;
    keys[last] = -1;
    m_freeHead = m_valueCapacity;
    m_valueCapacity = last + 1;
}

int32_t MemberShape::InsertAbsent(int32_t key) {
    const int32_t position = m_freeHead;
    int32_t* keys = MutableKeys();
    m_freeHead = keys[position];
    keys[position] = key;
    ++m_count;
    if (ByteIndex()) PlaceIn(static_cast<int8_t*>(Index()), keys, m_mask, position);
    else PlaceIn(static_cast<int32_t*>(Index()), keys, m_mask, position);
    return position;
}

void MemberShape::RemoveAt(int32_t index) {
    const int32_t position = PositionAt(index);
    MutableKeys()[position] = m_freeHead;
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
}
