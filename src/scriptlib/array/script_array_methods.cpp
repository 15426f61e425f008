// script_array_methods.cpp - Array.prototype's methods. Iteration, search and sort read the
// element store directly; the text, stack, queue and slicing methods are generic and reach
// elements by decimal names through the property protocol. Callbacks get counted copies of the
// values they are handed, and sort works on a counted snapshot with an explicit work stack, so a
// callback that changes or empties the array cannot free what the method is reading, and a
// comparison that throws leaves the array as it was.
#include "scriptlib/array/script_array_methods.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value_convert.h"
#include "scriptlib/array/script_array.h"
#include "scriptlib/objects/script_equality.h"
#include "scriptlib/library/script_library_util.h"

namespace {

// A value that owns its references and gives them back when it goes.
// A counted copy of a value, released when it goes.
struct Held : JSHeldValue {
    Held() = default;
    explicit Held(const RValue* from) { Value_CopyConstruct(&v, from); }
};

RValue Number(double d) {
    RValue v;
    v.flags = 0;
    v.kind = KIND_NUMBER;
    v.val = d;
    return v;
}

RValue ObjectValue(JXObjectBase* o) {
    RValue v;
    v.flags = 0;
    v.kind = KIND_OBJECT;
    v.obj = o;
    return v;
}

JXObjectBase* ArraySelf(CInstance* self) { return JS_AsObject(self); }

// The store of self; an object without one reads as an empty array.
uint32_t StoreLength(const JXScriptObject* store) { return store ? static_cast<uint32_t>(store->slotCount) : 0; }

std::string Name(uint32_t k) { return std::to_string(k); }

// ---- generic access by decimal names ----

// A property's value with one reference of its own: a data property is a raw read and gains it
// here; a getter's answer already holds it.
void GetNamed(JXObjectBase* o, const char* name, Held* out) {
    Value_Free(&out->v);
    RValue raw;
    Value_InitUnset(&raw);
    JS_LookupProperty(o, &raw, name);
    if (JS_IsAccessorValue(&raw)) JS_CallGetter(o, &out->v, &raw);
    else Value_CopyConstruct(&out->v, &raw);
}

void Get(JXObjectBase* o, uint32_t k, Held* out) { GetNamed(o, Name(k).c_str(), out); }

uint32_t GenericLength(JXObjectBase* o) {
    Held len;
    GetNamed(o, "length", &len);
    // An object without a usable length reads as empty rather than as a fatal argument error.
    Held n;
    if (F_JS_ToUint32(&n.v, &len.v) != 0) return 0;
    return static_cast<uint32_t>(Value_ToReal(&n.v));
}

bool HasProperty(JXObjectBase* o, uint32_t k) {
    RValue found;
    Value_InitUnset(&found);
    JS_LookupProperty(o, &found, Name(k).c_str());
    return found.Kind() != KIND_UNSET;
}

void Put(JXObjectBase* o, const char* name, const RValue* v) {
    RValue copy = *v;
    JS_Put(o, &copy, name, false);
}
void Put(JXObjectBase* o, uint32_t k, const RValue* v) { Put(o, Name(k).c_str(), v); }

void Delete(JXObjectBase* o, uint32_t k) {
    RValue out;
    Value_InitUndefined(&out);
    JSDeletePropertyHook hook = JS_ResolveDeleteHook(o);
    (hook ? hook : JS_DefaultDeleteProperty)(o, &out, Name(k).c_str(), true);
    Value_Free(&out);
}

void DefineOn(JXObjectBase* a, uint32_t n, const RValue* v) {
    RValue d = *v;
    d.flags = PROP_ENUMERABLE | PROP_CONFIGURABLE | PROP_WRITABLE;
    JS_DefineThroughHook(a, Name(n).c_str(), &d, false);
}

// ---- closed arrays ----

// The elements of a closed Array (preventExtensions, seal, freeze) as counted copies, KIND_UNSET
// where absent. A method changes the copy in full and then puts it back at once: the array either
// takes the whole change or, when any part of it is not allowed, keeps what it held. No element
// moves before the whole change is known to be allowed, and none is written past the store.
class ClosedElements {
public:
    explicit ClosedElements(JXObjectBase* arr) : arr_(arr) {
        const JXScriptObject* store = JS_Array_Store(arr);
        const uint32_t len = StoreLength(store);
        slots.resize(len);
        for (uint32_t i = 0; i < len; ++i) Value_CopyConstruct(&slots[i], &store->slots[i]);
    }
    ~ClosedElements() {
        for (RValue& v : slots) Value_Free(&v);
    }
    ClosedElements(const ClosedElements&) = delete;
    ClosedElements& operator=(const ClosedElements&) = delete;

