// bytecode_game_run.h - assembles a small game, runs it with the runner-bytecode program beside
// the test program (headless, or drawing offscreen on the software rasteriser) and gives back
// its console output, exit code and, when the game saved one, a screenshot's pixels.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "asm/assembler.h"
#include "draw/image/png_codec.h"
#include "runtime/memory/memory_manager.h"

struct BytecodeRun {
    int exitCode = -1;
    std::string output;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;  // the screenshot, rows top first
    // 0xRRGGBB of the screenshot's pixel.
    uint32_t Rgb(int x, int y) const {
        const uint8_t* p = rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
};

struct BytecodeRunOptions {
    bool draw = false;           // offscreen window instead of -headless
    std::string screenshot;      // the file name the game saves with screen_save
    std::vector<std::string> args;  // more command-line options
    // Files copied into the game's folder before the run: (source path, name there).
    std::vector<std::pair<std::string, std::string>> besideGame;
    // The data home (XDG_DATA_HOME) to run with, kept after the run; empty: a fresh one, removed.
    std::string dataHome;
};

inline BytecodeRun RunBytecodeGame(const std::string& source, const bytecode::GameParts& parts,
                                   const BytecodeRunOptions& options = {}) {
    namespace fs = std::filesystem;
    BytecodeRun run;
    static int serial = 0;
    const fs::path dir = fs::path(::testing::TempDir()) /
                         ("bytecode_run_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
    fs::create_directories(dir / "data");
    std::vector<uint8_t> bytes;
    std::string error;
    if (!bytecode::Assemble(source, &bytes, &error, parts)) {
        ADD_FAILURE() << error;
        return run;
    }
    for (const auto& [source, name] : options.besideGame)
        fs::copy_file(source, dir / name, fs::copy_options::overwrite_existing);
    const fs::path game = dir / "game.win";
    std::ofstream(game, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const fs::path exe = fs::read_symlink("/proc/self/exe").parent_path() / "runner-bytecode";
    if (!fs::exists(exe)) {
        ADD_FAILURE() << "no runner-bytecode beside the test program";
        return run;
    }
    const fs::path out = dir / "out.txt";
    const std::string dataHome = options.dataHome.empty() ? (dir / "data").string() : options.dataHome;
    std::string command = "ASAN_OPTIONS=detect_leaks=0 XDG_DATA_HOME=" + dataHome +
                          (options.draw ? " SDL_VIDEODRIVER=offscreen " : " ") + exe.string() + " -game " + game.string();
    if (!options.draw) command += " -headless";
    for (const std::string& a : options.args) command += " " + a;
    command += " > " + out.string() + " 2>&1";
    const int status = std::system(command.c_str());
    std::ifstream in(out);
    run.output.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (!options.screenshot.empty()) {
        for (const auto& entry : fs::recursive_directory_iterator(dataHome)) {
            if (entry.path().filename() != options.screenshot) continue;
            std::ifstream png(entry.path(), std::ios::binary);
            const std::vector<uint8_t> file((std::istreambuf_iterator<char>(png)), std::istreambuf_iterator<char>());
            if (uint8_t* pixels = PNG_DecodeBlock(file.data(), file.size(), 0, &run.width, &run.height)) {
                run.rgba.assign(pixels, pixels + size_t(run.width) * size_t(run.height) * 4);
                MM_FREE(pixels);
            }
        }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return run;
}
