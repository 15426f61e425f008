// value_text.cpp - the kind names and the display text of values.
#include "runtime/value/value_text.h"

#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "runtime/gc/gc.h"
#include "runtime/support/c_locale.h"
#include "runtime/support/error.h"
#include "runtime/memory/memory_manager.h"
#include "runtime/support/support.h"
#include "runtime/support/thread.h"
#include "runtime/value/value_script_hooks.h"

namespace {
// Visit state of Value_AppendText: every call takes a new stamp; the outermost call's stamp
// separates arrays already printed in this text from those that were not. Objects printed in this
// text are kept aside instead (their records carry no stamp): the set empties when the outermost
// call ends, and a record made meanwhile leaves it (a new object is not one already printed).
// Texts made on several threads (a console line of a worker beside the main thread's) take turns:
// the outermost call holds the lock, so the stamps, the depth and the set are one text's at a time.
uint32_t g_visitCounter = 0;
int32_t g_depth = 0;
uint32_t g_outerStamp = 0;
std::unordered_set<const JXObjectBase*> g_printedObjects;
std::mutex g_printLock;
thread_local int32_t t_printing = 0;  // this thread's nesting of calls: it holds the lock above 0

const char* const kKindNames[] = {"number", "string", "array", "ptr",   "vec3",     "undefined", "object", "int32",
                                  "vec4",   "vec44",  "int64", "accessor", "null", "bool",      "iterator"};

// Keeps the nesting depth right on every exit, also when an error unwinds the call.
struct DepthScope {
    DepthScope() {
        if (t_printing++ == 0) g_printLock.lock();
        ++g_visitCounter;
        if (g_depth++ == 0) g_outerStamp = g_visitCounter;
    }
    ~DepthScope() {
        if (--g_depth == 0 && !g_printedObjects.empty()) {
            g_printedObjects.clear();
            g_textPrintedObjects.store(false, std::memory_order_relaxed);
        }
        if (--t_printing == 0) g_printLock.unlock();
    }
};

constexpr double kTwoPow63 = 9223372036854775808.0;

void AppendNumber(int32_t* pos, char** block, int32_t* cap, double d) {
    char text[400];  // the widest "%.2f" of a double has 309 digits before the point
    if (std::isnan(d)) {
        Text_Append(pos, block, cap, "NaN");
        return;
    }
    if (d >= -kTwoPow63 && d < kTwoPow63 && static_cast<double>(static_cast<int64_t>(d)) == d)
        CLocale_Format(text, sizeof text, "%lld", static_cast<long long>(d));
    else
        CLocale_Format(text, sizeof text, "%.2f", d);
    Text_Append(pos, block, cap, text);
}

// An array the walk of a text is in: the walk holds a reference of its own, so that script run
// for an element (an object's toString) cannot free it by releasing every other holder. On the
// script's thread the reference is also a root of the collector, so that the objects of an array
// the script let go of stay alive until the walk has printed them.
class HeldArray {
public:
    explicit HeldArray(ArrayRecord* rec) : m_rooted(Thread_IsMainThread()) {
        m_value.v64 = 0;
        m_value.flags = 0;
        m_value.kind = KIND_ARRAY;
        m_value.arr = rec;
        rec->IncRef();
        if (m_rooted) GC_PushValueRoot(&m_value);
    }
    ~HeldArray() {
        if (m_rooted) GC_PopValueRoot();
        Value_Free(&m_value);
    }
    HeldArray(const HeldArray&) = delete;
    HeldArray& operator=(const HeldArray&) = delete;

