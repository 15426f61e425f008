// hash_table.cpp - CHash: bucket chains of memory-manager nodes, appended at the tail.
#include "runtime/object/hash_table.h"

#include <new>

#include "runtime/memory/memory_manager.h"

namespace {

// The one bucket of every table whose own were refused: it stays empty, since such a table takes
// nothing.
CHash::Bucket g_hashRefusedBucket{nullptr, nullptr};

}  // namespace

// Cleared buckets are empty chains. If the block is refused, mask 0 sends every key to the shared
// bucket, so Find and Delete simply meet an empty chain.
CHash::CHash(int32_t bucketCount) : m_mask(bucketCount - 1), m_count(0) {
    m_buckets = static_cast<Bucket*>(MM_ALLOC(sizeof(Bucket) * static_cast<size_t>(bucketCount), true));
    if (!m_buckets) {
        m_buckets = &g_hashRefusedBucket;
        m_mask = 0;
    }
}

CHash::~CHash() {
    Clear(CLEAR_KEEP);
    if (m_buckets != &g_hashRefusedBucket) MM_FREE(m_buckets);
}

void* CHash::Find(int32_t key) const {
    // With 8 buckets the mask is 7, so key 13 lands in bucket 5 and key -1 in bucket 7.
    for (Node* n = m_buckets[key & m_mask].first; n; n = n->next)
        if (n->key == key) return n->value;
    return nullptr;
}

void CHash::Insert(int32_t key, void* value) {
    // A node linked into the shared bucket would show up in every other table that was refused its
    // own.
    if (m_buckets == &g_hashRefusedBucket) return;
    Node* node = static_cast<Node*>(MM_ALLOC(sizeof(Node), false));
    if (!node) return;  // refused: the table stays as it was
    Bucket& b = m_buckets[key & m_mask];
    node->prev = b.last;
    node->next = nullptr;
    node->key = key;
    node->value = value;
    if (b.last) b.last->next = node;
    else b.first = node;
    b.last = node;
    ++m_count;
}

bool CHash::Delete(int32_t key) {
    Bucket& b = m_buckets[key & m_mask];
    for (Node* n = b.first; n; n = n->next) {
        if (n->key != key) continue;
        // A node without a neighbour on one side is the bucket's first or last, so the bucket's
        // own pointer is moved instead.
        if (n->prev) n->prev->next = n->next;
        else b.first = n->next;
        if (n->next) n->next->prev = n->prev;
        else b.last = n->prev;
        MM_FREE(n);
        --m_count;
        return true;
    }
    return false;
}

void CHash::Clear(int32_t mode) {
    for (int32_t i = m_mask; i >= 0; --i) {
        Node* n = m_buckets[i].first;
        // The chain is detached before any value is destroyed, so a destructor that looks in this
        // table finds the bucket empty.
        m_buckets[i].first = nullptr;
        m_buckets[i].last = nullptr;
        while (n) {
            // Saved now because the node is freed before the loop moves on.
            Node* next = n->next;
            void* value = n->value;
            if (value) {
                switch (mode) {
                    case CLEAR_DELETE: delete static_cast<CHashOwned*>(value); break;
                    case CLEAR_FREE: MM_FREE(value); break;
                    case CLEAR_DESTRUCT_FREE:
                        // For objects built in a memory-manager block: the destructor runs in
                        // place, then the block goes back to the manager instead of through
                        // delete.
                        static_cast<CHashOwned*>(value)->~CHashOwned();
                        MM_FREE(value);
                        break;
                    default: break;
                }
            }
            MM_FREE(n);
            --m_count;
            n = next;
        }
    }
}
