// gamepad_mapping_fuzz.cpp - controller mapping texts (a list of lines, as in a user's mapping file
// or the environment variable): whatever parses must print and parse back to the same text.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_harness.h"
#include "input/gamepad/gamepad_mapping.h"

void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {std::string(GamepadMapping_BuiltinText()),
           "030000005e0400008e02000000000000,Pad,platform:Linux,a:b0,b:b1,-leftx:-a0,+lefty:+a1~,dpup:h0.1,\n",
           "abc,def,platform:Mac OS X,x:q3,y:b,back:h1,guide:h2.,start:b99999999999,\r\n# note\r\n",
           "no commas here\n,,\n,,a:b0,junk,b:b1\n"};
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = Fuzz_Text(data, size);
    Fuzz_Guarded([&text] {
        GamepadMapping_ParseList(text.c_str());
        for (const GamepadMapping* m = GamepadMapping_First(); m; m = m->next) {
            const std::string printed = GamepadMapping_ToString(*m);
            GamepadMapping* again = GamepadMapping_Parse(printed.c_str());
            if (!again || GamepadMapping_ToString(*again) != printed) __builtin_trap();
            GamepadMapping_Release(again);
        }
        GamepadMapping_Clear();
    });
    GamepadMapping_Clear();
    return 0;
}
