// input_playback_fuzz.cpp - a playback file of any bytes, read record by record into the input
// state: the keyboard string read back as text must stay inside its buffer, and flags stay 0 or 1.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "input/io_record.h"
#include "input/io_state.h"

void Fuzz_Seeds(std::vector<std::string>& out) {
    IOInputState s;
    s.keyDown[65] = s.keyPressed[65] = 1;
    s.keyboardString[0] = 0xE9;
    s.keyboardString[1] = 0x1F600;
    s.mouseButton[0] = 1;
    std::string record(IO_RECORD_SIZE, '\0');
    IO_EncodeRecord(s, reinterpret_cast<uint8_t*>(record.data()));
    out = {record, record + record.substr(0, 4500), record.substr(0, 100)};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Fuzz_Guarded([&] {
        IOInputState state;
        for (size_t at = 0; at < size; at += IO_RECORD_SIZE) {
            const size_t n = size - at < IO_RECORD_SIZE ? size - at : IO_RECORD_SIZE;
            if (!IO_DecodeRecord(data + at, n, &state)) break;
            for (int k = 0; k < IO_KEYS; ++k)
                if (state.keyDown[k] > 1) std::abort();
        }
        g_IOInput = state;
        const std::string text = IO_GetKeyboardString();
        if (text.size() > size_t(IO_STRING_MAX) * 4) std::abort();
    });
    return 0;
}
