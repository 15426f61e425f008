// make_game_data_main.cpp - writes the game's data files (the build runs it): the compiled build's
// file and the bytecode build's file, both from the one manifest.
//   make-game-data COMPILED_OUT [BYTECODE_OUT]
#include <cstdio>
#include <fstream>
#include <string>

#include "gamedata/game_bytecode.h"
#include "gamedata/game_datafile.h"

namespace {
bool Write(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (out) return true;
    std::fprintf(stderr, "make-game-data: cannot write %s\n", path);
    return false;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: make-game-data COMPILED_OUT [BYTECODE_OUT]\n");
        return 2;
    }
    if (!Write(argv[1], gamedata::CompiledFile())) return 1;
    if (argc == 3) {
        std::string error;
        const std::vector<uint8_t> bytes = gamedata::BytecodeFile(&error);
        if (bytes.empty()) {
            std::fprintf(stderr, "make-game-data: %s\n", error.c_str());
            return 1;
        }
        if (!Write(argv[2], bytes)) return 1;
    }
    return 0;
}