    ArrayRecord* Record() const { return m_value.arr; }

private:
    RValue m_value;
    bool m_rooted;
};

// Nested arrays are walked with an explicit stack (an array may be nested a hundred thousand
// deep); each element that is no array goes through Value_AppendText. An object's text runs
// script, which may change any array on the stack or drop it from its holders: before it runs,
// every array on the stack is held (the held ones lie at the bottom, and a deque keeps them where
// the collector's roots point), and rows and their lengths are read again after every element.
// A walk that meets no object holds nothing.
void AppendArray(int32_t* pos, char** block, int32_t* cap, ArrayRecord* root) {
    struct Frame {
        explicit Frame(ArrayRecord* r) : rec(r) {}
        ArrayRecord* rec;
        std::optional<HeldArray> held;
        int32_t row = 0;
        int32_t column = -1;  // -1: the row's opening not written yet
    };
    // Frames leave in the reverse order of their coming, also when an error unwinds the walk: the
    // collector's roots are a stack.
    struct FrameStack {
        std::deque<Frame> frames;
        size_t heldCount = 0;  // frames 0..heldCount-1 are held
        ~FrameStack() {
            while (!frames.empty()) frames.pop_back();
        }
        void HoldAll() {
            for (; heldCount < frames.size(); ++heldCount) frames[heldCount].held.emplace(frames[heldCount].rec);
        }
        void Pop() {
            frames.pop_back();
            if (heldCount > frames.size()) heldCount = frames.size();
        }
    } stack;
    auto open = [&](ArrayRecord* rec) {
        Text_Append(pos, block, cap, "{ ");
        if (!rec || rec->visitStamp >= g_outerStamp) {
            Text_Append(pos, block, cap, "undefined");
            Text_Append(pos, block, cap, " }");
            return;
        }
        rec->visitStamp = g_visitCounter;
        stack.frames.emplace_back(rec);
    };
    open(root);
    while (!stack.frames.empty()) {
        Frame& f = stack.frames.back();
        const ArrayRecord* rec = f.rec;
        if (f.row >= rec->rowCount) {
            Text_Append(pos, block, cap, " }");
            stack.Pop();
            continue;
        }
        if (f.column < 0) {
            Text_Append(pos, block, cap, "{ ");
            f.column = 0;
        }
        const ArrayRow& row = rec->rows[f.row];
        if (f.column >= row.length) {
            Text_Append(pos, block, cap, " }, ");
            ++f.row;
            f.column = -1;
            continue;
        }
        const RValue* v = &row.values[f.column];
        if (f.column > 0) Text_Append(pos, block, cap, ",");
        ++f.column;
        if (v->Kind() == KIND_ARRAY) {
            open(v->arr);
        } else {
            if (v->Kind() == KIND_OBJECT) stack.HoldAll();
            Value_AppendText(pos, block, cap, v);
        }
    }
}

void AppendObject(int32_t* pos, char** block, int32_t* cap, JXObjectBase* obj) {
    if (!obj) {
        Text_Append(pos, block, cap, "null");
        return;
    }
    const ValueScriptHooks& hooks = Value_ScriptHooks();
    if (!hooks.objectsPrint || !g_printedObjects.insert(obj).second) return;
    g_textPrintedObjects = true;
    if (!hooks.callToString) return;
    RValue result;
    Value_InitUnset(&result);
    if (hooks.callToString(obj, &result)) {
        if (result.Kind() == KIND_STRING) {
            if (const char* text = Value_StringTextOrNull(&result)) Text_Append(pos, block, cap, text);
        }
        Value_Free(&result);
    }
}
}  // namespace

const char* Value_KindName(const RValue* v) {
    uint32_t kind = v->Kind();
    if (kind == KIND_OBJECT && Value_HookIsCallable(v)) return "method";
    if (kind < sizeof kKindNames / sizeof kKindNames[0]) return kKindNames[kind];
    return "unknown";
}

void Text_Append(int32_t* position, char** block, int32_t* capacity, const char* text, size_t length) {
    const int64_t need = static_cast<int64_t>(*position) + static_cast<int64_t>(length);
    if (need + 1 > *capacity || !*block) {
        int64_t grown = 2 * static_cast<int64_t>(*capacity);
        if (grown < need + 1) grown = need + 1;
        char* bigger = static_cast<char*>(MM_ALLOC(static_cast<size_t>(grown), true));
        if (!bigger) return;  // refused: the text stays as it was
        if (*block) {
            std::memcpy(bigger, *block, static_cast<size_t>(*position));
            MM_FREE(*block);
        }
        *block = bigger;
        *capacity = static_cast<int32_t>(grown);
    }
    std::memcpy(*block + *position, text, length);
    *position += static_cast<int32_t>(length);
    (*block)[*position] = '\0';
}

void Text_Append(int32_t* position, char** block, int32_t* capacity, const char* text) {
    Text_Append(position, block, capacity, text, std::strlen(text));
}

void Value_AppendText(int32_t* position, char** block, int32_t* capacity, const RValue* v) {
    DepthScope scope;
    char text[32];
    switch (v->Kind()) {
        case KIND_NUMBER: AppendNumber(position, block, capacity, v->val); break;
        case KIND_STRING:
            if (const char* s = Value_StringTextOrNull(v)) Text_Append(position, block, capacity, s);
            break;
        case KIND_ARRAY: AppendArray(position, block, capacity, v->arr); break;
        case KIND_PTR:
            Support_PointerText(v->ptr, text);
            Text_Append(position, block, capacity, text);
            break;
        case KIND_UNDEFINED: Text_Append(position, block, capacity, "undefined"); break;
        case KIND_OBJECT: AppendObject(position, block, capacity, v->obj); break;
        case KIND_INT32:
            CLocale_Format(text, sizeof text, "%d", v->v32);
            Text_Append(position, block, capacity, text);
            break;
        case KIND_INT64:
            CLocale_Format(text, sizeof text, "%lld", static_cast<long long>(v->v64));
            Text_Append(position, block, capacity, text);
            break;
        case KIND_BOOL: Text_Append(position, block, capacity, v->val == 0.0 ? "0" : "1"); break;
        case KIND_UNSET: Error_Runtime("STRING argument is unset"); break;
        default: break;  // vectors, accessors, null and iterators print nothing
    }
}

std::atomic<bool> g_textPrintedObjects{false};

void ValueText_ForgetPrinted(const JXObjectBase* obj) {
    // A record made by the printing thread itself (a toString call) already holds the lock.
    if (t_printing > 0) {
        g_printedObjects.erase(obj);
        return;
    }
    std::lock_guard<std::mutex> guard(g_printLock);
    g_printedObjects.erase(obj);
}

// The counter keeps growing across restarts: stamps already on array records must stay below
// every later outermost stamp.
void ValueText_Init() {
    g_depth = 0;
    g_printedObjects.clear();
    g_textPrintedObjects.store(false, std::memory_order_relaxed);
}

void ValueText_Shutdown() { ValueText_Init(); }
