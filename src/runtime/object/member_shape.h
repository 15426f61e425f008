// member_shape.h - MemberShape, the key layout of a member map: its count, its robin-hood index
// of value positions and its keys (the free value positions chained through the keys), without
// the values.
//
// Objects built the same way (instances of one object, structs of one constructor, literals of
// one form) add the same members in the same order and come to the same layout, so their maps
// share one shape and each map's block holds only its shape and its values. A shared shape never
// changes: adding an absent key moves a map on to the shape's successor for that key, made on
// first use by exactly the steps a map takes on its own (widening and growth included), so the
// index positions, the walk order and the value positions are those an unshared map reaches
// with the same additions. Shared shapes have no holes: their value positions are taken in order.
//
// A removal, a map outgrowing kSharedMemberLimit, or the shared shapes reaching their byte budget
// gives the map an own shape that it changes in place, as a lone map would (a map used as a
// dictionary makes no chain of shapes). Shared shapes are never freed: the collector's thread
// frees maps without touching them. Successors are found without a lock and made under one.
#pragma once

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "runtime/object/hash_map.h"

class MemberShape {
public:
    static constexpr int32_t kInitialCapacity = 8;
    // A map's first block holds four values; the fifth member widens it to five.
    static constexpr int32_t kSmallValueCapacity = 4;
    // Past this many members a map takes an own shape.
    static constexpr int32_t kSharedMemberLimit = 32;
    // Past this many bytes of shared shapes, maps that would need a new one take own shapes.
    static constexpr size_t kSharedByteBudget = size_t{8} << 20;

    // The shared empty shape of the initial capacity for a block of `valueCapacity` values (four:
    // a map's first block; five: a widened first block that was emptied); null for other counts.
    static const MemberShape* EmptyShared(int32_t valueCapacity);
    // An own empty shape of `capacity` (a power of two, at least 2) for a block of `valueCapacity`
    // values, every value position free.
    static MemberShape* NewOwn(int32_t capacity, int32_t valueCapacity);
    // An own shape with this one's layout, room for the widest block of its capacity included.
    MemberShape* OwnCopy() const;
    static void FreeOwn(MemberShape* shape);

    // The shared shape that follows this shared one when `key`, absent, is added; null when
    // sharing stops there (the member limit or the byte budget).
    const MemberShape* SharedSuccessor(int32_t key) const {
        const MemberShape* first = m_firstChild.load(std::memory_order_acquire);
        if (first && m_firstKey == key) return first;
        return OtherSuccessor(key, first != nullptr);
    }

    bool IsShared() const { return m_shared != 0; }
    int32_t Count() const { return m_count; }
    int32_t Mask() const { return m_mask; }
    int32_t Capacity() const { return m_mask + 1; }
    int32_t GrowThreshold() const { return ThresholdOf(Capacity()); }
    int32_t FreeHead() const { return m_freeHead; }
    // The values a block on this shape holds.
    int32_t ValueCapacity() const { return m_valueCapacity; }
    const int32_t* Keys() const { return KeysAt(Index(), ByteIndex(), Capacity()); }

    // Read as one 32-bit load for both widths (no branch on the hot lookup path): a byte index
    // reads the word at its byte, which stays inside the shape (the keys follow), and keeps the
    // low byte sign-extended. -1 for an empty position.
    int32_t PositionAt(int32_t index) const {
        static_assert(std::endian::native == std::endian::little, "the byte of a position is the word's low byte");
        const bool bytes = ByteIndex();
        uint32_t word;
        std::memcpy(&word, static_cast<const char*>(Index()) + (static_cast<size_t>(index) << (bytes ? 0 : 2)), sizeof word);
        const int shift = bytes ? 24 : 0;
        return static_cast<int32_t>(word << shift) >> shift;
    }
    // Index position of the key or -1 (probing as the plain table does); `probes`, when given,
    // receives the number of positions looked at.
    int32_t FindIndex(int32_t key, int32_t* probes = nullptr) const {
        if (ByteIndex()) return FindIn(static_cast<const int8_t*>(Index()), Keys(), m_mask, key, probes);
        return FindIn(static_cast<const int32_t*>(Index()), Keys(), m_mask, key, probes);
    }
    // The value position of the next live index position from *cursor on (advancing it), -1 at
    // the end.
    int32_t NextPosition(int32_t* cursor) const {
        while (*cursor <= m_mask) {
            const int32_t p = PositionAt((*cursor)++);
            if (p >= 0) return p;
        }
        return -1;
    }

