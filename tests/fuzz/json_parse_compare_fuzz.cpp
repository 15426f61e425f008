// json_parse_compare_fuzz.cpp - JSON.parse's own reader beside the json-c path over any text:
// wherever the reader takes a text, json-c's path must accept it too and give the same values
// (structure, number bits, texts, attributes, member maps); a difference aborts with its path.
#include <cstdio>
#include <cstdlib>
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
#include "support/script_value_compare.h"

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
    StartOnce();
    Fuzz_Guarded([&] {
        // JSON.parse reads its argument as a C text: it ends at the first NUL.
        const std::string text = Fuzz_Text(data, size).c_str();
        RValue direct, viaJsonC;
        Value_InitUndefined(&direct);
        Value_InitUndefined(&viaJsonC);
        if (!JS_JsonParseDirect(text.c_str(), text.size(), &direct)) {
            if (direct.Kind() != KIND_UNDEFINED) Differ(text, "a text left to json-c changed the result");
            return;
        }
        JS_JsonParseThroughJsonC(text.c_str(), text.size(), &viaJsonC);
        if (JS_ExceptionPending()) Differ(text, "json-c's path refused a text the reader took");
        const std::string difference = script_compare::Compare(direct, viaJsonC);
        if (!difference.empty()) Differ(text, difference);
        Value_Free(&direct);
        Value_Free(&viaJsonC);
    });
    JS_ResetExceptionState();
    static unsigned inputs = 0;
    if (++inputs % 16 == 0) GC_CollectFull();
    return 0;
}
