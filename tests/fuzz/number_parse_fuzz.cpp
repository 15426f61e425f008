// number_parse_fuzz.cpp - the number readers over any text: the plain parsers, their checked forms
// and the value conversions a string argument goes through.
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "runtime/value/arg_readers.h"
#include "runtime/value/value.h"
#include "runtime/value/value_convert.h"
#include "runtime/value/value_parse.h"

void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {"12", "-3.5e7", " 0x1F", "inf", "-nan", "true", "FALSE", "1e400", "9223372036854775808", "  +.5x"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = Fuzz_Text(data, size);
    const char* s = text.c_str();
    Fuzz_Guarded([&] {
        double d;
        int32_t i32;
        int64_t i64;
        bool b, failed = false;
        String_ToReal(s, &d);
        String_ToInt32(s, &i32);
        String_ToInt64(s, &i64);
        String_ToBool(s, &b);
        String_ToBoolChecked(s, false, &failed);
        String_ToRealChecked(s, false, &failed);
        String_ToInt64Checked(s, false, &failed);
        RValue v;
        Value_InitUndefined(&v);
        Value_AssignString(&v, s);
        Value_ToReal(&v);
        Value_ToInt32(&v);
        Value_ToInt64(&v);
        Value_ToBool(&v);
        Value_Free(&v);
    });
    // One argument reader per input, picked by the text's length: a reader that refuses the text
    // makes a full error report, which costs far more than the parsing itself.
    RValue arg;
    Value_InitUndefined(&arg);
    Value_AssignString(&arg, s);
    Fuzz_Guarded([&] {
        switch (size % 6) {
            case 0: JXGR(&arg, 0); break;
            case 1: JXGI32(&arg, 0); break;
            case 2: JXGI64(&arg, 0); break;
            case 3: JXGU32(&arg, 0); break;
            case 4: JXGF(&arg, 0); break;
            default: JXGB(&arg, 0); break;
        }
    });
    Value_Free(&arg);
    return 0;
}