    // Counted copies of `values` inserted before position `at`.
    void Insert(uint32_t at, const RValue* values, uint32_t count) {
        std::vector<RValue> copies(count);
        for (uint32_t i = 0; i < count; ++i) Value_CopyConstruct(&copies[i], &values[i]);
        slots.insert(slots.begin() + at, copies.begin(), copies.end());
    }
    // Positions [at, at + count) released and taken out.
    void Erase(uint32_t at, uint32_t count) {
        for (uint32_t i = at; i < at + count; ++i) Value_Free(&slots[i]);
        slots.erase(slots.begin() + at, slots.begin() + at + count);
    }
    // A counted copy of position i; an absent element reads as undefined.
    void CopyOut(uint32_t i, RValue* out) const {
        Value_Free(out);
        if (slots[i].Kind() != KIND_UNSET) Value_CopyConstruct(out, &slots[i]);
    }
    uint32_t Length() const { return static_cast<uint32_t>(slots.size()); }
    // True when the array took the whole change.
    bool Commit() { return JS_Array_ReplaceClosedElements(arr_, &slots); }

    std::vector<RValue> slots;

private:
    JXObjectBase* arr_;
};

// Takes the first or the last element off a closed array in one change. Refused (a sealed or
// frozen array), the result stays undefined, as nothing was taken off.
void TakeOffClosed(JXObjectBase* arr, bool last, RValue* result) {
    ClosedElements elements(arr);
    if (elements.Length() == 0) return;
    const uint32_t at = last ? elements.Length() - 1 : 0;
    Held taken;
    elements.CopyOut(at, &taken.v);
    elements.Erase(at, 1);
    if (elements.Commit()) std::swap(*result, taken.v);
}

// ---- iteration ----

enum class Walk { Every, Some, ForEach, Map, Filter };

bool CallableOrThrow(int32_t argc, RValue* args, const char* method) {
    if (argc >= 1 && JS_IsCallable(&args[0])) return true;
    JS_ThrowTypeError((std::string("Could not call comparison function from Array.prototype.") + method).c_str());
    return false;
}

bool FunctionOrThrow(RValue* args, const char* method) {
    if (args[0].Kind() == KIND_OBJECT && JS_IsFunctionObject(args[0].obj)) return true;
    JS_ThrowTypeError((std::string("Type error occurred in function called by Array.prototype.") + method).c_str());
    return false;
}

void Iterate(Walk walk, const char* method, RValue* result, CInstance* self, int32_t argc, RValue* args) {
    JXObjectBase* arr = ArraySelf(self);
    switch (walk) {
        case Walk::Every: Value_SetBool(result, false); break;
        case Walk::Some: Value_SetBool(result, true); break;
        case Walk::ForEach:
        case Walk::Map:
        case Walk::Filter: Value_Free(result); break;
    }
    // The array map and filter fill is held rooted here while the callbacks run (which may
    // collect), and becomes the result once the walk is done.
    Held made;
    JXObjectBase* out = (walk == Walk::Map || walk == Walk::Filter) ? JS_NewArrayObject(&made.v, 0) : nullptr;
    const uint32_t len = StoreLength(JS_Array_Store(arr));
    if (!CallableOrThrow(argc, args, method)) return;
    // A this argument that is not an object leaves the callback without one.
    JXObjectBase* thisArg = argc >= 2 && args[1].Kind() == KIND_OBJECT ? args[1].obj : nullptr;
    for (uint32_t i = 0; i < len; ++i) {
        JXScriptObject* store = JS_Array_Store(arr);  // afresh: the callback may change the array
        // An element the callback cut off is absent like a hole: map keeps its place, so that the
        // result keeps the length read at the start.
        Held element;
        if (store && i < StoreLength(store)) Value_CopyConstruct(&element.v, &store->slots[i]);
        else Value_InitUnset(&element.v);
        if (element.v.Kind() == KIND_UNSET) {
            if (walk == Walk::Map) JS_Array_PutByName(out, &element.v, Name(i).c_str());
            continue;
        }
        if (!FunctionOrThrow(args, method)) return;
        RValue callArgs[3] = {element.v, Number(i), ObjectValue(arr)};
        Held r;
        if (JS_CallScriptFunction(thisArg, &r.v, args[0].obj, 3, callArgs) == 2) return;
        switch (walk) {
            case Walk::Every:
                if (!JS_ToBoolean(&r.v)) return;
                break;
            case Walk::Some:
                if (JS_ToBoolean(&r.v)) return;
                break;
            case Walk::ForEach: break;
            case Walk::Map: JS_Array_PutByName(out, &r.v, Name(i).c_str()); break;
            case Walk::Filter:
                if (JS_ToBoolean(&r.v)) {
                    JXScriptObject* now = JS_Array_Store(arr);
                    if (!now || i >= StoreLength(now)) break;
                    Held current(&now->slots[i]);
                    JS_Array_PutByName(out, &current.v, Name(StoreLength(JS_Array_Store(out))).c_str());
                }
                break;
        }
    }
    if (walk == Walk::Every) Value_SetBool(result, true);
    if (walk == Walk::Some) Value_SetBool(result, false);
    if (out) std::swap(*result, made.v);
}

}  // namespace

void JS_Array_every(RValue* r, CInstance* s, CInstance*, int32_t n, RValue* a) { Iterate(Walk::Every, "every", r, s, n, a); }

