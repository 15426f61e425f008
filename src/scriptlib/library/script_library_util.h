// script_library_util.h - small pieces every standard object's set-up and methods share.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/gc/gc.h"
#include "runtime/object/script_ref.h"
#include "runtime/script/script_core.h"
#include "scriptlib/library/js_setup_helpers.h"

// A value that owns its references and releases them when it goes, rooted for the collector while
// it lives (the objects a set-up or a method is still filling are held in these).
using JSHeldValue = GCRootedValue;

// A fixed number of values (undefined at first), each owning its references and rooted for the
// collector while they live: what a method copied out of an object before it runs script that may
// change or drop that object. Released when they go, also when an exception leaves the method.
struct JSHeldValues {
    std::vector<RValue> values;
    explicit JSHeldValues(size_t n) : values(n) {
        for (RValue& v : values) {
            Value_InitUndefined(&v);
            GC_PushValueRoot(&v);
        }
    }
    ~JSHeldValues() {
        for (RValue& v : values) {
            GC_PopValueRoot();
            Value_Free(&v);
        }
    }
    JSHeldValues(const JSHeldValues&) = delete;
    JSHeldValues& operator=(const JSHeldValues&) = delete;
};

// Keeps an object under construction reachable for the collector while it is being filled.
struct JSContextScope {
    explicit JSContextScope(JXObjectBase* o) { GC_PushContext(o); }
    ~JSContextScope() { GC_PopContext(); }
    JSContextScope(const JSContextScope&) = delete;
    JSContextScope& operator=(const JSContextScope&) = delete;
};

// A construct hook that runs a built-in routine with the function object as self.
template <JSNativeRoutine Routine>
void JS_ConstructThrough(RValue* result, JXObjectBase* fn, CInstance* other, int32_t argc, RValue* args) {
    Routine(result, JS_AsInstance(fn), other, argc, args);
}
