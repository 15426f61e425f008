// command_line_fuzz.cpp - the command line over any bytes: the input is one line, split into
// tokens by the tokeniser (quotes and blanks) and read as the process's arguments; the same bytes
// split at NULs are read as an argument vector given whole.
#include <string>
#include <vector>

#include "datafile/command_line.h"
#include "fuzz/fuzz_harness.h"

void Fuzz_Seeds(std::vector<std::string>& out) {
    out = {
        "runner -game \"my game.win\" -headless -noaudio",
        "runner -profiledump dump.txt 5 -sleepmargin 12 -debugoutput log.txt -output out.txt",
        "runner -record moves.rec -playback moves.rec -multivb 3 -dir /tmp -exit ret.win",
        std::string("runner\0-game\0a b.win\0-intel\0-manualvsync\0zpplayer:launcher\0param", 64),
    };
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = Fuzz_Text(data, size);
    Fuzz_Guarded([&] {
        CommandLineGame game;
        CommandLine_Parse(CommandLine_Tokenise(text), &game);
        std::vector<std::string> split;
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i)
            if (i == text.size() || text[i] == '\0') {
                split.push_back(text.substr(start, i - start));
                start = i + 1;
            }
        CommandLine_Parse(split, &game);
        for (int32_t i = 0; i <= CommandLine_ParameterCount(); ++i) (void)CommandLine_ParameterString(i);
    });
    CommandLine_Reset();
    return 0;
}
