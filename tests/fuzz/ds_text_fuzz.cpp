// ds_text_fuzz.cpp - the text forms of the ds containers over any text: the first byte picks the
// container kind and the legacy flag, the rest is the text. A text read whole is written again,
// and the container's own text must always be taken back.
#include <cstring>
#include <string>
#include <vector>

#include "data/ds/ds_grid.h"
#include "data/ds/ds_list.h"
#include "data/ds/ds_map.h"
#include "data/ds/ds_priority.h"
#include "data/ds/ds_queue.h"
#include "data/ds/ds_stack.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/value/value.h"

namespace {

enum Kind : uint8_t { kList, kMap, kStack, kQueue, kPriority, kGrid, kKinds };

template <typename T>
std::string Written(const T& c) {
    char* text = nullptr;
    c.WriteToString(&text);
    std::string out = text ? text : "";
    MM_FREE(text);
    return out;
}

// Reads `text` (`legacy` as the input asks) and, when it was taken, reads the written text again
// in the current mode, which must succeed.
template <typename T, typename Read>
void RoundTrip(T& first, T& second, const char* text, bool legacy, Read read) {
    if (!read(first, text, legacy)) return;
    std::string once = Written(first);
    if (!read(second, once.c_str(), false)) __builtin_trap();
    (void)Written(second);
}

// Deletes every other key of a walk: each delete of a key a find answers drops the count by one,
// and the map left walks, writes and reads back whole.
void DeleteEveryOther(CDS_Map& map) {
    std::vector<RValue> keys;
    bool take = false;
    map.ForEach([&](const CDS_Map::Entry* e) {
        if ((take = !take)) {
            RValue k;
            Value_InitUndefined(&k);
            Value_Assign(&k, &e->key);
            keys.push_back(k);
        }
    });
    for (RValue& k : keys) {
        const int32_t before = map.GetCount();
        const bool found = map.Find(&k) != nullptr;
        map.Delete(&k);
        if (map.GetCount() != before - (found ? 1 : 0)) __builtin_trap();
        Value_Free(&k);
    }
    int32_t walked = 0;
    map.ForEach([&](const CDS_Map::Entry*) { ++walked; });
    if (walked != map.GetCount()) __builtin_trap();
    CDS_Map again;
    if (!again.ReadFromString(Written(map).c_str())) __builtin_trap();
}

void Run(uint8_t selector, const char* text) {
    bool legacy = selector & 0x80;
    switch ((selector & 0x7f) % kKinds) {
    case kList: {
        CDS_List a, b;
        RoundTrip(a, b, text, legacy, [](CDS_List& l, const char* t, bool lg) { return l.ReadFromString(t, lg); });
        break;
    }
    case kMap: {
        CDS_Map a, b;
        RoundTrip(a, b, text, legacy, [](CDS_Map& m, const char* t, bool) { return m.ReadFromString(t); });
        DeleteEveryOther(a);
        break;
    }
    case kStack: {
        CDS_Stack a, b;
        RoundTrip(a, b, text, legacy, [](CDS_Stack& s, const char* t, bool lg) { return s.ReadFromString(t, lg); });
        break;
    }
    case kQueue: {
        CDS_Queue a, b;
        RoundTrip(a, b, text, legacy, [](CDS_Queue& q, const char* t, bool lg) { return q.ReadFromString(t, lg); });
        break;
    }
    case kPriority: {
        CDS_Priority a, b;
        RoundTrip(a, b, text, legacy, [](CDS_Priority& p, const char* t, bool lg) { return p.ReadFromString(t, lg); });
        break;
    }
    default: {
        CDS_Grid a(0, 0), b(0, 0);
        RoundTrip(a, b, text, legacy, [](CDS_Grid& g, const char* t, bool lg) { return g.ReadFromString(t, lg); });
        break;
    }
    }
}

RValue Text(const char* s) {
    RValue v;
    Value_InitUndefined(&v);
    Value_AssignString(&v, s);
    return v;
}

RValue Number(double d) {
    RValue v;
    Value_InitUndefined(&v);
    Value_SetReal(&v, d);
    return v;
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    RValue one = Number(1), word = Text("seed"), arr;
    Value_InitUndefined(&arr);
    Value_AssignIndexed(&arr, &one, 0);
    Value_AssignIndexed(&arr, &word, 1);
    const RValue* values[] = {&one, &word, &arr};

    CDS_List list;
    CDS_Map map;
    CDS_Stack stack;
    CDS_Queue queue;
    CDS_Priority pq;
    CDS_Grid grid(2, 2);
    for (const RValue* v : values) {
        list.Add(v);
        map.Add(v, v);
        stack.Push(v);
        queue.Enqueue(v);
        pq.Add(v, &one);
    }
    grid.SetCell(1, 0, &word);
    out.push_back(char(kList) + Written(list));
    out.push_back(char(kMap) + Written(map));
    out.push_back(char(kStack) + Written(stack));
    out.push_back(char(kQueue) + Written(queue));
    out.push_back(char(kPriority) + Written(pq));
    out.push_back(char(kGrid) + Written(grid));
    out.push_back(char(kMap) + std::string("3:41:42,1:41:3FF0000000000000"));  // the legacy map form
    Value_Free(&one);
    Value_Free(&word);
    Value_Free(&arr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The readers take a NUL-terminated text: anything after an embedded zero is simply unread.
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    Fuzz_Guarded([&] { Run(data[0], text.c_str()); });
    return 0;
}
