// ds_map.h - CDS_Map, the ds map: a fixed bucket table of chained entries keyed by any value,
// iterated bucket by bucket in insertion order within each bucket. The bucket table only fixes
// the iteration order; lookups go through an index of our own beside it that grows with the
// map, and next/previous steps resume from a cursor while the map is unchanged.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/value/string_layout.h"
#include "runtime/value/value.h"

class CGCGeneration;

class CDS_Map {
public:
    struct Entry {
        RValue key;
        RValue value;
    };
    // One cache line: a lookup that finds its key reads this line alone (key text and value).
    struct alignas(64) Node {
        uint32_t previous;  // the numbers of the bucket chain's neighbours (0: none)
        uint32_t next;
        uint32_t hash;  // Value_Hash of the key: it decides the bucket, hence the iteration order
        uint32_t number;  // the map's own name of the node, which its lookup index holds
        Entry entry;
        // The text of a string key of at most 15 bytes, terminated (keyText[15] is then 0); any
        // other key sets keyText[15] to 1 and is compared through its record. A short text whose
        // record holds exactly these bytes is kept here alone: the key's record pointer stays null
        // until a reader asks for the key, and a lookup or a delete never reaches a record.
        char keyText[16];
    };
    // The numbers of the chain's first and last nodes (0: empty): appending reads no node.
    struct Bucket {
        uint32_t first;
        uint32_t last;
    };
    struct Table {
        Bucket* buckets;
        int32_t mask;
        int32_t count;
    };

    static constexpr int32_t DEFAULT_BUCKETS = 256;

    CDS_Map();
    // A bucket count that is not a power of two of at least 1 is rounded up to one (at most 2^22).
    explicit CDS_Map(int32_t buckets);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    // The entry of the key, its key readable as a value. A lookup that wants the value alone
    // takes FindValue, which leaves a key kept in its node as it is.
    Entry* Find(const RValue* key) const;
    RValue* FindValue(const RValue* key) const;
    bool Exists(const RValue* key) const { return FindValue(key) != nullptr; }
    bool Add(const RValue* key, const RValue* value);
    // Add with a string key; the value is `text` when given, else `number`.
    bool AddByName(const char* keyText, double number, const char* text);
    // True when an existing value was replaced, false when the pair was added.
    bool Replace(const RValue* key, const RValue* value);
    void Set(const RValue* key, const RValue* value, RValue* previous);
    // Removes the entry a find of the key answers (nothing when there is none).
    void Delete(const RValue* key);
    // The walks remember the entry they answer: a next or previous step from that entry's own
    // key, while the map is unchanged, costs O(1).
    Entry* FindFirst() const;
    Entry* FindLast() const;
    Entry* FindNext(const RValue* key) const;
    Entry* FindPrevious(const RValue* key) const;
    int32_t GetCount() const { return m_table->count; }
    bool Empty() const { return m_table->count == 0; }
    int32_t GetBucketCount() const { return m_table->mask + 1; }
    void Assign(const CDS_Map* source);
    // Destroys the nested containers the values own, then every entry.
    void Clear();

    bool ReadFromString(const char* text);
    void WriteToString(char** out) const;

    void CollectObjects(CGCGeneration* generation) const;
    void MarkObjects(uint32_t* bits, int32_t limit) const;

    // Appends copies of key and value under `hash` without looking for an equal key (so a key
    // may be stored twice); false past the entry limit.
    bool Insert(const RValue* key, const RValue* value, uint32_t hash);
    // Exchanges the entries of two maps (text reading builds aside).
    void Swap(CDS_Map* other);
    bool IsClearing() const { return m_clearing; }
    // The map's own number from its making, never given to another map: once it is destroyed, its
    // index and even its address may come back for a later map. Swap and Assign leave it.
    uint64_t Serial() const { return m_serial; }
    // The hash a lookup of `key` probes the index with: a cheap hash of a text's bytes, Value_Hash
    // of any other key. The stored hash stays Value_Hash.
    static uint32_t IndexHash(const RValue* key);

    // Calls fn(entry) for every entry in iteration order; each key is readable as a value.
    template <typename Fn>
    void ForEach(Fn fn) const {
        ForEachNode([&fn](Node* n) {
            MakeKey(n);
            fn(&n->entry);
        });
    }
    // Calls fn(key, value) for every entry in iteration order without making the records of keys
    // kept in their nodes: `key` lives only for the call, so take a copy to keep it.
    template <typename Fn>
    void ForEachPair(Fn fn) const {
        ForEachNode([&fn](const Node* n) {
            KeyView view;
            fn(ViewKey(n, &view), &n->entry.value);
        });
    }

private:
    // A key kept in its node, seen as a value through a record on the stack that points at the
    // node's bytes: for reading while the node stands, never for keeping.
    struct KeyView {
        StringRecord record;
        RValue value;
        // A reader may have asked where the key's characters lie: what that made goes with the view.
        ~KeyView() { StringLayout_Free(record.layout.load(std::memory_order_relaxed)); }
    };
    // Whether the node keeps its key's text alone, with no record made for it yet.
    static bool KeyInNode(const Node* n) { return n->keyText[sizeof n->keyText - 1] == 0 && !n->entry.key.str; }
    static const RValue* ViewKey(const Node* n, KeyView* view);
    // Gives a key kept in its node a record of its own, shared by every reader from then on.
    static void MakeKey(Node* n);