void JS_Array_some(RValue* r, CInstance* s, CInstance*, int32_t n, RValue* a) { Iterate(Walk::Some, "some", r, s, n, a); }

void JS_Array_forEach(RValue* r, CInstance* s, CInstance*, int32_t n, RValue* a) { Iterate(Walk::ForEach, "forEach", r, s, n, a); }

void JS_Array_map(RValue* r, CInstance* s, CInstance*, int32_t n, RValue* a) { Iterate(Walk::Map, "map", r, s, n, a); }

void JS_Array_filter(RValue* r, CInstance* s, CInstance*, int32_t n, RValue* a) { Iterate(Walk::Filter, "filter", r, s, n, a); }

namespace {

void Reduce(bool right, RValue* result, CInstance* self, int32_t argc, RValue* args) {
    const char* method = right ? "reduceRight" : "reduce";
    Value_Free(result);
    JXObjectBase* arr = ArraySelf(self);
    const int64_t len = StoreLength(JS_Array_Store(arr));
    if (!CallableOrThrow(argc, args, method)) return;
    Held acc;
    int64_t i;
    if (argc >= 2) {
        Value_Free(&acc.v);
        Value_CopyConstruct(&acc.v, &args[1]);
        i = right ? len - 1 : 0;
    } else {
        // An empty array without an initial value folds to undefined and reads nothing.
        if (len == 0) return;
        Value_Free(&acc.v);
        Value_CopyConstruct(&acc.v, &JS_Array_Store(arr)->slots[right ? len - 1 : 0]);
        i = right ? len - 2 : 1;
    }
    for (; right ? i >= 0 : i < len; i += right ? -1 : 1) {
        JXScriptObject* store = JS_Array_Store(arr);
        if (!store || i >= static_cast<int64_t>(StoreLength(store))) continue;
        Held element(&store->slots[i]);
        if (element.v.Kind() == KIND_UNSET) continue;
        if (!FunctionOrThrow(args, method)) return;
        RValue callArgs[4] = {acc.v, element.v, Number(static_cast<double>(i)), ObjectValue(arr)};
        Held r;
        if (JS_CallScriptFunction(nullptr, &r.v, args[0].obj, 4, callArgs) == 2) return;
        std::swap(acc.v, r.v);
    }
    std::swap(*result, acc.v);
}

}  // namespace

void JS_Array_reduce(RValue* r, CInstance* s, CInstance*, int32_t n, RValue* a) { Reduce(false, r, s, n, a); }

void JS_Array_reduceRight(RValue* r, CInstance* s, CInstance*, int32_t n, RValue* a) { Reduce(true, r, s, n, a); }

// ---- search ----

void JS_Array_indexOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    Value_SetReal(result, -1);
    JXScriptObject* store = JS_Array_Store(ArraySelf(self));
    const uint32_t len = StoreLength(store);
    if (len == 0) return;
    RValue search;
    Value_InitUndefined(&search);
    if (argc >= 1) search = args[0];
    const uint32_t start = argc >= 2 ? static_cast<uint32_t>(JXGI32(args, 1)) : 0;
    for (uint32_t i = start; i < len; ++i)
        if (JS_StrictEquality(&search, &store->slots[i])) return Value_SetReal(result, i);
}

void JS_Array_lastIndexOf(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    Value_SetReal(result, -1);
    JXScriptObject* store = JS_Array_Store(ArraySelf(self));
    const int64_t len = StoreLength(store);
    if (len == 0) return;
    RValue search;
    Value_InitUndefined(&search);
    if (argc >= 1) search = args[0];
    int64_t start = argc >= 2 ? JXGI32(args, 1) : len - 1;
    if (start >= len) start = len - 1;  // never past the store
    for (int64_t i = start; i >= 0; --i)
        if (JS_StrictEquality(&search, &store->slots[i])) return Value_SetReal(result, static_cast<double>(i));
}

// ---- sort ----

namespace {

constexpr int32_t kComparePending = -4;
constexpr int32_t kCompareNoText = -5;

}  // namespace

