// json_parse_fuzz.cpp - JSON.parse over any text, its result written back by JSON.stringify; the
// standard objects start once with the collector on, and every input's values are released and
// collected every few inputs.
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "runtime/gc/gc.h"
#include "runtime/script/script_exception.h"
#include "scriptlib/json/js_json.h"

void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {"{\"a\": [1, 2.5, \"x\", true, null], \"b\": {\"c\": -1e300}}", "[[[[]]]]", "\"\\u00e9\\ud83d\\ude00\"",
           "12", "{\"a\":", "[1,]"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_StartScriptLibrary();
    Fuzz_Guarded([&] {
        // Held values: an input whose exception ends the run unwinds through here and frees them.
        GCRootedValue text, parsed, written;
        Value_AssignString(&text.v, std::string(reinterpret_cast<const char*>(data), size).c_str());
        JS_JSON_parse(&parsed.v, nullptr, nullptr, 1, &text.v);
        JS_ResetExceptionState();
        JS_JSON_stringify(&written.v, nullptr, nullptr, 1, &parsed.v);
        JS_ResetExceptionState();
    });
    // Native frames an ended run left hold no collector entries; then every 16th input a full
    // collection frees what the inputs made (it costs far more than one parse) and finds a missing
    // root or barrier in the parser within a few inputs.
    GC_ForgetPendingRoots();
    static unsigned inputs = 0;
    if (++inputs % 16 == 0) GC_CollectFull();
    return 0;
}
