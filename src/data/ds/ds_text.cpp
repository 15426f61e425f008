// ds_text.cpp - the text form of every ds container: a little-endian byte stream of a kind code,
// header counts and values, carried as upper-case hexadecimal; and the legacy text form of maps.
// Reading builds the new content aside and checks every count against the bytes left, so a
// damaged text leaves the container as it was; a text merely cut short reads its missing values
// as the number 0.
#include <cstring>
#include <string>
#include <vector>

#include "data/ds/ds_grid.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_priority.h"
#include "data/ds/ds_queue.h"
#include "data/ds/ds_stack.h"
#include "data/ds/ds_value.h"
#include "data/file/stream.h"
#include "data/text/value_serialise.h"
#include "runtime/memory/memory_manager.h"

namespace {

// Codes written by the current writers; the one below each is its older form.
constexpr int32_t CODE_STACK = 102;
constexpr int32_t CODE_QUEUE = 202;
constexpr int32_t CODE_LIST = 302;
constexpr int32_t CODE_MAP = 402;
constexpr int32_t CODE_PRIORITY = 502;
constexpr int32_t CODE_GRID = 602;

// Every value takes at least its 4-byte kind word.
constexpr int64_t MIN_VALUE_BYTES = 4;
// A count may promise this many values more than the bytes left can hold: a text cut short reads
// its missing values as the number 0. A count further past the data is damage and is refused.
constexpr int64_t MISSING_VALUES_MAX = 4096;

// The values a count may promise with `left` bytes to go.
int64_t ValuesPossible(int64_t left) { return left / MIN_VALUE_BYTES + MISSING_VALUES_MAX; }

// One value, or the number 0 (the slot as it is) once the data has run out.
bool ReadValueOrZero(RValue* slot, CStream* s, int mode) {
    if (int64_t(s->GetSize()) - s->GetPosition() <= 0) return true;
    return ReadValue(slot, s, mode);
}

// A fresh block of slots (all the number 0) filled from the stream; owns them until taken.
struct SlotBlock {
    RValue* slots = nullptr;
    int64_t count = 0;

    ~SlotBlock() {
        DsSlots_Release(slots, count);
        MM_FREE(slots);
    }
    bool Read(CStream* s, int64_t n, int mode) {
        if (n <= 0) return true;
        slots = static_cast<RValue*>(MM_ALLOC(sizeof(RValue) * size_t(n), true));
        if (!slots) return false;
        count = n;
        for (int64_t i = 0; i < n; ++i)
            if (!ReadValueOrZero(&slots[i], s, mode)) return false;
        return true;
    }
    RValue* Take() {
        RValue* taken = slots;
        slots = nullptr;
        count = 0;
        return taken;
    }
};

// The stream of a text and the reading mode its code asks for.
struct TextReader {
    CStream stream;
    int mode = eValueStream_Current;

    // False when the code is neither `current` nor the one before it.
    bool Open(const char* text, int32_t current, bool legacy) {
        stream.FromHexString(text);
        int32_t code = stream.ReadInt32();
        if (code != current && code != current - 1) return false;
        mode = legacy ? eValueStream_Legacy : (code == current - 1 ? eValueStream_Older : eValueStream_Current);
        return true;
    }
    int64_t Left() const { return int64_t(stream.GetSize()) - stream.GetPosition(); }
    // A header integer that must be a count of values the text can still hold.
    bool Count(int32_t* out, int64_t perItem = 1) {
        if (Left() < 4) return false;
        int32_t n = stream.ReadInt32();
        if (n < 0 || int64_t(n) * perItem > ValuesPossible(Left())) return false;
        *out = n;
        return true;
    }
    bool Int(int32_t* out) {
        if (Left() < 4) return false;
        *out = stream.ReadInt32();
        return true;
    }
};

struct TextWriter {
    CStream stream;
    explicit TextWriter(int32_t code) { stream.WriteInt32(code); }
    void Values(const RValue* slots, int64_t n) {
        for (int64_t i = 0; i < n; ++i) WriteValue(&stream, &slots[i]);
    }
    void Finish(char** out) { stream.ToHexString(out); }
};

}  // namespace

// Reaches into the containers' storage to swap in what a text held.
struct DsText {
    static bool ReadList(CDS_List* list, const char* text, bool legacy) {
        TextReader r;
        int32_t count;
        SlotBlock block;
        if (!r.Open(text, CODE_LIST, legacy) || !r.Count(&count) || !block.Read(&r.stream, count, r.mode)) return false;
        list->Clear();
        DsSlots_Release(list->m_items, list->m_capacity);
        MM_FREE(list->m_items);
        list->m_items = block.Take();
        list->m_count = list->m_capacity = list->m_allocated = count;
        return true;
    }