    // Changes of an own shape, as a lone map makes them. Files an absent key under the first free
    // value position (there is one); returns that position.
    int32_t InsertAbsent(int32_t key);
    // Takes the entry at a live index position out (backward shift); its value position is free.
    void RemoveAt(int32_t index);
    // Every entry out, every value position free.
    void Empty();
    // A full first block's layout for a block of the full value count: the new positions go on
    // the free chain (the index and the walk stay).
    void Widen();

    // The stored hash of a key, as the plain table stores it (never 0, bit 31 clear).
    static int32_t HashOf(int32_t key) { return HashMap_StoredHash(HashMap_IntHash(key)); }
    // The live entries a map of `capacity` holds before the next addition grows it.
    // (60% of a power of two is never within float rounding of an integer: the integer form
    // equals the float form the plain table uses.)
    static constexpr int32_t ThresholdOf(int32_t capacity) { return static_cast<int32_t>(static_cast<int64_t>(capacity) * 3 / 5); }
    // The value count of a block past the first at `capacity`: the most a map holds there.
    static constexpr int32_t FullValueCapacity(int32_t capacity) { return ThresholdOf(capacity) + 1; }
    // The bytes of a shape of `capacity` whose keys have room for `keyCapacity` positions.
    static size_t BytesOf(int32_t capacity, int32_t keyCapacity);

    constexpr MemberShape(int32_t capacity, int32_t valueCapacity, bool shared)
        : m_count(0), m_mask(capacity - 1), m_freeHead(0), m_valueCapacity(valueCapacity), m_shared(shared ? 1 : 0) {}
    MemberShape(const MemberShape&) = delete;
    MemberShape& operator=(const MemberShape&) = delete;

private:
    friend struct MemberShapeBuilder;

    // Small shapes index their values with bytes, larger ones with 32-bit words.
    bool ByteIndex() const { return m_mask < 128; }
    static bool ByteIndexFor(int32_t capacity) { return capacity <= 128; }
    // The index follows the header, the keys follow the index.
    const void* Index() const { return this + 1; }
    void* Index() { return this + 1; }
    int32_t* MutableKeys() { return const_cast<int32_t*>(Keys()); }
    static const int32_t* KeysAt(const void* index, bool bytes, int32_t capacity) {
        return reinterpret_cast<const int32_t*>(static_cast<const char*>(index) + (bytes ? capacity : 4 * capacity));
    }
    void SetPositionAt(int32_t index, int32_t position) {
        if (ByteIndex()) static_cast<int8_t*>(Index())[index] = static_cast<int8_t>(position);
        else static_cast<int32_t*>(Index())[index] = position;
    }
    int32_t ProbeDistance(int32_t index) const {
        const int32_t home = HashOf(Keys()[PositionAt(index)]) & m_mask;
        return (index - home) & m_mask;
    }
    // An empty index and every value position of the block on the free chain, ascending.
    void ResetLayout();
    // Copies the layout (count, index, keys of the block's positions, free chain) of `from`,
    // whose capacity this shape has.
    void CopyLayoutOf(const MemberShape& from);
    // Enters the live keys of `from` in its index order (into an empty shape).
    void ReenterFrom(const MemberShape& from);
    // The successor through the transition table, or made now.
    const MemberShape* OtherSuccessor(int32_t key, bool hasTransitions) const;

    // The probe of FindIndex over an index of one width: stops at an empty position or as soon
    // as the probe count passes the distance of the entry met.
    template <typename Position>
    static int32_t FindIn(const Position* index, const int32_t* keys, int32_t mask, int32_t key, int32_t* probes) {
        int32_t at = HashOf(key) & mask;
        int32_t i = 0;
        int32_t found = -1;
        for (int32_t p; (p = index[at]) >= 0; ++i) {
            if (keys[p] == key) {
                found = at;
                break;
            }
            if (i > ((at - HashOf(keys[p])) & mask)) break;
            at = (at + 1) & mask;
        }
        if (probes) *probes = i + 1;
        return found;
    }

    int32_t m_count;
    int32_t m_mask;
    int32_t m_freeHead;       // first free value position, chained through the keys; -1: none
    int32_t m_valueCapacity;  // values of the block a map on this shape has
    int32_t m_shared;         // 1: shared and never changed; 0: one map's own
    // The first successor made from a shared shape (the usual only one), found without the
    // transition table: the key is written once, before the successor is published.
    mutable int32_t m_firstKey = 0;
    mutable std::atomic<const MemberShape*> m_firstChild{nullptr};
};

static_assert(sizeof(MemberShape) == 32, "the index follows the header directly");