int32_t JS_Array_DefaultCompare(RValue*, const RValue* a, const RValue* b) {
    if (a->Kind() == KIND_UNDEFINED) return 1;
    if (b->Kind() == KIND_UNDEFINED) return -1;
    Held ta, tb;
    int32_t rc = F_JS_ToString(&ta.v, a);
    if (rc == 0) rc = F_JS_ToString(&tb.v, b);
    if (rc == 1) return kCompareNoText;
    if (rc == 2) return kComparePending;
    const char* x = Value_StringTextOrNull(&ta.v);
    const char* y = Value_StringTextOrNull(&tb.v);
    const int c = std::strcmp(x ? x : "", y ? y : "");
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int32_t JS_Array_UserCompare(RValue* context, const RValue* a, const RValue* b) {
    Held ca(a), cb(b);
    RValue callArgs[2] = {ca.v, cb.v};
    Held r;
    if (JS_CallScriptFunction(nullptr, &r.v, context[0].obj, 2, callArgs) == 2) return kComparePending;
    // Numbers and booleans are read as reals; any other answer counts as equal. Only the sign
    // counts: a difference below 1, as `(a, b) => a - b` gives for close numbers, still orders.
    double d = 0;
    switch (r.v.Kind()) {
        case KIND_NUMBER: case KIND_BOOL: d = r.v.val; break;
        case KIND_INT32: case KIND_INT64: d = static_cast<double>(JXGI64(&r.v, 0)); break;
        default: break;
    }
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
}

namespace {

bool CompareFailed(int32_t rc) { return rc == kComparePending || rc == kCompareNoText; }

// Stable merge of the sorted runs [lo, mid) and [mid, hi) through `scratch`; an element of the
// right run goes first only when it compares below the left one.
int32_t Merge(RValue* slots, RValue* scratch, int64_t lo, int64_t mid, int64_t hi, RValue* context, JSArrayCompare compare) {
    int64_t i = lo, j = mid, k = lo;
    while (i < mid && j < hi) {
        const int32_t rc = compare(context, &slots[j], &slots[i]);
        if (CompareFailed(rc)) return rc;
        scratch[k++] = rc < 0 ? slots[j++] : slots[i++];
    }
    while (i < mid) scratch[k++] = slots[i++];
    while (j < hi) scratch[k++] = slots[j++];
    std::memcpy(&slots[lo], &scratch[lo], sizeof(RValue) * static_cast<size_t>(hi - lo));
    return 0;
}

// Bottom-up merge sort of [lo, hi]: the fallback that bounds a partition sort gone deep.
int32_t MergeSortRange(RValue* slots, int64_t lo, int64_t hi, RValue* context, JSArrayCompare compare) {
    const int64_t end = hi + 1;
    std::vector<RValue> scratch(static_cast<size_t>(end));
    for (int64_t width = 1; width < end - lo; width *= 2) {
        for (int64_t left = lo; left + width < end; left += 2 * width) {
            const int64_t right = std::min(left + 2 * width, end);
            const int32_t rc = Merge(slots, scratch.data(), left, left + width, right, context, compare);
            if (rc != 0) return rc;
        }
    }
    return 0;
}

}  // namespace

// Partition-exchange sort around the middle element, in three parts: below the pivot, equal to
// it (grouped, never sorted again) and above it, so repeated keys cost one pass each. Each
// element is compared as (element, pivot). Ranges wait on an explicit stack, lower part first;
// a range nested deeper than twice the bits of the length is merge-sorted instead, which bounds
// every input to O(n log n) comparisons. Slots are whole values moved by swaps.
int32_t JS_Array_QuickSort(RValue* slots, int64_t lo, int64_t hi, RValue* context, JSArrayCompare compare) {
    if (lo >= hi) return 0;
    int32_t depthLimit = 8;
    for (int64_t n = hi - lo + 1; n > 1; n >>= 1) depthLimit += 2;
    struct Range { int64_t lo, hi; int32_t depth; };
    std::vector<Range> work{{lo, hi, 0}};
    while (!work.empty()) {
        const Range r = work.back();
        work.pop_back();
        if (r.lo >= r.hi) continue;
        if (r.depth > depthLimit) {
            const int32_t rc = MergeSortRange(slots, r.lo, r.hi, context, compare);
            if (rc != 0) return rc;
            continue;
        }
        std::swap(slots[r.lo], slots[r.lo + (r.hi - r.lo) / 2]);
        const RValue pivot = slots[r.lo];  // a raw view: swaps move values, none is freed here
        int64_t lt = r.lo, i = r.lo + 1, gt = r.hi;
        while (i <= gt) {
            const int32_t rc = compare(context, &slots[i], &pivot);
            if (CompareFailed(rc)) return rc;
            if (rc < 0) std::swap(slots[lt++], slots[i++]);
            else if (rc > 0) std::swap(slots[i], slots[gt--]);
            else ++i;
        }
        work.push_back({gt + 1, r.hi, r.depth + 1});
        work.push_back({r.lo, lt - 1, r.depth + 1});
    }
    return 0;
}

namespace {

// One element's text for the default comparison, made once instead of at every comparison.
struct SortKey {
    const char* text;
    bool undefined;
    uint32_t index;
};

int32_t CompareKeys(RValue*, const RValue* a, const RValue* b) {
    const auto* x = static_cast<const SortKey*>(a->ptr);
    const auto* y = static_cast<const SortKey*>(b->ptr);
    if (x->undefined) return 1;
    if (y->undefined) return -1;
    const int c = std::strcmp(x->text, y->text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The default sort over primitives, whose texts cannot change while sorting and whose
// conversion runs no script: each text is made once, the keys are sorted with the same
// comparison and partition as the elements would be, and the elements follow their keys. False
// (nothing changed) when an element is an object or another kind whose text is not settled.
bool SortByTexts(std::vector<RValue>* elements) {
    const size_t n = elements->size();
    std::vector<RValue> texts(n);
    for (RValue& t : texts) Value_InitUndefined(&t);
    auto release = [&texts] {
        for (RValue& t : texts) Value_Free(&t);
    };
    std::vector<SortKey> keys(n);
    for (size_t i = 0; i < n; ++i) {
        const RValue& e = (*elements)[i];
        switch (e.Kind()) {
            case KIND_NUMBER: case KIND_STRING: case KIND_BOOL: case KIND_INT32: case KIND_INT64:
            case KIND_UNDEFINED: case KIND_NULL: case KIND_UNSET: break;
            default: release(); return false;
        }
        keys[i].index = static_cast<uint32_t>(i);
        keys[i].undefined = e.Kind() == KIND_UNDEFINED;
        if (keys[i].undefined) continue;
        if (F_JS_ToString(&texts[i], &e) != 0) {
            release();
            return false;
        }
        const char* t = Value_StringTextOrNull(&texts[i]);
        keys[i].text = t ? t : "";
    }
    std::vector<RValue> order(n);
    for (size_t i = 0; i < n; ++i) {
        order[i].v64 = 0;
        order[i].flags = 0;
        order[i].kind = KIND_PTR;
        order[i].ptr = &keys[i];
    }
    JS_Array_QuickSort(order.data(), 0, static_cast<int64_t>(n) - 1, nullptr, CompareKeys);
    std::vector<RValue> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = (*elements)[static_cast<const SortKey*>(order[i].ptr)->index];
    // Whole values moved back into the same slots (no reference changes): the slots stay where
    // the collector's roots point.
    std::copy(sorted.begin(), sorted.end(), elements->begin());
    release();
    return true;
}

// The sorted elements into a closed array in one change, with the elements past them that a
// comparison function may have added before the array closed.
void PutBackIntoClosed(JXObjectBase* arr, std::vector<RValue>* sorted) {
    ClosedElements elements(arr);
    const uint32_t len = static_cast<uint32_t>(sorted->size());
    for (uint32_t i = 0; i < len && i < elements.Length(); ++i) std::swap(elements.slots[i], (*sorted)[i]);
    for (uint32_t i = elements.Length(); i < len; ++i) {
        elements.slots.push_back((*sorted)[i]);
        Value_InitUnset(&(*sorted)[i]);
    }
    elements.Commit();
}

}  // namespace

void JS_Array_sort(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* arr = ArraySelf(self);
    JSArrayCompare compare = JS_Array_DefaultCompare;
    if (argc >= 1) {
        if (!JS_IsCallable(&args[0]))
            return JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
        compare = JS_Array_UserCompare;
    }
    JXScriptObject* store = JS_Array_Store(arr);
    const uint32_t len = StoreLength(store);
    // Counted and rooted copies: a comparison may change or empty the array.
    JSHeldValues held(len);
    std::vector<RValue>& snapshot = held.values;
    for (uint32_t i = 0; i < len; ++i) Value_CopyConstruct(&snapshot[i], &store->slots[i]);
    int32_t rc = 0;
    if (len > 1 && !(compare == JS_Array_DefaultCompare && SortByTexts(&snapshot)))
        rc = JS_Array_QuickSort(snapshot.data(), 0, static_cast<int64_t>(len) - 1, args, compare);
    // The sorted order goes back into whatever store the array has now; an interrupted sort
    // leaves the array as it was, and so does a closed one that does not allow the whole order
    // (a frozen one).
    if (rc == 0 && JS_Array_IsClosed(arr)) {
        PutBackIntoClosed(arr, &snapshot);
    } else if (rc == 0) {
        store = JS_Array_Store(arr);
        if (store) {
            GC_PushContext(store);
            for (uint32_t i = 0; i < len; ++i) {
                const uint32_t flags = snapshot[i].flags;
                if (i < StoreLength(store)) {
                    Value_Assign(&store->slots[i], &snapshot[i]);
                    store->slots[i].flags = flags;
                } else if (snapshot[i].Kind() != KIND_UNSET) {
                    JS_Array_SetElement(store, i, &snapshot[i]);
                }
            }
            GC_PopContext();
        }
    }
    if (rc == kCompareNoText) return JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    if (rc == kComparePending) return;
    Value_SetObject(result, arr);
}

// ---- text ----

namespace {

// The objects whose join or toLocaleString is building its text. An array that holds itself
// (directly or through other arrays) meets its own join again through an element's conversion;
// that inner walk adds the empty text instead of recursing until the machine stack runs out.
std::vector<const JXObjectBase*>& ObjectsBeingJoined() {
    static std::vector<const JXObjectBase*> joining;
    return joining;
}

class JoinEntry {
public:
    explicit JoinEntry(const JXObjectBase* o) {
        auto& joining = ObjectsBeingJoined();
        again_ = std::find(joining.begin(), joining.end(), o) != joining.end();
        if (!again_) joining.push_back(o);
    }
    ~JoinEntry() {
        if (!again_) ObjectsBeingJoined().pop_back();
    }
    JoinEntry(const JoinEntry&) = delete;
    JoinEntry& operator=(const JoinEntry&) = delete;
    // The object's text is already being built further out.
    bool Again() const { return again_; }

private:
    bool again_ = false;
};

// The walk of join and toLocaleString: the separator goes between elements except after an
// absent one; undefined and null add nothing; `append` adds a present element's text and answers
// false to end the walk (an exception was raised).
template <typename Append>
bool JoinElements(JXObjectBase* o, const std::string& separator, std::string* text, Append append) {
    const JoinEntry entry(o);
    if (entry.Again()) return true;
    const uint32_t len = GenericLength(o);
    // A generic object's "length" can say four billion (-1 read as an array length): its text would
    // take the machine's memory. No array may be that long, and such a walk is refused the same way.
    if (len > JS_ARRAY_MAX_LENGTH) {
        JS_ThrowRangeError("Invalid array length");
        return false;
    }
    bool previousAbsent = false;
    for (uint32_t k = 0; k < len; ++k) {
        if (k > 0 && !previousAbsent) *text += separator;
        previousAbsent = false;
        Held e;
        Get(o, k, &e);
        const uint32_t kind = e.v.Kind();
        if (kind == KIND_UNDEFINED || kind == KIND_NULL) continue;
        if (kind == KIND_UNSET) {
            previousAbsent = true;
            continue;
        }
        if (!append(e.v, text)) return false;
    }
    return true;
}

}  // namespace

void JS_Array_join(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* o = ArraySelf(self);
    std::string separator = ",";
    if (argc >= 1) {
        Held s;
        if (F_JS_ToString(&s.v, &args[0]) == 1)
            return JS_ThrowTypeError("Array.join : toString on seperator caused exception");
        const char* t = Value_StringTextOrNull(&s.v);
        separator = t ? t : "";
    }
    std::string text;
    const bool done = JoinElements(o, separator, &text, [](const RValue& e, std::string* out) {
        Held s;
        if (F_JS_ToString(&s.v, &e) == 1) {
            JS_ThrowTypeError("Array.join : toString on element caused exception");
            return false;
        }
        const char* t = Value_StringTextOrNull(&s.v);
        if (t) *out += t;
        return true;
    });
    if (done) Value_AssignString(result, text.c_str());
}

void JS_Array_toLocaleString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    std::string text;
    const bool done = JoinElements(ArraySelf(self), ",", &text, [](const RValue& e, std::string* out) {
        Held wrapped;
        if (F_JS_ToObject(&wrapped.v, &e) == 1) {
            JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
            return false;
        }
        if (wrapped.v.Kind() != KIND_OBJECT || !wrapped.v.obj) return true;
        Held f;
        GetNamed(wrapped.v.obj, "toLocaleString", &f);
        if (!JS_IsCallable(&f.v) || f.v.Kind() != KIND_OBJECT || !JS_IsFunctionObject(f.v.obj)) return true;
        Held r;
        if (JS_CallScriptFunction(wrapped.v.obj, &r.v, f.v.obj, 0, nullptr) == 2) return false;
        const char* t = JXGS(&r.v, 0);
        if (t) *out += t;
        return true;
    });
    if (done) Value_AssignString(result, text.c_str());
}

void JS_Array_toString(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    JXObjectBase* o = ArraySelf(self);
    Held f;
    GetNamed(o, "join", &f);
    if (JS_IsCallable(&f.v) && f.v.Kind() == KIND_OBJECT) {
        JS_CallScriptFunction(o, result, f.v.obj, 0, nullptr);
        return;
    }
    Value_AssignString(result, (std::string("[object ") + (o && o->ClassName() ? o->ClassName() : "") + "]").c_str());
}

void JS_Array_concat(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    // Held rooted while an argument's toString runs (which may collect); the result at the end.
    Held made;
    JXObjectBase* out = JS_NewArrayObject(&made.v, 0);
    JXScriptObject* outStore = JS_Array_Store(out);
    uint32_t n = 0;
    for (int32_t item = -1; item < argc; ++item) {
        RValue v = item < 0 ? ObjectValue(ArraySelf(self)) : args[item];
        if (JS_IsArrayObject(&v)) {
            JXScriptObject* store = JS_Array_Store(v.obj);
            const uint32_t len = StoreLength(store);
            for (uint32_t k = 0; k < len; ++k) {
                if (store->slots[k].Kind() == KIND_UNSET) continue;
                Held element(&store->slots[k]);
                if (!JS_Array_SetElement(outStore, n++, &element.v)) return;
            }
            continue;
        }
        Held s;
        if (F_JS_ToString(&s.v, &v) == 1) return JS_ThrowTypeError("Array.concat : toString on element caused exception");
        if (!JS_Array_SetElement(outStore, n++, &s.v)) return;
    }
    std::swap(*result, made.v);
}

// ---- stack and queue ----

void JS_Array_pop(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    Value_Free(result);
    JXObjectBase* o = ArraySelf(self);
    if (JS_Array_IsClosed(o)) return TakeOffClosed(o, true, result);
    const uint32_t len = GenericLength(o);
    if (len == 0) return;
    Held last;
    Get(o, len - 1, &last);
    std::swap(*result, last.v);
    Delete(o, len - 1);
    const RValue newLength = Number(len - 1);
    Put(o, "length", &newLength);
}

void JS_Array_push(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* o = ArraySelf(self);
    if (argc >= 1 && JS_Array_IsClosed(o)) {
        // Refused (no closed array takes new elements): the length the array still has.
        ClosedElements elements(o);
        const uint32_t len = elements.Length();
        elements.Insert(len, args, static_cast<uint32_t>(argc));
        return Value_SetReal(result, elements.Commit() ? elements.Length() : len);
    }
    if (argc == 1 && o && o->ClassName() && std::strcmp(o->ClassName(), "Array") == 0) {
        JXScriptObject* store = JS_Array_Store(o);
        if (store) {
            if (!JS_Array_SetElement(store, StoreLength(store), &args[0])) return;
            return Value_SetReal(result, StoreLength(store));
        }
    }
    const uint32_t n = GenericLength(o);
    for (int32_t i = 0; i < argc; ++i) Put(o, n + static_cast<uint32_t>(i), &args[i]);
    const RValue newLength = Number(static_cast<double>(n) + argc);
    Put(o, "length", &newLength);
    Value_SetReal(result, static_cast<double>(n) + argc);
}

void JS_Array_reverse(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    JXObjectBase* o = ArraySelf(self);
    if (JS_Array_IsClosed(o)) {
        ClosedElements elements(o);
        std::reverse(elements.slots.begin(), elements.slots.end());
        elements.Commit();
        return Value_SetObject(result, o);
    }
    const uint32_t len = GenericLength(o);
    for (uint32_t lower = 0; lower < len / 2; ++lower) {
        const uint32_t upper = len - lower - 1;
        Held upperValue, lowerValue;
        Get(o, upper, &upperValue);
        Get(o, lower, &lowerValue);
        const bool lowerExists = HasProperty(o, lower), upperExists = HasProperty(o, upper);
        if (lowerExists && upperExists) {
            Put(o, upper, &lowerValue.v);
            Put(o, lower, &upperValue.v);
        } else if (lowerExists) {
            Put(o, upper, &lowerValue.v);
            Delete(o, lower);
        } else if (upperExists) {
            Put(o, lower, &upperValue.v);
            Delete(o, upper);
        }
    }
    Value_SetObject(result, o);
}

void JS_Array_shift(RValue* result, CInstance* self, CInstance*, int32_t, RValue*) {
    Value_Free(result);
    JXObjectBase* o = ArraySelf(self);
    if (JS_Array_IsClosed(o)) return TakeOffClosed(o, false, result);
    const uint32_t len = GenericLength(o);
    if (len == 0) {
        const RValue zero = Number(0);
        return Put(o, "length", &zero);
    }
    Held first;
    Get(o, 0, &first);
    std::swap(*result, first.v);
    for (uint32_t k = 1; k < len; ++k) {
        if (HasProperty(o, k)) {
            Held v;
            Get(o, k, &v);
            Put(o, k - 1, &v.v);
        } else {
            Delete(o, k - 1);
        }
    }
    Delete(o, len - 1);
    const RValue newLength = Number(len - 1);
    Put(o, "length", &newLength);
}

void JS_Array_unshift(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JXScriptObject* store = JS_Array_Store(ArraySelf(self));
    const uint32_t len = StoreLength(store);
    const uint32_t count = argc > 0 ? static_cast<uint32_t>(argc) : 0;
    Value_SetReal(result, static_cast<double>(len) + count);
    if (count == 0 || !store) return;
    const uint64_t total = static_cast<uint64_t>(len) + count;
    if (total > JS_ARRAY_MAX_LENGTH) return JS_ThrowRangeError("Invalid array length");
    JXObjectBase* arr = ArraySelf(self);
    if (JS_Array_IsClosed(arr)) {
        // Refused (no closed array takes new elements): the length the array still has.
        ClosedElements elements(arr);
        elements.Insert(0, args, count);
        if (!elements.Commit()) Value_SetReal(result, len);
        return;
    }
    // Growth through the element write keeps the capacity rule and the length bound in one place.
    RValue undefinedValue;
    Value_InitUndefined(&undefinedValue);
    if (!JS_Array_SetElement(store, static_cast<uint32_t>(total - 1), &undefinedValue)) return;
    GC_PushContext(store);
    std::memmove(&store->slots[count], &store->slots[0], sizeof(RValue) * len);
    for (uint32_t i = 0; i < count; ++i) {
        Value_CopyConstruct(&store->slots[i], &args[i]);
        store->slots[i].flags = PROP_CONFIGURABLE | PROP_WRITABLE;
        if (args[i].Kind() == KIND_OBJECT && args[i].obj) GC_WriteBarrier(store, args[i].obj);
    }
    GC_PopContext();
}

namespace {

// ---- slicing ----

uint32_t RelativeIndex(int32_t s, uint32_t len) {
    if (s < 0) {
        const int64_t r = static_cast<int64_t>(len) + s;
        return r > 0 ? static_cast<uint32_t>(r) : 0;
    }
    return static_cast<uint32_t>(s) < len ? static_cast<uint32_t>(s) : len;
}

}  // namespace

void JS_Array_slice(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* o = ArraySelf(self);
    Held out;
    JXObjectBase* a = JS_NewArrayObject(&out.v, 0);
    const uint32_t len = GenericLength(o);
    const uint32_t start = RelativeIndex(argc >= 1 ? JXGI32(args, 0) : 0, len);
    const uint32_t end = argc >= 2 ? RelativeIndex(JXGI32(args, 1), len) : len;
    for (uint32_t k = start; k < end; ++k) {
        if (!HasProperty(o, k)) continue;
        Held v;
        Get(o, k, &v);
        DefineOn(a, k - start, &v.v);
    }
    std::swap(*result, out.v);
}

// A missing start counts as 0 and a missing delete count as 0; no item is inserted then.
void JS_Array_splice(RValue* result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    JXObjectBase* o = ArraySelf(self);
    Held out;
    JXObjectBase* a = JS_NewArrayObject(&out.v, 0);
    // A closed array changes through its store, whose length is the one that counts.
    const bool closed = JS_Array_IsClosed(o);
    const uint32_t len = closed ? StoreLength(JS_Array_Store(o)) : GenericLength(o);
    const uint32_t actualStart = RelativeIndex(argc >= 1 ? JXGI32(args, 0) : 0, len);
    int32_t dc = argc >= 2 ? JXGI32(args, 1) : 0;
    if (dc < 0) dc = 0;
    const uint32_t deleteCount = std::min<uint32_t>(static_cast<uint32_t>(dc), len - actualStart);
    const uint32_t itemCount = argc > 2 ? static_cast<uint32_t>(argc - 2) : 0;
    if (closed) {
        ClosedElements elements(o);
        for (uint32_t k = 0; k < deleteCount; ++k)
            if (elements.slots[actualStart + k].Kind() != KIND_UNSET) DefineOn(a, k, &elements.slots[actualStart + k]);
        elements.Erase(actualStart, deleteCount);
        if (itemCount > 0) elements.Insert(actualStart, args + 2, itemCount);
        if (!elements.Commit()) JS_NewArrayObject(&out.v, 0);  // refused: nothing was removed
        return std::swap(*result, out.v);
    }
    for (uint32_t k = 0; k < deleteCount; ++k) {
        if (!HasProperty(o, actualStart + k)) continue;
        Held v;
        Get(o, actualStart + k, &v);
        DefineOn(a, k, &v.v);
    }
    auto move = [o](uint32_t from, uint32_t to) {
        if (HasProperty(o, from)) {
            Held v;
            Get(o, from, &v);
            Put(o, to, &v.v);
        } else {
            Delete(o, to);
        }
    };
    if (itemCount < deleteCount) {
        for (uint32_t k = actualStart; k < len - deleteCount; ++k) move(k + deleteCount, k + itemCount);
        for (uint32_t k = len; k > len - deleteCount + itemCount; --k) Delete(o, k - 1);
    } else if (itemCount > deleteCount) {
        for (uint32_t k = len - deleteCount; k > actualStart; --k) move(k + deleteCount - 1, k + itemCount - 1);
    }
    for (uint32_t i = 0; i < itemCount; ++i) Put(o, actualStart + i, &args[2 + i]);
    const RValue newLength = Number(static_cast<double>(len) - deleteCount + itemCount);
    Put(o, "length", &newLength);
    std::swap(*result, out.v);
}

void JS_ArrayMethods_Install(JXObjectBase* proto) {
    const struct {
        const char* name;
        JSNativeRoutine routine;
        int32_t length;
    } methods[] = {
        {"toString", JS_Array_toString, 0},   {"toLocaleString", JS_Array_toLocaleString, 0},
        {"concat", JS_Array_concat, 1},       {"join", JS_Array_join, 0},
        {"pop", JS_Array_pop, 0},             {"push", JS_Array_push, 1},
        {"reverse", JS_Array_reverse, 0},     {"shift", JS_Array_shift, 0},
        {"slice", JS_Array_slice, 2},         {"sort", JS_Array_sort, 1},
        {"splice", JS_Array_splice, 2},       {"unshift", JS_Array_unshift, 1},
        {"indexOf", JS_Array_indexOf, 1},     {"lastIndexOf", JS_Array_lastIndexOf, 1},
        {"every", JS_Array_every, 1},         {"some", JS_Array_some, 1},
        {"forEach", JS_Array_forEach, 1},     {"map", JS_Array_map, 1},
        {"filter", JS_Array_filter, 1},       {"reduce", JS_Array_reduce, 1},
        {"reduceRight", JS_Array_reduceRight, 1},
    };
    for (const auto& m : methods) JS_Lib_AddFunction(proto, m.name, m.routine, m.length, PROP_CONFIGURABLE | PROP_WRITABLE);
}
