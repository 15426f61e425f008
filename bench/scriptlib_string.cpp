// String.prototype.replace and split over a 1 MB text, and a search that finds nothing, each
// beside the same work done by Lua 5.4's gsub / gmatch / find on the same text, and a global
// replace on a primitive string (boxed per call, as scripts run it) beside node's; the ratio of
// the rates is printed after the run.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "bench_support.h"
#include "ratio_reporter.h"
#include "runtime/code/function_registry.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/script/script_convert.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_function.h"
#include "runtime/script/script_property.h"
#include "scriptlib/text/js_regexp.h"
#include "scriptlib/array/script_array.h"
#include "scriptlib/library/script_library.h"

namespace {

constexpr size_t kTextBytes = 1 << 20;

// Lines of lower-case words, with "needle" about every 10 KB (about 100 times in all).
const std::string& Text() {
    static const std::string text = [] {
        std::mt19937 rng(11);
        std::string t;
        t.reserve(kTextBytes + 64);
        size_t line = 0, nextNeedle = 10000;
        while (t.size() < kTextBytes) {
            std::string word;
            if (t.size() >= nextNeedle) {
                word = "needle";
                nextNeedle += 10000;
            } else {
                const int n = 2 + static_cast<int>(rng() % 8);
                for (int i = 0; i < n; ++i) word += static_cast<char>('a' + rng() % 26);
            }
            t += word;
            line += word.size() + 1;
            if (line > 64) {
                t += '\n';
                line = 0;
            } else {
                t += ' ';
            }
        }
        return t;
    }();
    return text;
}

struct Library {
    Library() {
        Bench_StartScriptLibrary();
        // The methods read their text through self's "[[PrimitiveValue]]", as from a String
        // wrapper. A full wrapper of 1 MB would also name a million position properties: the
        // first time, the runtime's name table takes minutes over that, which is not measured here.
        Value_InitUndefined(&subject);
        JXScriptObject* wrapper = JS_NewOrdinaryObject(&subject);
        JS_MakeOrdinary(wrapper, JS_Prototypes().stringPrototype, "String");
        wrapper->AddString("[[PrimitiveValue]]", ::Text().c_str(), 0);
    }
    RValue Method(const char* name) {
        RValue fn;
        Value_InitUnset(&fn);
        JS_GetProperty(subject.obj, &fn, name);
        return fn;
    }
    RValue RegExp(const char* pattern, const char* flags) {
        RValue args[2], out;
        Value_InitUndefined(&args[0]);
        Value_InitUndefined(&args[1]);
        Value_InitUndefined(&out);
        Value_AssignString(&args[0], pattern);
        Value_AssignString(&args[1], flags);
        JS_RegExp_Construct(&out, nullptr, nullptr, 2, args);
        return out;
    }
    RValue Str(const char* text) {
        RValue v;
        Value_InitUndefined(&v);
        Value_AssignString(&v, text);
        return v;
    }
    RValue subject;
};

Library& Lib() {
    static Library library;
    return library;
}

// The pieces of a split result, released as the collector would release them (the collector
// does not run here, and Lua's timings include its own).
void ReleasePieces(RValue* result) {
    if (result->Kind() != KIND_OBJECT) return;
    JXScriptObject* store = JS_Array_Store(result->obj);
    for (int32_t i = 0; store && i < store->slotCount; ++i) Value_Free(&store->slots[i]);
    if (store) store->slotCount = 0;
}

void RunMethod(benchmark::State& state, const char* method, RValue a, RValue b, int argc) {
    Library& lib = Lib();
    RValue fn = lib.Method(method);
    RValue args[2] = {a, b};
    for (auto _ : state) {
        RValue result;
        Value_InitUndefined(&result);
        JS_CallScriptFunction(lib.subject.obj, &result, fn.obj, argc, args);
        benchmark::DoNotOptimize(result);
        ReleasePieces(&result);
        Value_Free(&result);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}

void BM_Ours_ReplaceRegExpGlobal(benchmark::State& state) {
    RunMethod(state, "replace", Lib().RegExp("needle", "g"), Lib().Str("pin"), 2);
}
void BM_Ours_ReplaceText(benchmark::State& state) {
    RunMethod(state, "replace", Lib().Str("needle"), Lib().Str("pin"), 2);
}
void BM_Ours_SplitText(benchmark::State& state) { RunMethod(state, "split", Lib().Str("\n"), Lib().Str(""), 1); }
void BM_Ours_SplitRegExp(benchmark::State& state) {
    RunMethod(state, "split", Lib().RegExp("\\s+", ""), Lib().Str(""), 1);
}
void BM_Ours_SearchNoMatch(benchmark::State& state) {
    RunMethod(state, "search", Lib().RegExp("ne+dlez", ""), Lib().Str(""), 1);
}

// A global replace as a script runs it on a primitive string: every call boxes the text into a
// String wrapper first, as the interpreter does for a method call on a string value.
void BM_Ours_ReplaceOnPrimitive(benchmark::State& state) {
    Library& lib = Lib();
    RValue primitive = lib.Str(Text().c_str());
    RValue fn = lib.Method("replace");
    RValue args[2] = {lib.RegExp("needle", "g"), lib.Str("pin")};
    for (auto _ : state) {
        RValue boxed, result;
        Value_InitUndefined(&boxed);
        Value_InitUndefined(&result);
        F_JS_ToObject(&boxed, &primitive);
        JS_CallScriptFunction(boxed.obj, &result, fn.obj, 2, args);
        benchmark::DoNotOptimize(result);
        Value_Free(&result);
        Value_Free(&boxed);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}

// The same replace in node, run beside this program on the same text (written to a temporary
// file); node times its own loop and its time per replace is reported here. Skipped without node.
void BM_Node_ReplaceOnPrimitive(benchmark::State& state) {
    if (std::system("command -v node >/dev/null 2>&1") != 0) {
        state.SkipWithError("node is not installed");
        return;
    }
    char path[] = "/tmp/bench_replace_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0 || write(fd, Text().data(), Text().size()) != static_cast<ssize_t>(Text().size())) {
        state.SkipWithError("cannot write the text");
        if (fd >= 0) close(fd);
        return;
    }
    close(fd);
    const std::string command = std::string("node -e '") +
        "const t = require(\"fs\").readFileSync(process.argv[1], \"utf8\"); let n = 0;" +
        "for (let i = 0; i < 20; i++) n += t.replace(/needle/g, \"pin\").length;" +
        "const s = process.hrtime.bigint(); for (let i = 0; i < 200; i++) n += t.replace(/needle/g, \"pin\").length;" +
        "console.log(Number(process.hrtime.bigint() - s) / 200 / 1e9, n);' " + path;
    FILE* out = popen(command.c_str(), "r");
    double seconds = -1;
    if (out) {
        if (std::fscanf(out, "%lf", &seconds) != 1) seconds = -1;
        pclose(out);
    }
    std::remove(path);
    if (seconds <= 0) {
        state.SkipWithError("node gave no time");
        return;
    }
    for (auto _ : state) state.SetIterationTime(seconds);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}

// The yardstick: a Lua chunk over the same text held in a global.
void RunLua(benchmark::State& state, const char* chunk) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushlstring(L, Text().data(), Text().size());
    lua_setglobal(L, "text");
    if (luaL_loadstring(L, chunk) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    const int fn = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
        lua_call(L, 0, 1);
        benchmark::DoNotOptimize(lua_touserdata(L, -1));
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
    lua_close(L);
}

void BM_Lua_ReplaceRegExpGlobal(benchmark::State& state) {
    RunLua(state, "return (string.gsub(text, 'needle', 'pin'))");
}
void BM_Lua_ReplaceText(benchmark::State& state) { RunLua(state, "return (string.gsub(text, 'needle', 'pin', 1))"); }
void BM_Lua_SplitText(benchmark::State& state) {
    RunLua(state, "local t, n = {}, 0 for p in string.gmatch(text, '[^\\n]*') do n = n + 1 t[n] = p end return t");
}
void BM_Lua_SplitRegExp(benchmark::State& state) {
    RunLua(state, "local t, n = {}, 0 for p in string.gmatch(text, '%S+') do n = n + 1 t[n] = p end return t");
}
void BM_Lua_SearchNoMatch(benchmark::State& state) { RunLua(state, "return string.find(text, 'ne+dlez')"); }

BENCHMARK(BM_Ours_ReplaceRegExpGlobal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_ReplaceRegExpGlobal)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ReplaceText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_ReplaceText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SplitText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_SplitText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SplitRegExp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_SplitRegExp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_ReplaceOnPrimitive)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Node_ReplaceOnPrimitive)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ours_SearchNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lua_SearchNoMatch)->Unit(benchmark::kMillisecond);

}  // namespace

RATIO_BENCHMARK_MAIN({"BM_Ours_", "BM_Lua_"}, {"BM_Ours_", "BM_Node_"});