    static bool ReadStack(CDS_Stack* stack, const char* text, bool legacy) {
        TextReader r;
        int32_t count;
        SlotBlock block;
        if (!r.Open(text, CODE_STACK, legacy) || !r.Count(&count) || !block.Read(&r.stream, count, r.mode)) return false;
        stack->Clear();
        stack->m_items = block.Take();
        stack->m_count = stack->m_capacity = count;
        return true;
    }

    static bool ReadQueue(CDS_Queue* queue, const char* text, bool legacy) {
        TextReader r;
        int32_t tail, head, capacity;
        SlotBlock block;
        if (!r.Open(text, CODE_QUEUE, legacy) || !r.Int(&tail) || !r.Int(&head) || !r.Count(&capacity)) return false;
        // The items must lie inside the storage the text carries.
        if (head < 0 || head > tail || tail > capacity) return false;
        if (!block.Read(&r.stream, capacity, r.mode)) return false;
        queue->Clear();
        MM_FREE(queue->m_data);
        queue->m_data = block.Take();
        queue->m_tail = tail;
        queue->m_head = head;
        queue->m_capacity = capacity;
        return true;
    }

    static bool ReadPriority(CDS_Priority* pq, const char* text, bool legacy) {
        TextReader r;
        int32_t count;
        SlotBlock priorities, values;
        if (!r.Open(text, CODE_PRIORITY, legacy) || !r.Count(&count, 2)) return false;
        if (!priorities.Read(&r.stream, count, r.mode) || !values.Read(&r.stream, count, r.mode)) return false;
        pq->Clear();
        pq->m_priorities = priorities.Take();
        pq->m_values = values.Take();
        pq->m_count = pq->m_valueCapacity = pq->m_priorityCapacity = count;
        return true;
    }
};

// ---- writers ----

void CDS_Stack::WriteToString(char** out) const {
    TextWriter w(CODE_STACK);
    w.stream.WriteInt32(m_count);
    w.Values(m_items, m_count);
    w.Finish(out);
}

void CDS_Queue::WriteToString(char** out) const {
    TextWriter w(CODE_QUEUE);
    w.stream.WriteInt32(m_tail);
    w.stream.WriteInt32(m_head);
    w.stream.WriteInt32(m_capacity);
    w.Values(m_data, m_capacity);
    w.Finish(out);
}

void CDS_List::WriteToString(char** out) const {
    TextWriter w(CODE_LIST);
    w.stream.WriteInt32(m_count);
    w.Values(m_items, m_count);
    w.Finish(out);
}

void CDS_Map::WriteToString(char** out) const {
    TextWriter w(CODE_MAP);
    w.stream.WriteInt32(GetCount());
    ForEachPair([&w](const RValue* key, const RValue* value) {
        WriteValue(&w.stream, key);
        WriteValue(&w.stream, value);
    });
    w.Finish(out);
}

void CDS_Priority::WriteToString(char** out) const {
    TextWriter w(CODE_PRIORITY);
    w.stream.WriteInt32(m_count);
    w.Values(m_priorities, m_count);
    w.Values(m_values, m_count);
    w.Finish(out);
}

void CDS_Grid::WriteToString(char** out) const {
    TextWriter w(CODE_GRID);
    w.stream.WriteInt32(m_width);
    w.stream.WriteInt32(m_height);
    for (int32_t x = 0; x < m_width && m_height > 0; ++x)
        for (int32_t y = 0; y < m_height; ++y) WriteValue(&w.stream, Cell(x, y));
    w.Finish(out);
}

// ---- readers ----

bool CDS_List::ReadFromString(const char* text, bool legacy) { return DsText::ReadList(this, text, legacy); }
bool CDS_Stack::ReadFromString(const char* text, bool legacy) { return DsText::ReadStack(this, text, legacy); }
bool CDS_Queue::ReadFromString(const char* text, bool legacy) { return DsText::ReadQueue(this, text, legacy); }
bool CDS_Priority::ReadFromString(const char* text, bool legacy) { return DsText::ReadPriority(this, text, legacy); }

