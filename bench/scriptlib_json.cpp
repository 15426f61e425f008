// JSON.parse and JSON.stringify over a 1 MB document (records with numbers, texts, nested arrays
// and objects), each beside json-c alone doing the same work on the same text: the tokener for
// parse, its printer for stringify, and both for the round trip. Rates are document bytes.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <cstdio>
#include <string>

#include "bench_support.h"
#include "ratio_reporter.h"
#include "runtime/script/script_exception.h"
#include "scriptlib/json/js_json.h"

namespace {

// Parsed trees are script objects that only the collector frees: each run collects, and a
// fixed, small number of iterations keeps the measurement short.
constexpr int kParseIterations = 12;

// About a megabyte of records.
const std::string& Document() {
    static const std::string text = [] {
        std::string t = "[";
        char record[256];
        for (int i = 0; t.size() < (1u << 20); ++i) {
            std::snprintf(record, sizeof record,
                          "%s{\"id\":%d,\"name\":\"item-%d\",\"score\":%.3f,\"tags\":[\"red\",\"green\",\"blue\"],"
                          "\"active\":%s,\"at\":{\"x\":%d,\"y\":[1,2,3]}}",
                          i ? "," : "", i, i, i * 0.37, i % 2 ? "true" : "false", i * 7);
            t += record;
        }
        return t + "]";
    }();
    return text;
}

void Bytes(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Document().size()));
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(Document().size()));
}

RValue ScriptParse() {
    RValue text, result;
    Value_InitUndefined(&text);
    Value_InitUndefined(&result);
    Value_AssignString(&text, Document().c_str());
    JS_JSON_parse(&result, nullptr, nullptr, 1, &text);
    Value_Free(&text);
    if (JS_ExceptionPending()) std::fprintf(stderr, "JSON.parse failed\n");
    return result;
}

void ScriptStringify(RValue* value) {
    RValue out;
    Value_InitUndefined(&out);
    JS_JSON_stringify(&out, nullptr, nullptr, 1, value);
    benchmark::DoNotOptimize(out.kind);
    Value_Free(&out);
}

json_object* JsonCParse() {
    json_tokener* tok = json_tokener_new();
    json_object* tree = json_tokener_parse_ex(tok, Document().c_str(), static_cast<int>(Document().size()) + 1);
    json_tokener_free(tok);
    return tree;
}

// The tree is dropped and the collector frees it inside the timed loop, as json-c's side frees
// its tree.
void BM_Script_Parse(benchmark::State& state) {
    Bench_StartScriptLibrary();
    GC_SetGenerational(true);  // as the runner runs: the collector frees what nothing reaches
    for (auto _ : state) {
        RValue v = ScriptParse();
        benchmark::DoNotOptimize(v.obj);
        GC_CollectFull();
    }
    Bytes(state);
}

void BM_JsonC_Parse(benchmark::State& state) {
    for (auto _ : state) {
        json_object* tree = JsonCParse();
        benchmark::DoNotOptimize(tree);
        json_object_put(tree);
    }
    Bytes(state);
}

void BM_Script_Stringify(benchmark::State& state) {
    Bench_StartScriptLibrary();
    static RValue tree = ScriptParse();
    for (auto _ : state) ScriptStringify(&tree);
    Bytes(state);
}

void BM_JsonC_Stringify(benchmark::State& state) {
    json_object* tree = JsonCParse();
    for (auto _ : state) benchmark::DoNotOptimize(json_object_to_json_string(tree));
    json_object_put(tree);
    Bytes(state);
}

void BM_Script_RoundTrip(benchmark::State& state) {
    Bench_StartScriptLibrary();
    GC_SetGenerational(true);
    for (auto _ : state) {
        RValue v = ScriptParse();
        ScriptStringify(&v);
        GC_CollectFull();
    }
    Bytes(state);
}

void BM_JsonC_RoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        json_object* tree = JsonCParse();
        benchmark::DoNotOptimize(json_object_to_json_string(tree));
        json_object_put(tree);
    }
    Bytes(state);
}

}  // namespace

BENCHMARK(BM_Script_Parse)->Iterations(kParseIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonC_Parse)->Iterations(kParseIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_Stringify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonC_Stringify)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Script_RoundTrip)->Iterations(kParseIterations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JsonC_RoundTrip)->Iterations(kParseIterations)->Unit(benchmark::kMillisecond);

RATIO_BENCHMARK_MAIN({"BM_Script_", "BM_JsonC_"})