    template <typename Fn>
    void ForEachNode(Fn fn) const {
        UnlinkDeleted();
        ForEachChained(fn);
    }
    // Every node in the chains, deleted ones not yet unlinked included (their key and value are
    // undefined or hold nothing): for the walks that only release, mark or destroy, which then
    // leave the chains alone.
    template <typename Fn>
    void ForEachChained(Fn fn) const {
        for (int32_t b = 0; b <= m_table->mask; ++b)
            for (uint32_t k = m_table->buckets[b].first; k;) {
                Node* n = NodeAt(k);
                k = n->next;
                fn(n);
            }
    }

    // One slot of the lookup index: open addressing with linear probing over the full index hash
    // (a cheap hash of the bytes for a string key, Value_Hash for any other: a lookup never needs
    // the stored hash). Eight bytes, so a large map's index stays within the caches longer.
    struct IndexSlot {
        uint32_t hash;
        uint32_t number;  // 0: a free slot; INDEX_GONE: the slot of a deleted entry
    };
    // A delete marks its slot instead of moving the slots after it: a lookup walks past the mark,
    // an addition takes only a free slot (so entries of one hash keep their insertion order),
    // and the marks go when the index is rebuilt.
    static constexpr uint32_t INDEX_GONE = ~uint32_t(0);
    // Blocks enough for DS_MAX_ITEMS nodes (block k holds 2^(k+1)).
    static constexpr uint32_t NODE_BLOCKS = 26;
    // Text records of deleted entries waiting for their release.
    static constexpr uint32_t PENDING_TEXTS = 16;
    // Deleted nodes still in their bucket chains are unlinked this many at a time.
    static constexpr uint32_t PENDING_UNLINKS = 32;
    // Sorted numeric values of the keys, made on demand to prove a key has no equal twin.
    struct NumberProfile {
        uint64_t version = ~uint64_t(0);
        bool usable = false;  // false when integer or bool keys make the proof too costly
        std::vector<double> values;
    };

    struct NodeStore;

    void Init(int32_t buckets);
    // A node holding copies of key and value, or null without memory; links are the caller's.
    Node* NewNode(const RValue* key, const RValue* value, uint32_t hash);
    // Releases a deleted entry's slot; a text's record is kept back and released with a batch.
    // The slot keeps its stale payload; the delete then marks the slot undefined.
    void ReleaseLater(RValue* slot);
    void ReleasePending();
    void FreeNodeStore();
    Node* NodeAt(uint32_t number) const;
    // Stores `key` as the node's key: a short text alone in the node when its record holds just
    // those bytes, else a copy of the value with its short text beside it.
    static void StoreKey(Node* node, const RValue* key);
    // Whether the node's key is `key` by the container's comparison.
    // A key as a lookup meets it: its hash and, for a string, its text and the text's length.
    struct KeyProbe {
        const char* text;  // null for any other key
        size_t length;
        uint32_t hash;
    };
    static KeyProbe ProbeOf(const RValue* key);
    static uint32_t StoredHashOf(const RValue* key, const KeyProbe& probe);
    static bool KeyMatches(const Node* node, const RValue* key, const KeyProbe& probe);
    // KeyMatches for a key not compared in the node: by the container's comparison.
    static bool KeyMatchesSlowly(const Node* node, const RValue* key);
    Node* FindNode(const RValue* key, const KeyProbe& probe) const;
    // `hash` is the stored hash (the bucket), `indexHash` the probe's hash in the lookup index.
    bool Append(const RValue* key, const RValue* value, uint32_t hash, uint32_t indexHash);
    // Takes the node out of its bucket chain only (its index slot and its count are already gone).
    inline void UnlinkChain(Node* node) const;
    // Unlinks the deleted nodes still in the chains and hands them to the free list. Every walk
    // in order starts here, and so does a new node when no free one is left; it changes no
    // entry, so the const walks may run it.
    void UnlinkDeleted() const;
    // Unlinks one deleted node and hands it to the free list.
    void FreeUnlinked(Node* node) const;
    bool DeadGrow();
    // Releases every key and value and frees every node; nested containers are left alone.
    void DestroyEntries();

    void IndexAdd(uint32_t number, uint32_t hash);
    // Room for one more entry with a free slot to spare: the index rebuilt without its marks,
    // twice as large when the live entries alone fill more than 3/8 of it.
    void IndexMakeRoom();
    void IndexRebuild(uint32_t size);
    uint32_t IndexHome(uint32_t hash) const;

    Node* FirstNode() const;
    Node* LastNode() const;
    Node* NextNode(const Node* node) const;
    Node* PreviousNode(const Node* node) const;
    Node* FirstEqualNode(const RValue* key) const;
    // True when the cursor entry is certainly the first entry whose key equals `key`.
    bool CursorAnswers(const RValue* key) const;
    bool KeyHasNoTwin(const Node* node) const;
    Entry* Remember(Node* node) const;

    Table* m_table = nullptr;
    NodeStore* m_nodes = nullptr;  // made with the first node
    bool m_clearing = false;  // set while Clear runs, so a map nested in itself is not destroyed

    IndexSlot* m_index = nullptr;
    uint32_t m_indexMask = 0;
    uint32_t m_indexShift = 32;
    uint32_t m_indexGone = 0;  // slots marked INDEX_GONE
    // Bumped by every change of the entries or of a stored key; a cursor of another version is stale.
    uint64_t m_version = 0;
    // An unchecked Insert may have stored a key twice: the cursor is then never trusted.
    bool m_loose = false;
    mutable Node* m_cursor = nullptr;
    mutable uint64_t m_cursorVersion = ~uint64_t(0);
    mutable NumberProfile m_numbers;
    const uint64_t m_serial = TakeSerial();

    static uint64_t TakeSerial();
};
