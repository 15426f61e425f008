// string_layout.cpp - the remembered layout of a text: one word on its record, either the packed
// counts or (once a position past the leading one-byte run was asked for) a block holding them
// with the sparse index. The word only ever goes from nothing to the counts to the block, each
// move made by compare-and-swap: a record is read from more than one thread (the collector's
// releases it), and two threads working out the same layout agree on it.
#include "runtime/value/string_layout.h"

#include <algorithm>
#include <cstring>

#include "runtime/memory/memory_manager.h"

namespace {

// Packed word: see the header.
constexpr uint64_t kLayoutPackedTag = STRING_LAYOUT_PACKED, kLayoutCleanEndBit = STRING_LAYOUT_CLEAN_END;
constexpr int kLayoutCharsShift = STRING_LAYOUT_CHARS_SHIFT, kLayoutPrefixShift = STRING_LAYOUT_PREFIX_SHIFT;

// Every kLayoutStride-th character past the prefix has its offset in the index; a position
// within two strides of the prefix is stepped to without one.
constexpr int32_t kLayoutStride = 32;

struct LayoutIndex {
    uint64_t packed;
    int32_t end;    // the byte offset of the terminator
    int32_t count;  // offsets[k]: character prefix + k * kLayoutStride
    int32_t offsets[1];
};

uint64_t PackLayout(const TextLayout& l) {
    return kLayoutPackedTag | (l.cleanEnd ? kLayoutCleanEndBit : 0) | (static_cast<uint64_t>(l.chars) << kLayoutCharsShift) |
           (static_cast<uint64_t>(l.asciiPrefix) << kLayoutPrefixShift);
}

TextLayout UnpackLayout(uint64_t word) { return StringLayout_Unpack(word); }

bool IsLayoutIndex(uint64_t word) { return word != 0 && !(word & kLayoutPackedTag); }
const LayoutIndex* LayoutIndexOf(uint64_t word) { return reinterpret_cast<const LayoutIndex*>(static_cast<uintptr_t>(word)); }

// The bytes one character step takes from its lead byte (see the header).
int32_t LayoutStepBytes(uint8_t lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    return (lead & 0x20) ? 3 : 2;
}

// One character step from p (not at the terminator); `whole` false when the terminator cut it.
const uint8_t* LayoutStep(const uint8_t* p, bool* whole) {
    const int32_t n = LayoutStepBytes(*p++);
    int32_t i = 1;
    for (; i < n && *p; ++i) ++p;
    *whole = i == n;
    return p;
}

// The leading bytes below 0x80 (and not zero) of a text of at most `bound` bytes before its
// terminator: eight at a time while the bound allows reading them.
int32_t LayoutAsciiRun(const uint8_t* text, int32_t bound) {
    const uint8_t* p = text;
    constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    while (p + 8 <= text + bound) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
        // Any byte with its high bit set, or any zero byte, ends the run within these eight.
        if ((w & kHigh) || ((w - kLow) & ~w & kHigh)) break;
        p += 8;
    }
    while (*p && *p < 0x80) ++p;
    return static_cast<int32_t>(p - text);
}

TextLayout ScanLayout(const StringRecord* rec) {
    TextLayout l{0, 0, true};
    if (!rec || !rec->text) return l;
    const auto* text = reinterpret_cast<const uint8_t*>(rec->text);
    l.asciiPrefix = LayoutAsciiRun(text, rec->length);
    l.chars = l.asciiPrefix;
    for (const uint8_t* p = text + l.asciiPrefix; *p; ++l.chars) p = LayoutStep(p, &l.cleanEnd);
    return l;
}

// The record's word, worked out and stored when it was not yet known.
uint64_t LayoutWord(StringRecord* rec) {
    uint64_t word = rec->layout.load(std::memory_order_acquire);
    if (word) return word;
    const uint64_t packed = PackLayout(ScanLayout(rec));
    // Another thread may have stored it meanwhile (the same counts, or its index): keep that.
    if (rec->layout.compare_exchange_strong(word, packed, std::memory_order_acq_rel)) return packed;
    return word;
}

TextLayout LayoutOfWord(uint64_t word) { return UnpackLayout(IsLayoutIndex(word) ? LayoutIndexOf(word)->packed : word); }

const LayoutIndex* BuildLayoutIndex(StringRecord* rec, uint64_t word) {
    const TextLayout l = UnpackLayout(word);
    const int32_t count = (l.chars - l.asciiPrefix) / kLayoutStride + 1;
    auto* index = static_cast<LayoutIndex*>(
        MM_ALLOC(offsetof(LayoutIndex, offsets) + sizeof(int32_t) * static_cast<size_t>(count), false));
    if (!index) return nullptr;
    index->packed = word;
    index->count = count;
    const auto* text = reinterpret_cast<const uint8_t*>(rec->text);
    const uint8_t* p = text + l.asciiPrefix;
    bool whole = true;
    for (int32_t c = 0; *p; ++c) {
        if (c % kLayoutStride == 0) index->offsets[c / kLayoutStride] = static_cast<int32_t>(p - text);
        p = LayoutStep(p, &whole);
    }
    if ((l.chars - l.asciiPrefix) % kLayoutStride == 0) index->offsets[count - 1] = static_cast<int32_t>(p - text);
    index->end = static_cast<int32_t>(p - text);
    const uint64_t mine = reinterpret_cast<uintptr_t>(index);
    if (rec->layout.compare_exchange_strong(word, mine, std::memory_order_acq_rel)) return index;
    MM_FREE(index);  // another thread's index went in first
    return LayoutIndexOf(word);
}

