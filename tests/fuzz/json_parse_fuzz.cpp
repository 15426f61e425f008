// json_parse_fuzz.cpp - JSON.parse over any text, its result written back by JSON.stringify; the
// standard objects start once, and every input's values are released (and collected every few inputs).
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "runtime/code/variable_names.h"
#include "runtime/code/variables_object.h"
#include "runtime/gc/gc.h"
#include "runtime/object/object.h"
#include "runtime/script/script_core.h"
#include "runtime/script/script_exception.h"
#include "scriptlib/json/js_json.h"
#include "scriptlib/library/script_library.h"

namespace {

void StartOnce() {
    static const bool started = [] {
        GC_Init();
        ObjectModel_Init();
        Object_SetInstanceVariableCount(2);
        Code_Variable_Init(0, 0, 0);
        Variable_InstallObjectModel();
        Code_Variable_SlotFor(nullptr, "[[FunctionPrototype]]");
        Code_Variable_SlotFor(nullptr, "[[Elements]]");
        ScriptCore_Init();
        JS_Library_Setup();
        return true;
    }();
    (void)started;
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {"{\"a\": [1, 2.5, \"x\", true, null], \"b\": {\"c\": -1e300}}", "[[[[]]]]", "\"\\u00e9\\ud83d\\ude00\"",
           "12", "{\"a\":", "[1,]"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StartOnce();
    Fuzz_Guarded([&] {
        RValue text, parsed, written;
        Value_InitUndefined(&text);
        Value_InitUndefined(&parsed);
        Value_InitUndefined(&written);
        Value_AssignString(&text, std::string(reinterpret_cast<const char*>(data), size).c_str());
        JS_JSON_parse(&parsed, nullptr, nullptr, 1, &text);
        JS_ResetExceptionState();
        JS_JSON_stringify(&written, nullptr, nullptr, 1, &parsed);
        JS_ResetExceptionState();
        Value_Free(&written);
        Value_Free(&parsed);
        Value_Free(&text);
    });
    // A full collection costs far more than one parse: every 16th input keeps a missing root or
    // barrier in the parser found within a few inputs without making the run crawl.
    static unsigned inputs = 0;
    if (++inputs % 16 == 0) GC_CollectFull();
    return 0;
}
