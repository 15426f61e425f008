// ds_map.cpp - CDS_Map: hashed lookup with the container precision, insertion at the end of a
// bucket chain, walk-based next/previous, copy and the clear that destroys nested containers.
#include "data/ds/ds_map.h"

#include <mutex>
#include <utility>

#include "data/ds/ds_tables.h"
#include "data/ds/ds_value.h"
#include "runtime/memory/memory_manager.h"

namespace {

// A script chooses the bucket count; past this the bucket array alone would take 64 MB.
constexpr int32_t MAX_BUCKETS = 1 << 22;

int32_t RoundBuckets(int32_t n) {
    if (n <= 1) return 1;
    if (n >= MAX_BUCKETS) return MAX_BUCKETS;
    int32_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

CDS_Map::Node* NewNode(const RValue* key, const RValue* value, uint32_t hash) {
    auto* node = static_cast<CDS_Map::Node*>(MM_ALLOC(sizeof(CDS_Map::Node), true));
    node->hash = hash;
    Value_InitUndefined(&node->entry.key);
    Value_InitUndefined(&node->entry.value);
    DsSlot_Store(&node->entry.key, key);
    DsSlot_Store(&node->entry.value, value);
    return node;
}

void FreeNode(CDS_Map::Node* node) {
    DsSlot_Release(&node->entry.key);
    DsSlot_Release(&node->entry.value);
    MM_FREE(node);
}

}  // namespace

CDS_Map::CDS_Map() { Init(DEFAULT_BUCKETS); }

CDS_Map::CDS_Map(int32_t buckets) { Init(RoundBuckets(buckets)); }

void CDS_Map::Init(int32_t buckets) {
    m_table = static_cast<Table*>(MM_ALLOC(sizeof(Table), true));
    m_table->buckets = static_cast<Bucket*>(MM_ALLOC(sizeof(Bucket) * static_cast<size_t>(buckets), true));
    if (!m_table->buckets) {  // no memory for that many: the default count
        buckets = DEFAULT_BUCKETS;
        m_table->buckets = static_cast<Bucket*>(MM_ALLOC(sizeof(Bucket) * static_cast<size_t>(buckets), true));
    }
    m_table->mask = buckets - 1;
    m_table->count = 0;
}

CDS_Map::~CDS_Map() {
    Clear();
    DestroyEntries();
    MM_FREE(m_table->buckets);
    MM_FREE(m_table);
}

CDS_Map::Node* CDS_Map::FindNode(const RValue* key, uint32_t hash) const {
    for (Node* n = m_table->buckets[hash & m_table->mask].first; n; n = n->next)
        if (n->hash == hash && Ds_Compare(&n->entry.key, key) == 0) return n;
    return nullptr;
}

CDS_Map::Entry* CDS_Map::Find(const RValue* key) const {
    Node* n = FindNode(key, Value_Hash(key));
    return n ? &n->entry : nullptr;
}

void CDS_Map::Insert(const RValue* key, const RValue* value, uint32_t hash) {
    Node* node = NewNode(key, value, hash);
    Bucket& bucket = m_table->buckets[hash & m_table->mask];
    node->previous = bucket.last;
    node->next = nullptr;
    if (bucket.last) bucket.last->next = node;
    else bucket.first = node;
    bucket.last = node;
    ++m_table->count;
}

bool CDS_Map::Add(const RValue* key, const RValue* value) {
    uint32_t hash = Value_Hash(key);
    if (FindNode(key, hash)) return false;
    Insert(key, value, hash);
    return true;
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
    uint32_t hash = Value_Hash(key);
    if (Node* n = FindNode(key, hash)) {
        DsSlot_Store(&n->entry.value, value);
        return true;
    }
    Insert(key, value, hash);
    return false;
}

void CDS_Map::Set(const RValue* key, const RValue* value, RValue* previous) {
    uint32_t hash = Value_Hash(key);
    Node* n = FindNode(key, hash);
    if (!n) {
        if (previous) DsSlot_Store(previous, value);
        Insert(key, value, hash);
        return;
    }
    if (previous) DsSlot_Store(previous, &n->entry.value);
    DsSlot_Store(&n->entry.key, key);
    DsSlot_Store(&n->entry.value, value);
}

void CDS_Map::Unlink(Node* node) {
    Bucket& bucket = m_table->buckets[node->hash & m_table->mask];
    if (node->previous) node->previous->next = node->next;
    else bucket.first = node->next;
    if (node->next) node->next->previous = node->previous;
    else bucket.last = node->previous;
    --m_table->count;
}

void CDS_Map::Delete(const RValue* key) {
    uint32_t hash = Value_Hash(key);
    for (Node* n = m_table->buckets[hash & m_table->mask].first; n; n = n->next) {
        if (n->hash != hash) continue;
        Unlink(n);
        FreeNode(n);
        return;
    }
}

CDS_Map::Entry* CDS_Map::FindFirst() const {
    for (int32_t b = 0; b <= m_table->mask; ++b)
        if (Node* n = m_table->buckets[b].first) return &n->entry;
    return nullptr;
}

CDS_Map::Entry* CDS_Map::FindLast() const {
    for (int32_t b = m_table->mask; b >= 0; --b)
        if (Node* n = m_table->buckets[b].last) return &n->entry;
    return nullptr;
}

CDS_Map::Entry* CDS_Map::FindNext(const RValue* key) const {
    bool found = false;
    for (int32_t b = 0; b <= m_table->mask; ++b) {
        for (Node* n = m_table->buckets[b].first; n; n = n->next) {
            if (found) return &n->entry;
            found = Ds_Compare(&n->entry.key, key) == 0;
        }
    }
    return nullptr;
}

CDS_Map::Entry* CDS_Map::FindPrevious(const RValue* key) const {
    Entry* before = nullptr;
    for (int32_t b = 0; b <= m_table->mask; ++b) {
        for (Node* n = m_table->buckets[b].first; n; n = n->next) {
            if (Ds_Compare(&n->entry.key, key) == 0) return before;
            before = &n->entry;
        }
    }
    return nullptr;
}

void CDS_Map::DestroyEntries() {
    for (int32_t b = m_table->mask; b >= 0; --b) {
        Node* n = m_table->buckets[b].first;
        while (n) {
            Node* next = n->next;
            FreeNode(n);
            n = next;
        }
        m_table->buckets[b].first = m_table->buckets[b].last = nullptr;
    }
    m_table->count = 0;
}

void CDS_Map::Assign(const CDS_Map* source) {
    if (source == this || !source) return;
    DestroyEntries();
    source->ForEach([this](const Entry* e) {
        // The stored hash of the source node is the key's own hash.
        Insert(&e->key, &e->value, Value_Hash(&e->key));
    });
}

void CDS_Map::Clear() {
    std::lock_guard<CMutex> lock(DsMutex_Get());
    if (m_clearing) return;
    m_clearing = true;
    ForEach([](Entry* e) { DsSlot_DestroyNested(&e->value); });
    DestroyEntries();
    m_clearing = false;
}

void CDS_Map::Swap(CDS_Map* other) { std::swap(m_table, other->m_table); }

void CDS_Map::CollectObjects(CGCGeneration* generation) const {
    ForEach([generation](const Entry* e) {
        DsSlots_Collect(&e->key, 1, generation);
        DsSlots_Collect(&e->value, 1, generation);
    });
}

void CDS_Map::MarkObjects(uint32_t* bits, int32_t limit) const {
    ForEach([bits, limit](const Entry* e) {
        DsSlots_Mark(&e->key, 1, bits, limit);
        DsSlots_Mark(&e->value, 1, bits, limit);
    });
}