// The index of a record known to have a word: made on first need. Null without memory.
const LayoutIndex* LayoutIndexFor(StringRecord* rec) {
    const uint64_t word = LayoutWord(rec);
    return IsLayoutIndex(word) ? LayoutIndexOf(word) : BuildLayoutIndex(rec, word);
}

// Steps up to `count` characters from byte offset `from`; answers the offset reached.
int32_t LayoutStepChars(const StringRecord* rec, int32_t from, int64_t count) {
    const auto* text = reinterpret_cast<const uint8_t*>(rec->text);
    const uint8_t* p = text + from;
    bool whole;
    for (; count > 0 && *p; --count) p = LayoutStep(p, &whole);
    return static_cast<int32_t>(p - text);
}

}  // namespace

TextLayout StringLayout_Find(StringRecord* rec) {
    if (!rec || !rec->text) return TextLayout{0, 0, true};
    return LayoutOfWord(LayoutWord(rec));
}

int32_t StringLayout_CharOffset(StringRecord* rec, int64_t index) {
    if (!rec || !rec->text || index <= 0) return 0;
    const TextLayout l = StringLayout_Of(rec);
    if (index <= l.asciiPrefix) return static_cast<int32_t>(index);
    if (l.chars == l.asciiPrefix) return l.asciiPrefix;  // all one-byte characters: the end
    const int64_t past = std::min<int64_t>(index, l.chars) - l.asciiPrefix;
    const LayoutIndex* at = past < 2 * kLayoutStride ? nullptr : LayoutIndexFor(rec);
    if (!at) return LayoutStepChars(rec, l.asciiPrefix, past);
    if (index >= l.chars) return at->end;
    return LayoutStepChars(rec, at->offsets[past / kLayoutStride], past % kLayoutStride);
}

int32_t StringLayout_CharIndexAt(StringRecord* rec, int32_t offset) {
    if (!rec || !rec->text || offset <= 0) return 0;
    const TextLayout l = StringLayout_Of(rec);
    if (offset <= l.asciiPrefix) return offset;
    int32_t from = l.asciiPrefix, chars = l.asciiPrefix;
    if (offset - l.asciiPrefix >= 2 * kLayoutStride) {
        if (const LayoutIndex* at = LayoutIndexFor(rec)) {
            if (offset >= at->end) return l.chars;
            // The last indexed character at or before the offset.
            const int32_t* last = std::upper_bound(at->offsets, at->offsets + at->count, offset) - 1;
            const auto k = static_cast<int32_t>(last - at->offsets);
            from = *last;
            chars = l.asciiPrefix + k * kLayoutStride;
        }
    }
    const auto* text = reinterpret_cast<const uint8_t*>(rec->text);
    bool whole;
    for (const uint8_t* p = text + from; *p && p < text + offset; ++chars) p = LayoutStep(p, &whole);
    return chars;
}

void StringLayout_Join(StringRecord* joined, const StringRecord* a, const StringRecord* b) {
    if (!joined) return;
    // A short left part is worked out here (a few bytes more to read); a long one only when
    // something asked for it before, so that texts never read by position cost nothing more.
    constexpr int32_t kScanLeftBytes = 256;
    auto* left = const_cast<StringRecord*>(a);
    auto* right = const_cast<StringRecord*>(b);
    uint64_t leftWord = left && left->text ? left->layout.load(std::memory_order_acquire) : PackLayout(TextLayout{0, 0, true});
    if (!leftWord && left->length <= kScanLeftBytes) leftWord = LayoutWord(left);
    if (!leftWord) return;
    const TextLayout l = LayoutOfWord(leftWord);
    if (!l.cleanEnd) return;
    // The right part costs no more to read than to copy, which the join did. (Its word is read
    // here, not through StringLayout_Of: the counts stay in registers.)
    const TextLayout r = right && right->text ? LayoutOfWord(LayoutWord(right)) : TextLayout{0, 0, true};
    const bool leftAscii = l.chars == l.asciiPrefix;
    const TextLayout both{l.chars + r.chars, leftAscii ? l.asciiPrefix + r.asciiPrefix : l.asciiPrefix,
                          r.chars > 0 ? r.cleanEnd : l.cleanEnd};
    joined->layout.store(PackLayout(both), std::memory_order_release);
}

void StringLayout_Free(uint64_t word) {
    if (IsLayoutIndex(word)) MM_FREE(const_cast<LayoutIndex*>(LayoutIndexOf(word)));
}
