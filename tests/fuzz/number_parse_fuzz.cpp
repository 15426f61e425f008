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
        // The argument readers end the run for a text that is no number; each reader is tried
        // in its own guard so one ending does not hide the others.
        Value_Free(&v);
    });
    RValue arg;
    Value_InitUndefined(&arg);
    Value_AssignString(&arg, s);
    Fuzz_Guarded([&] { JXGR(&arg, 0); });
    Fuzz_Guarded([&] { JXGI32(&arg, 0); });
    Fuzz_Guarded([&] { JXGI64(&arg, 0); });
    Fuzz_Guarded([&] { JXGU32(&arg, 0); });
    Fuzz_Guarded([&] { JXGF(&arg, 0); });
    Fuzz_Guarded([&] { JXGB(&arg, 0); });
    Value_Free(&arg);
    return 0;
}
