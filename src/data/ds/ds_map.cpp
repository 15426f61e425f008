// ds_map.cpp - CDS_Map: hashed lookup with the container precision through an index that grows
// with the map, insertion at the end of a bucket chain (which alone fixes the iteration order),
// next/previous from a cursor or by a walk, copy and the clear that destroys nested containers.
#include "data/ds/ds_map.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <utility>

#include "data/ds/ds_tables.h"
#include "data/ds/ds_value.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/crc32.h"
#include "runtime/value/value_parse.h"

namespace {

// A script chooses the bucket count; past this the bucket array alone would take 32 MB.
constexpr int32_t MAX_BUCKETS = 1 << 22;

int32_t RoundBuckets(int32_t n) {
    if (n <= 1) return 1;
    if (n >= MAX_BUCKETS) return MAX_BUCKETS;
    int32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// Same kind and the same payload (the same bytes of text): a key that is this very key.
bool SameKey(const RValue* a, const RValue* b) {
    uint32_t kind = a->Kind();
    if (kind != b->Kind()) return false;
    switch (kind) {
    case KIND_STRING: {
        const char* x = a->str ? a->str->text : nullptr;
        const char* y = b->str ? b->str->text : nullptr;
        return a->str == b->str || x == y || (x && y && std::strcmp(x, y) == 0);
    }
    case KIND_UNDEFINED: case KIND_UNSET: return true;
    case KIND_INT32: return a->v32 == b->v32;
    default: return a->v64 == b->v64;
    }
}

// Two strings sharing one text record are equal without reading the text (a key copied out of
// the map and passed back, the common case).
inline bool SameStringRecord(const RValue* a, const RValue* b) {
    return a->Kind() == KIND_STRING && b->Kind() == KIND_STRING && a->str == b->str && a->str;
}

// Index size for `count` entries: at most half full.
constexpr uint32_t INDEX_MIN = 16;

// Node number n (from 1) lives in block k = floor(log2(n + 1)) - 1, which holds 2^(k+1) nodes:
// each block as large as all before it, so a map's nodes stand together in insertion order,
// making one costs no trip to the memory manager, and a 32-bit number names any node.
inline uint32_t NodeBlockOf(uint32_t number) { return 30u - uint32_t(__builtin_clz(number + 1)); }
inline uint32_t NodeBlockFirst(uint32_t block) { return (2u << block) - 1; }

}  // namespace

uint64_t CDS_Map::TakeSerial() {
    // Maps are made on other threads too (the event maps of transfers and devices).
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

CDS_Map::CDS_Map() { Init(DEFAULT_BUCKETS); }

CDS_Map::CDS_Map(int32_t buckets) { Init(RoundBuckets(buckets)); }

namespace {

// The table of a map whose own was refused: one bucket that stays empty, since every addition to
// such a map is refused.
CDS_Map::Bucket g_dsMapRefusedBucket{0, 0};
CDS_Map::Table g_dsMapRefusedTable{&g_dsMapRefusedBucket, 0, 0};

}  // namespace

void CDS_Map::Init(int32_t buckets) {
    auto* table = static_cast<Table*>(MM_ALLOC(sizeof(Table), true));
    Bucket* block = table ? static_cast<Bucket*>(MM_ALLOC(sizeof(Bucket) * static_cast<size_t>(buckets), true)) : nullptr;
    if (table && !block) {  // no memory for that many: the default count
        buckets = DEFAULT_BUCKETS;
        block = static_cast<Bucket*>(MM_ALLOC(sizeof(Bucket) * static_cast<size_t>(buckets), true));
    }
    if (!block) {  // refused: an empty map that takes nothing
        MM_FREE(table);
        m_table = &g_dsMapRefusedTable;
        return;
    }
    m_table = table;
    m_table->buckets = block;
    m_table->mask = buckets - 1;
    m_table->count = 0;
}

CDS_Map::~CDS_Map() {
    Clear();
    DestroyEntries();
    FreeNodeStore();
    MM_FREE(m_index);
    if (m_table == &g_dsMapRefusedTable) return;
    MM_FREE(m_table->buckets);
    MM_FREE(m_table);
}

// ---- nodes ----

static_assert(sizeof(CDS_Map::Node) == 64, "a map node is one cache line");

struct CDS_Map::NodeStore {
    // Where node number 0 of each block would stand (its first node at a cache-line start within
    // its allocation): a node is then found with one multiply-add.
    uintptr_t bases[NODE_BLOCKS];
    void* memory[NODE_BLOCKS];   // the allocations, from the pools like any small block
    Node* freeList;    // chained through the nodes' `next` numbers
    uint32_t carved;   // nodes handed out of the blocks so far
    uint32_t blockCount;
    // The map's references to the text records of deleted entries, released a batch at a time.
    StringRecord* pending[PENDING_TEXTS];
    uint32_t pendingCount;
    // The numbers of the nodes deleted but still in their bucket chains (their index slots
    // gone), in the order deleted: a delete writes here, one word after the last, and leaves a
    // node that holds nothing untouched.
    uint32_t* dead;
    uint32_t deadCount;
    uint32_t deadCapacity;
};

CDS_Map::Node* CDS_Map::NodeAt(uint32_t number) const {
    uint32_t block = NodeBlockOf(number);
    return reinterpret_cast<Node*>(m_nodes->bases[block] + uintptr_t(number) * sizeof(Node));
}

void CDS_Map::StoreKey(Node* node, const RValue* key) {
    const StringRecord* record = key->Kind() == KIND_STRING ? key->str : nullptr;
    const char* text = record ? record->text : nullptr;
    size_t length = text ? strnlen(text, sizeof node->keyText) : sizeof node->keyText;
    if (length >= sizeof node->keyText) {
        DsSlot_Store(&node->entry.key, key);
        node->keyText[sizeof node->keyText - 1] = 1;
        return;
    }
    std::memcpy(node->keyText, text, length);
    std::memset(node->keyText + length, 0, sizeof node->keyText - length);
    // A record whose length says otherwise (bytes past a NUL) is kept: a reader gets it back whole.
    if (size_t(uint32_t(record->length)) != length) {
        DsSlot_Store(&node->entry.key, key);
        return;
    }
    // The node's bytes are the whole text: no reference taken, so none to drop at a delete.
    DsSlot_Release(&node->entry.key);
    node->entry.key.str = nullptr;
    node->entry.key.flags = key->flags;
    node->entry.key.kind = key->kind;
}

const RValue* CDS_Map::ViewKey(const Node* n, KeyView* view) {
    if (!KeyInNode(n)) return &n->entry.key;
    view->record.text = const_cast<char*>(n->keyText);
    view->record.refCount.store(1, std::memory_order_relaxed);
    view->record.length = int32_t(std::strlen(n->keyText));
    StringLayout_Free(view->record.layout.exchange(0, std::memory_order_relaxed));
    view->value = n->entry.key;
    view->value.str = &view->record;
    return &view->value;
}

void CDS_Map::MakeKey(Node* n) {
    if (!KeyInNode(n)) return;
    // Without memory the key stays in its node and reads as the empty text meanwhile.
    n->entry.key.str = StringRecord::New(n->keyText, std::strlen(n->keyText));
}

namespace {

template <typename T>
inline T LoadBytes(const char* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Whether the first `n` bytes (1 to 16) of a node's short text and of `text` are the same; reads
// no byte of `text` past those, so a text that ends there is never read beyond its end.
inline bool SameShortBytes(const char* stored, const char* text, size_t n) {
    if (n >= 8)
        return ((LoadBytes<uint64_t>(stored) ^ LoadBytes<uint64_t>(text)) |
                (LoadBytes<uint64_t>(stored + n - 8) ^ LoadBytes<uint64_t>(text + n - 8))) == 0;
    if (n >= 4)
        return ((LoadBytes<uint32_t>(stored) ^ LoadBytes<uint32_t>(text)) |
                (LoadBytes<uint32_t>(stored + n - 4) ^ LoadBytes<uint32_t>(text + n - 4))) == 0;
    for (size_t i = 0; i < n; ++i)
        if (stored[i] != text[i]) return false;
    return true;
}

}  // namespace

namespace {

// The high and low halves of the full product folded together: every input bit reaches the result.
inline uint64_t MixProduct(uint64_t a, uint64_t b) {
    const __uint128_t product = static_cast<__uint128_t>(a) * b;
    return uint64_t(product) ^ uint64_t(product >> 64);
}

constexpr uint64_t TEXT_SEED_A = 0xa0761d6478bd642full;
constexpr uint64_t TEXT_SEED_B = 0xe7037ed1a0b428dbull;

// Marks every zero byte of the word (and may mark bytes above a zero one, never a word without).
template <typename T>
inline T ZeroBytes(T v) {
    constexpr T ones = T(~T(0)) / 0xFF;
    return (v - ones) & ~v & T(ones << 7);
}

// The lookup index's hash of a text: a few multiplications instead of a table step per byte.
// Reads only the `length` bytes of the text, and marks `zeros` when one of them is a NUL.
[[gnu::always_inline]] inline uint32_t TextIndexHash(const char* text, size_t length, uint64_t* zeros) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    uint64_t a = 0, b = 0, state = TEXT_SEED_A ^ length;
    if (length > 16) [[unlikely]] {
        const char* at = text;
        size_t left = length;
        for (; left > 16; left -= 16, at += 16) {
            const uint64_t x = LoadBytes<uint64_t>(at), y = LoadBytes<uint64_t>(at + 8);
            *zeros |= ZeroBytes(x) | ZeroBytes(y);
            state = MixProduct(x ^ TEXT_SEED_B, y ^ state);
        }
        a = LoadBytes<uint64_t>(at + left - 16);  // the last 16 bytes, overlapping what the loop took
        b = LoadBytes<uint64_t>(at + left - 8);
        *zeros |= ZeroBytes(a) | ZeroBytes(b);
    } else if (length >= 8) {
        a = LoadBytes<uint64_t>(text);
        b = LoadBytes<uint64_t>(text + length - 8);
        *zeros |= ZeroBytes(a) | ZeroBytes(b);
    } else if (length >= 4) {
        const uint32_t x = LoadBytes<uint32_t>(text), y = LoadBytes<uint32_t>(text + length - 4);
        *zeros |= ZeroBytes(x) | ZeroBytes(y);
        a = x;
        b = y;
    } else if (length > 0) {
        a = uint64_t(p[0]) << 16 | uint64_t(p[length >> 1]) << 8 | p[length - 1];
        *zeros |= uint64_t(p[0] == 0 || p[length >> 1] == 0 || p[length - 1] == 0);
    }
    const uint64_t h = MixProduct(a ^ TEXT_SEED_B, b ^ state);
    return uint32_t(h ^ (h >> 32));
}

}  // namespace

// A string key's text is hashed for the index by TextIndexHash, any other key by Value_Hash; the
// text's length is taken once, for the hash and for the comparison in the node. A string without
// text equals the empty text, so it takes the empty text's hash.
// The record's length is the text's length unless a NUL stands inside it (or the terminator is
// missing): the hash reads those bytes anyway and sees that, and only then is the text measured.
[[gnu::always_inline]] inline CDS_Map::KeyProbe CDS_Map::ProbeOf(const RValue* key) {
    if (key->Kind() != KIND_STRING) return {nullptr, 0, Value_Hash(key)};
    const StringRecord* record = key->str;
    const char* text = record ? record->text : nullptr;
    uint64_t zeros = 0;
    if (!text) return {nullptr, 0, TextIndexHash("", 0, &zeros)};
    size_t length = size_t(uint32_t(record->length));
    uint32_t hash = TextIndexHash(text, length, &zeros);
    if ((zeros | uint64_t(uint8_t(text[length]))) != 0) [[unlikely]] {
        length = std::strlen(text);
        hash = TextIndexHash(text, length, &zeros);
    }
    return {text, length, hash};
}

uint32_t CDS_Map::IndexHash(const RValue* key) { return ProbeOf(key).hash; }

// The stored hash (Value_Hash) of a key, from what its probe already knows.
inline uint32_t CDS_Map::StoredHashOf(const RValue* key, const KeyProbe& probe) {
    if (probe.text) return CRC32_Buffer(probe.text, int64_t(probe.length));
    return key->Kind() == KIND_STRING ? Value_Hash(key) : probe.hash;
}

[[gnu::always_inline]] inline bool CDS_Map::KeyMatches(const Node* node, const RValue* key, const KeyProbe& probe) {
    // Two strings compare by their bytes, and a short stored text answers from the node itself:
    // the same bytes up to the probe's terminator are the same text. The stored record itself (a
    // key copied out of the map and passed back) needs no reading.
    if (probe.text && node->keyText[sizeof node->keyText - 1] == 0)
        return probe.length < sizeof node->keyText && SameShortBytes(node->keyText, probe.text, probe.length + 1);
    if (SameStringRecord(&node->entry.key, key)) return true;
    return KeyMatchesSlowly(node, key);
}

bool CDS_Map::KeyMatchesSlowly(const Node* node, const RValue* key) {
    KeyView view;
    if (Ds_Compare(ViewKey(node, &view), key) != 0) return false;
    // A text and a key of another kind that compare equal meet only when their stored hashes do,
    // as they always have; their index hashes meeting is a coincidence of another hash.
    const bool storedText = node->entry.key.Kind() == KIND_STRING;
    return storedText == (key->Kind() == KIND_STRING) || node->hash == Value_Hash(key);
}

CDS_Map::Node* CDS_Map::NewNode(const RValue* key, const RValue* value, uint32_t hash) {
    if (!m_nodes) {
        m_nodes = static_cast<NodeStore*>(MM_ALLOC(sizeof(NodeStore), true));
        if (!m_nodes) return nullptr;
    }
    NodeStore& store = *m_nodes;
    if (!store.freeList && store.deadCount) UnlinkDeleted();  // reuse before the store grows
    Node* node = store.freeList;
    if (node) {
        store.freeList = node->next ? NodeAt(node->next) : nullptr;
    } else {
        uint32_t number = store.carved + 1;
        uint32_t block = NodeBlockOf(number);
        if (block >= store.blockCount) {
            if (block >= NODE_BLOCKS) return nullptr;
            void* memory = MM_ALLOC(sizeof(Node) * (size_t(2) << block) + alignof(Node), false);
            if (!memory) return nullptr;
            store.memory[block] = memory;
            const uintptr_t first = (reinterpret_cast<uintptr_t>(memory) + alignof(Node) - 1) & ~uintptr_t(alignof(Node) - 1);
            store.bases[block] = first - uintptr_t(NodeBlockFirst(block)) * sizeof(Node);
            store.blockCount = block + 1;
        }
        node = NodeAt(number);
        node->number = number;
        store.carved = number;
    }
    // Every field but the number is set here (the links by the caller), so blocks need no clearing.
    node->hash = hash;
    Value_InitUndefined(&node->entry.key);
    Value_InitUndefined(&node->entry.value);
    StoreKey(node, key);
    DsSlot_Store(&node->entry.value, value);
    return node;
}

// A delete releases its texts later: dropping a count is an atomic step, which waits for every
// store before it and for the record's line, far from the node. One delete after another would
// each wait there; a batch waits once, for records asked for while the deletes before it ran.
// What a record holds is its text alone, so holding it a little longer changes nothing else.
[[gnu::always_inline]] inline void CDS_Map::ReleaseLater(RValue* slot) {
    if (!Value_NeedsRelease(slot)) return;  // a number, a bool...: nothing held
    if (slot->Kind() == KIND_STRING && !slot->str) return;  // a key kept in its node, or no text
    if (slot->Kind() != KIND_STRING) [[unlikely]] {
        DsSlot_Release(slot);
        return;
    }
    __builtin_prefetch(slot->str, 1);
    NodeStore& store = *m_nodes;
    if (store.pendingCount == PENDING_TEXTS) [[unlikely]] ReleasePending();
    store.pending[store.pendingCount++] = slot->str;
}

void CDS_Map::ReleasePending() {
    if (!m_nodes) return;
    NodeStore& store = *m_nodes;
    for (uint32_t i = 0; i < store.pendingCount; ++i) store.pending[i]->DecRef();
    store.pendingCount = 0;
}

void CDS_Map::FreeNodeStore() {
    if (!m_nodes) return;
    ReleasePending();
    for (uint32_t b = 0; b < m_nodes->blockCount; ++b) MM_FREE(m_nodes->memory[b]);
    MM_FREE(m_nodes->dead);
    MM_FREE(m_nodes);
    m_nodes = nullptr;
}

// ---- the lookup index ----

uint32_t CDS_Map::IndexHome(uint32_t hash) const {
    // Fibonacci hashing: the bucket table already uses the low bits, the index takes the high ones.
    return (hash * 2654435769u) >> m_indexShift;
}

void CDS_Map::IndexMakeRoom() {
    const uint32_t size = m_index ? m_indexMask + 1 : 0;
    if (!size) return IndexRebuild(INDEX_MIN);
    // Rebuilt at the same size only when the marks fill at least 1/8 of it: the deletes that left
    // them pay for the rebuild.
    IndexRebuild((uint64_t(m_table->count) + 1) * 8 > uint64_t(size) * 3 ? size * 2 : size);
}

void CDS_Map::IndexRebuild(uint32_t size) {
    const uint32_t oldSize = m_index ? m_indexMask + 1 : 0;
    auto* grown = static_cast<IndexSlot*>(MM_ALLOC(sizeof(IndexSlot) * size, true));
    if (!grown) return;  // stays fuller than planned; Append refuses before the last free slot goes
    IndexSlot* old = m_index;
    m_index = grown;
    m_indexMask = size - 1;
    m_indexShift = 32 - static_cast<uint32_t>(__builtin_ctz(size));
    m_indexGone = 0;
    // Moved run by run from a free slot on, so entries of one hash keep their probe order (which
    // is their insertion order) in the new index too.
    uint32_t start = 0;
    while (start < oldSize && old[start].number) ++start;
    for (uint32_t k = 1; k <= oldSize; ++k) {
        const IndexSlot& slot = old[(start + k) & (oldSize - 1)];
        if (slot.number && slot.number != INDEX_GONE) IndexAdd(slot.number, slot.hash);
    }
    MM_FREE(old);
}

void CDS_Map::IndexAdd(uint32_t number, uint32_t hash) {
    uint32_t i = IndexHome(hash);
    while (m_index[i].number) i = (i + 1) & m_indexMask;
    m_index[i] = {hash, number};
}

// Linear probing places an entry at the first free slot past its home, and a removal moves no
// entry: entries of one hash stand in probe order as they were inserted, so the first match met
// is the bucket chain's first one.
// In line in each lookup: a lookup is mostly waiting for memory, and fewer instructions per lookup
// let the processor start the next one sooner.
[[gnu::always_inline]] inline CDS_Map::Node* CDS_Map::FindNode(const RValue* key, const KeyProbe& probe) const {
    if (!m_index) return nullptr;
    for (uint32_t i = IndexHome(probe.hash); m_index[i].number; i = (i + 1) & m_indexMask) {
        const IndexSlot& slot = m_index[i];
        if (slot.hash != probe.hash || slot.number == INDEX_GONE) continue;
        Node* node = NodeAt(slot.number);
        if (KeyMatches(node, key, probe)) return node;
    }
    return nullptr;
}

// ---- entries ----

CDS_Map::Entry* CDS_Map::Find(const RValue* key) const {
    Node* n = FindNode(key, ProbeOf(key));
    if (!n) return nullptr;
    MakeKey(n);
    return &n->entry;
}

RValue* CDS_Map::FindValue(const RValue* key) const {
    Node* n = FindNode(key, ProbeOf(key));
    return n ? &n->entry.value : nullptr;
}

bool CDS_Map::Append(const RValue* key, const RValue* value, uint32_t hash, uint32_t indexHash) {
    if (m_table->count >= DS_MAX_ITEMS) {
        Ds_ReportTooBig("ds_map", int64_t(m_table->count) + 1);
        return false;
    }
    if (m_table == &g_dsMapRefusedTable) return false;
    const uint64_t used = uint64_t(m_table->count) + m_indexGone + 1;
    if (!m_index || used * 2 > uint64_t(m_indexMask) + 1) IndexMakeRoom();
    // Without memory for a larger index the last free slot stays free: probes end there.
    if (!m_index || uint64_t(m_table->count) + m_indexGone + 1 >= uint64_t(m_indexMask) + 1) return false;
    Node* node = NewNode(key, value, hash);
    if (!node) return false;
    Bucket& bucket = m_table->buckets[hash & m_table->mask];
    node->previous = bucket.last;
    node->next = 0;
    if (bucket.last) NodeAt(bucket.last)->next = node->number;
    else bucket.first = node->number;
    bucket.last = node->number;
    ++m_table->count;
    IndexAdd(node->number, indexHash);
    ++m_version;
    return true;
}

bool CDS_Map::Insert(const RValue* key, const RValue* value, uint32_t hash) {
    m_loose = true;
    // The given hash places the entry among the buckets; a find of its key meets it in the index.
    return Append(key, value, hash, ProbeOf(key).hash);
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    KeyProbe probe = ProbeOf(key);
    if (FindNode(key, probe)) return false;
    return Append(key, value, StoredHashOf(key, probe), probe.hash);
}

bool CDS_Map::AddByName(const char* keyText, double number, const char* text) {
    RValue key, value;
    Value_InitUndefined(&key);
    Value_InitUndefined(&value);
    Value_SetString(&key, keyText);
    if (text) Value_SetString(&value, text);
    else Value_SetReal(&value, number);
    bool added = Add(&key, &value);
    Value_Free(&key);
    Value_Free(&value);
    return added;
}

bool CDS_Map::Replace(const RValue* key, const RValue* value) {
    KeyProbe probe = ProbeOf(key);
    if (Node* n = FindNode(key, probe)) {
        DsSlot_Store(&n->entry.value, value);
        return true;
    }
    Append(key, value, StoredHashOf(key, probe), probe.hash);
    return false;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous) {
    KeyProbe probe = ProbeOf(key);
    Node* n = FindNode(key, probe);
    if (!n) {
        if (previous) DsSlot_Store(previous, value);
        Append(key, value, StoredHashOf(key, probe), probe.hash);
        return;
    }
    if (previous) DsSlot_Store(previous, &n->entry.value);
    // The very key (same kind, marks and text) stays as it is stored: nothing to release or take.
    // A short text found above is that key already, compared in the node.
    const bool shortText = probe.text && n->keyText[sizeof n->keyText - 1] == 0;
    KeyView view;
    if (n->entry.key.kind != key->kind || !(shortText || SameKey(ViewKey(n, &view), key))) {
        ++m_version;  // another key than the cursor may have seen
        // The key met the node under the index hash its slot holds: the slot stays right.
        StoreKey(n, key);
    }
    DsSlot_Store(&n->entry.value, value);
}

[[gnu::always_inline]] inline void CDS_Map::UnlinkChain(Node* node) const {
    const uint32_t previous = node->previous, next = node->next;
    if (previous && next) {  // the common case of a long chain: no bucket to read
        NodeAt(previous)->next = next;
        NodeAt(next)->previous = previous;
        return;
    }
    Bucket& bucket = m_table->buckets[node->hash & m_table->mask];
    if (previous) NodeAt(previous)->next = next;
    else bucket.first = next;
    if (next) NodeAt(next)->previous = previous;
    else bucket.last = previous;
}

// A chain's neighbours of a deleted node lie anywhere in memory, each line a wait of its own.
// Unlinked a batch at a time, the neighbours of every node of the batch are asked for at once and
// arrive together. A delete touches only the node its lookup has just read: the unlinking waits
// for the next walk in order or the next new node, and a map destroyed or cleared drops it.
void CDS_Map::UnlinkDeleted() const {
    if (!m_nodes || !m_nodes->deadCount) return;
    NodeStore& store = *m_nodes;
    for (uint32_t from = 0; from < store.deadCount; from += PENDING_UNLINKS) {
        const uint32_t to = std::min(store.deadCount, from + PENDING_UNLINKS);
        for (uint32_t i = from; i < to; ++i) {
            const Node* n = NodeAt(store.dead[i]);
            if (n->previous) __builtin_prefetch(NodeAt(n->previous), 1);
            if (n->next) __builtin_prefetch(NodeAt(n->next), 1);
        }
        // One after another: a neighbour deleted too is unlinked with the links it has then.
        for (uint32_t i = from; i < to; ++i) FreeUnlinked(NodeAt(store.dead[i]));
    }
    store.deadCount = 0;
}

void CDS_Map::FreeUnlinked(Node* node) const {
    UnlinkChain(node);
    node->next = m_nodes->freeList ? m_nodes->freeList->number : 0;
    m_nodes->freeList = node;
}

// Doubles the list of deleted nodes still chained; false without memory. The numbers are copied
// alone: the tail needs no clearing, since nothing reads past the count.
bool CDS_Map::DeadGrow() {
    NodeStore& store = *m_nodes;
    const uint32_t capacity = store.deadCapacity ? store.deadCapacity * 2 : 256;
    auto* grown = static_cast<uint32_t*>(MM_ALLOC(sizeof(uint32_t) * capacity, false));
    if (!grown) return false;
    if (store.deadCount) std::memcpy(grown, store.dead, sizeof(uint32_t) * store.deadCount);
    MM_FREE(store.dead);
    store.dead = grown;
    store.deadCapacity = capacity;
    return true;
}

namespace {

// A slot whose kind holds no reference, no object and no mark of a nested container: nothing a
// release, a collector's walk or a clear does reaches it, so a deleted node may keep it as it is.
inline bool HoldsNothing(const RValue* v) {
    constexpr uint32_t plain = 1u << KIND_NUMBER | 1u << KIND_UNDEFINED | 1u << KIND_INT32 |
                               1u << KIND_INT64 | 1u << KIND_NULL | 1u << KIND_BOOL;
    return v->kind < 32 && ((plain >> v->kind) & 1u);
}

}  // namespace

// One probe finds the slot and the node; everything after touches only lines the probe has read,
// the text records of keys and values aside (released a batch at a time).
void CDS_Map::Delete(const RValue* key) {
    if (!m_index) return;
    const KeyProbe probe = ProbeOf(key);
    // The entry a find of the key answers: another key that only shares the hash stays.
    uint32_t i = IndexHome(probe.hash), number;
    Node* n;
    for (;; i = (i + 1) & m_indexMask) {
        const IndexSlot slot = m_index[i];
        if (!slot.number) return;
        if (slot.hash != probe.hash || slot.number == INDEX_GONE) continue;
        number = slot.number;
        n = NodeAt(number);
        if (KeyMatches(n, key, probe)) break;
    }
    // Nothing a value's release runs reaches back into a map. A key kept in its node and a plain
    // value, the common pair, hold nothing: the node is left as it is, its line never written
    // back, and only the walks that release, mark or destroy meet it until it is unlinked.
    if (!HoldsNothing(&n->entry.value) || !(KeyInNode(n) || HoldsNothing(&n->entry.key))) {
        ReleaseLater(&n->entry.key);
        ReleaseLater(&n->entry.value);
        n->entry.key.kind = KIND_UNDEFINED;
        n->entry.value.kind = KIND_UNDEFINED;
    }
    m_index[i].number = INDEX_GONE;
    ++m_indexGone;
    // Gone for every lookup and count at once; its chain keeps it, inert, until it is unlinked.
    NodeStore& store = *m_nodes;
    if (store.deadCount < store.deadCapacity || DeadGrow()) [[likely]] {
        store.dead[store.deadCount++] = number;
    } else {
        UnlinkDeleted();  // without memory for the list: every chain mended now
        FreeUnlinked(n);
    }
    --m_table->count;
    ++m_version;
}

// ---- iteration ----

CDS_Map::Node* CDS_Map::FirstNode() const {
    UnlinkDeleted();
    for (int32_t b = 0; b <= m_table->mask; ++b)
        if (uint32_t k = m_table->buckets[b].first) return NodeAt(k);
    return nullptr;
}

CDS_Map::Node* CDS_Map::LastNode() const {
    UnlinkDeleted();
    for (int32_t b = m_table->mask; b >= 0; --b)
        if (uint32_t k = m_table->buckets[b].last) return NodeAt(k);
    return nullptr;
}

CDS_Map::Node* CDS_Map::NextNode(const Node* node) const {
    if (node->next) return NodeAt(node->next);
    for (int32_t b = int32_t(node->hash & uint32_t(m_table->mask)) + 1; b <= m_table->mask; ++b)
        if (uint32_t k = m_table->buckets[b].first) return NodeAt(k);
    return nullptr;
}

CDS_Map::Node* CDS_Map::PreviousNode(const Node* node) const {
    if (node->previous) return NodeAt(node->previous);
    for (int32_t b = int32_t(node->hash & uint32_t(m_table->mask)) - 1; b >= 0; --b)
        if (uint32_t k = m_table->buckets[b].last) return NodeAt(k);
    return nullptr;
}

CDS_Map::Node* CDS_Map::FirstEqualNode(const RValue* key) const {
    for (Node* n = FirstNode(); n; n = NextNode(n)) {
        KeyView view;
        if (Ds_Compare(ViewKey(n, &view), key) == 0) return n;
    }
    return nullptr;
}

// Every node remembered was met after the chains were unlinked (FirstNode unlinks them), and a
// delete since makes the cursor stale: a step from the cursor never meets a deleted node.
CDS_Map::Entry* CDS_Map::Remember(Node* node) const {
    m_cursor = node;
    m_cursorVersion = m_version;
    if (!node) return nullptr;
    MakeKey(node);  // the caller reads the key and passes it back for the next step
    return &node->entry;
}

// Whether no other key of the map can compare equal to this node's key. Keys that compare equal
// share the hash (and Add keeps one of them) except across kinds and within the precision:
// numbers, and texts that read as numbers, are checked against the sorted numbers of the map.
bool CDS_Map::KeyHasNoTwin(const Node* node) const {
    KeyView view;
    const RValue* key = ViewKey(node, &view);
    double number = 0;
    bool readsAsReal = true;
    switch (key->Kind()) {
    case KIND_NUMBER:
        number = key->val;
        break;
    case KIND_STRING: {
        const char* text = key->str && key->str->text ? key->str->text : "";
        bool noReal = false, noInt = false, noBool = false;
        number = String_ToRealChecked(text, false, &noReal);
        String_ToInt64Checked(text, false, &noInt);
        String_ToBoolChecked(text, false, &noBool);
        if (noReal && noInt && noBool) return true;  // equals no number: only its own text, one hash
        readsAsReal = !noReal;
        break;
    }
    case KIND_INT32: case KIND_INT64: case KIND_BOOL:
        return false;  // compared across kinds in ways the sorted numbers do not follow
    default:
        return true;  // equal only with the same payload, hence the same hash
    }
    if (m_numbers.version != m_version) {
        m_numbers.version = m_version;
        m_numbers.values.clear();
        m_numbers.usable = true;
        ForEachPair([this](const RValue* key, const RValue*) {
            switch (key->Kind()) {
            case KIND_NUMBER:
                // Only finite values can equal a finite key (and NaNs would break the sort).
                if (std::isfinite(key->val)) m_numbers.values.push_back(key->val);
                break;
            case KIND_STRING: {
                bool no = false;
                double d = String_ToRealChecked(key->str && key->str->text ? key->str->text : "", false, &no);
                if (!no && std::isfinite(d)) m_numbers.values.push_back(d);
                break;
            }
            case KIND_INT32: case KIND_INT64: case KIND_BOOL:
                m_numbers.usable = false;
                break;
            default:
                break;
            }
        });
        std::sort(m_numbers.values.begin(), m_numbers.values.end());
    }
    // Integer and bool keys compare with texts and reals in ways the sorted numbers do not follow.
    if (!m_numbers.usable) return false;
    if (!readsAsReal) return true;  // a text that only integer and bool keys could equal
    if (!std::isfinite(number)) return false;  // NaNs and infinities take the walk
    // Reals are equal within the precision, a text and a real exactly: widen the window a little
    // for the rounding of the difference, so a doubt takes the walk.
    double reach = DsPrecision * (1 + 1e-6) + std::fabs(number) * 1e-15 + 1e-300;
    auto low = std::lower_bound(m_numbers.values.begin(), m_numbers.values.end(), number - reach);
    auto high = std::upper_bound(low, m_numbers.values.end(), number + reach);
    return high - low == 1;
}

bool CDS_Map::CursorAnswers(const RValue* key) const {
    if (!m_cursor || m_cursorVersion != m_version || m_loose) return false;
    KeyView view;
    return SameKey(ViewKey(m_cursor, &view), key) && KeyHasNoTwin(m_cursor);
}

CDS_Map::Entry* CDS_Map::FindFirst() const { return Remember(FirstNode()); }

CDS_Map::Entry* CDS_Map::FindLast() const { return Remember(LastNode()); }

CDS_Map::Entry* CDS_Map::FindNext(const RValue* key) const {
    Node* at = CursorAnswers(key) ? m_cursor : FirstEqualNode(key);
    return Remember(at ? NextNode(at) : nullptr);
}

CDS_Map::Entry* CDS_Map::FindPrevious(const RValue* key) const {
    Node* at = CursorAnswers(key) ? m_cursor : FirstEqualNode(key);
    return Remember(at ? PreviousNode(at) : nullptr);
}

void CDS_Map::DestroyEntries() {
    // Deleted nodes still chained hold nothing: their release is nothing and their unlinking moot.
    ForEachChained([](Node* n) {
        DsSlot_Release(&n->entry.key);
        DsSlot_Release(&n->entry.value);
    });
    for (int32_t b = m_table->mask; b >= 0; --b) m_table->buckets[b].first = m_table->buckets[b].last = 0;
    m_table->count = 0;
    FreeNodeStore();
    if (m_index) std::memset(static_cast<void*>(m_index), 0, sizeof(IndexSlot) * (size_t(m_indexMask) + 1));
    m_indexGone = 0;
    m_loose = false;
    ++m_version;
}

void CDS_Map::Assign(const CDS_Map* source) {
    if (source == this || !source) return;
    DestroyEntries();
    source->ForEachPair([this](const RValue* key, const RValue* value) {
        // The stored hash of the source node is the key's own hash. A key kept in its node is
        // copied into the new node as bytes, so the view's record is never kept.
        Append(key, value, Value_Hash(key), ProbeOf(key).hash);
    });
    m_loose = source->m_loose;
}

void CDS_Map::Clear() {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    if (m_clearing) return;
    m_clearing = true;
    ForEachChained([](Node* n) { DsSlot_DestroyNested(&n->entry.value); });
    DestroyEntries();
    m_clearing = false;
}

void CDS_Map::Swap(CDS_Map* other) {
    std::swap(m_table, other->m_table);
    std::swap(m_index, other->m_index);
    std::swap(m_indexMask, other->m_indexMask);
    std::swap(m_indexShift, other->m_indexShift);
    std::swap(m_indexGone, other->m_indexGone);
    std::swap(m_loose, other->m_loose);
    std::swap(m_nodes, other->m_nodes);
    // Both hold other entries now: neither cursor nor number profile may be trusted.
    m_version = other->m_version = std::max(m_version, other->m_version) + 1;
}

void CDS_Map::CollectObjects(CGCGeneration* generation) const {
    ForEachChained([generation](const Node* n) {
        DsSlots_Collect(&n->entry.key, 1, generation);
        DsSlots_Collect(&n->entry.value, 1, generation);
    });
}

void CDS_Map::MarkObjects(uint32_t* bits, int32_t limit) const {
    ForEachChained([bits, limit](const Node* n) {
        DsSlots_Mark(&n->entry.key, 1, bits, limit);
        DsSlots_Mark(&n->entry.value, 1, bits, limit);
    });
}
