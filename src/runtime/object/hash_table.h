// hash_table.h - CHash, the chained table with int keys behind the instance-id table, the
// object table and other resource lookups. New nodes go to the tail of their bucket.
#pragma once

#include <cstdint>

class CHash {
public:
    struct Node {
        Node* prev;
        Node* next;
        int32_t key;
        void* value;
    };
    struct Bucket {
        Node* first;
        Node* last;
    };

    // How Clear treats each value.
    enum ClearMode : int32_t {
        CLEAR_KEEP = 0,          // values stay alive
        CLEAR_DELETE = 1,        // virtual deleting destructor (values derive from CHashOwned)
        CLEAR_FREE = 2,          // memory-manager free
        CLEAR_DESTRUCT_FREE = 3, // virtual destructor without freeing, then memory-manager free
    };

    // bucketCount must be a power of two.
    explicit CHash(int32_t bucketCount);
    ~CHash();
    CHash(const CHash&) = delete;
    CHash& operator=(const CHash&) = delete;

    // The value of the first node with `key`, null when none.
    void* Find(int32_t key) const;
    // Appends a node; no duplicate check (a second node with the same key is found only once the
    // first is gone).
    void Insert(int32_t key, void* value);
    // Unlinks and frees the first node with `key`; the value is untouched.
    bool Delete(int32_t key);
    void Clear(int32_t mode);

    int32_t Count() const { return m_count; }
    int32_t Mask() const { return m_mask; }
    const Bucket* Buckets() const { return m_buckets; }

private:
    Bucket* m_buckets;
    int32_t m_mask;
    int32_t m_count;
};

// Base of values that CHash::Clear may destroy through modes 1 and 3.
class CHashOwned {
public:
    virtual ~CHashOwned() = default;
};
