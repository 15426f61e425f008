// json_parse_compare_fuzz.cpp - JSON.parse's own reader beside the json-c path over any text:
// wherever the reader takes a text, json-c's path must accept it too and give the same values
// (structure, number bits, texts, attributes, member maps); a difference aborts with its path.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "runtime/gc/gc.h"
#include "runtime/script/script_exception.h"
#include "scriptlib/json/js_json.h"
#include "support/script_value_compare.h"

namespace {

[[noreturn]] void Differ(const std::string& text, const std::string& what) {
    std::fprintf(stderr, "direct JSON reader differs from json-c on %zu bytes: %s\n", text.size(), what.c_str());
    std::abort();
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {"{\"a\": [1, 2.5, \"x\", true, null], \"b\": {\"c\": -1e300}}",
           "[{\"id\":1,\"name\":\"item-1\",\"score\":0.370,\"tags\":[\"red\"],\"at\":{\"x\":7,\"y\":[1,2,3]}}]",
           "\"\\u00e9\\ud83d\\ude00\\n\"", "-0", "9223372036854775808", "-9999999999999999999", "1e-400",
           "{\"k\":{\"k\":{\"k\":[[[]]]}}}", "[1,]", "{\"a\":1,\"a\":2}"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_StartScriptLibrary();
    Fuzz_Guarded([&] {
        // JSON.parse reads its argument as a C text: it ends at the first NUL.
        const std::string text = Fuzz_Text(data, size).c_str();
        GCRootedValue direct, viaJsonC;
        if (!JS_JsonParseDirect(text.c_str(), text.size(), &direct.v)) {
            if (direct.v.Kind() != KIND_UNDEFINED) Differ(text, "a text left to json-c changed the result");
            return;
        }
        JS_JsonParseThroughJsonC(text.c_str(), text.size(), &viaJsonC.v);
        if (JS_ExceptionPending()) Differ(text, "json-c's path refused a text the reader took");
        const std::string difference = script_compare::Compare(direct.v, viaJsonC.v);
        if (!difference.empty()) Differ(text, difference);
    });
    JS_ResetExceptionState();
    GC_ForgetPendingRoots();
    static unsigned inputs = 0;
    if (++inputs % 16 == 0) GC_CollectFull();
    return 0;
}
