// value_forms_fuzz.cpp - the two byte forms of a value over any bytes: the first byte picks the
// stream form's mode or the buffer form; a value read whole is written out again.
#include <cstring>
#include <string>
#include <vector>

#include "data/buffer/buffer.h"
#include "data/file/stream.h"
#include "data/text/value_serialise.h"
#include "fuzz/fuzz_harness.h"
#include "runtime/value/value.h"

namespace {

// A small tree of every payload kind: numbers, a string, a nested array.
RValue Sample() {
    RValue leaf, text, inner, outer, n64;
    Value_InitUndefined(&leaf), Value_InitUndefined(&text), Value_InitUndefined(&inner);
    Value_InitUndefined(&outer), Value_InitUndefined(&n64);
    Value_SetReal(&leaf, 1.5);
    Value_AssignString(&text, "seed");
    Value_SetInt64(&n64, -7);
    Value_AssignIndexed(&inner, &text, 0);
    Value_AssignIndexed(&inner, &n64, 1);
    Value_AssignIndexed(&outer, &leaf, 0);
    Value_AssignIndexed(&outer, &inner, 1);
    Value_Free(&text), Value_Free(&inner), Value_Free(&n64);
    return outer;
}

std::string StreamForm(char mode, const RValue& v) {
    CStream s;
    WriteValue(&s, &v);
    return mode + std::string(reinterpret_cast<const char*>(s.GetBuffer()), s.GetPosition());
}

std::string BufferForm(const RValue& v) {
    Buffer_Standard b(0, eBuffer_Grow, 1);
    Value_WriteToBuffer(&v, &b);
    return '\3' + std::string(reinterpret_cast<const char*>(b.m_data), b.m_used);
}

// Writes a value read whole in both forms again (the writers must take whatever the readers made).
void WriteBack(const RValue& v) {
    CStream s;
    WriteValue(&s, &v);
    Buffer_Standard b(0, eBuffer_Grow, 1);
    Value_WriteToBuffer(&v, &b);
}

}  // namespace

void Fuzz_Seeds(std::vector<std::string>& out) {
    RValue v = Sample();
    out = {StreamForm('\0', v), BufferForm(v)};
    RValue real;
    Value_InitUndefined(&real);
    Value_SetReal(&real, 42);
    out.push_back(StreamForm('\1', real));
    out.push_back(StreamForm('\2', v));
    Value_Free(&v);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int mode = data[0] % 4;
    ++data, --size;
    RValue v;
    Value_InitUndefined(&v);
    Fuzz_Guarded([&] {
        if (mode < 3) {
            CStream s;
            s.WriteBytes(data, static_cast<int64_t>(size));
            s.SetPosition(0);
            if (ReadValue(&v, &s, mode)) WriteBack(v);
        } else {
            Buffer_Standard b(static_cast<int32_t>(size), eBuffer_Fixed, 1);
            if (size) std::memcpy(b.m_data, data, size);
            if (Value_ReadFromBuffer(&v, &b)) WriteBack(v);
        }
    });
    Value_Free(&v);
    return 0;
}
