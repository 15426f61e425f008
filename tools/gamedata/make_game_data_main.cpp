// make_game_data_main.cpp - writes the game's data file (the build runs it): make-game-data OUT.
#include <cstdio>
#include <fstream>

#include "gamedata/game_datafile.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-game-data OUTPUT\n");
        return 2;
    }
    const std::vector<uint8_t> bytes = gamedata::CompiledFile();
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "make-game-data: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