bool CDS_Grid::ReadFromString(const char* text, bool legacy) {
    TextReader r;
    int32_t width, height;
    if (!r.Open(text, CODE_GRID, legacy) || !r.Int(&width) || !r.Int(&height)) return false;
    if (width < 0 || height < 0) return false;
    int64_t cells = width && height ? int64_t(width) * height : 0;
    // Divided, not multiplied: two large sizes would overflow the product.
    if (cells > ValuesPossible(r.Left())) return false;
    // Read x outer, y inner into a grid made aside.
    CDS_Grid fresh(width, height);
    if (fresh.CellCount() != cells) return false;
    for (int32_t x = 0; x < width && cells > 0; ++x)
        for (int32_t y = 0; y < height; ++y)
            if (!ReadValueOrZero(fresh.Cell(x, y), &r.stream, r.mode)) return false;
    Swap(&fresh);
    return true;
}

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool FieldEnd(char c) { return c == '\0' || c == ',' || c == ':'; }

// A legacy number field: the 8 bytes of a double, most significant first, as 16 hex digits.
bool ReadLegacyNumber(const char*& p, RValue* out) {
    uint64_t bits = 0;
    int digits = 0;
    for (; !FieldEnd(*p); ++p, ++digits) {
        int h = HexValue(*p);
        if (h < 0 || digits >= 16) return false;  // only 8 bytes can be stored
        bits = bits << 4 | uint64_t(h);
    }
    if (digits != 16) return false;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    Value_SetReal(out, d);
    return true;
}

// A legacy string field: two hex digits per byte.
bool ReadLegacyString(const char*& p, RValue* out) {
    std::string bytes;
    while (!FieldEnd(*p)) {
        int hi = HexValue(p[0]), lo = hi >= 0 && !FieldEnd(p[1]) ? HexValue(p[1]) : -1;
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(char(hi << 4 | lo));
        p += 2;
    }
    Value_Free(out);
    Value_SetString(out, bytes.c_str());
    return true;
}

// Entries "T:key:value" joined by one character; repeated keys stay repeated.
bool ReadLegacyMap(CDS_Map* map, const char* text) {
    const char* p = text;
    for (;;) {
        int type = *p - '0';
        if (type < 0 || type > 3 || p[1] == '\0') return false;
        p += 2;
        RValue key, value;
        Value_InitUndefined(&key);
        Value_InitUndefined(&value);
        bool ok = (type & 1 ? ReadLegacyString(p, &key) : ReadLegacyNumber(p, &key)) && *p != '\0';
        if (ok) {
            ++p;
            ok = type & 2 ? ReadLegacyString(p, &value) : ReadLegacyNumber(p, &value);
        }
        if (ok) map->Insert(&key, &value, Value_Hash(&key));
        Value_Free(&key);
        Value_Free(&value);
        if (!ok) return false;
        if (*p == '\0' || *++p == '\0') return true;
    }
}

bool ReadHexMap(CDS_Map* map, const char* text) {
    TextReader r;
    int32_t count;
    // Maps read every value in the current mode, whichever of their two codes the text has.
    if (!r.Open(text, CODE_MAP, false) || !r.Count(&count, 2)) return false;
    RValue key, value;
    Value_InitUndefined(&key);
    Value_InitUndefined(&value);
    bool ok = true;
    for (int32_t i = 0; ok && i < count; ++i) {
        // Past the data a key or value reads as the number 0.
        auto readOrZero = [&r](RValue* v) {
            if (r.Left() > 0) return ReadValue(v, &r.stream, eValueStream_Current);
            Value_Free(v);
            Value_SetReal(v, 0);
            return true;
        };
        ok = readOrZero(&key) && readOrZero(&value);
        if (ok) map->Add(&key, &value);
    }
    Value_Free(&key);
    Value_Free(&value);
    return ok;
}

// A text the map cannot take at all: wrong code, or too short to hold one.
bool MapTextHasCode(const char* text) {
    if (!text || std::strlen(text) < 2) return false;
    if (text[1] == ':') return true;
    CStream s;
    s.FromHexString(text);
    int32_t code = s.ReadInt32();
    return code == CODE_MAP || code == CODE_MAP - 1;
}

}  // namespace

bool CDS_Map::ReadFromString(const char* text) {
    if (!MapTextHasCode(text)) {
        Clear();
        return false;
    }
    CDS_Map fresh(GetBucketCount());
    bool ok = text[1] == ':' ? ReadLegacyMap(&fresh, text) : ReadHexMap(&fresh, text);
    if (!ok) return false;
    Clear();
    Swap(&fresh);
    return true;
}
